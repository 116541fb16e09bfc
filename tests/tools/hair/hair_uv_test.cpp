// Stretching the texture coordinates of whole selected strands.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tools/hair/hair_tools_scene.h"

namespace {

// A scalp quad (polygon 0, vertices and texture vertices 0-3) and two
// strands of 3 × 3 vertices: A from vertex 4 (polygons 1-4), B from 13
// (polygons 5-8). Strand texture coordinates are squeezed into U 0.2..0.6
// and V 0.1..0.9.
HairMeshData Squeezed() {
  HairMeshData hair;
  hair.AddScalp(-1, 0, -1, 2);
  hair.AddStrand(0, 0, 0, 3, 3);
  hair.AddStrand(1, 0, 0, 3, 3);
  // The loop starts at 4 to leave the scalp's texture vertices as built. A strand's U of 0 becomes
  // 0.2 and a U of 1 becomes 0.6, while V runs from 0.1 to 0.9.
  for (size_t t = 4; t < hair.data.uvs.size(); ++t) {
    hair.data.uvs[t][0] = 0.2f + 0.4f * hair.data.uvs[t][0];
    hair.data.uvs[t][1] = 0.1f + 0.8f * hair.data.uvs[t][1];
  }
  return hair;
}

using UVs = std::vector<std::array<float, 2>>;

void ExpectNear(const UVs& a, const UVs& b) {
  // A failed ASSERT leaves only this helper, not the calling test. It comes first because the loop
  // indexes b by a's size.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(a[i][k], b[i][k], 1e-5f) << i << " " << k;
}

}  // namespace

TEST_F(HairToolsTest, WholeStrandsFillTheTextureSquarePartialOnesAndTheScalpStay) {
  QTV_Object* hair = AddHair("Hair", Squeezed());
  QTV_Mesh* mesh = hair->GetMesh();
  // The copies are taken per polygon corner before the call, so the later comparisons hold even if
  // the texture vertices are numbered differently afterwards.
  const UVs scalp = CornerUVs(mesh, 0, 1), a = CornerUVs(mesh, 1, 4), b = CornerUVs(mesh, 5, 4);
  UVs stretched;
  // Undoes the squeeze of Squeezed(): U 0.6 gives (0.6 - 0.2) / 0.4 = 1 and V 0.1 gives 0, so
  // strand A should again fill 0..1 both ways.
  for (const auto& uv : a) stretched.push_back({(uv[0] - 0.2f) / 0.4f, (uv[1] - 0.1f) / 0.8f});
  SetWeights(hair, 0.0f);
  SetRange(hair, 4, 9, 1.0f);   // A whole
  SetRange(hair, 13, 3, 1.0f);  // B's root row only
  SetRange(hair, 0, 1, 1.0f);   // one scalp corner
  // The answer must be queued before the call, because the call itself opens the question box.
  script_.QueueBoxAnswers({QTV_Box::Yes});
  QTV_HairStrandUVTools::RenormalizeStrandUVs();
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text,
            "Are you sure that you want to renormalize the selected strands ( no undo available )?");
  // A partial strand is passed over silently as long as a whole one is selected too; alone it
  // draws a warning, as the refusal test below shows.
  EXPECT_TRUE(Warnings().empty());
  ExpectNear(CornerUVs(mesh, 1, 4), stretched);
  ExpectNear(CornerUVs(mesh, 5, 4), b);
  ExpectNear(CornerUVs(mesh, 0, 1), scalp);
  // The corners of one vertex inside the strand share one texture vertex again.
  EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(1, 2), mesh->GetPolygonCornerTextureVertex(2, 3));
}

TEST_F(HairToolsTest, ConstantCoordinatesBecomeZeroAndNoChangesNothing) {
  HairMeshData data = Squeezed();
  // Texture vertices 4-12 are strand A's. With U at 0.3 on all nine, its range has zero width, so
  // there is no span to divide by when stretching.
  for (size_t t = 4; t < 13; ++t) data.data.uvs[t][0] = 0.3f;
  QTV_Object* hair = AddHair("Hair", data);
  QTV_Mesh* mesh = hair->GetMesh();
  const UVs before = CornerUVs(mesh, 1, 4);
  SetRange(hair, 4, 9, 1.0f);
  script_.QueueBoxAnswers({QTV_Box::No});
  QTV_HairStrandUVTools::RenormalizeStrandUVs();
  // The selection stays as it is for the second call, so only the answer to the box differs
  // between the two.
  ExpectNear(CornerUVs(mesh, 1, 4), before);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  QTV_HairStrandUVTools::RenormalizeStrandUVs();
  // The comparison is exact on purpose: a division by the zero range that gave NaN would fail it,
  // as NaN equals nothing.
  for (const auto& uv : CornerUVs(mesh, 1, 4)) EXPECT_EQ(uv[0], 0.0f);
}

TEST_F(HairToolsTest, RenormalizingRefusesWhatItCannotDo) {
  struct Case {
    const char* what;
    bool noUVs;
    bool partialOnly;
    bool nothing;
    std::string warning;
  } cases[] = {
      {"no texture vertices", true, false, false, "'no texture vertices' has no UVs"},
      {"only a partial strand", false, true, false,
       "Please select a complete hair strand ( partial selections not allowed )"},
      {"nothing selected", false, false, true, "Please select at least one hair strand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HairMeshData data = Squeezed();
    if (c.noUVs) {
      data.data.uvs.clear();
      data.data.polygonUVs.clear();
    }
    QTV_Object* hair = AddHair(c.what, data);
    SetWeights(hair, 0.0f);
    // Nine vertices are the whole of strand A and three are just its root row. The case without
    // UVs selects the whole strand, so its refusal cannot come from a partial selection.
    if (!c.nothing) SetRange(hair, 4, c.partialOnly ? 3 : 9, 1.0f);
    Warnings().clear();
    // With a Yes ready, a refusal cannot be put down to a declined question.
    script_.QueueBoxAnswers({QTV_Box::Yes});
    const int textureVertices = hair->GetMesh()->GetTextureVertexCount();
    QTV_HairStrandUVTools::RenormalizeStrandUVs();
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], c.warning);
    EXPECT_EQ(hair->GetMesh()->GetTextureVertexCount(), textureVertices);
    // The tool takes no object argument, so a selected strand left over from this case could
    // affect the next one.
    manager_->RemoveAllObjects();
  }
}
