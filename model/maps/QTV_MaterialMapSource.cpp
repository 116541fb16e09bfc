#include "maps/QTV_MaterialMapSource.h"

#include <cstring>

#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"

QTV_MaterialMapSource::QTV_MaterialMapSource(bool isLayerData) : isLayerData_(isLayerData) { SetName("Map.PNG"); }

QTV_MaterialMapSource::~QTV_MaterialMapSource() {
  for (const auto& [layerId, dataId] : dataByLayer_) {
    if (static_cast<uint32_t>(dataId) == GetID()) continue;
    if (auto* copy = dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(dataId))))
      delete copy;
  }
}

void QTV_MaterialMapSource::SetLayerGroup(QTV_LayerGroup* group) {
  layerGroupID_ = group ? static_cast<int32_t>(group->GetID()) : 0;
}

QTV_LayerGroup* QTV_MaterialMapSource::GetLayerGroup() const {
  if (layerGroupID_ == 0) return nullptr;
  return dynamic_cast<QTV_LayerGroup*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(layerGroupID_)));
}

void QTV_MaterialMapSource::SetSelfAsLayerData(QTV_MapLayer* layer) {
  if (layer) dataByLayer_[static_cast<int32_t>(layer->GetID())] = static_cast<int32_t>(GetID());
}

bool QTV_MaterialMapSource::GetLayerData(QTV_MaterialMapSource*& layerData, QTV_MapLayer* layer, bool create) {
  layerData = nullptr;
  if (!layer) {
    QTV_LayerGroup* group = GetLayerGroup();
    if (!group || group->GetMembers().empty()) layerData = this;
    return layerData != nullptr;
  }
  const int32_t layerId = static_cast<int32_t>(layer->GetID());
  auto entry = dataByLayer_.find(layerId);
  if (entry != dataByLayer_.end()) {
    if (static_cast<uint32_t>(entry->second) == GetID()) return false;
    layerData = dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(entry->second)));
    if (layerData || !create) return layerData != nullptr;
  }
  if (!create) return false;
  auto* copy = new QTV_MaterialMapSource(true);
  if (!copy) return false;
  copy->SetDimensions(GetWidth(), GetHeight(), 3);
  copy->mask_.SetDimensions(GetWidth(), GetHeight(), 1);
  if (uint8_t* mask = copy->mask_.GetPixels()) std::memset(mask, 0, copy->mask_.GetByteCount());
  copy->SetName("%s", GetName().c_str());
  dataByLayer_[layerId] = static_cast<int32_t>(copy->GetID());
  layerData = copy;
  return true;
}
