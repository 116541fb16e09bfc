#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "base/QTV_Memory.h"
#include "base/QTV_Thread.h"
#include "threads/QTV_ThreadCruncher.h"
#include "qtv_cruncher_threads.h"

namespace {

struct ChunkRange {
  int32_t first, end, slotIndex, slotCount;
  bool operator==(const ChunkRange& o) const {
    return std::tie(first, end, slotIndex, slotCount) == std::tie(o.first, o.end, o.slotIndex, o.slotCount);
  }
};

std::ostream& operator<<(std::ostream& os, const ChunkRange& c) {
  return os << "[" << c.first << "," << c.end << ") slot " << c.slotIndex << "/" << c.slotCount;
}

std::vector<ChunkRange> Split(int32_t count, int requested, int threadCount) {
  TThreadCruncherChunk chunks[kThreadCruncherMaxSlots];
  int n = QTV_CruncherSplit(count, requested, threadCount, nullptr, chunks);
  std::vector<ChunkRange> out;
  for (int i = 0; i < n; ++i) out.push_back({chunks[i].first, chunks[i].end, chunks[i].slotIndex, chunks[i].slotCount});
  return out;
}

// Records every item it is given and the chunk that covered it.
struct Recorder {
  std::vector<std::atomic<int>> hits;
  std::mutex lock;
  std::vector<ChunkRange> chunks;
  std::set<uint32_t> threads;
  explicit Recorder(int n) : hits(n) {}
  static int Func(TThreadCruncherChunk* c) {
    auto* self = static_cast<Recorder*>(c->data);
    for (int32_t i = c->first; i < c->end; ++i) self->hits[i].fetch_add(1);
    std::lock_guard<std::mutex> guard(self->lock);
    self->chunks.push_back({c->first, c->end, c->slotIndex, c->slotCount});
    self->threads.insert(QTV_CurrentThreadId());
    return 0;
  }
};

class ThreadCruncherTest : public testing::Test {
 protected:
  void TearDown() override { QTV_CruncherSetProcessorCount(0); }
};

}  // namespace

TEST(ThreadCruncherSplit, ChunksFollowTheTable) {
  struct Case {
    int32_t count;
    int requested, threadCount;
    std::vector<ChunkRange> expected;
  } cases[] = {
      {10, 4, 4, {{0, 2, 0, 4}, {2, 4, 1, 4}, {4, 6, 2, 4}, {6, 10, 3, 4}}},
      {3, 8, 8, {{0, 1, 0, 3}, {1, 2, 1, 3}, {2, 3, 2, 3}}},
      {100, 1, 8, {{0, 100, 0, 1}}},
      {1, 8, 8, {{0, 1, 0, 1}}},
      {8, 8, 8, {{0, 1, 0, 8}, {1, 2, 1, 8}, {2, 3, 2, 8}, {3, 4, 3, 8}, {4, 5, 4, 8}, {5, 6, 5, 8}, {6, 7, 6, 8}, {7, 8, 7, 8}}},
      // A cruncher with fewer slots than requested divides among its own slots.
      {12, 6, 3, {{0, 4, 0, 3}, {4, 8, 1, 3}, {8, 12, 2, 3}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.count, c.requested, c.threadCount), c.expected) << "count " << c.count;
  EXPECT_TRUE(Split(0, 4, 4).empty());
  EXPECT_TRUE(Split(-5, 4, 4).empty());
}

TEST(ThreadCruncherSplit, WideRunCoversEveryItemWithoutOverflow) {
  auto chunks = Split(1000000000, 32, 32);
  ASSERT_EQ(chunks.size(), 32u);
  EXPECT_EQ(chunks.front().first, 0);
  EXPECT_EQ(chunks.back().end, 1000000000);
  for (size_t i = 1; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].first, chunks[i - 1].end);
}

