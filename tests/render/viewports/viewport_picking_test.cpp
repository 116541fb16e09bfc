// Surface picking, scene bounds, screen regions, framing and the corner or
// edge under the pointer, over objects of the real object manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "viewports/QTV_ViewportPicking.h"

#include "events/QTV_EventIds.h"
#include "maps/QTV_Material.h"
#include "render/viewports/viewport_scene.h"
#include "viewports/QTV_SurfacePointPicking.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "spatial/QTV_OctreePickTree.h"
#include "spatial/QTV_PickTreesAhead.h"
#include "viewports/QTV_ViewportHoverManager.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "threads/QTV_Workhorse.h"

namespace {

// A triangle facing the front view (counter-clockwise with y up) at depth z.
MeshData FrontTriangle(float z = 0.0f) {
  MeshData data;
  data.positions = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
  data.polygons = {{0, 1, 2}};
  return data;
}

MeshData BackTriangle() {
  MeshData data = FrontTriangle();
  data.polygons = {{0, 2, 1}};
  return data;
}

// Every vertex at the one point p.
MeshData PointMesh(float x, float y, float z) {
  MeshData data;
  data.positions = {{x, y, z}, {x, y, z}, {x, y, z}};
  data.polygons = {{0, 1, 2}};
  return data;
}

class ViewportPickingTest : public ViewportScene {
 protected:
  // The pick at normalised (x, y) of the viewport.
  bool Pick(QTV_Viewport* v, float x, float y, QTV_Mesh** mesh, int32_t* polygon, float* hit = nullptr,
            bool mapToBase = false, const char* property = nullptr) {
    return viewports_->PickSurfacePoint(v, x, y, mapToBase, property, mesh, polygon, hit);
  }
};

TEST_F(ViewportPickingTest, EmptySceneHitsNothing) {
  QTV_Viewport* v = FrontView(200, 200);
  QTV_Mesh* mesh = reinterpret_cast<QTV_Mesh*>(1);
  int32_t polygon = 7;
  EXPECT_FALSE(Pick(v, 0.0f, 0.0f, &mesh, &polygon));
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(polygon, -1);
  float lo[3], hi[3];
  viewports_->GetSceneBounds(lo, hi);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lo[k], -1.0f);
    EXPECT_EQ(hi[k], 1.0f);
  }
  // The interface form answers the same.
  EXPECT_FALSE(QTV_ViewportManagerInterface::Get().PickSurfacePoint(v, 0.0f, 0.0f, &mesh, &polygon));
}

TEST_F(ViewportPickingTest, SceneBoundsOfAPointGrowByHalf) {
  AddObject("point", PointMesh(3, 3, 3));
  float lo[3], hi[3];
  viewports_->GetSceneBounds(lo, hi);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(lo[k], 2.5f);
    EXPECT_FLOAT_EQ(hi[k], 3.5f);
  }
  AddObject("triangle", FrontTriangle(-2.0f));
  viewports_->GetSceneBounds(lo, hi);
  EXPECT_FLOAT_EQ(lo[2], -2.0f);
  EXPECT_FLOAT_EQ(hi[0], 3.0f);
}

TEST_F(ViewportPickingTest, WeightSlackDecidesHitsNearAnEdge) {
  QTV_Object* object = AddObject("front", FrontTriangle());
  QTV_Viewport* v = FrontView(200, 200);
  // The weight of corner 0 is 1 - x - y.
  const struct {
    float weight0;
    bool hits;
  } cases[] = {{0.3f, true}, {-0.005f, true}, {-0.02f, false}};
  for (const auto& c : cases) {
    const float s = (1.0f - c.weight0) / 2.0f;
    QTV_Mesh* mesh = nullptr;
    int32_t polygon = -1;
    float hit[3];
    SCOPED_TRACE(c.weight0);
    EXPECT_EQ(Pick(v, s, s, &mesh, &polygon, hit), c.hits);
    if (!c.hits) continue;
    EXPECT_EQ(mesh, object->GetMesh());
    EXPECT_EQ(polygon, 0);
    // Within the pick tolerance of the asked point (clamped onto the triangle).
    EXPECT_NEAR(hit[0], s, 0.006f);
    EXPECT_NEAR(hit[1], s, 0.006f);
    // Back to the world through the inverse matrix.
    float world[3];
    const float* m = v->InverseViewProjectionMatrix;
    for (int k = 0; k < 3; ++k) world[k] = hit[0] * m[k] + hit[1] * m[4 + k] + hit[2] * m[8 + k] + m[12 + k];
    EXPECT_NEAR(world[2], 0.0f, 1e-4f);
    float normal[3], point[3];
    viewports_->GetLastPickedNormal(normal);
    viewports_->GetLastPickedPoint(point);
    EXPECT_NEAR(normal[2], 1.0f, 1e-3f);
    EXPECT_NEAR(point[0], world[0], 0.01f);
  }
}

TEST_F(ViewportPickingTest, BackFacesNeedDoubleSidedObjects) {
  QTV_Object* object = AddObject("back", BackTriangle());
  QTV_Viewport* v = FrontView(200, 200);
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  EXPECT_FALSE(Pick(v, 0.25f, 0.25f, &mesh, &polygon));
  object->RenderDoubleSided = true;
  EXPECT_TRUE(Pick(v, 0.25f, 0.25f, &mesh, &polygon));
  EXPECT_EQ(mesh, object->GetMesh());
}

