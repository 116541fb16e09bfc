// The mirror partners of one mesh: for every vertex and polygon, its partner
// across the symmetry plane, written into the mesh's symmetry container with
// vertex flag 64 on the vertices that are their own partner on the plane.
//
// A run has three stages. Start prepares the working positions on the calling
// thread (base positions plus every "_symmetry_correction" morph, shifted so
// that the plane lies at 0, optionally pre-smoothed); the worker thread sorts
// the vertices into a grid along the symmetry axis and matches each vertex
// with the nearest mirrored candidate of the other side (on the thread
// cruncher), keeping only pairs that choose each other; the thread that waits
// for the worker applies the result (OnFinished). A stopped run is dropped:
// the mesh keeps its previous partners and the calculator stays unfinished.
// The mesh must not change between Start and the end of the run. The work
// arrays are emptied after each run but keep their storage for the next run
// on the same mesh; a run on another mesh gives it back first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "threads/QTV_Workhorse.h"

class QTV_Mesh;

class QTV_SymmetryCalculator : public QTV_Workhorse {
 public:
  QTV_SymmetryCalculator();
  // Stops a started run and waits for it, then releases the work arrays.
  ~QTV_SymmetryCalculator() override;

  // On the waiting thread: when the run ended without a stop request, marks
  // the calculator finished and writes the partners into the mesh. Answers
  // the base result; false without a mesh.
  bool OnFinished() override;
  // A pause request stops a calculation.
  bool CanBePaused() override { return false; }

  // Stops an earlier run, prepares this one on the calling thread and starts
  // the worker. `precision` is the tolerance exponent, already clamped to 3..10.
  void Start(QTV_Mesh* mesh, int32_t axis, float precision);

  // The last run's result was applied and not invalidated since.
  bool IsFinished() const { return finished_; }
  void Invalidate() { finished_ = false; }
  QTV_Mesh* GetMesh() const { return mesh_; }

 private:
  static int ThreadFunc(void* self);
  void PrepareRun(QTV_Mesh* mesh, int32_t axis, float precision);
  void BuildGrid();
  void MarkSides(uint8_t* sideOf);
  uint32_t VertexSide(int32_t vertex, const uint8_t* sideOf) const;
  void MatchPartners();
  void MatchRange(const std::vector<int32_t>& offsets, float exact);
  void KeepMutualPairs();
  void ApplyToMesh();
  void ClearWork();
  int32_t AxisCell(const float* p) const;
  int32_t SecondCell(const float* p) const;

  // Work arrays from the memory service (large ones on huge pages), unfilled.
  struct FreeBlock {
    void operator()(void* block) const;
  };
  template <class T>
  using Block = std::unique_ptr<T[], FreeBlock>;
  // A work array that keeps its storage between runs on the same mesh, so
  // that a repeated run does not pay for fresh memory again. Empty (null)
  // between runs; Release gives the storage back.
  template <class T>
  class WorkArray {
   public:
    // Unfilled room for `count` elements (null for 0); the kept storage when
    // it fits and is not more than twice the size.
    T* Take(size_t count);
    T* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    T& operator[](size_t i) const { return data_[i]; }
    void Clear() { data_ = nullptr; }
    void Release() {
      data_ = nullptr;
      storage_.reset();
      capacity_ = 0;
    }

   private:
    Block<T> storage_;
    size_t capacity_ = 0;
    T* data_ = nullptr;
  };
  // Gives the kept storage back (before a run on another mesh).
  void ReleaseWork();
  template <class F>
  void ForEachWorkArray(F&& f);

  // A list member: the vertex with what matching reads of it, so that a
  // list is scanned without reaching into the per-vertex arrays.
  struct Member {
    int32_t vertex;
    uint32_t info;  // bit 0 used by a polygon, bit 1 on an open edge, bits 8-15 its side mark
    float position[3];
  };

  QTV_Mesh* mesh_ = nullptr;
  bool complete_ = false;
  int32_t listCount_ = 0;
  WorkArray<int32_t> cellStarts_;  // each list's first member; one more entry ends the last list
  int32_t axisCells_ = 0;
  int32_t axis_ = 0;
  int32_t secondCells_ = 4;
  int32_t secondAxis_ = 1;
  float offset_ = 0.0f;
  float minimum_[3] = {};
  float maximum_[3] = {};
  float diagonal_ = 0.0f;
  float tolerance_ = 0.0f;
  WorkArray<Member> members_;  // every list's members, list after list, in ascending vertex order
  WorkArray<uint8_t> onPlane_;
  WorkArray<int32_t> partnerA_;
  WorkArray<int32_t> partnerB_;
  WorkArray<uint32_t> vertexInfo_;  // per vertex what its members carry in `info`; later bit 2: not mutual
  WorkArray<float> ownPositions_;  // the working positions when they differ from the mesh's
  WorkArray<float> smoothed_;      // the pre-smoothing pass's output
  WorkArray<uint8_t> polygonSides_;
  WorkArray<int32_t> vertexLists_;  // each vertex's list number while the grid is built
  WorkArray<int32_t> memberLists_;  // each member's list number while the grid is built
  const float* positions_ = nullptr;       // working positions, three floats per vertex
  int32_t vertexCount_ = 0;
  bool finished_ = false;
};

// The centroid of the corners of every polygon that uses the vertex (hidden
// ones included), read from `positions` (three floats per vertex); the
// vertex's own position when no polygon uses it.
void GetNeighbourhoodCentroid(const QTV_Mesh& mesh, int32_t vertex, const float* positions, float out[3]);
// The polygon whose corners are the partners of the polygon's corners, read
// through the container's first vertex table (the second when `reverse`);
// the polygon itself when there is none.
int32_t FindPartnerPolygon(const QTV_Mesh& mesh, int32_t polygon, bool reverse);
// out[v] := (1 - factor) in[v] + factor × the mean of the corners of the
// vertex's visible polygons (the vertex counted once per polygon); in[v] when
// no visible polygon uses it.
void SmoothVertexPosition(const QTV_Mesh& mesh, int32_t vertex, float factor, const float* in, float* out);
