// Whole-file writes through a temporary file beside the target: the target is
// either all new or as it was, whatever fails on the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/QTV_SafeFileWriter.h"

namespace fs = std::filesystem;

namespace {

class SafeFileWriter : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/safe_writer_test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string root_;
};

TEST_F(SafeFileWriter, ReplacesTheWholeFileKeepingItsPermissions) {
  const std::string path = root_ + "settings.ini";
  Write(path, "old contents that are longer than the new ones\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string error = "untouched";
  ASSERT_TRUE(QTV_WriteWholeFileSafely(path.c_str(), "new\n", 4, &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(Read(path), "new\n");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Files(), std::vector<std::string>{"settings.ini"});

  // A new file; then a stream written piece by piece.
  const std::string fresh = root_ + "fresh.txt";
  {
    QTV_SafeFileWriter writer(fresh.c_str());
    ASSERT_NE(writer.File(), nullptr) << writer.Error();
    EXPECT_FALSE(fs::exists(fresh)) << "nothing under the name before the commit";
    fprintf(writer.File(), "%s=%d\n", "a", 1);
    fputs("b=2\n", writer.File());
    EXPECT_TRUE(writer.Commit()) << writer.Error();
  }
  EXPECT_EQ(Read(fresh), "a=1\nb=2\n");
}

TEST_F(SafeFileWriter, ALinkKeepsPointingAtTheRewrittenFile) {
  fs::create_directory(root_ + "real");
  const std::string real = root_ + "real/file.txt";
  Write(real, "old");
  fs::create_symlink(real, root_ + "link.txt");
  ASSERT_TRUE(QTV_WriteWholeFileSafely((root_ + "link.txt").c_str(), "new", 3));
  EXPECT_TRUE(fs::is_symlink(root_ + "link.txt"));
  EXPECT_EQ(Read(real), "new");
}

TEST_F(SafeFileWriter, AbandonedWritesLeaveTheOldFileAndNoTemporaryFile) {
  const std::string path = root_ + "kept.txt";
  Write(path, "old");
  {
    QTV_SafeFileWriter writer(path.c_str());
    ASSERT_NE(writer.File(), nullptr);
    fputs("half of the new", writer.File());
    fflush(writer.File());
    EXPECT_TRUE(fs::exists(writer.TemporaryPath()));
  }  // no commit
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(Files(), std::vector<std::string>{"kept.txt"});

  // No folder to write in: nothing made, the reason told.
  const std::string nowhere = root_ + "missing/file.txt";
  QTV_SafeFileWriter writer(nowhere.c_str());
  EXPECT_EQ(writer.File(), nullptr);
  EXPECT_FALSE(writer.Commit());
  EXPECT_NE(writer.Error().find("cannot create a temporary file beside it"), std::string::npos) << writer.Error();

  // A folder under the name is not replaced.
  fs::create_directory(root_ + "folder");
  QTV_SafeFileWriter folder((root_ + "folder").c_str());
  EXPECT_EQ(folder.File(), nullptr);
  EXPECT_FALSE(folder.Commit());
  EXPECT_TRUE(fs::is_directory(root_ + "folder"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder", "kept.txt"}));
}

// Under a file-size limit the writes fail part way (SIGXFSZ ignored, as a
// program that handles the failure does): the commit fails, the old file
// stays whole and the temporary file is removed.
TEST_F(SafeFileWriter, AWriteThatFailsPartWayKeepsTheOldFile) {
  const std::string path = root_ + "limited.txt";
  const std::string old(600, 'o');
  Write(path, old);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    const std::string large(5000, 'n');
    std::string error;
    const bool written = QTV_WriteWholeFileSafely(path.c_str(), large.data(), large.size(), &error);
    // The failed write's own reason, however much was written after it.
    _exit(written ? 1 : error.empty() ? 2 : error != "a write failed: File too large" ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered success; 2: no reason given; 3: no limit; 4: another reason";
  EXPECT_EQ(Read(path), old);
  EXPECT_EQ(Files(), std::vector<std::string>{"limited.txt"});
}

}  // namespace
