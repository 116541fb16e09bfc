// The tool base: the pixel-to-degree curve, fine control, drag routines,
// direction locks and the press / drag bookkeeping.
#include <cmath>

#include <memory>

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "qtv_test_config_home.h"
#include "tools/framework/tool_test_support.h"

namespace {

struct DegreeCase {
  float pixels;
  bool alt;
  float degrees;
};

TEST(MapPixelsToDegrees, FollowsTheAcceleratedCurve) {
  // Without Alt the rows fit 0.1 degree a pixel up to 10, then 0.5 up to 108, then 1: 1 + 98 * 0.5
  // = 50, and 50 more pixels make 100. Beyond that 160 still gives 100, and 163 gives 105. Half
  // pixels round away from zero, so 4.5 counts as 5. With Alt it is 0.01 up to 100 pixels, 0.1 up
  // to 290, then 0.2: 1 + 190 * 0.1 = 20, and 20 + 10 * 0.2 = 22.
  const DegreeCase cases[] = {
      {0, false, 0},       {5, false, 0.5f},    {10, false, 1},       {108, false, 50},
      {158, false, 100},   {160, false, 100},   {163, false, 105},    {-163, false, -105},
      {4.5f, false, 0.5f}, {-4.5f, false, -0.5f}, {50, true, 0.5f},   {100, true, 1},
      {290, true, 20},     {300, true, 22},     {-300, true, -22},
  };
  for (const DegreeCase& c : cases) {
    QTV_OS::SetAltPressed(c.alt);
    EXPECT_NEAR(QTV_MapPixelsToDegrees(c.pixels), c.degrees, 1e-4f) << c.pixels << (c.alt ? " with Alt" : "");
  }
  // The Alt state belongs to the process, so leaving it set would reach later tests.
  QTV_OS::SetAltPressed(false);
}

// An engine for one test in a settings folder of its own, deleted when the scope ends.
struct EngineForTest {
  EngineForTest() : home("tool_base"), engine(QTV_Engine::CreateInstance("Ternvale")) {}
  // Members are destroyed after this body, so the engine goes while its settings folder still
  // exists.
  ~EngineForTest() { QTV_Engine::DeleteInstance(); }
  // A copy would delete the engine a second time.
  EngineForTest(const EngineForTest&) = delete;
  EngineForTest& operator=(const EngineForTest&) = delete;
  // Must stay ahead of `engine`: members are initialised in this order, and the folder has to be
  // in place before the engine is created.
  QTV_TestConfigHome home;
  QTV_Engine* engine;
};

class ToolBase : public ToolTest {
 protected:
  // Alt is held for the press alone. Whatever a test sees later therefore comes from the state the
  // tool saved at the press, not from the key.
  void Press(float x, float y, bool alt = false) {
    QTV_OS::SetAltPressed(alt);
    EXPECT_TRUE(tool.OnMouse(TestViewport(0), 0, 0, x, y));
    QTV_OS::SetAltPressed(false);
  }
  TestTool tool;
};

TEST_F(ToolBase, FineControlNeedsAltAtThePressAndAToolThatAllowsIt) {
  // Alt by itself is not enough while the tool has `fineControl` off.
  Press(0, 0, true);
  EXPECT_FALSE(tool.fineControlActive);
  EXPECT_FLOAT_EQ(tool.ApplyFineControl(1.0f), 1.0f);

  tool.fineControl = true;
  Press(0, 0, true);
  EXPECT_TRUE(tool.fineControlActive);
  EXPECT_FLOAT_EQ(tool.ApplyFineControl(1.0f), 0.1f);
  EXPECT_TRUE(tool.altAtPress);

  // A press without Alt must bring the factor back to 1, or the 0.1 of the previous press would
  // carry over.
  Press(0, 0, false);
  EXPECT_FLOAT_EQ(tool.fineFactor, 1.0f);
  EXPECT_FLOAT_EQ(tool.ApplyFineControl(1.0f), 1.0f);
}

TEST_F(ToolBase, DragRotationMapsPixelsToDegreesWithAndWithoutFineControl) {
  // Width 200: dx 0.1 is 10 pixels, 1 degree; height 100: dy 1.08 is 54 pixels, 1 + 44 * 0.5 degrees.
  const float degree = static_cast<float>(3.1415926535898 / 180.0);
  float ax = 0, ay = 0, m[16];
  tool.fineControl = true;
  Press(0, 0, false);
  tool.ComputeDragRotation(TestViewport(0), 0.1f, 1.08f, ax, ay, m);
  EXPECT_NEAR(ax, 1.0f * degree, 1e-6f);
  EXPECT_NEAR(ay, 23.0f * degree, 1e-5f);
  EXPECT_FLOAT_EQ(tool.dragAmount, 1.0f);

  Press(0, 0, true);  // Alt at the press: fine control; Alt released before the drag
  // The ordinary curve applies because Alt is up again, and the factor comes after it: 23 * 0.1 =
  // 2.3 degrees. Scaling the pixels first would give 5.4 pixels, roughly half a degree.
  tool.ComputeDragRotation(TestViewport(0), 0.1f, 1.08f, ax, ay, m);
  EXPECT_NEAR(ax, 0.1f * degree, 1e-6f);
  EXPECT_NEAR(ay, 2.3f * degree, 1e-5f);

  // The matrix is Ry(ax) x Rx(ay), row by row.
  float ry[16], rx[16], expected[16];
  // The expected matrix is built from the angles the call returned, so this checks that angles and
  // matrix agree, including the signs and the order of the product.
  SetIdentityMatrix(ry);
  ry[0] = std::cos(ax), ry[2] = -std::sin(ax), ry[8] = std::sin(ax), ry[10] = std::cos(ax);
  SetIdentityMatrix(rx);
  rx[5] = std::cos(ay), rx[6] = -std::sin(ay), rx[9] = std::sin(ay), rx[10] = std::cos(ay);
  MultiplyMatrices(ry, rx, expected);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;

  float roll = 0, rm[16];
  tool.ComputeDragRollRotation(TestViewport(0), 0.1f, roll, rm);
  // Roll takes the horizontal distance: 10 pixels make 1 degree, and fine control from the last
  // press still cuts it to 0.1.
  EXPECT_NEAR(roll, 0.1f * degree, 1e-6f);
  EXPECT_NEAR(rm[1], -std::sin(roll), 1e-7f);
  EXPECT_NEAR(rm[4], std::sin(roll), 1e-7f);
}

TEST_F(ToolBase, DragAmountCountsOnlyTheVerticalPart) {
  Press(0, 0);
  // Downward drag without negatives: offset and amount 0.
  EXPECT_FLOAT_EQ(tool.ComputeDragAmount(TestViewport(0), 0, 0, 0.5f, -0.2f, false, false), 0.0f);
  EXPECT_FLOAT_EQ(tool.dragAmount, 0.0f);
  // Zoom scale 2 for a scaled drag; the amount is strength x |d| x 20, clamped.
  EXPECT_FLOAT_EQ(tool.ComputeDragAmount(TestViewport(0), 0, 0, 0.5f, 0.02f, true, false), 0.04f);
  // The amount uses the unscaled distance: 0.02 * 20 = 0.4. The zoomed 0.04 would give 0.8. The
  // horizontal 0.5 has no part in either result.
  EXPECT_NEAR(tool.dragAmount, 0.4f, 1e-6f);
  // With negatives allowed and scaling off, the distance comes back as it is.
  EXPECT_FLOAT_EQ(tool.ComputeDragAmount(TestViewport(0), 0, 0, 0, -0.02f, false, true), -0.02f);

  float offset[2];
  tool.ComputeDragOffset(TestViewport(0), offset, 0, 0, 0.1f, 0.2f);
  EXPECT_FLOAT_EQ(offset[0], 0.2f);
  EXPECT_FLOAT_EQ(offset[1], 0.2f);  // 2 x 0.2 x aspect 0.5
}

TEST_F(ToolBase, ConstrainsThePointerToTheDirectionsThatAreOn) {
  // The press point supplies the value that a held coordinate falls back to.
  Press(0.1f, 0.2f);
  float x = 0.5f, y = 0.6f;
  tool.SetDepthOn(true);  // depth follows the horizontal drag: y held
  tool.ConstrainMouseToDirections(x, y);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.2f);
  // The tool's own current position gets the held value too, not just the caller's variables.
  EXPECT_FLOAT_EQ(tool.currentY, 0.2f);

