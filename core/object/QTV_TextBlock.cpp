// The text block format: writer scope, key lines, line splitting and the
// Base64-encoded data block.
//
// Numbers go through std::to_chars and strtod_l with a "C" locale, so a
// decimal comma set by the interface's locale never reaches a file.
#include "object/QTV_TextBlock.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <sys/stat.h>

#include "base/QTV_Errors.h"
#include "files/QTV_FileHandling.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"
#include "base/QTV_Utilities.h"
#include "files/QTV_LineReader.h"
#include "base/String_Functions.h"

int32_t QTV_TextBlockDepth = 0;

namespace {

constexpr int kLineBufferSize = 999;  // ReadLine keeps at most 998 characters
constexpr int kEncodedLineLength = 80;
constexpr int kBusyInterval = 10000;

locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

struct FreeDeleter {
  void operator()(void* p) const { QTV_Free(p); }
};
using QTV_Buffer = std::unique_ptr<char, FreeDeleter>;

void WriteDepthTabs(FILE* file, int32_t depth) {
  for (int32_t i = 0; i < depth; ++i) fputc('\t', file);
}

// Writes a text as it may stand inside one line: every control character
// (line breaks and tabs included) becomes a blank, so that a name or value
// can neither end its line nor split it.
void WriteOneLineText(FILE* file, const char* text) {
  if (text) fputs(OneLineText(text).c_str(), file);
}

void WriteKeyValue(FILE* file, const char* key, const char* valueText) {
  QTV_WriteTextBlockIndent(file);
  WriteOneLineText(file, key);
  fputc('\t', file);
  WriteOneLineText(file, valueText);
  fputc('\n', file);
}

// Bytes left between the file's read position and its end; -1 when unknown.
int64_t BytesLeftInFile(FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int64_t position = ftello(file);
  if (position < 0) return -1;
  return st.st_size > position ? st.st_size - position : 0;
}

[[noreturn]] void InvalidData() { QTV_ThrowError("Invalid data in file"); }

}  // namespace

// ---------------------------------------------------------------------------
// Writing

TStartTextFileBlock::TStartTextFileBlock(const char* keyword, const char* name, FILE* file, bool active)
    : file_(file), active_(active && file) {
  if (!active_) return;
  WriteDepthTabs(file_, QTV_TextBlockDepth);
  WriteOneLineText(file_, keyword);
  fputc('\t', file_);
  WriteOneLineText(file_, name);
  fputc('\n', file_);
  WriteDepthTabs(file_, QTV_TextBlockDepth);
  fputs("{\n", file_);
  ++QTV_TextBlockDepth;
}

TStartTextFileBlock::~TStartTextFileBlock() {
  if (!active_) return;
  --QTV_TextBlockDepth;
  WriteDepthTabs(file_, QTV_TextBlockDepth > 0 ? QTV_TextBlockDepth : 0);
  fputs("}\n", file_);
}

const char* QTV_MemberNameFromExpression(const char* expression) {
  if (!expression) return "";
  const char* last = strrchr(expression, '>');
  return last ? last + 1 : expression;
}

void QTV_WriteTextBlockIndent(FILE* file) { WriteDepthTabs(file, QTV_TextBlockDepth); }

void QTV_WriteKeyText(FILE* file, const char* key, const char* value) { WriteKeyValue(file, key, value); }

void QTV_WriteKeyInt(FILE* file, const char* key, int64_t value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof(text) - 1, value);
  *result.ptr = 0;
  WriteKeyValue(file, key, text);
}

int QTV_FormatFixed(char* out, int outSize, double value, int decimals) {
  if (!out || outSize <= 0) return 0;
  auto result = std::to_chars(out, out + outSize - 1, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    out[0] = 0;  // only a huge value in a tiny buffer gets here
    return 0;
  }
  *result.ptr = 0;
  return static_cast<int>(result.ptr - out);
}

void QTV_WriteKeyFloat6(FILE* file, const char* key, double value) {
  char text[400];
  QTV_FormatFixed(text, sizeof(text), value, 6);
  WriteKeyValue(file, key, text);
}

