// The brush tile setup tool: its modes and rows, the style list, the buttons
// (with their undo steps and selection checks) and the handles' press and
// drag in each mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "manager/QTV_UndoManager.h"
#include "platform/QTV_OS.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "tiles/QTV_TileSetupTool.h"
#include "viewports/QTV_Viewport.h"

namespace {

// The selection queries answered from the test's values.
class SelectionUtility : public QTV_UtilityManagerInterface {
 public:
  bool GetSelectionBounds(float minimum[3], float maximum[3], bool, const float*) override {
    // Refuses without touching the outputs, which is how the tests stand in for an empty
    // selection.
    if (!selected) return false;
    for (int k = 0; k < 3; ++k) minimum[k] = low[k], maximum[k] = high[k];
    return true;
  }
  bool GetSelectionNormalAndCentre(float n[3], float c[3], bool) override {
    if (!selected) return false;
    for (int k = 0; k < 3; ++k) n[k] = normal[k], c[k] = 0.0f;
    return true;
  }
  bool selected = false;
  float low[3] = {-1, -1, -1}, high[3] = {1, 1, 1};
  float normal[3] = {0, 0, 1};
};

class TileSetupToolTest : public EngineScene {
 protected:
  TileSetupToolTest() : EngineScene("tile_setup_tool") {}
  void RegisterManagers() override {
    QTV_RegisterUndoManager();
    QTV_RegisterBrushTileManager();
  }
  // The base class goes first because the managers are reached through its engine. A fatal failure
  // in it only returns from that function, hence the explicit check before the engine is used.
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    undo_ = dynamic_cast<QTV_UndoManager*>(engine_->managers->undoManager);
    tiles_ = QTV_BrushTileManager::GetActive();
    ASSERT_NE(undo_, nullptr);
    ASSERT_NE(tiles_, nullptr);
    // Twice as wide as high: the same distance in view units is half as many pixels vertically,
    // which the drag test relies on.
    viewport_.ScreenWidth = 200;
    viewport_.ScreenHeight = 100;
    viewport_.Zoom = 1.0f;
    viewports_.current = &viewport_;
    const std::vector<uint8_t> picture(8 * 8 * 4, 200);
    ASSERT_TRUE(tiles_->SetBrushImagePixels(picture.data(), 8, 8, 4));
    tiles_->TileBrushTexture = true;
    // A style other than 0, because under style 0 a drag changes nothing, as the last test shows.
    tiles_->SetStyle(1);
    tool_ = std::make_unique<QTV_TileSetupTool>();
  }
  void TearDown() override {
    // The tool has to go while the engine still exists; left to the member's destructor it would
    // outlive the base class's TearDown.
    tool_.reset();
    EngineScene::TearDown();
  }
  int32_t Steps() { return undo_->GetNodeCount(QTV_UndoManager::eUndoList); }
  int32_t Redos() { return undo_->GetNodeCount(QTV_UndoManager::eRedoList); }
  bool Button(int32_t n) { return tool_->RunTileButton(n); }
  // A drag of the tool from `from` to `to` (press, motion), left pressed.
  void Drag(float x0, float y0, float x1, float y1) {
    // Comes before the press, as part of the sequence that leaves a single undo step for the whole
    // drag.
    tool_->BeforeMouseDown();
    ASSERT_TRUE(tool_->OnMouse(&viewport_, 0, 0, x0, y0));
    tool_->OnMotion(&viewport_, x1, y1);
  }

  // Declared before the slot that takes its address, so it is built earlier and destroyed later
  // than the slot. The utility pair below follows the same order.
  TestViewportManager viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  SelectionUtility utility_;
  EngineManager<QTV_UtilityManagerInterface, &QTV_Managers::utilityManager> utilitySlot_{QTV_Managers::eUtility,
                                                                                &utility_};
  QTV_Viewport viewport_;
  QTV_UndoManager* undo_ = nullptr;
  QTV_BrushTileManager* tiles_ = nullptr;
  std::unique_ptr<QTV_TileSetupTool> tool_;
};

