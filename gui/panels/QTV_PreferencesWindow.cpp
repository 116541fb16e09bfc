/*
 * Builds the pages of the preferences notebook and applies each change as soon as its control
 * reports it. The window creates the pages, refreshes each one to learn its size, then sizes the
 * notebook and returns to the page last shown. Interface options go through getter and setter
 * pairs of the application, and logging goes through the logger. The folder page edits the
 * engine's own list of saved search paths, then has the window rebuilt and the settings saved.
 * Handlers read the application, engine and logger anew on each call and do nothing to an object
 * that is absent.
 */
#include "panels/QTV_PreferencesWindow.h"

#include <wx/arrstr.h>
#include <wx/notebook.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/QTV_App.h"
#include "app/QTV_ProgramVariant.h"
#include "base/QTV_Logger.h"
#include "base/QTV_String.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_PathResolver.h"
#include "panels/QTV_PanelSupport.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_Rows.h"

namespace QTV::GUI {

namespace {

// Must equal the number of theme names listed in PreferencesPanel::Refresh, because the handler
// rejects any index from this count upwards.
constexpr int kThemeCount = 5;
// Bounds both the list of level names and the handler's range check, so a listed row is also an
// accepted one.
constexpr int kLoggingLevelCount = 4;
constexpr size_t kFolderSize = 1000;  // the folder dialog's buffers

// A check box whose state is the option and whose command is the page's handler.
template <class Panel>
void AddOptionBox(Panel* page, const char* label, const char* help, const char* name,
                  void (Panel::*handler)(wxCommandEvent&), bool state) {
  page->AddCheckBox(page, label, help, MakeEventCommand(name, page, handler), state, true, 0);
}

// Sets an application option from a check box's state (or toggles it from a
// hotkey); the setter saves the settings file.
void SetAppOption(wxCommandEvent& event, bool (App::*get)() const, void (App::*set)(bool)) {
  // The getter's value goes in with the event because a toggle needs the present state to flip,
  // while a check box brings its new state along. Both member pointers must therefore belong to
  // the same option.
  App* app = App::Get();
  if (!app) return;
  (app->*set)(GetValueAfterCheckboxChecked_OnOffLogic(event, (app->*get)()));
}

// Hands out the engine's own list, not a copy, so an edit through this pointer changes what the
// next save writes. It is null when there is no engine, and callers must test for that.
QTV_SearchPaths* SavedSearchPaths() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->savedSearchPaths : nullptr;
}

void SaveSettings() {
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SaveSettings();
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface page

void PreferencesPanel::Refresh() {
  // The old rows have to go before any are added, or each further Refresh would append a second
  // set.
  ClearRows(this);
  BaseWindowUtilitiesPanel::Refresh();
  App* app = App::Get();

  // A name's position is the theme number: the selected index goes to the application unchanged,
  // so "Dark" is 3. Reordering the names would change what a chosen row means. Without an
  // application the selection is -1, which is no row.
  wxArrayString themes;
  for (const char* name : {"Native OS Colors", "Light", "Medium", "Dark", "Darkest"}) themes.Add(name);
  AddComboBox(this, "Color Theme", "Color Theme\nProgram must be restarted for the changes to take effect",
              MakeEventCommand("OnColorThemeChanged", this, &PreferencesPanel::OnColorThemeChanged), themes,
              app ? app->GetChosenColorTheme() : -1, true, -1);

  // Row and level number are the same, as the names are fetched by counting up from 0. The handler
  // relies on this when it passes the row on as the level.
  wxArrayString levels;
  for (int level = 0; level < kLoggingLevelCount; ++level) {
    QTV_String name;
    QTV_Logger::GetLoggingLevelName(name, level);
    levels.Add(wxString::FromUTF8(name.c_str()));
  }
  QTV_Logger* logger = QTV_Logger::GetInstance();
  AddComboBox(this, UIText(1921), UIText(1922),
              MakeEventCommand("OnLoggingLevelChanged", this, &PreferencesPanel::OnLoggingLevelChanged), levels,
              logger ? logger->GetLoggingLevel() : -1, true, -1);
  AddSeparator(this, nullptr);

  // This box runs an action of the application rather than a handler of this page. Its record can
  // therefore come back empty, and the box is then greyed.
  const EventCommand prompt = ActionCommand("SetDoPromptforHotkeyAssignment");
  AddCheckBox(this, UIText(1779), UIText(1780), prompt, app && app->GetDoPromptforHotkeyAssignment(),
              !prompt.IsEmpty(), 0);
  AddOptionBox(this, UIText(1783), UIText(1784), "HoverHintsChanged", &PreferencesPanel::HoverHintsChanged,
               app && app->GetShowHoverHints());

  AddSeparator(this, "Spacebar Visibility Toggling");
  // Each entry ties a box to its handler and to the getter that supplies its first state. The
  // getter must read the option that the handler writes, or the box would show a wrong state after
  // a rebuild.
  const struct {
    const char* label;
    const char* help;
    const char* name;
    void (PreferencesPanel::*handler)(wxCommandEvent&);
    bool (App::*get)() const;
  } toggles[] = {
      {"Left Panel", "Left Panel", "CanToggleLeftPanelChanged", &PreferencesPanel::CanToggleLeftPanelChanged,
       &App::GetCanToggleLeftPanel},
      {"Right Panel", "Right Panel", "CanToggleRightPanelChanged", &PreferencesPanel::CanToggleRightPanelChanged,
       &App::GetCanToggleRightPanel},
      {"Top Panel ( and overlays )", "Top Panel ( and overlays )", "CanToggleTopPanelChanged",
       &PreferencesPanel::CanToggleTopPanelChanged, &App::GetCanToggleTopPanel},
      {"Bottom Message Panel ( dimming only )", "Bottom Message ( dimming only )", "CanToggleBottomPanelChanged",
       &PreferencesPanel::CanToggleBottomPanelChanged, &App::GetCanToggleBottomPanel},
  };
  // Without an application the state is false, and the && keeps the member pointer from being
  // called on null.
  for (const auto& toggle : toggles)
    AddOptionBox(this, toggle.label, toggle.help, toggle.name, toggle.handler, app && (app->*toggle.get)());
}

// A combo box without a selection reports -1, which the range test drops together with anything
// above 4.
void PreferencesPanel::OnColorThemeChanged(wxCommandEvent& event) {
  const int theme = event.GetInt();
  App* app = App::Get();
  if (app && theme >= 0 && theme < kThemeCount) app->OnColorThemeChanged(theme);
}

// The level is set before it is saved, so that the saved value is the new one.
void PreferencesPanel::OnLoggingLevelChanged(wxCommandEvent& event) {
  const int level = event.GetInt();
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger || level < 0 || level >= kLoggingLevelCount) return;
  logger->SetLoggingLevel(level);
  logger->SaveLoggingLevel();
}

void PreferencesPanel::HoverHintsChanged(wxCommandEvent& event) {
  SetAppOption(event, &App::GetShowHoverHints, &App::SetShowHoverHints);
}

void PreferencesPanel::CanToggleLeftPanelChanged(wxCommandEvent& event) {
  SetAppOption(event, &App::GetCanToggleLeftPanel, &App::SetCanToggleLeftPanel);
}

void PreferencesPanel::CanToggleRightPanelChanged(wxCommandEvent& event) {
  SetAppOption(event, &App::GetCanToggleRightPanel, &App::SetCanToggleRightPanel);
}

void PreferencesPanel::CanToggleTopPanelChanged(wxCommandEvent& event) {
  SetAppOption(event, &App::GetCanToggleTopPanel, &App::SetCanToggleTopPanel);
}

void PreferencesPanel::CanToggleBottomPanelChanged(wxCommandEvent& event) {
  SetAppOption(event, &App::GetCanToggleBottomPanel, &App::SetCanToggleBottomPanel);
}

// ---------------------------------------------------------------------------
// Content folders page

void SearchPathsPreferencesPanel::Refresh() {
  // The previous list box goes with the other rows here, and listBox_ is pointed at its
  // replacement further down.
  ClearRows(this);
  BaseWindowUtilitiesPanel::Refresh();
  wxArrayString folders;
  // Rows follow the order of the queue, which the loop empties from the front. Without an engine
  // the list stays empty and the buttons are still built.
  if (QTV_SearchPaths* paths = SavedSearchPaths())
    for (auto queue = paths->GetParsingQueue<QTV_SearchPath>(); !queue.empty(); queue.pop_front())
      folders.Add(wxString::FromUTF8(static_cast<QTV_SearchPath*>(queue)->folder.c_str()));
  // The lower bound of 1 keeps a zero or negative column width out of wxSize, where -1 would mean
  // the default width.
  listBox_ = CreateListBox(this, wxID_ANY, GetCursor(), wxSize(std::max(columnWidth, 1), 250), wxHSCROLL);
  if (listBox_) {
    QTV::GUI::SetToolTip(listBox_, UIText(1830));
    AdvancePast(listBox_);
    if (!folders.empty()) listBox_->Append(folders);
  }
  // Ends the list's row so that the buttons start beneath it.
  NewRow();
  AddButtonPair(this, "Add", "", "Delete", "",
                MakeEventCommand("AddSearchPath", this, &SearchPathsPreferencesPanel::AddSearchPath),
                MakeEventCommand("DeleteSearchPath", this, &SearchPathsPreferencesPanel::DeleteSearchPath));
}

// The folder passes through three steps: the dialog, the "Runtime" test for the conversion
// program, and the engine's list. Cancelling, or an empty result, leaves list and settings as they
// were.
void SearchPathsPreferencesPanel::AddSearchPath(wxCommandEvent&) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  char chosen[kFolderSize] = {};
  char start[kFolderSize] = {};
  // The import folder is cut to 999 characters and a terminator if it is longer, since snprintf
  // never writes past the buffer.
  std::snprintf(start, sizeof(start), "%s", engine->importFolder.c_str());
  if (!QTV_OS::ChooseFolder(chosen, start, UIText(1828), false) || !chosen[0]) return;
  // The conversion program takes only content folders: those that hold "Runtime".
  if (QTV_IsVarnockProgram()) {
    // back() needs a non-empty string, which the test of chosen[0] above ensures. "D:/Art" and
    // "D:/Art/" both become "D:/Art/Runtime", without a doubled slash.
    std::string runtime = chosen;
    if (runtime.back() != '/') runtime += '/';
    runtime += "Runtime";
    if (!QTV_DirectoryExists(QTV_ResolvePathOrKeep(runtime).c_str())) {
      QTV_OS::ShowError("Please choose a content folder that has a 'Runtime' subfolder in it.");
      return;
    }
  }
  // The engine refuses (with its box) a folder its settings file could not give back.
  engine->AddSavedSearchPath(chosen);
  // From here on only the local engine pointer is used and no member of this page, because
  // rebuilding the window creates new pages. The rebuild and the save run whatever the engine
  // decided about the folder.
  RebuildDialogWindowOf(this);
  engine->SaveSettings();
}

