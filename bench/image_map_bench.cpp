// Whole-map passes of the image map on 4096 x 4096 maps:
//  - Rescale to 2048 x 2048, bilinear (mode 0) and nearest (mode 1), of an RGB map;
//  - SetColorDepth 3 -> 1, 3 -> 4 and 1 -> 3.
// Each beside a plain read-write pass over the same pixels in the same run:
// plain loops that read every byte of the source map once and write every
// byte of a fresh buffer of the result's size once (the memory traffic any
// such conversion needs). Both sides allocate their result inside the
// timing; the map is set back to its source pixels between rounds, untimed.
// Counters: ours_ms, ref_ms and vs_ref = ours / the pass (goal: at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QTV_Memory.h"
#include "bench_support.h"
#include "maps/QTV_ImageMap.h"

namespace {

constexpr int32_t kSide = 4096;

// A smooth picture with some noise, as a painted texture would be.
const std::vector<uint8_t>& Source(int32_t depth) {
  static std::vector<uint8_t> pictures[5];
  std::vector<uint8_t>& picture = pictures[depth];
  if (picture.empty()) {
    picture.resize(static_cast<size_t>(kSide) * kSide * depth);
    uint32_t seed = 2463534242u;
    for (size_t i = 0; i < picture.size(); ++i) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      const size_t pixel = i / depth;
      picture[i] = static_cast<uint8_t>(((pixel % kSide) >> 4) + ((pixel / kSide) >> 5) + (seed & 7));
    }
  }
  return picture;
}

// The reference: every source byte read once and every byte of a new buffer
// of `outBytes` written once. A smaller result folds the source into it in
// cache-sized slices; a larger one repeats the source.
void PlainPass(const std::vector<uint8_t>& source, size_t outBytes) {
  const size_t n = source.size();
  auto* out = static_cast<uint8_t*>(QTV_Malloc(outBytes));
  const uint8_t* in = source.data();
  if (outBytes >= n) {
    for (size_t start = 0; start < outBytes; start += n) {
      const size_t count = std::min(n, outBytes - start);
      uint8_t* to = out + start;
      for (size_t i = 0; i < count; ++i) to[i] = in[i];
    }
  } else {
    constexpr size_t kSlice = 64 * 1024;
    for (size_t slice = 0; slice < outBytes; slice += kSlice) {
      const size_t count = std::min(kSlice, outBytes - slice);
      uint8_t* to = out + slice;
      for (size_t i = 0; i < count; ++i) to[i] = in[slice + i];
      for (size_t block = outBytes; block + slice < n; block += outBytes) {
        const uint8_t* from = in + block + slice;
        const size_t rest = std::min(count, n - block - slice);
        for (size_t i = 0; i < rest; ++i) to[i] ^= from[i];
      }
    }
  }
  benchmark::DoNotOptimize(out[outBytes / 2]);
  benchmark::ClobberMemory();
  QTV_Free(out);
}

template <class Operation>
void RunAgainstPlainPass(benchmark::State& state, int32_t depth, size_t outBytes, Operation&& operation) {
  const std::vector<uint8_t>& source = Source(depth);
  QTV_ImageMap map;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    map.CreateWithPixelData(const_cast<uint8_t*>(source.data()), kSide, kSide, depth, false);
    const double s = pair.TimeOurs([&] {
      operation(map);
      benchmark::DoNotOptimize(map.GetPixels());
    });
    pair.TimeOther([&] { PlainPass(source, outBytes); });
    state.SetIterationTime(s);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_ImageMapRescale_VsPlainPass(benchmark::State& state) {
  const int32_t mode = static_cast<int32_t>(state.range(0));
  const size_t outBytes = static_cast<size_t>(kSide / 2) * (kSide / 2) * 3;
  RunAgainstPlainPass(state, 3, outBytes, [mode](QTV_ImageMap& map) { map.Rescale(kSide / 2, kSide / 2, mode); });
}
BENCHMARK(BM_ImageMapRescale_VsPlainPass)
    ->ArgName("nearest")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->UseManualTime();

void BM_ImageMapSetColorDepth_VsPlainPass(benchmark::State& state) {
  const int32_t from = static_cast<int32_t>(state.range(0));
  const int32_t to = static_cast<int32_t>(state.range(1));
  const size_t outBytes = static_cast<size_t>(kSide) * kSide * to;
  RunAgainstPlainPass(state, from, outBytes, [to](QTV_ImageMap& map) { map.SetColorDepth(to); });
}
BENCHMARK(BM_ImageMapSetColorDepth_VsPlainPass)
    ->ArgNames({"from", "to"})
    ->Args({3, 1})
    ->Args({3, 4})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->UseManualTime();

}  // namespace
