// The tool page: the controls of each row kind, the brush rows, the sections,
// and a layout that does not depend on the pages built before.
#include <gtest/gtest.h>

#include <vector>

#include "events/QTV_Events.h"
#include "gui/panels/panel_scene.h"
#include "panels/QTV_ToolPanel.h"
#include "strokes/QTV_StrokePointBrush.h"
#include "widgets/QTV_CollapsiblePanel.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

// Builds the tool page for a chosen current tool and checks the resulting controls, their values
// and their pixel positions. A test makes a tool current with UseRowTool or Use and then calls
// Build, which empties and refills one page kept for the whole test. Control pointers are
// therefore good only until the next Build, while the rectangles from Layout are copies that can
// be compared across builds. The option list callback records its requests in a file-level list,
// which the test using it clears first.
class ToolPanelTest : public PanelScene {
 protected:
  void SetUp() override {
    PanelScene::SetUp();
    // Stops here if the base scene failed. host_ then stays null, which TearDown allows for.
    if (HasFatalFailure()) return;
    host_ = new wxFrame(nullptr, wxID_ANY, "tool page", wxPoint(0, 0), wxDefaultSize);
    host_->SetClientSize(300, 900);
    holder_ = new wxPanel(host_, wxID_ANY, wxPoint(0, 0), wxSize(300, 900));
    host_->Show();
    PumpUntil([&] { return host_->IsShownOnScreen(); });
  }
  void TearDown() override {
    if (host_) host_->Destroy();
    // Destroying a top-level window is deferred by wxWidgets, so pending events are run to let the
    // frame go before the base scene is taken down.
    PumpPending();
    PanelScene::TearDown();
  }
  // The page built anew for the current tool, 300 wide: one page, rebuilt as the right panel rebuilds it.
  ToolPanel* Build() {
    // The page is created once and reused, so anything a build leaves behind in the page object
    // would show up in the next one.
    if (!page_) {
      page_ = new ToolPanel(holder_);
      page_->SetSize(300, 900);
    }
    page_->DestroyChildren();
    // No item is passed: the page takes its rows from the current tool, so the tool must be chosen
    // before this call.
    page_->BuildForItem(nullptr);
    return page_;
  }
  // The positions of the page's own controls, in order.
  std::vector<wxRect> Layout() {
    std::vector<wxRect> rects;
    // Only direct children are listed, with positions relative to the page; controls nested inside
    // a section are not.
    for (wxWindow* child : page_->GetChildren())
      if (child->IsShown()) rects.push_back(child->GetRect());
    return rects;
  }

  wxFrame* host_ = nullptr;
  wxPanel* holder_ = nullptr;
  ToolPanel* page_ = nullptr;
};

// At file level because the callback is handed over as a plain function pointer and cannot capture
// anything.
std::vector<int> g_requests;

// Answers as a choice of three options with the second one current. The event's integer carries
// data both ways: it returns the count 3 and the current index 1, and for a label request it
// brings in the index, which must be 0 to 2 to stay inside the array. Any other request is
// recorded and refused with false.
bool ThreeOptions(QTVEvent& event) {
  g_requests.push_back(event.GetID());
  static const char* labels[] = {"Low", "Middle", "High"};
  switch (event.GetID()) {
    case QTV_CHOICE_COUNT: event.SetIntValue(3); return true;
    case QTV_CHOICE_CURRENT: event.SetIntValue(1); return true;
    case QTV_CHOICE_LABEL: event.AddStringParameter(labels[event.GetIntValue()], 0); return true;
    default: return false;
  }
}

}  // namespace

TEST_F(ToolPanelTest, PercentFloatRowShowsAHundredTimesTheValue) {
  RowTool* tool = UseRowTool([](RowTool& t) { t.AddSliderParameter("Amount", "help", &t.amount, 0.01f, 1.0f); });
  Build();
  std::vector<FloatSpinCtrl*> spins = FindAll<FloatSpinCtrl>(page_);
  // front() on an empty vector is undefined, so this has to be fatal.
  ASSERT_FALSE(spins.empty());
  FloatSpinCtrl* spin = spins.front();
  // Value and limits are scaled alike: 0.25 shows as 25, and the range 0.01 to 1 becomes 1 to 100.
  EXPECT_FLOAT_EQ(spin->GetValue(), 25.0f);
  EXPECT_FLOAT_EQ(spin->GetMin(), 1.0f);
  EXPECT_FLOAT_EQ(spin->GetMax(), 100.0f);
  // The row is looked up by the address of the variable it edits, and the matching id then proves
  // that the spin control belongs to that row.
  QTV_Parameter* row = tool->FindParameterByValue(&tool->amount);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(spin->GetQTVID(), static_cast<int>(row->GetID()));
  // A tool that is not a brush gets no adjust button, even for its angle row.
  for (wxWindow* child : page_->GetChildren()) EXPECT_EQ(dynamic_cast<ImagePanel*>(child), nullptr);
}

