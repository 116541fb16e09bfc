// The culling manager: hidden-surface removal for strokes, selections and
// deformations. It keeps the method the user chose and the precision, derives
// the method in force from the current tool, drives the two visibility
// workers and answers the brushes' visibility queries.
//
// The workers (the polygon culler and the per-pixel stencil map), the mesh,
// the tools and the stroke projection belong to higher libraries. The mesh
// and the workers meet the manager through the small interfaces below; the
// render manager makes the workers and the projection, the tool manager
// answers the current tool's method. Without workers the manager culls
// nothing and answers every vertex visible.
//
// The manager has no thread. Settings run on the interface thread; the
// queries may run on brush worker threads and rely on the workers' own locks.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ImageMap;
struct QTV_StrokeStencil;

// Hidden-surface-removal method codes (the values tool presets store).
enum QTV_CullingMethod : int32_t {
  QTV_CULL_NONE = 0,
  QTV_CULL_BACKFACE = 1,
  QTV_CULL_SMART = 2,       // handled by the tools; every vertex is visible here
  QTV_CULL_PER_VERTEX = 3,
  QTV_CULL_PER_POLYGON = 4,
  QTV_CULL_PER_PIXEL = 5,
  QTV_CULL_PER_PIXEL_HARD = 6,  // a preset name only: stored as QTV_CULL_PER_PIXEL
};

// What the vertex query reads of a mesh.
class QTV_CullingMesh {
 public:
  virtual ~QTV_CullingMesh() = default;
  // The symmetry partner in the current direction; the vertex itself when symmetry is off.
  virtual int32_t GetPartnerVertex(int32_t vertex) = 0;
  // One signed byte per vertex: negative while not computed, 0 hidden, 1 visible.
  virtual int8_t* GetVisibilityCache() = 0;
  virtual int32_t GetVertexPolygonCount(int32_t vertex) = 0;
  virtual int32_t GetVertexPolygon(int32_t vertex, int32_t index) = 0;
  virtual int32_t GetPolygonCornerCount(int32_t polygon) = 0;
  virtual int32_t GetPolygonCorner(int32_t polygon, int32_t index) = 0;
  virtual void GetPolygonNormal(int32_t polygon, float normal[3]) = 0;
  // The vertex position in normalised view coordinates.
  virtual void GetVertexInView(int32_t vertex, float position[3]) = 0;
  // The mesh's object id, so that its own polygons do not hide its vertices; 0 unknown.
  virtual uint32_t GetMeshID() { return 0; }
};

// The polygon culler worker (methods Backface, Per Vertex, Per Polygon).
class QTV_PolygonCullerInterface {
 public:
  virtual ~QTV_PolygonCullerInterface() = default;
  virtual void ClearResult() = 0;
  virtual bool IsValidForCurrentViewport() = 0;
  virtual void Start(int32_t method) = 0;
  virtual void WaitForGrid() = 0;
  virtual void RequestStop(bool wait) = 0;
  // Guards the meshes' visibility caches; the worker holds it while it writes them.
  virtual void LockCache() = 0;
  virtual void UnlockCache() = 0;
  // True when the point is hidden by the scene or lies outside -1..1 in x or y.
  virtual bool IsPointOccluded(QTV_CullingMesh& mesh, int32_t vertex, const float position[3]) = 0;
  // The current viewport's view direction.
  virtual void GetViewDirection(float direction[3]) = 0;
};

// The per-pixel culling stencil map (method Per Pixel): one stencil per image map.
class QTV_StencilMapInterface {
 public:
  virtual ~QTV_StencilMapInterface() = default;
  virtual void InvalidateAll() = 0;
  virtual bool IsAllDataValid() = 0;
  virtual bool NeedsProcessing() = 0;
  virtual void StartProcessing() = 0;
  virtual void FinishWorkIfNecessary() = 0;
  virtual void RequestStop(bool wait) = 0;
  virtual bool IsRunning() = 0;
  virtual void PauseAndWait() = 0;
  virtual void Resume() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Under the lock: the stencil image of `map` when its stencil exists and is
  // valid (never created here); null otherwise.
  virtual QTV_ImageMap* FindValidStencilImage(QTV_ImageMap* map) = 0;
};

// The per-pixel culling stencil map of the program: made by the culling manager's set-up.
QTV_StencilMapInterface* QTV_GetPerPixelCullingStencilMap();

class QTV_CullingManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_CullingManager& Get() { return QTV_Managers::Get<QTV_CullingManager>(QTV_Managers::eCulling); }

  QTV_CullingManager();
  ~QTV_CullingManager() override;

  // Has the render manager make the stencil map, the polygon culler and the stroke projection.
  void Initialize() override;
  void StopBackgroundWork() override;
  bool IsViewDependent() override { return true; }

  // Method names as the tool presets and the "SetCullingMethod_" actions spell
  // them; -1 for an unknown name, null for an unknown code.
  static int32_t GetMethodCode(const char* name);
  static const char* GetMethodName(int32_t method);

  int32_t GetChosenMethod() const { return chosenMethod_; }
  int32_t GetEffectiveMethod() const { return effectiveMethod_; }
  bool IsCullingOn() const { return effectiveMethod_ != QTV_CULL_NONE; }
  float GetPrecision() const { return precision_; }
  QTV_StrokeStencil* GetStencilProjection() const { return stencilProjection_; }
  QTV_PolygonCullerInterface* GetPolygonCuller() const { return polygonCuller_; }

  // Stores the method (6 as 5) as chosen and effective method, then lets the current tool decide.
  void SetMethod(int32_t method);
  // Stores the value clamped to 0..1 and restarts culling.
  void SetPrecision(float value);
  // Invalidates every stencil and the culler's result (symmetry or viewport changes).
  void Reset();

  // The effective method becomes the current tool's answer; a change stops the
  // workers and posts the interface refresh event 3005.
  void UpdateEffectiveMethod();
  void StartCullingIfNeeded(bool wait);
  void FinishCullingIfNecessary();

  bool IsResultReady(bool askWorker);
  bool IsPerPixelStencilPending();
  // 1 visible, 0 hidden (a negative value: not computed yet, counts as hidden).
  float GetVertexVisibility(QTV_CullingMesh& mesh, int32_t vertex);
  bool IsVertexHidden(QTV_CullingMesh& mesh, int32_t vertex);
  QTV_ImageMap* GetPerPixelCullingStencil(QTV_ImageMap* map);

 private:
  void StartForEffectiveMethod(bool wait);
  // Fills the cache entry of a vertex by the Per Vertex rule when it is not computed.
  int8_t PerVertexEntry(QTV_CullingMesh& mesh, int32_t vertex);

  QTV_PolygonCullerInterface* polygonCuller_ = nullptr;
  QTV_StrokeStencil* stencilProjection_ = nullptr;
  int32_t chosenMethod_ = QTV_CULL_SMART;
  int32_t effectiveMethod_ = QTV_CULL_SMART;
  float precision_ = 0.5f;
};

// Pauses the stencil map's worker for its lifetime when constructed with true.
class QTV_StencilWorkPause {
 public:
  explicit QTV_StencilWorkPause(bool pause);
  ~QTV_StencilWorkPause();
  QTV_StencilWorkPause(const QTV_StencilWorkPause&) = delete;
  QTV_StencilWorkPause& operator=(const QTV_StencilWorkPause&) = delete;

 private:
  bool paused_;
};
