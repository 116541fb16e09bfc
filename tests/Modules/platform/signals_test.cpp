// The termination signals and the temporary files of whole-file writes: a
// process ended by SIGTERM, SIGINT or SIGHUP in the middle of a write leaves
// neither the temporary file nor a changed target.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

#include "files/QTV_SafeFileWriter.h"
#include "platform/QTV_Signals.h"

namespace {

namespace fs = std::filesystem;

class TerminationSignals : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/signals-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path folder_;
};

// The writing process of the test below: this executable started again with
// the target's path and the pipe to report on in its environment. It installs
// the handlers, starts a write, says so and waits for the signal; it never
// runs a test. A process of its own rather than a forked copy: the copy of a
// process with threads runs under a thread checker with signals held back for
// good, and so would never see the signal.
constexpr const char kWriterTarget[] = "TERNVALE_TEST_SIGNAL_WRITER_TARGET";
constexpr const char kWriterReadyFd[] = "TERNVALE_TEST_SIGNAL_WRITER_READY_FD";

class WritingProcess : public testing::Environment {
 public:
  void SetUp() override {
    const char* target = getenv(kWriterTarget);
    const char* readyFd = getenv(kWriterReadyFd);
    if (!target || !readyFd) return;
    const int ready = atoi(readyFd);
    QTV_InstallTerminationHandlers();
    QTV_SafeFileWriter writer(target);
    if (!writer.File()) _exit(2);
    fputs("half of a new project", writer.File());
    fflush(writer.File());
    const char done = 1;
    if (write(ready, &done, 1) != 1) _exit(3);
    close(ready);
    // sigsuspend rather than pause: a thread checker holds a signal back
    // until the next call it watches, and watches this one.
    sigset_t none;
    sigemptyset(&none);
    for (;;) sigsuspend(&none);
  }
};
testing::Environment* const g_writingProcess = testing::AddGlobalTestEnvironment(new WritingProcess);

TEST_F(TerminationSignals, ASignalDuringAWriteLeavesNoTemporaryFileAndTheOldFile) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const fs::path target = folder_ / "project.ternvale";
    std::ofstream(target) << "the saved project";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Everything the started process needs is made before the fork: between
    // the fork and the exec the copy only closes a pipe end and starts it.
    // The started executable is given this test alone, whatever filter or
    // shard this run's variables name: the writing role runs before it.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      if (strncmp(*entry, "GTEST_", 6) != 0) environment.emplace_back(*entry);
    environment.push_back(std::string(kWriterTarget) + "=" + target.string());
    environment.push_back(std::string(kWriterReadyFd) + "=" + std::to_string(ready[1]));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {self, filter.data(), nullptr};
    // The started executable's own lines (the test framework's) are not this test's.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(quiet, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      dup2(quiet, STDOUT_FILENO);
      execve(self, argv, envp.data());
      _exit(127);
    }
    close(quiet);
    close(ready[1]);
    char done = 0;
    const ssize_t readCount = read(ready[0], &done, 1);
    close(ready[0]);
    if (readCount != 1) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "the writing process did not start its write";
    }
    // The write is under way: its temporary file is there.
    bool temporaryThere = false;
    for (const std::string& name : Names()) temporaryThere = temporaryThere || QTV_IsWriteTemporaryName(name.c_str());
    EXPECT_TRUE(temporaryThere);
    ASSERT_EQ(kill(child, signalNumber), 0);
    // The process ends soon after the signal; a generous limit turns a
    // signal it never sees into a failure instead of a test that hangs.
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 120000 && ended == 0; waited += 10) {
      ended = waitpid(child, &status, WNOHANG);
      if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "the writing process did not end on the signal";
    }
    ASSERT_EQ(ended, child);
    // Ended by the signal, as it would have been without the handlers.
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) { EXPECT_EQ(WTERMSIG(status), signalNumber); }
    EXPECT_EQ(Names(), std::vector<std::string>{"project.ternvale"});
    EXPECT_EQ(Read(target), "the saved project");
  }
}

TEST_F(TerminationSignals, AWriteIsListedUntilItEnds) {
  const int before = QTV_CountWritesInProgress();
  {
    QTV_SafeFileWriter committed((folder_ / "a.txt").c_str());
    QTV_SafeFileWriter dropped((folder_ / "b.txt").c_str());
    EXPECT_EQ(QTV_CountWritesInProgress(), before + 2);
    ASSERT_TRUE(committed.File());
    fputs("a", committed.File());
    EXPECT_TRUE(committed.Commit());
    EXPECT_EQ(QTV_CountWritesInProgress(), before + 1);
  }
  EXPECT_EQ(QTV_CountWritesInProgress(), before);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

}  // namespace
