// The right, top and left panels of the main window and the mini brush tip.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include "frame/QTV_MainWindow.h"
#include "frame/QTV_MiniBrushTip.h"
#include "frame/QTV_OverlayWindow.h"
#include "frame/QTV_SidePanels.h"
#include "gui/panels/panel_scene.h"
#include "gui/widgets/widget_test_support.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "panels/QTV_ManagerMenu.h"
#include "panels/QTV_ToolPanel.h"
#include "widgets/QTV_CollapsiblePanel.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

class SidePanelsTest : public PanelScene {
 protected:
  void TearDown() override {
    MainWindow::SetToolMenuCapture(false);
    SetManagerMenuCapture(false);
    PanelScene::TearDown();
  }
  // A point of the notebook on its tab `tab` (or, for -1, on none of them).
  static wxPoint PointOnTab(wxNotebook* book, int tab) {
    const wxSize size = book->GetSize();
    for (int y = 0; y < std::min(size.y, 60); y += 2)
      for (int x = 0; x < size.x; x += 3)
        if (book->HitTest(wxPoint(x, y)) == tab) return wxPoint(x, y);
    ADD_FAILURE() << "no point on tab " << tab;
    return wxPoint(0, 0);
  }
  // A right press at the point, as the toolkit delivers it to the notebook.
  static void RightPress(wxNotebook* book, const wxPoint& at) {
    wxMouseEvent press(wxEVT_RIGHT_DOWN);
    press.SetPosition(at);
    press.SetEventObject(book);
    book->GetEventHandler()->ProcessEvent(press);
  }
  static std::vector<std::string> Labels(wxMenu* menu) {
    std::vector<std::string> out;
    for (wxMenuItem* item : menu->GetMenuItems())
      out.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    return out;
  }
  template <class T>
  static std::vector<T*> ShownChildren(wxWindow* parent) {
    std::vector<T*> found;
    for (wxWindow* child : parent->GetChildren())
      if (auto* t = dynamic_cast<T*>(child); t && child->IsShown()) found.push_back(t);
    return found;
  }
};

}  // namespace

TEST_F(SidePanelsTest, RightPanelKeepsOneToggleAtItsTopRightCorner) {
  for (int i = 0; i < 20; ++i) frame_->RebuildPanels();
  RightPanel* right = frame_->GetRightPanel();
  std::vector<ImagePanel*> images = ShownChildren<ImagePanel>(right);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0], right->GetToggleImage());
  EXPECT_EQ(images[0]->GetPosition(), wxPoint(right->GetSize().x - images[0]->GetSize().x, 0));
  // The notebooks meet the drag bar, whose limits keep it off the edges.
  right->LayoutContents();
  const wxRect bar = right->GetDragBar()->GetRect();
  EXPECT_EQ(right->GetUpperNotebook()->GetSize().y, bar.y);
  EXPECT_EQ(right->GetLowerNotebook()->GetPosition().y, bar.GetBottom() + 1);
  EXPECT_EQ(right->GetDragBar()->topLimit, 200);
  EXPECT_EQ(right->GetDragBar()->bottomLimit, 34);
  EXPECT_EQ(right->GetUpperNotebook()->GetPageText(0), "Tool");
  EXPECT_EQ(right->GetUpperNotebook()->GetPageText(1), "Manager");
  EXPECT_EQ(right->GetUpperNotebook()->GetPageText(2), "Maps");
  EXPECT_EQ(right->GetLowerNotebook()->GetPageText(0), "Image Map Layers");
  EXPECT_EQ(right->GetLowerNotebook()->GetPageText(1), "Display Groups");
}

