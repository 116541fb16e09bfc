// The application object: start-up, the windows, the flags, the options and
// the smaller operations. The filter chain, the freeze cycle, the themes and
// the recovery save live in their own files beside this one.
#include "app/QTV_App.h"

#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/snglinst.h>
#include <wx/timer.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_Startup.h"
#include "events/QTV_Events.h"
#include "platform/QTV_OS.h"

namespace QTV::GUI {

namespace {

constexpr int kPumpIntervalMs = 20;
constexpr const char* kProgramName = "Ternvale";

App* g_app = nullptr;

// The main window until the full window exists: an empty frame with the
// message line. Closing it asks the engine to exit; a declined exit keeps it.
class StartupFrame : public wxFrame {
 public:
  explicit StartupFrame(const wxString& title)
      : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1280, 800)) {
    CreateStatusBar();
    Bind(wxEVT_CLOSE_WINDOW, &StartupFrame::OnClose, this);
  }

 private:
  void OnClose(wxCloseEvent& event) {
    QTV_Engine* engine = QTV_Engine::GetInstance();
    // On confirmation the exit sequence ends the process and does not come back.
    if (engine && !engine->ExitRequested() && event.CanVeto()) {
      event.Veto();
      return;
    }
    Destroy();
  }
};

// The pump until the main window's own timers exist.
class StartupPump : public wxTimer {
 public:
  void Notify() override {
    App* app = App::Get();
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (!app || !engine || !app->IsReady() || !app->IsTimerWorkEnabled()) return;
    if (QTV_OS::IsMouseButtonDown()) return;
    app->DeleteStagedWindows();
    app->SetReady(false);  // no second pump from a nested event loop
    engine->OnIdleOrPassive();
    QTV_ProcessEvents();
    QTV_CheckLogSize();
    app->SetReady(true);
    app->ThawAllWindows();
  }
};

StartupPump* g_pump = nullptr;

}  // namespace

App* App::Get() { return g_app; }

App::App() { g_app = this; }

App::~App() {
  delete g_pump;
  g_pump = nullptr;
  frozenWindows.clear();
  windowsStagedForDeletion.clear();
  if (g_app == this) g_app = nullptr;
}

int App::OnExit() {
  singleInstanceChecker.reset();
  return 0;
}

wxAppTraits* App::CreateTraits() { return wxApp::CreateTraits(); }

wxFrame* App::GetMainFrame() const { return mainFrame; }

bool App::OnInitB() {
  QTV_TRACE("QTV::GUI::App::OnInitB", 2);
  try {
    return RunStartUp();
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
  } catch (...) {
    QTV_LogException("unknown exception");
  }
  return false;
}

bool App::RunStartUp() {
  const char* autoClose = getenv("TERNVALE_TEST_AUTOCLOSE");
  const bool testAutoClose = autoClose && *autoClose;

  QTV_SetupOSfunctions(testAutoClose);
  QTV_TestForOldSingleApplicationInstance(kProgramName);
  QTV_InitializeExceptionHandling();
  InitializeColorThemes();
  setlocale(LC_NUMERIC, "C");
  quietToolkitLog = std::make_unique<wxLogNull>();

  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i].utf8_str().data());
  std::vector<const char*> argumentPointers;
  for (const std::string& a : arguments) argumentPointers.push_back(a.c_str());
  if (!QTV_InitializeCoreModules(static_cast<int>(argumentPointers.size()), argumentPointers.data())) return false;

  wxInitAllImageHandlers();
  if (!SingleInstanceTest()) return false;
  if (!QTV_InitializeModules(kProgramName)) return false;

  CreateAllWindows();
  FinalizeMainWindow();
  OnReadyToStartApplication();
  return true;
}

bool App::SingleInstanceTest() {
  QTV_TRACE("QTV::GUI::App::SingleInstanceTest", 1);
  return true;
}

void App::CreateAllWindows() {
  QTV_TRACE("QTV::GUI::App::CreateAllWindows", 1);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  mainFrame = new StartupFrame(wxString::FromUTF8(engine ? engine->GetWindowTitle().c_str() : kProgramName));
  SetTopWindow(mainFrame);
}

void App::FinalizeMainWindow() {
  QTV_TRACE("QTV::GUI::App::FinalizeMainWindow", 1);
  TestOpenGL();
  QTV_OS::SetBusyHandler(&UpdateWindowTitle);
}

void App::OnReadyToStartApplication() {
  QTV_TRACE("QTV::GUI::App::OnReadyToStartApplication", 1);
  ready = true;
  SignalReadyToExecute();
}

