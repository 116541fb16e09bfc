// The Emboss effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

namespace {
// The stroke's "Edge Thickness" as the shader's window radius.
auto SetUpEmboss(const QTV_TouchupStrokeSnapshot& stroke) {
  // Holds a pointer to the snapshot, which therefore has to outlive the returned setter.
  return [s = &stroke](QTV_Shader_Emboss& shader) { shader.radius = QTV_TouchupWindowRadius(s->settings.edgeThickness); };
}
}  // namespace

// The target is a grey of 127 - 4 * opacityByte * gap / 255, so a flat area tends to 127. At
// opacityByte 255 a gap of 10 gives 87.
bool TouchupBrush_RasterizeTriangle_Emboss(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_Emboss", 2);
  return QTV_RunTouchupEffect<QTV_Shader_Emboss, 0x52A3DD>(options, stroke, SetUpEmboss(stroke));
}

// Uses the same shader, flags and setup as the direct routine; change them together.
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Emboss(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_Emboss, 0x52A3DD>(options, stroke, SetUpEmboss(stroke));
}
