// The dialog, draggable and brush control panels in real windows; drags are
// real pointer moves through the toolkit's input simulator.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <vector>

#include "framework/QTV_Tools.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "qtv_process_scope.h"
#include "qtv_test_managers.h"
#include "selections/QTV_SelectionBrushes_v4.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_DialogPanels.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "host_frame.h"

using namespace QTV::GUI;

namespace {

// Drags with the left button from the centre of `window` by (dx, dy), in
// steps; then lets the double-click time pass, so that the next press is not
// taken for the second half of a double click.
void Drag(wxWindow* window, int dx, int dy) {
  wxUIActionSimulator simulator;
  PressAndMove(simulator, window, dx, dy);
  simulator.MouseUp();
  PumpFor(700);
}

// A window without a cursor of its own reports GDK_BLANK_CURSOR, which cannot be mistaken for the
// arrow cursors the tests expect.
GdkCursorType CursorType(wxWindow* window) {
  GdkCursor* cursor = window->GetCursor().GetCursor();
  return cursor ? gdk_cursor_get_cursor_type(cursor) : GDK_BLANK_CURSOR;
}

class DraggablePanelTest : public HostFrameTest {
 protected:
  void SetUp() override {
    HostFrameTest::SetUp();
    frame->SetClientSize(400, 500);
    // The area is 400 pixels high, and the bar's lower limits are worked out from that height.
    // Both windows belong to their parents, so the fixture deletes neither.
    area = new wxPanel(panel, wxID_ANY, wxPoint(0, 0), wxSize(300, 400));
    bar = new DraggablePanel(area);
    bar->SetSize(0, 150, 300, 6);
    PumpPending();
  }
  wxPanel* area = nullptr;
  DraggablePanel* bar = nullptr;
};

TEST_F(DraggablePanelTest, VerticalDragStaysWithinTheLimits) {
  // From y 150 the drag would reach -50, so the top limit stops it. The 40 pixels sideways are
  // ignored.
  Drag(bar, 40, -200);
  EXPECT_EQ(bar->GetPosition(), wxPoint(0, 100));  // topLimit; x stays
  EXPECT_EQ(CursorType(bar), GDK_SB_V_DOUBLE_ARROW);
  Drag(bar, 0, 400);
  EXPECT_EQ(bar->GetPosition(), wxPoint(0, 294));  // 400 - bottomLimit - height
  // This drag ends between the limits, so the bar moves by exactly the pointer's distance: 294 -
  // 44 = 250.
  Drag(bar, 0, -44);
  EXPECT_EQ(bar->GetPosition(), wxPoint(0, 250));
  EXPECT_FALSE(bar->HasCapture());
}

TEST_F(DraggablePanelTest, WithBothDirectionsOffADragGoesToTheFixedPlace) {
  bar->dragVertical = false;
  bar->leftLimit = 7;
  bar->topLimit = 120;
  // The bar is made narrower than the area so that it has room to move sideways later in the test.
  bar->SetSize(30, 150, 100, 6);
  // With neither direction on, the bar does not stay at (30, 150): the drag puts it at leftLimit
  // and topLimit.
  Drag(bar, 25, 25);
  EXPECT_EQ(bar->GetPosition(), wxPoint(7, 120));
  EXPECT_EQ(CursorType(bar), GDK_SB_H_DOUBLE_ARROW);

  bar->dragHorizontal = true;
  bar->rightLimit = 20;
  // The right edge stops 20 pixels short of the area's 300, so x ends at 180. Vertical dragging is
  // still off, which keeps y at topLimit.
  Drag(bar, 1000, 0);
  EXPECT_EQ(bar->GetPosition(), wxPoint(300 - 20 - 100, 120));
}

TEST_F(DraggablePanelTest, MotionWithoutAPressOnlySetsTheCursor) {
  wxUIActionSimulator simulator;
  const wxRect rect = bar->GetScreenRect();
  simulator.MouseMove(rect.x + 50, rect.y + 3);
  PumpPending();
  // The second move leaves the bar downwards. Without a button held it must not pull the bar
  // along.
  simulator.MouseMove(rect.x + 60, rect.y + 60);
  PumpPending();
  EXPECT_EQ(bar->GetPosition(), wxPoint(0, 150));
}

TEST_F(DraggablePanelTest, FollowsTheParentsBottomEdgeUnlessKeepingItsTop) {
  bar->bottomLimit = 34;
  bar->FollowParentResize();  // remembers the parent's size
  // The parent grows by 80 pixels and the bar moves down by the same amount, from 150 to 230.
  area->SetSize(300, 480);
  bar->FollowParentResize();
  EXPECT_EQ(bar->GetPosition().y, 230);

  bar->keepTop = 1;  // the y stays, then is kept within the limits
  area->SetSize(300, 200);
  bar->FollowParentResize();
  EXPECT_EQ(bar->GetPosition().y, 166);  // 200 - 34: the bar's height not counted

  bar->keepTop = 0;
  // The parent grows from 200 to 400, so the bar moves from 166 to 366, which is also the new
  // lower limit of 400 - 34.
  area->SetSize(300, 400);
  bar->FollowParentResize();
  EXPECT_EQ(bar->GetPosition().y, 366);
}

using DragBarTest = HostFrameTest;
using DialogPanelTest = HostFrameTest;

// The limits are taken from the top-level window's client area, the
// grandparent's place in its own parent, here 40 pixels lower.
TEST_F(DragBarTest, MoveFrameDragsTheGrandparentsTopEdge) {
  frame->SetClientSize(400, 600);
  auto* area = new wxPanel(panel, wxID_ANY, wxPoint(0, 40), wxSize(400, 560));
  auto* holder = new wxPanel(area, wxID_ANY, wxPoint(0, 260), wxSize(400, 250));
  auto* inner = new wxPanel(holder, wxID_ANY, wxPoint(0, 0), wxSize(400, 250));
  auto* bar = new DragBar(inner);
  bar->SetSize(0, 0, 400, 6);
  // The window that moves is holder, the parent of the bar's parent. The bar keeps its place
  // inside inner.
  bar->moveFrame = true;
  bar->topLimit = 100;
  bar->bottomLimit = 34;
  PumpPending();

  // The top goes from 260 to 210 and the height from 250 to 300, so the panel is resized rather
  // than moved.
  Drag(bar, 0, -50);
  EXPECT_EQ(holder->GetRect(), wxRect(0, 210, 400, 300));  // the bottom edge stays at 510
  Drag(bar, 0, -400);
  // The limit of 100 counts from the frame's client area, and area begins 40 pixels below that, so
  // holder stops at 60 in its own parent.
  EXPECT_EQ(holder->GetPosition().y, 60);  // 100 below the frame's client top
  // GetBottom names the last row inside the rectangle, so a bottom edge at 510 reads as 509.
  EXPECT_EQ(holder->GetRect().GetBottom(), 509);
}

// A dialog panel that adds nothing of its own and records its buttons.
class PlainDialogPanel : public DialogPanel {
 public:
  using DialogPanel::DialogPanel;
  bool OnOK() override {
    ++oks;
    return true;
  }
  void Cancel() override { ++cancels; }
  int oks = 0;
  int cancels = 0;
};

TEST_F(DialogPanelTest, EndsWithOkAndCancelSideBySide) {
  auto* dialogPanel = new PlainDialogPanel(panel);
  dialogPanel->BuildForItem(nullptr);
  PumpPending();

  std::vector<wxButton*> buttons;
  int lines = 0;
  // Children are listed in the order they were created, so the indexes below also check that OK is
  // made before Cancel.
  for (wxWindow* child : dialogPanel->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button);
    if (dynamic_cast<wxStaticLine*>(child)) ++lines;
  }
  EXPECT_EQ(lines, 1);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->GetLabel(), "OK");
  EXPECT_EQ(buttons[1]->GetLabel(), "Cancel");
  EXPECT_EQ(buttons[0]->GetPosition().y, buttons[1]->GetPosition().y);
  EXPECT_LT(buttons[0]->GetRect().GetRight(), buttons[1]->GetPosition().x);
  EXPECT_EQ(dynamic_cast<Button*>(buttons[0])->GetCommandName(), "OkClicked");
  EXPECT_EQ(dynamic_cast<Button*>(buttons[1])->GetCommandName(), "CanceledClicked");

  ClickCentre(buttons[0]);
  ASSERT_TRUE(PumpUntil([&] { return dialogPanel->oks == 1; }));
  ClickCentre(buttons[1]);
  ASSERT_TRUE(PumpUntil([&] { return dialogPanel->cancels == 1; }));
  // Checked again after the second click, to show that Cancel did not run OnOK as well.
  EXPECT_EQ(dialogPanel->oks, 1);
}

