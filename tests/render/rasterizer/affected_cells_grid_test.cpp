// The affected-cell grid as the paint brushes and the stroke's undo use it:
// its size at the limits of 4 and 512 cells of 39 texels, the marked cells
// in the order they were marked, and rectangles that give back exactly the
// marked cells.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "overdraw/QTV_RenderLibraryManager.h"
#include "rasterizer/QTV_AffectedCells.h"

namespace {

std::vector<int32_t> Cells(std::initializer_list<std::pair<int32_t, int32_t>> cells, int32_t width) {
  std::vector<int32_t> out;
  for (const auto& [column, row] : cells) out.push_back(row * width + column);
  return out;
}

}  // namespace

TEST(AffectedCellsGrid, SidesAreWholeCellsOf39TexelsFrom4To512) {
  const struct {
    int32_t mapWidth, mapHeight, cellsW, cellsH;
  } cases[] = {
      {155, 156, 4, 4},         {195, 194, 5, 4},     {233, 234, 5, 6},  {39 * 511, 39 * 512, 511, 512},
      {39 * 513 - 1, 1, 512, 4}, {1 << 20, 390, 512, 10}, {-39, 1 << 30, 4, 512},
  };
  QTV_AffectedCells grid;
  for (const auto& c : cases) {
    grid.MarkCell(0, 0);
    grid.SetupForMap(c.mapWidth, c.mapHeight);
    EXPECT_EQ(grid.GetWidth(), c.cellsW) << c.mapWidth;
    EXPECT_EQ(grid.GetHeight(), c.cellsH) << c.mapHeight;
    EXPECT_TRUE(grid.GetMarkedList().empty());  // a new map starts without marks
    EXPECT_FALSE(grid.IsMarked(0, 0));
    // The last cell of each side is there, the one after it is not.
    grid.MarkCell(c.cellsW - 1, c.cellsH - 1);
    grid.MarkCell(c.cellsW, 0);
    grid.MarkCell(0, c.cellsH);
    EXPECT_EQ(grid.GetMarkedList(), Cells({{c.cellsW - 1, c.cellsH - 1}}, c.cellsW));
  }
}

