// The EdgeEnhance effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

namespace {
// The stroke's "Edge Thickness" as the shader's window radius.
auto SetUpEdgeEnhance(const QTV_TouchupStrokeSnapshot& stroke) {
  // Captures the snapshot's address rather than a copy, so the stroke must stay alive for as long
  // as the setter may be called.
  return [s = &stroke](QTV_Shader_EdgeEnhance& shader) { shader.radius = QTV_TouchupWindowRadius(s->settings.edgeThickness); };
}
}  // namespace

// The shader subtracts opacityByte * gap / 255, where gap is the window mean minus the texel's own
// brightness sum. At opacityByte 255 a gap of 30 turns a channel of 100 into 70.
bool TouchupBrush_RasterizeTriangle_EdgeEnhance(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_EdgeEnhance", 2);
  return QTV_RunTouchupEffect<QTV_Shader_EdgeEnhance, 0x52A3DD>(options, stroke, SetUpEdgeEnhance(stroke));
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_EdgeEnhance(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_EdgeEnhance, 0x52A3DD>(options, stroke, SetUpEdgeEnhance(stroke));
}
