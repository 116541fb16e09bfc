// Triangle walk of the transfer: rows (or columns, for a flat triangle that
// is wider than tall with the fringe on) between the edges of the corners
// sorted along the walk; barycentric weights for triangles with an area,
// weights stepped along the span for those without one.
#include "voxels/QTV_VoxelRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/QTV_Memory.h"
#include "maps/QTV_MaterialMapSource.h"
#include "spatial/QTV_PointKdTree.h"

namespace {

// A corner in walk coordinates: `outer` picks the row, `inner` runs along it. `w` is 1 for the
// corner's own number and 0 for the others, so weights keep the order of corners 0, 1, 2 after
// sorting.
struct Corner {
  float inner, outer, z;
  float w[3];
};

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Squared distance from p to the segment a-b.
float SegmentDistanceSquared(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float length = dx * dx + dy * dy;
  // A segment of length zero is treated as the point a, which avoids a division by zero.
  float t = length > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / length : 0.0f;
  t = Clamp(t, 0.0f, 1.0f);
  const float ex = ax + t * dx - px, ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

// Holds one slot of the lock table for the lifetime of the guard; a null slot means no locking.
// The acquire on entry pairs with the release in the destructor, so the next holder sees what was
// written under the lock.
class TexelLockGuard {
 public:
  explicit TexelLockGuard(QTV_TexelLock* slot) : slot_(slot) {
    if (!slot_) return;
    int32_t expected = 0;
    while (!slot_->compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      // A failed exchange overwrites `expected` with the value it found. Without the reset the
      // next try would exchange 1 for 1 and enter a slot that is still held.
      expected = 0;
      std::this_thread::yield();
    }
  }
  ~TexelLockGuard() {
    if (slot_) slot_->store(0, std::memory_order_release);
  }
  // A copy would release the same slot a second time, possibly while another thread holds it.
  TexelLockGuard(const TexelLockGuard&) = delete;
  TexelLockGuard& operator=(const TexelLockGuard&) = delete;

 private:
  QTV_TexelLock* slot_;
};

}  // namespace

QTV_Shader_CreateVoxel::~QTV_Shader_CreateVoxel() {
  if (stampMap) QTV_Free(stampMap);
}

// Can be called again: the old stamp map is freed first. Zero in the stamp map means that no
// triangle owns the texel, which is why stamps begin at 1. A side of zero or less gives no map and
// false.
bool QTV_Shader_CreateVoxel::Init(int32_t mapWidth, int32_t mapHeight, QTV_PointKdTree* grid) {
  voxelGrid = grid;
  if (stampMap) QTV_Free(stampMap);
  stampMap = nullptr;
  width = stride = mapWidth > 0 ? mapWidth : 0;
  height = mapHeight > 0 ? mapHeight : 0;
  stamp = 1;
  // Multiplied in 64 bits, since 50000 x 50000 texels already exceed a 32-bit int.
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (count == 0) return false;
  stampMap = static_cast<int32_t*>(QTV_Calloc(count * sizeof(int32_t)));
  return stampMap != nullptr;
}

// Blends the three corners with the weights and hands the point to the grid or to the caller's
// arrays. Weights of fringe texels may lie outside 0 to 1; the point is then extrapolated beyond
// the triangle.
void QTV_Shader_CreateVoxel::Shade(const float w[3]) {
  float p[3];
  for (int a = 0; a < 3; ++a)
    p[a] = w[0] * cornerPositions[0][a] + w[1] * cornerPositions[1][a] + w[2] * cornerPositions[2][a];
  switch (mode) {
    case CountVoxels:
      if (voxelGrid) voxelGrid->CountPoint(p);
      break;
    case AddVoxels:
      if (voxelGrid) {
        QTV_KdPoint point;
        std::memcpy(point.position, p, sizeof p);
        point.tag = bleedGroup;
        point.words[0] = w[0] * cornerUVs[0][0] + w[1] * cornerUVs[1][0] + w[2] * cornerUVs[2][0];
        point.words[1] = w[0] * cornerUVs[0][1] + w[1] * cornerUVs[1][1] + w[2] * cornerUVs[2][1];
        point.index = polygonIndex;
        voxelGrid->AddPoint(point);
      }
      break;
    case CaptureDestTexels:
      // The index is widened before the multiplication, because three floats a texel pass the
      // 32-bit range from about 716 million texels on.
      if (texelPositions) std::memcpy(texelPositions + static_cast<int64_t>(texelIndex) * 3, p, sizeof p);
      if (texelGroups) texelGroups[texelIndex] = bleedGroup;
      break;
  }
}

VoxelRasterizer::VoxelRasterizer(int32_t mapWidth, int32_t mapHeight, QTV_PointKdTree* grid) {
  Init(mapWidth, mapHeight, grid);
}

VoxelRasterizer::VoxelRasterizer(QTV_MaterialMapSource* map, QTV_PointKdTree* grid) {
  // A null map is given size 0 x 0, so Ready() answers false.
  Init(map ? map->GetWidth() : 0, map ? map->GetHeight() : 0, grid);
}

// Works in three stages: box and walk direction, then the span of each row from two edges, then
// coverage, ownership and shading of each texel in the span. Corner data, polygon and group must
// be set beforehand, as Shade reads them from the same object.
bool VoxelRasterizer::RasterizeTriangle() {
  // Advances the stamp on each way out, early returns included, so the next triangle is not taken
  // for the owner of this one's texels.
  struct StampAdvance {
    int32_t& s;
    ~StampAdvance() { ++s; }
  } advance{stamp};
  if (!stampMap) return false;
  const int32_t W = width, H = height;
  const float(&c)[3][3] = vertexPosition;

  // Box of the corners.
  int32_t bx0 = INT32_MAX, bx1 = INT32_MIN, by0 = INT32_MAX, by1 = INT32_MIN;
  for (int k = 0; k < 3; ++k) {
    // Must come before the casts below: NaN, infinite or huge values have no int32 result. The
    // limit also leaves room for widening the box.
    if (!std::isfinite(c[k][0]) || !std::isfinite(c[k][1]) || std::fabs(c[k][0]) > 1e8f || std::fabs(c[k][1]) > 1e8f)
      return false;
    bx0 = std::min(bx0, static_cast<int32_t>(c[k][0]));
    bx1 = std::max(bx1, static_cast<int32_t>(c[k][0]));
    by0 = std::min(by0, static_cast<int32_t>(c[k][1]));
    by1 = std::max(by1, static_cast<int32_t>(c[k][1]));
  }
  // The casts drop the fraction, so the upper side moves up by one: corners from 3.2 to 7.6 give 3
  // to 8, and 1 to 10 with the fringe.
  bx1 += 1;
  by1 += 1;
  if (fringe) bx0 -= 2, by0 -= 2, bx1 += 2, by1 += 2;

  const float cross = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[1][1] - c[0][1]) * (c[2][0] - c[0][0]);
  // Nearly no area means a determinant near zero, by which the barycentric weights cannot be
  // divided. Such a triangle is walked as a line with weights interpolated along each span.
  const bool spanMode = std::fabs(cross) * 0.5f < 1.1920929e-7f;
  // A level line would fall into a single row. Walking it by columns gives each column its own
  // crossing and weights.
  const bool transpose = spanMode && fringe && (bx1 - bx0) >= (by1 - by0);
  if (bx1 < 0 || bx0 > W - 1 || by1 < 0 || by0 > H - 1) return false;

