// What the objects and the object manager ask of subsystems that are built
// above the model library (viewports, the input/output manager) or that keep
// their state in managers the model does not own yet (selections, maps,
// display groups, symmetry). Each subsystem fills its slots when it starts;
// an empty slot skips its step or answers the neutral value given here, so
// objects and the manager work in tests without those subsystems.
//
// Slots are plain function pointers, set on the interface thread before
// objects exist. The mesh operations at the end (QTV_ObjectMesh*) reach the
// mesh containers that have joined the mesh and fall back to the plain mesh
// data for those that have not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class QTV_Material;
class QTV_MaterialMapSource;
class QTV_Mesh;
class QTV_Object;
class QTV_TreeGroup;
class QTV_Viewport;

// One display group as the display-group passes need it. Membership of a
// polygon is the group's bit in the mesh's display-group flags.
struct QTV_DisplayGroupState {
  int32_t bit = 0;  // column in the mesh's display-group flag table
  bool locked = false;
  bool hidden = false;
  bool rigidEdges = false;  // "displayGroups/rigidEdges"
};

struct QTV_ObjectServices {
  // ---- Viewports ----
  void (*onAllViewportsChanged)() = nullptr;
  void (*invalidateAllViewports)(int32_t level) = nullptr;  // 2 whole surface, 1 partial
  int32_t (*getEffectiveSpecialDisplayMode)() = nullptr;    // empty: 0
  void (*setSpecialDisplayMode)(int32_t mode) = nullptr;
  // The mesh and polygon under (x, y); false when nothing is hit.
  bool (*pickSurfacePoint)(QTV_Viewport* viewport, float x, float y, QTV_Mesh** mesh, int32_t* polygon) = nullptr;
  // The channel name the viewport shows ("Color", ...); empty: none.
  const char* (*getViewportChannelName)(QTV_Viewport* viewport) = nullptr;
  // A reference object placed at pixel (x, y) of the viewport: scale (its
  // effective zoom), position (the normalized point carried into the scene)
  // and rotation (the viewport's transposed rotation). False: not placed.
  bool (*getReferencePlacement)(QTV_Viewport* viewport, int32_t x, int32_t y, float* scale, float position[3],
                                float rotation[16]) = nullptr;

  // ---- Selections, maps, symmetry ----
  void (*onSelectionsChanged)(bool rebuildHotSelections, bool refreshViewports) = nullptr;
  void (*onMapBindingsChanged)() = nullptr;
  void (*cleanUpAllMapBindings)() = nullptr;
  QTV_TreeGroup* (*getMapTree)() = nullptr;             // the map manager's tree of map sources
  bool (*isMapNameAvailable)(const char* name) = nullptr;  // empty: true
  void (*assignMapToMaterialChannel)(QTV_Mesh* mesh, QTV_MaterialMapSource* source, QTV_Material* material,
                                     const char* channel) = nullptr;
  void (*updateMeshSymmetry)(QTV_Mesh* mesh) = nullptr;

  // ---- Display groups ----
  // The layer manager's display groups in list order, "All Polygons" first.
  // Empty slot (or an empty answer): "All Polygons" alone, neither locked nor hidden.
  void (*getDisplayGroups)(std::vector<QTV_DisplayGroupState>& groups) = nullptr;

  // ---- Input/output manager ----
  int32_t (*getImportKindFromFileName)(const char* path) = nullptr;  // empty: 0
  // Imports the file into the object (raw source); true on success.
  bool (*importGeometryFile)(QTV_Object* object, const char* path, int32_t kind) = nullptr;
  void (*registerImportedObject)(QTV_Object* object) = nullptr;  // empty: UpdateShape
  void (*processAfterLoad)() = nullptr;
  QTV_MaterialMapSource* (*importImageMap)(const char* path) = nullptr;

