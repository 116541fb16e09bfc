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

// The item is its own lock: a run holds it around IsValid, Process and
// MarkProcessed. Invalidations do not wait for that lock (their callers may
// hold a map's lock that Process needs); instead every Invalidate is counted,
// and Refresh marks the item processed only when no Invalidate came while it
// processed, so that none is lost between a Process and its MarkProcessed.
template <class Source, class Result>
class QTV_ParallelData : public virtual QTV_RootClass, public ThreadLocker {
 public:
  // Records the source's object id (0 for none); the item starts unprocessed.
  QTV_ParallelData(Source* source, QTV_Workhorse* owner) : owner_(owner) {
    sourceID_.Set(source ? source->GetID() : 0u);
    processed_.Set(false);
  }
  virtual ~QTV_ParallelData() = default;

  // ---- The item's operations (slot order kept) ----
  // Processed and the source still lives as a Source; a vanished source
  // clears the processed flag.
  virtual bool IsValid() {
    if (!processed_.Get()) return false;
    if (GetSource()) return true;
    processed_.Set(false);
    return false;
  }
  virtual void Invalidate() {
    ThreadLockerGuard guard(&processed_);
    ++invalidations_;
    processed_.Set(false);
  }
  // Brings the result up to date; answers whether it did. Here: not processed.
  virtual bool Process() { return false; }
  virtual void MarkProcessed() { processed_.Set(true); }

  // Process, then MarkProcessed unless the item was invalidated meanwhile;
  // answers what Process answered.
  bool Refresh() {
    const uint64_t before = GetInvalidationCount();
    if (!Process()) return false;
    ThreadLockerGuard guard(&processed_);
    if (invalidations_ == before) MarkProcessed();
    return true;
  }

  bool IsProcessed() { return processed_.Get(); }
  uint64_t GetInvalidationCount() {
    ThreadLockerGuard guard(&processed_);
    return invalidations_;
  }
  uint32_t GetSourceID() { return sourceID_.Get(); }
  // The live source the id names, or null (id 0, gone, or another class).
  Source* GetSource() {
    const uint32_t id = sourceID_.Get();
    return id ? dynamic_cast<Source*>(QTV_BaseClassA::GetByID(id)) : nullptr;
  }
  Result& GetResult() { return result_; }
  QTV_Workhorse* GetOwner() const { return owner_; }

 protected:
  QTV_ThreadSafeVariable<unsigned int> sourceID_;
  QTV_ThreadSafeVariable<bool> processed_;
  Result result_;

 private:
  uint64_t invalidations_ = 0;  // under processed_'s lock
  QTV_Workhorse* owner_;  // the worker that owns the item
};

class QTV_ParallelData_ImageMap : public QTV_ParallelData<QTV_ImageMap, QTV_ImageMap> {
 public:
  using QTV_ParallelData::QTV_ParallelData;
  // Also fails, and invalidates the item, when the result's width or height
  // differs from the source's (the source was resized).
  bool IsValid() override;
};

// A work copy of a source map.
class QTV_ImageMapBuffer : public QTV_ParallelData_ImageMap {
 public:
  QTV_ImageMapBuffer(QTV_ImageMap* source, QTV_Workhorse* owner) : QTV_ParallelData_ImageMap(source, owner) {}
  // Copies the source map (pixels, size and depth) into the result under both
  // maps' locks; false, result unchanged, while the source id is 0 or names
  // no live image map.
  bool Process() override;
};
