// OBJ reading in two passes over the stretch of the stream, held in memory
// (mapped when the stream is a plain file): the first pass counts the lines
// and notes the group, material and library lines, the mesh's counts are set
// once, and the second pass fills the arrays in place. Both passes run on
// pieces of the stretch in parallel: a piece starts at a line start that no
// line-end rule can move (behind a lone LF or CR LF), its counters start
// from the sums of the pieces before it, and the group and material lines
// are resolved in file order between the passes, so that the result is the
// one a single walk over the lines gives. Polygon corners come from the
// corner pools, which take one thread at a time, in file order. The first
// pass also counts each face line's tokens, which foretell its corners;
// between the passes the faces get their corner arrays of those counts on
// one thread, piece by piece, while the second pass parses each face
// straight into its polygon. Should a face's corners come out otherwise
// (a dropped face, a vertex 0 ending the list), the arrays go back and the
// second pass runs again the long way: each piece's faces in a list of
// its own (the lists in one large block, each piece's pages let go once
// its corners are filled), the faces kept get their arrays in file order
// on one thread, and the pieces fill those arrays in parallel.
// Numbers are converted with std::from_chars, which ignores the locale.
#include "formats/QTV_ObjReader.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "base/QTV_Memory.h"
#include "files/QTV_Compression.h"
#include "files/QTV_FileHandling.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_CornerPool.h"
#include "mesh/QTV_Mesh.h"
#include "formats/QTV_MtlReader.h"
#include "platform/QTV_OS.h"
#include "threads/QTV_ThreadCruncher.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

std::vector<std::string> ObjLoadWarnings;
bool ObjUvWarningGiven = false;

namespace {

constexpr size_t kObjLineLength = 9999;  // longer lines are split here
constexpr size_t kReadChunk = size_t(1) << 20;
constexpr size_t kPieceSize = size_t(1) << 20;  // the smallest stretch a thread takes
constexpr uintptr_t kPopulateBlock = uintptr_t(1) << 21;  // the address span of one page table
constexpr int32_t kMaxFaceCorners = QTV_Polygon::MaxCorners;
constexpr int32_t kMaxListIndex = 32767;  // polygon records keep group and material in 16 bits
constexpr size_t kTriangleFaceData = 9;   // a triangle's parsed record: material, group, count, 3 corner pairs
constexpr int32_t kMaxPredictedCorners = 255;  // the most corners a face's first-pass count is kept for
constexpr const char* kBadUvWarning =
    "OBJ file contains polygons with bad UV coordinates. This OBJ may not paint properly without being re-UV mapped.";

std::string g_error;

// ---------------------------------------------------------------------------
// Lines

struct Line {
  const char* text;  // not NUL-terminated
  size_t length;     // up to the line end, or up to a NUL byte in the line
};

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Whether any byte of the word is below 14 (line ends, tabs, NUL and the like).
inline bool HasControlByte(uint64_t word) {
  return ((word - 0x0E0E0E0E0E0E0E0Eull) & ~word & 0x8080808080808080ull) != 0;
}

// Cuts the next line from [p, end) with the rules of QTV_ReadLine: CR, LF,
// CR LF and LF CR each end one line and are dropped; a line of more than
// kObjLineLength characters comes in pieces. False at the end of the data.
inline bool NextLine(const char*& p, const char* end, Line& line) {
  if (p >= end) return false;
  const size_t available = static_cast<size_t>(end - p);
  const size_t limit = available < kObjLineLength ? available : kObjLineLength;
  size_t i = 0;
  size_t nul = limit;
  while (i < limit) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while none of them ends the line or is a NUL
    // byte (the first of those is then found among them).
    while (i + 16 <= limit) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i special = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
          _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask != 0) {
        i += static_cast<size_t>(__builtin_ctz(mask));
        break;
      }
      i += 16;
    }
#endif
    // Eight bytes at a time while none of them is a control byte.
    while (i + 8 <= limit) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (HasControlByte(word)) break;
      i += 8;
    }
    const char c = p[i];
    if (IsLineEnd(c)) break;
    if (c == 0 && nul == limit) nul = i;
    ++i;
  }
  line.text = p;
  line.length = i < nul ? i : nul;
  size_t advance = i;
  if (i < limit) {
    const char partner = p[i] == '\r' ? '\n' : '\r';
    advance = i + 1;
    if (advance < available && p[advance] == partner) ++advance;
  }
  p += advance;
  return true;
}

// ---------------------------------------------------------------------------
// Words and numbers (all bounded by the line's end)

inline bool IsWordBreak(char c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first run of characters without blank, tab or line feed in [s, end).
inline const char* FirstWord(const char* s, const char* end, size_t& length) {
  while (s < end && IsWordBreak(*s)) ++s;
  const char* w = s;
  while (w < end && !IsWordBreak(*w)) ++w;
  length = static_cast<size_t>(w - s);
  return s;
}

// [s, end) without blanks, tabs and line feeds at either end.
inline std::string Trimmed(const char* s, const char* end) {
  while (s < end && IsWordBreak(*s)) ++s;
  while (end > s && IsWordBreak(end[-1])) --end;
  return std::string(s, static_cast<size_t>(end - s));
}

inline bool WordIs(const char* word, size_t length, const char* keyword) {
  return std::strlen(keyword) == length && std::memcmp(word, keyword, length) == 0;
}

bool WordIsNoCase(const char* word, size_t length, const char* keyword) {
  if (std::strlen(keyword) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char a = static_cast<unsigned char>(word[i]), b = static_cast<unsigned char>(keyword[i]);
    if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b)) return false;
  }
  return true;
}

locale_t NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Digits eight bytes at a time. The high bit of each byte of the word
// from '0' to '9' (exact: no borrow crosses a byte).
inline uint64_t DigitBytes(uint64_t word) {
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  const uint64_t high = word | kHigh;
  return ~word & (high - 0x30 * kOnes) & ~(high - 0x3A * kOnes) & kHigh;
}
// The leading digits of the word (its first bytes in memory), 0 to 8.
inline int LeadingDigits(uint64_t word) {
  const uint64_t other = ~DigitBytes(word) & 0x8080808080808080ull;
  return other ? __builtin_ctzll(other) / 8 : 8;
}
// The value of the word's first `digits` bytes, 1 to 7 of them and all
// digits: moved to the top bytes, the first the lowest of them, zero bytes
// below (the bytes behind the digits borrow only among themselves and are
// shifted out), then summed pairwise.
inline uint64_t LeadingDigitsValue(uint64_t word, int digits) {
  uint64_t v = (word - 0x3030303030303030ull) << (8 * (8 - digits));
  v = ((v & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// A plain decimal at p: an optional minus, digits, and a point with digits
// after it or none, no exponent, at most 2^24 once the point is dropped and
// at most ten digits behind it. Such a number is m / 10^k with m and 10^k
// both exact floats, so one float division gives the float nearest to it,
// which is what from_chars answers. The end of the number, or null when the
// text is not such a number (nothing is read then). The memory up to
// `readable` (at or past end) may be read, none of it taken as text.
__attribute__((always_inline)) inline const char* ScanPlainDecimal(const char* p, const char* end, const char* readable, float* out) {
  static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* s = p;
  const bool negative = s < end && *s == '-';
  if (negative) ++s;
  const char* const first = s;
  uint64_t m = 0;
  int digits = 0;
  for (; s < end && *s >= '0' && *s <= '9' && digits < 12; ++s, ++digits) m = m * 10 + static_cast<uint64_t>(*s - '0');
  if (s == first) return nullptr;
  int fraction = 0;
  if (s < end && *s == '.') {
    const char* behind = s + 1;
    // A fraction of one to seven digits, all of them within the twelve
    // taken, eight bytes at a time (the digits cut at the text's end);
    // otherwise (and for what is left) one at a time.
    if (readable - behind >= 8) {
      static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
      uint64_t word;
      std::memcpy(&word, behind, 8);
      const int run = std::min<int64_t>(LeadingDigits(word), end - behind);
      if (run > 0 && run < 8 && digits + run <= 12) {
        m = m * kPowers[run] + LeadingDigitsValue(word, run);
        digits += run;
        fraction = run;
        behind += run;
      }
    }
    for (; behind < end && *behind >= '0' && *behind <= '9' && digits < 12; ++behind, ++digits, ++fraction)
      m = m * 10 + static_cast<uint64_t>(*behind - '0');
    if (fraction == 0) return nullptr;
    s = behind;
  }
  // More digits than were taken, an exponent, or a value beyond the exact
  // floats: the general reading.
  if (s < end && ((*s >= '0' && *s <= '9') || *s == 'e' || *s == 'E')) return nullptr;
  if (m > (uint64_t(1) << 24) || fraction > 10) return nullptr;
  const float value = static_cast<float>(m) / kTens[fraction];
  *out = negative ? -value : value;
  return s;
}

const char* ScanFloatInGeneral(const char* s, const char* end, const char* readable, float* out);

#if defined(__SSE2__)
// ScanPlainDecimal for the decimals most files hold, told apart sixteen
// bytes at a time: an optional minus, one to eight digits and, behind a
// point, at least one digit, eight digits in all at most, ending inside the
// sixteen bytes, before `end` or at it, and not at an 'e', 'E', 'x' or 'X'
// (nor at a digit, by how the digits are counted). The same m and 10^k as
// there, so the same float. Null (nothing read) for anything else, which
// the longer readings take; the memory up to `readable` may be read.
__attribute__((always_inline)) inline const char* ScanShortDecimal(const char* p, const char* end,
                                                                   const char* readable, float* out) {
  static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
  const bool negative = *p == '-';
  const char* const s = p + (negative ? 1 : 0);
  if (readable - s < 24) return nullptr;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  // The digits: the bytes that, less '0', are at most 9 unsigned.
  const __m128i lessZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned digit =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(lessZero, _mm_set1_epi8(9)), lessZero)));
  const int whole = __builtin_ctz(~digit);  // below 16: bit 16 of ~digit is set
  if (whole == 0 || whole > 8) return nullptr;
  int fraction = 0;
  if (s[whole] == '.') {
    fraction = __builtin_ctz(~digit >> (whole + 1));
    if (fraction == 0) return nullptr;
  }
  const int count = whole + fraction;
  const char* const behind = s + whole + (fraction ? 1 + fraction : 0);
  if (count > 8 || behind - s >= 16 || behind > end) return nullptr;
  if (behind < end) {
    const char c = *behind;
    if (c == 'e' || c == 'E' || c == 'x' || c == 'X') return nullptr;
  }
  uint64_t word, rest;
  std::memcpy(&word, s, 8);
  if (fraction) {
    // The fraction's digits moved up against the whole number's.
    std::memcpy(&rest, s + whole + 1, 8);
    word = (whole == 8 ? 0 : word & ((uint64_t(1) << (8 * whole)) - 1)) | (rest << (8 * whole));
  }
  const uint64_t m = LeadingDigitsValue(word, count);
  if (m > (uint64_t(1) << 24)) return nullptr;
  const float value = static_cast<float>(m) / kTens[fraction];
  *out = negative ? -value : value;
  return behind;
}
#endif

