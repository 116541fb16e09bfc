// The colour rules of the blend shaders: one inline function per rule giving
// a pixel's target colour (red, green, blue) from its base colour, the source
// colour (the brush colour, a brush-image sample or a layer's pixel) and the
// rule's amounts. The touch-up effects, their previews and the layer
// compositors all go through these functions, so each rule exists once.
//
// Every rule is byte arithmetic through the shared tables of base/QTV_Math.h,
// which must have been built (QTV_InitializeMathLookupTables). A caller then
// moves each channel toward the target with QTV_BlendMix: base + (target -
// base) * weight / 255, truncated toward zero, so weight 255 lands on the
// target and weight 0 keeps the base.
//
// The rules that work on hue, lightness and saturation bytes give the base
// colour itself back when the triple they arrive at is the base's own: the
// byte conversion is not lossless, and a rule that changes nothing must not
// drift the colour ((255, 0, 0) would come back as (254, 0, 0)).
#pragma once

#include <cstdint>

#include "base/QTV_Math.h"

// trunc(v / 255) as a byte, for v in -65025..65025.
inline uint8_t QTV_BlendQuotient(int32_t v) { return QTV_DivideBy255Table[v + kDivideBy255TableOffset]; }
// base + trunc((target - base) * weight / 255), a byte sum.
inline uint8_t QTV_BlendMixByte(int32_t base, int32_t target, int32_t weight) {
  return static_cast<uint8_t>(base + QTV_BlendQuotient((target - base) * weight));
}
inline void QTV_BlendMix(const uint8_t* base, const uint8_t* target, int32_t weight, uint8_t* out) {
  out[0] = QTV_BlendMixByte(base[0], target[0], weight);
  out[1] = QTV_BlendMixByte(base[1], target[1], weight);
  out[2] = QTV_BlendMixByte(base[2], target[2], weight);
}
// floor((r + g + b) / 3).
inline int32_t QTV_BlendMean(const uint8_t* c) { return (c[0] + c[1] + c[2]) / 3; }
inline uint8_t QTV_BlendClampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The colour of the triple `hls`, or the base colour when `hls` is the base's
// own triple `baseHls`.
inline void QTV_BlendFromHls(const uint8_t* base, const uint8_t* baseHls, const uint8_t* hls, uint8_t* target) {
  if (hls[0] == baseHls[0] && hls[1] == baseHls[1] && hls[2] == baseHls[2]) {
    target[0] = base[0], target[1] = base[1], target[2] = base[2];
    return;
  }
  HSLToRGBBytes(target, hls);
}

// ---- Replace ----------------------------------------------------------------------

// Normal (and Smudge): the source colour.
inline void QTV_BlendRule_Normal(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  target[0] = source[0], target[1] = source[1], target[2] = source[2];
}

// ---- Per-channel products ---------------------------------------------------------

inline void QTV_BlendRule_Multiply(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendQuotient(source[c] * base[c]);
}
// The product weighed by the base's darkness, the screen by its brightness.
inline void QTV_BlendRule_Overlay(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) {
    const int32_t d = base[c], s = source[c];
    const int32_t screen = QTV_BlendQuotient((255 - s) * (255 - d));
    const int32_t product = QTV_BlendQuotient(s * d);
    target[c] = QTV_BlendQuotient((255 - d) * product + d * (255 - screen));
  }
}
inline void QTV_BlendRule_Screen(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = static_cast<uint8_t>(255 - QTV_BlendQuotient((255 - source[c]) * (255 - base[c])));
}
inline void QTV_BlendRule_RgbUp(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] + source[c]);
}
inline void QTV_BlendRule_RgbDown(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] - source[c]);
}
inline void QTV_BlendRule_LightenOnly(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = base[c] > source[c] ? base[c] : source[c];
}
inline void QTV_BlendRule_DarkenOnly(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = base[c] < source[c] ? base[c] : source[c];
}
// Lighten and Darken move all channels by one amount, opacity x source mean /
// 255, clamped: the target is already the result (mix it at 255).
inline void QTV_BlendRule_Lighten(const uint8_t* base, const uint8_t* source, int32_t opacity, uint8_t* target) {
  const int32_t k = QTV_BlendQuotient(opacity * QTV_BlendMean(source));
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] + k);
}
inline void QTV_BlendRule_Darken(const uint8_t* base, const uint8_t* source, int32_t opacity, uint8_t* target) {
  const int32_t t = QTV_BlendQuotient(opacity * QTV_BlendMean(source));
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] - t);
}
// Colour dodge fading out over the eight darkest values; burn is its mirror.
inline void QTV_BlendRule_Dodge(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) {
    const int32_t d = base[c];
    int32_t q = d * 255 / (256 - source[c]);
    q = q > 255 ? 255 : q;
    const int32_t k = d < 8 ? d : 8;
    target[c] = static_cast<uint8_t>(q * k / 8);
  }
}
inline void QTV_BlendRule_Burn(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  for (int c = 0; c < 3; ++c) {
    const int32_t d = 255 - base[c];
    int32_t q = d * 255 / (source[c] + 1);
    q = q > 255 ? 255 : q;
    const int32_t k = d < 8 ? d : 8;
    target[c] = static_cast<uint8_t>(255 - q * k / 8);
  }
}

