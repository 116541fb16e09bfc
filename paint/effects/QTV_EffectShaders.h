// The touch-up effect shaders: one class per effect on QTV_Shader (the
// effects that ignore the paint colour on QTV_Shader_ForceWhiteColor). Each
// carries its effect's per-texel step as the non-virtual ShadeTexel the paint
// rasterizer inlines, and the brush-colour adjustments the touch-up brush
// applies before it fills the triangle records (ModifyBrushColorFloat/Byte).
//
// ShadeTexel(w, dest, source) runs under the texel's lock with the current
// texel in the option block: `source` is the base colour (the read image),
// `dest` the written texel, texelColour the brush colour, texelAlpha its
// alpha, texelOpacity the texel's opacity byte A. The weight w is A under the
// rasterizers whose flags carry bit 0x4 (0x52A3DD); under 0x52A3D9 and
// 0xD2A3D9 it is already the source-alpha curve of A (and its square root
// under 0xD2A3D9), so no step applies the curve again, and alpha writes use A.
// The colour rules are those of maps/QTV_BlendRules.h; only the neighbourhood
// effects (Despeckle, EdgeEnhance, Emboss, Neutralize, PixelBlur) read other
// texels, and they address them by bytes per texel and row length, within
// the planes.
#pragma once

#include <cmath>
#include <cstdint>

#include "maps/QTV_BlendRules.h"
#include "rasterizer/QTV_Shader.h"

// ---- Brush-colour adjustments -----------------------------------------------------

// Makes the brush colour white; the strength (fourth float) stays.
class QTV_Shader_ForceWhiteColor : public virtual QTV_Shader {
 public:
  void ModifyBrushColorFloat(QTV_BrushColourFloat& colour) override { colour.r = colour.g = colour.b = 1.0f; }
  void ModifyBrushColorByte(QTV_BrushColourByte& colour) override { colour.r = colour.g = colour.b = 255; }
};
// White with full strength: the brush Strength reaches the step only through
// the shader opacity.
class QTV_Shader_ForceWhiteColorAndStrength : public QTV_Shader_ForceWhiteColor {
 public:
  void ModifyBrushColorFloat(QTV_BrushColourFloat& colour) override {
    colour.r = colour.g = colour.b = colour.opacity = 1.0f;
  }
};

namespace qtv_effects {
inline const uint8_t* Base(uint8_t* dest, uint8_t* source) { return source ? source : dest; }
// QTV_BlendMix of the three channels, kept in the walk of the steps that run
// for every texel (a call there costs as much as the mix): the same bytes.
__attribute__((always_inline)) inline void MixInWalk(const uint8_t* base, const uint8_t* target, int32_t weight,
                                                     uint8_t* out) {
  const uint8_t r = QTV_BlendMixByte(base[0], target[0], weight);
  const uint8_t g = QTV_BlendMixByte(base[1], target[1], weight);
  const uint8_t b = QTV_BlendMixByte(base[2], target[2], weight);
  out[0] = r, out[1] = g, out[2] = b;
}
// trunc toward zero, held within +-2^30 (NaN 0).
inline int32_t Trunc(float v) {
  if (std::fabs(v) < 1073741824.0f) return static_cast<int32_t>(v);
  return v > 0.0f ? 1073741824 : (v < 0.0f ? -1073741824 : 0);
}
// The three rule inputs: base, source and the mixed result written to dest.
template <class Rule>
inline void MixTarget(uint8_t* dest, const uint8_t* base, int32_t weight, Rule rule) {
  uint8_t target[3];
  rule(target);
  QTV_BlendMix(base, target, weight, dest);
}
// The private generator of one Noise triangle: the shared generator's rule
// (additive lagged Fibonacci on 30-bit words) without its lock.
struct NoiseGenerator {
  uint32_t table[55] = {};
  int32_t j = 0, k = 31;
  void Seed(int32_t seed) {
    j = 0;
    k = 31;
    table[0] = static_cast<uint32_t>(seed) & ((1u << 30) - 1);
    table[1] = 1;
    for (int i = 2; i < 55; ++i) table[i] = (table[i - 2] + table[i - 1]) & ((1u << 30) - 1);
  }
  // 0..n-1, uniformly; 0 without drawing for n <= 1.
  int32_t Draw(int32_t n) {
    if (n <= 1) return 0;
    uint32_t mask = 2;
    while (mask < static_cast<uint32_t>(n)) mask <<= 1;
    --mask;
    uint32_t r;
    do {
      const uint32_t word = (table[j] + table[k]) & ((1u << 30) - 1);
      table[j] = word;
      j = j == 54 ? 0 : j + 1;
      k = k == 54 ? 0 : k + 1;
      r = (word >> 6) & mask;
    } while (r >= static_cast<uint32_t>(n));
    return static_cast<int32_t>(r);
  }
};
}  // namespace qtv_effects

