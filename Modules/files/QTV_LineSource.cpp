// Lines of a text file taken from a large buffer.
#include "files/QTV_LineSource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

#include "base/QTV_String.h"

namespace {

constexpr size_t kPiece = QTV_LineSource::kPiece;
static_assert(kPiece == QTV_String::kMaxLength, "the pieces of QTV_ReadLine into a text");
constexpr size_t kSourceBuffer = size_t{1} << 20;
constexpr unsigned kLineEnd = 0x80;

// The marks of each byte (kLineEnd for CR and LF).
struct ByteMarks {
  unsigned char marks[256] = {};
  constexpr ByteMarks() {
    for (int c = 0; c < 0x20; ++c) marks[c] = QTV_LineSource::kControl;
    marks[static_cast<unsigned char>('\t')] = 0;
    marks[static_cast<unsigned char>('\r')] = kLineEnd;
    marks[static_cast<unsigned char>('\n')] = kLineEnd;
    marks[static_cast<unsigned char>('[')] = marks[static_cast<unsigned char>('{')] = QTV_LineSource::kOpens;
    marks[static_cast<unsigned char>(']')] = marks[static_cast<unsigned char>('}')] = QTV_LineSource::kCloses;
    marks[static_cast<unsigned char>('"')] = QTV_LineSource::kQuote;
  }
};
constexpr ByteMarks kByteMarks;

}  // namespace

QTV_LineSource::QTV_LineSource(FILE* file, int64_t offset) : file_(file), buffer_(new char[kSourceBuffer]) {
  base_ = offset;
  ok_ = file_ && offset >= 0 && fseeko(file_, offset, SEEK_SET) == 0;
}

QTV_LineSource::~QTV_LineSource() {
  if (ok_) fseeko(file_, base_ + static_cast<int64_t>(pos_), SEEK_SET);
}

bool QTV_LineSource::Seek(int64_t offset) {
  if (ok_ && offset >= base_ && offset <= base_ + static_cast<int64_t>(end_)) {
    pos_ = static_cast<size_t>(offset - base_);
    return true;
  }
  pos_ = end_ = 0;
  eof_ = false;
  base_ = offset;
  ok_ = file_ && offset >= 0 && fseeko(file_, offset, SEEK_SET) == 0;
  return ok_;
}

void QTV_LineSource::Fill() {
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    base_ += static_cast<int64_t>(pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // The file is read on from where the buffer ends.
  if (fseeko(file_, base_ + static_cast<int64_t>(end_), SEEK_SET) != 0) {
    eof_ = true;
    return;
  }
  const size_t wanted = kSourceBuffer - end_;
  const size_t got = std::fread(buffer_.get() + end_, 1, wanted, file_);
  end_ += got;
  if (got < wanted) eof_ = true;
}

bool QTV_LineSource::AtEnd() {
  if (!ok_) return true;
  if (pos_ >= end_ && !eof_) Fill();
  return pos_ >= end_;
}

bool QTV_LineSource::Next(Line& line) {
  if (!ok_) return false;
  // A whole piece and the two bytes of its line end, unless the file ends first.
  if (end_ - pos_ < kPiece + 2 && !eof_) Fill();
  if (pos_ >= end_) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer_.get() + pos_);
  const size_t available = end_ - pos_;
  const size_t limit = available < kPiece ? available : kPiece;
  unsigned marks = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time up to the line end: the marks of each kind as
  // bit masks ('[' and '{' are one byte apart by the 0x20 bit, as ']' and '}').
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), tab = _mm_set1_epi8('\t');
  const __m128i quote = _mm_set1_epi8('"'), lastControl = _mm_set1_epi8(0x1f), bit20 = _mm_set1_epi8(0x20);
  const __m128i openBrace = _mm_set1_epi8('{'), closeBrace = _mm_set1_epi8('}');
  while (i + 16 <= limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    const unsigned below = ends ? (1u << __builtin_ctz(ends)) - 1u : 0xffffu;
    const __m128i folded = _mm_or_si128(v, bit20);
    const unsigned controls =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl))) &
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
    if (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, openBrace))) & below) marks |= QTV_LineSource::kOpens;
    if (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, closeBrace))) & below) marks |= QTV_LineSource::kCloses;
    if (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))) & below) marks |= QTV_LineSource::kQuote;
    if (controls & below) marks |= QTV_LineSource::kControl;
    if (ends) {
      i += static_cast<size_t>(__builtin_ctz(ends));
      break;
    }
    i += 16;
  }
#endif
  for (; i < limit; ++i) {
    const unsigned m = kByteMarks.marks[p[i]];
    if (m) {
      if (m & kLineEnd) break;
      marks |= m;
    }
  }
  line.text = reinterpret_cast<const char*>(p);
  line.length = i;
  line.marks = marks;
  line.cut = false;
  if (i < limit) {
    // The line end and its partner (LF after CR, CR after LF).
    size_t used = i + 1;
    if (used < available && p[used] != p[i] && kByteMarks.marks[p[used]] == kLineEnd) ++used;
    pos_ += used;
  } else {
    // A full piece: cut when something other than a line end follows.
    pos_ += i;
    line.cut = i == kPiece && i < available && kByteMarks.marks[p[i]] != kLineEnd;
  }
  return true;
}
