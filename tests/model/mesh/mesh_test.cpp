#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mesh/QTV_CornerPool.h"
#include "base/QTV_Errors.h"
#include "model/mesh/mesh_fixture.h"
#include "threads/QTV_ThreadCruncher.h"
#include "qtv_cruncher_threads.h"
#include "qtv_os_script.h"

namespace {

// The approximate reciprocal square root is good to about 12 bits.
constexpr float kNormalTolerance = 1e-3f;

void ExpectVector(const float* got, float x, float y, float z, float tolerance = kNormalTolerance) {
  EXPECT_NEAR(got[0], x, tolerance);
  EXPECT_NEAR(got[1], y, tolerance);
  EXPECT_NEAR(got[2], z, tolerance);
}

}  // namespace

TEST(Mesh, PolygonCountChangeKeepsRecordsAndBuildsNewOnes) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(4, {{0, 1, 2}, {0, 2, 3}}));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->SetPolygonMaterial(1, 7);
  mesh->SetPolygonCount(3);
  EXPECT_EQ(mesh->GetPolygonCornerCount(1), 3);
  EXPECT_EQ(mesh->GetPolygonCornerVertex(1, 2), 3);
  EXPECT_EQ(mesh->GetPolygonMaterial(1), 7);
  EXPECT_EQ(mesh->GetPolygonCornerCount(2), 0);
  EXPECT_EQ(mesh->GetPolygonMaterial(2), -1);
  mesh->SetPolygonCount(0);
  EXPECT_EQ(mesh->GetPolygonCount(), 0);
}

TEST(Mesh, VertexPolygonAndNeighbourRows) {
  // A quad (0 1 2 3), a triangle naming vertex 4 twice, and vertex 5 alone.
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(6, {{0, 1, 2, 3}, {4, 1, 4}}));
  QTV_Mesh* mesh = meshOwner.get();
  const QTV_BucketTable& vp = mesh->GetVertexPolygons();
  ASSERT_EQ(vp.GetRowCount(), 6);
  EXPECT_EQ(Row(vp, 0), (std::vector<int>{0}));
  EXPECT_EQ(Row(vp, 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(Row(vp, 4), (std::vector<int>{1, 1}));  // listed twice
  EXPECT_TRUE(Row(vp, 5).empty());
  const QTV_BucketTable& vn = mesh->GetVertexNeighbors();
  EXPECT_EQ(Row(vn, 0), (std::vector<int>{1, 2, 3}));  // the diagonal vertex 2 included
  EXPECT_EQ(Row(vn, 1), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_EQ(Row(vn, 4), (std::vector<int>{1}));
  EXPECT_TRUE(Row(vn, 5).empty());
}

// Neighbour rows in order of first appearance, for vertices with few and
// with many polygons around them (a fan of `spokes` triangles around vertex
// 0, each naming its rim vertices in a scrambled order, one twice), against
// the rule walked directly.
TEST(Mesh, NeighbourRowsOfSmallAndLargeFans) {
  for (int spokes : {3, 12, 40, 300}) {
    MeshData data;
    data.positions.resize(static_cast<size_t>(spokes) + 2);
    for (int i = 0; i < spokes; ++i) {
      const int a = 1 + (i * 7) % spokes, b = 1 + (i * 7 + 1) % spokes;
      data.polygons.push_back(i % 5 == 0 ? std::vector<int>{b, 0, a, b} : std::vector<int>{0, a, b});
    }
    auto meshOwner = std::make_unique<QTV_Mesh>();
    QTV_Mesh* mesh = meshOwner.get();
    BuildMesh(mesh, data);
    const int vertices = mesh->GetVertexCount();
    for (int k = 0; k < vertices; ++k) {
      std::vector<int> expected;
      for (int p : Row(mesh->GetVertexPolygons(), k))
        for (int w : data.polygons[static_cast<size_t>(p)])
          if (w != k && std::find(expected.begin(), expected.end(), w) == expected.end()) expected.push_back(w);
      ASSERT_EQ(Row(mesh->GetVertexNeighbors(), k), expected) << spokes << " spokes, vertex " << k;
    }
    EXPECT_EQ(static_cast<int>(Row(mesh->GetVertexNeighbors(), 0).size()), spokes);
  }
}

namespace {

// Every neighbour row of the mesh, asked for through the getter.
std::vector<std::vector<int>> NeighbourRows(const QTV_Mesh* mesh) {
  const QTV_BucketTable& rows = mesh->GetVertexNeighbors();
  std::vector<std::vector<int>> out;
  for (int v = 0; v < rows.GetRowCount(); ++v) out.push_back(Row(rows, v));
  return out;
}

// Two triangles apart, vertex 3 lying on vertex 1 and vertex 5 on vertex 2.
MeshData TwoTrianglesToWeld() {
  return MeshData{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}, {{0, 1, 2}, {3, 4, 5}}, {}};
}

}  // namespace

// The rebuild leaves the neighbour rows to be made when asked for: the rows
// then made are those a build right after the rebuild gives, for small and
// large fans, corners naming a vertex twice or none of the mesh, vertices
// without polygons, grids large enough for the worker threads and real
// meshes; asked for on eight threads at once, every thread reads them whole.
TEST(Mesh, NeighbourRowsMadeWhenAskedAreThoseOfABuildAfterTheRebuild) {
  struct Case {
    const char* name;
    MeshData data;
  };
  MeshData repeated = QuadGrid(5);
  repeated.polygons.push_back({0, 1, 0, 6, 1});
  repeated.polygons.push_back({7, 8, 7});
  repeated.polygons.push_back({2, 3, 99});  // a corner naming no vertex
  repeated.positions.resize(repeated.positions.size() + 3);  // vertices without polygons
  MeshData fan;
  fan.positions.resize(302);
  for (int i = 0; i < 300; ++i) fan.polygons.push_back({0, 1 + i, 1 + (i + 1) % 300});
  std::vector<Case> cases = {{"quad", UnitQuad()}, {"repeated corners", repeated}, {"fan of 300", fan},
                             {"grid 300", QuadGrid(300)}, {"two triangles", TwoTrianglesToWeld()}};
  for (const char* file : {"models/spot/spot_triangulated.obj", "models/bunny/stanford-bunny.obj"})
    cases.push_back({file, ReadObj(TestDataPath(file))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.polygons.empty());
    auto asked = std::make_unique<QTV_Mesh>(), built = std::make_unique<QTV_Mesh>();
    BuildMesh(asked.get(), c.data);
    BuildMesh(built.get(), c.data);
    EXPECT_TRUE(asked->AwaitsVertexNeighbors());
    built->BuildVertexNeighbors();
    EXPECT_FALSE(built->AwaitsVertexNeighbors());
    const std::vector<std::vector<int>> expected = NeighbourRows(built.get());
    ASSERT_EQ(static_cast<int>(expected.size()), asked->GetVertexCount());
    EXPECT_EQ(NeighbourRows(asked.get()), expected);
    EXPECT_FALSE(asked->AwaitsVertexNeighbors());
    EXPECT_EQ(asked->GetVertexNeighbors().GetStorageSize(), built->GetVertexNeighbors().GetStorageSize());
    // Made again by a rebuild, and asked for on several threads at once.
    asked->AfterRawBuild();
    EXPECT_TRUE(asked->AwaitsVertexNeighbors());
    std::vector<std::vector<std::vector<int>>> seen(8);
    std::vector<std::thread> threads;
    const QTV_Mesh* shared = asked.get();
    for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&seen, shared, t] { seen[t] = NeighbourRows(shared); });
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < seen.size(); ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
  }
}

