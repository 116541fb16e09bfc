// Sculpting in the engine as the program assembles it: chisel strokes,
// deformer drags and selection strokes on a box seen through the real
// viewport manager, undone through the real undo manager, and mirrored by the
// partners the real symmetry manager computes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_Chisel_TransMorph.h"
#include "deformers/QTV_Deformers.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "nodes/QTV_UndoNode.h"
#include "programs/viewport_program.h"
#include "symmetry/QTV_SymmetryManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int kCells = 8;  // quads along each edge of a box face: the lattice step is 0.25

// A box over -1..1 whose six faces are kCells x kCells quads sharing their
// edge vertices, wound counter-clockwise seen from outside.
MeshData LatticeBox() {
  MeshData data;
  std::map<std::array<int, 3>, int> index;
  auto vertex = [&](std::array<int, 3> lattice) {
    auto found = index.find(lattice);
    if (found != index.end()) return found->second;
    const int n = static_cast<int>(data.positions.size());
    data.positions.push_back({-1.0f + 2.0f * lattice[0] / kCells, -1.0f + 2.0f * lattice[1] / kCells,
                              -1.0f + 2.0f * lattice[2] / kCells});
    index[lattice] = n;
    return n;
  };
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;  // e_u x e_v = e_axis
    for (int side : {0, kCells}) {
      for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
          std::array<int, 3> corner[4];
          const int steps[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
          for (int c = 0; c < 4; ++c) {
            corner[c][axis] = side;
            corner[c][u] = steps[c][0];
            corner[c][v] = steps[c][1];
          }
          std::vector<int> polygon;
          for (int c = 0; c < 4; ++c) polygon.push_back(vertex(corner[side == 0 ? 3 - c : c]));
          data.polygons.push_back(polygon);
        }
    }
  }
  return data;
}

class SculptingProgram : public ViewportProgram {
 protected:
  void SetUp() override {
    ViewportProgram::SetUp();
    if (HasFatalFailure()) return;
    morphs_ = QTV_GetMorphManager();
    ASSERT_NE(morphs_, nullptr);
  }

  // The box as an object of the scene, with normals and bounds.
  QTV_Object* AddBox(const char* name) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, LatticeBox());
    mesh->CalculateNormals(false);
    mesh->CalculateBounds();
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  // A current morph union with one member on the object's mesh, its deltas
  // seeded with a small pattern so that a restore is told from a reset.
  void MakeCurrentMorph(QTV_Object* object) {
    QTV_Mesh* mesh = object->GetMesh();
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
    morph->SetName("%s", "Sculpt");
    morph->owningMeshID = static_cast<int32_t>(mesh->GetID());
    auto* morphUnion = new QTV_MorphUnion;
    morphUnion->SetName("%s", "Sculpt");
    morphUnion->members.push_back(morph->GetID());
    morphs_->GetUnionTree()->AddMember(morphUnion);
    morphs_->ActivateMorphUnion(morphUnion);
    morphUnion->Strength = 1.0f;
    container.SetCurrentMorph(morph);
    morph->Strength = 1.0f;
    container.ResolveMorphs(true);
    float* deltas = mesh->GetCurrentDeltas();
    ASSERT_NE(deltas, nullptr);
    for (int32_t i = 0; i < 3 * mesh->GetVertexCount(); ++i) deltas[i] = 1e-4f * static_cast<float>(i % 7);
    morph->MarkChanged();
    container.ResolveMorphs(true);
    mesh->CalculateNormals(false);
  }
  // Viewport 0 alone on a 200 x 200 canvas, current, looking at the box's
  // front face: normalised (x, y) lies over the scene point (2x, 2y).
  QTV_Viewport* FrontView() {
    QTV_Viewport* v = FrontViewOnCanvas(200, 200);
    viewports_->OnViewportChanged(v);
    return v;
  }
  static int VertexAt(QTV_Mesh* mesh, float x, float y, float z) {
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
      const float* p = mesh->GetBasePositions()[v];
      if (std::fabs(p[0] - x) < 1e-5f && std::fabs(p[1] - y) < 1e-5f && std::fabs(p[2] - z) < 1e-5f) return v;
    }
    return -1;
  }
  static std::vector<float> Deltas(QTV_Mesh* mesh) {
    const float* d = mesh->GetCurrentDeltas();
    return d ? std::vector<float>(d, d + 3 * mesh->GetVertexCount()) : std::vector<float>();
  }
  static bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
  }
  // A stroke of the current tool: press at (x, y), `motions` motions there, release.
  static void Stroke(QTV_Tool* tool, QTV_Viewport* v, float x, float y, int motions) {
    ASSERT_TRUE(tool->OnMouse(v, 0, 0, x, y));
    for (int i = 0; i < motions; ++i) ASSERT_TRUE(tool->OnMotion(v, x, y));
    ASSERT_TRUE(tool->OnMouse(v, 0, 1, x, y));
  }
  // The newest undo node's kind; 0 without one.
  int32_t LastUndoKind() {
    QTV_Undo_Node* node = undo_->GetLastUndoNode();
    return node ? node->kind : 0;
  }

  QTV_MorphManager* morphs_ = nullptr;
};

