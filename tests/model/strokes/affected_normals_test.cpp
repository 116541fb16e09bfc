#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_AffectedNormals.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

namespace AL = QTV_AffectedList;

// Counts how often each polygon normal is recalculated (from any thread).
struct CountingMesh : QTV_Mesh {
  void CalculatePolygonNormal(int32_t polygon) override {
    if (polygon < static_cast<int32_t>(calls.size())) calls[polygon].fetch_add(1);
    QTV_Mesh::CalculatePolygonNormal(polygon);
  }
  std::vector<std::atomic<int>> calls;
};

// A grid of side × side vertices, normals calculated, then bumped: every
// vertex gets a height from its position, so the normals change.
void BuildBumpedGrid(CountingMesh* mesh, int side) {
  BuildMesh(mesh, QuadGrid(side));
  mesh->CalculateNormals(false);
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    const float x = mesh->GetBasePositions()[v][0], y = mesh->GetBasePositions()[v][1];
    const float z = 0.3f * std::sin(x * 0.7f) * std::cos(y * 0.4f);
    mesh->GetBasePositions()[v][2] = z;
    mesh->GetDisplayedPositions()[v][2] = z;
  }
  mesh->calls = std::vector<std::atomic<int>>(static_cast<size_t>(mesh->GetPolygonCount()));
}

struct AffectedNormalsTest : ::testing::Test {
  void TearDown() override { AL::Release(); }
};

TEST_F(AffectedNormalsTest, EachPolygonAroundTheListOnceAndMatchesAFullRecalculation) {
  const int side = 40;
  auto* mesh = new CountingMesh;
  BuildBumpedGrid(mesh, side);
  // Every vertex of the rows 5..34, so neighbouring entries (and the polygons
  // they share) fall to different workers.
  AL::Begin(mesh);
  std::vector<bool> affected(static_cast<size_t>(mesh->GetVertexCount()), false);
  for (int v = 5 * side; v < 35 * side; ++v) {
    AL::AddVertex(v, 1.0f);
    affected[v] = true;
  }
  RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());

  std::vector<float> polygonNormals(mesh->GetPolygonNormals().GetData(),
                                    mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount());
  std::vector<float> vertexNormals(mesh->GetVertexNormals().GetData(),
                                   mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount());
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    bool touches = false;
    for (int c = 0; c < 4; ++c) touches = touches || affected[mesh->GetPolygonCornerVertex(p, c)];
    EXPECT_EQ(mesh->calls[p].load(), touches ? 1 : 0) << p;
  }

  mesh->CalculateNormals(false);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    bool touches = false;
    for (int c = 0; c < 4; ++c) touches = touches || affected[mesh->GetPolygonCornerVertex(p, c)];
    if (!touches) continue;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(polygonNormals[3 * p + k], mesh->GetPolygonNormals()[p][k], 1e-3f) << p;
  }
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    if (!affected[v]) continue;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(vertexNormals[3 * v + k], mesh->GetVertexNormals()[v][k], 1e-3f) << v;
  }
  delete mesh;
}

TEST_F(AffectedNormalsTest, EmptyListChangesNothing) {
  auto* mesh = new CountingMesh;
  BuildBumpedGrid(mesh, 6);
  const std::vector<float> before(mesh->GetVertexNormals().GetData(),
                                  mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount());
  AL::Begin(mesh);
  RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) EXPECT_EQ(mesh->calls[p].load(), 0);
  const std::vector<float> after(mesh->GetVertexNormals().GetData(),
                                 mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount());
  EXPECT_EQ(before, after);
  delete mesh;
}

TEST_F(AffectedNormalsTest, OpposedPolygonsGiveTheZeroNormal) {
  // Two triangles on the same corners, wound opposite ways.
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  data.polygons = {{0, 1, 2}, {0, 2, 1}};
  auto* mesh = new CountingMesh;
  BuildMesh(mesh, data);
  mesh->calls = std::vector<std::atomic<int>>(2);
  mesh->GetVertexNormals()[0][0] = 5.0f;
  AL::Begin(mesh);
  AL::AddVertex(0, 1.0f);
  RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
  EXPECT_NEAR(mesh->GetPolygonNormals()[0][2], 1.0f, 1e-3f);
  EXPECT_NEAR(mesh->GetPolygonNormals()[1][2], -1.0f, 1e-3f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->GetVertexNormals()[0][k], 0.0f);
  delete mesh;
}

}  // namespace

namespace {

// The list's order and repeats do not change a single bit of the result: a
// scattered list with repeats, on one thread and on many, gives what the
// rows in order give.
TEST_F(AffectedNormalsTest, ListOrderAndRepeatsLeaveTheResultAlone) {
  const int side = 40;
  auto normalsOf = [](QTV_Mesh* mesh) {
    std::vector<float> all(mesh->GetPolygonNormals().GetData(),
                           mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount());
    all.insert(all.end(), mesh->GetVertexNormals().GetData(),
               mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount());
    return all;
  };
  auto* plain = new CountingMesh;
  BuildBumpedGrid(plain, side);
  AL::Begin(plain);
  for (int v = 3 * side; v < 30 * side; ++v) AL::AddVertex(v, 1.0f);
  QTV_CruncherSetProcessorCount(1);
  RecalculateAffectedNormals(plain, plain->GetPolygonNormals(), plain->GetVertexNormals());
  const std::vector<float> expected = normalsOf(plain);
  for (int threads : {1, 8}) {
    QTV_TestSetCruncherThreads(threads);
    auto* mesh = new CountingMesh;
    BuildBumpedGrid(mesh, side);
    AL::Begin(mesh);
    const int n = 27 * side;
    for (int i = 0; i < n; ++i) {
      const int v = 3 * side + static_cast<int>((i * 613L) % n);  // 613 is prime to n: every vertex once
      AL::AddVertex(v, 1.0f);
      if (i % 3 == 0) AL::AddVertex(v, 0.5f);
    }
    RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
    EXPECT_EQ(normalsOf(mesh), expected) << threads;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) EXPECT_LE(mesh->calls[p].load(), 1) << p;
    AL::Release();
    delete mesh;
  }
  QTV_CruncherSetProcessorCount(0);
  delete plain;
}

}  // namespace

