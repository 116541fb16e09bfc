/*
 * Runs the texel loops for lookup tables, source sampling and the mask blur on plain buffers,
 * without engine state. The lookup loops take a half-open range of rows, read one table and write
 * only their own rows of another, so chunks can run side by side while the two tables are
 * distinct. Sampling blends the four nearest pixels and holds the edge pixel beyond the border.
 * The mask blur changes its image in place and in scan order, so its result depends on that order
 * and it cannot be split by rows in the same way.
 */
#include "engine/QTV_VarnockLookupKernels.h"

#include <algorithm>
#include <vector>

void QTV_FilterLookupRows(const QTV_LookupEntry* input, QTV_LookupEntry* output, int32_t width, int32_t height,
                          int32_t firstRow, int32_t endRow) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  for (int32_t y = firstRow; y < endRow; ++y) {
    const int32_t y0 = std::max(0, y - 1), y1 = std::min(y + 1, height - 1);
    for (int32_t x = 0; x < width; ++x) {
      const QTV_LookupEntry& centre = input[static_cast<int64_t>(y) * width + x];
      QTV_LookupEntry& out = output[static_cast<int64_t>(y) * width + x];
      // Copied first, so each skip below still leaves a valid entry; the output is the whole input
      // of the next pass.
      out = centre;
      if (centre.polygon == -1) continue;
      const int32_t x0 = std::max(0, x - 1), x1 = std::min(x + 1, width - 1);
      float su = 0.0f, sv = 0.0f;
      int count = 0;
      bool far = false;
      for (int32_t wy = y0; wy <= y1 && !far; ++wy) {
        for (int32_t wx = x0; wx <= x1; ++wx) {
          const QTV_LookupEntry& e = input[static_cast<int64_t>(wy) * width + wx];
          // The UV distance is measured in texels of the table. At a width of 1024 a difference of
          // 0.005 is 5.12 texels, over the limit of 4, and the centre stays unfiltered. This keeps
          // the average from mixing places far apart in the source, as across a UV seam.
          const float du = w * (e.u - centre.u);
          const float dv = h * (e.v - centre.v);
          if (du * du + dv * dv > 16.0f) {
            far = true;
            break;
          }
          su += e.u;
          sv += e.v;
          ++count;
        }
      }
      if (far) continue;
      // The window includes the centre, so the count is at least 1. At a corner of the table it is
      // 4 instead of 9.
      const float scale = 1.0f / static_cast<float>(count);
      out.u = su * scale;
      out.v = sv * scale;
    }
  }
}

// Searching rings of growing Chebyshev distance r: every texel of ring r lies
// at least r squared away, so once r squared passes the best distance no
// nearer (or equally near) candidate can follow. Equal distances are decided
// by (row, column), which is the order the plain window scan meets them in.
void QTV_BleedLookupRows(const QTV_LookupEntry* source, QTV_LookupEntry* output, int32_t width, int32_t height,
                         int32_t firstRow, int32_t endRow) {
  constexpr int32_t kReach = 32;
  for (int32_t r = firstRow; r < endRow; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const int64_t at = static_cast<int64_t>(r) * width + c;
      // Texels with a polygon are not written, so the caller must hand in an output that already
      // holds them.
      if (source[at].polygon != -1) continue;
      const int32_t top = std::max(r - kReach, 0), bottom = std::min(r + kReach, height - 1);
      const int32_t left = std::max(c - kReach, 0), right = std::min(c + kReach, width - 1);
      int64_t best = -1;
      int32_t bestD = 0, bestRow = 0, bestColumn = 0;
      auto consider = [&](int32_t row, int32_t column) {
        const int64_t i = static_cast<int64_t>(row) * width + column;
        if (source[i].polygon < 0) return;
        const int32_t d = (r - row) * (r - row) + (c - column) * (c - column);
        if (d < 1) return;
        // The tie rule makes the choice independent of the order in which a ring is walked.
        if (best < 0 || d < bestD || (d == bestD && (row < bestRow || (row == bestRow && column < bestColumn)))) {
          best = i;
          bestD = d;
          bestRow = row;
          bestColumn = column;
        }
      };
      for (int32_t ring = 1; ring <= kReach; ++ring) {
        // A diagonal hit at (3, 3) has distance 18, so ring 4 is still searched, as it may hold a
        // 16, and ring 5 ends the search with 25.
        if (best >= 0 && ring * ring > bestD) break;
        const int32_t rowA = r - ring, rowB = r + ring;
        const int32_t x0 = std::max(c - ring, left), x1 = std::min(c + ring, right);
        if (rowA >= top)
          for (int32_t x = x0; x <= x1; ++x) consider(rowA, x);
        if (rowB <= bottom)
          for (int32_t x = x0; x <= x1; ++x) consider(rowB, x);
        // The side columns leave out the ring's top and bottom rows, which were visited above.
        const int32_t y0 = std::max(r - ring + 1, top), y1 = std::min(r + ring - 1, bottom);
        for (int32_t y = y0; y <= y1; ++y) {
          if (c - ring >= left) consider(y, c - ring);
          if (c + ring <= right) consider(y, c + ring);
        }
      }
      // A hole with no filled texel within reach keeps what the output held.
      if (best >= 0) {
        output[at].u = source[best].u;
        output[at].v = source[best].v;
        output[at].polygon = source[best].polygon;
      }
    }
  }
}

