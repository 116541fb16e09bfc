// Stopwatch on clock_gettime(CLOCK_MONOTONIC), counted in nanosecond ticks.
#include "base/QTV_Timer.h"

#include <atomic>
#include <ctime>

#include "base/QTV_Errors.h"

namespace {

std::atomic<int64_t> g_frequency{1000};
std::atomic<bool> g_frequencyRead{false};

bool ReadMonotonic(int64_t& ticks) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  ticks = static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return true;
}

}  // namespace

int64_t QTV_GetPerformanceCount() {
  int64_t ticks = 0;
  if (!ReadMonotonic(ticks)) QTV_ThrowError("QueryPerformanceCounter failed");
  return ticks;
}

int64_t QTV_GetPerformanceFrequency() { return g_frequency.load(std::memory_order_relaxed); }

QTV_Timer::QTV_Timer() {
  // The flag goes up before the query so that the query runs once per process.
  if (!g_frequencyRead.exchange(true)) {
    timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) QTV_ThrowError("QueryPerformanceFrequency failed");
    g_frequency.store(1000000000LL, std::memory_order_relaxed);
  }
}

void QTV_Timer::Start() {
  start_ = QTV_GetPerformanceCount();
  running_ = true;
}

void QTV_Timer::Stop() {
  running_ = false;
  stop_ = QTV_GetPerformanceCount();
}

float QTV_Timer::GetSeconds() const {
  const int64_t end = running_ ? QTV_GetPerformanceCount() : stop_;
  const double seconds = static_cast<double>(end - start_) / static_cast<double>(QTV_GetPerformanceFrequency());
  return static_cast<float>(seconds);
}

void QTV_Timer::SetElapsed(float seconds) {
  const int64_t now = QTV_GetPerformanceCount();
  double ticks = static_cast<double>(seconds) * static_cast<double>(QTV_GetPerformanceFrequency());
  // Keep the shift inside the counter's range (a year of ticks is far more than any user sets).
  constexpr double kLimit = 3.15e16;
  if (!(ticks < kLimit)) ticks = ticks > 0 ? kLimit : 0.0;  // also NaN
  if (ticks < -kLimit) ticks = -kLimit;
  start_ = now - static_cast<int64_t>(ticks);
  stop_ = now;
}

QTV_Timer QTV_TransformToolTimer;
QTV_Timer QTV_TouchUpOverlayTimer;
QTV_Timer QTV_CanvasPaintTimer;
QTV_Timer QTV_TabletPacketTimer;
