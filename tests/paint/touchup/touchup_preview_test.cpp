// The live preview of a touch-up stroke: each previewed pixel is the colour
// painting gives the texel under it (lit, over the checker where the surface
// is transparent), pixels without surface or stroke are left alone, the heat
// tint's ramp, the 0.1 s gate of the copies from the overlay worker, and the
// preview drawn through OpenGL (nothing for a view that OpenGL drew).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "paint/effects/effect_scene.h"
#include "qtv_engine_scene.h"
#include "qtv_gl_test_context.h"
#include "qtv_test_managers.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "touchup/QTV_TouchupBrush.h"
#include "touchup/QTV_TouchupPreview.h"
#include "touchup/QTV_TouchupSourceImages.h"
#include "viewports/QTV_Viewport.h"

namespace {

using Rgb = std::array<int, 3>;

// One pixel's pictures, all 1 x 1.
struct OnePixel {
  float depth = 0.5f;
  uint8_t unlit[3] = {0, 0, 0};
  uint8_t light = 255;
  uint8_t coverage = 255;
  uint8_t overlay = 255;
  uint8_t touchup[4] = {0, 0, 0, 255};
  uint8_t checker[4] = {10, 20, 30, 255};
  QTV_OverlayPreviewImages Images() {
    QTV_OverlayPreviewImages in;
    in.width = in.height = 1;
    in.depth = &depth, in.unlit = unlit, in.light = &light, in.coverage = &coverage, in.overlay = &overlay;
    in.touchup = touchup, in.checker = checker;
    return in;
  }
  // The composed pixel; alpha -1 when nothing is composed.
  std::array<int, 4> Compose(const QTV_OverlayPreviewRule& rule) {
    uint8_t out[4] = {1, 2, 3, 4};
    if (!QTV_ComposeOverlayPreview(rule, Images(), out)) return {-1, -1, -1, -1};
    return {out[0], out[1], out[2], out[3]};
  }
};

struct PaintCase {
  const char* name;
  int32_t effect;
  Rgb base, brush;
  int32_t opacity;  // the texel opacity A
  float strength;
};

// The preview of every case equals the texel painting gives, times light / 256.
TEST(TouchupPreview, PixelsFollowThePaintedTexelsRule) {
  const PaintCase cases[] = {
      {"Multiply", 8, {200, 100, 50}, {128, 255, 64}, 255, 1.0f},
      {"Multiply half", 8, {200, 100, 50}, {0, 0, 0}, 127, 0.5f},
      {"Screen", 10, {20, 100, 200}, {100, 0, 255}, 200, 0.8f},
      {"Colorize", 7, {180, 60, 90}, {0, 0, 255}, 255, 1.0f},
      {"Saturation Up", 12, {120, 100, 90}, {255, 255, 255}, 255, 1.0f},
      {"Hue Up", 13, {200, 40, 40}, {255, 255, 255}, 255, 0.6f},
      {"Lighten", 22, {100, 120, 140}, {255, 255, 255}, 64, 0.25f},
      {"Darken", 32, {100, 120, 140}, {255, 255, 255}, 64, 0.25f},
      {"Contrast Up", 26, {200, 90, 30}, {255, 255, 255}, 255, 0.7f},
      {"Highlight", 28, {200, 90, 30}, {255, 255, 255}, 255, 0.7f},
      {"Shade", 37, {200, 90, 30}, {255, 255, 255}, 255, 0.7f},
      {"Dodge", 25, {90, 150, 30}, {128, 60, 250}, 180, 0.7f},
  };
  for (const PaintCase& c : cases) {
    EffectScene scene;
    const uint8_t base[3] = {uint8_t(c.base[0]), uint8_t(c.base[1]), uint8_t(c.base[2])};
    const uint8_t brush[3] = {uint8_t(c.brush[0]), uint8_t(c.brush[1]), uint8_t(c.brush[2])};
    scene.Fill(base);
    scene.stroke.strength = c.strength;
    scene.Paint(c.effect, brush, c.opacity);
    const uint8_t* painted = scene.WriteAt(3, 3);

    QTV_OverlayPreviewRule rule;
    rule.effect = c.effect;
    rule.opacityByte = static_cast<uint8_t>(c.opacity);
    rule.shaderOpacity = static_cast<uint8_t>(c.strength * 255.0f);
    rule.ramp = scene.stroke.ramp;
    for (uint8_t light : {uint8_t{255}, uint8_t{128}}) {
      OnePixel px;
      for (int i = 0; i < 3; ++i) px.unlit[i] = base[i], px.touchup[i] = brush[i];
      px.light = light;
      const std::array<int, 4> out = px.Compose(rule);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], (painted[i] * light) >> 8) << c.name << " light " << int(light) << " channel " << i;
      EXPECT_EQ(out[3], 255) << c.name;
    }
  }
}

