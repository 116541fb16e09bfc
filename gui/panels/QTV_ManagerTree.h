// The "Manager" page of the right panel: one tree that lists every manager's
// group tree as a section (objects, materials with their channels, image
// maps, image layers, display groups, morphs, groups, selection presets, the
// three preset kinds, hotkeys). The tree is thrown away and built again on
// every interface update; what survives lies in the engine items (their
// highlight and collapsed flags, the trees' current members, the inspected
// items). Clicks choose items, label edits rename them after the name check
// of their kind, right clicks open the context menu (QTV_ManagerMenu.h) and
// drags move items inside the four trees that accept moves.
//
// Interface thread only.
#pragma once

#include <wx/dnd.h>
#include <wx/treectrl.h>

#include <vector>

#include "base/QTV_String.h"
#include "base/QTV_Timer.h"
#include "widgets/QTV_PanelBase.h"

class QTV_BaseClass;
class QTV_TreeGroup;
class QTV_TreeNode;

namespace QTV::GUI {

class TreeCtrl;
class ManagerTreePanel;
struct ManagerIconState;

// ---- The sections ----

// The top groups of the manager trees; null for a tree its manager does not
// keep (the display groups until the layer manager lists them).
struct ManagerTrees {
  QTV_TreeGroup* objects = nullptr;
  QTV_TreeGroup* materials = nullptr;
  QTV_TreeGroup* maps = nullptr;
  QTV_TreeGroup* imageLayers = nullptr;
  QTV_TreeGroup* displayGroups = nullptr;
  QTV_TreeGroup* morphs = nullptr;
  QTV_TreeGroup* groups = nullptr;
  QTV_TreeGroup* selections = nullptr;
  QTV_TreeGroup* brushTilePresets = nullptr;
  QTV_TreeGroup* viewportPresets = nullptr;
  QTV_TreeGroup* toolPresets = nullptr;
  QTV_TreeGroup* hotkeys = nullptr;
};
ManagerTrees GetManagerTrees();
// The root of the node's group tree (the node itself for a top group); null for null.
QTV_TreeNode* GetTopmostGroup(QTV_TreeNode* node);
// Whether the item is found (as a group or member) in the object, selection,
// morph or image-layer tree: the trees that accept moves.
bool IsInMovableTree(QTV_BaseClass* item);

// ---- Name checks ----

// The item kinds that have a name check of the utility manager.
enum class NameCheck {
  kNone,
  kObject,
  kMorph,
  kSelection,
  kMaterial,
  kGroup,
  kMapLayer,
  kDisplayGroup,
  kMap,
  kBrushTilePreset,
  kViewportPreset,
  kToolPreset,
};
// Whether `name` (UTF-8) may be given to the item, by the check of `kind`;
// a refusal may leave its reason in `message`. kNone refuses.
bool RunNameCheck(NameCheck kind, const char* name, QTV_BaseClass* item, QTV_String* message);
// The name check of the item's kind (a folder: of the tree it belongs to);
// false for no item, a top group, a material channel, a hotkey or its folders.
bool GetNameCheckForItem(QTV_BaseClass* item, NameCheck& check);
// The check a label edit runs: by the item's class alone (folders have none).
NameCheck GetLabelEditCheck(QTV_BaseClass* item);

// ---- Drops on the tree ----

// The tree control's drop target: the program's own items (the main window's
// private format) move the tree's selected items; files dragged in from
// outside only update the interface.
class ManagerDropTarget : public wxDropTarget {
 public:
  explicit ManagerDropTarget(ManagerTreePanel* panel);
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) override;
  // False for an empty list; otherwise an interface update and true.
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names);

 private:
  ManagerTreePanel* panel_;  // not owned
  wxDataObjectComposite* composite_;
  wxFileDataObject* files_;
};

// ---- The panel ----

class ManagerTreePanel : public BaseWindowUtilitiesPanel {
 public:
  // What a drop carries.
  enum class DropKind { kManagerItems, kFiles };