TEST_F(ViewportPickingTest, NearerTriangleWinsAndTiesKeepTheFirst) {
  QTV_Object* far = AddObject("far", FrontTriangle(0.0f));
  QTV_Object* near = AddObject("near", FrontTriangle(0.5f));
  QTV_Object* twin = AddObject("twin", FrontTriangle(0.5f));
  QTV_Viewport* v = FrontView(200, 200);
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  ASSERT_TRUE(Pick(v, 0.2f, 0.2f, &mesh, &polygon));
  EXPECT_EQ(mesh, near->GetMesh());
  EXPECT_NE(mesh, far->GetMesh());
  EXPECT_NE(mesh, twin->GetMesh());
}

TEST_F(ViewportPickingTest, MaterialPropertyFiltersPolygons) {
  QTV_Object* object = AddObject("grown", FrontTriangle());
  QTV_Viewport* v = FrontView(200, 200);
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  EXPECT_FALSE(Pick(v, 0.2f, 0.2f, &mesh, &polygon, nullptr, true, "hair/isGrowth"));
  ASSERT_GT(object->GetMesh()->GetMaterialCount(), 0);
  QTV_Material* material = object->GetMesh()->GetMaterial(0).Raw();
  material->SetCustomPropertyBool("hair/isGrowth", true);
  EXPECT_TRUE(Pick(v, 0.2f, 0.2f, &mesh, &polygon, nullptr, true, "hair/isGrowth"));
  EXPECT_EQ(mesh, object->GetMesh());
}

TEST_F(ViewportPickingTest, PicksMatchABruteForceSearchOverSpot) {
  const MeshData spot = ReadObj(TestDataPath("models/spot/spot_triangulated.obj"));
  ASSERT_FALSE(spot.positions.empty());
  QTV_Object* object = AddObject("spot", spot);
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Viewport* v = FrontView(640, 480);
  viewports_->ResetCurrentViewport();
  viewports_->OnViewportChanged(v);
  ASSERT_GT(v->Zoom, 0.0f);

  const float* m = v->ViewProjectionMatrix;
  const auto project = [m](const float* p, float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
  };
  std::vector<std::array<float, 3>> screen(static_cast<size_t>(mesh->GetVertexCount()));
  for (int32_t i = 0; i < mesh->GetVertexCount(); ++i) project(mesh->GetDisplayedPositions()[i], screen[i].data());

  std::mt19937 random(12345);
  std::uniform_real_distribution<float> coordinate(-0.8f, 0.8f);
  int compared = 0, hits = 0;
  for (int trial = 0; trial < 1000; ++trial) {
    const float x = coordinate(random), y = coordinate(random);
    // Brute force: the front-facing triangle containing the point with the smallest depth.
    float best = 1e30f;
    int32_t expected = -1;
    bool nearEdge = false;
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      const float* A = screen[mesh->GetPolygonCornerVertex(p, 0)].data();
      const float* B = screen[mesh->GetPolygonCornerVertex(p, 1)].data();
      const float* C = screen[mesh->GetPolygonCornerVertex(p, 2)].data();
      if ((B[0] - A[0]) * (C[1] - A[1]) - (C[0] - A[0]) * (B[1] - A[1]) < 1.1920929e-7f) continue;
      const float d = (B[1] - C[1]) * (A[0] - C[0]) - (A[1] - C[1]) * (B[0] - C[0]);
      const float sA = ((C[1] - y) * (B[0] - C[0]) - (C[0] - x) * (B[1] - C[1])) / d;
      const float sB = ((C[1] - y) * (A[0] - C[0]) - (C[0] - x) * (A[1] - C[1])) / -d;
      const float sC = 1.0f - sA - sB;
      const float low = std::fmin(sA, std::fmin(sB, sC));
      if (low >= -0.01f && low < 0.01f) nearEdge = true;
      if (low < 0.0f) continue;
      const float z = sA * A[2] + sB * B[2] + sC * C[2];
      if (z < best) {
        best = z;
        expected = p;
      }
    }
    if (nearEdge) continue;
    QTV_Mesh* hitMesh = nullptr;
    int32_t polygon = -1;
    const bool hit = Pick(v, x, y, &hitMesh, &polygon);
    EXPECT_EQ(hit, expected >= 0) << x << ", " << y;
    EXPECT_EQ(polygon, expected) << x << ", " << y;
    ++compared;
    hits += hit ? 1 : 0;
  }
  EXPECT_GT(compared, 500);
  EXPECT_GT(hits, 50);
}

