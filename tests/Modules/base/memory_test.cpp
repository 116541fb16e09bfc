#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "base/QTV_MemoryAdvice.h"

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
    for (uint64_t size : {uint64_t(24), uint64_t(3) << 20, (uint64_t(5) << 20) + 7}) {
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

// Large blocks: mapped on 2 MiB boundaries (the C library's own under the
// address sanitizer), writable to their last byte, carried through Realloc in
// both directions, and freed by QTV_Free whichever allocator is current then.
TEST_F(MemoryTest, LargeBlocksAreWholeAndFreeWhateverAllocatorIsSet) {
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  for (uint64_t size : {4 * kMiB, 4 * kMiB + 1, 9 * kMiB - 3}) {
    auto* block = static_cast<unsigned char*>(QTV_Malloc(size));
    ASSERT_NE(block, nullptr);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u) << size;
#endif
    block[0] = 1;
    block[size - 1] = 2;
    auto* grown = static_cast<unsigned char*>(QTV_Realloc(block, static_cast<uint32_t>(size), static_cast<uint32_t>(size + kMiB)));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 1);
    EXPECT_EQ(grown[size - 1], 2);
    auto* small = static_cast<unsigned char*>(QTV_Realloc(grown, static_cast<uint32_t>(size + kMiB), 64));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small[0], 1);
    QTV_Free(small);
  }
  // A block mapped here, freed while a replaced allocator is current, and a
  // block of that allocator freed after it is gone.
  void* mapped = QTV_Malloc(6 * kMiB);
  ASSERT_NE(mapped, nullptr);
  QTV_SetRawAllocator(DirtyMalloc);
  void* fromLibrary = QTV_Malloc(6 * kMiB);
  ASSERT_NE(fromLibrary, nullptr);
  QTV_Free(mapped);
  QTV_SetRawAllocator(nullptr);
  QTV_Free(fromLibrary);
}

// Freed large blocks are kept and handed to the next block of about their
// size (a larger one cut to it; a zeroed one cleared); the limit, the idle
// trim and a failed allocation give them back.
TEST_F(MemoryTest, FreedLargeBlocksAreKeptForTheNextOfTheirSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "large blocks stay with the C library under the address sanitizer";
#else
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  QTV_ReleaseKeptMemory();
  auto* block = static_cast<unsigned char*>(QTV_Malloc(6 * kMiB));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xEE, 6 * kMiB);
  QTV_Free(block);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 6 * kMiB);

  // A zeroed block may be a kept one, cleared.
  auto* zeroed = static_cast<unsigned char*>(QTV_Calloc(6 * kMiB));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(zeroed, block);
  uint64_t nonzero = 0;
  for (uint64_t i = 0; i < 6 * kMiB; ++i) nonzero += zeroed[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 0u);
  std::memset(zeroed, 0xEE, 6 * kMiB);
  QTV_Free(zeroed);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 6 * kMiB);
  // So is one of a size that is no whole number of its pages, written
  // before and read back from its last byte first.
  constexpr uint64_t kBetween = 5 * kMiB + 100;
  auto* between = static_cast<unsigned char*>(QTV_Calloc(kBetween));
  ASSERT_NE(between, nullptr);
  EXPECT_EQ(between, block);
  nonzero = 0;
  for (uint64_t i = kBetween; i-- > 0;) nonzero += between[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  std::memset(between, 0xEE, kBetween);
  QTV_Free(between);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 6 * kMiB);

  // A block the kept one cannot hold is a new one.
  void* larger = QTV_Malloc(7 * kMiB);
  EXPECT_NE(larger, static_cast<void*>(block));
  // 4 MiB: cut from the 6 MiB block, whose rest goes back.
  void* cut = QTV_Malloc(4 * kMiB);
  EXPECT_EQ(cut, static_cast<void*>(block));
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 0u);
  QTV_Free(cut);
  QTV_Free(larger);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 4 * kMiB + 8 * kMiB);

  // The idle trim keeps blocks freed just now; a release gives all back.
  QTV_TrimKeptMemory();
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 12 * kMiB);
  QTV_ReleaseKeptMemory();
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 0u);

  // At most the limit is kept (an eighth of the machine's memory, within
  // 512 MiB and 2 GiB): the oldest go first; a block over the limit alone is
  // not kept and leaves the others. The blocks are never touched.
  const uint64_t limit = QTV_GetKeptMemoryLimit();
  EXPECT_GE(limit, 512 * kMiB);
  EXPECT_LE(limit, 2048 * kMiB);
  const uint64_t fifth = (limit / 5) & ~(2 * kMiB - 1);
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(QTV_Malloc(fifth));
  for (void* b : blocks) QTV_Free(b);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 5 * fifth);
  QTV_Free(QTV_Malloc(limit + 2 * kMiB));
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 5 * fifth);

  // A failed allocation gives every kept block back before its retries.
  QTV_SetMemoryRetrySeconds(0.0);
  QTV_SetRawAllocator(AlwaysFail);
  EXPECT_EQ(QTV_Malloc(32), nullptr);
  QTV_SetRawAllocator(nullptr);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 0u);