// What happens to neighbour rows left to be made when asked for: a change
// of the weld state or of a weld entry while welded makes them first, from
// the corners the rebuild saw (as a build right after it); a count set
// before they were asked for leaves none; a weld entry set while unwelded
// changes no corner and leaves them waiting.
TEST(Mesh, NeighbourRowsLeftToBeMadeThroughWeldsAndCountChanges) {
  enum class Outcome { kRowsOfTheRebuild, kNoRows, kStillWaiting };
  struct Case {
    const char* name;
    bool rebuiltWelded;  // vertices 3 and 5 merged into 1 and 2 at the rebuild
    std::function<void(QTV_Mesh*)> event;
    Outcome outcome;
  };
  auto merge = [](QTV_Mesh* mesh) {
    mesh->GetWeldContainer().SetWeldRepresentative(3, 1);
    mesh->GetWeldContainer().SetWeldRepresentative(5, 2);
  };
  const std::vector<Case> cases = {
      {"welded after the rebuild", false, [&](QTV_Mesh* m) { merge(m); m->GetWeldContainer().SetWelded(true); },
       Outcome::kRowsOfTheRebuild},
      {"unwelded after the rebuild", true, [](QTV_Mesh* m) { m->GetWeldContainer().SetWelded(false); },
       Outcome::kRowsOfTheRebuild},
      {"entry unmerged while welded", true, [](QTV_Mesh* m) { m->GetWeldContainer().SetWeldRepresentative(3, 3); },
       Outcome::kRowsOfTheRebuild},
      {"entry merged while welded", true, [](QTV_Mesh* m) { m->GetWeldContainer().SetWeldRepresentative(4, 0); },
       Outcome::kRowsOfTheRebuild},
      {"entries set while unwelded", false, merge, Outcome::kStillWaiting},
      {"weld state set again", true, [](QTV_Mesh* m) { m->GetWeldContainer().SetWelded(true); },
       Outcome::kStillWaiting},
      {"vertex count set", false, [](QTV_Mesh* m) { m->SetVertexCount(7); }, Outcome::kNoRows},
      {"polygon count set", true, [](QTV_Mesh* m) { m->SetPolygonCount(1); }, Outcome::kNoRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = std::make_unique<QTV_Mesh>(), reference = std::make_unique<QTV_Mesh>();
    for (QTV_Mesh* m : {mesh.get(), reference.get()}) {
      BuildMesh(m, TwoTrianglesToWeld(), !c.rebuiltWelded);
      if (c.rebuiltWelded) {
        merge(m);
        m->GetWeldContainer().SetWelded(true);
        m->AfterRawBuild();
      }
    }
    reference->BuildVertexNeighbors();
    const std::vector<std::vector<int>> rebuilt = NeighbourRows(reference.get());
    ASSERT_TRUE(mesh->AwaitsVertexNeighbors());
    c.event(mesh.get());
    switch (c.outcome) {
      case Outcome::kRowsOfTheRebuild:
        EXPECT_FALSE(mesh->AwaitsVertexNeighbors());
        EXPECT_EQ(NeighbourRows(mesh.get()), rebuilt);
        break;
      case Outcome::kNoRows:
        EXPECT_FALSE(mesh->AwaitsVertexNeighbors());
        EXPECT_EQ(mesh->GetVertexNeighbors().GetRowCount(), 0);
        break;
      case Outcome::kStillWaiting:
        EXPECT_TRUE(mesh->AwaitsVertexNeighbors());
        break;
    }
  }
}

TEST(Mesh, CornersOutsideTheMeshStayOutOfTheRows) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(3, {{0, 1, 9}, {-1, 2, 1}}));
  QTV_Mesh* mesh = meshOwner.get();
  const QTV_BucketTable& vp = mesh->GetVertexPolygons();
  EXPECT_EQ(Row(vp, 0), (std::vector<int>{0}));
  EXPECT_EQ(Row(vp, 2), (std::vector<int>{1}));
  // A polygon with more corners than the records hold gets no corner array.
  mesh->SetPolygonCornerCount(0, 1000);
  EXPECT_EQ(mesh->GetPolygonCornerVertex(0, 0), -1);
}

TEST(MeshRoot, VertexCountChangeKeepsPositionsAndEmptiesTheSmoothNormals) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  mesh->SetVertexCount(2);
  for (int k = 0; k < 3; ++k) {
    mesh->GetBasePositions()[1][k] = 1.0f + k;
    mesh->GetVertexNormals()[1][k] = 0.5f;
  }
  mesh->SaveSmoothVertexNormals();
  EXPECT_EQ(mesh->GetSmoothVertexNormals().GetCount(), 2);
  mesh->SetVertexCount(4);
  EXPECT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetDisplayedPositions().GetCount(), 4);
  EXPECT_EQ(mesh->GetVertexNormals().GetCount(), 4);
  ExpectVector(mesh->GetBasePositions()[1], 1, 2, 3, 0);
  ExpectVector(mesh->GetVertexNormals()[1], 0.5f, 0.5f, 0.5f, 0);
  ExpectVector(mesh->GetBasePositions()[3], 0, 0, 0, 0);
  EXPECT_EQ(mesh->GetSmoothVertexNormals().GetCount(), 0);
  EXPECT_EQ(mesh->GetVertexOffsets().GetCount(), 4);
  ExpectVector(mesh->GetVertexOffsets()[3], 0, 0, 0, 0);

  mesh->SetVertexCount(1);  // the tail goes
  mesh->SetVertexCount(2);
  ExpectVector(mesh->GetBasePositions()[1], 0, 0, 0, 0);
}

TEST(MeshRoot, NormalsOfTrianglesQuadsAndDegeneratePolygons) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 5}, {3, 3, 3}};
  data.polygons = {
      {0, 1, 2},     // counter-clockwise in the x-y plane: +z
      {0, 2, 3, 1},  // clockwise quad: -z
      {0, 1},        // two corners: no normal
      {0, 1, 1},     // zero area
      {0, 4, 2},     // a triangle in the y-z plane... the x-z plane: -x or +x
  };
  BuildMesh(mesh, data);
  const QTV_VertexMap3D& pn = mesh->GetPolygonNormals();
  ExpectVector(pn[0], 0, 0, 1);
  ExpectVector(pn[1], 0, 0, -1);
  ExpectVector(pn[2], 0, 0, 0, 0);
  ExpectVector(pn[3], 0, 0, 0, 0);
  ExpectVector(pn[4], -1, 0, 0);
  // Vertex 5 is used by no polygon.
  ExpectVector(mesh->GetVertexNormals()[5], 0, 0, 0, 0);
  // Vertex 3 only touches the quad.
  ExpectVector(mesh->GetVertexNormals()[3], 0, 0, -1);
  // Vertex 4: one polygon, its normal.
  ExpectVector(mesh->GetVertexNormals()[4], -1, 0, 0);
  // The smooth copy equals the vertex normals while no edge is hard.
  for (int v = 0; v < 6; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->GetSmoothVertexNormals()[v][k], mesh->GetVertexNormals()[v][k]);
}

