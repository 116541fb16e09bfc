/*
 * Checks thread launching, waiting and locking by running real threads and reading back what they
 * left behind. A test passes the address of a record to QTV_LaunchThread, the thread function
 * fills it, and QTV_WaitForThread on the returned id comes before the test reads it. That order
 * matters because the records mostly live on the test's stack and hold plain fields. The lock
 * tests use the same launch and wait steps, either to make threads compete for counters or to
 * probe a lock from outside its owner.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Locks.h"
#include "base/QTV_Thread.h"
#include "Modules/base/logger_test_support.h"
#include "qtv_error_text.h"

namespace {

// Written by the launched thread and read by the test once the wait has returned; apart from the
// call counter the fields are plain and rely on that order.
struct Observed {
  std::atomic<int> calls{0};
  uint32_t threadId = 0;
  char name[32] = {};
  int nice = 0;
};

int ObserveThread(void* data) {
  auto* observed = static_cast<Observed*>(data);
  observed->threadId = QTV_CurrentThreadId();
  pthread_getname_np(pthread_self(), observed->name, sizeof(observed->name));
  errno = 0;
  // On Linux the nice value belongs to the thread, and 0 means the caller, so this reads the
  // launched thread's value rather than the test's.
  observed->nice = getpriority(PRIO_PROCESS, 0);
  ++observed->calls;
  return 5;
}

TEST(Threads, LaunchRunsTheFunctionOnANamedThread) {
  Observed observed;
  uint32_t id = 0;
  ASSERT_TRUE(QTV_LaunchThread(&id, ObserveThread, &observed, QTV_THREAD_PRIORITY_NORMAL,
                               "TThreadCruncher_MainThreadFunc"));
  QTV_WaitForThread(id);
  EXPECT_EQ(observed.calls, 1);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(observed.threadId, id);
  EXPECT_NE(id, QTV_CurrentThreadId());
  EXPECT_STREQ(observed.name, "TThreadCruncher");  // the system keeps 15 characters
}

TEST(Threads, LowerPriorityIsApplied) {
  Observed observed;
  uint32_t id = 0;
  ASSERT_TRUE(QTV_LaunchThread(&id, ObserveThread, &observed, QTV_THREAD_PRIORITY_LOWEST, "Hover"));
  QTV_WaitForThread(id);
  EXPECT_EQ(observed.calls, 1);
  EXPECT_GE(observed.nice, 10);  // lowering is always allowed (already lower stays lower)
}

// Nice values run against priorities: a higher priority gives a lower number, within 19 to -20.
// Only the conversion is tested, so no right to raise a priority is needed.
TEST(Threads, PriorityToNiceTable) {
  struct Case {
    int priority;
    int nice;
  };
  for (const Case c : {Case{QTV_THREAD_PRIORITY_IDLE, 19}, Case{QTV_THREAD_PRIORITY_LOWEST, 10},
                       Case{QTV_THREAD_PRIORITY_BELOW_NORMAL, 5}, Case{QTV_THREAD_PRIORITY_NORMAL, 0},
                       Case{QTV_THREAD_PRIORITY_ABOVE_NORMAL, -5}, Case{QTV_THREAD_PRIORITY_HIGHEST, -10},
                       Case{QTV_THREAD_PRIORITY_TIME_CRITICAL, -20}})
    EXPECT_EQ(QTV_NiceValueForPriority(c.priority), c.nice) << "priority " << c.priority;
}

TEST(Threads, ExceptionsStayInsideTheThread) {
  // The second function throws an int, which a handler for std::exception alone would miss. An
  // exception leaving a std::thread or pthread function would normally end the whole process.
  const QTV_ThreadFunction throwers[] = {
      [](void*) -> int { throw std::runtime_error("worker failed"); },
      [](void*) -> int { throw 17; },
  };
  for (QTV_ThreadFunction function : throwers) {
    uint32_t id = 0;
    ASSERT_TRUE(QTV_LaunchThread(&id, function, nullptr, QTV_THREAD_PRIORITY_NORMAL, "Thrower"));
    QTV_WaitForThread(id);  // returns: the thread ended and the process goes on
  }
  EXPECT_TRUE(QTV_ExceptionWasLogged());
}

// With a logger: the start record, the thread's name and escaped exceptions reach the log.
class ThreadLogTest : public logger_test::LoggerSandbox {};

TEST_F(ThreadLogTest, StartIsLoggedUnderTheThreadsName) {
  StartAtLevel(1);
  Observed observed;
  uint32_t id = 0;
  ASSERT_TRUE(QTV_LaunchThread(&id, ObserveThread, &observed, QTV_THREAD_PRIORITY_NORMAL,
                               "TThreadCruncher_MainThreadFunc"));
  QTV_WaitForThread(id);
  const std::string log = LogAfterStart();
  const std::string idText = std::to_string(id);
  EXPECT_NE(log.find("Launching Thread, function: TThreadCruncher_MainThreadFunc, threadID: " + idText + "\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("RegisterThreadName: TThreadCruncher_MainThreadFunc, " + idText), std::string::npos) << log;
}

TEST_F(ThreadLogTest, EscapedExceptionIsLoggedAndLeftPending) {
  QTV_Logger* logger = StartAtLevel(1);
  uint32_t id = 0;
  ASSERT_TRUE(QTV_LaunchThread(
      &id, [](void*) -> int { throw std::runtime_error("worker failed"); }, nullptr, QTV_THREAD_PRIORITY_NORMAL,
      "Thrower"));
  QTV_WaitForThread(id);
  EXPECT_NE(LogAfterStart().find("Exception: worker failed\n"), std::string::npos) << Log();
  EXPECT_TRUE(QTV_ErrorReported);
  EXPECT_TRUE(logger->HasPendingError());
}

// Passes by returning: a thread that really waited for its own end would hang here.
TEST(Threads, WaitForUnknownOrOwnIdReturns) {
  QTV_WaitForThread(0);
  QTV_WaitForThread(QTV_CurrentThreadId());
}

TEST(Threads, ManyThreadsAreEachWaitedFor) {
  // Sized once, up front: the threads keep pointers to the elements, and the atomic member makes
  // Observed impossible to move to a larger block.
  std::vector<Observed> observed(8);
  std::vector<uint32_t> ids(observed.size());
  for (size_t i = 0; i < observed.size(); ++i)
    ASSERT_TRUE(QTV_LaunchThread(&ids[i], ObserveThread, &observed[i], QTV_THREAD_PRIORITY_NORMAL, "Worker"));
  for (uint32_t id : ids) QTV_WaitForThread(id);
  for (const Observed& o : observed) EXPECT_EQ(o.calls, 1);
}

// A thread can still be ending while the process exits and destroys its static
// objects (threads are detached; some run for the whole process). What it
// touches on its way out outlives them: the process ends cleanly with its own
// exit code. (A sanitizer build reports the touch of a destroyed object.)
std::atomic<bool> g_exitBegun{false};
// Global because atexit takes a plain function pointer, so the handler below can't capture a local
// id.
uint32_t g_endingThread = 0;

int RunsUntilTheExit(void*) {
  while (!g_exitBegun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

// EXPECT_EXIT runs the block in a child process, so neither the exit nor the changed globals reach
// the other tests.
TEST(ThreadsDeathTest, ThreadEndingDuringTheExitLeavesTheProcessClean) {
  EXPECT_EXIT(
      {
        QTV_LaunchThread(&g_endingThread, RunsUntilTheExit, nullptr, QTV_THREAD_PRIORITY_NORMAL, "EndsAtExit");
        // Runs as the exit begins, before the static objects made earlier are destroyed.
        atexit([] {
          // Must come before the wait: the thread leaves its loop only once this is set, so the
          // reverse order would hang the exit.
          g_exitBegun = true;
          QTV_WaitForThread(g_endingThread);
        });
        exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

// ---- Locks ----

struct Shared {
  // Each lock guards its own plain counter, so an update lost through a failing lock shows up as a
  // total that is too small.
  QTV_SpinLock spin;
  ThreadLocker locker;
  long spinCount = 0;
  long lockerCount = 0;
};

int Hammer(void* data) {
  auto* shared = static_cast<Shared*>(data);
  for (int i = 0; i < 20000; ++i) {
    shared->spin.Lock();
    ++shared->spinCount;
    shared->spin.Unlock();
    // Both guards end with the loop body, so the locker is fully released before the next round
    // takes the spin lock.
    ThreadLockerGuard guard(&shared->locker);
    ThreadLockerGuard again(&shared->locker);  // re-entrant
    ++shared->lockerCount;
  }
  return 0;
}

TEST(Locks, SpinLockAndThreadLockerExcludeEachOther) {
  Shared shared;
  std::vector<uint32_t> ids(4);
  for (uint32_t& id : ids) ASSERT_TRUE(QTV_LaunchThread(&id, Hammer, &shared, QTV_THREAD_PRIORITY_NORMAL, "Hammer"));
  for (uint32_t id : ids) QTV_WaitForThread(id);
  // Four threads with 20000 rounds each give exactly 80000.
  EXPECT_EQ(shared.spinCount, 4 * 20000);
  EXPECT_EQ(shared.lockerCount, 4 * 20000);
}

// Runs TryLock on another thread and unlocks there again when it succeeded.
bool LockableFromOtherThread(ThreadLocker& locker) {
  // The probe needs a thread of its own, since a re-entrant locker would let its owner in again.
  // It lives on this stack, so the wait below must finish before the function returns.
  struct Probe {
    ThreadLocker* locker;
    bool locked = false;
  } probe{&locker};
  uint32_t id = 0;
  QTV_LaunchThread(
      &id,
      [](void* data) -> int {
        auto* p = static_cast<Probe*>(data);
        p->locked = p->locker->TryLock();
        if (p->locked) p->locker->Unlock();
        return 0;
      },
      &probe, QTV_THREAD_PRIORITY_NORMAL, "Probe");
  QTV_WaitForThread(id);
  return probe.locked;
}

TEST(Locks, ThreadLockerIsReentrant) {
  ThreadLocker locker;
  locker.Lock();
  locker.Lock();
  locker.Unlock();
  // Two locks and one unlock leave one level held, so another thread is still refused; the second
  // unlock frees it.
  EXPECT_FALSE(LockableFromOtherThread(locker));
  locker.Unlock();
  EXPECT_TRUE(LockableFromOtherThread(locker));
}

TEST(Locks, ThreadSafeVariableMustBeSetBeforeRead) {
  // The mode is put back by the last line. The EXPECT checks in between carry on after a failure,
  // so that line is still reached, which an ASSERT would not ensure.
  const bool previousMode = QTV_SetErrorThrowMode(true);
  QTV_ThreadSafeVariable<unsigned int> variable;
  EXPECT_EQ(ErrorText([&] { variable.Get(); }), "QTV_ThreadSafeVariable not initialized");
  EXPECT_TRUE(LockableFromOtherThread(variable));  // released while the error unwound
  // Zero counts as a set value: being initialized depends on the call to Set, not on what was
  // stored.
  variable.Set(0);
  EXPECT_EQ(variable.Get(), 0u);
  variable.Set(12);
  EXPECT_EQ(variable.Get(), 12u);
  QTV_ThreadSafeVariable<bool> flag;
  flag.Set(true);
  EXPECT_TRUE(flag.Get());
  QTV_SetErrorThrowMode(previousMode);
}

TEST(Locks, GuardOnDeadLockerIsReported) {
  const bool previousMode = QTV_SetErrorThrowMode(true);
  auto* locker = new ThreadLocker;
  delete locker;  // memory stays queued, the marks tell it is gone
  EXPECT_EQ(ErrorText([&] { ThreadLockerGuard guard(locker); }),
            "Item has already been deleted before QTV_SafePtr<class ThreadLocker>::operator =");
  // A null locker gets past the assignment and is reported at the first use through ->, whereas
  // the deleted one is already reported at operator =.
  EXPECT_EQ(ErrorText([&] { ThreadLockerGuard guard(nullptr); }),
            "Item is NULL in QTV_SafePtr<class ThreadLocker>::operator ->");
  QTV_SetErrorThrowMode(previousMode);
}

TEST(Locks, YieldAndSleepReturns) {
  for (int i = 0; i < 3; ++i) QTV_YieldAndSleep();
}

}  // namespace
