// The shared brush falloff over a row of 16384 distances against a plain
// single-precision cosine-power loop (the cheaper form it deliberately avoids:
// the curve takes its cosine in double precision). Both sides fill the same
// output row, alternately.
// Counters: ours_us, ref_us (per row) and vs_ref = ours / reference (below 1:
// ours is faster); items_per_second counts our distances.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_support.h"
#include "framework/QTV_Tools.h"

namespace {

std::vector<float> Distances(size_t n) {
  std::vector<float> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<float>(i) / static_cast<float>(n);
  return d;
}

void BM_BrushFalloff_VsCosPowLoop(benchmark::State& state) {
  const std::vector<float> d = Distances(1 << 14);
  std::vector<float> out(d.size());
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (size_t i = 0; i < d.size(); ++i) out[i] = QTV_BrushFalloff(d[i], 1.0f, 0.3f);
          benchmark::DoNotOptimize(out.data());
          benchmark::ClobberMemory();
        },
        [&] {
          for (size_t i = 0; i < d.size(); ++i) {
            const float q = std::cos(d[i] * 1.5707964f);
            out[i] = std::pow(q > 0.0f ? q : 0.0f, 1.4f);
          }
          benchmark::DoNotOptimize(out.data());
          benchmark::ClobberMemory();
        });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.size()));
  pair.ReportTimes(state, bench::Unit::kUs);
}
BENCHMARK(BM_BrushFalloff_VsCosPowLoop)->UseManualTime();

}  // namespace
