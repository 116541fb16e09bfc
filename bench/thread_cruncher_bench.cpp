// The thread cruncher against an OpenMP parallel for on the same work (the
// same thread count): latency of a run of 32 trivial items, and throughput of
// a 2-million-float add; and that add on the cruncher against the same loop on
// the calling thread alone.
// Each iteration times a block of runs of ours, then a block of the other
// side's, with a pause after each block (see BM_Alternate); the Time column is
// one run of ours.
// OpenMP's figures depend on how its idle threads wait, which it reads from
// OMP_WAIT_POLICY when the process starts: each comparison with OpenMP runs
// twice, named by the policy, with OpenMP in a child of the bench started
// with "passive" (idle threads sleep at once) or "active" (they spin).
// Without OpenMP, the latency is held against the calling thread alone.
// Counters: cruncher_threads, the cruncher's thread count; against OpenMP,
// ours_us_per_run, ref_us_per_run and vs_ref = cruncher / OpenMP (below 1:
// ours is faster); against the calling thread, threads_us_per_run,
// single_us_per_run and speedup_threads = single-threaded time / threaded
// time (above 1: the threads help).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "bench_child.h"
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

// A block of Ours, then a block of Other: the mean time of one run of each.
// OpenMP's threads may spin for milliseconds after a region, ours for one:
// the pause after each block lets both sides' threads settle.
std::pair<double, double> AlternateOnce(void (*ours)(), void (*other)(), int reps) {
  const double oursPerRun = BlockPerRun(ours, reps);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double otherPerRun = BlockPerRun(other, reps);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return {oursPerRun, otherPerRun};
}

void Report(benchmark::State& state, const bench::Pair& pair) {
  pair.ReportTimesPer(state, bench::Unit::kUs, 1.0, "run");
  state.counters["cruncher_threads"] = QTV_CruncherStartupProcessors();
}

// A block of Ours, then a block of Other, per iteration. The Time column is
// one run of ours.
template <void (*Ours)(), void (*Other)(), bench::Versus kVersus>
void BM_Alternate(benchmark::State& state) {
  const int reps = static_cast<int>(state.range(0));
  bench::Pair pair(kVersus);
  for (auto _ : state) {
    const auto [ours, other] = AlternateOnce(Ours, Other, reps);
    pair.AddOurs(ours);
    pair.AddOther(other);
    state.SetIterationTime(ours);
  }
  Report(state, pair);
}

#ifdef _OPENMP
// The same against OpenMP under one wait policy. OpenMP runs in a child of the
// bench started with OMP_WAIT_POLICY set, which times a block of OpenMP runs
// whenever this process asks and is stopped in between; ours runs here. So
// the blocks still alternate, and OpenMP's threads, even those that spin
// while they wait, never run during our block.
template <void (*Ours)(), void (*Other)()>
void BM_VsOpenMP(benchmark::State& state, const std::string& name, const char* policy) {
  const int reps = static_cast<int>(state.range(0));
  if (bench::IsSideChild()) {
    bench::ServeParent(state, [&] { return BlockPerRun(Other, reps); });
    return;
  }
  bench::ChildSide openmp(name, {{"OMP_WAIT_POLICY", policy}});
  if (!openmp.Ok()) {
    state.SkipWithError(openmp.Error().c_str());
    return;
  }
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    const double ours = BlockPerRun(Ours, reps);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double other = openmp.Measure();
    if (other < 0.0) {
      state.SkipWithError(openmp.Error().c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.AddOurs(ours);
    pair.AddOther(other);
    state.SetIterationTime(ours);
  }
  Report(state, pair);
}

template <void (*Ours)(), void (*Other)()>
void RegisterVsOpenMP(const std::string& base, int reps) {
  for (const char* policy : {"passive", "active"}) {
    const std::string name = base + "_" + policy;
    benchmark::RegisterBenchmark(name.c_str(), [name, policy](benchmark::State& state) {
      BM_VsOpenMP<Ours, Other>(state, name, policy);
    })
        ->Arg(reps)
        ->Iterations(10)
        ->UseManualTime();
  }
}

const bool g_registeredVsOpenMP = [] {
  RegisterVsOpenMP<CruncherLatency, OpenMPLatency>("Cruncher/Latency32_VsOpenMP", 20000);
  RegisterVsOpenMP<CruncherAdd, OpenMPAdd>("Cruncher/Add2M_VsOpenMP", 200);
  return true;
}();
#endif

#ifndef _OPENMP
// Without OpenMP the latency is held against the 32 items on the calling thread.
void SerialLatency() {
  for (int i = 0; i < kLatencyItems; ++i) g_sink[i] = i;
}
#endif

}  // namespace

BENCHMARK(BM_Alternate<CruncherAdd, SerialAdd, bench::Versus::kSingleThread>)
    ->Name("Cruncher/Add2M_VsSingleThread")
    ->Arg(50)
    ->Iterations(10)
    ->UseManualTime();
#ifndef _OPENMP
BENCHMARK(BM_Alternate<CruncherLatency, SerialLatency, bench::Versus::kSingleThread>)
    ->Name("Cruncher/Latency32_VsSingleThread")
    ->Arg(20000)
    ->Iterations(10)
    ->UseManualTime();
#endif
