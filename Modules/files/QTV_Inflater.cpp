// The zlib-stream inflater: a table-driven decoder of deflate blocks.
//
// Bits are read least significant first from a 64-bit buffer. While at least
// kInMargin input bytes and kOutMargin output bytes remain, the buffer is
// refilled by one unaligned 8-byte load without tests and symbols are decoded
// without bounds checks (a match may write up to 31 bytes past its end, which
// later output overwrites, and at most 272 bytes from its start); near either
// end one symbol at a time is decoded with every read and write checked.
//
// A decoding table is indexed by the next bits of the stream (codes are
// stored bit-reversed). Each 32-bit entry carries:
//   bits 0-5   the bits to drop for it: code length, plus the extra bits of a
//              length or distance (a sub-table link: the root bits)
//   bit 7      a whole match: a length code without extra bits followed by a
//              distance code and its extra bits, all within the root bits;
//              then bits 8-11 hold the length less 3, bits 16-31 the
//              distance less 1
//   bits 8-11  the code length alone (where the extra bits start); for a
//              link, the sub-table's index bits
//   bit 12     a link to a sub-table for codes longer than the root bits
//   bit 13     the end of the block
//   bit 14     no such code (a damaged stream)
//   bit 15     a literal
//   bits 16-31 the literal byte, the base length or distance, or the link's
//              sub-table start
//   bit 6      with bit 15, a literal followed by a near whole match, all
//              within the root bits: bits 0-5 hold the bits of both (the
//              literal's code, the match's length and distance codes and
//              the distance's extra bits), bits 8-11 the literal's own code
//              length (a careful step takes the literal alone), bits 16-23
//              the literal, bits 24-27 the match's length less 3 and bits
//              28-31 its distance less 1 (at most 16)
#include "files/QTV_Inflater.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kSub = 1u << 12;
constexpr uint32_t kEnd = 1u << 13;
constexpr uint32_t kBad = 1u << 14;
constexpr uint32_t kLit = 1u << 15;
constexpr uint32_t kSpecial = kSub | kEnd | kBad;
constexpr uint32_t kMatch = 1u << 7;
constexpr uint32_t kPair = 1u << 6;

constexpr unsigned kLitRoot = 11;
constexpr unsigned kDistRoot = 8;
constexpr unsigned kCodeRoot = 7;
// Sub-tables hang only off codes longer than the root, at most one per such
// code and at most 2^(15 - root) entries each.
constexpr size_t kLitTableSize = (size_t(1) << kLitRoot) + 288 * (size_t(1) << (15 - kLitRoot));
constexpr size_t kDistTableSize = (size_t(1) << kDistRoot) + 32 * (size_t(1) << (15 - kDistRoot));

constexpr size_t kInMargin = 32;    // two 8-byte refills per fast step, each moving at most 7 bytes
constexpr size_t kOutMargin = 288;  // two literals, a 258-byte match and its copy's overrun (272 bytes at most)
constexpr size_t kPairReach = 16;  // the farthest back a literal's paired match reaches
constexpr size_t kSumChunk = size_t(1) << 16;  // Adler-32 runs over this much fresh output at a time
// A stream that is only checked inflates into a window of this size, which
// keeps the last kHistory bytes (the farthest a match reaches back) when it
// fills and starts again after them: it stays in the processor's second
// level cache, and the moves copy the history once for every 224 KiB.
constexpr size_t kWindowBytes = size_t(256) << 10;
constexpr size_t kHistory = size_t(32) << 10;
static_assert(kWindowBytes - kHistory >= 65535 + kOutMargin, "a moved window holds a whole stored block");

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct ByteReverse {
  uint8_t table[256];
  constexpr ByteReverse() : table() {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned r = 0;
      for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
      table[b] = static_cast<uint8_t>(r);
    }
  }
};
constexpr ByteReverse kReverseTable;
constexpr const uint8_t* kReverse = kReverseTable.table;

// What a symbol's table entry holds apart from its lengths (added per code).
struct SymbolInfo {
  uint32_t literalLength[288];
  uint32_t distance[32];
  uint32_t codeLength[19];
  SymbolInfo() {
    for (uint32_t s = 0; s < 256; ++s) literalLength[s] = kLit | s << 16;
    literalLength[256] = kEnd;
    for (uint32_t s = 257; s < 286; ++s) literalLength[s] = uint32_t(kLengthBase[s - 257]) << 16 | kLengthExtra[s - 257];
    literalLength[286] = literalLength[287] = kBad;
    for (uint32_t s = 0; s < 30; ++s) distance[s] = uint32_t(kDistBase[s]) << 16 | kDistExtra[s];
    distance[30] = distance[31] = kBad;
    for (uint32_t s = 0; s < 19; ++s) codeLength[s] = s << 16;
  }
};

const SymbolInfo& Info() {
  static const SymbolInfo info;
  return info;
}

