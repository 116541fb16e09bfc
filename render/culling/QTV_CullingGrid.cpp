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
  polygonCount_ = 0;
  for (int axis = 0; axis < 3; ++axis) {
    boxMin_[axis] = 2.0f;
    boxMax_[axis] = -2.0f;
  }
  sets_ = nullptr;
}

void QTV_CullingGrid::Release() {
  // The storage stays for the next build: a view change builds a grid of about the same size.
  blockStart_.clear();
  polygonCount_ = 0;
  sets_ = nullptr;
  n_ = 0;
}

void QTV_CullingGrid::ReserveEntries(size_t entries) {
  // One entry more for the writes of absent blocks to go to.
  if (entries + 1 <= entryCapacity_) return;
  entryPolygon_.reset(new int32_t[entries + 1]);
  // The masks are read 16 at a time: the padding keeps the last reads inside.
  entryColumns_.reset(new uint8_t[entries + 16]());
  entryRows_.reset(new uint8_t[entries + 16]());
  entryCapacity_ = entries + 1;
}

namespace {

// x, y and z of a view position in the first three lanes.
inline __m128 LoadPosition(const float* q) {
  return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(q)), _mm_load_ss(q + 2));
}

// Whether a triangle of the fan from the first corner lies in front of p.
bool FanOccludes(const int32_t* corners, int32_t count, const QTV_CullingPolygons& set, const float p[3],
                 double planeTolerance) {
  const float* a = set.GetPosition(corners[0]);
  for (int32_t i = 2; i < count; ++i) {
    const float* b = set.GetPosition(corners[i - 1]);
    const float* c = set.GetPosition(corners[i]);
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double d[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[2] < 0.0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    if (!(d[0] * n[0] + d[1] * n[1] + d[2] * n[2] > planeTolerance)) continue;  // not behind the plane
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

// a when flag is 1, b when it is 0, without a branch.
inline int32_t Choose(int32_t flag, int32_t a, int32_t b) { return b + ((a - b) & -flag); }

}  // namespace

int32_t QTV_CullingGrid::CollectPolygons(const std::vector<QTV_CullingPolygons>& sets) {
  size_t total = 0;
  for (const QTV_CullingPolygons& set : sets) total += set.candidates.size();
  if (total > polygonCapacity_) {
    polygons_.reset(new Polygon[total]);
    polygonCapacity_ = total;
  }
  // Minima and maxima as std::min and std::max take them, corner by corner:
  // _mm_min_ps(q, m) is q < m ? q : m.
  __m128 gridMin = _mm_setr_ps(boxMin_[0], boxMin_[1], boxMin_[2], 0.0f);
  __m128 gridMax = _mm_setr_ps(boxMax_[0], boxMax_[1], boxMax_[2], 0.0f);
  const __m128 sign = _mm_set1_ps(-0.0f);
  Polygon* record = polygons_.get();
  setStart_.clear();
  for (const QTV_CullingPolygons& set : sets) {
    const int32_t* cornerStart = set.cornerStart.data();
    const int32_t* corners = set.corners.data();
    const float* view = set.view.data();
    setStart_.push_back(static_cast<int32_t>(record - polygons_.get()));
    for (int32_t polygon : set.candidates) {
      const int32_t begin = cornerStart[polygon], end = cornerStart[polygon + 1];
      if (begin == end) continue;
      const int32_t* corner = corners + begin;
      __m128 minimum = LoadPosition(view + 3 * static_cast<size_t>(corner[0])), maximum = minimum;
      for (int32_t c = 1; c < end - begin; ++c) {
        const __m128 q = LoadPosition(view + 3 * static_cast<size_t>(corner[c]));
        minimum = _mm_min_ps(q, minimum);
        maximum = _mm_max_ps(q, maximum);
      }
      gridMin = _mm_min_ps(minimum, gridMin);
      gridMax = _mm_max_ps(maximum, gridMax);
      // Fewer than 3 corners make no triangle that could hide a point: such
      // a polygon only widens the grid box.
      if (end - begin < 3) continue;
      _mm_store_ps(record->box, _mm_movelh_ps(minimum, _mm_xor_ps(maximum, sign)));
      record->minimumZ = _mm_cvtss_f32(_mm_movehl_ps(minimum, minimum));
      if (end - begin == 3)
        record->corner[0] = corner[0], record->corner[1] = corner[1], record->corner[2] = corner[2];
      else
        record->corner[0] = begin, record->corner[1] = end, record->corner[2] = -1;
      ++record;
    }
  }
  const int32_t count = static_cast<int32_t>(record - polygons_.get());
  setStart_.push_back(count);
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, gridMin);
  std::copy(lanes, lanes + 3, boxMin_);
  _mm_store_ps(lanes, gridMax);
  std::copy(lanes, lanes + 3, boxMax_);
  return count;
}

bool QTV_CullingGrid::Build(std::vector<QTV_CullingPolygons>& sets, QTV_CullingGridAbort* abort) {
  static_assert(kBlock == 8, "a block's columns and rows are the bits of a byte; a cell's block is its index >> 3");
  const int32_t blocks = Blocks();
  const size_t blockCount = static_cast<size_t>(blocks) * blocks;
  if (blockStart_.size() != blockCount + 1) Initialize(n_);
  // Box pass: every candidate's box; the grid box holds them all, widened by
  // a thousandth on each side. Polygons without corners cover nothing.
  const int32_t count = CollectPolygons(sets);
  polygonCount_ = count;
  meshSets_.clear();
  for (size_t s = 0; s < sets.size(); ++s) meshSets_.emplace_back(sets[s].meshID, static_cast<int32_t>(s));
  std::sort(meshSets_.begin(), meshSets_.end());
  for (size_t k = 1; k < meshSets_.size(); ++k)
    if (meshSets_[k].first == meshSets_[k - 1].first) {
      meshSets_.clear();
      break;
    }
  for (int axis = 0; axis < 3; ++axis) {
    const float margin = 0.001f * (boxMax_[axis] - boxMin_[axis]);
    boxMin_[axis] -= margin;
    boxMax_[axis] += margin;
  }
  // Pass 0 finds each polygon's cells, floor of its minimum to ceiling of its
  // maximum per axis kept within the grid, and counts the entries per block;
  // pass 1 fills the blocks' storage in block order. Without a grid box to
  // sort into, no polygon covers a cell. A polygon reaches at most 2 x 2
  // blocks unless it is wider than a block: those four places are written
  // without branches, an absent one going to the spare block.
  if (static_cast<size_t>(count) > rangeCapacity_) {
    ranges_.reset(new uint16_t[4 * static_cast<size_t>(count)]);
    rangeCapacity_ = count;
  }
  fill_.assign(blockCount + 1, 0);
  int32_t* fill = fill_.data();
  uint16_t* ranges = ranges_.get();
  Polygon* polygons = polygons_.get();
  const __m128 tolerance = _mm_set1_ps(boxTolerance_);
  const int32_t spare = static_cast<int32_t>(blockCount);
  const float extentX = boxMax_[0] - boxMin_[0], extentY = boxMax_[1] - boxMin_[1];
  const bool sorted = extentX > 0.0f && extentY > 0.0f;
  const __m128 origin = _mm_setr_ps(boxMin_[0], boxMin_[0], boxMin_[1], boxMin_[1]);
  const __m128 extent = _mm_setr_ps(extentX, extentX, extentY, extentY);
  const __m128 cells = _mm_set1_ps(static_cast<float>(n_));
  const __m128 last = _mm_set1_ps(static_cast<float>(n_ - 1));
  const __m128i lastIndex = _mm_set1_epi32(n_ - 1);
  const __m128i ceilLanes = _mm_setr_epi32(0, -1, 0, -1);
  const __m128 maximaSign = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
  for (int32_t i = 0; i < count; ++i) {
    if (abort && abort->ShouldAbortGrid()) {
      Initialize(n_);
      return false;
    }
    // The query's box is widened by the tolerance, its minimum depth lowered by it.
    const __m128 box = _mm_load_ps(polygons[i].box);
    _mm_store_ps(polygons[i].box, _mm_sub_ps(box, tolerance));
    polygons[i].minimumZ -= boxTolerance_;
    if (!sorted) continue;
    // (minimum x, maximum x, minimum y, maximum y) in cells; floor and
    // ceiling by truncation, as the values are positive where they count.
    const __m128 v = _mm_mul_ps(
        _mm_div_ps(_mm_sub_ps(_mm_xor_ps(_mm_shuffle_ps(box, box, _MM_SHUFFLE(3, 1, 2, 0)), maximaSign), origin), extent),
        cells);
    const __m128i truncated = _mm_cvttps_epi32(v);
    const __m128i up = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), v)), ceilLanes);
    __m128i cell = _mm_and_si128(_mm_sub_epi32(truncated, up), _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())));
    const __m128i beyond = _mm_castps_si128(_mm_cmpge_ps(v, last));
    cell = _mm_or_si128(_mm_andnot_si128(beyond, cell), _mm_and_si128(beyond, lastIndex));
    // Kept in 16 bits a lane, biased into the signed range for the saturating pack.
    const __m128i biased = _mm_sub_epi32(cell, _mm_set1_epi32(32768));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(ranges + 4 * static_cast<size_t>(i)),
                     _mm_xor_si128(_mm_packs_epi32(biased, biased), _mm_set1_epi16(-32768)));
    alignas(16) int32_t range[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(range), cell);
    const int32_t x0 = range[0], x1 = range[1], y0 = range[2], y1 = range[3];
    if (x1 < x0 || y1 < y0) continue;  // a box with an undefined side covers nothing
    const int32_t bx0 = x0 >> 3, bx1 = x1 >> 3, by0 = y0 >> 3, by1 = y1 >> 3;
    const int32_t right = bx1 - bx0, above = by1 - by0;
    if ((right | above) <= 1) {
      const int32_t block = bx0 + by0 * blocks;
      ++fill[block];
      ++fill[Choose(right, block + 1, spare)];
      ++fill[Choose(above, block + blocks, spare)];
      ++fill[Choose(right & above, block + blocks + 1, spare)];
      continue;
    }
    for (int32_t by = by0; by <= by1; ++by)
      for (int32_t bx = bx0; bx <= bx1; ++bx) ++fill[bx + static_cast<size_t>(by) * blocks];
  }
  // The counts become the blocks' offsets; the spare block's place is the spare entry.
  blockStart_[0] = 0;
  for (size_t block = 0; block < blockCount; ++block) {
    blockStart_[block + 1] = blockStart_[block] + fill[block];
    fill[block] = blockStart_[block];
  }
  fill[spare] = blockStart_[blockCount];
  ReserveEntries(static_cast<size_t>(blockStart_[blockCount]));
  int32_t* entryPolygon = entryPolygon_.get();
  uint8_t* entryColumns = entryColumns_.get();
  uint8_t* entryRows = entryRows_.get();
  const auto put = [&](int32_t block, int32_t polygon, uint8_t columns, uint8_t rows) {
    const int32_t e = fill[block];
    fill[block] = e + (block != spare);
    entryPolygon[e] = polygon;
    entryColumns[e] = columns;
    entryRows[e] = rows;
  };
  for (int32_t i = 0; i < count; ++i) {
    if (abort && abort->ShouldAbortGrid()) {
      Initialize(n_);
      return false;
    }
    if (!sorted) continue;
    const uint16_t* range = ranges + 4 * static_cast<size_t>(i);
    const int32_t x0 = range[0], x1 = range[1], y0 = range[2], y1 = range[3];
    if (x1 < x0 || y1 < y0) continue;
    const int32_t bx0 = x0 >> 3, bx1 = x1 >> 3, by0 = y0 >> 3, by1 = y1 >> 3;
    const int32_t right = bx1 - bx0, above = by1 - by0;
    if ((right | above) <= 1) {
      // The cells of the first block from the minimum on, of the second up to the maximum.
      const int32_t block = bx0 + by0 * blocks;
      const uint32_t toX = 0xffu >> (7 - (x1 & 7)), toY = 0xffu >> (7 - (y1 & 7));
      const uint8_t columns0 = static_cast<uint8_t>((0xffu << (x0 & 7)) & (toX | (0u - right)));
      const uint8_t rows0 = static_cast<uint8_t>((0xffu << (y0 & 7)) & (toY | (0u - above)));
      put(block, i, columns0, rows0);
      put(Choose(right, block + 1, spare), i, static_cast<uint8_t>(toX), rows0);
      put(Choose(above, block + blocks, spare), i, columns0, static_cast<uint8_t>(toY));
      put(Choose(right & above, block + blocks + 1, spare), i, static_cast<uint8_t>(toX), static_cast<uint8_t>(toY));
      continue;
    }
    for (int32_t by = by0; by <= by1; ++by) {
      const int32_t row0 = std::max(y0 - by * kBlock, 0), row1 = std::min(y1 - by * kBlock, kBlock - 1);
      const uint8_t rows = static_cast<uint8_t>((2u << row1) - (1u << row0));
      for (int32_t bx = bx0; bx <= bx1; ++bx) {
        const int32_t column0 = std::max(x0 - bx * kBlock, 0), column1 = std::min(x1 - bx * kBlock, kBlock - 1);
        put(bx + by * blocks, i, static_cast<uint8_t>((2u << column1) - (1u << column0)), rows);
      }
    }
  }
  sets_ = &sets;
  return true;
}