#endif
}

// A block advised for sparse use (a morph's deltas) keeps its zeros and
// takes writes anywhere, and freed it goes back to the system: kept, it
// would be cleared whole for its next owner. Advice on a block of the C
// library changes nothing.
TEST_F(MemoryTest, SparseBlocksWorkAndAreNotKeptOnceFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "large blocks stay with the C library under the address sanitizer";
#else
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  QTV_ReleaseKeptMemory();
  auto* sparse = static_cast<unsigned char*>(QTV_Calloc(12 * kMiB));
  ASSERT_NE(sparse, nullptr);
  QTV_AdviseSparseUse(sparse, 12 * kMiB);
  sparse[5 * kMiB + 3] = 7;
  sparse[12 * kMiB - 1] = 9;
  uint64_t sum = 0;
  for (uint64_t i = 0; i < 12 * kMiB; ++i) sum += sparse[i];
  EXPECT_EQ(sum, 16u);
  QTV_Free(sparse);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 0u);

  // A dense block of the same size is kept as before.
  void* dense = QTV_Calloc(12 * kMiB);
  ASSERT_NE(dense, nullptr);
  QTV_Free(dense);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 12 * kMiB);
  QTV_ReleaseKeptMemory();

  // Blocks of the C library and null are left alone.
  auto* small = static_cast<unsigned char*>(QTV_Calloc(1000));
  ASSERT_NE(small, nullptr);
  QTV_AdviseSparseUse(small, 1000);
  QTV_AdviseSparseUse(nullptr, 12 * kMiB);
  small[999] = 1;
  QTV_Free(small);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 0u);
#endif
}

// A sparse zeroed block is a new mapping even when a written block of its
// size is kept: zeros, the kept block left for the next plain allocation,
// and freed it goes back to the system. A small one comes from the C library.
TEST_F(MemoryTest, SparseZeroedBlocksLeaveKeptBlocksAlone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "large blocks stay with the C library under the address sanitizer";
#else
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  QTV_ReleaseKeptMemory();
  auto* written = static_cast<unsigned char*>(QTV_Malloc(12 * kMiB));
  ASSERT_NE(written, nullptr);
  std::memset(written, 0xEE, 12 * kMiB);
  QTV_Free(written);
  ASSERT_EQ(QTV_GetKeptMemoryBytes(), 12 * kMiB);
  auto* sparse = static_cast<unsigned char*>(QTV_CallocSparse(12 * kMiB));
  ASSERT_NE(sparse, nullptr);
  EXPECT_NE(sparse, written);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 12 * kMiB);
  uint64_t nonzero = 0;
  for (uint64_t i = 0; i < 12 * kMiB; ++i) nonzero += sparse[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  sparse[3 * kMiB] = 5;
  QTV_Free(sparse);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 12 * kMiB) << "the sparse block is not kept";
  EXPECT_EQ(QTV_Malloc(12 * kMiB), static_cast<void*>(written));
  QTV_Free(written);
  QTV_ReleaseKeptMemory();

  auto* small = static_cast<unsigned char*>(QTV_CallocSparse(1000));
  ASSERT_NE(small, nullptr);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(small[i], 0) << i;
  QTV_Free(small);
  EXPECT_EQ(QTV_CallocSparse(0), nullptr);
  EXPECT_EQ(QTV_GetKeptMemoryBytes(), 0u);
#endif
}

// The huge-page advice of the mapping that holds `address`, read back from
// the system (/proc/self/smaps: "hg" advised for huge pages, "nh" for small
// ones): "huge", "small", "none", or "unmapped".
std::string HugePageAdviceAt(const void* address) {
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return "unreadable";
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::string advice = "unmapped";
  bool inside = false;
  char line[4096];
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line, "%llx-%llx ", &start, &end) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
      inside = start <= at && at < end;
    } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
      std::istringstream flags(line + 8);
      advice = "none";
      for (std::string flag; flags >> flag;) {
        if (flag == "hg") advice = "huge";
        if (flag == "nh") advice = "small";
      }
      break;
    }
  }
  std::fclose(smaps);
  return advice;
}

