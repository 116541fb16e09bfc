#include "subdivision/QTV_SubDMesh.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "base/QTV_BucketTable.h"
#include "engine/QTV_Engine.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshScratch.h"
#include "platform/QTV_OS.h"
#include "subdivision/QTV_SubDController.h"
#include "subdivision/QTV_VertexEdgeTable.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* kParentLookupProperty = "VertexParentLookup";
constexpr const char* kTopLevelProperty = "ActualMaxSubD";
constexpr uint32_t kPolygonSelected = 16;

// Resizes a block keeping min(old, new) bytes, through the engine's large
// buffers when there is an engine; new size 0 frees. Never answers null for
// a nonzero size.
void* ResizeBlock(void* block, uint64_t oldBytes, uint64_t newBytes) {
  if (newBytes == 0) {
    QTV_Free(block);
    return nullptr;
  }
  if (newBytes > UINT32_MAX || oldBytes > UINT32_MAX)
    QTV_ThrowError("A subdivision level cannot hold %d MB in one array", static_cast<int32_t>(newBytes >> 20));
  if (!block) oldBytes = 0;
  void* resized = nullptr;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    resized = engine->ReallocateLargeBuffer(block, static_cast<uint32_t>(oldBytes), static_cast<uint32_t>(newBytes),
                                            false);
  } else {
    resized = QTV_Malloc(newBytes);
    if (resized && oldBytes > 0) std::memcpy(resized, block, static_cast<size_t>(oldBytes < newBytes ? oldBytes : newBytes));
    if (resized) QTV_Free(block);
  }
  if (!resized) QTV_ThrowError("Cannot allocate %d bytes for a subdivision level", static_cast<int32_t>(newBytes));
  return resized;
}

// Entries [from, to) of a parent lookup name only their own vertex.
void FillOwnParents(int32_t* lookup, int32_t from, int32_t to) {
  for (int32_t v = from; v < to; ++v) {
    int32_t* e = lookup + 4 * static_cast<int64_t>(v);
    e[0] = e[1] = e[2] = e[3] = v;
  }
}

// The number of quads a polygon of n corners is fanned into (0 below 3 corners).
int32_t FanPieces(int32_t n) { return n > 2 ? (n - 3) / 2 + 1 : 0; }

inline void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The normal of a quad from its corner positions (not normalised); a null
// p3 makes it a triangle.
inline void QuadNormalOf(const float* p0, const float* p1, const float* p2, const float* p3, float n[3]) {
  const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  Cross(e1, e2, n);
  if (p3) {
    const float e3[3] = {p3[0] - p0[0], p3[1] - p0[1], p3[2] - p0[2]};
    float m[3];
    Cross(e2, e3, m);
    n[0] += m[0];
    n[1] += m[1];
    n[2] += m[2];
  }
}

// The normal of one quad record over `positions` (not normalised).
inline void QuadNormal(const QTV_SubDQuad& quad, const float* positions, float n[3]) {
  auto at = [positions](int32_t v) { return positions + 3 * static_cast<int64_t>(v); };
  QuadNormalOf(at(quad.corner[0]), at(quad.corner[1]), at(quad.corner[2]),
               quad.corner[3] != quad.corner[2] ? at(quad.corner[3]) : nullptr, n);
}

// A vertex normal: the sum of the polygon normals of a vertex-polygon row
// (the item count, then the polygons), in row order, normalised.
inline void VertexNormalFromRow(const int32_t* row, const float* polygonNormals, float* out) {
  float n[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 1; i <= row[0]; ++i) {
    const float* q = polygonNormals + 3 * static_cast<int64_t>(row[i]);
    n[0] += q[0];
    n[1] += q[1];
    n[2] += q[2];
  }
  QTV_NormalizeApprox(n);
  std::memcpy(out, n, sizeof(n));
}

// The face point of a polygon of m corners and its texture vertex: plain
// averages of the corners' positions and coordinates (read from `positions`
// and `uvs`), written to P and T; the corners are the face point's parents.
inline void WriteFacePoint(const int32_t* corners, const int32_t* cornerUVs, int32_t m, const float* positions,
                           const float* uvs, int32_t face, int32_t faceUV, float* P, float* T, int32_t* lookup) {
  float sum[3] = {0.0f, 0.0f, 0.0f}, uvSum[2] = {0.0f, 0.0f};
  for (int32_t k = 0; k < m; ++k) {
    const float* p = positions + 3 * static_cast<int64_t>(corners[k]);
    const float* t = uvs + 2 * static_cast<int64_t>(cornerUVs[k]);
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
    uvSum[0] += t[0];
    uvSum[1] += t[1];
  }
  const float inverse = 1.0f / static_cast<float>(m);
  float* pf = P + 3 * static_cast<int64_t>(face);
  pf[0] = sum[0] * inverse;
  pf[1] = sum[1] * inverse;
  pf[2] = sum[2] * inverse;
  T[2 * static_cast<int64_t>(faceUV)] = uvSum[0] * inverse;
  T[2 * static_cast<int64_t>(faceUV) + 1] = uvSum[1] * inverse;
  int32_t* parents = lookup + 4 * static_cast<int64_t>(face);
  for (int32_t k = 0; k < 4; ++k) parents[k] = k < m ? corners[k] : face;
}

// Float bits in an edge-table word.
inline int32_t Word(float f) {
  int32_t w;
  std::memcpy(&w, &f, sizeof(w));
  return w;
}

}  // namespace

std::string QTV_SubDLevelPropertyName(int32_t k) {
  char name[32];
  std::snprintf(name, sizeof(name), "SUBD_LEVEL_%d", k);
  return name;
}

QTV_SubDMesh* QTV_GetSubDLevel(QTV_Mesh* mesh, int32_t k) {
  if (!mesh || k < 0) return nullptr;
  return static_cast<QTV_SubDMesh*>(mesh->GetCustomPropertyPointer(QTV_SubDLevelPropertyName(k)));
}

void QTV_ReleaseSubDLevels(QTV_Mesh* mesh) {
  if (!mesh) return;
  const int32_t top = mesh->HasCustomProperty(kTopLevelProperty) ? mesh->GetCustomPropertyInt(kTopLevelProperty) : 0;
  for (int32_t k = 0;; ++k) {
    const std::string name = QTV_SubDLevelPropertyName(k);
    if (k > top && !mesh->HasCustomProperty(name)) break;
    delete QTV_GetSubDLevel(mesh, k);
    mesh->RemoveCustomProperty(name);
  }
  mesh->SetCustomPropertyInt(kTopLevelProperty, 0);
}

QTV_SubDMesh::QTV_SubDMesh() = default;

QTV_SubDMesh::~QTV_SubDMesh() {
  QTV_Free(quads_);
  QTV_Free(quadTextureVertices_);
  QTV_Free(polygonMarks_);
  QTV_Free(GetVertexParentLookup());
  if (!borrowedArrays_) QTV_Free(interpolatedBasePositions_);
}

void QTV_SubDMesh::SetOwnerMesh(QTV_Mesh* mesh) {
  SetMesh(mesh);
  if (mesh) GetBounds() = mesh->GetBounds();
}

int32_t* QTV_SubDMesh::GetVertexParentLookup() {
  return static_cast<int32_t*>(GetCustomPropertyPointer(kParentLookupProperty));
}

// ---------------------------------------------------------------------------
// Counts

void QTV_SubDMesh::SetVertexCount(int32_t count) { QTV_MeshRoot::SetVertexCount(count); }

void QTV_SubDMesh::SetTextureVertexCount(int32_t count) { QTV_MeshRoot::SetTextureVertexCount(count); }

void QTV_SubDMesh::SetPolygonCount(int32_t count) {
  if (count < 0) count = 0;
  const int32_t old = GetPolygonCount();
  QTV_MeshRoot::SetPolygonCount(count);
  quads_ = static_cast<QTV_SubDQuad*>(
      ResizeBlock(quads_, static_cast<uint64_t>(old) * sizeof(QTV_SubDQuad), static_cast<uint64_t>(count) * sizeof(QTV_SubDQuad)));
  if (GetTextureVertexCount() > 0) {
    const uint64_t oldBytes = quadTextureVertices_ ? static_cast<uint64_t>(old) * sizeof(QTV_SubDQuadTextureVertices) : 0;
    quadTextureVertices_ = static_cast<QTV_SubDQuadTextureVertices*>(
        ResizeBlock(quadTextureVertices_, oldBytes, static_cast<uint64_t>(count) * sizeof(QTV_SubDQuadTextureVertices)));
  }
  QTV_Free(polygonMarks_);
  polygonMarks_ = count > 0 ? static_cast<uint8_t*>(QTV_Malloc(static_cast<uint64_t>(count))) : nullptr;
  if (count > 0 && !polygonMarks_) QTV_ThrowError("Cannot allocate %d polygon marks", count);
}

