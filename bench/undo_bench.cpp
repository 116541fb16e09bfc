// Undo of a one-million-vertex morph change, on the undo manager alone:
//  - recording the step (the current morph's deltas copied into the node)
//    against memcpy of the same 12 MB;
//  - replaying it (the inverse captured into the redo list, then the deltas
//    restored) against two memcpy of the same 12 MB, the bytes that replay
//    must move at the least.
// Ours and the reference alternate, one each per iteration.
// Counters: ours_ms, ref_ms and vs_ref = ours / memcpy (goal: at most 2).
// bytes_per_second counts the delta bytes of our side.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.h"
#include "manager/QTV_UndoManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"

namespace {

constexpr int kVertices = 1000000;
constexpr size_t kDeltaBytes = static_cast<size_t>(kVertices) * 12;

// An object whose mesh has a million vertices and a current morph with deltas.
struct MorphScene {
  MorphScene() {
    object = new QTV_Object();
    mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    mesh->SetCounts(kVertices, 0, 1);
    mesh->SetPolygonCornerCount(0, 3);
    for (int c = 0; c < 3; ++c) mesh->SetPolygonCornerVertex(0, c, c);
    mesh->AfterRawBuild();
    morph = mesh->GetMorphContainer().GetCurrentMorph();
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    float* d = morph->GetPointerToExpandedArray();
    for (int k = 0; k < kVertices * 3; ++k) d[k] = 0.001f * static_cast<float>(k % 977);
  }
  QTV_Object* object = nullptr;
  QTV_Mesh* mesh = nullptr;
  QTV_Morph* morph = nullptr;
};

void Quiet() {
  QTV_OS::SetMessageHandler([](const QTV_String&) {});
  QTV_OS::SetRepeatMessageHandler([](const QTV_String&) {});
}

void BM_UndoMorphStep_Record_VsMemcpy(benchmark::State& state) {
  Quiet();
  MorphScene scene;
  QTV_UndoManager undo;
  std::vector<float> target(size_t(kVertices) * 3);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    undo.ClearUndoList();
    pair.Round(
        state, [&] { benchmark::DoNotOptimize(undo.AddUndoStep(scene.object, kUndoMorph, nullptr, false)); },
        [&] {
          std::memcpy(target.data(), scene.morph->GetPointerToExpandedArray(), kDeltaBytes);
          benchmark::DoNotOptimize(target.data());
          benchmark::ClobberMemory();
        });
  }
  undo.ClearUndoList();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDeltaBytes));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_UndoMorphStep_Record_VsMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UndoMorphStep_Replay_VsMemcpy(benchmark::State& state) {
  Quiet();
  MorphScene scene;
  QTV_UndoManager undo;
  std::vector<float> saved(size_t(kVertices) * 3), inverse(size_t(kVertices) * 3);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    undo.ClearRedoList();
    undo.AddUndoStep(scene.object, kUndoMorph, nullptr, false);
    const double s = pair.TimeOurs([&] { undo.Undo(); });
    pair.TimeOther([&] {
      float* deltas = scene.morph->GetPointerToExpandedArray();
      std::memcpy(inverse.data(), deltas, kDeltaBytes);
      std::memcpy(deltas, saved.data(), kDeltaBytes);
      benchmark::DoNotOptimize(deltas);
      benchmark::ClobberMemory();
    });
    state.SetIterationTime(s);
  }
  undo.ClearRedoList();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDeltaBytes));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_UndoMorphStep_Replay_VsMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