// A right press on a tab brings its page forward and opens that page's menu:
// the tool popup, the first inspected item's, the maps'. Beside the tabs nothing.
TEST_F(SidePanelsTest, RightPressesOnTheUpperTabsOpenTheirPagesMenus) {
  QTV_Object* cube = AddSelectedQuad("cube");
  frame_->RebuildPanels();
  PumpPending();
  wxNotebook* upper = frame_->GetRightPanel()->GetUpperNotebook();
  MainWindow::SetToolMenuCapture(true);
  SetManagerMenuCapture(true);

  upper->ChangeSelection(2);
  RightPress(upper, PointOnTab(upper, 0));
  EXPECT_EQ(upper->GetSelection(), 0);
  EXPECT_EQ(TakeCapturedManagerMenu(), nullptr);
  std::unique_ptr<wxMenu> tools = MainWindow::TakeCapturedToolMenu();
  ASSERT_NE(tools, nullptr) << "the tool popup";
  const std::vector<std::string> labels = Labels(tools.get());
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "- Navigation Tools -");
  for (const char* header : {"- Recent Tools -", "- Tool Categories -"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), header), labels.end()) << header;
  // One submenu per tool list, in palette order; a choice in one makes its tool current.
  std::vector<std::string> submenus, lists;
  for (wxMenuItem* item : tools->GetMenuItems())
    if (item->GetSubMenu()) submenus.push_back(item->GetItemLabelText().utf8_string());
  for (QTV_ToolList* list : {tools_->NavigateAndTransformTools, tools_->SelectionTools, tools_->PaintTools,
                             tools_->DeformationTools, tools_->UtilityTools, tools_->HairTools})
    if (list) lists.push_back(list->GetName());
  EXPECT_EQ(submenus, lists);
  QTV_Tool* chosen = FirstTool(tools_->PaintTools, [&](QTV_Tool* tool) {
    return tool->IsEnabled() && tool != tools_->GetCurrentTool();
  });
  ASSERT_NE(chosen, nullptr);
  wxMenuItem* entry = nullptr;
  for (wxMenuItem* item : tools->GetMenuItems())
    if (item->GetSubMenu() && item->GetItemLabelText().utf8_string() == tools_->PaintTools->GetName())
      entry = item->GetSubMenu()->FindItem(item->GetSubMenu()->FindItem(wxString::FromUTF8(chosen->GetName())));
  ASSERT_NE(entry, nullptr) << chosen->GetName();
  entry->GetMenu()->SendEvent(entry->GetId());
  EXPECT_EQ(tools_->GetCurrentTool(), chosen);

  QTV_UtilityManagerInterface::Get().AddInspectedItem(cube->GetID());
  RightPress(upper, PointOnTab(upper, 1));
  EXPECT_EQ(upper->GetSelection(), 1);
  EXPECT_EQ(MainWindow::TakeCapturedToolMenu(), nullptr);
  std::unique_ptr<wxMenu> item = TakeCapturedManagerMenu();
  ASSERT_NE(item, nullptr) << "the inspected object's menu";
  const std::vector<std::string> itemLabels = Labels(item.get());
  EXPECT_NE(std::find(itemLabels.begin(), itemLabels.end(), "Create Object Folder..."), itemLabels.end());

  RightPress(upper, PointOnTab(upper, 2));
  EXPECT_EQ(upper->GetSelection(), 2);
  std::unique_ptr<wxMenu> maps = TakeCapturedManagerMenu();
  ASSERT_NE(maps, nullptr) << "the maps' menu";
  const std::vector<std::string> mapLabels = Labels(maps.get());
  EXPECT_NE(std::find(mapLabels.begin(), mapLabels.end(), "Create New Map..."), mapLabels.end());

  RightPress(upper, PointOnTab(upper, wxNOT_FOUND));
  EXPECT_EQ(upper->GetSelection(), 2);
  EXPECT_EQ(MainWindow::TakeCapturedToolMenu(), nullptr);
  EXPECT_EQ(TakeCapturedManagerMenu(), nullptr);
}

TEST_F(SidePanelsTest, ChoosingHairStoresPageThreeAndUpdatesTheInterfaceOnce) {
  app_->SetTopPanelPage(0);
  frame_->RebuildPanels();
  const int before = menu_->GetMenuRebuildCount();
  wxNotebook* modes = frame_->GetTopPanel()->GetModeNotebook();
  ASSERT_EQ(modes->GetPageCount(), 4u);
  EXPECT_EQ(modes->GetPageText(3), "Hair");
  modes->SetSelection(3);
  PumpPending();
  EXPECT_EQ(app_->GetTopPanelPage(), 3);
  EXPECT_EQ(menu_->GetMenuRebuildCount(), before + 1);
  app_->SetTopPanelPage(0);
}

