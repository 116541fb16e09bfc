// Names from content files used to write into a folder: a single safe name,
// and relative paths joined so that they stay inside the folder, links
// included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/QTV_SafeFileNames.h"

namespace fs = std::filesystem;

namespace {

TEST(SafeFileNames, OneNameOfOneFile) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"skin.png", true},       {"Skin Map (1).PNG", true}, {"..skin", true},       {"skin..png", true},
      {".hidden", true},        {"h\xc3\xa9lice.png", true}, {nullptr, false},      {"", false},
      {".", false},             {"..", false},              {"maps/skin.png", false}, {"maps\\skin.png", false},
      {"/skin.png", false},     {"skin/", false},           {"skin\n.png", false},  {"skin\t.png", false},
      {"skin\x7f.png", false},  {"\x1b[31m", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QTV_IsSafeFileName(c.name), c.safe) << (c.name ? c.name : "(null)");
}

class JoinInside : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/join_inside_test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ + "/out";
    fs::create_directories(folder_ + "/maps");
    fs::create_directories(root_ + "/elsewhere");
    fs::create_directory_symlink(root_ + "/elsewhere", folder_ + "/away");     // leads out
    fs::create_directory_symlink(folder_ + "/maps", folder_ + "/samemaps");    // stays inside
    fs::create_symlink(root_ + "/elsewhere/secret.txt", folder_ + "/dangling");  // names a file outside, not there yet
    fs::create_directory_symlink(folder_, root_ + "/linked");                 // a folder reached through a link
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string root_, folder_;
};

TEST_F(JoinInside, JoinsWhatStaysInsideAndRefusesTheRest) {
  struct Case {
    const char* relative;
    const char* joined;  // after the folder and its '/', or null for refused
  };
  const Case cases[] = {
      {"skin.png", "skin.png"},
      {"maps/skin.png", "maps/skin.png"},
      {"maps\\skin.png", "maps/skin.png"},  // the separator of the system the content came from
      {"./maps//skin.png", "maps/skin.png"},
      {"new/deeper/skin.png", "new/deeper/skin.png"},
      {"samemaps/skin.png", "samemaps/skin.png"},
      {"..skin.png", "..skin.png"},
      {"maps/", "maps"},
      {"", nullptr},
      {".", nullptr},
      {"./", nullptr},
      {"..", nullptr},
      {"../skin.png", nullptr},
      {"maps/../../skin.png", nullptr},
      {"maps/../skin.png", nullptr},  // no ".." at all, even one that comes back
      {"..\\skin.png", nullptr},
      {"/etc/passwd", nullptr},
      {"\\server\\share\\skin.png", nullptr},
      {"C:\\Textures\\skin.png", nullptr},
      {"c:skin.png", nullptr},
      {"maps/skin\n.png", nullptr},
      {"away/skin.png", nullptr},   // through a link that leaves the folder
      {"away", nullptr},
      {"dangling", nullptr},        // writing would create the file outside
  };
  for (const char* folder : {"out", "out/", "linked"}) {
    const std::string base = root_ + "/" + folder;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(folder) + " + " + c.relative);
      std::string out = "stale";
      const bool joined = QTV_JoinInside(base.c_str(), c.relative, out);
      EXPECT_EQ(joined, c.joined != nullptr);
      const std::string prefix = base.back() == '/' ? base : base + "/";
      EXPECT_EQ(out, c.joined ? prefix + c.joined : std::string());
    }
  }
}

TEST_F(JoinInside, RefusesWithoutAFolderAndJoinsIntoOneNotMadeYet) {
  std::string out;
  EXPECT_FALSE(QTV_JoinInside(nullptr, "skin.png", out));
  EXPECT_FALSE(QTV_JoinInside("", "skin.png", out));
  EXPECT_FALSE(QTV_JoinInside(folder_.c_str(), nullptr, out));
  const std::string later = root_ + "/later";
  EXPECT_TRUE(QTV_JoinInside(later.c_str(), "maps/skin.png", out));
  EXPECT_EQ(out, later + "/maps/skin.png");
  EXPECT_FALSE(QTV_JoinInside(later.c_str(), "../skin.png", out));
  EXPECT_EQ(out, "");
}

}  // namespace
