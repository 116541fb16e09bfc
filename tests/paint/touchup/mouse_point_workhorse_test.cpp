// The mouse-point worker: it queues each new pointer position of the canvas
// relative to the viewport's origin, skips repeats, samples at the start and
// at the stop, and in between about every millisecond, not continually.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "touchup/QTV_MousePointWorkhorse.h"

namespace {

// Waits (yielding) until the worker has taken `count` more samples.
void AwaitSamples(QTV_MousePointWorkhorse& worker, int64_t count) {
  const int64_t target = worker.GetSampleCount() + count;
  while (worker.GetSampleCount() < target) std::this_thread::yield();
}

TEST(MousePointWorkhorse, QueuesNewPositionsRelativeToTheViewport) {
  QTV_MousePointWorkhorse& worker = QTV_MousePointWorkhorse::Get();
  QTV_SetCanvasPointerPosition(15, 25);
  ASSERT_TRUE(worker.Start(10, 20));
  AwaitSamples(worker, 1);
  QTV_SetCanvasPointerPosition(16, 25);
  AwaitSamples(worker, 2);
  QTV_SetCanvasPointerPosition(16, 25);  // no move: nothing queued
  AwaitSamples(worker, 2);
  QTV_SetCanvasPointerPosition(17, 30);
  worker.StopAndWait();  // the stopping iteration samples once more
  EXPECT_FALSE(worker.IsRunning());
  const std::vector<QTV_MousePoint> points = worker.TakePoints();
  ASSERT_EQ(points.size(), 3u);
  const int32_t expected[3][2] = {{5, 5}, {6, 5}, {7, 10}};
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i][0]) << i;
    EXPECT_EQ(points[i].y, expected[i][1]) << i;
  }
  EXPECT_TRUE(worker.TakePoints().empty());
  int32_t x = 0, y = 0;
  QTV_SetCanvasPointerPosition(-3, 70000);
  QTV_GetCanvasPointerPosition(x, y);
  EXPECT_EQ(x, -3);
  EXPECT_EQ(y, 70000);
}

TEST(MousePointWorkhorse, SamplesAboutEveryMillisecondNotContinually) {
  QTV_MousePointWorkhorse& worker = QTV_MousePointWorkhorse::Get();
  ASSERT_TRUE(worker.Start(0, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  worker.StopAndWait();
  // 50 ms at one sample a millisecond, with the press's and the release's
  // own; a loaded machine only takes fewer.
  EXPECT_LE(worker.GetSampleCount(), 100);
  EXPECT_GE(worker.GetSampleCount(), 2);
  // Asleep between strokes: no sample after the release.
  const int64_t stopped = worker.GetSampleCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(worker.GetSampleCount(), stopped);
  worker.TakePoints();
}

}  // namespace
