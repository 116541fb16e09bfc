// The chisel stroke pipeline on grid objects: morph checks, undo steps,
// symmetry, axis locks, the post steps, the octree refresh and deltas of
// transformed objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "chisels/QTV_Chisel.h"
#include "mesh/QTV_Mesh.h"
#include "threads/QTV_ThreadCruncher.h"
#include "model/mesh/mesh_fixture.h"
#include "tools/chisels/chisel_scene.h"

namespace {

using namespace chisel_test;
using Step = TestUndoManager::Step;
namespace AL = QTV_AffectedList;

class ChiselPipeline : public ChiselScene {
 protected:
  Driven<QTV_BulgeChisel> bulge_;
};

// Applies the forward transform of the mesh to base + delta of every vertex
// and compares with the shown positions.
void ExpectDeltasResolveToPositions(QTV_Mesh* mesh, const std::vector<float>& deltas, float tolerance) {
  const float* f = mesh->GetTransformContainer().forward;
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    const float* b = mesh->GetBasePositions()[v];
    const float m[3] = {b[0] + deltas[3 * v], b[1] + deltas[3 * v + 1], b[2] + deltas[3 * v + 2]};
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(f[k] * m[0] + f[4 + k] * m[1] + f[8 + k] * m[2] + f[12 + k], mesh->GetDisplayedPositions()[v][k],
                  tolerance)
          << "vertex " << v << " axis " << k;
  }
}

}  // namespace

TEST_F(ChiselPipeline, AnswersAndFlags) {
  EXPECT_TRUE(bulge_.HasFlag(QTV_Tool::kSymmetry));
  EXPECT_TRUE(bulge_.HasFlag(QTV_Tool::kHiddenSurfaceRemoval));
  EXPECT_TRUE(bulge_.HasFlag(QTV_Tool::kAxisLocks));
  EXPECT_FALSE(bulge_.AllowsPerVertexCulling());
  EXPECT_TRUE(bulge_.KeepsStrokeWithShift());
  EXPECT_TRUE(bulge_.UsesVertexFactorInSmartMode());
  EXPECT_FALSE(bulge_.RecalculatesNormalsFirst());
  const int32_t expected[] = {0, 1, 2, 2, 2, 2};
  for (int32_t chosen = 0; chosen <= 5; ++chosen) {
    culling_.SetMethod(chosen);
    EXPECT_EQ(bulge_.GetHiddenSurfaceRemovalMethod(), expected[chosen]) << chosen;
  }
  EXPECT_FLOAT_EQ(bulge_.GetRigidness(), 0.5f);
  bulge_.SetRigidness(0.25f);
  EXPECT_EQ(*QTV_SharedRigidnessValue(), 0.25f);
  EXPECT_EQ(bulge_.RigidnessValue(), QTV_SharedRigidnessValue());
  EXPECT_EQ(bulge_.GetPostSmooth(), 0.0f);
  // The smoothing switches start off, on, on.
  EXPECT_FALSE(bulge_.preventSpreading);
  EXPECT_TRUE(bulge_.preventShrinking);
  EXPECT_TRUE(bulge_.reduceOpenEdgeShrinking);
}

TEST_F(ChiselPipeline, WithoutACurrentMorphUnionAPressAsksForOne) {
  QTV_Object* grid = AddGrid("Grid");
  bulge_.meshes = {grid->GetMesh()};
  const std::vector<float> before = Copy(grid->GetMesh()->GetDisplayedPositions());
  EXPECT_FALSE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(CountWarnings("Please choose a 'current' morph target."), 1);
  EXPECT_EQ(PumpEvents({eEventShowManagerPage}), std::vector<int32_t>{eEventShowManagerPage});
  EXPECT_FALSE(bulge_.OnMotion(nullptr, 0.1f, 0.0f));
  EXPECT_EQ(Copy(grid->GetMesh()->GetDisplayedPositions()), before);
  EXPECT_TRUE(undo_.steps.empty());
}

TEST_F(ChiselPipeline, OneUndoStepPerMeshAtTheFirstIterationAndBulgeAlongTheNormal) {
  QTV_Object* a = AddGrid("A");
  QTV_Object* b = AddGrid("B");
  MakeCurrentMorphs({a, b});
  bulge_.meshes = {a->GetMesh(), b->GetMesh()};
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.0f, 0.0f));
  EXPECT_EQ(undo_.steps, (std::vector<Step>{{"A", 1002, "Bulge Chisel"}, {"B", 1002, "Bulge Chisel"}}));
  EXPECT_TRUE(tools_->IsDeforming());

  // Four iterations of weight-1 vertices at the centre: 4 × 0.1 × R × strength, R = Size.
  QTV_Mesh* mesh = a->GetMesh();
  const std::vector<float> deltas = Deltas(mesh);
  EXPECT_NEAR(mesh->GetDisplayedPositions()[kCentre][2], 4 * 0.1f * 0.1f, 1e-5f);
  EXPECT_NEAR(deltas[3 * kCentre + 2], 4 * 0.1f * 0.1f, 1e-5f);
  EXPECT_EQ(mesh->GetDisplayedPositions()[VertexAt(0, 0)][2], 0.0f);
  ExpectDeltasResolveToPositions(mesh, deltas, 1e-6f);

  // The release finishes the touched meshes; a second press takes new steps.
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 1, 0.0f, 0.0f));
  EXPECT_FALSE(tools_->IsDeforming());
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.5f, 0.5f));
  EXPECT_EQ(undo_.steps.size(), 4u);
}

TEST_F(ChiselPipeline, MorphBelowFullStrengthIsRefusedOnceWithoutPostSteps) {
  QTV_Object* grid = AddGrid("Grid");
  MakeCurrentMorphs({grid}, 0.998f);
  QTV_Mesh* mesh = grid->GetMesh();
  bulge_.meshes = {mesh};
  *QTV_SharedPostSmoothValue() = 0.5f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  // A bumpy surface that the post steps would otherwise move.
  mesh->GetDisplayedPositions()[kCentre][2] = 0.3f;
  const std::vector<float> positions = Copy(mesh->GetDisplayedPositions());
  const std::vector<float> deltas = Deltas(mesh);
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.01f * i, 0.0f));
  EXPECT_EQ(CountWarnings("The current morph strength must be 100% before deforming it."), 1);
  EXPECT_EQ(Copy(mesh->GetDisplayedPositions()), positions);
  EXPECT_EQ(Deltas(mesh), deltas);
  EXPECT_EQ(undo_.steps.size(), 1u);  // the first iteration's step was taken
}

