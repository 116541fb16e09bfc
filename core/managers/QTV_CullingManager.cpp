/*
 * Decides which hidden-surface method applies, keeps the matching worker's result fresh and turns
 * it into visibility answers. The user's choice passes through the current tool to become the
 * effective method, and that code selects the polygon culler, the stencil map or no worker.
 * Starting is separate from querying: vertex queries wait for the polygon culler but do not start
 * it, while the stencil query finishes outstanding work first. Vertex results are cached in the
 * mesh under the culler's lock, and the stencil map is shared program-wide.
 */
#include "managers/QTV_CullingManager.h"

#include <cfloat>
#include <cstring>

#include "events/QTV_Events.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

// Owned here but reached from outside the manager too, through the getter and the pause class, so
// users test it for null. It stays null until Initialize obtains a map.
QTV_StencilMapInterface* g_stencilMap = nullptr;

// Names by code; "PerPixelHard" (6) is a preset name that SetMethod stores as 5.
constexpr const char* kMethodNames[] = {"None",      "Backface",   "SmartCulling", "PerVertex",
                                        "PerPolygon", "PerPixel", "PerPixelHard"};

// None and Smart need no worker and Per Pixel uses the stencil map, so these three are the methods
// that depend on the polygon culler.
bool UsesPolygonCuller(int32_t method) {
  return method == QTV_CULL_BACKFACE || method == QTV_CULL_PER_VERTEX || method == QTV_CULL_PER_POLYGON;
}

// Holds the visibility cache lock for a scope, so that the early returns in GetVertexVisibility
// release it too. The culler must not be null and must outlive the lock.
class CacheLock {
 public:
  explicit CacheLock(QTV_PolygonCullerInterface* culler) : culler_(culler) { culler_->LockCache(); }
  ~CacheLock() { culler_->UnlockCache(); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  QTV_PolygonCullerInterface* culler_;
};

// The same scope rule for the stencil map; the pointer is used unchecked, so test it first.
class StencilMapLock {
 public:
  explicit StencilMapLock(QTV_StencilMapInterface* map) : map_(map) { map_->Lock(); }
  ~StencilMapLock() { map_->Unlock(); }
  StencilMapLock(const StencilMapLock&) = delete;
  StencilMapLock& operator=(const StencilMapLock&) = delete;

 private:
  QTV_StencilMapInterface* map_;
};

}  // namespace

QTV_StencilMapInterface* QTV_GetPerPixelCullingStencilMap() { return g_stencilMap; }

// ---------------------------------------------------------------------------
// Construction

QTV_CullingManager::QTV_CullingManager() = default;

QTV_CullingManager::~QTV_CullingManager() {
  delete polygonCuller_;
  polygonCuller_ = nullptr;
  // The projection goes back to the render manager that made it instead of being deleted here, so
  // that manager must still exist at this point.
  if (stencilProjection_) QTV_RenderManagerInterface::Get().DestroyStencilProjection(stencilProjection_);
  stencilProjection_ = nullptr;
  delete g_stencilMap;
  g_stencilMap = nullptr;
}

// The workers are asked for here rather than in the constructor: the render
// manager comes later in the registry, so it exists only once all are built.
void QTV_CullingManager::Initialize() {
  QTV_TRACE("QTV_CullingManager::Initialize", 1);
  QTV_Manager::Initialize();
  QTV_RenderManagerInterface& render = QTV_RenderManagerInterface::Get();
  // A null answer keeps the present map. On a repeated call a new map replaces the old one,
  // whereas the culler and projection are made just once.
  if (QTV_StencilMapInterface* map = render.CreateStencilMap()) {
    delete g_stencilMap;  // one map for the whole program
    g_stencilMap = map;
  }
  if (!polygonCuller_) polygonCuller_ = render.CreatePolygonCuller();
  if (!stencilProjection_) stencilProjection_ = render.CreateStencilProjection();
}

// ---------------------------------------------------------------------------
// Method names

int32_t QTV_CullingManager::GetMethodCode(const char* name) {
  if (!name) return -1;
  // Case is ignored: "perpixel" gives 5 and "PERPIXELHARD" gives 6, which SetMethod then stores as
  // 5.
  for (int32_t code = 0; code <= QTV_CULL_PER_PIXEL_HARD; ++code)
    if (StrCmpNoCase(kMethodNames[code], name) == 0) return code;
  return -1;
}

const char* QTV_CullingManager::GetMethodName(int32_t method) {
  return method >= 0 && method <= QTV_CULL_PER_PIXEL_HARD ? kMethodNames[method] : nullptr;
}

// ---------------------------------------------------------------------------
// Settings

