// The chisel kinds, their rows and option lists, the unwarp chisel and the
// TransMorph chisel, stroked over grid objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_Chisel_TransMorph.h"
#include "viewports/QTV_Viewport.h"
#include "chisels/QTV_Chisel_Unwarper.h"
#include "mesh/QTV_Mesh.h"
#include "tools/chisels/chisel_scene.h"

namespace {

using namespace chisel_test;

class ChiselKinds : public ChiselScene {
 protected:
  QTV_Mesh* GridWithMorph() {
    QTV_Object* grid = AddGrid("Grid");
    MakeCurrentMorphs({grid});
    return grid->GetMesh();
  }
  // The labels of the tool's rows, in order.
  static std::vector<std::string> Labels(QTV_Tool& tool) {
    std::vector<std::string> labels;
    for (QTV_Parameter* row : tool.GetParameters()) labels.push_back(row->GetName());
    return labels;
  }
  // The rows as the tool panel builds them afresh.
  static void Build(QTV_Tool& tool) {
    tool.ClearParameters();
    tool.BuildInterface();
  }
  static QTV_Parameter* Row(QTV_Tool& tool, const char* label) {
    for (QTV_Parameter* row : tool.GetParameters())
      if (row->GetName() == label) return row;
    return nullptr;
  }
  // A choice row's answer to one request: the string for 0 and 1, else the number.
  static std::string Ask(QTV_Parameter* row, int32_t request, int32_t value) {
    QTVEvent event;
    event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), request);
    event.SetIntValue(value);
    if (!row->callback(event)) return "declined";
    if (request <= 1) return event.GetStringParameter(0) ? event.GetStringParameter(0) : "";
    return std::to_string(event.GetIntValue());
  }
};

}  // namespace

TEST_F(ChiselKinds, NamesAndStartValues) {
  QTV_BulgeChisel bulge;
  QTV_ResurfaceChisel resurface;
  QTV_ContourChisel contour;
  QTV_TouchupChisel touchup;
  QTV_UnwarperChisel unwarp;
  QTV_Chisel_TransMorph transMorph;
  EXPECT_EQ(bulge.GetName(), "Bulge Chisel");
  EXPECT_EQ(resurface.GetName(), "Resurface Chisel");
  EXPECT_EQ(contour.GetName(), "Contour Chisel");
  EXPECT_EQ(touchup.GetName(), "Touchup Chisel");
  EXPECT_EQ(unwarp.GetName(), "Unwarp Chisel");
  EXPECT_EQ(transMorph.GetName(), "TransMorph Chisel");
  EXPECT_EQ(bulge.BulgeType, 0);
  EXPECT_EQ(bulge.Sharpness, 1.0f);
  EXPECT_EQ(resurface.BuildUp, 0.5f);
  EXPECT_EQ(touchup.TouchupType, 0);
  EXPECT_EQ(unwarp.GetUnwarpMode(), 1);
  EXPECT_FALSE(transMorph.ready);
  EXPECT_EQ(transMorph.destinationVertex, -1);
  EXPECT_FALSE(transMorph.HasRetainShapeRow());
  // Strength is one value for the whole family.
  bulge.SetStrength(0.3f);
  EXPECT_EQ(touchup.GetStrength(), 0.3f);
}

