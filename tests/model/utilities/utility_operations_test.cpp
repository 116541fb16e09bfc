// The utility manager's other operations: fitting morphs and selections to a
// rebuilt mesh, fixed-asset tracking, welding at the weld precision, the
// version text and the report of the objects an action reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/utilities/utility_scene.h"

namespace {

using UtilityOperationsTest = UtilitySceneTest;

// Builds quads + 1 columns of two vertices each: column x holds vertex 2x at y 0 and vertex 2x + 1
// at y 1. Vertex and polygon counts differ (9 quads: 20 and 9), so a test can tell which of the
// two a size was fitted to.
MeshData Strip(int quads) {
  MeshData data;
  for (int x = 0; x <= quads; ++x) {
    data.positions.push_back({static_cast<float>(x), 0, 0});
    data.positions.push_back({static_cast<float>(x), 1, 0});
  }
  // Goes round quad q from lower left to upper left, so q = 1 gives {2, 4, 5, 3}. Neighbours share
  // a column, and no vertex is doubled.
  for (int q = 0; q < quads; ++q) data.polygons.push_back({2 * q, 2 * q + 2, 2 * q + 3, 2 * q + 1});
  return data;
}

TEST_F(UtilityOperationsTest, ARebuildFitsMorphsAndSelectionsToTheMesh) {
  QTV_Mesh* mesh = AddObject("Body", Strip(9))->GetMesh();  // 20 vertices, 9 polygons
  // Covers only vertices 0 to 9, half of the mesh. The last delta gets a value so that a loss at
  // the old end would show.
  QTV_Morph* morph = AddMorph(mesh, 10);
  morph->GetVertex(9)[0] = 0.5f;
  // Type 0 holds a weight per vertex, type 1 a weight per polygon; the rebuild picks the target
  // size by this type.
  QTV_Selection* vertexSelection = AddSelection(mesh, 0, 10);
  vertexSelection->SetVSelect(9, 0.75f);
  QTV_Selection* polygonSelection = AddSelection(mesh, 1, 9);
  polygonSelection->SetVSelect(8, 0.25f);
  QTV_Selection* otherSelection = AddSelection(mesh, 2, 3);

  // Refits the morph and the selections in place: the pointers taken above are read again
  // afterwards, so these objects have to survive the rebuild.
  mesh->AfterRawBuild();
  ASSERT_EQ(morph->GetVertexCount(), 20);
  EXPECT_EQ(morph->GetVertex(9)[0], 0.5f);
  // The ten added deltas must be zero, or the morph would move vertices it was never made for.
  for (int32_t v = 10; v < 20; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(morph->GetVertex(v)[k], 0.0f) << v;
  ASSERT_EQ(vertexSelection->GetVCount(), 20);
  EXPECT_EQ(vertexSelection->GetVSelect(9), 0.75f);
  for (int32_t v = 10; v < 20; ++v) EXPECT_EQ(vertexSelection->GetVSelect(v), 0.0f);
  EXPECT_EQ(polygonSelection->GetVCount(), 9);  // already the polygon count
  EXPECT_EQ(polygonSelection->GetVSelect(8), 0.25f);
  EXPECT_EQ(otherSelection->GetVCount(), 3);  // neither per vertex nor per polygon
}

// OnFixedAssetModified clears the flag and notes the item; the warning waits for OnIdle, which
// puts all items noted since the last pass into one message.
TEST_F(UtilityOperationsTest, FixedAssetEditsAreReportedOnceAtTheNextIdlePass) {
  QTV_Object* head = AddObject("Head", UnitQuad());
  QTV_Object* body = AddObject("Body", UnitQuad());
  QTV_Object* plain = AddObject("Plain", UnitQuad());
  head->SetCustomPropertyBool("isFixedAsset", true);
  body->SetCustomPropertyBool("isFixedAsset", true);

  // Three edits of one fixed asset: one warning naming it; the flag is off and saved.
  for (int i = 0; i < 3; ++i) utility_->OnFixedAssetModified(head);
  utility_->OnFixedAssetModified(plain);  // isFixedAsset false: nothing
  utility_->OnFixedAssetModified(nullptr);
  EXPECT_FALSE(head->GetCustomPropertyBool("isFixedAsset"));
  // The property must stay on the object with the value false instead of being removed. The
  // assertion also guards the pointer used next.
  ASSERT_NE(head->FindCustomProperty("isFixedAsset"), nullptr);
  EXPECT_NE(head->FindCustomProperty("isFixedAsset")->Flags & 2, 0);
  utility_->OnIdle();
  ASSERT_EQ(log_.warnings.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // message is left open.
  EXPECT_EQ(log_.warnings[0].rfind("The item 'Head' was flagged as a fixed asset.", 0), 0u) << log_.warnings[0];
  utility_->OnIdle();
  EXPECT_EQ(log_.warnings.size(), 1u);  // reported once
  // The first edit switched the flag off, so a later edit of the same object counts as one of an
  // ordinary object.
  utility_->OnFixedAssetModified(head);
  utility_->OnIdle();
  EXPECT_EQ(log_.warnings.size(), 1u);  // the flag is already off

  // Two items (names with '%' enter only as arguments): the counting warning.
  body->SetName("100% Body");
  // The plain object was ignored before; with the flag set it is the second item beside the body.
  // The head stays out because its flag is off.
  plain->SetCustomPropertyBool("isFixedAsset", true);
  utility_->OnFixedAssetModified(body);
  utility_->OnFixedAssetModified(plain);
  utility_->OnIdle();
  ASSERT_EQ(log_.warnings.size(), 2u);
  EXPECT_EQ(log_.warnings[1].rfind("2 items were flagged as a fixed assets.", 0), 0u) << log_.warnings[1];

  // An edited item that is gone by the idle pass is not reported.
  QTV_Object* gone = AddObject("Gone", UnitQuad());
  gone->SetCustomPropertyBool("isFixedAsset", true);
  utility_->OnFixedAssetModified(gone);
  // The object dies between the edit and the report, so the idle pass must not reach it through an
  // old pointer.
  delete gone;
  utility_->OnIdle();
  EXPECT_EQ(log_.warnings.size(), 2u);
}

TEST_F(UtilityOperationsTest, WeldingUsesTenToTheMinusPrecision) {
  // Two triangles whose first corners lie 2e-8 apart in a unit box.
  MeshData data{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2e-8f, 0, 0}, {0, 0, -1}, {1, 0, -1}}, {}, {{0, 1, 2}, {3, 4, 5}},
                {}};
  // The corners to join are vertex 0 and vertex 3, 2e-8 apart. At precision 8 the tolerance is
  // 1e-8 and they stay separate; at 7 it is 1e-7 and they meet.
  QTV_Mesh* mesh = AddObject("Seam", data)->GetMesh();
  SelectAll(mesh);
  // The threshold is the exponent, not a distance.
  EXPECT_FLOAT_EQ(*utility_->GetWeldThreshold(), 8.0f);
  utility_->WeldVertices(false);  // 1e-8: too close a tolerance
  EXPECT_NE(mesh->GetPolygonCornerVertex(1, 0), mesh->GetPolygonCornerVertex(0, 0));
  // The message counts the objects handled, not the vertices joined: it appears although this pair
  // stayed apart.
  EXPECT_EQ(log_.messages.back(), "Welded the vertices in (1) object(s)");
  EXPECT_GE(Viewports().allViewportsChanged, 1);

  // Takes the first weld off so that the second one starts from the unwelded corners.
  mesh->GetWeldContainer().UnweldSelected();
  utility_->weldPrecision = 7.0f;  // 1e-7
  utility_->WeldVertices(false);
  EXPECT_TRUE(mesh->GetWeldContainer().IsWelded());
  EXPECT_EQ(mesh->GetPolygonCornerVertex(1, 0), mesh->GetPolygonCornerVertex(0, 0));
}

TEST_F(UtilityOperationsTest, PermanentWeldAsksFirst) {
  // Vertices 0 and 3 coincide exactly here, so the precision plays no part and only the answer
  // decides.
  MeshData data{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -1}, {1, 0, -1}}, {}, {{0, 1, 2}, {3, 4, 5}}, {}};
  QTV_Mesh* mesh = AddObject("Seam", data)->GetMesh();
  SelectAll(mesh);
  // The answer has to be queued before the call, because the box is asked inside WeldVertices.
  script_.QueueBoxAnswers({QTV_Box::No});
  utility_->WeldVertices(true);
  // The unwelded lookup gives the mesh's own index; still 3 after a No means that nothing was
  // merged.
  EXPECT_EQ(mesh->GetPolygonCornerVertexUnwelded(1, 0), 3);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "This action cannot be undone. Are you sure that you want to proceed?");
  script_.QueueBoxAnswers({QTV_Box::Yes});
  utility_->WeldVertices(true);
  // A permanent weld leaves no weld to take off again: the container reports none, yet the mesh's
  // own corner indices are now equal.
  EXPECT_FALSE(mesh->GetWeldContainer().IsWelded());
  EXPECT_EQ(mesh->GetPolygonCornerVertexUnwelded(1, 0), mesh->GetPolygonCornerVertexUnwelded(0, 0));
}

