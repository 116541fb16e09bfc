#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/QTV_Memory.h"

namespace {

std::atomic<int> g_releaseCalls{0};
std::atomic<int> g_attempts{0};
std::atomic<int> g_failuresLeft{0};

void CountRelease() { ++g_releaseCalls; }
void* AlwaysFail(std::size_t) {
  ++g_attempts;
  return nullptr;
}
void* FailSomeTimes(std::size_t size) {
  ++g_attempts;
  if (g_failuresLeft.fetch_sub(1) > 0) return nullptr;
  return std::malloc(size);
}

class MemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    g_releaseCalls = 0;
    g_attempts = 0;
    QTV_SetMemoryReleaseHandler(CountRelease);
    previousWindow_ = QTV_SetMemoryRetrySeconds(0.02);
  }
  void TearDown() override {
    QTV_SetRawAllocator(nullptr);
    QTV_SetMemoryReleaseHandler(nullptr);
    QTV_SetMemoryRetrySeconds(previousWindow_);
  }
  double previousWindow_ = 5.0;
};

TEST_F(MemoryTest, ZeroSizesGiveNull) {
  EXPECT_EQ(QTV_Malloc(0), nullptr);
  void* block = QTV_Malloc(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(QTV_Realloc(block, 16, 0), nullptr);  // frees the block
  EXPECT_EQ(QTV_Realloc(nullptr, 0, 0), nullptr);
  EXPECT_EQ(g_releaseCalls, 0);
}

TEST_F(MemoryTest, ReallocOfNullAllocates) {
  auto* block = static_cast<unsigned char*>(QTV_Realloc(nullptr, 0, 64));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 64);
  QTV_Free(block);
  QTV_Free(nullptr);
}

TEST_F(MemoryTest, GrowKeepsOldBytesAndShrinkKeepsPrefix) {
  auto* block = static_cast<unsigned char*>(QTV_Malloc(8));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i) block[i] = static_cast<unsigned char>(i + 1);
  block = static_cast<unsigned char*>(QTV_Realloc(block, 8, 100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], i + 1);
  block = static_cast<unsigned char*>(QTV_Realloc(block, 100, 3));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block[i], i + 1);
  QTV_Free(block);
}

TEST_F(MemoryTest, ImpossibleSizeGivesNullAfterRetries) {
  // More than any machine has: every try fails through the real C library.
  EXPECT_EQ(QTV_Malloc(UINT64_MAX / 2), nullptr);
  EXPECT_GE(g_releaseCalls, 1);
}

TEST_F(MemoryTest, KeepsFailingCallsReleaseBeforeEveryRetryAndOnceAtTheEnd) {
  QTV_SetRawAllocator(AlwaysFail);
  EXPECT_EQ(QTV_Malloc(32), nullptr);
  // One immediate try, then one release per retry and one more when giving up.
  EXPECT_GE(g_attempts, 2);
  EXPECT_EQ(g_releaseCalls, g_attempts.load());
}

TEST_F(MemoryTest, HandlerThatAllocatesIsNotCalledFromWithinItself) {
  QTV_SetMemoryRetrySeconds(0.0);
  QTV_SetRawAllocator(AlwaysFail);
  QTV_SetMemoryReleaseHandler([] {
    ++g_releaseCalls;
    EXPECT_EQ(QTV_Malloc(8), nullptr);  // fails too, without calling the handler again
  });
  EXPECT_EQ(QTV_Malloc(32), nullptr);
  EXPECT_EQ(g_releaseCalls, 1);
  EXPECT_EQ(g_attempts, 2);
}

TEST_F(MemoryTest, ZeroWindowReleasesOnceAndGivesUp) {
  QTV_SetMemoryRetrySeconds(0.0);
  QTV_SetRawAllocator(AlwaysFail);
  EXPECT_EQ(QTV_Malloc(32), nullptr);
  EXPECT_EQ(g_attempts, 1);
  EXPECT_EQ(g_releaseCalls, 1);
}

TEST_F(MemoryTest, SucceedsOnceMemoryIsGivenBack) {
  QTV_SetMemoryRetrySeconds(60.0);  // never reached: the fourth try succeeds
  g_failuresLeft = 3;
  QTV_SetRawAllocator(FailSomeTimes);
  void* block = QTV_Malloc(32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(g_attempts, 4);
  EXPECT_EQ(g_releaseCalls, 3);
  QTV_Free(block);
}

TEST_F(MemoryTest, FailedReallocLeavesOldBlockUntouched) {
  auto* block = static_cast<unsigned char*>(QTV_Malloc(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(200 + i);
  QTV_SetRawAllocator(AlwaysFail);
  EXPECT_EQ(QTV_Realloc(block, 16, 4096), nullptr);
  QTV_SetRawAllocator(nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 200 + i);
  QTV_Free(block);  // still owned by the caller
}

void* DirtyMalloc(std::size_t size) {
  void* block = std::malloc(size);
  if (block) std::memset(block, 0xCD, size);
  return block;
}

// Zeroed blocks: from the C library, and through a replaced allocator that
// hands out dirty memory (which then has to be cleared); retries as QTV_Malloc.
TEST_F(MemoryTest, CallocGivesZeroBytesWithEveryAllocator) {
  EXPECT_EQ(QTV_Calloc(0), nullptr);
  for (QTV_RawAllocator allocator : {static_cast<QTV_RawAllocator>(nullptr), &DirtyMalloc}) {
    QTV_SetRawAllocator(allocator);
    for (uint64_t size : {uint64_t(24), uint64_t(3) << 20}) {
      auto* block = static_cast<unsigned char*>(QTV_Calloc(size));
      ASSERT_NE(block, nullptr);
      uint64_t nonzero = 0;
      for (uint64_t i = 0; i < size; ++i) nonzero += block[i] != 0;
      EXPECT_EQ(nonzero, 0u) << size;
      QTV_Free(block);
    }
  }
  g_failuresLeft = 2;
  QTV_SetMemoryRetrySeconds(60.0);
  QTV_SetRawAllocator(FailSomeTimes);
  void* block = QTV_Calloc(32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(g_attempts, 3);
  QTV_Free(block);
  QTV_SetRawAllocator(AlwaysFail);
  QTV_SetMemoryRetrySeconds(0.0);
  EXPECT_EQ(QTV_Calloc(32), nullptr);
}

}  // namespace
