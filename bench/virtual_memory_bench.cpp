// The paging store against plain file I/O:
//  - writing and reading: the store's write-through (on the storing thread, so
//    both sides do the same I/O) and its retrieval of 64 blocks of 1 MB,
//    against the floor: pwrite / pread of the same blocks at the same offsets
//    in a file of the same folder, into blocks allocated the same way. Each
//    iteration writes ours, then the floor, then reads ours, then the floor;
//    the Time column is our write plus our read. Both sides' reads allocate
//    their blocks in the timed region, in the same memory state, named at the
//    end of the benchmark's name: "cold" (fresh pages, faulted in by the
//    read) or "warm" (pages that the writes just freed, still resident; run
//    in a child of the bench, see bench_child.h).
//  - the caller's cost of a store when the background thread writes: the
//    queueing of the 64 store calls alone (the flush and the retrieval run
//    untimed), hence "QueueingOnly" in the name, against the reference: the
//    same blocks handed to a plain writer thread through a queue under a
//    mutex (its writing and the reading back run untimed too).
// Counters: for each phase (write_, read_), ours_MBps and floor_MBps and
// vs_floor = ours / floor (1: the store costs nothing on top of the I/O); for
// the queueing, ours_us_per_call and ref_us_per_call, the mean time of one
// call, and vs_ref = ours / reference (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/QTV_Memory.h"
#include "bench_child.h"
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

// The same bytes with pwrite and pread, into blocks allocated as the store does.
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

void ReportWriteRead(benchmark::State& state, const bench::Pair& write, const bench::Pair& read) {
  const double mb = static_cast<double>(kBlocks) * static_cast<double>(kBlockSize) / 1e6;
  write.ReportRates(state, mb);
  read.ReportRates(state, mb);
}

void BM_PagingStoreVsPlainIO(benchmark::State& state, bench::Memory memory, const std::string& name) {
  bench::Pair write(bench::Versus::kFloor, "write"), read(bench::Versus::kFloor, "read");
  if (memory == bench::Memory::kWarm && !bench::ChildResultPath()) {
    const bool ran = bench::ReplayChild(state, name, {}, 4, [&](const std::vector<double>& t) {
      write.AddOurs(t[0]);
      write.AddOther(t[1]);
      read.AddOurs(t[2]);
      read.AddOther(t[3]);
      return t[0] + t[2];
    });
    if (ran) ReportWriteRead(state, write, read);
    return;
  }
  const bool cold = memory == bench::Memory::kCold;
  if (!cold) bench::KeepFreedMemory();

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
  // The paging file reaches its full size once, and a warm run's memory is faulted in.
  StoreWrite(storeBlocks, ids);
  StoreRead(storeBlocks, ids);
  PlainWrite(fd, plainBlocks);
  PlainRead(fd, plainBlocks);

  for (auto _ : state) {
    const double oursWrite = write.TimeOurs([&] { StoreWrite(storeBlocks, ids); });
    const double floorWrite = write.TimeOther([&] { PlainWrite(fd, plainBlocks); });
    if (cold) bench::ReleaseFreeMemory();
    const double oursRead = read.TimeOurs([&] { StoreRead(storeBlocks, ids); });
    if (cold) bench::ReleaseFreeMemory();
    const double floorRead = read.TimeOther([&] { PlainRead(fd, plainBlocks); });
    state.SetIterationTime(oursWrite + oursRead);
    bench::RecordInChild({oursWrite, floorWrite, oursRead, floorRead});
  }
  ReportWriteRead(state, write, read);

  for (int i = 0; i < kBlocks; ++i) {
    QTV_Free(storeBlocks[i]);
    QTV_Free(plainBlocks[i]);
  }
  close(fd);
  unlink(plainPath.c_str());
  QTV_VirtualMemory_Shutdown();
}

// The same hand-over done plainly: each block pushed on a queue under a
// mutex, waking a writer thread that writes it with pwrite and frees it.
class PlainBackgroundWriter {
 public:
  explicit PlainBackgroundWriter(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~PlainBackgroundWriter() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void Queue(void*& block, off_t offset) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      queue_.emplace_back(block, offset);
    }
    block = nullptr;
    wake_.notify_one();
  }

  // Waits until every queued block is written.
  void Drain() {
    std::unique_lock<std::mutex> guard(lock_);
    drained_.wait(guard, [&] { return queue_.empty() && !writing_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const auto [block, offset] = queue_.front();
      queue_.pop_front();
      writing_ = true;
      guard.unlock();
      benchmark::DoNotOptimize(pwrite(fd_, block, kBlockSize, offset));
      QTV_Free(block);
      guard.lock();
      writing_ = false;
      if (queue_.empty()) drained_.notify_all();
    }
  }

  const int fd_;
  std::mutex lock_;
  std::condition_variable wake_, drained_;
  std::deque<std::pair<void*, off_t>> queue_;
  bool writing_ = false;
  bool stop_ = false;
  std::thread thread_;
};

void BM_PagingStoreQueueingOnly(benchmark::State& state) {
  QTV_VirtualMemory_Initialize();
  QTV_String folder;
  QTV_OS::GetLargeTempFolder(folder);
  const std::string plainPath = std::string(folder.GetData()) + "paging_bench_queue_plain.tmp";
  const int fd = open(plainPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    state.SkipWithError("cannot create the reference file");
    QTV_VirtualMemory_Shutdown();
    return;
  }
  std::vector<void*> blocks(kBlocks), plainBlocks(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    blocks[i] = QTV_Malloc(kBlockSize);
    plainBlocks[i] = QTV_Malloc(kBlockSize);
    std::memset(blocks[i], 1, kBlockSize);
    std::memset(plainBlocks[i], 1, kBlockSize);
  }
  std::vector<uint32_t> ids(kBlocks, 0);
  bench::Pair pair(bench::Versus::kRef);
  {
    PlainBackgroundWriter writer(fd);
    for (auto _ : state) {
      state.SetIterationTime(pair.TimeOurs([&] {
        for (int i = 0; i < kBlocks; ++i) QTV_VirtualMemory_Store(&blocks[i], kBlockSize, &ids[i], __FILE__, __LINE__);
      }));
      QTV_VirtualMemory_Flush();
      StoreRead(blocks, ids);
      pair.TimeOther([&] {
        for (int i = 0; i < kBlocks; ++i) writer.Queue(plainBlocks[i], 256 + static_cast<off_t>(i) * kBlockSize);
      });
      writer.Drain();
      PlainRead(fd, plainBlocks);
    }
  }
  pair.ReportTimesPer(state, bench::Unit::kUs, kBlocks, "call");
  for (int i = 0; i < kBlocks; ++i) {
    QTV_Free(blocks[i]);
    QTV_Free(plainBlocks[i]);
  }
  close(fd);
  unlink(plainPath.c_str());
  QTV_VirtualMemory_Shutdown();
}

}  // namespace

const bool g_registeredWriteRead = [] {
  for (bench::Memory memory : {bench::Memory::kCold, bench::Memory::kWarm}) {
    const std::string name = std::string("PagingStore/WriteRead_VsPlainIO_64x1MB_") + bench::MemoryName(memory);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [memory, name](benchmark::State& state) { BM_PagingStoreVsPlainIO(state, memory, name); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20)
        ->UseManualTime();
  }
  return true;
}();
BENCHMARK(BM_PagingStoreQueueingOnly)
    ->Name("PagingStore/StoreCallQueueingOnly_64x1MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();
