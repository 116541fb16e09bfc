// The brush shape's hull map of a 4096 x 4096 picture holding a small blob at
// its centre (the slowest case: every ray shrinks across the whole picture),
// against a plain loop doing the same work: the same ray probes, the same
// smoothing, the fan filled by a per-pixel test over its bounding box, the
// clear and the shape pass.
// Counters: ours_ms, ref_ms and vs_ref = hull / plain loop (goal at most 1.2,
// the hull under 300 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "shapes/QTV_BrushShapeHull.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kRays = 256;

std::vector<uint8_t>& Blob() {
  static std::vector<uint8_t> shape = [] {
    std::vector<uint8_t> s(static_cast<size_t>(kSide) * kSide, 0);
    const int32_t c = kSide / 2;
    for (int32_t y = c - 12; y <= c + 12; ++y)
      for (int32_t x = c - 12; x <= c + 12; ++x)
        if ((x - c) * (x - c) + (y - c) * (y - c) <= 144) s[static_cast<size_t>(y) * kSide + x] = 255;
    return s;
  }();
  return shape;
}

// The reference: the hull written as plain loops.
void PlainHull(const uint8_t* shape, int32_t w, int32_t h, uint8_t* hull) {
  const size_t count = static_cast<size_t>(w) * h;
  std::memset(hull, 0, count);
  const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
  float co[kRays], si[kRays], r[kRays];
  uint8_t done[kRays] = {};
  for (int32_t j = 0; j < kRays; ++j) {
    const float a = static_cast<float>(static_cast<double>(static_cast<float>(j) / kRays) * 6.2831853071796);
    co[j] = std::cos(a);
    si[j] = std::sin(a);
    r[j] = static_cast<float>(std::max(w, h)) * std::sqrt(2.0f);
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t j = 0; j < kRays; ++j) {
      if (done[j]) continue;
      int32_t x = static_cast<int32_t>(co[j] * r[j] + cx), y = static_cast<int32_t>(si[j] * r[j] + cy);
      if (x < 0 || y < 0 || x >= w || y >= h) {
        r[j] = std::max(0.0f, r[j] - 0.5f);
        changed = true;
        continue;
      }
      const float inner = std::max(1.0f, r[j] - 0.5f);
      if (std::fabs(r[j] - inner) > 0.25f) changed = true;
      r[j] = inner;
      x = static_cast<int32_t>(co[j] * inner + cx);
      y = static_cast<int32_t>(si[j] * inner + cy);
      if (x < 0 || y < 0 || x >= w || y >= h || shape[static_cast<size_t>(y) * w + x]) done[j] = 1;
    }
  }
  for (int32_t pass = 0; pass < 10000; ++pass) {
    bool changed = false;
    for (int32_t j = 0; j < kRays; ++j) {
      const int32_t p = (j + kRays - 1) % kRays, n = (j + 1) % kRays;
      const float jx = co[j] * r[j], jy = si[j] * r[j];
      const float sx = 2 * jx - co[p] * r[p] - co[n] * r[n], sy = 2 * jy - si[p] * r[p] - si[n] * r[n];
      if (sx * jx + sy * jy > 0.0f) continue;
      r[j] = (r[p] + r[n]) * 0.5f;
      changed = true;
    }
    if (!changed) break;
  }
  float reach = 0.0f;
  for (int32_t j = 0; j < kRays; ++j) reach = std::max(reach, r[j] += 1.0f);
  const int32_t x0 = std::max(0, static_cast<int32_t>(cx - reach)), x1 = std::min(w - 1, static_cast<int32_t>(cx + reach));
  const int32_t y0 = std::max(0, static_cast<int32_t>(cy - reach)), y1 = std::min(h - 1, static_cast<int32_t>(cy + reach));
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      const float dx = x - cx, dy = y - cy;
      float a = std::atan2(dy, dx);
      if (a < 0) a += 6.2831853f;
      const int32_t j = static_cast<int32_t>(a / 6.2831853f * kRays) % kRays;
      if (dx * dx + dy * dy <= r[j] * r[j]) hull[static_cast<size_t>(y) * w + x] = 255;
    }
  for (size_t i = 0; i < count; ++i)
    if (shape[i]) hull[i] = 255;
}

void BM_BrushShapeHull(benchmark::State& state) {
  const std::vector<uint8_t>& shape = Blob();
  std::vector<uint8_t> ours(shape.size()), ref(shape.size());
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state, [&] { QTV_BuildBrushShapeHull(shape.data(), kSide, kSide, ours.data()); },
        [&] { PlainHull(shape.data(), kSide, kSide, ref.data()); });
  pair.ReportTimes(state, bench::Unit::kMs);
}

}  // namespace

BENCHMARK(BM_BrushShapeHull)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
