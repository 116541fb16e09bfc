/*
 * Gives the selection tools their common mesh operations: reading and setting the selection mode,
 * changing or averaging weights over neighbouring elements, measuring normals against the base
 * shape, and marking octree nodes for redrawing. Most neighbour walks go through PolygonsAround,
 * which returns a row of the vertex-to-polygon table or null. The averaging functions only return
 * a value and leave the writing to the caller. The base normals are obtained by putting the base
 * positions in place of the displayed ones for a moment, so that mesh must not be read by others
 * meanwhile.
 */
#include "selections/QTV_SelectionVertexFunctions.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "spatial/QTV_OctreeQueries.h"
#include "strokes/QTV_AffectedList.h"

namespace {

constexpr uint32_t kHiddenOrLocked = eVertexFlag_Hidden | eVertexFlag_Locked;

bool g_mirroredRepeat = false;  // without a tool manager

// The polygons around a vertex: count, then the polygon indices.
const int32_t* PolygonsAround(QTV_Mesh* mesh, int32_t vertex) {
  // Returns null for a vertex outside the table, which callers must test before reading row[0].
  // The row belongs to the mesh's table and is not to be freed.
  const QTV_BucketTable& table = mesh->GetVertexPolygons();
  if (vertex < 0 || vertex >= table.GetRowCount()) return nullptr;
  return table.GetRow(vertex);
}

}  // namespace

// Mode 1 is the one in which polygon weights are handled as well. Without an engine the answer is
// 0, so vertex selection is assumed.
int32_t QTV_GetEngineSelectionMode() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->selectionMode : 0;
}

void QTV_SetEngineSelectionMode(int32_t mode) {
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SetSelectionMode(mode);
}

bool QTV_IsVertexSelectable(QTV_Mesh* mesh, int32_t vertex) {
  return (mesh->GetFlagsContainer().GetVertexFlags(vertex) & kHiddenOrLocked) == 0;
}

bool QTV_IsPolygonSelectable(QTV_Mesh* mesh, int32_t polygon) {
  return (mesh->GetFlagsContainer().GetPolygonFlags(polygon) & (ePolygonFlag_Hidden | ePolygonFlag_Locked)) == 0;
}

// Reads the same place QTV_SetMirroredRepeat writes to: the active tool manager, or the local flag
// if there is none. A value set without a manager is not carried over when one becomes active.
bool QTV_IsMirroredRepeat() {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  return tools ? tools->MirroredRepeat : g_mirroredRepeat;
}

void QTV_SetMirroredRepeat(bool on) {
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive())
    tools->MirroredRepeat = on;
  else
    g_mirroredRepeat = on;
}

void QTV_ClearEveryHotSelection() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front())
    if (QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh()) mesh->GetHotSelectionContainer().ClearSelection();
}

// Projects the displayed position of the vertex's symmetry partner. The partner index is used
// unchecked, so the vertex must be one that has a partner.
void QTV_ProjectPartnerVertex(QTV_Mesh* mesh, int32_t vertex, float out[2]) {
  const int32_t partner = mesh->GetSymmetryContainer().GetPartnerVertex(vertex);
  const float* p = mesh->GetDisplayedPositions()[partner];
  const QTV_ViewportView* view = QTV_GetCurrentViewportView();
  // Without a view the x and y of the position are returned unprojected.
  if (!view) {
    out[0] = p[0];
    out[1] = p[1];
    return;
  }
  const float* m = view->viewMatrix;
  // The position is multiplied as a row vector, with the translation in elements 12 to 15. The z
  // result is not needed and is left out.
  const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
  const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  // Divides by w only when it is clearly positive. A point at or behind the eye keeps its
  // undivided x and y, which avoids a division by 0 and a mirrored result.
  const float scale = w > kSelectionEpsilon ? 1.0f / w : 1.0f;
  out[0] = x * scale;
  out[1] = y * scale;
}

