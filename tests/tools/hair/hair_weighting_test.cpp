// Weighting a picked strand by root distance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/QTV_Tools.h"
#include "texts/QTV_UITextTable.h"
#include "tools/hair/hair_tools_scene.h"

namespace {

// A scalp quad (polygon 0, vertices 0-3), a default strand of 5 × 21
// vertices from vertex 4 (polygons 1-80, root row first) and a second strand
// of 3 × 3 vertices from vertex 109.
HairMeshData ScalpAndStrands() {
  HairMeshData hair;
  hair.AddScalp(-1, 0, -1, 2);
  hair.AddStrand(0, 0, 0);
  hair.AddStrand(1, 0, 0, 3, 3);
  return hair;
}

// First vertex of the default strand, right after the scalp's four; it depends on the order of the
// Add calls in ScalpAndStrands().
constexpr int kStrand = 4;

// Reads the row's first vertex and checks that the other four match it, since a row's vertices
// share one root distance. Row 20 covers vertices 104-108, the last ones before the second strand.
float RowWeight(QTV_Object* object, int row) {
  const QTV_MeshHotSelectionContainer& hot = object->GetMesh()->GetHotSelectionContainer();
  const float w = hot.GetVertexSelection(kStrand + row * 5);
  for (int j = 1; j < 5; ++j) EXPECT_FLOAT_EQ(hot.GetVertexSelection(kStrand + row * 5 + j), w) << row;
  return w;
}

}  // namespace