TEST(ThreadCruncherSplit, RequestedThreadsFollowPercent) {
  struct Case {
    int percent, startup, reported, expected;
  } cases[] = {
      {100, 8, 8, 8}, {90, 8, 8, 7}, {1, 8, 8, 1}, {100, 32, 64, 32}, {90, 32, 64, 57},
      {200, 8, 8, 8}, {0, 8, 8, 1},  {-50, 8, 8, 1}, {100, 1, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QTV_CruncherRequestedThreads(c.percent, c.startup, c.reported), c.expected) << "percent " << c.percent;
}

TEST_F(ThreadCruncherTest, ProcessorCountIsClampedToThirtyTwoSlots) {
  QTV_CruncherSetProcessorCount(64);
  EXPECT_EQ(QTV_CruncherReportedProcessors(), 64);
  EXPECT_EQ(QTV_CruncherStartupProcessors(), 32);
  EXPECT_EQ(QTV_ThreadsForPercent(90), 57);
  QTV_CruncherSetProcessorCount(8);
  EXPECT_EQ(QTV_ThreadsForPercent(90), 7);
  EXPECT_EQ(QTV_ThreadsForPercent(1), 1);
  EXPECT_EQ(QTV_ThreadsForPercent(500), 8);
}

TEST_F(ThreadCruncherTest, TenItemsOnFourSlotsRunEachItemOnce) {
  QTV_CruncherSetProcessorCount(4);
  Recorder rec(10);
  QTV_ThreadCrunch(10, &Recorder::Func, &rec, "VertexMapAdd_ThreadFunc", 100);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rec.hits[i].load(), 1) << "item " << i;
  std::sort(rec.chunks.begin(), rec.chunks.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<ChunkRange> expected = {{0, 2, 0, 4}, {2, 4, 1, 4}, {4, 6, 2, 4}, {6, 10, 3, 4}};
  TThreadCruncher* probe = TThreadCruncher::Acquire();
  const bool enoughSlots = probe->ThreadCount() >= 4;
  TThreadCruncher::Release(probe);
  if (enoughSlots) {
    EXPECT_EQ(rec.chunks, expected);
  }
}

TEST_F(ThreadCruncherTest, ManyRunsRunEveryItemExactlyOnce) {
  const int kItems = 10007;
  Recorder rec(kItems);
  for (int run = 0; run < 200; ++run) QTV_ThreadCrunch(kItems, &Recorder::Func, &rec, "DeformVertices_ThreadFunc", 100);
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(rec.hits[i].load(), 200) << "item " << i;
}

// Dealt runs cover every item once in whole runs of the given length (the
// last one short), for counts below, at and past one run.
TEST_F(ThreadCruncherTest, DealtRunsCoverEveryItemOnceInWholeRuns) {
  QTV_CruncherSetProcessorCount(8);
  for (int32_t count : {0, 1, 7, 100, 101, 10007}) {
    std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
    std::atomic<int> badRuns{0};
    QTV_ThreadCrunchDealt(count, 100, "DealtRunsTest", [&](int32_t first, int32_t end) {
      if (first % 100 != 0 || (end - first != 100 && end != count)) ++badRuns;
      for (int32_t i = first; i < end; ++i) ++hits[static_cast<size_t>(i)];
    });
    EXPECT_EQ(badRuns.load(), 0) << count;
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << count << " item " << i;
  }
}

// Dealt runs in shares: a slot takes its own share's runs from the front,
// then the others' from their backs, so that the slots work in separate
// stretches; every run once, the last one short. Each case takes runs for
// the slots in the order given (a slot that comes back after its share is
// gone steals), then a lone slot takes the rest.
TEST(DealtRunSharesTest, SlotsTakeTheirOwnShareFromTheFrontAndStealFromTheBack) {
  struct Case {
    const char* name;
    int32_t count, run;
    int shares;
    std::vector<int> slots;        // who takes, one run each
    std::vector<int32_t> firsts;   // the first items of the runs they get
    std::vector<int32_t> rest;     // what slot 0 then takes, in order
  } const cases[] = {
      {"a lone slot", 100, 10, 4, {}, {}, {0, 10, 40, 30, 20, 60, 50, 90, 80, 70}},
      {"each slot's first run is its share's front", 100, 10, 4, {3, 1, 2, 0}, {70, 20, 50, 0}, {10, 40, 30, 60, 90, 80}},
      {"a slot past the shares takes the share of its index modulo them", 100, 10, 4, {5, 5}, {20, 30}, {0, 10, 40, 60, 50, 90, 80, 70}},
      {"a slot whose share is gone steals the next share's last run", 100, 10, 4, {1, 1, 1, 1}, {20, 30, 40, 60},
       {0, 10, 50, 90, 80, 70}},
      {"the last run is short", 95, 10, 4, {3}, {70}, {0, 10, 40, 30, 20, 60, 50, 90, 80}},
      {"more shares than runs", 25, 10, 8, {7, 2}, {20, 0}, {10}},
      {"one share", 50, 10, 1, {3, 0}, {0, 10}, {20, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_DealtRunShares runs(c.count, c.run, c.shares);
    std::vector<int> hits(static_cast<size_t>(c.count));
    auto note = [&](int32_t first, int32_t end) {
      EXPECT_EQ(first % c.run, 0);
      EXPECT_EQ(end, std::min(first + c.run, c.count));
      for (int32_t i = first; i < end; ++i) ++hits[static_cast<size_t>(i)];
    };
    std::vector<int32_t> firsts;
    for (int slot : c.slots) {
      int32_t first = -1, end = -1;
      ASSERT_TRUE(runs.TakeOne(slot, first, end));
      note(first, end);
      firsts.push_back(first);
    }
    EXPECT_EQ(firsts, c.firsts);
    std::vector<int32_t> rest;
    runs.Take(0, [&](int32_t first, int32_t end) {
      note(first, end);
      rest.push_back(first);
    });
    EXPECT_EQ(rest, c.rest);
    int32_t first = 0, end = 0;
    EXPECT_FALSE(runs.TakeOne(2, first, end));
    for (int32_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << "item " << i;
  }
}

TEST_F(ThreadCruncherTest, PercentOneRunsOnTheCallerAlone) {
  Recorder rec(50);
  QTV_ThreadCrunch(50, &Recorder::Func, &rec, "ResolveMapLayer_Func", 1);
  ASSERT_EQ(rec.chunks.size(), 1u);
  EXPECT_EQ(rec.chunks[0], (ChunkRange{0, 50, 0, 1}));
  EXPECT_EQ(*rec.threads.begin(), QTV_CurrentThreadId());
}

TEST_F(ThreadCruncherTest, NonPositiveCountNeverCallsTheFunction) {
  Recorder rec(1);
  QTV_ThreadCrunch(0, &Recorder::Func, &rec, "x", 100);
  QTV_ThreadCrunch(-3, &Recorder::Func, &rec, "x", 100);
  EXPECT_TRUE(rec.chunks.empty());
}

TEST_F(ThreadCruncherTest, WideRunGivesEverySlotOneChunk) {
  QTV_CruncherSetProcessorCount(4);
  Recorder rec(0);
  struct Slots {
    std::mutex lock;
    std::vector<ChunkRange> seen;
  } slots;
  QTV_ThreadCrunchWide(7, [](TThreadCruncherChunk* c) {
    auto* s = static_cast<Slots*>(c->data);
    std::lock_guard<std::mutex> g(s->lock);
    s->seen.push_back({c->first, c->end, c->slotIndex, c->slotCount});
    return 0;
  }, &slots, "BleedRGBMapBasedOnOverdrawBuffer_ThreadFunc");
  ASSERT_FALSE(slots.seen.empty());
  const int n = slots.seen.front().slotCount;
  EXPECT_EQ(static_cast<int>(slots.seen.size()), n);
  EXPECT_LE(n, 4);
}

// A chunk that throws on a worker: the run still waits for every other chunk,
// then hands the exception to the caller; the cruncher stays usable.
TEST_F(ThreadCruncherTest, WorkerExceptionReachesTheCallerAfterAllChunksEnd) {
  struct Work {
    std::atomic<int> finished{0};
    int slots = 0;
  } work;
  auto func = [](TThreadCruncherChunk* c) -> int {
    auto* w = static_cast<Work*>(c->data);
    if (c->slotIndex == c->slotCount - 1 && c->slotCount > 1) throw std::runtime_error("chunk failed");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    w->finished.fetch_add(1);
    return 0;
  };
  TThreadCruncher* cruncher = TThreadCruncher::Acquire();
  // A run at 100 % on one allowed processor (a pinned process) has the
  // caller's slot alone: no worker to throw.
  const int requested =
      QTV_CruncherRequestedThreads(100, QTV_CruncherStartupProcessors(), QTV_CruncherReportedProcessors());
  if (std::min(cruncher->ThreadCount(), requested) < 2) {
    TThreadCruncher::Release(cruncher);
    GTEST_SKIP() << "one processor";
  }
  try {
    cruncher->Run(1000, func, &work, "x", 100);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chunk failed");
  }
  EXPECT_EQ(work.finished.load(), cruncher->ActiveSlots() - 1);
  Recorder rec(100);
  cruncher->Run(100, &Recorder::Func, &rec, "x", 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rec.hits[i].load(), 1);
  TThreadCruncher::Release(cruncher);
}

TEST_F(ThreadCruncherTest, CallerExceptionWaitsForTheWorkers) {
  struct Work {
    std::atomic<int> finished{0};
  } work;
  auto func = [](TThreadCruncherChunk* c) -> int {
    auto* w = static_cast<Work*>(c->data);
    if (c->slotIndex == 0) throw std::logic_error("caller chunk failed");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    w->finished.fetch_add(1);
    return 0;
  };
  TThreadCruncher* cruncher = TThreadCruncher::Acquire();
  EXPECT_THROW(cruncher->Run(1000, func, &work, "x", 100), std::logic_error);
  EXPECT_EQ(work.finished.load(), cruncher->ActiveSlots() - 1);
  TThreadCruncher::Release(cruncher);
}

TEST_F(ThreadCruncherTest, NestedRunTakesAnotherCruncher) {
  struct Outer {
    std::atomic<int> inner{0}, chunks{0};
  } outer;
  // Each chunk of the outer run (as many as there are processors to share
  // the four items) runs the whole inner run.
  QTV_ThreadCrunch(4, [](TThreadCruncherChunk* c) -> int {
    auto* o = static_cast<Outer*>(c->data);
    o->chunks.fetch_add(1);
    QTV_ThreadCrunch(10, [](TThreadCruncherChunk* ic) -> int {
      static_cast<Outer*>(ic->data)->inner.fetch_add(ic->end - ic->first);
      return 0;
    }, o, "inner", 100);
    return 0;
  }, &outer, "outer", 100);
  EXPECT_GE(outer.chunks.load(), 1);
  EXPECT_EQ(outer.inner.load(), 10 * outer.chunks.load());
}

TEST_F(ThreadCruncherTest, PooledCrunchersAreReused) {
  TThreadCruncher* a = TThreadCruncher::Acquire();
  TThreadCruncher::Release(a);
  TThreadCruncher* b = TThreadCruncher::Acquire();
  EXPECT_EQ(a, b);
  TThreadCruncher* c = TThreadCruncher::Acquire();
  EXPECT_NE(b, c);
  TThreadCruncher::Release(c);
  TThreadCruncher::Release(b);
}

// Idle workers sleep instead of spinning: after a run and a pause the
// cruncher's threads use (almost) no processor time.
TEST_F(ThreadCruncherTest, IdleWorkersSleep) {
  Recorder rec(64);
  QTV_ThreadCrunch(64, &Recorder::Func, &rec, "x", 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  timespec before{}, after{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  const double used = (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) * 1e-9;
  EXPECT_LT(used, 0.05) << "idle workers used " << used << " s of processor time in 0.2 s";
}

using ThreadCruncherDeathTest = ThreadCruncherTest;

namespace {

// The cruncher's page-touch spread, and each run it was given with the
// number of times it ran.
QTV_PageTouchSpread g_cruncherSpread = nullptr;
struct TouchRuns {
  void (*run)(int32_t, int32_t, void*);
  void* job;
  std::vector<std::atomic<int>> hits;
};
void CountingSpread(int32_t count, void (*run)(int32_t, int32_t, void*), void* job) {
  static TouchRuns* runs = nullptr;
  TouchRuns counted{run, job, std::vector<std::atomic<int>>(static_cast<size_t>(count))};
  runs = &counted;
  g_cruncherSpread(
      count,
      [](int32_t first, int32_t end, void*) {
        for (int32_t i = first; i < end; ++i) runs->hits[static_cast<size_t>(i)].fetch_add(1);
        runs->run(first, end, runs->job);
      },
      nullptr);
  for (size_t i = 0; i < counted.hits.size(); ++i) EXPECT_EQ(counted.hits[i].load(), 1) << "run " << i;
  runs = nullptr;
}

}  // namespace

// The memory service's page touch takes long ranges on the cruncher, which
// sets its spread as the program starts: every run once, the values kept.
TEST_F(ThreadCruncherTest, PageTouchesOfLongRangesRunOnTheCruncher) {
  QTV_CruncherSetProcessorCount(4);
  g_cruncherSpread = QTV_SetPageTouchSpread(&CountingSpread);
  ASSERT_NE(g_cruncherSpread, nullptr) << "the cruncher sets no page-touch spread";
  std::vector<uint32_t> values((size_t(16) << 20) / sizeof(uint32_t));
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i * 2654435761u);
  QTV_TouchPages(values.data(), values.size() * sizeof(uint32_t));
  QTV_SetPageTouchSpread(g_cruncherSpread);
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], static_cast<uint32_t>(i * 2654435761u)) << i;
}

// A cruncher made while one processor is set has no worker threads: only the
// pool refers to it. The process ends cleanly with it still pooled (the
// checked build's leak check runs after the static destructors and fails the
// exit when the pool has let go of its crunchers).
TEST_F(ThreadCruncherDeathTest, PooledCrunchersStayHeldThroughTheProcessExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int processors : {1, 2}) {
          QTV_CruncherSetProcessorCount(processors);
          Recorder rec(8);
          QTV_ThreadCrunch(8, &Recorder::Func, &rec, "x", 100);
          TThreadCruncher* held = TThreadCruncher::Acquire();
          QTV_ThreadCrunch(8, &Recorder::Func, &rec, "x", 100);
          TThreadCruncher::Release(held);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ThreadCruncherDeathTest, RunFromOwnWorkerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QTV_CruncherSetProcessorCount(2);
        TThreadCruncher* cruncher = TThreadCruncher::Acquire();
        cruncher->Run(2, [](TThreadCruncherChunk* c) -> int {
          if (c->slotIndex == 1)
            static_cast<TThreadCruncher*>(c->data)->Run(2, [](TThreadCruncherChunk*) { return 0; }, nullptr, "x", 100);
          return 0;
        }, cruncher, "x", 100);
        if (cruncher->ThreadCount() < 2) {  // one processor: the caller re-enters instead
          cruncher->Run(1, [](TThreadCruncherChunk* c) -> int {
            static_cast<TThreadCruncher*>(c->data)->Run(1, [](TThreadCruncherChunk*) { return 0; }, nullptr, "x", 100);
            return 0;
          }, cruncher, "x", 100);
        }
      },
      "Absolutely cannot call the thread cruncher from within the thread cruncher!");
}

TEST_F(ThreadCruncherDeathTest, RunFromInsideItsOwnCallerChunkEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TThreadCruncher* cruncher = TThreadCruncher::Acquire();
        cruncher->Run(1, [](TThreadCruncherChunk* c) -> int {
          static_cast<TThreadCruncher*>(c->data)->Run(1, [](TThreadCruncherChunk*) { return 0; }, nullptr, "x", 100);
          return 0;
        }, cruncher, "x", 100);
      },
      "Absolutely cannot call the thread cruncher from within the thread cruncher!");
}