namespace {

// The pick as a walk of every polygon of the leaves under the rectangle, in
// visible-list order, keeping the first of the nearest hits: what
// QTV_PickMeshSurface answers, however it finds the polygons to test.
bool PickByLeafWalk(const QTV_Viewport& v, QTV_Mesh* mesh, float x, float y, QTV_SurfacePick& pick) {
  const float pickMin[2] = {x - 0.001f, y - 0.001f * v.Aspect}, pickMax[2] = {x + 0.001f, y + 0.001f * v.Aspect};
  const float* m = v.ViewProjectionMatrix;
  const auto project = [m](const float* p, float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
  };
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visible = lookups.GetVisiblePolygonCount();
  std::vector<QTV_OctreeNode<int>*> leaves;
  CollectOctreeNodesInFrustum(leaves, mesh->GetOctreeContainer().GetRootNode(), &v, true, pickMin, pickMax);
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  bool found = false;
  float weights[3] = {}, corners[3] = {};
  int32_t cornerVertices[3] = {};
  for (QTV_OctreeNode<int>* leaf : leaves)
    for (int32_t g = std::max(leaf->polygonBegin, 0); g < std::min(leaf->polygonEnd, visible); ++g) {
      const int32_t h = lookups.GetVisiblePolygon(g);
      const int32_t n = mesh->GetPolygonCornerCount(h);
      float A[3], B[3], C[3];
      const int32_t a = mesh->GetPolygonCornerVertex(h, 0);
      project(positions[a], A);
      for (int32_t k = 1; k + 1 < n; ++k) {
        const int32_t b = mesh->GetPolygonCornerVertex(h, k), c = mesh->GetPolygonCornerVertex(h, k + 1);
        project(positions[b], B);
        project(positions[c], C);
        if ((B[0] - A[0]) * (C[1] - A[1]) - (C[0] - A[0]) * (B[1] - A[1]) < 1.1920929e-7f) continue;
        if (std::max({A[0], B[0], C[0]}) < pickMin[0] || std::min({A[0], B[0], C[0]}) > pickMax[0] ||
            std::max({A[1], B[1], C[1]}) < pickMin[1] || std::min({A[1], B[1], C[1]}) > pickMax[1])
          continue;
        const float d = (B[1] - C[1]) * (A[0] - C[0]) - (A[1] - C[1]) * (B[0] - C[0]);
        const float r1 = std::fabs(d) > 1e-30f ? 1.0f / d : d, r2 = std::fabs(-d) > 1e-30f ? 1.0f / -d : -d;
        const float sA = ((C[1] - y) * (B[0] - C[0]) - (C[0] - x) * (B[1] - C[1])) * r1;
        const float sB = ((C[1] - y) * (A[0] - C[0]) - (C[0] - x) * (A[1] - C[1])) * r2;
        const float sC = 1.0f - sA - sB;
        if (std::min({sA, sB, sC}) < -0.01f || std::max({sA, sB, sC}) > 1.01f) continue;
        const float wA = std::fmin(std::fmax(sA, 0.0f), 1.0f), wB = std::fmin(std::fmax(sB, 0.0f), 1.0f);
        const float wC = 1.0f - wA - wB;
        const float z = wA * A[2] + wB * B[2] + wC * C[2];
        if (!(pick.depth > z)) continue;
        pick.depth = z;
        pick.polygon = h;
        pick.mesh = mesh;
        pick.hitPoint[0] = wA * A[0] + wB * B[0] + wC * C[0];
        pick.hitPoint[1] = wA * A[1] + wB * B[1] + wC * C[1];
        pick.hitPoint[2] = z;
        weights[0] = wA, weights[1] = wB, weights[2] = wC;
        cornerVertices[0] = a, cornerVertices[1] = b, cornerVertices[2] = c;
        found = true;
      }
    }
  (void)corners;
  if (found)
    for (int k = 0; k < 3; ++k) {
      const QTV_VertexMap3D& bases = mesh->GetBasePositions();
      pick.basePoint[k] = weights[0] * bases[cornerVertices[0]][k] + weights[1] * bases[cornerVertices[1]][k] +
                          weights[2] * bases[cornerVertices[2]][k];
    }
  return found;
}

// A waved 48 x 48 grid over [-0.9, 0.9]² whose quads are split into
// triangles in one corner and merged into hexagons (two quads each) along one
// row, folded in its top part so that two layers lie under some points.
MeshData WavedMixedGrid() {
  MeshData d;
  const int n = 48;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      const float px = -0.9f + 1.8f * x / n, py = -0.9f + 1.8f * y / n;
      float pz = 0.05f * std::sin(9.0f * px) * std::cos(7.0f * py);
      float fy = py;
      if (py > 0.5f) {  // folded back under itself, further away
        fy = 1.0f - py;
        pz -= 0.3f + (py - 0.5f);
      }
      d.positions.push_back({px, fy, pz});
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, e = a + n + 1;
      if (x < 10 && y < 10) {
        d.polygons.push_back({a, b, c});
        d.polygons.push_back({a, c, e});
      } else if (y == 20 && x % 2 == 0 && x + 1 < n) {
        d.polygons.push_back({a, b, b + 1, c + 1, c, e});
      } else if (y == 20) {
        continue;  // the second quad of a hexagon
      } else {
        d.polygons.push_back({a, b, c, e});
      }
    }
  return d;
}

// `count` picks at random points of the view answer as the walk over the
// leaves, more than `minHits` of them hitting the mesh.
void ExpectPicksMatchTheLeafWalk(QTV_Viewport* v, QTV_Mesh* mesh, unsigned seed, int count, int minHits) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-1.1f, 1.1f);
  std::vector<QTV_OctreeNode<int>*> leaves;
  int hits = 0;
  for (int i = 0; i < count; ++i) {
    const float x = coordinate(random), y = coordinate(random);
    QTV_SurfacePick ours, walked;
    const bool hit = QTV_PickMeshSurface(*v, mesh, false, x, y, nullptr, leaves, ours);
    ASSERT_EQ(hit, PickByLeafWalk(*v, mesh, x, y, walked)) << x << ", " << y;
    if (!hit) continue;
    ++hits;
    EXPECT_EQ(ours.polygon, walked.polygon) << x << ", " << y;
    EXPECT_EQ(ours.depth, walked.depth) << x << ", " << y;
  }
  EXPECT_GT(hits, minHits);
}

}  // namespace

