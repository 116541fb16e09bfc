// The allocator: a plain malloc first, then for a while release-and-retry.
#include "base/QTV_Memory.h"
#include "base/QTV_MemoryAdvice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "base/QTV_Locks.h"
#include "base/QTV_Timer.h"

namespace {

std::atomic<void (*)()> g_releaseHandler{nullptr};
std::atomic<double> g_retrySeconds{5.0};
std::atomic<QTV_RawAllocator> g_rawAllocator{nullptr};
std::atomic<QTV_PageTouchSpread> g_pageTouchSpread{nullptr};

// Large blocks are mapped from the system on 2 MiB boundaries, their length
// rounded up to whole 2 MiB pages, so that the system can hold them in huge
// pages whole (a block of the C library starts just past its chunk header).
// A new block is given no huge-page advice: on virtual machines a fresh huge
// page costs several times the processor time of the same bytes in small
// pages at its first touch (the system clears 2 MiB at once, and the host
// backs it whole), and most large blocks are working arrays that live for
// one pass. A block still in use g_settleSeconds after it was handed out is
// advised for huge pages by the idle pass (what of it is in use): the
// system then merges its pages in the background, and the long-lived arrays
// that are walked again and again (meshes, maps) take fewer
// address-translation misses.
constexpr uint64_t kHugePage = uint64_t(2) << 20;
constexpr uint64_t kHugePageBlock = uint64_t(4) << 20;
constexpr uint64_t kSmallPage = 4096;
std::atomic<double> g_settleSeconds{5.0};
// Under the address sanitizer every block stays with the C library, whose
// blocks it watches.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

// Freed large blocks are kept for a while and handed to the next large
// QTV_Malloc they fit: their pages stay in place, so the new owner's first
// touch neither faults nor waits for the system to clear fresh pages. At
// most KeptBytesLimit() bytes and kKeptBlocks blocks are kept, the oldest
// given back first, and none for more than kKeepSeconds once the program
// next trims (its idle pass does). The limit holds the working arrays of
// reading a large file (a million polygons with a hundred and fifty blend
// shapes inflate half a gigabyte), so that reading it again reuses them.
constexpr uint64_t kKeptBytesMin = uint64_t(512) << 20;
constexpr uint64_t kKeptBytesMax = uint64_t(2048) << 20;
constexpr size_t kKeptBlocks = 64;
constexpr double kKeepSeconds = 5.0;

uint64_t KeptBytesLimit() {
  static const uint64_t limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t eighth = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 8 : 0;
    return std::clamp(eighth, kKeptBytesMin, kKeptBytesMax);
  }();
  return limit;
}

using Clock = std::chrono::steady_clock;

// The mapped blocks: those in use with their lengths, and the kept ones.
// Only 2 MiB-aligned pointers are looked up here: no block of the C library
// is aligned so by chance more than rarely.
class MappedBlocks {
 public:
  struct Removed {
    uint64_t length;  // 0 for a block not mapped here
    bool sparse;
    bool advised;  // some of it advised for huge pages
  };

