// The Hair Strand Creator in the engine as the program assembles it: an OBJ
// scalp is imported, its material flagged as a growth surface, the creator
// chosen as the current tool, and a press, drag and release in the first
// viewport grows a strand that the viewport draws; undo takes it away, and
// so does Strand Delete with its question answered Yes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "programs/viewport_program.h"
#include "qtv_gl_test_context.h"
#include "spatial/QTV_OctreeQueries.h"

namespace {

constexpr int kSide = 128;

// A scalp of 8 x 4 quads over x in -1..1 tilted back, facing (0, 1, 1): the
// vertex (x, t, -t) for t in -0.5..0.5.
std::string WriteScalpObj(const std::string& path) {
  std::ofstream out(path);
  const int columns = 9, rows = 5;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const float x = -1.0f + 0.25f * c, t = -0.5f + 0.25f * r;
      out << "v " << x << " " << t << " " << -t << "\n";
    }
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      const int v = r * columns + c + 1;
      out << "f " << v << " " << v + 1 << " " << v + columns + 1 << " " << v + columns << "\n";
    }
  return path;
}

class HairCreatorProgram : public ViewportProgram {
 protected:
  void SetUp() override {
    ViewportProgram::SetUp();
    if (HasFatalFailure()) return;
    io_ = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(io_, nullptr);
  }
  // The scene point's place in the viewport: normalised x and y.
  static void Project(QTV_Viewport* v, const float p[3], float out[2]) {
    const float* m = v->ViewProjectionMatrix;
    for (int r = 0; r < 2; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
  }
  // The viewport drawn on Mesa's software rasteriser into the context (one
  // for the whole test: the viewport's textures live in it): RGBA rows,
  // bottom up.
  std::vector<unsigned char> Draw(QTV_GLTestContext& gl, QTV_Viewport* v) {
    EXPECT_TRUE(gl.IsCurrent());
    if (!gl.IsCurrent()) return {};
    ++engine_->repaintCounter;
    v->RaiseRedrawLevel(2);
    glViewport(v->ScreenX, kSide - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight);
    EXPECT_EQ(viewports_->DrawViewport(v), QTV_ViewportManager::kRendered);
    glFinish();
    std::vector<unsigned char> rgba = gl.ReadRGBA(0, 0, kSide, kSide);
    QTV_SetCurrentViewportView(nullptr);
    CurrentViewportMatrix = nullptr;
    return rgba;
  }
  // How many pixels differ within `radius` pixels of the normalised point.
  static int ChangedAround(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                           const float at[2], int radius) {
    const int cx = static_cast<int>((at[0] * 0.5f + 0.5f) * kSide), cy = static_cast<int>((at[1] * 0.5f + 0.5f) * kSide);
    int changed = 0;
    for (int y = std::max(0, cy - radius); y <= std::min(kSide - 1, cy + radius); ++y)
      for (int x = std::max(0, cx - radius); x <= std::min(kSide - 1, cx + radius); ++x) {
        const size_t i = (static_cast<size_t>(y) * kSide + x) * 4;
        changed += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
      }
    return changed;
  }

  QTV_IOManager* io_ = nullptr;
};

TEST_F(HairCreatorProgram, PressDragReleaseOnTheScalpGrowsADrawnStrandAndUndoTakesItAway) {
  io_->ImportFileByKind(WriteScalpObj(root_ + "/scalp.obj").c_str());
  QTV_Object* object = objects_->GetCurrentObject().Raw();
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_GE(mesh->GetMaterialContainer().GetMaterialListCount(), 1);
  mesh->GetMaterialContainer().GetMaterialAt(0)->SetCustomPropertyBool("hair/isGrowth", true, 2);
  // Strands are thin sheets: the view draws both of their faces.
  object->RenderDoubleSided = true;
  const int32_t vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  const int32_t textureVertices = mesh->GetTextureVertexCount();
  ASSERT_EQ(vertices, 45);
  ASSERT_EQ(polygons, 32);

  QTV_Tool* creator = Tool("Hair Strand Creator");
  ASSERT_NE(creator, nullptr);
  Use(creator);
  QTV_GLTestContext gl(kSide, kSide);
  QTV_Viewport* v = FrontViewOnCanvas(kSide, kSide);
  v->DisplayMode = 1;  // the display-group colours, drawn through GL
  viewports_->OnViewportChanged(v);
  Draw(gl, v);  // the first picture also sets up the background's pattern
  const std::vector<unsigned char> before = Draw(gl, v);

  // Press on the scalp's centre, drag along it to x = 0.25, release.
  const float from[3] = {0.0f, 0.0f, 0.0f}, to[3] = {0.25f, 0.0f, 0.0f};
  float press[2], release[2];
  Project(v, from, press);
  Project(v, to, release);
  ASSERT_TRUE(creator->OnMouse(v, 0, 0, press[0], press[1]));
  ASSERT_TRUE(creator->OnMotion(v, release[0], release[1]));
  ASSERT_TRUE(creator->OnMouse(v, 0, 1, release[0], release[1]));
  QTV_ProcessEvents();

  ASSERT_EQ(mesh->GetVertexCount(), vertices + 105);
  ASSERT_EQ(mesh->GetPolygonCount(), polygons + 80);
  // The strand stands out along (0, 1, 1) above the scalp's top edge: the
  // middle of its upper half is drawn where the scalp left the background.
  const float* tipMiddle = mesh->GetDisplayedPositions()[vertices + 2];
  const float* rowMiddle = mesh->GetDisplayedPositions()[vertices + 5 * 5 + 2];
  EXPECT_GT(tipMiddle[1], 0.5f) << "the tip lies above the scalp";
  float tipAt[2], rowAt[2];
  Project(v, tipMiddle, tipAt);
  Project(v, rowMiddle, rowAt);
  viewports_->OnViewportChanged(v);  // the scene's box grew: the view's depth range follows
  const std::vector<unsigned char> after = Draw(gl, v);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_GT(ChangedAround(before, after, tipAt, 1), 0);
  EXPECT_GT(ChangedAround(before, after, rowAt, 1), 0);

  // What Ctrl+Z runs: the undo manager's step back (the named-action table
  // that binds the key lives with the windows).
  undo_->Undo();
  QTV_ProcessEvents();
  EXPECT_EQ(mesh->GetVertexCount(), vertices);
  EXPECT_EQ(mesh->GetPolygonCount(), polygons);
  EXPECT_EQ(mesh->GetTextureVertexCount(), textureVertices);
  viewports_->OnViewportChanged(v);
  const std::vector<unsigned char> undone = Draw(gl, v);
  EXPECT_EQ(ChangedAround(before, undone, tipAt, 1), 0);
}

TEST_F(HairCreatorProgram, StrandDeleteAnsweredYesRemovesACreatedStrand) {
  io_->ImportFileByKind(WriteScalpObj(root_ + "/scalp.obj").c_str());
  QTV_Object* object = objects_->GetCurrentObject().Raw();
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  mesh->GetMaterialContainer().GetMaterialAt(0)->SetCustomPropertyBool("hair/isGrowth", true, 2);
  object->RenderDoubleSided = true;
  const int32_t vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  QTV_Tool* creator = Tool("Hair Strand Creator");
  ASSERT_NE(creator, nullptr);
  Use(creator);
  QTV_Viewport* v = FrontViewOnCanvas(kSide, kSide);
  viewports_->OnViewportChanged(v);
  const float from[3] = {0.0f, 0.0f, 0.0f}, to[3] = {0.25f, 0.0f, 0.0f};
  float press[2], release[2];
  Project(v, from, press);
  Project(v, to, release);
  ASSERT_TRUE(creator->OnMouse(v, 0, 0, press[0], press[1]));
  ASSERT_TRUE(creator->OnMotion(v, release[0], release[1]));
  ASSERT_TRUE(creator->OnMouse(v, 0, 1, release[0], release[1]));
  QTV_ProcessEvents();
  ASSERT_EQ(mesh->GetVertexCount(), vertices + 105);

  // A press and release on the strand's upper half, clear of the scalp.
  QTV_Tool* deleter = Tool("Strand Delete");
  ASSERT_NE(deleter, nullptr);
  Use(deleter);
  viewports_->OnViewportChanged(v);
  float at[2];
  Project(v, mesh->GetDisplayedPositions()[vertices + 5 * 5 + 2], at);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  deleter->OnMouse(v, 0, 0, at[0], at[1]);
  deleter->OnMouse(v, 0, 1, at[0], at[1]);
  QTV_ProcessEvents();
  EXPECT_EQ(mesh->GetVertexCount(), vertices);
  EXPECT_EQ(mesh->GetPolygonCount(), polygons);
}

}  // namespace
