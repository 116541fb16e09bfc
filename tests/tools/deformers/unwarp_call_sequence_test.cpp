// The Relative post unwarp with prepared neighbours (in blocks of four
// entries, padded as far as the passes read them) over a sequence of calls
// on one unwarp base: lists that move, jump, come back, repeat a vertex,
// hold a vertex with too many corners for a ring, with Retain Shape, with the
// positions restored. Every call must give bit for bit the positions, deltas
// and normals the polygon walk gives.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "deformers/QTV_Deformer_Unwarper.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"

namespace unwarp_call_sequence {

namespace AL = QTV_AffectedList;

constexpr int kGridSide = 90;

// A kGridSide × kGridSide grid of quads with three more triangles at (20, 20), whose
// vertex then has more corners than a ring holds; the displayed positions are
// pushed off the base by a fixed pseudo-random pattern.
std::unique_ptr<QTV_Mesh> Grid() {
  MeshData data = QuadGrid(kGridSide);
  const int fan = 20 * kGridSide + 20;
  for (int t = 0; t < 3; ++t) data.polygons.push_back({fan, fan + 1 + t, fan + kGridSide + t});
  auto mesh = std::make_unique<QTV_Mesh>();
  BuildMesh(mesh.get(), data);
  float* p = mesh->GetDisplayedPositions().GetData();
  uint32_t state = 987u;
  for (int64_t i = 0; i < 3 * static_cast<int64_t>(mesh->GetVertexCount()); ++i) {
    state = state * 1664525u + 1013904223u;
    p[i] += (i % 3 == 2 ? 2.0f : 0.3f) * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
  }
  mesh->CalculateNormals(false);
  return mesh;
}

// The vertices of the columns [x0, x1) and rows [y0, y1), row by row, with
// weights from 0.05 to 1.
struct Block {
  int x0, x1, y0, y1;
};

struct Call {
  std::vector<Block> blocks;
  std::vector<int> extra;  // listed after the blocks (again, for a vertex already in one)
  // Listed last, with their own weights.
  std::vector<std::pair<int, float>> weighted = {};
};

void Affect(QTV_Mesh* mesh, const Call& call) {
  AL::Begin(mesh);
  for (const Block& b : call.blocks)
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) {
        const int v = y * kGridSide + x;
        AL::AddVertex(v, 0.05f + 0.95f * static_cast<float>(v % 20) / 19.0f);
      }
  for (int v : call.extra) AL::AddVertex(v, 0.7f);
  for (const auto& [v, weight] : call.weighted) AL::AddVertex(v, weight);
}

struct Case {
  const char* name;
  std::vector<Call> calls;
  float retainShape;
  bool keepPositions;
  bool meshSpace;
  int threads;
  // Bit a set: axis a locked during the calls.
  int locks = 0;
};

using CruncherThreads = QTV_TestCruncherThreads;

// What a case's calls leave after each one: the displayed positions, the
// deltas and the vertex normals. The passes walk the polygons, or gather the
// rings in four or (where the processor has them) eight lanes; a transformed
// grid is turned a quarter about z and stretched along x.
struct Passes {
  std::vector<std::vector<float>> positions, deltas, normals;
  // The per-vertex scales of the listed vertices, in list order.
  std::vector<std::vector<float>> scales;
};

// Changes a case's grid before its calls: the mesh just built, and its
// displayed positions (three floats a vertex).
using GridChange = void (*)(QTV_Mesh* mesh, float* positions);
// Changes the grid before call `call` of a case (from the second on).
using CallChange = void (*)(QTV_Mesh* mesh, size_t call);

// Storage that ends where a page the process may not read begins: a read
// past its end stops the test.
class GuardedFloats {
 public:
  explicit GuardedFloats(size_t count) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = (count * sizeof(float) + page - 1) / page * page;
    size_ = bytes + page;
    void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return;
    base_ = static_cast<char*>(at);
    if (mprotect(base_ + bytes, page, PROT_NONE) != 0) return;
    data_ = reinterpret_cast<float*>(base_ + bytes) - count;
  }
  ~GuardedFloats() {
    if (base_) munmap(base_, size_);
  }
  GuardedFloats(const GuardedFloats&) = delete;
  GuardedFloats& operator=(const GuardedFloats&) = delete;
  float* Data() const { return data_; }

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
  float* data_ = nullptr;
};

// An unwarp whose weights are its own function of the entries' weights
// when `shaped` (the plain weights otherwise).
class ShapedWeights : public QTV_Deformer_Unwarper_Base {
 public:
  explicit ShapedWeights(bool shaped) : shaped_(shaped) {}
  float GetUnwarpWeight(float weight) override {
    return shaped_ ? (weight < 0.5f ? 0.0f : std::sqrt(weight) * 1.7f) : weight;
  }

 private:
  bool shaped_;
};

