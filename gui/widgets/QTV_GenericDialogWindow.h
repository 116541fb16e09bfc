// The base of every dialog window: created hidden once, closed by hiding,
// rebuilt from the engine's state each time it is shown. A modal showing does
// not run a modal loop: it disables every other frame of the program until the
// dialog hides again, while the main window's timers keep pumping the engine.
//
// Every dialog window is kept in one global set, which the application walks
// to freeze them and to rebuild the shown ones.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <vector>

#include "widgets/QTV_BaseWindowCommon.h"

class wxActivateEvent;
class wxCloseEvent;
class wxSizeEvent;

namespace QTV::GUI {

class PanelBase;

// A frame's enabled state as it was before a modal showing. A frame destroyed
// meanwhile is skipped when the states are given back.
struct FrameState {
  wxWeakRef<wxFrame> frame;
  bool enabled = true;
};

class GenericDialogWindow : public wxFrame, public BaseWindowCommon {
 public:
  // Hidden, parented to the application's main window (none in tests without
  // the application), with an empty content panel.
  GenericDialogWindow();
  ~GenericDialogWindow() override;
  QTV_GUI_TOOLKIT_NAMES(wxFrame);

  // Modeless showing: hide, rebuild, centre on the first showing, show. A
  // window without content stays hidden.
  void ShowWindow();
  // As ShowWindow; a window with content then disables every other frame
  // (their states saved) until it hides. Returns at once.
  void ShowModalWindow();
  // Stages the panel's children for deletion, builds fresh contents and sizes
  // the frame to fit them; nothing for a shown window built once a showing.
  void Rebuild();
  // The toolkit's Update rebuilds a dialog window.
  void Update() override { Rebuild(); }
  // Hiding a modal window, in whatever way, gives the other frames their
  // saved states back.
  bool Show(bool show = true) override;

  PanelBase* GetPanel() const { return panel_; }
  bool IsModal() const { return modal_; }
  bool HasContent() const { return hasContent_; }

  // Every dialog window, shown or hidden, in pointer order; one iteration at a
  // time. Null when the set is empty or at its end.
  static GenericDialogWindow* GetFirstOpenWindow();
  static GenericDialogWindow* GetNextOpenWindow();
  // Rebuilds every shown dialog window.
  static void RebuildAllShownWindows();

 protected:
  virtual void OnClose(wxCloseEvent& event);
  virtual void OnActivate(wxActivateEvent& event);
  void OnSizeChanged(wxSizeEvent& event);
  // Fills the panel; false when there is nothing to show. The base shows an
  // empty panel.
  virtual bool BuildContents() { return true; }
  // Whether the window is built again while it shows (an update of the
  // interface rebuilds every shown window). One that asks the user for values
  // and follows nothing that can change while it is up is built once, when it
  // is shown: a rebuild would take away what the user typed into it.
  virtual bool RebuildsWhileShown() const { return true; }

 private:
  void SaveFrameStates();
  void RestoreFrameStates();

  std::vector<FrameState> frameStates_;
  bool modal_ = false;
  // A window without a title of its own is named after the heading of its contents.
  bool titleFromContents_ = false;
  void NameAfterContents();
  bool centred_ = false;
  bool hasContent_ = false;
  wxSize contentSize_ = wxDefaultSize;  // the client size the last build asked for
  int sizeRepairs_ = 0;
  PanelBase* panel_ = nullptr;
};

// Rebuilds the dialog window holding `window`, when its nearest frame is one.
void RebuildDialogWindowOf(wxWindow* window);

}  // namespace QTV::GUI
