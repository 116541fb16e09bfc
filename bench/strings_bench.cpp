// Pooled strings and the typed formatter against their plain references.
//
// Each benchmark runs our code in the timed loop, then the reference for the
// same number of iterations, and reports both per-iteration times and
// ratio = ours / reference (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/QTV_String.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Ours, class Reference>
void Paired(benchmark::State& state, Ours ours, Reference reference) {
  const auto start = Clock::now();
  for (auto _ : state) ours();
  const auto oursEnd = Clock::now();
  const int64_t n = state.iterations();
  const auto refStart = Clock::now();
  for (int64_t i = 0; i < n; ++i) reference();
  const auto refEnd = Clock::now();
  const double oursNs = std::chrono::duration<double, std::nano>(oursEnd - start).count() / static_cast<double>(n);
  const double refNs = std::chrono::duration<double, std::nano>(refEnd - refStart).count() / static_cast<double>(n);
  state.counters["ours_ns"] = benchmark::Counter(oursNs, benchmark::Counter::kAvgThreads);
  state.counters["ref_ns"] = benchmark::Counter(refNs, benchmark::Counter::kAvgThreads);
  state.counters["ratio"] = benchmark::Counter(refNs > 0 ? oursNs / refNs : 0.0, benchmark::Counter::kAvgThreads);
}

const char kPathText[] = "/home/user/Documents/Ternvale/Projects/head_sculpt_v3.tvp";

// A pooled string made and dropped, against a heap-allocated std::string.
void BM_String_ConstructDestroy_VsStdString(benchmark::State& state) {
  Paired(
      state,
      [] {
        QTV_String s(kPathText);
        benchmark::DoNotOptimize(s.GetData());
      },
      [] {
        std::string s(kPathText);
        benchmark::DoNotOptimize(s.data());
      });
}
BENCHMARK(BM_String_ConstructDestroy_VsStdString)->Threads(1)->Threads(8)->UseRealTime();

// The same against what the pool saves: malloc, clear and free of a block.
void BM_String_ConstructDestroy_VsMallocFree(benchmark::State& state) {
  Paired(
      state,
      [] {
        QTV_String s(kPathText);
        benchmark::DoNotOptimize(s.GetData());
      },
      [] {
        char* block = static_cast<char*>(malloc(QTV_String::kBlockSize));
        memset(block, 0, QTV_String::kBlockSize);
        memcpy(block + 10, kPathText, sizeof(kPathText));
        benchmark::DoNotOptimize(block);
        free(block);
      });
}
BENCHMARK(BM_String_ConstructDestroy_VsMallocFree)->Threads(1)->Threads(8)->UseRealTime();

// Formatter against snprintf on the same format and values.
void BM_Format_Int(benchmark::State& state) {
  QTV_String out;
  const QTV_String format("Vertex %d");
  char buffer[1000];
  Paired(
      state, [&] { benchmark::DoNotOptimize(out.Printf(format, 123456)); },
      [&] { benchmark::DoNotOptimize(snprintf(buffer, sizeof(buffer), "Vertex %d", 123456)); });
}
BENCHMARK(BM_Format_Int);

void BM_Format_Float(benchmark::State& state) {
  QTV_String out;
  const QTV_String format("%.3f");
  char buffer[1000];
  Paired(
      state, [&] { benchmark::DoNotOptimize(out.Printf(format, 3.14159265)); },
      [&] { benchmark::DoNotOptimize(snprintf(buffer, sizeof(buffer), "%.3f", 3.14159265)); });
}
BENCHMARK(BM_Format_Float);

void BM_Format_Text(benchmark::State& state) {
  QTV_String out;
  const QTV_String format("%s%s_v%d.ini");
  char buffer[1000];
  Paired(
      state, [&] { benchmark::DoNotOptimize(out.Printf(format, "/home/user/.config/Ternvale/", "Ternvale", 8)); },
      [&] {
        benchmark::DoNotOptimize(
            snprintf(buffer, sizeof(buffer), "%s%s_v%d.ini", "/home/user/.config/Ternvale/", "Ternvale", 8));
      });
}
BENCHMARK(BM_Format_Text);

void BM_Format_Mixed(benchmark::State& state) {
  QTV_String out;
  const QTV_String format("Loaded %d polygons of %s in %.2f s (%c)");
  char buffer[1000];
  Paired(
      state, [&] { benchmark::DoNotOptimize(out.Printf(format, 250000, "Head", 1.25, 'A')); },
      [&] {
        benchmark::DoNotOptimize(snprintf(buffer, sizeof(buffer), "Loaded %d polygons of %s in %.2f s (%c)", 250000,
                                          "Head", 1.25, 'A'));
      });
}
BENCHMARK(BM_Format_Mixed);

// QTV_String::Format builds a string for the format and one for the result.
void BM_Format_StaticFormat(benchmark::State& state) {
  char buffer[1000];
  Paired(
      state,
      [] {
        QTV_String s = QTV_String::Format("%s: %d", "Count", 42);
        benchmark::DoNotOptimize(s.GetData());
      },
      [&] { benchmark::DoNotOptimize(snprintf(buffer, sizeof(buffer), "%s: %d", "Count", 42)); });
}
BENCHMARK(BM_Format_StaticFormat);

}  // namespace
