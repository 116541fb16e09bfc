// The object manager's look at what lies under a selection tool's press, in
// the main window on the test display: a press on the mirrored half of a
// symmetric box tells the user that symmetry is on and flashes the message
// line; and a reference image placed at a pixel of a real viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "framework/QTV_ToolManager.h"
#include "gui/frame/main_window_scene.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "mesh/containers/QTV_MeshSymmetryContainer.h"
#include "model/symmetry/symmetry_box.h"
#include "texts/QTV_UITextTable.h"

namespace {

class ObjectPickTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    viewports_->MaximizeViewport(0, false);
    viewports_->SetCurrentViewportIndex(0);
    canvas()->OnResized();
    viewports_->UpdateLayout();
    HideOverlays();
    PumpPending();
  }
  void TearDown() override {
    QTV_SymmetryManagerInterface::Get().UseSymmetry = false;
    input_.MouseMove(wxPoint(5, 5));
    RestoreOverlays();
    PumpPending();
    MainWindowScene::TearDown();
  }

  // The box in the scene with its mirror partners computed and symmetry on.
  QTV_Object* AddSymmetricBox() {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, BoxOnPlane());
    mesh->CalculateNormals(false);
    mesh->CalculateBounds();
    object->SetName("Box");
    objects_->GetObjectTree()->AddMember(object);
    objects_->OnShapeChanged(object, true, true, true);
    objects_->SetCurrentObject(object);
    QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
    symmetry.CalculateSymmetry(mesh, 0);
    symmetry.UseSymmetry = true;
    object->SymmetryEnabled = true;
    symmetry.ApplySymmetryModeToAll();
    EXPECT_TRUE(symmetry.IsSymmetryActiveFor(mesh));
    return object;
  }
  // Viewport 0 looking at the box's front face (z = 1) from the front.
  QTV_Viewport* FrontView() {
    QTV_Viewport* v = viewports_->GetViewport(0);
    v->SetFrontView(false);
    const float centre[3] = {0.0f, 0.5f, 0.5f};
    v->MoveLookAt(centre);
    v->Zoom = 3.0f;
    viewports_->OnViewportChanged(v);
    PumpPending();
    return v;
  }
  // Whether the polygon lies on the half whose vertices follow their partners.
  static bool OnMirroredHalf(QTV_Mesh* mesh, int32_t polygon) {
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(polygon); ++c) {
      const int32_t vertex = mesh->GetPolygonCornerVertex(polygon, c);
      if (mesh->GetSymmetryContainer().GetPartnerVertex(vertex) != vertex) return true;
    }
    return false;
  }
  // A pixel of viewport 0 over the front face on the mirrored half (false
  // when none is found along the middle row).
  bool FindMirroredPixel(QTV_Viewport* v, QTV_Mesh* box, int& px, int& py) {
    py = v->ScreenHeight / 2;
    for (int step = 1; step < 20; ++step)
      for (int sign : {-1, 1}) {
        px = v->ScreenWidth / 2 + sign * step * v->ScreenWidth / 40;
        QTV_Mesh* mesh = nullptr;
        int32_t polygon = -1;
        if (viewports_->PickSurfacePoint(v, v->ScreenToNormalizedX(static_cast<float>(px)),
                                         v->ScreenToNormalizedY(static_cast<float>(py)), &mesh, &polygon) &&
            mesh == box && polygon >= 0 && OnMirroredHalf(box, polygon))
          return true;
      }
    return false;
  }
  // A press and a release at pixel (x, y) of viewport 0 while the engine
  // pump rests; then one pass of the queue: the ids among `ids` that ran.
  std::vector<int32_t> PressAt(int x, int y, std::initializer_list<int32_t> ids) {
    PumpFor(500);  // a press soon after the last at the same place would be a double click
    app_->SetReady(false);
    input_.MouseMove(ScreenPointIn(0, x, y));
    PumpPending();
    input_.MouseDown();
    PumpPending();
    input_.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }));
    PumpPending();
    std::vector<int32_t> ran = PumpEvents(ids);
    app_->SetReady(true);
    return ran;
  }
  static int Count(const std::vector<int32_t>& ids, int32_t id) {
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
  }
};