// An unwarp that declares the base's own weights and Retain Shape, and one
// of a class derived from it (which may answer otherwise).
class PlainUnwarper : public QTV_Deformer_Unwarper_Base {
 public:
  PlainUnwarper() { DeclarePlainAnswers(this); }
};
class BelowPlainUnwarper : public PlainUnwarper {};

// How the passes have the weights and Retain Shape: from an object that
// overrides the weights (asked for every entry), or from one with the base's
// own answers, worked out inline or asked.
enum class Answers { kOverridden, kPlainInline, kPlainAsked };

Passes RunCase(const Case& c, bool gatherRings, bool wideLanes, bool transformed, GridChange change = nullptr,
               bool guarded = false, bool shapedWeights = false, Answers answers = Answers::kOverridden,
               CallChange between = nullptr, bool ringsFirst = false, bool keepRings = false) {
  const float up[3] = {0.0f, 0.0f, 1.0f};
  const CruncherThreads threads(c.threads);
  std::unique_ptr<QTV_Mesh> mesh = Grid();
  // The displayed positions moved into storage that ends at the last vertex's last float.
  const size_t floats = 3 * static_cast<size_t>(mesh->GetVertexCount());
  GuardedFloats storage(guarded ? floats : 0);
  if (guarded) {
    if (!storage.Data()) return {};
    QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    std::memcpy(storage.Data(), positions.GetData(), floats * sizeof(float));
    positions.UseExternalData(storage.Data(), mesh->GetVertexCount());
  }
  if (change) change(mesh.get(), mesh->GetDisplayedPositions().GetData());
  if (transformed) {
    QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
    const float rotation[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(rotation, rotation + 16, transform.rotation);
    transform.scale[0] = 2.0f;
    transform.UpdateMatrices();
  }
  std::unique_ptr<QTV_Deformer_Unwarper_Base> unwarper;
  if (answers == Answers::kOverridden)
    unwarper = std::make_unique<ShapedWeights>(shapedWeights);
  else
    unwarper = std::make_unique<PlainUnwarper>();
  QTV_Deformer_Unwarper_Base& base = *unwarper;
  base.inlineAnswers = answers != Answers::kPlainAsked;
  base.SetUnwarpMode(1);
  base.retainShape = c.retainShape;
  base.gatherRings = gatherRings;
  base.wideLanes = wideLanes;
  // As a stroke's iterations do: the rings built by the step before (the
  // smoothing's), and kept by vertex from call to call.
  base.KeepAffectedRingsByVertex(keepRings);
  Passes out;
  for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = (c.locks >> axis) & 1;
  std::vector<float> delta(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
  for (const Call& call : c.calls) {
    if (between && !out.positions.empty()) between(mesh.get(), out.positions.size());
    Affect(mesh.get(), call);
    if (ringsFirst) {
      base.InvalidateAffectedRings();
      base.AffectedRingsFor(mesh.get());
    }
    base.ApplyPostUnwarp(mesh.get(), delta.data(), 1.0f, c.retainShape > 0.0f ? up : nullptr, c.keepPositions,
                         c.meshSpace);
    const float* p = mesh->GetDisplayedPositions().GetData();
    out.positions.emplace_back(p, p + 3 * static_cast<size_t>(mesh->GetVertexCount()));
    out.deltas.push_back(delta);
    // Retain Shape works the normals out again before each pass, from the positions of the mesh.
    const float* n = mesh->GetVertexNormals().GetData();
    out.normals.emplace_back(n, n + 3 * static_cast<size_t>(mesh->GetVertexNormals().GetCount()));
    std::vector<float> scales;
    for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
      const int32_t v = AL::Vertices()[i].index;
      scales.push_back(v < base.vertexScales.Count() ? base.vertexScales[v] : -1.0f);
    }
    out.scales.push_back(std::move(scales));
  }
  AL::Release();
  for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = false;
  if (guarded) mesh->GetDisplayedPositions().UseExternalData(nullptr, 0);
  return out;
}

// The bits of every float, so that NaNs and the signs of zeros compare too.
std::vector<uint32_t> Bits(const std::vector<float>& values) {
  std::vector<uint32_t> bits(values.size());
  if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
  return bits;
}

}  // namespace unwarp_call_sequence

using namespace unwarp_call_sequence;

