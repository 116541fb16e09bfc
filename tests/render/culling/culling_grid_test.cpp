/*
 * Checks which points a culling grid reports as hidden behind candidate polygons, and how a
 * corner's weight fades near a right angle. Small hand-made scenes pin down single rules: strictly
 * behind, own corners, points outside, flat triangles and an aborted build. A brute-force second
 * implementation then answers the same queries on random scenes, and the two must agree on each
 * one. In these tests a grid is sized with Initialize, filled with Build and then queried, in that
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "culling/QTV_CornerFacingWeight.h"
#include "culling/QTV_CullingGrid.h"

namespace {

// A mesh share with the given view positions and quads (4 vertex indices each); every quad a candidate.
QTV_CullingPolygons MakeSet(uint32_t meshID, std::vector<float> view, const std::vector<std::vector<int32_t>>& polygons) {
  // AddPolygon returns the polygon's index within the set, and that index is what the candidate
  // list holds.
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
    // The size is set before Build. If Build fails, the ASSERT makes a fatal failure in SetUp, and
    // gtest then skips the test body.
    grid.Initialize(QTV_CullingGrid::GetSizeFor(2));
    ASSERT_TRUE(grid.Build(sets, nullptr));
  }
  // The position is looked up in sets[mesh - 1], so this works for meshes 1 and 2 alone; tests
  // with other ids call the grid directly.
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
  // The expected sizes fit four times the square root, cut to a whole number and held within 10 to
  // 2000: 200000 gives 1788.85, so 1788; 6 gives 9.8 and is raised to 10; 1000000 gives 4000 and
  // is capped.
  for (const auto& c : cases) EXPECT_EQ(QTV_CullingGrid::GetSizeFor(c.polygons), c.size) << c.polygons;
}

TEST_F(TwoQuads, TheNearerQuadHidesTheFartherVertexOnly) {
  EXPECT_TRUE(Occluded(2, 4));  // behind the nearer quad's centre
  // Vertices 0 to 3 are the quad's own corners. Vertex 4 is not, but it lies in the quad's plane
  // and so is not behind it.
  for (int32_t v = 0; v < 5; ++v) EXPECT_FALSE(Occluded(1, v)) << v;
  EXPECT_FALSE(Occluded(2, 0));  // the farther quad's corners lie beside the nearer one
}

TEST_F(TwoQuads, OutsideTheGridDependsOnTheCaller) {
  // The quads reach 0.8 and the grid a little further, so x = 1.5 falls outside it and the flag
  // alone decides. Mesh 3 owns no polygon here, which keeps the own-corner rule out of the answer.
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
  // At (-0.4, -0.6) the triangle 4, 0, 1 has depth 0.2 + 0.6 * 0.3 = 0.38, in front of the 0.45
  // queried below, while the quad at 0.5 is behind that point. The triangle is thus the one
  // possible occluder.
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
  // The three corners lie on the line x = y. The point tested is inside their bounding box and
  // behind it, so a box test alone would wrongly hide it.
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
  // A finished build would hide this point behind the square. With the grid empty, the answer
  // follows the flag, as for a point outside.
  const float behind[3] = {0.0f, 0.0f, 0.5f};
  EXPECT_FALSE(grid.IsOccluded(2, 0, behind, true));
  EXPECT_TRUE(grid.IsOccluded(2, 0, behind, false));
}

TEST(CornerFacingWeight, FadesBetween89And89Point9Degrees) {
  const double degree = std::acos(-1.0) / 180.0;
  EXPECT_FLOAT_EQ(QTV_CornerFacingWeightFromDot(1.0), 1.0f);
  EXPECT_NEAR(QTV_CornerFacingWeightFromDot(std::cos(89.0 * degree)), 1.0f, 1e-4);
  EXPECT_NEAR(QTV_CornerFacingWeightFromDot(std::cos(89.9 * degree)), 0.0f, 1e-4);
  // Halfway values follow the angle: (89.9 - 89.5) / (89.9 - 89) = 0.4 / 0.9 = 0.4444.
  EXPECT_NEAR(QTV_CornerFacingWeightFromDot(std::cos(89.5 * degree)), 0.4444f, 1e-3);
  EXPECT_FLOAT_EQ(QTV_CornerFacingWeightFromDot(-0.5), 0.0f);
}

namespace {

// The grid's rule written plainly: every candidate in turn, its cell range
// from the grid box, then the box, depth, own-corner and fan tests.
class PlainGrid {
 public:
  // The first pass finds the box around the candidates' corners, the second turns each candidate's
  // extent into cells of that box, so it needs the finished bounds. The sets are kept by pointer
  // and must outlive this object unchanged.
  PlainGrid(const std::vector<QTV_CullingPolygons>& sets, int32_t n) : n_(n) {
    for (const QTV_CullingPolygons& set : sets)
      for (int32_t polygon : set.candidates)
        for (int32_t c = set.cornerStart[polygon]; c < set.cornerStart[polygon + 1]; ++c)
          for (int axis = 0; axis < 3; ++axis) {
            // The running bound is the first argument on purpose: std::min and std::max return it
            // when the comparison with a NaN is false, so an undefined coordinate leaves the
            // bounds alone.
            min_[axis] = std::min(min_[axis], set.GetPosition(set.corners[c])[axis]);
            max_[axis] = std::max(max_[axis], set.GetPosition(set.corners[c])[axis]);
          }
    for (int axis = 0; axis < 3; ++axis) {
      // The margin keeps the outermost corners strictly inside, as a scaled coordinate equal to n_
      // counts as outside. A span from -0.8 to 0.8 grows to 0.8016 on either side.
      const float margin = 0.001f * (max_[axis] - min_[axis]);
      min_[axis] -= margin;
      max_[axis] += margin;
    }
    // Each candidate's box and cell range, worked out once: the queries
    // below read them for every candidate.
    const float ex = max_[0] - min_[0], ey = max_[1] - min_[1];
    for (const QTV_CullingPolygons& set : sets)
      for (int32_t polygon : set.candidates) {
        Candidate k;
        k.set = &set;
        k.begin = set.cornerStart[polygon];
        k.end = set.cornerStart[polygon + 1];
        // An empty polygon has no first corner to start the box from.
        if (k.begin == k.end) continue;
        for (int axis = 0; axis < 3; ++axis) k.lo[axis] = k.hi[axis] = set.GetPosition(set.corners[k.begin])[axis];
        for (int32_t c = k.begin + 1; c < k.end; ++c)
          for (int axis = 0; axis < 3; ++axis) {
            k.lo[axis] = std::min(k.lo[axis], set.GetPosition(set.corners[c])[axis]);
            k.hi[axis] = std::max(k.hi[axis], set.GetPosition(set.corners[c])[axis]);
          }
        const float vx0 = (k.lo[0] - min_[0]) / ex * n_, vx1 = (k.hi[0] - min_[0]) / ex * n_;
        const float vy0 = (k.lo[1] - min_[1]) / ey * n_, vy1 = (k.hi[1] - min_[1]) / ey * n_;
        // Both ends are inclusive and the upper one is rounded up: an extent from 2.3 to 4.6
        // covers columns 2 to 5. The exact box test in IsOccluded trims the surplus.
        k.column0 = Floor(vx0);
        k.column1 = Ceil(vx1);
        k.row0 = Floor(vy0);
        k.row1 = Ceil(vy1);
        candidates_.push_back(k);
      }
  }

  bool IsOccluded(uint32_t meshID, int32_t vertex, const float p[3], bool outsideCountsVisible) const {
    if (!outsideCountsVisible && (p[0] < -1.0f || p[0] > 1.0f || p[1] < -1.0f || p[1] > 1.0f)) return true;
    const float ex = max_[0] - min_[0], ey = max_[1] - min_[1];
    const float fx = ex > 0.0f ? (p[0] - min_[0]) / ex * n_ : -1.0f;
    const float fy = ey > 0.0f ? (p[1] - min_[1]) / ey * n_ : -1.0f;
    // The negated comparisons also catch NaN, before the casts below. Values between -1 and 0 pass
    // and are truncated to cell 0. With no candidates the spans are negative, so each point ends
    // here.
    if (!(fx > -1.0f) || !(fy > -1.0f) || fx >= float(n_) || fy >= float(n_)) return !outsideCountsVisible;
    const int32_t column = static_cast<int32_t>(fx), row = static_cast<int32_t>(fy);
    for (const Candidate& k : candidates_) {
      if (column < k.column0 || column > k.column1 || row < k.row0 || row > k.row1) continue;
      const QTV_CullingPolygons& set = *k.set;
      const int32_t begin = k.begin, end = k.end;
      const float* lo = k.lo;
      const float* hi = k.hi;
      const float t = 1e-6f;
      // No upper depth limit is tested, since a point far behind can still be hidden. A NaN bound
      // fails these comparisons and so does not reject the polygon.
      if (p[0] < lo[0] - t || p[0] > hi[0] + t || p[1] < lo[1] - t || p[1] > hi[1] + t || lo[2] - t > p[2]) continue;
      // A matching corner exempts the whole polygon, not just the fan triangles that touch it. The
      // match is by mesh id and index, so it also holds across sets sharing an id.
      if (set.meshID == meshID && std::count(&set.corners[begin], &set.corners[0] + end, vertex)) continue;
      const float* a = set.GetPosition(set.corners[begin]);
      // The fan turns around the first corner: five corners give three triangles, one or two give
      // none.
      for (int32_t i = begin + 2; i < end; ++i) {
        const float* b = set.GetPosition(set.corners[i - 1]);
        const float* c = set.GetPosition(set.corners[i]);
        const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        const double d[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The normal is turned towards growing depth, so a positive product below means behind,
        // whichever way the polygon winds.
        if (n[2] < 0.0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
        if (!(d[0] * n[0] + d[1] * n[1] + d[2] * n[2] > 1e-10)) continue;
        const double aa = e1[0] * e1[0] + e1[1] * e1[1], cc = e2[0] * e2[0] + e2[1] * e2[1];
        const double bb = e1[0] * e2[0] + e1[1] * e2[1], det = aa * cc - bb * bb;
        // In x and y, det is the square of twice the projected area; a triangle seen edge-on would
        // make the divisions below meaningless.
        if (std::fabs(det) < 1e-30) continue;
        const double d1 = d[0] * e1[0] + d[1] * e1[1], d2 = d[0] * e2[0] + d[1] * e2[1];
        const double s = (d2 * aa - d1 * bb) / det, r = (d1 * cc - d2 * bb) / det;
        // r and s are the weights of e1 and e2 in the projection. For the point (0.5, 0) on the
        // edge of the square of half-width 0.5, both are 0.5 and their sum is 1, which the small
        // slack still accepts.
        if (s > -1e-5 && r > -1e-5 && s + r < 1.00001) return true;
      }
    }
    return false;
  }

 private:
  // Not greater than zero covers NaN as well as negatives, giving cell 0 before any cast. From n_
  // - 1 upwards the last cell is taken: with n_ = 10, 9.2 gives 9 here and in Ceil.
  int32_t Floor(float v) const { return !(v > 0.0f) ? 0 : v >= float(n_ - 1) ? n_ - 1 : static_cast<int32_t>(std::floor(v)); }
  int32_t Ceil(float v) const { return !(v > 0.0f) ? 0 : v >= float(n_ - 1) ? n_ - 1 : static_cast<int32_t>(std::ceil(v)); }

  struct Candidate {
    const QTV_CullingPolygons* set = nullptr;
    int32_t begin = 0, end = 0;
    float lo[3], hi[3];
    int32_t column0 = 0, column1 = 0, row0 = 0, row1 = 0;
  };

  int32_t n_;
  // The bounds start inverted, so a scene without candidates keeps a negative span.
  float min_[3] = {2.0f, 2.0f, 2.0f}, max_[3] = {-2.0f, -2.0f, -2.0f};
  std::vector<Candidate> candidates_;
};

// Random scenes: several sets (two sharing a mesh id), polygons of 0 to 6
// corners, some left out of the candidates, small and large ones, shared
// coordinates and undefined positions.
std::vector<QTV_CullingPolygons> RandomScene(uint32_t seed, int32_t polygons, float size) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> place(-1.2f, 1.2f), depth(-1.0f, 1.0f), spread(-size, size);
  std::vector<QTV_CullingPolygons> sets(3);
  for (size_t s = 0; s < sets.size(); ++s) {
    QTV_CullingPolygons& set = sets[s];
    // The ids are 1, 2 and 1, so a vertex index of mesh 1 can name a corner in either of two sets.
    set.meshID = s == 2 ? 1 : static_cast<uint32_t>(s + 1);
    for (int32_t p = 0; p < polygons; ++p) {
      const float centre[3] = {place(random), place(random), depth(random)};
      const int32_t corners = p % 17 == 0 ? static_cast<int32_t>(random() % 3) : 3 + static_cast<int32_t>(random() % 4);
      std::vector<int32_t> vertices;
      for (int32_t c = 0; c < corners; ++c) {
        // Some corners reuse an earlier vertex, some share the centre's x.
        if (c > 0 && random() % 5 == 0 && !set.view.empty()) {
          // The index is drawn from all vertices of the set so far, so a polygon may touch an
          // earlier one or repeat its own corner.
          vertices.push_back(static_cast<int32_t>(random() % (set.view.size() / 3)));
          continue;
        }
        const float q[3] = {random() % 7 == 0 ? centre[0] : centre[0] + spread(random), centre[1] + spread(random),
                            centre[2] + 0.3f * spread(random)};
        set.view.insert(set.view.end(), q, q + 3);
        // Now and then one coordinate of the vertex just added becomes NaN; the subtraction picks
        // one of its last three floats.
        if (random() % 997 == 0) set.view[set.view.size() - 1 - random() % 3] = std::nanf("");
        vertices.push_back(static_cast<int32_t>(set.view.size() / 3 - 1));
      }
      const int32_t index = set.AddPolygon(vertices.data(), corners);
      if (random() % 9 != 0) set.candidates.push_back(index);
    }
  }
  return sets;
}

}  // namespace

// The blocked grid answers exactly as the plain rule for the vertices of the
// scene and for points around them, on grids from coarse to fine, the grid
// being rebuilt in place.
TEST(CullingGrid, AnswersAsThePlainRuleOnRandomScenes) {
  const struct {
    uint32_t seed;
    int32_t polygons;
    float size;
    int32_t n;
  } cases[] = {{1, 200, 0.3f, 10}, {2, 800, 0.02f, 0}, {3, 800, 0.05f, 300}, {4, 400, 0.01f, 2000}, {5, 150, 0.6f, 37}};
  // One grid serves all cases, whose sizes both grow and shrink, so leftovers from an earlier
  // build would show up as differences.
  QTV_CullingGrid grid;
  for (const auto& c : cases) {
    std::vector<QTV_CullingPolygons> sets = RandomScene(c.seed, c.polygons, c.size);
    // A size of 0 in the table asks for the computed one, from the polygons of all three sets.
    const int32_t n = c.n ? c.n : QTV_CullingGrid::GetSizeFor(3 * c.polygons);
    grid.Initialize(n);
    ASSERT_TRUE(grid.Build(sets, nullptr));
    const PlainGrid plain(sets, n);
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<float> place(-1.3f, 1.3f), nudge(-0.002f, 0.002f);
    int32_t differences = 0, occluded = 0, queries = 0;
    const auto check = [&](uint32_t meshID, int32_t vertex, const float p[3]) {
      for (bool outsideVisible : {true, false}) {
        const bool expected = plain.IsOccluded(meshID, vertex, p, outsideVisible);
        differences += grid.IsOccluded(meshID, vertex, p, outsideVisible) != expected;
        occluded += expected;
        ++queries;
      }
    };
    for (const QTV_CullingPolygons& set : sets)
      for (int32_t v = 0; v < static_cast<int32_t>(set.view.size() / 3); ++v) {
        check(set.meshID, v, set.GetPosition(v));
        const float* q = set.GetPosition(v);
        const float near[3] = {q[0] + nudge(random), q[1] + nudge(random), q[2] + nudge(random)};
        // This swaps ids 1 and 2, so the point is not exempted as a corner of the mesh it came
        // from.
        check(set.meshID % 2 + 1, v, near);
        // Just beside a corner, within the box tolerance, behind it.
        const float step[3] = {-5e-7f, 0.0f, 5e-7f};
        const float beside[3] = {q[0] + step[random() % 3], q[1] + step[random() % 3], q[2] + 0.01f};
        check(set.meshID % 2 + 1, v, beside);
      }
    for (int32_t i = 0; i < 3000; ++i) {
      const float p[3] = {place(random), place(random), place(random)};
      // Id 3 belongs to no set, so those queries never meet the own-corner rule.
      check(1 + random() % 3, static_cast<int32_t>(random() % 50), p);
    }
    EXPECT_EQ(differences, 0) << "seed " << c.seed;
    // Agreement would prove little if hardly anything were hidden, so over a twentieth of the
    // answers must be occluded.
    EXPECT_GT(occluded, queries / 20) << "seed " << c.seed;
  }
}
