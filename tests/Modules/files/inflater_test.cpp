// The exact-size zlib-stream inflater: its answers and bytes equal zlib's
// inflate on streams of every deflater setting, on damaged and cut streams,
// and on hand-made streams with the corner cases a deflater never writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/QTV_Inflater.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's answer as the array reader asks it: inflate gives Z_STREAM_END with
// exactly `outSize` bytes. The buffer has one byte more so that a stream
// that gives more is seen.
bool ZlibExact(const Bytes& stream, size_t outSize, Bytes* inflated = nullptr) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  Bytes out(outSize + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    const uInt before = z.avail_in + z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_OK && z.avail_in + z.avail_out == before) break;
  }
  const bool exact = rc == Z_STREAM_END && z.total_out == outSize;
  inflateEnd(&z);
  if (inflated) {
    out.resize(outSize);
    *inflated = out;
  }
  return exact;
}

struct Answer {
  bool ok;
  Bytes bytes;
};

// The runs QTV_InflateHanded (or its portable form) hands out, joined;
// `ok` its answer. Every run is of at least one byte, and all of them
// together never more than `outSize`.
Answer Handed(const uint8_t* in, size_t inSize, size_t outSize, bool portable) {
  struct Joined {
    Bytes bytes;
    size_t runs = 0, empty = 0;
  } joined;
  auto hand = [](void* context, const void* bytes, size_t count) {
    auto* j = static_cast<Joined*>(context);
    ++j->runs;
    if (count == 0) ++j->empty;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    j->bytes.insert(j->bytes.end(), from, from + count);
  };
  const bool ok = portable ? QTV_InflateHandedPortable(in, inSize, outSize, hand, &joined)
                           : QTV_InflateHanded(in, inSize, outSize, hand, &joined);
  EXPECT_EQ(joined.empty, 0u);
  EXPECT_LE(joined.bytes.size(), outSize);
  return {ok, joined.bytes};
}

Answer Ours(const Bytes& stream, size_t outSize) {
  // The stream and the output in buffers of exactly their size, so that the
  // address checker sees any read or write past them.
  std::unique_ptr<uint8_t[]> in(new uint8_t[stream.size()]);
  if (!stream.empty()) std::memcpy(in.get(), stream.data(), stream.size());
  std::unique_ptr<uint8_t[]> out(new uint8_t[outSize]);
  const bool ok = QTV_InflateExact(in.get(), stream.size(), out.get(), outSize);
  Answer answer{ok, Bytes(out.get(), out.get() + outSize)};
  // The decoder for every processor answers alike, and so does the check
  // that keeps no output.
  std::unique_ptr<uint8_t[]> again(new uint8_t[outSize]);
  const bool portable = QTV_InflateExactPortable(in.get(), stream.size(), again.get(), outSize);
  EXPECT_EQ(portable, ok);
  EXPECT_EQ(QTV_InflateCheck(in.get(), stream.size(), outSize), ok);
  EXPECT_EQ(QTV_InflateCheckPortable(in.get(), stream.size(), outSize), ok);
  if (ok && portable) {
    EXPECT_TRUE(Bytes(again.get(), again.get() + outSize) == answer.bytes);
  }
  // The output handed out in runs: the same answer, and the same bytes.
  for (bool plain : {false, true}) {
    const Answer runs = Handed(in.get(), stream.size(), outSize, plain);
    EXPECT_EQ(runs.ok, ok) << (plain ? "portable runs" : "runs");
    if (ok && runs.ok) {
      EXPECT_TRUE(runs.bytes == answer.bytes) << (plain ? "portable runs" : "runs");
    }
  }
  return answer;
}

// Ours answers as zlib does; where both accept, the bytes are the same.
void ExpectSameAsZlib(const Bytes& stream, size_t outSize, const std::string& what) {
  Bytes reference;
  const bool zlibOk = ZlibExact(stream, outSize, &reference);
  const Answer ours = Ours(stream, outSize);
  ASSERT_EQ(ours.ok, zlibOk) << what << " (" << stream.size() << " bytes in, " << outSize << " out)";
  if (zlibOk) {
    ASSERT_TRUE(ours.bytes == reference) << what;
  }
}

struct Settings {
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  int windowBits = 15;
  int memLevel = 8;
  int flush = Z_NO_FLUSH;  // a flush of this kind halfway through
};

Bytes Deflate(const Bytes& data, const Settings& s) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, s.level, Z_DEFLATED, s.windowBits, s.memLevel, s.strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const size_t half = s.flush == Z_NO_FLUSH ? 0 : data.size() / 2;
  if (half > 0) {
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(half);
    EXPECT_EQ(deflate(&z, s.flush), Z_OK);
    EXPECT_EQ(deflate(&z, s.flush), Z_BUF_ERROR);  // a second flush with nothing new is refused
  }
  z.next_in = const_cast<Bytef*>(data.data() + half);
  z.avail_in = static_cast<uInt>(data.size() - half);
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

template <typename T>
Bytes AsBytes(const std::vector<T>& values) {
  Bytes bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// The arrays of a side x side quad grid as a binary FBX file holds them.
Bytes GridCorners(int side) {
  std::vector<int32_t> corners;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int a = y * (side + 1) + x;
      corners.insert(corners.end(), {a, a + 1, a + side + 2, ~(a + side + 1)});
    }
  return AsBytes(corners);
}
Bytes GridPositions(int side) {
  std::vector<double> v;
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x) v.insert(v.end(), {x / double(side), y / double(side), 0.0});
  return AsBytes(v);
}
Bytes GridUVs(int side) {
  std::vector<double> v;
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x) v.insert(v.end(), {x / double(side), y / double(side)});
  return AsBytes(v);
}
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& c : b) c = static_cast<uint8_t>(rng());
  return b;
}
// Random stretches repeating what came `period` bytes before.
Bytes Periodic(size_t n, size_t period, uint32_t seed) {
  Bytes b = RandomBytes(n, seed);
  std::mt19937 rng(seed + 1);
  for (size_t i = period; i < n; ++i)
    if (rng() % 8 != 0) b[i] = b[i - period];
  return b;
}
// Random text from a small alphabet: many short matches and literals.
Bytes Words(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"vertex ", "normal ", "0.25 ", "-1 ", "face ", "12/7 ", "\n", "uv "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = kWords[rng() % 8];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

struct Sample {
  std::string name;
  Bytes data;
};

std::vector<Sample> Samples() {
  std::vector<Sample> s = {
      {"corner indices", GridCorners(32)},
      {"positions", GridPositions(30)},
      {"uvs", GridUVs(32)},
      {"random bytes", RandomBytes(12000, 1)},
      {"one byte repeated", Bytes(70000, 0x5a)},
      {"words", Words(20000, 2)},
      {"258-byte matches", Periodic(20000, 300, 3)},
  };
  for (size_t period : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17})
    s.push_back({"period " + std::to_string(period), Periodic(4000, period, static_cast<uint32_t>(period))});
  return s;
}

TEST(InflateExact, EqualsZlibForEveryDeflaterSetting) {
  std::vector<std::pair<std::string, Settings>> settings;
  for (int level = 0; level <= 9; ++level) {
    Settings s;
    s.level = level;
    settings.push_back({"level " + std::to_string(level), s});
  }
  for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    Settings s;
    s.strategy = strategy;
    settings.push_back({"strategy " + std::to_string(strategy), s});
  }
  for (int windowBits = 9; windowBits <= 14; ++windowBits) {
    Settings s;
    s.windowBits = windowBits;
    settings.push_back({"window bits " + std::to_string(windowBits), s});
  }
  for (int memLevel : {1, 9}) {
    Settings s;
    s.memLevel = memLevel;
    s.level = 9;
    settings.push_back({"memory level " + std::to_string(memLevel), s});
  }
  for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
    for (int level : {0, 1, 6}) {
      Settings s;
      s.flush = flush;
      s.level = level;
      settings.push_back({"flush " + std::to_string(flush) + " level " + std::to_string(level), s});
    }
  }
  // Every sample at every level; the other settings on every third sample.
  const std::vector<Sample> samples = Samples();
  for (size_t k = 0; k < samples.size(); ++k)
    for (const auto& [name, s] : settings) {
      const Sample& sample = samples[k];
      if (name.rfind("level ", 0) != 0 && k % 3 != 0) continue;
      const Bytes stream = Deflate(sample.data, s);
      const Answer ours = Ours(stream, sample.data.size());
      ASSERT_TRUE(ours.ok) << sample.name << ", " << name;
      ASSERT_TRUE(ours.bytes == sample.data) << sample.name << ", " << name;
    }
}