TEST_F(SculptingProgram, ChiselStrokeMovesTheBoxAndOneUndoRestoresTheDeltasBitForBit) {
  QTV_Object* box = AddBox("Box");
  MakeCurrentMorph(box);
  QTV_Mesh* mesh = box->GetMesh();
  const std::vector<float> before = Deltas(mesh);
  const int centre = VertexAt(mesh, 0.0f, 0.0f, 1.0f), corner = VertexAt(mesh, -1.0f, -1.0f, 1.0f);
  ASSERT_GE(centre, 0);
  const float centreZ = mesh->GetDisplayedPositions()[centre][2];
  QTV_Tool* chisel = Tool("Bulge Chisel");
  ASSERT_NE(chisel, nullptr);
  Use(chisel);
  QTV_Viewport* v = FrontView();

  Stroke(chisel, v, 0.0f, 0.0f, 3);
  EXPECT_GT(mesh->GetDisplayedPositions()[centre][2], centreZ + 1e-4f) << "the face bulges toward the viewer";
  const std::vector<float> after = Deltas(mesh);
  EXPECT_NE(after[3 * centre + 2], before[3 * centre + 2]);
  EXPECT_EQ(after[3 * corner + 2], before[3 * corner + 2]) << "outside the brush nothing moves";
  EXPECT_EQ(LastUndoKind(), kUndoMorph);

  undo_->Undo();
  EXPECT_TRUE(SameBits(Deltas(mesh), before));
  EXPECT_NEAR(mesh->GetDisplayedPositions()[centre][2], centreZ, 1e-6f);
}

