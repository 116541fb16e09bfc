/*
 * Tests a read function with the parameters of fread but an all-or-nothing answer: the full
 * element count, or 0 if anything is missing. Real files show the count, the data and the file
 * position afterwards; a stream backed by memory shows how the function deals with many pieces,
 * short reads and a read error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/QTV_ChunkedRead.h"
#include "files/QTV_FileHandling.h"

namespace {

class ChunkedReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    // The process id keeps test processes that run at the same time from sharing a file.
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/chunked_read_" + std::to_string(getpid()) + ".bin";
  }
  void TearDown() override { remove(path_.c_str()); }

  // Writes bytes 0, 1, 2, ... (mod 251) and opens the file for reading.
  FILE* Prepare(size_t bytes) {
    std::vector<unsigned char> data(bytes);
    // 251 is prime, so the pattern does not line up with blocks of a power of two, and data put in
    // the wrong place shows.
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(i % 251);
    FILE* out = QTV_fopen(path_.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (bytes) fwrite(data.data(), 1, bytes, out);
    QTV_fclose(out);
    FILE* in = QTV_fopen(path_.c_str(), "rb");
    EXPECT_NE(in, nullptr);
    return in;
  }

  std::string path_;
};

TEST_F(ChunkedReadTest, ExactSizeLongerAndShorterFiles) {
  struct Element { unsigned char bytes[12]; };
  std::vector<Element> elements(100);

  FILE* f = Prepare(1200);
  EXPECT_EQ(QTV_fread(elements.data(), 12, 100, f), 100u);
  EXPECT_EQ(elements[99].bytes[11], 1199 % 251);
  QTV_fclose(f);

  f = Prepare(1199);
  // One byte short of 1200 leaves the last element incomplete. fread would answer 99 here.
  EXPECT_EQ(QTV_fread(elements.data(), 12, 100, f), 0u);
  // Element 99 starts at byte 99 * 12 = 1188, so its byte 10 is byte 1198 of the file, the last
  // one there.
  EXPECT_EQ(elements[99].bytes[10], 1198 % 251);  // what was read stays
  QTV_fclose(f);

  f = Prepare(1300);
  EXPECT_EQ(QTV_fread(elements.data(), 12, 100, f), 100u);
  EXPECT_EQ(ftell(f), 1200);  // positioned just after the requested bytes
  QTV_fclose(f);
}

TEST_F(ChunkedReadTest, ZeroSizeCountOrOverflowGiveZero) {
  FILE* f = Prepare(16);
  char buffer[16];
  EXPECT_EQ(QTV_fread(buffer, 0, 4, f), 0u);
  EXPECT_EQ(QTV_fread(buffer, 4, 0, f), 0u);
  // The product is 2 to the power of 80, which wraps to 0 in 64 bits, so the size has to be
  // checked before multiplying.
  EXPECT_EQ(QTV_fread(buffer, uint64_t(1) << 40, uint64_t(1) << 40, f), 0u);
  EXPECT_EQ(QTV_fread(nullptr, 4, 4, f), 0u);
  EXPECT_EQ(QTV_fread(buffer, 4, 4, nullptr), 0u);
  EXPECT_EQ(ftell(f), 0);  // none of these read anything
  QTV_fclose(f);
}

// A stream that records the size of every read asked of it.
struct RecordingStream {
  std::vector<unsigned char> data;
  size_t position = 0;
  std::vector<size_t> requests;
  bool failAfterFirst = false;
  size_t maxPerCall = SIZE_MAX;

  static ssize_t Read(void* cookie, char* buffer, size_t size) {
    auto* self = static_cast<RecordingStream*>(cookie);
    self->requests.push_back(size);
    // The first request is served and later ones fail; -1 is how a cookie stream reports an error.
    if (self->failAfterFirst && self->requests.size() > 1) return -1;
    // At the end of the data the smallest value is 0, which stdio takes as end of file.
    const size_t n = std::min({size, self->maxPerCall, self->data.size() - self->position});
    memcpy(buffer, self->data.data() + self->position, n);
    self->position += n;
    return static_cast<ssize_t>(n);
  }
  FILE* Open() {
    // With just a read function the stream cannot write or seek, and closing it leaves this object
    // alone. The object is the cookie, so it must outlive the FILE.
    cookie_io_functions_t io = {&RecordingStream::Read, nullptr, nullptr, nullptr};
    FILE* f = fopencookie(this, "r", io);
    return f;
  }
};

TEST(ChunkedRead, ManyPiecesAndShortReadsArriveWhole) {
  // Three pieces and a bit, delivered by a stream that hands out at most 1000 bytes a call.
  RecordingStream stream;
  stream.data.resize(3 * kChunkedReadPiece + 5);
  // i * 7 alone repeats every 256 bytes. Adding i >> 20 shifts the pattern in each MiB, so
  // exchanged pieces would be noticed.
  for (size_t i = 0; i < stream.data.size(); ++i) stream.data[i] = static_cast<unsigned char>(i * 7 + (i >> 20));
  stream.maxPerCall = 1000;
  FILE* f = stream.Open();
  std::vector<unsigned char> out(stream.data.size());
  EXPECT_EQ(QTV_fread(out.data(), 1, out.size(), f), out.size());
  fclose(f);
  EXPECT_TRUE(out == stream.data);
}

TEST(ChunkedRead, ReadErrorEndsTheLoop) {
  RecordingStream stream;
  stream.data.assign(2 * kChunkedReadPiece, 1);
  stream.failAfterFirst = true;
  FILE* f = stream.Open();
  std::vector<unsigned char> out(stream.data.size());
  EXPECT_EQ(QTV_fread(out.data(), 4, out.size() / 4, f), 0u);
  fclose(f);
  // The upper bound shows that the loop gives up after the error and does not go on asking.
  EXPECT_LE(stream.requests.size(), 4u);
}

}  // namespace
