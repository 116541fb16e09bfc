// Wheel and key steps of the current tool's brush settings (events 2000-2010).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "events/QTV_InterfaceVariableEvents.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "platform/QTV_OS.h"
#include "qtv_os_script.h"
#include "core/engine/engine_test_support.h"

namespace {

using S = QTV_BrushSetting;

// A tool manager whose current tool has a row for every setting unless told
// otherwise (or there is no current tool).
class FakeTool : public QTV_ToolManagerInterface {
 public:
  std::map<S, float> values{{S::Strength, 0.5f}, {S::Size, 0.1f}, {S::Density, 0.5f},
                            {S::Hardness, 0.5f}, {S::Spacing, 0.5f}};
  std::map<S, bool> has{{S::Strength, true}, {S::Size, true}, {S::Density, true},
                        {S::Hardness, true}, {S::Spacing, true}};
  bool hasCurrentTool = true;
  float strengthMinimum = 0, strengthMaximum = 1;
  // The tool, the overlay and the message recorder share this one list, because the tests check
  // the order between them, which three separate counters could not show.
  std::vector<std::string> steps;  // "set", "overlay", "message" in the order they happened

  bool HasBrushSetting(S s) override { return hasCurrentTool && has[s]; }
  float GetBrushSettingValue(S s) override { return values[s]; }
  void SetBrushSettingValue(S s, float v) override {
    values[s] = v;
    steps.push_back("set");
  }
  // Strength has bounds a test can move, while the other settings are fixed to 0 and 1; that is
  // how a test can tell a clamp to the row's own range from a clamp to 0..1.
  float GetBrushSettingMinimum(S s) override { return s == S::Strength ? strengthMinimum : 0; }
  float GetBrushSettingMaximum(S s) override { return s == S::Strength ? strengthMaximum : 1; }
  std::string GetBrushSettingOwnerName(S) override { return "Standard Brush"; }
  std::string GetBrushSettingRowName(S s) override {
    // The enum value is the index, so the names must stay in the enum's order. The row name is the
    // middle part of a message such as "Standard Brush - Size - 11".
    static const char* names[] = {"Strength", "Size", "Density", "Hardness", "Spacing"};
    return names[static_cast<int>(s)];
  }
};

FakeTool* g_tool = nullptr;  // made by the engine's registry, which keeps it
std::vector<std::string> g_messages;

// The brush shape manager's overlay, invalidated in step with the tool's settings.
class FakeOverlay : public QTV_BrushShapeManagerInterface {
 public:
  void InvalidateBrushOverlay() override {
    if (g_tool) g_tool->steps.push_back("overlay");
  }
};

void RecordMessage(const QTV_String& text) {
  g_messages.push_back(text.c_str());
  // RecordMessage is also installed by the test without a tool manager, where g_tool is null, so
  // the text is kept but no step is added.
  if (g_tool) g_tool->steps.push_back("message");
}

// The events run with an engine, whose setting "MouseWheelSensitivity" the
// wheel steps read, and the fake tool and overlay as its managers.
class InterfaceVariableEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factories must be in place before the engine is emplaced, because the engine's registry
    // calls them. The lambda captures nothing, so it hands the new tool to the test through
    // g_tool.
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return g_tool = new FakeTool; });
    QTV_Managers::SetFactory(QTV_Managers::eBrushShape, [](QTV_Managers&) -> QTV_Manager* { return new FakeOverlay; });
    engine_.emplace();
    ASSERT_NE(engine_->get(), nullptr);
    ASSERT_NE(g_tool, nullptr);
    tool_ = g_tool;
    (*engine_)->mouseWheelSensitivity = 0.5f;
    // Tests ask whether event 3005 is pending, so anything queued up to here must be gone first.
    QTV_ClearEventQueues();
    QTV_InitializeEvents();
    QTV_OS::SetMessageHandler(&RecordMessage);
    QTV_OS::SetRepeatMessageHandler(&RecordMessage);
    g_messages.clear();
  }
  void TearDown() override {
    // The engine goes first, while the factories and handlers are still set; g_tool is cleared at
    // the end because it must not outlive the registry's tool.
    engine_.reset();
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eBrushShape, nullptr);
    QTV_OS::SetMessageHandler(nullptr);
    QTV_OS::SetRepeatMessageHandler(nullptr);
    QTV_ClearEventQueues();
    g_tool = nullptr;
  }
  void SetWheelSensitivity(float sensitivity) { (*engine_)->mouseWheelSensitivity = sensitivity; }
  // Runs one event as the pump would, with A[0] = 1 for the wheel.
  bool Step(int32_t id, bool fromWheel = false) {
    QTVEvent event(id);
    // A[0] tells a wheel notch from a key press: 1 picks the step that depends on the sensitivity,
    // 0 the fixed one.
    event.A[0] = fromWheel ? 1 : 0;
    return event.Dispatch();
  }

  QTV_OSScript script_;
  std::optional<RunningEngine> engine_;
  FakeTool* tool_ = nullptr;
};

