#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "spatial/QTV_PointKdTree.h"
#include "qtv_test_data.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Box {
  float min[3];
  float max[3];
};

QTV_KdPoint MakePoint(float x, float y, float z, int index, uint8_t tag = 0) {
  QTV_KdPoint p;
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  p.index = index;
  p.tag = tag;
  return p;
}

// Runs the two-pass fill; answers Build's result (false also when AllocatePoints fails).
bool Fill(QTV_PointKdTree& tree, const std::vector<QTV_KdPoint>& points, const int n[3], const Box& box,
          float margin) {
  tree.SetGridSize(n[0], n[1], n[2]);
  tree.SetBounds(box.min, box.max);
  tree.SetMargin(margin);
  tree.SetUseMargin(true);
  for (const QTV_KdPoint& p : points) tree.CountPoint(p.position);
  if (!tree.AllocatePoints()) return false;
  for (const QTV_KdPoint& p : points) tree.AddPoint(p);
  return tree.Build();
}

// The distance measure of the tree, computed the same way, so that results compare exactly.
float SquaredDistance(const QTV_KdPoint& item, const float p[3]) {
  const float dx = item.position[0] - p[0];
  const float dy = item.position[1] - p[1];
  const float dz = item.position[2] - p[2];
  return dx * dx + dy * dy + dz * dz;
}

float BruteNearest(const std::vector<QTV_KdPoint>& points, const float p[3], int tag) {
  float best = kInf;
  for (const QTV_KdPoint& item : points) {
    if (item.tag != tag) continue;
    const float f = SquaredDistance(item, p);
    if (f < best) best = f;
  }
  return best;
}

std::vector<QTV_KdPoint> RandomPoints(int count, const Box& box, uint32_t seed, int tags = 1) {
  std::mt19937 rng(seed);
  std::vector<QTV_KdPoint> points;
  points.reserve(count);
  for (int i = 0; i < count; ++i) {
    float c[3];
    for (int a = 0; a < 3; ++a) {
      std::uniform_real_distribution<float> u(box.min[a], box.max[a]);
      c[a] = u(rng);
    }
    points.push_back(MakePoint(c[0], c[1], c[2], i, static_cast<uint8_t>(i % tags)));
  }
  return points;
}

// Queries `queries` random positions in the box widened by a quarter of its
// size, and checks that the nearest point is found whenever it lies within
// the bound (reach covering the grid, or the bound under one cell).
void ExpectNearestFound(const QTV_PointKdTree& tree, const std::vector<QTV_KdPoint>& points, Box box,
                        int queries, float bound, int reach, int tags, uint32_t seed) {
  std::mt19937 rng(seed);
  QTV_KdResultList result(3);
  int checked = 0;
  for (int q = 0; q < queries; ++q) {
    float p[3];
    for (int a = 0; a < 3; ++a) {
      const float extra = (box.max[a] - box.min[a]) * 0.25f;
      std::uniform_real_distribution<float> u(box.min[a] - extra, box.max[a] + extra);
      p[a] = u(rng);
    }
    // Every other query sits next to a stored point, where near misses are likeliest.
    if (q % 2 == 1 && !points.empty()) {
      const QTV_KdPoint& near = points[rng() % points.size()];
      std::uniform_real_distribution<float> jitter(-1e-3f, 1e-3f);
      for (int a = 0; a < 3; ++a) p[a] = near.position[a] + jitter(rng);
    }
    const int tag = static_cast<int>(rng() % tags);
    tree.FindNearest(result, p, bound, tag, reach, false);
    const float expected = BruteNearest(points, p, tag);
    if (!(expected < bound)) continue;
    ++checked;
    ASSERT_GE(result.Filled(), 1) << "query " << q << " at " << p[0] << "," << p[1] << "," << p[2];
    ASSERT_EQ(result.Distance(0), expected)
        << "query " << q << " at " << p[0] << "," << p[1] << "," << p[2] << " found index "
        << result.Point(0)->index;
    EXPECT_EQ(result.Point(0)->tag, tag);
    EXPECT_EQ(SquaredDistance(*result.Point(0), p), result.Distance(0));
    for (int s = 1; s < result.Filled(); ++s) EXPECT_LE(result.Distance(s - 1), result.Distance(s));
  }
  EXPECT_GT(checked, queries / 4) << "too few queries had a point within the bound";
}

