// Quick-render option actions: the quick-render options window's three float
// spin controls (percent) and eight check boxes carried into the render
// manager's settings. The quick render reads them when it next renders.
#include "actions/QTV_ActionsInternal.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

QTV_QuickRenderSettings& Settings() { return QTV_RenderManagerInterface::Get(); }

// A fraction from the spin control's percent; false without a float event.
bool GetEventFraction(const wxCommandEvent& event, float& fraction) {
  float percent = 0.0f;
  if (!GetEventFloat(event, percent)) return false;
  fraction = percent * 0.01f;
  return true;
}

// A switch by the check-box on/off logic; every viewport is drawn again,
// whether the quick render shows or not.
void SetSwitch(wxCommandEvent& event, bool QTV_QuickRenderSettings::*flag) {
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, Settings().*flag);
  AllViewportsChanged();
}

}  // namespace

// Redrawn only while the quick render is the special view in force.
void EventDispatch::QuickRenderQualityChanged(wxCommandEvent& event) {
  QTV_ACTION(QuickRenderQualityChanged);
  if (!GetEventFraction(event, Settings().RenderQuality)) return;
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (viewports && viewports->GetEffectiveSpecialDisplayMode() == 3) viewports->OnAllViewportsChanged();
}

// The strengths wait for the next redraw.
void EventDispatch::QuickRenderDisplacementStrengthChanged(wxCommandEvent& event) {
  QTV_ACTION(QuickRenderDisplacementStrengthChanged);
  GetEventFraction(event, Settings().GlobalDisplacementStrength);
}

void EventDispatch::QuickRenderBumpStrengthChanged(wxCommandEvent& event) {
  QTV_ACTION(QuickRenderBumpStrengthChanged);
  GetEventFraction(event, Settings().GlobalBumpStrength);
}

#define QTV_QUICK_RENDER_SWITCH(name, flag)         \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_ACTION(name);                                \
    SetSwitch(event, &QTV_QuickRenderSettings::flag); \
  }
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderDoubleSidedChanged, RenderDoubleSided)
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderMixColorsChanged, RenderMixColors)
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderColorMapsChanged, RenderColorMaps)
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderBumpMapsChanged, RenderBumpMaps)
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderTransparencyMapsChanged, RenderTransparencyMaps)
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderDisplacementMapsChanged, RenderDisplacementMaps)
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderAmbientMapsChanged, RenderAmbientMaps)
QTV_QUICK_RENDER_SWITCH(QuickRenderRenderSpecularMapsChanged, RenderSpecularMaps)
#undef QTV_QUICK_RENDER_SWITCH

}  // namespace QTV::GUI
