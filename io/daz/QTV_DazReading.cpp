// The DAZ line reader, the importers' common hooks, count checks, reference
// resolution and the default group and material of a fresh mesh.
#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <string>

#include "base/String_Functions.h"
#include "content/QTV_ContentPaths.h"
#include "content/QTV_ContentResolver.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazLineSource.h"
#include "daz/QTV_DazText.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"

// ---------------------------------------------------------------------------
// The line reader

namespace {

// The characters stripped from both ends of a line's first word and rest.
constexpr const char* kStripSet = "{},: \t\" \n";

// Inside quoted strings these characters are held as one placeholder byte
// each, so that they neither open or close blocks nor get stripped, and are
// put back once the line has been split and cleaned.
constexpr const char kProtected[] = "\"{}[],: ";
constexpr char kFirstPlaceholder = 0x10;  // 0x10 .. 0x17, one per protected character
// A decoded control character c is held as two bytes: a lead byte and a letter.
constexpr char kControlLow = 0x1e;   // c 1..15: 'a' + c - 1
constexpr char kControlHigh = 0x1f;  // c 16..31: 'a' + c - 16

bool IsPlaceholder(char c) { return c >= kFirstPlaceholder && c < kFirstPlaceholder + 8; }

// A cleaned line being written: never longer than the line it comes from.
struct HeldText {
  char text[QTV_String::kCapacity];
  size_t size = 0;
  HeldText& operator+=(char c) {
    text[size++] = c;
    return *this;
  }
};

// Appends the character of a decoded escape (or a protected character of a
// string) in its held form.
void PutStringChar(HeldText& out, unsigned code) {
  if (code == 0) return;  // a zero cannot live in a text
  if (code < 0x20) {
    out += code < 16 ? kControlLow : kControlHigh;
    out += static_cast<char>('a' + (code < 16 ? code - 1 : code - 16));
    return;
  }
  if (code < 0x80) {
    const char* p = std::strchr(kProtected, static_cast<int>(code));
    out += p ? static_cast<char>(kFirstPlaceholder + (p - kProtected)) : static_cast<char>(code);
    return;
  }
  // UTF-8
  if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
  }
  out += static_cast<char>(0x80 | (code & 0x3f));
}

bool ReadHex4(const char* s, unsigned& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// Puts the held characters of a cleaned text back in place.
void RestoreHeld(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    const char c = *in;
    if (IsPlaceholder(c)) {
      *out++ = kProtected[c - kFirstPlaceholder];
    } else if ((c == kControlLow || c == kControlHigh) && in[1] >= 'a' && in[1] <= 'p') {
      *out++ = static_cast<char>((c == kControlLow ? 1 : 16) + (in[1] - 'a'));
      ++in;
    } else {
      *out++ = c;
    }
  }
  *out = 0;
}

}  // namespace

