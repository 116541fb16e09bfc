// The allocator: a plain malloc first, then for a while release-and-retry.
#include "base/QTV_Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "base/QTV_Locks.h"
#include "base/QTV_Timer.h"

namespace {

std::atomic<void (*)()> g_releaseHandler{nullptr};
std::atomic<double> g_retrySeconds{5.0};
std::atomic<QTV_RawAllocator> g_rawAllocator{nullptr};

void* RawAllocate(uint64_t size, bool zeroed) {
  if (size > SIZE_MAX) return nullptr;
  QTV_RawAllocator allocator = g_rawAllocator.load(std::memory_order_acquire);
  if (!allocator) return zeroed ? std::calloc(1, static_cast<std::size_t>(size)) : std::malloc(static_cast<std::size_t>(size));
  void* block = allocator(static_cast<std::size_t>(size));
  if (block && zeroed) std::memset(block, 0, static_cast<std::size_t>(size));
  return block;
}

// The handler may allocate itself; an allocation failing inside it must not
// call it again on the same thread (that would nest retry windows without end).
void ReleaseMemory() {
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

// Large blocks ask for huge pages where the system offers them on request:
// their first touch then costs one page fault per 2 MiB instead of one per
// 4 KiB, which on some machines is most of the cost of filling a new block.
// Only the whole 2 MiB pages inside the block are asked for.
constexpr uint64_t kHugePage = uint64_t(2) << 20;
constexpr uint64_t kHugePageBlock = uint64_t(4) << 20;

void* AdviseHugePages(void* block, uint64_t size) {
#ifdef MADV_HUGEPAGE
  if (block && size >= kHugePageBlock) {
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~uintptr_t(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // only advice
  }
#endif
  return block;
}

}  // namespace

void QTV_SetMemoryReleaseHandler(void (*handler)()) { g_releaseHandler.store(handler, std::memory_order_release); }

double QTV_SetMemoryRetrySeconds(double seconds) { return g_retrySeconds.exchange(seconds); }

QTV_RawAllocator QTV_SetRawAllocator(QTV_RawAllocator allocator) { return g_rawAllocator.exchange(allocator); }

void* QTV_Malloc(uint64_t size) {
  if (size == 0) return nullptr;
  return AdviseHugePages(AllocateWithRetries(size, false), size);
}

void* QTV_Calloc(uint64_t size) {
  if (size == 0) return nullptr;
  return AdviseHugePages(AllocateWithRetries(size, true), size);
}

void* QTV_Realloc(void* oldBlock, uint32_t oldSize, uint32_t newSize) {
  if (newSize == 0) {
    QTV_Free(oldBlock);
    return nullptr;
  }
  void* block = AdviseHugePages(AllocateWithRetries(newSize, false), newSize);
  if (!block) return nullptr;  // the old block stays with the caller
  if (oldBlock) {
    std::memcpy(block, oldBlock, oldSize < newSize ? oldSize : newSize);
    QTV_Free(oldBlock);
  }
  return block;
}

void QTV_Free(void* block) { std::free(block); }
