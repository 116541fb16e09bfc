// Running a benchmark, or one side of it, in a child process of the bench;
// and the state of the memory that the sides of a benchmark are handed.
//
// Some conditions are fixed for a whole process once it has started: a
// library reads its environment at start-up (OpenMP's wait policy), or the
// allocator's settings, once made, stay. A benchmark measured under such a
// condition runs in a child: the parent starts this executable again, with
// the benchmark's name as the filter and the variables set, and reports what
// the child measured. Two ways:
//   - the whole benchmark in the child (RunInChild, ReplayChild): the child
//     records each iteration's figures in a file, which the parent reads back
//     and reports as its own iterations. Both run the same fixed number of
//     iterations.
//   - one side in the child (ChildSide, ServeParent): the parent times its
//     own side and, in turn, asks the child through a pipe to time the other
//     one, so that the sides still alternate and neither competes with what
//     the other leaves running.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include "base/QTV_Memory.h"
#include "bench_support.h"

extern char** environ;

namespace bench {

using Environment = std::vector<std::pair<std::string, std::string>>;

inline constexpr char kChildResultVariable[] = "TERNVALE_BENCH_CHILD_RESULT";
inline constexpr char kChildPipeVariable[] = "TERNVALE_BENCH_CHILD_PIPE";
// The child's ends of the pipes of a ChildSide.
inline constexpr int kChildRequestFd = 3;
inline constexpr int kChildReplyFd = 4;

// The file in which this process records its figures, when a parent started
// it to run one whole benchmark; null otherwise.
inline const char* ChildResultPath() {
  const char* path = std::getenv(kChildResultVariable);
  return path && *path ? path : nullptr;
}

// Whether a parent started this process to time one side on request.
inline bool IsSideChild() {
  const char* value = std::getenv(kChildPipeVariable);
  return value && *value;
}

namespace detail {

// Starts this executable with the benchmark `name` as the filter, the
// variables `env` added to this process's environment, its output going
// nowhere and the file actions `extra`; answers the child's id, or 0 with
// `error` set.
inline pid_t SpawnSelf(const std::string& name, const Environment& env, posix_spawn_file_actions_t* actions,
                       std::string& error) {
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& [key, value] : env)
      if (std::strncmp(*e, key.c_str(), key.size()) == 0 && (*e)[key.size()] == '=') replaced = true;
    if (!replaced) variables.emplace_back(*e);
  }
  for (const auto& [key, value] : env) variables.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  char exe[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (length <= 0) {
    error = "cannot find the bench executable";
    return 0;
  }
  exe[length] = 0;
  std::string filter = "--benchmark_filter=^" + name + "(/|$)";
  char* argv[] = {exe, filter.data(), nullptr};

  // The child's own report would interleave with ours: it goes nowhere.
  posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, exe, actions, nullptr, argv, envp.data());
  if (spawned != 0) {
    error = std::string("cannot start a child of the bench: ") + std::strerror(spawned);
    return 0;
  }
  return child;
}

// Waits for the child; true when it ended normally with status 0.
inline bool WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace detail

// In the child of RunInChild: appends one iteration's figures to the result file.
inline void RecordInChild(const std::vector<double>& figures) {
  const char* path = ChildResultPath();
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    for (size_t i = 0; i < figures.size(); ++i) std::fprintf(f, i ? " %.17g" : "%.17g", figures[i]);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

// In the parent: runs the benchmark registered as `name` in a child with the
// variables `env`. Answers the figures the child recorded, one list per
// iteration, or nothing with `error` set.
inline std::vector<std::vector<double>> RunInChild(const std::string& name, const Environment& env,
                                                   std::string& error) {
  std::vector<std::vector<double>> iterations;
  const std::string result = TempPath("ternvale_bench_child_" + std::to_string(getpid()) + ".txt");
  std::remove(result.c_str());
  Environment childEnv = env;
  childEnv.emplace_back(kChildResultVariable, result);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const pid_t child = detail::SpawnSelf(name, childEnv, &actions, error);
  posix_spawn_file_actions_destroy(&actions);
  if (!child) return iterations;
  if (!detail::WaitForChild(child)) {
    error = "the child run of " + name + " failed";
    std::remove(result.c_str());
    return iterations;
  }
  if (FILE* f = std::fopen(result.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof(line), f)) {
      std::istringstream in(line);
      std::vector<double> figures;
      for (double value; in >> value;) figures.push_back(value);
      if (!figures.empty()) iterations.push_back(std::move(figures));
    }
    std::fclose(f);
  }
  std::remove(result.c_str());
  if (iterations.empty()) error = "the child run of " + name + " recorded nothing";
  return iterations;
}

// In the parent: runs the benchmark `name` in a child (see RunInChild) and
// replays the child's iterations as those of `state`: `replay` takes one
// iteration's figures (`figures` of them) and answers its time. A failed
// child run marks the benchmark as skipped; the answer is then false.
template <class Replay>
bool ReplayChild(benchmark::State& state, const std::string& name, const Environment& env, size_t figures,
                 Replay&& replay) {
  std::string error;
  std::vector<std::vector<double>> iterations = RunInChild(name, env, error);
  for (const std::vector<double>& line : iterations)
    if (line.size() != figures) error = "the child run of " + name + " recorded something else";
  if (iterations.empty() || !error.empty()) {
    state.SkipWithError(error.c_str());
    return false;
  }
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(replay(iterations[std::min(i++, iterations.size() - 1)]));
  return true;
}