void QTV_WriteKeyFloat8(FILE* file, const char* key, double value) {
  char text[400];
  QTV_FormatFixed(text, sizeof(text), value, 8);
  WriteKeyValue(file, key, text);
}

void QTV_WriteKeyVector3(FILE* file, const char* key, const float* v) {
  char text[1200];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text[n++] = ' ';
    n += QTV_FormatFixed(text + n, static_cast<int>(sizeof(text)) - n, v[i], 8);
  }
  WriteKeyValue(file, key, text);
}

// ---------------------------------------------------------------------------
// Numbers in the "C" locale

int32_t QTV_TextToInt(const char* text) {
  if (!text) return 0;
  return static_cast<int32_t>(strtol_l(text, nullptr, 10, CLocale()));
}

double QTV_TextToDouble(const char* text) { return QTV_TextToDouble(text, nullptr); }

double QTV_TextToDouble(const char* text, char** end) {
  if (!text) {
    if (end) *end = nullptr;
    return 0.0;
  }
  return strtod_l(text, end, CLocale());
}

// ---------------------------------------------------------------------------
// Reading lines

bool QTV_ReadTextBlockLine(FILE* file, char* buffer) {
  buffer[0] = 0;
  // A read error ends reading as the end of the file does, so no loop spins on it.
  if (!file || feof(file) || ferror(file)) return false;
  QTV_ReadLine(buffer, kLineBufferSize, file);
  TrimWhitespace(buffer);
  return true;
}

bool QTV_SkipToBlockStart(FILE* file, char* line) {
  while (QTV_ReadTextBlockLine(file, line))
    if (strcmp(line, "{") == 0) return true;
  return false;
}

void QTV_SplitTextBlockLine(const char* line, char* key, char* value) { SplitFirstWord(line, key, value); }

void QTV_SkipTextBlock(FILE* file) {
  QTV_TRACE("QTV_SkipTextBlock", 1);
  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  int32_t count = 1;
  while (count > 0 && !feof(file)) {
    QTV_TRACE("QTV_SkipTextBlock line", 1);
    if (!QTV_ReadTextBlockLine(file, line)) break;
    QTV_SplitTextBlockLine(line, key, value);
    if (strcmp(key, "{") == 0) ++count;
    else if (strcmp(key, "}") == 0) --count;
  }
}

// ---------------------------------------------------------------------------
// Encoded data block

void QTV_WriteBinaryTextBlock(FILE* file, const void* data, int32_t length, const char* name) {
  QTV_TRACE("QTV_WriteBinaryTextBlock", 1);
  // Base64Encode counts in int: 4 * ceil(length / 3) must stay below INT_MAX.
  if (length < 0 || length > INT_MAX / 4 * 3 - 3)
    QTV_ThrowError("Data block %s is too large to be saved (%s bytes)", name ? name : "", QTV_String::Format("%d", length));
  TStartTextFileBlock block(name, "", file, true);
  int encodedLength = 0;
  QTV_Buffer encoded(Base64Encode(static_cast<const char*>(data), length, &encodedLength));
  // Without memory for the text the block stays consistent: empty, Size 0.
  if (!encoded) encodedLength = 0;
  QTV_WriteKeyInt(file, "Size", encodedLength);
  const char* text = encoded.get();
  for (int64_t i = 0; text && i < encodedLength; i += kEncodedLineLength) {
    const int64_t n = encodedLength - i < kEncodedLineLength ? encodedLength - i : kEncodedLineLength;
    // Move the busy indicator at every multiple of 10000 characters.
    const int64_t nextMark = (i + kBusyInterval - 1) / kBusyInterval * kBusyInterval;
    if (nextMark < i + n) QTV_OS::UpdateBusy();
    if (i > 0) fputc('\n', file);
    fwrite(text + i, 1, static_cast<size_t>(n), file);
  }
  fputc('\n', file);
}

