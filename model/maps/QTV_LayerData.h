// Layers and the data objects keep per layer.
//
// A layer (QTV_LayerDefinition) has a state (visible, locked or hidden), a
// strength and a blend type. An object that follows a layer group keeps one
// data object per layer in its layer-data set (QTV_LayerDataSet): a map from
// the layer's id to the data's id. The data object (QTV_LayerData) records the
// id of its layer and the id of the object whose set lists it. Everything
// refers to everything else by object id; an id whose object is gone (or is
// of another class) counts as none.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "object/QTV_BaseClass.h"

class QTV_LayerDataSet;
class QTV_LayerData;
class QTV_LayerGroup;
class QTV_MapLayer;
class QTV_MaterialMapSource;

// The states of a layer.
enum QTV_LayerState : int32_t {
  eLayerState_Visible = 0,
  eLayerState_Locked = 1,  // shown, not to be painted
  eLayerState_Hidden = 2,  // neither shown nor painted
};

class QTV_LayerDefinition : public virtual QTV_BaseClass {
 public:
  QTV_LayerDefinition() = default;
  ~QTV_LayerDefinition() override = default;

  // The live layer of that id, or null.
  static QTV_LayerDefinition* FromID(uint32_t id);

  // Strength 1 within 0..1, type 0, visible; the group and data sets stay.
  virtual void ResetToDefaults();
  // Strength, its bounds and the type; the state when it is a known one; then
  // the other's name. Group, data sets and flags are not copied.
  virtual void CopySettingsFrom(const QTV_LayerDefinition& other);
  virtual void Lock() { State = eLayerState_Locked; }
  virtual void Unlock() {
    if (State == eLayerState_Locked) State = eLayerState_Visible;
  }
  virtual void Hide() { State = eLayerState_Hidden; }
  virtual void Unhide() {
    if (State == eLayerState_Hidden) State = eLayerState_Visible;
  }
  virtual bool IsLocked() const { return State == eLayerState_Locked; }
  virtual bool IsHidden() const { return State == eLayerState_Hidden; }

  // Deletes the data the set held for this layer before (unless it is the set's
  // owner itself), enters `data` under this layer's id and records in the data
  // this layer's id and the id of the set's owner. A null set does nothing; a
  // null record only enters the set among the layer's data sets.
  void RegisterLayerData(QTV_LayerDataSet* set, QTV_LayerData* data);

  // The layer's look changed; the objects holding data for it are told. The
  // base does nothing.
  virtual void OnLayerChanged() {}

  // The type (an image layer's blend type), stored without a range check.
  virtual void SetTypeIndex(int32_t type) { BlendType = type; }
  virtual int32_t GetTypeIndex() const { return BlendType; }
  // The number of types and their names; a plain layer has none and names
  // every type "undef".
  virtual int32_t GetTypeCount() const { return 0; }
  virtual void GetTypeName(int32_t type, std::string& name) const;
  virtual void GetTypeShortName(int32_t type, std::string& name) const;
  void GetCurrentTypeName(std::string& name) const { GetTypeName(GetTypeIndex(), name); }
  void GetCurrentTypeShortName(std::string& name) const { GetTypeShortName(GetTypeIndex(), name); }

  float GetStrength() const { return Strength; }
  // Stores the value within MinStrength..MaxStrength (the upper bound tested
  // first) and answers the stored value.
  float SetStrength(float strength);
  int32_t GetState() const { return State; }
  // Stores 0, 1 or 2; other values are ignored.
  void SetState(int32_t state);

  // The layer group holding the layer (its top group), by id.
  void SetLayerGroup(QTV_LayerGroup* group);
  QTV_LayerGroup* GetLayerGroup() const;
  // The live data sets that hold a record for this layer, in id order.
  void CollectDataSets(std::vector<QTV_LayerDataSet*>& sets) const;