TEST(InflateExact, SmallSizesAndBlockEdges) {
  // Every size from none to past the fast loop's margins, as stored, fixed
  // and dynamic blocks; and sizes around deflate's stored block of 65535.
  const Bytes words = Words(300, 7);
  const Bytes random = RandomBytes(300, 8);
  for (size_t n = 0; n <= 300; ++n)
    for (int level : {0, 1, 9})
      for (const Bytes* source : {&words, &random}) {
        const Bytes data(source->begin(), source->begin() + n);
        Settings s;
        s.level = level;
        const Bytes stream = Deflate(data, s);
        const Answer ours = Ours(stream, n);
        ASSERT_TRUE(ours.ok) << n << " bytes, level " << level;
        ASSERT_TRUE(ours.bytes == data) << n << " bytes, level " << level;
        s.strategy = Z_FIXED;
        ExpectSameAsZlib(Deflate(data, s), n, "fixed codes, " + std::to_string(n) + " bytes");
      }
  const Bytes big = RandomBytes(65535 * 2 + 2, 9);
  for (size_t n : {65534, 65535, 65536, 65537, 131070, 131071, 131072}) {
    const Bytes data(big.begin(), big.begin() + n);
    Settings s;
    s.level = 0;
    const Answer ours = Ours(Deflate(data, s), n);
    ASSERT_TRUE(ours.ok && ours.bytes == data) << n << " stored bytes";
  }
}

TEST(InflateExact, TrailingBytesAreIgnoredAndSizeMustBeExact) {
  for (const Sample& sample : Samples()) {
    Bytes stream = Deflate(sample.data, Settings());
    const size_t n = sample.data.size();
    for (size_t outSize : {n - 1, n + 1, size_t(0)}) {
      EXPECT_FALSE(Ours(stream, outSize).ok) << sample.name << " into " << outSize;
      EXPECT_FALSE(ZlibExact(stream, outSize)) << sample.name << " into " << outSize;
    }
    for (uint8_t fill : {0x00, 0xff, 0x78}) {
      Bytes longer = stream;
      longer.insert(longer.end(), 100, fill);
      const Answer ours = Ours(longer, n);
      EXPECT_TRUE(ours.ok && ours.bytes == sample.data) << sample.name << " with trailing bytes";
    }
  }
}

// Small streams of every block type for the damage tests.
std::vector<std::pair<std::string, Bytes>> DamageStreams() {
  std::vector<std::pair<std::string, Bytes>> streams;
  const Bytes corners = GridCorners(8);
  const Bytes words = Words(800, 11);
  const Bytes positions = GridPositions(6);
  for (int level : {0, 6}) {
    Settings s;
    s.level = level;
    streams.push_back({"corners level " + std::to_string(level), Deflate(corners, s)});
  }
  for (int level : {0, 1, 9}) {
    Settings s;
    s.level = level;
    streams.push_back({"words level " + std::to_string(level), Deflate(words, s)});
  }
  Settings fixed;
  fixed.strategy = Z_FIXED;
  streams.push_back({"words fixed", Deflate(words, fixed)});
  streams.push_back({"positions fixed", Deflate(positions, fixed)});
  Settings huffman;
  huffman.strategy = Z_HUFFMAN_ONLY;
  streams.push_back({"positions huffman only", Deflate(positions, huffman)});
  Settings flushed;
  flushed.flush = Z_SYNC_FLUSH;
  streams.push_back({"words flushed", Deflate(words, flushed)});
  return streams;
}

size_t InflatedSize(const Bytes& stream) {
  Bytes out(1 << 20);
  uLongf length = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  return length;
}

TEST(InflateExact, CutStreamsAnswerAsZlib) {
  for (const auto& [name, stream] : DamageStreams()) {
    const size_t n = InflatedSize(stream);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      const Bytes shorter(stream.begin(), stream.begin() + cut);
      ASSERT_FALSE(Ours(shorter, n).ok) << name << " cut at " << cut;
      ASSERT_FALSE(ZlibExact(shorter, n)) << name << " cut at " << cut;
    }
  }
}

TEST(InflateExact, FlippedBitsAnswerAsZlib) {
  std::mt19937 rng(20261220);
  for (const auto& [name, stream] : DamageStreams()) {
    const size_t n = InflatedSize(stream);
    for (int flip = 0; flip < 300; ++flip) {
      Bytes damaged = stream;
      const size_t bit = rng() % (damaged.size() * 8);
      damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      if (flip % 4 == 0) {  // a second flip in the first bytes, where the code tables are
        const size_t early = rng() % (std::min<size_t>(damaged.size(), 40) * 8);
        damaged[early / 8] ^= static_cast<uint8_t>(1u << (early % 8));
      }
      ExpectSameAsZlib(damaged, n, name + ", flip " + std::to_string(flip));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(InflateExact, WrongChecksumAndHeadersAnswerAsZlib) {
  const Bytes data = Words(3000, 5);
  const Bytes stream = Deflate(data, Settings());
  for (size_t at = stream.size() - 4; at < stream.size(); ++at) {
    Bytes wrong = stream;
    wrong[at] ^= 0x10;
    EXPECT_FALSE(Ours(wrong, data.size()).ok) << "checksum byte " << at;
    EXPECT_FALSE(ZlibExact(wrong, data.size()));
  }
  // Every first byte with the check bits made right, and every second byte.
  for (unsigned cmf = 0; cmf < 256; ++cmf) {
    Bytes header = stream;
    header[0] = static_cast<uint8_t>(cmf);
    header[1] = static_cast<uint8_t>((stream[1] & 0xe0) | (31 - (cmf * 256 + (stream[1] & 0xe0)) % 31) % 31);
    ExpectSameAsZlib(header, data.size(), "first byte " + std::to_string(cmf));
  }
  for (unsigned flg = 0; flg < 256; ++flg) {
    Bytes header = stream;
    header[1] = static_cast<uint8_t>(flg);
    ExpectSameAsZlib(header, data.size(), "second byte " + std::to_string(flg));
  }
}

TEST(InflateExact, AdlerEqualsZlibs) {
  const Bytes data = RandomBytes(80000, 4);
  const Bytes ones(80000, 0xff);  // the largest sums
  // The sums of this processor's widest steps and the portable ones, about
  // the ends of their steps (16 and 64 bytes) and of their blocks (5552
  // bytes, 5504 in 64-byte steps).
  using Adler = uint32_t (*)(uint32_t, const void*, size_t);
  for (const auto& [adler, name] : {std::pair<Adler, const char*>{QTV_Adler32, "widest"},
                                    std::pair<Adler, const char*>{QTV_Adler32Portable, "portable"}})
    for (const Bytes* d : {&data, &ones})
      for (size_t start : {0, 1, 7, 15, 31})
        for (size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 5503, 5504, 5505, 5535, 5536,
                            5537, 5551, 5552, 5553, 5568, 11007, 11008, 11072, 11104, 19000, 65536, 79000}) {
          const uint32_t seed = static_cast<uint32_t>(adler32(0, nullptr, 0));
          EXPECT_EQ(adler(seed, d->data() + start, size), static_cast<uint32_t>(adler32_z(seed, d->data() + start, size)))
              << name << ": " << start << " + " << size;
          const uint32_t mid = static_cast<uint32_t>(adler32_z(seed, d->data(), 999));
          EXPECT_EQ(adler(mid, d->data() + start, size), static_cast<uint32_t>(adler32_z(mid, d->data() + start, size)))
              << name << ": " << start << " + " << size << " after 999";
        }
}

// ---- Hand-made streams ----------------------------------------------------------------------

// Bits least significant first; Huffman codes most significant bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Bit((code >> i) & 1);
  }
  void Align() {
    while (used_ != 0) Bit(0);
  }
  void Byte(uint8_t b) {
    Align();
    bytes_.push_back(b);
  }
  // The zlib framing: header, then the blocks, then the checksum of `data`.
  Bytes Stream(const Bytes& data) {
    Align();
    Bytes out = {0x78, 0x01};
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    const uint32_t adler = static_cast<uint32_t>(adler32_z(1, data.data(), data.size()));
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
  }

 private:
  void Bit(unsigned b) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  unsigned used_ = 0;
};

