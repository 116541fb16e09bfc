// One zlib stream (RFC 1950) made of pieces deflated on their own: every
// piece is raw deflate data that starts without history and ends on a byte
// boundary in a block that is not the last, so that pieces deflated side by
// side on several threads, or kept from an earlier write, join in order into
// one stream. The stream is the two-byte header, the pieces, an empty last
// block and the Adler-32 of all the raw bytes, which any inflater reads as
// one stream.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/QTV_UnfilledAllocator.h"

// The raw size of a piece: a block's bytes are split into pieces of this
// size, the last one shorter.
constexpr int64_t kQTV_DeflatePieceBytes = int64_t(1) << 20;

// Bytes that a resize leaves as they are: the deflater writes them, and the
// pages it does not reach are never touched.
using QTV_PieceBytes = std::vector<unsigned char, QTV_UnfilledAllocator<unsigned char>>;

// The bytes of one deflated piece and what it stands for.
struct QTV_DeflatedPiece {
  QTV_PieceBytes bytes;
  uint32_t adler = 1;   // Adler-32 of the raw bytes
  int64_t rawSize = 0;
};

// Deflates `size` raw bytes into one piece; false when it cannot (no memory).
bool QTV_DeflatePiece(const unsigned char* data, int64_t size, QTV_DeflatedPiece& piece);

// The stream's first two bytes, and its last six for the Adler-32 of all
// the raw bytes (the empty last block, then the checksum).
constexpr int kQTV_PieceStreamHead = 2;
constexpr int kQTV_PieceStreamTail = 6;
void QTV_PieceStreamHead(unsigned char head[kQTV_PieceStreamHead]);
void QTV_PieceStreamTail(uint32_t adler, unsigned char tail[kQTV_PieceStreamTail]);
// The Adler-32 of raw bytes A then B, from that of A, that of B and B's size.
uint32_t QTV_CombineAdler(uint32_t first, uint32_t second, int64_t secondSize);

// A 128-bit digest of bytes, for telling whether a piece's raw bytes are
// those of a piece deflated before (it is not made against forgery).
struct QTV_PieceDigest {
  uint64_t low = 0, high = 0;
  bool operator==(const QTV_PieceDigest&) const = default;
};
QTV_PieceDigest QTV_DigestBytes(const unsigned char* data, int64_t size);
