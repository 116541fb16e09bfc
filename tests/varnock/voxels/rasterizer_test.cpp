/*
 * Draws single triangles into small maps and checks which texels they take and what is stored for
 * them. A rasterizer marks the texels of a triangle in stampMap with its current stamp, which
 * starts at 1 and rises with each call, so the map tells which triangle owns a texel. The later
 * tests set a mode first: counting and adding feed a point tree in two passes, while capturing
 * writes group, position and coverage into buffers that the test provides.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "spatial/QTV_PointKdTree.h"
#include "voxels/QTV_VoxelRasterizer.h"

namespace {

using Texel = std::pair<int, int>;

// Expects exactly three corners. Both position arrays get the same x and y, so an interpolated
// position must equal the texel's own coordinates, which makes the expected values easy to state.
void SetTriangle(VoxelRasterizer& r, std::initializer_list<std::pair<float, float>> corners) {
  int k = 0;
  for (auto [x, y] : corners) {
    r.vertexPosition[k][0] = x;
    r.vertexPosition[k][1] = y;
    r.vertexPosition[k][2] = 1.0f;
    r.cornerPositions[k][0] = x;
    r.cornerPositions[k][1] = y;
    r.cornerPositions[k][2] = 0.0f;
    ++k;
  }
}

std::set<Texel> Owned(const VoxelRasterizer& r, int stamp) {
  std::set<Texel> texels;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.stampMap[y * r.width + x] == stamp) texels.insert({x, y});
  return texels;
}

TEST(VoxelRasterizer, TheUVHalfSquareCoversTexelsUpToTheDiagonal) {
  VoxelRasterizer r(4, 4, nullptr);
  ASSERT_TRUE(r.Ready());
  SetTriangle(r, {{0, 0}, {4, 0}, {0, 4}});
  EXPECT_TRUE(r.RasterizeTriangle());
  std::set<Texel> expected;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if (x + y <= 4) expected.insert({x, y});
  // A texel is tested at its whole-number coordinates and the diagonal itself counts as inside, so
  // the rows hold 4 + 4 + 3 + 2 = 13 texels.
  EXPECT_EQ(expected.size(), 13u);
  EXPECT_EQ(Owned(r, 1), expected);
  EXPECT_EQ(r.stamp, 2);
}

TEST(VoxelRasterizer, APointTriangleCoversItsTruncatedTexel) {
  VoxelRasterizer r(8, 8, nullptr);
  SetTriangle(r, {{1.7f, 2.3f}, {1.7f, 2.3f}, {1.7f, 2.3f}});
  r.RasterizeTriangle();
  // A triangle without area still marks one texel: 1.7 and 2.3 are cut to 1 and 2.
  EXPECT_EQ(Owned(r, 1), (std::set<Texel>{{1, 2}}));
}

TEST(VoxelRasterizer, OutsideTheMapNothingIsDrawnButTheStampAdvances) {
  VoxelRasterizer r(8, 8, nullptr);
  SetTriangle(r, {{20, 20}, {30, 20}, {20, 30}});
  EXPECT_FALSE(r.RasterizeTriangle());
  EXPECT_TRUE(Owned(r, 1).empty());
  // The stamp counts calls and not drawn triangles, so a triangle that misses the map uses up a
  // number too.
  EXPECT_EQ(r.stamp, 2);
}

TEST(VoxelRasterizer, ASharedEdgeBelongsToTheFirstTriangle) {
  VoxelRasterizer r(4, 4, nullptr);
  SetTriangle(r, {{0, 0}, {4, 0}, {4, 4}});
  r.RasterizeTriangle();
  SetTriangle(r, {{0, 0}, {4, 4}, {0, 4}});
  r.RasterizeTriangle();
  for (int d = 0; d < 4; ++d) EXPECT_EQ(r.stampMap[d * 4 + d], 1) << d;
  EXPECT_EQ(r.stampMap[3 * 4 + 0], 2);
  // The first triangle takes the 10 texels with y <= x and the second the 6 left over, so none of
  // the 16 is lost or counted twice.
  EXPECT_EQ(Owned(r, 1).size() + Owned(r, 2).size(), 16u);
}

// Counting and adding visit the same texels; each added voxel carries the
// interpolated UV, the polygon and the bleed group.
TEST(VoxelRasterizer, CountedTexelsAreTheAddedOnes) {
  QTV_PointKdTree grid;
  grid.SetGridSize(2, 2, 1);
  const float lo[3] = {0, 0, -1}, hi[3] = {8, 8, 1};
  grid.SetBounds(lo, hi);
  // Counting has to come first, because AllocatePoints makes room for the points that the second
  // pass adds.
  for (VoxelRasterizerMode mode : {CountVoxels, AddVoxels}) {
    if (mode == AddVoxels) {
      ASSERT_TRUE(grid.AllocatePoints());
    }
    // Each pass needs a fresh rasterizer: in a used one the texels would still carry the stamp of
    // the counting pass and belong to that earlier triangle.
    VoxelRasterizer r(8, 8, &grid);
    r.mode = mode;
    SetTriangle(r, {{0, 0}, {8, 0}, {0, 8}});
    r.cornerUVs[0][0] = 0, r.cornerUVs[0][1] = 0;
    r.cornerUVs[1][0] = 1, r.cornerUVs[1][1] = 0;
    r.cornerUVs[2][0] = 0, r.cornerUVs[2][1] = 1;
    r.polygonIndex = 5;
    r.bleedGroup = 3;
    r.RasterizeTriangle();
  }
  ASSERT_TRUE(grid.Build());
  // The rows hold 8 + 8 + 7 + 6 + 5 + 4 + 3 + 2 = 43 texels.
  EXPECT_EQ(grid.GetPointCount(), 43);  // x + y <= 8 inside the 8 x 8 map
  for (int i = 0; i < grid.GetPointCount(); ++i) {
    const QTV_KdPoint* p = grid.GetPoint(i);
    EXPECT_EQ(p->index, 5);
    EXPECT_EQ(p->tag, 3);
    // The corner at x = 8 has u = 1, so eight times the UV gives the position. The check compares
    // values within one point and does not depend on the order of the points in the tree.
    EXPECT_FLOAT_EQ(p->words[0] * 8, p->position[0]);
    EXPECT_FLOAT_EQ(p->words[1] * 8, p->position[1]);
  }
}

// The fringe reaches 2 texels past the edges with falling coverage values.
TEST(VoxelRasterizer, FringeTexelsGetCoverageByTheirDistance) {
  // The distance from texel to edge decides: 1.5 gives coverage 55, exactly 2 is still captured
  // but with coverage 0, and 2.5 is not captured. The last case lies on the edge itself and is
  // fully covered.
  struct Case {
    float edgeY;
    int texelY;
    bool captured;
    int coverage;
  } cases[] = {{3.5f, 2, true, 55}, {4.0f, 2, true, 0}, {4.5f, 2, false, 0}, {4.0f, 4, true, 255}};
  for (const Case& c : cases) {
    VoxelRasterizer r(16, 16, nullptr);
    std::vector<uint8_t> coverage(256, 0), groups(256, 0);
    std::vector<float> positions(256 * 3, 0.0f);
    r.mode = CaptureDestTexels;
    r.fringe = true;
    r.coverageSwitch = true;
    r.coverage = coverage.data();
    r.texelGroups = groups.data();
    r.texelPositions = positions.data();
    r.bleedGroup = 9;
    SetTriangle(r, {{4, c.edgeY}, {12, c.edgeY}, {4, c.edgeY + 8}});
    r.RasterizeTriangle();
    // Column 6 lies between the ends of the edge at x = 4 and x = 12, so the distance is purely
    // vertical.
    const int t = c.texelY * 16 + 6;
    SCOPED_TRACE(c.edgeY);
    // The groups start at 0, so a 9 proves the capture even where the coverage is 0.
    EXPECT_EQ(groups[t] == 9, c.captured);
    EXPECT_EQ(coverage[t], c.coverage);
    if (c.captured) {
      EXPECT_FLOAT_EQ(positions[t * 3], 6.0f);  // the plane extended
    }
  }
}

TEST(VoxelRasterizer, AFringeTexelInsideALaterTriangleGoesToThatTriangle) {
  VoxelRasterizer r(16, 16, nullptr);
  std::vector<uint8_t> coverage(256, 0), groups(256, 0);
  std::vector<float> positions(256 * 3, 0.0f);
  std::vector<QTV_TexelLock> locks(kTexelLockCount);
  r.mode = CaptureDestTexels;
  r.fringe = true;
  r.coverageSwitch = true;
  r.coverage = coverage.data();
  r.texelGroups = groups.data();
  r.texelPositions = positions.data();
  r.lockTable = locks.data();
  r.bleedGroup = 1;
  SetTriangle(r, {{4, 4}, {12, 4}, {4, 12}});
  r.RasterizeTriangle();
  const int t = 3 * 16 + 6;  // one texel above the first triangle
  EXPECT_EQ(groups[t], 1);
  EXPECT_LT(coverage[t], 255);
  r.bleedGroup = 2;
  // Texel (6, 3) lies inside this triangle, as 6 / 16 + 3 / 8 = 0.75 is below 1. So does (5, 5)
  // with 0.9375, but that one is also inside the first triangle.
  SetTriangle(r, {{0, 0}, {16, 0}, {0, 8}});
  r.RasterizeTriangle();
  EXPECT_EQ(coverage[t], 255);
  EXPECT_EQ(groups[t], 2);  // its point on the surface, not on the first one's extended plane
  // A texel that both cover stays with the first.
  EXPECT_EQ(groups[5 * 16 + 5], 1);
  // A lock reads 0 when it is free, so none may still be held after drawing.
  for (auto& lock : locks) EXPECT_EQ(lock.load(), 0);
}

}  // namespace
