// The preferences window over the assembled engine: the interface options
// written and saved at once, the logging level, and the content folders
// (the engine's saved search paths) added and deleted through the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/QTV_DialogWindows.h"
#include "base/QTV_Logger.h"
#include "engine/QTV_SearchPaths.h"
#include "events/QTV_EventIds.h"
#include "gui/panels/settings_panel_scene.h"
#include "menus/QTV_MenuFrame.h"
#include "panels/QTV_PreferencesWindow.h"
#include "widgets/QTV_Controls.h"

#include <wx/uiaction.h>

using namespace QTV::GUI;

namespace {

// Drives the application's one preferences window and compares what its controls do with the
// engine's options, the settings text and the scripted dialogs. SetUp fetches the window and
// empties the engine's saved search paths. A test then calls Open, which runs the menu action, and
// finds controls by their labels. Both pages are fetched from the window at each use, because
// adding or deleting a folder rebuilds the controls and an earlier pointer may no longer be the
// one shown.
class PreferencesWindowTest : public SettingsPanelScene {
 protected:
  void SetUp() override {
    SettingsPanelScene::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // lines below would run on a scene that was never completed.
    if (HasFatalFailure()) return;
    window_ = App()->GetPreferencesWindow();
    ASSERT_NE(window_, nullptr);
    // Starts each test from zero folders, which the exact counts below rely on, such as one saved
    // path after one press of "Add".
    engine_->savedSearchPaths->DeleteAll();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when window_ may still be null. Hiding comes before
    // the base takes the scene down.
    if (window_) window_->Hide();
    SettingsPanelScene::TearDown();
  }
  // Shows the window as the "Preferences" entry does.
  void Open() {
    actions_->RunActionByName("OnSelectSecondaryMenu_Preferences", -1);
    PumpPending();
    ASSERT_TRUE(window_->IsShown());
  }
  PreferencesPanel* Interface() const { return window_->GetInterfacePage(); }
  SearchPathsPreferencesPanel* Folders() const { return window_->GetContentFoldersPage(); }
  std::vector<std::string> ListedFolders() const {
    std::vector<std::string> out;
    // A missing page or list box gives the same empty result as a list without rows.
    if (ListBox* list = Folders() ? Folders()->GetListBox() : nullptr)
      for (const wxString& text : list->GetStrings()) out.push_back(text.utf8_string());
    return out;
  }
  size_t SavedPathCount() const { return engine_->savedSearchPaths->size(); }

  PreferencesWindow* window_ = nullptr;
};

}  // namespace

TEST_F(PreferencesWindowTest, TwoPagesInANotebookSizedToTheLargerPage) {
  Open();
  EXPECT_EQ(window_->GetTitle().utf8_string(), "Preferences");
  Notebook* notebook = window_->GetNotebook();
  ASSERT_NE(notebook, nullptr);
  ASSERT_EQ(notebook->GetPageCount(), 2u);
  EXPECT_EQ(notebook->GetPageText(0).utf8_string(), "Interface");
  EXPECT_EQ(notebook->GetPageText(1).utf8_string(), "Content Folders");
  EXPECT_GE(notebook->GetSize().y, 250 + 50) << "the folder list (250 high) and the tabs fit";
  for (const char* label : {"Prompt When Assigning Hotkeys", "Show Tool Tips", "Left Panel", "Right Panel",
                            "Top Panel ( and overlays )", "Bottom Message Panel ( dimming only )"})
    EXPECT_NE(FindCheckBox(Interface(), label), nullptr) << label;
  EXPECT_NE(FindLabel(Interface(), "Spacebar Visibility Toggling"), nullptr);
  ComboBox* theme = FindComboBox(Interface(), "Darkest");
  ASSERT_NE(theme, nullptr);
  // Five entries make 4 the last valid theme index; the theme test below chooses 4, then 7 as one
  // outside the list.
  EXPECT_EQ(theme->GetItems().size(), 5u);
  ComboBox* logging = FindComboBox(Interface(), "Elevated");
  ASSERT_NE(logging, nullptr);
  EXPECT_EQ(logging->GetItems().size(), 4u);
}

TEST_F(PreferencesWindowTest, DarkestStoresThemeFourSavesAndAsksForARestart) {
  Open();
  const int running = App()->GetCurrentColorTheme();
  Choose(FindComboBox(Interface(), "Darkest"), 4);
  EXPECT_EQ(engine_->appOptions.colorTheme, 4);
  // The closing newline is part of the match, so a stored 40 could not pass for 4.
  EXPECT_NE(SettingsText().find("colorTheme\t4\n"), std::string::npos) << SettingsText();
  EXPECT_TRUE(Warned("Please restart the application for the changes to take effect"));
  EXPECT_EQ(App()->GetCurrentColorTheme(), running) << "the running program keeps its colours";

  // An index outside the list changes nothing and says nothing.
  log_.warnings.clear();
  // The restart warning of the first choice has been cleared, so any warning found afterwards
  // comes from index 7.
  Choose(FindComboBox(Interface(), "Darkest"), 7);
  EXPECT_EQ(engine_->appOptions.colorTheme, 4);
  EXPECT_TRUE(log_.warnings.empty());
}

