// The background worker that compacts recorded undo nodes: it repeats one
// pass over the undo list and one over the redo list, each within a slice of
// 0.0165 seconds, under the undo lock, and waits outside the lock while a
// pause (a paint stroke, a pause of all workers) is requested.
#pragma once

#include <condition_variable>
#include <mutex>

#include "threads/QTV_Workhorse.h"

class QTV_UndoManager;

class QTV_OptimizeUndoWorkhorse : public QTV_Workhorse {
 public:
  static constexpr float kSliceSeconds = 0.0165f;
  // The rest after a pass that found nothing to do; it doubles with each
  // further such pass up to the longest rest, so that an idle program's
  // worker wakes about once a second. New nodes, a stop and a pause end a
  // rest at once; the longest rest bounds how long work that arrives
  // without a signal (a deleted map source) waits.
  static constexpr int kIdleRestMilliseconds = 5;
  static constexpr int kLongestIdleRestMilliseconds = 1000;

  explicit QTV_OptimizeUndoWorkhorse(QTV_UndoManager* manager) : manager_(manager) {}
  // Stops and waits for a started thread.
  ~QTV_OptimizeUndoWorkhorse() override;

  bool CanBePaused() override { return true; }
  // Starts the thread "optimizeUndoWorkhorse->ThreadFunc".
  void Start();
  // The thread's loop (Start runs it; tests may run it on a thread of their own).
  void ThreadFunc();
  // One pass over both lists under the undo lock; whether it found work.
  bool RunPass();
  // There is new work: a resting worker looks at once.
  void Wake();

 protected:
  void WakeForRequest() override { Wake(); }

 private:
  // Rests up to `milliseconds`, or until woken.
  void Rest(int milliseconds);

  QTV_UndoManager* manager_;
  std::mutex restLock_;
  std::condition_variable restSignal_;
  bool woken_ = false;
};