// The grey level of a colour, floor((r + g + b) / 3) / 255, mapped through the
// thresholds: 0 at or below `lower`, 1 at or above `upper`, linear between.
// Equal thresholds weigh a level above them 1 and one at or below them 0.
float GetHighlightWeight(const uint8_t* rgb, float lower, float upper);

// ---- Replace, smudge, erase -------------------------------------------------------
// These steps run for every texel of the Paint Brush, Smudge and Eraser passes:
// they are always inlined into the rasterizer's walk.

class QTV_Shader_Normal : public virtual QTV_Shader {
 public:
  // Colour toward the brush colour by the alpha-aware weight w; the alpha
  // mask grows by A unless locked.
  __attribute__((always_inline)) void ShadeTexel(uint8_t w, uint8_t* dest, uint8_t* source) {
    qtv_effects::MixInWalk(qtv_effects::Base(dest, source), texelColour, w, dest);
    if (!keepAlpha) {
      const int32_t m = *sourceAlphaAt;
      *destAlphaAt = QTV_BlendMixByte(m, 255, texelOpacity);
    }
  }
};

class QTV_Shader_Smudge : public virtual QTV_Shader_Normal {
 public:
  __attribute__((always_inline)) void ShadeTexel(uint8_t w, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    const int32_t m = *sourceAlphaAt;
    const int32_t weight = w == 255 ? 255 : QTV_PowerCurveTable[m * 256 + w];
    qtv_effects::MixInWalk(base, texelColour, weight, dest);
    if (!keepAlpha) *destAlphaAt = QTV_BlendMixByte(m, texelAlpha, texelOpacity);
  }
};

// The erase pass: the alpha mask toward 0 by A; no colour byte is touched.
class QTV_Shader_Erase_Alpha : public virtual QTV_Shader {
 public:
  __attribute__((always_inline)) void ShadeTexel(uint8_t, uint8_t*, uint8_t*) {
    if (!keepAlpha) *destAlphaAt = QTV_BlendRule_EraseAlpha(*sourceAlphaAt, texelOpacity);
  }
};

// ---- Neighbourhood effects --------------------------------------------------------

// Blur toward the brush image by k (the square root of the alpha-curved A);
// the alpha toward the image's alpha by A (square-rooted) unless locked.
class QTV_Shader_Blur : public QTV_Shader_ForceWhiteColor {
 public:
  void ModifyBrushColorFloat(QTV_BrushColourFloat& colour) override {
    colour.r = colour.g = colour.b = 1.0f;
    colour.opacity = colour.opacity > 0.1f ? 1.0f : colour.opacity / 0.1f;
  }
  __attribute__((always_inline)) void ShadeTexel(uint8_t k, uint8_t* dest, uint8_t* source) {
    const int32_t a = *sourceAlphaAt;
    qtv_effects::MixInWalk(qtv_effects::Base(dest, source), texelColour, k, dest);
    if (!keepAlpha) *destAlphaAt = QTV_BlendMixByte(a, texelAlpha, texelOpacity);
  }
};

