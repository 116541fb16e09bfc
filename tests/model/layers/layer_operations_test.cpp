/*
 * Drives the layer manager through its display group and image layer commands: creating, cycling
 * the state button, showing hidden polygons and selecting a group's surface. The tests build on
 * the LayerScene fixture, whose layers_ is the manager under test, while log_ collects what it
 * reports. Group membership is a flag for a polygon and a column, read and written through
 * Flags(mesh), and a group's Number is its column. Three groups exist before a test adds its own,
 * so the first user group has number 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layer_scene.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "managers/QTV_MapManagerInterface.h"

TEST_F(LayerScene, NewDisplayGroupsAreNumberedCurrentAndOnlyHighlighted) {
  QTV_Mesh* mesh = AddStrip("Body", 2);
  // All Polygons starts out highlighted, so the loop over the shown groups also proves that
  // creating a group takes the highlight away from the others.
  layers_->GetAllPolygonsGroup()->SetHighlighted(true);
  auto* first = dynamic_cast<QTV_DisplayGroup*>(layers_->CreateNewDisplayGroup(nullptr, false, true));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "New Display Group");
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Created the Display Group New Display Group");
  auto* second = dynamic_cast<QTV_DisplayGroup*>(layers_->CreateNewDisplayGroup(nullptr, false, false));
  auto* third = dynamic_cast<QTV_DisplayGroup*>(layers_->CreateNewDisplayGroup(nullptr, false, false));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(second->GetName(), "New Display Group (1)");
  EXPECT_EQ(third->GetName(), "New Display Group (2)");
  // Numbers 0 to 2 belong to the groups that already exist, so the three created here get 3, 4 and
  // 5, and the mesh's flags need a width of 6.
  EXPECT_EQ(third->Number, 5);
  EXPECT_EQ(layers_->GetCurrentDisplayGroup(), third);
  std::vector<QTV_DisplayGroup*> shown;
  layers_->GetShownDisplayGroups(shown);
  for (QTV_DisplayGroup* group : shown) EXPECT_EQ(group->IsHighlighted(), group == third) << group->GetName();
  // Its column exists and is empty.
  EXPECT_EQ(Flags(mesh).GetWidth(), 6);
  EXPECT_FALSE(Flags(mesh).GetFlag(0, 5));
  // The hair tools' named group.
  auto* named = dynamic_cast<QTV_DisplayGroup*>(layers_->CreateNewDisplayGroup("Hair", false, false));
  // The lookup ignores case, as the group was created as "Hair".
  EXPECT_EQ(named, layers_->FindDisplayGroupByName("hair"));
}

TEST_F(LayerScene, PickedColoursAreNeverDark) {
  for (int i = 0; i < 20; ++i) {
    float color[3];
    layers_->PickNewDisplayGroupColor(color);
    // The measure is the length of the colour vector, not its brightest channel: a grey of 0.35
    // has length 0.606 and passes, a grey of 0.34 has 0.589 and fails.
    EXPECT_GT(std::sqrt(color[0] * color[0] + color[1] * color[1] + color[2] * color[2]), 0.6f);
  }
}

TEST_F(LayerScene, ImageLayerStateButtonCyclesLockedHiddenNormal) {
  QTV_MapLayerGroup group;
  auto* layer = dynamic_cast<QTV_MapLayer*>(group.CreateLayer());
  ASSERT_NE(layer, nullptr);
  const char* expected[] = {"locked", "hidden", "normal"};
  for (const char* state : expected) {
    layers_->CycleLayerState(layer, false);
    const std::string now = layer->IsLocked() ? "locked" : layer->IsHidden() ? "hidden" : "normal";
    EXPECT_EQ(now, state);
  }
}

TEST_F(LayerScene, AllPolygonsIconLocksEveryUserGroupAndAClickedGroupLeadsTheHighlighted) {
  AddUserGroups(3);
  QTV_DisplayGroup* a = layers_->GetDisplayGroupByIndex(3);
  QTV_DisplayGroup* b = layers_->GetDisplayGroupByIndex(4);
  QTV_DisplayGroup* c = layers_->GetDisplayGroupByIndex(5);
  // Cycled by itself, a hidden group would become normal; c has to end up locked like the others.
  c->Hide();
  layers_->CycleLayerState(layers_->GetAllPolygonsGroup(), false);
  for (QTV_DisplayGroup* group : {layers_->GetAllPolygonsGroup(), a, b, c}) EXPECT_TRUE(group->IsLocked());

  // Three highlighted groups in different states: a click on the hidden one
  // makes all three normal; a click on one not highlighted changes it alone.
  a->SetState(0);
  b->SetState(1);
  c->SetState(2);
  for (QTV_DisplayGroup* group : {a, b, c}) group->SetHighlighted(true);
  // The new state is taken from the clicked group and given to the whole highlighted set: c goes
  // from 2 to 0, so a and b become 0 too. Cycling each by itself would leave a locked.
  layers_->CycleLayerState(c, true);
  for (QTV_DisplayGroup* group : {a, b, c}) EXPECT_EQ(group->GetState(), 0) << group->GetName();
  b->SetHighlighted(false);
  layers_->CycleLayerState(b, false);
  EXPECT_TRUE(b->IsLocked());
  EXPECT_EQ(a->GetState(), 0);
}

TEST_F(LayerScene, ShowAllWithNothingHiddenWarnsAndReleasesTheHiddenPolygons) {
  QTV_Mesh* mesh = AddStrip("Body", 2);
  layers_->ShowAll();
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "There are no hidden surfaces");

  // A polygon hidden through the selection: in "Hidden Layer" and flagged.
  Flags(mesh).SetFlag(1, 1, true);
  manager_->UpdateDisplayGroupFlags();
  manager_->CalculateBounds();
  // Checks the setup: if the polygon were not really hidden here, the flag expectation after
  // ShowAll would pass without showing anything.
  ASSERT_TRUE(mesh->IsPolygonFlagSet(1, ePolygonFlag_Hidden));
  layers_->ShowAll();
  EXPECT_FALSE(Flags(mesh).GetFlag(1, 1));
  EXPECT_FALSE(mesh->IsPolygonFlagSet(1, ePolygonFlag_Hidden));
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Unhiding the hidden surfaces");
}

// The scene with the model's map manager, which holds the image layers.
class ImageLayerScene : public LayerScene {
 protected:
  void RegisterManagers() override {
    // The base call has to stay, because it registers the layer manager that SetUp fetches into
    // layers_.
    LayerScene::RegisterManagers();
    QTV_RegisterMapManager();
  }
  QTV_LayerGroup* ImageLayers() { return QTV_MapManagerInterface::Get().GetImageLayerGroup(); }
};

TEST_F(ImageLayerScene, FirstNewLayerUpgradesTheBackgroundAndIsCurrentAndOnlyHighlighted) {
  QTV_LayerGroup* group = ImageLayers();
  ASSERT_NE(group, nullptr);
  layers_->CreateNewImageLayer();
  std::vector<QTV_LayerDefinition*> all;
  QTV_LayerGroup::CollectLayers(group, all);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->GetName(), "Background");
  EXPECT_EQ(all[1]->GetName(), "New Layer");
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.front(), "Upgraded the background to a layer");
  EXPECT_EQ(QTV_LayerGroup::GetCurrentLayer(group), all[1]);
  EXPECT_FALSE(all[0]->IsHighlighted());
  EXPECT_TRUE(all[1]->IsHighlighted());

  // The background is a layer by now, so the second call adds one layer, giving 3 and not 4.
  layers_->CreateNewImageLayer();
  all.clear();
  QTV_LayerGroup::CollectLayers(group, all);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]->GetName(), "New Layer (1)");
  // The number is read after the name exactly as given.
  EXPECT_EQ(layers_->MakeUniqueImageLayerName("new layer"), "new layer (1)");
}

// Selecting a group's surface in vertex mode: without rigid edges the
// vertices it shares with polygons outside it keep their weights.
TEST_F(LayerScene, SelectingAGroupInVertexModeLeavesItsBorderWithoutRigidEdges) {
  QTV_Mesh* mesh = AddObject("Grid", QuadGrid(5))->GetMesh();  // 4 x 4 quads
  layers_->ResizeDisplayGroupFlags();
  AddUserGroups(1);
  QTV_DisplayGroup* group = layers_->GetDisplayGroupByIndex(3);
  // Marks the inner 2 x 2 quads, polygons 5, 6, 9 and 10, in column 3, the first user group.
  for (int y = 1; y <= 2; ++y)
    for (int x = 1; x <= 2; ++x) Flags(mesh).SetFlag(y * 4 + x, 3, true);
  layers_->SetCurrentDisplayGroup(group, false);
  engine_->SetSelectionMode(0);
  // Vertices are numbered y * 5 + x. Vertex 12 is shared by the four grouped quads alone; vertex 6
  // is a corner of quads 0, 1, 4 and 5, of which only 5 is in the group.
  const int centre = 2 * 5 + 2, corner = 1 * 5 + 1;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();

  group->SetCustomPropertyBool("displayGroups/rigidEdges", false, CustomPropertyFlag_Saved);
  layers_->SelectLayer();
  EXPECT_EQ(hot.GetVertexSelection(centre), 1.0f);
  EXPECT_EQ(hot.GetVertexSelection(corner), 0.0f);
  ASSERT_FALSE(log_.repeats.empty() && log_.messages.empty());

  group->SetCustomPropertyBool("displayGroups/rigidEdges", true, CustomPropertyFlag_Saved);
  layers_->SelectLayer();
  EXPECT_EQ(hot.GetVertexSelection(corner), 1.0f);
  // Vertex 0 touches quad 0 alone, which is outside the group, so rigid edges must not reach it.
  EXPECT_EQ(hot.GetVertexSelection(0), 0.0f);

  // "All Polygons" current: the whole selection by event.
  layers_->SetCurrentDisplayGroup(nullptr, false);
  layers_->SelectLayer();
  EXPECT_EQ(PumpEvents({eEventSelectAll}), std::vector<int32_t>{eEventSelectAll});
}
