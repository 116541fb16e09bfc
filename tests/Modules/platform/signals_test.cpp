// The termination signals and the temporary files of whole-file writes: a
// process ended by SIGTERM, SIGINT or SIGHUP in the middle of a write leaves
// neither the temporary file nor a changed target, and a start removes the
// temporary files no process writes any more.
#include <gtest/gtest.h>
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

TEST_F(TerminationSignals, ASignalDuringAWriteLeavesNoTemporaryFileAndTheOldFile) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const fs::path target = folder_ / "project.ternvale";
    std::ofstream(target) << "the saved project";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A process of its own: the handlers, a write under way, then a wait for the signal.
      close(ready[0]);
      QTV_InstallTerminationHandlers();
      QTV_SafeFileWriter writer(target.c_str());
      if (!writer.File()) _exit(2);
      fputs("half of a new project", writer.File());
      fflush(writer.File());
      const char done = 1;
      if (write(ready[1], &done, 1) != 1) _exit(3);
      // sigsuspend rather than pause: a thread checker holds a signal back
      // until the next call it watches, and watches this one.
      sigset_t none;
      sigemptyset(&none);
      for (;;) sigsuspend(&none);
    }
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1) << "the writing process did not start its write";
    close(ready[0]);
    // The write is under way: its temporary file is there.
    bool temporaryThere = false;
    for (const std::string& name : Names()) temporaryThere = temporaryThere || QTV_IsWriteTemporaryName(name.c_str());
    EXPECT_TRUE(temporaryThere);
    ASSERT_EQ(kill(child, signalNumber), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Ended by the signal, as it would have been without the handlers.
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), signalNumber);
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

TEST_F(TerminationSignals, AStartRemovesOnlyTheTemporaryFilesNoProcessWrites) {
  const struct {
    const char* name;
    bool removed;
  } files[] = {
      {"project.ternvale.new-abcdef", true},  // left by a process that was killed outright
      {"Ternvale_v8.ini.new-qwerty", true},
      {"notes.new-abc", false},              // not the writer's name
      {"notes.new-ABCDEF", false},
      {".new-abcdef", false},                // no name before the mark
      {"project.ternvale", false},
  };
  for (const auto& f : files) std::ofstream(folder_ / f.name) << "x";
  // A write under way keeps its file: its lock is held.
  QTV_SafeFileWriter underWay((folder_ / "other.obj").c_str());
  ASSERT_TRUE(underWay.File());
  const std::string underWayName = fs::path(underWay.TemporaryPath()).filename().string();
  // (The lock belongs to the writer's own open file: even this process cannot take it.)
  EXPECT_EQ(QTV_RemoveStaleWriteFiles(folder_.c_str()), 2);
  for (const auto& f : files) EXPECT_EQ(fs::exists(folder_ / f.name), !f.removed) << f.name;
  EXPECT_TRUE(fs::exists(folder_ / underWayName)) << "a write under way lost its file";
  // A link with the writer's name is never followed nor removed.
  fs::create_symlink(folder_ / "project.ternvale", folder_ / "link.new-zzzzzz");
  EXPECT_EQ(QTV_RemoveStaleWriteFiles(folder_.c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.new-zzzzzz"));
}

}  // namespace