namespace {

// A plain mesh keeps the root's polygon normal, and the polygons around the
// list are recalculated without the slot: their normals are the slot's bit
// for bit (a NaN corner among them), into the mesh's own map and into maps
// of the caller's, on one thread and on several; every other polygon normal
// is left alone, and the list's vertex normals are the sums of the new ones.
TEST_F(AffectedNormalsTest, APlainMeshsPolygonNormalsAroundTheListAreTheSlotsBitForBit) {
  struct Case {
    const char* name;
    int side;
    int firstRow, endRow;  // the rows of vertices listed
    int threads;
    bool ownMaps;
  } cases[] = {{"short list", 12, 3, 7, 1, true},        {"short list, caller's maps", 12, 0, 12, 1, false},
               {"long list, one thread", 90, 10, 60, 1, true}, {"long list, eight", 90, 5, 85, 8, true},
               {"long list, eight, caller's maps", 90, 20, 70, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_TestSetCruncherThreads(c.threads);
    auto meshOwner = std::make_unique<QTV_Mesh>();
    QTV_Mesh* mesh = meshOwner.get();
    ASSERT_TRUE(mesh->KeepsRootPolygonNormal());
    BuildMesh(mesh, QuadGrid(c.side));
    const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
    // Heights from the positions, one of them NaN, the polygon normals a marker.
    for (int v = 0; v < vertices; ++v) {
      float* d = mesh->GetDisplayedPositions()[v];
      d[2] = 0.3f * std::sin(d[0] * 0.7f) * std::cos(d[1] * 0.4f) + 1e-3f * v;
    }
    mesh->GetDisplayedPositions()[(c.firstRow + 1) * c.side + 2][2] = std::nanf("");
    std::vector<bool> listed(static_cast<size_t>(vertices), false);
    for (int v = c.firstRow * c.side; v < c.endRow * c.side; ++v) listed[v] = true;
    std::vector<bool> touches(static_cast<size_t>(polygons), false);
    for (int p = 0; p < polygons; ++p)
      for (int k = 0; k < 4; ++k) touches[p] = touches[p] || listed[mesh->GetPolygonCornerVertex(p, k)];
    float* own = mesh->GetPolygonNormals().GetData();
    for (int p = 0; p < polygons; ++p) mesh->QTV_MeshRoot::CalculatePolygonNormal(p);
    std::vector<float> expected(own, own + 3 * polygons);
    for (int p = 0; p < polygons; ++p)
      if (!touches[p]) std::fill(&expected[3 * p], &expected[3 * p] + 3, 7.0f);
    std::fill(own, own + 3 * polygons, 7.0f);

    QTV_VertexMap3D callerPolygonNormals, callerVertexNormals;
    callerPolygonNormals.SetCount(polygons, false, false);
    callerVertexNormals.SetCount(vertices, false, false);
    std::fill(callerPolygonNormals.GetData(), callerPolygonNormals.GetData() + 3 * polygons, 7.0f);
    QTV_VertexMap3D& polygonNormals = c.ownMaps ? mesh->GetPolygonNormals() : callerPolygonNormals;
    QTV_VertexMap3D& vertexNormals = c.ownMaps ? mesh->GetVertexNormals() : callerVertexNormals;
    AL::Begin(mesh);
    for (int v = c.endRow * c.side - 1; v >= c.firstRow * c.side; --v) AL::AddVertex(v, 1.0f);
    RecalculateAffectedNormals(mesh, polygonNormals, vertexNormals);
    AL::Release();
    int apart = 0;
    for (int p = 0; p < polygons; ++p) {
      apart += std::memcmp(polygonNormals[p], &expected[3 * p], 3 * sizeof(float)) != 0;
      if (touches[p]) apart += std::memcmp(own + 3 * p, &expected[3 * p], 3 * sizeof(float)) != 0;
    }
    EXPECT_EQ(apart, 0);
    // The vertex normals of the list from the new polygon normals.
    std::copy(expected.begin(), expected.end(), own);
    const std::vector<float> vertexNormalsGot(vertexNormals.GetData(), vertexNormals.GetData() + 3 * vertices);
    for (int v = 0; v < vertices; ++v) {
      if (!listed[v]) continue;
      mesh->QTV_MeshRoot::CalculateVertexNormal(v);
      apart += std::memcmp(mesh->GetVertexNormals()[v], &vertexNormalsGot[3 * v], 3 * sizeof(float)) != 0;
    }
    EXPECT_EQ(apart, 0);
  }
  QTV_CruncherSetProcessorCount(0);
}

}  // namespace

namespace {

// What the work alongside saw: the slots that called it, and the polygons
// around the list whose normals were not yet the final ones.
struct AlongsideRecord {
  std::vector<std::atomic<int>> calls = std::vector<std::atomic<int>>(kThreadCruncherMaxSlots);
  std::atomic<int> slotCount{-1};
  std::atomic<int> disagreeingCounts{0};
  std::atomic<int> unfinished{0};
  const QTV_Mesh* mesh = nullptr;
  const std::vector<int>* polygons = nullptr;  // those around the list
  const std::vector<float>* expected = nullptr;  // every polygon's final normal
};

// Holds one polygon's recalculation back a while, so that a slot going on
// to the vertices (or to the work alongside) before every polygon normal is
// in place would read the old normal.
struct SlowPolygonMesh : CountingMesh {
  void CalculatePolygonNormal(int32_t polygon) override {
    if (polygon == slowPolygon) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CountingMesh::CalculatePolygonNormal(polygon);
  }
  int32_t slowPolygon = -1;
};

int RecordAlongside(TThreadCruncherChunk* chunk) {
  auto& record = *static_cast<AlongsideRecord*>(chunk->data);
  if (chunk->slotIndex >= 0 && chunk->slotIndex < kThreadCruncherMaxSlots) record.calls[chunk->slotIndex].fetch_add(1);
  int expectedCount = -1;
  if (!record.slotCount.compare_exchange_strong(expectedCount, chunk->slotCount) && expectedCount != chunk->slotCount)
    record.disagreeingCounts.fetch_add(1);
  for (int p : *record.polygons)
    for (int k = 0; k < 3; ++k)
      if (record.mesh->GetPolygonNormals()[p][k] != (*record.expected)[3 * p + k]) {
        record.unfinished.fetch_add(1);
        break;
      }
  return 0;
}

// The work alongside a long list runs once for every slot, each with the
// same slot count, and only once every polygon normal around the list is
// the final one; the normals are those of one thread, and a later list's
// recalculation takes none of the earlier list's vertices.
TEST_F(AffectedNormalsTest, WorkAlongsideALongListRunsOnceASlotAfterEveryPolygonNormal) {
  const int side = 160;
  auto* plain = new CountingMesh;
  BuildBumpedGrid(plain, side);
  AL::Begin(plain);
  for (int v = 10 * side; v < 150 * side; ++v) AL::AddVertex(v, 1.0f);
  QTV_CruncherSetProcessorCount(1);
  RecalculateAffectedNormals(plain, plain->GetPolygonNormals(), plain->GetVertexNormals());
  const std::vector<float> polygonNormals(plain->GetPolygonNormals().GetData(),
                                          plain->GetPolygonNormals().GetData() + 3 * plain->GetPolygonCount());
  const std::vector<float> vertexNormals(plain->GetVertexNormals().GetData(),
                                         plain->GetVertexNormals().GetData() + 3 * plain->GetVertexCount());
  std::vector<int> around;
  for (int p = 0; p < plain->GetPolygonCount(); ++p)
    if (plain->calls[p].load() > 0) around.push_back(p);
  AL::Release();
  for (int threads : {1, 8}) {
    QTV_TestSetCruncherThreads(threads);
    auto* mesh = new SlowPolygonMesh;
    BuildBumpedGrid(mesh, side);
    mesh->slowPolygon = around.front();
    AL::Begin(mesh);
    for (int v = 10 * side; v < 150 * side; ++v) AL::AddVertex(v, 1.0f);
    AlongsideRecord record;
    record.mesh = mesh;
    record.polygons = &around;
    record.expected = &polygonNormals;
    RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals(), &RecordAlongside, &record);
    const int slots = record.slotCount.load();
    ASSERT_GE(slots, 1) << threads;
    EXPECT_LE(slots, threads);
    for (int slot = 0; slot < kThreadCruncherMaxSlots; ++slot)
      EXPECT_EQ(record.calls[slot].load(), slot < slots ? 1 : 0) << "slot " << slot << ", " << threads << " threads";
    EXPECT_EQ(record.disagreeingCounts.load(), 0) << threads;
    EXPECT_EQ(record.unfinished.load(), 0) << threads;
    EXPECT_EQ(std::vector<float>(mesh->GetPolygonNormals().GetData(),
                                 mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount()),
              polygonNormals)
        << threads;
    EXPECT_EQ(std::vector<float>(mesh->GetVertexNormals().GetData(),
                                 mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount()),
              vertexNormals)
        << threads;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) EXPECT_LE(mesh->calls[p].load(), 1) << p;
    // The next list's recalculation takes its own vertices only: exactly
    // the polygons around rows 2..5 and 154..157 (on either side of the
    // first list's rows) are recalculated, once each.
    for (auto& calls : mesh->calls) calls.store(0);
    mesh->slowPolygon = -1;
    AL::Begin(mesh);
    std::vector<bool> listed(static_cast<size_t>(mesh->GetVertexCount()), false);
    for (int first : {2 * side, 154 * side})
      for (int v = first; v < first + 4 * side; ++v) {
        AL::AddVertex(v, 1.0f);
        listed[static_cast<size_t>(v)] = true;
      }
    RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
      bool touches = false;
      for (int c = 0; c < 4; ++c) touches = touches || listed[static_cast<size_t>(mesh->GetPolygonCornerVertex(p, c))];
      EXPECT_EQ(mesh->calls[p].load(), touches ? 1 : 0) << p << ", " << threads << " threads";
    }
    AL::Release();
    delete mesh;
  }
  QTV_CruncherSetProcessorCount(0);
  delete plain;
}

}  // namespace