// The graphics that come with the program have no tool pictures and no
// warning picture: the scene's warning picture is out of reach meanwhile.
class HiddenTexture {
 public:
  explicit HiddenTexture(const char* name) : texture_(QTV_GL_FindTexture(name)), name_(name) {
    if (texture_) texture_->SetName("");
  }
  ~HiddenTexture() {
    if (texture_) texture_->SetName(name_.c_str());
  }

 private:
  QTV_GL_Texture* texture_;
  std::string name_;
};

// A click on a mode tab makes that mode current and the interface update
// shows its tools as the fourth icon group of the left panel, one picture for
// each tool of the mode's list, also for tools the graphics have no picture of.
TEST_F(SidePanelsTest, EachModeTabShowsItsToolsInTheLeftPanel) {
  HiddenTexture warning("Attention_Icon");
  app_->SetTopPanelPage(0);
  frame_->RebuildPanels();
  wxNotebook* modes = frame_->GetTopPanel()->GetModeNotebook();
  ASSERT_EQ(modes->GetPageCount(), 4u);
  struct Mode {
    int page;
    const char* tab;
    QTV_ToolList* list;
  };
  const Mode cases[] = {{3, "Hair", tools_->HairTools},
                        {1, "Morph", tools_->DeformationTools},
                        {2, "Utilities", tools_->UtilityTools},
                        {0, "Paint", tools_->PaintTools}};
  auto shownIcons = [&] {
    std::vector<std::string> labels;
    std::vector<ToolIconPanel*> groups = ShownChildren<ToolIconPanel>(frame_->GetLeftPanel()->GetToolIcons());
    if (groups.size() != 4) return labels;
    for (ImagePanel* icon : ShownChildren<ImagePanel>(groups[3]))
      if (icon->GetImage() && icon->GetImage()->IsOk()) labels.push_back(icon->GetLabel().utf8_string());
    return labels;
  };
  for (const Mode& mode : cases) {
    SCOPED_TRACE(mode.tab);
    ASSERT_NE(mode.list, nullptr);
    EXPECT_EQ(modes->GetPageText(mode.page), mode.tab);
    std::vector<std::string> expected;
    for (QTV_Tool* tool : *mode.list)
      if (tool) expected.push_back(tool->GetName());
    ASSERT_FALSE(expected.empty());
    modes->SetSelection(mode.page);  // as the tab's click selects it, with the page-change event
    EXPECT_TRUE(PumpUntil([&] { return shownIcons() == expected; }, 10000))
        << "shown: " << shownIcons().size() << " of " << expected.size();
    EXPECT_EQ(app_->GetTopPanelPage(), mode.page);
    EXPECT_EQ(modes->GetSelection(), mode.page);
  }
  // Two tools of one mode are told apart by their pictures.
  std::vector<ToolIconPanel*> groups = ShownChildren<ToolIconPanel>(frame_->GetLeftPanel()->GetToolIcons());
  ASSERT_EQ(groups.size(), 4u);
  std::vector<ImagePanel*> icons = ShownChildren<ImagePanel>(groups[3]);
  ASSERT_GE(icons.size(), 2u);
  ASSERT_TRUE(icons[0]->GetImage() && icons[1]->GetImage());
  const wxImage& a = *icons[0]->GetImage();
  const wxImage& b = *icons[1]->GetImage();
  ASSERT_EQ(a.GetSize(), b.GetSize());
  EXPECT_NE(0, std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3));
  EXPECT_LE(10 + 2 * a.GetWidth() + 3, frame_->GetLeftPanel()->GetSize().x) << "two icons a row fit the column";
}

