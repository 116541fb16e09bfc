// The seam bleed of a 4096 x 4096 map whose coverage is Spot's UV layout, at
// outer distances 1 and 16 (inner 0) with a colour buffer and a value map, on
// all cruncher threads, against a plain read-write pass over the same bytes
// (every colour and value byte read and written once, on the same threads).
// Counters: ours_ms, ref_ms and vs_ref = bleed / pass (the goal is at most 3).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "qtv_spot_coverage.h"
#include "maps/QTV_MapBleed.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int32_t kSide = 4096;

struct Map {
  std::vector<uint8_t> overdraw, colour, value;
};

Map& TheMap() {
  static Map map = [] {
    Map m;
    m.overdraw = SpotCoverage(kSide, bench::DataFile("/models/spot/spot_triangulated.obj"));
    m.colour.resize(static_cast<size_t>(kSide) * kSide * 3);
    m.value.resize(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < m.value.size(); ++i) {
      m.colour[i * 3] = static_cast<uint8_t>(i);
      m.colour[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
      m.colour[i * 3 + 2] = static_cast<uint8_t>(i >> 16);
      m.value[i] = static_cast<uint8_t>(i * 7);
    }
    return m;
  }();
  return map;
}

// The reference: every colour and value byte of a chunk of rows read and written once.
int PlainPass(TThreadCruncherChunk* chunk) {
  Map& map = *static_cast<Map*>(chunk->data);
  const size_t row = static_cast<size_t>(kSide);
  uint8_t* colour = map.colour.data() + static_cast<size_t>(chunk->first) * row * 3;
  uint8_t* colourEnd = map.colour.data() + static_cast<size_t>(chunk->end) * row * 3;
  for (; colour < colourEnd; ++colour) *colour = static_cast<uint8_t>(*colour ^ 0x5a);
  uint8_t* value = map.value.data() + static_cast<size_t>(chunk->first) * row;
  uint8_t* valueEnd = map.value.data() + static_cast<size_t>(chunk->end) * row;
  for (; value < valueEnd; ++value) *value = static_cast<uint8_t>(*value ^ 0x5a);
  return 0;
}

void BM_MapBleed(benchmark::State& state) {
  Map& map = TheMap();
  const float outer = static_cast<float>(state.range(0));
  QTV_BleedJob job;
  job.overdraw = map.overdraw.data();
  job.colour = map.colour.data();
  job.value = map.value.data();
  job.width = job.height = kSide;
  job.innerDistance = 0.0f;
  job.outerDistance = outer;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state, [&] { QTV_BleedMap(job); },
        [&] { QTV_ThreadCrunch(kSide, &PlainPass, &map, "PlainPass", 100); });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["threads"] = QTV_CruncherStartupProcessors();
}

}  // namespace

BENCHMARK(BM_MapBleed)->Arg(1)->Arg(16)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
