// Subdivision levels: level 0 fanned from a mesh, one subdivision step, the
// smoothing pass and the carrying of values up the levels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "model/mesh/mesh_fixture.h"
#include "subdivision/QTV_SubDController.h"
#include "subdivision/QTV_SubDMesh.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

using Corners = std::array<int, 4>;

// A mesh deleted at the end of the test, with its levels.
struct OwnedMesh {
  explicit OwnedMesh(const MeshData& data) : mesh(new QTV_Mesh()) { BuildMesh(mesh, data); }
  ~OwnedMesh() { delete mesh; }
  QTV_Mesh* operator->() const { return mesh; }
  QTV_Mesh* mesh;
};

std::vector<Corners> QuadsOf(const QTV_SubDMesh& level) {
  std::vector<Corners> quads;
  for (int p = 0; p < level.GetPolygonCount(); ++p) {
    const int32_t* c = level.GetQuads()[p].corner;
    quads.push_back({c[0], c[1], c[2], c[3]});
  }
  return quads;
}
Corners ParentsOf(QTV_SubDMesh& level, int v) {
  const int32_t* e = level.GetVertexParentLookup() + 4 * v;
  return {e[0], e[1], e[2], e[3]};
}

// One polygon of n corners on a circle, with a texture vertex under each.
MeshData Polygon(int n) {
  MeshData data;
  std::vector<int> corners;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    data.positions.push_back({std::cos(a), std::sin(a), 0.0f});
    data.uvs.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    corners.push_back(i);
  }
  data.polygons = {corners};
  data.polygonUVs = {corners};
  return data;
}

// Level 0 of the mesh, stored as its "SUBD_LEVEL_0".
QTV_SubDMesh* BaseLevel(QTV_Mesh* mesh) {
  auto* level = new QTV_SubDMesh();
  level->BuildBaseLevel(mesh);
  mesh->SetCustomPropertyPointer(QTV_SubDLevelPropertyName(0), level);
  return level;
}
// Level k from level k - 1, stored; null when the step refused.
QTV_SubDMesh* NextLevel(QTV_Mesh* mesh, QTV_SubDMesh* previous, int32_t target, QTV_SubDController& controller) {
  auto* level = new QTV_SubDMesh();
  if (!level->SubdivideFrom(previous, target, controller)) {
    delete level;
    return nullptr;
  }
  mesh->SetCustomPropertyPointer(QTV_SubDLevelPropertyName(level->GetLevelNumber()), level);
  return level;
}

// Counts the controller's calls; splits the sides `split` allows.
class RecordingController : public QTV_SubDController {
 public:
  bool ShouldSplitEdge(QTV_SubDMesh*, int32_t, int32_t, int32_t) override { return split; }
  void OnVertexCreated(QTV_SubDMesh*, int32_t vertex) override { created.push_back(vertex); }
  void OnEndSubdivide(QTV_SubDMesh*) override { ++ends; }
  bool split = true;
  std::vector<int32_t> created;
  int ends = 0;
};

TEST(SubDLevelZero, PolygonsAreFannedIntoQuads) {
  const struct {
    int corners;
    std::vector<Corners> quads;
  } cases[] = {
      {3, {{0, 1, 2, 2}}},
      {4, {{0, 1, 2, 3}}},
      {5, {{0, 1, 2, 3}, {0, 3, 4, 4}}},
      {6, {{0, 1, 2, 3}, {0, 3, 4, 5}}},
      {7, {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6, 6}}},
  };
  for (const auto& c : cases) {
    OwnedMesh mesh(Polygon(c.corners));
    QTV_SubDMesh* level = BaseLevel(mesh.mesh);
    EXPECT_EQ(QuadsOf(*level), c.quads) << c.corners;
    EXPECT_EQ(level->GetVertexCount(), c.corners);
    EXPECT_EQ(level->GetTextureVertexCount(), c.corners);
    for (int p = 0; p < level->GetPolygonCount(); ++p) {
      EXPECT_EQ(level->GetBasePolygon(p), 0);
      EXPECT_EQ(level->GetPolygonCornerCount(p), c.quads[p][3] == c.quads[p][2] ? 3 : 4);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(level->GetPolygonCornerTextureVertex(p, k), c.quads[p][k]);
    }
  }
}

