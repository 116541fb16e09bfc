// Cost of a trace scope that the logging level excludes (a level-2 scope at
// level 1, as in the per-vertex loops) against a plain empty call. The
// "ratio" counter of BM_TraceScopeExcludedVsEmptyCall is scope time / call time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Trace.h"

namespace {

// The logger writes into a private folder, never the user's documents.
QTV_Logger* BenchLogger() {
  static QTV_Logger* logger = [] {
    std::string base = std::filesystem::temp_directory_path().string() + "/ternvale-trace-bench-XXXXXX";
    std::string folder = mkdtemp(base.data()) ? base : std::string("/tmp");
    setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    QTV_InitializeExceptionHandling();
    return QTV_Logger::GetInstance();
  }();
  logger->SetLoggingLevel(1);
  return logger;
}

__attribute__((noinline)) void EmptyCall(int i) { benchmark::DoNotOptimize(i); }

__attribute__((noinline)) void TracedCall(int i) {
  QTV_TRACE("Bench::TracedCall", 2);
  benchmark::DoNotOptimize(i);
}

void BM_EmptyCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) EmptyCall(++i);
}
BENCHMARK(BM_EmptyCall);

void BM_TraceScopeExcluded(benchmark::State& state) {
  BenchLogger();
  int i = 0;
  for (auto _ : state) TracedCall(++i);
}
BENCHMARK(BM_TraceScopeExcluded);
BENCHMARK(BM_TraceScopeExcluded)->Threads(4);

// Both in one run, alternating blocks, so the ratio sees the same machine state.
void BM_TraceScopeExcludedVsEmptyCall(benchmark::State& state) {
  BenchLogger();
  using Clock = std::chrono::steady_clock;
  constexpr int kBlock = 4096;
  double scopeSeconds = 0, callSeconds = 0;
  int i = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int k = 0; k < kBlock; ++k) TracedCall(++i);
    auto t1 = Clock::now();
    for (int k = 0; k < kBlock; ++k) EmptyCall(++i);
    auto t2 = Clock::now();
    scopeSeconds += std::chrono::duration<double>(t1 - t0).count();
    callSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double calls = static_cast<double>(state.iterations()) * kBlock;
  state.counters["scope_ns"] = scopeSeconds / calls * 1e9;
  state.counters["call_ns"] = callSeconds / calls * 1e9;
  state.counters["ratio"] = callSeconds > 0 ? scopeSeconds / callSeconds : 0;
}
BENCHMARK(BM_TraceScopeExcludedVsEmptyCall);

}  // namespace
