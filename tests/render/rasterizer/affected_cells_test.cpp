/*
 * Checks the affected-cell grid on cases small enough to work out by hand. SetupForMap sizes the
 * grid before anything is marked. Marks then collect in marking order until TakeRectangles turns
 * them into rectangles and empties the grid, so one grid can serve several rounds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rasterizer/QTV_AffectedCells.h"

namespace {

struct GridSizeCase {
  int32_t mapWidth, mapHeight, cellsW, cellsH;
};

TEST(AffectedCells, GridSideIsMapSideOver39WithinLimits) {
  // The quotient is rounded down, then held to 4..512: 4096 / 39 = 105.02 gives 105, while 100 /
  // 39 gives 2 and is raised to 4.
  const GridSizeCase cases[] = {
      {4096, 4096, 105, 105}, {100, 100, 4, 4}, {0, 0, 4, 4}, {20000, 195, 512, 5}, {-5, 39 * 600, 4, 512}};
  QTV_AffectedCells grid;
  for (const GridSizeCase& c : cases) {
    grid.SetupForMap(c.mapWidth, c.mapHeight);
    EXPECT_EQ(grid.GetWidth(), c.cellsW) << c.mapWidth;
    EXPECT_EQ(grid.GetHeight(), c.cellsH) << c.mapHeight;
    EXPECT_TRUE(grid.GetMarkedList().empty());
  }
}

std::vector<std::vector<int32_t>> Rects(QTV_AffectedCells& grid) {
  std::vector<std::vector<int32_t>> out;
  // The end column and row are exclusive, so {0, 0, 3, 2} is 3 x 2 cells.
  for (const QTV_CellRect& r : grid.TakeRectangles()) out.push_back({r.column0, r.row0, r.column1, r.row1});
  return out;
}

TEST(AffectedCells, RectanglesFollowMarkingOrder) {
  QTV_AffectedCells grid;
  grid.SetupForMap(400, 400);  // 10 x 10 cells
  // A 3 x 2 block marked row by row, then the left two cells of the row below.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) grid.MarkCell(c, r);
  grid.MarkCell(0, 2);
  grid.MarkCell(1, 2);
  EXPECT_EQ(Rects(grid), (std::vector<std::vector<int32_t>>{{0, 0, 3, 2}, {0, 2, 2, 3}}));
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) EXPECT_FALSE(grid.IsMarked(c, r));
  EXPECT_TRUE(grid.GetMarkedList().empty());

  // The same cells marked starting from the middle top cell.
  const int order[][2] = {{1, 0}, {0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}};
  for (const auto& cell : order) grid.MarkCell(cell[0], cell[1]);
  const auto rects = Rects(grid);
  ASSERT_FALSE(rects.empty());
  // Cell (0, 0) is left of the first mark (1, 0) and stays out; row 2 stays out because (2, 2) is
  // unmarked.
  EXPECT_EQ(rects[0], (std::vector<int32_t>{1, 0, 3, 2}));
  int covered = 0;
  for (const auto& r : rects) covered += (r[2] - r[0]) * (r[3] - r[1]);
  EXPECT_EQ(covered, 8);  // every marked cell once, no rectangle shares a cell
}

TEST(AffectedCells, MarksAreUniqueAndUVBoxesAreClipped) {
  QTV_AffectedCells grid;
  grid.SetupForMap(156, 156);  // 4 x 4 cells
  grid.MarkCell(1, 1);
  grid.MarkCell(1, 1);
  grid.MarkCell(-1, 0);
  grid.MarkCell(4, 0);
  EXPECT_EQ(grid.GetMarkedList().size(), 1u);
  grid.Clear();
  grid.MarkUVBox(-0.5f, 0.9f, 0.3f, 1.5f);  // columns 0..1, row 3
  // 0.3 * 4 = 1.2 ends in column 1 and 0.9 * 4 = 3.6 starts in row 3. Taking the rectangles also
  // clears the grid for the empty-list check below.
  EXPECT_EQ(Rects(grid), (std::vector<std::vector<int32_t>>{{0, 3, 2, 4}}));
  grid.MarkUVBox(0.6f, 0.6f, 0.2f, 0.2f);  // empty box
  grid.MarkUVBox(1.5f, 0.0f, 2.0f, 1.0f);  // outside
  EXPECT_TRUE(grid.GetMarkedList().empty());
}

}  // namespace
