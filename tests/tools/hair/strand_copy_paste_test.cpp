// Strand Copy and Strand Paste on a scalp with one strand: what the copy
// keeps (the roots' height 0 without a growth point in reach), the blended
// rotation, the refused presses and releases, the paste and its preview
// outline (symmetric about the plane at the symmetry offset when symmetry is
// on for that mesh, morph deltas along, no texture vertex added), the stale
// buffer after a deletion or an undone paste, and the paster's rows.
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

// A second object: a small scalp at the origin, one strand whose roots float
// 0.3 over it and one far off (x = 10), beyond the growth locator's reach of
// half the object's diagonal.
TEST_F(StrandCopyPasteTest, RootsWithoutAGrowthPointInReachArePastedOnTheSurface) {
  using B = QTV_StrandCopyBuffer;
  HairMeshData hair;
  hair.AddScalp(0.0f, 0.0f, 0.0f, 0.5f);
  const int nearRoots = hair.AddStrand(0.1f, 0.3f, 0.2f);
  const int farRoots = hair.AddStrand(10.0f, 0.0f, 0.0f);
  QTV_Object* other = AddHair("Far", hair);
  QTV_Mesh* mesh = other->GetMesh();
  mesh->CalculateBounds();
  mesh->CalculateNormals(false);

  SetRange(other, nearRoots, kStrandVertices, 1.0f);
  B::CopyStrand(*copier_);
  ASSERT_EQ(B::sourceMeshId, mesh->GetID());
  EXPECT_GT(B::rootDepth, 0.2f) << "the near strand's roots float over the scalp";

  SetRange(other, nearRoots, kStrandVertices, 0.0f);
  SetRange(other, farRoots, kStrandVertices, 1.0f);
  B::CopyStrand(*copier_);
  ASSERT_EQ(B::sourceMeshId, mesh->GetID());
  EXPECT_NEAR(B::rootAverage[0], 10.2f, 1e-4f);
  EXPECT_EQ(B::rootDepth, 0.0f);

  // The paste puts the root row's mean on the picked point.
  B::pickedMeshId = mesh->GetID();
  const float point[3] = {0.25f, 0.0f, 0.25f}, up[3] = {0.0f, 1.0f, 0.0f};
  std::copy(point, point + 3, B::pickedPoint);
  std::copy(up, up + 3, B::pickedNormal);
  ASSERT_TRUE(paster_->UpdatePlacement(TestViewport(0), 0.0f, 0.0f, true));
  const int32_t v0 = mesh->GetVertexCount();
  ASSERT_TRUE(paster_->PasteOntoGrowthSurface());
  ASSERT_EQ(mesh->GetVertexCount(), v0 + kStrandVertices);
  float mean[3] = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 5; ++k)
    for (int e = 0; e < 3; ++e) mean[e] += mesh->GetBasePositions()[v0 + k][e] / 5.0f;
  for (int e = 0; e < 3; ++e) EXPECT_NEAR(mean[e], point[e], 1e-4f) << e;
}

