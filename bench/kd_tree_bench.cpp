// The grid of k-d trees against two references, on ~1M random points:
//  - building: a grid made by std::sort of (cell key, point) pairs with per-cell offsets;
//  - queries (nearest point within the own and the adjacent cells): that sorted
//    grid scanned point by point, and for a few queries a brute-force scan of all points.
// Ours and the reference alternate: one build or one batch of 20000 queries
// each per iteration, or query by query against the brute-force scan.
// Counters: ours_ms, ref_ms per build; ours_ns_per_query, ref_ns_per_query
// for the bounded queries (ours_us_per_query, ref_us_per_query against the
// brute-force scan); vs_ref = ours / reference (below 1: ours is faster); and
// for the queries, mismatches: answers that differ from the reference
// (expect 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "spatial/QTV_PointKdTree.h"

namespace {

std::vector<QTV_KdPoint> RandomPoints(int count, uint32_t seed) {
  std::vector<QTV_KdPoint> points(static_cast<size_t>(count));
  uint32_t x = seed;
  for (int i = 0; i < count; ++i) {
    for (float& c : points[i].position) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<float>(x >> 8) / 16777216.0f;
    }
    points[i].index = i;
  }
  return points;
}

const float kMin[3] = {0.0f, 0.0f, 0.0f};
const float kMax[3] = {1.0f, 1.0f, 1.0f};

void BuildOurs(QTV_PointKdTree& tree, const std::vector<QTV_KdPoint>& points, int n) {
  tree.SetGridSize(n, n, n);
  tree.SetBounds(kMin, kMax);
  tree.SetMargin(0.0f);
  for (const QTV_KdPoint& p : points) tree.CountPoint(p.position);
  tree.AllocatePoints();
  for (const QTV_KdPoint& p : points) tree.AddPoint(p);
  tree.Build();
}

// The reference: points sorted by cell, cell c holding order[start[c] .. start[c + 1]).
struct SortedGrid {
  int n = 0;
  std::vector<int> order;
  std::vector<int> start;

  int Axis(float v) const {
    const float s = v * static_cast<float>(n);
    if (!(s >= 0.0f)) return 0;
    return std::min(static_cast<int>(s), n - 1);
  }
  int Key(const float p[3]) const { return Axis(p[0]) + n * (Axis(p[1]) + n * Axis(p[2])); }

  void Build(const std::vector<QTV_KdPoint>& points, int cells) {
    n = cells;
    std::vector<std::pair<int, int>> keyed(points.size());
    for (size_t i = 0; i < points.size(); ++i) keyed[i] = {Key(points[i].position), static_cast<int>(i)};
    std::sort(keyed.begin(), keyed.end());
    order.resize(points.size());
    start.assign(static_cast<size_t>(n) * n * n + 1, 0);
    for (size_t i = 0; i < keyed.size(); ++i) {
      order[i] = keyed[i].second;
      ++start[keyed[i].first + 1];
    }
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  }

  // Nearest point in the own and the adjacent cells, skipping cells farther than the best.
  float Nearest(const std::vector<QTV_KdPoint>& points, const float p[3]) const {
    float best = 1e30f;
    const int ci[3] = {Axis(p[0]), Axis(p[1]), Axis(p[2])};
    const float size = 1.0f / static_cast<float>(n);
    for (int z = std::max(ci[2] - 1, 0); z <= std::min(ci[2] + 1, n - 1); ++z) {
      for (int y = std::max(ci[1] - 1, 0); y <= std::min(ci[1] + 1, n - 1); ++y) {
        for (int x = std::max(ci[0] - 1, 0); x <= std::min(ci[0] + 1, n - 1); ++x) {
          const int idx[3] = {x, y, z};
          float gap2 = 0.0f;
          for (int a = 0; a < 3; ++a) {
            const float lo = idx[a] * size;
            const float g = std::max(std::max(lo - p[a], p[a] - (lo + size)), 0.0f);
            gap2 += g * g;
          }
          if (gap2 >= best) continue;
          const int c = x + n * (y + n * z);
          for (int i = start[c]; i < start[c + 1]; ++i) {
            const float* q = points[order[i]].position;
            const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
            best = std::min(best, dx * dx + dy * dy + dz * dz);
          }
        }
      }
    }
    return best;
  }
};

