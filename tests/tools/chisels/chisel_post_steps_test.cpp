// The chisel's post steps on real meshes (triangles with holes, mixed
// polygons, quads) with hidden polygons and vertices: smoothing and unwarp
// read each affected vertex's corners once into rings and must give bit for
// bit what the plain polygon walk gives; the octree refresh finds the leaves
// on the workers and must leave every node as the walk from each moved
// polygon's leaf to the root does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chisel_scene.h"
#include "model/mesh/mesh_fixture.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "strokes/QTV_AffectedNormals.h"
#include "strokes/QTV_AffectedRings.h"
#include "qtv_cruncher_threads.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

using namespace chisel_test;
namespace AL = QTV_AffectedList;

class ChiselPostSteps : public ChiselScene {
 protected:
  // The mesh of a test-data file with its displayed positions pushed off the
  // base by a fixed pseudo-random pattern, every 17th polygon and every 23rd
  // vertex hidden, and two of every three vertices affected with weights
  // from 0.05 to 1.
  // With `octree`, the octree is built over the base shape first.
  std::unique_ptr<QTV_Mesh> Load(const char* file, bool octree = false) {
    // Each file is read once for the whole suite.
    static std::map<std::string, MeshData> files;
    auto found = files.find(file);
    if (found == files.end()) found = files.emplace(file, ReadObj(TestDataPath(file))).first;
    const MeshData& data = found->second;
    if (data.positions.empty()) return nullptr;
    auto mesh = std::make_unique<QTV_Mesh>();
    BuildMesh(mesh.get(), data);
    if (octree) {
      mesh->CalculateNormals(false);
      mesh->GetOctreeContainer().RefitBounds();
    }
    float* p = mesh->GetDisplayedPositions().GetData();
    uint32_t state = 12345u;
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(mesh->GetVertexCount()); ++i) {
      state = state * 1664525u + 1013904223u;
      p[i] += 0.004f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    }
    mesh->CalculateNormals(false);
    QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
    for (int32_t polygon = 0; polygon < mesh->GetPolygonCount(); polygon += 17)
      flags.SetPolygonFlag(polygon, ePolygonFlag_Hidden);
    for (int32_t v = 0; v < flags.GetVertexFlagCount(); v += 23) flags.SetVertexFlag(v, eVertexFlag_Hidden);
    AL::Begin(mesh.get());
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
      if (v % 3 != 0) AL::AddVertex(v, 0.05f + 0.95f * static_cast<float>(v % 20) / 19.0f);
    return mesh;
  }
  // A mirrored grid of `side` × `side` with its morph current, and a bulge
  // chisel on it at full strength, `size` wide on screen, with post smoothing
  // 0.5 and Relative post unwarp 0.35.
  QTV_Mesh* StrokeGrid(const char* name, int side, Driven<QTV_BulgeChisel>& chisel, float size) {
    QTV_Object* grid = AddGrid(name, side);
    QTV_Mesh* mesh = grid->GetMesh();
    MakeCurrentMorphs({grid});
    MirrorAcrossX(mesh, side);
    chisel.meshes = {mesh};
    chisel.SetStrength(1.0f);
    chisel.SetSize(size / chisel.GetOverlayScale());
    *QTV_SharedPostSmoothValue() = 0.5f;
    QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
    return mesh;
  }
};

// Sets the cruncher's thread count for the scope's life.
// A side x side grid with open borders whose heights are small numbers
// drawn from `seed`.
std::unique_ptr<QTV_Mesh> BumpyGrid(int side, uint32_t seed) {
  auto mesh = std::make_unique<QTV_Mesh>();
  MeshData data = QuadGrid(side);
  uint32_t state = seed;
  for (auto& p : data.positions) {
    state = state * 1664525u + 1013904223u;
    p[2] = 0.01f * static_cast<float>(state >> 8) / 16777216.0f;
  }
  BuildMesh(mesh.get(), data);
  mesh->CalculateNormals(false);
  return mesh;
}

// The vertices a list names: all of a grid's, two of every three of a
// file's mesh.
std::vector<int32_t> ListedVertices(int32_t vertexCount, bool fromFile) {
  std::vector<int32_t> order;
  for (int32_t v = 0; v < vertexCount; ++v)
    if (!fromFile || v % 3 != 0) order.push_back(v);
  return order;
}

// Shuffles a list the same way in every run.
void Shuffle(std::vector<int32_t>& order) {
  uint32_t state = 4242u;
  for (size_t k = order.size(); k > 1; --k) {
    state = state * 1664525u + 1013904223u;
    std::swap(order[k - 1], order[(state >> 8) % k]);
  }
}

// Begins the affected list of `mesh` with `order`, weights from 0.02 to 1.
void BeginList(QTV_Mesh* mesh, const std::vector<int32_t>& order) {
  AL::Begin(mesh);
  for (size_t k = 0; k < order.size(); ++k)
    AL::AddVertex(order[k], 0.02f + 0.98f * static_cast<float>(k % 50) / 49.0f);
}

// The cruncher's thread count for a scope, on as many slots as it names.
using CruncherThreads = QTV_TestCruncherThreads;

// How many floats of two arrays differ in their bits (all of the longer
// one's extra floats count).
size_t DifferingFloats(const std::vector<float>& a, const std::vector<float>& b) {
  size_t differing = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) differing += std::memcmp(&a[k], &b[k], sizeof(float)) != 0;
  return differing;
}

