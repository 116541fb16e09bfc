/*
 * Turns a configuration's text file into key and value pairs and a value's text into a whole
 * number. Pairs are appended in file order with repeated keys kept; the number parser holds no
 * state and works on each value alone.
 */
#include "packs/QTV_VarnockTextLines.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "base/String_Functions.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "packs/QTV_VarnockPackFiles.h"

bool QTV_ReadVarnockKeyLines(const char* path, int bufferSize, std::vector<QTV_VarnockKeyLine>& lines) {
  FILE* file = QTV_VarnockOpenFile(path, "r", kVarnockTextFileLimit);
  if (!file) return false;
  if (bufferSize < 2) bufferSize = 2;
  if (bufferSize > 999) bufferSize = 999;  // the splitting copies hold 999 characters
  std::vector<char> line(static_cast<size_t>(bufferSize) + 1);
  std::vector<char> key(static_cast<size_t>(bufferSize) + 1), value(static_cast<size_t>(bufferSize) + 1);
  while (!feof(file) && !ferror(file)) {
    QTV_ReadLine(line.data(), bufferSize, file);
    TrimWhitespace(line.data());
    if (!line[0]) continue;
    SplitFirstWord(line.data(), key.data(), value.data());
    lines.push_back({key.data(), value.data()});
  }
  QTV_fclose(file);
  return true;
}

int64_t QTV_ParseVarnockInteger(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint64_t value = 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Once value has reached 922337203685477580, one more digit gives kMax instead of a product
    // that could overflow, and kMax then stays. The sign is applied last, so the lowest result is
    // -kMax.
    value = value >= kMax / 10 ? kMax : value * 10 + static_cast<uint64_t>(*text - '0');
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}
