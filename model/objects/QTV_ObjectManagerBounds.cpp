// Display-group states copied into the meshes' flag words, and the scene box.
//
// Flag bits: polygon 1 hidden, 4 locked; vertex 1 hidden, 4 locked, 8 locked
// by a group with rigid edges. UpdateDisplayGroupFlags rebuilds the lock
// bits, CalculateBounds the polygon hide bits and the scene box;
// UpdateBoundsAfterEdit only the box, from the current positions.
#include <cfloat>
#include <cmath>
#include <vector>

#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_ObjectManagerDetail.h"
#include "base/QTV_Trace.h"

namespace {

constexpr uint32_t kHidden = 1;
constexpr uint32_t kLocked = 4;
constexpr uint32_t kRigidLocked = 8;

// The display groups, "All Polygons" first; that group alone when none are known.
std::vector<QTV_DisplayGroupState> DisplayGroups() {
  std::vector<QTV_DisplayGroupState> groups;
  QTV_LayerManagerInterface::Get().GetDisplayGroups(groups);
  if (groups.empty()) groups.push_back(QTV_DisplayGroupState());
  return groups;
}

bool ContainsPolygon(QTV_Mesh* mesh, const QTV_DisplayGroupState& group, int32_t polygon) {
  return mesh->GetDisplayGroupFlags().GetFlag(polygon, group.bit);
}

void ApplyLocks(QTV_Object* object, QTV_Mesh* mesh, const std::vector<QTV_DisplayGroupState>& groups) {
  const int32_t vertices = mesh->GetVertexCount();
  const int32_t polygons = mesh->GetPolygonCount();
  const QTV_DisplayGroupState& all = groups[0];

  // 1. Base state from "All Polygons" (bit 8 is kept while it is locked).
  for (int32_t v = 0; v < vertices; ++v)
    mesh->UpdateVertexFlags(v, all.locked ? 0 : kRigidLocked | kLocked, all.locked ? kLocked : 0);
  for (int32_t p = 0; p < polygons; ++p)
    mesh->UpdatePolygonFlags(p, all.locked ? 0 : kLocked, all.locked ? kLocked : 0);

  // 2. The other groups in list order.
  bool borderPass = false;
  for (size_t g = 1; g < groups.size(); ++g) {
    const QTV_DisplayGroupState& group = groups[g];
    if (all.locked) {
      if (group.locked) continue;
      for (int32_t p = 0; p < polygons; ++p)
        if (ContainsPolygon(mesh, group, p)) mesh->UpdatePolygonFlags(p, kLocked, 0);
      continue;
    }
    if (!group.locked) continue;
    const uint32_t vertexBits = group.rigidEdges ? kLocked | kRigidLocked : kLocked;
    for (int32_t p = 0; p < polygons; ++p) {
      if (!ContainsPolygon(mesh, group, p)) continue;
      mesh->UpdatePolygonFlags(p, 0, kLocked);
      const int32_t corners = mesh->GetPolygonCornerCount(p);
      for (int32_t c = 0; c < corners; ++c) {
        const int32_t v = mesh->GetPolygonCornerVertex(p, c);
        if (v >= 0 && v < vertices) mesh->UpdateVertexFlags(v, 0, vertexBits);
      }
    }
    if (!group.rigidEdges) borderPass = true;
  }

  // 3. The border vertices of a locked area without rigid edges stay movable.
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  if (borderPass && rows.GetRowCount() == vertices) {
    for (int32_t v = 0; v < vertices; ++v) {
      const uint32_t flags = mesh->GetVertexFlags(v);
      if (flags & kRigidLocked) continue;
      const int32_t* row = rows.GetRow(v);
      if (!row) continue;
      bool someUnlocked = false, someShown = false;
      for (int32_t i = 1; i <= row[0]; ++i) {
        const int32_t p = row[i];
        if (p < 0 || p >= polygons) continue;
        const uint32_t polygonFlags = mesh->GetPolygonFlags(p);
        if (!(polygonFlags & kLocked)) someUnlocked = true;
        if (!(polygonFlags & kHidden)) someShown = true;
      }
      uint32_t clear = 0;
      if ((flags & kLocked) && someUnlocked) clear |= kLocked;
      if (someShown) clear |= kHidden;
      if (clear) mesh->UpdateVertexFlags(v, clear, 0);
    }
  }

  // 4. Completely locked: every polygon locked (a mesh without polygons keeps the mark).
  if (polygons > 0) {
    bool allLocked = true;
    for (int32_t p = 0; p < polygons && allLocked; ++p) allLocked = (mesh->GetPolygonFlags(p) & kLocked) != 0;
    object->SetCustomPropertyBool("COMPLETELY_LOCKED", allLocked);
  }
  mesh->InvalidateSelectionArrays();
}

void ApplyHides(QTV_Mesh* mesh, const std::vector<QTV_DisplayGroupState>& groups) {
  const int32_t polygons = mesh->GetPolygonCount();
  const QTV_DisplayGroupState& all = groups[0];
  for (int32_t p = 0; p < polygons; ++p)
    mesh->UpdatePolygonFlags(p, all.hidden ? 0 : kHidden, all.hidden ? kHidden : 0);
  for (size_t g = 1; g < groups.size(); ++g) {
    const QTV_DisplayGroupState& group = groups[g];
    if (all.hidden == group.hidden) continue;
    // With "All Polygons" hidden a shown group shows its polygons; otherwise a hidden group hides them.
    for (int32_t p = 0; p < polygons; ++p)
      if (ContainsPolygon(mesh, group, p))
        mesh->UpdatePolygonFlags(p, all.hidden ? kHidden : 0, all.hidden ? 0 : kHidden);
  }
}

// Widens the box by the mesh's visible vertices as stored; `found` is set by the first.
void AddVisibleVertices(QTV_Mesh* mesh, bool& found, float minimum[3], float maximum[3]) {
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const int32_t vertices = mesh->GetVertexCount();
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visible = lookups.GetVisibleVertexCount();
  for (int32_t i = 0; i < visible; ++i) {
    const int32_t v = lookups.GetVisibleVertex(i);
    if (v < 0 || v >= vertices || v >= positions.GetCount()) continue;
    const float* p = positions[v];
    for (int k = 0; k < 3; ++k) {
      if (!found || p[k] < minimum[k]) minimum[k] = p[k];
      if (!found || p[k] > maximum[k]) maximum[k] = p[k];
    }
    found = true;
  }
}

}  // namespace

