// Brush sets of outside painting programs (.abr): the sampled brushes of a
// version-6 set unpacked as grey PNG pictures into a private temporary folder,
// offered in an "Open" dialog, the picked one loaded as the brush shape.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// The error the ABR readers raise; its text is shown as
// "Error in ABR import : <text>". The program-wide error mode is not used.
class QTV_AbrReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Four bytes, most significant first, as a signed integer; 0 when fewer than
// four bytes remain (the bytes there are consumed).
int32_t QTV_ReadBigEndianInt32(FILE* file);

// One to five bytes of 7 value bits each, least significant group first, the
// top bit telling whether another byte follows; bits beyond bit 31 are lost.
// Raises "end of stream" when the file ends inside the value and
// "Invalid 7-bit encoded integer in stream." when a fifth byte has its top
// bit set.
int32_t QTV_Read7BitEncodedInt(FILE* file);

// A table of rowCount 16-bit big-endian row lengths, then the PackBits bytes
// of the rows. Each row decodes into its own rowWidth bytes of `out` (rowCount
// x rowWidth bytes, cleared by the caller): bytes a row decodes beyond its
// width are dropped, so nothing is ever written past the buffer. A row length
// of 0 or below raises "Negative or zero value for scanLineLength detected.
// May be an issue with BigEndian conversion".
void QTV_ReadPackBitsRows(FILE* file, uint8_t* out, int32_t rowCount, int32_t rowWidth);

// Reads the sampled-brush section of a version-6 set from the file positioned
// after its two version bytes: every sample counts in brushCount, and each of
// 8 bits per pixel is written as "<folder>Brush_<n>.png" (n the sample's
// number from 0), its path added to `written`. False when the file holds no
// sampled-brush section. Raises QTV_AbrReadError on a damaged set or a
// sub-version other than 1 and 2.
bool QTV_ExtractAbrSamples(FILE* file, const std::string& folder, int32_t& brushCount,
                           std::vector<std::string>& written);

// The import of a brush set (UTF-8 path). True when the set was read and
// either held no usable brush (the user is told) or the user picked a picture
// that went to the brush shape loader; false when the temporary folder
// cannot be made, the file cannot be opened, reading fails (a warning names
// the error) or the dialog is closed without a pick. The pictures this
// import wrote, and its folder, are gone when it returns.
bool QTV_ImportAbrBrushSet(const char* path);
