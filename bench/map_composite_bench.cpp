// The layer composite of a map source: four Normal layers (strengths 1, 0.8,
// 0.6, 0.4, masks with soft edges) over a 4096 x 4096 map, composited
//  - over the full tile grid (every tile pending), and
//  - for one pending tile (64 x 64 pixels at this size: one run),
// on all cruncher threads (8 on the reference machine) against one thread, in
// alternation. Counters: threads_ms and single_ms per composite and
// speedup_threads = single-threaded time / threaded time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"

namespace {

constexpr int kSide = 4096;

// A source with its layer group and four painted layer copies.
struct LayeredMap {
  LayeredMap() : group(new QTV_MapLayerGroup()), source(new QTV_MaterialMapSource(false)) {
    source->SetLayerGroup(group.get());
    source->SetDimensions(kSide, kSide, 3);
    const float strengths[4] = {1.0f, 0.8f, 0.6f, 0.4f};
    for (int l = 0; l < 4; ++l) {
      auto* layer = new QTV_MapLayer();
      layer->OrderNumber = l;
      layer->Strength = strengths[l];
      group->AddMember(layer);
      QTV_MaterialMapSource* copy = source->GetLayerData(layer, true);
      uint8_t* pixels = copy->GetPixels();
      uint8_t* mask = copy->GetMaskPixels();
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const size_t i = static_cast<size_t>(y) * kSide + x;
          pixels[i * 3] = static_cast<uint8_t>(x + l * 40);
          pixels[i * 3 + 1] = static_cast<uint8_t>(y + l * 70);
          pixels[i * 3 + 2] = static_cast<uint8_t>((x ^ y) + l);
          mask[i] = static_cast<uint8_t>(l == 0 ? 255 : ((x + y * (l + 1)) >> 3));
        }
    }
  }
  ~LayeredMap() {
    source.reset();
    group.reset();
  }
  std::unique_ptr<QTV_MapLayerGroup> group;
  std::unique_ptr<QTV_MaterialMapSource> source;
};

LayeredMap& Map() {
  static LayeredMap* map = new LayeredMap;
  return *map;
}

void MakeOneTilePending(QTV_MaterialMapSource* source) {
  source->ResolveMapLayers(true, 100);  // nothing pending
  const float centre = (20.0f + 0.5f) / 64.0f;
  source->InvalidateTiles(centre, centre, centre, centre);
}

void BM_CompositeFullGrid(benchmark::State& state) {
  QTV_MaterialMapSource* source = Map().source.get();
  bench::Pair pair(bench::Versus::kSingleThread);
  for (auto _ : state) {
    source->ResetTileGrid();
    const double threaded = pair.TimeOurs([&] { source->ResolveMapLayers(false, 100); });
    source->ResetTileGrid();
    pair.TimeOther([&] { source->ResolveMapLayers(false, 1); });
    state.SetIterationTime(threaded);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_CompositeOneTile(benchmark::State& state) {
  QTV_MaterialMapSource* source = Map().source.get();
  bench::Pair pair(bench::Versus::kSingleThread);
  for (auto _ : state) {
    MakeOneTilePending(source);
    const double threaded = pair.TimeOurs([&] { source->ResolveMapLayers(false, 100); });
    MakeOneTilePending(source);
    pair.TimeOther([&] { source->ResolveMapLayers(false, 1); });
    state.SetIterationTime(threaded);
  }
  pair.ReportTimes(state, bench::Unit::kUs);
}

}  // namespace

BENCHMARK(BM_CompositeFullGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CompositeOneTile)->UseManualTime()->Unit(benchmark::kMicrosecond);