// Runs whose caller chunk ends at once, back to back: the caller runs the
// chunks of workers that have not taken theirs yet, and every chunk still
// runs exactly once, with its own slot, whichever thread takes it; a chunk
// that throws reaches the caller from a worker and from the caller alike.
TEST_F(ThreadCruncherTest, ChunksTakenByWorkersOrTheCallerRunOnceEach) {
  QTV_CruncherSetProcessorCount(8);
  struct Work {
    std::vector<std::atomic<int>> slots = std::vector<std::atomic<int>>(kThreadCruncherMaxSlots);
    std::atomic<int> items{0};
    int throwingRun = -1, run = 0;
  } work;
  auto func = [](TThreadCruncherChunk* c) -> int {
    auto* w = static_cast<Work*>(c->data);
    w->slots[c->slotIndex].fetch_add(1);
    w->items.fetch_add(c->end - c->first);
    if (w->run == w->throwingRun && c->slotIndex == c->slotCount - 1) throw std::runtime_error("last chunk failed");
    return 0;
  };
  TThreadCruncher* cruncher = TThreadCruncher::Acquire();
  if (cruncher->ThreadCount() < 2) {
    TThreadCruncher::Release(cruncher);
    GTEST_SKIP() << "one processor";
  }
  constexpr int kRuns = 400;
  int thrown = 0;
  for (work.run = 0; work.run < kRuns; ++work.run) {
    work.throwingRun = work.run % 4 == 3 ? work.run : -1;
    for (auto& s : work.slots) s.store(0);
    work.items.store(0);
    try {
      cruncher->Run(64, func, &work, "x", 100);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "last chunk failed");
      ++thrown;
    }
    const int slots = cruncher->ActiveSlots();
    ASSERT_GE(slots, 2);
    for (int i = 0; i < kThreadCruncherMaxSlots; ++i) ASSERT_EQ(work.slots[i].load(), i < slots ? 1 : 0) << work.run;
    ASSERT_EQ(work.items.load(), 64) << work.run;
  }
  EXPECT_EQ(thrown, kRuns / 4);
  TThreadCruncher::Release(cruncher);
}