TEST(AffectedCellsGrid, MarkedListKeepsTheMarkingOrder) {
  QTV_AffectedCells grid;
  grid.SetupForMap(390, 390);  // 10 x 10 cells of 39 texels
  // A UV box marks its cells row by row, left to right, with the cells it
  // comes within 0.001 of: u = 0.1 + 0.001 reaches column 1, v = 0.2 - 0.001
  // row 1; u = 1 belongs to the last column.
  grid.MarkUVBox(0.0999f, 0.2f, 0.1f, 0.3f);
  EXPECT_EQ(grid.GetMarkedList(), Cells({{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}, 10));
  // An overlapping box adds only the cells not yet marked, in its own order.
  grid.MarkUVBox(0.05f, 0.35f, 0.25f, 0.41f);
  grid.MarkCell(9, 9);
  grid.MarkUVBox(1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(grid.GetMarkedList(), Cells({{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4},
                                         {2, 4}, {9, 9}},
                                        10));
  grid.Clear();
  EXPECT_TRUE(grid.GetMarkedList().empty());
  EXPECT_FALSE(grid.IsMarked(0, 2));
}

// The program's grid through the touch-up brush's calls: sized from the map
// (39 texels a cell, 4 to 512 cells a side), a painted polygon's UV box marks
// the cells it comes within 0.001 of (a texel painted at the box's edge next
// to a cell edge stays in the undo area), never a cell outside the grid.
TEST(TouchedCells, PreparedGridsAreMapSidesOver39From4To512) {
  const struct {
    int mapWidth, mapHeight, cellsW, cellsH;
  } cases[] = {{100, 100, 4, 4}, {20000, 20000, 512, 512}, {20000, 100, 512, 4}, {39 * 7, 39 * 8 - 1, 7, 7}};
  for (const auto& c : cases) {
    QTV_PrepareTouchedCells(c.mapWidth, c.mapHeight);
    EXPECT_EQ(QTV_AffectedCells::Get().GetWidth(), c.cellsW) << c.mapWidth;
    EXPECT_EQ(QTV_AffectedCells::Get().GetHeight(), c.cellsH) << c.mapHeight;
    EXPECT_TRUE(QTV_AffectedCells::Get().GetMarkedList().empty());
  }
  QTV_ReleaseTouchedCells();
}

TEST(TouchedCells, UVBoxesMarkTheCellsTheyComeWithinAThousandthOf) {
  const float nan = std::nanf("");
  const struct {
    const char* what;
    float minU, minV, maxU, maxV;
    QTV_CellRect cells;  // empty: nothing marked
  } cases[] = {
      {"inside one cell", 0.21f, 0.31f, 0.29f, 0.39f, {2, 3, 3, 4}},
      {"ends just short of a cell edge", 0.21f, 0.21f, 0.2995f, 0.29f, {2, 2, 4, 3}},
      {"starts just past a cell edge", 0.3005f, 0.21f, 0.39f, 0.29f, {2, 2, 4, 3}},
      {"touches u = 1 and v = 1", 0.95f, 0.95f, 1.0f, 1.0f, {9, 9, 10, 10}},
      {"reaches past the map", 0.99f, -0.5f, 1.5f, 0.05f, {9, 0, 10, 1}},
      {"just left of u = 0", -0.05f, 0.21f, -0.0005f, 0.29f, {0, 2, 1, 3}},
      {"left of the map", -0.5f, 0.21f, -0.2f, 0.29f, {}},
      {"right of the map", 1.2f, 0.21f, 1.3f, 0.29f, {}},
      {"upside down", 0.6f, 0.6f, 0.2f, 0.2f, {}},
      {"not a number", nan, 0.21f, 0.29f, 0.29f, {}},
  };
  for (const auto& c : cases) {
    QTV_PrepareTouchedCells(390, 390);  // 10 x 10 cells
    const float uvMin[2] = {c.minU, c.minV}, uvMax[2] = {c.maxU, c.maxV};
    QTV_MarkTouchedCells(uvMin, uvMax);
    std::vector<int32_t> expected;
    for (int32_t row = c.cells.row0; row < c.cells.row1; ++row)
      for (int32_t column = c.cells.column0; column < c.cells.column1; ++column) expected.push_back(row * 10 + column);
    EXPECT_EQ(QTV_AffectedCells::Get().GetMarkedList(), expected) << c.what;
  }
  QTV_ReleaseTouchedCells();
}

// The engine's end frees the grid through the render manager; a grid freed
// marks nothing until it is prepared again.
TEST(TouchedCells, TheRenderManagerReleasesTheGrid) {
  QTV_PrepareTouchedCells(390, 390);
  const float uvMin[2] = {0.1f, 0.1f}, uvMax[2] = {0.5f, 0.5f};
  QTV_MarkTouchedCells(uvMin, uvMax);
  ASSERT_FALSE(QTV_AffectedCells::Get().GetMarkedList().empty());
  QTV_RenderLibraryManager render;
  render.ReleaseSharedBuffers();
  EXPECT_EQ(QTV_AffectedCells::Get().GetWidth(), 0);
  EXPECT_EQ(QTV_AffectedCells::Get().GetHeight(), 0);
  EXPECT_TRUE(QTV_AffectedCells::Get().GetMarkedList().empty());
  EXPECT_EQ(QTV_AffectedCells::Get().GetMarkedList().capacity(), 0u);
  QTV_MarkTouchedCells(uvMin, uvMax);
  EXPECT_TRUE(QTV_AffectedCells::Get().TakeRectangles().empty());
  QTV_PrepareTouchedCells(390, 390);
  QTV_MarkTouchedCells(uvMin, uvMax);
  EXPECT_EQ(QTV_AffectedCells::Get().GetMarkedList().size(), 36u);  // columns and rows 0..5
  QTV_ReleaseTouchedCells();
}

// Whatever the marking order, the rectangles cover every marked cell once
// and nothing else, and leave the grid empty.
TEST(AffectedCellsGrid, RectanglesGiveBackExactlyTheMarkedCells) {
  QTV_AffectedCells grid;
  std::mt19937 random(20);
  for (const int32_t side : {4 * 39, 105 * 39, 512 * 39}) {
    grid.SetupForMap(side, side);
    const int32_t w = grid.GetWidth(), h = grid.GetHeight();
    std::vector<int32_t> marked(static_cast<size_t>(w) * h, 0);
    for (int stroke = 0; stroke < 40; ++stroke) {
      std::uniform_real_distribution<float> at(-0.05f, 1.05f), size(0.0f, 0.15f);
      const float u = at(random), v = at(random);
      grid.MarkUVBox(u, v, u + size(random), v + size(random));
    }
    for (const int32_t index : grid.GetMarkedList()) marked[index] = 1;
    for (const QTV_CellRect& r : grid.TakeRectangles()) {
      ASSERT_TRUE(r.column0 >= 0 && r.column0 < r.column1 && r.column1 <= w && r.row0 >= 0 && r.row0 < r.row1 && r.row1 <= h);
      for (int32_t row = r.row0; row < r.row1; ++row)
        for (int32_t column = r.column0; column < r.column1; ++column) {
          int32_t& cell = marked[static_cast<size_t>(row) * w + column];
          EXPECT_EQ(cell, 1) << column << ", " << row << " covered twice or never marked";
          cell = 2;
        }
    }
    for (size_t index = 0; index < marked.size(); ++index) {
      EXPECT_NE(marked[index], 1) << "cell " << index << " marked but not given back";
      EXPECT_FALSE(grid.IsMarked(static_cast<int32_t>(index % w), static_cast<int32_t>(index / w)));
    }
    EXPECT_TRUE(grid.GetMarkedList().empty());
  }
}
