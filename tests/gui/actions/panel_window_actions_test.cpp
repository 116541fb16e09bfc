// The panel, menu and window actions, the actions of the table itself that
// open a popup or refresh the interface, and Undo, on the main window with
// the application's menu frame and dialog windows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "framework/QTV_ToolManager.h"
#include "gui/actions/app_windows_scene.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "widgets/QTV_Controls.h"

using QTV::GUI::EventCommand;

namespace {

class PanelActions : public AppWindowsScene {
 protected:
  bool Run(const char* name) { return actions_->RunActionByName(name, -1); }
  int Rebuilds() const { return menu_->GetMenuRebuildCount(); }
  bool Messaged(const std::string& text) {
    for (const auto* lines : {&log_.messages, &log_.repeats, &log_.warnings})
      for (const std::string& line : *lines)
        if (line == text) return true;
    return false;
  }
};

// A page of the menu frame: a hidden frame is shown after one interface
// rebuild; a shown one only changes its page. None never shows it.
TEST_F(PanelActions, SecondaryMenusShowTheMenuFrameOnce) {
  ASSERT_TRUE(HideMenuFrame());
  int before = Rebuilds();
  EXPECT_TRUE(Run("OnSelectSecondaryMenu_File"));
  EXPECT_EQ(menu_->GetSecondaryMenu(), 1001);
  EXPECT_EQ(Rebuilds(), before + 2) << "the page, then one interface rebuild";
  EXPECT_TRUE(SettledShown(true));

  before = Rebuilds();
  EXPECT_TRUE(Run("OnSelectSecondaryMenu_Help"));
  EXPECT_EQ(menu_->GetSecondaryMenu(), 1004);
  EXPECT_EQ(Rebuilds(), before + 1) << "only the page";

  ASSERT_TRUE(HideMenuFrame());

  EXPECT_TRUE(Run("OnSelectSecondaryMenu_None"));
  EXPECT_EQ(menu_->GetSecondaryMenu(), 1000);
  PumpPending();

  EXPECT_FALSE(menu_->IsShownOnScreen());

  struct Case {
    const char* action;
    int page;
  };
  const Case pages[] = {{"OnSelectSecondaryMenu_Edit", 1002},        {"OnSelectSecondaryMenu_Viewport", 1003},
                        {"OnSelectSecondaryMenu_Navigation", 1005},  {"OnSelectSecondaryMenu_Transforms", 1006},
                        {"OnSelectSecondaryMenu_PaintBrushes", 1007}, {"OnSelectSecondaryMenu_Deformers", 1008},
                        {"OnSelectSecondaryMenu_Selection", 1009},   {"OnSelectSecondaryMenu_MoreTools", 1010},
                        {"OnSelectSecondaryMenu_HairTools", 1011},   {"OnSelectSecondaryMenu_Manager", 1012},
                        {"OnSelectSecondaryMenu_AdditionalToolOptions", 1014}};
  for (const Case& c : pages) {
    EXPECT_TRUE(Run(c.action));
    EXPECT_EQ(menu_->GetSecondaryMenu(), c.page) << c.action;
  }
}

// The action-panel modes and the pages they open.
TEST_F(PanelActions, ActionPanelModes) {
  struct Case {
    const char* action;
    int mode;
    int page;  // 0: the page stays
  };
  const Case cases[] = {{"SetActionPanelMode_Blank", 0, 0},
                        {"SetActionPanelMode_SelectedManagerItem", 2, 0},
                        {"SetActionPanelMode_NewImageMapDialog", 3, 0},
                        {"SetActionPanelMode_ResizeImageMapDialog", 4, 0},
                        {"SetActionPanelMode_ViewportConfiguration", 5, 1003},
                        {"SetActionPanelMode_ViewportShadingOptions", 7, 1003},
                        {"SetActionPanelMode_ViewportGeneralOptions", 9, 1003},
                        {"SetActionPanelMode_ImportOptions", 11, 0},
                        {"SetActionPanelMode_Control", 13, 1014},
                        {"SetActionPanelMode_Tablet", 15, 1014},
                        {"SetActionPanelMode_PaintChannels", 17, 1014},
                        {"EditSubmenuObjects", 18, 0},
                        {"EditSubmenuSelect", 19, 1002},
                        {"EditSubmenuGroups", 25, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    menu_->SetSecondaryMenu(1006);
    EXPECT_TRUE(Run(c.action));
    EXPECT_EQ(menu_->GetActionPanelMode(), c.mode);
    EXPECT_EQ(menu_->GetSecondaryMenu(), c.page ? c.page : 1006);
  }
  // Without a current tool the page stays and the mode is the tool's.
  tools_->SetCurrentTool(nullptr, nullptr);
  ASSERT_EQ(tools_->GetCurrentTool(), nullptr);
  menu_->SetSecondaryMenu(1002);
  EXPECT_TRUE(Run("SetActionPanelMode_CurrentTool"));
  EXPECT_EQ(menu_->GetActionPanelMode(), 1);
  EXPECT_EQ(menu_->GetSecondaryMenu(), 1002);
  // With a tool, its list's page.
  Use(Tool("Bulge Chisel"));
  EXPECT_TRUE(Run("SetActionPanelMode_CurrentTool"));
  EXPECT_EQ(menu_->GetSecondaryMenu(), QTV::GUI::GetSecondaryMenuForCurrentTool());
  EXPECT_NE(menu_->GetSecondaryMenu(), 1002);
}

// With every enabled side panel collapsed, all expand; with one expanded,
// all collapse. The floating menu frame stays as it is.
TEST_F(PanelActions, ToggleMenuFrameTogglesTheSidePanelsTogether) {
  ASSERT_TRUE(ShowMenuFrame());
  if (frame_->IsLeftPanelCollapsed()) frame_->ToggleLeftPanel();
  ASSERT_FALSE(frame_->IsLeftPanelCollapsed());
  EXPECT_TRUE(Run("ToggleMenuFrame"));  // one or more expanded: all collapse
  EXPECT_TRUE(frame_->IsLeftPanelCollapsed());
  EXPECT_TRUE(frame_->IsRightPanelCollapsed());
  EXPECT_TRUE(frame_->IsTopPanelCollapsed());
  EXPECT_TRUE(Run("ToggleMenuFrame"));  // all collapsed: all expand
  EXPECT_FALSE(frame_->IsLeftPanelCollapsed());
  EXPECT_FALSE(frame_->IsRightPanelCollapsed());
  EXPECT_FALSE(frame_->IsTopPanelCollapsed());
  EXPECT_TRUE(Run("ToggleLeftPanel"));
  EXPECT_TRUE(frame_->IsLeftPanelCollapsed());
  EXPECT_TRUE(Run("ToggleMenuFrame"));  // one collapsed, others expanded: all collapse
  EXPECT_TRUE(frame_->IsRightPanelCollapsed());
  EXPECT_TRUE(Run("ToggleMenuFrame"));
  EXPECT_TRUE(menu_->IsShown());
  EXPECT_TRUE(Run("HideMenuFrame"));
  EXPECT_FALSE(menu_->IsShownOnScreen());
}

// The focused dialog window, else the shown one activated last, else nothing.
TEST_F(PanelActions, CloseActiveWindowHidesTheActiveDialog) {
  QTV::GUI::GenericDialogWindow* exportWindow = App()->GetExportWindow();
  QTV::GUI::GenericDialogWindow* brushTip = App()->GetBrushTipWindow();
  exportWindow->ShowWindow();
  brushTip->ShowWindow();  // shown last: activated last
  ASSERT_TRUE(PumpUntil([&] { return exportWindow->IsShownOnScreen() && brushTip->IsShownOnScreen(); }));
  frame_->Raise();
  canvas()->SetFocus();
  PumpPending();
  EXPECT_TRUE(Run("CloseActiveWindow"));
  EXPECT_FALSE(brushTip->IsShown());
  EXPECT_TRUE(exportWindow->IsShown());
  EXPECT_TRUE(Run("CloseActiveWindow"));
  EXPECT_FALSE(exportWindow->IsShown());
  EXPECT_TRUE(Run("CloseActiveWindow"));  // none shown: nothing
  EXPECT_TRUE(frame_->IsShown());

  // The focus inside a dialog window: that one, though another was activated later.
  exportWindow->ShowWindow();
  brushTip->ShowWindow();
  ASSERT_TRUE(PumpUntil([&] { return exportWindow->IsShownOnScreen() && brushTip->IsShownOnScreen(); }));
  wxWindow* inside = App()->CreateHiddenFocusWidget(exportWindow);
  if (PumpUntil([&] { return wxWindow::FindFocus() == inside; }, 2000)) {
    EXPECT_TRUE(Run("CloseActiveWindow"));
    EXPECT_FALSE(exportWindow->IsShown());
    EXPECT_TRUE(brushTip->IsShown());
  }
  brushTip->Hide();
  exportWindow->Hide();
}

// The same window, first for a new image map, then for resizing one.
TEST_F(PanelActions, NewAndResizeImageMapShareTheWindow) {
  QTV::GUI::ResizeImageWindow* window = App()->GetResizeImageWindow();
  window->SetMode(7);
  EXPECT_TRUE(Run("ShowNewImageMapDialog"));
  EXPECT_TRUE(window->IsShown());
  EXPECT_TRUE(window->IsModal());
  EXPECT_EQ(window->GetMode(), 0);
  QTV::GUI::HideWindow(window);
  EXPECT_TRUE(Run("ShowResizeImageMapDialog"));
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->GetMode(), 1);
  QTV::GUI::HideWindow(window);
  EXPECT_TRUE(frame_->IsEnabled()) << "hiding the modal window gives the main window back";
}

// No image layers: the image-layer group itself is highlighted and the
// Manager page opens in the shown menu frame.
TEST_F(PanelActions, ShowLayersInManagerWithoutLayersHighlightsTheGroup) {
  QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  ASSERT_NE(group, nullptr);
  group->SetCollapsed(true);
  ASSERT_TRUE(HideMenuFrame());
  EXPECT_TRUE(Run("ShowLayersInManager"));
  EXPECT_TRUE(group->IsHighlighted());
  EXPECT_FALSE(group->IsCollapsed());
  EXPECT_EQ(menu_->GetSecondaryMenu(), 1012);
  EXPECT_TRUE(PumpUntil([&] { return menu_->IsShownOnScreen(); }));
}

// Undo with nothing to undo says so and still rebuilds the interface once.
TEST_F(PanelActions, UndoWithAnEmptyListSaysSoAndUpdatesTheInterface) {
  const int before = Rebuilds();
  EXPECT_TRUE(Run("Undo"));
  EXPECT_TRUE(Messaged("There is nothing to undo"));
  EXPECT_EQ(Rebuilds(), before + 1);
}

// Escape's action: the menu frame hidden, brush adjustment and the special
// view off, one full refresh posted, one interface update.
TEST_F(PanelActions, CancelEverythingPostsOneRefreshAndUpdatesOnce) {
  ASSERT_TRUE(ShowMenuFrame());
  viewports_->SetSpecialDisplayMode(1);
  tools_->SetBrushAdjustmentMode(2);
  QTV_ClearEventQueues();
  const int before = Rebuilds();
  EXPECT_TRUE(Run("CancelEverything"));
  EXPECT_EQ(Rebuilds(), before + 1);
  EXPECT_FALSE(menu_->IsShownOnScreen());
  EXPECT_EQ(tools_->GetBrushAdjustmentMode(), 0);
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 0);
  int refreshes = 0;
  for (int32_t id : PumpEvents({eEventRefreshEverything, eEventAllViewportsChanged}))
    if (id == eEventRefreshEverything) ++refreshes;
  EXPECT_EQ(refreshes, 1);
}

