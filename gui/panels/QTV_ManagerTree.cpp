/*
 * Fills a tree control with the program's groups, section by section, and carries the user's
 * clicks, renames and drags in it back to the items. Refresh() makes a new control and Update()
 * fills it: the managers bring their groups up to date, the sections are added recursively, then
 * open items are expanded, the selection is stored and the view is scrolled. The objects'
 * highlighted and collapsed flags outlive the control: a rebuild reads them, and
 * SyncSelectionToEngine() writes them back after a click. The flag updating_ marks a rebuild,
 * during which the handlers are off, and userClick_ tells a selection made by the mouse from one
 * made by the panel. A drop changes the groups themselves and then posts an update event.
 */
#include "panels/QTV_ManagerTree.h"

#include <wx/utils.h>

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "app/QTV_App.h"
#include "app/QTV_DialogWindows.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_UTF8.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "layers/QTV_DisplayGroup.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/containers/QTV_MeshGroupContainer.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "panels/QTV_ManagerMenu.h"
#include "panels/QTV_PanelSupport.h"
#include "platform/QTV_OS.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"
#include "selections/QTV_SelectionManager.h"
#include "selections/QTV_SelectionUnion.h"
#include "tiles/QTV_BrushTilePreset.h"
#include "utilities/QTV_UtilityManager.h"
#include "widgets/QTV_Controls.h"

namespace QTV::GUI {

namespace {

// Property names as strings made once: every tree item asks for some of them.
const std::string kDisplayReversed = "DISPLAY_REVERSED";
// Tested for a group's members, not for its subgroups: AddGroup() makes no item for such a member.
const std::string kHiddenFromManager = "HIDDEN_FROM_MANAGER";
// A one-time request: AddGroup() removes the property as it notes the scroll position for the
// item.
const std::string kEnsureVisible = "manager/ensureVisible";
// Lets an item that is no group open and close. AddItemChildren() sets it on materials.
const std::string kExpandable = "EXPANDABLE_ITEM";
// Vetoes a label edit before the edit field opens.
const std::string kNoRename = "manager/noRename";
// Text number of the placeholder row inside a group that shows nothing else.
constexpr int kEmptyText = 1748;
// Text number of the message for a refused name; the typed name is passed along as its argument.
constexpr int kNameInUseText = 1215;
// Least time between the press of the left button and a drag; a quicker start counts as a plain
// click.
constexpr float kDragDelaySeconds = 0.05f;

// Icons of the tree control's image list.
enum Icon : int {
  // The plain icon, given to labelled items for which nothing more particular applies.
  kIconItem = 0,
  kIconGroupCollapsed = 2,
  kIconGroupExpanded = 4,
  // Marks the current object and the current morph union.
  kIconCurrent = 5,
  kIconMaterialCollapsed = 6,
  kIconMaterialExpanded = 7,
  // First of three state icons in a row; LayerStateIcon() adds 1 for locked and 2 for hidden, so
  // the image list must keep that order.
  kIconLayerVisible = 8,
  // Not an icon but a distance: added to a layer's state icon when the layer is current, it turns
  // 8, 9 and 10 into 11, 12 and 13.
  kIconCurrentOffset = 3,
};

// Two styles shape the code below: with wxTR_MULTIPLE the selection is a list, read with
// GetSelections(), and with wxTR_HIDE_ROOT the root's children, the sections and separators, are
// the top rows the user sees.
constexpr long kTreeStyle = wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT |
                            wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE;

// A null item, a missing property and a property set to false all give false.
bool PropertyTrue(QTV_BaseClass* item, const std::string& name) {
  // Most items carry no property at all.
  return item && item->GetCustomPropertyCount() > 0 && item->HasCustomProperty(name) &&
         item->GetCustomPropertyBool(name);
}

// The kinds the tree tells apart, by an item's class alone: found with the
// casts once for each class, then by one class comparison for each item.
struct ItemKind {
  // The flags come from separate casts, so more than one may be set; IconFor() settles such a case
  // by the order of its tests.
  bool object = false;
  bool morph = false;
  bool mapLayer = false;
  bool displayGroup = false;
  bool treeGroup = false;
  bool material = false;
};

// Null gives a kind with no flag set. The result is a copy, so growth of the cache cannot
// invalidate what a caller holds.
ItemKind KindOf(QTV_BaseClass* item) {
  if (!item) return {};
  // Interface thread only, as the panel.
  static std::vector<std::pair<const std::type_info*, ItemKind>> known;
  // Index of the latest hit. Neighbours in a group tend to share a class, so a run of them needs
  // one comparison each and no search.
  static size_t last = 0;
  const std::type_info& type = typeid(*item);
  // The bounds test covers the first call, when the cache is still empty.
  if (last < known.size() && known[last].first == &type) return known[last].second;
  // The same class gives the same type object here; a comparison of the
  // types themselves covers one that could come in another copy.
  for (size_t i = 0; i < known.size(); ++i)
    if (known[i].first == &type) {
      last = i;
      return known[i].second;
    }
  for (size_t i = 0; i < known.size(); ++i)
    if (*known[i].first == type) {
      last = i;
      return known[i].second;
    }
  // First item of this class: all casts run once and the answer is kept under its type object,
  // which lasts as long as the program, so storing the address is enough.
  ItemKind kind;
  kind.object = dynamic_cast<QTV_Object*>(item) != nullptr;
  kind.morph = dynamic_cast<QTV_MorphUnion*>(item) != nullptr;
  kind.mapLayer = dynamic_cast<QTV_MapLayer*>(item) != nullptr;
  kind.displayGroup = dynamic_cast<QTV_DisplayGroup*>(item) != nullptr;
  kind.treeGroup = dynamic_cast<QTV_TreeGroup*>(item) != nullptr;
  kind.material = dynamic_cast<QTV_Material*>(item) != nullptr;
  known.emplace_back(&type, kind);
  last = known.size() - 1;
  return kind;
}

// Asks the cached kind first, which spares the cast for the many items that are no material.
QTV_Material* AsMaterial(QTV_BaseClass* item) {
  return KindOf(item).material ? dynamic_cast<QTV_Material*>(item) : nullptr;
}

// Null gives false, since both tests do.
bool IsExpandable(QTV_BaseClass* item) { return KindOf(item).treeGroup || PropertyTrue(item, kExpandable); }

// Freezes without a matching thaw here, so a method that calls it must not count on a repaint by
// the time it returns.
void FreezeAll() {
  if (App* app = App::Get()) app->FreezeAllWindows();
}

// Null when the active manager is not the full hotkey manager; callers test for it.
QTV_HotkeyManager* Hotkeys() { return dynamic_cast<QTV_HotkeyManager*>(&QTV_HotkeyManagerInterface::Get()); }

// The state icon (8 visible, 9 locked, 10 hidden) of a layer.
int LayerStateIcon(const QTV_LayerDefinition* layer) {
  // Locked is tested first, so a layer that reports both locked and hidden shows 9 and not 10.
  if (layer->IsLocked()) return kIconLayerVisible + 1;
  if (layer->IsHidden()) return kIconLayerVisible + 2;
  return kIconLayerVisible;
}

// The separator's label, converted once.
const wxString& SeparatorLabel() {
  static const wxString label = wxString::FromAscii(ManagerTreePanel::kSeparatorText);
  return label;
}

// Separators and the blank last row count as unlabelled, which keeps them from getting the plain
// icon.
bool IsLabelled(const wxString& label) { return !label.empty() && label != SeparatorLabel(); }

}  // namespace

// What the state icons depend on, read once for a pass over the tree.
struct ManagerIconState {
  // Stays 0 when there is no manager. ItemIcon() drops objects with an ID of 0 or below, so a
  // rebuild marks none of them as current by accident.
  uint32_t currentObject = 0;
  uint32_t currentMorphUnion = 0;
  QTV_DisplayGroup* currentDisplayGroup = nullptr;