// The "v x y z" lines of an OBJ file.
std::vector<QTV_KdPoint> ReadObjVertices(const std::string& path) {
  std::vector<QTV_KdPoint> points;
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return points;
  char line[512];
  while (std::fgets(line, sizeof line, file)) {
    float x = 0;
    float y = 0;
    float z = 0;
    if (line[0] == 'v' && line[1] == ' ' && std::sscanf(line + 2, "%f %f %f", &x, &y, &z) == 3) {
      points.push_back(MakePoint(x, y, z, static_cast<int>(points.size())));
    }
  }
  std::fclose(file);
  return points;
}

Box BoundsOf(const std::vector<QTV_KdPoint>& points) {
  Box box = {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
  for (const QTV_KdPoint& p : points) {
    for (int a = 0; a < 3; ++a) {
      box.min[a] = std::fmin(box.min[a], p.position[a]);
      box.max[a] = std::fmax(box.max[a], p.position[a]);
    }
  }
  return box;
}

const Box kUnitBox = {{0, 0, 0}, {1, 1, 1}};

}  // namespace

// ---- Against brute force ----

struct RandomCase {
  const char* name;
  int n[3];
  float marginCells;  // margin in cell sizes
  bool fullReach;     // reach over the whole grid with no bound, else reach 1 within one cell
  int tags;
  Box box;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class PointKdTreeRandom : public testing::TestWithParam<RandomCase> {};

TEST_P(PointKdTreeRandom, FindsTheBruteForceNearest) {
  const RandomCase& c = GetParam();
  const std::vector<QTV_KdPoint> points = RandomPoints(20000, c.box, 7, c.tags);
  QTV_PointKdTree tree;
  const float cell = (c.box.max[0] - c.box.min[0]) / c.n[0];
  ASSERT_TRUE(Fill(tree, points, c.n, c.box, c.marginCells * cell));
  float bound = 1e30f;
  int reach = std::max(c.n[0], std::max(c.n[1], c.n[2]));
  if (!c.fullReach) {
    float smallest = FLT_MAX;
    for (int a = 0; a < 3; ++a) smallest = std::fmin(smallest, tree.GetCellSize(a));
    bound = 0.81f * smallest * smallest;  // 0.9 cell: a point within it lies in a neighbouring cell
    reach = 1;
  }
  ExpectNearestFound(tree, points, c.box, 3000, bound, reach, c.tags, 11);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, PointKdTreeRandom,
    testing::Values(RandomCase{"SingleCell", {1, 1, 1}, 0.0f, true, 1, kUnitBox},
                    RandomCase{"Grid8", {8, 8, 8}, 0.0f, true, 1, kUnitBox},
                    RandomCase{"Grid8Reach1", {8, 8, 8}, 0.0f, false, 1, kUnitBox},
                    RandomCase{"Grid8MarginReach1", {8, 8, 8}, 0.5f, false, 1, kUnitBox},
                    RandomCase{"Uneven", {3, 7, 2}, 0.25f, true, 1, kUnitBox},
                    RandomCase{"Tags", {6, 6, 6}, 0.0f, true, 3, kUnitBox},
                    // Distances above 1: a bound taken as its own square root would prune too much.
                    RandomCase{"LargeUnits", {8, 8, 8}, 0.0f, false, 1, {{-500, -500, -500}, {500, 500, 500}}},
                    RandomCase{"LargeUnitsFull", {5, 5, 5}, 0.0f, true, 1, {{0, 0, 0}, {2000, 2000, 2000}}},
                    RandomCase{"SmallUnits", {8, 8, 8}, 0.0f, false, 1, {{0, 0, 0}, {0.01f, 0.01f, 0.01f}}}),
    [](const testing::TestParamInfo<RandomCase>& info) { return std::string(info.param.name); });

// The neighbour cell's tree must be walked with the squared bound: with the
// bound's root (2 here against 24) the walk stops above the nearest point.
TEST(PointKdTree, NeighbourCellSearchUsesTheSquaredBound) {
  const std::vector<QTV_KdPoint> points = {
      MakePoint(0.0f, 0.0f, 0.0f, 0),  // own cell, 4.9 away
      MakePoint(5.1f, 9.0f, 0.0f, 1),  // neighbour root
      MakePoint(5.0f, 4.0f, 8.0f, 2),  // splits on y at 4
      MakePoint(5.0f, 4.5f, 0.0f, 3),  // nearest: behind the y = 4 plane, 4.5 away
  };
  const int n[3] = {2, 1, 1};
  const Box box = {{0, 0, 0}, {10, 10, 10}};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, box, 0.0f));
  const float p[3] = {4.9f, 0.0f, 0.0f};
  QTV_KdResultList result(1);
  tree.FindNearest(result, p, 1e30f, 0, 1, false);
  ASSERT_EQ(result.Filled(), 1);
  EXPECT_EQ(result.Point(0)->index, 3);
  EXPECT_EQ(result.Distance(0), BruteNearest(points, p, 0));
}

