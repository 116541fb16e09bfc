// The thread cruncher.
//
// A run is posted slot by slot: the caller marks each posted slot's chunk
// untaken, and each worker watches its own slot's mark, so that a run of a
// few slots leaves the other workers asleep. A worker that finishes spins for
// a short while, since runs tend to come in bursts (stroke iterations), and
// then sleeps on its slot's mark (a futex) until the next post, so idle
// pooled crunchers cost nothing. Only the workers a run used spin after it:
// a run of a few slots neither wakes nor sets spinning the others, so that
// the processor time spent waiting follows the work's width, not the
// processor count. A worker whose last waits were long spins less and less,
// so that runs far apart do not pay for a spin each time; a run started in a
// scope that asks for it (QTV_CruncherScope) sends its workers to sleep at
// once, and a scope's runs use no more slots than it names. The caller counts
// finished slots down on a second futex word and waits the same way: spin,
// then sleep. A posted chunk is taken once, by its worker or by the caller: a
// caller done with its own chunk runs the chunks whose workers have not taken
// theirs after a short grace (on a busy machine a sleeping worker can wait
// milliseconds for a processor, while the caller is running anyway).
#include "threads/QTV_ThreadCruncher.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Thread.h"

namespace {

// High bit of the countdown word: the caller sleeps on it.
constexpr uint32_t kCallerSleeping = 0x80000000u;
constexpr uint32_t kCountMask = 0x7fffffffu;

// Spin budgets: pause-spinning first, then yielding, then sleeping.
constexpr auto kWorkerPauseSpin = std::chrono::microseconds(50);
constexpr auto kWorkerYieldSpin = std::chrono::microseconds(200);
// A worker whose waits keep outlasting its spin (runs far apart, as the steps
// of an import between long stretches on one thread) cuts its budgets by
// this shift each time, down to none at kWorkerMaxShift; a wait that a full
// spin would have caught gives the full budgets back. A new worker starts
// with none: the first runs of a process (the steps of its first import)
// mostly come far apart, and a worker that started spinning would spend its
// budgets on each of them, every worker of the pool, until they were cut.
constexpr int kWorkerShiftStep = 2;
constexpr int kWorkerMaxShift = 8;
constexpr auto kCallerPauseSpin = std::chrono::microseconds(50);
constexpr auto kCallerYieldSpin = std::chrono::microseconds(500);
// How long a caller done with its own chunk waits for the workers to take
// theirs before it runs the untaken ones itself.
constexpr auto kTakeGrace = std::chrono::microseconds(20);

const char* const kReentryMessage = "Absolutely cannot call the thread cruncher from within the thread cruncher!";

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until `done()` or the budgets run out; answers whether `done()` held.
template <class Done>
bool SpinUntil(Done done, std::chrono::microseconds pauseBudget, std::chrono::microseconds yieldBudget) {
  for (int i = 0; i < 64; ++i) {
    if (done()) return true;
    CpuRelax();
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed >= yieldBudget) return done();
    if (elapsed >= pauseBudget) sched_yield();
  }
}

std::atomic<int> g_processorOverride{0};

// The idle crunchers. Crunchers are never destroyed, so the pool is never
// destroyed either: a vector destroyed at exit would free the only reference
// to its crunchers (those without worker threads had no other) while a crunch
// run by a later static destructor could still reach for it.
struct CruncherPool {
  std::mutex lock;
  std::vector<TThreadCruncher*> idle;
};

CruncherPool& Pool() {
  static CruncherPool* const pool = new CruncherPool;
  return *pool;
}

// The cruncher whose worker the current thread is, if any.
thread_local TThreadCruncher* t_workerOf = nullptr;

// The scope of this thread's runs (QTV_CruncherScope).
thread_local int t_scopeSlots = 0;
thread_local bool t_scopeSleep = false;

}  // namespace

struct alignas(64) TThreadCruncherSlot {
  std::atomic<uint32_t> untaken{0};   // 1 while the posted chunk waits to be taken; the worker sleeps on it
  std::atomic<uint32_t> sleeping{0};  // 1 while the worker sleeps on `untaken`
  // What the worker's waits were, for the tests: spins begun, and the times
  // a run woke it from a sleep.
  std::atomic<uint32_t> spins{0};
  std::atomic<uint32_t> wakes{0};
  // 1 when the run posted last asks the worker to sleep once its chunk ends.
  std::atomic<uint32_t> sleepAfter{0};
  bool keepRunning = true;
  TThreadCruncherChunk* chunk = nullptr;
  TThreadCruncherFunction function = nullptr;
  std::exception_ptr error;
  uint32_t workerThreadId = 0;
  const char* registeredName = nullptr;  // the job name last given to the logger
  TThreadCruncher* owner = nullptr;
  TThreadCruncherState* state = nullptr;
};