// The pick walks the leaves' pick trees instead of all their polygons: its
// answers (polygon, depth, hit point, unmorphed point) are the walk's, on a
// table of rays through corners, edge middles, polygon middles, random
// points and empty space, as built, after a refit of a moved region and
// after a stroke moved vertices and only grew the leaves it touched.
TEST_F(ViewportPickingTest, PicksEqualTheLeafWalkOnATableOfRays) {
  QTV_Object* object = AddObject("grid", WavedMixedGrid());
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Viewport* v = FrontView(800, 600);
  ASSERT_GT(mesh->GetLeaves().size(), 8u);
  const float* m = v->ViewProjectionMatrix;
  const auto toScreen = [m](const float* p, float out[2]) {
    for (int k = 0; k < 2; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
  };
  const auto rays = [&] {
    std::vector<std::array<float, 2>> points;
    const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); p += 5) {
      const int32_t n = mesh->GetPolygonCornerCount(p);
      float centre[2] = {0.0f, 0.0f};
      for (int32_t c = 0; c < n; ++c) {
        float a[2], b[2];
        toScreen(positions[mesh->GetPolygonCornerVertex(p, c)], a);
        toScreen(positions[mesh->GetPolygonCornerVertex(p, (c + 1) % n)], b);
        points.push_back({a[0], a[1]});                                  // a corner
        points.push_back({0.5f * (a[0] + b[0]), 0.5f * (a[1] + b[1])});  // an edge's middle
        centre[0] += a[0] / n;
        centre[1] += a[1] / n;
      }
      points.push_back({centre[0], centre[1]});
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.1f, 1.1f);
    for (int i = 0; i < 400; ++i) points.push_back({coordinate(random), coordinate(random)});
    points.push_back({0.99f, 0.99f});    // empty space
    points.push_back({-1.5f, 0.0f});     // outside the view
    return points;
  };
  const auto compare = [&](const char* stage) {
    SCOPED_TRACE(stage);
    std::vector<QTV_OctreeNode<int>*> leaves;
    int hits = 0, tested = 0;
    for (const auto& [x, y] : rays()) {
      QTV_SurfacePick ours, walked;
      const bool hit = QTV_PickMeshSurface(*v, mesh, false, x, y, nullptr, leaves, ours);
      ASSERT_EQ(hit, PickByLeafWalk(*v, mesh, x, y, walked)) << x << ", " << y;
      ++tested;
      if (!hit) continue;
      ++hits;
      EXPECT_EQ(ours.polygon, walked.polygon) << x << ", " << y;
      EXPECT_EQ(ours.depth, walked.depth) << x << ", " << y;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ours.hitPoint[k], walked.hitPoint[k]) << x << ", " << y;
        EXPECT_EQ(ours.basePoint[k], walked.basePoint[k]) << x << ", " << y;
      }
    }
    EXPECT_GT(hits, tested / 3);
    EXPECT_LT(hits, tested);
  };
  compare("as built");

  // A region lifted towards the viewer, the octree refitted.
  for (int32_t i = 0; i < mesh->GetVertexCount(); ++i) {
    float* p = mesh->GetDisplayedPositions()[i];
    const float r2 = (p[0] - 0.2f) * (p[0] - 0.2f) + (p[1] + 0.3f) * (p[1] + 0.3f);
    if (r2 < 0.09f) p[2] += 0.4f * (0.09f - r2) / 0.09f;
  }
  mesh->CalculateNormals(true);
  mesh->OctreeBoundsChanged();
  compare("after a refit");

  // A stroke: vertices pushed sideways and away, each leaf of a polygon
  // around them grown to hold them (with its ancestors), without a refit.
  for (int32_t i = 0; i < mesh->GetVertexCount(); ++i) {
    float* p = mesh->GetDisplayedPositions()[i];
    if (std::fabs(p[0] + 0.4f) > 0.15f || std::fabs(p[1] - 0.1f) > 0.15f) continue;
    p[0] += 0.05f;
    p[2] -= 0.1f;
    const int32_t* row = mesh->GetVertexPolygons().GetRow(i);
    for (int32_t j = 1; j <= row[0]; ++j)
      for (QTV_OctreeNode<int>* node = mesh->GetPolygonLeaf(row[j]); node; node = node->parent) {
        for (int k = 0; k < 3; ++k) {
          node->contentMin[k] = std::fmin(node->contentMin[k], p[k]);
          node->contentMax[k] = std::fmax(node->contentMax[k], p[k]);
        }
        node->PickTreeMoved();
      }
  }
  compare("after a stroke");

  // Far from the origin: the projections' terms cancel out, and their
  // rounding must not let a cheap box test drop what the exact one keeps.
  for (int32_t i = 0; i < mesh->GetVertexCount(); ++i)
    for (float* p : {mesh->GetDisplayedPositions()[i], mesh->GetBasePositions()[i]}) {
      p[0] += 4000.0f;
      p[1] -= 3000.0f;
      p[2] += 2000.0f;
    }
  mesh->CalculateNormals(true);
  mesh->CalculateBounds();
  mesh->OctreeBoundsChanged();
  const float far[3] = {4000.0f, -3000.0f, 2000.0f};
  v->MoveLookAt(far);
  viewports_->OnViewportChanged(v);
  compare("far from the origin");
}

