// Two maps copied or handed over between each other from two threads in
// opposite directions: both maps' locks are taken in one order whichever map
// is the caller, so the threads never wait for each other for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "maps/QTV_ImageMap.h"

namespace {

constexpr int kRounds = 20000;

void Fill(QTV_ImageMap& map, uint8_t value, int32_t side) {
  map.SetDimensions(side, side, 3);
  std::memset(map.GetPixels(), value, map.GetByteCount());
}

// Runs the two loops on two threads that start together.
void RunTogether(const std::function<void()>& first, const std::function<void()>& second) {
  std::atomic<int> ready{0};
  auto run = [&ready](const std::function<void()>& loop) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) loop();
  };
  std::thread one(run, std::cref(first));
  std::thread two(run, std::cref(second));
  one.join();
  two.join();
}

TEST(ImageMapLockOrder, CopiesInOppositeDirectionsFinish) {
  QTV_ImageMap a, b;
  Fill(a, 1, 128);
  Fill(b, 2, 128);
  RunTogether([&] { a.Copy(b); }, [&] { b.Copy(a); });
  // Equal sizes: every copy went into the existing buffers.
  EXPECT_EQ(a.GetByteCount(), 128u * 128 * 3);
  EXPECT_EQ(b.GetByteCount(), 128u * 128 * 3);
  a.Copy(a);  // onto itself: nothing, and no wait on its own lock
}

TEST(ImageMapLockOrder, HandoversInOppositeDirectionsFinish) {
  QTV_ImageMap a, b;
  Fill(a, 1, 64);
  RunTogether([&] { a.AssumeOwnershipOfPixelData(b); }, [&] { b.AssumeOwnershipOfPixelData(a); });
  // Taking over from an empty map empties the taker too: at most one map
  // holds the one buffer, never both.
  EXPECT_FALSE(a.GetByteCount() > 0 && b.GetByteCount() > 0);
  EXPECT_FALSE(a.GetPixels() && a.GetPixels() == b.GetPixels());
}

}  // namespace
