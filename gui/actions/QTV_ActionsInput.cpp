// Preferences of the pen tablet, the mouse wheel, hidden-surface removal and
// fade by angle, and what new tool presets store. Percent values come from
// float spin controls; a menu item or hotkey carries none and changes nothing.
#include "actions/QTV_ActionsInternal.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "presets/QTV_PresetManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// An engine switch (kept as a byte) set by the check-box on/off logic.
void SetEngineSwitch(wxCommandEvent& event, uint8_t QTV_Engine::*flag) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  bool on = engine->*flag != 0;
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, on);
  engine->*flag = on ? 1 : 0;
}

// An engine fraction from a percent float event.
void SetEnginePercent(wxCommandEvent& event, float QTV_Engine::*field) {
  float value = 0.0f;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !GetEventFloat(event, value)) return;
  engine->*field = value * 0.01f;
}

// The wheel modes exclude each other: all off, then this one by the on/off
// logic (from a menu or hotkey it ends on), and the right panel rebuilt.
void SetWheelMode(wxCommandEvent& event, uint8_t QTV_Engine::*mode) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  engine->ClearMouseWheelModes();
  SetEngineSwitch(event, mode);
  QTV_PostEvent(eEventRebuildToolPage);
}

// A fade-by-angle setting from a percent float event; the brush weights follow.
void SetFadePercent(wxCommandEvent& event, void (QTV_FadeByAngleManager::*setter)(float)) {
  float value = 0.0f;
  if (!GetEventFloat(event, value)) return;
  (QTV_FadeByAngleManager::Get().*setter)(value * 0.01f);
  QTV_VertexWeightManagerInterface::Get().InvalidateAll();
}

// A store flag of the preset manager: the box's state, read directly.
void SetPresetStoreFlag(wxCommandEvent& event, bool QTV_PresetManager::*flag) {
  if (QTV_PresetManager* presets = QTV_PresetManager::GetActive()) presets->*flag = event.GetInt() != 0;
}

}  // namespace

// ---- Tablet ----

void EventDispatch::SetTabletSensitivity(wxCommandEvent& event) {
  QTV_ACTION(SetTabletSensitivity);
  SetEnginePercent(event, &QTV_Engine::tabletSensitivity);
}

void EventDispatch::SetTabletCutoff(wxCommandEvent& event) {
  QTV_ACTION(SetTabletCutoff);
  SetEnginePercent(event, &QTV_Engine::tabletCutoff);
}

void EventDispatch::SetTabletVaryStrength(wxCommandEvent& event) {
  QTV_ACTION(SetTabletVaryStrength);
  SetEngineSwitch(event, &QTV_Engine::pressureVariesStrength);
}

void EventDispatch::SetTabletVarySize(wxCommandEvent& event) {
  QTV_ACTION(SetTabletVarySize);
  SetEngineSwitch(event, &QTV_Engine::pressureVariesSize);
}

void EventDispatch::SetTabletVaryHardness(wxCommandEvent& event) {
  QTV_ACTION(SetTabletVaryHardness);
  SetEngineSwitch(event, &QTV_Engine::pressureVariesHardness);
}

void EventDispatch::SetTabletVaryDensity(wxCommandEvent& event) {
  QTV_ACTION(SetTabletVaryDensity);
  SetEngineSwitch(event, &QTV_Engine::pressureVariesDensity);
}

// The stroke overlay worker reads both values on its own thread.
void EventDispatch::SetAutoPressure(wxCommandEvent& event) {
  QTV_ACTION(SetAutoPressure);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  tools.autoPressure.store(GetValueAfterCheckboxChecked_OnOffLogic(event, tools.autoPressure.load()));
}

void EventDispatch::SetAutoPressureMidpoint(wxCommandEvent& event) {
  QTV_ACTION(SetAutoPressureMidpoint);
  float value = 0.0f;
  if (GetEventFloat(event, value)) QTV_ToolManagerInterface::Get().autoPressureMidpoint.store(value * 0.01f);
}

// ---- Mouse wheel ----

