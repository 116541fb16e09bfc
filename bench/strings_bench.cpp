// Pooled strings and the typed formatter against their plain references.
//
// Each iteration runs a block of 256 calls of our code, then 256 calls of the
// reference; the Time column is our block. With several threads, each thread
// alternates on its own and the counters are averaged over the threads.
// Counters: ours_ns_per_call, ref_ns_per_call and vs_ref = ours / reference
// (below 1: ours is faster). A call is one string made and dropped, or one
// formatting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/QTV_String.h"
#include "bench_support.h"

namespace {

constexpr int kBlock = 256;

template <class Ours, class Reference>
void Paired(benchmark::State& state, Ours ours, Reference reference) {
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (int i = 0; i < kBlock; ++i) ours();
        },
        [&] {
          for (int i = 0; i < kBlock; ++i) reference();
        });
  }
  pair.ReportTimesPer(state, bench::Unit::kNs, kBlock, "call");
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
BENCHMARK(BM_String_ConstructDestroy_VsStdString)->Threads(1)->Threads(8)->UseManualTime();

// A dozen strings held at once, then dropped, against the same with
// std::string. The pool's caches of free blocks are filled from the pool's
// own free blocks: with many threads holding strings at once, those may not
// fill every cache, and the pool's lock is taken more often.
constexpr int kBurst = 12;
void BM_String_HeldBurst_VsStdString(benchmark::State& state) {
  bench::Pair pair(bench::Versus::kRef);
  alignas(QTV_String) unsigned char ours[kBurst][sizeof(QTV_String)];
  alignas(std::string) unsigned char reference[kBurst][sizeof(std::string)];
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (int round = 0; round < kBlock / kBurst; ++round) {
            for (auto& slot : ours) benchmark::DoNotOptimize(new (slot) QTV_String(kPathText));
            for (auto& slot : ours) reinterpret_cast<QTV_String*>(slot)->~QTV_String();
          }
        },
        [&] {
          for (int round = 0; round < kBlock / kBurst; ++round) {
            for (auto& slot : reference) benchmark::DoNotOptimize(new (slot) std::string(kPathText));
            for (auto& slot : reference) {
              using String = std::string;
              reinterpret_cast<String*>(slot)->~String();
            }
          }
        });
  }
  pair.ReportTimesPer(state, bench::Unit::kNs, (kBlock / kBurst) * kBurst, "call");
}
BENCHMARK(BM_String_HeldBurst_VsStdString)->Threads(1)->Threads(8)->UseManualTime();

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
BENCHMARK(BM_String_ConstructDestroy_VsMallocFree)->Threads(1)->Threads(8)->UseManualTime();

// Formatter against snprintf on the same format and values.
void BM_Format_Int_VsSnprintf(benchmark::State& state) {
  QTV_String out;
  const QTV_String format("Vertex %d");
  char buffer[1000];
  Paired(
      state, [&] { benchmark::DoNotOptimize(out.Printf(format, 123456)); },
      [&] { benchmark::DoNotOptimize(snprintf(buffer, sizeof(buffer), "Vertex %d", 123456)); });
}
BENCHMARK(BM_Format_Int_VsSnprintf)->UseManualTime();

void BM_Format_Float_VsSnprintf(benchmark::State& state) {
  QTV_String out;
  const QTV_String format("%.3f");
  char buffer[1000];
  Paired(
      state, [&] { benchmark::DoNotOptimize(out.Printf(format, 3.14159265)); },
      [&] { benchmark::DoNotOptimize(snprintf(buffer, sizeof(buffer), "%.3f", 3.14159265)); });
}
BENCHMARK(BM_Format_Float_VsSnprintf)->UseManualTime();

void BM_Format_Text_VsSnprintf(benchmark::State& state) {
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
BENCHMARK(BM_Format_Text_VsSnprintf)->UseManualTime();

void BM_Format_Mixed_VsSnprintf(benchmark::State& state) {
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
BENCHMARK(BM_Format_Mixed_VsSnprintf)->UseManualTime();

// QTV_String::Format builds a string for the format and one for the result.
void BM_Format_StaticFormat_VsSnprintf(benchmark::State& state) {
  char buffer[1000];
  Paired(
      state,
      [] {
        QTV_String s = QTV_String::Format("%s: %d", "Count", 42);
        benchmark::DoNotOptimize(s.GetData());
      },
      [&] { benchmark::DoNotOptimize(snprintf(buffer, sizeof(buffer), "%s: %d", "Count", 42)); });
}
BENCHMARK(BM_Format_StaticFormat_VsSnprintf)->UseManualTime();

}  // namespace
