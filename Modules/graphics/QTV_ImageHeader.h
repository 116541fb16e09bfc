// The header of a picture file, read and checked before the toolkit's image
// decoders see the file. The kind comes from the bytes, never from the name;
// width and height are those of the largest picture the decoder can build
// from the file. A header that a decoder would misread (a PNM maximum value
// of 0, a BMP with 0 planes, a PCX whose lines are shorter than its width, an
// icon entry pointing past the end, ...) is refused here. An XPM is text its
// decoder reads whole without bounds: it is checked whole (every quoted line
// and comment closed, the lines its values count present and long enough,
// the colour table complete).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class QTV_ImageKind : uint8_t { Unknown, PNG, JPEG, BMP, GIF, PCX, PNM, TIFF, TGA, IFF, ICO, CUR, ANI, XPM };

enum class QTV_ImageHeaderResult : uint8_t {
  Ok,
  NotAPicture,  // no kind the decoders take begins this way
  CutShort,     // the file ends inside the header
  Damaged,      // the header holds values no decoder may be given; `detail` says which
};

struct QTV_ImageHeader {
  QTV_ImageKind kind = QTV_ImageKind::Unknown;
  int64_t width = 0;
  int64_t height = 0;
  std::string detail;  // with Damaged: what is wrong, as a phrase ("the maximum value is 0 ...")
};

// Reads the header of the file at `path` (a regular file the caller checked).
QTV_ImageHeaderResult QTV_ReadImageHeader(const char* path, QTV_ImageHeader& header);
// The same over bytes in memory.
QTV_ImageHeaderResult QTV_ReadImageHeader(const void* bytes, size_t size, QTV_ImageHeader& header);

// "PNG", "JPEG", ...; "unknown" for Unknown.
const char* QTV_ImageKindName(QTV_ImageKind kind);
