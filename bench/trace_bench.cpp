// Cost of a trace scope that the logging level excludes (a level-2 scope at
// level 1, as in the per-vertex loops): a call holding the scope against the
// same call without it, on one thread and on four at once. Each iteration
// runs a block of 4096 traced calls, then 4096 plain ones; the Time column is
// the traced block. With several threads, each alternates on its own and the
// counters are averaged over the threads.
// Counters: ours_ns_per_call (traced), ref_ns_per_call (plain) and vs_ref =
// traced / plain.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Trace.h"
#include "bench_support.h"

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

void BM_TraceScopeExcluded_VsEmptyCall(benchmark::State& state) {
  BenchLogger();
  constexpr int kBlock = 4096;
  bench::Pair pair(bench::Versus::kRef);
  int i = 0;
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (int k = 0; k < kBlock; ++k) TracedCall(++i);
        },
        [&] {
          for (int k = 0; k < kBlock; ++k) EmptyCall(++i);
        });
  }
  pair.ReportTimesPer(state, bench::Unit::kNs, kBlock, "call");
}
BENCHMARK(BM_TraceScopeExcluded_VsEmptyCall)->UseManualTime();
BENCHMARK(BM_TraceScopeExcluded_VsEmptyCall)->Threads(4)->UseManualTime();

}  // namespace
