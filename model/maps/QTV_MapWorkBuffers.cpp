// The map manager's work buffers: private copies of the maps a paint stroke
// can change, kept by the work-buffer worker.
#include "maps/QTV_ImageMapBufferWorkhorse.h"
#include "maps/QTV_MapManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "base/QTV_Errors.h"

void QTV_MapManager::MapBufferWorkerDeleter::operator()(QTV_ImageMapBufferWorkhorse* worker) const { delete worker; }

QTV_ImageMapBufferWorkhorse& QTV_MapManager::GetMapBufferWorker() {
  std::call_once(mapBufferWorkerOnce_, [this] {
    mapBufferWorker_.reset(new QTV_ImageMapBufferWorkhorse);
    if (!mapBufferWorker_) QTV_ThrowError("Cannot create the map work-buffer worker");
    mapBufferWorker_->SetMapManager(this);
  });
  return *mapBufferWorker_;
}

QTV_ImageMap* QTV_MapManager::GetMapBuffer(QTV_ImageMap* map, bool onlyIfReady) {
  if (!map) return nullptr;
  QTV_ImageMapBufferWorkhorse& worker = GetMapBufferWorker();
  worker.FinishWorkIfNecessary();
  ThreadLockerGuard guard(&worker);
  QTV_ImageMapBuffer* item = worker.GetData(map, false);
  if (!item) {
    if (onlyIfReady) return nullptr;
    item = worker.GetData(map, true);
    if (!item) return nullptr;
    ThreadLockerGuard itemGuard(item);
    item->Refresh();
  }
  ThreadLockerGuard itemGuard(item);
  if (!item->IsValid()) {
    if (onlyIfReady) return nullptr;
    // A copy that cannot be made (the map has no id) is no work buffer.
    if (!item->Refresh()) return nullptr;
  }
  return &item->GetResult();
}

void QTV_MapManager::InvalidateMapBuffer(QTV_ImageMap* map) {
  if (!map) return;
  // Only the table look-up: the change notice may come with the map's lock
  // held, which a rebuild of the source table under the data lock may need.
  if (QTV_ImageMapBuffer* item = GetMapBufferWorker().GetData(map, false)) item->Invalidate();
}

void QTV_MapManager::StartMapBufferWork() {
  if (!QTV_ToolManagerInterface::Get().IsPaintBrushCurrent()) return;
  // Every view's redraw asks: a run goes on, or nothing is stale, and the
  // thread is left as it is rather than stopped and started again.
  QTV_ImageMapBufferWorkhorse& worker = GetMapBufferWorker();
  if (!worker.IsRunning() && worker.IsWorkPending()) worker.StartProcessing();
}

void QTV_MapManager::StopMapBufferWork() {
  QTV_ImageMapBufferWorkhorse& worker = GetMapBufferWorker();
  worker.InvalidateAllData();
  worker.RequestStop(true);
}
