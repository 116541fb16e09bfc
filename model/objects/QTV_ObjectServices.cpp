// The object services' slots and the mesh operations objects use. Containers
// reach the mesh one by one; each operation here uses its container when the
// mesh has it (the QTV_MESH_HAS_* switches of QTV_Mesh.h) and otherwise the
// plain mesh data, so that the objects' code does not change as they join.
#include "objects/QTV_ObjectServices.h"

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

#include "morphs/QTV_Morph.h"

// The slots are built on the first call with every pointer null. Later calls return the same
// instance, so a slot set by one subsystem is seen by all callers.
QTV_ObjectServices& QTV_GetObjectServices() {
  static QTV_ObjectServices services;
  return services;
}

namespace {

// Operations whose names the containers have not settled yet: used when the
// mesh offers them (templates, so that a missing member is simply not taken).
template <class M>
void RecalculateAllNormals(M* mesh) {
  // The test depends on M, so a mesh without RecalculateNormals still compiles and takes the other
  // branch.
  if constexpr (requires { mesh->RecalculateNormals(true); })
    mesh->RecalculateNormals(true);
  else
    mesh->CalculateNormals(false);
}

template <class M>
void SetReferenceFlag(M* mesh, bool on) {
  // A mesh with neither the setter nor the field compiles to nothing here: the flag is then
  // dropped without an error.
  if constexpr (requires { mesh->SetReferenceObject(on); })
    mesh->SetReferenceObject(on);
  else if constexpr (requires { mesh->ReferenceObject = on; })
    mesh->ReferenceObject = on;
}

template <class Morph>
void SetMorphOwner(Morph* morph, uint32_t id) {
  // The spellings are tried in order and the first that compiles is used. The final static_assert
  // depends on Morph, so it stops the build only when the template is used with a type that has
  // none of them.
  if constexpr (requires { morph->SetOwnerMeshID(id); })
    morph->SetOwnerMeshID(id);
  else if constexpr (requires { morph->ownerMeshID = id; })
    morph->ownerMeshID = static_cast<decltype(morph->ownerMeshID)>(id);
  else if constexpr (requires { morph->OwnerMeshID = id; })
    morph->OwnerMeshID = static_cast<decltype(morph->OwnerMeshID)>(id);
  else if constexpr (requires { morph->owningMeshID = id; })
    morph->owningMeshID = static_cast<decltype(morph->owningMeshID)>(id);
  else
    static_assert(sizeof(Morph) == 0, "the morph has no owner mesh id to set");
}

// The hot-selection container's own call when it has one, else the slot.
template <class M>
void InvalidateSelections(M* mesh) {
  if constexpr (requires { mesh->InvalidateSelectionArrays(); }) {
    mesh->InvalidateSelectionArrays();
  } else {
    // An unfilled slot leaves the selection arrays untouched; the null test is needed because
    // every slot starts out null.
    QTV_ObjectServices& services = QTV_GetObjectServices();
    if (services.invalidateSelectionArrays) services.invalidateSelectionArrays(mesh);
  }
}

}  // namespace

int32_t QTV_ObjectMeshVisibleVertexCount(QTV_Mesh* mesh) {
  // Binding to one container part makes the call use that part's method, even when another part of
  // the mesh has one of the same name. The wrappers below do the same.
  QTV_MeshLookupsContainer& lookups = *mesh;
  return lookups.GetVisibleVertexCount();
}

int32_t QTV_ObjectMeshVisibleVertex(QTV_Mesh* mesh, int32_t i) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  return lookups.GetVisibleVertex(i);
}

void QTV_ObjectMeshInvalidateVisibleLists(QTV_Mesh* mesh) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  lookups.InvalidateVisibleLists();
}

// The mesh is not looked at: the answer is true for every argument, null included.
bool QTV_ObjectMeshHasFlags(QTV_Mesh*) { return true; }

uint32_t QTV_ObjectMeshVertexFlags(QTV_Mesh* mesh, int32_t vertex) {
  QTV_MeshFlagsContainer& flags = *mesh;
  return flags.GetVertexFlags(vertex);
}

void QTV_ObjectMeshUpdateVertexFlags(QTV_Mesh* mesh, int32_t vertex, uint32_t clearMask, uint32_t setMask) {
  QTV_MeshFlagsContainer& flags = *mesh;
  flags.UpdateVertexFlags(vertex, clearMask, setMask);
}

