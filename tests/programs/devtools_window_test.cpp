// The "Varnock Development Tools" page while one of its tools works, in the
// program as the user starts it (no test variables), under a window manager,
// driven by clicks and keys on the X server and read from outside: the
// screen, the window manager's lists and the files the work writes. The
// program's copy has an author's configuration whose lookup files take some
// seconds to bleed; the tool is taken from Tools > Utility Tools, the
// configuration chosen in its row, "Bleed Lookup Maps" pressed and its
// question answered. While the bleed works (some of its files written again,
// not all), the buttons keep their look (they are not shown disabled), and a
// click on one starts nothing; once it is done they look as before the press.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/QTV_VarnockTransferEngine.h"
#include "program_runner.h"
// Last: Xlib's macros would clash with the engine's names.
#include "user_session.h"

namespace ternvale_program {
namespace {

using namespace user_session;

class DevToolsWindowTest : public UserSessionTest {
 protected:
  // A configuration in authoring form whose `groups` map groups of side x
  // side texels each have a lookup file: only the first row of texels has a
  // source, so that the bleed searches its whole reach around nearly every
  // texel (some seconds a group).
  static void WriteConfiguration(const fs::path& folder, int groups, int side) {
    fs::create_directories(folder);
    std::ofstream(folder / "settings.ini") << "description Bleeding test\nsourceObj source*\ndestObj dest*\n";
    std::ofstream(folder / "SourceBleedIndices.txt") << "Skin 1\n";
    std::ofstream(folder / "DestBleedIndices.txt") << "Skin 1\n";
    std::ofstream mapGroups(folder / "DestMapGroups.txt");
    std::vector<QTV_LookupEntry> lookup(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        if (y == 0) lookup[static_cast<size_t>(y) * side + x] = {(x + 0.5f) / side, (y + 0.5f) / side, 0};
    for (int g = 0; g < groups; ++g) {
      const std::string name = "Group" + std::to_string(g);
      mapGroups << "group " << name << " " << side << " " << side << "\nmat Skin\n";
      std::ofstream(folder / ("_S2D_" + name + ".raw"), std::ios::binary)
          .write(reinterpret_cast<const char*>(lookup.data()), static_cast<std::streamsize>(lookup.size() * sizeof lookup[0]));
    }
  }
  // How long the main window keeps its place and size before it counts as
  // shown at its size: it shows at one size first, then takes another at once.
  static constexpr auto kAtRest = std::chrono::seconds(2);
  // The bleed's work: this many map groups of this side each.
  static constexpr int kGroups = 6, kSide = 2048;

  // Where the tool page's controls lie on the screen: the right panel's
  // rows, from the main window's top right corner.
  struct Page {
    explicit Page(const Place& main)
        : right(main.left + main.width), top(main.top), packageX(right - 65), packageY(top + 120),
          buttonsX(right - 180), buttonsLeft(right - 340), buttonsRight(right - 16), buttonsTop(top + 287),
          buttonsBottom(top + 382), createY(top + 344), bleedY(top + 369) {}
    int right, top, packageX, packageY, buttonsX, buttonsLeft, buttonsRight, buttonsTop, buttonsBottom, createY, bleedY;
  };
  // The screen's picture of the three buttons, and how many of its pixels
  // are the dark edge that the toolkit's theme draws along the letters of an
  // enabled button's label (a greyed label is drawn flat, in a paler grey).
  struct ButtonsLook {
    std::vector<std::array<unsigned char, 3>> pixels;
    size_t labels = 0;
  };
  ButtonsLook LookOfTheButtons(const Page& page) {
    const Screenshot shot = TakeScreenshot();
    ButtonsLook look;
    for (int y = page.buttonsTop; y < std::min(shot.height, page.buttonsBottom); ++y)
      for (int x = page.buttonsLeft; x < std::min(shot.width, page.buttonsRight); ++x) {
        const auto& c = shot.At(x, y);
        look.pixels.push_back(c);
        look.labels += std::max({c[0], c[1], c[2]}) < kLabelEdge;
      }
    return look;
  }
  // The light lines across the buttons' column, as their frames and the
  // "Utilities" separator draw them: five on the tool page, none on the
  // other tools' pages in that place.
  int FrameLines(const Page& page) {
    const Screenshot shot = TakeScreenshot();
    if (page.buttonsX >= shot.width) return 0;
    // Runs of light rows one to three pixels thick.
    int lines = 0, run = 0;
    for (int y = page.buttonsTop - 4; y < std::min(shot.height, page.buttonsBottom + 4); ++y) {
      const auto& c = shot.At(page.buttonsX, y);
      if (std::min({c[0], c[1], c[2]}) > 170) {
        ++run;
        continue;
      }
      lines += run >= 1 && run <= 3;
      run = 0;
    }
    return lines;
  }
  static constexpr int kFrameLines = 5;
  // The dark text in the field of the row "Package": the chosen
  // configuration's name, none while nothing is chosen.
  size_t ChoiceTextPixels(const Page& page) {
    const Screenshot shot = TakeScreenshot();
    size_t dark = 0;
    for (int y = page.packageY - 10; y < std::min(shot.height, page.packageY + 10); ++y)
      for (int x = page.packageX - 150; x < std::min(shot.width, page.packageX - 20); ++x)
        dark += std::max({shot.At(x, y)[0], shot.At(x, y)[1], shot.At(x, y)[2]}) < 100;
    return dark;
  }
  static constexpr size_t kChoiceText = 30;
  // The letters' dark edge on an enabled button (below some 60 grey; the
  // buttons' ground and the panel are some 90).
  static constexpr unsigned char kLabelEdge = 70;

  // The inode of each lookup file of the configuration, in the groups'
  // order: the bleed writes a file again under a temporary name that then
  // takes its place.
  static std::vector<ino_t> LookupFiles(const fs::path& folder) {
    std::vector<ino_t> out;
    for (int g = 0; g < kGroups; ++g) {
      struct stat st {};
      if (stat((folder / ("_S2D_Group" + std::to_string(g) + ".raw")).c_str(), &st) != 0) return {};
      out.push_back(st.st_ino);
    }
    return out;
  }

  // The row "Package": its list opened with a click, the configuration clicked;
  // true once the list went away again.
  bool ChooseThePackage(const Page& page) {
    const std::vector<Window> before = x_->ShownPopups();
    std::vector<Window> lists;
    hand_->MoveTo(page.packageX, page.packageY);
    if (!RepeatUntil([&] { if (NewPopups(before, 10).empty()) hand_->Click(page.packageX, page.packageY); },
                     [&] { return !(lists = NewPopups(before, 10)).empty(); })) {
      DumpScreen("package-list-not-open");
      ADD_FAILURE() << "the list of the row Package did not open";
      return false;
    }
    const Window list = lists.back();
    const XServer::Geometry g = Settled(list);
    const auto [left, top] = x_->ScreenPosition(list);
    // The configuration is the list's last row (an empty row for no choice
    // may stand above it).
    const int itemX = left + g.width / 2, itemY = top + g.height - 12;
    hand_->MoveTo(itemX, itemY);
    const auto gone = [&] { return NewPopups(before, 10).empty(); };
    if (!RepeatUntil([&] { if (!gone()) hand_->Click(itemX, itemY); }, gone)) {
      ADD_FAILURE() << "the list of the row Package stayed open";
      return false;
    }
    return true;
  }

  // The popups at least `least` pixels tall shown now that were not among `before`.
  std::vector<Window> NewPopups(const std::vector<Window>& before, int least = 60) {
    std::vector<Window> out;
    for (Window w : x_->ShownPopups())
      if (std::find(before.begin(), before.end(), w) == before.end() && x_->GeometryOf(w).height >= least)
        out.push_back(w);
    return out;
  }
  // A popup's size once it stopped changing.
  XServer::Geometry Settled(Window w) {
    XServer::Geometry g;
    WaitFor([&] {
      const XServer::Geometry now = x_->GeometryOf(w);
      const bool settled = now.width > 0 && now.width == g.width && now.height == g.height;
      g = now;
      return settled;
    });
    return g;
  }
  // Tools > Utility Tools > Varnock Development Tools, the last of its
  // menu, chosen with the mouse; true once the menus went away.
  bool OpenTheTool(const Place& main) {
    const std::vector<Window> before = x_->ShownPopups();
    std::vector<Window> menus;
    const int titleX = main.left + 170, titleY = main.top + 12;
    hand_->MoveTo(titleX, titleY);
    if (!RepeatUntil([&] { if (NewPopups(before).empty()) hand_->Click(titleX, titleY); },
                     [&] { return !(menus = NewPopups(before)).empty(); })) {
      ADD_FAILURE() << "the Tools menu did not open";
      return false;
    }
    const Window tools = menus.back();
    const XServer::Geometry g = Settled(tools);
    const auto [left, top] = x_->ScreenPosition(tools);
    // Its rows: Navigate, Selection, -, Paint, Deformation, -, Utility, Hair.
    const int itemX = left + g.width / 2, itemY = top + g.height * 3 / 4;
    hand_->MoveTo(itemX, itemY);
    if (!RepeatUntil([&] { if (NewPopups(before).size() < 2) hand_->Click(itemX, itemY); },
                     [&] { return NewPopups(before).size() >= 2; })) {
      ADD_FAILURE() << "the Utility Tools menu did not open";
      return false;
    }
    // Into it, to its last row, which is taken.
    for (KeySym key : {XK_Right, XK_End, XK_Return}) TypeHotkey({key});
    const auto until = std::chrono::steady_clock::now() + kFirstPatience;
    while (!NewPopups(before).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!NewPopups(before).empty()) {
      hand_->Keys({XK_Escape});
      hand_->Keys({XK_Escape});
      ADD_FAILURE() << "the Tools menu stayed open";
      return false;
    }
    return true;
  }
};

TEST_F(DevToolsWindowTest, TheToolButtonsKeepTheirLookWhileABleedWorksAndAClickMeanwhileStartsNothing) {
  // The program in a folder of its own, whose Varnock data folder holds the
  // author's configuration: enough lookup files that their bleed, one after
  // the other, lasts a while.
  const std::string program = InstallCopy("Data", true, true);
  const fs::path configuration = root_ / "program" / "Data" / "VarnockData" / "Bleeding";
  WriteConfiguration(configuration, kGroups, kSide);
  const std::vector<ino_t> unbled = LookupFiles(configuration);
  ASSERT_EQ(unbled.size(), static_cast<size_t>(kGroups));

  programItself_ = true;
  const Process run = Start(program, {}, {}, {"TERNVALE_TEST_AUTOCLOSE", "TERNVALE_TEST_SHOT_DUMP"});
  const Window mainWindow = WaitForActive(run, "Ternvale - ");
  ASSERT_NE(mainWindow, 0u) << ReadFile(run.err);
  // The main window at the size it takes once it shows: a window at rest
  // for a while (it first shows smaller, then takes the size its panels need).
  Place main;
  auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] {
    const Place now = PlaceOf(mainWindow);
    if (now.width != main.width || now.height != main.height || now.left != main.left || now.top != main.top)
      since = std::chrono::steady_clock::now();
    main = now;
    return std::chrono::steady_clock::now() - since > kAtRest;
  }));
  // (Chosen again when the menu took no choice, the program still settling.)

