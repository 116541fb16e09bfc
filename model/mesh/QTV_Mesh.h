// The polygon mesh of one scene object: the geometry of QTV_MeshRoot, the
// polygon records with pooled corners and the mesh containers.
//
// The count protocol: every count setter captures the old count, resizes the
// root's arrays, initialises the new entries, then tells every container the
// old and the new count in registration order. Readers and generators set the
// counts, fill positions, texture vertices and polygons through the builder
// interface, and end with AfterRawBuild, which repairs the data, rebuilds the
// adjacency rows, normals and bounds and tells every container.
//
// Containers are virtual bases of the mesh, registered by the constructor in
// this order, which is the order of every notification:
//   1 QTV_DisplayGroupFlagContainer          9 QTV_MeshDiscontinuousNormalsContainer
//   2 QTV_TransformMeshContainer            10 QTV_MeshHotSelectionContainer
//   3 QTV_MeshLookupsContainer              11 QTV_MeshConcaveContainer
//   4 QTV_OctreeMeshContainer               12 QTV_WeldMeshContainer
//   5 QTV_MeshFlagsContainer                13 QTV_MeshMorphContainer
//   6 QTV_MeshMaterialContainer             14 QTV_MeshCalculateNormalsContainer
//   7 QTV_MeshGroupContainer                15 QTV_MeshUtilitiesContainer
//   8 QTV_MeshSymmetryContainer
// A container derives from QTV_MeshContainerMesh (QTV_MeshContainer.h), is
// default-constructible, overrides the notifications it needs and is reached
// through the mesh's accessor (Get...Container). Containers must not reuse
// the names of the mesh's own operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "mesh/containers/QTV_DisplayGroupFlagContainer.h"
#include "mesh/QTV_MeshContainer.h"
#include "mesh/QTV_MeshRoot.h"
#include "mesh/QTV_Polygon.h"
#include "mesh/containers/QTV_TransformMeshContainer.h"
#include "mesh/containers/QTV_MeshLookupsContainer.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "mesh/containers/QTV_MeshGroupContainer.h"
#include "mesh/containers/QTV_MeshSymmetryContainer.h"
#include "mesh/containers/QTV_MeshDiscontinuousNormalsContainer.h"
#include "mesh/containers/QTV_MeshHotSelectionContainer.h"
#include "mesh/containers/QTV_MeshConcaveContainer.h"
#include "mesh/containers/QTV_WeldMeshContainer.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "mesh/containers/QTV_MeshCalculateNormalsContainer.h"
#include "mesh/containers/QTV_MeshUtilitiesContainer.h"

class QTV_Object;
class QTV_Element;
class QTV_CopyPasteElement;

// While one lives, the question whether to wrap texture coordinates that lie
// outside {0..1} is asked once: every mesh built meanwhile takes the first
// answer, so that one import of many meshes asks the user once. Scopes nest;
// the outermost one ends the shared answer. Interface thread only.
class QTV_UVWrapAnswerScope {
 public:
  QTV_UVWrapAnswerScope();
  ~QTV_UVWrapAnswerScope();
  QTV_UVWrapAnswerScope(const QTV_UVWrapAnswerScope&) = delete;
  QTV_UVWrapAnswerScope& operator=(const QTV_UVWrapAnswerScope&) = delete;
};