uint32_t QTV_ObjectMeshPolygonFlags(QTV_Mesh* mesh, int32_t polygon) {
  QTV_MeshFlagsContainer& flags = *mesh;
  return flags.GetPolygonFlags(polygon);
}

// Clearing comes before setting, so a bit named in both masks ends up set. With flags 6, clearMask
// 6 and setMask 2 the result is 2. A zero mask skips its call.
void QTV_ObjectMeshUpdatePolygonFlags(QTV_Mesh* mesh, int32_t polygon, uint32_t clearMask, uint32_t setMask) {
  QTV_MeshFlagsContainer& flags = *mesh;
  if (clearMask) flags.ClearPolygonFlag(polygon, clearMask);
  if (setMask) flags.SetPolygonFlag(polygon, setMask);
}

void QTV_ObjectMeshResolveMorphs(QTV_Mesh* mesh) {
  QTV_MeshMorphContainer& morphs = *mesh;
  morphs.ResolveMorphs(true);
}

void QTV_ObjectMeshRecalculateNormals(QTV_Mesh* mesh) { RecalculateAllNormals(mesh); }

void QTV_ObjectMeshBuildOctree(QTV_Mesh* mesh) {
  QTV_OctreeMeshContainer& octree = *mesh;
  octree.BuildOctree();
}

void QTV_ObjectMeshOctreeBoundsChanged(QTV_Mesh* mesh) {
  QTV_OctreeMeshContainer& octree = *mesh;
  octree.OctreeBoundsChanged();
}

void QTV_ObjectMeshPropagatePaintedMarks(QTV_Mesh* mesh) {
  using Node = QTV_OctreeMeshContainer::Node;
  QTV_OctreeMeshContainer& octree = *mesh;
  Node* root = octree.GetRootNode();
  // A mesh whose octree has no root has nothing to mark.
  if (!root) return;
  // Every node of the tree, then each marked node's ancestors.
  std::vector<Node*> nodes{root};
  // The list grows while it is read, so it is walked by index: push_back may move the storage and
  // would break an iterator. Parents land in the list before their children.
  for (size_t i = 0; i < nodes.size(); ++i)
    for (Node* child : nodes[i]->children)
      if (child) nodes.push_back(child);
  // The marks set here go to ancestors, which stand earlier in the list, so they start no further
  // walks. A marked node three levels below the root marks three nodes, the root included.
  for (Node* node : nodes) {
    if (!(node->flags & Node::kPainted)) continue;
    for (Node* up = node->parent; up; up = up->parent) up->flags |= Node::kPainted;
  }
}

void QTV_ObjectMeshDisableConcavityCache(QTV_Mesh* mesh) {
  QTV_MeshConcaveContainer& concave = *mesh;
  concave.SetEnabled(false);
}

int32_t QTV_ObjectMeshSelectedVertexCount(QTV_Mesh* mesh) {
  QTV_MeshHotSelectionContainer& selection = *mesh;
  return selection.GetSelectedVertexCount();
}

void QTV_ObjectMeshInvalidateSelectionArrays(QTV_Mesh* mesh) { InvalidateSelections(mesh); }

void QTV_ObjectMeshUpdateOwnerIDs(QTV_Mesh* mesh) {
  QTV_MeshMorphContainer& morphs = *mesh;
  // Morph targets get the id directly; selections are reached only through the slot below, and
  // keep their old owner ids while it is empty.
  for (auto queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front())
    SetMorphOwner(static_cast<QTV_Morph*>(queue), mesh->GetID());
  QTV_ObjectServices& services = QTV_GetObjectServices();
  if (services.updateSelectionOwnerIDs) services.updateSelectionOwnerIDs(mesh);
}

int32_t QTV_ObjectMeshPartnerVertex(QTV_Mesh* mesh, int32_t vertex) {
  QTV_MeshSymmetryContainer& symmetry = *mesh;
  return symmetry.GetPartnerVertex(vertex);
}

QTV_Object* QTV_ObjectMeshOwner(QTV_Mesh* mesh) {
  if (!mesh) return nullptr;
  // The owner recorded on the mesh comes first; the utilities container is asked only when there
  // is none. The result can still be null.
  QTV_Object* owner = mesh->GetOwnerObject();
  if (!owner) owner = static_cast<QTV_MeshUtilitiesContainer&>(*mesh).GetObject();
  return owner;
}