  void Add(void* block, uint64_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    inUse_[reinterpret_cast<uintptr_t>(block)] = {length, Clock::now(), 0, false};
  }
  // Marks a block in use as written in few places and advises its whole
  // pages in [block, block + size) for small pages: freed, it goes back to
  // the system (most of its pages were never taken, and a kept block keeps
  // its pages for its next owner). False for a block not mapped here.
  bool MarkSparse(void* block, uint64_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = inUse_.find(reinterpret_cast<uintptr_t>(block));
    if (found == inUse_.end()) return false;
    found->second.sparse = true;
    const uint64_t length = std::min(size, found->second.length) & ~uint64_t(4095);
#ifdef MADV_NOHUGEPAGE
    if (length > 0) madvise(block, static_cast<size_t>(length), MADV_NOHUGEPAGE);
#endif
    return true;
  }
  // The block's length and advice, removed from the blocks in use.
  Removed Remove(void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = inUse_.find(reinterpret_cast<uintptr_t>(block));
    if (found == inUse_.end()) return {0, false, false};
    const Removed removed{found->second.length, found->second.sparse, found->second.advised > 0};
    inUse_.erase(found);
    return removed;
  }
  // Advises the blocks in use for `seconds` or longer (but sparse ones) for
  // huge pages: the 2 MiB pieces from the block's start whose every small
  // page is in memory. The system merges a piece of which it holds only
  // some pages by filling the rest, which would make the unused end of an
  // array resident; a block with such an end is looked at again once
  // `seconds` have passed again. Under the lock: a block freed meanwhile
  // could be unmapped and its addresses mapped again for a new one.
  void AdviseSettled(double seconds) {
#ifdef MADV_HUGEPAGE
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto& [address, block] : inUse_) {
      if (block.sparse || block.advised == block.length ||
          std::chrono::duration<double>(now - block.since).count() < seconds)
        continue;
      void* start = reinterpret_cast<void*>(address);
      const uint64_t whole = ResidentPrefix(start, block.length);
      if (whole > block.advised &&
          madvise(static_cast<char*>(start) + block.advised, static_cast<size_t>(whole - block.advised), MADV_HUGEPAGE) == 0)
        block.advised = whole;
      block.since = now;
    }
#else
    (void)seconds;
#endif
  }
  // The smallest kept block of `length` to twice that, cut to `length` and
  // in use again; null when none fits.
  void* TakeKept(uint64_t length) {
    std::vector<Kept> cut;
    void* block = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      size_t best = kept_.size();
      for (size_t i = 0; i < kept_.size(); ++i)
        if (kept_[i].length >= length && kept_[i].length / 2 <= length &&
            (best == kept_.size() || kept_[i].length < kept_[best].length))
          best = i;
      if (best == kept_.size()) return nullptr;
      const Kept taken = kept_[best];
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
      keptBytes_ -= taken.length;
      block = taken.block;
      if (taken.length > length)
        cut.push_back({static_cast<char*>(block) + length, taken.length - length, taken.since, false});
      // A block that had settled takes its new pages small again, as a new
      // one does, until it settles once more (the pages it keeps stay).
#ifdef MADV_NOHUGEPAGE
      if (taken.advised) madvise(block, static_cast<size_t>(length), MADV_NOHUGEPAGE);
#endif
      inUse_[reinterpret_cast<uintptr_t>(block)] = {length, Clock::now(), 0, false};
    }
    Unmap(cut);
    return block;
  }
  // Keeps a block no longer in use, giving back the oldest kept ones beyond
  // the limits; a block over the byte limit alone goes back at once.
  void Keep(void* block, uint64_t length, bool advised) {
    std::vector<Kept> given;
    if (length > KeptBytesLimit()) {
      munmap(block, static_cast<size_t>(length));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back({block, length, Clock::now(), advised});
      keptBytes_ += length;
      while (!kept_.empty() && (keptBytes_ > KeptBytesLimit() || kept_.size() > kKeptBlocks)) {
        given.push_back(kept_.front());
        keptBytes_ -= kept_.front().length;
        kept_.erase(kept_.begin());
      }
    }
    Unmap(given);
  }
  // Gives back the kept blocks kept for `seconds` or longer (all for 0).
  void GiveBack(double seconds) {
    std::vector<Kept> given;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Clock::time_point now = Clock::now();
      for (size_t i = 0; i < kept_.size();) {
        if (std::chrono::duration<double>(now - kept_[i].since).count() >= seconds) {
          given.push_back(kept_[i]);
          keptBytes_ -= kept_[i].length;
          kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    }
    Unmap(given);
  }
  uint64_t KeptBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keptBytes_;
  }

 private:
  struct Kept {
    void* block;
    uint64_t length;
    Clock::time_point since;
    bool advised;  // some of it advised for huge pages while it was in use
  };
  struct InUse {
    uint64_t length;
    // When it was mapped, taken from the kept ones, or last looked at for
    // huge pages.
    Clock::time_point since;
    uint64_t advised;  // the bytes from its start advised for huge pages
    bool sparse;
  };
  // The bytes from `start` (2 MiB-aligned) in whole 2 MiB pieces of which
  // every small page is in memory, up to `length`.
  uint64_t ResidentPrefix(void* start, uint64_t length) {
    residency_.resize(static_cast<size_t>(length / kSmallPage));
    if (mincore(start, static_cast<size_t>(length), residency_.data()) != 0) return 0;
    size_t pages = 0;
    while (pages < residency_.size() && (residency_[pages] & 1) != 0) ++pages;
    return (static_cast<uint64_t>(pages) * kSmallPage) & ~(kHugePage - 1);
  }
  static void Unmap(const std::vector<Kept>& blocks) {
    for (const Kept& kept : blocks) munmap(kept.block, static_cast<size_t>(kept.length));
  }

  std::mutex mutex_;
  std::unordered_map<uintptr_t, InUse> inUse_;
  std::vector<Kept> kept_;  // oldest first
  uint64_t keptBytes_ = 0;
  std::vector<unsigned char> residency_;  // ResidentPrefix's, kept between calls
};
// Never destroyed: blocks may be freed by static destructors.
MappedBlocks& TheMappedBlocks() {
  static MappedBlocks* blocks = new MappedBlocks;
  return *blocks;
}

