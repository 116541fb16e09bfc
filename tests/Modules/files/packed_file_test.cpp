/*
 * Builds packs in memory, writes them to a folder of the test's own and takes them apart one entry
 * at a time, checking the name, path, bytes and error of each step. An entry is a 256-byte name
 * field padded with zeros, a four-byte size with the low byte first, then the data. The fixture
 * holds the open pack, so Open comes before Next and each Next goes on where the last one stopped.
 * Damaged packs must give a reason and leave no file behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/QTV_PackedFile.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string data;
};

// The size is given apart from the data so that a test can write a size that lies. The name has to
// stay below 256 bytes: a longer one would make the field grow and shift the size after it.
void AppendEntry(std::string& pack, const std::string& name, int32_t size, const std::string& data) {
  std::string nameBytes(256, '\0');
  nameBytes.replace(0, name.size(), name);
  pack += nameBytes;
  // Shifting the unsigned value gives the two's complement bytes of a negative size: -5 is written
  // as FB FF FF FF, and 100 as 64 00 00 00.
  const uint32_t u = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) pack += static_cast<char>((u >> (8 * i)) & 0xFF);
  pack += data;
}

std::string BuildPack(const std::vector<Entry>& entries) {
  std::string pack;
  for (const Entry& e : entries) AppendEntry(pack, e.name, static_cast<int32_t>(e.data.size()), e.data);
  return pack;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PackedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    // The process id keeps test programs that run at once out of each other's folders.
    root_ = fs::path(tmp && *tmp ? tmp : "/tmp") / ("packed_file_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
    // The number and name are put straight after the prefix, so it must end in '/': ".../out/"
    // gives ".../out/0icon.png".
    prefix_ = (root_ / "out").string() + "/";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes the pack and opens it.
  void Open(const std::string& bytes) {
    packPath_ = (root_ / "Graphics.dat").string();
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // OpenRead looks at it.
    std::ofstream(packPath_, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(pack_.OpenRead(packPath_.c_str()));
  }

  // False means either the end of the pack or a bad entry; only error_, empty at the end, tells
  // them apart.
  bool Next() { return QTV_ExtractNextPackedFile(&pack_, prefix_.c_str(), name_, path_, &error_); }

  size_t FilesInOut() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(root_ / "out"), fs::directory_iterator()));
  }

  fs::path root_;
  std::string prefix_, packPath_;
  QTV_FilePtr pack_;
  char name_[256];
  char path_[1000];
  QTV_String error_;
};

TEST_F(PackedFileTest, ExtractsEveryEntryThenEndsCleanly) {
  // The empty entry stands in the middle to show that a size of zero does not end the pack.
  const std::vector<Entry> entries = {{"icon.png", "PNGDATA"}, {"empty.png", ""}, {"big.bin", std::string(200000, 'x')}};
  Open(BuildPack(entries));
  for (const Entry& e : entries) {
    ASSERT_TRUE(Next()) << error_.c_str();
    EXPECT_STREQ(name_, e.name.c_str());
    EXPECT_EQ(std::string(path_), prefix_ + "0" + e.name);
    EXPECT_EQ(ReadAll(path_), e.data);
  }
  EXPECT_FALSE(Next());
  EXPECT_STREQ(error_.c_str(), "");  // the end of the pack is no error
  EXPECT_STREQ(name_, "");
  EXPECT_STREQ(path_, "");
}

TEST_F(PackedFileTest, TakesTheSmallestFreeNumber) {
  std::ofstream(prefix_ + "0icon.png") << "taken";
  fs::create_directory(prefix_ + "1icon.png");                          // a folder is taken too
  fs::create_symlink(root_ / "nowhere", prefix_ + "2icon.png");         // and so is a dangling link
  Open(BuildPack({{"icon.png", "new"}, {"icon.png", "newer"}}));
  ASSERT_TRUE(Next()) << error_.c_str();
  EXPECT_EQ(std::string(path_), prefix_ + "3icon.png");
  // The first extraction took number 3, so the second entry of the same name gets 4.
  ASSERT_TRUE(Next()) << error_.c_str();
  EXPECT_EQ(std::string(path_), prefix_ + "4icon.png");
  EXPECT_EQ(ReadAll(prefix_ + "0icon.png"), "taken");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

TEST_F(PackedFileTest, BadEntriesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    std::string pack;
    const char* errorPart;
  };
  // The size after this name is a valid zero, so only the missing end of the name can be the
  // reason for refusal.
  std::string noZero(256, 'a');
  noZero += std::string(4, '\0');
  std::string negative, tooLarge, escape1, escape2, absolute, windowsEscape;
  AppendEntry(negative, "neg.png", -5, "");
  AppendEntry(tooLarge, "large.png", 100, "only a little");
  // From out, the two parent steps would lead to escape.png directly in root_, where the last
  // check of this test looks.
  AppendEntry(escape1, "sub/../../escape.png", 3, "abc");
  AppendEntry(escape2, "a/..", 3, "abc");
  AppendEntry(absolute, "/etc/escape.png", 3, "abc");
  AppendEntry(windowsEscape, "x\\..\\..\\escape.png", 3, "abc");
  const Case cases[] = {
      {"short name", std::string(100, 'a'), "cut short"},
      {"no zero in the name", noZero, "without an end"},
      {"no size", std::string("n.png") + std::string(251, '\0') + "ab", "has no size"},
      {"negative size", negative, "negative size"},
      {"size beyond the pack", tooLarge, "claims 100 bytes but the pack holds 13 more"},
      {"parent component", escape1, "leaves the folder"},
      {"trailing parent component", escape2, "leaves the folder"},
      {"absolute name", absolute, "leaves the folder"},
      {"backslash parent component", windowsEscape, "leaves the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.pack);
    EXPECT_FALSE(Next());
    EXPECT_NE(std::string(error_.c_str()).find(c.errorPart), std::string::npos) << error_.c_str();
    EXPECT_STREQ(path_, "");
    // The folder is not emptied between cases, so a file left by one would also fail those after
    // it.
    EXPECT_EQ(FilesInOut(), 0u);
  }
  EXPECT_FALSE(fs::exists(root_ / "escape.png"));
}

TEST_F(PackedFileTest, NoOpenPackAndUncreatablePath) {
  QTV_FilePtr closed;
  EXPECT_FALSE(QTV_ExtractNextPackedFile(&closed, prefix_.c_str(), name_, path_, &error_));
  EXPECT_FALSE(QTV_ExtractNextPackedFile(nullptr, prefix_.c_str(), name_, path_));
  EXPECT_FALSE(closed.OpenRead((root_ / "missing.dat").c_str()));

  Open(BuildPack({{"icon.png", "abc"}}));
  // The pack itself is valid and open; only the folder to write into is missing, so the failure
  // comes from creating the file.
  prefix_ = (root_ / "no-such-folder").string() + "/";
  EXPECT_FALSE(Next());
  EXPECT_NE(std::string(error_.c_str()).find("Cannot create"), std::string::npos) << error_.c_str();
}

// Every prefix of a valid pack: whole entries come out, a cut entry is a clean
// error and leaves no file behind.
TEST_F(PackedFileTest, TruncationSweep) {
  const std::vector<Entry> entries = {{"a.png", "0123456789"}, {"b.png", ""}, {"c.png", "xyz"}};
  const std::string full = BuildPack(entries);
  std::vector<size_t> boundaries = {0};
  // 260 is the name field and the size together, so the entries end at 270, 530 and 793.
  for (const Entry& e : entries) boundaries.push_back(boundaries.back() + 260 + e.data.size());

  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    // Emptied for each length, since files of the round before would spoil the count.
    fs::remove_all(root_ / "out");
    fs::create_directory(root_ / "out");
    Open(full.substr(0, length));
    size_t extracted = 0;
    while (Next()) ++extracted;
    size_t whole = 0;
    while (whole + 1 < boundaries.size() && boundaries[whole + 1] <= length) ++whole;
    EXPECT_EQ(extracted, whole);
    EXPECT_EQ(FilesInOut(), whole);
    // A cut at 530 gives two entries and no error; a cut at 300 gives one entry and then an error,
    // as 30 bytes of the second name are left over.
    const bool atBoundary = boundaries[whole] == length;
    EXPECT_EQ(std::string(error_.c_str()).empty(), atBoundary) << error_.c_str();
  }
}

}  // namespace
