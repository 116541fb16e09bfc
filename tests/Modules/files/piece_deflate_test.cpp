/*
 * Deflates data in separate pieces, joins them between a stream head and tail, and has plain zlib
 * inflate the result back to the same bytes. The checksum of the whole is combined from those of
 * the pieces in their order. A second test checks that the digest of a run of bytes changes with
 * its content and its length.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/QTV_PieceDeflate.h"

namespace {

enum class Content { Mixed, Noise, Zeros };

// The fixed start value gives the same bytes on every run. Mixed repeats every 768 bytes: 256 of
// noise, then 512 of one value that steps up every 4096 bytes, so it has parts that deflate well
// and parts that hardly do.
std::vector<unsigned char> Bytes(int64_t size, Content content) {
  std::vector<unsigned char> data(static_cast<size_t>(size));
  uint32_t state = 977;
  for (int64_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    const unsigned char noise = static_cast<unsigned char>(state >> 24);
    data[static_cast<size_t>(i)] = content == Content::Zeros   ? 0
                                   : content == Content::Noise ? noise
                                   : (i / 256) % 3 ? static_cast<unsigned char>(i / 4096)
                                                   : noise;
  }
  return data;
}

// The stream of `data` as the pieces make it: the pieces of kPiece bytes
// each deflated on their own, then joined.
std::vector<unsigned char> JoinedStream(const std::vector<unsigned char>& data) {
  std::vector<unsigned char> stream(kQTV_PieceStreamHead);
  QTV_PieceStreamHead(stream.data());
  // 1 is the Adler-32 of no bytes. With empty data the loop never runs, and the head and a tail
  // made from this value must be a valid stream by themselves.
  uint32_t adler = 1;
  const int64_t size = static_cast<int64_t>(data.size());
  for (int64_t at = 0; at < size; at += kQTV_DeflatePieceBytes) {
    QTV_DeflatedPiece piece;
    // The last piece takes what is left: 5 pieces + 4097 bytes makes a sixth piece of 4097.
    const int64_t length = std::min(kQTV_DeflatePieceBytes, size - at);
    EXPECT_TRUE(QTV_DeflatePiece(data.data() + at, length, piece));
    EXPECT_EQ(piece.rawSize, length);
    EXPECT_EQ(piece.adler, adler32(1, data.data() + at, static_cast<uInt>(length)));
    stream.insert(stream.end(), piece.bytes.begin(), piece.bytes.end());
    // Each piece's checksum starts from 1 as if it stood alone, so combining needs the length of
    // the piece being added, and the order of the pieces counts.
    adler = QTV_CombineAdler(adler, piece.adler, length);
  }
  unsigned char tail[kQTV_PieceStreamTail];
  QTV_PieceStreamTail(adler, tail);
  stream.insert(stream.end(), tail, tail + kQTV_PieceStreamTail);
  return stream;
}

// Plain zlib: the stream must end exactly at its last byte, after exactly
// the expected count.
bool InflatesTo(const std::vector<unsigned char>& stream, const std::vector<unsigned char>& data) {
  // Zeroed fields make zlib use its own allocator; inflateInit reads them.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // The 64 spare bytes let a stream that gives too much show it in total_out, and keep the buffer
  // from being empty when the data is.
  std::vector<unsigned char> out(data.size() + 64);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  // Input left over would mean the stream ended before its last byte, which inflate by itself
  // reports as success.
  const bool ok = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == data.size() &&
                  std::equal(data.begin(), data.end(), out.begin());
  inflateEnd(&z);
  return ok;
}

TEST(PieceDeflateTest, JoinedPiecesInflateWithPlainZlibToTheSameBytes) {
  const int64_t piece = kQTV_DeflatePieceBytes;
  // The sizes lie on and around the edge of a piece, where a join could lose or repeat a byte.
  const struct {
    int64_t size;
    Content content;
  } cases[] = {
      {0, Content::Mixed},         {1, Content::Mixed},         {piece - 1, Content::Mixed},
      {piece, Content::Mixed},     {piece + 1, Content::Mixed}, {5 * piece + 4097, Content::Mixed},
      {piece + 1, Content::Noise}, {3 * piece, Content::Noise}, {2 * piece + 3, Content::Zeros},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " content " << static_cast<int>(c.content));
    const std::vector<unsigned char> data = Bytes(c.size, c.content);
    const std::vector<unsigned char> stream = JoinedStream(data);
    EXPECT_TRUE(InflatesTo(stream, data));
    // uncompress checks the header and the Adler-32 as well.
    std::vector<unsigned char> out(data.size() + 1);
    // Goes in as the room in the buffer and comes back as the count of bytes written.
    uLongf outSize = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &outSize, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    EXPECT_EQ(outSize, data.size());
  }
}

TEST(PieceDeflateTest, DigestTellsBytesApart) {
  const std::vector<unsigned char> data = Bytes(kQTV_DeflatePieceBytes, Content::Mixed);
  const QTV_PieceDigest digest = QTV_DigestBytes(data.data(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(QTV_DigestBytes(data.data(), static_cast<int64_t>(data.size())), digest);
  // One bit changed anywhere, in the stripes and in the tail.
  for (size_t at : {size_t(0), size_t(31), size_t(4096), data.size() - 9, data.size() - 1}) {
    // A fresh copy each time, so exactly one bit differs from the original.
    std::vector<unsigned char> changed = data;
    changed[at] ^= 1;
    EXPECT_FALSE(QTV_DigestBytes(changed.data(), static_cast<int64_t>(changed.size())) == digest) << at;
  }
  // A shorter run of the same bytes, and zeros of other lengths.
  EXPECT_FALSE(QTV_DigestBytes(data.data(), static_cast<int64_t>(data.size()) - 1) == digest);
  const std::vector<unsigned char> zeros(100, 0);
  // These runs differ in nothing but length, so the length itself has to affect the digest.
  EXPECT_FALSE(QTV_DigestBytes(zeros.data(), 99) == QTV_DigestBytes(zeros.data(), 100));
}

}  // namespace
