/*
 * Builds the context menu for an item of the manager trees and shows it, or keeps it for a caller
 * that asked for capture. KindOf sorts the item into a kind, and a folder takes the kind of the
 * tree it belongs to. BuildManagerContextMenu then fills the entries for that kind through
 * MenuFiller, which turns action names into commands. Entries are greyed by the state at the time
 * of building, so highlights and the current item must be set beforehand. The capture flag and the
 * kept menu are shared by the last three functions.
 */
#include "panels/QTV_ManagerMenu.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <string>

#include "hotkeys/QTV_HotkeyManager.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "menus/QTV_MenuDispatch.h"
#include "mesh/containers/QTV_MeshGroupContainer.h"
#include "morphs/QTV_MorphUnion.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_TreeGroup.h"
#include "panels/QTV_ManagerTree.h"
#include "panels/QTV_PanelSupport.h"
#include "presets/QTV_ToolPreset.h"
#include "selections/QTV_SelectionUnion.h"
#include "tiles/QTV_BrushTilePreset.h"

namespace QTV::GUI {

namespace {

// Names of custom properties stored on the items; the spelling has to match wherever they are set.
constexpr const char* kNoRename = "manager/noRename";
constexpr const char* kExportToTemplate = "export/Template/doExport";
constexpr const char* kExportToTemplateHelp =
    "Exportable To Template\n-Allows this item to be exportable to a template.\n-Uncheck it to exclude the item "
    "from any template export.";

// While this is on, ShowManagerContextMenu stores the menu below instead of opening it.
bool captureMenus = false;
std::unique_ptr<wxMenu> capturedMenu;

bool PropertyTrue(QTV_BaseClass* item, const char* name) {
  // Tests for the property before reading it, so a null item and an item without the property both
  // count as false.
  return item && item->HasCustomProperty(name) && item->GetCustomPropertyBool(name);
}

int32_t IdOf(QTV_BaseClass* item) { return item ? static_cast<int32_t>(item->GetID()) : 0; }

// One menu's items through the dispatcher; a command that cannot run now is
// added greyed, without a command.
class MenuFiller {
 public:
  // Keeps a plain pointer: the menu belongs to its creator and must outlive the filler.
  explicit MenuFiller(wxMenu* menu) : menu_(menu) {}

  void Item(const char* action, const std::string& label, const std::string& help, bool enabled = true,
            int32_t id = -1) {
    const EventCommand command = ActionCommand(action, id);
    // Two separate reasons grey an entry: the caller's flag, and a command that came back empty.
    GetMenuDispatch().AppendItem(menu_, label, help, command, enabled, command.IsEmpty());
  }
  // Takes text ids for the label and the help, and resolves both when the menu is built.
  void Item(const char* action, int label, int help, bool enabled = true) {
    Item(action, UIText(label), UIText(help), enabled);
  }
  void Check(const char* action, const std::string& label, const std::string& help, int32_t id, bool checked,
             bool enabled = true) {
    const EventCommand command = ActionCommand(action, id);
    GetMenuDispatch().AppendCheckItem(menu_, label, help, command, checked, enabled, command.IsEmpty());
  }
  void Separator() { GetMenuDispatch().AppendSeparator(menu_); }
  wxMenu* menu() const { return menu_; }

