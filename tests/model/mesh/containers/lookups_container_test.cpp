#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mesh/containers/QTV_MeshLookupsContainer.h"
#include "model/mesh/mesh_fixture.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

std::vector<int> Fields(const QTV_MeshEdge& e) {
  return {e.key, e.vertex0, e.vertex1, e.texture0, e.texture1, e.otherTexture0, e.otherTexture1, e.polygon0, e.polygon1};
}

// The visible lists, sorted: the octree's packing may have reordered them.
std::vector<int> VisibleVertices(QTV_MeshLookupsContainer& lookups) {
  std::vector<int> list;
  const int count = lookups.GetVisibleVertexCount();
  for (int i = 0; i < count; ++i) list.push_back(lookups.GetVisibleVertex(i));
  std::sort(list.begin(), list.end());
  return list;
}

std::vector<int> VisiblePolygons(QTV_MeshLookupsContainer& lookups) {
  std::vector<int> list;
  const int count = lookups.GetVisiblePolygonCount();
  for (int i = 0; i < count; ++i) list.push_back(lookups.GetVisiblePolygon(i));
  std::sort(list.begin(), list.end());
  return list;
}

// The lists straight after a build of the container: ascending.
void ExpectAscendingAfterBuild(QTV_MeshLookupsContainer& lookups) {
  lookups.BuildVisiblePolygons(false);
  for (int i = 1; i < lookups.GetVisibleVertexCount(); ++i)
    ASSERT_LT(lookups.GetVisibleVertex(i - 1), lookups.GetVisibleVertex(i)) << "entry " << i;
  for (int i = 1; i < lookups.GetVisiblePolygonCount(); ++i)
    ASSERT_LT(lookups.GetVisiblePolygon(i - 1), lookups.GetVisiblePolygon(i)) << "entry " << i;
}

std::vector<int> FlaggedVertices(QTV_Mesh* mesh, uint32_t bit) {
  std::vector<int> list;
  for (int v = 0; v < mesh->GetVertexCount(); ++v)
    if (mesh->GetFlagsContainer().IsVertexFlagSet(v, bit)) list.push_back(v);
  return list;
}

// The edge rule walked literally, one polygon after another, rows as vectors.
std::vector<std::vector<QTV_MeshEdge>> ReferenceEdges(const QTV_Mesh* mesh) {
  std::vector<std::vector<QTV_MeshEdge>> rows(mesh->GetVertexCount());
  const bool uvs = mesh->GetTextureVertexCount() > 0;
  auto uv = [&](int t) { return mesh->GetTextureVertices()[t]; };
  for (int i = 0; i < mesh->GetPolygonCount(); ++i) {
    const int n = mesh->GetPolygonCornerCount(i);
    for (int c = 0; c < n; ++c) {
      const int d = mesh->GetPolygonCornerVertex(i, c), g = mesh->GetPolygonCornerVertex(i, (c + 1) % n);
      const int l = mesh->GetPolygonCornerTextureVertex(i, c), o = mesh->GetPolygonCornerTextureVertex(i, (c + 1) % n);
      if (d == g) continue;
      const int lo = std::min(d, g), hi = std::max(d, g);
      const int u = d < g ? l : o, t = d < g ? o : l;
      std::vector<QTV_MeshEdge>& row = rows[lo];
      QTV_MeshEdge* found = nullptr;
      for (QTV_MeshEdge& e : row)
        if (e.key == hi) {
          found = &e;
          break;
        }
      int neighbour = -1;
      if (found) {
        if (uvs) {
          const float* a = uv(u);
          const float* b = uv(found->texture0);
          const float* p = uv(t);
          const float* q = uv(found->texture1);
          if (std::fabs(a[0] - b[0]) >= 1e-8f || std::fabs(a[1] - b[1]) >= 1e-8f || std::fabs(p[0] - q[0]) >= 1e-8f ||
              std::fabs(p[1] - q[1]) >= 1e-8f) {
            found->otherTexture0 = u;
            found->otherTexture1 = t;
          }
        }
        neighbour = found->polygon0;
        if (found->polygon1 == -1) found->polygon1 = i;
        if (!uvs) continue;
      }
      row.push_back(QTV_MeshEdge{hi, lo, hi, u, t, u, t, i, neighbour});
    }
  }
  return rows;
}

void ExpectSameTable(const QTV_Mesh* mesh, const QTV_MeshLookupsContainer& lookups) {
  const std::vector<std::vector<QTV_MeshEdge>> expected = ReferenceEdges(mesh);
  ASSERT_EQ(lookups.GetEdgeRowCount(), static_cast<int>(expected.size()));
  int64_t total = 0;
  for (size_t v = 0; v < expected.size(); ++v) {
    const int row = static_cast<int>(v);
    ASSERT_EQ(lookups.GetEdgeRowSize(row), static_cast<int>(expected[v].size())) << "row " << v;
    for (size_t k = 0; k < expected[v].size(); ++k)
      ASSERT_EQ(Fields(lookups.GetEdgeRow(row)[k]), Fields(expected[v][k])) << "row " << v << " record " << k;
    total += static_cast<int64_t>(expected[v].size());
  }
  EXPECT_EQ(lookups.GetEdgeRecordCount(), total);
}

// Two triangles (0,1,2) and (2,1,3) sharing the edge 1-2.
MeshData TwoTriangles() {
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  data.polygons = {{0, 1, 2}, {2, 1, 3}};
  return data;
}

// A closed cube: 8 vertices, 6 outward quads.
MeshData Cube() {
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  data.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  return data;
}

struct MeshHolder {
  explicit MeshHolder(const MeshData& data) : mesh(new QTV_Mesh()) { BuildMesh(mesh, data); }
  ~MeshHolder() { delete mesh; }
  QTV_Mesh* operator->() const { return mesh; }
  QTV_MeshLookupsContainer& lookups() const { return mesh->GetLookupsContainer(); }
  QTV_Mesh* mesh;
};

}  // namespace

// ---------------------------------------------------------------------------
// Edge table and open edges on small meshes

TEST(LookupsEdges, QuadHasFourOpenEdgesOneRecordEach) {
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  data.polygons = {{0, 1, 2, 3}};
  MeshHolder m(data);
  QTV_MeshLookupsContainer& lookups = m.lookups();
  EXPECT_EQ(lookups.GetEdgeRecordCount(), 4);
  const std::vector<std::pair<int, int>> edges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  for (auto [a, b] : edges) {
    QTV_MeshEdge record{};
    ASSERT_TRUE(lookups.FindEdge(a, b, &record)) << a << "-" << b;
    EXPECT_EQ(Fields(record), (std::vector<int>{std::max(a, b), std::min(a, b), std::max(a, b), -1, -1, -1, -1, 0, -1}));
    EXPECT_TRUE(lookups.FindEdge(b, a, nullptr));
    EXPECT_TRUE(lookups.IsOpenEdge(a, b));
  }
  EXPECT_EQ(FlaggedVertices(m.mesh, eVertexFlag_OpenEdge), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(FlaggedVertices(m.mesh, eVertexFlag_TextureSeam).empty());
  // The diagonal is no edge, although both vertices carry the flag.
  EXPECT_FALSE(lookups.FindEdge(0, 2, nullptr));
  EXPECT_FALSE(lookups.IsOpenEdge(0, 2));
  EXPECT_FALSE(lookups.FindEdge(0, 99, nullptr));
}

TEST(LookupsEdges, SharedEdgeWithoutTextureVerticesHasOneRecord) {
  MeshHolder m(TwoTriangles());
  QTV_MeshLookupsContainer& lookups = m.lookups();
  EXPECT_EQ(lookups.GetEdgeRecordCount(), 5);
  EXPECT_EQ(lookups.GetEdgeRowSize(1), 2);  // 1-2 and 1-3
  QTV_MeshEdge shared{};
  ASSERT_TRUE(lookups.FindEdge(2, 1, &shared));
  EXPECT_EQ(shared.polygon0, 0);
  EXPECT_EQ(shared.polygon1, 1);
  EXPECT_FALSE(lookups.IsOpenEdge(1, 2));
  EXPECT_TRUE(lookups.IsOpenEdge(1, 3));
  // The outer edges are open, so every vertex carries the flag.
  EXPECT_EQ(FlaggedVertices(m.mesh, eVertexFlag_OpenEdge), (std::vector<int>{0, 1, 2, 3}));
}

TEST(LookupsEdges, SharedEdgeWithTextureVerticesHasARecordPerSide) {
  struct Case {
    const char* name;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::vector<int>> polygonUVs;
    std::vector<int> firstRecord;  // the shared edge's first record
    std::vector<int> seam;
  };
  const Case cases[] = {
      // One texture vertex per vertex: both sides match.
      {"shared", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 1, 2}, {2, 1, 3}}, {2, 1, 2, 1, 2, 1, 2, 0, 1}, {}},
      // Other texture vertices with the same coordinates (within 1e-8) still match.
      {"equal copies",
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 1}},
       {{0, 1, 2}, {5, 4, 3}},
       {2, 1, 2, 1, 2, 1, 2, 0, 1},
       {1, 2}},
      // A seam: the second side's coordinates differ.
      {"seam",
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0}, {0, 0.5f}},
       {{0, 1, 2}, {5, 4, 3}},
       {2, 1, 2, 1, 2, 4, 5, 0, 1},
       {1, 2}},
  };
  for (const Case& c : cases) {
    MeshData data = TwoTriangles();
    data.uvs = c.uvs;
    data.polygonUVs = c.polygonUVs;
    MeshHolder m(data);
    QTV_MeshLookupsContainer& lookups = m.lookups();
    EXPECT_EQ(lookups.GetEdgeRecordCount(), 6) << c.name;
    // 1-2 from each side, then 1-3.
    ASSERT_EQ(lookups.GetEdgeRowSize(1), 3) << c.name;
    EXPECT_EQ(Fields(lookups.GetEdgeRow(1)[0]), c.firstRecord) << c.name;
    const QTV_MeshEdge& second = lookups.GetEdgeRow(1)[1];
    EXPECT_EQ(second.polygon0, 1) << c.name;
    EXPECT_EQ(second.polygon1, 0) << c.name;
    EXPECT_EQ(FlaggedVertices(m.mesh, eVertexFlag_TextureSeam), c.seam) << c.name;
    ExpectSameTable(m.mesh, lookups);
  }
}

