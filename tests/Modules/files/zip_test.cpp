/*
 * Checks that QTV_ZipReader gives back what an archive holds and refuses damaged input without
 * crashing. Archives are built in memory by zf::Build, damaged there where a test calls for it,
 * written to a temporary folder by Write, then opened and read back through Read. The damage tests
 * find their targets through the offsets in zf::Layout and through fixed positions in the list
 * from SampleEntries, so the order of that list matters to them.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/QTV_Zip.h"
#include "Modules/files/zip_fixture.h"

namespace {

namespace zf = zip_fixture;

class ZipReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zip_test-XXXXXX";
    // mkdtemp replaces the six X characters inside the string itself, so `pattern` holds the real
    // folder name only after this call. Each test thus gets a new folder of its own.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Calls that leave out the name overwrite the same a.zip, so a test that needs two archives at
  // once must name them.
  std::string Write(const std::string& bytes, const char* name = "a.zip") {
    std::string path = folder_ + name;
    EXPECT_TRUE(zf::WriteFile(path, bytes));
    return path;
  }
  // The entry's whole data, or "<failed>".
  static std::string Read(QTV_ZipReader& reader, size_t index) {
    std::string out;
    // The data arrives in pieces of at most 4096 bytes. What was collected before a failure is
    // thrown away, so a partly read entry also counts as failed.
    bool ok = reader.ReadEntry(index, [&](const unsigned char* d, size_t n) {
      EXPECT_LE(n, 4096u);
      out.append(reinterpret_cast<const char*>(d), n);
      return true;
    });
    return ok ? out : "<failed>";
  }

  std::string folder_;
};

// Tests address these by index: 1 is the short stored text, 2 the large deflated entry that gets
// damaged, 4 the last directory record. Add new entries at the end, and then adjust the case that
// relies on index 4 being last.
std::vector<zf::Entry> SampleEntries(size_t bigSize = 20000) {
  return {{"folder/", "", 0},
          {"folder/stored.txt", "plain text", 0},
          {"folder/Deflated.bin", zf::SampleData(bigSize), 8},
          {"empty.txt", "", 8},
          {"empty-stored.txt", "", 0}};
}

TEST_F(ZipReaderTest, ReadsStoredAndDeflatedEntries) {
  auto entries = SampleEntries();
  QTV_ZipReader reader;
  // The archive comment puts 18 bytes after the end record, so the reader cannot expect that
  // record at the very end of the file.
  ASSERT_TRUE(reader.Open(Write(zf::Build(entries, "an archive comment")).c_str())) << reader.Error();
  ASSERT_EQ(reader.Entries().size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(reader.Entries()[i].name, entries[i].name);
    EXPECT_EQ(reader.Entries()[i].IsFolder(), entries[i].name.back() == '/');
    EXPECT_TRUE(reader.CanReadEntry(i));
    EXPECT_EQ(Read(reader, i), entries[i].data);
  }
}

TEST_F(ZipReaderTest, EmptyArchiveHasNoEntries) {
  QTV_ZipReader reader;
  // With no entries the archive is just the 22-byte end record.
  ASSERT_TRUE(reader.Open(Write(zf::Build({})).c_str()));
  EXPECT_TRUE(reader.Entries().empty());
  EXPECT_FALSE(reader.CanReadEntry(0));
}

TEST_F(ZipReaderTest, RefusesWhatIsNotAnArchive) {
  // One reader takes all five refusals in a row, so a failed Open must leave it fit for another
  // call.
  QTV_ZipReader reader;
  EXPECT_FALSE(reader.Open((folder_ + "missing.zip").c_str()));
  EXPECT_FALSE(reader.Open(folder_.c_str()));  // a folder
  EXPECT_FALSE(reader.Open(Write("").c_str()));
  EXPECT_FALSE(reader.Open(Write(std::string(5000, 'x')).c_str()));
  EXPECT_FALSE(reader.Open(nullptr));
  EXPECT_FALSE(reader.Error().empty());
}

TEST_F(ZipReaderTest, EveryTruncationFailsCleanly) {
  // Every length is written and opened as a file of its own; the smaller sample keeps the number
  // of rounds down.
  std::string archive = zf::Build(SampleEntries(1500), "comment");
  for (size_t length = 0; length < archive.size(); ++length) {
    SCOPED_TRACE(length);
    QTV_ZipReader reader;
    if (!reader.Open(Write(archive.substr(0, length)).c_str())) continue;
    // Only a cut inside the comment can still give a directory; then every entry reads whole.
    for (size_t i = 0; i < reader.Entries().size(); ++i) EXPECT_NE(Read(reader, i), "<failed>");
  }
}

TEST_F(ZipReaderTest, CutDataFailsWhenTheDirectoryIsKept) {
  // The archive's middle is cut out: the directory survives but points past the data.
  zf::Layout layout;
  std::string archive = zf::Build(SampleEntries(), "", &layout);
  // The third local header starts at 94 (37 bytes for the folder, 57 for the stored file), so the
  // first part is 194 bytes. The end record still gives the old directory offset, which is over
  // 10000 because the noise half does not compress, while the cut file is only some 500 bytes
  // long.
  std::string cut = archive.substr(0, layout.localHeaders[2] + 100) + archive.substr(layout.directoryOffset);
  QTV_ZipReader reader;
  EXPECT_FALSE(reader.Open(Write(cut).c_str()));
}

// One damaged field per case: the archive opens (or not) and the entry never reads.
struct Damage {
  const char* what;
  // Answers the position of the field to overwrite. A plain function pointer is enough because the
  // lambdas in the table capture nothing.
  size_t (*where)(const zf::Layout&);
  uint32_t value;
  int width;
  // False where the damage hits the end record or the directory's structure; true where it
  // concerns a single entry, which is then refused only on reading.
  bool opens;
};

// The added numbers are field positions within a record: in a directory header 8 is the flags, 10
// the method, 16 the checksum, 20 and 24 the sizes, 28 the name length and 42 the local header
// offset. Changes there leave the local header's own copy as built. In the last case 30 + 19 skips
// the local header and the name "folder/Deflated.bin", so the first deflate byte becomes 0xFF,
// which announces a reserved block type.
const Damage kDamages[] = {
    {"directory offset beyond the file", [](const zf::Layout& l) { return l.endRecord + 16; }, 0x7FFFFFF0, 4, false},
    {"directory size beyond the file", [](const zf::Layout& l) { return l.endRecord + 12; }, 0x10000, 4, false},
    {"more entries than headers", [](const zf::Layout& l) { return l.endRecord + 10; }, 99, 2, false},
    {"entry counts disagree", [](const zf::Layout& l) { return l.endRecord + 8; }, 1, 2, false},
    {"zip64 marker", [](const zf::Layout& l) { return l.endRecord + 16; }, 0xFFFFFFFF, 4, false},
    {"second disk", [](const zf::Layout& l) { return l.endRecord + 4; }, 1, 2, false},
    {"name runs past the directory", [](const zf::Layout& l) { return l.directoryHeaders[4] + 28; }, 0xFFFF, 2, false},
    {"broken header signature", [](const zf::Layout& l) { return l.directoryHeaders[1]; }, 0x12345678, 4, false},
    {"local header offset beyond the file", [](const zf::Layout& l) { return l.directoryHeaders[2] + 42; }, 0x7FFFFFF0, 4, true},
    {"local header offset into data", [](const zf::Layout& l) { return l.directoryHeaders[2] + 42; }, 100, 4, true},
    {"absurd compressed size", [](const zf::Layout& l) { return l.directoryHeaders[2] + 20; }, 0x7FFFFFF0, 4, true},
    {"absurd uncompressed size", [](const zf::Layout& l) { return l.directoryHeaders[2] + 24; }, 0x7FFFFFF0, 4, true},
    {"too small uncompressed size", [](const zf::Layout& l) { return l.directoryHeaders[2] + 24; }, 100, 4, true},
    {"wrong checksum", [](const zf::Layout& l) { return l.directoryHeaders[2] + 16; }, 0x12345678, 4, true},
    {"unknown method", [](const zf::Layout& l) { return l.directoryHeaders[2] + 10; }, 12, 2, true},
    {"encrypted", [](const zf::Layout& l) { return l.directoryHeaders[2] + 8; }, 1, 2, true},
    {"local name length past the data", [](const zf::Layout& l) { return l.localHeaders[2] + 26; }, 0xFFFF, 2, true},
    {"deflate stream damaged", [](const zf::Layout& l) { return l.localHeaders[2] + 30 + 19; }, 0xFFFFFFFF, 4, true},
};

TEST_F(ZipReaderTest, DamagedFieldsFailCleanly) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    zf::Layout layout;
    std::string archive = zf::Build(SampleEntries(), "", &layout);
    size_t at = d.where(layout);
    if (d.width == 4) zf::Poke32(archive, at, d.value);
    else zf::Poke16(archive, at, d.value);
    QTV_ZipReader reader;
    bool opened = reader.Open(Write(archive).c_str());
    EXPECT_EQ(opened, d.opens) << reader.Error();
    if (opened) {
      // The cases that still open all damage entry 2, so this index has to match the table.
      EXPECT_EQ(Read(reader, 2), "<failed>");
      EXPECT_EQ(Read(reader, 1), "plain text");  // its neighbours are untouched
    }
  }
}

TEST_F(ZipReaderTest, EveryFlippedByteIsSurvived) {
  // Results vary; what matters is that no damage makes the reader crash or read out of bounds.
  std::string archive = zf::Build({{"a.txt", "hello hello hello", 8}, {"b.txt", "world", 0}}, "c");
  for (size_t at = 0; at < archive.size(); ++at) {
    std::string damaged = archive;
    // The mask is not zero, so the byte is certain to change.
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    QTV_ZipReader reader;
    if (!reader.Open(Write(damaged).c_str())) continue;
    // The result is ignored, but Read still checks the size of each piece.
    for (size_t i = 0; i < reader.Entries().size(); ++i) Read(reader, i);
  }
}

TEST_F(ZipReaderTest, SinkCanStopTheCopy) {
  QTV_ZipReader reader;
  ASSERT_TRUE(reader.Open(Write(zf::Build(SampleEntries())).c_str()));
  int calls = 0;
  // The sink accepts the first piece and refuses the second. Entry 2 has 20000 bytes, at least
  // five pieces, so a reader that ignored the refusal would call again and push the count past 2.
  EXPECT_FALSE(reader.ReadEntry(2, [&](const unsigned char*, size_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

}  // namespace
