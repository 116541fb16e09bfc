// The screen grid of the polygon culler: candidate polygons of every mesh,
// in the normalised view of one viewport, sorted into N x N cells over their
// view box, and the test whether a point in view lies behind one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One mesh's share of a culling run: its positions in view (3 floats per
// vertex), its polygons as corner runs and the candidate polygons.
struct QTV_CullingPolygons {
  uint32_t meshID = 0;
  std::vector<float> view;           // x, y, z per vertex; z grows away from the viewer
  std::vector<int32_t> cornerStart;  // polygon p's corners: corners[cornerStart[p] .. cornerStart[p + 1])
  std::vector<int32_t> corners;
  std::vector<int32_t> candidates;   // polygon indices the grid takes
  std::vector<float> boxes;          // filled by the grid's build: min x, y, z, max x, y, z per polygon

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

  // Clears the cells and sizes the grid to n x n (reusing the arrays when n is unchanged).
  void Initialize(int32_t n);
  // Fills the cells from the candidates of every set and the sets' polygon
  // boxes (the sets must outlive the grid's use). False when `abort` ended
  // it: the grid is then empty.
  bool Build(std::vector<QTV_CullingPolygons>& sets, QTV_CullingGridAbort* abort);
  // Drops the cells and the sets' reference; N becomes 0.
  void Release();

  // Whether a polygon of the cell under p lies in front of p. A point outside
  // the grid box counts as visible when outsideCountsVisible, else hidden; so
  // does (hidden) a point outside -1..1 in x or y without outsideCountsVisible.
  // Corners of polygons of the point's own mesh that are `vertex` are passed over.
  bool IsOccluded(uint32_t meshID, int32_t vertex, const float p[3], bool outsideCountsVisible) const;

  int32_t GetSize() const { return n_; }
  bool IsBuilt() const { return sets_ != nullptr; }

 private:
  void PolygonBox(const QTV_CullingPolygons& set, int32_t polygon, float minimum[3], float maximum[3]) const;
  bool CellRange(const float minimum[3], const float maximum[3], int32_t range[4]) const;
  bool PolygonOccludes(const QTV_CullingPolygons& set, int32_t polygon, uint32_t meshID, int32_t vertex,
                       const float p[3]) const;

  int32_t n_ = 1;
  std::vector<int32_t> cellStart_;  // n x n + 1 offsets into storage_ (pairs: set index, polygon)
  std::vector<int32_t> storage_;
  float boxMin_[3] = {2.0f, 2.0f, 2.0f};
  float boxMax_[3] = {-2.0f, -2.0f, -2.0f};
  const std::vector<QTV_CullingPolygons>* sets_ = nullptr;
  float boxTolerance_ = 1e-6f;
  double planeTolerance_ = 1e-10;
};