TEST_F(ChiselPostSteps, SmoothingAndUnwarpEqualThePolygonWalkOnRealMeshes) {
  const char* const files[] = {"models/bunny/stanford-bunny.obj", "models/beast/beast.obj",
                               "models/spot/spot_quadrangulated.obj"};
  for (const char* file : files) {
    for (int mode : {1, 0}) {
      // The walk on one thread; the rings on one thread and on eight.
      std::vector<float> positions[3], deltas[3];
      int32_t withoutRing = 0;
      for (int gather = 0; gather < 3; ++gather) {
        const CruncherThreads threads(gather == 2 ? 8 : 1);
        std::unique_ptr<QTV_Mesh> mesh = Load(file);
        ASSERT_TRUE(mesh) << file;
        Driven<QTV_BulgeChisel> chisel;
        chisel.SetStrength(1.0f);
        chisel.penPressure = 1.0f;  // full strength outside a stroke too
        *QTV_SharedPostSmoothValue() = 0.5f;
        QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
        chisel.SetUnwarpMode(mode);
        chisel.gatherRings = gather != 0;
        deltas[gather].assign(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
        chisel.PostSmoothAffectedVertices(mesh.get(), deltas[gather].data());
        chisel.PostUnwarpAffectedVertices(mesh.get(), deltas[gather].data());
        positions[gather] = Copy(mesh->GetDisplayedPositions());
        if (gather == 1) {
          QTV_AffectedRings rings;
          rings.Build(mesh.get());
          for (int32_t i = 0; i < AL::Vertices().Count(); ++i) withoutRing += rings.Count(i) < 0;
        }
      }
      for (int gather = 1; gather < 3; ++gather) {
        EXPECT_EQ(positions[gather], positions[0]) << file << " mode " << mode << " run " << gather;
        EXPECT_EQ(deltas[gather], deltas[0]) << file << " mode " << mode << " run " << gather;
      }
      EXPECT_NE(deltas[1], std::vector<float>(deltas[1].size(), 0.0f)) << file;
      // The bunny has vertices of high valence: they keep the polygon walk.
      if (file == files[0]) {
        EXPECT_GT(withoutRing, 0);
      }
    }
  }
}

// The post smoothing is the smoother applied to the entries one after the
// other in list order, each seeing the moves of the entries before it: a
// reference loop of the smoother's own answers gives the same positions and
// deltas bit for bit, for lists in mesh order, reversed, jumping about and
// naming vertices twice, on meshes with hidden parts and on an open grid,
// with and without open-edge reduction, short and long enough for the
// workers, on one, two and eight threads.
// The thread scopes of these cases run the post smoothing on the slots they
// name, whatever count the process's first crunch ran under (the pool keeps
// its crunchers' slot counts; here its top one has one slot): a one-thread
// scope first, then eight, two and eight again. The slots that ran are read
// from the cruncher the smoothing's last crunch (the deltas') used, the one
// the pool hands out next.
TEST_F(ChiselPostSteps, ThreadScopesSmoothOnTheSlotsTheyName) {
  QTV_TestCruncherThreads::LeaveOneSlotCruncherOnTop();
  for (int threads : {1, 8, 2, 8}) {
    const CruncherThreads scope(threads);
    std::unique_ptr<QTV_Mesh> mesh = BumpyGrid(120, 777u);
    const int32_t vertexCount = mesh->GetVertexCount();
    BeginList(mesh.get(), ListedVertices(vertexCount, false));
    Driven<QTV_BulgeChisel> chisel;
    chisel.SetStrength(1.0f);
    chisel.penPressure = 1.0f;
    *QTV_SharedPostSmoothValue() = 0.5f;
    std::vector<float> deltas(3 * static_cast<size_t>(vertexCount), 0.0f);
    chisel.PostSmoothAffectedVertices(mesh.get(), deltas.data());
    TThreadCruncher* used = TThreadCruncher::Acquire();
    const int slots = used->ActiveSlots();
    TThreadCruncher::Release(used);
    EXPECT_EQ(slots, threads);
    AL::Release();
  }
}

TEST_F(ChiselPostSteps, PostSmoothingIsTheSmootherInListOrder) {
  enum Order { kMeshOrder, kReversed, kJumping, kRepeated };
  struct Case {
    const char* file;  // null: a 120 x 120 grid with open borders
    Order order;
    bool openEdges;
  };
  const Case cases[] = {{"models/bunny/stanford-bunny.obj", kMeshOrder, true},
                        {"models/bunny/stanford-bunny.obj", kJumping, true},
                        {"models/spot/spot_quadrangulated.obj", kRepeated, true},
                        {"models/beast/beast.obj", kReversed, true},
                        {nullptr, kMeshOrder, true},
                        {nullptr, kJumping, true},
                        {nullptr, kRepeated, false},
                        {nullptr, kReversed, true}};
  for (const Case& c : cases) {
    for (int threads : {1, 2, 8}) {
      const CruncherThreads scope(threads);
      std::unique_ptr<QTV_Mesh> mesh;
      if (c.file) {
        mesh = Load(c.file);
        ASSERT_TRUE(mesh) << c.file;
      } else {
        mesh = BumpyGrid(120, 777u);
      }
      const int32_t vertexCount = mesh->GetVertexCount();
      // The list: the vertices in the case's order with weights from 0.02 to 1.
      std::vector<int32_t> order = ListedVertices(vertexCount, c.file != nullptr);
      if (c.order == kReversed) std::reverse(order.begin(), order.end());
      if (c.order == kJumping) Shuffle(order);
      if (c.order == kRepeated) {
        // Half the list, with its repeats, stays within the list's capacity
        // (a list never holds more entries than its mesh has vertices).
        const std::vector<int32_t> once(order.begin(), order.begin() + order.size() / 2);
        order.clear();
        for (size_t k = 0; k < once.size(); ++k) {
          order.push_back(once[k]);
          if (k % 2 == 0) order.push_back(once[k]);
          if (k % 7 == 0 && k >= 5) order.push_back(once[k - 5]);
        }
      }
      BeginList(mesh.get(), order);
      const std::vector<float> start = Copy(mesh->GetDisplayedPositions());

      Driven<QTV_BulgeChisel> chisel;
      chisel.SetStrength(1.0f);
      chisel.penPressure = 1.0f;
      chisel.reduceOpenEdgeShrinking = c.openEdges;
      *QTV_SharedPostSmoothValue() = 0.5f;
      std::vector<float> deltas(3 * static_cast<size_t>(vertexCount), 0.0f);
      chisel.PostSmoothAffectedVertices(mesh.get(), deltas.data());
      const std::vector<float> positions = Copy(mesh->GetDisplayedPositions());

      // The reference: the smoother's answer for each entry in turn, scaled
      // and added as the post smoothing documents.
      std::memcpy(mesh->GetDisplayedPositions().GetData(), start.data(), start.size() * sizeof(float));
      const float f = chisel.GetPostStrength() * chisel.GetPostSmooth();
      std::vector<float> expectedDeltas(deltas.size(), 0.0f);
      float* p = mesh->GetDisplayedPositions().GetData();
      for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
        const int32_t v = AL::Vertices()[i].index;
        float t[3];
        chisel.ComputeSmoothedPosition(t, mesh.get(), v, 1.0f);
        const float g = std::min(1.0f, 10.0f * AL::Vertices()[i].weight) * f;
        for (int k = 0; k < 3; ++k) {
          t[k] *= g * 1.0f;
          expectedDeltas[3 * static_cast<size_t>(v) + k] += t[k];
          p[3 * static_cast<size_t>(v) + k] += t[k];
        }
      }
      const std::vector<float> expected = Copy(mesh->GetDisplayedPositions());
      const std::string label = std::string(c.file ? c.file : "grid") + " order " + std::to_string(c.order) +
                                " threads " + std::to_string(threads);
      EXPECT_NE(expected, start) << label;
      EXPECT_EQ(DifferingFloats(expected, positions), 0u) << label;
      EXPECT_EQ(DifferingFloats(expectedDeltas, deltas), 0u) << label;
      AL::Release();
    }
  }
}

// The post smoothing adds each entry's final move (its weight's share, the
// axis locks) to its vertex's delta, carried into the mesh's space, after
// the in-order loop: deltas that held a shape already come out bit for bit
// as adding every move in list order right where it is made, for lists
// naming vertices once and twice (close together and far apart), with
// locked axes, on a rotated and scaled object, with open-edge reduction and
// the shrinking and spreading switches, short lists and lists long enough
// for the workers, on one thread and on eight.
TEST_F(ChiselPostSteps, PostSmoothingAddsEveryMoveToItsDeltaAsInListOrder) {
  enum List { kAll, kHalf, kJumping, kRepeatedClose, kRepeatedFar };
  struct Case {
    const char* name;
    const char* file;  // null: a grid with open borders
    int side;          // the grid's
    List list;
    int lockedAxis;  // -1: none
    bool transformed;
    bool openEdges, shrinking, spreading;
  };
  const Case cases[] = {
      {"plain", nullptr, 120, kAll, -1, false, true, true, false},
      {"short", nullptr, 120, kHalf, -1, false, true, true, false},
      {"locked y", nullptr, 120, kJumping, 1, false, true, true, false},
      {"moved object", nullptr, 120, kJumping, -1, true, true, true, false},
      {"repeats close", nullptr, 120, kRepeatedClose, -1, true, true, true, false},
      {"repeats far", nullptr, 120, kRepeatedFar, 2, true, true, false, true},
      {"no reduction", nullptr, 120, kAll, -1, false, false, false, false},
      {"spreading", "models/beast/beast.obj", 0, kJumping, 0, true, true, false, true},
      {"long repeats", nullptr, 250, kRepeatedFar, -1, false, true, true, false},
      {"bunny repeats", "models/bunny/stanford-bunny.obj", 0, kRepeatedFar, -1, true, true, true, false},
  };
  struct Locks {
    ~Locks() {
      for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = false;
    }
  } locks;
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      const CruncherThreads scope(threads);
      std::unique_ptr<QTV_Mesh> mesh;
      if (c.file) {
        mesh = Load(c.file);
        ASSERT_TRUE(mesh) << c.file;
      } else {
        mesh = BumpyGrid(c.side, 99u);
      }
      if (c.transformed) {
        QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
        const float rotation[16] = {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(rotation, rotation + 16, transform.rotation);
        transform.scale[0] = 2.0f;
        transform.scale[2] = 0.75f;
        transform.UpdateMatrices();
      }
      const int32_t vertexCount = mesh->GetVertexCount();
      std::vector<int32_t> order = ListedVertices(vertexCount, c.file != nullptr);
      if (c.list == kHalf) order.resize(600);
      if (c.list == kJumping || c.list == kRepeatedFar) Shuffle(order);
      if (c.list == kRepeatedClose) {
        const std::vector<int32_t> once(order.begin(), order.begin() + order.size() / 2);
        order.clear();
        for (size_t k = 0; k < once.size(); ++k) {
          order.push_back(once[k]);
          if (k % 3 == 0) order.push_back(once[k]);
        }
      }
      if (c.list == kRepeatedFar) {
        // Two thirds of the list, then its first quarter and its first few
        // again: runs far apart name the same vertices, some three times;
        // and one vertex every 64 entries, in every run.
        order.resize(order.size() * 2 / 3);
        const size_t quarter = order.size() / 4;
        for (size_t k = 0; k < quarter; ++k) order.push_back(order[k]);
        for (size_t k = 0; k < 50; ++k) order.push_back(order[k]);
        const int32_t everywhere = order[order.size() / 2];
        std::vector<int32_t> spread;
        for (size_t k = 0; k < order.size(); ++k) {
          if (k % 64 == 63) spread.push_back(everywhere);
          spread.push_back(order[k]);
        }
        order.swap(spread);
      }
      BeginList(mesh.get(), order);
      for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = axis == c.lockedAxis;
      const std::vector<float> start = Copy(mesh->GetDisplayedPositions());
      // Deltas that already hold a shape, so that the order of the adds shows.
      std::vector<float> startDeltas(3 * static_cast<size_t>(vertexCount));
      for (size_t k = 0; k < startDeltas.size(); ++k)
        startDeltas[k] = 0.001f * static_cast<float>(static_cast<int>((k * 2654435761u) % 2001u) - 1000) / 7.0f;

      Driven<QTV_BulgeChisel> chisel;
      chisel.SetStrength(1.0f);
      chisel.penPressure = 1.0f;
      chisel.reduceOpenEdgeShrinking = c.openEdges;
      chisel.preventShrinking = c.shrinking;
      chisel.preventSpreading = c.spreading;
      *QTV_SharedPostSmoothValue() = 0.5f;
      std::vector<float> deltas = startDeltas;
      chisel.PostSmoothAffectedVertices(mesh.get(), deltas.data());
      const std::vector<float> positions = Copy(mesh->GetDisplayedPositions());

      // The plain route: each entry's move added to its delta and its
      // position as it is made.
      std::memcpy(mesh->GetDisplayedPositions().GetData(), start.data(), start.size() * sizeof(float));
      const float f = chisel.GetPostStrength() * chisel.GetPostSmooth();
      const QTV_DeltaSpace space(mesh.get());
      ASSERT_EQ(space.IsIdentity(), !c.transformed) << c.name;
      std::vector<float> expectedDeltas = startDeltas;
      float* p = mesh->GetDisplayedPositions().GetData();
      for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
        const int32_t v = AL::Vertices()[i].index;
        float t[3];
        chisel.ComputeSmoothedPosition(t, mesh.get(), v, 1.0f);
        const float g = std::min(1.0f, 10.0f * AL::Vertices()[i].weight) * f;
        for (int k = 0; k < 3; ++k) t[k] *= g * (k == c.lockedAxis ? 0.0f : 1.0f);
        space.AddToDelta(expectedDeltas.data() + 3 * static_cast<size_t>(v), t);
        for (int k = 0; k < 3; ++k) p[3 * static_cast<size_t>(v) + k] += t[k];
      }
      const std::vector<float> expected = Copy(mesh->GetDisplayedPositions());
      const std::string label = std::string(c.name) + " threads " + std::to_string(threads);
      EXPECT_NE(expected, start) << label;
      EXPECT_NE(expectedDeltas, startDeltas) << label;
      EXPECT_EQ(DifferingFloats(expected, positions), 0u) << label;
      EXPECT_EQ(DifferingFloats(expectedDeltas, deltas), 0u) << label;
      AL::Release();
    }
  }
}

