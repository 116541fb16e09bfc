// The layer compositors: one frame (weight, mix, alpha) instantiated once per
// blend type with that type's target rule, so the type is resolved once per
// rectangle and never per pixel.
//
// Two rows serve the frame. The pixel row asks the mode for each pixel's
// target through the rules of QTV_BlendRules.h. The channel row serves the
// weighted modes whose target byte depends only on the composite byte and
// the layer byte of the same channel: on processors with AVX2 it works on
// sixteen pixels at a time (the mode's rule written for sixteen 16-bit lanes,
// matched byte for byte with the rule by the tests), else through the pixel
// row. The hue, lightness and saturation modes convert in blocks: on
// processors with AVX2 and FMA sixteen pixels go from the composite's bytes
// through both conversions and the mode's change to the mixed bytes in
// registers, else blocks of 64 go through the scalar conversions.
#include "maps/QTV_LayerBlendModes.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QTV_BLEND_VECTORS 1
#include <immintrin.h>
#endif

#include "maps/QTV_BlendRules.h"

namespace {

// ---- Layer-only rules ---------------------------------------------------------------

// These four blend types have no touch-up effect; their rules live here.
inline void HardLightRule(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] + 2 * (source[c] - 127));
}
// Half the layer's distance from the middle, rounded down: -64..+64.
inline void SoftLightRule(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] + ((source[c] - 127) >> 1));
}
// d + s - 2ds / 255: the signed change s x (255 - 2d) / 255, truncated toward
// zero, added as a byte (the sum stays within 0..255).
inline void ExclusionRule(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c)
    target[c] = static_cast<uint8_t>(base[c] + QTV_BlendQuotient(source[c] * (255 - 2 * base[c])));
}
inline void DifferenceRule(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c)
    target[c] = static_cast<uint8_t>(base[c] > source[c] ? base[c] - source[c] : source[c] - base[c]);
}

// The saturation rules' ramp in the compositors: 255 throughout. The shared
// QTV_RampTable belongs to the touch-up strokes, which rebuild it from their
// cutoff while a composite may run.
struct FullRamp {
  uint8_t entries[256];
  constexpr FullRamp() : entries() {
    for (uint8_t& e : entries) e = 255;
  }
};
constexpr FullRamp kFullRamp;

// Dodge and Burn divide by the layer byte: their targets are looked up in a
// table of every (composite, layer) byte pair, built from the rule once.
template <void (*Rule)(const uint8_t*, const uint8_t*, uint8_t*)>
const uint8_t* PairTable() {
  static const struct Table {
    uint8_t entries[256 * 256];
    Table() {
      for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) {
          const uint8_t base[3] = {uint8_t(d), uint8_t(d), uint8_t(d)},
                        source[3] = {uint8_t(s), uint8_t(s), uint8_t(s)};
          uint8_t target[3];
          Rule(base, source, target);
          entries[d * 256 + s] = target[0];
        }
    }
  } table;
  return table.entries;
}

// The midtone weights for the vector gathers, taken from the shared table
// once, with three bytes more so that a 32-bit word read at the last entry
// stays inside.
const uint8_t* MidtoneWeights() {
  static const struct Table {
    uint8_t entries[256 + 3] = {};
    Table() {
      for (int i = 0; i < 256; ++i) entries[i] = QTV_MidtoneWeightTable[i];
    }
  } table;
  return table.entries;
}

// The lightnesses Highlight and Shade never move, read from the contrast
// curve's rows that raise the contrast (127..254, the rows they use) once:
// Shade moves a lightness where a row lowers it, so none from shadeFrom up,
// where every row keeps or raises every lightness; Highlight moves one where
// a row raises it, so none up to highlightTo.
struct CurveStillness {
  int32_t shadeFrom = 256, highlightTo = -1;
};
const CurveStillness& CurveStill() {
  static const CurveStillness still = [] {
    CurveStillness found;
    const auto everyRow = [](int32_t l, bool lowered) {
      for (int32_t row = 127; row <= 254; ++row) {
        const int32_t v = QTV_ContrastTable[row * 256 + l];
        if (lowered ? v < l : v > l) return false;
      }
      return true;
    };
    for (int32_t l = 255; l >= 0 && everyRow(l, true); --l) found.shadeFrom = l;
    for (int32_t l = 0; l <= 255 && everyRow(l, false); ++l) found.highlightTo = l;
    return found;
  }();
  return still;
}

// ---- The modes ----------------------------------------------------------------------
//
// A mode gives kAmount (the strength sizes the adjustment and the layer alpha
// alone weighs the mix), kDirect (the target is the result: no mix step) and
// Target(base, source, weight, target), answering whether the colour moves.
// Constructed once per call from the strength byte g.

struct WeightedMode {
  static constexpr bool kAmount = false;
  static constexpr bool kDirect = false;
  explicit WeightedMode(int32_t) {}
};
struct AmountMode {
  static constexpr bool kAmount = true;
  static constexpr bool kDirect = false;
  explicit AmountMode(int32_t g) : g(g) {}
  int32_t g;
};

// A weighted mode whose target is a rule of base and source alone.
template <void (*Rule)(const uint8_t*, const uint8_t*, uint8_t*)>
struct RuleMode : WeightedMode {
  using WeightedMode::WeightedMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t, uint8_t* t) const {
    Rule(d, s, t);
    return true;
  }
};

#if defined(QTV_BLEND_VECTORS)
// ---- Sixteen 16-bit lanes (AVX2) ---------------------------------------------------
//
// Everything up to the matching pop is compiled for AVX2 and FMA; it runs
// only where the processor has both (HasVectors), and holds no scalar code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

// The short loops over a block's thirds and lanes are unrolled: their
// shuffle patterns then stay constants in registers.
#define QTV_UNROLL _Pragma("GCC unroll 4")
// The conversions are inlined into the frame, whose registers they share.
#define QTV_INLINE inline __attribute__((always_inline))

using Lanes16 = __m256i;

inline Lanes16 Splat(int16_t v) { return _mm256_set1_epi16(v); }
// The constants the lanes use, each in all sixteen lanes, read from memory:
// built from immediates the compiler makes each one again (two vector
// instructions) wherever the registers run short, which in the hue,
// lightness and saturation steps is nearly every use; read through a base
// the compiler cannot see into, each becomes a memory operand of the
// instruction that uses it.
constexpr int16_t kConstantValues[] = {1,   5,   6,    127,   128, 254, 255, 257, 510, 1020, 10923,
                                       static_cast<int16_t>(0x8081), static_cast<int16_t>(43691)};
constexpr int kConstantCount = sizeof(kConstantValues) / sizeof(kConstantValues[0]);
struct ConstantLanes {
  alignas(32) int16_t lanes[kConstantCount][16];
  constexpr ConstantLanes() : lanes() {
    for (int i = 0; i < kConstantCount; ++i)
      for (int16_t& lane : lanes[i]) lane = kConstantValues[i];
  }
};
constexpr ConstantLanes kConstantLanes;
template <int16_t kValue>
constexpr int ConstantIndex() {
  for (int i = 0; i < kConstantCount; ++i)
    if (kConstantValues[i] == kValue) return i;
  return -1;
}
template <int kValue>
QTV_INLINE Lanes16 Constant() {
  constexpr int index = ConstantIndex<static_cast<int16_t>(kValue)>();
  static_assert(index >= 0, "the value is one of kConstantValues");
  const int16_t* base = kConstantLanes.lanes[0];
  __asm__("" : "+r"(base));
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(base + 16 * index));
}
// A constant in every lane: built from an immediate (kMemory false), which
// the short loops of the per-channel modes keep in a register, or read from
// memory (true), for the long steps of the hue, lightness and saturation
// modes, which run short of registers.
template <int kValue, bool kMemory>
QTV_INLINE Lanes16 LaneConstant() {
  if constexpr (kMemory)
    return Constant<kValue>();
  else
    return Splat(static_cast<int16_t>(kValue));
}
// u / 255 rounded down for lanes u in 0..65535: the high half of u x 0x8081,
// shifted by 7 (exact over the whole range).
template <bool kMemory = false>
inline Lanes16 Quotient(Lanes16 u) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(u, LaneConstant<0x8081, kMemory>()), 7);
}
template <bool kMemory = false>
inline Lanes16 Complement(Lanes16 v) {
  return _mm256_sub_epi16(LaneConstant<255, kMemory>(), v);
}
inline Lanes16 ClampByte(Lanes16 v) {
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), Splat(255));
}
// v + trunc(change x weight / 255) for signed changes -255..255 and weights 0..255.
inline Lanes16 AddSignedQuotient(Lanes16 v, Lanes16 change, Lanes16 weight) {
  const Lanes16 sign = _mm256_srai_epi16(change, 15);
  const Lanes16 magnitude = _mm256_sub_epi16(_mm256_xor_si256(change, sign), sign);
  const Lanes16 q = Quotient(_mm256_mullo_epi16(magnitude, weight));
  return _mm256_add_epi16(v, _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign));
}
// d + trunc((b - d) x w / 255) for lanes 0..255: with X = d (255 - w) + b w,
// that is X / 255 rounded down where b >= d and rounded up where b < d.
template <bool kMemory = false>
inline Lanes16 Mix(Lanes16 d, Lanes16 b, Lanes16 w) {
  const Lanes16 x = _mm256_add_epi16(_mm256_mullo_epi16(d, Complement<kMemory>(w)), _mm256_mullo_epi16(b, w));
  return Quotient<kMemory>(
      _mm256_add_epi16(x, _mm256_and_si256(_mm256_cmpgt_epi16(d, b), LaneConstant<254, kMemory>())));
}

