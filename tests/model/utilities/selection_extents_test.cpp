// The selection queries of the utility manager: the box of the selected
// vertices (threshold, transform, mirror image), the weighted normal and
// centre, and the choice of the objects an operation covers.
#include <gtest/gtest.h>

#include <vector>

#include "model/utilities/utility_scene.h"

namespace {

using SelectionExtentsTest = UtilitySceneTest;

// Four vertices on the x axis at -2, -1, 1, 2, mirrored pairwise about x = 0.
MeshData Row() {
  return MeshData{{{-2, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, {{0, 1, 2, 3}}, {}};
}

TEST_F(SelectionExtentsTest, BoundsCountWeightsAbove0_0499) {
  QTV_Mesh* mesh = AddObject("Row", Row())->GetMesh();
  float minimum[3], maximum[3];
  SelectVertices(mesh, {0.0499f, 0.05f, 0.05f, 0.0f});
  ASSERT_TRUE(utility_->GetSelectionBounds(minimum, maximum, false, nullptr));
  EXPECT_EQ(minimum[0], -1.0f);
  EXPECT_EQ(maximum[0], 1.0f);

  // Carried by a translation of 10 along x (column-major, translation in 12-14).
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  ASSERT_TRUE(utility_->GetSelectionBounds(minimum, maximum, false, translate));
  EXPECT_EQ(minimum[0], 9.0f);
  EXPECT_EQ(maximum[0], 11.0f);

  // Hidden vertices do not count.
  mesh->GetFlagsContainer().SetVertexFlag(2, 4);
  ASSERT_TRUE(utility_->GetSelectionBounds(minimum, maximum, false, nullptr));
  EXPECT_EQ(maximum[0], -1.0f);

  SelectVertices(mesh, {0.0499f});
  EXPECT_FALSE(utility_->GetSelectionBounds(minimum, maximum, false, nullptr));
}

TEST_F(SelectionExtentsTest, MirroredBoundsSurroundTheMirrorImage) {
  QTV_Mesh* mesh = AddObject("Row", Row())->GetMesh();
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const int32_t mirror[4] = {3, 2, 1, 0};
  for (int32_t v = 0; v < 4; ++v) symmetry.SetFirstPartnerVertex(v, mirror[v]);
  symmetry.SetSymmetryMode(false, false);
  SelectVertices(mesh, {1.0f, 1.0f});  // the left half
  float minimum[3], maximum[3];
  ASSERT_TRUE(utility_->GetSelectionBounds(minimum, maximum, true, nullptr));
  EXPECT_EQ(minimum[0], 1.0f);
  EXPECT_EQ(maximum[0], 2.0f);
  EXPECT_EQ(Symmetry().updated, (std::vector<QTV_Mesh*>{mesh}));  // its symmetry mode was brought up to date
  ASSERT_TRUE(utility_->GetSelectionBounds(minimum, maximum, false, nullptr));
  EXPECT_EQ(minimum[0], -2.0f);
  EXPECT_EQ(maximum[0], -1.0f);
}

TEST_F(SelectionExtentsTest, PolygonSelectionGivesThePatchNormalAndWeightedCentre) {
  // Two quads in the plane y = 1, wound to face +y; the second is selected.
  MeshData patch{{{0, 1, 0}, {0, 1, 2}, {2, 1, 2}, {2, 1, 0}, {4, 1, 2}, {4, 1, 0}}, {}, {{0, 1, 2, 3}, {3, 2, 4, 5}}, {}};
  QTV_Mesh* mesh = AddObject("Patch", patch)->GetMesh();
  ASSERT_GT(mesh->GetPolygonNormals()[1][1], 0.9f);
  engine_->SetSelectionMode(1);
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  hot.SetPolygonSelection(1, 1.0f);
  hot.OnSelectionChanged();  // the vertex weights follow the polygons
  float normal[3], centre[3];
  ASSERT_TRUE(utility_->GetSelectionNormalAndCentre(normal, centre, false));
  EXPECT_NEAR(normal[0], 0.0f, 1e-6f);
  EXPECT_NEAR(normal[1], 1.0f, 1e-6f);
  EXPECT_NEAR(normal[2], 0.0f, 1e-6f);
  EXPECT_NEAR(centre[0], 3.0f, 1e-6f);
  EXPECT_NEAR(centre[1], 1.0f, 1e-6f);
  EXPECT_NEAR(centre[2], 1.0f, 1e-6f);

  // Nothing selected: false with (0, 0, 1) and (0, 0, 0).
  hot.SetPolygonSelection(1, 0.0f);
  hot.OnSelectionChanged();
  EXPECT_FALSE(utility_->GetSelectionNormalAndCentre(normal, centre, false));
  EXPECT_EQ(normal[2], 1.0f);
  EXPECT_EQ(centre[0], 0.0f);
  engine_->SetSelectionMode(0);
}

TEST_F(SelectionExtentsTest, ObjectScope) {
  bool onlyHighlighted = true, onlyCurrent = true;
  EXPECT_FALSE(utility_->ChooseObjectScope(onlyHighlighted, onlyCurrent, "%d objects?", true, "Highlight one"));
  EXPECT_FALSE(onlyHighlighted || onlyCurrent);

  QTV_Object* first = AddObject("A", UnitQuad());
  first->SetHighlighted(true);
  EXPECT_TRUE(utility_->ChooseObjectScope(onlyHighlighted, onlyCurrent, "%d objects?", true, "Highlight one"));
  EXPECT_TRUE(onlyCurrent);
  EXPECT_FALSE(onlyHighlighted);

  QTV_Object* second = AddObject("B", UnitQuad());
  first->SetHighlighted(false);
  second->SetHighlighted(false);
  EXPECT_FALSE(utility_->ChooseObjectScope(onlyHighlighted, onlyCurrent, "%d objects?", true, "Highlight one"));
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Highlight one"}));

  // None highlighted and none required: the question, with the number of objects.
  script_.QueueBoxAnswers({QTV_Box::No, QTV_Box::Yes});
  EXPECT_TRUE(utility_->ChooseObjectScope(onlyHighlighted, onlyCurrent, "Export all %d objects?", false, nullptr));
  EXPECT_TRUE(onlyCurrent);
  EXPECT_TRUE(utility_->ChooseObjectScope(onlyHighlighted, onlyCurrent, "Export all %d objects?", false, nullptr));
  EXPECT_FALSE(onlyCurrent || onlyHighlighted);
  ASSERT_EQ(script_.Boxes().size(), 2u);
  EXPECT_EQ(script_.Boxes()[0].text, "Export all 2 objects?");

  second->SetHighlighted(true);
  EXPECT_TRUE(utility_->ChooseObjectScope(onlyHighlighted, onlyCurrent, "%d objects?", false, nullptr));
  EXPECT_TRUE(onlyHighlighted);
  EXPECT_FALSE(onlyCurrent);
}

}  // namespace
