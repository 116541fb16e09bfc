#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

namespace AL = QTV_AffectedList;

// A strip of `quads` quads: 2 x (quads + 1) vertices.
QTV_Mesh* Strip(int quads) {
  MeshData data;
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x <= quads; ++x) data.positions.push_back({static_cast<float>(x), static_cast<float>(row), 0.0f});
  for (int q = 0; q < quads; ++q) data.polygons.push_back({q, q + 1, quads + 2 + q, quads + 1 + q});
  auto* mesh = new QTV_Mesh();
  BuildMesh(mesh, data);
  return mesh;
}

struct AffectedListTest : ::testing::Test {
  void TearDown() override { AL::Release(); }
};

TEST_F(AffectedListTest, BeginSizesEmptiesAndMarks) {
  QTV_Mesh* mesh = Strip(3);  // 8 vertices, 3 polygons
  AL::Begin(mesh);
  EXPECT_EQ(AL::GetMesh(), mesh);
  EXPECT_EQ(AL::Vertices().Capacity(), 8);
  EXPECT_EQ(AL::Polygons().Capacity(), 3);
  AL::AddVertex(5, 0.25f);
  AL::AddVertex(2, 1.0f);
  AL::AddVertex(5, 0.5f);  // appending does not test the mark
  AL::AddPolygon(1, 0.75f);
  ASSERT_EQ(AL::Vertices().Count(), 3);
  EXPECT_EQ(AL::Vertices()[0].index, 5);
  EXPECT_EQ(AL::Vertices()[0].weight, 0.25f);
  EXPECT_EQ(AL::Vertices()[1].index, 2);
  EXPECT_EQ(AL::Vertices()[2].weight, 0.5f);
  ASSERT_EQ(AL::Polygons().Count(), 1);
  EXPECT_EQ(AL::Polygons()[0].weight, 0.75f);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(mesh->IsVertexMarked(eCFlag_Channel_User06, v), v == 5 || v == 2) << v;
  for (int p = 0; p < 3; ++p) EXPECT_EQ(mesh->IsPolygonMarked(eCFlag_Channel_User06, p), p == 1) << p;

  // A new begin empties both lists and starts a new mark pass.
  AL::Begin(mesh);
  EXPECT_EQ(AL::Vertices().Count(), 0);
  EXPECT_EQ(AL::Polygons().Count(), 0);
  EXPECT_FALSE(mesh->IsVertexMarked(eCFlag_Channel_User06, 5));
  EXPECT_FALSE(mesh->IsPolygonMarked(eCFlag_Channel_User06, 1));
  delete mesh;
}

// A batch append leaves what the same AddVertex calls in order leave.
TEST_F(AffectedListTest, AddVerticesAppendsAsSingleAppendsDo) {
  QTV_Mesh* mesh = Strip(3);  // 8 vertices
  const AL::AffectedPoint batch[] = {{6, 0.5f}, {1, 0.25f}, {7, 1.0f}};
  std::vector<AL::AffectedPoint> single, batched;
  std::vector<bool> singleMarks, batchedMarks;
  for (bool useBatch : {false, true}) {
    AL::Begin(mesh);
    AL::AddVertex(3, 0.75f);
    if (useBatch) {
      AL::AddVertices(batch, 3);
      AL::AddVertices(batch, 0);
    } else {
      for (const AL::AffectedPoint& point : batch) AL::AddVertex(point.index, point.weight);
    }
    std::vector<AL::AffectedPoint>& entries = useBatch ? batched : single;
    std::vector<bool>& marks = useBatch ? batchedMarks : singleMarks;
    for (int32_t i = 0; i < AL::Vertices().Count(); ++i) entries.push_back(AL::Vertices()[i]);
    for (int32_t v = 0; v < 8; ++v) marks.push_back(mesh->IsVertexMarked(eCFlag_Channel_User06, v));
  }
  ASSERT_EQ(batched.size(), 4u);
  for (size_t i = 0; i < single.size(); ++i) {
    EXPECT_EQ(batched[i].index, single[i].index) << i;
    EXPECT_EQ(batched[i].weight, single[i].weight) << i;
  }
  EXPECT_EQ(batchedMarks, singleMarks);
  EXPECT_EQ(batchedMarks, (std::vector<bool>{false, true, false, true, false, false, true, true}));
  delete mesh;
}

