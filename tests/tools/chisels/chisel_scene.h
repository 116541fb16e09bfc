// A scene for the chisel tests: the tool manager's engine scene with a solid
// brush shape, the culling manager in the box branch, grid objects whose
// morph targets belong to a current morph union, and chisels that see the
// scene through an identity view looking along +z.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_ChiselSettings.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphUnion.h"
#include "strokes/QTV_AffectedList.h"
#include "model/mesh/mesh_fixture.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "qtv_stroke_scene.h"
#include "tools/framework/tool_manager_scene.h"

namespace chisel_test {

constexpr int kSide = 21;  // vertices per grid row: -1 .. 1 in steps of 0.1
inline int VertexAt(int column, int row) { return row * kSide + column; }
constexpr int kCentre = 10 * kSide + 10;

// A chisel kind on an identity view of 100 × 100 pixels looking along +z,
// over the scene's meshes; the Smart method picks the first mesh.
template <class Kind>
class Driven : public Kind {
 public:
  bool GetStrokeView(QTV_Viewport*, QTV_StencilViewportView& view) override { return QTV_IdentityStrokeView(view, 100); }
  void CollectStrokeMeshes(std::vector<QTV_Mesh*>& out) override { out = meshes; }
  bool PickSurface(QTV_Viewport*, float, float, QTV_Mesh*& mesh, int32_t& polygon, float point[3]) override {
    if (meshes.empty()) return false;
    mesh = meshes.front();
    polygon = VertexAt(9, 9) - 9;  // the quad whose corner (10, 10) is the grid's centre
    point[0] = point[1] = point[2] = 0.0f;
    return true;
  }
  std::vector<QTV_Mesh*> meshes;
};

class ChiselScene : public ToolManagerScene {
 protected:
  void SetUp() override {
    ToolManagerScene::SetUp();
    if (HasFatalFailure()) return;
    culling_.SetMethod(QTV_CULL_NONE);
    QTV_ResetSharedChiselSettings();
    QTV_ResetBrushSettingsFamily(QTV_ChiselFamilySettings());
  }
  void TearDown() override {
    QTV_ResetSharedChiselSettings();
    QTV_ResetBrushSettingsFamily(QTV_ChiselFamilySettings());
    QTV_AffectedList::Release();
    ToolManagerScene::TearDown();
  }

  // An object with a side × side grid over -1..1 at height 0, facing +z.
  QTV_Object* AddGrid(const char* name, int side = kSide) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    MeshData data = QuadGrid(side);
    const float step = 2.0f / static_cast<float>(side - 1);
    for (auto& p : data.positions) {
      p[0] = p[0] * step - 1.0f;
      p[1] = p[1] * step - 1.0f;
    }
    BuildMesh(mesh, data);
    mesh->CalculateNormals(false);
    mesh->CalculateBounds();
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }

  // A morph on each object's mesh, made current, all members of one union
  // that becomes the current union.
  std::vector<QTV_Morph*> MakeCurrentMorphs(const std::vector<QTV_Object*>& objects, float strength = 1.0f) {
    std::vector<QTV_Morph*> morphs;
    auto* morphUnion = new QTV_MorphUnion;
    morphUnion->SetName("%s", "Sculpt");
    morphUnion->Strength = strength;
    for (QTV_Object* object : objects) {
      QTV_MeshMorphContainer& container = object->GetMesh()->GetMorphContainer();
      QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
      morph->owningMeshID = static_cast<int32_t>(object->GetMesh()->GetID());
      morphUnion->members.push_back(morph->GetID());
      morphs.push_back(morph);
    }
    QTV_MorphManager* manager = QTV_GetMorphManager();
    manager->GetUnionTree()->AddMember(morphUnion);
    manager->ActivateMorphUnion(morphUnion);
    for (size_t i = 0; i < objects.size(); ++i) {
      objects[i]->GetMesh()->GetMorphContainer().SetCurrentMorph(morphs[i]);
      morphs[i]->Strength = strength;
    }
    return morphs;
  }