TEST_F(PreferencesWindowTest, LoggingLevelTakesEffectAndIsWrittenToTheLevelFile) {
  // The program's logger; the test run makes its own when it has none.
  std::unique_ptr<QTV_Logger> own;
  // An existing logger is used as it is; own stays empty then, which is also what the end of the
  // test goes by.
  if (!QTV_Logger::GetInstance()) {
    own = std::make_unique<QTV_Logger>();
    QTV_Logger::SetInstance(own.get());
  }
  QTV_Logger* logger = QTV_Logger::GetInstance();
  const int before = logger->GetLoggingLevel();
  Open();
  Choose(FindComboBox(Interface(), "Full"), 3);
  EXPECT_EQ(logger->GetLoggingLevel(), 3);
  QTV_String folder;
  QTV_OS::GetProgramSettingsFolder(folder);
  std::ifstream file(std::string(folder.GetData()) + "loggingLevel.ini");
  // Neither failure can pass for level 3: stored stays -1 if the file can't be opened, and becomes
  // 0 if its text holds no number.
  int stored = -1;
  file >> stored;
  EXPECT_EQ(stored, 3) << "the level file in the settings folder";
  Choose(FindComboBox(Interface(), "Full"), 9);
  EXPECT_EQ(logger->GetLoggingLevel(), 3) << "an index outside the list is ignored";
  logger->SetLoggingLevel(before);
  // The registered pointer is own's raw one, so it is withdrawn while own still holds the logger,
  // which is destroyed when the test returns.
  if (own) QTV_Logger::SetInstance(nullptr);
}

// Each box writes its option and saves the settings file; the tool tips also
// ask for an interface update.
TEST_F(PreferencesWindowTest, EachOptionBoxWritesItsOptionAndSavesAtOnce) {
  const struct {
    const char* label;
    const char* key;
    bool (App::*get)() const;
  } boxes[] = {
      {"Prompt When Assigning Hotkeys", "doPromptforHotkeyAssignment", &App::GetDoPromptforHotkeyAssignment},
      {"Show Tool Tips", "showHoverHints", &App::GetShowHoverHints},
      {"Left Panel", "canToggleLeftPanel", &App::GetCanToggleLeftPanel},
      {"Right Panel", "canToggleRightPanel", &App::GetCanToggleRightPanel},
      {"Top Panel ( and overlays )", "canToggleTopPanel", &App::GetCanToggleTopPanel},
      {"Bottom Message Panel ( dimming only )", "canToggleBottomPanel", &App::GetCanToggleBottomPanel},
  };
  Open();
  for (const auto& row : boxes) {
    SCOPED_TRACE(row.label);
    // Reading the option first makes the test independent of its default: if it was true, the
    // toggle must give false and the settings line must end in a tab and 0.
    const bool before = (App()->*row.get)();
    CheckBox* box = FindCheckBox(Interface(), row.label);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetValue(), before);
    EXPECT_TRUE(box->IsEnabled());
    // Drops events left by earlier rows, so that the count of 1 below belongs to this toggle
    // alone.
    QTV_ClearEventQueues();
    Toggle(box);
    EXPECT_EQ((App()->*row.get)(), !before);
    // The application's options are written under their member names.
    const std::string line = std::string(row.key) + "\t" + (before ? "0" : "1") + "\n";
    EXPECT_NE(SettingsText().find(line), std::string::npos) << line;
    if (std::string(row.label) == "Show Tool Tips") {
      EventRecorder events;
      const std::vector<int32_t> ran = events.Pump({3006});
      EXPECT_EQ(std::count(ran.begin(), ran.end(), 3006), 1) << "one interface update asked for";
    }
  }
}

