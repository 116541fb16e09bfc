// Locks: the re-entrant critical section embedded in shared objects, its
// scope guard, a lock-guarded variable and the spin lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/QTV_Lifetime.h"

// A re-entrant lock: the owning thread may lock again and unlocks as often.
class ThreadLocker : public virtual QTV_GarbageCollectionItem {
 public:
  ThreadLocker() = default;
  ThreadLocker(const ThreadLocker&) : QTV_GarbageCollectionItem() {}
  ThreadLocker& operator=(const ThreadLocker&) { return *this; }
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  bool TryLock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Locks on construction, unlocks on destruction (also while unwinding). The
// locker is validated on each use; a locker that died while the guard was
// held is reported once and not unlocked.
class ThreadLockerGuard {
 public:
  explicit ThreadLockerGuard(ThreadLocker* locker);
  ~ThreadLockerGuard();
  ThreadLockerGuard(const ThreadLockerGuard&) = delete;
  ThreadLockerGuard& operator=(const ThreadLockerGuard&) = delete;

 private:
  QTV_SafePtr<ThreadLocker> locker_;
};

// Raises "QTV_ThreadSafeVariable not initialized".
[[noreturn]] void QTV_RaiseVariableNotInitialized();

// A single value shared between threads (T is bool or unsigned int). Reading
// it before the first Set raises "QTV_ThreadSafeVariable not initialized".
template <class T>
class QTV_ThreadSafeVariable : public ThreadLocker {
 public:
  void Set(T value) {
    ThreadLockerGuard guard(this);
    value_ = value;
    initialized_ = true;
  }
  T Get() {
    ThreadLockerGuard guard(this);
    if (!initialized_) QTV_RaiseVariableNotInitialized();
    return value_;
  }

 private:
  T value_{};
  bool initialized_ = false;
};

// A spin lock: a 32-bit word, 0 free, 1 held. Waiting yields the processor.
// Held only for a few instructions, never while waiting for another lock.
class QTV_SpinLock {
 public:
  constexpr QTV_SpinLock() = default;
  void Lock() {
    while (word_.exchange(1, std::memory_order_acquire) != 0) Yield();
  }
  bool TryLock() { return word_.exchange(1, std::memory_order_acquire) == 0; }
  void Unlock() { word_.store(0, std::memory_order_release); }

 private:
  static void Yield();
  std::atomic<int32_t> word_{0};
};

// Gives up the time slice, then sleeps the shortest interval.
void QTV_YieldAndSleep();
