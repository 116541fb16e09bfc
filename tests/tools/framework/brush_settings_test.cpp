// Shared brush settings: families, effective values, the falloff curve and
// brush adjustment by a vertical drag.
#include <cmath>

#include "catalogue/QTV_ChiselTools.h"
#include "engine/QTV_Engine.h"
#include "tools/framework/tool_test_support.h"

namespace {

// A tool of the brush family.
class BrushFamilyTool : public QTV_Tool {
 public:
  // Settings live in the family, not in the tool, so two instances of this class read and write
  // the same values.
  const QTV_BrushSettingsFamily& GetSettingsFamily() override { return QTV_BrushFamilySettings(); }
  bool UsesBrushShape() override { return true; }
};


class BrushSettings : public ToolTest {
 protected:
  // Family values outlast a test. Without these resets, checks against starting values, such as
  // the tool family's Size of 0.1, would depend on which test ran before.
  void SetUp() override {
    ToolTest::SetUp();
    QTV_ResetBrushSettingsFamily(QTV_ToolFamilySettings());
    QTV_ResetBrushSettingsFamily(QTV_BrushFamilySettings());
    QTV_ResetBrushSettingsFamily(QTV_ChiselFamilySettings());
  }
  void TearDown() override {
    QTV_ResetBrushSettingsFamily(QTV_ToolFamilySettings());
    QTV_ResetBrushSettingsFamily(QTV_BrushFamilySettings());
    QTV_ResetBrushSettingsFamily(QTV_ChiselFamilySettings());
    ToolTest::TearDown();
  }
  // An adjust-mode press at (0, y0), a motion to (0, y1) and the release.
  void AdjustDrag(QTV_Tool& tool, int mode, float y0, float y1, bool release = true) {
    // The mode has to be set before the press, because the press looks at it to choose between an
    // adjustment and an ordinary click. In the tests below 1 drives Size, 2 Strength, 3 Hardness
    // and 4 Angle. OnMouse and OnMotion return false while a mode is on.
    toolManager.SetBrushAdjustmentMode(mode);
    EXPECT_FALSE(tool.OnMouse(TestViewport(0), 0, 0, 0, y0));
    EXPECT_FALSE(tool.OnMotion(TestViewport(0), 0, y1));
    // Without the release the mode stays on, so a caller can look at the state in mid-drag.
    if (release) {
      EXPECT_FALSE(tool.OnMouse(TestViewport(0), 0, 1, 0, y1));
    }
  }
};

TEST_F(BrushSettings, FamiliesShareTheirValues) {
  BrushFamilyTool brushA, brushB;
  QTV_BulgeChisel chisel;
  QTV_Tool plain;
  brushA.SetSize(0.3f);
  EXPECT_FLOAT_EQ(brushB.GetSize(), 0.3f);
  EXPECT_FLOAT_EQ(chisel.GetSize(), 0.3f);  // one Size for both families
  EXPECT_FLOAT_EQ(plain.GetSize(), 0.1f);   // the tool family keeps its own
  brushA.SetStrength(0.2f);
  EXPECT_FLOAT_EQ(chisel.GetStrength(), 1.0f);
  // These two lines compare addresses, not numbers: Size is one shared float, while Strength has
  // separate storage in the two families.
  EXPECT_EQ(brushA.SizeValue(), chisel.SizeValue());
  EXPECT_NE(brushA.StrengthValue(), chisel.StrengthValue());
  EXPECT_FLOAT_EQ(plain.GetSpacing(), 0.05f);
  EXPECT_FLOAT_EQ(brushA.GetSpacing(), 0.1f);
  // Writes store the value unchanged.
  plain.SetAngle(400.0f);
  // 400 lies beyond the 360 at which an angle drag stops; the setter itself applies no such limit.
  EXPECT_FLOAT_EQ(*plain.AngleValue(), 400.0f);
  plain.SetAngle(0.0f);
}

TEST_F(BrushSettings, EffectiveSizeHasAFloorAndFollowsPressureWhenAsked) {
  BrushFamilyTool brush;
  brush.penPressure = 0.5f;
  brush.SetSize(0.0f);
  EXPECT_FLOAT_EQ(brush.GetEffectiveSize(), 0.01f);
  brush.SetSize(0.4f);
  EXPECT_FLOAT_EQ(brush.GetEffectiveSize(), 0.4f);  // no engine: pressure switches off

  // The pressure switches are fields of the engine, so the same brush and pen give a new result
  // once one exists: 0.4 * 0.5 = 0.2.
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine, nullptr);
  engine->pressureVariesSize = 1;
  engine->pressureVariesStrength = 0;
  EXPECT_FLOAT_EQ(brush.GetEffectiveSize(), 0.2f);
  // The two switches are independent. Strength stays at its full 1.0 here although the pen is at
  // half pressure.
  EXPECT_FLOAT_EQ(brush.GetEffectiveStrength(), 1.0f);
  engine->pressureVariesStrength = 1;
  EXPECT_FLOAT_EQ(brush.GetEffectiveStrength(), 0.5f);
  EXPECT_FLOAT_EQ(brush.GetPostStrength(), 0.5f);
  engine->pressureVariesSize = 0;
  EXPECT_FLOAT_EQ(brush.GetEffectiveSize(), 0.4f);
  // Other tests here count on there being no engine, so it must not outlive this one.
  QTV_Engine::DeleteInstance();
}

