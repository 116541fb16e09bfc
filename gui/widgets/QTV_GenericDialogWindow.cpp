#include "widgets/QTV_GenericDialogWindow.h"

#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <functional>

#include <set>

#include "app/QTV_App.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

namespace {

// Every dialog window. The iteration cursor is the window returned last; the
// next one is found by its address, so a window erased during a walk does not
// break it.
std::set<GenericDialogWindow*>& DialogWindows() {
  static std::set<GenericDialogWindow*> windows;
  return windows;
}
GenericDialogWindow* iterationCursor = nullptr;

wxWindow* MainWindowOrNull() {
  App* app = App::Get();
  return app ? app->GetMainFrame() : nullptr;
}

// The application stages the old contents for deletion; without it (tests of
// the widgets alone) the toolkit's idle deletion does the same.
void StageChildren(wxWindow* panel) {
  if (App* app = App::Get()) {
    app->StageChildrenForDeletion(panel);
    return;
  }
  for (wxWindow* child : panel->GetChildren()) {
    child->Hide();
    wxTheApp->ScheduleForDestruction(child);
  }
}

}  // namespace

GenericDialogWindow::GenericDialogWindow()
    : wxFrame(MainWindowOrNull(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW |
                  wxFRAME_FLOAT_ON_PARENT,
              "frame") {
  AttachToWindow(this);
  Bind(wxEVT_CLOSE_WINDOW, &GenericDialogWindow::OnClose, this);
  Bind(wxEVT_ACTIVATE, &GenericDialogWindow::OnActivate, this);
  Bind(wxEVT_SIZE, &GenericDialogWindow::OnSizeChanged, this);
  HideWindow(this);
  DialogWindows().insert(this);
  panel_ = CreatePanel(this, wxDefaultPosition, wxDefaultSize);
  SetWindowFlag(kFlagNoStageChildrenForDeletion, true);
}

GenericDialogWindow::~GenericDialogWindow() {
  // A modal window destroyed while shown must not leave the program disabled.
  if (modal_) RestoreFrameStates();
  DialogWindows().erase(this);
}

void GenericDialogWindow::ShowWindow() {
  HideWindow(this);
  Rebuild();
  modal_ = false;
  if (!hasContent_) return;
  if (!centred_) {
    Centre(wxBOTH);
    centred_ = true;
  }
  sizeRepairs_ = 0;
  wxFrame::Show(true);
  // Without a window manager no activation event may arrive: showing counts
  // as activating, so that the most recently shown window is the active one.
  StampActivation();
  // In front of the window it comes from, with the keys.
  PresentWindow(this, GetWindowForDialogs(this));
}

void GenericDialogWindow::ShowModalWindow() {
  ShowWindow();
  if (!hasContent_) return;
  modal_ = true;
  SaveFrameStates();
  for (const FrameState& state : frameStates_) {
    wxFrame* frame = state.frame.get();
    if (frame) frame->Enable(frame == this);
  }
  Enable(true);
}

void GenericDialogWindow::Rebuild() {
  if (IsShown() && hasContent_ && !RebuildsWhileShown()) return;
  StageChildren(panel_);
  hasContent_ = BuildContents();
  NameAfterContents();
  panel_->FitToChildren();
  contentSize_ = panel_->GetSize();
  SetClientSize(contentSize_);
}

// Window lists and the window manager show a window by its title: one that
// sets none takes the first text of its contents (the heading that names the
// file kind of an import, the export's type row).
void GenericDialogWindow::NameAfterContents() {
  if (!titleFromContents_ && !GetTitle().empty()) return;
  titleFromContents_ = true;
  std::function<wxString(wxWindow*)> firstText = [&](wxWindow* window) -> wxString {
    for (wxWindow* child : window->GetChildren()) {
      if (child->IsBeingDeleted() || !child->IsShown()) continue;
      if (auto* text = wxDynamicCast(child, wxStaticText); text && !text->GetLabel().empty()) return text->GetLabel();
      if (const wxString inner = firstText(child); !inner.empty()) return inner;
    }
    return wxString();
  };
  SetTitle(firstText(panel_));
}

// The window is as large as its contents. Under a window manager the toolkit
// may shrink a window shown again once the frame's borders are known (down to
// a pixel's width): the contents' size is given back, a few times a showing at
// most, so that a manager that insists does not start a loop.
void GenericDialogWindow::OnSizeChanged(wxSizeEvent& event) {
  event.Skip();
  if (!IsShown() || contentSize_ == wxDefaultSize || GetClientSize() == contentSize_ || sizeRepairs_ >= 3) return;
  ++sizeRepairs_;
  CallAfter([this] {
    if (IsShown() && GetClientSize() != contentSize_) SetClientSize(contentSize_);
  });
}

bool GenericDialogWindow::Show(bool show) {
  if (!show && modal_) {
    modal_ = false;
    RestoreFrameStates();
  }
  const bool wasShown = IsShown();
  const bool changed = wxFrame::Show(show);
  // The keys go back where the user came from, not to a window that is gone.
  if (!show && wasShown) ReturnFocusAfterDialog(this);
  return changed;
}

// Closing hides; the window lives until the program ends. A close that
// cannot be refused (the program ending) goes on to the toolkit.
void GenericDialogWindow::OnClose(wxCloseEvent& event) {
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  event.Veto();
  HideWindow(this);
}

// Deactivation leaves a modal showing in force: without a window manager a
// dialog may never be activated at all, and with one the user switching to
// another program must not free the frames behind the dialog.
void GenericDialogWindow::OnActivate(wxActivateEvent& event) { event.Skip(); }

void GenericDialogWindow::SaveFrameStates() {
  frameStates_.clear();
  for (wxWindow* window : wxTopLevelWindows) {
    auto* frame = wxDynamicCast(window, wxFrame);
    if (frame) frameStates_.push_back({frame, frame->IsEnabled()});
  }
}

void GenericDialogWindow::RestoreFrameStates() {
  const std::vector<FrameState> states = std::move(frameStates_);
  frameStates_.clear();
  for (const FrameState& state : states)
    if (wxFrame* frame = state.frame.get()) frame->Enable(state.enabled);
}

GenericDialogWindow* GenericDialogWindow::GetFirstOpenWindow() {
  auto& windows = DialogWindows();
  iterationCursor = windows.empty() ? nullptr : *windows.begin();
  return iterationCursor;
}

GenericDialogWindow* GenericDialogWindow::GetNextOpenWindow() {
  if (!iterationCursor) return nullptr;
  auto& windows = DialogWindows();
  const auto next = windows.upper_bound(iterationCursor);
  iterationCursor = next == windows.end() ? nullptr : *next;
  return iterationCursor;
}

void GenericDialogWindow::RebuildAllShownWindows() {
  // A rebuild may create or destroy dialog windows: walk a copy, checking
  // each window is still in the set.
  const std::set<GenericDialogWindow*> windows = DialogWindows();
  for (GenericDialogWindow* window : windows)
    if (DialogWindows().count(window) && window->IsShown()) window->Rebuild();
}

void RebuildDialogWindowOf(wxWindow* window) {
  auto* dialog = dynamic_cast<GenericDialogWindow*>(GetParentFrame(window));
  if (dialog) dialog->Rebuild();
}

}  // namespace QTV::GUI
