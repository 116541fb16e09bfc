// Strand Copy and Strand Paste on a scalp with one strand: what the copy
// keeps, the blended rotation, the refused presses and releases, the paste
// (symmetric about the plane at the symmetry offset, morph deltas along, no
// texture vertex added), the stale buffer and the paster's rows.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/QTV_Parameter.h"
#include "hair/QTV_StrandCopyBuffer.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "tools/hair/hair_tools_scene.h"

namespace {

constexpr int kStrandVertices = 105, kStrandPolygons = 80;

class StrandCopyPasteTest : public HairToolsTest {
 protected:
  void SetUp() override {
    HairToolsTest::SetUp();
    if (HasFatalFailure()) return;
    QTV_StrandCopyBuffer::Clear();
    HairMeshData hair;
    hair.AddScalp(0.0f, 0.0f, 0.0f, 2.0f);
    first_ = hair.AddStrand(0.6f, 0.0f, 1.0f);
    object_ = AddHair("Head", hair);
    mesh_ = object_->GetMesh();
    copier_ = std::make_unique<QTV_HairStrandCopier>();
    paster_ = std::make_unique<QTV_HairStrandPaster>();
  }
  void TearDown() override {
    QTV_StrandCopyBuffer::Clear();
    copier_.reset();
    paster_.reset();
    HairToolsTest::TearDown();
  }
  // The strand selected and copied.
  void Copy() {
    SetRange(object_, first_, kStrandVertices, 1.0f);
    QTV_StrandCopyBuffer::CopyStrand(*copier_);
  }
  // The placement a hover at the scalp point with an upward normal leaves.
  void PlaceAt(float x, float z) {
    using B = QTV_StrandCopyBuffer;
    B::pickedMeshId = mesh_->GetID();
    const float point[3] = {x, 0.0f, z}, up[3] = {0.0f, 1.0f, 0.0f};
    std::copy(point, point + 3, B::pickedPoint);
    std::copy(up, up + 3, B::pickedNormal);
    paster_->UpdatePlacement(TestViewport(0), 0.0f, 0.0f, true);
  }
  const float* Position(int v) { return mesh_->GetBasePositions()[v]; }

