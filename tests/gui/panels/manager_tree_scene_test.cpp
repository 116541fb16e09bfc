// The manager tree in the assembled program, used as a person does: Spot and a
// cube in the scene, the mouse on the tree's item rectangles, keys into the
// label editor; and a map command followed by the thumbnail renewal.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "gui/panels/manager_tree_scene.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"
#include "panels/QTV_MapPanels.h"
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
    PumpFor(20);
    for (int32_t i = 0; i < QTV::GUI::GetOverlayWindowCount(); ++i)
      if (QTV::GUI::OverlayWindow* overlay = QTV::GUI::GetOverlayWindowAt(i); overlay && overlay->IsShown())
        overlay->Raise();
    PumpFor(50);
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
    PumpFor(30);
    if (control) input_.KeyDown(WXK_CONTROL);
    input_.MouseDown();
    PumpFor(20);
    input_.MouseUp();
    if (control) input_.KeyUp(WXK_CONTROL);
    PumpFor(80);
  }
  // The screen pixels of a window.
  static wxImage Screenshot(wxWindow* window) {
    const wxSize size = window->GetSize();
    if (size.x <= 0 || size.y <= 0) return wxImage();
    wxBitmap bitmap(size.x, size.y);
    wxMemoryDC memory(bitmap);
    wxScreenDC screen;
    const wxPoint at = window->GetScreenPosition();
    memory.Blit(0, 0, size.x, size.y, &screen, at.x, at.y);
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
  PumpFor(50);
  input_.Char(WXK_RETURN);
  auto refused = [&] {
    for (const auto& box : script_.Boxes())
      if (box.text.find("The name \"Spot\" is already in use") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil(refused));
  EXPECT_EQ(cube_->GetName(), "cube");
  PumpFor(50);
  EXPECT_EQ(Label(ItemOf(cube_)), "cube");
}

// One map changes; the thumbnail event renews that map's icon alone.
TEST_F(ManagerTreeScene, ThumbnailEventRenewsOnlyTheChangedMap) {
  AddMap("A.PNG", 64, 64);
  QTV_MaterialMapSource* b = AddMap("B.PNG", 64, 64);
  frame_->GetRightPanel()->ShowUpperPage(2);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  std::vector<ImageMapIcon*> icons = FindAll<ImageMapIcon>(frame_->GetRightPanel()->GetMapsPage());
  ASSERT_EQ(icons.size(), 2u);
  for (ImageMapIcon* icon : icons) icon->RefreshIfChanged();
  ASSERT_NE(icons[0]->GetImage(), nullptr);
  ASSERT_NE(icons[1]->GetImage(), nullptr);
  const wxImage beforeA = icons[0]->GetImage()->Copy();
  const wxImage beforeB = icons[1]->GetImage()->Copy();
  const int countA = icons[0]->GetLastChangeCount();

  b->ClearToColorBytes(255, 0, 0, 255);
  b->OnWholeMapChanged();
  QTV_ClearEventQueues();
  QTV_PostEvent(eEventRefreshMapThumbnails);
  QTV_ProcessEvents();
  EXPECT_EQ(icons[0]->GetLastChangeCount(), countA);
  EXPECT_TRUE(SamePixels(*icons[0]->GetImage(), beforeA)) << "A is as it was";
  EXPECT_FALSE(SamePixels(*icons[1]->GetImage(), beforeB)) << "B shows its new pixels";
  EXPECT_EQ(icons[1]->GetImage()->GetRed(64, 64), 255);
  EXPECT_EQ(icons[1]->GetImage()->GetGreen(64, 64), 0);
}