// "%f" in [s, end): white space skipped, then a float as the C library reads
// it in the "C" locale. The end of the number, or null when there is none
// (out is then unchanged). Inline for a plain decimal behind blanks that
// does not start as a hexadecimal number does ("0x", "-0x"); everything
// else the general reading below takes.
__attribute__((always_inline)) inline const char* ScanFloat(const char* s, const char* end, const char* readable, float* out) {
  while (s < end && *s == ' ') ++s;
  if (s < end && (*s == '-' || (*s >= '0' && *s <= '9'))) {
#if defined(__SSE2__)
    if (const char* behind = ScanShortDecimal(s, end, readable, out)) return behind;
#endif
    const char* digits = *s == '-' ? s + 1 : s;
    const bool hex = digits + 1 < end && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (!hex)
      if (const char* behind = ScanPlainDecimal(s, end, readable, out)) return behind;
  }
  return ScanFloatInGeneral(s, end, readable, out);
}

// ScanFloat's general reading, from the same place or blanks before it.
__attribute__((noinline)) const char* ScanFloatInGeneral(const char* s, const char* end, const char* readable,
                                                         float* out) {
  while (s < end && IsScanSpace(*s)) ++s;
  if (s >= end) return nullptr;
  const char* p = s;
  if (*p == '+') {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) return nullptr;
  }
  const char* digits = p < end && *p == '-' ? p + 1 : p;
  const bool hex = digits + 1 < end && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (!hex) {
    if (const char* behind = ScanPlainDecimal(p, end, readable, out)) return behind;
    float value;
    const std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc()) {
      *out = value;
      return r.ptr;
    }
    if (r.ec != std::errc::result_out_of_range) return nullptr;
  }
  // Hexadecimal numbers and values beyond float range: the C library's
  // answer (infinity or zero; the mesh's repair turns infinities into 0).
  char text[128];
  const size_t length = std::min(static_cast<size_t>(end - s), sizeof(text) - 1);
  std::memcpy(text, s, length);
  text[length] = 0;
  char* stop = nullptr;
  const float value = strtof_l(text, &stop, NumberLocale());
  if (stop == text) return nullptr;
  *out = value;
  return s + (stop - text);
}

// Reads up to `count` floats ("%f %f %f") into out; the memory up to
// `readable` (at or past end) may be read, none of it taken as text.
void ScanFloats(const char* s, const char* end, const char* readable, float* out, int count) {
  for (int i = 0; i < count && s; ++i) s = ScanFloat(s, end, readable, out + i);
}

// "%d" within [s, end): white space, an optional sign and at least one
// digit. Values far outside the int range are held at +-2^40, which no index
// reaches. The end of the number, or null.
inline const char* ScanInt(const char* s, const char* end, int64_t* out) {
  while (s < end && IsScanSpace(*s)) ++s;
  bool negative = false;
  if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
  if (s >= end || *s < '0' || *s > '9') return nullptr;
  int64_t value = 0;
  constexpr int64_t kHeld = int64_t(1) << 40;
  for (; s < end && *s >= '0' && *s <= '9'; ++s)
    if (value < kHeld) value = value * 10 + (*s - '0');
  if (value > kHeld) value = kHeld;
  *out = negative ? -value : value;
  return s;
}

// The tokens of a face's text in [s, end): the runs of characters without a
// blank or a tab, which ParseFace takes as its corners. A face that
// ParseFace keeps whole has as many corners as this counts.
// ScanInt for a number that starts with a digit at s (no blank, no sign):
// up to seven digits read eight bytes at a time (cut at the text's end; the
// memory up to `readable`, at or past end, may be read), longer numbers or
// a number near the end of what may be read as ScanInt reads them.
inline const char* ScanDigits(const char* s, const char* end, const char* readable, int64_t* out) {
  if (readable - s >= 8) {
    uint64_t word;
    std::memcpy(&word, s, 8);
    // At least 1: s is a digit within the text.
    const int digits = static_cast<int>(std::min<int64_t>(LeadingDigits(word), end - s));
    if (digits < 8) {
      *out = static_cast<int64_t>(LeadingDigitsValue(word, digits));
      return s + digits;
    }
  }
  return ScanInt(s, end, out);
}

// The set bits of a 16-bit mask, inline: the baseline build has no popcnt
// instruction, and the library's routine is a call a block.
inline int32_t CountBits16(unsigned v) {
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return static_cast<int32_t>((v + (v >> 8)) & 0x1Fu);
}

// Eight bytes at a time: a token starts at each byte above 0x20 (a blank)
// behind one that is not (or behind the text's start). Other control bytes
// than tabs count as blanks here, where ParseFace takes them into a token:
// the count is then off, which the second pass finds.
inline int32_t CountFaceTokens(const char* s, const char* end) {
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  int32_t tokens = 0;
  uint64_t blankBefore = 0x80;  // the high bit of the byte before s, in the place of byte 0's
#if defined(__SSE2__)
  // Sixteen bytes at a time the same way, a bit a byte.
  unsigned blankBit = 1;  // whether the byte before s is a blank
  const __m128i kBlank = _mm_set1_epi8(0x20);
  for (; end - s >= 16; s += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // The bytes up to 0x20, unsigned: those the maximum with 0x20 leaves at 0x20.
    const unsigned blank =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, kBlank), kBlank)));
    const unsigned starts = ~blank & ((blank << 1) | blankBit) & 0xFFFFu;
    tokens += CountBits16(starts);
    blankBit = blank >> 15;
  }
  blankBefore = blankBit ? 0x80 : 0;
#endif
  for (; end - s >= 8; s += 8) {
    uint64_t word;
    std::memcpy(&word, s, 8);
    // The high bit of each byte up to 0x20 (exact: no borrow crosses a byte).
    const uint64_t blank = ~((word | kHigh) - 0x21 * kOnes) & ~word & kHigh;
    const uint64_t starts = ~blank & kHigh & ((blank << 8) | blankBefore);
    tokens += static_cast<int32_t>(((starts >> 7) * kOnes) >> 56);
    blankBefore = blank >> 56;
  }
  bool inToken = blankBefore == 0;
  for (; s < end; ++s) {
    const bool blank = static_cast<unsigned char>(*s) <= 0x20;
    tokens += !blank && !inToken;
    inToken = !blank;
  }
  return tokens;
}

// The set bits of a word (as CountBits16).
inline int64_t CountBits64(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int64_t>((v * 0x0101010101010101ull) >> 56);
}

// The line feeds and the blanks (bytes up to 0x20) of `blocks` blocks of
// 64 bytes from p, a bit a byte, the first byte the lowest bit; false (the
// masks unfinished) when a carriage return or a NUL byte is among them.
using BlockMasker = bool (*)(const char* p, size_t blocks, uint64_t* feeds, uint64_t* blanks);

#if defined(__SSE2__)
// The bits of a byte mask of the k-th 16 bytes of a block.
inline uint64_t Sse2Bits(__m128i mask, int k) {
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask))) << (16 * k);
}

// Adds the line feeds and the blanks of the k-th 16 bytes `b` of a block.
inline void Sse2FeedsAndBlanks(__m128i b, int k, uint64_t& feed, uint64_t& blank) {
  feed |= Sse2Bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n')), k);
  blank |= Sse2Bits(_mm_cmpeq_epi8(_mm_max_epu8(b, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x20)), k);
}

bool MaskBlocksSse2(const char* p, size_t blocks, uint64_t* feeds, uint64_t* blanks) {
  __m128i others = _mm_setzero_si128();
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    uint64_t feed = 0, blank = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      Sse2FeedsAndBlanks(b, k, feed, blank);
      others = _mm_or_si128(others,
                            _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_setzero_si128())));
    }
    feeds[i] = feed;
    blanks[i] = blank;
  }
  return _mm_movemask_epi8(others) == 0;
}

__attribute__((target("avx2"))) bool MaskBlocksAvx2(const char* p, size_t blocks, uint64_t* feeds, uint64_t* blanks) {
  __m256i others = _mm256_setzero_si256();
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i feed = _mm256_set1_epi8('\n'), space = _mm256_set1_epi8(0x20);
    feeds[i] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, feed))) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, feed)))) << 32;
    blanks[i] =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(lo, space), space))) |
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(hi, space), space))))
            << 32;
    const __m256i cr = _mm256_set1_epi8('\r'), zero = _mm256_setzero_si256();
    others = _mm256_or_si256(others, _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(lo, cr), _mm256_cmpeq_epi8(lo, zero)),
                                                     _mm256_or_si256(_mm256_cmpeq_epi8(hi, cr), _mm256_cmpeq_epi8(hi, zero))));
  }
  return _mm256_testz_si256(others, others) != 0;
}

// Whether the masks may be made 32 bytes at a time (the tests turn it off
// to read with the 16-byte route of a processor without AVX2).
std::atomic<bool> g_wideMasks{true};

bool MasksWide() {
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  return avx2 && g_wideMasks.load(std::memory_order_relaxed);
}

BlockMasker ChooseBlockMasker() { return MasksWide() ? MaskBlocksAvx2 : MaskBlocksSse2; }

// As a BlockMasker for a text whose carriage returns all come right before
// line feeds: false (the masks unfinished) for a NUL byte or a carriage
// return that no line feed follows. `carriage` carries whether the byte
// before p is a carriage return (its line feed then comes first) and gets
// the same for the last byte.
using ReturnBlockMasker = bool (*)(const char* p, size_t blocks, uint64_t* feeds, uint64_t* blanks, uint64_t& carriage);

// Whether the carriage returns of a block (and the one carried in from the
// byte before it) are all followed by line feeds; carriage gets the one of
// the block's last byte.
inline bool ReturnsFed(uint64_t returns, uint64_t feeds, uint64_t& carriage) {
  const bool fed = (((returns << 1) | carriage) & ~feeds) == 0;
  carriage = returns >> 63;
  return fed;
}

bool MaskReturnBlocksSse2(const char* p, size_t blocks, uint64_t* feeds, uint64_t* blanks, uint64_t& carriage) {
  __m128i nul = _mm_setzero_si128();
  bool fed = true;
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    uint64_t feed = 0, blank = 0, ret = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      Sse2FeedsAndBlanks(b, k, feed, blank);
      ret |= Sse2Bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), k);
      nul = _mm_or_si128(nul, _mm_cmpeq_epi8(b, _mm_setzero_si128()));
    }
    feeds[i] = feed;
    blanks[i] = blank;
    fed = ReturnsFed(ret, feed, carriage) && fed;
  }
  return fed && _mm_movemask_epi8(nul) == 0;
}

__attribute__((target("avx2"))) bool MaskReturnBlocksAvx2(const char* p, size_t blocks, uint64_t* feeds,
                                                          uint64_t* blanks, uint64_t& carriage) {
  __m256i nul = _mm256_setzero_si256();
  bool fed = true;
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i feed = _mm256_set1_epi8('\n'), space = _mm256_set1_epi8(0x20), cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    auto bits = [](__m256i low, __m256i high) __attribute__((always_inline, target("avx2"))) {
      return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
             static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
    };
    feeds[i] = bits(_mm256_cmpeq_epi8(lo, feed), _mm256_cmpeq_epi8(hi, feed));
    blanks[i] =
        bits(_mm256_cmpeq_epi8(_mm256_max_epu8(lo, space), space), _mm256_cmpeq_epi8(_mm256_max_epu8(hi, space), space));
    fed = ReturnsFed(bits(_mm256_cmpeq_epi8(lo, cr), _mm256_cmpeq_epi8(hi, cr)), feeds[i], carriage) && fed;
    nul = _mm256_or_si256(nul, _mm256_or_si256(_mm256_cmpeq_epi8(lo, zero), _mm256_cmpeq_epi8(hi, zero)));
  }
  return fed && _mm256_testz_si256(nul, nul) != 0;
}

