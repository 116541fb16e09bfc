// The selection actions on the real main window with Spot: keys typed through
// the toolkit's input simulator reach the hotkey table's actions, the Edit
// menu of the menu bar runs its items, and choosing a tool opens its page of
// the menu frame.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "framework/QTV_ToolManager.h"
#include "gui/actions/app_windows_scene.h"
#include "manager/QTV_UndoManager.h"
#include "menus/QTV_MainMenu.h"
#include "menus/QTV_MenuDispatch.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "qtv_test_data.h"

namespace {

class EditActionsScene : public KeyboardAppScene {
 protected:
  void SetUp() override {
    KeyboardAppScene::SetUp();
    if (HasFatalFailure()) return;
    // Spot imported with the default options (the Import action's window is
    // the import window tests' subject).
    QTV_IOManagerInterface::Get().ImportFileByKind(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
    spot_ = objects_->GetCurrentObject().Raw();
    ASSERT_NE(spot_, nullptr);
    QTV_UndoManager::GetInstance()->ClearUndoList();
    TakeKeys();
  }
  QTV_MeshHotSelectionContainer& Hot() { return spot_->GetMesh()->GetHotSelectionContainer(); }
  // The vertex selected as the selection brush selects it: the weight, then
  // the selection manager told, which renews the mesh's lists of selected
  // elements that the selection commands choose their meshes by.
  void Select(int32_t vertex) {
    Hot().SetVertexSelection(vertex, 1.0f);
    QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, false);
  }
  void ClearSelection() {
    Hot().ClearSelection();
    QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, false);
  }
  int CountSelected() {
    int count = 0;
    for (int32_t v = 0; v < spot_->GetMesh()->GetVertexCount(); ++v) count += Hot().GetVertexSelection(v) > 0.0f;
    return count;
  }
  bool Messaged(const std::string& text) {
    for (const auto* lines : {&log_.messages, &log_.repeats, &log_.warnings})
      for (const std::string& line : *lines)
        if (line == text) return true;
    return false;
  }
  // The item of the menu, or of one of its submenus, that reads `label`.
  static wxMenuItem* FindItem(const wxMenu* menu, const std::string& label, wxMenu*& owner) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
      if (item->IsSeparator()) continue;
      if (item->GetSubMenu()) {
        if (wxMenuItem* found = FindItem(item->GetSubMenu(), label, owner)) return found;
      } else if (item->GetItemLabelText().utf8_string() == label) {
        owner = const_cast<wxMenu*>(menu);
        return item;
      }
    }
    return nullptr;
  }

  QTV_Object* spot_ = nullptr;
};

TEST_F(EditActionsScene, CtrlASelectsEveryVertexAndCtrlZUndoesIt) {
  const int vertices = spot_->GetMesh()->GetVertexCount();
  ASSERT_EQ(CountSelected(), 0);
  CtrlKey('A');
  EXPECT_TRUE(PumpEngineUntil([&] { return CountSelected() == vertices; }));
  EXPECT_TRUE(Messaged("Select All"));
  ++engine_->repaintCounter;  // the step ends with the next repaint
  CtrlKey('Z');
  EXPECT_TRUE(PumpEngineUntil([&] { return CountSelected() == 0; }));
}

TEST_F(EditActionsScene, EditGrowInTheMenuBarGrowsTheSelection) {
  QTV::GUI::MainMenu* bar = frame_->GetMainMenu();
  ASSERT_NE(bar, nullptr);
  bar->UpdateContents();
  wxMenu* owner = nullptr;
  wxMenuItem* grow = FindItem(bar->GetEditMenu(), "Grow", owner);
  ASSERT_NE(grow, nullptr);
  EXPECT_TRUE(grow->IsEnabled());
  Select(0);
  ASSERT_EQ(CountSelected(), 1);
  ASSERT_TRUE(owner->SendEvent(grow->GetId()));
  EXPECT_TRUE(PumpEngineUntil([&] { return CountSelected() > 1; }));
  EXPECT_TRUE(Messaged("Growing the current selection"));
}

// S softens (grows) the selection right after the import, and still after
// the import window's updates (the views' reset, the interface rebuilt) and
// a repaint have rebuilt the mesh's lists of selected elements.
TEST_F(EditActionsScene, SSoftensTheSelection) {
  for (bool afterRepaint : {false, true}) {
    SCOPED_TRACE(afterRepaint ? "after the views' reset and a repaint" : "right after the import");
    if (afterRepaint) {
      QTV_PostEvent(eEventResetAllViewports);
      QTV_PostEvent(eEventUpdateInterface);
      ASSERT_TRUE(PumpEngineUntil([] { return !QTV_IsEventPending(eEventResetAllViewports); }));
      // The reset asked for a redraw: the paint that follows lists the selected elements.
      const int32_t paints = engine_->repaintCounter;
      ASSERT_TRUE(PumpEngineUntil([&] { return engine_->repaintCounter > paints && !engine_->IsRedrawRequested(); }));
      PumpPending();
      ClearSelection();
      ASSERT_TRUE(Hot().AreSelectionArraysValid()) << "the repaint has listed the selected elements";
    }
    log_.messages.clear();
    log_.repeats.clear();
    Select(0);
    const int before = CountSelected();
    ASSERT_EQ(before, 1);
    input_.Char('s');
    EXPECT_TRUE(PumpEngineUntil([&] {
      return Messaged("Softening the current selection. Hold ALT to soften inwards or SHIFT to soften outwards.");
    }));
    EXPECT_TRUE(PumpEngineUntil([&] { return CountSelected() > before; })) << CountSelected();
  }
}

// A tool of a tool list opens that list's page of the menu frame with the
// tool's options; a tool in no list still becomes current, the page unchanged.
TEST_F(EditActionsScene, ChoosingAToolOpensItsListsPage) {
  QTV_Tool* hair = nullptr;
  for (QTV_Tool* tool : *tools_->HairTools)
    if (tool && !hair) hair = tool;
  ASSERT_NE(hair, nullptr);
  menu_->SetSecondaryMenu(1001);
  menu_->SetActionPanelMode(0);
  EXPECT_TRUE(actions_->RunActionByName("SetCurrentTool", static_cast<int32_t>(hair->GetID())));
  EXPECT_EQ(tools_->GetCurrentTool(), hair);
  EXPECT_EQ(menu_->GetSecondaryMenu(), 1011);
  EXPECT_EQ(menu_->GetActionPanelMode(), 1);

  QTV_Tool* loose = nullptr;  // a tool filed in none of the seven lists
  for (QTV_Tool* tool : tools_->AllTools) {
    bool listed = false;
    for (QTV_ToolList* list : {tools_->NavigateAndTransformTools, tools_->TransformationTools, tools_->PaintTools,
                               tools_->DeformationTools, tools_->SelectionTools, tools_->UtilityTools,
                               tools_->HairTools})
      if (list && tool && tool->toolList == list) listed = true;
    if (tool && !listed && !loose) loose = tool;
  }
  ASSERT_NE(loose, nullptr);
  menu_->SetActionPanelMode(0);
  EXPECT_TRUE(actions_->RunActionByName("SetCurrentTool", static_cast<int32_t>(loose->GetID())));
  EXPECT_EQ(tools_->GetCurrentTool(), loose);
  EXPECT_EQ(menu_->GetSecondaryMenu(), 1011);
  EXPECT_EQ(menu_->GetActionPanelMode(), 1);
}

}  // namespace
