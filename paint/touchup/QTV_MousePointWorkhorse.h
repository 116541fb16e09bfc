// The mouse-point worker: from a touch-up stroke's press to its release it
// samples the canvas's latest pointer position on a thread of its own, about
// every millisecond, and queues each new position, so that a fast stroke
// keeps the pixels between two motion events of the interface.
//
// The thread never calls the toolkit: the canvas stores the pointer position
// at every motion event (QTV_SetCanvasPointerPosition); the thread reads it.
// It is made by the first Start and then sleeps between strokes: a press
// and a release wait for no thread. The press and the release take a sample
// themselves (the first and the last of the stroke).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/QTV_CanvasPointer.h"

// A pointer position in canvas pixels relative to a viewport's origin.
struct QTV_MousePoint {
  int32_t x = 0;
  int32_t y = 0;
};


class QTV_MousePointWorkhorse {
 public:
  // The program's one worker, made by the first press that needs it.
  static QTV_MousePointWorkhorse& Get();

  // Starts sampling for a stroke in the viewport whose origin in the canvas
  // is (originX, originY), with a first sample taken at once; a run still
  // going is ended first. False when the thread cannot be had.
  bool Start(int32_t originX, int32_t originY);
  // Ends the run with a last sample; the thread takes no sample of it after
  // this returns.
  void StopAndWait();
  // Takes the queued positions (oldest first), emptying the queue.
  std::vector<QTV_MousePoint> TakePoints();
  // Samples taken since the last Start (each sample reads the position once).
  int64_t GetSampleCount();
  bool IsRunning();

 private:
  QTV_MousePointWorkhorse() = default;
  static int ThreadFunc(void* data);
  void Run();
  // One sample into the queue (lock_ held).
  void SampleLocked();

  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<QTV_MousePoint> points_;
  int32_t canvasOrigin_[2] = {0, 0};
  int32_t lastPosition_[2] = {-1000000, -1000000};
  bool running_ = false;
  bool threadLaunched_ = false;
  int64_t samples_ = 0;
  uint32_t threadId_ = 0;
};
