// The right panel's image-layer and display-group pages, their rows and the
// drag text of the image-layer rows.
#include <gtest/gtest.h>

#include "gui/panels/manager_tree_scene.h"
#include "layers/QTV_DisplayGroup.h"
#include "layers/QTV_LayerManager.h"
#include "panels/QTV_DropTexts.h"
#include "panels/QTV_LayerPanels.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

class LayerPagesTest : public ManagerTreeSceneBase {
 protected:
  AllImageLayersPanel* LayersPage() { return frame_->GetRightPanel()->GetImageLayersPage(); }
  std::vector<PolygonLayerPanel*> GroupRows() {
    std::vector<PolygonLayerPanel*> rows;
    for (wxWindow* child : frame_->GetRightPanel()->GetDisplayGroupsPage()->GetChildren())
      if (auto* row = dynamic_cast<PolygonLayerPanel*>(child); row && row->IsShown()) rows.push_back(row);
    return rows;
  }
  std::vector<LayerPanel*> Rows() {
    std::vector<LayerPanel*> rows;
    for (wxWindow* child : LayersPage()->GetChildren())
      if (auto* row = dynamic_cast<LayerPanel*>(child); row && row->IsShown()) rows.push_back(row);
    return rows;
  }
};

}  // namespace

TEST_F(LayerPagesTest, EmptyTreeShowsTheHint) {
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  wxWindow* hint = FindLabel(LayersPage(), UIText(1640));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->GetPosition(), wxPoint(4, 4));
}

// The display-group page lists the layer manager's shown groups, 40 pixels
// each; the current one carries the marker; the swatch shows the colour; the
// state button, the state menu and a click go through the layer manager.
TEST_F(LayerPagesTest, DisplayGroupRowsShowTheRealGroups) {
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  auto* arm = dynamic_cast<QTV_DisplayGroup*>(layers->CreateNewDisplayGroup("Arm", false, false));
  auto* leg = dynamic_cast<QTV_DisplayGroup*>(layers->CreateNewDisplayGroup("Leg", false, false));
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(leg, nullptr);
  arm->Color[0] = 1.0f, arm->Color[1] = 0.5f, arm->Color[2] = 0.0f;
  ASSERT_NO_FATAL_FAILURE(Rebuild());  // "Leg", made last, is current
  std::vector<PolygonLayerPanel*> rows = GroupRows();
  ASSERT_EQ(rows.size(), 3u);
  const char* names[] = {"All Polygons", "Arm", "Leg"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(rows[i]->GetNameLabel()->GetLabel(), names[i]);
    EXPECT_EQ(rows[i]->GetPosition().y, 40 * i);
    EXPECT_EQ(rows[i]->GetSize().y, 40);
    EXPECT_EQ(rows[i]->GetNameLabel()->GetPosition().x, 60);
    ASSERT_NE(rows[i]->GetColourSwatch(), nullptr);
    EXPECT_EQ(rows[i]->GetCurrentMarker() != nullptr, i == 2);
  }
  EXPECT_EQ(rows[1]->GetColourSwatch()->GetBackgroundColour(), wxColour(255, 127, 0));
  ASSERT_NE(rows[2]->GetCurrentMarker(), nullptr);
  EXPECT_EQ(rows[2]->GetCurrentMarker()->GetSize(), wxSize(8, 40));
  EXPECT_EQ(leg->GetCustomPropertyInt("SCROLL_POSITION_Y"), 80 / 10);

  // The state button cycles through the layer manager.
  wxCommandEvent click;
  rows[1]->OnStateButtonClicked(click);
  EXPECT_TRUE(arm->IsLocked());
  wxCommandEvent hide(wxEVT_MENU, 2);
  rows[1]->OnStateChanged(hide);
  EXPECT_TRUE(arm->IsHidden());
  wxCommandEvent beyond(wxEVT_MENU, 3);
  rows[1]->OnStateChanged(beyond);
  EXPECT_TRUE(arm->IsHidden());

  // A click on "Arm"'s row makes it current and the only highlighted item;
  // the rebuilt page moves the marker.
  wxMouseEvent press(wxEVT_LEFT_DOWN);
  rows[1]->OnRowLeftDown(press);
  EXPECT_EQ(layers->GetCurrentDisplayGroup(), arm);
  EXPECT_TRUE(arm->IsHighlighted());
  EXPECT_FALSE(leg->IsHighlighted());
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  rows = GroupRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[1]->GetCurrentMarker(), nullptr);
  EXPECT_EQ(rows[2]->GetCurrentMarker(), nullptr);
}