  // ---- Mesh parts still to join the mesh ----
  // The mesh's own block writer ("mesh" or "meshReference"). Empty: a block
  // with the mesh's common keys and saved properties.
  bool (*writeMeshBlock)(QTV_Mesh* mesh, FILE* file, bool reference) = nullptr;
  int32_t (*getSelectedVertexCount)(QTV_Mesh* mesh) = nullptr;  // empty: 0
  void (*invalidateSelectionArrays)(QTV_Mesh* mesh) = nullptr;
  // Writes the mesh's id into its selections' owner ids.
  void (*updateSelectionOwnerIDs)(QTV_Mesh* mesh) = nullptr;
};

// The process-wide slots.
QTV_ObjectServices& QTV_GetObjectServices();

// ---- Mesh operations used by objects and the object manager ----
int32_t QTV_ObjectMeshVisibleVertexCount(QTV_Mesh* mesh);  // rebuilds stale visible lists
int32_t QTV_ObjectMeshVisibleVertex(QTV_Mesh* mesh, int32_t i);
void QTV_ObjectMeshInvalidateVisibleLists(QTV_Mesh* mesh);
// Flag words; a mesh without its flags container reads 0 and ignores writes.
uint32_t QTV_ObjectMeshVertexFlags(QTV_Mesh* mesh, int32_t vertex);
void QTV_ObjectMeshUpdateVertexFlags(QTV_Mesh* mesh, int32_t vertex, uint32_t clearMask, uint32_t setMask);
uint32_t QTV_ObjectMeshPolygonFlags(QTV_Mesh* mesh, int32_t polygon);
void QTV_ObjectMeshUpdatePolygonFlags(QTV_Mesh* mesh, int32_t polygon, uint32_t clearMask, uint32_t setMask);
bool QTV_ObjectMeshHasFlags(QTV_Mesh* mesh);
void QTV_ObjectMeshResolveMorphs(QTV_Mesh* mesh);
void QTV_ObjectMeshRecalculateNormals(QTV_Mesh* mesh);
void QTV_ObjectMeshBuildOctree(QTV_Mesh* mesh);
void QTV_ObjectMeshOctreeBoundsChanged(QTV_Mesh* mesh);
// Sets the painted mark (0x40000) on every ancestor of a marked octree node.
void QTV_ObjectMeshPropagatePaintedMarks(QTV_Mesh* mesh);
void QTV_ObjectMeshDisableConcavityCache(QTV_Mesh* mesh);
int32_t QTV_ObjectMeshSelectedVertexCount(QTV_Mesh* mesh);
void QTV_ObjectMeshInvalidateSelectionArrays(QTV_Mesh* mesh);
// The mesh's id into the owner id of its morph targets (and, through the
// slot, of its selections).
void QTV_ObjectMeshUpdateOwnerIDs(QTV_Mesh* mesh);
int32_t QTV_ObjectMeshPartnerVertex(QTV_Mesh* mesh, int32_t vertex);  // the vertex itself without symmetry
// The owner object recorded by the mesh (null for meshes of imports and tools).
QTV_Object* QTV_ObjectMeshOwner(QTV_Mesh* mesh);
// The live material at that index of the mesh's material list, or null.
QTV_Material* QTV_ObjectMeshMaterial(QTV_Mesh* mesh, int32_t index);
// Appends a material to the mesh's list; false when the mesh keeps none.
bool QTV_ObjectMeshAppendMaterial(QTV_Mesh* mesh, QTV_Material* material);
// The map sources of the mesh's live material-map bindings after dropping the
// stale ones (CleanUpMapBindings first when `cleanUp`).
void QTV_ObjectMeshBoundMapSources(QTV_Mesh* mesh, bool cleanUp, std::vector<QTV_MaterialMapSource*>& out);
void QTV_ObjectMeshRefreshBoundMaps(QTV_Mesh* mesh);
void QTV_ObjectMeshSetCurrentMapEntry(QTV_Mesh* mesh, int32_t entry);
void QTV_ObjectMeshSetReferenceObject(QTV_Mesh* mesh, bool on);
// Rebuilds the mesh as one unit quad in the xy plane centred on (x, y), with
// UVs over 0..1 and one material "Material"; `reference` marks it a reference object.
void QTV_ObjectMeshBuildUnitQuad(QTV_Mesh* mesh, float x, float y, bool reference);