namespace {

// Character classes of the encoded data lines: 0 .. 63 are the Base64 values.
enum : unsigned char {
  kPadding = 64,  // '='
  kBlank = 65,    // ' ' and '\t', trimmed from both ends of a line
  kLineEnd = 66,  // '\r' and '\n'
  kBrace = 67,    // '}', which alone on its line ends the data
  kNul = 68,      // ends what the line reader keeps of a line
  kInvalid = 69,
};

struct Base64Classes {
  unsigned char of[256];
  Base64Classes() {
    memset(of, kInvalid, sizeof(of));
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) of[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    of[static_cast<unsigned char>('=')] = kPadding;
    of[static_cast<unsigned char>(' ')] = kBlank;
    of[static_cast<unsigned char>('\t')] = kBlank;
    of[static_cast<unsigned char>('\r')] = kLineEnd;
    of[static_cast<unsigned char>('\n')] = kLineEnd;
    of[static_cast<unsigned char>('}')] = kBrace;
    of[0] = kNul;
  }
};

const Base64Classes kClasses;

constexpr int kMaxLineLength = kLineBufferSize - 1;  // the line reader's longest line
constexpr size_t kChunkSize = 64 * 1024;              // stays below the allocator's mmap threshold
constexpr int64_t kGrowthStart = 1 << 20;              // output of a stream whose size is unknown

// Decodes the data lines of an encoded block as they stream past, in the terms
// of the line reader: a line ends at CR, LF, CR LF or LF CR, or after 998
// characters; what follows a zero byte is not part of it; blanks and tabs at
// its ends do not count. A line "}" ends the data; every other line may hold
// only Base64 characters ("Invalid data in file" otherwise), at most `size` of
// them in all, '=' only in the last two places of the whole text.
class Base64Lines {
 public:
  Base64Lines(int64_t size, char* out) : size_(size), out_(out) {}

  // Takes up to n bytes. Answers how many it used: all of them, or fewer when
  // the closing line ended inside them (just after its line end character or
  // at its 998th character); closedBy() then tells the partner of that line
  // end character that still belongs to the line (0 for none).
  size_t Feed(const unsigned char* in, size_t n);
  // The end of the file ends the line under way.
  void EndOfFile() {
    if (!closed_) EndLine(0);
  }
  // Checks that exactly `size` characters came and writes the last group;
  // answers the count of decoded bytes.
  int64_t Finish();

  bool closed() const { return closed_; }
  int closedBy() const { return closedBy_; }
  int64_t count() const { return count_; }
  int64_t written() const { return written_; }
  void SetOutput(char* out) { out_ = out; }

 private:
  enum class Line { Start, Data, Trailing, Brace, Cut };

  void EndLine(int lineEnd) {
    if (line_ == Line::Brace || (line_ == Line::Cut && cutAtBrace_)) {
      closed_ = true;
      closedBy_ = lineEnd == '\r' ? '\n' : lineEnd == '\n' ? '\r' : 0;
    } else {
      partner_ = lineEnd == '\r' ? '\n' : lineEnd == '\n' ? '\r' : 0;
    }
    line_ = Line::Start;
    lineLength_ = 0;
  }

  void Value(unsigned value) {
    if (count_ >= size_ || padded_) InvalidData();
    ++count_;
    group_ = (group_ << 6) | value;
    if (++inGroup_ == 4) {
      out_[written_] = static_cast<char>(group_ >> 16);
      out_[written_ + 1] = static_cast<char>(group_ >> 8);
      out_[written_ + 2] = static_cast<char>(group_);
      written_ += 3;
      inGroup_ = 0;
      group_ = 0;
    }
  }

  void Padding() {
    if (count_ >= size_ || count_ < size_ - 2) InvalidData();
    ++count_;
    padded_ = true;
  }