TEST_F(UtilityOperationsTest, WeldingWithoutChosenObjectOnlyWarns) {
  QTV_Mesh* mesh = AddObject("Seam", UnitQuad())->GetMesh();
  // No vertex is selected, so the mesh does not count as chosen and the call ends with a warning
  // before any weld.
  utility_->WeldVertices(false);
  EXPECT_FALSE(mesh->GetWeldContainer().IsWelded());
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Please select at least one object in the viewport"}));
}

TEST_F(UtilityOperationsTest, VersionText) {
  EXPECT_EQ(utility_->GetVersionString(false), "8.0.0.0");
  EXPECT_EQ(utility_->GetVersionString(true), "v8.0.0.0");
  QTV_UtilityManagerInterface neutral;  // the same text without the utility library
  EXPECT_EQ(neutral.GetVersionString(true), "v8.0.0.0");
}

TEST_F(UtilityOperationsTest, ReportNamesTheObjectsWithSelectedVertices) {
  // The percent sign and the quotes must come out unchanged, which would fail if the text were
  // used as a format string.
  const char* action = "Created the selection \"100% arms\"";
  QTV_Mesh* first = AddObject("Left \"Arm\"", UnitQuad())->GetMesh();
  QTV_Mesh* second = AddObject("Right Arm", UnitQuad())->GetMesh();
  utility_->ReportApplicableObjects(action);
  SelectAll(first);
  utility_->ReportApplicableObjects(action);
  // The first mesh stays selected, so this call finds two objects and gives their number in place
  // of a name.
  SelectAll(second);
  utility_->ReportApplicableObjects(action);
  // Comparing the whole list also checks the order and that each call logged exactly one message.
  EXPECT_EQ(log_.messages,
            (std::vector<std::string>{"There are no applicable objects to perform this action on.",
                                      "Created the selection \"100% arms\" for the object \"Left \"Arm\"\"",
                                      "Created the selection \"100% arms\" for 2 objects"}));
}

}  // namespace
