// Morph arithmetic and the morph payload on a one-million-vertex morph:
// QTV_Morph::Add on the thread cruncher against a single-threaded loop, and
// writing and reading 50 morphs through their "morph" blocks (MB/s of delta
// data).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "morphs/QTV_Morph.h"
#include "object/QTV_TextBlock.h"

namespace {

constexpr int kVertices = 1000000;
constexpr int kMorphCount = 50;

void Fill(QTV_Morph& m, float seed) {
  float* d = m.GetPointerToExpandedArray();
  for (int k = 0; k < kVertices * 3; ++k) d[k] = seed + 0.001f * static_cast<float>(k % 977);
}

void BM_MorphAdd_ThreadCruncher(benchmark::State& state) {
  QTV_Morph a(kVertices, 0), b(kVertices, 0);
  Fill(a, 1.0f);
  Fill(b, 2.0f);
  for (auto _ : state) {
    a.Add(&b);
    benchmark::DoNotOptimize(a.GetPointerToExpandedArray());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kVertices * 12);
}
BENCHMARK(BM_MorphAdd_ThreadCruncher)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same sums in one plain loop on the calling thread.
void BM_MorphAdd_SingleThreadReference(benchmark::State& state) {
  QTV_Morph a(kVertices, 0), b(kVertices, 0);
  Fill(a, 1.0f);
  Fill(b, 2.0f);
  for (auto _ : state) {
    float* to = a.GetPointerToExpandedArray();
    const float* from = b.GetPointerToExpandedArray();
    for (int k = 0; k < kVertices * 3; ++k) to[k] += from[k];
    benchmark::DoNotOptimize(to);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kVertices * 12);
}
BENCHMARK(BM_MorphAdd_SingleThreadReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MorphPayload_Write50(benchmark::State& state) {
  std::vector<std::unique_ptr<QTV_Morph>> morphs;
  for (int i = 0; i < kMorphCount; ++i) {
    morphs.push_back(std::make_unique<QTV_Morph>(kVertices, 0));
    Fill(*morphs.back(), static_cast<float>(i));
  }
  for (auto _ : state) {
    FILE* file = tmpfile();
    for (auto& m : morphs) m->SaveToStream_Text(file, true);
    benchmark::DoNotOptimize(ftell(file));
    fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMorphCount * kVertices * 12);
}
BENCHMARK(BM_MorphPayload_Write50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MorphPayload_Read50(benchmark::State& state) {
  FILE* file = tmpfile();
  {
    QTV_Morph m(kVertices, 0);
    Fill(m, 3.0f);
    for (int i = 0; i < kMorphCount; ++i) m.SaveToStream_Text(file, true);
  }
  for (auto _ : state) {
    rewind(file);
    char line[1000];
    for (int i = 0; i < kMorphCount; ++i) {
      QTV_Morph m(0, 0);
      QTV_ReadTextBlockLine(file, line);
      m.LoadFromStream_Text(file, false);
      benchmark::DoNotOptimize(m.GetPointerToExpandedArray());
    }
  }
  fclose(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMorphCount * kVertices * 12);
}
BENCHMARK(BM_MorphPayload_Read50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