  // A snapshot: it must be made after a change of the current object, union or display group, or
  // the old one keeps its mark. UpdateItemIcons() makes a new one for every pass.
  ManagerIconState() {
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) currentObject = objects->GetCurrentObjectID();
    if (QTV_MorphManager* morphs = QTV_GetMorphManager()) currentMorphUnion = morphs->GetCurrentMorphUnionID();
    currentDisplayGroup = QTV_LayerManagerInterface::Get().GetCurrentDisplayGroup();
  }
  // The icon of an item for the object, in the group `parent`, showing `icon`
  // now; `labelled` for an item with a label other than the separator's.
  int IconFor(QTV_BaseClass* object, QTV_TreeGroup* parent, int icon, bool labelled) const {
    // A kind that matches no branch keeps the icon it came with: a folder passed in with 2 or 4
    // gets the same number back.
    const ItemKind kind = KindOf(object);
    if (kind.object) {
      // The -1 is not final: the last step turns it into the plain icon when the item has a label.
      // An object that is no longer current thus goes from 5 to 0.
      icon = object->GetID() == currentObject ? kIconCurrent : -1;
    } else if (kind.morph) {
      icon = object->GetID() == currentMorphUnion ? kIconCurrent : -1;
    } else if (auto* layer = kind.mapLayer ? dynamic_cast<QTV_MapLayer*>(object) : nullptr) {
      icon = LayerStateIcon(layer);
      // A map layer is current within its own top group, so the answer depends on the parent; a
      // caller that passes none has to ask again with the real one, as UpdateItemIcons() does.
      QTV_LayerGroup* top = QTV_LayerGroup::GetTopGroup(parent);
      if (top && QTV_LayerGroup::GetCurrentMapLayer(top) == layer) icon += kIconCurrentOffset;
    } else if (auto* group = kind.displayGroup ? dynamic_cast<QTV_DisplayGroup*>(object) : nullptr) {
      icon = LayerStateIcon(group);
      // A locked display group that is current shows 9 + 3 = 12.
      if (currentDisplayGroup == group) icon += kIconCurrentOffset;
    }
    if (icon < 0 && labelled) icon = kIconItem;
    return icon;
  }
};

// ---------------------------------------------------------------------------
// Sections

ManagerTrees GetManagerTrees() {
  // A section whose manager does not exist gets no tree here, so users of the result test every
  // pointer before they follow it. The trees are fetched anew at each call, which matters after a
  // manager has rebuilt its own.
  ManagerTrees trees;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) trees.objects = objects->GetObjectTree();
  if (QTV_MaterialManager* materials = QTV_GetMaterialManager()) trees.materials = &materials->GetMaterialsGroup();
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  trees.maps = maps.GetMapTree();
  trees.imageLayers = maps.GetImageLayerGroup();
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) trees.morphs = morphs->GetUnionTree();
  trees.groups = QTV_UtilityManagerInterface::Get().GetGroupsTree();
  if (QTV_SelectionManager* selections = QTV_GetSelectionManager()) trees.selections = selections->GetPresetTree();
  if (QTV_PresetManager* presets = QTV_PresetManager::GetActive()) {
    trees.brushTilePresets = presets->GetBrushTilePresets();
    trees.viewportPresets = presets->GetViewportPresets();
    trees.toolPresets = presets->GetToolPresets();
  }
  if (QTV_HotkeyManager* hotkeys = Hotkeys()) trees.hotkeys = hotkeys->GetTopGroup();
  if (QTV_LayerManager* layers = QTV_LayerManager::GetActive()) trees.displayGroups = &layers->GetDisplayGroupGroup();
  return trees;
}

// A node without a parent is its own topmost group, and null gives null. Callers compare the
// result with the section trees by address.
QTV_TreeNode* GetTopmostGroup(QTV_TreeNode* node) {
  while (node && node->GetParent()) node = node->GetParent();
  return node;
}