namespace {

// A cruncher with `threads` slots, new or pooled; null when the machine
// cannot start that many threads.
TThreadCruncher* AcquireWithThreads(int threads) {
  QTV_CruncherSetProcessorCount(threads);
  return QTV_TestAcquireCruncherOf(threads);
}

// The items of the chunks a run ran, whichever slots ran them.
struct CountedItems {
  std::atomic<int> items{0};
  static int Count(TThreadCruncherChunk* c) {
    static_cast<CountedItems*>(c->data)->items.fetch_add(c->end - c->first);
    return 0;
  }
};

}  // namespace

// On a machine of many processors the waits between runs follow the work's
// width, not the processor count: a run of a few slots wakes only the
// workers of those slots, and only they spin after it; the others sleep on,
// run after run. Every chunk still runs once, whoever takes it.
TEST_F(ThreadCruncherTest, WaitsBetweenRunsDoNotGrowWithTheWorkerCount) {
  constexpr int kThreads = 16;
  TThreadCruncher* cruncher = AcquireWithThreads(kThreads);
  if (!cruncher) GTEST_SKIP() << "cannot start " << kThreads << " cruncher threads";
  CountedItems work;
  auto func = &CountedItems::Count;
  cruncher->Run(64, func, &work, "x", 100);
  EXPECT_EQ(work.items.load(), 64);
  for (const int slots : {4, 2, 3, 5}) {
    SCOPED_TRACE(slots);
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher)) << "a worker still waits awake long after the last run";
    std::vector<TThreadCruncherWaits> before(kThreads);
    for (int i = 1; i < kThreads; ++i) before[static_cast<size_t>(i)] = cruncher->WorkerWaits(i);
    // Runs back to back, then one after every worker fell asleep.
    constexpr int kRuns = 100;
    work.items.store(0);
    for (int run = 0; run < kRuns; ++run) cruncher->Run(slots, func, &work, "x", 100);
    EXPECT_EQ(cruncher->ActiveSlots(), slots);
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
    cruncher->Run(slots, func, &work, "x", 100);
    EXPECT_EQ(work.items.load(), slots * (kRuns + 1));
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
    for (int i = slots; i < kThreads; ++i) {
      const TThreadCruncherWaits waits = cruncher->WorkerWaits(i);
      EXPECT_EQ(waits.wakes, before[static_cast<size_t>(i)].wakes)
          << "the worker of slot " << i << ", which the runs left out, woke";
      EXPECT_EQ(waits.spins, before[static_cast<size_t>(i)].spins)
          << "the worker of slot " << i << ", which the runs left out, spun";
    }
  }
  TThreadCruncher::Release(cruncher);
}

