/*
 * Finds the bare geometry name in the head of a figure file by reading it line by line until the
 * key turns up, and offers the trimming helper this uses. Compressed input takes a detour through
 * a temporary copy, which is deleted again before the function returns.
 */
#include "packs/QTV_VarnockFigureFiles.h"

#include <cstdio>
#include <cstring>

#include "base/String_Functions.h"
#include "files/QTV_Compression.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "platform/QTV_OS.h"

namespace {

constexpr int kLineBuffer = 1000;  // 999 characters and the terminator
constexpr int kLinesRead = 100;

// The name in a reference such as ":Runtime:Geometries:X:fig.obj",
// "a\b\fig.obj" or "a/b/fig.obj": the part after the last separator of any
// of the three kinds, without its extension.
std::string BareFileName(const std::string& reference) {
  const size_t cut = reference.find_last_of(":\\/");
  std::string file = cut == std::string::npos ? reference : reference.substr(cut + 1);
  const size_t dot = file.find_last_of('.');
  // Only the last extension goes: "fig.v2.obj" gives "fig.v2". A name that starts with its only
  // dot, such as ".obj", is kept whole.
  if (dot != std::string::npos && dot > 0) file.erase(dot);
  return file;
}

}  // namespace

void TrimStdString(std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const size_t last = text.find_last_not_of(blanks);
  text = text.substr(first, last - first + 1);
}

bool QTV_GetFigureResFileName(const char* path, std::string& name) {
  name.clear();
  if (!path || !*path) return false;

  // A compressed figure file is read through an inflated copy.
  std::string readPath = path;
  char temporary[1000] = "";
  const size_t length = strlen(path);
  if (ToLowerChar(static_cast<unsigned char>(path[length - 1])) == 'z' &&
      QTV_OS::MakeTempFileName(temporary, "tmp")) {
    // If inflating fails, readPath still names the original file, which is then read as it is.
    if (QTV_DecompressFileToFile(path, temporary)) readPath = temporary;
  }

  if (FILE* file = QTV_fopen(readPath.c_str(), "rb")) {
    char line[kLineBuffer];
    char word[kLineBuffer];
    char rest[kLineBuffer];
    for (int n = 0; n < kLinesRead; ++n) {
      if (feof(file)) break;
      QTV_ReadLine(line, kLineBuffer, file);
      TrimWhitespace(line);
      SplitFirstWord(line, word, rest);
      if (StrCmpNoCase(word, "figureResFile") != 0) continue;
      RemoveQuotes(rest);
      std::string value = rest;
      // Trimming after the quotes are removed also takes off blanks that stood inside them.
      TrimStdString(value);
      name = BareFileName(value);
      // The first matching line ends the search even when it holds no name; the result is then
      // false.
      break;
    }
    QTV_fclose(file);
  }

  if (temporary[0] && QTV_OS::FileExists(temporary)) QTV_OS::DeleteFile(temporary, false);
  return !name.empty();
}
