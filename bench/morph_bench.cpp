// Morph arithmetic and the morph payload on a one-million-vertex morph:
//  - QTV_Morph::Add on the thread cruncher against the same sums in one plain
//    loop on the calling thread, both adding the same morph into the same one;
//  - writing and reading 50 morphs through their "morph" blocks (zlib data
//    blocks) against the floor: fwrite / fread of the same deltas, unencoded.
// Ours and the other side alternate, one each per iteration.
// Counters: the add reports threads_ms, single_ms and speedup_threads =
// single-threaded time / threaded time (above 1: the threads help); the
// payload reports ours_MBps, floor_MBps (delta megabytes per second) and
// vs_floor = ours / floor, and file_MB, the size of our 50 blocks.
// bytes_per_second counts our delta bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_TextBlock.h"

namespace {

constexpr int kVertices = 1000000;
constexpr int kMorphCount = 50;
constexpr size_t kDeltaBytes = static_cast<size_t>(kVertices) * 12;

void Fill(QTV_Morph& m, float seed) {
  float* d = m.GetPointerToExpandedArray();
  for (int k = 0; k < kVertices * 3; ++k) d[k] = seed + 0.001f * static_cast<float>(k % 977);
}

void BM_MorphAdd_ThreadCruncher_VsSingleThread(benchmark::State& state) {
  QTV_Morph a(kVertices, 0), b(kVertices, 0);
  Fill(a, 1.0f);
  Fill(b, 2.0f);
  bench::Pair pair(bench::Versus::kSingleThread);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          a.Add(&b);
          benchmark::DoNotOptimize(a.GetPointerToExpandedArray());
          benchmark::ClobberMemory();
        },
        [&] {
          float* to = a.GetPointerToExpandedArray();
          const float* from = b.GetPointerToExpandedArray();
          for (int k = 0; k < kVertices * 3; ++k) to[k] += from[k];
          benchmark::DoNotOptimize(to);
          benchmark::ClobberMemory();
        });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDeltaBytes));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_MorphAdd_ThreadCruncher_VsSingleThread)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MorphPayload_Write50_VsRawWrite(benchmark::State& state) {
  std::vector<std::unique_ptr<QTV_Morph>> morphs;
  for (int i = 0; i < kMorphCount; ++i) {
    morphs.push_back(std::make_unique<QTV_Morph>(kVertices, 0));
    Fill(*morphs.back(), static_cast<float>(i));
  }
  bench::Pair pair(bench::Versus::kFloor);
  double fileMB = 0.0;
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          FILE* file = tmpfile();
          for (auto& m : morphs) m->SaveToStream_Text(file, true);
          fileMB = static_cast<double>(ftell(file)) / 1e6;
          fclose(file);
        },
        [&] {
          FILE* file = tmpfile();
          for (auto& m : morphs) fwrite(m->GetPointerToExpandedArray(), 1, kDeltaBytes, file);
          benchmark::DoNotOptimize(ftell(file));
          fclose(file);
        });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMorphCount * static_cast<int64_t>(kDeltaBytes));
  pair.ReportRates(state, kMorphCount * kDeltaBytes / 1e6);
  state.counters["file_MB"] = fileMB;
}
BENCHMARK(BM_MorphPayload_Write50_VsRawWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_MorphPayload_Read50_VsRawRead(benchmark::State& state) {
  FILE* file = tmpfile();
  FILE* raw = tmpfile();
  double fileMB = 0.0;
  {
    QTV_Morph m(kVertices, 0);
    Fill(m, 3.0f);
    for (int i = 0; i < kMorphCount; ++i) {
      m.SaveToStream_Text(file, true);
      fwrite(m.GetPointerToExpandedArray(), 1, kDeltaBytes, raw);
    }
    fileMB = static_cast<double>(ftell(file)) / 1e6;
  }
  std::vector<char> back(kDeltaBytes);
  bench::Pair pair(bench::Versus::kFloor);
  bool complete = true;
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          rewind(file);
          char line[1000];
          for (int i = 0; i < kMorphCount; ++i) {
            QTV_Morph m(0, 0);
            QTV_ReadTextBlockLine(file, line);
            m.LoadFromStream_Text(file, false);
            benchmark::DoNotOptimize(m.GetPointerToExpandedArray());
          }
        },
        [&] {
          rewind(raw);
          for (int i = 0; i < kMorphCount; ++i)
            if (fread(back.data(), 1, back.size(), raw) != back.size()) complete = false;
          benchmark::DoNotOptimize(back.data());
        });
  }
  fclose(file);
  fclose(raw);
  if (!complete) state.SkipWithError("the plain read came back short");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMorphCount * static_cast<int64_t>(kDeltaBytes));
  pair.ReportRates(state, kMorphCount * kDeltaBytes / 1e6);
  state.counters["file_MB"] = fileMB;
}
BENCHMARK(BM_MorphPayload_Read50_VsRawRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
