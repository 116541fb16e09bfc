// The effect table: per effect id its routine, its shader and its flags.
#include <new>

#include "effects/QTV_EffectShaders.h"
#include "effects/QTV_TouchupEffects.h"

namespace {

// Maps an effect id to the functions and data that belong to it. Every public function here passes
// its id through Row, which turns an id outside the table into null, and then reads one column. An
// id in range may still lack a routine, so the two painting lookups test the function pointer as
// well. The table is constant and the lookups keep no state of their own, so they need no lock and
// no set-up call.
template <class Shader>
QTV_Shader* MakeShader() {
  // A failed allocation gives null instead of an exception, so QTV_CreateEffectShader can return
  // null even for a valid id.
  return new (std::nothrow) Shader();
}

// One effect's entry. In the table, routine and makeRun are either both set or both null, while
// makeShader is set in every row, which is why QTV_CreateEffectShader calls it without a test.
struct EffectRow {
  bool (*routine)(const QTV_RasterizeOptions&, const QTV_TouchupStrokeSnapshot&);
  std::unique_ptr<QTV_TouchupEffectRun> (*makeRun)(const QTV_RasterizeOptions&, const QTV_TouchupStrokeSnapshot&);
  QTV_Shader* (*makeShader)();
  // Reported by QTV_TouchupEffectFlags, not handed to the routine.
  // TouchupBrush_RasterizeTriangle_Normal, for one, has 0x52A3D9 compiled in as a template
  // argument, so a change here alone leaves its painting as it was and makes the reported value
  // wrong.
  uint32_t flags;
  const char* name;
};

// A row's position is its effect id, so rows must not be reordered or removed; an id without a
// routine keeps a row with null pointers to hold the later ids in place. Ids 0 and 44 share the
// Normal routine.
constexpr EffectRow kEffects[] = {
    {&TouchupBrush_RasterizeTriangle_Normal, &TouchupBrush_MakeRun_Normal, &MakeShader<QTV_Shader_Normal>, 0x52A3D9u, "RasterizeTriangle_Normal"},  // 0
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 1
    {&TouchupBrush_RasterizeTriangle_Blur, &TouchupBrush_MakeRun_Blur, &MakeShader<QTV_Shader_Normal>, 0xD2A3D9u, "RasterizeTriangle_Blur"},  // 2
    {&TouchupBrush_RasterizeTriangle_Smudge, &TouchupBrush_MakeRun_Smudge, &MakeShader<QTV_Shader_Normal>, 0x52A3D9u, "RasterizeTriangle_Smudge"},  // 3
    {&TouchupBrush_RasterizeTriangle_PixelBlur, &TouchupBrush_MakeRun_PixelBlur, &MakeShader<QTV_Shader_PixelBlur>, 0x52A3D9u, "RasterizeTriangle_PixelBlur"},  // 4
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 5
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 6
    {&TouchupBrush_RasterizeTriangle_Colorize, &TouchupBrush_MakeRun_Colorize, &MakeShader<QTV_Shader_Color>, 0x52A3DDu, "RasterizeTriangle_Colorize"},  // 7
    {&TouchupBrush_RasterizeTriangle_Multiply, &TouchupBrush_MakeRun_Multiply, &MakeShader<QTV_Shader_Multiply>, 0x52A3DDu, "RasterizeTriangle_Multiply"},  // 8
    {&TouchupBrush_RasterizeTriangle_Overlay, &TouchupBrush_MakeRun_Overlay, &MakeShader<QTV_Shader_Overlay>, 0x52A3DDu, "RasterizeTriangle_Overlay"},  // 9
    {&TouchupBrush_RasterizeTriangle_Screen, &TouchupBrush_MakeRun_Screen, &MakeShader<QTV_Shader_Screen>, 0x52A3DDu, "RasterizeTriangle_Screen"},  // 10
    {&TouchupBrush_RasterizeTriangle_RgbUp, &TouchupBrush_MakeRun_RgbUp, &MakeShader<QTV_Shader_RgbUp>, 0x52A3DDu, "RasterizeTriangle_RgbUp"},  // 11
    {&TouchupBrush_RasterizeTriangle_SaturationUp, &TouchupBrush_MakeRun_SaturationUp, &MakeShader<QTV_Shader_SaturationUp>, 0x52A3DDu, "RasterizeTriangle_SaturationUp"},  // 12
    {&TouchupBrush_RasterizeTriangle_HueUp, &TouchupBrush_MakeRun_HueUp, &MakeShader<QTV_Shader_HueUp>, 0x52A3DDu, "RasterizeTriangle_HueUp"},  // 13
    {&TouchupBrush_RasterizeTriangle_SaturationToTarget, &TouchupBrush_MakeRun_SaturationToTarget, &MakeShader<QTV_Shader_Saturation>, 0x52A3DDu, "RasterizeTriangle_SaturationToTarget"},  // 14
    {&TouchupBrush_RasterizeTriangle_HueToTarget, &TouchupBrush_MakeRun_HueToTarget, &MakeShader<QTV_Shader_Hue>, 0x52A3DDu, "RasterizeTriangle_HueToTarget"},  // 15
    {&TouchupBrush_RasterizeTriangle_ToneDrift, &TouchupBrush_MakeRun_ToneDrift, &MakeShader<QTV_Shader_ToneDrift>, 0x52A3DDu, "RasterizeTriangle_ToneDrift"},  // 16
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 17
    {&TouchupBrush_RasterizeTriangle_RgbDown, &TouchupBrush_MakeRun_RgbDown, &MakeShader<QTV_Shader_RgbDown>, 0x52A3DDu, "RasterizeTriangle_RgbDown"},  // 18
    {&TouchupBrush_RasterizeTriangle_SaturationDown, &TouchupBrush_MakeRun_SaturationDown, &MakeShader<QTV_Shader_SaturationDown>, 0x52A3DDu, "RasterizeTriangle_SaturationDown"},  // 19
    {&TouchupBrush_RasterizeTriangle_HueDown, &TouchupBrush_MakeRun_HueDown, &MakeShader<QTV_Shader_HueDown>, 0x52A3DDu, "RasterizeTriangle_HueDown"},  // 20
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 21
    {&TouchupBrush_RasterizeTriangle_Lighten, &TouchupBrush_MakeRun_Lighten, &MakeShader<QTV_Shader_Lighten>, 0x52A3DDu, "RasterizeTriangle_Lighten"},  // 22
    {&TouchupBrush_RasterizeTriangle_LightenOnly, &TouchupBrush_MakeRun_LightenOnly, &MakeShader<QTV_Shader_LightenOnly>, 0x52A3DDu, "RasterizeTriangle_LightenOnly"},  // 23
    {&TouchupBrush_RasterizeTriangle_LightnessToTarget, &TouchupBrush_MakeRun_LightnessToTarget, &MakeShader<QTV_Shader_Lightness>, 0x52A3DDu, "RasterizeTriangle_LightnessToTarget"},  // 24
    {&TouchupBrush_RasterizeTriangle_Dodge, &TouchupBrush_MakeRun_Dodge, &MakeShader<QTV_Shader_Dodge>, 0x52A3DDu, "RasterizeTriangle_Dodge"},  // 25
    {&TouchupBrush_RasterizeTriangle_ContrastUp, &TouchupBrush_MakeRun_ContrastUp, &MakeShader<QTV_Shader_ContrastUp>, 0x52A3DDu, "RasterizeTriangle_ContrastUp"},  // 26
    {&TouchupBrush_RasterizeTriangle_NaturalContrastUp, &TouchupBrush_MakeRun_NaturalContrastUp, &MakeShader<QTV_Shader_NaturalContrastUp>, 0x52A3DDu, "RasterizeTriangle_NaturalContrastUp"},  // 27
    {&TouchupBrush_RasterizeTriangle_Highlight, &TouchupBrush_MakeRun_Highlight, &MakeShader<QTV_Shader_Highlight>, 0x52A3DDu, "RasterizeTriangle_Highlight"},  // 28
    {&TouchupBrush_RasterizeTriangle_Neutralize, &TouchupBrush_MakeRun_Neutralize, &MakeShader<QTV_Shader_Neutralize>, 0x52A3DDu, "RasterizeTriangle_Neutralize"},  // 29
    {&TouchupBrush_RasterizeTriangle_HighlightRemover, &TouchupBrush_MakeRun_HighlightRemover, &MakeShader<QTV_Shader_HighlightRemover>, 0x52A3DDu, "RasterizeTriangle_HighlightRemover"},  // 30
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 31
    {&TouchupBrush_RasterizeTriangle_Darken, &TouchupBrush_MakeRun_Darken, &MakeShader<QTV_Shader_Darken>, 0x52A3DDu, "RasterizeTriangle_Darken"},  // 32
    {&TouchupBrush_RasterizeTriangle_DarkenOnly, &TouchupBrush_MakeRun_DarkenOnly, &MakeShader<QTV_Shader_DarkenOnly>, 0x52A3DDu, "RasterizeTriangle_DarkenOnly"},  // 33
    {&TouchupBrush_RasterizeTriangle_Burn, &TouchupBrush_MakeRun_Burn, &MakeShader<QTV_Shader_Burn>, 0x52A3DDu, "RasterizeTriangle_Burn"},  // 34
    {&TouchupBrush_RasterizeTriangle_ContrastDown, &TouchupBrush_MakeRun_ContrastDown, &MakeShader<QTV_Shader_ContrastDown>, 0x52A3DDu, "RasterizeTriangle_ContrastDown"},  // 35
    {&TouchupBrush_RasterizeTriangle_NaturalContrastDown, &TouchupBrush_MakeRun_NaturalContrastDown, &MakeShader<QTV_Shader_NaturalContrastDown>, 0x52A3DDu, "RasterizeTriangle_NaturalContrastDown"},  // 36
    {&TouchupBrush_RasterizeTriangle_Shade, &TouchupBrush_MakeRun_Shade, &MakeShader<QTV_Shader_Shade>, 0x52A3DDu, "RasterizeTriangle_Shade"},  // 37
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 38
    {&TouchupBrush_RasterizeTriangle_Noise, &TouchupBrush_MakeRun_Noise, &MakeShader<QTV_Shader_Noise>, 0x52A3DDu, "RasterizeTriangle_Noise"},  // 39
    {&TouchupBrush_RasterizeTriangle_Despeckle, &TouchupBrush_MakeRun_Despeckle, &MakeShader<QTV_Shader_Despeckle>, 0x52A3DDu, "RasterizeTriangle_Despeckle"},  // 40
    {&TouchupBrush_RasterizeTriangle_EdgeEnhance, &TouchupBrush_MakeRun_EdgeEnhance, &MakeShader<QTV_Shader_EdgeEnhance>, 0x52A3DDu, "RasterizeTriangle_EdgeEnhance"},  // 41
    {&TouchupBrush_RasterizeTriangle_Emboss, &TouchupBrush_MakeRun_Emboss, &MakeShader<QTV_Shader_Emboss>, 0x52A3DDu, "RasterizeTriangle_Emboss"},  // 42
    {nullptr, nullptr, &MakeShader<QTV_Shader_Normal>, 0u, ""},  // 43
    {&TouchupBrush_RasterizeTriangle_Normal, &TouchupBrush_MakeRun_Normal, &MakeShader<QTV_Shader_Normal>, 0x52A3D9u, "RasterizeTriangle_Normal"},  // 44
    {&TouchupBrush_RasterizeTriangle_Erase, &TouchupBrush_MakeRun_Erase, &MakeShader<QTV_Shader_Normal>, 0x52A3D9u, "RasterizeTriangle_Erase"},  // 45
};
// Catches a row added or dropped without a matching kTouchupEffectCount, but not two rows swapped,
// which still compile.
static_assert(sizeof(kEffects) / sizeof(kEffects[0]) == kTouchupEffectCount, "one row per effect id");

// -1 and 46 give null, 45 gives the last row. The lower bound matters because the id is signed: -1
// would otherwise read before the table.
const EffectRow* Row(int32_t effect) {
  return effect >= 0 && effect < kTouchupEffectCount ? &kEffects[effect] : nullptr;
}

}  // namespace

