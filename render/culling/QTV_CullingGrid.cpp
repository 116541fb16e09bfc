#include "culling/QTV_CullingGrid.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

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

void QTV_CullingGrid::ReserveEntries(size_t entries) {
  if (entries <= entryCapacity_) return;
  entryPolygon_.reset(new int32_t[entries]);
  // The masks are read 16 at a time: the padding keeps the last reads inside.
  entryColumns_.reset(new uint8_t[entries + 16]());
  entryRows_.reset(new uint8_t[entries + 16]());
  entryCapacity_ = entries;
}

bool QTV_CullingGrid::Build(std::vector<QTV_CullingPolygons>& sets, QTV_CullingGridAbort* abort) {
  const int32_t blocks = Blocks();
  if (blockStart_.size() != static_cast<size_t>(blocks) * blocks + 1) Initialize(n_);
  // Box pass: every candidate's box; the grid box holds them all, widened by
  // a thousandth on each side. Polygons without corners cover nothing.
  size_t total = 0;
  for (const QTV_CullingPolygons& set : sets) total += set.candidates.size();
  polygons_.clear();
  polygons_.reserve(total);
  for (size_t s = 0; s < sets.size(); ++s) {
    const QTV_CullingPolygons& set = sets[s];
    const int32_t* cornerStart = set.cornerStart.data();
    const int32_t* corners = set.corners.data();
    const float* view = set.view.data();
    for (int32_t polygon : set.candidates) {
      const int32_t begin = cornerStart[polygon], end = cornerStart[polygon + 1];
      if (begin == end) continue;
      const float* q = view + 3 * static_cast<size_t>(corners[begin]);
      float minimum[3] = {q[0], q[1], q[2]}, maximum[3] = {q[0], q[1], q[2]};
      for (int32_t c = begin + 1; c < end; ++c) {
        q = view + 3 * static_cast<size_t>(corners[c]);
        for (int axis = 0; axis < 3; ++axis) {
          minimum[axis] = std::min(minimum[axis], q[axis]);
          maximum[axis] = std::max(maximum[axis], q[axis]);
        }
      }
      for (int axis = 0; axis < 3; ++axis) {
        boxMin_[axis] = std::min(boxMin_[axis], minimum[axis]);
        boxMax_[axis] = std::max(boxMax_[axis], maximum[axis]);
      }
      polygons_.push_back({{minimum[0], minimum[1], -maximum[0], -maximum[1]}, minimum[2], static_cast<int32_t>(s), begin, end});
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    const float margin = 0.001f * (boxMax_[axis] - boxMin_[axis]);
    boxMin_[axis] -= margin;
    boxMax_[axis] += margin;
  }
  // Pass 0 finds each polygon's cells, floor of its minimum to ceiling of its
  // maximum per axis kept within the grid, and counts the entries per block;
  // pass 1 fills the blocks' storage in block order. Without a grid box to
  // sort into, no polygon covers a cell.
  const size_t count = polygons_.size();
  if (ranges_.size() < 4 * count) ranges_.resize(4 * count);
  const float extentX = boxMax_[0] - boxMin_[0], extentY = boxMax_[1] - boxMin_[1];
  const bool sorted = extentX > 0.0f && extentY > 0.0f;
  const __m128 origin = _mm_setr_ps(boxMin_[0], boxMin_[0], boxMin_[1], boxMin_[1]);
  const __m128 extent = _mm_setr_ps(extentX, extentX, extentY, extentY);
  const __m128 cells = _mm_set1_ps(static_cast<float>(n_));
  const __m128 last = _mm_set1_ps(static_cast<float>(n_ - 1));
  const __m128i lastIndex = _mm_set1_epi32(n_ - 1);
  const __m128i ceilLanes = _mm_setr_epi32(0, -1, 0, -1);
  std::vector<int32_t> fill;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < count; ++i) {
      if (abort && abort->ShouldAbortGrid()) {
        Initialize(n_);
        return false;
      }
      if (!sorted) continue;
      uint16_t* range = &ranges_[4 * i];
      if (pass == 0) {
        // (minimum x, maximum x, minimum y, maximum y) in cells; floor and
        // ceiling by truncation, as the values are positive where they count.
        const float* box = polygons_[i].box;
        const __m128 v = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(_mm_setr_ps(box[0], -box[2], box[1], -box[3]), origin), extent), cells);
        const __m128i truncated = _mm_cvttps_epi32(v);
        const __m128i up = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), v)), ceilLanes);
        __m128i cell = _mm_and_si128(_mm_sub_epi32(truncated, up), _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())));
        const __m128i beyond = _mm_castps_si128(_mm_cmpge_ps(v, last));
        cell = _mm_or_si128(_mm_andnot_si128(beyond, cell), _mm_and_si128(beyond, lastIndex));
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), cell);
        for (int k = 0; k < 4; ++k) range[k] = static_cast<uint16_t>(lanes[k]);
      }
      const int32_t bx0 = range[0] / kBlock, bx1 = range[1] / kBlock, by0 = range[2] / kBlock, by1 = range[3] / kBlock;
      for (int32_t by = by0; by <= by1; ++by) {
        const size_t row = static_cast<size_t>(by) * blocks;
        if (pass == 0) {
          for (int32_t bx = bx0; bx <= bx1; ++bx) ++blockStart_[row + bx + 1];
          continue;
        }
        const int32_t row0 = std::max(range[2] - by * kBlock, 0), row1 = std::min(range[3] - by * kBlock, kBlock - 1);
        const uint8_t rows = static_cast<uint8_t>((2u << row1) - (1u << row0));
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
          const int32_t column0 = std::max(range[0] - bx * kBlock, 0), column1 = std::min(range[1] - bx * kBlock, kBlock - 1);
          const int32_t e = fill[row + bx]++;
          entryPolygon_[e] = static_cast<int32_t>(i);
          entryColumns_[e] = static_cast<uint8_t>((2u << column1) - (1u << column0));
          entryRows_[e] = rows;
        }
      }
    }
    if (pass == 0) {
      for (size_t block = 1; block < blockStart_.size(); ++block) blockStart_[block] += blockStart_[block - 1];
      ReserveEntries(static_cast<size_t>(blockStart_.back()));
      fill.assign(blockStart_.begin(), blockStart_.end() - 1);
    }
  }
  sets_ = &sets;
  return true;
}

