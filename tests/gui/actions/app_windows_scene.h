// The main window of the test run with the application's other windows made
// as the program makes them (the menu frame and the dialog windows), the
// interface slots connected and the application's action table at hand.
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_DialogWindows.h"
#include "app/QTV_MenuFrame.h"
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
      for (wxFrame* window : windows)
        if (window) {
          window->Hide();
          window->Destroy();
        }
      frame_->Enable(true);
      PumpFor(30);
    }
    if (ownsMainWindow_ && frame_) {
      delete frame_;
      frame_ = nullptr;
      PumpFor(30);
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
    PumpFor(100);
    return reached && menu_->IsShownOnScreen() == shown;
  }

  QTV::GUI::MenuFrame* menu_ = nullptr;
  QTV::GUI::EventDispatch* actions_ = nullptr;
  bool ownsMainWindow_ = false;
};
