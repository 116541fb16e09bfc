// The display-group colours view: each polygon drawn in the colour of the
// display group that stands for it.
#include <gtest/gtest.h>

#include "layers/QTV_LayerManager.h"
#include "qtv_gl_test_context.h"
#include "render/render_support.h"
#include "render/viewports/viewport_scene.h"
#include "renderer/QTV_Renderer4.h"

namespace {

// The fixture draws a one-viewport scene on a 64 x 64 GL canvas and reads back one pixel, so a
// test can change group membership between two CentreColour calls and compare the results.
class LayerColoursTest : public ViewportScene {
 protected:
  void RegisterManagers() override {
    ViewportScene::RegisterManagers();
    QTV_RegisterLayerManager();
  }
  void SetUp() override {
    ViewportScene::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gl_.IsCurrent());
    EnsureMathTables();
    viewports_->SetCanvasSize(64, 64);
    viewports_->SetViewportConfiguration(1);
    viewports_->RestoreViewportLayout(false);
    viewports_->OnAllViewportsChanged();
  }
  void TearDown() override {
    // Both globals are cleared before the base teardown, so neither carries over into the next
    // test.
    QTV_SetCurrentViewportView(nullptr);
    CurrentViewportMatrix = nullptr;
    ViewportScene::TearDown();
  }
  // The colour at the middle of the main viewport drawn in display mode 1.
  std::vector<unsigned char> CentreColour() {
    ++engine_->repaintCounter;
    QTV_Viewport* v = viewports_->GetViewport(0);
    v->DisplayMode = 1;
    v->RaiseRedrawLevel(2);
    // ScreenY counts down from the canvas top while GL counts up from the bottom: ScreenY 10 with
    // height 20 gives 64 - 10 - 20 = 34.
    glViewport(v->ScreenX, 64 - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight);
    EXPECT_EQ(viewports_->DrawViewport(v), QTV_ViewportManager::kRendered);
    glFinish();
    const int32_t y = 64 - v->ScreenY - v->ScreenHeight;
    return gl_.ReadRGBA(v->ScreenX + v->ScreenWidth / 2, y + v->ScreenHeight / 2, 1, 1);
  }

  // As a member it is constructed before SetUp runs and destroyed after TearDown, so the context
  // spans both.
  QTV_GLTestContext gl_{64, 64};
};

TEST_F(LayerColoursTest, APolygonOfAUserGroupIsDrawnInTheGroupsColour) {
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  QTV_Mesh* mesh = AddObject("Quad", Quad())->GetMesh();
  QTV_DisplayGroup* arm = layers->AddNewDisplayGroup();
  arm->SetName("Arm");
  arm->Color[0] = 1.0f;
  arm->Color[1] = 0.0f;
  arm->Color[2] = 0.0f;
  // With this group black, red can only come from "Arm".
  for (QTV_DisplayGroup* fixed : {layers->GetAllPolygonsGroup()})
    for (float& c : fixed->Color) c = 0.0f;
  layers->RebuildLayerLists();
  layers->ResizeDisplayGroupFlags();
  viewports_->OnAllViewportsChanged();

  const std::vector<unsigned char> before = CentreColour();
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[0], before[1]) << "\"All Polygons\" is black";

  mesh->GetDisplayGroupFlags().SetFlag(0, arm->Number, true);
  viewports_->OnAllViewportsChanged();
  const std::vector<unsigned char> after = CentreColour();
  // From a red of 0 it must reach at least 101; green and blue stay put because both groups have 0
  // there.
  EXPECT_GT(after[0], before[0] + 100);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
}

}  // namespace
