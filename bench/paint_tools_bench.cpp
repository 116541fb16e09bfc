// The geometry brushes' fills on a 1920 x 1080 overlay, each against a plain
// same-work reference in the same run:
// - the flood fill of an object covering the whole view, against a plain
//   breadth-first fill of the same mask (depth above 0, colour within the
//   tolerance of the seed's);
// - a 200-point polygon filled by the even-odd rule, against a plain
//   even-odd scanline fill (each row's edge crossings sorted, spans filled).
// Counters: ours_ms, ref_ms and vs_ref = ours / reference (the goal is at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "geometry/QTV_GeometryFills.h"

namespace {

constexpr int32_t kW = 1920, kH = 1080;

struct View {
  std::vector<float> depth;
  std::vector<uint8_t> colours;
  std::vector<uint8_t> overlay;
};

View& TheView() {
  static View view = [] {
    View v;
    v.depth.assign(static_cast<size_t>(kW) * kH, 0.5f);
    v.colours.resize(v.depth.size() * 3);
    for (size_t i = 0; i < v.depth.size(); ++i) {
      v.colours[3 * i] = 120, v.colours[3 * i + 1] = static_cast<uint8_t>(118 + i % 5), v.colours[3 * i + 2] = 122;
    }
    v.overlay.resize(v.depth.size());
    return v;
  }();
  return view;
}

// The reference: breadth first over the same mask, marking as it enqueues.
int64_t PlainBreadthFirst(View& v, int32_t sx, int32_t sy, int32_t limit, std::vector<int32_t>& queue) {
  uint8_t* o = v.overlay.data();
  const uint8_t* seed = &v.colours[(static_cast<size_t>(sy) * kW + sx) * 3];
  auto joins = [&](int32_t i) {
    if (o[i] || !(v.depth[i] > 0.0f)) return false;
    const uint8_t* c = &v.colours[static_cast<size_t>(i) * 3];
    return std::abs(c[0] - seed[0]) <= limit && std::abs(c[1] - seed[1]) <= limit && std::abs(c[2] - seed[2]) <= limit;
  };
  queue.clear();
  const int32_t start = sy * kW + sx;
  o[start] = 255;
  queue.push_back(start);
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t i = queue[head], y = i / kW, x = i - y * kW;
    const int32_t next[4] = {x + 1 < kW ? i + 1 : -1, x > 0 ? i - 1 : -1, y + 1 < kH ? i + kW : -1, y > 0 ? i - kW : -1};
    for (int32_t n : next)
      if (n >= 0 && joins(n)) o[n] = 255, queue.push_back(n);
  }
  return static_cast<int64_t>(queue.size());
}

void BM_FloodFillWholeView(benchmark::State& state) {
  View& v = TheView();
  std::vector<int32_t> queue;
  queue.reserve(v.depth.size());
  bench::Pair pair(bench::Versus::kRef);
  int64_t ours = 0, ref = 0;
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          std::memset(v.overlay.data(), 0, v.overlay.size());
          ours = QTV_FloodFillOverlay(v.overlay.data(), kW, kH, v.depth.data(), v.colours.data(), kW / 2, kH / 2, 5);
        },
        [&] {
          std::memset(v.overlay.data(), 0, v.overlay.size());
          ref = PlainBreadthFirst(v, kW / 2, kH / 2, 5, queue);
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  if (ours != ref || ours != int64_t{kW} * kH) state.SkipWithError("the fills differ");
}

std::vector<float> Polygon200() {
  std::vector<float> points;
  for (int32_t k = 0; k < 200; ++k) {
    const float a = 6.2831853f * static_cast<float>(k) / 200.0f;
    const float r = 0.55f + 0.35f * std::sin(7.0f * a) * std::cos(3.0f * a);
    points.push_back(r * std::cos(a));
    points.push_back(r * std::sin(a));
  }
  return points;
}

// The reference: each row's crossings of the (truncated) edges, sorted, filled pairwise.
void PlainScanline(const std::vector<float>& points, uint8_t* o, std::vector<float>& xs) {
  const int32_t n = static_cast<int32_t>(points.size() / 2);
  std::vector<int32_t> vx(n), vy(n);
  for (int32_t k = 0; k < n; ++k) {
    vx[k] = static_cast<int32_t>((points[2 * k] + 1.0f) * 0.5f * kW);
    vy[k] = static_cast<int32_t>((points[2 * k + 1] + 1.0f) * 0.5f * kH);
  }
  for (int32_t y = 0; y < kH; ++y) {
    xs.clear();
    for (int32_t k = 0; k < n; ++k) {
      const int32_t a = k, b = (k + 1) % n;
      if ((vy[a] < y) == (vy[b] < y)) continue;
      xs.push_back(static_cast<float>(vx[a]) + static_cast<float>(y - vy[a]) * static_cast<float>(vx[b] - vx[a]) /
                                                   static_cast<float>(vy[b] - vy[a]));
    }
    std::sort(xs.begin(), xs.end());
    uint8_t* row = o + static_cast<size_t>(y) * kW;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const int32_t from = std::max(0, static_cast<int32_t>(std::ceil(xs[i])));
      const int32_t to = std::min(kW - 1, static_cast<int32_t>(std::floor(xs[i + 1])));
      if (to >= from) std::memset(row + from, 255, static_cast<size_t>(to - from + 1));
    }
  }
}

void BM_PolygonFill200(benchmark::State& state) {
  View& v = TheView();
  const std::vector<float> points = Polygon200();
  std::vector<float> xs;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          std::memset(v.overlay.data(), 0, v.overlay.size());
          QTV_FillPolygonOverlay(v.overlay.data(), kW, kH, points.data(), 200, nullptr);
        },
        [&] {
          std::memset(v.overlay.data(), 0, v.overlay.size());
          PlainScanline(points, v.overlay.data(), xs);
        });
  pair.ReportTimes(state, bench::Unit::kMs);
}

}  // namespace

BENCHMARK(BM_FloodFillWholeView)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonFill200)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
