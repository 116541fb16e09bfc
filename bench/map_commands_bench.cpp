// The map manager's pixel commands on one highlighted 4096 x 4096 RGB map:
// greyscale, invert and normalise (no mask), each against a plain read-write
// pass over the same bytes (every byte incremented) in the same run. Ours is
// the whole command: finding the highlighted map, the target, the pass and
// the change notices (undo, viewports and messages are the neutral ones).
// Counters: ours_ms, ref_ms and vs_ref = ours / plain pass (goal: at most 3).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "bench_support.h"

namespace {

constexpr int kSide = 4096;

class BenchMapManager : public QTV_MapManager {
 public:
  QTV_TreeGroup* GetMapTree() override { return &tree; }
  QTV_TreeGroup tree;
};

// A map tree with one highlighted map of a varied picture.
struct Scene {
  Scene() {
    map = new QTV_MaterialMapSource();
    map->SetName("%s", "Bench.PNG");
    map->SetDimensions(kSide, kSide, 3);
    uint8_t* pixels = map->GetPixels();
    uint32_t seed = 2463534242u;
    for (uint64_t i = 0; i < map->GetByteCount(); ++i) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      pixels[i] = static_cast<uint8_t>(40 + (seed % 160));
    }
    map->SetHighlighted(true);
    manager.tree.AddMember(map);
  }
  BenchMapManager manager;
  QTV_MaterialMapSource* map;
};

// The reference: every byte read, changed and written back.
void PlainPass(QTV_ImageMap* map) {
  uint8_t* pixels = map->GetPixels();
  const uint64_t n = map->GetByteCount();
  for (uint64_t i = 0; i < n; ++i) pixels[i] = static_cast<uint8_t>(pixels[i] + 1);
  benchmark::DoNotOptimize(pixels);
  benchmark::ClobberMemory();
}

void RunCommand(benchmark::State& state, void (QTV_MapManager::*command)()) {
  Scene scene;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) pair.Round(state, [&] { (scene.manager.*command)(); }, [&] { PlainPass(scene.map); });
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_Greyscale4096_VsPlainPass(benchmark::State& state) {
  RunCommand(state, &QTV_MapManager::ConvertImageMapsToGreyscale);
}
void BM_Invert4096_VsPlainPass(benchmark::State& state) { RunCommand(state, &QTV_MapManager::InvertImageMaps); }
void BM_Normalize4096_VsPlainPass(benchmark::State& state) {
  RunCommand(state, &QTV_MapManager::NormalizeImageMaps);
}

}  // namespace

BENCHMARK(BM_Greyscale4096_VsPlainPass)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_Invert4096_VsPlainPass)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_Normalize4096_VsPlainPass)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
