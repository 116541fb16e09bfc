// The line-by-line character-file scanner.
#include "figurio/QTV_CR2FileScanner.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/QTV_Random.h"
#include "base/String_Functions.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineSource.h"
#include "platform/QTV_OS.h"

namespace {

// What separates the first word of a line from the rest (and what strtol
// and strtof pass over before a number).
bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// What TrimWhitespace takes off both ends of a line.
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// One number of a delta line from `at` on, as strtof reads it; `at` moves
// past it. Plain numbers followed by a blank or the line's end are read in
// place; anything else (a '+', a hexadecimal number, a number out of range,
// one running into other characters) goes to strtof itself.
bool ReadFloat(const char* line, size_t length, const char*& at, float& value) {
  const char* end = line + length;
  const char* p = at;
  while (p < end && IsBlankOrLineEnd(*p)) ++p;
  const std::from_chars_result read = std::from_chars(p, end, value);
  if (read.ec == std::errc() && (read.ptr == end || IsBlankOrLineEnd(*read.ptr))) {
    at = read.ptr;
    return true;
  }
  char copy[QTV_String::kCapacity];
  const size_t n = length < sizeof copy - 1 ? length : sizeof copy - 1;
  std::memcpy(copy, line, n);
  copy[n] = 0;
  const size_t from = static_cast<size_t>(at - line);
  if (from > n) return false;
  char* stop = nullptr;
  value = std::strtof(copy + from, &stop);
  if (stop == copy + from) return false;
  at = line + (stop - copy);
  return true;
}

// A value that begins with "GetStringRes(t,i)" made the stock name in place.
void ResolveStockName(QTV_String& value) {
  int table = 0, index = 0;
  if (std::sscanf(value.c_str(), "GetStringRes(%d,%d)", &table, &index) != 2) return;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", value.c_str());
  GetStringRes(buffer, table, index);
  value = buffer;
}

}  // namespace

TJoinFullBodyMorphsNode::TJoinFullBodyMorphsNode() : morphs(new QTV_List<TJoinFullBodyMorphs_MorphNode*>) {}

TJoinFullBodyMorphsNode::~TJoinFullBodyMorphsNode() {
  if (morphs) {
    for (TJoinFullBodyMorphs_MorphNode* node : *morphs) delete node;
    morphs->clear();
    delete morphs;
    morphs = nullptr;
  }
}

