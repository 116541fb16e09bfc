// The exact-size zlib-stream inflater on the arrays of a binary FBX file of a
// 1000 x 1000 quad grid, compressed as the FBX writer does (zlib's default
// level): the corner indices (int32, the last of each quad's four marked),
// the positions and the UVs (doubles), and the point indices of ten blend
// shapes that each move a band of a tenth of the points (counting int32,
// as fbx_bench.cpp's grid writes them: a literal and a 3-byte match each).
//
//   Inflate: QTV_InflateExact vs_ref zlib's uncompress of the same stream
//     into a buffer of the same size (goal at most 0.55: 1.8 x its speed).
//     ours_MBps and ref_MBps are inflated megabytes per second.
//   InflateCheck: QTV_InflateCheck (the stream through the thread's small
//     window, as the FBX reader checks its blend shapes' arrays) vs_ref the
//     same uncompress into a buffer of the array's size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/QTV_Inflater.h"

namespace {

constexpr int kSide = 1000;

std::vector<uint8_t> ArrayBytes(int kind) {
  std::vector<uint8_t> bytes;
  auto append = [&](const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  if (kind == 0) {
    std::vector<int32_t> corners;
    corners.reserve(4 * size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int a = y * (kSide + 1) + x;
        corners.insert(corners.end(), {a, a + 1, a + kSide + 2, ~(a + kSide + 1)});
      }
    append(corners.data(), corners.size() * sizeof(int32_t));
  } else if (kind == 3) {
    const int points = (kSide + 1) * (kSide + 1);
    std::vector<int32_t> indexes;
    for (int s = 0; s < 10; ++s) {
      const int first = (s * 7919) % points;
      for (int k = 0; k < points / 10; ++k) indexes.push_back((first + k) % points);
    }
    append(indexes.data(), indexes.size() * sizeof(int32_t));
  } else {
    std::vector<double> values;
    for (int y = 0; y <= kSide; ++y)
      for (int x = 0; x <= kSide; ++x) {
        values.push_back(x / double(kSide));
        values.push_back(y / double(kSide));
        if (kind == 1) values.push_back(0.0);
      }
    append(values.data(), values.size() * sizeof(double));
  }
  return bytes;
}

void BM_Inflate_VsZlib(benchmark::State& state, int kind) {
  const std::vector<uint8_t> data = ArrayBytes(kind);
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(data.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  packed.resize(packedSize);
  std::vector<uint8_t> ours(data.size()), theirs(data.size());
  bool good = true;
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] { good = QTV_InflateExact(packed.data(), packed.size(), ours.data(), ours.size()) && good; },
      [&] {
        uLongf length = static_cast<uLongf>(theirs.size());
        good = uncompress(theirs.data(), &length, packed.data(), static_cast<uLong>(packed.size())) == Z_OK && good;
      });
  if (!good || ours != data || theirs != data) {
    state.SkipWithError("an inflater did not give the array back");
    return;
  }
  pair.ReportRates(state, static_cast<double>(data.size()) / 1e6);
  state.counters["inflated_MB"] = static_cast<double>(data.size()) / 1e6;
  state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(packed.size());
}

void BM_InflateCheck_VsZlib(benchmark::State& state, int kind) {
  const std::vector<uint8_t> data = ArrayBytes(kind);
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(data.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  packed.resize(packedSize);
  std::vector<uint8_t> theirs(data.size());
  bool good = true;
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair, [&] { good = QTV_InflateCheck(packed.data(), packed.size(), data.size()) && good; },
      [&] {
        uLongf length = static_cast<uLongf>(theirs.size());
        good = uncompress(theirs.data(), &length, packed.data(), static_cast<uLong>(packed.size())) == Z_OK && good;
      });
  if (!good || theirs != data) {
    state.SkipWithError("a check refused the array or zlib did not give it back");
    return;
  }
  pair.ReportRates(state, static_cast<double>(data.size()) / 1e6);
  state.counters["inflated_MB"] = static_cast<double>(data.size()) / 1e6;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Inflate_VsZlib, corners, 0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Inflate_VsZlib, positions, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Inflate_VsZlib, uvs, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Inflate_VsZlib, shape_indices, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_InflateCheck_VsZlib, positions, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_InflateCheck_VsZlib, shape_indices, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
