// The main window's menu bar: File, Edit, Viewports, Tools and Help. The
// constructor builds the empty structure; UpdateContents fills the menus once
// the application is ready, and the Edit menu and the Viewports submenus are
// filled again each time they open, so they show the state of that moment.
#pragma once

#include <wx/menu.h>

#include <cstdint>
#include <string>

class wxCommandEvent;
class wxFrame;
class QTV_ToolList;

namespace QTV::GUI {

class EventDispatch;
struct EventCommand;

class MainMenu : public wxMenuBar {
 public:
  // Builds the top menus and the empty Tools submenus and installs the bar on
  // `mainWindow`. `actions` is the action table the items run (null: the
  // application's).
  explicit MainMenu(wxFrame* mainWindow, EventDispatch* actions = nullptr);

  // Refills every menu: File, Edit, Help, Viewports, then the tool lists.
  virtual void UpdateContents();
  // Refills `menu` when it is one that shows the state of the moment it opens
  // (Edit, and the Viewports submenus); false for the others.
  bool RefillOnOpen(wxMenu* menu);

  // The fill operations: each clears its menu and appends its items. An item
  // whose action is not in the action table is greyed.
  void BuildFileMenu();
  void BuildEditMenu();
  void BuildSelectMenu(wxMenu* menu);
  void BuildViewportsMenu();
  void BuildConfigurationMenu();
  void BuildDisplayModeMenu();
  void BuildShadingOptionsMenu();
  void BuildFramingMenu();
  void BuildFramingCurrentMenu(wxMenu* menu);
  void BuildFramingAllMenu(wxMenu* menu);
  void BuildGeneralMenu();
  void BuildHelpMenu();
  void BuildToolListMenu(wxMenu* menu, QTV_ToolList* list);

  // One item of a menu table: texts by number and the action; no action: a separator.
  struct Row {
    int label, help;
    const char* action;
  };

  wxMenu* GetFileMenu() const { return fileMenu_; }
  wxMenu* GetEditMenu() const { return editMenu_; }
  wxMenu* GetViewportsMenu() const { return viewportsMenu_; }
  wxMenu* GetToolsMenu() const { return toolsMenu_; }
  wxMenu* GetHelpMenu() const { return helpMenu_; }
  // The Viewports submenus; null until the Viewports menu is first filled.
  wxMenu* GetConfigurationMenu() const { return configurationMenu_; }
  wxMenu* GetDisplayModeMenu() const { return displayModeMenu_; }
  wxMenu* GetShadingOptionsMenu() const { return shadingOptionsMenu_; }
  wxMenu* GetFramingMenu() const { return framingMenu_; }
  wxMenu* GetGeneralMenu() const { return generalMenu_; }

 private:
  void OnExitCommand(wxCommandEvent& event);
  // The action table the items run: the one given, else the application's.
  EventDispatch* Actions() const;
  // The record of action `name` with `id`; empty when the action is not in the table.
  EventCommand Command(const char* name, int32_t id = -1) const;
  // A normal or check item of action `name` with interface texts as label and
  // help, enabled when `enabled` holds and the action exists.
  void AddItem(wxMenu* menu, int label, int help, const char* name, bool enabled = true);
  void AddCheckItem(wxMenu* menu, int label, int help, const char* name, bool checked, bool enabled = true);
  void AddFramingItems(wxMenu* menu, const char* suffix);
  // The table's items, each action name with `suffix` appended.
  template <size_t N>
  void AddRows(wxMenu* menu, const Row (&rows)[N], const char* suffix = "");

  EventDispatch* actions_;
  wxMenu* fileMenu_ = nullptr;
  wxMenu* editMenu_ = nullptr;
  wxMenu* viewportsMenu_ = nullptr;
  wxMenu* helpMenu_ = nullptr;
  wxMenu* toolsMenu_ = nullptr;
  wxMenu* navigateToolsMenu_ = nullptr;
  wxMenu* selectionToolsMenu_ = nullptr;
  wxMenu* paintToolsMenu_ = nullptr;
  wxMenu* deformationToolsMenu_ = nullptr;
  wxMenu* utilityToolsMenu_ = nullptr;
  wxMenu* hairToolsMenu_ = nullptr;
  wxMenu* configurationMenu_ = nullptr;
  wxMenu* displayModeMenu_ = nullptr;
  wxMenu* shadingOptionsMenu_ = nullptr;
  wxMenu* framingMenu_ = nullptr;
  wxMenu* generalMenu_ = nullptr;
};

}  // namespace QTV::GUI
