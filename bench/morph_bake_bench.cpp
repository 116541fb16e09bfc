// Baking morphs: three highlighted unions, each with one member on its own
// grid mesh of a million vertices, transferred into the base positions by the
// morph manager's bake (TransferHighlightedMorphs: the bake without its
// questions, rebuilds and shape refresh) against a plain loop adding
// strength x delta to the same base arrays, in the same run. Argument 1
// clears the deltas as it goes (the bake's "Yes" to clearing), 0 sets the
// strengths to 0 instead (they are set back, untimed, before each round).
// The engine's paging store is shut down for the run, so that the deltas stay
// in memory on both sides: paging a baked morph out and in again is the
// store's work, the same whatever adds the deltas.
// Ours and the reference alternate, one each per iteration.
// Counters: ours_ms, ref_ms and vs_ref = ours / reference (below 1: ours is
// faster); items_per_second counts our baked vertices.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_engine.h"
#include "bench_grid.h"
#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

namespace {

constexpr int kSide = 1000;  // vertices per grid row: a million per mesh
constexpr int kMeshes = 3;
constexpr float kStrength = 0.5f;

// The engine with the object and morph managers, three grid objects with one
// morph each ("Bake 0" .. "Bake 2", a union of its own each), all three unions
// highlighted.
struct BakeScene : bench::MorphEngine {
  BakeScene() : MorphEngine("morph_bake_bench") {
    QTV_MorphManager* manager = morphManager;
    if (!objects || !manager) return;
    for (int m = 0; m < kMeshes; ++m) {
      char name[32];
      std::snprintf(name, sizeof name, "Grid %d", m);
      QTV_Mesh* mesh = bench::AddGridObject(objects, name, kSide, static_cast<float>(m));
      std::snprintf(name, sizeof name, "Bake %d", m);
      QTV_Morph* morph = bench::AddPatternMorph(mesh, name, kStrength, m);
      meshes.push_back(mesh);
      morphs.push_back(morph);
    }
    manager->RebuildMorphUnions();
    QTV_List<QTV_MorphUnion*> unions;
    QTV_CollectMorphUnions(manager->GetUnionTree(), false, unions);
    for (QTV_MorphUnion* u : unions)
      for (QTV_Morph* morph : morphs)
        if (u->GetName() == morph->GetName()) u->SetHighlighted(true);
  }
  bool Ready() const { return static_cast<int>(morphs.size()) == kMeshes; }

  std::vector<QTV_Mesh*> meshes;
  std::vector<QTV_Morph*> morphs;
};

void BM_BakeMorphs_ThreeUnionsOfAMillionVertices_VsPlainLoop(benchmark::State& state) {
  const bool clear = state.range(0) != 0;
  BakeScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("the bake scene could not be made");
    return;
  }
  bench::Pair pair(bench::Versus::kRef);
  bool baked = true;
  for (auto _ : state) {
    for (QTV_Morph* morph : scene.morphs) morph->Strength = kStrength;
    const double ours = pair.TimeOurs([&] {
      baked = scene.morphManager->TransferHighlightedMorphs(clear) && baked;
      benchmark::ClobberMemory();
    });
    pair.TimeOther([&] {
      for (int m = 0; m < kMeshes; ++m) {
        float* base = scene.meshes[m]->GetBasePositions().GetData();
        const float* d = scene.morphs[m]->GetPointerToExpandedArray();
        const float s = kStrength;
        for (int k = 0; k < 3 * kSide * kSide; ++k) base[k] += s * d[k];
        benchmark::DoNotOptimize(base);
      }
      benchmark::ClobberMemory();
    });
    state.SetIterationTime(ours);
  }
  if (!baked) state.SkipWithError("the bake found nothing to bake");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMeshes * kSide * kSide);
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_BakeMorphs_ThreeUnionsOfAMillionVertices_VsPlainLoop)
    ->ArgName("clear")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
