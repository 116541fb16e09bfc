// Morph resolving and welding on a generated grid, each against a plain
// reference in the same run:
//   - ResolveMorphs with the sums rebuilt, and with valid sums (the switch
//     path), against one single-threaded loop over every morph;
//   - Weld of a grid cut along its middle row against grouping the
//     coincident positions in a hash map.
// Ours and the reference alternate, one each per iteration; each weld gets a
// freshly built grid (built outside the timing), whose positions the
// reference groups just before ours welds it.
// Counters: ours_ms, ref_ms and vs_ref = ours / reference (below 1: ours is
// faster); items_per_second counts our resolved vertices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "bench_grid.h"
#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"

namespace {

constexpr int kSide = 512;  // vertices per grid row
constexpr int kMorphs = 4;

// A kSide x kSide grid of quads; with `cut`, the upper half has its own copy
// of the middle row, so that row is a seam of coincident vertices.
QTV_Mesh* MakeGrid(bool cut) {
  auto* mesh = new QTV_Mesh();
  const int rows = kSide, middle = kSide / 2;
  const int vertices = rows * kSide + (cut ? kSide : 0);
  const int polygons = (rows - 1) * (kSide - 1);
  mesh->SetCounts(vertices, 0, polygons);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < kSide; ++x) {
      float* p = mesh->GetBasePositions()[y * kSide + x];
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = 0.0f;
    }
  if (cut)
    for (int x = 0; x < kSide; ++x)
      std::memcpy(mesh->GetBasePositions()[rows * kSide + x], mesh->GetBasePositions()[middle * kSide + x],
                  3 * sizeof(float));
  int p = 0;
  for (int y = 0; y + 1 < rows; ++y)
    for (int x = 0; x + 1 < kSide; ++x, ++p) {
      int corners[4] = {y * kSide + x, y * kSide + x + 1, (y + 1) * kSide + x + 1, (y + 1) * kSide + x};
      if (cut && y == middle)
        for (int& c : corners)
          if (c / kSide == middle) c = rows * kSide + c % kSide;
      mesh->SetPolygonCornerCount(p, 4);
      for (int c = 0; c < 4; ++c) mesh->SetPolygonCornerVertex(p, c, corners[c]);
    }
  mesh->AfterRawBuild();
  return mesh;
}

struct MorphedGrid {
  MorphedGrid() : mesh(MakeGrid(false)) {
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    morphs.push_back(container.GetCurrentMorph());
    for (int m = 1; m < kMorphs; ++m) morphs.push_back(container.CreateMorph(container.GetMorphGroup()));
    for (int m = 0; m < kMorphs; ++m) {
      morphs[m]->Current = true;
      morphs[m]->Strength = 0.25f * (m + 1);
      bench::FillPatternDeltas(morphs[m]->GetPointerToExpandedArray(), 3 * mesh->GetVertexCount(), m);
    }
  }
  ~MorphedGrid() { delete mesh; }
  QTV_Mesh* mesh;
  std::vector<QTV_Morph*> morphs;
};

// Reference: base plus every morph's weighted deltas, one thread, one pass per morph.
void ResolvePlainLoop(const MorphedGrid& grid, std::vector<float>& out) {
  std::memcpy(out.data(), grid.mesh->GetBasePositions().GetData(), out.size() * sizeof(float));
  for (QTV_Morph* morph : grid.morphs) {
    const float s = morph->Strength;
    const float* d = morph->GetPointerToExpandedArray();
    for (size_t k = 0; k < out.size(); ++k) out[k] = out[k] + s * d[k];
  }
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

// With rebuildSums, every round invalidates the resolved sums first.
void RunResolve(benchmark::State& state, bool rebuildSums) {
  MorphedGrid grid;
  const int n = grid.mesh->GetVertexCount();
  std::vector<float> out(3 * static_cast<size_t>(n));
  QTV_MeshMorphContainer& container = grid.mesh->GetMorphContainer();
  if (!rebuildSums) container.ResolveMorphs(false);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          if (rebuildSums) container.InvalidateResolvedMorphs();
          container.ResolveMorphs(false);
        },
        [&] { ResolvePlainLoop(grid, out); });
  }
  state.SetItemsProcessed(state.iterations() * n);
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_ResolveMorphs_RebuildSums_VsPlainLoop(benchmark::State& state) { RunResolve(state, true); }
void BM_ResolveMorphs_ValidSums_VsPlainLoop(benchmark::State& state) { RunResolve(state, false); }
BENCHMARK(BM_ResolveMorphs_RebuildSums_VsPlainLoop)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ResolveMorphs_ValidSums_VsPlainLoop)->Unit(benchmark::kMillisecond)->UseManualTime();

// Reference: coincident positions grouped by their exact bits in a hash map
// (finds exact duplicates only, with no tolerance and no polygon rules).
void GroupByHashMap(const QTV_Mesh* mesh, std::vector<int>& representative) {
  struct Key {
    uint32_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    size_t operator()(const Key& k) const { return (k.x * 73856093u) ^ (k.y * 19349663u) ^ (k.z * 83492791u); }
  };
  const int n = mesh->GetVertexCount();
  std::unordered_map<Key, int, Hash> first;
  first.reserve(static_cast<size_t>(n));
  for (int v = 0; v < n; ++v) {
    Key key;
    std::memcpy(&key, mesh->GetBasePositions()[v], sizeof(key));
    representative[v] = first.emplace(key, v).first->second;
  }
  benchmark::DoNotOptimize(representative.data());
}

void BM_Weld_CutGrid_VsHashMap(benchmark::State& state) {
  bench::Pair pair(bench::Versus::kRef);
  std::vector<int> representative;
  for (auto _ : state) {
    QTV_Mesh* mesh = MakeGrid(true);
    representative.resize(static_cast<size_t>(mesh->GetVertexCount()));
    pair.TimeOther([&] { GroupByHashMap(mesh, representative); });
    state.SetIterationTime(pair.TimeOurs([&] { mesh->GetWeldContainer().Weld(1e-8f, false); }));
    delete mesh;
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_Weld_CutGrid_VsHashMap)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
