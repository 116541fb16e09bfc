/*
 * Exercises a timer in its two states. A stopped timer repeats its reading however often it is
 * asked; a started one counts on, from zero or from the value SetElapsed gave it.
 */
#include <gtest/gtest.h>

#include "base/QTV_Timer.h"

namespace {

TEST(Timer, NewTimerIsStoppedAndReadsZero) {
  QTV_Timer timer;
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.GetSeconds(), 0.0f);
  EXPECT_EQ(QTV_GetPerformanceFrequency(), 1000000000);
}

TEST(Timer, StoppedTimerReadsTheSameValue) {
  QTV_Timer timer;
  timer.Start();
  EXPECT_TRUE(timer.IsRunning());
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  const float first = timer.GetSeconds();
  EXPECT_GE(first, 0.0f);
  EXPECT_EQ(timer.GetSeconds(), first);
  EXPECT_EQ(timer.GetSeconds(), first);
}

TEST(Timer, SetElapsedOnRunningTimerPassesAThrottleAtOnce) {
  QTV_Timer timer;
  timer.Start();
  // The clock goes on from the set value, so the checks below are lower bounds: time passes
  // between two readings.
  timer.SetElapsed(1000.0f);
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_GT(timer.GetSeconds(), 0.25f);
  EXPECT_GE(timer.GetSeconds(), 1000.0f);
}

TEST(Timer, SetElapsedOnStoppedTimerReadsExactly) {
  QTV_Timer timer;
  timer.SetElapsed(2.5f);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.GetSeconds(), 2.5f);
  timer.SetElapsed(0.0f);
  EXPECT_EQ(timer.GetSeconds(), 0.0f);
}

TEST(Timer, StartRestartsARunningTimer) {
  QTV_Timer timer;
  timer.Start();
  timer.SetElapsed(1000.0f);
  timer.Start();
  // Had Start kept the 1000 seconds set above, the reading could not be below them.
  EXPECT_LT(timer.GetSeconds(), 1000.0f);
}

TEST(Timer, CounterDoesNotGoBack) {
  const int64_t first = QTV_GetPerformanceCount();
  EXPECT_GE(QTV_GetPerformanceCount(), first);
}

}  // namespace
