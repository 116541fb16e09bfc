#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// The approximate reciprocal square root is good to about 12 bits.
constexpr float kTolerance = 1e-3f;

// Unit cube, faces counter-clockwise seen from outside.
MeshData Cube() {
  MeshData d;
  d.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  d.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  return d;
}

// A flat n x n grid of quads in the z = 0 plane.
MeshData Grid(int n, float spacing = 1.0f) {
  MeshData d;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) d.positions.push_back({x * spacing, y * spacing, 0.0f});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      d.polygons.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  return d;
}

QTV_Mesh* BuildWithAngle(const MeshData& data, float angle) {
  auto* mesh = new QTV_Mesh();
  mesh->SetMaxSmoothingAngle(angle);
  BuildMesh(mesh, data);
  return mesh;
}

const float* CornerNormal(QTV_Mesh* mesh, int polygon, int corner) {
  return mesh->GetCornerNormals()[mesh->GetCornerNormalIndex(polygon, corner)];
}

void ExpectNear3(const float* got, const float* want, float tolerance = kTolerance) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << "component " << k;
}

// Polygon and vertex normals computed one by one on this thread.
void SerialNormals(QTV_Mesh* mesh, std::vector<float>& polygonNormals, std::vector<float>& vertexNormals) {
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->QTV_MeshRoot::CalculatePolygonNormal(p);
  for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->QTV_MeshRoot::CalculateVertexNormal(v);
  const float* pn = mesh->GetPolygonNormals().GetData();
  const float* vn = mesh->GetVertexNormals().GetData();
  polygonNormals.assign(pn, pn + 3 * mesh->GetPolygonCount());
  vertexNormals.assign(vn, vn + 3 * mesh->GetVertexCount());
}

}  // namespace

TEST(HardEdges, CubeAt30DegreesSplitsEveryCornerIntoThreeNormals) {
  std::unique_ptr<QTV_Mesh> meshOwner(BuildWithAngle(Cube(), 30.0f));
  QTV_Mesh* mesh = meshOwner.get();
  EXPECT_FALSE(mesh->IsShared());
  EXPECT_EQ(mesh->GetCornerNormals().GetCount(), 24);
  std::set<int> slots;
  for (int p = 0; p < 6; ++p) {
    const float* face = mesh->GetPolygonNormals()[p];
    for (int c = 0; c < 4; ++c) {
      slots.insert(mesh->GetCornerNormalIndex(p, c));
      ExpectNear3(CornerNormal(mesh, p, c), face);
    }
  }
  EXPECT_EQ(slots.size(), 24u);  // no two corners of different faces share a normal
}

TEST(HardEdges, FlatGridKeepsOneNormalPerVertex) {
  std::unique_ptr<QTV_Mesh> meshOwner(BuildWithAngle(Grid(4), 30.0f));
  QTV_Mesh* mesh = meshOwner.get();
  const int vertices = mesh->GetVertexCount();
  EXPECT_EQ(mesh->GetCornerNormals().GetCount(), vertices);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int c = 0; c < 4; ++c) {
      const int v = mesh->GetPolygonCornerVertex(p, c);
      EXPECT_EQ(mesh->GetCornerNormalIndex(p, c), v);
      // A one-polygon cluster keeps the polygon's normal, which differs from the
      // renormalised vertex normal by the estimate's error only.
      ExpectNear3(CornerNormal(mesh, p, c), mesh->GetVertexNormals()[v]);
    }
}

