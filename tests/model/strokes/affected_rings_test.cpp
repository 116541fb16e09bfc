#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_AffectedRings.h"
#include "qtv_cruncher_threads.h"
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
  // Per entry, how often AfterPrepared took it, and its calls that came
  // before every entry was prepared once.
  std::vector<int> after;
  std::atomic<int32_t> early{0};

  void AfterPrepared(const QTV_AffectedRings&, int32_t first, int32_t end) override {
    if (after.size() < prepared.size()) return;  // not asked for
    for (int32_t i = first; i < end; ++i) ++after[static_cast<size_t>(i)];
    if (std::count(prepared.begin(), prepared.end(), 1) != static_cast<std::ptrdiff_t>(prepared.size())) ++early;
  }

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

// The cruncher's thread count for a scope, on as many slots as it names.
using CruncherThreads = QTV_TestCruncherThreads;

struct AffectedRingsTest : ::testing::Test {
  void TearDown() override { AL::Release(); }
};

// The thread scopes of these cases run the builds on the slots they name,
// whatever count the process's first crunch ran under (the pool keeps its
// crunchers' slot counts; here its top one has one slot): a one-thread scope
// first, then eight, two and eight again. The slots that ran are read from the cruncher the build used,
// the one the pool hands out next, and from a crunch of its own.
TEST_F(AffectedRingsTest, ThreadScopesBuildOnTheSlotsTheyName) {
  const int side = 100;
  std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh);
  BuildMesh(mesh.get(), QuadGrid(side));
  QTV_TestCruncherThreads::LeaveOneSlotCruncherOnTop();
  for (int threads : {1, 8, 2, 8}) {
    const CruncherThreads scope(threads);
    AL::Begin(mesh.get());
    for (int32_t v = 0; v < side * side; ++v) AL::AddVertex(v, 1.0f);
    QTV_AffectedRings rings;
    rings.Build(mesh.get());
    TThreadCruncher* used = TThreadCruncher::Acquire();
    const int buildSlots = used->ActiveSlots();
    TThreadCruncher::Release(used);
    EXPECT_EQ(buildSlots, threads);
    // Every slot of a crunch, each once, on the count of the scope.
    std::atomic<uint32_t> ran{0};
    std::atomic<int> slotCount{0};
    struct Seen {
      std::atomic<uint32_t>* ran;
      std::atomic<int>* slotCount;
    } seen{&ran, &slotCount};
    QTV_ThreadCrunch(
        1000,
        [](TThreadCruncherChunk* chunk) -> int {
          auto* s = static_cast<Seen*>(chunk->data);
          s->ran->fetch_or(1u << chunk->slotIndex);
          s->slotCount->store(chunk->slotCount);
          return 0;
        },
        &seen, "ThreadScopeSlots", 100);
    EXPECT_EQ(slotCount.load(), threads);
    EXPECT_EQ(ran.load(), (1u << threads) - 1u) << threads << " threads";
  }
}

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
      consumer.after.assign(consumer.prepared.size(), 0);
      QTV_AffectedRings rings;
      rings.BuildWhile(mesh.get(), true, consumer);
      EXPECT_TRUE(rings.IsBuiltFor(mesh.get()));
      EXPECT_EQ(consumer.mismatches, 0) << entries << " entries, " << threads << " threads";
      EXPECT_EQ(consumer.prepared, std::vector<int>(consumer.prepared.size(), 1)) << entries;
      // Every entry once after every entry was prepared.
      EXPECT_EQ(consumer.after, std::vector<int>(consumer.after.size(), 1)) << entries << " entries, " << threads << " threads";
      EXPECT_EQ(consumer.early.load(), 0) << entries << " entries, " << threads << " threads";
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

// A ring as the polygons of its vertex give it, read here through the
// mesh's own answers: the expected value of every field of a build.
struct PlainRing {
  int32_t count = 0;
  bool open = false;
  std::vector<int32_t> corners, others;
  std::vector<uint8_t> tags;
  std::vector<float> lengths;
  float span = 0.0f;
};

