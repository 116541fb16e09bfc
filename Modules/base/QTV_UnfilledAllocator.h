// Allocators whose sizing of a vector leaves the new elements unfilled
// (default-initialised: plain values keep what the memory held), for
// storage that its writer fills element by element: the pages it does not
// reach are never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "base/QTV_Memory.h"

// Blocks from the memory service (large ones mapped with huge pages and
// reused once freed); std::bad_alloc when it has none.
template <class T>
struct QTV_ServiceAllocator {
  using value_type = T;
  QTV_ServiceAllocator() = default;
  template <class U>
  QTV_ServiceAllocator(const QTV_ServiceAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n == 0) return nullptr;
    void* block = QTV_Malloc(static_cast<uint64_t>(n) * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { QTV_Free(block); }
  template <class U>
  bool operator==(const QTV_ServiceAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const QTV_ServiceAllocator<U>&) const noexcept { return false; }
};

// The blocks of `Source` (the C++ library's by default), elements left
// unfilled when a vector is sized.
template <class T, template <class> class Source = std::allocator>
struct QTV_UnfilledAllocator : Source<T> {
  template <class U>
  struct rebind {
    using other = QTV_UnfilledAllocator<U, Source>;
  };
  QTV_UnfilledAllocator() = default;
  template <class U>
  QTV_UnfilledAllocator(const QTV_UnfilledAllocator<U, Source>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
