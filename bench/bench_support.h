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

// A file name in the temporary folder ($TMPDIR, else /tmp).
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

// ---------------------------------------------------------------------------
// Sides in a fresh process. Work that must be measured from a clean start
// (time and peak memory of a whole load) runs in a child process: this
// benchmark executable started again, with the side's name in its
// environment, running only that side once and reporting over a pipe before
// it exits (its teardown is not timed). A fork without exec would share the
// parent's heap and find no worker threads behind the parent's thread pools.
//
//   // at namespace scope of the benchmark file, once per side:
//   const bool kRegistered = bench::RegisterChildSide("obj-ours", &LoadOurs);
//   // in the benchmark:
//   bench::ChildReport report = bench::RunChildSide("obj-ours", path);

// What a child side reports.
struct ChildReport {
  bool ok = false;       // the child ran the side and the side succeeded
  double workMs = 0;     // the side's own work, timed inside the child
  double processMs = 0;  // from the start of the child process to the end of the work
  double peakMB = 0;     // the child's peak resident set (VmHWM) at the end of the work
  double baseMB = 0;     // its resident set before the work (the program and its libraries)
  double value = 0;      // one number the side answers (a count, to check the work)
};

// A side's work: the argument the parent passed; answers false on failure
// and may set `value`.
using ChildWork = bool (*)(const std::string& argument, double& value);

namespace detail {
constexpr const char* kChildSide = "TERNVALE_BENCH_CHILD_SIDE";
constexpr const char* kChildArgument = "TERNVALE_BENCH_CHILD_ARGUMENT";
constexpr const char* kChildPipe = "TERNVALE_BENCH_CHILD_PIPE";
constexpr const char* kChildBenchmark = "TernvaleBenchChildSide";
}  // namespace detail

// In a child started for `side`, registers the one benchmark that runs the
// work and reports; elsewhere registers nothing. Answers whether it did.
inline bool RegisterChildSide(const char* side, ChildWork work) {
  const char* wanted = std::getenv(detail::kChildSide);
  if (!wanted || std::strcmp(wanted, side) != 0) return false;
  benchmark::RegisterBenchmark(detail::kChildBenchmark, [work](benchmark::State& state) {
    for (auto _ : state) {
    }
    ChildReport report;
    const char* argument = std::getenv(detail::kChildArgument);
    report.baseMB = ResidentMB();
    const Clock::time_point start = Clock::now();
    report.ok = work(argument ? argument : "", report.value);
    report.workMs = Seconds(start, Clock::now()) * 1e3;
    report.peakMB = PeakMB();
    // The process's own clock: the time since it started.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);  // the clock of the start time below
    double startedSeconds = 0;
    if (FILE* f = std::fopen("/proc/self/stat", "r")) {
      // Field 22 is the start time in clock ticks since boot (10 ms steps).
      char buffer[1024];
      const size_t got = std::fread(buffer, 1, sizeof(buffer) - 1, f);
      buffer[got] = 0;
      const char* p = std::strrchr(buffer, ')');
      for (int field = 2; p && field < 22; ++field) p = std::strchr(p + 1, ' ');
      if (p) startedSeconds = std::atof(p + 1) / static_cast<double>(sysconf(_SC_CLK_TCK));
      std::fclose(f);
    }
    if (startedSeconds > 0) report.processMs = (now.tv_sec + now.tv_nsec * 1e-9 - startedSeconds) * 1e3;
    const char* pipe = std::getenv(detail::kChildPipe);
    const int fd = pipe ? std::atoi(pipe) : -1;
    if (fd >= 0 && write(fd, &report, sizeof(report)) != static_cast<ssize_t>(sizeof(report))) report.ok = false;
    _exit(report.ok ? 0 : 1);
  })->Iterations(1);
  return true;
}

// Starts this executable as a child for `side` with `argument`, waits for it
// and answers its report (ok false when it could not be started or failed).
inline ChildReport RunChildSide(const std::string& side, const std::string& argument) {
  ChildReport report;
  int fds[2];
  if (pipe(fds) != 0) return report;
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TERNVALE_BENCH_CHILD_", 21) != 0) variables.emplace_back(*e);
  variables.push_back(std::string(detail::kChildSide) + "=" + side);
  variables.push_back(std::string(detail::kChildArgument) + "=" + argument);
  variables.push_back(std::string(detail::kChildPipe) + "=" + std::to_string(fds[1]));
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = std::string("--benchmark_filter=^") + detail::kChildBenchmark + "/";
  std::string format = "--benchmark_format=console";
  char* argv[] = {exe.data(), filter.data(), format.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The child's output would interleave with the parent's table.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (started == 0) {
    ChildReport received;
    size_t got = 0;
    while (got < sizeof(received)) {
      const ssize_t n = read(fds[0], reinterpret_cast<char*>(&received) + got, sizeof(received) - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (got == sizeof(received) && WIFEXITED(status) && WEXITSTATUS(status) == 0) report = received;
  }
  close(fds[0]);
  return report;
}

}  // namespace bench
