// Runs of the built ternvale executable as a subprocess: a sandbox of
// folders per test (home, settings, documents, temporary), the environment
// that points the program there, and the run's exit code and output.
//
// A run whose environment sets a TERNVALE_TEST_* variable (TERNVALE_TEST_AUTOCLOSE,
// set by default, and its friends: see tests/programs/driver/QTV_TestDriver.h)
// runs the program's test build, bin/ternvale_driven or bin/varnock_driven, in
// place of the program named: the same program with the test driver, which
// reads those variables. A run without any (unset TERNVALE_TEST_AUTOCLOSE) is
// the program itself, which reads none of them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Logger.h"

extern char** environ;

namespace ternvale_program {

namespace fs = std::filesystem;

inline const std::string kBinDir = TERNVALE_BIN_DIR;
inline const std::string kProperFolderText =
    "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
    "sub-folders, including one called 'Data'.";
// A run that hangs is ended after this long; it is a guard against a stuck test, not a measure.
inline constexpr auto kRunLimit = std::chrono::seconds(120);

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The log as written (every byte passes the logger's substitution).
inline std::string DecodeLog(const std::string& stored) {
  unsigned char inverse[256];
  for (int c = 0; c < 256; ++c) inverse[QTV_Logger_EncodeChar(static_cast<unsigned char>(c))] = static_cast<unsigned char>(c);
  std::string out(stored);
  for (char& c : out) c = static_cast<char>(inverse[static_cast<unsigned char>(c)]);
  return out;
}

// Script steps that answer the import window which a file of a kind with
// options opens when it is named at start-up or dropped: its OK pressed once
// it shows (the press waits for its button), then waits until the window is
// gone, the import done and the canvas has drawn what it left.
inline constexpr const char* kPressImportOK = "press OK\nwaitfor nodialog\nwaitsettled\n";

// Starts openbox on the display, its output in <root>/openbox.log and its
// settings below <root>/home; the child's process id, or 0 with why not.
inline pid_t StartOpenbox(const fs::path& root, std::string& why) {
  std::string openbox;
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (access((std::string(folder) + "openbox").c_str(), X_OK) == 0) openbox = std::string(folder) + "openbox";
  if (openbox.empty()) {
    why = "no window manager runs and none can be started (Debian package openbox)";
    return 0;
  }
  const std::string log = (root / "openbox.log").string(), home = (root / "home").string();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("HOME", home.c_str(), 1);
    execl(openbox.c_str(), openbox.c_str(), "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) why = std::string("openbox could not be started: ") + std::strerror(errno);
  return child > 0 ? child : 0;
}

inline bool HasDisplay() {
  const char* display = getenv("DISPLAY");
  return display && *display;
}

struct Process {
  pid_t pid = -1;
  fs::path out, err;
};

struct Result {
  int exitCode = -1000;  // the exit status, or -signal
  std::string out, err;
};

// A fresh sandbox of folders and the environment that points the program at them.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* sub : {"home", "config", "documents", "tmp"}) fs::create_directories(root_ / sub);
    env_["HOME"] = (root_ / "home").string();
    env_["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env_["XDG_DOCUMENTS_DIR"] = (root_ / "documents").string();
    env_["TMPDIR"] = (root_ / "tmp").string();
    env_["TERNVALE_TEST_AUTOCLOSE"] = "1";
  }
  void TearDown() override {
    for (const Process& p : running_) {
      if (p.pid > 0 && kill(p.pid, 0) == 0) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
      }
    }
    fs::remove_all(root_);
  }

  fs::path SettingsFile() const { return root_ / "config" / "Ternvale" / "Ternvale_v8.ini"; }
  fs::path LogFile() const { return root_ / "documents" / "Ternvale-Log.txt"; }

  // A copy of the program in its own folder; `dataFolder` names the copied data folder
  // (empty: none), which gets the marker and the pack as asked.
  std::string InstallCopy(const std::string& dataFolder, bool marker, bool pack, const std::string& packName = "Graphics.dat") {
    const fs::path folder = root_ / "program";
    fs::create_directories(folder);
    fs::copy_file(kBinDir + "/ternvale", folder / "ternvale", fs::copy_options::overwrite_existing);
    if (!dataFolder.empty()) {
      fs::create_directories(folder / dataFolder);
      if (marker) fs::copy_file(kBinDir + "/Data/anchor.dat", folder / dataFolder / "anchor.dat");
      if (pack) fs::copy_file(kBinDir + "/Data/Graphics.dat", folder / dataFolder / packName);
      if (marker) fs::copy(kBinDir + "/Data/BrushShapes", folder / dataFolder / "BrushShapes", fs::copy_options::recursive);
    }
    return (folder / "ternvale").string();
  }

  Process Start(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extraEnv = {}, const std::vector<std::string>& unset = {}) {
    static int serial = 0;
    Process p;
    p.out = root_ / ("run" + std::to_string(serial) + ".out");
    p.err = root_ / ("run" + std::to_string(serial++) + ".err");
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const char* eq = strchr(*e, '=');
      if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : env_) env[k] = v;
    for (const auto& [k, v] : extraEnv) env[k] = v;
    for (const std::string& k : unset) env.erase(k);
    std::vector<std::string> envStrings, argStrings = {ProgramFor(program, env)};
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> envp, argv;
    for (std::string& s : envStrings) envp.push_back(s.data());
    for (std::string& s : argStrings) argv.push_back(s.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const std::string outPath = p.out.string(), errPath = p.err.string(), workDir = root_.string();

    p.pid = fork();
    if (p.pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0) _exit(127);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    running_.push_back(p);
    return p;
  }

  // The executable that runs `program` in the environment: the test build
  // beside it when a test variable is set (copied beside a copy of the
  // program the test made), else the program itself; always the program
  // itself once a test sets `programItself_`.
  std::string ProgramFor(const std::string& program, const std::map<std::string, std::string>& env) const {
    if (programItself_) return program;
    const bool driven = std::any_of(env.begin(), env.end(), [](const auto& entry) {
      return entry.first.rfind("TERNVALE_TEST_", 0) == 0;
    });
    return driven ? TestBuildOf(program) : program;
  }
  // The test build beside the program `program` names (bin/ternvale or
  // bin/varnock, or a copy the test made, beside which it is copied); any
  // other program as it is.
  static std::string TestBuildOf(const std::string& program) {
    const fs::path path(program);
    const std::string name = path.filename().string();
    if (name != "ternvale" && name != "varnock") return program;
    const fs::path testBuild = path.parent_path() / (name + "_driven");
    std::error_code error;
    if (!fs::exists(testBuild)) fs::copy_file(kBinDir + "/" + name + "_driven", testBuild, error);
    return testBuild.string();
  }

  static Result Wait(const Process& p) {
    Result r;
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    while (waitpid(p.pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, &status, 0);
        ADD_FAILURE() << "the program did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.out = ReadFile(p.out);
    r.err = ReadFile(p.err);
    return r;
  }

  Result Run(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& extraEnv = {}, const std::vector<std::string>& unset = {}) {
    return Wait(Start(program, args, extraEnv, unset));
  }

  // Waits until the process printed its ready line; false when it ended first.
  static bool WaitUntilReady(const Process& p) {
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < limit) {
      if (ReadFile(p.out).find("Ternvale ready") != std::string::npos) return true;
      int status;
      if (waitpid(p.pid, &status, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A run driven by the test build's script: one step a line (see the test
  // driver, tests/programs/driver: wait, key, keygap, focus, dialog, click, arm, throw, ...).
  // `args` are the program's arguments (a file to open at start-up).
  Result RunScript(const std::string& script, const std::map<std::string, std::string>& extraEnv = {},
                   const std::vector<std::string>& args = {}) {
    static int serial = 0;
    const fs::path file = root_ / ("script" + std::to_string(serial++) + ".txt");
    std::ofstream(file) << script;
    std::map<std::string, std::string> env = extraEnv;
    env["TERNVALE_TEST_SCRIPT"] = file.string();
    return Run(kBinDir + "/ternvale", args, env);
  }
  fs::path DocumentsFolder() const { return root_ / "documents"; }

  fs::path root_;
  std::map<std::string, std::string> env_;
  std::vector<Process> running_;
  bool programItself_ = false;
};

#define REQUIRE_DISPLAY() \
  if (!HasDisplay()) GTEST_SKIP() << "needs a display (the test runner provides one with xvfb-run)"

}  // namespace ternvale_program