void App::SignalReadyToExecute() {
  QTV_TRACE("QTV::GUI::App::SignalReadyToExecute", 1);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    engine->readyTimer.Start();
    engine->applicationReady = 1;
  }
  mainFrame->Centre();
  mainFrame->Show();
  QTV_ApplyLoadedLoggingLevel();
  readyToExecute = true;
  g_pump = new StartupPump;
  g_pump->Start(kPumpIntervalMs);
}

void App::HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const {
  try {
    wxApp::HandleEvent(handler, func, event);
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
  } catch (...) {
    QTV_LogException("unknown exception");
  }
}

bool App::OnExceptionInMainLoop() {
  try {
    throw;
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
  } catch (...) {
    QTV_LogException("unknown exception");
  }
  return false;
}

int App::FilterEvent(wxEvent&) { return -1; }
int App::FilterEventB(wxEvent&) { return -1; }
bool App::HandleMajorInterfaceHotkeys(wxKeyEvent*) { return false; }

// ---- Options ----

namespace {
QTV_ApplicationOptions* Options() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? &engine->appOptions : nullptr;
}
bool ReadOption(bool QTV_ApplicationOptions::*member) {
  QTV_ApplicationOptions* options = Options();
  return options ? options->*member : true;
}
}  // namespace

bool App::GetDoPromptforHotkeyAssignment() const { return ReadOption(&QTV_ApplicationOptions::doPromptforHotkeyAssignment); }
bool App::GetShowHoverHints() const { return ReadOption(&QTV_ApplicationOptions::showHoverHints); }
bool App::GetCanToggleLeftPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleLeftPanel); }
bool App::GetCanToggleRightPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleRightPanel); }
bool App::GetCanToggleTopPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleTopPanel); }
bool App::GetCanToggleBottomPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleBottomPanel); }

void App::SetOption(bool& option, bool value) {
  option = value;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SaveSettings();
}

void App::SetDoPromptforHotkeyAssignment(bool value) {
  if (QTV_ApplicationOptions* o = Options()) SetOption(o->doPromptforHotkeyAssignment, value);
}
void App::SetShowHoverHints(bool value) {
  if (QTV_ApplicationOptions* o = Options()) SetOption(o->showHoverHints, value);
}
void App::SetCanToggleLeftPanel(bool value) {
  if (QTV_ApplicationOptions* o = Options()) SetOption(o->canToggleLeftPanel, value);
}
void App::SetCanToggleRightPanel(bool value) {
  if (QTV_ApplicationOptions* o = Options()) SetOption(o->canToggleRightPanel, value);
}
void App::SetCanToggleTopPanel(bool value) {
  if (QTV_ApplicationOptions* o = Options()) SetOption(o->canToggleTopPanel, value);
}
void App::SetCanToggleBottomPanel(bool value) {
  if (QTV_ApplicationOptions* o = Options()) SetOption(o->canToggleBottomPanel, value);
}

// ---- Smaller operations (filled with the windows) ----

void App::FreezeAllWindows() {}
void App::FreezeWindow(wxWindow*) {}
void App::ThawAllWindows() { frozenWindows.clear(); }
void App::StageWindowForDeletion(wxWindow* window) {
  if (!window || windowsStagedForDeletion.count(window)) return;
  window->Hide();
  windowsStagedForDeletion[window] = window;
}
void App::StageChildrenForDeletion(wxWindow* panel) {
  if (!panel) return;
  for (wxWindow* child : panel->GetChildren()) StageWindowForDeletion(child);
}
void App::DeleteStagedWindows() {
  for (auto& entry : windowsStagedForDeletion) entry.second->Destroy();
  windowsStagedForDeletion.clear();
}
void App::UpdateInterface() { FreezeAllWindows(); }
void App::UpdateInterfacePanels() { FreezeAllWindows(); }
void App::UpdateInterfaceAndShowMenuFrame() { UpdateInterface(); }
void App::ToggleMenuFrame() { FreezeAllWindows(); }
void App::SetActionPanelMode(int) {}
void App::ScrollToItemRow(QTV_BaseClass*) {}
void App::RefreshMainWindowLayout() {}
wxDragResult App::DoDragDrop(wxDropSource& source) {
  ready = false;
  const wxDragResult result = source.DoDragDrop(wxDrag_AllowMove);
  ready = true;
  return result;
}
wxTextCtrl* App::CreateHiddenFocusWidget(wxWindow*) { return nullptr; }
wxTextCtrl* App::GetHiddenFocusWidgetOfTopWindow(wxWindow* window) { return CreateHiddenFocusWidget(wxGetTopLevelParent(window)); }