// The idle pass builds every leaf's pick tree ahead on the workers, and
// refits those a stroke left stale: the trees are those a first pick would
// build, and the picks answer as the walk over the leaves.
TEST_F(ViewportPickingTest, IdlePassBuildsThePickTreesAFirstPickWould) {
  QTV_Object* object = AddObject("grid", WavedMixedGrid());
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Viewport* v = FrontView(800, 600);
  ASSERT_GT(mesh->GetLeaves().size(), 8u);
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  using Node = QTV_OctreeNode<int>;
  const auto expectTreesAhead = [&](const char* stage) {
    SCOPED_TRACE(stage);
    EXPECT_TRUE(octree.ArePickTreesPending());
    // What a pick would make of each leaf's tree: a new one, or the stale
    // one refitted.
    const std::vector<Node*> octreeLeaves = mesh->GetLeaves();
    std::vector<QTV_OctreePickTree> expected;
    for (Node* leaf : octreeLeaves) {
      expected.emplace_back();
      if (leaf->GetPolygonRangeSize() <= 0) continue;
      if (leaf->pickTreeState.load() == Node::kPickTreeNone || !leaf->pickTree) {
        expected.back().Build(leaf);
      } else {
        expected.back() = *leaf->pickTree;
        if (leaf->pickTreeState.load() == Node::kPickTreeStale) expected.back().Refit(leaf);
      }
    }
    viewports_->OnIdle();
    QTV_PickTreesAhead::Get().Wait();
    EXPECT_FALSE(octree.ArePickTreesPending());
    int32_t withPolygons = 0;
    for (size_t l = 0; l < octreeLeaves.size(); ++l) {
      Node* leaf = octreeLeaves[l];
      if (leaf->GetPolygonRangeSize() <= 0) continue;
      ++withPolygons;
      ASSERT_EQ(leaf->pickTreeState.load(), Node::kPickTreeCurrent);
      ASSERT_NE(leaf->pickTree, nullptr);
      const QTV_OctreePickTree& lazy = expected[l];
      const auto& pairs = leaf->pickTree->GetPairs();
      const auto& entries = leaf->pickTree->GetEntries();
      ASSERT_EQ(pairs.size(), lazy.GetPairs().size());
      ASSERT_EQ(entries.size(), lazy.GetEntries().size());
      EXPECT_EQ(std::memcmp(pairs.data(), lazy.GetPairs().data(), pairs.size() * sizeof(pairs[0])), 0);
      EXPECT_EQ(std::memcmp(entries.data(), lazy.GetEntries().data(), entries.size() * sizeof(entries[0])), 0);
    }
    EXPECT_GT(withPolygons, 8);
    ExpectPicksMatchTheLeafWalk(v, mesh, 11, 300, 50);
  };
  expectTreesAhead("after the build");

  // A stroke's move: the leaves around the moved vertices go stale.
  for (int32_t i = 0; i < mesh->GetVertexCount(); ++i) {
    float* p = mesh->GetDisplayedPositions()[i];
    if (std::fabs(p[0] + 0.4f) > 0.15f || std::fabs(p[1] - 0.1f) > 0.15f) continue;
    p[2] -= 0.1f;
    const int32_t* row = mesh->GetVertexPolygons().GetRow(i);
    for (int32_t j = 1; j <= row[0]; ++j)
      for (Node* node = mesh->GetPolygonLeaf(row[j]); node; node = node->parent) {
        for (int k = 0; k < 3; ++k) {
          node->contentMin[k] = std::fmin(node->contentMin[k], p[k]);
          node->contentMax[k] = std::fmax(node->contentMax[k], p[k]);
        }
        node->PickTreeMoved();
      }
  }
  expectTreesAhead("after a stroke");
  // Nothing changed since: the next idle pass does nothing.
  EXPECT_EQ(octree.BuildPickTrees(), 0);
}

// The viewports' background picking: the registry's stops reach the pick
// trees built ahead through the hover manager.
class PickTreesAheadTest : public ViewportPickingTest {
 protected:
  void RegisterManagers() override {
    ViewportPickingTest::RegisterManagers();
    QTV_RegisterViewportHoverManager();
  }
  void TearDown() override {
    QTV_PickTreesAhead& ahead = QTV_PickTreesAhead::Get();
    ahead.Resume();
    QTV_PickTreesAhead::Stop();
    ahead.Resume();
    ViewportPickingTest::TearDown();
  }
  // The trees of the leaves with polygons that are current, and of all.
  static std::pair<int, int> CurrentTrees(QTV_Mesh* mesh) {
    int current = 0, all = 0;
    for (QTV_OctreeNode<int>* leaf : mesh->GetLeaves()) {
      if (leaf->GetPolygonRangeSize() <= 0) continue;
      ++all;
      if (leaf->pickTreeState.load() == QTV_OctreeNode<int>::kPickTreeCurrent) ++current;
    }
    return {current, all};
  }
  // Picks at random points answer as the walk over the leaves.
  void ExpectPicksRight(QTV_Viewport* v, QTV_Mesh* mesh, unsigned seed) {
    ExpectPicksMatchTheLeafWalk(v, mesh, seed, 200, 30);
  }
};

