// The touch-up brush kinds: names, effect lists, first effects, the rows they
// build and the effects those rows are enabled for, and their registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QTV_PaintLibrary.h"
#include "events/QTV_Events.h"
#include <vector>
#include "brushes/QTV_TouchupBrushKinds.h"
#include "effects/QTV_TouchupEffectSettings.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "platform/QTV_OS.h"
#include "qtv_engine_scene.h"
#include "texts/QTV_UITextTable.h"
#include "touchup/QTV_OverlayWorkhorse.h"

namespace {

// The paint settings and the Alt and Shift states are shared by the whole process, so each test
// starts from the default settings with both keys up. A value left by one test, such as a changed
// resolution, would otherwise decide the rows or effects of the next.
class TouchupBrushKindsTest : public EngineScene {
 protected:
  TouchupBrushKindsTest() : EngineScene("touchup_brush_kinds") {}
  void SetUp() override {
    EngineScene::SetUp();
    // A fatal assertion inside the base SetUp leaves only that function, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    QTV_ResetPaintFamilySettings();
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
  }
};

TEST_F(TouchupBrushKindsTest, NamesListsAndFirstEffects) {
  // The field effect is what a newly constructed brush reports, before any row is built or effect
  // chosen.
  struct Case {
    std::unique_ptr<QTV_TouchupBrush> brush;
    const char* name;
    int32_t first, last, effect;
    bool livePreview;
  };
  // The starting effect need not lie between first and last: the paint brush starts at 0 and the
  // eraser at 45, both outside 2 to 39.
  Case cases[] = {
      {std::make_unique<QTV_ColorBrush>(), "Paint Brush", 2, 39, 0, true},
      {std::make_unique<QTV_ColorCorrectionBrush>(), "Color Adjustment Brush", 7, 16, 7, true},
      {std::make_unique<QTV_EraserBrush>(), "Paint Eraser", 2, 39, 45, true},
      {std::make_unique<QTV_TouchupEtcBrush>(), "Touch-up Etc. Brush", 39, 42, 39, false},
      {std::make_unique<QTV_LightAdjustBrush>(), "Light Adjustment Brush", 22, 30, 22, true},
      {std::make_unique<QTV_RetouchBrush>(), "Retouch Brush", 2, 4, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.brush->GetName(), c.name);
    EXPECT_EQ(c.brush->GetFirstBlendMode(), c.first) << c.name;
    EXPECT_EQ(c.brush->GetLastBlendMode(), c.last) << c.name;
    EXPECT_EQ(c.brush->GetBlendMode(), c.effect) << c.name;
    EXPECT_EQ(!c.brush->SkipsLivePreview(), c.livePreview) << c.name;
    EXPECT_TRUE(c.brush->HasFlag(0x400)) << c.name;
  }
  QTV_EraserBrush eraser;
  EXPECT_FALSE(eraser.IsBrushTileEnabled());
  // The live preview depends on the current effect, not on the kind alone. The light brush
  // previews at its initial 22 but not at 29, and the retouch brush skips the preview at 2 but not
  // at 3.
  QTV_LightAdjustBrush light;
  light.SetBlendMode(29);
  EXPECT_TRUE(light.SkipsLivePreview());
  QTV_RetouchBrush retouch;
  retouch.SetBlendMode(3);
  EXPECT_FALSE(retouch.SkipsLivePreview());
}

TEST_F(TouchupBrushKindsTest, BuildingTheRowsSetsThePaintAndEraserEffects) {
  QTV_ColorBrush paint;
  // An effect other than the expected one is set first, so the check proves that BuildInterface
  // overwrites it and cannot pass on the constructor's value.
  paint.SetBlendMode(13);
  paint.BuildInterface();
  EXPECT_EQ(paint.GetBlendMode(), 0);
  QTV_EraserBrush eraser;
  eraser.SetBlendMode(0);
  eraser.BuildInterface();
  EXPECT_EQ(eraser.GetBlendMode(), 45);
  // The touch-up rows follow the paint rows.
  for (const float* value : {paint.SpacingValue(), paint.DensityValue(), &QTV_GetOverlayStrokeSettings().strokeSmoothing})
    EXPECT_NE(paint.FindParameterByValue(value), nullptr);
}

TEST_F(TouchupBrushKindsTest, RowsAreEnabledForTheirEffects) {
  for (int32_t effect = 7; effect <= 16; ++effect) {
    QTV_ColorCorrectionBrush brush;
    brush.SetBlendMode(effect);
    brush.BuildInterface();
    // Rows are looked up by the address of the setting they edit, which keeps the test independent
    // of their labels.
    QTV_Parameter* cutoff = brush.FindParameterByValue(&QTV_GetTouchupEffectSettings().lowSaturationCutoff);
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(cutoff->enabled, effect == 7 || effect == 12 || effect == 14) << effect;
  }
  // With Alt held SaturationUp counts as SaturationDown: the row is built disabled.
  QTV_ColorCorrectionBrush alt;
  alt.SetBlendMode(12);
  // The flag is set before the rows are built because their enabled state is checked straight
  // after building. The system's Alt key stays up, so the flag alone turns off the row that effect
  // 12 enabled in the loop above.
  alt.altAtPress = true;
  alt.BuildInterface();
  EXPECT_FALSE(alt.FindParameterByValue(&QTV_GetTouchupEffectSettings().lowSaturationCutoff)->enabled);

  // The field window covers both the lightness and the sample radius rows; resolution is separate
  // because 29 enables all three rows and 30 only the first two.
  struct Case {
    int32_t effect;
    bool window, resolution;
  } cases[] = {{29, true, true}, {30, true, false}, {22, false, false}};
  for (const Case& c : cases) {
    QTV_LightAdjustBrush brush;
    brush.SetBlendMode(c.effect);
    brush.BuildInterface();
    EXPECT_EQ(brush.FindParameterByValue(&QTV_GetTouchupEffectSettings().lightness)->enabled, c.window) << c.effect;
    EXPECT_EQ(brush.FindParameterByValue(&QTV_GetTouchupEffectSettings().sampleRadius)->enabled, c.window) << c.effect;
    EXPECT_EQ(brush.FindParameterByValue(&QTV_TouchupResolutionSetting())->enabled, c.resolution) << c.effect;
  }
  for (int32_t effect : {39, 41, 42}) {
    QTV_TouchupEtcBrush brush;
    brush.SetBlendMode(effect);
    brush.BuildInterface();
    EXPECT_EQ(brush.FindParameterByValue(&QTV_GetTouchupEffectSettings().edgeThickness)->enabled, effect != 39);
  }
}

// Sends one request of the Type row's list protocol.
bool Request(QTV_Parameter* row, int32_t request, int32_t value, QTVEvent* out = nullptr) {
  QTVEvent event;
  // The request goes straight to the list callback with the row's ID. As used below, 4 asks for
  // the count, 0 for the label at a position, 1 for a text, 2 for the current position, and 3
  // chooses a position.
  event.InitWithCallback(&QTV_TouchupBrush::OnBlendModeListEvent, static_cast<int32_t>(row->GetID()), request);
  event.SetIntValue(value);
  const bool answered = event.Dispatch();
  // The callback writes its answer into the event, so the copy is taken after the dispatch.
  if (out) *out = event;
  return answered;
}

// Finds the row by its callback and returns null when the brush has no such list.
QTV_Parameter* TypeRow(QTV_Tool& tool) {
  for (QTV_Parameter* row : tool.GetParameters())
    if (row && row->callback == &QTV_TouchupBrush::OnBlendModeListEvent) return row;
  return nullptr;
}

TEST_F(TouchupBrushKindsTest, TypeListOffersTheKindsEffects) {
  QTV_ColorCorrectionBrush colour;
  colour.BuildInterface();
  QTV_Parameter* row = TypeRow(colour);
  ASSERT_NE(row, nullptr);
  QTVEvent event;
  ASSERT_TRUE(Request(row, 4, 0, &event));
  // The list covers effects 7 to 16 inclusive, so 16 - 7 + 1 = 10 entries.
  EXPECT_EQ(event.GetIntValue(), 10);
  const char* labels[10] = {"Colorize",           "Multiply",    "Overlay",
                            "Screen",             "RGB Up-Down", "Saturation Up-Down",
                            "Hue Up-Down",        "Saturation To Target",
                            "Hue To Target",      "Tone Drift"};
  for (int32_t p = 0; p < 10; ++p) {
    ASSERT_TRUE(Request(row, 0, p, &event));
    EXPECT_STREQ(event.GetStringParameter(0), labels[p]) << p;
  }
  ASSERT_TRUE(Request(row, 1, 1, &event));
  EXPECT_STREQ(event.GetStringParameter(0), QTV_UITextTable::GetText(560));
  ASSERT_TRUE(Request(row, 2, 0, &event));
  // Positions count from the kind's first effect, so the initial effect 7 is position 0.
  EXPECT_EQ(event.GetIntValue(), 0);
  EXPECT_FALSE(Request(row, 5, 0));

  // Choosing position 2 of the Light Adjustment list makes Lightness To Target current.
  QTV_LightAdjustBrush light;
  light.BuildInterface();
  QTV_Parameter* lightRow = TypeRow(light);
  ASSERT_NE(lightRow, nullptr);
  // Takes out events already waiting from the setup, so that the later check sees only those the
  // choice sends.
  PumpEvents({3005, 1013});
  ASSERT_TRUE(Request(lightRow, 3, 2));
  // First effect 22 plus position 2 gives 24.
  EXPECT_EQ(light.GetBlendMode(), 24);
  EXPECT_EQ(PumpEvents({3005, 1013}), (std::vector<int32_t>{3005, 1013}));

  // The kinds with a fixed effect show no list.
  QTV_ColorBrush paint;
  paint.BuildInterface();
  EXPECT_EQ(TypeRow(paint), nullptr);
  QTV_EraserBrush eraser;
  eraser.BuildInterface();
  EXPECT_EQ(TypeRow(eraser), nullptr);
}

TEST_F(TouchupBrushKindsTest, OverlayScaleFollowsTheEffectAndResolution) {
  QTV_RetouchBrush retouch;
  retouch.SetBlendMode(2);
  EXPECT_FLOAT_EQ(retouch.GetOverlayResolutionScale(), 0.5f);
  // The accessor returns a reference to the shared setting, so this reaches brushes created later.
  // Effect 30 still gives 1, while 29 follows the setting and gives 3.
  QTV_TouchupResolutionSetting() = 3.0f;
  QTV_LightAdjustBrush light;
  light.SetBlendMode(30);
  EXPECT_FLOAT_EQ(light.GetOverlayResolutionScale(), 1.0f);
  light.SetBlendMode(29);
  EXPECT_FLOAT_EQ(light.GetOverlayResolutionScale(), 3.0f);
  QTV_TouchupResolutionSetting() = 1.0f;
  // Hue Up with Alt paints Hue Down; with Alt and Shift it erases.
  QTV_ColorCorrectionBrush colour;
  colour.SetBlendMode(13);
  QTV_OS::SetAltPressed(true);
  colour.BeforeMouseDown();
  colour.altAtPress = true;
  EXPECT_EQ(colour.GetEffectiveBlendMode(), 20);
  QTV_OS::SetShiftPressed(true);
  // The call is repeated after Shift goes down so that the new key state is taken in; altAtPress
  // is still set from the step before.
  colour.BeforeMouseDown();
  EXPECT_EQ(colour.GetEffectiveBlendMode(), 45);
  QTV_OS::SetAltPressed(false);
  QTV_OS::SetShiftPressed(false);
}

TEST_F(TouchupBrushKindsTest, PaintLibraryRegistersTheKinds) {
  QTV_RegisterPaintLibrary();
  for (const char* name : {"QTV_ColorBrush", "QTV_ColorCorrectionBrush", "QTV_EraserBrush", "QTV_TouchupEtcBrush",
                           "QTV_LightAdjustBrush", "QTV_RetouchBrush"}) {
    QTV_ToolMaker maker = QTV_FindToolClass(name);
    ASSERT_NE(maker, nullptr) << name;
    // The maker returns a raw pointer that the caller owns, so it is wrapped at once.
    std::unique_ptr<QTV_Tool> tool(maker());
    EXPECT_TRUE(tool->IsPaintBrush()) << name;
  }
}

}  // namespace