  tool.SetDepthOn(false);
  tool.SetVerticalOn(false);  // only Horizontal: y held
  // Both coordinates are changed in place, so they are set afresh before each call.
  x = 0.5f, y = 0.6f;
  tool.ConstrainMouseToDirections(x, y);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.2f);

  tool.SetVerticalOn(true);
  tool.SetHorizontalOn(false);  // only Vertical: x held
  x = 0.5f, y = 0.6f;
  tool.ConstrainMouseToDirections(x, y);
  EXPECT_FLOAT_EQ(x, 0.1f);
  EXPECT_FLOAT_EQ(y, 0.6f);
}

TEST_F(ToolBase, DepthFollowingTheVerticalDragHoldsX) {
  class VerticalDepthTool : public TestTool {
   public:
    bool DepthFollowsHorizontalDrag() override { return false; }
  } depthTool;
  // Pressed directly, because the fixture's Press works on its own `tool`.
  depthTool.OnMouse(TestViewport(0), 0, 0, 0.1f, 0.2f);
  depthTool.SetDepthOn(true);
  float x = 0.5f, y = 0.6f;
  depthTool.ConstrainMouseToDirections(x, y);
  EXPECT_FLOAT_EQ(x, 0.1f);
  EXPECT_FLOAT_EQ(y, 0.6f);
}