TEST_F(PreferencesWindowTest, AddedFolderIsListedSavedAndShownAfterTheRebuild) {
  engine_->importFolder = "/imports/start/";
  Open();
  const std::filesystem::path folder = std::filesystem::path(root_) / "content";
  std::filesystem::create_directories(folder);
  const std::string text = folder.string() + "/";

  script_.QueueFolderAnswer(text);
  // FindLabel checks the shown state of the windows below the page but not of the page itself, so
  // the button is found while the first page is in front.
  wxWindow* add = FindLabel(Folders(), "Add");
  Press(add);
  ASSERT_EQ(script_.FolderDialogs().size(), 1u);
  EXPECT_EQ(script_.FolderDialogs()[0], "/imports/start/") << "the dialog starts in the import folder";
  EXPECT_EQ(SavedPathCount(), 1u);
  EXPECT_EQ(ListedFolders(), std::vector<std::string>{text}) << "the rebuilt page lists it";
  EXPECT_NE(SettingsText().find("SearchPath\t" + text + "\n"), std::string::npos);
  // The second page was never turned to, so the rebuild must leave the first one current.
  EXPECT_EQ(window_->GetCurrentPage(), 0);

  // The same folder again: the list stays, the window is still rebuilt.
  ListBox* before = Folders()->GetListBox();
  script_.QueueFolderAnswer(text);
  Press(FindLabel(Folders(), "Add"));
  EXPECT_EQ(SavedPathCount(), 1u);
  // The old pointer is only compared by address, never used, since its list box has been replaced.
  EXPECT_NE(Folders()->GetListBox(), before) << "rebuilt";
  EXPECT_EQ(ListedFolders().size(), 1u);

  // Cancelled: nothing changes.
  before = Folders()->GetListBox();
  // No folder answer is queued this time, which stands for cancelling; the dialog still opens and
  // is the third one counted.
  Press(FindLabel(Folders(), "Add"));
  EXPECT_EQ(script_.FolderDialogs().size(), 3u);
  EXPECT_EQ(Folders()->GetListBox(), before);
}

TEST_F(PreferencesWindowTest, DeleteNeedsAHighlightedRowAndLeavesAnEmptyListWithItsButtons) {
  engine_->savedSearchPaths->AddSearchPath("/content/one/");
  Open();
  ASSERT_EQ(ListedFolders().size(), 1u);

  Press(FindLabel(Folders(), "Delete"));
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_NE(script_.Boxes()[0].text.find("Please highlight a search path to delete"), std::string::npos);
  EXPECT_EQ(SavedPathCount(), 1u);

  Folders()->GetListBox()->SetSelection(0);
  Press(FindLabel(Folders(), "Delete"));
  EXPECT_EQ(SavedPathCount(), 0u);
  EXPECT_TRUE(ListedFolders().empty());
  EXPECT_NE(FindLabel(Folders(), "Add"), nullptr);
  EXPECT_NE(FindLabel(Folders(), "Delete"), nullptr);
  EXPECT_EQ(SettingsText().find("SearchPath\t/content/one/"), std::string::npos) << "saved without it";
  // Still the one box from the first press: deleting a highlighted row shows none.
  EXPECT_EQ(script_.Boxes().size(), 1u);
}

TEST_F(PreferencesWindowTest, ThePageShownLastComesFirstWhenOpenedAgain) {
  Open();
  window_->GetNotebook()->SetSelection(1);
  PumpPending();
  EXPECT_EQ(window_->GetCurrentPage(), 1);
  // Closing only hides the window; window_ stays valid and the same object is opened again below.
  window_->Close();
  PumpPending();
  EXPECT_FALSE(window_->IsShown());
  Open();
  EXPECT_EQ(window_->GetNotebook()->GetSelection(), 1);
}

TEST_F(PreferencesWindowTest, MenuFramePagesShowTheBrushTipAndThePreferences) {
  menu_->SetSecondaryMenu(1015);
  EXPECT_EQ(FindAll<PreferencesPanel>(menu_->GetMenuPage()).size(), 1u);
  menu_->SetSecondaryMenu(1000);
  // FindAll passes over hidden windows, so a panel that is merely hidden would count as gone here.
  EXPECT_TRUE(FindAll<PreferencesPanel>(menu_->GetMenuPage()).empty());
}

// The same through the pointer: a click on the check box's label and on "Delete".
TEST_F(PreferencesWindowTest, ClicksReachTheOptionBoxAndTheDeleteButton) {
  Open();
  // The clicks go to screen positions, so the window has to lie above whatever else covers them.
  window_->Raise();
  PumpPending();
  auto click = [](wxWindow* window) {
    ASSERT_NE(window, nullptr);
    wxUIActionSimulator simulator;
    const wxRect rect = window->GetScreenRect();
    // The pointer first stops 3 pixels above the target and then moves to its middle, so it really
    // enters the window: with y 100 and height 20 it goes to 97, then 110.
    simulator.MouseMove(rect.x + rect.width / 2, rect.y - 3);
    PumpPending();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    PumpPending();
    simulator.MouseClick();
    PumpPending();
  };
  const bool before = App()->GetCanToggleLeftPanel();
  CheckBox* left = FindCheckBox(Interface(), "Left Panel");
  ASSERT_NE(left, nullptr);
  click(left->GetLabelWindow());
  EXPECT_EQ(App()->GetCanToggleLeftPanel(), !before);

  // A real click needs the button on screen, so the second page is turned to first.
  window_->GetNotebook()->SetSelection(1);
  PumpPending();
  click(FindLabel(Folders(), "Delete"));
  // The list is empty and no row is highlighted, so this one box shows that the click reached
  // "Delete".
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_NE(script_.Boxes()[0].text.find("Please highlight a search path to delete"), std::string::npos);
}