PlainRing ReadPlainRing(const QTV_Mesh& mesh, int32_t v) {
  using R = QTV_AffectedRings;
  PlainRing ring;
  const QTV_MeshFlagsContainer& flags = mesh.GetFlagsContainer();
  ring.open = flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge);
  const int32_t* row = mesh.GetVertexPolygons().GetRow(v);
  for (int32_t r = 1; r <= row[0]; ++r) {
    const int32_t polygon = row[r];
    const size_t start = ring.corners.size();
    bool hasV = false;
    for (int32_t c = 0; c < mesh.GetPolygonCornerCount(polygon); ++c) {
      const int32_t q = mesh.GetPolygonCornerVertex(polygon, c);
      hasV = hasV || q == v;
      uint8_t tag = flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden) ? R::kHiddenPolygon : 0;
      if (q == v) tag |= R::kSelf;
      if (flags.IsVertexFlagSet(q, eVertexFlag_Hidden)) tag |= R::kHiddenCorner;
      if (ring.open && q != v && mesh.GetLookupsContainer().IsOpenEdge(v, q)) tag |= R::kOpenEdge;
      ring.corners.push_back(q);
      ring.tags.push_back(tag);
    }
    if (!hasV)
      for (size_t s = start; s < ring.tags.size(); ++s) ring.tags[s] |= R::kForeignPolygon;
  }
  if (ring.corners.size() > static_cast<size_t>(R::kStride)) {
    ring.count = -1;
    return ring;
  }
  ring.count = static_cast<int32_t>(ring.corners.size());
  const float* base = mesh.GetBasePositions().GetData();
  const float* p = base + 3 * static_cast<int64_t>(v);
  float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (int32_t q : ring.corners) {
    if (q != v) ring.others.push_back(q);
    const float* c = base + 3 * static_cast<int64_t>(q);
    float d[3];
    for (int k = 0; k < 3; ++k) {
      low[k] = c[k] < low[k] ? c[k] : low[k];
      high[k] = c[k] > high[k] ? c[k] : high[k];
      d[k] = c[k] - p[k];
    }
    ring.lengths.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  if (ring.count > 0) {
    float b2 = 0.0f;
    for (int k = 0; k < 3; ++k) b2 += (high[k] - low[k]) * (high[k] - low[k]);
    ring.span = std::sqrt(b2);
  }
  return ring;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Where entry i differs from the plain ring of its vertex (empty: nowhere).
std::string RingDifference(const QTV_AffectedRings& rings, int32_t i, const PlainRing& plain) {
  if (rings.Count(i) != plain.count) return "count";
  if (rings.OnOpenEdge(i) != plain.open) return "open edge";
  if (plain.count < 0) return "";
  for (int32_t s = 0; s < plain.count; ++s) {
    if (rings.Corners(i)[s] != plain.corners[s]) return "corner " + std::to_string(s);
    if (rings.Tags(i)[s] != plain.tags[s]) return "tag " + std::to_string(s);
    if (!SameBits(rings.BaseLengths(i)[s], plain.lengths[s])) return "base length " + std::to_string(s);
  }
  if (rings.OtherCount(i) != static_cast<int32_t>(plain.others.size())) return "other count";
  for (size_t s = 0; s < plain.others.size(); ++s)
    if (rings.Others(i)[s] != plain.others[s]) return "other " + std::to_string(s);
  if (!SameBits(rings.BaseSpan(i), plain.span)) return "base span";
  return "";
}

// Every field of every ring, built at once and ahead of a consumer, on one,
// two and eight threads, with the rings kept by vertex and without, equals
// the ring read plainly from the mesh's polygons: on a grid with hidden
// polygons and corners and its open border, a vertex with more corners than
// a ring holds, and base positions of every kind (scattered values, signed
// zeros, an infinity and a value that is not a number, on which the boxes'
// smaller and larger values depend on the order they are taken in), for
// lists that repeat vertices, scatter them and move.
TEST_F(AffectedRingsTest, EveryFieldOfEveryRingEqualsThePlainReadOfItsPolygons) {
  const int side = 90;
  MeshData data = QuadGrid(side);
  // A fan of 12 triangles around one more vertex: 36 corners, no ring.
  const int centre = side * side;
  data.positions.push_back({0.5f, -3.0f, 0.0f});
  for (int k = 0; k < 12; ++k) {
    const float a = 0.5f * static_cast<float>(k);
    data.positions.push_back({0.5f + std::cos(a), -3.0f + std::sin(a), 0.0f});
  }
  for (int k = 0; k < 12; ++k) data.polygons.push_back({centre, centre + 1 + k, centre + 1 + (k + 1) % 12});
  std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh);
  BuildMesh(mesh.get(), data);
  const int32_t vertexCount = mesh->GetVertexCount();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  for (int32_t polygon = 3; polygon < mesh->GetPolygonCount(); polygon += 17)
    flags.SetPolygonFlag(polygon, ePolygonFlag_Hidden);
  for (int32_t v = 5; v < vertexCount; v += 29) flags.SetVertexFlag(v, eVertexFlag_Hidden);
  // Scattered base positions; signed zeros, an infinity and a NaN here and there.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  QTV_VertexMap3D& base = mesh->GetBasePositions();
  for (int32_t v = 0; v < vertexCount; ++v)
    for (int k = 0; k < 3; ++k) base[v][k] = (next() - 0.5f) * 7.3f;
  for (int32_t v = 0; v < vertexCount; v += 7) base[v][2] = (v % 14) ? 0.0f : -0.0f;
  for (int32_t v = 3; v < vertexCount; v += 11) base[v][0] = (v % 22 == 3) ? -0.0f : 0.0f;
  base[2 * side + 7][1] = std::numeric_limits<float>::quiet_NaN();
  base[5 * side + 9][0] = std::numeric_limits<float>::infinity();
  base[6 * side + 3][2] = -std::numeric_limits<float>::infinity();
  std::vector<PlainRing> plain;
  for (int32_t v = 0; v < vertexCount; ++v) plain.push_back(ReadPlainRing(*mesh, v));
  ASSERT_EQ(plain[static_cast<size_t>(centre)].count, -1);
  // The lists: everything scattered (with the fan), one with repeats, and a
  // square that moves over the grid and comes back.
  auto scattered = [&](int32_t count, int32_t from) {
    AL::Begin(mesh.get());
    for (int32_t k = 0; k < count; ++k)
      AL::AddVertex(from + static_cast<int32_t>((int64_t{k} * 7919) % count), 1.0f);
  };
  auto square = [&](int x0, int y0, int size) {
    AL::Begin(mesh.get());
    for (int y = y0; y < y0 + size; ++y)
      for (int x = x0; x < x0 + size; ++x) AL::AddVertex(y * side + x, 1.0f);
  };
  auto repeated = [&] {
    AL::Begin(mesh.get());
    for (int32_t k = 0; k < 6000; ++k) AL::AddVertex(static_cast<int32_t>((int64_t{k} * 31) % 1500), 1.0f);
  };
  struct List {
    std::function<void()> make;
    const char* what;
  };
  const List lists[] = {
      {repeated, "repeated vertices, first"},
      {repeated, "repeated vertices again"},
      {[&] { square(0, 0, 70); }, "a square at the corner"},
      {[&] { square(12, 5, 70); }, "moved"},
      {[&] { scattered(vertexCount, 0); }, "every vertex, scattered"},
      {[&] { square(0, 0, 70); }, "a square again"},
      {repeated, "repeated vertices"},
      {[&] { square(0, 0, 70); }, "back"},
      {[&] { scattered(300, side * side - 300); }, "a short list with the fan"},
  };
  for (int threads : {1, 2, 8}) {
    const CruncherThreads scope(threads);
    for (bool keep : {false, true}) {
      QTV_AffectedRings at, ahead;
      at.KeepByVertex(keep);
      ahead.KeepByVertex(keep);
      // With the rings kept, a build reads the rings of the entries whose
      // vertex it has not met since the last forgetting, into new slots, or
      // forgets and reads every entry's when they do not fit beside the
      // kept ones (room for twice the list then).
      std::set<int32_t> met;
      size_t used = 0, room = 0;
      for (const List& list : lists) {
        list.make();
        const size_t count = static_cast<size_t>(AL::Vertices().Count());
        size_t missing = 0;
        for (size_t i = 0; i < count; ++i)
          missing += met.count(AL::Vertices()[static_cast<int32_t>(i)].index) == 0;
        if (used + missing > room) {
          met.clear();
          room = std::max(room, 2 * count);
          used = missing = count;
        } else {
          used += missing;
        }
        for (size_t i = 0; i < count; ++i) met.insert(AL::Vertices()[static_cast<int32_t>(i)].index);
        at.Build(mesh.get());
        RecordingConsumer consumer;
        consumer.expected = &at;
        consumer.prepared.assign(static_cast<size_t>(AL::Vertices().Count()), 0);
        ahead.BuildWhile(mesh.get(), true, consumer);
        int32_t wrong = 0;
        for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
          const PlainRing& expected = plain[static_cast<size_t>(AL::Vertices()[i].index)];
          for (const QTV_AffectedRings* rings : {&at, &ahead}) {
            const std::string difference = RingDifference(*rings, i, expected);
            if (!difference.empty() && ++wrong <= 3)
              ADD_FAILURE() << list.what << ", " << threads << " threads" << (keep ? ", kept" : "") << ": entry " << i
                            << " (vertex " << AL::Vertices()[i].index << ") differs in its " << difference
                            << (rings == &at ? " (built at once)" : " (built ahead)");
          }
        }
        EXPECT_EQ(wrong, 0) << list.what;
        if (keep) {
          const int32_t read = static_cast<int32_t>(missing);
          EXPECT_EQ(at.LastBuildCount(), read) << list.what << ", " << threads << " threads";
          EXPECT_EQ(ahead.LastBuildCount(), read) << list.what << ", " << threads << " threads";
        }
      }
    }
  }
}

