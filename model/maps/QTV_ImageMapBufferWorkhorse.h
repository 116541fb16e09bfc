// Parallel-data workers: a background worker that keeps one data item per
// source map, creates the missing items, drops those whose source left its
// source table and brings the invalid ones up to date on its own thread, one
// after another. The map manager's work-buffer worker keeps work copies of
// the maps a paint stroke can change; the culling stencils use the same
// template with their own item.
//
// Locks: the worker itself is the data lock (re-entrant) over the source
// table and the whole-table operations; it is taken before a map source's
// lock and before an item's flags. The data table's entries sit behind a
// table lock of their own that is held only for a look-up or an entry's
// change and never around a call out, so that GetData and an invalidation
// through it (the change notice of a map, which may come with the map's lock
// held) never wait for a rebuild of the source table. A run holds each
// item's own lock while it checks and refreshes that item, never the data
// lock at the same time. The cancelled flag and the worker's state are
// locked alone.
//
// Items are held through shared ownership: a run's snapshot keeps an item
// alive after PruneData dropped it from the table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "maps/QTV_ImageMap.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_ParallelData.h"
#include "managers/QTV_MapManagerInterface.h"
#include "objects/QTV_TreeGroup.h"
#include "base/QTV_TreeNode.h"
#include "threads/QTV_Workhorse.h"

// A worker over data items of type Data, one per source of type Source (the
// third argument is the source type again).
template <class Data, class Source, class Source2>
class QTV_ParallelDataWorkhorse : public QTV_Workhorse {
 public:
  using DataPointer = std::shared_ptr<Data>;

  QTV_ParallelDataWorkhorse() { cancelled_.Set(false); }
  ~QTV_ParallelDataWorkhorse() override { Retire(); }

  // ---- The worker's operations (slot order kept; OnFinished and CanBePaused come first) ----
  // PruneData, then an item for every listed source, in id order.
  virtual void CreateMissingData() {
    ThreadLockerGuard guard(this);
    PruneData();
    for (const auto& entry : sources_) GetData(entry.second, true);
  }
  // Rebuilds the source table (under the data lock).
  virtual void CollectSources() = 0;
  // Ends a running run (waiting for its thread), clears the cancelled flag
  // and starts a run on the thread "PerformParallelProcessingStatic".
  virtual void StartProcessing() {
    BeforeStart();
    cancelled_.Set(false);
    StartThread(&PerformParallelProcessingStatic, "PerformParallelProcessingStatic");
  }
  // PruneData, then invalidates the source's item if there is one.
  virtual void InvalidateDataFor(Source* source) {
    ThreadLockerGuard guard(this);
    PruneData();
    if (Data* item = GetData(source, false)) item->Invalidate();
  }
  // Sets the cancelled flag, stops a running run (waiting for its thread),
  // then PruneData and invalidates every item.
  virtual void InvalidateAllData() {
    cancelled_.Set(true);
    if (IsRunning()) RequestStop(true);
    ThreadLockerGuard guard(this);
    PruneData();
    std::vector<DataPointer> items;
    SnapshotData(items);
    for (const DataPointer& item : items) item->Invalidate();
  }
  // PruneData; true when every listed source has a valid item (also when
  // none is listed).
  virtual bool IsAllDataValid() {
    ThreadLockerGuard guard(this);
    PruneData();
    for (const auto& entry : sources_) {
      Data* item = GetData(entry.second, false);
      if (!item || !item->IsValid()) return false;
    }
    return true;
  }
  // While a run goes on: not cancelled; otherwise: not IsAllDataValid.
  virtual bool IsWorkPending() {
    if (IsRunning()) return !cancelled_.Get();
    return !IsAllDataValid();
  }

  // ---- The tables ----
  // The source's item; on a miss CreateData with create, else null.
  Data* GetData(Source* source, bool create) {
    if (!source) return nullptr;
    {
      std::lock_guard<std::mutex> table(tableLock_);
      auto found = data_.find(source->GetID());
      if (found != data_.end()) return found->second.get();
    }
    return create ? CreateData(source) : nullptr;
  }
  // A new invalid item for the source, or its existing item invalidated.
  // Null only when the source is null or memory ran out.
  Data* CreateData(Source* source) {
    if (!source) return nullptr;
    const uint32_t id = source->GetID();
    Data* existing = nullptr;
    {
      std::lock_guard<std::mutex> table(tableLock_);
      auto found = data_.find(id);
      if (found != data_.end()) existing = found->second.get();
    }
    if (existing) {
      existing->Invalidate();
      return existing;
    }
    DataPointer item(new Data(source, this));  // the managed-object allocation: null when memory ran out
    if (!item) return nullptr;
    std::lock_guard<std::mutex> table(tableLock_);
    auto entry = data_.emplace(id, std::move(item));  // another thread may have entered one first
    return entry.first->second.get();
  }
  // Appends every item, in id order; the snapshot shares their ownership.
  void SnapshotData(std::vector<DataPointer>& snapshot) {
    std::lock_guard<std::mutex> table(tableLock_);
    snapshot.reserve(snapshot.size() + data_.size());
    for (const auto& entry : data_) snapshot.push_back(entry.second);
  }
  // CollectSources, then drops every item whose source id is no longer
  // listed. A run that still holds a dropped item keeps it alive.
  void PruneData() {
    ThreadLockerGuard guard(this);
    CollectSources();
    std::vector<DataPointer> dropped;  // released after the table lock
    std::lock_guard<std::mutex> table(tableLock_);
    for (auto entry = data_.begin(); entry != data_.end();) {
      if (sources_.count(entry->first)) {
        ++entry;
      } else {
        dropped.push_back(std::move(entry->second));
        entry = data_.erase(entry);
      }
    }
  }