TEST(HardEdges, At180DegreesTheVertexNormalsAreShared) {
  std::unique_ptr<QTV_Mesh> meshOwner(BuildWithAngle(Cube(), 180.0f));
  QTV_Mesh* mesh = meshOwner.get();
  EXPECT_TRUE(mesh->IsShared());
  EXPECT_EQ(mesh->GetCornerNormals().GetData(), mesh->GetVertexNormals().GetData());
  std::vector<int> before;
  for (int p = 0; p < 6; ++p)
    for (int c = 0; c < 4; ++c) before.push_back(mesh->GetCornerNormalIndex(p, c));
  mesh->CalculateDiscontinuousNormals(false);
  std::vector<int> after;
  for (int p = 0; p < 6; ++p)
    for (int c = 0; c < 4; ++c) {
      after.push_back(mesh->GetCornerNormalIndex(p, c));
      EXPECT_EQ(mesh->GetCornerNormalIndex(p, c), mesh->GetPolygonCornerVertex(p, c));
    }
  EXPECT_EQ(before, after);
  EXPECT_EQ(mesh->GetCornerNormals().GetCount(), 8);

  // Leaving shared mode drops the borrowed array without freeing it.
  mesh->SetMaxSmoothingAngle(30.0f);
  mesh->ResetCornerNormals();
  EXPECT_FALSE(mesh->IsShared());
  EXPECT_NE(mesh->GetCornerNormals().GetData(), mesh->GetVertexNormals().GetData());
  mesh->CalculateNormals(false);
  EXPECT_EQ(mesh->GetCornerNormals().GetCount(), 24);
}

TEST(HardEdges, AngleIsClampedTo0Through180) {
  QTV_Mesh mesh;
  const struct {
    float in, stored;
  } cases[] = {{200.0f, 180.0f}, {-1.0f, 0.0f}, {45.0f, 45.0f}, {180.0f, 180.0f}, {0.0f, 0.0f}, {NAN, 0.0f}};
  for (const auto& c : cases) {
    mesh.SetMaxSmoothingAngle(c.in);
    EXPECT_EQ(mesh.GetMaxSmoothingAngle(), c.stored) << c.in;
  }
}

TEST(HardEdges, IsolatedVertexKeepsZeroNormalAndItsOwnSlot) {
  MeshData d = Cube();
  d.positions.push_back({5, 5, 5});  // vertex 8, used by no polygon
  std::unique_ptr<QTV_Mesh> meshOwner(BuildWithAngle(d, 30.0f));
  QTV_Mesh* mesh = meshOwner.get();
  const float zero[3] = {0, 0, 0};
  ExpectNear3(mesh->GetVertexNormals()[8], zero, 0.0f);
  ExpectNear3(mesh->GetCornerNormals()[8], zero, 0.0f);
  EXPECT_EQ(mesh->GetCornerNormals().GetCount(), 9 + 16);
}

TEST(HardEdges, NewVerticesPointUpUntilTheNextCalculation) {
  std::unique_ptr<QTV_Mesh> meshOwner(BuildWithAngle(Cube(), 30.0f));
  QTV_Mesh* mesh = meshOwner.get();
  ASSERT_EQ(mesh->GetCornerNormals().GetCount(), 24);
  mesh->SetVertexCount(10);
  ASSERT_EQ(mesh->GetCornerNormals().GetCount(), 10);
  const float up[3] = {0, 0, 1};
  ExpectNear3(mesh->GetCornerNormals()[8], up, 0.0f);
  ExpectNear3(mesh->GetCornerNormals()[9], up, 0.0f);
  // Corners that pointed at the dropped cluster slots are back on their vertices.
  for (int p = 0; p < 6; ++p)
    for (int c = 0; c < 4; ++c) {
      const int index = mesh->GetCornerNormalIndex(p, c);
      EXPECT_GE(index, 0);
      EXPECT_LT(index, mesh->GetCornerNormals().GetCount());
    }
}

TEST(HardEdges, SharedModeFollowsTheVertexCount) {
  std::unique_ptr<QTV_Mesh> meshOwner(BuildWithAngle(Cube(), 180.0f));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->SetVertexCount(12);
  EXPECT_TRUE(mesh->IsShared());
  EXPECT_EQ(mesh->GetCornerNormals().GetData(), mesh->GetVertexNormals().GetData());
  EXPECT_EQ(mesh->GetCornerNormals().GetCount(), 12);
}

