// The per-texel culling stencils: one byte per texel of every paint-target
// map, how visible that texel is in the current viewport (0 hidden, 255
// fully visible). PerPixelCullingStencilMap is the culling manager's stencil
// worker; it keeps one QTV_PerPixelCullingStencil per map and recomputes the
// stale ones on its thread. The depth that a run tests against is a
// software depth pass of the current camera made once per run; without it
// the stencils stay stale.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "managers/QTV_CullingManager.h"
#include "maps/QTV_ImageMapBufferWorkhorse.h"
#include "maps/QTV_ParallelData.h"

class QTV_Viewport;

class QTV_PerPixelCullingStencil : public QTV_ParallelData_ImageMap {
 public:
  using QTV_ParallelData_ImageMap::QTV_ParallelData_ImageMap;
  // The whole pass; false when nothing was computed or the pass was stopped.
  bool Process() override;
};

class PerPixelCullingStencilMap : public QTV_ParallelData_ImageMap_Workhorse<QTV_PerPixelCullingStencil>,
                                  public QTV_StencilMapInterface {
 public:
  ~PerPixelCullingStencilMap() override { Retire(); }

  bool CanBePaused() override { return false; }
  QTV_PerPixelCullingStencil* GetStencil(QTV_ImageMap* map, bool create) { return GetData(map, create); }

  // ---- What the culling manager drives ----
  void InvalidateAll() override { InvalidateAllData(); }
  bool IsAllDataValid() override { return QTV_ParallelDataWorkhorse::IsAllDataValid(); }
  bool NeedsProcessing() override { return IsWorkPending(); }
  void StartProcessing() override;
  void FinishWorkIfNecessary() override { QTV_Workhorse::FinishWorkIfNecessary(); }
  void RequestStop(bool wait) override { QTV_Workhorse::RequestStop(wait); }
  bool IsRunning() override { return QTV_Workhorse::IsRunning(); }
  void PauseAndWait() override { QTV_Workhorse::PauseAndWait(); }
  void Resume() override { QTV_Workhorse::Resume(); }
  void Lock() override { ThreadLocker::Lock(); }
  void Unlock() override { ThreadLocker::Unlock(); }
  QTV_ImageMap* FindValidStencilImage(QTV_ImageMap* map) override;

  // The run's depth of the current camera ((1 - z) / 2 per pixel), made on
  // first use; false when no software depth can be had.
  bool GetRunDepth(const float** depth, int32_t* width, int32_t* height);
  // Tests hand in a depth buffer instead of the software pass.
  void SetDepthForTesting(std::vector<float> depth, int32_t width, int32_t height);

 private:
  std::mutex depthLock_;
  bool depthMade_ = false;
  bool depthGiven_ = false;
  std::vector<float> depth_;
  int32_t depthWidth_ = 0;
  int32_t depthHeight_ = 0;
};
