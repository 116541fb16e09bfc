// The program under a file-size limit (ulimit -f, whose SIGXFSZ the program
// ignores so that writes fail instead): the start says that the temporary
// folder could not be written rather than blaming the installation, and a
// settings file that cannot be saved is reported once.
#include <fstream>
#include <string>

#include "program_runner.h"

namespace ternvale_program {
namespace {

class FileSizeLimitTest : public ProgramTest {
 protected:
  // The program (its test build: the boxes are answered) started by the
  // shell under a limit of `blocks` blocks (512 bytes in Debian's sh, 1024 in bash).
  Result RunLimited(int blocks) {
    return Run("/bin/sh", {"-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\"",
                           TestBuildOf(kBinDir + "/ternvale")});
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// The interface graphics are unpacked to the temporary folder at start-up;
// their largest file is more than a kilobyte.
TEST_F(FileSizeLimitTest, TheStartSaysTheTemporaryFolderCouldNotBeWritten) {
  REQUIRE_DISPLAY();
  const Result r = RunLimited(1);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Box [Error...]: The interface graphics of "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("could not be unpacked: the temporary folder " + (root_ / "tmp").string()), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("could not be written (File too large)."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("out of date"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Ternvale ready"), std::string::npos);
}

// A settings file larger than the limit: the start's save, the exit's save
// and the engine's last save all fail alike, and one box says so.
TEST_F(FileSizeLimitTest, ASettingsFileThatCannotBeSavedIsReportedOnce) {
  REQUIRE_DISPLAY();
  fs::create_directories(SettingsFile().parent_path());
  std::ofstream settings(SettingsFile());
  for (int i = 0; i < 80; ++i) {
    const fs::path folder = root_ / "home" / ("a-content-folder-with-a-long-name-to-make-the-file-large-" + std::to_string(i));
    fs::create_directories(folder);
    settings << "SearchPath\t" << folder.string() << "/\n";
  }
  settings.close();
  ASSERT_GT(fs::file_size(SettingsFile()), 6000u);
  const std::string before = ReadFile(SettingsFile());
  const Result r = RunLimited(3);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Ternvale ready"), std::string::npos) << r.err;
  EXPECT_EQ(Count(r.err, "Box [Error...]: The settings could not be saved to " + SettingsFile().string()), 1u) << r.err;
  EXPECT_EQ(ReadFile(SettingsFile()), before) << "the settings file is kept as it was";
}

}  // namespace
}  // namespace ternvale_program