// A block of `size` bytes on a 2 MiB boundary, or null: a kept one (cleared
// when it must come zeroed: clearing pages in place costs less than the
// faults of new ones), else a new mapping, zero-filled by the system.
void* MapNewLargeBlock(uint64_t size);

void* MapLargeBlock(uint64_t size, bool zeroed) {
  if (size > UINT64_MAX - 2 * kHugePage) return nullptr;
  const uint64_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
  if (void* kept = TheMappedBlocks().TakeKept(length)) {
    // A zeroed block gives its pages back: they come zeroed from the system
    // at their first touch (on whichever thread writes them first), and
    // those never touched cost nothing, as on a new mapping.
    if (zeroed && madvise(kept, static_cast<size_t>(length), MADV_DONTNEED) != 0)
      std::memset(kept, 0, static_cast<size_t>(size));
    return kept;
  }
  return MapNewLargeBlock(size);
}

// A new mapping of the system for MapLargeBlock (zero-filled), or null.
void* MapNewLargeBlock(uint64_t size) {
  if (size > UINT64_MAX - 2 * kHugePage) return nullptr;
  const uint64_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
  void* raw = mmap(nullptr, static_cast<size_t>(length + kHugePage), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  // The slack before and after the aligned block goes back at once.
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePage;
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  auto* block = reinterpret_cast<void*>(aligned);
  TheMappedBlocks().Add(block, length);
  return block;
}

// True when the block was mapped by MapLargeBlock; it is then kept or unmapped.
bool ReturnLargeBlock(void* block) {
  if ((reinterpret_cast<uintptr_t>(block) & (kHugePage - 1)) != 0) return false;
  const MappedBlocks::Removed removed = TheMappedBlocks().Remove(block);
  if (removed.length == 0) return false;
  if (removed.sparse) munmap(block, static_cast<size_t>(removed.length));
  else TheMappedBlocks().Keep(block, removed.length, removed.advised);
  return true;
}

void* RawAllocate(uint64_t size, bool zeroed) {
  if (size > SIZE_MAX) return nullptr;
  QTV_RawAllocator allocator = g_rawAllocator.load(std::memory_order_acquire);
  if (!allocator && kMapLargeBlocks && size >= kHugePageBlock) return MapLargeBlock(size, zeroed);
  if (!allocator) return zeroed ? std::calloc(1, static_cast<std::size_t>(size)) : std::malloc(static_cast<std::size_t>(size));
  void* block = allocator(static_cast<std::size_t>(size));
  if (block && zeroed) std::memset(block, 0, static_cast<std::size_t>(size));
  return block;
}

// The handler may allocate itself; an allocation failing inside it must not
// call it again on the same thread (that would nest retry windows without end).
void ReleaseMemory() {
  TheMappedBlocks().GiveBack(0.0);
  thread_local bool releasing = false;
  void (*handler)() = g_releaseHandler.load(std::memory_order_acquire);
  if (!handler || releasing) return;
  releasing = true;
  handler();
  releasing = false;
}

// Immediate try, then retries until the window has passed.
void* AllocateWithRetries(uint64_t size, bool zeroed) {
  if (void* block = RawAllocate(size, zeroed)) return block;
  const double window = g_retrySeconds.load(std::memory_order_relaxed);
  QTV_Timer timer;
  timer.Start();
  for (;;) {
    if (timer.GetSeconds() >= window) {
      ReleaseMemory();
      return nullptr;
    }
    ReleaseMemory();
    QTV_YieldAndSleep();
    void* block = RawAllocate(size, zeroed);
    QTV_YieldAndSleep();
    if (block) return block;
  }
}

constexpr size_t kTouchPage = 4096;
// Pages a run of QTV_TouchPages takes at a time.
constexpr size_t kTouchRun = 256;

struct TouchJob {
  uintptr_t start;  // the first whole page
  size_t pages;
};

void TouchPageRuns(int32_t first, int32_t end, void* data) {
  const TouchJob& job = *static_cast<const TouchJob*>(data);
  const size_t last = std::min(job.pages, static_cast<size_t>(end) * kTouchRun);
  for (size_t page = static_cast<size_t>(first) * kTouchRun; page < last; ++page) {
    // Not an idempotent fetch-or: compilers may turn that into a plain load.
    unsigned char expected = 0;
    __atomic_compare_exchange_n(reinterpret_cast<unsigned char*>(job.start + page * kTouchPage), &expected,
                                static_cast<unsigned char>(0), false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  }
}

}  // namespace

void QTV_TouchPages(void* data, size_t bytes, QTV_PageTouchThreads threads) {
  if (!data || bytes == 0) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kTouchPage - 1) & ~uintptr_t(kTouchPage - 1);
  const uintptr_t stop = reinterpret_cast<uintptr_t>(data) + bytes;
  if (start >= stop) return;
  TouchJob job{start, (stop - start + kTouchPage - 1) / kTouchPage};
  const size_t runs = (job.pages + kTouchRun - 1) / kTouchRun;
  const QTV_PageTouchSpread spread = g_pageTouchSpread.load(std::memory_order_acquire);
  if (runs <= 1 || !spread || threads == QTV_PageTouchThreads::kCallingThread) {
    TouchPageRuns(0, static_cast<int32_t>(runs), &job);
    return;
  }
  spread(static_cast<int32_t>(runs), &TouchPageRuns, &job);
}