  explicit ManagerTreePanel(wxWindow* parent);
  ~ManagerTreePanel() override;

  // A new tree control, filled (the right panel's rebuild).
  void Refresh() override;
  using BaseWindowUtilitiesPanel::Refresh;
  // Rebuilds all items of the current tree control.
  void Update() override;
  void UpdateColours() override {}

  void FitTreeToPanel();
  void ConnectTreeEvents();
  void DisconnectTreeEvents();
  void AddGroup(const wxTreeItemId& parent, QTV_TreeGroup* group, bool reversed);
  void AddItemChildren(const wxTreeItemId& item, QTV_BaseClass* object);
  void ApplyCollapsedStates(const wxTreeItemId& item);
  void UpdateItemIcons(const wxTreeItemId& item);
  void StoreItemStates(const wxTreeItemId& item);
  void DeselectSubtree(const wxTreeItemId& item);
  void SyncSelectionToEngine();
  void UpdateDropTarget();
  bool CycleStateAtIcon(const wxTreeItemId& item);

  // The engine item a tree item stands for; null for separators, placeholders
  // and items whose object is gone.
  QTV_BaseClass* GetItemObject(const wxTreeItemId& item) const;
  // The item's object when it is a group.
  QTV_TreeGroup* GetTreeGroupForItem(const wxTreeItemId& item) const;
  // Every selected descendant of the item, depth first, an item before its descendants.
  void CollectSelectedItems(const wxTreeItemId& item, wxArrayTreeItemIds& items) const;
  // The child of the root above the item (the item itself when it is one).
  wxTreeItemId GetSectionOf(const wxTreeItemId& item) const;

  // The move of a drop at (x, y) in tree client coordinates.
  void HandleDrop(int x, int y, DropKind kind);

  TreeCtrl* GetTree() const { return tree_; }
  QTV_Timer& GetDragStopwatch() { return dragStopwatch_; }
  // Whether a drag begun now would start (the press's age and the modifier keys).
  bool CanBeginDrag() const;

  // ---- Handlers (public for the tests, which call them with made events) ----
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnSelectionChanged(wxTreeEvent& event);
  void OnItemExpandedOrCollapsed(wxTreeEvent& event);
  void OnBeginLabelEdit(wxTreeEvent& event);
  void OnEndLabelEdit(wxTreeEvent& event);
  void OnBeginDrag(wxTreeEvent& event);

  static constexpr const char* kSeparatorText = "______________________________________";

 private:
  void OnLeftUp(wxMouseEvent& event) { event.Skip(); }
  void OnEndDrag(wxTreeEvent&) {}
  void FreezeInterface();
  void UpdateItemIcons(const wxTreeItemId& item, const ManagerIconState& state);
  // The two with the toolkit's list of the selected items, as it gives it.
  void SyncSelectionToEngine(wxArrayTreeItemIds selected);
  void UpdateDropTarget(const wxArrayTreeItemIds& selected);
  // Links the item to the object; while the tree is built, also records the
  // items to open at its end.
  void Link(const wxTreeItemId& item, QTV_BaseClass* object);
  // The icon a new item gets while the tree is built (`icon` otherwise).
  int ItemIcon(QTV_BaseClass* object, QTV_TreeGroup* parent, int icon, const wxString& label) const;

  bool userClick_ = false;
  int firstVisibleId_ = 0;
  wxTreeItemId scrollTarget_;
  QTV_Timer dragStopwatch_;
  TreeCtrl* tree_ = nullptr;
  bool connected_ = false;
  bool updating_ = false;
  void StoreItemState(const wxTreeItemId& item, QTV_BaseClass* object);

  // Only while the tree is built: the items to open, the state the icons follow.
  std::vector<wxTreeItemId> toExpand_;
  const ManagerIconState* iconState_ = nullptr;
  wxString labelBuffer_;  // the label of the item being added
  wxString emptyLabel_;   // the placeholder of an empty group, made at each update
};

}  // namespace QTV::GUI
