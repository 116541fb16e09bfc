// The corner vertices around every vertex of the affected-point list, read
// once from the polygons and kept in flat arrays: the post steps of a stroke
// (smoothing, the unwarp passes and their per-vertex scales) walk these
// instead of the vertex's polygons and their corner records, several times
// per iteration.
//
// Entry i of the list owns up to kStride slots: every corner of every valid
// polygon of its vertex's polygon row, in row order and corner order (the
// vertex itself and corners outside the mesh included only as the polygons
// hold them, the latter left out), each with tags that say which of the
// walks skip it. A vertex with more corners than kStride has no ring
// (Count answers -1) and its users take the polygon walk instead.
//
// With KeepByVertex on (a stroke's iterations), the rings are kept by vertex
// from build to build: a build reads only the vertices it has not met since
// the rings were last forgotten, and the entries of the other ones share the
// kept rings. The mesh's polygons, their corners, its hidden and open-edge
// flags and its base positions must not change while it is on.
//
// Each ring also lists, in ring order, its corners other than the vertex
// itself (the neighbours the smoothing averages), and holds what the post
// steps measure on the base shape around
// its vertex, read once with the ring: the base length from the vertex to
// every corner of the ring, and the diagonal of the box around the corners'
// base positions.
//
// Built on the interface thread (with the workers); read-only afterwards.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/QTV_UnfilledBuffer.h"
#include "threads/QTV_ThreadCruncher.h"

class QTV_Mesh;

class QTV_AffectedRings {
 public:
  // Takes the entries of the list in order, a run at a time, as soon as the
  // run's rings are in place (see BuildWhile); prepares runs in any order.
  class Consumer {
   public:
    virtual ~Consumer() = default;
    // On the thread that built the run, before Consume: work on the run's
    // rings that does not depend on the other runs.
    virtual void Prepare(const QTV_AffectedRings&, int32_t, int32_t) {}
    virtual void Consume(const QTV_AffectedRings& rings, int32_t first, int32_t end) = 0;
    // Once every run is prepared: work on entries [first, end) that reads
    // what Prepare left for the whole list. Every entry is handed once, in
    // runs in any order, on the workers while the calling thread consumes
    // (and on the calling thread for what is left), before the build returns.
    virtual void AfterPrepared(const QTV_AffectedRings&, int32_t, int32_t) {}
  };

  static constexpr int32_t kStride = 20;
  // Tags of one slot.
  enum : uint8_t {
    kSelf = 1,           // the corner is the entry's own vertex
    kHiddenPolygon = 2,  // the corner's polygon is hidden
    kForeignPolygon = 4, // the corner's polygon does not have the entry's vertex as a corner
    kHiddenCorner = 8,   // the corner vertex is hidden
    kOpenEdge = 16,      // the entry's vertex is on an open edge and the edge to the corner is open
  };

  // Rebuilds the rings for the affected list's current entries of `mesh`;
  // with `gather` false every entry is left without a ring (the plain walk).
  void Build(const QTV_Mesh* mesh, bool gather = true);
  // Build, while the calling thread hands the consumer the entries in list
  // order, each run once its rings are built: long lists build on the
  // workers ahead of the consumer, and the calling thread builds a run
  // itself when no worker has taken it yet.
  void BuildWhile(const QTV_Mesh* mesh, bool gather, Consumer& consumer);
  // True when Build ran for `mesh` since the last Invalidate.
  bool IsBuiltFor(const QTV_Mesh* mesh) const { return built_ && mesh_ == mesh; }
  void Invalidate() { built_ = false; }
  // Keeps the rings by vertex from build to build while on (see above);
  // switching, either way, forgets the kept rings.
  void KeepByVertex(bool on);
  bool KeepsByVertex() const { return keep_; }
  // Makes the storage of a build of up to `entries` entries of `mesh` with
  // its pages in use, and the table of rings kept by vertex for the mesh
  // (what Start makes at a stroke's first build);
  // nothing that a build reads changes. Idle time, ahead of a stroke.
  void PrepareFor(const QTV_Mesh* mesh, size_t entries);
  // The rings read from the mesh by the last build (the others were kept).
  int32_t LastBuildCount() const { return lastBuilt_; }

