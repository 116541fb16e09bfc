// The operating-system service object: line reports, boxes and their frame,
// the busy indicator, key states and the small system calls.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/QTV_OS.h"
#include "qtv_os_script.h"

namespace {

// What the recording handlers received, as "slot:text".
std::vector<std::string> g_lines;
// Each recording handler puts its own slot name before the text, so comparing g_lines as a whole
// checks the routing, the order and the absence of extra calls together. The vector has no lock,
// so these handlers suit single-threaded tests.
void OnMessage(const QTV_String& t) { g_lines.push_back(std::string("message:") + t.GetData()); }
void OnWarning(const QTV_String& t) { g_lines.push_back(std::string("warning:") + t.GetData()); }
void OnRepeatMessage(const QTV_String& t) { g_lines.push_back(std::string("repeat-message:") + t.GetData()); }
void OnRepeatWarning(const QTV_String& t) { g_lines.push_back(std::string("repeat-warning:") + t.GetData()); }
void OnHint(const QTV_String& t) { g_lines.push_back(std::string("hint:") + t.GetData()); }

// The slots belong to QTV_OS itself and outlast a test, so whatever a test sets must be emptied
// again. The repeated-warning slot is the one set through SetRepeatHandler, although that name
// does not mention warnings.
void ClearLineSlots() {
  QTV_OS::SetMessageHandler(nullptr);
  QTV_OS::SetWarningHandler(nullptr);
  QTV_OS::SetRepeatMessageHandler(nullptr);
  QTV_OS::SetRepeatHandler(nullptr);
  QTV_OS::SetHintHandler(nullptr);
}

// Starts each test with all five line slots recording and the last text known, so a test only has
// to empty the slot whose absence it examines.
class OSLineReports : public testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    QTV_OS::SetMessageHandler(&OnMessage);
    QTV_OS::SetWarningHandler(&OnWarning);
    QTV_OS::SetRepeatMessageHandler(&OnRepeatMessage);
    QTV_OS::SetRepeatHandler(&OnRepeatWarning);
    QTV_OS::SetHintHandler(&OnHint);
    // This has to follow SetMessageHandler: a message printed with an empty slot does not change
    // the last text.
    QTV_OS::PrintMessage("line reports start");  // a known last text
    // The starting message went through OnMessage as well, so its entry is removed before the test
    // body runs.
    g_lines.clear();
  }
  void TearDown() override { ClearLineSlots(); }
};

TEST_F(OSLineReports, MessageWithoutHandlerLeavesLastTextSoTheNextNoRepeatShows) {
  QTV_OS::SetMessageHandler(nullptr);
  QTV_OS::PrintMessage("Loading scene");
  EXPECT_STREQ(QTV_OS::GetLastText().GetData(), "line reports start");
  QTV_OS::SetMessageHandler(&OnMessage);
  // Had the unhandled message above been stored as the last text, this call would count as a
  // repeat and arrive as "repeat-message:".
  QTV_OS::PrintMessageNoRepeat("Loading scene");
  EXPECT_EQ(g_lines, (std::vector<std::string>{"message:Loading scene"}));
  EXPECT_STREQ(QTV_OS::GetLastText().GetData(), "Loading scene");
}

TEST_F(OSLineReports, NoRepeatComparesWithoutCaseAcrossMessagesAndWarnings) {
  QTV_OS::PrintMessageNoRepeat("Saved project");
  QTV_OS::PrintMessageNoRepeat("SAVED PROJECT");     // same without case: repeat
  QTV_OS::PrintWarning("Low memory");
  // Messages and warnings share one last text. The slot is chosen by the kind of the new call, not
  // of the stored text, so this repeat of a warning goes to the repeat-message handler.
  QTV_OS::PrintMessageNoRepeat("Low memory");         // equals the last warning
  QTV_OS::PrintWarningNoRepeat("low MEMORY");         // still the last text
  QTV_OS::PrintWarningNoRepeat("Other");
  EXPECT_EQ(g_lines, (std::vector<std::string>{"message:Saved project", "repeat-message:SAVED PROJECT",
                                               "warning:Low memory", "repeat-message:Low memory",
                                               "repeat-warning:low MEMORY", "warning:Other"}));
  EXPECT_STREQ(QTV_OS::GetLastText().GetData(), "Other");
}

