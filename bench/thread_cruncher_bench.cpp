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

// Runs of every slot between serial stretches of `gap` microseconds on the
// calling thread, as the passes of an import come: each chunk works a few
// microseconds, then the caller works on alone for the gap while the idle
// workers wait. Answers the wall and CPU seconds (every thread) of `runs`.
int GapChunk(TThreadCruncherChunk*) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
  int spins = 0;
  while (std::chrono::steady_clock::now() < until) ++spins;
  benchmark::DoNotOptimize(spins);
  return 0;
}

std::pair<double, double> GappedRuns(int runs, int gapUs) {
  const int slots = QTV_CruncherStartupProcessors();
  const double cpuStart = bench::ProcessCpuSeconds();
  const double wall = bench::TimeSeconds([&] {
    for (int run = 0; run < runs; ++run) {
      QTV_ThreadCrunch(slots, &GapChunk, nullptr, "bench_gapped", 100);
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(gapUs);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
  });
  return {wall, bench::ProcessCpuSeconds() - cpuStart};
}

// Counters: wall_us_per_run and cpu_us_per_run (every thread, the caller's
// gap included), and idle_cpu_us_per_run, the CPU beyond the caller's wall
// time: what the workers spent, working and waiting.
void BM_CruncherGappedRuns(benchmark::State& state) {
  const int gapUs = static_cast<int>(state.range(0));
  constexpr int kRuns = 400;
  GappedRuns(50, gapUs);
  double wall = 0.0, cpu = 0.0;
  int blocks = 0;
  for (auto _ : state) {
    const auto [w, c] = GappedRuns(kRuns, gapUs);
    wall += w;
    cpu += c;
    ++blocks;
    state.SetIterationTime(w / kRuns);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double runs = static_cast<double>(blocks) * kRuns;
  state.counters["wall_us_per_run"] = wall / runs * 1e6;
  state.counters["cpu_us_per_run"] = cpu / runs * 1e6;
  state.counters["idle_cpu_us_per_run"] = (cpu - wall) / runs * 1e6;
  state.counters["cruncher_threads"] = QTV_CruncherStartupProcessors();
}

}  // namespace

BENCHMARK(BM_CruncherGappedRuns)
    ->Name("Cruncher/GappedRuns")
    ->ArgName("gap_us")
    ->Arg(30)
    ->Arg(150)
    ->Arg(400)
    ->Iterations(6)
    ->UseManualTime();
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