  // The number of slots of entry i; -1 when the vertex had too many.
  int32_t Count(int32_t entry) const { return counts_[Ring(entry)]; }
  const int32_t* Corners(int32_t entry) const { return corners_.data() + Ring(entry) * kStride; }
  const uint8_t* Tags(int32_t entry) const { return tags_.data() + Ring(entry) * kStride; }
  // The entry's vertex carries the open-edge flag.
  bool OnOpenEdge(int32_t entry) const { return openEdge_[Ring(entry)] != 0; }
  // The ring's corners other than the entry's vertex, in ring order, and
  // their number; valid where Count(entry) >= 0.
  const int32_t* Others(int32_t entry) const { return others_.data() + Ring(entry) * kStride; }
  int32_t OtherCount(int32_t entry) const { return otherCounts_[Ring(entry)]; }
  // Slot by slot, |base(corner) - base(vertex)|, and the length of the
  // diagonal of the box around the corners' base positions (0 for a ring
  // without corners); valid where Count(entry) >= 0 and HasBaseMeasures().
  const float* BaseLengths(int32_t entry) const { return baseLengths_.data() + Ring(entry) * kStride; }
  float BaseSpan(int32_t entry) const { return baseSpan_[Ring(entry)]; }
  // The mesh had base positions when the rings were read.
  bool HasBaseMeasures() const { return hasBase_; }

  // The worker body of Build for entries [first, end): reads the rings of
  // those entries whose vertex has none kept.
  void BuildEntries(int32_t first, int32_t end);
  // The worker body of a build's start for entries [first, end): points each
  // at its vertex's kept ring, if any, and lists in `missing` (in order) the
  // entries without one. Reads the kept rings only.
  void FindKeptRings(int32_t first, int32_t end, std::vector<int32_t>& missing);
  std::vector<int32_t>& MissingOfSlot(int32_t slot) { return missingBySlot_[static_cast<size_t>(slot)]; }
  // The worker body of a build's start with nothing kept, for entries
  // [first, end): entry i takes slot i for its vertex and reads its ring.
  void TakeFreshSlots(int32_t first, int32_t end);

 private:
  size_t Ring(int32_t entry) const { return static_cast<size_t>(ring_[static_cast<size_t>(entry)]); }
  // Gives every entry of the list its ring slot (kept ones when the rings
  // are kept and gathered), sizing the arrays; answers the number of entries.
  // With `freshSlotsLeft`, a build that keeps nothing yet (entry i takes
  // slot i) leaves TakeFreshSlots to the caller, for every entry before it
  // is read, and sets *freshSlotsLeft.
  int32_t Start(const QTV_Mesh* mesh, bool gather, bool* freshSlotsLeft = nullptr);
  // Drops the kept rings (their storage stays).
  void Forget();
  // Grows the slot arrays to hold `slots` (touched: with their pages in use).
  void ReserveSlots(size_t slots, bool touched);
  // Whether the per-vertex slot table is the one for `mesh` as it is now.
  bool HasVertexTableFor(const QTV_Mesh* mesh) const;
  // A cleared per-vertex slot table for `mesh`, dropping the kept rings.
  void NewVertexTable(const QTV_Mesh* mesh);
  const QTV_Mesh* mesh_ = nullptr;
  bool built_ = false;
  // The rings, one per slot: sized for the largest need seen and never
  // shrunk; BuildEntries writes the count and flag of every slot it reads,
  // its corners, tags and other corners whole (those past the counts
  // unspecified), and its base lengths when it has base measures.
  QTV_UnfilledBuffer<int32_t> corners_;
  QTV_UnfilledBuffer<uint8_t> tags_;
  QTV_UnfilledBuffer<int32_t> counts_;
  QTV_UnfilledBuffer<uint8_t> openEdge_;
  QTV_UnfilledBuffer<int32_t> others_;  // kStride a slot
  QTV_UnfilledBuffer<int32_t> otherCounts_;
  QTV_UnfilledBuffer<float> baseLengths_;  // kStride a slot
  QTV_UnfilledBuffer<float> baseSpan_;
  bool hasBase_ = false;
  size_t slots_ = 0;  // the slots the eight arrays hold
  // Per entry: its ring's slot, and 1 when the build must read it.
  QTV_UnfilledBuffer<int32_t> ring_;
  QTV_UnfilledBuffer<uint8_t> read_;
  int32_t lastBuilt_ = 0;
  // Kept rings: the vertex of each used slot, and per vertex of the mesh a
  // slot that is its only when that slot is used and names the vertex (the
  // table is never cleared).
  bool keep_ = false;
  uint32_t keptMeshId_ = 0;
  int32_t keptVertexCount_ = 0;
  int32_t used_ = 0;
  QTV_UnfilledBuffer<int32_t> slotVertex_;
  std::unique_ptr<int32_t[], void (*)(void*)> vertexSlot_{nullptr, &std::free};
  // A build's start: per cruncher slot, the entries without a kept ring.
  std::vector<std::vector<int32_t>> missingBySlot_;
  // BuildWhile: per run of entries, 1 once its rings are built.
  std::vector<int32_t> runReady_;
};

