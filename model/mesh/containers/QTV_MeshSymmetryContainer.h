// Mirror partners of a mesh's vertices and polygons and its symmetry
// settings. The symmetry calculator fills two partner tables per element kind
// (one per direction); the mode chosen by the symmetry manager decides which
// table the lookups use, or switches symmetry off so that every lookup answers
// its argument. Also folds points onto one side of the symmetry plane and
// makes per-vertex three-float data (morph deltas) symmetric.
//
// Getters and setters trust their indices: the count handlers size the tables.
#pragma once

#include <cstdint>
#include <functional>

#include "base/QTV_Lists.h"
#include "mesh/QTV_MeshContainer.h"

class QTV_MeshSymmetryContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshSymmetryContainer() = default;
  virtual ~QTV_MeshSymmetryContainer() = default;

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
  int32_t GetPartnerVertex(int32_t vertex) const { return currentVertices_ ? (*currentVertices_)[vertex] : vertex; }
  int32_t GetReversePartnerVertex(int32_t vertex) const {
    return reverseVertices_ ? (*reverseVertices_)[vertex] : vertex;
  }
  int32_t GetPartnerPolygon(int32_t polygon) const {
    return currentPolygons_ ? (*currentPolygons_)[polygon] : polygon;
  }
  int32_t GetReversePartnerPolygon(int32_t polygon) const {
    return reversePolygons_ ? (*reversePolygons_)[polygon] : polygon;
  }

  // The tables themselves, whatever the mode (the symmetry calculator).
  int32_t GetFirstPartnerVertex(int32_t vertex) const { return firstVertices_[vertex]; }
  int32_t GetSecondPartnerVertex(int32_t vertex) const { return secondVertices_[vertex]; }
  void SetFirstPartnerVertex(int32_t vertex, int32_t partner) { firstVertices_[vertex] = partner; }
  void SetPartnerVertex(int32_t vertex, int32_t partner) { secondVertices_[vertex] = partner; }
  void SetPartnerPolygon(int32_t polygon, int32_t partner) { firstPolygons_[polygon] = partner; }
  void SetReversePartnerPolygon(int32_t polygon, int32_t partner) { secondPolygons_[polygon] = partner; }
  int32_t GetFirstPartnerPolygon(int32_t polygon) const { return firstPolygons_[polygon]; }
  int32_t GetSecondPartnerPolygon(int32_t polygon) const { return secondPolygons_[polygon]; }
  int32_t GetVertexTableCount() const { return firstVertices_.Count(); }
  int32_t GetPolygonTableCount() const { return firstPolygons_.Count(); }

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

  QTV_SimpleArray<int> firstVertices_;
  QTV_SimpleArray<int> secondVertices_;
  const QTV_SimpleArray<int>* currentVertices_ = nullptr;
  const QTV_SimpleArray<int>* reverseVertices_ = nullptr;
  QTV_SimpleArray<int> firstPolygons_;
  QTV_SimpleArray<int> secondPolygons_;
  const QTV_SimpleArray<int>* currentPolygons_ = nullptr;
  const QTV_SimpleArray<int>* reversePolygons_ = nullptr;
  int32_t mode_ = 0;
};