void QTV_SubDMesh::AfterRawBuild() {
  QTV_MeshRoot::AfterRawBuild();
  // The rows first: the vertex normals are summed along them.
  BuildVertexPolygons();
  RecalculateNormals();
}

// ---------------------------------------------------------------------------
// Questions about the source polygon

int32_t QTV_SubDMesh::GetPolygonMaterial(int32_t polygon) const {
  QTV_Mesh* owner = GetMesh();
  const int32_t source = quads_[polygon].sourcePolygon;
  return owner && source >= 0 && source < owner->GetPolygonCount() ? owner->GetPolygonMaterial(source) : 0;
}

bool QTV_SubDMesh::IsPolygonHidden(int32_t polygon) const {
  QTV_Mesh* owner = GetMesh();
  const int32_t source = quads_[polygon].sourcePolygon;
  return owner && source >= 0 && source < owner->GetPolygonCount() && owner->IsPolygonHidden(source);
}

bool QTV_SubDMesh::IsPolygonLocked(int32_t polygon) const {
  QTV_Mesh* owner = GetMesh();
  const int32_t source = quads_[polygon].sourcePolygon;
  return owner && source >= 0 && source < owner->GetPolygonCount() && owner->IsPolygonLocked(source);
}

bool QTV_SubDMesh::IsPolygonHiddenOrLocked(int32_t polygon) const {
  QTV_Mesh* owner = GetMesh();
  const int32_t source = quads_[polygon].sourcePolygon;
  return owner && source >= 0 && source < owner->GetPolygonCount() && owner->IsPolygonHiddenOrLocked(source);
}

// ---------------------------------------------------------------------------
// Level 0

void QTV_SubDMesh::BuildBaseLevel(QTV_Mesh* mesh) {
  QTV_TRACE("QTV_SubDMesh::BuildBaseLevel", 1);
  if (!mesh) return;
  SetOwnerMesh(mesh);
  const bool onlySelected = mesh->GetHotSelectionContainer().GetSelectedPolygonCount() > 0;
  const int32_t vertices = mesh->GetVertexCount();
  const int32_t polygons = mesh->GetPolygonCount();

  SetVertexCount(vertices);
  const QTV_VertexMap3D& current = mesh->GetDisplayedPositions();
  const int32_t copied = current.GetCount() < vertices ? current.GetCount() : vertices;
  if (copied > 0)
    std::memcpy(GetBasePositions().GetData(), current.GetData(), static_cast<size_t>(copied) * 3 * sizeof(float));

  const int32_t textureVertices = mesh->GetTextureVertexCount();
  if (textureVertices > 0) {
    SetTextureVertexCount(textureVertices);
    std::memcpy(GetTextureVertices().GetData(), mesh->GetTextureVertices().GetData(),
                static_cast<size_t>(textureVertices) * 2 * sizeof(float));
  } else {
    SetTextureVertexCount(1);  // (0, 0), from the zeroed resize
  }

  // A polygon is taken with its corner count when it is selected (or nothing
  // is) and every corner names a vertex of the mesh; 0 otherwise.
  auto takenCorners = [&](int32_t p) -> int32_t {
    if (onlySelected && !mesh->IsPolygonFlagSet(p, kPolygonSelected)) return 0;
    const int32_t n = mesh->GetPolygonCornerCount(p);
    if (n < 3) return 0;
    for (int32_t c = 0; c < n; ++c)
      if (static_cast<uint32_t>(mesh->GetPolygonCornerVertex(p, c)) >= static_cast<uint32_t>(vertices)) return 0;
    return n;
  };
  int64_t total = 0;
  for (int32_t p = 0; p < polygons; ++p) total += FanPieces(takenCorners(p));
  if (total > INT32_MAX) QTV_ThrowError("Too many polygons for a subdivision level: %d", polygons);
  SetPolygonCount(static_cast<int32_t>(total));

  const int32_t uvCount = GetTextureVertexCount();
  auto textureVertexOf = [&](int32_t p, int32_t c) {
    const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
    return t >= 0 && t < uvCount ? t : 0;
  };
  int32_t out = 0;
  for (int32_t p = 0; p < polygons; ++p) {
    const int32_t n = takenCorners(p);
    const int32_t pieces = FanPieces(n);
    for (int32_t j = 0; j < pieces; ++j, ++out) {
      const int32_t corners[4] = {0, 2 * j + 1, 2 * j + 2, 2 * j + 3 < n ? 2 * j + 3 : 2 * j + 2};
      QTV_SubDQuad& quad = quads_[out];
      QTV_SubDQuadTextureVertices& uv = quadTextureVertices_[out];
      for (int k = 0; k < 4; ++k) {
        quad.corner[k] = mesh->GetPolygonCornerVertex(p, corners[k]);
        uv.corner[k] = textureVertexOf(p, corners[k]);
      }
      quad.sourcePolygon = p;
    }
  }
  levelNumber_ = 0;
  levelVertexCount_ = vertices;
  AfterRawBuild();
}

// ---------------------------------------------------------------------------
// One step

