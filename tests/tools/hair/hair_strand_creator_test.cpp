// The Hair Strand Creator on a scalp grid: the grid it builds (counts, UVs,
// placement along the normal), its material, the release without a drag, the
// fixed width, the symmetric twin about the plane at the symmetry offset and
// the refused press on the mirror side.
#include <cmath>

#include "hair/QTV_HairRootDistances.h"
#include "hair/QTV_HairStrandCreator.h"
#include "tools/hair/hair_strand_scene.h"

namespace {

class HairStrandCreatorTest : public HairStrandScene {
 protected:
  void SetUp() override {
    HairStrandScene::SetUp();
    if (HasFatalFailure()) return;
    creator_ = dynamic_cast<QTV_HairStrandCreator*>(tools_->FindTool("Hair Strand Creator"));
    ASSERT_NE(creator_, nullptr);
    tools_->CurrentTool = creator_;
    scalp_ = AddScalp("Scalp");
    mesh_ = scalp_->GetMesh();
    QTV_HairRootDepth = 0.1f;
  }
  // Press at `from`, one motion to `to` (none when null), release.
  bool Grow(std::array<float, 3> from, const std::array<float, 3>* to, int32_t polygon = 0) {
    QTV_Viewport* v = TestViewport(0);
    AimAt(mesh_, from, {0.0f, 1.0f, 0.0f}, polygon);
    const bool pressed = creator_->OnMouse(v, 0, 0, 0.0f, 0.0f);
    if (to) {
      AimAt(mesh_, *to, {0.0f, 1.0f, 0.0f}, polygon);
      creator_->OnMotion(v, 0.1f, 0.0f);
    }
    creator_->OnMouse(v, 0, 1, 0.1f, 0.0f);
    return pressed;
  }
  const float* Position(int32_t v) { return mesh_->GetBasePositions()[v]; }