 private:
  wxMenu* menu_;
};

// The item kinds of the menu, in the order they are tried.
enum class Kind {
  kNone,
  kHotkey,
  kObject,
  kBrushTilePreset,
  kViewportPreset,
  kToolPreset,
  kMorph,
  kSelection,
  kMaterial,
  kMaterialChannel,
  kDisplayGroup,
  kImageMap,
  kImageLayer,
  kGroup,
};

// A leaf is recognised by its class. A folder is recognised by its topmost group, so one nested
// three deep in the materials tree still gives kMaterial, with isFolder set. The first match wins,
// so the order of the tests matters for anything that could pass two of them.
Kind KindOf(QTV_BaseClass* item, bool& isFolder) {
  isFolder = false;
  QTV_TreeNode* top = nullptr;
  if (auto* group = dynamic_cast<QTV_TreeGroup*>(item)) {
    isFolder = true;
    top = GetTopmostGroup(group);
  }
  const ManagerTrees trees = GetManagerTrees();
  // Both pointers must be set, or a leaf, which has no top, would match a tree that does not
  // exist.
  auto in = [&](QTV_TreeGroup* tree) { return top && tree && top == tree; };
  if (dynamic_cast<HotkeyInfo*>(item) || in(trees.hotkeys)) return Kind::kHotkey;
  if (dynamic_cast<QTV_Object*>(item) || in(trees.objects)) return Kind::kObject;
  if (dynamic_cast<QTV_BrushTilePreset*>(item) || in(trees.brushTilePresets)) return Kind::kBrushTilePreset;
  if (dynamic_cast<QTV_ViewportPresetB*>(item) || in(trees.viewportPresets)) return Kind::kViewportPreset;
  if (dynamic_cast<QTV_ToolPreset*>(item) || in(trees.toolPresets)) return Kind::kToolPreset;
  if (dynamic_cast<QTV_MorphUnion*>(item) || in(trees.morphs)) return Kind::kMorph;
  if (dynamic_cast<QTV_SelectionUnion*>(item) || in(trees.selections)) return Kind::kSelection;
  if (dynamic_cast<QTV_Material*>(item) || in(trees.materials)) return Kind::kMaterial;
  // No tree is compared here, so this kind is reached by class alone.
  if (dynamic_cast<QTV_MaterialChannel*>(item)) return Kind::kMaterialChannel;
  if (dynamic_cast<QTV_DisplayGroup*>(item) || in(trees.displayGroups)) return Kind::kDisplayGroup;
  if (dynamic_cast<QTV_MaterialMapSource*>(item) || in(trees.maps)) return Kind::kImageMap;
  if (dynamic_cast<QTV_MapLayer*>(item) || in(trees.imageLayers)) return Kind::kImageLayer;
  if (dynamic_cast<QTV_Group2*>(item) || in(trees.groups)) return Kind::kGroup;
  return Kind::kNone;
}

bool AnyMapHighlighted() {
  const ManagerTrees trees = GetManagerTrees();
  if (!trees.maps) return false;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  // Passes true to narrow the search to highlighted maps; the material channel panel passes false
  // to list them all.
  QTV_TreeGroup::CollectMapSources(trees.maps, sources, true);
  return !sources.empty();
}

// The action names are put together from the kind: "Tool" gives "CreateToolPreset",
// "DeleteToolPreset" and "UseToolPreset". Delete and use need a single preset, so they are greyed
// on a folder.
void AppendPresetItems(MenuFiller& menu, const char* kind, bool one, bool renameEnabled) {
  const std::string create = std::string("Create") + kind + "Preset";
  const std::string remove = std::string("Delete") + kind + "Preset";
  const std::string use = std::string("Use") + kind + "Preset";
  menu.Item(create.c_str(), 1731, 1732);
  menu.Item(remove.c_str(), 1733, 1734, one);
  menu.Item("RenameItem", 563, 564, renameEnabled);
  menu.Separator();
  menu.Item(use.c_str(), 1735, 1736, one);
}

}  // namespace

void AppendTemplateOptionsMenu(wxMenu* menu, QTV_BaseClass* item) {
  // Callers pass a null item for a folder and rely on this return: not even the separator is added
  // then.
  if (!menu || !item) return;
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.AppendSeparator(menu);
  wxMenu* options = dispatch.AppendSubmenu(menu, UIText(1928), UIText(1929));
  MenuFiller submenu(options);
  submenu.Check("ExportableToTemplateChecked", UIText(1930), UIText(1931), IdOf(item),
                PropertyTrue(item, kExportToTemplate));
  // This separator goes into the outer menu, after the submenu; the check item that follows still
  // lands in the submenu.
  dispatch.AppendSeparator(menu);
  submenu.Check("IsFixedAssetChecked", "Fixed Asset", "Fixed Asset", IdOf(item), PropertyTrue(item, "isFixedAsset"));
}

// A null material, as passed for a folder, adds nothing. The ticks are read from the material's
// properties when the menu is built.
void AppendHairOptionsMenu(wxMenu* menu, QTV_Material* material) {
  if (!menu || !material) return;
  MenuDispatch& dispatch = GetMenuDispatch();
  MenuFiller hair(dispatch.AppendSubmenu(menu, UIText(1936), UIText(1937)));
  const int32_t id = IdOf(material);
  // Also enables the last three entries: on a material not marked as a strand, they are greyed
  // whatever their own ticks say.
  const bool strand = PropertyTrue(material, "hair/isStrand");
  hair.Check("IsHairGrowthChecked", UIText(1940), UIText(1941), id, PropertyTrue(material, "hair/isGrowth"));
  hair.Check("IsHairStrandChecked", UIText(1938), UIText(1939), id, strand);
  hair.Check("IsCurrentHairStrandChecked", UIText(1945), UIText(1946), id,
             PropertyTrue(material, "hair/isCurrentHairStrand"), strand);
  hair.Check("FlipHairGrowthDirectionChecked", UIText(1997), UIText(1998), id,
             PropertyTrue(material, "hair/flipHairGrowthDirection"), strand);
  hair.Check("RotateHairGrowthDirectionChecked", UIText(1999), UIText(2000), id,
             PropertyTrue(material, "hair/rotateHairGrowthDirection"), strand);
  dispatch.AppendSeparator(menu);
}

// Returns null for a null item and for one of no known kind, which callers must expect. Otherwise
// the caller owns the menu.
std::unique_ptr<wxMenu> BuildManagerContextMenu(QTV_BaseClass* item) {
  if (!item) return nullptr;
  bool folder = false;
  const Kind kind = KindOf(item, folder);
  if (kind == Kind::kNone) return nullptr;
  // Renaming is allowed unless the item carries the property; the entry is greyed, not left out.
  const bool rename = !PropertyTrue(item, kNoRename);
  auto menu = std::make_unique<wxMenu>();
  GetMenuDispatch().ConnectMenuEvents(menu.get());
  MenuFiller m(menu.get());
  // Null for folders, so the cases below can call AppendTemplateOptionsMenu without testing for
  // one.
  QTV_BaseClass* templateItem = folder ? nullptr : item;
  auto renameItem = [&] { m.Item("RenameItem", 563, 564, rename); };

  switch (kind) {
    case Kind::kNone:
    // A material channel gets a menu without entries, not a null one. kNone has already returned
    // above and is listed to complete the switch.
    case Kind::kMaterialChannel: break;
    case Kind::kHotkey: {
      auto* hotkey = dynamic_cast<HotkeyInfo*>(item);
      // The cast gives null for a folder, so delete is greyed there as well as on a reserved
      // hotkey.
      m.Item("DeleteHotkeys", "Delete", "", hotkey && !hotkey->reserved);
      m.Separator();
      m.Item("ResetAllHotkeys", "Reset All To Default", "");
      break;
    }
    case Kind::kObject:
      m.Item("CreateNewObjectFolder", 321, 322);
      m.Item("DeleteObjectorFolder", 314, 315);
      renameItem();
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    case Kind::kBrushTilePreset:
      AppendPresetItems(m, "BrushTile", !folder, rename);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    case Kind::kViewportPreset:
      AppendPresetItems(m, "Viewport", !folder, rename);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    case Kind::kToolPreset:
      AppendPresetItems(m, "Tool", !folder, rename);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    case Kind::kMorph:
      m.Item("CreateNewMorph", 306, 307);
      m.Item("CreateNewMorphFolder", 308, 309);
      m.Item("DeleteMorph", 314, 315);
      renameItem();
      m.Separator();
      m.Item("DuplicateMorph", 331, 332);
      m.Item("SpawnMorph", 336, 337);
      m.Item("BakeMorphs", 951, 952);
      m.Separator();
      m.Item("MakeMorphSymmetricRightToLeft", 540, 1167);
      m.Item("MakeMorphSymmetricLeftToRight", 542, 1168);
      m.Separator();
      m.Item("ExportMorph", 1915, 1916);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    case Kind::kSelection:
      m.Item("CreateSelectionPreset", 310, 311);
      m.Item("CreateNewSelectionFolder", 312, 313);
      m.Item("DeleteSelectionPreset", 314, 315);
      renameItem();
      m.Separator();
      m.Item("ApplySelectionPresets", 940, 941);
      m.Item("ReplaceSelectionPreset", 276, 277);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    case Kind::kMaterial:
      m.Item("CreateNewMaterial", 220, 221);
      m.Separator();
      m.Item("AssignMaterialToSelection", 1367, 1368);
      m.Item("DeleteMaterials", 224, 225);
      renameItem();
      m.Separator();
      m.Item("CopyMaterial", 300, 301);
      m.Item("PasteMaterial", 302, 303);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      // Both the folder test and the cast can give null, and then no hair submenu appears.
      AppendHairOptionsMenu(menu.get(), folder ? nullptr : dynamic_cast<QTV_Material*>(item));
      break;
    case Kind::kDisplayGroup: {
      // Editable: the current display group (the layer manager makes "All
      // Polygons" current when none is) is a user's group that is not read-only.
      QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
      QTV_DisplayGroup* current = layers.GetCurrentDisplayGroup();
      // Two levels of permission. With "All Polygons" current, the rigid-edges entry and the four
      // add and remove entries are greyed. With a read-only group of the user, rigid edges is
      // enabled and the four stay greyed. With any other group of the user, all five are enabled.
      const bool userCurrent = current && current != layers.GetAllPolygonsGroup();
      const bool editable = userCurrent && !PropertyTrue(current, "utility/readOnly");
      m.Item("CreateNewDisplayGroup", 1332, 1333);
      m.Item("DeleteDisplayGroups", 1334, 1335);
      renameItem();
      m.Separator();
      // A folder has no edges setting of its own, so it passes id 0 and shows no tick.
      m.Check("RigidEdgesChanged", UIText(1934), UIText(1935), folder ? 0 : IdOf(item),
              !folder && PropertyTrue(item, "displayGroups/rigidEdges"), userCurrent);
      m.Separator();
      m.Item("AddSelectionToCurrentDisplayGroup", 703, 704, editable);
      m.Item("RemoveSelectionFromCurrentDisplayGroup", 705, 706, editable);
      m.Separator();
      m.Item("AddObjectsToLayer", 707, 708, editable);
      m.Item("RemoveObjectsFromLayer", 709, 710, editable);
      m.Separator();
      m.Item("SelectLayer", 711, 712);
      m.Item("UnselectLayer", 713, 714);
      m.Separator();
      m.Item("CreateDisplayGroupsFromMaterials", 1808, 1809);
      m.Item("CreateDisplayGroupsFromGroups", 1810, 1811);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    }
    case Kind::kImageMap: {
      // Worked out once for the whole menu. The entries that act on existing maps share it, while
      // new, import and rename do not depend on it.
      const bool some = AnyMapHighlighted();
      m.Item("ShowNewImageMapDialog", 688, 689);
      m.Item("ImportImageMap", 730, 731);
      m.Item("ExportImageMap", 732, 733, some);
      m.Separator();
      m.Item("ImportMapIntoCurrentLayer", 1634, 1635);
      m.Item("ExportMapFromCurrentLayer", 1636, 1637, some);
      m.Separator();
      m.Item("ShowResizeImageMapDialog", 736, 737, some);
      m.Item("ClearImageMaps", 740, 741, some);
      m.Item("DeleteImageMaps", 742, 743, some);
      renameItem();
      m.Separator();
      m.Item("InvertImageMaps", 763, 764, some);
      m.Item("NormalizeImageMaps", 260, 261, some);
      m.Item("ConvertImageMapsToGreyscale", 233, 234, some);
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    }
    case Kind::kImageLayer: {
      QTV_TreeGroup* top = GetManagerTrees().imageLayers;
      // Delete depends on highlights anywhere the count reaches, not on the clicked item, so the
      // rows highlight their layer before opening this menu.
      const bool anyHighlighted = top && QTV_TreeGroup::CountNodes(top, true, false) > 0;
      bool visible = false;
      // One layer that is not hidden is enough to enable merging, and a locked one counts. With no
      // tree the flag stays false.
      if (top)
        for (auto layers = top->GetMembers().GetParsingQueue<QTV_MapLayer>(); !layers.empty(); layers.pop_front())
          if (!static_cast<QTV_MapLayer*>(layers)->IsHidden()) visible = true;
      m.Item("CreateNewImageLayer", 1744, 1745);
      m.Item("DeleteImageMapLayers", 1746, 1747, anyHighlighted);
      renameItem();
      m.Separator();
      m.Item("MergeVisibleImageLayers", 1638, 1639, visible);
      if (!folder) {
        m.Separator();
        m.Check("ExportableToTemplateChecked", "Exportable To Template", kExportToTemplateHelp, IdOf(item),
                PropertyTrue(item, kExportToTemplate));
      }
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
    }
    case Kind::kGroup:
      m.Item("CreateNewGroup", 1359, 1360);
      m.Separator();
      m.Item("AssignGroupToSelection", 1369, 1370);
      m.Item("DeleteGroups", 1363, 1364);
      renameItem();
      AppendTemplateOptionsMenu(menu.get(), templateItem);
      break;
  }
  return menu;
}

// Does nothing without a menu or a window, and that holds for capture too.
void ShowManagerContextMenu(wxWindow* window, QTV_BaseClass* item) {
  std::unique_ptr<wxMenu> menu = BuildManagerContextMenu(item);
  if (!menu || !window) return;
  if (captureMenus) {
    // Replaces, and so destroys, a menu captured earlier and never taken.
    capturedMenu = std::move(menu);
    return;
  }
  // The call returns when the menu closes, so the local pointer can free it afterwards.
  window->PopupMenu(menu.get());
}

// Turning capture off also destroys a menu still held; turning it on leaves one in place.
void SetManagerMenuCapture(bool on) {
  captureMenus = on;
  if (!on) capturedMenu.reset();
}

// Hands over ownership and leaves null behind, so a second call gives null until another menu is
// captured.
std::unique_ptr<wxMenu> TakeCapturedManagerMenu() { return std::move(capturedMenu); }

}  // namespace QTV::GUI
