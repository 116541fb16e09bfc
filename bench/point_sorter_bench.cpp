// The point sorter (heap sort of distance keys) against std::sort of the same
// keys and rows, for welded-vertex searches on meshes of 10k to 1M points.
// Both sides compute their keys from the same points and sort them; they
// alternate, one each per iteration.
// Counters: ours_ms, ref_ms and vs_ref = ours / reference (below 1: ours is
// faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/QTV_PointSorter.h"
#include "bench_support.h"

namespace {

std::vector<float> RandomPoints(int count) {
  std::vector<float> coords(static_cast<size_t>(count) * 3);
  uint32_t x = 12345;
  for (float& c : coords) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<float>(x >> 8) / 16777216.0f * 2.0f - 1.0f;
  }
  return coords;
}

void BM_PointSorter_VsStdSort(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<float> coords = RandomPoints(count);
  const float origin[3] = {0.1f, 0.2f, 0.3f};
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          QTV_PointSorter sorter(count, origin, 1e-4f, 3.0f);
          for (int row = 0; row < count; ++row) sorter.SetPoint(row, &coords[3 * static_cast<size_t>(row)]);
          sorter.Sort();
          benchmark::DoNotOptimize(sorter.GetIndex(0));
        },
        [&] {
          std::vector<std::pair<float, int>> keys(static_cast<size_t>(count));
          for (int row = 0; row < count; ++row) {
            const float* p = &coords[3 * static_cast<size_t>(row)];
            float dx = p[0] - origin[0], dy = p[1] - origin[1], dz = p[2] - origin[2];
            keys[static_cast<size_t>(row)] = {std::sqrt(dx * dx + dy * dy + dz * dz), row};
          }
          std::sort(keys.begin(), keys.end());
          benchmark::DoNotOptimize(keys.front().second);
        });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_PointSorter_VsStdSort)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