  QTV_HairStrandCreator* creator_ = nullptr;
  QTV_Object* scalp_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
};

constexpr int kScalpVertices = 15, kScalpPolygons = 8;
const float kSurfaceSize = std::sqrt(20.0f);  // the scalp's box is 4 x 0 x 2

TEST_F(HairStrandCreatorTest, DefaultDragBuildsFiveByTwentyOneVerticesAndEightyQuadsOutOfTheSurface) {
  const std::array<float, 3> to{0.5f, 0.0f, 1.0f};
  ASSERT_TRUE(Grow({0.0f, 0.0f, 1.0f}, &to));

  ASSERT_EQ(mesh_->GetVertexCount(), kScalpVertices + 105);
  ASSERT_EQ(mesh_->GetTextureVertexCount(), kScalpVertices + 105);
  ASSERT_EQ(mesh_->GetPolygonCount(), kScalpPolygons + 80);
  ASSERT_EQ(undo_.steps.size(), 1u);
  EXPECT_EQ(undo_.steps[0], (TestUndoManager::Step{"Scalp", 1017, "Hair Strand Creation"}));

  // The material: made, flagged and used by every new quad.
  ASSERT_EQ(mesh_->GetMaterialContainer().GetMaterialListCount(), 2);
  QTV_Material* strands = mesh_->GetMaterialContainer().GetMaterialAt(1);
  EXPECT_EQ(std::string(strands->GetName().c_str()), "HairStrands-1");
  EXPECT_TRUE(strands->GetCustomPropertyBool("hair/isStrand"));
  EXPECT_TRUE(strands->GetCustomPropertyBool("hair/isCurrentHairStrand"));
  EXPECT_NE(std::find(Warnings().begin(), Warnings().end(),
                      "Creating the material 'HairStrands-1' for current hair strand"),
            Warnings().end());

  const float length = 0.4f * kSurfaceSize, row = length / 20.0f;
  for (int32_t i = 0; i <= 20; ++i)
    for (int32_t j = 0; j <= 4; ++j) {
      const int32_t v = kScalpVertices + i * 5 + j;
      const float* uv = mesh_->GetTextureVertices()[v];
      EXPECT_FLOAT_EQ(uv[0], j / 4.0f) << i << "," << j;
      EXPECT_FLOAT_EQ(uv[1], i / 20.0f) << i << "," << j;
      // u = 0 at the press, 1 at the release; the root row (v = 1) a tenth
      // of a row below the surface, the tip row the rest of the length above.
      EXPECT_NEAR(Position(v)[0], 0.5f * j / 4.0f, 1e-3f);
      EXPECT_NEAR(Position(v)[1], length * (1.0f - i / 20.0f) - 0.1f * row, 2e-3f) << i;
      EXPECT_NEAR(Position(v)[2], 1.0f, 1e-3f);
    }
  for (int32_t p = kScalpPolygons; p < mesh_->GetPolygonCount(); ++p) {
    EXPECT_EQ(mesh_->GetPolygonMaterial(p), 1);
    ASSERT_EQ(mesh_->GetPolygonCornerCount(p), 4);
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_EQ(mesh_->GetPolygonCornerTextureVertex(p, c), mesh_->GetPolygonCornerVertex(p, c));
  }
  // The first quad: V(0, 0), V(0, 1), V(1, 1), V(1, 0).
  const int32_t first[4] = {0, 1, 6, 5};
  for (int32_t c = 0; c < 4; ++c)
    EXPECT_EQ(mesh_->GetPolygonCornerVertex(kScalpPolygons, c), kScalpVertices + first[c]);

  // The strand's root distances: 0 on the root row, 1 on the tip row,
  // growing from row to row.
  QTV_SimpleArray<float> distances;
  ASSERT_TRUE(GetRootDistanceMap(distances, *mesh_, true));
  for (int32_t i = 0; i <= 20; ++i)
    for (int32_t j = 0; j <= 4; ++j) {
      const float d = distances[kScalpVertices + i * 5 + j];
      if (i == 20) { EXPECT_NEAR(d, 0.0f, 1e-6f); }
      if (i == 0) { EXPECT_NEAR(d, 1.0f, 1e-6f); }
      if (i < 20) { EXPECT_GT(d, distances[kScalpVertices + (i + 1) * 5 + j]) << i; }
    }

  // A second strand takes the same material.
  const std::array<float, 3> further{-0.5f, 0.0f, 0.5f};
  ASSERT_TRUE(Grow({-1.0f, 0.0f, 0.5f}, &further));
  EXPECT_EQ(mesh_->GetMaterialContainer().GetMaterialListCount(), 2);
  EXPECT_EQ(mesh_->GetPolygonMaterial(mesh_->GetPolygonCount() - 1), 1);
}

TEST_F(HairStrandCreatorTest, PressesThatCreateNothing) {
  // Off the growth surface.
  AimAt(nullptr, {0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(creator_->OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  EXPECT_FALSE(creator_->dragging);
  EXPECT_EQ(Warnings().back(), "Could not find a hair growth material here");
  // A release without a drag in drag mode.
  ASSERT_TRUE(Grow({0.0f, 0.0f, 1.0f}, nullptr));
  EXPECT_EQ(Warnings().back(), "Strand with is too small. Please click and drag to define the strand width");
  EXPECT_EQ(mesh_->GetVertexCount(), kScalpVertices);
  EXPECT_EQ(mesh_->GetPolygonCount(), kScalpPolygons);
  EXPECT_TRUE(undo_.steps.empty());
}

TEST_F(HairStrandCreatorTest, FixedWidthWithoutDragOnAnUpwardNormalStillHasItsWidth) {
  creator_->width = 0.1f;
  ASSERT_TRUE(Grow({0.0f, 0.0f, 1.0f}, nullptr));
  ASSERT_EQ(mesh_->GetVertexCount(), kScalpVertices + 105);
  // The width runs along normal x (1, 0, 0): the z axis, centred on the press.
  const float* rootStart = Position(kScalpVertices + 20 * 5);
  const float* rootEnd = Position(kScalpVertices + 20 * 5 + 4);
  EXPECT_NEAR(std::fabs(rootStart[2] - rootEnd[2]), 0.1f * kSurfaceSize, 1e-3f);
  EXPECT_NEAR((rootStart[2] + rootEnd[2]) * 0.5f, 1.0f, 1e-4f);
  for (int32_t p = kScalpPolygons; p < mesh_->GetPolygonCount(); ++p) {
    const float* a = Position(mesh_->GetPolygonCornerVertex(p, 0));
    const float* b = Position(mesh_->GetPolygonCornerVertex(p, 1));
    EXPECT_GT(std::fabs(a[2] - b[2]), 1e-3f) << "quad " << p << " has an edge across the strand";
  }
}

TEST_F(HairStrandCreatorTest, SymmetricStrandGetsATwinMirroredAboutThePlaneAtTheOffset) {
  symmetry_.symmetricMesh = mesh_;
  mesh_->GetSymmetryContainer().symmetryAxis = 0;
  mesh_->GetSymmetryContainer().symmetryOffset = 0.5f;
  const std::array<float, 3> to{-0.3f, 0.0f, 1.0f};
  ASSERT_TRUE(Grow({0.2f, 0.0f, 1.0f}, &to, 2));

  ASSERT_EQ(mesh_->GetVertexCount(), kScalpVertices + 210);
  ASSERT_EQ(mesh_->GetPolygonCount(), kScalpPolygons + 160);
  ASSERT_EQ(undo_.steps.size(), 2u);
  for (const auto& step : undo_.steps) EXPECT_EQ(step, (TestUndoManager::Step{"Scalp", 1017, "Hair Strand Creation"}));
  for (int32_t k = 0; k < 105; ++k) {
    const float* strand = Position(kScalpVertices + k);
    const float* twin = Position(kScalpVertices + 105 + k);
    EXPECT_NEAR(twin[0], 1.0f - strand[0], 1e-4f) << k;
    EXPECT_NEAR(twin[1], strand[1], 1e-4f) << k;
    EXPECT_NEAR(twin[2], strand[2], 1e-4f) << k;
  }
}

TEST_F(HairStrandCreatorTest, WithSymmetryOnlyPressesOnTheMainSideOfThePlaneAtTheOffsetStartADrag) {
  symmetry_.symmetricMesh = mesh_;
  mesh_->GetSymmetryContainer().symmetryAxis = 0;
  // Polygon 2 spans x 0..1 and polygon 3 x 1..2 (centres 0.5 and 1.5).
  struct Case {
    float offset;
    int32_t polygon;
    bool accepted;
  } cases[] = {{0.0f, 2, false}, {0.5f, 2, true}, {0.5f, 3, false}, {2.0f, 3, true}};
  for (const Case& c : cases) {
    mesh_->GetSymmetryContainer().symmetryOffset = c.offset;
    Warnings().clear();
    AimAt(mesh_, {0.0f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f}, c.polygon);
    EXPECT_EQ(creator_->OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f), c.accepted) << c.offset << " " << c.polygon;
    EXPECT_EQ(creator_->dragging, c.accepted);
    if (!c.accepted) {
      ASSERT_FALSE(Warnings().empty());
      EXPECT_EQ(Warnings().back(), "Please click on the main symmetric side to create the hair strands.");
    }
  }
}

TEST_F(HairStrandCreatorTest, CurrentStrandMaterialIsFoundMadeCurrentOrCreatedWithAFreeName) {
  QTV_MeshMaterialContainer& materials = mesh_->GetMaterialContainer();
  auto* taken = new QTV_Material;
  taken->SetName("%s", "hairstrands-1");
  materials.AppendMaterial(taken);
  EXPECT_EQ(QTV_HairStrandCreator::GetCurrentStrandMaterial(mesh_, false), -1);
  EXPECT_EQ(QTV_HairStrandCreator::GetCurrentStrandMaterial(mesh_, true), 2);
  EXPECT_EQ(std::string(materials.GetMaterialAt(2)->GetName().c_str()), "HairStrands-2");

  // A strand material that is not current is made current.
  materials.GetMaterialAt(2)->RemoveCustomProperty("hair/isCurrentHairStrand");
  EXPECT_EQ(QTV_HairStrandCreator::GetCurrentStrandMaterial(mesh_, true), 2);
  EXPECT_EQ(Warnings().back(), "Setting the material 'HairStrands-2' for current hair strand");
  EXPECT_EQ(materials.GetMaterialListCount(), 3);
}

TEST(HairStrandWidthDirection, IsTheDragAcrossTheNormalElseACrossProductWithAnAxis) {
  struct Case {
    std::array<float, 3> from, to, normal, expected;
  } cases[] = {
      {{0, 0, 0}, {2, 1, 0}, {0, 1, 0}, {1, 0, 0}},   // the part across the normal
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 0}},  // normal x (0, 1, 0)
      {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},  // along y: normal x (1, 0, 0)
      {{0, 0, 0}, {0, 0, 0}, {0, -1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    float direction[3];
    QTV_HairStrandCreator::GetWidthDirection(direction, c.from.data(), c.to.data(), c.normal.data());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(direction[k], c.expected[k], 1e-3f) << k;
  }
}

}  // namespace