ReturnBlockMasker ChooseReturnBlockMasker() {
  return MasksWide() ? MaskReturnBlocksAvx2 : MaskReturnBlocksSse2;
}

// The line feeds alone of `blocks` blocks of 64 bytes from p, a bit a byte,
// for the second pass, which cuts the lines the first pass checked.
using FeedMasker = void (*)(const char* p, size_t blocks, uint64_t* feeds);

void MaskFeedsSse2(const char* p, size_t blocks, uint64_t* feeds) {
  const __m128i feed = _mm_set1_epi8('\n');
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k)
      bits |= Sse2Bits(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), feed), k);
    feeds[i] = bits;
  }
}

__attribute__((target("avx2"))) void MaskFeedsAvx2(const char* p, size_t blocks, uint64_t* feeds) {
  const __m256i feed = _mm256_set1_epi8('\n');
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    feeds[i] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, feed))) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, feed)))) << 32;
  }
}

FeedMasker ChooseFeedMasker() { return MasksWide() ? MaskFeedsAvx2 : MaskFeedsSse2; }
#endif

// Whether the first pass may look at a piece's bytes 64 at a time (else
// every piece is counted line by line).
std::atomic<bool> g_countByMasks{true};

ObjReadRoute g_lastRoute;

// Why a face was dropped: the negative answers of ParseFace.
constexpr int32_t kFaceEmpty = -1;          // nothing behind the keyword
constexpr int32_t kFaceUnreadable = -2;     // a corner that is no number
constexpr int32_t kFaceTooFewCorners = -3;  // fewer than three corners (a vertex 0 ends the list)
constexpr int32_t kFaceVertexOutside = -4;  // a vertex the file does not have
constexpr int kDropReasons = 4;

// ParseFace's answer for the `count` corners it read: the count, or the
// reason the face is dropped. The corner check comes once every corner was
// read: a face dropped before it (a token that is no number, fewer than
// three corners) leaves no mark.
inline int32_t CheckFaceCorners(int32_t count, int64_t textureVertexTotal, const int32_t* vertex, int32_t* texture,
                                bool& badUv) {
  if (count < 3) return kFaceTooFewCorners;
  for (int32_t c = 0; c < count; ++c) {
    if (vertex[c] < 0) return kFaceVertexOutside;
    if (textureVertexTotal > 0 && texture[c] < 0) {
      texture[c] = 0;
      badUv = true;
    }
  }
  return count;
}

// A corner's vertex and texture numbers as ParseFace keeps them: indices
// from 0, those outside the file's totals -1.
__attribute__((always_inline)) inline void KeepCorner(int64_t v, bool hasTexture, int64_t t, int64_t verticesRead,
                                                      int64_t textureVerticesRead, int64_t vertexTotal,
                                                      int64_t textureVertexTotal, int32_t* vertex, int32_t* texture) {
  const int64_t vi = v > 0 ? v - 1 : verticesRead + v;
  int64_t ti = -1;
  if (hasTexture && t != 0 && textureVerticesRead > 0) ti = t > 0 ? t - 1 : textureVerticesRead + t;
  *vertex = vi < 0 || vi >= vertexTotal ? -1 : static_cast<int32_t>(vi);
  *texture = ti < 0 || ti >= textureVertexTotal ? -1 : static_cast<int32_t>(ti);
}

// Whether face texts may be read from masks of their bytes
// (ReadShortFaceCorners); false: every face is read token by token (so
// that the tests compare the two).
std::atomic<bool> g_facesByMasks{true};

#if defined(__SSE2__)
constexpr ptrdiff_t kShortText = 62;  // the longest face text read from masks (every shift below 64)
constexpr int32_t kFaceNotShort = INT32_MIN;  // ReadShortFaceCorners left the face to the general reading

// ReadShortFaceCorners for a text of `length` bytes at s given the masks of
// its digits, slashes, minus signs (none without kSigned) and token ends
// (blanks, tabs and the bits from `length` on).
template <bool kSigned>
__attribute__((always_inline)) inline int32_t ReadMaskedFaceCorners(const char* s, uint64_t digit, uint64_t slash,
                                                                    uint64_t minus, uint64_t breaks,
                                                                    int64_t verticesRead, int64_t textureVerticesRead,
                                                                    int64_t vertexTotal, int64_t textureVertexTotal,
                                                                    int32_t* vertex, int32_t* texture, bool& badUv) {
  // A number of one to eight digits at `at` (at most the text's length), a
  // minus before it or none: its value, and `at` moved behind it; false for
  // anything else.
  auto number = [&](ptrdiff_t& at, int64_t& value) __attribute__((always_inline)) {
    bool negative = false;
    if (kSigned) {
      negative = (minus >> at) & 1;
      at += negative;
    }
    const int run = __builtin_ctzll(~(digit >> at));  // the bits from the text's end on are clear
    if (static_cast<unsigned>(run - 1) >= 8u) return false;
    uint64_t word;
    std::memcpy(&word, s + at, 8);
    const int64_t magnitude = static_cast<int64_t>(LeadingDigitsValue(word, run));
    value = kSigned && negative ? -magnitude : magnitude;
    at += run;
    return true;
  };
  if (~breaks == 0) return kFaceNotShort;  // blanks alone
  const bool textures = textureVerticesRead > 0;
  bool outside = false, noTexture = false;
  int32_t count = 0;
  for (uint64_t rest = ~breaks; rest != 0; ++count) {
    ptrdiff_t at = __builtin_ctzll(rest);  // a token's start
    int64_t v = 0, t = 0;
    if (!number(at, v) || v == 0) return kFaceNotShort;
    // "/" and a number, or "//", or the token's rest (`at` is at most the
    // text's length, the next bit then at most 63).
    const bool hasTexture = ((slash >> at) & 3) == 1;
    if (hasTexture) {
      ++at;
      if (!number(at, t)) return kFaceNotShort;
    }
    if (kSigned) {
      KeepCorner(v, hasTexture, t, verticesRead, textureVerticesRead, vertexTotal, textureVertexTotal, vertex + count,
                 texture + count);
    } else {
      // v is at least 1 and t at least 0 (0 without a texture number), so
      // KeepCorner's indices are v - 1 and t - 1 (or -1), kept when below the totals.
      const int64_t vi = v - 1;
      const int64_t ti = textures ? t - 1 : -1;
      vertex[count] = static_cast<uint64_t>(vi) < static_cast<uint64_t>(vertexTotal) ? static_cast<int32_t>(vi) : -1;
      texture[count] =
          static_cast<uint64_t>(ti) < static_cast<uint64_t>(textureVertexTotal) ? static_cast<int32_t>(ti) : -1;
    }
    outside |= vertex[count] < 0;
    noTexture |= texture[count] < 0;
    const ptrdiff_t tokenEnd = at + __builtin_ctzll(breaks >> at);  // at most the text's length
    rest = ~breaks & (~uint64_t(0) << tokenEnd);
  }
  // The corner check of the general reading, where a corner asks for it.
  if (count < 3 || outside || (noTexture && textureVertexTotal > 0))
    return CheckFaceCorners(count, textureVertexTotal, vertex, texture, badUv);
  return count;
}

// ParseFace for the face texts most files hold, read from masks of their
// bytes without a branch a character: a text of at most kShortText bytes of
// digits, slashes, minus signs, blanks and tabs alone whose tokens each
// start with a number of one to eight digits, a minus before them or none,
// and go on with "/" and such a number, with "//" or with nothing before
// anything else (which ParseFace ignores). kFaceNotShort (vertex[] and
// texture[] then hold anything) for any other text, a text with a vertex
// number 0, or one fewer than 72 bytes before `readable`.
__attribute__((always_inline)) inline int32_t ReadShortFaceCorners(const char* s, const char* end,
                                                                   const char* readable, int64_t verticesRead,
                                                                   int64_t textureVerticesRead, int64_t vertexTotal,
                                                                   int64_t textureVertexTotal, int32_t* vertex,
                                                                   int32_t* texture, bool& badUv) {
  const ptrdiff_t length = end - s;
  if (length <= 0 || length > kShortText || readable - s < 72) return kFaceNotShort;
  uint64_t digit = 0, slash = 0, minus = 0, blank = 0;
  for (int k = 0; k < 4 && 16 * k < length; ++k) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
    const __m128i lessZero = _mm_sub_epi8(b, _mm_set1_epi8('0'));
    digit |= Sse2Bits(_mm_cmpeq_epi8(_mm_min_epu8(lessZero, _mm_set1_epi8(9)), lessZero), k);
    slash |= Sse2Bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('/')), k);
    minus |= Sse2Bits(_mm_cmpeq_epi8(b, _mm_set1_epi8('-')), k);
    blank |= Sse2Bits(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\t'))), k);
  }
  // The text's bytes (bits from `length` on are then clear in the masks).
  const uint64_t inside = (uint64_t(1) << length) - 1;
  digit &= inside;
  slash &= inside;
  minus &= inside;
  blank &= inside;
  if ((digit | slash | minus | blank) != inside) return kFaceNotShort;
  const uint64_t breaks = blank | ~inside;  // where tokens end (the text's end too)
  if (minus != 0)
    return ReadMaskedFaceCorners<true>(s, digit, slash, minus, breaks, verticesRead, textureVerticesRead, vertexTotal,
                                       textureVertexTotal, vertex, texture, badUv);
  return ReadMaskedFaceCorners<false>(s, digit, slash, 0, breaks, verticesRead, textureVerticesRead, vertexTotal,
                                      textureVertexTotal, vertex, texture, badUv);
}
#endif

// The face rules over [s, end): corners into vertex[] and texture[] (at most
// kMaxFaceCorners); answers the corner count, or one of the negative reasons
// above when the face is dropped. badUv is set when a texture index had to
// become 0. The memory up to `readable` (at or past end) may be read, none
// of it taken as text. facesByMasks counts the faces read from masks.
int32_t ParseFace(const char* s, const char* end, const char* readable, int64_t verticesRead,
                  int64_t textureVerticesRead, int64_t vertexTotal, int64_t textureVertexTotal, int32_t* vertex,
                  int32_t* texture, bool& badUv, int64_t& facesByMasks) {
#if defined(__SSE2__)
  if (g_facesByMasks.load(std::memory_order_relaxed)) {
    const int32_t count = ReadShortFaceCorners(s, end, readable, verticesRead, textureVerticesRead, vertexTotal,
                                               textureVertexTotal, vertex, texture, badUv);
    if (count != kFaceNotShort) {
      ++facesByMasks;
      return count;
    }
  }
#else
  (void)facesByMasks;
#endif
  while (s < end && (*s == ' ' || *s == '\t')) ++s;
  if (s >= end) return kFaceEmpty;
  int32_t count = 0;
  auto tokenEndFrom = [end](const char* at) {
    while (at < end && *at != ' ' && *at != '\t') ++at;
    return at;
  };
  auto isDigit = [end](const char* at) { return at < end && *at >= '0' && *at <= '9'; };
  while (s < end && count < kMaxFaceCorners) {
    // "%d/%d/%d", "%d//%d", "%d/%d" or "%d": the vertex, and the texture
    // number when the token has one; normal numbers are not used. The token
    // ends at a space or a tab. A number that starts with a digit ends
    // within the token, so it is read without looking for the token's end
    // first; the token's end is then looked for from behind what was read.
    int64_t v = 0, t = 0;
    const char* tokenEnd = nullptr;
    const char* p = nullptr;
    if (isDigit(s)) {
      p = ScanDigits(s, end, readable, &v);
    } else {
      tokenEnd = tokenEndFrom(s);
      p = ScanInt(s, tokenEnd, &v);
    }
    if (!p) return kFaceUnreadable;
    bool hasTexture = false;
    // (Neither '/' is a space or a tab: both lie within the token.)
    if (p < end && *p == '/' && !(p + 1 < end && p[1] == '/')) {
      if (isDigit(p + 1)) {
        p = ScanDigits(p + 1, end, readable, &t);
        hasTexture = true;
      } else {
        if (!tokenEnd) tokenEnd = tokenEndFrom(p);
        hasTexture = ScanInt(p + 1, tokenEnd, &t) != nullptr;
      }
    }
    if (!tokenEnd) tokenEnd = tokenEndFrom(p);
    if (v == 0) break;  // a vertex number 0 ends the corner list

    // Indices outside the file's totals are kept as -1 for the corner check.
    KeepCorner(v, hasTexture, t, verticesRead, textureVerticesRead, vertexTotal, textureVertexTotal, vertex + count,
               texture + count);
    ++count;
    s = tokenEnd;
    while (s < end && (*s == ' ' || *s == '\t')) ++s;
  }
  return CheckFaceCorners(count, textureVertexTotal, vertex, texture, badUv);
}