// The range of root polygon normals gives the slot's floats bit for bit, over
// the displayed positions: polygons of every size, degenerate ones, corners
// naming no vertex, positions of very different sizes and a NaN; and it
// writes the range asked for only.
TEST(MeshRoot, RangeOfRootPolygonNormalsEqualsTheSlotBitForBit) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 5}, {3, 3, 3}, {1e-20f, 2e-20f, 0}, {1e20f, -3e19f, 7}};
  data.polygons = {
      {0, 1, 2},       {0, 2, 3, 1}, {0, 1}, {0}, {}, {0, 1, 1}, {0, 4, 2}, {0, 1, 3, 4, 5},
      {0, 6, 1},       {7, 1, 6, 2}, {4, 4, 4}, {5, 0, 5, 1}, {2, 3, 0}, {1, 7, 0},
      {3, 5, 6, 7, 0}, {0, 1, 2},    {0, 1, 2}, {6, 2, 1},
  };
  BuildMesh(mesh, data);
  // Displayed positions apart from the base ones, one of them NaN; corners
  // naming no vertex.
  const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  for (int v = 0; v < vertices; ++v)
    for (int k = 0; k < 3; ++k) mesh->GetDisplayedPositions()[v][k] = mesh->GetBasePositions()[v][k] * 1.5f + 0.25f * k;
  mesh->GetDisplayedPositions()[5][1] = std::nanf("");
  mesh->SetPolygonCornerVertex(15, 1, -1);
  mesh->SetPolygonCornerVertex(16, 2, vertices + 4);
  float* normals = mesh->GetPolygonNormals().GetData();
  const size_t floats = 3 * static_cast<size_t>(polygons);
  for (int p = 0; p < polygons; ++p) mesh->CalculatePolygonNormal(p);
  const std::vector<float> slot(normals, normals + floats);
  std::fill(normals, normals + floats, 7.0f);
  mesh->CalculateRootPolygonNormals(0, polygons);
  EXPECT_EQ(std::memcmp(slot.data(), normals, floats * sizeof(float)), 0);
  // A part of the polygons, and a range reaching past the last one.
  std::fill(normals, normals + floats, 7.0f);
  mesh->CalculateRootPolygonNormals(3, 11);
  for (int p = 0; p < polygons; ++p)
    for (int k = 0; k < 3; ++k) {
      const float got = normals[3 * p + k];
      if (p >= 3 && p < 11)
        EXPECT_EQ(std::memcmp(&got, &slot[3 * static_cast<size_t>(p) + k], sizeof(float)), 0) << p;
      else
        EXPECT_EQ(got, 7.0f) << p;
    }
  mesh->CalculateRootPolygonNormals(11, polygons + 5);
  EXPECT_EQ(std::memcmp(slot.data() + 9, normals + 9, (floats - 9) * sizeof(float)), 0);
}

namespace {

// The polygon normals as the root's slot gives them, polygon by polygon, over
// the mesh's current displayed positions (the map is left as it was).
std::vector<float> SlotPolygonNormals(QTV_Mesh* mesh) {
  float* normals = mesh->GetPolygonNormals().GetData();
  const size_t floats = 3 * static_cast<size_t>(mesh->GetPolygonCount());
  const std::vector<float> kept(normals, normals + floats);
  std::fill(normals, normals + floats, 7.0f);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->QTV_MeshRoot::CalculatePolygonNormal(p);
  std::vector<float> slot(normals, normals + floats);
  std::copy(kept.begin(), kept.end(), normals);
  return slot;
}

// The first polygon whose normal differs from the slot's in any bit, or -1.
int FirstPolygonApart(const std::vector<float>& slot, const float* normals) {
  for (size_t p = 0; 3 * p < slot.size(); ++p)
    if (std::memcmp(&slot[3 * p], normals + 3 * p, 3 * sizeof(float)) != 0) return static_cast<int>(p);
  return -1;
}

// A grid whose heights vary, its quads cut into triangles along alternating
// diagonals from `firstTriangle` on.
MeshData BumpedGrid(int side, int firstTriangle) {
  MeshData grid = QuadGrid(side);
  for (auto& p : grid.positions) p[2] = 0.3f * std::sin(p[0] * 0.7f) * std::cos(p[1] * 0.45f) + 1e-3f * p[0];
  MeshData data;
  data.positions = grid.positions;
  for (size_t q = 0; q < grid.polygons.size(); ++q) {
    const std::vector<int>& c = grid.polygons[q];
    if (static_cast<int>(q) < firstTriangle) {
      data.polygons.push_back(c);
    } else if (q % 2) {
      data.polygons.push_back({c[0], c[1], c[2]});
      data.polygons.push_back({c[0], c[2], c[3]});
    } else {
      data.polygons.push_back({c[1], c[2], c[3]});
      data.polygons.push_back({c[1], c[3], c[0]});
    }
  }
  return data;
}

}  // namespace

// The rebuild's and the full pass's polygon normals (in ranges, without the
// slot, on a plain mesh) and the range and list calls give the slot's floats
// bit for bit, over a table of meshes: triangles, quads, n-gons, degenerate
// polygons, tiny and huge coordinates, hidden polygons, a mesh large enough
// for the worker threads; then over moved displayed positions, and with a NaN
// at a corner.
TEST(MeshRoot, RebuildAndFullPassPolygonNormalsEqualTheSlotBitForBit) {
  struct Case {
    const char* name;
    MeshData data;
    std::vector<int> hidden;
  };
  MeshData ngons;
  ngons.positions = {{0, 0, 0}, {2, 0, 0.5f}, {3, 1, 0}, {2, 3, -0.5f}, {0, 2, 1}, {-1, 1, 0}, {1, 1, 4}, {1e-20f, 2e-20f, 0}, {1e20f, -3e19f, 7}};
  ngons.polygons = {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0, 6, 7, 8}, {0, 7, 1, 8, 2, 6},
                    {6, 0, 1}, {8, 7, 0}, {7, 0, 1, 2}, {1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5}};
  MeshData degenerate;
  degenerate.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}};
  degenerate.polygons = {{0, 1}, {0}, {}, {0, 1, 1}, {3, 3, 3}, {0, 1, 2}, {0, 2, 1, 2}, {0, 4, 5}, {0, 3, 0, 3}, {0, 1, 3}};
  std::vector<Case> cases;
  cases.push_back({"triangles", BumpedGrid(7, 0), {}});
  cases.push_back({"quads", BumpedGrid(9, 1 << 30), {}});
  cases.push_back({"quads and triangles", BumpedGrid(12, 60), {}});
  cases.push_back({"n-gons", ngons, {}});
  cases.push_back({"degenerate", degenerate, {}});
  cases.push_back({"hidden polygons", BumpedGrid(10, 40), {0, 1, 2, 17, 40, 41, 99, 100}});
  cases.push_back({"worker threads", BumpedGrid(150, 11000), {5, 20000}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto meshOwner = std::make_unique<QTV_Mesh>();
    QTV_Mesh* mesh = meshOwner.get();
    ASSERT_TRUE(mesh->KeepsRootPolygonNormal());
    BuildMesh(mesh, c.data, false);
    for (int p : c.hidden) mesh->SetPolygonFlag(p, ePolygonFlag_Hidden);
    mesh->AfterRawBuild();
    for (int p : c.hidden) ASSERT_TRUE(mesh->IsPolygonHidden(p)) << p;
    const int polygons = mesh->GetPolygonCount(), vertices = mesh->GetVertexCount();
    ASSERT_EQ(polygons, static_cast<int>(c.data.polygons.size()));
    float* normals = mesh->GetPolygonNormals().GetData();
    const size_t floats = 3 * static_cast<size_t>(polygons);
    EXPECT_EQ(FirstPolygonApart(SlotPolygonNormals(mesh), normals), -1) << "rebuild";
    // Displayed positions apart from the base ones; then a NaN at a corner.
    for (int v = 0; v < vertices; ++v)
      for (int k = 0; k < 3; ++k)
        mesh->GetDisplayedPositions()[v][k] = mesh->GetBasePositions()[v][k] * 1.5f + 0.25f * k - 0.01f * v;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round ? "NaN" : "moved");
      if (round) mesh->GetDisplayedPositions()[vertices / 2][1] = std::nanf("");
      const std::vector<float> slot = SlotPolygonNormals(mesh);
      std::fill(normals, normals + floats, 7.0f);
      mesh->CalculateNormals(false);
      EXPECT_EQ(FirstPolygonApart(slot, normals), -1) << "full pass";
      std::fill(normals, normals + floats, 7.0f);
      mesh->CalculateRootPolygonNormals(0, polygons);
      EXPECT_EQ(FirstPolygonApart(slot, normals), -1) << "range";
      // A list backwards with repeats and entries outside the polygons.
      std::vector<int32_t> list = {-1, polygons, polygons + 1000};
      for (int p = polygons - 1; p >= 0; --p) list.push_back(p);
      list.push_back(0);
      list.push_back(polygons - 1);
      std::fill(normals, normals + floats, 7.0f);
      mesh->CalculateRootPolygonNormals(list.data(), static_cast<int32_t>(list.size()));
      EXPECT_EQ(FirstPolygonApart(slot, normals), -1) << "list";
    }
  }
}

