// Pooled strings, the block pool and the typed formatter.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_String.h"
#include "base/QTV_StringPool.h"

namespace {

const QTV_PrintfArg kNone{QTV_PrintfArg::None};

// Calls the formatter the way the program does: exactly 20 records, the
// unused ones of kind 5.
int PrintfWith(QTV_String& out, const char* format, std::vector<QTV_PrintfArg> args) {
  args.resize(20, kNone);
  return out.Printf(QTV_String(format), args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7],
                    args[8], args[9], args[10], args[11], args[12], args[13], args[14], args[15], args[16],
                    args[17], args[18], args[19]);
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

// ---------------------------------------------------------------------------
// Strings

TEST(QTVString, SourceTextUpTo999CharactersIsCopiedLongerOrNullGivesError) {
  const std::string exact = Repeat('a', 999);
  const std::string tooLong = Repeat('b', 1000);
  EXPECT_EQ(std::string(QTV_String(exact.c_str()).GetData()), exact);
  EXPECT_STREQ(QTV_String(tooLong.c_str()).GetData(), "ERROR");
  EXPECT_STREQ(QTV_String(static_cast<const char*>(nullptr)).GetData(), "ERROR");
  EXPECT_STREQ(QTV_String().GetData(), "");
  EXPECT_EQ(QTV_String(exact.c_str()).Length(), 999);
}

TEST(QTVString, BlockCarriesGuardsAroundTheTextArea) {
  QTV_String s("abc");
  const unsigned char* text = reinterpret_cast<const unsigned char*>(s.GetData());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(text[-10 + i], i + 1) << "leading guard byte " << i;
    EXPECT_EQ(text[1000 + i], i + 1) << "trailing guard byte " << i;
  }
  EXPECT_EQ(text[3], 0);
  EXPECT_EQ(text[999], 0);
}

TEST(QTVString, CopyOfATextWithoutZeroTakesTheFirst999Characters) {
  QTV_String source;
  memset(source.GetData(), 'x', 1000);  // overwrites the terminator too
  QTV_String copy(source);
  EXPECT_EQ(copy.Length(), 999);
  EXPECT_EQ(std::string(copy.GetData()), Repeat('x', 999));
  QTV_String assigned("short");
  assigned = source;
  EXPECT_EQ(assigned.Length(), 999);
  QTV_String viaCopyText;
  viaCopyText.CopyText(source);
  EXPECT_EQ(viaCopyText.Length(), 999);
}

TEST(QTVString, AssignStdStringCutsAt999) {
  QTV_String s;
  s.AssignStdString("hello");
  EXPECT_STREQ(s.GetData(), "hello");
  s.AssignStdString(Repeat('q', 1500));
  EXPECT_EQ(s.Length(), 999);
}

TEST(QTVString, AssignNHasStrncpySemantics) {
  QTV_String s("abcdefgh");
  s.AssignN(QTV_String("XY"), 5);  // shorter: padded with zeros up to 5
  EXPECT_STREQ(s.GetData(), "XY");
  EXPECT_EQ(s.GetData()[4], 0);
  EXPECT_EQ(s.GetData()[5], 'f');
  QTV_String t("abcdefgh");
  t.AssignN(QTV_String("WXYZ"), 2);  // longer: characters behind n stay
  EXPECT_STREQ(t.GetData(), "WXcdefgh");
  QTV_String u("keep");
  u.AssignN(QTV_String(Repeat('z', 999).c_str()), 5000);
  EXPECT_EQ(u.Length(), 999);
}

TEST(QTVString, AppendAndAssignmentNeverPassTheTextArea) {
  QTV_String s(Repeat('a', 600).c_str());
  s.Append(QTV_String(Repeat('b', 600).c_str()));
  EXPECT_EQ(s.Length(), 999);
  EXPECT_EQ(s.GetData()[598], 'a');
  EXPECT_EQ(s.GetData()[600], 'b');
  EXPECT_EQ(s.GetData()[1000], 1);  // the trailing guard is intact

  QTV_String self("abc");
  self.Append(self);
  EXPECT_STREQ(self.GetData(), "abcabc");

  QTV_String plain("x");
  plain = "y";
  EXPECT_STREQ(plain.GetData(), "y");
  QTV_String& same = plain;
  plain = same;
  EXPECT_STREQ(plain.GetData(), "y");
}

TEST(QTVString, CompareTakesBytesAsUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {{"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},
               {"\xC3\xA9", "z", 1}, {"", "", 0}};
  for (const Case& c : cases) EXPECT_EQ(QTV_String(c.a).Compare(QTV_String(c.b)), c.expected) << c.a << " vs " << c.b;
  EXPECT_TRUE(QTV_String("a") < QTV_String("b"));
  EXPECT_TRUE(QTV_String("a") == QTV_String("a"));
}

TEST(QTVString, FindNoCaseAndStrStrNoCase) {
  QTV_String s("Open the Figure file");
  const char* found = s.FindNoCase(QTV_String("FIGURE"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found - s.GetData(), 9);
  EXPECT_EQ(s.FindNoCase(QTV_String("")), nullptr);
  EXPECT_EQ(s.FindNoCase(QTV_String("figures")), nullptr);
  EXPECT_EQ(StrStrNoCase("abc", ""), nullptr);
  EXPECT_EQ(StrStrNoCase("", "a"), nullptr);
  EXPECT_STREQ(StrStrNoCase("aaAB", "ab"), "AB");
  EXPECT_STREQ(StrStr("aaab", "ab"), "ab");
  EXPECT_EQ(StrLength("four"), 4);
}

TEST(QTVString, ValidityTestsTheTag) {
  QTV_String s("x");
  EXPECT_TRUE(s.IsValid());
  EXPECT_TRUE(s.IsValidSafe());
  alignas(QTV_String) unsigned char garbage[sizeof(QTV_String)] = {};
  const QTV_String* fake = reinterpret_cast<const QTV_String*>(garbage);
  EXPECT_FALSE(fake->IsValid());
  EXPECT_FALSE(fake->IsValidSafe());

  const long page = sysconf(_SC_PAGESIZE);
  void* unreadable = mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(unreadable, MAP_FAILED);
  EXPECT_FALSE(reinterpret_cast<const QTV_String*>(unreadable)->IsValidSafe());
  munmap(unreadable, static_cast<size_t>(page));
}

TEST(QTVString, CharacterBufferHelpers) {
  char buffer[1000];
  CopyStringText(buffer, QTV_String("hello"));
  EXPECT_STREQ(buffer, "hello");
  CopyStringTextN(buffer, QTV_String("hello"), 3);
  EXPECT_STREQ(buffer, "hel");
  AppendStringText(buffer, QTV_String("p!"));
  EXPECT_STREQ(buffer, "help!");
  const std::string big = Repeat('m', 700);
  AppendStringText(buffer, QTV_String(big.c_str()));
  AppendStringText(buffer, QTV_String(big.c_str()));
  EXPECT_EQ(strlen(buffer), 999u);
}

// ---------------------------------------------------------------------------
// Pool

TEST(QTVStringPool, FreshPoolGrowsWhenTheLastButOneBlockIsTaken) {
  QTV_String_Pool pool;
  EXPECT_EQ(pool.Capacity(), 100);
  EXPECT_EQ(pool.FreeBlocks(), 100);
  std::vector<unsigned char*> taken;
  for (int i = 0; i < 98; ++i) taken.push_back(pool.TakeBlock());
  EXPECT_EQ(pool.FreeBlocks(), 2);
  EXPECT_EQ(pool.Capacity(), 100);
  taken.push_back(pool.TakeBlock());  // the 99th
  EXPECT_EQ(pool.Capacity(), 200);
  EXPECT_EQ(pool.FreeBlocks(), 100);
  for (unsigned char* block : taken) pool.GiveBack(block);
  EXPECT_EQ(pool.FreeBlocks(), 199);
  EXPECT_EQ(pool.Capacity(), 200);
}

TEST(QTVStringPool, BlocksGivenBackBeyondCapacityAreFreed) {
  QTV_String_Pool pool;
  std::vector<unsigned char*> extra;
  for (int i = 0; i < 5; ++i) extra.push_back(pool.TakeBlock());
  for (unsigned char* block : extra) pool.GiveBack(block);
  EXPECT_EQ(pool.FreeBlocks(), 100);
  // A block from elsewhere with the stack already full is released, not stacked.
  QTV_String_Pool other;
  unsigned char* foreign = other.TakeBlock();
  pool.GiveBack(foreign);
  EXPECT_EQ(pool.FreeBlocks(), 100);
}

TEST(QTVStringPool, ProcessPoolReusesBlocksLastInFirstOut) {
  const char* first;
  {
    QTV_String a("a");
    first = a.GetData();
  }
  QTV_String b("b");
  EXPECT_EQ(b.GetData(), first);
}

TEST(QTVStringPool, ProcessPoolGrowsByOneStepFromItsCurrentState) {
  QTV_String_Pool* pool = QTV_String_Pool::GetInstance();
  ASSERT_EQ(pool, QTV_String_Pool::GetInstance());
  const int capacity = pool->Capacity();
  const int top = pool->Top();
  ASSERT_GE(top, 1);
  std::vector<std::unique_ptr<QTV_String>> strings;
  for (int i = 0; i < top; ++i) strings.push_back(std::make_unique<QTV_String>("held"));
  EXPECT_EQ(pool->Capacity(), capacity + 100);
  EXPECT_EQ(pool->FreeBlocks(), 100);
  strings.clear();
  EXPECT_EQ(pool->FreeBlocks(), 100 + top);
}

TEST(QTVStringPool, StringsOnManyThreadsKeepTheirOwnTexts) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string mine = "thread " + std::to_string(t);
      for (int round = 0; round < 200; ++round) {
        std::vector<std::unique_ptr<QTV_String>> held;
        for (int i = 0; i < 30; ++i) held.push_back(std::make_unique<QTV_String>(mine.c_str()));
        for (const auto& s : held)
          if (mine != s->GetData()) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

namespace {

// The process pool's counts, taken when no other thread uses strings.
struct PoolCounts {
  int capacity;
  int freeBlocks;
  int cachingThreads;
  bool operator==(const PoolCounts&) const = default;
};

PoolCounts CountsNow() {
  QTV_String_Pool* pool = QTV_String_Pool::GetInstance();
  return {pool->Capacity(), pool->FreeBlocks(), pool->CachingThreads()};
}

void PrintTo(const PoolCounts& c, std::ostream* os) {
  *os << "capacity " << c.capacity << ", free " << c.freeBlocks << ", caching threads " << c.cachingThreads;
}

// Makes sure the process pool has at least `free` free blocks (it grows
// while they are held), so that work needing fewer never grows it.
void EnsureFreeBlocks(int free) {
  std::vector<std::unique_ptr<QTV_String>> held;
  for (int i = 0; i < free; ++i) held.push_back(std::make_unique<QTV_String>());
}

// Makes `count` strings with texts of its own, checks them, drops them.
int MakeAndDrop(int count, const std::string& text) {
  std::vector<std::unique_ptr<QTV_String>> held;
  for (int i = 0; i < count; ++i) held.push_back(std::make_unique<QTV_String>((text + std::to_string(i)).c_str()));
  int failures = 0;
  for (int i = 0; i < count; ++i)
    if (text + std::to_string(i) != held[static_cast<size_t>(i)]->GetData()) ++failures;
  return failures;
}

}  // namespace

TEST(QTVStringPool, ProcessPoolFreesBlocksGivenBackBeyondItsCapacity) {
  QTV_String_Pool* pool = QTV_String_Pool::GetInstance();
  const PoolCounts before = CountsNow();
  // Blocks from elsewhere fill the free blocks up to the capacity and no further.
  const int extra = before.capacity - before.freeBlocks + 5;
  for (int i = 0; i < extra; ++i) pool->GiveBack(static_cast<unsigned char*>(malloc(QTV_String::kBlockSize)));
  EXPECT_EQ(CountsNow(), (PoolCounts{before.capacity, before.capacity, before.cachingThreads}));
  // Taking and giving back on this thread keeps the count exact.
  EXPECT_EQ(MakeAndDrop(40, "full "), 0);
  EXPECT_EQ(CountsNow(), (PoolCounts{before.capacity, before.capacity, before.cachingThreads}));
}

// Strings handed from makers to droppers on other threads, while every thread
// also makes and drops strings of its own; a string made on a thread that has
// ended is dropped here. Afterwards every block is back: the counts are those
// before (the pool had enough free blocks not to grow).
TEST(QTVStringPool, StringsDroppedOnOtherThreadsAndEndedThreadsLeaveTheCountsAsBefore) {
  EnsureFreeBlocks(600);
  // Held here while the threads run, so that their blocks never fill the pool.
  std::vector<std::unique_ptr<QTV_String>> heldHere;
  for (int i = 0; i < 50; ++i) heldHere.push_back(std::make_unique<QTV_String>("held here"));
  const PoolCounts before = CountsNow();

  constexpr int kPairs = 4;
  constexpr int kPerMaker = 3000;
  constexpr size_t kInFlight = 40;
  struct Handover {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<QTV_String>> strings;
    bool done = false;
  } handovers[kPairs];
  std::vector<int> failures(2 * kPairs, 0);
  std::vector<std::unique_ptr<QTV_String>> leftBehind(kPairs);
  std::vector<std::thread> threads;
  for (int p = 0; p < kPairs; ++p) {
    threads.emplace_back([p, &handovers, &failures, &leftBehind] {
      Handover& h = handovers[p];
      const std::string prefix = "maker " + std::to_string(p) + " string ";
      for (int i = 0; i < kPerMaker; ++i) {
        auto s = std::make_unique<QTV_String>((prefix + std::to_string(i)).c_str());
        if (i % 100 == 0) failures[2 * p] += MakeAndDrop(20, prefix + "own ");
        std::unique_lock<std::mutex> lock(h.lock);
        h.changed.wait(lock, [&] { return h.strings.size() < kInFlight; });
        h.strings.push_back(std::move(s));
        h.changed.notify_all();
      }
      leftBehind[p] = std::make_unique<QTV_String>("made on an ended thread");
      std::lock_guard<std::mutex> lock(h.lock);
      h.done = true;
      h.changed.notify_all();
    });
    threads.emplace_back([p, &handovers, &failures] {
      Handover& h = handovers[p];
      const std::string prefix = "maker " + std::to_string(p) + " string ";
      for (int i = 0;; ++i) {
        std::unique_ptr<QTV_String> s;
        {
          std::unique_lock<std::mutex> lock(h.lock);
          h.changed.wait(lock, [&] { return !h.strings.empty() || h.done; });
          if (h.strings.empty()) break;
          s = std::move(h.strings.front());
          h.strings.pop_front();
          h.changed.notify_all();
        }
        if (prefix + std::to_string(i) != s->GetData()) ++failures[2 * p + 1];
        s.reset();
        if (i % 100 == 0) failures[2 * p + 1] += MakeAndDrop(20, "dropper own ");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  for (const auto& s : leftBehind) EXPECT_STREQ(s->GetData(), "made on an ended thread");
  leftBehind.clear();
  EXPECT_EQ(CountsNow(), before);
  heldHere.clear();
  EXPECT_EQ(CountsNow(), (PoolCounts{before.capacity, before.freeBlocks + 50, before.cachingThreads}));
}

namespace {
// Makes and drops a string when its thread ends, after the thread's other
// thread-local objects made later are gone.
struct StringsAtThreadEnd {
  std::atomic<int>* failures;
  ~StringsAtThreadEnd() {
    if (!failures) return;
    if (MakeAndDrop(30, "at thread end ") != 0) ++*failures;
  }
};
thread_local StringsAtThreadEnd t_stringsAtThreadEnd{};
}  // namespace

// Strings made and dropped while a thread ends, also after its cache of
// blocks went back to the pool, keep the counts exact.
TEST(QTVStringPool, StringsAtAThreadsEndLeaveTheCountsAsBefore) {
  EnsureFreeBlocks(200);
  const PoolCounts before = CountsNow();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures] {
      t_stringsAtThreadEnd.failures = &failures;  // before the thread's first string
      if (MakeAndDrop(30, "while running ") != 0) ++failures;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(CountsNow(), before);
}

// Threads that used strings and then wait keep free blocks in their caches.
// When another thread's takes run the stack low, those come back to it (the
// free count stays), so that the taking thread is served from the stack and
// its own cache again; before, they stayed cached for good and every take
// went through the pool's lock.
TEST(QTVStringPool, BlocksCachedByIdleThreadsComeBackWhenTheStackRunsLow) {
  EnsureFreeBlocks(400);
  QTV_String_Pool* pool = QTV_String_Pool::GetInstance();
  const int cachedHere = pool->CachedFreeBlocks();
  constexpr int kIdle = 6;
  std::mutex lock;
  std::condition_variable changed;
  int parked = 0;
  bool release = false;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kIdle; ++t) {
    threads.emplace_back([&] {
      if (MakeAndDrop(40, "before waiting ") != 0) ++failures;
      std::unique_lock<std::mutex> guard(lock);
      ++parked;
      changed.notify_all();
      changed.wait(guard, [&] { return release; });
      guard.unlock();
      if (MakeAndDrop(40, "after waiting ") != 0) ++failures;
    });
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return parked == kIdle; });
  }
  const int cachedIdle = pool->CachedFreeBlocks() - cachedHere;
  ASSERT_GE(cachedIdle, kIdle * 16) << "the waiting threads cache blocks";
  const PoolCounts before = CountsNow();

  // Takes every free block but two: more than the stack and this thread's
  // cache hold without the waiting threads' blocks.
  std::vector<std::unique_ptr<QTV_String>> held;
  const int take = before.freeBlocks - 2;
  for (int i = 0; i < take; ++i) held.push_back(std::make_unique<QTV_String>(("held " + std::to_string(i)).c_str()));
  EXPECT_EQ(pool->Capacity(), before.capacity) << "two blocks are still free: no growth";
  EXPECT_EQ(pool->FreeBlocks(), 2);
  EXPECT_LE(pool->CachedFreeBlocks(), 2) << "the waiting threads' blocks went back to the stack";
  for (int i = 0; i < take; ++i)
    if (held[static_cast<size_t>(i)]->GetData() != "held " + std::to_string(i)) ++failures;
  held.clear();
  EXPECT_EQ(pool->FreeBlocks(), before.freeBlocks);

  // The waiting threads find their caches empty and take and give as before.
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    changed.notify_all();
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(CountsNow(), (PoolCounts{before.capacity, before.freeBlocks, before.cachingThreads - kIdle}));
}

// Threads that take and give bursts of strings, some pausing between bursts
// while the others run the stack low, so that their caches are taken back
// while they may be taking or giving themselves: every string keeps its
// text, and once all are dropped the free count is the capacity's.
TEST(QTVStringPool, CachesTakenBackWhileTheirThreadsTakeAndGiveKeepEveryString) {
  QTV_String_Pool::GetInstance();  // the pool exists before the threads start
  constexpr int kThreads = 8;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string mine = "thread " + std::to_string(t) + " string ";
      for (int round = 0; round < 300; ++round) {
        const int burst = 5 + (round * 7 + t * 13) % 60;
        failures[static_cast<size_t>(t)] += MakeAndDrop(burst, mine);
        if ((round + t) % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
  const PoolCounts after = CountsNow();
  EXPECT_LE(after.freeBlocks, after.capacity);
}

// ---------------------------------------------------------------------------
// Formatter

struct FormatCase {
  const char* format;
  std::vector<QTV_PrintfArg> args;
  const char* expected;
  int expectedCount;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << "format '" << c.format << "'"; }

class QTVFormatter : public testing::TestWithParam<FormatCase> {};

TEST_P(QTVFormatter, FormatsPieceByPiece) {
  const FormatCase& c = GetParam();
  QTV_String out("previous text");
  const int count = PrintfWith(out, c.format, c.args);
  EXPECT_STREQ(out.GetData(), c.expected) << "format '" << c.format << "'";
  EXPECT_EQ(count, c.expectedCount) << "format '" << c.format << "'";
}

const std::string kLongText = Repeat('L', 1200);

INSTANTIATE_TEST_SUITE_P(
    Table, QTVFormatter,
    testing::Values(
        // No arguments: the format is copied, no "%" is interpreted.
        FormatCase{"100%", {}, "100%", 0}, FormatCase{"%d%%", {}, "%d%%", 0},
        // Number paired with a text conversion.
        FormatCase{"%s", {5}, "[FMT_ERROR]", 0}, FormatCase{"%s items", {5}, "[FMT_ERROR]", 0},
        FormatCase{"%-10s|", {2.5}, "[FMT_ERROR]", 0},
        // Text paired with a number conversion.
        FormatCase{"%d!", {"seven"}, "[FMT_ERROR]", 0},
        // Missing arguments; kind 5 hides the records behind it.
        FormatCase{"%d and %d", {7}, "7 and FMT_ERROR", 6},
        FormatCase{"%d %d", {1, kNone, 3}, "1 FMT_ERROR", 2},
        // Text arguments.
        FormatCase{"Name: %s.", {static_cast<const char*>(nullptr)}, "Name: NULL_STRING.", 0},
        FormatCase{"Name: %s.", {kLongText.c_str()}, "Name: ERROR_STRING_TOO_LONG.", 0},
        FormatCase{"Name: %s.", {"Bob"}, "Name: Bob.", 4}, FormatCase{"[%-5s]", {"ab"}, "[ab   ]", 6},
        FormatCase{"%.2s", {"abcdef"}, "ab", 2},
        // Numbers.
        FormatCase{"%05.2f|", {3.14159}, "03.14|", 6}, FormatCase{"%c", {'A'}, "A", 1},
        FormatCase{"Total: %d", {12}, "Total: 12", 2}, FormatCase{"%d%", {5}, "5%", 1},
        FormatCase{"%c.%df", {'%', 3}, "%.3f", 4}, FormatCase{"%.3f", {2.0f}, "2.000", 5},
        FormatCase{"%f", {3}, "3.000000", 8}, FormatCase{"%d", {-42}, "-42", 3},
        FormatCase{"%d", {static_cast<long long>(1) << 40}, "1099511627776", 13},
        FormatCase{"%d", {static_cast<long long>(LLONG_MIN)}, "-9223372036854775808", 20},
        FormatCase{"%u", {4000000000u}, "4000000000", 10}, FormatCase{"%x", {255u}, "ff", 2},
        FormatCase{"%08X", {0xBEEFu}, "0000BEEF", 8}, FormatCase{"%ld", {-7}, "-7", 2},
        FormatCase{"%hhd", {300}, "44", 2}, FormatCase{"%+d", {3}, "+3", 2},
        FormatCase{"%.8f", {0.5}, "0.50000000", 10}, FormatCase{"%e", {1500.0}, "1.500000e+03", 12},
        // Conversions that never reach the C library.
        FormatCase{"a%nb", {1}, "aFMT_ERROR", 0}, FormatCase{"%*d", {1}, "FMT_ERROR", 0},
        FormatCase{"%.*f", {1.0}, "FMT_ERROR", 0}, FormatCase{"%1$d", {1}, "FMT_ERROR", 0},
        FormatCase{"%p", {1}, "FMT_ERROR", 0}, FormatCase{"%ls", {"wide"}, "FMT_ERROR", 0},
        FormatCase{"%5", {1}, "FMT_ERROR", 0}, FormatCase{"%%d", {1, 2}, "FMT_ERROR2", 1}));

// A character argument reaches the conversion as an int with its sign, so
// the unsigned conversions read that int's 32 bits.
INSTANTIATE_TEST_SUITE_P(
    CharacterArguments, QTVFormatter,
    testing::Values(FormatCase{"%x", {static_cast<char>(-1)}, "ffffffff", 8},
                    FormatCase{"%X", {static_cast<char>(-1)}, "FFFFFFFF", 8},
                    FormatCase{"%o", {static_cast<char>(-1)}, "37777777777", 11},
                    FormatCase{"%u", {static_cast<char>(-1)}, "4294967295", 10},
                    FormatCase{"%d", {static_cast<char>(-1)}, "-1", 2},
                    FormatCase{"%hx", {static_cast<char>(-1)}, "ffff", 4},
                    FormatCase{"%hhu", {static_cast<char>(-1)}, "255", 3},
                    FormatCase{"%04x", {'A'}, "0041", 4}, FormatCase{"%u", {'A'}, "65", 2}));

TEST(QTVFormatterLimits, OutputIsCutAt999Characters) {
  QTV_String out;
  const std::string half = Repeat('h', 600);
  PrintfWith(out, "%s%s", {half.c_str(), half.c_str()});
  EXPECT_EQ(out.Length(), 999);
  EXPECT_EQ(out.GetData()[1000], 1);

  const int count = PrintfWith(out, "%2000d|", {1});
  EXPECT_EQ(out.Length(), 999);
  EXPECT_EQ(count, 1001);

  const std::string longFormat = Repeat('f', 995) + "%d";
  PrintfWith(out, longFormat.c_str(), {123456});
  EXPECT_EQ(out.Length(), 999);
  EXPECT_EQ(std::string(out.GetData()).substr(995), "1234");

  char buffer[1000];
  QTV_sprintf(buffer, QTV_String("%s%s"), half.c_str(), half.c_str());
  EXPECT_EQ(strlen(buffer), 999u);
}

TEST(QTVFormatterLimits, EntryPoints) {
  EXPECT_STREQ(QTV_String::Format(nullptr).GetData(), "ERROR");
  EXPECT_STREQ(QTV_String::Format(nullptr, 5).GetData(), "ERROR");
  EXPECT_STREQ(QTV_String::Format("%d items of %s", 3, "stock").GetData(), "3 items of stock");
  char buffer[1000];
  EXPECT_EQ(QTV_sprintf(buffer, QTV_String("v%d.%d"), 1, 25), 4);
  EXPECT_STREQ(buffer, "v1.25");
  QTV_String name("Cube");
  EXPECT_STREQ(QTV_String::Format("[%s]", name).GetData(), "[Cube]");
}

TEST(QTVFormatterLimits, OutputMayBeTheFormatOrAnArgument) {
  QTV_String s("%d-%s");
  s.Printf(s, 4, "x");
  EXPECT_STREQ(s.GetData(), "4-x");
  QTV_String t("abc");
  t.Printf(QTV_String("<%s>"), t);
  EXPECT_STREQ(t.GetData(), "<abc>");
}

TEST(QTVFormatterLimits, BuildArgListStopsAtTheFirstNone) {
  EXPECT_EQ(QTV_BuildArgList().size(), 0u);
  EXPECT_EQ(QTV_BuildArgList(1, 2.0, 'c', "t").size(), 4u);
  EXPECT_EQ(QTV_BuildArgList(1, kNone, 3).size(), 1u);
  QTV_String error;
  EXPECT_TRUE(QTV_CheckTextArgument("fine", error));
  EXPECT_FALSE(QTV_CheckTextArgument(nullptr, error));
  EXPECT_STREQ(error.GetData(), "NULL_STRING");
  EXPECT_FALSE(QTV_CheckTextArgument(kLongText.c_str(), error));
  EXPECT_STREQ(error.GetData(), "ERROR_STRING_TOO_LONG");
}