bool QTV_SubDMesh::SubdivideFrom(QTV_SubDMesh* previous, int32_t target, QTV_SubDController& controller) {
  QTV_TRACE("QTV_SubDMesh::SubdivideFrom", 1);
  // A level whose vertex arrays were released or borrowed has no positions of its own to step from.
  if (!previous || previous->BorrowsArrays() || previous->GetVertexCount() < previous->GetLevelVertexCount())
    return false;
  SetOwnerMesh(previous->GetOwnerMesh());
  const int32_t oldPolygons = previous->GetPolygonCount();
  const int32_t oldVertices = previous->GetVertexCount();
  const int32_t oldUVs = previous->GetTextureVertexCount();
  previousPolygonCount_ = oldPolygons;
  previousVertexCount_ = oldVertices;
  previousTextureVertexCount_ = oldUVs;
  facePointCount_ = 0;
  predictedPolygonCount_ = 0;
  splitEdgeCount_ = 0;
  controller.OnBeginSubdivide(previous);

  // Counting pass. The plain controller splits every side, and every
  // polygon of a level has three or four: only the triangles are counted,
  // on the worker threads.
  int64_t predicted = 0, splitSides = 0, facePoints = 0;
  const bool everySide = typeid(controller) == typeid(QTV_SubDController);
  if (everySide) {
    std::atomic<int64_t> triangles{0};
    const QTV_SubDQuad* records = previous->quads_;
    QTV_MeshParallelFor(oldPolygons, "QTV_SubDMesh::CountTriangles", [&](int32_t first, int32_t end) {
      int64_t found = 0;
      for (int32_t p = first; p < end; ++p) found += records[p].corner[3] == records[p].corner[2];
      triangles.fetch_add(found, std::memory_order_relaxed);
    });
    splitSides = 4 * static_cast<int64_t>(oldPolygons) - triangles.load();
    facePoints = oldPolygons;
    predicted = 4 * static_cast<int64_t>(oldPolygons);
  }
  for (int32_t p = 0; p < oldPolygons && !everySide; ++p) {
    const int32_t m = previous->GetPolygonCornerCount(p);
    int32_t s = 0;
    for (int32_t k = 0; k < m; ++k) s += controller.ShouldSplitEdge(previous, p, k, k + 1 < m ? k + 1 : 0) ? 1 : 0;
    splitSides += s;
    facePoints += s > 0 ? 1 : 0;
    predicted += s > 0 ? 4 : 1;
  }
  if (predicted > target || facePoints == 0 || oldUVs <= 0 || oldPolygons > INT32_MAX / 4 ||
      oldVertices + splitSides + facePoints > INT32_MAX || oldUVs + splitSides + facePoints > INT32_MAX) {
    controller.EndSubdivide(previous);
    return false;
  }
  splitEdgeCount_ = static_cast<int32_t>(splitSides);
  facePointCount_ = static_cast<int32_t>(facePoints);
  predictedPolygonCount_ = static_cast<int32_t>(predicted);

  levelNumber_ = previous->levelNumber_ + 1;
  if (typeid(controller) == typeid(QTV_SubDController)) {
    SubdivideEverySide(*previous);
    if (controller.smoothVertices) SmoothVertices();
    controller.EndSubdivide(previous);
    return true;
  }
  SetVertexCount(oldVertices + splitEdgeCount_ + facePointCount_);
  SetTextureVertexCount(splitEdgeCount_ + facePointCount_ + oldUVs);
  SetPolygonCount(predictedPolygonCount_);
  std::memcpy(GetBasePositions().GetData(), previous->GetBasePositions().GetData(),
              static_cast<size_t>(oldVertices) * 3 * sizeof(float));
  std::memcpy(GetTextureVertices().GetData(), previous->GetTextureVertices().GetData(),
              static_cast<size_t>(oldUVs) * 2 * sizeof(float));

  int32_t vertexCapacity = GetVertexCount();
  int32_t uvCapacity = GetTextureVertexCount();
  auto* lookup = static_cast<int32_t*>(ResizeBlock(nullptr, 0, 16 * static_cast<uint64_t>(vertexCapacity)));
  FillOwnParents(lookup, 0, vertexCapacity);
  QTV_VertexEdgeTable edges, uvEdges;
  edges.SetRowCount(oldVertices);
  uvEdges.SetRowCount(oldUVs);
  int32_t nextVertex = oldVertices, nextUV = oldUVs, written = 0;
  float* P = GetBasePositions().GetData();
  float* T = GetTextureVertices().GetData();

  // The growth rule: a full array grows by half its count, at least 10000.
  auto vertexTaken = [&]() {
    if (++nextVertex < vertexCapacity) return;
    const int32_t grown = vertexCapacity + (vertexCapacity / 2 > 10000 ? vertexCapacity / 2 : 10000);
    SetVertexCount(grown);
    lookup = static_cast<int32_t*>(ResizeBlock(lookup, 16 * static_cast<uint64_t>(vertexCapacity), 16 * static_cast<uint64_t>(grown)));
    FillOwnParents(lookup, vertexCapacity, grown);
    vertexCapacity = grown;
    P = GetBasePositions().GetData();
  };
  auto uvTaken = [&]() {
    if (++nextUV < uvCapacity) return;
    const int32_t grown = uvCapacity + (uvCapacity / 2 > 10000 ? uvCapacity / 2 : 10000);
    SetTextureVertexCount(grown);
    uvCapacity = grown;
    T = GetTextureVertices().GetData();
  };

  const QTV_SubDQuad* oldQuads = previous->quads_;
  const QTV_SubDQuadTextureVertices* oldUVQuads = previous->quadTextureVertices_;
  for (int32_t h = 0; h < oldPolygons; ++h) {
    if (h % 1000 == 0) QTV_OS::UpdateBusy();
    const int32_t m = previous->GetPolygonCornerCount(h);
    const int32_t* corners = oldQuads[h].corner;
    const int32_t* cornerUVs = oldUVQuads[h].corner;
    int32_t ring[8], uvRing[8], len = 0, splits = 0;
    for (int32_t k = 0; k < m; ++k) {
      const int32_t n = k + 1 < m ? k + 1 : 0;
      const int32_t a = corners[k], b = corners[n], ta = cornerUVs[k], tb = cornerUVs[n];
      ring[len] = a;
      uvRing[len++] = ta;
      if (!controller.ShouldSplitEdge(previous, h, k, n)) continue;
      ++splits;
      const float* pa = P + 3 * static_cast<int64_t>(a);
      const float* pb = P + 3 * static_cast<int64_t>(b);
      QTV_VertexEdgeValue value;
      const float mid[3] = {0.5f * (pa[0] + pb[0]), 0.5f * (pa[1] + pb[1]), 0.5f * (pa[2] + pb[2])};
      value.words[0] = Word(mid[0]);
      value.words[1] = Word(mid[1]);
      value.words[2] = Word(mid[2]);
      value.words[3] = a;
      value.words[4] = b;
      value.words[5] = nextVertex;
      int32_t e;
      const bool added = edges.FindOrAdd(value, a < b ? a : b, a < b ? b : a, true);
      if (added) {
        e = nextVertex;
        float* pe = P + 3 * static_cast<int64_t>(e);
        pe[0] = mid[0];
        pe[1] = mid[1];
        pe[2] = mid[2];
        int32_t* parents = lookup + 4 * static_cast<int64_t>(e);
        parents[0] = a;
        parents[1] = b;
        vertexTaken();
      } else {
        e = value.words[5];
      }
      const float* ua = T + 2 * static_cast<int64_t>(ta);
      const float* ub = T + 2 * static_cast<int64_t>(tb);
      QTV_VertexEdgeValue uvValue;
      const float uvMid[2] = {0.5f * (ua[0] + ub[0]), 0.5f * (ua[1] + ub[1])};
      uvValue.words[0] = Word(uvMid[0]);
      uvValue.words[1] = Word(uvMid[1]);
      uvValue.words[2] = nextUV;
      int32_t te;
      if (uvEdges.FindOrAdd(uvValue, ta < tb ? ta : tb, ta < tb ? tb : ta, true)) {
        te = nextUV;
        T[2 * static_cast<int64_t>(te)] = uvMid[0];
        T[2 * static_cast<int64_t>(te) + 1] = uvMid[1];
        uvTaken();
      } else {
        te = uvValue.words[2];
      }
      if (added) controller.OnVertexCreated(this, e);
      ring[len] = e;
      uvRing[len++] = te;
    }

    const int32_t source = oldQuads[h].sourcePolygon;
    if (splits == 0) {
      quads_[written] = oldQuads[h];
      quadTextureVertices_[written++] = oldUVQuads[h];
      continue;
    }
    // The face point and its texture vertex: plain averages of the corners.
    const int32_t face = nextVertex, faceUV = nextUV;
    WriteFacePoint(corners, cornerUVs, m, P, T, face, faceUV, P, T, lookup);
    controller.OnVertexCreated(this, face);
    vertexTaken();
    uvTaken();

    const int32_t pieces = (len - 1) / 2 + 1;
    for (int32_t q = 0; q < pieces; ++q, ++written) {
      const int32_t before = (2 * q - 1 + len) % len, at = 2 * q;
      const int32_t after = 2 * q + 2 > len ? at : (2 * q + 1) % len;
      quads_[written] = QTV_SubDQuad{{face, ring[before], ring[at], ring[after]}, source};
      quadTextureVertices_[written] = QTV_SubDQuadTextureVertices{{faceUV, uvRing[before], uvRing[at], uvRing[after]}};
    }
  }

  SetVertexCount(nextVertex);
  SetTextureVertexCount(nextUV);
  if (written != predictedPolygonCount_) SetPolygonCount(written);
  lookup = static_cast<int32_t*>(ResizeBlock(lookup, 16 * static_cast<uint64_t>(vertexCapacity), 16 * static_cast<uint64_t>(nextVertex)));
  QTV_Free(GetVertexParentLookup());
  SetCustomPropertyPointer(kParentLookupProperty, lookup, 0);
  levelVertexCount_ = nextVertex;
  AfterRawBuild();
  if (controller.smoothVertices) SmoothVertices();
  controller.EndSubdivide(previous);
  return true;
}