// ---- Real meshes ----

class PointKdTreeMesh : public testing::TestWithParam<const char*> {};

TEST_P(PointKdTreeMesh, VerticesAgainstBruteForce) {
  const std::vector<QTV_KdPoint> points = ReadObjVertices(QTV_TestDataFile(GetParam()));
  ASSERT_GT(points.size(), 100u) << GetParam();
  const Box box = BoundsOf(points);
  const int n[3] = {16, 16, 16};
  QTV_PointKdTree tree;
  // Vertices in file order: the trees take whatever shape that order gives.
  ASSERT_TRUE(Fill(tree, points, n, box, 0.0f));
  ExpectNearestFound(tree, points, box, 1500, 1e30f, 16, 1, 3);
  float smallest = FLT_MAX;
  for (int a = 0; a < 3; ++a) smallest = std::fmin(smallest, tree.GetCellSize(a));
  ExpectNearestFound(tree, points, box, 1500, 0.81f * smallest * smallest, 1, 1, 5);

  // Every vertex finds itself (or a coincident one) at distance 0.
  QTV_KdResultList result(1);
  for (size_t i = 0; i < points.size(); i += 7) {
    tree.FindNearest(result, points[i].position, 1e30f, 0, 1, false);
    ASSERT_EQ(result.Filled(), 1);
    ASSERT_EQ(result.Distance(0), 0.0f) << "vertex " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, PointKdTreeMesh,
                         testing::Values("/models/bunny/stanford-bunny.obj", "/models/spot/spot_triangulated.obj",
                                         "/models/beast/beast.obj"));

// ---- Grid placement ----

TEST(PointKdTree, FlatBoxAndOutsidePointsClampToTheGrid) {
  QTV_PointKdTree tree;
  tree.SetGridSize(4, 4, 4);
  const float lo[3] = {0, 0, 1};
  const float hi[3] = {4, 4, 1};  // flat in z
  tree.SetBounds(lo, hi);
  struct Row {
    float p[3];
    int i, j, k;
  };
  const Row rows[] = {
      {{0.5f, 0.5f, 1.0f}, 0, 0, 0},   {{3.5f, 2.5f, 7.0f}, 3, 2, 0},  // z index always 0
      {{-9.0f, 1.5f, -3.0f}, 0, 1, 0}, {{99.0f, 99.0f, 1.0f}, 3, 3, 0},  // outside: border cells
      {{4.0f, 2.0f, 1.0f}, 3, 2, 0},   {{1e30f, -1e30f, 1e30f}, 3, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(tree.FindCell(r.p), r.i + 4 * (r.j + 4 * r.k)) << r.p[0] << "," << r.p[1] << "," << r.p[2];
    tree.CountPoint(r.p);
  }
  EXPECT_EQ(tree.GetCellEntryCount(3 + 4 * 3), 1);
  EXPECT_EQ(tree.GetCellEntryCount(3 + 4 * 2), 2);
  EXPECT_EQ(tree.GetCellEntryCount(16), 0);  // z layer 1 never used
}

TEST(PointKdTree, MarginEntersAPointIntoBothCells) {
  const int n[3] = {2, 1, 1};
  const Box box = {{0, 0, 0}, {2, 1, 1}};
  const std::vector<QTV_KdPoint> points = {MakePoint(0.95f, 0.5f, 0.5f, 0)};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, box, 1.0f));  // one cell size
  EXPECT_EQ(tree.GetCellEntryCount(0), 1);
  EXPECT_EQ(tree.GetCellEntryCount(1), 1);
  QTV_KdResultList result(1);
  for (float x : {0.2f, 1.8f}) {
    const float p[3] = {x, 0.5f, 0.5f};
    tree.FindNearest(result, p, 1e30f, 0, 0, false);  // own cell only
    ASSERT_EQ(result.Filled(), 1) << x;
    EXPECT_EQ(result.Point(0)->index, 0);
  }
  // Without the margin the right-hand cell is empty.
  QTV_PointKdTree plain;
  ASSERT_TRUE(Fill(plain, points, n, box, 0.0f));
  const float right[3] = {1.8f, 0.5f, 0.5f};
  plain.FindNearest(result, right, 1e30f, 0, 0, false);
  EXPECT_EQ(result.Filled(), 0);
}