// Sets the vertex weight and, in selection mode 1, pulls the polygons around it along in one
// direction. A polygon at 0.3 goes to 0.7 when a vertex is raised to 0.7, but stays at 0.3 when
// lowering to 0.7. Hidden and locked polygons keep their weight; the vertex itself is not tested
// for this.
void QTV_SetVertexSelectionAndPolygons(QTV_Mesh* mesh, int32_t vertex, float weight, bool lowering) {
  if (!mesh || vertex < 0 || vertex >= mesh->GetVertexCount()) return;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  hot.SetVertexSelection(vertex, weight);
  if (QTV_GetEngineSelectionMode() != 1) return;
  const int32_t* row = PolygonsAround(mesh, vertex);
  if (!row) return;
  const int32_t polygons = mesh->GetPolygonCount();
  for (int32_t i = 1; i <= row[0]; ++i) {
    const int32_t p = row[i];
    if (p < 0 || p >= polygons || !QTV_IsPolygonSelectable(mesh, p)) continue;
    const float current = hot.GetPolygonSelection(p);
    hot.SetPolygonSelection(p, lowering ? std::fmin(current, weight) : std::fmax(current, weight));
  }
}

// Averages over the corners of the surrounding polygons, so a neighbour shared by two polygons
// counts twice. Hidden and locked vertices are left out. Mode 1 never returns less than the
// present weight, mode 2 never more, and other modes return the plain average. With no usable
// corner the average is 0.
float QTV_AverageNeighbourVertexSelection(QTV_Mesh* mesh, int32_t vertex, int32_t mode) {
  if (!mesh || vertex < 0 || vertex >= mesh->GetVertexCount()) return 0.0f;
  const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const float* weights = hot.GetVertexWeights().GetData();
  const int32_t vertices = mesh->GetVertexCount();
  float sum = 0.0f;
  int32_t count = 0;
  if (const int32_t* row = PolygonsAround(mesh, vertex)) {
    for (int32_t i = 1; i <= row[0]; ++i) {
      const int32_t p = row[i];
      if (p < 0 || p >= mesh->GetPolygonCount()) continue;
      // The vertex counts at most once per polygon, even if a polygon names it at several corners.
      bool selfSeen = false;
      const int32_t corners = mesh->GetPolygonCornerCount(p);
      for (int32_t c = 0; c < corners; ++c) {
        const int32_t v = mesh->GetPolygonCornerVertex(p, c);
        if (v < 0 || v >= vertices) continue;
        if (v == vertex) {
          if (selfSeen) continue;
          selfSeen = true;
        }
        if (!QTV_IsVertexSelectable(mesh, v)) continue;
        sum += weights[v];
        ++count;
      }
    }
  }
  const float average = count > 0 ? sum / static_cast<float>(count) : 0.0f;
  const float current = weights[vertex];
  if (mode == 1) return std::fmax(current, average);
  if (mode == 2) return std::fmin(current, average);
  return average;
}

// Polygons are reached through the corners, so each counts once per shared corner. For a quad
// inside a regular grid that is 16 hits: itself four times, edge neighbours twice each, diagonal
// ones once. With weight 1 among zeros the average is 0.25, and an amount of 0.5 returns 0.625.
// Mode 1 would keep it at 1.
float QTV_BlendPolygonSelectionWithNeighbours(QTV_Mesh* mesh, int32_t polygon, float amount, int32_t mode) {
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return 0.0f;
  const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const float* weights = hot.GetPolygonWeights().GetData();
  const int32_t polygons = mesh->GetPolygonCount();
  float sum = 0.0f;
  int32_t count = 0;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t* row = PolygonsAround(mesh, mesh->GetPolygonCornerVertex(polygon, c));
    if (!row) continue;
    for (int32_t i = 1; i <= row[0]; ++i) {
      const int32_t p = row[i];
      if (p < 0 || p >= polygons || !QTV_IsPolygonSelectable(mesh, p)) continue;
      sum += weights[p];
      ++count;
    }
  }
  const float average = count > 0 ? sum / static_cast<float>(count) : 0.0f;
  const float current = weights[polygon];
  const float blended = (average - current) * amount + current;
  if (mode == 1) return std::fmax(current, blended);
  if (mode == 2) return std::fmin(current, blended);
  return blended;
}