namespace {

// Polygons are handled in blocks of this many: per-block sums first, then
// each block numbers its polygons from the sum of the blocks before it.
constexpr int32_t kBlockSize = 2048;

// Calls bodyA(block, first, end) for every block [first, end) of [0, countA)
// and bodyB(block, first, end) for those of [0, countB), all in one pass, the
// blocks dealt to the worker threads one at a time (small counts on the
// calling thread).
template <class BodyA, class BodyB>
void ForEachBlockOfBoth(int32_t countA, int32_t countB, const char* name, BodyA&& bodyA, BodyB&& bodyB) {
  const int64_t blocksA = (static_cast<int64_t>(countA > 0 ? countA : 0) + kBlockSize - 1) / kBlockSize;
  const int64_t blocksB = (static_cast<int64_t>(countB > 0 ? countB : 0) + kBlockSize - 1) / kBlockSize;
  auto block = [&](int32_t b) {
    if (b < blocksA) {
      const int32_t first = b * kBlockSize;
      bodyA(b, first, first + kBlockSize < countA ? first + kBlockSize : countA);
    } else {
      const int32_t first = static_cast<int32_t>(b - blocksA) * kBlockSize;
      bodyB(static_cast<int32_t>(b - blocksA), first, first + kBlockSize < countB ? first + kBlockSize : countB);
    }
  };
  const int32_t blocks = static_cast<int32_t>(blocksA + blocksB);
  if (static_cast<int64_t>(countA) + countB < kMeshParallelMinimum) {
    for (int32_t b = 0; b < blocks; ++b) block(b);
    return;
  }
  QTV_ThreadCrunchDealt(blocks, 1, name, [&block](int32_t first, int32_t end) {
    for (int32_t b = first; b < end; ++b) block(b);
  });
}

// ForEachBlockOfBoth over one range.
template <class Body>
void ForEachBlock(int32_t count, const char* name, Body&& body) {
  ForEachBlockOfBoth(count, 0, name, body, [](int32_t, int32_t, int32_t) {});
}

int32_t BlockCount(int32_t count) {
  return static_cast<int32_t>((static_cast<int64_t>(count) + kBlockSize - 1) / kBlockSize);
}

// The corner count of a quad record (3 when corner 3 repeats corner 2).
inline int32_t CornersOf(const QTV_SubDQuad& quad) { return quad.corner[3] == quad.corner[2] ? 3 : 4; }

// Rows of the polygons around each item (vertex or texture vertex), laid out
// as the vertex-polygon rows: the row's item count, then its polygons in
// ascending order, a polygon naming the item twice listed twice. Either the
// rows of a bucket table or rows built here.
class PolygonRows {
 public:
  // The rows of `table`, which must outlive this.
  void Use(const QTV_BucketTable& table) { table_ = &table; }
  // Rows of `rowCount` items from the corner items of the polygons, `stride`
  // ints per polygon (the polygon's corner count from its quad record), built
  // on the worker threads.
  void Build(int32_t rowCount, const QTV_SubDQuad* quads, int32_t polygons, const int32_t* corners, int32_t stride);
  const int32_t* Row(int32_t item) const { return table_ ? table_->GetRow(item) : storage_ + offsets_[item]; }

 private:
  const QTV_BucketTable* table_ = nullptr;
  const int64_t* offsets_ = nullptr;
  const int32_t* storage_ = nullptr;
  std::unique_ptr<QTV_MeshScratch<int64_t>> ownOffsets_;
  std::unique_ptr<QTV_MeshScratch<int32_t>> ownStorage_;
};

void PolygonRows::Build(int32_t rowCount, const QTV_SubDQuad* quads, int32_t polygons, const int32_t* corners,
                        int32_t stride) {
  table_ = nullptr;
  // Item counts, then each row's start (count + 1 ints per row) in place.
  ownOffsets_ = std::make_unique<QTV_MeshScratch<int64_t>>(static_cast<int64_t>(rowCount) + 1, true, "row offsets");
  int64_t* offsets = ownOffsets_->Data();
  QTV_MeshParallelFor(polygons, "QTV_SubDMesh::CountRowItems", [&](int32_t first, int32_t end) {
    for (int32_t h = first; h < end; ++h) {
      const int32_t* c = corners + static_cast<int64_t>(stride) * h;
      for (int32_t k = 0, m = CornersOf(quads[h]); k < m; ++k)
        std::atomic_ref<int64_t>(offsets[c[k]]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::vector<int64_t> blockStarts(static_cast<size_t>(BlockCount(rowCount)) + 1, 0);
  ForEachBlock(rowCount, "QTV_SubDMesh::SumRows", [&](int32_t b, int32_t first, int32_t end) {
    int64_t sum = 0;
    for (int32_t r = first; r < end; ++r) sum += offsets[r] + 1;
    blockStarts[static_cast<size_t>(b) + 1] = sum;
  });
  for (size_t b = 1; b < blockStarts.size(); ++b) blockStarts[b] += blockStarts[b - 1];
  const int64_t total = blockStarts.back();
  offsets[rowCount] = total;
  ownStorage_ = std::make_unique<QTV_MeshScratch<int32_t>>(total, false, "rows");
  int32_t* storage = ownStorage_->Data();
  ForEachBlock(rowCount, "QTV_SubDMesh::LayOutRows", [&](int32_t b, int32_t first, int32_t end) {
    int64_t next = blockStarts[static_cast<size_t>(b)];
    for (int32_t r = first; r < end; ++r) {
      const int64_t items = offsets[r];
      offsets[r] = next;
      storage[next] = 0;
      next += items + 1;
    }
  });
  QTV_MeshParallelFor(polygons, "QTV_SubDMesh::FillRows", [&](int32_t first, int32_t end) {
    for (int32_t h = first; h < end; ++h) {
      const int32_t* c = corners + static_cast<int64_t>(stride) * h;
      for (int32_t k = 0, m = CornersOf(quads[h]); k < m; ++k) {
        int32_t* row = storage + offsets[c[k]];
        row[1 + std::atomic_ref<int32_t>(row[0]).fetch_add(1, std::memory_order_relaxed)] = h;
      }
    }
  });
  // The threads filled each row in any order: sorted, it is the row a walk
  // in polygon order gives. Most rows hold a few polygons; a long one (a
  // pole, or one texture vertex under the whole mesh) is sorted as a whole.
  QTV_MeshParallelFor(rowCount, "QTV_SubDMesh::SortRows", [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) {
      int32_t* items = storage + offsets[r] + 1;
      const int32_t count = items[-1];
      if (count > 16) {
        std::sort(items, items + count);
        continue;
      }
      for (int32_t x = 1; x < count; ++x) {
        const int32_t value = items[x];
        int32_t y = x;
        for (; y > 0 && items[y - 1] > value; --y) items[y] = items[y - 1];
        items[y] = value;
      }
    }
  });
  offsets_ = offsets;
  storage_ = storage;
}

// Calls f(g) once for each polygon of a row (a polygon naming the item twice
// is listed twice, next to itself); stops when f answers false.
template <class F>
inline void ForEachRowPolygonOnce(const int32_t* row, F&& f) {
  int32_t last = -1;
  for (int32_t i = 1; i <= row[0]; ++i) {
    if (row[i] == last) continue;
    last = row[i];
    if (!f(last)) return;
  }
}

// Bit j set when side j of a polygon (corners j and j + 1, or 0 after the
// last of its n corners) joins items a and b; `corners` holds four items.
inline uint32_t SidesJoining(const int32_t* corners, int32_t n, int32_t a, int32_t b) {
  uint32_t atA = 0, atB = 0;
#if defined(__SSE2__)
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(corners));
  atA = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(c, _mm_set1_epi32(a)))));
  atB = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(c, _mm_set1_epi32(b)))));
#else
  for (int32_t j = 0; j < 4; ++j) {
    atA |= static_cast<uint32_t>(corners[j] == a) << j;
    atB |= static_cast<uint32_t>(corners[j] == b) << j;
  }
#endif
  const uint32_t all = (1u << n) - 1u;
  atA &= all;
  atB &= all;
  const uint32_t nextA = ((atA >> 1) | (atA << (n - 1))) & all;  // bit j: item a at the corner after j
  const uint32_t nextB = ((atB >> 1) | (atB << (n - 1))) & all;
  return (atA & nextB) | (atB & nextA);
}

// Calls f(g, j) for every side j of every polygon g whose edge joins items a
// and b, in polygon and side order; stops when f answers false. Such a
// polygon is in the rows of both ends: the shorter row is walked.
// cornersOf(g) gives the four corner items of polygon g.
template <class CornersOfPolygon, class F>
inline void ForEachSideOnEdge(const PolygonRows& rows, const QTV_SubDQuad* quads, CornersOfPolygon&& cornersOf,
                              int32_t a, int32_t b, F&& f) {
  const int32_t* rowA = rows.Row(a);
  const int32_t* rowB = rows.Row(b);
  ForEachRowPolygonOnce(rowB[0] < rowA[0] ? rowB : rowA, [&](int32_t g) {
    for (uint32_t joining = SidesJoining(cornersOf(g), CornersOf(quads[g]), a, b); joining; joining &= joining - 1)
      if (!f(g, __builtin_ctz(joining))) return false;
    return true;
  });
}