TEST_F(ChiselPipeline, AMeshOutsideTheUnionGetsItsMemberAsCurrentMorph) {
  QTV_Object* a = AddGrid("A");
  QTV_Object* b = AddGrid("B");
  MakeCurrentMorphs({a});
  bulge_.meshes = {a->GetMesh(), b->GetMesh()};
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_Morph* onB = b->GetMesh()->GetMorphContainer().GetCurrentMorph();
  ASSERT_NE(onB, nullptr);
  EXPECT_EQ(onB, morphs->GetUnionMorphOnMesh(b->GetMesh(), morphs->GetCurrentMorphUnion().Raw(), false).Raw());
  ExpectDeltasResolveToPositions(b->GetMesh(), Deltas(b->GetMesh()), 1e-6f);
  EXPECT_GT(b->GetMesh()->GetDisplayedPositions()[kCentre][2], 0.0f);
}

TEST_F(ChiselPipeline, AxisLocksStopEveryMoveButTheUndoStep) {
  QTV_Object* grid = AddGrid("Grid");
  MakeCurrentMorphs({grid});
  QTV_Mesh* mesh = grid->GetMesh();
  bulge_.meshes = {mesh};
  *QTV_SharedPostSmoothValue() = 1.0f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 1.0f;
  mesh->GetDisplayedPositions()[kCentre][2] = 0.3f;
  const std::vector<float> positions = Copy(mesh->GetDisplayedPositions());
  for (int axis = 0; axis < 3; ++axis) *tools_->LockSwitch(axis) = true;
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.05f, 0.0f));
  EXPECT_EQ(Copy(mesh->GetDisplayedPositions()), positions);
  for (float d : Deltas(mesh)) ASSERT_EQ(d, 0.0f);
  EXPECT_EQ(undo_.steps.size(), 1u);
}

TEST_F(ChiselPipeline, SymmetryMirrorsTheDisplacementsAndZeroesThePlane) {
  QTV_Object* grid = AddGrid("Grid");
  MakeCurrentMorphs({grid});
  QTV_Mesh* mesh = grid->GetMesh();
  MirrorAcrossX(mesh);

  Driven<QTV_BulgeChisel> round;
  round.BulgeType = QTV_BulgeChisel::kRound;
  round.meshes = {mesh};
  ASSERT_TRUE(round.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  const QTV_VertexMap3D& p = mesh->GetDisplayedPositions();
  const std::vector<float> deltas = Deltas(mesh);
  // The plane vertex: no x move; the others moved.
  EXPECT_EQ(deltas[3 * kCentre], 0.0f);
  EXPECT_NE(deltas[3 * kCentre + 2], 0.0f);
  const int right = VertexAt(11, 10), left = VertexAt(9, 10);
  ASSERT_NE(deltas[3 * right], 0.0f);
  EXPECT_FLOAT_EQ(deltas[3 * left], -deltas[3 * right]);
  EXPECT_FLOAT_EQ(deltas[3 * left + 1], deltas[3 * right + 1]);
  EXPECT_FLOAT_EQ(deltas[3 * left + 2], deltas[3 * right + 2]);
  EXPECT_NEAR(p[left][0], -p[right][0], 1e-6f);
}

TEST_F(ChiselPipeline, SmartStrokeWithShiftMovesMirroredVerticesOncePerIteration) {
  culling_.SetMethod(QTV_CULL_SMART);
  QTV_Object* grid = AddGrid("Grid");
  MakeCurrentMorphs({grid});
  QTV_Mesh* mesh = grid->GetMesh();
  MirrorAcrossX(mesh);
  bulge_.meshes = {mesh};
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  script_.SetKeyDown(QTV_Key::Shift, true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.0f, 0.0f));
  const std::vector<float> deltas = Deltas(mesh);
  for (int row = 0; row < kSide; ++row)
    for (int column = 11; column < kSide; ++column) {
      const int v = VertexAt(column, row), mirror = VertexAt(kSide - 1 - column, row);
      ASSERT_FLOAT_EQ(deltas[3 * mirror + 2], deltas[3 * v + 2]) << column << ", " << row;
    }
  EXPECT_GT(deltas[3 * VertexAt(11, 10) + 2], 0.0f);
  script_.SetKeyDown(QTV_Key::Shift, false);
}

TEST_F(ChiselPipeline, PostStepsKeepDeltasAndPositionsInStep) {
  QTV_Object* grid = AddGrid("Grid");
  MakeCurrentMorphs({grid});
  QTV_Mesh* mesh = grid->GetMesh();
  bulge_.meshes = {mesh};
  bulge_.SetSize(0.3f);
  *QTV_SharedPostSmoothValue() = 0.5f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.05f * i, 0.0f));
  ExpectDeltasResolveToPositions(mesh, Deltas(mesh), 1e-5f);
  EXPECT_GT(mesh->GetDisplayedPositions()[kCentre][2], 0.0f);
}

TEST_F(ChiselPipeline, TransformedObjectsDeltasResolveToTheShownPositions) {
  // Rotated 90° about z and scaled (2, 1, 1).
  QTV_Object* grid = AddGrid("Grid");
  MakeCurrentMorphs({grid});
  QTV_Mesh* mesh = grid->GetMesh();
  RotateAndStretch(mesh);
  ExpectDeltasResolveToPositions(mesh, Deltas(mesh), 1e-5f);
  bulge_.meshes = {mesh};
  *QTV_SharedPostSmoothValue() = 0.5f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;
  Driven<QTV_TouchupChisel> smudge;
  smudge.TouchupType = QTV_TouchupChisel::kSmudge;
  smudge.meshes = {mesh};
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.05f * i, 0.1f));
  ASSERT_TRUE(smudge.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(smudge.OnMotion(nullptr, 0.1f, 0.05f));
  ExpectDeltasResolveToPositions(mesh, Deltas(mesh), 1e-5f);
  EXPECT_NE(Deltas(mesh)[3 * kCentre + 2], 0.0f);
}