// ---- The "Assign Hotkey" popup of a control ----

class Recorder : public wxEvtHandler {
 public:
  void Record(wxCommandEvent&) { ++runs; }
  int runs = 0;
};

class HotkeyPopup : public PanelActions {
 protected:
  // Right-clicks the control; while the popup is up, records its items and
  // chooses the first when asked, then closes it. Answers whether it showed.
  bool RightClickPopup(wxWindow* control, bool choose) {
    shownLabels_.clear();
    shownEnabled_.clear();
    bool shown = false;
    wxTimer probe;
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      wxMenu* popup = QTV::GUI::EventDispatch::GetContextPopup();
      if (!popup || !gtk_widget_get_mapped(popup->m_menu)) return;
      probe.Stop();
      shown = true;
      for (wxMenuItem* item : popup->GetMenuItems()) {
        shownLabels_.push_back(item->GetItemLabelText().utf8_string());
        shownEnabled_.push_back(item->IsEnabled());
      }
      if (choose) popup->SendEvent(1);
      gtk_menu_popdown(GTK_MENU(popup->m_menu));
    });
    probe.Start(20);
    frame_->Raise();
    const wxRect rect = control->GetScreenRect();
    input_.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    PumpPending();
    input_.MouseClick(wxMOUSE_BTN_RIGHT);
    PumpUntil([&] { return shown && !QTV::GUI::EventDispatch::GetContextPopup(); }, 5000);
    probe.Stop();
    PumpPending();
    return shown;
  }
  QTV::GUI::Button* MakeButton(const char* label, const EventCommand& command) {
    QTV::GUI::Button* button =
        QTV::GUI::CreateButton(frame_->GetCanvas()->GetParent(), wxID_ANY, label, wxPoint(300, 300), wxSize(120, 40));
    button->AttachHotkeyAssignment(command);
    button->Raise();
    PumpPending();
    return button;
  }
  void TearDown() override {
    QTV_HotkeyManagerInterface::Get().DisarmAssignment();
    PanelActions::TearDown();
  }
  std::vector<std::string> shownLabels_;
  std::vector<bool> shownEnabled_;
  Recorder recorder_;
};

