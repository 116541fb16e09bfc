// The main window's menu bar: File, Edit, Viewports, Tools and Help. The
// constructor builds the empty structure; UpdateContents fills the menus once
// the application is ready, and the Edit menu and the Viewports submenus are
// filled again each time they open, so they show the state of that moment.
#pragma once

#include <wx/menu.h>

class wxCommandEvent;
class wxFrame;

namespace QTV::GUI {

class EventDispatch;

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

  wxMenu* GetFileMenu() const { return fileMenu_; }
  wxMenu* GetEditMenu() const { return editMenu_; }
  wxMenu* GetViewportsMenu() const { return viewportsMenu_; }
  wxMenu* GetToolsMenu() const { return toolsMenu_; }
  wxMenu* GetHelpMenu() const { return helpMenu_; }

 private:
  void OnExitCommand(wxCommandEvent& event);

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