// Fills `table` (root bits `root`) for the code lengths `lens` of `n`
// symbols. A complete code is required, except that an incomplete code of a
// single code of length 1, and a code of no codes at all, are taken when
// `lenient`: the bits that name no code then decode as a damaged stream.
// With `symbolCodes`, each symbol of a code gets its code there, bit-reversed as the
// table indexes it (the others' places are left as they were).
bool BuildTable(const uint8_t* lens, unsigned n, const uint32_t* info, unsigned root, uint32_t* table, bool lenient,
                uint16_t* symbolCodes = nullptr) {
  unsigned count[16] = {};
  for (unsigned s = 0; s < n; ++s) ++count[lens[s]];
  count[0] = 0;
  unsigned maxLen = 15;
  while (maxLen > 0 && count[maxLen] == 0) --maxLen;
  const size_t rootSize = size_t(1) << root;
  if (maxLen == 0) {
    if (!lenient) return false;
    std::fill(table, table + rootSize, kBad);
    return true;
  }
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    left = 2 * left - static_cast<int>(count[len]);
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0) {
    if (!lenient || maxLen != 1) return false;
    std::fill(table, table + rootSize, kBad);
  }
  // Symbols in canonical order: by code length, then by symbol.
  unsigned offset[17];
  offset[1] = 0;
  for (unsigned len = 1; len <= 15; ++len) offset[len + 1] = offset[len] + count[len];
  uint16_t sorted[288];
  for (unsigned s = 0; s < n; ++s)
    if (lens[s] != 0) sorted[offset[lens[s]]++] = static_cast<uint16_t>(s);
  unsigned remaining[16];
  std::copy(count, count + 16, remaining);
  unsigned codes = 0;
  for (unsigned len = 1; len <= 15; ++len) codes += count[len];

  uint32_t code = 0;  // the canonical code, most significant bit first
  unsigned len = 1;
  size_t next = rootSize;        // where the next sub-table starts
  size_t subStart = 0;           // the current sub-table
  unsigned subBits = 0;
  uint32_t subPrefix = ~0u;
  // The root entries are written below 2^filled only, each code's once,
  // and the written ones repeated over the next as many when a longer code
  // comes (or at the end): a code of length len holds every entry whose
  // low len bits are its code.
  unsigned filled = 1;
  auto fillTo = [&](unsigned bits) {
    for (; filled < bits; ++filled)
      std::memcpy(table + (size_t(1) << filled), table, (size_t(1) << filled) * sizeof(uint32_t));
  };
  for (unsigned k = 0; k < codes; ++k) {
    const unsigned s = sorted[k];
    while (lens[s] != len) {
      code <<= 1;
      ++len;
    }
    const uint32_t reversed = (uint32_t(kReverse[code & 0xff]) << 8 | kReverse[(code >> 8) & 0xff]) >> (16 - len);
    if (symbolCodes) symbolCodes[s] = static_cast<uint16_t>(reversed);
    if (len <= root) {
      fillTo(len);
      table[reversed] = info[s] + len * 0x101u;
    } else {
      fillTo(root);
      const uint32_t prefix = reversed & static_cast<uint32_t>(rootSize - 1);
      if (prefix != subPrefix) {
        // A new sub-table, as large as the codes under this prefix need.
        subPrefix = prefix;
        subBits = len - root;
        int room = 1 << subBits;
        for (unsigned l = len;;) {
          room -= static_cast<int>(remaining[l]);
          if (room <= 0 || l == 15) break;
          ++l;
          ++subBits;
          room <<= 1;
        }
        subStart = next;
        next += size_t(1) << subBits;
        table[prefix] = kSub | static_cast<uint32_t>(subStart) << 16 | subBits << 8 | root;
      }
      const unsigned own = len - root;
      const uint32_t entry = info[s] + own * 0x101u;
      for (size_t i = reversed >> root; i < (size_t(1) << subBits); i += size_t(1) << own) table[subStart + i] = entry;
    }
    --remaining[len];
    ++code;
  }
  fillTo(root);
  return true;
}

// Makes whole-match entries of the root literal/length entries of lengths
// without extra bits whose distance code and extra bits fit in the rest of
// the root bits. Scans every root entry: the plain form of JoinCodes' work,
// kept to check it against.
void JoinMatches(uint32_t* lt, const uint32_t* dt) {
  for (uint32_t i = 0; i < (1u << kLitRoot); ++i) {
    const uint32_t e = lt[i];
    if (e & (kLit | kSpecial)) continue;
    const unsigned codeLen = (e >> 8) & 15;
    const uint32_t len = e >> 16;
    if ((e & 63) != codeLen || codeLen >= kLitRoot || len > 18) continue;
    const uint32_t rest = i >> codeLen;  // the known bits after the length code
    const unsigned restBits = kLitRoot - codeLen;
    const uint32_t d = dt[rest & ((1u << kDistRoot) - 1)];
    if (d & kSpecial) continue;
    const unsigned distBits = d & 63;
    if (distBits > restBits) continue;
    const uint32_t dist = (d >> 16) + ((rest & ((1u << distBits) - 1)) >> ((d >> 8) & 15));
    lt[i] = kMatch | (codeLen + distBits) | (len - 3) << 8 | (dist - 1) << 16;
  }
}

// Makes literal-and-match entries of the root literal entries whose code
// leaves room in the root bits for a whole match after it (JoinMatches made
// those) of a length of at most 18 and a distance of at most 16: a literal
// and the short copy that repeats the bytes before it, as arrays of
// counting integers are written, in one look-up. Scans every root entry:
// the plain form of PairCodes' work, kept to check it against.
void PairLiterals(uint32_t* lt) {
  for (uint32_t i = 0; i < (1u << kLitRoot); ++i) {
    const uint32_t e = lt[i];
    if (!(e & kLit) || (e & (kSpecial | kPair))) continue;
    const unsigned litBits = e & 63;
    if (litBits >= kLitRoot) continue;
    const uint32_t m = lt[i >> litBits];
    if (!(m & kMatch) || (m & (kLit | kSpecial))) continue;
    const unsigned matchBits = m & 63;
    const uint32_t len = ((m >> 8) & 15) + 3, dist = (m >> 16) + 1;
    if (litBits + matchBits > kLitRoot || len > 18 || dist > kPairReach) continue;
    lt[i] = kLit | kPair | (litBits + matchBits) | litBits << 8 | (e & 0xff0000u) | (len - 3) << 24 | (dist - 1) << 28;
  }
}

// The whole matches a literal's entry can take after it (PairLiterals' rule:
// a distance of at most 16), fewest root bits first: match k takes bits[k]
// of them, its code is code[k] (below 2^bits[k]) and every root index with
// those low bits holds entry[k]. One for each of the 8 lengths and 16
// distances at most.
struct PairableMatches {
  static constexpr unsigned kMost = 8 * 16;
  unsigned count;
  uint8_t bits[kMost];
  uint16_t code[kMost];
  uint32_t entry[kMost];
};

// JoinMatches' entries, made only where they go: for each length code
// without extra bits (symbols 257 to 264, lengths 3 to 10) shorter than the
// root bits, each distance code of the root table and each value of its
// extra bits that fit in the rest of the root bits, the indices whose bits
// are those codes and bits. The codes are BuildTable's (`codes` of the
// `nlen` literal/length symbols of lengths `lens`, `distCodes` of the
// `ndist` distance symbols of lengths `distLens`). With `pairable`, the
// matches PairCodes can join to a literal are listed.
void JoinCodes(uint32_t* lt, const uint8_t* lens, unsigned nlen, const uint16_t* codes, const uint8_t* distLens,
               unsigned ndist, const uint16_t* distCodes, PairableMatches* pairable) {
  if (pairable) pairable->count = 0;
  ndist = std::min(ndist, 30u);  // 30 and 31 name no distance
  for (unsigned s = 257; s <= 264 && s < nlen; ++s) {
    const unsigned codeLen = lens[s];
    if (codeLen == 0 || codeLen >= kLitRoot) continue;
    const uint32_t len = s - 254;
    const unsigned restBits = kLitRoot - codeLen;
    for (unsigned ds = 0; ds < ndist; ++ds) {
      const unsigned distLen = distLens[ds];
      const unsigned extra = kDistExtra[ds];
      if (distLen == 0 || distLen > kDistRoot || distLen + extra > restBits) continue;
      const unsigned bits = codeLen + distLen + extra;
      for (uint32_t value = 0; value < (1u << extra); ++value) {
        const uint32_t dist = kDistBase[ds] + value;
        const uint32_t entry = kMatch | bits | (len - 3) << 8 | (dist - 1) << 16;
        const uint32_t code = codes[s] | (uint32_t(distCodes[ds]) | value << distLen) << codeLen;
        for (uint32_t i = code; i < (1u << kLitRoot); i += 1u << bits) lt[i] = entry;
        if (pairable && dist <= kPairReach && pairable->count < PairableMatches::kMost) {
          // Kept in order of their bits.
          unsigned k = pairable->count++;
          for (; k > 0 && pairable->bits[k - 1] > bits; --k) {
            pairable->bits[k] = pairable->bits[k - 1];
            pairable->code[k] = pairable->code[k - 1];
            pairable->entry[k] = pairable->entry[k - 1];
          }
          pairable->bits[k] = static_cast<uint8_t>(bits);
          pairable->code[k] = static_cast<uint16_t>(code);
          pairable->entry[k] = entry;
        }
      }
    }
  }
}

