// The floating menu frame: a child frame of the main window that will hold
// the secondary menus and the action panel. For now it is an empty frame
// titled "Ternvale Menu"; its rebuilds take part in the freeze cycle.
#pragma once

#include <wx/frame.h>

namespace QTV::GUI {

class MenuFrame : public wxFrame {
 public:
  MenuFrame(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~MenuFrame() override;

  void SetSecondaryMenu(int code);
  int GetSecondaryMenu() const { return secondaryMenu_; }
  void SetActionPanelMode(int mode);
  int GetActionPanelMode() const { return actionPanelMode_; }
  // Freeze all windows, stage the page's children, build the page again.
  void RebuildMenus();
  void RebuildActionPanel();
  // How often the menus were rebuilt since the frame was made.
  int GetMenuRebuildCount() const { return menuRebuilds_; }
  // The panels whose contents the rebuilds replace.
  wxWindow* GetMenuPage() const { return menuPage_; }
  wxWindow* GetActionPanel() const { return actionPanel_; }

 private:
  wxWindow* menuPage_ = nullptr;
  wxWindow* actionPanel_ = nullptr;
  int secondaryMenu_ = 1000;
  int actionPanelMode_ = 0;
  int menuRebuilds_ = 0;
};

}  // namespace QTV::GUI
