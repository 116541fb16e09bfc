// Detail header of the mesh model: a scratch array for one pass over a mesh,
// from the memory service. Unlike a std::vector it is not filled on creation:
// an unfilled array is first touched by whoever writes it (often several
// worker threads), and a zeroed one gets its zeros from the allocator, so
// pages that are never written cost nothing. Large arrays get huge pages
// from the memory service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"

template <class T>
class QTV_MeshScratch {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "scratch arrays hold plain values");

 public:
  // `count` elements, zero when `zeroed`, else unfilled. Raises an error
  // naming `what` when the memory cannot be had.
  QTV_MeshScratch(int64_t count, bool zeroed, const char* what) : count_(count > 0 ? count : 0) {
    if (count_ == 0) return;
    const uint64_t bytes = static_cast<uint64_t>(count_) * sizeof(T);
    data_ = static_cast<T*>(zeroed ? QTV_Calloc(bytes) : QTV_Malloc(bytes));
    if (!data_) QTV_ThrowError("Cannot allocate %lld entries for %s", static_cast<long long>(count_), what);
  }
  ~QTV_MeshScratch() { QTV_Free(data_); }
  QTV_MeshScratch(const QTV_MeshScratch&) = delete;
  QTV_MeshScratch& operator=(const QTV_MeshScratch&) = delete;

  T& operator[](int64_t i) { return data_[i]; }
  const T& operator[](int64_t i) const { return data_[i]; }
  T* Data() { return data_; }
  int64_t Count() const { return count_; }

 private:
  T* data_ = nullptr;
  int64_t count_ = 0;
};