// The per-channel rules over lanes of composite bytes d and layer bytes s;
// each gives the bytes of its rule (QTV_BlendRules.h or above), which the
// tests check at every byte pair.
#define QTV_LANE_RULE(Name, body)                        \
  struct Name {                                          \
    static Lanes16 Target(Lanes16 d, Lanes16 s) { body } \
  };
QTV_LANE_RULE(NormalLanes, (void)d; return s;)
QTV_LANE_RULE(LightenOnlyLanes, return _mm256_max_epi16(d, s);)
QTV_LANE_RULE(DarkenOnlyLanes, return _mm256_min_epi16(d, s);)
QTV_LANE_RULE(MultiplyLanes, return Quotient(_mm256_mullo_epi16(d, s));)
QTV_LANE_RULE(ScreenLanes, return Complement(Quotient(_mm256_mullo_epi16(Complement(d), Complement(s))));)
QTV_LANE_RULE(OverlayLanes,
              const Lanes16 product = Quotient(_mm256_mullo_epi16(d, s));
              const Lanes16 screen = Complement(Quotient(_mm256_mullo_epi16(Complement(d), Complement(s))));
              return Quotient(_mm256_add_epi16(_mm256_mullo_epi16(Complement(d), product),
                                               _mm256_mullo_epi16(d, screen)));)
QTV_LANE_RULE(HardLightLanes,
              return ClampByte(_mm256_add_epi16(d, _mm256_slli_epi16(_mm256_sub_epi16(s, Splat(127)), 1)));)
QTV_LANE_RULE(SoftLightLanes,
              return ClampByte(_mm256_add_epi16(d, _mm256_srai_epi16(_mm256_sub_epi16(s, Splat(127)), 1)));)
QTV_LANE_RULE(ExclusionLanes, return AddSignedQuotient(d, _mm256_sub_epi16(Splat(255), _mm256_add_epi16(d, d)), s);)
QTV_LANE_RULE(DifferenceLanes, return _mm256_sub_epi16(_mm256_max_epi16(d, s), _mm256_min_epi16(d, s));)
QTV_LANE_RULE(RgbUpLanes, return _mm256_min_epi16(_mm256_add_epi16(d, s), Splat(255));)
QTV_LANE_RULE(RgbDownLanes, return _mm256_max_epi16(_mm256_sub_epi16(d, s), _mm256_setzero_si256());)
#undef QTV_LANE_RULE

inline Lanes16 LoadBytes(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m128i PackBytes(Lanes16 v) {
  return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
inline void StoreBytes(uint8_t* p, Lanes16 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), PackBytes(v)); }

// Sixteen pixels of a per-channel mode. The weights are repeated over their
// three colour bytes by one byte shuffle per sixteen colour bytes; sixteen
// pixels of weight 0 are passed over.
template <class Rule>
inline void ChannelStep(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, Lanes16 g) {
  const Lanes16 w = Quotient(_mm256_mullo_epi16(LoadBytes(sa), g));
  if (_mm256_testz_si256(w, w)) return;
  const __m128i bytes = PackBytes(w);
  const __m128i spread[3] = {
      _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5)),
      _mm_shuffle_epi8(bytes, _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10)),
      _mm_shuffle_epi8(bytes, _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15))};
  QTV_UNROLL
  for (int k = 0; k < 3; ++k) {
    const Lanes16 d = LoadBytes(c + 16 * k);
    StoreBytes(c + 16 * k, Mix(d, Rule::Target(d, LoadBytes(s + 16 * k)), _mm256_cvtepu8_epi16(spread[k])));
  }
  const Lanes16 alpha = LoadBytes(a);
  StoreBytes(a, _mm256_add_epi16(alpha, Quotient(_mm256_mullo_epi16(Complement(alpha), w))));
}

// `count` pixels of one row through a step of sixteen pixels; the last few
// through padded blocks.
using SixteenPixelStep = void (*)(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, Lanes16 g);
template <SixteenPixelStep Step>
void StepRow(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, int32_t count, int32_t g) {
  const Lanes16 g16 = Splat(static_cast<int16_t>(g));
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) Step(c + x * 3, a + x, s + x * 3, sa + x, g16);
  if (x == count) return;
  const size_t rest = static_cast<size_t>(count - x);
  alignas(16) uint8_t colour[48] = {}, layer[48] = {}, alpha[16] = {}, layerAlpha[16] = {};
  std::memcpy(colour, c + x * 3, rest * 3);
  std::memcpy(layer, s + x * 3, rest * 3);
  std::memcpy(alpha, a + x, rest);
  std::memcpy(layerAlpha, sa + x, rest);
  Step(colour, alpha, layer, layerAlpha, g16);
  std::memcpy(c + x * 3, colour, rest * 3);
  std::memcpy(a + x, alpha, rest);
}

// One row of a per-channel mode.
template <class Rule>
void ChannelRow(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, int32_t count, int32_t g) {
  StepRow<&ChannelStep<Rule>>(c, a, s, sa, count, g);
}

// ---- Byte hue, lightness and saturation, sixteen triples at a time -------
//
// The conversions of base/QTV_Math.h over sixteen 16-bit lanes: the forward
// one's integer quotients taken in single precision over 32-bit lanes and
// truncated, which gives the integer quotient exactly while numerators stay
// below 2^24; the backward one in integers, falling back, for the few lanes
// whose rounding it cannot settle, on the scalar single-precision steps over
// 32-bit lanes repeated in the same order (the build contracts no
// multiply-adds).

using Ints8 = __m256i;
using Floats8 = __m256;

// The byte positions that gather one channel of sixteen interleaved triples
// out of one 16-byte third of them, and back; 0x80 fills a byte with 0.
struct TripleShuffles {
  alignas(16) uint8_t gather[3][3][16];   // [channel][third][plane byte]
  alignas(16) uint8_t scatter[3][3][16];  // [third][channel][triple byte]
  constexpr TripleShuffles() : gather(), scatter() {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i) {
          const int j = 3 * i + c;
          gather[c][k][i] = j / 16 == k ? static_cast<uint8_t>(j % 16) : 0x80;
        }
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) {
          const int j = 16 * k + i;
          scatter[k][c][i] = j % 3 == c ? static_cast<uint8_t>(j / 3) : 0x80;
        }
  }
};
constexpr TripleShuffles kTripleShuffles;


inline __m128i LoadShuffle(const uint8_t* table) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
}
// Sixteen interleaved triples (48 bytes) as three planes of sixteen bytes.
inline void SplitTriples(const uint8_t* p, __m128i planes[3]) {
  const __m128i thirds[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
  QTV_UNROLL
  for (int c = 0; c < 3; ++c) {
    __m128i v = _mm_setzero_si128();
    QTV_UNROLL
    for (int k = 0; k < 3; ++k)
      v = _mm_or_si128(v, _mm_shuffle_epi8(thirds[k], LoadShuffle(kTripleShuffles.gather[c][k])));
    planes[c] = v;
  }
}
inline void JoinThirds(const __m128i planes[3], __m128i thirds[3]) {
  QTV_UNROLL
  for (int k = 0; k < 3; ++k) {
    __m128i v = _mm_setzero_si128();
    QTV_UNROLL
    for (int c = 0; c < 3; ++c)
      v = _mm_or_si128(v, _mm_shuffle_epi8(planes[c], LoadShuffle(kTripleShuffles.scatter[k][c])));
    thirds[k] = v;
  }
}
inline Ints8 Splat32(int32_t v) { return _mm256_set1_epi32(v); }
inline Floats8 SplatF(float v) { return _mm256_set1_ps(v); }
// x / b in single precision, rounded as the division rounds it: the product
// with the rounded reciprocal, corrected once by its exact remainder (the
// fused multiply-adds round once). The tests check it at every value the
// conversions divide.
inline Floats8 DivideBy(Floats8 x, float b) {
  const Floats8 reciprocal = SplatF(1.0f / b);
  const Floats8 q = _mm256_mul_ps(x, reciprocal);
  return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, SplatF(b), x), reciprocal, q);
}
// Bytes i as i / 255 in single precision (the quotient the scalar conversion
// divides out).
inline Floats8 UnitLanes(Ints8 i) { return DivideBy(_mm256_cvtepi32_ps(i), 255.0f); }
// Lanes 0..3 and 8..11 (half 0) or 4..7 and 12..15 (half 1) of sixteen
// 16-bit lanes as eight 32-bit lanes, zero-extended; packing half 0 and
// half 1 back (packus_epi32) restores the 16-bit lanes' order.
inline Ints8 WidenLanes(Lanes16 v, int half) {
  const Lanes16 zero = _mm256_setzero_si256();
  return half == 0 ? _mm256_unpacklo_epi16(v, zero) : _mm256_unpackhi_epi16(v, zero);
}
// trunc(a / b) of 16-bit lanes a in 0..65535 and b in 1..65535 through single
// precision in two halves of 32-bit lanes (exact: the numerators stay below
// 2^24), for quotients up to 65535.
inline Lanes16 IntQuotient16(Lanes16 a, Lanes16 b) {
  const Floats8 low = _mm256_div_ps(_mm256_cvtepi32_ps(WidenLanes(a, 0)), _mm256_cvtepi32_ps(WidenLanes(b, 0)));
  const Floats8 high = _mm256_div_ps(_mm256_cvtepi32_ps(WidenLanes(a, 1)), _mm256_cvtepi32_ps(WidenLanes(b, 1)));
  return _mm256_packus_epi32(_mm256_cvttps_epi32(low), _mm256_cvttps_epi32(high));
}