// PairLiterals' entries, made only where they go: for each literal of a
// code shorter than the root bits (its code from `codes`) and each listed
// match that fits in the root bits after it, the indices whose bits are the
// literal's code and then the match's.
void PairCodes(uint32_t* lt, const uint8_t* lens, const uint16_t* codes, const PairableMatches& pairable) {
  if (pairable.count == 0) return;
  const unsigned shortest = pairable.bits[0];
  for (unsigned s = 0; s < 256; ++s) {
    const unsigned litBits = lens[s];
    if (litBits == 0 || litBits + shortest > kLitRoot) continue;
    const uint32_t literal = kLit | kPair | litBits << 8 | s << 16;
    for (unsigned k = 0; k < pairable.count && litBits + pairable.bits[k] <= kLitRoot; ++k) {
      const unsigned bits = litBits + pairable.bits[k];
      const uint32_t m = pairable.entry[k];
      const uint32_t entry = literal | bits | ((m >> 8) & 15) << 24 | (m >> 16) << 28;
      for (uint32_t i = codes[s] | uint32_t(pairable.code[k]) << litBits; i < (1u << kLitRoot); i += 1u << bits)
        lt[i] = entry;
    }
  }
}

// The code lengths of the fixed codes (RFC 1951, 3.2.6).
void FixedCodeLengths(uint8_t literalLengths[288], uint8_t distanceLengths[32]) {
  std::fill(literalLengths, literalLengths + 144, 8);
  std::fill(literalLengths + 144, literalLengths + 256, 9);
  std::fill(literalLengths + 256, literalLengths + 280, 7);
  std::fill(literalLengths + 280, literalLengths + 288, 8);
  std::fill(distanceLengths, distanceLengths + 32, 5);
}

struct FixedTables {
  uint32_t literalLength[kLitTableSize];
  uint32_t distance[kDistTableSize];
  FixedTables() {
    uint8_t lens[288], distLens[32];
    FixedCodeLengths(lens, distLens);
    uint16_t codes[288];
    BuildTable(lens, 288, Info().literalLength, kLitRoot, literalLength, false, codes);
    uint16_t distCodes[32];
    BuildTable(distLens, 32, Info().distance, kDistRoot, distance, false, distCodes);
    JoinCodes(literalLength, lens, 288, codes, distLens, 32, distCodes, nullptr);
  }
};

const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}

struct DynamicTables {
  uint32_t literalLength[kLitTableSize];
  uint32_t distance[kDistTableSize];
  uint32_t codeLength[size_t(1) << kCodeRoot];
  uint16_t codes[286];     // the literal/length symbols' codes, bit-reversed
  uint16_t distCodes[30];  // the distance symbols'
  PairableMatches pairable;
};

static_assert(offsetof(FixedTables, distance) == offsetof(FixedTables, literalLength) + sizeof(uint32_t) * kLitTableSize &&
                  offsetof(DynamicTables, distance) ==
                      offsetof(DynamicTables, literalLength) + sizeof(uint32_t) * kLitTableSize,
              "each distance table follows its literal/length table");

inline uint64_t Load64(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;  // this machine is little-endian, as the stream's bit order wants
}

inline void Copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }
inline void Copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

// The decoder's steps are made part of each compiled decoder, never calls.
#if defined(__GNUC__)
#define QTV_INFLATE_INLINE inline __attribute__((always_inline))
#else
#define QTV_INFLATE_INLINE inline
#endif

// Writes the `len` bytes of a match `dist` back at `out`; may write up to 31
// bytes past them, and 272 bytes at most from `out` (len <= 258).
QTV_INFLATE_INLINE void CopyMatch(uint8_t* out, size_t dist, size_t len) {
  uint8_t* const end = out + len;
  const uint8_t* src = out - dist;
  if (dist >= 8) {
    // Short matches byte by byte: a wide load of bytes that recent narrow
    // stores wrote waits for them to reach the cache, the byte loads do not.
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = src[3];
    if (len > 4) {
      if (dist >= 16) {
        // 16 bytes, then 32 a step for a long match (each 16 bytes read
        // after the 16 before them are written, as one at a time would).
        Copy16(out, src);
        if (len > 16) {
          out += 16;
          src += 16;
          do {
            Copy16(out, src);
            Copy16(out + 16, src + 16);
            out += 32;
            src += 32;
          } while (out < end);
        }
      } else {
        do {
          Copy8(out, src);
          out += 8;
          src += 8;
        } while (out < end);
      }
    }
  } else if (dist == 1) {
    const uint64_t word = uint64_t(src[0]) * 0x0101010101010101ull;
    do {
      std::memcpy(out, &word, 8);
      out += 8;
    } while (out < end);
  } else {
    // The first bytes one by one (each may repeat one just written): four,
    // which is the whole of most such matches, then four more and 8 at a
    // time from the whole number of periods at least 8 back.
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = src[3];
    if (len > 4) {
      out[4] = src[4];
      out[5] = src[5];
      out[6] = src[6];
      out[7] = src[7];
      static constexpr uint8_t kStep[8] = {0, 0, 8, 9, 8, 10, 12, 14};
      const size_t step = kStep[dist];
      out += 8;
      while (out < end) {
        Copy8(out, out - step);
        out += 8;
      }
    }
  }
}

