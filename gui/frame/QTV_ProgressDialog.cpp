// The progress dialog's calls over one global run.
#include "frame/QTV_ProgressDialog.h"

#include <wx/progdlg.h>
#include <wx/strconv.h>
#include <wx/weakref.h>

#include <utility>

#include "app/QTV_App.h"
#include "base/QTV_Trace.h"
#include "platform/QTV_OS.h"

namespace QTV::GUI {

namespace {

struct ProgressRun {
  // Null again when the dialog went another way than Progress_Stop (a close by the window manager).
  wxWeakRef<wxProgressDialog> dialog;
  bool active = false;
  int value = 0;
  std::string title;
  std::string message;
  bool savedTimerWork = true;
};

ProgressRun& Run() {
  static ProgressRun run;
  return run;
}

// "System code page": the 8-bit texts are taken as Windows-1252.
wxString FromCodePage(const std::string& text) {
  static wxCSConv conv(wxFONTENCODING_CP1252);
  return wxString(text.c_str(), conv);
}

void UpdateDialog(ProgressRun& run) {
  if (run.dialog) run.dialog->Update(run.value, wxEmptyString);
}

}  // namespace

wxProgressDialog* Progress_GetDialog() { return Run().dialog; }
bool Progress_IsActive() { return Run().active; }

void Progress_Start(std::string title, std::string message) {
  QTV_TRACE("QTV::GUI::Progress_Start", 1);
  ProgressRun& run = Run();
  App* app = App::Get();
  // Only the first start of a run saves the flag: a second start would save
  // "off" and the pump would never run again after the stop.
  if (!run.active) {
    run.savedTimerWork = app ? app->IsTimerWorkEnabled() : true;
    run.title = std::move(title);
    run.message = std::move(message);
  }
  if (app) app->SetTimerWorkEnabled(false);
  QTV_OS::SetProgressPauseHandlers(&Progress_Pause, &Progress_Resume);
  if (!run.dialog) {
    // Transient for the window the run comes from, so that it opens in front of it.
    run.dialog = new wxProgressDialog(FromCodePage(run.title), FromCodePage(run.message), 100, GetWindowForDialogs(),
                                      wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    PresentWindow(run.dialog, nullptr);
  }
  run.active = true;
  run.value = 0;
  UpdateDialog(run);
}

bool Progress_Update(int value) {
  QTV_TRACE("QTV::GUI::Progress_Update", 1);
  ProgressRun& run = Run();
  if (!run.active || !run.dialog) return false;
  run.value = value;
  return run.dialog->Update(value, wxEmptyString);
}

void Progress_SetTitle(std::string title) {
  QTV_TRACE("QTV::GUI::Progress_SetTitle", 1);
  if (wxProgressDialog* dialog = Run().dialog) dialog->SetTitle(FromCodePage(title));
}

void Progress_SetMessage(std::string message) {
  QTV_TRACE("QTV::GUI::Progress_SetMessage", 1);
  ProgressRun& run = Run();
  run.message = std::move(message);
  if (run.dialog) run.dialog->Update(run.value, FromCodePage(run.message));
}

void Progress_Pause() {
  QTV_TRACE("QTV::GUI::Progress_Pause", 1);
  ProgressRun& run = Run();
  if (run.active && run.dialog) run.dialog->Lower();
}

void Progress_Resume() {
  QTV_TRACE("QTV::GUI::Progress_Resume", 1);
  ProgressRun& run = Run();
  if (!run.active || !run.dialog) return;
  run.dialog->Raise();
  UpdateDialog(run);
}

void Progress_Stop() {
  QTV_TRACE("QTV::GUI::Progress_Stop", 1);
  ProgressRun& run = Run();
  wxWindow* dialog = run.dialog;
  if (!dialog && !run.active) return;
  run.dialog = nullptr;
  run.active = false;
  if (dialog) {
    dialog->Destroy();
    ReturnFocusAfterDialog(dialog);
  }
  if (App* app = App::Get()) app->SetTimerWorkEnabled(run.savedTimerWork);
}

}  // namespace QTV::GUI