TEST_F(OSLineReports, RepeatWithoutRepeatHandlerIsDropped) {
  QTV_OS::SetRepeatMessageHandler(nullptr);
  QTV_OS::PrintMessageNoRepeat("once");
  // With the repeat slot empty the second call does not fall back to the main message handler, so
  // one entry remains.
  QTV_OS::PrintMessageNoRepeat("once");
  EXPECT_EQ(g_lines, (std::vector<std::string>{"message:once"}));
}

TEST_F(OSLineReports, NoRepeatWithoutMainHandlerCallsNothing) {
  QTV_OS::SetWarningHandler(nullptr);
  QTV_OS::PrintWarning("line reports start");
  // The text equals the last text left by SetUp and the repeat-warning handler is still set, yet
  // nothing is recorded: an empty main slot silences the repeat slot too.
  QTV_OS::PrintWarningNoRepeat("line reports start");
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(OSLineReports, HintNeverTouchesLastText) {
  QTV_OS::PrintHint("Hold Shift to smooth");
  EXPECT_EQ(g_lines, (std::vector<std::string>{"hint:Hold Shift to smooth"}));
  EXPECT_STREQ(QTV_OS::GetLastText().GetData(), "line reports start");
  // If the hint had become the last text, this message would be taken for a repeat and recorded as
  // "repeat-message:".
  QTV_OS::PrintMessageNoRepeat("Hold Shift to smooth");
  EXPECT_EQ(g_lines.back(), "message:Hold Shift to smooth");
}

TEST_F(OSLineReports, WorkersMayReportConcurrently) {
  // The recording handlers would append to g_lines from several threads at once. With all slots
  // empty but the message slot set below, repeats are dropped and a main call touches nothing but
  // the atomic counter.
  ClearLineSlots();
  // Static so that the lambda can use it without a capture; it then keeps its value when the test
  // is repeated in one process, hence the reset.
  static std::atomic<int> count{0};
  count = 0;
  QTV_OS::SetMessageHandler([](const QTV_String&) { ++count; });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([t] {
      // Workers 0 and 2 send one text and workers 1 and 3 the other, so whether a call is a repeat
      // depends on how the threads interleave.
      for (int i = 0; i < 200; ++i) QTV_OS::PrintMessageNoRepeat(t % 2 ? "odd worker" : "even worker");
    });
  for (auto& w : workers) w.join();
  // The exact count varies from run to run. One call is certain, because the first text to arrive
  // differs from "line reports start".
  EXPECT_GE(count.load(), 1);
  std::string last = QTV_OS::GetLastText().GetData();
  // The last text must be one of the two complete texts, not a mixture of two concurrent writes.
  EXPECT_TRUE(last == "odd worker" || last == "even worker") << last;
}

// ---- Boxes ----

struct BoxCase {
  const char* name;
  // What the box handler returns; zero stands for a box closed without a button.
  long answer;
  long expectedStyle;
  const char* expectedCaption;
  // Minus one marks the boxes that return nothing, as RunBox reports them.
  int expectedResult;  // bool results as 0/1
};

// Calls the box a table row names and brings its result to an int. The comma expressions run a
// void call and then yield -1. Any name not compared here ends in ConfirmYesNoCancel, so a new row
// for another box needs its own line.
int RunBox(const std::string& name, const char* text) {
  if (name == "ShowError") return QTV_OS::ShowError(text), -1;
  if (name == "ShowMessage") return QTV_OS::ShowMessage(text), -1;
  if (name == "ConfirmOkCancel") return QTV_OS::ConfirmOkCancel(text);
  if (name == "ConfirmYesNo(true)") return QTV_OS::ConfirmYesNo(true, text);
  if (name == "ConfirmYesNo(false)") return QTV_OS::ConfirmYesNo(false, text);
  if (name == "Confirm") return QTV_OS::Confirm(text);
  return QTV_OS::ConfirmYesNoCancel(text);
}

TEST(OSBoxes, EachBoxHasItsCaptionStyleAndResult) {
  using namespace QTV_Box;
  // Confirm expects the same as ConfirmYesNo(false): both add NoDefault, which ConfirmYesNo(true)
  // leaves out. The three-way box gives 0 for Yes, 1 for No and 2 for Cancel, so its result must
  // not be read as a bool: Yes would be false.
  const BoxCase cases[] = {
      {"ShowError", Ok, Ok | IconExclamation, "Error...", -1},
      {"ShowMessage", Ok, Ok, "Message...", -1},
      {"ConfirmOkCancel", Ok, Ok | Cancel | IconExclamation, "Confirm...", 1},
      {"ConfirmOkCancel", Cancel, Ok | Cancel | IconExclamation, "Confirm...", 0},
      {"ConfirmYesNo(true)", Yes, YesNo | IconExclamation, "Confirm...", 1},
      {"ConfirmYesNo(false)", Yes, YesNo | IconExclamation | NoDefault, "Confirm...", 1},
      {"ConfirmYesNo(false)", No, YesNo | IconExclamation | NoDefault, "Confirm...", 0},
      {"Confirm", Yes, YesNo | IconExclamation | NoDefault, "Confirm...", 1},
      {"Confirm", 0, YesNo | IconExclamation | NoDefault, "Confirm...", 0},
      {"ConfirmYesNoCancel", Yes, YesNo | Cancel | IconExclamation, "Confirm...", 0},
      {"ConfirmYesNoCancel", No, YesNo | Cancel | IconExclamation, "Confirm...", 1},
      {"ConfirmYesNoCancel", Cancel, YesNo | Cancel | IconExclamation, "Confirm...", 2},
      {"ConfirmYesNoCancel", 0, YesNo | Cancel | IconExclamation, "Confirm...", 2},  // box closed
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " answered " + std::to_string(c.answer));
    // A new script for each row, so that the size check below sees this row's box alone.
    QTV_OSScript script;
    script.QueueBoxAnswers({c.answer});
    EXPECT_EQ(RunBox(c.name, "Overwrite the file?"), c.expectedResult);
    auto boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.expectedCaption);
    EXPECT_EQ(boxes[0].text, "Overwrite the file?");
    EXPECT_EQ(boxes[0].style, c.expectedStyle);
  }
}

