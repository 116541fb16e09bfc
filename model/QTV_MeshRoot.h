// The geometry core of a polygon mesh: counts, the per-vertex lists of
// polygons and of neighbouring vertices. It stores no polygons itself: every
// question about a polygon is a virtual operation that the derived mesh
// answers; here the polygon accessors answer -1 (none).
//
// The vertex and texture-vertex counts stand for the counts of the position
// and texture-vertex maps until those maps are added.
#pragma once

#include <cstdint>

#include "QTV_BaseClass.h"
#include "QTV_BucketTable.h"

class QTV_Mesh;

class QTV_MeshRoot : public virtual QTV_BaseClass {
 public:
  QTV_MeshRoot() = default;
  ~QTV_MeshRoot() override = default;

  // ---- Polygon access and count setters (slot order kept) ----
  virtual QTV_Mesh* GetMesh() const { return mesh_; }
  virtual int32_t GetPolygonCornerVertex(int32_t polygon, int32_t corner) const { return -1; }
  virtual int32_t GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const { return -1; }
  virtual int32_t GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const { return -1; }
  virtual int32_t GetPolygonMaterial(int32_t polygon) const { return -1; }
  virtual int32_t GetPolygonCornerCount(int32_t polygon) const { return -1; }
  virtual bool IsPolygonHidden(int32_t polygon) const { return false; }
  virtual bool IsPolygonLocked(int32_t polygon) const { return false; }
  virtual bool IsPolygonHiddenOrLocked(int32_t polygon) const { return false; }
  virtual int32_t GetBasePolygon(int32_t polygon) const { return polygon; }
  virtual void AfterRawBuild() {}
  virtual void SetVertexCount(int32_t count);
  virtual void SetTextureVertexCount(int32_t count);
  // Polygon count := count.
  virtual void SetPolygonCount(int32_t count);

  // The owning mesh; set once by the mesh's constructor.
  void SetMesh(QTV_Mesh* mesh) { mesh_ = mesh; }

  // Rebuilds the vertex-to-polygon rows (one per vertex; polygons in ascending
  // order, a polygon using a vertex twice listed twice): count, allocate, fill.
  void BuildVertexPolygons();
  // Rebuilds the vertex-to-neighbour rows from the vertex-polygon rows (build
  // those first): every other vertex of a vertex's polygons, once, in order of
  // first appearance.
  void BuildVertexNeighbors();

  int32_t GetVertexCount() const { return vertexCount_; }
  int32_t GetTextureVertexCount() const { return textureVertexCount_; }
  int32_t GetPolygonCount() const { return polygonCount_; }

  // The rows are valid after the last rebuild only; a count change leaves them stale.
  const QTV_BucketTable& GetVertexPolygons() const { return vertexPolygons_; }
  const QTV_BucketTable& GetVertexNeighbors() const { return vertexNeighbors_; }

 private:
  int32_t vertexCount_ = 0;
  int32_t textureVertexCount_ = 0;
  int32_t polygonCount_ = 0;
  QTV_Mesh* mesh_ = nullptr;
  QTV_BucketTable vertexPolygons_;
  QTV_BucketTable vertexNeighbors_;
};
