// The paint brush base: family settings, blend-mode rule, culling answers,
// the press checks on the current map layer, cursor and hit test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brushes/QTV_PaintBrush_Base.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_CullingManager.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "platform/QTV_OS.h"
#include "qtv_engine_scene.h"
#include "qtv_error_text.h"
#include "texts/QTV_UITextTable.h"
#include "qtv_test_managers.h"

namespace {

// The tests drive a paint brush inside a test engine whose viewport and map managers are replaced
// by fakes, while the culling manager is the engine's own. Most inputs are set on the fakes, on
// the brush or as key states in QTV_OS, and the brush's answers are then compared with tables of
// cases. Presses reach the brush either directly through OnMouse or through a tool manager, which
// also exercises the key handling at the start of a stroke. Brush settings belong to a family
// shared by the paint brushes, so the fixture resets them before each test.
class LayerMapManager : public TestMapManager {
 public:
  QTV_LayerGroup* GetImageLayerGroup() override { return layers; }
  QTV_LayerGroup* layers = nullptr;
};

class PaintBrushBaseTest : public EngineScene {
 protected:
  PaintBrushBaseTest() : EngineScene("paint_brush_base") {}

  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    QTV_ResetPaintFamilySettings();
    culling_ = engine_->managers->cullingManager;
    ASSERT_NE(culling_, nullptr);
    // Current and hovered viewport start out the same; the cursor test relies on this before it
    // moves the hover elsewhere.
    viewports_.current = TestViewport(0);
    viewports_.hovered = TestViewport(0);
  }
  void TearDown() override {
    // The group is freed while the engine still exists, and the fake manager's pointer is cleared
    // so that it cannot hand out the deleted group.
    delete layers_;
    layers_ = nullptr;
    maps_.layers = nullptr;
    EngineScene::TearDown();
  }

  // The group is created with the first layer, so a test that never calls this runs with no layer
  // group at all. The name goes through "%s" because SetName takes a format, which keeps a percent
  // sign in a name literal.
  QTV_MapLayer* AddLayer(const char* name, int32_t state) {
    if (!layers_) {
      layers_ = new QTV_MapLayerGroup();
      maps_.layers = layers_;
    }
    auto* layer = new QTV_MapLayer();
    layer->SetName("%s", name);
    layer->State = state;
    layers_->AddMember(layer);
    return layer;
  }
  // Repeats are appended after the warnings, so the order across the two lists is not the order in
  // which they were reported.
  static std::vector<std::string> Warnings() {
    std::vector<std::string> all = log_.warnings;
    all.insert(all.end(), log_.repeats.begin(), log_.repeats.end());
    return all;
  }

  TestViewportManager viewports_;
  LayerMapManager maps_;
  // The slots hold the addresses of the fakes and are declared after them, so they are destroyed
  // first.
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  EngineManager<QTV_MapManagerInterface, &QTV_Managers::mapManager> mapSlot_{QTV_Managers::eMap, &maps_};
  QTV_CullingManager* culling_ = nullptr;
  QTV_LayerGroup* layers_ = nullptr;
};