// Tells whether drops may touch the item: it must be found, by its ID, in the object, selection,
// morph or image layer tree. Materials, maps, display groups, presets and hotkeys are in none of
// these, so a drop on them is refused with a beep.
bool IsInMovableTree(QTV_BaseClass* item) {
  if (!item) return false;
  const ManagerTrees trees = GetManagerTrees();
  for (QTV_TreeGroup* tree : {trees.objects, trees.selections, trees.morphs, trees.imageLayers})
    if (tree && QTV_TreeGroup::FindItemByID(tree, item->GetID(), true, true)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Name checks

bool RunNameCheck(NameCheck kind, const char* name, QTV_BaseClass* item, QTV_String* message) {
  // True means the name is free for the item.
  QTV_UtilityManagerInterface& utility = QTV_UtilityManagerInterface::Get();
  switch (kind) {
    // No check gives false, the same as a name in use, so a caller must test for kNone itself
    // before reading the answer, as OnEndLabelEdit() does.
    case NameCheck::kNone: return false;
    case NameCheck::kObject: return utility.IsObjectNameAvailable(name, item);
    case NameCheck::kMorph: return utility.IsMorphNameAvailable(name, item);
    case NameCheck::kSelection: return utility.IsSelectionNameAvailable(name, item);
    case NameCheck::kMaterial: return utility.IsMaterialNameAvailable(name, item);
    case NameCheck::kGroup: return utility.IsGroupNameAvailable(name, item);
    case NameCheck::kMapLayer: return utility.IsMapLayerNameAvailable(name, item);
    case NameCheck::kDisplayGroup: return utility.IsDisplayGroupNameAvailable(name, item);
    // The one check that can hand back a message; the others leave the caller's string untouched.
    case NameCheck::kMap: return utility.IsMapNameAvailable(name, item, message);
    // The three preset checks get the name alone, not the item that is being renamed.
    case NameCheck::kBrushTilePreset: return utility.IsBrushTilePresetNameAvailable(name);
    case NameCheck::kViewportPreset: return utility.IsViewportPresetNameAvailable(name);
    case NameCheck::kToolPreset: return utility.IsToolPresetNameAvailable(name);
  }
  // The switch has no default, so a compiler can warn when a new kind lacks a case. This line
  // serves values outside the enumeration.
  return false;
}

// Goes by class alone and does not look at the trees, unlike GetNameCheckForItem(). An item of
// none of these classes gets kNone, and the label edit then takes the name without a check.
NameCheck GetLabelEditCheck(QTV_BaseClass* item) {
  if (dynamic_cast<QTV_Object*>(item)) return NameCheck::kObject;
  if (dynamic_cast<QTV_MorphUnion*>(item)) return NameCheck::kMorph;
  if (dynamic_cast<QTV_SelectionUnion*>(item)) return NameCheck::kSelection;
  if (dynamic_cast<QTV_Material*>(item)) return NameCheck::kMaterial;
  if (dynamic_cast<QTV_Group2*>(item)) return NameCheck::kGroup;
  if (dynamic_cast<QTV_MapLayer*>(item)) return NameCheck::kMapLayer;
  if (dynamic_cast<QTV_MaterialMapSource*>(item)) return NameCheck::kMap;
  if (dynamic_cast<QTV_BrushTilePreset*>(item)) return NameCheck::kBrushTilePreset;
  if (dynamic_cast<QTV_ViewportPresetB*>(item)) return NameCheck::kViewportPreset;
  if (dynamic_cast<QTV_ToolPreset*>(item)) return NameCheck::kToolPreset;
  return NameCheck::kNone;
}

// Also finds the check for a folder, from the section it lives in: a folder whose topmost group is
// the material tree gets kMaterial. False, with the check set to kNone, for null, for a group
// without a parent and for a material channel.
bool GetNameCheckForItem(QTV_BaseClass* item, NameCheck& check) {
  check = NameCheck::kNone;
  if (!item) return false;
  QTV_TreeNode* top = nullptr;
  if (auto* group = dynamic_cast<QTV_TreeGroup*>(item)) {
    top = GetTopmostGroup(group);
    // A group that is its own topmost group is the section itself or stands outside the trees, so
    // there is no name check for it.
    if (top == group) return false;
  }
  const ManagerTrees trees = GetManagerTrees();
  // For an item that is no group, top stays null and this is false, so such an item is judged by
  // its class alone.
  auto in = [&](QTV_TreeGroup* tree) { return top && tree && top == tree; };
  // The first match wins. The channel branch leaves early with kNone, before the remaining classes
  // and trees are tried.
  if (dynamic_cast<QTV_Object*>(item) || in(trees.objects)) check = NameCheck::kObject;
  else if (dynamic_cast<QTV_BrushTilePreset*>(item) || in(trees.brushTilePresets)) check = NameCheck::kBrushTilePreset;
  else if (dynamic_cast<QTV_ViewportPresetB*>(item) || in(trees.viewportPresets)) check = NameCheck::kViewportPreset;
  else if (dynamic_cast<QTV_ToolPreset*>(item) || in(trees.toolPresets)) check = NameCheck::kToolPreset;
  else if (dynamic_cast<QTV_MorphUnion*>(item) || in(trees.morphs)) check = NameCheck::kMorph;
  else if (dynamic_cast<QTV_SelectionUnion*>(item) || in(trees.selections)) check = NameCheck::kSelection;
  else if (dynamic_cast<QTV_Material*>(item) || in(trees.materials)) check = NameCheck::kMaterial;
  else if (dynamic_cast<QTV_MaterialChannel*>(item)) return false;
  else if (dynamic_cast<QTV_DisplayGroup*>(item) || in(trees.displayGroups)) check = NameCheck::kDisplayGroup;
  else if (dynamic_cast<QTV_MaterialMapSource*>(item) || in(trees.maps)) check = NameCheck::kMap;
  else if (dynamic_cast<QTV_MapLayer*>(item) || in(trees.imageLayers)) check = NameCheck::kMapLayer;
  else if (dynamic_cast<QTV_Group2*>(item) || in(trees.groups)) check = NameCheck::kGroup;
  return check != NameCheck::kNone;
}

// ---------------------------------------------------------------------------
// Drop target

ManagerDropTarget::ManagerDropTarget(ManagerTreePanel* panel)
    : panel_(panel), composite_(new wxDataObjectComposite), files_(new wxFileDataObject) {
  // The program's own items first: a drag of them carries no file.
  composite_->Add(new wxCustomDataObject(GetManagerItemsDataFormat()), true);
  // The composite takes ownership of its parts and the drop target that of the composite. The
  // panel's two pointers are kept for reading and must not be deleted.
  composite_->Add(files_);
  SetDataObject(composite_);
}

wxDragResult ManagerDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) {
  // GetData() has to come first: it fills the composite, and only then is the received format
  // known.
  if (!GetData()) return wxDragNone;
  if (composite_->GetReceivedFormat() == GetManagerItemsDataFormat()) {
    // The dragged bytes are not read. The format alone says that the tree's selected items are
    // meant, and HandleDrop() takes them from the tree.
    panel_->HandleDrop(x, y, ManagerTreePanel::DropKind::kManagerItems);
    return defaultResult;
  }
  return OnDropFiles(x, y, files_->GetFilenames()) ? defaultResult : wxDragNone;
}

bool ManagerDropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) {
  // An empty list is refused, which OnData() reports as wxDragNone.
  if (names.empty()) return false;
  panel_->HandleDrop(x, y, ManagerTreePanel::DropKind::kFiles);
  return true;
}

// ---------------------------------------------------------------------------
// The panel

ManagerTreePanel::ManagerTreePanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}

// The tree is a child window and is destroyed later, by the base class. Its handlers must be gone
// before that, or an event of the dying tree would call into a panel whose own part no longer
// exists.
ManagerTreePanel::~ManagerTreePanel() { DisconnectTreeEvents(); }

void ManagerTreePanel::FreezeInterface() { FreezeAll(); }

void ManagerTreePanel::Refresh() {
  if (tree_) {
    // The items die with the old control, so the scroll position is kept as the object's ID, which
    // Update() can find again in the new tree. Zero stands for none.
    QTV_BaseClass* first = GetItemObject(tree_->GetFirstVisibleItem());
    firstVisibleId_ = first ? static_cast<int>(first->GetID()) : 0;
    // The old control was staged for deletion with the panel's children:
    // its handlers go now, so that nothing reaches this panel through it.
    DisconnectTreeEvents();
  }
  BaseWindowUtilitiesPanel::Refresh();
  ResetLayout();
  // The connected_ flag belongs to whichever control tree_ points to. It was cleared with the old
  // control above; if it were still set, ConnectTreeEvents() would return early and the new tree
  // would have no handlers.
  tree_ = CreateTreeCtrl(this, -1, wxPoint(0, 0), GetSize(), kTreeStyle);
  if (!tree_) return;
  // Whole-number division: an indent of 15 becomes 3.
  tree_->SetIndent(tree_->GetIndent() / 4);
  // Every rebuild deletes all items, one deletion event each; nothing here
  // reads them, so they stop at the tree instead of travelling up to the
  // main window.
  tree_->Bind(wxEVT_TREE_DELETE_ITEM, [](wxTreeEvent&) {});
  // The keys stay with the program's focus widget, where the hotkeys are
  // read: the tree is chosen with the mouse.
  tree_->SetCanFocus(false);
  // Filled first and sized afterwards; the fit changes nothing but the control's size.
  Update();
  FitTreeToPanel();
}

void ManagerTreePanel::FitTreeToPanel() {
  if (!tree_) return;
  const wxPoint at = tree_->GetPosition();
  const wxSize size = GetSize();
  // A panel smaller than the tree's offset would give a negative size, hence the lower bound of 0.
  // With a panel of 200 by 300 and the tree at (0, 20) the tree gets 200 by 280.
  tree_->SetSize(at.x, at.y, std::max(0, size.x - at.x), std::max(0, size.y - at.y));
}

void ManagerTreePanel::ConnectTreeEvents() {
  // The flag prevents a second binding, after which each event would run its handler twice.
  if (!tree_ || connected_) return;
  connected_ = true;
  tree_->Bind(wxEVT_LEFT_DCLICK, &ManagerTreePanel::OnLeftDoubleClick, this);
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, &ManagerTreePanel::OnSelectionChanged, this);
  tree_->Bind(wxEVT_TREE_ITEM_EXPANDED, &ManagerTreePanel::OnItemExpandedOrCollapsed, this);
  tree_->Bind(wxEVT_TREE_ITEM_COLLAPSED, &ManagerTreePanel::OnItemExpandedOrCollapsed, this);
  tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, &ManagerTreePanel::OnEndLabelEdit, this);
  tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &ManagerTreePanel::OnBeginLabelEdit, this);
  tree_->Bind(wxEVT_LEFT_DOWN, &ManagerTreePanel::OnLeftDown, this);
  tree_->Bind(wxEVT_LEFT_UP, &ManagerTreePanel::OnLeftUp, this);
  tree_->Bind(wxEVT_RIGHT_DOWN, &ManagerTreePanel::OnRightDown, this);
  tree_->Bind(wxEVT_TREE_BEGIN_DRAG, &ManagerTreePanel::OnBeginDrag, this);
  tree_->Bind(wxEVT_TREE_END_DRAG, &ManagerTreePanel::OnEndDrag, this);
}

