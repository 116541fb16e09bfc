// Background workers and their registry.
#include "threads/QTV_Workhorse.h"

#include <chrono>
#include <thread>

#include "base/QTV_Trace.h"

QTV_AllWorkhorsesRegistry QTV_AllWorkhorses;

namespace {

class StateLock {
 public:
  explicit StateLock(QTV_Workhorse* w) : w_(w) { w_->LockState(); }
  ~StateLock() { w_->UnlockState(); }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  QTV_Workhorse* w_;
};

}  // namespace

QTV_Workhorse* QTV_AllWorkhorsesRegistry::Find(uint32_t id) const {
  auto it = workers_.find(id);
  return it == workers_.end() ? nullptr : it->second;
}

size_t QTV_AllWorkhorsesRegistry::LiveCount() {
  ThreadLockerGuard guard(this);
  return size();
}

QTV_Workhorse::QTV_Workhorse() {
  const uint32_t id = GetID();
  ThreadLockerGuard guard(&QTV_AllWorkhorses);
  QTV_AllWorkhorses[id] = id;
  QTV_AllWorkhorses.workers_[id] = this;
}

QTV_Workhorse::~QTV_Workhorse() { Retire(); }

void QTV_Workhorse::Retire() {
  if (retired_) return;
  {
    ThreadLockerGuard guard(&QTV_AllWorkhorses);
    QTV_AllWorkhorses.erase(GetID());
    QTV_AllWorkhorses.workers_.erase(GetID());
  }
  retired_ = true;
  if (IsStarted())
    RequestStop(true);
  else
    WaitForThread();  // a job that has just marked itself finished may still be returning
}

bool QTV_Workhorse::OnFinished() {
  StateLock lock(this);
  running_ = false;
  return !stopRequested_;
}

bool QTV_Workhorse::CanBePaused() { return false; }

void QTV_Workhorse::BeforeStart() {
  QTV_TRACE("QTV_Workhorse::BeforeStart", 1);
  {
    StateLock lock(this);
    if (paused_ || pauseRequested_) {
      paused_ = false;
      pauseRequested_ = false;
    }
  }
  if (IsStarted())
    RequestStop(true);
  else
    WaitForThread();
}

void QTV_Workhorse::StartThread(QTV_ThreadFunction function, const char* name) {
  // The state lock is held across the launch, so that the new thread's first
  // check point sees its own id and flags.
  StateLock lock(this);
  stopRequested_ = false;
  started_ = true;
  running_ = true;
  uint32_t id = 0;
  if (!QTV_LaunchThread(&id, function, this, QTV_THREAD_PRIORITY_NORMAL, name)) {
    started_ = false;
    running_ = false;
    return;
  }
  threadId_ = id;
  lastThreadId_ = id;
}

void QTV_Workhorse::RequestStop(bool wait) {
  {
    StateLock lock(this);
    stopRequested_ = true;
    running_ = false;
  }
  WakeForRequest();
  if (wait) WaitForThread();
}

void QTV_Workhorse::MarkFinished() {
  StateLock lock(this);
  started_ = false;
  if (stopRequested_) running_ = false;
  threadId_ = 0;
}

bool QTV_Workhorse::ShouldStop() {
  {
    StateLock lock(this);
    if (pauseRequested_) {
      pauseRequested_ = false;
      paused_ = true;
    }
  }
  // A pause lasts as long as a stroke or a deletion: the wait rests a
  // millisecond per look instead of spinning on the shortest sleep.
  while (IsPaused()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  StateLock lock(this);
  return stopRequested_;
}

void QTV_Workhorse::RequestPause() {
  {
    StateLock lock(this);
    pauseRequested_ = true;
  }
  WakeForRequest();
}

bool QTV_Workhorse::WaitUntilPausedOrNotRunning() {
  const uint32_t self = QTV_CurrentThreadId();
  for (;;) {
    {
      StateLock lock(this);
      // A job that has ended (started false) never reaches another check
      // point, also when its result is still pending (running true).
      if (!running_ || paused_ || !started_) return paused_ && running_;
      if (threadId_ == self) return false;  // the worker's own thread cannot wait for itself
    }
    QTV_YieldAndSleep();
  }
}

void QTV_Workhorse::PauseAndWait() {
  RequestPause();
  WaitUntilPausedOrNotRunning();
}

void QTV_Workhorse::Resume() {
  StateLock lock(this);
  pauseRequested_ = false;
  paused_ = false;
}

bool QTV_Workhorse::IsRunning() {
  StateLock lock(this);
  return running_;
}

bool QTV_Workhorse::IsStarted() {
  StateLock lock(this);
  return started_;
}

bool QTV_Workhorse::IsPaused() {
  StateLock lock(this);
  return paused_ && running_;
}

bool QTV_Workhorse::IsStopRequested() {
  StateLock lock(this);
  return stopRequested_;
}

uint32_t QTV_Workhorse::GetThreadId() {
  StateLock lock(this);
  return threadId_;
}

void QTV_Workhorse::WaitForThread() {
  uint32_t id = 0;
  {
    StateLock lock(this);
    id = lastThreadId_;
  }
  // Waits also after MarkFinished: the thread may still be returning.
  if (id != 0 && id != QTV_CurrentThreadId()) {
    QTV_WaitForThread(id);
    StateLock lock(this);
    if (lastThreadId_ == id) lastThreadId_ = 0;
    return;
  }
  StateLock lock(this);
}

void QTV_Workhorse::FinishWorkIfNecessary() {
  QTV_TRACE("QTV_Workhorse::FinishWorkIfNecessary", 1);
  if (IsRunning()) {
    WaitForThread();
    OnFinished();
  }
  StateLock lock(this);
  running_ = false;
}

void QTV_Workhorse::PauseAll() {
  ThreadLockerGuard guard(&QTV_AllWorkhorses);
  for (const auto& entry : QTV_AllWorkhorses) {
    QTV_Workhorse* worker = QTV_AllWorkhorses.Find(entry.first);
    if (!worker) continue;
    if (worker->CanBePaused()) {
      worker->RequestPause();
      worker->WaitUntilPausedOrNotRunning();
    } else {
      worker->RequestStop(true);
    }
  }
}

void QTV_Workhorse::ResumeAll() {
  ThreadLockerGuard guard(&QTV_AllWorkhorses);
  for (const auto& entry : QTV_AllWorkhorses) {
    QTV_Workhorse* worker = QTV_AllWorkhorses.Find(entry.first);
    if (worker && worker->CanBePaused() && worker->IsRunning()) worker->Resume();
  }
}