// The Adler-32 sums 16 bytes a step (SSE2, which every x86-64 processor
// has), the last bytes one at a time.
uint32_t Adler32Portable(uint32_t adler, const void* data, size_t size) {
  constexpr uint32_t kMod = 65521;
  constexpr size_t kMax = 5552;  // the most bytes before 32-bit sums could overflow
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t a = adler & 0xffff;
  uint32_t b = adler >> 16;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (size >= 16) {
    const size_t n = std::min(size, kMax) & ~size_t(15);
    size -= n;
    __m128i sums = zero;     // the bytes' sum
    __m128i prefixes = zero; // the sum before each 16 bytes, summed
    __m128i weighted = zero; // each byte times its distance from the 16 bytes' end
    for (size_t i = 0; i < n; i += 16, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      prefixes = _mm_add_epi32(prefixes, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightLow));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightHigh));
    }
    alignas(16) uint32_t s[4], q[4], w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(q), prefixes);
    _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
    const uint64_t sum = uint64_t(s[0]) + s[1] + s[2] + s[3];
    const uint64_t prefix = uint64_t(q[0]) + q[1] + q[2] + q[3];
    const uint64_t weight = uint64_t(w[0]) + w[1] + w[2] + w[3];
    b = static_cast<uint32_t>((b + uint64_t(a) * n + 16 * prefix + weight) % kMod);
    a = static_cast<uint32_t>((a + sum) % kMod);
  }
#endif
  while (size > 0) {
    size_t n = std::min(size, kMax);
    size -= n;
    for (; n >= 4; n -= 4, p += 4) {
      a += p[0];
      b += a;
      a += p[1];
      b += a;
      a += p[2];
      b += a;
      a += p[3];
      b += a;
    }
    for (; n > 0; --n) {
      a += *p++;
      b += a;
    }
    a %= kMod;
    b %= kMod;
  }
  return b << 16 | a;
}

using Adler32Function = uint32_t (*)(uint32_t, const void*, size_t);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same sums 64 bytes a step with AVX2, in two vectors of 32: each
// byte's weight (its distance from the step's end) multiplied in with the
// bytes' pairs added at once (vpmaddubsw), the rest as Adler32Portable does;
// what is left after the whole steps goes to Adler32Portable.
__attribute__((target("avx2"))) uint32_t Adler32Avx2(uint32_t adler, const void* data, size_t size) {
  constexpr uint32_t kMod = 65521;
  // The bytes of a block between the reductions: whole steps within the
  // portable sums' 5552 bytes, for which each lane's 32-bit sums stay far
  // from overflowing.
  constexpr size_t kMax = 5552 / 64 * 64;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t a = adler & 0xffff;
  uint32_t b = adler >> 16;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weightsFirst = _mm256_setr_epi8(64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
                                                46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33);
  const __m256i weightsSecond = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                                 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  while (size >= 64) {
    const size_t n = std::min(size, kMax) & ~size_t(63);
    size -= n;
    __m256i sums = zero;      // the bytes' sum
    __m256i prefixes = zero;  // the sum before each 64 bytes, summed
    __m256i weighted = zero;  // each byte times its distance from the 64 bytes' end
    for (size_t i = 0; i < n; i += 64, p += 64) {
      const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      prefixes = _mm256_add_epi32(prefixes, sums);
      sums = _mm256_add_epi32(sums, _mm256_add_epi32(_mm256_sad_epu8(first, zero), _mm256_sad_epu8(second, zero)));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(first, weightsFirst), ones));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(second, weightsSecond), ones));
    }
    alignas(32) uint32_t s[8], q[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), prefixes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    uint64_t sum = 0, prefix = 0, weight = 0;
    for (int i = 0; i < 8; ++i) {
      sum += s[i];
      prefix += q[i];
      weight += w[i];
    }
    b = static_cast<uint32_t>((b + uint64_t(a) * n + 64 * prefix + weight) % kMod);
    a = static_cast<uint32_t>((a + sum) % kMod);
  }
  // GCC 12 leaves the upper halves of the vector registers dirty before
  // this tail call (no vzeroupper), and every legacy SSE instruction the
  // thread runs afterwards then pays for the mixed state: cleared here.
  _mm256_zeroupper();
  return Adler32Portable(b << 16 | a, p, size);
}

Adler32Function ChosenAdler32() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? Adler32Avx2 : Adler32Portable;
}
#else
Adler32Function ChosenAdler32() { return Adler32Portable; }
#endif

// The sums of this processor's fastest kind.
uint32_t Adler32Fast(uint32_t adler, const void* data, size_t size) {
  static const Adler32Function chosen = ChosenAdler32();
  return chosen(adler, data, size);
}

// How a run of fast steps ended.
enum StepsEnd { kStepsMargin, kStepsBlockEnd, kStepsBad };

// The decoder's state that the fast steps carry on.
struct StepState {
  const uint8_t* in;
  uint8_t* out;
  uint64_t bits;
  unsigned held;
};

// A whole match (its length and distance in one entry `e`, at most 11
// bits) taken in a fast step: its bits dropped, the next entry looked up and
// its bytes copied; false, with nothing copied, for a match reaching before
// the output (checked only with kNear).
template <bool kNear>
QTV_INFLATE_INLINE bool WholeMatch(uint32_t& e, uint64_t& bits, unsigned& held, uint8_t*& out, const uint32_t* lt,
                                   const uint8_t* outBegin) {
  constexpr uint64_t kLitMask = (uint64_t(1) << kLitRoot) - 1;
  bits >>= e & 63;
  held -= e & 63;
  const size_t len = ((e >> 8) & 15) + 3;
  const size_t dist = (e >> 16) + 1;
  e = lt[bits & kLitMask];
  if (kNear && dist > size_t(out - outBegin)) return false;
  CopyMatch(out, dist, len);
  out += len;
  return true;
}

// How PairStep took its entry.
enum PairTaken { kPairShort, kPairLong, kPairBad };

