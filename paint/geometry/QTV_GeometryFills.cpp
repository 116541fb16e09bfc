/*
 * Writes filled shapes into a stroke overlay of W by H single bytes, either solid at 255 or with
 * the values of a grey picture stretched over the shape. Rectangle, ellipse and polygon share
 * QTV_SampleStretchedPicture for the picture and overwrite the pixels they cover. The flood fill
 * works from depth and colours instead and uses the overlay itself as its record of visited
 * pixels, so it needs a cleared overlay on entry. Nothing is kept between calls.
 */
#include "geometry/QTV_GeometryFills.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/QTV_Memory.h"

namespace {

int32_t Trunc(float v) { return static_cast<int32_t>(v); }

}  // namespace

uint8_t QTV_SampleStretchedPicture(const QTV_GreyPicture& picture, int32_t px, int32_t py, float left, float right,
                                   float bottom, float top) {
  const int32_t SW = picture.width, SH = picture.height;
  if (!picture.pixels || SW <= 0 || SH <= 0) return 0;
  // Finds the pixel's place in the picture, less half a pixel because the values sit at pixel
  // centres. With left 0, right 100 and a picture 50 wide, px 50 gives 24.5, an even blend of
  // columns 24 and 25.
  float u = (static_cast<float>(px) - left) / (right - left) * static_cast<float>(SW) - 0.5f;
  float v = (static_cast<float>(py) - bottom) / (top - bottom) * static_cast<float>(SH) - 0.5f;
  // A NaN (bounds of no extent) falls to 0 like a value below the range.
  u = u > static_cast<float>(SW - 1) ? static_cast<float>(SW - 1) : (u > 0.0f ? u : 0.0f);
  v = v > static_cast<float>(SH - 1) ? static_cast<float>(SH - 1) : (v > 0.0f ? v : 0.0f);
  const int32_t i = Trunc(u), j = Trunc(v);
  const float fu = u - static_cast<float>(i), fv = v - static_cast<float>(j);
  // At the last column or row the neighbour is the pixel itself, so nothing past the picture is
  // read.
  const int32_t i1 = std::min(i + 1, SW - 1), j1 = std::min(j + 1, SH - 1);
  const uint8_t* s = picture.pixels;
  auto at = [&](int32_t x, int32_t y) { return static_cast<float>(s[static_cast<int64_t>(y) * SW + x]); };
  const float value =
      (at(i, j) * (1.0f - fu) + at(i1, j) * fu) * (1.0f - fv) + (at(i, j1) * (1.0f - fu) + at(i1, j1) * fu) * fv;
  return static_cast<uint8_t>(std::clamp(Trunc(value), 0, 255));
}

bool QTV_FillRectangleOverlay(uint8_t* overlay, int32_t W, int32_t H, const float a[2], const float b[2],
                              const QTV_GreyPicture* picture) {
  if (!overlay || W <= 0 || H <= 0) return false;
  if (std::fabs(a[0] - b[0]) < 0.9f || std::fabs(a[1] - b[1]) < 0.9f) return false;
  const int32_t left = Trunc(std::min(a[0], b[0])), right = Trunc(std::max(a[0], b[0]));
  const int32_t bottom = Trunc(std::min(a[1], b[1])), top = Trunc(std::max(a[1], b[1]));
  // The loops stop before x1 and y1, so corners at x 10.2 and 20.7 fill columns 10 to 19. Sampling
  // uses the unclipped sides, so a rectangle partly outside the overlay shows the matching part of
  // the picture.
  const int32_t x0 = std::max(left, 0), x1 = std::min(right, W), y0 = std::max(bottom, 0), y1 = std::min(top, H);
  for (int32_t py = y0; py < y1; ++py) {
    uint8_t* row = overlay + static_cast<int64_t>(py) * W;
    for (int32_t px = x0; px < x1; ++px)
      row[px] = picture ? QTV_SampleStretchedPicture(*picture, px, py, static_cast<float>(left),
                                                     static_cast<float>(right), static_cast<float>(bottom),
                                                     static_cast<float>(top))
                        : uint8_t{255};
  }
  return true;
}