// A coarse scalp: one quad of side 2 whose growth vertices, its corners,
// lie more than a unit to the side of the roots. The copy keeps the roots'
// height along the surface normal, not their distance from those corners,
// and the paste puts the root row that high over the picked point.
TEST_F(StrandCopyPasteTest, RootsOverACoarseScalpKeepTheirHeightAlongTheNormal) {
  using B = QTV_StrandCopyBuffer;
  const struct {
    float x, height;
  } cases[] = {{0.6f, 0.0f}, {0.2f, 0.0f}, {0.6f, 0.3f}, {0.4f, 0.05f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "roots at x " << c.x << ", height " << c.height);
    HairMeshData hair;
    hair.AddScalp(0.0f, 0.0f, 0.0f, 2.0f);
    const int roots = hair.AddStrand(c.x, c.height, 1.0f);
    QTV_Object* other = AddHair("Coarse", hair);
    QTV_Mesh* mesh = other->GetMesh();
    mesh->CalculateBounds();
    mesh->CalculateNormals(false);
    SetRange(other, roots, kStrandVertices, 1.0f);
    B::CopyStrand(*copier_);
    ASSERT_EQ(B::sourceMeshId, mesh->GetID());
    EXPECT_NEAR(B::rootDepth, c.height, 1e-4f);

    B::pickedMeshId = mesh->GetID();
    const float point[3] = {1.2f, 0.0f, 0.7f}, up[3] = {0.0f, 1.0f, 0.0f};
    std::copy(point, point + 3, B::pickedPoint);
    std::copy(up, up + 3, B::pickedNormal);
    ASSERT_TRUE(paster_->UpdatePlacement(TestViewport(0), 0.0f, 0.0f, true));
    const int32_t v0 = mesh->GetVertexCount();
    ASSERT_TRUE(paster_->PasteOntoGrowthSurface());
    ASSERT_EQ(mesh->GetVertexCount(), v0 + kStrandVertices);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(mesh->GetBasePositions()[v0 + k][1], c.height, 1e-4f) << "root " << k;
    SetRange(other, roots, kStrandVertices, 0.0f);
    B::Clear();
  }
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

// The preview draws what the paste would make: the copy at the placement and,
// only while symmetry is on for the copied strand's own mesh, its twin
// mirrored about the plane at the symmetry offset.
TEST_F(StrandCopyPasteTest, PreviewOutlineMirrorsAboutTheOffsetPlaneOnlyForASymmetricMesh) {
  QTV_Object* other = AddHair("Other", [] {
    HairMeshData hair;
    hair.AddScalp(5.0f, 0.0f, 0.0f, 1.0f);
    return hair;
  }());
  Copy();
  mesh_->GetSymmetryContainer().symmetryAxis = 0;
  mesh_->GetSymmetryContainer().symmetryOffset = 0.5f;
  PlaceAt(0.2f, 0.5f);
  const size_t outlineFloats = static_cast<size_t>(kStrandPolygons) * 4 * 2 * 3;
  const float* offset = QTV_StrandCopyBuffer::offset;

  struct Case {
    const char* what;
    QTV_Mesh* symmetric;
    int32_t outlines;
  } cases[] = {{"symmetry off", nullptr, 1}, {"symmetry on for another mesh", other->GetMesh(), 1},
               {"symmetry on for this mesh", mesh_, 2}};
  for (const Case& c : cases) {
    ObjectTestManagers::Of<TestSymmetryManager>().symmetricMesh = c.symmetric;
    std::vector<float> ends;
    ASSERT_EQ(paster_->BuildPreviewOutline(ends), c.outlines) << c.what;
    ASSERT_EQ(ends.size(), outlineFloats * c.outlines) << c.what;
    // The first outline: each polygon's edges, the copy moved by the offset.
    for (int q = 0; q < kStrandPolygons; ++q) {
      const int32_t polygon = QTV_StrandCopyBuffer::polygons[q];
      for (int k = 0; k < 4; ++k) {
        const float* start = ends.data() + 24 * q + 6 * k;
        const float* source = Position(mesh_->GetPolygonCornerVertex(polygon, k));
        for (int e = 0; e < 3; ++e) ASSERT_NEAR(start[e], source[e] + offset[e], 1e-5f) << c.what << " " << q;
      }
    }
    if (c.outlines < 2) continue;
    for (size_t i = 0; i < outlineFloats; i += 3) {
      const float* copy = ends.data() + i;
      const float* twin = ends.data() + outlineFloats + i;
      EXPECT_NEAR(twin[0], 2.0f * 0.5f - copy[0], 1e-5f) << i;
      EXPECT_NEAR(twin[1], copy[1], 1e-5f) << i;
      EXPECT_NEAR(twin[2], copy[2], 1e-5f) << i;
    }
  }

  // Off the source object no outline shows.
  QTV_StrandCopyBuffer::pickedMeshId = other->GetMesh()->GetID();
  std::vector<float> ends = {1.0f};
  EXPECT_EQ(paster_->BuildPreviewOutline(ends), 0);
  EXPECT_TRUE(ends.empty());
}

TEST_F(StrandCopyPasteTest, SymmetryOnForAnotherMeshPastesNoTwin) {
  QTV_Object* other = AddHair("Other", [] {
    HairMeshData hair;
    hair.AddScalp(5.0f, 0.0f, 0.0f, 1.0f);
    return hair;
  }());
  Copy();
  ObjectTestManagers::Of<TestSymmetryManager>().symmetricMesh = other->GetMesh();
  mesh_->GetSymmetryContainer().symmetryAxis = 0;
  PlaceAt(1.5f, 0.5f);
  const int32_t v0 = mesh_->GetVertexCount(), p0 = mesh_->GetPolygonCount();
  ASSERT_TRUE(paster_->PasteOntoGrowthSurface());
  EXPECT_EQ(mesh_->GetVertexCount(), v0 + kStrandVertices);
  EXPECT_EQ(mesh_->GetPolygonCount(), p0 + kStrandPolygons);
  EXPECT_EQ(other->GetMesh()->GetVertexCount(), 4);
}

// Undoing a paste takes the mesh back to its counts before it (as the undo
// of a count change does). A buffer copied before the paste still fits and
// pastes; one copied from the pasted strand no longer does, and its paste
// changes nothing.
TEST_F(StrandCopyPasteTest, PasteAfterThePastedSourceWasUndoneChangesNothing) {
  const int32_t v0 = mesh_->GetVertexCount(), p0 = mesh_->GetPolygonCount();
  auto undoPaste = [&] {
    mesh_->SetPolygonCount(p0);
    mesh_->SetVertexCount(v0);
    mesh_->AfterRawBuild();
  };
  for (bool copyThePastedStrand : {false, true}) {
    SCOPED_TRACE(copyThePastedStrand ? "the pasted strand copied" : "the first strand copied");
    Copy();
    PlaceAt(1.5f, 0.5f);
    ASSERT_TRUE(paster_->PasteOntoGrowthSurface());
    ASSERT_EQ(mesh_->GetVertexCount(), v0 + kStrandVertices);
    if (copyThePastedStrand) {
      SetRange(object_, first_, kStrandVertices, 0.0f);
      SetRange(object_, v0, kStrandVertices, 1.0f);
      QTV_StrandCopyBuffer::CopyStrand(*copier_);
      ASSERT_EQ(QTV_StrandCopyBuffer::vertices.front(), v0);
      PlaceAt(0.5f, 1.5f);
    }
    undoPaste();
    Undo().steps.clear();
    Warnings().clear();
    if (!copyThePastedStrand) {
      EXPECT_TRUE(paster_->PasteOntoGrowthSurface());
      EXPECT_EQ(mesh_->GetVertexCount(), v0 + kStrandVertices);
      EXPECT_EQ(Undo().steps.size(), 1u);
      undoPaste();
      continue;
    }
    EXPECT_FALSE(paster_->PasteOntoGrowthSurface());
    ASSERT_FALSE(Warnings().empty());
    EXPECT_EQ(Warnings().back(), "The copied hair strand no longer matches its object. Please copy it again.");
    EXPECT_EQ(mesh_->GetVertexCount(), v0);
    EXPECT_EQ(mesh_->GetPolygonCount(), p0);
    EXPECT_TRUE(Undo().steps.empty());
    std::vector<float> ends;
    EXPECT_EQ(paster_->BuildPreviewOutline(ends), 0) << "no outline of a stale copy";
  }
}

// After the undone paste a new strand of the same size takes the copied
// indices (as the creator's would): its polygons name the same vertex
// indices, but they are not the copied strand.
TEST_F(StrandCopyPasteTest, PasteAfterAnotherStrandTookTheCopiedIndicesChangesNothing) {
  const int32_t v0 = mesh_->GetVertexCount(), p0 = mesh_->GetPolygonCount();
  Copy();
  PlaceAt(1.5f, 0.5f);
  ASSERT_TRUE(paster_->PasteOntoGrowthSurface());
  SetRange(object_, first_, kStrandVertices, 0.0f);
  SetRange(object_, v0, kStrandVertices, 1.0f);
  QTV_StrandCopyBuffer::CopyStrand(*copier_);
  ASSERT_EQ(QTV_StrandCopyBuffer::vertices.front(), v0);
  // The paste undone, then the new strand: the first strand's polygons on
  // new vertices, a little aside.
  mesh_->SetPolygonCount(p0);
  mesh_->SetVertexCount(v0);
  mesh_->SetVertexCount(v0 + kStrandVertices);
  mesh_->SetPolygonCount(p0 + kStrandPolygons);
  for (int k = 0; k < kStrandVertices; ++k) {
    float* p = mesh_->GetBasePositions()[v0 + k];
    const float* source = mesh_->GetBasePositions()[first_ + k];
    p[0] = source[0] + 0.3f;
    p[1] = source[1];
    p[2] = source[2] + 0.4f;
  }
  for (int q = 0; q < kStrandPolygons; ++q) {
    QTV_Polygon* polygon = mesh_->GetPolygon(p0 + q);
    polygon->CopyFrom(*mesh_->GetPolygon(p0 - kStrandPolygons + q));
    for (int32_t c = 0; c < polygon->cornerCount; ++c) polygon->corners[c].vertex += v0 - first_;
  }
  mesh_->AfterRawBuild();
  PlaceAt(0.5f, 1.5f);
  Undo().steps.clear();
  Warnings().clear();
  EXPECT_FALSE(paster_->PasteOntoGrowthSurface());
  ASSERT_FALSE(Warnings().empty());
  EXPECT_EQ(Warnings().back(), "The copied hair strand no longer matches its object. Please copy it again.");
  EXPECT_EQ(mesh_->GetVertexCount(), v0 + kStrandVertices);
  EXPECT_EQ(mesh_->GetPolygonCount(), p0 + kStrandPolygons);
  EXPECT_TRUE(Undo().steps.empty());

  // Copied again, the new strand pastes.
  SetRange(object_, v0, kStrandVertices, 1.0f);
  QTV_StrandCopyBuffer::CopyStrand(*copier_);
  PlaceAt(0.5f, 1.5f);
  EXPECT_TRUE(paster_->PasteOntoGrowthSurface());
  EXPECT_EQ(mesh_->GetVertexCount(), v0 + 2 * kStrandVertices);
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
