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
// this order (a container that has not joined the mesh yet keeps its place):
//   1 QTV_DisplayGroupFlagContainer      display-group bits per polygon
//   2 QTV_TransformMeshContainer         object transform
//   3 QTV_MeshLookupsContainer  4 QTV_OctreeMeshContainer  5 QTV_MeshFlagsContainer
//   6 QTV_MeshMaterialContainer  7 QTV_MeshGroupContainer  8 QTV_MeshSymmetryContainer
//   9 QTV_MeshDiscontinuousNormalsContainer  10 QTV_MeshHotSelectionContainer
//   11 QTV_MeshConcaveContainer  12 QTV_WeldMeshContainer  13 QTV_MeshMorphContainer
//   14 QTV_MeshCalculateNormalsContainer  15 QTV_MeshUtilitiesContainer
// A container derives from QTV_MeshContainerMesh, overrides the notifications
// it needs (QTV_MeshContainer.h) and is reached through its accessor below.
#pragma once

#include <cstdint>

#include "QTV_DisplayGroupFlagContainer.h"
#include "QTV_MeshContainer.h"
#include "QTV_MeshRoot.h"
#include "QTV_Polygon.h"
#include "QTV_TransformMeshContainer.h"

class QTV_Object;

class QTV_Mesh : public virtual QTV_MeshRoot,
                 public QTV_MeshContainerOwner,
                 public virtual QTV_DisplayGroupFlagContainer,
                 public virtual QTV_TransformMeshContainer {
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
  using QTV_MeshRoot::GetMesh;
  using QTV_MeshRoot::SetMesh;
  // Polygon normals over the worker threads (every polygon; no visible lists yet).
  void CalculatePolygonNormals(bool visibleOnly) override;
  // Vertex normals over the worker threads, from complete polygon normals.
  void CalculateVertexNormals(bool visibleOnly) override;
  void CalculateNormals(bool visibleOnly) override;
  // A corner of a polygon without a corner array (more than 999 corners, or
  // no memory) answers -1 rather than reading through the missing array.
  int32_t GetPolygonCornerVertex(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonMaterial(int32_t polygon) const override { return polygons_[polygon].material; }
  int32_t GetPolygonCornerCount(int32_t polygon) const override { return polygons_[polygon].cornerCount; }
  // The rebuild after geometry was built or read:
  //   drop the mesh-data properties; check and wrap the texture coordinates;
  //   repair the data (non-finite values become 0, corners naming no vertex
  //   are removed, texture-vertex indices out of range become 0, or -1 without
  //   texture vertices); displayed := base positions; adjacency rows; normals
  //   (with the smooth copy); bounds; tell every container; compact the
  //   corner pools; stop the managers' background work.
  void AfterRawBuild() override;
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
  // After the mesh was read as part of its object.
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
  // "isFixedAsset" := false, then the rebuild.
  void ClearFixedAssetMark();
  // Frees the corner-pool blocks no polygon uses (exit, project load, new project).
  static void CompactCornerPools();

  // The owning object (null for meshes of imports and tools).
  QTV_Object* GetOwnerObject() const { return owner_; }

  // ---- Containers ----
  QTV_DisplayGroupFlagContainer& GetDisplayGroupFlags() { return *this; }
  QTV_TransformMeshContainer& GetTransformContainer() { return *this; }
  const QTV_TransformMeshContainer& GetTransformContainer() const { return *this; }

 private:
  // Slot 9 without the virtual call, for the kernels that walk every corner.
  int32_t CornerVertex(int32_t polygon, int32_t corner) const {
    const QTV_Polygon& record = polygons_[polygon];
    return record.corners ? record.corners[corner].vertex : -1;
  }
  void CheckTextureCoordinates();
  void RepairData();
  void ResizePolygonArray(int32_t oldCount, int32_t newCount);

  QTV_Polygon* polygons_ = nullptr;  // polygon-count records; null while the count is 0
  QTV_Object* owner_ = nullptr;
};
