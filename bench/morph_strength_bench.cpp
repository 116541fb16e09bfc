// A morph strength dialled on its row's spinner: one mesh of a million
// vertices with twenty active morphs, one union each, the first highlighted.
//  - The mesh's sum of the other morphs' weighted deltas moved for one
//    morph's new strength (QTV_MeshMorphContainer::UpdateMorphForOptimizedDeltas)
//    against a plain loop adding (new - old) x delta over the same million
//    triples into a copy of the sum, in the same run: vs_ref = ours /
//    reference (goal: at most 1.5).
//  - The whole handler (EventDispatch::MorphStrengthChanged) with the shape
//    update of every object it ends with: ours_ms only.
// The engine's paging store is shut down, so the deltas stay in memory.
// Ours and the reference alternate, one each per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "bench_engine.h"
#include "bench_grid.h"
#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace {

constexpr int kSide = 1000;  // a million vertices
constexpr int kVertices = kSide * kSide;
constexpr int kMorphs = 20;

struct StrengthScene : bench::MorphEngine {
  StrengthScene() : MorphEngine("morph_strength_bench") {
    QTV_MorphManager* manager = morphManager;
    if (!objects || !manager) return;
    mesh = bench::AddGridObject(objects, "Grid", kSide);
    for (int m = 0; m < kMorphs; ++m) {
      char name[32];
      std::snprintf(name, sizeof name, "Morph %d", m);
      morphs.push_back(bench::AddPatternMorph(mesh, name, 0.5f, m));
    }
    manager->RebuildMorphUnions();
    QTV_List<QTV_MorphUnion*> unions;
    QTV_CollectMorphUnions(manager->GetUnionTree(), false, unions);
    for (QTV_MorphUnion* u : unions) u->SetHighlighted(u->GetName() == morphs[0]->GetName());
    objects->OnShapeChanged(true, true, true);  // the sums of the morphs are made here
  }
  bool Ready() const {
    return mesh && static_cast<int>(morphs.size()) == kMorphs &&
           mesh->GetMorphContainer().AllDeformationsMinusCurrent().GetCount() == kVertices;
  }

  QTV_Mesh* mesh = nullptr;
  std::vector<QTV_Morph*> morphs;
};

void BM_MorphStrength_OptimizedDeltaUpdate_VsPlainLoop(benchmark::State& state) {
  StrengthScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("the morph scene could not be made");
    return;
  }
  QTV_MeshMorphContainer& container = scene.mesh->GetMorphContainer();
  QTV_Morph* morph = scene.morphs[0];
  const QTV_VertexMap3D& sums = container.AllDeformationsMinusCurrent();
  std::vector<float> copy(sums.GetData(), sums.GetData() + 3 * static_cast<size_t>(kVertices));
  bench::Pair pair(bench::Versus::kRef);
  float strength = morph->Strength;
  for (auto _ : state) {
    const float next = strength < 0.5f ? 0.7f : 0.3f;
    const double ours = pair.TimeOurs([&] {
      container.UpdateMorphForOptimizedDeltas(morph, strength, next);
      benchmark::ClobberMemory();
    });
    pair.TimeOther([&] {
      const float change = next - strength;
      const float* d = morph->GetPointerToExpandedArray();
      float* to = copy.data();
      for (int k = 0; k < 3 * kVertices; ++k) to[k] += change * d[k];
      benchmark::DoNotOptimize(to);
      benchmark::ClobberMemory();
    });
    strength = next;
    state.SetIterationTime(ours);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_MorphStrength_OptimizedDeltaUpdate_VsPlainLoop)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MorphStrength_WholeHandlerWithShapeUpdate(benchmark::State& state) {
  StrengthScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("the morph scene could not be made");
    return;
  }
  QTV::GUI::EventDispatch actions;
  float percent = 50.0f;
  for (auto _ : state) {
    percent = percent < 50.0f ? 70.0f : 30.0f;
    QTVwxFloatEvent event(QTVwxEVT_FLOAT, 0, percent);
    actions.MorphStrengthChanged(event);
    benchmark::ClobberMemory();
  }
  if (scene.morphs[0]->Strength != percent * 0.01f) state.SkipWithError("the strength did not reach the morph");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_MorphStrength_WholeHandlerWithShapeUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
