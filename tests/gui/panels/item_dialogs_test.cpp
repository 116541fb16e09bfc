// The item inspector, the rename window and the new / resize image map
// window, shown as the named actions show them.
#include <gtest/gtest.h>

#include <functional>

#include "app/QTV_DialogWindows.h"
#include "gui/panels/manager_tree_scene.h"
#include "engine/QTV_SceneChanges.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "objects/QTV_Object.h"
#include "panels/QTV_ItemDialogPanels.h"
#include "panels/QTV_MapPanels.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using namespace QTV::GUI;

namespace {

// These tests put an item's ID in the utility manager's inspected list, show a dialog window,
// write into its native text fields and call the panel's OK handler directly. Results are then
// read back from the item, the map tree, the message boxes that script_ recorded or the log. The
// order matters: the inspected list and the window's mode are set before the window is shown, and
// typed sizes are pumped through the event queue before OK reads them. A panel is looked up again
// after a new showing, because a pointer from an earlier one may be out of date.
class ItemDialogsTest : public ManagerTreeSceneBase {
 protected:
  // Clearing first leaves at most one inspected item. Passing null therefore means that nothing is
  // inspected, which the tests use as a case of its own.
  void Inspect(QTV_BaseClass* item) {
    QTV_UtilityManagerInterface& utility = QTV_UtilityManagerInterface::Get();
    utility.ClearInspectedItems();
    if (item) utility.AddInspectedItem(item->GetID());
  }
  // Searches the window's present panel and returns the first match, or null when it holds no P.
  // The pointer is borrowed from the window, so callers fetch it anew after showing the window
  // again.
  template <class P>
  P* PanelOf(GenericDialogWindow* window) {
    std::vector<P*> found = FindAll<P>(window->GetPanel());
    return found.empty() ? nullptr : found.front();
  }
  // Matches substrings and counts boxes, not occurrences: a box that names the text twice still
  // adds one.
  int BoxesWith(const std::string& text) {
    int n = 0;
    for (const auto& box : script_.Boxes())
      if (box.text.find(text) != std::string::npos) ++n;
    return n;
  }
  // The qualified call runs wxTextCtrl's own SetValue and not one that TextCtrl may declare. That
  // version sends a text-changed event, so the field reacts much as it would to typing.
  static void Type(TextCtrl* entry, const char* text) { entry->wxTextCtrl::SetValue(wxString::FromUTF8(text)); }
  static void Press(void (RenameBaseClassPanel::*handler)(wxCommandEvent&), RenameBaseClassPanel* panel) {
    wxCommandEvent event;
    (panel->*handler)(event);
  }
};

}  // namespace

TEST_F(ItemDialogsTest, InspectorShowsObjectsAndStaysHiddenForMaterials) {
  ItemInspectorWindow* inspector = App()->GetItemInspectorWindow();
  QTV_Object* cube = AddSelectedQuad("cube");
  auto* material = new QTV_Material();
  cube->GetMesh()->GetMaterialContainer().AppendMaterial(material);
  EXPECT_FALSE(ItemInspectorWindow::CanInspect(material));
  EXPECT_FALSE(ItemInspectorWindow::CanInspect(maps_->GetImageLayerGroup()));
  EXPECT_FALSE(ItemInspectorWindow::CanInspect(nullptr));
  // The refused material is really in the inspected list here, so the window staying hidden comes
  // from its type and not from an empty list.
  Inspect(material);
  inspector->ShowWindow();
  EXPECT_FALSE(inspector->IsShown());
  Inspect(cube);
  inspector->ShowWindow();
  EXPECT_TRUE(inspector->IsShown());
  EXPECT_NE(FindLabel(inspector->GetPanel(), "cube"), nullptr);
  HideWindow(inspector);
}

TEST_F(ItemDialogsTest, RenameKeepsTheTypedTextWhenRefusedAndStoresNamesAsTyped) {
  RenameBaseClassWindow* window = App()->GetRenameBaseClassWindow();
  AddMap("A.PNG");
  QTV_MaterialMapSource* b = AddMap("B.PNG");
  Inspect(b);
  ASSERT_TRUE(IsActionReady("RenameItem"));
  window->ShowModalWindow();
  ASSERT_TRUE(window->IsShown());
  auto* panel = PanelOf<RenameBaseClassPanel>(window);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetNameEntry()->wxTextCtrl::GetValue(), "B.PNG");
  // The other map already has this name, so OK must refuse it, and the item must keep "B.PNG".
  Type(panel->GetNameEntry(), "A.PNG");
  Press(&RenameBaseClassPanel::OnOkClicked, panel);
  EXPECT_EQ(BoxesWith("A.PNG"), 1);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(panel->GetNameEntry()->wxTextCtrl::GetValue(), "A.PNG");
  EXPECT_EQ(b->GetName(), "B.PNG");

  // Accepted: SetName's rule, the window hidden.
  Type(panel->GetNameEntry(), "50%d:x.PNG");
  // The percent sign and the colon each become an underscore, so "50%d:x.PNG" is stored as
  // "50_d_x.PNG". A name that was used as a format string would have its %d expanded instead.
  Press(&RenameBaseClassPanel::OnOkClicked, panel);
  EXPECT_EQ(b->GetName(), "50_d_x.PNG");
  EXPECT_FALSE(window->IsShown());
  // The modal showing must not leave the main frame disabled once the window has hidden itself.
  EXPECT_TRUE(frame_->IsEnabled());
}

