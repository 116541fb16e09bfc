/*
 * Ties layers to the data objects kept for them by object id, and settles when that data is
 * deleted. Registration starts at the layer: it notes the set, clears a differing old entry from
 * it, enters the new id and then stamps the data with the layer's and the set's ids. A set deletes
 * its listed data through one helper that spares the set itself, which may be its own data.
 * Pointers are looked up from ids at each use, so the callers here test for null. The layer's
 * settings and their text keys are handled here as well.
 */
#include "maps/QTV_LayerData.h"

#include <algorithm>

#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_TextBlock.h"

namespace {

bool KnownState(int32_t state) { return state >= eLayerState_Visible && state <= eLayerState_Hidden; }

}  // namespace

// The cast must be dynamic: QTV_BaseClass is a virtual base, from which static_cast cannot go
// down, and an object of another class has to come out as null.
QTV_LayerDefinition* QTV_LayerDefinition::FromID(uint32_t id) {
  return dynamic_cast<QTV_LayerDefinition*>(QTV_BaseClassA::GetByID(id));
}

void QTV_LayerDefinition::RegisterLayerData(QTV_LayerDataSet* set, QTV_LayerData* data) {
  if (!set) return;
  DataSetIDs[set->GetID()] = set->GetID();
  if (!data) return;
  const uint32_t layerId = GetID();
  const uint32_t dataId = data->GetID();
  // Registering the same data twice must not delete it, so the old entry goes only when its id
  // differs. The removal has to precede SetLayerDataID, because RemoveLayerData deletes whatever
  // the entry names at that moment.
  if (set->FindLayerDataID(layerId) != dataId) set->RemoveLayerData(layerId);
  set->SetLayerDataID(layerId, dataId);
  data->SetLayerAndOwner(layerId, set->GetID());
}

void QTV_LayerDefinition::ResetToDefaults() {
  Strength = 1.0f;
  MinStrength = 0.0f;
  MaxStrength = 1.0f;
  BlendType = 0;
  State = eLayerState_Visible;
}

void QTV_LayerDefinition::CopySettingsFrom(const QTV_LayerDefinition& other) {
  Strength = other.Strength;
  MinStrength = other.MinStrength;
  MaxStrength = other.MaxStrength;
  BlendType = other.BlendType;
  if (KnownState(other.State)) State = other.State;
  // Passed as an argument of "%s", a name holding a percent sign is not read as a format.
  SetName("%s", other.GetName().c_str());
}

void QTV_LayerDefinition::GetTypeName(int32_t, std::string& name) const { name = "undef"; }

void QTV_LayerDefinition::GetTypeShortName(int32_t, std::string& name) const { name = "undef"; }

float QTV_LayerDefinition::SetStrength(float strength) {
  // The upper bound is tested first; a value that is no number ends at the lower.
  if (strength > MaxStrength)
    Strength = MaxStrength;
  else
    Strength = strength > MinStrength ? strength : MinStrength;
  return Strength;
}

void QTV_LayerDefinition::SetState(int32_t state) {
  if (KnownState(state)) State = state;
}

void QTV_LayerDefinition::SetLayerGroup(QTV_LayerGroup* group) { LayerGroupID = group ? group->GetID() : 0; }

QTV_LayerGroup* QTV_LayerDefinition::GetLayerGroup() const {
  return dynamic_cast<QTV_LayerGroup*>(QTV_BaseClassA::GetByID(LayerGroupID));
}

void QTV_LayerDefinition::CollectDataSets(std::vector<QTV_LayerDataSet*>& sets) const {
  sets.clear();
  // Sets that are gone are skipped here, but their ids stay in DataSetIDs.
  for (const auto& entry : DataSetIDs)
    if (auto* set = dynamic_cast<QTV_LayerDataSet*>(QTV_BaseClassA::GetByID(entry.first))) sets.push_back(set);
}

bool QTV_LayerDefinition::SaveLayerKeys(FILE* file) {
  // The qualified name keeps the call from dispatching back to an override; false because opening
  // the block is left to the caller.
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  QTV_WriteKeyInt(file, "State", State);
  QTV_WriteKeyFloat8(file, "Strength", Strength);
  return true;
}

bool QTV_LayerDefinition::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("LayerDefinition", GetName().c_str(), file, openBlock);
  return SaveLayerKeys(file);
}

bool QTV_LayerDefinition::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                              const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("Locked")) {
    // A value of 0 leaves the state alone, and later keys win: "Locked" 1 followed by "State" 0
    // ends visible.
    if (QTV_TextToInt(value.c_str()) != 0) State = eLayerState_Locked;
  } else if (line.IsKey("Hidden")) {
    if (QTV_TextToInt(value.c_str()) != 0) State = eLayerState_Hidden;
  } else if (line.IsKey("State")) {
    SetState(QTV_TextToInt(value.c_str()));
  } else if (line.IsKey("Strength")) {
    // Clamped to the bounds the layer has at this moment: within 0..1, a stored 1.5 is read as 1.
    SetStrength(static_cast<float>(QTV_TextToDouble(value.c_str())));
  }
  return line.WasHandled();
}

QTV_LayerDefinition* QTV_LayerData::GetLayerDefinition() const { return QTV_LayerDefinition::FromID(layerID_); }

QTV_MapLayer* QTV_LayerData::GetMapLayer() const { return QTV_MapLayer_FromId(layerID_); }

QTV_LayerDataSet::~QTV_LayerDataSet() {
  // The loop walks a local map, so a deletion that calls back into this set finds it empty and
  // cannot disturb the walk. The clear is needed because a moved-from map is only promised to be
  // valid, not empty.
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

void QTV_LayerDataSet::RegisterLayerData(QTV_LayerDefinition* layer, QTV_LayerData* data) {
  if (layer) layer->RegisterLayerData(this, data);
}

void QTV_LayerDataSet::RemoveLayerData(uint32_t layerId) {
  auto entry = dataByLayer_.find(layerId);
  if (entry == dataByLayer_.end()) return;
  // The id is copied out because the erase ends the iterator, and the entry is gone before the
  // data is deleted.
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
  // Layer ids are unique map keys, so the order is fully determined though std::sort is not
  // stable: layers 7, 9 and 5 with order numbers 2, 0 and 2 come out as 9, 5, 7.
  std::sort(ordered_.begin(), ordered_.end(), [](const OrderedEntry& a, const OrderedEntry& b) {
    return a.orderNumber != b.orderNumber ? a.orderNumber < b.orderNumber : a.layerID < b.layerID;
  });
  return ordered_;
}

QTV_MaterialMapSource* QTV_LayerDataSet::GetEntryMapSource(const OrderedEntry& entry) {
  return dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(entry.dataID));
}
