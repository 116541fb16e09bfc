// The strand pickers: when each acts, what a click may pick, the shared
// collection of selected strands, their Strength and their rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/QTV_Parameter.h"
#include "tools/hair/hair_tools_scene.h"

namespace {

// A tool that counts its actions instead of acting.
template <class Tool>
class Counting : public Tool {
 public:
  // Only the final action is replaced. Picking and selecting still run as in the real tool, while
  // the mesh stays unchanged and no question is asked.
  void ApplyToPickedStrands() override { ++applied; }
  int applied = 0;
};

// A scalp quad (polygon 0, vertices 0-3) and two strands of 3 × 3 vertices
// (polygons 1-4 from vertex 4, 5-8 from vertex 13).
HairMeshData ScalpAndTwoStrands() {
  // In all 4 + 2 × 9 = 22 vertices and 1 + 2 × 4 = 9 polygons.
  HairMeshData hair;
  hair.AddScalp(-1, 0, -1, 2);
  hair.AddStrand(0, 0, 0, 3, 3);
  hair.AddStrand(1, 0, 0, 3, 3);
  return hair;
}

}  // namespace

TEST_F(HairToolsTest, CopyAndFlipperActAtThePressDeleteAndUVToolsAtTheRelease) {
  QTV_Object* hair = AddHair("Hair", ScalpAndTwoStrands());
  struct Case {
    const char* what;
    std::unique_ptr<QTV_HairStrandPicker> tool;
    // Points into the tool, because the base class pointer beside it gives no access to the
    // counter.
    int* applied;
    // 1 for tools that act at the press, 0 for those that wait for the release.
    int afterPress;
  };
  // The tools are made before the table so that the addresses of their counters can be taken while
  // the concrete type is known. Moving the pointers later does not move the objects, so the
  // addresses stay valid.
  auto copier = std::make_unique<Counting<QTV_HairStrandCopier>>();
  auto flipper = std::make_unique<Counting<QTV_HairStrandNormalFlipper>>();
  auto deleter = std::make_unique<Counting<QTV_HairStrandDeleter>>();
  auto uvTools = std::make_unique<Counting<QTV_HairStrandUVTools>>();
  Case cases[] = {
      {"Strand Copy", nullptr, &copier->applied, 1},
      {"Strand Normal Flipper", nullptr, &flipper->applied, 1},
      {"Strand Delete", nullptr, &deleter->applied, 0},
      {"Strand UV Tools", nullptr, &uvTools->applied, 0},
  };
  cases[0].tool = std::move(copier);
  cases[1].tool = std::move(flipper);
  cases[2].tool = std::move(deleter);
  cases[3].tool = std::move(uvTools);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.tool->GetName(), c.what);
    // The 0 stands for the press and the 1 further down for the release, both with the default
    // button.
    ASSERT_TRUE(Mouse(*c.tool, hair, 1, 0));
    EXPECT_TRUE(c.tool->picked);
    EXPECT_EQ(*c.applied, c.afterPress);
    // The pick selected the whole first strand and nothing else.
    for (int v = 0; v < 22; ++v) EXPECT_EQ(Hot(hair).GetVertexSelection(v), v >= 4 && v < 13 ? 1.0f : 0.0f) << v;
    ASSERT_TRUE(Mouse(*c.tool, hair, 1, 1));
    EXPECT_FALSE(c.tool->picked);
    // One action per click for every tool: those that acted at the press must not act again, the
    // others act now.
    EXPECT_EQ(*c.applied, 1);
    // A press that picks nothing: no action at its release either.
    ASSERT_TRUE(Mouse(*c.tool, nullptr, -1, 0));
    // The press left nothing picked, so the release has nothing to act on, even though the earlier
    // strand is still selected.
    ASSERT_TRUE(Mouse(*c.tool, nullptr, -1, 1));
    EXPECT_EQ(*c.applied, 1);
    // Another button runs nothing of the pick.
    SetWeights(hair, 0.0f);
    // The last argument selects another button. Neither the selection nor the action may run, so
    // the cleared weights stay at 0.
    ASSERT_TRUE(Mouse(*c.tool, hair, 1, 0, 1));
    ASSERT_TRUE(Mouse(*c.tool, hair, 1, 1, 1));
    EXPECT_EQ(*c.applied, 1);
    EXPECT_EQ(Hot(hair).GetVertexSelection(4), 0.0f);
  }
}

