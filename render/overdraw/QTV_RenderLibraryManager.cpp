/*
 * Passes the overdraw calls on to the one worker it owns, and adds its own cleanup after the base
 * class has done its part.
 */
#include "overdraw/QTV_RenderLibraryManager.h"

#include "managers/QTV_Managers.h"
#include "rasterizer/QTV_AffectedCells.h"
#include "stencil/QTV_StrokeStencil.h"
#include "strokes/QTV_AffectedList.h"

void QTV_RenderLibraryManager::StopBackgroundWork() {
  QTV_RenderManagerInterface::StopBackgroundWork();
  StopOverdrawWorker();
}

void QTV_RenderLibraryManager::ReleaseSharedBuffers() {
  QTV_RenderManagerInterface::ReleaseSharedBuffers();
  QTV_AffectedList::Release();
  QTV_ReleaseTouchedCells();
}

void QTV_RenderLibraryManager::StartOverdrawWorker() { overdrawWorker_.Start(); }
// Waits for the thread, so StopBackgroundWork also returns only after the pass has ended.
void QTV_RenderLibraryManager::StopOverdrawWorker() { overdrawWorker_.Stop(true); }
void QTV_RenderLibraryManager::WaitUntilOverdrawProcessed(QTV_ImageMap* buffer) {
  overdrawWorker_.WaitUntilFullyProcessed(buffer);
}
uint32_t QTV_RenderLibraryManager::GetOverdrawWorkerThreadId() { return overdrawWorker_.GetThreadId(); }

QTV_StrokeStencil* QTV_RenderLibraryManager::CreateStencilProjection() {
  // The caller owns the record and gives it back through DestroyStencilProjection, which accepts
  // null.
  auto* record = new QTV_StrokeStencil();
  InitStencilProjection(*record);
  return record;
}
void QTV_RenderLibraryManager::DestroyStencilProjection(QTV_StrokeStencil* projection) { delete projection; }