TEST_F(TileSetupToolTest, OnlyFrameModeAfterConstructionAndTheModeBoxesAreOneRadioGroup) {
  EXPECT_TRUE(tool_->FrameMode);
  EXPECT_FALSE(tool_->MoveMode || tool_->RotateMode || tool_->SizeMode);
  tool_->BuildInterface();
  // Finds a box by the address of the flag it edits, so it works only once BuildInterface has
  // created the rows; null means no box is bound to that flag.
  auto box = [&](bool* value) -> QTV_Parameter* {
    for (QTV_Parameter* row : tool_->GetParameters())
      for (QTV_Parameter* child : row->children)
        if (child->value == value) return child;
    return nullptr;
  };
  // Plays the clicks in sequence. The third one switches off the mode already in force, and the
  // tool must switch it on again so that one mode remains.
  struct Click {
    bool* mode;
    bool before;  // the box's value after the click toggled it
  } clicks[] = {{&tool_->SizeMode, true}, {&tool_->MoveMode, true}, {&tool_->MoveMode, false},
                {&tool_->RotateMode, true}, {&tool_->FrameMode, true}};
  for (const Click& c : clicks) {
    QTV_Parameter* row = box(c.mode);
    ASSERT_NE(row, nullptr);
    *c.mode = c.before;
    tool_->OnParameterChanged(row);
    // The flags are added as 0 or 1, so the sum is the number of modes that are on.
    const int on = tool_->MoveMode + tool_->RotateMode + tool_->SizeMode + tool_->FrameMode;
    EXPECT_EQ(on, 1);
    EXPECT_TRUE(*c.mode);
  }
  // In Rotate mode the Direction boxes are the rotation flags and the third reads "Tilt".
  tool_->OnParameterChanged(box(&tool_->RotateMode));
  EXPECT_EQ(tool_->DepthFlag(), &tool_->RotateTilt);
  EXPECT_STREQ(tool_->DepthLabel(), QTV_UITextTable::GetText(148));
}

TEST_F(TileSetupToolTest, HorizontalNinetyTurnsAboutTheViewportsVerticalAxisInOneStep) {
  // Static so that the lambda can write to it without a capture.
  static std::string hint;
  QTV_OS::SetHintHandler([](const QTV_String& text) { hint = text.c_str(); });
  const int32_t before = Steps();
  ASSERT_TRUE(Button(9));
  // Points into the manager's own matrix, so the checks after the undo and the later buttons read
  // the current values through the same pointer.
  const float* m = tiles_->TileRotationMatrix.m;
  // Row-major quarter turn about y: the x axis goes to (0, 0, -1) and the z axis to (1, 0, 0).
  const float expected[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
  EXPECT_EQ(hint, "Rotate Tiling By: {0.00,90.00}");
  QTV_OS::SetHintHandler(nullptr);
  EXPECT_EQ(Steps(), before + 1);
  // Undo gives the matrix back.
  undo_->Undo();
  // Compared exactly, since undo must bring back the stored values. Indices 0, 5, 10 and 15 are
  // the diagonal. The check after the two opposite turns needs a tolerance because its result is
  // computed.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  // "-90" after "90" on the same row restores the matrix too.
  ASSERT_TRUE(Button(9));
  ASSERT_TRUE(Button(10));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
}

TEST_F(TileSetupToolTest, ButtonsAndSelection) {
  // Reset All without objects: the fallback box.
  ASSERT_TRUE(Button(0));
  EXPECT_FLOAT_EQ(tiles_->GetTileWidth(), 2.0f);
  EXPECT_FLOAT_EQ(tiles_->GetTileHeight(), 2.0f);
  // The selection buttons refuse without a selection: warning 1473, no step.
  for (int32_t n : {4, 6, 8}) {
    const int32_t before = Steps();
    // Both lists are emptied for each button so that only its own message is counted. The same
    // warning comes up three times in this loop, so the sum accepts it as either a new or a
    // repeated one.
    log_.warnings.clear();
    log_.repeats.clear();
    EXPECT_FALSE(Button(n)) << n;
    EXPECT_EQ(Steps(), before) << n;
    EXPECT_EQ(log_.warnings.size() + log_.repeats.size(), 1u) << n;
  }
  // Absolute Y zeroes only y.
  tiles_->TileCentre[0] = 1, tiles_->TileCentre[1] = 2, tiles_->TileCentre[2] = 3;
  ASSERT_TRUE(Button(19));
  EXPECT_EQ(std::vector<float>(tiles_->TileCentre, tiles_->TileCentre + 3), (std::vector<float>{1, 0, 3}));
  // Numbers outside 0..23 do nothing.
  const int32_t before = Steps();
  // An unknown number still returns true; the unchanged step count is what shows that it did
  // nothing.
  EXPECT_TRUE(Button(24));
  EXPECT_TRUE(Button(-1));
  EXPECT_EQ(Steps(), before);
}

// The normals along y matter most: a cross product with the y axis vanishes there, and normalising
// it would give values that are not finite. The last normal has unit length too, as 0.36 + 0.64 =
// 1.
TEST_F(TileSetupToolTest, AlignToSelectionGivesAFrameForEveryNormal) {
  utility_.selected = true;
  const struct {
    float n[3];
  } normals[] = {{{0, 1, 0}}, {{0, -1, 0}}, {{0, 0, 1}}, {{0.6f, 0, 0.8f}}};
  for (const auto& c : normals) {
    std::memcpy(utility_.normal, c.n, sizeof(c.n));
    ASSERT_TRUE(Button(6));
    const float* m = tiles_->TileRotationMatrix.m;
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(m[i])) << i;
    // Orthonormal columns, the third against the normal.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        // Dot product of columns a and b of the row-major matrix: 1 for a column with itself, 0
        // for two different ones.
        float dot = 0.0f;
        for (int r = 0; r < 3; ++r) dot += m[4 * r + a] * m[4 * r + b];
        EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << b;
      }
    // Column 2 sits at indices 2, 6 and 10. For the normal (0.6, 0, 0.8) it must be (-0.6, 0,
    // -0.8).
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[4 * r + 2], -c.n[r], 1e-6f);
  }
}

