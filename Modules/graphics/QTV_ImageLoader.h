// Loading image files into plain pixel buffers, and resampling such buffers.
//
// Pixel buffers are byte arrays from QTV_Malloc with 1, 3 or 4 bytes per pixel
// (grey, RGB, RGBA), rows bottom-up (the first row in memory is the bottom
// row of the picture) and without gaps between rows.
#pragma once

#include <cstdint>

// The largest width and height of an image; loaded images are at least 2 wide and high.
constexpr int QTV_MAX_IMAGE_SIZE = 20000;

// Both loaders read the picture's header first (QTV_ImageHeader.h): the kind
// comes from the bytes, not the name, and a damaged header or a size beyond
// the limit is refused, with the reason, before the toolkit decodes anything.

// Loads any file type the toolkit's image class reads. On success `pixels` gets
// a new QTV_Malloc buffer (the caller frees it with QTV_Free): 3 bytes per pixel
// with rgbOnly, else 4 (alpha from the file, or 0 on the mask colour and 255
// elsewhere). A size outside 2..QTV_MAX_IMAGE_SIZE is resampled into it.
// `aspect` (may be null) gets width / height. On failure an error box names
// the file and the reason, the outputs are not written and the answer is false.
bool QTV_LoadImageFile(const char* path, unsigned char** pixels, int* width, int* height, float* aspect,
                       bool rgbOnly);

// A picture as its file holds it, rows bottom-up; the buffers are QTV_Malloc'd
// and freed with the object.
struct QTV_ImageFileData {
  unsigned char* rgb = nullptr;    // width x height x 3
  unsigned char* alpha = nullptr;  // width x height; null without an alpha channel
  int width = 0;
  int height = 0;
  bool hasMaskColour = false;      // the file names a transparent colour (not applied)
  unsigned char maskColour[3] = {0, 0, 0};

  QTV_ImageFileData() = default;
  ~QTV_ImageFileData();
  QTV_ImageFileData(const QTV_ImageFileData&) = delete;
  QTV_ImageFileData& operator=(const QTV_ImageFileData&) = delete;
};

// Reads any file type the toolkit's image class reads (its first image) at
// the picture's own size: at most `maxSide` pixels a side when it is positive,
// and never more pixels than a QTV_MAX_IMAGE_SIZE square. False on failure,
// `data` empty; with `report` an error box (a warning line off the interface
// thread) names the file and the reason.
bool QTV_ReadImageFile(const char* path, QTV_ImageFileData& data, bool report = true, int maxSide = 0);

// Bilinear resampling of src into dst (dstWidth x dstHeight x bytesPerPixel
// bytes, allocated by the caller). bytesPerPixel 1, 3 or 4; another value shows
// an error box and answers false without writing dst. Sizes must be positive.
bool ResizeImage(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                 int srcHeight, int bytesPerPixel);
// The same contract with nearest-pixel sampling.
bool ResizeImageNearest(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                        int srcHeight, int bytesPerPixel);
// One bilinear RGB sample at (u * srcWidth, v * srcHeight) into dst[0..2].
void SampleBilinearRGB(unsigned char* dst, const unsigned char* src, int srcWidth, int srcHeight, float u, float v);

// Widens a grey buffer to RGB and saves it with SaveMapToFile. False for null data.
bool SaveGreyMapToFile(const char* path, const unsigned char* grey, int width, int height);
