// The zip writer: what it writes reads back through our own reader and
// through Python's zipfile module as an independent reader.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/QTV_Zip.h"
#include "files/QTV_ZipWriter.h"
#include "Modules/files/zip_fixture.h"

namespace {

// Each test gets a scratch folder of its own, writes an archive into it with QTV_ZipWriter and
// judges the result from outside, through QTV_ZipReader or Python. The writer is driven in a fixed
// order: Open, then BeginEntry, Write and EndEntry for each entry or AddFile for a whole file,
// then Close, without which the archive does not open.
class ZipWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the pattern would point at the root folder.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zip_writer_test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and the folder name is read back from it.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Collects the pieces the reader hands to the callback, by length, so zero bytes in the data
  // survive. A failed read gives a marker text that matches no member's contents, so the
  // comparison in the test fails instead of passing on partial data.
  static std::string Read(QTV_ZipReader& reader, size_t index) {
    std::string out;
    bool ok = reader.ReadEntry(index, [&](const unsigned char* d, size_t n) {
      out.append(reinterpret_cast<const char*>(d), n);
      return true;
    });
    return ok ? out : "<failed>";
  }

  // Ends in a slash, so tests append file names directly.
  std::string folder_;
};

struct Member {
  std::string name;
  std::string data;
};

// Contents that exercise the deflate loop: empty, short, incompressible and
// longer than one output piece.
std::vector<Member> Members() {
  std::string noise;
  // A fixed start value makes the noise the same on each call. The tests rely on this: they call
  // Members() once to write and again to compare.
  uint32_t state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods,
    // which deflate could compress.
    noise += static_cast<char>(state >> 24);
  }
  return {
      {"settings.ini", "description Spot to spot\n"},
      {"empty.txt", ""},
      {"_S2D_Body.raw", noise},
      {"Kopf-\xC3\xBC\xC3\x9F.png", std::string(200000, 'a')},
  };
}

TEST_F(ZipWriterTest, EntriesReadBackThroughOurReaderWithUtf8Names) {
  const std::string path = folder_ + "pack.VKPack";
  QTV_ZipWriter writer;
  ASSERT_TRUE(writer.Open(path.c_str())) << writer.Error();
  for (const Member& m : Members()) {
    ASSERT_TRUE(writer.BeginEntry(m.name.c_str())) << writer.Error();
    // The data goes in two pieces, as a streamed file does.
    const size_t half = m.data.size() / 2;
    // The 25 bytes of settings.ini go in as 12 and 13. For empty.txt both calls have length 0 and
    // must still succeed.
    ASSERT_TRUE(writer.Write(m.data.data(), half));
    ASSERT_TRUE(writer.Write(m.data.data() + half, m.data.size() - half));
    ASSERT_TRUE(writer.EndEntry()) << writer.Error();
  }
  ASSERT_TRUE(writer.Close()) << writer.Error();

  QTV_ZipReader reader;
  ASSERT_TRUE(reader.Open(path.c_str())) << reader.Error();
  const std::vector<Member> members = Members();
  // Fatal on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(reader.Entries().size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const QTV_ZipReader::Entry& entry = reader.Entries()[i];
    EXPECT_EQ(entry.name, members[i].name);
    // Method 8 is deflate; it is expected for the empty entry too, not just for those with data.
    EXPECT_EQ(entry.method, 8) << entry.name;
    EXPECT_EQ(entry.flags & 0x0800, 0x0800) << entry.name << " carries the UTF-8 flag";
    EXPECT_FALSE(entry.IsFolder());
    // Compared as a bool so that a failure prints the entry name and not hundreds of thousands of
    // bytes.
    EXPECT_TRUE(Read(reader, i) == members[i].data) << entry.name;
  }
}