  // The common keys, the custom properties, "State" and "Strength" (in a
  // "LayerDefinition" block of its own when asked); nothing at all, and
  // false, when the layer is excluded from saving.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // The common keys and "property" blocks, "Locked", "Hidden", "State" and
  // "Strength", without regard to case.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  int32_t State = eLayerState_Visible;
  float Strength = 1.0f;   // MinStrength..MaxStrength
  float MinStrength = 0.0f;
  float MaxStrength = 1.0f;
  int32_t BlendType = 0;   // the type index; 0: Normal
  int32_t OrderNumber = 0; // position among the group's layers, renumbered by the layer owner
  uint32_t LayerGroupID = 0;             // the top layer group holding the layer; 0 none
  std::map<uint32_t, uint32_t> DataSetIDs;  // the sets holding a record for the layer (id -> id)

 protected:
  // The layer keys alone (no "excludeFromSaving" test, no block).
  bool SaveLayerKeys(FILE* file);
};

class QTV_LayerData : public virtual QTV_BaseClass {
 public:
  QTV_LayerData() = default;
  ~QTV_LayerData() override = default;

  // The live layer whose id the data holds, or null.
  QTV_LayerDefinition* GetLayerDefinition() const;
  // The same when the layer is an image layer.
  QTV_MapLayer* GetMapLayer() const;

  uint32_t GetLayerID() const { return layerID_; }
  uint32_t GetOwnerID() const { return ownerID_; }
  void SetLayerAndOwner(uint32_t layerId, uint32_t ownerId) {
    layerID_ = layerId;
    ownerID_ = ownerId;
  }

 private:
  uint32_t layerID_ = 0;
  uint32_t ownerID_ = 0;
};

class QTV_LayerDataSet : public virtual QTV_BaseClass {
 public:
  QTV_LayerDataSet() = default;
  // Deletes every listed data object except the set's owner itself.
  ~QTV_LayerDataSet() override;

  // One entry of the ordered walk.
  struct OrderedEntry {
    int32_t orderNumber;
    uint32_t layerID;
    uint32_t dataID;
  };

  // The layer group the set follows (0 / null for none).
  void SetLayerGroup(QTV_LayerGroup* group);
  void SetLayerGroupID(uint32_t id) { layerGroupID_ = id; }
  uint32_t GetLayerGroupID() const { return layerGroupID_; }
  // The live layer group of the stored id, or null.
  QTV_LayerGroup* GetLayerGroup() const;

  // The data id entered for the layer; 0 when none.
  uint32_t FindLayerDataID(uint32_t layerId) const;
  // Enters the data id under the layer id, replacing any entry (nothing is deleted).
  void SetLayerDataID(uint32_t layerId, uint32_t dataId) { dataByLayer_[layerId] = dataId; }
  // The layer's RegisterLayerData with this set (null arguments do nothing).
  void RegisterLayerData(QTV_LayerDefinition* layer, QTV_LayerData* data);
  // Removes the layer's entry and deletes its data (unless it is the owner
  // itself); nothing when the layer has no entry.
  void RemoveLayerData(uint32_t layerId);
  // Drops every entry whose layer no longer exists (deleting its data unless it
  // is the owner itself), then answers the entries ordered by the layers' order
  // numbers, lowest first (equal numbers by layer id). The list stays valid
  // until the next call.
  const std::vector<OrderedEntry>& GetOrderedLayerData();
  // The live map source an entry holds, or null.
  static QTV_MaterialMapSource* GetEntryMapSource(const OrderedEntry& entry);
  // Every entry, layer id to data id.
  const std::map<uint32_t, uint32_t>& GetLayerDataMap() const { return dataByLayer_; }
  bool HasLayerData() const { return !dataByLayer_.empty(); }

 private:
  // Deletes the data object of that id unless it is this set's owner.
  void DeleteData(uint32_t dataId);

  std::map<uint32_t, uint32_t> dataByLayer_;  // layer id -> data id
  std::vector<OrderedEntry> ordered_;
  uint32_t layerGroupID_ = 0;
};