TEST(Normals, ThreadedPassesMatchTheSerialOnesOnALargeGrid) {
  // Large enough for the worker threads: 300 x 300 quads.
  MeshData d = Grid(300, 0.01f);
  for (size_t i = 0; i < d.positions.size(); ++i) d.positions[i][2] = 0.05f * std::sin(0.37f * static_cast<float>(i));
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, d);
  const std::vector<float> threadedPolygons(mesh->GetPolygonNormals().GetData(),
                                            mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount());
  const std::vector<float> threadedVertices(mesh->GetVertexNormals().GetData(),
                                            mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount());
  std::vector<float> polygons, vertices;
  SerialNormals(mesh, polygons, vertices);
  EXPECT_EQ(threadedPolygons, polygons);
  EXPECT_EQ(threadedVertices, vertices);

  // The visible-only pass reaches every polygon around a visible vertex.
  std::memset(mesh->GetPolygonNormals().GetData(), 0, sizeof(float) * 3 * mesh->GetPolygonCount());
  std::memset(mesh->GetVertexNormals().GetData(), 0, sizeof(float) * 3 * mesh->GetVertexCount());
  mesh->CalculateNormals(true);
  EXPECT_EQ(std::vector<float>(mesh->GetPolygonNormals().GetData(),
                               mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount()),
            polygons);
  EXPECT_EQ(std::vector<float>(mesh->GetVertexNormals().GetData(),
                               mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount()),
            vertices);
}

namespace {

// Counts how often each polygon normal is computed.
class CountingMesh : public QTV_Mesh {
 public:
  void CalculatePolygonNormal(int32_t polygon) override {
    if (polygon == failAt) throw std::runtime_error("polygon normal failed");
    if (static_cast<size_t>(polygon) < counts.size()) counts[static_cast<size_t>(polygon)].fetch_add(1);
    QTV_Mesh::CalculatePolygonNormal(polygon);
  }
  void ResetCounts() {
    std::vector<std::atomic<int>> fresh(static_cast<size_t>(GetPolygonCount()));
    counts.swap(fresh);
  }
  // Selects exactly the vertices of the given rows of an n x n grid.
  void SelectGridRows(int n, const std::vector<int>& rows) {
    for (int v = 0; v < GetVertexCount(); ++v) SetVertexSelection(v, 0.0f);
    for (int r : rows)
      for (int x = 0; x <= n; ++x) SetVertexSelection(r * (n + 1) + x, 1.0f);
    InvalidateSelectionArrays();
  }
  std::vector<std::atomic<int>> counts;
  int failAt = -1;
};

}  // namespace

TEST(Normals, VisibleOnlyPassComputesEachSharedPolygonOnce) {
  // 200 x 200 quads: every inner quad is around four visible vertices, which
  // the worker threads share out in ranges.
  auto meshOwner = std::make_unique<CountingMesh>();
  CountingMesh* mesh = meshOwner.get();
  BuildMesh(mesh, Grid(200, 0.01f));
  std::vector<std::atomic<int>> counts(static_cast<size_t>(mesh->GetPolygonCount()));
  mesh->counts.swap(counts);
  mesh->CalculatePolygonNormals(true);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) ASSERT_EQ(mesh->counts[static_cast<size_t>(p)].load(), 1) << p;
}

TEST(Normals, VisibleOnlyPassLeavesHiddenPolygonsAlone) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, Grid(4));
  // Hide the first two rows of quads: the vertices of rows 0 and 1 are then
  // used by hidden polygons only.
  for (int p = 0; p < 8; ++p) mesh->SetPolygonFlag(p, ePolygonFlag_Hidden);
  mesh->InvalidateVisibleLists();
  const float marker[3] = {7, 7, 7};
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) std::memcpy(mesh->GetPolygonNormals()[p], marker, sizeof(marker));
  mesh->CalculatePolygonNormals(true);
  // Row 1 shares the vertices of row 2 with visible polygons and is recomputed.
  const float up[3] = {0, 0, 1};
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) ExpectNear3(mesh->GetPolygonNormals()[p], p < 4 ? marker : up);
}

