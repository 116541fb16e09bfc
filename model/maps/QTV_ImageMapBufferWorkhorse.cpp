#include "maps/QTV_ImageMapBufferWorkhorse.h"

#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"

void QTV_ImageMapBufferWorkhorse::RegisterSource(QTV_ImageMap* object) {
  if (!object) return;
  ThreadLockerGuard guard(this);
  sources_[static_cast<int32_t>(object->GetID())] = object;
}

void QTV_ImageMapBufferWorkhorse::RebuildSourceTable() {
  ThreadLockerGuard guard(this);
  sources_.clear();
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  if (mapSources_) QTV_TreeGroup::CollectMapSources(mapSources_, queue, false);
  for (; !queue.empty(); queue.pop_front()) {
    if (!queue->IsPaintTarget()) continue;
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(layers_);
    QTV_MaterialMapSource* data = nullptr;
    if (!queue->GetLayerData(data, layer, false)) return;
    RegisterSource(data);
    RegisterSource(&data->GetMask());
  }
}