bool QTV_FillEllipseOverlay(uint8_t* overlay, int32_t W, int32_t H, const float c[2], const float e[2],
                            const QTV_GreyPicture* picture) {
  if (!overlay || W <= 0 || H <= 0) return false;
  // The centre is c, and the distance to e on each axis gives the radii.
  const float rx = std::fabs(c[0] - e[0]), ry = std::fabs(c[1] - e[1]);
  if (rx * rx < 1.0f || ry * ry < 1.0f) return false;
  const float left = static_cast<float>(Trunc(c[0] - rx)), right = static_cast<float>(Trunc(c[0] + rx));
  const float bottom = static_cast<float>(Trunc(c[1] - ry)), top = static_cast<float>(Trunc(c[1] + ry));
  const int32_t y0 = std::max(Trunc(c[1] - ry) - 1, 0), y1 = std::min(Trunc(c[1] + ry) + 2, H);
  const int32_t x0 = std::max(Trunc(c[0] - rx) - 1, 0), x1 = std::min(Trunc(c[0] + rx) + 2, W);
  const float irx = 1.0f / (rx * rx), iry = 1.0f / (ry * ry);
  for (int32_t py = y0; py < y1; ++py) {
    const float dy = static_cast<float>(py) - c[1];
    const float ty = dy * dy * iry;
    uint8_t* row = overlay + static_cast<int64_t>(py) * W;
    for (int32_t px = x0; px < x1; ++px) {
      const float dx = static_cast<float>(px) - c[0];
      // Pixels exactly on the outline stay out. With c (50, 50) and e (58, 54), pixel (54, 52)
      // gives 16/64 + 4/16 = 0.5 and is filled, while (58, 50) gives 1 and is not.
      if (dx * dx * irx + ty >= 1.0f) continue;
      row[px] = picture ? QTV_SampleStretchedPicture(*picture, px, py, left, right, bottom, top) : uint8_t{255};
    }
  }
  return true;
}

bool QTV_FillPolygonOverlay(uint8_t* overlay, int32_t W, int32_t H, const float* points, int32_t count,
                            const QTV_GreyPicture* picture) {
  if (!overlay || W <= 0 || H <= 0 || !points || count < 3) return false;
  float minX = 1.0f, minY = 1.0f, maxX = -1.0f, maxY = -1.0f;
  std::vector<int32_t> vx(count), vy(count);
  for (int32_t k = 0; k < count; ++k) {
    const float x = points[2 * k], y = points[2 * k + 1];
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
    // Maps -1 to 1 onto whole pixels: with W = 200, an x of 0 lands on 100. Points outside the
    // view are not clamped here, so their edges keep their slope.
    vx[k] = Trunc((x + 1.0f) * 0.5f * static_cast<float>(W));
    vy[k] = Trunc((y + 1.0f) * 0.5f * static_cast<float>(H));
  }
  const int32_t bx0 = std::clamp(Trunc((minX + 1.0f) * 0.5f * static_cast<float>(W)), 0, W - 1);
  const int32_t bx1 = std::clamp(Trunc((maxX + 1.0f) * 0.5f * static_cast<float>(W)), 0, W - 1);
  const int32_t by0 = std::clamp(Trunc((minY + 1.0f) * 0.5f * static_cast<float>(H)), 0, H - 1);
  const int32_t by1 = std::clamp(Trunc((maxY + 1.0f) * 0.5f * static_cast<float>(H)), 0, H - 1);
  // Without a picture only the box is written; with one, every overlay pixel may be.
  const int32_t xlo = picture ? 0 : bx0, xhi = picture ? W : bx1;
  const int32_t ylo = picture ? 0 : by0, yhi = picture ? H : by1;

  // Row by row: an edge (p, q) counts for pixel (px, py) when py lies in
  // (min y, max y] and px is at most the edge's crossing of the row (truncated
  // down, and never beyond the edge's larger x). The pixel is inside when an
  // odd number of edges count, so the inside runs lie between the sorted
  // crossing thresholds, taken pairwise from the right.
  std::vector<int64_t> thresholds;
  thresholds.reserve(count);
  for (int32_t py = ylo; py < yhi; ++py) {
    thresholds.clear();
    for (int32_t k = 1; k <= count; ++k) {
      const int32_t a = k - 1, b = k % count;
      const int32_t py0 = vy[a], py1 = vy[b];
      // A level edge crosses no row and would divide by zero below.
      if (py0 == py1) continue;
      if (!(py > std::min(py0, py1) && py <= std::max(py0, py1))) continue;
      const int32_t edgeMax = std::max(vx[a], vx[b]);
      int64_t t;
      if (vx[a] == vx[b]) {
        t = vx[a];
      } else {
        // An edge from (10, 0) to (20, 4) crosses row 1 at 12.5, which becomes 12. The floor also
        // rounds down left of the overlay, where a plain cast would round a negative value up.
        const float cross = static_cast<float>(py - py0) * static_cast<float>(vx[b] - vx[a]) /
                                static_cast<float>(py1 - py0) +
                            static_cast<float>(vx[a]);
        t = std::min<int64_t>(static_cast<int64_t>(std::floor(cross)), edgeMax);
      }
      thresholds.push_back(t);
    }
    if (thresholds.empty()) continue;
    std::sort(thresholds.begin(), thresholds.end(), [](int64_t l, int64_t r) { return l > r; });
    uint8_t* row = overlay + static_cast<int64_t>(py) * W;
    // A square with corners at 10 and 20 gives thresholds 20 and 10 in row 15, so columns 11 to 20
    // are inside; without a picture the box cuts that to 19.
    for (size_t i = 0; i < thresholds.size(); i += 2) {
      // Inside for lower < px <= upper.
      const int64_t upper = thresholds[i];
      const int64_t lower = i + 1 < thresholds.size() ? thresholds[i + 1] : INT64_MIN / 2;
      const int64_t from = std::max<int64_t>(lower + 1, xlo), to = std::min<int64_t>(upper, xhi - 1);
      // The run is empty when its two thresholds are equal or when it lies outside the limits.
      if (to < from) continue;
      if (!picture) {
        std::memset(row + from, 255, static_cast<size_t>(to - from + 1));
        continue;
      }
      for (int64_t px = from; px <= to; ++px)
        row[px] = picture ? QTV_SampleStretchedPicture(*picture, static_cast<int32_t>(px), py,
                                                       static_cast<float>(bx0), static_cast<float>(bx1),
                                                       static_cast<float>(by0), static_cast<float>(by1))
                          : uint8_t{255};
    }
  }
  return true;
}

