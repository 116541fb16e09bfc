// The application object: start-up, the windows, the flags, the options and
// the smaller operations. The filter chain, the freeze cycle, the themes, the
// recovery save and the test script live in their own files beside this one.
#include "app/QTV_App.h"

#include <wx/apptrait.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_AppDriver.h"
#include "app/QTV_ProgramVariant.h"
#include "app/QTV_AppInternal.h"
#include "app/QTV_DialogWindows.h"
#include "app/QTV_MenuFrame.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_SplashWindow.h"
#include "widgets/QTV_CollapsiblePanel.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_Startup.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "engine/QTV_ColorThemes.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_SafeFileWriter.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_IOManagerInterface.h"
#include "menus/QTV_MainMenu.h"
#include "platform/QTV_OS.h"
#include "platform/QTV_Signals.h"
#include "texts/QTV_UITextTable.h"
#include "varnock/QTV_VarnockWizard.h"

namespace QTV::GUI {

namespace {

constexpr const char* kProgramName = "Ternvale";
constexpr const char* kVarnockName = "Varnock";

App* g_app = nullptr;

}  // namespace

App* App::Get() { return g_app; }

App::App() : eventDispatch(new EventDispatch) { g_app = this; }

App::~App() {
  delete eventDispatch;
  eventDispatch = nullptr;
  frozenWindows.clear();
  windowsStagedForDeletion.clear();
  if (g_app == this) g_app = nullptr;
}

int App::OnExit() {
  QTV_TestReport("Application exit");
  QTV_OS::ReleaseSingleInstanceGuards();
  return 0;
}

namespace {
// The toolkit's GUI traits, unchanged.
class QTV_WX_AppTraits : public wxGUIAppTraits {};
}  // namespace

wxAppTraits* App::CreateTraits() { return new QTV_WX_AppTraits; }

wxFrame* App::GetMainFrame() const { return mainFrame; }

void App::SetTimerWorkEnabled(bool value) {
  const bool enabling = value && !readyToExecute;
  readyToExecute = value;
  if (enabling) wxWakeUpIdle();
}

bool App::OnInitB() {
  QTV_TRACE("QTV::GUI::App::OnInitB", 2);
  try {
    if (QTV_IsVarnockProgram() ? RunVarnockStartUp() : RunStartUp()) return true;
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
  } catch (...) {
    QTV_LogException("unknown exception");
  }
  // The toolkit runs no OnExit after a failed start: the guard this copy took goes here.
  QTV_OS::ReleaseSingleInstanceGuards();
  return false;
}

// The start-up. Both instance guards come before anything touches a file:
// the exception handling rewrites the log file, and a refused second copy
// must leave the running copy's log, settings and temporary files alone.
bool App::RunStartUp() {
  QTV_TestReport("Start-up: operating-system functions");
  QTV_SetupOSfunctions();
  QTV_TestReport("Start-up: single-instance test");
  if (!SingleInstanceTest()) return false;
  QTV_TestForOldSingleApplicationInstance(kProgramName);
  QTV_TestReport("Start-up: exception handling");
  QTV_InitializeExceptionHandling();
  QTV_InstallTerminationHandlers();
  QTV_TestReport("Start-up: colour themes");
  InitializeColorThemes();
  // The process heap needs no switch here; numbers in files are written and
  // read in the "C" locale whatever the toolkit chose.
  QTV_TestReport("Start-up: locale");
  setlocale(LC_NUMERIC, "C");
  QTV_TestReport("Start-up: toolkit log");
  quietToolkitLog = std::make_unique<wxLogNull>();

  QTV_TestReport("Start-up: core modules");
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i].utf8_str().data());
  std::vector<const char*> argumentPointers;
  for (const std::string& a : arguments) argumentPointers.push_back(a.c_str());
  if (!QTV_InitializeCoreModules(static_cast<int>(argumentPointers.size()), argumentPointers.data())) return false;

  QTV_TestReport("Start-up: image handlers");
  wxInitAllImageHandlers();
  wxLog::SetLogLevel(wxLOG_Info);
  wxSetAssertHandler(nullptr);

  QTV_TestReport("Start-up: modules");
  if (!QTV_InitializeModules(kProgramName)) return false;
  // The settings file has been read: the theme it names is the one of this run.
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    const int theme = engine->appOptions.appliedColorTheme;
    if (theme >= 0 && theme < 5) colorTheme = currentColorTheme = theme;
  }
  ReportAnEarlierRunThatDidNotEnd();

  // The section arrows are part of the graphics file since its current version.
  CheckSectionArrowGraphic();
  QTV_TestReport("Start-up: interface icons");
  TintInterfaceIcons();
  QTV_TestReport("Start-up: windows");
  CreateAllWindows();
  QTV_TestReport("Start-up: main window");
  FinalizeMainWindow();
  QTV_TestReport("Start-up: ready");
  OnReadyToStartApplication();
  return true;
}