TEST(OSBoxes, ScriptWithoutQueuedAnswersGivesTheCautiousOne) {
  QTV_OSScript script;
  EXPECT_FALSE(QTV_OS::Confirm("a"));
  EXPECT_FALSE(QTV_OS::ConfirmOkCancel("b"));
  // Two is the Cancel result, the same as for a closed box.
  EXPECT_EQ(QTV_OS::ConfirmYesNoCancel("c"), 2);
  EXPECT_EQ(script.Boxes().size(), 3u);
}

TEST(OSBoxes, WithoutBoxHandlerConfirmationsDeclineAndErrorsGoToStandardError) {
  // The case needs an empty box slot; with a handler left by another test, the calls below would
  // go there instead.
  ASSERT_EQ(QTV_OS::GetBoxHandler(), nullptr);
  EXPECT_FALSE(QTV_OS::Confirm("x"));
  EXPECT_FALSE(QTV_OS::ConfirmOkCancel("x"));
  EXPECT_EQ(QTV_OS::ConfirmYesNoCancel("x"), 2);
  testing::internal::CaptureStderr();
  QTV_OS::ShowError("Cannot read the settings");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot read the settings"), std::string::npos) << err;
}

// The order in which the frame's parts ran. It is at namespace scope so that lambdas without
// captures can append to it.
std::vector<std::string> g_frame;