// A literal and the near match after it (its entry `pair`, at most 11 bits)
// taken in a fast step: its bits dropped from `bits` and the entry whole
// from `left` (whose low 6 bits stay the count of bits held, as the
// entries' higher bits only borrow above them), the next entry looked up
// into `next` and the bytes written. Three bytes from four back (counting
// integers of four bytes) go with the literal as one word; another match of
// 3 or 4 bytes takes four byte copies (some past it, which later output
// overwrites); a longer one answers kPairLong, which ends the step. With
// kNear, a match reaching before the output answers kPairBad, nothing
// written. (The match's fields are used as the entry holds them: its
// distance less 1 is how far before the literal its bytes start.)
template <bool kNear>
QTV_INFLATE_INLINE int PairStep(uint32_t pair, uint32_t& next, uint64_t& bits, unsigned& left, uint8_t*& out,
                                const uint32_t* lt, const uint8_t* outBegin) {
  constexpr uint64_t kLitMask = (uint64_t(1) << kLitRoot) - 1;
  bits >>= pair & 63;
  left -= pair;
  next = lt[bits & kLitMask];
  const uint32_t match = pair >> 24;  // the length less 3, then the distance less 1
  const size_t back = match >> 4;
  if (match == 0x30 && (!kNear || size_t(out - outBegin) >= 4)) [[likely]] {
    // Three bytes from four back, as counting integers of four bytes make:
    // the four bytes before `out` again with the literal for the first,
    // loaded and stored whole (a load of the four a previous such pair
    // stored takes them from that store at once).
    uint32_t word;
    std::memcpy(&word, out - 4, 4);
    word = (word & 0xffffff00u) | ((pair >> 16) & 0xffu);
    std::memcpy(out, &word, 4);
    out += 4;
    return kPairShort;
  }
  if (kNear && back >= size_t(out + 1 - outBegin)) return kPairBad;
  *out = static_cast<uint8_t>(pair >> 16);
  const uint8_t* src = out - back;
  out[1] = src[0];
  out[2] = src[1];
  out[3] = src[2];
  out[4] = src[3];
  if (match & 14) {  // longer than 4
    CopyMatch(out + 1, back + 1, (match & 15) + 3);
    out += (match & 15) + 4;
    return kPairLong;
  }
  out += (match & 1) + 4;
  return kPairShort;
}

// Fast steps of a block decoded with the tables at `lt` (a FixedTables'
// or DynamicTables' literal/length table, the distance table after it), while at
// least kInMargin input bytes (before `inFast`) and kOutMargin output bytes
// (before `limit`) remain, which the caller saw hold for the first step;
// answers why they stopped. Without kNear at least 32 KiB of output (the
// farthest a match reaches back) is already before `out`, and no match's
// distance is checked. A function of its own, so that the compiler keeps
// the few values the steps use in registers.
template <bool kNear>
QTV_INFLATE_INLINE StepsEnd FastSteps(StepState& state, const uint32_t* lt, const uint8_t* outBegin,
                                      const uint8_t* limit, const uint8_t* inFast) {
  constexpr uint64_t kLitMask = (uint64_t(1) << kLitRoot) - 1;
  constexpr uint64_t kDistMask = (uint64_t(1) << kDistRoot) - 1;
  // The distance table follows the literal/length one (the compiler then
  // needs no register for it).
  const uint32_t* const dt = lt + kLitTableSize;
  const uint8_t* in = state.in;
  uint8_t* out = state.out;
  uint64_t bits = state.bits;
  unsigned held = state.held;
  StepsEnd end = kStepsMargin;
  // The entry of the next literal/length code is looked up as soon as
  // its bits are known (a refill leaves the low bits as they are).
  bits |= Load64(in) << held;
  in += (63 - held) >> 3;
  held |= 56;
  uint32_t e = lt[bits & kLitMask];
  do {
    bits |= Load64(in) << held;
    in += (63 - held) >> 3;
    held |= 56;
    if (e & kLit) {
      if (e & kPair) {
        // A run of literals each with the near match after it: up to four
        // from one refill (11 bits each at most) and the next entry's 11
        // bits, then another refill while the margins hold and the run goes
        // on (a step's bytes: at most 76 and a copy's overrun). The entries
        // taken in turn from two names, so that none is moved to the other.
        for (;;) {
          unsigned left = held;
          uint32_t next;
          int taken;
          if ((taken = PairStep<kNear>(e, next, bits, left, out, lt, outBegin)) != kPairShort || !(next & kPair))
            goto stepEndNext;
          if ((taken = PairStep<kNear>(next, e, bits, left, out, lt, outBegin)) != kPairShort || !(e & kPair))
            goto stepEnd;
          if ((taken = PairStep<kNear>(e, next, bits, left, out, lt, outBegin)) != kPairShort || !(next & kPair))
            goto stepEndNext;
          taken = PairStep<kNear>(next, e, bits, left, out, lt, outBegin);
          goto stepEnd;
        stepEndNext:
          e = next;
        stepEnd:
          held = left & 63;
          if (kNear && taken == kPairBad) {
            end = kStepsBad;
            goto done;
          }
          if (!(e & kPair) || out >= limit || in >= inFast) break;
          bits |= Load64(in) << held;
          in += (63 - held) >> 3;
          held |= 56;
        }
        continue;
      }
      // Up to three literals from one refill (15 bits each at most),
      // and the next entry's 11 bits.
      bits >>= e & 63;
      held -= e & 63;
      *out++ = static_cast<uint8_t>(e >> 16);
      // (A literal with its match after it is left to the next step.)
      e = lt[bits & kLitMask];
      if ((e & (kLit | kPair)) == kLit) {
        bits >>= e & 63;
        held -= e & 63;
        *out++ = static_cast<uint8_t>(e >> 16);
        e = lt[bits & kLitMask];
        if ((e & (kLit | kPair)) == kLit) {
          bits >>= e & 63;
          held -= e & 63;
          *out++ = static_cast<uint8_t>(e >> 16);
          e = lt[bits & kLitMask];
        }
      } else if (e & kMatch) {
        // A literal and a whole match (at most 11 bits) after it, with
        // the next entry's 11 bits still within this refill.
        if (!WholeMatch<kNear>(e, bits, held, out, lt, outBegin)) {
          end = kStepsBad;
          goto done;
        }
      }
      continue;
    }
    if (e & kMatch) {
      if (!WholeMatch<kNear>(e, bits, held, out, lt, outBegin)) {
        end = kStepsBad;
        goto done;
      }
      continue;
    }
    if (e & kSpecial) {
      if (e & kSub) {
        bits >>= kLitRoot;
        held -= kLitRoot;
        e = lt[(e >> 16) + (bits & ((uint64_t(1) << ((e >> 8) & 15)) - 1))];
        if (e & kLit) {
          bits >>= e & 63;
          held -= e & 63;
          *out++ = static_cast<uint8_t>(e >> 16);
          e = lt[bits & kLitMask];
          continue;
        }
      }
      if (e & kSpecial) {
        if (!(e & kEnd)) {
          end = kStepsBad;
          goto done;
        }
        bits >>= e & 63;
        held -= e & 63;
        end = kStepsBlockEnd;
        goto done;
      }
    }
    {
      // A length (at most 20 bits of the 56), then its distance (at
      // most 28) and the next entry's 11: a refill only when the
      // length took many.
      const unsigned lenBits = e & 63;
      const size_t len = (e >> 16) + ((bits & ((uint64_t(1) << lenBits) - 1)) >> ((e >> 8) & 15));
      bits >>= lenBits;
      held -= lenBits;
      if (held < 28 + kLitRoot) {
        bits |= Load64(in) << held;
        in += (63 - held) >> 3;
        held |= 56;
      }
      uint32_t d = dt[bits & kDistMask];
      if (d & kSpecial) {
        if (d & kBad) {
          end = kStepsBad;
          goto done;
        }
        bits >>= kDistRoot;
        held -= kDistRoot;
        d = dt[(d >> 16) + (bits & ((uint64_t(1) << ((d >> 8) & 15)) - 1))];
        if (d & kBad) {
          end = kStepsBad;
          goto done;
        }
      }
      const unsigned distBits = d & 63;
      const size_t dist = (d >> 16) + ((bits & ((uint64_t(1) << distBits) - 1)) >> ((d >> 8) & 15));
      bits >>= distBits;
      held -= distBits;
      e = lt[bits & kLitMask];
      if (kNear && dist > size_t(out - outBegin)) {
        end = kStepsBad;
        goto done;
      }
      CopyMatch(out, dist, len);
      out += len;
    }
  } while (out < limit && in < inFast);
done:
  state.in = in;
  state.out = out;
  state.bits = bits;
  state.held = held;
  return end;
}