void QTV_CullingManager::SetMethod(int32_t method) {
  QTV_TRACE("QTV_CullingManager::SetMethod", 1);
  // Old results are dropped even when the same method is set again.
  if (g_stencilMap) g_stencilMap->InvalidateAll();
  if (polygonCuller_) polygonCuller_->ClearResult();
  // Codes outside the table fall back to the default rather than reaching the workers.
  if (method == QTV_CULL_PER_PIXEL_HARD) method = QTV_CULL_PER_PIXEL;
  // Code 6 has already become 5 and passes; 9 or -1 becomes Smart (2).
  if (method < QTV_CULL_NONE || method > QTV_CULL_PER_PIXEL) method = QTV_CULL_SMART;
  chosenMethod_ = method;
  // Set before the tool is asked, so the choice stands when the tool gives no answer.
  // UpdateEffectiveMethod therefore sees a change here only if the tool overrides the choice.
  effectiveMethod_ = method;
  UpdateEffectiveMethod();
  QTV_VertexWeightManagerInterface::Get().InvalidateAllWeights();
}

void QTV_CullingManager::SetPrecision(float value) {
  QTV_TRACE("QTV_CullingManager::SetPrecision", 1);
  if (!(value >= 0.0f)) value = 0.0f;  // NaN too
  if (value > 1.0f) value = 1.0f;
  precision_ = value;
  if (g_stencilMap) g_stencilMap->InvalidateAll();
  UpdateEffectiveMethod();
  // Waiting applies to the polygon methods; for Per Pixel this returns once processing has been
  // started.
  StartForEffectiveMethod(true);
}

void QTV_CullingManager::Reset() {
  if (g_stencilMap) g_stencilMap->InvalidateAll();
  if (polygonCuller_) polygonCuller_->ClearResult();
}

// ---------------------------------------------------------------------------
// Running culling

void QTV_CullingManager::UpdateEffectiveMethod() {
  const int32_t before = effectiveMethod_;
  int32_t method = effectiveMethod_;
  // The tool sees the chosen method and may replace the effective one. A false answer or a code
  // out of range leaves the effective method as it was, with no fallback to Smart.
  if (QTV_ToolManagerInterface::Get().GetCurrentToolCullingMethod(chosenMethod_, method)) {
    if (method == QTV_CULL_PER_PIXEL_HARD) method = QTV_CULL_PER_PIXEL;
    if (method >= QTV_CULL_NONE && method <= QTV_CULL_PER_PIXEL) effectiveMethod_ = method;
  }
  if (effectiveMethod_ != before) {
    // Either worker may still be busy for the previous method, so both are stopped, and only on a
    // real change.
    StopBackgroundWork();
    QTV_PostEvent(eEventRebuildToolPage);
  }
}

// The shared start rule: a valid result is reused; only stale work is started.
void QTV_CullingManager::StartForEffectiveMethod(bool wait) {
  const int32_t method = effectiveMethod_;
  if (method == QTV_CULL_PER_PIXEL) {
    if (g_stencilMap && !g_stencilMap->IsAllDataValid()) g_stencilMap->StartProcessing();
    return;
  }
  if (!UsesPolygonCuller(method) || !polygonCuller_) return;
  if (!polygonCuller_->IsValidForCurrentViewport()) polygonCuller_->Start(method);
  if (wait) polygonCuller_->WaitForGrid();
}

void QTV_CullingManager::StartCullingIfNeeded(bool wait) {
  QTV_TRACE("QTV_CullingManager::StartCullingIfNeeded", 2);
  UpdateEffectiveMethod();
  StartForEffectiveMethod(wait);
}

void QTV_CullingManager::FinishCullingIfNecessary() {
  QTV_TRACE("QTV_CullingManager::FinishCullingIfNecessary", 2);
  // Uses the method as last settled; the tool is asked again only on the path that ends in
  // StartCullingIfNeeded.
  const int32_t method = effectiveMethod_;
  if (method == QTV_CULL_NONE || method == QTV_CULL_SMART) return;
  if (method == QTV_CULL_PER_PIXEL) {
    if (g_stencilMap) g_stencilMap->FinishWorkIfNecessary();
    return;
  }
  if (!polygonCuller_) return;
  if (polygonCuller_->IsValidForCurrentViewport()) {
    polygonCuller_->WaitForGrid();
    return;
  }
  StartCullingIfNeeded(true);
}

void QTV_CullingManager::StopBackgroundWork() {
  QTV_TRACE("QTV_CullingManager::StopBackgroundWork", 1);
  if (polygonCuller_) {
    // The result is cleared as well as the worker stopped, so the next start finds it stale and
    // computes it afresh.
    polygonCuller_->ClearResult();
    polygonCuller_->RequestStop(true);
  }
  if (g_stencilMap) {
    g_stencilMap->InvalidateAll();
    g_stencilMap->RequestStop(true);
  }
}

// ---------------------------------------------------------------------------
// Queries

bool QTV_CullingManager::IsResultReady(bool askWorker) {
  const int32_t method = effectiveMethod_;
  if (method == QTV_CULL_NONE || method == QTV_CULL_SMART) return true;
  if (method == QTV_CULL_PER_PIXEL) {
    if (!g_stencilMap) return true;  // nothing to wait for
    // The flag picks the question: whether the map sees work to do, or whether all its data is
    // valid now.
    return askWorker ? !g_stencilMap->NeedsProcessing() : g_stencilMap->IsAllDataValid();
  }
  return polygonCuller_ && polygonCuller_->IsValidForCurrentViewport();
}

