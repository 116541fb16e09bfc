// Pieces of one zlib stream, deflated by the ISA-L deflater at its level 2
// (a fallback through zlib for a piece it cannot take).
#include "files/QTV_PieceDeflate.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstring>

namespace {

// The deflater's level and its working memory, one per thread: the small
// buffer keeps a save's peak memory near its largest array, for a little speed.
constexpr int kLevel = 2;
constexpr uint32_t kLevelBufferBytes = ISAL_DEF_LVL2_SMALL;

// Room for a piece whatever its bytes: stored blocks cost 5 bytes per 64 KiB.
size_t Bound(int64_t size) { return static_cast<size_t>(size + size / 1024 + 1024); }

bool DeflateWithZlib(const unsigned char* data, int64_t size, QTV_DeflatedPiece& piece) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const uLong bound = deflateBound(&z, static_cast<uLong>(size)) + 16;
  piece.bytes.resize(bound);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = piece.bytes.data();
  z.avail_out = static_cast<uInt>(bound);
  // A sync flush ends the data with an empty stored block that is not the
  // last: the piece ends on a byte boundary and the stream goes on.
  const int rc = deflate(&z, Z_SYNC_FLUSH);
  const bool ok = rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  piece.bytes.resize(ok ? bound - z.avail_out : 0);
  deflateEnd(&z);
  return ok;
}

inline uint64_t Rotate(uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }
inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
inline uint64_t Round(uint64_t lane, uint64_t input) { return Rotate(lane + input * kPrime2, 31) * kPrime1; }
inline uint64_t Avalanche(uint64_t v) {
  v ^= v >> 33;
  v *= kPrime2;
  v ^= v >> 29;
  v *= kPrime3;
  v ^= v >> 32;
  return v;
}

}  // namespace

bool QTV_DeflatePiece(const unsigned char* data, int64_t size, QTV_DeflatedPiece& piece) {
  piece.rawSize = size;
  piece.adler = static_cast<uint32_t>(isal_adler32(1, data, static_cast<uint64_t>(size)));
  if (size > UINT32_MAX / 2) return false;
  if (size == 0) {
    piece.bytes.clear();
    return true;
  }
  thread_local std::vector<unsigned char> levelBuffer;
  try {
    if (levelBuffer.size() != kLevelBufferBytes) levelBuffer.resize(kLevelBufferBytes);
    piece.bytes.resize(Bound(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  isal_zstream stream;
  isal_deflate_stateless_init(&stream);
  stream.level = kLevel;
  stream.level_buf = levelBuffer.data();
  stream.level_buf_size = kLevelBufferBytes;
  // A full flush without the end of the stream: the data ends byte-aligned
  // in a block that is not the last.
  stream.flush = FULL_FLUSH;
  stream.end_of_stream = 0;
  stream.gzip_flag = IGZIP_DEFLATE;
  stream.next_in = const_cast<uint8_t*>(data);
  stream.avail_in = static_cast<uint32_t>(size);
  stream.next_out = piece.bytes.data();
  stream.avail_out = static_cast<uint32_t>(piece.bytes.size());
  if (isal_deflate_stateless(&stream) == COMP_OK && stream.avail_in == 0) {
    piece.bytes.resize(stream.total_out);
    return true;
  }
  try {
    return DeflateWithZlib(data, size, piece);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void QTV_PieceStreamHead(unsigned char head[kQTV_PieceStreamHead]) {
  // Deflate with a 32 KiB window, the fastest level's mark, no dictionary.
  head[0] = 0x78;
  head[1] = 0x01;
}

void QTV_PieceStreamTail(uint32_t adler, unsigned char tail[kQTV_PieceStreamTail]) {
  // The last block: fixed codes, nothing but the end code.
  tail[0] = 0x03;
  tail[1] = 0x00;
  tail[2] = static_cast<unsigned char>(adler >> 24);
  tail[3] = static_cast<unsigned char>(adler >> 16);
  tail[4] = static_cast<unsigned char>(adler >> 8);
  tail[5] = static_cast<unsigned char>(adler);
}

uint32_t QTV_CombineAdler(uint32_t first, uint32_t second, int64_t secondSize) {
  return static_cast<uint32_t>(adler32_combine64(first, second, static_cast<z_off64_t>(secondSize)));
}

QTV_PieceDigest QTV_DigestBytes(const unsigned char* data, int64_t size) {
  uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  int64_t at = 0;
  for (; at + 32 <= size; at += 32)
    for (int k = 0; k < 4; ++k) lane[k] = Round(lane[k], Load64(data + at + 8 * k));
  // The tail: whole words, then the last bytes zero-padded to one.
  int k = 0;
  for (; at + 8 <= size; at += 8, ++k) lane[k] = Round(lane[k], Load64(data + at));
  if (at < size) {
    unsigned char last[8] = {};
    std::memcpy(last, data + at, static_cast<size_t>(size - at));
    lane[k] = Round(lane[k], Load64(last) ^ kPrime4);
  }
  const uint64_t length = static_cast<uint64_t>(size);
  QTV_PieceDigest digest;
  digest.low = Avalanche(Rotate(lane[0], 1) + Rotate(lane[1], 7) + Rotate(lane[2], 12) + Rotate(lane[3], 18) +
                         length * kPrime3);
  digest.high = Avalanche((lane[0] * kPrime3) ^ Rotate(lane[1], 23) ^ (lane[2] * kPrime4) ^ Rotate(lane[3], 41) ^
                          (length * kPrime1));
  return digest;
}