  int64_t size_;
  char* out_;
  int64_t count_ = 0;    // characters taken
  int64_t written_ = 0;  // bytes decoded
  unsigned group_ = 0;
  int inGroup_ = 0;
  bool padded_ = false;
  Line line_ = Line::Start;
  bool cutAtBrace_ = false;  // a zero byte cut the line after its "}"
  int lineLength_ = 0;
  int partner_ = 0;  // the line end character that still belongs to the last line
  bool closed_ = false;
  int closedBy_ = 0;
};

size_t Base64Lines::Feed(const unsigned char* in, size_t n) {
  const unsigned char* p = in;
  const unsigned char* const end = in + n;
  const unsigned char* const of = kClasses.of;
  while (p < end) {
    if (partner_) {
      const int partner = partner_;
      partner_ = 0;
      if (*p == partner) {
        ++p;
        continue;
      }
    }
    // Whole groups of four Base64 characters inside a line.
    if (inGroup_ == 0 && (line_ == Line::Start || line_ == Line::Data)) {
      int64_t groups = (end - p) / 4;
      const int64_t lineGroups = (kMaxLineLength - lineLength_) / 4;
      const int64_t textGroups = padded_ ? 0 : (size_ - count_) / 4;
      if (lineGroups < groups) groups = lineGroups;
      if (textGroups < groups) groups = textGroups;
      const unsigned char* q = p;
      char* o = out_ + written_;
      for (int64_t g = 0; g < groups; ++g, q += 4, o += 3) {
        const unsigned a = of[q[0]], b = of[q[1]], c = of[q[2]], d = of[q[3]];
        if ((a | b | c | d) >= 64) break;
        const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>(v >> 8);
        o[2] = static_cast<char>(v);
      }
      const int64_t taken = q - p;
      if (taken > 0) {
        p = q;
        count_ += taken;
        written_ += taken / 4 * 3;
        lineLength_ += static_cast<int>(taken);
        line_ = Line::Data;
        if (lineLength_ == kMaxLineLength) {
          EndLine(0);
          if (closed_) return static_cast<size_t>(p - in);
        }
        continue;
      }
    }
    // One character at a time.
    const unsigned char ch = *p++;
    const unsigned kind = of[ch];
    if (kind == kLineEnd) {
      EndLine(ch);
      if (closed_) return static_cast<size_t>(p - in);
      continue;
    }
    ++lineLength_;
    switch (line_) {
      case Line::Cut: break;
      case Line::Start:
      case Line::Data:
        if (kind < 64) {
          Value(kind);
          line_ = Line::Data;
        } else if (kind == kPadding) {
          Padding();
          line_ = Line::Data;
        } else if (kind == kBlank) {
          if (line_ == Line::Data) line_ = Line::Trailing;
        } else if (kind == kBrace && line_ == Line::Start) {
          line_ = Line::Brace;
        } else if (kind == kNul) {
          cutAtBrace_ = false;
          line_ = Line::Cut;
        } else {
          InvalidData();
        }
        break;
      case Line::Trailing:
      case Line::Brace:
        if (kind == kNul) {
          cutAtBrace_ = line_ == Line::Brace;
          line_ = Line::Cut;
        } else if (kind != kBlank) {
          InvalidData();  // a blank inside the text, or more after "}"
        }
        break;
    }
    if (lineLength_ == kMaxLineLength) {
      EndLine(0);
      if (closed_) return static_cast<size_t>(p - in);
    }
  }
  return n;
}

int64_t Base64Lines::Finish() {
  if (count_ != size_) InvalidData();
  // The group that padding cut short: one byte for two characters, two for three.
  if (inGroup_ == 2) {
    out_[written_++] = static_cast<char>(group_ >> 4);
  } else if (inGroup_ == 3) {
    out_[written_++] = static_cast<char>(group_ >> 10);
    out_[written_++] = static_cast<char>(group_ >> 2);
  }
  return written_;
}

// The output buffer of a block: all of it at once when the file's size vouches
// for the characters, else grown as they come.
class DecodedBuffer {
 public:
  DecodedBuffer(int64_t most, bool known) : most_(most) {
    capacity_ = known || most < kGrowthStart ? most : kGrowthStart;
    data_.reset(static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(capacity_) + 1)));
  }
  char* get() const { return data_.get(); }
  char* release() { return data_.release(); }
  // Room for `bytes` in all (at most the block's decoded size); false without memory.
  bool Reserve(int64_t bytes, int64_t written) {
    if (bytes > most_) bytes = most_;
    if (bytes <= capacity_) return true;
    int64_t grown = capacity_ * 2 < most_ ? capacity_ * 2 : most_;
    if (grown < bytes) grown = bytes;
    // most_ is at most 3 / 4 of 2^31 - 1, so the sizes fit the 32-bit reallocation.
    char* moved = static_cast<char*>(
        QTV_Realloc(data_.get(), static_cast<uint32_t>(written), static_cast<uint32_t>(grown + 1)));
    if (!moved) return false;
    data_.release();
    data_.reset(moved);
    capacity_ = grown;
    return true;
  }

 private:
  int64_t most_;
  int64_t capacity_ = 0;
  QTV_Buffer data_;
};