// Varnock's start-up: its single-instance checker, a logger without a log
// file, the system-colour theme, and the conversion wizard as the only window
// (with the hidden preferences window its "Settings" button opens). Nothing
// pumps the engine: events posted to it stay queued until the shut-down.
bool App::RunVarnockStartUp() {
  QTV_TRACE("QTV::GUI::App::OnInitB", 1);
  {
    QTV_TRACE("QTV::GUI::QTV_SetupOSfunctions", 1);
    QTV_SetupOSfunctions();
  }
  // Before anything reads or writes a file of the running copy.
  QTV_TestReport("Start-up: single-instance test");
  if (!SingleInstanceTest()) return false;
  QTV_TestReport("Start-up: exception handling");
  QTV_InitializeExceptionHandling(false);
  QTV_InstallTerminationHandlers();
  InitializeColorThemes();
  setlocale(LC_NUMERIC, "C");
  quietToolkitLog = std::make_unique<wxLogNull>();

  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i].utf8_str().data());
  std::vector<const char*> argumentPointers;
  for (const std::string& a : arguments) argumentPointers.push_back(a.c_str());
  if (!QTV_InitializeCoreModules(static_cast<int>(argumentPointers.size()), argumentPointers.data())) return false;

  wxInitAllImageHandlers();
  wxLog::SetLogLevel(wxLOG_Info);
  wxSetAssertHandler(nullptr);

  QTV_TestReport("Start-up: modules");
  if (!QTV_InitializeModules(kVarnockName)) return false;
  // What an earlier copy's writes left, as Ternvale's start removes it.
  QTV_RemoveLeftoverWrites();
  // The interface slots find no main window here; the wizard's slots work as in Ternvale.
  ConnectInterfaceSlots();
  preferencesWindow = new PreferencesWindow;
  QTV_TestReport("Start-up: wizard");
  VarnockWizardWindow_Main* wizard = OpenConversionWizard();
  if (wizard) SetTopWindow(wizard);
  OnReadyToStartApplication();
  return true;
}

