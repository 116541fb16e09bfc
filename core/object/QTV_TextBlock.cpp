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

// Writes a text with line breaks turned into blanks.
void WriteOneLineText(FILE* file, const char* text) {
  if (!text) return;
  for (const char* p = text; *p; ++p) fputc((*p == '\n' || *p == '\r') ? ' ' : *p, file);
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

  // Pass 3: collect exactly `size` Base64 characters up to the "}".
  // No memory is a null result, as for every allocation the caller tests.
  QTV_Buffer collected(static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(size) + 1)));
  if (!collected) return nullptr;
  int64_t count = 0;
  bool closed = false;
  while (!closed && QTV_ReadTextBlockLine(file, line)) {
    QTV_OS::UpdateBusy();
    if (strcmp(line, "}") == 0) {
      closed = true;
      break;
    }
    const int n = static_cast<int>(strlen(line));
    if (!IsBase64Text(line, n) || count + n > size) InvalidData();
    memcpy(collected.get() + count, line, static_cast<size_t>(n));
    count += n;
  }
  if (count != size) InvalidData();
  // Padding may only end the text, with at most two '='.
  const char* text = collected.get();
  const char* firstPad = static_cast<const char*>(memchr(text, '=', static_cast<size_t>(count)));
  if (firstPad) {
    const int64_t padStart = firstPad - text;
    if (count - padStart > 2) InvalidData();
    for (int64_t i = padStart; i < count; ++i)
      if (text[i] != '=') InvalidData();
  }
  collected.get()[count] = 0;

  int decoded = 0;
  char* result = Base64Decode(collected.get(), static_cast<int>(count), &decoded);
  if (result) *length = decoded;
  return result;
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