class QTV_Mesh : public virtual QTV_MeshRoot,
                 public QTV_MeshContainerOwner,
                 public virtual QTV_DisplayGroupFlagContainer,
                 public virtual QTV_TransformMeshContainer,
                 public virtual QTV_MeshLookupsContainer,
                 public virtual QTV_OctreeMeshContainer,
                 public virtual QTV_MeshFlagsContainer,
                 public virtual QTV_MeshMaterialContainer,
                 public virtual QTV_MeshGroupContainer,
                 public virtual QTV_MeshSymmetryContainer,
                 public virtual QTV_MeshDiscontinuousNormalsContainer,
                 public virtual QTV_MeshHotSelectionContainer,
                 public virtual QTV_MeshConcaveContainer,
                 public virtual QTV_WeldMeshContainer,
                 public virtual QTV_MeshMorphContainer,
                 public virtual QTV_MeshCalculateNormalsContainer,
                 public virtual QTV_MeshUtilitiesContainer {
 public:
  // Builds the containers and registers them in order; all counts 0, no
  // polygon array. The owning object may be null (meshes of imports and tools).
  explicit QTV_Mesh(QTV_Object* owner = nullptr);
  // Gives every polygon's corners back, frees the polygon array; the
  // containers go in reverse registration order.
  ~QTV_Mesh() override;

  // ---- Builder interface, in slot order (indices are not tested) ----
  virtual void SetPolygonCornerVertex(int32_t polygon, int32_t corner, int32_t vertex);
  virtual void SetPolygonCornerTextureVertex(int32_t polygon, int32_t corner, int32_t textureVertex);
  virtual void SetPolygonGroup(int32_t polygon, int32_t group);        // stored as 16-bit
  virtual void SetPolygonMaterial(int32_t polygon, int32_t material);  // stored as 16-bit
  virtual void SetPolygonCornerCount(int32_t polygon, int32_t count);
  virtual int32_t GetPolygonGroup(int32_t polygon) const;
  // Vertex count, then polygon count, then texture-vertex count, each with its
  // notification; then the set-counts notification.
  virtual void SetCounts(int32_t vertices, int32_t textureVertices, int32_t polygons);

  // ---- Root overrides ----
  // The root's names win over any container's.
  using QTV_MeshRoot::GetMesh;
  using QTV_MeshRoot::SetMesh;
  using QTV_MeshRoot::GetVertexCount;
  using QTV_MeshRoot::GetTextureVertexCount;
  using QTV_MeshRoot::GetPolygonCount;
  using QTV_MeshRoot::GetBasePositions;
  using QTV_MeshRoot::GetDisplayedPositions;
  using QTV_MeshRoot::GetTextureVertices;
  using QTV_MeshRoot::GetVertexNormals;
  using QTV_MeshRoot::GetPolygonNormals;
  using QTV_MeshRoot::GetVertexPolygons;
  using QTV_MeshRoot::GetVertexNeighbors;
  using QTV_MeshRoot::GetBounds;
  // Polygon, then vertex normals over the worker threads (the normals
  // container), then the corner normals.
  void CalculateNormals(bool visibleOnly);
  // Whether CalculatePolygonNormal is the root's own, so that passes over many
  // polygons may take CalculateRootPolygonNormals instead of a call through
  // the slot per polygon. Only a mesh of this very class is known to keep
  // it: a class derived from the mesh may override the slot (as test meshes
  // do, and the subdivided mesh beside it on the root), and its calls go on
  // through the slot, whatever its name and whether it overrides it or not.
  bool KeepsRootPolygonNormal() const;
  // A corner of a polygon without a corner array (more than 999 corners, or
  // no memory) answers -1 rather than reading through the missing array.
  int32_t GetPolygonCornerVertex(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const override;
  // The stored corner vertices (stride 3 in the corner records).
  bool GetCornerVertexView(int32_t polygon, QTV_CornerVertexView& view) const override {
    if (QTV_WeldMeshContainer::IsWelded()) return false;  // corners answer representatives
    const QTV_Polygon& record = polygons_[polygon];
    view.first = record.corners ? &record.corners[0].vertex : nullptr;
    view.count = record.corners ? record.cornerCount : 0;
    view.stride = 3;
    return true;
  }
  int32_t GetPolygonMaterial(int32_t polygon) const override { return polygons_[polygon].material; }
  int32_t GetPolygonCornerCount(int32_t polygon) const override { return polygons_[polygon].cornerCount; }
  // The polygon's flag word: bit value 1 hidden, 4 locked.
  bool IsPolygonHidden(int32_t polygon) const override;
  bool IsPolygonLocked(int32_t polygon) const override;
  bool IsPolygonHiddenOrLocked(int32_t polygon) const override;
  // The rebuild after geometry was built or read:
  //   drop the mesh-data properties; check and wrap the texture coordinates;
  //   repair the data (non-finite values become 0, corners naming no vertex
  //   are removed, texture-vertex indices out of range become 0, or -1 without
  //   texture vertices); displayed := base positions; vertex-polygon rows and
  //   open edges (the neighbour rows made when first asked for); normals
  //   (the smooth copy made when first asked for); bounds; tell every container; compact the
  //   corner pools; stop the managers' background work.
  void AfterRawBuild() override;
  // For a builder that has checked every corner as it filled them: every
  // polygon with corners has its corner array, every corner names a vertex
  // below the vertex count, and a texture vertex below the texture-vertex
  // count (-1 when there are no texture vertices). The next AfterRawBuild
  // then leaves the corners as they are without looking at them (the repair
  // would change none), as long as the counts are those of now; the builder
  // changes no corner before it. AfterRawBuild drops the note.
  void NoteCornersInRange();
  // Zeros for the new positions, offsets refilled with zeros; containers told.
  void SetVertexCount(int32_t count) override;
  // Zeros for the new texture vertices; containers told.
  void SetTextureVertexCount(int32_t count) override;
  // Gives back the corners of dropped records, keeps the kept ones, builds
  // new ones with the constructor values; containers told.
  void SetPolygonCount(int32_t count) override;

  // ---- Other operations ----
  // Base box, its diagonal (exact square root) and the displayed box; the
  // transform container's matrices; the world box. All 0 without vertices.
  void CalculateBounds();
  // What the normals and the octree were last worked out from, so that a
  // pass that would start from the same can keep what is there. A note is a
  // fingerprint of the positions (displayed ones for the normals, base ones
  // for the octree's layout), the polygons' hide bits and the counts; the
  // rebuild notes both, the object manager's bounds pass and the shape
  // update after a load note what they work out. Normals worked out over
  // the visible part only are noted when they are those of a full pass (no
  // polygon hidden, and the hard-edge pass met the vertices in index order).
  // A fingerprint is a pass over every position and normal: notes are made
  // only while a FitNoteScope is open (the project read, whose after-load
  // checks them); elsewhere a note is cleared, so that a later check finds
  // nothing current and works everything out.
  void NoteNormalsWorkedOut(bool visibleOnly);
  void NoteOctreeBuilt();
  // While one is open (on any thread; they nest), rebuilds and bounds passes
  // note what they worked out.
  class FitNoteScope {
   public:
    FitNoteScope();
    ~FitNoteScope();
    FitNoteScope(const FitNoteScope&) = delete;
    FitNoteScope& operator=(const FitNoteScope&) = delete;
  };
  static bool AreFitNotesMade();
  // The normals a full pass would work out are those the mesh holds.
  bool AreNormalsCurrent() const;
  // The octree and the visible lists it packed are those a build would make
  // (positions may have moved since: a refit brings the boxes up to date).
  bool IsOctreeLayoutCurrent() const;
  // After the mesh was read as part of its object: the resolved morphs and
  // the mirror partners are stale (the partners are calculated on first use).
  void SetupAfterLoad();
  // Displayed positions := base positions (the start of morph resolving).
  void ResetDisplayedPositions() { CopyBaseToDisplayedPositions(); }
  QTV_Polygon* GetPolygon(int32_t index) { return &polygons_[index]; }
  const QTV_Polygon* GetPolygon(int32_t index) const { return &polygons_[index]; }
  // Copies the displayed positions (3 floats per vertex) when count is the
  // vertex count; otherwise copies nothing and answers false.
  bool CopyVertexPositions(float* buffer, int32_t count) const;
  // The displayed position carried by a view matrix (column-major, translation
  // in 12-14, no perspective divide).
  void GetVertexInView(int32_t vertex, float out[3], const float* viewMatrix) const;
  // Componentwise box of the polygon's corner vertices in view; both (0,0,0)
  // for a polygon without corners.
  void GetPolygonViewBounds(int32_t polygon, float minimum[3], float maximum[3], const float* viewMatrix) const;
  // Componentwise box of the corners' texture vertices; unchanged for a
  // polygon without corners (corners without a texture vertex are passed over).
  void GetPolygonUVBounds(int32_t polygon, float minimum[2], float maximum[2]) const;
  // The current morph's deltas (three floats per vertex), taken into use and
  // sized to the vertex count; null without a current morph. Chisels and
  // deformers write into it.
  float* GetCurrentDeltas();
  // After the deformers changed the current morph: normals around the
  // selected vertices, merged vertices follow the deformation buffer while
  // welded, and the morph is marked changed. Nothing without a current morph.
  void FinishDeformation();
  // "isFixedAsset" := false, then the rebuild.
  void ClearFixedAssetMark();
  // Rebuilds the mesh as one unit quad in the xy plane centred on (x, y),
  // with UVs over 0..1 and one material "Material"; `reference` marks it a
  // reference object. Normals recalculated.
  void BuildUnitQuad(float x, float y, bool reference);
  // The mesh's id into the owner id of its morph targets and, through the
  // selection manager, of its stored selections.
  void UpdateOwnerIDs();
  // Frees the corner-pool blocks no polygon uses (exit, project load, new project).
  static void CompactCornerPools();
  // Writes the material library of an exported OBJ file (QTV_MtlWriter.cpp);
  // false when the file cannot be created or written.
  bool SaveObj(const char* mtlPath);
  // The material list of the material container (root slots 0 and 1).
  int32_t GetMaterialCount() override;
  QTV_SafePtr<QTV_Material> GetMaterial(int32_t index) override;

  // ---- Hair strands (model/hair/QTV_HairElements.cpp) ----
  // Appends one new element per strand among the listed polygons, in the
  // order the list first touches each strand; polygons of other materials
  // (or of none) are passed over. The caller deletes the elements.
  void CreateCopyPasteElements(const std::vector<int32_t>& polygons, QTV_List<QTV_SafePtr<QTV_CopyPasteElement>>& list);
  // Appends one new element per connected piece holding a vertex (used by a
  // polygon) of selection weight 0.0499 or more. The caller deletes them.
  void CollectSelectedElements(QTV_List<QTV_SafePtr<QTV_Element>>& list);

  // ---- Native text block (QTV_MeshTextFormat.cpp) ----
  // The full "mesh" block (geometry and what is attached to it); false when
  // "excludeFromSaving" is set or the common keys could not be written.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // The "meshReference" block: no geometry, named after the mesh.
  bool SaveReferenceToStream_Text(FILE* file);
  // "mcount", then materials, groups, morphs and selections as the
  // input/output manager's output flags ask; true.
  bool SaveAttachedAssets(FILE* file);
  // Reads either block. The counts are set once the arrays that follow them
  // have been read and agree with them, so that no claim in a file commits
  // the memory of a mesh before the data is there.
  bool LoadFromStream_Text(FILE* file, bool rewind) override;
  // One line of either block; the counts are checked against the file's size
  // and every array against the counts before anything is copied.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  bool ParseKeyValue_Text(FILE* file, const QTV_String& key, const QTV_String& value) {
    return LoadFromStream_Text_ConsiderCommand(file, key, value);
  }
  // Shown in the viewports as a reference (colour texture display).
  bool ReferenceObject = false;

  // The owning object (null for meshes of imports and tools).
  QTV_Object* GetOwnerObject() const { return owner_; }

  // ---- Containers ----
  QTV_DisplayGroupFlagContainer& GetDisplayGroupFlags() { return *this; }
  QTV_TransformMeshContainer& GetTransformContainer() { return *this; }
  const QTV_TransformMeshContainer& GetTransformContainer() const { return *this; }
  QTV_MeshLookupsContainer& GetLookupsContainer() { return *this; }
  const QTV_MeshLookupsContainer& GetLookupsContainer() const { return *this; }
  QTV_OctreeMeshContainer& GetOctreeContainer() { return *this; }
  const QTV_OctreeMeshContainer& GetOctreeContainer() const { return *this; }
  QTV_MeshFlagsContainer& GetFlagsContainer() { return *this; }
  const QTV_MeshFlagsContainer& GetFlagsContainer() const { return *this; }
  QTV_MeshMaterialContainer& GetMaterialContainer() { return *this; }
  const QTV_MeshMaterialContainer& GetMaterialContainer() const { return *this; }
  QTV_MeshGroupContainer& GetGroupContainer() { return *this; }
  const QTV_MeshGroupContainer& GetGroupContainer() const { return *this; }
  QTV_MeshSymmetryContainer& GetSymmetryContainer() { return *this; }
  const QTV_MeshSymmetryContainer& GetSymmetryContainer() const { return *this; }
  QTV_MeshDiscontinuousNormalsContainer& GetDiscontinuousNormalsContainer() { return *this; }
  const QTV_MeshDiscontinuousNormalsContainer& GetDiscontinuousNormalsContainer() const { return *this; }
  QTV_MeshHotSelectionContainer& GetHotSelectionContainer() { return *this; }
  const QTV_MeshHotSelectionContainer& GetHotSelectionContainer() const { return *this; }
  QTV_MeshConcaveContainer& GetConcaveContainer() { return *this; }
  const QTV_MeshConcaveContainer& GetConcaveContainer() const { return *this; }
  QTV_WeldMeshContainer& GetWeldContainer() { return *this; }
  const QTV_WeldMeshContainer& GetWeldContainer() const { return *this; }
  QTV_MeshMorphContainer& GetMorphContainer() { return *this; }
  const QTV_MeshMorphContainer& GetMorphContainer() const { return *this; }
  QTV_MeshCalculateNormalsContainer& GetCalculateNormalsContainer() { return *this; }
  const QTV_MeshCalculateNormalsContainer& GetCalculateNormalsContainer() const { return *this; }
  QTV_MeshUtilitiesContainer& GetUtilitiesContainer() { return *this; }
  const QTV_MeshUtilitiesContainer& GetUtilitiesContainer() const { return *this; }

 private:
  // GetPolygonCornerVertex without the virtual call.
  int32_t CornerVertex(int32_t polygon, int32_t corner) const {
    const QTV_Polygon& record = polygons_[polygon];
    if (!record.corners) return -1;
    // While welded, a corner answers its vertex's weld representative.
    if (QTV_WeldMeshContainer::IsWelded()) return QTV_WeldMeshContainer::GetWeldRepresentative(record.corners[corner].vertex);
    return record.corners[corner].vertex;
  }
  // Every polygon normal (the normals container's full pass), in ranges on
  // the worker threads without the slot when the mesh keeps the root's.
  void CalculateEveryPolygonNormal();
  // Asks whether to wrap coordinates outside {0..1} and wraps them; zeroes
  // the non-finite ones on the way (their part of the repair).
  void CheckTextureCoordinates();
  void CreateDefaultGroupAndMaterial();
  // The rest of the repair, after CheckTextureCoordinates: non-finite
  // positions become 0, the polygons' corners are mended (unless the
  // builder's note says none needs it).
  void RepairData(bool cornersInRange);
  // Whether NoteCornersInRange holds for the current counts; the note is
  // dropped.
  bool TakeCornersInRangeNote();
  void ResizePolygonArray(int32_t oldCount, int32_t newCount);
  void ReleaseCornerArrays(int32_t first, int32_t end);
  // The fingerprint of the positions (displayed or base), the hide bits and
  // the counts; `hidden` answers how many polygons are hidden. Never 0.
  uint64_t FitKey(bool displayed, int32_t* hidden) const;

  // NoteCornersInRange's counts (vertices, texture vertices, polygons);
  // -1: no note.
  int32_t cornersInRange_[3] = {-1, -1, -1};
  uint64_t normalsKey_ = 0;  // 0: no note
  uint64_t octreeKey_ = 0;
  uint32_t octreeBuild_ = 0;  // the octree's build count at the note
  QTV_Polygon* polygons_ = nullptr;  // polygon-count records; null while the count is 0
  QTV_Object* owner_ = nullptr;
};
