// The application shell in the running program under Xvfb: the start-up
// order, the ready signal, the busy title, the interface options and themes,
// the recovery save after a failing action and the state dump. Input goes
// through the toolkit's input simulator from the program's script seam; boxes
// are answered from TERNVALE_TEST_ANSWERS. Where keys and the wheel go is
// tested on the program itself (keys_focus_window_test.cpp); two checks of it
// stay here, as only the test build can make them: that modifiers pressed
// alone and a key after a click on a dialog's button run no action or the
// hotkey's (the program shows nothing for an action with no visible effect;
// the test build reports every action run), and that a wheel event the
// toolkit hands to a focused field while the pointer is over the canvas goes
// to the canvas (X gives a wheel step to the window under the pointer, so a
// plain run never hands one to the field).
#include <gtest/gtest.h>

#include <regex>

#include "program_runner.h"

namespace {

using namespace ternvale_program;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The reported lines that start with `prefix` (after the time stamp), in order.
std::vector<std::string> Reports(const std::string& out, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t close = line.find("] ");
    const std::string text = line.rfind("[", 0) == 0 && close != std::string::npos ? line.substr(close + 2) : line;
    if (text.rfind(prefix, 0) == 0) lines.push_back(text);
  }
  return lines;
}

// The output before and after the script's "report <mark>" line.
struct Halves {
  std::string before, after;
};
Halves SplitAtMark(const std::string& out, const std::string& mark) {
  const size_t at = out.find(mark + "\n");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << mark << " in\n" << out;
    return {out, ""};
  }
  return {out.substr(0, at), out.substr(at)};
}

std::string SettingsWith(const std::string& settings, const std::string& key, const std::string& value) {
  std::regex line("(^|\n)" + key + "\t[^\n]*");
  return std::regex_replace(settings, line, "$1" + key + "\t" + value);
}

using ShellProgramTest = ProgramTest;

TEST_F(ShellProgramTest, StartUpRunsItsStepsInOrderThenPrintsTheReadyMessages) {
  REQUIRE_DISPLAY();
  const Result r = Run(kBinDir + "/ternvale", {}, {{"TERNVALE_TEST_STARTUP_MESSAGE", "queued %d text"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  const std::vector<std::string> expected = {
      "Start-up: operating-system functions", "Start-up: single-instance test", "Start-up: exception handling",
      "Start-up: colour themes", "Start-up: locale", "Start-up: toolkit log", "Start-up: core modules",
      "Start-up: image handlers", "Start-up: modules", "Start-up: interface icons", "Start-up: windows",
      "Start-up: main window", "Start-up: ready"};
  EXPECT_EQ(Reports(r.out, "Start-up: "), expected) << r.out;
  // The first message, then the queued start-up texts as warnings, printed literally; then ready.
  const size_t running = r.out.find("Message: Running in 64 bit mode.\n");
  const size_t queued = r.out.find("Warning: queued %d text\n");
  const size_t ready = r.out.find("Ternvale ready");
  ASSERT_NE(running, std::string::npos) << r.out;
  ASSERT_NE(queued, std::string::npos) << r.out;
  EXPECT_LT(running, queued);
  EXPECT_LT(queued, ready);
}

TEST_F(ShellProgramTest, WithoutTheDataFolderTheStartEndsBeforeAnyWindowAndWithoutTheExit) {
  REQUIRE_DISPLAY();
  const std::string program = InstallCopy("", false, false);
  const Result r = Run(program, {});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Box [Error...]: " + kProperFolderText), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Start-up: core modules"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Start-up: windows"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Application exit"), std::string::npos) << "OnExit ran after a failed start";
}

TEST_F(ShellProgramTest, BusyTitleCyclesOneToFiveDotsThenNoneAndIsNotSetAgainUnchanged) {
  REQUIRE_DISPLAY();
  const Result r = RunScript("busytitle 12\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  const std::string base = "Title Ternvale - v8.0.0.0";
  std::vector<int> dots;
  for (const std::string& title : Reports(r.out, base + "-Processing")) dots.push_back(static_cast<int>(Count(title, ".")) - 3);
  ASSERT_EQ(dots.size(), 12u) << r.out;
  for (size_t i = 1; i < dots.size(); ++i) EXPECT_EQ(dots[i], (dots[i - 1] + 1) % 6) << r.out;
  // After the busy period: the plain title, set once although the handler ran twice.
  const std::vector<std::string> titles = Reports(r.out, "Title ");
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), base);
  EXPECT_NE(titles[titles.size() - 2], base) << "an unchanged title was set again";
}

