#include "culling/QTV_CullingGrid.h"

#include <algorithm>
#include <cmath>

int32_t QTV_CullingPolygons::AddPolygon(const int32_t* vertices, int32_t count) {
  if (cornerStart.empty()) cornerStart.push_back(0);
  corners.insert(corners.end(), vertices, vertices + count);
  cornerStart.push_back(static_cast<int32_t>(corners.size()));
  return GetPolygonCount() - 1;
}

int32_t QTV_CullingGrid::GetSizeFor(int64_t polygons) {
  const int64_t root = polygons > 0 ? static_cast<int64_t>(std::sqrt(static_cast<double>(polygons))) : 0;
  return static_cast<int32_t>(std::clamp<int64_t>(4 * root, 10, 2000));
}

void QTV_CullingGrid::Initialize(int32_t n) {
  n_ = std::clamp(n, 1, 65535);
  blockStart_.assign(static_cast<size_t>(Blocks()) * Blocks() + 1, 0);
  polygons_.clear();
  for (int axis = 0; axis < 3; ++axis) {
    boxMin_[axis] = 2.0f;
    boxMax_[axis] = -2.0f;
  }
  sets_ = nullptr;
}

void QTV_CullingGrid::Release() {
  // The storage stays for the next build: a view change builds a grid of about the same size.
  blockStart_.clear();
  polygons_.clear();
  sets_ = nullptr;
  n_ = 0;
}

namespace {

// floor(v) and ceil(v) kept within 0 .. n - 1 (NaN gives 0), without the
// library's rounding calls.
int32_t FloorWithin(float v, int32_t n) {
  if (!(v > 0.0f)) return 0;
  if (v >= static_cast<float>(n - 1)) return n - 1;
  return static_cast<int32_t>(v);
}

int32_t CeilWithin(float v, int32_t n) {
  if (!(v > 0.0f)) return 0;
  if (v >= static_cast<float>(n - 1)) return n - 1;
  const int32_t i = static_cast<int32_t>(v);
  return static_cast<float>(i) < v ? i + 1 : i;
}

}  // namespace

bool QTV_CullingGrid::CellRange(const float minimum[3], const float maximum[3], int32_t range[4]) const {
  for (int axis = 0; axis < 2; ++axis) {
    const float extent = boxMax_[axis] - boxMin_[axis];
    if (!(extent > 0.0f)) return false;
    range[2 * axis] = FloorWithin((minimum[axis] - boxMin_[axis]) / extent * n_, n_);
    range[2 * axis + 1] = CeilWithin((maximum[axis] - boxMin_[axis]) / extent * n_, n_);
  }
  return true;
}

bool QTV_CullingGrid::Build(std::vector<QTV_CullingPolygons>& sets, QTV_CullingGridAbort* abort) {
  const int32_t blocks = Blocks();
  if (blockStart_.size() != static_cast<size_t>(blocks) * blocks + 1) Initialize(n_);
  // Every candidate's box; the grid box holds them all, widened by a
  // thousandth on each side. Polygons without corners cover nothing.
  size_t total = 0;
  for (const QTV_CullingPolygons& set : sets) total += set.candidates.size();
  polygons_.clear();
  polygons_.reserve(total);
  for (size_t s = 0; s < sets.size(); ++s) {
    const QTV_CullingPolygons& set = sets[s];
    for (int32_t polygon : set.candidates) {
      const int32_t begin = set.cornerStart[polygon], end = set.cornerStart[polygon + 1];
      if (begin == end) continue;
      const float* q = set.GetPosition(set.corners[begin]);
      float minimum[3] = {q[0], q[1], q[2]}, maximum[3] = {q[0], q[1], q[2]};
      for (int32_t c = begin + 1; c < end; ++c) {
        q = set.GetPosition(set.corners[c]);
        for (int axis = 0; axis < 3; ++axis) {
          minimum[axis] = std::min(minimum[axis], q[axis]);
          maximum[axis] = std::max(maximum[axis], q[axis]);
        }
      }
      for (int axis = 0; axis < 3; ++axis) {
        boxMin_[axis] = std::min(boxMin_[axis], minimum[axis]);
        boxMax_[axis] = std::max(boxMax_[axis], maximum[axis]);
      }
      polygons_.push_back({{minimum[0], minimum[1], minimum[2]}, {maximum[0], maximum[1]}, static_cast<int32_t>(s),
                           polygon, {0, 0, 0, 0}});
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    const float margin = 0.001f * (boxMax_[axis] - boxMin_[axis]);
    boxMin_[axis] -= margin;
    boxMax_[axis] += margin;
  }
  // Pass 0 finds the cells and counts the entries per block, pass 1 fills
  // one block of storage in block order.
  std::vector<int32_t> fill;
  const uint16_t kNoCells = 0xffff;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < polygons_.size(); ++i) {
      if (abort && abort->ShouldAbortGrid()) {
        Initialize(n_);
        return false;
      }
      Polygon& polygon = polygons_[i];
      uint16_t* range = polygon.range;
      if (pass == 0) {
        const float maximum[3] = {polygon.maximum[0], polygon.maximum[1], 0.0f};
        int32_t cells[4];
        if (!CellRange(polygon.minimum, maximum, cells)) {
          range[0] = kNoCells;  // no grid box to sort it into
          continue;
        }
        for (int k = 0; k < 4; ++k) range[k] = static_cast<uint16_t>(cells[k]);
      }
      if (range[0] == kNoCells) continue;
      for (int32_t by = range[2] / kBlock; by <= range[3] / kBlock; ++by)
        for (int32_t bx = range[0] / kBlock; bx <= range[1] / kBlock; ++bx) {
          const size_t block = static_cast<size_t>(bx) + static_cast<size_t>(by) * blocks;
          if (pass == 0) {
            ++blockStart_[block + 1];
            continue;
          }
          Entry& entry = entries_[fill[block]++];
          entry.polygon = static_cast<int32_t>(i);
          entry.column0 = static_cast<uint8_t>(std::max(range[0] - bx * kBlock, 0));
          entry.column1 = static_cast<uint8_t>(std::min(range[1] - bx * kBlock, kBlock - 1));
          entry.row0 = static_cast<uint8_t>(std::max(range[2] - by * kBlock, 0));
          entry.row1 = static_cast<uint8_t>(std::min(range[3] - by * kBlock, kBlock - 1));
        }
    }
    if (pass == 0) {
      for (size_t block = 1; block < blockStart_.size(); ++block) blockStart_[block] += blockStart_[block - 1];
      const size_t entries = static_cast<size_t>(blockStart_.back());
      if (entries > entryCapacity_) {
        entries_.reset(new Entry[entries]);
        entryCapacity_ = entries;
      }
      fill.assign(blockStart_.begin(), blockStart_.end() - 1);
    }
  }
  sets_ = &sets;
  return true;
}