namespace {

// Counts the calls of the polygon-normal slot (from any thread), then
// computes the root's normal.
struct SlotCountingMesh : QTV_Mesh {
  void CalculatePolygonNormal(int32_t polygon) override {
    if (static_cast<size_t>(polygon) < calls.size()) calls[static_cast<size_t>(polygon)].fetch_add(1);
    QTV_Mesh::CalculatePolygonNormal(polygon);
  }
  std::vector<std::atomic<int>> calls;
};

}  // namespace

// A mesh of a class that overrides the polygon-normal slot has every normal
// of the rebuild and of the full pass computed through the slot, once, on
// one thread and on the workers; a plain mesh keeps the root's normal.
TEST(MeshRoot, AMeshOverridingThePolygonNormalSlotSeesEveryCall) {
  EXPECT_TRUE(std::make_unique<QTV_Mesh>()->KeepsRootPolygonNormal());
  for (int side : {5, 150}) {
    SCOPED_TRACE(side);
    auto meshOwner = std::make_unique<SlotCountingMesh>();
    SlotCountingMesh* mesh = meshOwner.get();
    EXPECT_FALSE(mesh->KeepsRootPolygonNormal());
    BuildMesh(mesh, QuadGrid(side), false);
    const int polygons = mesh->GetPolygonCount();
    mesh->calls = std::vector<std::atomic<int>>(static_cast<size_t>(polygons));
    mesh->AfterRawBuild();
    int missed = 0;
    for (int p = 0; p < polygons; ++p) missed += mesh->calls[static_cast<size_t>(p)].exchange(0) != 1;
    EXPECT_EQ(missed, 0) << "rebuild";
    mesh->CalculateNormals(false);
    for (int p = 0; p < polygons; ++p) missed += mesh->calls[static_cast<size_t>(p)].exchange(0) != 1;
    EXPECT_EQ(missed, 0) << "full pass";
  }
}

// The rebuild leaves the smooth copy of the vertex normals to the first
// reader: a mesh holds one array of vertex normals until the copy is asked
// for, and the copy then is the normals as the rebuild made them. A count
// change drops a copy that was only wanted.
TEST(MeshRoot, SmoothVertexNormalsAreMadeWhenFirstAsked) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
  data.polygons = {{0, 1, 2}, {1, 3, 2}};
  BuildMesh(mesh, data);
  EXPECT_FALSE(mesh->HoldsSmoothVertexNormals());
  const QTV_Mesh& built = *mesh;
  const QTV_VertexMap3D& smooth = built.GetSmoothVertexNormals();
  EXPECT_TRUE(mesh->HoldsSmoothVertexNormals());
  ASSERT_EQ(smooth.GetCount(), 4);
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(smooth[v][k], mesh->GetVertexNormals()[v][k]);

  BuildMesh(mesh, data);  // again: the copy is dropped and wanted anew
  EXPECT_FALSE(mesh->HoldsSmoothVertexNormals());
  mesh->SetVertexCount(5);
  EXPECT_FALSE(mesh->HoldsSmoothVertexNormals());
  EXPECT_EQ(mesh->GetSmoothVertexNormals().GetCount(), 0);
}

TEST(MeshRoot, APolygonListedTwiceCountsTwiceInTheVertexNormal) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  MeshData data;
  // Polygon 0 names vertex 0 twice (+z); polygon 1 faces +x.
  data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  data.polygons = {{0, 1, 2, 0, 3}, {0, 3, 4}};
  BuildMesh(mesh, data);
  EXPECT_EQ(Row(mesh->GetVertexPolygons(), 0), (std::vector<int>{0, 0, 1}));
  ExpectVector(mesh->GetPolygonNormals()[0], 0, 0, 1);
  ExpectVector(mesh->GetPolygonNormals()[1], 1, 0, 0);
  const float s = 1.0f / std::sqrt(5.0f);  // (1, 0, 2) normalised
  ExpectVector(mesh->GetVertexNormals()[0], s, 0, 2 * s);
}

TEST(MeshRoot, MarkChannelsStartEachPassEmpty) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(4, {{0, 1, 2}, {0, 2, 3}}));
  QTV_Mesh* mesh = meshOwner.get();
  for (int channel = eCFlag_Channel_User01; channel < eCFlag_Channel_None; ++channel) {
    mesh->NewMarkPass(channel);
    mesh->MarkVertex(channel, 2);
    mesh->MarkPolygon(channel, 1);
    EXPECT_TRUE(mesh->IsVertexMarked(channel, 2));
    EXPECT_TRUE(mesh->IsPolygonMarked(channel, 1));
    EXPECT_FALSE(mesh->IsVertexMarked(channel, 1));
    mesh->UnmarkPolygon(channel, 1);
    EXPECT_FALSE(mesh->IsPolygonMarked(channel, 1));
  }
  mesh->MarkVertex(eCFlag_Channel_User03, 3);
  EXPECT_FALSE(mesh->IsVertexMarked(eCFlag_Channel_User02, 3));  // channels are separate
  mesh->NewMarkPass(eCFlag_Channel_User03);
  EXPECT_FALSE(mesh->IsVertexMarked(eCFlag_Channel_User03, 2));
  mesh->SetVertexCount(9);
  mesh->NewMarkPass(eCFlag_Channel_User03);
  for (int v = 0; v < 9; ++v) EXPECT_FALSE(mesh->IsVertexMarked(eCFlag_Channel_User03, v)) << v;
  mesh->MarkVertex(eCFlag_Channel_User03, 8);
  EXPECT_TRUE(mesh->IsVertexMarked(eCFlag_Channel_User03, 8));
}

TEST(MeshRoot, MaterialsOutsideTheListAreNull) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(3, {{0, 1, 2}}));
  QTV_Mesh* mesh = meshOwner.get();
  const int count = mesh->GetMaterialCount();
  EXPECT_EQ(mesh->GetMaterial(-1).Raw(), nullptr);
  EXPECT_EQ(mesh->GetMaterial(count).Raw(), nullptr);
  QTV_MeshRoot root;
  EXPECT_EQ(root.GetPolygonCornerCount(0), -1);
  EXPECT_EQ(root.GetPolygonCornerVertex(0, 0), -1);
  EXPECT_FALSE(root.IsPolygonHiddenOrLocked(0));
  EXPECT_EQ(root.GetBasePolygon(7), 7);
  EXPECT_EQ(root.GetMesh(), nullptr);
}