// ---- Queries ----

TEST(PointKdTree, EqualDistancesKeepTheFirstMet) {
  const std::vector<QTV_KdPoint> points = {MakePoint(1, 0, 0, 0), MakePoint(-1, 0, 0, 1), MakePoint(0, 3, 0, 2)};
  const int n[3] = {1, 1, 1};
  const Box box = {{-4, -4, -4}, {4, 4, 4}};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, box, 0.0f));
  QTV_KdResultList result(4);
  const float p[3] = {0, 0, 0};
  tree.FindNearest(result, p, 1e30f, 0, 0, false);
  ASSERT_EQ(result.Filled(), 3);
  EXPECT_EQ(result.Point(0)->index, 0);
  EXPECT_EQ(result.Point(1)->index, 1);
  EXPECT_EQ(result.Point(2)->index, 2);
  EXPECT_EQ(result.Distance(2), 9.0f);
  EXPECT_EQ(result.Point(3), nullptr);
  EXPECT_EQ(result.Distance(3), 1e30f);
}

TEST(PointKdTree, TagsReachAndShell) {
  // Cells 1 x 3 x 3 in size, a row along x through the middle of the grid; points with tag 1.
  const std::vector<QTV_KdPoint> points = {
      MakePoint(0.5f, 4.5f, 4.5f, 0, 1),  // cell (0, 1, 1), 2.45 away
      MakePoint(2.5f, 4.5f, 5.9f, 2, 1),  // own cell (2, 1, 1), about 1.47 away
      MakePoint(3.05f, 4.5f, 4.5f, 3, 1),  // cell (3, 1, 1), 0.1 away
      MakePoint(4.1f, 4.5f, 4.5f, 4, 1),  // cell (4, 1, 1), 1.15 away
  };
  const int n[3] = {5, 3, 3};
  const Box box = {{0, 0, 0}, {5, 9, 9}};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, box, 0.0f));
  QTV_KdResultList result(1);
  const float p[3] = {2.95f, 4.5f, 4.5f};

  tree.FindNearest(result, p, 1e30f, 0, 5, false);  // no point has tag 0
  EXPECT_EQ(result.Filled(), 0);
  EXPECT_EQ(result.Point(0), nullptr);

  tree.FindNearest(result, p, 1e30f, 1, 0, false);  // reach 0: own cell only
  ASSERT_EQ(result.Filled(), 1);
  EXPECT_EQ(result.Point(0)->index, 2);

  tree.FindNearest(result, p, 1e30f, 1, 1, false);
  ASSERT_EQ(result.Filled(), 1);
  EXPECT_EQ(result.Point(0)->index, 3);

  // The shell of reach 2 leaves out the cells one step away, such as (3, 1, 1).
  tree.FindNearest(result, p, 1e30f, 1, 2, true);
  ASSERT_EQ(result.Filled(), 1);
  EXPECT_EQ(result.Point(0)->index, 4);
  // Cells farther than the nearest distance found so far are passed over,
  // so a longer list holds only the points met: cell 0's point is not.
  QTV_KdResultList three(3);
  tree.FindNearest(three, p, 1e30f, 1, 2, true);
  ASSERT_EQ(three.Filled(), 2);
  EXPECT_EQ(three.Point(0)->index, 4);
  EXPECT_EQ(three.Point(1)->index, 2);
}