// RGBToHSLBytes over sixteen 16-bit lanes: every value but the two quotients'
// fits 16 bits (the hue's numerator as a magnitude, 255 |difference| at most
// 65025, its sign put back after the quotient).
QTV_INLINE void HlsOfLanes16(Lanes16 r, Lanes16 g, Lanes16 b, Lanes16& h, Lanes16& l, Lanes16& s) {
  const Lanes16 mx = _mm256_max_epi16(_mm256_max_epi16(r, g), b);
  const Lanes16 mn = _mm256_min_epi16(_mm256_min_epi16(r, g), b);
  const Lanes16 sum = _mm256_add_epi16(mx, mn);
  l = _mm256_srli_epi16(sum, 1);
  const Lanes16 d = _mm256_sub_epi16(mx, mn);
  const Lanes16 grey = _mm256_cmpeq_epi16(d, _mm256_setzero_si256());
  const Lanes16 k255 = Constant<255>();
  const Lanes16 dark = _mm256_cmpgt_epi16(Constant<128>(), l);
  const Lanes16 divisor =
      _mm256_max_epi16(_mm256_blendv_epi8(_mm256_sub_epi16(Constant<510>(), sum), sum, dark), Constant<1>());
  s = IntQuotient16(_mm256_mullo_epi16(k255, d), divisor);  // 0 where grey (d = 0)
  // The hue's numerator and offset of the largest channel (blue before
  // green before red where they tie), one quotient by d; then raw / 6
  // truncated toward zero as the high half of |raw| x 10923, exact for |raw|
  // up to 1275.
  const Lanes16 greenMax = _mm256_cmpeq_epi16(g, mx), blueMax = _mm256_cmpeq_epi16(b, mx);
  Lanes16 difference = _mm256_blendv_epi8(_mm256_sub_epi16(g, b), _mm256_sub_epi16(b, r), greenMax);
  difference = _mm256_blendv_epi8(difference, _mm256_sub_epi16(r, g), blueMax);
  Lanes16 offset = _mm256_and_si256(greenMax, Constant<510>());
  offset = _mm256_blendv_epi8(offset, Constant<1020>(), blueMax);
  const Lanes16 magnitude =
      IntQuotient16(_mm256_mullo_epi16(k255, _mm256_abs_epi16(difference)), _mm256_max_epi16(d, Constant<1>()));
  const Lanes16 raw = _mm256_add_epi16(_mm256_sign_epi16(magnitude, difference), offset);
  const Lanes16 sixth = _mm256_mulhi_epu16(_mm256_abs_epi16(raw), Constant<10923>());
  h = _mm256_andnot_si256(grey, _mm256_and_si256(_mm256_sign_epi16(sixth, raw), k255));
}

// A channel's hue in degrees brought into 0..360 as HueToRGBComponent does.
QTV_INLINE Floats8 WrapHue(Floats8 hue) {
  const Floats8 k360 = SplatF(360.0f);
  const Floats8 wrapped = _mm256_blendv_ps(hue, _mm256_sub_ps(hue, k360), _mm256_cmp_ps(hue, k360, _CMP_GT_OQ));
  return _mm256_blendv_ps(wrapped, _mm256_add_ps(hue, k360), _mm256_cmp_ps(hue, _mm256_setzero_ps(), _CMP_LT_OQ));
}
// A unit value as a rounded byte (halves up), as the scalar conversion rounds it.
QTV_INLINE Ints8 RoundedByteLanes(Floats8 v) {
  const Floats8 scaled = _mm256_mul_ps(v, SplatF(255.0f));
  const Ints8 t = _mm256_cvttps_epi32(scaled);
  const Floats8 up = _mm256_cmp_ps(_mm256_sub_ps(scaled, _mm256_cvtepi32_ps(t)), SplatF(0.5f), _CMP_GE_OQ);
  return _mm256_and_si256(_mm256_sub_epi32(t, _mm256_castps_si256(up)), Splat32(255));
}
// HueToRGBComponent and the rounding to a byte, over eight lanes of wrapped
// hues: rising below 60 degrees, falling from 180 to 240, one quotient of
// the side that applies.
QTV_INLINE Ints8 ComponentLanes(Floats8 m1, Floats8 m2, Floats8 wrapped) {
  const Floats8 span = _mm256_sub_ps(m2, m1);
  const Floats8 rising = _mm256_cmp_ps(wrapped, SplatF(60.0f), _CMP_LT_OQ);
  const Floats8 along = _mm256_blendv_ps(_mm256_sub_ps(SplatF(240.0f), wrapped), wrapped, rising);
  const Floats8 slope = _mm256_add_ps(DivideBy(_mm256_mul_ps(span, along), 60.0f), m1);
  Floats8 v = m1;
  v = _mm256_blendv_ps(v, slope, _mm256_cmp_ps(wrapped, SplatF(240.0f), _CMP_LT_OQ));
  v = _mm256_blendv_ps(v, m2, _mm256_cmp_ps(wrapped, SplatF(180.0f), _CMP_LT_OQ));
  v = _mm256_blendv_ps(v, slope, rising);
  return RoundedByteLanes(v);
}

// HSLToRGBBytes over eight lanes in single precision, step for step. The
// three channels' hues lie 120 degrees apart, so in all but a few lanes
// exactly one of them is on a slope and the other two are m1 and m2: then one
// slope is worked out and the three bytes picked from it and the two rounded
// flats; otherwise each channel goes through ComponentLanes.
QTV_INLINE void RgbOfLanesFloat(Ints8 h, Ints8 l, Ints8 s, Ints8& r, Ints8& g, Ints8& b) {
  const Ints8 grey = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi32(l, Splat32(255)), _mm256_cmpeq_epi32(l, _mm256_setzero_si256())),
      _mm256_cmpeq_epi32(s, _mm256_setzero_si256()));
  const Floats8 hue = _mm256_mul_ps(UnitLanes(h), SplatF(360.0f));
  const Floats8 fl = UnitLanes(l);
  const Floats8 fs = UnitLanes(s);
  const Floats8 m2 = _mm256_blendv_ps(_mm256_sub_ps(_mm256_add_ps(fs, fl), _mm256_mul_ps(fs, fl)),
                                      _mm256_mul_ps(_mm256_add_ps(fs, SplatF(1.0f)), fl),
                                      _mm256_cmp_ps(fl, SplatF(0.5f), _CMP_LE_OQ));
  const Floats8 m1 = _mm256_sub_ps(_mm256_add_ps(fl, fl), m2);
  const Floats8 wrapped[3] = {WrapHue(_mm256_add_ps(hue, SplatF(120.0f))), WrapHue(hue),
                              WrapHue(_mm256_sub_ps(hue, SplatF(120.0f)))};
  Floats8 rising[3], sloped[3], high[3];
  QTV_UNROLL
  for (int c = 0; c < 3; ++c) {
    rising[c] = _mm256_cmp_ps(wrapped[c], SplatF(60.0f), _CMP_LT_OQ);
    high[c] = _mm256_cmp_ps(wrapped[c], SplatF(180.0f), _CMP_LT_OQ);
    sloped[c] =
        _mm256_or_ps(rising[c], _mm256_andnot_ps(high[c], _mm256_cmp_ps(wrapped[c], SplatF(240.0f), _CMP_LT_OQ)));
  }
  const Floats8 one = _mm256_andnot_ps(_mm256_and_ps(_mm256_and_ps(sloped[0], sloped[1]), sloped[2]),
                                       _mm256_xor_ps(_mm256_xor_ps(sloped[0], sloped[1]), sloped[2]));
  Ints8 channels[3];
  if (_mm256_movemask_ps(one) == 0xFF) {
    Floats8 along[3];
    QTV_UNROLL
    for (int c = 0; c < 3; ++c)
      along[c] = _mm256_blendv_ps(_mm256_sub_ps(SplatF(240.0f), wrapped[c]), wrapped[c], rising[c]);
    const Floats8 chosen = _mm256_blendv_ps(_mm256_blendv_ps(along[2], along[1], sloped[1]), along[0], sloped[0]);
    const Ints8 slope =
        RoundedByteLanes(_mm256_add_ps(DivideBy(_mm256_mul_ps(_mm256_sub_ps(m2, m1), chosen), 60.0f), m1));
    const Ints8 low = RoundedByteLanes(m1), top = RoundedByteLanes(m2);
    QTV_UNROLL
    for (int c = 0; c < 3; ++c)
      channels[c] = _mm256_blendv_epi8(_mm256_blendv_epi8(low, top, _mm256_castps_si256(high[c])), slope,
                                       _mm256_castps_si256(sloped[c]));
  } else {
    QTV_UNROLL
    for (int c = 0; c < 3; ++c) channels[c] = ComponentLanes(m1, m2, wrapped[c]);
  }
  r = _mm256_blendv_epi8(channels[0], l, grey);
  g = _mm256_blendv_epi8(channels[1], l, grey);
  b = _mm256_blendv_epi8(channels[2], l, grey);
}