TEST(Normals, HotVertexNormalsFollowAMovedSelectedVertex) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, Grid(4));
  const int center = 2 * 5 + 2;
  mesh->SetVertexSelection(center, 1.0f);
  mesh->InvalidateSelectionArrays();
  ASSERT_EQ(mesh->GetSelectedVertexCount(), 1);
  mesh->GetDisplayedPositions()[center][2] = 0.5f;
  mesh->CalculateHotVertexNormals();
  const std::vector<float> hot(mesh->GetVertexNormals()[center], mesh->GetVertexNormals()[center] + 3);
  const std::vector<float> hotPolygon(mesh->GetPolygonNormals()[5], mesh->GetPolygonNormals()[5] + 3);
  std::vector<float> polygons, vertices;
  SerialNormals(mesh, polygons, vertices);
  EXPECT_EQ(hot, std::vector<float>(vertices.begin() + 3 * center, vertices.begin() + 3 * center + 3));
  EXPECT_EQ(hotPolygon, std::vector<float>(polygons.begin() + 15, polygons.begin() + 18));
  EXPECT_GT(hotPolygon[0] * hotPolygon[0] + hotPolygon[1] * hotPolygon[1], 0.01f);  // the quad tilted
}

TEST(Normals, ThreadedHotVertexNormalsMatchTheSerialOnesAndComputeEachPolygonOnce) {
  // 300 x 300 quads with the first 100 vertex rows selected: enough selected
  // vertices for the worker threads.
  auto meshOwner = std::make_unique<CountingMesh>();
  CountingMesh* mesh = meshOwner.get();
  BuildMesh(mesh, Grid(300, 0.01f));
  const int row = 301, selectedRows = 100;
  for (int v = 0; v < selectedRows * row; ++v) mesh->SetVertexSelection(v, 1.0f);
  mesh->InvalidateSelectionArrays();
  ASSERT_EQ(mesh->GetSelectedVertexCount(), selectedRows * row);
  for (int v = 0; v < selectedRows * row; ++v) mesh->GetDisplayedPositions()[v][2] = 0.05f * std::sin(0.37f * v);
  const float marker[3] = {7, 7, 7};
  for (int v = selectedRows * row; v < mesh->GetVertexCount(); ++v)
    std::memcpy(mesh->GetVertexNormals()[v], marker, sizeof(marker));
  std::vector<std::atomic<int>> counts(static_cast<size_t>(mesh->GetPolygonCount()));
  mesh->counts.swap(counts);
  mesh->CalculateHotVertexNormals();
  const std::vector<float> hotPolygons(mesh->GetPolygonNormals().GetData(),
                                       mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount());
  const std::vector<float> hotVertices(mesh->GetVertexNormals().GetData(),
                                       mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount());
  // Quads of rows 0-99 touch a selected vertex; each is computed once, the rest not at all.
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    ASSERT_EQ(mesh->counts[static_cast<size_t>(p)].load(), p < selectedRows * 300 ? 1 : 0) << p;
  for (int v = selectedRows * row; v < mesh->GetVertexCount(); ++v)
    ASSERT_EQ(std::vector<float>(hotVertices.begin() + 3 * v, hotVertices.begin() + 3 * v + 3),
              std::vector<float>(marker, marker + 3)) << v;
  std::vector<float> polygons, vertices;
  SerialNormals(mesh, polygons, vertices);
  EXPECT_EQ(std::vector<float>(hotPolygons.begin(), hotPolygons.begin() + 3 * selectedRows * 300),
            std::vector<float>(polygons.begin(), polygons.begin() + 3 * selectedRows * 300));
  EXPECT_EQ(std::vector<float>(hotVertices.begin(), hotVertices.begin() + 3 * selectedRows * row),
            std::vector<float>(vertices.begin(), vertices.begin() + 3 * selectedRows * row));
}

TEST(Normals, TestDataMeshesGetUnitNormals) {
  for (const char* file : {"models/bunny/stanford-bunny.obj", "models/spot/spot_quadrangulated.obj"}) {
    const MeshData data = ReadObj(TestDataPath(file));
    ASSERT_FALSE(data.positions.empty()) << file;
    std::unique_ptr<QTV_Mesh> meshOwner(BuildWithAngle(data, 60.0f));
    QTV_Mesh* mesh = meshOwner.get();
    int unit = 0, zero = 0;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
      const float* n = mesh->GetPolygonNormals()[p];
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (length == 0.0f)
        ++zero;
      else if (std::fabs(length - 1.0f) < kTolerance)
        ++unit;
    }
    EXPECT_EQ(unit + zero, mesh->GetPolygonCount()) << file;
    // Every corner points at an element of the corner-normal array.
    const int slots = mesh->GetCornerNormals().GetCount();
    EXPECT_GE(slots, mesh->GetVertexCount()) << file;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
        const int index = mesh->GetCornerNormalIndex(p, c);
        ASSERT_TRUE(index >= 0 && index < slots) << file << " polygon " << p;
      }
    meshOwner.reset();
  }
}

