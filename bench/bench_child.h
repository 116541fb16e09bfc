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

}  // namespace bench
