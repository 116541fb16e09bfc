// Hidden-surface removal for painting: the polygon culler's screen grid (build
// and every vertex decided) over a 1M-triangle height field against a plain
// z-buffer visibility pass over the same triangles and vertices, per view
// change: both sides run once untimed first, as the culler keeps its grid's
// storage from one view to the next and the z-buffer its buffer; and one
// per-texel stencil pass over a 4096 x 4096 map against a plain read-write
// pass over its texels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_support.h"
#include "culling/QTV_CullingGrid.h"
#include "culling/QTV_StencilRaster.h"

namespace {

constexpr int32_t kSide = 708;  // 707 x 707 quads = 999,698 triangles

// A wavy height field in view: x and y over -0.95..0.95, depth 0.4..0.6.
std::vector<QTV_CullingPolygons>& TheField() {
  static std::vector<QTV_CullingPolygons> sets = [] {
    std::vector<QTV_CullingPolygons> out(1);
    QTV_CullingPolygons& set = out[0];
    set.meshID = 1;
    set.view.resize(3 * static_cast<size_t>(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        float* p = &set.view[3 * (static_cast<size_t>(y) * kSide + x)];
        p[0] = -0.95f + 1.9f * x / (kSide - 1);
        p[1] = -0.95f + 1.9f * y / (kSide - 1);
        p[2] = 0.5f + 0.1f * std::sin(p[0] * 9.0f) * std::cos(p[1] * 7.0f);
      }
    for (int32_t y = 0; y + 1 < kSide; ++y)
      for (int32_t x = 0; x + 1 < kSide; ++x) {
        const int32_t a = y * kSide + x;
        const int32_t first[3] = {a, a + 1, a + kSide + 1}, second[3] = {a, a + kSide + 1, a + kSide};
        set.candidates.push_back(set.AddPolygon(first, 3));
        set.candidates.push_back(set.AddPolygon(second, 3));
      }
    return out;
  }();
  return sets;
}

// The reference: every triangle into a 1024 x 1024 z-buffer (nearest kept),
// then every vertex compared with the buffer under it.
size_t ZBufferPass(const QTV_CullingPolygons& set, std::vector<float>& zbuffer) {
  constexpr int32_t kPixels = 1024;
  zbuffer.assign(static_cast<size_t>(kPixels) * kPixels, 1e9f);
  auto toPixel = [](float v) { return (v + 1.0f) * 0.5f * kPixels; };
  for (int32_t polygon : set.candidates) {
    const int32_t* c = &set.corners[set.cornerStart[polygon]];
    const float *a = set.GetPosition(c[0]), *b = set.GetPosition(c[1]), *d = set.GetPosition(c[2]);
    const float ax = toPixel(a[0]), ay = toPixel(a[1]), bx = toPixel(b[0]), by = toPixel(b[1]);
    const float dx = toPixel(d[0]), dy = toPixel(d[1]);
    const float area = (bx - ax) * (dy - ay) - (dx - ax) * (by - ay);
    if (std::fabs(area) < 1e-12f) continue;
    const int32_t x0 = std::max(0, int32_t(std::min({ax, bx, dx}))), x1 = std::min(kPixels - 1, int32_t(std::max({ax, bx, dx})));
    const int32_t y0 = std::max(0, int32_t(std::min({ay, by, dy}))), y1 = std::min(kPixels - 1, int32_t(std::max({ay, by, dy})));
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float w1 = ((px - ax) * (dy - ay) - (dx - ax) * (py - ay)) / area;
        const float w2 = ((bx - ax) * (py - ay) - (px - ax) * (by - ay)) / area;
        if (w1 < 0 || w2 < 0 || w1 + w2 > 1) continue;
        const float z = a[2] + w1 * (b[2] - a[2]) + w2 * (d[2] - a[2]);
        float& stored = zbuffer[static_cast<size_t>(y) * kPixels + x];
        stored = std::min(stored, z);
      }
  }
  size_t hidden = 0;
  const int32_t vertices = static_cast<int32_t>(set.view.size() / 3);
  for (int32_t v = 0; v < vertices; ++v) {
    const float* p = set.GetPosition(v);
    const int32_t x = std::clamp(int32_t(toPixel(p[0])), 0, kPixels - 1), y = std::clamp(int32_t(toPixel(p[1])), 0, kPixels - 1);
    hidden += p[2] > zbuffer[static_cast<size_t>(y) * kPixels + x] + 1e-3f ? 1 : 0;
  }
  return hidden;
}

void BM_PolygonCullerGrid(benchmark::State& state) {
  std::vector<QTV_CullingPolygons>& sets = TheField();
  const QTV_CullingPolygons& set = sets[0];
  QTV_CullingGrid grid;
  std::vector<float> zbuffer;
  size_t hidden = 0;
  const auto cull = [&] {
    grid.Initialize(QTV_CullingGrid::GetSizeFor(static_cast<int64_t>(set.candidates.size())));
    grid.Build(sets, nullptr);
    const int32_t vertices = static_cast<int32_t>(set.view.size() / 3);
    for (int32_t v = 0; v < vertices; ++v) hidden += grid.IsOccluded(1, v, set.GetPosition(v), true) ? 1 : 0;
  };
  const auto reference = [&] { hidden += ZBufferPass(set, zbuffer); };
  cull();  // the previous view
  reference();
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) pair.Round(state, cull, reference);
  benchmark::DoNotOptimize(hidden);
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_StencilPass(benchmark::State& state) {
  constexpr int32_t kMap = 4096, kScreen = 1024;
  std::vector<uint8_t> stencil(static_cast<size_t>(kMap) * kMap, 0);
  std::vector<float> depth(static_cast<size_t>(kScreen) * kScreen, 0.3f);
  QTV_StencilTarget target{stencil.data(), kMap, kMap};
  QTV_StencilDepth buffer{depth.data(), kScreen, kScreen, std::sqrt(0.5f), QTV_StencilDepthStrength(0.0f)};
  auto corner = [](float u, float v) { return QTV_StencilCorner{u, v, 4.0 + u * 1000.0, 4.0 + v * 1000.0, 0.5f, 1.0f}; };
  const QTV_StencilCorner first[3] = {corner(0, 0), corner(1, 0), corner(1, 1)};
  const QTV_StencilCorner second[3] = {corner(0, 0), corner(1, 1), corner(0, 1)};
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          QTV_RasterizeStencilTriangle(first, target, buffer);
          QTV_RasterizeStencilTriangle(second, target, buffer);
        },
        [&] {
          for (uint8_t& texel : stencil) texel = static_cast<uint8_t>(texel ^ 0x5a);
        });
  benchmark::DoNotOptimize(stencil.data());
  pair.ReportTimes(state, bench::Unit::kMs);
}

}  // namespace

BENCHMARK(BM_PolygonCullerGrid)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StencilPass)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