// Mirrors ConnectTreeEvents(): Unbind() removes a handler when event, method and object match the
// binding, so a handler added there needs its line here too.
void ManagerTreePanel::DisconnectTreeEvents() {
  // Done even when nothing is connected: a click still waiting for its selection event is
  // forgotten, so that a later change made by the program is not taken for the user's.
  userClick_ = false;
  if (!tree_ || !connected_) return;
  connected_ = false;
  tree_->Unbind(wxEVT_LEFT_DCLICK, &ManagerTreePanel::OnLeftDoubleClick, this);
  tree_->Unbind(wxEVT_TREE_SEL_CHANGED, &ManagerTreePanel::OnSelectionChanged, this);
  tree_->Unbind(wxEVT_TREE_ITEM_EXPANDED, &ManagerTreePanel::OnItemExpandedOrCollapsed, this);
  tree_->Unbind(wxEVT_TREE_ITEM_COLLAPSED, &ManagerTreePanel::OnItemExpandedOrCollapsed, this);
  tree_->Unbind(wxEVT_TREE_END_LABEL_EDIT, &ManagerTreePanel::OnEndLabelEdit, this);
  tree_->Unbind(wxEVT_TREE_BEGIN_LABEL_EDIT, &ManagerTreePanel::OnBeginLabelEdit, this);
  tree_->Unbind(wxEVT_LEFT_DOWN, &ManagerTreePanel::OnLeftDown, this);
  tree_->Unbind(wxEVT_LEFT_UP, &ManagerTreePanel::OnLeftUp, this);
  tree_->Unbind(wxEVT_RIGHT_DOWN, &ManagerTreePanel::OnRightDown, this);
  tree_->Unbind(wxEVT_TREE_BEGIN_DRAG, &ManagerTreePanel::OnBeginDrag, this);
  tree_->Unbind(wxEVT_TREE_END_DRAG, &ManagerTreePanel::OnEndDrag, this);
}

// Null for an invalid item and for one without an object, such as a separator or a placeholder
// row, so callers use it to tell real items from filler.
QTV_BaseClass* ManagerTreePanel::GetItemObject(const wxTreeItemId& item) const {
  if (!tree_ || !item.IsOk()) return nullptr;
  // While the tree is built nothing goes: the items' objects as linked.
  if (updating_) return tree_->GetLinkedItem(item);
  // Outside a rebuild the ID is looked up instead of following the link, because the object may
  // have been deleted since the tree was built.
  const int id = tree_->GetIdForItem(item);
  return id > 0 ? QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)) : nullptr;
}

// Null also for an item that stands for something other than a group, such as a material; its
// children therefore have no parent group.
QTV_TreeGroup* ManagerTreePanel::GetTreeGroupForItem(const wxTreeItemId& item) const {
  QTV_BaseClass* object = GetItemObject(item);
  return KindOf(object).treeGroup ? dynamic_cast<QTV_TreeGroup*>(object) : nullptr;
}

// Appends the selected descendants, an item before its own descendants. The starting item itself
// is not tested, and the list is not cleared first.
void ManagerTreePanel::CollectSelectedItems(const wxTreeItemId& item, wxArrayTreeItemIds& items) const {
  if (!tree_ || !item.IsOk()) return;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(item, cookie); child.IsOk();
       child = tree_->GetNextChild(item, cookie)) {
    if (tree_->IsSelected(child)) items.Add(child);
    CollectSelectedItems(child, items);
  }
}

// Climbs until the parent is the root. For a member in a folder of a section the result is the
// section's item, a section gives itself, and the root or an invalid item gives an invalid one.
wxTreeItemId ManagerTreePanel::GetSectionOf(const wxTreeItemId& item) const {
  if (!tree_ || !item.IsOk()) return wxTreeItemId();
  const wxTreeItemId root = tree_->GetRootItem();
  wxTreeItemId at = item;
  while (at.IsOk() && at != root) {
    const wxTreeItemId parent = tree_->GetItemParent(at);
    if (parent == root) return at;
    at = parent;
  }
  return wxTreeItemId();
}

// ---- Rebuild ----

void ManagerTreePanel::Update() {
  if (!tree_) return;
  // Item handles of the former contents are worthless after the deletion below, so the old target
  // goes first. AddGroup() sets a new one if an item asks for it.
  scrollTarget_ = wxTreeItemId();
  FreezeInterface();
  // Deleting, selecting and expanding items raise tree events. With the handlers off, none of them
  // is mistaken for an action of the user.
  DisconnectTreeEvents();
  // From here on GetItemObject() follows the links, Link() gathers the open items, and
  // SyncSelectionToEngine() leaves the handlers off.
  updating_ = true;
  emptyLabel_ = FromUTF8(UIText(kEmptyText));

  // The managers bring their groups up to date before the trees are fetched and sorted; the other
  // way round the tree would show the former contents.
  QTV_UtilityManagerInterface::Get().RebuildObjectGroups();
  if (QTV_SelectionManager* selections = QTV_GetSelectionManager()) selections->ReconcileUnions();
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->RebuildMorphUnions();
  ManagerTrees trees = GetManagerTrees();
  // These three are shown by name. The image layers keep their stored order, in which a drop can
  // place a layer at a chosen position.
  for (QTV_TreeGroup* tree : {trees.objects, trees.selections, trees.morphs})
    if (tree) QTV_TreeGroup::SortByName(tree, true, true);

  tree_->DeleteAllItems();
  toExpand_.clear();
  const ManagerIconState icons;
  // Points to a local object, so it must be cleared before this method ends; ItemIcon() reads it
  // in the meantime.
  iconState_ = &icons;
  const wxTreeItemId root = tree_->AddRoot("root");
  int separators = 0;
  auto separator = [&] {
    const wxTreeItemId item = tree_->AppendItem(root, SeparatorLabel());
    // Five separators are made below and the first four are bold; the one after the hotkeys stays
    // plain.
    if (++separators <= 4) tree_->SetItemBold(item, true);
  };
  auto section = [&](QTV_TreeGroup* tree) {
    // The reversed order is read from the section's own group and passed down to all its
    // subgroups.
    if (tree) AddGroup(root, tree, PropertyTrue(tree, kDisplayReversed));
  };
  section(trees.objects);
  section(trees.materials);
  section(trees.maps);
  separator();
  section(trees.imageLayers);
  section(trees.displayGroups);
  separator();
  section(trees.morphs);
  section(trees.groups);
  separator();
  section(trees.selections);
  section(trees.brushTilePresets);
  section(trees.viewportPresets);
  section(trees.toolPresets);
  separator();
  if (QTV_HotkeyManager* hotkeys = Hotkeys()) hotkeys->UpdateManagerGroup();
  // The trees are fetched again, so that the hotkey group is the one left by the update just made.
  section(GetManagerTrees().hotkeys);
  separator();
  tree_->AppendItem(root, "");
  // From here ItemIcon() hands back the icon it is given.
  iconState_ = nullptr;

  // The open items opened once every item is in (each got its icon as it was added).
  for (const wxTreeItemId& item : toExpand_) tree_->Expand(item);
  // One walk for the selected items, which both read.
  wxArrayTreeItemIds selected;
  tree_->GetSelections(selected);
  UpdateDropTarget(selected);
  // Has to run while updating_ is still set: it then compares just the items in toExpand_ instead
  // of walking the whole tree.
  SyncSelectionToEngine(selected);
  toExpand_.clear();
  updating_ = false;
  // The handlers return once selection and expansion are settled, so the first event they see
  // comes from after the rebuild.
  ConnectTreeEvents();

  // An item that asked to be visible goes before the remembered scroll position. If that object is
  // gone as well, the view is left where it is.
  wxTreeItemId target = scrollTarget_;
  if (!target.IsOk() && firstVisibleId_) target = tree_->GetItemForId(firstVisibleId_);
  if (target.IsOk()) {
    // A frozen tree places no items, so it could not scroll: the finished
    // tree is thawed for the scroll and frozen again as it was.
    int freezes = 0;
    // Freezes nest, so they are counted: a tree frozen twice is thawed twice here and frozen twice
    // again after the scroll.
    for (; tree_->IsFrozen(); ++freezes) tree_->Thaw();
    tree_->ScrollTo(target);
    while (freezes-- > 0) tree_->Freeze();
  }
}

