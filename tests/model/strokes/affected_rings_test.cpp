#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_AffectedRings.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

namespace AL = QTV_AffectedList;

// Records the runs it is handed and checks, at each, that the run's rings
// are the ones a plain build gives.
struct RecordingConsumer : QTV_AffectedRings::Consumer {
  const QTV_AffectedRings* expected = nullptr;
  std::vector<std::pair<int32_t, int32_t>> consumed;
  std::vector<int> prepared;  // per entry, how often
  int32_t mismatches = 0;

  void Prepare(const QTV_AffectedRings& rings, int32_t first, int32_t end) override {
    for (int32_t i = first; i < end; ++i) {
      ++prepared[static_cast<size_t>(i)];
      if (!SameRing(rings, i)) ++mismatches;
    }
  }
  void Consume(const QTV_AffectedRings& rings, int32_t first, int32_t end) override {
    consumed.emplace_back(first, end);
    for (int32_t i = first; i < end; ++i)
      if (!SameRing(rings, i)) ++mismatches;
  }
  bool SameRing(const QTV_AffectedRings& rings, int32_t i) const {
    const int32_t n = rings.Count(i);
    if (n != expected->Count(i) || rings.OnOpenEdge(i) != expected->OnOpenEdge(i)) return false;
    for (int32_t s = 0; s < n; ++s)
      if (rings.Corners(i)[s] != expected->Corners(i)[s] || rings.Tags(i)[s] != expected->Tags(i)[s]) return false;
    return true;
  }
};

struct CruncherThreads {
  explicit CruncherThreads(int threads) { QTV_CruncherSetProcessorCount(threads); }
  ~CruncherThreads() { QTV_CruncherSetProcessorCount(0); }
};

struct AffectedRingsTest : ::testing::Test {
  void TearDown() override { AL::Release(); }
};

TEST_F(AffectedRingsTest, BuildWhileHandsEveryRunInOrderOnceItsRingsAreBuilt) {
  // A short list (built at once) and long ones (built on the workers ahead
  // of the consumer), on one thread and on eight.
  const int side = 120;
  std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh);
  BuildMesh(mesh.get(), QuadGrid(side));
  for (int32_t entries : {100, 9000, side * side}) {
    for (int threads : {1, 8}) {
      const CruncherThreads scope(threads);
      AL::Begin(mesh.get());
      // Vertices in a scattered order (7919 is prime to the vertex count), so
      // list order is not vertex order.
      for (int32_t k = 0; k < entries; ++k) AL::AddVertex(static_cast<int32_t>((int64_t{k} * 7919) % (side * side)), 1.0f);
      QTV_AffectedRings plain;
      plain.Build(mesh.get());
      RecordingConsumer consumer;
      consumer.expected = &plain;
      consumer.prepared.assign(static_cast<size_t>(AL::Vertices().Count()), 0);
      QTV_AffectedRings rings;
      rings.BuildWhile(mesh.get(), true, consumer);
      EXPECT_TRUE(rings.IsBuiltFor(mesh.get()));
      EXPECT_EQ(consumer.mismatches, 0) << entries << " entries, " << threads << " threads";
      EXPECT_EQ(consumer.prepared, std::vector<int>(consumer.prepared.size(), 1)) << entries;
      int32_t next = 0;
      for (const auto& [first, end] : consumer.consumed) {
        EXPECT_EQ(first, next) << entries;
        EXPECT_LT(first, end);
        next = end;
      }
      EXPECT_EQ(next, AL::Vertices().Count()) << entries << " entries, " << threads << " threads";
    }
  }
}