TEST_F(ItemDialogsTest, RenameOnlyHidesWhenTheItemWentMeanwhile) {
  RenameBaseClassWindow* window = App()->GetRenameBaseClassWindow();
  QTV_Object* cube = AddSelectedQuad("cube");
  Inspect(cube);
  window->ShowModalWindow();
  auto* panel = PanelOf<RenameBaseClassPanel>(window);
  ASSERT_NE(panel, nullptr);
  Type(panel->GetNameEntry(), "other");
  // The cube leaves its tree before it is deleted, so the tree keeps no dangling member. The
  // inspected list was given only an ID, and OK must cope with that ID no longer leading to an
  // item.
  objects_->GetObjectTree()->RemoveMember(cube);
  delete cube;
  Press(&RenameBaseClassPanel::OnOkClicked, panel);
  EXPECT_FALSE(window->IsShown());
  EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(ItemDialogsTest, RenameStaysHiddenForItemsThatMayNotBeRenamed) {
  RenameBaseClassWindow* window = App()->GetRenameBaseClassWindow();
  Inspect(objects_->GetObjectTree());
  window->ShowModalWindow();
  EXPECT_FALSE(window->IsShown());
  Inspect(nullptr);
  window->ShowModalWindow();
  EXPECT_FALSE(window->IsShown());
}

// "New Map" proposes a free name, takes whole pixels and keeps to 2..20000.
TEST_F(ItemDialogsTest, NewMapProposesAFreeNameAndTruncatesTheSize) {
  ResizeImageWindow* window = App()->GetResizeImageWindow();
  // Mode 0 makes a new map and mode 1 resizes existing ones. It is set before showing because the
  // panel is built for the mode.
  window->SetMode(0);
  window->ShowModalWindow();
  auto* panel = PanelOf<ResizeImageMapPanel>(window);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetNameEntry()->wxTextCtrl::GetValue(), "New Map.PNG");
  FloatSpinCtrl* width = panel->GetWidthSpin();
  FloatSpinCtrl* height = panel->GetHeightSpin();
  ASSERT_NE(width, nullptr);
  ASSERT_NE(height, nullptr);
  for (FloatSpinCtrl* spin : {width, height}) {
    EXPECT_FLOAT_EQ(spin->GetValue(), 2048.0f);
    EXPECT_FLOAT_EQ(spin->GetMin(), 2.0f);
    EXPECT_FLOAT_EQ(spin->GetMax(), 20000.0f);
  }
  Type(width->GetTextCtrl(), "10.7");
  Type(height->GetTextCtrl(), "12");
  // Runs the events queued by the typing, so that the spins hold the new numbers before OK is
  // called.
  PumpPending();
  // The spin itself keeps the fraction. The whole number checked below must therefore come from
  // OK, which cuts 10.7 down to 10 where rounding would give 11.
  ASSERT_NEAR(width->GetValue(), 10.7f, 1e-4f);
  wxCommandEvent press;
  panel->OnOkClicked(press);
  EXPECT_FALSE(window->IsShown());
  QTV_BaseClass* made = QTV_TreeGroup::FindMemberByName(maps_->GetMapTree(), "New Map.PNG");
  // A cast of null yields null, so the one assertion below covers both a missing map and a member
  // of another type.
  auto* source = dynamic_cast<QTV_MaterialMapSource*>(made);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetWidth(), 10);
  EXPECT_EQ(source->GetHeight(), 12);

  // The name is taken now: the next proposal is numbered.
  window->ShowModalWindow();
  panel = PanelOf<ResizeImageMapPanel>(window);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetNameEntry()->wxTextCtrl::GetValue(), "New Map (1).PNG");
  HideWindow(window);
}