// Prompt off: "Assign Hotkey" arms at once with the warning line naming the label.
TEST_F(HotkeyPopup, AssignHotkeyArmsWithAWarningWhenThePromptIsOff) {
  app_->SetDoPromptforHotkeyAssignment(false);
  QTV::GUI::Button* button = MakeButton("Foo", *actions_->FindAction("Undo"));
  ASSERT_TRUE(RightClickPopup(button, true));
  EXPECT_EQ(shownLabels_, std::vector<std::string>{"Assign Hotkey"});
  EXPECT_EQ(shownEnabled_, std::vector<bool>{true});
  EXPECT_TRUE(QTV_HotkeyManagerInterface::Get().IsArmed());
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"\"Foo\" is armed for hotkey assignment."});
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_EQ(QTV::GUI::EventDispatch::GetContextControl(), nullptr) << "the popup's state is reset";
  button->Destroy();
}

// Prompt on and Cancel: nothing armed, nothing printed.
TEST_F(HotkeyPopup, CancelledPromptArmsNothing) {
  app_->SetDoPromptforHotkeyAssignment(true);
  QTV::GUI::Button* button = MakeButton("Foo", *actions_->FindAction("Undo"));
  script_.QueueBoxAnswers({QTV_Box::Cancel});
  ASSERT_TRUE(RightClickPopup(button, true));
  EXPECT_FALSE(QTV_HotkeyManagerInterface::Get().IsArmed());
  EXPECT_EQ(script_.Boxes().size(), 1u);
  EXPECT_TRUE(log_.warnings.empty());
  EXPECT_FALSE(Messaged("\"Foo\" is armed for hotkey assignment."));
  button->Destroy();
}