// The post smoothing adds its moves to the deltas on the workers only when
// its list is long and names every vertex once; a list naming a vertex
// twice anywhere (next to each other, at both ends, far apart, three times)
// adds them in list order. The table's lists against a plain count of each
// vertex's entries, on one thread and on eight.
TEST_F(ChiselPostSteps, PostSmoothingAddsMovesOnTheWorkersOnlyForLongListsNamingEachVertexOnce) {
  struct Case {
    const char* name;
    size_t length;  // of the shuffled list before the repeats
    // Entries that take the vertex of an earlier entry: (entry, earlier).
    std::vector<std::pair<size_t, size_t>> repeats;
  };
  const size_t all = 120 * 120;
  const Case cases[] = {
      {"long, once", all, {}},
      {"short, once", 1500, {}},
      {"just long enough, once", 2048, {}},
      {"just too short, once", 2047, {}},
      {"first two", all, {{1, 0}}},
      {"last two", all, {{all - 1, all - 2}}},
      {"both ends", all, {{all - 1, 0}}},
      {"far apart", all, {{all / 2 + 7, 5}}},
      {"three times", all, {{all / 3, 100}, {all - 3, 100}}},
      {"in each half", all, {{all / 4, all / 4 - 1}, {all * 3 / 4, all - 1}}},
      {"short, twice", 1500, {{1499, 0}}},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      const CruncherThreads scope(threads);
      std::unique_ptr<QTV_Mesh> mesh = BumpyGrid(120, 7u);
      std::vector<int32_t> order = ListedVertices(mesh->GetVertexCount(), false);
      Shuffle(order);
      order.resize(c.length);
      for (const auto& [entry, earlier] : c.repeats) order[entry] = order[earlier];
      // The plain count.
      std::vector<int> named(static_cast<size_t>(mesh->GetVertexCount()), 0);
      bool twice = false;
      for (int32_t v : order) twice = ++named[static_cast<size_t>(v)] > 1 || twice;
      ASSERT_EQ(twice, !c.repeats.empty()) << c.name;
      BeginList(mesh.get(), order);
      ASSERT_EQ(AL::Vertices().Count(), static_cast<int32_t>(order.size())) << c.name;
      Driven<QTV_BulgeChisel> chisel;
      chisel.SetStrength(1.0f);
      chisel.penPressure = 1.0f;
      *QTV_SharedPostSmoothValue() = 0.5f;
      std::vector<float> deltas(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
      // Twice on one chisel: the marks the first smoothing left stay in its table.
      for (int round = 0; round < 2; ++round) {
        const std::vector<float> before = deltas;
        chisel.PostSmoothAffectedVertices(mesh.get(), deltas.data());
        ASSERT_NE(deltas, before) << c.name;
        EXPECT_EQ(chisel.LastSmoothingAddedMovesOnWorkers(), !twice && order.size() >= 2048)
            << c.name << " threads " << threads << " round " << round;
      }
      AL::Release();
    }
  }
}

// Over a stroke the post smoothing keeps its list: the next smoothing tells
// whether its list is the same, entry for entry. The table: a list and then
// another that is the same, or differs in one entry at its start, its end,
// its middle or in a late run, in two swapped entries, or by one entry more
// or less, long lists (on the workers) and short ones, against a plain
// comparison; then the second list once more, which the first smoothing
// must have kept. On one thread and on eight.
TEST_F(ChiselPostSteps, PostSmoothingTellsAListThatStayedTheSame) {
  enum Change { kSame, kOneEntry, kSwapped, kLonger, kShorter };
  struct Case {
    const char* name;
    size_t length;
    Change change;
    size_t at;  // the changed entry (the first of the swapped ones)
  };
  const Case cases[] = {
      {"same", 10000, kSame, 0},          {"first differs", 10000, kOneEntry, 0},
      {"last differs", 10000, kOneEntry, 9999}, {"middle differs", 10000, kOneEntry, 5000},
      {"late run differs", 10000, kOneEntry, 9000}, {"two swapped", 10000, kSwapped, 3},
      {"one more", 10000, kLonger, 0},    {"one fewer", 10000, kShorter, 0},
      {"short, same", 1000, kSame, 0},    {"short, last differs", 1000, kOneEntry, 999},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      const CruncherThreads scope(threads);
      std::unique_ptr<QTV_Mesh> mesh = BumpyGrid(120, 11u);
      std::vector<int32_t> order = ListedVertices(mesh->GetVertexCount(), false);
      Shuffle(order);
      const std::vector<int32_t> first(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(c.length));
      const int32_t outside = order[c.length];  // a vertex the first list does not name
      std::vector<int32_t> second = first;
      if (c.change == kOneEntry) second[c.at] = outside;
      if (c.change == kSwapped) std::swap(second[c.at], second[second.size() - 1 - c.at]);
      if (c.change == kLonger) second.push_back(outside);
      if (c.change == kShorter) second.pop_back();
      Driven<QTV_BulgeChisel> chisel;
      chisel.SetStrength(1.0f);
      chisel.penPressure = 1.0f;
      *QTV_SharedPostSmoothValue() = 0.5f;
      chisel.KeepAffectedRingsByVertex(true);
      chisel.KeepSmoothingNeighbours(true);
      std::vector<float> deltas(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
      const std::vector<int32_t>* lists[] = {&first, &second, &second};
      const bool expected[] = {false, first == second, true};
      for (int round = 0; round < 3; ++round) {
        BeginList(mesh.get(), *lists[round]);
        chisel.InvalidateAffectedRings();
        chisel.PostSmoothAffectedVertices(mesh.get(), deltas.data());
        chisel.InvalidateAffectedRings();
        EXPECT_EQ(chisel.LastSmoothingReusedNeighbours(), expected[round])
            << c.name << " threads " << threads << " round " << round;
      }
      chisel.KeepAffectedRingsByVertex(false);
      chisel.KeepSmoothingNeighbours(false);
      AL::Release();
    }
  }
}