// The idle pass hands the trees to a background pass and returns at once:
// held at its first check point, the pass has made nothing when the idle
// pass is back, a pick meanwhile answers right (building what it reaches),
// a second idle pass leaves the running one alone, and let go the pass ends
// with every tree current, the picks beside it answering right too.
TEST_F(PickTreesAheadTest, IdlePassReturnsBeforeTheTreesAndPicksMeanwhileAreRight) {
  QTV_Mesh* mesh = AddObject("grid", WavedMixedGrid())->GetMesh();
  QTV_Viewport* v = FrontView(800, 600);
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  ASSERT_GT(mesh->GetLeaves().size(), 8u);
  ASSERT_TRUE(octree.ArePickTreesPending());
  QTV_PickTreesAhead& ahead = QTV_PickTreesAhead::Get();
  ahead.Wait();
  ahead.RequestPause();
  viewports_->OnIdle();
  EXPECT_TRUE(ahead.IsBusy());
  EXPECT_TRUE(octree.ArePickTreesPending());
  EXPECT_EQ(CurrentTrees(mesh).first, 0);
  ExpectPicksRight(v, mesh, 5);
  EXPECT_GT(CurrentTrees(mesh).first, 0);  // the picks built the trees they reached
  viewports_->OnIdle();
  EXPECT_TRUE(ahead.IsBusy());
  // Let go, the pass and the picks run side by side.
  ahead.Resume();
  ExpectPicksRight(v, mesh, 6);
  ahead.Wait();
  EXPECT_FALSE(ahead.IsBusy());
  EXPECT_FALSE(octree.ArePickTreesPending());
  const auto [current, all] = CurrentTrees(mesh);
  EXPECT_EQ(current, all);
  ExpectPicksRight(v, mesh, 8);
}

// Whatever changes what the trees are made of ends a running pass before it
// returns (the leaves not begun stay pending); the next idle pass makes the
// rest, and the picks answer right.
TEST_F(PickTreesAheadTest, ChangesStopTheRunningPass) {
  struct Case {
    const char* what;
    void (*change)(QTV_Mesh* mesh);
    bool rebuild;  // the change leaves the octree to a bounds pass
  };
  const Case cases[] = {
      {"a stop of the view-dependent work", [](QTV_Mesh*) { QTV_Managers::GetCurrent()->StopViewDependentWork(); }, false},
      {"a stop of all background work", [](QTV_Mesh*) { QTV_Managers::GetCurrent()->StopAllBackgroundWork(); }, false},
      {"a press's stop of the hover pick",
       [](QTV_Mesh*) { QTV_ViewportHoverManagerInterface::Get().StopBackgroundWork(); }, false},
      {"the octree's refit", [](QTV_Mesh* mesh) { mesh->OctreeBoundsChanged(); }, false},
      {"the visible lists' discard", [](QTV_Mesh* mesh) { mesh->InvalidateVisibleLists(); }, true},
      {"a stop of every worker",
       [](QTV_Mesh*) {
         QTV_Workhorse::PauseAll();
         QTV_Workhorse::ResumeAll();
       },
       false},
  };
  QTV_PickTreesAhead& ahead = QTV_PickTreesAhead::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_->RemoveAllObjects();
    QTV_Mesh* mesh = AddObject("grid", WavedMixedGrid())->GetMesh();
    QTV_Viewport* v = FrontView(800, 600);
    QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
    ASSERT_TRUE(octree.ArePickTreesPending());
    ahead.Wait();
    ahead.RequestPause();
    viewports_->OnIdle();
    ASSERT_TRUE(ahead.IsBusy());
    c.change(mesh);
    EXPECT_FALSE(ahead.IsBusy());
    EXPECT_TRUE(octree.ArePickTreesPending());
    EXPECT_EQ(CurrentTrees(mesh).first, 0);
    ahead.Resume();
    if (c.rebuild) manager_->CalculateBounds();
    viewports_->OnIdle();
    ahead.Wait();
    EXPECT_FALSE(octree.ArePickTreesPending());
    const auto [current, all] = CurrentTrees(mesh);
    EXPECT_EQ(current, all);
    ExpectPicksRight(v, mesh, 7);
  }
}

// A move marks a tree stale when it is current or being made (the maker may
// have read the positions before they moved); none stays none.
TEST(OctreePickTreeState, MovesLeaveTreesBeingMadeStale) {
  using Node = QTV_OctreeNode<int>;
  const struct {
    uint32_t before, after;
  } cases[] = {{Node::kPickTreeNone, Node::kPickTreeNone},
               {Node::kPickTreeStale, Node::kPickTreeStale},
               {Node::kPickTreeCurrent, Node::kPickTreeStale},
               {Node::kPickTreeBuilding, Node::kPickTreeStale}};
  const float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {1.0f, 1.0f, 1.0f};
  for (const auto& c : cases) {
    Node leaf(nullptr, lo, hi);
    leaf.pickTreeState.store(c.before);
    leaf.PickTreeMoved();
    EXPECT_EQ(leaf.pickTreeState.load(), c.after) << "from " << c.before;
  }
}