// ---------------------------------------------------------------------------
// Compressed files

// Inflates a zlib or gzip file into `out` through the program's one inflater
// (its cap keeps a file made to fill the disk out). Answers "" on success,
// else the reason.
std::string InflateFileInto(const char* path, FILE* out) {
  std::string why;
  if (QTV_DecompressFileInto(path, out, &why)) return std::string();
  return why.empty() ? "Cannot inflate the file " + std::string(path) : why;
}

// ---------------------------------------------------------------------------
// The stretch in memory

// The bytes of a stream from its current position to its end: the mapped
// file when the stream is a plain file, else a copy read from the stream.
class Stretch {
 public:
  ~Stretch() {
    if (mapped_) munmap(mapped_, mappedLength_);
  }

  bool Take(FILE* stream) {
    start_ = ftello(stream);
    const int fd = fileno(stream);
    struct stat info;
    if (start_ >= 0 && fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > start_) {
      const off_t page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
      const off_t aligned = start_ / page * page;
      mappedLength_ = static_cast<size_t>(info.st_size - aligned);
      // Not populated here: the pages are mapped on the cruncher's threads
      // before the first pass (PopulateAhead), or, for a text counted on one
      // thread, by that thread (Populate). They all go at once with the
      // stretch: letting a piece's pages go as soon as it is read has the
      // system stop every processor that runs one of the process's threads
      // to drop them from its address caches, piece after piece, which on
      // many processors costs more processor time than the one unmapping.
      void* map = mmap(nullptr, mappedLength_, PROT_READ, MAP_PRIVATE, fd, aligned);
      if (map != MAP_FAILED) {
        mapped_ = map;
        begin_ = static_cast<const char*>(map) + (start_ - aligned);
        end_ = static_cast<const char*>(map) + mappedLength_;
        fseeko(stream, info.st_size, SEEK_SET);  // as if read to its end
        return true;
      }
    }
    // Any other stream (memory, pipe, or a failed mapping): read to its end.
    std::vector<char> data;
    if (start_ >= 0 && fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > start_)
      data.reserve(static_cast<size_t>(info.st_size - start_));
    for (;;) {
      const size_t used = data.size();
      data.resize(used + kReadChunk);
      const size_t got = std::fread(data.data() + used, 1, kReadChunk, stream);
      data.resize(used + got);
      if (got == 0) break;
    }
    if (std::ferror(stream)) return false;
    copy_ = std::move(data);
    begin_ = copy_.data();
    end_ = copy_.data() + copy_.size();
    return true;
  }

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  // Maps the file's pages within [from, to) at once, one call instead of a
  // fault every few pages while the text is read.
  void Populate(const char* from, const char* to) const {
#ifdef MADV_POPULATE_READ
    Advise(from, to, MADV_POPULATE_READ);
#else
    (void)from, (void)to;
#endif
  }
  // Maps the file's pages ahead of the first pass, the stretch cut into
  // blocks of kPopulateBlock bytes of address (the span of one table of
  // the system's page tables) dealt out to the cruncher's threads: each
  // table's entries are then filled by one thread, where the stretches the
  // threads count, each mapped by the thread that counts it, share tables
  // with their neighbours and queue on their locks page after page.
  void PopulateAhead() const {
#ifdef MADV_POPULATE_READ
    if (!mapped_ || end_ <= begin_) return;
    const uintptr_t from = reinterpret_cast<uintptr_t>(begin_) & ~(kPopulateBlock - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end_);
    const int32_t blocks = static_cast<int32_t>((to - from + kPopulateBlock - 1) / kPopulateBlock);
    QTV_ThreadCrunchDealt(blocks, 1, "LoadObjData", [this, from](int32_t first, int32_t last) {
      const uintptr_t low = from + static_cast<uintptr_t>(first) * kPopulateBlock;
      const uintptr_t high = from + static_cast<uintptr_t>(last) * kPopulateBlock;
      Advise(reinterpret_cast<const char*>(std::max(low, reinterpret_cast<uintptr_t>(begin_))),
             reinterpret_cast<const char*>(std::min(high, reinterpret_cast<uintptr_t>(end_))), MADV_POPULATE_READ);
    });
#endif
  }
  // Puts the stream right behind the given byte of the stretch.
  void SeekBehind(FILE* stream, const char* at) const {
    if (start_ >= 0) fseeko(stream, static_cast<off_t>(start_ + (at - begin_)), SEEK_SET);
  }

 private:
  // Advice on the whole pages of the mapping inside [from, to), so that the
  // pages a neighbouring piece shares are left alone; only advice: nothing
  // for a stretch read into memory, or where the system does not take it.
  void Advise(const char* from, const char* to, int advice) const {
    if (!mapped_ || to <= from) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
  }

  off_t start_ = -1;
  void* mapped_ = nullptr;
  size_t mappedLength_ = 0;
  std::vector<char> copy_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
};

// ---------------------------------------------------------------------------
// Reading

// The default material's name: the file name without its extension, else
// the file name, else the whole path. Both separators count, since paths
// may come from files written on other systems.
std::string DefaultMaterialName(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  const std::string file = separator == std::string::npos ? path : path.substr(separator + 1);
  std::string base = file;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  if (!base.empty()) return base;
  if (!file.empty()) return file;
  return path;
}

// The name as object names are made safe.
std::string SafeName(std::string name) {
  for (char& c : name)
    if (c == ':' || c == '\\' || c == '/' || c == '%') c = '_';
  return name;
}

void Warn(const std::string& text) {
  for (const std::string& queued : ObjLoadWarnings)
    if (queued == text) return;
  ObjLoadWarnings.push_back(text);
}

// What a line is, by the rules of the second pass.
enum class LineKind { Other, Vertex, TextureVertex, Face, Group, InternalName, Material, Library, End };

struct LineInfo {
  LineKind kind = LineKind::Other;
  const char* word = nullptr;
  size_t wordLength = 0;
};

// A group, material or library line: its text and, once resolved, the
// group and material current after it.
struct StateLine {
  const char* text;
  size_t length;
  LineKind kind;
  int32_t group = -1;
  int32_t material = -1;
};

// A piece's parsed faces, one after the other: its material, group and
// corner count, then the corners as vertex and texture index pairs. Written
// into a stretch of one block that the pieces share, sized by the piece's
// face count as if every face were a triangle (large, so its pages come in
// 2 MiB at a time rather than a fault every 4 KiB); the faces of a piece of
// larger polygons go on in a vector of its own.
class FaceData {
 public:
  void Place(int32_t* stretch, size_t capacity) {
    data_ = stretch_ = stretch;
    capacity_ = stretchCapacity_ = capacity;
  }
  void Reserve(size_t count) {
    if (!data_) spill_.reserve(count);
  }
  // One face's record.
  void AddFace(int32_t material, int32_t group, int32_t n, const int32_t* vertices, const int32_t* textures) {
    const size_t length = 3 + 2 * static_cast<size_t>(n);
    int32_t* at = size_ + length <= capacity_ ? data_ + size_ : Spill(length);
    at[0] = material;
    at[1] = group;
    at[2] = n;
    for (int32_t c = 0; c < n; ++c) {
      at[3 + 2 * c] = vertices[c];
      at[4 + 2 * c] = textures[c];
    }
    if (data_) size_ += length;
  }
  int32_t* Data() { return data_ ? data_ : spill_.data(); }
  size_t Size() const { return data_ ? size_ : spill_.size(); }
  // Lets the faces go: the vector's memory, and the pages wholly inside the
  // piece's stretch (those a neighbouring piece shares are left), so that
  // the block holds no more than the pieces not done yet.
  void Release() {
    data_ = nullptr;
    size_ = capacity_ = 0;
    std::vector<int32_t>().swap(spill_);
    if (stretch_) {
      const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      const uintptr_t first = (reinterpret_cast<uintptr_t>(stretch_) + page - 1) & ~(page - 1);
      const uintptr_t last = reinterpret_cast<uintptr_t>(stretch_ + stretchCapacity_) & ~(page - 1);
      if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
      stretch_ = nullptr;
      stretchCapacity_ = 0;
    }
  }

 private:
  // Room for `length` more values in the vector (the faces so far move
  // there from the stretch the first time).
  __attribute__((noinline)) int32_t* Spill(size_t length) {
    if (data_) {
      std::vector<int32_t> moved;
      moved.reserve(2 * capacity_ + length + 16);
      moved.assign(data_, data_ + size_);
      spill_ = std::move(moved);
      data_ = nullptr;
      size_ = capacity_ = 0;
    }
    const size_t used = spill_.size();
    spill_.resize(used + length);
    return spill_.data() + used;
  }

  int32_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<int32_t> spill_;
  int32_t* stretch_ = nullptr;  // the piece's stretch of the shared block, if placed
  size_t stretchCapacity_ = 0;
};

// How a piece's lines were cut: one by one (NextLine), or by
// ForEachMaskedLine for a text without carriage returns or for one whose
// carriage returns all come right before line feeds.
enum class LinesByMasks : uint8_t { No, Feeds, ReturnsAndFeeds };

// One stretch of lines that one thread takes in each pass.
struct Piece {
  const char* begin = nullptr;
  const char* end = nullptr;
  // First pass.
  int64_t vertexLines = 0;    // "v" and "V" lines: the vertex total counts both
  int64_t verticesRead = 0;   // "v" lines: the vertices the second pass reads
  int64_t textureVertices = 0;
  int64_t faces = 0;
  const char* endLine = nullptr;  // start of the end-keyword line, if in this piece
  std::vector<StateLine> states;
  // Each face line's corner count as its tokens tell it, for giving the
  // faces their corner arrays before the second pass; false once a face
  // line has fewer than three tokens or more than kMaxPredictedCorners.
  std::vector<uint8_t> faceCorners;
  bool cornersPredicted = true;
  // How the first pass cut the lines (CountPieceByMasks), which the
  // second pass then does too.
  LinesByMasks linesByMasks = LinesByMasks::No;
  // Between the passes.
  int64_t firstVertex = 0;
  int64_t firstTextureVertex = 0;
  int32_t group = -1;
  int32_t material = -1;
  // Second pass: per face its material, group and corner count, then the
  // corners as vertex and texture index pairs.
  FaceData faceData;
  bool badUv = false;
  int64_t dropped[kDropReasons] = {};  // faces dropped, by reason (-1 - answer)
  int64_t facesByMasks = 0;            // faces whose text was read from masks of its bytes
  // Corner arrays: the polygons the piece's faces were given, from
  // firstPolygon on (a face without an array is marked by a negative count).
  int32_t firstPolygon = 0;
  int32_t polygonsGiven = 0;
};