// The in-order loop of the post smoothing keeps the three axes in registers
// and hands each new position on to the next entry's ring: it must move every
// vertex and delta as the smoother taken entry by entry in list order does,
// bit for bit. The table: lists in a Z order like the octree's (nearly every
// entry next to the one before it) and in the mesh's order, shuffled, naming
// vertices twice in a row and a few entries apart, short and long (on the
// workers); open borders with reduction on and off; the shrinking and
// spreading switches, both or neither; hidden polygons; locked axes;
// positions that are not numbers, infinite, or zeros of either sign; an
// isolated vertex and a crowded one (more corners than a ring holds); real
// meshes from the test data; on one thread and on eight.
TEST_F(ChiselPostSteps, PostSmoothingInRegistersEqualsTheSmootherEntryByEntry) {
  enum List { kZOrder, kMeshOrder, kShuffled, kTwiceInARow, kTwiceApart };
  struct Case {
    const char* name;
    const char* file;  // null: a grid with open borders
    int side;          // the grid's
    List list;
    int32_t length;  // the list cut to this many entries; 0: whole
    bool openEdges, shrinking, spreading;
    int lockedAxis;  // -1: none
    bool hidden;     // every 13th polygon hidden (the files' meshes hide their own)
    bool special;    // NaN, infinite and signed zero coordinates
    bool extras;     // an isolated vertex and a fan of more corners than a ring holds
  };
  const Case cases[] = {
      {"z order", nullptr, 90, kZOrder, 0, true, true, false, -1, false, false, false},
      {"z order short", nullptr, 90, kZOrder, 1500, true, true, false, -1, false, false, false},
      {"mesh order", nullptr, 90, kMeshOrder, 0, true, true, false, -1, true, false, false},
      {"shuffled", nullptr, 90, kShuffled, 0, true, true, false, -1, false, false, false},
      {"twice in a row", nullptr, 90, kTwiceInARow, 0, true, true, false, -1, false, false, false},
      {"twice apart", nullptr, 90, kTwiceApart, 0, false, false, false, 0, false, false, false},
      {"no reduction", nullptr, 90, kZOrder, 0, false, true, false, -1, true, false, false},
      {"spreading", nullptr, 90, kZOrder, 0, true, false, true, 1, false, false, false},
      {"both switches", nullptr, 90, kTwiceInARow, 0, true, true, true, -1, false, false, false},
      {"neither switch", nullptr, 90, kZOrder, 0, true, false, false, 2, true, false, false},
      {"special values", nullptr, 90, kZOrder, 0, true, true, false, -1, false, true, false},
      {"special values spreading", nullptr, 90, kShuffled, 0, false, false, true, -1, false, true, false},
      {"special values free", nullptr, 90, kTwiceApart, 0, true, false, false, -1, false, true, false},
      {"isolated and crowded", nullptr, 70, kZOrder, 0, true, true, false, -1, false, false, true},
      {"isolated and crowded short", nullptr, 40, kTwiceInARow, 0, false, false, true, -1, false, false, true},
      {"bunny", "models/bunny/stanford-bunny.obj", 0, kMeshOrder, 0, true, true, false, -1, false, false, false},
      {"spot shuffled", "models/spot/spot_quadrangulated.obj", 0, kShuffled, 0, false, false, true, 0, false, false,
       false},
      {"beast twice", "models/beast/beast.obj", 0, kTwiceInARow, 0, true, true, false, -1, false, true, false},
  };
  struct Locks {
    ~Locks() {
      for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = false;
    }
  } locks;
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      const std::string label = std::string(c.name) + " threads " + std::to_string(threads);
      const CruncherThreads scope(threads);
      std::unique_ptr<QTV_Mesh> mesh;
      int32_t crowded = -1, isolated = -1;
      if (c.file) {
        mesh = Load(c.file);
        ASSERT_TRUE(mesh) << c.file;
        AL::Release();
      } else {
        MeshData data = QuadGrid(c.side);
        uint32_t state = 31u;
        for (auto& p : data.positions) {
          state = state * 1664525u + 1013904223u;
          p[2] = 0.01f * static_cast<float>(state >> 8) / 16777216.0f;
        }
        if (c.extras) {
          // A fan of 12 triangles around a vertex of its own, beside the grid.
          crowded = static_cast<int32_t>(data.positions.size());
          data.positions.push_back({-3.0f, -3.0f, 0.5f});
          for (int k = 0; k < 12; ++k) {
            const float a = 0.5235988f * static_cast<float>(k);
            data.positions.push_back({-3.0f + std::cos(a), -3.0f + std::sin(a), 0.1f * static_cast<float>(k % 3)});
          }
          for (int k = 0; k < 12; ++k) data.polygons.push_back({crowded, crowded + 1 + k, crowded + 1 + (k + 1) % 12});
          isolated = static_cast<int32_t>(data.positions.size());
          data.positions.push_back({-5.0f, 2.0f, 1.0f});
        }
        mesh = std::make_unique<QTV_Mesh>();
        BuildMesh(mesh.get(), data);
        mesh->CalculateNormals(false);
      }
      const int32_t vertexCount = mesh->GetVertexCount();
      if (c.special) {
        // One NaN value throughout (the one the processor makes of 0 × ∞),
        // so that no answer depends on which of two NaNs an operation keeps.
        const float nan = -std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        float* p = mesh->GetDisplayedPositions().GetData();
        for (int32_t v = 0; v < vertexCount; ++v) {
          float* q = p + 3 * static_cast<int64_t>(v);
          if (v % 97 == 5) q[0] = nan;
          if (v % 89 == 7) q[1] = inf;
          if (v % 83 == 3) q[2] = -inf;
          if (v % 7 == 1) q[2] = -0.0f;
          if (v % 11 == 2) q[0] = 0.0f;
          if (v % 13 == 4) q[1] = -0.0f;
        }
        mesh->CalculateNormals(false);
      }
      if (c.hidden) {
        QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
        for (int32_t polygon = 0; polygon < mesh->GetPolygonCount(); polygon += 13)
          flags.SetPolygonFlag(polygon, ePolygonFlag_Hidden);
      }
      std::vector<int32_t> order = ListedVertices(vertexCount, c.file != nullptr);
      if (c.list == kZOrder) {
        // Grid vertices by their interleaved column and row bits, then the others.
        auto key = [&](int32_t v) -> uint64_t {
          if (v >= c.side * c.side) return ~uint64_t{0} - static_cast<uint64_t>(vertexCount - v);
          uint64_t k = 0;
          for (int b = 0; b < 16; ++b)
            k |= static_cast<uint64_t>((v % c.side) >> b & 1) << (2 * b) |
                 static_cast<uint64_t>((v / c.side) >> b & 1) << (2 * b + 1);
          return k;
        };
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
      }
      if (c.list == kShuffled) Shuffle(order);
      if (c.extras) {
        // The fan and the isolated vertex a third of the way into the list.
        std::vector<int32_t> grid, others;
        for (int32_t v : order) (v < c.side * c.side ? grid : others).push_back(v);
        grid.insert(grid.begin() + static_cast<std::ptrdiff_t>(grid.size() / 3), others.begin(), others.end());
        order.swap(grid);
      }
      if (c.list == kTwiceInARow || c.list == kTwiceApart) {
        // Every third vertex again, right after itself or three entries
        // later; within the list's capacity (a list never holds more
        // entries than its mesh has vertices).
        const std::vector<int32_t> once(order.begin(), order.begin() + order.size() * 2 / 3);
        order.clear();
        for (size_t k = 0; k < once.size(); ++k) {
          order.push_back(once[k]);
          if (k % 3 == 0 && c.list == kTwiceInARow) order.push_back(once[k]);
          if (k % 3 == 0 && k >= 3 && c.list == kTwiceApart) order.push_back(once[k - 3]);
        }
      }
      if (c.length > 0 && static_cast<int32_t>(order.size()) > c.length) order.resize(static_cast<size_t>(c.length));
      if (c.extras) {
        ASSERT_NE(std::find(order.begin(), order.end(), crowded), order.end()) << label;
        ASSERT_NE(std::find(order.begin(), order.end(), isolated), order.end()) << label;
      }
      BeginList(mesh.get(), order);
      for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = axis == c.lockedAxis;
      const std::vector<float> start = Copy(mesh->GetDisplayedPositions());
      std::vector<float> startDeltas(3 * static_cast<size_t>(vertexCount));
      for (size_t k = 0; k < startDeltas.size(); ++k)
        startDeltas[k] = 0.001f * static_cast<float>(static_cast<int>((k * 2654435761u) % 2001u) - 1000) / 7.0f;

      Driven<QTV_BulgeChisel> chisel;
      chisel.SetStrength(1.0f);
      chisel.penPressure = 1.0f;
      chisel.reduceOpenEdgeShrinking = c.openEdges;
      chisel.preventShrinking = c.shrinking;
      chisel.preventSpreading = c.spreading;
      *QTV_SharedPostSmoothValue() = 0.5f;
      std::vector<float> deltas = startDeltas;
      chisel.PostSmoothAffectedVertices(mesh.get(), deltas.data());
      const std::vector<float> positions = Copy(mesh->GetDisplayedPositions());

      // The smoother entry by entry, each move added where it is made.
      std::memcpy(mesh->GetDisplayedPositions().GetData(), start.data(), start.size() * sizeof(float));
      const float f = chisel.GetPostStrength() * chisel.GetPostSmooth();
      const QTV_DeltaSpace space(mesh.get());
      std::vector<float> expectedDeltas = startDeltas;
      float* p = mesh->GetDisplayedPositions().GetData();
      for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
        const int32_t v = AL::Vertices()[i].index;
        float t[3];
        chisel.ComputeSmoothedPosition(t, mesh.get(), v, 1.0f);
        const float g = std::min(1.0f, 10.0f * AL::Vertices()[i].weight) * f;
        for (int k = 0; k < 3; ++k) t[k] *= g * (k == c.lockedAxis ? 0.0f : 1.0f);
        space.AddToDelta(expectedDeltas.data() + 3 * static_cast<size_t>(v), t);
        for (int k = 0; k < 3; ++k) p[3 * static_cast<size_t>(v) + k] += t[k];
      }
      const std::vector<float> expected = Copy(mesh->GetDisplayedPositions());
      EXPECT_NE(std::memcmp(expected.data(), start.data(), start.size() * sizeof(float)), 0) << label;
      EXPECT_EQ(DifferingFloats(expected, positions), 0u) << label;
      EXPECT_EQ(DifferingFloats(expectedDeltas, deltas), 0u) << label;
      AL::Release();
    }
  }
}

