// Deleting whole selected strands and flipping their facing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/hair/hair_tools_scene.h"

namespace {

// A scalp quad (polygon 0, vertices 0-3) and three strands of 3 × 3
// vertices: A from vertex 4 (polygons 1-4), B from 13 (5-8), C from 22 (9-12).
HairMeshData ScalpAndThreeStrands() {
  // In all 4 + 3 × 9 = 31 vertices and 1 + 3 × 4 = 13 polygons, the counts the tests below start
  // from.
  HairMeshData hair;
  hair.AddScalp(-1, 0, -1, 2);
  for (int s = 0; s < 3; ++s) hair.AddStrand(static_cast<float>(s), 0, 0, 3, 3);
  return hair;
}

// Copies each polygon's vertices in corner order. A flipped polygon shows up as the same list
// reversed, and the copy stays valid for comparison when the mesh is changed in place.
std::vector<std::vector<int>> Windings(QTV_Mesh* mesh) {
  std::vector<std::vector<int>> out;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    std::vector<int> corners;
    for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) corners.push_back(mesh->GetPolygonCornerVertex(p, c));
    out.push_back(corners);
  }
  return out;
}

}  // namespace

TEST_F(HairToolsTest, DeletingRemovesCompleteStrandsOnlyAfterYes) {
  struct Case {
    const char* what;
    bool selectA, selectB, partC, selectScalp;
    long answer;
    int boxes;
    // Deleting A and B leaves 31 - 18 = 13 vertices and 13 - 8 = 5 polygons: the scalp and strand
    // C. Where nothing is deleted the counts stay at 31 and 13.
    int verticesLeft, polygonsLeft;
    std::string warning;
  } cases[] = {
      {"two complete and one partial", true, true, true, false, QTV_Box::Yes, 1, 13, 5, ""},
      {"answered No", true, true, true, false, QTV_Box::No, 1, 31, 13, ""},
      {"only a partial strand", false, false, true, false, QTV_Box::Yes, 1, 31, 13,
       "Please select a complete hair strand ( partial selections not allowed )"},
      {"a complete piece that is no hair", true, false, false, true, QTV_Box::Yes, 1, 31, 13,
       "The current selection contains non-hair strands"},
      {"nothing selected", false, false, false, false, QTV_Box::Yes, 0, 31, 13,
       "Please select at least one hair strand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A deletion changes the mesh for good, so each case gets its own object, removed at the end
    // of the loop.
    QTV_Object* hair = AddHair(c.what, ScalpAndThreeStrands());
    SetWeights(hair, 0.0f);
    if (c.selectA) SetRange(hair, 4, 9, 1.0f);
    if (c.selectB) SetRange(hair, 13, 9, 1.0f);
    if (c.partC) SetRange(hair, 22, 3, 1.0f);  // the root row only
    // The scalp is selected together with the complete strand A, and the expected counts show that
    // then not even A is deleted.
    if (c.selectScalp) SetRange(hair, 0, 4, 1.0f);
    Hot(hair).OnSelectionChanged();
    Warnings().clear();
    // The script keeps the boxes of earlier cases, so only the difference counts.
    const size_t boxesBefore = script_.Boxes().size();
    Undo().undoListCleared = false;
    // An answer is queued only where a box is expected; otherwise it would stay in the queue and
    // answer the next case's question.
    if (c.boxes) script_.QueueBoxAnswers({c.answer});
    // An empty selection is refused without asking. A lone partial strand and a selected scalp
    // bring up the question and also end in a warning, while a partial strand beside complete ones
    // is left alone silently.
    QTV_HairStrandDeleter::DeleteSelectedStrands();
    ASSERT_EQ(static_cast<int>(script_.Boxes().size() - boxesBefore), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(script_.Boxes().back().text,
                "Are you sure that you want to delete the selected strands ( no undo available )?");
    }
    QTV_Mesh* mesh = hair->GetMesh();
    EXPECT_EQ(mesh->GetVertexCount(), c.verticesLeft);
    EXPECT_EQ(mesh->GetPolygonCount(), c.polygonsLeft);
    // The undo list is cleared exactly when vertices were removed, since older undo steps would no
    // longer fit the mesh. A refused or failed deletion must keep it.
    EXPECT_EQ(Undo().undoListCleared, c.verticesLeft != 31);
    if (c.warning.empty()) {
      EXPECT_TRUE(Warnings().empty());
    } else {
      ASSERT_EQ(Warnings().size(), 1u);
      EXPECT_EQ(Warnings()[0], c.warning);
    }
    manager_->RemoveAllObjects();
  }
}

TEST_F(HairToolsTest, DeleteClickAndRowDeleteThePickedStrand) {
  QTV_Object* hair = AddHair("Hair", ScalpAndThreeStrands());
  QTV_HairStrandDeleter deleter;
  script_.QueueBoxAnswers({QTV_Box::Yes});
  // Polygon 5 belongs to strand B, so 31 - 9 = 22 vertices and 13 - 4 = 9 polygons remain. A lies
  // before B and keeps its vertices 4 to 12, which the next step selects.
  ASSERT_TRUE(Click(deleter, hair, 5));
  EXPECT_EQ(hair->GetMesh()->GetVertexCount(), 22);
  EXPECT_EQ(hair->GetMesh()->GetPolygonCount(), 9);

  // The row works on the current selection.
  SetRange(hair, 4, 9, 1.0f);
  deleter.ClearParameters();
  deleter.AddToolParameters();
  ASSERT_EQ(deleter.GetParameters().size(), 1u);
  QTV_Parameter* row = deleter.GetParameters()[0];
  QTVEvent event;
  // The callback is static and finds its row, and through it the tool, by the ID in the event.
  event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), 0);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(row->callback(event));
  EXPECT_EQ(hair->GetMesh()->GetVertexCount(), 13);
}

TEST_F(HairToolsTest, FlippingTurnsTheSelectedPolygonsAndTwiceRestoresThem) {
  QTV_Object* hair = AddHair("Hair", ScalpAndThreeStrands());
  QTV_Mesh* mesh = hair->GetMesh();
  const auto before = Windings(mesh);
  QTV_HairStrandNormalFlipper flipper;
  // This is the press alone; the flipper already acts here, without waiting for the release.
  ASSERT_TRUE(Mouse(flipper, hair, 5, 0));
  const auto once = Windings(mesh);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    std::vector<int> expected = before[static_cast<size_t>(p)];
    // Only strand B, polygons 5 to 8, is turned: corners a, b, c, d become d, c, b, a. The scalp
    // and the other strands must stay as they were.
    if (p >= 5 && p <= 8) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(once[static_cast<size_t>(p)], expected) << p;
  }
  // The polygon normal follows the turn.
  EXPECT_LT(mesh->GetPolygonNormals()[5][2] * mesh->GetPolygonNormals()[1][2], 0.0f);
  // The release must not flip again. Two presses make two flips and restore the order; a third
  // flip at the release would leave the strand turned.
  ASSERT_TRUE(Mouse(flipper, hair, 5, 1));
  ASSERT_TRUE(Mouse(flipper, hair, 5, 0));
  EXPECT_EQ(Windings(mesh), before);
  // Flipping can be undone by flipping again, and it asks no question.
  EXPECT_TRUE(script_.Boxes().empty());
}
