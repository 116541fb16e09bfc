#include "touchup/QTV_MousePointWorkhorse.h"

#include "base/QTV_Locks.h"
#include "base/QTV_Thread.h"

QTV_MousePointWorkhorse& QTV_MousePointWorkhorse::Get() {
  static QTV_MousePointWorkhorse* worker = new QTV_MousePointWorkhorse();  // kept for the rest of the run
  return *worker;
}

bool QTV_MousePointWorkhorse::Start(int32_t originX, int32_t originY) {
  StopAndWait();
  {
    std::lock_guard<std::mutex> guard(lock_);
    canvasOrigin_[0] = originX;
    canvasOrigin_[1] = originY;
    stopRequested_ = false;
    samples_ = 0;
    running_ = true;
  }
  if (!QTV_LaunchThread(&threadId_, &ThreadFunc, this, 0, "MousePointWorkhorse->ThreadFunc")) {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    return false;
  }
  return true;
}

void QTV_MousePointWorkhorse::StopAndWait() {
  uint32_t thread = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    stopRequested_ = true;
    thread = threadId_;
  }
  if (thread && thread != QTV_CurrentThreadId()) QTV_WaitForThread(thread);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!running_) return;
    }
    QTV_YieldAndSleep();
  }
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

void QTV_MousePointWorkhorse::Run() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    lastPosition_[0] = lastPosition_[1] = -1000000;
    points_.clear();
  }
  for (;;) {
    bool stop;
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop = stopRequested_;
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
    if (stop) break;  // the stopping iteration still sampled
    QTV_YieldAndSleep();
  }
  std::lock_guard<std::mutex> guard(lock_);
  running_ = false;
}
