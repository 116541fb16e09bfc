// The thread cruncher against an OpenMP parallel for on the same work (the
// same thread count): latency of a run of 32 trivial items, and throughput of
// a 2-million-float add; and that add on the cruncher against the same loop on
// the calling thread alone.
// Each iteration times a block of runs of ours, then a block of the other
// side's, with a pause after each block (see BM_Alternate); the Time column is
// one run of ours.
// Counters: cruncher_threads, the cruncher's thread count; against OpenMP,
// ours_us_per_run, ref_us_per_run and vs_ref = cruncher / OpenMP (below 1:
// ours is faster); against the calling thread, threads_us_per_run,
// single_us_per_run and speedup_threads = single-threaded time / threaded
// time (above 1: the threads help).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "bench_support.h"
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

// A block of up to `reps` runs of work, after one untimed run; it stops early
// once it has taken half a second (on a busy machine one run of a parallel
// region can take milliseconds). Answers the mean time of one timed run.
double BlockPerRun(void (*work)(), int reps) {
  work();
  int runs = 0;
  const double seconds = bench::TimeSeconds([&] {
    const bench::Clock::time_point start = bench::Clock::now();
    while (runs < reps) {
      const int batch = std::min(64, reps - runs);
      for (int i = 0; i < batch; ++i) work();
      runs += batch;
      if (bench::Seconds(start, bench::Clock::now()) > 0.5) break;
    }
    benchmark::ClobberMemory();
  });
  return runs > 0 ? seconds / runs : 0.0;
}

// A block of Ours, then a block of Other, per iteration. OpenMP's threads spin
// for several milliseconds after a region, ours for one: the pause after each
// block lets both sides' threads settle. The Time column is one run of ours.
template <void (*Ours)(), void (*Other)(), bench::Versus kVersus>
void BM_Alternate(benchmark::State& state) {
  const int reps = static_cast<int>(state.range(0));
  bench::Pair pair(kVersus);
  for (auto _ : state) {
    const double ours = BlockPerRun(Ours, reps);
    pair.AddOurs(ours);
    state.SetIterationTime(ours);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.AddOther(BlockPerRun(Other, reps));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  pair.ReportTimesPer(state, bench::Unit::kUs, 1.0, "run");
  state.counters["cruncher_threads"] = QTV_CruncherStartupProcessors();
}

#ifndef _OPENMP
// Without OpenMP there is nothing to hold the latency against; it is timed alone.
void BM_CruncherLatency(benchmark::State& state) {
  CruncherLatency();  // threads up before timing
  for (auto _ : state) {
    CruncherLatency();
    benchmark::ClobberMemory();
  }
  state.counters["cruncher_threads"] = QTV_CruncherStartupProcessors();
}
#endif

}  // namespace

BENCHMARK(BM_Alternate<CruncherAdd, SerialAdd, bench::Versus::kSingleThread>)
    ->Name("Cruncher/Add2M_VsSingleThread")
    ->Arg(50)
    ->Iterations(10)
    ->UseManualTime();
#ifdef _OPENMP
BENCHMARK(BM_Alternate<CruncherLatency, OpenMPLatency, bench::Versus::kRef>)
    ->Name("Cruncher/Latency32_VsOpenMP")
    ->Arg(20000)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK(BM_Alternate<CruncherAdd, OpenMPAdd, bench::Versus::kRef>)
    ->Name("Cruncher/Add2M_VsOpenMP")
    ->Arg(200)
    ->Iterations(10)
    ->UseManualTime();
#else
BENCHMARK(BM_CruncherLatency)->Name("Cruncher/Latency32");
#endif
