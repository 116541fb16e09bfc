// The software picture of a moving view as the canvas shows it: behind the
// software GL driver of the test display a moving view (a navigation drag)
// is drawn by the software renderer, and the canvas shows its picture. After
// every step, whatever the step changed (the camera turned, zoomed or moved,
// the background taken again or kept), each pixel of the viewport inside its
// bevel is the picture's pixel, the figure's and the background's alike.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/QTV_Tools.h"
#include "gui/frame/main_window_scene.h"
#include "maps/QTV_MaterialMapSource.h"
#include "qtv_split_figure.h"
#include "qtv_test_data.h"
#include "renderer/QTV_RenderPathChoice.h"
#include "renderer/QTV_ViewportRenderData.h"

namespace {

// A current tool that takes no input and draws nothing over the views.
class QuietTool : public QTV_Tool {};

// Spot with Spot's texture, split once (four triangles for each of Spot's).
QTV_SplitFigure SplitSpot() {
  const MeshData spot = ReadObj(QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  QTV_SplitFigure f;
  f.positions = spot.positions;
  f.uvs = spot.uvs;
  for (size_t p = 0; p < spot.polygons.size(); ++p) {
    // Positions and texture corners are kept in two parallel lists, so a polygon goes in with both
    // or not at all. One that is not a triangle is skipped, and if the counts of polygons and UV
    // polygons differ nothing is added.
    if (spot.polygons[p].size() != 3 || spot.polygonUVs.size() != spot.polygons.size()) continue;
    f.triangles.push_back({spot.polygons[p][0], spot.polygons[p][1], spot.polygons[p][2]});
    f.triangleUVs.push_back({spot.polygonUVs[p][0], spot.polygonUVs[p][1], spot.polygonUVs[p][2]});
  }
  QTV_SplitFigureTriangles(f, 1);
  return f;
}

class MovingViewPictureTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is checked here
    // before the scene's members are used.
    if (HasFatalFailure()) return;
    ShowFirstViewportAlone();
    savedTool_ = tools_->CurrentTool;
    // The tool is a member of the fixture, so TearDown has to put the saved one back before the
    // fixture goes.
    tools_->CurrentTool = &tool_;
    savedShowOrigin_ = ShowOrigin;
    ShowOrigin = false;
    PumpPending();
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, hence the null checks. The flag is
    // cleared here because a failed ASSERT leaves the test while it is still set.
    if (viewports_) viewports_->navigating = false;
    ShowOrigin = savedShowOrigin_;
    if (tools_) tools_->CurrentTool = savedTool_;
    RestoreOverlays();
    PumpPending();
    MainWindowScene::TearDown();
    // Goes last, after the scene that holds the object made with it has been torn down. It is null
    // if the test ended before making it, and deleting null does nothing.
    delete texture_;
  }