void DSFFileReadLineBuffer::CleanLine() {
  char* line = line_.GetData();
  const size_t length = std::strlen(line);
  // A line the reader had to cut: the next character is not its end.
  bool wasCut = false;
  if (length >= static_cast<size_t>(QTV_String::kMaxLength) && knownCut_ >= 0) {
    wasCut = knownCut_ != 0;
  } else if (length >= static_cast<size_t>(QTV_String::kMaxLength) && file_) {
    const int next = getc(file_);
    if (next != EOF) ungetc(next, file_);
    wasCut = next != EOF && next != '\r' && next != '\n';
  }
  bool inString = cut_ && inString_;
  // A line without strings (the elements of the numeric arrays, nearly every
  // line of a large file): brackets become braces and control characters
  // blanks, in place.
  if (!inString && !std::memchr(line, '"', length)) {
    const size_t start = length >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    char* out = line;
    for (size_t i = start; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      *out++ = c == '[' ? '{' : c == ']' ? '}' : c < 0x20 ? ' ' : static_cast<char>(c);
    }
    *out = 0;
    TrimWhitespace(line);
    inString_ = false;
    cut_ = wasCut;
    return;
  }
  HeldText out;
  // A byte-order mark before the first brace (files saved by Windows editors).
  const size_t start = length >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  for (size_t i = start; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (!inString) {
      if (c == '"') {
        inString = true;
        out += '"';
      } else if (c == '[') {
        out += '{';
      } else if (c == ']') {
        out += '}';
      } else {
        out += c < 0x20 ? ' ' : static_cast<char>(c);
      }
      continue;
    }
    if (c == '"') {
      inString = false;
      out += '"';
    } else if (c == '\\' && i + 1 < length) {
      const char e = line[++i];
      unsigned code = 0;
      switch (e) {
        case '"': PutStringChar(out, '"'); break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': PutStringChar(out, '\b'); break;
        case 'f': PutStringChar(out, '\f'); break;
        case 'n': PutStringChar(out, '\n'); break;
        case 'r': PutStringChar(out, '\r'); break;
        case 't': PutStringChar(out, '\t'); break;
        case 'u':
          if (i + 4 < length && ReadHex4(line + i + 1, code)) {
            i += 4;
            unsigned low = 0;
            // A surrogate pair is one character.
            if (code >= 0xd800 && code < 0xdc00 && i + 6 < length && line[i + 1] == '\\' && line[i + 2] == 'u' &&
                ReadHex4(line + i + 3, low) && low >= 0xdc00 && low < 0xe000) {
              code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
              i += 6;
            } else if (code >= 0xd800 && code < 0xe000) {
              code = 0xfffd;
            }
            PutStringChar(out, code);
          } else {
            out += '\\';
            out += 'u';
          }
          break;
        default:
          out += '\\';
          out += e < 0x20 && e >= 0 ? ' ' : e;
          break;
      }
    } else if (c < 0x20) {
      out += ' ';
    } else if (std::strchr("{}[]", c)) {
      PutStringChar(out, c);  // text, not a block
    } else {
      out += static_cast<char>(c);  // blanks still part the first word from the rest
    }
  }
  // The held forms are never longer than what they stand for.
  std::memcpy(line, out.text, out.size);
  line[out.size] = 0;
  TrimWhitespace(line);
  inString_ = inString;
  cut_ = wasCut;
}

void DSFFileReadLineBuffer::CleanName() {
  TrimCharacters(name_.GetData(), kStripSet);
  RestoreHeld(name_.GetData());
}

void DSFFileReadLineBuffer::CleanValue() {
  // The value of a line too long for the reader is not trusted: a reference
  // cut short could name another file.
  if (cut_) {
    value_.GetData()[0] = 0;
    return;
  }
  TrimCharacters(value_.GetData(), kStripSet);
  RestoreHeld(value_.GetData());
}

// ---------------------------------------------------------------------------
// Lines taken in bulk

void DSFFileReadLineBuffer::TakeLine(const char* text, size_t length, bool cut) {
  Clear();
  std::memcpy(line_.GetData(), text, length);
  line_.GetData()[length] = 0;
  knownCut_ = cut ? 1 : 0;
  SplitCleanedLine();
  knownCut_ = -1;
}