void SearchPathsPreferencesPanel::DeleteSearchPath(wxCommandEvent&) {
  // A list box not yet created counts as no selection, so both cases end in the same message.
  const int row = listBox_ ? listBox_->GetSelection() : wxNOT_FOUND;
  if (row == wxNOT_FOUND) {
    QTV_OS::ShowError("Please highlight a search path to delete");
    return;
  }
  QTV_SearchPaths* paths = SavedSearchPaths();
  // The row of the list box is used directly as the index into the saved paths, so the two must
  // keep the same order. The bound covers a saved list that is shorter than the rows shown.
  if (paths && row >= 0 && row < static_cast<int>(paths->size())) {
    // The pointer is fetched before the erase, because afterwards the index names the following
    // folder: with three folders, erasing row 1 moves the former row 2 to index 1. The erase drops
    // only the list's entry, and the object is deleted separately.
    QTV_SearchPath* path = (*paths)[row];
    paths->erase(paths->begin() + row);
    delete path;
    listBox_->Delete(static_cast<unsigned>(row));
    listBox_->SetSelection(wxNOT_FOUND);
  }
  // Members are last used above this call. As in AddSearchPath, the save that follows needs only
  // the engine.
  RebuildDialogWindowOf(this);
  SaveSettings();
}

// ---------------------------------------------------------------------------
// Window