TEST_F(HairToolsTest, ClicksOffStrandsPickNothing) {
  HairMeshData data = ScalpAndTwoStrands();
  // Polygon 5 is the first one of the second strand. Its material index lies beyond the list, so
  // it cannot be classed as hair or scalp.
  data.materials[5] = 9;  // outside the material list
  QTV_Object* hair = AddHair("Hair", data);
  // A weight that no pick would set: finding it again afterwards shows that the refused click left
  // the selection alone.
  SetWeights(hair, 0.25f);
  struct Case {
    int polygon;
    const char* warning;
  } cases[] = {{0, "Please click on a hair strand"}, {5, "Invalid material index at polygon 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.polygon);
    Counting<QTV_HairStrandCopier> copier;
    Warnings().clear();
    // The event counts as handled even though nothing was picked.
    ASSERT_TRUE(Mouse(copier, hair, c.polygon, 0));
    EXPECT_FALSE(copier.picked);
    EXPECT_EQ(copier.applied, 0);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], c.warning);
    EXPECT_EQ(Hot(hair).GetVertexSelection(13), 0.25f);
  }
}

TEST_F(HairToolsTest, ShiftAddsStrandsForDeleteButNotForTheFlipper) {
  QTV_Object* hair = AddHair("Hair", ScalpAndTwoStrands());
  struct Case {
    const char* what;
    std::unique_ptr<QTV_HairStrandPicker> tool;
    // Whether the first strand stays selected when the second is clicked with Shift held.
    bool keepsFirst;
  } cases[] = {{"Strand Delete", std::make_unique<QTV_HairStrandDeleter>(), true},
               {"Strand Normal Flipper", std::make_unique<QTV_HairStrandNormalFlipper>(), false}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWeights(hair, 0.0f);
    // The real deleter runs here, not a counting one, so an unchanged vertex count proves that
    // nothing was deleted.
    const int vertices = hair->GetMesh()->GetVertexCount();
    ASSERT_TRUE(Mouse(*c.tool, hair, 1, 0));
    Keys(true, false);
    ASSERT_TRUE(Mouse(*c.tool, hair, 1, 1));  // Shift at the release: nothing deleted
    // With Shift held, Delete adds the second strand and puts off the deletion, so several strands
    // can be gathered first. The flipper ignores Shift and replaces the selection.
    ASSERT_TRUE(Click(*c.tool, hair, 5));
    Keys(false, false);
    EXPECT_EQ(hair->GetMesh()->GetVertexCount(), vertices);
    EXPECT_EQ(Hot(hair).GetVertexSelection(4), c.keepsFirst ? 1.0f : 0.0f);
    EXPECT_EQ(Hot(hair).GetVertexSelection(13), 1.0f);
    if (c.keepsFirst) {
      EXPECT_TRUE(script_.Boxes().empty());
    }
  }
}

TEST_F(HairToolsTest, SelectedStrandItemsAreSortedVerticesAndPolygonsStrandByStrand) {
  QTV_Object* hair = AddHair("Hair", ScalpAndTwoStrands());
  QTV_HairStrandPicker picker;
  // The 99 marks the lists: with nothing selected the call returns false and must leave the vertex
  // list untouched.
  std::vector<int32_t> vertices = {99}, polygons = {99};
  EXPECT_FALSE(picker.GetSelectedStrandItems(hair->GetMesh(), vertices, polygons));
  EXPECT_EQ(vertices, std::vector<int32_t>{99});
  // One vertex of the second strand, then one of the first.
  Hot(hair).SetVertexSelection(21, 1.0f);
  // A single vertex with a partial weight is enough to bring in its whole strand. The second
  // strand is marked first to show that the result does not follow the order of selection.
  Hot(hair).SetVertexSelection(4, 0.5f);
  Hot(hair).OnSelectionChanged();
  ASSERT_TRUE(picker.GetSelectedStrandItems(hair->GetMesh(), vertices, polygons));
  std::vector<int32_t> expected;
  // Both strands complete, vertices 4 to 21 in rising order, without the scalp's 0 to 3 and
  // without the old 99.
  for (int v = 4; v < 22; ++v) expected.push_back(v);
  EXPECT_EQ(vertices, expected);
  ASSERT_EQ(polygons.size(), 8u);
  // Polygons come grouped by strand, the first strand's four before the second's. The order inside
  // a group is left open.
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(polygons[i] >= 1 && polygons[i] <= 4) << i;
  for (size_t i = 4; i < 8; ++i) EXPECT_TRUE(polygons[i] >= 5 && polygons[i] <= 8) << i;
}

TEST_F(HairToolsTest, StrengthRowIsTheToolsOwnTheSetterIsTheFamilys) {
  QTV_Object* hair = AddHair("Hair", ScalpAndTwoStrands());
  QTV_HairStrandCopier copier;
  // The family setting is shared beyond this test, so it is kept here and put back at the end.
  const float family = *QTV_BrushFamilySettings().strength;
  // SetStrength writes the family's value and leaves the tool's own at 1. The click below selects
  // with weight 1, not 0.3, so picks read the tool's own Strength.
  copier.SetStrength(0.3f);
  EXPECT_EQ(copier.Strength, 1.0f);
  EXPECT_EQ(*QTV_BrushFamilySettings().strength, 0.3f);
  ASSERT_TRUE(Click(copier, hair, 1));
  EXPECT_EQ(Hot(hair).GetVertexSelection(4), 1.0f);
  *copier.StrengthValue() = 0.6f;
  // After a write through StrengthValue(), the same click gives the strand a weight of 0.6.
  ASSERT_TRUE(Click(copier, hair, 1));
  EXPECT_FLOAT_EQ(Hot(hair).GetVertexSelection(4), 0.6f);
  *QTV_BrushFamilySettings().strength = family;
}

