// The splash screen: a picture from the settings folder fits the frame with
// the "More Info" button in its bottom-right corner; the close timer; no
// picture, no window; only web addresses go to the browser.
#include "frame/QTV_SplashWindow.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <fstream>
#include <memory>

#include "gui/gui_test_support.h"
#include "qtv_engine_scene.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

// Writes the splash picture or info file to the paths the engine holds, calls ShowSplash and reads
// the outcome back from the window, its timer and the log. Every fixture test gets a fresh window
// on top of the engine scene, and the files are written before the call that reads them. The
// address check at the end is a plain test, as it needs neither window nor engine.
class SplashWindowTest : public EngineScene {
 protected:
  SplashWindowTest() : EngineScene("splash_window") {}
  void SetUp() override {
    EngineScene::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // window would be built on a half-made scene.
    if (HasFatalFailure()) return;
    // The handler list belongs to the process, so PNG is added once however many tests run;
    // wxImage then owns the handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    splash_ = new SplashScreenWindow;
  }
  void TearDown() override {
    splash_->Destroy();
    // wxWidgets puts off deleting a top-level window until events run, so this lets it go before
    // the engine does.
    PumpPending();
    EngineScene::TearDown();
  }
  // A picture with a red top-left pixel at `path`.
  void WritePicture(const std::string& path, int width, int height) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 40, 80, 120);
    // Set after the fill, which would cover it; in a flipped picture it would leave the top-left
    // corner.
    image.SetRGB(0, 0, 255, 0, 0);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  }
  void WriteInfo(const std::string& lines) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // ShowSplash.
    std::ofstream(engine_->splashInfoFilePath) << lines;
  }

  SplashScreenWindow* splash_ = nullptr;
};

TEST_F(SplashWindowTest, PictureFitsTheFrameWithTheButtonInItsCorner) {
  WritePicture(engine_->splashImagePath, 400, 300);
  splash_->ShowSplash();
  ASSERT_TRUE(splash_->IsShown());
  EXPECT_TRUE(PumpUntil([&] { return splash_->GetClientSize() == wxSize(400, 300); }));
  EXPECT_EQ(splash_->GetTitle(), wxString::FromUTF8(engine_->GetWindowTitle()));

  ImagePanel* picture = splash_->GetPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetRect(), wxRect(0, 0, 400, 300));
  const wxImage* image = picture->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(wxColour(image->GetRed(0, 0), image->GetGreen(0, 0), image->GetBlue(0, 0)), wxColour(255, 0, 0))
      << "the picture the right way up";

  Button* button = splash_->GetMoreInfoButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetLabel(), "More Info");
  // Flush with the corner: 400 - 80 = 320 and 300 - 20 = 280.
  EXPECT_EQ(button->GetRect(), wxRect(320, 280, 80, 20));
}

TEST_F(SplashWindowTest, InfoFileNamesThePicture) {
  // The name is appended directly, so settingsFolder must end in a separator.
  WritePicture(std::string(engine_->settingsFolder.GetData()) + "other-splash.png", 120, 90);
  WriteInfo("fileName\tother-splash.png\n");
  splash_->ShowSplash();
  EXPECT_TRUE(splash_->IsShown());
  EXPECT_TRUE(PumpUntil([&] { return splash_->GetClientSize() == wxSize(120, 90); }));
}

TEST_F(SplashWindowTest, WithoutAPictureThereIsNoWindow) {
  splash_->ShowSplash();
  EXPECT_FALSE(splash_->IsShown());

  std::ofstream(engine_->splashImagePath) << "not a picture";
  splash_->ShowSplash();
  EXPECT_FALSE(splash_->IsShown());
}

TEST_F(SplashWindowTest, CloseTimerHidesTheWindowAfterTenSeconds) {
  WritePicture(engine_->splashImagePath, 200, 100);
  splash_->ShowSplash();
  wxTimer& timer = splash_->GetCloseTimer();
  ASSERT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.GetInterval(), 10000);
  EXPECT_TRUE(timer.IsOneShot());

  // The timer's end, as the toolkit delivers it.
  wxTimerEvent end(timer);
  // Sent by hand to spare the ten-second wait. The real timer is still running, so the handler
  // itself has to stop it.
  splash_->GetEventHandler()->ProcessEvent(end);
  EXPECT_FALSE(splash_->IsShown());
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(SplashWindowTest, ClosingByHandStopsTheTimer) {
  WritePicture(engine_->splashImagePath, 200, 100);
  splash_->ShowSplash();
  ASSERT_TRUE(splash_->GetCloseTimer().IsRunning());
  splash_->Close(false);
  EXPECT_FALSE(splash_->IsShown());
  EXPECT_FALSE(splash_->GetCloseTimer().IsRunning());
  EXPECT_NE(GenericDialogWindow::GetFirstOpenWindow(), nullptr) << "hidden, not destroyed";
}

TEST(SplashAddress, OnlyWebAddressesGoToTheBrowser) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {
      {"https://example.org/more", true},
      {"http://example.org", true},
      {"HTTPS://example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.org", false},
      {"https://example.org/\n--flag", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

TEST_F(SplashWindowTest, MoreInfoRefusesAnAddressThatIsNotForTheWeb) {
  WriteInfo("moreInfoURL\tfile:///etc/passwd\n");
  EXPECT_FALSE(OpenSplashMoreInfoAddress());
  // Stops here on an empty log, as the next line reads entry 0.
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_NE(log_.warnings[0].find("file:///etc/passwd"), std::string::npos);
}

}  // namespace