// The lower notebook fills the right panel below the bar, which the frame
// puts 150 pixels above the panel's foot. Dragged with the pointer, the bar
// moves the split and stops 200 pixels below the panel's top and 34 above
// its foot; once released the notebooks meet it, and it keeps its place
// through interface updates and keeps its distance from the foot when the
// window grows.
TEST_F(SidePanelsTest, TheBarBetweenTheNotebooksMovesTheSplitWithinItsLimits) {
  RightPanel* right = frame_->GetRightPanel();
  DragBar* bar = right->GetDragBar();
  wxWindow* lower = right->GetLowerNotebook();
  wxWindow* upper = right->GetUpperNotebook();
  const int barHeight = bar->GetSize().y;
  auto split = [&] { return bar->GetPosition().y; };
  auto notebooksMeetTheBar = [&] {
    const int H = right->GetSize().y;
    return upper->GetSize().y == split() && lower->GetPosition().y == split() + barHeight &&
           lower->GetPosition().y + lower->GetSize().y == H;
  };
  ASSERT_TRUE(PumpUntil(notebooksMeetTheBar, 5000));
  const int H = right->GetSize().y;
  EXPECT_EQ(H, frame_->GetClientSize().y);
  EXPECT_EQ(split(), H - 150);
  EXPECT_EQ(lower->GetSize().y, 150 - barHeight);

  frame_->GetRightHolder()->Raise();
  wxUIActionSimulator simulator;
  const wxRect start = bar->GetScreenRect();
  const wxPoint grip(start.x + start.width / 2, start.y + start.height / 2);
  const int startY = split();
  auto pointerFor = [&](int y) { return wxPoint(grip.x, grip.y + y - startY); };
  simulator.MouseMove(grip);
  ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == grip; }));
  simulator.MouseDown();
  ASSERT_TRUE(PumpUntil([&] { return wxGetMouseState().LeftIsDown() && bar->HasCapture(); }))
      << "the press on the bar takes the pointer";
  struct Step {
    int pointerY;  // where the pointer goes, as a place of the bar in the panel
    int barY;      // where the bar stops
  };
  const Step steps[] = {{100, 200}, {250, 250}, {H, H - 34 - barHeight}, {400, 400}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.pointerY);
    const int from = split();
    for (int i = 1; i <= 4; ++i) simulator.MouseMove(pointerFor(from + (step.pointerY - from) * i / 4));
    EXPECT_TRUE(PumpUntil([&] { return split() == step.barY; }, 10000)) << split();
  }
  simulator.MouseUp();
  ASSERT_TRUE(PumpUntil([&] { return !wxGetMouseState().LeftIsDown(); }));
  EXPECT_TRUE(PumpUntil(notebooksMeetTheBar, 10000)) << "upper " << upper->GetSize().y << ", lower at "
                                                      << lower->GetPosition().y;
  EXPECT_EQ(split(), 400);
  EXPECT_EQ(lower->GetSize().y, H - 400 - barHeight);

  app_->UpdateInterface();
  frame_->RelayoutPanels();
  EXPECT_EQ(split(), 400) << "the split stays through an update";

  const wxSize client = frame_->GetClientSize();
  frame_->SetClientSize(client.x, client.y + 100);
  ASSERT_TRUE(PumpUntil([&] { return frame_->GetClientSize().y == client.y + 100; }, 10000));
  frame_->RelayoutPanels();
  EXPECT_EQ(right->GetSize().y, H + 100);
  EXPECT_EQ(split(), 500) << "the bar keeps its distance from the panel's foot";
  EXPECT_TRUE(notebooksMeetTheBar());
  EXPECT_EQ(lower->GetSize().y, H - 400 - barHeight);
  frame_->SetClientSize(client);
  PumpUntil([&] { return frame_->GetClientSize() == client; }, 10000);
}

TEST_F(SidePanelsTest, ToolIconsTwoPerRowWithSeparatorsAndAWarningIcon) {
  QTV_ToolList list;
  RowTool first(nullptr), second(nullptr), third(nullptr);
  list.push_back(nullptr);
  list.push_back(&first);
  list.push_back(&second);
  list.push_back(&third);
  auto* icons = new ToolIconPanel(frame_->GetLeftPanel(), &list);
  std::vector<StaticLine*> lines = ShownChildren<StaticLine>(icons);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->GetPosition().y, 1 + 4) << "a list starting with a separator";
  std::vector<ImagePanel*> images = ShownChildren<ImagePanel>(icons);
  ASSERT_EQ(images.size(), 3u);
  const int y0 = images[0]->GetPosition().y;
  EXPECT_EQ(images[1]->GetPosition().y, y0);
  EXPECT_EQ(images[1]->GetPosition().x, 1 + images[0]->GetSize().x + 1);
  EXPECT_EQ(images[2]->GetPosition(), wxPoint(1, y0 + std::max(20, images[0]->GetSize().y) + 1))
      << "rows are at least the default row height";
  const QTV_GL_Texture* warning = QTV_GL_FindTexture("Attention_Icon");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(images[0]->GetSize(), wxSize(warning->width, warning->height));
  icons->Destroy();
}

