// The Erase effect's triangle routine: the alpha mask toward 0, or, on a map
// without a mask, the colour pass with the secondary colour the caller gave.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

bool TouchupBrush_RasterizeTriangle_Erase(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_Erase", 2);
  if (options.destAlpha) return QTV_RunTouchupEffect<QTV_Shader_Erase_Alpha, 0x52A3D9>(options, stroke);
  return QTV_RunTouchupEffect<QTV_Shader_Normal, 0x52A3D9>(options, stroke);
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Erase(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  if (options.destAlpha) return QTV_MakeTouchupEffectRun<QTV_Shader_Erase_Alpha, 0x52A3D9>(options, stroke);
  return QTV_MakeTouchupEffectRun<QTV_Shader_Normal, 0x52A3D9>(options, stroke);
}