TEST(TouchupPreview, CoverageCheckerLightAndSkippedPixels) {
  if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
  QTV_OverlayPreviewRule multiply;
  multiply.effect = 8;
  QTV_OverlayPreviewRule normal;
  normal.effect = 0;
  // No surface coverage: every drawer but Normal shows the checker, lit.
  OnePixel bare;
  bare.coverage = 0;
  bare.light = 128;
  for (int i = 0; i < 3; ++i) bare.unlit[i] = 200, bare.touchup[i] = 90;
  EXPECT_EQ(bare.Compose(multiply), (std::array<int, 4>{5, 10, 15, 255}));
  // Normal covers the checker by the stroke's alpha: full alpha hides it.
  EXPECT_EQ(bare.Compose(normal), (std::array<int, 4>{45, 45, 45, 255}));
  bare.touchup[3] = 127;  // half: the checker and the painted colour mixed
  const int painted = 200 - (110 * 127) / 255;            // the surface toward 90 by 127
  const int shown = 10 + ((painted - 10) * 127) / 255;    // over the checker by 127
  EXPECT_EQ(bare.Compose(normal)[0], (shown * 128) >> 8);
  // A light byte of 255 shows white as 254.
  OnePixel white;
  for (int i = 0; i < 3; ++i) white.touchup[i] = 255;
  EXPECT_EQ(white.Compose(normal), (std::array<int, 4>{254, 254, 254, 255}));
  // No surface or no stroke: not drawn.
  OnePixel empty = white;
  empty.depth = 0.0f;
  EXPECT_EQ(empty.Compose(normal)[3], 0);
  OnePixel unstroked = white;
  unstroked.overlay = 0;
  EXPECT_EQ(unstroked.Compose(normal)[3], 0);
  // Effects without a drawer and missing pictures compose nothing.
  for (int32_t effect : {1, 2, 4, 5, 6, 17, 21, 29, 30, 31, 38, 39, 40, 41, 42, 43, 46, -1}) {
    QTV_OverlayPreviewRule rule;
    rule.effect = effect;
    EXPECT_FALSE(QTV_HasOverlayDrawer(effect)) << effect;
    EXPECT_EQ(white.Compose(rule)[3], -1) << effect;
  }
  QTV_OverlayPreviewImages noLight = white.Images();
  noLight.light = nullptr;
  uint8_t out[4];
  EXPECT_FALSE(QTV_ComposeOverlayPreview(normal, noLight, out));
}

TEST(TouchupPreview, HeatTintRamp) {
  struct Case {
    uint8_t overlay, alpha;
  } cases[] = {{0, 0}, {1, 2}, {127, 255}, {255, 63}};
  for (const Case& c : cases) {
    EXPECT_EQ(QTV_HeatTintAlpha(c.overlay), c.alpha) << int(c.overlay);
    uint8_t out[4];
    QTV_ComposeHeatTint(&c.overlay, 1, 1, out);
    EXPECT_EQ(out[3], c.alpha) << int(c.overlay);
  }
}