// With the rings kept by vertex, each build reads only the vertices not met
// since the rings were last forgotten, and every entry answers the ring a
// plain build gives: for lists that overlap, shrink, outgrow the kept room,
// skip the gathering, and for another mesh.
TEST_F(AffectedRingsTest, KeptRingsAnswerAsAPlainBuildAndReadOnlyNewVertices) {
  // Squares of 70 × 70 entries: long enough for the workers.
  const int side = 200, s = 70, all = s * s;
  std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh), other(new QTV_Mesh);
  BuildMesh(mesh.get(), QuadGrid(side));
  BuildMesh(other.get(), QuadGrid(side + 1));
  // A square of vertices of the grid `m`, in a scattered order.
  auto square = [](QTV_Mesh* m, int sideOf, int x0, int y0, int size) {
    AL::Begin(m);
    const int count = size * size;
    for (int k = 0; k < count; ++k) {
      const int at = static_cast<int>((int64_t{k} * 7919) % count);
      AL::AddVertex((y0 + at / size) * sideOf + x0 + at % size, 1.0f);
    }
  };
  struct Case {
    QTV_Mesh* mesh;
    int sideOf, x0, y0, size;
    bool gather;
    int32_t read;  // the rings read from the mesh
    const char* what;
  };
  const Case cases[] = {
      {mesh.get(), side, 0, 0, s, true, all, "first list"},
      {mesh.get(), side, 0, 0, s, true, 0, "the same list again"},
      {mesh.get(), side, 5, 0, s, true, 5 * s, "moved by five columns"},
      {mesh.get(), side, 5, 5, s / 2, true, 0, "a part of the last"},
      {mesh.get(), side, 100, 0, s, true, all, "no room beside the kept ones: all read again"},
      {mesh.get(), side, 100, 0, s, false, 0, "without gathering"},
      {mesh.get(), side, 100, 0, s, true, all, "gathering again after a build without"},
      {other.get(), side + 1, 100, 0, s, true, all, "another mesh"},
  };
  for (int threads : {1, 8}) {
    const CruncherThreads scope(threads);
    QTV_AffectedRings kept;
    kept.KeepByVertex(true);
    for (const Case& c : cases) {
      square(c.mesh, c.sideOf, c.x0, c.y0, c.size);
      QTV_AffectedRings plain;
      plain.Build(c.mesh, c.gather);
      kept.Build(c.mesh, c.gather);
      EXPECT_EQ(kept.LastBuildCount(), c.read) << c.what;
      RecordingConsumer same;
      same.expected = &plain;
      same.prepared.assign(static_cast<size_t>(AL::Vertices().Count()), 0);
      same.Consume(kept, 0, AL::Vertices().Count());
      EXPECT_EQ(same.mismatches, 0) << c.what << ", " << threads << " threads";
    }
    // Switching off forgets: the first list is read whole again.
    kept.KeepByVertex(false);
    kept.KeepByVertex(true);
    square(mesh.get(), side, 0, 0, s);
    kept.Build(mesh.get());
    EXPECT_EQ(kept.LastBuildCount(), all);
  }
}

// On real meshes (the bunny has vertices of high valence, which have no
// ring), over a stroke-like run of builds with the rings kept: lists of
// thousands of entries that move over the mesh, come back and grow, built
// ahead of a consumer on one thread and on eight. Every entry answers the
// ring of a plain build, and a build reads the rings of the vertices not
// met since the last forgetting, or, when it forgets, of the whole list.
TEST_F(AffectedRingsTest, KeptRingsOfMovingListsOnRealMeshesAnswerAsPlainBuilds) {
  for (const char* file : {"models/beast/beast.obj", "models/bunny/stanford-bunny.obj"}) {
    std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh);
    BuildMesh(mesh.get(), ReadObj(TestDataPath(file)));
    const int32_t vertexCount = mesh->GetVertexCount();
    ASSERT_GE(vertexCount, 24000) << file;
    // (start, length) of each list, in vertex order scattered by a prime.
    const int32_t w = 6000;
    // Each list after the first meets kept rings, so that a build that
    // reads the whole list can only have forgotten them.
    const std::pair<int32_t, int32_t> lists[] = {{0, w},        {500, w},      {500, w},       {1500, w},
                                                 {0, w},        {5000, w},     {5000, w / 2},  {3000, 2 * w},
                                                 {12000, 2 * w}, {20000, w / 2}};
    for (int threads : {1, 8}) {
      const CruncherThreads scope(threads);
      QTV_AffectedRings kept;
      kept.KeepByVertex(true);
      std::set<int32_t> met;  // the vertices whose rings were read since the last forgetting
      for (const auto& [start, length] : lists) {
        AL::Begin(mesh.get());
        for (int32_t k = 0; k < length; ++k)
          AL::AddVertex(start + static_cast<int32_t>((int64_t{k} * 7919) % length), 1.0f);
        QTV_AffectedRings plain;
        plain.Build(mesh.get());
        RecordingConsumer consumer;
        consumer.expected = &plain;
        consumer.prepared.assign(static_cast<size_t>(length), 0);
        kept.BuildWhile(mesh.get(), true, consumer);
        const std::string what = std::string(file) + ", list at " + std::to_string(start) + ", " +
                                 std::to_string(threads) + " threads";
        EXPECT_EQ(consumer.mismatches, 0) << what;
        int32_t unmet = 0;
        for (int32_t k = 0; k < length; ++k) unmet += met.count(AL::Vertices()[k].index) == 0;
        const int32_t read = kept.LastBuildCount();
        EXPECT_TRUE(read == unmet || read == length) << what << ": read " << read << ", unmet " << unmet;
        if (read == length && unmet != length) met.clear();
        for (int32_t k = 0; k < length; ++k) met.insert(AL::Vertices()[k].index);
      }
    }
  }
}

}  // namespace
