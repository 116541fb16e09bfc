// The undo lock while paint steps are compacted: 20 finished paint steps, each
// holding the whole-map copy (colour and mask) of a 4096 x 4096 map and 30
// painted rectangles of 200 x 120 pixels, compacted by the worker's passes
// (both lists, a slice of 0.0165 s each, under the undo lock) until every
// step is compacted. Ours: the longest time one pass held the undo lock. The
// floor: what a pass may hold by design, two slices plus one Compact of a
// step (measured alone, in the same run). Counters: ours_ms, floor_ms,
// compact_ms, passes, and vs_floor = ours / floor (at most about 1: a
// recorder never waits longer than one slice-bounded pass).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/QTV_VirtualMemory.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "paint/QTV_OptimizeUndoWorkhorse.h"
#include "paint/QTV_UndoNodePaint.h"

namespace {

constexpr int kSteps = 20;
constexpr int32_t kSide = 4096;
constexpr int kBlocks = 30;

// Gives the bench the lists without the engine's recording path.
class BenchUndoManager : public QTV_UndoManager {
 public:
  void Append(QTV_Undo_Node* node) {
    if (!firstNode_[eUndoList])
      firstNode_[eUndoList] = node;
    else
      QTV_Undo_Node::AppendToChain(firstNode_[eUndoList], node);
  }
  bool AllCompacted() {
    for (QTV_Undo_Node* n = firstNode_[eUndoList]; n; n = n->next)
      if (!n->compacted) return false;
    return true;
  }
};

QTV_Undo_Node_Paint* MakeStepData(QTV_MaterialMapSource& source, int seed) {
  auto* data = new QTV_Undo_Node_Paint();
  QTV_Undo_Node_Paint_Map* map = data->GetPaintMap(&source, true);
  map->wholeMapImage.SetDimensions(kSide, kSide, 3);
  std::memset(map->wholeMapImage.GetPixels(), seed, size_t(kSide) * kSide * 3);
  map->wholeMapMask.SetDimensions(kSide, kSide, 1);
  std::memset(map->wholeMapMask.GetPixels(), seed + 1, size_t(kSide) * kSide);
  for (int b = 0; b < kBlocks; ++b) map->AddBlock((b * 131 + seed * 17) % (kSide - 200), (b * 97) % (kSide - 120), 200, 120);
  return data;
}

void BM_UndoLockHoldDuringPaintCompaction(benchmark::State& state) {
  const std::string folder = bench::TempPath("undo-paint-bench-" + std::to_string(getpid()) + "/");
  mkdir(folder.c_str(), 0700);
  QTV_VirtualMemory_SetFolder(folder.c_str());
  QTV_VirtualMemory_Initialize();
  QTV_MaterialMapSource source(false);
  source.SetDimensions(kSide, kSide, 3);
  double worst = 0.0, compactSum = 0.0, floorSum = 0.0;
  int64_t passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // One Compact of one step alone: the part of a pass that no slice cuts.
    double compact = 0.0;
    {
      QTV_Undo_Node_Paint* data = MakeStepData(source, 3);
      compact = bench::TimeSeconds([&] { data->Compact(); });
      delete data;
    }
    BenchUndoManager manager;
    for (int i = 0; i < kSteps; ++i) {
      auto* node = new QTV_Undo_Node(kUndoPaint, i);
      node->SetData(MakeStepData(source, i));
      manager.Append(node);
    }
    state.ResumeTiming();
    double longest = 0.0;
    while (!manager.AllCompacted()) {
      const double held = bench::TimeSeconds([&] {
        ThreadLockerGuard guard(&manager.GetUndoLock());
        manager.OptimizeUndoList(QTV_OptimizeUndoWorkhorse::kSliceSeconds);
        manager.OptimizeRedoList(QTV_OptimizeUndoWorkhorse::kSliceSeconds);
      });
      longest = std::max(longest, held);
      ++passes;
    }
    state.SetIterationTime(longest);
    state.PauseTiming();
    manager.ClearUndoList();
    state.ResumeTiming();
    worst = std::max(worst, longest);
    compactSum += compact;
    floorSum += 2.0 * QTV_OptimizeUndoWorkhorse::kSliceSeconds + compact;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = worst * 1e3;
  state.counters["compact_ms"] = compactSum / n * 1e3;
  state.counters["floor_ms"] = floorSum / n * 1e3;
  state.counters["passes"] = static_cast<double>(passes) / n;
  state.counters["vs_floor"] = floorSum > 0.0 ? worst / (floorSum / n) : 0.0;
  QTV_VirtualMemory_Shutdown();
  QTV_VirtualMemory_SetFolder(nullptr);
  rmdir(folder.c_str());
}

}  // namespace

BENCHMARK(BM_UndoLockHoldDuringPaintCompaction)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