struct TThreadCruncherState {
  alignas(64) std::atomic<uint32_t> remaining{0};
  TThreadCruncherSlot slots[kThreadCruncherMaxSlots];
};

QTV_CruncherScope::QTV_CruncherScope(int slots, bool workersSleep)
    : outerSlots_(t_scopeSlots), outerSleep_(t_scopeSleep) {
  if (slots > 0 && (t_scopeSlots <= 0 || slots < t_scopeSlots)) t_scopeSlots = slots;
  t_scopeSleep = t_scopeSleep || workersSleep;
}

QTV_CruncherScope::~QTV_CruncherScope() {
  t_scopeSlots = outerSlots_;
  t_scopeSleep = outerSleep_;
}

int QTV_CruncherScope::Slots() { return t_scopeSlots; }

bool QTV_CruncherScope::WorkersSleep() { return t_scopeSleep; }

int QTV_CruncherSlotsInScope() {
  const int processors = QTV_CruncherStartupProcessors();
  return t_scopeSlots > 0 && t_scopeSlots < processors ? t_scopeSlots : processors;
}

int QTV_CruncherReportedProcessors() {
  const int over = g_processorOverride.load(std::memory_order_relaxed);
  if (over > 0) return over;
  static const int reported = [] {
    const long n = QTV_OS::CountUsableProcessors();
    return n < 1 ? 1 : static_cast<int>(std::min<long>(n, 1 << 20));
  }();
  return reported;
}

int QTV_CruncherStartupProcessors() {
  const int over = g_processorOverride.load(std::memory_order_relaxed);
  if (over > 0) return std::clamp(over, 1, kThreadCruncherMaxSlots);
  return std::clamp(QTV_OS::GetProcessorCount(), 1, kThreadCruncherMaxSlots);
}

void QTV_CruncherSetProcessorCount(int reported) {
  g_processorOverride.store(reported > 0 ? reported : 0, std::memory_order_relaxed);
}

int QTV_ThreadsForPercent(int percent) {
  const int processors = QTV_CruncherReportedProcessors();
  const int64_t wanted = static_cast<int64_t>(processors) * percent / 100;
  if (wanted > processors) return processors;
  return wanted < 1 ? 1 : static_cast<int>(wanted);
}

int QTV_CruncherRequestedThreads(int percent, int startupCount, int reportedCount) {
  if (percent == 100) return std::clamp(startupCount, 1, kThreadCruncherMaxSlots);
  const int processors = std::max(reportedCount, 1);
  const int64_t wanted = static_cast<int64_t>(processors) * percent / 100;
  if (wanted > processors) return processors;
  return wanted < 1 ? 1 : static_cast<int>(wanted);
}

int QTV_CruncherSplit(int32_t count, int requested, int threadCount, void* data,
                      TThreadCruncherChunk chunks[kThreadCruncherMaxSlots]) {
  if (count < 1) return 0;
  // The items are divided among the slots that will actually run, so that a
  // cruncher with fewer slots than requested does not leave the remainder of
  // the missing slots to its last chunk.
  int slots = std::clamp(std::min(requested, threadCount), 1, kThreadCruncherMaxSlots);
  int32_t perChunk = 1;
  if (count < slots)
    slots = count;
  else
    perChunk = count / slots;
  for (int i = 0; i < slots; ++i) {
    chunks[i].first = i * perChunk;
    chunks[i].end = (i == slots - 1) ? count : (i + 1) * perChunk;
    chunks[i].slotIndex = i;
    chunks[i].slotCount = slots;
    chunks[i].data = data;
  }
  return slots;
}

TThreadCruncher::TThreadCruncher(int threadCount) : state_(new TThreadCruncherState) {
  threadCount_ = 1;
  for (int i = 0; i < threadCount; ++i) {
    TThreadCruncherSlot& slot = state_->slots[i];
    slot.owner = this;
    slot.state = state_;
    if (i == 0) continue;
    // A slot whose thread could not be started is never posted to: the
    // cruncher keeps the slots up to the first failure.
    if (!QTV_LaunchThread(&slot.workerThreadId, &TThreadCruncher::MainThreadFunc, &slot, QTV_THREAD_PRIORITY_HIGHEST,
                          "TThreadCruncher_MainThreadFunc"))
      break;
    threadCount_ = i + 1;
  }
}

