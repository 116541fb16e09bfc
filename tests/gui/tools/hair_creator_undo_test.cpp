// The Hair Strand Creator on the real main window: the tool is chosen by its
// named action, a left drag with the pointer across a scalp grows a strand,
// and Ctrl+Z typed on the keyboard takes the strand away again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gui/actions/app_windows_scene.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "objects/QTV_Object.h"

namespace {

// A scalp of 8 x 4 quads over x in -1..1 tilted back, facing (0, 1, 1): the
// vertex (x, t, -t) for t in -0.5..0.5.
std::string WriteScalpObj(const std::string& path) {
  std::ofstream out(path);
  const int columns = 9, rows = 5;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) out << "v " << -1.0f + 0.25f * c << " " << -0.5f + 0.25f * r << " " << 0.5f - 0.25f * r << "\n";
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      const int v = r * columns + c + 1;
      out << "f " << v << " " << v + 1 << " " << v + columns + 1 << " " << v + columns << "\n";
    }
  return path;
}

class HairCreatorUndoScene : public KeyboardAppScene {
 protected:
  void SetUp() override {
    KeyboardAppScene::SetUp();
    if (HasFatalFailure()) return;
    QTV_IOManagerInterface::Get().ImportFileByKind(WriteScalpObj(root_ + "/scalp.obj").c_str());
    scalp_ = objects_->GetCurrentObject().Raw();
    ASSERT_NE(scalp_, nullptr);
    QTV_Mesh* mesh = scalp_->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_GE(mesh->GetMaterialContainer().GetMaterialListCount(), 1);
    mesh->GetMaterialContainer().GetMaterialAt(0)->SetCustomPropertyBool("hair/isGrowth", true, 2);
    scalp_->RenderDoubleSided = true;
    // Viewport 0 alone, looking at the scalp from the front.
    viewports_->SetCurrentViewportIndex(0);
    viewports_->MaximizeViewport(0, false);
    canvas()->OnResized();
    viewports_->UpdateLayout();
    QTV_Viewport* v = viewports_->GetViewport(0);
    v->SetFrontView(false);
    v->ClearViewLocked();
    v->FrameObjects(nullptr, 2);
    viewports_->OnAllViewportsChanged();
    QTV_UndoManager::GetInstance()->ClearUndoList();
    TakeKeys();
    PumpPending();
  }
  void TearDown() override {
    input_.MouseMove(wxPoint(5, 5));
    viewports_->RestoreViewportLayout(false);
    KeyboardAppScene::TearDown();
  }

  // Whether pixel (x, y) of viewport 0 shows the scalp.
  bool OnScalp(int x, int y) {
    QTV_Viewport* v = viewports_->GetViewport(0);
    QTV_Mesh* mesh = nullptr;
    int32_t polygon = -1;
    return viewports_->PickSurfacePoint(v, v->ScreenToNormalizedX(static_cast<float>(x)),
                                        v->ScreenToNormalizedY(static_cast<float>(y)), &mesh, &polygon) &&
           mesh == scalp_->GetMesh() && polygon >= 0;
  }
  // A left drag with the pointer from pixel (x0, y) to (x1, y) of viewport 0.
  void Drag(int x0, int x1, int y) {
    PumpFor(500);  // not a double click of an earlier press
    input_.MouseMove(ScreenPointIn(0, x0, y));
    PumpPending();
    input_.MouseDown();
    PumpPending();
    for (int step = 1; step <= 6; ++step) {
      input_.MouseMove(ScreenPointIn(0, x0 + (x1 - x0) * step / 6, y));
      PumpPending();
    }
    input_.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }));
    PumpPending();
    QTV_ProcessEvents();
  }

  QTV_Object* scalp_ = nullptr;
};

TEST_F(HairCreatorUndoScene, CtrlZTakesAStrandGrownWithThePointerAway) {
  QTV_Mesh* mesh = scalp_->GetMesh();
  const int32_t vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  const int32_t textureVertices = mesh->GetTextureVertexCount();
  ASSERT_EQ(vertices, 45);
  ASSERT_EQ(polygons, 32);

  QTV_Tool* creator = Tool("Hair Strand Creator");
  ASSERT_NE(creator, nullptr);
  ASSERT_TRUE(actions_->RunActionByName("SetCurrentTool", static_cast<int32_t>(creator->GetID())));
  ASSERT_EQ(tools_->GetCurrentTool(), creator);

  // A drag across the middle of the scalp, both ends on it.
  QTV_Viewport* v = viewports_->GetViewport(0);
  const int y = v->ScreenHeight / 2, x0 = v->ScreenWidth / 2, x1 = x0 + v->ScreenWidth / 12;
  ASSERT_TRUE(OnScalp(x0, y));
  ASSERT_TRUE(OnScalp(x1, y));
  Drag(x0, x1, y);
  ASSERT_EQ(mesh->GetVertexCount(), vertices + 105);
  ASSERT_EQ(mesh->GetPolygonCount(), polygons + 80);
  EXPECT_GT(mesh->GetTextureVertexCount(), textureVertices);

  ++engine_->repaintCounter;  // the step ends with the next repaint
  CtrlKey('Z');
  EXPECT_TRUE(PumpEngineUntil([&] { return mesh->GetVertexCount() == vertices; }));
  EXPECT_EQ(mesh->GetVertexCount(), vertices);
  EXPECT_EQ(mesh->GetPolygonCount(), polygons);
  EXPECT_EQ(mesh->GetTextureVertexCount(), textureVertices);
}

}  // namespace
