// Turning the view of a big mesh in the main window: Spot's triangles split
// into four by their edge midpoints, four times (about one and a half million
// triangles), with Spot's texture bound, in the default display mode of the
// first viewport. A middle-button drag turns the view in ten steps; each step
// paints the canvas and changes the picture. Not timed: the viewport redraw
// bench holds the figures.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <array>
#include <cstring>
#include <vector>

#include "gui/frame/main_window_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "qtv_split_figure.h"
#include "qtv_test_data.h"

namespace {

// Spot split into four triangles by the edge midpoints `levels` times.
QTV_SplitFigure SplitSpotMesh(int levels) {
  const MeshData spot = ReadObj(QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  QTV_SplitFigure f;
  f.positions = spot.positions;
  f.uvs = spot.uvs;
  for (size_t p = 0; p < spot.polygons.size(); ++p) {
    if (spot.polygons[p].size() != 3 || spot.polygonUVs.size() != spot.polygons.size()) continue;
    f.triangles.push_back({spot.polygons[p][0], spot.polygons[p][1], spot.polygons[p][2]});
    f.triangleUVs.push_back({spot.polygonUVs[p][0], spot.polygonUVs[p][1], spot.polygonUVs[p][2]});
  }
  QTV_SplitFigureTriangles(f, levels);
  return f;
}

class ViewTurnTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    HideOverlays();
  }
  void TearDown() override {
    input_.MouseMove(wxPoint(5, 5));
    RestoreOverlays();
    MainWindowScene::TearDown();
    delete texture_;
  }

  // The split Spot as the one object, its material's Color channel showing Spot's texture.
  QTV_Mesh* AddSplitSpot(const QTV_SplitFigure& f) {
    texture_ = new QTV_MaterialMapSource();
    EXPECT_TRUE(texture_->LoadFromFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
    QTV_Object* object = QTV_AddSplitFigureObject(f, texture_);
    objects_->SetCurrentObject(object);  // the view tools act with a current mesh
    return object->GetMesh();
  }

  // The pixels of viewport 0 as the last paint left them (drawn again with the
  // canvas's context current and read back; rows from the bottom).
  std::vector<unsigned char> ViewPixels() {
    const QTV_Viewport* v = viewports_->GetViewport(0);
    std::vector<unsigned char> pixels(static_cast<size_t>(v->ScreenWidth) * v->ScreenHeight * 3);
    if (!canvas()->MakeContextCurrent()) {
      ADD_FAILURE() << "the canvas has no GL context";
      return pixels;
    }
    canvas()->DrawViewports();
    glFinish();
    const int canvasHeight = canvas()->GetClientSize().GetHeight();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(v->ScreenX, canvasHeight - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight, GL_RGB,
                 GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  QTV_MaterialMapSource* texture_ = nullptr;
};

// The share of pixels that differ in any channel.
double ChangedShare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); i += 3) changed += std::memcmp(&a[i], &b[i], 3) != 0 ? 1 : 0;
  return static_cast<double>(changed) / static_cast<double>(a.size() / 3);
}

TEST_F(ViewTurnTest, EachOfTenMiddleDragStepsRepaintsTheTurnedMillionTriangleSpot) {
  const QTV_SplitFigure split = SplitSpotMesh(4);
  ASSERT_GT(split.triangles.size(), 1000000u);
  QTV_Mesh* mesh = AddSplitSpot(split);
  ASSERT_EQ(CountObjects(), 1);
  viewports_->MaximizeViewport(0, true);
  viewports_->SetCurrentViewportIndex(0);
  canvas()->OnResized();
  QTV_Viewport* v = viewports_->GetViewport(0);
  ASSERT_TRUE(v->Shown);
  ASSERT_EQ(v->DisplayMode, 3) << "the default display mode: the textured view";
  v->ClearViewLocked();
  v->FrameObjects(nullptr, 2);
  viewports_->OnViewportChanged(v);
  PumpPending();
  ASSERT_GT(mesh->GetOctreeContainer().GetLeaves().size(), 0u);

  const int x = v->ScreenWidth / 2, y = v->ScreenHeight / 2;
  input_.MouseMove(ScreenPointIn(0, x, y));
  PumpPending();
  std::vector<unsigned char> previous = ViewPixels();
  input_.MouseDown(wxMOUSE_BTN_MIDDLE);
  PumpPending();
  ASSERT_EQ(tools_->GetCurrentTool(), tools_->RotateViewTool);
  float before[16];
  for (int step = 1; step <= 10; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    std::memcpy(before, v->RotationMatrix, sizeof(before));
    const int painted = engine_->repaintCounter;
    // The canvas hands at most one motion per painted frame to the tool: a
    // motion that came before the frame was painted is moved again.
    bool turned = false;
    for (int attempt = 0; attempt < 40 && !turned; ++attempt) {
      input_.MouseMove(ScreenPointIn(0, x + 12 * step, y + 3 * step + attempt % 2));
      turned = PumpUntil([&] { return !MatricesEqual(before, v->RotationMatrix, 1e-6f); }, 100);
    }
    ASSERT_TRUE(turned) << "the drag turned the camera";
    ASSERT_TRUE(PumpUntil([&] { return engine_->repaintCounter > painted; })) << "the canvas painted";
    const std::vector<unsigned char> shown = ViewPixels();
    EXPECT_GT(ChangedShare(previous, shown), 0.005) << "the turned Spot changed the picture";
    previous = shown;
  }
  input_.MouseUp(wxMOUSE_BTN_MIDDLE);
  PumpPending();
  EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }));
}

}  // namespace