// After the closing line: its line end's partner belongs to it, as the line reader takes it.
void TakePartner(FILE* file, int partner) {
  if (!partner) return;
  const int next = getc(file);
  if (next != EOF && next != partner) ungetc(next, file);
}

}  // namespace

char* QTV_ReadBinaryTextBlock(FILE* file, int32_t* length) {
  QTV_TRACE("QTV_ReadBinaryTextBlock", 1);
  int32_t dummy = 0;
  if (!length) length = &dummy;
  *length = 0;
  if (!file) return nullptr;

  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];

  // Pass 1: the block's "{".
  if (!QTV_SkipToBlockStart(file, line)) return nullptr;

  // Pass 2: the "Size" line (case matters). A "}" first means the block has no data.
  int64_t size = -1;
  while (size < 0 && QTV_ReadTextBlockLine(file, line)) {
    if (strcmp(line, "}") == 0) InvalidData();
    QTV_SplitTextBlockLine(line, key, value);
    if (strcmp(key, "Size") == 0) {
      char* end = nullptr;
      size = strtoll(value, &end, 10);
      if (end == value || size < 0 || size > INT_MAX || size % 4 != 0) InvalidData();
    }
  }
  if (size < 0) return nullptr;
  // The encoded characters are in the file: more than the file holds is damage.
  const int64_t left = BytesLeftInFile(file);
  if (left >= 0 && size > left) InvalidData();

  // Pass 3: decode exactly `size` Base64 characters up to the "}" as they are
  // read. Sizes count in 64 bits; the output never outgrows 3 / 4 of `size`.
  // No memory is a null result, as for every allocation the caller tests.
  const int64_t most = size / 4 * 3;
  DecodedBuffer out(most, left >= 0);
  if (!out.get()) return nullptr;
  Base64Lines lines(size, out.get());

  const int64_t start = ftello(file);
  if (start >= 0 && fseeko(file, start, SEEK_SET) == 0) {
    // A file that can seek: read in chunks, then seek back to just after the
    // closing line.
    QTV_Buffer chunk(static_cast<char*>(QTV_Malloc(kChunkSize)));
    if (!chunk) return nullptr;
    int64_t position = start;
    while (!lines.closed()) {
      // What is left of the block: its characters, a line end per 80 and the "}" line.
      const int64_t expected = (size - lines.count()) * 82 / 80 + 256;
      const size_t want = expected < static_cast<int64_t>(kChunkSize) ? static_cast<size_t>(expected) : kChunkSize;
      const size_t got = fread(chunk.get(), 1, want, file);
      if (got == 0) break;
      if (!out.Reserve((lines.count() + static_cast<int64_t>(got)) / 4 * 3, lines.written())) return nullptr;
      lines.SetOutput(out.get());
      QTV_OS::UpdateBusy();
      const size_t used = lines.Feed(reinterpret_cast<const unsigned char*>(chunk.get()), got);
      position += static_cast<int64_t>(used);
      if (lines.closed()) {
        fseeko(file, position, SEEK_SET);
        TakePartner(file, lines.closedBy());
      } else if (got < want) {
        break;
      }
    }
  } else {
    // A stream: a character at a time.
    int64_t sinceBusy = 0;
    for (int c; !lines.closed() && (c = getc(file)) != EOF;) {
      if (!out.Reserve((lines.count() + 1) / 4 * 3, lines.written())) return nullptr;
      lines.SetOutput(out.get());
      if (++sinceBusy == static_cast<int64_t>(kChunkSize)) {
        sinceBusy = 0;
        QTV_OS::UpdateBusy();
      }
      const unsigned char byte = static_cast<unsigned char>(c);
      lines.Feed(&byte, 1);
      if (lines.closed()) TakePartner(file, lines.closedBy());
    }
  }
  lines.EndOfFile();
  // The last group, cut short by padding, fits in the room of the characters taken.
  if (!out.Reserve(lines.count() / 4 * 3, lines.written())) return nullptr;
  lines.SetOutput(out.get());
  const int64_t decoded = lines.Finish();
  out.get()[decoded] = 0;
  *length = static_cast<int32_t>(decoded);
  return out.release();
}