TEST(MeshRebuild, RepairsIndicesAndNonFiniteValues) {
  struct Case {
    int textureVertices;
    int cornerTexture;
    int expectedTexture;
  } cases[] = {{4, 99, 0}, {4, -7, 0}, {4, 2, 2}, {0, 99, -1}, {0, 0, -1}};
  for (const Case& c : cases) {
    QTV_Mesh* mesh = new QTV_Mesh();
    MeshData data;
    data.positions.assign(8, {0, 0, 0});
    data.positions[1] = {1, 0, 0};
    data.positions[2] = {0, NAN, INFINITY};
    data.uvs.assign(c.textureVertices, {0.5f, 0.5f});
    data.polygons = {{0, 10, 1, 2}, {10, -1}};
    data.polygonUVs = {{c.cornerTexture, c.cornerTexture, c.cornerTexture, c.cornerTexture}, {0, 0}};
    BuildMesh(mesh, data);
    EXPECT_EQ(mesh->GetPolygonCornerCount(0), 3);
    EXPECT_EQ(mesh->GetPolygonCornerVertex(0, 0), 0);
    EXPECT_EQ(mesh->GetPolygonCornerVertex(0, 1), 1);  // vertex 10 went, the later corners moved down
    EXPECT_EQ(mesh->GetPolygonCornerVertex(0, 2), 2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(0, k), c.expectedTexture);
    EXPECT_EQ(mesh->GetPolygonCornerCount(1), 0);
    EXPECT_EQ(mesh->GetPolygon(1)->corners, nullptr);
    ExpectVector(mesh->GetBasePositions()[2], 0, 0, 0, 0);
    ExpectVector(mesh->GetDisplayedPositions()[2], 0, 0, 0, 0);
    delete mesh;
  }
}

TEST(MeshRebuild, PolygonsWithoutACornerArrayEndWithNoCorners) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  mesh->SetCounts(3, 0, 2);
  mesh->SetPolygonCornerCount(0, 1200);
  mesh->SetPolygonCornerCount(1, 3);
  for (int c = 0; c < 3; ++c) mesh->SetPolygonCornerVertex(1, c, c);
  mesh->AfterRawBuild();
  EXPECT_EQ(mesh->GetPolygonCornerCount(0), 0);
  EXPECT_EQ(Row(mesh->GetVertexPolygons(), 0), (std::vector<int>{1}));
}

TEST(MeshRebuild, TextureCoordinatesInRangeAskNothing) {
  QTV_OSScript script;
  QTV_Mesh* mesh = new QTV_Mesh(FakeOwner());
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  data.uvs = {{-1.1920929e-7f, 0.0f}, {1.0000001f, 1.0f}, {0.5f, 0.25f}};
  data.polygons = {{0, 1, 2}};
  data.polygonUVs = {{0, 1, 2}};
  BuildMesh(mesh, data);
  EXPECT_TRUE(script.Boxes().empty());
  EXPECT_EQ(mesh->GetTextureVertices()[1][0], 1.0000001f);
  EXPECT_TRUE(mesh->GetCustomPropertyBool("import/wasPromptedForWrappingUVs"));
  EXPECT_FALSE(mesh->GetCustomPropertyBool("import/doWrapUVs"));
  delete mesh;

  // Without an owning object nothing is remembered.
  mesh = new QTV_Mesh();
  BuildMesh(mesh, data);
  EXPECT_FALSE(mesh->GetCustomPropertyBool("import/wasPromptedForWrappingUVs"));
  delete mesh;
}

TEST(MeshRebuild, OutOfRangeCoordinatesAskAndWrap) {
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes});
  auto meshOwner = std::make_unique<QTV_Mesh>(FakeOwner());
  QTV_Mesh* mesh = meshOwner.get();
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  data.uvs = {{1.5f, 1.25f}, {2.0f, 0.0f}, {-1.25f, 0.5f}};
  data.polygons = {{0, 1, 2}};
  data.polygonUVs = {{0, 1, 2}};
  BuildMesh(mesh, data);
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_NE(script.Boxes()[0].text.find("The UV coordinates in this object are out of the {0..1} range."),
            std::string::npos);
  const float expected[3][2] = {{0.5f, 0.25f}, {1.0f, 0.0f}, {-0.25f, 0.5f}};
  for (int t = 0; t < 3; ++t)
    for (int k = 0; k < 2; ++k) EXPECT_FLOAT_EQ(mesh->GetTextureVertices()[t][k], expected[t][k]) << t << "," << k;
  EXPECT_TRUE(mesh->GetCustomPropertyBool("import/doWrapUVs"));

  // The answer stays with the mesh: the next rebuild wraps without asking.
  mesh->GetTextureVertices()[0][0] = 3.75f;
  mesh->AfterRawBuild();
  EXPECT_EQ(script.Boxes().size(), 1u);
  EXPECT_FLOAT_EQ(mesh->GetTextureVertices()[0][0], 0.75f);
  meshOwner.reset();

  // Answered No: the coordinates stay as they are.
  script.QueueBoxAnswers({QTV_Box::No});
  meshOwner = std::make_unique<QTV_Mesh>(FakeOwner());
  mesh = meshOwner.get();
  BuildMesh(mesh, data);
  EXPECT_EQ(script.Boxes().size(), 2u);
  EXPECT_EQ(mesh->GetTextureVertices()[0][0], 1.5f);
  EXPECT_FALSE(mesh->GetCustomPropertyBool("import/doWrapUVs"));
}

// Inside an answer scope (one import of many meshes) the first answer serves
// every mesh; outside it, and in the next scope, each mesh asks again.
TEST(MeshRebuild, OneAnswerServesEveryMeshOfAScope) {
  QTV_OSScript script;
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  data.uvs = {{1.5f, 1.25f}, {2.0f, 0.0f}, {-1.25f, 0.5f}};
  data.polygons = {{0, 1, 2}};
  data.polygonUVs = {{0, 1, 2}};
  std::vector<std::unique_ptr<QTV_Mesh>> meshes;
  auto build = [&] {
    meshes.push_back(std::make_unique<QTV_Mesh>(FakeOwner()));
    BuildMesh(meshes.back().get(), data);
    return meshes.back()->GetTextureVertices()[0][0];
  };
  for (long answer : {static_cast<long>(QTV_Box::Yes), static_cast<long>(QTV_Box::No)}) {
    const size_t before = script.Boxes().size();
    script.QueueBoxAnswers({answer});
    {
      QTV_UVWrapAnswerScope outer;
      QTV_UVWrapAnswerScope inner;  // a nested import shares the outer answer
      for (int m = 0; m < 3; ++m) EXPECT_FLOAT_EQ(build(), answer == QTV_Box::Yes ? 0.5f : 1.5f) << m;
    }
    EXPECT_EQ(script.Boxes().size(), before + 1);
  }
  script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::No});
  EXPECT_FLOAT_EQ(build(), 0.5f);
  EXPECT_FLOAT_EQ(build(), 1.5f);
  EXPECT_EQ(script.Boxes().size(), 4u);
}

