// The paging store's write and read speed against plain pwrite/pread of the
// same blocks at the same offsets in a file of the same folder. The store
// writes through on the storing thread here, so both sides do the same I/O;
// "Ratio" reports paging-store time / plain time for writing and reading.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "files/QTV_VirtualMemory.h"

namespace {

constexpr int kBlocks = 64;
constexpr uint64_t kBlockSize = 1 << 20;

struct Timing {
  double write = 0.0;
  double read = 0.0;
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One round of the paging store: store every block (written at once), take every block back.
Timing StoreRound(std::vector<void*>& blocks) {
  Timing t;
  std::vector<uint32_t> ids(kBlocks, 0);
  auto start = std::chrono::steady_clock::now();
  {
    QTV_VirtualMemoryPause writeThrough(true);
    for (int i = 0; i < kBlocks; ++i) QTV_VirtualMemory_Store(&blocks[i], kBlockSize, &ids[i], __FILE__, __LINE__);
  }
  t.write = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlocks; ++i) {
    uint64_t size = 0;
    QTV_VirtualMemory_Retrieve(&blocks[i], &size, &ids[i]);
  }
  t.read = Seconds(start);
  return t;
}

// The same bytes with pwrite and pread, into the same kind of freshly allocated blocks.
Timing PlainRound(int fd, std::vector<void*>& blocks) {
  Timing t;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlocks; ++i) {
    benchmark::DoNotOptimize(pwrite(fd, blocks[i], kBlockSize, 256 + static_cast<off_t>(i) * kBlockSize));
    QTV_Free(blocks[i]);
    blocks[i] = nullptr;
  }
  t.write = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlocks; ++i) {
    blocks[i] = QTV_Malloc(kBlockSize);
    benchmark::DoNotOptimize(pread(fd, blocks[i], kBlockSize, 256 + static_cast<off_t>(i) * kBlockSize));
  }
  t.read = Seconds(start);
  return t;
}

void BM_PagingStoreVsPlainIO(benchmark::State& state) {
  QTV_VirtualMemory_Initialize();
  QTV_String folder;
  QTV_OS::GetLargeTempFolder(folder);
  const std::string plainPath = std::string(folder.GetData()) + "paging_bench_plain.tmp";
  const int fd = open(plainPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    state.SkipWithError("cannot create the reference file");
    return;
  }
  std::vector<void*> storeBlocks(kBlocks), plainBlocks(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    storeBlocks[i] = QTV_Malloc(kBlockSize);
    plainBlocks[i] = QTV_Malloc(kBlockSize);
    std::memset(storeBlocks[i], i, kBlockSize);
    std::memset(plainBlocks[i], i, kBlockSize);
  }
  StoreRound(storeBlocks);  // the paging file reaches its full size once
  PlainRound(fd, plainBlocks);

  Timing store, plain;
  for (auto _ : state) {
    const Timing s = StoreRound(storeBlocks);
    const Timing p = PlainRound(fd, plainBlocks);
    store.write += s.write;
    store.read += s.read;
    plain.write += p.write;
    plain.read += p.read;
  }
  const double mb = static_cast<double>(kBlocks) * kBlockSize / (1 << 20) * static_cast<double>(state.iterations());
  state.counters["store_write_MBps"] = mb / store.write;
  state.counters["plain_write_MBps"] = mb / plain.write;
  state.counters["store_read_MBps"] = mb / store.read;
  state.counters["plain_read_MBps"] = mb / plain.read;
  state.counters["write_ratio"] = store.write / plain.write;
  state.counters["read_ratio"] = store.read / plain.read;

  for (int i = 0; i < kBlocks; ++i) {
    QTV_Free(storeBlocks[i]);
    QTV_Free(plainBlocks[i]);
  }
  close(fd);
  unlink(plainPath.c_str());
  QTV_VirtualMemory_Shutdown();
}

// The caller's cost of a store when the background thread writes: queueing only.
void BM_PagingStoreQueueAndFlush(benchmark::State& state) {
  QTV_VirtualMemory_Initialize();
  std::vector<void*> blocks(kBlocks);
  for (auto& b : blocks) {
    b = QTV_Malloc(kBlockSize);
    std::memset(b, 1, kBlockSize);
  }
  std::vector<uint32_t> ids(kBlocks, 0);
  double queued = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlocks; ++i) QTV_VirtualMemory_Store(&blocks[i], kBlockSize, &ids[i], __FILE__, __LINE__);
    queued += Seconds(start);
    QTV_VirtualMemory_Flush();
    for (int i = 0; i < kBlocks; ++i) {
      uint64_t size = 0;
      QTV_VirtualMemory_Retrieve(&blocks[i], &size, &ids[i]);
    }
  }
  state.counters["store_call_us"] = queued / static_cast<double>(state.iterations()) / kBlocks * 1e6;
  for (auto& b : blocks) QTV_Free(b);
  QTV_VirtualMemory_Shutdown();
}

}  // namespace

BENCHMARK(BM_PagingStoreVsPlainIO)->Name("PagingStore/VsPlainIO_64x1MB")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PagingStoreQueueAndFlush)->Name("PagingStore/QueueAndFlush_64x1MB")->Unit(benchmark::kMillisecond)->Iterations(20);
