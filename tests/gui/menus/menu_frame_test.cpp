// The floating menu frame: its columns and shades, the secondary menu entries
// and tool list pages, and the action column that holds a panel or nothing.
#include <gtest/gtest.h>

#include "gui/panels/panel_scene.h"
#include "menus/QTV_MenuFrame.h"
#include "panels/QTV_ToolPanel.h"

using namespace QTV::GUI;

namespace {

class MenuFrameTest : public PanelScene {};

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
