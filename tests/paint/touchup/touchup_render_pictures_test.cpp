// The touch-up render as the stroke reads it: the end of a render builds the
// current brush's effect pictures (Blur blurs, HighlightRemover makes its
// offsets), and a reader of the render runs an end notice still waiting for
// the idle pass before it looks at the pixels.
#include <gtest/gtest.h>

#include <memory>

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "paint/touchup/touchup_render_scene.h"
#include "qtv_engine_scene.h"
#include "renderer/QTV_RenderManager.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "tools/framework/test_tool_manager.h"
#include "touchup/QTV_TouchupBrush.h"
#include "touchup/QTV_TouchupSourceImages.h"

namespace {

class TouchupRenderPicturesTest : public TouchupRenderScene {
 protected:
  TouchupRenderPicturesTest() : TouchupRenderScene("touchup_render_pictures") {}
  void SetUp() override {
    TouchupRenderScene::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(GetTouchupRenderer(), nullptr);
    brush_ = std::make_unique<QTV_TouchupBrush>();
    QTV_ToolManagerInterface::Get().SetCurrentTool(nullptr, brush_.get());
    // 3 x 1: white, black, white, all surface at one depth.
    data_->RenderedPixels.SetDimensions(3, 1, 4);
    const uint8_t pixels[12] = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    std::copy(pixels, pixels + 12, data_->RenderedPixels.GetPixels());
    data_->DepthBuffer.SetSizeAndType(3, 1, QTV_DEPTH_FLOAT);
    for (int i = 0; i < 3; ++i) data_->DepthBuffer.GetDataFloat()[i] = 0.5f;
  }
  void TearDown() override {
    brush_.reset();
    TouchupRenderScene::TearDown();
  }
  int Red(int x) { return data_->RenderedPixels.GetPixels()[x * 4]; }

  std::unique_ptr<QTV_TouchupBrush> brush_;
};

TEST_F(TouchupRenderPicturesTest, AReaderRunsTheWaitingEndNoticeFirst) {
  brush_->SetBlendMode(2);  // Blur, one pass at Strength 0
  brush_->SetStrength(0.0f);
  // The render thread noted the end; the idle pass has not run yet.
  QTV_RenderManagerInterface::Get().NoteTouchupRenderFinished();
  QTV_ImageMap* picture = GetTouchupRenderedPixels();
  ASSERT_EQ(picture, &data_->RenderedPixels);
  EXPECT_EQ(Red(0), 127);  // white beside black: blurred once
  EXPECT_EQ(Red(1), 170);
  // The notice ran once: the idle pass does not blur again.
  QTV_RenderManagerInterface::Get().OnIdle();
  EXPECT_EQ(Red(1), 170);
  // No notice waiting: the picture is read as it is.
  GetTouchupRenderedPixels();
  EXPECT_EQ(Red(1), 170);
  // Effects that read no render picture leave it alone.
  brush_->SetBlendMode(8);
  QTV_RenderManagerInterface::Get().NoteTouchupRenderFinished();
  GetTouchupRenderedPixels();
  EXPECT_EQ(Red(1), 170);
}

TEST_F(TouchupRenderPicturesTest, HighlightRemoverBuildsItsOffsetsWhenTheRenderEnds) {
  brush_->SetBlendMode(30);
  for (int i = 0; i < 12; ++i) data_->RenderedPixels.GetPixels()[i] = (i % 4) == 3 ? 255 : 80;
  QTV_ResetTouchupEffectSettings();
  QTV_RenderManagerInterface::Get().NoteTouchupRenderFinished();
  EXPECT_EQ(brush_->GetBrushTileImage(), &data_->RenderedPixels);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(Red(x), 127) << x;  // a flat grey has no highlight
}

}  // namespace
