// Parallel data: one item per source map that a background worker keeps up
// to date, each with the source's object id, a processed flag and its own
// result. The map worker's work buffers (QTV_ImageMapBuffer) and the culling
// stencils are such items.
#pragma once

#include <cstdint>

#include "maps/QTV_ImageMap.h"
#include "base/QTV_Lifetime.h"
#include "base/QTV_Locks.h"

class QTV_Workhorse;

// The item is its own lock: the worker holds it around Process and MarkProcessed.
template <class Source, class Result>
class QTV_ParallelData : public virtual QTV_RootClass, public ThreadLocker {
 public:
  // Records the source's object id (0 for none); the item starts unprocessed.
  QTV_ParallelData(Source* source, QTV_Workhorse* owner) : owner_(owner) {
    sourceID_.Set(source ? source->GetID() : 0u);
    processed_.Set(false);
  }
  virtual ~QTV_ParallelData() = default;

  virtual void Invalidate() { processed_.Set(false); }
  // Brings the result up to date; answers whether it did. Here: not processed.
  virtual bool Process() { return false; }
  virtual void MarkProcessed() { processed_.Set(true); }

  bool IsProcessed() { return processed_.Get(); }
  uint32_t GetSourceID() { return sourceID_.Get(); }
  Result& GetResult() { return result_; }
  QTV_Workhorse* GetOwner() const { return owner_; }

 protected:
  QTV_ThreadSafeVariable<unsigned int> sourceID_;
  QTV_ThreadSafeVariable<bool> processed_;
  Result result_;

 private:
  QTV_Workhorse* owner_;  // the worker that owns the item
};

class QTV_ParallelData_ImageMap : public QTV_ParallelData<QTV_ImageMap, QTV_ImageMap> {
 public:
  using QTV_ParallelData::QTV_ParallelData;
};

// A work copy of a source map.
class QTV_ImageMapBuffer : public QTV_ParallelData_ImageMap {
 public:
  QTV_ImageMapBuffer(QTV_ImageMap* source, QTV_Workhorse* owner) : QTV_ParallelData_ImageMap(source, owner) {}
  // Copies the source map into the result; while the source id is 0 or names
  // no live image map the result stays as it was. Always true.
  bool Process() override;
};
