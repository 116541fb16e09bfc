// The viewport commands: centring, zeroing, panning, colours and resets.
#include <gtest/gtest.h>

#include <cmath>

#include "events/QTV_EventIds.h"
#include "render/viewports/viewport_scene.h"

namespace {

// Runs the viewport manager's commands on a scene of one-triangle meshes and checks the cameras,
// colours, log lines and events that result. Span gives each triangle x from 1 to 3 and a chosen y
// range, so the centre of any set of objects is easily worked out, and Select marks a single
// vertex for the framing commands. Colour dialogs are answered from a scripted queue. Events left
// over from setup are pumped away before a command whose own events are counted.
MeshData Span(float lowY, float highY, float z = 0.0f) {
  MeshData data;
  data.positions = {{1, lowY, z}, {3, highY, z}, {1, highY, z}};
  data.polygons = {{0, 1, 2}};
  return data;
}

void Select(QTV_Mesh* mesh, int32_t vertex) {
  mesh->GetHotSelectionContainer().SetVertexSelection(vertex, 1.0f);
  // The selection arrays are derived from the vertex weights, so they are dropped after the change
  // and not before it.
  mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
}

class ViewportCommandsTest : public ViewportScene {};

TEST_F(ViewportCommandsTest, CentreAndZeroMoveOneCoordinate) {
  AddObject("low", Span(-2.0f, 0.0f));
  AddObject("high", Span(1.0f, 6.0f));
  QTV_Viewport* v = viewports_->GetViewport(0);
  const float look[3] = {5.0f, 5.0f, 5.0f};
  v->MoveLookAt(look);
  // Together the objects span y from -2 to 6, so the centre is 2; x and z keep their 5.
  viewports_->CentreViewport(v, 1);
  EXPECT_EQ(v->LookAt[0], 5.0f);
  EXPECT_EQ(v->LookAt[1], 2.0f);
  EXPECT_EQ(v->LookAt[2], 5.0f);
  // Axes run from 0 to 2, so 3 here and -1 below must leave the camera alone.
  viewports_->CentreViewport(v, 3);
  viewports_->ZeroViewport(v, -1);
  EXPECT_EQ(v->LookAt[1], 2.0f);
  viewports_->ZeroViewport(v, 2);
  EXPECT_EQ(v->LookAt[2], 0.0f);
  v->HoldCamera();
  viewports_->ZeroViewport(v, 0);
  EXPECT_EQ(v->LookAt[0], 5.0f);
}

TEST_F(ViewportCommandsTest, PanningThereAndBackReturns) {
  QTV_Viewport* v = FrontView(400, 200);
  v->Zoom = 2.0f;
  // Zoom was assigned directly, so the manager is told of the change before it pans.
  viewports_->OnViewportChanged(v);
  viewports_->MoveCurrentViewport(0.25f, 0.0f);
  // The pan is measured on the normalized range of -1 to 1, which is 2 wide: 0.25 / 2 * 4 = 0.5.
  EXPECT_NEAR(v->LookAt[0], 0.5f, 1e-5f);  // an eighth of the 4-unit-wide view
  EXPECT_TRUE(viewports_->IsNavigating());
  viewports_->MoveCurrentViewport(-0.25f, 0.0f);
  viewports_->MoveCurrentViewport(0.0f, -0.25f);
  EXPECT_NEAR(v->LookAt[1], -0.25f, 1e-5f);  // an eighth of the 2-unit-high view
  viewports_->MoveCurrentViewport(0.0f, 0.25f);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(v->LookAt[k], 0.0f, 1e-5f);
}

TEST_F(ViewportCommandsTest, BackgroundAndWireframeColours) {
  float* first = engine_->backgroundColours[0];
  float* second = engine_->backgroundColours[1];
  // One answer serves both backgrounds, and 255 becomes 1.0. The queue is then empty, which the
  // next dialog treats as a cancel.
  script_.QueueColourAnswer(255, 0, 0);
  viewports_->ChangeBothBackgroundColors();
  EXPECT_EQ(first[0], 1.0f);
  EXPECT_EQ(second[0], 1.0f);
  EXPECT_EQ(second[1], 0.0f);
  viewports_->ChangeBackgroundColor2();  // cancelled: unchanged
  EXPECT_EQ(second[0], 1.0f);
  viewports_->RevertBackgroundColors();
  EXPECT_EQ(first[0], engine_->defaultBackgroundColours[0][0]);
  EXPECT_EQ(second[2], engine_->defaultBackgroundColours[1][2]);

  script_.QueueColourAnswer(0, 255, 0);
  viewports_->ChangeWireframeColor();
  EXPECT_EQ(viewports_->wireframeColor[1], 1.0f);
  viewports_->ResetToDefaults();
  EXPECT_EQ(viewports_->wireframeColor[1], 0.0f);
}

TEST_F(ViewportCommandsTest, ResetsFrameTheSelectionOrEveryObject) {
  QTV_Object* object = AddObject("span", Span(0.0f, 4.0f));
  AddObject("far", Span(10.0f, 12.0f));
  // Vertex 0 is at (1, 0), unlike the object's centre (2, 2) or that of the whole scene (2, 6), so
  // the look-at point shows which of them was framed.
  Select(object->GetMesh(), 0);
  viewports_->SetCanvasSize(1000, 700);
  viewports_->SetViewportSetup(4);
  QTV_Viewport* main = viewports_->GetViewport(0);
  viewports_->ResetCurrentViewport();
  EXPECT_EQ(main->LookAt[0], 1.0f);
  EXPECT_EQ(main->LookAt[1], 0.0f);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Framing viewport around current selection");

  // With Shift held the selection is passed over; the message comes once.
  QTV_OS::SetShiftPressed(true);
  log_.messages.clear();
  log_.repeats.clear();
  viewports_->GetViewport(3)->HoldCamera();
  viewports_->ResetAllViewports();
  QTV_OS::SetShiftPressed(false);
  EXPECT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0], "Framing viewport around all objects");
  // All objects together span y from 0 to 12, hence 6.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(viewports_->GetViewport(n)->LookAt[1], 6.0f) << n;
  EXPECT_EQ(viewports_->GetViewport(3)->LookAt[1], 0.0f);  // held

  // A locked current viewport refuses with a warning and a notice naming it.
  viewports_->SetCurrentViewportIndex(1);
  log_.warnings.clear();
  // Clears earlier events, so that the notice counted below can come only from the refused reset.
  PumpEvents({});
  viewports_->ResetCurrentViewport();
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "The viewport \"Aux 1\" is locked.");
  recorder_.Pump({eEventViewportNotice});
  ASSERT_EQ(recorder_.Events().size(), 1u);
  // The event carries the viewport's ID, not its index, and stores it as a signed number.
  EXPECT_EQ(recorder_.Events()[0].objectId, static_cast<int32_t>(viewports_->GetViewport(1)->GetID()));
}

TEST_F(ViewportCommandsTest, ResetWithoutObjectsStillRefreshes) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->Zoom = 3.0f;
  PumpEvents({});
  viewports_->ResetAllViewports();
  // With nothing to frame the zoom stays as set, yet one layout update is still sent.
  EXPECT_EQ(v->Zoom, 3.0f);
  EXPECT_EQ(PumpEvents({eEventUpdateViewportLayout}).size(), 1u);
}

}  // namespace