// Members are destroyed in reverse order, so the two slots go before the managers they point to,
// and the process state goes last. Keep that order when adding a manager.
class ControlToolPanelTest : public HostFrameTest {
 protected:
  QTV_ProcessStateScope processState_;
  QTV_ToolManagerInterface tools_;
  QTV_FadeByAngleManager fade_;
  StandaloneManager toolSlot_{QTV_Managers::eTool, &tools_};
  StandaloneManager fadeSlot_{QTV_Managers::eFadeByAngle, &fade_};

  // Only direct children are searched, in creation order. The tests rely on that order when they
  // index the result.
  std::vector<FloatSpinCtrl*> Spins(wxWindow* window) {
    std::vector<FloatSpinCtrl*> spins;
    for (wxWindow* child : window->GetChildren())
      if (auto* spin = dynamic_cast<FloatSpinCtrl*>(child)) spins.push_back(spin);
    return spins;
  }
  std::vector<CheckBox*> Checks(wxWindow* window) {
    std::vector<CheckBox*> checks;
    for (wxWindow* child : window->GetChildren())
      if (auto* check = dynamic_cast<CheckBox*>(child)) checks.push_back(check);
    return checks;
  }
};

TEST_F(ControlToolPanelTest, WithoutACurrentToolOnlyTheBaseIsBuilt) {
  auto* control = new ControlToolPanel(panel);
  control->BuildForItem(nullptr);
  EXPECT_TRUE(control->GetChildren().empty());
}