TEST_F(ChiselPipeline, OctreeNodesContainTheirMovedVertices) {
  QTV_Object* grid = AddGrid("Grid");
  MakeCurrentMorphs({grid});
  QTV_Mesh* mesh = grid->GetMesh();
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  octree.RefitBounds();
  ASSERT_TRUE(octree.IsBuilt());
  bulge_.meshes = {mesh};
  bulge_.SetSize(0.3f);
  bulge_.SetStrength(1.0f);
  ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.0f, 0.0f));
  const QTV_VertexMap3D& p = mesh->GetDisplayedPositions();
  for (int polygon = 0; polygon < mesh->GetPolygonCount(); ++polygon) {
    for (QTV_OctreeMeshContainer::Node* node = octree.GetPolygonLeaf(polygon); node; node = node->parent)
      for (int c = 0; c < mesh->GetPolygonCornerCount(polygon); ++c) {
        const float* q = p[mesh->GetPolygonCornerVertex(polygon, c)];
        for (int k = 0; k < 3; ++k) {
          ASSERT_LE(node->contentMin[k], q[k]) << polygon;
          ASSERT_GE(node->contentMax[k], q[k]) << polygon;
        }
      }
  }
}

// The press shades every corner with its vertex's normal for the stroke. On a
// grid of 129 × 129 vertices the stroke moves the same vertices by the same
// amounts whether the corners shared the vertex normals before (every edge
// smooth) or had hard-edge normals of their own, and afterwards every corner
// points at its vertex's normal in both.
TEST_F(ChiselPipeline, PressSharesTheCornerNormalsAndMovesTheSameVerticesEitherWay) {
  struct Case {
    const char* name;
    float smoothingAngle;  // 180: shared already; 30: an own array with hard edges
  };
  const Case cases[] = {{"shared", 180.0f}, {"hard edges", 30.0f}};
  constexpr int kBigSide = 129;
  std::vector<float> positions[2], deltas[2];
  std::vector<int32_t> affected[2];
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(cases[c].name);
    QTV_Object* grid = AddGrid(cases[c].name, kBigSide);
    QTV_Mesh* mesh = grid->GetMesh();
    // A ridge along x = 0 (a hard edge below 30 degrees), then the corner normals.
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
      float* p = mesh->GetDisplayedPositions()[v];
      p[2] = 0.8f * std::fabs(p[0]);
    }
    mesh->CalculateNormals(false);
    QTV_MeshDiscontinuousNormalsContainer& corners = mesh->GetDiscontinuousNormalsContainer();
    corners.SetMaxSmoothingAngle(cases[c].smoothingAngle);
    corners.ResetCornerNormals();
    corners.CalculateDiscontinuousNormals(false);
    ASSERT_EQ(corners.IsShared(), cases[c].smoothingAngle > 179.9f);
    MakeCurrentMorphs({grid});
    bulge_.meshes = {mesh};
    bulge_.SetSize(0.3f / bulge_.GetOverlayScale());
    ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 0, 0.1f, 0.0f));
    EXPECT_TRUE(corners.IsShared());
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int32_t k = 0; k < mesh->GetPolygonCornerCount(p); ++k)
        ASSERT_EQ(corners.GetCornerNormalIndex(p, k), mesh->GetPolygonCornerVertex(p, k)) << p << " " << k;
    for (int32_t i = 0; i < AL::Vertices().Count(); ++i) affected[c].push_back(AL::Vertices()[i].index);
    ASSERT_TRUE(bulge_.OnMotion(nullptr, 0.12f, 0.0f));
    positions[c] = Copy(mesh->GetDisplayedPositions());
    deltas[c] = Deltas(mesh);
    ASSERT_TRUE(bulge_.OnMouse(nullptr, 0, 1, 0.12f, 0.0f));
  }
  EXPECT_GT(affected[0].size(), 1000u);
  EXPECT_EQ(affected[1], affected[0]);
  EXPECT_EQ(positions[1], positions[0]);
  EXPECT_EQ(deltas[1], deltas[0]);
}

namespace {

// A chisel whose deform runs on this thread, entry after entry (the plain
// route): its commit is the commit's own, after the deform.
template <class Kind>
class PlainDeform : public Driven<Kind> {
 public:
  void RunDeformWorkers(QTV_Mesh* mesh, QTV_Viewport* viewport, float* deltas, float kindStrength) override {
    const AL::PointArray& list = AL::Vertices();
    const float* positions = mesh->GetDisplayedPositions().GetData();
    float* displacements = this->displacementMap.GetData();
    for (int32_t i = 0; i < list.Count(); ++i) {
      const int32_t v = list[i].index;
      const float w = list[i].weight;
      float out[3] = {0.0f, 0.0f, 0.0f};
      const int64_t at = static_cast<int64_t>(v) * 3;
      this->DeformVertex(mesh, viewport, v, this->strokeVectorB, w * kindStrength, out, positions + at, deltas + at, w);
      // A cached concavity goes stale around a moved vertex.
      if (mesh->GetConcaveContainer().IsEnabled()) mesh->GetConcaveContainer().InvalidateVertex(v);
      for (int k = 0; k < 3; ++k) displacements[at + k] = 0.0f + out[k];
    }
  }
};

// The processor count the cruncher reports meanwhile, on a pooled cruncher
// of at least that many slots.
using CruncherCount = QTV_TestCruncherThreads;

struct StrokeResult {
  std::vector<float> positions, deltas;
  std::vector<int32_t> listed;
  std::vector<float> weights;
};

// A bulge that declares its displacements to read only their own vertices:
// a long list's runs are deformed and committed without a wait between.
class DeclaredBulge : public Driven<QTV_BulgeChisel> {
 public:
  DeclaredBulge() { DeclareOwnVertexDeform(this); }
  bool RunsAlone() const { return DeformsOwnVertexOnly(); }
};

// An undeclared class derived from it displaces as it likes.
class DerivedFromDeclaredBulge : public DeclaredBulge {};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The affected list's entries and weights, as the motion left them.
void TakeList(StrokeResult& r) {
  for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
    r.listed.push_back(AL::Vertices()[i].index);
    r.weights.push_back(AL::Vertices()[i].weight);
  }
}

