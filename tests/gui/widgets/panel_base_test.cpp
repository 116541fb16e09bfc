// Panel base, placement cursor and row functions in a real window: where the
// rows put their controls, what the cursor does, and the check box.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include <memory>

#include "object/QTV_BaseClass.h"
#include "gui/widgets/widget_test_support.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_PanelBase.h"

using namespace QTV::GUI;

namespace {

// A row panel of client width 300 in a shown frame.
class RowPanelTest : public testing::Test {
 protected:
  // The size passed to `holder` is for the frame, so the client size is also set on the panel
  // itself; the column widths come last, because the first test expects the values for a 300 wide
  // panel.
  RowPanelTest() : holder(wxSize(300, 400)) {
    panel = new BaseWindowUtilitiesPanel(holder.host);
    panel->SetClientSize(300, 400);
    panel->ComputeColumnWidths();
  }
  // Counts direct children only: the parts inside a composite control belong to that control, not
  // to the panel.
  int ChildCount() const { return static_cast<int>(panel->GetChildren().size()); }

  WidgetFrame holder;
  // Created with `holder.host` as parent, so the toolkit deletes it together with its parent and
  // the fixture has no delete of its own.
  BaseWindowUtilitiesPanel* panel;
  CommandRecorder recorder;
};

}  // namespace

TEST_F(RowPanelTest, ConstructionAndColumnWidths) {
  EXPECT_EQ(panel->GetName(), "panel");
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 10));
  EXPECT_EQ(panel->GetRowHeight(), 4);
  EXPECT_EQ(panel->columnWidth, 270);
  // The half and third columns divide 270 evenly: 270 / 2 = 135 and 270 / 3 = 90. The two rest
  // widths are likewise a half and a third of one number, 156.
  EXPECT_EQ(panel->halfColumnWidth, 135);
  EXPECT_EQ(panel->thirdColumnWidth, 90);
  EXPECT_EQ(panel->halfRestWidth, 78);
  EXPECT_EQ(panel->thirdRestWidth, 52);
  EXPECT_EQ(panel->GetCurrentItemId(), 0);

  auto item = std::make_unique<QTV_BaseClass>();
  // Only the item's id is compared here; building for null puts the current id back to 0.
  panel->BuildForItem(item.get());
  EXPECT_EQ(panel->GetCurrentItemId(), static_cast<int>(item->GetID()));
  panel->BuildForItem(nullptr);
  EXPECT_EQ(panel->GetCurrentItemId(), 0);

  auto* sized = new BaseWindowUtilitiesPanel(panel);
  EXPECT_EQ(sized->GetSize(), panel->GetSize());  // the parent's full size
}

TEST_F(RowPanelTest, HeadingsAdvanceTheCursorByRow) {
  // A width of 0 gives the full panel width, 300, even though the heading starts at x 10. The next
  // row starts at 10 + 20 (height) + 4 (gap) = 34, and the row height falls back to 4.
  StaticText* heading = panel->AddHeading(panel, "Heading", nullptr, 90, 0);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->GetRect(), wxRect(10, 10, 300, 20));
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 34));
  EXPECT_EQ(panel->GetRowHeight(), 4);

  StaticText* bold = panel->AddHeading(panel, "Bold", nullptr, 92, 120);
  EXPECT_EQ(bold->GetRect(), wxRect(10, 34, 120, 20));
  EXPECT_EQ(bold->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 58));

  // Held rows put headings side by side.
  panel->SetHoldRow(true);
  // While the row is held, the new row that normally follows a heading does not happen, so the
  // second heading starts where the first ends: 10 + 50 = 60. The hold has to be released
  // afterwards or later rows would stay on this line.
  StaticText* left = panel->AddHeading(panel, "L", nullptr, 90, 50);
  StaticText* right = panel->AddHeading(panel, "R", nullptr, 90, 50);
  panel->SetHoldRow(false);
  EXPECT_EQ(left->GetPosition(), wxPoint(10, 58));
  EXPECT_EQ(right->GetPosition(), wxPoint(60, 58));
}