  int first_ = 0;
  QTV_Object* object_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
  std::unique_ptr<QTV_HairStrandCopier> copier_;
  std::unique_ptr<QTV_HairStrandPaster> paster_;
};

TEST_F(StrandCopyPasteTest, CopyKeepsTheStrandItsRootsAndTheirHeightOverTheSurface) {
  Copy();
  using B = QTV_StrandCopyBuffer;
  EXPECT_EQ(B::sourceMeshId, mesh_->GetID());
  EXPECT_EQ(B::vertices.size(), static_cast<size_t>(kStrandVertices));
  EXPECT_EQ(B::polygons.size(), static_cast<size_t>(kStrandPolygons));
  EXPECT_EQ(B::elements.size(), 1u);
  ASSERT_NE(B::growthLocator, nullptr);
  // The root row: x 0.6 .. 1.0 at y 0, z 1.
  EXPECT_NEAR(B::rootAverage[0], 0.8f, 1e-5f);
  EXPECT_NEAR(B::rootAverage[1], 0.0f, 1e-5f);
  EXPECT_NEAR(B::firstRoot[0], 0.6f, 1e-5f);
  EXPECT_NEAR(B::lastRoot[0], 1.0f, 1e-5f);
  EXPECT_TRUE(std::isfinite(B::rootDepth));

  // Nothing selected: the copy asks for a strand.
  SetRange(object_, first_, kStrandVertices, 0.0f);
  QTV_StrandCopyBuffer::CopyStrand(*copier_);
  EXPECT_EQ(Warnings().back(), "Please select a hair strand to copy");
  EXPECT_EQ(B::sourceMeshId, 0u);
}

TEST(StrandCopyBufferRotation, BlendsFromTheRootsTowardTheTips) {
  // A half turn about the y axis: (1, 0, 0) -> (-1, 0, 0).
  const float turn[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  struct Case {
    float blending, distance, share;
  } cases[] = {{0.2f, 0.0f, 1.0f},  {0.2f, 0.2f, 0.25f}, {0.2f, 0.4f, 0.0f},  {0.2f, 1.0f, 0.0f},
               {0.2f, -1.0f, 1.0f}, {0.5f, 1.0f, 0.0f},  {1.0f, 0.7f, 1.0f},  {0.75f, 1.0f, 0.5f}};
  const float saved = QTV_StrandCopyBuffer::rotationBlending;
  for (const Case& c : cases) {
    QTV_StrandCopyBuffer::rotationBlending = c.blending;
    float p[3] = {1.0f, 0.0f, 0.0f};
    QTV_StrandCopyBuffer::ApplyBlendedRotation(p, 0, &c.distance, turn);
    EXPECT_NEAR(p[0], 1.0f - 2.0f * c.share, 1e-6f) << c.blending << " " << c.distance;
  }
  QTV_StrandCopyBuffer::rotationBlending = saved;
}

TEST_F(StrandCopyPasteTest, PressOffTheGrowthSurfaceThenReleaseChangeNothing) {
  Copy();
  const int32_t vertices = mesh_->GetVertexCount(), polygons = mesh_->GetPolygonCount();
  Viewports().pickedMesh = nullptr;
  EXPECT_TRUE(paster_->OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(Warnings().back(), "Could not find a hair growth material here");
  EXPECT_FALSE(paster_->OnMouse(TestViewport(0), 0, 1, 0.0f, 0.0f));
  EXPECT_EQ(Warnings().back(), "Source and destination hair strands must be on the same object");
  EXPECT_EQ(mesh_->GetVertexCount(), vertices);
  EXPECT_EQ(mesh_->GetPolygonCount(), polygons);

  QTV_StrandCopyBuffer::Clear();
  EXPECT_FALSE(paster_->PasteOntoGrowthSurface());
  EXPECT_EQ(Warnings().back(), "Please copy a hair strand first");
}

TEST_F(StrandCopyPasteTest, SymmetricPasteAddsAMirroredTwinAboutThePlaneAtTheOffset) {
  // A morph whose deltas the pasted strands carry along.
  QTV_MeshMorphContainer& morphs = mesh_->GetMorphContainer();
  QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
  morphs.BeginUsingMorph(morph);
  for (int k = 0; k < kStrandVertices; ++k) {
    float* d = morph->GetVertex(first_ + k);
    d[0] = 0.01f * (k % 5);
    d[1] = 0.02f;
    d[2] = -0.01f;
  }
  morphs.EndUsingMorph(morph);
  Copy();
  const int32_t v0 = mesh_->GetVertexCount(), p0 = mesh_->GetPolygonCount(), t0 = mesh_->GetTextureVertexCount();
  ObjectTestManagers::Of<TestSymmetryManager>().symmetricMesh = mesh_;
  mesh_->GetSymmetryContainer().symmetryAxis = 0;
  mesh_->GetSymmetryContainer().symmetryOffset = 0.5f;
  PlaceAt(0.2f, 0.5f);
  Undo().steps.clear();
  ASSERT_TRUE(paster_->PasteOntoGrowthSurface());

  ASSERT_EQ(mesh_->GetVertexCount(), v0 + 2 * kStrandVertices);
  ASSERT_EQ(mesh_->GetPolygonCount(), p0 + 2 * kStrandPolygons);
  EXPECT_EQ(mesh_->GetTextureVertexCount(), t0) << "the pasted polygons share the strand's texture vertices";
  ASSERT_EQ(Undo().steps.size(), 1u);
  EXPECT_EQ(Undo().steps[0], (TestUndoManager::Step{"Head", 1017, "Hair Strand Creation"}));
  // Unturned, the copy is the strand moved by the offset; the twin mirrors it
  // about x = 0.5.
  const float* offset = QTV_StrandCopyBuffer::offset;
  for (int k = 0; k < kStrandVertices; ++k) {
    const float* source = Position(first_ + k);
    const float* copy = Position(v0 + k);
    const float* twin = Position(v0 + kStrandVertices + k);
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(copy[e], source[e] + offset[e], 1e-5f) << k;
    EXPECT_NEAR(twin[0], 1.0f - copy[0], 1e-5f) << k;
    EXPECT_NEAR(twin[1], copy[1], 1e-5f) << k;
    EXPECT_NEAR(twin[2], copy[2], 1e-5f) << k;
  }
  for (int q = 0; q < kStrandPolygons; ++q) {
    const int32_t copy = p0 + q, twin = p0 + kStrandPolygons + q;
    ASSERT_EQ(mesh_->GetPolygonCornerCount(twin), 4);
    EXPECT_EQ(mesh_->GetPolygonMaterial(copy), kStrandMaterial);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(mesh_->GetPolygonCornerVertex(twin, c), mesh_->GetPolygonCornerVertex(copy, 3 - c) + kStrandVertices);
      EXPECT_LT(mesh_->GetPolygonCornerTextureVertex(copy, c), t0);
    }
  }
  morphs.BeginUsingMorph(morph);
  for (int k = 0; k < kStrandVertices; ++k) {
    const float* source = morph->GetVertex(first_ + k);
    const float* twin = morph->GetVertex(v0 + kStrandVertices + k);
    EXPECT_NEAR(morph->GetVertex(v0 + k)[0], source[0], 1e-6f);
    EXPECT_NEAR(twin[0], -source[0], 1e-6f);
    EXPECT_NEAR(twin[1], source[1], 1e-6f);
  }
  morphs.EndUsingMorph(morph);

  // The buffer still names the copied strand: a second paste adds another pair.
  ASSERT_TRUE(paster_->PasteOntoGrowthSurface());
  EXPECT_EQ(mesh_->GetVertexCount(), v0 + 4 * kStrandVertices);
}

TEST_F(StrandCopyPasteTest, PasteAfterTheStrandWasDeletedChangesNothing) {
  Copy();
  PlaceAt(1.5f, 0.5f);
  // The strand goes (it was built last): the copied indices name nothing now.
  const int32_t vertices = mesh_->GetVertexCount() - kStrandVertices;
  const int32_t polygons = mesh_->GetPolygonCount() - kStrandPolygons;
  mesh_->SetPolygonCount(polygons);
  mesh_->SetVertexCount(vertices);
  mesh_->AfterRawBuild();
  Undo().steps.clear();
  EXPECT_FALSE(paster_->PasteOntoGrowthSurface());
  EXPECT_EQ(Warnings().back(), "The copied hair strand no longer matches its object. Please copy it again.");
  EXPECT_EQ(mesh_->GetVertexCount(), vertices);
  EXPECT_EQ(mesh_->GetPolygonCount(), polygons);
  EXPECT_TRUE(Undo().steps.empty());
}

TEST_F(StrandCopyPasteTest, PasterRowsAndResetRotation) {
  paster_->ClearParameters();
  paster_->AddToolParameters();
  std::vector<std::string> labels;
  for (QTV_Parameter* row : paster_->GetParameters()) labels.push_back(row->GetName().c_str());
  EXPECT_EQ(labels, (std::vector<std::string>{"Rotation Blending", "Paste Using Corners", "Swap Corner Point",
                                              "Reset Rotation"}));
  QTV_Parameter* swap = paster_->GetParameters()[2];
  EXPECT_FALSE(swap->enabled);
  EXPECT_EQ(swap->GetCustomPropertyInt("tool/parameter/indent"), 1);

  QTV_StrandCopyBuffer::committedAngle = QTV_StrandCopyBuffer::currentAngle = 30.0f;
  QTV_Parameter* reset = paster_->GetParameters()[3];
  QTVEvent event;
  event.InitWithCallback(nullptr, static_cast<int32_t>(reset->GetID()), 0);
  EXPECT_TRUE(QTV_HairStrandPaster::ResetRotation(event));
  EXPECT_EQ(QTV_StrandCopyBuffer::committedAngle, 0.0f);
  EXPECT_EQ(QTV_StrandCopyBuffer::currentAngle, 0.0f);
}

}  // namespace
