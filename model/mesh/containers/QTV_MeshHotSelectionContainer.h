// The mesh's current ("hot") selection: a soft weight per vertex and per
// polygon, the lists of the selected vertices and polygons, and the tree group
// "Selections" of the mesh's stored selections.
//
// The engine's selection mode decides which weights are primary: in vertex
// mode (0) the vertex weights, and the polygon weights follow them; in polygon
// mode (1) the reverse. Weight changes only clear the lists-valid flag; the
// first count query rebuilds the lists, the selection flag bits (vertex 2, 32,
// 128; polygon 2, 16, 32, 64) and the octree leaves' selection marks.
//
// No lock: nothing else may change the mesh while an operation runs. Getters
// and setters trust their indices.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Lists.h"
#include "mesh/QTV_MeshContainer.h"
#include "mesh/QTV_VertexMap.h"

class QTV_TopTreeGroup;

// What the container needs of a stored selection; the selections module's
// QTV_Selection implements it. Type 0 holds one weight per vertex, 1 one per
// polygon; the weights may be compressed or held by the paging store.
class QTV_StoredSelection : public virtual QTV_RootClass {
 public:
  ~QTV_StoredSelection() override = default;
  virtual int32_t GetSelectionType() const = 0;
  virtual void SetSelectionType(int32_t type) = 0;
  virtual int32_t GetVCount() = 0;
  // Keeps the first min(old, new) weights, zero-fills the rest.
  virtual void SetVCount(int32_t count) = 0;
  virtual void Expand() = 0;
  virtual void Compress() = 0;
  virtual bool IsCompressed() const = 0;
  virtual float GetVSelect(int32_t index) = 0;
  virtual void SetVSelect(int32_t index, float weight) = 0;
  virtual void PageOut(const char* caller) = 0;
  virtual void PageInQuietly(const char* caller) = 0;
};

class QTV_MeshHotSelectionContainer : public QTV_MeshContainerMesh {
 public:
  // Above it: vertex bit 128, polygon bits 16/32/64.
  static constexpr float kStrongThreshold = 0.0499f;
  // Above it (compared in double precision): vertex bits 2 and 32, a selected vertex.
  static constexpr double kVertexThreshold = 0.0001;
  // The single-precision machine epsilon: polygon selection and leaf marks.
  static constexpr float kEpsilon = 1.1920929e-7f;

  // Empty weights and lists; the group "Selections" with block keyword "selections".
  QTV_MeshHotSelectionContainer();
  // Deletes the selection group with its selections and child groups.
  virtual ~QTV_MeshHotSelectionContainer();
  QTV_MeshHotSelectionContainer(const QTV_MeshHotSelectionContainer&) = delete;
  QTV_MeshHotSelectionContainer& operator=(const QTV_MeshHotSelectionContainer&) = delete;

  // ---- Container slots: resize the weights (new ones 0), empty the list,
  // lists invalid, resize the stored selections of that element kind. ----
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;
  void OnSetPolygonCount(int32_t oldCount, int32_t newCount) override;

  // ---- Slots 5 to 8: the counts rebuild stale lists (with symmetry), the entries never do ----
  virtual int32_t GetSelectedVertexCount();
  virtual int32_t GetSelectedVertex(int32_t i) const { return selectedVertices_[static_cast<size_t>(i)]; }
  virtual int32_t GetSelectedPolygonCount();
  virtual int32_t GetSelectedPolygon(int32_t i) const { return selectedPolygons_[static_cast<size_t>(i)]; }