// False has three causes: an id outside the table, an id without a routine such as 1, or a routine
// that gave no texel a nonzero opacity. QTV_TouchupEffectHasRoutine tells the last from the other
// two.
bool QTV_RasterizeTouchupEffect(int32_t effect, const QTV_RasterizeOptions& options,
                                const QTV_TouchupStrokeSnapshot& stroke) {
  const EffectRow* row = Row(effect);
  return row && row->routine ? row->routine(options, stroke) : false;
}

// Chooses by id at run time, unlike the templates of the same name in QTV_TouchupEffectFrame.h,
// which take the shader and flags as template arguments. A run built by those copies the options
// but keeps a reference to the stroke, so the snapshot must outlive the returned run.
std::unique_ptr<QTV_TouchupEffectRun> QTV_MakeTouchupEffectRun(int32_t effect, const QTV_RasterizeOptions& options,
                                                               const QTV_TouchupStrokeSnapshot& stroke) {
  const EffectRow* row = Row(effect);
  return row && row->makeRun ? row->makeRun(options, stroke) : nullptr;
}

// True for 38 of the 46 ids; the other eight have a row but null pointers.
bool QTV_TouchupEffectHasRoutine(int32_t effect) {
  const EffectRow* row = Row(effect);
  return row && row->routine;
}

// 0 stands for an id outside the table as well as for a row without a routine.
uint32_t QTV_TouchupEffectFlags(int32_t effect) {
  const EffectRow* row = Row(effect);
  return row ? row->flags : 0u;
}

// Points to a string literal, so it is never null and must not be freed. It is no unique key: ids
// 0 and 44 give the same name.
const char* QTV_TouchupEffectName(int32_t effect) {
  const EffectRow* row = Row(effect);
  return row ? row->name : "";
}

// An id outside the table, such as -1, still gets a QTV_Shader_Normal. The object is separate from
// the shader inside a run's or routine's own rasterizer.
QTV_Shader* QTV_CreateEffectShader(int32_t effect) {
  const EffectRow* row = Row(effect);
  return row ? row->makeShader() : MakeShader<QTV_Shader_Normal>();
}