#include <cmath>
#include <random>

namespace {

// Finds the two pixels around c and the weight of the second, with pixel centres at whole numbers.
// For n = 4, c = 1.25 gives 1, 2 and 0.25, while c = 3.5 gives 3, 3 and 0.
void Neighbours(float c, int32_t n, int32_t& i0, int32_t& i1, float& f) {
  // The negated test also catches a value that is not a number; limiting c on both sides keeps the
  // integer casts below in range.
  if (!(c >= -1.0f)) c = -1.0f;
  if (c > static_cast<float>(n)) c = static_cast<float>(n);
  i0 = static_cast<int32_t>(c);
  i1 = static_cast<int32_t>(c + 1.0f);
  const int32_t last = n - 1;
  i0 = i0 < 0 ? 0 : (i0 > last ? last : i0);
  i1 = i1 < 0 ? 0 : (i1 > last ? last : i1);
  f = c - static_cast<float>(i0);
  if (i0 == i1) f = 0.0f;  // the edge texel weighed fully
}

}  // namespace

void QTV_SampleVarnockSource(uint8_t out[3], const QTV_VarnockSourceImage& image, float x, float y) {
  if (!image.pixels || image.width <= 0 || image.height <= 0 || image.bytesPerPixel <= 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  int32_t x0, x1, y0, y1;
  float fx, fy;
  // Pixel centres lie at half positions, so x = 0.5 reads exactly pixel 0.
  Neighbours(x - 0.5f, image.width, x0, x1, fx);
  Neighbours(y - 0.5f, image.height, y0, y1, fy);
  const int64_t bpp = image.bytesPerPixel;
  const uint8_t* p00 = image.pixels + (static_cast<int64_t>(y0) * image.width + x0) * bpp;
  const uint8_t* p10 = image.pixels + (static_cast<int64_t>(y0) * image.width + x1) * bpp;
  const uint8_t* p01 = image.pixels + (static_cast<int64_t>(y1) * image.width + x0) * bpp;
  const uint8_t* p11 = image.pixels + (static_cast<int64_t>(y1) * image.width + x1) * bpp;
  // With fewer than three bytes per pixel only the first is sampled, and it is repeated as grey
  // below.
  const int channels = bpp >= 3 ? 3 : 1;
  for (int c = 0; c < channels; ++c) {
    const float top = static_cast<float>(p00[c]) * (1.0f - fx) + static_cast<float>(p10[c]) * fx;
    const float bottom = static_cast<float>(p01[c]) * (1.0f - fx) + static_cast<float>(p11[c]) * fx;
    const float result = top * (1.0f - fy) + bottom * fy;
    out[c] = static_cast<uint8_t>(std::min(255, std::max(0, static_cast<int32_t>(result))));
  }
  if (channels == 1) out[1] = out[2] = out[0];
}

void QTV_BlurWithMaskPixels(uint8_t* pixels, int32_t bytesPerPixel, int32_t width, int32_t height, const uint8_t* mask,
                            int radius, int passes, uint32_t seed) {
  if (!pixels || !mask || bytesPerPixel < 3 || width <= 0 || height <= 0 || radius < 1) return;
  std::mt19937 generator(seed);
  const int R = radius;
  // The weights of the window, R - trunc(distance) (negative in the corners).
  std::vector<int32_t> weights(static_cast<size_t>(2 * R + 1) * (2 * R + 1));
  for (int dy = -R; dy <= R; ++dy)
    for (int dx = -R; dx <= R; ++dx) {
      const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      // For R = 20 the centre weighs 20, distance 20 weighs 0 and the corner 20 - 28 = -8. For R =
      // 1 the formula would leave weight only at the centre and blur nothing, so all nine weigh 1.
      weights[static_cast<size_t>(dy + R) * (2 * R + 1) + (dx + R)] = R == 1 ? 1 : R - static_cast<int32_t>(d);
    }
  const int64_t stride = static_cast<int64_t>(width) * bytesPerPixel;
  for (int pass = 0; pass < passes; ++pass) {
    const int32_t s = pass == passes - 1 ? 90 : 255;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int32_t M = mask[static_cast<int64_t>(y) * width + x];
        // Black mask pixels draw no random number, so changing the mask also shifts the noise of
        // later pixels.
        if (M == 0) continue;
        const int32_t xa = std::max(0, x - R), xb = std::min(width, x + R + 1) - 1;
        const int32_t ya = std::max(0, y - R), yb = std::min(height, y + R + 1) - 1;
        int64_t sum[3] = {0, 0, 0}, weightSum = 0;
        int32_t lMin = 255, lMax = 0;
        for (int32_t wy = ya; wy <= yb; ++wy) {
          const uint8_t* row = pixels + wy * stride;
          const int32_t* weightRow = &weights[static_cast<size_t>(wy - y + R) * (2 * R + 1)];
          for (int32_t wx = xa; wx <= xb; ++wx) {
            const uint8_t* p = row + static_cast<int64_t>(wx) * bytesPerPixel;
            const int32_t w = weightRow[wx - x + R];
            sum[0] += w * p[0];
            sum[1] += w * p[1];
            sum[2] += w * p[2];
            weightSum += w;
            const int32_t L = (p[0] + p[1] + p[2]) / 3;
            lMin = std::min(lMin, L);
            lMax = std::max(lMax, L);
          }
        }
        // Negative corner weights can cancel the others where the border cuts the window; the
        // division below needs a nonzero sum.
        if (weightSum == 0) continue;
        int32_t a[3];
        for (int c = 0; c < 3; ++c) a[c] = static_cast<int32_t>(sum[c] / weightSum);
        const int32_t A = (a[0] + a[1] + a[2]) / 3;
        const int32_t span = lMax - lMin + 1;
        const int32_t r = span > 0 ? static_cast<int32_t>(generator() % static_cast<uint32_t>(span)) : 0;
        // Moves the average towards a random brightness from the window's range, more weakly in
        // the last pass. With lMin 100, r 30 and A 120, the shift is 10 * 90 >> 8 = 3, against 9
        // in the earlier passes.
        const int32_t delta = ((r + lMin - A) * s) >> 8;
        uint8_t* p = pixels + y * stride + static_cast<int64_t>(x) * bytesPerPixel;
        for (int c = 0; c < 3; ++c) {
          const int32_t n = std::min(255, std::max(0, a[c] + delta));
          // The mask value sets the share of the new colour: 255 replaces the pixel, and 128 takes
          // 100 towards 160 as far as 130. The pixel is written in place, so later windows already
          // see it.
          p[c] = static_cast<uint8_t>(p[c] + (n - p[c]) * M / 255);
        }
      }
    }
  }
}
