// The right panel's image-layer and display-group pages, their rows and the
// drag text of the image-layer rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "graphics/QTV_GL_Textures.h"
#include "gui/panels/manager_tree_scene.h"
#include "layers/QTV_DisplayGroup.h"
#include "layers/QTV_LayerManager.h"
#include "panels/QTV_DropTexts.h"
#include "panels/QTV_LayerPanels.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_Controls.h"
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
TEST_F(LayerPagesTest, StateButtonCyclesAndWithoutItsGraphicShowsTheTreesPicture) {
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

  // Each state's graphic (a small one registered when the graphics pack has
  // none), shown, then taken out of the graphics list: a texture without a
  // name is never found. One this test registered stays out.
  const struct {
    int32_t state;
    const char* graphic;
  } states[] = {{0, "Vis"}, {1, "Lock_icon"}, {2, "noVis"}};
  for (const auto& c : states) {
    SCOPED_TRACE(c.graphic);
    layer->State = c.state;
    const bool packed = QTV_GL_FindTexture(c.graphic) != nullptr;
    EnsureTexture(c.graphic, 12, 14);
    QTV_GL_Texture* texture = QTV_GL_FindTexture(c.graphic);
    ASSERT_NE(texture, nullptr);
    struct NameBack {
      QTV_GL_Texture* texture;
      std::string name;
      ~NameBack() { texture->SetName(name.c_str()); }
    } back{texture, packed ? texture->GetName() : std::string()};
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    ImagePanel* button = rows[0]->GetStateButton();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetImage(), nullptr);
    EXPECT_EQ(button->GetImage()->GetSize(), wxSize(texture->width, texture->height));
    EXPECT_EQ(button->GetSize(), wxSize(texture->width, texture->height));

    texture->SetName("");
    ASSERT_EQ(QTV_GL_FindTexture(c.graphic), nullptr);
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    button = rows[0]->GetStateButton();
    ASSERT_NE(button, nullptr);
    // Without the graphic the button shows the manager tree's picture of the
    // same state, as the tree does.
    ASSERT_NE(button->GetImage(), nullptr) << "a state button with no picture";
    const wxImage tree = TreeIconPicture(8 + (c.state == 1 ? 1 : c.state == 2 ? 2 : 0));
    ASSERT_TRUE(tree.IsOk());
    EXPECT_EQ(button->GetImage()->GetSize(), tree.GetSize());
    long same = 0;
    for (int y = 0; y < tree.GetHeight(); ++y)
      for (int x = 0; x < tree.GetWidth(); ++x)
        same += button->GetImage()->GetRed(x, y) == tree.GetRed(x, y) &&
                button->GetImage()->GetGreen(x, y) == tree.GetGreen(x, y);
    EXPECT_EQ(same, static_cast<long>(tree.GetWidth()) * tree.GetHeight()) << "the tree's picture, upright";
    EXPECT_EQ(button->GetPosition(), wxPoint(10, 0));
    // The button still cycles the state.
    wxCommandEvent click;
    rows[0]->OnStateButtonClicked(click);
    EXPECT_EQ(layer->State, (c.state + 1) % 3);
  }
}

// A scrolled page keeps its place when its rows are made again, also when
// rows were added since: the content's size is set before the place is.
TEST_F(LayerPagesTest, PagesKeepTheirScrollAcrossRebuilds) {
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  for (int i = 0; i < 30; ++i) {
    AddLayer(("Layer " + std::to_string(i)).c_str());
    layers->CreateNewDisplayGroup(("Group " + std::to_string(i)).c_str(), false, false);
  }
  Notebook* book = frame_->GetRightPanel()->GetLowerNotebook();
  ASSERT_NE(book, nullptr);
  auto addMore = [&](PanelBase* page, int from) {
    for (int i = from; i < from + 5; ++i) {
      if (page == LayersPage())
        AddLayer(("Layer " + std::to_string(i)).c_str());
      else
        layers->CreateNewDisplayGroup(("Group " + std::to_string(i)).c_str(), false, false);
    }
  };
  PanelBase* pages[] = {LayersPage(), frame_->GetRightPanel()->GetDisplayGroupsPage()};
  for (PanelBase* page : pages) {
    SCOPED_TRACE(page == LayersPage() ? "image layers" : "display groups");
    const int index = book->FindPage(page);
    ASSERT_NE(index, wxNOT_FOUND);
    book->SetSelection(static_cast<size_t>(index));
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    ASSERT_GT(page->GetVirtualSize().y, page->GetClientSize().y + 200) << "the page must scroll";
    page->Scroll(0, 20);
    int x = 0, start = 0;
    page->GetViewStart(&x, &start);
    ASSERT_GT(start, 0);
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    int now = 0;
    page->GetViewStart(&x, &now);
    EXPECT_EQ(now, start) << "the same rows";

    // Scrolled to the end, then more rows: the place is kept, past the old end.
    page->Scroll(0, page->GetVirtualSize().y);
    page->GetViewStart(&x, &start);
    addMore(page, 30);
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    page->GetViewStart(&x, &now);
    EXPECT_EQ(now, start) << "more rows";
  }
}

// One interface update makes each page's rows once: the rows made by it are
// the layers' and groups' rows, every one shown.
TEST_F(LayerPagesTest, EachUpdateMakesEachPagesRowsOnce) {
  AddLayer("A");
  AddLayer("B");
  AddLayer("C");
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  ASSERT_NE(layers->CreateNewDisplayGroup("Arm", false, false), nullptr);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  app_->DestroyStagedWindows();
  PanelBase* groupsPage = frame_->GetRightPanel()->GetDisplayGroupsPage();
  std::set<wxWindow*> before;
  for (wxWindow* page : {static_cast<wxWindow*>(LayersPage()), static_cast<wxWindow*>(groupsPage)})
    for (wxWindow* child : page->GetChildren()) before.insert(child);

  app_->UpdateInterface();  // the rows it leaves staged are still children
  auto made = [&](wxWindow* page, auto* kind) {
    using Row = std::remove_pointer_t<decltype(kind)>;
    int shown = 0, hidden = 0;
    for (wxWindow* child : page->GetChildren())
      if (dynamic_cast<Row*>(child) && !before.count(child)) ++(child->IsShown() ? shown : hidden);
    return std::make_pair(shown, hidden);
  };
  EXPECT_EQ(made(LayersPage(), static_cast<LayerPanel*>(nullptr)), std::make_pair(3, 0));
  EXPECT_EQ(made(groupsPage, static_cast<PolygonLayerPanel*>(nullptr)), std::make_pair(2, 0));  // with "All Polygons"
  Settle();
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