TEST(UnwarpPreparedPasses, CallAfterCallEqualsThePolygonWalk) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  // A long list (on the workers) that moves by three columns, jumps, and
  // comes back; short ones (on the calling thread) that repeat a vertex or
  // hold the vertex of many corners.
  const Block a{5, 75, 5, 75}, b{8, 78, 5, 75}, far{10, 80, 12, 82};
  const Block small{30, 45, 30, 45}, fanBlock{15, 26, 15, 26}, side{3, 10, 20, 40};
  const Case cases[] = {
      {"a moving list", {{{a}, {}}, {{b}, {}}, {{far}, {}}, {{a}, {}}, {{a}, {}}}, 0.0f, true, true, 8},
      {"a moving list on one thread", {{{a}, {}}, {{b}, {}}, {{a}, {}}}, 0.0f, true, false, 1},
      {"a list of two blocks side by side, then one", {{{side, far}, {}}, {{far}, {}}, {{side}, {}}}, 0.0f, true, true, 8},
      {"a vertex listed twice", {{{small}, {}}, {{small}, {35 * kGridSide + 35}}, {{small}, {}}}, 0.0f, true, true, 1},
      {"a vertex of many corners", {{{fanBlock}, {}}, {{small}, {}}, {{fanBlock}, {}}}, 0.0f, true, true, 1},
      {"Retain Shape", {{{a}, {}}, {{b}, {}}}, 0.6f, true, true, 8},
      {"Retain Shape and a vertex of many corners", {{{fanBlock}, {}}, {{fanBlock}, {}}}, 0.6f, true, false, 1},
      {"the positions restored", {{{a}, {}}, {{b}, {}}, {{a}, {}}}, 0.0f, false, true, 8},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> positions[2], deltas[2], normals[2];
    for (int gather = 0; gather < 2; ++gather) {
      Passes run = RunCase(c, gather != 0, true, false);
      positions[gather] = std::move(run.positions);
      deltas[gather] = std::move(run.deltas);
      normals[gather] = std::move(run.normals);
    }
    ASSERT_EQ(positions[1].size(), c.calls.size()) << c.name;
    for (size_t k = 0; k < c.calls.size(); ++k) {
      EXPECT_EQ(positions[1][k], positions[0][k]) << c.name << ", call " << k;
      EXPECT_EQ(deltas[1][k], deltas[0][k]) << c.name << ", call " << k;
      EXPECT_EQ(normals[1][k], normals[0][k]) << c.name << ", call " << k;
      EXPECT_NE(deltas[0][k], k == 0 ? std::vector<float>(deltas[0][k].size(), 0.0f) : deltas[0][k - 1])
          << c.name << ", call " << k;
    }
  }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// The prepared passes take two blocks of four entries at a time in eight
// lanes where the processor has them: lists of one to three blocks (lanes
// past the list), blocks side by side whose entries have few and many
// neighbours (a grid corner, open edges, the vertex with too many corners
// for a ring), and long lists dealt to the workers in shares, must give bit
// for bit what four lanes and the polygon walk give.
TEST(UnwarpPreparedPasses, EightLanesEqualFourLanesAndThePolygonWalk) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const int s = kGridSide;
  const Block one{40, 41, 40, 41}, five{40, 45, 40, 41}, nine{40, 49, 40, 41};
  // A grid corner and three vertices of the open bottom edge, then interior vertices.
  const Block bottom{0, 4, 0, 1}, inside{40, 44, 40, 41};
  // (A long list holds every vertex once: the workers move the entries of one vertex in any order.)
  const Block wide{0, kGridSide, 0, 60}, offset{3, 80, 7, 70};
  const Case cases[] = {
      {"one entry", {{{one}, {}}, {{one}, {}}}, 0.0f, true, false, 1},
      {"five entries", {{{five}, {}}}, 0.0f, true, false, 1},
      {"nine entries", {{{nine}, {}}, {{five}, {}}}, 0.0f, true, false, 1},
      {"few neighbours beside many", {{{bottom, inside}, {}}, {{inside, bottom}, {}}}, 0.0f, true, false, 1},
      {"the edge's vertices between inner ones",
       {{{inside}, {0, s - 1, s * s - 1, 5, 6, 7 * s, 8 * s + s - 1}}, {{nine}, {1, 2, 3}}}, 0.0f, true, false, 1},
      {"a vertex with too many corners in either block",
       {{{inside}, {20 * s + 20, 41 * s + 41}}, {{nine}, {40 * s + 30, 20 * s + 20, 3}}}, 0.0f, true, false, 1},
      {"a long list on eight threads", {{{wide}, {}}, {{offset}, {}}, {{wide}, {}}}, 0.0f, true, false, 8},
      {"a long list on three threads", {{{offset}, {}}, {{wide}, {}}}, 0.0f, true, false, 3},
      {"a long list, Retain Shape, the positions restored", {{{wide}, {}}, {{offset}, {}}}, 0.6f, false,
       false, 8},
      {"in the mesh's space", {{{offset}, {}}, {{nine}, {}}}, 0.0f, true, true, 8},
  };
  if (!QTV_Deformer_Unwarper_Base::WideLanesAvailable())
    std::printf("note: this processor has no eight-lane route; four lanes and the walk are compared\n");
  // Route 0: the polygon walk; 1: four lanes; 2: eight lanes.
  for (const Case& c : cases) {
    std::vector<std::vector<float>> positions[3], deltas[3];
    for (int route = 0; route < 3; ++route) {
      Passes run = RunCase(c, route != 0, route == 2, c.meshSpace);
      positions[route] = std::move(run.positions);
      deltas[route] = std::move(run.deltas);
    }
    for (int route = 1; route < 3; ++route) {
      ASSERT_EQ(positions[route].size(), c.calls.size()) << c.name;
      for (size_t k = 0; k < c.calls.size(); ++k) {
        EXPECT_EQ(positions[route][k], positions[0][k]) << c.name << ", route " << route << ", call " << k;
        EXPECT_EQ(deltas[route][k], deltas[0][k]) << c.name << ", route " << route << ", call " << k;
      }
    }
    for (size_t k = 0; k < c.calls.size(); ++k)
      EXPECT_NE(deltas[0][k], k == 0 ? std::vector<float>(deltas[0][k].size(), 0.0f) : deltas[0][k - 1])
          << c.name << ", call " << k;
  }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// The prepared passes read a neighbour's position as four floats at once