namespace {

// The slots a run used: the slot count its chunks name, and every chunk
// slot index seen.
struct SlotsSeen {
  std::mutex lock;
  std::set<int32_t> indices;
  int32_t count = 0;
  static int Func(TThreadCruncherChunk* c) {
    auto* self = static_cast<SlotsSeen*>(c->data);
    std::lock_guard<std::mutex> guard(self->lock);
    self->indices.insert(c->slotIndex);
    self->count = c->slotCount;
    return 0;
  }
};

// The slot count of a run of 64 items on `cruncher` started here.
int SlotsOfARun(TThreadCruncher* cruncher) {
  SlotsSeen seen;
  cruncher->Run(64, &SlotsSeen::Func, &seen, "x", 100);
  EXPECT_EQ(static_cast<int>(seen.indices.size()), seen.count);
  EXPECT_EQ(cruncher->ActiveSlots(), seen.count);
  return seen.count;
}

}  // namespace

// A scope narrows the runs started on its thread to the slots it names:
// plain runs, wide runs and dealt runs alike; nested scopes narrow further
// and give the outer one's limit back at their end, also when left by an
// exception; other threads' runs keep every slot.
TEST_F(ThreadCruncherTest, ScopeNarrowsItsThreadsRunsToTheSlotsItNames) {
  constexpr int kThreads = 8;
  TThreadCruncher* cruncher = AcquireWithThreads(kThreads);
  if (!cruncher) GTEST_SKIP() << "cannot start " << kThreads << " cruncher threads";
  ASSERT_EQ(QTV_CruncherScope::Slots(), 0);
  ASSERT_EQ(QTV_CruncherSlotsInScope(), kThreads);
  EXPECT_EQ(SlotsOfARun(cruncher), kThreads);
  struct Case {
    int outer, inner, expectedOuter, expectedInner;
  } cases[] = {
      {3, 0, 3, 3},                    // an inner scope of no limit keeps the outer one's
      {5, 3, 5, 3},                    // an inner scope narrows
      {3, 5, 3, 3},                    // and never widens
      {0, 2, kThreads, 2},             // the outer scope may name none
      {kThreads + 4, 0, kThreads, kThreads},  // more slots than the cruncher has: all of them
      {1, 0, 1, 1},                    // one slot: the caller alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "outer " << c.outer << " inner " << c.inner);
    {
      const QTV_CruncherScope outer(c.outer);
      EXPECT_EQ(QTV_CruncherSlotsInScope(), c.expectedOuter);
      EXPECT_EQ(SlotsOfARun(cruncher), c.expectedOuter);
      try {
        const QTV_CruncherScope inner(c.inner);
        EXPECT_EQ(QTV_CruncherSlotsInScope(), c.expectedInner);
        EXPECT_EQ(SlotsOfARun(cruncher), c.expectedInner);
        // On another thread the scope does not hold.
        int otherSlots = 0, otherInScope = 0;
        std::thread other([&] {
          otherInScope = QTV_CruncherSlotsInScope();
          otherSlots = SlotsOfARun(cruncher);
        });
        other.join();
        EXPECT_EQ(otherInScope, kThreads);
        EXPECT_EQ(otherSlots, kThreads);
        throw std::runtime_error("left by an exception");
      } catch (const std::runtime_error&) {
      }
      EXPECT_EQ(QTV_CruncherSlotsInScope(), c.expectedOuter);
      EXPECT_EQ(SlotsOfARun(cruncher), c.expectedOuter);
    }
    EXPECT_EQ(QTV_CruncherScope::Slots(), 0);
    EXPECT_EQ(SlotsOfARun(cruncher), kThreads);
  }
  TThreadCruncher::Release(cruncher);

  // The pooled runs: wide runs and dealt runs use the scope's slots, and
  // still cover their items once.
  QTV_CruncherSetProcessorCount(kThreads);
  for (const int slots : {1, 3, 6}) {
    SCOPED_TRACE(slots);
    const QTV_CruncherScope scope(slots);
    SlotsSeen wide;
    QTV_ThreadCrunchWide(0, &SlotsSeen::Func, &wide, "x");
    EXPECT_LE(wide.count, slots);
    EXPECT_EQ(static_cast<int>(wide.indices.size()), wide.count);
    constexpr int32_t kItems = 1000;
    std::vector<std::atomic<int>> hits(kItems);
    std::mutex lock;
    std::set<uint32_t> threads;
    QTV_ThreadCrunchDealt(kItems, 7, "x", [&](int32_t first, int32_t end) {
      for (int32_t i = first; i < end; ++i) hits[static_cast<size_t>(i)].fetch_add(1);
      std::lock_guard<std::mutex> guard(lock);
      threads.insert(QTV_CurrentThreadId());
    });
    for (int32_t i = 0; i < kItems; ++i) EXPECT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "item " << i;
    EXPECT_LE(static_cast<int>(threads.size()), slots);
  }
}