// HSLToRGBBytes over sixteen 16-bit lanes in integers. In bytes the
// conversion's values are fractions with small denominators: with M1 =
// 255 x 255 m1 and SP = 255 x 255 (m2 - m1), that is L (255 - S) and 2 L S
// for lightness L up to 127, 255 (L - S) + L S and 2 S (255 - L) above, the
// flats m1 and m2 are M1 / 255 and (M1 + SP) / 255 bytes, and a channel on a
// slope at a / 255 of its way (a from 6 H, 255 steps per 60 degrees) is
// N / 65025 bytes with N = 255 M1 + SP a. The flats lie at least 1/510 from a half, far beyond
// the single-precision error, so their integer rounding is the scalar one.
// A slope can come within 1/130050 of a half; where its quotient (N, below
// 2^24, times the rounded reciprocal of 65025) lies within 2/10000 of a half,
// the sixteen lanes go through the single-precision steps instead, in two
// halves (about one lane in 4500; the tests compare every triple).
//
// Every value but N fits 16 bits (M1 and M1 + SP are at most 65025, SP at
// most 64770, 6 H at most 1530), so only N and its rounding take two halves
// of 32-bit lanes, unpacked from and packed back to the 16-bit lanes' order;
// the channels pick flat or slope through byte masks looked up by the sixth.
// The grey triples (S = 0, L = 0 or L = 255) need no case of their own: SP
// is 0 and M1 is 255 L there, so the flats and the slope all come out as L,
// the scalar conversion's grey, and lie far from a half.
QTV_INLINE void RgbOfLanes16(Lanes16 h, Lanes16 l, Lanes16 s, Lanes16& r, Lanes16& g, Lanes16& b) {
  const Lanes16 ls = _mm256_mullo_epi16(l, s);
  const Lanes16 l255 = _mm256_sub_epi16(_mm256_slli_epi16(l, 8), l);
  const Lanes16 s255 = _mm256_sub_epi16(_mm256_slli_epi16(s, 8), s);
  const Lanes16 dark = _mm256_cmpgt_epi16(Constant<128>(), l);
  // Sums taken modulo 2^16: the results lie in 0..65025.
  const Lanes16 m1 =
      _mm256_blendv_epi8(_mm256_add_epi16(_mm256_sub_epi16(l255, s255), ls), _mm256_sub_epi16(l255, ls), dark);
  const Lanes16 span = _mm256_slli_epi16(_mm256_blendv_epi8(_mm256_sub_epi16(s255, ls), ls, dark), 1);
  const Lanes16 low = Quotient<true>(_mm256_add_epi16(m1, Constant<127>()));
  const Lanes16 top = Quotient<true>(_mm256_add_epi16(_mm256_add_epi16(m1, span), Constant<127>()));
  const Lanes16 t = _mm256_mullo_epi16(h, Constant<6>());
  const Lanes16 sixth =
      _mm256_min_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(t, Constant<1>()), Constant<257>()), Constant<5>());
  const Lanes16 start = _mm256_sub_epi16(_mm256_slli_epi16(sixth, 8), sixth);
  const Lanes16 odd = _mm256_srai_epi16(_mm256_slli_epi16(sixth, 15), 15);
  const Lanes16 along = _mm256_blendv_epi8(_mm256_sub_epi16(t, start),
                                           _mm256_sub_epi16(_mm256_add_epi16(start, Constant<255>()), t), odd);
  // N = 255 M1 + SP a in two halves of 32-bit lanes.
  const Lanes16 productLow = _mm256_mullo_epi16(span, along), productHigh = _mm256_mulhi_epu16(span, along);
  const Ints8 m1Halves[2] = {WidenLanes(m1, 0), WidenLanes(m1, 1)};
  const Ints8 products[2] = {_mm256_unpacklo_epi16(productLow, productHigh),
                             _mm256_unpackhi_epi16(productLow, productHigh)};
  Ints8 slopes[2], nears[2];
  QTV_UNROLL
  for (int k = 0; k < 2; ++k) {
    const Ints8 n = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(m1Halves[k], 8), m1Halves[k]), products[k]);
    const Floats8 y = _mm256_mul_ps(_mm256_cvtepi32_ps(n), SplatF(1.0f / 65025.0f));
    const Ints8 whole = _mm256_cvttps_epi32(y);
    const Floats8 part = _mm256_sub_ps(y, _mm256_cvtepi32_ps(whole));
    const Floats8 fromHalf = _mm256_andnot_ps(SplatF(-0.0f), _mm256_sub_ps(part, SplatF(0.5f)));
    nears[k] = _mm256_castps_si256(_mm256_cmp_ps(fromHalf, SplatF(2e-4f), _CMP_LT_OQ));
    slopes[k] = _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(part, SplatF(0.5f), _CMP_GE_OQ)));
  }
  const Lanes16 near = _mm256_packs_epi32(nears[0], nears[1]);
  if (!_mm256_testz_si256(near, near)) {
    Ints8 halves[2][3];
    QTV_UNROLL
    for (int k = 0; k < 2; ++k) {
      RgbOfLanesFloat(WidenLanes(h, k), WidenLanes(l, k), WidenLanes(s, k), halves[k][0], halves[k][1], halves[k][2]);
    }
    r = _mm256_packus_epi32(halves[0][0], halves[1][0]);
    g = _mm256_packus_epi32(halves[0][1], halves[1][1]);
    b = _mm256_packus_epi32(halves[0][2], halves[1][2]);
    return;
  }
  const Lanes16 slope = _mm256_packus_epi32(slopes[0], slopes[1]);
  // Per sixth 0..5 (both bytes of a lane hold it): red, green and blue on the
  // slope (green, red, blue, green, red, blue) and on m2 (red, green, green,
  // blue, blue, red).
  const Lanes16 index = _mm256_mullo_epi16(sixth, Constant<0x0101>());
  const Lanes16 onSlope[3] = {_mm256_setr_epi8(0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0),
                              _mm256_setr_epi8(-1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0),
                              _mm256_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0)};
  const Lanes16 onTop[3] = {_mm256_setr_epi8(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0),
                            _mm256_setr_epi8(0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0),
                            _mm256_setr_epi8(0, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0)};
  Lanes16 channels[3];
  QTV_UNROLL
  for (int c = 0; c < 3; ++c)
    channels[c] = _mm256_blendv_epi8(_mm256_blendv_epi8(low, top, _mm256_shuffle_epi8(onTop[c], index)), slope,
                                     _mm256_shuffle_epi8(onSlope[c], index));
  r = channels[0], g = channels[1], b = channels[2];
}

// The byte positions that interleave three channels of 16-bit lanes in
// pixel order back into triples: each 128-bit lane's eight pixels make 24
// bytes, written as its bytes 0..15 and its bytes 8..23, each taken from the
// red and green words (red the low byte) or from the blue ones.
struct TripleJoinShuffles {
  alignas(32) uint8_t bytes[2][2][32];  // [bytes 0..15 or 8..23][red-green or blue][byte of the two 128-bit lanes]
  constexpr TripleJoinShuffles() : bytes() {
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 32; ++i) {
        const int at = 8 * k + i % 16, pixel = at / 3, channel = at % 3;
        bytes[k][0][i] = channel < 2 ? static_cast<uint8_t>(2 * pixel + channel) : 0x80;
        bytes[k][1][i] = channel == 2 ? static_cast<uint8_t>(2 * pixel) : 0x80;
      }
  }
};
constexpr TripleJoinShuffles kTripleJoinShuffles;

// Three channels of sixteen 16-bit lanes 0..255 as sixteen interleaved
// triples (48 bytes), in four stores of 16 bytes, two pairs overlapping by
// 8 bytes of the same values.
QTV_INLINE void JoinLanes(Lanes16 r, Lanes16 g, Lanes16 b, uint8_t* p) {
  const __m256i redGreen = _mm256_or_si256(r, _mm256_slli_epi16(g, 8));
  __m256i parts[2];
  QTV_UNROLL
  for (int k = 0; k < 2; ++k) {
    const __m256i* masks = reinterpret_cast<const __m256i*>(kTripleJoinShuffles.bytes[k]);
    parts[k] = _mm256_or_si256(_mm256_shuffle_epi8(redGreen, _mm256_load_si256(masks)),
                               _mm256_shuffle_epi8(b, _mm256_load_si256(masks + 1)));
  }
  __m128i* out = reinterpret_cast<__m128i*>(p);
  _mm_storeu_si128(out, _mm256_castsi256_si128(parts[0]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm256_castsi256_si128(parts[1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24), _mm256_extracti128_si256(parts[0], 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm256_extracti128_si256(parts[1], 1));
}

// Sixteen interleaved triples through one of the conversions over 16-bit lanes.
template <void (*Convert)(Lanes16, Lanes16, Lanes16, Lanes16&, Lanes16&, Lanes16&)>
inline void ConvertSixteen(const uint8_t* in, uint8_t* out) {
  __m128i planes[3];
  SplitTriples(in, planes);
  Lanes16 lanes[3];
  Convert(_mm256_cvtepu8_epi16(planes[0]), _mm256_cvtepu8_epi16(planes[1]), _mm256_cvtepu8_epi16(planes[2]), lanes[0],
          lanes[1], lanes[2]);
  JoinLanes(lanes[0], lanes[1], lanes[2], out);
}
template <void (*Sixteen)(const uint8_t*, uint8_t*)>
void ConvertRun(const uint8_t* in, uint8_t* out, int32_t count) {
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) Sixteen(in + 3 * x, out + 3 * x);
  if (x == count) return;
  uint8_t block[48] = {};
  std::memcpy(block, in + 3 * x, static_cast<size_t>(count - x) * 3);
  Sixteen(block, block);
  std::memcpy(out + 3 * x, block, static_cast<size_t>(count - x) * 3);
}
void RgbToHlsVectors(const uint8_t* rgb, uint8_t* hls, int32_t count) {
  ConvertRun<&ConvertSixteen<HlsOfLanes16>>(rgb, hls, count);
}
void HlsToRgbVectors(const uint8_t* hls, uint8_t* rgb, int32_t count) {
  ConvertRun<&ConvertSixteen<RgbOfLanes16>>(hls, rgb, count);
}

// ---- Hue, lightness and saturation modes, sixteen pixels at a time --------
//
// The whole frame in registers: the composite's triples (and the layer's)
// split into planes of sixteen 16-bit lanes and converted, the mode's change
// made over the lanes, the changed triples converted back and mixed in; no
// pixel goes through memory between the steps. A change takes the
// composite's triple, the layer's triple (kSourceHls) or colour, and the
// strength byte, and gives the changed triple and the lanes whose colour may
// move (all of them but where Highlight or Shade turn away).

inline Lanes16 AllLanes() { return _mm256_set1_epi16(-1); }
// floor(v / 3) for lanes 0..765: the high half of v x 43691, shifted by 1.
inline Lanes16 Third(Lanes16 v) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(v, Constant<43691>()), 1);
}
inline Lanes16 MeanLanes(const Lanes16* rgb) {
  return Third(_mm256_add_epi16(_mm256_add_epi16(rgb[0], rgb[1]), rgb[2]));
}
// The bytes table[index] for sixteen lanes of indices: two gathers of eight
// 32-bit words read from the byte (the table must hold three bytes past the
// last index read).
inline Lanes16 GatherBytes(const uint8_t* table, Lanes16 index) {
  const Lanes16 zero = _mm256_setzero_si256();
  const int* base = reinterpret_cast<const int*>(table);
  const Ints8 low = _mm256_i32gather_epi32(base, _mm256_unpacklo_epi16(index, zero), 1);
  const Ints8 high = _mm256_i32gather_epi32(base, _mm256_unpackhi_epi16(index, zero), 1);
  const Ints8 byte = Splat32(255);
  return _mm256_packus_epi32(_mm256_and_si256(low, byte), _mm256_and_si256(high, byte));
}

