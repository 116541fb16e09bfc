// Channel blending through the shared division table against the plain
// integer division it stands for, and the bucket table's two-pass fill
// against a vector of vectors.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/QTV_BucketTable.h"
#include "base/QTV_Math.h"

namespace {

std::vector<uint8_t> Channels(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& c : v) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

void BM_BlendDivideBy255Table(benchmark::State& state) {
  QTV_InitializeMathLookupTables();
  auto c = Channels(1 << 16, 1), t = Channels(1 << 16, 2), w = Channels(1 << 16, 3);
  const uint8_t* table = QTV_DivideBy255Table + kDivideBy255TableOffset;
  for (auto _ : state) {
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(c[i] + table[(t[i] - c[i]) * w[i]]);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * c.size());
}
BENCHMARK(BM_BlendDivideBy255Table);

void BM_BlendDivideBy255Reference(benchmark::State& state) {
  auto c = Channels(1 << 16, 1), t = Channels(1 << 16, 2), w = Channels(1 << 16, 3);
  for (auto _ : state) {
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(c[i] + (t[i] - c[i]) * w[i] / 255);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * c.size());
}
BENCHMARK(BM_BlendDivideBy255Reference);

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

void BM_BucketTableFill(benchmark::State& state) {
  const int rows = 100000;
  const auto corners = Corners(rows, 4 * rows);
  QTV_BucketTable table;
  for (auto _ : state) {
    table.BeginCount(rows);
    for (int r : corners) table.Count(r);
    table.Allocate();
    for (size_t i = 0; i < corners.size(); ++i) table.Add(corners[i], static_cast<int>(i));
    table.FreeCounts();
    benchmark::DoNotOptimize(table.GetRow(0));
  }
}
BENCHMARK(BM_BucketTableFill);

void BM_BucketTableFillReference(benchmark::State& state) {
  const int rows = 100000;
  const auto corners = Corners(rows, 4 * rows);
  for (auto _ : state) {
    std::vector<std::vector<int>> table(rows);
    for (size_t i = 0; i < corners.size(); ++i) table[corners[i]].push_back(static_cast<int>(i));
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_BucketTableFillReference);

}  // namespace
