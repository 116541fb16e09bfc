// The layer compositors: one frame (weight, mix, alpha) instantiated once per
// blend type with that type's target rule, so the type is resolved once per
// rectangle and never per pixel.
//
// Two rows serve the frame. The pixel row asks the mode for each pixel's
// target through the rules of QTV_BlendRules.h. The channel row serves the
// weighted modes whose target byte depends only on the composite byte and
// the layer byte of the same channel: on processors with the SSSE3 byte
// shuffle it works on sixteen pixels at a time (the mode's rule written for
// eight 16-bit lanes, matched byte for byte with the rule by the tests), else
// through the pixel row.
#include "maps/QTV_LayerBlendModes.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define QTV_BLEND_VECTORS 1
#include <tmmintrin.h>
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
  for (int c = 0; c < 3; ++c) target[c] = static_cast<uint8_t>(base[c] + QTV_BlendQuotient(source[c] * (255 - 2 * base[c])));
}
inline void DifferenceRule(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = static_cast<uint8_t>(base[c] > source[c] ? base[c] - source[c] : source[c] - base[c]);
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
          const uint8_t base[3] = {uint8_t(d), uint8_t(d), uint8_t(d)}, source[3] = {uint8_t(s), uint8_t(s), uint8_t(s)};
          uint8_t target[3];
          Rule(base, source, target);
          entries[d * 256 + s] = target[0];
        }
    }
  } table;
  return table.entries;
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
// u / 255 rounded down for 16-bit lanes u in 0..65535: the high half of
// u x 0x8081, shifted by 7 (exact over the whole range).
inline __m128i Quotient8(__m128i u) {
  return _mm_srli_epi16(_mm_mulhi_epu16(u, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}
inline __m128i Clamp8(__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255)); }
inline __m128i Complement8(__m128i v) { return _mm_sub_epi16(_mm_set1_epi16(255), v); }
// v + trunc(change x weight / 255) for signed changes -255..255 and weights 0..255.
inline __m128i AddSignedQuotient8(__m128i v, __m128i change, __m128i weight) {
  const __m128i sign = _mm_srai_epi16(change, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(change, sign), sign);
  const __m128i q = Quotient8(_mm_mullo_epi16(magnitude, weight));
  return _mm_add_epi16(v, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
}
// d + trunc((b - d) x w / 255) for lanes 0..255: with X = d (255 - w) + b w,
// that is X / 255 rounded down where b >= d and rounded up where b < d.
inline __m128i Mix8(__m128i d, __m128i b, __m128i w) {
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(d, Complement8(w)), _mm_mullo_epi16(b, w));
  return Quotient8(_mm_add_epi16(x, _mm_and_si128(_mm_cmpgt_epi16(d, b), _mm_set1_epi16(254))));
}
#endif

// Channel modes: Target is the rule of QTV_BlendRules.h (or above), Lanes its
// form for eight 16-bit lanes of composite bytes d and layer bytes s.
#define QTV_CHANNEL_MODE(Name, Rule, lanes)                                  \
  struct Name : RuleMode<Rule> {                                             \
    static constexpr bool kChannels = true;                                  \
    using RuleMode<Rule>::RuleMode;                                          \
    QTV_CHANNEL_LANES(lanes)                                                 \
  };
#if defined(QTV_BLEND_VECTORS)
#define QTV_CHANNEL_LANES(lanes) \
  static __m128i Lanes(__m128i d, __m128i s) { lanes }
#else
#define QTV_CHANNEL_LANES(lanes)
#endif

QTV_CHANNEL_MODE(NormalMode, QTV_BlendRule_Normal, (void)d; return s;)
QTV_CHANNEL_MODE(LightenOnlyMode, QTV_BlendRule_LightenOnly, return _mm_max_epi16(d, s);)
QTV_CHANNEL_MODE(DarkenOnlyMode, QTV_BlendRule_DarkenOnly, return _mm_min_epi16(d, s);)
QTV_CHANNEL_MODE(MultiplyMode, QTV_BlendRule_Multiply, return Quotient8(_mm_mullo_epi16(d, s));)
QTV_CHANNEL_MODE(ScreenMode, QTV_BlendRule_Screen,
                 return Complement8(Quotient8(_mm_mullo_epi16(Complement8(d), Complement8(s))));)
QTV_CHANNEL_MODE(OverlayMode, QTV_BlendRule_Overlay,
                 const __m128i product = Quotient8(_mm_mullo_epi16(d, s));
                 const __m128i screen = Complement8(Quotient8(_mm_mullo_epi16(Complement8(d), Complement8(s))));
                 return Quotient8(_mm_add_epi16(_mm_mullo_epi16(Complement8(d), product), _mm_mullo_epi16(d, screen)));)
