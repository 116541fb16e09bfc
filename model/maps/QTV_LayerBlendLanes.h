// The lane code of the layer compositors: the blend rules written for
// sixteen 16-bit lanes (AVX2) and the hue, lightness and saturation steps
// (AVX2 and FMA), each matched byte for byte with its scalar rule by the
// tests. It is part of QTV_LayerBlendModes.cpp, which includes it once, after
// the scalar rules and tables it shares, in the same unnamed namespace: it
// is not a header for other files.
#pragma once

#if defined(QTV_BLEND_VECTORS)

#include <immintrin.h>

#include <cstdint>

namespace {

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
// instruction that uses it. The empty asm statement below is what hides the
// base: a compiler that looks through it would go back to rebuilding the
// constants without a word (one instruction in eight of those steps, when it
// was written), and only the composite bench would show it: the CompositeMode
// and CompositeModeThreaded rows of Hue, Saturation and Lightness.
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

}  // namespace

#endif  // QTV_BLEND_VECTORS