TEST_F(ToolPanelTest, CheckBoxGroupSharesTheUsableWidth) {
  UseRowTool([](RowTool& t) {
    t.AddCheckBoxGroupParameter("Axes", "help", "X", "", &t.a, "Y", "", &t.b, "Z", "", &t.c);
  });
  Build();
  // The widths below hold for a client area of 300, so another width is reported here first.
  ASSERT_EQ(page_->GetClientSize().x, 300);
  std::vector<CheckBox*> boxes = FindAll<CheckBox>(page_);
  // Other check boxes may follow on the page; the first three are the group's.
  ASSERT_GE(boxes.size(), 3u);
  // Integer division: 255 - 20 - 75 leaves 160, and a third of that is 53 pixels per box. The
  // first box starts after the margin and the 75 pixel label, at x = 85.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(boxes[i]->GetSize().x, (255 - 20 - 75) / 3) << i;
  EXPECT_EQ(boxes[0]->GetPosition().x, 10 + 75);
  EXPECT_FALSE(boxes[0]->GetValue());
  EXPECT_TRUE(boxes[1]->GetValue());
}

TEST_F(ToolPanelTest, SeparatorsAndRowsWithoutControls) {
  UseRowTool([](RowTool& t) {
    t.AddCheckBoxParameter("First", "", &t.a);
    t.AddSeparator();
    t.AddSeparator();
    t.AddCheckBoxParameter("Second", "", &t.b);
    // This row gets no control but still takes up height, which the last check measures.
    t.AddRow(3, "nothing");
    t.AddCheckBoxParameter("Third", "", &t.c);
  });
  Build();
  std::vector<StaticLine*> lines;
  // Direct children only, so lines and boxes inside the sections do not count.
  for (wxWindow* child : page_->GetChildren())
    if (auto* line = dynamic_cast<StaticLine*>(child)) lines.push_back(line);
  EXPECT_EQ(lines.size(), 2u) << "the heading's line and one for the two unnamed separators";
  std::vector<CheckBox*> boxes;
  for (wxWindow* child : page_->GetChildren())
    if (auto* box = dynamic_cast<CheckBox*>(child)) boxes.push_back(box);
  ASSERT_EQ(boxes.size(), 3u);
  // A check box starts a new row itself, and every row ends with one more.
  const int rowStep = boxes[0]->GetSize().y + 4 + (4 + 4);
  // With boxes 20 high, for example, a normal step is 20 + 4 + 8 = 32, and the empty row between
  // the second and third box makes it 40.
  EXPECT_EQ(boxes[2]->GetPosition().y - boxes[1]->GetPosition().y, rowStep + 4 + 4)
      << "a row without controls moves the cursor by the gap and the default row height";
}

TEST_F(ToolPanelTest, OptionListAsksCountCurrentAndLabels) {
  g_requests.clear();
  UseRowTool([](RowTool& t) { t.AddChoiceParameter("Quality", "help", &ThreeOptions, false); });
  Build();
  std::vector<ComboBox*> combos = FindAll<ComboBox>(page_);
  ASSERT_EQ(combos.size(), 1u);
  // The count and the current index are asked for once each, before one label request (0) per
  // option. A repeated or reordered request changes the list.
  EXPECT_EQ(g_requests, (std::vector<int>{4, 2, 0, 0, 0}));
  EXPECT_EQ(combos[0]->GetItems().size(), 3u);
  EXPECT_EQ(combos[0]->GetValue(), "Middle");
}