// In a scope that asks for it, the workers of its runs go to sleep as soon
// as their chunks end, without spinning for a next run; a scope that does
// not ask leaves the waits as they were, and an inner scope keeps an outer
// one's sleep.
TEST_F(ThreadCruncherTest, ScopeOfSleepingWorkersLetsThemSleepWithoutSpinning) {
  constexpr int kThreads = 6;
  TThreadCruncher* cruncher = AcquireWithThreads(kThreads);
  if (!cruncher) GTEST_SKIP() << "cannot start " << kThreads << " cruncher threads";
  CountedItems work;
  auto func = &CountedItems::Count;
  cruncher->Run(64, func, &work, "x", 100);
  EXPECT_FALSE(QTV_CruncherScope::WorkersSleep());
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "in an inner scope of its own" : "in the scope");
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher)) << "a worker still waits awake long after the last run";
    std::vector<TThreadCruncherWaits> before(kThreads);
    for (int i = 1; i < kThreads; ++i) before[static_cast<size_t>(i)] = cruncher->WorkerWaits(i);
    constexpr int kRuns = 50;
    work.items.store(0);
    {
      const QTV_CruncherScope scope(0, true);
      const QTV_CruncherScope inner(nested ? 4 : 0);
      EXPECT_TRUE(QTV_CruncherScope::WorkersSleep());
      for (int run = 0; run < kRuns; ++run) cruncher->Run(64, func, &work, "x", 100);
    }
    EXPECT_FALSE(QTV_CruncherScope::WorkersSleep());
    EXPECT_EQ(work.items.load(), 64 * kRuns);
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
    for (int i = 1; i < kThreads; ++i) {
      const TThreadCruncherWaits waits = cruncher->WorkerWaits(i);
      EXPECT_EQ(waits.spins, before[static_cast<size_t>(i)].spins) << "the worker of slot " << i << " spun";
    }
  }
  TThreadCruncher::Release(cruncher);
}