TEST(SubDLevelZero, TextureVerticesAreAlwaysThere) {
  // No texture vertices at all: one at (0, 0).
  OwnedMesh bare(QuadGrid(2));
  QTV_SubDMesh* level = BaseLevel(bare.mesh);
  ASSERT_EQ(level->GetTextureVertexCount(), 1);
  EXPECT_EQ(level->GetTextureVertices()[0][0], 0.0f);
  EXPECT_EQ(level->GetTextureVertices()[0][1], 0.0f);
  EXPECT_EQ(level->GetPolygonCornerTextureVertex(0, 2), 0);

  // A corner without a texture vertex gets texture vertex 0.
  MeshData data = UnitQuad();
  data.polygonUVs = {{0, 1, -1, 3}};
  OwnedMesh partial(data);
  EXPECT_EQ(BaseLevel(partial.mesh)->GetPolygonCornerTextureVertex(0, 2), 0);

  // A level without texture-vertex records answers -1.
  QTV_SubDMesh empty;
  empty.SetPolygonCount(1);
  EXPECT_EQ(empty.GetPolygonCornerTextureVertex(0, 0), -1);
}

TEST(SubDLevelZero, SelectedPolygonsAloneAreTakenWithEveryVertex) {
  MeshData data = QuadGrid(3);  // four quads
  OwnedMesh mesh(data);
  mesh->GetHotSelectionContainer().SetVertexSelection(0, 1.0f);  // a corner of quad 0 alone
  mesh->GetHotSelectionContainer().RebuildSelectionArrays(false);
  ASSERT_EQ(mesh->GetHotSelectionContainer().GetSelectedPolygonCount(), 1);
  QTV_SubDMesh* level = BaseLevel(mesh.mesh);
  EXPECT_EQ(level->GetVertexCount(), 9);
  ASSERT_EQ(level->GetPolygonCount(), 1);
  EXPECT_EQ(level->GetBasePolygon(0), 0);
}

TEST(SubDLevelZero, VisibilityFollowsTheSourcePolygonWhenAsked) {
  OwnedMesh mesh(QuadGrid(3));
  QTV_SubDMesh* level = BaseLevel(mesh.mesh);
  EXPECT_FALSE(level->IsPolygonHidden(2));
  mesh->SetPolygonFlag(2, 1);
  mesh->SetPolygonFlag(1, 4);
  EXPECT_TRUE(level->IsPolygonHidden(2));
  EXPECT_TRUE(level->IsPolygonHiddenOrLocked(2));
  EXPECT_TRUE(level->IsPolygonLocked(1));
  EXPECT_FALSE(level->IsPolygonLocked(0));
}

TEST(SubDLevelZero, NormalsOfQuadsAndDegenerateQuads) {
  MeshData data = UnitQuad();
  data.positions.push_back({5, 5, 5});
  data.polygons.push_back({4, 4, 4, 4});
  data.polygonUVs.push_back({0, 0, 0, 0});
  OwnedMesh mesh(data);
  QTV_SubDMesh* level = BaseLevel(mesh.mesh);
  ASSERT_EQ(level->GetPolygonCount(), 2);
  EXPECT_NEAR(level->GetPolygonNormals()[0][2], 1.0f, 1e-3f);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(level->GetPolygonNormals()[1][k], 0.0f);
    EXPECT_EQ(level->GetVertexNormals()[4][k], 0.0f);
  }
  EXPECT_NEAR(level->GetVertexNormals()[0][2], 1.0f, 1e-3f);
}