  float det = 0, dw0 = 0, dw1 = 0;
  if (!spanMode) {
    det = (c[1][1] - c[2][1]) * (c[0][0] - c[2][0]) - (c[0][1] - c[2][1]) * (c[1][0] - c[2][0]);
    // The change of w0 and w1 for one step in x. This suffices because triangles with an area are
    // never transposed, so their inner direction is x.
    dw0 = (c[1][1] - c[2][1]) / det;
    dw1 = (c[0][1] - c[2][1]) / -det;
  }
  auto weightsAt = [&](float x, float y, float& w0, float& w1) {
    w0 = ((x - c[2][0]) * (c[1][1] - c[2][1]) + (c[2][1] - y) * (c[1][0] - c[2][0])) / det;
    w1 = ((x - c[2][0]) * (c[0][1] - c[2][1]) + (c[2][1] - y) * (c[0][0] - c[2][0])) / -det;
  };

  // Corners along the walk, sorted stably by the outer coordinate.
  Corner corner[3];
  for (int k = 0; k < 3; ++k) {
    corner[k].inner = transpose ? c[k][1] : c[k][0];
    corner[k].outer = transpose ? c[k][0] : c[k][1];
    corner[k].z = c[k][2];
    for (int j = 0; j < 3; ++j) corner[k].w[j] = j == k ? 1.0f : 0.0f;
  }
  // The stable sort keeps corners of equal height in their given order, so the edges chosen below
  // do not vary for equal input.
  std::stable_sort(corner, corner + 3, [](const Corner& a, const Corner& b) { return a.outer < b.outer; });
  const Corner& T = corner[0];
  const Corner& M = corner[1];
  const Corner& B = corner[2];
  const int32_t innerCount = transpose ? H : W, outerCount = transpose ? W : H;
  const int32_t boxInner0 = transpose ? by0 : bx0, boxInner1 = transpose ? by1 : bx1;
  const int32_t boxOuter0 = transpose ? bx0 : by0, boxOuter1 = transpose ? bx1 : by1;
  const int32_t rowT = static_cast<int32_t>(T.outer), rowM = static_cast<int32_t>(M.outer),
                rowB = static_cast<int32_t>(B.outer);
  const float zMin = std::min({c[0][2], c[1][2], c[2][2]}), zMax = std::max({c[0][2], c[1][2], c[2][2]});