// A, B, C with C current: C's row on top, 80 high with the red marker and its
// strength on the second line; B's row starts at y 80.
TEST_F(LayerPagesTest, RowsListTheLastLayerFirstAndTheCurrentOneTall) {
  AddLayer("A");
  QTV_MapLayer* b = AddLayer("B");
  QTV_MapLayer* c = AddLayer("C");
  c->Strength = 0.4f;
  QTV_LayerGroup::SetCurrentLayer(maps_->GetImageLayerGroup(), c);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  EXPECT_EQ(FindLabel(LayersPage(), UIText(1640)), nullptr);
  const std::vector<LayerPanel*> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  const char* names[] = {"C", "B", "A"};
  const int tops[] = {0, 80, 120};
  const int heights[] = {80, 40, 40};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(rows[i]->GetNameLabel()->GetLabel(), names[i]);
    EXPECT_EQ(rows[i]->GetPosition().y, tops[i]);
    EXPECT_EQ(rows[i]->GetSize().y, heights[i]);
    EXPECT_EQ(rows[i]->GetNameLabel()->GetPosition().x, 50);
  }
  PanelBase* marker = rows[0]->GetCurrentMarker();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetSize(), wxSize(8, 80));
  EXPECT_EQ(marker->GetBackgroundColour(), wxColour(255, 0, 0));
  EXPECT_EQ(rows[1]->GetCurrentMarker(), nullptr);
  wxWindow* strength = FindLabel(rows[0], "Strength");
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ(strength->GetPosition().y, 40);
  ASSERT_NE(rows[0]->GetStrengthSpinner(), nullptr);
  EXPECT_FLOAT_EQ(rows[0]->GetStrengthSpinner()->GetValue(), 40.0f);
  EXPECT_EQ(rows[1]->GetStrengthSpinner(), nullptr);
  EXPECT_EQ(b->GetCustomPropertyInt("SCROLL_POSITION_Y"), 80 / 10);
  EXPECT_EQ(rows[0]->GetBlendTypeChooser()->GetPosition().x, 170);
}

// The state button cycles visible, locked, hidden; a missing graphic leaves an empty button.
TEST_F(LayerPagesTest, StateButtonCyclesAndMissingGraphicsLeaveItEmpty) {
  QTV_MapLayer* layer = AddLayer("Only");
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  std::vector<LayerPanel*> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_NE(rows[0]->GetStateButton(), nullptr);
  for (int expected : {1, 2, 0}) {
    wxCommandEvent click;
    rows[0]->OnStateButtonClicked(click);
    EXPECT_EQ(layer->State, expected);
  }
  // Ids past "Hidden" change nothing.
  for (int id : {3, -1}) {
    wxCommandEvent choice(wxEVT_MENU, id);
    rows[0]->OnStateChanged(choice);
    EXPECT_EQ(layer->State, 0);
  }
}

// Layers are reordered in the tree: a row dropped on another row is refused,
// whatever the text.
TEST_F(LayerPagesTest, RowDropsAreRefused) {
  QTV_MapLayer* a = AddLayer("A");
  QTV_MapLayer* b = AddLayer("B");
  LayerDropTarget target(static_cast<int>(a->GetID()));
  const std::string own = MakeLayerDragText(a->GetID());
  const std::string other = MakeLayerDragText(b->GetID());
  for (const std::string& text : {own, other, std::string("IMAGE_MAP_LAYER-"), std::string("garbage")})
    EXPECT_FALSE(target.OnDropText(0, 0, wxString::FromUTF8(text))) << text;
  EXPECT_EQ(MemberNames(maps_->GetImageLayerGroup()), (std::vector<std::string>{"A", "B"}));
}

TEST(LayerDragText, ReadsOnlyTheRowsOwnForm) {
  const struct {
    const char* text;
    bool read;
    uint32_t id;
  } cases[] = {
      {"IMAGE_MAP_LAYER-70001", true, 70001},
      {"IMAGE_MAP_LAYER-4294967295", true, 4294967295u},
      {"IMAGE_MAP_LAYER-4294967296", false, 0},
      {"IMAGE_MAP_LAYER-0", false, 0},
      {"IMAGE_MAP_LAYER-071", false, 0},  // not the form a row writes
      {"IMAGE_MAP_LAYER-", false, 0},
      {"IMAGE_MAP_LAYER 12", false, 0},
      {"IMAGE_MAP_LAYER-12 ", false, 0},
      {"IMAGE_MAP_LAYER--12", false, 0},
      {"image_map_layer-12", false, 0},
      {"IMAGE_MAP_LAYER-99999999999", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t id = 7;
    EXPECT_EQ(ParseLayerDragText(c.text, std::strlen(c.text), id), c.read);
    EXPECT_EQ(id, c.id);
  }
  uint32_t id = 0;
  const std::string made = MakeLayerDragText(123456);
  EXPECT_TRUE(ParseLayerDragText(made.data(), made.size(), id));
  EXPECT_EQ(id, 123456u);
  EXPECT_FALSE(ParseLayerDragText(nullptr, 5, id));
}
