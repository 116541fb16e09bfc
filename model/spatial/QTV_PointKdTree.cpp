// Grid of per-cell k-d trees. The trees are built by plain insertion in the
// order the points were added (no balancing), so a tree's shape follows the
// adding order; the walk below keeps its own stack so that a degenerate,
// list-like tree cannot exhaust the thread's stack.
#include "spatial/QTV_PointKdTree.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/QTV_Check.h"
#include "base/QTV_Memory.h"

struct QTV_PointKdTree::Entry {
  int32_t greater;  // entries with a larger coordinate on the node's axis; -1 none
  int32_t lesser;   // entries with a smaller or equal coordinate; -1 none
  int32_t point;    // index into the point items; -1 none
};

struct QTV_PointKdTree::Cell {
  bool sharedSlice;  // entries are a slice of the shared storage, not freed here
  Entry* entries;
  int32_t entryCount;
  const QTV_KdPoint* points;
  int64_t pointCount;
  Entry* root;
  float centre[3];
  float boxMin[3];
  float boxMax[3];
  bool hasBox;
};

namespace {

constexpr float kEmptyDistance = 1e30f;
// Extents at or below this are flat: every point gets index 0 on that axis.
constexpr float kFlatExtent = 1.0f / 8388608.0f;  // 2^-23

bool IsFinite3(const float v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Truncates a grid coordinate toward zero and clamps it to 0..n-1. NaN and
// values beyond the int range clamp too (a float-to-int cast of those would be
// undefined).
int ClampIndex(float v, int n) {
  if (!(v >= 0.0f)) return 0;
  if (v >= static_cast<float>(n - 1)) return n - 1;
  return static_cast<int>(v);
}

float Squared(float v) { return v * v; }

}  // namespace

QTV_KdResultList::QTV_KdResultList(int count)
    : points_(static_cast<size_t>(std::max(count, 0)), nullptr),
      distances_(static_cast<size_t>(std::max(count, 0)), kEmptyDistance) {}

int QTV_KdResultList::Filled() const {
  int i = 0;
  while (i < Count() && points_[i] != nullptr) ++i;
  return i;
}

QTV_PointKdTree::QTV_PointKdTree() = default;

QTV_PointKdTree::~QTV_PointKdTree() { Clear(); }

void QTV_PointKdTree::FreeStorage() {
  for (int c = 0; c < cellCount_; ++c) {
    Cell& cell = cells_[c];
    if (!cell.sharedSlice) QTV_Free(cell.entries);
    cell.sharedSlice = true;
    cell.entries = nullptr;
    cell.entryCount = 0;
    cell.points = nullptr;
    cell.pointCount = 0;
    cell.root = nullptr;
    cell.hasBox = false;
  }
  QTV_Free(entries_);
  entries_ = nullptr;
  totalEntries_ = 0;
  QTV_Free(points_);
  points_ = nullptr;
  pointCapacity_ = 0;
  built_ = false;
  maxDepth_ = 0;
}

void QTV_PointKdTree::Clear() {
  FreeStorage();
  QTV_Free(cells_);
  QTV_Free(counts_);
  QTV_Free(fills_);
  cells_ = nullptr;
  counts_ = nullptr;
  fills_ = nullptr;
  cellCount_ = 0;
  n_[0] = n_[1] = n_[2] = 0;
  countedEntries_ = 0;
  countOverflow_ = false;
  pointsCounted_ = 0;
  pointsAdded_ = 0;
}

void QTV_PointKdTree::SetGridSize(int nx, int ny, int nz) {
  // A new grid also starts a new point count (Clear), so that AllocatePoints
  // sizes the point array for this fill only.
  Clear();
  if (nx < 1 || ny < 1 || nz < 1) return;
  const int64_t cells = static_cast<int64_t>(nx) * ny * nz;
  if (cells > INT_MAX) return;
  cells_ = static_cast<Cell*>(QTV_Malloc(static_cast<uint64_t>(cells) * sizeof(Cell)));
  counts_ = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(cells) * sizeof(int32_t)));
  fills_ = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(cells) * sizeof(int32_t)));
  if (!cells_ || !counts_ || !fills_) {
    Clear();
    return;
  }
  n_[0] = nx;
  n_[1] = ny;
  n_[2] = nz;
  cellCount_ = static_cast<int>(cells);
  for (int c = 0; c < cellCount_; ++c) {
    Cell& cell = cells_[c];
    cell = Cell{true, nullptr, 0, nullptr, 0, nullptr, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false};
  }
  std::memset(counts_, 0, static_cast<size_t>(cells) * sizeof(int32_t));
  std::memset(fills_, 0, static_cast<size_t>(cells) * sizeof(int32_t));
  // Bounds set before the grid size still apply to the new cells.
  const float minimum[3] = {minimum_[0], minimum_[1], minimum_[2]};
  const float maximum[3] = {maximum_[0], maximum_[1], maximum_[2]};
  SetBounds(minimum, maximum);
}

