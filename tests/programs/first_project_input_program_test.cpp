// A new user's first project in the program as the user starts it (no test
// variables), under a window manager (Debian's openbox, started on the test
// display when none runs), driven only by keys and clicks on the X server
// (XTest) and read from outside: the window manager's lists, the screen and
// the files written. Spot named on the command line with its texture, the
// import window's OK clicked and its question answered, Spot seen drawn
// textured, the paint brush taken by a click on its button and a stroke
// painted over Spot with the mouse, and the program left through its exit
// question.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

// What the screen shows of Spot inside a window: the texture's cream, its
// bounds, and the painted black within them.
struct SpotOnScreen {
  size_t cream = 0, black = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int CentreX() const { return (x0 + x1) / 2; }
  int CentreY() const { return (y0 + y1) / 2; }
};

class FirstProjectInputTest : public WindowManagerProgramTest {
 protected:
  SpotOnScreen LookAtSpot(Window window) {
    const Screenshot shot = TakeScreenshot();
    SpotOnScreen spot;
    if (shot.width == 0) return spot;
    const auto [left, top] = x_->ScreenPosition(window);
    const XServer::Geometry g = x_->GeometryOf(window);
    const int xa = std::max(0, left), xb = std::min(shot.width, left + g.width);
    const int ya = std::max(0, top), yb = std::min(shot.height, top + g.height);
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x) {
        const auto& c = shot.At(x, y);
        // The texture's cream: warm and light, where the checker and the panels are grey or blue.
        if (c[0] > c[2] + 12 && c[0] > 120) {
          ++spot.cream;
          spot.x0 = std::min(spot.x0, x), spot.y0 = std::min(spot.y0, y);
          spot.x1 = std::max(spot.x1, x), spot.y1 = std::max(spot.y1, y);
        }
      }
    for (int y = std::max(ya, spot.y0); y <= std::min(yb - 1, spot.y1); ++y)
      for (int x = std::max(xa, spot.x0); x <= std::min(xb - 1, spot.x1); ++x) {
        const auto& c = shot.At(x, y);
        spot.black += std::max({c[0], c[1], c[2]}) < 12;
      }
    if (const char* dump = getenv("TERNVALE_TEST_SHOT_DUMP")) {
      std::ofstream ppm(dump, std::ios::binary);
      ppm << "P6\n" << shot.width << " " << shot.height << "\n255\n";
      for (const auto& p : shot.pixels) ppm.write(reinterpret_cast<const char*>(p.data()), 3);
    }
    return spot;
  }
};

// Spot drawn with its texture fills a good part of the canvas.
constexpr size_t kSpotDrawn = 4000;
// The stroke's black, well above what the texture shows of it.
constexpr size_t kPainted = 150;

TEST_F(FirstProjectInputTest, ANewUsersFirstStrokeThroughTheKeyboardAndTheMouse) {
  // Spot with a material library that names its texture, in a folder of its own.
  std::ifstream in(SpotMesh(), std::ios::binary);
  const std::string spotText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(spotText.empty()) << SpotMesh();
  const fs::path folder = root_ / "spot";
  fs::create_directories(folder);
  const std::string obj = (folder / "spot.obj").string();
  std::ofstream(obj, std::ios::binary) << "mtllib spot.mtl\nusemtl spot\n" << spotText;
  std::ofstream(folder / "spot.mtl", std::ios::binary) << "newmtl spot\nmap_Kd spot_texture.png\n";
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder / "spot_texture.png");

  Window mainWindow = 0, importWindow = 0;
  const Process first = StartPlainly({obj}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(first.err);
  ASSERT_TRUE(WaitUntil([&] {
    for (Window w : ShownWindowsOf(first))
      if (x_->TransientFor(w) == mainWindow && x_->Name(w).rfind("Import", 0) == 0) importWindow = w;
    return importWindow != 0 && x_->Active() == importWindow;
  })) << "no import window with the keys";
  ASSERT_TRUE(ClickImportOK(importWindow)) << "the X server has no XTest extension";
  ASSERT_TRUE(WaitUntil([&] { return !x_->GeometryOf(importWindow).viewable; })) << "OK did not answer the import window";
  // Spot's UVs reach past 0..1: the question whether to wrap them, answered Yes.
  ASSERT_NE(AnswerYes(first), 0u) << "no question about Spot's UVs";
  ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());

  // Drawn with its texture.
  SpotOnScreen before;
  ASSERT_TRUE(WaitUntil([&] { return (before = LookAtSpot(mainWindow)).cream > kSpotDrawn; }))
      << before.cream << " pixels of the texture's cream on the screen";

  // The paint brush taken by a click on its button (PB, the third group of
  // the left panel's tool buttons), and a stroke across Spot's middle.
  const auto [left, top] = x_->ScreenPosition(mainWindow);
  ASSERT_TRUE(x_->MoveTo(left + 24, top + 311) && x_->Click(left + 24, top + 311));
  std::vector<std::pair<int, int>> stroke;
  for (int dx = -40; dx <= 40; dx += 4) stroke.push_back({before.CentreX() + dx, before.CentreY()});
  ASSERT_TRUE(x_->Drag(stroke));
  // The pointer off the canvas, so that the brush's outline is not in the picture.
  ASSERT_TRUE(x_->MoveTo(left + 300, top + x_->GeometryOf(mainWindow).height - 40));
  SpotOnScreen painted;
  EXPECT_TRUE(WaitUntil([&] { return (painted = LookAtSpot(mainWindow)).black > before.black + kPainted; }))
      << "the stroke left " << painted.black << " black pixels on Spot, " << before.black << " before it";

  const Result r = QuitThroughTheExitQuestion(first, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace ternvale_program