TThreadCruncher* TThreadCruncher::Acquire() {
  CruncherPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.lock);
  TThreadCruncher* cruncher = nullptr;
  if (!pool.idle.empty()) {
    cruncher = pool.idle.back();
    pool.idle.pop_back();
  } else {
    cruncher = new TThreadCruncher(QTV_CruncherStartupProcessors());
  }
  cruncher->inUse_ = true;
  return cruncher;
}

void TThreadCruncher::Release(TThreadCruncher* cruncher) {
  if (!cruncher) return;
  CruncherPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.lock);
  cruncher->inUse_ = false;
  pool.idle.push_back(cruncher);
}

int TThreadCruncher::MainThreadFunc(void* slotPointer) {
  TThreadCruncherSlot* slot = static_cast<TThreadCruncherSlot*>(slotPointer);
  TThreadCruncherState* state = slot->state;
  t_workerOf = slot->owner;
  auto posted = [slot] { return slot->untaken.load(std::memory_order_acquire) != 0; };
  int shift = kWorkerMaxShift;  // how far the spin budgets are cut
  bool spin = true;             // false after a run that asked its workers to sleep
  bool started = false;         // whether a post came yet
  while (slot->keepRunning) {
    // Wait for the next post to this slot: spin, then sleep on its mark. The
    // sleeping flag and the mark are both sequentially consistent, so either
    // the caller sees this sleeper and wakes it, or this worker sees the
    // post and does not sleep.
    const auto start = std::chrono::steady_clock::now();
    bool caught = false;
    if (spin && shift < kWorkerMaxShift) {
      slot->spins.fetch_add(1, std::memory_order_relaxed);
      caught = SpinUntil(posted, kWorkerPauseSpin / (1 << shift), kWorkerYieldSpin / (1 << shift));
    }
    if (!caught) {
      slot->sleeping.store(1, std::memory_order_seq_cst);
      while (slot->untaken.load(std::memory_order_seq_cst) == 0) {
        FutexWait(&slot->untaken, 0);
      }
      slot->sleeping.store(0, std::memory_order_relaxed);
      // A sleep the run asked for says nothing of how far apart runs are,
      // nor does the wait for the first post (the pool starts its workers
      // as a run is about to be posted).
      if (spin && started) {
        if (std::chrono::steady_clock::now() - start <= kWorkerYieldSpin)
          shift = 0;
        else
          shift = std::min(shift + kWorkerShiftStep, kWorkerMaxShift);
      }
    } else {
      shift = 0;
    }
    started = true;
    // The post's wish, read before the chunk can be taken (after that, the
    // caller may post the next run).
    spin = slot->sleepAfter.load(std::memory_order_relaxed) == 0;
    // The caller may have taken the chunk meanwhile.
    if (slot->untaken.exchange(0, std::memory_order_acq_rel) != 1) continue;

    try {
      slot->function(slot->chunk);
    } catch (...) {
      slot->error = std::current_exception();
    }
    slot->function = nullptr;
    slot->chunk = nullptr;
    // The last finished slot wakes a sleeping caller. Nothing of the caller's
    // run is touched after this countdown.
    const uint32_t before = state->remaining.fetch_sub(1, std::memory_order_acq_rel);
    if (before == (kCallerSleeping | 1u)) FutexWake(&state->remaining, 1);
  }
  return 0;
}

