// The menu bar and the menu dispatcher in a real frame on the test display,
// with the engine assembled as the program assembles it: the menus' titles
// and contents, greyed items of actions not built yet, refilling on opening,
// hints, the Ctrl-choice's "Assign Hotkey" popup and File > Import.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "framework/QTV_ToolList.h"
#include "gui/gui_test_support.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "menus/QTV_MainMenu.h"
#include "menus/QTV_MenuDispatch.h"
#include "programs/assembled_program.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "qtv_test_data.h"

using QTV::GUI::EventCommand;
using QTV::GUI::EventDispatch;
using QTV::GUI::GetMenuDispatch;
using QTV::GUI::MainMenu;

namespace {

// GetItemLabelText strips mnemonic marks and accelerator text, so the tests can compare plain
// words such as "Undo" whatever hotkey is shown beside them.
std::string Label(const wxMenuItem* item) { return item->GetItemLabelText().utf8_string(); }

// The menu's items as labels, "-" for a separator.
std::vector<std::string> Labels(const wxMenu* menu) {
  std::vector<std::string> out;
  for (const wxMenuItem* item : menu->GetMenuItems()) out.push_back(item->IsSeparator() ? "-" : Label(item));
  return out;
}

// Looks at the menu's direct items, not inside submenus, and returns the first match or null.
// Separators are skipped, so an empty label cannot match one. With two equal labels the later one
// cannot be reached this way.
wxMenuItem* ItemLabelled(const wxMenu* menu, const std::string& label) {
  for (wxMenuItem* item : menu->GetMenuItems())
    if (!item->IsSeparator() && Label(item) == label) return item;
  return nullptr;
}

// The engine as the program assembles it, a shown frame with the menu bar
// running this test's action table, and the menus filled as at the ready signal.
class MainMenuScene : public AssembledProgram {
 protected:
  void SetUp() override {
    AssembledProgram::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // frame would be built on a half-assembled engine.
    if (HasFatalFailure()) return;
    frame_ = new wxFrame(nullptr, wxID_ANY, "menus", wxPoint(0, 0), wxSize(800, 500));
    // The menu bar is given the address of actions_, a member of the fixture, which therefore
    // outlives the frame destroyed in TearDown.
    menu_ = new MainMenu(frame_, &actions_);
    GetMenuDispatch().ConnectFrameMenuEvents(frame_);
    frame_->Show();
    // Showing a window takes effect through the event loop, so events are pumped until the frame
    // is on screen before the menus are filled.
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
    menu_->UpdateContents();
    undo_ = QTV_UndoManager::GetInstance();
    ASSERT_NE(undo_, nullptr);
  }
  void TearDown() override {
    // frame_ is still null when SetUp stopped early. Destroy on a top-level window deletes it
    // later from the event loop, so the pump that follows lets the frame and its menu bar go while
    // the engine still exists.
    if (frame_) frame_->Destroy();
    PumpPending();
    AssembledProgram::TearDown();
  }

  // Sends the frame the toolkit's menu-open event of `menu`.
  void Open(wxMenu* menu) {
    // The event goes straight to the frame's handler and is processed before Open returns, so a
    // test can read the refilled menu on its next line. The menu pointer tells the handler which
    // menu is opening.
    wxMenuEvent event(wxEVT_MENU_OPEN, 0, menu);
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
  }
  // Chooses the item as the toolkit does: a selection event from its menu.
  void Choose(wxMenu* menu, wxMenuItem* item) { ASSERT_TRUE(menu->SendEvent(item->GetId())); }
  // One undoable step on a fresh object.
  void RecordUndoStep() {
    QTV_Object* object = AddSelectedQuad("quad");
    undo_->AddUndoStep(object, 1000, "NO_UNDO_MESSAGE", false);
  }

