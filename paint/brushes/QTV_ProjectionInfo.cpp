/*
 * Converts a projection camera to and from a small text file with one key and its numbers on each
 * line. Writing formats the whole text first and puts it in place through a temporary file.
 * Reading loads the whole file and parses it into a local record, which reaches the caller only
 * when all five keys were complete. Failures return false and leave a message in the problem
 * string.
 */
#include "brushes/QTV_ProjectionInfo.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "object/QTV_TextBlock.h"

// A dot counts as the start of an extension only after the last slash. "/a/View.png" gives
// "/a/View.projectionInfo", while "/a.b/View" keeps its folder whole and gives
// "/a.b/View.projectionInfo".
std::string QTV_ProjectionInfoPath(const std::string& picturePath) {
  const size_t slash = picturePath.find_last_of('/');
  const size_t dot = picturePath.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? picturePath.substr(0, dot) : picturePath) + ".projectionInfo";
}

namespace {

// "%.8f" in the C locale, whatever locale the interface set.
void AppendNumber(std::string& out, float value) {
  // The longest float in this form has a sign, 39 digits, a point and 8 decimals, 49 characters,
  // so 64 are enough. to_chars writes no closing zero; the length comes from its result pointer.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 8);
  out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

}  // namespace

// The keys written here must match those QTV_ParseProjectionInfo looks for, or a saved file is
// refused on reading.
std::string QTV_FormatProjectionInfo(const QTV_ProjectionInfo& info) {
  std::string text = "rotationMatrix\t";
  for (float v : info.rotationMatrix) {
    AppendNumber(text, v);
    text += ' ';
  }
  text += "\ntileCentre\t";
  for (int i = 0; i < 3; ++i) {
    if (i) text += ' ';
    AppendNumber(text, info.tileCentre[i]);
  }
  text += "\nzoom\t";
  AppendNumber(text, info.zoom);
  text += "\ntileWidth\t";
  AppendNumber(text, info.tileWidth);
  text += "\ntileHeight\t";
  AppendNumber(text, info.tileHeight);
  text += '\n';
  return text;
}

bool QTV_ParseProjectionInfo(const char* text, size_t length, const char* name, QTV_ProjectionInfo& info,
                             std::string& problem) {
  // The name serves only the messages, so null is allowed.
  const std::string file = name ? name : "";
  QTV_ProjectionInfo read;
  // Which keys were read whole: matrix, centre, zoom, width, height.
  bool seen[5] = {false, false, false, false, false};
  // In the same order as the indexes of seen, because the final check uses one index for both.
  static const char* const kKeys[5] = {"rotationMatrix", "tileCentre", "zoom", "tileWidth", "tileHeight"};
  size_t start = 0;
  int32_t lineNumber = 0;
  while (text && start < length) {
    size_t end = start;
    while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
    ++lineNumber;
    // Must come before the copy into the fixed line buffer. A line exactly at the limit still
    // fits, as the buffer has one more byte for the closing zero.
    if (end - start > kProjectionInfoLineLimit) {
      problem = "The projection info file " + file + " has a line longer than 999 characters (line " +
                std::to_string(lineNumber) + ")";
      return false;
    }
    char line[kProjectionInfoLineLimit + 1];
    std::memcpy(line, text + start, end - start);
    line[end - start] = 0;
    start = end;
    // A carriage return with a line feed counts as one line end, and either alone counts too,
    // which keeps the line numbers right for each style.
    if (start < length && text[start] == '\r') {
      ++start;
      if (start < length && text[start] == '\n') ++start;
    } else if (start < length && text[start] == '\n') {
      ++start;
    }
    // Key and value: split at the first blank or tab after leading blanks.
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    char* keyEnd = p;
    while (*keyEnd && *keyEnd != ' ' && *keyEnd != '\t') ++keyEnd;
    // For "zoom", a tab and "1.5", the key is "zoom" and the value starts at the tab.
    const std::string key(p, keyEnd);
    QTV_TextBlockLine entry(QTV_String(key.c_str()), QTV_String(keyEnd));
    float numbers[16];
    // Unknown keys are passed over. When a key occurs twice the later complete line wins, and an
    // incomplete one leaves the earlier value standing.
    if (entry.IsKey("rotationMatrix")) {
      if (entry.GetMatrix4x4(numbers) == 16) {
        std::memcpy(read.rotationMatrix, numbers, sizeof(read.rotationMatrix));
        seen[0] = true;
      }
    } else if (entry.IsKey("tileCentre")) {
      if (entry.GetFloat3(numbers) == 3) {
        std::memcpy(read.tileCentre, numbers, sizeof(read.tileCentre));
        seen[1] = true;
      }
    } else if (entry.IsKey("zoom")) {
      if (entry.GetFloat3(numbers) >= 1) read.zoom = numbers[0], seen[2] = true;
    } else if (entry.IsKey("tileWidth")) {
      if (entry.GetFloat3(numbers) >= 1) read.tileWidth = numbers[0], seen[3] = true;
    } else if (entry.IsKey("tileHeight")) {
      if (entry.GetFloat3(numbers) >= 1) read.tileHeight = numbers[0], seen[4] = true;
    }
  }
  for (int i = 0; i < 5; ++i)
    if (!seen[i]) {
      problem = "The projection info file " + file + " has no complete \"" + kKeys[i] + "\" line";
      return false;
    }
  // The caller's record is assigned only here, so every failure above leaves it unchanged.
  info = read;
  return true;
}

bool QTV_ReadProjectionInfoFile(const char* path, QTV_ProjectionInfo& info, std::string& problem) {
  // Binary mode hands the line ends over untouched; the parser deals with them.
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) {
    problem = std::string("The projection info file ") + (path ? path : "") + " cannot be found";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return QTV_ParseProjectionInfo(text.data(), text.size(), path, info, problem);
}

bool QTV_WriteProjectionInfoFile(const char* path, const QTV_ProjectionInfo& info, std::string& problem) {
  const std::string target = path ? path : "";
  const std::string temporary = target + ".writing";
  const std::string text = QTV_FormatProjectionInfo(info);
  FILE* file = std::fopen(temporary.c_str(), "wb");
  bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The file is closed even after a short write. The result of fclose counts as well, because
  // buffered data may fail to reach the disk only then.
  if (file) written = std::fclose(file) == 0 && written;
  // The target is replaced only by a completely written file, so a failed write leaves an earlier
  // one in place.
  if (written && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  problem = "The projection info file " + target + " cannot be written";
  return false;
}