TEST_F(SculptingProgram, MoveDragCommitsTheDeltasOfTheSelectionAndUndoRestoresThem) {
  QTV_Object* box = AddBox("Box");
  MakeCurrentMorph(box);
  QTV_Mesh* mesh = box->GetMesh();
  const int selected = VertexAt(mesh, 0.0f, 0.0f, 1.0f), other = VertexAt(mesh, 0.5f, 0.0f, 1.0f);
  ASSERT_GE(selected, 0);
  mesh->GetHotSelectionContainer().SetVertexSelection(selected, 1.0f);
  mesh->GetHotSelectionContainer().OnSelectionChanged();
  const std::vector<float> before = Deltas(mesh);
  QTV_Tool* move = Tool("Move Hammer");
  ASSERT_NE(move, nullptr);
  Use(move);
  QTV_Viewport* v = FrontView();

  ASSERT_TRUE(move->OnMouse(v, 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(move->OnMotion(v, 0.1f, 0.05f));
  ASSERT_TRUE(move->OnMouse(v, 0, 1, 0.1f, 0.05f));
  const std::vector<float> after = Deltas(mesh);
  // The drag follows the pointer across the view: (0.1, 0.05) normalised is (0.2, 0.1) in the scene.
  EXPECT_NEAR(after[3 * selected] - before[3 * selected], 0.2f, 1e-4f);
  EXPECT_NEAR(after[3 * selected + 1] - before[3 * selected + 1], 0.1f, 1e-4f);
  EXPECT_EQ(after[3 * other], before[3 * other]);
  EXPECT_EQ(LastUndoKind(), kUndoMorph);

  undo_->Undo();
  EXPECT_TRUE(SameBits(Deltas(mesh), before));
}

TEST_F(SculptingProgram, SelectionStrokeSelectsUnderTheBrushAndUndoClearsIt) {
  QTV_Object* box = AddBox("Box");
  QTV_Mesh* mesh = box->GetMesh();
  const int centre = VertexAt(mesh, 0.0f, 0.0f, 1.0f), back = VertexAt(mesh, 0.0f, 0.0f, -1.0f);
  QTV_Tool* brush = Tool("Selection Brush");
  ASSERT_NE(brush, nullptr);
  Use(brush);
  QTV_Viewport* v = FrontView();

  Stroke(brush, v, 0.0f, 0.0f, 2);
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  EXPECT_GT(selection.GetVertexSelection(centre), 0.0f);
  EXPECT_EQ(selection.GetVertexSelection(back), 0.0f) << "the hidden back face is not selected";
  EXPECT_FALSE(tools_->IsSelecting()) << "the stroke has ended";

  undo_->Undo();
  EXPECT_EQ(mesh->GetHotSelectionContainer().GetVertexSelection(centre), 0.0f);
}

TEST_F(SculptingProgram, SymmetryManagerPairsTheBoxAndAChiselStrokeMovesTheMirrorPartner) {
  QTV_Object* box = AddBox("Box");
  MakeCurrentMorph(box);
  QTV_Mesh* mesh = box->GetMesh();
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  ASSERT_NE(dynamic_cast<QTV_SymmetryManager*>(&symmetry), nullptr);
  symmetry.CalculateSymmetry(mesh, 0);
  const QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  int mirrored = 0;
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
    const float* p = mesh->GetBasePositions()[v];
    const int mirror = VertexAt(mesh, -p[0], p[1], p[2]);
    ASSERT_GE(mirror, 0);
    const int first = partners.GetFirstPartnerVertex(v), second = partners.GetSecondPartnerVertex(v);
    // One table names the mirror vertex, the other the vertex itself.
    EXPECT_TRUE((first == mirror && second == v) || (first == v && second == mirror)) << v;
    mirrored += mirror != v;
  }
  EXPECT_GT(mirrored, 0);

  QTV_Tool* chisel = Tool("Bulge Chisel");
  Use(chisel);
  symmetry.UseSymmetry = true;
  box->SymmetryEnabled = true;
  symmetry.ApplySymmetryModeToAll();
  ASSERT_TRUE(symmetry.IsSymmetryActiveFor(mesh));
  // The stroke runs on the side whose vertices drive their partners (the
  // other side is filled in from them).
  const int right = VertexAt(mesh, 0.5f, 0.0f, 1.0f), left = VertexAt(mesh, -0.5f, 0.0f, 1.0f);
  const bool rightDrives = partners.GetPartnerVertex(right) == right;
  const int driving = rightDrives ? right : left, mirror = rightDrives ? left : right;
  ASSERT_EQ(partners.GetPartnerVertex(mirror), driving);
  const std::vector<float> before = Deltas(mesh);
  QTV_Viewport* v = FrontView();

  Stroke(chisel, v, rightDrives ? 0.25f : -0.25f, 0.0f, 3);
  const std::vector<float> after = Deltas(mesh);
  const float moved = after[3 * driving + 2] - before[3 * driving + 2];
  EXPECT_GT(moved, 1e-4f);
  EXPECT_NEAR(after[3 * mirror + 2] - before[3 * mirror + 2], moved, 1e-6f) << "the mirror partner follows";
  EXPECT_NEAR(after[3 * mirror] - before[3 * mirror], -(after[3 * driving] - before[3 * driving]), 1e-6f);
  symmetry.UseSymmetry = false;
}

TEST_F(SculptingProgram, TransMorphPicksThePointAndTheCornerUnderThePointerOfARealViewport) {
  QTV_Object* box = AddBox("Box");
  QTV_Mesh* mesh = box->GetMesh();
  auto* chisel = dynamic_cast<QTV_Chisel_TransMorph*>(Tool("TransMorph Chisel"));
  ASSERT_NE(chisel, nullptr);
  Use(chisel);
  QTV_Viewport* v = FrontView();

  // Shift: the surface point under (0.1, 0.05), the scene point (0.2, 0.1) on the front face.
  QTV_OS::SetShiftPressed(true);
  EXPECT_TRUE(chisel->OnMouse(v, 0, 0, 0.1f, 0.05f));
  EXPECT_TRUE(chisel->OnMouse(v, 0, 1, 0.1f, 0.05f));
  QTV_OS::SetShiftPressed(false);
  EXPECT_NEAR(chisel->sourcePoint[0], 0.2f, 1e-4f);
  EXPECT_NEAR(chisel->sourcePoint[1], 0.1f, 1e-4f);
  EXPECT_NEAR(chisel->sourcePoint[2], 1.0f, 1e-4f);

  // Alt: the corner of the quad under the pointer nearest to it on screen.
  QTV_OS::SetAltPressed(true);
  EXPECT_TRUE(chisel->OnMouse(v, 0, 0, 0.1f, 0.05f));
  EXPECT_TRUE(chisel->OnMouse(v, 0, 1, 0.1f, 0.05f));
  QTV_OS::SetAltPressed(false);
  EXPECT_EQ(chisel->destinationVertex, VertexAt(mesh, 0.25f, 0.0f, 1.0f));
  EXPECT_EQ(chisel->destinationMesh, mesh->GetID());

  // Off the box: nothing picked, the points stay.
  QTV_OS::SetShiftPressed(true);
  EXPECT_FALSE(chisel->OnMouse(v, 0, 0, 0.9f, 0.9f));
  QTV_OS::SetShiftPressed(false);
  EXPECT_NEAR(chisel->sourcePoint[0], 0.2f, 1e-4f);
}

}  // namespace
