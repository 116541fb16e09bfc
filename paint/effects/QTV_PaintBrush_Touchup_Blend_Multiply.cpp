// The Multiply effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

// The shader has no settings of its own, so no setter is passed. Flags 0x52A3DD hand it the plain
// texel opacity as weight.
bool TouchupBrush_RasterizeTriangle_Multiply(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_Multiply", 2);
  return QTV_RunTouchupEffect<QTV_Shader_Multiply, 0x52A3DD>(options, stroke);
}

// Shader and flags must match the direct routine above.
std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Multiply(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_Multiply, 0x52A3DD>(options, stroke);
}