// The side (polygon * 4 + side) where the edge of side k of polygon h first
// occurs in polygon and side order.
template <class CornersOfPolygon>
inline int32_t FirstSide(const PolygonRows& rows, const QTV_SubDQuad* quads, CornersOfPolygon&& cornersOf, int32_t h,
                         int32_t k) {
  const int32_t m = CornersOf(quads[h]);
  const int32_t a = cornersOf(h)[k], b = cornersOf(h)[k + 1 < m ? k + 1 : 0];
  int32_t first = 4 * h + k;
  ForEachSideOnEdge(rows, quads, cornersOf, a, b, [&first](int32_t g, int32_t j) {
    first = 4 * g + j;
    return false;
  });
  return first;
}

// The number of set bits of a side mask.
inline int32_t SideBits(uint32_t mask) {
  static constexpr int8_t kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  return kBits[mask & 15u];
}

// The index a side's edge point gets: the base of the polygon where the edge
// first occurs plus the new edges before that side there.
inline int32_t EdgePointOf(int32_t firstSide, const int32_t* base, const uint8_t* newMask) {
  const int32_t g = firstSide >> 2, j = firstSide & 3;
  return base[g] + SideBits(newMask[g] & ((1u << j) - 1u));
}

// Work arrays of the every-side step. One set is kept from a step to the
// next (the steps of a subdivision run follow one another), so that a step
// does not fault in fresh pages for them; a step that finds the set in use
// takes arrays of its own. QTV_SubDMesh::ReleaseStepBuffers frees the set.
class StepBuffers {
 public:
  enum Slot { kFirstSides, kFirstUVSides, kNewEdges, kNewUVEdges, kVertexBases, kUVBases, kPolygonBases, kUVOwners,
              kSlotCount };
  StepBuffers() = default;
  ~StepBuffers() { Release(); }
  StepBuffers(const StepBuffers&) = delete;
  StepBuffers& operator=(const StepBuffers&) = delete;
  // The slot's array with room for `count` elements (contents unspecified).
  template <class T>
  T* Get(Slot slot, int64_t count) {
    const uint64_t bytes = static_cast<uint64_t>(count > 0 ? count : 1) * sizeof(T);
    if (bytes_[slot] < bytes) {
      QTV_Free(blocks_[slot]);
      bytes_[slot] = 0;
      blocks_[slot] = QTV_Malloc(bytes);
      if (!blocks_[slot]) QTV_ThrowError("Cannot allocate %lld bytes for a subdivision step", static_cast<long long>(bytes));
      bytes_[slot] = bytes;
    }
    return static_cast<T*>(blocks_[slot]);
  }
  void Release() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      QTV_Free(blocks_[slot]);
      blocks_[slot] = nullptr;
      bytes_[slot] = 0;
    }
  }

 private:
  void* blocks_[kSlotCount] = {};
  uint64_t bytes_[kSlotCount] = {};
};

std::mutex g_stepBuffersLock;
StepBuffers g_stepBuffers;

// What one block of polygons adds to the new level.
struct BlockSums {
  int64_t vertices = 0, textureVertices = 0, polygons = 0, rowInts = 0;
};

}  // namespace

void QTV_SubDMesh::ReleaseStepBuffers() {
  std::lock_guard<std::mutex> lock(g_stepBuffersLock);
  g_stepBuffers.Release();
}

