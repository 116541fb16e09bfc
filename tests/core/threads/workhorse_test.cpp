/*
 * Drives QTV_Workhorse and its global registry through real threads, using a small job that counts
 * its steps. The test thread starts, pauses, resumes and stops the job and reads atomic counters,
 * while the job loops on ShouldStop until it is told to end or reaches its limit. A run that ends
 * by itself stays "running" but no longer "started" until its result is collected, and several
 * tests rest on that difference. Since the threads are real, tests poll for a state before they
 * act on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "threads/QTV_Workhorse.h"

namespace {

// Waits (bounded) until `condition` holds; answers whether it did.
template <class F>
bool Eventually(F condition) {
  // Allows 5000 sleeps of 1 ms, so a condition that never holds fails after at least about 5
  // seconds instead of hanging the run.
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more check, for a condition that came true during the last sleep.
  return condition();
}

// A job that counts steps until stopped, or until `limit` steps when set.
class CountingWorker : public QTV_Workhorse {
 public:
  explicit CountingWorker(bool pausable, int limit = 0) : pausable_(pausable), limit_(limit) {}
  // Retire belongs in this destructor: the job uses the counters and limit_, which are already
  // gone when the base destructor runs.
  ~CountingWorker() override { Retire(); }
  bool CanBePaused() override { return pausable_; }

  void Start() {
    // Must come before StartThread. Together the two calls have to end an earlier run and clear
    // its stop request, since a worker can be started again.
    BeforeStart();
    StartThread(&CountingWorker::ThreadFuncStatic, "CountingWorker::ThreadFuncStatic");
  }

  std::atomic<int> steps{0};
  std::atomic<int> jobsEnded{0};
  std::atomic<int> jobsStarted{0};

 private:
  static int ThreadFuncStatic(void* data) {
    auto* self = static_cast<CountingWorker*>(data);
    self->jobsStarted.fetch_add(1);
    // The loop's only call into the base class, so a stop or a pause takes effect between steps,
    // never inside one.
    while (!self->ShouldStop()) {
      self->steps.fetch_add(1);
      // A limit of 0 means no limit. With 5, the fifth step makes steps 5 and breaks at once, so
      // the count is exact.
      if (self->limit_ && self->steps.load() >= self->limit_) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Raised before MarkFinished, so a test that sees the new count may still find the worker
    // started.
    self->jobsEnded.fetch_add(1);
    self->MarkFinished();
    return 0;
  }

  // Set only in the constructor, so the job thread can read both fields without atomics.
  bool pausable_;
  int limit_;
};

}  // namespace

TEST(Workhorse, NewWorkerIsIdleAndRegistered) {
  // The registry is shared by the whole process, so counts are compared with this starting value.
  const size_t before = QTV_AllWorkhorses.LiveCount();
  {
    CountingWorker w(true);
    EXPECT_FALSE(w.IsStarted());
    EXPECT_FALSE(w.IsRunning());
    EXPECT_FALSE(w.IsPaused());
    EXPECT_EQ(w.GetThreadId(), 0u);
    EXPECT_EQ(QTV_AllWorkhorses.LiveCount(), before + 1);
    EXPECT_EQ(w.GetWorkhorseId(), w.GetID());  // keyed by object id
    EXPECT_GE(w.GetID(), QTV_FirstObjectID);
    QTV_AllWorkhorses.Lock();
    // EXPECT rather than ASSERT: a failing ASSERT would return from the test before Unlock.
    EXPECT_EQ(QTV_AllWorkhorses.Find(w.GetWorkhorseId()), &w);
    EXPECT_EQ(QTV_AllWorkhorses.count(w.GetWorkhorseId()), 1u);
    QTV_AllWorkhorses.Unlock();
  }
  EXPECT_EQ(QTV_AllWorkhorses.LiveCount(), before);
}

TEST(Workhorse, FinishedJobKeepsItsResultPendingUntilCollected) {
  CountingWorker w(false, 5);
  w.Start();
  ASSERT_TRUE(Eventually([&] { return !w.IsStarted(); }));
  EXPECT_EQ(w.steps.load(), 5);
  EXPECT_TRUE(w.IsRunning());  // finished, result pending
  EXPECT_EQ(w.GetThreadId(), 0u);
  w.FinishWorkIfNecessary();
  EXPECT_FALSE(w.IsRunning());
}

TEST(Workhorse, FinishWorkOnIdleWorkerOnlyClearsRunning) {
  CountingWorker w(false);
  w.FinishWorkIfNecessary();
  EXPECT_FALSE(w.IsRunning());
  EXPECT_FALSE(w.IsStarted());
  EXPECT_EQ(w.jobsStarted.load(), 0);
}

TEST(Workhorse, StopWithoutWaitingEndsTheJobAtItsNextCheck) {
  CountingWorker w(false);
  w.Start();
  ASSERT_TRUE(Eventually([&] { return w.steps.load() > 0; }));
  w.RequestStop(false);
  EXPECT_FALSE(w.IsRunning());
  EXPECT_TRUE(w.IsStopRequested());
  // RequestStop(false) may return while the job is still in a step, so jobsEnded is reliable only
  // after this wait.
  w.WaitForThread();
  EXPECT_EQ(w.jobsEnded.load(), 1);
  EXPECT_FALSE(w.IsStarted());
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.GetThreadId(), 0u);
  EXPECT_FALSE(w.OnFinished());  // a stopped job reports no result
}

TEST(Workhorse, PauseHoldsTheJobAndResumeLetsItGoOn) {
  CountingWorker w(true);
  w.Start();
  ASSERT_TRUE(Eventually([&] { return w.steps.load() > 0; }));
  w.PauseAndWait();
  EXPECT_TRUE(w.IsPaused());
  const int held = w.steps.load();
  // At 200 microseconds or more a step, a job that was not held would have time for up to about
  // 100 steps here.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(w.steps.load(), held);
  w.Resume();
  EXPECT_FALSE(w.IsPaused());
  EXPECT_TRUE(Eventually([&] { return w.steps.load() > held; }));
  w.RequestStop(true);
  EXPECT_EQ(w.jobsEnded.load(), 1);
}

TEST(Workhorse, PausingAFinishedRunReturnsAtOnce) {
  CountingWorker w(true, 3);
  w.Start();
  ASSERT_TRUE(Eventually([&] { return w.jobsEnded.load() == 1; }));
  w.PauseAndWait();  // nothing left to hold: must not wait for a pause that never comes
  w.Resume();
  EXPECT_FALSE(w.IsPaused());
  w.RequestStop(true);
}

TEST(Workhorse, StopEndsAPause) {
  CountingWorker w(true);
  w.Start();
  // No step is awaited first, so the pause may arrive before the job's first check.
  w.PauseAndWait();
  w.RequestStop(true);
  EXPECT_FALSE(w.IsStarted());
  EXPECT_FALSE(w.IsPaused());
  EXPECT_EQ(w.jobsEnded.load(), 1);
}

TEST(Workhorse, StartingAgainStopsAndWaitsForThePreviousRun) {
  CountingWorker w(false);
  w.Start();
  ASSERT_TRUE(Eventually([&] { return w.jobsStarted.load() == 1; }));
  w.Start();
  EXPECT_EQ(w.jobsEnded.load(), 1);  // the first run ended before the second began
  EXPECT_TRUE(w.IsStarted());
  EXPECT_TRUE(w.IsRunning());
  EXPECT_FALSE(w.IsStopRequested());
  w.RequestStop(true);
  // The counter adds up over both runs of the same worker.
  EXPECT_EQ(w.jobsEnded.load(), 2);
}

TEST(Workhorse, DestroyingARunningWorkerStopsAndWaitsForIt) {
  auto w = std::make_unique<CountingWorker>(true);
  w->Start();
  ASSERT_TRUE(Eventually([&] { return w->steps.load() > 0; }));
  const size_t live = QTV_AllWorkhorses.LiveCount();
  w.reset();  // must not return while the job still runs on the freed object
  EXPECT_EQ(QTV_AllWorkhorses.LiveCount(), live - 1);
}

TEST(Workhorse, PauseAllPausesOrStopsEveryWorkerAndResumeAllGoesOn) {
  CountingWorker pausable(true);
  CountingWorker unpausable(false);
  CountingWorker done(true, 3);  // ends before PauseAll: must not be waited for
  pausable.Start();
  unpausable.Start();
  done.Start();
  ASSERT_TRUE(Eventually([&] { return pausable.steps.load() > 0 && unpausable.steps.load() > 0; }));
  // Waits for IsStarted to clear, not for jobsEnded, so that MarkFinished has taken effect before
  // PauseAll.
  ASSERT_TRUE(Eventually([&] { return !done.IsStarted(); }));

  QTV_Workhorse::PauseAll();
  EXPECT_TRUE(pausable.IsPaused());
  EXPECT_FALSE(unpausable.IsStarted());
  EXPECT_FALSE(unpausable.IsRunning());
  EXPECT_EQ(unpausable.jobsEnded.load(), 1);
  EXPECT_TRUE(done.IsRunning());  // its result is still pending
  EXPECT_FALSE(done.IsPaused());

  const int held = pausable.steps.load();
  QTV_Workhorse::ResumeAll();
  EXPECT_FALSE(pausable.IsPaused());
  EXPECT_TRUE(Eventually([&] { return pausable.steps.load() > held; }));
  pausable.RequestStop(true);
}

TEST(Workhorse, PauseAllWithNoStartedWorkersReturns) {
  // Registered from construction but never started, so PauseAll meets a worker that has no thread
  // to answer it.
  CountingWorker idle(true);
  QTV_Workhorse::PauseAll();
  QTV_Workhorse::ResumeAll();
  EXPECT_FALSE(idle.IsPaused());
  EXPECT_FALSE(idle.IsRunning());
}
