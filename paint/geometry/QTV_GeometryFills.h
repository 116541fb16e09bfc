// The fills of the geometry brushes into a one-byte overlay of W x H pixels,
// rows bottom first: rectangles, ellipses, even-odd polygons and the flood
// fill over a rendered view. Plain functions over buffers so that the
// brushes, the tests and the benchmarks share them.
//
// Pixel coordinates of a normalised point (x, y): ((x + 1) x 0.5 x W,
// (y + 1) x 0.5 x H). No fill clears the overlay; the brushes clear it first.
#pragma once

#include <cstdint>

// A one-byte picture (the brush shape) that a fill stretches over its bounds.
struct QTV_GreyPicture {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// The bilinear sample of the picture stretched over the pixel bounds left..right
// x bottom..top at overlay pixel (px, py).
uint8_t QTV_SampleStretchedPicture(const QTV_GreyPicture& picture, int32_t px, int32_t py, float left, float right,
                                   float bottom, float top);

// Corners a and b in overlay pixels. Fills the half-open pixel range between
// them (right column and top row stay clear) with 255, or with the picture
// stretched over it; false (nothing filled) for less than 0.9 pixels on an axis.
bool QTV_FillRectangleOverlay(uint8_t* overlay, int32_t W, int32_t H, const float a[2], const float b[2],
                              const QTV_GreyPicture* picture);

// Centre c and edge corner e in overlay pixels; the pixels with
// (px - cx)^2 / rx^2 + (py - cy)^2 / ry^2 < 1. False (nothing filled) for a
// radius below one pixel.
bool QTV_FillEllipseOverlay(uint8_t* overlay, int32_t W, int32_t H, const float c[2], const float e[2],
                            const QTV_GreyPicture* picture);

// The polygon through `count` points (x, y pairs, normalised coordinates),
// closed from the last back to the first, filled by the even-odd rule; its
// vertices are truncated to whole pixels. Without a picture only the pixel box
// of the points is written; with one, every inside pixel of the overlay gets
// the picture stretched over that box. False under three points.
bool QTV_FillPolygonOverlay(uint8_t* overlay, int32_t W, int32_t H, const float* points, int32_t count,
                            const QTV_GreyPicture* picture);

// Grows the region of pixels connected to (seedX, seedY) whose depth sample is
// above 0 and whose three colour bytes each lie within `limit` of the seed's,
// marking each with 255 (the seed itself without the tests). Depth and
// colours (3 bytes a pixel) have the overlay's W x H pixels. Each pixel is
// marked when it is pushed, so it is pushed once and the work stack of
// W x H entries always suffices. Answers the number of marked pixels, 0 for a
// seed outside the overlay, -1 when the stack cannot be had.
int64_t QTV_FloodFillOverlay(uint8_t* overlay, int32_t W, int32_t H, const float* depth, const uint8_t* colours,
                             int32_t seedX, int32_t seedY, int32_t limit);

// Whether each of the three bytes of a and b differ by at most limit.
inline bool QTV_ColoursMatch(const uint8_t* a, const uint8_t* b, int32_t limit) {
  for (int c = 0; c < 3; ++c) {
    const int32_t d = static_cast<int32_t>(a[c]) - static_cast<int32_t>(b[c]);
    if (d > limit || -d > limit) return false;
  }
  return true;
}