TEST_F(ChiselKinds, TouchupRowsFollowItsType) {
  QTV_TouchupChisel touchup;
  Build(touchup);
  EXPECT_EQ(Labels(touchup)[touchup.rowInsertionIndex], "Type");
  EXPECT_NE(Row(touchup, "Post Unwarp"), nullptr);
  EXPECT_EQ(Row(touchup, "Post Smooth"), nullptr);
  QTV_Parameter* reduce = Row(touchup, "Reduce...");
  ASSERT_NE(reduce, nullptr);
  EXPECT_FALSE(touchup.IsParameterDisabled(reduce));
  ASSERT_EQ(reduce->children.size(), 2u);
  EXPECT_EQ(reduce->children[0]->GetBoolValue(), &touchup.preventShrinking);
  EXPECT_TRUE(touchup.preventShrinking);
  EXPECT_FALSE(touchup.preventSpreading);
  EXPECT_FALSE(touchup.IsParameterDisabled(Row(touchup, "Reduce Open Edge Shrinking")));
  // Ticking Spreading clears Shrinking, and the other way round.
  touchup.preventSpreading = true;
  touchup.OnParameterChanged(reduce->children[1]);
  EXPECT_FALSE(touchup.preventShrinking);
  touchup.preventShrinking = true;
  touchup.OnParameterChanged(reduce->children[0]);
  EXPECT_FALSE(touchup.preventSpreading);

  const struct {
    int type;
    bool postUnwarp, postSmooth, smoothing;
  } cases[] = {{1, true, true, false}, {2, true, true, false}, {3, true, true, false}, {4, false, false, false}};
  for (const auto& c : cases) {
    touchup.TouchupType = c.type;
    Build(touchup);
    EXPECT_EQ(Row(touchup, "Post Unwarp") != nullptr, c.postUnwarp) << c.type;
    EXPECT_EQ(Row(touchup, "Post Smooth") != nullptr, c.postSmooth) << c.type;
    EXPECT_EQ(!touchup.IsParameterDisabled(Row(touchup, "Reduce...")), c.smoothing) << c.type;
  }
  EXPECT_EQ(touchup.GetPostSmooth(), 0.0f);
}

TEST_F(ChiselKinds, TypeListsAnswerTheProtocol) {
  QTV_BulgeChisel bulge;
  Build(bulge);
  QTV_Parameter* type = Row(bulge, "Type");
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(bulge.IsParameterDisabled(Row(bulge, "Sharpness")));
  EXPECT_EQ(Ask(type, 0, 2), "Spike");
  EXPECT_EQ(Ask(type, 1, 3), "Round");
  EXPECT_EQ(Ask(type, 0, 4), "ERROR");
  EXPECT_EQ(Ask(type, 1, 4), "");
  EXPECT_EQ(Ask(type, 4, 0), "4");
  EXPECT_EQ(Ask(type, 9, 0), "declined");
  QTV_ClearEventQueues();
  Ask(type, 3, 2);
  EXPECT_EQ(bulge.BulgeType, 2);
  EXPECT_TRUE(QTV_IsEventPending(eEventRebuildToolPage));
  QTV_ClearEventQueues();
  Build(bulge);
  EXPECT_FALSE(bulge.IsParameterDisabled(Row(bulge, "Sharpness")));

  QTV_TouchupChisel touchup;
  Build(touchup);
  QTV_Parameter* touchupType = Row(touchup, "Type");
  EXPECT_EQ(Ask(touchupType, 0, 0), "Smooth");
  EXPECT_EQ(Ask(touchupType, 0, 4), "Unmorph");
  EXPECT_EQ(Ask(touchupType, 1, 3), "Flatten\n- Flattens the selected surface.");
  EXPECT_EQ(Ask(touchupType, 4, 0), "5");
  EXPECT_EQ(Ask(touchupType, 2, 0), "0");
  // A row of another kind of tool is declined.
  QTVEvent foreign;
  foreign.InitWithCallback(nullptr, static_cast<int32_t>(Row(bulge, "Type")->GetID()), 4);
  EXPECT_FALSE(QTV_TouchupChisel::OnTypeListEvent(foreign));
  QTVEvent none;
  none.InitWithCallback(nullptr, 0, 4);
  EXPECT_FALSE(QTV_BulgeChisel::OnTypeListEvent(none));
}