// where the fourth still lies in the array, and one float at a time for the
// last vertex: a list around the grid's last vertex (its neighbour, an entry
// and the padding of the last block), with positions that are not numbers,
// infinite or signed zeros, hidden parts and open borders, must give bit for
// bit what the polygon walk gives, the positions ending where the process
// may read no further.
namespace unwarp_call_sequence {

void SpecialValues(QTV_Mesh*, float* p) {
  const int s = kGridSide;
  const float inf = std::numeric_limits<float>::infinity();
  p[3 * (s * s - 3)] = std::numeric_limits<float>::quiet_NaN();
  p[3 * (s * s - s - 1) + 1] = inf;
  p[3 * (s * s - s - 4) + 2] = -inf;
  for (int k = 0; k < 3; ++k) p[3 * (s * s - 2 * s - 3) + k] = -0.0f;
  p[3 * (s * s - 1)] = -0.0f;
  p[3 * (s * s - 1) + 2] = 0.0f;
  p[3 * (s * s - 2 * s - 1) + 1] = -0.0f;
}

void HiddenParts(QTV_Mesh* mesh, float* p) {
  SpecialValues(mesh, p);
  const int s = kGridSide;
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  flags.SetVertexFlag(s * s - 3 * s - 2, eVertexFlag_Hidden);
  flags.SetVertexFlag(s * s - s - 2, eVertexFlag_Hidden);
  for (int32_t polygon = mesh->GetPolygonCount() - 4; polygon > mesh->GetPolygonCount() - 200; polygon -= 37)
    flags.SetPolygonFlag(polygon, ePolygonFlag_Hidden);
}

// The grids the route tables run on: plain, with special values, with hidden parts.
struct GridCase {
  const char* name;
  GridChange change;
};
const GridCase kGrids[] = {{"plain", nullptr}, {"special values", &SpecialValues}, {"hidden parts", &HiddenParts}};

}  // namespace unwarp_call_sequence

TEST(UnwarpPreparedPasses, FourFloatReadsEqualThePolygonWalk) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const int s = kGridSide;
  const Block corner{84, 90, 84, 90}, top{0, 90, 40, 90}, edge{80, 90, 70, 90};
  const Case cases[] = {
      {"the last vertex's corner", {{{corner}, {}}, {{corner}, {s * s - 1}}}, 0.0f, true, false, 1},
      {"the last vertex first, then one block", {{{}, {s * s - 1, s * s - 2}}, {{}, {s * s - s - 2, s * s - 1}}}, 0.0f, true, false, 1},
      {"a long list up to the last vertex", {{{top}, {}}, {{edge}, {}}, {{top}, {}}}, 0.0f, true, false, 8},
      {"Retain Shape", {{{corner}, {}}, {{edge}, {}}}, 0.6f, false, true, 1},
  };
  for (const GridCase& grid : kGrids)
    for (const Case& c : cases) {
      // Route 0: the polygon walk; 1: four lanes; 2: eight lanes.
      Passes runs[3];
      for (int route = 0; route < 3; ++route)
        runs[route] = RunCase(c, route != 0, route == 2, c.meshSpace, grid.change, true);
      ASSERT_EQ(runs[0].positions.size(), c.calls.size()) << grid.name << ", " << c.name;
      for (int route = 1; route < 3; ++route) {
        ASSERT_EQ(runs[route].positions.size(), c.calls.size()) << grid.name << ", " << c.name;
        for (size_t k = 0; k < c.calls.size(); ++k) {
          EXPECT_EQ(Bits(runs[route].positions[k]), Bits(runs[0].positions[k]))
              << grid.name << ", " << c.name << ", route " << route << ", call " << k;
          EXPECT_EQ(Bits(runs[route].deltas[k]), Bits(runs[0].deltas[k]))
              << grid.name << ", " << c.name << ", route " << route << ", call " << k;
        }
      }
      // (On the plain grid every call moves something.)
      for (size_t k = 0; k < c.calls.size() && !grid.change; ++k)
        EXPECT_NE(Bits(runs[0].deltas[k]),
                  Bits(k == 0 ? std::vector<float>(runs[0].deltas[k].size(), 0.0f) : runs[0].deltas[k - 1]))
            << grid.name << ", " << c.name << ", call " << k;
    }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// An unwarp with weights of its own (some of them 0, others above 1) must
