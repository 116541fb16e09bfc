// The layer compositors: one frame (weight, mix, alpha) instantiated once per
// blend type with that type's target rule, so the type is resolved once per
// rectangle and never per pixel.
//
// Two rows serve the frame. The pixel row asks the mode for each pixel's
// target through the rules of QTV_BlendRules.h. The channel row serves the
// weighted modes whose target byte depends only on the composite byte and
// the layer byte of the same channel: with SSE2 it works on sixteen colour
// bytes at a time (the mode's rule written for eight 16-bit lanes, matched
// byte for byte with the rule by the tests), else through the pixel row.
#include "maps/QTV_LayerBlendModes.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)
// u / 255 rounded down for 16-bit lanes u in 0..65280.
inline __m128i Quotient8(__m128i u) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(u, _mm_set1_epi16(1)), _mm_srli_epi16(u, 8)), 8);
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
#endif

// Channel modes: Target is the rule of QTV_BlendRules.h (or above), Lanes its
// form for eight 16-bit lanes of composite bytes d and layer bytes s.
#define QTV_CHANNEL_MODE(Name, Rule, lanes)                                  \
  struct Name : RuleMode<Rule> {                                             \
    static constexpr bool kChannels = true;                                  \
    using RuleMode<Rule>::RuleMode;                                          \
    QTV_CHANNEL_LANES(lanes)                                                 \
  };
#if defined(__SSE2__)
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

#if defined(__SSE2__)
// Sixteen bytes: v + trunc((Lanes(v, t) - v) x w / 255), w 0..255 per byte.
template <class Mode>
inline __m128i ChannelSixteen(__m128i v, __m128i t, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i vlo = _mm_unpacklo_epi8(v, zero), vhi = _mm_unpackhi_epi8(v, zero);
  const __m128i lo = AddSignedQuotient8(vlo, _mm_sub_epi16(Mode::Lanes(vlo, _mm_unpacklo_epi8(t, zero)), vlo),
                                        _mm_unpacklo_epi8(w, zero));
  const __m128i hi = AddSignedQuotient8(vhi, _mm_sub_epi16(Mode::Lanes(vhi, _mm_unpackhi_epi8(t, zero)), vhi),
                                        _mm_unpackhi_epi8(w, zero));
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
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// `count` pixels of one row of a channel mode, in pieces of up to 256 pixels
// whose weights are spread over their colour bytes first. A piece of weight 0
// throughout is passed over; the last bytes of a piece go through a padded
// block.
template <class Mode>
void ChannelRow(uint8_t* c, uint8_t* a, const uint8_t* s, const uint8_t* sa, int32_t count, int32_t g) {
  constexpr int32_t kPiece = 256;
  alignas(16) uint8_t weights[kPiece + 16];
  alignas(16) uint8_t spread[kPiece * 3 + 16];
  const __m128i g16 = _mm_set1_epi16(static_cast<int16_t>(g));
  for (int32_t start = 0; start < count; start += kPiece) {
    const int32_t n = count - start < kPiece ? count - start : kPiece;
    const uint8_t* pieceAlpha = sa + start;
    // Weights, sixteen at a time; the block past n reads nothing beyond the row.
    __m128i any = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
      const __m128i w = WeightSixteen(Load(pieceAlpha + x), g16);
      any = _mm_or_si128(any, w);
      _mm_store_si128(reinterpret_cast<__m128i*>(weights + x), w);
    }
    if (x < n) {
      alignas(16) uint8_t block[16] = {};
      std::memcpy(block, pieceAlpha + x, static_cast<size_t>(n - x));
      const __m128i w = WeightSixteen(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), g16);
      any = _mm_or_si128(any, w);
      _mm_store_si128(reinterpret_cast<__m128i*>(weights + x), w);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) continue;
    for (int32_t i = 0; i < n; ++i) spread[i * 3] = spread[i * 3 + 1] = spread[i * 3 + 2] = weights[i];

    uint8_t* colour = c + static_cast<size_t>(start) * 3;
    const uint8_t* layer = s + static_cast<size_t>(start) * 3;
    const int32_t bytes = n * 3;
    int32_t i = 0;
    for (; i + 16 <= bytes; i += 16)
      Store(colour + i, ChannelSixteen<Mode>(Load(colour + i), Load(layer + i), _mm_load_si128(reinterpret_cast<const __m128i*>(spread + i))));
    if (i < bytes) {
      alignas(16) uint8_t v[16] = {}, t[16] = {};
      const size_t rest = static_cast<size_t>(bytes - i);
      std::memcpy(v, colour + i, rest);
      std::memcpy(t, layer + i, rest);
      Store(v, ChannelSixteen<Mode>(Load(v), Load(t), Load(spread + i)));
      std::memcpy(colour + i, v, rest);
    }

    uint8_t* pieceComposite = a + start;
    for (x = 0; x + 16 <= n; x += 16)
      Store(pieceComposite + x, AlphaSixteen(Load(pieceComposite + x), _mm_load_si128(reinterpret_cast<const __m128i*>(weights + x))));
    if (x < n) {
      alignas(16) uint8_t block[16] = {};
      const size_t rest = static_cast<size_t>(n - x);
      std::memcpy(block, pieceComposite + x, rest);
      Store(block, AlphaSixteen(Load(block), Load(weights + x)));
      std::memcpy(pieceComposite + x, block, rest);
    }
  }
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
  for (int32_t y = y0; y < y1; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
#if defined(__SSE2__)
    if constexpr (HasLanes<Mode>::value) {
      ChannelRow<Mode>(colour + start * 3, alpha + start, layerColour + start * 3, layerAlpha + start, count, g);
      continue;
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
