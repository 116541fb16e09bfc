// The right panel's "Manager" page over the assembled engine: helpers that
// rebuild the interface, find tree items by label, add image maps, image
// layers and folders, and count the beeps of refused drops.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/QTV_SidePanels.h"
#include "gui/panels/panel_scene.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "panels/QTV_ManagerTree.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_Controls.h"

class ManagerTreeSceneBase : public PanelScene {
 protected:
  void SetUp() override {
    PanelScene::SetUp();
    if (HasFatalFailure()) return;
    beeps_ = 0;
    QTV_OS::SetBeepHandler([] { ++beeps_; });
    maps_ = QTV_GetMapManager();
    ASSERT_NE(maps_, nullptr);
    frame_->GetRightPanel()->ShowUpperPage(1);
  }
  void TearDown() override {
    // Updates the test left posted would run on windows the tear-down destroys.
    QTV_ClearEventQueues();
    QTV_OS::SetBeepHandler(nullptr);
    PanelScene::TearDown();
  }

  QTV::GUI::ManagerTreePanel* Panel() const { return frame_->GetRightPanel()->GetManagerPage(); }
  QTV::GUI::TreeCtrl* Tree() const { return Panel()->GetTree(); }

  // The whole interface rebuilt, as an interface update does.
  void Rebuild() {
    app_->UpdateInterface();
    Settle();
    ASSERT_NE(Tree(), nullptr);
  }

  // Pending interface updates run and every frozen window thawed, as the
  // main window's next repaint tick does.
  void Settle() {
    QTV_ProcessEvents();
    app_->ThawAllWindows();
    PumpPending();
    app_->ThawAllWindows();
  }

  std::string Label(const wxTreeItemId& item) const { return Tree()->GetItemText(item).utf8_string(); }
  std::vector<wxTreeItemId> Children(const wxTreeItemId& item) const {
    std::vector<wxTreeItemId> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = Tree()->GetFirstChild(item, cookie); child.IsOk();
         child = Tree()->GetNextChild(item, cookie))
      out.push_back(child);
    return out;
  }
  std::vector<std::string> ChildLabels(const wxTreeItemId& item) const {
    std::vector<std::string> out;
    for (const wxTreeItemId& child : Children(item)) out.push_back(Label(child));
    return out;
  }
  // The item linked to the engine item.
  wxTreeItemId ItemOf(QTV_BaseClass* object) const {
    return Tree()->GetItemForId(static_cast<int>(object->GetID()));
  }
  // A point inside the item's label, in tree client coordinates.
  wxPoint PointOf(const wxTreeItemId& item) {
    Tree()->EnsureVisible(item);
    wxRect rect;
    EXPECT_TRUE(Tree()->GetBoundingRect(item, rect, true)) << Label(item);
    return wxPoint(rect.x + std::min(rect.width / 2, 12), rect.y + rect.height / 2);
  }

  QTV_MapLayer* AddLayer(const char* name, QTV_TreeGroup* into = nullptr) {
    auto* layer = new QTV_MapLayer();
    layer->SetName("%s", name);
    (into ? into : maps_->GetImageLayerGroup())->AddMember(layer);
    return layer;
  }
  QTV_MaterialMapSource* AddMap(const char* name, int width = 16, int height = 16) {
    QTV_MaterialMapSource* source = maps_->CreateNewImageMap(name, width, height);
    EXPECT_NE(source, nullptr) << name;
    if (source) source->SetHighlighted(false);
    return source;
  }
  QTV_TreeGroup* AddFolder(QTV_TreeGroup* parent, const char* name) {
    auto* folder = new QTV_TreeGroup();
    folder->SetName("%s", name);
    parent->AddChild(folder);
    return folder;
  }
  std::vector<std::string> MemberNames(QTV_TreeGroup* group) {
    std::vector<std::string> out;
    for (QTV_BaseClass* member : group->GetMembers()) out.push_back(member ? member->GetName() : "");
    return out;
  }

  QTV_MapManager* maps_ = nullptr;
  static inline int beeps_ = 0;
};