// The canonical codes of a set of code lengths.
std::vector<uint32_t> Canonical(const std::vector<uint8_t>& lens) {
  unsigned count[16] = {}, next[16] = {};
  for (uint8_t l : lens) ++count[l];
  count[0] = 0;
  for (unsigned l = 1, code = 0; l < 16; ++l) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  std::vector<uint32_t> codes(lens.size());
  for (size_t s = 0; s < lens.size(); ++s)
    if (lens[s]) codes[s] = next[lens[s]]++;
  return codes;
}

// A dynamic block's header: the code length code gives each of the symbols
// 0..18 the lengths `codeLens`; `symbols` are the code length symbols and
// their extra bits as written. Answers the code lengths' canonical codes.
void DynamicHeader(BitWriter& w, bool last, unsigned hlit, unsigned hdist, const std::vector<uint8_t>& codeLens,
                   const std::vector<std::pair<unsigned, unsigned>>& symbols) {
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Bits(last, 1);
  w.Bits(2, 2);
  w.Bits(hlit - 257, 5);
  w.Bits(hdist - 1, 5);
  w.Bits(19 - 4, 4);
  for (unsigned i = 0; i < 19; ++i) w.Bits(codeLens[kOrder[i]], 3);
  const std::vector<uint32_t> codes = Canonical(codeLens);
  for (const auto& [symbol, extra] : symbols) {
    w.Code(codes[symbol], codeLens[symbol]);
    if (symbol == 16) w.Bits(extra, 2);
    if (symbol == 17) w.Bits(extra, 3);
    if (symbol == 18) w.Bits(extra, 7);
  }
}

// Code length symbols that write `lens` plainly, with a code length code
// that gives 0..15, 17 and 18 lengths (a complete code: 16 of length 4 would
// do, but 17 and 18 keep long runs of zeros short).
struct LengthCode {
  std::vector<uint8_t> codeLens;
  std::vector<std::pair<unsigned, unsigned>> Write(const std::vector<uint8_t>& lens) const {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (size_t i = 0; i < lens.size();) {
      size_t run = 0;
      while (lens[i] == 0 && i + run < lens.size() && lens[i + run] == 0 && run < 138) ++run;
      if (run >= 11) {
        out.push_back({18, unsigned(run - 11)});
        i += run;
      } else if (run >= 3) {
        out.push_back({17, unsigned(run - 3)});
        i += run;
      } else {
        out.push_back({lens[i], 0});
        ++i;
      }
    }
    return out;
  }
};
LengthCode PlainLengthCode() {
  // 0..15 and 17, 18: 18 symbols; lengths 4 for 14 of them and 5 for four
  // make a complete code (14/16 + 4/32 = 1).
  LengthCode c;
  c.codeLens.assign(19, 0);
  for (unsigned s = 0; s < 16; ++s) c.codeLens[s] = s < 14 ? 4 : 5;
  c.codeLens[17] = 5;
  c.codeLens[18] = 5;
  return c;
}

// A dynamic block with these literal/length and distance code lengths whose
// data are `symbols` (literal/length symbol, extra bits, distance symbol,
// distance extra bits; the distance only for lengths).
struct Sym {
  unsigned symbol;
  unsigned extra = 0;
  unsigned distance = 0;
  unsigned distanceExtra = 0;
};
void DynamicBlock(BitWriter& w, bool last, std::vector<uint8_t> lit, std::vector<uint8_t> dist, const std::vector<Sym>& data) {
  static const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  const LengthCode lc = PlainLengthCode();
  std::vector<uint8_t> all = lit;
  all.insert(all.end(), dist.begin(), dist.end());
  DynamicHeader(w, last, static_cast<unsigned>(lit.size()), static_cast<unsigned>(dist.size()), lc.codeLens, lc.Write(all));
  const std::vector<uint32_t> litCodes = Canonical(lit), distCodes = Canonical(dist);
  for (const Sym& s : data) {
    w.Code(litCodes[s.symbol], lit[s.symbol]);
    if (s.symbol > 256) {
      w.Bits(s.extra, kLenExtra[s.symbol - 257]);
      w.Code(distCodes[s.distance], dist[s.distance]);
      if (s.distance < 30) w.Bits(s.distanceExtra, kDistExtra[s.distance]);
    }
  }
}

void StoredBlock(BitWriter& w, bool last, const Bytes& data, bool matchingComplement = true) {
  w.Bits(last, 1);
  w.Bits(0, 2);
  w.Align();
  const unsigned len = static_cast<unsigned>(data.size());
  const unsigned nlen = (~len & 0xffff) ^ (matchingComplement ? 0 : 0x0100);
  for (unsigned v : {len & 0xff, len >> 8, nlen & 0xff, nlen >> 8}) w.Byte(static_cast<uint8_t>(v));
  for (uint8_t b : data) w.Byte(b);
}

// Fixed codes: literal/length symbol, then its extra bits.
void FixedSymbol(BitWriter& w, unsigned symbol) {
  if (symbol < 144) w.Code(0x30 + symbol, 8);
  else if (symbol < 256) w.Code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.Code(symbol - 256, 7);
  else w.Code(0xc0 + symbol - 280, 8);
}

std::vector<uint8_t> Lengths(size_t n, std::initializer_list<std::pair<unsigned, uint8_t>> set) {
  std::vector<uint8_t> lens(n, 0);
  for (const auto& [s, l] : set) lens[s] = l;
  return lens;
}

struct HandMade {
  std::string name;
  Bytes stream;
  size_t outSize;
  bool valid;
};