void QTV_PointKdTree::SetBounds(const float minimum[3], const float maximum[3]) {
  for (int a = 0; a < 3; ++a) {
    float lo = minimum[a];
    float hi = maximum[a];
    if (std::isnan(lo) || std::isnan(hi)) lo = hi = 0.0f;
    if (lo > hi) std::swap(lo, hi);
    minimum_[a] = lo;
    maximum_[a] = hi;
    const float extent = hi - lo;
    const bool usable = std::isfinite(extent);
    inverseExtent_[a] = (usable && std::fabs(extent) > kFlatExtent) ? 1.0f / extent : 0.0f;
    cellSize_[a] = usable ? extent / static_cast<float>(std::max(n_[a], 1)) : 0.0f;
    halfCellSize_[a] = cellSize_[a] * 0.5f;
  }
  for (int k = 0; k < n_[2]; ++k) {
    for (int j = 0; j < n_[1]; ++j) {
      for (int i = 0; i < n_[0]; ++i) {
        Cell& cell = cells_[i + n_[0] * (j + n_[1] * k)];
        const int index[3] = {i, j, k};
        for (int a = 0; a < 3; ++a) {
          cell.centre[a] = static_cast<float>(index[a]) * cellSize_[a] + minimum_[a] + halfCellSize_[a];
        }
      }
    }
  }
}

void QTV_PointKdTree::SetMargin(float margin) {
  margin_ = (margin > 0.0f) ? margin : 0.0f;  // also maps NaN to 0
  marginSquared_ = margin_ * margin_;
}

void QTV_PointKdTree::AxisRange(const float position[3], float m, int lo[3], int hi[3]) const {
  for (int a = 0; a < 3; ++a) {
    const float scale = static_cast<float>(n_[a]) * inverseExtent_[a];
    lo[a] = ClampIndex((position[a] - m - minimum_[a]) * scale, n_[a]);
    hi[a] = ClampIndex((position[a] + m - minimum_[a]) * scale, n_[a]);
  }
}

int QTV_PointKdTree::FindCell(const float position[3]) const {
  if (cellCount_ == 0) return -1;
  int lo[3];
  int hi[3];
  AxisRange(position, 0.0f, lo, hi);
  return lo[0] + n_[0] * (lo[1] + n_[1] * lo[2]);
}

int QTV_PointKdTree::GetCellEntryCount(int cell) const {
  if (cell < 0 || cell >= cellCount_) return 0;
  return counts_[cell];
}

const QTV_KdPoint* QTV_PointKdTree::GetPoint(int index) const {
  if (index < 0 || index >= pointCapacity_ || index >= pointsAdded_ || !points_) return nullptr;
  return &points_[index];
}

void QTV_PointKdTree::CountPoint(const float position[3]) {
  ++pointsCounted_;
  if (cellCount_ == 0 || !IsFinite3(position)) return;
  int lo[3];
  int hi[3];
  AxisRange(position, useMargin_ ? margin_ : 0.0f, lo, hi);
  for (int k = lo[2]; k <= hi[2]; ++k) {
    for (int j = lo[1]; j <= hi[1]; ++j) {
      for (int i = lo[0]; i <= hi[0]; ++i) {
        // Entry and child indices are 32-bit: a fill that needs more fails in AllocatePoints.
        if (countedEntries_ >= INT_MAX) {
          countOverflow_ = true;
          return;
        }
        ++counts_[i + n_[0] * (j + n_[1] * k)];
        ++countedEntries_;
      }
    }
  }
}

bool QTV_PointKdTree::AllocatePoints() {
  FreeStorage();
  if (cellCount_ == 0 || countOverflow_ || pointsCounted_ > INT_MAX) return false;
  int64_t sum = 0;
  for (int c = 0; c < cellCount_; ++c) sum += counts_[c];
  if (sum != countedEntries_) return false;
  if (sum > 0) {
    entries_ = static_cast<Entry*>(QTV_Malloc(static_cast<uint64_t>(sum) * sizeof(Entry)));
    if (!entries_) return false;
  }
  if (pointsCounted_ > 0) {
    points_ = static_cast<QTV_KdPoint*>(
        QTV_Malloc(static_cast<uint64_t>(pointsCounted_) * sizeof(QTV_KdPoint)));
    if (!points_) {
      FreeStorage();
      return false;
    }
  }
  totalEntries_ = sum;
  pointCapacity_ = pointsCounted_;
  int64_t offset = 0;
  for (int c = 0; c < cellCount_; ++c) {
    Cell& cell = cells_[c];
    cell.sharedSlice = true;
    cell.entries = entries_ ? entries_ + offset : nullptr;
    cell.entryCount = counts_[c];
    cell.points = points_;
    cell.pointCount = pointCapacity_;
    cell.root = nullptr;
    cell.hasBox = false;
    for (int32_t e = 0; e < counts_[c]; ++e) cell.entries[e] = Entry{-1, -1, -1};
    offset += counts_[c];
    fills_[c] = 0;
  }
  pointsAdded_ = 0;
  return offset == totalEntries_;
}