QTV_Material* QTV_ObjectMeshMaterial(QTV_Mesh* mesh, int32_t index) {
  QTV_MeshMaterialContainer& materials = *mesh;
  // Valid indices run from 0 to the count minus 1. With two materials, index 2 and index -1 both
  // give null, so callers may pass a polygon's material index unchecked.
  if (index < 0 || index >= materials.GetMaterialListCount()) return nullptr;
  return materials.GetMaterialAt(index);
}

// Success is reported every time, so QTV_ObjectMeshBuildUnitQuad does not delete the material it
// has handed over.
bool QTV_ObjectMeshAppendMaterial(QTV_Mesh* mesh, QTV_Material* material) {
  QTV_MeshMaterialContainer& materials = *mesh;
  materials.AppendMaterial(material);
  return true;
}

// Sources are appended to `out` without clearing it, and one bound twice is listed twice. The
// cleanup runs before the loop so that the list does not change while it is walked.
void QTV_ObjectMeshBoundMapSources(QTV_Mesh* mesh, bool cleanUp, std::vector<QTV_MaterialMapSource*>& out) {
  QTV_MeshMaterialContainer& materials = *mesh;
  if (cleanUp) materials.CleanUpMapBindings();
  for (QTV_MaterialMapBinding* binding : materials.GetMapList()) {
    if (!QTV_IsLive(binding)) continue;
    if (QTV_MaterialMapSource* source = binding->ResolveMapSource()) out.push_back(source);
  }
}

void QTV_ObjectMeshRefreshBoundMaps(QTV_Mesh* mesh) {
  QTV_MeshMaterialContainer& materials = *mesh;
  materials.RefreshBoundMaps();
}

void QTV_ObjectMeshSetCurrentMapEntry(QTV_Mesh* mesh, int32_t entry) {
  QTV_MeshMaterialContainer& materials = *mesh;
  // The entry is stored as given, without a check against the length of the map list.
  materials.GetMapList().current = entry;
}

void QTV_ObjectMeshSetReferenceObject(QTV_Mesh* mesh, bool on) { SetReferenceFlag(mesh, on); }

void QTV_ObjectMeshBuildUnitQuad(QTV_Mesh* mesh, float x, float y, bool reference) {
  // The corners run counter-clockwise from the lower left. For (2, 1) they span 1.5 to 2.5 in x
  // and 0.5 to 1.5 in y. The UVs below follow the same order, so one index serves both.
  const float positions[4][3] = {{x - 0.5f, y - 0.5f, 0.0f}, {x + 0.5f, y - 0.5f, 0.0f},
                                 {x + 0.5f, y + 0.5f, 0.0f}, {x - 0.5f, y + 0.5f, 0.0f}};
  const float uvs[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  // Four vertices, four texture vertices, one polygon. The counts must be set before the loops
  // below write entries 0 to 3.
  mesh->SetCounts(4, 4, 1);
  if (reference) QTV_ObjectMeshSetReferenceObject(mesh, true);
  for (int32_t v = 0; v < 4; ++v) {
    for (int k = 0; k < 3; ++k) mesh->GetBasePositions()[v][k] = positions[v][k];
    for (int k = 0; k < 2; ++k) mesh->GetTextureVertices()[v][k] = uvs[v][k];
  }
  if (auto* material = new QTV_Material()) {
    material->SetName("%s", "Material");
    if (!QTV_ObjectMeshAppendMaterial(mesh, material)) delete material;
  }
  // Polygon 0 uses entry 0 of the material list, which is the new material when the list was empty
  // before.
  mesh->SetPolygonMaterial(0, 0);
  mesh->SetPolygonCornerCount(0, 4);
  for (int32_t c = 0; c < 4; ++c) {
    mesh->SetPolygonCornerVertex(0, c, c);
    mesh->SetPolygonCornerTextureVertex(0, c, c);
  }
  // This step follows all the raw writes. The normals come last because they depend on the
  // positions and corners set above.
  mesh->AfterRawBuild();
  QTV_ObjectMeshRecalculateNormals(mesh);
}
