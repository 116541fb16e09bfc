// The touched-cell grid: a coarse grid of W x H cells laid over one map's UV
// square (W, H between 4 and 512; one cell covers 39 texels a side), one byte
// per cell, and the marked cells in the order they were marked. The touch-up
// brush prepares it for the map it paints and marks the UV box of every
// polygon it paints; the stroke's undo recording then takes the marked cells
// back as rectangles. Program-wide, used by one stroke at a time (the painting
// threads mark under the brush's bookkeeping lock); the engine's end frees it.
#pragma once

#include <cstdint>
#include <vector>

// Cells [column0, column1) x [row0, row1).
struct QTV_CellRect {
  int32_t column0 = 0;
  int32_t row0 = 0;
  int32_t column1 = 0;
  int32_t row1 = 0;
};

class QTV_AffectedCells {
 public:
  static constexpr int32_t kTexelsPerCell = 39;
  static constexpr int32_t kMinCells = 4;
  static constexpr int32_t kMaxCells = 512;

  // The program's grid.
  static QTV_AffectedCells& Get();

  // Sizes the grid for a map of that many pixels (each side: pixels / 39,
  // kept within 4..512) and clears every cell.
  void SetupForMap(int32_t mapWidth, int32_t mapHeight);
  void Clear();
  // Marks one cell; outside the grid or already marked changes nothing.
  void MarkCell(int32_t column, int32_t row);
  // The cells a UV box (0..1 across the map) touches: columns
  // trunc((minU - 0.001) W) up to trunc((maxU + 0.001) W) + 1, rows alike,
  // each end kept within the grid. The margins take in the cell next to an
  // edge the box comes within 0.001 of, so that a texel painted at the box's
  // edge is never left out of the undo. False when the range is empty (or a
  // coordinate is not a number).
  bool GetTouchedRange(float minU, float minV, float maxU, float maxV, QTV_CellRect& range) const;
  // Marks the cells of such a range, row by row, left to right.
  void MarkRange(const QTV_CellRect& range);
  // Marks the cells the UV box touches.
  void MarkUVBox(float minU, float minV, float maxU, float maxV);
  bool IsMarked(int32_t column, int32_t row) const;

  // Consumes the marks (every cell cleared) as rectangles in one walk over the
  // marked list: a still-marked cell starts a run that grows to the right
  // while the next cells are marked, then downward while every cell of the
  // next row under the run is marked. A row only partly marked stays for later
  // rectangles, so the result depends on the marking order.
  std::vector<QTV_CellRect> TakeRectangles();
  // Frees the cells and the list; the grid marks nothing until sized again.
  void Release();

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  const std::vector<int32_t>& GetMarkedList() const { return marked_; }

 private:
  int32_t width_ = kMinCells;
  int32_t height_ = kMinCells;
  std::vector<uint8_t> cells_ = std::vector<uint8_t>(kMinCells * kMinCells, 0);
  std::vector<int32_t> marked_;
};

// The program's grid as the touch-up brush and the engine use it.
// Sizes the grid for a map of mapWidth x mapHeight pixels, without marks.
void QTV_PrepareTouchedCells(int mapWidth, int mapHeight);
// Marks the cells a painted polygon's UV box (u, v pairs) touches.
void QTV_MarkTouchedCells(const float uvMin[2], const float uvMax[2]);
// Frees the grid (the engine's end).
void QTV_ReleaseTouchedCells();
