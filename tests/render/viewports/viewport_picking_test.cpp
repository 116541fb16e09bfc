// Surface picking, scene bounds, screen regions, framing and the corner or
// edge under the pointer, over objects of the real object manager.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "events/QTV_EventIds.h"
#include "maps/QTV_Material.h"
#include "render/viewports/viewport_scene.h"
#include "viewports/QTV_SurfacePointPicking.h"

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