TEST_F(ShellProgramTest, TheSixInterfaceOptionsRoundTripThroughTheSettingsFile) {
  REQUIRE_DISPLAY();
  Result r = RunScript(
      "options\noption doPromptforHotkeyAssignment 0\noption showHoverHints 0\noption canToggleLeftPanel 0\n"
      "option canToggleRightPanel 0\noption canToggleTopPanel 0\noption canToggleBottomPanel 0\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  EXPECT_EQ(Reports(r.out, "Options"), std::vector<std::string>{"Options 1 1 1 1 1 1"}) << r.out;
  r = RunScript("options\noption showHoverHints 1\noption canToggleTopPanel 1\n");
  EXPECT_EQ(Reports(r.out, "Options"), std::vector<std::string>{"Options 0 0 0 0 0 0"}) << r.out;
  r = RunScript("options\n");
  EXPECT_EQ(Reports(r.out, "Options"), std::vector<std::string>{"Options 0 1 0 0 1 0"}) << r.out;
}

TEST_F(ShellProgramTest, ThemesTheDefaultAFallBackAndAChoiceForTheNextStart) {
  REQUIRE_DISPLAY();
  const std::string dark =
      "panel 90,90,100 caption 70,70,90 entry 190,190,200 window 90,90,100 engine 180,180,190 140,140,160 "
      "180,180,190 140,140,160";
  // No settings file: theme 3 on the windows and in the engine.
  Result r = RunScript("themeinfo\n");
  EXPECT_EQ(Reports(r.out, "Theme"), std::vector<std::string>{"Theme chosen 3 current 3 " + dark}) << r.out;

  // An unknown theme falls back to 3, which the next save writes.
  const std::string settings = ReadFile(SettingsFile());
  ASSERT_NE(settings.find("colorTheme\t3"), std::string::npos) << settings;
  std::ofstream(SettingsFile()) << SettingsWith(settings, "colorTheme", "7");
  r = RunScript("themeinfo\n");
  EXPECT_EQ(Reports(r.out, "Theme"), std::vector<std::string>{"Theme chosen 3 current 3 " + dark}) << r.out;
  EXPECT_NE(ReadFile(SettingsFile()).find("colorTheme\t3"), std::string::npos);

  // Choosing "Light" saves 1 and asks for a restart; nothing is recoloured now.
  r = RunScript("theme 1\nthemeinfo\n");
  EXPECT_NE(r.out.find("Warning: Please restart the application for the changes to take effect\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(Reports(r.out, "Theme"), std::vector<std::string>{"Theme chosen 1 current 3 " + dark}) << r.out;
  EXPECT_NE(ReadFile(SettingsFile()).find("colorTheme\t1"), std::string::npos);
  r = RunScript("themeinfo\n");
  EXPECT_EQ(Reports(r.out, "Theme"),
            std::vector<std::string>{"Theme chosen 1 current 1 panel 235,235,255 caption 200,200,255 entry 255,255,255 "
                                     "window 235,235,255 engine 255,255,255 220,220,230 255,255,255 220,220,230"})
      << r.out;
}

// After a click on a dialog's button the keys are parked, and G there is its
// hotkey (lighting), not text of the dialog's field; modifiers pressed alone
// on the main window run no action.
TEST_F(ShellProgramTest, AClickOnADialogsButtonParksTheKeysAndModifiersAloneRunNoAction) {
  REQUIRE_DISPLAY();
  const Result r = RunScript(
      "dialog\nwaitfor mapped\nfocus dialogtext\nwaitinput\nclick\nwaitinput\nkey G\nwaitinput\nprint dialogtext\n"
      "report mark-clicked\nfocus main\nwaitinput\nkey SHIFT\nkey CONTROL\nkey ALT\nwaitinput\nreport mark-modifiers\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  const std::string lighting = "Action SetViewportShadingOption_UseLighting";
  const size_t clicked = r.out.find("mark-clicked\n"), modifiers = r.out.find("mark-modifiers\n");
  ASSERT_NE(modifiers, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Button clicked"), std::string::npos);
  // The hotkey's action rebuilds the shown dialog window, so its field may be new: never "g".
  EXPECT_EQ(Reports(r.out, "Dialog text"), std::vector<std::string>{"Dialog text: "}) << r.out;
  EXPECT_EQ(Count(r.out.substr(0, clicked), lighting), 1u) << r.out;
  EXPECT_EQ(Count(r.out.substr(clicked, modifiers - clicked), "Action "), 0u) << r.out;
}

// A click on a dialog's button lands once the dialog is at rest where the X
// server shows it, and is reported done once the button took it: the script
// dialog moving on its own after it showed (as a window manager that places
// a new window late moves it) is clicked once, on its button, with no second
// try, through the plain click step and through the dialog button press.
TEST_F(ShellProgramTest, AClickWaitsUntilTheDialogIsAtRestAndIsDoneOnceTheButtonTookIt) {
  REQUIRE_DISPLAY();
  const struct {
    const char* step;
    int moves;
    const char* done;
  } cases[] = {
      {"click", 0, "Clicked the dialog's button done"}, {"click", 4, "Clicked the dialog's button done"},
      {"click", 12, "Clicked the dialog's button done"}, {"press Button", 0, "Pressed Button done"},
      {"press Button", 12, "Pressed Button done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " after " + std::to_string(c.moves) + " moves");
    const Result r = RunScript("dialog\nwaitfor mapped\ndrift " + std::to_string(c.moves) + "\n" + c.step +
                               "\nwaitinput\nreport mark-after\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" again"), std::string::npos) << r.out;
    const size_t after = r.out.find("mark-after\n");
    ASSERT_NE(after, std::string::npos) << r.out;
    EXPECT_EQ(Count(r.out.substr(0, after), c.done), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "Button clicked"), 1u) << r.out;
  }
}

// A program panel with two children in the main window: two interface
// updates in one handler freeze it once (one thaw frees it), a worker's
// freeze changes nothing, an update while the repaint tick rests is thawed
// by the tick it wakes, and staged children hide at once and die on the next
// pump tick with no mouse button held.
TEST_F(ShellProgramTest, TheFreezeCycleFreezesOnceAndStagedWindowsDieOnTheNextFreeTick) {
  REQUIRE_DISPLAY();
  const Result r = RunScript(
      "panel\nwaitsettled\nupdatetwice\nfreezethread\nwaitfor resting\nupdate\nwaitfor thawed\nfrozen\n"
      "stage\nalive\nwaitfor gone\nalive\n"
      // The time with the button held is what is tested: pump ticks pass
      // meanwhile (one every 200 ms), and the staged children outlive them.
      "panel\nwaitsettled\npointer panel\nmousedown\nstage\nwait 700\nalive\nmouseup\nwaitfor gone\nalive\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  EXPECT_EQ(Reports(r.out, "Frozen"),
            (std::vector<std::string>{"Frozen after two updates: 1", "Frozen after one thaw: 0", "Frozen from a worker: 0 0",
                                      "Frozen after an update: 1", "Frozen: 0"}))
      << r.out;
  EXPECT_EQ(Reports(r.out, "Staged"), (std::vector<std::string>{"Staged, shown: 0", "Staged, shown: 0"})) << r.out;
  // Free button: gone after a tick. Held button: kept until it is released.
  EXPECT_EQ(Reports(r.out, "Alive"),
            (std::vector<std::string>{"Alive: 2", "Alive: 0", "Alive: 2", "Alive: 0"}))
      << r.out;
}

// A wheel event the toolkit gives a dialog's focused text field goes to the
// canvas while the pointer is over it; elsewhere the field gets it.
TEST_F(ShellProgramTest, AWheelEventGivenToAFocusedFieldGoesToTheCanvasUnderThePointer) {
  REQUIRE_DISPLAY();
  const Result r = RunScript(
      "dialog\nwaitfor mapped\nfocus dialogtext\nwaitinput\npointer canvas\nwaitinput\nwheel\nreport mark-canvas\n"
      "focus dialogtext\nwaitinput\nwheel\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  const Halves canvas = SplitAtMark(r.out, "mark-canvas");
  EXPECT_NE(canvas.before.find("Wheel processed: 1"), std::string::npos) << r.out;
  EXPECT_EQ(canvas.before.find("Wheel reached the text field"), std::string::npos) << r.out;
  EXPECT_NE(canvas.after.find("Wheel reached the text field"), std::string::npos) << r.out;
}

// The menu frame: 550 x 460, centred over the main window when it first
// shows; made again while shown, the new one shows (centred too, being a new
// frame) and the old one is staged for deletion.
TEST_F(ShellProgramTest, TheMenuFrameShowsCentredOverTheMainWindowAndIsReplacedShown) {
  REQUIRE_DISPLAY();
  const Result r = RunScript(
      "showmenuframe\nwaitwindow menu frame\nmenuframe\nrecreatewindows\nwaitwindow menu frame\nmenuframe\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  const std::vector<std::string> frames = Reports(r.out, "Menu frame");
  ASSERT_EQ(frames.size(), 2u) << r.out;
  const std::regex form(
      "Menu frame (\\S+) at \\+(-?\\d+)\\+(-?\\d+) size 550x460 shown ([01]) main at ([-+]\\d+)([-+]\\d+) size "
      "(\\d+)x(\\d+)");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(frames[0], first, form)) << frames[0];
  ASSERT_TRUE(std::regex_match(frames[1], second, form)) << frames[1];
  for (const std::smatch* m : {&first, &second}) {
    const auto at = [&](int i) { return std::stoi((*m)[i].str()); };
    EXPECT_EQ((*m)[4], "1") << m->str();
    EXPECT_EQ(at(2), at(5) + (at(7) - 550) / 2) << m->str();
    EXPECT_EQ(at(3), at(6) + (at(8) - 460) / 2) << m->str();
  }
  EXPECT_NE(first[1], second[1]) << "the menu frame was not made again";
  EXPECT_NE(r.out.find("Windows made again, staged: 1"), std::string::npos) << r.out;
}

// Every slot the interface-update and toolkit events call is filled once the
// windows exist, and again after the windows are made anew.
TEST_F(ShellProgramTest, NoInterfaceSlotIsLeftEmptyAfterStartUp) {
  REQUIRE_DISPLAY();
  const Result r = RunScript("slots\nrecreatewindows\nwaitsettled\nslots\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  EXPECT_EQ(Reports(r.out, "Interface slots empty: "),
            (std::vector<std::string>{"Interface slots empty: none", "Interface slots empty: none"}))
      << r.out;
}

TEST_F(ShellProgramTest, EscapeCancelsAnArmedAssignment) {
  REQUIRE_DISPLAY();
  const Result r = RunScript("focus main\nwaitinput\narm UseLighting\nkey ESCAPE\nwaitinput\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Box [Message...]: Hotkey assignment cancelled\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Warning: Hotkey assignment cancelled\n"), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.out, "Action "), 0u) << r.out;
  EXPECT_FALSE(fs::exists(SettingsFile().parent_path() / "Hotkeys.ini"));
}

// The repeat gate: two presses 30 ms apart run the action once, two 80 ms
// apart twice: F5 (RefreshAllViewports) and G
// (SetViewportShadingOption_UseLighting) through the same gate. Each pair's
// second press comes to the gate at its stated time after the first (the
// script hands the gap to the gate), however long the first one's action took.
TEST_F(ShellProgramTest, TwoPressesWithinTheRepeatGateRunTheirActionOnce) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* key;
    const char* action;
  };
  for (const Case& c : {Case{"F5", "RefreshAllViewports"}, Case{"G", "SetViewportShadingOption_UseLighting"}}) {
    SCOPED_TRACE(c.key);
    const std::string key(c.key);
    const Result r = RunScript("focus main\nwaitinput\nkeypair " + key + " 30\nwaitinput\nreport mark-between\nkeypair " +
                               key + " 80\nwaitinput\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
    const std::string ran = std::string("Action ") + c.action + " ran";
    EXPECT_EQ(r.out.find(std::string("Action ") + c.action + " unknown"), std::string::npos) << r.out;
    const Halves between = SplitAtMark(r.out, "mark-between");
    EXPECT_EQ(Count(between.before, ran), 1u) << r.out;
    EXPECT_EQ(Count(between.after, ran), 2u) << r.out;
  }
}

TEST_F(ShellProgramTest, AFailingActionOffersTheRecoverySaveAndEndsWithAnErrorCode) {
  REQUIRE_DISPLAY();
  const std::string ask = "Box [Confirm...]: An error occurred and the program must terminate. Would you like to "
                          "attempt to save the project now?";
  const std::string cancel = "Box [Confirm...]: Are you sure that you want to cancel saving the project? \n";
  struct Case {
    const char* answers;
    bool saves;
  };
  for (const Case& c : {Case{"Ok", true}, Case{"Cancel,No", true}, Case{"Cancel,Yes", false}}) {
    SCOPED_TRACE(c.answers);
    // A recovery file of an earlier run: a save replaces it, a cancelled one leaves it.
    std::ofstream(DocumentsFolder() / "Ternvale-Recovery.ternvale") << "earlier";
    // The program ends in the failure's dialogue; the wait after it is only a
    // limit, long enough for a slow machine, past which it did not end.
    const Result r =
        RunScript("waitsettled\nthrow\nwait 60000\nreport still running\n", {{"TERNVALE_TEST_ANSWERS", c.answers}});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out.find("still running"), std::string::npos) << r.out;
    EXPECT_EQ(Count(r.err, ask), 1u) << r.err;
    EXPECT_EQ(Count(r.err, cancel), std::string(c.answers).find("Cancel") == 0 ? 1u : 0u) << r.err;
    EXPECT_NE(r.out.find("Logger free during recovery"), std::string::npos) << r.out;
    const std::string report = (DocumentsFolder() / "Ternvale-Log.txt").string();
    if (c.saves) {
      // The project is saved and replaces the earlier recovery file.
      EXPECT_EQ(r.out.find("Error saving the project"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Saved the project"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("Box [Error...]: The following error occured...\n\nscripted failure\n\n"), std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find(report), std::string::npos);
    } else {
      EXPECT_EQ(r.out.find("Error saving the project"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("Box [Error...]: And an error report file has been saved as...\n\n" + report), std::string::npos)
          << r.err;
    }
    const std::string recovery = ReadFile(DocumentsFolder() / "Ternvale-Recovery.ternvale");
    if (c.saves)
      EXPECT_EQ(recovery.rfind("Ternvale-8.0 Project File\n", 0), 0u) << recovery.substr(0, 200);
    else
      EXPECT_EQ(recovery, "earlier");
    EXPECT_FALSE(fs::exists(DocumentsFolder() / "Ternvale-Recovery.ternvale.saving"));
  }
}

// A second action failing while the first failure's recovery box is up adds
// nothing: no second dialogue, no second report in the log, one end with an
// error code after the first dialogue's last box.
TEST_F(ShellProgramTest, ASecondFailureDuringTheRecoveryDialogueAddsNothing) {
  REQUIRE_DISPLAY();
  // As above: the wait after the failure is a limit past which the program did not end.
  const Result r =
      RunScript("waitsettled\nthrow\nwait 60000\nreport still running\n", {{"TERNVALE_TEST_ANSWERS", "Throw,Ok"}});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.out.find("still running"), std::string::npos) << r.out;
  // The second failure did happen, inside the first box, and came back to it.
  const Halves second = SplitAtMark(r.out, "Failing again while a box is up");
  EXPECT_NE(second.after.find("The second failure returned"), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.out, "Recovery save offered"), 1u) << r.out;
  EXPECT_EQ(Count(r.err, "Box [Confirm...]: An error occurred and the program must terminate."), 1u) << r.err;
  EXPECT_EQ(Count(r.err, "Box [Error...]: "), 1u) << r.err;
  EXPECT_NE(r.err.find("Box [Error...]: The following error occured...\n\nscripted failure\n\n"), std::string::npos)
      << r.err;
  const std::string log = DecodeLog(ReadFile(LogFile()));
  EXPECT_EQ(Count(log, "Exception: "), 1u) << log;
  EXPECT_NE(log.find("Exception: scripted failure\n"), std::string::npos) << log;
}

TEST_F(ShellProgramTest, HoldingF9WritesTheLogTailAgainAtEachPoll) {
  REQUIRE_DISPLAY();
  // The times are what is tested: the key is held over several of the
  // dump's polls, and after its release several polls pass without a dump.
  const Result r =
      RunScript("focus main\nwaitinput\nkeydown F9\nwait 400\nkeyup F9\nwaitinput\nreport mark-released\nwait 300\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  const fs::path dump = DocumentsFolder() / "SendMeToTernvale.txt";
  const std::string warning = "Warning: Please send the following file to Ternvale for inspection\n" + dump.string();
  const Halves released = SplitAtMark(r.out, "mark-released");
  EXPECT_GE(Count(released.before, warning), 3u) << r.out;
  EXPECT_EQ(Count(released.after, warning), 0u) << "dumps went on after the key was released";
  const std::string text = ReadFile(dump);
  ASSERT_GE(text.size(), 9u);
  EXPECT_LE(text.size(), 10009u);
  EXPECT_EQ(text.substr(text.size() - 9), "\nEND_LOG\n");
}

// A selection-preset hotkey: K, armed for ApplySelectionPresets while the
// preset "Ring" is highlighted, binds that preset by name; pressed later it
// highlights the preset and adds its selection back. After a restart, in a
// scene without that preset, the key only warns.
TEST_F(ShellProgramTest, ASelectionPresetHotkeyAppliesItsPresetByName) {
  REQUIRE_DISPLAY();
  const fs::path quad = root_ / "quad.obj";
  std::ofstream(quad) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
  const auto run = [&](const std::string& script) {
    const fs::path file = root_ / "selection-script.txt";
    // The quad comes in through the import window; the main window then takes
    // the keys again as after a click into it.
    std::ofstream(file) << kPressImportOK << script;
    return Run(kBinDir + "/ternvale", {quad.string()}, {{"TERNVALE_TEST_SCRIPT", file.string()}});
  };
  Result r = run(
      "focus main\nwaitinput\nselection all\nselection preset Ring\nselection count\n"
      "arm ApplySelectionPresets\nkey K\nwaitinput\nselection clear\nselection unhighlight\nselection count\n"
      "report mark-pressed\nfocus main\nwaitinput\nkey K\nwaitinput\nselection count\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  EXPECT_EQ(Reports(r.out, "Selected vertices"),
            (std::vector<std::string>{"Selected vertices: 4, highlighted presets: 1",
                                      "Selected vertices: 0, highlighted presets: 0",
                                      "Selected vertices: 4, highlighted presets: 1"}))
      << r.out;
  const Halves pressed = SplitAtMark(r.out, "mark-pressed");
  EXPECT_EQ(Count(pressed.before, "Action ApplySelectionPresets"), 0u) << "the armed press only binds";
  EXPECT_EQ(Count(pressed.after, "Action ApplySelectionPresets ran"), 1u) << r.out;
  EXPECT_NE(pressed.after.find("Message: Apply Selection(s)\n"), std::string::npos) << r.out;
  const std::string hotkeys = ReadFile(SettingsFile().parent_path() / "Hotkeys.ini");
  EXPECT_NE(hotkeys.find("ApplySelectionPresets"), std::string::npos) << hotkeys;
  EXPECT_NE(hotkeys.find("Ring"), std::string::npos) << hotkeys;

  r = run("focus main\nwaitinput\nkey K\nwaitinput\nselection count\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Warning: The preset named 'Ring' does not exist in this project\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(Count(r.out, "Action ApplySelectionPresets"), 0u) << r.out;
  EXPECT_EQ(Reports(r.out, "Selected vertices"),
            (std::vector<std::string>{"Selected vertices: 0, highlighted presets: 0"}))
      << r.out;
}

}  // namespace
