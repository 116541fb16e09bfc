// The texture picker's feather of a whole 1920 x 1080 pick at Feather 0.1
// (trunc(trunc(sqrt(1919^2 + 1079^2)) x 0.1) = 220 colour bleeds into the
// transparent pixels, then 220 alpha blurs) against the same number of plain
// 3 x 3 mean passes (220 over the four channels, 220 over the alpha), each
// pass into a scratch copy as the feather's passes are.
// Counters: ours_ms, ref_ms and vs_ref = feather / plain (the goal is at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "brushes/QTV_TextureGrabberBrush.h"
#include "maps/QTV_ImageMap.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

// A picked view: a lit ellipse of surface (alpha 255) on the background the
// renderer leaves transparent.
std::vector<uint8_t> PickedView() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = rgba.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
      const float dx = (x - kWidth / 2) / (kWidth * 0.4f), dy = (y - kHeight / 2) / (kHeight * 0.4f);
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = dx * dx + dy * dy < 1.0f ? 255 : 0;
    }
  return rgba;
}

// One plain 3 x 3 mean pass of `channels` interleaved channels (stride 4),
// the window cut at the picture's edges, through a scratch copy.
void PlainPass(uint8_t* pixels, std::vector<uint8_t>& scratch, int first, int channels) {
  const size_t w = kWidth, h = kHeight;
  for (size_t y = 0; y < h; ++y) {
    const size_t y0 = y > 0 ? y - 1 : y, y1 = y + 1 < h ? y + 1 : y;
    for (size_t x = 0; x < w; ++x) {
      const size_t x0 = x > 0 ? x - 1 : x, x1 = x + 1 < w ? x + 1 : x;
      for (int c = first; c < first + channels; ++c) {
        int sum = 0;
        for (size_t yy = y0; yy <= y1; ++yy)
          for (size_t xx = x0; xx <= x1; ++xx) sum += pixels[(yy * w + xx) * 4 + c];
        scratch[(y * w + x) * 4 + c] = static_cast<uint8_t>(sum / 9);
      }
    }
  }
  std::memcpy(pixels, scratch.data(), scratch.size());
}

void BM_PickerFeather(benchmark::State& state) {
  if (!QTV_DivideBy255Table) QTV_InitializeMathLookupTables();
  const std::vector<uint8_t> view = PickedView();
  const int32_t passes = QTV_TexturePickerFeatherPasses(kWidth - 1, kHeight - 1, 0.1f);
  QTV_ImageMap picture;
  std::vector<uint8_t> plain(view.size()), scratch(view.size());
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          picture.SetDimensions(kWidth, kHeight, 4);
          std::memcpy(picture.GetPixels(), view.data(), view.size());
          QTV_FeatherPickedPicture(picture, passes);
          benchmark::DoNotOptimize(picture.GetPixels()[3]);
        },
        [&] {
          std::memcpy(plain.data(), view.data(), view.size());
          for (int32_t i = 0; i < passes; ++i) PlainPass(plain.data(), scratch, 0, 4);
          for (int32_t i = 0; i < passes; ++i) PlainPass(plain.data(), scratch, 3, 1);
          benchmark::DoNotOptimize(plain[3]);
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["passes"] = passes;
}

}  // namespace

BENCHMARK(BM_PickerFeather)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
