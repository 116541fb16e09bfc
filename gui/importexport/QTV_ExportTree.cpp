/*
 * Builds a tree control out of engine group trees and lets the user mark what an export takes. The
 * roots and both property names are set first, then Update turns the roots into items through
 * AddTreeNode and AddItem. Marks and expanded states live as bool properties on the engine
 * objects, not in the control, so a rebuild can throw all items away and draw them again from the
 * objects. Mouse presses and menu commands go from a tree item back to its object through
 * GetObjectOfItem, write the property there and then refresh the icon.
 */
#include "importexport/QTV_ExportTree.h"

#include <wx/menu.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "base/QTV_Errors.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MaterialManager.h"
#include "menus/QTV_MenuDispatch.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "presets/QTV_PresetManager.h"
#include "selections/QTV_SelectionManager.h"

namespace QTV::GUI {

namespace {

// The root is hidden, so the groups under it look like top-level items; wxTR_LINES_AT_ROOT is what
// still gives them their expand buttons.
constexpr long kExportTreeStyle =
    wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE;
constexpr int kTreeFontPixels = 13;
// Goes with writes of the export mark only; SetGroupExpanded stores the expanded state without it.
constexpr int32_t kSavedFlag = CustomPropertyFlag_Saved;
// The tree image list's icons (as TreeCtrl's icon setters use them).
constexpr int kIconChecked = 14, kIconUnchecked = 15;
constexpr int kIconOpenFolder = 4, kIconClosedFolder = 2;
constexpr int kIconMark = 16, kIconNoMark = 17;

// A node that fails the cast gets an empty label. The result points into the string behind
// GetName, so it has to be used at once, as AddTreeNode does.
const char* NodeName(QTV_TreeNode* node) {
  auto* named = dynamic_cast<QTV_BaseClassA*>(node);
  return named ? named->GetName().c_str() : "";
}

}  // namespace

ExportTreeCtrl::ExportTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
  Create(parent, id, pos, size, kExportTreeStyle, wxDefaultValidator, "exportTreeCtrl");
  AttachToWindow(this);
  if (App::Get()) App::Get()->ApplyThemeToTextControl(this);
  SetFontPixelHeight(this, kTreeFontPixels);
  // AssignImageList, unlike SetImageList, makes the control the owner that deletes the list.
  AssignImageList(BuildTreeImageList());
  AddRoot("root");
  Bind(wxEVT_LEFT_DOWN, &ExportTreeCtrl::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, [](wxMouseEvent& event) { event.Skip(); });
  Bind(wxEVT_RIGHT_DOWN, &ExportTreeCtrl::OnRightDown, this);
  Bind(wxEVT_TREE_ITEM_COLLAPSING, [this](wxTreeEvent& event) { SetGroupExpanded(event, false); });
  Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) { SetGroupExpanded(event, true); });
}

// Appends to the roots without clearing them, so a second call would show each tree twice. The
// order here is the order on screen, and nothing appears until Update runs.
void ExportTreeCtrl::AddAllAssetRoots() {
  std::vector<QTV_TreeNode*> roots;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) roots.push_back(objects->GetObjectTree());
  roots.push_back(QTV_MapManagerInterface::Get().GetMapTree());
  if (QTV_MaterialManager* materials = QTV_GetMaterialManager()) roots.push_back(&materials->GetMaterialsGroup());
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) roots.push_back(morphs->GetUnionTree());
  roots.push_back(QTV_MapManagerInterface::Get().GetImageLayerGroup());
  if (QTV_SelectionManager* selections = QTV_GetSelectionManager()) roots.push_back(selections->GetPresetTree());
  if (QTV_PresetManager* presets = QTV_PresetManager::GetActive()) {
    roots.push_back(presets->GetToolPresets());
    roots.push_back(presets->GetBrushTilePresets());
    roots.push_back(presets->GetViewportPresets());
  }
  for (QTV_TreeNode* root : roots)
    if (root) AddRootNode(root);
}

// An id of zero or below counts as no link and gives null, so callers test the result before using
// it.
QTV_BaseClass* ExportTreeCtrl::GetObjectOfItem(const wxTreeItemId& item) const {
  const int id = GetIdForItem(item);
  return id > 0 ? QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)) : nullptr;
}