// ---------------------------------------------------------------------------
// Key lines handed to handlers

QTV_TextBlockLine::QTV_TextBlockLine(const QTV_String& k, const QTV_String& v) : key(k), value(v) {}

bool QTV_TextBlockLine::IsKey(const QTV_String& keyword) {
  if (handled > 0 || StrCmpNoCase(key.c_str(), keyword.c_str()) != 0) return false;
  handled = 1;
  return true;
}

bool QTV_TextBlockLine::SetHandled(bool request) {
  if (handled > 0) return false;
  if (request) handled = 1;
  return request;
}

void QTV_TextBlockLine::GetInt(int32_t& out) const { out = QTV_TextToInt(value.c_str()); }

void QTV_TextBlockLine::GetNonNegativeInt(int32_t& out) const {
  const int32_t v = QTV_TextToInt(value.c_str());
  out = v > 0 ? v : 0;
}

void QTV_TextBlockLine::GetFloat(float& out) const { out = static_cast<float>(QTV_TextToDouble(value.c_str())); }

void QTV_TextBlockLine::GetBool(bool& out) const { out = QTV_TextToInt(value.c_str()) != 0; }

void QTV_TextBlockLine::GetString(std::string& out) const { out = value.c_str(); }

void QTV_TextBlockLine::GetText(QTV_String& out) const { out = value; }

namespace {
// Scans up to `count` blank-separated floats as "%f %f ..." would; answers how many parsed.
int ScanFloats(const char* text, float* out, int count) {
  int parsed = 0;
  const char* p = text;
  while (parsed < count) {
    char* end = nullptr;
    const double v = QTV_TextToDouble(p, &end);
    if (end == p) break;
    out[parsed++] = static_cast<float>(v);
    p = end;
  }
  return parsed;
}
}  // namespace

int QTV_TextBlockLine::GetFloat3(float* out) const { return ScanFloats(value.c_str(), out, 3); }

int QTV_TextBlockLine::GetVector3(float* out) const {
  float v[3];
  const int parsed = ScanFloats(value.c_str(), v, 3);
  if (parsed == 3) memcpy(out, v, sizeof(v));
  return parsed;
}

int QTV_TextBlockLine::GetMatrix4x4(float* out) const {
  float m[16];
  const int parsed = ScanFloats(value.c_str(), m, 16);
  if (parsed == 16) memcpy(out, m, sizeof(m));
  return parsed;
}

// ---------------------------------------------------------------------------
// Read-position bookmark

QTV_FilePosition::QTV_FilePosition(FILE* file, bool remember) {
  if (!remember || !file) return;
  position_ = ftello(file);
  if (position_ >= 0) file_ = file;
}

void QTV_FilePosition::Restore() {
  if (file_) fseeko(file_, position_, SEEK_SET);
}