bool App::SingleInstanceTest() {
  QTV_TRACE("QTV::GUI::App::SingleInstanceTest", 1);
  if (QTV_IsVarnockProgram()) {
    // The toolkit's checker "Varnock-<user id>", kept for the whole run.
    singleInstanceChecker = std::make_unique<wxSingleInstanceChecker>();
    const wxString name = wxString::Format("%s-%u", kVarnockName, static_cast<unsigned>(geteuid()));
    if (singleInstanceChecker->Create(name) && !singleInstanceChecker->IsAnotherRunning()) {
      // The program ends in std::exit, where the application is never destroyed:
      // the checker's file goes then, so that a normal end leaves none behind.
      std::atexit([] {
        if (App* app = App::Get()) app->singleInstanceChecker.reset();
      });
      return true;
    }
    if (singleInstanceChecker->IsAnotherRunning()) {
      const std::string text = std::string("Only one instance of \"") + kVarnockName + "\" can run at a time";
      if (QTV_OS::BoxHandler box = QTV_OS::GetBoxHandler())
        box(QTV_String(text.c_str()), "Message...", QTV_Box::Ok | QTV_Box::IconExclamation);
      else
        wxMessageBox(wxString::FromUTF8(text.c_str()), "Message...", wxOK | wxICON_EXCLAMATION);
      return false;
    }
    return true;  // no checker could be made: run rather than refuse
  }
  // One guard for the whole program: a locked file in the settings folder
  // (else the private runtime folder) that the kernel unlocks when a copy
  // dies, so a file left behind never blocks a start. The engine's own test
  // then finds it held by this process already.
  if (QTV_OS::AcquireSingleInstanceGuard(kProgramName)) {
    // Every end through exit() (a refused start, the recovery save) removes
    // the mark as well: it stays only after a crash or a kill, for the next
    // start to report.
    std::atexit([] { QTV_OS::ReleaseSingleInstanceGuards(); });
    return true;
  }
  // A plain box: no main window exists and the modal hooks stay out of it.
  const std::string text = std::string("Only one instance of \"") + kProgramName + "\" can run at a time";
  if (QTV_OS::BoxHandler box = QTV_OS::GetBoxHandler())
    box(QTV_String(text.c_str()), "Message...", QTV_Box::Ok | QTV_Box::IconExclamation);
  else
    wxMessageBox(wxString::FromUTF8(text.c_str()), "Message...", wxOK | wxICON_EXCLAMATION);
  return false;
}

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// A copy that ended without its exit (a crash, a kill) left its running mark
// and perhaps the temporary files of the writes it had under way beside the
// files it writes: the files its record of writes names go, and the start
// says what happened.
void App::ReportAnEarlierRunThatDidNotEnd() {
  QTV_RemoveLeftoverWrites();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  QTV_String documents;
  QTV_OS::GetDocumentsFolder(documents);
  if (!engine || !QTV_OS::WasSingleInstanceGuardLeftBehind()) return;
  std::string text = std::string("The last run of ") + kProgramName +
                     " did not end normally: what it had not saved is lost.";
  const std::string recovery = std::string(documents.GetData()) + kProgramName + "-Recovery.ternvale";
  if (IsFile(recovery)) text += " A recovery project is at " + recovery + ".";
  engine->startupMessages.push_back(text);
}

void App::TintInterfaceIcons() {
  for (const char* name : {"arrowRight", "arrowDown", "toggleFrameLeft", "toggleFrameRight", "toggleFrameUp",
                           "toggleFrameDown"})
    TintInterfaceIcon(QTV_GL_FindTexture(name));
}

void TintInterfaceIcon(QTV_GL_Texture* texture) {
  App* app = App::Get();
  if (!texture || !app) return;
  if (texture->GetName().empty()) return;
  static std::vector<const QTV_GL_Texture*> tinted;
  for (const QTV_GL_Texture* done : tinted)
    if (done == texture) return;
  tinted.push_back(texture);
  const wxColour colour = app->GetColorTheme(app->GetCurrentColorTheme()).colours[0];
  texture->FillColour(colour.Red(), colour.Green(), colour.Blue());
}

void App::CreateAllWindows() {
  QTV_TRACE("QTV::GUI::App::CreateAllWindows", 1);
  if (!mainWindow) {
    // The program makes its one main window here; one made before (the
    // interface tests' scenes make their own) is taken over.
    mainWindow = MainWindow::Get() ? MainWindow::Get() : new MainWindow;
    mainFrame = mainWindow;
    SetTopWindow(mainFrame);
    itemInspectorWindow = new ItemInspectorWindow;
    resizeImageWindow = new ResizeImageWindow;
    renameBaseClassWindow = new RenameBaseClassWindow;
    exportWindow = new ExportWindow;
    importWindow = new ImportWindow;
    brushTipWindow = new BrushTipWindow;
    preferencesWindow = new PreferencesWindow;
    quickRenderOptionsWindow = new QuickRenderOptionsWindow;
    splashScreenWindow = new SplashScreenWindow;
  }

  const wxPoint menuPosition = QTV_MenuFramePosition(*mainFrame);
  bool menuFrameWasShown = false;
  if (menuFrame) {
    menuFrameWasShown = menuFrame->IsShownOnScreen();
    StageWindowForDeletion(menuFrame);
  }
  menuFrame = new MenuFrame(mainFrame, menuPosition, wxSize(550, 460));
  if (menuFrameWasShown) UpdateInterfaceAndShowMenuFrame();

  ConnectInterfaceSlots();
}

