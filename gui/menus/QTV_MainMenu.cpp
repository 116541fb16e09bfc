#include "menus/QTV_MainMenu.h"

#include <wx/frame.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "engine/QTV_Engine.h"
#include "menus/QTV_MenuDispatch.h"
#include "texts/QTV_UITextTable.h"

namespace QTV::GUI {

namespace {

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

}  // namespace

MainMenu::MainMenu(wxFrame* mainWindow, EventDispatch* actions) : actions_(actions) {
  MenuDispatch& dispatch = GetMenuDispatch();
  fileMenu_ = dispatch.AppendTopMenu(this, Text(1), Text(2));
  editMenu_ = dispatch.AppendTopMenu(this, Text(13), Text(14));
  viewportsMenu_ = dispatch.AppendTopMenu(this, Text(51), Text(52));
  toolsMenu_ = new wxMenu();
  Append(toolsMenu_, "Tools");
  dispatch.ConnectMenuEvents(toolsMenu_);
  helpMenu_ = dispatch.AppendTopMenu(this, Text(69), Text(70));

  navigateToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(1558), Text(1559));
  selectionToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(35), Text(36));
  toolsMenu_->AppendSeparator();
  paintToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(1562), Text(1563));
  deformationToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(37), Text(38));
  toolsMenu_->AppendSeparator();
  utilityToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(1403), Text(1404));
  hairToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, "Hair Tools", "Hair Tools");

  if (mainWindow) mainWindow->SetMenuBar(this);
  Bind(wxEVT_MENU, &MainMenu::OnExitCommand, this, wxID_EXIT);
}

void MainMenu::UpdateContents() {}

bool MainMenu::RefillOnOpen(wxMenu* menu) { return false; }

void MainMenu::OnExitCommand(wxCommandEvent& event) {
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ExitRequested();
}

}  // namespace QTV::GUI