// ---- Tone curves ------------------------------------------------------------------

// The curve row of a contrast amount: strength p = source mean x amount / 255,
// row 127 +- p / 2.
inline int32_t QTV_BlendContrastRow(const uint8_t* source, int32_t amount, bool up) {
  const int32_t p = QTV_BlendQuotient(QTV_BlendMean(source) * amount);
  return up ? 127 + (p >> 1) : 127 - (p >> 1);
}
inline void QTV_BlendRule_Contrast(const uint8_t* base, const uint8_t* source, int32_t amount, bool up,
                                   uint8_t* target) {
  const uint8_t* row = QTV_ContrastTable + QTV_BlendContrastRow(source, amount, up) * 256;
  for (int c = 0; c < 3; ++c) target[c] = row[base[c]];
}
inline void QTV_BlendRule_ContrastUp(const uint8_t* base, const uint8_t* source, int32_t amount, uint8_t* target) {
  QTV_BlendRule_Contrast(base, source, amount, true, target);
}
inline void QTV_BlendRule_ContrastDown(const uint8_t* base, const uint8_t* source, int32_t amount, uint8_t* target) {
  QTV_BlendRule_Contrast(base, source, amount, false, target);
}
// The rules below that work on hue, lightness and saturation bytes are
// written twice over: QTV_BlendHls_* gives the changed triple from the
// base's triple (and the source's, or the source colour, where the rule
// reads them), answering whether the colour moves; QTV_BlendRule_* wraps it
// with the conversions for one pixel. A compositor that converts many pixels
// at once calls the first.

// The lightness alone through the curve; hue and saturation bytes kept.
inline void QTV_BlendHls_NaturalContrast(const uint8_t* hls, const uint8_t* source, int32_t amount, bool up,
                                         uint8_t* changed) {
  changed[0] = hls[0], changed[2] = hls[2];
  changed[1] = QTV_ContrastTable[QTV_BlendContrastRow(source, amount, up) * 256 + hls[1]];
}
inline void QTV_BlendRule_NaturalContrast(const uint8_t* base, const uint8_t* source, int32_t amount, bool up,
                                          uint8_t* target) {
  uint8_t hls[3], changed[3];
  RGBToHSLBytes(hls, base);
  QTV_BlendHls_NaturalContrast(hls, source, amount, up, changed);
  QTV_BlendFromHls(base, hls, changed, target);
}
inline void QTV_BlendRule_NaturalContrastUp(const uint8_t* base, const uint8_t* source, int32_t amount,
                                            uint8_t* target) {
  QTV_BlendRule_NaturalContrast(base, source, amount, true, target);
}
inline void QTV_BlendRule_NaturalContrastDown(const uint8_t* base, const uint8_t* source, int32_t amount,
                                              uint8_t* target) {
  QTV_BlendRule_NaturalContrast(base, source, amount, false, target);
}
// Highlight raises the lightness along the steepened curve and Shade lowers
// it; each answers false where the curve goes the other way (the texel then
// keeps its colour: mix at weight 0).
inline bool QTV_BlendHls_Highlight(const uint8_t* hls, const uint8_t* source, int32_t amount, uint8_t* changed) {
  QTV_BlendHls_NaturalContrast(hls, source, amount, true, changed);
  return changed[1] >= hls[1];
}
inline bool QTV_BlendHls_Shade(const uint8_t* hls, const uint8_t* source, int32_t amount, uint8_t* changed) {
  QTV_BlendHls_NaturalContrast(hls, source, amount, true, changed);
  return changed[1] <= hls[1];
}
inline bool QTV_BlendRule_Highlight(const uint8_t* base, const uint8_t* source, int32_t amount, uint8_t* target) {
  uint8_t hls[3], changed[3];
  RGBToHSLBytes(hls, base);
  const bool moves = QTV_BlendHls_Highlight(hls, source, amount, changed);
  QTV_BlendFromHls(base, hls, changed, target);
  return moves;
}
inline bool QTV_BlendRule_Shade(const uint8_t* base, const uint8_t* source, int32_t amount, uint8_t* target) {
  uint8_t hls[3], changed[3];
  RGBToHSLBytes(hls, base);
  const bool moves = QTV_BlendHls_Shade(hls, source, amount, changed);
  QTV_BlendFromHls(base, hls, changed, target);
  return moves;
}

