// Morph resolving and welding on a generated grid, each against a plain
// reference in the same run:
//   - ResolveMorphs with the sums rebuilt, and with valid sums (the switch
//     path), against one single-threaded loop over every morph;
//   - Weld of a grid cut along its middle row against grouping the
//     coincident positions in a hash map.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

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
      float* d = morphs[m]->GetPointerToExpandedArray();
      for (int i = 0; i < 3 * mesh->GetVertexCount(); ++i) d[i] = 0.001f * static_cast<float>((i * (m + 3)) % 17);
    }
  }
  ~MorphedGrid() { delete mesh; }
  QTV_Mesh* mesh;
  std::vector<QTV_Morph*> morphs;
};

void BM_ResolveMorphs_RebuildSums(benchmark::State& state) {
  MorphedGrid grid;
  for (auto _ : state) {
    grid.mesh->GetMorphContainer().InvalidateResolvedMorphs();
    grid.mesh->GetMorphContainer().ResolveMorphs(false);
  }
  state.SetItemsProcessed(state.iterations() * grid.mesh->GetVertexCount());
}
BENCHMARK(BM_ResolveMorphs_RebuildSums)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResolveMorphs_ValidSums(benchmark::State& state) {
  MorphedGrid grid;
  grid.mesh->GetMorphContainer().ResolveMorphs(false);
  for (auto _ : state) grid.mesh->GetMorphContainer().ResolveMorphs(false);
  state.SetItemsProcessed(state.iterations() * grid.mesh->GetVertexCount());
}
BENCHMARK(BM_ResolveMorphs_ValidSums)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: base plus every morph's weighted deltas, one thread, one pass per morph.
void BM_ResolveMorphs_PlainLoopReference(benchmark::State& state) {
  MorphedGrid grid;
  const int n = grid.mesh->GetVertexCount();
  std::vector<float> out(3 * static_cast<size_t>(n));
  for (auto _ : state) {
    std::memcpy(out.data(), grid.mesh->GetBasePositions().GetData(), out.size() * sizeof(float));
    for (QTV_Morph* morph : grid.morphs) {
      const float s = morph->Strength;
      const float* d = morph->GetPointerToExpandedArray();
      for (size_t k = 0; k < out.size(); ++k) out[k] = out[k] + s * d[k];
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResolveMorphs_PlainLoopReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Weld_CutGrid(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTV_Mesh* mesh = MakeGrid(true);
    state.ResumeTiming();
    mesh->GetWeldContainer().Weld(1e-8f, false);
    state.PauseTiming();
    delete mesh;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Weld_CutGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: coincident positions grouped by their exact bits in a hash map
// (finds exact duplicates only, with no tolerance and no polygon rules).
void BM_Weld_HashMapReference(benchmark::State& state) {
  QTV_Mesh* mesh = MakeGrid(true);
  const int n = mesh->GetVertexCount();
  struct Key {
    uint32_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    size_t operator()(const Key& k) const { return (k.x * 73856093u) ^ (k.y * 19349663u) ^ (k.z * 83492791u); }
  };
  std::vector<int> representative(static_cast<size_t>(n));
  for (auto _ : state) {
    std::unordered_map<Key, int, Hash> first;
    first.reserve(static_cast<size_t>(n));
    for (int v = 0; v < n; ++v) {
      Key key;
      std::memcpy(&key, mesh->GetBasePositions()[v], sizeof(key));
      representative[v] = first.emplace(key, v).first->second;
    }
    benchmark::DoNotOptimize(representative.data());
  }
  delete mesh;
}
BENCHMARK(BM_Weld_HashMapReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