TEST(BrushFalloff, CurveByHardness) {
  // The fields are distance, radius and hardness. The rows fit (1 - d / r) to the power (1 - h):
  // for d 1, r 2, h 0.5 that is 0.5 to the power 0.5, about 0.7071. At hardness 1 the exponent is
  // 0, which gives full effect right up to the rim.
  const struct {
    float d, r, h, expected;
  } cases[] = {{0, 2, 0, 1},      {0, 2, 0.5f, 1}, {0, 2, 1, 1},         {1, 2, 0, 0.5f},
               {1, 2, 0.5f, 0.70710677f}, {2, 2, 1, 1}, {1.5f, 2, 1, 1}, {2, 2, 0, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(QTV_BrushFalloff(c.d, c.r, c.h), c.expected, 1e-6f) << c.d << " " << c.h;
}

TEST_F(BrushSettings, SizeAdjustmentFollowsTheVerticalDrag) {
  BrushFamilyTool brush;
  brush.SetSize(0.25f);
  // The drag distance is added to the value at the press: 0.25 + 0.25 = 0.5. The hint shows it as
  // a percentage.
  AdjustDrag(brush, 1, 0.0f, 0.25f);
  EXPECT_FLOAT_EQ(brush.GetSize(), 0.5f);
  ASSERT_FALSE(TextRecorder::hints().empty());
  EXPECT_EQ(TextRecorder::hints().back(), "Size = 50.0");
  EXPECT_EQ(toolManager.GetBrushAdjustmentMode(), 0);  // the release ended the mode
  EXPECT_GE(brushShape.invalidations, 1);

  brush.SetSize(0.25f);
  // 0.25 - 0.5 would be -0.25; the result is held at 0.
  AdjustDrag(brush, 1, 0.0f, -0.5f);
  EXPECT_FLOAT_EQ(brush.GetSize(), 0.0f);
  EXPECT_EQ(TextRecorder::hints().back(), "Size = 0.0");
}

TEST_F(BrushSettings, AngleAdjustmentStopsAt360) {
  BrushFamilyTool brush;
  brush.SetAngle(90.0f);
  // Angle is dragged as a fraction of a full turn: 90 / 360 = 0.25, plus 0.25 is 0.5, or 180
  // degrees. The hint shows degrees, not a percentage.
  AdjustDrag(brush, 4, 0.0f, 0.25f);
  EXPECT_NEAR(brush.GetAngle(), 180.0f, 1e-3f);
  EXPECT_EQ(TextRecorder::hints().back(), "Angle = 180.0");
  brush.SetAngle(90.0f);
  // 0.25 + 1.5 = 1.75 is cut to 1, so the angle stops at 360 and does not wrap round.
  AdjustDrag(brush, 4, 0.0f, 1.5f);
  EXPECT_FLOAT_EQ(brush.GetAngle(), 360.0f);
  EXPECT_EQ(TextRecorder::hints().back(), "Angle = 360.0");
}

TEST_F(BrushSettings, ThePressOnlyCapturesAndAStartAboveOneIsClamped) {
  BrushFamilyTool brush;
  brush.SetStrength(1.7f);  // written by a tool with a wider range
  toolManager.SetBrushAdjustmentMode(2);
  EXPECT_EQ(TextRecorder::warnings().back(), "Click an drag in the viewport to adjust the brush setting.");
  TextRecorder::hints().clear();
  const float pressTimeBefore = brush.pressTime;
  EXPECT_FALSE(brush.OnMouse(TestViewport(0), 0, 0, 0.3f, 0.1f));
  EXPECT_FLOAT_EQ(brush.GetStrength(), 1.7f);  // the press writes nothing
  EXPECT_TRUE(TextRecorder::hints().empty());
  EXPECT_FLOAT_EQ(brush.pressTime, pressTimeBefore);
  // The press point is still recorded, since the following motions are measured from it.
  EXPECT_FLOAT_EQ(brush.pressX, 0.3f);
  EXPECT_FLOAT_EQ(brush.penPressure, 1.0f);
  // A motion without any vertical distance still writes: the start value 1.7 is clamped to 1 and
  // stored.
  EXPECT_FALSE(brush.OnMotion(TestViewport(0), 0.3f, 0.1f));
  EXPECT_FLOAT_EQ(brush.GetStrength(), 1.0f);
  EXPECT_EQ(TextRecorder::hints().back(), "Strength = 100.0");
  // Back to the press height restores the start value to the thousandth (here clamped to 1).
  brush.SetStrength(0.4567f);
  // This release ends the first adjustment, so the drag below captures 0.4567 as a new start
  // value.
  EXPECT_FALSE(brush.OnMouse(TestViewport(0), 0, 1, 0.3f, 0.1f));
  QTV_ClearEventQueues();
  AdjustDrag(brush, 2, 0.1f, 0.1f);
  // The thousandth is cut, not rounded; rounding 0.4567 would give 0.457.
  EXPECT_FLOAT_EQ(brush.GetStrength(), 0.456f);
}

TEST_F(BrushSettings, WithoutAModeAdjustmentDoesNothing) {
  BrushFamilyTool brush;
  brush.SetHardness(0.3f);
  EXPECT_FALSE(brush.UpdateBrushAdjustment());
  // True means the motion was handled as an ordinary drag; under an adjustment mode the same call
  // returns false.
  EXPECT_TRUE(brush.OnMotion(TestViewport(0), 0, 0.9f));
  EXPECT_FLOAT_EQ(brush.GetHardness(), 0.3f);
  EXPECT_TRUE(TextRecorder::hints().empty());
}

TEST_F(BrushSettings, TheReleaseEndsTheModeWithEvent3006) {
  BrushFamilyTool brush;
  AdjustDrag(brush, 3, 0.0f, 0.1f, false);
  EXPECT_FLOAT_EQ(brush.GetHardness(), 0.1f);
  EXPECT_EQ(TextRecorder::hints().back(), "Hardness = 10.0");
  EXPECT_FALSE(QTV_IsEventPending(3006));
  EXPECT_FALSE(brush.OnMouse(TestViewport(0), 0, 1, 0, 0.1f));
  EXPECT_TRUE(QTV_IsEventPending(3006));
  EXPECT_EQ(toolManager.GetBrushAdjustmentMode(), 0);
}

}  // namespace
