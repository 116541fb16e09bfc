// The application's event filter chain in the running program (under a
// display, e.g. xvfb-run): 10,000 motion events over a program panel with the
// chain in front, against the toolkit's dispatch of the same events to a
// handler that does nothing (the chain switched off), at logging level 0.
// And the CPU time an idle program uses over 10 s.
//
// Both run the program's test build beside this executable (ternvale_driven,
// the program with the test driver) through its script (TERNVALE_TEST_AUTOCLOSE,
// TERNVALE_TEST_SCRIPT) in a sandbox of folders.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kEvents = 10000;
constexpr int kRounds = 20;

std::string ProgramPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "ternvale_driven";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A sandboxed run of the program with a script; answers its pid (-1 when it did not start).
pid_t StartProgram(const std::string& folder, const std::string& script) {
  for (const char* sub : {"", "/home", "/config", "/documents", "/tmp"}) mkdir((folder + sub).c_str(), 0700);
  std::ofstream(folder + "/script.txt") << script;
  const std::string program = ProgramPath();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (folder + "/documents").c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    setenv("TERNVALE_TEST_AUTOCLOSE", "1", 1);
    setenv("TERNVALE_TEST_SCRIPT", (folder + "/script.txt").c_str(), 1);
    if (!freopen((folder + "/out.txt").c_str(), "w", stdout) || !freopen((folder + "/err.txt").c_str(), "w", stderr))
      _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool WaitForText(const std::string& file, const std::string& text, int seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < limit) {
    if (ReadText(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void EndProgram(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// User and system CPU seconds of a process (/proc/<pid>/stat, fields 14 and 15).
double CpuSeconds(pid_t pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool HasDisplay(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  state.SkipWithError("needs a display (run under xvfb-run)");
  return false;
}

void BM_EventFilterChain(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  const std::string folder = bench::TempPath("ternvale-filter-bench-" + std::to_string(getpid()));
  const pid_t pid = StartProgram(folder, "panel\nwait 200\nfilterbench " + std::to_string(kEvents) + " " +
                                             std::to_string(kRounds) + "\n");
  const bool done = WaitForText(folder + "/out.txt", "Filter bench", 60) &&
                    [&] {
                      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                      std::string out;
                      do {
                        out = ReadText(folder + "/out.txt");
                        size_t n = 0;
                        for (size_t at = out.find("Filter bench"); at != std::string::npos; at = out.find("Filter bench", at + 1)) ++n;
                        if (n >= static_cast<size_t>(kRounds)) return true;
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                      } while (std::chrono::steady_clock::now() < limit);
                      return false;
                    }();
  const std::string out = ReadText(folder + "/out.txt");
  EndProgram(pid);
  if (!done) {
    state.SkipWithError("the program did not report its rounds");
    return;
  }
  std::vector<std::pair<double, double>> rounds;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("Filter bench ");
    double ours = 0, ref = 0;
    if (at != std::string::npos && sscanf(line.c_str() + at, "Filter bench %lf %lf", &ours, &ref) == 2)
      rounds.emplace_back(ours, ref);
  }
  bench::Pair pair(bench::Versus::kRef);
  size_t next = 0;
  for (auto _ : state) {
    const auto& [ours, ref] = rounds[next++ % rounds.size()];
    pair.AddOurs(ours);
    pair.AddOther(ref);
    state.SetIterationTime(ours);
  }
  pair.ReportTimesPer(state, bench::Unit::kNs, kEvents, "event");
}
BENCHMARK(BM_EventFilterChain)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMicrosecond);

// An idle program over 10 s after its ready signal: the share of one core it uses (goal below 1 %).
void BM_IdleProgramCpu(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  for (auto _ : state) {
    const std::string folder = bench::TempPath("ternvale-idle-bench-" + std::to_string(getpid()));
    const pid_t pid = StartProgram(folder, "wait 2000\nwait 11000\n");
    if (!WaitForText(folder + "/out.txt", "Ternvale ready", 60)) {
      EndProgram(pid);
      state.SkipWithError("the program did not get ready");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start-up's own work
    const double before = CpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = CpuSeconds(pid) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EndProgram(pid);
    state.SetIterationTime(wall);
    state.counters["idle_cpu_percent_of_core"] = 100.0 * cpu / wall;
  }
}
BENCHMARK(BM_IdleProgramCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
