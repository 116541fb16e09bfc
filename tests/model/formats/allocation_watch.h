// Watches the program's allocator (QTV_Malloc and its kin) for a reader fed
// hostile sizes: while it lives it records the largest block asked for and
// refuses every block above a ceiling at once (no retry window), so that a
// reader that commits a claimed size shows up as a large request instead of
// taking the memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "base/QTV_Memory.h"

class AllocationWatch {
 public:
  explicit AllocationWatch(std::size_t ceiling) {
    ceiling_ = ceiling;
    largest_ = 0;
    previousAllocator_ = QTV_SetRawAllocator(&Allocate);
    previousRetry_ = QTV_SetMemoryRetrySeconds(0.0);
  }
  ~AllocationWatch() {
    QTV_SetRawAllocator(previousAllocator_);
    QTV_SetMemoryRetrySeconds(previousRetry_);
  }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // The largest block asked for since the watch began.
  static std::size_t Largest() { return largest_.load(); }

 private:
  static void* Allocate(std::size_t size) {
    for (std::size_t seen = largest_.load(); size > seen && !largest_.compare_exchange_weak(seen, size);) {
    }
    return size > ceiling_.load() ? nullptr : std::malloc(size);
  }

  static inline std::atomic<std::size_t> largest_{0};
  static inline std::atomic<std::size_t> ceiling_{0};
  QTV_RawAllocator previousAllocator_ = nullptr;
  double previousRetry_ = 0.0;
};
