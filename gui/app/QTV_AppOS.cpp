// The toolkit's side of QTV_OS: boxes, dialogs, key and mouse state, the wait
// cursor, the beep and the browser, installed into its handler slots.
#include <wx/colordlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdio>
#include <string>
#include <thread>

#include "app/QTV_App.h"
#include "app/QTV_AppDriver.h"
#include "app/QTV_AppInternal.h"
#include "base/QTV_Errors.h"
#include "platform/QTV_OS.h"
#include "varnock/QTV_WizardWindow.h"

namespace QTV::GUI {

namespace {

wxString FromUTF8(const char* text) { return wxString::FromUTF8(text ? text : ""); }

// Boxes and the system's dialogs stand in front of the window the user works
// in: a modal dialog window, the main window, or (in the conversion program) the
// wizard's page; the toolkit makes them transient for it.
wxWindow* DialogParent() { return GetWindowForDialogs(); }

// The box styles and answers of QTV_Box are the toolkit's own values.
long ShowBox(const QTV_String& text, const char* caption, long style) {
  return wxMessageBox(FromUTF8(text.GetData()), FromUTF8(caption), style, DialogParent());
}

bool ShowFileDialog(const QTV_FileDialogRequest& request, QTV_String& outPath) {
  wxFileDialog dialog(DialogParent(), FromUTF8(request.message), FromUTF8(request.folder),
                      FromUTF8(request.defaultFileName), FromUTF8(request.wildcard), request.style);
  if (request.filterIndex > 0) dialog.SetFilterIndex(request.filterIndex);
  if (dialog.ShowModal() != wxID_OK) return false;
  SetLastFileDialogFilterIndex(dialog.GetFilterIndex());
  if (request.style & wxFD_MULTIPLE) {
    // One chosen path per line.
    wxArrayString paths;
    dialog.GetPaths(paths);
    std::string lines;
    for (const wxString& path : paths) lines += std::string(path.utf8_str().data()) + "\n";
    outPath.AssignStdString(lines);
    return true;
  }
  outPath = dialog.GetPath().utf8_str().data();
  return true;
}

bool ShowFolderDialog(const char* message, const char* startFolder, QTV_String& outFolder) {
  wxDirDialog dialog(DialogParent(), FromUTF8(message), FromUTF8(startFolder));
  if (dialog.ShowModal() != wxID_OK) return false;
  outFolder = dialog.GetPath().utf8_str().data();
  return true;
}

bool ShowColourDialog(const unsigned char startRgb[3], unsigned char outRgb[3]) {
  wxColourData data;
  data.SetColour(wxColour(startRgb[0], startRgb[1], startRgb[2]));
  wxColourDialog dialog(DialogParent(), &data);
  if (dialog.ShowModal() != wxID_OK) return false;
  const wxColour colour = dialog.GetColourData().GetColour();
  outRgb[0] = colour.Red();
  outRgb[1] = colour.Green();
  outRgb[2] = colour.Blue();
  return true;
}

bool KeyState(QTV_Key key) {
  switch (key) {
    case QTV_Key::Alt: return wxGetKeyState(WXK_ALT);
    case QTV_Key::Control: return wxGetKeyState(WXK_CONTROL);
    case QTV_Key::Shift: return wxGetKeyState(WXK_SHIFT);
    case QTV_Key::Escape: return wxGetKeyState(WXK_ESCAPE);
    case QTV_Key::F1: return wxGetKeyState(WXK_F1);
    case QTV_Key::F2: return wxGetKeyState(WXK_F2);
    case QTV_Key::F3: return wxGetKeyState(WXK_F3);
  }
  return false;
}

int MouseState() {
  const wxMouseState state = wxGetMouseState();
  return (state.LeftIsDown() ? QTV_MouseButton::Left : 0) | (state.MiddleIsDown() ? QTV_MouseButton::Middle : 0) |
         (state.RightIsDown() ? QTV_MouseButton::Right : 0) | (state.Aux1IsDown() ? QTV_MouseButton::Aux1 : 0) |
         (state.Aux2IsDown() ? QTV_MouseButton::Aux2 : 0);
}

void SetWaitCursor(bool wait) {
  static bool waiting = false;
  if (wait == waiting) return;
  waiting = wait;
  if (wait)
    wxBeginBusyCursor();
  else
    wxEndBusyCursor();
}

void Beep() { wxBell(); }

// The toolkit's default-browser call (no shell), with a busy cursor while it starts.
bool OpenUrl(const char* address) {
  wxBusyCursor busy;
  return wxLaunchDefaultBrowser(FromUTF8(address));
}

// The message line: the main window's status bar.
void ShowLine(const QTV_String& text) {
  App* app = App::Get();
  wxFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (frame && frame->GetStatusBar()) frame->SetStatusText(FromUTF8(text.GetData()));
}

void IgnoreError(const char*) {}

}  // namespace

void QTV_SetupOSfunctions() {
  QTV_OS::SetInterfaceThread(std::this_thread::get_id());
  QTV_OS::SetBeforeBoxHook(&OnOSModalStart);
  QTV_OS::SetAfterBoxHook(&OnOSModalEnd);
  QTV_OS::SetBoxHandler(&ShowBox);
  QTV_OS::SetFileDialogHandler(&ShowFileDialog);
  QTV_OS::SetFolderDialogHandler(&ShowFolderDialog);
  QTV_OS::SetColourDialogHandler(&ShowColourDialog);
  QTV_OS::SetKeyStateHandler(&KeyState);
  QTV_OS::SetMouseStateHandler(&MouseState);
  QTV_OS::SetCursorHandler(&SetWaitCursor);
  QTV_OS::SetBeepHandler(&Beep);
  QTV_OS::SetOpenUrlHandler(&OpenUrl);
  QTV_OS::SetMessageHandler(&ShowLine);
  QTV_OS::SetWarningHandler(&ShowLine);
  QTV_OS::SetRepeatMessageHandler(&ShowLine);
  QTV_OS::SetHintHandler(&ShowLine);
  QTV_SetErrorHandler(&IgnoreError);
  if (AppDriver* driver = GetAppDriver()) driver->HandlersInstalled();
}

}  // namespace QTV::GUI