// ---- Hue, lightness, saturation ---------------------------------------------------

// Colour: the source's hue and saturation at the base's lightness.
inline void QTV_BlendHls_Color(const uint8_t* hls, const uint8_t* sourceHls, uint8_t* changed) {
  changed[0] = sourceHls[0], changed[1] = hls[1], changed[2] = sourceHls[2];
}
// Hue: the source's hue at the base's lightness and saturation.
inline void QTV_BlendHls_Hue(const uint8_t* hls, const uint8_t* sourceHls, uint8_t* changed) {
  changed[0] = sourceHls[0], changed[1] = hls[1], changed[2] = hls[2];
}
// Lightness: the source's lightness; the base's saturation scaled by the
// midtone weight of the base's lightness.
inline void QTV_BlendHls_Lightness(const uint8_t* hls, const uint8_t* sourceHls, uint8_t* changed) {
  changed[0] = hls[0];
  changed[1] = sourceHls[1];
  changed[2] = QTV_BlendQuotient(QTV_MidtoneWeightTable[hls[1]] * hls[2]);
}
// Saturation toward the source's saturation by the ramp entry of the base's.
inline void QTV_BlendHls_Saturation(const uint8_t* hls, const uint8_t* sourceHls, const uint8_t* ramp,
                                    uint8_t* changed) {
  changed[0] = hls[0], changed[1] = hls[1];
  changed[2] = QTV_BlendMixByte(hls[2], sourceHls[2], ramp[hls[2]]);
}
// The rules of two colours: both converted, the change applied.
template <void (*Change)(const uint8_t*, const uint8_t*, uint8_t*)>
inline void QTV_BlendTwoColourRule(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  uint8_t hls[3], sourceHls[3], changed[3];
  RGBToHSLBytes(hls, base);
  RGBToHSLBytes(sourceHls, source);
  Change(hls, sourceHls, changed);
  QTV_BlendFromHls(base, hls, changed, target);
}
inline void QTV_BlendRule_Color(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  QTV_BlendTwoColourRule<QTV_BlendHls_Color>(base, source, target);
}
inline void QTV_BlendRule_Hue(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  QTV_BlendTwoColourRule<QTV_BlendHls_Hue>(base, source, target);
}
inline void QTV_BlendRule_Lightness(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  QTV_BlendTwoColourRule<QTV_BlendHls_Lightness>(base, source, target);
}
// The hue turned by (r + g + b) / 9 x amount / 255 steps, modulo 256.
inline void QTV_BlendHls_HueTurn(const uint8_t* hls, const uint8_t* source, int32_t amount, bool up,
                                 uint8_t* changed) {
  const int32_t q = (source[0] + source[1] + source[2]) / 9;
  const int32_t step = QTV_BlendQuotient(q * amount);
  changed[0] = static_cast<uint8_t>(up ? hls[0] + step : hls[0] - step);
  changed[1] = hls[1], changed[2] = hls[2];
}
inline void QTV_BlendRule_HueTurn(const uint8_t* base, const uint8_t* source, int32_t amount, bool up,
                                  uint8_t* target) {
  uint8_t hls[3], changed[3];
  RGBToHSLBytes(hls, base);
  QTV_BlendHls_HueTurn(hls, source, amount, up, changed);
  QTV_BlendFromHls(base, hls, changed, target);
}
inline void QTV_BlendRule_HueUp(const uint8_t* base, const uint8_t* source, int32_t amount, uint8_t* target) {
  QTV_BlendRule_HueTurn(base, source, amount, true, target);
}
inline void QTV_BlendRule_HueDown(const uint8_t* base, const uint8_t* source, int32_t amount, uint8_t* target) {
  QTV_BlendRule_HueTurn(base, source, amount, false, target);
}
// Saturation minus the source mean.
inline void QTV_BlendHls_SaturationDown(const uint8_t* hls, const uint8_t* source, uint8_t* changed) {
  const int32_t s = hls[2] - QTV_BlendMean(source);
  changed[0] = hls[0], changed[1] = hls[1], changed[2] = static_cast<uint8_t>(s < 0 ? 0 : s);
}
inline void QTV_BlendRule_SaturationDown(const uint8_t* base, const uint8_t* source, uint8_t* target) {
  uint8_t hls[3], changed[3];
  RGBToHSLBytes(hls, base);
  QTV_BlendHls_SaturationDown(hls, source, changed);
  QTV_BlendFromHls(base, hls, changed, target);
}
// Saturation plus the source mean scaled by the ramp entry of the base's saturation.
inline void QTV_BlendHls_SaturationUp(const uint8_t* hls, const uint8_t* source, const uint8_t* ramp,
                                      uint8_t* changed) {
  const int32_t s = hls[2] + QTV_BlendQuotient(QTV_BlendMean(source) * ramp[hls[2]]);
  changed[0] = hls[0], changed[1] = hls[1], changed[2] = static_cast<uint8_t>(s > 255 ? 255 : s);
}
inline void QTV_BlendRule_SaturationUp(const uint8_t* base, const uint8_t* source, const uint8_t* ramp,
                                       uint8_t* target) {
  uint8_t hls[3], changed[3];
  RGBToHSLBytes(hls, base);
  QTV_BlendHls_SaturationUp(hls, source, ramp, changed);
  QTV_BlendFromHls(base, hls, changed, target);
}
inline void QTV_BlendRule_Saturation(const uint8_t* base, const uint8_t* source, const uint8_t* ramp,
                                     uint8_t* target) {
  uint8_t hls[3], sourceHls[3], changed[3];
  RGBToHSLBytes(hls, base);
  RGBToHSLBytes(sourceHls, source);
  QTV_BlendHls_Saturation(hls, sourceHls, ramp, changed);
  QTV_BlendFromHls(base, hls, changed, target);
}

