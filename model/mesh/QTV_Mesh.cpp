#include "mesh/QTV_Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "mesh/QTV_CornerPool.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshPages.h"
#include "mesh/QTV_MeshRepair.h"
#include "morphs/QTV_Morph.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"
#include "spatial/QTV_PickTreesAhead.h"
#include "subdivision/QTV_SubDMesh.h"
#include "texts/QTV_UITextTable.h"

// The engine's services (large-buffer reallocation, the "autoWrapUVs" option,
// the managers' background work) are used while an engine runs.
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"

namespace {

// The most slots a rebuild's passes use (AfterRawBuild). Its passes are
// bound by memory and by the system's page work: each slot beyond a few
// takes more processor time from every pass than it saves of their time.
// On fifteen processors, the rebuild of a million triangles took 4 to 6 %
// less processor time on six slots than on eight, for a tenth more time.
constexpr int kRebuildSlots = 6;
// The vertex-polygon rows fewer still: their passes mostly take fresh pages
// (the slices' counts, the rows' storage) and scatter into them, and each
// slot beyond four adds more processor time than it saves (a million quads
// on fifteen processors: about 37 ms of processor time on four slots
// against 45 ms on six, the pass 2 ms longer).
constexpr int kVertexPolygonSlots = 4;

QTV_Engine* Engine() { return QTV_Engine::GetInstance(); }
bool HasEngine() { return Engine() != nullptr; }
bool EngineAutoWrapsUVs() {
  QTV_Engine* engine = Engine();
  return engine && engine->GetCustomPropertyBool("autoWrapUVs");
}
void StopAllBackgroundWork() {
  QTV_Engine* engine = Engine();
  if (engine && engine->managers) engine->managers->StopAllBackgroundWork();
}
// Null when there is no engine: the caller reallocates by itself.
bool EngineReallocate(QTV_Polygon*& records, uint32_t oldBytes, uint32_t newBytes) {
  QTV_Engine* engine = Engine();
  if (!engine) return false;
  records = static_cast<QTV_Polygon*>(engine->ReallocateLargeBuffer(records, oldBytes, newBytes, false));
  return true;
}

constexpr float kUVLow = -1.1920929e-7f;
constexpr float kUVHigh = 1.0000001f;
constexpr float kWrapEpsilon = 1.1920929e-7f;

// The custom-property flags of mesh-derived data, dropped at every rebuild.
constexpr int32_t kRebuildDropsProperties = CustomPropertyFlag_Temporary | CustomPropertyFlag_MeshData;

constexpr const char* kWrapQuestion =
    "The UV coordinates in this object are out of the {0..1} range.\n\nWould you like to have the values wrapped "
    "back into range?\n\n";

// The answer shared by the meshes built inside QTV_UVWrapAnswerScope.
struct SharedWrapAnswer {
  int scopes = 0;
  bool asked = false;
  bool wrap = false;
};
SharedWrapAnswer& SharedAnswer() {
  static SharedWrapAnswer answer;
  return answer;
}

bool AskWhetherToWrap() {
  SharedWrapAnswer& shared = SharedAnswer();
  if (shared.scopes > 0 && shared.asked) return shared.wrap;
  const bool wrap = QTV_OS::Confirm("%s", kWrapQuestion);
  if (shared.scopes > 0) {
    shared.asked = true;
    shared.wrap = wrap;
  }
  return wrap;
}

// The fraction of |c| with the sign of c; a whole non-zero value gives 1.
float WrapCoordinate(float c) {
  const float m = std::fabs(c);
  float f = m - std::floor(m);
  if (f < kWrapEpsilon) f = m > 0.0f ? 1.0f : 0.0f;
  return std::copysign(f, c);
}

// Non-finite values of values[from, to) become 0.
void ZeroNonFiniteRange(float* values, int64_t from, int64_t to) {
  for (int64_t i = from; i < to; ++i)
    if (!std::isfinite(values[i])) values[i] = 0.0f;
}

// Non-finite values of `elements` elements of `width` floats become 0, in
// ranges on the worker threads. A range is scanned first and walked value
// by value only when the scan found one: a range without any is only read.
void ZeroNonFinite(float* values, int32_t elements, int width) {
  QTV_MeshParallelFor(elements, "ZeroNonFinite", [values, width](int32_t first, int32_t end) {
    const int64_t from = static_cast<int64_t>(first) * width, to = static_cast<int64_t>(end) * width;
    if (QTV_AnyNonFinite(values + from, to - from)) ZeroNonFiniteRange(values, from, to);
  });
}

void CarryByMatrix(const float* m, const float* p, float* out) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

}  // namespace