TEST_F(ViewportPickingTest, ScreenRegionsCollectTheLeavesInView) {
  const MeshData spot = ReadObj(TestDataPath("models/spot/spot_triangulated.obj"));
  ASSERT_FALSE(spot.positions.empty());
  QTV_Mesh* mesh = AddObject("spot", spot)->GetMesh();
  QTV_Viewport* v = FrontView(640, 480);
  viewports_->ResetCurrentViewport();
  viewports_->OnViewportChanged(v);
  QTV_OctreeNode<int>* root = mesh->GetOctreeContainer().GetRootNode();
  const float all[2][2] = {{-1.0f, -1.0f}, {1.0f, 1.0f}};
  const float none[2][2] = {{5.0f, 5.0f}, {6.0f, 6.0f}};
  const auto whole = viewports_->CollectPolygonsInScreenRegion(mesh, v, root, true, false, true, all[0], all[1], false);
  size_t filled = 0;
  for (QTV_OctreeNode<int>* leaf : mesh->GetOctreeContainer().GetLeaves())
    filled += leaf->GetPolygonRangeSize() > 0 || leaf->GetVertexRangeSize() > 0 ? 1 : 0;
  EXPECT_EQ(whole.size(), filled);
  const auto facing = viewports_->CollectPolygonsInScreenRegion(mesh, v, root, true, true, false, all[0], all[1], false);
  EXPECT_LT(facing.size(), whole.size());
  EXPECT_TRUE(viewports_->CollectPolygonsInScreenRegion(mesh, v, root, true, false, true, none[0], none[1], false).empty());

  std::vector<QTV_OctreeNode<int>*> leaves;
  CollectOctreeNodesInFrustum(leaves, root, v, true, nullptr, nullptr);
  EXPECT_EQ(leaves.size(), whole.size());
  leaves.clear();
  CollectOctreeNodesInFrustum(leaves, root, v, true, none[0], none[1]);
  EXPECT_TRUE(leaves.empty());
  // The interface form appends.
  leaves.assign(1, nullptr);
  QTV_ViewportManagerInterface::Get().CollectPolygonsInScreenRegion(v, mesh, root, all[0], all[1], false, leaves);
  EXPECT_EQ(leaves.size(), facing.size() + 1);
}

// ---------------------------------------------------------------------------
// Framing

class ViewportFramingTest : public ViewportScene {};

TEST_F(ViewportFramingTest, FramesTheOnlyVisibleVertex) {
  MeshData data;
  data.positions = {{2, 3, 4}, {9, 9, 9}, {-9, 0, 0}};
  data.polygons = {{0, 1, 2}};
  QTV_Object* object = AddObject("one", data);
  object->GetMesh()->GetFlagsContainer().SetVertexFlag(1, 1);
  object->GetMesh()->GetFlagsContainer().SetVertexFlag(2, 1);
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->SetScreenRect(0, 0, 800, 400);
  v->FrameObjects(object, 0);
  EXPECT_EQ(v->LookAt[0], 2.0f);
  EXPECT_EQ(v->LookAt[1], 3.0f);
  EXPECT_EQ(v->LookAt[2], 4.0f);
  EXPECT_EQ(v->Zoom, 2.0f);
  EXPECT_EQ(v->FramingZoom, 2.0f);
  recorder_.Pump({eEventViewportChanged});
  ASSERT_EQ(recorder_.Events().size(), 1u);
  EXPECT_EQ(recorder_.Events()[0].objectId, static_cast<int32_t>(v->GetID()));
  EXPECT_EQ(recorder_.Events()[0].intValue, static_cast<int32_t>(v->GetID()));
}

TEST_F(ViewportFramingTest, FramesTheProjectAndRefusesAnEmptySelection) {
  MeshData box;
  box.positions = {{-1, -1, -1}, {1, 1, 1}, {1, -1, 1}};
  box.polygons = {{0, 1, 2}};
  AddObject("box", box);
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->SetScreenRect(0, 0, 640, 480);
  v->FrameObjects(nullptr, 2);
  EXPECT_FLOAT_EQ(v->Zoom, 2.3094011f);

  log_.warnings.clear();
  v->Zoom = 5.0f;
  v->FrameObjects(nullptr, 1);
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "No points have been selected.");
  EXPECT_EQ(v->Zoom, 5.0f);
  EXPECT_TRUE(PumpEvents({eEventViewportChanged}).size() == 1u);  // only the project framing posted
}

// Coordinates near 1e30 square beyond the float range: the radius is worked
// out wider, so the zoom, the matrices and the clip planes stay finite and
// the mesh lands in the middle of the view.
TEST_F(ViewportFramingTest, HugeCoordinatesFrameToFiniteMatrices) {
  MeshData huge;
  huge.positions = {{-1e30f, -1e30f, 0}, {1e30f, -1e30f, 0}, {0, 1e30f, 0}};
  huge.polygons = {{0, 1, 2}};
  AddObject("huge", huge);
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->SetScreenRect(0, 0, 640, 480);
  v->FrameObjects(nullptr, 2);
  EXPECT_TRUE(std::isfinite(v->Zoom));
  EXPECT_NEAR(v->Zoom / (std::sqrt(2.0f) * 1e30f / 0.75f), 1.0f, 1e-5f);
  const float minimum[3] = {-1e30f, -1e30f, 0}, maximum[3] = {1e30f, 1e30f, 0};
  v->UpdateMatrices(minimum, maximum);
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(v->ViewProjectionMatrix[k])) << k;
  EXPECT_TRUE(std::isfinite(v->NearClip) && std::isfinite(v->FarClip) && v->NearClip < v->FarClip);
  // The mesh's middle projects to the view's middle.
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  float clip[4];
  for (int row = 0; row < 4; ++row)
    clip[row] = v->ViewProjectionMatrix[row] * centre[0] + v->ViewProjectionMatrix[4 + row] * centre[1] +
                v->ViewProjectionMatrix[8 + row] * centre[2] + v->ViewProjectionMatrix[12 + row];
  EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-3f);
  EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-3f);
}