// The selection brushes that look at the object under a press: the box and
// the lasso (the painting selection brushes of the stroke machinery do not).
TEST_F(ObjectPickTest, APressOnTheMirroredHalfSaysSymmetryIsOnAndFlashesTheLine) {
  QTV_Object* box = AddSymmetricBox();
  QTV_Viewport* v = FrontView();
  int px = 0, py = 0;
  ASSERT_TRUE(FindMirroredPixel(v, box->GetMesh(), px, py));
  const std::string symmetryText = QTV_UITextTable::GetText(1192);

  for (const char* name : {"Box Select", "Lasso Select"}) {
    SCOPED_TRACE(name);
    QTV_Tool* tool = Tool(name);
    ASSERT_NE(tool, nullptr);
    Use(tool);
    ASSERT_TRUE(tool->HasFlag(QTV_Tool::kSymmetry));
    QTV_OS::PrintMessage("%s", name);  // a fresh "last text" for the no-repeat report
    log_.messages.clear();
    log_.repeats.clear();
    std::vector<int32_t> ran = PressAt(px, py, {eEventFlashMessageBar});
    EXPECT_EQ(log_.messages, std::vector<std::string>{symmetryText});
    EXPECT_TRUE(log_.repeats.empty());
    EXPECT_EQ(Count(ran, eEventFlashMessageBar), 1);

    // The same text again goes to the repeat handler; the line still flashes.
    log_.messages.clear();
    ran = PressAt(px, py, {eEventFlashMessageBar});
    EXPECT_TRUE(log_.messages.empty());
    EXPECT_EQ(log_.repeats, std::vector<std::string>{symmetryText});
    EXPECT_EQ(Count(ran, eEventFlashMessageBar), 1);

    // The empty background: nothing is said, nothing flashes.
    log_.messages.clear();
    log_.repeats.clear();
    ran = PressAt(4, 4, {eEventFlashMessageBar});
    EXPECT_TRUE(log_.messages.empty());
    EXPECT_TRUE(log_.repeats.empty());
    EXPECT_EQ(Count(ran, eEventFlashMessageBar), 0);
  }
}

// The reference object stands where the pixel lies, but never further than
// 8 scene radii from the scene's centre on any axis. The real viewport
// manager places it; no window is needed.
class ReferenceImageTest : public AssembledProgram {};

TEST_F(ReferenceImageTest, AReferenceImageFarOutsideTheSceneIsPulledToWithinEightSceneRadii) {
  auto* box = new QTV_Object();
  auto* mesh = new QTV_Mesh(box);
  box->SetMesh(mesh);
  BuildMesh(mesh, BoxOnPlane());
  mesh->CalculateBounds();
  box->SetName("Box");
  objects_->GetObjectTree()->AddMember(box);
  objects_->OnShapeChanged(box, true, true, true);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  ASSERT_NE(viewports, nullptr);
  viewports->SetCanvasSize(200, 200);
  viewports->MaximizeViewport(0, false);
  QTV_Viewport* v = viewports->GetViewport(0);
  viewports->SetCurrentViewport(v);
  v->SetFrontView(false);
  const float far[3] = {5000.0f, -4000.0f, 3000.0f};
  v->MoveLookAt(far);
  viewports->OnViewportChanged(v);
  const float radius = objects_->sceneRadius;
  float centre[3];
  std::copy_n(objects_->sceneCentre, 3, centre);
  ASSERT_GT(radius, 0.0f);

  objects_->ImportImageAsReferenceObject(v, "/nowhere/reference.png", 100000, -100000);
  QTV_Object* reference = nullptr;
  for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front())
    if (queue->GetName() == "reference") reference = queue;
  ASSERT_NE(reference, nullptr);
  const QTV_TransformMeshContainer& transform = reference->GetMesh()->GetTransformContainer();
  int atBound = 0;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(std::isfinite(transform.translation[k]));
    EXPECT_GE(transform.translation[k], centre[k] - 8.0f * radius - 1e-3f);
    EXPECT_LE(transform.translation[k], centre[k] + 8.0f * radius + 1e-3f);
    atBound += std::fabs(std::fabs(transform.translation[k] - centre[k]) - 8.0f * radius) < 1e-3f;
  }
  EXPECT_GT(atBound, 0) << "the far point the view looks at is pulled in to the bounds";
}

}  // namespace
