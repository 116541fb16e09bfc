// The shared inflater and deflater: zlib and gzip files with any extension,
// the cap against files made to fill the disk, exact-size buffers, and the
// temporary copies of compressed content files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "files/QTV_Compression.h"

namespace fs = std::filesystem;

namespace {

class CompressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it picks over the six X, so this has to be a writable array and not
    // a string literal.
    char pattern[] = "/tmp/qtv_compressionXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // zlib (windowBits 15) or gzip (31) framing of `text`.
  static std::string Deflate(const std::string& text, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // One deflate call has to finish the stream, so the buffer is sized for the worst case, with
    // some room to spare.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    // zlib declares its input pointer without const; deflate does not change the input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes produced; leftover zeros would count as data after the stream's
    // end.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }
  static std::string Text(size_t bytes) {
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) text += "v " + std::to_string(i * 7919 % 100003) + " 0.25 -1\n";
    text.resize(bytes);
    return text;
  }

  std::string dir_;
};

TEST_F(CompressionTest, InflatesZlibAndGzipWithAnyExtensionByteExact) {
  const std::string small = "{\nversion\n{\nnumber 4.01\n}\n}\n";
  const std::string large = Text((size_t(3) << 20) + 12345);  // several 1 MiB chunks
  struct Case {
    const char* name;
    const std::string* text;
    int windowBits;
  };
  // The names and framings are mixed on purpose: .crz holds zlib, .cr2 gzip, and one file has no
  // extension. The content has to decide how a file is inflated.
  const Case cases[] = {{"a.crz", &small, 15}, {"a.cr2", &small, 31},   {"a.pp2", &small, 15},
                        {"noext", &small, 31}, {"big.objz", &large, 31}, {"big.dat", &large, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Path(c.name), Deflate(*c.text, c.windowBits));
    const std::string target = Path(std::string(c.name) + ".out");
    ASSERT_TRUE(QTV_DecompressFileToFile(Path(c.name).c_str(), target.c_str()));
    EXPECT_EQ(Read(target), *c.text);
  }
}

TEST_F(CompressionTest, TwoGzipMembersInflateOneAfterTheOther) {
  // The gzip format allows several members in a row. An inflater that stopped at the first stream
  // end would lose the second line.
  Write(Path("two.gz"), Deflate("first\n", 31) + Deflate("second\n", 31));
  ASSERT_TRUE(QTV_DecompressFileToFile(Path("two.gz").c_str(), Path("out").c_str()));
  EXPECT_EQ(Read(Path("out")), "first\nsecond\n");
}

TEST_F(CompressionTest, PlainDamagedOrMissingFilesAnswerFalseAndLeaveNoTarget) {
  Write(Path("plain.cr2"), "{\nactor hip:1\n}\n");
  std::string cut = Deflate(Text(100000), 15);
  // The first half still has a good header and inflates for a while, so the failure comes after
  // output has begun.
  cut.resize(cut.size() / 2);
  Write(Path("cut.crz"), cut);
  Write(Path("empty.crz"), "");
  for (const char* name : {"plain.cr2", "cut.crz", "empty.crz", "missing.crz"}) {
    SCOPED_TRACE(name);
    const std::string target = Path(std::string(name) + ".out");
    EXPECT_FALSE(QTV_DecompressFileToFile(Path(name).c_str(), target.c_str()));
    // Covers the cut file as well, whose partly written target has to be removed again.
    EXPECT_FALSE(fs::exists(target));
  }
  // An existing target is not emptied for a plain file.
  Write(Path("kept"), "kept");
  // The source has to be recognised as compressed before the target is opened for writing, since
  // opening would empty it.
  EXPECT_FALSE(QTV_DecompressFileToFile(Path("plain.cr2").c_str(), Path("kept").c_str()));
  EXPECT_EQ(Read(Path("kept")), "kept");
}

TEST_F(CompressionTest, CapFollowsTheCompressedSize) {
  // The cap is 200 times the compressed size, held between 16 MiB and 16 GiB. 1000 bytes would
  // give 200,000, so the floor applies; 1 MiB gives 200 MiB; 1 TiB would go far past the top. A
  // negative size gets the top value.
  EXPECT_EQ(QTV_InflateCap(1000), int64_t(16) << 20);
  EXPECT_EQ(QTV_InflateCap(int64_t(1) << 20), int64_t(200) << 20);
  EXPECT_EQ(QTV_InflateCap(int64_t(1) << 40), int64_t(16) << 30);
  EXPECT_EQ(QTV_InflateCap(-1), int64_t(16) << 30);
}