// The smoothing from the rings follows the smoother's switches as the walk
// does: Prevent Shrinking (the post smoother's start), Prevent Spreading,
// neither, and an open-edge mesh without open-edge reduction.
TEST_F(ChiselPostSteps, SmoothingFromTheRingsFollowsTheSmoothersSwitches) {
  struct Switches {
    bool shrinking, spreading, openEdges;
  };
  const Switches cases[] = {{true, false, true}, {false, true, true}, {false, false, true}, {true, false, false}};
  for (const Switches& c : cases) {
    std::vector<float> positions[2], deltas[2];
    for (int gather = 0; gather < 2; ++gather) {
      std::unique_ptr<QTV_Mesh> mesh = Load("models/beast/beast.obj");
      ASSERT_TRUE(mesh);
      Driven<QTV_BulgeChisel> chisel;
      chisel.SetStrength(1.0f);
      chisel.penPressure = 1.0f;
      *QTV_SharedPostSmoothValue() = 0.5f;
      chisel.preventShrinking = c.shrinking;
      chisel.preventSpreading = c.spreading;
      chisel.reduceOpenEdgeShrinking = c.openEdges;
      chisel.gatherRings = gather != 0;
      deltas[gather].assign(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
      chisel.PostSmoothAffectedVertices(mesh.get(), deltas[gather].data());
      positions[gather] = Copy(mesh->GetDisplayedPositions());
    }
    EXPECT_EQ(positions[1], positions[0]) << c.shrinking << c.spreading << c.openEdges;
    EXPECT_EQ(deltas[1], deltas[0]) << c.shrinking << c.spreading << c.openEdges;
    EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f));
  }
}

// The post steps keep their per-entry storage from list to list without
// clearing it: a chisel whose storage a longer list filled before gives what
// a new chisel gives, on one thread and on eight.
TEST_F(ChiselPostSteps, StorageLeftByALongerListChangesNothing) {
  for (int threads : {1, 8}) {
    const CruncherThreads scope(threads);
    for (int mode : {1, 0}) {
      std::vector<float> positions[2], deltas[2];
      Driven<QTV_BulgeChisel> used;
      int32_t longerCount = 0;
      for (int run = 0; run < 2; ++run) {
        Driven<QTV_BulgeChisel> fresh;
        Driven<QTV_BulgeChisel>& chisel = run == 0 ? fresh : used;
        for (QTV_BulgeChisel* c : {&fresh, &used}) {
          c->SetStrength(1.0f);
          c->penPressure = 1.0f;
          c->SetUnwarpMode(mode);
        }
        *QTV_SharedPostSmoothValue() = 0.5f;
        QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
        if (run == 1) {
          // Every vertex of the bunny first: more entries, other neighbours.
          std::unique_ptr<QTV_Mesh> longer = Load("models/bunny/stanford-bunny.obj");
          ASSERT_TRUE(longer);
          for (int32_t v = 0; v < longer->GetVertexCount(); v += 3) AL::AddVertex(v, 0.5f);
          longerCount = AL::Vertices().Count();
          std::vector<float> scratch(3 * static_cast<size_t>(longer->GetVertexCount()), 0.0f);
          used.PostSmoothAffectedVertices(longer.get(), scratch.data());
          used.PostUnwarpAffectedVertices(longer.get(), scratch.data());
        }
        std::unique_ptr<QTV_Mesh> mesh = Load("models/spot/spot_quadrangulated.obj");
        ASSERT_TRUE(mesh);
        if (run == 1) { ASSERT_LT(AL::Vertices().Count(), longerCount); }
        deltas[run].assign(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
        chisel.PostSmoothAffectedVertices(mesh.get(), deltas[run].data());
        chisel.PostUnwarpAffectedVertices(mesh.get(), deltas[run].data());
        positions[run] = Copy(mesh->GetDisplayedPositions());
      }
      EXPECT_EQ(positions[1], positions[0]) << "threads " << threads << " mode " << mode;
      EXPECT_EQ(deltas[1], deltas[0]) << "threads " << threads << " mode " << mode;
      EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f));
    }
  }
}

TEST_F(ChiselPostSteps, StrokesGiveTheSameShapeOnOneThreadAndOnEight) {
  // A mirrored bulge stroke with post smoothing and Relative post unwarp over
  // most of a 101 × 101 grid: lists long enough for every step's workers.
  constexpr int kGridSide = 101;
  std::vector<float> positions[2], deltas[2];
  for (int run = 0; run < 2; ++run) {
    const CruncherThreads threads(run == 0 ? 1 : 8);
    Driven<QTV_BulgeChisel> chisel;
    QTV_Mesh* mesh = StrokeGrid(run == 0 ? "One" : "Eight", kGridSide, chisel, 0.8f);
    ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
    for (int step = 1; step <= 3; ++step) chisel.OnMotion(nullptr, 0.02f * static_cast<float>(step), 0.0f);
    EXPECT_GT(AL::Vertices().Count(), 4096);
    chisel.OnMouse(nullptr, 0, 1, 0.06f, 0.0f);
    positions[run] = Copy(mesh->GetDisplayedPositions());
    deltas[run] = Deltas(mesh);
  }
  EXPECT_EQ(positions[1], positions[0]);
  EXPECT_EQ(deltas[1], deltas[0]);
  EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f));
}