struct HueLanes {
  static constexpr bool kSourceHls = true;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16, Lanes16* changed) {
    changed[0] = source[0], changed[1] = hls[1], changed[2] = hls[2];
    return AllLanes();
  }
};
struct ColorLanes {
  static constexpr bool kSourceHls = true;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16, Lanes16* changed) {
    changed[0] = source[0], changed[1] = hls[1], changed[2] = source[2];
    return AllLanes();
  }
};
// With the full ramp the saturation lands on the layer's.
struct SaturationLanes {
  static constexpr bool kSourceHls = true;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16, Lanes16* changed) {
    changed[0] = hls[0], changed[1] = hls[1], changed[2] = source[2];
    return AllLanes();
  }
};
// The midtone weights are bytes, so weight x saturation stays within 16 bits.
struct LightnessLanes {
  static constexpr bool kSourceHls = true;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16, Lanes16* changed) {
    const Lanes16 weight = GatherBytes(MidtoneWeights(), hls[1]);
    changed[0] = hls[0], changed[1] = source[1], changed[2] = Quotient<true>(_mm256_mullo_epi16(weight, hls[2]));
    return AllLanes();
  }
};
// With the full ramp the saturation rises by the layer's mean.
struct SaturationUpLanes {
  static constexpr bool kSourceHls = false;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16, Lanes16* changed) {
    changed[0] = hls[0], changed[1] = hls[1];
    changed[2] = _mm256_min_epi16(_mm256_add_epi16(hls[2], MeanLanes(source)), Constant<255>());
    return AllLanes();
  }
};
struct SaturationDownLanes {
  static constexpr bool kSourceHls = false;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16, Lanes16* changed) {
    changed[0] = hls[0], changed[1] = hls[1];
    changed[2] = _mm256_max_epi16(_mm256_sub_epi16(hls[2], MeanLanes(source)), _mm256_setzero_si256());
    return AllLanes();
  }
};
// The ninth of the layer's sum is the third of its mean.
template <bool kUp>
struct HueTurnLanes {
  static constexpr bool kSourceHls = false;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16 g, Lanes16* changed) {
    const Lanes16 step = Quotient<true>(_mm256_mullo_epi16(Third(MeanLanes(source)), g));
    const Lanes16 turned = kUp ? _mm256_add_epi16(hls[0], step) : _mm256_sub_epi16(hls[0], step);
    changed[0] = _mm256_and_si256(turned, Constant<255>()), changed[1] = hls[1], changed[2] = hls[2];
    return AllLanes();
  }
};
// The lightness through the contrast curve's row 127 +- (mean x g / 255) / 2
// (rows 0..254, so the last word read stays inside the table).
template <bool kUp>
inline Lanes16 CurveLanes(const Lanes16* hls, const Lanes16* source, Lanes16 g) {
  const Lanes16 half = _mm256_srli_epi16(Quotient<true>(_mm256_mullo_epi16(MeanLanes(source), g)), 1);
  const Lanes16 row = kUp ? _mm256_add_epi16(Constant<127>(), half) : _mm256_sub_epi16(Constant<127>(), half);
  return GatherBytes(QTV_ContrastTable, _mm256_add_epi16(_mm256_slli_epi16(row, 8), hls[1]));
}
template <bool kUp>
struct NaturalContrastLanes {
  static constexpr bool kSourceHls = false;
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16 g, Lanes16* changed) {
    changed[0] = hls[0], changed[1] = CurveLanes<kUp>(hls, source, g), changed[2] = hls[2];
    return AllLanes();
  }
};
// Highlight moves where the curve does not lower the lightness, Shade where
// it does not raise it.
template <bool kRaise>
struct CurveTurnLanes {
  static constexpr bool kSourceHls = false;
  static constexpr bool kMayStayStill = true;
  // Whether no pixel of the block can move, from its lightnesses alone.
  static bool Still(const Lanes16* rgb) {
    const Lanes16 mx = _mm256_max_epi16(_mm256_max_epi16(rgb[0], rgb[1]), rgb[2]);
    const Lanes16 mn = _mm256_min_epi16(_mm256_min_epi16(rgb[0], rgb[1]), rgb[2]);
    const Lanes16 l = _mm256_srli_epi16(_mm256_add_epi16(mx, mn), 1);
    const Lanes16 moving = kRaise ? _mm256_cmpgt_epi16(l, Splat(static_cast<int16_t>(CurveStill().highlightTo)))
                                  : _mm256_cmpgt_epi16(Splat(static_cast<int16_t>(CurveStill().shadeFrom)), l);
    return _mm256_testz_si256(moving, moving);
  }
  static Lanes16 Change(const Lanes16* hls, const Lanes16* source, Lanes16 g, Lanes16* changed) {
    changed[0] = hls[0], changed[1] = CurveLanes<true>(hls, source, g), changed[2] = hls[2];
    const Lanes16 against = kRaise ? _mm256_cmpgt_epi16(hls[1], changed[1]) : _mm256_cmpgt_epi16(changed[1], hls[1]);
    return _mm256_xor_si256(against, AllLanes());
  }
};

// The byte positions that take one channel of sixteen interleaved triples
// into 16-bit lanes in pixel order, pixels 0..7 in the low 128-bit lane and
// 8..15 in the high one: each lane's 24 bytes come from two loads, the first
// holding its bytes 0..15 and the second its bytes 8..23, and each shuffle
// takes from one of them (0x80 gives 0).
struct TripleLaneShuffles {
  alignas(32) uint8_t bytes[3][2][32];  // [channel][load][byte of the two 128-bit lanes]
  constexpr TripleLaneShuffles() : bytes() {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 32; ++i) {
        const int from = 3 * ((i % 16) / 2) + c;  // the byte within the lane's 24
        const bool word = i % 2 == 0;
        bytes[c][0][i] = word && from < 16 ? static_cast<uint8_t>(from) : 0x80;
        bytes[c][1][i] = word && from >= 16 ? static_cast<uint8_t>(from - 8) : 0x80;
      }
  }
};
constexpr TripleLaneShuffles kTripleLaneShuffles;

// The 16 bytes at `low` and the 16 at `high` as the two 128-bit lanes.
inline __m256i LoadTwoLanes(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}
// Sixteen interleaved triples (48 bytes) as three channels of 16-bit lanes.
QTV_INLINE void TripleLanes(const uint8_t* p, Lanes16* channels) {
  const __m256i first = LoadTwoLanes(p, p + 24), second = LoadTwoLanes(p + 8, p + 32);
  QTV_UNROLL
  for (int c = 0; c < 3; ++c) {
    const __m256i* masks = reinterpret_cast<const __m256i*>(kTripleLaneShuffles.bytes[c]);
    channels[c] = _mm256_or_si256(_mm256_shuffle_epi8(first, _mm256_load_si256(masks)),
                                  _mm256_shuffle_epi8(second, _mm256_load_si256(masks + 1)));
  }
}