// Toward the mean of the up to eight map neighbours, the harder the more the
// texel stands out.
class QTV_Shader_Despeckle : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    const uint8_t* plane = sourcePixels ? sourcePixels : destPixels;
    const int32_t x0 = texelX - 1 < 0 ? 0 : texelX - 1, x1 = (texelX + 2 < width ? texelX + 2 : width) - 1;
    const int32_t y0 = texelY - 1 < 0 ? 0 : texelY - 1, y1 = (texelY + 2 < height ? texelY + 2 : height) - 1;
    int32_t sum[3] = {0, 0, 0}, n = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        if (x == texelX && y == texelY) continue;
        const uint8_t* p = plane + (static_cast<int64_t>(y) * stride + x) * bytesPerPixel;
        sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        ++n;
      }
    if (n == 0) return;
    int32_t mean[3], m = 0;
    for (int c = 0; c < 3; ++c) {
      mean[c] = sum[c] / n;
      const int32_t gap = mean[c] > base[c] ? mean[c] - base[c] : base[c] - mean[c];
      m = gap > m ? gap : m;
    }
    const int32_t z = 255 - m;
    const int32_t q = QTV_BlendQuotient(z * z);
    const int32_t k = QTV_BlendQuotient((255 - q) * o);
    for (int c = 0; c < 3; ++c) dest[c] = QTV_BlendMixByte(base[c], mean[c], k);
  }
};

// The brightness (r + g + b) of the brush image at the texel's position
// against the mean of the square window of `radius` around it (coordinates
// clamped). False without a brush image.
class QTV_Shader_WindowContrast {
 public:
  int32_t radius = 1;
  bool WindowGap(const QTV_RasterizeOptions& o, float& gap) const {
    const QTV_RasterImage& image = o.colourImage;
    if (!image.pixels || image.width <= 0 || image.height <= 0) return false;
    const int32_t cx = qtv_effects::Trunc(o.colourTexelX), cy = qtv_effects::Trunc(o.colourTexelY);
    auto level = [&](int32_t x, int32_t y) {
      x = x < 0 ? 0 : (x > image.width - 1 ? image.width - 1 : x);
      y = y < 0 ? 0 : (y > image.height - 1 ? image.height - 1 : y);
      const uint8_t* p = image.pixels + (static_cast<int64_t>(y) * image.width + x) * 4;
      return p[0] + p[1] + p[2];
    };
    float sum = 0.0f;
    int32_t n = 0;
    for (int32_t y = cy - radius; y <= cy + radius; ++y)
      for (int32_t x = cx - radius; x <= cx + radius; ++x) {
        sum += static_cast<float>(level(x, y));
        ++n;
      }
    gap = sum / static_cast<float>(n) - static_cast<float>(level(cx, cy));
    return true;
  }
};

class QTV_Shader_EdgeEnhance : public QTV_Shader_ForceWhiteColorAndStrength, public QTV_Shader_WindowContrast {
 public:
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    float gap;
    if (!WindowGap(*this, gap)) return;
    const uint8_t* base = qtv_effects::Base(dest, source);
    const int32_t d = qtv_effects::Trunc(static_cast<float>(opacityByte) * gap / 255.0f);
    for (int c = 0; c < 3; ++c) dest[c] = QTV_BlendMixByte(base[c], QTV_BlendClampByte(base[c] - d), o);
  }
};