// A mirrored stroke over a list long enough for the workers, on a curved
// grid (its normals lean along x), post steps off: each entry's partner gets
// the entry's displacement with x negated, a vertex on the plane none along
// x, a locked axis nothing, and the positions move by the deltas (summed
// step by step, the deltas' sum apart), on one thread and on eight.
TEST_F(ChiselPostSteps, MirroredLongListsCommitEveryEntryAndItsPartner) {
  constexpr int kGridSide = 101;
  struct Case {
    int threads;
    int lockedAxis;  // -1: none
  };
  for (const Case c : {Case{1, -1}, Case{8, -1}, Case{8, 1}}) {
    const std::string where = "threads " + std::to_string(c.threads) + " lock " + std::to_string(c.lockedAxis);
    const CruncherThreads threads(c.threads);
    Driven<QTV_BulgeChisel> chisel;
    QTV_Mesh* mesh = StrokeGrid("Curved", kGridSide, chisel, 0.9f);
    *QTV_SharedPostSmoothValue() = 0.0f;
    QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
    for (QTV_VertexMap3D* shape : {&mesh->GetBasePositions(), &mesh->GetDisplayedPositions()})
      for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
        float* p = (*shape)[v];
        p[2] = 0.4f * p[0] * p[0] + 0.1f * p[0] + 0.2f * p[1];
      }
    mesh->CalculateNormals(false);
    for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = axis == c.lockedAxis;
    ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
    for (int step = 1; step <= 2; ++step) {
      chisel.OnMotion(nullptr, 0.0f, 0.03f * static_cast<float>(step));
      EXPECT_GT(AL::Vertices().Count(), 2 * 2048) << where;  // the entries and their partners
    }
    chisel.OnMouse(nullptr, 0, 1, 0.0f, 0.06f);
    for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = false;
    const std::vector<float> deltas = Deltas(mesh);
    const QTV_VertexMap3D& base = mesh->GetBasePositions();
    const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    int32_t moved = 0, leaning = 0;
    for (int row = 0; row < kGridSide; ++row)
      for (int column = kGridSide / 2; column < kGridSide; ++column) {
        const int32_t v = row * kGridSide + column, mirror = row * kGridSide + kGridSide - 1 - column;
        const float* d = &deltas[3 * static_cast<size_t>(v)];
        const float* m = &deltas[3 * static_cast<size_t>(mirror)];
        if (v == mirror) {
          ASSERT_EQ(d[0], 0.0f) << where << ", column " << column << " row " << row;
        } else {
          ASSERT_EQ(m[0], -d[0]) << where << ", column " << column << " row " << row;
          ASSERT_EQ(m[1], d[1]) << where << ", column " << column << " row " << row;
          ASSERT_EQ(m[2], d[2]) << where << ", column " << column << " row " << row;
        }
        if (c.lockedAxis >= 0) {
          ASSERT_EQ(d[c.lockedAxis], 0.0f) << where;
        }
        moved += d[2] != 0.0f;
        leaning += d[0] != 0.0f;
      }
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
      for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(positions[v][k], base[v][k] + deltas[3 * static_cast<size_t>(v) + k], 1e-6f)
            << where << ", vertex " << v;
    EXPECT_GT(moved, 2048) << where;
    EXPECT_GT(leaning, 2048) << where;
  }
}

// A stroke keeps its post steps' rings by vertex over its iterations: a
// moving stroke reads only the vertices it reaches anew and gives bit for bit
// the shape of the polygon walk; the next stroke starts from nothing.
TEST_F(ChiselPostSteps, AStrokeReadsTheRingsOfNewVerticesOnlyAndKeepsTheWalksShape) {
  constexpr int kGridSide = 101;
  std::vector<float> positions[2], deltas[2];
  for (int gather = 0; gather < 2; ++gather) {
    const CruncherThreads threads(8);
    Driven<QTV_BulgeChisel> chisel;
    QTV_Mesh* mesh = StrokeGrid(gather == 0 ? "Walk" : "Rings", kGridSide, chisel, 0.5f);
    chisel.gatherRings = gather != 0;
    for (int stroke = 0; stroke < 2; ++stroke) {
      ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
      const int32_t first = AL::Vertices().Count();
      if (gather == 1) {
        EXPECT_EQ(chisel.AffectedRingsLastRead(), first) << "stroke " << stroke;
      }
      int64_t read = 0, entries = 0;
      for (int step = 1; step <= 6; ++step) {
        chisel.OnMotion(nullptr, 0.03f * static_cast<float>(step), 0.015f * static_cast<float>(step));
        read += chisel.AffectedRingsLastRead();
        entries += AL::Vertices().Count();
      }
      if (gather == 1) {
        EXPECT_GT(read, 0) << "stroke " << stroke;
        EXPECT_LT(read, entries / 4) << "stroke " << stroke;
      }
      chisel.OnMouse(nullptr, 0, 1, 0.18f, 0.09f);
    }
    positions[gather] = Copy(mesh->GetDisplayedPositions());
    deltas[gather] = Deltas(mesh);
  }
  EXPECT_EQ(positions[1], positions[0]);
  EXPECT_EQ(deltas[1], deltas[0]);
  EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f));
}

// The Relative unwarp called without rings builds them together with its
// preparation of the neighbours: bit for bit what the polygon walk gives,
// under every setting the passes read, on long lists (the workers) and with
// the entries that have no ring (the bunny's and the beast's).
TEST_F(ChiselPostSteps, RelativeUnwarpBuildingItsRingsEqualsTheWalkOnRealMeshes) {
  struct Case {
    const char* name;
    float retainShape;
    int lockedAxis;  // -1: none
    bool meshSpace;  // the object rotated and stretched, deltas in its space
    bool keepPositions;
    float amount;
  };
  const Case cases[] = {
      {"plain", 0.0f, -1, false, true, 1.0f},         {"retain shape", 0.5f, -1, false, true, 1.0f},
      {"locked y", 0.0f, 1, false, true, 1.0f},       {"mesh space", 0.0f, -1, true, true, 1.0f},
      {"positions kept aside", 0.0f, -1, false, false, 1.0f}, {"one short pass", 0.0f, -1, false, true, 0.05f},
  };
  struct Locks {
    ~Locks() {
      for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = false;
    }
  } locks;
  const CruncherThreads threads(8);
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const float up[3] = {0.0f, 0.0f, 1.0f};
  for (const char* file : {"models/beast/beast.obj", "models/bunny/stanford-bunny.obj"}) {
    for (const Case& c : cases) {
      // The walk, then the rings.
      std::vector<float> positions[2], deltas[2];
      for (int run = 0; run < 2; ++run) {
        std::unique_ptr<QTV_Mesh> mesh = Load(file);
        ASSERT_TRUE(mesh) << file;
        ASSERT_GE(AL::Vertices().Count(), 4096);
        if (c.meshSpace) {
          QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
          const float rotation[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
          std::copy(rotation, rotation + 16, transform.rotation);
          transform.scale[0] = 2.0f;
          transform.UpdateMatrices();
        }
        for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = axis == c.lockedAxis;
        QTV_Deformer_Unwarper_Base base;
        base.SetUnwarpMode(1);
        base.retainShape = c.retainShape;
        base.gatherRings = run != 0;
        deltas[run].assign(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
        base.ApplyPostUnwarp(mesh.get(), deltas[run].data(), c.amount, c.retainShape > 0.0f ? up : nullptr,
                             c.keepPositions, c.meshSpace);
        positions[run] = Copy(mesh->GetDisplayedPositions());
      }
      EXPECT_EQ(positions[1], positions[0]) << file << " " << c.name;
      EXPECT_EQ(deltas[1], deltas[0]) << file << " " << c.name;
      EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f)) << file << " " << c.name;
    }
  }
}

// The post steps of a stroke whose list moves over a real mesh (a slab of
// the mesh sliding along x, staying, and coming back), with the rings kept
// by vertex as a stroke keeps them: the smoothing reads its neighbours from
// the kept rings, the rings of the entries that stay are not read again,
// and every iteration gives bit for bit what the polygon walk gives, on one
// thread and on eight, Relative and Absolute, with and without open-edge
// reduction.
TEST_F(ChiselPostSteps, AMovingListOnRealMeshesKeepsTheWalksShape) {
  struct Case {
    const char* file;
    int mode;
    bool openEdges;
  };
  const Case cases[] = {{"models/bunny/stanford-bunny.obj", 1, true},
                        {"models/beast/beast.obj", 1, true},
                        {"models/beast/beast.obj", 0, false},
                        {"models/spot/spot_quadrangulated.obj", 1, true}};
  // The slab's start along x, as a share of the mesh's width: it moves a
  // little each iteration, stays, and comes back.
  const float starts[] = {0.30f, 0.32f, 0.34f, 0.34f, 0.36f, 0.33f, 0.30f, 0.45f};
  for (const Case& c : cases) {
    std::vector<float> positions[3], deltas[3];
    for (int run = 0; run < 3; ++run) {
      // The walk on one thread; the kept rings on one thread and on eight.
      const CruncherThreads threads(run == 2 ? 8 : 1);
      std::unique_ptr<QTV_Mesh> mesh = Load(c.file);
      ASSERT_TRUE(mesh) << c.file;
      const float* p = mesh->GetDisplayedPositions().GetData();
      float low = p[0], high = p[0];
      for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
        low = std::min(low, p[3 * v]);
        high = std::max(high, p[3 * v]);
      }
      Driven<QTV_BulgeChisel> chisel;
      chisel.SetStrength(1.0f);
      chisel.penPressure = 1.0f;
      *QTV_SharedPostSmoothValue() = 0.5f;
      QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
      chisel.SetUnwarpMode(c.mode);
      chisel.reduceOpenEdgeShrinking = c.openEdges;
      chisel.gatherRings = run != 0;
      chisel.KeepAffectedRingsByVertex(true);
      chisel.KeepSmoothingNeighbours(true);
      deltas[run].assign(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
      int64_t read = 0, entries = 0;
      int reused = 0;
      float last = -1.0f;
      for (float start : starts) {
        // The slab's vertices by the shape as it is now, every 5th left out,
        // with the weights of Load's list; a slab that stays keeps its list.
        const float from = low + start * (high - low), to = from + 0.35f * (high - low);
        if (start != last) {
          AL::Begin(mesh.get());
          for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
            if (v % 5 != 0 && p[3 * v] >= from && p[3 * v] <= to)
              AL::AddVertex(v, 0.05f + 0.95f * static_cast<float>(v % 20) / 19.0f);
        }
        last = start;
        ASSERT_GT(AL::Vertices().Count(), 100) << c.file;
        chisel.InvalidateAffectedRings();
        chisel.PostSmoothAffectedVertices(mesh.get(), deltas[run].data());
        chisel.PostUnwarpAffectedVertices(mesh.get(), deltas[run].data());
        chisel.InvalidateAffectedRings();
        read += chisel.AffectedRingsLastRead();
        entries += AL::Vertices().Count();
        reused += chisel.LastSmoothingReusedNeighbours();
      }
      if (run != 0) {
        // The rings of the entries that stayed were kept, those of a list
        // that stayed the same all of them.
        EXPECT_LT(read, entries / 2) << c.file << " run " << run;
        EXPECT_GE(reused, 1) << c.file << " run " << run;
      }
      chisel.KeepAffectedRingsByVertex(false);
      chisel.KeepSmoothingNeighbours(false);
      positions[run] = Copy(mesh->GetDisplayedPositions());
    }
    for (int run = 1; run < 3; ++run) {
      EXPECT_EQ(positions[run], positions[0]) << c.file << " mode " << c.mode << " run " << run;
      EXPECT_EQ(deltas[run], deltas[0]) << c.file << " mode " << c.mode << " run " << run;
    }
    EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f)) << c.file;
  }
}