// Sixteen pixels of a hue, lightness and saturation mode in 16-bit lanes,
// in two halves. The first takes the composite's bytes (and the layer's)
// through the forward conversion and the mode's change, raises the alpha,
// and leaves the composite's channels, the changed triples and the mix
// weights, answering whether any pixel's colour moves; sixteen pixels of
// weight 0 are passed over. The second converts the changed triples back,
// mixes them in and stores the colour, for blocks where a colour moves (not
// where every weight is 0, every triple unchanged, or Highlight and Shade
// turned away).
struct HlsBlock {
  Lanes16 rgb[3], changed[3], mix;
};
template <class Change, class = void>
struct MayStayStill {
  static constexpr bool value = false;
};
template <class Change>
struct MayStayStill<Change, std::void_t<decltype(Change::kMayStayStill)>> {
  static constexpr bool value = Change::kMayStayStill;
};
template <class Change, bool kAmount>
QTV_INLINE bool HlsForward(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, Lanes16 g, HlsBlock& block) {
  const Lanes16 w = kAmount ? LoadBytes(sa) : Quotient<true>(_mm256_mullo_epi16(LoadBytes(sa), g));
  if (_mm256_testz_si256(w, w)) return false;
  Lanes16 hls[3], source[3];
  TripleLanes(c, block.rgb);
  // Highlight and Shade pass over the rest where no lightness can move.
  if constexpr (MayStayStill<Change>::value) {
    if (Change::Still(block.rgb)) {
      const Lanes16 alpha = LoadBytes(a);
      StoreBytes(a, _mm256_add_epi16(alpha, Quotient<true>(_mm256_mullo_epi16(Complement<true>(alpha), w))));
      return false;
    }
  }
  TripleLanes(s, source);
  HlsOfLanes16(block.rgb[0], block.rgb[1], block.rgb[2], hls[0], hls[1], hls[2]);
  if constexpr (Change::kSourceHls) HlsOfLanes16(source[0], source[1], source[2], source[0], source[1], source[2]);
  const Lanes16 moves = Change::Change(hls, source, g, block.changed);
  // A triple that comes back as the composite's own keeps the colour.
  const Lanes16 same = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi16(hls[0], block.changed[0]), _mm256_cmpeq_epi16(hls[1], block.changed[1])),
      _mm256_cmpeq_epi16(hls[2], block.changed[2]));
  block.mix = _mm256_and_si256(_mm256_andnot_si256(same, moves), w);
  const Lanes16 alpha = LoadBytes(a);
  StoreBytes(a, _mm256_add_epi16(alpha, Quotient<true>(_mm256_mullo_epi16(Complement<true>(alpha), w))));
  return !_mm256_testz_si256(block.mix, block.mix);
}
QTV_INLINE void HlsBack(const HlsBlock& block, uint8_t* c) {
  Lanes16 target[3];
  RgbOfLanes16(block.changed[0], block.changed[1], block.changed[2], target[0], target[1], target[2]);
  JoinLanes(Mix<true>(block.rgb[0], target[0], block.mix), Mix<true>(block.rgb[1], target[1], block.mix),
            Mix<true>(block.rgb[2], target[2], block.mix), c);
}
template <class Change, bool kAmount>
QTV_INLINE void HlsStep(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, Lanes16 g) {
  HlsBlock block;
  if (HlsForward<Change, kAmount>(c, a, s, sa, g, block)) HlsBack(block, c);
}
// A row takes both halves over four blocks at a time, so that the long
// chains of one block's conversions overlap with the next blocks' instead
// of waiting on one another; the rest of the row goes block by block.
template <class Change, bool kAmount>
void HlsLaneRow(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, int32_t count, int32_t g) {
  constexpr int32_t kBlocks = 4;
  const Lanes16 g16 = Splat(static_cast<int16_t>(g));
  HlsBlock blocks[kBlocks];
  int32_t x = 0;
  for (; x + 16 * kBlocks <= count; x += 16 * kBlocks) {
    bool moves[kBlocks];
    QTV_UNROLL
    for (int k = 0; k < kBlocks; ++k) {
      const int32_t at = x + 16 * k;
      moves[k] = HlsForward<Change, kAmount>(c + 3 * at, a + at, s + 3 * at, sa + at, g16, blocks[k]);
    }
    QTV_UNROLL
    for (int k = 0; k < kBlocks; ++k)
      if (moves[k]) HlsBack(blocks[k], c + 3 * (x + 16 * k));
  }
  StepRow<&HlsStep<Change, kAmount>>(c + 3 * x, a + x, s + 3 * x, sa + x, count - x, g);
}

// Lighten (up) and Darken over a row, sixteen pixels at a time: the layer
// means from the split planes ((r + g + b) x 43691 >> 17 is the quotient by
// 3 for sums up to 765), the lift of weight x mean / 255 spread over the
// three bytes of each pixel and added or taken with byte saturation (the
// clamp to 0..255).
template <bool kUp>
inline void LiftStep(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, Lanes16 g) {
  const Lanes16 w = Quotient(_mm256_mullo_epi16(LoadBytes(sa), g));
  if (_mm256_testz_si256(w, w)) return;
  __m128i planes[3];
  SplitTriples(s, planes);
  const Lanes16 sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_cvtepu8_epi16(planes[0]), _mm256_cvtepu8_epi16(planes[1])),
                                       _mm256_cvtepu8_epi16(planes[2]));
  const Lanes16 mean = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, Splat(static_cast<int16_t>(43691))), 1);
  const __m128i lift = PackBytes(Quotient(_mm256_mullo_epi16(w, mean)));
  const __m128i lifts[3] = {lift, lift, lift};
  __m128i spread[3];
  JoinThirds(lifts, spread);
  QTV_UNROLL
  for (int k = 0; k < 3; ++k) {
    __m128i* p = reinterpret_cast<__m128i*>(c + 16 * k);
    const __m128i d = _mm_loadu_si128(p);
    _mm_storeu_si128(p, kUp ? _mm_adds_epu8(d, spread[k]) : _mm_subs_epu8(d, spread[k]));
  }
  const Lanes16 alpha = LoadBytes(a);
  StoreBytes(a, _mm256_add_epi16(alpha, Quotient(_mm256_mullo_epi16(Complement(alpha), w))));
}
template <bool kUp>
void LiftRow(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, int32_t count, int32_t g) {
  StepRow<&LiftStep<kUp>>(c, a, s, sa, count, g);
}

#undef QTV_UNROLL
#undef QTV_INLINE
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Whether the processor runs the lanes above and the tests have not turned
// them off.
std::atomic<bool> gVectorsAllowed{true};
bool HasVectors() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has && gVectorsAllowed.load(std::memory_order_relaxed);
}
#define QTV_LANES(Name) using Lanes = Name;
#define QTV_HLS_LANES(...) using HlsLanes = __VA_ARGS__;
#else
#define QTV_LANES(Name)
#define QTV_HLS_LANES(...)
#endif

// Per-channel modes: Target is the rule, Lanes the same rule over lanes.
#define QTV_CHANNEL_MODE(Name, Rule, LaneRule) \
  struct Name : RuleMode<Rule> {               \
    using RuleMode<Rule>::RuleMode;            \
    QTV_LANES(LaneRule)                        \
  };
QTV_CHANNEL_MODE(NormalMode, QTV_BlendRule_Normal, NormalLanes)
QTV_CHANNEL_MODE(LightenOnlyMode, QTV_BlendRule_LightenOnly, LightenOnlyLanes)
QTV_CHANNEL_MODE(DarkenOnlyMode, QTV_BlendRule_DarkenOnly, DarkenOnlyLanes)
QTV_CHANNEL_MODE(MultiplyMode, QTV_BlendRule_Multiply, MultiplyLanes)
QTV_CHANNEL_MODE(ScreenMode, QTV_BlendRule_Screen, ScreenLanes)
QTV_CHANNEL_MODE(OverlayMode, QTV_BlendRule_Overlay, OverlayLanes)
QTV_CHANNEL_MODE(HardLightMode, HardLightRule, HardLightLanes)
QTV_CHANNEL_MODE(SoftLightMode, SoftLightRule, SoftLightLanes)
QTV_CHANNEL_MODE(ExclusionMode, ExclusionRule, ExclusionLanes)
QTV_CHANNEL_MODE(DifferenceMode, DifferenceRule, DifferenceLanes)
QTV_CHANNEL_MODE(RgbUpMode, QTV_BlendRule_RgbUp, RgbUpLanes)
QTV_CHANNEL_MODE(RgbDownMode, QTV_BlendRule_RgbDown, RgbDownLanes)
#undef QTV_CHANNEL_MODE

// Dodge and Burn through their pair tables.
template <void (*Rule)(const uint8_t*, const uint8_t*, uint8_t*)>
struct PairTableMode : WeightedMode {
  explicit PairTableMode(int32_t g) : WeightedMode(g), table(PairTable<Rule>()) {}
  bool Target(const uint8_t* d, const uint8_t* s, int32_t, uint8_t* t) const {
    t[0] = table[d[0] * 256 + s[0]];
    t[1] = table[d[1] * 256 + s[1]];
    t[2] = table[d[2] * 256 + s[2]];
    return true;
  }
  const uint8_t* table;
};
using DodgeMode = PairTableMode<QTV_BlendRule_Dodge>;
using BurnMode = PairTableMode<QTV_BlendRule_Burn>;

// Lighten and Darken: one grey lift of layer mean x weight / 255 on every
// channel, clamped; no mix step.
struct LightenMode : WeightedMode {
  static constexpr bool kDirect = true;
  static constexpr int kLift = 1;
  using WeightedMode::WeightedMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t o, uint8_t* t) const {
    QTV_BlendRule_Lighten(d, s, o, t);
    return true;
  }
};
struct DarkenMode : WeightedMode {
  static constexpr bool kDirect = true;
  static constexpr int kLift = -1;
  using WeightedMode::WeightedMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t o, uint8_t* t) const {
    QTV_BlendRule_Darken(d, s, o, t);
    return true;
  }
};