bool DSFFileReadLineBuffer::Take(QTV_LineSource& source, DazElement& out) {
  QTV_LineSource::Line line;
  if (!source.Next(line)) return false;
  const bool plain = !(cut_ && inString_) && !(line.marks & (QTV_LineSource::kQuote | QTV_LineSource::kControl)) &&
                     !(line.length >= 3 && std::memcmp(line.text, "\xEF\xBB\xBF", 3) == 0);
  if (!plain) {
    TakeLine(line.text, line.length, line.cut);
    const char* cleaned = line_.c_str();
    out.opens = std::strchr(cleaned, '{') != nullptr;
    out.closes = std::strchr(cleaned, '}') != nullptr;
    out.blank = *cleaned == 0;
    out.begin = value_.c_str();
    out.end = out.begin + std::strlen(out.begin);
    return true;
  }
  // A line of numbers and punctuation, read in place: blanks are spaces and
  // tabs only, every bracket is a brace, the value is the rest after the
  // first word without the stripped characters at either end.
  inString_ = false;
  cut_ = line.cut;
  out.opens = (line.marks & QTV_LineSource::kOpens) != 0;
  out.closes = (line.marks & QTV_LineSource::kCloses) != 0;
  const char* p = line.text;
  const char* end = line.text + line.length;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto stripped = [](char c) {
    return c == ' ' || c == '\t' || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
  };
  while (p < end && blank(*p)) ++p;
  out.blank = p == end;
  while (p < end && !blank(*p)) ++p;
  while (p < end && stripped(*p)) ++p;
  while (end > p && stripped(end[-1])) --end;
  // The value of a cut line is not trusted (as CleanValue has it).
  if (line.cut) end = p;
  out.begin = p;
  out.end = end;
  return true;
}

bool DSFFileReadLineBuffer::TakeValue(QTV_LineSource& source, DazElement& out) {
  while (Take(source, out))
    if (out.end != out.begin) return true;
  return false;
}

void DSFFileReadLineBuffer::SkipBlock(QTV_LineSource& source, int64_t open) {
  int64_t count = open;
  QTV_LineSource::Line line;
  while (count > 0 && source.Next(line)) {
    bool opens, closes;
    if (!(cut_ && inString_) && !(line.marks & (QTV_LineSource::kQuote | QTV_LineSource::kControl))) {
      opens = (line.marks & QTV_LineSource::kOpens) != 0;
      closes = (line.marks & QTV_LineSource::kCloses) != 0;
      inString_ = false;
      cut_ = line.cut;
    } else {
      TakeLine(line.text, line.length, line.cut);
      opens = std::strchr(line_.c_str(), '{') != nullptr;
      closes = std::strchr(line_.c_str(), '}') != nullptr;
    }
    if (opens && !closes) ++count;
    if (closes && !opens) --count;
  }
}

// ---------------------------------------------------------------------------
// Importers

DAZFileImporter::DAZFileImporter() : GenericTreeImporter(0) { SetName("DAZ Importer"); }

TextFileReadLineBuffer* DAZFileImporter::CreateLineReader() {
  return GetFile() ? new DSFFileReadLineBuffer(GetFile()) : nullptr;
}

void DAZFileImporter::OnNodeAdded(QTV_CR2TreeNode* node) {
  QTV_CR2TreeNode* parent = node ? node->Parent() : nullptr;
  if (!parent || *parent->GetName()) return;
  const char* name = node->GetName();
  // "values" names the arrays the loaders read from the file, never a block:
  // an entry that calls itself so stays unnamed until another of its keys names it.
  if (StrCmpNoCase(node->GetValue(), "values") == 0) return;
  if (StrCmpNoCase(name, "id") == 0 || StrCmpNoCase(name, "label") == 0 || StrCmpNoCase(name, "type") == 0)
    parent->SetName(node->GetValue());
}