// Two strokes alike bit for bit (list, weights, positions and deltas), the
// second one having moved the grid.
void ExpectSameStrokes(const StrokeResult& a, const StrokeResult& b) {
  EXPECT_EQ(a.listed, b.listed);
  EXPECT_TRUE(SameBits(a.weights, b.weights));
  EXPECT_TRUE(SameBits(a.positions, b.positions));
  EXPECT_TRUE(SameBits(a.deltas, b.deltas));
  EXPECT_FALSE(std::all_of(b.deltas.begin(), b.deltas.end(), [](float d) { return d == 0.0f; }));
}

// NaN, infinite and negative zero coordinates at a few vertices inside the
// brush of a grid `side` vertices a row.
void PutOddPositions(QTV_Mesh* mesh, int side) {
  QTV_VertexMap3D& p = mesh->GetDisplayedPositions();
  p[50 * side + 60][2] = std::nanf("");
  p[40 * side + 55][2] = std::numeric_limits<float>::infinity();
  p[52 * side + 70][0] = -std::numeric_limits<float>::infinity();
  p[45 * side + 50][0] = -0.0f;
  p[47 * side + 65][2] = -0.0f;
}

}  // namespace

// A long list is deformed, mirrored and committed in one hand-out: the
// positions, the deltas and the list (the partners appended in list order)
// are those of the plain deform followed by the commit's own hand-out, bit
// for bit, with and without symmetry and axis locks, for a kind that reads
// only its vertex and one that reads its neighbours, with positions that
// are not numbers, infinite or -0, on one, four and eight threads; a bulge
// that declares its displacements its vertices' own (each run deformed and
// committed without a wait between) of every type likewise.
TEST_F(ChiselPipeline, LongListsDeformAndCommitInOneHandOutAsThePlainRoute) {
  constexpr int kBig = 101;
  struct Case {
    const char* name;
    bool touchup;    // the touch-up smooth reads the neighbours' positions
    bool symmetric;
    bool lockY;
    bool oddPositions;  // NaN, infinity and -0 among the positions
    int threads;
    bool declared;  // the bulge of the one hand-out declares its displacements
    int32_t bulgeType;
  };
  using B = QTV_BulgeChisel;
  const Case cases[] = {
      {"bulge", false, false, false, false, 4, false, B::kNormal},
      {"bulge mirrored", false, true, false, false, 4, false, B::kNormal},
      {"bulge mirrored 1", false, true, false, false, 1, false, B::kNormal},
      {"bulge mirrored 8", false, true, false, false, 8, false, B::kNormal},
      {"bulge locked", false, true, true, false, 8, false, B::kNormal},
      {"bulge odd", false, true, false, true, 4, false, B::kNormal},
      {"touchup", true, false, false, false, 8, false, B::kNormal},
      {"touchup mirrored", true, true, false, false, 4, false, B::kNormal},
      {"touchup odd", true, true, true, true, 8, false, B::kNormal},
      {"declared", false, false, false, false, 4, true, B::kNormal},
      {"declared mirrored", false, true, false, false, 4, true, B::kNormal},
      {"declared mirrored 1", false, true, false, false, 1, true, B::kNormal},
      {"declared mirrored 8", false, true, false, false, 8, true, B::kNormal},
      {"declared locked", false, true, true, false, 8, true, B::kNormal},
      {"declared odd", false, true, false, true, 4, true, B::kNormal},
      {"declared mushroom", false, true, false, false, 8, true, B::kMushroom},
      {"declared spike odd", false, true, true, true, 4, true, B::kSpike},
      {"declared round", false, true, false, false, 8, true, B::kRound},
      {"declared round plain", false, false, false, false, 4, true, B::kRound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CruncherCount threads(c.threads);
    StrokeResult results[2];
    for (int route = 0; route < 2; ++route) {
      QTV_Object* grid = AddGrid(route == 0 ? "Plain" : "Fused", kBig);
      MakeCurrentMorphs({grid});
      QTV_Mesh* mesh = grid->GetMesh();
      symmetry_.symmetricMesh = nullptr;
      if (c.symmetric) MirrorAcrossX(mesh, kBig);
      if (c.oddPositions) PutOddPositions(mesh, kBig);
      *tools_->LockSwitch(1) = c.lockY;
      std::unique_ptr<QTV_Chisel> chisel;
      if (c.touchup) {
        auto* t = route == 0 ? new PlainDeform<QTV_TouchupChisel> : new Driven<QTV_TouchupChisel>;
        t->TouchupType = QTV_TouchupChisel::kSmooth;
        t->meshes = {mesh};
        chisel.reset(t);
      } else {
        Driven<QTV_BulgeChisel>* b = nullptr;
        if (route == 0) {
          b = new PlainDeform<QTV_BulgeChisel>;
        } else if (c.declared) {
          auto* declared = new DeclaredBulge;
          EXPECT_TRUE(declared->RunsAlone());
          b = declared;
        } else {
          b = new Driven<QTV_BulgeChisel>;
        }
        b->meshes = {mesh};
        b->BulgeType = c.bulgeType;
        b->Sharpness = 0.7f;
        chisel.reset(b);
      }
      chisel->SetSize(0.6f);
      chisel->SetStrength(1.0f);
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 0, 0.1f, 0.0f));
      ASSERT_GE(AL::Vertices().Count(), 4096);
      ASSERT_TRUE(chisel->OnMotion(nullptr, 0.15f, 0.05f));
      StrokeResult& r = results[route];
      TakeList(r);
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 1, 0.15f, 0.05f));
      r.positions = Copy(mesh->GetDisplayedPositions());
      r.deltas = Deltas(mesh);
      *tools_->LockSwitch(1) = false;
    }
    ExpectSameStrokes(results[0], results[1]);
  }
}

