// The thread cruncher: the program's parallel-for. A run splits a counted
// range of work items into contiguous chunks, one per slot; slot 0 runs on the
// calling thread, the others on the cruncher's pooled worker threads, or on
// the calling thread after its own when their worker has not taken them
// within a short grace (each chunk runs exactly once either way). A run
// returns only after every chunk has ended, also when a chunk throws (the
// first exception is then rethrown on the calling thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

// The only argument of a work function: the chunk [first, end) of slot
// `slotIndex` out of `slotCount`, and the caller's data pointer.
struct TThreadCruncherChunk {
  int32_t first;
  int32_t end;
  int32_t slotIndex;
  int32_t slotCount;
  void* data;
};

// A work function; its result is ignored.
using TThreadCruncherFunction = int (*)(TThreadCruncherChunk* chunk);

constexpr int kThreadCruncherMaxSlots = 32;
// How a worker has waited for its runs so far: the spins it began, the
// times a run woke it from a sleep, and whether it sleeps now.
struct TThreadCruncherWaits {
  uint32_t spins = 0;
  uint32_t wakes = 0;
  bool sleeping = false;
};

// Runs `function` over [0, count) on `percent` of the processors (100 = all
// configured threads). Count < 1 does nothing. Returns when all chunks are done.
void QTV_ThreadCrunch(int32_t count, TThreadCruncherFunction function, void* data, const char* name, int percent);
// Gives every configured thread a slot (the thread count argument has no
// effect); for functions that divide their work by slot index and slot count.
void QTV_ThreadCrunchWide(int32_t threadCount, TThreadCruncherFunction function, void* data, const char* name);

// Narrows the runs started on the constructing thread while it lives: each
// uses at most `slots` slots (0 or less: no limit of its own), and with
// `workersSleep` the workers of its runs go to sleep as soon as their chunks
// end instead of spinning for a next run. For work whose runs are short and
// far between, with serial stretches in between (an import's rebuild), where
// the waiting of many workers after each run would cost more processor time
// than the runs themselves. Scopes nest: an inner one narrows the slots of
// the outer further and keeps its sleep; its end (also by an exception)
// gives the outer one's back. Runs on other threads are not affected, nor
// are runs a worker of these runs starts.
class QTV_CruncherScope {
 public:
  explicit QTV_CruncherScope(int slots, bool workersSleep = false);
  ~QTV_CruncherScope();
  QTV_CruncherScope(const QTV_CruncherScope&) = delete;
  QTV_CruncherScope& operator=(const QTV_CruncherScope&) = delete;

  // The limit on this thread's runs (0: none), and whether their workers
  // sleep at once.
  static int Slots();
  static bool WorkersSleep();

 private:
  int outerSlots_;
  bool outerSleep_;
};

// The slots a run started here can use at most: the start-up processor count
// within this thread's scope.
int QTV_CruncherSlotsInScope();

// Processors × percent / 100 of the reported processor count, within [1, processors].
int QTV_ThreadsForPercent(int percent);
// The threads a run asks for: the start-up count (1..32) for percent 100,
// otherwise QTV_ThreadsForPercent with the reported count.
int QTV_CruncherRequestedThreads(int percent, int startupCount, int reportedCount);
// Splits `count` items for `requested` threads over a cruncher of `threadCount`
// slots into `chunks`; answers the active slot count (0 when count < 1).
int QTV_CruncherSplit(int32_t count, int requested, int threadCount, void* data,
                      TThreadCruncherChunk chunks[kThreadCruncherMaxSlots]);

// The processor count the system reports, and the count found at start-up
// clamped to 1..32 (the thread count of new crunchers).
int QTV_CruncherReportedProcessors();
int QTV_CruncherStartupProcessors();
// Replaces the reported processor count (0 restores the system's); crunchers
// built afterwards take their thread count from it.
void QTV_CruncherSetProcessorCount(int reported);

struct TThreadCruncherState;

class TThreadCruncher {
 public:
  // A cruncher from the pool, or a new one (its workers start at once).
  static TThreadCruncher* Acquire();
  // Puts a cruncher back into the pool; its workers go idle.
  static void Release(TThreadCruncher* cruncher);

  // Splits and runs as QTV_ThreadCrunch does. A run started on one of this
  // cruncher's own workers, or while this cruncher runs, is a fatal error.
  void Run(int32_t count, TThreadCruncherFunction function, void* data, const char* name, int percent);

  int ThreadCount() const { return threadCount_; }
  int ActiveSlots() const { return activeSlots_; }
  // The waits of the worker of `slot` (1 to ThreadCount() - 1; nothing for
  // others). A run posts only its own slots and wakes only their workers;
  // only the workers of the last run spin after it.
  TThreadCruncherWaits WorkerWaits(int slot) const;

  TThreadCruncher(const TThreadCruncher&) = delete;
  TThreadCruncher& operator=(const TThreadCruncher&) = delete;

 private:
  explicit TThreadCruncher(int threadCount);
  ~TThreadCruncher() = delete;  // crunchers are never destroyed

  static int MainThreadFunc(void* slot);

  int32_t activeSlots_ = 0;
  int32_t threadCount_ = 1;
  bool callerRunsSlot0_ = true;
  bool inUse_ = false;
  std::atomic<bool> running_{false};
  TThreadCruncherState* state_ = nullptr;
};