void EventDispatch::SetMouseWheelSensitivity(wxCommandEvent& event) {
  QTV_ACTION(SetMouseWheelSensitivity);
  SetEnginePercent(event, &QTV_Engine::mouseWheelSensitivity);
}

void EventDispatch::SetMouseWheelNavZoom(wxCommandEvent& event) {
  QTV_ACTION(SetMouseWheelNavZoom);
  SetWheelMode(event, &QTV_Engine::wheelZoomsView);
}

void EventDispatch::SetMouseWheelVaryStrength(wxCommandEvent& event) {
  QTV_ACTION(SetMouseWheelVaryStrength);
  SetWheelMode(event, &QTV_Engine::wheelVariesStrength);
}

void EventDispatch::SetMouseWheelVarySize(wxCommandEvent& event) {
  QTV_ACTION(SetMouseWheelVarySize);
  SetWheelMode(event, &QTV_Engine::wheelVariesSize);
}

void EventDispatch::SetMouseWheelVaryDensity(wxCommandEvent& event) {
  QTV_ACTION(SetMouseWheelVaryDensity);
  SetWheelMode(event, &QTV_Engine::wheelVariesDensity);
}

void EventDispatch::SetMouseWheelVaryHardness(wxCommandEvent& event) {
  QTV_ACTION(SetMouseWheelVaryHardness);
  SetWheelMode(event, &QTV_Engine::wheelVariesHardness);
}

// ---- Fade by angle: the brush weights of every object follow each change ----

void EventDispatch::SetFadeByAngle(wxCommandEvent& event) {
  QTV_ACTION(SetFadeByAngle);
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  fade.SetEnabled(GetValueAfterCheckboxChecked_OnOffLogic(event, fade.enabled));
  QTV_VertexWeightManagerInterface::Get().InvalidateAll();
  UpdatePanels();
}

void EventDispatch::SetFadeFalloff(wxCommandEvent& event) {
  QTV_ACTION(SetFadeFalloff);
  SetFadePercent(event, &QTV_FadeByAngleManager::SetFalloff);
}

void EventDispatch::SetFadeCutoff(wxCommandEvent& event) {
  QTV_ACTION(SetFadeCutoff);
  SetFadePercent(event, &QTV_FadeByAngleManager::SetCutoff);
}

// ---- Hidden-surface removal ----

void EventDispatch::SetCullingMethod(wxCommandEvent& event) {
  QTV_ACTION(SetCullingMethod);
  QTV_CullingManager::Get().SetMethod(GetEventQTVID(event));
  UpdatePanels();
}

QTV_VARIANT_ACTION(SetCullingMethod_None, QTV_CULL_NONE, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_Backface, QTV_CULL_BACKFACE, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_SmartCulling, QTV_CULL_SMART, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_PerVertex, QTV_CULL_PER_VERTEX, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_PerPolygon, QTV_CULL_PER_POLYGON, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_PerPixel, QTV_CULL_PER_PIXEL, SetCullingMethod)

// A preset name only: the menu item is accepted and changes nothing.
void EventDispatch::SetCullingMethod_PerPixelHard(wxCommandEvent& event) { QTV_ACTION(SetCullingMethod_PerPixelHard); }

// ---- What new tool presets store ----

void EventDispatch::SetToolPresetStoresFadeByAngle(wxCommandEvent& event) {
  QTV_ACTION(SetToolPresetStoresFadeByAngle);
  SetPresetStoreFlag(event, &QTV_PresetManager::storeFadeByAngle);
}

void EventDispatch::SetToolPresetsStoreHiddenSurfaceRemoval(wxCommandEvent& event) {
  QTV_ACTION(SetToolPresetsStoreHiddenSurfaceRemoval);
  SetPresetStoreFlag(event, &QTV_PresetManager::storeHiddenSurfaceRemoval);
}

void EventDispatch::SetToolPresetsStoreLockAlpha(wxCommandEvent& event) {
  QTV_ACTION(SetToolPresetsStoreLockAlpha);
  SetPresetStoreFlag(event, &QTV_PresetManager::storeLockAlpha);
}

}  // namespace QTV::GUI