int64_t QTV_FloodFillOverlay(uint8_t* overlay, int32_t W, int32_t H, const float* depth, const uint8_t* colours,
                             int32_t seedX, int32_t seedY, int32_t limit) {
  if (!overlay || W <= 0 || H <= 0) return 0;
  if (seedX < 0 || seedX >= W || seedY < 0 || seedY >= H) return 0;
  const int64_t total = static_cast<int64_t>(W) * H;
  const int64_t seedIndex = static_cast<int64_t>(seedY) * W + seedX;
  // The seed is marked without a depth or colour test and stays marked on the -1 returns below, so
  // the caller has to clear it.
  overlay[seedIndex] = 255;
  if (!depth || !colours) return 1;
  if (total > INT32_MAX) return -1;
  // One entry per pixel is enough, since a pixel is marked before it is pushed and a marked pixel
  // cannot join again.
  auto* stack = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(total) * sizeof(int32_t)));
  if (!stack) return -1;
  const uint8_t* seed = colours + seedIndex * 3;
  const int32_t s0 = seed[0], s1 = seed[1], s2 = seed[2];
  auto joins = [&](int32_t i) {
    // The negated comparison also turns away a NaN depth.
    if (overlay[i] != 0 || !(depth[i] > 0.0f)) return false;
    const uint8_t* c = colours + static_cast<int64_t>(i) * 3;
    // Each channel is compared with the seed and not with the neighbour, so a gradual shade cannot
    // drift: with limit 12 and a seed value of 100, 112 joins and 113 does not, even beside a 112.
    return std::abs(c[0] - s0) <= limit && std::abs(c[1] - s1) <= limit && std::abs(c[2] - s2) <= limit;
  };
  int64_t top = 0, marked = 1;
  stack[top++] = static_cast<int32_t>(seedIndex);
  while (top > 0) {
    const int32_t i = stack[--top];
    // Splits the index back: with W = 100, index 1234 is row 12, column 34. The column checks
    // below keep i + 1 and i - 1 from running over into the next or previous row.
    const int32_t y = i / W, x = i - y * W;
    // Right, left, up, down; a pixel is marked as it is pushed, so never twice.
    if (x + 1 < W && joins(i + 1)) overlay[i + 1] = 255, stack[top++] = i + 1, ++marked;
    if (x > 0 && joins(i - 1)) overlay[i - 1] = 255, stack[top++] = i - 1, ++marked;
    if (y + 1 < H && joins(i + W)) overlay[i + W] = 255, stack[top++] = i + W, ++marked;
    if (y > 0 && joins(i - W)) overlay[i - W] = 255, stack[top++] = i - W, ++marked;
  }
  QTV_Free(stack);
  return marked;
}