TEST_F(ToolPanelTest, BrushRowsGetAdjustButtonsBoundToTheirModes) {
  // The plain stroke brush: size, strength, hardness and angle rows.
  auto* brush = new QTV_Brush();
  brush->SetName("%s", "Test Brush");
  tools_->AddToolToList(brush, tools_->DeformationTools);
  Use(brush);
  Build();
  bool angleFound = false;
  for (FloatSpinCtrl* spin : FindAll<FloatSpinCtrl>(page_)) {
    QTV_Parameter* angle = brush->AngleParameter();
    // Spin controls of the other rows are skipped by id. The flag set below keeps the test from
    // passing when none matches.
    if (!angle || spin->GetQTVID() != static_cast<int>(angle->GetID())) continue;
    angleFound = true;
    EXPECT_EQ(spin->GetAdjustCommand().name, "SetBrushAdjustmentMode_Angle");
  }
  EXPECT_TRUE(angleFound);
  int adjustButtons = 0;
  for (wxWindow* child : page_->GetChildren())
    if (dynamic_cast<ImagePanel*>(child)) ++adjustButtons;
  EXPECT_EQ(adjustButtons, 4) << "size, strength, hardness and angle";
}

TEST_F(ToolPanelTest, RowsAndSectionsFollowTheKindOfTool) {
  QTV_Tool* select = AnyTool(
      [](QTV_Tool* t) { return QTV_IsSelectionBrushTool(t) && (t->flags & QTV_Tool::kHiddenSurfaceRemoval); });
  RowTool* paint = UseRowTool([](RowTool& t) { t.AddCheckBoxParameter("Only", "", &t.a); },
                              QTV_Tool::kHiddenSurfaceRemoval | QTV_Tool::kSymmetry);
  // Set after the tool is made but before the loop builds its page, so the page sees a paint
  // brush.
  paint->paintBrush = true;
  ASSERT_NE(select, nullptr);
  struct Case {
    QTV_Tool* tool;
    std::vector<std::string> shown, absent;
  };
  const Case cases[] = {
      {paint, {"Lock Alpha Mask", "Paint Channels", "Tablet", "Mouse Wheel"}, {"Extra Soft"}},
      {select, {"Select", "Extra Soft", "Tablet"}, {"Lock Alpha Mask", "Paint Channels"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool->GetName());
    Use(c.tool);
    Build();
    for (const std::string& label : c.shown) EXPECT_NE(FindLabel(page_, label), nullptr) << label;
    for (const std::string& label : c.absent) EXPECT_EQ(FindLabel(page_, label), nullptr) << label;
    // Checks both directions: the section must be there with the flag and absent without it,
    // whatever flags the selection tool has.
    EXPECT_EQ(FindLabel(page_, "Mirror and Symmetry") != nullptr, (c.tool->flags & QTV_Tool::kSymmetry) != 0);
  }
  UseRowTool([](RowTool& t) { t.AddCheckBoxParameter("Only", "", &t.a); });
  Build();
  EXPECT_EQ(FindLabel(page_, "Mirror and Symmetry"), nullptr) << "a tool without 0x10";
  // The sections start collapsed: header only.
  for (CollapsiblePanel* section : FindAll<CollapsiblePanel>(page_)) EXPECT_EQ(section->GetSize().y, 32);
}

// Every build starts with the gaps of a row panel: a page laid out after
// another tool's float rows is laid out as before them.
TEST_F(ToolPanelTest, LayoutDoesNotDependOnThePagesBuiltBefore) {
  RowTool* plain = UseRowTool([](RowTool& t) {
    t.AddCheckBoxParameter("First", "", &t.a);
    t.AddCheckBoxParameter("Second", "", &t.b);
  });
  Build();
  // A copy of the rectangles, needed because the next Build destroys these controls.
  const std::vector<wxRect> before = Layout();
  UseRowTool([](RowTool& t) {
    t.AddCheckBoxParameter("Before", "", &t.a);
    t.AddSliderParameter("Amount", "", &t.amount, 0.0f, 1.0f);
    t.AddCheckBoxParameter("After", "", &t.b);
  });
  Build();
  std::vector<CheckBox*> boxes;
  for (wxWindow* child : page_->GetChildren())
    if (auto* box = dynamic_cast<CheckBox*>(child)) boxes.push_back(box);
  ASSERT_EQ(boxes.size(), 2u);
  // The first float control must start 12 pixels below the first box: a box at y = 50 with height
  // 20 puts it at 82.
  EXPECT_EQ(boxes[0]->GetPosition().y + boxes[0]->GetSize().y + 4 + (4 + 4),
            FindAll<FloatSpinCtrl>(page_)[0]->GetPosition().y)
      << "rows before the first float row keep the gap";
  Use(plain);
  Build();
  // Same tool and same page object, with a float row page built in between, so any gap left over
  // from that page would move a rectangle.
  EXPECT_EQ(Layout(), before);
}