  EventDispatch actions_;
  wxFrame* frame_ = nullptr;
  MainMenu* menu_ = nullptr;
  QTV_UndoManager* undo_ = nullptr;
};

TEST_F(MainMenuScene, BarReadsFileEditViewportsToolsHelp) {
  // Fatal on purpose: the loop below indexes titles 0 to 4 and needs all five menus to be there.
  ASSERT_EQ(menu_->GetMenuCount(), 5u);
  const char* titles[] = {"File", "Edit", "Viewports", "Tools", "Help"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(menu_->GetMenuLabelText(i).utf8_string(), titles[i]);
  EXPECT_EQ(frame_->GetMenuBar(), menu_);
  const std::vector<std::string> tools = {"Navigate and Transform Tools", "Selection Tools", "-", "Paint Tools",
                                          "Deformation Tools", "-", "Utility Tools", "Hair Tools"};
  EXPECT_EQ(Labels(menu_->GetToolsMenu()), tools);
}

TEST_F(MainMenuScene, FileAndHelpItemsFollowTheirActionsAvailability) {
  const std::vector<std::string> file = {"New Project", "Open Project", "Save Project", "Save Project As...", "-",
                                         "Import...", "Export...", "-", "Preferences", "-", "Exit"};
  EXPECT_EQ(Labels(menu_->GetFileMenu()), file);
  for (const wxMenuItem* item : menu_->GetFileMenu()->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    // The path from item to action: the item's id finds the registered command, and the command's
    // name is what the action table is asked about. Separators have no command and are skipped
    // above.
    const EventCommand* command = GetMenuDispatch().FindCommand(item->GetId());
    ASSERT_NE(command, nullptr) << Label(item);
    // Compares against the action table instead of a fixed list, so an action that becomes
    // available later needs no change here, but its item must stop being grey.
    EXPECT_EQ(item->IsEnabled(), actions_.IsActionAvailable(command->name.c_str())) << Label(item);
  }
  EXPECT_TRUE(ItemLabelled(menu_->GetFileMenu(), "Import...")->IsEnabled());
  EXPECT_TRUE(ItemLabelled(menu_->GetFileMenu(), "Exit")->IsEnabled());
  // The input/output manager can save and open projects.
  EXPECT_TRUE(actions_.HasAction("SaveProject"));
  EXPECT_TRUE(ItemLabelled(menu_->GetFileMenu(), "Save Project")->IsEnabled());
  EXPECT_TRUE(ItemLabelled(menu_->GetFileMenu(), "New Project")->IsEnabled());
  EXPECT_TRUE(ItemLabelled(menu_->GetFileMenu(), "Preferences")->IsEnabled());
  EXPECT_EQ(Labels(menu_->GetHelpMenu()), (std::vector<std::string>{"Help", "Tutorials", "-", "About..."}));
}

TEST_F(MainMenuScene, EditUndoFollowsTheUndoListWhenItOpens) {
  wxMenu* edit = menu_->GetEditMenu();
  // Enabled states are worked out when the menu opens, so each change of the undo list needs an
  // Open before its effect can be read. Items are looked up anew after each opening because
  // refilling replaces the entries.
  Open(edit);
  EXPECT_FALSE(ItemLabelled(edit, "Undo")->IsEnabled());
  EXPECT_FALSE(ItemLabelled(edit, "Redo")->IsEnabled());
  EXPECT_FALSE(ItemLabelled(edit, "Undo Navigation")->IsEnabled());

  RecordUndoStep();
  EXPECT_FALSE(ItemLabelled(edit, "Undo")->IsEnabled()) << "the menu shows the state of its last opening";
  Open(edit);
  EXPECT_TRUE(ItemLabelled(edit, "Undo")->IsEnabled());
  EXPECT_FALSE(ItemLabelled(edit, "Redo")->IsEnabled());

  // Choosing Undo runs it: the step moves to the redo list.
  Choose(edit, ItemLabelled(edit, "Undo"));
  EXPECT_FALSE(undo_->HasUndo());
  EXPECT_TRUE(undo_->HasRedo());
  Open(edit);
  EXPECT_FALSE(ItemLabelled(edit, "Undo")->IsEnabled());
  EXPECT_TRUE(ItemLabelled(edit, "Redo")->IsEnabled());

  // Refilling replaces the entries instead of adding to them.
  const size_t entries = GetMenuDispatch().GetCommandCount();
  // Opening twice more would raise the count if a refill registered new commands without dropping
  // the old ones.
  Open(edit);
  Open(edit);
  EXPECT_EQ(GetMenuDispatch().GetCommandCount(), entries);
  const std::vector<std::string> select = {"Select All", "Clear All", "Soften", "Harden", "Grow", "Shrink",
                                           "Normalize", "-", "Invert Selection via Polygons", "Invert Selection"};
  wxMenuItem* selectItem = ItemLabelled(edit, "Select...");
  ASSERT_NE(selectItem, nullptr);
  ASSERT_NE(selectItem->GetSubMenu(), nullptr);
  EXPECT_EQ(Labels(selectItem->GetSubMenu()), select);
}

TEST_F(MainMenuScene, CtrlChoiceOffersAssignHotkeyAndDoesNotRun) {
  RecordUndoStep();
  wxMenu* edit = menu_->GetEditMenu();
  Open(edit);
  // This pointer serves both choices below, which works because the test does not reopen the Edit
  // menu in between.
  wxMenuItem* undoItem = ItemLabelled(edit, "Undo");
  ASSERT_TRUE(undoItem->IsEnabled());
  // The dispatcher sees the scripted key state, so Ctrl stays down until the script releases it
  // near the end of the test.
  script_.SetKeyDown(QTV_Key::Control, true);
  // Queued before the choice, because the prompt comes up inside the Choose call and the test has
  // no chance to answer it there.
  script_.QueueBoxAnswers({QTV_Box::Ok});  // the arming prompt

  // While the popup is up: one item, "Assign Hotkey"; choose it, then close the popup.
  std::vector<std::string> popupLabels;
  bool popupShown = false;
  std::string pendingName, pendingLabel;
  // Choose does not return while the popup is up, so a timer firing in the popup's own event loop
  // is what inspects and closes it.
  wxTimer probe;
  probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxMenu* popup = GetMenuDispatch().GetHotkeyPopup();
    // The popup may not exist yet or may not be mapped on an early tick. Returning leaves the
    // timer running, and the next tick tries again.
    if (!popup || !gtk_widget_get_mapped(popup->m_menu)) return;
    // Stopped before the choice is sent, so that a further tick cannot choose the item a second
    // time.
    probe.Stop();
    popupShown = true;
    // Labels and pending names are copied here because both the popup and the pending command are
    // gone once Choose returns, as the checks at the end confirm.
    popupLabels = Labels(popup);
    pendingName = GetMenuDispatch().GetPendingName();
    pendingLabel = GetMenuDispatch().GetPendingLabel();
    // The popup's single item has id 1. Sending the event does not close the menu as a real click
    // would, hence the explicit popdown after it.
    popup->SendEvent(1);
    gtk_menu_popdown(GTK_MENU(popup->m_menu));
  });
  probe.Start(20);
  const auto started = std::chrono::steady_clock::now();
  Choose(edit, undoItem);  // returns once the popup has closed
  // Covers the case where no tick ever found the popup, since the timer would otherwise go on
  // firing with references to this test's locals.
  probe.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  EXPECT_TRUE(popupShown);
  EXPECT_EQ(popupLabels, std::vector<std::string>{"Assign Hotkey"});
  EXPECT_EQ(pendingName, "Undo");
  EXPECT_EQ(pendingLabel, "Undo");
  EXPECT_TRUE(undo_->HasUndo()) << "the Ctrl-choice must not undo";
  EXPECT_TRUE(QTV_HotkeyManagerInterface::Get().IsArmed());
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_NE(script_.Boxes()[0].text.find("\"Undo\" is armed for hotkey assignment."), std::string::npos);
  EXPECT_EQ(GetMenuDispatch().GetPendingName(), "") << "the pending command is reset";
  EXPECT_EQ(GetMenuDispatch().GetHotkeyPopup(), nullptr);
  // The hotkey manager is shared by the whole program, so the armed state is cleared before the
  // plain choice below and before other tests run.
  QTV_HotkeyManagerInterface::Get().DisarmAssignment();