// A dab whose list stays as it was keeps its smoothing neighbours from
// iteration to iteration; a dab that moves, or another mesh of the stroke,
// picks them anew. Either way the stroke gives bit for bit the polygon
// walk's shape.
TEST_F(ChiselPostSteps, AStillDabKeepsItsSmoothingNeighboursAndTheWalksShape) {
  constexpr int kGridSide = 101;
  const float motions[] = {0.0f, 0.0f, 0.0f, 0.06f, 0.06f, 0.06f, 0.0f, 0.0f};  // the pointer's x
  auto listNow = [] {
    std::vector<int32_t> list;
    for (int32_t i = 0; i < AL::Vertices().Count(); ++i) list.push_back(AL::Vertices()[i].index);
    return list;
  };
  for (int meshCount : {1, 2}) {
    std::vector<float> positions[2][2], deltas[2][2];
    for (int gather = 0; gather < 2; ++gather) {
      const CruncherThreads threads(8);
      Driven<QTV_BulgeChisel> chisel;
      QTV_Mesh* meshes[2] = {StrokeGrid(gather == 0 ? "Walk" : "Rings", kGridSide, chisel, 0.8f), nullptr};
      if (meshCount == 2) {
        QTV_Object* other = AddGrid(gather == 0 ? "Walk 2" : "Rings 2", kGridSide);
        meshes[1] = other->GetMesh();
        QTV_MeshMorphContainer& container = meshes[1]->GetMorphContainer();
        container.SetCurrentMorph(container.CreateMorph(container.GetMorphGroup()));
        chisel.meshes = {meshes[0], meshes[1]};
      }
      chisel.gatherRings = gather != 0;
      ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
      EXPECT_GT(AL::Vertices().Count(), 4096);
      std::vector<int32_t> last = listNow();
      int reused = 0;
      for (float x : motions) {
        chisel.OnMotion(nullptr, x, 0.0f);
        const std::vector<int32_t> now = listNow();
        // Two meshes take turns with their lists: nothing is kept for the other.
        EXPECT_EQ(chisel.LastSmoothingReusedNeighbours(), gather == 1 && meshCount == 1 && now == last)
            << "meshes " << meshCount << " x " << x;
        reused += chisel.LastSmoothingReusedNeighbours();
        last = now;
      }
      if (gather == 1 && meshCount == 1) {
        EXPECT_GE(reused, 1);
      }
      chisel.OnMouse(nullptr, 0, 1, 0.0f, 0.0f);
      for (int k = 0; k < meshCount; ++k) {
        positions[gather][k] = Copy(meshes[k]->GetDisplayedPositions());
        deltas[gather][k] = Deltas(meshes[k]);
      }
      // The next stroke starts without the kept neighbours.
      ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
      EXPECT_FALSE(chisel.LastSmoothingReusedNeighbours());
      chisel.OnMouse(nullptr, 0, 1, 0.0f, 0.0f);
    }
    for (int k = 0; k < meshCount; ++k) {
      EXPECT_EQ(positions[1][k], positions[0][k]) << "meshes " << meshCount << " mesh " << k;
      EXPECT_EQ(deltas[1][k], deltas[0][k]) << "meshes " << meshCount << " mesh " << k;
      EXPECT_NE(deltas[0][k], std::vector<float>(deltas[0][k].size(), 0.0f)) << "meshes " << meshCount << " mesh " << k;
    }
  }
}

TEST_F(ChiselPostSteps, RingsListEveryCornerWithItsTags) {
  // Two quads sharing the edge 1-4 of a 3 × 2 grid; quad 1 hidden, vertex 2 hidden.
  std::unique_ptr<QTV_Mesh> mesh(MakeMesh(6, {{0, 1, 4, 3}, {1, 2, 5, 4}}));
  mesh->GetFlagsContainer().SetPolygonFlag(1, ePolygonFlag_Hidden);
  mesh->GetFlagsContainer().SetVertexFlag(2, eVertexFlag_Hidden);
  AL::Begin(mesh.get());
  AL::AddVertex(1, 1.0f);
  QTV_AffectedRings rings;
  rings.Build(mesh.get());
  ASSERT_EQ(rings.Count(0), 8);
  const std::vector<int32_t> corners(rings.Corners(0), rings.Corners(0) + 8);
  EXPECT_EQ(corners, (std::vector<int32_t>{0, 1, 4, 3, 1, 2, 5, 4}));
  using R = QTV_AffectedRings;
  const uint8_t open = R::kOpenEdge;
  const std::vector<uint8_t> tags(rings.Tags(0), rings.Tags(0) + 8);
  const std::vector<uint8_t> expected = {
      open, R::kSelf, 0, 0, uint8_t(R::kHiddenPolygon | R::kSelf), uint8_t(R::kHiddenPolygon | R::kHiddenCorner | open),
      R::kHiddenPolygon, R::kHiddenPolygon};
  EXPECT_EQ(tags, expected);
  EXPECT_TRUE(rings.OnOpenEdge(0));
  rings.Build(mesh.get(), false);
  EXPECT_EQ(rings.Count(0), -1);
}

TEST_F(ChiselPostSteps, OctreeRefreshOnTheWorkersGrowsEveryPathOfAMovedPolygon) {
  // The refresh alone scans on the workers; at the end of an iteration the
  // scan runs along with the normals' vertex pass.
  for (bool afterIteration : {false, true}) {
    for (int threads : {1, 8}) {
      const CruncherThreads scope(threads);
      std::unique_ptr<QTV_Mesh> mesh = Load("models/bunny/stanford-bunny.obj", true);
      ASSERT_TRUE(mesh);
      QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
      ASSERT_TRUE(octree.IsBuilt());
      ASSERT_GE(AL::Vertices().Count(), 4096);  // long enough for the workers
      // The normals as the iteration's end makes them (it makes them again from
      // the same positions: the post steps are off and move nothing).
      *QTV_SharedPostSmoothValue() = 0.0f;
      QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
      RecalculateAffectedNormals(mesh.get(), mesh->GetPolygonNormals(), mesh->GetVertexNormals());
      const std::vector<float> shape = Copy(mesh->GetDisplayedPositions());
      const std::string where = std::string(afterIteration ? "after the iteration" : "refresh alone") + ", threads " +
                                std::to_string(threads);
      const std::map<const OctreeNode*, OctreeNodeState> before = OctreeStates(octree);
      // Another user of the marks left every node marked: the refresh clears
      // them all before it walks (a stale mark would end a walk early).
      auto markAll = [](auto& self, OctreeNode* node) -> void {
        if (!node) return;
        node->mark = true;
        for (OctreeNode* child : node->children) self(self, child);
      };
      markAll(markAll, octree.GetRootNode());
      const std::map<const OctreeNode*, OctreeNodeState> expected = RefreshedOctree(mesh.get());
      Driven<QTV_BulgeChisel> chisel;
      if (afterIteration) {
        chisel.AfterDeformMesh(mesh.get());
        ASSERT_EQ(Copy(mesh->GetDisplayedPositions()), shape);
      } else {
        chisel.RefreshOctree(mesh.get());
      }
      int grown = 0;
      for (const auto& [node, state] : expected) {
        const OctreeNodeState actual = StateOf(node);
        for (int k = 0; k < 12; ++k) ASSERT_EQ(actual.box[k], state.box[k]) << where << ", node depth " << node->depth;
        EXPECT_EQ(actual.mark, state.mark) << where;
        EXPECT_EQ(actual.flags, state.flags) << where;
        grown += std::memcmp(actual.box, before.at(node).box, sizeof(actual.box)) != 0;
      }
      EXPECT_GT(grown, 1) << where;  // the moved shape left some boxes
    }
  }
}

}  // namespace