TEST_F(PaintBrushBaseTest, ConstructionAndFamilySettings) {
  QTV_PaintBrush_Base brush;
  EXPECT_EQ(brush.GetName(), "Paint Brush");
  EXPECT_TRUE(brush.HasFlag(0x10) && brush.HasFlag(0x80) && brush.HasFlag(0x10000));
  EXPECT_FALSE(brush.HasFlag(0x20));
  EXPECT_TRUE(brush.IsPaintBrush());
  // Comparing addresses shows that the brush uses the shared settings object itself and not a copy
  // with equal values.
  EXPECT_EQ(&brush.GetSettingsFamily(), &QTV_PaintFamilySettings());
  EXPECT_NE(brush.SizeValue(), QTV_BrushFamilySettings().size);  // a family of its own
  EXPECT_FLOAT_EQ(brush.GetSize(), 0.1f);
  EXPECT_FLOAT_EQ(brush.GetSecondaryValue(), 1.0f);
  EXPECT_FLOAT_EQ(brush.GetHardness(), 0.0f);
  EXPECT_FLOAT_EQ(brush.GetStrength(), 1.0f);
  EXPECT_FLOAT_EQ(brush.GetSpacing(), 0.1f);
  EXPECT_FLOAT_EQ(brush.GetDensity(), 1.0f);
  // With the default settings pen pressure does not scale the size: it stays 0.1 and does not drop
  // to 0.02.
  brush.penPressure = 0.2f;
  EXPECT_FLOAT_EQ(brush.GetEffectiveSize(), 0.1f);
  // The rectangle starts inverted, with 2 in the first pair and -2 in the second, so it encloses
  // nothing until a stroke extends it.
  float rect[4] = {2.0f, 2.0f, -2.0f, -2.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(brush.affectedRect[i], rect[i]);

  // Every paint brush shares the values.
  QTV_PaintBrush_Base other;
  brush.SetSize(0.3f);
  EXPECT_FLOAT_EQ(other.GetSize(), 0.3f);
  brush.BuildInterface();
  // The row is looked up by the address of the value it edits, so the interface has to be built
  // first.
  QTV_Parameter* strength = brush.FindParameterByValue(brush.StrengthValue());
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ(strength->GetHint(), QTV_UITextTable::GetText(435));
}

TEST_F(PaintBrushBaseTest, ConstructionWithoutEngineThrows) {
  QTV_Engine::DeleteInstance();
  // Cleared so that the fixture keeps no pointer to the deleted engine.
  engine_ = nullptr;
  EXPECT_EQ(ErrorText([] { QTV_PaintBrush_Base brush; }), "engine() == NULL in QTV_PaintBrush_Base()");
}

TEST_F(PaintBrushBaseTest, EffectiveBlendMode) {
  // Alt alone swaps an effect for its opposite, as 25 to 34, and leaves 24, which has none, as it
  // is. Alt with Shift gives 45 from both 25 and 44. Shift alone leaves 2 unchanged.
  struct Case {
    int32_t mode;
    bool alt, shift;
    int32_t effective;
  } cases[] = {{25, true, false, 34},  {25, true, true, 45},  {24, true, false, 24}, {25, false, false, 25},
               {11, true, false, 18},  {28, true, false, 37}, {2, false, true, 2},   {44, true, true, 45}};
  QTV_PaintBrush_Base brush;
  for (const Case& c : cases) {
    brush.SetBlendMode(c.mode);
    QTV_OS::SetAltPressed(c.alt);
    QTV_OS::SetShiftPressed(c.shift);
    // The keys at the press are set to match the live key state, so the two sources agree in every
    // case.
    brush.altAtPress = c.alt;
    brush.shiftAtPress = c.shift;
    // Set beforehand so that the check below proves BeforeMouseDown clears it.
    brush.strokeStarted = true;
    brush.BeforeMouseDown();
    EXPECT_EQ(brush.GetEffectiveBlendMode(), c.effective) << c.mode << " alt " << c.alt << " shift " << c.shift;
    EXPECT_FALSE(brush.strokeStarted);
  }
  // Key states live outside the fixture and would otherwise carry over into later tests.
  QTV_OS::SetAltPressed(false);
  QTV_OS::SetShiftPressed(false);
}

// Pressed through the tool manager, as the canvas presses it: Alt held at the
// press turns each effect that has one into its opposite for the stroke.
TEST_F(PaintBrushBaseTest, AltAtAPressThroughTheToolManagerChoosesTheOppositeEffect) {
  QTV_ToolManager tools;
  StandaloneManager toolSlot(QTV_Managers::eTool, &tools);
  auto* brush = new QTV_PaintBrush_Base;
  brush->SetFlag(QTV_Tool::kNeedsCurrentObject, false);  // no object manager here
  tools.AddToolToList(brush, tools.PaintTools);
  tools.SetCurrentTool(tools.PaintTools, brush);
  ASSERT_EQ(tools.GetCurrentTool(), brush);
  const struct {
    int32_t mode, opposite;
  } cases[] = {{11, 18}, {12, 19}, {13, 20}, {22, 32}, {23, 33}, {25, 34}, {26, 35}, {27, 36}, {28, 37}, {24, 24}};
  for (const auto& c : cases) {
    // The press without Alt follows the one with Alt on the same brush, so an opposite effect left
    // over from the previous stroke would show.
    for (bool alt : {true, false}) {
      brush->SetBlendMode(c.mode);
      QTV_OS::SetAltPressed(alt);
      ASSERT_TRUE(tools.DeliverMouse(TestViewport(0), 0, 0, 0.1f, 0.2f));
      QTV_OS::SetAltPressed(false);  // let go during the stroke: the press decides
      EXPECT_EQ(brush->GetEffectiveBlendMode(), alt ? c.opposite : c.mode) << c.mode << " alt " << alt;
      // The event with 1 instead of 0 is the release; it ends the stroke before the next case
      // presses again.
      tools.DeliverMouse(TestViewport(0), 0, 1, 0.1f, 0.2f);
    }
  }
}

TEST_F(PaintBrushBaseTest, HiddenSurfaceRemovalMethod) {
  // Smart culling becomes per pixel in an ordinary view, per vertex in special mode 3, and none
  // without a current viewport. Effect 2 does not accept a choice of no culling and falls back to
  // per vertex. The backface and per-polygon choices pass through unchanged.
  struct Case {
    int32_t chosen, special, mode;
    bool viewport;
    int32_t method;
  } cases[] = {
      {QTV_CULL_SMART, 0, 25, true, QTV_CULL_PER_PIXEL},     {QTV_CULL_SMART, 3, 25, true, QTV_CULL_PER_VERTEX},
      {QTV_CULL_NONE, 0, 2, true, QTV_CULL_PER_VERTEX},      {QTV_CULL_SMART, 0, 25, false, QTV_CULL_NONE},
      {QTV_CULL_BACKFACE, 0, 25, true, QTV_CULL_BACKFACE},   {QTV_CULL_PER_POLYGON, 0, 42, true, QTV_CULL_PER_POLYGON},
  };
  QTV_PaintBrush_Base brush;
  for (const Case& c : cases) {
    culling_->SetMethod(c.chosen);
    viewports_.specialMode = c.special;
    viewports_.current = c.viewport ? TestViewport(0) : nullptr;
    brush.SetBlendMode(c.mode);
    EXPECT_EQ(brush.GetHiddenSurfaceRemovalMethod(), c.method) << c.chosen << " " << c.special << " " << c.mode;
  }
  brush.SetBlendMode(2);
  EXPECT_FALSE(brush.AllowsNoCulling() || brush.AllowsBackfaceCulling());
  brush.SetBlendMode(25);
  EXPECT_TRUE(brush.AllowsNoCulling() && brush.AllowsBackfaceCulling() && brush.AllowsPerPixelCulling());
}

TEST_F(PaintBrushBaseTest, PressRefusesLockedAndHiddenLayers) {
  QTV_PaintBrush_Base brush;
  EXPECT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));  // no map layer at all
  QTV_MapLayer* layer = AddLayer("L", eLayerState_Locked);
  EXPECT_FALSE(brush.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  layer->State = eLayerState_Hidden;
  EXPECT_FALSE(brush.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  layer->State = eLayerState_Visible;
  // The same brush accepts a press again once the layer is visible, so a refusal leaves nothing
  // behind that blocks later strokes.
  EXPECT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"The map layer 'L' is locked", "The map layer 'L' is hidden"}));
}

TEST_F(PaintBrushBaseTest, CursorAndHitTest) {
  QTV_PaintBrush_Base brush;
  EXPECT_EQ(std::string(brush.GetCursorName().c_str()), "BLANK");
  viewports_.hovered = TestViewport(1);
  EXPECT_EQ(std::string(brush.GetCursorName().c_str()), "DEFAULT_ARROW");
  // The vertical offset of 0.19 counts as 0.19 * 0.5 = 0.095, just inside the size of 0.1.
  brush.SetSize(0.1f);
  // Viewport 0 has aspect 0.5: a vertical offset counts half.
  EXPECT_TRUE(brush.IsInsideBrush(TestViewport(0), 0.0f, 0.0f, 0.0f, 0.19f));
  EXPECT_FALSE(brush.IsInsideBrush(TestViewport(0), 0.0f, 0.0f, 0.11f, 0.0f));
  // A distance equal to the size is already outside.
  EXPECT_FALSE(brush.IsInsideBrush(TestViewport(0), 0.0f, 0.0f, 0.1f, 0.0f));
}

}  // namespace