namespace {

// Records which thread recalculated each polygon normal.
struct ThreadRecordingMesh : CountingMesh {
  void CalculatePolygonNormal(int32_t polygon) override {
    if (polygon < static_cast<int32_t>(threads.size())) threads[polygon] = std::this_thread::get_id();
    // Held back a while, so that a slot going on to the vertices before
    // every polygon normal is in place would see the old one.
    if (polygon == slowPolygon) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CountingMesh::CalculatePolygonNormal(polygon);
  }
  std::vector<std::thread::id> threads;
  int32_t slowPolygon = -1;
};

// What a visitor saw of the passes.
struct RecordingVisitor final : QTV_AffectedNormalsVisitor {
  explicit RecordingVisitor(const ThreadRecordingMesh* m, const std::vector<float>* polygonNormals)
      : mesh(m), expected(polygonNormals), polygonVisits(m->GetPolygonCount()), vertexVisits(m->GetVertexCount()),
        marks(m->GetPolygonCount()), finishes(kThreadCruncherMaxSlots) {}

  void Polygons(int32_t slot, const int32_t* polygons, int32_t count, void** notes) override {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t p = polygons[i];
      polygonVisits[p].fetch_add(1);
      if (i > 0 && polygons[i - 1] >= p) unordered.fetch_add(1);
      // The slot that recalculated the polygon is the one that hands it on.
      if (mesh->threads[p] != std::this_thread::get_id()) foreign.fetch_add(1);
      if (slot < 0 || slot >= kThreadCruncherMaxSlots) badSlots.fetch_add(1);
      notes[p] = &marks[p];
    }
  }
  void Vertices(int32_t, const int32_t* vertices, int32_t count, void* const* notes) override {
    const QTV_BucketTable& rows = mesh->GetVertexPolygons();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = vertices[i];
      vertexVisits[v].fetch_add(1);
      if (i > 0 && vertices[i - 1] >= v) unordered.fetch_add(1);
      const int32_t* row = rows.GetRow(v);
      for (int32_t k = 1; k <= row[0]; ++k) {
        const int32_t p = row[k];
        // Every polygon around the vertex has its final normal and its note.
        if (notes[p] != &marks[p]) missingNotes.fetch_add(1);
        for (int c = 0; c < 3; ++c)
          if (mesh->GetPolygonNormals()[p][c] != (*expected)[3 * p + c]) unfinished.fetch_add(1);
      }
    }
  }
  void Finish(int32_t slot, int32_t slots) override {
    if (slot < 0 || slot >= slots || slots > kThreadCruncherMaxSlots) {
      badSlots.fetch_add(1);
      return;
    }
    finishes[slot].fetch_add(1);
    int32_t seen = -1;
    if (!slotCount.compare_exchange_strong(seen, slots) && seen != slots) badSlots.fetch_add(1);
  }

  const ThreadRecordingMesh* mesh;
  const std::vector<float>* expected;
  std::vector<std::atomic<int>> polygonVisits, vertexVisits;
  std::vector<char> marks;  // the notes point at them
  std::vector<std::atomic<int>> finishes;
  std::atomic<int32_t> slotCount{-1};
  std::atomic<int> unordered{0}, foreign{0}, badSlots{0}, missingNotes{0}, unfinished{0};
};