std::vector<HandMade> HandMadeStreams() {
  std::vector<HandMade> cases;
  const Bytes aaaa = {'a', 'a', 'a', 'a'};
  // literal 'a', a length-3 symbol, the end: four codes of length 2.
  const std::vector<uint8_t> fourLit = Lengths(259, {{'a', 2}, {256, 2}, {257, 2}, {258, 2}});
  {
    BitWriter w;
    DynamicBlock(w, true, fourLit, Lengths(1, {{0, 1}}), {{'a'}, {257, 0, 0}, {256}});
    cases.push_back({"a distance code of one code of length 1", w.Stream(aaaa), 4, true});
  }
  {
    // The same, but the distance's bit is the one that names no code.
    BitWriter w;
    DynamicBlock(w, true, fourLit, Lengths(1, {{0, 1}}), {{'a'}});
    const std::vector<uint32_t> codes = Canonical(fourLit);
    w.Code(codes[257], 2);
    w.Bits(1, 1);
    FixedSymbol(w, 0);
    cases.push_back({"the unused half of a one-code distance code", w.Stream(aaaa), 4, false});
  }
  {
    BitWriter w;
    DynamicBlock(w, true, Lengths(258, {{'a', 2}, {256, 2}, {257, 2}}), Lengths(1, {{0, 1}}), {{'a'}, {256}});
    cases.push_back({"an incomplete literal/length code", w.Stream({'a'}), 1, false});
  }
  {
    BitWriter w;
    StoredBlock(w, false, {'x', 'y'});
    DynamicBlock(w, true, Lengths(257, {{256, 1}}), Lengths(1, {}), {{256}});
    cases.push_back({"a literal/length code of the end alone", w.Stream({'x', 'y'}), 2, true});
  }
  {
    BitWriter w;
    DynamicBlock(w, true, Lengths(258, {{'a', 1}, {256, 1}, {257, 1}}), Lengths(1, {{0, 1}}), {{'a'}, {256}});
    cases.push_back({"an over-subscribed literal/length code", w.Stream({'a'}), 1, false});
  }
  {
    BitWriter w;
    DynamicBlock(w, true, fourLit, Lengths(2, {{0, 1}, {1, 2}}), {{'a'}, {256}});
    cases.push_back({"an incomplete distance code of two codes", w.Stream({'a'}), 1, false});
  }
  {
    BitWriter w;
    DynamicBlock(w, true, fourLit, Lengths(3, {{0, 1}, {1, 1}, {2, 1}}), {{'a'}, {256}});
    cases.push_back({"an over-subscribed distance code", w.Stream({'a'}), 1, false});
  }
  {
    BitWriter w;
    DynamicBlock(w, true, Lengths(257, {{'a', 1}, {256, 1}}), Lengths(1, {}), {{'a'}, {'a'}, {256}});
    cases.push_back({"no distance codes, literals only", w.Stream({'a', 'a'}), 2, true});
  }
  {
    BitWriter w;
    DynamicBlock(w, true, fourLit, Lengths(1, {}), {{'a'}});
    w.Code(Canonical(fourLit)[257], 2);
    w.Bits(0, 8);
    cases.push_back({"a match with no distance codes", w.Stream(aaaa), 4, false});
  }
  {
    BitWriter w;
    DynamicBlock(w, true, Lengths(257, {{'a', 1}, {0, 1}}), Lengths(1, {{0, 1}}), {{'a'}, {0}});
    cases.push_back({"no code for the end of the block", w.Stream({'a'}), 1, false});
  }
  for (unsigned hlit : {286u, 287u, 288u})
    for (unsigned hdist : {30u, 31u, 32u}) {
      BitWriter w;
      std::vector<uint8_t> lit(hlit, 0), dist(hdist, 0);
      lit['a'] = 1;
      lit[256] = 1;
      dist[0] = 1;
      DynamicBlock(w, true, lit, dist, {{'a'}, {256}});
      cases.push_back({"HLIT " + std::to_string(hlit) + ", HDIST " + std::to_string(hdist), w.Stream({'a'}), 1,
                       hlit <= 286 && hdist <= 30});
    }
  {
    BitWriter w;
    LengthCode lc;
    lc.codeLens = Lengths(19, {{16, 2}, {0, 2}, {1, 2}, {18, 2}});
    DynamicHeader(w, true, 257, 1, lc.codeLens, {{16, 0}});
    cases.push_back({"a repeat before any length", w.Stream({}), 0, false});
  }
  {
    BitWriter w;
    LengthCode lc;
    lc.codeLens = Lengths(19, {{16, 2}, {0, 2}, {1, 2}, {18, 2}});
    // 'a' and the end of length 1 through a run of zeros that goes past the count.
    DynamicHeader(w, true, 257, 1, lc.codeLens, {{18, 'a' - 11}, {1, 0}, {18, 127}, {18, 127}, {1, 0}, {18, 127}});
    cases.push_back({"a run of zeros past the count", w.Stream({'a'}), 1, false});
  }
  {
    // Literal/length lengths 'a', 255, 256, 257: 2; distances 0..3: 2. The
    // last two literal/length lengths and the four distance lengths are two
    // repeats, the first crossing from one code into the other.
    BitWriter w;
    const std::vector<uint8_t> codeLens = Lengths(19, {{1, 2}, {2, 2}, {0, 3}, {16, 3}, {17, 3}, {18, 3}});
    DynamicHeader(w, true, 258, 4, codeLens, {{18, 'a' - 11}, {2, 0}, {18, 127}, {18, 8}, {2, 0}, {16, 0}, {16, 0}});
    w.Code(0, 2);  // 'a'
    w.Code(3, 2);  // length 3
    w.Code(0, 2);  // distance 1
    w.Code(2, 2);  // the end
    cases.push_back({"repeats across the two codes", w.Stream(aaaa), 4, true});
  }
  {
    BitWriter w;
    LengthCode lc;
    lc.codeLens = Lengths(19, {{16, 2}, {0, 2}, {1, 2}});
    DynamicHeader(w, true, 257, 1, lc.codeLens, {});
    cases.push_back({"an incomplete code length code", w.Stream({}), 0, false});
  }
  {
    BitWriter w;
    LengthCode lc;
    lc.codeLens = Lengths(19, {{1, 1}});
    DynamicHeader(w, true, 257, 1, lc.codeLens, {});
    cases.push_back({"a code length code of one code", w.Stream({}), 0, false});
  }
  {
    BitWriter w;
    LengthCode lc;
    lc.codeLens = Lengths(19, {});
    DynamicHeader(w, true, 257, 1, lc.codeLens, {});
    for (int i = 0; i < 40; ++i) w.Bits(0, 8);
    cases.push_back({"a code length code of no codes", w.Stream({}), 0, false});
  }
  for (unsigned distance : {1u, 2u, 3u}) {
    // 'x', 'y', then a match of 3 at `distance`.
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    FixedSymbol(w, 'x');
    FixedSymbol(w, 'y');
    FixedSymbol(w, 257);
    w.Code(distance - 1, 5);
    FixedSymbol(w, 256);
    const Bytes expect = distance == 1 ? Bytes{'x', 'y', 'y', 'y', 'y'} : Bytes{'x', 'y', 'x', 'y', 'x'};
    cases.push_back({"a match at distance " + std::to_string(distance), w.Stream(expect), 5, distance <= 2});
  }
  {
    // 32768 stored bytes, then a 258-byte match at 32768 and one at 32767 + 1.
    const Bytes window = RandomBytes(32768, 12);
    for (size_t before : {size_t(32768), size_t(32767)}) {
      BitWriter w;
      StoredBlock(w, false, Bytes(window.begin(), window.begin() + before));
      w.Bits(1, 1);
      w.Bits(1, 2);
      FixedSymbol(w, 285);
      w.Code(29, 5);
      w.Bits(8191, 13);
      FixedSymbol(w, 256);
      Bytes expect(window.begin(), window.begin() + before);
      if (before == 32768)
        for (size_t i = 0; i < 258; ++i) expect.push_back(expect[expect.size() - 32768]);
      cases.push_back({"a match at distance 32768 after " + std::to_string(before) + " bytes", w.Stream(expect),
                       before + 258, before == 32768});
    }
  }
  for (unsigned symbol : {285u, 286u, 287u}) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (int i = 0; i < 3; ++i) FixedSymbol(w, 'q');
    FixedSymbol(w, symbol);
    w.Code(0, 5);
    FixedSymbol(w, 256);
    cases.push_back({"fixed length symbol " + std::to_string(symbol), w.Stream(Bytes(3 + 258, 'q')), 3 + 258, symbol == 285});
  }
  for (unsigned distance : {29u, 30u, 31u}) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (int i = 0; i < 3; ++i) FixedSymbol(w, 'q');
    FixedSymbol(w, 257);
    w.Code(distance, 5);
    w.Bits(0, 13);
    FixedSymbol(w, 256);
    cases.push_back({"fixed distance symbol " + std::to_string(distance), w.Stream(Bytes(6, 'q')), 6, false});
  }
  {
    BitWriter w;
    StoredBlock(w, true, {'s', 't'}, false);
    cases.push_back({"stored lengths that do not match", w.Stream({'s', 't'}), 2, false});
  }
  {
    BitWriter w;
    StoredBlock(w, false, {});
    StoredBlock(w, false, {'s', 't'});
    StoredBlock(w, true, {});
    cases.push_back({"empty stored blocks", w.Stream({'s', 't'}), 2, true});
  }
  {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(3, 2);
    for (int i = 0; i < 8; ++i) w.Bits(0, 8);
    cases.push_back({"block type 3", w.Stream({}), 0, false});
  }
  {
    // A header that claims a 256-byte window, and a match 1000 back.
    const Bytes first = RandomBytes(1000, 13);
    BitWriter w;
    StoredBlock(w, false, first);
    w.Bits(1, 1);
    w.Bits(1, 2);
    FixedSymbol(w, 257);
    w.Code(19, 5);  // 769 + 231
    w.Bits(231, 8);
    FixedSymbol(w, 256);
    Bytes expect = first;
    for (int i = 0; i < 3; ++i) expect.push_back(expect[expect.size() - 1000]);
    Bytes stream = w.Stream(expect);
    stream[0] = 0x08;
    stream[1] = static_cast<uint8_t>(31 - (0x08 * 256) % 31);
    cases.push_back({"a small window header and a match past it", stream, 1003, true});
  }
  return cases;
}