// ---- Drawn through OpenGL -----------------------------------------------------------

class AnyViewports : public TestViewportManager {
 public:
  bool GetViewportInfo(const QTV_Viewport*, QTV_ViewportInfo& out) override {
    out = info;
    return true;
  }
};

// A brush whose preview shows the effect; the overlay worker only when asked.
class PreviewBrush : public QTV_TouchupBrush {
 public:
  bool SkipsLivePreview() override { return false; }
  bool UsesOverlayWorkhorse() override { return worker; }
  bool worker = false;
};

constexpr int32_t kW = 8, kH = 4;

class TouchupPreviewDrawTest : public EngineScene {
 protected:
  TouchupPreviewDrawTest() : EngineScene("touchup_preview") {}
  void RegisterManagers() override { QTV_RegisterBrushShapeManager(); }
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    QTV_ResetPaintFamilySettings();
    ASSERT_TRUE(gl_.IsCurrent());
    viewports_.info = QTV_ViewportInfo{kW, kH, 0.5f, 2.0f};
    shapes_ = dynamic_cast<QTV_BrushShapeManager*>(engine_->managers->brushShapeManager);
    ASSERT_NE(shapes_, nullptr);
    brush_ = std::make_unique<PreviewBrush>();
    viewport_.SetScreenRect(0, 0, kW, kH);
    viewport_.r4s = &render_;
    render_.RenderedPixels.SetDimensions(kW, kH, 4);
    render_.RenderedPixels.Fill(255);
    render_.UnlitRenderedPixels.SetDimensions(kW, kH, 3);
    render_.UnlitRenderedPixels.Fill(100);
    render_.RenderedShadePixels.SetDimensions(kW, kH, 1);
    render_.RenderedShadePixels.Fill(255);
    render_.DepthBuffer.SetSizeAndType(kW, kH, QTV_DEPTH_FLOAT);
    shapes_->StrokeOverlay.SetDimensions(kW, kH, 1);
    shapes_->StrokeOverlay.Fill(255);
    for (int32_t y = 0; y < kH; ++y) {
      render_.DepthBuffer.GetDataFloat()[y * kW] = 0.0f;  // column 0: no surface
      for (int32_t x = 1; x < kW; ++x) render_.DepthBuffer.GetDataFloat()[y * kW + x] = 0.5f;
      shapes_->StrokeOverlay.GetPixels()[y * kW + 1] = 0;  // column 1: no stroke
    }
    brush_->TouchupImage.SetDimensions(kW, kH, 4);
    for (int32_t i = 0; i < kW * kH; ++i) {
      uint8_t* p = brush_->TouchupImage.GetPixels() + i * 4;
      p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    }
    Clear();
  }
  void TearDown() override {
    QTV_OverlayRefreshTimer::SetClockForTests(nullptr);
    viewport_.r4s = nullptr;
    brush_.reset();
    QTV_ResetPaintFamilySettings();
    EngineScene::TearDown();
  }
  static void Clear() {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Pixel (x, y) as 0xRRGGBB.
  uint32_t At(int32_t x, int32_t y) { return gl_.Pixel(x, y) >> 8; }
  int32_t CountOf(uint32_t rgb) {
    int32_t n = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) n += At(x, y) == rgb;
    return n;
  }

  QTV_GLTestContext gl_{kW, kH};
  AnyViewports viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  QTV_ViewportRenderData render_;
  QTV_Viewport viewport_;
  QTV_BrushShapeManager* shapes_ = nullptr;
  std::unique_ptr<PreviewBrush> brush_;  // made once the engine runs
};