class QTV_Shader_Emboss : public QTV_Shader_ForceWhiteColor, public QTV_Shader_WindowContrast {
 public:
  void ModifyBrushColorFloat(QTV_BrushColourFloat& colour) override {
    colour.r = colour.g = colour.b = 1.0f;
    const float a = colour.opacity * 10.0f;
    colour.opacity = a > 1.0f ? 1.0f : (a > 0.0f ? a : 0.0f);
  }
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    float gap;
    if (!WindowGap(*this, gap)) return;
    const uint8_t* base = qtv_effects::Base(dest, source);
    const int32_t d = qtv_effects::Trunc(static_cast<float>(4 * opacityByte) * gap / 255.0f);
    const int32_t g = QTV_BlendClampByte(127 - d);
    for (int c = 0; c < 3; ++c) dest[c] = QTV_BlendMixByte(base[c], g, o);
  }
};

// The texel toward the plain mean of its covered 3 x 3 neighbourhood, colour
// and alpha alike, by e (A through the alpha curve). The alpha honours the lock.
class QTV_Shader_PixelBlur : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t e, uint8_t* dest, uint8_t* source) {
    if (!coverage) return;
    const uint8_t* base = qtv_effects::Base(dest, source);
    const uint8_t* plane = sourcePixels ? sourcePixels : destPixels;
    const uint8_t* alphaPlane = sourceAlpha ? sourceAlpha : destAlpha;
    const int32_t x0 = texelX - 1 < 0 ? 0 : texelX - 1, x1 = (texelX + 2 < width ? texelX + 2 : width) - 1;
    const int32_t y0 = texelY - 1 < 0 ? 0 : texelY - 1, y1 = (texelY + 2 < height ? texelY + 2 : height) - 1;
    int32_t sum[3] = {0, 0, 0}, alphaSum = 0, n = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int64_t index = static_cast<int64_t>(y) * stride + x;
        if (coverage[index] != 255) continue;
        const uint8_t* p = plane + index * bytesPerPixel;
        sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        if (alphaPlane) alphaSum += alphaPlane[index];
        ++n;
      }
    if (n == 0) return;
    const int32_t a0 = *sourceAlphaAt;
    for (int c = 0; c < 3; ++c) dest[c] = QTV_BlendMixByte(base[c], sum[c] / n, e);
    if (!keepAlpha) *destAlphaAt = QTV_BlendMixByte(a0, alphaPlane ? alphaSum / n : 255, e);
  }
};

// Toward the rendered colour, shifted so that the window's mean grey becomes
// "Lightness". Without a rendered picture (or an empty window) nothing changes.
class QTV_Shader_Neutralize : public virtual QTV_Shader {
 public:
  int32_t radius = 1;
  int32_t targetLevel = 153;  // trunc("Lightness" x 255)
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const QTV_RasterImage& image = colourImage;
    if (!image.pixels || image.width <= 0 || image.height <= 0) return;
    const int32_t cx = qtv_effects::Trunc(colourTexelX);
    const int32_t cy = qtv_effects::Trunc(colourTexelY);
    int64_t total = 0;
    float sum = 0.0f;
    for (int32_t y = cy - radius; y <= cy + radius; ++y)
      for (int32_t x = cx - radius; x <= cx + radius; ++x) {
        const int32_t px = x < 0 ? 0 : (x > image.width - 1 ? image.width - 1 : x);
        const int32_t py = y < 0 ? 0 : (y > image.height - 1 ? image.height - 1 : y);
        const uint8_t* p = image.pixels + (static_cast<int64_t>(py) * image.width + px) * 4;
        total += p[3];
        sum += static_cast<float>(p[3] * (p[0] + p[1] + p[2]));
      }
    if (static_cast<float>(total) < 1.0f) return;
    const float mean = sum / (3.0f * static_cast<float>(total));
    const int32_t shift = qtv_effects::Trunc(static_cast<float>(targetLevel) - mean);
    const uint8_t* base = qtv_effects::Base(dest, source);
    for (int c = 0; c < 3; ++c) dest[c] = QTV_BlendMixByte(base[c], QTV_BlendClampByte(texelColour[c] + shift), o);
  }
};