void QTV_SubDMesh::SubdivideEverySide(QTV_SubDMesh& previous) {
  std::unique_lock<std::mutex> kept(g_stepBuffersLock, std::try_to_lock);
  StepBuffers own;
  StepBuffers& buffers = kept.owns_lock() ? g_stepBuffers : own;
  const int32_t polygons = previous.GetPolygonCount();
  const int32_t oldVertices = previous.GetVertexCount();
  const int32_t oldUVs = previous.GetTextureVertexCount();
  const QTV_SubDQuad* quads = previous.quads_;
  const QTV_SubDQuadTextureVertices* uvQuads = previous.quadTextureVertices_;
  auto vertexCorners = [quads](int32_t h) { return quads[h].corner; };
  auto uvCorners = [uvQuads](int32_t h) { return uvQuads[h].corner; };

  // The rows of polygons around each vertex: the previous level's own, when
  // they match it.
  PolygonRows vertexRows, uvRows;
  if (previous.GetVertexPolygons().GetRowCount() == oldVertices)
    vertexRows.Use(previous.GetVertexPolygons());
  else
    vertexRows.Build(oldVertices, quads, polygons, quads[0].corner, 5);
  // A texture vertex whose corners all name one vertex, its owner, lies on
  // that vertex: a texture edge between two such texture vertices lies on
  // the edge between their owners, and its sides are found among that edge's
  // sides. Texture vertices under several vertices (owner -1) are found
  // through rows of their own, built only when there are some.
  int32_t* uvOwner = buffers.Get<int32_t>(StepBuffers::kUVOwners, oldUVs);
  std::atomic<bool> sharedUVs{false};
  for (int pass = 0; pass < 2; ++pass) {
    ForEachBlock(polygons, "QTV_SubDMesh::TextureVertexOwners", [&](int32_t, int32_t first, int32_t end) {
      bool shared = false;
      for (int32_t h = first; h < end; ++h) {
        for (int32_t k = 0, m = CornersOf(quads[h]); k < m; ++k) {
          std::atomic_ref<int32_t> owner(uvOwner[uvQuads[h].corner[k]]);
          if (pass == 0) {
            owner.store(quads[h].corner[k], std::memory_order_relaxed);
          } else if (owner.load(std::memory_order_relaxed) != quads[h].corner[k]) {
            owner.store(-1, std::memory_order_relaxed);
            shared = true;
          }
        }
      }
      if (shared) sharedUVs.store(true, std::memory_order_relaxed);
    });
  }
  if (sharedUVs.load()) uvRows.Build(oldUVs, quads, polygons, uvQuads[0].corner, 4);

  // Per side (polygon * 4 + side): the first side of its edge in polygon and
  // side order, or, for the first side itself, minus the number of sides on
  // the edge (the new edge point's row holds two quads per side); and the
  // first side of its texture edge. Per polygon, one bit per side whose edge
  // (and texture edge) occurs there first.
  int32_t* firstV = buffers.Get<int32_t>(StepBuffers::kFirstSides, 4 * static_cast<int64_t>(polygons));
  int32_t* firstT = buffers.Get<int32_t>(StepBuffers::kFirstUVSides, 4 * static_cast<int64_t>(polygons));
  uint8_t* newV = buffers.Get<uint8_t>(StepBuffers::kNewEdges, polygons);
  uint8_t* newT = buffers.Get<uint8_t>(StepBuffers::kNewUVEdges, polygons);
  const int32_t blocks = BlockCount(polygons);
  std::vector<BlockSums> blockStarts(static_cast<size_t>(blocks) + 1);
  // The sides of every edge, found once per edge from its lower end: each
  // vertex walks its row and gathers the sides of its polygons that join it
  // to a vertex not below it. Sorted by the other end and then by side, each
  // run of one other end is one edge's sides in polygon and side order. A
  // side's texture edge first occurs at the first side of the run with the
  // same texture edge, when both its texture vertices lie on vertices; else
  // it is looked up through the texture rows.
  ForEachBlock(oldVertices, "QTV_SubDMesh::FindEdgeSides", [&](int32_t, int32_t first, int32_t end) {
    std::vector<uint64_t> entries;
    for (int32_t a = first; a < end; ++a) {
      entries.clear();
      ForEachRowPolygonOnce(vertexRows.Row(a), [&](int32_t g) {
        const int32_t* c = quads[g].corner;
        const int32_t m = CornersOf(quads[g]);
        for (int32_t j = 0; j < m; ++j) {
          if (c[j] != a) continue;
          const int32_t after = j + 1 < m ? j + 1 : 0, before = j > 0 ? j - 1 : m - 1;
          if (c[after] >= a)
            entries.push_back(static_cast<uint64_t>(c[after]) << 32 | static_cast<uint32_t>(4 * g + j));
          if (c[before] >= a)
            entries.push_back(static_cast<uint64_t>(c[before]) << 32 | static_cast<uint32_t>(4 * g + before));
        }
        return true;
      });
      if (entries.size() > 16) {
        std::sort(entries.begin(), entries.end());
      } else {
        for (size_t x = 1; x < entries.size(); ++x) {
          const uint64_t value = entries[x];
          size_t y = x;
          for (; y > 0 && entries[y - 1] > value; --y) entries[y] = entries[y - 1];
          entries[y] = value;
        }
      }
      // A side from a to a is gathered at both its corners.
      entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
      for (size_t run = 0; run < entries.size();) {
        size_t runEnd = run + 1;
        while (runEnd < entries.size() && entries[runEnd] >> 32 == entries[run] >> 32) ++runEnd;
        const int32_t firstSide = static_cast<int32_t>(static_cast<uint32_t>(entries[run]));
        for (size_t i = run; i < runEnd; ++i) {
          const int32_t side = static_cast<int32_t>(static_cast<uint32_t>(entries[i]));
          const int32_t g = side >> 2, k = side & 3, m = CornersOf(quads[g]);
          firstV[side] = side == firstSide ? -static_cast<int32_t>(runEnd - run) : firstSide;
          const int32_t ta = uvQuads[g].corner[k], tb = uvQuads[g].corner[k + 1 < m ? k + 1 : 0];
          if (uvOwner[ta] < 0 || uvOwner[tb] < 0) {
            firstT[side] = FirstSide(uvRows, quads, uvCorners, g, k);
            continue;
          }
          for (size_t x = run;; ++x) {
            const int32_t other = static_cast<int32_t>(static_cast<uint32_t>(entries[x]));
            const int32_t og = other >> 2, ok = other & 3, om = CornersOf(quads[og]);
            const int32_t tc = uvQuads[og].corner[ok], td = uvQuads[og].corner[ok + 1 < om ? ok + 1 : 0];
            if ((tc == ta && td == tb) || (tc == tb && td == ta)) {
              firstT[side] = other;
              break;
            }
          }
        }
        run = runEnd;
      }
    }
  });
  // Per polygon, one bit per side whose edge (and texture edge) first occurs
  // there, and what each block of polygons adds to the new level.
  ForEachBlock(polygons, "QTV_SubDMesh::CountNewPoints", [&](int32_t b, int32_t first, int32_t end) {
    BlockSums sum;
    for (int32_t h = first; h < end; ++h) {
      const int32_t m = CornersOf(quads[h]);
      uint32_t maskV = 0, maskT = 0;
      for (int32_t k = 0; k < m; ++k) {
        const int32_t side = 4 * h + k, v = firstV[side];
        maskV |= static_cast<uint32_t>(v < 0) << k;
        maskT |= static_cast<uint32_t>(firstT[side] == side) << k;
        // A new edge point's row: two quads per side on its edge.
        if (v < 0) sum.rowInts += 2 * static_cast<int64_t>(-v) + 1;
      }
      newV[h] = static_cast<uint8_t>(maskV);
      newT[h] = static_cast<uint8_t>(maskT);
      sum.vertices += SideBits(maskV) + 1;
      sum.textureVertices += SideBits(maskT) + 1;
      sum.polygons += m;
      sum.rowInts += m + 1;  // the face point's row: its m quads
    }
    blockStarts[static_cast<size_t>(b) + 1] = sum;
  });
  for (int32_t b = 0; b < blocks; ++b) {
    blockStarts[b + 1].vertices += blockStarts[b].vertices;
    blockStarts[b + 1].textureVertices += blockStarts[b].textureVertices;
    blockStarts[b + 1].polygons += blockStarts[b].polygons;
    blockStarts[b + 1].rowInts += blockStarts[b].rowInts;
  }
  // The old vertices' rows keep their lengths (one quad per corner they
  // fill): they take the start of the row storage, in vertex order, and the
  // new vertices' rows follow in the new vertices' order.
  const int32_t oldBlocks = BlockCount(oldVertices);
  std::vector<int64_t> oldRowStarts(static_cast<size_t>(oldBlocks) + 1, 0);
  ForEachBlock(oldVertices, "QTV_SubDMesh::SumOldRows", [&](int32_t b, int32_t first, int32_t end) {
    int64_t sum = 0;
    for (int32_t v = first; v < end; ++v) sum += vertexRows.Row(v)[0] + 1;
    oldRowStarts[static_cast<size_t>(b) + 1] = sum;
  });
  for (int32_t b = 0; b < oldBlocks; ++b) oldRowStarts[b + 1] += oldRowStarts[b];
  const int64_t oldRowInts = oldRowStarts[oldBlocks];
  const int64_t vertexTotal = oldVertices + blockStarts[blocks].vertices;
  const int64_t uvTotal = oldUVs + blockStarts[blocks].textureVertices;
  const int64_t polygonTotal = blockStarts[blocks].polygons;
  const int64_t rowTotal = oldRowInts + blockStarts[blocks].rowInts;
  if (vertexTotal > INT32_MAX || uvTotal > INT32_MAX || polygonTotal > INT32_MAX || rowTotal > INT32_MAX)
    QTV_ThrowError("Too many vertices for a subdivision level");
  const int32_t vertices = static_cast<int32_t>(vertexTotal);

  // The new level's arrays, unfilled: every element is written once below,
  // by the worker threads, which also take the fresh pages' first touch.
  GetBasePositions().SetCount(vertices, false, false);
  GetDisplayedPositions().SetCount(vertices, false, false);
  GetVertexNormals().SetCount(vertices, false, false);
  SetVertexCount(vertices);
  GetTextureVertices().SetCount(static_cast<int32_t>(uvTotal), false, false);
  SetTextureVertexCount(static_cast<int32_t>(uvTotal));
  GetPolygonNormals().SetCount(static_cast<int32_t>(polygonTotal), false, false);
  SetPolygonCount(static_cast<int32_t>(polygonTotal));
  auto* lookup = static_cast<int32_t*>(ResizeBlock(nullptr, 0, 16 * static_cast<uint64_t>(vertices)));
  QTV_BucketTable& rows = GetVertexPolygonsToFill();
  rows.AllocateRows(vertices, static_cast<int32_t>(rowTotal));

  // Numbering in polygon order: each polygon's new edge points, then its face
  // point, each with its row placed.
  int32_t* baseV = buffers.Get<int32_t>(StepBuffers::kVertexBases, polygons);
  int32_t* baseT = buffers.Get<int32_t>(StepBuffers::kUVBases, polygons);
  int32_t* written = buffers.Get<int32_t>(StepBuffers::kPolygonBases, polygons);
  // The old vertices' positions, own parents and texture vertices are copied
  // in the same pass (their blocks follow the polygons').
  float* P = GetBasePositions().GetData();
  float* D = GetDisplayedPositions().GetData();
  float* T = GetTextureVertices().GetData();
  const float* oldP = previous.GetBasePositions().GetData();
  const float* oldT = previous.GetTextureVertices().GetData();
  const int32_t copied = oldVertices > oldUVs ? oldVertices : oldUVs;
  auto copyOld = [&](int32_t, int32_t first, int32_t end) {
    const int32_t vertexEnd = end < oldVertices ? end : oldVertices;
    if (first < vertexEnd) {
      const size_t bytes = static_cast<size_t>(vertexEnd - first) * 3 * sizeof(float);
      std::memcpy(P + 3 * static_cast<int64_t>(first), oldP + 3 * static_cast<int64_t>(first), bytes);
      std::memcpy(D + 3 * static_cast<int64_t>(first), oldP + 3 * static_cast<int64_t>(first), bytes);
      FillOwnParents(lookup, first, vertexEnd);
    }
    const int32_t uvEnd = end < oldUVs ? end : oldUVs;
    if (first < uvEnd)
      std::memcpy(T + 2 * static_cast<int64_t>(first), oldT + 2 * static_cast<int64_t>(first),
                  static_cast<size_t>(uvEnd - first) * 2 * sizeof(float));
  };
  ForEachBlockOfBoth(polygons, copied, "QTV_SubDMesh::NumberPolygons", [&](int32_t b, int32_t first, int32_t end) {
    int32_t nextV = static_cast<int32_t>(oldVertices + blockStarts[b].vertices);
    int32_t nextT = static_cast<int32_t>(oldUVs + blockStarts[b].textureVertices);
    int32_t nextQ = static_cast<int32_t>(blockStarts[b].polygons);
    int32_t nextRow = static_cast<int32_t>(oldRowInts + blockStarts[b].rowInts);
    for (int32_t h = first; h < end; ++h) {
      const int32_t m = CornersOf(quads[h]);
      baseV[h] = nextV;
      baseT[h] = nextT;
      written[h] = nextQ;
      for (int32_t k = 0; k < m; ++k) {
        if (((newV[h] >> k) & 1u) == 0) continue;
        rows.PlaceRow(nextV++, nextRow);
        nextRow += 2 * -firstV[4 * h + k] + 1;
      }
      rows.PlaceRow(nextV++, nextRow);
      nextRow += m + 1;
      nextT += SideBits(newT[h]) + 1;
      nextQ += m;
    }
  }, copyOld);

  // True when another side of polygon h (of m sides) has side k as its edge's first side.
  auto edgeTwiceIn = [firstV](int32_t h, int32_t m, int32_t k) {
    for (int32_t j = 0; j < m; ++j)
      if (j != k && firstV[4 * h + j] == 4 * h + k) return true;
    return false;
  };

  // The new vertices, quads, their normals and the rows of the new vertices,
  // polygon by polygon. An edge point's row lists the two quads at each side
  // on its edge (the one at the side's corner and the next), per polygon in
  // ascending order. An edge of one side, or of two sides in two polygons,
  // has its row written directly, each polygon its own pair; any other edge
  // is walked by the polygon where it first occurs.
  float* PN = GetPolygonNormals().GetData();
  float* VN = GetVertexNormals().GetData();
  ForEachBlock(polygons, "QTV_SubDMesh::SubdivideEverySide", [&](int32_t, int32_t first, int32_t end) {
    for (int32_t h = first; h < end; ++h) {
      const int32_t m = CornersOf(quads[h]);
      const int32_t* c = quads[h].corner;
      const int32_t* t = uvQuads[h].corner;
      int32_t edge[4], uvEdge[4], nextV = baseV[h], nextT = baseT[h];
      float edgePoint[4][3];
      for (int32_t k = 0; k < m; ++k) {
        const int32_t n = k + 1 < m ? k + 1 : 0;
        const float* pa = oldP + 3 * static_cast<int64_t>(c[k]);
        const float* pb = oldP + 3 * static_cast<int64_t>(c[n]);
        float* mid = edgePoint[k];
        mid[0] = 0.5f * (pa[0] + pb[0]);
        mid[1] = 0.5f * (pa[1] + pb[1]);
        mid[2] = 0.5f * (pa[2] + pb[2]);
        // This side's pair of quads, in ascending order.
        const int32_t atCorner = written[h] + k, atNext = written[h] + n;
        const int32_t low = atCorner < atNext ? atCorner : atNext, high = atCorner < atNext ? atNext : atCorner;
        const int32_t firstSide = firstV[4 * h + k];
        if ((newV[h] >> k) & 1u) {
          const int32_t e = edge[k] = nextV++;
          std::memcpy(P + 3 * static_cast<int64_t>(e), mid, sizeof(edgePoint[k]));
          std::memcpy(D + 3 * static_cast<int64_t>(e), mid, sizeof(edgePoint[k]));
          int32_t* parents = lookup + 4 * static_cast<int64_t>(e);
          parents[0] = c[k];
          parents[1] = c[n];
          parents[2] = parents[3] = e;
          int32_t* row = rows.RowToFill(e);
          if (firstSide == -1 || (firstSide == -2 && !edgeTwiceIn(h, m, k))) {
            row[0] = -2 * firstSide;
            row[1] = low;
            row[2] = high;
          } else {
            int32_t found[8], count = 0, polygon = -1;
            row[0] = 0;
            auto flush = [&]() {
              for (int32_t x = 1; x < count; ++x) {
                const int32_t value = found[x];
                int32_t y = x;
                for (; y > 0 && found[y - 1] > value; --y) found[y] = found[y - 1];
                found[y] = value;
              }
              for (int32_t f = 0; f < count; ++f) row[++row[0]] = found[f];
              count = 0;
            };
            ForEachSideOnEdge(vertexRows, quads, vertexCorners, c[k], c[n], [&](int32_t g, int32_t j) {
              if (g != polygon) flush();
              polygon = g;
              const int32_t sidesOfG = CornersOf(quads[g]);
              found[count++] = written[g] + j;
              found[count++] = written[g] + (j + 1 < sidesOfG ? j + 1 : 0);
              return true;
            });
            flush();
          }
        } else {
          edge[k] = EdgePointOf(firstSide, baseV, newV);
          // The second of two sides in two polygons: its pair ends the row.
          if (firstSide >> 2 != h && firstV[firstSide] == -2) {
            int32_t* row = rows.RowToFill(edge[k]);
            row[3] = low;
            row[4] = high;
          }
        }
        if ((newT[h] >> k) & 1u) {
          const int32_t te = uvEdge[k] = nextT++;
          const float* ta = oldT + 2 * static_cast<int64_t>(t[k]);
          const float* tb = oldT + 2 * static_cast<int64_t>(t[n]);
          T[2 * static_cast<int64_t>(te)] = 0.5f * (ta[0] + tb[0]);
          T[2 * static_cast<int64_t>(te) + 1] = 0.5f * (ta[1] + tb[1]);
        } else {
          uvEdge[k] = EdgePointOf(firstT[4 * h + k], baseT, newT);
        }
      }
      const int32_t face = nextV, faceUV = nextT;
      WriteFacePoint(c, t, m, oldP, oldT, face, faceUV, P, T, lookup);
      const float* facePoint = P + 3 * static_cast<int64_t>(face);
      std::memcpy(D + 3 * static_cast<int64_t>(face), facePoint, 3 * sizeof(float));
      // Quad q: the face point, the edge point before corner q, corner q and
      // the one after it. The face point's row is its quads in order, and its
      // normal their normals' sum.
      const int32_t source = quads[h].sourcePolygon;
      int32_t* faceRow = rows.RowToFill(face);
      faceRow[0] = m;
      float faceNormal[3] = {0.0f, 0.0f, 0.0f};
      for (int32_t q = 0; q < m; ++q) {
        const int32_t before = q > 0 ? q - 1 : m - 1, out = written[h] + q;
        quads_[out] = QTV_SubDQuad{{face, edge[before], c[q], edge[q]}, source};
        quadTextureVertices_[out] = QTV_SubDQuadTextureVertices{{faceUV, uvEdge[before], t[q], uvEdge[q]}};
        float normal[3];
        QuadNormalOf(facePoint, edgePoint[before], oldP + 3 * static_cast<int64_t>(c[q]), edgePoint[q], normal);
        QTV_NormalizeApprox(normal);
        std::memcpy(PN + 3 * static_cast<int64_t>(out), normal, sizeof(normal));
        faceNormal[0] += normal[0];
        faceNormal[1] += normal[1];
        faceNormal[2] += normal[2];
        faceRow[1 + q] = out;
      }
      QTV_NormalizeApprox(faceNormal);
      std::memcpy(VN + 3 * static_cast<int64_t>(face), faceNormal, sizeof(faceNormal));
    }
  });

  // The old vertices' rows (corner q of a polygon becomes quad q of it,
  // whose corner 2 it is) and normals, and the edge points' normals, each
  // summed along its row as RecalculateNormals sums it.
  ForEachBlockOfBoth(
      oldVertices, polygons, "QTV_SubDMesh::RowsAndNormals",
      [&](int32_t b, int32_t first, int32_t end) {
        int64_t next = oldRowStarts[static_cast<size_t>(b)];
        for (int32_t v = first; v < end; ++v) {
          const int32_t* oldRow = vertexRows.Row(v);
          rows.PlaceRow(v, static_cast<int32_t>(next));
          int32_t* row = rows.RowToFill(v);
          row[0] = 0;
          ForEachRowPolygonOnce(oldRow, [&](int32_t g) {
            for (int32_t q = 0, m = CornersOf(quads[g]); q < m; ++q)
              if (quads[g].corner[q] == v) row[++row[0]] = written[g] + q;
            return true;
          });
          next += oldRow[0] + 1;
          VertexNormalFromRow(row, PN, VN + 3 * static_cast<int64_t>(v));
        }
      },
      [&](int32_t, int32_t first, int32_t end) {
        for (int32_t h = first; h < end; ++h) {
          int32_t e = baseV[h];
          for (uint32_t mask = newV[h]; mask; mask &= mask - 1, ++e)
            VertexNormalFromRow(rows.GetRow(e), PN, VN + 3 * static_cast<int64_t>(e));
        }
      });

  QTV_Free(GetVertexParentLookup());
  SetCustomPropertyPointer(kParentLookupProperty, lookup, 0);
  levelVertexCount_ = vertices;
}

