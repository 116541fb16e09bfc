#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "culling/QTV_CornerFacingWeight.h"
#include "culling/QTV_CullingGrid.h"

namespace {

// A mesh share with the given view positions and quads (4 vertex indices each); every quad a candidate.
QTV_CullingPolygons MakeSet(uint32_t meshID, std::vector<float> view, const std::vector<std::vector<int32_t>>& polygons) {
  QTV_CullingPolygons set;
  set.meshID = meshID;
  set.view = std::move(view);
  for (const auto& polygon : polygons)
    set.candidates.push_back(set.AddPolygon(polygon.data(), static_cast<int32_t>(polygon.size())));
  return set;
}

// A square in the xy plane at depth z, from -h to h, with a centre vertex 4 (not a corner).
std::vector<float> Square(float h, float z) {
  return {-h, -h, z, h, -h, z, h, h, z, -h, h, z, 0.0f, 0.0f, z};
}

struct TwoQuads : testing::Test {
  void SetUp() override {
    sets.push_back(MakeSet(1, Square(0.5f, 0.1f), {{0, 1, 2, 3}}));  // nearer
    sets.push_back(MakeSet(2, Square(0.8f, 0.6f), {{0, 1, 2, 3}}));  // farther, larger
    grid.Initialize(QTV_CullingGrid::GetSizeFor(2));
    ASSERT_TRUE(grid.Build(sets, nullptr));
  }
  bool Occluded(uint32_t mesh, int32_t vertex, bool outsideVisible = true) {
    return grid.IsOccluded(mesh, vertex, sets[mesh - 1].GetPosition(vertex), outsideVisible);
  }
  std::vector<QTV_CullingPolygons> sets;
  QTV_CullingGrid grid;
};

}  // namespace

TEST(CullingGridSize, GrowsWithTheSquareRootWithinLimits) {
  const struct {
    int64_t polygons;
    int32_t size;
  } cases[] = {{0, 10}, {1, 10}, {6, 10}, {9, 12}, {100, 40}, {1000000, 2000}, {250000, 2000}, {200000, 1788}};
  for (const auto& c : cases) EXPECT_EQ(QTV_CullingGrid::GetSizeFor(c.polygons), c.size) << c.polygons;
}

TEST_F(TwoQuads, TheNearerQuadHidesTheFartherVertexOnly) {
  EXPECT_TRUE(Occluded(2, 4));  // behind the nearer quad's centre
  for (int32_t v = 0; v < 5; ++v) EXPECT_FALSE(Occluded(1, v)) << v;
  EXPECT_FALSE(Occluded(2, 0));  // the farther quad's corners lie beside the nearer one
}

TEST_F(TwoQuads, OutsideTheGridDependsOnTheCaller) {
  const float outside[3] = {1.5f, 0.0f, 0.9f};
  EXPECT_FALSE(grid.IsOccluded(3, 0, outside, true));
  EXPECT_TRUE(grid.IsOccluded(3, 0, outside, false));
  const float inGridBeyondView[3] = {0.79f, 0.0f, 0.55f};
  EXPECT_FALSE(grid.IsOccluded(3, 0, inGridBeyondView, false));  // in front of the farther quad, beside the nearer
}

TEST_F(TwoQuads, PointsInFrontOrLevelAreNotHidden) {
  const float level[3] = {0.0f, 0.0f, 0.1f};
  const float front[3] = {0.0f, 0.0f, 0.05f};
  const float onEdge[3] = {0.5f, 0.0f, 0.3f};  // on the nearer quad's edge in x and y, behind it
  EXPECT_FALSE(grid.IsOccluded(3, 0, level, true));
  EXPECT_FALSE(grid.IsOccluded(3, 0, front, true));
  EXPECT_TRUE(grid.IsOccluded(3, 0, onEdge, true));
}

TEST_F(TwoQuads, OwnCornersDoNotHideTheirVertex) {
  std::vector<QTV_CullingPolygons> own;
  own.push_back(MakeSet(7, {-1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f, 0, 0, 0.2f}, {{0, 1, 2, 3}, {4, 0, 1}}));
  QTV_CullingGrid g;
  g.Initialize(10);
  ASSERT_TRUE(g.Build(own, nullptr));
  const float atZero[3] = {-1.0f, -1.0f, 0.5f};
  EXPECT_FALSE(g.IsOccluded(7, 0, atZero, true));
  // Another mesh's point at the same place behind the triangle is hidden by it.
  const float behindTriangle[3] = {-0.4f, -0.6f, 0.45f};
  EXPECT_TRUE(g.IsOccluded(8, 0, behindTriangle, true));
  EXPECT_FALSE(g.IsOccluded(7, 0, behindTriangle, true));  // vertex 0 is a corner of both
}

TEST(CullingGrid, DegenerateTrianglesHideNothing) {
  std::vector<QTV_CullingPolygons> sets;
  sets.push_back(MakeSet(1, {-0.5f, -0.5f, 0.1f, 0.5f, 0.5f, 0.1f, 0.0f, 0.0f, 0.1f}, {{0, 1, 2}}));
  QTV_CullingGrid grid;
  grid.Initialize(10);
  ASSERT_TRUE(grid.Build(sets, nullptr));
  const float behind[3] = {0.0f, 0.0f, 0.5f};
  EXPECT_FALSE(grid.IsOccluded(2, 0, behind, true));
}

TEST(CullingGrid, AnAbortedBuildLeavesAnEmptyGrid) {
  struct Always : QTV_CullingGridAbort {
    bool ShouldAbortGrid() override { return true; }
  } abort;
  std::vector<QTV_CullingPolygons> sets;
  sets.push_back(MakeSet(1, Square(0.5f, 0.1f), {{0, 1, 2, 3}}));
  QTV_CullingGrid grid;
  grid.Initialize(10);
  EXPECT_FALSE(grid.Build(sets, &abort));
  const float behind[3] = {0.0f, 0.0f, 0.5f};
  EXPECT_FALSE(grid.IsOccluded(2, 0, behind, true));
  EXPECT_TRUE(grid.IsOccluded(2, 0, behind, false));
}

TEST(CornerFacingWeight, FadesBetween89And89Point9Degrees) {
  const double degree = std::acos(-1.0) / 180.0;
  EXPECT_FLOAT_EQ(QTV_CornerFacingWeightFromDot(1.0), 1.0f);
  EXPECT_NEAR(QTV_CornerFacingWeightFromDot(std::cos(89.0 * degree)), 1.0f, 1e-4);
  EXPECT_NEAR(QTV_CornerFacingWeightFromDot(std::cos(89.9 * degree)), 0.0f, 1e-4);
  EXPECT_NEAR(QTV_CornerFacingWeightFromDot(std::cos(89.5 * degree)), 0.4444f, 1e-3);
  EXPECT_FLOAT_EQ(QTV_CornerFacingWeightFromDot(-0.5), 0.0f);
}