// Subtracts the highlight the offset image shows, weighed by the texel's own
// brightness through the thresholds.
class QTV_Shader_HighlightRemover : public QTV_Shader_ForceWhiteColor {
 public:
  float lower = 0.54f, upper = 0.66f;
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    const float w = GetHighlightWeight(base, lower, upper);
    const int32_t k = static_cast<int32_t>(static_cast<float>(o) * w);
    for (int c = 0; c < 3; ++c)
      dest[c] = QTV_BlendMixByte(base[c], QTV_BlendClampByte(base[c] - texelColour[c] + 127), k);
  }
};

// Grey noise: one offset per texel from the triangle's private generator.
class QTV_Shader_Noise : public QTV_Shader_ForceWhiteColorAndStrength {
 public:
  qtv_effects::NoiseGenerator generator;
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const int32_t b = opacityByte;
    const int32_t r = generator.Draw(2 * b) - b;
    const int32_t s = texelColour[0] + texelColour[1] + texelColour[2];
    const int32_t n = (s * r) >> 11;
    const uint8_t* base = qtv_effects::Base(dest, source);
    uint8_t target[3];
    QTV_BlendRule_Noise(base, n, target);
    QTV_BlendMix(base, target, o, dest);
  }
};

// ---- Colour rules mixed by the texel opacity -------------------------------------

#define QTV_EFFECT_SHADER(Name, Parent, Call)                                      \
  class QTV_Shader_##Name : public Parent {                                        \
   public:                                                                         \
    void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {                   \
      const uint8_t* base = qtv_effects::Base(dest, source);                       \
      uint8_t target[3];                                                           \
      Call;                                                                        \
      QTV_BlendMix(base, target, o, dest);                                         \
    }                                                                              \
  }

QTV_EFFECT_SHADER(Multiply, virtual QTV_Shader, QTV_BlendRule_Multiply(base, texelColour, target));
QTV_EFFECT_SHADER(Overlay, virtual QTV_Shader, QTV_BlendRule_Overlay(base, texelColour, target));
QTV_EFFECT_SHADER(LightenOnly, virtual QTV_Shader, QTV_BlendRule_LightenOnly(base, texelColour, target));
QTV_EFFECT_SHADER(DarkenOnly, virtual QTV_Shader, QTV_BlendRule_DarkenOnly(base, texelColour, target));
QTV_EFFECT_SHADER(Screen, virtual QTV_Shader, QTV_BlendRule_Screen(base, texelColour, target));
QTV_EFFECT_SHADER(RgbUp, virtual QTV_Shader, QTV_BlendRule_RgbUp(base, texelColour, target));
QTV_EFFECT_SHADER(RgbDown, virtual QTV_Shader, QTV_BlendRule_RgbDown(base, texelColour, target));
QTV_EFFECT_SHADER(Dodge, virtual QTV_Shader, QTV_BlendRule_Dodge(base, texelColour, target));
QTV_EFFECT_SHADER(Burn, virtual QTV_Shader, QTV_BlendRule_Burn(base, texelColour, target));
QTV_EFFECT_SHADER(Color, virtual QTV_Shader, QTV_BlendRule_Color(base, texelColour, target));
QTV_EFFECT_SHADER(Hue, virtual QTV_Shader, QTV_BlendRule_Hue(base, texelColour, target));
QTV_EFFECT_SHADER(Lightness, virtual QTV_Shader, QTV_BlendRule_Lightness(base, texelColour, target));
QTV_EFFECT_SHADER(SaturationDown, QTV_Shader_ForceWhiteColor,
                  QTV_BlendRule_SaturationDown(base, texelColour, target));
QTV_EFFECT_SHADER(HueUp, QTV_Shader_ForceWhiteColorAndStrength,
                  QTV_BlendRule_HueUp(base, texelColour, opacityByte, target));
QTV_EFFECT_SHADER(HueDown, QTV_Shader_ForceWhiteColorAndStrength,
                  QTV_BlendRule_HueDown(base, texelColour, opacityByte, target));
