// The geometry core of a polygon mesh: base and displayed vertex positions,
// texture vertices, polygon and vertex normals, the per-vertex lists of
// polygons and of neighbouring vertices, the bounding box and seven mark
// channels guarded by one lock. It stores no polygons itself: every question
// about a polygon is a virtual operation that the derived mesh answers; here
// the polygon accessors answer -1 (none) and the flag tests false.
//
// Invariants after every count change: base and displayed positions and
// vertex normals have the vertex count, polygon normals the polygon count,
// texture vertices the texture-vertex count. Adjacency rows, normals and
// bounds are valid only after the last rebuild or normal calculation. The
// mesh's rebuild leaves the neighbour rows to be made when first asked for
// (GetVertexNeighbors), as it leaves the smooth vertex normals.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "object/QTV_BaseClass.h"
#include "base/QTV_BucketTable.h"
#include "mesh/QTV_GenerationMarks.h"
#include "base/QTV_Locks.h"
#include "mesh/QTV_VertexMap.h"

class QTV_Mesh;
class QTV_Material;

// Mark channels, each with a fixed user; eCFlag_Channel_None stands for no
// channel where a channel is optional.
enum QTV_MarkChannel : int32_t {
  eCFlag_Channel_User01 = 0,  // one-off traversals (brushes, chisels, pickers, normal refresh); reserved
  eCFlag_Channel_User02,      // strand UV renormalisation
  eCFlag_Channel_User03,      // vertex weight manager
  eCFlag_Channel_User04,      // paint-stroke stencil projection
  eCFlag_Channel_User05,      // threaded polygon-normal calculation
  eCFlag_Channel_User06,      // the brushes' affected-points list
  eCFlag_Channel_User07,      // strand deletion and vertex renumbering
  eCFlag_Channel_None,
  eCFlag_Channel_Count = eCFlag_Channel_None
};

// The 19 bound values of a mesh, all 0 until the mesh computes them.
struct QTV_MeshBounds {
  float diagonal = 0.0f;  // length of maximum - minimum of the base positions
  float minimum[3] = {};  // box of the base positions
  float maximum[3] = {};
  float displayedMinimum[3] = {};  // box of the displayed positions
  float displayedMaximum[3] = {};
  float worldMinimum[3] = {};  // the base box carried by the object transform
  float worldMaximum[3] = {};
};

// The corner vertices of one polygon as they lie in memory: corner c's vertex
// is first[c * stride].
struct QTV_CornerVertexView {
  const int32_t* first = nullptr;
  int32_t count = 0;
  int32_t stride = 1;
};

// The processor's reciprocal square root estimate (about 12 bits, no
// refinement step): the normalisation every mesh normal uses.
inline float QTV_ApproxReciprocalSqrt(float x) {
#if defined(__x86_64__) || defined(__SSE__)
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  return 1.0f / std::sqrt(x);
#endif
}
// v times the estimate of 1 / |v|; a vector of squared length 0 stays zero.
inline void QTV_NormalizeApprox(float* v) {
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!(squared > 0.0f)) return;
  const float r = QTV_ApproxReciprocalSqrt(squared);
  v[0] *= r;
  v[1] *= r;
  v[2] *= r;
}

