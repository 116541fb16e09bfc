// Mirror partners of a mesh's vertices and polygons and its symmetry
// settings. The symmetry calculator fills two partner tables per element kind
// (one per direction); the mode chosen by the symmetry manager decides which
// table the lookups use, or switches symmetry off so that every lookup answers
// its argument. Also folds points onto one side of the symmetry plane and
// makes per-vertex three-float data (morph deltas) symmetric.
//
// Getters and setters trust their indices: the count handlers size the tables.
// Until partners are written, every element is its own partner without a
// page of memory committed for it (PartnerTable below).
#pragma once

#include <cstdint>
#include <functional>

#include "base/QTV_Lists.h"
#include "mesh/QTV_MeshContainer.h"

class QTV_MeshSymmetryContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshSymmetryContainer() = default;
  virtual ~QTV_MeshSymmetryContainer();
  QTV_MeshSymmetryContainer(const QTV_MeshSymmetryContainer&) = delete;
  QTV_MeshSymmetryContainer& operator=(const QTV_MeshSymmetryContainer&) = delete;

  // ---- Container slots: drop the lookups of that element kind (the mode
  // number stays), resize both tables, new entries name themselves and kept
  // entries naming an element past the new count name their own; a changed
  // count makes the symmetry manager treat the partners as stale. ----
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;
  void OnSetPolygonCount(int32_t oldCount, int32_t newCount) override;

  // off: mode 0, no tables; otherwise direction true: mode 1 (current =
  // second tables, reverse = first), false: mode 2 (the other way round).
  void SetSymmetryMode(bool direction, bool off);
  int32_t GetSymmetryMode() const { return mode_; }

  // Lookups through the mode's tables; the argument itself without one.
  int32_t GetPartnerVertex(int32_t vertex) const { return currentVertices_ ? currentVertices_->Get(vertex) : vertex; }
  // Where GetPartnerVertex(vertex) reads its answer, for a caller that asks
  // the memory for many vertices' entries ahead of their lookups; null when
  // the mode has no table (every vertex its own partner, nothing read).
  const void* GetPartnerVertexEntry(int32_t vertex) const {
    return currentVertices_ ? static_cast<const void*>(currentVertices_->offsets + vertex) : nullptr;
  }
  int32_t GetReversePartnerVertex(int32_t vertex) const {
    return reverseVertices_ ? reverseVertices_->Get(vertex) : vertex;
  }
  int32_t GetPartnerPolygon(int32_t polygon) const {
    return currentPolygons_ ? currentPolygons_->Get(polygon) : polygon;
  }
  int32_t GetReversePartnerPolygon(int32_t polygon) const {
    return reversePolygons_ ? reversePolygons_->Get(polygon) : polygon;
  }

  // The tables themselves, whatever the mode (the symmetry calculator).
  int32_t GetFirstPartnerVertex(int32_t vertex) const { return firstVertices_.Get(vertex); }
  int32_t GetSecondPartnerVertex(int32_t vertex) const { return secondVertices_.Get(vertex); }
  void SetFirstPartnerVertex(int32_t vertex, int32_t partner) { firstVertices_.Set(vertex, partner); }
  void SetPartnerVertex(int32_t vertex, int32_t partner) { secondVertices_.Set(vertex, partner); }
  void SetPartnerPolygon(int32_t polygon, int32_t partner) { firstPolygons_.Set(polygon, partner); }
  void SetReversePartnerPolygon(int32_t polygon, int32_t partner) { secondPolygons_.Set(polygon, partner); }
  int32_t GetFirstPartnerPolygon(int32_t polygon) const { return firstPolygons_.Get(polygon); }
  int32_t GetSecondPartnerPolygon(int32_t polygon) const { return secondPolygons_.Get(polygon); }
  int32_t GetVertexTableCount() const { return firstVertices_.count; }
  int32_t GetPolygonTableCount() const { return firstPolygons_.count; }

  // Vertex flag 64: the vertex is its own mirror partner.
  bool IsOnSymmetryPlane(int32_t vertex) const;

  // The partner vertex's displayed position carried by the view matrix
  // (column-major, translation in 12-14, no perspective divide).
  void GetPartnerVertexInView(int32_t vertex, float out[3], const float* viewMatrix) const;
  // The vertex's base position folded to the side of the mode (1 positive,
  // 2 negative; unchanged in mode 0).
  void GetMirroredPosition(int32_t vertex, float out[3]) const;
  // Moves a point onto the side where the axis coordinate is at least (at
  // most) the plane offset, in the mesh's untransformed space when the mesh
  // is transformed. Nothing without a mesh.
  void FoldToPositiveSide(float point[3]) const;
  void FoldToNegativeSide(float point[3]) const;

  // Overwrites the three values of every visible mirrored vertex with the
  // mirrored values of its partner in the second table (direction true) or
  // the first (false); the axis value is negated, or 0 on the plane. Hidden
  // or locked vertices are left alone. With useWeights, only vertices of
  // hot-selection weight 0.0499 or more change, blended by the weight. The
  // symmetry manager first makes sure the tables are calculated (it may wait
  // for its calculator).
  void MakeSymmetric(float* values, bool direction, bool useWeights);
  // The same with the weights given (one per vertex; null reads as 0).
  void MakeSymmetric(float* values, bool direction, bool useWeights, const float* weights);

  // ---- Settings, read and written directly ----
  int32_t symmetryAxis = 0;        // 0 x, 1 y, 2 z: the mirrored coordinate ("SymmetryAxis")
  float symmetryOffset = 0.0f;     // plane position on the axis ("SymmetryOffset")
  float symmetryPrecision = 6.0f;  // for the symmetry manager ("SymmetryPrecision")
  bool symmetryPreSmooth = false;  // for the calculator ("SymmetryPreSmoothB")

 private:
  void Fold(float point[3], bool positive) const;
  void MakeSymmetricWith(float* values, bool direction, bool useWeights, const std::function<float(int32_t)>& weightOf);

  // A partner table: entry i names element i + offsets[i] (modulo 2^32), so
  // that an offset of 0 names the element itself. A resized table comes
  // zeroed from the allocator and only the entries kept from before are
  // written: the tables of a mesh whose partners were never worked out are
  // read as every element its own partner and commit no memory.
  struct PartnerTable {
    uint32_t* offsets = nullptr;
    int32_t count = 0;
    int32_t Get(int32_t i) const { return static_cast<int32_t>(static_cast<uint32_t>(i) + offsets[i]); }
    void Set(int32_t i, int32_t partner) { offsets[i] = static_cast<uint32_t>(partner) - static_cast<uint32_t>(i); }
  };
  PartnerTable firstVertices_;
  PartnerTable secondVertices_;
  const PartnerTable* currentVertices_ = nullptr;
  const PartnerTable* reverseVertices_ = nullptr;
  PartnerTable firstPolygons_;
  PartnerTable secondPolygons_;
  const PartnerTable* currentPolygons_ = nullptr;
  const PartnerTable* reversePolygons_ = nullptr;
  // Resizes the table to `count`: kept entries keep their partner, new
  // ones name themselves; with `dropOutside`, kept entries naming an
  // element at or past the count (or none) name their own again.
  static void ResizeTable(PartnerTable& table, int32_t count, bool dropOutside);
  int32_t mode_ = 0;
};