TEST_F(TileSetupToolTest, OnlyAChangeOfStyleRecordsAStep) {
  tool_->BuildInterface();
  QTV_Parameter* list = nullptr;
  // The list's row is recognised by its callback, so the rows must have been built first.
  for (QTV_Parameter* row : tool_->GetParameters())
    if (row->callback == &QTV_TileSetupTool::OnMappingStyleListEvent) list = row;
  ASSERT_NE(list, nullptr);
  // Sends the list one request with a value and returns the event, in which the callback has left
  // its answer.
  auto ask = [&](int32_t request, int32_t value) {
    QTVEvent event(static_cast<int32_t>(list->GetID()), request);
    event.SetIntValue(value);
    EXPECT_TRUE(QTV_TileSetupTool::OnMappingStyleListEvent(event));
    return event;
  };
  EXPECT_STREQ(ask(0, 4).GetStringParameter(0), "ERROR");
  EXPECT_STREQ(ask(1, 4).GetStringParameter(0), "");
  EXPECT_EQ(ask(4, 0).GetIntValue(), 4);
  // A step undone leaves a redo; choosing the style in force keeps it.
  ASSERT_TRUE(Button(18));
  undo_->Undo();
  ASSERT_EQ(Redos(), 1);
  const int32_t steps = Steps();
  const int32_t refreshes = viewports_.allViewportsChanged;
  // Style 1 is the one set in SetUp, so this choice must neither record nor refresh.
  ask(3, 1);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(Redos(), 1);
  EXPECT_EQ(viewports_.allViewportsChanged, refreshes);
  // Another style records one step, stores it and refreshes.
  ask(3, 2);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(tiles_->GetStyle(), 2);
  EXPECT_EQ(viewports_.allViewportsChanged, refreshes + 1);
}

TEST_F(TileSetupToolTest, HandleDrags) {
  // Inside the dead zone (8 / w) nothing changes.
  tiles_->SetTileWidth(1.0f);
  tiles_->SetTileHeight(1.0f);
  // The dead zone is 8 / 200 = 0.04 of the view's units here, so a motion of 0.03 stays inside it.
  Drag(0, 0, 0.03f, 0.0f);
  EXPECT_FLOAT_EQ(tiles_->GetTileWidth(), 1.0f);
  // Frame dragged up and to the left: negative sizes.
  Drag(0, 0, -0.5f, 0.5f);
  EXPECT_LT(tiles_->GetTileWidth(), 0.0f);
  EXPECT_LT(tiles_->GetTileHeight(), 0.0f);
  // The width takes the drag's x as it is. The height is scaled by the viewport's shape, 0.5 * 100
  // / 200 = 0.25, and is negative for an upward drag.
  EXPECT_FLOAT_EQ(tiles_->GetTileWidth(), -0.5f);
  EXPECT_FLOAT_EQ(tiles_->GetTileHeight(), -0.25f);
}