TEST_F(ControlToolPanelTest, FadeRowsShowPercentagesAndFollowTheSwitches) {
  QTV_SelectionBrush_v4 brush;
  brush.flags |= QTV_Tool::kExtraSoft | QTV_Tool::kFadeByAngle;
  // The tool manager is given the address of a local brush, so later changes to brush.flags are
  // seen by the panels built after them.
  tools_.SetCurrentTool(nullptr, &brush);
  fade_.enabled = false;
  // The manager holds fractions while the fields show percentages: 0.35 appears as "35" and 0.05
  // as "5", with a maximum of 100.
  fade_.falloff = 0.35f;
  fade_.cutoff = 0.05f;

  auto* control = new ControlToolPanel(panel);
  control->BuildForItem(nullptr);
  const auto checks = Checks(control);
  const auto spins = Spins(control);
  ASSERT_EQ(checks.size(), 2u);
  ASSERT_EQ(spins.size(), 2u);
  EXPECT_TRUE(checks[0]->IsEnabled());  // a selection brush offering extra soft
  EXPECT_TRUE(checks[1]->IsEnabled());
  EXPECT_FALSE(checks[1]->GetValue());
  EXPECT_EQ(static_cast<wxTextCtrl*>(spins[0]->GetTextCtrl())->GetValue(), "35");
  EXPECT_EQ(static_cast<wxTextCtrl*>(spins[1]->GetTextCtrl())->GetValue(), "5");
  EXPECT_EQ(spins[0]->GetMax(), 100.0f);
  std::vector<wxString> labels;
  for (wxWindow* child : control->GetChildren())
    if (auto* text = dynamic_cast<wxStaticText*>(child)) labels.push_back(text->GetLabel());
  // The leading spaces are part of the label text, so the search has to include them.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "        Falloff"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "        Cutoff"), labels.end());
  // The tool offers the fade, but the manager has it switched off, so both number fields stay
  // disabled.
  for (FloatSpinCtrl* spin : spins) EXPECT_FALSE(spin->IsEnabled());

  fade_.enabled = true;
  brush.flags &= ~static_cast<uint32_t>(QTV_Tool::kExtraSoft);
  // A new panel is built for each change of state, and it reads the manager and the tool's flags
  // afresh.
  auto* rebuilt = new ControlToolPanel(panel);
  rebuilt->BuildForItem(nullptr);
  EXPECT_FALSE(Checks(rebuilt)[0]->IsEnabled());
  EXPECT_TRUE(Checks(rebuilt)[1]->GetValue());
  for (FloatSpinCtrl* spin : Spins(rebuilt)) EXPECT_TRUE(spin->IsEnabled());

  // The manager's fade is still on here. Without the tool's flag the check box and both fields are
  // disabled all the same, so the fields need both conditions.
  brush.flags &= ~static_cast<uint32_t>(QTV_Tool::kFadeByAngle);
  auto* noFade = new ControlToolPanel(panel);
  noFade->BuildForItem(nullptr);
  EXPECT_FALSE(Checks(noFade)[1]->IsEnabled());
  for (FloatSpinCtrl* spin : Spins(noFade)) EXPECT_FALSE(spin->IsEnabled());
  // The panels are destroyed while the brush and the managers still exist.
  control->Destroy();
  rebuilt->Destroy();
  noFade->Destroy();
}

}  // namespace