void TThreadCruncher::Run(int32_t count, TThreadCruncherFunction function, void* data, const char* name,
                          int percent) {
  if (count < 1 || !function) return;

  if (t_workerOf == this || running_.exchange(true, std::memory_order_acq_rel)) {
    std::fputs(kReentryMessage, stderr);
    std::fputc('\n', stderr);
    QTV_OS::ShowError(kReentryMessage);
    QTV_OS::Exit(QTV_kErrorExitCode);
  }

  int requested =
      QTV_CruncherRequestedThreads(percent, QTV_CruncherStartupProcessors(), QTV_CruncherReportedProcessors());
  if (t_scopeSlots > 0 && t_scopeSlots < requested) requested = t_scopeSlots;
  const uint32_t sleepAfter = t_scopeSleep ? 1u : 0u;
  TThreadCruncherChunk chunks[kThreadCruncherMaxSlots];
  activeSlots_ = QTV_CruncherSplit(count, requested, threadCount_, data, chunks);

  // Fill slots 1 and up, post each and wake its worker if it went to sleep;
  // the workers of the slots this run leaves out sleep on.
  TThreadCruncherSlot* slots = state_->slots;
  state_->remaining.store(static_cast<uint32_t>(activeSlots_ - 1), std::memory_order_relaxed);
  for (int i = 1; i < activeSlots_; ++i) {
    // The log names a worker after its job; the logger is asked only when the job changes.
    if (name && slots[i].registeredName != name) {
      QTV_RegisterThreadName(name, slots[i].workerThreadId);
      slots[i].registeredName = name;
    }
    slots[i].chunk = &chunks[i];
    slots[i].function = function;
    slots[i].error = nullptr;
    slots[i].sleepAfter.store(sleepAfter, std::memory_order_relaxed);
  }
  for (int i = 1; i < activeSlots_; ++i) {
    slots[i].untaken.store(1, std::memory_order_seq_cst);
    if (slots[i].sleeping.load(std::memory_order_seq_cst) != 0) {
      slots[i].wakes.fetch_add(1, std::memory_order_relaxed);
      FutexWake(&slots[i].untaken, 1);
    }
  }

  std::exception_ptr callerError;
  try {
    function(&chunks[0]);
  } catch (...) {
    callerError = std::current_exception();
  }

  std::atomic<uint32_t>& remaining = state_->remaining;
  // The chunks no worker has taken within the grace are run here, each once.
  auto allTaken = [slots, this] {
    for (int i = 1; i < activeSlots_; ++i)
      if (slots[i].untaken.load(std::memory_order_relaxed) != 0) return false;
    return true;
  };
  if (activeSlots_ > 1 && !SpinUntil(allTaken, kTakeGrace, kTakeGrace)) {
    for (int i = 1; i < activeSlots_; ++i) {
      if (slots[i].untaken.exchange(0, std::memory_order_acq_rel) != 1) continue;
      try {
        function(&chunks[i]);
      } catch (...) {
        slots[i].error = std::current_exception();
      }
      remaining.fetch_sub(1, std::memory_order_acq_rel);
    }
  }

  // Wait for every other slot, also after an error: the chunks live in this
  // frame and the workers work on the caller's data.
  auto allDone = [&remaining] { return (remaining.load(std::memory_order_acquire) & kCountMask) == 0; };
  if (!SpinUntil(allDone, kCallerPauseSpin, kCallerYieldSpin)) {
    uint32_t value = remaining.fetch_or(kCallerSleeping, std::memory_order_acq_rel) | kCallerSleeping;
    while ((value & kCountMask) != 0) {
      FutexWait(&remaining, value);
      value = remaining.load(std::memory_order_acquire);
    }
  }
  remaining.store(0, std::memory_order_relaxed);

  std::exception_ptr firstError = callerError;
  for (int i = 1; i < activeSlots_; ++i) {
    if (!firstError && slots[i].error) firstError = slots[i].error;
    slots[i].error = nullptr;
  }
  running_.store(false, std::memory_order_release);
  if (firstError) std::rethrow_exception(firstError);
}

TThreadCruncherWaits TThreadCruncher::WorkerWaits(int slot) const {
  if (slot < 1 || slot >= threadCount_) return {};
  const TThreadCruncherSlot& s = state_->slots[slot];
  return {s.spins.load(std::memory_order_relaxed), s.wakes.load(std::memory_order_relaxed),
          s.sleeping.load(std::memory_order_seq_cst) != 0};
}

void QTV_ThreadCrunch(int32_t count, TThreadCruncherFunction function, void* data, const char* name, int percent) {
  if (count < 1 || !function) return;
  TThreadCruncher* cruncher = TThreadCruncher::Acquire();
  struct ReleaseOnExit {
    TThreadCruncher* cruncher;
    ~ReleaseOnExit() { TThreadCruncher::Release(cruncher); }
  } release{cruncher};
  cruncher->Run(count, function, data, name, percent);
}

void QTV_ThreadCrunchWide(int32_t, TThreadCruncherFunction function, void* data, const char* name) {
  QTV_ThreadCrunch(1000000000, function, data, name, 100);
}

namespace {

// The memory service's page touch (QTV_TouchPages) takes long ranges on the
// cruncher's workers: set with this file's static data, so that every
// program linked with the cruncher has it from its start.
void CrunchPageTouchRuns(int32_t count, void (*run)(int32_t first, int32_t end, void* job), void* job) {
  struct Spread {
    void (*run)(int32_t, int32_t, void*);
    void* job;
  } spread{run, job};
  QTV_ThreadCrunch(
      count,
      [](TThreadCruncherChunk* chunk) -> int {
        const Spread& s = *static_cast<const Spread*>(chunk->data);
        s.run(chunk->first, chunk->end, s.job);
        return 0;
      },
      &spread, "TouchPages", 100);
}

[[maybe_unused]] const bool g_pageTouchOnCruncher = (QTV_SetPageTouchSpread(&CrunchPageTouchRuns), true);

}  // namespace