TEST(InflateExact, HandMadeCornerCasesAnswerAsZlib) {
  for (const HandMade& c : HandMadeStreams()) {
    EXPECT_EQ(ZlibExact(c.stream, c.outSize), c.valid) << "zlib, " << c.name;
    ExpectSameAsZlib(c.stream, c.outSize, c.name);
    // Cut anywhere, they are all refused.
    for (size_t cut = 0; cut + 1 < c.stream.size() && cut < 400; ++cut)
      ASSERT_FALSE(Ours(Bytes(c.stream.begin(), c.stream.begin() + cut), c.outSize).ok) << c.name << " cut at " << cut;
  }
}

// A run of literals, then one match at a distance up to the whole output
// or one byte past it, of a short and a long length, in blocks of fixed
// codes: at points of the first 32 KiB and past it, in the literals' block
// or first in the next, so that the fast steps meet it both while they
// check each match's distance and once no match can reach before the
// output (they choose so as they start, at each block).
TEST(InflateExact, AMatchReachingBeforeTheOutputIsRefusedAtAnyPoint) {
  constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                      33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  const Bytes literals = RandomBytes(40000, 31);
  for (size_t before : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(300), size_t(4095), size_t(20000),
                        size_t(32766), size_t(32767), size_t(32768), size_t(32769), size_t(40000)})
    for (size_t distance : {before - 1, before, before + 1, size_t(32768)})
      for (unsigned length : {3u, 258u})
        for (bool nextBlock : {false, true}) {
          if (distance == 0 || distance > 32768) continue;
          BitWriter w;
          w.Bits(nextBlock ? 0 : 1, 1);
          w.Bits(1, 2);
          Bytes expect(literals.begin(), literals.begin() + before);
          for (size_t i = 0; i < before; ++i) FixedSymbol(w, literals[i]);
          if (nextBlock) {
            FixedSymbol(w, 256);
            w.Bits(1, 1);
            w.Bits(1, 2);
          }
          FixedSymbol(w, length == 3 ? 257 : 285);
          unsigned code = 29;
          while (kDistBase[code] > distance) --code;
          w.Code(code, 5);
          const unsigned extra = code < 4 ? 0 : code / 2 - 1;
          w.Bits(static_cast<uint32_t>(distance - kDistBase[code]), extra);
          // Literals after it, so that the match is not among the last steps.
          for (size_t i = 0; i < 400; ++i) FixedSymbol(w, literals[i]);
          FixedSymbol(w, 256);
          const bool reaches = distance <= before;
          if (reaches)
            for (unsigned i = 0; i < length; ++i) expect.push_back(expect[expect.size() - distance]);
          else
            expect.resize(before + length, 0);
          expect.insert(expect.end(), literals.begin(), literals.begin() + 400);
          const std::string what = "a match of " + std::to_string(length) + " at distance " + std::to_string(distance) +
                                   " after " + std::to_string(before) + " literals" +
                                   (nextBlock ? ", first in the next block" : "");
          ASSERT_EQ(ZlibExact(w.Stream(expect), expect.size()), reaches) << "zlib, " << what;
          ExpectSameAsZlib(w.Stream(expect), expect.size(), what);
        }
}

TEST(InflateExact, RandomStreamsAnswerAsZlib) {
  // A valid header and then random bits: mostly refused, now and then a
  // short valid stream; each block type and table shape gets its turn.
  std::mt19937 rng(77);
  for (int i = 0; i < 3000; ++i) {
    Bytes stream = {0x78, 0x9c};
    const size_t n = 4 + rng() % 200;
    for (size_t k = 0; k < n; ++k) stream.push_back(static_cast<uint8_t>(rng()));
    stream[2] = static_cast<uint8_t>((stream[2] & ~6u) | ((i % 3) << 1));  // stored, fixed, dynamic
    for (size_t outSize : {size_t(0), size_t(1), size_t(rng() % 600)}) ExpectSameAsZlib(stream, outSize, "random stream " + std::to_string(i));
  }
}

// A byte from a small alphabet, then `len` bytes repeating what came `dist`
// before, again and again: a literal and a near match after it each time.
Bytes NearRepeats(size_t n, size_t dist, size_t len, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < dist) b.push_back(static_cast<uint8_t>(rng() % 64));
  while (b.size() < n) {
    b.push_back(static_cast<uint8_t>(rng() % 64));
    for (size_t i = 0; i < len; ++i) b.push_back(b[b.size() - dist]);
  }
  b.resize(n);
  return b;
}