TEST(SubDStep, AQuadBecomesFourQuadsAroundItsFacePoint) {
  OwnedMesh mesh(UnitQuad());
  QTV_SubDMesh* base = BaseLevel(mesh.mesh);
  RecordingController controller;
  QTV_SubDMesh* level = NextLevel(mesh.mesh, base, 4, controller);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetLevelNumber(), 1);
  EXPECT_EQ(level->GetVertexCount(), 9);
  EXPECT_EQ(level->GetTextureVertexCount(), 9);
  // Edge points 4..7 (sides 0-1, 1-2, 2-3, 3-0), face point 8.
  EXPECT_EQ(QuadsOf(*level), (std::vector<Corners>{{8, 7, 0, 4}, {8, 4, 1, 5}, {8, 5, 2, 6}, {8, 6, 3, 7}}));
  EXPECT_EQ(ParentsOf(*level, 8), (Corners{0, 1, 2, 3}));
  EXPECT_EQ(ParentsOf(*level, 5), (Corners{1, 2, 5, 5}));
  EXPECT_EQ(ParentsOf(*level, 2), (Corners{2, 2, 2, 2}));
  EXPECT_EQ(controller.created, (std::vector<int32_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(controller.ends, 1);
  EXPECT_FLOAT_EQ(level->GetBasePositions()[8][0], 0.5f);
  EXPECT_FLOAT_EQ(level->GetBasePositions()[5][1], 0.5f);
  EXPECT_FLOAT_EQ(level->GetTextureVertices()[8][1], 0.5f);
}

TEST(SubDStep, ATriangleBecomesThreeQuads) {
  OwnedMesh mesh(Polygon(3));
  QTV_SubDMesh* base = BaseLevel(mesh.mesh);
  QTV_SubDController controller;
  QTV_SubDMesh* level = NextLevel(mesh.mesh, base, 4, controller);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetVertexCount(), 7);
  EXPECT_EQ(level->GetPolygonCount(), 3);
  EXPECT_EQ(ParentsOf(*level, 6), (Corners{0, 1, 2, 6}));
  for (int k = 0; k < 3; ++k) {
    const float mean = (mesh->GetBasePositions()[0][k] + mesh->GetBasePositions()[1][k] + mesh->GetBasePositions()[2][k]) / 3.0f;
    EXPECT_NEAR(level->GetBasePositions()[6][k], mean, 1e-6f);
  }
  for (int p = 0; p < 3; ++p) EXPECT_EQ(level->GetPolygonCornerCount(p), 4);
}

TEST(SubDStep, SharedEdgesShareTheirPointAndSeamsKeepTwoTextureVertices) {
  // Two quads side by side: 6 vertices, 7 edges, 2 faces.
  MeshData data = QuadGrid(2);
  data.positions.push_back({2, 0, 0});
  data.positions.push_back({2, 1, 0});
  data.polygons.push_back({1, 4, 5, 3});
  data.uvs = {{0, 0}, {0.5f, 0}, {0, 1}, {0.5f, 1}, {1, 0}, {1, 1}, {0.5f, 0}, {0.5f, 1}};
  const struct {
    std::vector<std::vector<int>> uvs;
    int textureVertices;
  } cases[] = {
      {{{0, 1, 3, 2}, {1, 4, 5, 3}}, 8 + 7 + 2},
      {{{0, 1, 3, 2}, {6, 4, 5, 7}}, 8 + 8 + 2},  // a seam along the shared edge
  };
  for (const auto& c : cases) {
    data.polygonUVs = c.uvs;
    OwnedMesh mesh(data);
    QTV_SubDMesh* base = BaseLevel(mesh.mesh);
    QTV_SubDController controller;
    QTV_SubDMesh* level = NextLevel(mesh.mesh, base, 100, controller);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetVertexCount(), 15);
    EXPECT_EQ(level->GetPolygonCount(), 8);
    EXPECT_EQ(level->GetTextureVertexCount(), c.textureVertices);
  }
}

TEST(SubDStep, TheBudgetAndTheControllerCanRefuse) {
  OwnedMesh mesh(QuadGrid(3));  // 4 quads: 16 predicted
  QTV_SubDMesh* base = BaseLevel(mesh.mesh);
  RecordingController controller;
  auto level = std::make_unique<QTV_SubDMesh>();
  EXPECT_FALSE(level->SubdivideFrom(base, 15, controller));
  EXPECT_EQ(level->GetPolygonCount(), 0);
  EXPECT_EQ(controller.ends, 1);
  controller.split = false;
  EXPECT_FALSE(std::make_unique<QTV_SubDMesh>()->SubdivideFrom(base, 1000, controller));
  EXPECT_EQ(controller.ends, 2);
  controller.split = true;
  EXPECT_TRUE(std::make_unique<QTV_SubDMesh>()->SubdivideFrom(base, 16, controller));
}

TEST(SubDStep, SmoothingKeepsAFlatGridFlatAndPullsCornersIn) {
  OwnedMesh mesh(QuadGrid(3));
  QTV_SubDMesh* base = BaseLevel(mesh.mesh);
  QTV_SubDController controller;
  controller.smoothVertices = true;
  QTV_SubDMesh* level = NextLevel(mesh.mesh, base, 100, controller);
  ASSERT_NE(level, nullptr);
  for (int v = 0; v < level->GetVertexCount(); ++v) EXPECT_EQ(level->GetBasePositions()[v][2], 0.0f) << v;
  // Corner 0 lies in one quad (0, 0.5, face 0.5 0.5, 0.5 0): its centroid.
  EXPECT_FLOAT_EQ(level->GetBasePositions()[0][0], 0.25f);
  EXPECT_FLOAT_EQ(level->GetBasePositions()[0][1], 0.25f);
  // The centre vertex of a regular grid stays.
  EXPECT_FLOAT_EQ(level->GetBasePositions()[4][0], 1.0f);
  EXPECT_FLOAT_EQ(level->GetBasePositions()[4][1], 1.0f);
}