void ManagerTreePanel::AddGroup(const wxTreeItemId& parent, QTV_TreeGroup* group, bool reversed) {
  // Adds the group's item, then its subgroups, then its members, so in normal order the folders
  // stand above the members.
  if (!tree_ || !group) return;
  // The label made in the panel's buffer (the tree keeps its own copy);
  // nothing below reads it once the item is in.
  wxString& name = labelBuffer_;
  FromUTF8(group->GetName().c_str(), name);
  const wxTreeItemId item = tree_->AppendItem(
      parent, name,
      ItemIcon(group, GetTreeGroupForItem(parent), group->IsCollapsed() ? kIconGroupCollapsed : kIconGroupExpanded,
               name));
  // The object's flag decides what is selected after a rebuild; the control's former selection
  // went with its items.
  if (group->IsHighlighted()) {
    // Cleared before the selection, because this method can also run with the handlers connected,
    // and OnSelectionChanged() would then treat the event as a click.
    userClick_ = false;
    tree_->SelectItem(item);
  }
  // The link must exist before the subgroups are added: each of them finds its parent group
  // through this item.
  Link(item, group);
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    AddGroup(item, dynamic_cast<QTV_TreeGroup*>(child), reversed);
  // The list itself: nothing below changes it (a queue would copy it for every group).
  const QTV_List<QTV_BaseClass*>& members = group->GetMembers();
  // Null entries are passed over, so the position in the list need not equal the position in the
  // tree.
  for (size_t at = 0; at < members.size(); ++at) {
    QTV_BaseClass* member = members[at];
    if (!member) continue;
    QTV_CheckItem(member, typeid(QTV_TreeGroup), "AddGroup");
    if (PropertyTrue(member, kHiddenFromManager)) continue;
    // Every label as UTF-8, the reversed trees' members too (made in the
    // panel's buffer: the tree keeps its own copy).
    wxString& label = labelBuffer_;
    FromUTF8(member->GetName().c_str(), label);
    // A material shows its own open or closed icon (AddItemChildren).
    QTV_Material* material = AsMaterial(member);
    const int icon = material ? (material->IsCollapsed() ? kIconMaterialCollapsed : kIconMaterialExpanded)
                              : ItemIcon(member, group, -1, label);
    // Inserting at the front turns the stored order A, B, C into C, B, A, and puts the members
    // above the subgroups, which were added before them.
    const wxTreeItemId memberItem =
        reversed ? tree_->InsertItem(item, 0, label, icon) : tree_->AppendItem(item, label, icon);
    if (member->IsHighlighted()) {
      userClick_ = false;
      tree_->SelectItem(memberItem);
    }
    if (PropertyTrue(member, kEnsureVisible)) {
      // Removed at once, so that the next rebuild does not scroll there again.
      member->RemoveCustomProperty(kEnsureVisible);
      // Scrolls to the row above the item, so that it does not stick to the upper edge: the
      // previous sibling, else the parent. If several items ask, the last one added wins.
      wxTreeItemId target = tree_->GetPrevSibling(memberItem);
      if (!target.IsOk()) target = tree_->GetItemParent(memberItem);
      if (!target.IsOk()) target = memberItem;
      scrollTarget_ = target;
    }
    // Linked before its children are added: AddItemChildren() compares the item with the last
    // entry that Link() may have put into toExpand_.
    Link(memberItem, member);
    AddItemChildren(memberItem, member);
  }
  // Also true for a group whose members are all hidden. The placeholder has no object, so clicks
  // on it are ignored.
  if (!tree_->ItemHasChildren(item)) {
    // Made once at the start of an update, and for a group added outside one.
    if (!updating_) emptyLabel_ = FromUTF8(UIText(kEmptyText));
    tree_->AppendItem(item, emptyLabel_, ItemIcon(nullptr, group, -1, emptyLabel_));
  }
}

// Ties the item to its object and, during a rebuild, notes whether it should be open. The
// expansion waits until the tree is complete, since an item cannot open before it has children.
void ManagerTreePanel::Link(const wxTreeItemId& item, QTV_BaseClass* object) {
  tree_->LinkItem(item, object);
  if (!updating_ || !object || static_cast<int>(object->GetID()) <= 0) return;
  if (!object->IsCollapsed() && IsExpandable(object)) toExpand_.push_back(item);
}

// Without a snapshot, that is outside a rebuild, the given icon stands, and a later
// UpdateItemIcons() has to settle it.
int ManagerTreePanel::ItemIcon(QTV_BaseClass* object, QTV_TreeGroup* parent, int icon, const wxString& label) const {
  if (!iconState_) return icon;
  if (object && static_cast<int>(object->GetID()) <= 0) object = nullptr;  // as it would be looked up
  return iconState_->IconFor(object, parent, icon, IsLabelled(label));
}

// Does nothing for items other than materials, so AddGroup() can call it for each member.
void ManagerTreePanel::AddItemChildren(const wxTreeItemId& item, QTV_BaseClass* object) {
  QTV_Material* material = AsMaterial(object);
  if (!material || !tree_) return;
  // Must precede the expansion: without the property a material does not count as expandable, and
  // its open state would be neither restored nor stored.
  if (!PropertyTrue(material, kExpandable)) material->SetCustomPropertyBool(kExpandable, true);
  // A material that gets the property here was not expandable when Link() looked at it, so it is
  // queued now. If Link() did queue it, it is the last entry, and the comparison prevents a second
  // one.
  if (updating_ && !material->IsCollapsed() && static_cast<int>(material->GetID()) > 0 &&
      (toExpand_.empty() || toExpand_.back() != item))
    toExpand_.push_back(item);  // expandable only now
  const int icon = material->IsCollapsed() ? kIconMaterialCollapsed : kIconMaterialExpanded;
  if (tree_->GetItemImage(item) != icon) tree_->SetItemImage(item, icon);
  // The channels' group: the material's item, which stands for no group.
  QTV_TreeGroup* const parent = GetTreeGroupForItem(item);
  for (const QTV_SafePtr<QTV_MaterialChannel>& entry : material->GetChannels()) {
    QTV_MaterialChannel* channel = entry.Raw();
    if (!channel) continue;
    QTV_CheckItem(channel, typeid(QTV_Material), "AddItemChildren");
    wxString& label = labelBuffer_;
    FromUTF8(channel->GetName().c_str(), label);
    Link(tree_->AppendItem(item, label, ItemIcon(channel, parent, -1, label)), channel);
  }
}

