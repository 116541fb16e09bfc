// Cached per-vertex concavity: the mean, over the polygons around a vertex, of
// the dot product of the vertex normal with the unit direction from the
// vertex to the polygon's centre. Positive in hollows (up to 1), negative on
// ridges and tips (down to -1), about 0 on flat areas. Computed on demand
// from the displayed positions and vertex normals; vertex flag 512 marks a
// cached value. The cache is off after construction, every vertex-count
// change and every shape change until InvalidateAll starts it afresh.
#pragma once

#include <cstdint>

#include "mesh/QTV_MeshContainer.h"
#include "mesh/QTV_VertexMap.h"

class QTV_MeshConcaveContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshConcaveContainer() = default;
  virtual ~QTV_MeshConcaveContainer() = default;

  // Resizes the cache to the new count (values kept, new ones 0) and turns it off.
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;

  // 0 while the cache is off; else the cached value, computed first when the
  // vertex's mark is clear. One thread at a time.
  float GetConcavity(int32_t vertex);
  // When off: clears every vertex's mark and turns the cache on; when on,
  // nothing. Run before each use.
  void InvalidateAll();
  // The shape changed (false): the next InvalidateAll starts afresh.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  // Clears the mark of the vertex and of every vertex sharing a polygon with
  // it; safe from several threads at once (atomic bit clears).
  void InvalidateVertex(int32_t vertex);

  const QTV_VertexMap1D& GetConcavityMap() const { return concavity_; }

 private:
  float Compute(int32_t vertex) const;

  QTV_VertexMap1D concavity_;
  bool enabled_ = false;
};
