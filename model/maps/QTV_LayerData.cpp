#include "maps/QTV_LayerData.h"

#include <algorithm>

#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"

QTV_LayerDefinition* QTV_LayerDefinition::FromID(uint32_t id) {
  return dynamic_cast<QTV_LayerDefinition*>(QTV_BaseClassA::GetByID(id));
}

void QTV_LayerDefinition::RegisterLayerData(QTV_LayerDataSet* set, QTV_LayerData* data) {
  if (!set || !data) return;
  const uint32_t layerId = GetID();
  const uint32_t dataId = data->GetID();
  if (set->FindLayerDataID(layerId) != dataId) set->RemoveLayerData(layerId);
  set->SetLayerDataID(layerId, dataId);
  data->SetLayerAndOwner(layerId, set->GetID());
}

QTV_LayerDefinition* QTV_LayerData::GetLayerDefinition() const { return QTV_LayerDefinition::FromID(layerID_); }

QTV_MapLayer* QTV_LayerData::GetMapLayer() const { return QTV_MapLayer_FromId(layerID_); }

QTV_LayerDataSet::~QTV_LayerDataSet() {
  const std::map<uint32_t, uint32_t> entries = std::move(dataByLayer_);
  dataByLayer_.clear();
  for (const auto& entry : entries) DeleteData(entry.second);
}

void QTV_LayerDataSet::DeleteData(uint32_t dataId) {
  if (dataId == 0 || dataId == GetID()) return;
  if (QTV_BaseClass* data = QTV_BaseClassA::GetByID(dataId)) delete data;
}

void QTV_LayerDataSet::SetLayerGroup(QTV_LayerGroup* group) { layerGroupID_ = group ? group->GetID() : 0; }

QTV_LayerGroup* QTV_LayerDataSet::GetLayerGroup() const {
  return dynamic_cast<QTV_LayerGroup*>(QTV_BaseClassA::GetByID(layerGroupID_));
}

uint32_t QTV_LayerDataSet::FindLayerDataID(uint32_t layerId) const {
  auto entry = dataByLayer_.find(layerId);
  return entry == dataByLayer_.end() ? 0 : entry->second;
}

void QTV_LayerDataSet::RemoveLayerData(uint32_t layerId) {
  auto entry = dataByLayer_.find(layerId);
  if (entry == dataByLayer_.end()) return;
  const uint32_t dataId = entry->second;
  dataByLayer_.erase(entry);
  DeleteData(dataId);
}

const std::vector<QTV_LayerDataSet::OrderedEntry>& QTV_LayerDataSet::GetOrderedLayerData() {
  ordered_.clear();
  for (auto entry = dataByLayer_.begin(); entry != dataByLayer_.end();) {
    QTV_LayerDefinition* layer = QTV_LayerDefinition::FromID(entry->first);
    if (!layer) {
      const uint32_t dataId = entry->second;
      entry = dataByLayer_.erase(entry);
      DeleteData(dataId);
      continue;
    }
    ordered_.push_back({layer->OrderNumber, entry->first, entry->second});
    ++entry;
  }
  std::sort(ordered_.begin(), ordered_.end(), [](const OrderedEntry& a, const OrderedEntry& b) {
    return a.orderNumber != b.orderNumber ? a.orderNumber < b.orderNumber : a.layerID < b.layerID;
  });
  return ordered_;
}

QTV_MaterialMapSource* QTV_LayerDataSet::GetEntryMapSource(const OrderedEntry& entry) {
  return dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(entry.dataID));
}