  // Ctrl released: the same item undoes.
  script_.SetKeyDown(QTV_Key::Control, false);
  Choose(edit, undoItem);
  EXPECT_FALSE(undo_->HasUndo());
}

TEST_F(MainMenuScene, HighlightShowsTheHelpTextAsAHint) {
  std::vector<std::string> hints;
  // A static can be used in a lambda without being captured, so the handler stays a plain function
  // and still reaches this test's vector.
  static std::vector<std::string>* sink = nullptr;
  sink = &hints;
  QTV_OS::SetHintHandler([](const QTV_String& text) { sink->push_back(text.c_str()); });
  wxMenu* file = menu_->GetFileMenu();
  wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ItemLabelled(file, "Import...")->GetId(), file);
  highlight.SetEventObject(file);
  frame_->GetEventHandler()->ProcessEvent(highlight);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], QTV_UITextTable::GetText(4));

  // A separator has no help text: nothing new.
  wxMenuItem* separator = file->GetMenuItems()[4];
  // Index 4 is the first separator, right after the four project items at 0 to 3.
  ASSERT_TRUE(separator->IsSeparator());
  wxMenuEvent onSeparator(wxEVT_MENU_HIGHLIGHT, separator->GetId(), file);
  onSeparator.SetEventObject(file);
  frame_->GetEventHandler()->ProcessEvent(onSeparator);
  EXPECT_EQ(hints.size(), 1u);
  sink = nullptr;
}