// The interface is rebuilt after most edits: the tool icons that would show
// the same stay (an icon made again takes no click until the toolkit has
// placed it), and the tool group's change makes the icons of its tools.
TEST_F(SidePanelsTest, AnInterfaceUpdateKeepsTheToolIconsThatShowTheSame) {
  auto shownIcons = [&] {
    std::vector<ImagePanel*> icons;
    for (ToolIconPanel* group : ShownChildren<ToolIconPanel>(frame_->GetLeftPanel()->GetToolIcons()))
      for (ImagePanel* icon : ShownChildren<ImagePanel>(group)) icons.push_back(icon);
    return icons;
  };
  app_->SetTopPanelPage(0);
  frame_->RebuildPanels();
  const std::vector<ImagePanel*> painting = shownIcons();
  ASSERT_FALSE(painting.empty());
  for (int update = 0; update < 3; ++update) {
    frame_->RebuildPanels();
    EXPECT_EQ(shownIcons(), painting) << "update " << update << " made the same icons again";
  }
  app_->SetTopPanelPage(1);
  frame_->RebuildPanels();
  const std::vector<ImagePanel*> deforming = shownIcons();
  EXPECT_FALSE(deforming.empty());
  for (ImagePanel* icon : deforming)
    EXPECT_EQ(std::count(painting.begin(), painting.end(), icon), 0) << "an icon of the painting tools stayed";
  app_->SetTopPanelPage(0);
  frame_->RebuildPanels();
  EXPECT_EQ(shownIcons().size(), painting.size());
}

TEST_F(SidePanelsTest, TheFourthIconGroupFollowsTheToolGroup) {
  auto groupSize = [&](int group) {
    app_->SetTopPanelPage(group);
    frame_->RebuildPanels();
    std::vector<ToolIconPanel*> groups = ShownChildren<ToolIconPanel>(frame_->GetLeftPanel()->GetToolIcons());
    EXPECT_EQ(groups.size(), 4u);
    return groups.size() == 4 ? ShownChildren<ImagePanel>(groups[3]).size() : size_t(0);
  };
  auto countTools = [](QTV_ToolList* list) {
    size_t n = 0;
    for (QTV_Tool* tool : *list) n += tool != nullptr;
    return n;
  };
  EXPECT_EQ(groupSize(1), countTools(tools_->DeformationTools));
  EXPECT_EQ(groupSize(2), countTools(tools_->UtilityTools));
  app_->SetTopPanelPage(0);
}

TEST(LightenTexture, DarkStrokesTurnWhiteOncePerTexture) {
  unsigned char pixels[] = {50, 50, 50, 75, 75, 75, 100, 100, 100};
  QTV_GL_Texture texture(pixels, 3, 1, false);
  LightenTexture(&texture);
  EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 9),
            (std::vector<unsigned char>{255, 255, 255, 165, 165, 165, 100, 100, 100}));
  LightenTexture(&texture);
  EXPECT_EQ(pixels[3], 165) << "once per texture";
  texture.pixels = nullptr;  // the pixels are the test's
}

TEST(ComposePreview, AnyDepthAndSizeGivesAFullPreview) {
  const unsigned char bg[3] = {10, 20, 30};
  const unsigned char grey[4] = {200, 100, 50, 0};
  struct Case {
    int bytesPerPixel;
    unsigned char first[3];
  };
  const Case cases[] = {{1, {200, 200, 200}}, {3, {200, 100, 50}}, {4, {10, 20, 30}}};
  for (const Case& c : cases) {
    std::vector<unsigned char> preview = ComposePreview(grey, 1, 1, c.bytesPerPixel, bg, 32);
    ASSERT_EQ(preview.size(), 32u * 32u * 3u) << c.bytesPerPixel;
    EXPECT_EQ(std::vector<unsigned char>(preview.end() - 3, preview.end()),
              std::vector<unsigned char>(c.first, c.first + 3))
        << c.bytesPerPixel;
  }
  EXPECT_TRUE(ComposePreview(grey, 1, 1, 2, bg, 32).empty());
}