  ASSERT_TRUE(RepeatUntil([&] { OpenTheTool(main); }, [&] { return FrameLines(Page(PlaceOf(mainWindow))) >= kFrameLines; }))
      << "the tool page did not show";
  const Page page(PlaceOf(mainWindow));

  // The page drawn: its buttons' labels show, the same twice running.
  ButtonsLook idle;
  ASSERT_TRUE(WaitFor([&] {
    const ButtonsLook now = LookOfTheButtons(page);
    const bool settled = now.labels > 0 && now.pixels == idle.pixels;
    idle = now;
    return settled;
  })) << "the tool page's buttons did not show: " << idle.labels << " pixels of their labels' dark edge";
  DumpScreen("idle");

  // The configuration chosen in the row "Package": its list opened with a
  // click, its one entry clicked.
  ASSERT_TRUE(ChooseThePackage(page));

  // The page built again with the choice, and drawn: the configuration's
  // name in the row's field, the buttons' frames below it. (A press made
  // before the page is built again would name rows that went with it.)
  ASSERT_TRUE(WaitFor([&] { return ChoiceTextPixels(page) >= kChoiceText && FrameLines(page) >= kFrameLines; }))
      << "the row Package did not show the configuration: " << ChoiceTextPixels(page) << " dark pixels in its field";
  // "Bleed Lookup Maps" clicked and its question answered Yes.
  idle = LookOfTheButtons(page);
  hand_->MoveTo(page.buttonsX, page.bleedY);
  // (Clicked again while no question came: a click made while the page is
  // still being built again after the choice names rows that went with it.)
  Window question = 0;
  RepeatUntil([&] { if (!question) hand_->Click(page.buttonsX, page.bleedY); }, [&] {
    for (Window w : ShownWindowsOf(run))
      if (x_->Name(w) == "Confirm...") question = w;
    return question != 0;
  });
  question = WaitForQuestion(run);
  ASSERT_NE(question, 0u) << "no question before the bleed: " << ReadFile(run.err);
  // While the bleed works (some of the lookup files written again, not all
  // of them), the screen's picture of the buttons.
  const auto bled = [&] {
    const std::vector<ino_t> now = LookupFiles(configuration);
    size_t count = 0;
    for (size_t i = 0; i < now.size() && i < unbled.size(); ++i) count += now[i] != unbled[i];
    return count;
  };
  // Answered Yes from the keyboard (Alt+Y). The box leaves the screen only
  // once the work is done, as the program does not come back to the toolkit
  // before: the bleed's start shows in its files. (Typed again while it has
  // not started: a box still being built may take no key.)
  std::vector<ButtonsLook> working;
  bool clickedWhileWorking = false;
  auto nextAnswer = std::chrono::steady_clock::now();
  auto patience = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kFirstPatience);
  ASSERT_TRUE(WaitFor([&] {
    const size_t before = bled();
    if (before == 0) {
      if (std::chrono::steady_clock::now() > nextAnswer) {
        hand_->Keys({XK_Alt_L, XK_y});
        nextAnswer = std::chrono::steady_clock::now() + patience;
        patience *= 2;
      }
      return false;
    }
    const ButtonsLook look = LookOfTheButtons(page);
    if (bled() < static_cast<size_t>(kGroups)) working.push_back(look);
    if (working.size() == 1) {
      DumpScreen("working");
      // The button clicked again while the bleed still works.
      hand_->Click(page.buttonsX, page.bleedY);
      clickedWhileWorking = bled() < static_cast<size_t>(kGroups);
    }
    return before == static_cast<size_t>(kGroups) || !working.empty();
  })) << "the bleed did not start: " << bled() << " of " << kGroups << " lookup files written again";
  ASSERT_FALSE(working.empty()) << "the bleed ended before a look at the buttons: make its work larger";
  ASSERT_TRUE(WaitFor([&] { return bled() == static_cast<size_t>(kGroups) || !Runs(run); }))
      << bled() << " of " << kGroups << " lookup files written again";

  // Not shown disabled while it worked: the labels keep their dark edge (a
  // greyed label is drawn flat, without it).
  ASSERT_GT(idle.labels, 100u) << "no labels on the buttons before the press";
  for (const ButtonsLook& look : working)
    EXPECT_GT(look.labels * 2, idle.labels) << "the buttons looked disabled while the bleed worked: " << look.labels
                                            << " pixels of their labels' dark edge, " << idle.labels
                                            << " before the press";
  // Once it is done the buttons look as before the press,
  // the pointer off them as it was then (a button under it is drawn lit).
  hand_->MoveTo(page.buttonsX, page.packageY);
  ButtonsLook after;
  EXPECT_TRUE(WaitFor([&] {
    after = LookOfTheButtons(page);
    return after.pixels == idle.pixels;
  })) << "the buttons did not look as before the bleed: " << after.labels << " pixels of their labels' dark edge, "
      << idle.labels << " before the press";
  DumpScreen("after");

  // The click made while the bleed worked started nothing: the next box the
  // program shows is the one of the press that follows, "Create Client
  // Package" (no objects to pack), not the bleed's question again.
  EXPECT_TRUE(clickedWhileWorking) << "the bleed ended before the click made while it worked: make its work larger";
  if (clickedWhileWorking) {
    const std::vector<Window> before = ShownWindowsOf(run);
    Window box = 0;
    RepeatUntil([&] { if (!box) hand_->Click(page.buttonsX, page.createY); }, [&] {
      for (Window w : ShownWindowsOf(run))
        if (std::find(before.begin(), before.end(), w) == before.end() && x_->GeometryOf(w).width > 64) box = w;
      return box != 0;
    });
    ASSERT_NE(box, 0u) << "no box after \"Create Client Package\"";
    EXPECT_NE(x_->Name(box), "Confirm...") << "the click made while the bleed worked started another bleed";
  }

  kill(run.pid, SIGKILL);
  Wait(run);
}

}  // namespace
}  // namespace ternvale_program