// ---- Protocol faults ----

TEST(PointKdTree, AddsThatDoNotMatchTheCountsFailToBuild) {
  const std::vector<QTV_KdPoint> points = RandomPoints(50, kUnitBox, 3);
  const int n[3] = {3, 3, 3};
  const float p[3] = {0.5f, 0.5f, 0.5f};
  QTV_KdResultList result(1);
  for (int extra : {-1, 1}) {
    QTV_PointKdTree tree;
    tree.SetGridSize(3, 3, 3);
    tree.SetBounds(kUnitBox.min, kUnitBox.max);
    for (const QTV_KdPoint& q : points) tree.CountPoint(q.position);
    ASSERT_TRUE(tree.AllocatePoints());
    const size_t adds = points.size() + extra;
    for (size_t i = 0; i < adds; ++i) tree.AddPoint(points[i % points.size()]);
    EXPECT_FALSE(tree.Build()) << extra;
    tree.FindNearest(result, p, 1e30f, 0, 3, false);
    EXPECT_EQ(result.Filled(), 0) << "a failed build answers no query";
  }
  // Points moved between the passes land in other cells.
  QTV_PointKdTree moved;
  moved.SetGridSize(n[0], n[1], n[2]);
  moved.SetBounds(kUnitBox.min, kUnitBox.max);
  for (const QTV_KdPoint& q : points) moved.CountPoint(q.position);
  ASSERT_TRUE(moved.AllocatePoints());
  for (QTV_KdPoint q : points) {
    q.position[0] = 1.0f - q.position[0];
    moved.AddPoint(q);
  }
  EXPECT_FALSE(moved.Build());
}

TEST(PointKdTree, RebuildAndReuse) {
  const int n[3] = {4, 4, 4};
  QTV_PointKdTree tree;
  const std::vector<QTV_KdPoint> first = RandomPoints(3000, kUnitBox, 21);
  ASSERT_TRUE(Fill(tree, first, n, kUnitBox, 0.1f));
  ASSERT_TRUE(tree.Build());  // a second Build relinks from scratch
  ExpectNearestFound(tree, first, kUnitBox, 400, 1e30f, 4, 1, 2);
  // A new fill of the same tree with other points.
  const Box other = {{-3, 2, 0}, {-1, 5, 9}};
  const std::vector<QTV_KdPoint> second = RandomPoints(1000, other, 22);
  ASSERT_TRUE(Fill(tree, second, n, other, 0.0f));
  EXPECT_EQ(tree.GetPointCount(), 1000);
  ExpectNearestFound(tree, second, other, 400, 1e30f, 4, 1, 3);
}

TEST(PointKdTree, ListLikeTreeFromSortedPoints) {
  // Points added in ascending order on every axis form one long chain.
  std::vector<QTV_KdPoint> points;
  for (int i = 0; i < 5000; ++i) {
    const float t = i / 5000.0f;
    points.push_back(MakePoint(t, t, t, i));
  }
  const int n[3] = {1, 1, 1};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, kUnitBox, 0.0f));
  ExpectNearestFound(tree, points, kUnitBox, 300, 1e30f, 1, 1, 4);
}

