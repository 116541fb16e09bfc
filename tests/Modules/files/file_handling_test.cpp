/*
 * Drives the file-opening, zip lookup, extraction, temporary-file and folder functions against
 * real files and checks the return values, what is left on disk and the logged text. Most tests
 * pack a small archive, open a path that runs through the archive's name, then look into the
 * private temporary folder to see which copies exist. A copy lives as long as its stream, so
 * streams are closed before the folder is expected to be empty. TMPDIR, the log handler and the
 * error mode belong to the whole process, so what a test changes there is put back. The UTF-8
 * cases at the end need no fixture.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "files/QTV_FileHandling.h"
#include "platform/QTV_OS.h"
#include "Modules/files/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace zf = zip_fixture;

// Global because the log handler is a plain function pointer that cannot carry a test object.
// SetUp empties it, so a test compares against its own messages alone.
std::vector<std::string> gLog;
void CollectLog(const char* text) { gLog.push_back(text); }

// Each test gets its own content folder and its own TMPDIR, so that the private
// temporary folder can be inspected.
class FileHandlingTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    // Copied into a string because setenv below may invalidate the pointer from getenv. An unset
    // and an empty TMPDIR are both kept as "", and TearDown then leaves the variable unset.
    savedTmp_ = base ? base : "";
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/file_handling_test-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so root_ can be taken from pattern only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
    fs::create_directories(root_ + "tmp");
    setenv("TMPDIR", (root_ + "tmp").c_str(), 1);
    content_ = root_ + "Content/";
    fs::create_directories(content_);
    gLog.clear();
    QTV_SetFileLogHandler(&CollectLog);
  }
  void TearDown() override {
    QTV_SetFileLogHandler(nullptr);
    if (savedTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTmp_.c_str(), 1);
    // remove_all deletes a symbolic link itself and does not follow it, which matters for the test
    // that puts a link under tmp.
    fs::remove_all(root_);
  }

  // The returned path ends with a separator; callers append a file name to it directly.
  std::string TempFolder() {
    QTV_String folder;
    EXPECT_TRUE(QTV_OS::GetTempFolder(folder));
    return folder.GetData();
  }
  // The iterator throws if the folder does not exist, so asking for the temporary folder must also
  // have made it. The order of the names is unspecified, so tests look at the count or at a single
  // name.
  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(TempFolder())) names.push_back(e.path().filename());
    return names;
  }
  // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
  // recorded.
  void MakePack(const std::string& name, const std::vector<zf::Entry>& entries) {
    ASSERT_TRUE(zf::WriteFile(content_ + name, zf::Build(entries)));
  }
  // Uses plain fopen, so no pack lookup is involved. The marker text keeps a missing file apart
  // from an empty one.
  static std::string ReadFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s = zf::ReadAll(f);
    fclose(f);
    return s;
  }

  std::string savedTmp_, root_, content_;
};

// Order matters: the first test takes its expected bytes from kPack[2]. The folder entry and the
// texture path differ in letter case, and tests ask for yet another spelling, so a match has to
// ignore case.
const std::vector<zf::Entry> kPack = {{"Textures/", "", 0},
                                      {"readme.txt", "read me", 0},
                                      {"textures/skin.png", zf::SampleData(9000), 8}};

TEST_F(FileHandlingTest, PackEntryIsReadThroughATemporaryCopy) {
  MakePack("Pack.ZIP", kPack);
  FILE* f = QTV_fopen((content_ + "Pack.ZIP/Textures/Skin.png").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(zf::ReadAll(f), kPack[2].data);

  std::vector<std::string> copies = TempFiles();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(std::regex_match(copies[0], std::regex("[A-Z]{10}\\.tmp"))) << copies[0];
  struct stat st;
  ASSERT_EQ(stat(TempFolder().c_str(), &st), 0);
  // The folder must have exactly the owner's bits. For the file below only the group and other
  // bits are tested: 0600 & 077 is 0 and passes, while 0640 & 077 is 040 and fails.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((TempFolder() + copies[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // Closing through QTV_fclose is what removes the copy: there was one file before this call and
  // there is none after it.
  EXPECT_EQ(QTV_fclose(f), 0);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileHandlingTest, EachOpenGetsItsOwnCopy) {
  MakePack("Pack.zip", kPack);
  std::string path = content_ + "Pack.zip/readme.txt";
  FILE* a = QTV_fopen(path.c_str(), "r");
  // The mode letter is accepted in upper case as well. Both streams stay open together, so two
  // copies must exist, and each close takes away just one.
  FILE* b = QTV_fopen(path.c_str(), "R");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(TempFiles().size(), 2u);
  EXPECT_EQ(zf::ReadAll(b), "read me");
  QTV_fclose(a);
  EXPECT_EQ(TempFiles().size(), 1u);
  QTV_fclose(b);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileHandlingTest, ArchiveAndFoldersAreFoundWithoutCase) {
  MakePack("pack.zip", kPack);
  // Made as "Sub" and asked for as "sub" below. The write check at the end counts on a file system
  // that tells letter case apart, where "sub" does not exist.
  fs::create_directories(content_ + "Sub");
  zf::WriteFile(content_ + "Sub/Notes.TXT", "notes");
  FILE* f = QTV_fopen((content_ + "PACK.zip/README.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(zf::ReadAll(f), "read me");
  QTV_fclose(f);
  f = QTV_fopen((content_ + "sub/notes.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(zf::ReadAll(f), "notes");
  QTV_fclose(f);
  // Writing never looks for another spelling.
  EXPECT_EQ(QTV_fopen((content_ + "sub/new.txt").c_str(), "w"), nullptr);
}

TEST_F(FileHandlingTest, WritingModesNeverUsePacks) {
  MakePack("Pack.zip", kPack);
  std::string before = ReadFile(content_ + "Pack.zip");
  // "a+" and "w+b" can also read, but they count as writing and must not reach the archive either.
  for (const char* mode : {"w", "wb", "a", "a+", "w+b"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(QTV_fopen((content_ + "Pack.zip/readme.txt").c_str(), mode), nullptr);
  }
  EXPECT_EQ(ReadFile(content_ + "Pack.zip"), before);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileHandlingTest, PlainFilesComeFirst) {
  fs::create_directories(content_ + "Old.zip");
  zf::WriteFile(content_ + "Old.zip/readme.txt", "plain");
  FILE* f = QTV_fopen((content_ + "Old.zip/readme.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Checked while the stream is still open, because after closing a copy would be gone anyway. A
  // real folder named like an archive is opened directly.
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_EQ(zf::ReadAll(f), "plain");
  EXPECT_EQ(QTV_fclose(f), 0);
}

TEST_F(FileHandlingTest, MissingEntriesAndBrokenPathsGiveNull) {
  MakePack("Pack.zip", kPack);
  const std::vector<std::string> paths = {
      content_ + "Pack.zip/",             // empty entry name
      content_ + "Pack.zip/missing.txt",  // no such entry
      content_ + "Pack.zip/Textures",     // a folder entry
      content_ + "Other.zip/readme.txt",  // no such archive
      content_ + "Pack.zip/../Pack.zip/readme.txt",
      content_ + "plain/missing.txt",
      content_,  // a folder is not a file
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(QTV_fopen(path.c_str(), "rb"), nullptr);
  }
  EXPECT_EQ(QTV_fopen(nullptr, "rb"), nullptr);
  // One check after the loop covers all the paths, since a copy left by any of them would still be
  // here.
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileHandlingTest, BlankModeIsAnError) {
  bool saved = QTV_SetErrorThrowMode(true);
  // The cast gives both elements the type const char*; a bare nullptr beside "" would stop the
  // list type from being deduced.
  for (const char* mode : {"", static_cast<const char*>(nullptr)}) {
    try {
      QTV_fopen((content_ + "x").c_str(), mode);
      ADD_FAILURE() << "no error raised";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "invalid ( blank ) mode in QTV_fopen()");
    }
  }
  QTV_SetErrorThrowMode(saved);
}

TEST_F(FileHandlingTest, UnreadableEntryEndsTheLookup) {
  // good.txt stands behind bad.txt. The lookup stops at the first entry it cannot read, so the log
  // names bad.txt although good.txt was asked for.
  MakePack("Pack.zip", {{"folder/", "", 0}, {"bad.txt", "data", 12}, {"good.txt", "good", 8}});
  EXPECT_EQ(QTV_fopen((content_ + "Pack.zip/good.txt").c_str(), "rb"), nullptr);
  EXPECT_EQ(gLog, std::vector<std::string>{"Can not read zip entry 'bad.txt'."});
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileHandlingTest, DamagedEntryDataGivesNullAndNoCopy) {
  MakePack("Pack.zip", {{"a.txt", zf::SampleData(5000), 8, 0, true}});
  EXPECT_EQ(QTV_fopen((content_ + "Pack.zip/a.txt").c_str(), "rb"), nullptr);
  EXPECT_EQ(gLog, std::vector<std::string>{"Can not read zip entry 'a.txt'."});
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileHandlingTest, TruncatedPacksFailCleanly) {
  std::string archive = zf::Build(kPack);
  std::string path = content_ + "Cut.zip";
  // length stays below archive.size(), so the complete archive is never tried. A zip file keeps
  // its directory at the end, so even the longest cut loses part of it.
  for (size_t length = 0; length < archive.size(); length += 7) {
    SCOPED_TRACE(length);
    zf::WriteFile(path, archive.substr(0, length));
    EXPECT_EQ(QTV_fopen((path + "/textures/skin.png").c_str(), "rb"), nullptr);
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(FileHandlingTest, ExtractSingleFile) {
  MakePack("Pack.zip", {{"Dir\\Win.txt", "backslashes", 0}, {"a/B.txt", "bee", 8}});
  std::string pack = content_ + "Pack.zip", out = root_ + "out.txt";
  EXPECT_TRUE(ExtractSingleFileFromZipFile(pack.c_str(), "A/b.TXT", out.c_str()));
  EXPECT_EQ(ReadFile(out), "bee");
  EXPECT_TRUE(ExtractSingleFileFromZipFile(pack.c_str(), "dir/win.txt", out.c_str()));
  EXPECT_EQ(ReadFile(out), "backslashes");
  EXPECT_FALSE(ExtractSingleFileFromZipFile(pack.c_str(), "missing", out.c_str()));
  EXPECT_FALSE(ExtractSingleFileFromZipFile(pack.c_str(), "a/B.txt", (root_ + "no/such/folder/x").c_str()));
  // A single message is expected: the absent entry two calls earlier fails silently, while an
  // output file that cannot be created is logged under the entry's name.
  EXPECT_EQ(gLog, std::vector<std::string>{"Can not create file 'a/B.txt'."});
  EXPECT_FALSE(ExtractSingleFileFromZipFile(nullptr, "a/B.txt", out.c_str()));
}

TEST_F(FileHandlingTest, EntryNamesThatEscapeAreRefused) {
  const std::vector<std::string> names = {"../evil.txt", "/abs.txt", "a/../../evil.txt", "..", "a/..", "..\\evil.txt"};
  std::vector<zf::Entry> entries;
  for (const auto& n : names) entries.push_back({n, "evil", 0});
  MakePack("Pack.zip", entries);
  fs::create_directories(root_ + "x/y");
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    // The caller fixes the output path and no entry name is part of it, so the refusal must come
    // from the entry name itself.
    std::string out = root_ + "x/y/out.txt";
    EXPECT_FALSE(ExtractSingleFileFromZipFile((content_ + "Pack.zip").c_str(), n.c_str(), out.c_str()));
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(QTV_fopen((content_ + "Pack.zip/../evil.txt").c_str(), "rb"), nullptr);
  EXPECT_TRUE(fs::is_empty(root_ + "x/y"));
  // This is where "../evil.txt" would land if taken relative to the content folder.
  EXPECT_FALSE(fs::exists(root_ + "evil.txt"));
}

TEST_F(FileHandlingTest, ExtractZipPathToTempFile) {
  MakePack("Pack.zip", kPack);
  QTV_String copy = QTV_ExtractZipPathToTempFile((content_ + "Pack.zip/readme.txt").c_str());
  std::string path = copy.GetData();
  // rfind with position 0 tries the start of the string alone, so it is a prefix test.
  ASSERT_EQ(path.rfind(TempFolder(), 0), 0u) << path;
  EXPECT_TRUE(std::regex_match(path.substr(TempFolder().size()), std::regex("[A-Z]{10}\\.tmp")));
  EXPECT_EQ(ReadFile(path), "read me");
  // No stream is tied to this copy, so the caller has to delete it; otherwise the last check would
  // find it.
  unlink(path.c_str());
  EXPECT_STREQ(QTV_ExtractZipPathToTempFile((content_ + "Pack.zip/missing").c_str()).GetData(), "");
  EXPECT_STREQ(QTV_ExtractZipPathToTempFile((content_ + "readme.txt").c_str()).GetData(), "");
  EXPECT_STREQ(QTV_ExtractZipPathToTempFile(nullptr).GetData(), "");
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileHandlingTest, TemporaryFilesAreExclusiveAndPrivate) {
  std::string a, b;
  int fd = -1;
  // With the third argument the caller receives an open descriptor and must close it.
  ASSERT_TRUE(QTV_CreateTempFile("tmp", a, &fd));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "x", 1), 1);
  close(fd);
  ASSERT_TRUE(QTV_CreateTempFile("DAT", b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(b.substr(TempFolder().size()), std::regex("[A-Z]{10}\\.DAT")));
  EXPECT_FALSE(QTV_CreateTempFile("../x", a));
  EXPECT_FALSE(QTV_CreateTempFile(nullptr, a));
}

TEST_F(FileHandlingTest, LinkedTemporaryFolderIsNotUsed) {
  // Someone put a link where the private folder goes: nothing may land behind it.
  std::string target = root_ + "elsewhere";
  fs::create_directories(target);
  // Has to be the very name the library picks for its private folder, or the link would not be in
  // its way.
  std::string linkPath = root_ + "tmp/Ternvale-" + std::to_string(geteuid());
  ASSERT_EQ(symlink(target.c_str(), linkPath.c_str()), 0);
  std::string path;
  // Both outcomes are allowed, refusing or using another folder. The emptiness of target is
  // required in either case.
  if (QTV_CreateTempFile("tmp", path)) {
    EXPECT_EQ(path.find(linkPath + "/"), std::string::npos) << path;
  }
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(FileHandlingTest, ZipAliasManager) {
  QTV_ZipAliasManager& m = QTV_ZipAliasManager::Instance();
  // The manager is one shared instance, so the test compares with the count it found instead of a
  // fixed number.
  int count = m.ExtensionCount();
  QTV_AddZipExtension("ZIP");
  EXPECT_EQ(m.ExtensionCount(), count);
  QTV_AddZipExtension("VKPack");
  QTV_AddZipExtension("vkpack");
  std::string archive, entry;
  // The first archive in the path wins: the split comes after A.VKPack, and Inner.zip stays part
  // of the entry name.
  EXPECT_TRUE(m.SplitZipPath("Packs/A.VKPack/Inner.zip/x.png", archive, entry));
  EXPECT_EQ(archive, "Packs/A.VKPack");
  EXPECT_EQ(entry, "Inner.zip/x.png");
  EXPECT_TRUE(m.SplitZipPath("C/Content/Pack.ZIP/Textures/Skin.png", archive, entry));
  EXPECT_EQ(archive, "C/Content/Pack.ZIP");
  EXPECT_EQ(entry, "Textures/Skin.png");

  // An archive extension counts when a forward slash follows it directly. "a/Pack.Zip/" is inside
  // with an empty entry, while "a/Pack.zip" names the archive itself.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"a/Pack.zip/b", true}, {"a/Pack.Zip/", true}, {"a/Pack.zip", false}, {"a/Pack.zip\\b", false},
      {"a/Pack.zipper/b", false}, {"a/Packzip/b", false}, {"", false}, {nullptr, false}};
  for (const auto& [path, inside] : cases) {
    SCOPED_TRACE(path ? path : "null");
    EXPECT_EQ(QTV_IsPathInsideZip(path), inside);
    EXPECT_EQ(m.SplitZipPath(path, archive, entry), inside);
    // archive still holds a value from an earlier row, so finding it empty proves that a failed
    // split clears it.
    if (!inside) {
      EXPECT_TRUE(archive.empty() && entry.empty());
    }
  }
}

TEST_F(FileHandlingTest, CreateFolder) {
  std::string a = root_ + "A", b = root_ + "A/B";
  EXPECT_TRUE(QTV_CreateFolder(b.c_str(), true));  // "A/B": the folder part is A
  EXPECT_TRUE(QTV_DirectoryExists(a.c_str()));
  EXPECT_FALSE(QTV_DirectoryExists(b.c_str()));
  EXPECT_TRUE(QTV_CreateFolder((b + "/").c_str(), true));
  EXPECT_TRUE(QTV_DirectoryExists(b.c_str()));
  EXPECT_TRUE(QTV_CreateFolder((root_ + "P/Q/R/").c_str(), true));
  EXPECT_TRUE(QTV_DirectoryExists((root_ + "P/Q/R/").c_str()));

  EXPECT_FALSE(QTV_CreateFolder((root_ + "M/N/").c_str(), false));  // M missing
  EXPECT_TRUE(QTV_CreateFolder((root_ + "M/").c_str(), false));
  EXPECT_FALSE(QTV_CreateFolder((root_ + "M/").c_str(), false));  // exists already
  EXPECT_FALSE(QTV_CreateFolder("", true));
  EXPECT_FALSE(QTV_CreateFolder(nullptr, true));
  EXPECT_FALSE(QTV_CreateFolder("noSeparator", true));
  zf::WriteFile(root_ + "file", "x");
  EXPECT_FALSE(QTV_CreateFolder((root_ + "file/sub/").c_str(), true));
  EXPECT_FALSE(QTV_DirectoryExists((root_ + "file").c_str()));
  EXPECT_FALSE(QTV_DirectoryExists(nullptr));
}

TEST_F(FileHandlingTest, FprintfWritesThePrintfText) {
  std::string path = root_ + "p.txt";
  FILE* f = QTV_fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  QTV_String expected = QTV_String::Format("n=%d s=%s\n", 12, "text");
  QTV_String counted;
  // The return value is compared with what Printf reports for the same text, so no particular
  // count is assumed.
  int count = counted.Printf(QTV_String("n=%d s=%s\n"), 12, "text");
  EXPECT_EQ(QTV_fprintf(f, "n=%d s=%s\n", 12, "text"), count);
  EXPECT_EQ(QTV_fprintf(f, "100%%"), QTV_String().Printf(QTV_String("100%%")));
  EXPECT_EQ(QTV_fclose(f), 0);
  EXPECT_EQ(ReadFile(path), std::string(expected.GetData()) + QTV_String::Format("100%%").GetData());
  EXPECT_EQ(QTV_fprintf(nullptr, "x"), -1);
  EXPECT_EQ(QTV_fclose(nullptr), EOF);
}

TEST(Utf8ToWide, Conversions) {
  EXPECT_EQ(QTV_UTF8ToWide("abc"), u"abc");
  // 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9. The escape ends there because 'l' is no hex digit.
  EXPECT_EQ(QTV_UTF8ToWide("h\xC3\xA9llo"), u"h\u00E9llo");
  EXPECT_EQ(QTV_UTF8ToWide("\xE2\x82\xAC"), u"\u20AC");
  // Above U+FFFF one character takes two units: 0x1F600 - 0x10000 = 0xF600, which splits into
  // 0xD83D and 0xDE00.
  EXPECT_EQ(QTV_UTF8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(QTV_UTF8ToWide("abcdef", 3), u"abc");
  EXPECT_EQ(QTV_UTF8ToWide("\xE2\x82\xAC", 2), u"\uFFFD\uFFFD");  // cut inside a sequence
  EXPECT_EQ(QTV_UTF8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");         // overlong
  EXPECT_EQ(QTV_UTF8ToWide("\xFF"), u"\uFFFD");
  EXPECT_EQ(QTV_UTF8ToWide(nullptr), u"");
}

}  // namespace
