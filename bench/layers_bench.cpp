// The layer compositors on a 4096 x 4096 map: one layer of each of six blend
// types (Normal, Multiply, Overlay, Hue, Saturation, Shade; strength 0.8, a
// mask opaque over half the map and graded or clear elsewhere) laid over an
// opaque composite on the thread cruncher (every processor: 8 threads on the
// reference machine), in bands of 64 rows. The floor is the least work that
// moves the same bytes: the same bands copying the layer's colour and alpha
// onto planes of the composite's size (read 4 bytes a pixel, write 4 over
// lines the copy also pulls in, as the compositor does). The composite is
// put back untimed before each round. Counters: ours_ms, floor_ms and
// vs_floor = compositor / copy, alternating sides; cruncher_threads. The
// weighted types (Normal, Multiply, Overlay) are meant to stay within twice
// the floor; the hue, saturation and shade types convert every weighted pixel
// to HLS and back and are reported as they come.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "maps/QTV_LayerBlendModes.h"
#include "maps/QTV_MapLayer.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int kSide = 4096;
constexpr int kBandRows = 64;
constexpr int kBands = kSide / kBandRows;

struct Planes {
  std::vector<uint8_t> colour, alpha;
  Planes() : colour(static_cast<size_t>(kSide) * kSide * 3), alpha(static_cast<size_t>(kSide) * kSide) {}
};

struct LayerScene {
  LayerScene() {
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const size_t i = static_cast<size_t>(y) * kSide + x;
        start.colour[i * 3] = static_cast<uint8_t>(x * 3 + y);
        start.colour[i * 3 + 1] = static_cast<uint8_t>(y * 5 - x);
        start.colour[i * 3 + 2] = static_cast<uint8_t>((x ^ y) + 40);
        start.alpha[i] = 255;
        layer.colour[i * 3] = static_cast<uint8_t>(x + 64);
        layer.colour[i * 3 + 1] = static_cast<uint8_t>(y * 2);
        layer.colour[i * 3 + 2] = static_cast<uint8_t>((x * y) >> 4);
        const int ramp = ((x >> 2) + (y >> 3)) & 511;
        layer.alpha[i] = static_cast<uint8_t>(ramp > 255 ? 255 : ramp < 32 ? 0 : ramp);
      }
    composite = start;
  }
  Planes start, composite, layer, floor;
};

LayerScene& Scene() {
  static LayerScene* scene = new LayerScene;
  return *scene;
}

struct BandJob {
  LayerScene* scene;
  QTV_MapLayer* mapLayer;
  QTV_LayerBlendFunction compositor;
};

int CompositeBands(TThreadCruncherChunk* chunk) {
  const BandJob& job = *static_cast<const BandJob*>(chunk->data);
  LayerScene& s = *job.scene;
  for (int32_t band = chunk->first; band < chunk->end; ++band)
    job.compositor(job.mapLayer, s.composite.colour.data(), s.composite.alpha.data(), s.layer.colour.data(),
                   s.layer.alpha.data(), 0, band * kBandRows, kSide, (band + 1) * kBandRows, kSide, kSide);
  return 0;
}

int CopyBands(TThreadCruncherChunk* chunk) {
  const BandJob& job = *static_cast<const BandJob*>(chunk->data);
  LayerScene& s = *job.scene;
  for (int32_t band = chunk->first; band < chunk->end; ++band) {
    const size_t first = static_cast<size_t>(band) * kBandRows * kSide, count = static_cast<size_t>(kBandRows) * kSide;
    std::memcpy(s.floor.colour.data() + first * 3, s.layer.colour.data() + first * 3, count * 3);
    std::memcpy(s.floor.alpha.data() + first, s.layer.alpha.data() + first, count);
  }
  return 0;
}

void BM_LayerCompositor(benchmark::State& state, int32_t blendType) {
  LayerScene& scene = Scene();
  QTV_MapLayer mapLayer;
  mapLayer.BlendType = blendType;
  mapLayer.Strength = 0.8f;
  BandJob job = {&scene, &mapLayer, mapLayer.GetBlendFunction()};
  auto restore = [&] {
    std::memcpy(scene.composite.colour.data(), scene.start.colour.data(), scene.start.colour.size());
    std::memcpy(scene.composite.alpha.data(), scene.start.alpha.data(), scene.start.alpha.size());
  };
  auto ours = [&] { QTV_ThreadCrunch(kBands, &CompositeBands, &job, "bench_layer_blend", 100); };
  auto copy = [&] { QTV_ThreadCrunch(kBands, &CopyBands, &job, "bench_layer_copy", 100); };
  bench::Pair pair(bench::Versus::kFloor);
  restore();
  ours();
  copy();
  int64_t round = 0;
  for (auto _ : state) {
    restore();
    double s;
    if (round++ % 2 == 0) {
      s = pair.TimeOurs(ours);
      pair.TimeOther(copy);
    } else {
      pair.TimeOther(copy);
      s = pair.TimeOurs(ours);
    }
    state.SetIterationTime(s);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["cruncher_threads"] = QTV_CruncherStartupProcessors();
}

}  // namespace

BENCHMARK_CAPTURE(BM_LayerCompositor, Normal, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayerCompositor, Multiply, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayerCompositor, Overlay, 6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayerCompositor, Hue, 14)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayerCompositor, Saturation, 18)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayerCompositor, Shade, 29)->UseManualTime()->Unit(benchmark::kMillisecond);