// A large block takes small pages at its first touch (a fresh huge page
// costs several times as much there on virtual machines) and is advised for
// huge pages by the idle trim only once it has stayed in use for the settle
// time, and only in whole 2 MiB pieces from its start that are in memory
// (the system fills a piece it merges, which would make an unused end
// resident); the rest once it is in use too. A sparse block never is; a
// settled block freed and handed out again is set back to small pages until
// it settles anew. The advice is read back from the system's list of the
// process's mappings.
TEST_F(MemoryTest, LargeBlocksAreAdvisedForHugePagesOnlyOnceTheyHaveSettled) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "large blocks stay with the C library under the address sanitizer";
#elif !defined(MADV_HUGEPAGE)
  GTEST_SKIP() << "no huge-page advice on this system";
#else
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  constexpr uint64_t kFilledSize = 8 * kMiB + 100;  // mapped as 10 MiB, written in two steps
  QTV_ReleaseKeptMemory();
  const double previousSettle = QTV_SetHugePageSettleSeconds(3600.0);
  ASSERT_EQ(previousSettle, 5.0);
  auto* dense = static_cast<unsigned char*>(QTV_Malloc(12 * kMiB));
  auto* filling = static_cast<unsigned char*>(QTV_Calloc(kFilledSize));
  auto* sparse = static_cast<unsigned char*>(QTV_CallocSparse(12 * kMiB));
  ASSERT_TRUE(dense && filling && sparse);
  std::memset(dense, 0xEE, 12 * kMiB);
  std::memset(filling, 1, 5 * kMiB);
  filling[kFilledSize - 1] = 1;
  std::memset(sparse, 2, 12 * kMiB);

  // Where each block's advice is read, and what it is at each step.
  struct Place {
    const char* name;
    const unsigned char* at;
    const char* fresh;    // new, and in use for less than the settle time
    const char* settled;  // the settle time passed, the filling block written only in places
    const char* filled;   // the filling block written whole, trimmed again
  } const places[] = {
      {"written block, first byte", dense, "none", "huge", "huge"},
      {"written block, last byte", dense + 12 * kMiB - 1, "none", "huge", "huge"},
      {"filling block, first byte", filling, "none", "huge", "huge"},
      {"filling block, last byte of its first whole 2 MiB pieces", filling + 4 * kMiB - 1, "none", "huge", "huge"},
      {"filling block, first byte of the piece written only in places", filling + 4 * kMiB, "none", "none", "huge"},
      {"filling block, last byte of its last whole piece", filling + 8 * kMiB - 1, "none", "none", "huge"},
      {"filling block, its last byte (a piece of one page in use)", filling + kFilledSize - 1, "none", "none", "none"},
      {"sparse block, first byte", sparse, "small", "small", "small"},
      {"sparse block, last byte", sparse + 12 * kMiB - 1, "small", "small", "small"},
  };
  const auto expectAdvice = [&](const char* step, const char* Place::*advice) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.name) + ", " + step);
      EXPECT_EQ(HugePageAdviceAt(place.at), place.*advice);
    }
  };
  expectAdvice("new", &Place::fresh);
  QTV_TrimKeptMemory();
  expectAdvice("in use for less than the settle time", &Place::fresh);
  QTV_SetHugePageSettleSeconds(0.0);
  QTV_TrimKeptMemory();
  expectAdvice("settled", &Place::settled);
  QTV_TrimKeptMemory();
  expectAdvice("settled, trimmed again", &Place::settled);
  std::memset(filling, 1, kFilledSize);
  QTV_TrimKeptMemory();
  expectAdvice("the filling block written whole", &Place::filled);
  uint64_t sum = 0;
  for (uint64_t i = 0; i < 12 * kMiB; i += 4096) sum += dense[i] + sparse[i];
  for (uint64_t i = 0; i < kFilledSize; i += 4096) sum += filling[i];
  EXPECT_EQ(sum, 3 * (0xEE + 2) * kMiB / 1024 + (kFilledSize + 4095) / 4096);

  // Freed, the settled written block is kept; handed out again, it takes
  // small pages, and huge ones once it settles again.
  QTV_Free(dense);
  QTV_SetHugePageSettleSeconds(3600.0);
  auto* again = static_cast<unsigned char*>(QTV_Calloc(12 * kMiB));
  ASSERT_EQ(again, dense);
  EXPECT_EQ(again[12 * kMiB - 1], 0);
  std::memset(again, 3, 12 * kMiB);
  EXPECT_EQ(HugePageAdviceAt(again), "small");
  EXPECT_EQ(HugePageAdviceAt(again + 12 * kMiB - 1), "small");
  QTV_TrimKeptMemory();
  EXPECT_EQ(HugePageAdviceAt(again), "small");
  QTV_SetHugePageSettleSeconds(0.0);
  QTV_TrimKeptMemory();
  EXPECT_EQ(HugePageAdviceAt(again), "huge");
  EXPECT_EQ(HugePageAdviceAt(again + 12 * kMiB - 1), "huge");

  // Blocks of the C library are none of the service's.
  auto* small = static_cast<unsigned char*>(QTV_Malloc(64 * 1024));
  ASSERT_NE(small, nullptr);
  std::memset(small, 4, 64 * 1024);
  QTV_TrimKeptMemory();
  EXPECT_NE(HugePageAdviceAt(small), "huge");

  QTV_Free(small);
  QTV_Free(again);
  QTV_Free(filling);
  QTV_Free(sparse);
  QTV_ReleaseKeptMemory();
  QTV_SetHugePageSettleSeconds(previousSettle);
