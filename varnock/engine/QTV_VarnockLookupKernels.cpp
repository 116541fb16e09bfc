#include "engine/QTV_VarnockLookupKernels.h"

#include <algorithm>

void QTV_FilterLookupRows(const QTV_LookupEntry* input, QTV_LookupEntry* output, int32_t width, int32_t height,
                          int32_t firstRow, int32_t endRow) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  for (int32_t y = firstRow; y < endRow; ++y) {
    const int32_t y0 = std::max(0, y - 1), y1 = std::min(y + 1, height - 1);
    for (int32_t x = 0; x < width; ++x) {
      const QTV_LookupEntry& centre = input[static_cast<int64_t>(y) * width + x];
      QTV_LookupEntry& out = output[static_cast<int64_t>(y) * width + x];
      out = centre;
      if (centre.polygon == -1) continue;
      const int32_t x0 = std::max(0, x - 1), x1 = std::min(x + 1, width - 1);
      float su = 0.0f, sv = 0.0f;
      int count = 0;
      bool far = false;
      for (int32_t wy = y0; wy <= y1 && !far; ++wy) {
        for (int32_t wx = x0; wx <= x1; ++wx) {
          const QTV_LookupEntry& e = input[static_cast<int64_t>(wy) * width + wx];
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
        if (best < 0 || d < bestD || (d == bestD && (row < bestRow || (row == bestRow && column < bestColumn)))) {
          best = i;
          bestD = d;
          bestRow = row;
          bestColumn = column;
        }
      };
      for (int32_t ring = 1; ring <= kReach; ++ring) {
        if (best >= 0 && ring * ring > bestD) break;
        const int32_t rowA = r - ring, rowB = r + ring;
        const int32_t x0 = std::max(c - ring, left), x1 = std::min(c + ring, right);
        if (rowA >= top)
          for (int32_t x = x0; x <= x1; ++x) consider(rowA, x);
        if (rowB <= bottom)
          for (int32_t x = x0; x <= x1; ++x) consider(rowB, x);
        const int32_t y0 = std::max(r - ring + 1, top), y1 = std::min(r + ring - 1, bottom);
        for (int32_t y = y0; y <= y1; ++y) {
          if (c - ring >= left) consider(y, c - ring);
          if (c + ring <= right) consider(y, c + ring);
        }
      }
      if (best >= 0) {
        output[at].u = source[best].u;
        output[at].v = source[best].v;
        output[at].polygon = source[best].polygon;
      }
    }
  }
}
