// The shaded views while the view moves behind a software rasteriser (the
// headless context is one): drawn on the software path, they show what the
// still picture through GL shows of the same view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/QTV_Math.h"
#include "graphics/QTV_GL_Draw.h"
#include "layers/QTV_LayerManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "qtv_gl_test_context.h"
#include "render/render_support.h"
#include "render/viewports/viewport_scene.h"
#include "renderer/QTV_RenderPathChoice.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"

namespace {

constexpr int32_t kWidth = 200, kHeight = 160;

// A selection manager that answers a count of selected vertices the test sets.
class MarkingSelection : public TestSelectionManager {
 public:
  int32_t GetSelectedVertexCount() override { return selected; }
  static inline int32_t selected = 0;
};

class ViewportShadedDragTest : public ViewportScene {
 protected:
  void RegisterManagers() override {
    ViewportScene::RegisterManagers();
    QTV_RegisterLayerManager();
    QTV_Managers::SetFactory(QTV_Managers::eSelection, [](QTV_Managers& registry) -> QTV_Manager* {
      auto* manager = new MarkingSelection;
      registry.selectionManager = manager;
      return manager;
    });
  }
  void SetUp() override {
    ViewportScene::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gl_.IsCurrent());
    ASSERT_TRUE(QTV_IsCurrentGLSoftwareRasterizer()) << glGetString(GL_RENDERER);
    EnsureMathTables();
    QTV_Renderer4::SetCanvasClientHeight(kHeight);
  }
  void TearDown() override {
    MarkingSelection::selected = 0;
    viewports_->navigating = false;
    QTV_Renderer4::SetCanvasClientHeight(0);
    QTV_SetCurrentViewportView(nullptr);
    CurrentViewportMatrix = nullptr;
    ViewportScene::TearDown();
  }

  // Spot turned away from the front, over most of the one viewport, in two
  // materials of their own colours and with a display group over a third of
  // its polygons.
  QTV_Viewport* SetUpSpot() {
    QTV_Object* spot = AddObject("spot", ReadObj(TestDataPath("models/spot/spot_triangulated.obj")));
    QTV_Mesh* mesh = spot->GetMesh();
    const float colours[2][3] = {{0.9f, 0.55f, 0.2f}, {0.25f, 0.6f, 0.85f}};
    for (int k = 0; k < 2; ++k) {
      auto* material = new QTV_Material();
      material->SetName("%s", k == 0 ? "hide" : "horns");
      for (int c = 0; c < 3; ++c) material->Color->color[c] = colours[k][c];
      mesh->AppendMaterial(material);
    }
    const int32_t polygons = mesh->GetPolygonCount();
    const int32_t first = mesh->GetMaterialCount() - 2;
    for (int32_t p = 0; p < polygons; ++p) mesh->SetPolygonMaterial(p, first + (p % 7 < 4 ? 0 : 1));

    QTV_LayerManager* layers = QTV_LayerManager::GetActive();
    EXPECT_NE(layers, nullptr);
    if (layers) {
      QTV_DisplayGroup* group = layers->AddNewDisplayGroup();
      group->SetName("Ears");
      group->Color[0] = 0.3f, group->Color[1] = 0.85f, group->Color[2] = 0.35f;
      QTV_DisplayGroup* all = layers->GetAllPolygonsGroup();
      all->Color[0] = 0.8f, all->Color[1] = 0.75f, all->Color[2] = 0.7f;
      layers->RebuildLayerLists();
      layers->ResizeDisplayGroupFlags();
      for (int32_t p = 0; p < polygons / 3; ++p) mesh->GetDisplayGroupFlags().SetFlag(p, group->Number, true);
    }
    // The hot selection's weights over the first half of the vertices, for
    // the marking of a selection.
    for (int32_t i = 0; i < mesh->GetVertexCount() / 2; ++i)
      mesh->GetHotSelectionContainer().SetVertexSelection(i, static_cast<float>(i % 5) / 4.0f);
    manager_->CalculateBounds();

    viewports_->SetCanvasSize(kWidth, kHeight);
    viewports_->MaximizeViewport(0, false);
    QTV_Viewport* v = viewports_->GetViewport(0);
    v->SetAutoView(false);
    v->SetFrontView(false);
    // About the vertical axis by 35 degrees, then about the horizontal by 20.
    float yaw[16], pitch[16], turned[16];
    SetIdentityMatrix(yaw);
    SetIdentityMatrix(pitch);
    constexpr float kDegree = 3.14159265f / 180.0f;
    const float a = 35.0f * kDegree, b = 20.0f * kDegree;
    yaw[0] = std::cos(a), yaw[2] = -std::sin(a), yaw[8] = std::sin(a), yaw[10] = std::cos(a);
    pitch[5] = std::cos(b), pitch[6] = std::sin(b), pitch[9] = -std::sin(b), pitch[10] = std::cos(b);
    MultiplyMatrices(v->RotationMatrix, yaw, turned);
    MultiplyMatrices(turned, pitch, yaw);
    v->SetRotationMatrix(yaw);
    v->FrameObjects(nullptr, 2);
    viewports_->OnAllViewportsChanged();
    return v;
  }