// Carries the flags from the objects to the tree, the opposite way to StoreItemStates(). It starts
// with the item's children; the item itself is left as it is. Events raised on the way write back
// the same flag.
void ManagerTreePanel::ApplyCollapsedStates(const wxTreeItemId& item) {
  if (!tree_) return;
  FreezeInterface();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(item, cookie); child.IsOk();
       child = tree_->GetNextChild(item, cookie)) {
    QTV_BaseClass* object = GetItemObject(child);
    if (object && IsExpandable(object)) {
      if (object->IsCollapsed())
        tree_->Collapse(child);
      else
        tree_->Expand(child);
    }
    if (tree_->ItemHasChildren(child)) ApplyCollapsedStates(child);
  }
}

void ManagerTreePanel::UpdateItemIcons(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return;
  FreezeInterface();
  // One snapshot serves the whole walk, so every icon is judged against the same current items.
  UpdateItemIcons(item, ManagerIconState());
}

void ManagerTreePanel::UpdateItemIcons(const wxTreeItemId& item, const ManagerIconState& state) {
  // The hidden root has no icon to set, but its children are still visited.
  if (item != tree_->GetRootItem()) {
    QTV_BaseClass* object = GetItemObject(item);
    const int shown = tree_->GetItemImage(item);
    // A first try without label and parent, which is enough for most kinds and spares two queries
    // per item.
    int icon = state.IconFor(object, nullptr, shown, false);
    // A second try in two cases: a negative icon, where the label decides between 0 and none, and
    // a map layer, whose current mark needs the parent group.
    if (icon < 0 || KindOf(object).mapLayer) {
      // The label and the parent only when they matter.
      const wxString label = tree_->GetItemText(item);
      icon = state.IconFor(object, GetTreeGroupForItem(tree_->GetItemParent(item)), shown, IsLabelled(label));
    }
    if (icon != shown) tree_->SetItemImage(item, icon);
  }
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(item, cookie); child.IsOk();
       child = tree_->GetNextChild(item, cookie))
    UpdateItemIcons(child, state);
}

void ManagerTreePanel::SyncSelectionToEngine() {
  if (!tree_) return;
  wxArrayTreeItemIds selected;
  tree_->GetSelections(selected);
  SyncSelectionToEngine(selected);
}

// Takes its own copy of the list, because the root may be removed from it below.
void ManagerTreePanel::SyncSelectionToEngine(wxArrayTreeItemIds selected) {
  if (!tree_) return;
  FreezeInterface();
  // The handlers stay off while the flags are written. During a rebuild Update() connects them
  // itself, later.
  DisconnectTreeEvents();
  QTV_UtilityManagerInterface& utility = QTV_UtilityManagerInterface::Get();
  // The list of inspected items is replaced as a whole; with nothing selected it ends up empty.
  utility.ClearInspectedItems();
  // The toolkit's list of the selected items, in the order of a walk (depth
  // first, an item before its descendants), the root left out.
  if (!selected.empty() && selected[0] == tree_->GetRootItem()) selected.RemoveAt(0);
  // The first selected item that is no group and whose topmost group can remember it is recorded
  // there; later ones are inspected too but not recorded.
  bool currentRecorded = false;
  for (const wxTreeItemId item : selected) {
    QTV_BaseClass* object = GetItemObject(item);
    if (!object || object->GetID() == 0) continue;
    if (!currentRecorded && !dynamic_cast<QTV_TreeGroup*>(object)) {
      if (QTV_TreeGroup* parent = GetTreeGroupForItem(tree_->GetItemParent(item))) {
        if (auto* top = dynamic_cast<QTV_TopTreeGroup*>(GetTopmostGroup(parent))) {
          top->SetLastHighlighted(object->GetID());
          currentRecorded = true;
        }
      }
    }
    // Folders are added as well, not just members.
    utility.AddInspectedItem(object->GetID());
  }
  if (updating_) {
    // The items just built show their objects' states: each is selected
    // when its object is highlighted, and open when its object is an open
    // expandable one (toExpand_). Only an item that would not open (it has
    // no children) differs; its object is stored as closed, as a walk over
    // the tree would store it.
    for (const wxTreeItemId& item : toExpand_)
      if (!tree_->IsExpanded(item))
        if (QTV_BaseClass* object = GetItemObject(item)) StoreItemState(item, object);
  } else {
    // After a user's action any item may have been opened, closed or deselected, so every one is
    // compared.
    StoreItemStates(tree_->GetRootItem());
  }
  if (!updating_) ConnectTreeEvents();
}

void ManagerTreePanel::StoreItemState(const wxTreeItemId& item, QTV_BaseClass* object) {
  object->SetHighlighted(tree_->IsSelected(item));
  // The kind is asked only when the flag would change.
  const bool collapsed = !tree_->IsExpanded(item);
  // Items that cannot open look collapsed to the tree, which says nothing about them, so their
  // flag is left alone.
  if (object->IsCollapsed() != collapsed && IsExpandable(object)) object->SetCollapsed(collapsed);
}

// Includes the starting item. One without an object is passed over, while its children are still
// visited.
void ManagerTreePanel::StoreItemStates(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return;
  if (QTV_BaseClass* object = GetItemObject(item)) StoreItemState(item, object);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(item, cookie); child.IsOk();
       child = tree_->GetNextChild(item, cookie))
    StoreItemStates(child);
}

void ManagerTreePanel::DeselectSubtree(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return;
  if (tree_->IsSelected(item)) {
    // Deselecting raises a selection event too. With the flag down OnSelectionChanged() returns at
    // once and does not start over for each item.
    userClick_ = false;
    tree_->SelectItem(item, false);
  }
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(item, cookie); child.IsOk();
       child = tree_->GetNextChild(item, cookie)) {
    if (tree_->IsSelected(child)) {
      userClick_ = false;
      tree_->SelectItem(child, false);
    }
    DeselectSubtree(child);
  }
}

void ManagerTreePanel::UpdateDropTarget() {
  if (!tree_) return;
  wxArrayTreeItemIds selected;
  tree_->GetSelections(selected);
  UpdateDropTarget(selected);
}

void ManagerTreePanel::UpdateDropTarget(const wxArrayTreeItemIds& selected) {
  if (!tree_) return;
  // The first selected item must stand for an object, otherwise the tree accepts no drops. The
  // window owns its drop target and deletes the former one, so a new one is made each time.
  if (!selected.empty() && GetItemObject(selected[0]))
    tree_->SetDropTarget(new ManagerDropTarget(this));
  else
    tree_->SetDropTarget(nullptr);
}

// True means the click is used up: OnLeftDown() then keeps it from the tree, and the selection
// stays as it was.
bool ManagerTreePanel::CycleStateAtIcon(const wxTreeItemId& item) {
  if (auto* group = dynamic_cast<QTV_DisplayGroup*>(GetItemObject(item)); group && tree_) {
    // The layer manager cycles it, the highlighted groups along when it is
    // highlighted ("All Polygons" takes every user group along).
    QTV_LayerManagerInterface::Get().CycleLayerState(group, group->IsHighlighted());
    UpdateItemIcons(tree_->GetRootItem());
    return true;
  }
  auto* layer = dynamic_cast<QTV_MapLayer*>(GetItemObject(item));
  if (!layer || !tree_) return false;
  // Visible, locked, hidden, visible; a highlighted layer takes the other
  // highlighted layers of its tree along.
  const int32_t next = (layer->State + 1) % 3;
  std::vector<QTV_MapLayer*> layers = {layer};
  if (layer->IsHighlighted())
    if (QTV_TreeGroup* parent = GetTreeGroupForItem(tree_->GetItemParent(item)))
      if (QTV_TreeNode* top = GetTopmostGroup(parent)) {
        // The collected list is owned here and freed at the end of the block; the items in it are
        // not.
        std::unique_ptr<QTV_List<QTV_BaseClass*>> members(QTV_TreeGroup::CollectNodes(top, false, true, true));
        for (QTV_BaseClass* member : *members)
          if (auto* other = dynamic_cast<QTV_MapLayer*>(member); other && other != layer) layers.push_back(other);
      }
  for (QTV_MapLayer* each : layers) {
    each->State = next;
    each->OnLayerChanged();
  }
  // Sent once, after every layer has its new state, so that nothing is redrawn from a half-changed
  // set.
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  UpdateItemIcons(tree_->GetRootItem());
  return true;
}