// Work over [0, count) dealt out in runs for the cruncher's slots: every slot
// takes the next run until none are left, so a slot that starts late (on a
// busy machine) leaves its share to the others. For passes whose items are
// independent and whose results do not depend on which slot did them.
class QTV_DealtRuns {
 public:
  QTV_DealtRuns(int32_t count, int32_t run) : count_(count), run_(run > 0 ? run : 1) {}
  // Calls body(first, end) for runs until the work is gone.
  template <class Body>
  void Take(Body&& body) {
    int32_t first = 0, end = 0;
    while (TakeOne(first, end)) body(first, end);
  }
  // The next run [first, end); false when the work is gone.
  bool TakeOne(int32_t& first, int32_t& end) {
    first = next_.fetch_add(run_, std::memory_order_relaxed);
    if (first >= count_) return false;
    end = first + run_ < count_ ? first + run_ : count_;
    return true;
  }

 private:
  std::atomic<int32_t> next_{0};
  int32_t count_;
  int32_t run_;
};

// Work over [0, count) in runs of `run` items, cut into `shares` contiguous
// shares of whole runs, one per slot: a slot takes the runs of its own share
// from its front, one at a time, and once that is gone takes what is left of
// the others from their backs. The slots thus fill separate stretches of
// memory (first writes to fresh pages then do not queue on the system's
// page-table lock of each 2 MiB they would share, and a slot's runs follow
// one another in the caches), while a slot that starts late still leaves its
// share to the others. Every run is taken once. For passes whose items are
// independent and whose results do not depend on which slot did them.
class QTV_DealtRunShares {
 public:
  QTV_DealtRunShares(int32_t count, int32_t run, int shares)
      : count_(count > 0 ? count : 0),
        run_(run > 0 ? run : 1),
        shares_(shares < 1 ? 1 : shares > kThreadCruncherMaxSlots ? kThreadCruncherMaxSlots : shares) {
    const int64_t runs = (static_cast<int64_t>(count_) + run_ - 1) / run_;
    for (int i = 0; i < shares_; ++i) {
      const uint64_t front = static_cast<uint64_t>(runs * i / shares_);
      const uint64_t back = static_cast<uint64_t>(runs * (i + 1) / shares_);
      span_[i].frontBack.store(front | back << 32, std::memory_order_relaxed);
    }
  }
  int Shares() const { return shares_; }
  // The next run [first, end) for the slot `slot`; false when the work is gone.
  bool TakeOne(int slot, int32_t& first, int32_t& end) {
    const int own = (slot < 0 ? 0 : slot) % shares_;
    int64_t index = TakeFront(own);
    for (int k = 1; index < 0 && k < shares_; ++k) index = TakeBack((own + k) % shares_);
    if (index < 0) return false;
    const int64_t from = index * run_;
    first = static_cast<int32_t>(from);
    end = static_cast<int32_t>(from + run_ < count_ ? from + run_ : count_);
    return true;
  }
  // Calls body(first, end) for the slot's runs until the work is gone.
  template <class Body>
  void Take(int slot, Body&& body) {
    int32_t first = 0, end = 0;
    while (TakeOne(slot, first, end)) body(first, end);
  }

 private:
  // A share's runs [front, back), in one word: front in the low half.
  struct alignas(64) Span {
    std::atomic<uint64_t> frontBack{0};
  };
  int64_t TakeFront(int share) {
    std::atomic<uint64_t>& word = span_[share].frontBack;
    uint64_t value = word.load(std::memory_order_relaxed);
    for (;;) {
      const uint64_t front = value & 0xffffffffu, back = value >> 32;
      if (front >= back) return -1;
      if (word.compare_exchange_weak(value, (front + 1) | back << 32, std::memory_order_relaxed))
        return static_cast<int64_t>(front);
    }
  }
  int64_t TakeBack(int share) {
    std::atomic<uint64_t>& word = span_[share].frontBack;
    uint64_t value = word.load(std::memory_order_relaxed);
    for (;;) {
      const uint64_t front = value & 0xffffffffu, back = value >> 32;
      if (front >= back) return -1;
      if (word.compare_exchange_weak(value, front | (back - 1) << 32, std::memory_order_relaxed))
        return static_cast<int64_t>(back - 1);
    }
  }

  Span span_[kThreadCruncherMaxSlots];
  int32_t count_;
  int32_t run_;
  int shares_;
};

// Calls body(first, end) for runs of `run` items covering [0, count), each
// slot of the cruncher taking the runs of its own share first
// (QTV_DealtRunShares); a count of one run or less runs on the calling
// thread.
template <class Body>
void QTV_ThreadCrunchDealt(int32_t count, int32_t run, const char* name, Body&& body) {
  if (count <= 0) return;
  if (count <= run) {
    body(0, count);
    return;
  }
  const int32_t runs = static_cast<int32_t>((static_cast<int64_t>(count) + run - 1) / run);
  const int32_t slots = runs < kThreadCruncherMaxSlots ? runs : kThreadCruncherMaxSlots;
  const int processors = QTV_CruncherSlotsInScope();
  struct Shared {
    QTV_DealtRunShares runs;
    std::remove_reference_t<Body>* body;
  } shared{QTV_DealtRunShares(count, run, slots < processors ? slots : processors), &body};
  QTV_ThreadCrunch(
      slots,
      [](TThreadCruncherChunk* chunk) -> int {
        auto* s = static_cast<Shared*>(chunk->data);
        s->runs.Take(chunk->slotIndex, *s->body);
        return 0;
      },
      &shared, name, 100);
}