  // Rotates the object 90° about z, scales it by (2, 1, 1) and shows it so.
  static void RotateAndStretch(QTV_Mesh* mesh) {
    QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
    const float rotation[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(rotation, rotation + 16, transform.rotation);
    transform.scale[0] = 2.0f;
    transform.UpdateMatrices();
    mesh->GetMorphContainer().ResolveMorphs(true);
    mesh->CalculateNormals(false);
  }
  // Mirror partners across x = 0 (the middle column), the working side
  // x >= 0, and the mesh made the one that uses symmetry.
  void MirrorAcrossX(QTV_Mesh* mesh, int side = kSide) {
    QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
    const int middle = side / 2;
    for (int row = 0; row < side; ++row)
      for (int column = 0; column < side; ++column) {
        const int v = row * side + column, mirror = row * side + side - 1 - column;
        partners.SetPartnerVertex(v, column < middle ? mirror : v);       // the lookup the stroke gathers by
        partners.SetFirstPartnerVertex(v, column > middle ? mirror : v);  // the reverse lookup
      }
    partners.SetSymmetryMode(true, false);
    partners.symmetryAxis = 0;
    symmetry_.symmetricMesh = mesh;
  }

  static std::vector<float> Copy(const QTV_VertexMap3D& map) {
    return std::vector<float>(map.GetData(), map.GetData() + 3 * map.GetCount());
  }
  static std::vector<float> Deltas(QTV_Mesh* mesh) {
    const float* d = mesh->GetCurrentDeltas();
    return d ? std::vector<float>(d, d + 3 * mesh->GetVertexCount()) : std::vector<float>();
  }
  int CountWarnings(const std::string& text) const {
    int n = 0;
    for (const std::string& w : log_.warnings) n += w.find(text) != std::string::npos;
    return n;
  }

  QTV_CullingManager culling_;
  QTV_TestBrushShape shape_{false};
  EngineManager<QTV_CullingManager, &QTV_Managers::cullingManager> cullingSlot_{QTV_Managers::eCulling, &culling_};
  EngineManager<QTV_BrushShapeManagerInterface, &QTV_Managers::brushShapeManager> shapeSlot_{
      QTV_Managers::eBrushShape, &shape_};
};

using OctreeNode = QTV_OctreeMeshContainer::Node;

// A node's boxes, mark and flags.
struct OctreeNodeState {
  float box[12];
  bool mark;
  uint32_t flags;
  bool operator==(const OctreeNodeState& o) const {
    return std::memcmp(box, o.box, sizeof(box)) == 0 && mark == o.mark && flags == o.flags;
  }
};

inline OctreeNodeState StateOf(const OctreeNode* n) {
  OctreeNodeState s{};
  for (int k = 0; k < 3; ++k) {
    s.box[k] = n->contentMin[k], s.box[3 + k] = n->contentMax[k];
    s.box[6 + k] = n->normalMin[k], s.box[9 + k] = n->normalMax[k];
  }
  s.mark = n->mark;
  s.flags = n->flags;
  return s;
}

// Every node from the leaves up as it is now.
inline std::map<const OctreeNode*, OctreeNodeState> OctreeStates(QTV_OctreeMeshContainer& octree) {
  std::map<const OctreeNode*, OctreeNodeState> states;
  for (const OctreeNode* leaf : octree.GetLeaves())
    for (const OctreeNode* n = leaf; n; n = n->parent) states[n] = StateOf(n);
  return states;
}

// What the refresh of the current list must make of the tree as it is now:
// the marks cleared, then the whole path of each visible polygon of each
// entry grown by the entry's point and the polygon's normal, marked, with
// its list dropped.
inline std::map<const OctreeNode*, OctreeNodeState> RefreshedOctree(QTV_Mesh* mesh) {
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  std::map<const OctreeNode*, OctreeNodeState> expected = OctreeStates(octree);
  for (auto& [node, state] : expected) state.mark = false;
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const QTV_VertexMap3D& normals = mesh->GetPolygonNormals();
  for (int32_t i = 0; i < QTV_AffectedList::Vertices().Count(); ++i) {
    const int32_t v = QTV_AffectedList::Vertices()[i].index;
    for (int polygon : Row(mesh->GetVertexPolygons(), v)) {
      if (mesh->GetFlagsContainer().IsPolygonFlagSet(polygon, ePolygonFlag_Hidden)) continue;
      for (const OctreeNode* n = octree.GetPolygonLeaf(polygon); n; n = n->parent) {
        OctreeNodeState& s = expected[n];
        for (int k = 0; k < 3; ++k) {
          s.box[k] = std::min(s.box[k], positions[v][k]);
          s.box[3 + k] = std::max(s.box[3 + k], positions[v][k]);
          s.box[6 + k] = std::min(s.box[6 + k], normals[polygon][k]);
          s.box[9 + k] = std::max(s.box[9 + k], normals[polygon][k]);
        }
        s.mark = true;
        s.flags &= ~OctreeNode::kListCurrent;
      }
    }
  }
  return expected;
}

}  // namespace chisel_test
