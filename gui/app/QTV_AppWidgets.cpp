// The application's view of the program's widget classes: the window common
// part and its flags, dialog windows, float spin fields, text drags, and the
// engine id of a command's source.
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/QTV_App.h"
#include "app/QTV_AppInternal.h"
#include "widgets/QTV_BaseWindowCommon.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_GenericDialogWindow.h"

namespace QTV::GUI {

bool IsProgramWindow(wxWindow* window) { return GetWindowProperties(window) != nullptr; }

bool GetWindowFlag(wxWindow* window, const char* flag) {
  BaseWindowCommon* common = GetWindowProperties(window);
  return common && common->GetWindowFlag(flag);
}

void SetWindowFlag(wxWindow* window, const char* flag, bool on) {
  if (BaseWindowCommon* common = GetWindowProperties(window)) common->SetWindowFlag(flag, on);
}

void StampActivationOf(wxFrame* frame) {
  if (BaseWindowCommon* common = GetWindowProperties(frame)) common->StampActivation();
}

void MarkHiddenFocusWidget(wxWindow* widget) { SetWindowFlag(widget, kFlagHiddenFocusWidget, true); }

bool IsFloatSpinField(wxWindow* window) {
  return window && wxDynamicCast(window, wxTextCtrl) && dynamic_cast<FloatSpinCtrl*>(window->GetParent());
}

// No dialog window of the program blocks hotkeys.
bool IsDialogWindowTakingHotkeys(wxFrame* frame) { return dynamic_cast<GenericDialogWindow*>(frame) != nullptr; }

std::vector<wxFrame*> GetOpenDialogWindows() {
  std::vector<wxFrame*> windows;
  for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow())
    windows.push_back(w);
  return windows;
}

void RebuildShownDialogWindows() { GenericDialogWindow::RebuildAllShownWindows(); }

void UpdateDialogOfEventSource(wxCommandEvent& event) {
  if (auto* source = wxDynamicCast(event.GetEventObject(), wxWindow)) RebuildDialogWindowOf(source);
}

// A press anywhere but in the focused spin field takes the focus out of it.
void App::FilterFloatSpinFocus(wxEvent& event) {
  if (event.GetEventType() != wxEVT_LEFT_DOWN) return;
  wxWindow* focus = wxWindow::FindFocus();
  wxPoint position;
  wxWindow* under = wxFindWindowAtPointer(position);
  if (!focus || !under || under == focus || !IsFloatSpinField(focus)) return;
  wxWindow* top = focus->GetParent();
  while (top->GetParent()) top = top->GetParent();
  CreateHiddenFocusWidget(top);
}

int GetEventQTVID(const wxEvent& event) {
  const BaseWindowCommon* common = GetWindowProperties(wxDynamicCast(event.GetEventObject(), wxWindow));
  const int id = common ? common->GetQTVID() : -1;
  return id >= 0 ? id : event.GetId();
}

void App::FilterTextDragAndDrop(wxEvent& event) {
  if (event.GetEventType() != wxEVT_LEFT_DOWN) return;
  wxWindow* source = wxDynamicCast(event.GetEventObject(), wxWindow);
  BaseWindowCommon* common = GetWindowProperties(source);
  if (!common || !common->IsDragSource()) return;
  const std::string text = common->GetDragText();
  wxTextDataObject data(wxString::FromUTF8(text.c_str()));
  wxDropSource drag(data, source);
  DoDragDrop(drag);
}

}  // namespace QTV::GUI
