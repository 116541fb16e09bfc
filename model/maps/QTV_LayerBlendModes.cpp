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

}  // namespace

#include "maps/QTV_LayerBlendLanes.h"

namespace {

#if defined(QTV_BLEND_VECTORS)

// Whether the processor runs the lanes (QTV_LayerBlendLanes.h) and the tests
// have not turned them off.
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
