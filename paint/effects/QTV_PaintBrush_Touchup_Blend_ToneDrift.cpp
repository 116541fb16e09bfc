// The ToneDrift effect's triangle routine and its shader's opacity step.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

// Turns the stroke's two colours into one tone delta and paints triangles with it. The set-up step
// copies the colours into the shader, then SetOpacity converts them to bytes and derives
// toneDelta, so colours changed later have no effect until SetOpacity runs again.
void QTV_Shader_ToneDrift::SetOpacity(float x) {
  QTV_Shader::SetOpacity(x);
  uint8_t primary[3], secondary[3];
  for (int c = 0; c < 3; ++c) {
    // Colours are floats on a 0 to 1 scale: 0.5 becomes 127.5 before truncation.
    primary[c] = QTV_BlendClampByte(qtv_effects::Trunc(primaryColour[c] * 255.0f));
    secondary[c] = QTV_BlendClampByte(qtv_effects::Trunc(secondaryColour[c] * 255.0f));
  }
  QTV_BlendToneDriftDelta(primary, secondary, toneDelta);
}

namespace {
// The stroke's two colours for the shader (its opacity step makes the delta).
auto SetUpToneDrift(const QTV_TouchupStrokeSnapshot& stroke) {
  return [s = &stroke](QTV_Shader_ToneDrift& shader) {
    // Only the first three of the snapshot's four components are copied; the fourth plays no part
    // in the delta.
    for (int c = 0; c < 3; ++c) {
      shader.primaryColour[c] = s->primaryColour[c];
      shader.secondaryColour[c] = s->secondaryColour[c];
    }
  };
}
}  // namespace

bool TouchupBrush_RasterizeTriangle_ToneDrift(const QTV_RasterizeOptions& options,
                                              const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_ToneDrift", 2);
  return QTV_RunTouchupEffect<QTV_Shader_ToneDrift, 0x52A3DD>(options, stroke, SetUpToneDrift(stroke));
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_ToneDrift(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_ToneDrift, 0x52A3DD>(options, stroke, SetUpToneDrift(stroke));
}