TEST(Normals, EachHotPassComputesOnlyThePolygonsAroundItsOwnSelection) {
  // Vertex rows 2 and 17 of a 20 x 20 grid: the quads of rows 1, 2, 16 and
  // 17 lie around them, the quads between them do not, whatever earlier
  // passes (other selections, another mesh, one cut short) marked.
  constexpr int n = 20;
  auto expectOnlyAroundRows2And17 = [](CountingMesh& mesh, const char* after) {
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
      const int quadRow = p / n;
      const int expected = quadRow == 1 || quadRow == 2 || quadRow == 16 || quadRow == 17 ? 1 : 0;
      ASSERT_EQ(mesh.counts[static_cast<size_t>(p)].load(), expected) << after << ", polygon " << p;
    }
  };
  auto owner = std::make_unique<CountingMesh>();
  CountingMesh& mesh = *owner;
  BuildMesh(&mesh, Grid(n));
  auto larger = std::make_unique<CountingMesh>();
  BuildMesh(larger.get(), Grid(2 * n));

  struct Earlier {
    const char* name;
    CountingMesh* mesh;
    int meshSide;
    std::vector<int> rows;
    int failAt;  // a polygon whose normal fails in that pass, or -1
  } earlier[] = {
      {"rows 5 to 12", &mesh, n, {5, 6, 7, 8, 9, 10, 11, 12}, -1},
      {"a larger mesh", larger.get(), 2 * n, {30, 31}, -1},
      {"a pass cut short", &mesh, n, {5, 6, 7, 8, 9, 10, 11, 12}, 4 * n},
  };
  for (const Earlier& e : earlier) {
    e.mesh->SelectGridRows(e.meshSide, e.rows);
    ASSERT_GT(e.mesh->GetSelectedVertexCount(), 0) << e.name;
    e.mesh->failAt = e.failAt;
    if (e.failAt >= 0)
      EXPECT_THROW(e.mesh->CalculateHotVertexNormals(), std::runtime_error) << e.name;
    else
      e.mesh->CalculateHotVertexNormals();
    e.mesh->failAt = -1;

    mesh.SelectGridRows(n, {2, 17});
    ASSERT_EQ(mesh.GetSelectedVertexCount(), 2 * (n + 1)) << e.name;
    mesh.ResetCounts();
    mesh.CalculateHotVertexNormals();
    expectOnlyAroundRows2And17(mesh, e.name);
  }
}

namespace {

// The fan normal written out one component at a time: (0, 0, 0) plus
// (Pb - Pa) x (P0 - Pa) over the fan from corner 0, corners naming no vertex
// passed over, normalised with the estimate.
void PlainFanNormal(QTV_Mesh* mesh, int polygon, float* out) {
  const float* positions = mesh->GetDisplayedPositions().GetData();
  const int vertices = mesh->GetDisplayedPositions().GetCount();
  const int corners = mesh->GetPolygonCornerCount(polygon);
  auto valid = [vertices](int v) { return v >= 0 && v < vertices; };
  float n[3] = {0.0f, 0.0f, 0.0f};
  if (corners >= 3) {
    const int v0 = mesh->GetPolygonCornerVertex(polygon, 0);
    int va = mesh->GetPolygonCornerVertex(polygon, 1);
    for (int i = 2; i < corners; ++i) {
      const int vb = mesh->GetPolygonCornerVertex(polygon, i);
      if (valid(v0) && valid(va) && valid(vb)) {
        const float* p0 = positions + 3 * v0;
        const float* pa = positions + 3 * va;
        const float* pb = positions + 3 * vb;
        const volatile float e1x = pb[0] - pa[0], e1y = pb[1] - pa[1], e1z = pb[2] - pa[2];
        const volatile float e2x = p0[0] - pa[0], e2y = p0[1] - pa[1], e2z = p0[2] - pa[2];
        const volatile float c0 = e1y * e2z, c1 = e1z * e2y, c2 = e1z * e2x, c3 = e1x * e2z, c4 = e1x * e2y,
                             c5 = e1y * e2x;
        n[0] += c0 - c1;
        n[1] += c2 - c3;
        n[2] += c4 - c5;
      }
      va = vb;
    }
  }
  QTV_NormalizeApprox(n);
  std::memcpy(out, n, sizeof(n));
}

}  // namespace