TEST_F(RowPanelTest, CursorOperations) {
  // The text sits at (0, 0), away from the cursor, which shows that only its size counts: x
  // becomes 10 + 40 = 50 and the row height 30.
  StaticText* text = CreateStaticText(panel, wxID_ANY, "x", wxPoint(0, 0), wxSize(40, 30));
  panel->AdvancePast(text);
  panel->AdvancePast(text);  // the same window again: taller row, x moves once
  EXPECT_EQ(panel->GetX(), 50);
  EXPECT_EQ(panel->GetRowHeight(), 30);
  panel->AdvanceX(5);
  EXPECT_EQ(panel->GetX(), 55);
  // The new row lies below the tallest window passed so far: 10 + 30 + 4 = 44, with x back at the
  // left margin.
  panel->NewRow();
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 44));
  // Undo brings back the row height as well as the cursor, so the row can go on as if it had never
  // ended.
  panel->UndoRow();
  EXPECT_EQ(panel->GetCursor(), wxPoint(55, 10));
  EXPECT_EQ(panel->GetRowHeight(), 30);
  // The given height replaces the row's own 30: 10 + 7 + 4 = 21.
  panel->NewRowBy(7);
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 21));
  panel->SetHoldRow(true);
  panel->NewRow();
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 21));
  // Forcing overrides the hold. The row is still empty, so its height is the initial 4 and y
  // becomes 21 + 4 + 4 = 29.
  panel->NewRow(true);  // forced
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 29));
  panel->SetHoldRow(false);
  panel->ResetLayout();
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 10));
}

TEST_F(RowPanelTest, ButtonsAndTheButtonPair) {
  // The pair uses the half column width, 135, for each button with 10 between them, so the second
  // starts at 10 + 135 + 10 = 155. The children can be read by index because the panel was empty
  // before.
  panel->AddButtonPair(panel, "One", nullptr, "Two", nullptr, recorder.Command(), recorder.Command());
  ASSERT_EQ(ChildCount(), 2);
  wxWindow* first = panel->GetChildren()[0];
  wxWindow* second = panel->GetChildren()[1];
  EXPECT_EQ(first->GetRect(), wxRect(10, 10, 135, 26));
  EXPECT_EQ(second->GetRect(), wxRect(155, 10, 135, 26));
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 40));

  // For a button, width 0 means the space left of the panel, 300 - 10 = 290, unlike a heading,
  // which takes the full 300.
  Button* wide = panel->AddButton(panel, "Wide", "help", recorder.Command(70077), false, 0);
  EXPECT_EQ(wide->GetRect(), wxRect(10, 40, 290, 26));  // to the right edge
  EXPECT_FALSE(wide->IsEnabled());
  EXPECT_EQ(wide->GetQTVID(), 70077);
}

TEST_F(RowPanelTest, CheckBoxesTextFieldsAndColourBoxes) {
  // The small id 33 becomes the window id of the box and of both its parts, the check control and
  // the label.
  CheckBox* box = panel->AddCheckBox(panel, "Check", nullptr, recorder.Command(33), true, true, 0);
  EXPECT_EQ(box->GetRect(), wxRect(10, 10, 290, 20));
  EXPECT_TRUE(box->GetValue());
  EXPECT_EQ(box->GetId(), 33);
  EXPECT_EQ(box->GetCheckControl()->GetId(), 33);
  EXPECT_EQ(box->GetLabelWindow()->GetId(), 33);
  EXPECT_EQ(box->GetCheckControl()->GetName(), "check");
  EXPECT_EQ(box->GetCommandName(), "OnCommand");
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 34));

  TextCtrl* field = panel->AddTextField(panel, "Name", nullptr, recorder.Command(12), "initial", true, 0);
  EXPECT_EQ(field->GetPosition(), wxPoint(150, 34));
  // 300 * 0.825 is cut to 247, so the field is 247 - 140 = 107 wide.
  EXPECT_EQ(field->GetSize().x, static_cast<int>(300 * 0.825) - 140);
  EXPECT_EQ(field->GetId(), 12);  // a small id is the window id
  EXPECT_EQ(field->GetCustomPropertyString("title"), "Name");
  // In the toolkit `ChangeValue` sets the text without sending an event while `SetValue` sends
  // one, so only the second call may reach the recorder.
  field->ChangeValue("x");
  EXPECT_TRUE(recorder.received.empty());
  field->SetValue("typed");  // every change of the text runs the command
  ASSERT_EQ(recorder.received.size(), 1u);
  EXPECT_EQ(recorder.received[0].source, field);
  panel->ResetLayout();

  const float colour[3] = {1.0f, 0.5f, 0.0f};
  panel->SetX(10);
  PanelBase* swatch = panel->AddColourBox(panel, "Colour", nullptr, recorder.Command(), colour, true);
  EXPECT_EQ(swatch->GetRect(), wxRect(150, 10, static_cast<int>(300 * 0.825) - 140, 20));
  // Colour parts are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is stored as 127.
  EXPECT_EQ(swatch->GetBackgroundColour(), wxColour(255, 127, 0));
}