TEST_F(ToolBase, TheLastDirectionCannotBeUnticked) {
  // Only Horizontal on; unticking it turns it back on, and 3005 is posted anyway.
  tool.SetVerticalOn(false);
  // The setter lets the last direction go off; it is OnDirectionChanged that puts it back.
  tool.SetHorizontalOn(false);
  // The flag's address tells the tool which direction was changed.
  tool.OnDirectionChanged(tool.HorizontalFlag());
  EXPECT_TRUE(tool.IsHorizontalOn());
  EXPECT_TRUE(QTV_IsEventPending(3005));

  // Drops the 3005 from the first part, so the check below can only see a new one.
  QTV_ClearEventQueues();
  tool.SetVerticalOn(true);
  tool.SetHorizontalOn(false);  // Vertical still on: Horizontal may go
  tool.OnDirectionChanged(tool.HorizontalFlag());
  EXPECT_FALSE(tool.IsHorizontalOn());
  EXPECT_TRUE(QTV_IsEventPending(3005));

  tool.SetVerticalOn(false);
  tool.OnDirectionChanged(tool.VerticalFlag());
  EXPECT_TRUE(tool.IsVerticalOn());

  // All three directions are off now. The one whose address is passed is turned back on, here
  // Depth.
  tool.SetVerticalOn(false);
  tool.SetDepthOn(false);
  tool.OnDirectionChanged(tool.DepthFlag());
  EXPECT_TRUE(tool.IsDepthOn());

  // Any other address changes nothing and posts nothing.
  QTV_ClearEventQueues();
  tool.OnDirectionChanged(&tool.amount);
  EXPECT_FALSE(QTV_IsEventPending(3005));
}

TEST_F(ToolBase, PressAndDragBookkeeping) {
  // A nonzero value is planted so that the 0 below shows the press really wrote the time.
  tool.pressTime = 3.0f;
  Press(0.1f, 0.1f);
  EXPECT_EQ(tool.phase, 0);
  EXPECT_FLOAT_EQ(tool.pressTime, 0.0f);  // no engine, no stopwatch
  EXPECT_FLOAT_EQ(tool.penPressure, 1.0f);
  EXPECT_FLOAT_EQ(QTV_Tool::largestDragDistance, 0.0f);

  // From (0.1, 0.1) to (0.4, 0.5) is 0.3 across and 0.4 up, a distance of 0.5.
  EXPECT_TRUE(tool.OnMotion(TestViewport(0), 0.4f, 0.5f));
  EXPECT_TRUE(tool.firstMotion);
  EXPECT_TRUE(tool.movedSinceDraw);
  EXPECT_TRUE(tool.OnMotion(TestViewport(0), 0.1f, 0.2f));
  EXPECT_FALSE(tool.firstMotion);
  EXPECT_EQ(tool.motionCount, 2);
  // The second motion ends just 0.1 from the press, yet the maximum stays at 0.5. The field is
  // static, so the press has to reset it.
  EXPECT_FLOAT_EQ(QTV_Tool::largestDragDistance, 0.5f);
  tool.OnDraw(TestViewport(0), 0, 0);
  // Drawing clears the mark that a motion set.
  EXPECT_FALSE(tool.movedSinceDraw);

  EXPECT_TRUE(tool.OnMouse(TestViewport(0), 0, 1, 0.1f, 0.2f));
  EXPECT_EQ(tool.phase, 1);
  EXPECT_EQ(tool.motionCount, 0);
}