void ExportTreeCtrl::Update() {
  if (selectedPropertyName_.empty()) QTV_ThrowError("%s", "selectedPropertyName not set in ExportTreeCtrl");
  if (expandedPropertyName_.empty()) QTV_ThrowError("%s", "expandedPropertyName not set in ExportTreeCtrl");
  if (rebuilding_) return;
  // Expand and Collapse below raise the same events as a user's click. While this flag is set,
  // SetGroupExpanded ignores them and the stored states are not written back in the middle of a
  // rebuild.
  rebuilding_ = true;
  const wxTreeItemId root = GetRootItem();
  Freeze();
  // Any wxTreeItemId kept from before this call is stale afterwards.
  DeleteAllItems();
  // The toolkit's DeleteAllItems takes the hidden root along.
  const wxTreeItemId top = root.IsOk() && GetRootItem().IsOk() ? GetRootItem() : AddRoot("root");
  for (QTV_TreeNode* node : roots_) AddTreeNode(node, top, true);
  Thaw();
  rebuilding_ = false;
}

// With onlyThis the loop ends after one node, which keeps a root's siblings out of the tree. For a
// root with child groups A and B, Update adds the root alone, then the recursion starts at A with
// onlyThis false and reaches B through GetNextSibling.
void ExportTreeCtrl::AddTreeNode(QTV_TreeNode* node, const wxTreeItemId& parent, bool onlyThis) {
  for (; node; node = onlyThis ? nullptr : node->GetNextSibling()) {
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    auto* properties = dynamic_cast<QTV_BaseClass*>(node);
    // The icon goes with the item: setting it afterwards measures the item again.
    const bool boxIcon = !markTopGroups_ || node->GetParent();
    // With markTopGroups_ on, a node without a parent shows its export mark (icon 16 or 17). Other
    // nodes show their expanded state as a folder (icon 4 or 2).
    const bool on = properties && properties->GetCustomPropertyBool(boxIcon ? expandedPropertyName_ : selectedPropertyName_);
    const int icon = boxIcon ? (on ? kIconOpenFolder : kIconClosedFolder) : (on ? kIconMark : kIconNoMark);
    const wxTreeItemId item = AppendItem(parent, wxString::FromUTF8(NodeName(node)), icon);
    if (group) LinkItem(item, group);
    if (group)
      for (QTV_BaseClass* member : group->GetMembers())
        if (member && member->IsIntact()) AddItem(member, item);
    if (QTV_TreeNode* child = node->GetFirstChild()) AddTreeNode(child, item, false);
    // Comes after the members and child groups are added, because an item without children cannot
    // be expanded.
    if (properties && properties->GetCustomPropertyBool(expandedPropertyName_))
      Expand(item);
    else
      Collapse(item);
  }
}

void ExportTreeCtrl::AddItem(QTV_BaseClass* object, const wxTreeItemId& parent) {
  static const std::string kHidden = "HIDDEN_FROM_MANAGER";
  // Returning here drops a hidden object together with everything below it, as its children are
  // only visited further down.
  if (!object || object->GetCustomPropertyBool(kHidden)) return;
  const std::string& name = object->GetName();
  const int icon = object->GetCustomPropertyBool(selectedPropertyName_) ? kIconChecked : kIconUnchecked;
  const wxTreeItemId item = AppendItem(parent, wxString::FromUTF8(name.data(), name.size()), icon);
  LinkItem(item, object);
  const int32_t count = object->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    QTV_BaseClass* child = object->GetChild(i).Raw();
    if (child && child->IsIntact()) AddItem(child, item);
  }
}

// Groups that show a folder are left alone, since that icon stands for the expanded state and not
// for the mark.
void ExportTreeCtrl::UpdateItemIcon(const wxTreeItemId& item, QTV_BaseClass* object) {
  if (!object) return;
  const bool selected = object->GetCustomPropertyBool(selectedPropertyName_);
  auto* group = dynamic_cast<QTV_TreeGroup*>(object);
  if (!group)
    SetItemCheckIcon(item, selected);
  else if (!group->GetParent() && markTopGroups_)
    SetItemMarkIcon(item, selected);
}

void ExportTreeCtrl::SetItemSelected(const wxTreeItemId& item, bool value) {
  QTV_BaseClass* object = GetObjectOfItem(item);
  if (!object) return;
  object->SetCustomPropertyBool(selectedPropertyName_, value, kSavedFlag);
  UpdateItemIcon(item, object);
}