TEST_F(ChiselKinds, TouchupUnmorphTakesTheDeltaBackInOneIteration) {
  for (bool transformed : {false, true}) {
    SCOPED_TRACE(transformed);
    QTV_Mesh* mesh = GridWithMorph();
    if (transformed) RotateAndStretch(mesh);
    Driven<QTV_BulgeChisel> bulge;
    bulge.meshes = {mesh};
    ASSERT_TRUE(bulge.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
    ASSERT_TRUE(bulge.OnMouse(nullptr, 0, 1, 0.0f, 0.0f));
    ASSERT_GT(std::fabs(Deltas(mesh)[3 * kCentre + 2]), 0.0f);
    Driven<QTV_TouchupChisel> unmorph;
    unmorph.TouchupType = QTV_TouchupChisel::kUnmorph;
    unmorph.meshes = {mesh};
    ASSERT_TRUE(unmorph.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
    const std::vector<float> deltas = Deltas(mesh);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(deltas[3 * kCentre + k], 0.0f, 1e-7f);
    objects_->RemoveAllObjects();
  }
}

TEST_F(ChiselKinds, ContourMovesNothingWhenThePointerStays) {
  QTV_Mesh* mesh = GridWithMorph();
  Driven<QTV_ContourChisel> contour;
  contour.meshes = {mesh};
  contour.SetSize(0.3f);
  ASSERT_TRUE(contour.OnMouse(nullptr, 0, 0, 0.0f, 0.05f));
  ASSERT_TRUE(contour.OnMotion(nullptr, 0.1f, 0.05f));
  const std::vector<float> afterFirst = Copy(mesh->GetDisplayedPositions());
  // The grid's row at y = 0.1 was pulled towards the line y = 0.05.
  EXPECT_LT(mesh->GetDisplayedPositions()[VertexAt(11, 11)][1], 0.1f - 1e-4f);
  ASSERT_TRUE(contour.OnMotion(nullptr, 0.1f, 0.05f));
  EXPECT_EQ(Copy(mesh->GetDisplayedPositions()), afterFirst);
}

TEST_F(ChiselKinds, DisplacementFormulasOfTheKinds) {
  QTV_Mesh* mesh = GridWithMorph();
  // A bump at the centre: the stroke normal stays +z.
  const float up[3] = {0.0f, 0.0f, 1.0f};

  Driven<QTV_ResurfaceChisel> resurface;
  resurface.BuildUp = 1.0f;
  resurface.strokeVectorA[2] = 0.0f;
  float out[3] = {0, 0, 0};
  const float above[3] = {0.0f, 0.0f, 0.5f}, below[3] = {0.0f, 0.0f, -0.5f};
  resurface.DeformVertex(mesh, nullptr, kCentre, up, 1.0f, out, above, nullptr, 1.0f);
  EXPECT_NEAR(out[2], 0.0f, 1e-7f);  // above the plane: stays
  resurface.DeformVertex(mesh, nullptr, kCentre, up, 1.0f, out, below, nullptr, 1.0f);
  EXPECT_NEAR(out[2], 1.0f, 1e-7f);  // below: twice the flattening distance

  Driven<QTV_BulgeChisel> bulge;
  bulge.BulgeType = QTV_BulgeChisel::kSpike;
  bulge.Sharpness = 0.0f;
  EXPECT_EQ(bulge.GetStrokeStrength(), 0.0f);  // Spike with Sharpness 0 acts as Normal
  bulge.BulgeType = QTV_BulgeChisel::kRound;
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  std::fill(out, out + 3, 0.0f);
  bulge.DeformVertex(mesh, nullptr, kCentre, up, 1.0f, out, centre, nullptr, 1.0f);
  EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);  // a vertex at the centre does not move
  bulge.BulgeType = 7;
  bulge.DeformVertex(mesh, nullptr, kCentre, up, 1.0f, out, centre, nullptr, 1.0f);
  EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);

  for (int v = 0; v < mesh->GetVertexCount(); ++v) std::copy(up, up + 3, mesh->GetVertexNormals()[v]);
  std::fill(out, out + 3, 0.0f);
  Driven<QTV_TouchupChisel> sharpen;
  sharpen.TouchupType = QTV_TouchupChisel::kSharpen;
  sharpen.DeformVertex(mesh, nullptr, kCentre, up, 1.0f, out, mesh->GetDisplayedPositions()[kCentre], nullptr, 1.0f);
  EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);  // a flat patch: nothing

  // Smudge with both directions off: nothing.
  Driven<QTV_TouchupChisel> smudge;
  smudge.TouchupType = QTV_TouchupChisel::kSmudge;
  smudge.meshes = {mesh};
  smudge.SetHorizontalOn(false);
  smudge.SetVerticalOn(false);
  const std::vector<float> before = Copy(mesh->GetDisplayedPositions());
  ASSERT_TRUE(smudge.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(smudge.OnMotion(nullptr, 0.1f, 0.1f));
  EXPECT_EQ(Copy(mesh->GetDisplayedPositions()), before);
}