// A mesh large enough for the rebuild's scans to run in ranges on the worker
// threads: a single value out of place anywhere is found, non-finite values
// go wherever they are, and the bounds are those of one walk in order (the
// first of equal values stays: -0 before 0 gives -0).
TEST(MeshRebuild, LargeMeshesRepairWrapAndBoundLikeOneWalk) {
  constexpr int kSide = 300;
  struct Case {
    const char* name;
    int vertex;  // where the odd values go
  } cases[] = {{"first", 0}, {"middle", kSide * kSide / 2 + 7}, {"last", kSide * kSide - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::Yes});
    auto meshOwner = std::make_unique<QTV_Mesh>(FakeOwner());
    QTV_Mesh* mesh = meshOwner.get();
    MeshData data = QuadGrid(kSide);
    for (auto& p : data.positions) p[2] = 0.0f;
    data.positions[static_cast<size_t>(c.vertex)] = {NAN, -INFINITY, INFINITY};
    data.uvs.assign(data.positions.size(), {0.5f, 0.5f});
    data.uvs[static_cast<size_t>(c.vertex)] = {1.75f, NAN};
    data.polygonUVs = data.polygons;
    BuildMesh(mesh, data);
    EXPECT_EQ(script.Boxes().size(), 1u);
    ExpectVector(mesh->GetBasePositions()[c.vertex], 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(mesh->GetTextureVertices()[c.vertex][0], 0.75f);
    EXPECT_EQ(mesh->GetTextureVertices()[c.vertex][1], 0.0f);
    const QTV_MeshBounds& bounds = mesh->GetBounds();
    EXPECT_EQ(bounds.minimum[0], 0.0f);
    EXPECT_EQ(bounds.maximum[0], static_cast<float>(kSide - 1));
    EXPECT_EQ(bounds.maximum[1], static_cast<float>(kSide - 1));
    EXPECT_EQ(bounds.minimum[2], 0.0f);
    EXPECT_EQ(bounds.maximum[2], 0.0f);
    EXPECT_FLOAT_EQ(bounds.diagonal, std::sqrt(2.0f) * (kSide - 1));
  }
  // -0 met first in the walk stays the minimum, 0 met first stays the maximum.
  struct Order {
    float first, later;
    bool negativeMinimum, negativeMaximum;
  } orders[] = {{-0.0f, 0.0f, true, true}, {0.0f, -0.0f, false, false}};
  for (const Order& o : orders) {
    auto meshOwner = std::make_unique<QTV_Mesh>();
    QTV_Mesh* mesh = meshOwner.get();
    MeshData data = QuadGrid(kSide);
    for (auto& p : data.positions) p[2] = o.later;
    data.positions[0][2] = o.first;
    BuildMesh(mesh, data);
    EXPECT_EQ(std::signbit(mesh->GetBounds().minimum[2]), o.negativeMinimum);
    EXPECT_EQ(std::signbit(mesh->GetBounds().maximum[2]), o.negativeMaximum);
  }
}

TEST(MeshQueries, BoundsCopiesAndViewBoxes) {
  QTV_Mesh* empty = new QTV_Mesh();
  empty->AfterRawBuild();
  const QTV_MeshBounds& zero = empty->GetBounds();
  const float* values = &zero.diagonal;
  for (int i = 0; i < 19; ++i) EXPECT_EQ(values[i], 0.0f) << i;
  delete empty;

  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  MeshData data;
  data.positions = {{-1, 0, 2}, {2, 4, 2}, {0, 0, 2}};
  data.uvs = {{0.25f, 0.5f}, {0.75f, 0.125f}};
  data.polygons = {{0, 1, 2}, {}};
  data.polygonUVs = {{0, 1, -1}, {}};
  BuildMesh(mesh, data);
  const QTV_MeshBounds& b = mesh->GetBounds();
  EXPECT_FLOAT_EQ(b.diagonal, 5.0f);
  ExpectVector(b.minimum, -1, 0, 2, 0);
  ExpectVector(b.maximum, 2, 4, 2, 0);
  ExpectVector(b.displayedMaximum, 2, 4, 2, 0);
  ExpectVector(b.worldMinimum, -1, 0, 2, 0);

  std::vector<float> buffer(9, -1.0f);
  EXPECT_FALSE(mesh->CopyVertexPositions(buffer.data(), 2));
  EXPECT_EQ(buffer[0], -1.0f);
  EXPECT_TRUE(mesh->CopyVertexPositions(buffer.data(), 3));
  EXPECT_EQ(buffer[3], 2.0f);

  float view[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};  // x doubled, moved by 10
  float p[3];
  mesh->GetVertexInView(1, p, view);
  ExpectVector(p, 14, 4, 2, 0);
  float lo[3], hi[3];
  mesh->GetPolygonViewBounds(0, lo, hi, view);
  ExpectVector(lo, 8, 0, 2, 0);
  ExpectVector(hi, 14, 4, 2, 0);
  mesh->GetPolygonViewBounds(1, lo, hi, view);
  ExpectVector(lo, 0, 0, 0, 0);
  float uvLo[2] = {9, 9}, uvHi[2] = {9, 9};
  mesh->GetPolygonUVBounds(1, uvLo, uvHi);  // no corners: unchanged
  EXPECT_EQ(uvLo[0], 9.0f);
  mesh->GetPolygonUVBounds(0, uvLo, uvHi);  // the corner repaired to texture vertex 0 counts
  EXPECT_EQ(uvLo[0], 0.25f);
  EXPECT_EQ(uvLo[1], 0.125f);
  EXPECT_EQ(uvHi[0], 0.75f);
  EXPECT_EQ(uvHi[1], 0.5f);

  mesh->SetCustomPropertyBool("isFixedAsset", true);
  mesh->ClearFixedAssetMark();
  EXPECT_FALSE(mesh->GetCustomPropertyBool("isFixedAsset"));
}

TEST(MeshRebuild, RebuildDropsMeshDataPropertiesOnly) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(3, {{0, 1, 2}}));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->SetCustomPropertyBool("derived", true, CustomPropertyFlag_MeshData);
  mesh->SetCustomPropertyBool("scratch", true, CustomPropertyFlag_Temporary);
  mesh->SetCustomPropertyBool("kept", true, CustomPropertyFlag_Saved);
  mesh->AfterRawBuild();
  EXPECT_FALSE(mesh->GetCustomPropertyBool("derived"));
  EXPECT_FALSE(mesh->GetCustomPropertyBool("scratch"));
  EXPECT_TRUE(mesh->GetCustomPropertyBool("kept"));
}

// The real meshes of the test data, built through the count protocol.
class RealMeshes : public testing::TestWithParam<const char*> {};

TEST_P(RealMeshes, AdjacencyNormalsAndBoundsAgreeWithDirectComputation) {
  const MeshData data = ReadObj(TestDataPath(GetParam()));
  ASSERT_FALSE(data.positions.empty()) << GetParam();
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::No});
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, data);
  const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  ASSERT_EQ(vertices, static_cast<int>(data.positions.size()));

  // Every corner is in its vertex's row, and the rows hold nothing else.
  int64_t corners = 0;
  for (int p = 0; p < polygons; ++p) corners += mesh->GetPolygonCornerCount(p);
  EXPECT_EQ(mesh->GetVertexPolygons().GetStorageSize(), corners + vertices);
  // Neighbour rows are symmetric and never list the vertex itself.
  const QTV_BucketTable& vn = mesh->GetVertexNeighbors();
  for (int v = 0; v < vertices; v += 7) {
    for (int w : Row(vn, v)) {
      ASSERT_NE(w, v);
      const std::vector<int> back = Row(vn, w);
      ASSERT_NE(std::find(back.begin(), back.end(), v), back.end()) << v << " -> " << w;
    }
  }
  // The threaded normals equal the one-at-a-time slots exactly.
  std::vector<float> threaded(mesh->GetVertexNormals().GetData(), mesh->GetVertexNormals().GetData() + 3 * vertices);
  std::vector<float> threadedPolygons(mesh->GetPolygonNormals().GetData(),
                                      mesh->GetPolygonNormals().GetData() + 3 * static_cast<int64_t>(polygons));
  for (int p = 0; p < polygons; ++p) mesh->CalculatePolygonNormal(p);
  for (int v = 0; v < vertices; ++v) mesh->CalculateVertexNormal(v);
  EXPECT_EQ(std::memcmp(threaded.data(), mesh->GetVertexNormals().GetData(), threaded.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(threadedPolygons.data(), mesh->GetPolygonNormals().GetData(),
                        threadedPolygons.size() * sizeof(float)),
            0);
  // Normals of vertices on surfaces are unit length within the estimate's accuracy.
  int unit = 0;
  for (int v = 0; v < vertices; ++v) {
    const float* n = mesh->GetVertexNormals()[v];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0) {
      EXPECT_NEAR(length, 1.0f, kNormalTolerance) << v;
      ++unit;
    }
  }
  EXPECT_GT(unit, vertices * 9 / 10);
  // Bounds.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const auto& p : data.positions)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(mesh->GetBounds().minimum[k], lo[k]);
    EXPECT_EQ(mesh->GetBounds().maximum[k], hi[k]);
  }
  meshOwner.reset();
  // Every corner array went back to its pool.
  QTV_CornerPoolTable::Compact();
  EXPECT_EQ(QTV_CornerPoolTable::Get().GetPool(3).GetArraysInUse(), 0);
  EXPECT_EQ(QTV_CornerPoolTable::Get().GetPool(4).GetArraysInUse(), 0);
}