// A visitor sees each polygon around the list once, right after the slot
// that recalculated it, each vertex of the list once with every polygon
// normal and note in place, and one end a slot; the normals are those
// without a visitor. Lists in order and scattered with repeats, on one
// thread and on many.
TEST_F(AffectedNormalsTest, AVisitorSeesEachPolygonAndVertexOnceFromItsOwnSlot) {
  const int side = 120;
  struct Case {
    const char* name;
    bool scattered;
  };
  for (const Case& list : {Case{"rows", false}, Case{"scattered with repeats", true}}) {
    for (int threads : {1, 8}) {
      const std::string where = std::string(list.name) + ", " + std::to_string(threads) + " threads";
      QTV_TestSetCruncherThreads(threads);
      auto* mesh = new ThreadRecordingMesh;
      BuildBumpedGrid(mesh, side);
      mesh->threads.assign(static_cast<size_t>(mesh->GetPolygonCount()), std::thread::id());
      // The rows 7..96, less every fifth vertex.
      std::vector<bool> listed(static_cast<size_t>(mesh->GetVertexCount()), false);
      std::vector<int> vertices;
      for (int v = 7 * side; v < 97 * side; ++v)
        if (v % 5 != 0) vertices.push_back(v), listed[static_cast<size_t>(v)] = true;
      auto fill = [&] {
        AL::Begin(mesh);
        const int n = static_cast<int>(vertices.size());
        for (int i = 0; i < n; ++i) {
          const int v = list.scattered ? vertices[static_cast<size_t>((i * 1009L) % n)] : vertices[static_cast<size_t>(i)];
          AL::AddVertex(v, 1.0f);
          if (list.scattered && i % 4 == 0) AL::AddVertex(v, 0.5f);
        }
      };
      fill();
      RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
      const std::vector<float> polygonNormals(mesh->GetPolygonNormals().GetData(),
                                              mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount());
      const std::vector<float> vertexNormals(mesh->GetVertexNormals().GetData(),
                                             mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount());
      // The same positions again, with the visitor, from wrong normals of
      // the polygons around the list: the same normals.
      for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        if (mesh->calls[p].exchange(0) > 0) std::fill(mesh->GetPolygonNormals()[p], mesh->GetPolygonNormals()[p] + 3, 7.0f);
      mesh->slowPolygon = 7 * (side - 1) + 3;
      fill();
      RecordingVisitor visitor(mesh, &polygonNormals);
      RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals(), &visitor);
      for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        bool touches = false;
        for (int c = 0; c < 4; ++c) touches = touches || listed[static_cast<size_t>(mesh->GetPolygonCornerVertex(p, c))];
        ASSERT_EQ(mesh->calls[p].load(), touches ? 1 : 0) << p << ", " << where;
        ASSERT_EQ(visitor.polygonVisits[p].load(), touches ? 1 : 0) << p << ", " << where;
      }
      for (int v = 0; v < mesh->GetVertexCount(); ++v)
        ASSERT_EQ(visitor.vertexVisits[v].load(), listed[static_cast<size_t>(v)] ? 1 : 0) << v << ", " << where;
      EXPECT_EQ(visitor.unordered.load(), 0) << where;
      EXPECT_EQ(visitor.foreign.load(), 0) << where;
      EXPECT_EQ(visitor.badSlots.load(), 0) << where;
      EXPECT_EQ(visitor.missingNotes.load(), 0) << where;
      EXPECT_EQ(visitor.unfinished.load(), 0) << where;
      const int32_t slots = visitor.slotCount.load();
      ASSERT_GE(slots, 1) << where;
      EXPECT_LE(slots, threads) << where;
      for (int slot = 0; slot < kThreadCruncherMaxSlots; ++slot)
        EXPECT_EQ(visitor.finishes[slot].load(), slot < slots ? 1 : 0) << "slot " << slot << ", " << where;
      EXPECT_EQ(std::vector<float>(mesh->GetPolygonNormals().GetData(),
                                   mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount()),
                polygonNormals)
          << where;
      EXPECT_EQ(std::vector<float>(mesh->GetVertexNormals().GetData(),
                                   mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount()),
                vertexNormals)
          << where;
      AL::Release();
      delete mesh;
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

// An empty list still ends the visitor's one slot, on the calling thread.
TEST_F(AffectedNormalsTest, AVisitorOfAnEmptyListIsEndedOnce) {
  auto* mesh = new ThreadRecordingMesh;
  BuildBumpedGrid(mesh, 6);
  mesh->threads.assign(static_cast<size_t>(mesh->GetPolygonCount()), std::thread::id());
  const std::vector<float> normals(mesh->GetPolygonNormals().GetData(),
                                   mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount());
  AL::Begin(mesh);
  RecordingVisitor visitor(mesh, &normals);
  RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals(), &visitor);
  EXPECT_EQ(visitor.finishes[0].load(), 1);
  EXPECT_EQ(visitor.slotCount.load(), 1);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) EXPECT_EQ(visitor.polygonVisits[p].load(), 0);
  delete mesh;
}

}  // namespace

