// The thread cruncher's thread count for the scope of a test case.
//
// The pool's crunchers keep the slot count they were made with, and a new
// one takes the count set at the time it is made: a test process whose first
// crunch ran under a one-thread count would otherwise leave every later
// "eight threads" case a one-slot cruncher, and those cases would test one
// thread only. The scope therefore first sees to it that the cruncher the
// next run takes from the pool holds at least the slots asked for: crunchers
// with fewer are taken out of the pool for good (crunchers are never
// destroyed; theirs sleep on), and a new one is made with every slot the
// cruncher allows. Then it sets the count, which the runs split their work
// by, and the destructor gives the system's count back.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "threads/QTV_ThreadCruncher.h"

class QTV_TestCruncherThreads {
 public:
  explicit QTV_TestCruncherThreads(int threads) {
    EnsurePooledSlots(threads);
    QTV_CruncherSetProcessorCount(threads);
  }
  ~QTV_TestCruncherThreads() { QTV_CruncherSetProcessorCount(0); }
  QTV_TestCruncherThreads(const QTV_TestCruncherThreads&) = delete;
  QTV_TestCruncherThreads& operator=(const QTV_TestCruncherThreads&) = delete;

  // Leaves on top of the pool a cruncher of at least `threads` slots (within
  // 1..kThreadCruncherMaxSlots), setting the count back to the system's.
  static void EnsurePooledSlots(int threads) {
    const int want = std::clamp(threads, 1, kThreadCruncherMaxSlots);
    static std::mutex lock;
    // The crunchers with too few slots, kept for good (never freed, so that
    // they stay reachable to the end of the process).
    static auto* const parked = new std::vector<TThreadCruncher*>;
    const std::lock_guard<std::mutex> hold(lock);
    // New crunchers get every slot; the count is set again by the caller.
    QTV_CruncherSetProcessorCount(kThreadCruncherMaxSlots);
    TThreadCruncher* found = nullptr;
    // Every idle cruncher is at most taken once before the pool is empty and
    // a new one is made: the bound only stops a system that cannot start the
    // threads from looping.
    for (int tries = 0; tries < 16 && !found; ++tries) {
      TThreadCruncher* cruncher = TThreadCruncher::Acquire();
      if (cruncher->ThreadCount() >= want)
        found = cruncher;
      else
        parked->push_back(cruncher);
    }
    if (found) TThreadCruncher::Release(found);
    QTV_CruncherSetProcessorCount(0);
  }

  // Leaves a one-slot cruncher on top of the pool, as a process has it whose
  // first crunch ran under a one-thread count: for the cases that check the
  // scope itself.
  static void LeaveOneSlotCruncherOnTop() {
    QTV_CruncherSetProcessorCount(1);
    std::vector<TThreadCruncher*> taken;
    while (taken.empty() || taken.back()->ThreadCount() != 1) taken.push_back(TThreadCruncher::Acquire());
    for (TThreadCruncher* cruncher : taken) TThreadCruncher::Release(cruncher);  // the last on top
    QTV_CruncherSetProcessorCount(0);
  }
};

// Sets the count for the cases that set it themselves rather than through a
// scope, with the pool first holding a cruncher of at least that many slots.
inline void QTV_TestSetCruncherThreads(int threads) {
  QTV_TestCruncherThreads::EnsurePooledSlots(threads);
  QTV_CruncherSetProcessorCount(threads);
}

// A cruncher of exactly `threads` slots taken from the pool, or a new one
// (the count must allow that many for it to get them); the crunchers looked
// at on the way go back. Null when the machine cannot start so many threads.
inline TThreadCruncher* QTV_TestAcquireCruncherOf(int threads) {
  std::vector<TThreadCruncher*> others;
  TThreadCruncher* found = nullptr;
  for (int i = 0; i < 64 && !found; ++i) {
    TThreadCruncher* c = TThreadCruncher::Acquire();
    if (c->ThreadCount() == threads)
      found = c;
    else
      others.push_back(c);
  }
  for (TThreadCruncher* c : others) TThreadCruncher::Release(c);
  return found;
}

// Puts a cruncher of exactly `threads` slots back on top of the pool, so that
// the next runs take it; answers it (still pooled), or null as above.
inline TThreadCruncher* QTV_TestPutCruncherOfOnTop(int threads) {
  TThreadCruncher* found = QTV_TestAcquireCruncherOf(threads);
  if (found) TThreadCruncher::Release(found);
  return found;
}

// Waits (up to a generous limit) until every worker of `cruncher` sleeps.
inline bool QTV_TestCruncherWorkersSleep(const TThreadCruncher* cruncher) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    bool all = true;
    for (int i = 1; i < cruncher->ThreadCount(); ++i) all = all && cruncher->WorkerWaits(i).sleeping;
    if (all) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