// The hue, lightness and saturation modes: Change(hls, sourceHls, source,
// changed) gives the changed triple from the composite's (and the layer's,
// where kSourceHls) and answers whether the colour moves; the frame
// converts a block of pixels at a time.
struct HlsWeighted : WeightedMode {
  static constexpr bool kHls = true;
  using WeightedMode::WeightedMode;
};
struct HlsAmount : AmountMode {
  static constexpr bool kHls = true;
  using AmountMode::AmountMode;
};
template <void (*Rule)(const uint8_t*, const uint8_t*, uint8_t*)>
struct TwoColourMode : HlsWeighted {
  static constexpr bool kSourceHls = true;
  using HlsWeighted::HlsWeighted;
  bool Change(const uint8_t* hls, const uint8_t* sourceHls, const uint8_t*, uint8_t* changed) const {
    Rule(hls, sourceHls, changed);
    return true;
  }
};
struct HueMode : TwoColourMode<QTV_BlendHls_Hue> {
  using TwoColourMode::TwoColourMode;
  QTV_HLS_LANES(HueLanes)
};
struct ColorMode : TwoColourMode<QTV_BlendHls_Color> {
  using TwoColourMode::TwoColourMode;
  QTV_HLS_LANES(ColorLanes)
};
struct LightnessMode : TwoColourMode<QTV_BlendHls_Lightness> {
  using TwoColourMode::TwoColourMode;
  QTV_HLS_LANES(LightnessLanes)
};
struct SaturationMode : HlsWeighted {
  static constexpr bool kSourceHls = true;
  QTV_HLS_LANES(SaturationLanes)
  using HlsWeighted::HlsWeighted;
  bool Change(const uint8_t* hls, const uint8_t* sourceHls, const uint8_t*, uint8_t* changed) const {
    QTV_BlendHls_Saturation(hls, sourceHls, kFullRamp.entries, changed);
    return true;
  }
};
struct SaturationUpMode : HlsWeighted {
  static constexpr bool kSourceHls = false;
  QTV_HLS_LANES(SaturationUpLanes)
  using HlsWeighted::HlsWeighted;
  bool Change(const uint8_t* hls, const uint8_t*, const uint8_t* source, uint8_t* changed) const {
    QTV_BlendHls_SaturationUp(hls, source, kFullRamp.entries, changed);
    return true;
  }
};
struct SaturationDownMode : HlsWeighted {
  static constexpr bool kSourceHls = false;
  QTV_HLS_LANES(SaturationDownLanes)
  using HlsWeighted::HlsWeighted;
  bool Change(const uint8_t* hls, const uint8_t*, const uint8_t* source, uint8_t* changed) const {
    QTV_BlendHls_SaturationDown(hls, source, changed);
    return true;
  }
};

// Amount modes: the strength byte sizes the hue turn or the contrast curve.
template <void (*Rule)(const uint8_t*, const uint8_t*, int32_t, uint8_t*)>
struct AmountRuleMode : AmountMode {
  using AmountMode::AmountMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t, uint8_t* t) const {
    Rule(d, s, g, t);
    return true;
  }
};
using ContrastUpMode = AmountRuleMode<QTV_BlendRule_ContrastUp>;
using ContrastDownMode = AmountRuleMode<QTV_BlendRule_ContrastDown>;
template <void (*Rule)(const uint8_t*, const uint8_t*, int32_t, bool, uint8_t*), bool kUp>
struct HlsAmountMode : HlsAmount {
  static constexpr bool kSourceHls = false;
  using HlsAmount::HlsAmount;
  bool Change(const uint8_t* hls, const uint8_t*, const uint8_t* source, uint8_t* changed) const {
    Rule(hls, source, g, kUp, changed);
    return true;
  }
};
struct HueUpMode : HlsAmountMode<QTV_BlendHls_HueTurn, true> {
  using HlsAmountMode::HlsAmountMode;
  QTV_HLS_LANES(HueTurnLanes<true>)
};
struct HueDownMode : HlsAmountMode<QTV_BlendHls_HueTurn, false> {
  using HlsAmountMode::HlsAmountMode;
  QTV_HLS_LANES(HueTurnLanes<false>)
};
struct NaturalContrastUpMode : HlsAmountMode<QTV_BlendHls_NaturalContrast, true> {
  using HlsAmountMode::HlsAmountMode;
  QTV_HLS_LANES(NaturalContrastLanes<true>)
};
struct NaturalContrastDownMode : HlsAmountMode<QTV_BlendHls_NaturalContrast, false> {
  using HlsAmountMode::HlsAmountMode;
  QTV_HLS_LANES(NaturalContrastLanes<false>)
};
// Highlight and Shade leave the colour where the curve goes the other way.
template <bool (*Rule)(const uint8_t*, const uint8_t*, int32_t, uint8_t*)>
struct CurveMode : HlsAmount {
  static constexpr bool kSourceHls = false;
  using HlsAmount::HlsAmount;
  bool Change(const uint8_t* hls, const uint8_t*, const uint8_t* source, uint8_t* changed) const {
    return Rule(hls, source, g, changed);
  }
};
struct HighlightMode : CurveMode<QTV_BlendHls_Highlight> {
  using CurveMode::CurveMode;
  QTV_HLS_LANES(CurveTurnLanes<true>)
};
struct ShadeMode : CurveMode<QTV_BlendHls_Shade> {
  using CurveMode::CurveMode;
  QTV_HLS_LANES(CurveTurnLanes<false>)
};
#undef QTV_LANES
#undef QTV_HLS_LANES

template <class Mode, class = void>
struct IsHls {
  static constexpr bool value = false;
};
template <class Mode>
struct IsHls<Mode, std::void_t<decltype(Mode::kHls)>> {
  static constexpr bool value = true;
};
template <class Mode, class = void>
struct LiftOf {
  static constexpr int value = 0;
};
template <class Mode>
struct LiftOf<Mode, std::void_t<decltype(Mode::kLift)>> {
  static constexpr int value = Mode::kLift;
};

template <class Mode, class = void>
struct HasHlsLanes {
  static constexpr bool value = false;
};
template <class Mode>
struct HasHlsLanes<Mode, std::void_t<typename Mode::HlsLanes>> {
  static constexpr bool value = true;
};
template <class Mode, class = void>
struct HasLanes {
  static constexpr bool value = false;
};
template <class Mode>
struct HasLanes<Mode, std::void_t<typename Mode::Lanes>> {
  static constexpr bool value = true;
};

// ---- The frame ----------------------------------------------------------------------

int32_t StrengthByte(const QTV_MapLayer* layer) {
  if (!layer) return 255;
  const float strength = layer->Strength * 255.0f;
  return strength >= 255.0f ? 255 : strength > 0.0f ? static_cast<int32_t>(strength) : 0;
}

// `count` pixels of one row, pixel by pixel.
template <class Mode>
void PixelRow(const Mode& mode, uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, int32_t count, int32_t g) {
  for (int32_t x = 0; x < count; ++x, c += 3, s += 3) {
    const int32_t o = Mode::kAmount ? sa[x] : QTV_BlendQuotient(sa[x] * g);
    if (o == 0) continue;
    uint8_t t[3];
    if (mode.Target(c, s, o, t)) {
      if (Mode::kDirect)
        c[0] = t[0], c[1] = t[1], c[2] = t[2];
      else
        QTV_BlendMix(c, t, o, c);
    }
    a[x] = static_cast<uint8_t>(a[x] + QTV_BlendQuotient((255 - a[x]) * o));
  }
}

void RgbToHlsRun(const uint8_t* rgb, uint8_t* hls, int32_t count) {
#if defined(QTV_BLEND_VECTORS)
  if (HasVectors()) return RgbToHlsVectors(rgb, hls, count);
#endif
  for (int32_t x = 0; x < count; ++x) RGBToHSLBytes(hls + 3 * x, rgb + 3 * x);
}
void HlsToRgbRun(const uint8_t* hls, uint8_t* rgb, int32_t count) {
#if defined(QTV_BLEND_VECTORS)
  if (HasVectors()) return HlsToRgbVectors(hls, rgb, count);
#endif
  for (int32_t x = 0; x < count; ++x) HSLToRGBBytes(rgb + 3 * x, hls + 3 * x);
}

// `count` pixels of one row of a hue, lightness and saturation mode where
// the vector step cannot run (no AVX2 and FMA), in blocks: the composite's
// triples (and the layer's) converted together, the changes made pixel by
// pixel, the changed triples converted back together; a pixel whose triple
// is unchanged keeps its colour (the conversions are not lossless).
template <class Mode>
void HlsRow(const Mode& mode, uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, int32_t count, int32_t g) {
  constexpr int32_t kBlock = 64;
  uint8_t weights[kBlock], hls[kBlock * 3], sourceHls[kBlock * 3], changed[kBlock * 3], target[kBlock * 3];
  bool moves[kBlock];
  for (int32_t x0 = 0; x0 < count; x0 += kBlock) {
    const int32_t n = count - x0 < kBlock ? count - x0 : kBlock;
    uint8_t* bc = c + x0 * 3;
    const uint8_t* bs = s + x0 * 3;
    int32_t any = 0;
    for (int32_t i = 0; i < n; ++i) {
      weights[i] = Mode::kAmount ? sa[x0 + i] : QTV_BlendQuotient(sa[x0 + i] * g);
      any |= weights[i];
    }
    if (!any) continue;
    RgbToHlsRun(bc, hls, n);
    if constexpr (Mode::kSourceHls) RgbToHlsRun(bs, sourceHls, n);
    for (int32_t i = 0; i < n; ++i)
      moves[i] = mode.Change(hls + 3 * i, sourceHls + 3 * i, bs + 3 * i, changed + 3 * i);
    HlsToRgbRun(changed, target, n);
    // The colour moves by the weight where the rule moves it and the triple
    // changed; the alpha rises by the weight wherever it is above 0.
    uint8_t mix[kBlock];
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* h = hls + 3 * i;
      const uint8_t* k = changed + 3 * i;
      mix[i] = moves[i] && (h[0] != k[0] || h[1] != k[1] || h[2] != k[2]) ? weights[i] : 0;
    }
    for (int32_t i = 0; i < n; ++i) {
      if (mix[i]) QTV_BlendMix(bc + 3 * i, target + 3 * i, mix[i], bc + 3 * i);
      uint8_t& alphaByte = a[x0 + i];
      alphaByte = static_cast<uint8_t>(alphaByte + QTV_BlendQuotient((255 - alphaByte) * weights[i]));
    }
  }
}

