// Project, file, application and help actions: the input/output manager's
// project and file operations, the import, export and rename windows, the
// program's end, the Enter key for the current tool, the splash window, and
// the support, tutorial and help-search pages in the web browser.
#include <cstdint>
#include <string>

#include "actions/QTV_ActionsInternal.h"
#include "app/QTV_App.h"
#include "app/QTV_DialogWindows.h"
#include "app/QTV_MenuFrame.h"
#include "frame/QTV_SplashWindow.h"
#include "frame/QTV_UTF8.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_IOManagerInterface.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_BaseWindowCommon.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

constexpr int kSupportAddressText = 251;
constexpr int kTutorialAddressText = 498;
constexpr int kLaunchingHelpText = 169;
constexpr int kLaunchingTutorialText = 1110;
// The help search: this address followed by the query "?s=...".
constexpr char kHelpSearchAddress[] = "https://www.ternvale.example/support/";

QTV_IOManagerInterface& IO() { return QTV_IOManagerInterface::Get(); }

// Shows one of the application's dialog windows modally.
template <class Window>
void ShowModal(Window* (App::*getter)() const) {
  App* app = App::Get();
  if (Window* window = app ? (app->*getter)() : nullptr) window->ShowModalWindow();
}

// Percent-encoding of a query text: letters, digits and "-_.~" stay, a space
// becomes '+', every other byte (UTF-8 included) "%XX".
void AppendEncoded(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

std::string MakeHelpSearchQuery(const std::string& first, const std::string& second) {
  std::string query = "?s=";
  AppendEncoded(query, first);
  if (!second.empty()) {
    query += '+';
    AppendEncoded(query, second);
  }
  return query;
}

// A label comes from the text table (a language file may override it), so
// the query is percent-encoded rather than only having its spaces replaced.
void SearchForHelpOnItem(std::string commandName, std::string label, int32_t id) {
  QTV_TRACE("QTV::GUI::SearchForHelpOnItem", 1);
  std::string address = kHelpSearchAddress;
  auto* tool = id > 0 ? dynamic_cast<QTV_Tool*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id))) : nullptr;
  if (tool) {
    address += MakeHelpSearchQuery(tool->GetName(), std::string());
  } else if (!commandName.empty()) {
    address += MakeHelpSearchQuery(label, commandName);
  } else {
    address = Text(kSupportAddressText);
  }
  QTV_OS::OpenURL(address.c_str());
}

void SearchForHelpFromWindow(BaseWindowCommon* control) {
  QTV_TRACE("QTV::GUI::SearchForHelpFromWindow", 1);
  if (!control) return;
  wxWindow* window = control->GetWindow();
  SearchForHelpOnItem(control->GetCommandName(), window ? ToUTF8String(window->GetLabel()) : std::string(),
                      control->GetQTVID());
}

// Projects: the input/output manager asks, saves and reports. Unavailable
// while it cannot do the operation.

void EventDispatch::NewProject(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(NewProject);
  IO().NewProject();
}

void EventDispatch::LoadProject(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(LoadProject);
  IO().LoadProjectDialog();
}

// Under the project's name, asking for one when it has none.
void EventDispatch::SaveProject(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(SaveProject);
  IO().SaveProjectWithDialog(false);
}

// The same after the confirmation "Save the following project?".
void EventDispatch::SaveProjectWithPrompt(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(SaveProjectWithPrompt);
  IO().SaveProjectWithDialog(true);
}

void EventDispatch::SaveProjectAs(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(SaveProjectAs);
  IO().SaveProjectAs();
}

void EventDispatch::ExportTemplateDialog(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(ExportTemplateDialog);
  IO().ExportTemplateDialog();
}

// Files and windows

void EventDispatch::Import(wxCommandEvent& event) {
  QTV_ACTION(Import);
  QTV_IOManagerInterface& io = IO();
  if (!io.ImportDialog()) return;
  // ---- Export and import windows: the chosen file's options; without the
  // application's windows it is imported at once with the current options ----
  App* app = App::Get();
  if (ImportWindow* window = app ? app->GetImportWindow() : nullptr)
    window->ShowForPendingImport();
  else
    io.ImportFileByKind(io.GetPendingImportPath().c_str());
}

void EventDispatch::Export(wxCommandEvent& event) {
  QTV_ACTION(Export);
  ShowModal(&App::GetExportWindow);
}

void EventDispatch::RenameItem(wxCommandEvent& event) {
  QTV_ACTION(RenameItem);
  ShowModal(&App::GetRenameBaseClassWindow);
}

void EventDispatch::ExitRequested(wxCommandEvent& event) {
  QTV_ACTION(ExitRequested);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ExitRequested();
}

// Enter completes the path of a path-collecting tool while the canvas has the tool focus.
void EventDispatch::EnterPressedForTool(wxCommandEvent& event) {
  QTV_ACTION(EnterPressedForTool);
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools || !tools->HasToolFocus()) return;
  if (QTV_Tool* tool = tools->GetCurrentTool()) tool->OnKeyPressed(13);
}

void EventDispatch::ClickApplicationName(wxCommandEvent& event) { QTV_ACTION(ClickApplicationName); }

void EventDispatch::ShowSplashScreen(wxCommandEvent& event) {
  QTV_ACTION(ShowSplashScreen);
  App* app = App::Get();
  if (!app) return;
  if (SplashScreenWindow* splash = app->GetSplashScreenWindow()) splash->ShowWindow();
  if (MenuFrame* menu = app->GetMenuFrame()) HideWindow(menu);
}

// Web pages: only web addresses reach the browser (QTV_OS::OpenURL).

// The splash screen's button: the product page the splash information names.
void EventDispatch::LiveSlashScreenMoreInfo(wxCommandEvent& event) {
  QTV_ACTION(LiveSlashScreenMoreInfo);
  OpenSplashMoreInfoAddress();
}

void EventDispatch::HelpLink(wxCommandEvent& event) {
  QTV_ACTION(HelpLink);
  QTV_OS::PrintMessage(Text(kLaunchingHelpText), Text(kSupportAddressText));
  QTV_OS::OpenURL(Text(kSupportAddressText));
}

void EventDispatch::TutorialsLink(wxCommandEvent& event) {
  QTV_ACTION(TutorialsLink);
  QTV_OS::PrintMessage(Text(kLaunchingTutorialText), Text(kTutorialAddressText));
  QTV_OS::OpenURL(Text(kTutorialAddressText));
}

}  // namespace QTV::GUI
