// Two maps copied or handed over between each other from two threads in
// opposite directions: both maps' locks are taken in one order whichever map
// is the caller, so the threads never wait for each other for ever.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "maps/QTV_ImageMap.h"

namespace {

constexpr int kRounds = 4000;

void Fill(QTV_ImageMap& map, uint8_t value) {
  map.SetDimensions(16, 8, 3);
  std::memset(map.GetPixels(), value, map.GetByteCount());
}

TEST(ImageMapLockOrder, CopiesInOppositeDirectionsFinish) {
  QTV_ImageMap a, b;
  Fill(a, 1);
  Fill(b, 2);
  std::thread one([&] {
    for (int i = 0; i < kRounds; ++i) a.Copy(b);
  });
  std::thread two([&] {
    for (int i = 0; i < kRounds; ++i) b.Copy(a);
  });
  one.join();
  two.join();
  // Equal sizes: every copy went into the existing buffers.
  EXPECT_EQ(a.GetByteCount(), 16u * 8 * 3);
  EXPECT_EQ(b.GetByteCount(), 16u * 8 * 3);
  a.Copy(a);  // onto itself: nothing, and no wait on its own lock
}

TEST(ImageMapLockOrder, HandoversInOppositeDirectionsFinish) {
  QTV_ImageMap a, b;
  Fill(a, 1);
  std::thread one([&] {
    for (int i = 0; i < kRounds; ++i) a.AssumeOwnershipOfPixelData(b);
  });
  std::thread two([&] {
    for (int i = 0; i < kRounds; ++i) b.AssumeOwnershipOfPixelData(a);
  });
  one.join();
  two.join();
  // Taking over from an empty map empties the taker too: at most one map
  // holds the one buffer, never both.
  EXPECT_FALSE(a.GetByteCount() > 0 && b.GetByteCount() > 0);
  EXPECT_FALSE(a.GetPixels() && a.GetPixels() == b.GetPixels());
}

}  // namespace
