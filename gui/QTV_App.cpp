// The application object: start-up, the main window and its pump timer.
#include "QTV_App.h"

#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "base/QTV_Errors.h"
#include "events/QTV_Events.h"
#include "base/QTV_Logger.h"
#include "platform/QTV_OS.h"
#include "engine/QTV_Startup.h"
#include "base/QTV_Trace.h"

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

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

App* App::Get() { return g_app; }

App::App() { g_app = this; }

App::~App() {
  delete pumpTimer_;
  pumpTimer_ = nullptr;
  if (g_app == this) g_app = nullptr;
}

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
  testAutoClose_ = autoClose && *autoClose;
  if (testAutoClose_ && autoClose[0] == '/') testCloseTrigger_ = autoClose;

  QTV_SetupOSfunctions(testAutoClose_);
  // The instance check comes before anything touches a file: the exception handling
  // rewrites the log file, and a refused second copy must leave the running copy's
  // log, settings and temporary files alone. Refused, the process ends here.
  QTV_TestForOldSingleApplicationInstance(kProgramName);
  QTV_InitializeExceptionHandling();
  // Number text in files is written and read in the "C" locale whatever the toolkit chose.
  setlocale(LC_NUMERIC, "C");
  quietToolkitLog_ = std::make_unique<wxLogNull>();  // the toolkit's own log stays quiet for the whole run

  // The command line as UTF-8 texts.
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i].utf8_str().data());
  std::vector<const char*> argumentPointers;
  for (const std::string& a : arguments) argumentPointers.push_back(a.c_str());
  if (!QTV_InitializeCoreModules(static_cast<int>(argumentPointers.size()), argumentPointers.data())) return false;

  wxInitAllImageHandlers();
  if (!QTV_InitializeModules(kProgramName)) return false;

  CreateMainWindow();
  FinalizeMainWindow();
  OnReadyToStartApplication();
  return true;
}

void App::CreateMainWindow() {
  QTV_TRACE("QTV::GUI::App::CreateAllWindows", 1);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  mainWindow_ = new StartupFrame(wxString::FromUTF8(engine ? engine->GetWindowTitle().c_str() : kProgramName));
  SetTopWindow(mainWindow_);
}

void App::FinalizeMainWindow() {
  QTV_TRACE("QTV::GUI::App::FinalizeMainWindow", 1);
  TestOpenGL();
  QTV_OS::SetBusyHandler(&UpdateWindowTitle);
}

void App::OnReadyToStartApplication() {
  QTV_TRACE("QTV::GUI::App::OnReadyToStartApplication", 1);
  ready_ = true;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    engine->readyTimer.Start();
    engine->applicationReady = 1;
  }
  mainWindow_->Centre();
  mainWindow_->Show();
  QTV_ApplyLoadedLoggingLevel();

  pumpTimer_ = new wxTimer(this);
  Bind(wxEVT_TIMER, &App::OnPumpTimer, this, pumpTimer_->GetId());
  pumpTimer_->Start(kPumpIntervalMs);
  if (testAutoClose_) {
    printf("Ternvale ready: %s\n", mainWindow_->GetTitle().utf8_str().data());
    fflush(stdout);
  }
}

void App::OnPumpTimer(wxTimerEvent&) {
  if (!ready_) return;  // a box of QTV_OS is up
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  ready_ = false;  // no second pump from a nested event loop
  engine->OnIdleOrPassive();
  QTV_ProcessEvents();
  QTV_CheckLogSize();
  ready_ = true;

  if (testAutoClose_ && !closeRequested_ && mainWindow_ && mainWindow_->IsShown() &&
      (testCloseTrigger_.empty() || FileExists(testCloseTrigger_))) {
    closeRequested_ = true;
    mainWindow_->Close();
  }
}

void UpdateWindowTitle() {
  static int counter = 0;
  static std::string lastTitle;
  counter = counter + 1 > 5 ? 0 : counter + 1;
  App* app = App::Get();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!app || !app->GetMainWindow() || !engine) return;
  std::string title = engine->GetWindowTitle();
  if (QTV_OS::IsBusy()) title += std::string("-") + engine->statusText.GetData() + std::string(counter, '.');
  if (title == lastTitle) return;
  app->GetMainWindow()->SetTitle(wxString::FromUTF8(title.c_str()));
  lastTitle = title;
}

}  // namespace QTV::GUI

int QTV_Entry_CatchExceptions(int argc, char** argv) {
  return QTV_CallCatchingExceptions([](int count, char** values) { return wxEntry(count, values); }, argc, argv);
}
