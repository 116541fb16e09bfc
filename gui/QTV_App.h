// The application object: the toolkit's application, which runs the start-up
// and owns the main window until the engine's exit sequence ends the process.
//
// For now the main window is one empty frame carrying the program's title and
// the message line; the pump timer runs the engine's idle pass and its event
// queue.
//
// Test runs: with TERNVALE_TEST_AUTOCLOSE set, boxes are answered at once
// (written to standard error, answered Yes or OK), "Ternvale ready: <title>" is printed
// once the frame shows, and the frame is then closed, which runs the exit
// sequence. When the variable holds an absolute path the close waits until a
// file exists there.
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>

class wxFrame;
class wxLogNull;
class wxTimer;
class wxTimerEvent;

namespace QTV::GUI {

class App : public wxApp {
 public:
  App();
  ~App() override;

  bool OnInit() override { return OnInitB(); }
  // The start-up, in order: exception handling, the operating-system slots,
  // the core modules (false ends the start), the image handlers, the modules
  // with the engine, the main window. Exceptions are logged and end the start.
  bool OnInitB();

  wxFrame* GetMainWindow() const { return mainWindow_; }
  // Set once the start-up has finished; cleared while a box of QTV_OS is up.
  bool IsReady() const { return ready_; }
  void SetReady(bool ready) { ready_ = ready; }

  // The application object while it exists (null before and after).
  static App* Get();

 private:
  bool RunStartUp();
  void CreateMainWindow();
  void FinalizeMainWindow();
  void OnReadyToStartApplication();
  void OnPumpTimer(wxTimerEvent& event);

  wxFrame* mainWindow_ = nullptr;
  wxTimer* pumpTimer_ = nullptr;
  std::unique_ptr<wxLogNull> quietToolkitLog_;  // keeps the toolkit's own log quiet while it exists
  bool ready_ = false;
  bool testAutoClose_ = false;
  bool closeRequested_ = false;
  std::string testCloseTrigger_;
};

// Fills the handler slots of QTV_OS with the toolkit's boxes, dialogs, key and
// mouse state, cursor, beep and browser, records the interface thread and
// empties the error handler. With `autoAnswer` boxes are written to standard
// error and answered at once.
void QTV_SetupOSfunctions(bool autoAnswer);
// The busy handler: the title with the engine's activity and a moving row of dots.
void UpdateWindowTitle();

}  // namespace QTV::GUI

wxDECLARE_APP(QTV::GUI::App);

// The toolkit's entry inside the outermost catch: its result, or -1 when an
// exception escaped (logged and reported first).
int QTV_Entry_CatchExceptions(int argc, char** argv);