namespace {

// What the chunks of a run saw of the scope on the threads that ran them,
// apart from the caller's own: the slot limit, the sleep wish and the slots
// a run started there could use.
struct ScopeSeenOnWorkers {
  uint32_t caller = 0;
  std::mutex lock;
  std::set<std::tuple<int, bool, int>> seen;
  int workerChunks = 0;
  static int Func(TThreadCruncherChunk* c) {
    auto* self = static_cast<ScopeSeenOnWorkers*>(c->data);
    // The caller's own chunk holds it long enough for the workers to take
    // theirs rather than leave them to it.
    if (c->slotIndex == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (QTV_CurrentThreadId() == self->caller) return 0;
    std::lock_guard<std::mutex> guard(self->lock);
    self->seen.insert({QTV_CruncherScope::Slots(), QTV_CruncherScope::WorkersSleep(), QTV_CruncherSlotsInScope()});
    ++self->workerChunks;
    return 0;
  }
};

}  // namespace

// A scope holds on its own thread alone and ends with itself: the workers of
// its runs see none, and once it has ended, the runs of its thread use every
// slot again and their workers spin after them as before, whatever the
// scope named.
TEST_F(ThreadCruncherTest, ScopeStaysOnItsThreadAndLeavesNothingBehind) {
  constexpr int kThreads = 6;
  TThreadCruncher* cruncher = AcquireWithThreads(kThreads);
  if (!cruncher) GTEST_SKIP() << "cannot start " << kThreads << " cruncher threads";
  struct Case {
    int slots;
    bool sleep;
    int expectedSlots;
  } cases[] = {
      {3, true, 3},                // narrowed, workers asleep at once
      {0, true, kThreads},         // asleep at once on every slot
      {4, false, 4},               // narrowed only
      {kThreads + 2, true, kThreads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scope of " << c.slots << " slots, sleep " << c.sleep);
    ScopeSeenOnWorkers work;
    work.caller = QTV_CurrentThreadId();
    {
      const QTV_CruncherScope scope(c.slots, c.sleep);
      for (int run = 0; run < 3; ++run) cruncher->Run(64, &ScopeSeenOnWorkers::Func, &work, "x", 100);
      EXPECT_EQ(cruncher->ActiveSlots(), c.expectedSlots);
      // Another thread's view while the scope lives.
      int otherSlots = -1;
      bool otherSleep = true;
      std::thread other([&] {
        otherSlots = QTV_CruncherScope::Slots();
        otherSleep = QTV_CruncherScope::WorkersSleep();
      });
      other.join();
      EXPECT_EQ(otherSlots, 0);
      EXPECT_FALSE(otherSleep);
    }
    EXPECT_GT(work.workerChunks, 0) << "no worker took a chunk";
    const std::set<std::tuple<int, bool, int>> none = {{0, false, kThreads}};
    EXPECT_EQ(work.seen, none) << "a worker of the scope's runs saw the scope";

    // After the scope: every slot, and workers that spin between runs that
    // follow one another closely. Every chunk takes a while, so that each
    // worker takes its own (a chunk the caller takes from a worker still
    // waking leaves the worker's wait long, and its budgets cut) and the
    // next run comes as soon as the last chunk ends.
    EXPECT_EQ(QTV_CruncherScope::Slots(), 0);
    EXPECT_FALSE(QTV_CruncherScope::WorkersSleep());
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
    std::vector<TThreadCruncherWaits> before(kThreads);
    for (int i = 1; i < kThreads; ++i) before[static_cast<size_t>(i)] = cruncher->WorkerWaits(i);
    struct Held {
      std::atomic<int> chunks{0};
      static int Func(TThreadCruncherChunk* c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        static_cast<Held*>(c->data)->chunks.fetch_add(1);
        return 0;
      }
    } held;
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) cruncher->Run(kThreads, &Held::Func, &held, "x", 100);
    EXPECT_EQ(cruncher->ActiveSlots(), kThreads);
    EXPECT_EQ(held.chunks.load(), kThreads * kRuns);
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
    for (int i = 1; i < kThreads; ++i)
      EXPECT_GT(cruncher->WorkerWaits(i).spins, before[static_cast<size_t>(i)].spins)
          << "the worker of slot " << i << " no longer spins after the scope";
  }
  TThreadCruncher::Release(cruncher);
}

namespace {

// A cruncher of `threads` slots whose workers have not waited for a run yet
// (none spun, none was woken), the crunchers looked at on the way put back;
// null when the machine cannot start so many threads.
TThreadCruncher* AcquireUnusedCruncher(int threads) {
  QTV_CruncherSetProcessorCount(threads);
  std::vector<TThreadCruncher*> looked;
  TThreadCruncher* unused = nullptr;
  for (int i = 0; i < 64 && !unused; ++i) {
    TThreadCruncher* c = TThreadCruncher::Acquire();
    bool fresh = c->ThreadCount() == threads;
    for (int s = 1; fresh && s < threads; ++s) {
      const TThreadCruncherWaits waits = c->WorkerWaits(s);
      fresh = waits.spins == 0 && waits.wakes == 0;
    }
    if (fresh)
      unused = c;
    else
      looked.push_back(c);
  }
  for (TThreadCruncher* c : looked) TThreadCruncher::Release(c);
  return unused;
}

// Chunks that each take a while, so that every worker takes its own.
struct HeldChunks {
  std::atomic<int> chunks{0};
  static int Func(TThreadCruncherChunk* c) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    static_cast<HeldChunks*>(c->data)->chunks.fetch_add(1);
    return 0;
  }
};

}  // namespace