// A command name that is no action, or an unavailable one, greys the item.
TEST_F(HotkeyPopup, ACommandThatIsNoActionGreysTheItem) {
  QTV::GUI::Button* button =
      MakeButton("Bar", QTV::GUI::MakeEventCommand("NoSuchAction", &recorder_, &Recorder::Record));
  ASSERT_TRUE(RightClickPopup(button, false));
  EXPECT_EQ(shownLabels_, std::vector<std::string>{"Assign Hotkey"});
  EXPECT_EQ(shownEnabled_, std::vector<bool>{false});
  // The brush tile set-up without its tool is unavailable.
  QTV_Tool* const setup = tools_->TileSetupTool;
  tools_->TileSetupTool = nullptr;
  button->SetCommandName("SetToolToBrushTileSetup");
  ASSERT_TRUE(RightClickPopup(button, false));
  tools_->TileSetupTool = setup;
  EXPECT_EQ(shownEnabled_, std::vector<bool>{false});
  EXPECT_EQ(recorder_.runs, 0);
  EXPECT_FALSE(QTV_HotkeyManagerInterface::Get().IsArmed());
  button->Destroy();
}

// A text control carries its own toolkit menu; where the hotkey popup is
// bound, a right click shows only "Assign Hotkey".
TEST_F(HotkeyPopup, TextControlsShowOnlyTheHotkeyPopup) {
  QTV::GUI::TextCtrl* text = QTV::GUI::CreateTextCtrl(frame_->GetCanvas()->GetParent(), wxID_ANY, "text",
                                                       wxPoint(300, 300), wxSize(160, 30), 0);
  ASSERT_NE(text, nullptr);
  text->AttachHotkeyAssignment(*actions_->FindAction("Undo"));
  text->Raise();
  PumpPending();
  int toolkitMenus = 0;
  GtkWidget* entry = text->GetConnectWidget();
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  const gulong handler = g_signal_connect(entry, "populate-popup", G_CALLBACK(+[](GtkWidget*, GtkWidget*, gpointer count) {
    ++*static_cast<int*>(count);
  }), &toolkitMenus);
  ASSERT_TRUE(RightClickPopup(text, false));
  EXPECT_EQ(shownLabels_, std::vector<std::string>{"Assign Hotkey"});
  PumpPending();
  EXPECT_EQ(toolkitMenus, 0);
  g_signal_handler_disconnect(entry, handler);
  text->Destroy();
}

}  // namespace