  int32_t firstRow = fringe ? boxOuter0 : rowT, lastRow = fringe ? boxOuter1 : rowB;
  firstRow = std::max(firstRow, 0);
  lastRow = std::min(lastRow, outerCount - 1);
  bool any = false;

  for (int32_t r = firstRow; r <= lastRow; ++r) {
    // The span of this row from its two edges.
    float leftValue = static_cast<float>(innerCount), rightValue = -1.0f;
    float leftW[3] = {0, 0, 0}, rightW[3] = {0, 0, 0};
    float leftSlope = 0, rightSlope = 0;
    // Keeps the leftmost and rightmost crossing with their weights and slopes. The span starts out
    // empty, from innerCount to -1, so the first crossing inside the map sets both ends.
    auto candidate = [&](float value, const float w[3], float slope) {
      if (value < leftValue) leftValue = value, std::copy(w, w + 3, leftW), leftSlope = slope;
      if (value > rightValue) rightValue = value, std::copy(w, w + 3, rightW), rightSlope = slope;
    };
    auto edge = [&](const Corner& a, const Corner& b) {
      // An edge within one row, say from 5.2 to 5.9, offers both its ends instead of a crossing,
      // which would divide by a very small or zero height.
      if (static_cast<int32_t>(a.outer) == static_cast<int32_t>(b.outer)) {
        const float slope = std::fabs(b.inner - a.inner);
        candidate(static_cast<float>(static_cast<int32_t>(a.inner)), a.w, slope);
        candidate(static_cast<float>(static_cast<int32_t>(b.inner)), b.w, slope);
        return;
      }
      float t = (static_cast<float>(r) - a.outer) / (b.outer - a.outer);
      // The first row can lie above the top corner: for an edge from 5.6 to 9.6, row 5 gives t =
      // -0.15, which is held at 0. With the fringe the edge is extended past its ends instead.
      if (!fringe) t = Clamp(t, 0.0f, 1.0f);
      float w[3];
      for (int j = 0; j < 3; ++j) w[j] = a.w[j] + t * (b.w[j] - a.w[j]);
      candidate(a.inner + t * (b.inner - a.inner), w, std::fabs((b.inner - a.inner) / (b.outer - a.outer)));
    };
    // T to B passes through all rows of the triangle; the second edge changes from T-M to M-B
    // after the middle corner's row.
    if (r > rowM) {
      edge(T, B);
      edge(M, B);
    } else {
      edge(T, M);
      edge(T, B);
    }
    const int32_t spanLeft = static_cast<int32_t>(leftValue), spanRight = static_cast<int32_t>(rightValue);
    float step[3] = {0, 0, 0};
    float s = 1.0f;
    if (spanMode) {
      if (spanRight - spanLeft < 1) {
        // A line no wider than one texel in this row has no weight step, and its fringe values
        // drop to a tenth.
        s = 0.1f;
      } else {
        for (int j = 0; j < 3; ++j) step[j] = (rightW[j] - leftW[j]) / static_cast<float>(spanRight - spanLeft);
      }
    }
    float startW[3] = {leftW[0], leftW[1], leftW[2]};
    int32_t start = spanLeft, end = spanRight;
    if (fringe) {
      // Two rows away, a flat edge has moved by twice its slope, so the search widens by that plus
      // 2: a slope of 3 gives a reach of 8 texels. The distance test below then removes what is
      // too far.
      const float reach = 2.0f * std::max(leftSlope, rightSlope) + 2.0f;
      start = std::max(static_cast<int32_t>(static_cast<float>(spanLeft) - reach), boxInner0);
      end = std::min(static_cast<int32_t>(static_cast<float>(spanRight) + reach), boxInner1);
      if (spanMode)
        for (int j = 0; j < 3; ++j) startW[j] -= step[j] * static_cast<float>(spanLeft - start);
    }
    // When the start is cut at the map's edge, span weights move along by the skipped steps.
    // Weights of triangles with an area are computed afresh at the final start.
    if (start < 0) {
      if (spanMode)
        for (int j = 0; j < 3; ++j) startW[j] += step[j] * static_cast<float>(-start);
      start = 0;
    }
    end = std::min(end, innerCount - 1);
    if (start > innerCount - 1 || start > end) continue;

    // Running weights.
    float w0 = 0, w1 = 0, w2 = 0;
    if (spanMode) {
      w0 = startW[0], w1 = startW[1], w2 = startW[2];
    } else {
      weightsAt(static_cast<float>(start), static_cast<float>(r), w0, w1);
    }
    bool metCovered = false;
    for (int32_t i = start; i <= end; ++i) {
      // The step is taken at the top of the loop so that a `continue` further down cannot skip it
      // and shift the weights of the rest of the row.
      if (i > start) {
        if (spanMode) w0 += step[0], w1 += step[1], w2 += step[2];
        else w0 += dw0, w1 += dw1;
      }
      const int32_t x = transpose ? r : i, y = transpose ? i : r;
      float w[3];
      bool covered;
      if (spanMode) {
        w[0] = w0, w[1] = w1, w[2] = w2;
        // The span's ends take the exact weights of their edges rather than the running sums,
        // which gather rounding errors.
        if (!fringe && i == spanLeft) std::copy(leftW, leftW + 3, w);
        if (!fringe && i == spanRight) std::copy(rightW, rightW + 3, w);
        covered = i >= spanLeft && i <= spanRight && r >= rowT && r <= rowB;
      } else {
        const float u2 = 1.0f - w0 - w1;
        covered = w0 >= -0.0001f && w0 <= 1.0001f && w1 >= -0.0001f && w1 <= 1.0001f && u2 >= -0.0001f &&
                  u2 <= 1.0001f;
        // Limits how far a fringe texel is extrapolated. The third weight is the remainder, so the
        // sum stays 1: weights of 1.3 and 1.3 leave -1.6.
        w[0] = Clamp(w0, -0.3f, 1.3f);
        w[1] = Clamp(w1, -0.3f, 1.3f);
        w[2] = 1.0f - w[0] - w[1];
      }

      const int64_t index = static_cast<int64_t>(y) * stride + x;
      // Held until the end of this texel's turn, so that coverage, owner and captured data change
      // together. The same texel maps to the same slot for each triangle, while different texels
      // may share one.
      TexelLockGuard lock(lockTable ? &lockTable[(x + y) % kTexelLockCount] : nullptr);
      uint8_t value = 255;
      if (covered) {
        metCovered = true;
        float z = 0;
        for (int j = 0; j < 3; ++j) z += Clamp(w[j], 0.0f, 1.0f) * c[j][2];
        // Rounding can leave z at 0.9999 although the corners are all at 1, and the cast would
        // then give 254. Clamping to the corners' own range restores 255.
        z = Clamp(Clamp(z, zMin, zMax), 0.0f, 1.0f);
        value = static_cast<uint8_t>(static_cast<int32_t>(255.0f * z));
      } else if (!fringe) {
        // A row crosses a triangle in one piece, so the first uncovered texel after a covered one
        // ends it.
        if (metCovered) break;
        continue;
      } else {
        const float px = static_cast<float>(x), py = static_cast<float>(y);
        float d2 = SegmentDistanceSquared(px, py, c[0][0], c[0][1], c[1][0], c[1][1]);
        d2 = std::min(d2, SegmentDistanceSquared(px, py, c[1][0], c[1][1], c[2][0], c[2][1]));
        d2 = std::min(d2, SegmentDistanceSquared(px, py, c[2][0], c[2][1], c[0][0], c[0][1]));
        if (d2 > 4.0f) {
          if (metCovered) break;
          continue;
        }
        // Falls from half strength on the edge to 0 at distance 2. At distance 1, d2 is 1 and 255
        // x 0.5 x 0.75 gives 95, well below the 255 of a covered texel with z = 1.
        value = static_cast<uint8_t>(static_cast<int32_t>(255.0f * 0.5f * Clamp((4.0f - d2) / 4.0f, 0.0f, 1.0f) * s));
      }
      const uint8_t previous = coverageSwitch && coverage ? coverage[index] : 0;
      if (coverageSwitch && coverage && value < previous) continue;
      // Set before ownership is looked at, so the result can be true even when the texels stay
      // with earlier triangles.
      any = true;
      texelX = x;
      texelY = y;
      texelIndex = static_cast<int32_t>(index);
      int32_t& owner = stampMap[index];
      // A captured texel that an earlier triangle reached only with its fringe
      // goes to a triangle that reaches it more closely: its point then lies
      // on the surface instead of on an extrapolated plane.
      const bool closer = mode == CaptureDestTexels && coverageSwitch && coverage && value > previous;
      if (owner == 0 || owner == stamp || closer) {
        owner = stamp;
        Shade(w);
      }
      if (coverageSwitch && coverage) coverage[index] = value;
    }
  }
  return any;
}