// A list of ints written in place: Room(n) answers where the next n values
// go (the list grows, contents kept, when it has less room), and Keep(k)
// takes the first k of them into the list. A walk that writes a handful of
// values at a time then makes one check for room, with no call.
class QTV_IntRun {
 public:
  QTV_IntRun() = default;
  QTV_IntRun(const QTV_IntRun&) = delete;
  QTV_IntRun& operator=(const QTV_IntRun&) = delete;
  QTV_IntRun(QTV_IntRun&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  QTV_IntRun& operator=(QTV_IntRun&& other) noexcept;
  ~QTV_IntRun();

  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  int32_t* Data() { return data_; }
  const int32_t* Data() const { return data_; }
  int32_t& operator[](size_t i) { return data_[i]; }
  int32_t operator[](size_t i) const { return data_[i]; }
  int32_t* Room(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_ + size_;
  }
  void Keep(size_t n) { size_ += n; }
  void Add(int32_t value) {
    *Room(1) = value;
    ++size_;
  }
  // The first n values kept (n <= Size()).
  void Truncate(size_t n) { size_ = n; }
  // Room for n values in all, made at once.
  void Reserve(size_t n);

 private:
  void Grow(size_t n);
  int32_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class QTV_MeshRoot : public virtual QTV_BaseClass {
 public:
  QTV_MeshRoot();
  ~QTV_MeshRoot() override;

  // ---- Virtual operations, in slot order ----
  // Materials of the owning mesh's material list (0 / null without one).
  virtual int32_t GetMaterialCount();
  virtual QTV_SafePtr<QTV_Material> GetMaterial(int32_t index);
  // (0,0,0) plus the cross products (Pb-Pa) x (P0-Pa) of the fan from corner
  // 0 over the displayed positions, normalised with the estimate.
  virtual void CalculatePolygonNormal(int32_t polygon);
  // Sum of the polygon normals of the vertex's polygon row, normalised.
  virtual void CalculateVertexNormal(int32_t vertex);
  // Copies the vertex normals into the smooth vertex normals.
  virtual void SaveSmoothVertexNormals();
  // The smooth vertex normals are made when they are first asked for (by
  // GetSmoothVertexNormals), as SaveSmoothVertexNormals makes them then:
  // a mesh whose copy no one reads holds no second array of normals.
  void SaveSmoothVertexNormalsWhenAsked();
  // Whether the smooth vertex normals are held (made, not only wanted).
  bool HoldsSmoothVertexNormals() const { return !smoothNormalsWanted_ && smoothVertexNormals_.GetCount() > 0; }
  virtual QTV_Mesh* GetMesh() const { return mesh_; }
  virtual int32_t GetPolygonCornerVertex(int32_t polygon, int32_t corner) const { return -1; }
  virtual int32_t GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const { return -1; }
  virtual int32_t GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const { return -1; }
  virtual int32_t GetPolygonMaterial(int32_t polygon) const { return -1; }
  virtual int32_t GetPolygonCornerCount(int32_t polygon) const { return -1; }
  virtual bool IsPolygonHidden(int32_t polygon) const { return false; }
  virtual bool IsPolygonLocked(int32_t polygon) const { return false; }
  virtual bool IsPolygonHiddenOrLocked(int32_t polygon) const { return false; }
  virtual int32_t GetBasePolygon(int32_t polygon) const { return polygon; }
  // Displayed positions := base positions.
  virtual void AfterRawBuild();
  // Positions and vertex normals keep their contents and grow with zeros;
  // the vertex offsets and smooth vertex normals are emptied.
  virtual void SetVertexCount(int32_t count);
  virtual void SetTextureVertexCount(int32_t count);
  // Polygon normals resized; polygon count := count.
  virtual void SetPolygonCount(int32_t count);

  // The polygon's corner vertices (as GetPolygonCornerVertex answers them) in
  // one view, so that walks over many polygons make one call per polygon;
  // false when the derived class cannot give one (the walk then asks
  // GetPolygonCornerVertex per corner).
  virtual bool GetCornerVertexView(int32_t polygon, QTV_CornerVertexView& view) const { return false; }

  // The root's CalculatePolygonNormal for the polygons [first, end), the same
  // floats, with no call through the slot per polygon and the positions read
  // once: for a mesh that keeps the root's polygon normal (see
  // QTV_Mesh::KeepsRootPolygonNormal; a mesh overriding CalculatePolygonNormal
  // goes on calling it). Polygons outside the polygon count or the normal map
  // are passed over.
  void CalculateRootPolygonNormals(int32_t first, int32_t end);
  // The same for the `count` polygons listed (in any order).
  void CalculateRootPolygonNormals(const int32_t* polygons, int32_t count);

  // The owning mesh; set once by the mesh's constructor.
  void SetMesh(QTV_Mesh* mesh) { mesh_ = mesh; }

  // Rebuilds the vertex-to-polygon rows (one per vertex; polygons in ascending
  // order, a polygon using a vertex twice listed twice): count, allocate, fill.
  // The polygons are cut into consecutive slices, a few per worker; each
  // slice counts its corners per vertex over the span of vertex indices it
  // names, and then writes its polygons, in order, into its own places of
  // the rows. A mesh whose slices name spans too wide for counts of their own
  // (vertex indices scattered over the polygons) is counted and filled
  // through shared counters and its rows sorted instead. The rows are the
  // same either way.
  void BuildVertexPolygons();
  // Rebuilds the vertex-to-neighbour rows from the vertex-polygon rows (build
  // those first): every other vertex of a vertex's polygons, once, in order of
  // first appearance. Corners naming no vertex of the mesh are passed over.
  // With a visitor, its Visit runs for every vertex that has a polygon row,
  // on the worker threads, and walks the vertex's polygons for its own ends
  // and for the neighbours at once: a pass of its own over the vertices'
  // polygons saved. A visitor writes only what belongs to the vertex it is
  // given.
  class VertexVisitor {
   public:
    // Appends to `corners` (it may hold earlier rows) the corner vertices of the
    // vertex's polygons as GetPolygonCornerVertex answers them, polygon after
    // polygon in row order (a row entry naming no polygon gives none); the
    // vertex's own corners may be left out, as the neighbour walk drops them.
    // True when the visitor has already kept of them only the first of each
    // vertex of the mesh other than `vertex` (the row itself, in order):
    // the neighbour walk then takes them as they are.
    // `scratch` is a list of the calling thread kept from vertex to vertex.
    virtual bool Visit(int32_t vertex, QTV_IntRun& corners, std::vector<int32_t>& scratch) = 0;

   protected:
    ~VertexVisitor() = default;
  };
  void BuildVertexNeighbors(VertexVisitor* visitor = nullptr);
  // The neighbour rows are dropped now and made when they are first asked
  // for (by GetVertexNeighbors), as BuildVertexNeighbors makes them then,
  // once, on whichever thread asks first: a mesh whose rows no one reads
  // (only a few tools walk them) holds none. They are those a build right
  // after this call gives as long as the polygons' corner vertices are not
  // changed since without a rebuild; a change of the weld state makes them
  // first (the corners then answer other vertices). A count set before they
  // are asked for leaves none (no rows), where it leaves rows made before
  // it stale.
  void BuildVertexNeighborsWhenAsked();
  // Whether the neighbour rows are left to be made when asked for.
  bool AwaitsVertexNeighbors() const { return neighborsWanted_.load(std::memory_order_acquire); }

  // ---- Mark channels (channel 0-6, index below the count of the last pass;
  // not range-tested). Each takes the lock around its single step. ----
  void NewMarkPass(int32_t channel);
  void MarkVertex(int32_t channel, int32_t vertex);
  void UnmarkVertex(int32_t channel, int32_t vertex);
  bool IsVertexMarked(int32_t channel, int32_t vertex);
  void MarkPolygon(int32_t channel, int32_t polygon);
  void UnmarkPolygon(int32_t channel, int32_t polygon);
  bool IsPolygonMarked(int32_t channel, int32_t polygon);
  // The vertex count of the channel's last pass (0 before the first): the
  // indices that may be asked.
  int32_t GetVertexMarkCount(int32_t channel);
  // Marks count vertices, the first at `vertices` and each next `stride`
  // ints on, under one lock.
  void MarkVertices(int32_t channel, const int32_t* vertices, int32_t count, int32_t stride);
  // marked[i]: whether vertices[i] is marked, all read under one lock.
  void GetVertexMarks(int32_t channel, const int32_t* vertices, int32_t count, uint8_t* marked);
  // Marks count polygons as MarkVertices marks vertices.
  void MarkPolygons(int32_t channel, const int32_t* polygons, int32_t count, int32_t stride);

  // ---- Geometry ----
  int32_t GetVertexCount() const { return basePositions_.GetCount(); }
  int32_t GetTextureVertexCount() const { return textureVertices_.GetCount(); }
  int32_t GetPolygonCount() const { return polygonCount_; }

  QTV_VertexMap3D& GetBasePositions() { return basePositions_; }
  const QTV_VertexMap3D& GetBasePositions() const { return basePositions_; }
  QTV_VertexMap3D& GetDisplayedPositions() { return displayedPositions_; }
  const QTV_VertexMap3D& GetDisplayedPositions() const { return displayedPositions_; }
  QTV_VertexMap2D& GetTextureVertices() { return textureVertices_; }
  const QTV_VertexMap2D& GetTextureVertices() const { return textureVertices_; }
  QTV_VertexMap3D& GetVertexNormals() { return vertexNormals_; }
  const QTV_VertexMap3D& GetVertexNormals() const { return vertexNormals_; }
  QTV_VertexMap3D& GetPolygonNormals() { return polygonNormals_; }
  const QTV_VertexMap3D& GetPolygonNormals() const { return polygonNormals_; }
  QTV_VertexMap3D& GetSmoothVertexNormals() {
    if (smoothNormalsWanted_) MakeWantedSmoothVertexNormals();
    return smoothVertexNormals_;
  }
  const QTV_VertexMap3D& GetSmoothVertexNormals() const {
    if (smoothNormalsWanted_) const_cast<QTV_MeshRoot*>(this)->MakeWantedSmoothVertexNormals();
    return smoothVertexNormals_;
  }
  QTV_VertexMap3D& GetVertexOffsets() { return vertexOffsets_; }
  const QTV_VertexMap3D& GetVertexOffsets() const { return vertexOffsets_; }

  // The rows are valid after the last rebuild only; a count change leaves them stale.
  const QTV_BucketTable& GetVertexPolygons() const { return vertexPolygons_; }
  // The neighbour rows, made first when the last rebuild left them to be
  // made when asked for (BuildVertexNeighborsWhenAsked).
  const QTV_BucketTable& GetVertexNeighbors() const {
    if (neighborsWanted_.load(std::memory_order_acquire)) MakeWantedVertexNeighbors();
    return vertexNeighbors_;
  }

  QTV_MeshBounds& GetBounds() { return bounds_; }
  const QTV_MeshBounds& GetBounds() const { return bounds_; }

 protected:
  // Copies the base positions into the displayed positions (resized first).
  void CopyBaseToDisplayedPositions();
  // The vertex-polygon rows, for a derived mesh that fills them itself.
  QTV_BucketTable& GetVertexPolygonsToFill() { return vertexPolygons_; }
  // The non-virtual kernels behind the normal slots; `cornerVertex` answers
  // GetPolygonCornerVertex for the polygon's corners.
  template <class CornerVertex>
  void ComputePolygonNormal(int32_t polygon, int32_t corners, CornerVertex&& cornerVertex);
  void ComputeVertexNormal(int32_t vertex);

 private:
  // The two CalculateRootPolygonNormals: polygonAt(i) names the i-th polygon.
  template <class PolygonAt>
  void ComputeRootPolygonNormals(int32_t count, PolygonAt&& polygonAt);
  void MakeWantedSmoothVertexNormals();
  // BuildVertexNeighbors without a visitor, made under a lock and only when
  // still wanted; the rows are marked made once they are filled.
  void MakeWantedVertexNeighbors() const;
  // The rows' walk and layout (BuildVertexNeighbors without its mark).
  void FillVertexNeighbors(VertexVisitor* visitor);
  // The two ways of BuildVertexPolygons; the first answers false, having
  // built nothing, when the slices' spans are too wide.
  bool BuildVertexPolygonsBySlices();
  void BuildVertexPolygonsShared();

  QTV_VertexMap3D basePositions_;
  QTV_VertexMap3D displayedPositions_;
  QTV_VertexMap2D textureVertices_;
  QTV_VertexMap3D vertexNormals_;
  QTV_VertexMap3D polygonNormals_;
  QTV_VertexMap3D smoothVertexNormals_;
  bool smoothNormalsWanted_ = false;  // SaveSmoothVertexNormalsWhenAsked, not yet asked
  QTV_VertexMap3D vertexOffsets_;
  ThreadLocker lock_;  // guards the mark channels, and only them
  QTV_GenerationMarks vertexMarks_[eCFlag_Channel_Count];
  QTV_GenerationMarks polygonMarks_[eCFlag_Channel_Count];
  int32_t polygonCount_ = 0;
  QTV_Mesh* mesh_ = nullptr;
  QTV_BucketTable vertexPolygons_;
  QTV_BucketTable vertexNeighbors_;
  mutable std::atomic<bool> neighborsWanted_{false};  // BuildVertexNeighborsWhenAsked, not yet asked
  QTV_MeshBounds bounds_;
};

// The fan normal of a polygon of `corners` corners over `positions` (of
// `vertices` points), normalised, into normal[0..2].
template <class CornerVertex>
inline void QTV_FanNormal(const float* positions, int32_t vertices, int32_t corners, CornerVertex&& cornerVertex,
                          float* normal) {
  float n[3] = {0.0f, 0.0f, 0.0f};
#if defined(__SSE2__)
  // The same operations on the three components in lanes, each rounded as
  // the scalar ones are: the same floats. A point is read as x and y, then
  // z, never past its third float.
  if (corners >= 3) {
    const int32_t v0 = cornerVertex(0);
    if (static_cast<uint32_t>(v0) < static_cast<uint32_t>(vertices)) {
      auto point = [positions](int32_t v) {
        const float* p = positions + 3 * static_cast<int64_t>(v);
        return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))), _mm_load_ss(p + 2));
      };
      const __m128 p0 = point(v0);
      __m128 sum = _mm_setzero_ps();
      int32_t va = cornerVertex(1);
      for (int32_t i = 2; i < corners; ++i) {
        const int32_t vb = cornerVertex(i);
        // Corners naming no vertex of the mesh add nothing.
        if (static_cast<uint32_t>(va) < static_cast<uint32_t>(vertices) &&
            static_cast<uint32_t>(vb) < static_cast<uint32_t>(vertices)) {
          const __m128 pa = point(va);
          const __m128 e1 = _mm_sub_ps(point(vb), pa);
          const __m128 e2 = _mm_sub_ps(p0, pa);
          // (e1y e2z - e1z e2y, e1z e2x - e1x e2z, e1x e2y - e1y e2x)
          const __m128 cross =
              _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 0, 2, 1)),
                                    _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 1, 0, 2))),
                         _mm_mul_ps(_mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 1, 0, 2)),
                                    _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 0, 2, 1))));
          sum = _mm_add_ps(sum, cross);
        }
        va = vb;
      }
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, sum);
      n[0] = lanes[0];
      n[1] = lanes[1];
      n[2] = lanes[2];
    }
  }