// The expected order is nested: the progress pause is outermost, the hooks lie inside it and the
// box is in the middle. The closing half must also run when the handler throws, or progress would
// stay paused after the error.
TEST(OSBoxes, FrameRunsHooksAndProgressPauseAroundTheBoxEvenWhenItThrows) {
  g_frame.clear();
  QTV_OS::SetBeforeBoxHook([] { g_frame.push_back("before"); });
  QTV_OS::SetAfterBoxHook([] { g_frame.push_back("after"); });
  QTV_OS::SetProgressPauseHandlers([] { g_frame.push_back("pause"); }, [] { g_frame.push_back("resume"); });
  QTV_OS::SetBoxHandler([](const QTV_String&, const char*, long) -> long {
    g_frame.push_back("box");
    return QTV_Box::Yes;
  });
  EXPECT_TRUE(QTV_OS::Confirm("sure?"));
  EXPECT_EQ(g_frame, (std::vector<std::string>{"pause", "before", "box", "after", "resume"}));

  g_frame.clear();
  // This handler throws before recording anything, so "box" is missing from the second expected
  // list while "after" and "resume" are still there.
  QTV_OS::SetBoxHandler([](const QTV_String&, const char*, long) -> long { throw std::runtime_error("toolkit"); });
  EXPECT_THROW(QTV_OS::ShowMessage("m"), std::runtime_error);
  EXPECT_EQ(g_frame, (std::vector<std::string>{"pause", "before", "after", "resume"}));

  // The slots outlast the test, and the test without a box handler asserts that this one is empty.
  QTV_OS::SetBoxHandler(nullptr);
  QTV_OS::SetBeforeBoxHook(nullptr);
  QTV_OS::SetAfterBoxHook(nullptr);
  QTV_OS::SetProgressPauseHandlers(nullptr, nullptr);
}

TEST(OSBoxes, OffTheInterfaceThreadBoxesAnswerAtOnceWithoutHooks) {
  QTV_OSScript script;
  // These answers would show a box that wrongly reached the script: the worker's three
  // confirmations would then give 0, true and true instead of 2, false and false. The first Yes is
  // also what the later Confirm on this thread takes.
  script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes, QTV_Box::Ok});
  static int hooks = 0;
  hooks = 0;
  QTV_OS::SetBeforeBoxHook([] { ++hooks; });
  // Registered before the worker starts, so that the worker is already off the interface thread at
  // its first call.
  QTV_OS::SetInterfaceThread(std::this_thread::get_id());
  int yesNoCancel = -1;
  // The starting values are the opposite of what is expected, so a result that was not written
  // fails the checks.
  bool yesNo = true, okCancel = true;
  std::thread worker([&] {
    EXPECT_TRUE(QTV_OS::IsOffInterfaceThread());
    yesNoCancel = QTV_OS::ConfirmYesNoCancel("x");
    yesNo = QTV_OS::ConfirmYesNo(true, "x");
    okCancel = QTV_OS::ConfirmOkCancel("x");
    QTV_OS::ShowError("x");
  });
  worker.join();
  EXPECT_FALSE(QTV_OS::IsOffInterfaceThread());
  EXPECT_TRUE(QTV_OS::Confirm("on the interface thread"));
  // A default-constructed id names no thread, so this takes the registration back for the tests
  // that follow.
  QTV_OS::SetInterfaceThread(std::thread::id());
  QTV_OS::SetBeforeBoxHook(nullptr);
  EXPECT_EQ(yesNoCancel, 2);
  EXPECT_FALSE(yesNo);
  EXPECT_FALSE(okCancel);
  // The worker made four calls and none was recorded; the single box and the single hook call
  // belong to the Confirm made on the interface thread.
  EXPECT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(hooks, 1);
}

