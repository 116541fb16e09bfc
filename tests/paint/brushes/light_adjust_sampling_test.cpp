// The light adjustment brush's lightness sampling: with Neutralize chosen and
// Alt alone held, the idle pass arms it and a press sets "Lightness" from the
// view's unlit picture instead of starting a stroke; Shift or Ctrl also held,
// or another effect, leaves the press to the stroke.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brushes/QTV_TouchupBrushKinds.h"
#include "effects/QTV_TouchupEffectSettings.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"

namespace {

// Each test sets the held keys, runs the brush's idle pass to decide whether sampling is armed,
// then presses and reads the shared touch-up lightness to see which path took the press. The
// fixture supplies a black 8 by 4 unlit picture with one coloured pixel and starts the brush on
// effect 29. The idle pass has to come before the press, because arming is decided there. The keys
// are file-level state, since the handler is a plain function.
bool g_keys[3] = {false, false, false};  // Alt, Control, Shift
// Relies on Alt, Control and Shift being the first three key values; other keys read as up, and
// the range check keeps the index inside the array.
bool KeyState(QTV_Key key) {
  const int k = static_cast<int>(key);
  return k >= 0 && k < 3 && g_keys[k];
}

class AnyViewports : public TestViewportManager {
 public:
  // Answers for whatever viewport is asked about, so the fixture's own viewport needs no
  // registration.
  bool GetViewportInfo(const QTV_Viewport*, QTV_ViewportInfo& out) override {
    out = info;
    return true;
  }
};

class LightAdjustSamplingTest : public EngineScene {
 protected:
  LightAdjustSamplingTest() : EngineScene("light_adjust_sampling") {}
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    QTV_ResetTouchupEffectSettings();
    QTV_OS::SetKeyStateHandler(&KeyState);
    viewports_.info = QTV_ViewportInfo{8, 4, 0.5f, 2.0f};
    viewport_.SetScreenRect(0, 0, 8, 4);
    viewport_.r4s = &render_;
    render_.UnlitRenderedPixels.SetDimensions(8, 4, 3);
    render_.UnlitRenderedPixels.Fill(0);
    // Row 3, column 6 of an 8-wide picture with three bytes per pixel: byte offset (3 * 8 + 6) * 3
    // = 90.
    uint8_t* p = render_.UnlitRenderedPixels.GetPixels() + (3 * 8 + 6) * 3;
    p[0] = 30, p[1] = 60, p[2] = 90;
    brush_ = std::make_unique<QTV_LightAdjustBrush>();
    brush_->SetBlendMode(29);
  }
  void TearDown() override {
    g_keys[0] = g_keys[1] = g_keys[2] = false;
    QTV_OS::SetKeyStateHandler(nullptr);
    viewport_.r4s = nullptr;
    brush_.reset();
    QTV_ResetTouchupEffectSettings();
    EngineScene::TearDown();
  }
  bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
      if (line == text) return true;
    return false;
  }

  AnyViewports viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  QTV_ViewportRenderData render_;
  QTV_Viewport viewport_;
  std::unique_ptr<QTV_LightAdjustBrush> brush_;
};

TEST_F(LightAdjustSamplingTest, AltAloneSamplesTheUnlitPixelUnderTheCursor) {
  g_keys[0] = true;
  brush_->OnIdle(nullptr, &viewport_);
  EXPECT_TRUE(brush_->samplingArmed);
  EXPECT_TRUE(Has(log_.messages, QTV_UITextTable::GetText(1790)));
  // Pixel (6, 3): the mean of 30, 60, 90 is 60.
  EXPECT_FALSE(brush_->OnMouse(&viewport_, 0, 0, 0.625f, 0.75f));
  // With coordinates from -1 to 1, the press lands at (0.625 + 1) / 2 * 8 = 6.5 and (0.75 + 1) / 2
  // * 4 = 3.5, cut down to (6, 3). The lightness 60 / 255 is about 0.235, logged as 23.5.
  EXPECT_FLOAT_EQ(QTV_GetTouchupEffectSettings().lightness, 60.0f / 255.0f);
  EXPECT_TRUE(Has(log_.messages, "Sampled lightness - 23.5"));
  // Outside the picture nothing is sampled.
  render_.UnlitRenderedPixels.SetDimensions(4, 4, 3);
  // A value no sample here would give, so an overwrite shows. Column 6 now lies beyond the 4-wide
  // picture.
  QTV_GetTouchupEffectSettings().lightness = 0.6f;
  EXPECT_FALSE(brush_->OnMouse(&viewport_, 0, 0, 0.625f, 0.75f));
  EXPECT_FLOAT_EQ(QTV_GetTouchupEffectSettings().lightness, 0.6f);
}

TEST_F(LightAdjustSamplingTest, ShiftOrCtrlOrAnotherEffectLeavesThePressToTheStroke) {
  // The rows break the arming rule in turn: Shift added, Control added, no Alt, and effect 22
  // instead of 29.
  struct Case {
    bool alt, control, shift;
    int32_t effect;
  } cases[] = {{true, false, true, 29}, {true, true, false, 29}, {false, false, false, 29}, {true, false, false, 22}};
  for (const Case& c : cases) {
    g_keys[0] = c.alt, g_keys[1] = c.control, g_keys[2] = c.shift;
    brush_->SetBlendMode(c.effect);
    brush_->OnIdle(nullptr, &viewport_);
    EXPECT_FALSE(brush_->samplingArmed) << c.alt << c.control << c.shift << " " << c.effect;
    QTV_GetTouchupEffectSettings().lightness = 0.6f;
    brush_->OnMouse(&viewport_, 0, 0, 0.625f, 0.75f);  // the stroke's press (refused: no texture channel)
    EXPECT_FLOAT_EQ(QTV_GetTouchupEffectSettings().lightness, 0.6f);
  }
}

}  // namespace