TEST_F(MainMenuScene, ViewportsMenuAndItsSubmenus) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  ASSERT_NE(viewports, nullptr);
  wxMenu* menu = menu_->GetViewportsMenu();
  const std::vector<std::string> labels = Labels(menu);
  ASSERT_EQ(labels.size(), 14u);
  // rfind with position 0 matches only at the start of the label, so this checks the prefix and
  // leaves the rest, which depends on the viewport, open.
  EXPECT_EQ(labels[0].rfind("Current Viewport is ", 0), 0u) << labels[0];
  EXPECT_EQ(labels[2], "Configuration...");
  EXPECT_EQ(labels[6], "General...");
  EXPECT_TRUE(ItemLabelled(menu, "Quick Render Options...")->IsEnabled());
  EXPECT_TRUE(ItemLabelled(menu, "Copy Current")->IsEnabled());

  // Configuration: every layout; choosing one sets it.
  wxMenu* configuration = menu_->GetConfigurationMenu();
  ASSERT_NE(configuration, nullptr);
  EXPECT_EQ(Labels(configuration).size(), 7u);
  Choose(configuration, ItemLabelled(configuration, QTV_UITextTable::GetText(518)));
  EXPECT_EQ(viewports->GetViewportConfiguration(), 3);

  // Display mode: the brush tile view is greyed without a brush image; the
  // current mode is checked after opening.
  wxMenu* display = menu_->GetDisplayModeMenu();
  EXPECT_FALSE(ItemLabelled(display, "Brush Tile View")->IsEnabled());
  EXPECT_TRUE(ItemLabelled(display, "Hot Selection View")->IsEnabled());
  ASSERT_NE(ItemLabelled(display, "Color Maps"), nullptr);
  Choose(display, ItemLabelled(display, "Bump Maps"));
  EXPECT_STREQ(viewports->GetCurrentViewport()->MaterialChannelName.c_str(), "Bump");
  // Written straight into the viewport, past the menu, so the check mark seen after the next
  // opening must come from comparing names without regard to case.
  viewports->GetCurrentViewport()->MaterialChannelName = "bump";  // letter case does not matter
  Open(display);
  EXPECT_TRUE(ItemLabelled(display, "Bump Maps")->IsChecked());
  EXPECT_FALSE(ItemLabelled(display, "Color Maps")->IsChecked());
  Choose(display, ItemLabelled(display, "Shiny Grey"));
  Open(display);
  EXPECT_TRUE(ItemLabelled(display, "Shiny Grey")->IsChecked());
  EXPECT_FALSE(ItemLabelled(display, "Bump Maps")->IsChecked()) << "the channel counts only in channel mode";

  // Shading: a check item toggles its bit.
  wxMenu* shading = menu_->GetShadingOptionsMenu();
  // The starting state is read first and the checks expect its opposite, so the test holds whether
  // bit 256 begins set or clear.
  const bool wire = (viewports->GetCurrentViewport()->GetShadingFlags() & 256) != 0;
  Choose(shading, ItemLabelled(shading, "Wireframe Overlay"));
  EXPECT_EQ((viewports->GetCurrentViewport()->GetShadingFlags() & 256) != 0, !wire);
  Open(shading);
  EXPECT_EQ(ItemLabelled(shading, "Wireframe Overlay")->IsChecked(), !wire);

  // Framing: "Current" and "All" hold the same eleven rows.
  wxMenu* framing = menu_->GetFramingMenu();
  EXPECT_EQ(Labels(framing), (std::vector<std::string>{"Current", "All"}));
  const std::vector<std::string> rows = {"Frame Selection", "Frame Object", "Frame All", "-", "Center X",
                                         "Center Y", "Center Z", "-", "Zero X", "Zero Y", "Zero Z"};
  EXPECT_EQ(Labels(ItemLabelled(framing, "Current")->GetSubMenu()), rows);
  wxMenu* all = ItemLabelled(framing, "All")->GetSubMenu();
  EXPECT_EQ(Labels(all), rows);
  // Both submenus show identical labels, so only the command name tells them apart: here the
  // "_All" ending proves the row belongs to the second one.
  EXPECT_EQ(GetMenuDispatch().FindCommand(ItemLabelled(all, "Zero Z")->GetId())->name, "ZeroViewport_Z_All");

  wxMenu* general = menu_->GetGeneralMenu();
  EXPECT_EQ(Labels(general).size(), 7u);
  EXPECT_EQ(ItemLabelled(general, "Display XYZ Axis")->IsChecked(), ShowOrigin);
}