// ---- Busy indicator ----

double g_now = 0.0;
int g_busyCalls = 0;

// Replaces the busy clock with g_now, so tests move time by assignment and need no sleeping, and
// counts handler calls in g_busyCalls.
class OSBusy : public testing::Test {
 protected:
  void SetUp() override {
    g_now = 100.0;
    g_busyCalls = 0;
    QTV_OS::SetBusyClock([] { return g_now; });
    QTV_OS::SetBusyHandler([] { ++g_busyCalls; });
    // Ends a busy state that an earlier test may have left. Such a stop calls the handler, which
    // is why the counter is reset once more afterwards.
    QTV_OS::StopBusy();
    g_busyCalls = 0;
  }
  void TearDown() override {
    // Emptied before StopBusy, so that ending a test which is still busy does not reach the
    // counting handler.
    QTV_OS::SetBusyHandler(nullptr);
    QTV_OS::StopBusy();
    QTV_OS::SetBusyClock(nullptr);
  }
};

// Busy starts at 100.0. At 100.4 it is too early; at 100.5 exactly half a second has passed, which
// is enough. 100.9 lies only 0.4 after that call, and 101.0 is due again. 100.5 and 101.0 are
// exact in binary, so the boundary does not depend on rounding.
TEST_F(OSBusy, UpdateCallsTheHandlerAtMostEveryHalfSecond) {
  QTV_OS::StartBusy();
  EXPECT_TRUE(QTV_OS::IsBusy());
  g_now = 100.4;
  QTV_OS::UpdateBusy();
  EXPECT_EQ(g_busyCalls, 0);
  g_now = 100.5;
  QTV_OS::UpdateBusy();
  EXPECT_EQ(g_busyCalls, 1);
  g_now = 100.9;
  QTV_OS::UpdateBusy();
  EXPECT_EQ(g_busyCalls, 1);
  g_now = 101.0;
  QTV_OS::UpdateBusy();
  EXPECT_EQ(g_busyCalls, 2);
}

TEST_F(OSBusy, StopCallsTheHandlerOnceAndOnlyWhenBusy) {
  QTV_OS::StopBusy();
  EXPECT_EQ(g_busyCalls, 0);
  QTV_OS::StartBusy();
  QTV_OS::StopBusy();
  EXPECT_FALSE(QTV_OS::IsBusy());
  // The clock has not moved since StartBusy, so the call made by a stop does not wait for the
  // half-second limit.
  EXPECT_EQ(g_busyCalls, 1);
  // Far beyond the limit, so the missing call can only come from the busy state having ended.
  g_now = 200.0;
  QTV_OS::UpdateBusy();  // not busy any more
  EXPECT_EQ(g_busyCalls, 1);
}

TEST_F(OSBusy, UpdateActsOnlyOnTheInterfaceThread) {
  QTV_OS::StartBusy();
  // A full second after the start, so the time limit cannot be what holds the worker's update
  // back.
  g_now = 101.0;
  QTV_OS::SetInterfaceThread(std::this_thread::get_id());
  // Joined before the counter is read, so the plain int is not shared between running threads.
  std::thread([] { QTV_OS::UpdateBusy(); }).join();
  EXPECT_EQ(g_busyCalls, 0);
  // The clock still shows 101.0: the worker's ignored update did not use up the interval, and the
  // same call on the registered thread goes through.
  QTV_OS::UpdateBusy();
  EXPECT_EQ(g_busyCalls, 1);
  QTV_OS::SetInterfaceThread(std::thread::id());
}

// ---- Keys, mouse, cursor and system calls ----

