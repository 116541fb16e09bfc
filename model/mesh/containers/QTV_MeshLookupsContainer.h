// Derived lookups of a mesh that brushes, selections, culling, the renderer
// and most containers ask for many times per stroke or frame:
//   - the visible vertex and polygon lists (what display groups have not
//     hidden), rebuilt lazily when stale;
//   - the edge table: per vertex the edges to larger vertex indices, with the
//     texture vertices on both sides and the polygons on both sides, made
//     when first asked for after a rebuild (the open-edge and edge questions
//     are answered from the vertex-polygon rows without it);
//   - the open-edge (vertex flag 16) and texture-seam (vertex flag 256) marks;
//   - a per-vertex cache of the culling code's view-visibility answers.
// The lists are rebuilt without a lock, on the thread that asks while they
// are stale; workers read them after a getter made them valid on the calling
// thread. The edge table alone is made under a lock by whichever thread asks
// for it first (one build at a time, whatever the mesh); the others find it
// made once they have the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "mesh/QTV_MeshContainer.h"

// One edge record, nine signed 32-bit fields in this order.
struct QTV_MeshEdge {
  int32_t key;            // the larger vertex (the row holding the record is the smaller one)
  int32_t vertex0;        // smaller vertex index
  int32_t vertex1;        // larger vertex index
  int32_t texture0;       // texture vertex of vertex0 on polygon0
  int32_t texture1;       // texture vertex of vertex1 on polygon0
  int32_t otherTexture0;  // texture vertex of vertex0 on the other side (texture0 at creation)
  int32_t otherTexture1;  // texture vertex of vertex1 on the other side (texture1 at creation)
  int32_t polygon0;       // the polygon that created the record
  int32_t polygon1;       // the polygon across the edge, -1 while there is none
};

class QTV_MeshLookupsContainer;

// One row of the edge table: its records by value, built on demand from the
// table's compact storage (see QTV_MeshLookupsContainer::GetEdgeRecord).
class QTV_MeshEdgeRow {
 public:
  QTV_MeshEdgeRow(const QTV_MeshLookupsContainer* owner, int32_t vertex) : owner_(owner), vertex_(vertex) {}
  int32_t Size() const;
  QTV_MeshEdge operator[](int32_t k) const;

 private:
  const QTV_MeshLookupsContainer* owner_;
  int32_t vertex_;
};

// A growable list of element indices whose storage is kept when it is emptied.
class QTV_IndexList {
 public:
  QTV_IndexList() = default;
  QTV_IndexList(const QTV_IndexList&) = delete;
  QTV_IndexList& operator=(const QTV_IndexList&) = delete;
  ~QTV_IndexList();

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t* Data() { return data_; }
  const int32_t* Data() const { return data_; }
  int32_t& operator[](int32_t i) { return data_[i]; }
  int32_t operator[](int32_t i) const { return data_[i]; }
  // Count 0, storage kept.
  void Empty() { count_ = 0; }
  // Count n; the storage grows (contents kept) when too small, never shrinks.
  // An allocation that fails raises an error and leaves the list as it was.
  void SetCount(int32_t n);

