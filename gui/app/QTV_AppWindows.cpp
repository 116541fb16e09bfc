// The freeze / rebuild / deferred-deletion cycle of the interface, the
// interface updates, showing and hiding windows, and the application's view
// of the program's window classes.
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/scrolbar.h>
#include <wx/thread.h>

#include "app/QTV_App.h"
#include "app/QTV_AppInternal.h"
#include "app/QTV_MenuFrame.h"
#include "frame/QTV_GLCanvas.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_OverlayWindow.h"

namespace QTV::GUI {

namespace {

constexpr const char* kFrozen = "FROZEN";
constexpr const char* kNoStageChildren = "NO_STAGE_CHILDREN_FOR_DELETION";

bool OffMainThread() { return !wxThread::IsMain(); }

}  // namespace

// ---- Freezing ----

void App::FreezeAllWindows() {
  if (!mainFrame || OffMainThread()) return;
  for (int32_t i = 0; i < ViewportOverlays::GetOverlayCount(); ++i)
    if (wxWindow* overlay = ViewportOverlays::GetOverlayWindow(i)) FreezeWindow(overlay);
  FreezeWindow(mainFrame);
  if (menuFrame) FreezeWindow(menuFrame);
  for (wxFrame* dialog : GetOpenDialogWindows()) FreezeWindow(dialog);
}

void App::FreezeWindow(wxWindow* window) {
  if (!window || OffMainThread() || frozenWindows.count(window)) return;
  frozenWindows[window] = window;
  for (wxWindow* child : window->GetChildren()) {
    if (wxDynamicCast(child, wxFrame) || wxDynamicCast(child, wxDialog)) {
      FreezeWindow(child);
      continue;
    }
    if (wxDynamicCast(child, wxGLCanvas)) continue;
    if (!IsProgramWindow(child) || !child->IsShown() || GetWindowFlag(child, kFrozen)) continue;
    child->Freeze();
    SetWindowFlag(child, kFrozen, true);
  }
}

void App::ThawAllWindows() {
  if (!mainFrame) return;
  for (auto& entry : frozenWindows)
    for (wxWindow* child : entry.second->GetChildren())
      if (!wxDynamicCast(child, wxGLCanvas)) ThawWindow(child);
  frozenWindows.clear();
}

void ThawWindow(wxWindow* window) {
  if (!window || !GetWindowFlag(window, kFrozen)) return;
  SetWindowFlag(window, kFrozen, false);
  window->Thaw();
  if (window->IsShown()) window->Refresh(true);
}

void HideWindow(wxWindow* window) {
  if (!window) return;
  ThawWindow(window);
  if (!window->IsShown()) return;
  if (wxDynamicCast(window, wxFrame)) {
    wxWindow* parent = window->GetParent();
    auto* parentFrame = wxDynamicCast(parent, wxFrame);
    if (parent && !(parentFrame && parentFrame->IsIconized())) parent->Raise();
  }
  window->Show(false);
}

void ShowWindow(wxWindow* window) {
  if (window) window->Show(true);
}

// ---- Deferred deletion ----

void App::StageWindowForDeletion(wxWindow* window) {
  if (!window || wxDynamicCast(window, wxScrollBar) || windowsStagedForDeletion.count(window)) return;
  HideWindow(window);
  windowsStagedForDeletion[window] = window;
}

void App::StageChildrenForDeletion(wxWindow* panel) {
  if (!panel || GetWindowFlag(panel, kNoStageChildren)) return;
  // Copied first: hiding a child must not disturb the walk.
  const wxWindowList children = panel->GetChildren();
  for (wxWindow* child : children) StageWindowForDeletion(child);
}

void App::DeleteStagedWindows() {
  if (windowsStagedForDeletion.empty()) return;
  // Taken out first: a window's destruction may stage or destroy others.
  std::map<wxWindow*, wxWindow*> staged;
  staged.swap(windowsStagedForDeletion);
  for (auto& entry : staged) {
    frozenWindows.erase(entry.second);
    entry.second->Destroy();
  }
}

// ---- Interface updates ----

void App::UpdateInterface() {
  FreezeAllWindows();
  if (menuFrame) {
    menuFrame->RebuildMenus();
    menuFrame->RebuildActionPanel();
  }
  if (mainWindow) {
    mainWindow->RebuildPanels();
    RebuildShownDialogWindows();
  }
}

void App::UpdateInterfacePanels() {
  FreezeAllWindows();
  if (mainWindow) mainWindow->RebuildPanels();
  if (menuFrame) menuFrame->RebuildActionPanel();
}

void App::UpdateInterfaceAndShowMenuFrame() {
  UpdateInterface();
  if (!menuFrame) return;
  // Made before the main window had its place: it takes its place by the main window when it first shows.
  if (!menuFrame->IsShown() && mainFrame) menuFrame->Move(QTV_MenuFramePosition(*mainFrame));
  menuFrame->Show(true);
}

wxPoint QTV_MenuFramePosition(wxFrame& main) { return main.ClientToScreen(wxPoint(0, 0)) + wxPoint(125, 36); }

void App::ToggleMenuFrame() {
  FreezeAllWindows();
  if (mainWindow) mainWindow->ToggleAllPanels();
}

void App::ScrollToItemRow(QTV_BaseClass*) {
  // The right panel's layer and display-group rows are placeholders for now:
  // there is no row list to scroll.
}

wxFrame* GetParentFrame(wxWindow* window) {
  for (; window; window = window->GetParent())
    if (auto* frame = wxDynamicCast(window, wxFrame)) return frame;
  return nullptr;
}

// ---- The program's window classes ----

wxWindow* GetCanvasWindow() {
  App* app = App::Get();
  MainWindow* main = app ? app->GetMainWindow() : nullptr;
  return main ? main->GetCanvas() : nullptr;
}

void SendWheelToCanvas(wxMouseEvent& event) {
  App* app = App::Get();
  MainWindow* main = app ? app->GetMainWindow() : nullptr;
  if (GLCanvas* canvas = main ? main->GetCanvas() : nullptr) canvas->OnMouseWheel(event);
}

}  // namespace QTV::GUI
