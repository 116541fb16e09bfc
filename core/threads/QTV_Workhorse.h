// Background workers: an object that owns at most one thread at a time, runs
// one job on it and can be stopped, paused, resumed and waited for. Every live
// worker is registered in QTV_AllWorkhorses, so that work that must not race
// with background jobs (deleting objects) can pause or stop all of them.
//
// A worker class starts a job with BeforeStart() and StartThread(routine,
// name); the routine runs the job, calls ShouldStop() at its check points and
// ends with MarkFinished(). Its destructor calls Retire() first, so that the
// job is stopped while the class's own members still exist.
#pragma once

#include <cstdint>
#include <map>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Locks.h"
#include "base/QTV_Thread.h"

class QTV_Workhorse : public ThreadLocker, public QTV_BaseClass {
 public:
  QTV_Workhorse();
  ~QTV_Workhorse() override;
  QTV_Workhorse(const QTV_Workhorse&) = delete;
  QTV_Workhorse& operator=(const QTV_Workhorse&) = delete;

  // Clears running; answers true when no stop was requested.
  virtual bool OnFinished();
  // Whether PauseAll pauses this worker (true) or stops it (false).
  virtual bool CanBePaused();

  // Prepares a new run: clears a pause and stops and waits for a previous run.
  void BeforeStart();
  // Starts `function(this)` on a new thread of normal priority named `name`.
  void StartThread(QTV_ThreadFunction function, const char* name);
  // Asks the job to stop; with `wait`, waits for its thread to end.
  void RequestStop(bool wait);
  // The job's last step, on the worker thread.
  void MarkFinished();
  // The job's check point: waits while paused; answers whether to stop.
  bool ShouldStop();
  void RequestPause();
  // Requests a pause and waits until the job is paused or no longer running.
  void PauseAndWait();
  void Resume();

  bool IsRunning();
  bool IsStarted();
  bool IsPaused();  // paused and running
  bool IsStopRequested();
  uint32_t GetThreadId();

  // Waits for the worker's thread to end (never for the calling thread itself).
  void WaitForThread();
  // When running: waits for the thread and calls OnFinished; then running false.
  void FinishWorkIfNecessary();

  void LockState() { stateLock_.Lock(); }
  void UnlockState() { stateLock_.Unlock(); }

  // The worker's key in QTV_AllWorkhorses: its object id.
  uint32_t GetWorkhorseId() const { return GetID(); }

  // Pauses every registered worker that can be paused, stops the others.
  static void PauseAll();
  // Resumes every registered worker that can be paused and is running.
  static void ResumeAll();

 protected:
  // Leaves the registry and stops and waits for a running job. Worker classes
  // call it first in their destructor; calling it again does nothing.
  void Retire();
  // Called after a stop or a pause was requested, so that a job resting
  // between its check points looks at once. The base does nothing.
  virtual void WakeForRequest() {}

 private:
  bool WaitUntilPausedOrNotRunning();

  ThreadLocker stateLock_;
  uint32_t threadId_ = 0;
  uint32_t lastThreadId_ = 0;  // the thread to wait for, until it was waited for
  bool pauseRequested_ = false;
  bool paused_ = false;
  bool stopRequested_ = false;
  bool started_ = false;
  bool running_ = false;
  bool retired_ = false;
};

// The registry of live workers: key and value are the worker's object id. A
// worker leaves it before its own members are destroyed.
class QTV_AllWorkhorsesRegistry : public std::map<uint32_t, uint32_t>, public ThreadLocker {
 public:
  // The live worker with this id, or null. Call with the registry locked.
  QTV_Workhorse* Find(uint32_t id) const;
  size_t LiveCount();

 private:
  friend class QTV_Workhorse;
  std::map<uint32_t, QTV_Workhorse*> workers_;
};

extern QTV_AllWorkhorsesRegistry QTV_AllWorkhorses;