using StepsFunction = StepsEnd (*)(StepState&, const uint32_t*, const uint8_t*, const uint8_t*, const uint8_t*);

#if defined(__GNUC__)
#define QTV_INFLATE_NOINLINE __attribute__((noinline))
#else
#define QTV_INFLATE_NOINLINE
#endif

template <bool kNear>
QTV_INFLATE_NOINLINE StepsEnd FastStepsPlain(StepState& state, const uint32_t* lt, const uint8_t* outBegin,
                                             const uint8_t* limit, const uint8_t* inFast) {
  return FastSteps<kNear>(state, lt, outBegin, limit, inFast);
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <bool kNear>
__attribute__((target("bmi2"), noinline)) StepsEnd FastStepsBmi2(StepState& state, const uint32_t* lt,
                                                                 const uint8_t* outBegin, const uint8_t* limit,
                                                                 const uint8_t* inFast) {
  return FastSteps<kNear>(state, lt, outBegin, limit, inFast);
}
#endif

// The decoder, compiled twice: for any x86-64 processor, and for those with
// the BMI2 shifts (a shift by a register count in one instruction), chosen
// when the program runs.

// With kCheck the output is not kept: `output` is a window of kWindowBytes
// bytes that the output runs through (see kHistory), `outSize` the size the
// whole output must have; the answer is the same as with room for all of it.
// With `hand`, each output byte is handed to it once, in order, as it goes
// into the checksum (the runs summed).
template <bool kCheck, Adler32Function kAdler32, StepsFunction kFar, StepsFunction kNearSteps>
QTV_INFLATE_INLINE bool InflateStream(const void* input, size_t inSize, void* output, size_t outSize,
                                      QTV_InflatedBytesTaker hand = nullptr, void* context = nullptr) {
  if (inSize < 2 || !input || (outSize > 0 && !output)) return false;
  const uint8_t* in = static_cast<const uint8_t*>(input);
  const uint8_t* const inEnd = in + inSize;
  uint8_t* out = static_cast<uint8_t*>(output);
  uint8_t* const outBegin = out;
  // The end of the room for output: the output's end, or while checking one
  // larger than what is left of the window, the window's end (`windowed`).
  uint8_t* outEnd = out + outSize;
  bool windowed = false;
  size_t base = 0;  // checking: the output bytes already let go before the window's start
  if constexpr (kCheck) {
    windowed = outSize > kWindowBytes;
    if (windowed) outEnd = outBegin + kWindowBytes;
  }

  // The zlib header: deflate with a window of at most 32 KiB, the check
  // bits, no preset dictionary.
  const unsigned cmf = in[0], flg = in[1];
  if ((cmf << 8 | flg) % 31 != 0 || (cmf & 15) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0) return false;
  in += 2;

  const uint8_t* const inFast = inSize >= kInMargin ? inEnd - kInMargin : static_cast<const uint8_t*>(input);
  uint8_t* outFast = size_t(outEnd - outBegin) >= kOutMargin ? outEnd - kOutMargin : outBegin;

  const SymbolInfo& info = Info();
  const FixedTables& fixed = Fixed();
  std::unique_ptr<DynamicTables> dynamic;

  uint64_t bits = 0;   // the buffered bits, the next one lowest
  unsigned held = 0;   // how many of them are stream bits (above them: zeros or the next bytes' bits)
  uint32_t adler = 1;
  uint8_t* summed = out;  // the output before this is in `adler`
  // The output from `summed` to `out` into the checksum (and to `hand`).
  auto sum = [&] {
    const size_t fresh = size_t(out - summed);
    adler = kAdler32(adler, summed, fresh);
    if (hand && fresh > 0) hand(context, summed, fresh);
    summed = out;
  };

  // Checking: the window's last kHistory bytes moved to its start, the
  // bytes before them summed and let go, and the room set again.
  auto slide = [&] {
    sum();
    const size_t drop = size_t(out - outBegin) - kHistory;
    std::memmove(outBegin, out - kHistory, kHistory);
    base += drop;
    out -= drop;
    summed = out;
    const size_t left = outSize - base;
    windowed = left > kWindowBytes;
    outEnd = outBegin + (windowed ? kWindowBytes : left);
    outFast = size_t(outEnd - outBegin) >= kOutMargin ? outEnd - kOutMargin : outBegin;
  };

  // Careful reads, a byte at a time. A stream always holds at least its
  // 32-bit trailer after any code, so a want of up to 28 bits that the input
  // cannot meet is a cut stream.
  auto need = [&](unsigned n) {
    while (held < n) {
      if (in == inEnd) return false;
      bits |= uint64_t(*in++) << held;
      held += 8;
    }
    return true;
  };
  auto take = [&](unsigned n) {
    const uint32_t v = static_cast<uint32_t>(bits & ((uint64_t(1) << n) - 1));
    bits >>= n;
    held -= n;
    return v;
  };

  for (bool last = false; !last;) {
    if (!need(3)) return false;
    last = take(1) != 0;
    const unsigned type = take(2);
    if (type == 3) return false;
    if (type == 0) {
      // Stored: to the byte boundary, then LEN, NLEN and LEN bytes as they are.
      take(held & 7);
      in -= held >> 3;  // the whole bytes still buffered are read again from the input
      bits = 0;
      held = 0;
      if (inEnd - in < 4) return false;
      const size_t len = in[0] | unsigned(in[1]) << 8;
      const size_t nlen = in[2] | unsigned(in[3]) << 8;
      in += 4;
      if (len != (~nlen & 0xffff)) return false;
      // (The window then holds more than kHistory bytes, and once moved on it has
      // room for the largest stored block.)
      if (kCheck && windowed && size_t(outEnd - out) < len) slide();
      if (size_t(inEnd - in) < len || size_t(outEnd - out) < len) return false;
      if (len > 0) std::memcpy(out, in, len);
      in += len;
      out += len;
      if (size_t(out - summed) >= kSumChunk) sum();
      continue;
    }

    const uint32_t* lt = fixed.literalLength;
    const uint32_t* dt = fixed.distance;
    if (type == 2) {
      if (!dynamic) dynamic.reset(new DynamicTables);
      if (!need(14)) return false;
      const unsigned nlen = take(5) + 257;
      const unsigned ndist = take(5) + 1;
      const unsigned ncode = take(4) + 4;
      if (nlen > 286 || ndist > 30) return false;
      uint8_t codeLens[19] = {};
      for (unsigned i = 0; i < ncode; ++i) {
        if (!need(3)) return false;
        codeLens[kCodeOrder[i]] = static_cast<uint8_t>(take(3));
      }
      if (!BuildTable(codeLens, 19, info.codeLength, kCodeRoot, dynamic->codeLength, false)) return false;
      uint8_t lens[286 + 30];
      const unsigned count = nlen + ndist;
      for (unsigned i = 0; i < count;) {
        if (!need(14)) return false;
        const uint32_t e = dynamic->codeLength[bits & ((1u << kCodeRoot) - 1)];
        take(e & 0xff);
        const unsigned symbol = e >> 16;
        if (symbol < 16) {
          lens[i++] = static_cast<uint8_t>(symbol);
          continue;
        }
        uint8_t value = 0;
        unsigned repeat;
        if (symbol == 16) {
          if (i == 0) return false;  // nothing to repeat
          value = lens[i - 1];
          repeat = 3 + take(2);
        } else if (symbol == 17) {
          repeat = 3 + take(3);
        } else {
          repeat = 11 + take(7);
        }
        if (repeat > count - i) return false;
        std::memset(lens + i, value, repeat);
        i += repeat;
      }
      if (lens[256] == 0) return false;  // a block must be able to end
      if (!BuildTable(lens, nlen, info.literalLength, kLitRoot, dynamic->literalLength, true, dynamic->codes))
        return false;
      if (!BuildTable(lens + nlen, ndist, info.distance, kDistRoot, dynamic->distance, true, dynamic->distCodes))
        return false;
      JoinCodes(dynamic->literalLength, lens, nlen, dynamic->codes, lens + nlen, ndist, dynamic->distCodes,
                &dynamic->pairable);
      PairCodes(dynamic->literalLength, lens, dynamic->codes, dynamic->pairable);
      lt = dynamic->literalLength;
      dt = dynamic->distance;
    }

    constexpr uint64_t kLitMask = (uint64_t(1) << kLitRoot) - 1;
    constexpr uint64_t kDistMask = (uint64_t(1) << kDistRoot) - 1;
    for (;;) {
      // Fast steps while both margins hold, up to the next checksum chunk.
      uint8_t* limit = outFast;
      if (limit > summed && size_t(limit - summed) > kSumChunk) limit = summed + kSumChunk;
      if (out < limit && in < inFast) {
        StepState state{in, out, bits, held};
        // Far enough into the output that no match can reach before it
        // (checking: the window always holds that much after its first move);
        // the steps that check each match's reach go only that far.
        const StepsEnd end =
            size_t(out - outBegin) >= kHistory
                ? kFar(state, lt, outBegin, limit, inFast)
                : kNearSteps(state, lt, outBegin, size_t(limit - outBegin) > kHistory ? outBegin + kHistory : limit,
                             inFast);
        in = state.in;
        out = state.out;
        bits = state.bits;
        held = state.held;
        if (end == kStepsBad) return false;
        if (end == kStepsBlockEnd) break;
      }
      if (size_t(out - summed) >= kSumChunk) {
        sum();
        continue;
      }

      // Near the window's end the window moves on first, so that a careful
      // step never finds it full before the output is.
      if (kCheck && windowed && size_t(outEnd - out) < kOutMargin) {
        slide();
        continue;
      }

      // One careful step.
      if (!need(20)) return false;
      uint32_t e = lt[bits & kLitMask];
      if (e & kSub) {
        take(kLitRoot);
        e = lt[(e >> 16) + (bits & ((uint64_t(1) << ((e >> 8) & 15)) - 1))];
      }
      if (e & kLit) {
        if (out == outEnd) return false;
        take(e & kPair ? (e >> 8) & 15 : e & 63);
        *out++ = static_cast<uint8_t>(e >> 16);
        continue;
      }
      if (e & kEnd) {
        take(e & 63);
        break;
      }
      if (e & kBad) return false;
      size_t len, dist;
      if (e & kMatch) {
        take(e & 63);
        len = ((e >> 8) & 15) + 3;
        dist = (e >> 16) + 1;
      } else {
        const unsigned lenBits = e & 63;
        len = (e >> 16) + (take(lenBits) >> ((e >> 8) & 15));
        if (!need(28)) return false;
        uint32_t d = dt[bits & kDistMask];
        if (d & kSub) {
          take(kDistRoot);
          d = dt[(d >> 16) + (bits & ((uint64_t(1) << ((d >> 8) & 15)) - 1))];
        }
        if (d & kBad) return false;
        const unsigned distBits = d & 63;
        dist = (d >> 16) + (take(distBits) >> ((d >> 8) & 15));
      }
      if (dist > size_t(out - outBegin)) return false;
      if (len > size_t(outEnd - out)) return false;
      const uint8_t* from = out - dist;
      for (size_t i = 0; i < len; ++i) out[i] = from[i];
      out += len;
    }
  }

  // The trailer: at the byte boundary, the Adler-32 of the output, most
  // significant byte first.
  sum();
  take(held & 7);
  in -= held >> 3;
  if (inEnd - in < 4) return false;
  const uint32_t stored = uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
  return stored == adler && !windowed && out == outEnd;
}

bool InflatePlain(const void* input, size_t inSize, void* output, size_t outSize) {
  return InflateStream<false, Adler32Portable, FastStepsPlain<false>, FastStepsPlain<true>>(input, inSize, output,
                                                                                            outSize);
}
bool CheckPlain(const void* input, size_t inSize, void* window, size_t outSize) {
  return InflateStream<true, Adler32Portable, FastStepsPlain<false>, FastStepsPlain<true>>(input, inSize, window,
                                                                                           outSize);
}

bool HandedPlain(const void* input, size_t inSize, void* window, size_t outSize, QTV_InflatedBytesTaker hand,
                 void* context) {
  return InflateStream<true, Adler32Portable, FastStepsPlain<false>, FastStepsPlain<true>>(input, inSize, window,
                                                                                           outSize, hand, context);
}

using Inflater = bool (*)(const void*, size_t, void*, size_t);
using HandingInflater = bool (*)(const void*, size_t, void*, size_t, QTV_InflatedBytesTaker, void*);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("bmi2"))) bool InflateBmi2(const void* input, size_t inSize, void* output, size_t outSize) {
  return InflateStream<false, Adler32Fast, FastStepsBmi2<false>, FastStepsBmi2<true>>(input, inSize, output, outSize);
}
__attribute__((target("bmi2"))) bool CheckBmi2(const void* input, size_t inSize, void* window, size_t outSize) {
  return InflateStream<true, Adler32Fast, FastStepsBmi2<false>, FastStepsBmi2<true>>(input, inSize, window, outSize);
}
__attribute__((target("bmi2"))) bool HandedBmi2(const void* input, size_t inSize, void* window, size_t outSize,
                                                QTV_InflatedBytesTaker hand, void* context) {
  return InflateStream<true, Adler32Fast, FastStepsBmi2<false>, FastStepsBmi2<true>>(input, inSize, window, outSize,
                                                                                    hand, context);
}

