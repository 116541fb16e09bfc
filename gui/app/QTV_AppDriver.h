// The application's driver seam: what a build of the program made for the
// tests installs to watch a run and drive it. The application tells the
// driver where the run is; the driver acts only through the seams every run
// has (QTV_OS's handler slots, the toolkit's input, the windows' public
// calls). The program itself sets none: every call then does nothing, and
// nothing in the environment changes that.
#pragma once

#include <string>
#include <vector>

class wxFrame;

namespace QTV::GUI {

class AppDriver {
 public:
  virtual ~AppDriver() = default;
  // A line of the run's life: "Start-up: modules", "Title <title>",
  // "Action <name> ran", "Recovery save offered", "Application exit".
  virtual void Report(const char* /*line*/) {}
  // QTV_OS's slots hold the toolkit's handlers now; the driver may put its own in.
  virtual void HandlersInstalled() {}
  // The start-up's messages, before the message line shows them.
  virtual void AddStartupMessages(std::vector<std::string>& /*messages*/) {}
  // The message line is about to show its first message.
  virtual void MessagesStarting() {}
  // The main window (in the conversion program the wizard) is up and takes input.
  virtual void Ready(wxFrame* /*top*/) {}
  // The recovery save's question comes next.
  virtual void RecoveryOffered() {}
};

// Set once, before the toolkit starts; null (the program's own case): none.
void SetAppDriver(AppDriver* driver);
AppDriver* GetAppDriver();

}  // namespace QTV::GUI