// A ring holds most of its corners more than once, and the corners of a
// vertex on a grid row of 32, 64 or 96 vertices (and of its neighbours one
// row up and down) share their lowest bits: on grids of such widths and of
// widths beside them, with hidden corners and polygons and scattered base
// positions (values that are not numbers, infinities and signed zeros among
// them), every field of every ring, built on one and on four threads, equals
// the ring read plainly from the mesh's polygons.
TEST_F(AffectedRingsTest, RingsOfCornersThatShareTheirLowBitsEqualThePlainRead) {
  struct Grid {
    int side;
    int hiddenEvery;  // every this many vertices hidden (0: none)
    const char* what;
  };
  const Grid grids[] = {
      {31, 0, "31 wide"}, {32, 0, "32 wide"}, {33, 7, "33 wide, hidden corners"},
      {64, 5, "64 wide, hidden corners"}, {96, 3, "96 wide, many hidden corners"},
  };
  for (const Grid& grid : grids) {
    const int side = grid.side;
    std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh);
    BuildMesh(mesh.get(), QuadGrid(side));
    const int32_t vertexCount = mesh->GetVertexCount();
    QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
    if (grid.hiddenEvery > 0)
      for (int32_t v = 1; v < vertexCount; v += grid.hiddenEvery) flags.SetVertexFlag(v, eVertexFlag_Hidden);
    for (int32_t polygon = 2; polygon < mesh->GetPolygonCount(); polygon += 13)
      flags.SetPolygonFlag(polygon, ePolygonFlag_Hidden);
    uint32_t seed = 777u + static_cast<uint32_t>(side);
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    QTV_VertexMap3D& base = mesh->GetBasePositions();
    for (int32_t v = 0; v < vertexCount; ++v)
      for (int k = 0; k < 3; ++k) base[v][k] = (next() - 0.5f) * 3.1f;
    for (int32_t v = 0; v < vertexCount; v += 5) base[v][1] = (v % 10) ? 0.0f : -0.0f;
    base[side + 3][0] = std::numeric_limits<float>::quiet_NaN();
    base[3 * side + 1][2] = std::numeric_limits<float>::infinity();
    base[2 * side + 5][1] = -std::numeric_limits<float>::infinity();
    std::vector<PlainRing> plain;
    for (int32_t v = 0; v < vertexCount; ++v) plain.push_back(ReadPlainRing(*mesh, v));
    AL::Begin(mesh.get());
    for (int32_t k = 0; k < vertexCount; ++k)
      AL::AddVertex(static_cast<int32_t>((int64_t{k} * 7919) % vertexCount), 1.0f);
    for (int threads : {1, 4}) {
      const CruncherThreads scope(threads);
      QTV_AffectedRings rings;
      rings.Build(mesh.get());
      int32_t wrong = 0;
      for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
        const int32_t v = AL::Vertices()[i].index;
        const std::string difference = RingDifference(rings, i, plain[static_cast<size_t>(v)]);
        if (!difference.empty() && ++wrong <= 3)
          ADD_FAILURE() << grid.what << ", " << threads << " threads: vertex " << v << " differs in its " << difference;
      }
      EXPECT_EQ(wrong, 0) << grid.what << ", " << threads << " threads";
    }
  }
}

}  // namespace
