// The screen grid of the polygon culler: candidate polygons of every mesh,
// in the normalised view of one viewport, sorted into N x N cells over their
// view box, and the test whether a point in view lies behind one of them.
// A polygon covers the cells of its view box (floor of its minimum to ceiling
// of its maximum, per axis). The cells are kept in blocks of 8 x 8: a block
// lists the polygons that reach it with the part of the block they cover, so
// that a polygon is written a few times instead of once per cell, as
// column and row bit masks that a query tests 16 entries at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One mesh's share of a culling run: its positions in view (3 floats per
// vertex), its polygons as corner runs and the candidate polygons.
struct QTV_CullingPolygons {
  uint32_t meshID = 0;
  std::vector<float> view;           // x, y, z per vertex; z grows away from the viewer
  std::vector<int32_t> cornerStart;  // polygon p's corners: corners[cornerStart[p] .. cornerStart[p + 1])
  std::vector<int32_t> corners;
  std::vector<int32_t> candidates;   // polygon indices the grid takes

  int32_t GetPolygonCount() const { return cornerStart.empty() ? 0 : static_cast<int32_t>(cornerStart.size()) - 1; }
  const float* GetPosition(int32_t vertex) const { return &view[3 * static_cast<size_t>(vertex)]; }
  // Appends a polygon; answers its index.
  int32_t AddPolygon(const int32_t* vertices, int32_t count);
};

// Asked once per candidate polygon while cells are filled: true ends the build.
class QTV_CullingGridAbort {
 public:
  virtual ~QTV_CullingGridAbort() = default;
  virtual bool ShouldAbortGrid() = 0;
};

class QTV_CullingGrid {
 public:
  // 4 cells per whole square root of the polygon count, within 10 .. 2000.
  static int32_t GetSizeFor(int64_t polygons);

  // Clears the cells and sizes the grid to n x n, n within 1 .. 65535
  // (keeping the storage of earlier builds for the next one).
  void Initialize(int32_t n);
  // Fills the cells from the candidates of every set (the sets must outlive
  // the grid's use). False when `abort` ended it: the grid is then empty.
  bool Build(std::vector<QTV_CullingPolygons>& sets, QTV_CullingGridAbort* abort);
  // Drops the cells and the sets' reference (keeping the storage); N becomes 0.
  void Release();

  // Whether a polygon of the cell under p lies in front of p. A point outside
  // the grid box counts as visible when outsideCountsVisible, else hidden; so
  // does (hidden) a point outside -1..1 in x or y without outsideCountsVisible.
  // Corners of polygons of the point's own mesh that are `vertex` are passed over.
  bool IsOccluded(uint32_t meshID, int32_t vertex, const float p[3], bool outsideCountsVisible) const;

  int32_t GetSize() const { return n_; }
  bool IsBuilt() const { return sets_ != nullptr; }

 private:
  static constexpr int32_t kBlock = 8;  // cells per block side: one bit a column or row of a mask
  // A candidate polygon of 3 or more corners as the queries test it: its
  // view box with the maxima negated (minimum x, minimum y, -maximum x,
  // -maximum y) and its minimum depth, both less the box tolerance once the
  // cells are counted, and its corners: a triangle's three vertices, or else
  // the first and end offset of its corner run and -1. Polygons follow their
  // sets' order.
  struct alignas(32) Polygon {
    float box[4];
    float minimumZ;
    int32_t corner[3];
  };

  int32_t SetOf(int32_t polygon) const;
  int32_t Blocks() const { return (n_ + kBlock - 1) / kBlock; }
  void ReserveEntries(size_t entries);
  int32_t CollectPolygons(const std::vector<QTV_CullingPolygons>& sets);

  int32_t n_ = 1;
  std::unique_ptr<Polygon[]> polygons_;  // written before read: left uninitialised
  size_t polygonCapacity_ = 0;
  int32_t polygonCount_ = 0;
  std::vector<int32_t> setStart_;     // per set and one more: its first polygon in polygons_
  // Per distinct mesh id, sorted, the set that holds its polygons; empty when
  // two sets share an id.
  std::vector<std::pair<uint32_t, int32_t>> meshSets_;
  std::unique_ptr<uint16_t[]> ranges_;  // per polygon: first column, last column, first row, last row
  size_t rangeCapacity_ = 0;
  std::vector<int32_t> blockStart_;     // blocks x blocks + 1 offsets into the entries
  std::vector<int32_t> fill_;           // per block and a spare one: its next entry while filling
  // The entries of a block: one polygon that reaches it each, with the
  // columns and rows of the block that it covers as bit masks.
  std::unique_ptr<int32_t[]> entryPolygon_;  // index into polygons_; written before read
  std::unique_ptr<uint8_t[]> entryColumns_, entryRows_;
  size_t entryCapacity_ = 0;
  float boxMin_[3] = {2.0f, 2.0f, 2.0f};
  float boxMax_[3] = {-2.0f, -2.0f, -2.0f};
  const std::vector<QTV_CullingPolygons>* sets_ = nullptr;
  float boxTolerance_ = 1e-6f;
  double planeTolerance_ = 1e-10;
};