// ---- Handlers ----

void ManagerTreePanel::OnLeftDown(wxMouseEvent& event) {
  if (!tree_) return;
  int flags = 0;
  const wxTreeItemId item = tree_->HitTest(event.GetPosition(), flags);
  // Returns without Skip(), so the tree does not see the click and separators and placeholder rows
  // cannot be selected.
  if (item.IsOk() && !GetItemObject(item)) return;
  if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEMICON) && CycleStateAtIcon(item)) return;
  // Set before the event goes on to the tree, whose own handling raises the selection event that
  // reads this flag.
  userClick_ = true;
  // CanBeginDrag() measures its delay from here.
  dragStopwatch_.Start();
  event.Skip();
}

void ManagerTreePanel::OnLeftDoubleClick(wxMouseEvent& event) {
  // Skipped first, so that the tree gets its double click whichever way this method returns.
  event.Skip();
  if (!tree_) return;
  int flags = 0;
  QTV_BaseClass* object = GetItemObject(tree_->HitTest(event.GetPosition(), flags));
  App* app = App::Get();
  if (!app) return;
  // Items that can be inspected bring up the inspector window; others lead to their layer row. A
  // double click beside the items finds no object.
  if (ItemInspectorWindow::CanInspect(object)) {
    if (ItemInspectorWindow* inspector = app->GetItemInspectorWindow()) inspector->ShowWindow();
  } else if (object) {
    app->ShowLayerRowOfItem(object);
  }
}

// The event is not skipped, so a right click opens the menu without changing the selection.
void ManagerTreePanel::OnRightDown(wxMouseEvent& event) {
  if (!tree_) return;
  int flags = 0;
  const wxPoint at = event.GetPosition();
  // A position with both coordinates negative, such as (-1, -1), stands for no place in the tree,
  // so no item is looked for.
  const wxTreeItemId item = at.x < 0 && at.y < 0 ? wxTreeItemId() : tree_->HitTest(at, flags);
  if (item.IsOk()) {
    if (QTV_BaseClass* object = GetItemObject(item)) ShowManagerContextMenu(this, object);
    return;
  }
  // A click on empty ground ends here. What is left is an event without a place, for which the
  // menu of the first inspected item is shown.
  if (at.x >= 0 || at.y >= 0) return;
  int32_t others = 0, groups = 0, total = 0;
  if (QTV_BaseClass* first = QTV_UtilityManagerInterface::Get().CountInspectedItems(others, groups, total))
    ShowManagerContextMenu(this, first);
}

void ManagerTreePanel::OnSelectionChanged(wxTreeEvent& event) {
  // Used once per click: the flag falls here, so selection changes that follow from this one are
  // ignored.
  if (!tree_ || !userClick_) return;
  userClick_ = false;
  FreezeInterface();
  const wxTreeItemId item = event.GetItem();
  if (item.IsOk() && tree_->IsSelected(item)) {
    // Keeps the selection within one section: choosing a material drops selected objects.
    // HandleDrop() likewise refuses items from another section.
    const wxTreeItemId section = GetSectionOf(item);
    const wxTreeItemId root = tree_->GetRootItem();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree_->GetFirstChild(root, cookie); child.IsOk();
         child = tree_->GetNextChild(root, cookie))
      if (child != section) DeselectSubtree(child);
  }
  wxArrayTreeItemIds selected;
  // Only a single selection changes what is current; with several items selected, the current
  // object, union, layer and group stay.
  if (item.IsOk() && tree_->GetSelections(selected) == 1) {
    QTV_BaseClass* object = GetItemObject(item);
    if (auto* sceneObject = dynamic_cast<QTV_Object*>(object)) {
      QTV_ObjectManager* objects = QTV_GetObjectManager();
      // Compared first, so that a click on the current object does not set it again or walk the
      // tree for icons. The other kinds do the same.
      if (objects && objects->GetCurrentObjectID() != sceneObject->GetID()) {
        objects->SetCurrentObject(sceneObject);
        UpdateItemIcons(tree_->GetRootItem());
      }
    } else if (auto* morph = dynamic_cast<QTV_MorphUnion*>(object)) {
      QTV_MorphManager* morphs = QTV_GetMorphManager();
      if (morphs && morphs->GetCurrentMorphUnionID() != morph->GetID()) {
        morphs->ActivateMorphUnion(morph);
        UpdateItemIcons(tree_->GetRootItem());
      }
    } else if (auto* layer = dynamic_cast<QTV_MapLayer*>(object)) {
      // The current layer is kept per top group, so without one there is nothing to set.
      QTV_LayerGroup* top = QTV_LayerGroup::GetTopGroup(GetTreeGroupForItem(tree_->GetItemParent(item)));
      if (top && QTV_LayerGroup::GetCurrentMapLayer(top) != layer) {
        QTV_LayerGroup::SetCurrentLayer(top, layer);
        QTV_MapManagerInterface::Get().OnImageLayersChanged();
        UpdateItemIcons(tree_->GetRootItem());
        if (MainWindow* main = MainWindow::Get()) main->RebuildImageLayerPanels();
      }
    } else if (auto* group = dynamic_cast<QTV_DisplayGroup*>(object)) {
      QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
      if (layers.GetCurrentDisplayGroup() != group) {
        layers.SetCurrentDisplayGroup(group, true);
        UpdateItemIcons(tree_->GetRootItem());
      }
    }
  }
  // Comes after the change of the current item and the deselection, so that what is stored is the
  // final selection.
  SyncSelectionToEngine();
  UpdateDropTarget();
}

void ManagerTreePanel::OnItemExpandedOrCollapsed(wxTreeEvent& event) {
  if (!tree_) return;
  const wxTreeItemId item = event.GetItem();
  QTV_BaseClass* object = GetItemObject(item);
  // A row without an object has no state to keep.
  if (!object) return;
  // Read from the tree, since one handler serves both events.
  const bool collapsed = !tree_->IsExpanded(item);
  // A group keeps its open icon in the separate expanded slot, which the tree shows while the item
  // is open. A material has one icon, replaced on each change.
  if (dynamic_cast<QTV_TreeGroup*>(object)) {
    object->SetCollapsed(collapsed);
    if (collapsed)
      tree_->SetItemImage(item, kIconGroupCollapsed);
    else
      tree_->SetItemImage(item, kIconGroupExpanded, wxTreeItemIcon_Expanded);
  } else if (PropertyTrue(object, kExpandable)) {
    object->SetCollapsed(collapsed);
    tree_->SetItemImage(item, collapsed ? kIconMaterialCollapsed : kIconMaterialExpanded);
  }
}

void ManagerTreePanel::OnBeginLabelEdit(wxTreeEvent& event) {
  if (PropertyTrue(GetItemObject(event.GetItem()), kNoRename)) event.Veto();
}

