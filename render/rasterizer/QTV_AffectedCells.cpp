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
  marked_.clear();
}

void QTV_AffectedCells::Clear() {
  std::fill(cells_.begin(), cells_.end(), 0);
  marked_.clear();
}

void QTV_AffectedCells::MarkCell(int32_t column, int32_t row) {
  if (column < 0 || row < 0 || column >= width_ || row >= height_) return;
  const int32_t index = row * width_ + column;
  if (cells_[index]) return;
  cells_[index] = 1;
  marked_.push_back(index);
}

void QTV_AffectedCells::MarkUVBox(float minU, float minV, float maxU, float maxV) {
  int32_t cells[4];
  if (GetUVBoxCells(minU, minV, maxU, maxV, cells)) MarkCells(cells);
}

bool QTV_AffectedCells::GetUVBoxCells(float minU, float minV, float maxU, float maxV, int32_t cells[4]) const {
  if (!(minU <= maxU) || !(minV <= maxV)) return false;
  if (maxU < 0.0f || maxV < 0.0f || minU > 1.0f || minV > 1.0f) return false;
  const auto cell = [](float t, int32_t n) {
    return std::clamp(static_cast<int32_t>(std::floor(std::clamp(t, 0.0f, 1.0f) * n)), 0, n - 1);
  };
  cells[0] = cell(minU, width_);
  cells[1] = cell(minV, height_);
  cells[2] = cell(maxU, width_);
  cells[3] = cell(maxV, height_);
  return true;
}

void QTV_AffectedCells::MarkCells(const int32_t cells[4]) {
  for (int32_t r = cells[1]; r <= cells[3]; ++r)
    for (int32_t c = cells[0]; c <= cells[2]; ++c) MarkCell(c, r);
}

bool QTV_AffectedCells::IsMarked(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= width_ || row >= height_) return false;
  return cells_[row * width_ + column] != 0;
}

std::vector<QTV_CellRect> QTV_AffectedCells::TakeRectangles() {
  std::vector<QTV_CellRect> out;
  for (const int32_t index : marked_) {
    if (!cells_[index]) continue;
    const int32_t r0 = index / width_;
    const int32_t c0 = index % width_;
    cells_[index] = 0;
    int32_t c1 = c0 + 1;
    while (c1 < width_ && cells_[r0 * width_ + c1]) cells_[r0 * width_ + c1++] = 0;
    int32_t r1 = r0 + 1;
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