// Counting integers of `width` bytes from `first`, as a blend shape's
// point indices are written.
Bytes Counting(size_t count, uint32_t first, size_t width) {
  Bytes b;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t v = first + static_cast<uint32_t>(k);
    for (size_t i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return b;
}

// A literal whose code leaves room in the root bits for the whole match
// after it (a short length and distance code) is decoded with that match in
// one look-up: every near distance and short length, counting integers, in
// dynamic blocks of every level and across block ends, give the deflated
// bytes (the whole inflation, the portable one and both checks); damaged,
// they answer as zlib; a first match that reaches before the output's start
// is refused.
TEST(InflateExact, ALiteralAndTheNearMatchAfterItAnswerAsZlib) {
  std::vector<Sample> samples;
  for (size_t dist = 1; dist <= 17; ++dist)
    for (size_t len = 2; len <= 19; ++len)
      samples.push_back({"distance " + std::to_string(dist) + " length " + std::to_string(len),
                         NearRepeats(3000 + 37 * len, dist, len, static_cast<uint32_t>(dist * 100 + len))});
  for (uint32_t first : {0u, 250u, 65530u, 16777200u})
    for (size_t width : {size_t(2), size_t(4)})
      samples.push_back({"counting from " + std::to_string(first) + " by " + std::to_string(width),
                         Counting(20000, first, width)});
  for (const Sample& sample : samples)
    for (int level : {1, 6, 9}) {
      Settings s;
      s.level = level;
      const Bytes stream = Deflate(sample.data, s);
      const Answer ours = Ours(stream, sample.data.size());
      ASSERT_TRUE(ours.ok) << sample.name << ", level " << level;
      ASSERT_TRUE(ours.bytes == sample.data) << sample.name << ", level " << level;
    }
  std::mt19937 rng(4242);
  for (size_t k : {size_t(3), size_t(20), size_t(60), size_t(130), size_t(200), size_t(280), size_t(samples.size() - 3)}) {
    const Bytes stream = Deflate(samples[k].data, Settings());
    for (int flip = 0; flip < 120; ++flip) {
      Bytes damaged = stream;
      const size_t bit = rng() % (damaged.size() * 8);
      damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      ExpectSameAsZlib(damaged, samples[k].data.size(), samples[k].name + ", flip " + std::to_string(flip));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // 64 literals of 7 bits, a length-3 code of 2 bits and four distance
  // codes (1 to 4) of 2 bits: every literal and match make one look-up.
  // `before` literals, then a match of distance `first`, then a long run
  // of literals and distance-1 matches, so that the fast steps decode it.
  std::vector<uint8_t> lit(259, 0);
  for (unsigned c = 0; c < 64; ++c) lit[c] = 7;
  lit[257] = 2;
  lit[256] = 3;
  lit[258] = 3;
  const std::vector<uint8_t> dist = {2, 2, 2, 2};
  for (unsigned before = 1; before <= 4; ++before)
    for (unsigned first = 1; first <= 4; ++first) {
      BitWriter w;
      std::vector<Sym> data;
      Bytes expect;
      for (unsigned i = 0; i < before; ++i) {
        data.push_back({10 + i});
        expect.push_back(static_cast<uint8_t>(10 + i));
      }
      data.push_back({257, 0, first - 1});
      for (int i = 0; i < 3; ++i) expect.push_back(first <= expect.size() ? expect[expect.size() - first] : 0);
      for (unsigned r = 0; r < 200; ++r) {
        data.push_back({r % 64});
        expect.push_back(static_cast<uint8_t>(r % 64));
        data.push_back({257, 0, 0});
        for (int i = 0; i < 3; ++i) expect.push_back(expect.back());
      }
      data.push_back({256});
      DynamicBlock(w, true, lit, dist, data);
      const Bytes stream = w.Stream(expect);
      const std::string what = std::to_string(before) + " literals, then a match of distance " + std::to_string(first);
      EXPECT_EQ(ZlibExact(stream, expect.size()), first <= before) << what;
      ExpectSameAsZlib(stream, expect.size(), what);
    }
}

// Runs of literals each with the near match after it, as the fast steps
// take them a refill at a time: in a dynamic block whose literals, two
// length codes and distance codes are short enough that a literal and its
// match make one look-up, random mixes of such pairs (matches of 3 to 10
// bytes, distances 1 to 8), lone literals, pairs that end a run with a
// longer match, literals with a farther match (9 to 16 back) and longer
// lengths, in runs of every length, give the bytes they stand for (the
// whole inflation, the portable one, both checks and the handed runs), as
// zlib does; and the same cut short or with one bit flipped answer as zlib.
TEST(InflateExact, RunsOfLiteralsWithTheirNearMatchesGiveTheirBytes) {
  struct Case {
    unsigned shortLengths[2];  // the length symbols with 3-bit codes
    int pairShare;             // of 100: how often a literal and its near match come next
    size_t symbols;
  };
  const Case cases[] = {
      {{257, 258}, 90, 14000}, {{257, 258}, 60, 14000}, {{257, 259}, 80, 14000}, {{258, 262}, 75, 14000},
      {{257, 264}, 85, 14000}, {{263, 264}, 70, 14000}, {{257, 258}, 100, 14000}, {{259, 260}, 95, 3000},
  };
  std::mt19937 rng(9898);
  for (const Case& c : cases) {
    // Literals 0 to 7 of 4 bits, the two short lengths of 3, the end and the
    // other lengths of 257 to 265 of 5 (a complete code); distance
    // symbols 0 to 7 (1 to 16 back) of 3 bits.
    std::vector<uint8_t> lit(266, 0);
    for (unsigned l = 0; l < 8; ++l) lit[l] = 4;
    lit[256] = 5;
    for (unsigned s = 257; s <= 265; ++s) lit[s] = 5;
    for (unsigned s : c.shortLengths) lit[s] = 3;
    const std::vector<uint8_t> dist(8, 3);
    static const unsigned kDistBase[8] = {1, 2, 3, 4, 5, 7, 9, 13};
    static const unsigned kDistExtra[8] = {0, 0, 0, 0, 1, 1, 2, 2};
    std::vector<Sym> data;
    Bytes expect;
    auto literal = [&] {
      const unsigned l = rng() % 8;
      data.push_back({l});
      expect.push_back(static_cast<uint8_t>(l));
    };
    auto match = [&](unsigned symbol, unsigned extra, unsigned distanceSymbol) {
      const unsigned distanceExtra = rng() % (1u << kDistExtra[distanceSymbol]);
      const size_t back = kDistBase[distanceSymbol] + distanceExtra;
      const size_t length = symbol == 265 ? 11 + extra : symbol - 254;
      data.push_back({symbol, extra, distanceSymbol, distanceExtra});
      for (size_t i = 0; i < length; ++i) expect.push_back(expect[expect.size() - back]);
    };
    for (int i = 0; i < 16; ++i) literal();
    while (data.size() < c.symbols) {
      const int roll = static_cast<int>(rng() % 100);
      literal();
      if (roll < c.pairShare) {
        // The pair: a short length, a distance of 1 to 8.
        match(c.shortLengths[rng() % 2], 0, rng() % 6);
      } else if (roll % 3 == 0) {
        // A farther match, or a longer length.
        if (rng() % 2) match(c.shortLengths[rng() % 2], 0, 6 + rng() % 2);
        else match(257 + rng() % 9, rng() % 2, rng() % 8);
      }
    }
    data.push_back({256});
    BitWriter w;
    DynamicBlock(w, true, lit, dist, data);
    const Bytes stream = w.Stream(expect);
    const std::string what = "lengths " + std::to_string(c.shortLengths[0]) + " and " +
                             std::to_string(c.shortLengths[1]) + ", pairs " + std::to_string(c.pairShare) + "%";
    const Answer ours = Ours(stream, expect.size());
    ASSERT_TRUE(ours.ok) << what;
    ASSERT_TRUE(ours.bytes == expect) << what;
    ExpectSameAsZlib(stream, expect.size(), what);
    for (size_t cut : {stream.size() / 3, stream.size() - 5})
      ExpectSameAsZlib(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)), expect.size(),
                       what + ", cut");
    for (int flip = 0; flip < 40; ++flip) {
      Bytes damaged = stream;
      const size_t bit = 16 + rng() % ((damaged.size() - 6) * 8);
      damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      ExpectSameAsZlib(damaged, expect.size(), what + ", flip " + std::to_string(flip));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The check that keeps no output runs it through a window of 256 KiB that
// keeps the last 32 KiB: on outputs several windows long, with matches
// that reach back across its moves, stored blocks that do not fit in what
// is left of it, and sizes about its edge, it answers as the inflation
// into room for the whole output, also on damaged, cut and wrongly sized
// streams.
TEST(InflateCheck, AnswersAsTheWholeInflationOnOutputsLongerThanItsWindow) {
  constexpr size_t kWindow = size_t(256) << 10;
  auto check = [](const Bytes& stream, size_t outSize) {
    std::unique_ptr<uint8_t[]> in(new uint8_t[stream.size()]);
    if (!stream.empty()) std::memcpy(in.get(), stream.data(), stream.size());
    const bool checked = QTV_InflateCheck(in.get(), stream.size(), outSize);
    EXPECT_EQ(QTV_InflateCheckPortable(in.get(), stream.size(), outSize), checked);
    // Handed out in runs as the window moves on: the same answer, and
    // where it is true the whole output.
    for (bool plain : {false, true}) {
      const Answer runs = Handed(in.get(), stream.size(), outSize, plain);
      EXPECT_EQ(runs.ok, checked);
      if (runs.ok && checked) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[outSize + 1]);
        EXPECT_TRUE(QTV_InflateExact(in.get(), stream.size(), out.get(), outSize));
        EXPECT_TRUE(runs.bytes == Bytes(out.get(), out.get() + outSize)) << (plain ? "portable runs" : "runs");
      }
    }
    return checked;
  };
  auto whole = [](const Bytes& stream, size_t outSize) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[outSize + 1]);
    return QTV_InflateExact(stream.data(), stream.size(), out.get(), outSize);
  };
  std::vector<Sample> samples = {
      {"258-byte matches", Periodic(1000000, 300, 5)},
      {"matches 32 KiB back", Periodic(1000000, 32768, 6)},
      {"words", Words(900000, 7)},
      {"random bytes", RandomBytes(700000, 8)},
      {"one byte repeated", Bytes(900000, 0x5a)},
      {"positions", GridPositions(180)},
      {"corner indices", GridCorners(200)},
  };
  // Sizes about the window's end and its first move.
  for (size_t n : {kWindow - 1, kWindow, kWindow + 1, kWindow + 200, kWindow + 300, 2 * kWindow - 32768 + 7})
    samples.push_back({"words of " + std::to_string(n), Words(n, static_cast<uint32_t>(n))});
  std::vector<std::pair<std::string, Settings>> settings;
  for (int level : {0, 1, 6, 9}) {
    Settings s;
    s.level = level;
    settings.push_back({"level " + std::to_string(level), s});
  }
  for (int strategy : {Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    Settings s;
    s.strategy = strategy;
    settings.push_back({"strategy " + std::to_string(strategy), s});
  }
  for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
    Settings s;
    s.flush = flush;
    settings.push_back({"flush " + std::to_string(flush), s});
  }
  std::mt19937 rng(20261230);
  for (const Sample& sample : samples)
    for (const auto& [setting, s] : settings) {
      const std::string what = sample.name + ", " + setting;
      const Bytes stream = Deflate(sample.data, s);
      const size_t n = sample.data.size();
      ASSERT_TRUE(check(stream, n)) << what;
      for (size_t outSize : {n - 1, n + 1, n - kWindow / 2, n + kWindow, size_t(0)})
        ASSERT_FALSE(check(stream, outSize)) << what << " into " << outSize;
      Bytes trailing = stream;
      trailing.insert(trailing.end(), 50, 0x78);
      ASSERT_TRUE(check(trailing, n)) << what << " with trailing bytes";
      for (int k = 0; k < 4; ++k) {
        Bytes wrong = stream;
        wrong[wrong.size() - 1 - static_cast<size_t>(k)] ^= 0x10;
        ASSERT_FALSE(check(wrong, n)) << what << ", checksum byte " << k;
      }
      for (int flip = 0; flip < 12; ++flip) {
        Bytes damaged = stream;
        const size_t bit = rng() % (damaged.size() * 8);
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_EQ(check(damaged, n), whole(damaged, n)) << what << ", bit " << bit << " flipped";
      }
      for (int cut = 0; cut < 6; ++cut) {
        const size_t at = cut < 2 ? stream.size() - 1 - static_cast<size_t>(cut) : rng() % stream.size();
        ASSERT_FALSE(check(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at)), n))
            << what << " cut at " << at;
      }
    }
}

}  // namespace

