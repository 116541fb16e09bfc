/*
 * Collects the touched parts of a map as marked cells of a coarse grid and hands them out as
 * rectangles. SetupForMap sizes the grid and must come before marking; UV boxes then become cell
 * ranges, and TakeRectangles merges the marks and empties the grid. The cell bytes answer whether
 * a cell is marked, while marked_ lists the same cells in marking order, sparing a scan of the
 * grid. The free functions at the end share one instance.
 */
#include "rasterizer/QTV_AffectedCells.h"

#include <algorithm>
#include <cmath>

QTV_AffectedCells& QTV_AffectedCells::Get() {
  static QTV_AffectedCells grid;
  return grid;
}

void QTV_AffectedCells::SetupForMap(int32_t mapWidth, int32_t mapHeight) {
  width_ = std::clamp(std::max(mapWidth, 0) / kTexelsPerCell, kMinCells, kMaxCells);
  height_ = std::clamp(std::max(mapHeight, 0) / kTexelsPerCell, kMinCells, kMaxCells);
  cells_.assign(static_cast<size_t>(width_) * height_, 0);
  // Old indices must go: they were built with the previous width and would name other cells now.
  marked_.clear();
}

void QTV_AffectedCells::Clear() {
  std::fill(cells_.begin(), cells_.end(), 0);
  marked_.clear();
}

void QTV_AffectedCells::MarkCell(int32_t column, int32_t row) {
  if (column < 0 || row < 0 || column >= width_ || row >= height_) return;
  const int32_t index = row * width_ + column;
  // Keeps each index in marked_ once, however many boxes touch the cell.
  if (cells_[index]) return;
  cells_[index] = 1;
  marked_.push_back(index);
}

void QTV_AffectedCells::MarkUVBox(float minU, float minV, float maxU, float maxV) {
  QTV_CellRect range;
  if (GetTouchedRange(minU, minV, maxU, maxV, range)) MarkRange(range);
}

namespace {

// How near (in UV) a box must come to a cell for the cell to count as touched.
constexpr float kTouchMargin = 0.001f;

// trunc(t * cells) + add, kept within 0..cells (t a number).
inline int32_t CellEdge(float t, int32_t cells, int32_t add) {
  float scaled = t * static_cast<float>(cells);
  // Kept within what an int holds before the truncation; the ends cut later.
  scaled = std::clamp(scaled, -1.0f, static_cast<float>(cells));
  return std::clamp(static_cast<int32_t>(scaled) + add, 0, cells);
}

}  // namespace

bool QTV_AffectedCells::GetTouchedRange(float minU, float minV, float maxU, float maxV, QTV_CellRect& range) const {
  // Rejected first, since a NaN would pass through the clamp in CellEdge and has no defined
  // conversion to int.
  if (std::isnan(minU) || std::isnan(minV) || std::isnan(maxU) || std::isnan(maxV)) return false;
  // The end is exclusive. With 16 columns, U from 0.25 to 0.5 gives 3.984 and 8.016 after the
  // margin, so columns 3 up to but not including 9. A box wholly right of the map gets 16 for both
  // ends and counts as empty.
  range.column0 = CellEdge(minU - kTouchMargin, width_, 0);
  range.column1 = CellEdge(maxU + kTouchMargin, width_, 1);
  range.row0 = CellEdge(minV - kTouchMargin, height_, 0);
  range.row1 = CellEdge(maxV + kTouchMargin, height_, 1);
  return range.column0 < range.column1 && range.row0 < range.row1;
}

void QTV_AffectedCells::MarkRange(const QTV_CellRect& range) {
  for (int32_t r = range.row0; r < range.row1; ++r)
    for (int32_t c = range.column0; c < range.column1; ++c) MarkCell(c, r);
}

bool QTV_AffectedCells::IsMarked(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= width_ || row >= height_) return false;
  return cells_[row * width_ + column] != 0;
}

std::vector<QTV_CellRect> QTV_AffectedCells::TakeRectangles() {
  std::vector<QTV_CellRect> out;
  for (const int32_t index : marked_) {
    // Already taken into an earlier rectangle.
    if (!cells_[index]) continue;
    const int32_t r0 = index / width_;
    const int32_t c0 = index % width_;
    cells_[index] = 0;
    int32_t c1 = c0 + 1;
    while (c1 < width_ && cells_[r0 * width_ + c1]) cells_[r0 * width_ + c1++] = 0;
    int32_t r1 = r0 + 1;
    // Grows down only while the full width is marked. With columns 1 and 2 marked in rows 0 and 1,
    // and column 1 alone in row 2, the first cell yields {1, 0, 3, 2} and the rest {1, 2, 2, 3}.
    while (r1 < height_) {
      uint8_t* row = &cells_[static_cast<size_t>(r1) * width_];
      if (!std::all_of(row + c0, row + c1, [](uint8_t v) { return v != 0; })) break;
      std::fill(row + c0, row + c1, 0);
      ++r1;
    }
    out.push_back({c0, r0, c1, r1});
  }
  marked_.clear();
  return out;
}

void QTV_AffectedCells::Release() {
  width_ = height_ = 0;
  // The swap gives the memory back, which clear() would keep.
  std::vector<uint8_t>().swap(cells_);
  std::vector<int32_t>().swap(marked_);
}

void QTV_PrepareTouchedCells(int mapWidth, int mapHeight) { QTV_AffectedCells::Get().SetupForMap(mapWidth, mapHeight); }

void QTV_MarkTouchedCells(const float uvMin[2], const float uvMax[2]) {
  QTV_AffectedCells::Get().MarkUVBox(uvMin[0], uvMin[1], uvMax[0], uvMax[1]);
}

void QTV_ReleaseTouchedCells() { QTV_AffectedCells::Get().Release(); }