TEST_F(ItemDialogsTest, ResizeWithoutAHighlightedMapWarnsAndStaysOpen) {
  ResizeImageWindow* window = App()->GetResizeImageWindow();
  Inspect(nullptr);
  window->SetMode(1);
  window->ShowModalWindow();
  auto* panel = PanelOf<ResizeImageMapPanel>(window);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->GetWidthSpin(), nullptr);
  wxCommandEvent press;
  panel->OnOkClicked(press);
  EXPECT_TRUE(window->IsShown());
  const std::string warning = UIText(1541);
  bool warned = false;
  // The warning may land in any of these three log lists, and a line may hold more than the
  // warning, hence the substring search over all of them.
  for (const auto* lines : {&log_.warnings, &log_.repeats, &log_.messages})
    for (const std::string& line : *lines) warned |= line.find(warning) != std::string::npos;
  EXPECT_TRUE(warned) << warning;

  // A highlighted map: its size to start with, resized by OK.
  QTV_MaterialMapSource* map = AddMap("M.PNG", 64, 32);
  map->SetHighlighted(true);
  Inspect(map);
  // The window is still up from the refused OK, so this also checks that showing it again picks up
  // the newly inspected map.
  window->ShowModalWindow();
  panel = PanelOf<ResizeImageMapPanel>(window);
  ASSERT_NE(panel, nullptr);
  EXPECT_FLOAT_EQ(panel->GetWidthSpin()->GetValue(), 64.0f);
  EXPECT_FLOAT_EQ(panel->GetHeightSpin()->GetValue(), 32.0f);
  HideWindow(window);

  // Another kind of item: the heading alone.
  QTV_MapLayer* layer = AddLayer("Layer");
  Inspect(layer);
  window->ShowModalWindow();
  panel = PanelOf<ResizeImageMapPanel>(window);
  ASSERT_NE(panel, nullptr);
  // A null width spin is the sign that no size fields were built for this kind of item.
  EXPECT_EQ(panel->GetWidthSpin(), nullptr);
  EXPECT_NE(FindLabel(panel, "Layer"), nullptr);
  HideWindow(window);
}