TEST(LookupsEdges, OtherSideTextureVerticesSwapThePairs) {
  const QTV_MeshEdge record{7, 3, 7, 10, 11, 20, 21, 0, 1};
  int a = 0, b = 0;
  QTV_MeshLookupsContainer::GetOtherSideTextureVertices(record, &a, &b, 3, 7, 10, 11);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(20, 21));
  QTV_MeshLookupsContainer::GetOtherSideTextureVertices(record, &a, &b, 7, 3, 11, 10);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(21, 20));
  QTV_MeshLookupsContainer::GetOtherSideTextureVertices(record, &a, &b, 3, 7, 20, 21);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(10, 11));
}

TEST(LookupsEdges, RepeatedCornerMakesNoRecord) {
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  data.polygons = {{0, 1, 1, 2}};
  MeshHolder m(data);
  EXPECT_EQ(m.lookups().GetEdgeRecordCount(), 3);
  EXPECT_FALSE(m.lookups().FindEdge(1, 1, nullptr));
}

TEST(LookupsEdges, ThirdPolygonOnAnEdgeLinksToTheFirst) {
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
  data.polygons = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};
  data.uvs = {{0, 0}};
  data.polygonUVs = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  MeshHolder m(data);
  QTV_MeshLookupsContainer& lookups = m.lookups();
  ASSERT_EQ(lookups.GetEdgeRowSize(0), 6);  // 0-1 three times, 0-2, 0-3 and 0-4
  std::vector<std::pair<int, int>> edge01;
  for (int k = 0; k < lookups.GetEdgeRowSize(0); ++k) {
    const QTV_MeshEdge& e = lookups.GetEdgeRow(0)[k];
    if (e.key == 1) edge01.emplace_back(e.polygon0, e.polygon1);
  }
  EXPECT_EQ(edge01, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 0}}));
  ExpectSameTable(m.mesh, lookups);
}

TEST(LookupsEdges, ClosedCubeHasNoOpenEdgeAndSeamsWhereTextureVerticesDiffer) {
  MeshData data = Cube();
  MeshHolder plain(data);
  EXPECT_TRUE(FlaggedVertices(plain.mesh, eVertexFlag_OpenEdge).empty());
  EXPECT_EQ(plain.lookups().GetEdgeRecordCount(), 12);
  // Every edge has a polygon on each side.
  for (int v = 0; v < 8; ++v)
    for (int k = 0; k < plain.lookups().GetEdgeRowSize(v); ++k)
      EXPECT_NE(plain.lookups().GetEdgeRow(v)[k].polygon1, -1) << "row " << v;

  // One texture vertex per vertex, except that vertex 6 uses another on the top face.
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
  data.polygonUVs = data.polygons;
  data.polygonUVs[1] = {4, 5, 8, 7};
  MeshHolder textured(data);
  EXPECT_TRUE(FlaggedVertices(textured.mesh, eVertexFlag_OpenEdge).empty());
  EXPECT_EQ(FlaggedVertices(textured.mesh, eVertexFlag_TextureSeam), (std::vector<int>{6}));
  EXPECT_EQ(textured.lookups().GetEdgeRecordCount(), 24);
  ExpectSameTable(textured.mesh, textured.lookups());
}

