// High-resolution stopwatch on the monotonic performance counter. Intervals
// are kept in counter ticks and answered in seconds.
#pragma once

#include <cstdint>

// The performance counter now (ticks of CLOCK_MONOTONIC).
int64_t QTV_GetPerformanceCount();
// Ticks per second; 1000 until the first QTV_Timer has read the real value.
int64_t QTV_GetPerformanceFrequency();

class QTV_Timer {
 public:
  QTV_Timer();  // stopped, reads 0; the first timer of the process reads the frequency

  void Start();  // also restarts a running timer from 0
  void Stop();
  bool IsRunning() const { return running_; }
  // Running: now - start; stopped: stop - start; in seconds.
  float GetSeconds() const;
  // Makes the timer read `seconds` now; the running state is kept.
  void SetElapsed(float seconds);

 private:
  bool running_ = false;
  int64_t start_ = 0;
  int64_t stop_ = 0;
};

// Process-wide timers shared between the handlers that start and read them.
extern QTV_Timer QTV_TransformToolTimer;    // transform tool: motion handling throttle
extern QTV_Timer QTV_TouchUpOverlayTimer;   // touch-up brush: overlay refresh throttle
extern QTV_Timer QTV_CanvasPaintTimer;      // canvas: time since the last paint
extern QTV_Timer QTV_TabletPacketTimer;     // tablet: time since the last packet batch