void App::FinalizeMainWindow() {
  QTV_TRACE("QTV::GUI::App::FinalizeMainWindow", 1);
  TestOpenGL();
  QTV_OS::SetBusyHandler(&UpdateWindowTitle);
  mainWindow->FinalizeLayout();
}

void App::OnReadyToStartApplication() {
  QTV_TRACE("QTV::GUI::App::OnReadyToStartApplication", 1);
  CreateThreadForStateDump();
  if (menuFrame) menuFrame->SetActionPanelMode(1);
  QTV_PostEvent(eEventUpdateInterface);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    const ColorTheme& theme = GetColorTheme(currentColorTheme);
    const wxColour& first = theme.colours[6];
    const wxColour& second = theme.colours[7];
    QTV_ApplyThemeViewportColours(*engine, {first.Red(), first.Green(), first.Blue()},
                                  {second.Red(), second.Green(), second.Blue()});
  }
  ready = true;
  // The undo manager's optimisation worker started with the managers. The
  // conversion program has no main menu and opens no file of the command line.
  if (QTV_IsVarnockProgram()) {
    SignalReadyToExecute();
    return;
  }
  SignalReadyToExecute();
  if (MainMenu* menu = mainWindow ? mainWindow->GetMainMenu() : nullptr) menu->UpdateContents();
  // The import window a file opens is transient for the main window: it opens
  // once the main window is on the screen, so that it comes up in front of it.
  CallOnceMapped(mainWindow, [this] { OpenFileOfFirstArgument(); });
}

// The file named by the first argument opens by its kind; the input/output
// manager warns of a missing file or one it cannot open. A folder is named as one.
void App::OpenFileOfFirstArgument() {
  if (QTV_OS::GetArgumentCount() < 2) return;
  const char* path = QTV_OS::GetArgument(1);
  if (!path || !*path) return;
  if (QTV_DirectoryExists(path)) {
    QTV_OS::PrintWarning("The file %s is a folder and cannot be opened.", path);
    return;
  }
  QTV_IOManagerInterface::Get().OpenFile(path);
}

void App::SignalReadyToExecute() {
  QTV_TRACE("QTV::GUI::App::SignalReadyToExecute", 1);
  AppDriver* driver = GetAppDriver();
  if (driver) driver->MessagesStarting();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine) {
    engine->readyTimer.Start();
    engine->applicationReady = 1;
  }
  QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(1695));
  // The queued texts are used as formats with no arguments, as the formatter
  // takes a missing argument; passing them through "%s" keeps a stray "%d" literal.
  if (engine && driver) driver->AddStartupMessages(engine->startupMessages);
  if (engine)
    for (const std::string& text : engine->startupMessages) QTV_OS::PrintWarning("%s", text.c_str());
  if (!mainWindow) {
    // The conversion program: no main window, side panels, menu frame or splash to finish.
    QTV_PostEvent(eEventUpdateInterface);
    QTV_SetFirstErrorHandler(&OnFirstError);
    QTV_ApplyLoadedLoggingLevel();
    readyToExecute = true;
    if (auto* top = dynamic_cast<wxFrame*>(GetTopWindow()); top && driver) driver->Ready(top);
    return;
  }
  mainWindow->CentreOnDisplay();
  mainWindow->RelayoutPanels();
  mainWindow->LayoutPanels();
  QTV_PostEvent(eEventUpdateViewportLayout);
  KeepPanelHoldersOverWhenMapped(mainWindow);
  KeepMainWindowClosableUnderModals();
  mainWindow->Show();
  FreezeAllWindows();
  if (menuFrame) {
    menuFrame->RebuildMenus();
    menuFrame->RebuildActionPanel();
  }
  mainWindow->RebuildPanels();
  RebuildShownDialogWindows();
  if (splashScreenWindow) splashScreenWindow->ShowSplash();
  QTV_PostEvent(eEventUpdateInterface);
  QTV_SetFirstErrorHandler(&OnFirstError);
  QTV_ApplyLoadedLoggingLevel();
  readyToExecute = true;
  mainWindow->SizePanels();
  mainWindow->LayoutPanels();
  if (driver) driver->Ready(mainFrame);
}