TEST(LookupsEdges, VertexWithoutPolygonsIsNeverOnAnOpenEdge) {
  MeshData data = TwoTriangles();
  data.positions.push_back({5, 5, 5});
  MeshHolder m(data);
  QTV_MeshFlagsContainer& flags = m->GetFlagsContainer();
  flags.SetVertexFlag(4, eVertexFlag_OpenEdge | eVertexFlag_TextureSeam);
  m.lookups().CalculateOpenEdges();
  EXPECT_FALSE(flags.IsVertexFlagSet(4, eVertexFlag_OpenEdge | eVertexFlag_TextureSeam));
  EXPECT_EQ(m.lookups().GetEdgeRowSize(4), 0);
  // It is hidden.
  EXPECT_EQ(VisibleVertices(m.lookups()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(flags.IsVertexFlagSet(4, eVertexFlag_Hidden));
}

// A polygon of 300 corners (corners past 254 are kept apart in the table)
// with triangles on some of its sides, from both directions and with seams:
// the table answers the rule walked polygon by polygon, with and without
// texture vertices.
TEST(LookupsEdges, LongPolygonsAnswerTheRuleOnEveryCorner) {
  constexpr int kRing = 300;
  MeshData data;
  std::vector<int> ring;
  for (int i = 0; i < kRing; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kRing;
    data.positions.push_back({std::cos(a), std::sin(a), 0});
    ring.push_back(i);
  }
  data.polygons.push_back(ring);
  // Triangles outside the ring on sides 0-1, 254-255, 255-256 and 298-299,
  // each to a vertex of its own; one more closing side 299-0.
  const std::vector<std::pair<int, int>> sides = {{0, 1}, {254, 255}, {255, 256}, {298, 299}, {299, 0}};
  for (auto [a, b] : sides) {
    const int apex = static_cast<int>(data.positions.size());
    data.positions.push_back({2, 2, static_cast<float>(apex)});
    data.polygons.push_back({b, a, apex});
  }
  {
    SCOPED_TRACE("without texture vertices");
    MeshHolder m(data);
    ExpectSameTable(m.mesh, m.lookups());
    QTV_MeshEdge record{};
    ASSERT_TRUE(m.lookups().FindEdge(256, 255, &record));
    EXPECT_EQ(Fields(record), (std::vector<int>{256, 255, 256, -1, -1, -1, -1, 0, 3}));
    EXPECT_TRUE(m.lookups().IsOpenEdge(256, 257));
    EXPECT_FALSE(m.lookups().IsOpenEdge(255, 256));
  }
  {
    SCOPED_TRACE("with texture vertices and seams");
    // Each corner its own texture vertex; the triangles' copies of the ring's
    // texture vertices match on two sides and differ (a seam) on the others.
    for (int i = 0; i < kRing; ++i) data.uvs.push_back({static_cast<float>(i) / kRing, 0});
    data.polygonUVs.push_back(ring);
    for (size_t t = 1; t < data.polygons.size(); ++t) {
      std::vector<int> uvs;
      for (int v : data.polygons[t]) {
        const bool seam = t % 2 == 1;
        uvs.push_back(static_cast<int>(data.uvs.size()));
        data.uvs.push_back(v < kRing && !seam ? data.uvs[static_cast<size_t>(v)] : std::array<float, 2>{0.5f, 0.5f});
      }
      data.polygonUVs.push_back(uvs);
    }
    MeshHolder m(data);
    ExpectSameTable(m.mesh, m.lookups());
  }
}

// The edge table holds per record its key, its two polygons and a corner:
// 13 bytes, instead of the record's 36, plus a row start per vertex and the
// few pairs of texture seams.
TEST(LookupsRealMeshes, EdgeTableHoldsThirteenBytesARecord) {
  const char* files[] = {"models/spot/spot_triangulated.obj", "models/bunny/stanford-bunny.obj"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    MeshHolder m(ReadObj(TestDataPath(file)));
    const QTV_MeshLookupsContainer& lookups = m.lookups();
    const int64_t records = lookups.GetEdgeRecordCount();
    ASSERT_GT(records, 0);
    const int64_t rows = lookups.GetEdgeRowCount() + 1;
    EXPECT_GE(lookups.GetEdgeTableBytes(), 13 * records + 8 * rows);
    // The seams' pairs (16 bytes each) are few.
    EXPECT_LE(lookups.GetEdgeTableBytes(), 13 * records + 8 * rows + 16 * records / 10);
  }
}

// ---------------------------------------------------------------------------
// Visible lists

TEST(LookupsVisibleLists, HiddenPolygonsHideVerticesWithoutVisiblePolygons) {
  MeshHolder m(TwoTriangles());
  QTV_MeshLookupsContainer& lookups = m.lookups();
  QTV_MeshFlagsContainer& flags = m->GetFlagsContainer();
  EXPECT_EQ(VisiblePolygons(lookups), (std::vector<int>{0, 1}));
  EXPECT_EQ(VisibleVertices(lookups), (std::vector<int>{0, 1, 2, 3}));

  flags.SetPolygonFlag(1, ePolygonFlag_Hidden);
  lookups.InvalidateVisibleLists();
  EXPECT_EQ(VisiblePolygons(lookups), (std::vector<int>{0}));
  // Vertex 3's only polygon is hidden; 1 and 2 keep a visible one.
  EXPECT_EQ(VisibleVertices(lookups), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(FlaggedVertices(m.mesh, eVertexFlag_Hidden), (std::vector<int>{3}));

  flags.SetPolygonFlag(0, ePolygonFlag_Hidden);
  lookups.InvalidateVisibleLists();
  EXPECT_EQ(lookups.GetVisiblePolygonCount(), 0);
  EXPECT_EQ(lookups.GetVisibleVertexCount(), 0);
  EXPECT_EQ(FlaggedVertices(m.mesh, eVertexFlag_Hidden), (std::vector<int>{0, 1, 2, 3}));

  // All: every element listed and no vertex hidden, the polygon flags kept.
  lookups.BuildVisiblePolygons(true);
  EXPECT_EQ(VisiblePolygons(lookups), (std::vector<int>{0, 1}));
  EXPECT_EQ(VisibleVertices(lookups), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(FlaggedVertices(m.mesh, eVertexFlag_Hidden).empty());
  EXPECT_TRUE(flags.IsPolygonFlagSet(0, ePolygonFlag_Hidden));
}

// Lists longer than one block of the parallel fill (hidden polygons spread
// over every block and one hidden region, so that vertices hide too) equal
// the lists walked directly.
TEST(LookupsVisibleLists, ManyBlocksListTheVisibleElementsInOrder) {
  constexpr int kSide = 400;  // 159201 quads, 160000 vertices
  const MeshData data = QuadGrid(kSide);
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, data);
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int polygons = mesh->GetPolygonCount(), vertices = mesh->GetVertexCount();
  std::vector<bool> hidden(static_cast<size_t>(polygons));
  for (int p = 0; p < polygons; ++p) {
    hidden[static_cast<size_t>(p)] = p % 7 == 3 || (p >= 70000 && p < 90000);
    if (hidden[static_cast<size_t>(p)]) flags.SetPolygonFlag(p, ePolygonFlag_Hidden);
  }
  lookups.InvalidateVisibleLists();
  std::vector<int> expectedPolygons, expectedVertices;
  std::vector<bool> vertexVisible(static_cast<size_t>(vertices));
  for (int p = 0; p < polygons; ++p) {
    if (hidden[static_cast<size_t>(p)]) continue;
    expectedPolygons.push_back(p);
    for (int v : data.polygons[static_cast<size_t>(p)]) vertexVisible[static_cast<size_t>(v)] = true;
  }
  for (int v = 0; v < vertices; ++v)
    if (vertexVisible[static_cast<size_t>(v)]) expectedVertices.push_back(v);
  ASSERT_LT(expectedVertices.size(), static_cast<size_t>(vertices));  // some vertices are hidden
  EXPECT_EQ(VisiblePolygons(lookups), expectedPolygons);
  EXPECT_EQ(VisibleVertices(lookups), expectedVertices);
}

TEST(LookupsVisibleLists, CountChangesMakeTheNextGetterRebuildOnce) {
  MeshHolder m(TwoTriangles());
  QTV_MeshLookupsContainer& lookups = m.lookups();
  EXPECT_EQ(lookups.GetVisiblePolygonCount(), 2);
  EXPECT_TRUE(lookups.AreVisibleListsValid());

  struct Change {
    const char* name;
    std::function<void(QTV_Mesh*)> apply;
  };
  const Change changes[] = {
      {"vertex count", [](QTV_Mesh* mesh) { mesh->SetVertexCount(mesh->GetVertexCount() + 1); }},
      {"polygon count", [](QTV_Mesh* mesh) { mesh->SetPolygonCount(mesh->GetPolygonCount() + 1); }},
      {"rebuild", [](QTV_Mesh* mesh) { mesh->AfterRawBuild(); }},
  };
  for (const Change& change : changes) {
    // A rebuild undoes this overwrite.
    lookups.SetVisibleVertex(0, 42);
    change.apply(m.mesh);
    ASSERT_GT(lookups.GetVisibleVertexCount(), 0) << change.name;
    EXPECT_TRUE(lookups.AreVisibleListsValid()) << change.name;
    EXPECT_NE(lookups.GetVisibleVertex(0), 42) << change.name;
    // The next getters find the lists valid and keep it.
    lookups.SetVisibleVertex(0, 42);
    lookups.GetVisiblePolygonCount();
    lookups.GetVisibleVertexList();
    EXPECT_EQ(lookups.GetVisibleVertex(0), 42) << change.name;
  }
}

TEST(LookupsVisibleLists, NewElementsSinceTheLastRebuildAreHandledSafely) {
  MeshHolder m(TwoTriangles());
  QTV_MeshLookupsContainer& lookups = m.lookups();
  // Adjacency rows are stale until the next rebuild: new vertices have no
  // polygon, and a dropped polygon no longer counts.
  m->SetVertexCount(6);
  EXPECT_EQ(VisibleVertices(lookups), (std::vector<int>{0, 1, 2, 3}));
  m->SetPolygonCount(1);
  EXPECT_EQ(VisiblePolygons(lookups), (std::vector<int>{0}));
  EXPECT_EQ(VisibleVertices(lookups), (std::vector<int>{0, 1, 2}));
  lookups.CalculateOpenEdges();
  EXPECT_FALSE(m->GetFlagsContainer().IsVertexFlagSet(5, eVertexFlag_OpenEdge));
}

TEST(LookupsViewCache, ResetToUnknownOnEveryVertexCountChange) {
  MeshHolder m(TwoTriangles());
  QTV_MeshLookupsContainer& lookups = m.lookups();
  ASSERT_EQ(lookups.GetViewVisibilityCount(), 4);
  lookups.SetViewVisibility(1, QTV_MeshLookupsContainer::kViewVisible);
  lookups.SetViewVisibility(2, QTV_MeshLookupsContainer::kViewHidden);
  EXPECT_EQ(lookups.GetViewVisibility(1), 1);
  m->SetVertexCount(4);  // the same count: still a change notification
  m->SetVertexCount(7);
  ASSERT_EQ(lookups.GetViewVisibilityCount(), 7);
  for (int v = 0; v < 7; ++v) EXPECT_EQ(lookups.GetViewVisibility(v), 255) << "vertex " << v;
}

// ---------------------------------------------------------------------------
// Real meshes

namespace {

// Undirected edges and the number of polygon sides on each.
std::map<std::pair<int, int>, int> EdgeUses(const MeshData& data) {
  std::map<std::pair<int, int>, int> uses;
  for (const std::vector<int>& p : data.polygons)
    for (size_t c = 0; c < p.size(); ++c) {
      const int d = p[c], g = p[(c + 1) % p.size()];
      if (d != g) ++uses[{std::min(d, g), std::max(d, g)}];
    }
  return uses;
}

}  // namespace

TEST(LookupsRealMeshes, EdgeTablesMatchTheRuleWalkedPolygonByPolygon) {
  const char* files[] = {"models/spot/spot_quadrangulated.obj", "models/spot/spot_triangulated.obj",
                         "models/beast/beast.obj", "models/bunny/stanford-bunny.obj"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const MeshData data = ReadObj(TestDataPath(file));
    ASSERT_FALSE(data.polygons.empty());
    MeshHolder m(data);
    ExpectSameTable(m.mesh, m.lookups());
    const std::map<std::pair<int, int>, int> uses = EdgeUses(data);
    int64_t sides = 0;
    for (const auto& [edge, count] : uses) sides += count;
    EXPECT_EQ(m.lookups().GetEdgeRecordCount(), data.uvs.empty() ? static_cast<int64_t>(uses.size()) : sides);
  }
}

// Meshes whose rows of edge records are laid out in several blocks of
// vertices: the rows on both sides of every block bound hold what the rule
// walked polygon by polygon gives, with texture vertices (a record per side,
// seams) and without (merged records, packed rows).
// Texture vertices for a grid of `side` vertices a row (vertices from `pole`
// on are not of the grid): each vertex's own, and a second one along every
// seventh row that the polygons above such a row take, making a seam.
static void AddGridSeams(MeshData& data, int side, int pole) {
  for (size_t v = 0; v < data.positions.size(); ++v) data.uvs.push_back({data.positions[v][0], data.positions[v][1]});
  const int seamBase = static_cast<int>(data.uvs.size());
  for (size_t v = 0; v < data.positions.size(); ++v) data.uvs.push_back({data.positions[v][0], data.positions[v][1] + 0.5f});
  for (const std::vector<int>& polygon : data.polygons) {
    std::vector<int> uvs;
    const bool above = polygon[0] < pole && (polygon[0] / side) % 7 == 0;
    for (int v : polygon) uvs.push_back(above && v < pole && (v / side) % 7 == 0 ? seamBase + v : v);
    data.polygonUVs.push_back(uvs);
  }
}

TEST(LookupsEdges, RowsOverSeveralBlocksMatchTheRuleWalkedPolygonByPolygon) {
  for (const bool textured : {true, false}) {
    SCOPED_TRACE(textured ? "with texture vertices" : "without texture vertices");
    constexpr int kSide = 420;
    MeshData data = QuadGrid(kSide);
    const int pole = static_cast<int>(data.positions.size());
    data.positions.push_back({0, 0, 5});
    for (size_t p = 0; p < data.polygons.size(); ++p) {
      std::vector<int>& polygon = data.polygons[p];
      if (p % 997 == 0) polygon.push_back(pole);
      else if (p % 13 == 1) polygon.clear();
    }
    data.polygons.erase(std::remove_if(data.polygons.begin(), data.polygons.end(),
                                       [](const std::vector<int>& polygon) { return polygon.empty(); }),
                        data.polygons.end());
    if (textured) AddGridSeams(data, kSide, pole);
    MeshHolder m(data);
    ASSERT_GT(m->GetVertexCount(), 2 * 65536);
    ExpectSameTable(m.mesh, m.lookups());
  }
}

TEST(LookupsRealMeshes, OpenEdgeFlagsMatchEdgesUsedOnce) {
  struct Case {
    const char* file;
    bool closed;
  };
  const Case cases[] = {{"models/spot/spot_quadrangulated.obj", true},
                        {"models/spot/spot_triangulated.obj", true},
                        {"models/bunny/stanford-bunny.obj", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const MeshData data = ReadObj(TestDataPath(c.file));
    MeshHolder m(data);
    std::set<int> boundary;
    for (const auto& [edge, count] : EdgeUses(data))
      if (count == 1) {
        boundary.insert(edge.first);
        boundary.insert(edge.second);
        EXPECT_TRUE(m.lookups().IsOpenEdge(edge.first, edge.second)) << edge.first << "-" << edge.second;
      }
    const std::vector<int> flagged = FlaggedVertices(m.mesh, eVertexFlag_OpenEdge);
    EXPECT_EQ(std::set<int>(flagged.begin(), flagged.end()), boundary);
    EXPECT_EQ(boundary.empty(), c.closed);
    // The vertices that some polygon uses are visible.
    std::set<int> usedVertices;
    for (const std::vector<int>& p : data.polygons) usedVertices.insert(p.begin(), p.end());
    EXPECT_EQ(m.lookups().GetVisibleVertexCount(), static_cast<int>(usedVertices.size()));
    EXPECT_EQ(m.lookups().GetVisiblePolygonCount(), m->GetPolygonCount());
  }
}

TEST(LookupsRealMeshes, SeamFlagsMarkVerticesWithSeveralTextureVertices) {
  const MeshData data = ReadObj(TestDataPath("models/spot/spot_quadrangulated.obj"));
  ASSERT_FALSE(data.uvs.empty());
  MeshHolder m(data);
  std::vector<std::set<int>> used(data.positions.size());
  for (size_t p = 0; p < data.polygons.size(); ++p)
    for (size_t c = 0; c < data.polygons[p].size(); ++c) used[data.polygons[p][c]].insert(data.polygonUVs[p][c]);
  std::vector<int> expected;
  for (size_t v = 0; v < used.size(); ++v)
    if (used[v].size() > 1) expected.push_back(static_cast<int>(v));
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(FlaggedVertices(m.mesh, eVertexFlag_TextureSeam), expected);
}

// Hiding a large part of a real mesh exercises the threaded visibility pass.
TEST(LookupsRealMeshes, HidingHalfTheBunnyHidesExactlyTheVerticesWithoutVisiblePolygons) {
  const MeshData data = ReadObj(TestDataPath("models/bunny/stanford-bunny.obj"));
  MeshHolder m(data);
  QTV_MeshFlagsContainer& flags = m->GetFlagsContainer();
  std::vector<bool> visibleVertex(data.positions.size(), false);
  std::vector<int> expectedPolygons;
  for (size_t p = 0; p < data.polygons.size(); ++p) {
    if (p % 2 == 0) {
      flags.SetPolygonFlag(static_cast<int>(p), ePolygonFlag_Hidden);
      continue;
    }
    expectedPolygons.push_back(static_cast<int>(p));
    for (int v : data.polygons[p]) visibleVertex[v] = true;
  }
  std::vector<int> expectedVertices;
  for (size_t v = 0; v < visibleVertex.size(); ++v)
    if (visibleVertex[v]) expectedVertices.push_back(static_cast<int>(v));
  m.lookups().InvalidateVisibleLists();
  ExpectAscendingAfterBuild(m.lookups());
  EXPECT_EQ(VisiblePolygons(m.lookups()), expectedPolygons);
  EXPECT_EQ(VisibleVertices(m.lookups()), expectedVertices);
  for (size_t v = 0; v < visibleVertex.size(); ++v)
    ASSERT_EQ(flags.IsVertexFlagSet(static_cast<int>(v), eVertexFlag_Hidden), !visibleVertex[v]) << "vertex " << v;
}

namespace {

// The neighbour rows and the open-edge and seam flags of every vertex.
struct NeighboursAndFlags {
  std::vector<std::vector<int>> neighbours;
  std::vector<uint32_t> flags;
  bool operator==(const NeighboursAndFlags&) const = default;
};

NeighboursAndFlags Read(QTV_Mesh* mesh) {
  NeighboursAndFlags out;
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    out.neighbours.push_back(Row(mesh->GetVertexNeighbors(), v));
    out.flags.push_back(mesh->GetFlagsContainer().GetVertexFlags(v) & (eVertexFlag_OpenEdge | eVertexFlag_TextureSeam));
  }
  return out;
}

// Sets both flags everywhere, so that a walk that skips a vertex shows.
void SetBothFlags(QTV_Mesh* mesh) {
  for (int v = 0; v < mesh->GetFlagsContainer().GetVertexFlagCount(); ++v)
    mesh->GetFlagsContainer().SetVertexFlag(v, eVertexFlag_OpenEdge | eVertexFlag_TextureSeam);
}

// A fan of `n` triangles around vertex 0, open between the last and the first.
MeshData Fan(int n) {
  MeshData data;
  data.positions.push_back({0, 0, 0});
  for (int k = 0; k <= n; ++k) data.positions.push_back({std::cos(0.1f * k), std::sin(0.1f * k), 0});
  for (int k = 1; k <= n; ++k) {
    data.polygons.push_back({0, k, k + 1});
    data.uvs.push_back({0.01f * k, 0});
    data.polygonUVs.push_back({k - 1, k - 1, k - 1});
  }
  return data;
}

}  // namespace

// The rebuild's single walk over the vertices' polygons gives the neighbour
// rows and flags of the two walks apart: meshes with seams and borders, a
// vertex with many polygons, corners naming one vertex twice, and grids large
// enough for the worker threads.
TEST(LookupsRealMeshes, OneWalkGivesTheNeighboursAndFlagsOfTheTwoWalks) {
  struct Case {
    const char* name;
    MeshData data;
  };
  MeshData repeated = QuadGrid(4);
  repeated.polygons.push_back({0, 1, 0, 5, 1});
  repeated.polygons.push_back({6, 7, 6});
  std::vector<Case> cases = {{"fan of 40", Fan(40)}, {"grid 300", QuadGrid(300)}, {"repeated corners", repeated}};
  for (const char* file : {"models/spot/spot_quadrangulated.obj", "models/spot/spot_triangulated.obj",
                           "models/beast/beast.obj", "models/bunny/stanford-bunny.obj"})
    cases.push_back({file, ReadObj(TestDataPath(file))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.polygons.empty());
    MeshHolder m(c.data);
    const NeighboursAndFlags rebuilt = Read(m.mesh);
    SetBothFlags(m.mesh);
    m->BuildVertexNeighbors();
    m.lookups().CalculateOpenEdges();
    EXPECT_TRUE(Read(m.mesh) == rebuilt);
    SetBothFlags(m.mesh);
    m.lookups().BuildVertexNeighborsAndOpenEdges();
    EXPECT_TRUE(Read(m.mesh) == rebuilt);
  }
}

// Vertices added since the last rebuild have no polygon row: the walks then
// go apart, and the new vertices get no neighbours and neither flag.
TEST(LookupsRealMeshes, OneWalkWithVerticesAddedSinceTheRebuild) {
  MeshHolder m(QuadGrid(3));
  m->SetVertexCount(11);
  SetBothFlags(m.mesh);
  m->BuildVertexNeighbors();
  m.lookups().CalculateOpenEdges();
  const NeighboursAndFlags apart = Read(m.mesh);
  EXPECT_TRUE(apart.neighbours[10].empty());
  EXPECT_EQ(apart.flags[10], 0u);
  EXPECT_EQ(apart.flags[0], eVertexFlag_OpenEdge);
  EXPECT_EQ(apart.flags[4], 0u);
  SetBothFlags(m.mesh);
  m.lookups().BuildVertexNeighborsAndOpenEdges();
  EXPECT_TRUE(Read(m.mesh) == apart);
}

// The lists the rebuild keeps through its notification are those a fresh
// build of them gives, hidden polygons and all; lists that were valid before
// the rebuild are built again.
TEST(LookupsVisibleLists, RebuildKeepsOnlyListsItBuiltItself) {
  MeshHolder m(QuadGrid(40));
  for (int p = 0; p < m->GetPolygonCount(); p += 3) m->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
  m->AfterRawBuild();
  const std::vector<int> polygons = VisiblePolygons(m.lookups()), vertices = VisibleVertices(m.lookups());
  EXPECT_LT(static_cast<int>(polygons.size()), m->GetPolygonCount());
  m.lookups().InvalidateVisibleLists();
  m.lookups().BuildVisiblePolygons(false);
  EXPECT_EQ(VisiblePolygons(m.lookups()), polygons);
  EXPECT_EQ(VisibleVertices(m.lookups()), vertices);
  // Valid lists with a wrong entry: the rebuild's notification drops them.
  m.lookups().SetVisiblePolygon(0, polygons.back());
  m->AfterRawBuild();
  EXPECT_EQ(VisiblePolygons(m.lookups()), polygons);
}

namespace {

// The neighbour rows and the two flags by their rule, walked on one thread
// straight from the polygon lists: a vertex's polygons in ascending order,
// a polygon once per corner on the vertex. Neighbours: the other corner
// vertices of those polygons, once each, in order of first appearance.
// Open edge: some polygon of the vertex lacks it, or the corners before and
// after its first corner in some polygon are not both met twice among all
// such before/after pairs. Seam: its corners use more than one texture vertex.
NeighboursAndFlags RuleWalked(const MeshData& data) {
  const size_t vertices = data.positions.size();
  std::vector<std::vector<int>> polygonsOf(vertices);
  for (size_t p = 0; p < data.polygons.size(); ++p)
    for (int v : data.polygons[p]) polygonsOf[static_cast<size_t>(v)].push_back(static_cast<int>(p));
  NeighboursAndFlags out;
  for (size_t a = 0; a < vertices; ++a) {
    std::vector<int> neighbours, met;
    std::vector<std::pair<int, int>> pairs;
    std::set<int> textures;
    for (int p : polygonsOf[a]) {
      const std::vector<int>& polygon = data.polygons[static_cast<size_t>(p)];
      const int n = static_cast<int>(polygon.size());
      for (int w : polygon)
        if (w != static_cast<int>(a) && std::find(neighbours.begin(), neighbours.end(), w) == neighbours.end())
          neighbours.push_back(w);
      const int first = static_cast<int>(std::find(polygon.begin(), polygon.end(), static_cast<int>(a)) - polygon.begin());
      const int before = polygon[static_cast<size_t>((first + n - 1) % n)], after = polygon[static_cast<size_t>((first + 1) % n)];
      pairs.push_back({before, after});
      met.push_back(before);
      met.push_back(after);
      for (int c = 0; c < n; ++c)
        if (polygon[static_cast<size_t>(c)] == static_cast<int>(a))
          textures.insert(data.polygonUVs.empty() ? -1 : data.polygonUVs[static_cast<size_t>(p)][static_cast<size_t>(c)]);
    }
    uint32_t bits = textures.size() > 1 ? eVertexFlag_TextureSeam : 0u;
    for (const auto& [before, after] : pairs)
      if (std::count(met.begin(), met.end(), before) < 2 || std::count(met.begin(), met.end(), after) < 2)
        bits |= eVertexFlag_OpenEdge;
    out.neighbours.push_back(neighbours);
    out.flags.push_back(bits);
  }
  return out;
}

}  // namespace

// The rebuild's rows and flags against the rule walked on one thread, on a
// grid large enough for the worker threads with holes, texture seams, a pole
// on many polygons, corners naming a vertex twice, edges shared by three
// polygons, and fans whose centres have 47 to 51 neighbours (around the
// point where the neighbour walk changes how it tells vertices apart).
TEST(LookupsRealMeshes, RebuiltNeighboursAndFlagsMatchTheRuleWalkedOnOneThread) {
  constexpr int kSide = 380;
  MeshData data = QuadGrid(kSide);
  const int pole = static_cast<int>(data.positions.size());
  data.positions.push_back({0, 0, 5});
  std::vector<std::vector<int>> extra;
  for (size_t p = 0; p < data.polygons.size(); ++p) {
    std::vector<int>& polygon = data.polygons[p];
    if (p % 13 == 1) {
      polygon.clear();  // a hole
    } else if (p % 401 == 0) {
      polygon.push_back(pole);
    } else if (p % 101 == 3) {
      polygon.insert(polygon.begin() + 2, polygon[0]);  // the first vertex twice
    } else if (p % 211 == 5) {
      // A third polygon on the side (0 1), off to a vertex of its own.
      const int apex = static_cast<int>(data.positions.size());
      data.positions.push_back({0, 0, -1});
      extra.push_back({polygon[1], polygon[0], apex});
    }
  }
  for (int spokes : {46, 47, 48, 49, 50}) {
    const int centre = static_cast<int>(data.positions.size());
    for (int k = 0; k <= spokes; ++k) data.positions.push_back({static_cast<float>(k), 0, 2});
    for (int k = 1; k <= spokes; ++k) extra.push_back({centre, centre + k, k == spokes ? centre + 1 : centre + k + 1});
    extra.push_back({centre + 2, centre, centre + 5});  // one more over the fan
  }
  data.polygons.insert(data.polygons.end(), extra.begin(), extra.end());
  data.polygons.erase(std::remove_if(data.polygons.begin(), data.polygons.end(),
                                     [](const std::vector<int>& polygon) { return polygon.empty(); }),
                      data.polygons.end());
  AddGridSeams(data, kSide, pole);
  const NeighboursAndFlags expected = RuleWalked(data);
  ASSERT_GT(expected.neighbours[static_cast<size_t>(pole)].size(), 100u);
  MeshHolder m(data);
  ASSERT_EQ(m->GetVertexCount(), static_cast<int>(data.positions.size()));
  const NeighboursAndFlags rebuilt = Read(m.mesh);
  int open = 0, seams = 0;
  for (size_t v = 0; v < expected.flags.size(); ++v) {
    ASSERT_EQ(rebuilt.neighbours[v], expected.neighbours[v]) << "vertex " << v;
    ASSERT_EQ(rebuilt.flags[v], expected.flags[v]) << "vertex " << v;
    open += (expected.flags[v] & eVertexFlag_OpenEdge) != 0;
    seams += (expected.flags[v] & eVertexFlag_TextureSeam) != 0;
  }
  // The mesh has both kinds of vertex, and vertices without either flag.
  EXPECT_GT(open, 1000);
  EXPECT_GT(seams, 1000);
  EXPECT_LT(open + seams, static_cast<int>(expected.flags.size()) / 2);
}

// While welded the corners answer their vertices' representatives: the
// rebuilt rows and flags of the representatives are the rule walked over the
// polygons with their corners so named. Two grids side by side whose touching
// columns lie at the same place, one of them with texture vertices apart.
TEST(LookupsRealMeshes, WeldedRebuildMatchesTheRuleOverTheRepresentatives) {
  constexpr int kSide = 260;
  MeshData data = QuadGrid(kSide);
  const int half = static_cast<int>(data.positions.size());
  const size_t halfPolygons = data.polygons.size();
  float width = 0;
  for (const auto& p : data.positions) width = std::max(width, p[0]);
  for (int v = 0; v < half; ++v) data.positions.push_back({data.positions[v][0] + width, data.positions[v][1], 0});
  for (size_t p = 0; p < halfPolygons; ++p) {
    std::vector<int> polygon = data.polygons[p];
    for (int& v : polygon) v += half;
    data.polygons.push_back(polygon);
  }
  for (size_t v = 0; v < data.positions.size(); ++v) data.uvs.push_back({data.positions[v][0], data.positions[v][1]});
  for (const std::vector<int>& polygon : data.polygons) data.polygonUVs.push_back(polygon);
  MeshHolder m(data);
  m->GetWeldContainer().Weld(1e-6f, false);
  ASSERT_TRUE(m->GetWeldContainer().IsWelded());
  MeshData named = data;
  int merged = 0;
  for (std::vector<int>& polygon : named.polygons)
    for (int& v : polygon) {
      const int representative = m->GetWeldContainer().GetWeldRepresentative(v);
      merged += representative != v;
      v = representative;
    }
  ASSERT_GT(merged, 0);
  const NeighboursAndFlags expected = RuleWalked(named);
  const NeighboursAndFlags rebuilt = Read(m.mesh);
  for (int v = 0; v < m->GetVertexCount(); ++v) {
    if (m->GetWeldContainer().GetWeldRepresentative(v) != v) continue;
    ASSERT_EQ(rebuilt.neighbours[static_cast<size_t>(v)], expected.neighbours[static_cast<size_t>(v)]) << "vertex " << v;
    ASSERT_EQ(rebuilt.flags[static_cast<size_t>(v)], expected.flags[static_cast<size_t>(v)]) << "vertex " << v;
  }
}

// ---------------------------------------------------------------------------
// The edge table is made when first asked for

namespace {

// Every vertex paired with each of its neighbours (edges, and the diagonals
// of quads, which are not) and with the next vertex: whether FindEdge without
// a record and IsOpenEdge say yes.
struct EdgeAnswers {
  std::vector<std::pair<int, int>> pairs;
  std::vector<int> found, open;
};
EdgeAnswers AskEveryPair(const QTV_Mesh* mesh) {
  EdgeAnswers answers;
  const QTV_BucketTable& neighbours = mesh->GetVertexNeighbors();
  const QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    const int32_t* row = neighbours.GetRow(v);
    for (int k = 1; k <= row[0]; ++k) answers.pairs.push_back({v, row[k]});
    answers.pairs.push_back({v, (v + 1) % mesh->GetVertexCount()});
    answers.pairs.push_back({v, v});
  }
  for (const auto& [a, b] : answers.pairs) {
    answers.found.push_back(lookups.FindEdge(a, b, nullptr));
    answers.open.push_back(lookups.IsOpenEdge(a, b));
  }
  return answers;
}

}  // namespace

// A rebuilt mesh holds no edge table: the open-edge and edge questions the
// tools ask are answered from the vertex-polygon rows without one, and say
// what the table says; a question that needs the table builds it, the table
// of the rule; the next rebuild drops it again, and the table built after
// it is that of the changed polygons.
TEST(LookupsEdgeTable, MadeOnlyWhenAskedForAndAnsweringAsTheTable) {
  struct Case {
    const char* name;
    std::function<MeshData()> make;
    bool weld;
    bool closed;
  };
  auto twoGrids = [] {
    MeshData data = QuadGrid(40);
    const int half = static_cast<int>(data.positions.size());
    const size_t polygons = data.polygons.size();
    for (int v = 0; v < half; ++v) data.positions.push_back({data.positions[v][0] + 39, data.positions[v][1], 0});
    for (size_t p = 0; p < polygons; ++p) {
      std::vector<int> polygon = data.polygons[p];
      for (int& v : polygon) v += half;
      data.polygons.push_back(polygon);
    }
    return data;
  };
  const Case cases[] = {
      {"spot quads", [] { return ReadObj(TestDataPath("models/spot/spot_quadrangulated.obj")); }, false, true},
      {"spot triangles", [] { return ReadObj(TestDataPath("models/spot/spot_triangulated.obj")); }, false, true},
      {"bunny (open)", [] { return ReadObj(TestDataPath("models/bunny/stanford-bunny.obj")); }, false, false},
      {"beast", [] { return ReadObj(TestDataPath("models/beast/beast.obj")); }, false, true},
      {"two triangles", [] { return TwoTriangles(); }, false, false},
      {"cube", [] { return Cube(); }, false, true},
      {"three polygons on one edge", [] {
         MeshData data = TwoTriangles();
         data.positions.push_back({0, 0, 1});
         data.polygons.push_back({1, 2, 4});
         data.polygons.push_back({0, 0, 1, 3});  // a repeated corner
         return data;
       }, false, false},
      {"two grids welded along a column", twoGrids, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshData data = c.make();
    ASSERT_FALSE(data.polygons.empty());
    MeshHolder m(data);
    if (c.weld) {
      m->GetWeldContainer().Weld(1e-6f, false);
      ASSERT_TRUE(m->GetWeldContainer().IsWelded());
    }
    QTV_MeshLookupsContainer& lookups = m.lookups();
    EXPECT_EQ(lookups.GetEdgeTableBytes(), 0) << "the rebuild built a table nobody asked for";
    const EdgeAnswers answers = AskEveryPair(m.mesh);
    EXPECT_EQ(lookups.GetEdgeTableBytes(), 0) << "an edge question built the table";

    // The table, built by the first question that reads it.
    ExpectSameTable(m.mesh, lookups);
    EXPECT_GT(lookups.GetEdgeTableBytes(), 0);
    const QTV_MeshFlagsContainer& flags = m->GetFlagsContainer();
    int open = 0;
    for (size_t i = 0; i < answers.pairs.size(); ++i) {
      const auto [a, b] = answers.pairs[i];
      QTV_MeshEdge record{};
      const bool inTable = lookups.FindEdge(a, b, &record);
      ASSERT_EQ(answers.found[i] != 0, inTable) << a << "-" << b;
      const bool tableOpen = inTable && record.polygon1 == -1 && flags.IsVertexFlagSet(a, eVertexFlag_OpenEdge) &&
                             flags.IsVertexFlagSet(b, eVertexFlag_OpenEdge);
      ASSERT_EQ(answers.open[i] != 0, tableOpen) << a << "-" << b;
      open += tableOpen;
    }
    EXPECT_EQ(open == 0, c.closed);

    // A rebuild after a change of the polygons drops the table; the next one
    // is that of the changed mesh.
    m->SetPolygonCornerCount(0, 0);
    m->AfterRawBuild();
    EXPECT_EQ(lookups.GetEdgeTableBytes(), 0);
    ExpectSameTable(m.mesh, lookups);
  }
}

// The first questions may come from several threads at once: one of them
// builds the table, every one reads it whole.
TEST(LookupsEdgeTable, FirstQuestionsFromSeveralThreadsReadOneTable) {
  MeshHolder m(ReadObj(TestDataPath("models/spot/spot_triangulated.obj")));
  const QTV_MeshLookupsContainer& lookups = m.lookups();
  ASSERT_EQ(lookups.GetEdgeTableBytes(), 0);
  std::vector<int64_t> counts(8, -1);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < counts.size(); ++t)
    threads.emplace_back([&lookups, &counts, t] { counts[t] = lookups.GetEdgeRecordCount(); });
  for (std::thread& thread : threads) thread.join();
  for (int64_t count : counts) EXPECT_EQ(count, counts[0]);
  EXPECT_GT(counts[0], 0);
  ExpectSameTable(m.mesh, lookups);
}

// ---------------------------------------------------------------------------
// The one-walk rebuild against the plain loop it replaced

namespace {

// The neighbour rows and both flags as the plain loop walked them on one
// thread through the mesh's own getters: per vertex, its polygon row; the
// neighbours by a look through those found; the before/after pairs sorted,
// an edge interior when no value is there only once.
NeighboursAndFlags PlainLoop(const QTV_Mesh* mesh) {
  NeighboursAndFlags out;
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  const int vertices = mesh->GetVertexCount();
  for (int a = 0; a < vertices; ++a) {
    std::vector<int> neighbours, met;
    uint32_t bits = 0;
    bool anyCorner = false;
    int texture = 0;
    const int32_t* row = a < rows.GetRowCount() ? rows.GetRow(a) : nullptr;
    const int size = row ? row[0] : 0;
    for (int k = 1; k <= size; ++k) {
      const int p = row[k];
      int before = -1, after = -1;
      bool found = false;
      if (p >= 0 && p < mesh->GetPolygonCount()) {
        const int n = mesh->GetPolygonCornerCount(p);
        for (int c = 0; c < n; ++c) {
          const int v = mesh->GetPolygonCornerVertex(p, c);
          if (v >= 0 && v < vertices && v != a && std::find(neighbours.begin(), neighbours.end(), v) == neighbours.end())
            neighbours.push_back(v);
          if (v != a) continue;
          if (!found) {
            found = true;
            before = mesh->GetPolygonCornerVertex(p, (c + n - 1) % n);
            after = mesh->GetPolygonCornerVertex(p, (c + 1) % n);
          }
          const int t = mesh->GetPolygonCornerTextureVertex(p, c);
          if (!anyCorner) {
            anyCorner = true;
            texture = t;
          } else if (t != texture) {
            bits |= eVertexFlag_TextureSeam;
          }
        }
      }
      if (!found || before == -1) bits |= eVertexFlag_OpenEdge;
      met.push_back(before);
      met.push_back(after);
    }
    if (size > 0 && !(bits & eVertexFlag_OpenEdge)) {
      std::sort(met.begin(), met.end());
      for (size_t i = 0; i < met.size();) {
        size_t j = i + 1;
        while (j < met.size() && met[j] == met[i]) ++j;
        if (j - i < 2) bits |= eVertexFlag_OpenEdge;
        i = j;
      }
    }
    out.neighbours.push_back(neighbours);
    out.flags.push_back(bits);
  }
  return out;
}

// A grid of quads large enough for the worker threads, with holes, a few
// triangles and pentagons, sides shared by three polygons, and poles whose
// vertices have from a few to many polygons (their pairs looked through or
// sorted).
MeshData GridWithHolesAndFins(int side) {
  MeshData data = QuadGrid(side);
  std::vector<std::vector<int>> extra;
  for (size_t p = 0; p < data.polygons.size(); ++p) {
    std::vector<int>& polygon = data.polygons[p];
    if (p % 17 == 2) {
      polygon.clear();
    } else if (p % 29 == 4) {
      polygon.pop_back();
    } else if (p % 43 == 6) {
      const int apex = static_cast<int>(data.positions.size());
      data.positions.push_back({0, 0, -1});
      extra.push_back({polygon[1], polygon[0], apex});
    } else if (p % 59 == 8) {
      const int middle = static_cast<int>(data.positions.size());
      data.positions.push_back({0, 0, 1});
      polygon.insert(polygon.begin() + 1, middle);
    }
  }
  for (int spokes : {3, 11, 12, 13, 20, 60}) {
    const int centre = static_cast<int>(data.positions.size());
    for (int k = 0; k <= spokes; ++k) data.positions.push_back({static_cast<float>(k), 1, 3});
    for (int k = 1; k <= spokes; ++k) extra.push_back({centre, centre + k, k == spokes ? centre + 1 : centre + k + 1});
  }
  data.polygons.insert(data.polygons.end(), extra.begin(), extra.end());
  data.polygons.erase(std::remove_if(data.polygons.begin(), data.polygons.end(),
                                     [](const std::vector<int>& polygon) { return polygon.empty(); }),
                      data.polygons.end());
  return data;
}

}  // namespace

// Real meshes and a grid with holes and fins: after the build each vertex's
// neighbour row (in its order) and both flags are those of the plain loop.
TEST(LookupsRealMeshes, RebuildMatchesThePlainLoopRowForRow) {
  struct Case {
    std::string name;
    MeshData data;
  };
  std::vector<Case> cases;
  for (const char* file : {"models/spot/spot_quadrangulated.obj", "models/spot/spot_triangulated.obj",
                           "models/beast/beast.obj", "models/bunny/stanford-bunny.obj"})
    cases.push_back({file, ReadObj(TestDataPath(file))});
  for (const char* file : {"WusonOBJ.obj", "spider.obj", "regr01.obj", "testmixed.obj", "concave_polygon.obj"}) {
    const std::string path = std::string("/usr/share/assimp/models/OBJ/") + file;
    cases.push_back({path, ReadObj(path)});
  }
  cases.push_back({"grid with holes and fins", GridWithHolesAndFins(320)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.polygons.empty()) << c.name << " is missing or empty (the assimp models come with the package assimp-testmodels)";
    MeshHolder m(c.data);
    const NeighboursAndFlags expected = PlainLoop(m.mesh);
    const NeighboursAndFlags rebuilt = Read(m.mesh);
    ASSERT_EQ(rebuilt.neighbours.size(), expected.neighbours.size());
    int open = 0;
    for (size_t v = 0; v < expected.flags.size(); ++v) {
      ASSERT_EQ(rebuilt.neighbours[v], expected.neighbours[v]) << "vertex " << v;
      ASSERT_EQ(rebuilt.flags[v], expected.flags[v]) << "vertex " << v;
      open += (expected.flags[v] & eVertexFlag_OpenEdge) != 0;
    }
    if (c.name == "grid with holes and fins") {
      EXPECT_GT(m->GetVertexCount(), 100000);
      EXPECT_GT(open, 1000);
    }
  }
}

// The one walk's neighbour rows keep each neighbour once, in order of first
// appearance, when many neighbours of a vertex share their low index bits
// (a fan whose rim vertices lie 64 indices apart, rim triangles naming a
// vertex twice), and pass over corners changed after the rebuild to name no
// vertex of the mesh; rows and flags against the plain loop.
TEST(LookupsRealMeshes, OneWalkKeepsEachNeighbourOnceAmongLikeIndicesAndBadCorners) {
  struct Case {
    const char* name;
    MeshData data;
    bool badCorners;
  };
  MeshData fan;
  constexpr int kRim = 14;
  for (int v = 0; v <= 64 * kRim; ++v) fan.positions.push_back({static_cast<float>(v % 7), static_cast<float>(v / 7), 0});
  for (int k = 1; k <= kRim; ++k) {
    const int next = k == kRim ? 64 : 64 * (k + 1);
    fan.polygons.push_back({0, 64 * k, next});
    if (k % 3 == 0) fan.polygons.push_back({64 * k, next, 64 * k + 128 > 64 * kRim ? 64 : 64 * k + 128, next});
  }
  std::vector<Case> cases = {{"fan of rim vertices 64 apart", fan, false},
                             {"grid with corners naming no vertex", QuadGrid(300), true},
                             {"fan of rim vertices 64 apart, corners naming no vertex", fan, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshHolder m(c.data);
    if (c.badCorners) {
      const int vertices = m->GetVertexCount();
      for (int p = 0; p < m->GetPolygonCount(); ++p) {
        if (p % 5 == 1) m->SetPolygonCornerVertex(p, 1, -1);
        if (p % 5 == 3) m->SetPolygonCornerVertex(p, 2, vertices + 5 + p % 64);
      }
      m->BuildVertexPolygons();
    }
    SetBothFlags(m.mesh);
    m.lookups().BuildVertexNeighborsAndOpenEdges();
    const NeighboursAndFlags expected = PlainLoop(m.mesh);
    const NeighboursAndFlags built = Read(m.mesh);
    ASSERT_EQ(built.neighbours.size(), expected.neighbours.size());
    for (size_t v = 0; v < expected.flags.size(); ++v) {
      ASSERT_EQ(built.neighbours[v], expected.neighbours[v]) << "vertex " << v;
      ASSERT_EQ(built.flags[v], expected.flags[v]) << "vertex " << v;
    }
    // The centre meets every rim vertex, all with the same low six bits.
    if (!c.badCorners && c.data.positions.size() == fan.positions.size()) {
      EXPECT_EQ(expected.neighbours[0].size(), static_cast<size_t>(kRim));
    }
  }
}

namespace {

// A closed-looking patchwork of polygons of 3 to 8 corners, large enough for
// the worker threads: a quad grid whose edges each carry a middle vertex or
// not (the same for both polygons on the edge), some quads split into two
// triangles along a diagonal without one; then holes (open edges), fins on
// a side (edges of three polygons), vertices no polygon uses, fans whose
// centres meet from 30 to 35 vertices, fans open between their last
// spokes, polygons of 16 and 17 corners, a
// vertex twice in one polygon, and a texture seam along every ninth row.
MeshData Patchwork(int side) {
  MeshData data = QuadGrid(side);
  const int grid = side * side;
  // Middle vertices of the horizontal edge (x, y)-(x + 1, y) and the
  // vertical edge (x, y)-(x, y + 1), where the edge has one.
  std::vector<int> across(static_cast<size_t>(grid), -1), down(static_cast<size_t>(grid), -1);
  for (int v = 0; v < grid; ++v) {
    const float x = static_cast<float>(v % side), y = static_cast<float>(v / side);
    if ((v * 7 + 3) % 5 < 2) {
      across[static_cast<size_t>(v)] = static_cast<int>(data.positions.size());
      data.positions.push_back({x + 0.5f, y, 0});
    }
    if ((v * 11 + 1) % 4 == 0) {
      down[static_cast<size_t>(v)] = static_cast<int>(data.positions.size());
      data.positions.push_back({x, y + 0.5f, 0});
    }
  }
  std::vector<std::vector<int>> polygons;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
      // The sides a-b, b-c, c-d, d-a with their middles.
      const int middles[4] = {across[static_cast<size_t>(a)], down[static_cast<size_t>(b)],
                              across[static_cast<size_t>(d)], down[static_cast<size_t>(a)]};
      const int ends[4] = {a, b, c, d};
      auto walk = [&](std::initializer_list<int> sides, std::vector<int>& polygon) {
        for (int s : sides) {
          polygon.push_back(ends[s]);
          if (middles[s] >= 0) polygon.push_back(middles[s]);
        }
      };
      std::vector<int> first, second;
      if ((x * 3 + y * 5) % 7 == 0) {
        // Two triangles along a-c: sides a-b, b-c then c-d, d-a.
        walk({0, 1}, first);
        first.push_back(c);
        walk({2, 3}, second);
        second.push_back(a);
        polygons.push_back(first);
        polygons.push_back(second);
      } else {
        walk({0, 1, 2, 3}, first);
        polygons.push_back(first);
      }
    }
  std::vector<std::vector<int>> extra;
  for (size_t p = 0; p < polygons.size(); ++p) {
    std::vector<int>& polygon = polygons[p];
    if (p % 23 == 5) {
      polygon.clear();  // a hole
    } else if (p % 37 == 9) {
      const int apex = static_cast<int>(data.positions.size());
      data.positions.push_back({0, 0, -1});
      extra.push_back({polygon[1], polygon[0], apex});  // a fin
    } else if (p % 101 == 7) {
      polygon.insert(polygon.begin() + 2, polygon[0]);  // the first vertex twice
    }
  }
  for (int i = 0; i < 50; ++i) data.positions.push_back({-1, static_cast<float>(i), 0});  // no polygon
  for (int spokes = 29; spokes <= 34; ++spokes) {
    const int centre = static_cast<int>(data.positions.size());
    for (int k = 0; k <= spokes; ++k) data.positions.push_back({static_cast<float>(k), -2, 1});
    for (int k = 1; k <= spokes; ++k) extra.push_back({centre, centre + k, k == spokes ? centre + 1 : centre + k + 1});
  }
  for (int spokes : {10, 14, 20, 24}) {
    // Fans without the triangle before the last: the centre's only open
    // sides are to vertices it meets late.
    const int centre = static_cast<int>(data.positions.size());
    for (int k = 0; k <= spokes; ++k) data.positions.push_back({static_cast<float>(k), -3, 1});
    for (int k = 1; k <= spokes; ++k)
      if (k != spokes - 1) extra.push_back({centre, centre + k, k == spokes ? centre + 1 : centre + k + 1});
  }
  for (int corners : {16, 17}) {
    // A ring of triangles around a long polygon, closing every side.
    const int first = static_cast<int>(data.positions.size());
    for (int k = 0; k < corners; ++k) data.positions.push_back({static_cast<float>(k), -4, 2});
    const int tip = static_cast<int>(data.positions.size());
    data.positions.push_back({0, -5, 2});
    std::vector<int> ring;
    for (int k = 0; k < corners; ++k) {
      ring.push_back(first + k);
      extra.push_back({first + (k + 1) % corners, first + k, tip});
    }
    extra.push_back(ring);
  }
  polygons.insert(polygons.end(), extra.begin(), extra.end());
  polygons.erase(std::remove_if(polygons.begin(), polygons.end(),
                                [](const std::vector<int>& polygon) { return polygon.empty(); }),
                 polygons.end());
  data.polygons = polygons;
  // Texture vertices: one per vertex, and a second copy of the grid's ninth
  // rows taken by the polygons whose first corner lies on such a row.
  for (const auto& p : data.positions) data.uvs.push_back({p[0], p[1]});
  const int copy = static_cast<int>(data.uvs.size());
  for (const auto& p : data.positions) data.uvs.push_back({p[0], p[1] + 0.25f});
  for (const std::vector<int>& polygon : data.polygons) {
    const bool seam = polygon[0] < grid && (polygon[0] / side) % 9 == 0;
    std::vector<int> uvs;
    for (int v : polygon) uvs.push_back(seam && v < grid && (v / side) % 9 == 0 ? copy + v : v);
    data.polygonUVs.push_back(uvs);
  }
  return data;
}

// The vertex-polygon rows built plainly: every corner naming a vertex adds
// its polygon to that vertex's row, polygon after polygon.
std::vector<std::vector<int>> PlainVertexPolygons(const QTV_Mesh* mesh) {
  std::vector<std::vector<int>> rows(static_cast<size_t>(mesh->GetVertexCount()));
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int v = mesh->GetPolygonCornerVertex(p, c);
      if (v >= 0 && v < mesh->GetVertexCount()) rows[static_cast<size_t>(v)].push_back(p);
    }
  return rows;
}

}  // namespace

// Every row the build makes against a plain build on one thread: the
// vertex-polygon rows, the neighbour rows and both flags (from the rebuild's
// one walk and from CalculateOpenEdges alone), and the visible lists with a
// part of the polygons hidden; on a patchwork of polygons of 3 to 8 corners
// with open and three-polygon edges, unused vertices, fans and long
// polygons, and on real meshes.
TEST(LookupsRealMeshes, EveryRowMatchesAPlainBuild) {
  struct Case {
    std::string name;
    MeshData data;
  };
  std::vector<Case> cases;
  cases.push_back({"patchwork", Patchwork(300)});
  for (const char* file : {"models/spot/spot_quadrangulated.obj", "models/bunny/stanford-bunny.obj"})
    cases.push_back({file, ReadObj(TestDataPath(file))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.polygons.empty());
    MeshHolder m(c.data);
    if (c.name == "patchwork") {
      std::set<size_t> sizes;
      for (int p = 0; p < m->GetPolygonCount(); ++p) sizes.insert(static_cast<size_t>(m->GetPolygonCornerCount(p)));
      for (size_t n = 3; n <= 8; ++n) EXPECT_TRUE(sizes.count(n)) << n << " corners";
      ASSERT_GT(m->GetVertexCount(), 100000);
    }
    const std::vector<std::vector<int>> polygonRows = PlainVertexPolygons(m.mesh);
    for (int v = 0; v < m->GetVertexCount(); ++v)
      ASSERT_EQ(Row(m->GetVertexPolygons(), v), polygonRows[static_cast<size_t>(v)]) << "vertex " << v;
    const NeighboursAndFlags expected = PlainLoop(m.mesh);
    int open = 0, seams = 0, alone = 0;
    for (const NeighboursAndFlags& built : {Read(m.mesh), [&] {
                                              SetBothFlags(m.mesh);
                                              m.lookups().CalculateOpenEdges();
                                              return Read(m.mesh);
                                            }()}) {
      open = seams = alone = 0;
      for (size_t v = 0; v < expected.flags.size(); ++v) {
        ASSERT_EQ(built.neighbours[v], expected.neighbours[v]) << "vertex " << v;
        ASSERT_EQ(built.flags[v], expected.flags[v]) << "vertex " << v;
        open += (expected.flags[v] & eVertexFlag_OpenEdge) != 0;
        seams += (expected.flags[v] & eVertexFlag_TextureSeam) != 0;
        alone += expected.neighbours[v].empty();
      }
    }
    if (c.name == "patchwork") {
      EXPECT_GT(open, 1000);
      EXPECT_GT(seams, 1000);
      EXPECT_GE(alone, 50);  // and the middles and corners of holes on the border
    }
    // A third of the polygons hidden: a vertex is visible when one of its
    // polygons is.
    QTV_MeshFlagsContainer& flags = m->GetFlagsContainer();
    std::vector<int> visiblePolygons, visibleVertices;
    for (int p = 0; p < m->GetPolygonCount(); ++p)
      if (p % 3 == 1)
        flags.SetPolygonFlag(p, ePolygonFlag_Hidden);
      else
        visiblePolygons.push_back(p);
    for (int v = 0; v < m->GetVertexCount(); ++v)
      for (int p : polygonRows[static_cast<size_t>(v)])
        if (p % 3 != 1) {
          visibleVertices.push_back(v);
          break;
        }
    m.lookups().InvalidateVisibleLists();
    m.lookups().BuildVisiblePolygons(false);
    std::vector<int> listedPolygons, listedVertices;
    for (int i = 0; i < m.lookups().GetVisiblePolygonCount(); ++i) listedPolygons.push_back(m.lookups().GetVisiblePolygon(i));
    for (int i = 0; i < m.lookups().GetVisibleVertexCount(); ++i) listedVertices.push_back(m.lookups().GetVisibleVertex(i));
    EXPECT_EQ(listedPolygons, visiblePolygons);
    EXPECT_EQ(listedVertices, visibleVertices);
  }
}

namespace {

// Small fans of triangles and quads around a centre, one after another in one
// mesh: from 1 to 10 polygons (past the most whose pairs the walk compares by
// lanes), closed or open, each polygon with its corners turned and some
// flipped, and in each fan one change at one polygon: a rim vertex met once,
// the polygon twice, a texture seam on the centre, the centre twice in the
// polygon, a pentagon, or (made after the build) a corner naming no vertex
// before or after the centre, or a vertex past the mesh's after it, or the
// polygon twice with no vertex after the centre in the second (the only pair
// value met once).
struct Fans {
  enum Change { kNone, kOnce, kTwice, kSeam, kCentreTwice, kPentagon, kNoVertexBefore, kNoVertexAfter, kPastAfter, kTwiceNoVertexAfter, kChanges };
  MeshData data;
  std::vector<std::pair<int, int>> noVertex, past;  // (polygon, corner) to change after the build
};

Fans MakeFans(int count) {
  Fans fans;
  MeshData& data = fans.data;
  std::vector<std::vector<int>> polygonUVs;
  auto vertex = [&] {
    const int v = static_cast<int>(data.positions.size());
    data.positions.push_back({static_cast<float>(v % 101), static_cast<float>(v / 101), 0});
    return v;
  };
  for (int f = 0; f < count; ++f) {
    const int k = 1 + f % 10;
    const bool closed = (f / 10) % 2 == 0;
    const int change = (f / 20) % Fans::kChanges;
    const int at = (f / 180 * 3 + f) % k;
    uint32_t hash = static_cast<uint32_t>(f + 1) * 2654435761u;
    auto next = [&](uint32_t range) {
      hash = hash * 1103515245u + 12345u;
      return (hash >> 16) % range;
    };
    const int centre = vertex();
    std::vector<int> rim;
    for (int i = 0; i < (closed ? k : k + 1); ++i) rim.push_back(vertex());
    for (int i = 0; i < k; ++i) {
      const bool here = i == at;
      const int a = rim[static_cast<size_t>(i)];
      int b = rim[static_cast<size_t>(closed ? (i + 1) % k : i + 1)];
      if (here && change == Fans::kOnce) b = vertex();
      std::vector<int> polygon = {centre, a};
      if (here && change == Fans::kCentreTwice) {
        polygon.push_back(centre);
      } else if (here && change == Fans::kPentagon) {
        polygon.push_back(vertex());
        polygon.push_back(vertex());
      } else if (next(2)) {
        polygon.push_back(vertex());
      }
      polygon.push_back(b);
      if (next(3) == 0) std::reverse(polygon.begin(), polygon.end());
      std::rotate(polygon.begin(), polygon.begin() + next(static_cast<uint32_t>(polygon.size())), polygon.end());
      std::vector<int> uvs = polygon;
      const int n = static_cast<int>(polygon.size());
      const int c = static_cast<int>(std::find(polygon.begin(), polygon.end(), centre) - polygon.begin());
      if (here && change == Fans::kSeam) uvs[static_cast<size_t>(c)] = -2;  // given a texture vertex of its own below
      const int p = static_cast<int>(data.polygons.size());
      if (here && change == Fans::kNoVertexBefore) fans.noVertex.push_back({p, (c + n - 1) % n});
      if (here && change == Fans::kNoVertexAfter) fans.noVertex.push_back({p, (c + 1) % n});
      if (here && change == Fans::kPastAfter) fans.past.push_back({p, (c + 1) % n});
      data.polygons.push_back(polygon);
      polygonUVs.push_back(uvs);
      if (here && (change == Fans::kTwice || change == Fans::kTwiceNoVertexAfter)) {
        data.polygons.push_back(polygon);
        polygonUVs.push_back(uvs);
        if (change == Fans::kTwiceNoVertexAfter) fans.noVertex.push_back({p + 1, (c + 1) % n});
      }
    }
  }
  for (const auto& p : data.positions) data.uvs.push_back({p[0], p[1]});
  for (std::vector<int>& uvs : polygonUVs)
    for (int& t : uvs)
      if (t == -2) {
        t = static_cast<int>(data.uvs.size());
        data.uvs.push_back({-1, -1});
      }
  data.polygonUVs = polygonUVs;
  return fans;
}

}  // namespace

// Vertices of few triangles and quads (the walk's common case) and of shapes
// just past it, in fans of every change above: the rebuilt rows and flags,
// those of CalculateOpenEdges alone, and both again after corners were made
// to name no vertex of the mesh, against the plain loop.
TEST(LookupsRealMeshes, SmallFansOfEveryShapeMatchThePlainLoop) {
  const Fans fans = MakeFans(1800);
  MeshHolder m(fans.data);
  int open = 0, closed = 0, seams = 0;
  auto expectPlain = [&](const char* step) {
    SCOPED_TRACE(step);
    const NeighboursAndFlags expected = PlainLoop(m.mesh);
    const NeighboursAndFlags built = Read(m.mesh);
    ASSERT_EQ(built.neighbours.size(), expected.neighbours.size());
    open = closed = seams = 0;
    for (size_t v = 0; v < expected.flags.size(); ++v) {
      ASSERT_EQ(built.neighbours[v], expected.neighbours[v]) << "vertex " << v;
      ASSERT_EQ(built.flags[v], expected.flags[v]) << "vertex " << v;
      const bool centre = expected.neighbours[v].size() > 2 && (expected.flags[v] & eVertexFlag_OpenEdge) == 0;
      closed += centre;
      open += (expected.flags[v] & eVertexFlag_OpenEdge) != 0;
      seams += (expected.flags[v] & eVertexFlag_TextureSeam) != 0;
    }
  };
  expectPlain("rebuilt");
  SetBothFlags(m.mesh);
  m.lookups().CalculateOpenEdges();
  expectPlain("open edges alone");
  EXPECT_GT(closed, 300);
  EXPECT_GT(open, 10000);
  EXPECT_GT(seams, 50);
  for (const auto& [p, c] : fans.noVertex) m->SetPolygonCornerVertex(p, c, -1);
  for (const auto& [p, c] : fans.past) m->SetPolygonCornerVertex(p, c, m->GetVertexCount() + 3 + p % 7);
  m->BuildVertexPolygons();
  SetBothFlags(m.mesh);
  m.lookups().BuildVertexNeighborsAndOpenEdges();
  expectPlain("one walk, corners naming no vertex");
  SetBothFlags(m.mesh);
  m.lookups().CalculateOpenEdges();
  expectPlain("open edges alone, corners naming no vertex");
}

// CalculateOpenEdges from every kind of word it may find: as the rebuild left
// them, both flags cleared, both set, each vertex a different mix, and other
// bits set beside them; on 1, 2, 4 and 8 slots. Each vertex ends with the
// plain loop's two flags and keeps every other bit it had.
TEST(LookupsRealMeshes, OpenEdgesFromAnyFormerWordsMatchThePlainLoop) {
  struct Case {
    std::string name;
    MeshData data;
    bool open, seams;  // whether the mesh has vertices of each flag
  };
  std::vector<Case> cases;
  cases.push_back({"patchwork", Patchwork(300), true, true});
  cases.push_back({"grid with holes and fins", GridWithHolesAndFins(320), true, false});
  cases.push_back({"fans", MakeFans(1800).data, true, true});
  cases.push_back({"closed cube", Cube(), false, false});
  constexpr uint32_t kBoth = eVertexFlag_OpenEdge | eVertexFlag_TextureSeam;
  constexpr uint32_t kOthers = eVertexFlag_Hidden | eVertexFlag_Selected | eVertexFlag_ConcavityCached;
  struct Former {
    const char* name;
    std::function<uint32_t(int, uint32_t)> word;  // (vertex, rebuilt word) -> word before the walk
  };
  const std::vector<Former> formers = {
      {"as rebuilt", [](int, uint32_t rebuilt) { return rebuilt; }},
      {"both cleared", [](int, uint32_t) { return 0u; }},
      {"both set", [](int, uint32_t) { return kBoth; }},
      {"flags turned over", [](int, uint32_t rebuilt) { return rebuilt ^ kBoth; }},
      {"open edge turned over", [](int, uint32_t rebuilt) { return rebuilt ^ eVertexFlag_OpenEdge; }},
      {"seam turned over", [](int, uint32_t rebuilt) { return rebuilt ^ eVertexFlag_TextureSeam; }},
      {"mixed, other bits beside",
       [](int v, uint32_t rebuilt) {
         const uint32_t mixes[4] = {0u, eVertexFlag_OpenEdge, eVertexFlag_TextureSeam, kBoth};
         return (v % 5 == 0 ? rebuilt : mixes[v % 4]) | (v % 3 == 0 ? kOthers : 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshHolder m(c.data);
    QTV_MeshFlagsContainer& flags = m->GetFlagsContainer();
    const NeighboursAndFlags expected = PlainLoop(m.mesh);
    const int vertices = m->GetVertexCount();
    std::vector<uint32_t> rebuilt(static_cast<size_t>(vertices));
    for (int v = 0; v < vertices; ++v) rebuilt[static_cast<size_t>(v)] = flags.GetVertexFlags(v);
    int open = 0, seams = 0;
    for (uint32_t f : expected.flags) {
      open += (f & eVertexFlag_OpenEdge) != 0;
      seams += (f & eVertexFlag_TextureSeam) != 0;
    }
    EXPECT_EQ(open > 0, c.open);
    EXPECT_EQ(seams > 0, c.seams);
    for (const Former& former : formers) {
      SCOPED_TRACE(former.name);
      for (int slots : {1, 2, 4, 8}) {
        SCOPED_TRACE(slots);
        std::vector<uint32_t> before(static_cast<size_t>(vertices));
        for (int v = 0; v < vertices; ++v) {
          before[static_cast<size_t>(v)] = former.word(v, rebuilt[static_cast<size_t>(v)]);
          flags.SetVertexFlags(v, before[static_cast<size_t>(v)]);
        }
        {
          const QTV_CruncherScope scope(slots);
          m.lookups().CalculateOpenEdges();
        }
        for (int v = 0; v < vertices; ++v) {
          const uint32_t word = flags.GetVertexFlags(v);
          ASSERT_EQ(word & kBoth, expected.flags[static_cast<size_t>(v)]) << "vertex " << v;
          ASSERT_EQ(word & ~kBoth, before[static_cast<size_t>(v)] & ~kBoth) << "vertex " << v;
        }
      }
    }
    for (int v = 0; v < vertices; ++v) flags.SetVertexFlags(v, rebuilt[static_cast<size_t>(v)]);
  }
}
