// The thread cruncher against an OpenMP parallel for on the same work:
// latency of a run of 32 trivial items, and throughput of a 2-million-float add.
// Each pair runs the same thread count; "Ratio" benchmarks time both sides in
// turn and report cruncher time / OpenMP time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int kLatencyItems = 32;
constexpr int kAddItems = 2000000;

struct AddData {
  std::vector<float> a, b, c;
  AddData() : a(kAddItems, 1.5f), b(kAddItems, 2.25f), c(kAddItems, 0.0f) {}
};

AddData& Add() {
  static AddData data;
  return data;
}

volatile int g_sink[kLatencyItems];

int TrivialChunk(TThreadCruncherChunk* chunk) {
  for (int32_t i = chunk->first; i < chunk->end; ++i) g_sink[i] = i;
  return 0;
}

int AddChunk(TThreadCruncherChunk* chunk) {
  AddData* d = static_cast<AddData*>(chunk->data);
  const float* a = d->a.data();
  const float* b = d->b.data();
  float* c = d->c.data();
  for (int32_t i = chunk->first; i < chunk->end; ++i) c[i] = a[i] + b[i];
  return 0;
}

void CruncherLatency() { QTV_ThreadCrunch(kLatencyItems, &TrivialChunk, nullptr, "bench_latency", 100); }
void CruncherAdd() { QTV_ThreadCrunch(kAddItems, &AddChunk, &Add(), "bench_add", 100); }

#ifdef _OPENMP
void OpenMPLatency() {
#pragma omp parallel for schedule(static) num_threads(QTV_CruncherStartupProcessors())
  for (int i = 0; i < kLatencyItems; ++i) g_sink[i] = i;
}

void OpenMPAdd() {
  AddData& d = Add();
  const float* a = d.a.data();
  const float* b = d.b.data();
  float* c = d.c.data();
#pragma omp parallel for schedule(static) num_threads(QTV_CruncherStartupProcessors())
  for (int i = 0; i < kAddItems; ++i) c[i] = a[i] + b[i];
}
#endif

void SerialAdd() {
  AddData& d = Add();
  for (int i = 0; i < kAddItems; ++i) d.c[i] = d.a[i] + d.b[i];
  benchmark::DoNotOptimize(d.c.data());
}

template <void (*Work)()>
void BM_Run(benchmark::State& state) {
  Work();  // threads up before timing
  for (auto _ : state) {
    Work();
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = QTV_CruncherStartupProcessors();
}

// Times `reps` calls of A in a block and of B in another; reports both
// per-call times and their ratio.
template <void (*A)(), void (*B)()>
void BM_Ratio(benchmark::State& state) {
  const int reps = static_cast<int>(state.range(0));
  double aTotal = 0.0, bTotal = 0.0;
  auto block = [reps](void (*work)()) {
    work();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
  };
  // OpenMP's threads spin for several milliseconds after a region, ours for
  // one: the pause lets both sides' threads settle, and the order alternates.
  bool aFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == aFirst)
        aTotal += block(A);
      else
        bTotal += block(B);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    aFirst = !aFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cruncher_us"] = aTotal / n * 1e6;
  state.counters["openmp_us"] = bTotal / n * 1e6;
  state.counters["ratio"] = aTotal / bTotal;
}

}  // namespace

BENCHMARK(BM_Run<CruncherLatency>)->Name("Cruncher/Latency32");
BENCHMARK(BM_Run<CruncherAdd>)->Name("Cruncher/Add2M")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Run<SerialAdd>)->Name("Serial/Add2M")->Unit(benchmark::kMicrosecond);
#ifdef _OPENMP
BENCHMARK(BM_Run<OpenMPLatency>)->Name("OpenMP/Latency32");
BENCHMARK(BM_Run<OpenMPAdd>)->Name("OpenMP/Add2M")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratio<CruncherLatency, OpenMPLatency>)->Name("CruncherOverOpenMP/Latency32")->Arg(20000)->Iterations(10);
BENCHMARK(BM_Ratio<CruncherAdd, OpenMPAdd>)->Name("CruncherOverOpenMP/Add2M")->Arg(200)->Iterations(10);
#endif