// A new map made in its window and resized in the resize window, with an
// image layer made before the map or after it: each window has its own title,
// the resize window's heading names the one map (the new layer, highlighted
// with it, is no second map), and the resized map and its picture on the maps
// page keep the map's colour.
TEST_F(ItemDialogsTest, ANewMapResizedKeepsItsNameItsTitleAndItsColour) {
  for (const bool layerFirst : {true, false}) {
    SCOPED_TRACE(layerFirst ? "the layer made before the map" : "the layer made after the map");
    // With the layer made first it exists before the map does; in the second round it is made only
    // after OK, further down.
    if (layerFirst) QTV_LayerManagerInterface::Get().CreateNewImageLayer();
    ResizeImageWindow* window = App()->GetResizeImageWindow();
    window->SetMode(0);
    window->ShowModalWindow();
    EXPECT_EQ(window->GetTitle(), "Create New Image Map");
    auto* panel = PanelOf<ResizeImageMapPanel>(window);
    ASSERT_NE(panel, nullptr);
    const std::string name = panel->GetNameEntry()->wxTextCtrl::GetValue().utf8_string();
    Type(panel->GetWidthSpin()->GetTextCtrl(), "16");
    Type(panel->GetHeightSpin()->GetTextCtrl(), "8");
    PumpPending();
    // Marked as saved after the typing and just before OK, so an unsaved change found afterwards
    // can only come from making the map.
    QTV_SceneChanges::MarkSaved();
    wxCommandEvent press;
    panel->OnOkClicked(press);
    ASSERT_FALSE(window->IsShown());
    EXPECT_TRUE(QTV_SceneChanges::HasUnsaved()) << "a new map is a change to save";
    if (!layerFirst) QTV_LayerManagerInterface::Get().CreateNewImageLayer();
    frame_->GetRightPanel()->ShowUpperPage(2);  // the maps page
    Rebuild();
    auto* map = dynamic_cast<QTV_MaterialMapSource*>(QTV_TreeGroup::FindMemberByName(maps_->GetMapTree(), name.c_str()));
    ASSERT_NE(map, nullptr) << name;
    ASSERT_TRUE(map->IsHighlighted());
    // Resolves the layers first and only then takes the map's lock, which is held while the pixels
    // are read. The first pixel's red, green and blue are packed into one number, so 255, 255, 255
    // gives 0xffffff. Without pixels the result is -1, which no packed colour can equal.
    const auto shown = [map] {
      map->ResolveMapLayers(true);
      ThreadLockerGuard guard(&map->GetLock());
      const uint8_t* pixels = map->GetPixels();
      return pixels ? (int(pixels[0]) << 16) | (int(pixels[1]) << 8) | pixels[2] : -1;
    };
    const int colour = 0xffffff;  // a new map's default colour
    EXPECT_EQ(shown(), colour);

    window->SetMode(1);
    window->ShowModalWindow();
    EXPECT_EQ(window->GetTitle(), "Resize Image Map(s)");
    panel = PanelOf<ResizeImageMapPanel>(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(FindLabel(panel, name.c_str()), nullptr) << "the map's own name as the heading";
    // This heading would appear if the layer highlighted along with the map were counted as a
    // second map.
    EXPECT_EQ(FindLabel(panel, (name + " ( Multiple Selected )").c_str()), nullptr);
    // Only the width changes, from 16 to 32, so the picture is really made anew and its colour has
    // to be carried over.
    Type(panel->GetWidthSpin()->GetTextCtrl(), "32");
    PumpPending();
    panel->OnOkClicked(press);
    ASSERT_FALSE(window->IsShown());
    Rebuild();
    EXPECT_EQ(map->GetWidth(), 32);
    EXPECT_EQ(shown(), colour) << "the resized map";
    int icons = 0;
    for (ImageMapIcon* icon : FindAll<ImageMapIcon>(frame_)) {
      // Brings the icon up to date with the resized map; otherwise the picture read below could
      // still be the earlier one.
      icon->RefreshIfChanged();
      const wxImage* image = icon->GetImage();
      ASSERT_NE(image, nullptr);
      const int x = image->GetWidth() / 2, y = image->GetHeight() / 2;
      EXPECT_EQ((image->GetRed(x, y) << 16) | (image->GetGreen(x, y) << 8) | image->GetBlue(x, y), colour)
          << "the map's picture on the maps page";
      ++icons;
    }
    // Also guards the loop above, whose checks would pass unnoticed if no icon were found.
    EXPECT_EQ(icons, 1);
    // Removes the maps and layers so the second round starts without them: a leftover map would
    // add a second icon to the count. The map pointer must not be used after this.
    QTV_GetMapManager()->DeleteAllMapSources();
    QTV_LayerManagerInterface::Get().ClearImageMapLayers();
    Rebuild();
  }
}

// The windows that ask for a name or a size are built once a showing: an
// update of the interface while one is up (as the menus' actions bring) keeps
// its fields and what was typed into them.
TEST_F(ItemDialogsTest, AnUpdateOfTheInterfaceKeepsWhatWasTypedIntoTheShownWindow) {
  QTV_MaterialMapSource* map = AddMap("A.PNG");
  struct Case {
    const char* what;
    std::function<GenericDialogWindow*()> show;
    std::function<TextCtrl*(GenericDialogWindow*)> field;
  };
  // Picks the name entry when the panel has one and the width field otherwise, so one function
  // serves both modes. It looks the field up afresh, which lets the caller compare the pointers
  // before and after an update.
  const auto resizeField = [this](GenericDialogWindow* window) -> TextCtrl* {
    auto* panel = PanelOf<ResizeImageMapPanel>(window);
    if (!panel) return nullptr;
    return panel->GetNameEntry() ? panel->GetNameEntry() : panel->GetWidthSpin()->GetTextCtrl();
  };
  const auto showResize = [](int mode) {
    ResizeImageWindow* window = App()->GetResizeImageWindow();
    window->SetMode(mode);
    window->ShowModalWindow();
    return window;
  };
  const Case cases[] = {
      {"new map", [&] { return showResize(0); }, resizeField},
      {"resize", [&] { return showResize(1); }, resizeField},
      {"rename",
       [] {
         RenameBaseClassWindow* window = App()->GetRenameBaseClassWindow();
         window->ShowModalWindow();
         return window;
       },
       [this](GenericDialogWindow* window) -> TextCtrl* {
         auto* panel = PanelOf<RenameBaseClassPanel>(window);
         return panel ? panel->GetNameEntry() : nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Inspect(map);
    GenericDialogWindow* window = c.show();
    ASSERT_TRUE(window->IsShown());
    PumpPending();
    TextCtrl* field = c.field(window);
    ASSERT_NE(field, nullptr);
    // The text works as a name and as a number, so the same steps fit all three windows.
    Type(field, "128");
    // Selects just the "2" of "128". Rewriting the same text into the field would normally lose
    // this selection, so it shows changes that the value alone would not.
    field->wxTextCtrl::SetSelection(1, 2);
    Rebuild();
    TextCtrl* after = c.field(window);
    ASSERT_EQ(after, field) << "the field was built again";
    // A window due for destruction can stay alive for a while, so an unchanged pointer alone does
    // not prove that the field was kept.
    EXPECT_FALSE(field->IsBeingDeleted());
    EXPECT_EQ(field->wxTextCtrl::GetValue(), "128");
    long from = 0, to = 0;
    field->wxTextCtrl::GetSelection(&from, &to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 2);
    HideWindow(window);
    PumpPending();
    EXPECT_TRUE(frame_->IsEnabled());
  }
}