TEST_F(RowPanelTest, IndentedTextsSpanThePanelAndRunTheirCommand) {
  const unsigned char highlight[3] = {200, 100, 50};
  panel->AddHeading(panel, "above", nullptr, 90, 100);
  // Moving x to 40 first proves that the entry ignores the cursor's x; its indent comes from the
  // three spaces put before the label. Only y is taken from the cursor, 34 after the heading
  // above.
  panel->SetX(40);
  StaticText* entry = panel->AddIndentedText(panel, "Entry", nullptr, highlight, true, recorder.Command(70300), true);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetLabel(), "   Entry");
  EXPECT_EQ(entry->GetRect(), wxRect(0, 34, 300, 20));  // from x 0, across the panel
  EXPECT_EQ(entry->GetBackgroundColour(), wxColour(200, 100, 50));
  EXPECT_EQ(entry->GetQTVID(), 70300);
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 58));
  // With the highlight flag off the colour passed in is not used, and the last argument decides
  // whether the entry is enabled.
  StaticText* plain = panel->AddIndentedText(panel, "Plain", nullptr, highlight, false, recorder.Command(), false);
  EXPECT_NE(plain->GetBackgroundColour(), wxColour(200, 100, 50));
  EXPECT_FALSE(plain->IsEnabled());
  PumpPending();

  wxUIActionSimulator sim;
  sim.MouseMove(entry->GetScreenPosition() + wxPoint(100, 10));
  PumpPending();
  sim.MouseClick();
  ASSERT_TRUE(PumpUntil([&] { return recorder.received.size() == 1; }));
  EXPECT_EQ(recorder.received[0].source, entry);
}

TEST_F(RowPanelTest, SeparatorsAndSectionTitles) {
  // The line sticks out 2 on both sides, from x -2 to 302, which makes it 304 wide.
  panel->AddSeparatorLine(panel, nullptr, true);
  EXPECT_EQ(ChildCount(), 1);
  wxWindow* line = panel->GetChildren()[0];
  EXPECT_EQ(line->GetPosition().x, -2);
  EXPECT_EQ(line->GetSize().x, 304);
  panel->AddSeparator(panel, nullptr);  // right after a separator: nothing
  EXPECT_EQ(ChildCount(), 1);
  const int y = panel->GetY();
  // A titled separator is three windows in a fixed order: short line, title, long line. Both lines
  // lie at half the title's height. `y` is read beforehand because adding the separator may move
  // the cursor.
  panel->AddSeparator(panel, "Title");  // titled: always
  ASSERT_EQ(ChildCount(), 4);
  wxWindow* shortLine = panel->GetChildren()[1];
  wxWindow* title = panel->GetChildren()[2];
  wxWindow* longLine = panel->GetChildren()[3];
  EXPECT_EQ(shortLine->GetSize().x, 10);
  EXPECT_EQ(title->GetPosition(), wxPoint(-2 + 10 + 2, y));
  EXPECT_EQ(shortLine->GetPosition().y, y + title->GetSize().y / 2);
  EXPECT_EQ(longLine->GetPosition().y, y + title->GetSize().y / 2);
  // `GetRight` is the last column inside the rectangle, so 1 is added to get the edge.
  EXPECT_EQ(longLine->GetRect().GetRight() + 1, 2 + 300);  // gap past the right edge

  auto item = std::make_unique<QTV_BaseClass>();
  item->SetName("%s", "Cube");
  // A count of 3 adds the multiple selection note to the name. The heading is child 4, after the
  // one plain line and the three windows of the titled separator, and a line closes it.
  panel->AddItemHeading(item.get(), 3);
  auto* heading = dynamic_cast<wxStaticText*>(panel->GetChildren()[4]);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->GetLabel(), "Cube ( Multiple Selected )");
  EXPECT_EQ(heading->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_NE(dynamic_cast<StaticLine*>(panel->GetChildren().back()), nullptr);
}