QTV_EFFECT_SHADER(ContrastUp, QTV_Shader_ForceWhiteColorAndStrength,
                  QTV_BlendRule_ContrastUp(base, texelColour, opacityByte, target));
QTV_EFFECT_SHADER(ContrastDown, QTV_Shader_ForceWhiteColorAndStrength,
                  QTV_BlendRule_ContrastDown(base, texelColour, opacityByte, target));
QTV_EFFECT_SHADER(NaturalContrastUp, QTV_Shader_ForceWhiteColorAndStrength,
                  QTV_BlendRule_NaturalContrastUp(base, texelColour, opacityByte, target));
QTV_EFFECT_SHADER(NaturalContrastDown, QTV_Shader_ForceWhiteColorAndStrength,
                  QTV_BlendRule_NaturalContrastDown(base, texelColour, opacityByte, target));
#undef QTV_EFFECT_SHADER

// Lighten and Darken move by the opacity-scaled amount themselves.
class QTV_Shader_Lighten : public QTV_Shader_ForceWhiteColor {
 public:
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    QTV_BlendRule_Lighten(qtv_effects::Base(dest, source), texelColour, o, dest);
  }
};
class QTV_Shader_Darken : public QTV_Shader_ForceWhiteColor {
 public:
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    QTV_BlendRule_Darken(qtv_effects::Base(dest, source), texelColour, o, dest);
  }
};
// Highlight and Shade leave a texel alone where the curve goes the other way.
class QTV_Shader_Highlight : public QTV_Shader_ForceWhiteColorAndStrength {
 public:
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    uint8_t target[3];
    const bool raises = QTV_BlendRule_Highlight(base, texelColour, opacityByte, target);
    QTV_BlendMix(base, target, raises ? o : 0, dest);
  }
};
class QTV_Shader_Shade : public QTV_Shader_ForceWhiteColorAndStrength {
 public:
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    uint8_t target[3];
    const bool lowers = QTV_BlendRule_Shade(base, texelColour, opacityByte, target);
    QTV_BlendMix(base, target, lowers ? o : 0, dest);
  }
};
// The saturation rules read the stroke's own ramp (255 throughout until set).
class QTV_Shader_SaturationUp : public QTV_Shader_ForceWhiteColor {
 public:
  const uint8_t* ramp = nullptr;
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    uint8_t target[3];
    QTV_BlendRule_SaturationUp(base, texelColour, ramp ? ramp : kFullRamp(), target);
    QTV_BlendMix(base, target, o, dest);
  }
  static const uint8_t* kFullRamp() {
    static const struct Full {
      uint8_t bytes[256];
      Full() {
        for (uint8_t& b : bytes) b = 255;
      }
    } full;
    return full.bytes;
  }
};
class QTV_Shader_Saturation : public virtual QTV_Shader {
 public:
  const uint8_t* ramp = nullptr;
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    uint8_t target[3];
    QTV_BlendRule_Saturation(base, texelColour, ramp ? ramp : QTV_Shader_SaturationUp::kFullRamp(), target);
    QTV_BlendMix(base, target, o, dest);
  }
};
// The reference plus the shift that takes the secondary colour to the
// primary; SetOpacity computes the shift from the colours set beforehand.
class QTV_Shader_ToneDrift : public virtual QTV_Shader {
 public:
  int32_t toneDelta[3] = {0, 0, 0};
  float primaryColour[3] = {0.0f, 0.0f, 0.0f};
  float secondaryColour[3] = {1.0f, 1.0f, 1.0f};
  void SetOpacity(float x) override;
  void ShadeTexel(uint8_t o, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = qtv_effects::Base(dest, source);
    uint8_t target[3];
    QTV_BlendRule_ToneDrift(base, toneDelta, target);
    QTV_BlendMix(base, target, o, dest);
  }
};