  // One paint of the canvas as a step of the drag paints it, then the
  // viewport's pixels as the canvas holds them (RGB, rows from the bottom).
  std::vector<unsigned char> PaintStep(const QTV_Viewport* v) {
    // Three zeroed bytes per pixel. The failure path returns this full-sized black image, so the
    // caller's indexing stays in range.
    std::vector<unsigned char> pixels(static_cast<size_t>(v->ScreenWidth) * v->ScreenHeight * 3);
    if (!canvas()->MakeContextCurrent()) {
      ADD_FAILURE() << "the canvas has no GL context";
      return pixels;
    }
    canvas()->DrawViewports();
    glFinish();
    const int canvasHeight = canvas()->GetClientSize().GetHeight();
    // With GL's default alignment of 4, a row of 101 pixels (303 bytes) would take 304, which
    // shifts the rows and overruns the tightly packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // GL counts rows from the bottom and ScreenY from the top. On a canvas 800 high, a viewport at
    // ScreenY 100 and 300 high starts at row 400.
    glReadPixels(v->ScreenX, canvasHeight - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight, GL_RGB,
                 GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  QuietTool tool_;
  QTV_Tool* savedTool_ = nullptr;
  bool savedShowOrigin_ = false;
  QTV_MaterialMapSource* texture_ = nullptr;
};

TEST_F(MovingViewPictureTest, AfterEveryStepTheViewShowsTheSoftwarePictureInsideItsBevel) {
  texture_ = new QTV_MaterialMapSource();
  ASSERT_TRUE(texture_->LoadFromFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
  QTV_Object* object = QTV_AddSplitFigureObject(SplitSpot(), texture_);
  objects_->SetCurrentObject(object);
  QTV_Viewport* v = viewports_->GetViewport(0);
  ASSERT_TRUE(v->Shown);
  v->ClearViewLocked();
  v->SetDisplayMode(3);
  v->FrameObjects(nullptr, 2);
  viewports_->OnViewportChanged(v);
  PumpPending();
  ASSERT_TRUE(canvas()->MakeContextCurrent());
  ASSERT_TRUE(QTV_IsCurrentGLSoftwareRasterizer()) << "the test display's GL driver draws in software";
  viewports_->navigating = true;

  // Multiplies the current rotation by one about the y axis, so turns add up: 7 and then -11
  // degrees leave -4. The product is built in its own array because its entries need the old
  // matrix until the end.
  const auto turn = [&](float degrees) {
    const float c = std::cos(degrees * 3.14159265f / 180.0f), s = std::sin(degrees * 3.14159265f / 180.0f);
    const float r[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    float rotation[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        rotation[i * 4 + j] = 0.0f;
        for (int k = 0; k < 4; ++k) rotation[i * 4 + j] += v->RotationMatrix[i * 4 + k] * r[k * 4 + j];
      }
    v->SetRotationMatrix(rotation);
  };
  const float* lookAt = v->GetLookAt();
  // Copied by value, so the steps measure from the starting point however far the view has moved
  // since.
  const float centre[3] = {lookAt[0], lookAt[1], lookAt[2]};
  const float span = v->GetZoom();
  // The steps run in order on one camera and keep what earlier ones left: both moves still have
  // the 1.3 zoom, and the last step restores centre and zoom but not the rotation.
  struct Step {
    const char* name;
    std::function<void()> change;
    bool figureShown;
  } steps[] = {
      {"the first step", [] {}, true},
      {"the same camera again: the background kept", [] {}, true},
      {"turned", [&] { turn(7.0f); }, true},
      {"zoomed in", [&] { v->SetZoom(span * 0.8f); }, true},
      {"turned and zoomed out", [&] { turn(-11.0f); v->SetZoom(span * 1.3f); }, true},
      {"moved so that the figure reaches past the bottom edge",
       [&] {
         // Looking at a point above the centre pushes the figure down in the view.
         const float point[3] = {centre[0], centre[1] + span * 0.6f, centre[2]};
         v->MoveLookAt(point);
       },
       true},
      {"moved away from the figure: only the background",
       [&] {
         const float point[3] = {centre[0] + span * 40.0f, centre[1], centre[2]};
         v->MoveLookAt(point);
       },
       false},
      {"back over the figure", [&] { v->MoveLookAt(centre); v->SetZoom(span); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    viewports_->OnViewportCameraChanged(v);
    const std::vector<unsigned char> shown = PaintStep(v);
    QTV_ViewportRenderData* rd = viewports_->GetRenderData(v);
    ASSERT_NE(rd, nullptr);
    ASSERT_EQ(rd->RenderPath, QTV_ViewportRenderData::kSoftwarePath);
    const QTV_ImageMap& picture = rd->RenderedPixels;
    const QTV_ImageMap& background = rd->BackgroundPixels;
    const int w = v->ScreenWidth, h = v->ScreenHeight;
    // The sizes and pixel formats are asserted, not just expected, because the loops below index
    // all three images by them.
    ASSERT_EQ(picture.GetWidth(), w);
    ASSERT_EQ(picture.GetHeight(), h);
    ASSERT_EQ(picture.GetBytesPerPixel(), 4);
    ASSERT_EQ(background.GetWidth(), w);
    ASSERT_EQ(background.GetBytesPerPixel(), 3);
    const uint8_t* p = const_cast<QTV_ImageMap&>(picture).GetPixels();
    const uint8_t* b = const_cast<QTV_ImageMap&>(background).GetPixels();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(b, nullptr);
    size_t wrong = 0, figure = 0;
    std::string first;
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) {
        // One index serves all three images, since their rows run in the same order. It is scaled
        // by 4 for the picture and by 3 for the background and the canvas.
        const size_t i = static_cast<size_t>(y) * w + x;
        // Counts pixels whose colour differs from the background. A figure pixel that happens to
        // match the background is missed, so this is a lower bound.
        if (std::memcmp(p + i * 4, b + i * 3, 3) != 0) ++figure;
        if (std::memcmp(p + i * 4, &shown[i * 3], 3) == 0) continue;
        if (wrong++ == 0)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " + std::to_string(shown[i * 3]) +
                  " " + std::to_string(shown[i * 3 + 1]) + " " + std::to_string(shown[i * 3 + 2]) +
                  ", the picture has " + std::to_string(p[i * 4]) + " " + std::to_string(p[i * 4 + 1]) + " " +
                  std::to_string(p[i * 4 + 2]) + " over the background's " + std::to_string(b[i * 3]) + " " +
                  std::to_string(b[i * 3 + 1]) + " " + std::to_string(b[i * 3 + 2]);
      }
    EXPECT_EQ(wrong, 0u) << "pixels unlike the picture, the first at " << first;
    // Guards against a match between two empty pictures: at 400 by 300, more than 2400 pixels must
    // belong to the figure.
    if (step.figureShown)
      EXPECT_GT(figure, static_cast<size_t>(w) * h / 50) << "the figure is in the picture";
    else
      EXPECT_EQ(figure, 0u) << "the picture is the background alone";
  }
}

}  // namespace
