// The real layer manager's display-group states through the real undo
// manager: the state icon of "All Polygons" locks every user group, and one
// Undo gives each group its state back.
#include <gtest/gtest.h>

#include <vector>

#include "layers/QTV_LayerManager.h"
#include "undo_scene.h"

namespace {

class DisplayGroupStateUndoTest : public UndoScene {
 protected:
  void RegisterManagers() override {
    UndoScene::RegisterManagers();
    QTV_RegisterLayerManager();
  }
  // The states of every group, by position.
  std::vector<int32_t> States() {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < layers()->GetDisplayGroupCount(); ++i)
      states.push_back(layers()->GetDisplayGroupByIndex(i)->GetState());
    return states;
  }
  static QTV_LayerManager* layers() { return QTV_LayerManager::GetActive(); }
};

TEST_F(DisplayGroupStateUndoTest, AllPolygonsIconLocksEveryUserGroupAndUndoRestoresThem) {
  ASSERT_NE(layers(), nullptr);
  AddObject("Body", 3);
  for (const char* name : {"Arm", "Leg", "Head"}) layers()->CreateNewDisplayGroup(name, false, false);
  layers()->GetDisplayGroupByIndex(5)->Hide();
  const std::vector<int32_t> before = States();
  ASSERT_EQ(before.size(), 6u);

  Repaint();
  layers()->CycleLayerState(layers()->GetAllPolygonsGroup(), false);
  for (int32_t i : {0, 3, 4, 5}) EXPECT_TRUE(layers()->GetDisplayGroupByIndex(i)->IsLocked()) << i;

  undo_->Undo();
  EXPECT_EQ(States(), before);
  EXPECT_EQ(layers()->GetDisplayGroupByIndex(3)->GetName(), "Arm");
  EXPECT_TRUE(layers()->GetDisplayGroupByIndex(5)->IsHidden());
  Repaint();
  undo_->Redo();
  for (int32_t i : {0, 3, 4, 5}) EXPECT_TRUE(layers()->GetDisplayGroupByIndex(i)->IsLocked()) << i;
}

}  // namespace
