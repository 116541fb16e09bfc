// The floating menu frame: its columns and shades, the secondary menu entries
// and tool list pages, the action column that holds a panel or nothing, and
// the parking out of sight that stands for hiding.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>

#include "gui/panels/manager_tree_scene.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "menus/QTV_MenuFrame.h"
#include "panels/QTV_ItemDialogPanels.h"
#include "panels/QTV_ToolPanel.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using namespace QTV::GUI;

namespace {

class MenuFrameTest : public PanelScene {};

class MenuFrameMapTest : public ManagerTreeSceneBase {
 protected:
  void Inspect(QTV_BaseClass* item) {
    QTV_UtilityManagerInterface& utility = QTV_UtilityManagerInterface::Get();
    utility.ClearInspectedItems();
    if (item) utility.AddInspectedItem(item->GetID());
  }
  // The panel the action column shows for `mode`, with its place checked.
  QTV::GUI::ResizeImageMapPanel* PanelForMode(int mode) {
    menu_->SetActionPanelMode(mode);
    auto* panel = dynamic_cast<QTV::GUI::ResizeImageMapPanel*>(menu_->GetShownActionPanel());
    if (!panel) return nullptr;
    EXPECT_EQ(panel->GetParent(), menu_->GetActionPanel());
    EXPECT_EQ(menu_->GetActionPanel()->GetRect(), wxRect(550, 0, 330, 460));
    EXPECT_EQ(menu_->GetClientSize(), wxSize(880, 460));
    EXPECT_TRUE(panel->IsShownOnScreen() || !menu_->IsShownOnScreen());
    return panel;
  }
  static void Type(QTV::GUI::TextCtrl* entry, const char* text) {
    entry->wxTextCtrl::SetValue(wxString::FromUTF8(text));
  }
  static bool TypeSize(QTV::GUI::FloatSpinCtrl* spin, float value) {
    Type(spin->GetTextCtrl(), std::to_string(value).c_str());
    return PumpUntil([&] { return std::fabs(spin->GetValue() - value) < 1e-3f; }, 20000);
  }
  // A press on the panel's button as the toolkit sends it (the panels' buttons act on the press).
  static void Click(wxWindow* panel, const char* label) {
    auto* button = dynamic_cast<wxButton*>(FindLabel(panel, label));
    ASSERT_NE(button, nullptr) << label;
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
  }
};

// The place the first showing gives the frame: centred over the main window.
wxPoint CentredOver(wxFrame* main, wxFrame* menu) {
  const wxPoint position = main->GetPosition(), origin = main->GetClientAreaOrigin();
  const wxSize mainSize = main->GetSize(), size = menu->GetSize();
  return wxPoint(position.x + origin.x + (mainSize.x - size.x) / 2, position.y + origin.y + (mainSize.y - size.y) / 2);
}

wxColour Shade(int column) {
  const unsigned char* s = MenuFrame::GetColumnShade(column);
  return wxColour(s[0], s[1], s[2]);
}

}  // namespace

TEST(MenuFrameShades, LightThemesDarkenTheFirstColumnsDarkOnesLightenTheLast) {
  struct Case {
    int background, shades[3];
  };
  const Case cases[] = {{200, {175, 188, 200}}, {40, {40, 53, 66}}, {100, {88, 94, 100}}, {99, {99, 108, 118}}};
  for (const Case& c : cases) {
    unsigned char shades[3][3];
    MenuFrame::ComputeColumnShades(wxColour(c.background, c.background, c.background), shades);
    for (int column = 0; column < 3; ++column)
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(shades[column][channel], c.shades[column]) << c.background << " column " << column;
  }
}

TEST_F(MenuFrameTest, ThreeColumnsUnderTheTitle) {
  EXPECT_EQ(menu_->GetTitle(), "Ternvale Menu");
  menu_->SetActionPanelMode(0);
  menu_->RebuildMenus();
  EXPECT_EQ(menu_->GetMenuColumn()->GetRect(), wxRect(0, 0, 220, 460));
  EXPECT_EQ(menu_->GetMenuPage()->GetRect(), wxRect(220, 0, 330, 460));
  EXPECT_EQ(menu_->GetClientSize(), wxSize(550, 460));
  EXPECT_NE(FindLabel(menu_->GetMenuColumn(), "Action Center"), nullptr);
  EXPECT_EQ(menu_->GetMenuColumn()->GetBackgroundColour(), Shade(0));
  EXPECT_EQ(menu_->GetMenuPage()->GetBackgroundColour(), Shade(1));
}

