// The retouch brush: Smudge's spacing and row, Blur's passes, and the Smudge
// stroke's overlay worker, which the stroke's touch-up render starts and the
// stroke's end finishes, never left running after the stroke.
#include <gtest/gtest.h>

#include <memory>

#include "base/QTV_Math.h"
#include "brushes/QTV_TouchupBrushKinds.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "paint/touchup/touchup_render_scene.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "renderer/QTV_RenderManager.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "tools/framework/test_tool_manager.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupSourceImages.h"

namespace {

class RetouchBrushTest : public TouchupRenderScene {
 protected:
  RetouchBrushTest() : TouchupRenderScene("retouch_brush") {}
  void SetUp() override {
    TouchupRenderScene::SetUp();
    if (HasFatalFailure()) return;
    data_->RenderedPixels.SetDimensions(4, 2, 4);
    for (uint64_t i = 0; i < data_->RenderedPixels.GetByteCount(); ++i) data_->RenderedPixels.GetPixels()[i] = 200;
    viewports_.current = TestViewport(0);
    brush_ = std::make_unique<QTV_RetouchBrush>();
    QTV_ToolManagerInterface::Get().SetCurrentTool(nullptr, brush_.get());
  }
  void TearDown() override {
    TOverlay_Workhorse::Get().StopAndReleaseBuffers();
    brush_.reset();
    TouchupRenderScene::TearDown();
  }

  TestViewportManager viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  std::unique_ptr<QTV_RetouchBrush> brush_;
};

TEST_F(RetouchBrushTest, SmudgeSpacingIsFixedAndItsRowDisabled) {
  const struct {
    int32_t effect;
    float spacing;
    bool rowEnabled;
  } cases[] = {{3, 0.01f, false}, {2, 0.1f, true}, {4, 0.1f, true}};
  for (const auto& c : cases) {
    brush_->SetBlendMode(c.effect);
    brush_->ClearParameters();
    brush_->BuildInterface();
    QTV_Parameter* row = brush_->FindParameterByValue(brush_->SpacingValue());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->enabled, c.rowEnabled) << c.effect;
    EXPECT_FLOAT_EQ(brush_->GetSpacing(), c.spacing) << c.effect;
  }
  // Pixel Blur paints from the map alone; Smudge from its own picture.
  EXPECT_EQ(brush_->GetBrushTileImage(), nullptr);
  brush_->SetBlendMode(3);
  EXPECT_EQ(brush_->GetBrushTileImage(), &brush_->TouchupImage);
}

TEST_F(RetouchBrushTest, BlurPassesFollowTheStrength) {
  EXPECT_EQ(QTV_TouchupBlurPassCount(0.0f), 1);
  EXPECT_EQ(QTV_TouchupBlurPassCount(1.0f), 20);
}

TEST_F(RetouchBrushTest, APressAndReleaseInsideOneRenderLeaveNoWorkerRunning) {
  brush_->SetBlendMode(3);
  brush_->AddStrokePoint(new QTV_Brush_Point(0.0f, 0.0f));
  // The press: the render is asked for and the worker waits for its end.
  brush_->GenerateOverlayImage(nullptr);
  EXPECT_FALSE(brush_->IsReadyForOverlay());
  // The render ends; its notice waits for the idle pass, which the release beats.
  QTV_RenderManagerInterface::Get().NoteTouchupRenderFinished();
  brush_->FinalizePainting(TestViewport(0));
  EXPECT_FALSE(TOverlay_Workhorse::Get().IsRunning());
  // The stroke's smudge picture was built from the render before its worker ran.
  EXPECT_EQ(brush_->TouchupImage.GetWidth(), 4);
  EXPECT_EQ(brush_->TouchupImage.GetHeight(), 2);
  // A later render's end starts no worker for the finished stroke.
  QTV_RenderManagerInterface::Get().NoteTouchupRenderFinished();
  QTV_RenderManagerInterface::Get().OnIdle();
  EXPECT_FALSE(TOverlay_Workhorse::Get().IsRunning());
  EXPECT_TRUE(brush_->IsReadyForOverlay());
}

TEST_F(RetouchBrushTest, TheRendersEndStartsTheWaitingSmudgeWorker) {
  brush_->SetBlendMode(3);
  brush_->AddStrokePoint(new QTV_Brush_Point(0.0f, 0.0f));
  brush_->GenerateOverlayImage(nullptr);
  EXPECT_FALSE(TOverlay_Workhorse::Get().IsRunning());
  QTV_RenderManagerInterface::Get().NoteTouchupRenderFinished();
  QTV_RenderManagerInterface::Get().OnIdle();
  EXPECT_TRUE(TOverlay_Workhorse::Get().IsRunning());
  brush_->FinalizePainting(TestViewport(0));
  EXPECT_FALSE(TOverlay_Workhorse::Get().IsRunning());
}

}  // namespace
