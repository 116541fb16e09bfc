// The view tools, the zoom tool, the object transform tools and the viewport
// preset over the real viewports and navigation manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/QTV_Math.h"
#include "events/QTV_EventIds.h"
#include "navigation/QTV_NavigationTools.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "render/viewports/viewport_scene.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_ViewportPresetData.h"

namespace {

std::string g_hint;

class NavigationToolsTest : public ViewportScene {
 protected:
  void RegisterManagers() override {
    ViewportScene::RegisterManagers();
    QTV_RegisterNavigationManager();
  }

  void SetUp() override {
    ViewportScene::SetUp();
    if (HasFatalFailure()) return;
    navigation_ = QTV_GetNavigationManager();
    ASSERT_NE(navigation_, nullptr);
    g_hint.clear();
    QTV_OS::SetHintHandler([](const QTV_String& t) { g_hint = t.c_str(); });
  }

  // The canvas's paint between navigation steps.
  void Paint() { ++engine_->repaintCounter; }

  // A press, one motion and a release of button 0, as the canvas delivers them.
  void Drag(QTV_Tool& tool, QTV_Viewport* v, float x0, float y0, float x1, float y1) {
    ASSERT_TRUE(tool.OnMouse(v, 0, 0, x0, y0));
    tool.OnMotion(v, x1, y1);
    tool.OnMouse(v, 0, 1, x1, y1);
    Paint();
  }

  // An object far outside the view, selected whole, at the position.
  QTV_Object* SelectedObjectAt(const char* name, float x) {
    MeshData data;
    data.positions = {{0, 50, 0}, {1, 50, 0}, {0, 51, 0}};
    data.polygons = {{0, 1, 2}};
    QTV_Object* object = AddObject(name, data);
    QTV_Mesh* mesh = object->GetMesh();
    for (int i = 0; i < 3; ++i) mesh->GetHotSelectionContainer().SetVertexSelection(i, 1.0f);
    mesh->GetHotSelectionContainer().RebuildSelectionArrays(false);
    mesh->GetTransformContainer().translation[0] = x;
    return object;
  }

  QTV_NavigationManager* navigation_ = nullptr;
};

TEST_F(NavigationToolsTest, RotateDragIsOneCameraUndoStep) {
  QTV_Viewport* v = FrontView(400, 400);
  float press[16];
  std::memcpy(press, v->RotationMatrix, sizeof(press));
  QTV_RotateView rotate;
  Drag(rotate, v, 0.0f, 0.0f, 0.4f, 0.2f);
  float end[16];
  std::memcpy(end, v->RotationMatrix, sizeof(end));
  EXPECT_FALSE(MatricesEqual(press, end, 1e-4f));
  EXPECT_TRUE(viewports_->IsNavigating());  // the camera-motion flag

  navigation_->UndoNavigation();
  EXPECT_TRUE(MatricesEqual(v->RotationMatrix, press, 1e-6f));
  Paint();
  navigation_->RedoNavigation();
  EXPECT_TRUE(MatricesEqual(v->RotationMatrix, end, 1e-6f));

  // Back to the press point restores the press camera exactly.
  std::memcpy(press, v->RotationMatrix, sizeof(press));
  ASSERT_TRUE(rotate.OnMouse(v, 0, 0, 0.1f, 0.1f));
  rotate.OnMotion(v, 0.5f, -0.3f);
  rotate.OnMotion(v, 0.1f, 0.1f);
  EXPECT_TRUE(MatricesEqual(v->RotationMatrix, press, 0.0f));
}

TEST_F(NavigationToolsTest, PanWithHorizontalOffMovesOnlyVertically) {
  QTV_Viewport* v = FrontView(400, 400);
  v->SetAutoView(true);
  QTV_MoveView pan;
  pan.SetHorizontalOn(false);
  Drag(pan, v, 0.0f, 0.0f, 0.5f, 0.5f);
  EXPECT_EQ(v->LookAt[0], 0.0f);
  EXPECT_NEAR(v->LookAt[1], -0.5f, 1e-5f);  // the scene follows the pointer
  EXPECT_FALSE(v->GetAutoView());
  EXPECT_EQ(v->CopyViewportIndex, -1);
}

TEST_F(NavigationToolsTest, LockedViewportRefusesThePress) {
  QTV_Viewport* v = FrontView(400, 400);
  v->SetName("%s", "Main");
  v->SetViewLocked();
  v->SetAutoView(true);
  ASSERT_TRUE(v->IsViewLocked());
  QTV_MoveView pan;
  EventRecorder events;
  EXPECT_FALSE(pan.OnMouse(v, 0, 0, 0.0f, 0.0f));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "The viewport \"Main\" is locked.");
  EXPECT_EQ(events.Pump({eEventViewportNotice}), std::vector<int32_t>{eEventViewportNotice});
  EXPECT_FALSE(navigation_->CanUndo());
}

