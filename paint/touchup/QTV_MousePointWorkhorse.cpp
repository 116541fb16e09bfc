#include "touchup/QTV_MousePointWorkhorse.h"

#include <chrono>

#include "base/QTV_Thread.h"

QTV_MousePointWorkhorse& QTV_MousePointWorkhorse::Get() {
  static QTV_MousePointWorkhorse* worker = new QTV_MousePointWorkhorse();  // kept for the rest of the run
  return *worker;
}

bool QTV_MousePointWorkhorse::Start(int32_t originX, int32_t originY) {
  StopAndWait();
  std::unique_lock<std::mutex> guard(lock_);
  if (!threadLaunched_) {
    // The thread lives from here to the end of the process, asleep between strokes.
    guard.unlock();
    uint32_t thread = 0;
    if (!QTV_LaunchThread(&thread, &ThreadFunc, this, 0, "MousePointWorkhorse->ThreadFunc")) return false;
    guard.lock();
    threadId_ = thread;
    threadLaunched_ = true;
  }
  canvasOrigin_[0] = originX;
  canvasOrigin_[1] = originY;
  lastPosition_[0] = lastPosition_[1] = -1000000;
  points_.clear();
  samples_ = 0;
  running_ = true;
  SampleLocked();
  wake_.notify_all();
  return true;
}

void QTV_MousePointWorkhorse::StopAndWait() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!running_) return;
  SampleLocked();  // the stroke's last position
  running_ = false;
  wake_.notify_all();
}

std::vector<QTV_MousePoint> QTV_MousePointWorkhorse::TakePoints() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<QTV_MousePoint> out;
  out.swap(points_);
  return out;
}

int64_t QTV_MousePointWorkhorse::GetSampleCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return samples_;
}

bool QTV_MousePointWorkhorse::IsRunning() {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

int QTV_MousePointWorkhorse::ThreadFunc(void* data) {
  static_cast<QTV_MousePointWorkhorse*>(data)->Run();
  return 0;
}

void QTV_MousePointWorkhorse::SampleLocked() {
  int32_t x = 0, y = 0;
  QTV_GetCanvasPointerPosition(x, y);
  x -= canvasOrigin_[0];
  y -= canvasOrigin_[1];
  if (x != lastPosition_[0] || y != lastPosition_[1]) {
    lastPosition_[0] = x;
    lastPosition_[1] = y;
    points_.push_back(QTV_MousePoint{x, y});
  }
  ++samples_;
}

void QTV_MousePointWorkhorse::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // Between strokes: asleep until the next Start.
    wake_.wait(guard, [this] { return running_; });
    // About every millisecond while the stroke goes on; a stop ends the wait.
    if (!wake_.wait_for(guard, std::chrono::milliseconds(1), [this] { return !running_; })) SampleLocked();
  }
}