// The storage a begin leaves, by what the list held before.
TEST_F(AffectedListTest, BeginKeepsStorageOnlyForAFilledLargeEnoughList) {
  struct Case {
    const char* name;
    int firstQuads;      // the mesh begun first
    bool fill;           // entries appended before the second begin
    bool setCountZero;   // SetVertexCount(0) before the second begin
    int secondQuads;
    int vertexCapacity;  // after the second begin
    int polygonCapacity;
  } cases[] = {
      {"smaller mesh, list filled: kept", 5, true, false, 1, 12, 5},
      {"smaller mesh, list empty: shrunk", 5, false, false, 1, 4, 1},
      {"emptied by SetVertexCount(0): exact", 5, true, true, 1, 4, 5},
      {"larger mesh: grown to exactly its count", 1, true, false, 5, 12, 5},
      {"mesh without vertices: no storage", 2, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    QTV_Mesh* first = Strip(c.firstQuads);
    QTV_Mesh* second = c.secondQuads > 0 ? Strip(c.secondQuads) : new QTV_Mesh();
    AL::Begin(first);
    if (c.fill) {
      AL::AddVertex(0, 1.0f);
      AL::AddPolygon(0, 1.0f);
    }
    const int32_t storageBefore = AL::Vertices().Capacity();
    if (c.setCountZero) {
      AL::SetVertexCount(0);
      EXPECT_EQ(AL::Vertices().Count(), 0) << c.name;
      EXPECT_EQ(AL::Vertices().Capacity(), storageBefore) << c.name;
    }
    AL::Begin(second);
    EXPECT_EQ(AL::GetMesh(), second) << c.name;
    EXPECT_EQ(AL::Vertices().Count(), 0) << c.name;
    EXPECT_EQ(AL::Polygons().Count(), 0) << c.name;
    EXPECT_EQ(AL::Vertices().Capacity(), c.vertexCapacity) << c.name;
    EXPECT_EQ(AL::Polygons().Capacity(), c.polygonCapacity) << c.name;
    if (c.vertexCapacity == 0) {
      EXPECT_EQ(AL::Vertices().Data(), nullptr) << c.name;
    }
    AL::Release();
    delete first;
    delete second;
  }
}

// A begin of an emptied list, or of a polygon list left empty, whose
// storage holds exactly the mesh's count keeps that storage where it is,
// for the same mesh and for another of the same size.
TEST_F(AffectedListTest, BeginKeepsTheStorageOfAnEmptyListOfExactlyTheMeshCount) {
  QTV_Mesh* mesh = Strip(3);  // 8 vertices, 3 polygons
  QTV_Mesh* same = Strip(3);
  QTV_Mesh* smaller = Strip(2);
  AL::Begin(mesh);
  AL::AddVertex(1, 1.0f);
  const AL::AffectedPoint* vertices = AL::Vertices().Data();
  const AL::AffectedPoint* polygons = AL::Polygons().Data();
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(polygons, nullptr);
  struct Step {
    const char* what;
    QTV_Mesh* mesh;
    bool empty;  // SetVertexCount(0) first
  };
  const Step steps[] = {
      {"emptied, the same mesh", mesh, true},
      {"empty, the same mesh again", mesh, false},
      {"empty, another mesh of the same size", same, false},
  };
  for (const Step& step : steps) {
    if (step.empty) AL::SetVertexCount(0);
    AL::Begin(step.mesh);
    EXPECT_EQ(AL::Vertices().Data(), vertices) << step.what;
    EXPECT_EQ(AL::Polygons().Data(), polygons) << step.what;
    EXPECT_EQ(AL::Vertices().Capacity(), 8) << step.what;
    EXPECT_EQ(AL::Polygons().Capacity(), 3) << step.what;
    EXPECT_EQ(AL::Vertices().Count(), 0) << step.what;
    EXPECT_EQ(AL::GetMesh(), step.mesh) << step.what;
    // The storage is the list's: entries go in and are marked as ever.
    AL::AddVertex(2, 0.5f);
    AL::AddPolygon(1, 0.5f);
    EXPECT_EQ(AL::Vertices()[0].index, 2) << step.what;
    EXPECT_TRUE(step.mesh->IsVertexMarked(eCFlag_Channel_User06, 2)) << step.what;
    EXPECT_FALSE(step.mesh->IsVertexMarked(eCFlag_Channel_User06, 1)) << step.what;
    AL::SetVertexCount(0);
    AL::Polygons().setCount(0);
  }
  // A smaller mesh still gets storage for exactly its count.
  AL::Begin(smaller);
  EXPECT_EQ(AL::Vertices().Capacity(), 6);
  EXPECT_EQ(AL::Polygons().Capacity(), 2);
  AL::Release();
  delete mesh;
  delete same;
  delete smaller;
}

TEST_F(AffectedListTest, SetVertexCountAndRelease) {
  QTV_Mesh* mesh = Strip(1);  // 4 vertices
  AL::Begin(mesh);
  AL::AddVertex(3, 0.5f);
  AL::SetVertexCount(10);  // grows to exactly 10, keeping the entry
  EXPECT_EQ(AL::Vertices().Count(), 10);
  EXPECT_EQ(AL::Vertices().Capacity(), 10);
  EXPECT_EQ(AL::Vertices()[0].index, 3);
  AL::SetVertexCount(1);
  EXPECT_EQ(AL::Vertices().Count(), 1);
  EXPECT_EQ(AL::Vertices().Capacity(), 10);

  AL::Release();
  EXPECT_EQ(AL::GetMesh(), nullptr);
  for (const AL::PointArray* list : {&AL::Vertices(), &AL::Polygons()}) {
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Capacity(), 0);
    EXPECT_EQ(list->Data(), nullptr);
  }
  AL::Begin(mesh);
  EXPECT_EQ(AL::GetMesh(), mesh);
  delete mesh;
}