// In the parent: a child running the benchmark `name` with the variables
// `env`, which times one side whenever it is asked (see ServeParent). Between
// requests the child is stopped, so that nothing it leaves running (threads
// that spin while they wait for more work) competes with the parent's side.
class ChildSide {
 public:
  ChildSide(const std::string& name, const Environment& env) {
    int requests[2] = {-1, -1}, replies[2] = {-1, -1};
    if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
      error_ = "cannot make the pipes to a child";
      for (int fd : {requests[0], requests[1], replies[0], replies[1]})
        if (fd >= 0) close(fd);
      return;
    }
    Environment childEnv = env;
    childEnv.emplace_back(kChildPipeVariable, "1");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requests[0], kChildRequestFd);
    posix_spawn_file_actions_adddup2(&actions, replies[1], kChildReplyFd);
    child_ = detail::SpawnSelf(name, childEnv, &actions, error_);
    posix_spawn_file_actions_destroy(&actions);
    close(requests[0]);
    close(replies[1]);
    request_ = requests[1];
    reply_ = replies[0];
    if (!child_) Close();
  }
  ~ChildSide() {
    Close();
    if (child_) {
      kill(child_, SIGCONT);  // it sees the closed pipe and ends
      detail::WaitForChild(child_);
    }
  }
  ChildSide(const ChildSide&) = delete;
  ChildSide& operator=(const ChildSide&) = delete;

  bool Ok() const { return child_ != 0 && request_ >= 0; }
  const std::string& Error() const { return error_; }

  // Has the child time its side once; answers the figure it gives, or a
  // negative value (with Error() set) when the child is gone.
  double Measure() {
    if (!Ok()) return -1.0;
    kill(child_, SIGCONT);
    const char go = 'g';
    if (write(request_, &go, 1) != 1) return Fail();
    std::string line;
    char c = 0;
    while (line.size() < 64) {
      const ssize_t got = read(reply_, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) return Fail();
      if (c == '\n') break;
      line += c;
    }
    kill(child_, SIGSTOP);
    return std::strtod(line.c_str(), nullptr);
  }

 private:
  double Fail() {
    error_ = "the child side stopped answering";
    Close();
    return -1.0;
  }
  void Close() {
    if (request_ >= 0) close(request_);
    if (reply_ >= 0) close(reply_);
    request_ = reply_ = -1;
  }

  pid_t child_ = 0;
  int request_ = -1;
  int reply_ = -1;
  std::string error_;
};

// In the child of a ChildSide, as the body of its benchmark: answers each of
// the parent's requests with the figure of `measure()`, until the parent
// closes the pipe.
template <class Measure>
void ServeParent(benchmark::State& state, Measure&& measure) {
  for (auto _ : state) {
    char request = 0;
    ssize_t got;
    while ((got = read(kChildRequestFd, &request, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) {
      state.SkipWithError("the parent went away");
      break;
    }
    const double figure = measure();
    char line[64];
    const int n = std::snprintf(line, sizeof(line), "%.17g\n", figure);
    if (write(kChildReplyFd, line, static_cast<size_t>(n)) != n) {
      state.SkipWithError("the parent went away");
      break;
    }
    state.SetIterationTime(figure > 0.0 ? figure : 1e-9);
  }
}

// The state of the memory that a timed side allocates and fills.
//   kCold: fresh pages, first touched in the timed region. Before each such
//          side the allocator hands every whole free page back to the system,
//          so that whatever it hands out next faults in as it is written.
//   kWarm: pages already faulted in. The benchmark runs in a child whose
//          allocator never gives memory back and never maps blocks of their
//          own, so that what a side frees is handed out again resident; an
//          untimed round first faults in what the sides use.
enum class Memory { kCold, kWarm };

inline const char* MemoryName(Memory memory) { return memory == Memory::kCold ? "cold" : "warm"; }

// In the child of a warm run, at the start of the benchmark: the allocator
// keeps what is freed, resident, for the next allocation.
inline void KeepFreedMemory() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// Before a timed side of a cold run that allocates what it fills: every
// whole free page goes back to the system.
inline void ReleaseFreeMemory() { malloc_trim(0); }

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
  double cpuMs = 0;      // the CPU time of the whole child (every thread) during the work
  double processMs = 0;  // from the start of the child process to the end of the work
  double peakMB = 0;     // the child's peak resident set (VmHWM) at the end of the work
  double baseMB = 0;     // its resident set before the work (the program and its libraries)
  double value = 0;      // one number the side answers (a count, to check the work)
  // Its resident set after the work once the allocators gave back what they
  // keep for later (freed large blocks, free heap pages): what the work's
  // result itself holds, plus the program (compare with baseMB).
  double settledMB = 0;
  // Set by the parent: from starting the child to its report (the whole
  // process up to the end of the work, its start-up included).
  double wallMs = 0;
  // Figures the work gives of its own (ChildFigures), e.g. the time of the
  // part of it that counts when it first prepares its input.
  static constexpr int kFigures = 6;
  double figures[kFigures] = {};
};

// The resident sets and CPU times of the two children of a side-by-side run,
// over its iterations: reported as the means ours_peak_MB, ref_peak_MB (each
// child's peak), ours_base_MB, ref_base_MB (before the work), ours_cpu_ms,
// ref_cpu_ms (the CPU time each child spent on its side, every thread of it,
// user and kernel) and cpu_vs_ref, peak_vs_ref. `Add` takes each side's CPU
// time in seconds; by default the whole work's (ChildReport::cpuMs).
struct ChildMemory {
  double oursPeak = 0, refPeak = 0, oursBase = 0, refBase = 0, oursCpu = 0, refCpu = 0;
  void Add(const ChildReport& ours, const ChildReport& ref) { Add(ours, ref, ours.cpuMs * 1e-3, ref.cpuMs * 1e-3); }
  void Add(const ChildReport& ours, const ChildReport& ref, double oursCpuSeconds, double refCpuSeconds) {
    oursPeak += ours.peakMB;
    refPeak += ref.peakMB;
    oursBase += ours.baseMB;
    refBase += ref.baseMB;
    oursCpu += oursCpuSeconds;
    refCpu += refCpuSeconds;
  }
  void Report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    if (n <= 0.0) return;
    state.counters["ours_peak_MB"] = oursPeak / n;
    state.counters["ref_peak_MB"] = refPeak / n;
    state.counters["ours_base_MB"] = oursBase / n;
    state.counters["ref_base_MB"] = refBase / n;
    state.counters["ours_cpu_ms"] = oursCpu / n * 1e3;
    state.counters["ref_cpu_ms"] = refCpu / n * 1e3;
    state.counters["cpu_vs_ref"] = refCpu > 0.0 ? oursCpu / refCpu : 0.0;
    state.counters["peak_vs_ref"] = refPeak > 0.0 ? oursPeak / refPeak : 0.0;
  }
};