TEST_F(CompressionTest, AFilePastItsCapIsRefusedAndItsTargetDeleted) {
  // About 20 KB of deflate holding 20 MB of zeros: past the 16 MiB floor.
  const std::string bomb = Deflate(std::string(size_t(20) << 20, '\0'), 31);
  // Under 40,000 bytes the factor of 200 stays below 8,000,000, so the 16 MiB floor is the cap,
  // and 20 MiB of zeros go past it. A larger file would raise the cap and spoil the test.
  ASSERT_LT(bomb.size(), size_t(40000));
  Write(Path("bomb.crz"), bomb);
  EXPECT_FALSE(QTV_DecompressFileToFile(Path("bomb.crz").c_str(), Path("out").c_str()));
  EXPECT_FALSE(fs::exists(Path("out")));

  QTV_InflatedCopy copy;
  EXPECT_FALSE(copy.Make(Path("bomb.crz").c_str()));
  EXPECT_FALSE(copy.Exists());
  // The message has to name the source file and the reason. A file that is simply not compressed
  // gives no message at all.
  EXPECT_NE(copy.Error().find(Path("bomb.crz")), std::string::npos) << copy.Error();
  EXPECT_NE(copy.Error().find("inflates to more than"), std::string::npos) << copy.Error();
}

TEST_F(CompressionTest, AShortWriteAnswersFalseAndDeletesTheTarget) {
  Write(Path("big.crz"), Deflate(Text(size_t(3) << 20), 31));
  // A file size limit of 1 MiB makes the second chunk's write fall short.
  const pid_t child = fork();
  // The limit set below holds for a whole process and, once its hard value is lowered, an ordinary
  // process cannot raise it again. It is therefore set in a child, and the other tests keep
  // writing freely.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error that the function can answer.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{rlim_t(1) << 20, rlim_t(1) << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = QTV_DecompressFileToFile(Path("big.crz").c_str(), Path("out").c_str());
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent, so
    // the child prints no test results of its own. The exit status carries the verdict: 0 if the
    // call failed and left no target.
    _exit(!ok && !fs::exists(Path("out")) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal fails here too, because WIFEXITED is then false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CompressionTest, InflatedCopyIsATmpFileGoneWithItsOwner) {
  Write(Path("fig.crz"), Deflate("{\nactor hip:1\n}\n", 31));
  // Declared outside the block, so the path is still known after the owner has been destroyed.
  std::string copyPath;
  {
    QTV_InflatedCopy copy;
    ASSERT_TRUE(copy.Make(Path("fig.crz").c_str()));
    copyPath = copy.Path();
    EXPECT_EQ(fs::path(copyPath).extension(), ".tmp");
    EXPECT_EQ(Read(copyPath), "{\nactor hip:1\n}\n");
    // Checks the directory that holds the copy: other users have no rights on it, so they cannot
    // reach the file by its path.
    EXPECT_EQ(fs::status(fs::path(copyPath).parent_path()).permissions() & fs::perms::others_all, fs::perms::none);
  }
  EXPECT_FALSE(fs::exists(copyPath));

  Write(Path("plain.cr2"), "{\n}\n");
  QTV_InflatedCopy plain;
  // Make answers false for a plain file as well, but with an empty error. A caller can thus tell a
  // file to be read as it is from one that failed to inflate.
  EXPECT_FALSE(plain.Make(Path("plain.cr2").c_str()));
  EXPECT_TRUE(plain.Error().empty());
  EXPECT_FALSE(plain.Exists());
}

TEST_F(CompressionTest, CompressBufferRoundTripsWithZlibFraming) {
  const std::string text = Text(300000);
  // QTV_CompressBuffer allocates the block and stores its size; the caller releases it with
  // QTV_Free.
  void* block = nullptr;
  int64_t size = 0;
  ASSERT_TRUE(QTV_CompressBuffer(&block, &size, text.data(), static_cast<int64_t>(text.size())));
  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  ASSERT_GE(size, 2);
  // The two bytes are a zlib header: deflate with a 32 KiB window, then the mark of the fastest
  // level. Together they make 0x7801 = 30721 = 31 * 991, and zlib requires a multiple of 31.
  EXPECT_EQ(bytes[0], 0x78);
  EXPECT_EQ(bytes[1], 0x01);

  std::string back(text.size(), '\0');
  EXPECT_TRUE(QTV_DecompressBuffer(back.data(), static_cast<int64_t>(back.size()), block, size));
  EXPECT_EQ(back, text);
  // The output size is a demand: a stream that ends before the buffer is full gives false. A
  // buffer smaller than the content is filled with its beginning and gives true.
  std::string more(text.size() + 1, '\0');
  EXPECT_FALSE(QTV_DecompressBuffer(more.data(), static_cast<int64_t>(more.size()), block, size));
  std::string less(text.size() - 1, '\0');
  EXPECT_TRUE(QTV_DecompressBuffer(less.data(), static_cast<int64_t>(less.size()), block, size));
  EXPECT_EQ(less, text.substr(0, text.size() - 1));
  QTV_Free(block);

  const std::string gz = Deflate("gzip too", 31);
  std::string out(8, '\0');
  EXPECT_TRUE(QTV_DecompressBuffer(out.data(), 8, gz.data(), static_cast<int64_t>(gz.size())));
  EXPECT_EQ(out, "gzip too");
}

// A run inflated at its place in an open file, by the file's stream and by
// positioned reads, answers the same; the positioned reads leave the
// stream's own position alone.
TEST_F(CompressionTest, RunAtItsPlaceInflatesAsTheStreamReadDoes) {
  const std::string text = Text(200000);
  const std::string zlib = Deflate(text, 15);
  const std::string gzip = Deflate(text, 31);
  std::string spoilt = zlib;
  // XOR with a value other than zero changes the byte whatever it was. The middle lies well behind
  // the header, so the damage is met in the compressed data.
  spoilt[spoilt.size() / 2] = static_cast<char>(spoilt[spoilt.size() / 2] ^ 0x5A);
  const std::string prefix = "head line\n";
  // The length is given apart from the bytes so that the two can disagree. "cut short" holds half
  // a stream but announces all of it, and the file ends too early: Truncated. In the last case the
  // 12 extra bytes are counted in the length, so the run goes on after the stream has ended:
  // Wrong.
  const struct {
    const char* what;
    std::string run;
    int64_t runBytes;  // the run's length as the caller gives it
    int64_t outSize;
    // Exact needs the stream to fill the output and end there. Unlike QTV_DecompressBuffer, these
    // functions do not accept an output one byte too small.
    QTV_InflateRun expected;
  } kCases[] = {
      {"zlib", zlib, static_cast<int64_t>(zlib.size()), static_cast<int64_t>(text.size()), QTV_InflateRun::Exact},
      {"gzip", gzip, static_cast<int64_t>(gzip.size()), static_cast<int64_t>(text.size()), QTV_InflateRun::Exact},
      {"a byte more asked", zlib, static_cast<int64_t>(zlib.size()), static_cast<int64_t>(text.size()) + 1,
       QTV_InflateRun::Wrong},
      {"a byte fewer asked", zlib, static_cast<int64_t>(zlib.size()), static_cast<int64_t>(text.size()) - 1,
       QTV_InflateRun::Wrong},
      {"spoilt", spoilt, static_cast<int64_t>(spoilt.size()), static_cast<int64_t>(text.size()), QTV_InflateRun::Wrong},
      {"cut short", zlib.substr(0, zlib.size() / 2), static_cast<int64_t>(zlib.size()),
       static_cast<int64_t>(text.size()), QTV_InflateRun::Truncated},
      {"bytes after the stream's end", zlib + "\nDATA_END\n}\n", static_cast<int64_t>(zlib.size()) + 12,
       static_cast<int64_t>(text.size()), QTV_InflateRun::Wrong},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("run.bin");
    // The 10 bytes of the prefix put the run at offset 10, so a function that ignored its offset
    // would start on plain text.
    Write(path, prefix + c.run);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string byStream(static_cast<size_t>(c.outSize), '\0'), byPlace(static_cast<size_t>(c.outSize), '\0');
    auto* streamOut = reinterpret_cast<unsigned char*>(byStream.data());
    auto* placeOut = reinterpret_cast<unsigned char*>(byPlace.data());
    const int64_t offset = static_cast<int64_t>(prefix.size());
    // The descriptor and the stream share one file position. The positioned read therefore goes
    // first, while the stream still stands at 0 and a moved position would be seen.
    EXPECT_EQ(QTV_InflateRunAt(fileno(file), offset, c.runBytes, placeOut, c.outSize), c.expected);
    EXPECT_EQ(ftello(file), 0) << "the stream stays where it was";
    // The stream version reads from where the stream stands, so the caller has to seek to the run
    // first.
    ASSERT_EQ(fseeko(file, offset, SEEK_SET), 0);
    EXPECT_EQ(QTV_InflateFileRun(file, c.runBytes, streamOut, c.outSize), c.expected);
    // For the other answers the content of the buffers is left unchecked.
    if (c.expected == QTV_InflateRun::Exact) {
      EXPECT_EQ(byPlace, text);
      EXPECT_EQ(byStream, text);
    }
    std::fclose(file);
  }
  // A bad descriptor has an answer of its own, apart from Truncated, which means that the file
  // ended too early.
  EXPECT_EQ(QTV_InflateRunAt(-1, 0, 10, nullptr, 0), QTV_InflateRun::Unread);
}

}  // namespace