bool HasBmi2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2");
}
Inflater Chosen() { return HasBmi2() ? InflateBmi2 : InflatePlain; }
Inflater ChosenCheck() { return HasBmi2() ? CheckBmi2 : CheckPlain; }
HandingInflater ChosenHanding() { return HasBmi2() ? HandedBmi2 : HandedPlain; }
#else
Inflater Chosen() { return InflatePlain; }
Inflater ChosenCheck() { return CheckPlain; }
HandingInflater ChosenHanding() { return HandedPlain; }
#endif

// This thread's window for checking streams, made at its first check.
uint8_t* CheckWindow() {
  thread_local std::unique_ptr<uint8_t[]> window;
  if (!window) window.reset(new uint8_t[kWindowBytes]);
  return window.get();
}

}  // namespace

bool QTV_InflateExact(const void* input, size_t inSize, void* output, size_t outSize) {
  static const Inflater inflater = Chosen();
  return inflater(input, inSize, output, outSize);
}

bool QTV_InflateExactPortable(const void* input, size_t inSize, void* output, size_t outSize) {
  return InflatePlain(input, inSize, output, outSize);
}

bool QTV_InflateCheck(const void* input, size_t inSize, size_t outSize) {
  static const Inflater checker = ChosenCheck();
  return checker(input, inSize, CheckWindow(), outSize);
}

