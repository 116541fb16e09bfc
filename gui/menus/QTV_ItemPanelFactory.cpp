/*
 * Picks a property panel for an item by testing its run-time type with dynamic_cast, and returns a
 * new panel made with the given window as parent. The panel is not yet tied to the item, so the
 * caller has to pass the item to BuildForItem.
 */
#include "menus/QTV_ItemPanelFactory.h"

#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "panels/QTV_PropertyPanels.h"
// The manager pages' item panels.
#include "hotkeys/QTV_HotkeyManager.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/containers/QTV_MeshGroupContainer.h"
#include "panels/QTV_ManagerItemPanels.h"
#include "panels/QTV_MapPanels.h"
#include "selections/QTV_SelectionUnion.h"
// Presets
#include "navigation/QTV_ViewportPresetB.h"
#include "panels/QTV_PresetPanels.h"
#include "presets/QTV_ToolPreset.h"
#include "tiles/QTV_BrushTilePreset.h"

namespace QTV::GUI {

BaseWindowUtilitiesPanel* CreateItemPanel(QTV_BaseClass* item, wxWindow* parent) {
  if (!item) return nullptr;
  // The first match wins, so an item type that derives from another one tested here must be tested
  // before its base.
  if (dynamic_cast<QTV_Object*>(item)) return new ObjectPanel(parent);
  if (dynamic_cast<QTV_MorphUnion*>(item)) return new MorphPanel(parent);
  if (dynamic_cast<QTV_SelectionUnion*>(item)) return new SelectionPanel(parent, false);
  // Presets
  if (dynamic_cast<QTV_ToolPreset*>(item)) return new ToolPresetPanel(parent);
  if (dynamic_cast<QTV_BrushTilePreset*>(item)) return new BrushTilePresetPanel(parent);
  if (dynamic_cast<QTV_ViewportPresetB*>(item)) return new ViewportPresetPanel(parent);
  // The manager pages' item panels.
  if (dynamic_cast<HotkeyInfo*>(item)) return new HotkeyPanel(parent);
  if (dynamic_cast<QTV_Group2*>(item)) return new GroupPanel(parent);
  if (dynamic_cast<QTV_Material*>(item)) return new MaterialPanel(parent);
  if (dynamic_cast<QTV_MaterialChannel*>(item)) return new MaterialChannelPanel(parent);
  if (dynamic_cast<QTV_MaterialMapSource*>(item)) return new ImageMapPanel(parent);
  if (dynamic_cast<QTV_MapLayer*>(item)) return new ImageMapLayerPanel(parent);
  // An item of another type is not an error: the caller gets null and must be ready for no panel.
  return nullptr;
}

}  // namespace QTV::GUI
