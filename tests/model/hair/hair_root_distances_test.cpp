// Root distances of strands and the hair display groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/hair/hair_scene.h"

namespace {

// The value shared by row i of a strand starting at `first` (columns wide);
// fails when the row's vertices disagree.
float RowValue(const std::vector<float>& map, int first, int columns, int row) {
  // Rows lie one after another, so row 2 of a 5-wide strand starting at vertex 4 begins at 4 + 2 *
  // 5 = 14. Column 0 is the reference and is returned even if another column disagrees, so the
  // caller's checks still run.
  const float value = map[static_cast<size_t>(first + row * columns)];
  for (int j = 1; j < columns; ++j) EXPECT_NEAR(map[static_cast<size_t>(first + row * columns + j)], value, 1e-5f);
  return value;
}

// The scalp is added first and takes vertices 0 to 3 and polygon 0. The default strand of 5 × 21
// vertices therefore starts at vertex 4 and owns polygons 1 to 80.
HairMeshData ScalpWithStrand(int* strandFirst) {
  HairMeshData hair;
  hair.AddScalp(-1, 0, -1, 2);
  *strandFirst = hair.AddStrand(0, 0, 0);
  return hair;
}

}  // namespace

TEST(HairRootDistances, HopCountsRoundHalvesUpAndNegativesTowardZero) {
  const struct {
    float x;
    int32_t rounded;
  } cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {2.5f, 3}, {2.4999f, 2}, {-0.7f, 0}, {-1.5f, -1}};
  for (const auto& c : cases) EXPECT_EQ(QTV_RoundHopCount(c.x), c.rounded) << c.x;
}

TEST_F(HairScene, DefaultStrandRunsFromZeroAtTheRootsToOneAtTheTip) {
  struct Case {
    const char* what;
    bool flip;
    int rootRow;
  } cases[] = {{"plain", false, 0}, {"flipped growth direction", true, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int first = 0;
    QTV_Mesh* mesh = AddHairObject(c.what, ScalpWithStrand(&first));
    // The flip has to be set before the map is computed, since the computation below is the one
    // that must see it.
    if (c.flip) MaterialOf(mesh, kStrandMaterial)->SetCustomPropertyBool(kHairFlipGrowth, true, 2);
    ASSERT_TRUE(EnsureRootDistanceMap(*mesh));
    const std::vector<float> map = Map(mesh);
    ASSERT_EQ(static_cast<int>(map.size()), mesh->GetVertexCount());
    // Vertices outside the strands keep -1, which tells them apart from a root at 0.
    for (int v = 0; v < first; ++v) EXPECT_EQ(map[static_cast<size_t>(v)], -1.0f) << "scalp vertex " << v;
    // Starts below 0 so that the root row passes the strictly greater check on the first step.
    float previous = -1.0f;
    for (int step = 0; step <= 20; ++step) {
      // Walks from root to tip in either direction: when flipped, step 0 reads row 20 and step 5
      // reads row 15, and both cases expect 5 / 20 = 0.25 at step 5.
      const int row = c.rootRow == 0 ? step : 20 - step;
      const float value = RowValue(map, first, 5, row);
      EXPECT_NEAR(value, step / 20.0f, 1e-3f) << "row " << row;
      EXPECT_GT(value, previous) << "row " << row;
      previous = value;
    }
    // The root value is compared exactly, without the tolerance allowed to the rows in between.
    EXPECT_EQ(RowValue(map, first, 5, c.rootRow), 0.0f);
    EXPECT_FLOAT_EQ(RowValue(map, first, 5, 20 - c.rootRow), 1.0f);
    EXPECT_TRUE(log_.warnings.empty());
  }
}

TEST_F(HairScene, StrandWithoutRootWarnsAndKeepsMinusOne) {
  HairMeshData hair;
  hair.AddScalp(-1, 0, -1, 2);
  // AddScalp and AddStrand add one UV per vertex, so the index returned here is also the strand's
  // first UV. The loop over t relies on that.
  const int bad = hair.AddStrand(0, 0, 0, 3, 3);
  const int good = hair.AddStrand(2, 0, 0, 3, 3);
  // Every V of the first strand 0.5: seeds all 0.5, no span to rescale, no root.
  for (int t = bad; t < bad + 9; ++t) hair.data.uvs[static_cast<size_t>(t)][1] = 0.5f;
  QTV_Mesh* mesh = AddHairObject("strands", hair);
  // One strand that cannot be measured does not fail the call: the map is stored and marked valid,
  // and the good strand still runs from 0 to 1.
  ASSERT_TRUE(EnsureRootDistanceMap(*mesh));
  EXPECT_TRUE(mesh->GetCustomPropertyBool(kHairRootDistanceMapValid));
  const std::vector<float> map = Map(mesh);
  for (int v = bad; v < bad + 9; ++v) EXPECT_EQ(map[static_cast<size_t>(v)], -1.0f) << v;
  EXPECT_EQ(RowValue(map, good, 3, 0), 0.0f);
  EXPECT_FLOAT_EQ(RowValue(map, good, 3, 2), 1.0f);
  // One warning for the one bad strand; the good strand adds none.
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "Error linearizing the root distances");
}

