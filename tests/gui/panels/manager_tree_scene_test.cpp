// The manager tree in the assembled program, used as a person does: Spot and a
// cube in the scene, the mouse on the tree's item rectangles, keys into the
// label editor; and a map command followed by the thumbnail renewal.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/menu.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "gui/panels/manager_tree_scene.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"
#include "menus/QTV_MenuDispatch.h"
#include "panels/QTV_ManagerMenu.h"
#include "panels/QTV_MapPanels.h"
#include "panels/QTV_PanelSupport.h"
#include "qtv_test_data.h"

using namespace QTV::GUI;

namespace {

class ManagerTreeScene : public ManagerTreeSceneBase {
 protected:
  void SetUp() override {
    ManagerTreeSceneBase::SetUp();
    if (HasFatalFailure()) return;
    spot_ = AddSelectedQuad("Spot", ReadObj(QTV_TestDataFile("/models/spot/spot_triangulated.obj")));
    cube_ = AddSelectedQuad("cube", Cube());
    objects_->SetCurrentObject(spot_);
    objects_->GetObjectTree()->SetCollapsed(false);
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    RaiseAboveTheCanvas();
    ASSERT_TRUE(PumpUntil([&] { return Tree()->IsShownOnScreen(); }));
  }
  // The main window raised, then the windows that float over it (the side
  // panels' holders among them): the test display has no window manager to
  // keep them above their parent, and a click at the tree's place would
  // otherwise reach the canvas under it.
  void RaiseAboveTheCanvas() {
    frame_->Raise();
    PumpPending();
    for (int32_t i = 0; i < QTV::GUI::GetOverlayWindowCount(); ++i)
      if (QTV::GUI::OverlayWindow* overlay = QTV::GUI::GetOverlayWindowAt(i); overlay && overlay->IsShown())
        overlay->Raise();
    PumpPending();
  }
  static MeshData Cube() {
    MeshData data;
    for (int i = 0; i < 8; ++i) data.positions.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    data.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return data;
  }
  // A left click on the item's label, with Ctrl held when asked.
  void Click(QTV_BaseClass* object, bool control = false) {
    const wxPoint at = Tree()->ClientToScreen(PointOf(ItemOf(object)));
    input_.MouseMove(at);
    PumpPending();
    if (control) input_.KeyDown(WXK_CONTROL);
    input_.MouseDown();
    PumpPending();
    input_.MouseUp();
    if (control) input_.KeyUp(WXK_CONTROL);
    PumpPending();
  }
  // The pixels of a window as it shows them, read through a window device context.
  static wxImage Screenshot(wxWindow* window) {
    const wxSize size = window->GetSize();
    if (size.x <= 0 || size.y <= 0) return wxImage();
    wxBitmap bitmap(size.x, size.y);
    wxMemoryDC memory(bitmap);
    wxWindowDC shown(window);
    memory.Blit(0, 0, size.x, size.y, &shown, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
  }
  static bool SamePixels(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  }

  QTV_Object* spot_ = nullptr;
  QTV_Object* cube_ = nullptr;
};

}  // namespace

TEST_F(ManagerTreeScene, ClickingTheCubeMakesItCurrent) {
  Click(cube_);
  EXPECT_EQ(objects_->GetCurrentObjectID(), cube_->GetID());
}

// The clicks reach the tree, not the canvas under its holder.
TEST_F(ManagerTreeScene, ClicksLandOnTheTree) {
  const wxPoint at = Tree()->ClientToScreen(PointOf(ItemOf(cube_)));
  EXPECT_EQ(wxFindWindowAtPoint(at), static_cast<wxWindow*>(Tree()));
  Click(cube_);
  EXPECT_TRUE(cube_->IsHighlighted());
  EXPECT_TRUE(Tree()->IsSelected(ItemOf(cube_)));
  EXPECT_FALSE(canvas()->HasCapture());
}

// Ctrl adds to the highlight; the current object stays the one clicked alone.
TEST_F(ManagerTreeScene, CtrlClickingSpotHighlightsBoth) {
  Click(cube_);
  ASSERT_EQ(objects_->GetCurrentObjectID(), cube_->GetID());
  Click(spot_, true);
  EXPECT_TRUE(cube_->IsHighlighted());
  EXPECT_TRUE(spot_->IsHighlighted());
  wxArrayTreeItemIds selected;
  EXPECT_EQ(Tree()->GetSelections(selected), 2u);
  EXPECT_EQ(objects_->GetCurrentObjectID(), cube_->GetID()) << "a multiple selection makes nothing current";
  // Through the next interface update too.
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  EXPECT_TRUE(cube_->IsHighlighted());
  EXPECT_TRUE(spot_->IsHighlighted());
  EXPECT_TRUE(Tree()->IsSelected(ItemOf(cube_)));
  EXPECT_TRUE(Tree()->IsSelected(ItemOf(spot_)));
}

TEST_F(ManagerTreeScene, RenamingTheCubeToSpotIsRefused) {
  // No update pending that would rebuild the tree under the editor.
  Settle();
  QTV_ClearEventQueues();
  Tree()->SetFocus();
  Tree()->EnsureVisible(ItemOf(cube_));
  Tree()->EditLabel(ItemOf(cube_));
  wxTextCtrl* editor = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (editor = Tree()->GetEditControl()) != nullptr; }));
  editor->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == editor; }));
  editor->SelectAll();
  input_.Text("Spot");
  PumpPending();
  input_.Char(WXK_RETURN);
  auto refused = [&] {
    for (const auto& box : script_.Boxes())
      if (box.text.find("The name \"Spot\" is already in use") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil(refused));
  EXPECT_EQ(cube_->GetName(), "cube");
  PumpPending();
  EXPECT_EQ(Label(ItemOf(cube_)), "cube");
}