void App::InitializeColorThemes() { colorTheme = currentColorTheme = 3; }
const ColorTheme& App::GetColorTheme(int index) const { return colorThemes[index >= 0 && index < 5 ? index : 3]; }
int App::GetChosenColorTheme() const { return colorTheme; }
int App::GetCurrentColorTheme() const { return currentColorTheme; }
void App::OnColorThemeChanged(int) {}
void App::ApplyThemeToWindow(wxWindow*) const {}
void App::ApplyThemeToTextControl(wxWindow*) const {}
void App::ApplyThemeToCaptionBar(wxWindow*) const {}
wxColour App::GetThemeWindowBackground() const { return colorThemes[currentColorTheme].colours[1]; }
wxColour App::GetThemeTextBackground() const { return colorThemes[currentColorTheme].colours[3]; }
wxColour App::GetSystemTextColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT); }
void App::TryToSaveAfterException(const char*) {}
void App::TintInterfaceIcons() {}

void UpdateWindowTitle() {
  static int counter = 0;
  static std::string lastTitle;
  counter = counter + 1 > 5 ? 0 : counter + 1;
  App* app = App::Get();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!app || !app->GetMainFrame() || !engine) return;
  std::string title = engine->GetWindowTitle();
  if (QTV_OS::IsBusy()) title += std::string("-") + engine->statusText.GetData() + std::string(counter, '.');
  if (title == lastTitle) return;
  app->GetMainFrame()->SetTitle(wxString::FromUTF8(title.c_str()));
  lastTitle = title;
}

void OnOSModalStart() {
  if (App* app = App::Get()) app->SetReady(false);
}
void OnOSModalEnd() {
  if (App* app = App::Get()) app->SetReady(true);
}
void OnFirstError(const char* text) {
  if (App* app = App::Get()) app->TryToSaveAfterException(text);
}
void CreateThreadForStateDump() {}

wxFrame* GetParentFrame(wxWindow* window) {
  for (; window; window = window->GetParent())
    if (auto* frame = wxDynamicCast(window, wxFrame)) return frame;
  return nullptr;
}
void HideWindow(wxWindow* window) {
  if (window && window->IsShown()) window->Show(false);
}
void ShowWindow(wxWindow* window) {
  if (window) window->Show(true);
}
void ThawWindow(wxWindow*) {}
int GetEventQTVID(const wxEvent& event) { return event.GetId(); }
void UpdateDialogOfEventSource(wxCommandEvent&) {}

namespace {
int g_modifierFlags = 0;
int g_canvasOriginX = 0, g_canvasOriginY = 0;
bool g_suppressThemeColours = false;
}  // namespace

int GetModifierFlags() { return g_modifierFlags; }
void SetModifierKeysFromFlags(int m) {
  g_modifierFlags = ((m & wxMOD_CONTROL) ? 2 : 0) + ((m & wxMOD_ALT) ? 4 : 0) + ((m & wxMOD_SHIFT) ? 1 : 0);
  QTV_OS::SetControlPressed(m & wxMOD_CONTROL);
  QTV_OS::SetAltPressed(m & wxMOD_ALT);
  QTV_OS::SetShiftPressed(m & wxMOD_SHIFT);
}
void UpdateModifierKeys() {}
void SetCanvasScreenOrigin(int x, int y) {
  g_canvasOriginX = x;
  g_canvasOriginY = y;
}
void GetMousePositionInCanvas(int& x, int& y) {
  const wxPoint p = wxGetMousePosition();
  x = p.x - g_canvasOriginX;
  y = p.y - g_canvasOriginY;
}
int GetCanvasClientHeight() { return 0; }
void SetSuppressThemeColours(bool suppress) { g_suppressThemeColours = suppress; }
bool GetSuppressThemeColours() { return g_suppressThemeColours; }
void SetWindowBackgroundColour(wxWindow* window, wxColour colour) {
  if (window && !g_suppressThemeColours) window->SetBackgroundColour(colour);
}
void SetWindowForegroundColour(wxWindow* window, wxColour colour) {
  if (window && !g_suppressThemeColours) window->SetForegroundColour(colour);
}

}  // namespace QTV::GUI

int QTV_Entry_CatchExceptions(int argc, char** argv) {
  return QTV_CallCatchingExceptions([](int count, char** values) { return wxEntry(count, values); }, argc, argv);
}