// Covers everything below the item but not the item itself. It walks the tree's items, so objects
// AddItem left out keep their mark. Each level of the recursion needs its own cookie to continue
// its own child list.
void ExportTreeCtrl::SetSubItemsSelected(const wxTreeItemId& item, bool value) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    SetItemSelected(child, value);
    SetSubItemsSelected(child, value);
  }
}

void ExportTreeCtrl::OnLeftDown(wxMouseEvent& event) {
  hitFlags_ = 0;
  const wxTreeItemId item = HitTest(event.GetPosition(), hitFlags_);
  // Presses beside the icon go on to the toolkit, which selects the row or works the expand
  // button. A press on the icon is not skipped, so it switches the mark without moving the
  // selection.
  if (!item.IsOk() || !(hitFlags_ & wxTREE_HITTEST_ONITEMICON)) {
    event.Skip();
    return;
  }
  if (QTV_BaseClass* object = GetObjectOfItem(item)) {
    object->SetCustomPropertyBool(selectedPropertyName_, !object->GetCustomPropertyBool(selectedPropertyName_),
                                  kSavedFlag);
    UpdateItemIcon(item, object);
  }
}

void ExportTreeCtrl::SetGroupExpanded(wxTreeEvent& event, bool expanding) {
  if (rebuilding_) return;  // the rebuild shows the stored state
  auto* group = dynamic_cast<QTV_TreeGroup*>(GetObjectOfItem(event.GetItem()));
  // Objects with children can be expanded too, but only groups store that state; after a rebuild
  // such objects start collapsed.
  if (!group) return;
  if (group->GetParent())
    SetItemBoxIcon(event.GetItem(), expanding);
  else if (markTopGroups_ && (hitFlags_ & wxTREE_HITTEST_ONITEMICON))
    event.Veto();
  group->SetCustomPropertyBool(expandedPropertyName_, expanding);
}

void ExportTreeCtrl::OnRightDown(wxMouseEvent& event) {
  // Uses local flags so that hitFlags_ still describes the last left press.
  int flags = 0;
  const wxTreeItemId item = HitTest(event.GetPosition(), flags);
  if (item.IsOk() && GetObjectOfItem(item)) ShowContextMenu(item);
}

void ExportTreeCtrl::ShowContextMenu(const wxTreeItemId& item) {
  wxMenu menu;
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ConnectMenuEvents(&menu);
  // Set before the popup because the commands read it while the menu is open.
  contextItem_ = item;
  dispatch.AppendItem(&menu, "Check all subitems", "",
                      MakeEventCommand("CheckAllSubItems", this, &ExportTreeCtrl::CheckAllSubItems));
  dispatch.AppendItem(&menu, "Uncheck all subitems", "",
                      MakeEventCommand("UncheckAllSubItems", this, &ExportTreeCtrl::UncheckAllSubItems));
  dispatch.AppendSeparator(&menu);
  dispatch.AppendItem(&menu, "Expand all subitems", "",
                      MakeEventCommand("ExpandAllSubItems", this, &ExportTreeCtrl::ExpandAllSubItems));
  dispatch.AppendItem(&menu, "Collapse all subitems", "",
                      MakeEventCommand("CollapseAllSubItems", this, &ExportTreeCtrl::CollapseAllSubItems));
  PopupMenu(&menu);
  // PopupMenu returns only once the menu is closed, so the menu can live on the stack and is
  // cleared after its command has run.
  dispatch.ClearMenu(&menu);
}

void ExportTreeCtrl::CheckAllSubItems(wxCommandEvent&) {
  if (!contextItem_.IsOk()) return;
  // The clicked item is marked separately because SetSubItemsSelected starts at its children.
  SetItemSelected(contextItem_, true);
  SetSubItemsSelected(contextItem_, true);
}

void ExportTreeCtrl::UncheckAllSubItems(wxCommandEvent&) {
  if (!contextItem_.IsOk()) return;
  SetItemSelected(contextItem_, false);
  SetSubItemsSelected(contextItem_, false);
}

void ExportTreeCtrl::ExpandAllSubItems(wxCommandEvent&) {
  if (!contextItem_.IsOk()) return;
  Expand(contextItem_);
  // Expanding from code raises the expanding event too, so the groups among these items pass
  // through SetGroupExpanded.
  ExpandAllChildren(contextItem_);
}

void ExportTreeCtrl::CollapseAllSubItems(wxCommandEvent&) {
  if (!contextItem_.IsOk()) return;
  Collapse(contextItem_);
  CollapseAllChildren(contextItem_);
}

}  // namespace QTV::GUI