QTV_Mesh::QTV_Mesh(QTV_Object* owner) : owner_(owner) {
  // Registration order is the notification order.
  Register(static_cast<QTV_DisplayGroupFlagContainer*>(this), this);
  Register(static_cast<QTV_TransformMeshContainer*>(this), this);
  Register(static_cast<QTV_MeshLookupsContainer*>(this), this);
  Register(static_cast<QTV_OctreeMeshContainer*>(this), this);
  Register(static_cast<QTV_MeshFlagsContainer*>(this), this);
  Register(static_cast<QTV_MeshMaterialContainer*>(this), this);
  Register(static_cast<QTV_MeshGroupContainer*>(this), this);
  Register(static_cast<QTV_MeshSymmetryContainer*>(this), this);
  Register(static_cast<QTV_MeshDiscontinuousNormalsContainer*>(this), this);
  Register(static_cast<QTV_MeshHotSelectionContainer*>(this), this);
  Register(static_cast<QTV_MeshConcaveContainer*>(this), this);
  Register(static_cast<QTV_WeldMeshContainer*>(this), this);
  Register(static_cast<QTV_MeshMorphContainer*>(this), this);
  Register(static_cast<QTV_MeshCalculateNormalsContainer*>(this), this);
  Register(static_cast<QTV_MeshUtilitiesContainer*>(this), this);
  QTV_MeshRoot::SetMesh(this);
  GetUtilitiesContainer().SetObject(owner);
}

QTV_Mesh::~QTV_Mesh() {
  QTV_TRACE("QTV_Mesh::~QTV_Mesh", 1);
  // The mesh's partner calculator reads it: stopped and deleted first; so
  // is a pass building its pick trees ahead.
  QTV_SymmetryManagerInterface::Get().RemoveCalculator(this);
  QTV_PickTreesAhead::Stop();
  if (HasCustomProperty(QTV_SubDLevelPropertyName(0))) QTV_ReleaseSubDLevels(this);
  const int32_t count = GetPolygonCount();
  ReleaseCornerArrays(0, count);
  QTV_Free(polygons_);
  polygons_ = nullptr;
}