// The same on a real mesh fitted into the view, with hidden polygons and
// vertices, on four and eight threads.
TEST_F(ChiselPipeline, RealMeshDeformsAndCommitsInOneHandOutAsThePlainRoute) {
  const MeshData data = ReadObj(TestDataPath("models/bunny/stanford-bunny.obj"));
  ASSERT_FALSE(data.positions.empty());
  for (const int threadCount : {4, 8}) {
    const CruncherCount threads(threadCount);
    StrokeResult results[2];
    for (int route = 0; route < 2; ++route) {
      auto* object = new QTV_Object();
      auto* mesh = new QTV_Mesh(object);
      object->SetMesh(mesh);
      BuildMesh(mesh, data);
      // Fitted into -0.9 .. 0.9 in x and y, facing the view.
      QTV_VertexMap3D& p = mesh->GetDisplayedPositions();
      float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
      for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], p[v][k]), high[k] = std::max(high[k], p[v][k]);
      const float scale = 1.8f / std::max(high[0] - low[0], high[1] - low[1]);
      for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k) p[v][k] = (p[v][k] - 0.5f * (low[k] + high[k])) * scale;
      QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
      for (int32_t polygon = 0; polygon < mesh->GetPolygonCount(); polygon += 17)
        flags.SetPolygonFlag(polygon, ePolygonFlag_Hidden);
      for (int32_t v = 0; v < flags.GetVertexFlagCount(); v += 23) flags.SetVertexFlag(v, eVertexFlag_Hidden);
      mesh->CalculateNormals(false);
      mesh->CalculateBounds();
      object->SetName(route == 0 ? "Plain" : "Fused");
      objects_->GetObjectTree()->AddMember(object);
      MakeCurrentMorphs({object});
      symmetry_.symmetricMesh = nullptr;
      std::unique_ptr<QTV_Chisel> chisel;
      auto* b = route == 0 ? new PlainDeform<QTV_BulgeChisel> : new Driven<QTV_BulgeChisel>;
      b->meshes = {mesh};
      chisel.reset(b);
      chisel->SetSize(0.8f);
      chisel->SetStrength(1.0f);
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
      ASSERT_GE(AL::Vertices().Count(), 4096);
      ASSERT_TRUE(chisel->OnMotion(nullptr, 0.05f, 0.05f));
      StrokeResult& r = results[route];
      TakeList(r);
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 1, 0.05f, 0.05f));
      r.positions = Copy(mesh->GetDisplayedPositions());
      r.deltas = Deltas(mesh);
    }
    SCOPED_TRACE(testing::Message() << threadCount << " threads");
    ExpectSameStrokes(results[0], results[1]);
  }
}

namespace {

// The stroke centre's sums as plain loops: in list order, axis by axis,
// entries outside the mesh skipped and those past the normals without a
// normal.
void PlainStrokeCentre(QTV_Mesh* mesh, float a[3], float b[3]) {
  float total = 0.0f;
  for (int k = 0; k < 3; ++k) a[k] = b[k] = 0.0f;
  const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
  for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
    const int32_t v = AL::Vertices()[i].index;
    const float w = AL::Vertices()[i].weight;
    if (v < 0 || v >= mesh->GetVertexCount()) continue;
    const float* p = mesh->GetDisplayedPositions()[v];
    for (int k = 0; k < 3; ++k) {
      if (v < normals.GetCount()) b[k] += w * normals[v][k];
      a[k] += w * p[k];
    }
    total += w;
  }
  QTV_NormalizeApprox(b);
  if (total > 1.1920929e-7f)
    for (int k = 0; k < 3; ++k) a[k] *= 1.0f / total;
}

}  // namespace

// The stroke centre and normal are the plain sums in list order, bit for
// bit: over a scattered list, with positions and weights that are not
// numbers, infinite or -0, entries outside the mesh, a normal map shorter
// than the mesh, and weights that add up to nothing.
TEST_F(ChiselPipeline, StrokeCentreIsThePlainSumsInListOrder) {
  struct Case {
    const char* name;
    bool odd;           // NaN, infinity and -0 among the positions and weights
    bool outside;       // entries whose vertex the mesh does not have
    bool shortNormals;  // the normal map holds the first half of the vertices
    bool noWeight;      // the weights add up to 0
  };
  const Case cases[] = {
      {"plain", false, false, false, false},      {"odd", true, false, false, false},
      {"outside", false, true, false, false},     {"short normals", false, false, true, false},
      {"no weight", false, false, false, true},   {"everything", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_Object* grid = AddGrid("Centre", 80);
    QTV_Mesh* mesh = grid->GetMesh();
    const int32_t count = mesh->GetVertexCount();
    QTV_VertexMap3D& p = mesh->GetDisplayedPositions();
    for (int32_t v = 0; v < count; ++v) p[v][2] = 0.3f * std::sin(0.37f * static_cast<float>(v));
    mesh->CalculateNormals(false);
    if (c.shortNormals) mesh->GetVertexNormals().SetCount(count / 2, true, true);
    AL::Begin(mesh);
    // Every vertex once, scattered over the mesh.
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % count);
      const float w = c.noWeight ? (i % 2 ? 0.25f : -0.25f) : 0.05f + 0.9f * static_cast<float>(i % 17) / 16.0f;
      AL::AddVertex(v, i == count - 1 && c.noWeight && count % 2 ? 0.0f : w);
    }
    if (c.odd) {
      p[100][0] = std::nanf("");
      p[200][1] = std::numeric_limits<float>::infinity();
      p[300][2] = -std::numeric_limits<float>::infinity();
      p[400][0] = -0.0f;
      AL::Vertices()[50].weight = -0.0f;
      AL::Vertices()[60].weight = std::numeric_limits<float>::infinity();
    }
    if (c.outside) {
      AL::Vertices()[10].index = -1;
      AL::Vertices()[20].index = count;
      AL::Vertices()[30].index = count + 1000;
    }
    float a[3], b[3];
    PlainStrokeCentre(mesh, a, b);
    Driven<QTV_BulgeChisel> chisel;
    chisel.ComputeStrokeCentre(mesh);
    EXPECT_TRUE(SameBits(std::vector<float>(a, a + 3), std::vector<float>(chisel.strokeVectorA, chisel.strokeVectorA + 3)));
    EXPECT_TRUE(SameBits(std::vector<float>(b, b + 3), std::vector<float>(chisel.strokeVectorB, chisel.strokeVectorB + 3)));
    if (!c.odd) {
      EXPECT_NE(b[0] * b[0] + b[1] * b[1] + b[2] * b[2], 0.0f);
    }
    AL::Release();
  }
}

// Only the objects of exactly the declaring class deform and commit their
// runs without a wait between: a class derived from it, or from the bulge,
// may displace otherwise.
TEST_F(ChiselPipeline, OnlyTheDeclaringClassDeformsAndCommitsItsRunsAlone) {
  DeclaredBulge declared;
  DerivedFromDeclaredBulge derived;
  EXPECT_TRUE(declared.RunsAlone());
  EXPECT_FALSE(derived.RunsAlone());
}

