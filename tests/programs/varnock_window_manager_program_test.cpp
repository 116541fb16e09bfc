// Varnock as a user runs it under a window manager (Debian's openbox, started
// on the test display when none runs): the program itself, beside its Data
// folder with a small conversion pack, led through every page of the wizard
// by real clicks and keys, up to the Final Step's Transform and the Success!
// page. What the user sees is read from the X server: the pages' client
// areas, where they stand, and the screen's pixels.
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"
#include "varnock_spot_pack.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

// The page layout: a client area of 600 by 350, buttons of 100 by 30 whose
// tops lie 34 pixels above its bottom.
constexpr int kWidth = 600, kHeight = 350, kButtonTop = kHeight - 34;

struct Button {
  const char* label;
  int left, top, width = 100, height = 30;
};

class VarnockWindowManagerTest : public WindowManagerProgramTest {
 protected:
  void SetUp() override {
    WindowManagerProgramTest::SetUp();
    if (IsSkipped()) return;
    // The program itself, never the test build: the run is the user's.
    programItself_ = true;
    const fs::path folder = root_ / "program";
    fs::create_directories(folder / "Data" / "VarnockData");
    fs::copy_file(kBinDir + "/varnock", folder / "varnock", fs::copy_options::overwrite_existing);
    fs::copy(kBinDir + "/Data", folder / "Data", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(folder / "Data" / "VarnockData" / "Spot.VKPack", std::ios::binary) << varnock_pack::SpotPack(64, varnock_pack::SpotWithSkin());
    program_ = (folder / "varnock").string();
    // The source: a material pose binding Spot's texture to Skin; the output
    // goes to a content folder of its own, which the settings name.
    const fs::path content = root_ / "content";
    fs::create_directories(content / "Runtime" / "Textures");
    fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"),
                  content / "Runtime" / "Textures" / "spot_texture.png");
    pose_ = content / "Runtime" / "Libraries" / "Pose" / "spot.pz2";
    fs::create_directories(pose_.parent_path());
    std::ofstream(pose_) << "{\nversion\n{\nnumber 4\n}\nfigure\n{\nmaterial Skin\n{\nKdColor 1 1 1 1\n"
                            "textureMap \":Runtime:Textures:spot_texture.png\"\n}\n}\n}\n";
    out_ = root_ / "out";
    fs::create_directories(out_ / "Runtime");
    // Not the first run (which warns about video drivers in a box first).
    fs::create_directories(root_ / "config" / "Varnock");
    std::ofstream(root_ / "config" / "Varnock" / "Varnock_v8.ini")
        << "RunCount\t1\nvkSourcePath\t" << pose_.parent_path().string() << "/\nvkContentFolder\t" << out_.string() << "/\n";
  }

  // The program's windows the window manager manages and shows.
  std::vector<Window> ShownWindowsOf(const Process& p) {
    std::vector<Window> out;
    for (Window w : x_->Windows(x_->Root(), "_NET_CLIENT_LIST_STACKING"))
      if (x_->Cardinal(w, "_NET_WM_PID") == p.pid && x_->GeometryOf(w).viewable) out.push_back(w);
    return out;
  }

  // Waits until the window whose title holds `title` is shown and has the keys.
  bool WindowShown(const Process& p, const std::string& title, Window& window) {
    window = 0;
    return WaitUntil([&] {
      for (Window w : ShownWindowsOf(p))
        if (x_->Name(w).find(title) != std::string::npos) window = w;
      return window != 0 && x_->Active() == window;
    });
  }

  // Types the text on the keyboard (a US layout), one key at a time.
  bool TypeText(const std::string& text) {
    static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
    for (const char c : text) {
      const auto key = static_cast<KeySym>(static_cast<unsigned char>(c));
      const bool shift = std::isupper(static_cast<unsigned char>(c)) || shifted.find(c) != std::string::npos;
      if (!(shift ? x_->Type({XK_Shift_L, key}) : x_->Type({key}))) return false;
    }
    return true;
  }

  // The page's client area keeps the size it is laid out for; each button
  // lies wholly inside it and its label is drawn: the row of the screen
  // through the button's middle holds its light face and the dark pixels of
  // its text. Answers the page's top-left corner on the screen.
  std::pair<int, int> CheckButtons(Window page, std::initializer_list<Button> buttons) {
    EXPECT_TRUE(WaitUntil([&] {
      const XServer::Geometry g = x_->GeometryOf(page);
      return g.width == kWidth && g.height == kHeight;
    })) << "client area " << x_->GeometryOf(page).width << " by " << x_->GeometryOf(page).height;
    const auto [left, top] = x_->ScreenPosition(page);
    for (const Button& b : buttons) {
      SCOPED_TRACE(b.label);
      const auto labelDrawn = [&, left = left, top = top] {
        const XServer::Geometry g = x_->GeometryOf(page);
        if (b.left < 0 || b.top < 0 || b.left + b.width > g.width || b.top + b.height > g.height) return false;
        const int y = top + b.top + b.height / 2;
        const Screenshot shot = TakeScreenshot();
        if (left < 0 || top < 0 || y >= shot.height || left + b.left + b.width > shot.width) return false;
        int dark = 0, light = 0;
        for (int x = left + b.left + 10; x < left + b.left + b.width - 10; ++x) {
          const auto& p = shot.At(x, y);
          const int sum = p[0] + p[1] + p[2];
          dark += sum < 3 * 110;
          light += sum > 3 * 180;
        }
        return dark >= 3 && light >= 20;
      };
      EXPECT_TRUE(WaitUntil(labelDrawn)) << "no label pixels in the button's row";
    }
    return {left, top};
  }