// The adjacency rows equal the rules walked directly, one polygon after
// another: a vertex's polygons in ascending order (a polygon naming the
// vertex twice listed twice, corners outside the mesh passed over), and its
// neighbours in order of first appearance in those polygons. Real meshes and
// meshes large enough to be built on the worker threads, one with bad and
// repeated corners and a vertex of many polygons.
namespace {

void ExpectRowsFollowTheRules(const MeshData& data) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, data);
  const int vertices = mesh->GetVertexCount();
  std::vector<std::vector<int>> polygonsOf(static_cast<size_t>(vertices));
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int v = mesh->GetPolygonCornerVertex(p, c);
      if (v >= 0 && v < vertices) polygonsOf[static_cast<size_t>(v)].push_back(p);
    }
  ASSERT_EQ(mesh->GetVertexPolygons().GetRowCount(), vertices);
  for (int v = 0; v < vertices; ++v) {
    ASSERT_EQ(Row(mesh->GetVertexPolygons(), v), polygonsOf[static_cast<size_t>(v)]) << "vertex " << v;
    std::vector<int> neighbours;
    for (int p : polygonsOf[static_cast<size_t>(v)])
      for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
        const int w = mesh->GetPolygonCornerVertex(p, c);
        if (w >= 0 && w < vertices && w != v && std::find(neighbours.begin(), neighbours.end(), w) == neighbours.end())
          neighbours.push_back(w);
      }
    ASSERT_EQ(Row(mesh->GetVertexNeighbors(), v), neighbours) << "vertex " << v;
  }
}

}  // namespace

TEST(MeshAdjacency, RowsFollowTheRulesOnLargeAndRealMeshes) {
  {
    SCOPED_TRACE("grid");
    ExpectRowsFollowTheRules(QuadGrid(200));
  }
  {
    SCOPED_TRACE("grid with a pole, bad and repeated corners");
    MeshData data = QuadGrid(150);
    const int pole = static_cast<int>(data.positions.size());
    data.positions.push_back({0, 0, 5});
    for (size_t p = 0; p < data.polygons.size(); p += 3) {
      std::vector<int>& polygon = data.polygons[p];
      if (p % 9 == 0) polygon.push_back(pole);           // the pole in every ninth polygon
      else if (p % 9 == 3) polygon.push_back(polygon[0]);  // a vertex named twice
      else polygon[1] = p % 2 ? -1 : pole + 1000;        // corners outside the mesh
    }
    ExpectRowsFollowTheRules(data);
  }
  {
    // Rows laid out in several blocks of vertices: rows of every length
    // (none, repeated corners, a pole of many polygons) on both sides of the
    // block bounds, so that a block placed from a wrong sum misplaces rows.
    SCOPED_TRACE("grid over several blocks of rows, with a pole and vertices without polygons");
    MeshData data = QuadGrid(420);
    const int pole = static_cast<int>(data.positions.size());
    data.positions.push_back({0, 0, 5});
    for (size_t p = 0; p < data.polygons.size(); ++p) {
      std::vector<int>& polygon = data.polygons[p];
      if (p % 997 == 0) polygon.push_back(pole);
      else if (p % 11 == 5) polygon.push_back(polygon[2]);
      else if (p % 13 == 1) polygon.clear();  // its vertices may be left without polygons
    }
    data.polygons.erase(std::remove_if(data.polygons.begin(), data.polygons.end(),
                                       [](const std::vector<int>& polygon) { return polygon.empty(); }),
                        data.polygons.end());
    ExpectRowsFollowTheRules(data);
  }
  for (const char* file : {"models/spot/spot_triangulated.obj", "models/bunny/stanford-bunny.obj"}) {
    SCOPED_TRACE(file);
    ExpectRowsFollowTheRules(ReadObj(TestDataPath(file)));
  }
}

// The vertex-polygon rows built again from corners changed after the
// rebuild, against the rule walked directly: meshes whose polygons are cut
// into several consecutive slices, with rows split between slices, repeated
// corners, corners naming no vertex, slices without a single vertex and
// vertices without polygons; meshes whose vertex indices are scattered over
// the polygons (their slices' spans of vertices together too wide), and a
// mesh small enough for one slice.
TEST(MeshAdjacency, VertexPolygonRowsOfSlicesAndOfScatteredIndices) {
  struct Case {
    const char* name;
    int side;
    // Changes the mesh data before the build.
    void (*shape)(MeshData& data, int side);
    // Changes corners after the rebuild, before the rows are built again.
    void (*corrupt)(QTV_Mesh* mesh);
  };
  auto none = [](MeshData&, int) {};
  auto noCorruption = [](QTV_Mesh*) {};
  // Repeated corners, and vertices at the end that no polygon names.
  auto repeats = [](MeshData& data, int) {
    for (size_t p = 0; p < data.polygons.size(); ++p)
      if (p % 7 == 3) data.polygons[p].push_back(data.polygons[p][0]);
    for (int k = 0; k < 500; ++k) data.positions.push_back({0, 0, static_cast<float>(k)});
  };
  // One polygon early on names a vertex half the mesh away.
  auto farCorner = [](MeshData& data, int) {
    const int half = static_cast<int>(data.positions.size() / 2);
    data.polygons[100].push_back(half);
  };
  // Vertices renumbered by a fixed scattering of the indices.
  auto scatter = [](MeshData& data, int) {
    const size_t count = data.positions.size();
    std::vector<int> order(count);
    for (size_t v = 0; v < count; ++v) order[v] = static_cast<int>(v);
    uint32_t seed = 12345;
    for (size_t v = count; v > 1; --v) {
      seed = seed * 1664525u + 1013904223u;
      std::swap(order[v - 1], order[(seed >> 8) % v]);
    }
    std::vector<std::array<float, 3>> positions(count);
    for (size_t v = 0; v < count; ++v) positions[static_cast<size_t>(order[v])] = data.positions[v];
    data.positions = positions;
    for (std::vector<int>& polygon : data.polygons)
      for (int& v : polygon) v = order[static_cast<size_t>(v)];
  };
  // The pole: one vertex in every ninth polygon.
  auto pole = [](MeshData& data, int) {
    const int many = static_cast<int>(data.positions.size());
    data.positions.push_back({0, 0, 5});
    for (size_t p = 0; p < data.polygons.size(); p += 9) data.polygons[p].push_back(many);
  };
  // Corners naming no vertex; a run of polygons, longer than a slice, whose
  // every corner names none.
  auto badCorners = [](QTV_Mesh* mesh) {
    const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
    for (int p = 0; p < polygons; ++p) {
      if (p % 13 == 4) mesh->SetPolygonCornerVertex(p, 1, -1);
      if (p % 13 == 9) mesh->SetPolygonCornerVertex(p, 2, vertices + 7);
    }
    for (int p = polygons / 3; p < polygons / 3 + 12000 && p < polygons; ++p)
      for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) mesh->SetPolygonCornerVertex(p, c, -2);
  };
  const Case cases[] = {
      {"grid in slices", 300, none, noCorruption},
      {"grid in slices, repeated corners, unused vertices", 300, repeats, noCorruption},
      {"grid in slices, corners naming no vertex, a slice without a vertex", 300, repeats, badCorners},
      {"grid in slices, a corner half the mesh away", 300, farCorner, badCorners},
      {"grid of scattered vertex indices", 300, scatter, noCorruption},
      {"grid of scattered vertex indices, corners naming no vertex", 300, scatter, badCorners},
      {"grid with a pole", 200, pole, noCorruption},
      {"small grid, one slice", 60, repeats, badCorners},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshData data = QuadGrid(c.side);
    c.shape(data, c.side);
    auto meshOwner = std::make_unique<QTV_Mesh>();
    QTV_Mesh* mesh = meshOwner.get();
    BuildMesh(mesh, data);
    c.corrupt(mesh);
    mesh->BuildVertexPolygons();
    const int vertices = mesh->GetVertexCount();
    std::vector<std::vector<int>> polygonsOf(static_cast<size_t>(vertices));
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int k = 0; k < mesh->GetPolygonCornerCount(p); ++k) {
        const int v = mesh->GetPolygonCornerVertex(p, k);
        if (v >= 0 && v < vertices) polygonsOf[static_cast<size_t>(v)].push_back(p);
      }
    const QTV_BucketTable& rows = mesh->GetVertexPolygons();
    ASSERT_EQ(rows.GetRowCount(), vertices);
    int64_t entries = 0;
    for (int v = 0; v < vertices; ++v) {
      ASSERT_EQ(Row(rows, v), polygonsOf[static_cast<size_t>(v)]) << "vertex " << v;
      entries += 1 + static_cast<int64_t>(polygonsOf[static_cast<size_t>(v)].size());
    }
    // The rows lie one after another in vertex order, without gaps.
    EXPECT_EQ(rows.GetStorageSize(), entries);
    for (int v = 0; v + 1 < vertices; ++v)
      ASSERT_EQ(rows.GetRow(v + 1) - rows.GetRow(v), 1 + rows.GetRow(v)[0]) << "vertex " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(TestData, RealMeshes,
                         testing::Values("models/spot/spot_quadrangulated.obj", "models/bunny/stanford-bunny.obj",
                                         "models/beast/beast.obj"));

