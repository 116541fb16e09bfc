// Safe-pointer access and the deletion path against their plain counterparts.
// Paired benchmarks: compare *_Safe with *_Raw and *_Deferred with *_Plain.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Memory.h"

namespace {

class BenchItem : public QTV_RootClass {
 public:
  int value = 1;
};

void Access_Raw(benchmark::State& state) {
  BenchItem item;
  BenchItem* p = &item;
  benchmark::DoNotOptimize(p);
  long sum = 0;
  for (auto _ : state) {
    sum += p->value;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(Access_Raw);

void Access_Safe(benchmark::State& state) {
  BenchItem item;
  QTV_SafePtr<BenchItem> p(&item);
  benchmark::DoNotOptimize(p);
  long sum = 0;
  for (auto _ : state) {
    sum += p->value;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(Access_Safe);

struct PlainItem {
  virtual ~PlainItem() = default;
  int value = 1;
};

void NewDelete_Plain(benchmark::State& state) {
  for (auto _ : state) {
    auto* item = new PlainItem;
    benchmark::DoNotOptimize(item);
    delete item;
  }
}
BENCHMARK(NewDelete_Plain);

// The deletion only queues the block; the reclaim pass runs every 64 deletions
// so that the queue stays short, as the idle pass keeps it in the program.
void NewDelete_Deferred(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    auto* item = new BenchItem;
    benchmark::DoNotOptimize(item);
    delete item;
    if (++n % 64 == 0) QTV_ReclaimDeferredDeletions();
  }
  for (int i = 0; i < 11; ++i) QTV_ReclaimDeferredDeletions();
}
BENCHMARK(NewDelete_Deferred);

void Malloc_Plain(benchmark::State& state) {
  for (auto _ : state) {
    void* p = malloc(256);
    benchmark::DoNotOptimize(p);
    free(p);
  }
}
BENCHMARK(Malloc_Plain);

void Malloc_QTV(benchmark::State& state) {
  for (auto _ : state) {
    void* p = QTV_Malloc(256);
    benchmark::DoNotOptimize(p);
    QTV_Free(p);
  }
}
BENCHMARK(Malloc_QTV);

}  // namespace