int32_t QTV_CullingGrid::SetOf(int32_t polygon) const {
  return static_cast<int32_t>(std::upper_bound(setStart_.begin(), setStart_.end(), polygon) - setStart_.begin()) - 1;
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
  // The polygons of the point's own mesh: one run of polygons_ when the sets'
  // ids differ, else found polygon by polygon.
  int32_t ownFirst = 0;
  uint32_t ownCount = 0;
  if (!meshSets_.empty()) {
    const auto own = std::lower_bound(meshSets_.begin(), meshSets_.end(), std::make_pair(meshID, int32_t(0)));
    if (own != meshSets_.end() && own->first == meshID)
      ownFirst = setStart_[own->second], ownCount = static_cast<uint32_t>(setStart_[own->second + 1] - ownFirst);
  }
  const __m128i vertexLanes = _mm_set1_epi32(vertex);
  for (int32_t e = first; e < end; e += 16) {
    const __m128i columns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&entryColumns_[e]));
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&entryRows_[e]));
    const __m128i misses = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(columns, columnBit), zero),
                                        _mm_cmpeq_epi8(_mm_and_si128(rows, rowBit), zero));
    uint32_t hits = ~static_cast<uint32_t>(_mm_movemask_epi8(misses)) & 0xffffu;
    if (end - e < 16) hits &= (1u << (end - e)) - 1u;
    for (; hits; hits &= hits - 1) {
      const int32_t index = entryPolygon_[e + __builtin_ctz(hits)];
      const Polygon& polygon = polygons_[index];
      // A triangle of the point's own mesh with the point as a corner, or
      // outside the widened box or wholly behind the point.
      if (polygon.corner[2] >= 0 && static_cast<uint32_t>(index - ownFirst) < ownCount &&
          (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(&polygon.minimumZ)),
                                                            vertexLanes))) & 0xe))
        continue;
      if (_mm_movemask_ps(_mm_cmplt_ps(point, _mm_load_ps(polygon.box))) | (p[2] < polygon.minimumZ)) continue;
      const QTV_CullingPolygons& set = (*sets_)[SetOf(index)];
      const bool triangle = polygon.corner[2] >= 0;
      const int32_t* corners = triangle ? polygon.corner : set.corners.data() + polygon.corner[0];
      const int32_t cornerCount = triangle ? 3 : polygon.corner[1] - polygon.corner[0];
      if (set.meshID == meshID && std::find(corners, corners + cornerCount, vertex) != corners + cornerCount) continue;
      if (FanOccludes(corners, cornerCount, set, p, planeTolerance_)) return true;
    }
  }
  return false;
}