namespace {

// A bulge whose displacement of one vertex throws.
class ThrowingBulge : public Driven<QTV_BulgeChisel> {
 public:
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                    float strength, float out[3], const float* position, const float* delta, float weight) override {
    if (vertex == thrower) throw std::runtime_error("deform failed");
    Driven<QTV_BulgeChisel>::DeformVertex(mesh, viewport, vertex, strokeVector, strength, out, position, delta,
                                          weight);
  }
  int32_t thrower = -1;
};

}  // namespace

// A displacement that throws in the one hand-out of a long list ends the
// hand-out (no slot waits for the failed run) and reaches the caller; the
// commit does not run, so the positions stay as they were.
TEST_F(ChiselPipeline, AThrowingDeformInTheOneHandOutReachesTheCaller) {
  constexpr int kBig = 101;
  for (const int threadCount : {1, 4, 8}) {
    const CruncherCount threads(threadCount);
    QTV_Object* grid = AddGrid("Grid", kBig);
    MakeCurrentMorphs({grid});
    QTV_Mesh* mesh = grid->GetMesh();
    symmetry_.symmetricMesh = nullptr;
    const std::vector<float> before = Copy(mesh->GetDisplayedPositions());
    ThrowingBulge chisel;
    chisel.meshes = {mesh};
    chisel.thrower = 50 * kBig + 50;
    chisel.SetSize(0.6f);
    chisel.SetStrength(1.0f);
    std::string message;
    try {
      chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f);
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, "deform failed") << threadCount;
    // The stroke ends as after any press.
    chisel.OnMouse(nullptr, 0, 1, 0.0f, 0.0f);
    ASSERT_GE(AL::Vertices().Count(), 4096) << threadCount;
    EXPECT_TRUE(SameBits(Copy(mesh->GetDisplayedPositions()), before)) << threadCount;
  }
}

namespace {

// A chisel whose affected list is cut to its first `limit` entries (when
// set) before the deform, and whose mesh, with `concavity`, has every
// vertex's concavity cached then, so that the deform's invalidation shows
// in the vertex flags.
template <class Base>
class CutList : public Base {
 public:
  void PrepareMeshForIterationIteration(QTV_Mesh* mesh) override {
    Base::PrepareMeshForIterationIteration(mesh);
    if (limit >= 0 && limit < AL::Vertices().Count()) {
      std::vector<AL::AffectedPoint> kept(AL::Vertices().Data(), AL::Vertices().Data() + limit);
      AL::Begin(mesh);
      AL::AddVertices(kept.data(), limit);
    }
    if (invert) this->altAtPress = true;
    if (concavity) {
      QTV_MeshConcaveContainer& cache = mesh->GetConcaveContainer();
      cache.SetEnabled(false);
      cache.InvalidateAll();
      for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) cache.GetConcavity(v);
    }
  }
  int32_t limit = -1;
  bool concavity = false;
  bool invert = false;  // the stroke pushes in (as with Alt held at the press)
};

// A declared bulge with its list cut so.
class CutDeclaredBulge : public CutList<Driven<QTV_BulgeChisel>> {
 public:
  CutDeclaredBulge() { DeclareOwnVertexDeform(this); }
  bool RunsAlone() const { return DeformsOwnVertexOnly(); }
};

std::vector<uint32_t> VertexFlags(QTV_Mesh* mesh) {
  std::vector<uint32_t> flags;
  const QTV_MeshFlagsContainer& container = mesh->GetFlagsContainer();
  for (int32_t v = 0; v < container.GetVertexFlagCount(); ++v) flags.push_back(container.GetVertexFlags(v));
  return flags;
}

}  // namespace