bool ParseCR2DeltaLine(const char* line, size_t length, int& index, float delta[3]) {
  if (length < 2 || line[0] != 'd' || (line[1] != ' ' && line[1] != '\t')) return false;
  // The index as strtol reads it in base 10: blanks, a sign, digits.
  const char* end = line + length;
  const char* p = line + 2;
  while (p < end && IsBlankOrLineEnd(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p < '0' || *p > '9') return false;
  int64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    if (value <= INT64_C(1) << 32) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  index = static_cast<int>(value);
  for (int a = 0; a < 3; ++a)
    if (!ReadFloat(line, length, p, delta[a])) return false;
  return true;
}

CR2FileScanner::CR2FileScanner(const char* fileName) : fileName_(fileName ? fileName : "") {
  if (fileName_.empty()) return;
  const char last = fileName_.back();
  if (last == 'z' || last == 'Z') {
    if (tempCopy_.Make(fileName_.c_str()))
      file = QTV_fopen(tempCopy_.Path().c_str(), "r");
    else if (!tempCopy_.Error().empty())
      QTV_OS::PrintWarning("%s", tempCopy_.Error().c_str());
    else
      file = QTV_fopen(fileName_.c_str(), "r");
  } else {
    file = QTV_fopen(fileName_.c_str(), "r");
  }
  if (file) lines_ = std::make_unique<QTV_LineSource>(file, 0);
}

CR2FileScanner::~CR2FileScanner() {
  for (auto& entry : joinNodes) {
    delete entry.second;
    entry.second = nullptr;
  }
  joinNodes.clear();
  Close();
}

void CR2FileScanner::Close() {
  lines_.reset();
  if (file) {
    std::fflush(file);
    QTV_fclose(file);
    file = nullptr;
  }
  tempCopy_.Remove();
}

void CR2FileScanner::TrackLine(const char* line) {
  if (!line || failed) return;
  // The first word, found in place: a few words matter and most lines (the
  // deltas) are none of them.
  const char* first = line;
  while (IsBlankOrLineEnd(*first)) ++first;
  const char* end = first;
  while (*end && !IsBlankOrLineEnd(*end)) ++end;
  const size_t length = static_cast<size_t>(end - first);
  auto wordIs = [&](const char* word) {
    return std::strlen(word) == length && StrNCmpNoCase(first, word, static_cast<int>(length)) == 0;
  };
  if (wordIs("actor")) {
    inActor = true;
    QTV_String name = std::strlen(line) > 6 ? line + 6 : "";
    TrimWhitespace(name.GetData());
    actorName = name;
    actorDepth = depth;
  } else if (wordIs("figureResFile")) {
    char word[QTV_String::kCapacity];
    char rest[QTV_String::kCapacity];
    SplitFirstWord(line, word, rest);
    RemoveQuotes(rest);
    ReplaceCharacters(rest, "\"", ' ');
    TrimWhitespace(rest);
    figureResFile = rest;
  } else if (wordIs("figure")) {
    inFigure = true;
    figureDepth = depth;
  } else if (StrCmpNoCase(line, "{") == 0) {
    ++depth;
  } else if (StrCmpNoCase(line, "}") == 0) {
    if (depth == 0) {
      // A content file never ends the program: the reading stops here.
      failed = true;
      QTV_OS::PrintWarning("Error reading the CR2 file ( '}' found without a matching '{' ) %s", fileName_.c_str());
      return;
    }
    --depth;
    if (depth == actorDepth) inActor = false;
    if (depth == figureDepth) inFigure = false;
  }
}

bool CR2FileScanner::AtEnd() { return !lines_ || lines_->AtEnd(); }

bool CR2FileScanner::TakeUntrackedLine(const char*& text, size_t& length) {
  if (!lines_ || failed) return false;
  QTV_LineSource::Line line;
  if (!lines_->Next(line)) return false;
  const char* begin = line.text;
  const char* end = line.text + line.length;
  if (line.marks & QTV_LineSource::kControl) {
    // A zero ends the line as it ends a line read into a text.
    std::memcpy(held_, line.text, line.length);
    held_[line.length] = 0;
    begin = held_;
    end = held_ + std::strlen(held_);
  }
  while (begin < end && IsTrimmed(*begin)) ++begin;
  while (end > begin && IsTrimmed(end[-1])) --end;
  text = begin;
  length = static_cast<size_t>(end - begin);
  return true;
}

void CR2FileScanner::ScanFigureHeader() {
  depth = 0;
  if (!lines_) return;
  lines_->Seek(0);
  char line[QTV_String::kCapacity];
  char word[QTV_String::kCapacity];
  char rest[QTV_String::kCapacity];
  QTV_LineSource::Line taken;
  while (!failed && (!*figureResFile.c_str() || !*figureName.c_str() || !*figureRoot.c_str()) &&
         lines_->Next(taken)) {
    // Outside the figure block only braces and the words actor, figure and
    // figureResFile count: a line without a brace or a control character
    // whose first letter is none of theirs is passed over where it lies.
    if (!inFigure && !(taken.marks & (QTV_LineSource::kOpens | QTV_LineSource::kCloses | QTV_LineSource::kControl))) {
      size_t i = 0;
      while (i < taken.length && (taken.text[i] == ' ' || taken.text[i] == '\t')) ++i;
      const char first = i < taken.length ? taken.text[i] : 0;
      if (first != 'a' && first != 'A' && first != 'f' && first != 'F') continue;
    }
    std::memcpy(line, taken.text, taken.length);
    line[taken.length] = 0;
    TrimWhitespace(line);
    TrackLine(line);
    if (!inFigure || depth != 2) continue;
    SplitFirstWord(line, word, rest);
    if (StrCmpNoCase(word, "name") == 0) {
      figureName = rest;
      ResolveStockName(figureName);
    } else if (StrCmpNoCase(word, "root") == 0) {
      figureRoot = rest;
      ResolveStockName(figureRoot);
    }
  }
  lines_->Seek(0);
  depth = 0;
}

void CR2FileScanner::ReadNextLine(char* buffer) {
  if (!buffer) return;
  buffer[0] = 0;
  const char* text = nullptr;
  size_t length = 0;
  if (!TakeUntrackedLine(text, length)) return;
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  TrackLine(buffer);
  if (failed) buffer[0] = 0;
}