// In a child side's work: the figures it reports besides the report's own
// (ChildReport::figures), zero unless set.
inline double* ChildFigures() {
  static double figures[ChildReport::kFigures] = {};
  return figures;
}

// A side's work: the argument the parent passed; answers false on failure
// and may set `value`.
using ChildWork = bool (*)(const std::string& argument, double& value);

namespace detail {
constexpr const char* kChildSide = "TERNVALE_BENCH_CHILD_SIDE";
constexpr const char* kChildArgument = "TERNVALE_BENCH_CHILD_ARGUMENT";
constexpr const char* kChildPipe = "TERNVALE_BENCH_SIDE_REPORT_PIPE";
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
    const double cpuStart = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    report.ok = work(argument ? argument : "", report.value);
    report.workMs = Seconds(start, Clock::now()) * 1e3;
    report.cpuMs = (ProcessCpuSeconds() - cpuStart) * 1e3;
    report.peakMB = PeakMB();
    // The process's own clock: the time since it started.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);  // the clock of the start time below
    QTV_ReleaseKeptMemory();
    malloc_trim(0);
    report.settledMB = ResidentMB();
    std::memcpy(report.figures, ChildFigures(), sizeof(report.figures));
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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string error;
  const Clock::time_point spawned = Clock::now();
  const pid_t pid = detail::SpawnSelf(detail::kChildBenchmark,
                                      {{detail::kChildSide, side},
                                       {detail::kChildArgument, argument},
                                       {detail::kChildPipe, std::to_string(fds[1])}},
                                      &actions, error);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  const bool started = pid > 0;
  if (started) {
    ChildReport received;
    size_t got = 0;
    while (got < sizeof(received)) {
      const ssize_t n = read(fds[0], reinterpret_cast<char*>(&received) + got, sizeof(received) - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    const double wallMs = Seconds(spawned, Clock::now()) * 1e3;
    int status = 0;
    waitpid(pid, &status, 0);
    if (got == sizeof(received) && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      report = received;
      report.wallMs = wallMs;
    }
  }
  close(fds[0]);
  return report;
}

#if TERNVALE_HAS_ASSIMP
// The reference side of the rows that read a file in a fresh process against
// assimp: its ReadFile of the file (the argument) without post-processing,
// the first of the process. Figure 0 is the read's wall time, figure 1 the
// CPU time the process spent meanwhile, in seconds; the value is the number
// of meshes of its scene.
inline constexpr char kAssimpReadFileSide[] = "assimp-read-file";
inline bool AssimpReadFileInChild(const std::string& path, double& value) {
  Assimp::Importer importer;
  const aiScene* scene = nullptr;
  double* figures = ChildFigures();
  figures[0] = TimeSecondsWithCpu([&] { scene = importer.ReadFile(path, 0); }, figures[1]);
  value = scene ? scene->mNumMeshes : 0;
  return scene != nullptr;
}
inline const bool kAssimpReadFileRegistered = RegisterChildSide(kAssimpReadFileSide, &AssimpReadFileInChild);
#endif

}  // namespace bench