TEST(OSKeys, RememberedStatesStayUntilTheNextEventWhileLiveStatesFollowTheKeys) {
  QTV_OSScript script;
  // This records the state seen with an event, while SetKeyDown changes what a live query answers.
  // The two are set separately, so the test can make them disagree.
  QTV_OS::SetShiftPressed(true);
  script.SetKeyDown(QTV_Key::Shift, true);
  EXPECT_TRUE(QTV_OS::IsShiftKeyDown());
  script.SetKeyDown(QTV_Key::Shift, false);  // key released, no new event recorded
  EXPECT_TRUE(QTV_OS::IsShiftPressed());
  EXPECT_FALSE(QTV_OS::IsShiftKeyDown());
  // The remembered states are kept by QTV_OS and not by the script, so each one set here is put
  // back to false.
  QTV_OS::SetShiftPressed(false);
  EXPECT_FALSE(QTV_OS::IsShiftPressed());

  QTV_OS::SetAltPressed(true);
  QTV_OS::SetControlPressed(true);
  EXPECT_TRUE(QTV_OS::IsAltPressed());
  EXPECT_TRUE(QTV_OS::IsControlPressed());
  QTV_OS::SetAltPressed(false);
  QTV_OS::SetControlPressed(false);

  script.SetKeyDown(QTV_Key::Escape, true);
  script.SetKeyDown(QTV_Key::Control, true);
  EXPECT_TRUE(QTV_OS::IsEscapeKeyDown());
  EXPECT_TRUE(QTV_OS::IsControlKeyDown());
  EXPECT_FALSE(QTV_OS::IsAltKeyDown());
}

// The extra buttons do not count, alone or together, but they do not hide a counted one either:
// Aux2 with Right is down.
TEST(OSKeys, OnlyLeftMiddleAndRightButtonsCount) {
  QTV_OSScript script;
  const struct { int bits; bool down; } cases[] = {
      {0, false},
      {QTV_MouseButton::Left, true},
      {QTV_MouseButton::Middle, true},
      {QTV_MouseButton::Right, true},
      {QTV_MouseButton::Aux1, false},
      {QTV_MouseButton::Aux2 | QTV_MouseButton::Aux1, false},
      {QTV_MouseButton::Aux2 | QTV_MouseButton::Right, true},
  };
  for (const auto& c : cases) {
    script.SetMouseButtons(c.bits);
    EXPECT_EQ(QTV_OS::IsMouseButtonDown(), c.down) << "buttons " << c.bits;
  }
}

TEST(OSKeys, EmptySlotsAnswerNothingHeld) {
  // The live key queries must find an empty slot here; a handler left behind would answer in its
  // place.
  ASSERT_EQ(QTV_OS::GetKeyStateHandler(), nullptr);
  EXPECT_FALSE(QTV_OS::IsShiftKeyDown());
  EXPECT_FALSE(QTV_OS::IsEscapeKeyDown());
  EXPECT_FALSE(QTV_OS::IsMouseButtonDown());
  EXPECT_FALSE(QTV_OS::OpenURL("https://example.invalid/"));
  // These three return nothing to check; the test requires that they come back with their slots
  // empty.
  QTV_OS::Beep();
  QTV_OS::ShowWaitCursor();
  QTV_OS::RestoreCursor();
}

TEST(OSSystem, CursorBeepAndUrlGoThroughTheirSlots) {
  static std::vector<std::string> calls;
  calls.clear();
  QTV_OS::SetCursorHandler([](bool wait) { calls.push_back(wait ? "wait" : "restore"); });
  QTV_OS::SetBeepHandler([] { calls.push_back("beep"); });
  // Always reports success, so a false result from OpenURL comes from a check made before the
  // slot.
  QTV_OS::SetOpenUrlHandler([](const char* a) { calls.push_back(a); return true; });
  QTV_OS::ShowWaitCursor();
  QTV_OS::RestoreCursor();
  QTV_OS::Beep();
  EXPECT_TRUE(QTV_OS::OpenURL("https://www.ternvale.example/support/?s=R%26D"));
  // The null address must not reach the handler, which would build a string from it; the list
  // below holds one address only.
  EXPECT_FALSE(QTV_OS::OpenURL(nullptr));
  EXPECT_EQ(calls, (std::vector<std::string>{"wait", "restore", "beep", "https://www.ternvale.example/support/?s=R%26D"}));
  QTV_OS::SetCursorHandler(nullptr);
  QTV_OS::SetBeepHandler(nullptr);
  QTV_OS::SetOpenUrlHandler(nullptr);
}

