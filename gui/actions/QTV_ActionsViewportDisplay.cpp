// Viewport layout, display, shading and special-view actions: the layouts,
// the current viewport's display mode and texture channel, the special views
// (one for all viewports), the shading options, the colours, the origin axes
// and the paint anti-alias switch.
#include <cstdint>

#include "actions/QTV_ActionsInternal.h"
#include "base/QTV_Utilities.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// Text 1463 reads as on and 1464 as off. It serves the two reports printed here, while the hot
// selection and quick render handlers give the engine the bool itself.
const char* OnOffText(bool on) { return Text(on ? 1463 : 1464); }

// Toggles the special view `mode`; answers whether it is the effective one
// afterwards (a forced hot-selection view wins over the others).
bool ToggleSpecialView(int32_t mode) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return false;
  // The answer is read back after the toggle instead of being worked out from the old mode. If
  // mode 3 is toggled while the effective mode stays 1, the comparison 1 == 3 gives false and the
  // caller reports the quick render as off.
  viewports->ToggleSpecialDisplayMode(mode);
  return viewports->GetEffectiveSpecialDisplayMode() == mode;
}

}  // namespace

// Viewport layout

void EventDispatch::ChangeViewportSetup(wxCommandEvent& event) {
  QTV_ACTION(ChangeViewportSetup);
  // The event's id is the layout number itself, in the same numbering that the variants below pass
  // (0 to 5).
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->SetViewportSetup(GetEventQTVID(event));
}

// The layout variants pass their layout on directly.
#define QTV_LAYOUT_ACTION(name, layout)                                                          \
  void EventDispatch::name(wxCommandEvent& event) {                                             \
    QTV_ACTION(name);                                                                            \
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->SetViewportSetup(layout); \
  }
// Layout 0 is a real layout, the single viewport, so zero can't be used to mean that no layout was
// chosen.
QTV_LAYOUT_ACTION(ChangeViewportSetup_OneViewport, 0)
QTV_LAYOUT_ACTION(ChangeViewportSetup_TwoViewportsTall, 1)
QTV_LAYOUT_ACTION(ChangeViewportSetup_TwoViewportsWide, 2)
QTV_LAYOUT_ACTION(ChangeViewportSetup_ThreeViewports, 3)
QTV_LAYOUT_ACTION(ChangeViewportSetup_FourViewports, 4)
QTV_LAYOUT_ACTION(ChangeViewportSetup_FourViewportsB, 5)
#undef QTV_LAYOUT_ACTION

// Display modes of the current viewport

#define QTV_DISPLAY_MODE_ACTION(name, mode)                                     \
  void EventDispatch::name(wxCommandEvent& event) {                            \
    QTV_ACTION(name);                                                           \
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager())              \
      viewports->SetViewportDisplayMode(viewports->GetCurrentViewport(), mode); \
    UpdatePanels();                                                             \
  }
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_LayerColors, 1)
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_MaterialColors, 2)
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_SimpleGrey, 4)
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_ConcaveShading, 5)
#undef QTV_DISPLAY_MODE_ACTION

void EventDispatch::SetViewportDisplayTextureChannel(wxCommandEvent& event) {
  QTV_ACTION(SetViewportDisplayTextureChannel);
  // The event carries only a number, so the channel travels as the id of its name and is turned
  // back into text here. An id without a name leaves the viewport's channel as it was and skips
  // the panel refresh.
  const char* channel = QTV_GetNameForId(GetEventQTVID(event));
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!channel || !viewports) return;
  viewports->SetViewportDisplayTextureChannel(viewports->GetCurrentViewport(), channel);
  UpdatePanels();
}

// Special views: each toggles its mode; the report reads the effective mode afterwards.

void EventDispatch::SetViewportHotSelection(wxCommandEvent& event) {
  QTV_ACTION(SetViewportHotSelection);
  // Without this check ToggleSpecialView would answer false for a missing manager, and the message
  // would announce a switch to off that never took place.
  if (!QTV_GetViewportManager()) return;
  // The toggle runs as an argument of the message, so it happens only when there is an engine to
  // show it.
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ShowOptionSwitchedMessage(ToggleSpecialView(1), Text(1465));
  UpdateInterface();
}

void EventDispatch::SetViewportQuickRender(wxCommandEvent& event) {
  QTV_ACTION(SetViewportQuickRender);
  if (!QTV_GetViewportManager()) return;
  // Mode 3 is the number that QuickRenderQualityChanged compares with before it redraws, so the
  // two must stay equal.
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ShowOptionSwitchedMessage(ToggleSpecialView(3), Text(1657));
  UpdatePanels();
}

