// The shared brush falloff over a row of distances against a plain
// single-precision cosine-power loop (the cheaper form it deliberately avoids:
// the curve takes its cosine in double precision).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "framework/QTV_Tools.h"

namespace {

std::vector<float> Distances(size_t n) {
  std::vector<float> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<float>(i) / static_cast<float>(n);
  return d;
}

void BM_BrushFalloff(benchmark::State& state) {
  const std::vector<float> d = Distances(1 << 14);
  std::vector<float> out(d.size());
  for (auto _ : state) {
    for (size_t i = 0; i < d.size(); ++i) out[i] = QTV_BrushFalloff(d[i], 1.0f, 0.3f);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * d.size());
}
BENCHMARK(BM_BrushFalloff);

void BM_BrushFalloffReference(benchmark::State& state) {
  const std::vector<float> d = Distances(1 << 14);
  std::vector<float> out(d.size());
  for (auto _ : state) {
    for (size_t i = 0; i < d.size(); ++i) {
      const float q = std::cos(d[i] * 1.5707964f);
      out[i] = std::pow(q > 0.0f ? q : 0.0f, 1.4f);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * d.size());
}
BENCHMARK(BM_BrushFalloffReference);

}  // namespace
