// Storage for plain values that is not filled when it grows: each element is
// written by the pass that fills it (often on the workers, which then take
// the first touch of the pages) before anything reads it, so a first pass
// over a large list does not clear megabytes on the calling thread first.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "base/QTV_Memory.h"

template <class T>
class QTV_UnfilledBuffer {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                "unfilled buffers hold plain values");

 public:
  // Room for n elements; growing drops what the buffer held.
  void Reserve(size_t n) {
    if (n <= size_) return;
    data_.reset();
    data_.reset(new T[n]);
    size_ = n;
  }
  size_t size() const { return size_; }
  // Reserve(n), the pages of grown storage taken into use (QTV_TouchPages).
  void ReserveTouched(size_t n) {
    if (n <= size_) return;
    Reserve(n);
    QTV_TouchPages(data_.get(), size_ * sizeof(T));
  }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
};
