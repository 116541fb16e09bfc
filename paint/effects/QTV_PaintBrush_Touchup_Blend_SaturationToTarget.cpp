// The SaturationToTarget effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

namespace {
// The stroke's saturation ramp for the shader.
auto SetUpSaturationToTarget(const QTV_TouchupStrokeSnapshot& stroke) {
  // Captures the snapshot's address, not a copy of its 256-byte ramp, so the snapshot must stay
  // alive and unmoved for as long as this step or a shader it filled is in use.
  return [s = &stroke](QTV_Shader_Saturation& shader) { shader.ramp = s->ramp; };
}
}  // namespace

bool TouchupBrush_RasterizeTriangle_SaturationToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_SaturationToTarget", 2);
  return QTV_RunTouchupEffect<QTV_Shader_Saturation, 0x52A3DD>(options, stroke, SetUpSaturationToTarget(stroke));
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_SaturationToTarget(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  // The run keeps the step but calls it only once, while it is built, because perTriangle stays
  // false.
  return QTV_MakeTouchupEffectRun<QTV_Shader_Saturation, 0x52A3DD>(options, stroke, SetUpSaturationToTarget(stroke));
}