bool QTV_InflateCheckPortable(const void* input, size_t inSize, size_t outSize) {
  return CheckPlain(input, inSize, CheckWindow(), outSize);
}

bool QTV_InflateHanded(const void* input, size_t inSize, size_t outSize, QTV_InflatedBytesTaker hand,
                       void* context) {
  static const HandingInflater inflater = ChosenHanding();
  return inflater(input, inSize, CheckWindow(), outSize, hand, context);
}

bool QTV_InflateHandedPortable(const void* input, size_t inSize, size_t outSize, QTV_InflatedBytesTaker hand,
                               void* context) {
  return HandedPlain(input, inSize, CheckWindow(), outSize, hand, context);
}

bool QTV_InflaterTablesEqualPlainBuild(const uint8_t* lens, unsigned nlen, unsigned ndist) {
  auto plain = std::make_unique<DynamicTables>();
  auto fast = std::make_unique<DynamicTables>();
  const SymbolInfo& info = Info();
  const size_t litSize = sizeof(plain->literalLength) / sizeof(uint32_t);
  const size_t distSize = sizeof(plain->distance) / sizeof(uint32_t);
  if (!lens) {
    // The fixed codes' tables, whole matches only.
    uint8_t fixedLens[288], distLens[32];
    FixedCodeLengths(fixedLens, distLens);
    std::fill(plain->literalLength, plain->literalLength + litSize, 0u);
    if (!BuildTable(fixedLens, 288, info.literalLength, kLitRoot, plain->literalLength, false) ||
        !BuildTable(distLens, 32, info.distance, kDistRoot, plain->distance, false))
      return false;
    JoinMatches(plain->literalLength, plain->distance);
    const FixedTables& fixed = Fixed();
    return std::equal(plain->literalLength, plain->literalLength + (size_t(1) << kLitRoot), fixed.literalLength) &&
           std::equal(plain->distance, plain->distance + (size_t(1) << kDistRoot), fixed.distance);
  }
  if (nlen > 286 || ndist > 30 || nlen < 257 || ndist < 1) return false;
  for (DynamicTables* t : {plain.get(), fast.get()}) {
    std::fill(t->literalLength, t->literalLength + litSize, 0u);
    std::fill(t->distance, t->distance + distSize, 0u);
    if (!BuildTable(lens, nlen, info.literalLength, kLitRoot, t->literalLength, true, t->codes) ||
        !BuildTable(lens + nlen, ndist, info.distance, kDistRoot, t->distance, true, t->distCodes))
      return false;
  }
  JoinMatches(plain->literalLength, plain->distance);
  PairLiterals(plain->literalLength);
  JoinCodes(fast->literalLength, lens, nlen, fast->codes, lens + nlen, ndist, fast->distCodes, &fast->pairable);
  PairCodes(fast->literalLength, lens, fast->codes, fast->pairable);
  return std::equal(plain->literalLength, plain->literalLength + litSize, fast->literalLength) &&
         std::equal(plain->distance, plain->distance + distSize, fast->distance);
}

uint32_t QTV_Adler32(uint32_t adler, const void* data, size_t size) { return Adler32Fast(adler, data, size); }

uint32_t QTV_Adler32Portable(uint32_t adler, const void* data, size_t size) {
  return Adler32Portable(adler, data, size);
}
