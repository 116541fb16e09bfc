// The weld container: welding within the tolerance, the selection rule, the
// same-polygon rule, permanent welds, unwelding, suspend and resume, merged
// vertices following their representatives, the shape refresh after a
// suspend or resume, and a real mesh cut in two.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "managers/QTV_Managers.h"
#include "managers/QTV_ObjectManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_test_managers.h"

namespace {

// Two triangles whose first corners lie `gap` apart near the origin; the box
// is 200 long in x and y, so the factor 1e-8 gives a tolerance of 2e-6.
MeshData TwoTriangles(float gap) {
  return MeshData{{{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {gap, 0, 0}, {0, 0, -5}, {5, 0, -5}},
                  {},
                  {{0, 1, 2}, {3, 4, 5}},
                  {}};
}

struct WeldedMesh {
  explicit WeldedMesh(const MeshData& data) : mesh(new QTV_Mesh()) { BuildMesh(mesh, data); }
  ~WeldedMesh() { delete mesh; }
  QTV_WeldMeshContainer& Weld() { return mesh->GetWeldContainer(); }
  void Select(std::initializer_list<int> vertices) {
    for (int v : vertices) mesh->GetHotSelectionContainer().SetVertexSelection(v, 1.0f);
    mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
  }
  std::vector<int> Map() {
    std::vector<int> map;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) map.push_back(Weld().GetWeldRepresentative(v));
    return map;
  }
  QTV_Mesh* mesh;
};

// The vertices the corners answer (weld-aware), over all polygons.
std::set<int> UsedVertices(QTV_Mesh* mesh) {
  std::set<int> used;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) used.insert(mesh->GetPolygonCornerVertex(p, c));
  return used;
}

// An object manager that records the meshes whose shape changed and answers
// whether it refreshed them itself.
class ShapeRecordingObjects : public QTV_ObjectManagerInterface {
 public:
  bool OnMeshShapeChanged(QTV_Mesh* mesh) override {
    meshes.push_back(mesh);
    return refreshes;
  }
  std::vector<QTV_Mesh*> meshes;
  bool refreshes = false;
};

}  // namespace

TEST(WeldContainer, WeldsWithinTheToleranceOnly) {
  struct Case {
    float gap;
    bool merged;
  };
  for (const Case& c : {Case{0.0f, true}, Case{1e-6f, true}, Case{2.5e-6f, false}, Case{1e-3f, false}}) {
    WeldedMesh m(TwoTriangles(c.gap));
    m.Weld().Weld(1e-8f, false);
    EXPECT_TRUE(m.Weld().IsWelded()) << c.gap;  // set even when nothing merged
    const std::vector<int> map = m.Map();
    EXPECT_EQ(map[3] == 0 || map[0] == 3, c.merged) << "gap " << c.gap;
    for (int v : {1, 2, 4, 5}) EXPECT_EQ(map[v], v);
  }
}

TEST(WeldContainer, NotPermanentKeepsTheStoredCorners) {
  WeldedMesh m(TwoTriangles(0.0f));
  m.Weld().Weld(1e-8f, false);
  const int representative = m.Weld().GetWeldRepresentative(3);
  const int merged = representative == 0 ? 3 : 0;
  const int mergedPolygon = merged == 3 ? 1 : 0;
  EXPECT_EQ(m.mesh->GetPolygonCornerVertexUnwelded(mergedPolygon, 0), merged);
  EXPECT_EQ(m.mesh->GetPolygonCornerVertex(mergedPolygon, 0), representative);
  // Adjacency sees one surface: the representative neighbours both triangles.
  EXPECT_EQ(Row(m.mesh->GetVertexPolygons(), representative), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Row(m.mesh->GetVertexPolygons(), merged).empty());
  EXPECT_EQ(Row(m.mesh->GetVertexNeighbors(), representative).size(), 4u);

  m.Weld().UnweldSelected();
  EXPECT_FALSE(m.Weld().IsWelded());
  EXPECT_EQ(m.mesh->GetPolygonCornerVertex(mergedPolygon, 0), merged);
  EXPECT_EQ(Row(m.mesh->GetVertexPolygons(), merged), (std::vector<int>{mergedPolygon}));
}

