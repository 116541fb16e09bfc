// The touch-up effects: one triangle routine per effect, the effect table,
// the effect shaders' factory and the saturation filler.
//
// A routine paints one UV triangle of a touch-up stroke (the option block
// the stroke filled, copied whole) with the stroke's snapshot, on any worker
// thread, and answers whether some texel got a nonzero opacity. Every texel
// it changes is one the triangle's weights reached; the rule comes from
// maps/QTV_BlendRules.h. The touch-up brush's RasterizeTriangle_<Mode>
// members forward here.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/QTV_TouchupEffectSettings.h"
#include "rasterizer/QTV_RasterizeOptions.h"

class QTV_Shader;

bool TouchupBrush_RasterizeTriangle_Normal(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Blur(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Smudge(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_PixelBlur(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Colorize(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Multiply(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Overlay(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Screen(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_RgbUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_SaturationUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_HueUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_SaturationToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_HueToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_ToneDrift(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_RgbDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_SaturationDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_HueDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Lighten(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_LightenOnly(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_LightnessToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Dodge(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_ContrastUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_NaturalContrastUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Highlight(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Neutralize(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_HighlightRemover(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Darken(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_DarkenOnly(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Burn(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_ContrastDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_NaturalContrastDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Shade(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Noise(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Despeckle(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_EdgeEnhance(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Emboss(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
bool TouchupBrush_RasterizeTriangle_Erase(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);

// Many triangles of one effect routine with one record: the run builds the
// routine's rasterizer, fills it with the record and sets it up once. The
// caller sets the corner fields (positions, image coordinates, colours,
// intensities, polygon, fan triangle, the edge and shading switches) in
// Options() and calls Draw, which paints the triangle exactly as the routine
// would with a copy of the record as it stands, and answers as it does. The
// run reads the stroke's snapshot it was made with; both stay on one thread.
class QTV_TouchupEffectRun {
 public:
  virtual ~QTV_TouchupEffectRun() = default;
  virtual QTV_RasterizeOptions& Options() = 0;
  virtual bool Draw() = 0;
};
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Normal(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Blur(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Smudge(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_PixelBlur(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Colorize(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Multiply(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Overlay(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Screen(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_RgbUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_SaturationUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_HueUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_SaturationToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_HueToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_ToneDrift(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_RgbDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_SaturationDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_HueDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Lighten(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_LightenOnly(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_LightnessToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Dodge(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_ContrastUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_NaturalContrastUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Highlight(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Neutralize(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_HighlightRemover(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Darken(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_DarkenOnly(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Burn(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_ContrastDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_NaturalContrastDown(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Shade(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Noise(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Despeckle(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_EdgeEnhance(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Emboss(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Erase(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke);

// Effect ids 0..45: the effect table's rows.
constexpr int32_t kTouchupEffectCount = 46;
// Runs the routine of an effect id; false (nothing painted) for an id without one.
bool QTV_RasterizeTouchupEffect(int32_t effect, const QTV_RasterizeOptions& options,
                                const QTV_TouchupStrokeSnapshot& stroke);
// The run of an effect id's routine over a copy of `options`; null for an id without one.
std::unique_ptr<QTV_TouchupEffectRun> QTV_MakeTouchupEffectRun(int32_t effect, const QTV_RasterizeOptions& options,
                                                               const QTV_TouchupStrokeSnapshot& stroke);
bool QTV_TouchupEffectHasRoutine(int32_t effect);
// The rasterizer flags of the effect's routine (0 without one).
uint32_t QTV_TouchupEffectFlags(int32_t effect);
// The routine's name ("RasterizeTriangle_Multiply"; "" without one).
const char* QTV_TouchupEffectName(int32_t effect);
// A new shader for the effect id, whose ModifyBrushColorFloat the brush
// applies to its colour before filling the triangles (the caller deletes it):
// the effect's own class, QTV_Shader_Normal for every id without one (Blur,
// Smudge, Erase and the unused ids included).
QTV_Shader* QTV_CreateEffectShader(int32_t effect);

// The highlight remover's thresholds of a "Lightness": 0.9 L and 1.1 L, clamped to 0..1.
void QTV_HighlightRemoverThresholds(float lightness, float& lower, float& upper);
// The saturation filler on one picture (width x height pixels of 3 or 4
// bytes, depth samples of the same size, 0 where nothing was drawn): `passes`
// passes carry the darker surroundings into the highlights (neighbours at or
// below `lower` weigh 1, brighter ones 1 - h^4), undrawn pixels take `fill`
// with alpha 0; then every colour byte becomes clamp(byte - filled + 127).
void QTV_GenerateHighlightOffsets(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                                  const float* depth, int32_t passes, float lower, const uint8_t fill[3]);
// Rewrites the touch-up render's picture (TouchupRendererSetup) into the
// highlight offset image: max(1, trunc("Sample Radius" x 100 x overlayScale))
// passes, lower threshold 0.9 x "Lightness", the secondary colour as fill.
// Nothing without a touch-up renderer or with a depth buffer of another size.
void TouchupBrush_GenerateSaturationFiller_CallBack(float overlayScale = 1.0f);