// The "no texture" picture of this scene is 16 by 16: resampled, with the swatches after it.
TEST_F(SidePanelsTest, MiniBrushTipPlacesButtonPreviewsAndSwatches) {
  frame_->RebuildPanels();
  MiniBrushTipPanel* tip = frame_->GetLeftPanel()->GetMiniBrushTip();
  std::vector<Button*> buttons = ShownChildren<Button>(tip);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->GetRect(), wxRect(0, 0, 64, 26));
  ASSERT_NE(tip->GetShapePreview(), nullptr);
  ASSERT_NE(tip->GetImagePreview(), nullptr);
  EXPECT_EQ(tip->GetShapePreview()->GetRect(), wxRect(0, 29, 32, 32));
  EXPECT_EQ(tip->GetImagePreview()->GetRect(), wxRect(32, 29, 32, 32));
  ASSERT_NE(tip->GetPrimarySwatch(), nullptr);
  ASSERT_NE(tip->GetSecondarySwatch(), nullptr);
  EXPECT_EQ(tip->GetPrimarySwatch()->GetRect(), wxRect(0, 61, 32, 32));
  EXPECT_EQ(tip->GetSecondarySwatch()->GetRect(), wxRect(32, 61, 32, 32));
}

// Dark on light: the black left half of the shape shows white, the white right half black.
TEST_F(SidePanelsTest, MiniBrushTipShowsTheShapeInverted) {
  ASSERT_NO_FATAL_FAILURE(LoadSplitBrushShape());
  frame_->RebuildPanels();
  ImagePanel* preview = frame_->GetLeftPanel()->GetMiniBrushTip()->GetShapePreview();
  ASSERT_NE(preview, nullptr);
  const wxImage* image = preview->GetImage();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetSize(), wxSize(32, 32));
  EXPECT_EQ(PixelAt(*image, 2, 16), "(255, 255, 255)");
  EXPECT_EQ(PixelAt(*image, 29, 16), "(0, 0, 0)");
}

// The tool page with every section open reaches below the lower notebook:
// wheel steps over its rows (over a section's panel, as over any row) scroll
// its last rows into view above the lower notebook, the bar where it is.
TEST_F(SidePanelsTest, TheWheelOverTheToolPagesRowsScrollsItsLastRowsIntoView) {
  for (int section = 0; section < ToolPanel::kSectionCount; ++section)
    ToolPanel::SectionState(static_cast<ToolPanel::Section>(section)) = false;
  RightPanel* right = frame_->GetRightPanel();
  right->ShowUpperPage(0);
  right->RebuildToolPage();
  ToolPanel* page = right->GetToolPage();
  wxWindow* lower = right->GetLowerNotebook();
  ASSERT_TRUE(PumpUntil([&] { return page->IsShownOnScreen() && page->GetClientSize().y > 0; }, 5000));
  frame_->RelayoutPanels();
  PumpPending();
  const int split = right->GetDragBar()->GetPosition().y;
  // The lowest check box of the page, and a section's panel to turn the wheel over.
  const auto lowest = [&] {
    wxWindow* last = nullptr;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
      for (wxWindow* child : w->GetChildren()) {
        if (!child->IsShown()) continue;
        if (dynamic_cast<wxCheckBox*>(child) &&
            (!last || child->GetScreenRect().GetBottom() > last->GetScreenRect().GetBottom()))
          last = child;
        walk(child);
      }
    };
    walk(page);
    return last;
  };
  std::vector<CollapsiblePanel*> sections = FindAll<CollapsiblePanel>(page);
  ASSERT_FALSE(sections.empty());
  wxWindow* over = sections.front()->GetContentPanel();
  ASSERT_NE(over, nullptr);
  wxWindow* last = lowest();
  ASSERT_NE(last, nullptr);
  ASSERT_GT(last->GetScreenRect().GetBottom(), lower->GetScreenRect().y) << "the open sections reach below";
  for (int step = 0; step < 40 && last->GetScreenRect().GetBottom() > lower->GetScreenRect().y; ++step) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(over);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    over->GetEventHandler()->ProcessEvent(wheel);
    PumpPending();
  }
  EXPECT_LE(last->GetScreenRect().GetBottom(), lower->GetScreenRect().y) << "scrolled into view";
  EXPECT_EQ(right->GetDragBar()->GetPosition().y, split);
  for (int section = 0; section < ToolPanel::kSectionCount; ++section)
    ToolPanel::SectionState(static_cast<ToolPanel::Section>(section)) = true;
}