QTV_CHANNEL_MODE(HardLightMode, HardLightRule,
                 return Clamp8(_mm_add_epi16(d, _mm_slli_epi16(_mm_sub_epi16(s, _mm_set1_epi16(127)), 1)));)
QTV_CHANNEL_MODE(SoftLightMode, SoftLightRule,
                 return Clamp8(_mm_add_epi16(d, _mm_srai_epi16(_mm_sub_epi16(s, _mm_set1_epi16(127)), 1)));)
QTV_CHANNEL_MODE(ExclusionMode, ExclusionRule,
                 return AddSignedQuotient8(d, _mm_sub_epi16(_mm_set1_epi16(255), _mm_add_epi16(d, d)), s);)
QTV_CHANNEL_MODE(DifferenceMode, DifferenceRule, return _mm_sub_epi16(_mm_max_epi16(d, s), _mm_min_epi16(d, s));)
QTV_CHANNEL_MODE(RgbUpMode, QTV_BlendRule_RgbUp, return _mm_min_epi16(_mm_add_epi16(d, s), _mm_set1_epi16(255));)
QTV_CHANNEL_MODE(RgbDownMode, QTV_BlendRule_RgbDown, return _mm_max_epi16(_mm_sub_epi16(d, s), _mm_setzero_si128());)

#undef QTV_CHANNEL_MODE
#undef QTV_CHANNEL_LANES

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
  using WeightedMode::WeightedMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t o, uint8_t* t) const {
    QTV_BlendRule_Lighten(d, s, o, t);
    return true;
  }
};
struct DarkenMode : WeightedMode {
  static constexpr bool kDirect = true;
  using WeightedMode::WeightedMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t o, uint8_t* t) const {
    QTV_BlendRule_Darken(d, s, o, t);
    return true;
  }
};

// Weighted hue, lightness and saturation modes.
using HueMode = RuleMode<QTV_BlendRule_Hue>;
using ColorMode = RuleMode<QTV_BlendRule_Color>;
using LightnessMode = RuleMode<QTV_BlendRule_Lightness>;
using SaturationDownMode = RuleMode<QTV_BlendRule_SaturationDown>;
template <void (*Rule)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*)>
struct RampMode : WeightedMode {
  using WeightedMode::WeightedMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t, uint8_t* t) const {
    Rule(d, s, kFullRamp.entries, t);
    return true;
  }
};
using SaturationMode = RampMode<QTV_BlendRule_Saturation>;
using SaturationUpMode = RampMode<QTV_BlendRule_SaturationUp>;

// Amount modes: the strength byte sizes the hue turn or the contrast curve.
template <void (*Rule)(const uint8_t*, const uint8_t*, int32_t, uint8_t*)>
struct AmountRuleMode : AmountMode {
  using AmountMode::AmountMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t, uint8_t* t) const {
    Rule(d, s, g, t);
    return true;
  }
};
using HueUpMode = AmountRuleMode<QTV_BlendRule_HueUp>;
using HueDownMode = AmountRuleMode<QTV_BlendRule_HueDown>;
using ContrastUpMode = AmountRuleMode<QTV_BlendRule_ContrastUp>;
using ContrastDownMode = AmountRuleMode<QTV_BlendRule_ContrastDown>;
using NaturalContrastUpMode = AmountRuleMode<QTV_BlendRule_NaturalContrastUp>;
using NaturalContrastDownMode = AmountRuleMode<QTV_BlendRule_NaturalContrastDown>;
// Highlight and Shade leave the colour where the curve goes the other way.
template <bool (*Rule)(const uint8_t*, const uint8_t*, int32_t, uint8_t*)>
struct CurveMode : AmountMode {
  using AmountMode::AmountMode;
  bool Target(const uint8_t* d, const uint8_t* s, int32_t, uint8_t* t) const { return Rule(d, s, g, t); }
};
using HighlightMode = CurveMode<QTV_BlendRule_Highlight>;
using ShadeMode = CurveMode<QTV_BlendRule_Shade>;

