// The main window on the test display over the engine as the program
// assembles it: the application object, the ready engine and the one main
// window of the test run (made by the first test and kept, as the program
// keeps it), shown at 8/10 of the display and laid out.
#pragma once

#include <gtest/gtest.h>
#include <GL/gl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/QTV_App.h"
#include "frame/QTV_GLCanvas.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_OverlayWindow.h"
#include "gui/gui_test_support.h"
#include "programs/assembled_program.h"
#include "qtv_test_data.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

// The application object the main window asks for its flags. The test
// executable's toolkit runs a plain application, so one is made beside it
// (the toolkit's own instance stays the running one).
class ApplicationObjectScope {
 public:
  ApplicationObjectScope() {
    if (QTV::GUI::App::Get()) return;
    wxAppConsole* running = wxApp::GetInstance();
    own_ = std::make_unique<QTV::GUI::App>();
    wxApp::SetInstance(running);
  }
  ~ApplicationObjectScope() {
    wxAppConsole* running = wxApp::GetInstance();
    own_.reset();
    wxApp::SetInstance(running);
  }
  QTV::GUI::App* operator->() const { return QTV::GUI::App::Get(); }

 private:
  std::unique_ptr<QTV::GUI::App> own_;
};

class MainWindowScene : public AssembledProgram {
 protected:
  void SetUp() override {
    // The window first: its message panel takes over the line reports, the
    // scene's recorders then take them back.
    frame_ = Window();
    // Every manager is the program's own: the test's end frees them all.
    releaseManagersAtEnd_ = true;
    AssembledProgram::SetUp();
    if (HasFatalFailure()) return;
    viewports_ = QTV_GetViewportManager();
    ASSERT_NE(viewports_, nullptr);
    app_->SetTimerWorkEnabled(true);
    app_->SetReady(true);
    engine_->applicationReady = 1;
    frame_->FinalizeLayout();
    frame_->Show();
    frame_->CentreOnDisplay();
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen() && canvas()->IsShownOnScreen(); }));
    frame_->RelayoutPanels();
    frame_->LayoutPanels();
    PumpPending();
  }

  void TearDown() override {
    QTV::GUI::GLCanvas::SetViewportDrawingEnabled(true);
    if (engine_) engine_->applicationReady = 0;
    PumpPending();
    AssembledProgram::TearDown();
  }

  QTV::GUI::GLCanvas* canvas() const { return frame_->GetCanvas(); }

  // Shows all four viewports (the layout of a large main view and three small ones), viewport 0 current.
  void ShowFourViewports() {
    viewports_->RestoreViewportLayout(false);
    viewports_->SetCurrentViewportIndex(0);
    canvas()->OnResized();
    viewports_->UpdateLayout();
  }

  // Viewport 0 alone and current, the overlay windows out of the way
  // (RestoreOverlays in the test's TearDown brings them back).
  void ShowFirstViewportAlone() {
    viewports_->SetCurrentViewportIndex(0);
    viewports_->MaximizeViewport(0, false);
    canvas()->OnResized();
    viewports_->UpdateLayout();
    HideOverlays();
  }

  // A copy of Spot that names its material library, the library naming the
  // texture, and the texture beside them, in the scene's folder; the OBJ's path.
  std::string WriteTexturedSpot() {
    const std::string folder = root_ + "/spot/";
    std::filesystem::create_directories(folder);
    std::ifstream in(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), std::ios::binary);
    const std::string spot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(folder + "spot.obj", std::ios::binary) << "mtllib spot.mtl\nusemtl spot\n" << spot;
    std::ofstream(folder + "spot.mtl", std::ios::binary) << "newmtl spot\nKd 1 1 1\nmap_Kd spot_texture.png\n";
    std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder + "spot_texture.png");
    return folder + "spot.obj";
  }

  // The screen point of pixel (x, y) of viewport n.
  wxPoint ScreenPointIn(int n, int x, int y) const {
    QTV_Viewport* v = viewports_->GetViewport(n);
    return canvas()->ClientToScreen(wxPoint(v->ScreenX + x, v->ScreenY + y));
  }

  // Hides the overlay windows that float over the canvas (so that input and
  // screenshots reach it); RestoreOverlays shows them again.
  void HideOverlays() {
    for (int32_t i = 0; i < QTV::GUI::GetOverlayWindowCount(); ++i) {
      QTV::GUI::OverlayWindow* overlay = QTV::GUI::GetOverlayWindowAt(i);
      if (!overlay->IsShown()) continue;
      overlay->Hide();
      hiddenOverlays_.push_back(overlay);
    }
    PumpPending();
  }
  void RestoreOverlays() {
    for (QTV::GUI::OverlayWindow* overlay : hiddenOverlays_) overlay->Show();
    hiddenOverlays_.clear();
  }

  // The canvas painted until the viewports ask for no further redraw (two
  // paints at least), then its pixels as it shows them.
  wxImage CanvasScreenshot() {
    for (int paint = 0; paint < 2 || (paint < 10 && engine_->IsRedrawRequested()); ++paint) {
      const int before = engine_->repaintCounter;
      canvas()->Refresh(false);
      EXPECT_TRUE(PumpUntil([&] { return engine_->repaintCounter > before; }));
      PumpPending();
    }
    // The last paint again, read back inside the canvas (rows from the
    // bottom): Mesa's window-system buffers keep the picture after the swap.
    const wxSize size = canvas()->GetClientSize();
    wxImage image(size.GetWidth(), size.GetHeight());
    if (!canvas()->MakeContextCurrent()) {
      ADD_FAILURE() << "the canvas has no GL context";
      return image;
    }
    canvas()->DrawViewports();
    glFinish();
    std::vector<unsigned char> rows(static_cast<size_t>(size.GetWidth()) * size.GetHeight() * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size.GetWidth(), size.GetHeight(), GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = static_cast<size_t>(size.GetWidth()) * 3;
    for (int y = 0; y < size.GetHeight(); ++y)
      std::copy_n(rows.data() + (size.GetHeight() - 1 - y) * stride, stride, image.GetData() + y * stride);
    return image;
  }

  static QTV::GUI::MainWindow* Window() {
    if (!QTV::GUI::MainWindow::Get()) new QTV::GUI::MainWindow;
    return QTV::GUI::MainWindow::Get();
  }

  ApplicationObjectScope app_;
  QTV::GUI::MainWindow* frame_ = nullptr;
  QTV_ViewportManager* viewports_ = nullptr;
  wxUIActionSimulator input_;
  std::vector<QTV::GUI::OverlayWindow*> hiddenOverlays_;
};

// A main window scene whose main window, when this scene made it, goes
// again at the end: the tests that make their own windows after it expect none.
class OwnMainWindowScene : public MainWindowScene {
 protected:
  void SetUp() override {
    ownsMainWindow_ = QTV::GUI::MainWindow::Get() == nullptr;
    MainWindowScene::SetUp();
  }
  void TearDown() override {
    if (ownsMainWindow_ && frame_) {
      delete frame_;
      frame_ = nullptr;
      PumpPending();
    }
    MainWindowScene::TearDown();
  }

 private:
  bool ownsMainWindow_ = false;
};
