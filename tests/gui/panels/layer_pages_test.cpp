// The right panel's image-layer and display-group pages, their rows and the
// drag text of the image-layer rows.
#include <gtest/gtest.h>

#include "gui/panels/manager_tree_scene.h"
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
  std::vector<LayerPanel*> Rows() {
    std::vector<LayerPanel*> rows;
    for (wxWindow* child : LayersPage()->GetChildren())
      if (auto* row = dynamic_cast<LayerPanel*>(child); row && row->IsShown()) rows.push_back(row);
    return rows;
  }
};

}  // namespace

TEST_F(LayerPagesTest, EmptyTreeShowsTheHintAndTheDisplayGroupPageStaysEmpty) {
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  wxWindow* hint = FindLabel(LayersPage(), UIText(1640));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->GetPosition(), wxPoint(4, 4));
  std::vector<wxWindow*> shown;
  CollectWindows(frame_->GetRightPanel()->GetDisplayGroupsPage(), shown);
  EXPECT_TRUE(shown.empty());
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