template <class Mode, class = void>
struct HasLanes {
  static constexpr bool value = false;
};
template <class Mode>
struct HasLanes<Mode, decltype(void(Mode::kChannels))> {
  static constexpr bool value = Mode::kChannels;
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

#if defined(QTV_BLEND_VECTORS)
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sixteen colour bytes moved toward the mode's targets by their weights.
template <class Mode>
inline __m128i ChannelSixteen(__m128i v, __m128i t, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i vlo = _mm_unpacklo_epi8(v, zero), vhi = _mm_unpackhi_epi8(v, zero);
  const __m128i lo = Mix8(vlo, Mode::Lanes(vlo, _mm_unpacklo_epi8(t, zero)), _mm_unpacklo_epi8(w, zero));
  const __m128i hi = Mix8(vhi, Mode::Lanes(vhi, _mm_unpackhi_epi8(t, zero)), _mm_unpackhi_epi8(w, zero));
  return _mm_packus_epi16(lo, hi);
}
// Sixteen alpha bytes: a + (255 - a) x w / 255.
inline __m128i AlphaSixteen(__m128i a, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
  const __m128i lo = _mm_add_epi16(alo, Quotient8(_mm_mullo_epi16(Complement8(alo), _mm_unpacklo_epi8(w, zero))));
  const __m128i hi = _mm_add_epi16(ahi, Quotient8(_mm_mullo_epi16(Complement8(ahi), _mm_unpackhi_epi8(w, zero))));
  return _mm_packus_epi16(lo, hi);
}
// Sixteen weights of a weighted mode: alpha x g / 255.
inline __m128i WeightSixteen(__m128i sa, __m128i g) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = Quotient8(_mm_mullo_epi16(_mm_unpacklo_epi8(sa, zero), g));
  const __m128i hi = Quotient8(_mm_mullo_epi16(_mm_unpackhi_epi8(sa, zero), g));
  return _mm_packus_epi16(lo, hi);
}

// Sixteen pixels of a channel mode: their weights, each repeated over its
// three colour bytes by one byte shuffle per sixteen colour bytes. Pixels of
// weight 0 throughout are passed over.
template <class Mode>
__attribute__((target("ssse3"), always_inline)) inline void ChannelStep(uint8_t* c, uint8_t* a, const uint8_t* s,
                                                                         const uint8_t* sa, __m128i g16) {
  const __m128i w = WeightSixteen(Load(sa), g16);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_setzero_si128())) == 0xFFFF) return;
  const __m128i w0 = _mm_shuffle_epi8(w, _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5));
  const __m128i w1 = _mm_shuffle_epi8(w, _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10));
  const __m128i w2 = _mm_shuffle_epi8(w, _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15));
  Store(c, ChannelSixteen<Mode>(Load(c), Load(s), w0));
  Store(c + 16, ChannelSixteen<Mode>(Load(c + 16), Load(s + 16), w1));
  Store(c + 32, ChannelSixteen<Mode>(Load(c + 32), Load(s + 32), w2));
  Store(a, AlphaSixteen(Load(a), w));
}

// `count` pixels of one row of a channel mode, sixteen at a time; the last
// few through padded blocks.
template <class Mode>
__attribute__((target("ssse3"))) void ChannelRow(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa,
                                                 int32_t count, int32_t g) {
  const __m128i g16 = _mm_set1_epi16(static_cast<int16_t>(g));
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) ChannelStep<Mode>(c + x * 3, a + x, s + x * 3, sa + x, g16);
  if (x == count) return;
  const size_t rest = static_cast<size_t>(count - x);
  alignas(16) uint8_t colour[48] = {}, layer[48] = {}, alpha[16] = {}, layerAlpha[16] = {};
  std::memcpy(colour, c + x * 3, rest * 3);
  std::memcpy(layer, s + x * 3, rest * 3);
  std::memcpy(alpha, a + x, rest);
  std::memcpy(layerAlpha, sa + x, rest);
  ChannelStep<Mode>(colour, alpha, layer, layerAlpha, g16);
  std::memcpy(c + x * 3, colour, rest * 3);
  std::memcpy(a + x, alpha, rest);
}

// Whether the processor has the byte shuffle of the channel rows.
bool HasByteShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

template <class Mode>
void Composite(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* layerColour,
               const uint8_t* layerAlpha, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width) {
  if (x0 >= x1 || y0 >= y1 || !colour || !alpha || !layerColour || !layerAlpha) return;
  const int32_t g = StrengthByte(layer);
  // A weighted mode at strength 0 weighs every pixel 0.
  if (!Mode::kAmount && g == 0) return;
  const Mode mode(g);
  const int32_t count = x1 - x0;
#if defined(QTV_BLEND_VECTORS)
  const bool vectors = HasLanes<Mode>::value && HasByteShuffle();
#endif
  for (int32_t y = y0; y < y1; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
#if defined(QTV_BLEND_VECTORS)
    if constexpr (HasLanes<Mode>::value) {
      if (vectors) {
        ChannelRow<Mode>(colour + start * 3, alpha + start, layerColour + start * 3, layerAlpha + start, count, g);
        continue;
      }
    }
#endif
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

#define QTV_DEFINE_BLEND_MAP_LAYER(Name)                                                                  \
  QTV_DECLARE_BLEND_MAP_LAYER(Name) {                                                                     \
    Composite<Name##Mode>(layer, colour, alpha, layerColour, layerAlpha, x0, y0, x1, y1, width);           \
    (void)height;                                                                                         \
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

#define QTV_BLEND_TYPE_ROW(Name, longName, shortName) {longName, shortName, &BlendMapLayer_##Name, Name##Mode::kAmount}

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