void QTV_PointKdTree::AddPoint(const QTV_KdPoint& point) {
  const int64_t index = pointsAdded_++;
  built_ = false;
  if (!points_ || index >= pointCapacity_) return;
  points_[index] = point;
  if (!IsFinite3(point.position)) return;
  int lo[3];
  int hi[3];
  AxisRange(point.position, useMargin_ ? margin_ : 0.0f, lo, hi);
  for (int k = lo[2]; k <= hi[2]; ++k) {
    for (int j = lo[1]; j <= hi[1]; ++j) {
      for (int i = lo[0]; i <= hi[0]; ++i) {
        const int c = i + n_[0] * (j + n_[1] * k);
        if (fills_[c] >= counts_[c]) return;  // more than counted: Build will refuse
        cells_[c].entries[fills_[c]++].point = static_cast<int32_t>(index);
      }
    }
  }
}

bool QTV_PointKdTree::Build() {
  built_ = false;
  maxDepth_ = 0;
  if (pointsAdded_ > pointsCounted_) return false;
  pointsCounted_ = pointsAdded_;
  if (cellCount_ == 0) return false;
  for (int c = 0; c < cellCount_; ++c) {
    if (fills_[c] != counts_[c]) return false;
  }
  for (int c = 0; c < cellCount_; ++c) {
    Cell& cell = cells_[c];
    Entry* e = cell.entries;
    cell.root = nullptr;
    cell.hasBox = false;
    // Relinking from scratch keeps a second Build from linking an entry below itself.
    for (int32_t i = 0; i < cell.entryCount; ++i) e[i].greater = e[i].lesser = -1;
    for (int32_t i = 0; i < cell.entryCount; ++i) {
      // The adds matched the counts, so every entry holds a stored point.
      QTV_DCHECK_INDEX(e[i].point, pointsAdded_);
      const float* q = points_[e[i].point].position;
      if (!cell.hasBox) {
        for (int a = 0; a < 3; ++a) cell.boxMin[a] = cell.boxMax[a] = q[a];
        cell.hasBox = true;
      } else {
        for (int a = 0; a < 3; ++a) {
          cell.boxMin[a] = std::min(cell.boxMin[a], q[a]);
          cell.boxMax[a] = std::max(cell.boxMax[a], q[a]);
        }
      }
      if (i == 0) {
        cell.root = &e[0];
        maxDepth_ = std::max(maxDepth_, 1);
        continue;
      }
      int32_t node = 0;
      int axis = 0;
      int depth = 1;
      for (;;) {
        Entry& ne = e[node];
        int32_t& link = points_[ne.point].position[axis] < q[axis] ? ne.greater : ne.lesser;
        axis = axis == 2 ? 0 : axis + 1;
        ++depth;
        if (link < 0) {
          link = i;
          break;
        }
        node = link;
      }
      maxDepth_ = std::max(maxDepth_, depth);
    }
  }
  built_ = true;
  return true;
}

