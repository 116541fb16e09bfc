#include "app/QTV_MenuFrame.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/QTV_App.h"

namespace QTV::GUI {

MenuFrame::MenuFrame(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, "Ternvale Menu", position, size,
              wxCAPTION | wxRESIZE_BORDER | wxCLOSE_BOX | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  menuPage_ = new wxPanel(this);
  actionPanel_ = new wxPanel(this);
  sizer->Add(menuPage_, 1, wxEXPAND);
  sizer->Add(actionPanel_, 1, wxEXPAND);
  SetSizer(sizer);
  if (App* app = App::Get()) {
    app->ApplyThemeToWindow(menuPage_);
    app->ApplyThemeToWindow(actionPanel_);
  }
  // Closing hides the frame; the application keeps it.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) {
      event.Veto();
      HideWindow(this);
    } else {
      Destroy();
    }
  });
}

MenuFrame::~MenuFrame() = default;

void MenuFrame::SetSecondaryMenu(int code) {
  secondaryMenu_ = code;
  RebuildMenus();
}

void MenuFrame::SetActionPanelMode(int mode) {
  actionPanelMode_ = mode;
  RebuildActionPanel();
}

void MenuFrame::RebuildMenus() {
  ++menuRebuilds_;
  App* app = App::Get();
  if (!app) return;
  app->FreezeAllWindows();
  app->StageChildrenForDeletion(menuPage_);
}

void MenuFrame::RebuildActionPanel() {
  App* app = App::Get();
  if (!app) return;
  app->FreezeAllWindows();
  app->StageChildrenForDeletion(actionPanel_);
}

}  // namespace QTV::GUI