void QTV_SubDMesh::SmoothVertices() {
  QTV_TRACE("QTV_SubDMesh::SmoothVertices", 1);
  const int32_t count = GetDisplayedPositions().GetCount();
  if (count <= 0) return;
  QTV_VertexMap4D sums;
  sums.SetCount(count, false, true);
  float* s = sums.GetData();
  const float* current = GetDisplayedPositions().GetData();
  const int32_t polygons = GetPolygonCount();
  for (int32_t p = 0; p < polygons; ++p) {
    const int32_t* c = quads_[p].corner;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
      const float* v = current + 3 * static_cast<int64_t>(c[k]);
      centre[0] += v[0];
      centre[1] += v[1];
      centre[2] += v[2];
    }
    for (int k = 0; k < 4; ++k) {
      float* entry = s + 4 * static_cast<int64_t>(c[k]);
      entry[0] += centre[0];
      entry[1] += centre[1];
      entry[2] += centre[2];
      entry[3] += 4.0f;
    }
  }
  float* base = GetBasePositions().GetData();
  const int32_t bases = GetBasePositions().GetCount() < count ? GetBasePositions().GetCount() : count;
  for (int32_t v = 0; v < bases; ++v) {
    const float* entry = s + 4 * static_cast<int64_t>(v);
    if (!(entry[3] > 0.1f)) continue;
    float* out = base + 3 * static_cast<int64_t>(v);
    out[0] = entry[0] / entry[3];
    out[1] = entry[1] / entry[3];
    out[2] = entry[2] / entry[3];
  }
}