namespace {

// Records the slot count the passes ran on.
struct SlotCountVisitor final : QTV_AffectedNormalsVisitor {
  void Polygons(int32_t, const int32_t*, int32_t, void**) override {}
  void Vertices(int32_t, const int32_t*, int32_t, void* const*) override {}
  void Finish(int32_t slot, int32_t slots) override {
    finishes.fetch_add(1);
    if (slot == 0) slotCount.store(slots);
  }
  std::atomic<int> finishes{0};
  std::atomic<int32_t> slotCount{-1};
};

// The slots the cruncher gives a run that asks for `wanted`.
int CruncherSlotsFor(int wanted) {
  std::atomic<int> slots{0};
  QTV_ThreadCrunch(
      wanted,
      [](TThreadCruncherChunk* chunk) -> int {
        if (chunk->slotIndex == 0) static_cast<std::atomic<int>*>(chunk->data)->store(chunk->slotCount);
        return 0;
      },
      &slots, "CruncherSlotsFor", 100);
  return slots.load();
}

// A list runs on one slot per 8192 entries (at least one), at most one a
// thread: lists shorter than one slot's share, a little longer than three
// shares, and longer than the threads' shares, on 1 and 8 threads. The
// normals are those of one thread, each polygon recalculated once.
TEST_F(AffectedNormalsTest, AListRunsOnASlotPerShareOfEntriesUpToTheThreads) {
  const int side = 300;
  struct Case {
    int entries;
    int slots;  // on 8 threads
  };
  for (const Case& list : {Case{1500, 1}, Case{8192, 1}, Case{3 * 8192 + 1, 4}, Case{80000, 8}}) {
    auto* plain = new CountingMesh;
    BuildBumpedGrid(plain, side);
    AL::Begin(plain);
    for (int v = 0; v < list.entries; ++v) AL::AddVertex(side + v, 1.0f);
    QTV_CruncherSetProcessorCount(1);
    RecalculateAffectedNormals(plain, plain->GetPolygonNormals(), plain->GetVertexNormals());
    const std::vector<float> polygonNormals(plain->GetPolygonNormals().GetData(),
                                            plain->GetPolygonNormals().GetData() + 3 * plain->GetPolygonCount());
    const std::vector<float> vertexNormals(plain->GetVertexNormals().GetData(),
                                           plain->GetVertexNormals().GetData() + 3 * plain->GetVertexCount());
    AL::Release();
    for (int threads : {1, 8}) {
      const std::string where = std::to_string(list.entries) + " entries, " + std::to_string(threads) + " threads";
      QTV_TestSetCruncherThreads(threads);
      const int expectedSlots = std::min(threads == 1 ? 1 : list.slots, CruncherSlotsFor(threads));
      auto* mesh = new CountingMesh;
      BuildBumpedGrid(mesh, side);
      AL::Begin(mesh);
      for (int v = 0; v < list.entries; ++v) AL::AddVertex(side + v, 1.0f);
      SlotCountVisitor visitor;
      RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals(), &visitor);
      EXPECT_EQ(visitor.slotCount.load(), expectedSlots) << where;
      EXPECT_EQ(visitor.finishes.load(), expectedSlots) << where;
      EXPECT_EQ(std::vector<float>(mesh->GetPolygonNormals().GetData(),
                                   mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount()),
                polygonNormals)
          << where;
      EXPECT_EQ(std::vector<float>(mesh->GetVertexNormals().GetData(),
                                   mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexCount()),
                vertexNormals)
          << where;
      for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        ASSERT_EQ(mesh->calls[p].load(), plain->calls[p].load() > 0 ? 1 : 0) << p << ", " << where;
      AL::Release();
      delete mesh;
    }
    QTV_CruncherSetProcessorCount(0);
    delete plain;
  }
}

}  // namespace

namespace {

// A hard case of the comparison with the plain route: a mesh, what is done
// to its positions and flags, and two lists recalculated in turn.
struct PlainRouteCase {
  const char* name;
  bool bunny;        // the test data's bunny, else a bumped grid
  bool hidden;       // every seventh polygon hidden
  bool degenerate;   // a stretch of vertices pulled onto one point
  bool notNumbers;   // NaN and infinite coordinates here and there
  bool scattered;    // the lists in a scattered order, with repeats
};

// Lifts the mesh's vertices by a wave in x and y, and each a little by its
// number modulo `spread`, so that their normals differ.
void Wave(QTV_Mesh* mesh, float fx, float fy, int spread) {
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    float* d = mesh->GetDisplayedPositions()[v];
    d[2] += 0.3f * std::sin(d[0] * fx) * std::cos(d[1] * fy) + 1e-4f * static_cast<float>(v % spread);
  }
}