// Appends that would name no element of the list's mesh, and a begin without
// a mesh, are errors, not writes past the marks.
TEST_F(AffectedListTest, BadAppendsAndBeginsAreErrors) {
  EXPECT_NE(RaisedError([] { AL::AddVertex(0, 1.0f); }), "");
  EXPECT_NE(RaisedError([] { AL::Begin(nullptr); }).find("Item is NULL"), std::string::npos);
  QTV_Mesh* mesh = Strip(1);
  AL::Begin(mesh);
  for (int32_t index : {-1, 4}) EXPECT_NE(RaisedError([&] { AL::AddVertex(index, 1.0f); }), "") << index;
  for (int32_t index : {-1, 1}) EXPECT_NE(RaisedError([&] { AL::AddPolygon(index, 1.0f); }), "") << index;
  // A batch with one bad index appends none of its entries.
  for (int32_t index : {-1, 4}) {
    const AL::AffectedPoint batch[] = {{0, 1.0f}, {index, 1.0f}};
    EXPECT_NE(RaisedError([&] { AL::AddVertices(batch, 2); }), "") << index;
  }
  EXPECT_FALSE(mesh->IsVertexMarked(eCFlag_Channel_User06, 0));
  EXPECT_EQ(AL::Vertices().Count(), 0);
  EXPECT_EQ(AL::Polygons().Count(), 0);
  delete mesh;
}

// An append past the capacity (a producer adding an element twice too often)
// is an error in debug builds and grows the storage otherwise; it never
// writes past the array.
TEST_F(AffectedListTest, AppendBeyondCapacityNeverWritesPastTheArray) {
  QTV_Mesh* mesh = Strip(1);  // 4 vertices
  const AL::AffectedPoint fill[] = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {2, 0.5f}};
  // The fifth entry by a single append after four, or in one batch of five.
  for (bool batch : {false, true}) {
    AL::SetVertexCount(0);  // so that the begin sizes the storage to exactly 4
    AL::Begin(mesh);
    if (!batch)
      for (int32_t i = 0; i < 4; ++i) AL::AddVertex(fill[i].index, fill[i].weight);
    ASSERT_EQ(AL::Vertices().Capacity(), 4);
    const std::string error =
        RaisedError([&] { batch ? AL::AddVertices(fill, 5) : AL::AddVertex(fill[4].index, fill[4].weight); });
#ifdef NDEBUG
    EXPECT_EQ(error, "") << batch;
    ASSERT_EQ(AL::Vertices().Count(), 5) << batch;
    EXPECT_GE(AL::Vertices().Capacity(), 5) << batch;
    EXPECT_EQ(AL::Vertices()[4].weight, 0.5f) << batch;
#else
    EXPECT_NE(error.find("beyond the capacity"), std::string::npos) << error;
    EXPECT_EQ(AL::Vertices().Count(), batch ? 0 : 4);
#endif
    for (int32_t v = 0; v < AL::Vertices().Count() && v < 4; ++v) EXPECT_EQ(AL::Vertices()[v].index, v) << batch;
  }
  delete mesh;
}