// ---------------------------------------------------------------------------
// Carrying values up the levels

void QTV_SubDMesh::InterpolateToLevel(QTV_Mesh* mesh, int32_t k, const float* source, float* target) {
  QTV_SubDMesh* base = QTV_GetSubDLevel(mesh, 0);
  if (!QTV_GetSubDLevel(mesh, k) || !base || !source || !target) return;
  // The mesh's vertices as level 0 took them (the mesh may have changed since).
  const int32_t taken = mesh->GetVertexCount() < base->levelVertexCount_ ? mesh->GetVertexCount() : base->levelVertexCount_;
  std::memcpy(target, source, static_cast<size_t>(taken) * 3 * sizeof(float));
  for (int32_t a = 1; a <= k; ++a) {
    QTV_SubDMesh* level = QTV_GetSubDLevel(mesh, a);
    const int32_t* lookup = level ? level->GetVertexParentLookup() : nullptr;
    if (!lookup) break;
    const int32_t vertices = level->levelVertexCount_;
    for (int32_t v = 0; v < vertices; ++v) {
      const int32_t* e = lookup + 4 * static_cast<int64_t>(v);
      if (e[0] == v) continue;
      float sum[3] = {0.0f, 0.0f, 0.0f};
      int32_t parents = 0;
      for (int32_t i = 0; i < 4 && e[i] != v; ++i) {
        // Parents come before the vertices made from them.
        if (static_cast<uint32_t>(e[i]) >= static_cast<uint32_t>(v)) continue;
        const float* p = target + 3 * static_cast<int64_t>(e[i]);
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        ++parents;
      }
      if (parents == 0) continue;
      const float inverse = 1.0f / static_cast<float>(parents);
      float* out = target + 3 * static_cast<int64_t>(v);
      out[0] = sum[0] * inverse;
      out[1] = sum[1] * inverse;
      out[2] = sum[2] * inverse;
    }
  }
}

// ---------------------------------------------------------------------------
// Normals

void QTV_SubDMesh::CalculatePolygonNormal(int32_t polygon) {
  float n[3];
  QuadNormal(quads_[polygon], GetDisplayedPositions().GetData(), n);
  QTV_NormalizeApprox(n);
  float* out = GetPolygonNormals()[polygon];
  out[0] = n[0];
  out[1] = n[1];
  out[2] = n[2];
}

void QTV_SubDMesh::RecalculateNormals() {
  const int32_t vertices = GetDisplayedPositions().GetCount();
  QTV_VertexMap3D& vertexNormals = GetVertexNormals();
  if (vertexNormals.GetCount() != vertices) vertexNormals.SetCount(vertices, false, false);
  float* vn = vertexNormals.GetData();
  const float* positions = GetDisplayedPositions().GetData();
  float* pn = GetPolygonNormals().GetData();
  const int32_t polygons = GetPolygonCount();
  QTV_MeshParallelFor(polygons, "QTV_SubDMesh::PolygonNormals", [&](int32_t begin, int32_t end) {
    for (int32_t p = begin; p < end; ++p) {
      float* out = pn + 3 * static_cast<int64_t>(p);
      QuadNormal(quads_[p], positions, out);
      QTV_NormalizeApprox(out);
    }
  });
  // Each vertex sums the normals of its quads in polygon order, once per
  // corner slot (a triangle's repeated corner twice): from its row when the
  // rows are current, else by a walk over the quads.
  const QTV_BucketTable& rows = GetVertexPolygons();
  if (rows.GetRowCount() == vertices) {
    QTV_MeshParallelFor(vertices, "QTV_SubDMesh::VertexNormals", [&](int32_t begin, int32_t end) {
      for (int32_t v = begin; v < end; ++v) VertexNormalFromRow(rows.GetRow(v), pn, vn + 3 * static_cast<int64_t>(v));
    });
    return;
  }
  if (vertices > 0) std::memset(vn, 0, static_cast<size_t>(vertices) * 3 * sizeof(float));
  for (int32_t p = 0; p < polygons; ++p) {
    const float* n = pn + 3 * static_cast<int64_t>(p);
    for (int k = 0; k < 4; ++k) {
      float* v = vn + 3 * static_cast<int64_t>(quads_[p].corner[k]);
      v[0] += n[0];
      v[1] += n[1];
      v[2] += n[2];
    }
  }
  for (int32_t v = 0; v < vertices; ++v) QTV_NormalizeApprox(vn + 3 * static_cast<int64_t>(v));
}

void QTV_SubDMesh::CalculateShadingNormals() {
  const int32_t vertices = GetVertexCount();
  QTV_VertexMap3D& shading = GetSmoothVertexNormals();
  shading.SetCount(vertices, false, true);
  QTV_Mesh* owner = GetMesh();
  if (!owner) return;
  InterpolateToLevel(owner, levelNumber_, owner->GetVertexNormals().GetData(), shading.GetData());
  float* n = shading.GetData();
  for (int32_t v = 0; v < vertices; ++v) QTV_NormalizeApprox(n + 3 * static_cast<int64_t>(v));
}

// ---------------------------------------------------------------------------
// Arrays shared with the top level

void QTV_SubDMesh::SetInterpolatedBasePositions(float* positions) {
  if (!borrowedArrays_ && interpolatedBasePositions_ != positions) QTV_Free(interpolatedBasePositions_);
  interpolatedBasePositions_ = positions;
  borrowedArrays_ = 0;
}

void QTV_SubDMesh::BorrowArraysOf(QTV_SubDMesh& top) {
  if (&top == this) return;
  const int32_t count = top.GetVertexCount();
  GetBasePositions().UseExternalData(top.GetBasePositions().GetData(), count);
  GetDisplayedPositions().UseExternalData(top.GetDisplayedPositions().GetData(), count);
  GetVertexNormals().UseExternalData(top.GetVertexNormals().GetData(), count);
  GetSmoothVertexNormals().UseExternalData(top.GetSmoothVertexNormals().GetData(), top.GetSmoothVertexNormals().GetCount());
  if (!borrowedArrays_) QTV_Free(interpolatedBasePositions_);
  interpolatedBasePositions_ = top.interpolatedBasePositions_;
  borrowedArrays_ = 1;
}

void QTV_SubDMesh::ReleaseVertexArrays() {
  if (borrowedArrays_) return;
  GetBasePositions().SetCount(0, false, false);
  GetDisplayedPositions().SetCount(0, false, false);
  GetVertexNormals().SetCount(0, false, false);
  GetSmoothVertexNormals().SetCount(0, false, false);
}
