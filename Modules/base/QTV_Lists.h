// Lists, parsing queues and simple arrays.
//
// QTV_List<T> is the growable list in which managers keep their objects.
// Code that walks one asks it for a parsing queue: a snapshot of the live
// entries cast to the wanted class, walked with validated access, so the list
// may change while the walk goes on:
//   auto queue = list.GetParsingQueue<QTV_Tool>();
//   while (!queue.empty()) { queue->Activate(); queue.pop_front(); }
// QTV_SimpleArray<T> is a raw counted buffer for large per-element arrays; it
// may also stand for a buffer that belongs to someone else.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Lifetime.h"
#include "base/QTV_Memory.h"

// A snapshot of list entries, front first; pop_front advances the walk.
template <class P>
class QTV_RootClassQueue;

template <class U>
class QTV_RootClassQueue<U*> {
 public:
  explicit QTV_RootClassQueue(bool allowNull = false) : allowNull_(allowNull) {}

  // The front entry, validated; a null entry is an error.
  U* operator->() const {
    U* item = Front();
    QTV_CheckItem(item, typeid(QTV_RootClassQueue), "operator ->");
    return item;
  }
  // The front entry; null passes only in a queue that allows null entries.
  operator U*() const {
    U* item = Front();
    if (!item && allowNull_) return nullptr;
    QTV_CheckItem(item, typeid(QTV_RootClassQueue), "operator", &typeid(U*));
    return item;
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void pop_front() {
    if (entries_.empty()) return;
    entries_.pop_front();
    ++taken_;
  }
  void push_back(U* item) { entries_.push_back(item); }
  bool AllowsNull() const { return allowNull_; }
  int32_t Taken() const { return taken_; }  // position of the current entry in the walk

 private:
  U* Front() const { return entries_.empty() ? nullptr : entries_.front(); }

  std::deque<U*> entries_;
  bool allowNull_;
  int32_t taken_ = 0;
};

namespace qtv_lists_detail {
template <class T>
struct EntryTraits;
template <class X>
struct EntryTraits<X*> {
  using Class = X;
  static X* Get(X* entry) { return entry; }
};
template <class X>
struct EntryTraits<QTV_SafePtr<X>> {
  using Class = X;
  static X* Get(const QTV_SafePtr<X>& entry) { return entry.Raw(); }
};
}  // namespace qtv_lists_detail

template <class T>
class QTV_List : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  QTV_List() = default;
  QTV_List(const QTV_List&) = default;
  QTV_List(QTV_List&&) noexcept = default;
  QTV_List& operator=(const QTV_List&) = default;
  QTV_List& operator=(QTV_List&&) noexcept = default;
  virtual ~QTV_List() = default;

  // The live entries that are U, in list order; null entries and entries of
  // other classes are left out. Every non-null entry is validated.
  template <class U>
  QTV_RootClassQueue<U*> GetParsingQueue() const {
    QTV_RootClassQueue<U*> queue(false);
    for (const T& entry : *this) {
      auto* item = qtv_lists_detail::EntryTraits<T>::Get(entry);
      if (!item) continue;
      QTV_CheckItem(item, typeid(QTV_List), "GetParsingQueue");
      if (U* cast = dynamic_cast<U*>(item)) queue.push_back(cast);
    }
    return queue;
  }

  // One queue entry per list entry: null for a null entry or one that is not
  // a U, the cast pointer otherwise.
  template <class U>
  QTV_RootClassQueue<U*> GetParsingQueue_AllowNull() const {
    QTV_RootClassQueue<U*> queue(true);
    for (const T& entry : *this) {
      auto* item = qtv_lists_detail::EntryTraits<T>::Get(entry);
      if (item) QTV_CheckItem(item, typeid(QTV_List), "GetParsingQueue_AllowNull");
      queue.push_back(item ? dynamic_cast<U*>(item) : nullptr);
    }
    return queue;
  }
};

// A counted raw buffer that grows by half on add. Elements are moved as raw
// bytes, so T must be trivially copyable. A wrapped external buffer is never
// reallocated or freed: allocate, add and clear raise "ExternalDataNotAllowed".
template <class T>
class QTV_SimpleArray {
  static_assert(std::is_trivially_copyable_v<T>, "QTV_SimpleArray moves its elements as bytes");

 public:
  QTV_SimpleArray() = default;
  QTV_SimpleArray(const QTV_SimpleArray&) = delete;
  QTV_SimpleArray& operator=(const QTV_SimpleArray&) = delete;
  virtual ~QTV_SimpleArray() {
    if (!wrapsExternalData_) QTV_Free(data_);
  }

  // Capacity n, keeping the first min(count, n) elements; n = 0 frees the
  // buffer. False (array unchanged) when the memory cannot be had.
  bool allocate(int32_t n) {
    if (wrapsExternalData_) QTV_ThrowError("ExternalDataNotAllowed");
    if (n <= 0) {
      QTV_Free(data_);
      data_ = nullptr;
      count_ = capacity_ = 0;
      return true;
    }
    return Resize(n);
  }

  // Appends, growing the buffer by half when full. False (array unchanged)
  // when the memory cannot be had.
  bool add(const T& value) {
    if (wrapsExternalData_) QTV_ThrowError("ExternalDataNotAllowed");
    if (count_ >= capacity_ && !Resize(GrownCapacity(capacity_))) return false;
    data_[count_++] = value;
    return true;
  }

  // Count n within the capacity (n is clamped to 0..capacity); elements
  // beyond the old count are not initialised.
  void setCount(int32_t n) {
    if (wrapsExternalData_) QTV_ThrowError("ExternalDataNotAllowed");
    count_ = n < 0 ? 0 : (n > capacity_ ? capacity_ : n);
  }

  void clear() {
    if (wrapsExternalData_) QTV_ThrowError("ExternalDataNotAllowed");
    QTV_Free(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
  }

  // Points the array at another owner's buffer of `count` elements (the
  // array's own buffer is freed first). Null detaches it and leaves it empty.
  void WrapExternalData(T* data, int32_t count) {
    if (!wrapsExternalData_) QTV_Free(data_);
    data_ = data;
    count_ = capacity_ = data && count > 0 ? count : 0;
    wrapsExternalData_ = data != nullptr;
  }

  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  bool WrapsExternalData() const { return wrapsExternalData_; }

  // capacity * 3 / 2, at least one more element (at least 4 from 0 or 1).
  static int32_t GrownCapacity(int32_t capacity) {
    if (capacity < 2) return 4;
    const int64_t grown = static_cast<int64_t>(capacity) * 3 / 2;
    return grown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(grown);
  }

 private:
  bool Resize(int32_t n) {
    T* block = static_cast<T*>(QTV_Malloc(static_cast<uint64_t>(n) * sizeof(T)));
    if (!block) return false;
    const int32_t kept = count_ < n ? count_ : n;
    if (kept > 0) std::memcpy(static_cast<void*>(block), data_, static_cast<size_t>(kept) * sizeof(T));
    QTV_Free(data_);
    data_ = block;
    capacity_ = n;
    count_ = kept;
    return true;
  }

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  T* data_ = nullptr;
  bool wrapsExternalData_ = false;
};
