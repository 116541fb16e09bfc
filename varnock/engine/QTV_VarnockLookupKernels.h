// The per-texel passes over lookup tables, as plain loops over the table.
#pragma once

#include <cstdint>

#include "engine/QTV_VarnockTransferEngine.h"

// One UV-blurring pass over rows [firstRow, endRow) of a width x height table:
// an occupied entry takes the mean UV of its clipped 3 x 3 window unless an
// entry of the window lies more than 4 texels (in the table's own size) away.
void QTV_FilterLookupRows(const QTV_LookupEntry* input, QTV_LookupEntry* output, int32_t width, int32_t height,
                          int32_t firstRow, int32_t endRow);

// Fills every empty entry (polygon -1) from the nearest entry that was occupied
// before the pass, within a window of +-32 texels; of equally near ones the
// first in row order (above, then left) wins. Rows [firstRow, endRow) are
// written; `source` is the table as it was before the pass (may equal
// `output` only when one thread runs the whole table).
void QTV_BleedLookupRows(const QTV_LookupEntry* source, QTV_LookupEntry* output, int32_t width, int32_t height,
                         int32_t firstRow, int32_t endRow);

// A source map as the fill samples it.
struct QTV_VarnockSourceImage {
  const uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, bytesPerPixel = 0;
};

// Bilinear sample at texel position (x, y), texel centres at .5, neighbours
// clamped to the edge, each channel truncated: the first three bytes of each
// pixel, or the one grey byte three times.
void QTV_SampleVarnockSource(uint8_t out[3], const QTV_VarnockSourceImage& image, float x, float y);

// The blur-mask post-pass on `pixels` (W x H, bytesPerPixel >= 3; the first
// three bytes of each pixel change): texels in storage order take a weighted
// mean of their (2R + 1)-square window, disturbed by luminance noise from a
// generator of the call's own seeded with `seed`, blended with the texel by
// the mask value. Later texels see the changes of earlier ones.
void QTV_BlurWithMaskPixels(uint8_t* pixels, int32_t bytesPerPixel, int32_t width, int32_t height, const uint8_t* mask,
                            int radius, int passes, uint32_t seed);