// The corner arrays of polygons [first, end) back to their pools, a run of
// polygons of one corner count under one lock of its pool.
void QTV_Mesh::ReleaseCornerArrays(int32_t first, int32_t end) {
  constexpr int32_t kRun = 1024;
  void* arrays[kRun];
  for (int32_t p = first; p < end;) {
    const auto n = static_cast<uint16_t>(polygons_[p].cornerCount);
    if (!polygons_[p].corners || n > QTV_Polygon::MaxCorners) {
      ++p;
      continue;
    }
    int32_t run = 0;
    const int32_t from = p;
    while (p < end && run < kRun && polygons_[p].corners && static_cast<uint16_t>(polygons_[p].cornerCount) == n)
      arrays[run++] = polygons_[p++].corners;
    QTV_CornerPoolTable::Get().GetPool(n).ReleaseMany(run, arrays);
    for (int32_t i = 0; i < run; ++i)
      if (!arrays[i]) polygons_[from + i].corners = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Builder interface

void QTV_Mesh::SetPolygonCornerVertex(int32_t polygon, int32_t corner, int32_t vertex) {
  QTV_Polygon& record = polygons_[polygon];
  if (record.corners) record.corners[corner].vertex = vertex;
}

void QTV_Mesh::SetPolygonCornerTextureVertex(int32_t polygon, int32_t corner, int32_t textureVertex) {
  QTV_Polygon& record = polygons_[polygon];
  if (record.corners) record.corners[corner].textureVertex = textureVertex;
}

void QTV_Mesh::SetPolygonGroup(int32_t polygon, int32_t group) {
  polygons_[polygon].group = static_cast<int16_t>(group);
}

void QTV_Mesh::SetPolygonMaterial(int32_t polygon, int32_t material) {
  polygons_[polygon].material = static_cast<int16_t>(material);
}

void QTV_Mesh::SetPolygonCornerCount(int32_t polygon, int32_t count) { polygons_[polygon].SetCornerCount(count); }

int32_t QTV_Mesh::GetPolygonGroup(int32_t polygon) const { return polygons_[polygon].group; }

void QTV_Mesh::SetCounts(int32_t vertices, int32_t textureVertices, int32_t polygons) {
  SetVertexCount(vertices);
  SetPolygonCount(polygons);
  SetTextureVertexCount(textureVertices);
  NotifySetCounts();
}

// ---------------------------------------------------------------------------
// Corner access

int32_t QTV_Mesh::GetPolygonCornerVertex(int32_t polygon, int32_t corner) const { return CornerVertex(polygon, corner); }

int32_t QTV_Mesh::GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const {
  const QTV_Polygon& record = polygons_[polygon];
  return record.corners ? record.corners[corner].textureVertex : -1;
}

int32_t QTV_Mesh::GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const {
  const QTV_Polygon& record = polygons_[polygon];
  return record.corners ? record.corners[corner].vertex : -1;
}

bool QTV_Mesh::IsPolygonHidden(int32_t polygon) const { return GetFlagsContainer().IsPolygonFlagSet(polygon, 1); }
bool QTV_Mesh::IsPolygonLocked(int32_t polygon) const { return GetFlagsContainer().IsPolygonFlagSet(polygon, 4); }
bool QTV_Mesh::IsPolygonHiddenOrLocked(int32_t polygon) const {
  return GetFlagsContainer().IsPolygonFlagSet(polygon, 5);
}

// ---------------------------------------------------------------------------
// Counts

void QTV_Mesh::SetVertexCount(int32_t count) {
  const int32_t old = GetVertexCount();
  const int32_t n = count < 0 ? 0 : count;
  QTV_MeshRoot::SetVertexCount(n);  // new base positions start at (0, 0, 0)
  GetMorphContainer().InvalidateResolvedMorphs();
  GetVertexOffsets().SetCount(n, false, true);
  NotifySetVertexCount(old, n);
}

void QTV_Mesh::SetTextureVertexCount(int32_t count) {
  const int32_t old = GetTextureVertexCount();
  const int32_t n = count < 0 ? 0 : count;
  QTV_MeshRoot::SetTextureVertexCount(n);  // new texture vertices start at (0, 0)
  NotifySetTextureVertexCount(old, n);
}

void QTV_Mesh::ResizePolygonArray(int32_t old, int32_t n) {
  constexpr uint64_t kRecord = sizeof(QTV_Polygon);
  if (static_cast<uint64_t>(n) * kRecord > UINT32_MAX) QTV_ThrowError("Too many polygons for one mesh: %d", n);
  if (HasEngine()) {
    // The engine parks very large arrays in a temporary file while it
    // reallocates; it ends the program when the memory cannot be had.
    QTV_MeshRoot::SetPolygonCount(n);
    ReleaseCornerArrays(n, old);
    QTV_Polygon* records = polygons_;
    EngineReallocate(records, static_cast<uint32_t>(old * kRecord), static_cast<uint32_t>(n * kRecord));
    if (!records && n > 0) QTV_ThrowError("Cannot allocate %d polygon records", n);
    polygons_ = records;
  } else {
    // Without an engine the new array is had before anything changes, so a
    // failure leaves the mesh as it was.
    QTV_Polygon* records = nullptr;
    if (n > 0) {
      records = static_cast<QTV_Polygon*>(QTV_Malloc(static_cast<uint64_t>(n) * kRecord));
      if (!records) QTV_ThrowError("Cannot allocate %d polygon records", n);
    }
    try {
      QTV_MeshRoot::SetPolygonCount(n);
    } catch (...) {
      QTV_Free(records);
      throw;
    }
    ReleaseCornerArrays(n, old);
    const int32_t kept = n < old ? n : old;
    if (kept > 0) std::memcpy(static_cast<void*>(records), polygons_, static_cast<size_t>(kept) * kRecord);
    QTV_Free(polygons_);
    polygons_ = records;
  }
  // New records in parallel: on a fresh array this is the first touch of its
  // pages. Each worker takes whole 2 MiB stretches of addresses: the system
  // maps the small pages of one stretch under one lock, which threads
  // touching the same stretch at once would queue on.
  QTV_Polygon* records = polygons_;
  if (n - old < kMeshParallelMinimum) {
    for (int32_t p = old; p < n; ++p) new (&records[p]) QTV_Polygon();
    return;
  }
  constexpr uintptr_t kStretch = uintptr_t(2) << 20;
  const uintptr_t base = reinterpret_cast<uintptr_t>(records);
  const uintptr_t firstStretch = (base + static_cast<uintptr_t>(old) * kRecord) / kStretch;
  const uintptr_t lastStretch = (base + static_cast<uintptr_t>(n) * kRecord - 1) / kStretch;
  // The first record starting at or after address `at`, within [old, n].
  auto firstRecordFrom = [&](uintptr_t at) -> int32_t {
    if (at <= base) return old;
    const uintptr_t index = (at - base + kRecord - 1) / kRecord;
    return static_cast<int32_t>(std::clamp<uintptr_t>(index, static_cast<uintptr_t>(old), static_cast<uintptr_t>(n)));
  };
  QTV_ThreadCrunchDealt(static_cast<int32_t>(lastStretch - firstStretch + 1), 1, "NewPolygonRecords",
                        [&](int32_t first, int32_t end) {
                          const int32_t from = firstRecordFrom((firstStretch + first) * kStretch);
                          const int32_t to = firstRecordFrom((firstStretch + end) * kStretch);
                          for (int32_t p = std::max(from, old); p < to; ++p) new (&records[p]) QTV_Polygon();
                        });
}

void QTV_Mesh::SetPolygonCount(int32_t count) {
  const int32_t old = GetPolygonCount();
  const int32_t n = count < 0 ? 0 : count;
  if (n != old)
    ResizePolygonArray(old, n);
  else
    QTV_MeshRoot::SetPolygonCount(n);
  GetOctreeContainer().SetMaxDepth(4);  // discards the octree when the depth changes
  NotifySetPolygonCount(old, n);
}

// ---------------------------------------------------------------------------
// Normals

bool QTV_Mesh::KeepsRootPolygonNormal() const { return typeid(*this) == typeid(QTV_Mesh); }

void QTV_Mesh::CalculateEveryPolygonNormal() {
  if (!KeepsRootPolygonNormal()) {
    CalculatePolygonNormals(false);
    return;
  }
  QTV_TRACE("QTV_Mesh::CalculateEveryPolygonNormal", 2);
  const int32_t polygons = std::min(GetPolygonCount(), GetPolygonNormals().GetCount());
  QTV_MeshTakePages(GetPolygonNormals().GetData(), static_cast<size_t>(polygons) * 3 * sizeof(float));
  QTV_MeshParallelFor(polygons, "Calculate_Poly_Normals_ThreadFunc",
                      [this](int32_t first, int32_t end) { CalculateRootPolygonNormals(first, end); });
}

void QTV_Mesh::CalculateNormals(bool visibleOnly) {
  if (visibleOnly)
    CalculatePolygonNormals(true);
  else
    CalculateEveryPolygonNormal();
  CalculateVertexNormals(visibleOnly);
  CalculateDiscontinuousNormals(visibleOnly);
}

// ---------------------------------------------------------------------------
// Rebuild

QTV_UVWrapAnswerScope::QTV_UVWrapAnswerScope() {
  SharedWrapAnswer& shared = SharedAnswer();
  if (shared.scopes++ == 0) shared.asked = shared.wrap = false;
}

QTV_UVWrapAnswerScope::~QTV_UVWrapAnswerScope() {
  SharedWrapAnswer& shared = SharedAnswer();
  if (--shared.scopes == 0) shared.asked = shared.wrap = false;
}

void QTV_Mesh::CheckTextureCoordinates() {
  float* uv = GetTextureVertices().GetData();
  // Whether any coordinate lies outside, in ranges on the worker threads.
  // The same pass zeroes the non-finite coordinates, the repair's work on
  // them done here (the repair below leaves them): a range is walked value
  // by value only when its scan found one. Infinities count as outside,
  // as they are read; zeroed before the wrap or after it (the wrap makes
  // NaN of them), they end as 0 either way, and the wrap keeps finite
  // values finite.
  std::atomic<bool> anyOutside{false};
  QTV_MeshParallelFor(GetTextureVertexCount(), "CheckTextureCoordinates", [uv, &anyOutside](int32_t first, int32_t end) {
    const int64_t from = 2 * static_cast<int64_t>(first), to = 2 * static_cast<int64_t>(end);
    const QTV_CoordinateScan scan = QTV_ScanCoordinates(uv + from, to - from, kUVLow, kUVHigh);
    if (scan.nonFinite) ZeroNonFiniteRange(uv, from, to);
    if (scan.outside) anyOutside.store(true, std::memory_order_relaxed);
  });
  const bool outside = anyOutside.load();
  bool wrap = false;
  if (outside) {
    if (EngineAutoWrapsUVs())
      wrap = true;
    else if (GetCustomPropertyBool("import/wasPromptedForWrappingUVs"))
      // The answer remembered with this mesh (written below), so that a
      // rebuild does not ask again.
      wrap = GetCustomPropertyBool("import/doWrapUVs");
    else
      wrap = AskWhetherToWrap();
  }
  if (owner_) {
    SetCustomPropertyBool("import/wasPromptedForWrappingUVs", true, CustomPropertyFlag_Saved);
    SetCustomPropertyBool("import/doWrapUVs", wrap, CustomPropertyFlag_Saved);
  }
  if (wrap)
    QTV_MeshParallelFor(GetTextureVertexCount(), "WrapTextureCoordinates", [uv](int32_t first, int32_t end) {
      for (int64_t i = 2 * static_cast<int64_t>(first); i < 2 * static_cast<int64_t>(end); ++i)
        uv[i] = WrapCoordinate(uv[i]);
    });
}

void QTV_Mesh::NoteCornersInRange() {
  cornersInRange_[0] = GetVertexCount();
  cornersInRange_[1] = GetTextureVertexCount();
  cornersInRange_[2] = GetPolygonCount();
}

bool QTV_Mesh::TakeCornersInRangeNote() {
  const bool noted = cornersInRange_[0] == GetVertexCount() && cornersInRange_[1] == GetTextureVertexCount() &&
                     cornersInRange_[2] == GetPolygonCount();
  cornersInRange_[0] = cornersInRange_[1] = cornersInRange_[2] = -1;
  return noted;
}

void QTV_Mesh::RepairData(bool cornersInRange) {
  // The texture coordinates' non-finite values were zeroed by their check.
  ZeroNonFinite(GetBasePositions().GetData(), GetVertexCount(), 3);
  // Corners the builder checked need nothing: none is walked again.
  if (cornersInRange) return;
  const uint32_t vertices = static_cast<uint32_t>(GetVertexCount());
  const int32_t textureVertices = GetTextureVertexCount();
  const int32_t unsetTexture = textureVertices > 0 ? 0 : -1;
  QTV_MeshParallelFor(GetPolygonCount(), "RepairPolygons", [&](int32_t first, int32_t end) {
    const QTV_CornerRepairCheck check(vertices, static_cast<uint32_t>(textureVertices), unsetTexture);
    for (int32_t p = first; p < end; ++p) {
      QTV_Polygon& record = polygons_[p];
      if (!record.corners) {
        // A count without corners (over 999 corners, or no memory): the
        // polygon has no corners to walk.
        record.cornerCount = 0;
        continue;
      }
      // Most polygons need nothing: their corners are only read.
      if (!check.NeedsRepair(record.corners, record.cornerCount)) continue;
      int32_t c = 0;
      while (c < record.cornerCount) {
        QTV_PolygonCorner& corner = record.corners[c];
        if (static_cast<uint32_t>(corner.vertex) >= vertices) {
          record.RemoveCorner(c);
          if (!record.corners) break;
          continue;
        }
        if (corner.textureVertex < 0 || corner.textureVertex >= textureVertices) corner.textureVertex = unsetTexture;
        ++c;
      }
    }
  });
}

void QTV_Mesh::AfterRawBuild() {
  QTV_TRACE("QTV_Mesh::AfterRawBuild", 1);
  // The rebuild's passes are short hand-outs between serial stretches: on
  // many processors, each pass's threads queue on the system's page-table
  // and allocation locks and share the memory bandwidth more than they gain,
  // and idle workers spinning between passes cost processor time of their
  // own. The passes run on at most kRebuildSlots slots, and their workers
  // sleep as soon as their share is done.
  const QTV_CruncherScope scope(kRebuildSlots, true);
  const bool cornersInRange = TakeCornersInRangeNote();
  RemoveCustomPropertiesWithFlags(kRebuildDropsProperties);
  GetOctreeContainer().InvalidateOctree();
  normalsKey_ = octreeKey_ = 0;
  CheckTextureCoordinates();
  CreateDefaultGroupAndMaterial();
  RepairData(cornersInRange);
  QTV_MeshRoot::AfterRawBuild();
  {
    const QTV_CruncherScope rows(kVertexPolygonSlots, true);
    BuildVertexPolygons();
  }
  // The open edges and seams from the vertex-polygon rows; the neighbour
  // rows, which only a few tools walk, are made when first asked for.
  GetLookupsContainer().CalculateOpenEdges();
  BuildVertexNeighborsWhenAsked();
  // All polygon and vertex normals (the smooth copy is made of them when
  // first asked for); then the corner normals the display uses. Every edge
  // smooth needs no clustering (the corner reset overwrites all a clustering
  // writes), and the visible part's polygon and vertex normals are those just
  // computed, so only the corners are worked out again.
  CalculateEveryPolygonNormal();
  CalculateVertexNormals(false);
  SaveSmoothVertexNormalsWhenAsked();
  ResetCornerNormals();
  // The visible lists are built here when stale, and then kept through the
  // notification for the octree.
  GetLookupsContainer().GetVisibleVertexCountForRebuild();
  CalculateDiscontinuousNormals(true);
  // The hard-edge pass above walked the visible vertices in index order.
  NoteNormalsWorkedOut(true);
  CalculateBounds();
  NotifyAfterRawBuild();
  QTV_CornerPoolTable::Compact();
  StopAllBackgroundWork();
  GetGroupContainer().ResolveGroupVertexMaps();
  QTV_UtilityManagerInterface::Get().EnforceMorphAndSelectionSizes(this);
  GetOctreeContainer().BuildOctree();
  NoteOctreeBuilt();
  RefreshMapBindings();
}

// A mesh read without groups or materials gets one of each, "default", on
// every polygon.
void QTV_Mesh::CreateDefaultGroupAndMaterial() {
  const int32_t polygons = GetPolygonCount();
  if (GetGroupCount() == 0) {
    if (auto* group = new QTV_Group2()) {
      group->SetName("%s", QTV_UITextTable::GetText(1122));
      GetGroupList().AddMember(group);
      for (int32_t p = 0; p < polygons; ++p) SetPolygonGroup(p, 0);
    }
  }
  if (GetMaterialListCount() == 0) {
    if (auto* material = new QTV_Material()) {
      material->SetName("%s", QTV_UITextTable::GetText(1122));
      AppendMaterial(material);
      for (int32_t p = 0; p < polygons; ++p) SetPolygonMaterial(p, 0);
    }
  }
}

int32_t QTV_Mesh::GetMaterialCount() { return GetMaterialListCount(); }

QTV_SafePtr<QTV_Material> QTV_Mesh::GetMaterial(int32_t index) { return GetMaterialAt(index); }

void QTV_Mesh::CalculateBounds() {
  QTV_TRACE("QTV_Mesh::CalculateBounds", 1);
  QTV_MeshBounds& bounds = GetBounds();
  bounds = QTV_MeshBounds();
  const int32_t count = GetVertexCount();
  if (count > 0) {
    const float* p = GetBasePositions().GetData();
    float lo[3], hi[3];
    QTV_MeshParallelPointBox(count, "CalculateBounds", [p](int32_t i) { return p + 3 * static_cast<int64_t>(i); }, lo, hi);
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    bounds.diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    for (int k = 0; k < 3; ++k) {
      bounds.minimum[k] = bounds.displayedMinimum[k] = lo[k];
      bounds.maximum[k] = bounds.displayedMaximum[k] = hi[k];
    }
  }
  UpdateMatrices();
  if (count > 0) ComputeBoundingBox(bounds.worldMinimum, bounds.worldMaximum, QTV_TransformMeshContainer::forward, false, bounds.minimum, bounds.maximum);
}

namespace {

inline uint64_t MixBits(uint64_t a) {
  a ^= a >> 33;
  a *= 0xFF51AFD7ED558CCDull;
  a ^= a >> 33;
  a *= 0xC4CEB9FE1A85EC53ull;
  a ^= a >> 33;
  return a;
}

// The sum of each point's share: a point's share depends on its index, its
// three values and the salt alone, so the ranges may be taken in any order.
uint64_t HashPoints(const QTV_VertexMap3D& map, int32_t limit, uint64_t salt) {
  const float* p = map.GetData();
  const int32_t points = p ? std::min(limit, map.GetCount()) : 0;
  std::atomic<uint64_t> total{0};
  QTV_MeshParallelFor(points, "MeshFitKeyPoints", [&](int32_t first, int32_t end) {
    uint64_t sum = 0;
    for (int32_t i = first; i < end; ++i) {
      uint32_t bits[3];
      std::memcpy(bits, p + 3 * static_cast<int64_t>(i), sizeof(bits));
      sum += MixBits(((static_cast<uint64_t>(bits[0]) << 32) | bits[1]) ^
                     MixBits(((static_cast<uint64_t>(static_cast<uint32_t>(i)) << 32) | bits[2]) ^ salt));
    }
    total.fetch_add(sum, std::memory_order_relaxed);
  });
  return MixBits(total.load() ^ salt ^ static_cast<uint64_t>(static_cast<uint32_t>(points)));
}

}  // namespace

uint64_t QTV_Mesh::FitKey(bool displayed, int32_t* hidden) const {
  const int32_t vertices = GetVertexCount();
  const int32_t polygons = GetPolygonCount();
  std::atomic<uint64_t> hides{0};
  std::atomic<int32_t> hiddenCount{0};
  const QTV_MeshFlagsContainer& flags = GetFlagsContainer();
  const int32_t flagged = std::min(polygons, flags.GetPolygonFlagCount());
  QTV_MeshParallelFor(flagged, "MeshFitKeyHides", [&](int32_t first, int32_t end) {
    uint64_t sum = 0;
    int32_t count = 0;
    for (int32_t j = first; j < end; ++j)
      if (flags.GetPolygonFlags(j) & ePolygonFlag_Hidden) {
        sum += MixBits(static_cast<uint64_t>(j) + 0x9E3779B97F4A7C15ull);
        ++count;
      }
    hides.fetch_add(sum, std::memory_order_relaxed);
    hiddenCount.fetch_add(count, std::memory_order_relaxed);
  });
  if (hidden) *hidden = hiddenCount.load();
  uint64_t key = MixBits(hides.load() + 0x632BE59BD9B4E019ull);
  key = MixBits(key ^ (static_cast<uint64_t>(static_cast<uint32_t>(vertices)) << 32 | static_cast<uint32_t>(polygons)));
  key = MixBits(key ^ (static_cast<uint64_t>(static_cast<uint32_t>(GetTextureVertexCount())) << 8));
  if (!displayed) {
    // The octree's layout: the base positions and the depth.
    key = MixBits(key ^ HashPoints(GetBasePositions(), vertices, 0x1000u + static_cast<uint32_t>(GetOctreeContainer().GetMaxDepth())));
    return key | 1u;
  }
  // The normals: the displayed positions they are made from, the smoothing
  // angle of the hard-edge pass and the welds; and the normals themselves,
  // so that normals written since by anyone else are not taken for a pass's.
  const float angle = GetDiscontinuousNormalsContainer().GetMaxSmoothingAngle();
  uint32_t angleBits = 0;
  std::memcpy(&angleBits, &angle, sizeof(angleBits));
  key = MixBits(key ^ (static_cast<uint64_t>(angleBits) << 1) ^ (QTV_WeldMeshContainer::IsWelded() ? 1u : 0u));
  const QTV_VertexMap3D& corners = GetDiscontinuousNormalsContainer().GetCornerNormals();
  key = MixBits(key ^ HashPoints(GetDisplayedPositions(), vertices, 1));
  key = MixBits(key ^ HashPoints(GetVertexNormals(), vertices, 2));
  key = MixBits(key ^ HashPoints(GetPolygonNormals(), polygons, 3));
  key = MixBits(key ^ HashPoints(corners, corners.GetCount(), 4));
  return key | 1u;
}

namespace {
std::atomic<int32_t> g_fitNoteScopes{0};
}  // namespace

QTV_Mesh::FitNoteScope::FitNoteScope() { g_fitNoteScopes.fetch_add(1, std::memory_order_relaxed); }

QTV_Mesh::FitNoteScope::~FitNoteScope() { g_fitNoteScopes.fetch_sub(1, std::memory_order_relaxed); }

bool QTV_Mesh::AreFitNotesMade() { return g_fitNoteScopes.load(std::memory_order_relaxed) > 0; }

void QTV_Mesh::NoteNormalsWorkedOut(bool visibleOnly) {
  if (!AreFitNotesMade()) {
    normalsKey_ = 0;
    return;
  }
  int32_t hidden = 0;
  const uint64_t key = FitKey(true, &hidden);
  // Normals of the visible part are those of a full pass only when every
  // polygon is visible, and the hard-edge pass (which numbers the corner
  // normals in the order it meets the vertices) walked them in index order:
  // the octree's packing reorders the visible lists.
  const bool reordered = GetOctreeContainer().IsBuilt() && !GetDiscontinuousNormalsContainer().IsShared();
  normalsKey_ = visibleOnly && (hidden > 0 || reordered) ? 0 : key;
}

void QTV_Mesh::NoteOctreeBuilt() {
  const QTV_OctreeMeshContainer& octree = GetOctreeContainer();
  octreeKey_ = AreFitNotesMade() && octree.IsBuilt() && GetLookupsContainer().AreVisibleListsValid()
                   ? FitKey(false, nullptr)
                   : 0;
  octreeBuild_ = octree.GetBuildCount();
}

bool QTV_Mesh::AreNormalsCurrent() const {
  if (normalsKey_ == 0) return false;
  const int32_t vertices = GetVertexCount(), polygons = GetPolygonCount();
  if (GetVertexNormals().GetCount() != vertices || GetPolygonNormals().GetCount() != polygons) return false;
  return FitKey(true, nullptr) == normalsKey_;
}

bool QTV_Mesh::IsOctreeLayoutCurrent() const {
  const QTV_OctreeMeshContainer& octree = GetOctreeContainer();
  if (octreeKey_ == 0 || !octree.IsBuilt() || octree.GetBuildCount() != octreeBuild_ ||
      !GetLookupsContainer().AreVisibleListsValid())
    return false;
  return FitKey(false, nullptr) == octreeKey_;
}

void QTV_Mesh::SetupAfterLoad() {
  QTV_TRACE("QTV_Mesh::SetupAfterLoad", 1);
  GetMorphContainer().InvalidateResolvedMorphs();
  // The mirror partners are not worked out here: they are stale from now on,
  // and the symmetry manager calculates them when they are first asked for
  // (every reader of the partners asks it first). The end of a scene load
  // marks them stale again anyway.
  QTV_SymmetryManagerInterface::Get().InvalidateSymmetry(this);
}

float* QTV_Mesh::GetCurrentDeltas() {
  QTV_MeshMorphContainer& morphs = GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  if (!morph) return nullptr;
  morphs.BeginUsingMorph(morph);
  return morph->GetPointerToExpandedArray();
}

void QTV_Mesh::FinishDeformation() {
  QTV_MeshMorphContainer& morphs = GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  if (!morph) return;
  GetCalculateNormalsContainer().CalculateHotVertexNormals();
  if (QTV_WeldMeshContainer::IsWelded())
    GetWeldContainer().CopyPositionsToMergedVertices(morphs.GetDeformationBuffer());
  morphs.MarkMorphChanged(morph);
}

void QTV_Mesh::ClearFixedAssetMark() {
  SetCustomPropertyBool("isFixedAsset", false);
  AfterRawBuild();
}

void QTV_Mesh::CompactCornerPools() { QTV_CornerPoolTable::Compact(); }

void QTV_Mesh::BuildUnitQuad(float x, float y, bool reference) {
  const float positions[4][3] = {{x - 0.5f, y - 0.5f, 0.0f}, {x + 0.5f, y - 0.5f, 0.0f},
                                 {x + 0.5f, y + 0.5f, 0.0f}, {x - 0.5f, y + 0.5f, 0.0f}};
  const float uvs[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  SetCounts(4, 4, 1);
  if (reference) ReferenceObject = true;
  for (int32_t v = 0; v < 4; ++v) {
    for (int k = 0; k < 3; ++k) GetBasePositions()[v][k] = positions[v][k];
    for (int k = 0; k < 2; ++k) GetTextureVertices()[v][k] = uvs[v][k];
  }
  if (auto* material = new QTV_Material()) {
    material->SetName("%s", "Material");
    AppendMaterial(material);
  }
  SetPolygonMaterial(0, 0);
  SetPolygonCornerCount(0, 4);
  for (int32_t c = 0; c < 4; ++c) {
    SetPolygonCornerVertex(0, c, c);
    SetPolygonCornerTextureVertex(0, c, c);
  }
  AfterRawBuild();
  CalculateNormals(false);
}

void QTV_Mesh::UpdateOwnerIDs() {
  const int32_t id = static_cast<int32_t>(GetID());
  for (auto queue = GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front())
    static_cast<QTV_Morph*>(queue)->owningMeshID = id;
  QTV_SelectionManagerInterface::Get().UpdateSelectionOwnerIDs(this);
}

// ---------------------------------------------------------------------------
// Queries

bool QTV_Mesh::CopyVertexPositions(float* buffer, int32_t count) const {
  if (count != GetVertexCount() || !buffer) return false;
  if (count > 0) std::memcpy(buffer, GetDisplayedPositions().GetData(), static_cast<size_t>(count) * 3 * sizeof(float));
  return true;
}

void QTV_Mesh::GetVertexInView(int32_t vertex, float out[3], const float* viewMatrix) const {
  CarryByMatrix(viewMatrix, GetDisplayedPositions()[vertex], out);
}

void QTV_Mesh::GetPolygonViewBounds(int32_t polygon, float minimum[3], float maximum[3], const float* viewMatrix) const {
  bool first = true;
  for (int k = 0; k < 3; ++k) minimum[k] = maximum[k] = 0.0f;
  const int32_t corners = polygons_[polygon].corners ? polygons_[polygon].cornerCount : 0;
  const uint32_t vertices = static_cast<uint32_t>(GetVertexCount());
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t v = GetPolygonCornerVertex(polygon, c);
    if (static_cast<uint32_t>(v) >= vertices) continue;
    float p[3];
    CarryByMatrix(viewMatrix, GetDisplayedPositions()[v], p);
    for (int k = 0; k < 3; ++k) {
      if (first || p[k] < minimum[k]) minimum[k] = p[k];
      if (first || p[k] > maximum[k]) maximum[k] = p[k];
    }
    first = false;
  }
}

void QTV_Mesh::GetPolygonUVBounds(int32_t polygon, float minimum[2], float maximum[2]) const {
  bool first = true;
  const int32_t corners = polygons_[polygon].corners ? polygons_[polygon].cornerCount : 0;
  const uint32_t textureVertices = static_cast<uint32_t>(GetTextureVertexCount());
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t t = GetPolygonCornerTextureVertex(polygon, c);
    if (static_cast<uint32_t>(t) >= textureVertices) continue;
    const float* uv = GetTextureVertices()[t];
    for (int k = 0; k < 2; ++k) {
      if (first || uv[k] < minimum[k]) minimum[k] = uv[k];
      if (first || uv[k] > maximum[k]) maximum[k] = uv[k];
    }
    first = false;
  }
}