namespace {

// A random complete code of `symbols` codes, at most 15 bits each: a leaf
// of a one-code tree split again and again, shallow leaves more often when
// `shallow`; the lengths in the order their leaves were made.
std::vector<uint8_t> RandomCompleteLengths(unsigned symbols, bool shallow, std::mt19937& rng) {
  std::vector<uint8_t> leaves = {0};
  while (leaves.size() < symbols) {
    size_t at = rng() % leaves.size();
    if (shallow) {
      const size_t other = rng() % leaves.size();
      if (leaves[other] < leaves[at]) at = other;
    }
    if (leaves[at] >= 15) continue;
    ++leaves[at];
    leaves.push_back(leaves[at]);
  }
  if (symbols == 1) leaves[0] = 1;  // a single code of one bit (an incomplete code a decoder takes)
  return leaves;
}

}  // namespace

// The decoders make their whole-match and literal-and-match entries only at
// the codes that make them; the tables equal those of the plain scan of
// every entry for the fixed codes and for dynamic codes of every shape:
// short length codes (lengths 3 to 10 without extra bits), short distance
// codes of near distances, short literal codes, a single distance code of
// one bit, no distance code at all, long codes with sub-tables, all 286 and
// 30 symbols, and random complete codes over random symbols.
TEST(InflateTables, JoinedEntriesEqualThoseOfThePlainScan) {
  EXPECT_TRUE(QTV_InflaterTablesEqualPlainBuild(nullptr, 288, 32)) << "fixed codes";
  struct Case {
    const char* name;
    std::vector<unsigned> litSymbols;   // given the shortest codes first
    std::vector<unsigned> distSymbols;  // likewise; empty: no distance code
  };
  std::vector<unsigned> lengthsFirst = {257, 258, 259, 260, 261, 262, 263, 264};
  std::vector<unsigned> allLit;
  for (unsigned s = 0; s < 286; ++s) allLit.push_back(s);
  const std::vector<Case> cases = {
      {"length codes first, near distances", {257, 258, 65, 259, 260, 0, 261, 262, 263, 264, 256, 1, 2, 3},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"one literal and short matches", {0, 257, 256, 258, 264}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"literals first", {1, 2, 3, 4, 5, 6, 7, 8, 257, 258, 256, 260, 264}, {3, 2, 1, 0}},
      {"a single distance code", {65, 257, 258, 256, 259}, {0}},
      {"a single far distance code", {65, 257, 258, 256, 259}, {29}},
      {"no distance code", {65, 66, 256}, {}},
      {"far distances only", {65, 257, 258, 256, 259}, {20, 21, 22, 23}},
      {"lengths with extra bits", {65, 265, 266, 256, 285, 257}, {0, 1}},
      {"every symbol", allLit, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                24, 25, 26, 27, 28, 29}},
  };
  std::mt19937 rng(2024);
  auto lengthsOf = [&](const std::vector<unsigned>& symbols, unsigned count, bool shallow) {
    std::vector<uint8_t> lens(count, 0);
    if (symbols.empty()) return lens;
    std::vector<uint8_t> code = RandomCompleteLengths(static_cast<unsigned>(symbols.size()), shallow, rng);
    std::sort(code.begin(), code.end());
    for (size_t k = 0; k < symbols.size(); ++k) lens[symbols[k]] = code[k];
    return lens;
  };
  auto check = [&](const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist, const std::string& name) {
    std::vector<uint8_t> lens = lit;
    lens.insert(lens.end(), dist.begin(), dist.end());
    EXPECT_TRUE(QTV_InflaterTablesEqualPlainBuild(lens.data(), static_cast<unsigned>(lit.size()),
                                                  static_cast<unsigned>(dist.size())))
        << name;
  };
  for (const Case& c : cases)
    for (int round = 0; round < 40; ++round) {
      const bool shallow = round % 2 == 0;
      check(lengthsOf(c.litSymbols, 286, shallow), lengthsOf(c.distSymbols, 30, shallow),
            std::string(c.name) + " round " + std::to_string(round));
    }
  // Random symbols with random complete codes, the shortest codes given to
  // length or near distance symbols half of the time.
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned> lit = {256};
    for (unsigned s = 0; s < 286; ++s)
      if (s != 256 && rng() % 4 == 0) lit.push_back(s);
    std::shuffle(lit.begin(), lit.end(), rng);
    if (round % 2 == 0) std::stable_partition(lit.begin(), lit.end(), [](unsigned s) { return s >= 257 && s <= 264; });
    std::vector<unsigned> dist;
    for (unsigned s = 0; s < 30; ++s)
      if (rng() % 3 == 0) dist.push_back(s);
    std::shuffle(dist.begin(), dist.end(), rng);
    if (round % 3 == 0) std::stable_partition(dist.begin(), dist.end(), [](unsigned s) { return s < 8; });
    const unsigned nlen = 257 + rng() % 30, ndist = 1 + rng() % 30;
    std::vector<uint8_t> litLens = lengthsOf(lit, 286, round % 4 < 2), distLens = lengthsOf(dist, 30, round % 4 < 2);
    // Symbols past the counts are cut off: the codes are then incomplete
    // and refused alike, unless none was cut.
    bool cut = false;
    for (unsigned s = nlen; s < 286; ++s) cut = cut || litLens[s] != 0;
    for (unsigned s = ndist; s < 30; ++s) cut = cut || distLens[s] != 0;
    if (cut) {
      litLens.resize(286);
      distLens.resize(30);
    } else {
      litLens.resize(nlen);
      distLens.resize(ndist);
    }
    check(litLens, distLens, "random round " + std::to_string(round));
  }
}

// Long matches up to the output's very end (32 bytes a step from distances
// of 16 and more, 16 at a time below) write nothing past the output: bytes
// after it stay as they were, whatever the size and the distance, also
// when more bytes follow the stream (as in a file), which keep the fast
// steps going to its end.
TEST(InflateExact, LongMatchesAtTheEndWriteNothingPastTheOutput) {
  constexpr size_t kGuard = 320;
  for (size_t dist : {8, 15, 16, 17, 31, 32, 33, 40, 100})
    for (size_t n = 280; n <= 900; ++n) {
      Bytes data = RandomBytes(dist, static_cast<uint32_t>(n + dist));
      while (data.size() < n) data.push_back(data[data.size() - dist]);
      for (int level : {1, 9}) {
        Settings s;
        s.level = level;
        Bytes stream = Deflate(data, s);
        stream.resize(stream.size() + 64, 0x5A);
        for (bool portable : {false, true}) {
          Bytes out(n + kGuard, 0xA5);
          const bool ok = portable ? QTV_InflateExactPortable(stream.data(), stream.size(), out.data(), n)
                                   : QTV_InflateExact(stream.data(), stream.size(), out.data(), n);
          ASSERT_TRUE(ok) << n << " bytes, distance " << dist;
          ASSERT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << n << " bytes, distance " << dist;
          for (size_t k = n; k < out.size(); ++k)
            ASSERT_EQ(out[k], 0xA5) << "written " << k - n << " bytes past " << n << ", distance " << dist;
        }
      }
    }
}