void QTV_ObjectManager::UpdateDisplayGroupFlags() {
  QTV_TRACE("QTV_ObjectManager::UpdateDisplayGroupFlags", 1);
  const std::vector<QTV_DisplayGroupState> groups = DisplayGroups();
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0))
    if (QTV_Mesh* mesh = object->GetMesh()) ApplyLocks(object, mesh, groups);
}

void QTV_ObjectManager::CalculateBounds(bool keepCurrentFits) {
  QTV_TRACE("QTV_ObjectManager::CalculateBounds", 1);
  const std::vector<QTV_DisplayGroupState> groups = DisplayGroups();
  for (int k = 0; k < 3; ++k) {
    sceneMinimum[k] = 1.0f;
    sceneMaximum[k] = -1.0f;
  }
  boundsFound = false;
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    ApplyHides(mesh, groups);
    // The octree packs the visible lists: a kept octree keeps them too.
    const bool keepOctree = keepCurrentFits && mesh->IsOctreeLayoutCurrent();
    if (!keepOctree) mesh->InvalidateVisibleLists();
    AddVisibleVertices(mesh, boundsFound, sceneMinimum, sceneMaximum);
    mesh->InvalidateSelectionArrays();
    if (!keepCurrentFits || !mesh->AreNormalsCurrent()) {
      mesh->CalculateNormals(false);
      mesh->NoteNormalsWorkedOut(false);
    }
    if (keepOctree) {
      mesh->OctreeBoundsChanged();
    } else {
      mesh->BuildOctree();
      mesh->NoteOctreeBuilt();
    }
  }
  if (!boundsFound)
    for (int k = 0; k < 3; ++k) sceneMinimum[k] = sceneMaximum[k] = 0.0f;
  const float dx = sceneMaximum[0] - sceneMinimum[0];
  const float dy = sceneMaximum[1] - sceneMinimum[1];
  const float dz = sceneMaximum[2] - sceneMinimum[2];
  sceneRadius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
  if (sceneRadius < FLT_EPSILON) {
    for (int k = 0; k < 3; ++k) {
      sceneMinimum[k] = -1.0f;
      sceneMaximum[k] = 1.0f;
    }
    sceneRadius = 0.5f * std::sqrt(12.0f);
  }
  for (int k = 0; k < 3; ++k) sceneCentre[k] = (sceneMinimum[k] + sceneMaximum[k]) / 2.0f;
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

void QTV_ObjectManager::UpdateBoundsAfterEdit() {
  QTV_TRACE("QTV_ObjectManager::UpdateBoundsAfterEdit", 1);
  bool found = false;
  float minimum[3] = {0.0f, 0.0f, 0.0f};
  float maximum[3] = {0.0f, 0.0f, 0.0f};
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0))
    if (QTV_Mesh* mesh = object->GetMesh()) AddVisibleVertices(mesh, found, minimum, maximum);
  if (!found) {
    for (int k = 0; k < 3; ++k) {
      minimum[k] = -1.0f;
      maximum[k] = 1.0f;
      sceneCentre[k] = 0.0f;
    }
  } else {
    const float dx = maximum[0] - minimum[0];
    const float dy = maximum[1] - minimum[1];
    const float dz = maximum[2] - minimum[2];
    // A point scene gets a box of side 2 around it; otherwise the centre of
    // the last full bounds pass stays.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < FLT_EPSILON) {
      for (int k = 0; k < 3; ++k) {
        sceneCentre[k] = (minimum[k] + maximum[k]) / 2.0f;
        minimum[k] = sceneCentre[k] - 1.0f;
        maximum[k] = sceneCentre[k] + 1.0f;
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    sceneMinimum[k] = minimum[k];
    sceneMaximum[k] = maximum[k];
  }
  float largest = 0.0f;
  for (int k = 0; k < 3; ++k) largest = std::fmax(largest, sceneMaximum[k] - sceneMinimum[k]);
  sceneRadius = largest;
  if (largest < FLT_EPSILON) {
    for (int k = 0; k < 3; ++k) {
      sceneMinimum[k] = -1.0f;
      sceneMaximum[k] = 1.0f;
    }
    sceneRadius = 1.0f;
  }
}