QTV_PageTouchSpread QTV_SetPageTouchSpread(QTV_PageTouchSpread spread) {
  return g_pageTouchSpread.exchange(spread, std::memory_order_acq_rel);
}

void QTV_SetMemoryReleaseHandler(void (*handler)()) { g_releaseHandler.store(handler, std::memory_order_release); }

double QTV_SetMemoryRetrySeconds(double seconds) { return g_retrySeconds.exchange(seconds); }

QTV_RawAllocator QTV_SetRawAllocator(QTV_RawAllocator allocator) { return g_rawAllocator.exchange(allocator); }

void* QTV_Malloc(uint64_t size) {
  if (size == 0) return nullptr;
  return AllocateWithRetries(size, false);
}

void* QTV_Calloc(uint64_t size) {
  if (size == 0) return nullptr;
  return AllocateWithRetries(size, true);
}

void* QTV_Realloc(void* oldBlock, uint32_t oldSize, uint32_t newSize) {
  if (newSize == 0) {
    QTV_Free(oldBlock);
    return nullptr;
  }
  void* block = AllocateWithRetries(newSize, false);
  if (!block) return nullptr;  // the old block stays with the caller
  if (oldBlock) {
    std::memcpy(block, oldBlock, oldSize < newSize ? oldSize : newSize);
    QTV_Free(oldBlock);
  }
  return block;
}

void QTV_Free(void* block) {
  if (block && ReturnLargeBlock(block)) return;
  std::free(block);
}

void QTV_TrimKeptMemory() {
  TheMappedBlocks().GiveBack(kKeepSeconds);
  TheMappedBlocks().AdviseSettled(g_settleSeconds.load(std::memory_order_relaxed));
}

double QTV_SetHugePageSettleSeconds(double seconds) { return g_settleSeconds.exchange(seconds); }

void QTV_ReleaseKeptMemory() { TheMappedBlocks().GiveBack(0.0); }

uint64_t QTV_GetKeptMemoryBytes() { return TheMappedBlocks().KeptBytes(); }

uint64_t QTV_GetKeptMemoryLimit() { return KeptBytesLimit(); }

void* QTV_CallocSparse(uint64_t size) {
  if (size == 0) return nullptr;
  void* block = nullptr;
  if (!g_rawAllocator.load(std::memory_order_acquire) && kMapLargeBlocks && size >= kHugePageBlock)
    block = MapNewLargeBlock(size);
  if (!block) block = QTV_Calloc(size);  // with the retries of every allocation
  QTV_AdviseSparseUse(block, size);
  return block;
}

void QTV_AdviseSparseUse(void* block, uint64_t size) {
  // Only the mapped large blocks, whole pages inside them.
  if (!block || size == 0 || (reinterpret_cast<uintptr_t>(block) & (kHugePage - 1)) != 0) return;
  TheMappedBlocks().MarkSparse(block, size);
}