// On a machine of many processors a rebuild's passes use a few slots, and
// their workers go to sleep as soon as their share is done: the workers of
// the other slots are never woken, and none spins waiting for the next pass.
// The rebuilt mesh is the same as on a few processors.
TEST(MeshRebuild, PassesRunOnAFewSlotsWhoseWorkersSleepAtOnce) {
  constexpr int kThreads = 16;
  struct RestoreCount {
    ~RestoreCount() { QTV_CruncherSetProcessorCount(0); }
  } restore;
  const MeshData grid = QuadGrid(300);  // 89,401 quads: passes of many runs
  auto rowsOf = [](QTV_Mesh* mesh) {
    std::vector<std::vector<int>> rows;
    for (int v = 0; v < mesh->GetVertexCount(); v += 97) {
      rows.push_back(Row(mesh->GetVertexPolygons(), v));
      rows.push_back(Row(mesh->GetVertexNeighbors(), v));
    }
    return rows;
  };
  QTV_CruncherSetProcessorCount(2);
  std::unique_ptr<QTV_Mesh> few(new QTV_Mesh());
  BuildMesh(few.get(), grid);

  QTV_CruncherSetProcessorCount(kThreads);
  TThreadCruncher* cruncher = QTV_TestPutCruncherOfOnTop(kThreads);
  if (!cruncher) GTEST_SKIP() << "cannot start " << kThreads << " cruncher threads";
  std::unique_ptr<QTV_Mesh> many(new QTV_Mesh());
  BuildMesh(many.get(), grid, false);
  ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
  std::vector<TThreadCruncherWaits> before(kThreads);
  for (int i = 1; i < kThreads; ++i) before[static_cast<size_t>(i)] = cruncher->WorkerWaits(i);
  many->AfterRawBuild();
  ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
  uint32_t woken = 0;
  for (int i = 1; i < kThreads; ++i) {
    const TThreadCruncherWaits waits = cruncher->WorkerWaits(i);
    const TThreadCruncherWaits& was = before[static_cast<size_t>(i)];
    woken += waits.wakes - was.wakes;
    EXPECT_EQ(waits.spins, was.spins) << "the worker of slot " << i << " spun between the rebuild's passes";
    if (i >= 6) {
      EXPECT_EQ(waits.wakes, was.wakes) << "the rebuild woke the worker of slot " << i;
    }
  }
  EXPECT_GT(woken, 0u) << "the rebuild ran on the calling thread alone";
  EXPECT_EQ(rowsOf(many.get()), rowsOf(few.get()));
  for (int p = 0; p < many->GetPolygonCount(); p += 101)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(many->GetPolygonNormals()[p][k], few->GetPolygonNormals()[p][k]) << "polygon " << p;
}

// A builder's note that its corners need no repair holds for the next
// rebuild only, and only while the counts are those it was made with: in
// every other case the rebuild mends the corners as always (a corner naming
// no vertex removed, a texture index out of range made 0).
TEST(Mesh, CornersNoteHoldsForTheNextRebuildAtTheCountsItWasMadeWith) {
  struct Case {
    const char* name;
    std::function<void(QTV_Mesh&)> before;  // before the corners are set and the mesh rebuilt
  };
  const std::vector<Case> cases = {
      {"no note", [](QTV_Mesh&) {}},
      {"noted, then a vertex more", [](QTV_Mesh& m) { m.NoteCornersInRange(); m.SetVertexCount(5); }},
      {"noted, then a texture vertex more", [](QTV_Mesh& m) { m.NoteCornersInRange(); m.SetTextureVertexCount(5); }},
      {"noted, then a polygon more", [](QTV_Mesh& m) { m.NoteCornersInRange(); m.SetPolygonCount(3); }},
      {"noted, then rebuilt once", [](QTV_Mesh& m) { m.NoteCornersInRange(); m.AfterRawBuild(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_Mesh mesh;
    mesh.SetCounts(4, 4, 2);
    for (int p = 0; p < 2; ++p) {
      mesh.SetPolygonCornerCount(p, 3);
      for (int k = 0; k < 3; ++k) {
        mesh.SetPolygonCornerVertex(p, k, k + p);
        mesh.SetPolygonCornerTextureVertex(p, k, k + p);
      }
    }
    c.before(mesh);
    const int polygons = mesh.GetPolygonCount();
    // Polygon 0 names a vertex past the mesh, polygon 1 no texture vertex.
    mesh.SetPolygonCornerVertex(0, 1, 7);
    mesh.SetPolygonCornerTextureVertex(1, 2, -1);
    mesh.AfterRawBuild();
    // Each case on its own: a failed one does not end the others.
    EXPECT_EQ(mesh.GetPolygonCount(), polygons);
    const std::vector<int> first = {mesh.GetPolygonCornerCount(0), mesh.GetPolygonCornerVertex(0, 0),
                                    mesh.GetPolygonCornerVertex(0, 1)};
    EXPECT_EQ(first, (std::vector<int>{2, 0, 2}));
    const std::vector<int> second = {mesh.GetPolygonCornerCount(1), mesh.GetPolygonCornerTextureVertex(1, 1),
                                     mesh.GetPolygonCornerTextureVertex(1, 2)};
    EXPECT_EQ(second, (std::vector<int>{3, 2, 0}));
  }
}
