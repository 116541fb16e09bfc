// The map worker: keeps work copies of the maps that a paint stroke can
// change, refreshed in the background from their source maps. This holds the
// worker's source table; the refresh runs come with the map manager.
#pragma once

#include <cstdint>
#include <map>

#include "maps/QTV_ImageMap.h"
#include "mesh/QTV_ParallelData.h"
#include "base/QTV_TreeNode.h"
#include "threads/QTV_Workhorse.h"

// A worker over data items of type Data, one per source of type Source.
template <class Data, class Source, class Source2>
class QTV_ParallelDataWorkhorse : public QTV_Workhorse {
 public:
  ~QTV_ParallelDataWorkhorse() override { Retire(); }

  // The source table, by object id; read and changed under the worker's own lock.
  const std::map<int32_t, Source*>& GetSources() const { return sources_; }

 protected:
  std::map<int32_t, Source*> sources_;
};

template <class Data>
class QTV_ParallelData_ImageMap_Workhorse : public QTV_ParallelDataWorkhorse<Data, QTV_ImageMap, QTV_ImageMap> {};

class QTV_ImageMapBufferWorkhorse : public QTV_ParallelData_ImageMap_Workhorse<QTV_ImageMapBuffer> {
 public:
  ~QTV_ImageMapBufferWorkhorse() override { Retire(); }

  // Never paused: pausing all workers stops this one.
  bool CanBePaused() override { return false; }

  // Stores the map under its object id, creating or replacing the entry.
  void RegisterSource(QTV_ImageMap* object);
  // Empties the table, then for each paint-target map source of the map tree,
  // in tree order: the source's data for the current map layer of the layer
  // tree (not created) and that data's mask are entered; the first source
  // without data for the layer ends the rebuild.
  void RebuildSourceTable();

  // The map manager's tree of map sources and the image-layer tree (either may be null).
  void SetSourceTrees(QTV_TreeNode* mapSources, QTV_TreeNode* layers) {
    mapSources_ = mapSources;
    layers_ = layers;
  }

 private:
  QTV_TreeNode* mapSources_ = nullptr;
  QTV_TreeNode* layers_ = nullptr;
};