void EventDispatch::SetViewportResolutionVisualizer(wxCommandEvent& event) {
  QTV_ACTION(SetViewportResolutionVisualizer);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  // The toggle happens while the arguments are evaluated, which puts it before the redraw below.
  // The viewports are therefore told of the change when the new mode is already in place.
  QTV_OS::PrintMessageNoRepeat("%s - %s", Text(1717), OnOffText(ToggleSpecialView(4)));
  viewports->OnAllViewportsChanged();
  UpdatePanels();
}

void EventDispatch::SetViewportBrushTile(wxCommandEvent& event) {
  QTV_ACTION(SetViewportBrushTile);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  // This view needs a brush image, so the toggle is tried only when there is one.
  if (QTV_BrushTileManagerInterface::Get().GetBrushImage()) {
    QTV_OS::PrintMessageNoRepeat("%s - %s", Text(1481), OnOffText(ToggleSpecialView(2)));
    viewports->OnAllViewportsChanged();
  } else {
    // Text 1483 is itself the format and text 1481, the view's name, its one argument. Any wording
    // of 1483 may therefore hold at most one string placeholder.
    QTV_OS::PrintWarningNoRepeat(Text(1483), Text(1481));
    // Mode 0 is none of the four views toggled here (1 to 4). It is set and not toggled, so a
    // second press without an image asks for the same mode again.
    viewports->SetSpecialDisplayMode(0);
  }
  UpdatePanels();
}

// Shading options of the current viewport: every bit of the value is set or cleared together.

void EventDispatch::SetViewportShadingOption(wxCommandEvent& event) {
  QTV_ACTION(SetViewportShadingOption);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = CurrentViewport();
  if (!viewport) return;
  const auto flag = static_cast<uint32_t>(GetEventQTVID(event));
  // One set bit is enough to count as on. With flags 320 (256 + 64) and flag 64, the test gives 64
  // and the state passed on is true; if the decision is then off, clearing 64 leaves 256. A
  // combined value such as 192 also counts as on when only its 64 is set.
  const bool on = GetValueAfterCheckboxChecked_OnOffLogic(event, (viewport->GetShadingFlags() & flag) != 0);
  on ? viewport->SetShadingFlags(flag) : viewport->ClearShadingFlags(flag);
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->CalculateBounds();
  // The flags belong to this one viewport, so only it is reported as changed, unlike the special
  // views, which concern all of them.
  viewports->OnViewportChanged(viewport);
  UpdatePanels();
}

// The five variants pass the single bits 64, 128, 256, 512 and 1024, so each switches its own
// option and leaves the other four alone. The redraw and the panel refresh come from the shared
// handler.
void EventDispatch::SetViewportShadingOption_Smooth(wxCommandEvent& event) {
  RunVariant(event, 64, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_Filter(wxCommandEvent& event) {
  RunVariant(event, 128, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_WireFrameOverlay(wxCommandEvent& event) {
  RunVariant(event, 256, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_VertexOverlay(wxCommandEvent& event) {
  RunVariant(event, 512, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_UseLighting(wxCommandEvent& event) {
  RunVariant(event, 1024, &EventDispatch::SetViewportShadingOption);
}

// Colours: the managers ask, store and redraw.

QTV_MANAGER_ACTION(ChangeBackgroundColor1, QTV_GetViewportManager, ChangeBackgroundColor1, NoRefresh)
QTV_MANAGER_ACTION(ChangeBackgroundColor2, QTV_GetViewportManager, ChangeBackgroundColor2, NoRefresh)
QTV_MANAGER_ACTION(ChangeBothBackgroundColors, QTV_GetViewportManager, ChangeBothBackgroundColors, NoRefresh)
QTV_MANAGER_ACTION(RevertBackgroundColors, QTV_GetViewportManager, RevertBackgroundColors, NoRefresh)
QTV_MANAGER_ACTION(ChangeWireframeColor, QTV_GetViewportManager, ChangeWireframeColor, NoRefresh)

void EventDispatch::SetShowOrigin(wxCommandEvent& event) {
  QTV_ACTION(SetShowOrigin);
  // The new state is written straight into ShowOrigin. It is one switch and not a flag of the
  // current viewport, hence the redraw of all viewports.
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, ShowOrigin);
  AllViewportsChanged();
}


// The paint rasterizers read the switch on their next stroke.
void EventDispatch::SetAntiAlias(wxCommandEvent& event) {
  QTV_ACTION(SetAntiAlias);
  // The switch is kept in the tool manager. Without an active one nothing is switched, though the
  // redraw below is still requested.
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) GetValueAfterCheckboxChecked_OnOffLogic_B(event, tools->AntiAlias);
  AllViewportsChanged();
}

}  // namespace QTV::GUI