// A declared bulge of every type against the plain deform and the commit's
// own hand-out, bit for bit (the normal type's displacements made in the
// commit's runs, entry by entry): lists cut at and around the runs' and the
// hand-out's lengths, with and without symmetry, axis locks, a transformed
// object, odd positions and the concavity cache, on one, four and eight
// threads; the list (partners appended in list order), the weights, the
// positions (before and after the release), the deltas and the vertex flags
// agree.
TEST_F(ChiselPipeline, DeclaredBulgeRunsAgreeWithThePlainRouteAtEveryListLength) {
  constexpr int kBig = 101;
  using B = QTV_BulgeChisel;
  struct Case {
    const char* name;
    int32_t limit;  // the list cut to this many entries; -1 whole
    bool symmetric;
    bool lockX, lockY;
    bool transformed;
    bool oddPositions;
    bool concavity;
    int threads;
    int32_t bulgeType;
    // Pushed in (a negative kind strength), on the flat grid with its
    // middle column at x = -0.
    bool invertedAtMinusZero = false;
  };
  const Case cases[] = {
      {"whole", -1, false, false, false, false, false, false, 4, B::kNormal},
      {"whole mirrored", -1, true, false, false, false, false, false, 4, B::kNormal},
      {"one run short of the hand-out", 2047, true, false, false, false, false, false, 4, B::kNormal},
      {"the hand-out's least", 2048, true, false, false, false, false, false, 4, B::kNormal},
      {"one past", 2049, true, false, false, false, false, false, 8, B::kNormal},
      {"whole runs", 2560, true, false, false, false, false, false, 8, B::kNormal},
      {"a run and one", 2561, false, false, false, false, false, false, 1, B::kNormal},
      {"one short of whole runs", 3071, true, true, false, false, false, false, 1, B::kNormal},
      {"locked x and y", 3072, true, true, true, false, false, false, 4, B::kNormal},
      {"transformed", -1, true, false, false, true, false, false, 8, B::kNormal},
      {"transformed plain", 2300, false, false, true, true, false, false, 4, B::kNormal},
      {"odd", -1, true, false, false, false, true, false, 4, B::kNormal},
      {"odd 1", 2049, true, true, false, false, true, false, 1, B::kNormal},
      {"concavity", -1, true, false, false, false, false, true, 4, B::kNormal},
      {"concavity plain 8", 2600, false, false, false, false, false, true, 8, B::kNormal},
      {"mushroom", 2561, true, false, false, false, false, true, 4, B::kMushroom},
      {"spike", -1, true, true, false, false, true, false, 8, B::kSpike},
      {"round", 3000, true, false, false, true, false, false, 4, B::kRound},
      {"pushed in at -0", -1, false, false, false, false, false, false, 4, B::kNormal, true},
      {"pushed in at -0 locked", 2561, false, false, true, false, false, false, 8, B::kNormal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CruncherCount threads(c.threads);
    StrokeResult results[2];
    std::vector<uint32_t> flags[2];
    std::vector<float> moved[2];  // the positions before the release
    for (int route = 0; route < 2; ++route) {
      QTV_Object* grid = AddGrid(route == 0 ? "Plain" : "Declared", kBig);
      MakeCurrentMorphs({grid});
      QTV_Mesh* mesh = grid->GetMesh();
      symmetry_.symmetricMesh = nullptr;
      if (c.symmetric) MirrorAcrossX(mesh, kBig);
      if (c.transformed) RotateAndStretch(mesh);
      if (c.oddPositions) PutOddPositions(mesh, kBig);
      if (c.invertedAtMinusZero) {
        QTV_VertexMap3D& p = mesh->GetDisplayedPositions();
        for (int row = 0; row < kBig; ++row) {
          ASSERT_EQ(p[row * kBig + kBig / 2][0], 0.0f);
          p[row * kBig + kBig / 2][0] = -0.0f;
        }
      }
      *tools_->LockSwitch(0) = c.lockX;
      *tools_->LockSwitch(1) = c.lockY;
      std::unique_ptr<QTV_Chisel> chisel;
      const auto setUp = [&](auto* bulge) {
        bulge->limit = c.limit;
        bulge->concavity = c.concavity;
        bulge->invert = c.invertedAtMinusZero;
        bulge->meshes = {mesh};
        bulge->BulgeType = c.bulgeType;
        bulge->Sharpness = 0.7f;
        chisel.reset(bulge);
      };
      if (route == 0) {
        setUp(new CutList<PlainDeform<QTV_BulgeChisel>>);
      } else {
        auto* declared = new CutDeclaredBulge;
        EXPECT_TRUE(declared->RunsAlone());
        setUp(declared);
      }
      chisel->SetSize(0.6f);
      chisel->SetStrength(1.0f);
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 0, 0.1f, 0.0f));
      ASSERT_GE(AL::Vertices().Count(), c.limit < 0 ? 2048 : c.limit);
      ASSERT_TRUE(chisel->OnMotion(nullptr, 0.15f, 0.05f));
      StrokeResult& r = results[route];
      TakeList(r);
      flags[route] = VertexFlags(mesh);
      moved[route] = Copy(mesh->GetDisplayedPositions());
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 1, 0.15f, 0.05f));
      r.positions = Copy(mesh->GetDisplayedPositions());
      r.deltas = Deltas(mesh);
      *tools_->LockSwitch(0) = false;
      *tools_->LockSwitch(1) = false;
    }
    ExpectSameStrokes(results[0], results[1]);
    EXPECT_EQ(flags[0], flags[1]);
    EXPECT_TRUE(SameBits(moved[0], moved[1]));
  }
}

namespace {

// A declared bulge that tells whether DeformMesh left the stroke state to
// its deform hand-out (the state not reset when RunDeformWorkers starts),
// and whose reset can be made to throw.
class ResetInHandOutBulge : public CutList<Driven<QTV_BulgeChisel>> {
 public:
  ResetInHandOutBulge() { DeclareOwnVertexDeform(this); }
  void RunDeformWorkers(QTV_Mesh* mesh, QTV_Viewport* viewport, float* deltas, float kindStrength) override {
    leftToHandOut = resetPending_;
    listedAtDeform = AL::Vertices().Count();
    QTV_Chisel::RunDeformWorkers(mesh, viewport, deltas, kindStrength);
  }
  void ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) override {
    QTV_BulgeChisel::ResetStrokeState(mesh, viewport);
    if (throwInReset) throw std::runtime_error("reset refused");
  }
  bool leftToHandOut = false;
  int32_t listedAtDeform = 0;
  bool throwInReset = false;
};

// Every fifth row's right half (the side the list's entries mirror from)
// loses its partners in the reverse lookup: none there (-1), or one outside
// the mesh, so that the runs find different numbers of partners.
void ThinOutPartners(QTV_Mesh* mesh, int side) {
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  for (int row = 0; row < side; ++row)
    for (int column = side / 2 + 1; column < side; ++column) {
      const int v = row * side + column;
      if (row % 5 == 1) partners.SetFirstPartnerVertex(v, -1);
      if (row % 5 == 3 && column % 2 == 0) partners.SetFirstPartnerVertex(v, mesh->GetVertexCount() + column);
    }
}

}  // namespace

