// Locks: the re-entrant critical section embedded in shared objects, its
// scope guard, a lock-guarded variable and the spin lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "QTV_Lifetime.h"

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

// Locks on construction, unlocks on destruction (also while unwinding).
class ThreadLockerGuard {
 public:
  explicit ThreadLockerGuard(ThreadLocker* locker);
  ~ThreadLockerGuard();
  ThreadLockerGuard(const ThreadLockerGuard&) = delete;
  ThreadLockerGuard& operator=(const ThreadLockerGuard&) = delete;

 private:
  QTV_SafePtr<ThreadLocker> locker_;
};

// A spin lock: a 32-bit word, 0 free, 1 held. Waiting yields the processor.
class QTV_SpinLock {
 public:
  void Lock();
  bool TryLock() { int32_t expected = 0; return word_.compare_exchange_strong(expected, 1, std::memory_order_acquire); }
  void Unlock() { word_.store(0, std::memory_order_release); }

 private:
  std::atomic<int32_t> word_{0};
};

// Gives up the time slice, then sleeps the shortest interval.
void QTV_YieldAndSleep();