TEST(SubDStep, SmoothingCountsATrianglesRepeatedCornerTwice) {
  OwnedMesh mesh(Polygon(3));
  QTV_SubDMesh level;
  level.BuildBaseLevel(mesh.mesh);
  level.SmoothVertices();
  // One record (0 1 2 2): every corner moves to (p0 + p1 + 2 p2) / 4.
  for (int k = 0; k < 2; ++k) {
    const float expected =
        (mesh->GetBasePositions()[0][k] + mesh->GetBasePositions()[1][k] + 2.0f * mesh->GetBasePositions()[2][k]) / 4.0f;
    EXPECT_NEAR(level.GetBasePositions()[0][k], expected, 1e-6f);
  }
}

TEST(SubDLevels, ValuesAreCarriedUpByAveraging) {
  OwnedMesh mesh(QuadGrid(3));
  QTV_SubDMesh* base = BaseLevel(mesh.mesh);
  QTV_SubDController controller;
  QTV_SubDMesh* one = NextLevel(mesh.mesh, base, 1000, controller);
  QTV_SubDMesh* two = NextLevel(mesh.mesh, one, 1000, controller);
  ASSERT_NE(two, nullptr);
  const float* source = mesh->GetDisplayedPositions().GetData();
  std::vector<float> target(3 * static_cast<size_t>(two->GetVertexCount()), -7.0f);
  QTV_SubDMesh::InterpolateToLevel(mesh.mesh, 5, source, target.data());  // no level 5: untouched
  EXPECT_EQ(target[0], -7.0f);
  QTV_SubDMesh::InterpolateToLevel(mesh.mesh, 0, source, target.data());
  EXPECT_EQ(std::vector<float>(target.begin(), target.begin() + 27), std::vector<float>(source, source + 27));
  // Without smoothing the averages are the level's own positions.
  QTV_SubDMesh::InterpolateToLevel(mesh.mesh, 2, source, target.data());
  for (int v = 0; v < two->GetVertexCount(); ++v)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(target[3 * v + k], two->GetBasePositions()[v][k]) << v;
}

}  // namespace

namespace {

// A controller that behaves as the plain one but is not it: the step then
// walks the polygons with its edge tables one by one.
class PlainButDerived : public QTV_SubDController {};

template <class T>
bool SameArray(const T* a, const T* b, int64_t count) {
  return std::memcmp(a, b, static_cast<size_t>(count) * sizeof(T)) == 0;
}

}  // namespace

// Polygons that name a vertex twice: a quad folded onto one edge (a b a b),
// one with a repeated corner (a b a c) and a triangle sharing the fold's edge.
MeshData FoldedPolygons() {
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 1}};
  data.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}};
  data.polygons = {{0, 1, 0, 1}, {2, 3, 2, 4}, {0, 1, 2}, {1, 3, 2, 4}};
  data.polygonUVs = {{0, 1, 0, 1}, {2, 3, 2, 4}, {0, 1, 2}, {1, 3, 2, 4}};
  return data;
}