// Only http and https addresses with a host reach the browser slot: no file,
// no shell command, no other scheme.
TEST(OSSystem, OnlyWebAddressesReachTheBrowser) {
  static std::vector<std::string> opened;
  opened.clear();
  // Returns true whatever it gets, so each false in the table means the address was refused before
  // the slot, and the size check confirms it.
  QTV_OS::SetOpenUrlHandler([](const char* a) { opened.push_back(a); return true; });
  struct Case {
    const char* address;
    bool opens;
  };
  // The scheme is accepted in upper case too. An empty host is refused with or without a path
  // after it, and so is a space or tab anywhere in the address, even after a valid host.
  const Case cases[] = {{"https://www.ternvale.example/", true}, {"HTTP://host/page?s=a+b", true},
                        {"help.html", false},                   {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},         {"https://", false},
                        {"https:///path", false},               {"https://host/a b", false},
                        {"http://host/\ttab", false},          {"xdg-open https://host/", false}};
  for (const Case& c : cases) EXPECT_EQ(QTV_OS::OpenURL(c.address), c.opens) << c.address;
  EXPECT_EQ(opened.size(), 2u);
  QTV_OS::SetOpenUrlHandler(nullptr);
}

TEST(OSSystem, ProcessorCountIsClampedToOneThroughThirtyTwo) {
  // Values above 32 come down to 32, and zero or a negative count comes up to 1. Minus one matters
  // because sysconf returns it on failure.
  const struct { long reported; int count; } cases[] = {{64, 32}, {33, 32}, {32, 32}, {8, 8}, {1, 1}, {0, 1}, {-1, 1}};
  for (const auto& c : cases) EXPECT_EQ(QTV_OS::ClampProcessorCount(c.reported), c.count) << c.reported;
  EXPECT_GE(QTV_OS::GetProcessorCount(), 1);
  EXPECT_LE(QTV_OS::GetProcessorCount(), 32);
}

// A process limited to some processors (taskset, a container's CPU set)
// counts only those: its thread pools are not made for the whole machine. The
// count is taken once per process, so a new process started under a mask of
// one processor answers it.
TEST(OSSystem, ProcessorCountFollowsTheProcessorMask) {
  // Kept for the whole test, because the narrowed mask must be undone at the end for the tests
  // that run later.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  // The mask may name processors that are not online, so the smaller of the two counts is
  // expected.
  EXPECT_EQ(QTV_OS::CountUsableProcessors(), std::min<long>(CPU_COUNT(&all), sysconf(_SC_NPROCESSORS_ONLN)));
  // The mask of a running thread holds at least one processor, so the search for the first set bit
  // ends.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // Process id zero means the calling thread; a process started from it inherits the mask.
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(QTV_OS::CountUsableProcessors(), 1);
  // This style starts the executable anew instead of merely forking, so the child does not inherit
  // a count this process has already taken.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit status carries the count back to the parent. The child first runs this test from its
  // top, and the checks above still hold there because its mask already has one processor.
  EXPECT_EXIT(std::_Exit(QTV_OS::GetProcessorCount()), testing::ExitedWithCode(1), "");
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}

