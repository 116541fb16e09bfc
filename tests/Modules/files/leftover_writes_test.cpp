// The record of whole-file writes under way and the start's clean-up: a write
// is entered before its temporary file exists and leaves the record once the
// file is renamed or removed; a start removes a temporary file only where the
// record says a write of the program's made it, beside the file it was for,
// and leaves every file of the user alone, whatever its name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/QTV_SafeFileWriter.h"
#include "qtv_test_config_home.h"

namespace fs = std::filesystem;

namespace {

class LeftoverWrites : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(config_.Root().empty());
    settings_ = fs::path(config_.Root()) / "config" / "Ternvale";
    documents_ = fs::path(config_.Root()) / "documents";
    fs::create_directories(settings_);
    fs::create_directories(documents_);
    ASSERT_EQ(QTV_WriteRecordPath(), (settings_ / "Ternvale_WRITING").string());
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Record() const { return Read(QTV_WriteRecordPath()); }
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A write that a process begins and never ends (it dies as one killed
  // outright would, running nothing more): its temporary file and its entry
  // in the record stay as the writer left them. Answers the file's path.
  static std::string InterruptedWrite(const fs::path& target) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      QTV_SafeFileWriter writer(target.c_str());
      if (!writer.File()) _exit(2);
      fputs("half of the new contents", writer.File());
      fflush(writer.File());
      const std::string& path = writer.TemporaryPath();
      if (write(pipeEnds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(3);
      _exit(0);
    }
    close(pipeEnds[1]);
    std::string path;
    char block[256];
    for (ssize_t got; (got = read(pipeEnds[0], block, sizeof(block))) > 0;) path.append(block, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : "";
  }

  QTV_TestConfigHome config_{"leftover_writes"};
  fs::path settings_, documents_;
};

TEST_F(LeftoverWrites, TheTemporaryNameCarriesTheMarkAndAToken) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"scene.obj.~ternvale-abcdefgh12", true},
      {"/home/u/Documents/a b.ternvale.~ternvale-0123456789", true},
      {"notes.new-backup", false},  // what the writer once made, and a name a person may give
      {"thesis.new-layout", false},
      {"scene.obj.~ternvale-abcdefgh1", false},    // a letter short
      {"scene.obj.~ternvale-abcdefgh123", false},  // one too many
      {"scene.obj.~ternvale-ABCDEFGH12", false},
      {"scene.obj.~ternvale-abcdefgh_2", false},
      {".~ternvale-abcdefgh12", false},  // no name before the mark
      {"/folder/.~ternvale-abcdefgh12", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QTV_IsWriteTemporaryName(c.name), c.temporary) << c.name;
  EXPECT_FALSE(QTV_IsWriteTemporaryName(nullptr));

  QTV_SafeFileWriter writer((documents_ / "scene.obj").c_str());
  ASSERT_NE(writer.File(), nullptr) << writer.Error();
  EXPECT_TRUE(QTV_IsWriteTemporaryName(writer.TemporaryPath().c_str())) << writer.TemporaryPath();
  EXPECT_EQ(fs::path(writer.TemporaryPath()).parent_path(), documents_);
}

TEST_F(LeftoverWrites, AWriteIsInTheRecordOnlyWhileItIsUnderWay) {
  const fs::path target = documents_ / "line\nbreak and \\ back.txt";
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    {
      QTV_SafeFileWriter writer(target.c_str());
      ASSERT_NE(writer.File(), nullptr) << writer.Error();
      const std::string token = writer.TemporaryPath().substr(writer.TemporaryPath().size() - 10);
      EXPECT_EQ(Record(), token + " " + documents_.string() + "/line\\nbreak and \\\\ back.txt\n");
      fputs("new", writer.File());
      if (commit) {
        EXPECT_TRUE(writer.Commit()) << writer.Error();
        EXPECT_FALSE(fs::exists(QTV_WriteRecordPath())) << Record();
      }
    }
    // The last write out, the record goes with its last entry.
    EXPECT_FALSE(fs::exists(QTV_WriteRecordPath())) << Record();
  }
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Names(documents_), std::vector<std::string>{target.filename().string()});

  // Two writes at once, ended in the other order: each takes out its own line.
  auto first = std::make_unique<QTV_SafeFileWriter>((documents_ / "a.txt").c_str());
  auto second = std::make_unique<QTV_SafeFileWriter>((documents_ / "b.txt").c_str());
  ASSERT_NE(first->File(), nullptr);
  ASSERT_NE(second->File(), nullptr);
  const std::string secondLine = second->TemporaryPath().substr(second->TemporaryPath().size() - 10) + " " +
                                 (documents_ / "b.txt").string() + "\n";
  EXPECT_EQ(Record().size(), 2 * secondLine.size()) << Record();
  first.reset();
  EXPECT_EQ(Record(), secondLine);
  second.reset();
  EXPECT_FALSE(fs::exists(QTV_WriteRecordPath()));

  // A name relative to the working folder is recorded from the root.
  const fs::path working = fs::current_path();
  fs::current_path(documents_);
  {
    QTV_SafeFileWriter relative("relative.txt");
    ASSERT_NE(relative.File(), nullptr);
    EXPECT_EQ(Record().substr(11), (fs::canonical(documents_) / "relative.txt").string() + "\n");
  }
  fs::current_path(working);
  EXPECT_FALSE(fs::exists(QTV_WriteRecordPath()));

  // Without a settings folder no record is kept, and the write goes ahead.
  fs::remove_all(settings_);
  EXPECT_TRUE(QTV_WriteWholeFileSafely((documents_ / "c.txt").c_str(), "c", 1));
  EXPECT_EQ(Read(documents_ / "c.txt"), "c");
  EXPECT_FALSE(fs::exists(settings_));
  EXPECT_EQ(QTV_RemoveLeftoverWrites(), 0);
}