TEST_F(ToolBase, ThePressTimeIsTheEngineStopwatch) {
  EngineForTest scope;
  ASSERT_NE(scope.engine, nullptr);
  scope.engine->readyTimer.SetElapsed(12.5f);  // stopped: it keeps reading 12.5
  Press(0.1f, 0.1f);
  EXPECT_FLOAT_EQ(tool.pressTime, 12.5f);
  // A press during a brush adjustment is no ordinary press: the time stays.
  scope.engine->readyTimer.SetElapsed(20.0f);
  // Ends the ordinary press before the mode is switched on, so the next press starts as an
  // adjustment.
  EXPECT_TRUE(tool.OnMouse(TestViewport(0), 0, 1, 0.1f, 0.1f));
  QTV_ToolManagerInterface::Get().SetBrushAdjustmentMode(1);
  EXPECT_FALSE(tool.OnMouse(TestViewport(0), 0, 0, 0.1f, 0.1f));
  EXPECT_FLOAT_EQ(tool.pressTime, 12.5f);
}

TEST_F(ToolBase, CameraHoldAndActiveViewport) {
  tool.BeforeMouseDown();
  tool.AfterMouseUp();
  EXPECT_EQ(viewports.holdStill, (std::vector<bool>{true, false}));
  tool.SetFlag(QTV_Tool::kHoldCameras, false);
  tool.BeforeMouseDown();
  // With the flag off no third entry is added.
  EXPECT_EQ(viewports.holdStill.size(), 2u);

  // With no button down, a viewport is active when it is both hovered and current.
  viewports.hovered = TestViewport(1);
  viewports.current = TestViewport(1);
  EXPECT_TRUE(tool.IsActiveViewport(TestViewport(1)));
  viewports.current = TestViewport(2);
  EXPECT_FALSE(tool.IsActiveViewport(TestViewport(1)));
  viewports.pressed = TestViewport(2);  // a button is down: only the pressed one
  EXPECT_TRUE(tool.IsActiveViewport(TestViewport(2)));
  EXPECT_FALSE(tool.IsActiveViewport(TestViewport(1)));
}

TEST_F(ToolBase, HiddenAndLockedVerticesAreNotEnabled) {
  auto mesh = std::make_unique<QTV_Mesh>();
  mesh->SetCounts(4, 0, 0);
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  flags.SetVertexFlag(1, eVertexFlag_Hidden);
  flags.SetVertexFlag(2, eVertexFlag_Locked);
  // Being selected or on an open edge does not disable a vertex; of the flags tried here, hidden
  // and locked do.
  flags.SetVertexFlag(3, eVertexFlag_Selected | eVertexFlag_OpenEdge);
  const bool expected[] = {true, false, false, true};
  for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(tool.IsVertexEnabled(mesh.get(), v), expected[v]) << v;
  // No flags to test: enabled.
  EXPECT_TRUE(tool.IsVertexEnabled(nullptr, 0));
  // -1 and 4 lie just outside the four vertices.
  EXPECT_TRUE(tool.IsVertexEnabled(mesh.get(), -1));
  EXPECT_TRUE(tool.IsVertexEnabled(mesh.get(), 4));
}

TEST_F(ToolBase, DefaultsAndCursor) {
  // The base class itself, so the values are its own defaults and not those of TestTool.
  QTV_Tool plain;
  EXPECT_EQ(plain.GetName(), "New Tool");
  EXPECT_EQ(plain.flags, 0xFF887229u);
  EXPECT_TRUE(plain.HasFlag(QTV_Tool::kMouseInput));
  EXPECT_FALSE(plain.HasFlag(QTV_Tool::kSymmetry));
  EXPECT_STREQ(plain.GetCursorName().c_str(), "DEFAULT_ARROW");
  EXPECT_FALSE(plain.IsAlternateCursorActive());
  QTV_OS::SetAltPressed(true);
  plain.phase = 0;
  EXPECT_FALSE(plain.IsAlternateCursorActive());  // no alternate cursor, Alt or not
  EXPECT_STREQ(plain.DepthLabel(), "Depth");
}

TEST_F(ToolBase, ActivationRedrawsWhenTheSymmetryBitChanges) {
  // This bit is static and outlives the tools, so the test sets a known start and puts it back at
  // the end.
  QTV_Tool::previousSymmetryBit = false;
  tool.OnActivate();
  EXPECT_EQ(viewports.redraws, 0);
  tool.SetFlag(QTV_Tool::kSymmetry, true);
  tool.OnActivate();
  EXPECT_EQ(viewports.redraws, 1);
  // Leaving a tool stores its symmetry bit, which the next activation compares with its own to
  // decide on a redraw.
  tool.OnDeactivate();
  EXPECT_TRUE(QTV_Tool::previousSymmetryBit);
  QTV_Tool::previousSymmetryBit = false;
}

}  // namespace
