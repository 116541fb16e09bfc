// The polygon culler: the culling manager's worker for the Backface, Per
// Vertex and Per Polygon methods. A run decides one state byte per vertex in
// each mesh's lookups container (255 undecided, 1 visible, 0 hidden) for the
// viewport that was current at Start, on the thread "ThreadFuncForBackface"
// or "ThreadFuncForPerVertex". The per-vertex run first builds the screen
// grid that the manager's on-demand queries share; the grid stays until
// ClearResult or the next Start. Readers wait on a grid-ready flag that
// Start lowers before the worker starts and the worker raises when its build
// has ended.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "culling/QTV_CullingGrid.h"
#include "managers/QTV_CullingManager.h"
#include "threads/QTV_Workhorse.h"

class QTV_Mesh;
class QTV_Viewport;

class QTV_PolygonCuller : public QTV_Workhorse, public QTV_PolygonCullerInterface, public QTV_CullingGridAbort {
 public:
  QTV_PolygonCuller();
  ~QTV_PolygonCuller() override;

  // Workhorse slots: the culler is stopped, never paused.
  bool CanBePaused() override { return false; }

  // ---- What the culling manager drives ----
  void Start(int32_t method) override;
  void ClearResult() override;
  bool IsValidForCurrentViewport() override;
  void WaitForGrid() override;
  void RequestStop(bool wait) override { QTV_Workhorse::RequestStop(wait); }
  void LockCache() override { resultLock_.lock(); }
  void UnlockCache() override { resultLock_.unlock(); }
  // Waits for the grid; hidden outside -1..1 in x or y and outside the grid.
  bool IsPointOccluded(QTV_CullingMesh& mesh, int32_t vertex, const float position[3]) override;
  void GetViewDirection(float direction[3]) override;

  // Every vertex state of every object to 255 and the grid sized for the
  // scene; nothing without a current viewport.
  void PreparePolygonsForCulling();
  int32_t GetGridSize() const { return grid_.GetSize(); }
  int32_t GetMethod() const { return method_; }

  // The grid build's stop test (per candidate polygon).
  bool ShouldAbortGrid() override;

 private:
  struct Run {
    QTV_Mesh* mesh;
    bool symmetry;
  };
  static int ThreadFuncForBackface(void* culler);
  static int ThreadFuncForPerVertex(void* culler);
  void CollectMeshes();
  void BuildGrid();
  void SetGridReady();
  // Walks the vertices inside the view cube and decides the undecided ones.
  void DecideVertices(bool backface);
  bool IsBackfacing(QTV_Mesh& mesh, int32_t vertex) const;
  void ResetStates();

  int32_t method_ = 0;
  bool resultValid_ = false;
  QTV_Viewport* viewport_ = nullptr;
  float viewProjection_[16];
  float viewDirection_[3] = {0.0f, 0.0f, 1.0f};
  std::vector<Run> meshes_;
  std::vector<QTV_CullingPolygons> sets_;  // parallel to meshes_
  QTV_CullingGrid grid_;

  std::recursive_mutex resultLock_;
  std::shared_mutex gridLock_;  // exclusive while built or released, shared while read
  std::mutex readyLock_;
  std::condition_variable readyChanged_;
  bool gridReady_ = true;
};