TEST_F(ViewportFramingTest, HeldCameraKeepsLookAtAndZoom) {
  AddObject("triangle", FrontTriangle(3.0f));
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->SetScreenRect(0, 0, 640, 480);
  v->Zoom = 3.0f;
  v->HoldCamera();
  v->FrameObjects(nullptr, 2);
  EXPECT_EQ(v->LookAt[2], 0.0f);
  EXPECT_EQ(v->Zoom, 3.0f);
  EXPECT_EQ(v->FramingZoom, 3.0f);
  EXPECT_EQ(PumpEvents({eEventViewportChanged}).size(), 1u);

  // Without a rectangle height the zoom becomes 1.
  v->ReleaseCamera();
  v->SetScreenRect(0, 0, 640, 0);
  v->FrameObjects(nullptr, 2);
  EXPECT_EQ(v->Zoom, 1.0f);
  EXPECT_EQ(v->LookAt[2], 3.0f);
}

TEST_F(ViewportFramingTest, ViewChangeEventRebuildsTheMatrices) {
  AddObject("triangle", FrontTriangle(3.0f));
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->FrameObjects(nullptr, 2);
  v->RedrawLevel = 0;
  QTVEvent event(static_cast<int32_t>(v->GetID()), eEventViewportChanged);
  EXPECT_TRUE(QTV_HandleGeneralOperationEvent(event));
  EXPECT_EQ(v->RedrawLevel, 2);
  const float look[3] = {0.5f, 0.5f, 3.0f};
  float screen[3];
  const float* m = v->ViewProjectionMatrix;
  for (int k = 0; k < 3; ++k) screen[k] = look[0] * m[k] + look[1] * m[4 + k] + look[2] * m[8 + k] + m[12 + k];
  EXPECT_NEAR(screen[0], 0.0f, 1e-5f);
  EXPECT_NEAR(screen[1], 0.0f, 1e-5f);
}

// ---------------------------------------------------------------------------
// The point and the corner or edge under the pointer

class SurfacePointPickingTest : public ViewportScene {};

TEST_F(SurfacePointPickingTest, ClickedOnPoint) {
  QTV_Object* object = AddObject("front", FrontTriangle());
  QTV_Viewport* v = FrontView(200, 200);
  float point[3] = {7.0f, 7.0f, 7.0f};
  EXPECT_FALSE(GetClickedOnPoint(point, v, -0.5f, -0.5f, false));
  EXPECT_EQ(point[0], 7.0f);

  ASSERT_TRUE(GetClickedOnPoint(point, v, 0.3f, 0.2f, false));
  EXPECT_NEAR(point[0], 0.3f, 1e-4f);
  EXPECT_NEAR(point[1], 0.2f, 1e-4f);
  EXPECT_NEAR(point[2], 0.0f, 1e-4f);

  ASSERT_TRUE(GetClickedOnPoint(point, v, 0.8f, 0.1f, true));
  EXPECT_EQ(point[0], 1.0f);
  EXPECT_EQ(point[1], 0.0f);

  for (int32_t vertex = 0; vertex < 3; ++vertex) object->GetMesh()->GetFlagsContainer().SetVertexFlag(vertex, 4);
  point[0] = 7.0f;
  EXPECT_FALSE(GetClickedOnPoint(point, v, 0.3f, 0.2f, true));
  EXPECT_EQ(point[0], 7.0f);
}

TEST_F(SurfacePointPickingTest, ClosestEdgeOrVertex) {
  // A long quad from x = -0.8 to 0.8, y = 0 to 0.1 in a 200-pixel-wide view.
  MeshData quad;
  quad.positions = {{-0.8f, 0, 0}, {0.8f, 0, 0}, {0.8f, 0.1f, 0}, {-0.8f, 0.1f, 0}};
  quad.polygons = {{0, 1, 2, 3}};
  QTV_Mesh* mesh = AddObject("quad", quad)->GetMesh();
  QTV_Viewport* v = FrontView(200, 200);
  struct Case {
    float x, y;
    bool preferVertex, forceEdge;
    int32_t a, b;
  };
  const Case cases[] = {
      {0.0f, -0.01f, false, false, 0, 1},  // the middle of the long bottom edge
      {0.7f, -0.01f, false, false, 1, -1},  // within a quarter of the edge's length of corner 1
      {0.0f, -0.01f, true, false, 0, -1},   // corner preferred: corner 0 comes first on a tie
      {0.8f, 0.0f, true, true, 0, 1},       // forced edge even on a corner
      {0.8f, 0.045f, false, false, 1, 2},   // the short right edge: its middle
      {0.8f, 0.019f, false, false, 1, -1},  // within two pixels of corner 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " prefer " << c.preferVertex << " force " << c.forceEdge);
    int32_t a = 9, b = 9;
    float pa[3], pb[3];
    GetClosestEdgeOrVertexFromViewport(mesh, v, 0, c.x, c.y, &a, &b, pa, pb, c.preferVertex, c.forceEdge);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    if (c.b == -1) {
      EXPECT_EQ(pb[0], -2.0f);
      EXPECT_NEAR(pa[0], mesh->GetDisplayedPositions()[c.a][0], 1e-5f);
    } else {
      EXPECT_EQ(pa[2], 0.0f);
      EXPECT_EQ(pb[2], 0.0f);
    }
  }
  // A polygon without corners: no corner is found.
  mesh->SetPolygonCornerCount(0, 0);
  int32_t a = 9, b = 9;
  float pa[3], pb[3];
  GetClosestEdgeOrVertexFromViewport(mesh, v, 0, 0.0f, 0.0f, &a, &b, pa, pb, true, false);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(pa[0], 0.0f);
  EXPECT_EQ(pb[0], -2.0f);
}

}  // namespace