// The list in a scattered order: entry (i × 7919) mod n at place i, every
// `repeatEvery`-th of them given twice.
std::vector<int> Scattered(const std::vector<int>& list, int repeatEvery) {
  std::vector<int> out;
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    out.push_back(list[static_cast<size_t>((i * 7919L) % n)]);
    if (i % repeatEvery == 0) out.push_back(out.back());
  }
  return out;
}

// The entries of list `which` (0 or 1) over `vertices` vertices: the first
// takes the middle three fifths less every ninth vertex, the second the
// last three fifths less every fourth, so that the second overlaps the
// first and each reaches polygons the other does not.
std::vector<int> PlainRouteList(int which, int vertices, bool scattered) {
  std::vector<int> list;
  const int first = which == 0 ? vertices / 5 : 2 * vertices / 5;
  const int end = which == 0 ? 4 * vertices / 5 : vertices;
  const int skip = which == 0 ? 9 : 4;
  for (int v = first; v < end; ++v)
    if (v % skip != 0) list.push_back(v);
  return scattered ? Scattered(list, 3) : list;
}

// A case's mesh built from `data`: the counting mesh, whose polygon normals
// go through the slot and are counted there, or (without `slotNormals`) a
// plain mesh that keeps the root's, the counting one then counting nothing.
struct RouteMesh {
  RouteMesh(const MeshData& data, bool slotNormals) : counting(std::make_unique<CountingMesh>()) {
    mesh = counting.get();
    if (!slotNormals) {
      plain = std::make_unique<QTV_Mesh>();
      mesh = plain.get();
    }
    BuildMesh(mesh, data);
    counting->calls = std::vector<std::atomic<int>>(static_cast<size_t>(slotNormals ? mesh->GetPolygonCount() : 0));
  }
  std::unique_ptr<CountingMesh> counting;
  std::unique_ptr<QTV_Mesh> plain;
  QTV_Mesh* mesh = nullptr;
};

// Recalculates the normals around `list` on `mesh` from a marker everywhere
// and counts what differs from the plain route: polygon normals (each
// polygon around the list by the root's own routine, the others left
// alone), vertex normals (each listed vertex's from them, the others left
// alone), and, through the slot, polygons not recalculated exactly once.
struct RouteDifferences {
  int polygons = 0, vertices = 0, calls = 0;
};
RouteDifferences DifferencesFromThePlainRoute(QTV_Mesh* mesh, CountingMesh* counting, bool slotNormals,
                                              const std::vector<int>& list) {
  const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  std::vector<bool> listed(static_cast<size_t>(vertices), false), touched(static_cast<size_t>(polygons), false);
  for (int v : list) {
    listed[static_cast<size_t>(v)] = true;
    const int* row = rows.GetRow(v);
    for (int k = 1; k <= row[0]; ++k) touched[static_cast<size_t>(row[k])] = true;
  }
  for (int p = 0; p < polygons; ++p) mesh->QTV_MeshRoot::CalculatePolygonNormal(p);
  const std::vector<float> plainPolygons(mesh->GetPolygonNormals().GetData(),
                                         mesh->GetPolygonNormals().GetData() + 3 * polygons);
  for (int v = 0; v < vertices; ++v)
    if (listed[static_cast<size_t>(v)]) mesh->QTV_MeshRoot::CalculateVertexNormal(v);
  const std::vector<float> plainVertices(mesh->GetVertexNormals().GetData(),
                                         mesh->GetVertexNormals().GetData() + 3 * vertices);
  std::fill(mesh->GetPolygonNormals().GetData(), mesh->GetPolygonNormals().GetData() + 3 * polygons, 7.0f);
  std::fill(mesh->GetVertexNormals().GetData(), mesh->GetVertexNormals().GetData() + 3 * vertices, 7.0f);
  for (auto& calls : counting->calls) calls.store(0);
  AL::Begin(mesh);
  for (int v : list) AL::AddVertex(v, 1.0f);
  EXPECT_EQ(AL::Vertices().Count(), static_cast<int32_t>(list.size()));
  RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
  AL::Release();
  const float marker[3] = {7.0f, 7.0f, 7.0f};
  RouteDifferences apart;
  for (int p = 0; p < polygons; ++p) {
    const float* want = touched[static_cast<size_t>(p)] ? &plainPolygons[3 * static_cast<size_t>(p)] : marker;
    apart.polygons += std::memcmp(mesh->GetPolygonNormals()[p], want, sizeof(marker)) != 0;
    if (slotNormals) apart.calls += counting->calls[static_cast<size_t>(p)].load() != (touched[p] ? 1 : 0);
  }
  for (int v = 0; v < vertices; ++v) {
    const float* want = listed[static_cast<size_t>(v)] ? &plainVertices[3 * static_cast<size_t>(v)] : marker;
    apart.vertices += std::memcmp(mesh->GetVertexNormals()[v], want, sizeof(marker)) != 0;
  }
  return apart;
}

// The list's normals are the plain route's bit for bit (see above).
void ExpectThePlainRoute(QTV_Mesh* mesh, CountingMesh* counting, bool slotNormals, const std::vector<int>& list) {
  const RouteDifferences apart = DifferencesFromThePlainRoute(mesh, counting, slotNormals, list);
  EXPECT_EQ(apart.polygons, 0);
  EXPECT_EQ(apart.vertices, 0);
  EXPECT_EQ(apart.calls, 0);
}

