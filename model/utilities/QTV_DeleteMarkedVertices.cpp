// Deleting the vertices marked in mark channel 6, with the polygons that use
// them, and moving everything that hangs on the retained elements down to
// their new indices: morph deltas, display-group memberships, stored
// selection weights, flag words, polygon records and positions.
#include <algorithm>

#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "utilities/QTV_ArrayElementsDeletionMap.h"
#include "utilities/QTV_UtilityDetail.h"
#include "utilities/QTV_UtilityManager.h"

using qtv_utility::Objects;

namespace {

// The early test and the vertex map both read this one channel, so they agree on which vertices
// go.
constexpr int32_t kDeleteChannel = eCFlag_Channel_User07;

// Every element i whose new index n is neither -1 nor i: move(i, n), from low to high i.
template <class Move>
void ForEachMoved(const QTV_ArrayElementsDeletionMap& map, Move&& move) {
  // Ascending order matters because source and target lie in the same array: a moved element has n
  // < i, so slot n has already been read when it is overwritten. With the map {0, -1, 1, -1, 2}
  // the calls are move(2, 1) and move(4, 2).
  for (int32_t i = 0; i < map.Count(); ++i) {
    const int32_t n = map[i];
    if (n >= 0 && n != i) move(i, n);
  }
}

// The vertices whose marks may be read: those of the channel's last pass
// (a mesh without a pass, or one that grew since, has no marks beyond it).
int32_t MarkedRange(QTV_Mesh* mesh) { return std::min(mesh->GetVertexCount(), mesh->GetVertexMarkCount(kDeleteChannel)); }

bool HasMarkedVertex(QTV_Mesh* mesh) {
  const int32_t range = MarkedRange(mesh);
  for (int32_t v = 0; v < range; ++v)
    if (mesh->IsVertexMarked(kDeleteChannel, v)) return true;
  return false;
}

// Each vertex has three floats in the expanded array, hence the factor 3. The array is fetched and
// changed between BeginUsingMorph and EndUsingMorph, and a morph that hands out no array is passed
// over.
void MoveMorphDeltas(QTV_Mesh* mesh, const QTV_ArrayElementsDeletionMap& vertices) {
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  for (auto queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    morphs.BeginUsingMorph(morph);
    if (float* deltas = morph->GetPointerToExpandedArray())
      ForEachMoved(vertices, [deltas](int32_t i, int32_t n) { std::copy_n(deltas + 3 * i, 3, deltas + 3 * n); });
    morphs.EndUsingMorph(morph);
  }
}

void MoveDisplayGroupFlags(QTV_Mesh* mesh, const QTV_ArrayElementsDeletionMap& polygons) {
  std::vector<QTV_DisplayGroupState> groups;
  QTV_LayerManagerInterface::Get().GetDisplayGroups(groups);
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  // The first group is "All Polygons", which holds every polygon.
  for (size_t g = 1; g < groups.size(); ++g) {
    const int bit = groups[g].bit;
    // The flag is written whether it is set or not, so a slot also loses a membership that its
    // former polygon had and the new one lacks.
    ForEachMoved(polygons, [&flags, bit](int32_t i, int32_t n) { flags.SetFlag(n, bit, flags.GetFlag(i, bit)); });
  }
}

void MoveSelectionWeights(QTV_Mesh* mesh, const QTV_ArrayElementsDeletionMap& vertices,
                          const QTV_ArrayElementsDeletionMap& polygons) {
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  for (auto queue = hot.GetSelectionQueue(); !queue.empty(); queue.pop_front()) {
    QTV_StoredSelection* selection = queue;
    hot.BeginUsingSelection(selection);
    // The weights are addressed by index below, so the selection is expanded before its count and
    // entries are read.
    selection->Expand();
    const int32_t type = selection->GetSelectionType();
    // Type 0 follows the vertex map and type 1 the polygon map; a selection of another type is
    // left as it is.
    if (type == 0 || type == 1) {
      const QTV_ArrayElementsDeletionMap& map = type == 0 ? vertices : polygons;
      const int32_t weights = selection->GetVCount();
      ForEachMoved(map, [selection, weights](int32_t i, int32_t n) {
        if (i < weights) selection->SetVSelect(n, selection->GetVSelect(i));
      });
    }
    hot.EndUsingSelection(selection);
  }
}

void MovePolygons(QTV_Mesh* mesh, const QTV_ArrayElementsDeletionMap& vertices,
                  const QTV_ArrayElementsDeletionMap& polygons) {
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  ForEachMoved(polygons, [mesh, &flags](int32_t i, int32_t n) {
    flags.SetPolygonFlags(n, flags.GetPolygonFlags(i));
    mesh->GetPolygon(n)->CopyFrom(*mesh->GetPolygon(i));
  });
  // This covers every retained polygon, not just the moved ones, since a polygon that keeps its
  // index may still use vertices that move. It follows the copies because they carry old vertex
  // numbers. BuildForPolygons retained no polygon with a deleted corner, so no -1 gets in. With
  // the vertex map {0, -1, 1, -1, 2}, corners (0, 2, 4) become (0, 1, 2).
  for (int32_t p = 0; p < polygons.newCount; ++p) {
    QTV_Polygon* record = mesh->GetPolygon(p);
    if (!record->corners) continue;
    for (int32_t c = 0; c < record->cornerCount; ++c) record->corners[c].vertex = vertices[record->corners[c].vertex];
  }
}

void MoveVertices(QTV_Mesh* mesh, const QTV_ArrayElementsDeletionMap& vertices) {
  QTV_VertexMap3D& positions = mesh->GetBasePositions();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  ForEachMoved(vertices, [&positions, &flags](int32_t i, int32_t n) {
    std::copy_n(positions[i], 3, positions[n]);
    flags.SetVertexFlags(n, flags.GetVertexFlags(i));
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The deletion map

bool QTV_ArrayElementsDeletionMap::SetCount(int32_t n) {
  newCount = 0;
  if (n <= 0) {
    clear();
    return true;
  }
  // On failure the map is not brought to n entries. The builders return nothing, so
  // DeleteMarkedVertices finds out by comparing Count() with the mesh's own count.
  if (Capacity() < n && !allocate(n)) return false;
  setCount(n);
  std::fill_n(Data(), n, -1);
  return true;
}

void QTV_ArrayElementsDeletionMap::BuildForMarkedVertices(QTV_Mesh* mesh) {
  if (!mesh || !SetCount(mesh->GetVertexCount())) return;
  // A vertex at or beyond the range has no readable mark and is retained; the loop tests this
  // before it asks for the mark.
  const int32_t range = MarkedRange(mesh);
  for (int32_t v = 0; v < Count(); ++v)
    if (v >= range || !mesh->IsVertexMarked(kDeleteChannel, v)) (*this)[v] = newCount++;
}

void QTV_ArrayElementsDeletionMap::BuildForPolygons(QTV_Mesh* mesh, const QTV_ArrayElementsDeletionMap& vertices) {
  if (!mesh || !SetCount(mesh->GetPolygonCount())) return;
  for (int32_t p = 0; p < Count(); ++p) {
    const QTV_Polygon* record = mesh->GetPolygon(p);
    bool retained = true;
    for (int32_t c = 0; retained && record->corners && c < record->cornerCount; ++c) {
      const int32_t vertex = record->corners[c].vertex;
      // The range tests come before the lookup, so a corner that names no vertex of the map drops
      // the polygon instead of reading outside the map.
      retained = vertex >= 0 && vertex < vertices.Count() && vertices[vertex] >= 0;
    }
    if (retained) (*this)[p] = newCount++;
  }
}

// ---------------------------------------------------------------------------
// The operation

void QTV_UtilityManager::DeleteMarkedVertices() {
  std::vector<QTV_Mesh*> meshes;
  for (QTV_Object* object : Objects(qtv_utility::kChosenObjects))
    if (QTV_Mesh* mesh = object->GetMesh()) meshes.push_back(mesh);
  // With nothing marked nothing is deleted, and the user's undo steps stay.
  if (std::none_of(meshes.begin(), meshes.end(), HasMarkedVertex)) return;

  QTV_UndoManagerInterface::Get().ClearUndoList();
  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->StopAllBackgroundWork();

  for (QTV_Mesh* mesh : meshes) {
    QTV_ArrayElementsDeletionMap vertices;
    vertices.BuildForMarkedVertices(mesh);
    // Skips a mesh whose map could not be built, and one that loses no vertex. Nothing has been
    // moved yet, so the mesh stays as it was.
    if (vertices.Count() != mesh->GetVertexCount() || vertices.newCount == mesh->GetVertexCount()) continue;
    QTV_ArrayElementsDeletionMap polygons;
    polygons.BuildForPolygons(mesh, vertices);
    if (polygons.Count() != mesh->GetPolygonCount()) continue;

    // All moves come before the counts shrink, because they still read elements at old indices
    // beyond the new counts. The polygon map was also built earlier, while the corners still held
    // old vertex numbers.
    MoveMorphDeltas(mesh, vertices);
    MoveDisplayGroupFlags(mesh, polygons);
    MoveSelectionWeights(mesh, vertices, polygons);
    MovePolygons(mesh, vertices, polygons);
    MoveVertices(mesh, vertices);
    mesh->SetPolygonCount(polygons.newCount);
    mesh->SetVertexCount(vertices.newCount);

    mesh->GetUtilitiesContainer().CompactTextureVertices();
    mesh->ClearFixedAssetMark();
    QTV_IOManagerInterface::Get().ProcessAfterLoad();
    QTV_SelectionManagerInterface::Get().ClearAllHotSelections(false);
    QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  }
}
