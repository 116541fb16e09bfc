// The preferences window: a notebook with the "Interface" page (colour theme,
// logging level, hotkey prompt, tool tips and what the spacebar toggles) and
// the "Content Folders" page (the engine's saved search paths). Every change
// takes effect and is saved at once; only the page shown last survives a
// rebuild of the window.
#pragma once

#include "widgets/QTV_GenericDialogWindow.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

class ListBox;
class Notebook;

// The interface options of the application object, each row writing its
// option and saving the settings file.
class PreferencesPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit PreferencesPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // Builds the rows anew.
  void Refresh() override;
  using BaseWindowUtilitiesPanel::Refresh;

  // The event's integer is the chosen index (0..4, 0..3); other indices are ignored.
  void OnColorThemeChanged(wxCommandEvent& event);
  void OnLoggingLevelChanged(wxCommandEvent& event);
  // The event's integer is the box's new state.
  void HoverHintsChanged(wxCommandEvent& event);
  void CanToggleLeftPanelChanged(wxCommandEvent& event);
  void CanToggleRightPanelChanged(wxCommandEvent& event);
  void CanToggleTopPanelChanged(wxCommandEvent& event);
  void CanToggleBottomPanelChanged(wxCommandEvent& event);
};

// The saved search paths in a list box with "Add" and "Delete" under it.
class SearchPathsPreferencesPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit SearchPathsPreferencesPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void Refresh() override;
  using BaseWindowUtilitiesPanel::Refresh;

  // A folder dialog starting in the import folder; the chosen folder is
  // listed (unless listed already), the window rebuilt and the settings saved.
  void AddSearchPath(wxCommandEvent& event);
  // The highlighted row's folder leaves the list; without one an error box.
  void DeleteSearchPath(wxCommandEvent& event);

  ListBox* GetListBox() const { return listBox_; }

 private:
  ListBox* listBox_ = nullptr;  // null until the first Refresh
};

class PreferencesWindow : public GenericDialogWindow {
 public:
  PreferencesWindow();

  Notebook* GetNotebook() const { return notebook_; }
  int GetCurrentPage() const { return currentPage_; }
  PreferencesPanel* GetInterfacePage() const { return interfacePage_; }
  SearchPathsPreferencesPanel* GetContentFoldersPage() const { return contentFoldersPage_; }

 protected:
  bool BuildContents() override;

 private:
  QTV_List<BaseWindowUtilitiesPanel*> pages_;
  PreferencesPanel* interfacePage_ = nullptr;
  SearchPathsPreferencesPanel* contentFoldersPage_ = nullptr;
  Notebook* notebook_ = nullptr;
  int currentPage_ = 0;
};

}  // namespace QTV::GUI
