// Counts the bytes the raw allocator is asked for while the scope lives, for
// tests of what a structure allocates; the allocator before it comes back at
// the scope's end.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "base/QTV_Memory.h"

class QTV_CountedAllocations {
 public:
  QTV_CountedAllocations() {
    Bytes() = 0;
    previous_ = QTV_SetRawAllocator(&Allocate);
  }
  ~QTV_CountedAllocations() { QTV_SetRawAllocator(previous_); }
  QTV_CountedAllocations(const QTV_CountedAllocations&) = delete;
  QTV_CountedAllocations& operator=(const QTV_CountedAllocations&) = delete;

  // The bytes asked since the scope began or the last Take.
  uint64_t Asked() const { return Bytes().load(); }
  // The same, the count starting again from 0.
  uint64_t Take() { return Bytes().exchange(0); }

 private:
  static std::atomic<uint64_t>& Bytes() {
    static std::atomic<uint64_t> bytes{0};
    return bytes;
  }
  static void* Allocate(std::size_t size) {
    Bytes() += size;
    return std::malloc(size);
  }
  QTV_RawAllocator previous_ = nullptr;
};
