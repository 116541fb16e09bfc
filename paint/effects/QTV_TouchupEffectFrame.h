// The frame every touch-up effect routine shares: one paint rasterizer of the
// effect's shader on the stack, the triangle record copied into it, the
// stroke's snapshot published (Strength as the shader opacity, the Lock
// Alpha Mask and Anti-Alias switches), the effect's own set-up, one walk.
// Only the effect routines include this file.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "effects/QTV_EffectShaders.h"
#include "effects/QTV_TouchupEffectSettings.h"
#include "effects/QTV_TouchupEffects.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"

// Paints the triangle and answers whether some texel got a nonzero opacity;
// `prepare(shader)` sets the effect's fields before the opacity is set.
template <class Shader, uint32_t Flags, class Prepare>
bool QTV_RunTouchupEffect(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke,
                          Prepare&& prepare) {
  QTV_PaintRasterizer<Shader, Flags> rasterizer;
  static_cast<QTV_RasterizeOptions&>(rasterizer) = options;
  prepare(static_cast<Shader&>(rasterizer));
  rasterizer.SetOpacity(stroke.strength);
  rasterizer.toolSwitch = stroke.antiAlias ? 1 : 0;
  rasterizer.keepAlpha = stroke.lockAlphaMask ? 1 : 0;
  return rasterizer.RasterizeOwnTriangle();
}
template <class Shader, uint32_t Flags>
bool QTV_RunTouchupEffect(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_RunTouchupEffect<Shader, Flags>(options, stroke, [](Shader&) {});
}

// The run of the same routine: the rasterizer is built, filled with the
// record and set up (the effect's fields, the opacity and the switches) once;
// each Draw walks the triangle the record holds then, as the routine would
// with a copy of it. With `perTriangle`, the effect's set-up runs again
// before every triangle (an effect that draws a triangle's own seed).
template <class Shader, uint32_t Flags, class Prepare>
class QTV_TouchupEffectRunOf final : public QTV_TouchupEffectRun {
 public:
  QTV_TouchupEffectRunOf(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke,
                         Prepare prepare, bool perTriangle)
      : prepare_(std::move(prepare)), stroke_(stroke), perTriangle_(perTriangle) {
    static_cast<QTV_RasterizeOptions&>(rasterizer_) = options;
    if (!perTriangle_) SetUp();
  }
  QTV_RasterizeOptions& Options() override { return rasterizer_; }
  bool Draw() override {
    if (perTriangle_) SetUp();
    return rasterizer_.RasterizeOwnTriangle();
  }

 private:
  void SetUp() {
    prepare_(static_cast<Shader&>(rasterizer_));
    rasterizer_.SetOpacity(stroke_.strength);
    rasterizer_.toolSwitch = stroke_.antiAlias ? 1 : 0;
    rasterizer_.keepAlpha = stroke_.lockAlphaMask ? 1 : 0;
  }
  QTV_PaintRasterizer<Shader, Flags> rasterizer_;
  Prepare prepare_;
  const QTV_TouchupStrokeSnapshot& stroke_;
  bool perTriangle_;
};

template <class Shader, uint32_t Flags, class Prepare>
std::unique_ptr<QTV_TouchupEffectRun> QTV_MakeTouchupEffectRun(const QTV_RasterizeOptions& options,
                                                               const QTV_TouchupStrokeSnapshot& stroke,
                                                               Prepare prepare, bool perTriangle = false) {
  return std::make_unique<QTV_TouchupEffectRunOf<Shader, Flags, Prepare>>(options, stroke, std::move(prepare),
                                                                          perTriangle);
}
template <class Shader, uint32_t Flags>
std::unique_ptr<QTV_TouchupEffectRun> QTV_MakeTouchupEffectRun(const QTV_RasterizeOptions& options,
                                                               const QTV_TouchupStrokeSnapshot& stroke) {
  auto none = [](Shader&) {};
  return QTV_MakeTouchupEffectRun<Shader, Flags>(options, stroke, none);
}