// ---- Bad input ----

TEST(PointKdTree, BadGridSizesLeaveNoGrid) {
  const int sizes[][3] = {{0, 4, 4}, {4, -1, 4}, {2000, 2000, 2000}, {INT32_MAX, 2, 1}};
  const float p[3] = {0.5f, 0.5f, 0.5f};
  for (const auto& s : sizes) {
    QTV_PointKdTree tree;
    tree.SetGridSize(s[0], s[1], s[2]);
    tree.SetBounds(kUnitBox.min, kUnitBox.max);
    EXPECT_EQ(tree.GetCellCount(), 0);
    EXPECT_EQ(tree.FindCell(p), -1);
    tree.CountPoint(p);
    EXPECT_FALSE(tree.AllocatePoints());
    tree.AddPoint(MakePoint(0.5f, 0.5f, 0.5f, 0));
    EXPECT_FALSE(tree.Build());
    QTV_KdResultList result(2);
    tree.FindNearest(result, p, 1e30f, 0, 1, false);
    EXPECT_EQ(result.Filled(), 0);
  }
}

TEST(PointKdTree, AddWithoutAllocateIsIgnored) {
  QTV_PointKdTree tree;
  tree.SetGridSize(2, 2, 2);
  tree.SetBounds(kUnitBox.min, kUnitBox.max);
  const QTV_KdPoint q = MakePoint(0.2f, 0.2f, 0.2f, 0);
  tree.CountPoint(q.position);
  tree.AddPoint(q);
  EXPECT_EQ(tree.GetPoint(0), nullptr);
  EXPECT_FALSE(tree.Build());
}

TEST(PointKdTree, EmptyPointSet) {
  QTV_PointKdTree tree;
  const int n[3] = {3, 3, 3};
  ASSERT_TRUE(Fill(tree, {}, n, kUnitBox, 0.0f));
  QTV_KdResultList result(2);
  const float p[3] = {0.5f, 0.5f, 0.5f};
  tree.FindNearest(result, p, 1e30f, 0, 3, false);
  EXPECT_EQ(result.Filled(), 0);
  // A tree that was never filled answers nothing either.
  QTV_PointKdTree blank;
  blank.FindNearest(result, p, 1e30f, 0, 3, false);
  EXPECT_EQ(result.Filled(), 0);
}

TEST(PointKdTree, PointsThatAreNotFiniteAreStoredButNeverFound) {
  std::vector<QTV_KdPoint> points = RandomPoints(500, kUnitBox, 9);
  points[0].position[0] = kNaN;
  points[10].position[1] = kInf;
  points[20].position[2] = -kInf;
  points[30] = MakePoint(kNaN, kNaN, kNaN, 30);
  points.push_back(MakePoint(1e30f, 1e30f, 1e30f, 500));  // finite, far beyond the box
  points.push_back(MakePoint(-FLT_MAX, FLT_MAX, 0.5f, 501));
  const int n[3] = {4, 4, 4};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, kUnitBox, 0.05f));
  ASSERT_NE(tree.GetPoint(30), nullptr);
  EXPECT_TRUE(std::isnan(tree.GetPoint(30)->position[0]));
  EXPECT_EQ(tree.GetPoint(501)->index, 501);
  ExpectNearestFound(tree, points, kUnitBox, 600, 1e30f, 4, 1, 8);
}

