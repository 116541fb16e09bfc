// The polygon mesh of one scene object: the geometry of QTV_MeshRoot, the
// polygon records and the mesh containers. Every change of a count is
// announced to all containers in registration order with the old and the new
// count. Readers fill a mesh through the builder interface, then call
// AfterRawBuild.
#pragma once

#include <cstdint>

#include "QTV_DisplayGroupFlagContainer.h"
#include "QTV_MeshContainer.h"
#include "QTV_MeshRoot.h"
#include "QTV_Polygon.h"

class QTV_Object;

class QTV_Mesh : public virtual QTV_MeshRoot,
                 public QTV_MeshContainerOwner,
                 public virtual QTV_DisplayGroupFlagContainer {
 public:
  // Builds the containers and registers them in order; all counts 0. The
  // owning object may be null (meshes of imports and tools).
  explicit QTV_Mesh(QTV_Object* owner = nullptr);
  ~QTV_Mesh() override;

  // ---- Builder interface (slot order kept; indices are not tested) ----
  virtual void SetPolygonCornerVertex(int32_t polygon, int32_t corner, int32_t vertex);
  virtual void SetPolygonCornerTextureVertex(int32_t polygon, int32_t corner, int32_t textureVertex);
  virtual void SetPolygonGroup(int32_t polygon, int32_t group);
  virtual void SetPolygonMaterial(int32_t polygon, int32_t material);
  virtual void SetPolygonCornerCount(int32_t polygon, int32_t count);
  virtual int32_t GetPolygonGroup(int32_t polygon) const;
  // Vertex count, then polygon count, then texture-vertex count, each with its
  // notification; then the set-counts notification.
  virtual void SetCounts(int32_t vertices, int32_t textureVertices, int32_t polygons);

  // ---- Root overrides ----
  // The mesh itself; a container's own mesh link is reached through its class.
  using QTV_MeshRoot::GetMesh;
  using QTV_MeshRoot::SetMesh;
  // A corner of a polygon without a corner array (more than 999 corners, or
  // no memory) answers -1 rather than reading through the missing array.
  int32_t GetPolygonCornerVertex(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const override;
  int32_t GetPolygonMaterial(int32_t polygon) const override { return polygons_[polygon].material; }
  int32_t GetPolygonCornerCount(int32_t polygon) const override { return polygons_[polygon].cornerCount; }
  // Rebuilds the adjacency rows and tells every container.
  void AfterRawBuild() override;
  void SetVertexCount(int32_t count) override;
  void SetTextureVertexCount(int32_t count) override;
  // Gives back the corners of dropped records, keeps the kept ones, builds
  // new ones with the constructor values.
  void SetPolygonCount(int32_t count) override;

  QTV_Polygon* GetPolygon(int32_t index) { return &polygons_[index]; }
  const QTV_Polygon* GetPolygon(int32_t index) const { return &polygons_[index]; }

  // ---- Containers ----
  QTV_DisplayGroupFlagContainer& GetDisplayGroupFlags() { return *this; }

 private:
  QTV_Polygon* polygons_ = nullptr;  // polygon-count records; null while the count is 0
};