TEST_F(MenuFrameTest, ChoosingAListHighlightsItsEntryAndListsItsTools) {
  // The deformation tools: the paint brushes are a library of their own.
  ASSERT_NE(tools_->DeformationTools, nullptr);
  QTV_Tool* current = FirstTool(tools_->DeformationTools, [](QTV_Tool* t) { return t->IsEnabled(); });
  ASSERT_NE(current, nullptr);
  Use(current);
  menu_->SetSecondaryMenu(1008);
  const std::string paint = tools_->DeformationTools->GetName();
  std::vector<wxWindow*> entries;
  for (wxWindow* child : menu_->GetMenuColumn()->GetChildren())
    if (child->IsShown() && dynamic_cast<wxStaticText*>(child) && child->GetLabel().StartsWith("   "))
      entries.push_back(child);
  ASSERT_GE(entries.size(), 6u);
  int highlighted = 0;
  for (wxWindow* entry : entries) {
    const bool isPaint = entry->GetLabel() == wxString::FromUTF8(("   " + paint).c_str());
    if (entry->GetBackgroundColour() == Shade(1)) {
      ++highlighted;
      EXPECT_TRUE(isPaint) << entry->GetLabel();
    }
  }
  EXPECT_EQ(highlighted, 1);

  std::vector<ToolListPanel*> pages = FindAll<ToolListPanel>(menu_->GetMenuPage());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->GetToolList(), tools_->DeformationTools);
  int currentEntries = 0, toolEntries = 0;
  for (wxWindow* child : pages[0]->GetChildren()) {
    if (!child->IsShown() || !dynamic_cast<wxStaticText*>(child) || !child->GetLabel().StartsWith("   ")) continue;
    ++toolEntries;
    if (child->GetBackgroundColour() == Shade(2) && child->GetBackgroundColour() != pages[0]->GetBackgroundColour()) {
      ++currentEntries;
      EXPECT_EQ(child->GetLabel(), wxString::FromUTF8(("   " + current->GetName()).c_str()));
    }
    EXPECT_EQ(child->GetSize().x, pages[0]->GetClientSize().x);
  }
  EXPECT_GT(toolEntries, 1);
  EXPECT_EQ(currentEntries, 1);
}

TEST_F(MenuFrameTest, ModesWithoutAPanelLeaveTheActionColumnEmpty) {
  for (int mode : {0, 5, 18, 20, 21, 22, 23, 24, 25}) {
    menu_->SetActionPanelMode(mode);
    EXPECT_EQ(menu_->GetShownActionPanel(), nullptr) << mode;
    EXPECT_EQ(menu_->GetClientSize(), wxSize(550, 460)) << mode;
  }
}

// While the action column holds a panel, it is 330 wide right of the page
// column and the frame widens to 880: the panel is seen whole.
TEST_F(MenuFrameTest, AnActionPanelIsShownWhole) {
  QTV_Tool* tool = FirstTool(tools_->DeformationTools, [](QTV_Tool* t) { return (t->flags & QTV_Tool::kSymmetry); });
  ASSERT_NE(tool, nullptr);
  Use(tool);
  for (int mode : {14, 15, 16, 17}) {
    SCOPED_TRACE(mode);
    menu_->SetActionPanelMode(mode);
    BaseWindowUtilitiesPanel* panel = menu_->GetShownActionPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(menu_->GetActionPanel()->GetRect(), wxRect(550, 0, 330, 460));
    EXPECT_EQ(menu_->GetClientSize(), wxSize(880, 460));
    EXPECT_EQ(panel->GetSize().x, 330);
    EXPECT_GT(panel->halfRestWidth, 0);
    EXPECT_TRUE(menu_->GetActionPanel()->IsShown());
  }
  menu_->SetActionPanelMode(18);
  EXPECT_EQ(menu_->GetClientSize(), wxSize(550, 460));
  EXPECT_FALSE(menu_->GetActionPanel()->IsShown());
}