// Entries written in place and committed leave what the same batch given to
// AddVertices leaves: the entries, the count, the marks, and the error of a
// bad index or of an append past the capacity (the storage grows in release
// builds), by case.
// Three routes for one batch: AddVertices; the entries written in place and
// committed; and written in place, marked ahead in two halves (the last half
// first, as workers finishing in any order would) and committed without a
// second marking. The in-place routes end as AddVertices does: the same
// error or none, the same entries, the same marks.
TEST_F(AffectedListTest, EntriesWrittenInPlaceAppendAsAddVerticesDoes) {
  struct Case {
    const char* name;
    std::vector<AL::AffectedPoint> before;  // added one by one first
    std::vector<AL::AffectedPoint> batch;
  } cases[] = {
      {"empty batch", {{3, 0.75f}}, {}},
      {"batch on an empty list", {}, {{6, 0.5f}, {1, 0.25f}, {7, 1.0f}}},
      {"batch after singles", {{3, 0.75f}, {0, 0.125f}}, {{6, 0.5f}, {1, 0.25f}}},
      {"whole mesh", {}, {{7, 1.0f}, {6, 0.5f}, {5, 0.0f}, {4, 2.0f}, {3, 1.0f}, {2, 0.5f}, {1, 0.0f}, {0, 3.0f}}},
      {"past the capacity", {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}, {{3, 1.0f}, {4, 1.0f}, {5, 1.0f}, {6, 1.0f}, {7, 1.0f}, {2, 0.5f}}},
      {"index past the mesh", {{3, 0.75f}}, {{6, 0.5f}, {8, 0.25f}}},
      {"index past the mesh after good ones", {}, {{6, 0.5f}, {5, 0.25f}, {2, 1.0f}, {8, 0.25f}}},
      {"negative index", {}, {{-1, 0.5f}}},
  };
  enum Route { kAddVertices, kInPlace, kMarkedAhead, kRouteCount };
  QTV_Mesh* mesh = Strip(3);  // 8 vertices
  for (const Case& c : cases) {
    struct Result {
      bool raised = false;
      std::vector<AL::AffectedPoint> entries;
      std::vector<bool> marks;
    } results[kRouteCount];
    for (int route = 0; route < kRouteCount; ++route) {
      AL::SetVertexCount(0);  // so that the begin sizes the storage to exactly 8
      AL::Begin(mesh);
      for (const AL::AffectedPoint& point : c.before) AL::AddVertex(point.index, point.weight);
      const int32_t n = static_cast<int32_t>(c.batch.size());
      const std::string error = RaisedError([&] {
        if (route == kAddVertices) {
          AL::AddVertices(c.batch.data(), n);
          return;
        }
        AL::AffectedPoint* out = AL::ReserveVertices(n);
        for (int32_t i = 0; i < n; ++i) out[i] = c.batch[static_cast<size_t>(i)];
        if (route == kInPlace) {
          AL::CommitVertices(n);
          return;
        }
        const int32_t half = n / 2;
        AL::MarkVerticesAhead(out + half, n - half);
        AL::MarkVerticesAhead(out, half);
        AL::CommitMarkedVertices(n);
      });
      Result& result = results[route];
      result.raised = !error.empty();
      for (int32_t i = 0; i < AL::Vertices().Count(); ++i) result.entries.push_back(AL::Vertices()[i]);
      for (int32_t v = 0; v < 8; ++v) result.marks.push_back(mesh->IsVertexMarked(eCFlag_Channel_User06, v));
    }
    for (int route = kInPlace; route < kRouteCount; ++route) {
      EXPECT_EQ(results[route].raised, results[0].raised) << c.name << " " << route;
      ASSERT_EQ(results[route].entries.size(), results[0].entries.size()) << c.name << " " << route;
      for (size_t i = 0; i < results[0].entries.size(); ++i) {
        EXPECT_EQ(results[route].entries[i].index, results[0].entries[i].index) << c.name << " " << route << " " << i;
        EXPECT_EQ(results[route].entries[i].weight, results[0].entries[i].weight) << c.name << " " << route << " " << i;
      }
      EXPECT_EQ(results[route].marks, results[0].marks) << c.name << " " << route;
    }
  }
  delete mesh;
}

