// The Normal effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

// Paints one triangle with QTV_Shader_Normal, directly or through a reusable run. Both paths must
// name the same shader and flags to paint alike, and neither passes a set-up step for the shader.
bool TouchupBrush_RasterizeTriangle_Normal(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_Normal", 2);
  return QTV_RunTouchupEffect<QTV_Shader_Normal, 0x52A3D9>(options, stroke);
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Normal(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_Normal, 0x52A3D9>(options, stroke);
}