namespace {

// Expects two levels built from the same level to be the same: geometry,
// lookups, rows and normals.
void ExpectSameLevel(QTV_SubDMesh& threaded, QTV_SubDMesh& walked, const std::string& label) {
  ASSERT_EQ(threaded.GetVertexCount(), walked.GetVertexCount()) << label;
  ASSERT_EQ(threaded.GetTextureVertexCount(), walked.GetTextureVertexCount()) << label;
  ASSERT_EQ(threaded.GetPolygonCount(), walked.GetPolygonCount()) << label;
  const int64_t vertices = walked.GetVertexCount(), polygons = walked.GetPolygonCount();
  EXPECT_TRUE(SameArray(threaded.GetBasePositions().GetData(), walked.GetBasePositions().GetData(), 3 * vertices))
      << label;
  EXPECT_TRUE(SameArray(threaded.GetTextureVertices().GetData(), walked.GetTextureVertices().GetData(),
                        2 * static_cast<int64_t>(walked.GetTextureVertexCount())))
      << label;
  EXPECT_TRUE(SameArray(threaded.GetQuads(), walked.GetQuads(), polygons)) << label;
  EXPECT_TRUE(SameArray(threaded.GetQuadTextureVertices(), walked.GetQuadTextureVertices(), polygons)) << label;
  EXPECT_TRUE(SameArray(threaded.GetVertexParentLookup(), walked.GetVertexParentLookup(), 4 * vertices)) << label;
  EXPECT_TRUE(SameArray(threaded.GetVertexNormals().GetData(), walked.GetVertexNormals().GetData(), 3 * vertices))
      << label;
  EXPECT_TRUE(SameArray(threaded.GetPolygonNormals().GetData(), walked.GetPolygonNormals().GetData(), 3 * polygons))
      << label;
  EXPECT_TRUE(SameArray(threaded.GetDisplayedPositions().GetData(), walked.GetDisplayedPositions().GetData(),
                        3 * vertices))
      << label;
  ASSERT_EQ(threaded.GetVertexPolygons().GetRowCount(), walked.GetVertexPolygons().GetRowCount()) << label;
  for (int v = 0; v < walked.GetVertexCount(); ++v)
    ASSERT_EQ(Row(threaded.GetVertexPolygons(), v), Row(walked.GetVertexPolygons(), v)) << label << " " << v;
}

}  // namespace

// The numbered fill on the worker threads builds the same level as the walk
// with the edge tables, on one thread and on eight, for triangles, quads,
// n-gons, texture seams, texture vertices under several vertices, polygons
// naming a vertex twice and a grid without texture coordinates (one texture
// vertex under every corner); also for a second step from a level the fill
// built.
TEST(SubDStep, EverySideSplitMatchesTheTableWalk) {
  struct Case {
    const char* name;
    MeshData data;
  };
  std::vector<Case> cases;
  for (const char* file : {"models/spot/spot_triangulated.obj", "models/spot/spot_quadrangulated.obj",
                           "models/beast/beast.obj"})
    cases.push_back({file, ReadObj(TestDataPath(file))});
  // Texture vertices merged in pairs: some lie under two vertices, others
  // under one.
  MeshData merged = cases.back().data;
  for (std::vector<int>& corners : merged.polygonUVs)
    for (int& t : corners) t /= 2;
  cases.push_back({"merged texture vertices", merged});
  cases.push_back({"folded polygons", FoldedPolygons()});
  cases.push_back({"grid without texture coordinates", QuadGrid(140)});
  QTV_SubDController plain;
  PlainButDerived derived;
  for (const Case& c : cases) {
    OwnedMesh mesh(c.data);
    ASSERT_GT(mesh->GetPolygonCount(), 0) << c.name;
    QTV_SubDMesh* base = BaseLevel(mesh.mesh);
    for (int threads : {1, 8}) {
      QTV_TestSetCruncherThreads(threads);
      for (bool smooth : {false, true}) {
        plain.smoothVertices = derived.smoothVertices = smooth;
        const std::string label = std::string(c.name) + ", " + std::to_string(threads) + " threads" +
                                  (smooth ? ", smoothed" : "");
        QTV_SubDMesh threaded, walked;
        ASSERT_TRUE(threaded.SubdivideFrom(base, 1 << 30, plain));
        ASSERT_TRUE(walked.SubdivideFrom(base, 1 << 30, derived));
        ExpectSameLevel(threaded, walked, label);
        if (smooth || base->GetPolygonCount() > 20000) continue;
        QTV_SubDMesh threaded2, walked2;
        ASSERT_TRUE(threaded2.SubdivideFrom(&threaded, 1 << 30, plain));
        ASSERT_TRUE(walked2.SubdivideFrom(&threaded, 1 << 30, derived));
        ExpectSameLevel(threaded2, walked2, label + ", second step");
      }
    }
    QTV_CruncherSetProcessorCount(0);
  }
}

// A level whose vertex arrays were released (the lower levels of a run) has
// no positions to step from: the step refuses and builds nothing.
TEST(SubDStep, ALevelWithReleasedArraysIsNotSteppedFrom) {
  OwnedMesh mesh(QuadGrid(4));
  QTV_SubDMesh* base = BaseLevel(mesh.mesh);
  base->ReleaseVertexArrays();
  QTV_SubDController plain;
  QTV_SubDMesh next;
  EXPECT_FALSE(next.SubdivideFrom(base, 1 << 30, plain));
  EXPECT_EQ(next.GetVertexCount(), 0);
  EXPECT_EQ(next.GetPolygonCount(), 0);
}