#else
  if (corners >= 3) {
    const int32_t v0 = cornerVertex(0);
    int32_t va = cornerVertex(1);
    for (int32_t i = 2; i < corners; ++i) {
      const int32_t vb = cornerVertex(i);
      // Corners naming no vertex of the mesh add nothing.
      if (static_cast<uint32_t>(v0) < static_cast<uint32_t>(vertices) &&
          static_cast<uint32_t>(va) < static_cast<uint32_t>(vertices) &&
          static_cast<uint32_t>(vb) < static_cast<uint32_t>(vertices)) {
        const float* p0 = positions + 3 * static_cast<int64_t>(v0);
        const float* pa = positions + 3 * static_cast<int64_t>(va);
        const float* pb = positions + 3 * static_cast<int64_t>(vb);
        const float e1x = pb[0] - pa[0], e1y = pb[1] - pa[1], e1z = pb[2] - pa[2];
        const float e2x = p0[0] - pa[0], e2y = p0[1] - pa[1], e2z = p0[2] - pa[2];
        n[0] += e1y * e2z - e1z * e2y;
        n[1] += e1z * e2x - e1x * e2z;
        n[2] += e1x * e2y - e1y * e2x;
      }
      va = vb;
    }
  }
#endif
  QTV_NormalizeApprox(n);
  normal[0] = n[0];
  normal[1] = n[1];
  normal[2] = n[2];
}

template <class CornerVertex>
void QTV_MeshRoot::ComputePolygonNormal(int32_t polygon, int32_t corners, CornerVertex&& cornerVertex) {
  QTV_FanNormal(displayedPositions_.GetData(), displayedPositions_.GetCount(), corners, cornerVertex,
                polygonNormals_[polygon]);
}