// give in the prepared passes bit for bit what the polygon walk gives, on
// short and long lists, in four and eight lanes.
TEST(UnwarpPreparedPasses, WeightsOfTheUnwarpEqualThePolygonWalk) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const Block a{5, 75, 5, 75}, b{8, 78, 5, 75}, small{30, 45, 30, 45};
  const Case cases[] = {
      {"a moving list", {{{a}, {}}, {{b}, {}}, {{a}, {}}}, 0.0f, true, false, 8},
      {"a short list", {{{small}, {}}, {{small}, {35 * kGridSide + 35}}}, 0.0f, true, false, 1},
      {"Retain Shape, the positions restored", {{{a}, {}}, {{small}, {}}}, 0.6f, false, true, 8},
  };
  for (const Case& c : cases) {
    Passes runs[3];
    for (int route = 0; route < 3; ++route)
      runs[route] = RunCase(c, route != 0, route == 2, c.meshSpace, nullptr, false, true);
    const Passes plain = RunCase(c, false, false, c.meshSpace);
    for (int route = 1; route < 3; ++route) {
      ASSERT_EQ(runs[route].positions.size(), c.calls.size()) << c.name;
      for (size_t k = 0; k < c.calls.size(); ++k) {
        EXPECT_EQ(Bits(runs[route].positions[k]), Bits(runs[0].positions[k])) << c.name << ", route " << route << ", call " << k;
        EXPECT_EQ(Bits(runs[route].deltas[k]), Bits(runs[0].deltas[k])) << c.name << ", route " << route << ", call " << k;
      }
    }
    // The unwarp's own weights change the passes.
    for (size_t k = 0; k < c.calls.size(); ++k) EXPECT_NE(Bits(runs[0].deltas[k]), Bits(plain.deltas[k])) << c.name << ", call " << k;
  }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// An unwarp with the base's own weights and Retain Shape has them worked out
// inline, four entries at a time: on lists of every length (lanes past the
// list), with entries that take the polygon walk (a vertex with too many
// corners), open borders, hidden parts, positions that are not numbers,
// infinite or signed zeros, Retain Shape on and off, the positions kept and
// restored, a transformed grid, on one, four and eight threads, in four and
// eight lanes, it must give bit for bit what asking the object and the
// polygon walk give.
TEST(UnwarpPreparedPasses, InlineAnswersEqualAskingTheObject) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const int s = kGridSide;
  const Block one{40, 41, 40, 41}, seven{40, 47, 40, 41}, small{30, 45, 30, 45};
  const Block bottom{0, 9, 0, 3}, corner{84, 90, 84, 90}, wide{0, kGridSide, 0, 60}, offset{3, 80, 7, 70};
  // Weights that move nothing (0, -0, below the smallest that counts), that
  // are not a number, infinite or large.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // (Rows y and y + 1: a long list names each vertex once.)
  auto oddWeights = [&](int y) {
    return std::vector<std::pair<int, float>>{
        {y * s + 50, 0.0f},     {y * s + 51, -0.0f},    {y * s + 52, 1e-8f},    {y * s + 53, 0.9f},
        {y * s + 60, nan},      {y * s + 62, inf},      {y * s + 64, 30.0f},    {y * s + 66, 0.2f},
        {(y + 1) * s + 50, 0.0f}};
  };
  const std::vector<std::pair<int, float>> odd = oddWeights(50), oddBeside = oddWeights(80);
  const std::vector<std::pair<int, float>> none = {
      {50 * s + 50, 0.0f}, {50 * s + 51, -0.0f}, {50 * s + 52, 1e-8f}, {50 * s + 53, 0.0f}};
  const Case cases[] = {
      {"weights that move nothing, are not numbers, are infinite", {{{}, {}, odd}, {{seven}, {}, odd}}, 0.0f, true,
       false, 1},
      {"a block that moves nothing, Retain Shape", {{{}, {}, none}, {{seven}, {}, none}}, 0.6f, true, false, 1},
      {"a long list with odd weights", {{{offset}, {}, oddBeside}}, 0.6f, true, false, 8},
      {"one entry", {{{one}, {}}, {{one}, {}}}, 0.0f, true, false, 1},
      {"seven entries, Retain Shape", {{{seven}, {}}, {{seven}, {}}}, 0.6f, true, false, 1},
      {"an open border and the vertex of many corners",
       {{{bottom}, {20 * s + 20}}, {{small}, {20 * s + 20, 3}}}, 0.0f, true, false, 1},
      {"the last vertex's corner, the positions restored", {{{corner}, {s * s - 1}}, {{corner}, {}}}, 0.6f, false,
       false, 1},
      {"a long list on four threads", {{{wide}, {}}, {{offset}, {}}}, 0.0f, true, false, 4},
      {"a long list on eight threads, Retain Shape", {{{offset}, {}}, {{wide}, {}}}, 0.6f, true, true, 8},
      {"a long list, Retain Shape, the positions restored", {{{wide}, {}}, {{offset}, {}}}, 0.6f, false, true, 8},
  };
  for (const GridCase& grid : kGrids)
    for (const Case& c : cases)
      for (int transformed = 0; transformed < 2; ++transformed) {
        const Passes walk = RunCase(c, false, false, transformed != 0, grid.change, true, false, Answers::kPlainAsked);
        ASSERT_EQ(walk.positions.size(), c.calls.size()) << grid.name << ", " << c.name;
        for (int wideLanes = 0; wideLanes < 2; ++wideLanes) {
          const Passes asked =
              RunCase(c, true, wideLanes != 0, transformed != 0, grid.change, true, false, Answers::kPlainAsked);
          const Passes inlined =
              RunCase(c, true, wideLanes != 0, transformed != 0, grid.change, true, false, Answers::kPlainInline);
          ASSERT_EQ(inlined.positions.size(), c.calls.size()) << grid.name << ", " << c.name;
          for (size_t k = 0; k < c.calls.size(); ++k) {
            const std::string at = std::string(grid.name) + ", " + c.name + (transformed ? ", transformed" : "") +
                                   (wideLanes ? ", eight lanes" : ", four lanes") + ", call " + std::to_string(k);
            EXPECT_EQ(Bits(inlined.positions[k]), Bits(asked.positions[k])) << at;
            EXPECT_EQ(Bits(inlined.deltas[k]), Bits(asked.deltas[k])) << at;
            EXPECT_EQ(Bits(inlined.normals[k]), Bits(asked.normals[k])) << at;
            EXPECT_EQ(Bits(inlined.positions[k]), Bits(walk.positions[k])) << at;
            EXPECT_EQ(Bits(inlined.deltas[k]), Bits(walk.deltas[k])) << at;
          }
        }
        // (On the plain grid every call of a usual list moves something.)
        for (size_t k = 0; k < c.calls.size() && !grid.change && !c.calls[k].blocks.empty(); ++k)
          EXPECT_NE(Bits(walk.deltas[k]),
                    Bits(k == 0 ? std::vector<float>(walk.deltas[k].size(), 0.0f) : walk.deltas[k - 1]))
              << grid.name << ", " << c.name << ", call " << k;
      }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// Only an object of a class that declared the base's answers its own has
