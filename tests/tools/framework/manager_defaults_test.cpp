// What the tools meet in the managers' slots when the libraries that own the
// managers are absent: the interfaces' own answers. The tool manager's
// interface keeps the plain switches, so that tools run alone; the others do
// nothing or answer as a program without them would. The weld threshold is
// the utility manager's value.
#include <memory>
#include <vector>

#include "managers/QTV_UtilityManagerInterface.h"
#include "utility/QTV_WeldTool.h"
#include "tools/framework/tool_test_support.h"

namespace {

TEST(ToolManagerInterface, KeepsThePlainSwitchesWithoutAToolManager) {
  TextRecorder texts;
  QTV_ClearEventQueues();
  QTV_ToolManagerInterface plain;
  TestTool tool;
  EXPECT_EQ(plain.GetCurrentTool(), nullptr);
  plain.SetCurrentTool(nullptr, &tool);
  EXPECT_EQ(plain.GetCurrentTool(), &tool);
  EXPECT_TRUE(QTV_IsEventPending(3001));
  EXPECT_TRUE(QTV_IsEventPending(3005));
  EXPECT_TRUE(tool.GetParameters().empty());  // activating and building rows is a tool manager's work
  plain.SetCurrentTool(nullptr, nullptr);     // null changes nothing
  EXPECT_EQ(plain.GetCurrentTool(), &tool);
  EXPECT_EQ(plain.FindTool("Test Tool"), nullptr);  // nothing is filed
  EXPECT_FALSE(plain.IsBrushTileSetupTool(&tool));
  EXPECT_FALSE(plain.IsMirrorHorizontal() || plain.IsMirrorVertical());

  // Three lock switches; axes out of range reach the nearest one.
  const struct {
    int32_t axis, switchOf;
  } locks[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {1000, 2}};
  for (const auto& c : locks) EXPECT_EQ(plain.LockSwitch(c.axis), plain.LockSwitch(c.switchOf)) << c.axis;
  EXPECT_NE(plain.LockSwitch(0), plain.LockSwitch(1));
  EXPECT_NE(plain.LockSwitch(1), plain.LockSwitch(2));
  *plain.LockSwitch(1) = true;
  EXPECT_FALSE(*plain.LockSwitch(0) || *plain.LockSwitch(2));
  EXPECT_FALSE(*plain.LockAlphaMask());
  *plain.LockAlphaMask() = true;
  EXPECT_TRUE(*plain.LockAlphaMask());
  QTV_ClearEventQueues();
}

// Every slot the tools reach is emptied for the test, so each call meets the
// interface's neutral default.
class WithoutManagers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QTV_Managers::GetCurrent(), nullptr);
    QTV_ClearEventQueues();
  }
  void TearDown() override { QTV_ClearEventQueues(); }

  std::vector<std::unique_ptr<StandaloneManager>> EmptySlots() {
    std::vector<std::unique_ptr<StandaloneManager>> slots;
    for (QTV_Managers::Slot slot : {QTV_Managers::eViewport, QTV_Managers::eBrushShape, QTV_Managers::eFadeByAngle,
                                    QTV_Managers::eCulling, QTV_Managers::eUtility})
      slots.push_back(std::make_unique<StandaloneManager>(slot, nullptr));
    return slots;
  }

  // The tool slot holds a stand-in of its own: the neutral default's switches are the whole process's.
  TestToolManager toolManager;
  StandaloneManager toolSlot{QTV_Managers::eTool, &toolManager};
  std::vector<std::unique_ptr<StandaloneManager>> emptied = EmptySlots();
  TextRecorder texts;
};

TEST_F(WithoutManagers, AToolStillPressesDragsAndBuildsItsRows) {
  TestTool tool;
  tool.SetFlag(QTV_Tool::kHoldCameras, true);
  tool.SetFlag(QTV_Tool::kSymmetry, true);
  tool.SetFlag(QTV_Tool::kAxisLocks, true);
  toolManager.SetCurrentTool(nullptr, &tool);  // activation: no culler to start, no viewports to redraw
  ASSERT_FALSE(tool.GetParameters().empty());
  EXPECT_EQ(tool.GetParameters().back()->children[0]->GetBoolValue(), toolManager.LockSwitch(0));

  tool.BeforeMouseDown();  // no cameras to hold
  EXPECT_TRUE(tool.OnMouse(TestViewport(0), 0, 0, 0.1f, 0.2f));
  EXPECT_FLOAT_EQ(tool.pressTime, 0.0f);  // no engine stopwatch
  EXPECT_TRUE(tool.OnMotion(TestViewport(0), 0.6f, 0.45f));
  // No viewport sizes: rotations by the drag are nil, offsets unscaled.
  float angle = 1.0f;
  tool.ComputeDragRollRotation(TestViewport(0), 0.5f, angle, nullptr);
  EXPECT_FLOAT_EQ(angle, 0.0f);
  float offset[2];
  tool.ComputeDragOffset(TestViewport(0), offset, 0.1f, 0.2f, 0.6f, 0.45f);
  EXPECT_FLOAT_EQ(offset[0], 0.5f);
  EXPECT_FLOAT_EQ(offset[1], 0.25f);
  EXPECT_FALSE(tool.IsActiveViewport(TestViewport(0)));  // no viewport is current or hovered
  EXPECT_TRUE(tool.OnMouse(TestViewport(0), 0, 1, 0.6f, 0.45f));
  tool.AfterMouseUp();
  EXPECT_EQ(tool.phase, 1);
}

TEST_F(WithoutManagers, TheWeldThresholdIsTheUtilityManagersValue) {
  EXPECT_FLOAT_EQ(*QTV_UtilityManagerInterface::Get().GetWeldThreshold(), 8.0f);  // the neutral default's
  QTV_UtilityManagerInterface utility;
  StandaloneManager slot(QTV_Managers::eUtility, &utility);
  EXPECT_FLOAT_EQ(*utility.GetWeldThreshold(), 8.0f);
  *utility.GetWeldThreshold() = 3.0f;
  auto weld = std::make_unique<QTV_WeldVertices>();
  weld->AddToolParameters();
  ASSERT_FALSE(weld->GetParameters().empty());
  EXPECT_EQ(weld->GetParameters()[0]->value, utility.GetWeldThreshold());  // the Precision row edits it
}

}  // namespace