// Modes 3 and 4: the new-map and resize-map panel in the action column, its
// OK making a map of the typed name and size or resizing the highlighted one,
// through the map manager.
TEST_F(MenuFrameMapTest, TheMapPanelsMakeAndResizeMapsFromTheActionColumn) {
  ASSERT_TRUE(ShowMenuFrame());
  struct Mode {
    int mode, panelMode;
    const char* heading;
  };
  for (const Mode& m : {Mode{3, 0, "Create New Image Map"}, Mode{4, 1, "Resize Image Map(s)"}}) {
    SCOPED_TRACE(m.mode);
    QTV_MaterialMapSource* map = nullptr;
    if (m.mode == 4) {
      map = AddMap("Old.PNG", 64, 32);
      ASSERT_NE(map, nullptr);
      map->SetHighlighted(true);
      Inspect(map);
    }
    QTV::GUI::ResizeImageMapPanel* panel = PanelForMode(m.mode);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetMode(), m.panelMode);
    for (const char* label : {m.heading, "Width", "Height", "OK", "Cancel"})
      EXPECT_NE(FindLabel(panel, label), nullptr) << label;
    ASSERT_NE(panel->GetWidthSpin(), nullptr);
    ASSERT_NE(panel->GetHeightSpin(), nullptr);
    if (m.mode == 3) {
      ASSERT_NE(panel->GetNameEntry(), nullptr);
      EXPECT_EQ(panel->GetNameEntry()->wxTextCtrl::GetValue(), "New Map.PNG");
      EXPECT_FLOAT_EQ(panel->GetWidthSpin()->GetValue(), 2048.0f);
      Type(panel->GetNameEntry(), "Fresh.PNG");
    } else {
      EXPECT_NE(FindLabel(panel, "Old.PNG"), nullptr) << "the item heading";
      EXPECT_FLOAT_EQ(panel->GetWidthSpin()->GetValue(), 64.0f);
      EXPECT_FLOAT_EQ(panel->GetHeightSpin()->GetValue(), 32.0f);
    }
    ASSERT_TRUE(TypeSize(panel->GetWidthSpin(), 40.5f));
    ASSERT_TRUE(TypeSize(panel->GetHeightSpin(), 24.0f));
    Click(panel, "OK");
    if (m.mode == 3)
      map = dynamic_cast<QTV_MaterialMapSource*>(QTV_TreeGroup::FindMemberByName(maps_->GetMapTree(), "Fresh.PNG"));
    ASSERT_NE(map, nullptr) << "the new map";
    EXPECT_EQ(map->GetWidth(), 40);
    EXPECT_EQ(map->GetHeight(), 24);
    // Done: the frame goes out of sight, as the dialog window would.
    EXPECT_TRUE(SettledShown(false));
    ASSERT_TRUE(ShowMenuFrame());
  }
}

// Hidden or closed, the frame parks at (-10000, -10000), still shown to the
// toolkit but out of the window manager's reach; shown again it comes back
// where the user left it. Only its first showing centres it over the main window.
TEST_F(MenuFrameTest, HidingParksTheFrameAndShowingBringsItBackWhereItWas) {
  ASSERT_TRUE(ShowMenuFrame());
  EXPECT_TRUE(PumpUntil([&] { return menu_->GetPosition() == CentredOver(frame_, menu_); }, 20000))
      << menu_->GetPosition().x << "," << menu_->GetPosition().y;
  const wxPoint place(300, 210);
  menu_->Move(place);
  ASSERT_TRUE(PumpUntil([&] { return menu_->GetPosition() == place; }, 20000));
  PumpPending();
  auto* gtkWindow = GTK_WINDOW(menu_->GetHandle());
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(gtkWindow));
  struct Way {
    const char* name;
    bool close;
  };
  for (const Way& way : {Way{"hidden", false}, Way{"closed", true}}) {
    SCOPED_TRACE(way.name);
    if (way.close) {
      menu_->Close();  // the close box: vetoed, the frame stays
      EXPECT_TRUE(SettledShown(false));
    } else {
      ASSERT_TRUE(HideMenuFrame());
    }
    EXPECT_TRUE(menu_->IsParked());
    EXPECT_TRUE(menu_->IsShown()) << "parked, not hidden";
    EXPECT_TRUE(PumpUntil([&] { return menu_->GetPosition() == wxPoint(-10000, -10000); }, 20000));
    EXPECT_EQ(menu_->GetClientSize(), wxSize(550, 460));
    EXPECT_FALSE(gtk_window_get_accept_focus(gtkWindow)) << "a parked frame takes no focus";
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(gtkWindow));
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(!focus || wxGetTopLevelParent(focus) != menu_) << "the keys left the parked frame";

    ASSERT_TRUE(ShowMenuFrame());
    EXPECT_FALSE(menu_->IsParked());
    EXPECT_TRUE(PumpUntil([&] { return menu_->GetPosition() == place; }, 20000))
        << menu_->GetPosition().x << "," << menu_->GetPosition().y;
    EXPECT_TRUE(gtk_window_get_accept_focus(gtkWindow));
  }
}