TEST_F(RowPanelTest, ContentBottomFittingAndVirtualSize) {
  // The content bottom is the lowest child's edge plus 4, so an empty panel reports 4. With the
  // two headings below, the second ends at 34 + 20 = 54 and the result is 58.
  EXPECT_EQ(panel->GetContentBottom(), 4);
  panel->UpdateVirtualSize();
  EXPECT_EQ(panel->GetVirtualSize(), panel->GetClientSize());  // (0, 0) is raised to the client size
  auto* inner = new PanelBase(panel, wxPoint(0, 0), wxSize(100, 50));
  inner->UpdateVirtualSize();
  EXPECT_EQ(inner->GetContentBottom(), 4);

  panel->AddHeading(panel, "A", nullptr, 90, 100);
  panel->AddHeading(panel, "B", nullptr, 90, 120);
  inner->Hide();
  EXPECT_EQ(panel->GetContentBottom(), 54 + 4);
  panel->EnableVerticalScrolling();
  panel->UpdateVirtualSize();
  EXPECT_EQ(panel->GetVirtualSize().y, 400);  // the client height is larger

  auto* fitted = new PanelBase(holder.host, wxPoint(0, 0), wxSize(10, 10));
  CreateStaticText(fitted, wxID_ANY, "x", wxPoint(5, 5), wxSize(50, 20));
  CreateStaticLine(fitted, wxID_ANY, wxPoint(0, 100), wxSize(500, -1), wxLI_HORIZONTAL);
  fitted->FitToChildren();
  // The text ends at (55, 25) and 10 is added each way. Had the line counted, its width of 500
  // would have set the size.
  EXPECT_EQ(fitted->GetClientSize(), wxSize(55 + 10, 25 + 10));  // lines left out
}

TEST_F(RowPanelTest, CheckBoxLabelClicksToggleAndRunTheCommand) {
  CheckBox* box = panel->AddCheckBox(panel, "Toggle me", nullptr, recorder.Command(70100), false, true, 200);
  PumpPending();
  wxUIActionSimulator sim;
  StaticText* label = box->GetLabelWindow();
  // Each round waits for its command before clicking again, so the two toggles stay apart: the
  // first reports 1, the second 0, and the box ends unchecked as it began.
  for (int i = 0; i < 2; ++i) {
    sim.MouseMove(label->GetScreenPosition() + wxPoint(20, 8));
    PumpPending();
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return recorder.received.size() == static_cast<size_t>(i + 1); }));
  }
  EXPECT_EQ(recorder.received[0].value, 1);
  EXPECT_EQ(recorder.received[1].value, 0);
  // The click lands on the label, but the command names the check control as its source.
  EXPECT_EQ(recorder.received[0].source, box->GetCheckControl());
  EXPECT_EQ(recorder.received[0].id, 70100);
  EXPECT_FALSE(box->GetValue());

  // The label reaches the right edge when the panel widens.
  const int before = label->GetSize().x;
  box->SetSize(box->GetSize().x + 50, box->GetSize().y);
  PumpPending();
  EXPECT_EQ(label->GetSize().x, before + 50);
}

// Check boxes and float spin controls are panels that never scroll: they are
// made without the toolkit's scroll bars (which cost more to make than the
// control), while the row panels keep theirs. The scrolling operations leave
// them as they are.
TEST_F(RowPanelTest, ControlsMadeOfPanelsHaveNoScrollBars) {
  CheckBox* box = panel->AddCheckBox(panel, "Box", "help", recorder.Command(70101), true, true, 200);
  FloatSpinCtrl* spin = panel->AddFloatSpin(panel, "Value", "help", -1, recorder.Command(70102), 25.0f, 0.0f, 100.0f,
                                            true, -1);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(spin, nullptr);
  // On GTK the window handle is the outer widget, which is a scrolled window only when the toolkit
  // made the panel with scroll bars.
  EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(panel->GetHandle()));
  EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(CreatePanel(panel, wxPoint(0, 300), wxSize(50, 50))->GetHandle()));
  const std::pair<PanelBase*, wxSize> controls[] = {{box, wxSize(200, 20)}, {spin, wxSize(120, 22)}};
  for (const auto& [control, size] : controls) {
    EXPECT_FALSE(GTK_IS_SCROLLED_WINDOW(control->GetHandle())) << size.x;
    // The position is taken before the scrolling calls, so the rectangle check below catches a
    // move as well as a resize. The width in the failure message tells the two controls apart.
    const wxPoint at = control->GetPosition();
    control->EnableVerticalScrolling();
    control->SaveScrollPosition();
    control->UpdateVirtualSize();
    control->RestoreScrollPosition();
    EXPECT_EQ(control->GetRect(), wxRect(at, size)) << size.x;
    EXPECT_EQ(control->GetVirtualSize(), control->GetClientSize()) << size.x;
  }
  panel->EnableVerticalScrolling();
  // Updating the whole row panel must leave the values of the controls inside it untouched.
  UpdateVirtualSizes(panel);
  EXPECT_TRUE(box->GetValue());
  EXPECT_FLOAT_EQ(spin->GetValue(), 25.0f);
}
