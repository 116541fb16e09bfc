// The Noise effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Random.h"
#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

bool TouchupBrush_RasterizeTriangle_Noise(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_Noise", 2);
  // One draw from the shared generator seeds this triangle's own, so the
  // texels draw without a lock and no worker restarts another's sequence.
  const int32_t seed = QTV_RandomInt(100000) + 100000;
  return QTV_RunTouchupEffect<QTV_Shader_Noise, 0x52A3DD>(
      options, stroke, [&](QTV_Shader_Noise& shader) { shader.generator.Seed(seed); });
}
