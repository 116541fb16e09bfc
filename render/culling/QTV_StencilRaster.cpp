#include "culling/QTV_StencilRaster.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

float QTV_StencilDepthStrength(float hardness) {
  const float h = std::clamp(hardness, 0.0f, 1.0f);
  return 1.0f / (1.0001f - h * h);
}

float QTV_StencilSoftFactor(int32_t passing, float strength) {
  return std::clamp((passing * 0.12f - 0.5f) * strength + 0.5f, 0.0f, 1.0f);
}

namespace {

// The smallest float not below z: for every float s, s < ZThreshold(z)
// exactly when z > s, so that the 25 depth samples compare as floats.
float ZThreshold(double z) {
  const float f = static_cast<float>(z);
  if (!(static_cast<double>(f) < z)) return f;
  // The next float up: f is not NaN, not +inf and not -0 here.
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits = f >= 0.0f ? bits + 1 : bits - 1;
  float next;
  std::memcpy(&next, &bits, sizeof next);
  return next;
}

// How many of the 5 x 5 samples around (dx, dy) lie below the threshold.
int32_t CountPassing(const float* depth, int32_t width, int32_t dx, int32_t dy, float threshold) {
  const __m128 limit = _mm_set1_ps(threshold);
  __m128i count = _mm_setzero_si128();
  int32_t last = 0;
  for (int32_t j = dy - 2; j <= dy + 2; ++j) {
    const float* samples = depth + static_cast<size_t>(j) * width + (dx - 2);
    count = _mm_sub_epi32(count, _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(samples), limit)));
    last += samples[4] < threshold ? 1 : 0;
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), count);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + last;
}

// The columns of a row where a barycentric weight w(px) = slope * px + offset
// can lie within -0.0001 .. 1.0001, widened by 2 texels against rounding; a
// weight that barely changes along the row does not narrow it.
void NarrowSpan(double slope, double offset, double& first, double& last) {
  if (!(std::fabs(slope) > 1e-6)) return;
  double a = (-0.0001 - offset) / slope, b = (1.0001 - offset) / slope;
  if (a > b) std::swap(a, b);
  first = std::max(first, a - 2.0);
  last = std::min(last, b + 2.0);
}

}  // namespace

void QTV_RasterizeStencilTriangle(const QTV_StencilCorner c[3], QTV_StencilTarget& target,
                                  const QTV_StencilDepth& depth) {
  if (!target.pixels || target.width <= 0 || target.height <= 0 || !depth.depth) return;
  const double x0 = double(c[0].u) * target.width, y0 = double(c[0].v) * target.height;
  const double x1 = double(c[1].u) * target.width, y1 = double(c[1].v) * target.height;
  const double x2 = double(c[2].u) * target.width, y2 = double(c[2].v) * target.height;
  const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (std::fabs(area) < 1e-12) return;  // no texel area: nothing to write
  const int32_t left = std::max(0, static_cast<int32_t>(std::floor(std::min({x0, x1, x2}))));
  const int32_t right = std::min(target.width - 1, static_cast<int32_t>(std::ceil(std::max({x0, x1, x2}))));
  const int32_t bottom = std::max(0, static_cast<int32_t>(std::floor(std::min({y0, y1, y2}))));
  const int32_t top = std::min(target.height - 1, static_cast<int32_t>(std::ceil(std::max({y0, y1, y2}))));
  const double bias = (1.0 - depth.blend) * 0.01 + depth.blend * 0.000001;
  const float w0 = std::clamp(c[0].weight, 0.0f, 1.0f), w1 = std::clamp(c[1].weight, 0.0f, 1.0f),
              w2 = std::clamp(c[2].weight, 0.0f, 1.0f);
  // Along a row the weights are linear in px: b1 = s1 px + o1, b2 = s2 px + o2.
  const double s1 = (y2 - y0) / area, s2 = -(y1 - y0) / area;
  for (int32_t y = bottom; y <= top; ++y) {
    uint8_t* row = target.pixels + static_cast<size_t>(y) * target.width;
    const double py = y + 0.5;
    const double o1 = (-x0 * (y2 - y0) - (x2 - x0) * (py - y0)) / area;
    const double o2 = ((x1 - x0) * (py - y0) + x0 * (y1 - y0)) / area;
    // Texels outside this span fail the inside test below for certain; the
    // test itself decides the texels within it. Below a texel of area the
    // rounding of the weights could exceed the margin: the box is scanned.
    double first = left - 0.5, last = right + 0.5;
    if (std::fabs(area) >= 1.0) {
      NarrowSpan(s1, o1, first, last);
      NarrowSpan(s2, o2, first, last);
      NarrowSpan(-s1 - s2, 1.0 - o1 - o2, first, last);
    }
    if (!(first <= last)) continue;
    const int32_t from = std::max(left, static_cast<int32_t>(std::max(first - 0.5, double(left) - 1.0)));
    const int32_t to = std::min(right, static_cast<int32_t>(std::min(last, double(right) + 1.0)));
    for (int32_t x = from; x <= to; ++x) {
      const double px = x + 0.5;
      const double b1 = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / area;
      const double b2 = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / area;
      const double b0 = 1.0 - b1 - b2;
      if (b0 < -0.0001 || b0 > 1.0001 || b1 < -0.0001 || b1 > 1.0001 || b2 < -0.0001 || b2 > 1.0001) continue;
      const double sx = b0 * c[0].sx + b1 * c[1].sx + b2 * c[2].sx;
      const double sy = b0 * c[0].sy + b1 * c[1].sy + b2 * c[2].sy;
      const int32_t dx = static_cast<int32_t>(sx), dy = static_cast<int32_t>(sy);
      if (sx < 0.0 || sy < 0.0 || dx < 2 || dx > depth.width - 3 || dy < 2 || dy > depth.height - 3) continue;
      const double z = b0 * c[0].depth + b1 * c[1].depth + b2 * c[2].depth + bias;
      const int32_t passing = CountPassing(depth.depth, depth.width, dx, dy, ZThreshold(z));
      const double alpha = std::clamp(b0 * w0 + b1 * w1 + b2 * w2, 0.0, 1.0) *
                           QTV_StencilSoftFactor(passing, depth.strength);
      row[x] = static_cast<uint8_t>(alpha * 255.0);
    }
  }
}

void QTV_BleedStencil(QTV_StencilTarget& target, const uint8_t* coverage) {
  if (!target.pixels || !coverage) return;
  const int32_t w = target.width, h = target.height;
  std::vector<uint8_t> source(target.pixels, target.pixels + static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      if (coverage[at] == 255) continue;
      for (int32_t j = y - 1, found = 0; j <= y + 1 && !found; ++j)
        for (int32_t i = x - 1; i <= x + 1; ++i) {
          if (i < 0 || j < 0 || i >= w || j >= h || (i == x && j == y)) continue;
          const size_t near = static_cast<size_t>(j) * w + i;
          if (coverage[near] != 255) continue;
          target.pixels[at] = source[near];
          found = 1;
          break;
        }
    }
}
