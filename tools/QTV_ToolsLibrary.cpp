/*
 * Hands the registries the functions that later build this library's managers and presets.
 */
#include "QTV_ToolsLibrary.h"

#include "managers/QTV_Managers.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "presets/QTV_PresetManager.h"
#include "framework/QTV_ToolManager.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "tiles/QTV_BrushTileManager.h"
#include "tiles/QTV_BrushTilePreset.h"

void QTV_RegisterToolsLibrary() {
  // Only the address of the creating function is stored here; no preset manager is built yet.
  QTV_Managers::SetFactory(QTV_Managers::ePreset,
                           &QTV_Managers::Create<QTV_PresetManager, &QTV_Managers::presetManager>);
  QTV_RegisterBrushTileManager();
  // The makers are set through static calls, so they need no preset manager object.
  QTV_PresetManager::SetPresetMaker(QTV_PresetManager::eBrushTile, &QTV_BrushTilePreset::Make);
  QTV_PresetManager::SetPresetMaker(QTV_PresetManager::eViewport, &QTV_ViewportPresetB::Make);
  QTV_RegisterToolManagers();
  QTV_RegisterBrushShapeManager();
  QTV_RegisterHotkeyManager();
}