void App::HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const {
  try {
    // A fault in a handler (SIGSEGV and the like) comes back here as a
    // reported error, as an exception would: the recovery save is offered.
    // Only when that cannot happen (a fault while the recovery runs) the
    // process ends at once, and its running mark stays for the next start.
    const bool ran = QTV_RunWithFaultGuard([&] { wxApp::HandleEvent(handler, func, event); });
    if (!ran) {
      RunPendingRecovery();
      _exit(QTV_kErrorExitCode);
    }
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
    RunPendingRecovery();
  } catch (...) {
    QTV_LogException("unknown exception");
    RunPendingRecovery();
  }
}

// ---- Options: the engine keeps them, the settings file saves them ----

namespace {
QTV_ApplicationOptions* Options() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? &engine->appOptions : nullptr;
}
bool ReadOption(bool QTV_ApplicationOptions::*member) {
  QTV_ApplicationOptions* options = Options();
  return options ? options->*member : true;
}
void WriteOption(bool QTV_ApplicationOptions::*member, bool value) {
  QTV_ApplicationOptions* options = Options();
  if (!options) return;
  options->*member = value;
  QTV_Engine::GetInstance()->SaveSettings();
}
}  // namespace

bool App::GetDoPromptforHotkeyAssignment() const {
  return ReadOption(&QTV_ApplicationOptions::doPromptforHotkeyAssignment);
}
bool App::GetShowHoverHints() const { return ReadOption(&QTV_ApplicationOptions::showHoverHints); }
bool App::GetCanToggleLeftPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleLeftPanel); }
bool App::GetCanToggleRightPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleRightPanel); }
bool App::GetCanToggleTopPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleTopPanel); }
bool App::GetCanToggleBottomPanel() const { return ReadOption(&QTV_ApplicationOptions::canToggleBottomPanel); }

void App::SetDoPromptforHotkeyAssignment(bool value) {
  WriteOption(&QTV_ApplicationOptions::doPromptforHotkeyAssignment, value);
}
void App::SetShowHoverHints(bool value) {
  WriteOption(&QTV_ApplicationOptions::showHoverHints, value);
  QTV_PostEvent(eEventUpdateInterface);
}
void App::SetCanToggleLeftPanel(bool value) { WriteOption(&QTV_ApplicationOptions::canToggleLeftPanel, value); }
void App::SetCanToggleRightPanel(bool value) { WriteOption(&QTV_ApplicationOptions::canToggleRightPanel, value); }
void App::SetCanToggleTopPanel(bool value) { WriteOption(&QTV_ApplicationOptions::canToggleTopPanel, value); }
void App::SetCanToggleBottomPanel(bool value) { WriteOption(&QTV_ApplicationOptions::canToggleBottomPanel, value); }

// ---- Smaller operations ----

wxDragResult App::DoDragDrop(wxDropSource& source) {
  ready = false;
  const wxDragResult result = source.DoDragDrop(wxDrag_AllowMove);
  ready = true;
  return result;
}

void App::RefreshMainWindowLayout() {
  if (!mainFrame) return;
  mainFrame->Layout();
  QTV_PostEvent(eEventUpdateViewportLayout);
}

void App::SetActionPanelMode(int mode) {
  if (menuFrame) menuFrame->SetActionPanelMode(mode);
}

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
  QTV_TestReport("Title %s", title.c_str());
  lastTitle = title;
}

void OnOSModalStart() {
  if (App* app = App::Get()) app->SetReady(false);
}

void OnOSModalEnd() {
  if (App* app = App::Get()) app->SetReady(true);
}

}  // namespace QTV::GUI

int QTV_Entry_CatchExceptions(int argc, char** argv) {
  return QTV_CallCatchingExceptions([](int count, char** values) { return wxEntry(count, values); }, argc, argv);
}