// them inline: the base itself, and a class derived from the declaring one,
// are asked for them, and the results of a class that shapes the weights
// follow its weights.
TEST(UnwarpPreparedPasses, ShapedWeightsAreAskedFor) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  EXPECT_TRUE(PlainUnwarper().HasPlainAnswers());
  EXPECT_FALSE(BelowPlainUnwarper().HasPlainAnswers());
  EXPECT_FALSE(QTV_Deformer_Unwarper_Base().HasPlainAnswers());
  EXPECT_FALSE(ShapedWeights(true).HasPlainAnswers());
  const Block a{5, 75, 5, 75}, small{30, 45, 30, 45};
  const Case cases[] = {
      {"a long list", {{{a}, {}}}, 0.0f, true, false, 8},
      {"a short list, Retain Shape", {{{small}, {}}}, 0.6f, true, false, 1},
  };
  for (const Case& c : cases) {
    const Passes shaped = RunCase(c, true, true, false, nullptr, false, true);
    const Passes shapedWalk = RunCase(c, false, false, false, nullptr, false, true);
    const Passes plain = RunCase(c, true, true, false, nullptr, false, false, Answers::kPlainInline);
    ASSERT_EQ(shaped.deltas.size(), 1u) << c.name;
    EXPECT_EQ(Bits(shaped.deltas[0]), Bits(shapedWalk.deltas[0])) << c.name;
    EXPECT_NE(Bits(shaped.deltas[0]), Bits(plain.deltas[0])) << c.name;
  }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// The gathered passes move an entry's three axes side by side: with locked
// axes, positions that are not numbers, infinite or signed zeros, hidden
// parts, deltas in the mesh's space of a transformed grid, on one and eight
// threads, they must leave bit for bit what the polygon walk, which moves
// them one float at a time, leaves.
TEST(UnwarpPreparedPasses, MovesOfTheAxesSideBySideEqualThePolygonWalk) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const Block corner{84, 90, 84, 90}, top{0, 90, 40, 90}, small{30, 45, 30, 45};
  const Case cases[] = {
      {"x locked", {{{small}, {}}, {{corner}, {}}}, 0.0f, true, false, 1, 1},
      {"z locked, in the mesh's space", {{{corner}, {}}, {{small}, {}}}, 0.0f, true, true, 1, 4},
      {"x and y locked, Retain Shape, a long list", {{{top}, {}}, {{small}, {}}}, 0.6f, true, true, 8, 3},
      {"nothing locked, the positions restored, a long list", {{{top}, {}}}, 0.0f, false, true, 8, 0},
  };
  for (const GridCase& grid : kGrids)
    for (const Case& c : cases)
      for (int transformed = 0; transformed < 2; ++transformed) {
        const Passes walk = RunCase(c, false, false, transformed != 0, grid.change, true);
        const Passes gathered = RunCase(c, true, true, transformed != 0, grid.change, true);
        ASSERT_EQ(gathered.positions.size(), c.calls.size()) << grid.name << ", " << c.name;
        ASSERT_EQ(walk.positions.size(), c.calls.size()) << grid.name << ", " << c.name;
        for (size_t k = 0; k < c.calls.size(); ++k) {
          const std::string at =
              std::string(grid.name) + ", " + c.name + (transformed ? ", transformed" : "") + ", call " + std::to_string(k);
          EXPECT_EQ(Bits(gathered.positions[k]), Bits(walk.positions[k])) << at;
          EXPECT_EQ(Bits(gathered.deltas[k]), Bits(walk.deltas[k])) << at;
          // A locked axis never moves.
          for (int axis = 0; axis < 3 && !grid.change; ++axis) {
            if (!((c.locks >> axis) & 1)) continue;
            for (size_t v = static_cast<size_t>(axis); v < walk.deltas[k].size(); v += 3)
              ASSERT_EQ(walk.deltas[k][v], 0.0f) << at << ", axis " << axis;
          }
        }
      }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// The prepared passes work each entry's per-vertex scale out from the ring