// The weighting walks the picked strand itself, so it needs no brush stroke
// before it; weights run from 1 at the origin to 0 at Size and span exactly 0..1.
TEST_F(HairToolsTest, RootOriginFallsFromOneAtTheRootsToZeroAtSize) {
  QTV_Object* hair = AddHair("Hair", ScalpAndStrands());
  struct Case {
    const char* what;
    float stiffness;
  } cases[] = {{"no root stiffness", 0.0f}, {"root stiffness 0.2", 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTV_HairStrandDeleter tool;
    tool.SetSize(0.5f);
    tool.SetHardness(0.0f);
    tool.selectionOrigin = eHairOrigin_Root;
    tool.rootStiffness = c.stiffness;
    // Both cases use the same object, so the strand is fully selected again to wipe the weights
    // the previous case left.
    SetRange(hair, kStrand, 105, 1.0f);
    tool.WeightStrandByRootDistance(hair, 1);
    EXPECT_EQ(tool.origin, 0.0f);
    std::vector<float> expected;
    float highest = 0.0f;
    for (int row = 0; row <= 20; ++row) {
      const float rd = row / 20.0f;
      // Root distance grows by 0.05 a row, so with Size 0.5 rows 0-9 get the falloff and row 10,
      // at exactly 0.5, already gets 0.
      float b = rd < 0.5f ? QTV_BrushFalloff(rd, 0.5f, 0.0f) : 0.0f;
      // Stiffness damps the rows near the root by a fourth power: at 0.2, row 2 has distance 0.1
      // and keeps 0.5^4 = 0.0625 of its falloff, while rows from 4 on keep all of it.
      if (c.stiffness > 0.0f) b *= std::pow(std::min(rd / c.stiffness, 1.0f), 4.0f);
      expected.push_back(b);
      highest = std::max(highest, b);
    }
    float low = 1.0f, high = 0.0f;
    for (int row = 0; row <= 20; ++row) {
      const float w = RowWeight(hair, row);
      // Dividing by the highest value matters with stiffness, where the root row drops to 0 and
      // the peak moves to a row further along, with a lower falloff.
      EXPECT_NEAR(w, expected[static_cast<size_t>(row)] / highest, 2e-3f) << "row " << row;
      low = std::min(low, w);
      high = std::max(high, w);
    }
    EXPECT_EQ(low, 0.0f);
    EXPECT_FLOAT_EQ(high, 1.0f);
    if (c.stiffness > 0.0f) {
      EXPECT_EQ(RowWeight(hair, 0), 0.0f);
    }
    // The other strand is left alone.
    EXPECT_EQ(Hot(hair).GetVertexSelection(109), 0.0f);
  }
}

TEST_F(HairToolsTest, ClickedPointCentresOnThePickAndShiftReusesIt) {
  QTV_Object* hair = AddHair("Hair", ScalpAndStrands());
  QTV_HairStrandDeleter tool;
  // Around an origin of 0.525 this size reaches from 0.325 to 0.725, so rows 5 (0.25) and 16 (0.8)
  // lie outside it and rows 10 and 11 inside. The selection origin is left at the tool's default.
  tool.SetSize(0.2f);
  tool.SetHardness(0.0f);
  SetRange(hair, kStrand, 105, 1.0f);
  // Polygon 41 spans rows 10 and 11: its corners average 0.525.
  tool.WeightStrandByRootDistance(hair, 41);
  EXPECT_NEAR(tool.origin, 0.525f, 1e-3f);
  EXPECT_NEAR(QTV_HairPickerBase::lastClickedOrigin, 0.525f, 1e-3f);
  EXPECT_GT(RowWeight(hair, 10), RowWeight(hair, 5));
  EXPECT_GT(RowWeight(hair, 11), RowWeight(hair, 16));
  // With Shift over a selection the last origin is kept, whatever is picked.
  Keys(true, false);
  // Polygon 1 lies between rows 0 and 1 and would give 0.025, so an origin still at 0.525 can only
  // be the remembered one.
  tool.WeightStrandByRootDistance(hair, 1);
  EXPECT_NEAR(tool.origin, 0.525f, 1e-3f);
  Keys(false, false);
}

TEST_F(HairToolsTest, StrandsThatCannotBeWeightedAreUnselectedOrLeftAsPicked) {
  struct Case {
    const char* what;
    int strandMaterial;
    bool growth;
    bool alt;
    float weightAfter;
    std::string warning;
  } cases[] = {
      {"a material that is no strand", kSkinMaterial, true, false, 0.0f,
       QTV_UITextTable::GetText(1942)},
      {"no growth surface, so no root distances", kStrandMaterial, false, false, 0.0f, ""},
      {"Alt held", kStrandMaterial, true, true, 1.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HairMeshData data = ScalpAndStrands();
    // Only the default strand's 80 polygons change material; polygon 0, the scalp, keeps its own.
    for (size_t p = 1; p <= 80; ++p) data.materials[p] = c.strandMaterial;
    QTV_Object* hair = AddHair(c.what, data);
    // The growth flag sits on the scalp's material, so the strand itself is still a valid strand
    // and no warning is expected.
    if (!c.growth) hair->GetMesh()->GetMaterialContainer().GetMaterialAt(kScalpMaterial)->RemoveCustomProperty(kHairIsGrowth);
    SetRange(hair, kStrand, 105, 1.0f);
    Warnings().clear();
    QTV_HairStrandDeleter tool;
    Keys(false, c.alt);
    tool.WeightStrandByRootDistance(hair, 1);
    Keys(false, false);
    // The weights were all 1 before the call, so 0 shows the strand was unselected and 1 shows it
    // was left as picked.
    for (int v = kStrand; v < kStrand + 105; ++v) ASSERT_EQ(Hot(hair).GetVertexSelection(v), c.weightAfter) << v;
    // The case's text only decides whether a warning is due. The message is checked by fragments,
    // one of them the name of the offending material.
    if (c.warning.empty()) {
      EXPECT_TRUE(Warnings().empty());
    } else {
      ASSERT_EQ(Warnings().size(), 1u);
      EXPECT_NE(Warnings()[0].find("is not flagged as a hair strand"), std::string::npos) << Warnings()[0];
      EXPECT_NE(Warnings()[0].find("Skin"), std::string::npos) << Warnings()[0];
    }
  }
}
