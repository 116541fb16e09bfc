// The application's view of the program's widget classes: the window common
// part and its flags, dialog windows, float spin fields, text drags, and the
// engine id of a command's source.
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/QTV_App.h"
#include "app/QTV_AppInternal.h"

namespace QTV::GUI {

bool IsProgramWindow(wxWindow*) { return false; }
bool GetWindowFlag(wxWindow*, const char*) { return false; }
void SetWindowFlag(wxWindow*, const char*, bool) {}
void StampActivationOf(wxFrame*) {}
bool IsFloatSpinField(wxWindow*) { return false; }
bool IsDialogWindowTakingHotkeys(wxFrame*) { return false; }
void MarkHiddenFocusWidget(wxWindow*) {}
std::vector<wxFrame*> GetOpenDialogWindows() { return {}; }
void RebuildShownDialogWindows() {}
int GetEventQTVID(const wxEvent& event) { return event.GetId(); }
void UpdateDialogOfEventSource(wxCommandEvent&) {}
void App::FilterTextDragAndDrop(wxEvent&) {}
void App::FilterFloatSpinFocus(wxEvent&) {}

}  // namespace QTV::GUI