// slots they read for its neighbours, the polygon walk from the polygons: on
// lists that change between calls by one entry, by many, that come back
// reordered, on grids with positions that are not numbers, infinite or
// signed zeros and with hidden parts, on grids whose flags change between
// calls, and on one, four and eight threads, the scales of the listed
// vertices and what the passes leave must be the same bit for bit.
namespace unwarp_call_sequence {

// Between calls: hides a vertex and a polygon more near the grid's middle
// and shows the vertex hidden before, so that the rings change.
void ChangeFlags(QTV_Mesh* mesh, size_t call) {
  const int s = kGridSide;
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int32_t v = static_cast<int32_t>(40 * s + 40 + call);
  flags.SetVertexFlag(v, eVertexFlag_Hidden);
  if (call > 1) flags.ClearVertexFlag(v - 1, eVertexFlag_Hidden);
  flags.SetPolygonFlag(static_cast<int32_t>(41 * (s - 1) + 45 + call), ePolygonFlag_Hidden);
}

// What the grid takes before the calls, or between them.
struct GridChanges {
  const char* name;
  GridChange grid;
  CallChange between;
};
const GridChanges kGridChanges[] = {{"plain", nullptr, nullptr},
                                    {"special values", &SpecialValues, nullptr},
                                    {"hidden parts", &HiddenParts, nullptr},
                                    {"flags that change between calls", nullptr, &ChangeFlags}};

}  // namespace unwarp_call_sequence

TEST(UnwarpPreparedPasses, ScalesFromTheRingsEqualThePolygonWalk) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const int s = kGridSide;
  const Block a{5, 75, 5, 75}, moved{6, 76, 5, 75}, far{10, 80, 12, 82}, small{30, 45, 30, 45};
  const Block top{0, 90, 40, 90}, corner{84, 90, 84, 90};
  // The small block again, its rows listed from the last one up (another order of the same entries).
  std::vector<Block> reordered;
  for (int y = small.y1 - 1; y >= small.y0; --y) reordered.push_back({small.x0, small.x1, y, y + 1});
  const Case cases[] = {
      {"a list that grows by one entry", {{{small}, {}}, {{small}, {46 * s + 30}}, {{small}, {}}}, 0.0f, true, false, 1},
      {"a list that moves by a column", {{{a}, {}}, {{moved}, {}}, {{a}, {}}}, 0.0f, true, false, 4},
      {"a list that jumps", {{{a}, {}}, {{far}, {}}, {{a}, {}}}, 0.0f, true, true, 8},
      {"a list reordered", {{{small}, {}}, {reordered, {}}, {{small}, {}}}, 0.6f, false, false, 1},
      {"a long list up to the last vertex", {{{top}, {}}, {{corner}, {s * s - 1}}, {{top}, {}}}, 0.0f, true, false, 8},
      {"the vertex of many corners", {{{small}, {20 * s + 20}}, {{small}, {}}}, 0.0f, true, false, 4},
  };
  for (const GridChanges& change : kGridChanges)
    for (const Case& c : cases)
      for (int wideLanes = 0; wideLanes < 2; ++wideLanes) {
        const Passes walk = RunCase(c, false, false, false, change.grid, true, false, Answers::kPlainInline, change.between);
        const Passes rings = RunCase(c, true, wideLanes != 0, false, change.grid, true, false, Answers::kPlainInline,
                                     change.between);
        ASSERT_EQ(walk.scales.size(), c.calls.size()) << change.name << ", " << c.name;
        ASSERT_EQ(rings.scales.size(), c.calls.size()) << change.name << ", " << c.name;
        for (size_t k = 0; k < c.calls.size(); ++k) {
          const std::string at = std::string(change.name) + ", " + c.name + (wideLanes ? ", eight lanes" : ", four lanes") +
                                 ", call " + std::to_string(k);
          EXPECT_EQ(Bits(rings.scales[k]), Bits(walk.scales[k])) << at;
          EXPECT_EQ(Bits(rings.positions[k]), Bits(walk.positions[k])) << at;
          EXPECT_EQ(Bits(rings.deltas[k]), Bits(walk.deltas[k])) << at;
          // (The scales are not all 1: the displayed shape is pushed off the base.)
          EXPECT_TRUE(std::any_of(walk.scales[k].begin(), walk.scales[k].end(), [](float x) { return x != 1.0f; })) << at;
        }
      }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}