TEST_F(TouchupPreviewDrawTest, NormalPreviewPaintsTheStrokedSurface) {
  brush_->SetBlendMode(0);
  brush_->DrawOverlayPreview(&viewport_, 10.0f, 10.0f);
  for (int32_t y = 0; y < kH; ++y) {
    EXPECT_EQ(At(0, y), 0x0000FFu) << "no surface, row " << y;
    EXPECT_EQ(At(1, y), 0x0000FFu) << "no stroke, row " << y;
    for (int32_t x = 2; x < kW; ++x) EXPECT_EQ(At(x, y), 0xFE0000u) << x << "," << y;
  }
  // An effect without a drawer draws nothing.
  Clear();
  brush_->SetBlendMode(39);
  brush_->DrawOverlayPreview(&viewport_, 10.0f, 10.0f);
  EXPECT_EQ(CountOf(0x0000FFu), kW * kH);
}

TEST_F(TouchupPreviewDrawTest, AViewDrawnThroughOpenGLShowsNoEffectPreview) {
  // OpenGL leaves no unlit picture and no light buffer.
  render_.UnlitRenderedPixels.SetDimensions(0, 0, 3);
  render_.RenderedShadePixels.SetDimensions(0, 0, 1);
  brush_->SetBlendMode(0);
  brush_->DrawOverlayPreview(&viewport_, 10.0f, 10.0f);
  EXPECT_EQ(CountOf(0x0000FFu), kW * kH);
  // A touch-up picture of another size is not read either.
  render_.UnlitRenderedPixels.SetDimensions(kW, kH, 3);
  render_.RenderedShadePixels.SetDimensions(kW, kH, 1);
  brush_->TouchupImage.SetDimensions(kW / 2, kH, 4);
  brush_->DrawOverlayPreview(&viewport_, 10.0f, 10.0f);
  EXPECT_EQ(CountOf(0x0000FFu), kW * kH);
}

TEST_F(TouchupPreviewDrawTest, HeatTintNeedsAnOverlayOfTheViewsSize) {
  shapes_->StrokeOverlay.Fill(127);  // tint alpha 255: the heat colour itself
  float heat[3];
  QTV_Engine::HeatColor(1.0f, heat);
  const uint32_t expected = (uint32_t(heat[0] * 255.0f) << 16) | (uint32_t(heat[1] * 255.0f) << 8) |
                            uint32_t(heat[2] * 255.0f);
  brush_->overlayRefreshed = true;
  QTV_OverlayRefreshTimer::Restart();
  brush_->OnDrawGeneric(&viewport_, 10.0f, 10.0f);
  EXPECT_EQ(CountOf(expected), kW * kH);
  // One dimension off (resized, not yet rendered): nothing is tinted.
  Clear();
  shapes_->StrokeOverlay.SetDimensions(kW, kH + 1, 1);
  shapes_->StrokeOverlay.Fill(127);
  brush_->OnDrawGeneric(&viewport_, 10.0f, 10.0f);
  EXPECT_EQ(CountOf(0x0000FFu), kW * kH);
}

TEST_F(TouchupPreviewDrawTest, OverlayIsCopiedAtTheFirstRedrawAndThenEveryTenthOfASecond) {
  double now = 100.0;
  QTV_OverlayRefreshTimer::SetClockForTests(&now);
  brush_->worker = true;
  brush_->SetBlendMode(0);
  struct Step {
    double at;
    bool newStroke;
    bool copied;
  } steps[] = {{100.0, true, true},    // the stroke's first redraw
               {100.05, false, false}, // within 0.1 s: the previous copy is shown
               {100.09, false, false},
               {100.15, false, true},  // more than 0.1 s after the last copy
               {100.16, true, true}};  // a new stroke's first redraw, however soon
  for (const Step& s : steps) {
    now = s.at;
    if (s.newStroke) brush_->overlayRefreshed = false;
    QTV_OverlayProgressMarker() = 12345;
    brush_->OnDrawGeneric(&viewport_, 10.0f, 10.0f);
    EXPECT_EQ(QTV_OverlayProgressMarker() != 12345, s.copied) << s.at;
    EXPECT_TRUE(brush_->overlayRefreshed) << s.at;
  }
}

}  // namespace