// Both pointers must be null or come from new[], as the old arrays are deleted first. The caller
// owns the new ones and releases them with delete[]. With a null mesh both end up null.
void QTV_ComputeBaseNormals(QTV_Mesh* mesh, float*& vertexNormals, float*& polygonNormals) {
  delete[] vertexNormals;
  delete[] polygonNormals;
  vertexNormals = polygonNormals = nullptr;
  if (!mesh) return;
  const int32_t vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  // The trailing parentheses set the arrays to 0, which is what remains if the mesh has too few
  // normals to copy.
  vertexNormals = new float[3 * static_cast<size_t>(vertices)]();
  polygonNormals = new float[3 * static_cast<size_t>(polygons)]();
  QTV_VertexMap3D& displayed = mesh->GetDisplayedPositions();
  const QTV_VertexMap3D& base = mesh->GetBasePositions();
  const size_t bytes = 3 * sizeof(float) * static_cast<size_t>(vertices);
  std::vector<float> saved(3 * static_cast<size_t>(vertices));
  // The swap needs both position maps at full size. Otherwise nothing is moved, and the arrays
  // receive the normals the mesh has at present.
  const bool haveBase = base.GetCount() == vertices && displayed.GetCount() == vertices;
  if (haveBase) {
    // The displayed positions are saved before the base shape overwrites them, since the normals
    // are calculated on the mesh itself.
    mesh->CopyVertexPositions(saved.data(), vertices);
    std::memcpy(displayed.GetData(), base.GetData(), bytes);
    mesh->CalculateNormals(false);
  }
  const QTV_VertexMap3D& vn = mesh->GetVertexNormals();
  const QTV_VertexMap3D& pn = mesh->GetPolygonNormals();
  if (vn.GetCount() >= vertices) std::memcpy(vertexNormals, vn.GetData(), bytes);
  if (pn.GetCount() >= polygons) std::memcpy(polygonNormals, pn.GetData(), 3 * sizeof(float) * static_cast<size_t>(polygons));
  // Restores the positions and recalculates; without the second calculation the mesh would show
  // its own shape with the normals of the base shape.
  if (haveBase) {
    std::memcpy(displayed.GetData(), saved.data(), bytes);
    mesh->CalculateNormals(false);
  }
}

namespace {
// The largest angle between the vertex normal and the normals of its polygons.
float LargestNormalAngle(QTV_Mesh* mesh, int32_t vertex, const float* vertexNormals, const float* polygonNormals) {
  float largest = 0.0f;
  const int32_t* row = PolygonsAround(mesh, vertex);
  if (!row) return 0.0f;
  const float* n = vertexNormals + 3 * static_cast<size_t>(vertex);
  for (int32_t i = 1; i <= row[0]; ++i) {
    const int32_t p = row[i];
    if (p < 0 || p >= mesh->GetPolygonCount()) continue;
    const float* q = polygonNormals + 3 * static_cast<size_t>(p);
    // Taking the absolute value ignores which way a polygon faces, so the angle lies between 0 and
    // 90 degrees. The cap on the next line keeps a rounding excess out of acos.
    float d = std::fabs(n[0] * q[0] + n[1] * q[1] + n[2] * q[2]);
    if (d > 1.0f) d = 1.0f;
    largest = std::fmax(largest, std::acos(d));
  }
  return largest;
}
}  // namespace