 private:
  int32_t* data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class QTV_MeshLookupsContainer : public QTV_MeshContainerMesh {
 public:
  // An edge record's corner stored apart (255 corners or more).
  static constexpr uint8_t kCornerElsewhere = 255;
  // Values of the view-visibility cache.
  static constexpr uint8_t kViewUnknown = 255;
  static constexpr uint8_t kViewHidden = 0;
  static constexpr uint8_t kViewVisible = 1;

  QTV_MeshLookupsContainer() = default;
  virtual ~QTV_MeshLookupsContainer();

  // ---- Container slots ----
  // InvalidateVisibleLists (unless GetVisibleVertexCountForRebuild built
  // them just before), then the edge table is dropped: the next question
  // that needs it builds it from the rebuilt mesh.
  void OnAfterRawBuild() override;
  // InvalidateVisibleLists; the view cache is resized and reset to unknown.
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;
  // InvalidateVisibleLists.
  void OnSetPolygonCount(int32_t oldCount, int32_t newCount) override;

  // ---- Visible lists ----
  // Lists invalid and emptied (storage kept).
  void InvalidateVisibleLists();
  // Rebuilds both lists in ascending order and sets them valid. all: every
  // vertex and polygon, vertex flag 1 cleared everywhere; otherwise the
  // polygons without polygon flag 1, and a vertex is hidden (flag 1) unless
  // one of its polygons is visible. Uses the vertex-polygon rows.
  void BuildVisiblePolygons(bool all);
  bool AreVisibleListsValid() const { return listsValid_; }
  // For the mesh's rebuild: GetVisibleVertexCount; when that built the lists,
  // the next OnAfterRawBuild keeps them (the rebuild's notification leaves
  // the counts and flags they were built from as they are, so building them
  // again would give the same lists).
  int32_t GetVisibleVertexCountForRebuild();
  // These three rebuild first when the lists are stale (invalid, or longer
  // than the mesh's counts).
  int32_t GetVisibleVertexCount();
  int32_t GetVisiblePolygonCount();
  const QTV_IndexList& GetVisibleVertexList();
  // The i-th entry: no check and no rebuild (callers stay below the counts).
  int32_t GetVisibleVertex(int32_t i) const { return visibleVertices_[i]; }
  int32_t GetVisiblePolygon(int32_t i) const { return visiblePolygons_[i]; }
  // Overwrite the i-th entry (the octree's packing reorders the lists).
  void SetVisibleVertex(int32_t i, int32_t vertex) { visibleVertices_[i] = vertex; }
  void SetVisiblePolygon(int32_t i, int32_t polygon) { visiblePolygons_[i] = polygon; }
  // The lists as they are, without a rebuild (the octree walks them).
  const QTV_IndexList& GetVisiblePolygonListNoRebuild() const { return visiblePolygons_; }
  const QTV_IndexList& GetVisibleVertexListNoRebuild() const { return visibleVertices_; }

  // ---- Edge table ----
  // Rebuilds the table from every polygon's corners (the mesh's
  // GetPolygonCornerVertex and GetPolygonCornerTextureVertex). The getters
  // below that read the table call it first when the table was dropped by
  // the last rebuild (once, on whichever thread asks first), so that a mesh
  // nobody asks about edges never holds one; its answers are those of a
  // build right after the rebuild, as long as the polygons' corners have not
  // changed since without another rebuild.
  //
  // The table stores per record only its key, its two polygons and the
  // corner of polygon 0 that made it (13 bytes instead of the record's 36),
  // with the rows packed one after another; a record is put together when
  // asked for: its vertices are the row and the key, and its texture
  // vertices are read from polygon 0's corners. The other-side pair, where
  // it differs from the first, is kept apart (texture seams only). So the
  // texture vertices answered are those of polygon 0's corners at the time
  // of asking: after a change of the corners without a rebuild, a record
  // whose side no longer joins its two vertices answers -1 for them.
  void BuildPolygonEdges();
  // Rows of the last build (the vertex count at that time).
  int32_t GetEdgeRowCount() const {
    EnsureEdgeTable();
    return edgeRowCount_;
  }
  int32_t GetEdgeRowSize(int32_t vertex) const {
    EnsureEdgeTable();
    return static_cast<int32_t>(edgeRowStarts_[vertex + 1] - edgeRowStarts_[vertex]);
  }
  // Record k of the row (0 <= k < GetEdgeRowSize(vertex)); no check.
  QTV_MeshEdge GetEdgeRecord(int32_t vertex, int32_t k) const;
  QTV_MeshEdgeRow GetEdgeRow(int32_t vertex) const { return QTV_MeshEdgeRow(this, vertex); }
  int64_t GetEdgeRecordCount() const {
    EnsureEdgeTable();
    return edgeRecordCount_;
  }
  // The first record of row min(a, b) whose key is max(a, b); `record` (may
  // be null) receives a copy. False when there is none or a vertex is
  // outside the table. Without a record to fill, the answer comes from the
  // vertex-polygon rows (a side of one of the smaller vertex's polygons
  // joins the two) and no table is built.
  bool FindEdge(int32_t a, int32_t b, QTV_MeshEdge* record) const;
  // When (ta, tb) are the record's first pair for vertex a and the other
  // vertex, answers the other-side pair; otherwise the first pair. The fifth
  // argument is not used.
  static void GetOtherSideTextureVertices(const QTV_MeshEdge& record, int32_t* outA, int32_t* outB, int32_t a,
                                          int32_t unused, int32_t ta, int32_t tb);
  // Both vertices carry flag 16 and the edge's first record has no polygon 1,
  // that is, exactly one polygon side joins them; answered from the
  // vertex-polygon rows, without the table.
  bool IsOpenEdge(int32_t a, int32_t b) const;
  // The bytes the edge table holds now (0 while it is not built; asking
  // does not build it).
  int64_t GetEdgeTableBytes() const;

  // ---- Open edges and seams ----
  // Recomputes vertex flags 16 (open edge) and 256 (texture seam) for every
  // vertex from the vertex-polygon rows (the mesh's rebuild runs it, and
  // leaves the neighbour rows to be made when first asked for).
  void CalculateOpenEdges();
  // The mesh's neighbour rows (QTV_MeshRoot::BuildVertexNeighbors), then
  // CalculateOpenEdges, as one walk over the vertices' polygons where every
  // vertex has a polygon row (the rows of the last rebuild): for a caller
  // that wants both at once.
  void BuildVertexNeighborsAndOpenEdges();

  // ---- View-visibility cache (one byte per vertex; the culling code owns the entries) ----
  uint8_t GetViewVisibility(int32_t vertex) const { return viewVisibility_[vertex]; }
  void SetViewVisibility(int32_t vertex, uint8_t value) { viewVisibility_[vertex] = value; }
  uint8_t* GetViewVisibilityData() { return viewVisibility_; }
  int32_t GetViewVisibilityCount() const { return viewVisibilityCount_; }

 private:
  bool ListsStale() const;
  void FreeEdges();
  // The table built when the last rebuild dropped it.
  void EnsureEdgeTable() const {
    if (!edgesBuilt_.load(std::memory_order_acquire)) BuildDroppedEdgeTable();
  }
  void BuildDroppedEdgeTable() const;
  // The polygon sides joining lo and hi (lo < hi) among the polygons of
  // lo's vertex-polygon row, each polygon once, counted up to `enough`:
  // what the table's row lo holds for key hi, read from the rows.
  int32_t CountSidesBetween(int32_t lo, int32_t hi, int32_t enough) const;

  QTV_IndexList visibleVertices_;
  QTV_IndexList visiblePolygons_;
  bool listsValid_ = false;
  bool keepListsOnce_ = false;
  // Edge table: row v holds records edgeRowStarts_[v] to edgeRowStarts_[v + 1]
  // of the record arrays, each edgeRecordCount_ long.
  int32_t CornerOfRecord(int64_t record) const;
  int64_t* edgeRowStarts_ = nullptr;
  int32_t* edgeKeys_ = nullptr;
  int32_t* edgePolygon0_ = nullptr;
  int32_t* edgePolygon1_ = nullptr;
  uint8_t* edgeCorners_ = nullptr;  // kCornerElsewhere: in the extra corners
  // Sorted by record: corners of 255 and more, and the other-side texture
  // pairs that differ from the first (record, texture 0, texture 1).
  int64_t* extraCornerRecords_ = nullptr;
  int32_t* extraCorners_ = nullptr;
  int64_t extraCornerCount_ = 0;
  int64_t* otherSideRecords_ = nullptr;
  int32_t* otherSideTextures_ = nullptr;
  int64_t otherSideCount_ = 0;
  int32_t edgeRowCount_ = 0;
  int64_t edgeRecordCount_ = 0;
  // The table above is that of the mesh's polygons (false: dropped, or
  // never built).
  std::atomic<bool> edgesBuilt_{false};
  uint8_t* viewVisibility_ = nullptr;
  int32_t viewVisibilityCount_ = 0;
};

inline int32_t QTV_MeshEdgeRow::Size() const { return owner_->GetEdgeRowSize(vertex_); }
inline QTV_MeshEdge QTV_MeshEdgeRow::operator[](int32_t k) const { return owner_->GetEdgeRecord(vertex_, k); }