// ---- Interface updates with no pass of the event loop between them ----

namespace {

// Every window below the panels, shown or not (the staged ones too), depth first.
void CollectAllWindows(wxWindow* root, std::vector<wxWindow*>& out) {
  for (wxWindow* child : root->GetChildren()) {
    out.push_back(child);
    CollectAllWindows(child, out);
  }
}

// What the panels show: each shown window's depth, class, label and place, depth first.
void DescribeShown(wxWindow* root, int depth, std::vector<std::string>& out) {
  for (wxWindow* child : root->GetChildren()) {
    if (!child->IsShown()) continue;
    const wxRect r = child->GetRect();
    out.push_back(std::to_string(depth) + " " + wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " [" +
                  child->GetLabel().utf8_string() + "] " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                  std::to_string(r.width) + "x" + std::to_string(r.height));
    DescribeShown(child, depth + 1, out);
  }
}

struct PagesMade {
  int made = 0;                    // windows made below the panels, shown or staged
  std::vector<std::string> shown;  // what the panels show then
};

}  // namespace

// Undos run with no pass of the event loop between them (a script's run of
// them, a held Ctrl+Z) make the side panels' pages once, when the loop comes
// round, as a single undo does: not once an undo, each leaving the windows
// of the one before staged. Something that reads the pages before that pass
// gets them made first, and sees what a single undo leaves.
TEST_F(SidePanelsTest, UndosWithNoPassBetweenThemMakeThePagesOnceAsOneUndoDoes) {
  constexpr int kUndos = 60;
  const std::vector<wxWindow*> panels = {frame_->GetLeftPanel(), frame_->GetRightPanel(), frame_->GetTopPanel()};
  // The pump tick destroys staged windows: held meanwhile, every window made stays to be counted.
  struct PumpHeld {
    explicit PumpHeld(MainWindow* window) : frame(window) { frame->GetPumpTimer().Stop(); }
    ~PumpHeld() { frame->GetPumpTimer().Start(MainWindow::kPumpIntervalMs); }
    MainWindow* frame;
  } held(frame_);

  const auto undos = [&](int count, const std::function<void()>& look) {
    PumpPending();
    app_->DestroyStagedWindows();
    std::vector<wxWindow*> before;
    for (wxWindow* panel : panels) CollectAllWindows(panel, before);
    const std::set<wxWindow*> old(before.begin(), before.end());
    for (int i = 0; i < count; ++i) EXPECT_TRUE(actions_->RunActionByName("Undo", -1));
    look();
    PagesMade pages;
    std::vector<wxWindow*> after;
    for (wxWindow* panel : panels) CollectAllWindows(panel, after);
    for (wxWindow* window : after) pages.made += old.count(window) == 0;
    for (wxWindow* panel : panels) DescribeShown(panel, 0, pages.shown);
    PumpPending();
    app_->DestroyStagedWindows();
    return pages;
  };

  undos(1, [] { PumpPending(); });  // what the first update makes once (the toggle image, the tool icons)
  const PagesMade one = undos(1, [] { PumpPending(); });
  ASSERT_GT(one.made, 0) << "an undo makes the pages again";
  struct Look {
    const char* what;
    std::function<void()> look;
  };
  const Look looks[] = {
      {"the next pass of the event loop", [] { PumpPending(); }},
      {"the right panel read before that pass", [&] { frame_->GetRightPanel(); }},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.what);
    const PagesMade many = undos(kUndos, look.look);
    EXPECT_EQ(many.made, one.made) << kUndos << " undos made " << many.made << " windows, one undo " << one.made;
    EXPECT_EQ(many.shown, one.shown);
  }
}
