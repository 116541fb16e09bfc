// The export tree: group trees of the scene with an export mark on every
// item. A press on an item's icon switches a bool property of the item that
// the export reads; a group's expanded state is a bool property of the group.
#pragma once

#include <string>
#include <vector>

#include "widgets/QTV_Controls.h"

class QTV_BaseClass;
class QTV_TreeNode;

namespace QTV::GUI {

class ExportTreeCtrl : public TreeCtrl {
 public:
  ExportTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

  void AddRootNode(QTV_TreeNode* node) { roots_.push_back(node); }
  void SetSelectedPropertyName(const std::string& name) { selectedPropertyName_ = name; }
  void SetExpandedPropertyName(const std::string& name) { expandedPropertyName_ = name; }
  void SetMarkTopGroups(bool on) { markTopGroups_ = on; }
  const std::string& GetSelectedPropertyName() const { return selectedPropertyName_; }
  // The object, map, material, morph, layer and selection trees and the
  // three preset groups.
  void AddAllAssetRoots();
  const std::vector<QTV_TreeNode*>& GetRoots() const { return roots_; }

  // Rebuilds the items from the roots. Both property names must be set
  // first (an internal error otherwise).
  void Update() override;

  void AddTreeNode(QTV_TreeNode* node, const wxTreeItemId& parent, bool onlyThis);
  virtual void AddItem(QTV_BaseClass* object, const wxTreeItemId& parent);
  void UpdateItemIcon(const wxTreeItemId& item, QTV_BaseClass* object);
  void SetItemSelected(const wxTreeItemId& item, bool value);
  void SetSubItemsSelected(const wxTreeItemId& item, bool value);
  // The engine item of a tree item, or null.
  QTV_BaseClass* GetObjectOfItem(const wxTreeItemId& item) const;

  void OnLeftDown(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void ShowContextMenu(const wxTreeItemId& item);
  // The context menu's commands on `contextItem`.
  void CheckAllSubItems(wxCommandEvent& event);
  void UncheckAllSubItems(wxCommandEvent& event);
  void ExpandAllSubItems(wxCommandEvent& event);
  void CollapseAllSubItems(wxCommandEvent& event);
  void SetContextItem(const wxTreeItemId& item) { contextItem_ = item; }

 private:
  void SetGroupExpanded(wxTreeEvent& event, bool expanding);

  wxTreeItemId contextItem_;
  std::string selectedPropertyName_;
  std::string expandedPropertyName_;
  std::vector<QTV_TreeNode*> roots_;  // not owned
  int hitFlags_ = 0;
  bool markTopGroups_ = false;
  bool rebuilding_ = false;
};

}  // namespace QTV::GUI