TEST(PointKdTree, BadQueriesFindNothing) {
  const std::vector<QTV_KdPoint> points = RandomPoints(200, kUnitBox, 5);
  const int n[3] = {2, 2, 2};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, kUnitBox, 0.0f));
  struct Row {
    float p[3];
    float bound;
  };
  const Row rows[] = {
      {{kNaN, 0.5f, 0.5f}, 1e30f}, {{0.5f, kInf, 0.5f}, 1e30f}, {{0.5f, 0.5f, -kInf}, 1e30f},
      {{0.5f, 0.5f, 0.5f}, -1.0f}, {{0.5f, 0.5f, 0.5f}, kNaN},  {{0.5f, 0.5f, 0.5f}, -kInf},
  };
  QTV_KdResultList result(2);
  for (const Row& r : rows) {
    tree.FindNearest(result, r.p, r.bound, 0, 2, false);
    EXPECT_EQ(result.Filled(), 0) << r.p[0] << "," << r.p[1] << "," << r.p[2] << " bound " << r.bound;
  }
  // Empty and negative-sized result lists take no point.
  for (int k : {0, -3}) {
    QTV_KdResultList none(k);
    EXPECT_EQ(none.Count(), 0);
    tree.FindNearest(none, rows[0].p, 1e30f, 0, 2, false);
    tree.FindNearest(none, points[0].position, 1e30f, 0, 2, false);
  }
  // Huge positions and reach are fine: the nearest point is found.
  const float far[3] = {1e30f, -1e30f, 3e38f};
  tree.FindNearest(result, far, kInf, 0, INT32_MAX, false);
  EXPECT_EQ(result.Filled(), 0) << "every squared distance overflows";
  const float outside[3] = {40.0f, -7.0f, 3.0f};
  tree.FindNearest(result, outside, kInf, 0, INT32_MAX, true);
  ASSERT_GE(result.Filled(), 1);
  EXPECT_EQ(result.Distance(0), BruteNearest(points, outside, 0));
}

TEST(PointKdTree, ZeroBoundFindsAPointAtThePosition) {
  // The target lies on the root's x plane, below it: a walk that stops at
  // equal plane distances would never reach it.
  const std::vector<QTV_KdPoint> points = {MakePoint(1, 0, 0, 0), MakePoint(1, 1, 1, 1), MakePoint(0, 2, 0, 2)};
  const int n[3] = {1, 1, 1};
  QTV_PointKdTree tree;
  ASSERT_TRUE(Fill(tree, points, n, {{0, 0, 0}, {2, 2, 2}}, 0.0f));
  QTV_KdResultList result(1);
  const float p[3] = {1, 1, 1};
  tree.FindNearest(result, p, 0.0f, 0, 1, false);
  ASSERT_EQ(result.Filled(), 1);
  EXPECT_EQ(result.Point(0)->index, 1);
  EXPECT_EQ(result.Distance(0), 0.0f);
}

TEST(PointKdTree, BadBoundsAndMargins) {
  const std::vector<QTV_KdPoint> points = RandomPoints(2000, kUnitBox, 13);
  const int n[3] = {4, 4, 4};
  const Box boxes[] = {
      {{1, 1, 1}, {0, 0, 0}},                  // reversed
      {{kNaN, 0, 0}, {1, kNaN, 1}},            // NaN: flat axes
      {{-kInf, 0, 0}, {1, kInf, 1}},           // infinite extents
      {{-FLT_MAX, 0, 0}, {FLT_MAX, 1, 1}},     // extent overflows
      {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},  // a single point
  };
  for (const Box& box : boxes) {
    for (float margin : {-1.0f, kNaN, 0.3f}) {
      QTV_PointKdTree tree;
      ASSERT_TRUE(Fill(tree, points, n, box, margin));
      EXPECT_GE(tree.GetMargin(), 0.0f);
      EXPECT_EQ(tree.GetMarginSquared(), tree.GetMargin() * tree.GetMargin());
      ExpectNearestFound(tree, points, kUnitBox, 200, 1e30f, 4, 1, 6);
    }
  }
  // An infinite margin enters every point into every cell.
  QTV_PointKdTree wide;
  ASSERT_TRUE(Fill(wide, points, n, kUnitBox, kInf));
  EXPECT_EQ(wide.GetCellEntryCount(0), 2000);
  ExpectNearestFound(wide, points, kUnitBox, 200, 1e30f, 0, 1, 7);
}