namespace {

// Complete code lengths for `n` symbols: `keys` (symbol, length) as given,
// the rest of the code's room taken by `fillers` in turn, one for each bit of
// what is left (an empty vector when the keys leave no room for the fillers'
// first, or overfill it).
std::vector<uint8_t> CompleteLengths(size_t n, const std::vector<std::pair<unsigned, uint8_t>>& keys,
                                     const std::vector<unsigned>& fillers) {
  std::vector<uint8_t> lens(n, 0);
  uint32_t used = 0;  // of 2^15
  for (const auto& [s, l] : keys) {
    lens[s] = l;
    used += 1u << (15 - l);
  }
  if (used >= 32768) return {};
  uint32_t left = 32768 - used;
  size_t f = 0;
  for (unsigned l = 1; l <= 15; ++l)
    if (left & (1u << (15 - l))) {
      while (f < fillers.size() && lens[fillers[f]] != 0) ++f;
      if (f == fillers.size()) return {};
      lens[fillers[f++]] = static_cast<uint8_t>(l);
    }
  return lens;
}

}  // namespace

// Counting integers of four bytes: each a literal and three bytes from four
// back, which the fast steps write as one word from the four before it. For
// every literal, length-3 and distance-4 code length whose pair fits in the
// look-up's bits (and some one bit over), runs of such pairs after each kind
// of step (a lone literal, a pair of another length or distance, a longer
// match, the block's start) and ending in each kind (the same, the end of a
// block right after a literal, a match reaching into the block before), from
// the output's first bytes on (after fewer than three literals the first
// pair reaches before the output) and past the check's window: the bytes
// and answers are zlib's.
TEST(InflateExact, CountingPairsFromFourBackGiveTheirBytes) {
  struct Case {
    unsigned litLen, lenLen, distLen;
    unsigned lead;     // literals before the first pair
    int interrupt;     // of 100: how often another step comes between pairs
    size_t pairs;
  };
  std::vector<Case> cases;
  for (unsigned litLen = 1; litLen <= 9; ++litLen)
    for (unsigned lenLen = 1; lenLen <= 4; ++lenLen)
      for (unsigned distLen = 1; distLen <= 4; ++distLen) {
        const unsigned total = litLen + lenLen + distLen;
        if (total > 12) continue;
        cases.push_back({litLen, lenLen, distLen, 4, 0, 9000});
        cases.push_back({litLen, lenLen, distLen, 5 + litLen % 3, 12, 9000});
        if (total >= 10) cases.push_back({litLen, lenLen, distLen, 4 + lenLen, 40, 9000});
      }
  for (unsigned lead : {1u, 2u, 3u, 4u, 5u, 6u}) cases.push_back({8, 2, 1, lead, 5, 2000});
  cases.push_back({8, 1, 2, 4, 2, 90000});
  cases.push_back({7, 2, 2, 6, 20, 80000});
  static const unsigned kDistBase[6] = {1, 2, 3, 4, 5, 7};
  std::mt19937 rng(7321);
  size_t built = 0;
  for (const Case& c : cases) {
    // Literals 0..count-1 of litLen bits (at most a quarter of the code's
    // room, or half of it for 1 bit), length 3 (257) of lenLen, distance 4
    // (symbol 3) of distLen; the end and lengths 4 and 11-12 (258, 265) of
    // 13 bits; the literals 200 and up fill the rest. Distances 1, 2, 3 and
    // 5-8 of 12 bits, the others fill the distance code's room.
    const unsigned count = c.litLen == 1 ? 1 : std::min(64u, 1u << (c.litLen - 2));
    std::vector<std::pair<unsigned, uint8_t>> keys = {{256, 13}, {258, 13}, {265, 13}};
    for (unsigned l = 0; l < count; ++l) keys.push_back({l, static_cast<uint8_t>(c.litLen)});
    keys.push_back({257, static_cast<uint8_t>(c.lenLen)});
    std::vector<unsigned> fillers;
    for (unsigned l = 200; l < 256; ++l) fillers.push_back(l);
    std::vector<uint8_t> lit = CompleteLengths(266, keys, fillers);
    std::vector<unsigned> distFillers;
    for (unsigned d = 6; d < 30; ++d) distFillers.push_back(d);
    std::vector<uint8_t> dist = CompleteLengths(
        30, {{3, static_cast<uint8_t>(c.distLen)}, {0, 12}, {1, 12}, {2, 12}, {4, 12}, {5, 12}}, distFillers);
    if (lit.empty() || dist.empty()) continue;
    const bool withFiller = lit[200] != 0;
    ++built;
    std::vector<Sym> data, second;
    Bytes expect;
    auto literal = [&](std::vector<Sym>& to, unsigned l) {
      to.push_back({l});
      expect.push_back(static_cast<uint8_t>(l));
    };
    auto match = [&](std::vector<Sym>& to, unsigned symbol, unsigned extra, unsigned distanceSymbol,
                     unsigned distanceExtra) {
      const size_t back = kDistBase[distanceSymbol] + distanceExtra;
      const size_t length = symbol == 265 ? 11 + extra : symbol - 254;
      to.push_back({symbol, extra, distanceSymbol, distanceExtra});
      for (size_t i = 0; i < length; ++i)
        expect.push_back(back <= expect.size() ? expect[expect.size() - back] : 0);
    };
    for (unsigned i = 0; i < c.lead; ++i) literal(data, i % count);
    auto run = [&](std::vector<Sym>& to, size_t pairs) {
      for (size_t k = 0; k < pairs; ++k) {
        literal(to, static_cast<unsigned>(k % count));
        match(to, 257, 0, 3, 0);
        if (static_cast<int>(rng() % 100) >= c.interrupt) continue;
        switch (rng() % 7) {
          case 0: literal(to, static_cast<unsigned>(rng() % count)); break;
          case 1: literal(to, static_cast<unsigned>(rng() % count)); match(to, 257, 0, rng() % 3, 0); break;
          case 2: literal(to, static_cast<unsigned>(rng() % count)); match(to, 258, 0, 3, 0); break;
          case 3: match(to, 265, rng() % 2, 3, 0); break;
          case 4: match(to, 257, 0, 4 + rng() % 2, rng() % 2); break;
          case 5:
            if (withFiller) literal(to, 200);
            break;
          default: match(to, 258, 0, 3, 0); break;
        }
      }
    };
    run(data, c.pairs);
    // The block ends right after a literal; the next goes on with pairs
    // whose first matches reach into it.
    literal(data, 1 % count);
    data.push_back({256});
    run(second, c.pairs / 4 + 3);
    second.push_back({256});
    BitWriter w;
    DynamicBlock(w, false, lit, dist, data);
    DynamicBlock(w, true, lit, dist, second);
    const Bytes stream = w.Stream(expect);
    const std::string what = "literal " + std::to_string(c.litLen) + ", length " + std::to_string(c.lenLen) +
                             ", distance " + std::to_string(c.distLen) + " bits, " + std::to_string(c.lead) +
                             " before, " + std::to_string(c.interrupt) + "% other, " + std::to_string(c.pairs) +
                             " pairs";
    const bool valid = c.lead >= 3;
    EXPECT_EQ(ZlibExact(stream, expect.size()), valid) << what;
    const Answer ours = Ours(stream, expect.size());
    ASSERT_EQ(ours.ok, valid) << what;
    if (valid) {
      ASSERT_TRUE(ours.bytes == expect) << what;
    }
    ExpectSameAsZlib(stream, expect.size(), what);
    if (c.pairs <= 9000 && c.interrupt == 12) {
      for (size_t cut : {stream.size() / 2, stream.size() - 3})
        ExpectSameAsZlib(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)), expect.size(),
                         what + ", cut");
      for (int flip = 0; flip < 6; ++flip) {
        Bytes damaged = stream;
        const size_t bit = 16 + rng() % ((damaged.size() - 6) * 8);
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ExpectSameAsZlib(damaged, expect.size(), what + ", flip " + std::to_string(flip));
      }
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GE(built, 260u);
}