  // The viewport drawn in a new paint, as the canvas shows it (RGBA rows).
  std::vector<unsigned char> Draw(QTV_Viewport* v) {
    ++engine_->repaintCounter;
    v->RaiseRedrawLevel(2);
    const int32_t y = kHeight - v->ScreenY - v->ScreenHeight;
    glViewport(v->ScreenX, y, v->ScreenWidth, v->ScreenHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(viewports_->DrawViewport(v), QTV_ViewportManager::kRendered);
    return gl_.ReadRGBA(v->ScreenX, y, v->ScreenWidth, v->ScreenHeight);
  }
  int32_t Path(QTV_Viewport* v) { return viewports_->GetRenderData(v)->RenderPath; }

  QTV_GLTestContext gl_{kWidth, kHeight};
};

// Every shaded kind, lit with smooth or flat normals, unlit and marked by a
// selection: the moving
// view's software picture against the still GL picture of the same view.
// Inside the figure both fill the same corner colours, lit as the same
// fixed-function light lights them; GL's floating-point lighting and its
// colour steps may leave a level or so, so a pixel counts as the same within
// 4 levels a channel. Pixels whose centre lies on an edge of the outline may
// go to the figure on one path and to the background on the other (the two
// rasterizers settle such centres differently): up to 0.5 % of the view's
// pixels (fewer than the outline holds) may differ more, and the mean
// difference over the view stays under half a level.
TEST_F(ViewportShadedDragTest, EveryShadedKindWhileMovingLooksAsItsStillGLPicture) {
  QTV_Viewport* v = SetUpSpot();
  struct Mode {
    int32_t displayMode;
    const char* name;
  } modes[] = {{4, "shiny grey"}, {5, "concave shading"}, {2, "material colors"}, {1, "display group colors"}};
  struct Shading {
    uint32_t clear;
    bool marked;  // something selected: the unselected parts darkened
    const char* name;
  } shadings[] = {{0, false, "lit, smooth"},
                  {QTV_Viewport::kSmooth, false, "lit, flat"},
                  {QTV_Viewport::kUseLighting, false, "unlit"},
                  {0, true, "lit, smooth, selection marked"}};
  engine_->SetSelectionMode(0);
  const int32_t pixels = kWidth * kHeight;
  for (const Mode& m : modes)
    for (const Shading& s : shadings) {
      SCOPED_TRACE(std::string(m.name) + ", " + s.name);
      v->DisplayMode = m.displayMode;
      MarkingSelection::selected = s.marked ? 1 : 0;
      v->ClearShadingFlags(QTV_Viewport::kUseViewportDefault);
      v->ShadingFlags = (QTV_Viewport::kDefaultShadingFlags & ~QTV_Viewport::kUseViewportDefault) & ~s.clear;
      // The lists hold the normals of the shading they were recorded with.
      QTV_InvalidateDisplayLists();
      viewports_->navigating = true;
      const std::vector<unsigned char> moving = Draw(v);
      ASSERT_EQ(Path(v), QTV_ViewportRenderData::kSoftwarePath);
      // The pixels the figure covers: those of a depth in the software render.
      const QTV_DepthBuffer& depth = viewports_->GetRenderData(v)->DepthBuffer;
      ASSERT_EQ(depth.width * depth.height, pixels);
      int32_t figure = 0;
      for (int32_t i = 0; i < pixels; ++i) figure += depth.GetDataFloat()[i] > 0.0f ? 1 : 0;
      EXPECT_GT(figure, pixels / 8);
      viewports_->navigating = false;
      const std::vector<unsigned char> still = Draw(v);
      ASSERT_EQ(Path(v), QTV_ViewportRenderData::kOpenGLPath);
      ASSERT_EQ(moving.size(), still.size());
      int32_t apart = 0, worst = 0;
      double total = 0.0;
      for (int32_t i = 0; i < pixels; ++i) {
        int32_t difference = 0;
        for (int c = 0; c < 3; ++c)
          difference = std::max(difference, std::abs(static_cast<int>(moving[i * 4 + c]) - still[i * 4 + c]));
        total += difference;
        worst = std::max(worst, difference);
        apart += difference > 4 ? 1 : 0;
      }
      EXPECT_LE(apart, pixels / 200) << "the largest difference " << worst;
      EXPECT_LT(total / pixels, 0.5);
    }
}

}  // namespace