TEST_F(MainMenuScene, ToolListSeparatorsAndChoosingATool) {
  QTV_Tool* first = tools_->MoveViewTool;
  QTV_Tool* second = tools_->ZoomViewTool;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  QTV_ToolList list;
  // A null entry in a tool list stands for a separator. The nulls are cast because a braced list
  // needs one common type. Leading, doubled and trailing nulls are all kept: six entries give six
  // rows.
  for (QTV_Tool* entry : {static_cast<QTV_Tool*>(nullptr), first, static_cast<QTV_Tool*>(nullptr),
                          static_cast<QTV_Tool*>(nullptr), second, static_cast<QTV_Tool*>(nullptr)})
    list.push_back(entry);
  // Without a parent the submenu belongs to no menu, so the test deletes it itself.
  wxMenu* menu = GetMenuDispatch().AppendSubmenu(nullptr, "", "");
  menu_->BuildToolListMenu(menu, &list);
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"-", first->GetName(), "-", "-", second->GetName(), "-"}));
  const EventCommand* command = GetMenuDispatch().FindCommand(ItemLabelled(menu, second->GetName())->GetId());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->name, "SetCurrentTool");
  // Tools share the command name "SetCurrentTool", and the command's id carries which tool to
  // select.
  EXPECT_EQ(command->id, static_cast<int32_t>(second->GetID()));
  Choose(menu, ItemLabelled(menu, second->GetName()));
  EXPECT_EQ(tools_->GetCurrentTool(), second);
  // Drops the menu's commands from the dispatcher, which is shared between tests, before the menu
  // itself is deleted.
  GetMenuDispatch().ClearMenu(menu);
  delete menu;

  // The program's own lists fill the Tools submenus.
  wxMenu* navigate = menu_->GetToolsMenu()->GetMenuItems()[0]->GetSubMenu();
  QTV_Tool* listed = nullptr;
  for (QTV_Tool* tool : *tools_->NavigateAndTransformTools)
    if (tool && !listed) listed = tool;
  ASSERT_NE(listed, nullptr);
  EXPECT_NE(ItemLabelled(navigate, listed->GetName()), nullptr);
}