PreferencesWindow::PreferencesWindow() { SetTitle(wxString::FromUTF8(UIText(1761))); }

bool PreferencesWindow::BuildContents() {
  // Runs again for every rebuild. The page pointers are cleared first, so that the getters do not
  // return pages of the previous build when the notebook cannot be created or the interface page
  // is left out.
  notebook_ = CreateNotebook(GetPanel(), wxID_ANY, wxDefaultPosition, wxDefaultSize);
  pages_.clear();
  interfacePage_ = nullptr;
  contentFoldersPage_ = nullptr;
  if (!notebook_) return true;
  // The conversion program has no interface page: its theme cannot be chosen.
  const bool varnock = QTV_IsVarnockProgram();
  if (!varnock) interfacePage_ = new PreferencesPanel(notebook_);
  contentFoldersPage_ = new SearchPathsPreferencesPanel(notebook_);
  if (interfacePage_) pages_.push_back(interfacePage_);
  pages_.push_back(contentFoldersPage_);
  // A provisional size that gives the notebook a client area for the pages to lay out their rows
  // in. The final size is set after the pages have been measured.
  notebook_->SetSize(400, 100);
  if (interfacePage_) notebook_->AddPage(interfacePage_, "Interface", false);
  notebook_->AddPage(contentFoldersPage_, wxString::FromUTF8(UIText(1829)), false);
  // Bound after the pages are added, so that a page change raised by adding them cannot overwrite
  // the remembered index. Skip() lets the notebook handle the event as well.
  notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    currentPage_ = event.GetSelection();
    event.Skip();
  });
  int width = 0, height = 0;
  const QTV_List<BaseWindowUtilitiesPanel*> pages = pages_;
  for (BaseWindowUtilitiesPanel* page : pages) {
    // The toolkit sizes a page only when the notebook is next laid out: the
    // rows are laid out over the notebook's width now.
    page->SetSize(notebook_->GetClientSize());
    // The rows must exist before FitToChildren can shrink or grow the page around them, and only
    // then does GetSize give a usable measure.
    page->Refresh();
    page->FitToChildren();
    width = std::max(width, page->GetSize().x);
    height = std::max(height, page->GetSize().y);
  }
  // The notebook takes the widest page and the tallest page plus 50: pages of 380 by 300 and 400
  // by 320 give 400 by 370.
  notebook_->SetSize(width, height + 50);
  // The index counts notebook pages: Content Folders is 1 beside an interface page and 0 without
  // one. The check skips an index that this build does not have.
  if (currentPage_ >= 0 && currentPage_ < static_cast<int>(notebook_->GetPageCount()))
    notebook_->SetSelection(static_cast<size_t>(currentPage_));
  return true;
}

}  // namespace QTV::GUI