class ObjRead {
 public:
  ObjRead(FILE* stream, const char* path, QTV_Mesh* mesh, bool useInternalNames, const char* endKeyword)
      : stream_(stream),
        path_(path ? path : ""),
        mesh_(mesh),
        useInternalNames_(useInternalNames),
        endKeyword_(endKeyword && *endKeyword ? endKeyword : nullptr) {}

  bool Run() {
    g_lastRoute = ObjReadRoute();
    QTV_OS::UpdateBusy();
    auto stretch = std::make_unique<Stretch>();
    if (!stretch->Take(stream_)) return Fail("The file cannot be read");
    stretch_ = stretch.get();
    SplitIntoPieces(stretch->begin(), stretch->end());
    populateAhead_ = pieces_.size() > 1;
    if (populateAhead_) stretch->PopulateAhead();
    RunPieces([this](Piece& piece) { CountPiece(piece); });
    QTV_OS::UpdateBusy();

    // The stretch ends at the first end-keyword line.
    const char* endLine = nullptr;
    for (size_t k = 0; k < pieces_.size(); ++k)
      if (pieces_[k].endLine) {
        endLine = pieces_[k].endLine;
        pieces_.resize(k + 1);
        break;
      }

    int64_t vertexTotal = 0, textureVertexTotal = 0, faceTotal = 0, verticesRead = 0;
    for (Piece& piece : pieces_) {
      piece.firstVertex = verticesRead;
      piece.firstTextureVertex = textureVertexTotal;
      vertexTotal += piece.vertexLines;
      verticesRead += piece.verticesRead;
      textureVertexTotal += piece.textureVertices;
      faceTotal += piece.faces;
    }
    if (vertexTotal > INT32_MAX || textureVertexTotal > INT32_MAX || faceTotal > INT32_MAX)
      return Fail("The file holds more vertices or faces than a mesh can have");
    vertexTotal_ = vertexTotal;
    textureVertexTotal_ = textureVertexTotal;
    mesh_->SetCounts(static_cast<int32_t>(vertexTotal), static_cast<int32_t>(textureVertexTotal),
                     static_cast<int32_t>(faceTotal));

    ResolveStateLines();
    positions_ = mesh_->GetBasePositions().GetData();
    uvs_ = mesh_->GetTextureVertices().GetData();
    const int32_t accepted = FillPolygons(faceTotal);
    QTV_OS::UpdateBusy();
    if (endLine) {
      const char* behind = endLine;
      Line line;
      NextLine(behind, stretch->end(), line);
      stretch->SeekBehind(stream_, behind);
    }
    // Every line was used: the stretch goes before the mesh's rebuild.
    for (Piece& piece : pieces_) std::vector<StateLine>().swap(piece.states);
    stretch.reset();
    stretch_ = nullptr;

    if (accepted < faceTotal) mesh_->SetPolygonCount(accepted);
    WarnDroppedFaces(faceTotal);
    if (vertexTotal == 0) {
      QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(1069));
      return Fail(QTV_UITextTable::GetText(1069));
    }
    if (!materialLineSeen_) {
      auto* material = new QTV_Material();
      if (!material) return Fail("Cannot create the default material");
      material->SetName("%s", DefaultMaterialName(path_).c_str());
      const int32_t index = mesh_->GetMaterialContainer().AppendMaterial(material);
      for (int32_t p = 0; p < accepted; ++p) mesh_->SetPolygonMaterial(p, index);
    }
    LoadMtlFile(mtlName_.c_str(), mesh_, path_.c_str());
    mesh_->AfterRawBuild();
    QTV_OS::UpdateBusy();
    return true;
  }

 private:
  bool Fail(const std::string& text) {
    g_error = text;
    return false;
  }

  // One warning for the faces the file holds that the mesh did not take,
  // naming the file, how many and why.
  void WarnDroppedFaces(int64_t faceTotal) {
    int64_t counts[kDropReasons] = {};
    int64_t dropped = 0;
    for (const Piece& piece : pieces_)
      for (int r = 0; r < kDropReasons; ++r) {
        counts[r] += piece.dropped[r];
        dropped += piece.dropped[r];
      }
    // A file without vertices fails with its own warning.
    if (dropped == 0 || vertexTotal_ == 0) return;
    const std::string vertices = std::to_string(vertexTotal_) + (vertexTotal_ == 1 ? " vertex" : " vertices");
    // Each reason as one face and as several give it.
    const std::string reasons[kDropReasons][2] = {
        {" has no corners", " have no corners"},
        {" has a corner that is no vertex number", " have a corner that is no vertex number"},
        {" has fewer than three corners", " have fewer than three corners"},
        {" names a vertex the file does not have", " name a vertex the file does not have"},
    };
    const std::string notes[kDropReasons] = {"", "", " (a vertex number 0 ends the corner list)",
                                             " (it has " + vertices + ")"};
    std::string text = "The OBJ file " + path_ + ": " + std::to_string(dropped) + " of " +
                       std::to_string(faceTotal) + (faceTotal == 1 ? " face was" : " faces were") + " left out:";
    const char* separator = " ";
    for (int r = 0; r < kDropReasons; ++r) {
      if (counts[r] == 0) continue;
      text += separator + std::to_string(counts[r]) + reasons[r][counts[r] == 1 ? 0 : 1] + notes[r];
      separator = ", ";
    }
    text += ".";
    Warn(text);
  }

  // ---- Pieces ----

  // Pieces of about kPieceSize bytes (a few per thread for larger files),
  // each starting at a line start that no line-end rule can move: behind an
  // LF that follows an ordinary character or a CR that does, and before a
  // character that is no line end.
  void SplitIntoPieces(const char* begin, const char* end) {
    const size_t size = static_cast<size_t>(end - begin);
    const size_t threads = static_cast<size_t>(std::max(1, QTV_ThreadsForPercent(100)));
    const size_t target = std::max(kPieceSize, size / (threads * 4) + 1);
    const char* start = begin;
    while (start < end) {
      const char* cut = end;
      if (static_cast<size_t>(end - start) > target + kObjLineLength) {
        for (const char* p = start + target; p + 1 < end; ++p) {
          p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - 1 - p)));
          if (!p) break;
          const char before = p[-1];
          const char* after = p + 1;
          const bool lone = !IsLineEnd(before) || (before == '\r' && p - 1 > start && !IsLineEnd(p[-2]));
          if (lone && !IsLineEnd(*after)) {
            cut = after;
            break;
          }
        }
      }
      Piece piece;
      piece.begin = start;
      piece.end = cut;
      pieces_.push_back(std::move(piece));
      start = cut;
    }
  }

  // Runs the work on every piece, the pieces shared out over the cruncher's threads.
  template <class Work>
  void RunPieces(Work&& work) {
    if (pieces_.size() == 1) {
      work(pieces_[0]);
      return;
    }
    struct Shared {
      std::vector<Piece>* pieces;
      Work* work;
      std::atomic<size_t> next{0};
    } shared{&pieces_, &work};
    QTV_ThreadCrunchWide(
        0,
        [](TThreadCruncherChunk* chunk) -> int {
          auto* s = static_cast<Shared*>(chunk->data);
          for (size_t k = s->next++; k < s->pieces->size(); k = s->next++) (*s->work)((*s->pieces)[k]);
          return 0;
        },
        &shared, "LoadObjData");
  }

  // ---- Line classes ----

  // Inline for the lines most of a file holds, the others by their words
  // (ClassifyByWord).
  __attribute__((always_inline)) LineInfo Classify(const Line& line) const {
    // The lines most of a file holds, told by their first characters: a
    // keyword of one or two letters at the line's start, a blank or a tab
    // behind it (what the rules of ClassifyByWord make of such a line).
    if (!endKeyword_ && line.length >= 2) {
      const char c0 = line.text[0], c1 = line.text[1];
      if (c1 == ' ' || c1 == '\t') {
        if (c0 == 'v' || c0 == 'V') return LineInfo{LineKind::Vertex, line.text, 1};
        if (c0 == 'f') return LineInfo{LineKind::Face, line.text, 1};
      } else if (c0 == 'v' && c1 == 't' && line.length >= 3 && (line.text[2] == ' ' || line.text[2] == '\t')) {
        return LineInfo{LineKind::TextureVertex, line.text, 2};
      }
    }
    return ClassifyByWord(line);
  }

  __attribute__((noinline)) LineInfo ClassifyByWord(const Line& line) const {
    LineInfo info;
    if (line.length == 0) return info;
    const char* end = line.text + line.length;
    info.word = FirstWord(line.text, end, info.wordLength);
    const char* w = info.word;
    const size_t n = info.wordLength;
    if (endKeyword_ && WordIsNoCase(w, n, endKeyword_)) {
      info.kind = LineKind::End;
    } else if (n == 1 && w[0] == 'g') {
      info.kind = LineKind::Group;  // ignored once an internal name was seen
    } else if (line.text[0] == '#' && useInternalNames_) {
      if (line.length >= 3) {
        size_t length;
        const char* commentWord = FirstWord(line.text + 2, end, length);
        if (WordIsNoCase(commentWord, length, "InternalName:")) info.kind = LineKind::InternalName;
      }
    } else if (n == 1 && (w[0] == 'v' || w[0] == 'V')) {
      info.kind = LineKind::Vertex;  // "V" is counted, never read
    } else if (n == 2 && w[0] == 'v' && w[1] == 't') {
      info.kind = LineKind::TextureVertex;
    } else if ((n == 1 && w[0] == 'f') || (n == 2 && w[0] == 'f' && w[1] == 'o')) {
      info.kind = LineKind::Face;
    } else if (WordIs(w, n, "usemtl")) {
      info.kind = LineKind::Material;
    } else if (!(n == 1 && w[0] == 'l') && line.length >= 6 && std::memcmp(line.text, "mtllib", 6) == 0) {
      info.kind = LineKind::Library;
    }
    return info;
  }

  // ---- First pass ----

  void CountPiece(Piece& piece) {
    if (stretch_ && !populateAhead_) stretch_->Populate(piece.begin, piece.end);
    if (!endKeyword_ && g_countByMasks.load(std::memory_order_relaxed) && CountPieceByMasks(piece)) return;
    const char* p = piece.begin;
    Line line;
    while (NextLine(p, piece.end, line))
      if (!CountLine(piece, line, Classify(line), -1)) return;
  }

  // Counts one line of the first pass; false at the end-keyword line.
  // `faceTokens`, when not negative, is the number of tokens behind a face
  // keyword that is the line's first character and one character long.
  __attribute__((always_inline)) bool CountLine(Piece& piece, const Line& line, const LineInfo& info,
                                                int32_t faceTokens) {
    switch (info.kind) {
      case LineKind::End: piece.endLine = line.text; return false;
      case LineKind::Vertex:
        ++piece.vertexLines;
        if (info.word[0] == 'v') ++piece.verticesRead;
        break;
      case LineKind::TextureVertex: ++piece.textureVertices; break;
      case LineKind::Face: {
        ++piece.faces;
        if (!piece.cornersPredicted) break;
        const char* end = line.text + line.length;
        const char* rest = info.word + info.wordLength;
        const int32_t tokens = faceTokens >= 0 ? faceTokens : CountFaceTokens(rest < end ? rest + 1 : rest, end);
        if (tokens < 3 || tokens > kMaxPredictedCorners) {
          piece.cornersPredicted = false;
          std::vector<uint8_t>().swap(piece.faceCorners);
        } else {
          piece.faceCorners.push_back(static_cast<uint8_t>(tokens));
        }
        break;
      }
      case LineKind::Group:
      case LineKind::InternalName:
      case LineKind::Material:
      case LineKind::Library: piece.states.push_back(StateLine{line.text, line.length, info.kind}); break;
      case LineKind::Other: break;
    }
    return true;
  }

  // The first pass over a piece without NUL bytes whose lines are all
  // shorter than kObjLineLength, by ForEachMaskedLine: a piece without
  // carriage returns, where every line ends at a line feed (or the piece's
  // end), or else one whose carriage returns all come right before line
  // feeds, where every line ends at a carriage return and line feed, a
  // line feed or the piece's end (the lines between such ends that the
  // rules of NextLine pair otherwise are empty either way, and an empty
  // line counts nothing). False, with the piece as it was, when the piece
  // is neither: the caller counts it line by line. The second pass then
  // cuts the piece's lines the same way.
  // The face tokens are counted with the processor's bit count instruction
  // where the masks are made 32 bytes at a time (every processor with AVX2
  // has it), else with CountBits64.
  bool CountPieceByMasks(Piece& piece) {
#if defined(__SSE2__)
    static const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
    if (popcnt && MasksWide()) return CountByMasksWithPopcnt(piece);
#endif
    return CountByMasksWith<false>(piece);
  }

  __attribute__((target("popcnt"))) bool CountByMasksWithPopcnt(Piece& counted) {
    return CountByMasksWith<true>(counted);
  }

  template <bool kPopcnt>
  __attribute__((always_inline)) bool CountByMasksWith(Piece& counted) {
    auto count = [&](const char* start, const char* end, auto&& tokens) __attribute__((always_inline)) {
      return CountMaskedLine(counted, start, end, tokens);
    };
    if (ForEachMaskedLine<true, false, true, kPopcnt>(counted.begin, counted.end, count) > 0) {
      counted.linesByMasks = LinesByMasks::Feeds;
      return true;
    }
    UndoCount(counted);
    // A text with carriage returns, most often one with CR LF line ends,
    // which the first lines show.
    if (ForEachMaskedLine<true, true, true, kPopcnt>(counted.begin, counted.end, count) > 0) {
      counted.linesByMasks = LinesByMasks::ReturnsAndFeeds;
      return true;
    }
    return UndoCount(counted);
  }

  // Cuts [begin, end) into lines at its line feeds (with kReturns, a
  // carriage return right before one ends the line with it), the bytes
  // looked at 64 at a time for line feeds and blanks (for line feeds alone
  // without kTokens and kCheck), and calls onLine(start, end, tokens) for
  // each line in order until it answers false. With kTokens,
  // tokens() answers the line's number of token starts from its third
  // character on (a byte above 0x20 behind one that is not, as
  // CountFaceTokens counts them), when the line starts in its last block of
  // 64 bytes or the one before, else -1 (-1 always without kTokens). With
  // kCheck, answers -1 as soon as a NUL byte, a carriage return (with
  // kReturns, one not followed by a line feed) or a line of
  // kObjLineLength characters or more is found (the lines before it
  // were called); else 1 (0 where the bytes cannot be looked at so). With
  // kPopcnt (in a caller built for the processor's bit count instruction)
  // the token starts are counted with that instruction.
  template <bool kTokens, bool kReturns, bool kCheck = true, bool kPopcnt = false, class OnLine>
  __attribute__((always_inline)) static int ForEachMaskedLine(const char* begin, const char* end, OnLine&& onLine) {
#if defined(__SSE2__)
    const BlockMasker maskPlainBlocks = ChooseBlockMasker();
    const ReturnBlockMasker maskReturnBlocks = ChooseReturnBlockMasker();
    uint64_t carriage = 0;  // whether the byte before the blocks masked next is a carriage return
    const FeedMasker maskFeeds = ChooseFeedMasker();
    auto maskBlocks = [&](const char* p, size_t blocks, uint64_t* feeds, uint64_t* blanks) __attribute__((always_inline)) {
      // Without tokens and checks the line feeds alone cut the lines.
      if (!kTokens && !kCheck) {
        maskFeeds(p, blocks, feeds);
        return true;
      }
      return kReturns ? maskReturnBlocks(p, blocks, feeds, blanks, carriage) : maskPlainBlocks(p, blocks, feeds, blanks);
    };
    constexpr size_t kRun = 64;  // blocks masked at a time
    uint64_t feeds[kRun], blanks[kRun];
    const char* lineStart = begin;
    uint64_t starts = 0;      // the token starts of the block
    uint64_t blankCarry = 1;  // whether the byte before the block is a blank (the text's start counts as one)
    char tail[64];
    for (const char* run = begin; run < end; run += 64 * kRun) {
      const size_t whole = std::min(kRun, static_cast<size_t>(end - run) / 64);
      size_t blocks = whole;
      if (!maskBlocks(run, whole, feeds, blanks) && kCheck) return -1;
      if (whole < kRun && run + 64 * whole < end) {
        // The last bytes, padded with a letter: no line feed, no blank.
        std::memset(tail, 'a', sizeof(tail));
        std::memcpy(tail, run + 64 * whole, static_cast<size_t>(end - (run + 64 * whole)));
        if (!maskBlocks(tail, 1, feeds + whole, blanks + whole) && kCheck) return -1;
        ++blocks;
      }
      for (size_t i = 0; i < blocks; ++i) {
        const char* const block = run + 64 * i;
        const uint64_t before = starts;
        if (kTokens) {
          starts = ~blanks[i] & ((blanks[i] << 1) | blankCarry);
          blankCarry = blanks[i] >> 63;
        }
        for (uint64_t f = feeds[i]; f != 0; f &= f - 1) {
          const int bit = __builtin_ctzll(f);
          const char* const lineEnd = block + bit;
          if (kCheck && lineEnd - lineStart >= static_cast<std::ptrdiff_t>(kObjLineLength)) return -1;
          // Counted only for the lines that ask.
          auto tokens = [&]() __attribute__((always_inline)) -> int32_t {
            if (!kTokens || lineEnd - lineStart < 2) return -1;
            const uint64_t below = (uint64_t(1) << bit) - 1;  // the block's bytes before the line feed
            const std::ptrdiff_t from = lineStart + 2 - block;
            auto bits = [](uint64_t v) __attribute__((always_inline)) -> int64_t {
              if constexpr (kPopcnt) return __builtin_popcountll(v);
              return CountBits64(v);
            };
            if (from >= 0) return static_cast<int32_t>(bits(starts & below & ~((uint64_t(1) << from) - 1)));
            if (from >= -64) return static_cast<int32_t>(bits(before >> (from + 64)) + bits(starts & below));
            return -1;
          };
          // With kReturns, a carriage return before the line feed ends the line with it.
          const char* const textEnd = kReturns && lineEnd > lineStart && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
          if (!onLine(lineStart, textEnd, tokens)) return 1;
          lineStart = lineEnd + 1;
        }
      }
    }
    if (lineStart < end) {
      if (kCheck && end - lineStart >= static_cast<std::ptrdiff_t>(kObjLineLength)) return -1;
      onLine(lineStart, end, [] { return int32_t(-1); });
    }
    return 1;
#else
    (void)begin, (void)end, (void)onLine;
    return 0;
#endif
  }

  // One line of CountPieceByMasks. tokens(): the token starts from its
  // third character on, or -1 when not counted.
  template <class Tokens>
  __attribute__((always_inline)) bool CountMaskedLine(Piece& piece, const char* start, const char* end, Tokens&& tokens) {
    const Line line{start, static_cast<size_t>(end - start)};
    const LineInfo info = Classify(line);
    // The tokens behind a keyword of one character at the line's start,
    // which a blank or a tab follows.
    const bool keywordFirst = info.kind == LineKind::Face && info.word == start && info.wordLength == 1 && line.length >= 2;
    return CountLine(piece, line, info, keywordFirst ? tokens() : -1);
  }

  // The piece as the first pass found it; answers false.
  static bool UndoCount(Piece& piece) {
    piece.vertexLines = piece.verticesRead = piece.textureVertices = piece.faces = 0;
    piece.endLine = nullptr;
    piece.states.clear();
    piece.faceCorners.clear();
    piece.cornersPredicted = true;
    piece.linesByMasks = LinesByMasks::No;
    return false;
  }

  // ---- Between the passes: groups and materials in file order ----

  void ResolveStateLines() {
    int32_t group = -1, material = -1;
    for (Piece& piece : pieces_) {
      piece.group = group;
      piece.material = material;
      for (StateLine& state : piece.states) {
        const char* end = state.text + state.length;
        size_t wordLength;
        const char* word = FirstWord(state.text, end, wordLength);
        switch (state.kind) {
          case LineKind::Group:
            if (!internalNamesSeen_) group = SelectGroup(Trimmed(word + wordLength, end));
            break;
          case LineKind::InternalName: {
            internalNamesSeen_ = true;
            size_t commentLength;
            const char* commentWord = FirstWord(state.text + 2, end, commentLength);
            group = SelectGroup(Trimmed(commentWord + commentLength, end));
            break;
          }
          case LineKind::Material:
            materialLineSeen_ = true;
            material = SelectMaterial(Trimmed(word + wordLength, end));
            break;
          case LineKind::Library: mtlName_ = Trimmed(word + wordLength, end); break;
          default: break;
        }
        state.group = group;
        state.material = material;
      }
    }
  }

  int32_t SelectGroup(const std::string& rest) {
    const std::string name = SafeName(rest);
    auto found = groupMap_.find(name);
    if (found != groupMap_.end()) return found->second;
    QTV_MeshGroupContainer& groups = mesh_->GetGroupContainer();
    const int32_t index = groups.GetGroupCount();
    if (index > kMaxListIndex) {
      Warn("This OBJ file has more than 32768 groups; the faces of the others belong to no group.");
      return -1;
    }
    auto* group = new QTV_Group2();
    if (!group) return -1;
    group->SetName("%s", name.c_str());
    groups.GetGroupList().AddMember(group);
    groupMap_.emplace(name, index);
    return index;
  }

  int32_t SelectMaterial(const std::string& rest) {
    auto found = materialMap_.find(rest);
    if (found != materialMap_.end()) return found->second;
    QTV_MeshMaterialContainer& materials = mesh_->GetMaterialContainer();
    if (materials.GetMaterialListCount() > kMaxListIndex) {
      Warn("This OBJ file has more than 32768 materials; the faces of the others have no material.");
      return -1;
    }
    auto* material = new QTV_Material();
    if (!material) return -1;
    material->SetName("%s", rest.c_str());
    const int32_t index = materials.AppendMaterial(material);
    materialMap_.emplace(rest, index);
    return index;
  }

  // ---- Second pass ----

  // The second pass; answers the number of polygons filled. When the first
  // pass foretold every face's corner count, the faces get their corner
  // arrays before it and it parses each face straight into its polygon. A
  // face whose corners come out otherwise (dropped, or cut short by a
  // vertex 0) spoils that reading: the arrays go back to their pools in
  // reverse order (so that the pools hand them out again in the same order)
  // and the pass runs again through the block of parsed faces, which gives
  // the arrays only to the faces kept.
  int32_t FillPolygons(int64_t faceTotal) {
    bool predicted = true;
    for (const Piece& piece : pieces_) predicted = predicted && piece.cornersPredicted;
    g_lastRoute.pieces = static_cast<int32_t>(pieces_.size());
    g_lastRoute.piecesByMasks = 0;
    for (const Piece& piece : pieces_) g_lastRoute.piecesByMasks += piece.linesByMasks != LinesByMasks::No ? 1 : 0;
    g_lastRoute.cornersForetold = false;
    if (predicted) {
      const int32_t filled = FillGivenCorners();
      for (Piece& piece : pieces_) std::vector<uint8_t>().swap(piece.faceCorners);
      g_lastRoute.cornersForetold = filled >= 0;
      if (filled >= 0) {
        NoteFacesByMasks();
        return filled;
      }
      TakeBackGivenCorners();
    }
    // The parsed faces' block, which goes once the corners are filled.
    struct FreeBlock {
      void operator()(int32_t* block) const { QTV_Free(block); }
    };
    std::unique_ptr<int32_t[], FreeBlock> faceBlock;
    if (faceTotal > 0)
      faceBlock.reset(static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(faceTotal) * kTriangleFaceData * sizeof(int32_t))));
    if (faceBlock) {
      int32_t* stretch = faceBlock.get();
      for (Piece& piece : pieces_) {
        const size_t capacity = static_cast<size_t>(piece.faces) * kTriangleFaceData;
        piece.faceData.Place(stretch, capacity);
        stretch += capacity;
      }
    }
    const int32_t filled = FillAndGiveCorners();
    NoteFacesByMasks();
    return filled;
  }

  void NoteFacesByMasks() {
    g_lastRoute.facesByMasks = 0;
    for (const Piece& piece : pieces_) g_lastRoute.facesByMasks += piece.facesByMasks;
  }

  // Gives the piece's faces, from polygon `polygon` on, the corner arrays
  // of their foretold counts, a run of faces with one count under one lock
  // of the pool: the arrays, and their order, that GivePieceCorners gives
  // when every face is kept. False when memory ran out (the polygons given
  // so far are noted).
  bool GivePredictedCorners(Piece& piece, int32_t& polygon) {
    piece.firstPolygon = polygon;
    const uint8_t* counts = piece.faceCorners.data();
    const size_t size = piece.faceCorners.size();
    constexpr int32_t kRun = 256;
    void* arrays[kRun];
    bool complete = true;
    for (size_t i = 0; i < size && complete;) {
      const int32_t n = counts[i];
      int32_t run = 1;
      while (run < kRun && i + static_cast<size_t>(run) < size && counts[i + static_cast<size_t>(run)] == n) ++run;
      const int32_t taken = QTV_CornerPoolTable::Get().GetPool(n).AllocateMany(run, arrays);
      for (int32_t j = 0; j < taken; ++j) {
        QTV_Polygon* record = mesh_->GetPolygon(polygon++);
        record->cornerCount = static_cast<int16_t>(n);
        record->corners = static_cast<QTV_PolygonCorner*>(arrays[j]);
      }
      complete = taken == run;
      i += static_cast<size_t>(run);
    }
    piece.polygonsGiven = polygon - piece.firstPolygon;
    return complete;
  }

  // The second pass over the pieces on the cruncher's threads while the
  // calling thread gives the faces their corner arrays piece by piece in
  // file order; a piece with faces is parsed once its arrays are given.
  // Answers the number of polygons filled, or -1 when a face spoiled the
  // reading (or memory for the arrays ran out).
  int32_t FillGivenCorners() {
    struct Shared {
      ObjRead* read;
      std::atomic<size_t> next{0};
      // The pieces given their arrays so far, in file order. A thread
      // waiting for a piece's arrays sleeps: the giving can take
      // milliseconds, which spinning threads would spend on nothing.
      std::atomic<uint32_t> given{0};
      std::atomic<bool> spoiled{false};
      std::atomic<bool> failed{false};
      std::string error;
      std::mutex errorLock;

      void Parse(size_t k) {
        Piece& piece = read->pieces_[k];
        if (piece.faces > 0)
          for (uint32_t seen = given.load(std::memory_order_acquire); seen <= k; seen = given.load(std::memory_order_acquire))
            given.wait(seen, std::memory_order_acquire);
        if (spoiled.load(std::memory_order_relaxed)) return;
        try {
          if (!read->FillPiece(piece, true)) spoiled.store(true, std::memory_order_relaxed);
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> guard(errorLock);
          error = e.what();
          failed = true;
        }
      }
    } shared;
    const size_t count = pieces_.size();
    shared.read = this;

    auto work = [](TThreadCruncherChunk* chunk) -> int {
      auto* s = static_cast<Shared*>(chunk->data);
      const size_t n = s->read->pieces_.size();
      if (chunk->slotIndex == 0) {
        int32_t polygon = 0;
        for (size_t k = 0; k < n; ++k) {
          if (!s->spoiled.load(std::memory_order_relaxed) && !s->read->GivePredictedCorners(s->read->pieces_[k], polygon))
            s->spoiled.store(true, std::memory_order_relaxed);
          s->given.store(static_cast<uint32_t>(k + 1), std::memory_order_release);
          s->given.notify_all();
        }
      }
      for (size_t k = s->next++; k < n; k = s->next++) s->Parse(k);
      return 0;
    };
    if (count == 1) {
      TThreadCruncherChunk chunk{0, 1, 0, 1, &shared};
      work(&chunk);
    } else {
      QTV_ThreadCrunchWide(0, work, &shared, "LoadObjData");
    }
    if (shared.failed) throw std::runtime_error(shared.error);
    if (shared.spoiled) return -1;
    int32_t polygons = 0;
    bool badUv = false;
    for (const Piece& piece : pieces_) {
      polygons += piece.polygonsGiven;
      badUv = badUv || piece.badUv;
    }
    if (badUv && !ObjUvWarningGiven) {
      ObjLoadWarnings.push_back(kBadUvWarning);
      ObjUvWarningGiven = true;
    }
    return polygons;
  }

  // Gives every array FillGivenCorners handed out back to its pool, the last
  // given first, and leaves the polygons and pieces as the first pass left them.
  void TakeBackGivenCorners() {
    for (size_t k = pieces_.size(); k-- > 0;) {
      Piece& piece = pieces_[k];
      for (int32_t p = piece.firstPolygon + piece.polygonsGiven; p-- > piece.firstPolygon;) {
        QTV_Polygon* record = mesh_->GetPolygon(p);
        record->ReleaseCorners();
        record->cornerCount = 0;
        record->corners = nullptr;
        record->material = -1;
        record->group = -1;
      }
      piece.firstPolygon = 0;
      piece.polygonsGiven = 0;
      piece.badUv = false;
      for (int64_t& dropped : piece.dropped) dropped = 0;
    }
  }

  // Reads the piece's vertex, texture vertex and face lines. With `given`
  // the faces are parsed into the corner arrays given ahead
  // (GivePredictedCorners); false when a face's corners are not those
  // foretold (the rest of the piece is left). Otherwise the faces go to
  // the piece's parsed faces.
  bool FillPiece(Piece& piece, bool given) {
    int64_t vertex = piece.firstVertex;
    // The vertices' flag words are taken in by a write, as the polygons'
    // are (FillPieceCorners).
    if (vertex < vertexTotal_)
      mesh_->GetFlagsContainer().TouchVertexFlagPages(static_cast<int32_t>(vertex),
                                                      static_cast<int32_t>(std::min(piece.verticesRead, vertexTotal_ - vertex)));
    int64_t textureVertex = piece.firstTextureVertex;
    int32_t group = piece.group;
    int32_t material = piece.material;
    size_t nextState = 0;
    size_t face = 0;  // the piece's face lines so far
    if (given)
      mesh_->GetFlagsContainer().TouchPolygonFlagPages(piece.firstPolygon, piece.polygonsGiven);
    else
      piece.faceData.Reserve(static_cast<size_t>(piece.faces) * kTriangleFaceData);
    int32_t vertices[kMaxFaceCorners];
    int32_t textures[kMaxFaceCorners];
    // The numbers may look past their line's end, up to the stretch's.
    const char* const readable = stretch_->end();
    bool foretold = true;  // false once a face's corners are not those foretold
    int64_t facesByMasks = 0;
    auto fill = [&](const Line& line) __attribute__((always_inline)) -> bool {
      const LineInfo info = Classify(line);
      const char* end = line.text + line.length;
      const char* rest = info.word + info.wordLength;
      switch (info.kind) {
        case LineKind::End: return false;
        case LineKind::Vertex:
          if (info.word[0] == 'v') {
            if (vertex < vertexTotal_) {
              ScanFloats(rest, end, readable, positions_ + 3 * vertex, 3);
            }
            ++vertex;
          }
          break;
        case LineKind::TextureVertex:
          if (textureVertex < textureVertexTotal_) ScanFloats(rest, end, readable, uvs_ + 2 * textureVertex, 2);
          ++textureVertex;
          break;
        case LineKind::Face: {
          // The face text starts one character behind the keyword.
          const char* text = rest < end ? rest + 1 : rest;
          const int32_t n = ParseFace(text, end, readable, vertex, textureVertex, vertexTotal_, textureVertexTotal_,
                                      vertices, textures, piece.badUv, facesByMasks);
          if (given) {
            if (face >= piece.faceCorners.size() || n != piece.faceCorners[face]) {
              foretold = false;
              return false;
            }
            QTV_Polygon* record = mesh_->GetPolygon(piece.firstPolygon + static_cast<int32_t>(face++));
            for (int32_t c = 0; c < n; ++c) record->corners[c] = QTV_PolygonCorner{vertices[c], textures[c], -1};
            record->material = static_cast<int16_t>(material);
            record->group = static_cast<int16_t>(group);
            break;
          }
          if (n < 0) {
            ++piece.dropped[-1 - n];
            break;
          }
          piece.faceData.AddFace(material, group, n, vertices, textures);
          break;
        }
        case LineKind::Group:
        case LineKind::InternalName:
        case LineKind::Material:
        case LineKind::Library:
          if (nextState < piece.states.size()) {
            group = piece.states[nextState].group;
            material = piece.states[nextState].material;
            ++nextState;
          }
          break;
        case LineKind::Other: break;
      }
      return true;
    };
    auto fillMasked = [&](const char* start, const char* end, auto&&) __attribute__((always_inline)) {
      return fill(Line{start, static_cast<size_t>(end - start)});
    };
    // The lines as the first pass cut them (checked there).
    if (piece.linesByMasks == LinesByMasks::Feeds) {
      ForEachMaskedLine<false, false, false>(piece.begin, piece.end, fillMasked);
    } else if (piece.linesByMasks == LinesByMasks::ReturnsAndFeeds) {
      ForEachMaskedLine<false, true, false>(piece.begin, piece.end, fillMasked);
    } else {
      const char* p = piece.begin;
      Line line;
      while (NextLine(p, piece.end, line))
        if (!fill(line)) break;
    }
    piece.facesByMasks = facesByMasks;
    return foretold;
  }

  // The second pass on the cruncher's threads while the calling thread gives
  // the parsed faces their corner arrays from the pools (which take one
  // thread at a time) piece by piece in file order; it parses a piece itself
  // when no other thread has taken it, and sleeps while the next it gives
  // is parsed elsewhere and none is left to take (yielding in a loop
  // instead would burn its processor for as long as that parse takes). One
  // without face lines (the first pass counted them) gives none and is not
  // waited for, so that the vertex lines at the start of a file do not hold
  // up the giving. Then the arrays are filled on the threads again: their
  // pages are first touched there, not on the calling thread. Answers the
  // number of polygons filled.
  int32_t FillAndGiveCorners() {
    struct Shared {
      ObjRead* read;
      std::atomic<size_t> next{0};
      std::unique_ptr<std::atomic<uint32_t>[]> done;  // 1 once parsed
      std::atomic<bool> failed{false};
      std::string error;
      std::mutex errorLock;
      int32_t polygons = 0;
      bool badUv = false;

      void Parse(size_t k) {
        try {
          read->FillPiece(read->pieces_[k], false);
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> guard(errorLock);
          error = e.what();
          failed = true;
        }
        done[k].store(1, std::memory_order_release);
        done[k].notify_all();
      }
    } shared;
    const size_t count = pieces_.size();
    shared.read = this;
    shared.done.reset(new std::atomic<uint32_t>[count]);
    for (size_t k = 0; k < count; ++k) shared.done[k] = 0;

    auto work = [](TThreadCruncherChunk* chunk) -> int {
      auto* s = static_cast<Shared*>(chunk->data);
      const size_t n = s->read->pieces_.size();
      if (chunk->slotIndex != 0) {
        for (size_t k = s->next++; k < n; k = s->next++) s->Parse(k);
        return 0;
      }
      for (size_t k = 0; k < n; ++k) {
        if (s->read->pieces_[k].faces == 0) continue;
        while (!s->done[k].load(std::memory_order_acquire)) {
          const size_t j = s->next++;
          if (j < n) {
            s->Parse(j);
          } else {
            s->done[k].wait(0, std::memory_order_acquire);
            break;
          }
        }
        if (!s->failed) s->read->GivePieceCorners(s->read->pieces_[k], s->polygons, s->badUv);
      }
      // The pieces after the last with faces (vertex lines at the end of a
      // file) that no other slot has taken: with one slot, none has.
      for (size_t j = s->next++; j < n; j = s->next++) s->Parse(j);
      return 0;
    };
    if (count == 1) {
      TThreadCruncherChunk chunk{0, 1, 0, 1, &shared};
      work(&chunk);
    } else {
      QTV_ThreadCrunchWide(0, work, &shared, "LoadObjData");
    }
    if (shared.failed) throw std::runtime_error(shared.error);
    RunPieces([this](Piece& piece) { FillPieceCorners(piece); });
    if (shared.badUv && !ObjUvWarningGiven) {
      ObjLoadWarnings.push_back(kBadUvWarning);
      ObjUvWarningGiven = true;
    }
    return shared.polygons;
  }

  // Gives the piece's accepted faces their corner arrays, from polygon
  // `polygon` on, taking the arrays of a run of faces with one corner count
  // under one lock of the pool. The corners are filled afterwards
  // (FillPieceCorners).
  void GivePieceCorners(Piece& piece, int32_t& polygon, bool& badUv) {
    badUv = badUv || piece.badUv;
    piece.firstPolygon = polygon;
    const int32_t polygonCount = mesh_->GetPolygonCount();
    int32_t* d = piece.faceData.Data();
    int32_t* const end = d + piece.faceData.Size();
    constexpr int32_t kRun = 256;
    void* arrays[kRun];
    while (d < end && polygon < polygonCount) {
      // The next faces with this corner count, as many as polygons are left.
      const int32_t n = d[2];
      int32_t run = 0;
      for (int32_t* f = d; f < end && f[2] == n && run < kRun && polygon + run < polygonCount; f += 3 + 2 * n) ++run;
      const int32_t taken = QTV_CornerPoolTable::Get().GetPool(n).AllocateMany(run, arrays);
      for (int32_t i = 0; i < run; ++i, d += 3 + 2 * n) {
        QTV_Polygon* record = mesh_->GetPolygon(polygon);
        if (i < taken) {
          record->cornerCount = static_cast<int16_t>(n);
          record->corners = static_cast<QTV_PolygonCorner*>(arrays[i]);
        } else {
          record->SetCornerCount(n);
        }
        if (!record->corners) {
          record->SetCornerCount(0);  // no memory for the corners: the face is dropped
          d[2] = -n;
          continue;
        }
        record->material = static_cast<int16_t>(d[0]);
        record->group = static_cast<int16_t>(d[1]);
        ++polygon;
      }
    }
    piece.polygonsGiven = polygon - piece.firstPolygon;
  }

  // Fills the corner arrays the piece's faces were given. The filled
  // polygons' flag words are also taken in here, by a write that keeps
  // every bit: their fresh pages are then first touched by a write, on
  // these threads. Were their first touch a read (the mesh's rebuild reads the
  // flags before it writes them), the system would map its shared page of
  // zeros there, and the first write after would have to replace that
  // mapping on every thread of the process, a much dearer fault.
  void FillPieceCorners(Piece& piece) {
    mesh_->GetFlagsContainer().TouchPolygonFlagPages(piece.firstPolygon, piece.polygonsGiven);
    const int32_t* d = piece.faceData.Data();
    const int32_t* end = d + piece.faceData.Size();
    const int32_t last = piece.firstPolygon + piece.polygonsGiven;
    for (int32_t polygon = piece.firstPolygon; d < end && polygon < last;) {
      const int32_t n = d[2] < 0 ? -d[2] : d[2];
      const int32_t* corners = d + 3;
      const bool given = d[2] > 0;
      d = corners + 2 * n;
      if (!given) continue;
      QTV_PolygonCorner* array = mesh_->GetPolygon(polygon++)->corners;
      for (int32_t c = 0; c < n; ++c) array[c] = QTV_PolygonCorner{corners[2 * c], corners[2 * c + 1], -1};
    }
    piece.faceData.Release();
  }

  FILE* stream_;
  std::string path_;
  QTV_Mesh* mesh_;
  bool useInternalNames_;
  const char* endKeyword_;

  std::vector<Piece> pieces_;
  const Stretch* stretch_ = nullptr;  // the text the pieces lie in, while it is read
  bool populateAhead_ = false;         // the stretch's pages were mapped before the first pass
  int64_t vertexTotal_ = 0;
  int64_t textureVertexTotal_ = 0;
  float* positions_ = nullptr;
  float* uvs_ = nullptr;
  bool materialLineSeen_ = false;
  bool internalNamesSeen_ = false;
  std::unordered_map<std::string, int32_t> groupMap_;
  std::unordered_map<std::string, int32_t> materialMap_;
  std::string mtlName_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Faces