// The fixed step is 0.005 + 0.095 * v in the rows 0, 0.25, 0.5 and 1, but 0.1 gives 0.0088 instead
// of 0.0145, so small sizes move in finer steps. The wheel step runs from 0.1 at sensitivity 0 to
// the fixed step at 1. A sensitivity of 0.25 already lands halfway: for v = 0.25 that is (0.1 +
// 0.02875) / 2 = 0.064375.
TEST(BrushSettingStep, SizeStepFollowsTheSizeAndTheWheelSensitivity) {
  struct Row {
    float v, fixed, wheel0, wheel025, wheel1;
  } rows[] = {{0.0f, 0.005f, 0.1f, 0.0525f, 0.005f},
              {0.1f, 0.0088f, 0.1f, 0.0544f, 0.0088f},
              {0.25f, 0.02875f, 0.1f, 0.064375f, 0.02875f},
              {0.5f, 0.0525f, 0.1f, 0.07625f, 0.0525f},
              {1.0f, 0.1f, 0.1f, 0.1f, 0.1f}};
  for (const Row& r : rows) {
    // The 0.7 must have no effect here, since a step that is not from the wheel ignores the
    // sensitivity.
    EXPECT_NEAR(QTV_BrushSettingStep(S::Size, r.v, false, 0.7f), r.fixed, 1e-6) << r.v;
    EXPECT_NEAR(QTV_BrushSettingStep(S::Size, r.v, true, 0.0f), r.wheel0, 1e-6) << r.v;
    EXPECT_NEAR(QTV_BrushSettingStep(S::Size, r.v, true, 0.25f), r.wheel025, 1e-6) << r.v;
    EXPECT_NEAR(QTV_BrushSettingStep(S::Size, r.v, true, 1.0f), r.wheel1, 1e-6) << r.v;
  }
}

// The wheel step falls in a straight line, 0.25 - 0.24 * sensitivity, so 0.5 gives 0.13, while a
// key step stays at 0.05.
TEST(BrushSettingStep, LinearStepOfTheOtherSettings) {
  for (S s : {S::Strength, S::Density, S::Hardness, S::Spacing}) {
    EXPECT_FLOAT_EQ(QTV_BrushSettingStep(s, 0.3f, false, 0.0f), 0.05f);
    EXPECT_FLOAT_EQ(QTV_BrushSettingStep(s, 0.3f, true, 0.0f), 0.25f);
    EXPECT_FLOAT_EQ(QTV_BrushSettingStep(s, 0.3f, true, 0.5f), 0.13f);
    EXPECT_FLOAT_EQ(QTV_BrushSettingStep(s, 0.3f, true, 1.0f), 0.01f);
  }
}

TEST_F(InterfaceVariableEventsTest, SizeStepsUpStoresInvalidatesPrintsAndAsksForTheToolPage) {
  EXPECT_TRUE(Step(2003));
  EXPECT_NEAR(tool_->values[S::Size], 0.1088f, 1e-6);
  EXPECT_EQ(tool_->steps, (std::vector<std::string>{"set", "overlay", "message"}));
  EXPECT_EQ(g_messages, std::vector<std::string>{"Standard Brush - Size - 11"});
  EXPECT_TRUE(QTV_IsEventPending(3005));

  tool_->values[S::Size] = 1.0f;
  EXPECT_TRUE(Step(2003));
  EXPECT_FLOAT_EQ(tool_->values[S::Size], 1.0f);
  EXPECT_EQ(g_messages.back(), "Standard Brush - Size - 100");
}

TEST_F(InterfaceVariableEventsTest, WheelSizeStepUsesTheSensitivity) {
  SetWheelSensitivity(0.0f);
  for (float v : {0.0f, 0.1f, 0.5f}) {
    tool_->values[S::Size] = v;
    Step(2003, true);
    EXPECT_NEAR(tool_->values[S::Size], v + 0.1f, 1e-6) << v;
  }
  SetWheelSensitivity(1.0f);
  tool_->values[S::Size] = 0.5f;
  Step(2004, true);
  EXPECT_NEAR(tool_->values[S::Size], 0.5f - 0.0525f, 1e-6);
}

TEST_F(InterfaceVariableEventsTest, EachIdStepsItsSettingInItsDirection) {
  // Odd ids step up and even ids down by 0.05. The values 0.02 and 0.98 are close enough to the
  // ends to be clamped: 0.02 - 0.05 would be -0.03 and is stored as 0.
  struct Case {
    int32_t id;
    S setting;
    float before, after;
  } cases[] = {{2001, S::Strength, 0.5f, 0.55f}, {2002, S::Strength, 0.5f, 0.45f},
               {2005, S::Density, 0.5f, 0.55f},  {2006, S::Density, 0.02f, 0.0f},
               {2007, S::Hardness, 0.98f, 1.0f}, {2008, S::Hardness, 0.5f, 0.45f},
               {2009, S::Spacing, 0.5f, 0.55f},  {2010, S::Spacing, 0.5f, 0.45f}};
  for (const Case& c : cases) {
    tool_->values[c.setting] = c.before;
    EXPECT_TRUE(Step(c.id)) << c.id;
    EXPECT_NEAR(tool_->values[c.setting], c.after, 1e-6) << c.id;
  }
  EXPECT_FALSE(QTV_IsEventPending(3005));  // only a size step asks for the Tool page
}