TEST_F(HairScene, NoGrowthMaterialKeepsNoMap) {
  int first = 0;
  QTV_Mesh* mesh = AddHairObject("no growth", ScalpWithStrand(&first));
  // The material stays in the list and the polygons keep their index; losing the growth property
  // alone is enough to prevent a map.
  MaterialOf(mesh, kScalpMaterial)->RemoveCustomProperty(kHairIsGrowth);
  // The second round checks that a failed attempt leaves nothing behind that would make a later
  // one succeed.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(EnsureRootDistanceMap(*mesh));
    EXPECT_FALSE(mesh->HasCustomProperty(kHairRootDistanceMap));
    QTV_SimpleArray<float> view;
    EXPECT_FALSE(GetRootDistanceMap(view, *mesh, true));
  }
  // The four groups are made even so.
  for (const char* name : {kHairGrowthGroupName, kHairStrandsGroupName, kHairRootsGroupName, kHairTipsGroupName})
    EXPECT_NE(layers_->FindManagedDisplayGroupByName(name), nullptr) << name;
}

TEST_F(HairScene, MapIsAViewDroppedByARebuildAndRecomputed) {
  int first = 0;
  QTV_Mesh* mesh = AddHairObject("strand", ScalpWithStrand(&first));
  QTV_SimpleArray<float> view;
  // Passing true computes a map that does not exist yet; with false, further down, a missing map
  // is simply reported as missing.
  ASSERT_TRUE(GetRootDistanceMap(view, *mesh, true));
  int32_t count = 0;
  // The same address as the property's own array shows that nothing was copied. The view is not
  // read after the rebuild, which removes that property.
  EXPECT_EQ(view.Data(), mesh->GetCustomPropertyFloatArray(kHairRootDistanceMap, &count));
  EXPECT_TRUE(view.WrapsExternalData());
  EXPECT_EQ(view.Count(), mesh->GetVertexCount());

  mesh->AfterRawBuild();
  EXPECT_FALSE(mesh->HasCustomProperty(kHairRootDistanceMap));
  // The valid flag outlives the map, so it cannot be used alone to tell whether a map is present.
  // EnsureRootDistanceMap has to compute again even though the flag is still true.
  EXPECT_TRUE(mesh->GetCustomPropertyBool(kHairRootDistanceMapValid));
  QTV_SimpleArray<float> stale;
  EXPECT_FALSE(GetRootDistanceMap(stale, *mesh, false));
  EXPECT_EQ(stale.Count(), 0);
  EXPECT_TRUE(EnsureRootDistanceMap(*mesh));
  EXPECT_EQ(static_cast<int>(Map(mesh).size()), mesh->GetVertexCount());
}

// The row walks keep their own stack: a strand two rows high and 200,000
// vertices wide is measured without running out of call depth.
TEST_F(HairScene, RowOfTwoHundredThousandVerticesIsMeasured) {
  HairMeshData hair;
  hair.AddScalp(-1, 0, -1, 2);
  // Walking along a row takes up to 199,999 hops from one end to the other, which a recursive walk
  // would turn into call depth.
  const int first = hair.AddStrand(0, 0, 0, 200000, 2, 0.001f);
  QTV_Mesh* mesh = AddHairObject("wide", hair);
  ASSERT_TRUE(EnsureRootDistanceMap(*mesh));
  const std::vector<float> map = Map(mesh);
  ASSERT_EQ(static_cast<int>(map.size()), mesh->GetVertexCount());
  // Checks both ends of both rows, so a walk that stopped partway along a row would be noticed.
  EXPECT_EQ(map[static_cast<size_t>(first)], 0.0f);
  EXPECT_EQ(map[static_cast<size_t>(first + 199999)], 0.0f);
  EXPECT_FLOAT_EQ(map[static_cast<size_t>(first + 200000)], 1.0f);
  EXPECT_FLOAT_EQ(map[static_cast<size_t>(first + 399999)], 1.0f);
}

