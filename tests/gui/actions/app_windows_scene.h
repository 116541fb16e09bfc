// The main window of the test run with the application's other windows made
// as the program makes them (the menu frame and the dialog windows), the
// interface slots connected and the application's action table at hand.
#pragma once

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_DialogWindows.h"
#include "app/QTV_MenuFrame.h"
#include "events/QTV_Events.h"
#include "frame/QTV_SplashWindow.h"
#include "gui/frame/main_window_scene.h"

class AppWindowsScene : public MainWindowScene {
 protected:
  void SetUp() override {
    // The window tests of the interface's other parts expect to make the run's
    // main window themselves: one made here goes again at the end.
    ownsMainWindow_ = QTV::GUI::MainWindow::Get() == nullptr;
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    app_->CreateAllWindows();  // takes the test run's main window over
    menu_ = app_->GetMenuFrame();
    actions_ = app_->GetEventDispatch();
    ASSERT_NE(menu_, nullptr);
    ASSERT_NE(actions_, nullptr);
    ASSERT_EQ(app_->GetMainWindow(), frame_);
    QTV_ClearEventQueues();
  }
  void TearDown() override {
    if (App()) {
      // The windows go with the application object of this test.
      wxFrame* windows[] = {App()->GetItemInspectorWindow(), App()->GetResizeImageWindow(),
                            App()->GetRenameBaseClassWindow(), App()->GetExportWindow(),
                            App()->GetImportWindow(),          App()->GetBrushTipWindow(),
                            App()->GetPreferencesWindow(),     App()->GetQuickRenderOptionsWindow(),
                            App()->GetSplashScreenWindow(),    App()->GetMenuFrame()};
      App()->ForgetDialogWindowsAndMenuFrame();  // no later update may reach them
      for (wxFrame* window : windows)
        if (window) {
          window->Hide();
          window->Destroy();
        }
      frame_->Enable(true);
      PumpPending();
    }
    if (ownsMainWindow_ && frame_) {
      delete frame_;
      frame_ = nullptr;
      PumpPending();
    }
    MainWindowScene::TearDown();
  }
  static QTV::GUI::App* App() { return QTV::GUI::App::Get(); }
  // Shows the menu frame as the interface does and waits until it is on
  // screen (without a window manager the map notice arrives a little later:
  // a hide before it would be undone by it).
  bool ShowMenuFrame() {
    app_->UpdateInterfaceAndShowMenuFrame();
    return SettledShown(true);
  }
  bool HideMenuFrame() {
    QTV::GUI::HideWindow(menu_);
    return SettledShown(false);
  }
  bool SettledShown(bool shown) {
    const bool reached = PumpUntil([&] { return menu_->IsShownOnScreen() == shown; });
    PumpPending();
    return reached && menu_->IsShownOnScreen() == shown;
  }

  QTV::GUI::MenuFrame* menu_ = nullptr;
  QTV::GUI::EventDispatch* actions_ = nullptr;
  bool ownsMainWindow_ = false;
};

// The application's key filter, which the program installs for the whole
// application: the test executable's toolkit runs a plain application, so
// the key events are handed to the program's hotkey handling here.
class HotkeyFilter : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP) return Event_Skip;
    QTV::GUI::App* app = QTV::GUI::App::Get();
    return app && app->HandleMajorInterfaceHotkeys(static_cast<wxKeyEvent*>(&event)) ? Event_Processed : Event_Skip;
  }
};

// The application's windows with the main window taking the keys that the
// input simulator types.
class KeyboardAppScene : public AppWindowsScene {
 protected:
  // The end of a derived SetUp: the key filter in place, the overlays out of
  // the way, the focus on the main window, the queues and the log empty.
  void TakeKeys() {
    wxEvtHandler::AddFilter(&filter_);
    filterAdded_ = true;
    // The first scene of a process shows the main window now: its views take
    // their size from the shown window, so the test starts once it is shown.
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }, 20000)) << "the main window shows";
    PumpPending();
    HideOverlays();
    frame_->Raise();
    focus_ = app_->CreateHiddenFocusWidget(frame_);
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == focus_; })) << "the main window takes the keys";
    QTV_ClearEventQueues();
    log_.messages.clear();
    log_.repeats.clear();
  }
  void TearDown() override {
    if (filterAdded_) {
      wxEvtHandler::RemoveFilter(&filter_);
      RestoreOverlays();
    }
    AppWindowsScene::TearDown();
  }
  // Pumps the toolkit and the engine's queue until `done` holds.
  template <class Done>
  bool PumpEngineUntil(Done done) {
    return PumpUntil([&] {
      QTV_ProcessEvents();
      return done();
    });
  }

  // The key with Ctrl (and Shift) held, as a person types it. The key is
  // pressed and let go at once: one held while its action runs (an undo
  // takes a while on a busy machine) would repeat on the X server, and each
  // repeat would run the action again.
  void CtrlKey(int key, bool shift = false) {
    const int modifiers = wxMOD_CONTROL | (shift ? wxMOD_SHIFT : 0);
    input_.KeyDown(WXK_CONTROL);
    if (shift) input_.KeyDown(WXK_SHIFT);
    PumpPending();
    input_.KeyDown(key, modifiers);
    input_.KeyUp(key, modifiers);
    PumpPending();
    if (shift) input_.KeyUp(WXK_SHIFT);
    input_.KeyUp(WXK_CONTROL);
    PumpPending();
  }

  wxWindow* focus_ = nullptr;  // the hidden widget that holds the focus for the main window

 private:
  HotkeyFilter filter_;
  bool filterAdded_ = false;
};