int64_t DAZFileImporter::OpenFileSize() const {
  struct stat st;
  if (!GetFile() || fstat(fileno(GetFile()), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool DAZFileImporter::ReadCheckedCount(const QTV_CR2TreeNode* object, const char* key, int64_t valuesOffset,
                                       int shortestLine, int32_t& count) {
  count = 0;
  const QTV_CR2TreeNode* node = QTV_CR2TreeNode::FindChild(object, "count", nullptr, 0);
  if (!node) return true;
  const char* text = node->GetValue();
  const char* begin = text;
  while (*begin == ' ' || *begin == '+') ++begin;
  long long value = 0;
  const auto result = std::from_chars(begin, begin + std::strlen(begin), value);
  if (result.ec == std::errc::invalid_argument) return true;  // not a number: none
  const int64_t remaining = OpenFileSize() - valuesOffset;
  if (result.ec == std::errc::result_out_of_range || value < 0 || value > INT32_MAX ||
      value > remaining / (shortestLine > 0 ? shortestLine : 1))
    return ReportError(kDazText.refusedCount, text, key, GetFileName().c_str());
  count = static_cast<int32_t>(value);
  return true;
}

DsfFileImporter::DsfFileImporter() { SetName("DUF Importer"); }

bool DsfFileImporter::AcceptChildBlock(const char* word) { return StrCmpNoCase(word, "values") != 0; }

DSFFileReadLineBuffer* DsfFileImporter::DazReader() const {
  // Every line reader of a DAZ importer is a DSFFileReadLineBuffer.
  return static_cast<DSFFileReadLineBuffer*>(GetLineReader());
}

void DsfFileImporter::SkipRefusedBlock(bool opening) {
  // A "values" line that does not open a block holds its whole array (or
  // none): the lines after it are not part of it.
  if (!opening || !GetFile() || !DazReader()) return;
  QTV_LineSource source(GetFile(), ftello(GetFile()));
  if (source.Ok()) DazReader()->SkipBlock(source, 1);
}

DufFileImporter::DufFileImporter() {
  SetName("DUF Importer");
  InitChannelNames();
}

// ---------------------------------------------------------------------------
// Defaults of a fresh mesh

void DAZFileImporter::EnsureDefaultGroupAndMaterial(QTV_Mesh* mesh) {
  if (!mesh) return;
  const int32_t n = mesh->GetPolygonCount();
  if (mesh->GetGroupContainer().GetGroupCount() == 0) {
    auto* group = new QTV_Group2();
    group->SetName("%s", "group");
    mesh->GetGroupContainer().GetGroupList().AddMember(group);
    for (int32_t i = 0; i < n; ++i) mesh->SetPolygonGroup(i, 0);
  }
  if (mesh->GetMaterialContainer().GetMaterialListCount() == 0) {
    auto* material = new QTV_Material();
    material->SetName("%s", "material");
    mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t i = 0; i < n; ++i) mesh->SetPolygonMaterial(i, 0);
  }
}

// ---------------------------------------------------------------------------
// References

namespace {

constexpr size_t kLongestReference = QTV_String::kCapacity;  // 1000 characters or more: never found

bool IsFolderPath(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StartFolder(const char* start) {
  std::string folder = start ? start : "";
  if (folder.empty() || IsFolderPath(folder)) return folder;
  const size_t cut = folder.find_last_of('/');
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

}  // namespace

bool QTV_FindFileInParentFolders(std::string& name, const char* start) {
  if (name.empty() || name.size() >= kLongestReference) return false;
  const std::string folder = StartFolder(start);
  if (folder.empty()) return false;
  // Relative to each folder from the start up to the library root.
  const size_t first = name.find_first_not_of('/');
  if (first == std::string::npos) return false;
  std::string found;
  if (!QTV_FindContentFile(name.substr(first), folder, {}, found) || found.size() >= kLongestReference) return false;
  name = found;
  return true;
}

bool ResolveDazFilePath(std::string& path, const char* start) {
  if (path.size() >= kLongestReference) return false;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back(0);
  DecodePercentEscapes(buffer.data());
  path = buffer.data();
  // Through the content resolver only: from the start up to its library root
  // and in the content roots; an absolute path outside them is never taken.
  std::string found;
  if (!QTV_ResolveContentReference(path, start ? start : "", found, kQTV_RootRelative | kQTV_QuietReference) ||
      found.size() >= kLongestReference)
    return false;
  path = found;
  return true;
}

int32_t QTV_DazInstanceNumber(std::string& id, bool cut) {
  const size_t dash = id.find_last_of('-');
  if (dash == std::string::npos) return 0;
  const std::string suffix = id.substr(dash + 1);
  const int32_t number = static_cast<int32_t>(atol(suffix.c_str()));
  if (number == 0) return 0;
  if (cut) id.erase(dash);
  return number;
}
