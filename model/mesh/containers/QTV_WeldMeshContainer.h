// Welding: vertices at the same place (the borders of a figure's body parts)
// act as one without changing the stored polygons. Per vertex the container
// keeps a weld representative; while the mesh is welded every polygon-corner
// vertex query answers the representative, so adjacency, normals, selections
// and morphs see one surface, while the stored corners can still be read
// unwelded. Merged vertices follow their representative (flag words, morph
// deltas, selection weights), so unwelding shows the seams with matching
// positions.
//
// Exports suspend the weld around their writing and resume it afterwards;
// suspensions nest, and only the outermost resume puts the weld back.
//
// All operations run on the interface thread; no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/QTV_MeshContainer.h"
#include "mesh/QTV_VertexMap.h"

class QTV_WeldMeshContainer : public QTV_MeshContainerMesh {
 public:
  QTV_WeldMeshContainer() = default;
  virtual ~QTV_WeldMeshContainer() = default;

  // Keeps the first entries; new vertices are their own representatives, and
  // an entry that names a removed vertex names its own vertex again.
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;

  // The vertex's entry; a vertex outside the map answers itself. Until a
  // weld names another representative the map is held as no array at all:
  // every vertex answers itself.
  int32_t GetWeldRepresentative(int32_t vertex) const {
    return static_cast<uint32_t>(vertex) < weldMap_.size() ? weldMap_[vertex] : vertex;
  }
  // Stores one entry (the native reader); indices outside the mesh are refused.
  void SetWeldRepresentative(int32_t vertex, int32_t representative);
  bool IsWelded() const { return welded_; }
  // A change of the state, or of an entry while welded, changes what the
  // corners answer: neighbour rows the last rebuild left to be made when
  // asked for are made first, from the corners as the rebuild saw them.
  void SetWelded(bool welded);
  int32_t GetWeldMapCount() const { return mapCount_; }
  // Whether the map is held as an array (some entry names another vertex, or did).
  bool HasWeldMapArray() const { return !weldMap_.empty(); }

  // Welds vertices closer than factor x the largest extent of the base box.
  // When some but not all vertices are selected, only selected vertices
  // absorb others. Not permanent: the weld map changes and the mesh becomes
  // welded. Permanent: the corners are rewritten to the representatives, the
  // mesh stays unwelded and loses its fixed-asset mark. Rebuilds the mesh.
  void Weld(float toleranceFactor, bool permanent);
  // The same over every vertex, never permanent (the full-body-morph join).
  void WeldAllVertices(float toleranceFactor);
  // Syncs the merged vertices, then makes the selected vertices (all when the
  // selection is empty or complete) their own representatives; rebuilds.
  virtual void UnweldSelected();
  // Merged vertices take their representative's flag word, morph deltas and
  // selection weights; nothing while not welded.
  virtual void SyncMergedVertices();
  virtual void CopyFlagsToMergedVertices();
  // In the array (one entry per vertex), merged vertices take their
  // representative's three floats; nothing while not welded or for another length.
  void CopyPositionsToMergedVertices(QTV_VertexMap3D& positions);

  // Keeps the map and unwelds; false when the mesh is not welded. A suspend
  // while suspended only deepens the suspension (true).
  bool SuspendWeld();
  // Undoes one suspend; the outermost puts the kept map back and rebuilds.
  // False when there is nothing to put back or the vertex count changed
  // meanwhile (the mesh then stays unwelded; the kept map is left as it is).
  bool ResumeWeld();
  void ReleaseKeptMap();
  bool IsWeldSuspended() const { return kept_; }

  // Refreshes the owning object after a suspend or resume: the object
  // manager's shape update (redraw, re-resolve, normals) when it does one;
  // else the mesh's morphs are resolved and its normals recomputed.
  void RefreshShape();

 private:
  void WeldVertices(float toleranceFactor, bool permanent, bool selectionRule);
  // Writes the implied entries out (each vertex its own) before an entry changes.
  void MakeMapArray();
  // Drops the array when every entry names its own vertex again.
  void DropIdentityMapArray();
  // The mesh's neighbour rows, when they wait to be made (see SetWelded).
  void MakeAwaitedNeighbourRows() const;
  // Selected vertices when some but not all are; empty when the rule is off.
  std::vector<uint8_t> SelectionRule(bool& ruleOn) const;

  bool kept_ = false;
  std::vector<int32_t> keptCopy_;
  std::vector<int32_t> weldMap_;  // empty (all entries implied) or mapCount_ entries
  int32_t mapCount_ = 0;
  bool welded_ = false;
  int32_t suspendDepth_ = 0;  // suspends beyond the one that kept the map
};

// Suspends a mesh's weld for the lifetime of a scope (exporters).
class QTV_WeldSuspension {
 public:
  explicit QTV_WeldSuspension(QTV_WeldMeshContainer& weld) : weld_(weld), suspended_(weld.SuspendWeld()) {}
  // A failure while resuming is not let out of the destructor: the mesh then
  // stays unwelded.
  ~QTV_WeldSuspension() {
    if (!suspended_) return;
    try {
      weld_.ResumeWeld();
    } catch (...) {
    }
  }
  QTV_WeldSuspension(const QTV_WeldSuspension&) = delete;
  QTV_WeldSuspension& operator=(const QTV_WeldSuspension&) = delete;

 private:
  QTV_WeldMeshContainer& weld_;
  bool suspended_;
};
