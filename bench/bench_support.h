// What the benchmarks share: the wall clock, a pair of sides timed alternately
// in one benchmark run, the counters that report them, the temporary folder,
// the process's peak memory, and sides run in a fresh process of their own.
//
// A pair compares our code with one other side and reports one ratio:
//   vs_ref           our time / the time of a same-work reference (a plain
//                    loop, the C library, zlib, assimp, OpenMP, std::string,
//                    ...); below 1: ours is faster.
//   vs_floor         our time / a floor: the least work that touches the same
//                    data (reads it once, or writes the same bytes unencoded);
//                    1 would be free work on top of that traffic. Ours can
//                    beat it when it runs on more threads than the floor or
//                    writes fewer (compressed) bytes.
//   speedup_threads  single-threaded time / threaded time of the same work;
//                    above 1: the threads help.
// beside each side's mean time: ours_<unit> with ref_<unit> or floor_<unit>,
// or threads_<unit> with single_<unit> (per iteration, or per item where the
// name ends in _per_<item>), or the sides' rates ours_MBps with ref_MBps or
// floor_MBps. A pair with a phase name ("write", "read") puts it in front of
// its counters: write_vs_floor, write_ours_MBps, ...
//
// The sides alternate (ours, other, ours, other, ...), so that neither reads
// caches the other one left warm more often than the other way round. Paired
// benchmarks run with manual time set to our side's time: the Time column (and
// any items or bytes per second) is ours alone.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Runs work once and answers its wall time in seconds.
template <class Work>
double TimeSeconds(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return Seconds(start, Clock::now());
}

// The CPU time this process has spent so far, every thread of it, user and
// kernel time both, in seconds.
inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs work once; answers its wall time in seconds and sets `cpuSeconds` to
// the CPU time the whole process spent meanwhile (its worker threads too).
template <class Work>
double TimeSecondsWithCpu(Work&& work, double& cpuSeconds) {
  const double cpuStart = ProcessCpuSeconds();
  const double wall = TimeSeconds(work);
  cpuSeconds = ProcessCpuSeconds() - cpuStart;
  return wall;
}

// What our side is compared with; it names the other side and the ratio.
enum class Versus { kRef, kFloor, kSingleThread };

enum class Unit { kNs, kUs, kMs };

class Pair {
 public:
  explicit Pair(Versus versus, std::string phase = std::string()) : versus_(versus), phase_(std::move(phase)) {
    if (!phase_.empty()) phase_ += '_';
  }

  // One round: ours, then the other side; the iteration's manual time is ours.
  template <class Ours, class Other>
  void Round(benchmark::State& state, Ours&& ours, Other&& other) {
    const double s = TimeOurs(ours);
    TimeOther(other);
    state.SetIterationTime(s);
  }

  // The two sides timed one at a time, for rounds with untimed work around
  // them; each answers the time it added. The caller sets the iteration time.
  template <class Work>
  double TimeOurs(Work&& work) {
    const double s = TimeSeconds(work);
    ours_ += s;
    return s;
  }
  template <class Work>
  double TimeOther(Work&& work) {
    const double s = TimeSeconds(work);
    other_ += s;
    return s;
  }
  void AddOurs(double seconds) { ours_ += seconds; }
  void AddOther(double seconds) { other_ += seconds; }

  double OursSeconds() const { return ours_; }
  double OtherSeconds() const { return other_; }

  // Each side's mean time per iteration in unit, and the ratio.
  void ReportTimes(benchmark::State& state, Unit unit) const { ReportTimesPer(state, unit, 1.0, nullptr); }

  // Each side's mean time per item, `items` of them per iteration (the
  // counters end in _per_<item>), and the ratio.
  void ReportTimesPer(benchmark::State& state, Unit unit, double items, const char* item) const {
    const double count = static_cast<double>(state.iterations()) * items;
    if (count <= 0.0) return;
    const double scale = unit == Unit::kNs ? 1e9 : unit == Unit::kUs ? 1e6 : 1e3;
    std::string suffix = unit == Unit::kNs ? "_ns" : unit == Unit::kUs ? "_us" : "_ms";
    if (item) suffix += std::string("_per_") + item;
    Set(state, OursName() + suffix, ours_ / count * scale);
    Set(state, OtherName() + suffix, other_ / count * scale);
    ReportRatio(state);
  }

  // Each side's rate in MB/s for `megabytes` per iteration, and the ratio.
  void ReportRates(benchmark::State& state, double megabytes) const {
    const double total = megabytes * static_cast<double>(state.iterations());
    Set(state, OursName() + "_MBps", ours_ > 0.0 ? total / ours_ : 0.0);
    Set(state, OtherName() + "_MBps", other_ > 0.0 ? total / other_ : 0.0);
    ReportRatio(state);
  }

  void ReportRatio(benchmark::State& state) const {
    switch (versus_) {
      case Versus::kRef:
        Set(state, phase_ + "vs_ref", other_ > 0.0 ? ours_ / other_ : 0.0);
        break;
      case Versus::kFloor:
        Set(state, phase_ + "vs_floor", other_ > 0.0 ? ours_ / other_ : 0.0);
        break;
      case Versus::kSingleThread:
        Set(state, phase_ + "speedup_threads", ours_ > 0.0 ? other_ / ours_ : 0.0);
        break;
    }
  }

 private:
  std::string OursName() const { return phase_ + (versus_ == Versus::kSingleThread ? "threads" : "ours"); }
  std::string OtherName() const {
    return phase_ + (versus_ == Versus::kRef ? "ref" : versus_ == Versus::kFloor ? "floor" : "single");
  }
  // Averaged over the benchmark's threads, so a threaded run reports per-thread values.
  static void Set(benchmark::State& state, const std::string& name, double value) {
    state.counters[name] = benchmark::Counter(value, benchmark::Counter::kAvgThreads);
  }

  Versus versus_;
  std::string phase_;
  double ours_ = 0.0;
  double other_ = 0.0;
};

// Runs both sides once untimed (caches, branch history and the buffers' pages
// warm), then one side after the other, in alternating order from round to
// round so that neither always runs in the state the other leaves behind.
template <class Ours, class Other>
void AlternatingRounds(benchmark::State& state, Pair& pair, Ours&& ours, Other&& other) {
  ours();
  other();
  int64_t round = 0;
  for (auto _ : state) {
    double s;
    if (round++ % 2 == 0) {
      s = pair.TimeOurs(ours);
      pair.TimeOther(other);
    } else {
      pair.TimeOther(other);
      s = pair.TimeOurs(ours);
    }
    state.SetIterationTime(s);
  }
}

// A file name in the temporary folder ($TMPDIR, else /tmp).
// A file of the repository's test data (tests/data). A missing one ends the run
// with its path: a benchmark on no data would report a meaningless time.
inline std::string DataFile(const char* relative) {
  const std::string path = std::string(TERNVALE_TESTDATA) + relative;
  if (access(path.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "benchmark data file missing: %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

inline std::string TempPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

// Resets the process's peak resident set (Linux 4.0 and later), so that
// PeakMB answers the peak since the reset.
inline void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The peak resident set in MB.
inline double PeakMB() {
  double kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
  }
  return kb / 1024.0;
}

// The resident set now, in MB.
inline double ResidentMB() {
  double kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
  }
  return kb / 1024.0;
}

// Gives the heap's free pages back to the system, so that the next large
// allocations start on fresh pages (a cold run pays their first touch).
inline void ReleaseFreeHeapPages() { malloc_trim(0); }

}  // namespace bench