// The idle pass makes a stroke's storage ahead (the displacement scratch, the
// mark tables, the rings, smoothing and unwarp storage with their pages in
// use): strokes after it give bit for bit the shape and deltas of strokes
// without it, on one thread and on eight, with an idle pass between strokes
// and one in the middle of a stroke (which must leave the stroke's kept
// storage alone); lists longer than the storage made ahead grow it.
TEST_F(ChiselPostSteps, StrokesAfterTheIdlePreparationGiveTheSameShape) {
  constexpr int kGridSide = 201;
  for (int threads : {1, 8}) {
    const CruncherThreads scope(threads);
    for (float size : {0.3f, 0.9f}) {
      std::vector<float> positions[2], deltas[2];
      for (int prepared = 0; prepared < 2; ++prepared) {
        Driven<QTV_BulgeChisel> chisel;
        QTV_Mesh* mesh = StrokeGrid(prepared == 0 ? "Plain" : "Prepared", kGridSide, chisel, size);
        for (int stroke = 0; stroke < 2; ++stroke) {
          if (prepared == 1) chisel.OnIdle(mesh, nullptr);
          ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
          for (int step = 1; step <= 4; ++step) {
            if (prepared == 1 && step == 2) chisel.OnIdle(mesh, nullptr);
            chisel.OnMotion(nullptr, 0.03f * static_cast<float>(step), 0.01f * static_cast<float>(step));
          }
          if (size > 0.5f) {
            EXPECT_GT(static_cast<size_t>(AL::Vertices().Count()), QTV_Chisel::PreparedEntries(mesh->GetVertexCount()));
          }
          chisel.OnMouse(nullptr, 0, 1, 0.12f, 0.04f);
        }
        positions[prepared] = Copy(mesh->GetDisplayedPositions());
        deltas[prepared] = Deltas(mesh);
      }
      EXPECT_EQ(positions[1], positions[0]) << "threads " << threads << " size " << size;
      EXPECT_EQ(deltas[1], deltas[0]) << "threads " << threads << " size " << size;
      EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f));
    }
  }
}

// The post steps on real meshes after the storage was made ahead for the
// mesh equal those of a chisel that made nothing ahead, for lists shorter
// and longer than what was made.
TEST_F(ChiselPostSteps, PostStepsAfterTheIdlePreparationEqualThoseWithoutOnRealMeshes) {
  for (const char* file : {"models/beast/beast.obj", "models/bunny/stanford-bunny.obj"}) {
    for (int every : {1, 29}) {
      for (int mode : {1, 0}) {
        std::vector<float> positions[2], deltas[2];
        for (int prepared = 0; prepared < 2; ++prepared) {
          const CruncherThreads threads(8);
          std::unique_ptr<QTV_Mesh> mesh = Load(file);
          ASSERT_TRUE(mesh) << file;
          if (every > 1) {
            AL::Begin(mesh.get());
            for (int32_t v = 0; v < mesh->GetVertexCount(); v += every) AL::AddVertex(v, 0.7f);
          }
          Driven<QTV_BulgeChisel> chisel;
          chisel.SetStrength(1.0f);
          chisel.penPressure = 1.0f;
          *QTV_SharedPostSmoothValue() = 0.5f;
          QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
          chisel.SetUnwarpMode(mode);
          if (prepared == 1) chisel.PrepareStrokeStorage(mesh.get());
          deltas[prepared].assign(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
          chisel.PostSmoothAffectedVertices(mesh.get(), deltas[prepared].data());
          chisel.PostUnwarpAffectedVertices(mesh.get(), deltas[prepared].data());
          positions[prepared] = Copy(mesh->GetDisplayedPositions());
        }
        EXPECT_EQ(positions[1], positions[0]) << file << " every " << every << " mode " << mode;
        EXPECT_EQ(deltas[1], deltas[0]) << file << " every " << every << " mode " << mode;
        EXPECT_NE(deltas[0], std::vector<float>(deltas[0].size(), 0.0f)) << file;
      }
    }
  }
}

namespace {

// The refresh along with the normals, iteration after iteration of a list
// that moves over the mesh, while polygons that the earlier iterations
// reached are hidden between them: each iteration leaves every node as the
// walk from each visible polygon of its own entries does (nothing of an
// earlier iteration's polygons, leaves or boxes is taken over), and the
// normals are those of a recalculation on its own.
TEST_F(ChiselPostSteps, OctreeRefreshAlongTheNormalsFollowsAMovingListAndNewlyHiddenPolygons) {
  for (int threads : {1, 8}) {
    const CruncherThreads scope(threads);
    std::unique_ptr<QTV_Mesh> mesh = Load("models/bunny/stanford-bunny.obj", true);
    ASSERT_TRUE(mesh);
    *QTV_SharedPostSmoothValue() = 0.0f;
    QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
    QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
    ASSERT_TRUE(octree.IsBuilt());
    const int32_t vertexCount = mesh->GetVertexCount();
    Driven<QTV_BulgeChisel> chisel;
    int grownIterations = 0;
    for (int iteration = 0; iteration < 4; ++iteration) {
      const std::string where = "iteration " + std::to_string(iteration) + ", threads " + std::to_string(threads);
      // A band of a third of the vertices, a sixth further each iteration,
      // pushed outwards a little.
      AL::Begin(mesh.get());
      const int32_t first = iteration * vertexCount / 6, count = vertexCount / 3;
      for (int32_t i = 0; i < count; ++i) AL::AddVertex((first + i) % vertexCount, 1.0f);
      ASSERT_GE(AL::Vertices().Count(), 4096) << where;  // long enough for the workers
      float* p = mesh->GetDisplayedPositions().GetData();
      for (int32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) p[3 * static_cast<int64_t>((first + i) % vertexCount) + k] *= 1.002f;
      // Some of the polygons the last iteration reached are hidden now.
      if (iteration > 0)
        for (int32_t polygon = iteration; polygon < mesh->GetPolygonCount(); polygon += 11)
          mesh->GetFlagsContainer().SetPolygonFlag(polygon, ePolygonFlag_Hidden);
      // The normals on their own, then the iteration's end makes them again
      // from the same positions.
      auto* alone = new QTV_VertexMap3D;
      alone->SetCount(mesh->GetPolygonCount(), true, true);
      auto* aloneVertices = new QTV_VertexMap3D;
      aloneVertices->SetCount(vertexCount, true, true);
      std::copy(mesh->GetPolygonNormals().GetData(), mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonCount(),
                alone->GetData());
      std::copy(mesh->GetVertexNormals().GetData(), mesh->GetVertexNormals().GetData() + 3 * vertexCount,
                aloneVertices->GetData());
      RecalculateAffectedNormals(mesh.get(), *alone, *aloneVertices);
      const std::map<const OctreeNode*, OctreeNodeState> before = OctreeStates(octree);
      const std::map<const OctreeNode*, OctreeNodeState> expected = RefreshedOctree(mesh.get());
      chisel.AfterDeformMesh(mesh.get());
      EXPECT_EQ(Copy(mesh->GetPolygonNormals()), Copy(*alone)) << where;
      EXPECT_EQ(Copy(mesh->GetVertexNormals()), Copy(*aloneVertices)) << where;
      delete alone;
      delete aloneVertices;
      int grown = 0, wrong = 0;
      for (const auto& [node, state] : expected) {
        const OctreeNodeState actual = StateOf(node);
        if (!(actual == state)) ++wrong;
        grown += std::memcmp(actual.box, before.at(node).box, sizeof(actual.box)) != 0;
      }
      EXPECT_EQ(wrong, 0) << where;
      grownIterations += grown > 0;
    }
    EXPECT_GE(grownIterations, 3) << threads;  // the moved points left some boxes
  }
}

}  // namespace