void ManagerTreePanel::OnEndLabelEdit(wxTreeEvent& event) {
  const wxString label = event.GetLabel();
  // A veto keeps the old label. An emptied label is treated like a cancelled edit, with no
  // message.
  if (label.empty() || event.IsEditCancelled()) {
    event.Veto();
    return;
  }
  QTV_BaseClass* object = GetItemObject(event.GetItem());
  if (!object) return;
  const std::string name = ToUTF8String(label);
  const NameCheck check = GetLabelEditCheck(object);
  // kNone must be tested first, since RunNameCheck() answers false for it and the name would be
  // refused.
  if (check != NameCheck::kNone && !RunNameCheck(check, name.c_str(), object, nullptr)) {
    QTV_OS::ShowMessage(UIText(kNameInUseText), name.c_str());
    event.Veto();
    return;
  }
  // The typed text is the name, never a format.
  object->SetName("%s", name.c_str());
}

// Alt, Control and Shift block a drag, as does a start too soon: 0.03 seconds after the press is
// refused, 0.06 is accepted.
bool ManagerTreePanel::CanBeginDrag() const {
  if (dragStopwatch_.GetSeconds() < kDragDelaySeconds) return false;
  return !QTV_OS::IsAltKeyDown() && !QTV_OS::IsControlKeyDown() && !QTV_OS::IsShiftKeyDown();
}

void ManagerTreePanel::OnBeginDrag(wxTreeEvent&) {
  if (!tree_ || !CanBeginDrag()) return;
  wxArrayTreeItemIds selected;
  tree_->GetSelections(selected);
  const wxTreeItemId root = tree_->GetRootItem();
  // One selected section or separator, a direct child of the root, stops the whole drag.
  for (const wxTreeItemId item : selected)
    if (tree_->GetItemParent(item) == root) return;
  // The program's own format: the drop takes the selected items, never a file.
  wxCustomDataObject data(GetManagerItemsDataFormat());
  // A single byte, so that the data is not empty; its value is not read on the drop.
  const char marker = 0;
  data.SetData(1, &marker);
  // The source refers to the data object and both live on the stack, so the drag has to be over
  // when RunDragAndDrop() returns.
  wxDropSource source(data, this);
  if (App* app = App::Get()) app->RunDragAndDrop(source);
}

// ---- Drop ----

void ManagerTreePanel::HandleDrop(int x, int y, DropKind kind) {
  FreezeInterface();
  if (!tree_) return;
  int flags = 0;
  const wxTreeItemId target = tree_->HitTest(wxPoint(x, y), flags);
  if (!target.IsOk()) {
    QTV_PostEvent(eEventUpdateInterface);
    return;
  }
  // Dropping a selection on one of its own items changes nothing.
  if (tree_->IsSelected(target)) return;
  const wxTreeItemId section = GetSectionOf(target);
  QTV_BaseClass* object = GetItemObject(target);
  if (!object) {
    QTV_PostEvent(eEventUpdateInterface);
    return;
  }
  if (!IsInMovableTree(object)) {
    QTV_OS::Beep();
    return;
  }
  // Dropped on a group, the items go into it; dropped on a member, they go into that member's
  // group.
  QTV_TreeGroup* destination = dynamic_cast<QTV_TreeGroup*>(object);
  // -1 means append. Only a map layer as target gives a position, because the order of layers
  // counts.
  int index = -1;
  if (!destination) {
    destination = GetTreeGroupForItem(tree_->GetItemParent(target));
    if (!destination) return;
    if (dynamic_cast<QTV_MapLayer*>(object)) {
      int position = 0;
      for (auto members = destination->GetMembers().GetParsingQueue<QTV_BaseClass>(); !members.empty();
           members.pop_front(), ++position)
        if (static_cast<QTV_BaseClass*>(members) == object) {
          index = position;
          break;
        }
    }
  }
  // Tested again, since the destination may be the parent of the item that was tested above.
  if (!IsInMovableTree(destination)) {
    QTV_OS::Beep();
    return;
  }
  const bool reversed = PropertyTrue(destination, kDisplayReversed);

  if (kind == DropKind::kManagerItems) {
    wxArrayTreeItemIds selected;
    tree_->GetSelections(selected);
    // Copied out of the toolkit's array, so that the order can be turned round below.
    std::vector<wxTreeItemId> items(selected.begin(), selected.end());
    for (const wxTreeItemId& item : items)
      if (GetSectionOf(item) != section) {
        QTV_OS::Beep();
        return;
      }
    // The tree shows such a group backwards. With stored order A, B, C, the selected rows C, B
    // become B, C here and keep their stored order.
    if (reversed) std::reverse(items.begin(), items.end());

    // Every dragged item first: an item that moves with a selected ancestor
    // is left out, and a folder dropped into itself or its own subtree
    // refuses the whole drop before anything moves.
    struct Move {
      QTV_BaseClass* object;
      QTV_TreeGroup* from;  // the member's group; null for a folder
    };
    std::vector<Move> moves;
    const wxTreeItemId root = tree_->GetRootItem();
    for (const wxTreeItemId& item : items) {
      // Its folder takes it along. Moving it on its own as well would pull it out of that folder.
      bool underSelected = false;
      for (wxTreeItemId up = tree_->GetItemParent(item); up.IsOk() && up != root; up = tree_->GetItemParent(up))
        if (tree_->IsSelected(up)) underSelected = true;
      if (underSelected) continue;
      QTV_BaseClass* moved = GetItemObject(item);
      if (!moved) continue;
      if (auto* folder = dynamic_cast<QTV_TreeGroup*>(moved)) {
        // Would make the folder its own ancestor. The list of moves is still untouched by any
        // change to the trees, so leaving here changes nothing.
        if (folder == destination || QTV_TreeNode::IsDescendant(folder, destination)) {
          QTV_OS::Beep();
          return;
        }
        moves.push_back({moved, nullptr});
      } else {
        QTV_TreeGroup* from = GetTreeGroupForItem(tree_->GetItemParent(item));
        // An item whose parent is no group, such as a material's channel, has nothing to be
        // removed from and is left out.
        if (from) moves.push_back({moved, from});
      }
    }
    for (const Move& move : moves) {
      if (!move.from) {
        auto* folder = dynamic_cast<QTV_TreeGroup*>(move.object);
        // Detached first, so that the folder does not hang in two places. Folders go through
        // AddChild() and ignore the position, which is for members.
        folder->Detach();
        destination->AddChild(folder);
        continue;
      }
      move.from->RemoveMember(move.object);
      QTV_List<QTV_BaseClass*>& into = destination->GetMembers();
      if (index < 0) {
        destination->AddMember(move.object);
      } else {
        // The member list is changed directly here instead of through AddMember(), so the tree
        // lock is taken for the insertion.
        ThreadLockerGuard guard(&QTV_TreeGroup::GetTreeLock());
        // Removing a member of the same group shortens the list, so the position may lie past its
        // end. Dropping A and B on C in A, B, C starts at 2: A gives B, C, A and position 3, then
        // removing B leaves two members, 3 is cut to 2, and the result is C, A, B.
        const int at = std::clamp(index, 0, static_cast<int>(into.size()));
        into.insert(into.begin() + at, move.object);
        // The next item goes behind this one, which keeps the dragged items in their order.
        index = at + 1;
      }
    }
    // Only the image layers need this, once after all moves, since their order and grouping affect
    // the maps and viewports.
    if (dynamic_cast<QTV_MapLayerGroup*>(GetTopmostGroup(destination))) {
      QTV_MapManagerInterface::Get().OnImageLayersChanged();
      QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
    }
  }
  // The control still shows the old arrangement at this point; the posted event asks for the
  // update instead of rebuilding the tree in the middle of the drop.
  QTV_PostEvent(eEventUpdateInterface);
}

}  // namespace QTV::GUI
