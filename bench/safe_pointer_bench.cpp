// Safe-pointer access and the deletion path against their plain counterparts:
//  - an access through QTV_SafePtr against one through a raw pointer;
//  - new and delete of a collectable item (the deletion queues the block)
//    against new and delete of a plain polymorphic object;
//  - QTV_Malloc / QTV_Free of 256 bytes against malloc / free.
// Each iteration runs a block of operations on our side, then the same block
// on the reference's; the Time column is our block.
// Counters: ours_ns_per_<operation>, ref_ns_per_<operation> and vs_ref =
// ours / reference (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Memory.h"
#include "bench_support.h"

namespace {

constexpr int kBlock = 4096;

class BenchItem : public QTV_RootClass {
 public:
  int value = 1;
};

void BM_SafePtrAccess_VsRawPointer(benchmark::State& state) {
  BenchItem item;
  BenchItem* raw = &item;
  QTV_SafePtr<BenchItem> safe(&item);
  benchmark::DoNotOptimize(raw);
  benchmark::DoNotOptimize(safe);
  long sum = 0;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (int i = 0; i < kBlock; ++i) {
            sum += safe->value;
            benchmark::DoNotOptimize(sum);
          }
        },
        [&] {
          for (int i = 0; i < kBlock; ++i) {
            sum += raw->value;
            benchmark::DoNotOptimize(sum);
          }
        });
  }
  pair.ReportTimesPer(state, bench::Unit::kNs, kBlock, "access");
}
BENCHMARK(BM_SafePtrAccess_VsRawPointer)->UseManualTime();

struct PlainItem {
  virtual ~PlainItem() = default;
  int value = 1;
};

// The deletion only queues the block; the reclaim pass runs every 64 deletions
// so that the queue stays short, as the idle pass keeps it in the program.
void BM_DeferredDelete_VsPlainDelete(benchmark::State& state) {
  int n = 0;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (int i = 0; i < kBlock; ++i) {
            auto* item = new BenchItem;
            benchmark::DoNotOptimize(item);
            delete item;
            if (++n % 64 == 0) QTV_ReclaimDeferredDeletions();
          }
        },
        [&] {
          for (int i = 0; i < kBlock; ++i) {
            auto* item = new PlainItem;
            benchmark::DoNotOptimize(item);
            delete item;
          }
        });
  }
  for (int i = 0; i < 11; ++i) QTV_ReclaimDeferredDeletions();
  pair.ReportTimesPer(state, bench::Unit::kNs, kBlock, "item");
}
BENCHMARK(BM_DeferredDelete_VsPlainDelete)->UseManualTime();

void BM_QTVMalloc_VsMalloc(benchmark::State& state) {
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (int i = 0; i < kBlock; ++i) {
            void* p = QTV_Malloc(256);
            benchmark::DoNotOptimize(p);
            QTV_Free(p);
          }
        },
        [&] {
          for (int i = 0; i < kBlock; ++i) {
            void* p = malloc(256);
            benchmark::DoNotOptimize(p);
            free(p);
          }
        });
  }
  pair.ReportTimesPer(state, bench::Unit::kNs, kBlock, "block");
}
BENCHMARK(BM_QTVMalloc_VsMalloc)->UseManualTime();

}  // namespace