TEST_F(ZipWriterTest, PythonZipfileFindsTheArchiveClean) {
  if (system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string path = folder_ + "pack.zip";
  std::vector<std::string> sources;
  QTV_ZipWriter writer;
  ASSERT_TRUE(writer.Open(path.c_str()));
  for (const Member& m : Members()) {
    // The list's size before the push is the member's index, giving src-0 to src-3. The names on
    // disk thus stay plain ASCII while the archive names do not.
    const std::string source = folder_ + "src-" + std::to_string(sources.size());
    ASSERT_TRUE(zip_fixture::WriteFile(source, m.data));
    ASSERT_TRUE(writer.AddFile(m.name.c_str(), source.c_str())) << writer.Error();
    sources.push_back(source);
  }
  ASSERT_TRUE(writer.Close());

  // testzip() inflates every member and checks its CRC; the names, sizes and
  // contents must match the source files.
  std::string script = "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "assert z.testzip() is None, z.testzip()\n"
                       "names = [i.filename for i in z.infolist()]\n"
                       "want = sys.argv[2::2]\n"
                       "assert names == want, (names, want)\n"
                       "for n, s in zip(want, sys.argv[3::2]):\n"
                       "    assert z.read(n) == open(s, 'rb').read(), n\n"
                       "    assert z.getinfo(n).flag_bits & 0x800, n\n";
  const std::string scriptPath = folder_ + "check.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(scriptPath) << script;
  std::string command = "python3 '" + scriptPath + "' '" + path + "'";
  const std::vector<Member> members = Members();
  // Names and source paths alternate, so the script finds names at argv[2], argv[4] and so on, and
  // sources at argv[3], argv[5] and so on. The single quotes hold only as long as no name contains
  // one.
  for (size_t i = 0; i < members.size(); ++i) command += " '" + members[i].name + "' '" + sources[i] + "'";
  const int status = system(command.c_str());
  // system() returns a wait status, whose exit code means something only if the process exited
  // normally. A failed Python assert exits with a nonzero code.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

TEST_F(ZipWriterTest, RefusesFolderPartsAndSkipsMissingFiles) {
  const std::string path = folder_ + "pack.zip";
  QTV_ZipWriter writer;
  ASSERT_TRUE(writer.Open(path.c_str()));
  for (const char* name : {"a/b.txt", "a\\b.txt", "folder/", ""}) {
    // A new writer for each name keeps one refusal from influencing the next. Both kinds of slash,
    // a trailing slash and an empty name must be turned down.
    QTV_ZipWriter one;
    ASSERT_TRUE(one.Open((folder_ + "one.zip").c_str()));
    EXPECT_FALSE(one.BeginEntry(name)) << name;
  }
  // A source that can't be read fails this one call but leaves the writer usable, as the next
  // AddFile and Close show.
  EXPECT_FALSE(writer.AddFile("missing.raw", (folder_ + "missing.raw").c_str()));
  EXPECT_NE(writer.Error().find("missing.raw"), std::string::npos) << writer.Error();
  // Nothing of the missing file went in: the archive closes with the entries before it.
  const std::string present = folder_ + "present.txt";
  ASSERT_TRUE(zip_fixture::WriteFile(present, "abc"));
  ASSERT_TRUE(writer.AddFile("present.txt", present.c_str())) << writer.Error();
  ASSERT_TRUE(writer.Close()) << writer.Error();
  QTV_ZipReader reader;
  ASSERT_TRUE(reader.Open(path.c_str())) << reader.Error();
  ASSERT_EQ(reader.Entries().size(), 1u);
  EXPECT_EQ(reader.Entries()[0].name, "present.txt");
}

TEST_F(ZipWriterTest, AnArchiveNeverClosedIsNoArchive) {
  const std::string path = folder_ + "pack.zip";
  {
    // The inner scope destroys the writer with its entry still open and without Close, before the
    // reader looks at the file.
    QTV_ZipWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str()));
    ASSERT_TRUE(writer.BeginEntry("settings.ini"));
    ASSERT_TRUE(writer.Write("abc", 3));
  }
  QTV_ZipReader reader;
  EXPECT_FALSE(reader.Open(path.c_str()));
}

}  // namespace