// A long list whose rings are built before the call (as the smoothing of a
// stroke's iteration leaves them) is prepared on the workers together with
// the first pass's candidates, a run at a time: on lists that change between
// calls by one entry, by many, that come back reordered, that hold the vertex
// of many corners, with the rings kept by vertex from call to call or built
// afresh, on grids with special values, hidden parts or flags that change
// between calls (the rings built afresh), with Retain Shape, the positions
// restored, a transformed grid, on one, four and eight threads, with four
// passes and with the first pass only, every call must leave bit for bit
// what the polygon walk leaves.
TEST(UnwarpPreparedPasses, PreparationWithTheFirstPassEqualsThePolygonWalk) {
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  const int s = kGridSide;
  const Block a{5, 75, 5, 75}, moved{6, 76, 5, 75}, wide{0, kGridSide, 0, 60}, top{0, 90, 40, 90};
  std::vector<Block> reordered;
  for (int y = a.y1 - 1; y >= a.y0; --y) reordered.push_back({a.x0, a.x1, y, y + 1});
  const Case cases[] = {
      {"a list that grows by one entry", {{{a}, {}}, {{a}, {80 * s + 80}}, {{a}, {}}}, 0.0f, true, false, 8},
      {"a list that moves by a column", {{{a}, {}}, {{moved}, {}}, {{a}, {}}}, 0.0f, true, true, 4},
      {"a list reordered, Retain Shape", {{{a}, {}}, {reordered, {}}, {{a}, {}}}, 0.6f, true, false, 8},
      {"lists that jump, the positions restored", {{{wide}, {}}, {{top}, {}}, {{wide}, {}}}, 0.0f, false, true, 4},
      {"a moving list on one thread", {{{a}, {}}, {{moved}, {}}}, 0.0f, true, false, 1},
      // (A long list names each vertex once.)
      {"up to the last vertex and one more, Retain Shape, x locked", {{{top}, {}}, {{top}, {39 * s + 89}}}, 0.6f, true,
       true, 8, 1},
  };
  // Post Unwarp 0.35: four Relative passes; 0.05: one pass only, the first.
  for (const float amount : {0.35f, 0.05f})
  for (const GridChanges& change : kGridChanges)
    for (const Case& c : cases)
      for (int transformed = 0; transformed < 2; ++transformed) {
        QTV_Deformer_Unwarper_Base::postUnwarp = amount;
        const Passes walk = RunCase(c, false, false, transformed != 0, change.grid, true, false, Answers::kPlainInline,
                                    change.between);
        ASSERT_EQ(walk.positions.size(), c.calls.size()) << change.name << ", " << c.name;
        // Route 0: the walk with the rings built first; 1: four lanes; 2: eight lanes; 3: eight lanes, the rings kept.
        for (int route = 0; route < 4; ++route) {
          // (The rings are kept by vertex only while the grid's flags stay.)
          if (route == 3 && change.between) continue;
          const Passes run = RunCase(c, route != 0, route >= 2, transformed != 0, change.grid, true, false,
                                     route == 1 ? Answers::kPlainAsked : Answers::kPlainInline, change.between, true,
                                     route == 3);
          ASSERT_EQ(run.positions.size(), c.calls.size()) << change.name << ", " << c.name;
          for (size_t k = 0; k < c.calls.size(); ++k) {
            const std::string at = std::string(change.name) + ", " + c.name + (transformed ? ", transformed" : "") +
                                   ", amount " + std::to_string(amount) + ", route " + std::to_string(route) +
                                   ", call " + std::to_string(k);
            EXPECT_EQ(Bits(run.positions[k]), Bits(walk.positions[k])) << at;
            EXPECT_EQ(Bits(run.deltas[k]), Bits(walk.deltas[k])) << at;
            EXPECT_EQ(Bits(run.normals[k]), Bits(walk.normals[k])) << at;
            EXPECT_EQ(Bits(run.scales[k]), Bits(walk.scales[k])) << at;
          }
        }
        // (On the plain grid every call moves something.)
        for (size_t k = 0; k < c.calls.size() && !change.grid && !change.between; ++k)
          EXPECT_NE(Bits(walk.deltas[k]),
                    Bits(k == 0 ? std::vector<float>(walk.deltas[k].size(), 0.0f) : walk.deltas[k - 1]))
              << change.name << ", " << c.name << ", call " << k;
      }
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}