// A batch of 13 entries with one index outside the mesh, at every place, is
// refused by every batch route, naming that index, with the list and its
// marks as before; the batch without it is taken.
TEST_F(AffectedListTest, EveryBatchRouteRefusesAnIndexOutsideTheMeshAtAnyPlace) {
  QTV_Mesh* mesh = Strip(9);  // 20 vertices
  const int32_t n = 13;
  for (int32_t bad : {-1, 20, 21, INT32_MIN, INT32_MAX}) {
    for (int32_t at = -1; at < n; ++at) {  // -1: no bad index
      std::vector<AL::AffectedPoint> batch;
      for (int32_t i = 0; i < n; ++i) batch.push_back({i == at ? bad : 19 - i, 0.5f});
      for (int route = 0; route < 3; ++route) {
        AL::Begin(mesh);
        AL::AddVertex(3, 1.0f);
        const std::string error = RaisedError([&] {
          if (route == 0) {
            AL::AddVertices(batch.data(), n);
            return;
          }
          AL::AffectedPoint* out = AL::ReserveVertices(n);
          std::copy(batch.begin(), batch.end(), out);
          if (route == 1) {
            AL::CommitVertices(n);
          } else {
            AL::MarkVerticesAhead(out, n);
            AL::CommitMarkedVertices(n);
          }
        });
        const std::string where = std::to_string(bad) + " " + std::to_string(at) + " " + std::to_string(route);
        if (at < 0) {
          EXPECT_EQ(error, "") << where;
          EXPECT_EQ(AL::Vertices().Count(), n + 1) << where;
          continue;
        }
        EXPECT_NE(error.find(" " + std::to_string(bad) + " outside"), std::string::npos) << where << ": " << error;
        EXPECT_EQ(AL::Vertices().Count(), 1) << where;
        for (int32_t v = 0; v < 20; ++v) EXPECT_EQ(mesh->IsVertexMarked(eCFlag_Channel_User06, v), v == 3) << where;
      }
    }
  }
  delete mesh;
}

// Makes the next runs take a cruncher of `threads` threads. The pool hands out
// the cruncher put back last, and a cruncher keeps the thread count it was
// made with: one made on one thread would run every later pass on one slot.
bool UseCruncherOf(int threads) {
  QTV_TestSetCruncherThreads(threads);
  return QTV_TestPutCruncherOfOnTop(threads) != nullptr;
}

}  // namespace

// The sorted read-out gives each vertex of the list once, ascending, on one
// thread and on many, and leaves its scratch bits clear for the next call
// (a later call on a smaller list must not see the earlier vertices). On many
// threads every pass really runs on many slots, so that the thread check sees
// what the slots share.
TEST_F(AffectedListTest, SortedVerticesAreDistinctAndAscending) {
  QTV_Mesh* mesh = Strip(999);  // 2000 vertices: many bit words
  std::vector<int32_t> sorted;
  for (int threads : {1, 8}) {
    ASSERT_TRUE(UseCruncherOf(threads)) << threads;
    AL::Begin(mesh);
    AL::CollectSortedVertices(sorted);
    EXPECT_TRUE(sorted.empty()) << threads;

    // A scattered order with repeats, over the whole index range.
    std::set<int32_t> expected;
    for (int i = 0; i < 1500; ++i) {
      const int32_t v = static_cast<int32_t>((i * 7919L) % 2000);
      AL::AddVertex(v, 1.0f);
      expected.insert(v);
      if (i % 5 == 0) AL::AddVertex(v, 0.5f);
    }
    AL::AddVertex(1999, 1.0f);
    AL::AddVertex(0, 1.0f);
    expected.insert(1999);
    expected.insert(0);
    AL::CollectSortedVertices(sorted);
    EXPECT_EQ(sorted, std::vector<int32_t>(expected.begin(), expected.end())) << threads;

    AL::Begin(mesh);
    AL::AddVertex(64, 1.0f);
    AL::AddVertex(3, 1.0f);
    AL::AddVertex(64, 1.0f);
    AL::CollectSortedVertices(sorted);
    EXPECT_EQ(sorted, (std::vector<int32_t>{3, 64})) << threads;
  }
  QTV_CruncherSetProcessorCount(0);
  delete mesh;
}

