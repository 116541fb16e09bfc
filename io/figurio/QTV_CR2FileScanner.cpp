// The line-by-line character-file scanner.
#include "figurio/QTV_CR2FileScanner.h"

#include <cstdio>
#include <cstring>

#include "base/QTV_Random.h"
#include "base/String_Functions.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "platform/QTV_OS.h"

namespace {

// What separates the first word of a line from the rest.
bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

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

void CR2FileScanner::ScanFigureHeader() {
  depth = 0;
  if (!file) return;
  std::rewind(file);
  char line[QTV_String::kCapacity];
  char word[QTV_String::kCapacity];
  char rest[QTV_String::kCapacity];
  while (!failed && !feof(file) &&
         (!*figureResFile.c_str() || !*figureName.c_str() || !*figureRoot.c_str())) {
    QTV_ReadLine(line, QTV_String::kCapacity, file);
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
  std::rewind(file);
  depth = 0;
}

void CR2FileScanner::ReadNextLine(char* buffer) {
  if (!buffer) return;
  buffer[0] = 0;
  if (!file || failed || feof(file)) return;
  QTV_ReadLine(buffer, QTV_String::kCapacity, file);
  TrimWhitespace(buffer);
  TrackLine(buffer);
  if (failed) buffer[0] = 0;
}