// A new cruncher's workers do not spin after runs far apart, as the first
// runs of a process mostly are; runs that follow one another closely give
// them their spins back, and waits far apart cut them again.
TEST_F(ThreadCruncherTest, NewWorkersSpinOnlyOnceRunsComeClose) {
  for (const int threads : {3, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " slots");
    TThreadCruncher* cruncher = AcquireUnusedCruncher(threads);
    if (!cruncher) GTEST_SKIP() << "cannot start " << threads << " cruncher threads";
    auto spinsOf = [&] {
      std::vector<uint32_t> spins;
      for (int i = 1; i < threads; ++i) spins.push_back(cruncher->WorkerWaits(i).spins);
      return spins;
    };
    const std::vector<uint32_t> none(static_cast<size_t>(threads - 1), 0u);
    HeldChunks held;
    // Runs far apart, the first as the workers start.
    for (int run = 0; run < 3; ++run) {
      cruncher->Run(threads, &HeldChunks::Func, &held, "x", 100);
      ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(held.chunks.load(), 3 * threads);
    EXPECT_EQ(spinsOf(), none) << "a worker spun after runs far apart";
    // Close runs.
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) cruncher->Run(threads, &HeldChunks::Func, &held, "x", 100);
    ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
    const std::vector<uint32_t> afterClose = spinsOf();
    for (int i = 1; i < threads; ++i)
      EXPECT_GT(afterClose[static_cast<size_t>(i - 1)], 0u) << "the worker of slot " << i << " never spun";
    // Far apart again: the spins die out within a few waits.
    for (int run = 0; run < 8; ++run) {
      cruncher->Run(threads, &HeldChunks::Func, &held, "x", 100);
      ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<uint32_t> settled = spinsOf();
    for (int run = 0; run < 3; ++run) {
      cruncher->Run(threads, &HeldChunks::Func, &held, "x", 100);
      ASSERT_TRUE(QTV_TestCruncherWorkersSleep(cruncher));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(spinsOf(), settled) << "a worker still spins after runs far apart";
    TThreadCruncher::Release(cruncher);
  }
}

namespace {

// Each item's result at its own index, and the chunks that wrote them; a
// chunk of the first slot may start a nested run of its own items.
struct IndexedResults {
  std::vector<int64_t> values;
  std::vector<std::atomic<int>> writes;
  std::mutex lock;
  std::vector<ChunkRange> chunks;
  int32_t nestedCount = 0;
  bool nestedOk = true;
  explicit IndexedResults(int32_t count) : values(static_cast<size_t>(count), -1), writes(static_cast<size_t>(count)) {}
  static int64_t Value(int32_t i) { return static_cast<int64_t>(i) * 2654435761LL % 1000003; }
  static int Func(TThreadCruncherChunk* c) {
    auto* self = static_cast<IndexedResults*>(c->data);
    for (int32_t i = c->first; i < c->end; ++i) {
      self->values[static_cast<size_t>(i)] = Value(i);
      self->writes[static_cast<size_t>(i)].fetch_add(1);
    }
    if (c->slotIndex == 0 && self->nestedCount > 0) {
      IndexedResults inner(self->nestedCount);  // whose own chunks start no runs
      QTV_ThreadCrunch(self->nestedCount, &Func, &inner, "inner", 100);
      bool ok = true;
      for (int32_t i = 0; i < self->nestedCount; ++i)
        ok = ok && inner.values[static_cast<size_t>(i)] == Value(i) && inner.writes[static_cast<size_t>(i)].load() == 1;
      std::lock_guard<std::mutex> guard(self->lock);
      self->nestedOk = self->nestedOk && ok;
    }
    std::lock_guard<std::mutex> guard(self->lock);
    self->chunks.push_back({c->first, c->end, c->slotIndex, c->slotCount});
    return 0;
  }
};

// Spins the calling thread for `us` microseconds (a serial stretch between runs).
void WorkAlone(int us) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

// Many short runs of varying sizes on crunchers of varying thread counts,
// with serial stretches between them that end while the workers still
// pause-spin, while they yield-spin or fall asleep, or after all sleep:
// every item is written once with its own value, and the chunks are those of
// the split, whoever ran them; nested runs do the same.
TEST_F(ThreadCruncherTest, ShortRunsBetweenStretchesKeepEveryResultInItsPlace) {
  struct Case {
    int threads;
    int gapUs;
    int32_t nested;
  } cases[] = {
      {2, 0, 0},   {4, 0, 0},    {4, 30, 0},   {8, 120, 0},  {16, 0, 0},   {16, 60, 0},
      {16, 120, 0}, {16, 400, 0}, {16, 120, 37}, {12, 30, 5},  {7, 250, 64},
  };
  const int32_t counts[] = {1, 2, 3, 7, 15, 16, 17, 31, 100, 1000};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " slots, stretches of " << c.gapUs << " us, nested " << c.nested);
    TThreadCruncher* cruncher = AcquireWithThreads(c.threads);
    if (!cruncher) GTEST_SKIP() << "cannot start " << c.threads << " cruncher threads";
    for (int round = 0; round < 6; ++round) {
      for (const int32_t count : counts) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " items");
        IndexedResults results(count);
        results.nestedCount = c.nested;
        cruncher->Run(count, &IndexedResults::Func, &results, "x", 100);
        ASSERT_TRUE(results.nestedOk) << "a nested run lost or moved a result";
        for (int32_t i = 0; i < count; ++i) {
          ASSERT_EQ(results.writes[static_cast<size_t>(i)].load(), 1) << "item " << i;
          ASSERT_EQ(results.values[static_cast<size_t>(i)], IndexedResults::Value(i)) << "item " << i;
        }
        std::sort(results.chunks.begin(), results.chunks.end(),
                  [](const ChunkRange& a, const ChunkRange& b) { return a.slotIndex < b.slotIndex; });
        ASSERT_EQ(results.chunks, Split(count, c.threads, cruncher->ThreadCount()));
        WorkAlone(c.gapUs);
      }
    }
    TThreadCruncher::Release(cruncher);
  }
}
