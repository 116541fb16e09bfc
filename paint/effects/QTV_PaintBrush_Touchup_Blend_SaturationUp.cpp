// The SaturationUp effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

namespace {
// The stroke's saturation ramp for the shader.
auto SetUpSaturationUp(const QTV_TouchupStrokeSnapshot& stroke) {
  // The pointer refers to the caller's snapshot, not to this function's parameter, so it stays
  // valid after the return, but only while that snapshot lives.
  return [s = &stroke](QTV_Shader_SaturationUp& shader) { shader.ramp = s->ramp; };
}
}  // namespace

bool TouchupBrush_RasterizeTriangle_SaturationUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_SaturationUp", 2);
  // The step runs before the opacity is set and the triangle is walked, all within this call, so
  // the snapshot need not outlive it.
  return QTV_RunTouchupEffect<QTV_Shader_SaturationUp, 0x52A3DD>(options, stroke, SetUpSaturationUp(stroke));
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_SaturationUp(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_SaturationUp, 0x52A3DD>(options, stroke, SetUpSaturationUp(stroke));
}
