/*
 * Lists the current layer's map copies and their masks, the table by which PruneData drops work
 * buffers and CreateMissingData adds them.
 */
#include "maps/QTV_ImageMapBufferWorkhorse.h"

void QTV_ImageMapBufferWorkhorse::CollectSources() {
  ThreadLockerGuard guard(this);
  sources_.clear();
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  if (QTV_TreeNode* maps = GetMapTree()) QTV_TreeGroup::CollectMapSources(maps, queue, false);
  for (; !queue.empty(); queue.pop_front()) {
    if (!queue->IsPaintTarget()) continue;
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(GetLayerTree());
    QTV_MaterialMapSource* data = nullptr;
    if (!queue->GetLayerData(data, layer, false)) return;
    RegisterSource(data);
    // Entered under its own object id, so the mask gets a separate work buffer.
    RegisterSource(&data->GetMask());
  }
}