bool QTV_CullingGrid::PolygonOccludes(const Polygon& polygon, uint32_t meshID, int32_t vertex,
                                      const float p[3]) const {
  const QTV_CullingPolygons& set = (*sets_)[polygon.set];
  const int32_t begin = polygon.cornerBegin, end = polygon.cornerEnd;
  const int32_t* corners = set.corners.data();
  if (set.meshID == meshID)
    for (int32_t c = begin; c < end; ++c)
      if (corners[c] == vertex) return false;
  const float* a = set.GetPosition(corners[begin]);
  for (int32_t i = begin + 2; i < end; ++i) {
    const float* b = set.GetPosition(corners[i - 1]);
    const float* c = set.GetPosition(corners[i]);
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
  const size_t block = static_cast<size_t>(column / kBlock) + static_cast<size_t>(row / kBlock) * Blocks();
  const int32_t first = blockStart_[block], end = blockStart_[block + 1];
  // The polygons of the cell: 16 entries at a time whose masks hold its
  // column and row. Then each polygon's box widened by the tolerance, as
  // (p.x, p.y, -p.x, -p.y) not below (minimum x, minimum y, -maximum x,
  // -maximum y) less the tolerance, and its minimum depth not beyond p less
  // the tolerance.
  const __m128i columnBit = _mm_set1_epi8(static_cast<char>(1u << (column % kBlock)));
  const __m128i rowBit = _mm_set1_epi8(static_cast<char>(1u << (row % kBlock)));
  const __m128i zero = _mm_setzero_si128();
  const __m128 point = _mm_setr_ps(p[0], p[1], -p[0], -p[1]);
  const __m128 tolerance = _mm_set1_ps(boxTolerance_);
  const float t = boxTolerance_;
  for (int32_t e = first; e < end; e += 16) {
    const __m128i columns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&entryColumns_[e]));
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&entryRows_[e]));
    const __m128i misses = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(columns, columnBit), zero),
                                        _mm_cmpeq_epi8(_mm_and_si128(rows, rowBit), zero));
    uint32_t hits = ~static_cast<uint32_t>(_mm_movemask_epi8(misses)) & 0xffffu;
    if (end - e < 16) hits &= (1u << (end - e)) - 1u;
    for (; hits; hits &= hits - 1) {
      const Polygon& polygon = polygons_[entryPolygon_[e + __builtin_ctz(hits)]];
      if (_mm_movemask_ps(_mm_cmplt_ps(point, _mm_sub_ps(_mm_loadu_ps(polygon.box), tolerance)))) continue;
      if (polygon.minimumZ - t > p[2]) continue;  // the polygon lies wholly behind the point
      if (PolygonOccludes(polygon, meshID, vertex, p)) return true;
    }
  }
  return false;
}
