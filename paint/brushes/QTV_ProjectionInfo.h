// The projection info file written beside a projection snapshot: the camera
// of the snapshot's view as five "key<TAB>value" lines.
//   rotationMatrix  16 numbers "%.8f " (the line ends with a blank)
//   tileCentre      "%.8f %.8f %.8f"
//   zoom            "%.8f"
//   tileWidth       "%.8f" (2 x zoom)
//   tileHeight      "%.8f" (2 x zoom x the view's height / width)
// The reader takes the lines in any order and ignores other keys (matched
// without case); LF, CRLF and CR all end a line.
#pragma once

#include <cstddef>
#include <string>

struct QTV_ProjectionInfo {
  float rotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float tileCentre[3] = {0.0f, 0.0f, 0.0f};
  float zoom = 0.0f;
  float tileWidth = 0.0f;
  float tileHeight = 0.0f;
};

// The longest line the reader accepts, without its line end.
constexpr size_t kProjectionInfoLineLimit = 999;

// The snapshot's info path: the picture's path with its extension (if any)
// replaced by ".projectionInfo".
std::string QTV_ProjectionInfoPath(const std::string& picturePath);

// The file's text exactly as written.
std::string QTV_FormatProjectionInfo(const QTV_ProjectionInfo& info);

// Reads the text of the info file `name` (used in the report). False, with
// `problem` naming the file and the line or key, and `info` untouched, for a
// line over the limit or a key that is missing or does not hold all its
// numbers.
bool QTV_ParseProjectionInfo(const char* text, size_t length, const char* name, QTV_ProjectionInfo& info,
                             std::string& problem);
// The same from a file; a file that cannot be opened is a problem too.
bool QTV_ReadProjectionInfoFile(const char* path, QTV_ProjectionInfo& info, std::string& problem);
// Writes the file through a temporary file beside it and a rename, so that a
// failure leaves a previous file as it was. False with `problem` naming the file.
bool QTV_WriteProjectionInfoFile(const char* path, const QTV_ProjectionInfo& info, std::string& problem);