TEST_F(InterfaceVariableEventsTest, OrderOfStoreAndMessagePerSetting) {
  // Strength prints before it stores and then invalidates the overlay; hardness stores first,
  // prints after and leaves the overlay alone.
  Step(2001);
  EXPECT_EQ(tool_->steps, (std::vector<std::string>{"message", "set", "overlay"}));
  tool_->steps.clear();
  Step(2007);
  EXPECT_EQ(tool_->steps, (std::vector<std::string>{"set", "message"}));
  EXPECT_EQ(g_messages.back(), "Standard Brush - Hardness - 55");
}

TEST_F(InterfaceVariableEventsTest, StrengthStaysWithinItsRowsOwnBounds) {
  tool_->strengthMinimum = -1.0f;
  tool_->strengthMaximum = 2.0f;
  // 1.98 + 0.05 is 2.03 and stops at the row's maximum of 2; -0.98 - 0.05 stops at -1 in the same
  // way.
  tool_->values[S::Strength] = 1.98f;
  Step(2001);
  EXPECT_FLOAT_EQ(tool_->values[S::Strength], 2.0f);
  tool_->values[S::Strength] = 1.2f;
  Step(2001);
  EXPECT_NEAR(tool_->values[S::Strength], 1.25f, 1e-6);  // above 1 is fine for this row
  tool_->values[S::Strength] = -0.98f;
  Step(2002);
  EXPECT_FLOAT_EQ(tool_->values[S::Strength], -1.0f);
}

TEST_F(InterfaceVariableEventsTest, MissingSettingOrToolDoesNothing) {
  tool_->has[S::Size] = false;
  // Dispatch still answers true when there is nothing to step, so a true result does not mean that
  // a value changed.
  EXPECT_TRUE(Step(2003));
  EXPECT_TRUE(Step(2004));
  EXPECT_FLOAT_EQ(tool_->values[S::Size], 0.1f);
  EXPECT_FALSE(QTV_IsEventPending(3005));
  EXPECT_TRUE(tool_->steps.empty());
  EXPECT_TRUE(g_messages.empty());

  EXPECT_TRUE(Step(2000));
  EXPECT_TRUE(tool_->steps.empty());

  tool_->hasCurrentTool = false;
  EXPECT_TRUE(Step(2001));
  EXPECT_TRUE(g_messages.empty());
  EXPECT_TRUE(tool_->steps.empty());
}

// ---- Without an engine ----

// The neutral tool manager has no current tool.
TEST(InterfaceVariableEventsWithoutEngine, StepsWithoutAToolManagerDoNothing) {
  ASSERT_EQ(QTV_Managers::Find(QTV_Managers::eTool), nullptr);
  QTV_OSScript script;
  g_messages.clear();
  QTV_OS::SetMessageHandler(&RecordMessage);
  QTV_OS::SetRepeatMessageHandler(&RecordMessage);
  QTV_ClearEventQueues();
  for (int32_t id = 2000; id <= 2010; ++id) {
    QTVEvent event(id);
    event.A[0] = id % 2;
    EXPECT_TRUE(event.Dispatch()) << id;
  }
  QTV_OS::SetMessageHandler(nullptr);
  QTV_OS::SetRepeatMessageHandler(nullptr);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_FALSE(QTV_IsEventPending(3005));
}

TEST(InterfaceVariableEventsWithoutEngine, TheWheelStepsWithTheDefaultSensitivity) {
  ASSERT_EQ(QTV_Engine::GetInstance(), nullptr);
  FakeTool tool;
  QTV_Managers::SetStandalone(QTV_Managers::eTool, &tool);
  // Declared after tool, so it is destroyed first and the standalone pointer is cleared before the
  // tool on the stack goes away, on an early return too.
  struct Restore {
    ~Restore() { QTV_Managers::SetStandalone(QTV_Managers::eTool, nullptr); }
  } restore;
  QTV_OSScript script;
  tool.values[S::Density] = 0.3f;
  QTVEvent notch(2005);
  notch.A[0] = 1;
  EXPECT_TRUE(notch.Dispatch());
  EXPECT_NEAR(tool.values[S::Density], 0.43f, 1e-6) << "sensitivity 0.5: a step of 0.13";
}

TEST_F(InterfaceVariableEventsTest, SeveralNotchesRunOneAfterAnotherFromTheQueue) {
  tool_->values[S::Density] = 0.5f;
  for (int i = 0; i < 3; ++i) {
    auto* notch = new QTVEvent(2005);
    notch->A[0] = 1;
    QTV_PostEventObject(notch);
  }
  // The notches were queued under sensitivity 0.5 but run under 1, so each adds 0.01: the
  // sensitivity is read when an event runs. Read at posting time, the result would be 0.5 + 3 *
  // 0.13 = 0.89.
  SetWheelSensitivity(1.0f);  // step 0.01
  QTV_ProcessEvents();
  EXPECT_NEAR(tool_->values[S::Density], 0.53f, 1e-5);
}

}  // namespace