  // Clicks the middle of the button on the page whose corner is `at`.
  void Click(std::pair<int, int> at, const Button& b) {
    ASSERT_TRUE(x_->Click(at.first + b.left + b.width / 2, at.second + b.top + b.height / 2))
        << "the X server has no XTest extension";
  }

  std::string program_;
  fs::path pose_, out_;
};

// Every page of the wizard, reached by Next from a plain start: each keeps
// the client area it is laid out for, with its buttons whole and labelled,
// and stands where the page before it stood, up to the Final Step's
// Transform and the Success! page the run leads to.
TEST_F(VarnockWindowManagerTest, EveryPageShowsItsWholeButtonsUnderTheWindowManager) {
  // Varnock's instance guard lives in the runtime folder: the sandbox's temporary folder stands in.
  const Process program = Start(program_, {}, {}, {"TERNVALE_TEST_AUTOCLOSE", "XDG_RUNTIME_DIR"});
  const Button back{"Back", 16, kButtonTop}, next{"Next", kWidth - 116, kButtonTop};

  Window page = 0;
  ASSERT_TRUE(WindowShown(program, "Getting Started", page)) << ReadFile(program.err);
  auto at = CheckButtons(page, {{"Settings", (kWidth - 100) / 2, kButtonTop}, next});
  Click(at, next);

  // Each page Next leads to, with the buttons it shows besides Back and Next.
  const auto nextPage = [&](const char* title, std::initializer_list<Button> buttons) {
    SCOPED_TRACE(title);
    Window shown = 0;
    EXPECT_TRUE(WindowShown(program, title, shown)) << ReadFile(program.err);
    if (!shown) return false;
    CheckButtons(shown, buttons);
    // (The window manager may still be moving it there.)
    EXPECT_TRUE(WaitUntil([&] { return x_->ScreenPosition(shown) == at; }))
        << "the page is not where the page before it was: at " << x_->ScreenPosition(shown).first << ","
        << x_->ScreenPosition(shown).second << ", the page before at " << at.first << "," << at.second;
    at = x_->ScreenPosition(shown);
    page = shown;
    return true;
  };

  ASSERT_TRUE(nextPage("Set Conversion", {back, next}));
  Click(at, next);

  // The source's list with its three buttons of a third of the list's width.
  const Button add{"Add", 304, 250, 96}, remove{"Remove", 400, 250, 96}, clear{"Clear", 496, 250, 96};
  ASSERT_TRUE(nextPage("Locate Source", {back, next, add, remove, clear}));
  Click(at, add);
  Window chooser = 0;
  ASSERT_TRUE(WindowShown(program, "Open", chooser)) << "no file chooser came with the keys";
  // The chooser's location line takes the path; Return opens the file.
  ASSERT_TRUE(x_->Type({XK_Control_L, XK_l}));
  ASSERT_TRUE(x_->Type({XK_Control_L, XK_a}));
  ASSERT_TRUE(TypeText(pose_.string()));
  // Return opens the file once the chooser has taken in the path; a Return
  // that came before is pressed again, only while the chooser has the keys.
  auto lastReturn = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  ASSERT_TRUE(WaitUntil([&] {
    if (!x_->GeometryOf(chooser).viewable) return x_->Active() == page;
    if (x_->Active() == chooser && std::chrono::steady_clock::now() - lastReturn > std::chrono::seconds(3)) {
      x_->Type({XK_Return});
      lastReturn = std::chrono::steady_clock::now();
    }
    return false;
  })) << "the file chooser did not give the keys back to the page";
  Click(at, next);

  const Button locate{"Locate", 462, 250, 120};
  ASSERT_TRUE(nextPage("Locate Output Folder", {back, next, locate}));
  Click(at, next);

  ASSERT_TRUE(nextPage("Output Options", {back, next}));
  Click(at, next);

  const Button transform{"Transform", kWidth - 116, kButtonTop};
  ASSERT_TRUE(nextPage("Final Step", {back, transform}));
  Click(at, transform);

  ASSERT_TRUE(nextPage("Success!", {next}));
  EXPECT_TRUE(fs::exists(out_ / "Runtime" / "Textures" / "MyConversion" / "VK-spot-Body-Color.png"))
      << ReadFile(program.err);
  x_->RequestClose(page);
  const Result r = Wait(program);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace ternvale_program