TEST_F(ChiselKinds, UnwarpChiselRowsAndStrokes) {
  QTV_UnwarperChisel rows;
  Build(rows);
  const std::vector<std::string> labels = Labels(rows);
  EXPECT_EQ(Row(rows, "Post Unwarp"), nullptr);
  const auto retain = std::find(labels.begin(), labels.end(), "Retain Shape");
  const auto type = std::find(labels.begin(), labels.end(), "Type");
  ASSERT_NE(retain, labels.end());
  ASSERT_NE(type, labels.end());
  EXPECT_LT(retain - labels.begin(), type - labels.begin());
  EXPECT_EQ(rows.GetPostUnwarpAmount(), 1.0f);
  rows.SetUnwarpMode(0);
  EXPECT_EQ(rows.GetPostUnwarpAmount(), 0.0f);
  EXPECT_FALSE(rows.UsesPostUnwarp());

  // Relative over an unchanged surface: nothing moves.
  QTV_Mesh* mesh = GridWithMorph();
  Driven<QTV_UnwarperChisel> unwarp;
  unwarp.meshes = {mesh};
  const std::vector<float> flat = Copy(mesh->GetDisplayedPositions());
  ASSERT_TRUE(unwarp.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(Copy(mesh->GetDisplayedPositions()), flat);
  ASSERT_TRUE(unwarp.OnMouse(nullptr, 0, 1, 0.0f, 0.0f));

  // A raised centre vertex: the unwarp chisel takes it back down (both
  // modes), moving deltas and positions together.
  for (int mode : {1, 0}) {
    mesh->GetCurrentDeltas()[3 * kCentre + 2] = 0.3f;
    mesh->GetDisplayedPositions()[kCentre][2] = 0.3f;
    unwarp.SetUnwarpMode(mode);
    unwarp.SetSize(0.2f);
    ASSERT_TRUE(unwarp.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(unwarp.OnMotion(nullptr, 0.0f, 0.0f));
    ASSERT_TRUE(unwarp.OnMouse(nullptr, 0, 1, 0.0f, 0.0f));
    EXPECT_LT(mesh->GetDisplayedPositions()[kCentre][2], 0.2f) << mode;
    const std::vector<float> deltas = Deltas(mesh);
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
      ASSERT_NEAR(mesh->GetBasePositions()[v][2] + deltas[3 * v + 2], mesh->GetDisplayedPositions()[v][2], 1e-6f);
  }
}

TEST_F(ChiselKinds, TransMorphPicksAndReference) {
  QTV_Mesh* mesh = GridWithMorph();
  Driven<QTV_Chisel_TransMorph> chisel;
  chisel.meshes = {mesh};
  const std::vector<float> flat = Copy(mesh->GetDisplayedPositions());
  // No set-up: a stroke moves nothing.
  ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(chisel.OnMotion(nullptr, 0.0f, 0.0f));
  EXPECT_EQ(Copy(mesh->GetDisplayedPositions()), flat);
  ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 1, 0.0f, 0.0f));

  // An identity view: normalised coordinates are scene coordinates.
  QTV_Viewport view;
  // Shift-click off every surface, then on the centre quad.
  QTV_OS::SetShiftPressed(true);
  EXPECT_FALSE(chisel.OnMouse(&view, 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(CountWarnings("Please click on the surface of an object"), 1);
  viewports_.pickedMesh = mesh;
  viewports_.pickedPolygon = VertexAt(10, 10) - 10;  // the quad with corners (10, 10) .. (11, 11)
  viewports_.pickedPoint[0] = viewports_.pickedPoint[1] = 0.05f;  // its middle, under an identity view
  EXPECT_TRUE(chisel.OnMouse(&view, 0, 0, 0.0f, 0.0f));
  QTV_OS::SetShiftPressed(false);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Souce point is {0.0500, 0.0500, 0.0000 }");
  EXPECT_FLOAT_EQ(chisel.delta[0], 0.05f);

  // Shift with Alt picks a destination vertex, not a source; the drag that
  // follows is the plain tool's, not a stroke.
  QTV_OS::SetShiftPressed(true);
  QTV_OS::SetAltPressed(true);
  EXPECT_TRUE(chisel.OnMouse(&view, 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(log_.messages.back().rfind("Destination point is {", 0), 0u) << log_.messages.back();
  EXPECT_EQ(chisel.destinationVertex, VertexAt(10, 10));  // the corner under the pointer
  EXPECT_EQ(chisel.destinationMesh, mesh->GetID());
  EXPECT_FLOAT_EQ(chisel.sourcePoint[0], 0.05f);
  EXPECT_TRUE(chisel.OnMotion(&view, 0.1f, 0.0f));
  EXPECT_EQ(Copy(mesh->GetDisplayedPositions()), flat);
  QTV_OS::SetShiftPressed(false);
  QTV_OS::SetAltPressed(false);

  // No selection: the set-up warns and stays not ready.
  chisel.SetupReference();
  EXPECT_FALSE(chisel.ready);
  EXPECT_EQ(CountWarnings("Please select at least one vertex in the viewport"), 1);

  // A reference plane at z = 0.2 above the grid: the stroke pulls the grid up.
  QTV_Object* reference = AddGrid("Reference");
  QTV_Mesh* plane = reference->GetMesh();
  for (int v = 0; v < plane->GetVertexCount(); ++v) {
    plane->GetBasePositions()[v][2] = 0.2f;
    plane->GetDisplayedPositions()[v][2] = 0.2f;
    plane->GetHotSelectionContainer().SetVertexSelection(v, 1.0f);
  }
  plane->GetHotSelectionContainer().InvalidateSelectionArrays();
  chisel.SetupReference();
  ASSERT_TRUE(chisel.ready);
  EXPECT_EQ(log_.messages.back(), "TransMorph Reference Setup");
  // The target lies along the reference's vertex normal, whose length is
  // one only to the processor's reciprocal square root estimate (relative
  // error below 1.5 x 2^-12, and the normal enters twice).
  const auto nearTo = [](float expected) { return std::fabs(expected) * 2.0f * 1.5f / 4096.0f + 1e-6f; };
  float target[3];
  chisel.GetReferencePoint(target, mesh, kCentre);
  EXPECT_NEAR(target[2], 0.2f, nearTo(0.2f));
  chisel.minDistance = 1.0f;
  chisel.GetReferencePoint(target, mesh, kCentre);
  const float raised = 0.2f + 0.01f * chisel.referenceDiagonal;
  EXPECT_NEAR(target[2], raised, nearTo(raised));
  chisel.minDistance = 0.0f;
  ASSERT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  EXPECT_NEAR(mesh->GetDisplayedPositions()[kCentre][2], 0.2f, nearTo(0.2f));
}