#endif
}

}  // namespace

namespace {

// Runs the touch's runs one after another, counting the calls and the runs.
std::atomic<int> g_spreadCalls{0};
std::atomic<int> g_spreadRuns{0};
void SerialSpread(int32_t count, void (*run)(int32_t, int32_t, void*), void* job) {
  ++g_spreadCalls;
  g_spreadRuns += count;
  for (int32_t i = 0; i < count; ++i) run(i, i + 1, job);
}

// The resident bytes of the process (/proc/self/statm).
int64_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  long long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace

TEST(TouchPagesTest, KeepsEveryValueAndSpreadsOnlyLongRangesOnTheWorkers) {
  constexpr size_t kPage = 4096;
  struct Case {
    const char* name;
    size_t pages;
    size_t offset;  // of the range's start from a page start
    QTV_PageTouchThreads threads;
    int spreadCalls;
    int spreadRuns;
  } cases[] = {
      {"one run", 256, 0, QTV_PageTouchThreads::kWorkers, 0, 0},
      {"several runs", 3 * 256 + 5, 0, QTV_PageTouchThreads::kWorkers, 1, 4},
      {"several runs from inside a page", 3 * 256 + 5, 100, QTV_PageTouchThreads::kWorkers, 1, 4},
      {"several runs on the calling thread", 3 * 256 + 5, 0, QTV_PageTouchThreads::kCallingThread, 0, 0},
  };
  const QTV_PageTouchSpread previous = QTV_SetPageTouchSpread(&SerialSpread);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_spreadCalls = 0;
    g_spreadRuns = 0;
    std::vector<unsigned char> block((c.pages + 2) * kPage);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::vector<unsigned char> before = block;
    unsigned char* first = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(block.data()) + kPage - 1) & ~uintptr_t(kPage - 1));
    QTV_TouchPages(first + c.offset, c.pages * kPage - c.offset, c.threads);
    EXPECT_TRUE(block == before);
    EXPECT_EQ(g_spreadCalls.load(), c.spreadCalls);
    EXPECT_EQ(g_spreadRuns.load(), c.spreadRuns);
  }
  QTV_TouchPages(nullptr, 1 << 20);
  QTV_TouchPages(&g_spreadCalls, 0);
  QTV_SetPageTouchSpread(previous);
}

TEST(TouchPagesTest, TakesFreshPagesInByAWrite) {
  // A read would map the system's shared zero page, which the resident
  // size does not count.
  constexpr size_t kBytes = size_t(64) << 20;
  void* fresh = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(fresh, MAP_FAILED);
  const int64_t before = ResidentBytes();
  QTV_TouchPages(fresh, kBytes);
  const int64_t after = ResidentBytes();
  for (size_t at = 0; at < kBytes; at += 4096) ASSERT_EQ(static_cast<unsigned char*>(fresh)[at], 0) << at;
  EXPECT_GE(after - before, static_cast<int64_t>(kBytes) * 9 / 10) << "resident before " << before << ", after " << after;
  munmap(fresh, kBytes);
}
