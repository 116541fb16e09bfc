// The touch-up effects over Spot's UV layout, subdivided to about a million
// and a half triangles, painted into a 4096 x 4096 map with a visibility mask
// on 8 threads: each family's routine beside the landed frame with a plain
// replace shader over the same triangles in the same run (vs_ref); Noise on 8
// threads against one, Multiply beside it (speedup_threads); the saturation filler on a
// 1920 x 1080 picture, 10 passes, beside a plain 3 x 3 mean pass run 10 times
// (vs_ref).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "bench_uv_triangles.h"
#include "effects/QTV_TouchupEffects.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"

namespace {

constexpr int32_t kMapSize = 4096;
using Triangle = bench::UvTriangle;

// Spot's UV triangles over the map, read once.
const std::vector<Triangle>& Triangles() { return bench::SpotUvTriangles4096(); }
static_assert(kMapSize == 4096);

// The map, its stroke-start copy, the visibility mask and the overlay.
struct Scene {
  std::vector<uint8_t> source, dest, mask, overlay;
  QTV_TouchupStrokeSnapshot stroke;
  Scene()
      : source(static_cast<size_t>(kMapSize) * kMapSize * 3),
        dest(source.size()),
        mask(static_cast<size_t>(kMapSize) * kMapSize, 255),
        overlay(256 * 256, 255) {
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 7919) % 251);
    dest = source;
    stroke.settings.lowSaturationCutoff = 0.0f;
    stroke.BuildRamp();
  }
  QTV_RasterizeOptions Options(const Triangle& t) {
    QTV_RasterizeOptions o;
    const float colour[3] = {0.7f, 0.45f, 0.2f};
    for (int k = 0; k < 3; ++k) {
      o.vertexPosition[k][0] = t[2 * k];
      o.vertexPosition[k][1] = t[2 * k + 1];
      o.vertexPosition[k][2] = 1.0f;
      o.vertexAlphaCoord[k][0] = t[2 * k] / 16.0f;
      o.vertexAlphaCoord[k][1] = t[2 * k + 1] / 16.0f;
      for (int c = 0; c < 3; ++c) o.vertexColour[k][c] = colour[c];
      o.vertexColour[k][3] = 0.8f;
    }
    o.width = o.stride = o.height = kMapSize;
    o.bytesPerPixel = 3;
    o.destPixels = dest.data();
    o.sourcePixels = source.data();
    o.texelMask = mask.data();
    o.alphaImage = {overlay.data(), 256, 256};
    o.lockTable = QTV_GetTexelLockTable();
    return o;
  }
};

using ReplaceShader = bench::CoverageBlendShader;

// Runs `paint(options)` over every triangle on `threads` workers taking runs
// of triangles from a shared counter.
template <class Paint>
void PaintThreads(Scene& scene, int threads, Paint&& paint) {
  const std::vector<Triangle>& triangles = Triangles();
  constexpr size_t kRun = 2048;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      const size_t n = triangles.size();
      for (size_t first = next.fetch_add(kRun); first < n; first = next.fetch_add(kRun))
        for (size_t i = first; i < std::min(n, first + kRun); ++i) paint(scene.Options(triangles[i]));
    });
  for (std::thread& w : workers) w.join();
}

// One effect id against the replace frame, 8 threads.
void BM_TouchupEffect_VsReplaceFrame(benchmark::State& state) {
  QTV_InitializeMathLookupTables();
  const int32_t effect = static_cast<int32_t>(state.range(0));
  Scene ours, frame;
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        PaintThreads(ours, 8, [&](const QTV_RasterizeOptions& o) { QTV_RasterizeTouchupEffect(effect, o, ours.stroke); });
      },
      [&] {
        PaintThreads(frame, 8, [&](const QTV_RasterizeOptions& o) {
          QTV_PaintRasterizer<ReplaceShader, 0x52A3DD> rasterizer;
          rasterizer.RasterizeTriangle(o);
        });
      });
  state.SetLabel(QTV_TouchupEffectName(effect));
  pair.ReportTimes(state, bench::Unit::kMs);
}
// Normal, Multiply, RgbUp; the byte-HLS rules SaturationUp, Colorize, Shade.
BENCHMARK(BM_TouchupEffect_VsReplaceFrame)
    ->Arg(0)->Arg(8)->Arg(11)->Arg(12)->Arg(7)->Arg(37)
    ->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Noise on 8 threads against one (Multiply beside it for the frame's own scaling).
void BM_TouchupEffect_Threads(benchmark::State& state) {
  QTV_InitializeMathLookupTables();
  const int32_t effect = static_cast<int32_t>(state.range(0));
  Scene threaded, single;
  bench::Pair pair(bench::Versus::kSingleThread);
  auto noise = [effect](Scene& scene) {
    return [&scene, effect](const QTV_RasterizeOptions& o) { QTV_RasterizeTouchupEffect(effect, o, scene.stroke); };
  };
  bench::AlternatingRounds(
      state, pair, [&] { PaintThreads(threaded, 8, noise(threaded)); }, [&] { PaintThreads(single, 1, noise(single)); });
  state.SetLabel(QTV_TouchupEffectName(effect));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_TouchupEffect_Threads)->Arg(39)->Arg(8)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// The filler's 10 passes against 10 plain 3 x 3 mean passes (every pixel the
// integer mean of its clipped neighbourhood) over the same picture.
void BM_SaturationFiller_VsMeanPasses(benchmark::State& state) {
  constexpr int32_t w = 1920, h = 1080;
  std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  std::vector<float> depth(static_cast<size_t>(w) * h, 0.5f);
  for (int32_t x = 0; x < w; ++x) depth[x] = 0.0f;
  std::vector<uint8_t> ours(picture), a(picture), b(picture);
  const uint8_t fill[3] = {255, 255, 255};
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        ours = picture;
        QTV_GenerateHighlightOffsets(ours.data(), w, h, 4, depth.data(), 10, 0.54f, fill);
        benchmark::ClobberMemory();
      },
      [&] {
        a = picture;
        for (int pass = 0; pass < 10; ++pass) {
          const uint8_t* s = pass % 2 ? b.data() : a.data();
          uint8_t* d = pass % 2 ? a.data() : b.data();
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              int32_t sum[3] = {0, 0, 0}, n = 0;
              for (int32_t ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                  const uint8_t* p = s + (static_cast<size_t>(ny) * w + nx) * 4;
                  sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
                  ++n;
                }
              uint8_t* q = d + (static_cast<size_t>(y) * w + x) * 4;
              for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(sum[c] / n);
            }
        }
        benchmark::ClobberMemory();
      });
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_SaturationFiller_VsMeanPasses)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
