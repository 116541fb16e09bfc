// The render manager's background share: owns the overdraw worker and answers
// the render manager's overdraw operations with it, and makes the culling
// manager's stroke stencil record. QTV_RenderManager (renderer) derives from it.
#pragma once

#include <cstdint>

#include "managers/QTV_RenderManagerInterface.h"
#include "overdraw/QTV_OverdrawBufferWorkhorse.h"

class QTV_RenderLibraryManager : public QTV_RenderManagerInterface {
 public:
  QTV_RenderLibraryManager() = default;
  ~QTV_RenderLibraryManager() override = default;

  void StopBackgroundWork() override;
  // Frees the affected-point list and the touched-cell grid (the engine's destruction).
  void ReleaseSharedBuffers() override;

  void StartOverdrawWorker() override;
  void StopOverdrawWorker() override;
  void WaitUntilOverdrawProcessed(QTV_ImageMap* buffer) override;
  uint32_t GetOverdrawWorkerThreadId() override;

  // The stroke stencil record of the culling manager, set up as a fresh
  // projection (InitStencilProjection).
  QTV_StrokeStencil* CreateStencilProjection() override;
  void DestroyStencilProjection(QTV_StrokeStencil* projection) override;

  QTV_OverdrawBufferWorkhorse& GetOverdrawWorker() { return overdrawWorker_; }

 private:
  QTV_OverdrawBufferWorkhorse overdrawWorker_;
};