// Every polygon normal, through the slot, the range pass and the list pass,
// bit for bit that of the fan written out component by component: polygons
// of 3 to 9 corners, flat and bent, tiny and huge coordinates, negative zeros,
// collinear and repeated corners (a zero normal), and corners naming no
// vertex first, second, in the middle and last.
TEST(Normals, PolygonNormalsAreThoseOfTheFanWrittenOutBitForBit) {
  MeshData data;
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  const float scales[] = {1.0f, 1e-6f, 3e5f, 0.0f};
  for (int i = 0; i < 400; ++i) {
    const float scale = scales[i % 4];
    data.positions.push_back({next() * scale, next() * scale, i % 7 == 0 ? -0.0f : next() * scale});
  }
  const int count = static_cast<int>(data.positions.size());
  for (int p = 0; p < 300; ++p) {
    const int corners = 3 + p % 7;
    std::vector<int> polygon;
    for (int c = 0; c < corners; ++c) polygon.push_back((p * 13 + c * (1 + p % 5)) % count);
    if (p % 11 == 3) polygon[1] = polygon[0];         // a repeated corner
    if (p % 17 == 5) polygon[2] = polygon[1];         // and another
    data.polygons.push_back(polygon);
  }
  // Collinear corners.
  data.positions.push_back({0, 0, 0});
  data.positions.push_back({1, 1, 1});
  data.positions.push_back({2, 2, 2});
  data.polygons.push_back({count, count + 1, count + 2});
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, data);
  // Corners naming no vertex, made after the build.
  const int vertices = mesh->GetVertexCount();
  for (int p = 0; p < 300; p += 6) mesh->SetPolygonCornerVertex(p, (p / 6) % mesh->GetPolygonCornerCount(p), -1);
  for (int p = 1; p < 300; p += 10) mesh->SetPolygonCornerVertex(p, mesh->GetPolygonCornerCount(p) - 1, vertices + 3);
  const int polygons = mesh->GetPolygonCount();
  std::vector<float> expected(3 * static_cast<size_t>(polygons));
  for (int p = 0; p < polygons; ++p) PlainFanNormal(mesh, p, &expected[3 * static_cast<size_t>(p)]);
  std::vector<int> all;
  for (int p = polygons - 1; p >= 0; --p) all.push_back(p);
  const struct {
    const char* name;
    std::function<void()> compute;
  } routes[] = {
      {"slot", [&] { for (int p = 0; p < polygons; ++p) mesh->QTV_MeshRoot::CalculatePolygonNormal(p); }},
      {"range", [&] { mesh->CalculateRootPolygonNormals(0, polygons); }},
      {"list", [&] { mesh->CalculateRootPolygonNormals(all.data(), polygons); }},
  };
  int zero = 0;
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    float* normals = mesh->GetPolygonNormals().GetData();
    std::fill(normals, normals + 3 * polygons, 7.0f);
    route.compute();
    zero = 0;
    for (int p = 0; p < polygons; ++p) {
      ASSERT_EQ(std::memcmp(normals + 3 * p, &expected[3 * static_cast<size_t>(p)], 3 * sizeof(float)), 0)
          << "polygon " << p << ": " << normals[3 * p] << " " << normals[3 * p + 1] << " " << normals[3 * p + 2]
          << " against " << expected[3 * p] << " " << expected[3 * p + 1] << " " << expected[3 * p + 2];
      zero += normals[3 * p] == 0.0f && normals[3 * p + 1] == 0.0f && normals[3 * p + 2] == 0.0f;
    }
  }
  EXPECT_GT(zero, 30);  // the polygons of zero scale, the collinear one
}