// The user's files in the documents, home and settings folders named as
// writes' temporary files were or are, beside what a write that never ended
// left: the start removes that alone.
TEST_F(LeftoverWrites, TheStartRemovesOnlyWhatTheRecordSaysAWriteLeft) {
  const fs::path home = fs::path(config_.Root());
  const std::vector<fs::path> users = {
      documents_ / "notes.new-backup",  documents_ / "thesis.new-layout", home / "plan.new-design",
      settings_ / "Ternvale_v8.ini.new-abcdef",
      // The mark's look, but no write of the program's made them.
      documents_ / "scene.obj.~ternvale-abcdefgh12", home / "draft.txt.~ternvale-0000000000",
      settings_ / "Ternvale_v8.ini.~ternvale-zzzzzzzzzz",
  };
  for (const fs::path& path : users) std::ofstream(path) << "the user's";
  std::ofstream(documents_ / "work.ternvale") << "the saved project";
  const std::string leftover = InterruptedWrite(documents_ / "work.ternvale");
  ASSERT_FALSE(leftover.empty());
  ASSERT_TRUE(fs::exists(leftover));
  // A write under way in this process: locked, so kept with its entry.
  QTV_SafeFileWriter underWay((documents_ / "other.obj").c_str());
  ASSERT_NE(underWay.File(), nullptr);
  // Entries that name a file no longer there, a link under the name, and a
  // line cut short by a process that died while it wrote it.
  const std::string recorded = Record();
  fs::create_symlink(documents_ / "work.ternvale", documents_ / "linked.txt.~ternvale-llllllllll");
  std::ofstream(QTV_WriteRecordPath(), std::ios::app)
      << "gggggggggg " << (documents_ / "gone.txt").string() << "\n"
      << "llllllllll " << (documents_ / "linked.txt").string() << "\n"
      << "abcdefgh12 " << (documents_ / "scene.obj").string();

  EXPECT_EQ(QTV_RemoveLeftoverWrites(), 1);
  EXPECT_FALSE(fs::exists(leftover)) << leftover;
  for (const fs::path& path : users) EXPECT_EQ(Read(path), "the user's") << path;
  EXPECT_EQ(Read(documents_ / "work.ternvale"), "the saved project");
  EXPECT_TRUE(fs::is_symlink(documents_ / "linked.txt.~ternvale-llllllllll"));
  EXPECT_TRUE(fs::exists(underWay.TemporaryPath())) << "a write under way lost its file";
  // Only the write under way is left in the record.
  const std::string underWayLine = underWay.TemporaryPath().substr(underWay.TemporaryPath().size() - 10) + " " +
                                   (documents_ / "other.obj").string() + "\n";
  EXPECT_NE(recorded.find(underWayLine), std::string::npos) << recorded;
  EXPECT_EQ(Record(), underWayLine);
  // A second start finds nothing more to do.
  EXPECT_EQ(QTV_RemoveLeftoverWrites(), 0);
  EXPECT_TRUE(underWay.Commit()) << underWay.Error();
  EXPECT_FALSE(fs::exists(QTV_WriteRecordPath()));
}

// A leftover whose lock another process holds is a write under way there.
TEST_F(LeftoverWrites, AFileWhoseLockIsHeldIsKept) {
  const std::string leftover = InterruptedWrite(documents_ / "held.txt");
  ASSERT_FALSE(leftover.empty());
  const int fd = open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  // Another open file of it: its lock is another process's as far as flock goes.
  EXPECT_EQ(QTV_RemoveLeftoverWrites(), 0);
  EXPECT_TRUE(fs::exists(leftover));
  close(fd);
  EXPECT_EQ(QTV_RemoveLeftoverWrites(), 1);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(QTV_WriteRecordPath()));
}

}  // namespace
