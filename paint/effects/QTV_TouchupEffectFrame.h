// The frame every touch-up effect routine shares: one paint rasterizer of the
// effect's shader on the stack, the triangle record copied into it, the
// stroke's snapshot published (Strength as the shader opacity, the Lock
// Alpha Mask and Anti-Alias switches), the effect's own set-up, one walk.
// Only the effect routines include this file.
#pragma once

#include <cstdint>

#include "effects/QTV_EffectShaders.h"
#include "effects/QTV_TouchupEffectSettings.h"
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
