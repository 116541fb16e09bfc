// The triangle rasterizer frame over Spot's UV layout, subdivided to about a
// million and a half triangles, drawn into a 4096 x 4096 map: the overdraw
// instance (0x81) and a paint instance (0x52A3D9 with a blend-like shader and
// the shared lock table), each beside a plain bounding-box rasterizer loop
// over the same triangles in the same run (vs_floor), and the paint instance
// on 4 and 8 threads against one (speedup_threads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "bench_uv_triangles.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"

namespace {

constexpr int32_t kMapSize = 4096;

using Triangle = bench::UvTriangle;

// Spot's UV triangles over the map, read once.
const std::vector<Triangle>& Triangles() { return bench::SpotUvTriangles4096(); }
static_assert(kMapSize == 4096);

// The plain loop: every texel centre of the box tested against the three edges.
template <class Shade>
void PlainTriangle(const Triangle& t, Shade&& shade) {
  const float x0 = t[0], y0 = t[1], x1 = t[2], y1 = t[3], x2 = t[4], y2 = t[5];
  const float area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  if (area == 0.0f) return;
  const float inv = 1.0f / area;
  const int32_t xa = std::max(0, static_cast<int32_t>(std::min({x0, x1, x2}))),
                xb = std::min(kMapSize - 1, static_cast<int32_t>(std::max({x0, x1, x2}))),
                ya = std::max(0, static_cast<int32_t>(std::min({y0, y1, y2}))),
                yb = std::min(kMapSize - 1, static_cast<int32_t>(std::max({y0, y1, y2})));
  for (int32_t y = ya; y <= yb; ++y) {
    const float py = y + 0.5f;
    for (int32_t x = xa; x <= xb; ++x) {
      const float px = x + 0.5f;
      const float w0 = ((x1 - px) * (y2 - py) - (y1 - py) * (x2 - px)) * inv;
      const float w1 = ((x2 - px) * (y0 - py) - (y2 - py) * (x0 - px)) * inv;
      const float w2 = 1.0f - w0 - w1;
      if (w0 >= -0.0001f && w1 >= -0.0001f && w2 >= -0.0001f) shade(y * kMapSize + x);
    }
  }
}

// The options every triangle shares: white corners, the whole map.
void SetOptions(QTV_RasterizeOptions& options, uint8_t* pixels, int32_t bytesPerPixel) {
  for (int k = 0; k < 3; ++k)
    for (float& c : options.vertexColour[k]) c = 1.0f;
  options.width = options.stride = kMapSize;
  options.height = kMapSize;
  options.destPixels = options.sourcePixels = pixels;
  options.bytesPerPixel = bytesPerPixel;
}

// One triangle on a rasterizer whose own block holds the shared options.
template <class Rasterizer>
void Draw(Rasterizer& rasterizer, const Triangle& t) {
  for (int k = 0; k < 3; ++k) {
    rasterizer.vertexPosition[k][0] = t[2 * k];
    rasterizer.vertexPosition[k][1] = t[2 * k + 1];
    rasterizer.vertexPosition[k][2] = 1.0f;
  }
  rasterizer.RasterizeOwnTriangle();
}

using BlendShader = bench::CoverageBlendShader;
using PaintRasterizer = QTV_PaintRasterizer<BlendShader, 0x52A3D9>;

void BlendPlain(uint8_t* dest, const uint8_t* source, int32_t index) {
  const uint8_t* t = QTV_DivideBy255Table + kDivideBy255TableOffset;
  uint8_t* d = dest + index * 4;
  const uint8_t* s = source + index * 4;
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(s[c] + t[(255 - s[c]) * 255]);
}

void PaintRange(const std::vector<Triangle>& triangles, size_t first, size_t last, uint8_t* dest, uint8_t* source) {
  PaintRasterizer rasterizer;
  SetOptions(rasterizer, dest, 4);
  rasterizer.sourcePixels = source;
  rasterizer.lockTable = QTV_GetTexelLockTable();
  for (size_t i = first; i < last; ++i) Draw(rasterizer, triangles[i]);
}

// The threads take contiguous runs of triangles (neighbouring triangles share
// texels and lock slots, so a run stays in one thread's caches) from a shared
// counter, so a thread the machine slows down takes fewer runs.
void PaintThreads(const std::vector<Triangle>& triangles, int threads, uint8_t* dest, uint8_t* source) {
  constexpr size_t kRun = 2048;
  struct alignas(64) NextRun {
    std::atomic<size_t> first{0};
  } next;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      const size_t n = triangles.size();
      for (size_t first = next.first.fetch_add(kRun); first < n; first = next.first.fetch_add(kRun))
        PaintRange(triangles, first, std::min(n, first + kRun), dest, source);
    });
  for (std::thread& w : workers) w.join();
}

void BM_RasterizeOverdraw_VsPlainLoop(benchmark::State& state) {
  QTV_InitializeMathLookupTables();
  const std::vector<Triangle>& triangles = Triangles();
  std::vector<uint8_t> ours(static_cast<size_t>(kMapSize) * kMapSize), plain(ours.size());
  bench::Pair pair(bench::Versus::kFloor);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        QTV_OverdrawRasterizer rasterizer;
        SetOptions(rasterizer, ours.data(), 1);
        for (const Triangle& t : triangles) Draw(rasterizer, t);
        benchmark::ClobberMemory();
      },
      [&] {
        uint8_t* p = plain.data();
        for (const Triangle& t : triangles) PlainTriangle(t, [p](int32_t i) { p[i] = 255; });
        benchmark::ClobberMemory();
      });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_RasterizeOverdraw_VsPlainLoop)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RasterizePaint_VsPlainLoop(benchmark::State& state) {
  QTV_InitializeMathLookupTables();
  const std::vector<Triangle>& triangles = Triangles();
  std::vector<uint8_t> source(static_cast<size_t>(kMapSize) * kMapSize * 4, 100), ours(source), plain(source);
  bench::Pair pair(bench::Versus::kFloor);
  bench::AlternatingRounds(
      state, pair, [&] { PaintThreads(triangles, 1, ours.data(), source.data()); },
      [&] {
        uint8_t* d = plain.data();
        const uint8_t* s = source.data();
        for (const Triangle& t : triangles) PlainTriangle(t, [d, s](int32_t i) { BlendPlain(d, s, i); });
        benchmark::ClobberMemory();
      });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_RasterizePaint_VsPlainLoop)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RasterizePaint_Threads(benchmark::State& state) {
  QTV_InitializeMathLookupTables();
  const int threads = static_cast<int>(state.range(0));
  const std::vector<Triangle>& triangles = Triangles();
  std::vector<uint8_t> source(static_cast<size_t>(kMapSize) * kMapSize * 4, 100), ours(source), single(source);
  bench::Pair pair(bench::Versus::kSingleThread);
  bench::AlternatingRounds(
      state, pair, [&] { PaintThreads(triangles, threads, ours.data(), source.data()); },
      [&] { PaintThreads(triangles, 1, single.data(), source.data()); });
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_RasterizePaint_Threads)->Arg(4)->Arg(8)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