bool QTV_CullingManager::IsPerPixelStencilPending() {
  if (!g_stencilMap) return false;
  // A running worker counts as pending even if all data is already valid.
  return g_stencilMap->IsRunning() || !g_stencilMap->IsAllDataValid();
}

// Needs a non-null culler and the cache lock held, as GetVertexVisibility arranges. A negative
// entry is computed once and then reused; a mesh without a cache counts as visible.
int8_t QTV_CullingManager::PerVertexEntry(QTV_CullingMesh& mesh, int32_t vertex) {
  int8_t* cache = mesh.GetVisibilityCache();
  if (!cache) return 1;
  if (cache[vertex] < 0) {
    float position[3] = {0, 0, 0};
    mesh.GetVertexInView(vertex, position);
    cache[vertex] = polygonCuller_->IsPointOccluded(mesh, vertex, position) ? 0 : 1;
  }
  return cache[vertex];
}

float QTV_CullingManager::GetVertexVisibility(QTV_CullingMesh& mesh, int32_t vertex) {
  const int32_t method = effectiveMethod_;
  if (method == QTV_CULL_NONE || method == QTV_CULL_SMART || method == QTV_CULL_PER_PIXEL) return 1.0f;
  // Without a culler nothing was ever computed: every vertex stays paintable.
  if (!UsesPolygonCuller(method) || !polygonCuller_) return UsesPolygonCuller(method) ? 1.0f : 0.0f;

  const int32_t v = mesh.GetPartnerVertex(vertex);
  // Wait before locking: the worker takes the same lock to write the caches, so waiting with it
  // held could block both.
  polygonCuller_->WaitForGrid();
  CacheLock lock(polygonCuller_);
  int8_t* cache = mesh.GetVisibilityCache();
  if (!cache) return 1.0f;

  switch (method) {
    case QTV_CULL_PER_VERTEX:
      return PerVertexEntry(mesh, v);
    // One polygon facing along the view direction is enough. With direction (0, 0, 1) and normals
    // (0, 0, -1) and (0, 0.6, 0.8), the products are -1 and 0.8, so the entry is 1. A vertex
    // without polygons gets 0.
    case QTV_CULL_BACKFACE: {
      if (cache[v] < 0) {
        float direction[3] = {0, 0, 0};
        polygonCuller_->GetViewDirection(direction);
        int8_t entry = 0;
        const int32_t count = mesh.GetVertexPolygonCount(v);
        for (int32_t i = 0; i < count && !entry; ++i) {
          float n[3] = {0, 0, 0};
          mesh.GetPolygonNormal(mesh.GetVertexPolygon(v, i), n);
          if (direction[0] * n[0] + direction[1] * n[1] + direction[2] * n[2] > 0.0f) entry = 1;
        }
        cache[v] = entry;
      }
      return cache[v];
    }
    // Stricter than Per Vertex: one hidden corner in any adjoining polygon hides the vertex.
    // Corner entries 1, 1, 0, 1 give 0 even if the vertex itself is visible. Neighbours' cache
    // entries are filled on the way.
    case QTV_CULL_PER_POLYGON: {
      const int32_t count = mesh.GetVertexPolygonCount(v);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t polygon = mesh.GetVertexPolygon(v, i);
        const int32_t corners = mesh.GetPolygonCornerCount(polygon);
        for (int32_t c = 0; c < corners; ++c)
          if (PerVertexEntry(mesh, mesh.GetPolygonCorner(polygon, c)) == 0) return 0.0f;
      }
      return cache[v];
    }
    default:
      return 0.0f;
  }
}

bool QTV_CullingManager::IsVertexHidden(QTV_CullingMesh& mesh, int32_t vertex) {
  // Zero and negative entries both fall below the threshold, so an uncomputed vertex counts as
  // hidden.
  return GetVertexVisibility(mesh, vertex) < FLT_EPSILON;
}

QTV_ImageMap* QTV_CullingManager::GetPerPixelCullingStencil(QTV_ImageMap* map) {
  // Runs before the lock is taken; validity is then tested again under it, because finishing does
  // not guarantee valid data.
  FinishCullingIfNecessary();
  if (!g_stencilMap || !map) return nullptr;
  StencilMapLock lock(g_stencilMap);
  if (!g_stencilMap->IsAllDataValid()) return nullptr;
  return g_stencilMap->FindValidStencilImage(map);
}

// ---------------------------------------------------------------------------

QTV_StencilWorkPause::QTV_StencilWorkPause(bool pause) : paused_(pause && g_stencilMap) {
  // The flag records a pause really made, so the destructor resumes nothing it did not pause.
  if (paused_) g_stencilMap->PauseAndWait();
}

QTV_StencilWorkPause::~QTV_StencilWorkPause() {
  // The map is tested again because the manager may have deleted it during the pause.
  if (paused_ && g_stencilMap) g_stencilMap->Resume();
}