TEST(OSSystem, AvailableMemoryIsReadFromMeminfo) {
  // MemAvailable is used alone when present: 5000 kB, with the 1000 kB of MemFree not added. The
  // result is in bytes, hence the factor 1024.
  EXPECT_EQ(QTV_OS::ParseAvailableMemory("MemTotal:  16000 kB\nMemFree:  1000 kB\nMemAvailable:  5000 kB\n"),
            5000ull * 1024);
  // Without MemAvailable the sum is 100 + 20 + 3 = 123 kB. SwapCached ends in the name Cached but
  // must not be counted; its 7 kB would make 130.
  EXPECT_EQ(QTV_OS::ParseAvailableMemory("MemFree: 100 kB\nBuffers: 20 kB\nCached: 3 kB\nSwapCached: 7 kB\n"),
            123ull * 1024);
  // A text with neither form of the figure, an empty text and a null pointer all give zero.
  EXPECT_EQ(QTV_OS::ParseAvailableMemory("MemTotal: 16000 kB\n"), 0u);
  EXPECT_EQ(QTV_OS::ParseAvailableMemory(""), 0u);
  EXPECT_EQ(QTV_OS::ParseAvailableMemory(nullptr), 0u);
  EXPECT_GT(QTV_OS::GetAvailablePhysicalMemory(), 0u);
}

TEST(OSSystem, AvailableMemoryInWholeMegabytes) {
  EXPECT_EQ(QTV_OS::WholeMegabytes(1536ull << 20), 1536u);
  // One byte short of a megabyte gives zero: the division rounds down.
  EXPECT_EQ(QTV_OS::WholeMegabytes(1048575), 0u);
  EXPECT_EQ(QTV_OS::WholeMegabytes(1048576), 1u);
  // Other processes change what is available between two readings: the
  // megabytes agree with a reading in bytes taken beside them to within what
  // a busy machine frees or takes meanwhile.
  const double megabytes = static_cast<double>(GetAvailablePhysicalMemoryMB());
  const double fromBytes = static_cast<double>(QTV_OS::GetAvailablePhysicalMemory() >> 20);
  EXPECT_NEAR(megabytes, fromBytes, 128.0);
}

// Checks that the call returns, on this thread and on another; how long it sleeps is left open.
TEST(OSSystem, MicroSleepReturnsOnAnyThread) {
  QTV_OS::MicroSleep();
  std::thread([] { for (int i = 0; i < 10; ++i) QTV_OS::MicroSleep(); }).join();
}

TEST(OSSystem, HoverPositionIsKeptAsWritten) {
  QTV_OS::SetHoverPosition(12, 34);
  EXPECT_EQ(QTV_OS::GetHoverX(), 12);
  EXPECT_EQ(QTV_OS::GetHoverY(), 34);
  // Back to the position a fresh process starts with, as the start test below expects it.
  QTV_OS::SetHoverPosition(-1, -1);
}

// The child of a "threadsafe" death test runs this test alone in a fresh process.
TEST(OSStartDeathTest, ServiceObjectStartsEmpty) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only the exit code comes back from the child, so all the starting values are joined into one
  // bool, and zero means that every one of them held.
  EXPECT_EXIT(
      {
        bool empty = QTV_OS::GetHoverX() == -1 && QTV_OS::GetHoverY() == -1 && !QTV_OS::IsBusy() &&
                     QTV_OS::GetLastText().Length() == 0 && QTV_OS::GetArgumentCount() == 0 &&
                     QTV_OS::GetProgramFolder().Length() == 0 && !QTV_OS::IsShiftPressed() &&
                     QTV_OS::GetBoxHandler() == nullptr && QTV_OS::GetBeforeBoxHook() == nullptr;
        std::exit(empty ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(OSExitDeathTest, ExitEndsTheProcessWithTheGivenCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The code is tried with a nonzero value and with zero, so a fixed exit status would fail one of
  // the two. The empty pattern accepts whatever the process writes to standard error.
  EXPECT_EXIT(QTV_OS::Exit(3), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(QTV_OS::Exit(0), testing::ExitedWithCode(0), "");
}

}  // namespace