// One map cleared by the map command behind its context menu's "Clear", then
// the thumbnail event: on screen that map's thumbnail shows the clear colour,
// the other's pixels stay as they were, and the page keeps its thumbnails
// (the event renews them in place, no rebuild).
TEST_F(ManagerTreeScene, ThumbnailEventRenewsOnlyTheChangedMap) {
  AddMap("A.PNG", 64, 64);
  QTV_MaterialMapSource* b = AddMap("B.PNG", 64, 64);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  ASSERT_NE(engine, nullptr);
  const float clear[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  std::copy(clear, clear + 4, engine->secondaryPaintColour);
  frame_->GetRightPanel()->ShowUpperPage(2);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  wxWindow* page = frame_->GetRightPanel()->GetMapsPage();
  ASSERT_NE(page, nullptr);
  auto thumbnails = [&] {
    std::vector<ImageMapIcon*> icons = FindAll<ImageMapIcon>(page);
    if (icons.size() == 2 && icons[0]->GetMapSourceId() == static_cast<int>(b->GetID())) std::swap(icons[0], icons[1]);
    return icons;
  };

  // The right press on B's thumbnail highlights B alone and builds its menu;
  // the interface update it asks for runs before the command is chosen.
  SetManagerMenuCapture(true);
  wxMouseEvent press(wxEVT_RIGHT_DOWN);
  ASSERT_EQ(thumbnails().size(), 2u);
  thumbnails()[1]->OnRightDown(press);
  std::unique_ptr<wxMenu> menu = TakeCapturedManagerMenu();
  SetManagerMenuCapture(false);
  ASSERT_NE(menu, nullptr);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  ASSERT_TRUE(b->IsHighlighted());
  wxMenuItem* clearItem = nullptr;
  for (wxMenuItem* item : menu->GetMenuItems())
    if (item->GetItemLabelText().utf8_string() == UIText(740)) clearItem = item;
  ASSERT_NE(clearItem, nullptr) << "the map menu's Clear";
  ASSERT_TRUE(clearItem->IsEnabled());

  const std::vector<ImageMapIcon*> icons = thumbnails();
  ASSERT_EQ(icons.size(), 2u);
  ASSERT_EQ(icons[1]->GetMapSourceId(), static_cast<int>(b->GetID()));
  RaiseAboveTheCanvas();
  ASSERT_TRUE(PumpUntil([&] { return icons[0]->IsShownOnScreen() && icons[1]->IsShownOnScreen(); }));
  app_->ThawAllWindows();
  // The count outlives the test: the thumbnails stay with the main window,
  // and a paint after the test's end must not write into its ended frame.
  const auto paints = std::make_shared<int>(0);
  for (ImageMapIcon* icon : icons)
    icon->Bind(wxEVT_PAINT, [paints](wxPaintEvent& event) {
      ++*paints;
      event.Skip();
    });
  for (ImageMapIcon* icon : icons) icon->Refresh(false);
  EXPECT_TRUE(PumpUntil([&] { return *paints >= 2; }));
  PumpPending();
  // Each thumbnail's rectangle in the page's screenshot.
  auto areaOf = [&](ImageMapIcon* icon) {
    return wxRect(icon->GetScreenPosition() - page->GetScreenPosition(), icon->GetSize());
  };
  const wxImage before = Screenshot(page);
  ASSERT_TRUE(before.IsOk());
  const int countA = icons[0]->GetLastChangeCount();

  // The menu item's action runs the map manager's clear and then updates the
  // whole interface; here the map command runs alone, and the thumbnail
  // event is what brings the change to the page.
  const EventCommand* command = GetMenuDispatch().FindCommand(clearItem->GetId());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->name, "ClearImageMaps");
  maps_->ClearImageMaps();
  QTV_PostEvent(eEventRefreshMapThumbnails);
  QTV_ProcessEvents();
  app_->ThawAllWindows();
  *paints = 0;
  for (ImageMapIcon* icon : icons) icon->Refresh(false);
  EXPECT_TRUE(PumpUntil([&] { return *paints >= 2; }));
  PumpPending();
  const wxImage after = Screenshot(page);
  ASSERT_TRUE(after.IsOk());

  ASSERT_EQ(thumbnails(), icons) << "the same thumbnails, renewed in place";
  EXPECT_EQ(icons[0]->GetLastChangeCount(), countA) << "A is not renewed";
  EXPECT_TRUE(SamePixels(before.GetSubImage(areaOf(icons[0])), after.GetSubImage(areaOf(icons[0])))) << "A on screen";
  const wxRect areaB = areaOf(icons[1]);
  EXPECT_FALSE(SamePixels(before.GetSubImage(areaB), after.GetSubImage(areaB))) << "B on screen";
  const wxPoint middle(areaB.x + areaB.width / 2, areaB.y + areaB.height / 2);
  EXPECT_NEAR(after.GetRed(middle.x, middle.y), 0, 2);
  EXPECT_NEAR(after.GetGreen(middle.x, middle.y), 128, 2);
  EXPECT_NEAR(after.GetBlue(middle.x, middle.y), 255, 2);
}