  // ---- Weights ----
  float GetVertexSelection(int32_t vertex) const { return vertexWeights_.GetData()[vertex]; }
  // Stored as given (no clamping); the lists stay as they are.
  void SetVertexSelection(int32_t vertex, float weight) {
    vertexWeights_.GetData()[vertex] = weight;
    neverSelected_ = false;
  }
  // A welded duplicate takes its representative's weight instead.
  void SetVertexSelectionWelded(int32_t vertex, float weight);
  float GetPolygonSelection(int32_t polygon) const { return polygonWeights_.GetData()[polygon]; }
  // Clamped to 0..1.
  void SetPolygonSelection(int32_t polygon, float weight);
  float GetMaxVertexSelection() const { return maxVertexWeight_; }
  // Whether every corner of the polygon has a vertex weight above the
  // threshold; false without corners or with a corner outside the mesh.
  bool AreAllCornersSelectedAbove(int32_t polygon, float threshold) const;
  // Makes the array wrap the vertex weights (its own storage freed first);
  // it must not outlive the container or a vertex-count change.
  void ShareVertexSelection(QTV_SimpleArray<float>& array);
  const QTV_VertexMap1D& GetVertexWeights() const { return vertexWeights_; }
  // The vertex weights for writing in place; the caller invalidates the
  // lists afterwards (OnSelectionChanged, InvalidateSelectionArrays).
  float* EditVertexWeights() {
    neverSelected_ = false;
    return vertexWeights_.GetData();
  }
  const QTV_VertexMap1D& GetPolygonWeights() const { return polygonWeights_; }

  // ---- Lists ----
  void InvalidateSelectionArrays() { listsValid_ = false; }
  bool AreSelectionArraysValid() const { return listsValid_; }
  // Derived weights, flag bits, octree leaf marks and both lists from the
  // weights; hidden elements drop their weight (a hidden welded duplicate
  // takes its representative's). useSymmetry reads each vertex's weight at
  // its mirror partner. While no weight was ever set (a mesh as built), the
  // lists are empty and nothing is walked: every weight is 0 and no flag bit
  // or leaf mark of the selection was ever set.
  void RebuildSelectionArrays(bool useSymmetry);

  // ---- Derived weights ----
  // Each polygon: the smallest weight of its visible corners, clamped; 0 when hidden.
  void CalculatePolygonSelection();
  // Each vertex: the largest weight of its visible polygons (no clamping).
  void CalculateVertexSelection();
  // The derived side of the current mode.
  void UpdateDerivedSelection();
  // Marks the leaves holding a polygon or vertex of weight above epsilon.
  void MarkSelectedOctreeNodes();
  // Display lists dropped, lists invalid, derived weights, leaf marks.
  void OnSelectionChanged();
  // Zeroes the weights (with valid lists, only a side that has a selection).
  void ClearSelection();

  // ---- Neighbourhood operations of the current mode ----
  void GrowSelection();
  void ShrinkSelection();
  // Both weight sets: 0 average, 1 larger of own and average, 2 smaller.
  void SoftenSelection(bool normalise, int32_t combineType);

  // ---- Stored selections ----
  // Null selections are passed over.
  // Copies the primary weights into the selection (type := mode).
  void StoreInSelection(QTV_StoredSelection* selection, bool page);
  // Welded duplicates take their representatives' weights in the selection,
  // which must hold one weight per vertex (a fatal error otherwise).
  void ApplyWeldToSelection(QTV_StoredSelection* selection);
  // The selection's arrays back from the paging store, and out to it.
  void BeginUsingSelection(QTV_StoredSelection* selection);
  void EndUsingSelection(QTV_StoredSelection* selection);
  // Every stored selection of the group tree, depth first, pre-order.
  QTV_RootClassQueue<QTV_StoredSelection*> GetSelectionQueue();
  QTV_TopTreeGroup* GetSelectionGroup();

 private:
  bool HiddenVertex(int32_t vertex) const;
  bool HiddenPolygon(int32_t polygon) const;
  int32_t WeldRepresentative(int32_t vertex) const;
  bool IsWelded() const;
  void ResizeStoredSelections(int32_t type, int32_t count);
  // The count-change slots of type 0 (vertices) and 1 (polygons).
  void OnSetElementCount(int32_t type, int32_t oldCount, int32_t newCount);

  QTV_VertexMap1D vertexWeights_;
  QTV_VertexMap1D polygonWeights_;
  bool listsValid_ = false;
  // No weight set since the container was made (SetVertexSelection,
  // SetVertexSelectionWelded, SetPolygonSelection, EditVertexWeights,
  // ShareVertexSelection end it, and OnSelectionChanged where it finds a
  // weight other than 0). The other writers
  // derive their weights from the existing ones, so weights that are all 0
  // stay 0.
  bool neverSelected_ = true;
  std::vector<int32_t> selectedVertices_;
  std::vector<int32_t> selectedPolygons_;
  float maxVertexWeight_ = 0.0f;
  QTV_TopTreeGroup* selectionGroup_ = nullptr;
};