// Walks one cell's tree. `bound` is a squared distance: it is compared with
// squared point distances and with signed squared plane distances, and it
// shrinks to the nearest squared distance met.
void QTV_PointKdTree::SearchCell(const Cell& cell, const float p[3], int tag, QTV_KdResultList& result,
                                 float& bound) const {
  if (!cell.root) return;
  const Entry* entries = cell.entries;
  QTV_KdResultList::Frame* stack = result.stack_.data();
  const int stackSize = static_cast<int>(result.stack_.size());
  const int k = result.Count();
  const QTV_KdPoint** slots = result.points_.data();
  float* distances = result.distances_.data();
  int top = 0;
  int32_t node = static_cast<int32_t>(cell.root - entries);
  int axis = 0;
  float B = bound;
  for (;;) {
    while (node >= 0) {
      const Entry& e = entries[node];
      const QTV_KdPoint& item = points_[e.point];
      if (item.tag == tag) {
        const float dx = item.position[0] - p[0];
        const float dy = item.position[1] - p[1];
        const float dz = item.position[2] - p[2];
        const float f = dx * dx + dy * dy + dz * dz;
        if (f < B) B = f;
        // Before the first slot that is farther; equal distances keep the earlier point first.
        for (int s = 0; s < k; ++s) {
          if (distances[s] > f) {
            for (int m = k - 1; m > s; --m) {
              slots[m] = slots[m - 1];
              distances[m] = distances[m - 1];
            }
            slots[s] = &item;
            distances[s] = f;
            break;
          }
        }
      }
      const float s = item.position[axis] - p[axis];
      const float d = s * std::fabs(s);
      const int next = axis == 2 ? 0 : axis + 1;
      if (B > d && e.greater >= 0) {
        // The lesser side is decided after the greater one, with the bound it left.
        // A walk holds at most one frame per level: FindNearest sized the stack to the depth.
        QTV_DCHECK_INDEX(top, stackSize);
        stack[top++] = QTV_KdResultList::Frame{e.lesser, next, d};
        node = e.greater;
      } else {
        node = (d > -B) ? e.lesser : -1;
      }
      axis = next;
    }
    if (top == 0) break;
    const QTV_KdResultList::Frame& frame = stack[--top];
    node = (frame.d > -B) ? frame.lesser : -1;
    axis = frame.axis;
  }
  bound = B;
}

void QTV_PointKdTree::FindNearest(QTV_KdResultList& result, const float position[3], float bound, int tag,
                                  int reach, bool shellOnly) const {
  const int k = result.Count();
  for (int s = 0; s < k; ++s) {
    result.points_[s] = nullptr;
    result.distances_[s] = kEmptyDistance;
  }
  if (!built_ || cellCount_ == 0 || k == 0) return;
  if (!(bound >= 0.0f) || !IsFinite3(position)) return;
  if (result.stack_.size() < static_cast<size_t>(maxDepth_) + 1) result.stack_.resize(maxDepth_ + 1);

  // A zero bound would stop the walk at every node that lies on a plane
  // through the position, and so miss a point that lies exactly there.
  float A = bound > 0.0f ? bound : FLT_MIN;
  int c[3];
  int unused[3];
  AxisRange(position, 0.0f, c, unused);
  const Cell& own = cells_[c[0] + n_[0] * (c[1] + n_[1] * c[2])];
  float B = A;
  SearchCell(own, position, tag, result, B);
  A = B;

  // The only point found is nearest when the sphere through it lies inside
  // the box of this cell's points: every closer point would be in this cell.
  if (own.hasBox && result.Filled() == 1) {
    const float r = std::sqrt(A);
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
      if (!(own.boxMin[a] + r <= position[a] && position[a] <= own.boxMax[a] - r)) inside = false;
    }
    if (inside) return;
  }
  if (reach < 1) return;

  const int widest = std::max(n_[0], std::max(n_[1], n_[2]));
  const int span = std::min(reach, widest);
  int lo[3];
  int hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(0, c[a] - span);
    hi[a] = std::min(n_[a] - 1, c[a] + span);
  }
  for (int z = lo[2]; z <= hi[2]; ++z) {
    for (int y = lo[1]; y <= hi[1]; ++y) {
      for (int x = lo[0]; x <= hi[0]; ++x) {
        if (x == c[0] && y == c[1] && z == c[2]) continue;
        if (shellOnly && x != lo[0] && x != hi[0] && y != lo[1] && y != hi[1] && z != lo[2] && z != hi[2]) {
          continue;
        }
        const Cell& cell = cells_[x + n_[0] * (y + n_[1] * z)];
        if (!cell.root || !cell.hasBox) continue;
        const float r = std::sqrt(A);
        bool far = false;
        float N = FLT_MAX;
        float D = 0.0f;  // squared distance to the box of the cell's points
        for (int a = 0; a < 3; ++a) {
          const float below = cell.boxMin[a] - position[a];
          const float above = position[a] - cell.boxMax[a];
          if (below > r || above > r) far = true;
          const float gap = std::max(std::max(below, above), 0.0f);
          D += gap * gap;
          N = std::min(N, Squared(std::fabs(position[a] - cell.centre[a]) - halfCellSize_[a]));
        }
        if (far) continue;
        const int filled = result.Filled();
        // N comes from the cell's nominal extent; D covers points that the
        // index rounding, the margin or the clamping put outside that extent.
        if (filled == 0 || N < result.distances_[filled - 1] || D < result.distances_[filled - 1]) {
          // Same measure as the own cell: the squared bound, not its root.
          float cellBound = A;
          SearchCell(cell, position, tag, result, cellBound);
          A = std::min(A, cellBound);
        }
      }
    }
  }
}