TEST_F(HairToolsTest, RowsSymmetryAndNames) {
  struct Case {
    std::unique_ptr<QTV_HairStrandPicker> tool;
    const char* name;
    std::vector<std::string> rows;
    bool symmetry;
  } cases[] = {
      {std::make_unique<QTV_HairStrandDeleter>(), "Strand Delete", {"Delete Selected"}, true},
      {std::make_unique<QTV_HairStrandCopier>(), "Strand Copy", {}, false},
      {std::make_unique<QTV_HairStrandNormalFlipper>(), "Strand Normal Flipper", {}, true},
      {std::make_unique<QTV_HairStrandUVTools>(), "Strand UV Tools", {"Renormalize Strand UVs"}, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tool->GetName(), c.name);
    EXPECT_EQ(c.tool->HasFlag(QTV_Tool::kSymmetry), c.symmetry);
    // Clearing first leaves only the rows the tool adds itself, so the comparison holds whatever
    // was built before.
    c.tool->ClearParameters();
    c.tool->AddToolParameters();
    std::vector<std::string> rows;
    for (QTV_Parameter* row : c.tool->GetParameters()) rows.push_back(row->GetName());
    EXPECT_EQ(rows, c.rows);
  }
  // A row callback without its row, or on another tool's row, declines.
  QTVEvent none;
  none.InitWithCallback(nullptr, 0, 0);
  // No row has been given for ID 0, so the callbacks find no tool to act for and return false.
  EXPECT_FALSE(QTV_HairStrandDeleter::OnDeleteSelectedRow(none));
  EXPECT_FALSE(QTV_HairStrandUVTools::OnRenormalizeRow(none));
  QTV_Parameter* uvRow = cases[3].tool->GetParameters()[0];
  QTVEvent other;
  // This ID leads to a real row, but one of a UV tool. The delete callback must check the kind of
  // tool behind the row, or it would delete strands on behalf of another tool.
  other.InitWithCallback(nullptr, static_cast<int32_t>(uvRow->GetID()), 0);
  EXPECT_FALSE(QTV_HairStrandDeleter::OnDeleteSelectedRow(other));
}

// With symmetry on for the mesh, Delete and UV Tools give the picked strand's
// mirror partners its weights; Copy and the Flipper do not.
TEST_F(HairToolsTest, MirroringPickersSelectThePartnerStrandToo) {
  HairMeshData data;
  data.AddStrand(0.5f, 0, 0, 3, 3);   // vertices 0-8, polygons 0-3
  data.AddStrand(-0.7f, 0, 0, 3, 3);  // vertices 9-17: the mirror image
  QTV_Object* hair = AddHair("Hair", data);
  QTV_Mesh* mesh = hair->GetMesh();
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  partners.SetSymmetryMode(true, false);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Mirroring keeps the row and reverses the columns. For i = 1 and j = 0, vertex 3 is paired
      // with 9 + 3 + 2 = 14.
      const int a = i * 3 + j, b = 9 + i * 3 + (2 - j);
      partners.SetFirstPartnerVertex(a, b);
      // Partners are entered in both directions, so each side can find the other.
      partners.SetFirstPartnerVertex(b, a);
    }
  // Symmetry applies only to the mesh named here. It is reset at the end so that the pointer does
  // not outlast this test.
  Symmetry().symmetricMesh = mesh;
  struct Case {
    std::unique_ptr<QTV_HairStrandPicker> tool;
    bool mirrors;
  } cases[] = {{std::make_unique<Counting<QTV_HairStrandDeleter>>(), true},
               {std::make_unique<Counting<QTV_HairStrandUVTools>>(), true},
               {std::make_unique<Counting<QTV_HairStrandCopier>>(), false},
               {std::make_unique<Counting<QTV_HairStrandNormalFlipper>>(), false}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.tool->GetName());
    // All cases share one mesh, which works because the counting tools change only the weights;
    // clearing these removes the previous case's selection.
    SetWeights(hair, 0.0f);
    // There is no scalp in this mesh, so polygon 0 already belongs to the first strand.
    ASSERT_TRUE(Click(*c.tool, hair, 0));
    for (int v = 0; v < 9; ++v) EXPECT_EQ(Hot(hair).GetVertexSelection(v), 1.0f) << v;
    for (int v = 9; v < 18; ++v) EXPECT_EQ(Hot(hair).GetVertexSelection(v), c.mirrors ? 1.0f : 0.0f) << v;
  }
  Symmetry().symmetricMesh = nullptr;
}