float BruteNearest(const std::vector<QTV_KdPoint>& points, const float p[3]) {
  float best = 1e30f;
  for (const QTV_KdPoint& item : points) {
    const float* q = item.position;
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    best = std::min(best, dx * dx + dy * dy + dz * dz);
  }
  return best;
}

// Args: point count, cells per axis.
void BM_KdTree_Build_VsSortedGrid(benchmark::State& state) {
  const std::vector<QTV_KdPoint> points = RandomPoints(static_cast<int>(state.range(0)), 12345);
  const int cells = static_cast<int>(state.range(1));
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          QTV_PointKdTree tree;
          BuildOurs(tree, points, cells);
          benchmark::DoNotOptimize(tree.GetPointCount());
        },
        [&] {
          SortedGrid grid;
          grid.Build(points, cells);
          benchmark::DoNotOptimize(grid.order.data());
        });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_KdTree_Build_VsSortedGrid)
    ->Args({1000000, 16})
    ->Args({1000000, 32})
    ->Args({1000000, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Args: point count, cells per axis.
void BM_KdTree_Query_VsSortedGrid(benchmark::State& state) {
  const std::vector<QTV_KdPoint> points = RandomPoints(static_cast<int>(state.range(0)), 12345);
  const int cells = static_cast<int>(state.range(1));
  const std::vector<QTV_KdPoint> queries = RandomPoints(20000, 777);
  QTV_PointKdTree tree;
  BuildOurs(tree, points, cells);
  SortedGrid grid;
  grid.Build(points, cells);
  QTV_KdResultList result(1);
  const float size = 1.0f / static_cast<float>(cells);
  const float bound = 0.81f * size * size;  // within it, the nearest lies in an adjacent cell
  bench::Pair pair(bench::Versus::kRef);
  int64_t mismatches = 0;
  std::vector<float> ours(queries.size()), ref(queries.size());
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (size_t q = 0; q < queries.size(); ++q) {
            tree.FindNearest(result, queries[q].position, bound, 0, 1, false);
            ours[q] = result.Point(0) ? result.Distance(0) : 1e30f;
          }
        },
        [&] {
          for (size_t q = 0; q < queries.size(); ++q) ref[q] = grid.Nearest(points, queries[q].position);
        });
    for (size_t q = 0; q < queries.size(); ++q) {
      if (ref[q] < bound && ours[q] != ref[q]) ++mismatches;
    }
  }
  pair.ReportTimesPer(state, bench::Unit::kNs, static_cast<double>(queries.size()), "query");
  state.counters["mismatches"] = static_cast<double>(mismatches);
}
BENCHMARK(BM_KdTree_Query_VsSortedGrid)
    ->Args({1000000, 16})
    ->Args({1000000, 32})
    ->Args({1000000, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A few queries over the whole grid (no bound) against a scan of every point.
void BM_KdTree_Query_VsBruteForce(benchmark::State& state) {
  const std::vector<QTV_KdPoint> points = RandomPoints(static_cast<int>(state.range(0)), 12345);
  const int cells = 32;
  const std::vector<QTV_KdPoint> queries = RandomPoints(64, 99);
  QTV_PointKdTree tree;
  BuildOurs(tree, points, cells);
  QTV_KdResultList result(1);
  bench::Pair pair(bench::Versus::kRef);
  int64_t mismatches = 0;
  for (auto _ : state) {
    double iteration = 0.0;
    for (const QTV_KdPoint& q : queries) {
      float ours = 0.0f, ref = 0.0f;
      iteration += pair.TimeOurs([&] {
        tree.FindNearest(result, q.position, 1e30f, 0, cells, false);
        ours = result.Point(0) ? result.Distance(0) : 1e30f;
      });
      pair.TimeOther([&] { ref = BruteNearest(points, q.position); });
      if (ours != ref) ++mismatches;
    }
    state.SetIterationTime(iteration);
  }
  pair.ReportTimesPer(state, bench::Unit::kUs, static_cast<double>(queries.size()), "query");
  state.counters["mismatches"] = static_cast<double>(mismatches);
}
BENCHMARK(BM_KdTree_Query_VsBruteForce)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