// Compares the largest normal angle at the vertex in the base shape with that in the current one.
// Angles are in radians: 0.2 before and 0.9 now give 0.7. A crease that was there from the start
// gives about 0, and flattening counts as much as sharpening. Changes above 1, about 57 degrees,
// are capped.
float QTV_GetNormalDeviationChange(QTV_Mesh* mesh, int32_t vertex, const float* baseVertexNormals,
                                   const float* basePolygonNormals) {
  if (!mesh || vertex < 0 || vertex >= mesh->GetVertexCount() || !baseVertexNormals || !basePolygonNormals)
    return 0.0f;
  // The current normals must cover every vertex and polygon, because LargestNormalAngle indexes
  // the arrays without checking their size.
  if (mesh->GetVertexNormals().GetCount() < mesh->GetVertexCount() ||
      mesh->GetPolygonNormals().GetCount() < mesh->GetPolygonCount())
    return 0.0f;
  const float c = LargestNormalAngle(mesh, vertex, baseVertexNormals, basePolygonNormals);
  const float d = LargestNormalAngle(mesh, vertex, mesh->GetVertexNormals().GetData(),
                                     mesh->GetPolygonNormals().GetData());
  const float change = std::fabs(d - c);
  return change > 1.0f ? 1.0f : change;
}

// Completes pending culling before the weights are prepared for the mesh, and then starts its
// affected list. The weight map is switched off first, so that the preparation already runs
// without it.
void QTV_PrepareMeshForSelection(QTV_Tool* tool, QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_CullingManager::Get().FinishCullingIfNecessary();
  QTV_VertexWeightManagerInterface& weights = QTV_VertexWeightManagerInterface::Get();
  weights.SetUseWeightMap(false);
  weights.PrepareForMesh(mesh);
  QTV_AffectedList::Begin(mesh);
}

void QTV_InvalidatePolygonDrawing(QTV_Mesh* mesh, int32_t polygon) {
  if (polygon < 0 || polygon >= mesh->GetPolygonCount() || mesh->IsPolygonHidden(polygon)) return;
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  if (!octree.IsBuilt()) return;
  using Node = QTV_OctreeMeshContainer::Node;
  // Walks from the leaf to the root, because every ancestor contains the changed polygon. Each
  // node is marked as painted and its list as no longer current.
  for (Node* node = octree.GetPolygonLeaf(polygon); node; node = node->parent) {
    node->flags |= Node::kPainted;
    node->flags &= ~Node::kListCurrent;
  }
}

void QTV_InvalidatePolygonsAroundVertex(QTV_Mesh* mesh, int32_t vertex) {
  const int32_t* row = PolygonsAround(mesh, vertex);
  // The octree is tested once here to spare the loop; the range and hidden tests are left to the
  // call for each polygon.
  if (!row || !mesh->GetOctreeContainer().IsBuilt()) return;
  for (int32_t i = 1; i <= row[0]; ++i) QTV_InvalidatePolygonDrawing(mesh, row[i]);
}

// Answers one request of a type list for whichever tool passes its own field and text functions.
// The type is held by reference, so a set request writes straight into the tool. False means that
// the event is none of the list's requests.
bool QTV_ServeTypeListRequest(QTVEvent& event, int32_t& type, int32_t count,
                              const std::function<const char*(int32_t)>& label,
                              const std::function<const char*(int32_t)>& help) {
  switch (event.GetID()) {
    case QTV_CHOICE_LABEL:
      event.AddStringParameter(label(event.GetIntValue()), 0);
      return true;
    case QTV_CHOICE_DESCRIPTION:
      event.AddStringParameter(help(event.GetIntValue()), 0);
      return true;
    case QTV_CHOICE_CURRENT:
      event.SetIntValue(type);
      return true;
    case QTV_CHOICE_SET:
      type = event.GetIntValue();
      QTV_PostEvent(3005);
      return true;
    case QTV_CHOICE_COUNT:
      event.SetIntValue(count);
      return true;
    default:
      return false;
  }
}