TEST_F(MainMenuScene, FileImportImportsTheChosenObjFramed) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  script_.QueueFileAnswer(spot);
  wxMenu* file = menu_->GetFileMenu();
  Choose(file, ItemLabelled(file, "Import..."));
  ASSERT_EQ(CountObjects(), 1);
  QTV_Object* object = objects_->GetCurrentObject().Raw();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetName().c_str(), "spot_triangulated.obj");
  float look[3];
  viewports->GetViewport(0)->CopyLookAt(look);
  // A view aimed at the origin would give 0 for this sum, so more than 0.01 shows that the import
  // moved the look-at point.
  EXPECT_GT(std::fabs(look[1]) + std::fabs(look[2]), 0.01f) << "viewport 0 looks at the mesh";

  // Cancelled: nothing more.
  script_.QueueFileAnswer(std::nullopt);
  Choose(file, ItemLabelled(file, "Import..."));
  EXPECT_EQ(CountObjects(), 1);
}

// Without a current viewport the viewport submenus stay empty; the menu bar
// is built without an engine.
TEST(MainMenuWithoutEngine, BuildsAndLeavesTheViewportsEmpty) {
  EventDispatch actions;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bare");
  auto* menu = new MainMenu(frame, &actions);
  menu->UpdateContents();
  EXPECT_EQ(menu->GetViewportsMenu()->GetMenuItemCount(), 0u);
  // With no viewport the submenu is not even created, so the getter gives null, while the File
  // menu below still has its 11 rows, counting three separators.
  EXPECT_EQ(menu->GetConfigurationMenu(), nullptr);
  EXPECT_EQ(menu->GetFileMenu()->GetMenuItemCount(), 11u);
  frame->Destroy();
  PumpPending();
}

// Two items with the same label keep their own commands; a command with id
// -1 runs with -1.
class Recorder : public wxEvtHandler {
 public:
  // Records the handler's letter with the id it received, so one string shows both which command
  // ran and with what id: id 7 through B gives "B7".
  void A(wxCommandEvent& event) { ran.push_back("A" + std::to_string(event.GetId())); }
  void B(wxCommandEvent& event) { ran.push_back("B" + std::to_string(event.GetId())); }
  std::vector<std::string> ran;
};

TEST(MenuDispatch, SameLabelsKeepTheirOwnCommands) {
  Recorder recorder;
  wxMenu* menu = GetMenuDispatch().AppendSubmenu(nullptr, "", "");
  // No id is passed here, so the handler receives -1, while the next item passes 7. The item's own
  // menu id, used to send the event, is a separate number.
  wxMenuItem* a = GetMenuDispatch().AppendItem(menu, "Same", "", QTV::GUI::MakeEventCommand("A", &recorder, &Recorder::A));
  wxMenuItem* b =
      GetMenuDispatch().AppendItem(menu, "Same", "", QTV::GUI::MakeEventCommand("B", &recorder, &Recorder::B, 7));
  wxMenuItem* inert = GetMenuDispatch().AppendItem(menu, "Off", "", EventCommand{}, true, true);
  EXPECT_FALSE(inert->IsEnabled());
  EXPECT_EQ(GetMenuDispatch().FindCommand(inert->GetId()), nullptr);
  // Sent in reverse order of appending, so the expected "B7", "A-1" cannot come from a lookup by
  // label, which would find the same command twice.
  menu->SendEvent(b->GetId());
  menu->SendEvent(a->GetId());
  menu->SendEvent(inert->GetId());
  EXPECT_EQ(recorder.ran, (std::vector<std::string>{"B7", "A-1"}));
  const size_t before = GetMenuDispatch().GetCommandCount();
  GetMenuDispatch().ClearMenu(menu);
  // Three items were appended but the count falls by two, because the item with the empty command
  // was never registered.
  EXPECT_EQ(GetMenuDispatch().GetCommandCount(), before - 2);
  EXPECT_EQ(menu->GetMenuItemCount(), 0u);
  delete menu;
}

}  // namespace