TEST(WeldContainer, NeverMergesThroughAPolygonThatHasTheRepresentative) {
  // Vertices 0 and 3 coincide and are corners of the same quad: that is the
  // only polygon of vertex 3, so it stays unmerged.
  WeldedMesh m(MeshData{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {}, {{0, 1, 2, 3}}, {}});
  m.Weld().Weld(1e-8f, false);
  EXPECT_EQ(m.Map(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(WeldContainer, OnlySelectedVerticesAbsorbOthers) {
  // Pair (0, 3): 0 lies nearer the box corner and comes first. Pair (6, 9):
  // 6 comes first. Selecting 0 and 9: 0 absorbs 3; 6 is not selected and
  // absorbs nothing, and 9 never sees 6 (only later vertices are compared).
  MeshData data{{{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {1e-6f, 0, 0}, {0, 0, -5}, {5, 0, -5},
                 {10, 10, 0}, {20, 10, 0}, {10, 20, 0}, {10, 10, 1e-6f}, {10, 10, -5}, {15, 10, -5}},
                {},
                {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}},
                {}};
  WeldedMesh m(data);
  m.Select({0, 9});
  m.Weld().Weld(1e-8f, false);
  const std::vector<int> map = m.Map();
  EXPECT_EQ(map[3], 0);
  EXPECT_EQ(map[9], 9);
  EXPECT_EQ(map[6], 6);
}

TEST(WeldContainer, AllOrNothingSelectedWeldsTheWholeMesh) {
  for (bool all : {false, true}) {
    WeldedMesh m(TwoTriangles(0.0f));
    if (all) m.Select({0, 1, 2, 3, 4, 5});
    m.Weld().Weld(1e-8f, false);
    const std::vector<int> map = m.Map();
    EXPECT_TRUE(map[3] == 0 || map[0] == 3) << (all ? "all" : "none");
  }
}

TEST(WeldContainer, PermanentRewritesCornersAndKeepsTheVertexCount) {
  WeldedMesh m(TwoTriangles(0.0f));
  m.mesh->SetCustomPropertyBool("isFixedAsset", true);
  m.Weld().Weld(1e-8f, true);
  EXPECT_FALSE(m.Weld().IsWelded());
  EXPECT_FALSE(m.mesh->GetCustomPropertyBool("isFixedAsset"));
  EXPECT_EQ(m.mesh->GetVertexCount(), 6);
  EXPECT_EQ(m.Map(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const int merged = m.mesh->GetPolygonCornerVertexUnwelded(1, 0) == 0 ? 3 : 0;
  EXPECT_TRUE(Row(m.mesh->GetVertexPolygons(), merged).empty());
  EXPECT_EQ(UsedVertices(m.mesh).size(), 5u);
}

TEST(WeldContainer, SuspendAndResume) {
  WeldedMesh m(TwoTriangles(0.0f));
  EXPECT_FALSE(m.Weld().SuspendWeld());  // not welded
  EXPECT_FALSE(m.Weld().ResumeWeld());
  m.Weld().Weld(1e-8f, false);
  const std::vector<int> welded = m.Map();
  EXPECT_TRUE(m.Weld().SuspendWeld());
  EXPECT_FALSE(m.Weld().IsWelded());
  EXPECT_EQ(UsedVertices(m.mesh).size(), 6u);
  // An export inside the export: the inner pair leaves the mesh unwelded.
  EXPECT_TRUE(m.Weld().SuspendWeld());
  EXPECT_TRUE(m.Weld().ResumeWeld());
  EXPECT_FALSE(m.Weld().IsWelded());
  EXPECT_TRUE(m.Weld().ResumeWeld());
  EXPECT_TRUE(m.Weld().IsWelded());
  EXPECT_EQ(m.Map(), welded);
  EXPECT_EQ(UsedVertices(m.mesh).size(), 5u);
  EXPECT_FALSE(m.Weld().ResumeWeld());  // nothing kept any more
  {
    QTV_WeldSuspension suspension(m.Weld());
    EXPECT_FALSE(m.Weld().IsWelded());
  }
  EXPECT_TRUE(m.Weld().IsWelded());
}

TEST(WeldContainer, RefreshIsTheObjectManagersShapeUpdateElseTheNormalsAreRecomputed) {
  struct Case {
    const char* name;
    bool installed;   // an object manager in the slot
    bool refreshes;   // it refreshes the object itself
    bool recomputed;  // the container recomputed the normals
  } cases[] = {{"no object manager", false, false, true},
               {"the manager leaves the refresh", true, false, true},
               {"the manager refreshes", true, true, false}};
  for (const Case& c : cases) {
    WeldedMesh m(TwoTriangles(0.0f));
    ShapeRecordingObjects objects;
    objects.refreshes = c.refreshes;
    StandaloneManager guard(QTV_Managers::eObject, c.installed ? &objects : nullptr);
    // The first triangle now stands in the xz plane: its normal points along y.
    float* p = m.mesh->GetBasePositions()[2];
    p[1] = 0.0f;
    p[2] = 200.0f;
    m.Weld().RefreshShape();
    EXPECT_EQ(std::fabs(m.mesh->GetPolygonNormals()[0][1]) > 0.5f, c.recomputed) << c.name;
    EXPECT_EQ(objects.meshes, c.installed ? std::vector<QTV_Mesh*>{m.mesh} : std::vector<QTV_Mesh*>{}) << c.name;
  }
}

TEST(WeldContainer, ResumeRefusesAfterAVertexCountChange) {
  WeldedMesh m(TwoTriangles(0.0f));
  m.Weld().Weld(1e-8f, false);
  ASSERT_TRUE(m.Weld().SuspendWeld());
  m.mesh->SetVertexCount(7);
  EXPECT_FALSE(m.Weld().ResumeWeld());
  EXPECT_FALSE(m.Weld().IsWelded());
}

TEST(WeldContainer, VertexCountChangesKeepAndExtendTheMap) {
  WeldedMesh m(MeshData{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}, {}});
  m.mesh->SetVertexCount(10);
  m.Weld().SetWeldRepresentative(9, 2);
  m.Weld().SetWeldRepresentative(5, 99);  // outside the mesh: refused
  m.mesh->SetVertexCount(12);
  std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 10, 11};
  EXPECT_EQ(m.Map(), expected);
  m.Weld().SetWeldRepresentative(1, 11);
  m.mesh->SetVertexCount(10);  // vertex 1 named a removed vertex
  expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2};
  EXPECT_EQ(m.Map(), expected);
}

TEST(WeldContainer, MergedVerticesFollowTheirRepresentative) {
  WeldedMesh m(TwoTriangles(0.0f));
  m.Weld().Weld(1e-8f, false);
  const int merged = m.Weld().GetWeldRepresentative(3) != 3 ? 3 : 0;
  const int r = m.Weld().GetWeldRepresentative(merged);
  ASSERT_NE(r, merged);
  QTV_MeshMorphContainer& morphs = m.mesh->GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  morph->GetVertex(r)[1] = 4.0f;
  morph->GetVertex(merged)[1] = -1.0f;
  m.mesh->GetFlagsContainer().SetVertexFlags(r, 4);
  m.mesh->GetHotSelectionContainer().SetVertexSelection(r, 0.5f);
  m.Weld().SyncMergedVertices();
  EXPECT_EQ(morph->GetVertex(merged)[1], 4.0f);
  EXPECT_EQ(m.mesh->GetFlagsContainer().GetVertexFlags(merged) & 4u, 4u);
  EXPECT_EQ(m.mesh->GetHotSelectionContainer().GetVertexSelection(merged), 0.5f);

  // The deformers' buffer follows in FinishDeformation.
  m.mesh->GetDeformationBuffer()[r][2] = 9.0f;
  m.mesh->FinishDeformation();
  EXPECT_EQ(m.mesh->GetDeformationBuffer()[merged][2], 9.0f);
  QTV_VertexMap3D shorter;
  shorter.SetCount(2);
  m.Weld().CopyPositionsToMergedVertices(shorter);  // another length: nothing
  EXPECT_EQ(shorter.GetCount(), 2);
}

// A morph of another length is resized only after it was taken into use, so
// that paged-out deltas survive.
TEST(WeldContainer, ApplyingTheWeldToAMorphOfAnotherLengthKeepsItsDeltas) {
  WeldedMesh m(TwoTriangles(0.0f));
  QTV_MeshMorphContainer& morphs = m.mesh->GetMorphContainer();
  QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
  morph->SetVertexCount(4);
  morph->GetVertex(1)[0] = 3.0f;
  m.Weld().Weld(1e-8f, false);
  morphs.ApplyWeldToMorph(morph);
  EXPECT_EQ(morph->GetVertexCount(), 6);
  EXPECT_EQ(morph->GetVertex(1)[0], 3.0f);
}

// Spot cut in two along its polygon order: the second half gets vertices of
// its own, so the cut is a seam of coincident vertices. Welding joins it.
TEST(WeldContainer, WeldingJoinsARealMeshCutInTwo) {
  const MeshData spot = ReadObj(TestDataPath("models/spot/spot_triangulated.obj"));
  ASSERT_GT(spot.polygons.size(), 5000u);
  MeshData cut = spot;
  cut.polygonUVs.clear();
  cut.uvs.clear();
  std::vector<int> copyOf(spot.positions.size(), -1);
  const size_t half = spot.polygons.size() / 2;
  for (size_t p = half; p < cut.polygons.size(); ++p)
    for (int& v : cut.polygons[p]) {
      if (copyOf[v] < 0) {
        copyOf[v] = static_cast<int>(cut.positions.size());
        cut.positions.push_back(spot.positions[v]);
      }
      v = copyOf[v];
    }
  WeldedMesh m(cut);
  const size_t original = UsedVertices(m.mesh).size();
  ASSERT_GT(original, spot.positions.size());
  m.Weld().Weld(1e-8f, false);
  EXPECT_EQ(UsedVertices(m.mesh).size(), spot.positions.size());
  // Every corner still names a vertex at its own place.
  for (size_t p = 0; p < cut.polygons.size(); ++p)
    for (size_t c = 0; c < cut.polygons[p].size(); ++c) {
      const int v = m.mesh->GetPolygonCornerVertex(static_cast<int>(p), static_cast<int>(c));
      for (int k = 0; k < 3; ++k) ASSERT_EQ(m.mesh->GetBasePositions()[v][k], cut.positions[cut.polygons[p][c]][k]);
    }
  m.Weld().UnweldSelected();
  EXPECT_EQ(UsedVertices(m.mesh).size(), original);
}

// Until a weld names another representative the map is held as no array:
// real meshes answer every vertex itself at any count, the map's count
// follows the vertex count, the array comes with the first weld that merges
// and goes once every vertex is its own again (unweld, a permanent weld, a
// count change dropping the merged vertices), and a suspension round trip
// gives the same map back.
TEST(WeldContainer, AnUntouchedMapHoldsNoArrayAndAnswersEveryVertexItself) {
  for (const char* file : {"models/spot/spot_triangulated.obj", "models/bunny/stanford-bunny.obj"}) {
    SCOPED_TRACE(file);
    WeldedMesh m(ReadObj(TestDataPath(file)));
    const int n = m.mesh->GetVertexCount();
    EXPECT_FALSE(m.Weld().HasWeldMapArray());
    EXPECT_EQ(m.Weld().GetWeldMapCount(), n);
    for (int v : {0, 1, n / 2, n - 1, n, n + 5, -1}) EXPECT_EQ(m.Weld().GetWeldRepresentative(v), v) << v;
    // Asking a vertex to be its own representative, or one outside the mesh, makes no array.
    m.Weld().SetWeldRepresentative(3, 3);
    m.Weld().SetWeldRepresentative(n, 0);
    m.Weld().SetWeldRepresentative(0, n);
    EXPECT_FALSE(m.Weld().HasWeldMapArray());
    m.mesh->SetVertexCount(n + 4);
    EXPECT_FALSE(m.Weld().HasWeldMapArray());
    EXPECT_EQ(m.Weld().GetWeldMapCount(), n + 4);
    EXPECT_EQ(m.Weld().GetWeldRepresentative(n + 3), n + 3);
    // A stored entry makes the array; the removed vertex's entry makes it go again.
    m.Weld().SetWeldRepresentative(n + 3, 1);
    ASSERT_TRUE(m.Weld().HasWeldMapArray());
    EXPECT_EQ(m.Weld().GetWeldRepresentative(n + 3), 1);
    EXPECT_EQ(m.Weld().GetWeldRepresentative(n + 2), n + 2);
    m.mesh->SetVertexCount(n);
    EXPECT_FALSE(m.Weld().HasWeldMapArray());
    EXPECT_EQ(m.Weld().GetWeldMapCount(), n);
    // After a weld the array is held exactly when some vertex names another.
    m.Weld().Weld(1e-8f, false);
    EXPECT_TRUE(m.Weld().IsWelded());
    const std::vector<int> map = m.Map();
    bool merged = false;
    for (int v = 0; v < n; ++v) merged = merged || map[v] != v;
    EXPECT_EQ(m.Weld().HasWeldMapArray(), merged);
  }

  const MeshData spot = ReadObj(TestDataPath("models/spot/spot_triangulated.obj"));
  MeshData cut = spot;
  cut.polygonUVs.clear();
  cut.uvs.clear();
  std::vector<int> copyOf(spot.positions.size(), -1);
  for (size_t p = spot.polygons.size() / 2; p < cut.polygons.size(); ++p)
    for (int& v : cut.polygons[p]) {
      if (copyOf[v] < 0) {
        copyOf[v] = static_cast<int>(cut.positions.size());
        cut.positions.push_back(spot.positions[v]);
      }
      v = copyOf[v];
    }
  std::vector<int> identity(cut.positions.size());
  for (size_t v = 0; v < identity.size(); ++v) identity[v] = static_cast<int>(v);
  {
    SCOPED_TRACE("weld, suspend, resume, unweld");
    WeldedMesh m(cut);
    m.Weld().Weld(1e-8f, false);
    ASSERT_TRUE(m.Weld().HasWeldMapArray());
    const std::vector<int> welded = m.Map();
    EXPECT_NE(welded, identity);
    EXPECT_EQ(UsedVertices(m.mesh).size(), spot.positions.size());
    ASSERT_TRUE(m.Weld().SuspendWeld());
    EXPECT_FALSE(m.Weld().HasWeldMapArray());
    EXPECT_EQ(m.Map(), identity);
    ASSERT_TRUE(m.Weld().ResumeWeld());
    EXPECT_EQ(m.Map(), welded);
    m.Weld().UnweldSelected();
    EXPECT_FALSE(m.Weld().IsWelded());
    EXPECT_FALSE(m.Weld().HasWeldMapArray());
    EXPECT_EQ(m.Map(), identity);
  }
  {
    SCOPED_TRACE("permanent weld");
    WeldedMesh m(cut);
    m.Weld().Weld(1e-8f, true);
    EXPECT_FALSE(m.Weld().IsWelded());
    EXPECT_FALSE(m.Weld().HasWeldMapArray());
    EXPECT_EQ(m.Map(), identity);
    EXPECT_EQ(UsedVertices(m.mesh).size(), spot.positions.size());
  }
}
