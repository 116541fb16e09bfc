#include "brushes/QTV_TouchupBrushKinds.h"

#include <GL/gl.h>

#include <initializer_list>

#include "effects/QTV_TouchupEffectSettings.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "texts/QTV_UITextTable.h"
#include "touchup/QTV_OverlayWorkhorse.h"

namespace {

// Names the kind from text `nameText` (hint: the text after it), sets its
// effect list and first effect, and its icon when one is named.
void InitKind(QTV_TouchupBrush* brush, int32_t nameText, int32_t first, int32_t last, int32_t effect,
              const char* icon) {
  brush->SetName("%s", QTV_UITextTable::GetText(nameText));
  brush->SetHint("%s", QTV_UITextTable::GetText(nameText + 1));
  if (first >= 0) {
    brush->SetFirstBlendMode(first);
    brush->SetLastBlendMode(last);
  }
  brush->SetBlendMode(effect);
  if (icon) brush->iconTexture = QTV_GL_FindTexture(icon);
}

bool EffectIn(QTV_TouchupBrush* brush, std::initializer_list<int32_t> effects) {
  const int32_t effect = brush->GetEffectiveBlendMode();
  for (int32_t e : effects)
    if (e == effect) return true;
  return false;
}

void EnableRow(QTV_Parameter* row, bool on) {
  if (row) row->enabled = on;
}

}  // namespace

QTV_ColorBrush::QTV_ColorBrush() { InitKind(this, 871, -1, -1, 0, "Paint"); }

void QTV_ColorBrush::AddToolParameters() {
  SetBlendMode(0);
  QTV_TouchupBrush::AddToolParameters();
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
}

QTV_ColorCorrectionBrush::QTV_ColorCorrectionBrush() { InitKind(this, 1837, 7, 16, 7, "Retouch_ColorCorrect"); }

void QTV_ColorCorrectionBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  EnableRow(AddSliderParameter("Low Saturation Cutoff", "Low Saturation Cutoff",
                            &QTV_GetTouchupEffectSettings().lowSaturationCutoff, 0.0f, 1.0f),
         EffectIn(this, {7, 12, 14}));
}

QTV_EraserBrush::QTV_EraserBrush() { InitKind(this, 784, -1, -1, 45, "Eraser"); }

void QTV_EraserBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  SetBlendMode(45);
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
}

QTV_TouchupEtcBrush::QTV_TouchupEtcBrush() { InitKind(this, 1622, 39, 42, 39, "Retouch_Etc"); }

void QTV_TouchupEtcBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  const bool on = EffectIn(this, {41, 42});
  EnableRow(AddSliderParameter(QTV_UITextTable::GetText(1624), QTV_UITextTable::GetText(1625),
                            &QTV_GetTouchupEffectSettings().edgeThickness, 0.01f, 0.2f),
         on);
  EnableRow(AddSliderParameter(QTV_UITextTable::GetText(1651), QTV_UITextTable::GetText(1652),
                            &QTV_TouchupResolutionSetting(), 1.0f, 10.0f),
         on);
}

QTV_LightAdjustBrush::QTV_LightAdjustBrush() { InitKind(this, 1620, 22, 30, 22, "Retouch_LightAdjust"); }

void QTV_LightAdjustBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  const bool window = EffectIn(this, {29, 30});
  EnableRow(AddSliderParameter("Lightness", "Lightness", &QTV_GetTouchupEffectSettings().lightness, 0.0f, 1.0f), window);
  EnableRow(AddSliderParameter("Sample Radius", "Sample Radius", &QTV_GetTouchupEffectSettings().sampleRadius, 0.01f,
                            0.2f),
         window);
  EnableRow(AddSliderParameter(QTV_UITextTable::GetText(1651), QTV_UITextTable::GetText(1652),
                            &QTV_TouchupResolutionSetting(), 1.0f, 10.0f),
         EffectIn(this, {29}));
}

bool QTV_LightAdjustBrush::SkipsLivePreview() { return EffectIn(this, {29, 30}); }

bool QTV_LightAdjustBrush::OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  const bool result = QTV_TouchupBrush::OnIdle(mesh, viewport);
  const bool armed = EffectIn(this, {29}) && QTV_OS::IsAltKeyDown() && !QTV_OS::IsShiftKeyDown() &&
                     !QTV_OS::IsControlKeyDown();
  if (armed != samplingArmed) {
    if (armed) QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(1790));
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->RequestRedraw();
    samplingArmed = armed;
  }
  return result;
}

bool QTV_LightAdjustBrush::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  if (!(samplingArmed && phase == 0 && EffectIn(this, {29})))
    return QTV_TouchupBrush::OnMouse(viewport, button, phase, x, y);
  QTV_ViewportInfo info;
  QTV_ViewportRenderData* data = viewport ? viewport->r4s : nullptr;
  if (!data || !QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info)) return false;
  const int32_t column = static_cast<int32_t>((x + 1.0f) * 0.5f * static_cast<float>(info.width));
  const int32_t row = static_cast<int32_t>((y + 1.0f) * 0.5f * static_cast<float>(info.height));
  QTV_ImageMap& unlit = data->UnlitRenderedPixels;
  if (column < 0 || row < 0 || column >= unlit.GetWidth() || row >= unlit.GetHeight() || unlit.GetBytesPerPixel() != 3 ||
      !unlit.GetPixels())
    return false;
  const uint8_t* p = unlit.GetPixels() + (static_cast<int64_t>(row) * unlit.GetWidth() + column) * 3;
  const float lightness = static_cast<float>(p[0] + p[1] + p[2]) / 3.0f / 255.0f;
  QTV_GetTouchupEffectSettings().lightness = lightness;
  QTV_OS::PrintMessageNoRepeat("Sampled lightness - %.1f", static_cast<double>(lightness * 100.0f));
  QTV_PostEvent(3005);
  return false;
}

void QTV_LightAdjustBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  if (!(samplingArmed && EffectIn(this, {29}))) {
    QTV_TouchupBrush::OnDraw(viewport, x, y);
    return;
  }
  // A half-transparent cross at the cursor (normalised coordinates).
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
  glBegin(GL_LINES);
  glVertex2f(x - 0.05f, y);
  glVertex2f(x + 0.05f, y);
  glVertex2f(x, y - 0.05f);
  glVertex2f(x, y + 0.05f);
  glEnd();
  glDisable(GL_BLEND);
}

QTV_RetouchBrush::QTV_RetouchBrush() { InitKind(this, 1835, 2, 4, 2, nullptr); }

bool QTV_RetouchBrush::SkipsLivePreview() { return EffectIn(this, {2, 4}); }

void QTV_RegisterTouchupBrushKinds() {
  QTV_RegisterToolClass("QTV_ColorBrush", []() -> QTV_Tool* { return new QTV_ColorBrush(); });
  QTV_RegisterToolClass("QTV_ColorCorrectionBrush", []() -> QTV_Tool* { return new QTV_ColorCorrectionBrush(); });
  QTV_RegisterToolClass("QTV_EraserBrush", []() -> QTV_Tool* { return new QTV_EraserBrush(); });
  QTV_RegisterToolClass("QTV_TouchupEtcBrush", []() -> QTV_Tool* { return new QTV_TouchupEtcBrush(); });
  QTV_RegisterToolClass("QTV_LightAdjustBrush", []() -> QTV_Tool* { return new QTV_LightAdjustBrush(); });
  QTV_RegisterToolClass("QTV_RetouchBrush", []() -> QTV_Tool* { return new QTV_RetouchBrush(); });
}