// Entries marked ahead on the workers, 64 at a time and the last first
// within each chunk, then committed: the list and its marks are those
// AddVertices gives, on one thread and on many, for batches of one entry to
// many chunks. Vertices of an earlier pass stay unmarked.
TEST_F(AffectedListTest, EntriesMarkedAheadOnTheWorkersCommitAsAddVerticesDoes) {
  QTV_Mesh* mesh = Strip(999);  // 2000 vertices
  struct Job {
    AL::AffectedPoint* entries;
    int32_t count;
    int32_t stretch;
  };
  for (int threads : {1, 4, 8}) {
    ASSERT_TRUE(UseCruncherOf(threads)) << threads;
    for (int32_t n : {1, 63, 64, 65, 1023, 1024, 1025, 1999}) {
      std::vector<AL::AffectedPoint> batch;
      for (int32_t i = 0; i < n; ++i)
        batch.push_back({static_cast<int32_t>((i * 7919L + 11) % 2000), 0.25f * static_cast<float>(i % 9)});
      AL::Begin(mesh);
      AL::AddVertices(batch.data(), n);
      std::vector<AL::AffectedPoint> expected(AL::Vertices().Data(), AL::Vertices().Data() + AL::Vertices().Count());
      std::vector<bool> expectedMarks;
      for (int32_t v = 0; v < 2000; ++v) expectedMarks.push_back(mesh->IsVertexMarked(eCFlag_Channel_User06, v));

      AL::Begin(mesh);
      // An earlier pass's marks must not show.
      AL::AddVertex(1998, 1.0f);
      AL::Begin(mesh);
      AL::AffectedPoint* out = AL::ReserveVertices(n);
      std::copy(batch.begin(), batch.end(), out);
      Job job{out, n, 64};
      QTV_ThreadCrunch((n + job.stretch - 1) / job.stretch, [](TThreadCruncherChunk* chunk) {
        const Job& j = *static_cast<const Job*>(chunk->data);
        for (int32_t p = chunk->end - 1; p >= chunk->first; --p)
          AL::MarkVerticesAhead(j.entries + p * j.stretch, std::min(j.stretch, j.count - p * j.stretch));
        return 0;
      }, &job, "AffectedListTest_MarkAhead", 100);
      AL::CommitMarkedVertices(n);
      std::vector<bool> marks;
      for (int32_t v = 0; v < 2000; ++v) marks.push_back(mesh->IsVertexMarked(eCFlag_Channel_User06, v));
      ASSERT_EQ(AL::Vertices().Count(), n) << threads << " " << n;
      for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(AL::Vertices()[i].index, expected[static_cast<size_t>(i)].index) << threads << " " << n << " " << i;
        EXPECT_EQ(AL::Vertices()[i].weight, expected[static_cast<size_t>(i)].weight) << threads << " " << n << " " << i;
      }
      EXPECT_EQ(marks, expectedMarks) << threads << " " << n;
    }
  }
  // Marks before a begin are refused.
  AL::Release();
  const AL::AffectedPoint lone{0, 1.0f};
  EXPECT_NE(RaisedError([&] { AL::MarkVerticesAhead(&lone, 1); }), "");
  QTV_CruncherSetProcessorCount(0);
  delete mesh;
}

#ifndef NDEBUG
// Debug builds refuse a commit of entries that were not marked ahead.
TEST_F(AffectedListTest, DebugBuildsRefuseEntriesCommittedWithoutTheirMarks) {
  QTV_Mesh* mesh = Strip(3);
  AL::Begin(mesh);
  AL::AffectedPoint* out = AL::ReserveVertices(3);
  out[0] = {5, 1.0f};
  out[1] = {2, 1.0f};
  out[2] = {6, 1.0f};
  AL::MarkVerticesAhead(out, 1);
  AL::MarkVerticesAhead(out + 2, 1);
  EXPECT_NE(RaisedError([] { AL::CommitMarkedVertices(3); }).find("without its mark"), std::string::npos);
  AL::MarkVerticesAhead(out + 1, 1);
  AL::CommitMarkedVertices(3);
  EXPECT_EQ(AL::Vertices().Count(), 3);
  delete mesh;
}
#endif