// ---- Tone drift -------------------------------------------------------------------

// The per-channel shift that takes the secondary colour, at the primary's
// lightness, to the primary: primary - HLS(secondary hue, primary lightness,
// secondary saturation). Equal colours give 0.
inline void QTV_BlendToneDriftDelta(const uint8_t* primary, const uint8_t* secondary, int32_t* delta) {
  uint8_t primaryHls[3], secondaryHls[3], changed[3], moved[3];
  RGBToHSLBytes(primaryHls, primary);
  RGBToHSLBytes(secondaryHls, secondary);
  changed[0] = secondaryHls[0], changed[1] = primaryHls[1], changed[2] = secondaryHls[2];
  QTV_BlendFromHls(primary, primaryHls, changed, moved);
  for (int c = 0; c < 3; ++c) delta[c] = primary[c] - moved[c];
}
inline void QTV_BlendRule_ToneDrift(const uint8_t* base, const int32_t* delta, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] + delta[c]);
}

// ---- Noise and alpha --------------------------------------------------------------

// All three channels moved by the one offset, clamped.
inline void QTV_BlendRule_Noise(const uint8_t* base, int32_t offset, uint8_t* target) {
  for (int c = 0; c < 3; ++c) target[c] = QTV_BlendClampByte(base[c] + offset);
}
// The alpha lowered toward 0 by the opacity.
inline uint8_t QTV_BlendRule_EraseAlpha(int32_t alpha, int32_t opacity) {
  return static_cast<uint8_t>(alpha - QTV_BlendQuotient(alpha * opacity));
}
