// Nearest-point search over a large, fixed point set: a regular grid of
// cells over a box, each cell holding a k-d tree of the points that fall into
// it (optionally widened by a margin, so that points near a cell face are
// entered into the neighbouring cells as well).
//
// Filling is two passes over the same points in the same order:
//   SetGridSize, SetBounds, SetMargin / SetUseMargin;
//   CountPoint for every point; AllocatePoints (false: report a set-up failure);
//   AddPoint for every point; Build (false: report a set-up failure).
// After Build, FindNearest only reads the tree: several threads may query at
// once, each with its own result list.
//
// A point with a coordinate that is not a finite number is stored (so point
// indices stay as added) but entered into no cell: no distance to it exists.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QTV_Check.h"

// One stored point; the users fill every field.
struct QTV_KdPoint {
  uint8_t bytes[3] = {0, 0, 0};  // a texel colour, or 0
  float position[3] = {0.0f, 0.0f, 0.0f};
  uint8_t tag = 0;                       // a query only considers points with its own tag
  float words[3] = {0.0f, 0.0f, 0.0f};  // a normal, or texture coordinates
  int32_t index = -1;                    // -1, or an index of the user's
};

// The k nearest points a query met: slots ascending by squared distance, read
// from slot 0 up to the first null point. Each querying thread owns one list.
class QTV_KdResultList {
 public:
  // count < 0 is taken as 0 (a list that never receives a point).
  explicit QTV_KdResultList(int count);

  int Count() const { return static_cast<int>(points_.size()); }
  const QTV_KdPoint* Point(int slot) const {
    QTV_DCHECK_INDEX(slot, Count());
    return points_[slot];
  }
  float Distance(int slot) const {
    QTV_DCHECK_INDEX(slot, Count());
    return distances_[slot];
  }
  // Slots before the first null point.
  int Filled() const;

 private:
  friend class QTV_PointKdTree;
  struct Frame {
    int32_t lesser;
    int32_t axis;
    float d;
  };
  std::vector<const QTV_KdPoint*> points_;
  std::vector<float> distances_;
  std::vector<Frame> stack_;  // walk stack, grown to the deepest tree once
};

class QTV_PointKdTree {
 public:
  QTV_PointKdTree();
  ~QTV_PointKdTree();
  QTV_PointKdTree(const QTV_PointKdTree&) = delete;
  QTV_PointKdTree& operator=(const QTV_PointKdTree&) = delete;

  // Frees the cells, the entries and the points; no cells remain, all counters 0.
  void Clear();
  // Clear, then nx * ny * nz empty cells. A size below 1 on any axis, or more
  // cells than an int counts, leaves no cells (AllocatePoints then fails).
  void SetGridSize(int nx, int ny, int nz);
  // The box the grid divides (per axis: a reversed pair is swapped, a NaN
  // makes the axis flat at 0; an extent of at most 2^-23 or an infinite one
  // puts every point into index 0 on that axis).
  void SetBounds(const float minimum[3], const float maximum[3]);
  // Margin (a distance) and its square; negative or NaN is taken as 0.
  void SetMargin(float margin);
  void SetUseMargin(bool use) { useMargin_ = use; }
  float GetMargin() const { return margin_; }
  float GetMarginSquared() const { return marginSquared_; }
  bool GetUseMargin() const { return useMargin_; }

  // First pass: counts the point into every cell of its range.
  void CountPoint(const float position[3]);
  // Allocates the counted points and entries once; false without a grid, on
  // a count too large for the entry indices, or when memory runs out.
  bool AllocatePoints();
  // Second pass: stores the point and enters it into the cells of its range.
  // Points beyond the number counted are ignored; a full cell stops the entry.
  void AddPoint(const QTV_KdPoint& point);
  // Links every cell's entries into its tree; false when the adds did not
  // match the counts (or there is no grid). Only a built tree answers queries.
  bool Build();

  // Fills `result` with the nearest points of tag `tag` met within the query
  // cell and, for reach >= 1, the cells up to `reach` cells away (only the
  // cube's surface with shellOnly). `bound` is a squared distance limiting the
  // search; the nearest point closer than sqrt(bound) whose cell lies within
  // reach is always found (the list may also hold farther points it met). A negative or NaN bound, or a position that is not
  // finite, finds nothing.
  void FindNearest(QTV_KdResultList& result, const float position[3], float bound, int tag,
                   int reach, bool shellOnly) const;

  int GetCellCount() const { return cellCount_; }
  // Cell of a position (margin 0, indices clamped to the grid); -1 without a grid.
  int FindCell(const float position[3]) const;
  // Entries counted for a cell (both passes must agree); 0 outside the grid.
  int GetCellEntryCount(int cell) const;
  // Points added so far; and a stored point (null outside what was stored).
  int GetPointCount() const { return static_cast<int>(pointsAdded_); }
  const QTV_KdPoint* GetPoint(int index) const;
  float GetCellSize(int axis) const { return cellSize_[axis]; }

 private:
  struct Entry;
  struct Cell;

  void AxisRange(const float position[3], float m, int lo[3], int hi[3]) const;
  void SearchCell(const Cell& cell, const float p[3], int tag, QTV_KdResultList& result,
                  float& bound) const;
  void FreeStorage();

  int n_[3] = {0, 0, 0};
  int cellCount_ = 0;
  Entry* entries_ = nullptr;
  int64_t totalEntries_ = 0;
  int64_t countedEntries_ = 0;
  bool countOverflow_ = false;
  Cell* cells_ = nullptr;
  int32_t* counts_ = nullptr;
  int32_t* fills_ = nullptr;
  QTV_KdPoint* points_ = nullptr;
  int64_t pointCapacity_ = 0;
  int64_t pointsCounted_ = 0;
  int64_t pointsAdded_ = 0;
  float minimum_[3] = {0.0f, 0.0f, 0.0f};
  float maximum_[3] = {0.0f, 0.0f, 0.0f};
  float inverseExtent_[3] = {0.0f, 0.0f, 0.0f};
  float cellSize_[3] = {0.0f, 0.0f, 0.0f};
  float halfCellSize_[3] = {0.0f, 0.0f, 0.0f};
  bool useMargin_ = true;
  float margin_ = 0.0f;
  float marginSquared_ = 0.0f;
  bool built_ = false;
  int maxDepth_ = 0;
};