bool QTV_CullingGrid::PolygonOccludes(const Polygon& polygon, uint32_t meshID, int32_t vertex,
                                      const float p[3]) const {
  const float* minimum = polygon.minimum;
  const float* maximum = polygon.maximum;
  const float t = boxTolerance_;
  if (p[0] < minimum[0] - t || p[0] > maximum[0] + t || p[1] < minimum[1] - t || p[1] > maximum[1] + t) return false;
  if (minimum[2] - t > p[2]) return false;  // the polygon lies wholly behind the point
  const QTV_CullingPolygons& set = (*sets_)[polygon.set];
  const int32_t begin = set.cornerStart[polygon.polygon], end = set.cornerStart[polygon.polygon + 1];
  if (set.meshID == meshID)
    for (int32_t c = begin; c < end; ++c)
      if (set.corners[c] == vertex) return false;
  const float* a = set.GetPosition(set.corners[begin]);
  for (int32_t i = begin + 2; i < end; ++i) {
    const float* b = set.GetPosition(set.corners[i - 1]);
    const float* c = set.GetPosition(set.corners[i]);
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double d[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[2] < 0.0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    if (!(d[0] * n[0] + d[1] * n[1] + d[2] * n[2] > planeTolerance_)) continue;  // not behind the plane
    const double aa = e1[0] * e1[0] + e1[1] * e1[1], cc = e2[0] * e2[0] + e2[1] * e2[1];
    const double bb = e1[0] * e2[0] + e1[1] * e2[1];
    const double det = aa * cc - bb * bb;
    if (std::fabs(det) < 1e-30) continue;
    const double d1 = d[0] * e1[0] + d[1] * e1[1], d2 = d[0] * e2[0] + d[1] * e2[1];
    const double s = (d2 * aa - d1 * bb) / det;  // weight of c
    const double r = (d1 * cc - d2 * bb) / det;  // weight of b
    if (s > -1e-5 && r > -1e-5 && s + r < 1.00001) return true;
  }
  return false;
}

bool QTV_CullingGrid::IsOccluded(uint32_t meshID, int32_t vertex, const float p[3], bool outsideCountsVisible) const {
  if (!outsideCountsVisible && (p[0] < -1.0f || p[0] > 1.0f || p[1] < -1.0f || p[1] > 1.0f)) return true;
  if (!sets_ || n_ <= 0) return !outsideCountsVisible;
  const float ex = boxMax_[0] - boxMin_[0], ey = boxMax_[1] - boxMin_[1];
  const float fx = ex > 0.0f ? (p[0] - boxMin_[0]) / ex * n_ : -1.0f;
  const float fy = ey > 0.0f ? (p[1] - boxMin_[1]) / ey * n_ : -1.0f;
  // Columns and rows truncate toward zero, as cell ranges do.
  if (!(fx > -1.0f) || !(fy > -1.0f) || fx >= float(n_) || fy >= float(n_)) return !outsideCountsVisible;
  const int32_t column = static_cast<int32_t>(fx), row = static_cast<int32_t>(fy);
  const int32_t x = column % kBlock, y = row % kBlock;
  const size_t block = static_cast<size_t>(column / kBlock) + static_cast<size_t>(row / kBlock) * Blocks();
  for (int32_t e = blockStart_[block]; e < blockStart_[block + 1]; ++e) {
    const Entry& entry = entries_[e];
    if (x < entry.column0 || x > entry.column1 || y < entry.row0 || y > entry.row1) continue;  // not in its cell
    if (PolygonOccludes(polygons_[entry.polygon], meshID, vertex, p)) return true;
  }
  return false;
}