// A long mirrored list of a declared bulge along the normal has its stroke
// state reset on the calling thread inside the deform's hand-out, while the
// workers look the partners up ahead and then write them in place past the
// list: the stroke centre (both vectors), the list (partners in list
// order), the weights, the positions before and after the release, the
// deltas and the vertex flags are those of the plain route (the state reset
// first, the plain deform, the commit's own hand-out), bit for bit, at list
// lengths around the hand-out's least and the runs' ends, with and without
// symmetry, with runs that find different numbers of partners, axis locks,
// a tilted and transformed object, odd positions and the concavity cache,
// on one, four and eight threads.
TEST_F(ChiselPipeline, StrokeStateResetInTheHandOutAgreesWithThePlainRoute) {
  constexpr int kBig = 101;
  struct Case {
    const char* name;
    int32_t limit;  // the list cut to this many entries; -1 whole
    bool symmetric;
    bool thinned;  // some entries without a partner (see ThinOutPartners)
    bool lockX, lockY;
    bool oddPositions;
    bool concavity;
    int threads;
    bool tilted = false;  // and transformed
  };
  const Case cases[] = {
      {"below the hand-out", 2047, true, false, false, false, false, false, 4},
      {"the hand-out's least", 2048, true, false, false, false, false, false, 4},
      {"one past", 2049, true, true, false, false, false, false, 8},
      {"one short of nine runs", 2303, true, true, false, false, false, false, 4},
      {"nine runs", 2304, true, false, false, false, false, false, 1},
      {"nine runs and one", 2305, true, true, true, false, false, false, 8},
      {"whole", -1, true, false, false, false, false, false, 4},
      {"whole thinned 1", -1, true, true, false, false, false, false, 1},
      {"whole thinned 8", -1, true, true, false, true, false, false, 8},
      {"not mirrored", -1, false, false, false, false, false, false, 4},
      {"not mirrored cut", 2305, false, false, true, false, false, false, 8},
      {"locked", 3000, true, true, true, true, false, false, 4},
      {"odd", -1, true, false, false, false, true, false, 4},
      {"odd thinned 8", 2561, true, true, false, false, true, false, 8},
      {"concavity", -1, true, true, false, false, false, true, 4},
      {"tilted", -1, true, false, false, false, false, false, 4, true},
      {"tilted thinned cut", 2561, true, true, false, true, false, false, 8, true},
      {"tilted odd", 2305, true, true, false, false, true, false, 1, true},
      {"tilted not mirrored", 3001, false, false, true, false, false, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CruncherCount threads(c.threads);
    StrokeResult results[2];
    std::vector<uint32_t> flags[2];
    std::vector<float> moved[2];
    std::vector<float> centre[2];
    for (int route = 0; route < 2; ++route) {
      QTV_Object* grid = AddGrid(route == 0 ? "Plain" : "InHandOut", kBig);
      MakeCurrentMorphs({grid});
      QTV_Mesh* mesh = grid->GetMesh();
      symmetry_.symmetricMesh = nullptr;
      if (c.symmetric) MirrorAcrossX(mesh, kBig);
      if (c.thinned) ThinOutPartners(mesh, kBig);
      if (c.tilted) {
        // The surface's normal off the axes, so the mirror plane's zero
        // and the mirrored axis show.
        RotateAndStretch(mesh);
        QTV_VertexMap3D& p = mesh->GetDisplayedPositions();
        for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) p[v][2] += 0.25f * p[v][0] + 0.1f * p[v][1];
        mesh->CalculateNormals(false);
      }
      if (c.oddPositions) PutOddPositions(mesh, kBig);
      *tools_->LockSwitch(0) = c.lockX;
      *tools_->LockSwitch(1) = c.lockY;
      std::unique_ptr<QTV_Chisel> chisel;
      const auto setUp = [&](auto* bulge) {
        bulge->limit = c.limit;
        bulge->concavity = c.concavity;
        bulge->meshes = {mesh};
        bulge->BulgeType = QTV_BulgeChisel::kNormal;
        chisel.reset(bulge);
      };
      ResetInHandOutBulge* inHandOut = nullptr;
      if (route == 0) {
        setUp(new CutList<PlainDeform<QTV_BulgeChisel>>);
      } else {
        inHandOut = new ResetInHandOutBulge;
        setUp(inHandOut);
      }
      chisel->SetSize(0.6f);
      chisel->SetStrength(1.0f);
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 0, 0.1f, 0.0f));
      ASSERT_TRUE(chisel->OnMotion(nullptr, 0.15f, 0.05f));
      if (inHandOut) {
        const bool expected = c.symmetric && (c.limit < 0 || c.limit >= 2048);
        EXPECT_EQ(inHandOut->leftToHandOut, expected);
      }
      StrokeResult& r = results[route];
      TakeList(r);
      centre[route] = {chisel->strokeVectorA[0], chisel->strokeVectorA[1], chisel->strokeVectorA[2],
                       chisel->strokeVectorB[0], chisel->strokeVectorB[1], chisel->strokeVectorB[2]};
      flags[route] = VertexFlags(mesh);
      moved[route] = Copy(mesh->GetDisplayedPositions());
      ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 1, 0.15f, 0.05f));
      r.positions = Copy(mesh->GetDisplayedPositions());
      r.deltas = Deltas(mesh);
      *tools_->LockSwitch(0) = false;
      *tools_->LockSwitch(1) = false;
    }
    ExpectSameStrokes(results[0], results[1]);
    EXPECT_EQ(flags[0], flags[1]);
    EXPECT_TRUE(SameBits(moved[0], moved[1]));
    EXPECT_TRUE(SameBits(centre[0], centre[1]));
  }
}

// A reset that throws inside the hand-out reaches the caller once every
// slot is done; nothing is committed (positions, deltas and the list as
// the gather left them), on one, four and eight threads.
TEST_F(ChiselPipeline, AResetThatThrowsInTheHandOutCommitsNothing) {
  constexpr int kBig = 101;
  for (const int threadCount : {1, 4, 8}) {
    SCOPED_TRACE(testing::Message() << threadCount << " threads");
    const CruncherCount threads(threadCount);
    QTV_Object* grid = AddGrid("Throwing", kBig);
    MakeCurrentMorphs({grid});
    QTV_Mesh* mesh = grid->GetMesh();
    symmetry_.symmetricMesh = nullptr;
    MirrorAcrossX(mesh, kBig);
    auto* bulge = new ResetInHandOutBulge;
    std::unique_ptr<QTV_Chisel> chisel(bulge);
    bulge->meshes = {mesh};
    bulge->BulgeType = QTV_BulgeChisel::kNormal;
    chisel->SetSize(0.6f);
    chisel->SetStrength(1.0f);
    ASSERT_TRUE(chisel->OnMouse(nullptr, 0, 0, 0.1f, 0.0f));
    const std::vector<float> before = Copy(mesh->GetDisplayedPositions());
    const std::vector<float> deltasBefore = Deltas(mesh);
    bulge->throwInReset = true;
    EXPECT_THROW(chisel->OnMotion(nullptr, 0.15f, 0.05f), std::runtime_error);
    EXPECT_TRUE(bulge->leftToHandOut);
    EXPECT_GE(bulge->listedAtDeform, 2048);
    EXPECT_TRUE(SameBits(Copy(mesh->GetDisplayedPositions()), before));
    EXPECT_TRUE(SameBits(Deltas(mesh), deltasBefore));
    // The list holds the gathered entries only: no partner joined it.
    EXPECT_EQ(AL::Vertices().Count(), bulge->listedAtDeform);
    bulge->throwInReset = false;
    chisel->OnMouse(nullptr, 0, 1, 0.15f, 0.05f);
  }
}