// Long lists' normals are the plain route's, bit for bit: every polygon
// normal by the root's own routine, then each listed vertex's normal from
// them. Two lists in turn on the same mesh (bits the first left behind
// would keep the second from its polygons), over hidden polygons, polygons
// of no area, coordinates that are not numbers or infinite, a grid and a
// real mesh, lists in order and scattered with repeats; meshes whose polygon
// normal goes through the slot and meshes that keep the root's; on 1, 4 and
// 8 threads. Each polygon around a list is recalculated once, the other
// polygons and vertices are left alone.
TEST_F(AffectedNormalsTest, LongListsMatchThePlainRouteOverHardCases) {
  const PlainRouteCase cases[] = {
      {"grid", false, false, false, false, false},
      {"grid, scattered with repeats", false, false, false, false, true},
      {"grid, hidden polygons", false, true, false, false, true},
      {"grid, polygons of no area", false, false, true, false, false},
      {"grid, NaN and infinite positions", false, false, false, true, true},
      {"bunny", true, false, false, false, false},
      {"bunny, everything", true, true, true, true, true},
  };
  const MeshData bunny = ReadObj(TestDataPath("models/bunny/stanford-bunny.obj"));
  ASSERT_GT(bunny.positions.size(), 30000u);
  const MeshData grid = QuadGrid(260);
  for (const PlainRouteCase& c : cases) {
    for (bool slotNormals : {false, true}) {
      for (int threads : {1, 4, 8}) {
        const std::string where = std::string(c.name) + (slotNormals ? ", through the slot, " : ", root's, ") +
                                  std::to_string(threads) + " threads";
        SCOPED_TRACE(where);
        QTV_TestSetCruncherThreads(threads);
        const RouteMesh built(c.bunny ? bunny : grid, slotNormals);
        QTV_Mesh* mesh = built.mesh;
        CountingMesh* counting = built.counting.get();
        ASSERT_EQ(mesh->KeepsRootPolygonNormal(), !slotNormals);
        const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
        Wave(mesh, 0.7f, 0.4f, 97);
        if (c.hidden)
          for (int p = 0; p < polygons; p += 7) mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
        if (c.degenerate)
          for (int v = vertices / 2; v < vertices / 2 + 600; ++v)
            std::copy(mesh->GetDisplayedPositions()[vertices / 2], mesh->GetDisplayedPositions()[vertices / 2] + 3,
                      mesh->GetDisplayedPositions()[v]);
        if (c.notNumbers)
          for (int v = vertices / 3; v < vertices; v += 211) {
            float* d = mesh->GetDisplayedPositions()[v];
            d[v % 3] = v % 2 ? std::nanf("") : (v % 4 == 1 ? INFINITY : -INFINITY);
          }
        for (int which = 0; which < 2; ++which) {
          SCOPED_TRACE(which == 0 ? "first list" : "second list");
          const std::vector<int> list = PlainRouteList(which, vertices, c.scattered);
          ExpectThePlainRoute(mesh, counting, slotNormals, list);
        }
      }
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

// Lists of every length match the plain route bit for bit: from a handful
// of entries (on the calling thread) through one slot's share to many
// slots' worth, on the open edge of a grid and a real mesh's holes as well
// as inside, in order, scattered with repeats, and split between two far
// windows (every slot's entries then reach both, so the polygons of one
// word come from several slots), over hidden polygons; meshes whose
// polygon normal goes through the slot and meshes that keep the root's; on
// 1, 4 and 8 threads. Each list is followed by the same list moved on by
// half its length, which must not see the first list's polygons.
TEST_F(AffectedNormalsTest, ListsOfEveryLengthMatchThePlainRoute) {
  struct Case {
    const char* name;
    bool bunny;      // the test data's bunny, else a grid 260 vertices a side
    int first;       // the first vertex
    int count;       // entries
    int step;        // vertices from one entry to the next
    bool hidden;     // every fifth polygon hidden
    bool scattered;  // the list in a scattered order, with repeats (a quarter more entries)
    bool split;      // every other entry in a window half the mesh away
  };
  const Case cases[] = {
      {"a handful on the open edge", false, 0, 40, 1, false, false, false},
      {"the far corner, hidden", false, 260 * 258, 520, 1, true, true, false},
      {"past the calling thread's share", false, 3000, 1100, 1, false, true, false},
      {"two slots' worth, split", false, 100, 2 * 8192 + 7, 1, false, false, true},
      {"two slots' worth, split and scattered, hidden", false, 100, 2 * 8192 + 7, 1, true, true, true},
      {"every third vertex, scattered", false, 0, 22000, 3, false, true, false},
      {"the whole grid, hidden", false, 0, 260 * 260, 1, true, false, false},
      {"most of the grid, scattered and split", false, 0, 260 * 200, 1, false, true, true},
      {"bunny, a handful", true, 777, 300, 1, false, false, false},
      {"bunny, long and split, hidden", true, 0, 26000, 1, true, true, true},
  };
  const MeshData bunny = ReadObj(TestDataPath("models/bunny/stanford-bunny.obj"));
  ASSERT_GT(bunny.positions.size(), 30000u);
  const MeshData grid = QuadGrid(260);
  for (const Case& c : cases) {
    for (bool slotNormals : {false, true}) {
      for (int threads : {1, 4, 8}) {
        SCOPED_TRACE(std::string(c.name) + (slotNormals ? ", through the slot, " : ", root's, ") +
                     std::to_string(threads) + " threads");
        QTV_TestSetCruncherThreads(threads);
        const RouteMesh built(c.bunny ? bunny : grid, slotNormals);
        QTV_Mesh* mesh = built.mesh;
        CountingMesh* counting = built.counting.get();
        const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
        Wave(mesh, 0.7f, 0.4f, 89);
        if (c.hidden)
          for (int p = 0; p < polygons; p += 5) mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
        for (int which = 0; which < 2; ++which) {
          SCOPED_TRACE(which == 0 ? "the list" : "the list moved on");
          const int first = c.first + (which == 0 ? 0 : c.count / 2);
          std::vector<int> list;
          for (int i = 0; i < c.count; ++i) {
            const int far = c.split && i % 2 ? vertices / 2 : 0;
            list.push_back(static_cast<int>((first + static_cast<int64_t>(i) * c.step + far) % vertices));
          }
          if (c.scattered) list = Scattered(list, 4);
          ExpectThePlainRoute(mesh, counting, slotNormals, list);
        }
      }
    }
  }
  QTV_CruncherSetProcessorCount(0);
}


// A grid of side × side vertices whose quads are cut into two triangles on
// every third row and left out (holes, with open edges around them) at
// every 23rd.
MeshData MixedGrid(int side) { return MixedQuadGrid(side, 2, 23, 5); }

// Lists around the lengths where the work is cut differently (the slots'
// runs of 512 entries, one slot per 8192 entries) over triangles, quads and
// holes, split between two far windows so that every slot's bits reach both
// and the words of the polygons and vertices come from several slots, in
// order and scattered with repeats, over hidden polygons; meshes whose
// polygon normal goes through the slot and meshes that keep the root's; on
// 1, 4 and 8 threads. Each list is followed by one moved on by a third of
// its length. The normals are the plain route's bit for bit, each polygon
// around a list recalculated once, the other polygons and vertices left
// alone.
TEST_F(AffectedNormalsTest, ListsAroundTheRunLengthsOverTrianglesQuadsAndHolesMatchThePlainRoute) {
  struct Case {
    const char* name;
    int count;       // entries
    bool hidden;     // every sixth polygon hidden
    bool scattered;  // the list in a scattered order, with repeats (a fifth more entries)
  };
  const Case cases[] = {
      {"one run less one", 511, false, false},
      {"one run and one", 513, true, true},
      {"just on the workers", 1024, false, true},
      {"a slot's share", 8192, true, false},
      {"a slot's share and one", 8193, false, true},
      {"three shares and a run", 3 * 8192 + 512, true, true},
      {"many shares", 9 * 8192 + 1, false, false},
  };
  const MeshData grid = MixedGrid(300);
  for (const Case& c : cases) {
    for (bool slotNormals : {false, true}) {
      for (int threads : {1, 4, 8}) {
        SCOPED_TRACE(std::string(c.name) + (slotNormals ? ", through the slot, " : ", root's, ") +
                     std::to_string(threads) + " threads");
        QTV_TestSetCruncherThreads(threads);
        const RouteMesh built(grid, slotNormals);
        QTV_Mesh* mesh = built.mesh;
        const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
        Wave(mesh, 0.5f, 0.3f, 83);
        if (c.hidden)
          for (int p = 1; p < polygons; p += 6) mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
        for (int which = 0; which < 2; ++which) {
          SCOPED_TRACE(which == 0 ? "the list" : "the list moved on");
          const int first = 7 + (which == 0 ? 0 : c.count / 3);
          std::vector<int> list;
          for (int i = 0; i < c.count; ++i) {
            const int far = i % 2 ? vertices / 2 : 0;
            list.push_back(static_cast<int>((first + static_cast<int64_t>(i / 2) + far) % vertices));
          }
          if (c.scattered) list = Scattered(list, 5);
          ExpectThePlainRoute(mesh, built.counting.get(), slotNormals, list);
        }
      }
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

// A grid of side × side vertices covered by polygons of `corners` corners
// (0: three to seven in turn along each row), each over a strip of the row
// and the next: its corners along the lower row, then back along the upper.
// The polygons overlap where the strips do (their normals do not mind).
MeshData CornerCountGrid(int side, int corners) {
  MeshData data = QuadGrid(side);
  data.polygons.clear();
  for (int y = 0; y + 1 < side; ++y) {
    int turn = y;
    for (int x = 0; x + 1 < side; ++x) {
      const int k = corners > 0 ? corners : 3 + turn++ % 5;
      const int lower = (k + 1) / 2, upper = k / 2;
      if (x + std::max(lower, upper) > side) break;
      std::vector<int> polygon;
      for (int i = 0; i < lower; ++i) polygon.push_back(y * side + x + i);
      for (int i = upper - 1; i >= 0; --i) polygon.push_back((y + 1) * side + x + i);
      data.polygons.push_back(polygon);
    }
  }
  return data;
}

// Polygons of every corner count, the triangles and quads among them with
// their counts known to the root's normals and the others through the fan's
// loop: a list's normals are the plain route's bit for bit, each polygon
// around it recalculated once, through the slot and by the root's own, on
// the calling thread and on 4 and 8.
TEST_F(AffectedNormalsTest, PolygonsOfEveryCornerCountMatchThePlainRoute) {
  struct Case {
    const char* name;
    int corners;  // 0: three to seven in turn
    int first, count;
  };
  const Case cases[] = {
      {"triangles", 3, 500, 6000},  {"quads", 4, 500, 6000},   {"pentagons", 5, 500, 6000},
      {"hexagons", 6, 500, 6000},   {"octagons", 8, 500, 6000}, {"all kinds, a long list", 0, 0, 12000},
      {"all kinds, a short list", 0, 3000, 700},
  };
  for (const Case& c : cases) {
    const MeshData grid = CornerCountGrid(120, c.corners);
    for (bool slotNormals : {false, true}) {
      for (int threads : {1, 4, 8}) {
        SCOPED_TRACE(std::string(c.name) + (slotNormals ? ", through the slot, " : ", root's, ") +
                     std::to_string(threads) + " threads");
        QTV_TestSetCruncherThreads(threads);
        const RouteMesh built(grid, slotNormals);
        QTV_Mesh* mesh = built.mesh;
        Wave(mesh, 0.4f, 0.7f, 61);
        std::vector<int> list;
        for (int i = 0; i < c.count; ++i) list.push_back((c.first + i) % mesh->GetVertexCount());
        ExpectThePlainRoute(mesh, built.counting.get(), slotNormals, list);
      }
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

}  // namespace
