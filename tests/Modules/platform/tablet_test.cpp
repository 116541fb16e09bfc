/*
 * Checks how pen packets become a pressure value, first through the bare arithmetic and then
 * through the whole tablet module running on a scripted driver. The fixture plugs the driver in as
 * the module's backend; a test typically queues packets, sends a window message and reads the
 * resulting pressure back. The module's state is global, so each fixture test begins and ends with
 * a reset, and script values such as a missing library must be set before the load or start that
 * meets them. The last tests cover the command-line probe, which reports its outcome on stderr.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "platform/QTV_Tablet.h"
#include "platform/QTV_TabletScript.h"
#include "base/QTV_Timer.h"
#include "qtv_os_script.h"

namespace {

using namespace QTV_TabletMessage;

// ---- The packet pipeline ----

TEST(TabletMulDiv, RoundsHalfAwayFromZeroAndAnswersMinusOneOnFailure) {
  // -1 can also be a true result: -1 * 1 / 2 is -0.5 and rounds to it, so the value alone does not
  // tell a caller that the call failed.
  struct Case {
    int32_t a, b, c, expected;
  } cases[] = {
      {512, 1024, 1023, 513},   // 524288 / 1023 = 512.5
      {1, 1, 2, 1},             // half rounds up
      {-1, 1, 2, -1},           // ... and down for negatives
      {7, 1, -2, -4},           // negative divisor
      {1023, 1024, 1023, 1024},
      {0, 1024, 1023, 0},
      {5, 1024, 0, -1},         // no divisor
      {INT32_MAX, 2, 1, -1},    // overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QTV_MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

// The distance from the axis minimum is scaled by 1024 / range and rounded, divided by 1023,
// lowered by the cutoff and stretched by 1 / (1 - cutoff). The curve's exponent is (2 *
// sensitivity)^4: 0.5 gives 1, 1.0 gives 16 and 0.25 gives 1/16. The axis maximum scales to 1024,
// so full pressure reads 1024/1023, slightly above 1.
TEST(TabletPacketPressure, FollowsCurveCutoffAndSensitivity) {
  struct Case {
    const char* what;
    uint32_t packet;
    int32_t minimum, range;
    // Sensitivity is held within 0.01 to 1 and cutoff within 0 to 0.99; the upper cutoff limit
    // keeps the divisor 1 - cutoff away from zero.
    float sensitivity, cutoff;
    double expected;
  } cases[] = {
      // 512 of 0..1023: v = 513, f = 513/1023, (f - 0.01) / 0.99.
      {"half of the axis, defaults", 512, 0, 1023, 0.5f, 0.01f, 0.4964305815},
      {"axis minimum", 0, 0, 1023, 0.5f, 0.01f, 0.0},
      {"axis maximum without cutoff", 1023, 0, 1023, 0.5f, 0.0f, 1024.0 / 1023.0},
      {"just below a fifth with cutoff 0.2", 204, 0, 1023, 0.5f, 0.2f, 0.0},
      {"sensitivity 1 is the 16th power", 512, 0, 1023, 1.0f, 0.0f, 1.599070835e-05},
      {"sensitivity 0.25 is the 16th root", 512, 0, 1023, 0.25f, 0.0f, 0.9577785537},
      {"sensitivity above 1 is clamped to 1", 512, 0, 1023, 7.0f, 0.0f, 1.599070835e-05},
      {"cutoff above 0.99 is clamped to 0.99", 1023, 0, 1023, 0.5f, 5.0f, (1024.0 / 1023.0 - 0.99) / 0.01},
      {"negative cutoff is clamped to 0", 512, 0, 1023, 0.5f, -1.0f, 513.0 / 1023.0},
      {"axis with a negative minimum", 0, -100, 200, 0.5f, 0.0f, 512.0 / 1023.0},
      {"below the axis minimum is no pressure", 50, 100, 1000, 0.5f, 0.0f, 0.0},
      {"sensitivity that is no number takes the default", 512, 0, 1023, std::nanf(""), 0.01f, 0.4964305815},
  };
  for (const Case& c : cases) {
    float p = QTV_TabletPacketPressure(c.packet, c.minimum, c.range, QTV_TabletSettings{c.sensitivity, c.cutoff});
    EXPECT_NEAR(p, c.expected, 1e-5 * std::max(1.0, std::fabs(c.expected))) << c.what;
  }
}

TEST(TabletPacketPressure, LowestSensitivityRisesSteeply) {
  // Sensitivity 0 is used as 0.01: exponent 0.02^4, so any pressure above the cutoff is nearly full.
  float p = QTV_TabletPacketPressure(100, 0, 1023, QTV_TabletSettings{0.0f, 0.0f});
  // 100 of 1023 is about 0.098, and 0.098 raised to 0.02^4 = 1.6e-7 is about 0.9999996.
  EXPECT_GT(p, 0.999f);
  EXPECT_LE(p, 1.0f);
}

TEST(TabletPacketPressure, JustAboveAFifthPassesCutoff) {
  // 205 lies at 205/1023 = 0.2004, just over the cutoff, while 204 lies at 0.1994 and is cut to 0.
  // The two neighbours pin the threshold.
  EXPECT_GT(QTV_TabletPacketPressure(205, 0, 1023, QTV_TabletSettings{0.5f, 0.2f}), 0.0f);
}

TEST(TabletPacketPressure, AxisWithoutRangeGivesHugePressure) {
  // The multiply-divide fails (-1), read unsigned: every packet is far above full pressure.
  for (uint32_t packet : {0u, 5u, 1000u}) {
    // -1 read as unsigned is 4294967295. Divided by 1023 that is about 4198404, and (4198404 -
    // 0.01) / 0.99 gives 4240812.1 with the default settings. The packet has no influence, since
    // the zero range alone makes the division fail.
    float p = QTV_TabletPacketPressure(packet, 0, 0, QTV_TabletSettings{});
    EXPECT_NEAR(p, 4240812.1, 1.0) << packet;
  }
}

// ---- The module with a scripted driver ----

class TabletTest : public testing::Test {
 protected:
  // The reset comes first so that no open context or remembered load result of an earlier test
  // survives. A null settings reader selects the default settings.
  void SetUp() override {
    QTV_ResetTablet();
    QTV_SetTabletBackend(&driver_);
    QTV_SetTabletSettingsReader(nullptr);
    driver_.defaultContext.lcOptions = 0x4;
    driver_.defaultContext.lcBtnDnMask = 0x1F;
    // Differs from the down mask, so the test of the opened context can see that Start changes it
    // to 0x1F.
    driver_.defaultContext.lcBtnUpMask = 0x3;
    driver_.defaultContext.lcInExtX = 30000;
    driver_.device = 3;
  }
  void TearDown() override {
    // The backend is a pointer to the member driver_, so it has to be taken out of the module
    // before the fixture is destroyed.
    QTV_ResetTablet();
    QTV_SetTabletBackend(nullptr);
    QTV_SetTabletSettingsReader(nullptr);
  }
  bool Start() { return QTV_StartTablet(&window_); }
  // A mouse move is one of the messages that make the module fetch queued packets. It must answer
  // 1 even when there is no usable driver or open context.
  void Move() { EXPECT_EQ(QTV_TabletWindowProc(nullptr, MouseMove, 0, 0), 1); }

  // Collects the message boxes over the whole test; reading them does not clear the list.
  QTV_OSScript os_;
  QTV_TabletScript driver_;
  // Only the address matters: it stands in for a window handle and comes back as the driver's
  // openedWindow.
  int window_ = 0;
};

// Without a pen the pressure has to stay at 1, whatever the mouse does. The enabled flag is true
// here all the same, so it does not tell whether a driver exists; Start does.
TEST_F(TabletTest, WithoutDriverMousePaintsAtFullPressure) {
  QTV_SetTabletBackend(nullptr);
  EXPECT_TRUE(QTV_IsTabletEnabled());
  EXPECT_FALSE(Start());
  for (uint32_t message : {MouseMove, LButtonDown, MouseMove, LButtonUp}) QTV_TabletWindowProc(nullptr, message, 0, 0);
  EXPECT_FLOAT_EQ(QTV_GetTabletPressure(), 1.0f);
  EXPECT_TRUE(os_.Boxes().empty());
}

TEST_F(TabletTest, MissingLibraryIsSilentAndNotRetried) {
  driver_.libraryPresent = false;
  QTV_LoadWinTab();
  EXPECT_FALSE(Start());
  QTV_LoadWinTab();
  // Two direct loads and the one inside Start lead to a single attempt, because the failure is
  // remembered until a reset.
  EXPECT_EQ(driver_.loadCalls, 1);
  EXPECT_FALSE(QTV_IsTabletAvailable());
  EXPECT_TRUE(os_.Boxes().empty());
  driver_.QueuePacket(100);
  Move();
  EXPECT_FLOAT_EQ(QTV_GetTabletPressure(), 1.0f);
}

TEST_F(TabletTest, EachMissingFunctionGetsItsOwnBox) {
  // Given in the opposite order to the boxes expected below, so the boxes follow the module's
  // lookup and not this list.
  driver_.missingFunctions = {"WTOverlap", "WTGetA"};
  QTV_LoadWinTab();
  EXPECT_FALSE(QTV_IsTabletAvailable());
  std::vector<QTV_OSScript::Box> boxes = os_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Cannot get the function WTGetA from libscriptedtablet.so");  // lookup order
  EXPECT_EQ(boxes[1].text, "Cannot get the function WTOverlap from libscriptedtablet.so");
  EXPECT_EQ(boxes[0].caption, "Error...");
  // A missing function ends the load before the services are asked. Start then gives up without
  // opening a context or showing the boxes again.
  EXPECT_EQ(driver_.serviceQueries, 0);
  EXPECT_FALSE(Start());
  EXPECT_EQ(driver_.openCalls, 0);
  EXPECT_EQ(os_.Boxes().size(), 2u);
}

TEST_F(TabletTest, ServicesNotAnsweringAtLoadLeaveTheTabletOffQuietly) {
  driver_.servicesAvailable = false;
  EXPECT_FALSE(Start());
  EXPECT_TRUE(os_.Boxes().empty());
  EXPECT_EQ(driver_.openCalls, 0);
}

// The load succeeds first, so this box comes from Start's own check of the services; the same
// failure during the load shows none. The failed start also withdraws the availability that the
// load had granted.
TEST_F(TabletTest, ServicesLostBeforeStartShowTheDriversBox) {
  QTV_LoadWinTab();
  ASSERT_TRUE(QTV_IsTabletAvailable());
  driver_.servicesAvailable = false;
  EXPECT_FALSE(Start());
  std::vector<QTV_OSScript::Box> boxes = os_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "WinTab Services Not Available.");
  EXPECT_EQ(boxes[0].caption, "WinTab");
  EXPECT_FALSE(QTV_IsTabletAvailable());
}

TEST_F(TabletTest, ContextThatCannotOpenLeavesTheTabletOff) {
  driver_.openFails = true;
  EXPECT_FALSE(Start());
  EXPECT_FALSE(QTV_IsTabletAvailable());
  EXPECT_TRUE(os_.Boxes().empty());
  // No context was opened, so there is nothing to close and the answer is false.
  EXPECT_FALSE(QTV_CloseTablet());
}

TEST_F(TabletTest, StartOpensTheContextWithOurSettings) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(QTV_IsTabletAvailable());
  const QTV_TabletContext& c = driver_.openedContext;
  EXPECT_EQ(driver_.openedWindow, &window_);
  EXPECT_STREQ(c.lcName, "Ternvale_Tablet");
  EXPECT_EQ(c.lcPktData, 0x0580u);
  EXPECT_EQ(c.lcPktMode, 0u);
  EXPECT_EQ(c.lcMoveMask, 0x0580u);
  EXPECT_EQ(c.lcBtnUpMask, 0x1Fu);
  EXPECT_EQ(c.lcOutOrgX, 0);
  EXPECT_EQ(c.lcOutOrgY, 0);
  EXPECT_EQ(c.lcOutExtX, 1920);
  // A negative extent makes WinTab turn the vertical axis over.
  EXPECT_EQ(c.lcOutExtY, -1080);
  EXPECT_EQ(c.lcOptions, 0x4u);  // the rest stays as the driver's default
  EXPECT_EQ(c.lcInExtX, 30000);
  EXPECT_EQ(driver_.queueSize, 32);
  EXPECT_EQ(driver_.axisDevice, 3u);
  // Neither value is a valid result here, so a call that leaves them unwritten fails the checks.
  int32_t minimum = -1, range = -1;
  QTV_GetTabletPressureRange(minimum, range);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(range, 1023);
  EXPECT_FLOAT_EQ(QTV_GetTabletPressure(), 1.0f);
}

TEST_F(TabletTest, HalfPressurePacketThroughTheMessageHandler) {
  ASSERT_TRUE(Start());
  driver_.QueuePacket(512);
  Move();
  // With no settings reader the module works with sensitivity 0.5 and cutoff 0.01, which give this
  // value for packet 512.
  EXPECT_NEAR(QTV_GetTabletPressure(), 0.4964305815, 1e-6);
}

TEST_F(TabletTest, OneReadTakesEveryQueuedPacketAndKeepsTheLast) {
  ASSERT_TRUE(Start());
  // Only the last packet is 0, so a pressure of 0 shows that the last one wins and not the first
  // or the strongest.
  for (uint32_t p : {1023u, 900u, 10u, 700u, 0u}) driver_.QueuePacket(p);
  EXPECT_EQ(QTV_TabletWindowProc(nullptr, LButtonDown, 0, 0), 1);
  EXPECT_EQ(driver_.packetReads, 1);
  EXPECT_EQ(driver_.QueuedPackets(), 0u);
  EXPECT_FLOAT_EQ(QTV_GetTabletPressure(), 0.0f);
}

TEST_F(TabletTest, QueueHoldsAtMost32Packets) {
  ASSERT_TRUE(Start());
  // Packets 1 to 31 carry 0 and packets 32 to 40 carry 1023. The first 32 are kept and the rest
  // dropped; with one slot fewer the last value would be 0.
  for (uint32_t i = 0; i < 40; ++i) driver_.QueuePacket(i < 31 ? 0 : 1023);
  EXPECT_EQ(driver_.QueuedPackets(), 32u);
  Move();
  EXPECT_EQ(driver_.QueuedPackets(), 0u);
  EXPECT_NEAR(QTV_GetTabletPressure(), (1024.0 / 1023.0 - 0.01) / 0.99, 1e-6);  // packet 32 was the last kept
}

TEST_F(TabletTest, MovesWithoutPacketsKeepThePressure) {
  ASSERT_TRUE(Start());
  driver_.QueuePacket(512);
  Move();
  float pen = QTV_GetTabletPressure();
  Move();
  // Even five seconds without packets change nothing on a move; the fallback to full pressure
  // belongs to button presses.
  QTV_TabletPacketTimer.SetElapsed(5.0f);
  Move();
  EXPECT_FLOAT_EQ(QTV_GetTabletPressure(), pen);
}

TEST_F(TabletTest, ClickAfterASecondWithoutPacketsIsFullPressure) {
  ASSERT_TRUE(Start());
  for (uint32_t click : {LButtonDown, RButtonDown, MButtonDown}) {
    driver_.QueuePacket(512);
    Move();
    // Packet 512 gives 0.4964. Reading it also brings the pressure down from the 1.0 that the
    // previous pass left behind.
    ASSERT_LT(QTV_GetTabletPressure(), 0.5f);

    QTV_TabletPacketTimer.SetElapsed(0.5f);  // within the second: the pen's pressure stays
    QTV_TabletWindowProc(nullptr, click, 0, 0);
    EXPECT_LT(QTV_GetTabletPressure(), 0.5f) << click;

    // Set once for both messages: the release finds no packets and leaves the timer alone, so the
    // press after it still sees more than a second.
    QTV_TabletPacketTimer.SetElapsed(1.5f);
    QTV_TabletWindowProc(nullptr, LButtonUp, 0, 0);  // not a click
    EXPECT_LT(QTV_GetTabletPressure(), 0.5f) << click;
    QTV_TabletWindowProc(nullptr, click, 0, 0);
    EXPECT_FLOAT_EQ(QTV_GetTabletPressure(), 1.0f) << click;
  }
}

TEST_F(TabletTest, PacketsInTheSameClickOverrideTheFullPressureRule) {
  ASSERT_TRUE(Start());
  // The click reads its packets before it judges the idle time, and reading them restarts the
  // timer. The three seconds are gone when the rule is applied, so the pen's value stays.
  QTV_TabletPacketTimer.SetElapsed(3.0f);
  driver_.QueuePacket(512);
  QTV_TabletWindowProc(nullptr, LButtonDown, 0, 0);
  EXPECT_NEAR(QTV_GetTabletPressure(), 0.4964305815, 1e-6);
  EXPECT_LT(QTV_TabletPacketTimer.GetSeconds(), 1.0f);
}

TEST_F(TabletTest, MessageResults) {
  ASSERT_TRUE(Start());
  struct Case {
    uint32_t message;
    int32_t expected;
  } cases[] = {{0x01FF, 0},     {MouseMove, 1},    {LButtonDblClk, 1}, {RButtonUp, 1},
               {MButtonDblClk, 1}, {0x020A, 0},   {Proximity, 1},     {InfoChange, 1},
               {CursorChange, 1},  {0x7FF8, 0},   {0x0100, 0}};
  // No packets are queued, so the answer depends on the message number alone.
  for (const Case& c : cases) EXPECT_EQ(QTV_TabletWindowProc(nullptr, c.message, 0, 0), c.expected) << c.message;
}

TEST_F(TabletTest, InfoChangeReadsTheAxisAgain) {
  ASSERT_TRUE(Start());
  // Start has already read the axis as 0 to 1023; the new one counts once InfoChange makes the
  // module read it again.
  driver_.axis = QTV_TabletAxis{100, 2147};
  QTV_TabletWindowProc(nullptr, InfoChange, 0, 0);
  int32_t minimum = 0, range = 0;
  QTV_GetTabletPressureRange(minimum, range);
  EXPECT_EQ(minimum, 100);
  // The range is the length of the axis and not its maximum: 2147 - 100 = 2047.
  EXPECT_EQ(range, 2047);
}

TEST_F(TabletTest, DeviceWithoutPressureRangeReadsFullPressureOrMore) {
  for (QTV_TabletAxis axis : {QTV_TabletAxis{5, 5}, QTV_TabletAxis{}}) {
    // Each pass needs a reset, because a start with a context already open just keeps that
    // context. The backend survives the reset and need not be set again.
    QTV_ResetTablet();
    driver_.axis = axis;
    ASSERT_TRUE(Start());
    driver_.QueuePacket(5);
    Move();
    EXPECT_GT(QTV_GetTabletPressure(), 1.0f);
  }
  QTV_ResetTablet();
  driver_.axisReadable = false;  // an axis the driver cannot describe
  ASSERT_TRUE(Start());
  driver_.QueuePacket(0);
  Move();
  EXPECT_GT(QTV_GetTabletPressure(), 1.0f);
}

TEST_F(TabletTest, SettingsComeFromTheReader) {
  QTV_SetTabletSettingsReader([] { return QTV_TabletSettings{0.5f, 0.2f}; });
  ASSERT_TRUE(Start());
  // 204 lies at 0.1994 of the axis, below the reader's cutoff of 0.2 but far above the default of
  // 0.01, so a result of 0 proves that the reader was used.
  driver_.QueuePacket(204);
  Move();
  EXPECT_FLOAT_EQ(QTV_GetTabletPressure(), 0.0f);
}

TEST_F(TabletTest, CloseClosesOnceAndStopsReading) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(QTV_CloseTablet());
  EXPECT_FALSE(QTV_CloseTablet());
  EXPECT_EQ(driver_.closeCalls, 1);
  // Taken after closing, so the comparison concerns just the move that follows.
  int reads = driver_.packetReads;
  Move();
  EXPECT_EQ(driver_.packetReads, reads);
}

TEST_F(TabletTest, SecondStartKeepsTheOpenContext) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Start());
  EXPECT_EQ(driver_.openCalls, 1);
}

TEST_F(TabletTest, MissingInfoOrGetFunctionRaisesErrors) {
  // The mode outlives the test, so the old value is kept and put back at the end.
  bool previous = QTV_SetErrorThrowMode(true);
  // The failed lookups leave their function pointers null, and each of the two calls below names
  // the pointer it needs.
  driver_.missingFunctions = {"WTInfoA", "WTGetA"};
  QTV_LoadWinTab();
  try {
    TabletInit(&window_);
    ADD_FAILURE() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "pWTInfo == NULL in TabletInit");
  }
  try {
    QTV_ReadTabletPressureRange();
    ADD_FAILURE() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "pWTGet == NULL");
  }
  QTV_SetErrorThrowMode(previous);
}

// ---- The driver test of the program entry ----

TEST(TabletDriverTest, OnlyTheFirstArgumentCounts) {
  // The flag is searched for inside argv[1], so a longer word containing it counts, while another
  // letter case or a later position does not. A null argument or a null array answers false.
  struct Case {
    std::vector<const char*> argv;
    bool expected;
  } cases[] = {
      {{"ternvale", "TEST_TABLET_DRIVERS"}, true},
      {{"ternvale", "run-TEST_TABLET_DRIVERS"}, true},
      {{"ternvale", "x", "TEST_TABLET_DRIVERS"}, false},
      {{"ternvale", "test_tablet_drivers"}, false},
      {{"ternvale"}, false},
      {{"ternvale", nullptr}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Building a std::string from a null pointer is undefined, so null entries are replaced before
    // they are printed.
    for (const char* a : c.argv) shown += std::string(a ? a : "(null)") + " ";
    EXPECT_EQ(QTV_IsTabletDriverTest(static_cast<int>(c.argv.size()), c.argv.data()), c.expected) << shown;
  }
  EXPECT_FALSE(QTV_IsTabletDriverTest(2, nullptr));
}

TEST_F(TabletTest, DriverTestProbesTheDriverAndShowsOnlyMissingFunctions) {
  const char* asked[] = {"ternvale", "TEST_TABLET_DRIVERS"};
  const char* notAsked[] = {"ternvale", "project.qtv"};
  EXPECT_FALSE(IsTabletTestRequested(2, notAsked));
  // An ordinary argument must leave the driver alone; not even its library is loaded.
  EXPECT_EQ(driver_.loadCalls, 0);

  driver_.missingFunctions = {"WTPacketsGet"};
  // gtest allows one stderr capture at a time, so each one is read back before the next begins.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(IsTabletTestRequested(2, asked));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tablet driver test: the pen tablet driver is not usable.\n");
  ASSERT_EQ(os_.Boxes().size(), 1u);
  EXPECT_EQ(os_.Boxes()[0].text, "Cannot get the function WTPacketsGet from libscriptedtablet.so");

  // The load result is remembered, so every further probe needs a reset before it can notice the
  // changed script.
  QTV_ResetTablet();
  driver_.missingFunctions.clear();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(IsTabletTestRequested(2, asked));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tablet driver test: the pen tablet driver is available.\n");
  // This is the total so far: the first probe stopped at the missing function and asked for no
  // services.
  EXPECT_EQ(driver_.serviceQueries, 1);  // the final call exercises the driver
  EXPECT_EQ(os_.Boxes().size(), 1u);

  QTV_ResetTablet();
  driver_.libraryPresent = false;  // a missing driver shows no box; the outcome line says so
  testing::internal::CaptureStderr();
  EXPECT_TRUE(IsTabletTestRequested(2, asked));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tablet driver test: no pen tablet driver was found.\n");
  EXPECT_EQ(os_.Boxes().size(), 1u);
}

}  // namespace