TEST_F(HairScene, DisplayGroupsAreMadeOnceWithTheirMembers) {
  int first = 0;
  QTV_Mesh* mesh = AddHairObject("strand", ScalpWithStrand(&first));
  // Computing the map also makes the display groups; no separate call is needed before they are
  // looked up.
  ASSERT_TRUE(EnsureRootDistanceMap(*mesh));
  struct Case {
    const char* name;
    int32_t state;
    // The strand has 20 polygon rows of 4, so the last row starts at 1 + 19 * 4 = 77.
    std::vector<int> members;  // polygons: 0 the scalp, 1..80 the strand rows of 4
  } cases[] = {
      {kHairGrowthGroupName, eLayerState_Visible, {0}},
      {kHairStrandsGroupName, eLayerState_Visible, {}},
      {kHairRootsGroupName, eLayerState_Locked, {1, 2, 3, 4}},
      {kHairTipsGroupName, eLayerState_Visible, {77, 78, 79, 80}},
  };
  for (int p = 1; p <= 80; ++p) cases[1].members.push_back(p);
  // Taken after the groups exist, so the update at the end must leave the count unchanged.
  const int groupsBefore = layers_->GetDisplayGroupCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_DisplayGroup* group = layers_->FindManagedDisplayGroupByName(c.name);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetState(), c.state);
    for (const char* property : {"utility/readOnly", "manager/noRename", "displayGroups/rigidEdges"}) {
      ASSERT_TRUE(group->HasCustomProperty(property)) << property;
      // The first two properties are true. The rigid edges property must be present but false,
      // hence the separate check that it exists.
      EXPECT_EQ(group->GetCustomPropertyBool(property), std::string(property) != "displayGroups/rigidEdges");
      EXPECT_EQ(group->FindCustomProperty(property)->Flags & CustomPropertyFlag_Saved, CustomPropertyFlag_Saved);
    }
    std::vector<int> members;
    // Membership is a flag per polygon, looked up by the group's Number and not by its position in
    // the list.
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
      if (Flags(mesh).GetFlag(p, group->Number)) members.push_back(p);
    EXPECT_EQ(members, c.members);
  }
  // Found again, not made again.
  UpdateHairDisplayGroups(*mesh, true);
  EXPECT_EQ(layers_->GetDisplayGroupCount(), groupsBefore);
}

TEST_F(HairScene, HairGroupsAreReusedInAnyCaseUnlessHiddenFromTheManager) {
  AddUserGroups(2);
  QTV_DisplayGroup* tips = layers_->GetDisplayGroupByIndex(3);
  tips->SetName("%s", "- hair TIPS -");
  // The hidden state does not rule a group out for reuse; the HIDDEN_FROM_MANAGER property set
  // below does.
  tips->SetState(eLayerState_Hidden);
  QTV_DisplayGroup* hiddenStrands = layers_->GetDisplayGroupByIndex(4);
  hiddenStrands->SetName("%s", kHairStrandsGroupName);
  hiddenStrands->SetCustomPropertyBool("HIDDEN_FROM_MANAGER", true, 0);

  EXPECT_EQ(FindOrCreateHairDisplayGroup(kHairTipsGroupName, false), tips);
  // A group that is found is handed back as it was: its state stays hidden and the properties
  // given to new groups are not added.
  EXPECT_EQ(tips->GetState(), eLayerState_Hidden);
  EXPECT_FALSE(tips->HasCustomProperty("utility/readOnly"));
  QTV_DisplayGroup* strands = FindOrCreateHairDisplayGroup(kHairStrandsGroupName, false);
  ASSERT_NE(strands, nullptr);
  // The hidden group keeps its name, so two groups now share it, and the new one becomes the
  // current group.
  EXPECT_NE(strands, hiddenStrands);
  EXPECT_EQ(strands->GetName(), kHairStrandsGroupName);
  EXPECT_EQ(layers_->GetCurrentDisplayGroup(), strands);
}
