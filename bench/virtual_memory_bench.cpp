// The paging store against plain file I/O:
//  - writing and reading: the store's write-through (on the storing thread, so
//    both sides do the same I/O) and its retrieval of 64 blocks of 1 MB,
//    against the floor: pwrite / pread of the same blocks at the same offsets
//    in a file of the same folder, into the same kind of freshly allocated
//    blocks. Each iteration writes ours, then the floor, then reads ours, then
//    the floor; the Time column is our write plus our read.
//  - the caller's cost of a store when the background thread writes: the
//    queueing of the 64 store calls alone (the flush and the retrieval run
//    untimed), hence "QueueingOnly" in the name.
// Counters: for each phase (write_, read_), ours_MBps and floor_MBps and
// vs_floor = ours / floor (1: the store costs nothing on top of the I/O); for
// the queueing, store_call_us, the mean time of one store call.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "bench_support.h"
#include "files/QTV_VirtualMemory.h"
#include "platform/QTV_OS.h"

namespace {

constexpr int kBlocks = 64;
constexpr uint64_t kBlockSize = 1 << 20;

// The paging store: store every block (written at once), then take every block back.
void StoreWrite(std::vector<void*>& blocks, std::vector<uint32_t>& ids) {
  QTV_VirtualMemoryPause writeThrough(true);
  for (int i = 0; i < kBlocks; ++i) QTV_VirtualMemory_Store(&blocks[i], kBlockSize, &ids[i], __FILE__, __LINE__);
}

void StoreRead(std::vector<void*>& blocks, std::vector<uint32_t>& ids) {
  for (int i = 0; i < kBlocks; ++i) {
    uint64_t size = 0;
    QTV_VirtualMemory_Retrieve(&blocks[i], &size, &ids[i]);
  }
}

// The same bytes with pwrite and pread, into the same kind of freshly allocated blocks.
void PlainWrite(int fd, std::vector<void*>& blocks) {
  for (int i = 0; i < kBlocks; ++i) {
    benchmark::DoNotOptimize(pwrite(fd, blocks[i], kBlockSize, 256 + static_cast<off_t>(i) * kBlockSize));
    QTV_Free(blocks[i]);
    blocks[i] = nullptr;
  }
}

void PlainRead(int fd, std::vector<void*>& blocks) {
  for (int i = 0; i < kBlocks; ++i) {
    blocks[i] = QTV_Malloc(kBlockSize);
    benchmark::DoNotOptimize(pread(fd, blocks[i], kBlockSize, 256 + static_cast<off_t>(i) * kBlockSize));
  }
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
  std::vector<uint32_t> ids(kBlocks, 0);
  // The paging file reaches its full size once.
  StoreWrite(storeBlocks, ids);
  StoreRead(storeBlocks, ids);
  PlainWrite(fd, plainBlocks);
  PlainRead(fd, plainBlocks);

  bench::Pair write(bench::Versus::kFloor, "write"), read(bench::Versus::kFloor, "read");
  for (auto _ : state) {
    double ours = write.TimeOurs([&] { StoreWrite(storeBlocks, ids); });
    write.TimeOther([&] { PlainWrite(fd, plainBlocks); });
    ours += read.TimeOurs([&] { StoreRead(storeBlocks, ids); });
    read.TimeOther([&] { PlainRead(fd, plainBlocks); });
    state.SetIterationTime(ours);
  }
  const double mb = static_cast<double>(kBlocks) * static_cast<double>(kBlockSize) / 1e6;
  write.ReportRates(state, mb);
  read.ReportRates(state, mb);

  for (int i = 0; i < kBlocks; ++i) {
    QTV_Free(storeBlocks[i]);
    QTV_Free(plainBlocks[i]);
  }
  close(fd);
  unlink(plainPath.c_str());
  QTV_VirtualMemory_Shutdown();
}

void BM_PagingStoreQueueingOnly(benchmark::State& state) {
  QTV_VirtualMemory_Initialize();
  std::vector<void*> blocks(kBlocks);
  for (auto& b : blocks) {
    b = QTV_Malloc(kBlockSize);
    std::memset(b, 1, kBlockSize);
  }
  std::vector<uint32_t> ids(kBlocks, 0);
  double queued = 0.0;
  for (auto _ : state) {
    const double s = bench::TimeSeconds([&] {
      for (int i = 0; i < kBlocks; ++i) QTV_VirtualMemory_Store(&blocks[i], kBlockSize, &ids[i], __FILE__, __LINE__);
    });
    queued += s;
    state.SetIterationTime(s);
    QTV_VirtualMemory_Flush();
    StoreRead(blocks, ids);
  }
  state.counters["store_call_us"] = queued / static_cast<double>(state.iterations()) / kBlocks * 1e6;
  for (auto& b : blocks) QTV_Free(b);
  QTV_VirtualMemory_Shutdown();
}

}  // namespace

BENCHMARK(BM_PagingStoreVsPlainIO)
    ->Name("PagingStore/WriteRead_VsPlainIO_64x1MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();
BENCHMARK(BM_PagingStoreQueueingOnly)
    ->Name("PagingStore/StoreCallQueueingOnly_64x1MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();