TEST_F(TileSetupToolTest, SizeFromZeroWidthKeepsTheCentreFinite) {
  // The flags are set directly, without the radio group's handler, so the old mode must be
  // switched off by hand.
  tool_->FrameMode = false;
  tool_->SizeMode = true;
  // Scaling the centre by new width over old width would divide by zero from here.
  tiles_->SetTileWidth(0.0f);
  tiles_->SetTileHeight(0.0f);
  tiles_->TileCentre[0] = 0.3f, tiles_->TileCentre[1] = 0.2f;
  Drag(0, 0, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(tiles_->GetTileWidth(), 1.0f);
  for (float c : tiles_->TileCentre) EXPECT_TRUE(std::isfinite(c));
  // That axis of the centre is left unscaled.
  EXPECT_FLOAT_EQ(tiles_->TileCentre[0], 0.3f);
  EXPECT_FLOAT_EQ(tiles_->TileCentre[1], 0.2f);
}

TEST_F(TileSetupToolTest, APressOnTheBackgroundKeepsTheCentresDepth) {
  // Nothing is hit at the press in any mode.
  struct Mode {
    bool* flag;
    bool tilt;
  } modes[] = {{&tool_->RotateMode, false}, {&tool_->RotateMode, true}, {&tool_->MoveMode, false},
               {&tool_->SizeMode, false}};
  for (const Mode& m : modes) {
    // All modes are cleared first so that the mode of the previous round does not stay on beside
    // the new one.
    tool_->MoveMode = tool_->RotateMode = tool_->SizeMode = tool_->FrameMode = false;
    *m.flag = true;
    tool_->RotateTilt = m.tilt;
    tool_->RotateHorizontal = tool_->RotateVertical = true;
    tiles_->SetTileWidth(1.0f);
    tiles_->SetTileHeight(1.0f);
    // Set again in each round because a drag may move the centre. The depth is not 0, so a press
    // that reset it to 0 would be noticed.
    tiles_->TileCentre[0] = 0.0f, tiles_->TileCentre[1] = 0.0f, tiles_->TileCentre[2] = 0.4f;
    Drag(0.2f, 0.1f, 0.4f, 0.3f);
    EXPECT_FLOAT_EQ(tiles_->TileCentre[2], 0.4f) << (m.flag == &tool_->RotateMode) << m.tilt;
  }
}

TEST_F(TileSetupToolTest, HandleShadeFacesTheViewer) {
  const float facing[3] = {0, 0, 1}, away[3] = {0, 0, -1}, across[3] = {1, 0, 0};
  EXPECT_FLOAT_EQ(tool_->GetHandleShade(&viewport_, facing), 1.0f);
  EXPECT_FLOAT_EQ(tool_->GetHandleShade(&viewport_, away), 0.25f);
  // Halfway between the two extremes: the three results lie on 0.625 + 0.375 * z for a normal's z.
  EXPECT_FLOAT_EQ(tool_->GetHandleShade(&viewport_, across), 0.625f);
}

TEST_F(TileSetupToolTest, PressRecordsOneStepAndViewportPlaneChangesNothing) {
  const int32_t before = Steps();
  Drag(0, 0, 0.5f, 0.5f);
  EXPECT_EQ(Steps(), before + 1);
  // From here the drag is still accepted, as Drag asserts, but must neither record a step nor
  // change the size.
  tiles_->SetStyle(0);
  const float width = tiles_->GetTileWidth();
  Drag(0, 0, -0.5f, -0.5f);
  EXPECT_EQ(Steps(), before + 1);
  EXPECT_FLOAT_EQ(tiles_->GetTileWidth(), width);
}

}  // namespace
