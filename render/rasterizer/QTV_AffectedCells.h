// The affected-cell grid: a coarse grid of W x H cells laid over one map's UV
// square (W, H between 4 and 512; one cell covers 39 texels a side), one byte
// per cell, and the marked cells in the order they were marked. The painting
// of a stroke marks the UV box of every polygon it paints; the stroke's undo
// recording then takes the marked cells back as rectangles. Program-wide, used
// by one stroke at a time on the thread that applies it.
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
  // Marks every cell the UV box (0..1 across the map) reaches; parts outside
  // 0..1 are cut off, an empty box marks nothing.
  void MarkUVBox(float minU, float minV, float maxU, float maxV);
  // The cells MarkUVBox marks for that box: columns cells[0]..cells[2] and
  // rows cells[1]..cells[3], inclusive; false when it marks none.
  bool GetUVBoxCells(float minU, float minV, float maxU, float maxV, int32_t cells[4]) const;
  // Marks the cells of such a range, row by row, as MarkUVBox does.
  void MarkCells(const int32_t cells[4]);
  bool IsMarked(int32_t column, int32_t row) const;

  // Consumes the marks (every cell cleared) as rectangles in one walk over the
  // marked list: a still-marked cell starts a run that grows to the right
  // while the next cells are marked, then downward while every cell of the
  // next row under the run is marked. A row only partly marked stays for later
  // rectangles, so the result depends on the marking order.
  std::vector<QTV_CellRect> TakeRectangles();

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  const std::vector<int32_t>& GetMarkedList() const { return marked_; }

 private:
  int32_t width_ = kMinCells;
  int32_t height_ = kMinCells;
  std::vector<uint8_t> cells_ = std::vector<uint8_t>(kMinCells * kMinCells, 0);
  std::vector<int32_t> marked_;
};