  // The run: CreateMissingData, a snapshot, then for each item until a stop
  // request: under the item's lock, refresh it when it is not valid. After
  // the last item: OnFinished.
  void PerformParallelProcessing() {
    CreateMissingData();
    std::vector<DataPointer> snapshot;
    SnapshotData(snapshot);
    for (const DataPointer& item : snapshot) {
      if (ShouldStop()) return;
      ThreadLockerGuard guard(item.get());
      if (!item->IsValid()) item->Refresh();
    }
    OnFinished();
  }
  // The thread routine.
  static int PerformParallelProcessingStatic(void* worker) {
    auto* self = static_cast<QTV_ParallelDataWorkhorse*>(worker);
    self->PerformParallelProcessing();
    self->MarkFinished();
    return 0;
  }

  // The source table, by object id; read and changed under the data lock.
  const std::map<uint32_t, Source*>& GetSources() const { return sources_; }
  size_t GetDataCount() {
    std::lock_guard<std::mutex> table(tableLock_);
    return data_.size();
  }
  bool IsCancelled() { return cancelled_.Get(); }

 protected:
  std::map<uint32_t, Source*> sources_;
  QTV_ThreadSafeVariable<bool> cancelled_;
  std::map<uint32_t, DataPointer> data_;  // under tableLock_

 private:
  std::mutex tableLock_;
};

// The image-map workers: their sources are maps of the map manager's tree.
template <class Data>
class QTV_ParallelData_ImageMap_Workhorse : public QTV_ParallelDataWorkhorse<Data, QTV_ImageMap, QTV_ImageMap> {
 public:
  // Empties the table, then enters the map of every live paint-target map
  // source of the map tree under its object id.
  void CollectSources() override {
    ThreadLockerGuard guard(this);
    this->sources_.clear();
    QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
    if (QTV_TreeNode* maps = GetMapTree()) QTV_TreeGroup::CollectMapSources(maps, queue, false);
    for (; !queue.empty(); queue.pop_front())
      if (queue->IsPaintTarget()) RegisterSource(queue);
  }

  // Stores the map under its object id, creating or replacing the entry.
  void RegisterSource(QTV_ImageMap* map) {
    if (!map) return;
    ThreadLockerGuard guard(this);
    this->sources_[map->GetID()] = map;
  }

  // The trees the sources come from. Without them the worker asks its map
  // manager (SetMapManager; else the engine's) for its map tree and its
  // image-layer group each time.
  void SetSourceTrees(QTV_TreeNode* mapSources, QTV_TreeNode* layers) {
    ThreadLockerGuard guard(this);
    mapSources_ = mapSources;
    layers_ = layers;
    treesSet_ = true;
  }
  void SetMapManager(QTV_MapManagerInterface* manager) { manager_ = manager; }

 protected:
  QTV_TreeNode* GetMapTree() {
    if (treesSet_) return mapSources_;
    return Manager().GetMapTree();
  }
  QTV_TreeNode* GetLayerTree() {
    if (treesSet_) return layers_;
    return Manager().GetImageLayerGroup();
  }

 private:
  QTV_MapManagerInterface& Manager() { return manager_ ? *manager_ : QTV_MapManagerInterface::Get(); }

  QTV_MapManagerInterface* manager_ = nullptr;
  QTV_TreeNode* mapSources_ = nullptr;
  QTV_TreeNode* layers_ = nullptr;
  bool treesSet_ = false;
};

// The map manager's work-buffer worker. Never paused: pausing all workers
// stops this one.
class QTV_ImageMapBufferWorkhorse : public QTV_ParallelData_ImageMap_Workhorse<QTV_ImageMapBuffer> {
 public:
  ~QTV_ImageMapBufferWorkhorse() override { Retire(); }

  bool CanBePaused() override { return false; }

  // Empties the table, then for each paint-target map source of the map tree,
  // in tree order: the source's data for the current image layer (not
  // created) and that data's mask are entered; the first source without data
  // for the layer ends the rebuild.
  void CollectSources() override;
};