bool ParseObjFace(const char* text, int32_t material, int32_t group, QTV_Polygon* polygon, int32_t verticesRead,
                  int32_t textureVerticesRead, int32_t vertexTotal, int32_t textureVertexTotal) {
  if (!text || !polygon) return false;
  int32_t vertices[kMaxFaceCorners];
  int32_t textures[kMaxFaceCorners];
  bool badUv = false;
  const char* const end = text + std::strlen(text);
  int64_t facesByMasks = 0;
  const int32_t n = ParseFace(text, end, end, verticesRead, textureVerticesRead, vertexTotal,
                              textureVertexTotal, vertices, textures, badUv, facesByMasks);
  if (badUv && !ObjUvWarningGiven) {
    ObjLoadWarnings.push_back(kBadUvWarning);
    ObjUvWarningGiven = true;
  }
  if (n < 0) return false;
  polygon->SetCornerCount(n);
  if (!polygon->corners) {
    polygon->SetCornerCount(0);  // no memory for the corners
    return false;
  }
  for (int32_t c = 0; c < n; ++c) {
    polygon->corners[c].vertex = vertices[c];
    polygon->corners[c].textureVertex = textures[c];
  }
  polygon->material = static_cast<int16_t>(material);
  polygon->group = static_cast<int16_t>(group);
  return true;
}

