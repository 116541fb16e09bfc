/*
 * Tests the compressed data blocks that sit inside text files: their layout, reading them into an
 * allocated or a caller-sized buffer, and the refusal of damaged ones. Blocks come from the writer
 * or from HandMadeBlock, which allows wrong sizes and foreign runs. Many reads are followed by one
 * more text line, to show that the file stands after the block. The later tests cover blocks held
 * in memory: with a QTV_KeptDataBlocks scope open, a block is read or inflated in a batch and
 * handed over, and a later read at the same file position takes it.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"
#include "core/object/text_file_test_support.h"

namespace {

// Mixed data: runs that compress and noise that does not.
std::string Payload(size_t size, unsigned seed) {
  // Alternates 64-byte stretches of noise and of a repeating 0 to 7 pattern: bytes 0 to 63 are
  // noise, 64 to 127 the pattern. The same size and seed give the same bytes. The noise uses the
  // top byte of the state, because the low bits of such a generator repeat after short periods.
  std::string data(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    data[i] = (i / 64) % 2 ? static_cast<char>(i & 7) : static_cast<char>(state >> 24);
  }
  return data;
}

std::string Zlib(const std::string& data, int level) {
  // compressBound gives the worst case, so compress2 has room; it then sets size to the length
  // used, which the resize applies. Empty data still gives a non-empty stream, with a header and a
  // checksum.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
            level);
  out.resize(size);
  return out;
}

std::string Gzip(const std::string& data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // One call with Z_FINISH completes the stream, since the output was sized from deflateBound.
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A block as a file holds it after its name line, with a run of our choosing.
std::string HandMadeBlock(const std::string& keys, const std::string& run) {
  // The keys must bring their own line ends. The newline before DATA_END belongs to the marker and
  // is not counted in the run's size.
  return "{\n" + keys + "DATA_BEGIN\n" + run + "\nDATA_END\n}\n";
}

std::string WrittenBlock(const std::string& data, const char* name = "verticesBinary") {
  TempFile file;
  QTV_WriteBinaryDataBlock(file.get(), data.data(), data.size(), name);
  return file.Content();
}

// The file after the block's name line, as the caller's reader leaves it.
std::string AfterNameLine(const std::string& block) { return block.substr(block.find('\n') + 1); }

struct ReadResult {
  bool ok = false;
  bool bufferLeft = false;
  std::string data;
  std::string nextLine;  // the line after the block, when there is one
};

ReadResult ReadAllocating(const std::string& fileText) {
  TempFile file(fileText);
  ReadResult r;
  // A non-null junk address shows that the function sets the pointer on failure as well; left as
  // it is, it would show up in bufferLeft.
  unsigned char* buffer = reinterpret_cast<unsigned char*>(&r);  // must be replaced
  int32_t size = -1;
  r.ok = QTV_ReadBinaryDataBlock(file.get(), &buffer, &size, true);
  r.bufferLeft = buffer != nullptr;
  // Success with a null buffer is the zero-length case: the data stays empty and the size must
  // then be 0.
  if (r.ok && buffer) r.data.assign(reinterpret_cast<char*>(buffer), static_cast<size_t>(size));
  if (r.ok) {
    EXPECT_EQ(size, static_cast<int32_t>(r.data.size()));
  }
  QTV_Free(buffer);
  char line[1000];
  if (QTV_ReadTextBlockLine(file.get(), line)) r.nextLine = line;
  return r;
}

class BinaryDataBlockTest : public testing::Test {
 protected:
  // The depth is a global, so a test that left it changed would indent the blocks of the next one.
  void SetUp() override { QTV_TextBlockDepth = 0; }
  void TearDown() override { EXPECT_EQ(QTV_TextBlockDepth, 0); }
};

TEST_F(BinaryDataBlockTest, LayoutAtDepthTwo) {
  const std::string data = Payload(5000, 1);
  TempFile file;
  QTV_TextBlockDepth = 2;
  QTV_WriteBinaryDataBlock(file.get(), data.data(), data.size(), "dataCompressed");
  EXPECT_EQ(QTV_TextBlockDepth, 2);
  QTV_TextBlockDepth = 0;
  // The lines around the run; the run is one zlib stream of the data.
  const std::string text = file.Content();
  // At depth 2 the name line and braces have two tabs and the size lines three, while DATA_BEGIN
  // and DATA_END are not indented.
  const std::string head = "\t\tdataCompressed\t\n\t\t{\n\t\t\trawDataSize\t5000\n\t\t\tcompressedDataSize\t";
  const std::string tail = "\nDATA_END\n\t\t}\n";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  const size_t sizeEnd = text.find('\n', head.size());
  ASSERT_NE(sizeEnd, std::string::npos);
  const size_t runSize = std::stoul(text.substr(head.size(), sizeEnd - head.size()));
  ASSERT_EQ(text.compare(sizeEnd, 12, "\nDATA_BEGIN\n"), 0);
  // 12 is the length of DATA_BEGIN with a newline on both sides. The total-length check below then
  // proves that the stated size is the run's exact byte count.
  const size_t runAt = sizeEnd + 12;
  ASSERT_EQ(text.size(), runAt + runSize + tail.size());
  EXPECT_EQ(text.substr(runAt + runSize), tail);
  std::string inflated(data.size(), '\0');
  uLongf inflatedSize = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedSize,
                       reinterpret_cast<const Bytef*>(text.data() + runAt), static_cast<uLong>(runSize)),
            Z_OK);
  EXPECT_EQ(inflatedSize, data.size());
  EXPECT_TRUE(inflated == data);
}

TEST_F(BinaryDataBlockTest, ZeroLengthPayload) {
  const std::string text = WrittenBlock("", "LayerFlags");
  // Level 1 gives the same bytes as the writer, so the whole block can be compared.
  const std::string run = Zlib("", 1);
  EXPECT_EQ(text, "LayerFlags\t\n{\n\trawDataSize\t0\n\tcompressedDataSize\t" + std::to_string(run.size()) +
                      "\nDATA_BEGIN\n" + run + "\nDATA_END\n}\n");
  const ReadResult r = ReadAllocating(AfterNameLine(text) + "after\n");
  EXPECT_TRUE(r.ok);
  // Nothing is handed out for zero bytes: the read succeeds and leaves the pointer null.
  EXPECT_FALSE(r.bufferLeft);
  EXPECT_EQ(r.nextLine, "after");
}

TEST_F(BinaryDataBlockTest, PayloadsRoundTrip) {
  for (size_t size : {size_t(1), size_t(13), size_t(4096), size_t(300000)}) {
    SCOPED_TRACE(size);
    const std::string data = Payload(size, static_cast<unsigned>(size));
    const ReadResult r = ReadAllocating(AfterNameLine(WrittenBlock(data)) + "after\n");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.data == data);
    EXPECT_EQ(r.nextLine, "after");
  }
}

TEST_F(BinaryDataBlockTest, RunWithLineEndsAndZerosReadsBack) {
  const std::string data = Payload(20000, 7);
  const std::string run = Zlib(data, 1);
  // These checks make sure the run really holds the bytes that would mislead a reader working by
  // lines or by C strings. The run has to be taken by its stated size.
  ASSERT_NE(run.find('\n'), std::string::npos);
  ASSERT_NE(run.find('\r'), std::string::npos);
  ASSERT_NE(run.find('\0'), std::string::npos);
  EXPECT_TRUE(ReadAllocating(AfterNameLine(WrittenBlock(data))).data == data);
}

TEST_F(BinaryDataBlockTest, FixedSizeForm) {
  const std::string data = Payload(1212, 2);
  const std::string text = AfterNameLine(WrittenBlock(data)) + "after\n";
  {
    TempFile file(text);
    std::vector<unsigned char> buffer(1212);
    EXPECT_TRUE(QTV_ReadBinaryDataBlockOfSize(file.get(), buffer.data(), 1212));
    EXPECT_EQ(memcmp(buffer.data(), data.data(), data.size()), 0);
  }
  {
    TempFile file(text);
    std::vector<unsigned char> buffer(1200, 0xAB);
    // The stated 1212 bytes do not match the 1200 asked for, so the read is refused and the buffer
    // left alone. The 0xAB fill makes a write visible.
    EXPECT_FALSE(QTV_ReadBinaryDataBlockOfSize(file.get(), buffer.data(), 1200));
    EXPECT_EQ(buffer[0], 0xAB);  // nothing read into it
    char line[1000];
    ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
    EXPECT_STREQ(line, "after");  // the block was passed over as a whole
  }
}

TEST_F(BinaryDataBlockTest, ForeignButValidBlocksRead) {
  const std::string data = Payload(3000, 3);
  const std::string sizes = "\trawDataSize\t3000\n\tcompressedDataSize\t";
  // Level 9 differs from the writer's level 1, and the gzip case changes the wrapper: a run is
  // accepted for being a valid stream, not for matching the writer's own output.
  const std::string zlib = Zlib(data, 9);
  const std::string gzip = Gzip(data);
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"extra key line", HandMadeBlock(sizes + std::to_string(zlib.size()) + "\n\tcomment\tx\n", zlib)},
      {"gzip run", HandMadeBlock(sizes + std::to_string(gzip.size()) + "\n", gzip)},
      {"sizes in the other order",
       HandMadeBlock("\tcompressedDataSize\t" + std::to_string(zlib.size()) + "\n\trawDataSize\t3000\n", zlib)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = ReadAllocating(c.text + "after\n");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.data == data);
    EXPECT_EQ(r.nextLine, "after");
  }
}

// The run must be one stream that ends after exactly rawDataSize bytes, at
// the run's end: a stream that gives more is not taken as the data cut
// short, one that gives fewer, is cut short itself or ends before the run
// does fails, in both the allocating and the fixed-size form; the block is
// passed over as a whole either way.
TEST_F(BinaryDataBlockTest, ReadSucceedsOnlyForExactlyTheRawSize) {
  const std::string data = Payload(3000, 4);
  const std::string zlib = Zlib(data, 1);
  std::string badChecksum = zlib;
  // Flips a bit in the trailing checksum, so all 3000 bytes inflate and the failure comes from the
  // checksum alone.
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
  const std::string empty = Zlib("", 1);
  struct Case {
    const char* what;
    std::string run;
    int32_t rawSize;
    bool ok;
  };
  // The stated compressed size matches the run in each case, so the failures come from the raw
  // size or the stream. Cutting 4 bytes removes the checksum: all the data is there, but the
  // stream has not ended. The last case has 4 extra bytes after a complete stream, and they are
  // counted in the run's size.
  const std::vector<Case> cases = {
      {"exact", zlib, 3000, true},
      {"stream gives one byte more", zlib, 2999, false},
      {"stream gives far more", zlib, 1000, false},
      {"stream gives one byte less", zlib, 3001, false},
      {"stream without its end", zlib.substr(0, zlib.size() - 4), 3000, false},
      {"stream with a wrong checksum", badChecksum, 3000, false},
      {"empty stream", empty, 0, true},
      {"stream where nothing is expected", zlib, 0, false},
      {"exact, then bytes after the stream's end", zlib + "tail", 3000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string block =
        HandMadeBlock("\trawDataSize\t" + std::to_string(c.rawSize) + "\n\tcompressedDataSize\t" +
                          std::to_string(c.run.size()) + "\n",
                      c.run) +
        "after\n";
    const ReadResult r = ReadAllocating(block);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_TRUE(r.data == data.substr(0, static_cast<size_t>(c.rawSize)));
    } else {
      EXPECT_FALSE(r.bufferLeft);
    }
    EXPECT_EQ(r.nextLine, "after");

    TempFile file(block);
    // One spare byte keeps the vector non-empty when the raw size is 0, so data() is a real
    // address.
    std::vector<unsigned char> buffer(static_cast<size_t>(c.rawSize) + 1);
    EXPECT_EQ(QTV_ReadBinaryDataBlockOfSize(file.get(), buffer.data(), c.rawSize), c.ok);
    char line[1000];
    ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
    EXPECT_STREQ(line, "after");
  }
}

TEST_F(BinaryDataBlockTest, CrLfTextLinesReadLikeLf) {
  const std::string data = Payload(4000, 5);
  const std::string text = AfterNameLine(WrittenBlock(data));
  const size_t runStart = text.find("DATA_BEGIN\n") + 11;
  const size_t runEnd = text.rfind("\nDATA_END");
  // The run is left as it is, since an added byte would break both the stream and its stated size.
  // The newline before DATA_END lies outside it and becomes CRLF too.
  const std::string crlf = ToCrLf(text.substr(0, runStart)) + text.substr(runStart, runEnd - runStart) +
                           ToCrLf(text.substr(runEnd)) + "after\r\n";
  const ReadResult r = ReadAllocating(crlf);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.data == data);
  EXPECT_EQ(r.nextLine, "after");
}

// Sizes come from the file: wrong ones fail cleanly and allocate nothing large.
std::atomic<size_t> g_largestAllocation{0};
void* RecordingAllocator(size_t size) {
  // Raises the recorded maximum without a lock. A failed exchange reloads seen: with seen 100 and
  // size 500, another thread storing 700 makes the exchange fail, seen becomes 700 and the loop
  // ends with the larger value kept.
  size_t seen = g_largestAllocation.load();
  while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
  }
  return malloc(size);
}

TEST_F(BinaryDataBlockTest, BadSizesFailWithoutLargeAllocations) {
  const std::string zlib = Zlib(Payload(100, 6), 1);
  const std::string run = std::to_string(zlib.size());
  struct Case {
    const char* what;
    std::string keys;
  };
  // The run itself is a good stream of 100 bytes, so the key lines alone cause the failures.
  // Deflate cannot expand data much beyond 1000 to 1, so a run this short cannot give 2000000000
  // bytes, which can be seen before allocating.
  const std::vector<Case> cases = {
      {"negative raw size", "\trawDataSize\t-5\n\tcompressedDataSize\t" + run + "\n"},
      {"raw size beyond 32 bits", "\trawDataSize\t3000000000\n\tcompressedDataSize\t" + run + "\n"},
      {"raw size the run cannot give", "\trawDataSize\t2000000000\n\tcompressedDataSize\t" + run + "\n"},
      {"no raw size", "\tcompressedDataSize\t" + run + "\n"},
      {"negative compressed size", "\trawDataSize\t100\n\tcompressedDataSize\t-1\n"},
      {"compressed size beyond the file", "\trawDataSize\t100\n\tcompressedDataSize\t2000000000\n"},
      {"raw size that is no number", "\trawDataSize\tmany\n\tcompressedDataSize\t" + run + "\n"},
      {"raw size larger than the run gives", "\trawDataSize\t101\n\tcompressedDataSize\t" + run + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_largestAllocation = 0;
    QTV_RawAllocator previous = QTV_SetRawAllocator(RecordingAllocator);
    const ReadResult r = ReadAllocating(HandMadeBlock(c.keys, zlib));
    // The previous allocator is put back before the checks, so the recorded maximum covers just
    // this one read.
    QTV_SetRawAllocator(previous);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.bufferLeft);
    EXPECT_LT(g_largestAllocation.load(), 1u << 20);
  }
}

TEST_F(BinaryDataBlockTest, StructuralDamageFails) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The first case has no brace, the second no DATA_BEGIN, the third four bytes that are no zlib
  // stream. The last has a run of 0 bytes, which differs from empty data, as that still has a
  // stream.
  const std::vector<Case> cases = {
      {"no opening", "rawDataSize\t4\n"},
      {"block ends before its data", "{\n\trawDataSize\t4\n}\nafter\n"},
      {"run is not a stream", HandMadeBlock("\trawDataSize\t4\n\tcompressedDataSize\t4\n", "abcd")},
      {"empty run of a failed compression", HandMadeBlock("\trawDataSize\t4\n\tcompressedDataSize\t0\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = ReadAllocating(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.bufferLeft);
  }
}

// Every prefix of a written block fails cleanly, except those that hold the whole
// compressed run and lack only the closing lines, which give the complete data.
TEST_F(BinaryDataBlockTest, TruncationSweep) {
  const std::string data = Payload(700, 8);
  const std::string text = AfterNameLine(WrittenBlock(data));
  // The offset of the newline after the run: a prefix of this length holds the whole run and
  // nothing beyond it.
  const size_t complete = text.rfind("\nDATA_END");
  for (size_t n = 0; n < text.size(); ++n) {
    SCOPED_TRACE(n);
    const ReadResult r = ReadAllocating(text.substr(0, n));
    // Success before that point would mean that a cut run was taken as data; a failure must leave
    // no buffer.
    if (r.ok) {
      EXPECT_GE(n, complete);
      EXPECT_TRUE(r.data == data);
    } else {
      EXPECT_FALSE(r.bufferLeft);
    }
  }
}

TEST_F(BinaryDataBlockTest, OversizedPayloadIsRefused) {
  TempFile file;
  const char small[4] = {};
  // The size is one more than the largest int32_t, 2147483647. The array has 4 bytes, so the
  // refusal must come before the data is read, and before the name line is written, as the file
  // stays empty.
  const std::string error =
      RaisedError([&] { QTV_WriteBinaryDataBlock(file.get(), small, uint64_t(1) << 31, "verticesBinary"); });
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_EQ(file.Content(), "");
}

TEST(UseBinaryData, SwitchStartsOffAndFollowsTheSetter) {
  EXPECT_FALSE(QTV_GetUseBinaryData());
  QTV_SetUseBinaryData(true);
  EXPECT_TRUE(QTV_GetUseBinaryData());
  QTV_SetUseBinaryData(false);
  EXPECT_FALSE(QTV_GetUseBinaryData());
}

}  // namespace

// A block kept by a check is taken by the read of the same file at the same
// place, and answers as the read from the file would; any other read goes to
// the file.
TEST_F(BinaryDataBlockTest, KeptBlockIsTakenOnlyByTheSameReadOfTheSameFile) {
  const std::string data = Payload(1212, 5);
  const std::string text = AfterNameLine(WrittenBlock(data)) + "after\n";
  enum class Read { kAllocating, kSameSize, kOtherSize, kOtherFile, kChangedFile };
  const struct {
    const char* what;
    Read read;
    bool ok, taken;
  } kCases[] = {{"allocating", Read::kAllocating, true, true},
                {"into a buffer of its size", Read::kSameSize, true, true},
                {"into a buffer of another size", Read::kOtherSize, false, false},
                {"another file with the same bytes", Read::kOtherFile, true, false},
                {"the file changed since", Read::kChangedFile, true, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempFile file(text);
    QTV_KeptDataBlocks kept(1 << 20);
    unsigned char* checked = nullptr;
    int32_t checkedSize = 0;
    ASSERT_TRUE(QTV_ReadBinaryDataBlock(file.get(), &checked, &checkedSize, true));
    // The block starts at offset 0, because the text begins after the name line. On success the
    // scope takes over the buffer, so the test does not free it. The scope is found without being
    // passed in.
    ASSERT_TRUE(QTV_KeepDataBlock(file.get(), 0, checked, checkedSize));
    EXPECT_EQ(kept.KeptCount(), 1);

    TempFile other(text);
    FILE* read = c.read == Read::kOtherFile ? other.get() : file.get();
    if (c.read == Read::kChangedFile) {
      // The C library wants a seek between reading and writing on the same stream. The flush makes
      // the change reach the file before it is read again.
      std::fseek(read, 0, SEEK_END);
      std::fputs("more\n", read);
      std::fflush(read);
    }
    std::rewind(read);
    std::vector<unsigned char> buffer(c.read == Read::kOtherSize ? 1200 : 1212, 0xAB);
    // The allocating read replaces this pointer, so target is freed in that case alone; in the
    // others it still points into the vector.
    unsigned char* target = buffer.data();
    int32_t size = static_cast<int32_t>(buffer.size());
    const bool allocate = c.read == Read::kAllocating;
    // Asking for 1200 bytes must fail just as it does from the file, and must not use up the kept
    // block.
    EXPECT_EQ(QTV_ReadBinaryDataBlock(read, &target, &size, allocate), c.ok);
    EXPECT_EQ(kept.TakenCount(), c.taken ? 1 : 0);
    if (c.ok) {
      ASSERT_EQ(size, 1212);
      EXPECT_EQ(std::memcmp(target, data.data(), data.size()), 0);
    } else {
      EXPECT_EQ(buffer[0], 0xAB) << "nothing read into it";
    }
    if (allocate) QTV_Free(target);
    char line[1000];
    ASSERT_TRUE(QTV_ReadTextBlockLine(read, line));
    EXPECT_STREQ(line, "after") << "the read ends after the block";
  }
}

// A block lent to a checking read is read from a copy and stays kept: the
// read for real that follows takes it once, and what each read answers is
// the block's bytes.
TEST_F(BinaryDataBlockTest, ALentBlockStaysKeptForTheReadThatTakesIt) {
  const std::string data = Payload(1212, 7);
  TempFile file(AfterNameLine(WrittenBlock(data)) + "after\n");
  QTV_KeptDataBlocks kept(1 << 20);
  unsigned char* checked = nullptr;
  int32_t checkedSize = 0;
  ASSERT_TRUE(QTV_ReadBinaryDataBlock(file.get(), &checked, &checkedSize, true));
  ASSERT_TRUE(QTV_KeepDataBlock(file.get(), 0, checked, checkedSize));
  const struct {
    const char* what;
    bool lend, allocate;
  } kReads[] = {{"lent, allocating", true, true},
                {"lent, into a buffer of its size", true, false},
                {"taken", false, true}};
  std::vector<unsigned char*> answers;
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.what);
    // Each pass has its own optional, so lending ends with the pass and the third read is a real
    // one.
    std::optional<QTV_KeptDataBlocks::LendScope> lend;
    if (r.lend) lend.emplace();
    std::rewind(file.get());
    std::vector<unsigned char> buffer(1212, 0xAB);
    unsigned char* target = r.allocate ? nullptr : buffer.data();
    int32_t size = 1212;
    ASSERT_TRUE(QTV_ReadBinaryDataBlock(file.get(), &target, &size, r.allocate));
    ASSERT_EQ(size, 1212);
    EXPECT_EQ(std::memcmp(target, data.data(), data.size()), 0);
    // The count stays 0 through both lent reads and becomes 1 with the last.
    EXPECT_EQ(kept.TakenCount(), r.lend ? 0 : 1);
    // The buffers are freed after the loop, not here: a freed address could be handed out again,
    // and the comparison of the two would then say nothing.
    if (r.allocate) answers.push_back(target);
    char line[1000];
    ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
    EXPECT_STREQ(line, "after") << "the read ends after the block";
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[0], answers[1]) << "the lent read got a copy of its own";
  for (unsigned char* answer : answers) QTV_Free(answer);
}

TEST_F(BinaryDataBlockTest, BlocksBeyondTheBudgetOrOutsideAScopeAreNotKept) {
  const std::string data = Payload(1212, 6);
  TempFile file(AfterNameLine(WrittenBlock(data)));
  unsigned char* checked = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(QTV_ReadBinaryDataBlock(file.get(), &checked, &size, true));
  // A refused block stays with the caller, so the same buffer is offered twice and freed once at
  // the end.
  EXPECT_FALSE(QTV_KeepDataBlock(file.get(), 0, checked, size)) << "no scope is open";
  {
    // The budget is in bytes: 1000 is less than the block's 1212.
    QTV_KeptDataBlocks kept(1000);
    EXPECT_FALSE(QTV_KeepDataBlock(file.get(), 0, checked, size)) << "beyond the budget";
    EXPECT_EQ(kept.KeptCount(), 0);
  }
  QTV_Free(checked);
}

// The large blocks of a file, taken into a batch by a walk, inflated side by
// side and kept: each read of the file afterwards takes its block at its place
// and answers what the block holds; blocks the batch does not take leave the
// file where it was, for the reader to read on the spot.
TEST_F(BinaryDataBlockTest, BatchInflatesTheLargeBlocksAndKeepsThemForTheRead) {
  constexpr int32_t kLarge = QTV_DataBlockBatch::kSmallestBlock;
  // The second payload is below the batch's limit; the last is exactly on it, which still counts
  // as large.
  const std::vector<std::string> payloads = {Payload(kLarge + 4096, 11), Payload(1212, 12), Payload(3 * kLarge, 13),
                                             Payload(kLarge, 14)};
  std::string text;
  for (const std::string& data : payloads) text += WrittenBlock(data) + "between\n";
  TempFile file(text);
  QTV_KeptDataBlocks kept(1 << 26);
  std::vector<int32_t> indexOf;
  {
    // The batch ends with this scope, before the real read, so the kept blocks must outlive it.
    QTV_DataBlockBatch batch;
    char line[1000];
    for (size_t b = 0; b < payloads.size(); ++b) {
      SCOPED_TRACE(b);
      ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));  // the name line
      // The position after the name line is where the block is kept; the later read arrives at the
      // same place and finds it by that.
      const int64_t start = ftello(file.get());
      const bool large = payloads[b].size() >= static_cast<size_t>(kLarge);
      ASSERT_EQ(batch.Add(file.get(), start), large);
      if (large) {
        // Indexes count the blocks taken, not the blocks of the file: the four payloads get 0, -1,
        // 1 and 2.
        indexOf.push_back(batch.Count() - 1);
      } else {
        EXPECT_EQ(ftello(file.get()), start) << "a block not taken leaves the file where it was";
        unsigned char* data = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(QTV_ReadBinaryDataBlock(file.get(), &data, &size, true));
        QTV_Free(data);
        indexOf.push_back(-1);
      }
      ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
      EXPECT_STREQ(line, "between") << "the file stands after the block";
    }
    EXPECT_EQ(batch.Count(), 3);
    // Comes after the walk, when all the large blocks have been added, and before Read and Keep,
    // which need the inflated data.
    batch.Inflate();
    for (size_t b = 0; b < payloads.size(); ++b) {
      if (indexOf[b] < 0) continue;
      const unsigned char* data = nullptr;
      int32_t size = 0;
      ASSERT_TRUE(batch.Read(indexOf[b], &data, &size));
      ASSERT_EQ(static_cast<size_t>(size), payloads[b].size());
      EXPECT_EQ(std::memcmp(data, payloads[b].data(), payloads[b].size()), 0);
      EXPECT_TRUE(batch.Keep(indexOf[b]));
    }
  }
  EXPECT_EQ(kept.KeptCount(), 3);

  // The read for real: the large blocks from the scope (allocating or into a
  // buffer of their size), the small one from the file.
  std::rewind(file.get());
  char line[1000];
  for (size_t b = 0; b < payloads.size(); ++b) {
    SCOPED_TRACE(b);
    ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
    std::vector<unsigned char> buffer(payloads[b].size());
    ASSERT_TRUE(QTV_ReadBinaryDataBlockOfSize(file.get(), buffer.data(), static_cast<int32_t>(buffer.size())));
    EXPECT_EQ(std::memcmp(buffer.data(), payloads[b].data(), buffer.size()), 0);
    ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
    EXPECT_STREQ(line, "between");
  }
  EXPECT_EQ(kept.TakenCount(), 3) << "each large block inflated once";
}

// What the batch does not take, and a taken block whose run fails: the
// reader on the spot answers those as it always did.
TEST_F(BinaryDataBlockTest, BatchLeavesTheBlocksItDoesNotTakeToTheReader) {
  constexpr int32_t kLarge = QTV_DataBlockBatch::kSmallestBlock;
  const std::string data = Payload(2 * kLarge, 21);
  const std::string packed = Zlib(data, 1);
  // These keys have no indent and a space instead of a tab, which the reader has to accept as
  // well.
  const std::string sizes = "rawDataSize " + std::to_string(data.size()) + "\ncompressedDataSize ";
  std::string spoilt = packed;
  // The exclusive-or changes the byte but not the length, so the sizes still look right: Add takes
  // the block and the damage shows after Inflate.
  spoilt[spoilt.size() / 2] = static_cast<char>(spoilt[spoilt.size() / 2] ^ 0x55);
  enum class Scope { kOpen, kNone, kSmallBudget };
  // The second and third cases are good blocks that the batch declines, so the reader must still
  // give the data; where a size is impossible or the data is missing, both refuse.
  const struct {
    const char* what;
    std::string block;
    Scope scope;
    bool taken, readWhole;
  } kCases[] = {
      {"a good block", HandMadeBlock(sizes + std::to_string(packed.size()) + "\n", packed), Scope::kOpen, true, true},
      {"without a kept-blocks scope", HandMadeBlock(sizes + std::to_string(packed.size()) + "\n", packed),
       Scope::kNone, false, true},
      {"beyond the budget", HandMadeBlock(sizes + std::to_string(packed.size()) + "\n", packed), Scope::kSmallBudget,
       false, true},
      {"a run longer than the file",
       HandMadeBlock(sizes + std::to_string(packed.size() + 100000) + "\n", packed), Scope::kOpen, false, false},
      {"a raw size the run cannot give",
       HandMadeBlock("rawDataSize 2000000000\ncompressedDataSize " + std::to_string(packed.size()) + "\n", packed),
       Scope::kOpen, false, false},
      {"no data", "{\nrawDataSize 5\n}\n", Scope::kOpen, false, false},
      {"a spoilt run", HandMadeBlock(sizes + std::to_string(spoilt.size()) + "\n", spoilt), Scope::kOpen, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempFile file(c.block + "after\n");
    std::optional<QTV_KeptDataBlocks> kept;
    // The block holds 2 * kLarge bytes, so a budget of kLarge has room for half of it.
    if (c.scope != Scope::kNone) kept.emplace(c.scope == Scope::kSmallBudget ? kLarge : 1 << 26);
    QTV_DataBlockBatch batch;
    ASSERT_EQ(batch.Add(file.get(), 0), c.taken);
    if (c.taken) {
      char line[1000];
      ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
      EXPECT_STREQ(line, "after");
      batch.Inflate();
      // Null outputs ask just whether the block inflated.
      EXPECT_EQ(batch.Read(0, nullptr, nullptr), c.readWhole);
      EXPECT_EQ(batch.Keep(0), c.readWhole);
      continue;
    }
    EXPECT_EQ(ftello(file.get()), 0);
    unsigned char* read = nullptr;
    int32_t size = 0;
    EXPECT_EQ(QTV_ReadBinaryDataBlock(file.get(), &read, &size, true), c.readWhole);
    if (c.readWhole) { EXPECT_EQ(std::memcmp(read, data.data(), data.size()), 0); }
    QTV_Free(read);
  }
}
