// Channel blending through the shared division table against the plain
// integer division it stands for, and the bucket table's two-pass fill
// against a vector of vectors. Ours and the reference alternate, one pass each
// per iteration; the blends read the same target and weight channels, each
// side blending its own copy of the same starting channels.
// Counters: ours_us, ref_us (per pass) and vs_ref = ours / reference (below 1:
// ours is faster); items_per_second counts our blended channels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/QTV_BucketTable.h"
#include "base/QTV_Math.h"
#include "bench_support.h"

namespace {

std::vector<uint8_t> Channels(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& c : v) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

void BM_BlendDivideBy255_VsIntegerDivision(benchmark::State& state) {
  QTV_InitializeMathLookupTables();
  const auto t = Channels(1 << 16, 2), w = Channels(1 << 16, 3);
  auto ours = Channels(1 << 16, 1);
  auto ref = ours;
  const uint8_t* table = QTV_DivideBy255Table + kDivideBy255TableOffset;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          std::vector<uint8_t>& c = ours;
          for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(c[i] + table[(t[i] - c[i]) * w[i]]);
          benchmark::DoNotOptimize(c.data());
          benchmark::ClobberMemory();
        },
        [&] {
          std::vector<uint8_t>& c = ref;
          for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(c[i] + (t[i] - c[i]) * w[i] / 255);
          benchmark::DoNotOptimize(c.data());
          benchmark::ClobberMemory();
        });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ours.size()));
  pair.ReportTimes(state, bench::Unit::kUs);
}
BENCHMARK(BM_BlendDivideBy255_VsIntegerDivision)->UseManualTime();

// Items: (row, value) pairs like the polygon corners of a mesh.
std::vector<int> Corners(int rows, int items) {
  std::vector<int> v(items);
  uint32_t seed = 7;
  for (auto& r : v) {
    seed = seed * 1664525u + 1013904223u;
    r = static_cast<int>(seed % static_cast<uint32_t>(rows));
  }
  return v;
}

// Ours counts, allocates and fills the same table object again each pass; the
// reference builds its vector of vectors anew each pass.
void BM_BucketTableFill_VsVectorOfVectors(benchmark::State& state) {
  const int rows = 100000;
  const auto corners = Corners(rows, 4 * rows);
  QTV_BucketTable table;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          table.BeginCount(rows);
          for (int r : corners) table.Count(r);
          table.Allocate();
          for (size_t i = 0; i < corners.size(); ++i) table.Add(corners[i], static_cast<int>(i));
          table.FreeCounts();
          benchmark::DoNotOptimize(table.GetRow(0));
        },
        [&] {
          std::vector<std::vector<int>> reference(rows);
          for (size_t i = 0; i < corners.size(); ++i) reference[corners[i]].push_back(static_cast<int>(i));
          benchmark::DoNotOptimize(reference.data());
        });
  }
  pair.ReportTimes(state, bench::Unit::kUs);
}
BENCHMARK(BM_BucketTableFill_VsVectorOfVectors)->UseManualTime();

}  // namespace