TEST_F(NavigationToolsTest, ClickZoomHalvesAndAltClickDoublesUpToTheMaximum) {
  QTV_Viewport* v = FrontView(400, 400);
  v->SetZoom(1.0f);
  QTV_ZoomView zoom;
  Drag(zoom, v, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(v->Zoom, 0.5f);
  EXPECT_NEAR(v->LookAt[0], 0.0f, 1e-6f);

  // A drag of exactly 8 pixels held long is still a click, about the release point.
  ASSERT_TRUE(zoom.OnMouse(v, 0, 0, 0.0f, 0.0f));
  zoom.pressTime -= 10.0f;
  zoom.OnMouse(v, 0, 1, 0.04f, -0.04f);  // 8 pixels of 400 each way
  EXPECT_FLOAT_EQ(v->Zoom, 0.25f);

  // Alt-click doubles, never beyond 2 x the scene radius / the aspect.
  const float maximum = QTV_ZoomView::MaximumZoom(v);
  v->SetZoom(maximum * 0.75f);
  ASSERT_TRUE(zoom.OnMouse(v, 0, 0, 0.0f, 0.0f));
  zoom.altAtPress = true;
  zoom.OnMouse(v, 0, 1, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(v->Zoom, maximum);
}

TEST_F(NavigationToolsTest, ScalingTwoObjectsMovesThemAboutTheirMean) {
  QTV_Viewport* v = FrontView(400, 400);
  QTV_Object* a = SelectedObjectAt("A", 1.0f);
  QTV_Object* b = SelectedObjectAt("B", 3.0f);
  QTV_ScaleTransform scale;
  scale.SetVerticalOn(false);
  scale.SetDepthOn(false);
  ASSERT_TRUE(scale.OnMouse(v, 0, 0, -0.5f, 0.0f));
  EXPECT_TRUE(scale.OnMotion(v, 0.5f, 0.0f));
  const float* pa = a->GetMesh()->GetTransformContainer().translation;
  const float* pb = b->GetMesh()->GetTransformContainer().translation;
  EXPECT_FLOAT_EQ(pa[0], 0.0f);
  EXPECT_FLOAT_EQ(pb[0], 4.0f);
  EXPECT_FLOAT_EQ(a->GetMesh()->GetTransformContainer().scale[0], 2.0f);
  EXPECT_FLOAT_EQ(a->GetMesh()->GetTransformContainer().scale[1], 1.0f);
  EXPECT_EQ(g_hint, "[b]Amount[/b] = {200.00, 100.00, 100.00}");

  // Absolute from the press, and never below 0.01.
  scale.OnMotion(v, -1.5f, 0.0f);
  EXPECT_FLOAT_EQ(a->GetMesh()->GetTransformContainer().scale[0], 0.01f);
  scale.OnMotion(v, -0.5f, 0.0f);
  EXPECT_FLOAT_EQ(pa[0], 1.0f);
  EXPECT_FLOAT_EQ(pb[0], 3.0f);
}

TEST_F(NavigationToolsTest, MoveFollowsTheDragUntilItPassesTheStartGate) {
  QTV_Viewport* v = FrontView(400, 400);
  QTV_Object* a = SelectedObjectAt("A", 0.0f);
  QTV_MoveTransform move;
  ASSERT_TRUE(move.OnMouse(v, 0, 0, 0.0f, 0.0f));
  EXPECT_FALSE(move.OnMotion(v, 0.01f, 0.0f));  // 2 pixels: jitter
  EXPECT_EQ(a->GetMesh()->GetTransformContainer().translation[0], 0.0f);
  EXPECT_TRUE(move.OnMotion(v, 0.5f, 0.0f));
  EXPECT_NEAR(a->GetMesh()->GetTransformContainer().translation[0], 0.5f * v->GetZoomScale(), 1e-5f);
  EXPECT_EQ(g_hint.rfind("[b]Displacement[/b] = {", 0), 0u) << g_hint;
  EXPECT_NE(g_hint.find("\n[b]Position[/b] - {"), std::string::npos);
}

TEST_F(NavigationToolsTest, PresetAppliesTheFirstMaximisedRecordOnly) {
  viewports_->SetCanvasSize(1000, 700);
  QTV_ViewportPresetB preset;
  preset.Capture();
  for (int i = 0; i < 4; ++i) preset.records[i]->Maximized = (i == 1 || i == 3);
  preset.Apply();
  EXPECT_TRUE(viewports_->GetViewport(1)->Maximized);
  EXPECT_FALSE(viewports_->GetViewport(3)->Maximized);

  // The block round-trips, records found by their names.
  preset.SetName("%s", "Setup");
  preset.specialDisplayMode = 0;
  preset.viewportConfiguration = 4;
  preset.records[2]->Zoom = 3.5f;
  const std::string text = Written([&](FILE* f) { preset.SaveToStream_Text(f, true); });
  EXPECT_NE(text.find("ViewportPresetData\tViewport 2"), std::string::npos) << text;
  QTV_ViewportPresetB loaded;
  FILE* f = Readable(text);
  ASSERT_NE(f, nullptr);
  loaded.LoadFromStream_Text(f, false);
  std::fclose(f);
  EXPECT_EQ(loaded.viewportConfiguration, 4);
  EXPECT_EQ(loaded.records[2]->Zoom, 3.5f);
  EXPECT_TRUE(loaded.records[3]->Maximized);
}

}  // namespace