// ---------------------------------------------------------------------------
// Entry points

bool LoadObjDataFromStream(FILE* stream, const char* path, QTV_Mesh* mesh, bool useInternalNames,
                           const char* endKeyword) {
  QTV_TRACE("LoadObjDataFromStream", 1);
  g_error.clear();
  if (!stream || !mesh) {
    g_error = "Nothing to read";
    return false;
  }
  try {
    ObjRead read(stream, path, mesh, useInternalNames, endKeyword);
    return read.Run();
  } catch (const std::exception& e) {
    g_error = e.what();
    return false;
  }
}

bool LoadObjFile(const char* path, QTV_Mesh* mesh, bool useInternalNames) {
  QTV_TRACE("LoadObjFile", 1);
  g_error.clear();
  if (!path || !*path) {
    g_error = "No file name was given";
    return false;
  }
  FILE* stream = nullptr;
  std::string inflated;
  if (path[std::strlen(path) - 1] == 'z') {
    int fd = -1;
    if (!QTV_CreateTempFile("tmp", inflated, &fd)) {
      g_error = "Cannot create a temporary file to inflate " + std::string(path);
      return false;
    }
    FILE* out = fdopen(fd, "wb");
    std::string error = out ? InflateFileInto(path, out) : "Cannot write into the temporary folder";
    if (!out)
      close(fd);
    else if (std::fclose(out) != 0 && error.empty())
      error = "Cannot write the inflated copy of the file " + std::string(path) +
              " into the temporary folder (the disk may be full)";
    if (error.empty()) {
      stream = QTV_fopen(inflated.c_str(), "rb");
      if (!stream) error = "Cannot open the inflated copy of the file " + std::string(path);
    }
    if (!stream) {
      std::remove(inflated.c_str());
      g_error = error;
      return false;
    }
  } else {
    stream = QTV_fopen(path, "rb");
    if (!stream) {
      g_error = "Cannot open the file " + std::string(path);
      return false;
    }
  }
  const bool result = LoadObjDataFromStream(stream, path, mesh, useInternalNames, nullptr);
  const std::string error = g_error;
  QTV_fclose(stream);
  if (!inflated.empty()) std::remove(inflated.c_str());  // the inflated copy is not kept
  g_error = error;
  return result;
}

void ClearObjLoadWarnings() {
  ObjLoadWarnings.clear();
  ObjUvWarningGiven = false;
}

void SuppressObjUvWarning() { ObjUvWarningGiven = true; }

void ShowObjLoadWarnings() {
  for (const std::string& text : ObjLoadWarnings) QTV_OS::PrintWarning("%s", text.c_str());
}

const std::string& GetObjLoadError() { return g_error; }

ObjReadRoute GetLastObjReadRoute() { return g_lastRoute; }

void AllowObjLinesByMasks(bool allowed) { g_countByMasks.store(allowed, std::memory_order_relaxed); }

void AllowObjFacesByMasks(bool allowed) { g_facesByMasks.store(allowed, std::memory_order_relaxed); }

void AllowObjWideMasks(bool allowed) {
#if defined(__SSE2__)
  g_wideMasks.store(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
#endif
}