template <class Mode>
void Composite(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* layerColour,
               const uint8_t* layerAlpha, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width) {
  if (x0 >= x1 || y0 >= y1 || !colour || !alpha || !layerColour || !layerAlpha) return;
  const int32_t g = StrengthByte(layer);
  // A weighted mode at strength 0 weighs every pixel 0.
  if (!Mode::kAmount && g == 0) return;
  const Mode mode(g);
  const int32_t count = x1 - x0;
  // A hue turn, contrast curve or highlight of amount 0 leaves every triple
  // as it is, so every colour stays: only the alpha rises.
  if constexpr (IsHls<Mode>::value && Mode::kAmount) {
    if (g == 0) {
      for (int32_t y = y0; y < y1; ++y) {
        const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
        uint8_t* a = alpha + start;
        const uint8_t* sa = layerAlpha + start;
        for (int32_t x = 0; x < count; ++x) a[x] = static_cast<uint8_t>(a[x] + QTV_BlendQuotient((255 - a[x]) * sa[x]));
      }
      return;
    }
  }
#if defined(QTV_BLEND_VECTORS)
  const bool vectors = HasLanes<Mode>::value && HasVectors();
#endif
  for (int32_t y = y0; y < y1; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
    if constexpr (IsHls<Mode>::value) {
#if defined(QTV_BLEND_VECTORS)
      if constexpr (HasHlsLanes<Mode>::value) {
        if (HasVectors()) {
          HlsLaneRow<typename Mode::HlsLanes, Mode::kAmount>(colour + start * 3, alpha + start,
                                                             layerColour + start * 3, layerAlpha + start, count, g);
          continue;
        }
      }
#endif
      HlsRow(mode, colour + start * 3, alpha + start, layerColour + start * 3, layerAlpha + start, count, g);
      continue;
    }
#if defined(QTV_BLEND_VECTORS)
    if constexpr (LiftOf<Mode>::value != 0) {
      if (HasVectors()) {
        LiftRow<(LiftOf<Mode>::value > 0)>(colour + start * 3, alpha + start, layerColour + start * 3,
                                            layerAlpha + start, count, g);
        continue;
      }
    }
    if constexpr (HasLanes<Mode>::value) {
      if (vectors) {
        ChannelRow<typename Mode::Lanes>(colour + start * 3, alpha + start, layerColour + start * 3, layerAlpha + start,
                                         count, g);
        continue;
      }
    }
#endif
    if constexpr (!IsHls<Mode>::value)
      PixelRow(mode, colour + start * 3, alpha + start, layerColour + start * 3, layerAlpha + start, count, g);
  }
}

// ---- The blend-type table -------------------------------------------------------------

struct BlendTypeRow {
  const char* name;
  const char* shortName;
  QTV_LayerBlendFunction compositor;
  bool amount;
};

}  // namespace

#define QTV_DEFINE_BLEND_MAP_LAYER(Name)                                                         \
  QTV_DECLARE_BLEND_MAP_LAYER(Name) {                                                            \
    Composite<Name##Mode>(layer, colour, alpha, layerColour, layerAlpha, x0, y0, x1, y1, width); \
    (void)height;                                                                                \
  }

QTV_DEFINE_BLEND_MAP_LAYER(Normal)
QTV_DEFINE_BLEND_MAP_LAYER(Lighten)
QTV_DEFINE_BLEND_MAP_LAYER(Darken)
QTV_DEFINE_BLEND_MAP_LAYER(LightenOnly)
QTV_DEFINE_BLEND_MAP_LAYER(DarkenOnly)
QTV_DEFINE_BLEND_MAP_LAYER(Multiply)
QTV_DEFINE_BLEND_MAP_LAYER(Overlay)
QTV_DEFINE_BLEND_MAP_LAYER(Screen)
QTV_DEFINE_BLEND_MAP_LAYER(HardLight)
QTV_DEFINE_BLEND_MAP_LAYER(SoftLight)
QTV_DEFINE_BLEND_MAP_LAYER(Dodge)
QTV_DEFINE_BLEND_MAP_LAYER(Burn)
QTV_DEFINE_BLEND_MAP_LAYER(Exclusion)
QTV_DEFINE_BLEND_MAP_LAYER(Difference)
QTV_DEFINE_BLEND_MAP_LAYER(Hue)
QTV_DEFINE_BLEND_MAP_LAYER(HueUp)
QTV_DEFINE_BLEND_MAP_LAYER(HueDown)
QTV_DEFINE_BLEND_MAP_LAYER(Lightness)
QTV_DEFINE_BLEND_MAP_LAYER(Saturation)
QTV_DEFINE_BLEND_MAP_LAYER(SaturationUp)
QTV_DEFINE_BLEND_MAP_LAYER(SaturationDown)
QTV_DEFINE_BLEND_MAP_LAYER(RgbUp)
QTV_DEFINE_BLEND_MAP_LAYER(RgbDown)
QTV_DEFINE_BLEND_MAP_LAYER(Color)
QTV_DEFINE_BLEND_MAP_LAYER(ContrastUp)
QTV_DEFINE_BLEND_MAP_LAYER(ContrastDown)
QTV_DEFINE_BLEND_MAP_LAYER(NaturalContrastUp)
QTV_DEFINE_BLEND_MAP_LAYER(NaturalContrastDown)
QTV_DEFINE_BLEND_MAP_LAYER(Highlight)
QTV_DEFINE_BLEND_MAP_LAYER(Shade)

#undef QTV_DEFINE_BLEND_MAP_LAYER

namespace {

#define QTV_BLEND_TYPE_ROW(Name, longName, shortName) \
  { longName, shortName, &BlendMapLayer_##Name, Name##Mode::kAmount }

constexpr BlendTypeRow kBlendTypes[] = {
    QTV_BLEND_TYPE_ROW(Normal, "Normal", "Norm"),
    QTV_BLEND_TYPE_ROW(Lighten, "Lighten", "Light."),
    QTV_BLEND_TYPE_ROW(Darken, "Darken", "Dark."),
    QTV_BLEND_TYPE_ROW(LightenOnly, "Light Only", "Light Only"),
    QTV_BLEND_TYPE_ROW(DarkenOnly, "Dark Only", "Dark Only"),
    QTV_BLEND_TYPE_ROW(Multiply, "Multiply", "Mult."),
    QTV_BLEND_TYPE_ROW(Overlay, "Overlay", "Overlay"),
    QTV_BLEND_TYPE_ROW(Screen, "Screen", "Screen"),
    QTV_BLEND_TYPE_ROW(HardLight, "Hard Light", "Hard L."),
    QTV_BLEND_TYPE_ROW(SoftLight, "Soft Light", "Soft L."),
    QTV_BLEND_TYPE_ROW(Dodge, "Dodge", "Dodge"),
    QTV_BLEND_TYPE_ROW(Burn, "Burn", "Burn"),
    QTV_BLEND_TYPE_ROW(Exclusion, "Exclusion", "Excl."),
    QTV_BLEND_TYPE_ROW(Difference, "Difference", "Diff."),
    QTV_BLEND_TYPE_ROW(Hue, "Hue", "Hue"),
    QTV_BLEND_TYPE_ROW(HueUp, "Hue Up", "Hue.Up"),
    QTV_BLEND_TYPE_ROW(HueDown, "Hue Down", "Hue.Dn"),
    QTV_BLEND_TYPE_ROW(Lightness, "Lightness", "Ltness"),
    QTV_BLEND_TYPE_ROW(Saturation, "Saturation", "Sat."),
    QTV_BLEND_TYPE_ROW(SaturationUp, "Saturation Up", "Sat.Up"),
    QTV_BLEND_TYPE_ROW(SaturationDown, "Saturation Down", "Sat.Dn"),
    QTV_BLEND_TYPE_ROW(RgbUp, "RGB Up", "RGB.Up"),
    QTV_BLEND_TYPE_ROW(RgbDown, "RGB Down", "RGB.Dn"),
    QTV_BLEND_TYPE_ROW(Color, "Color", "Color"),
    QTV_BLEND_TYPE_ROW(ContrastUp, "Contrast Up", "Con.Up"),
    QTV_BLEND_TYPE_ROW(ContrastDown, "Contrast Down", "Con.Down"),
    QTV_BLEND_TYPE_ROW(NaturalContrastUp, "Natural Contrast Up", "Nt.Con.Up"),
    QTV_BLEND_TYPE_ROW(NaturalContrastDown, "Natural Contrast Down", "Nt.Con.Down"),
    QTV_BLEND_TYPE_ROW(Highlight, "Highlight", "Highlight"),
    QTV_BLEND_TYPE_ROW(Shade, "Shade", "Shade"),
};
static_assert(sizeof(kBlendTypes) / sizeof(kBlendTypes[0]) == kLayerBlendTypeCount, "one row per blend type");

#undef QTV_BLEND_TYPE_ROW

const BlendTypeRow* FindRow(int32_t type) {
  return type >= 0 && type < kLayerBlendTypeCount ? &kBlendTypes[type] : nullptr;
}

}  // namespace

const char* QTV_LayerBlendTypeName(int32_t type) {
  const BlendTypeRow* row = FindRow(type);
  return row ? row->name : "undef";
}

const char* QTV_LayerBlendTypeShortName(int32_t type) {
  const BlendTypeRow* row = FindRow(type);
  return row ? row->shortName : "undef";
}

bool QTV_LayerBlendTypeIsAmount(int32_t type) {
  const BlendTypeRow* row = FindRow(type);
  return row && row->amount;
}

QTV_LayerBlendFunction QTV_LayerBlendCompositor(int32_t type) {
  const BlendTypeRow* row = FindRow(type);
  return row ? row->compositor : &BlendMapLayer_Normal;
}

bool QTV_LayerBlendAllowVectors(bool allowed) {
#if defined(QTV_BLEND_VECTORS)
  return gVectorsAllowed.exchange(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
  return false;
#endif
}

void QTV_RGBToHSLBytesRun(const uint8_t* rgb, uint8_t* hls, int32_t count) { RgbToHlsRun(rgb, hls, count); }

void QTV_HSLToRGBBytesRun(const uint8_t* hls, uint8_t* rgb, int32_t count) { HlsToRgbRun(hls, rgb, count); }
