// Corner pools: the corner arrays of polygons come from one process-wide
// table of 1000 pools, pool n handing out arrays of n corners. A pool carves
// its arrays out of blocks of many arrays and takes them back into a per-block
// stack of free slots (LIFO, slot 0 first in a new block); Compact frees the
// blocks that no longer hold an array in use.
//
// Arrays per block: 10000 for 3 and 4 corners, 1000 for 5 to 8, 10 otherwise.
// Each pool takes a short lock around every operation (AllocateMany one for
// many arrays), so meshes may be built and released on several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/QTV_Check.h"
#include "base/QTV_Locks.h"

struct QTV_PolygonCorner;

// One block: capacity arrays of arraySize bytes and the stack of free slots.
// The stack's bottom part is the run of slots never handed out, fresh ..
// capacity - 1 with `fresh` on top, which needs no storage; the slots given
// back lie above it in freeSlots, made at the first one given back. Most
// blocks of a mesh are filled once and never see a slot back, so they hold
// no stack at all.
struct QTV_CornerPoolBlock {
  int32_t capacity = 0;
  int32_t arraySize = 0;
  char* data = nullptr;
  int32_t* freeSlots = nullptr;  // the slots given back, the last on top; null before the first
  int32_t freeCount = 0;         // free slots in all: capacity - fresh + GivenBackCount()
  int32_t fresh = 0;             // slots fresh .. capacity - 1 were never handed out

  int32_t GivenBackCount() const { return freeCount - (capacity - fresh); }
};

class QTV_CornerPool {
 public:
  QTV_CornerPool() = default;
  QTV_CornerPool(int32_t arraysPerBlock, int32_t arraySize) { Setup(arraysPerBlock, arraySize); }
  ~QTV_CornerPool();
  QTV_CornerPool(const QTV_CornerPool&) = delete;
  QTV_CornerPool& operator=(const QTV_CornerPool&) = delete;

  // Only before the first allocation.
  void Setup(int32_t arraysPerBlock, int32_t arraySize) {
    arraysPerBlock_ = arraysPerBlock;
    arraySize_ = arraySize;
    // A slot from a byte offset by a multiply: floor(2^64 / size) + 1 gives
    // the exact quotient of every offset below 2^32 (a block's length).
    slotFactor_ = arraySize > 1 ? UINT64_MAX / static_cast<uint64_t>(arraySize) + 1 : 0;
  }

  // A free array of the pool's size; null for a pool of empty arrays or when
  // no memory for a new block can be had.
  void* Allocate();
  // Up to `count` arrays into `arrays` under one lock, the same arrays in the
  // same order as that many calls of Allocate; answers how many it took
  // (fewer only when no memory for a new block can be had).
  int32_t AllocateMany(int32_t count, void** arrays);
  // Gives an array back; false (nothing changed) when it lies in no block of
  // this pool. The current block stays.
  bool Release(void* array);
  // Gives `count` arrays back under one lock, as that many calls of Release
  // in order do; each array given back becomes null in `arrays` (one that
  // lies in no block of this pool stays). Answers how many were given back.
  int32_t ReleaseMany(int32_t count, void** arrays);
  // Frees every block with no array in use and chooses the current block again.
  void Compact();

  int32_t GetArraysPerBlock() const { return arraysPerBlock_; }
  int32_t GetArraySize() const { return arraySize_; }
  int32_t GetBlockCount() const;
  // Arrays handed out and not given back.
  int64_t GetArraysInUse() const;
  // The slot index of `array` within its block, -1 when it is in no block.
  int32_t GetSlotIndex(const void* array) const;
  // The block start of the current block (null when there is none).
  const void* GetCurrentBlockData() const;
  // How many blocks hold a stack of given-back slots.
  int32_t GetBlocksWithGivenBackSlots() const;

 private:
  using BlockKey = std::pair<uintptr_t, uint64_t>;  // start address, size in bytes
  // A block's free count when the entry was made; stale once the count moved.
  struct FreeEntry {
    int32_t freeCount;
    QTV_CornerPoolBlock* block;
  };

  void* AllocateLocked();  // Allocate with the lock held
  // Takes the next free slot of a block with one (the top of its stack).
  static int32_t PopSlot(QTV_CornerPoolBlock* block);
  QTV_CornerPoolBlock* AddBlock();
  void ChooseCurrentBlock();
  void PushFreeEntry(QTV_CornerPoolBlock* block);
  void RebuildFreeEntries();
  QTV_CornerPoolBlock* FindBlock(const void* array) const;
  // Release with the lock held; the block's free entry is left to the caller
  // (`block` gets the array's block).
  bool ReleaseLocked(void* array, QTV_CornerPoolBlock*& block);
  static void FreeBlock(QTV_CornerPoolBlock* block);

  // The slot of the array at byte `offset` of a block.
  int64_t SlotOf(int64_t offset) const {
    if (slotFactor_ == 0 || offset < 0 || offset > int64_t(UINT32_MAX)) return arraySize_ > 0 ? offset / arraySize_ : -1;
    return static_cast<int64_t>((static_cast<unsigned __int128>(static_cast<uint64_t>(offset)) * slotFactor_) >> 64);
  }

  int32_t arraysPerBlock_ = 10;
  int32_t arraySize_ = 0;
  uint64_t slotFactor_ = 0;
  QTV_CornerPoolBlock* current_ = nullptr;
  std::map<BlockKey, QTV_CornerPoolBlock*> blocks_;  // in address order
  // A heap of (free count, block) entries, most free slots first, then by
  // address: the choice of the next current block without walking all
  // blocks. Every block but the current one has an entry with its present
  // count; older entries are skipped when they surface, and the heap is
  // rebuilt from the blocks when they pile up.
  std::vector<FreeEntry> freeEntries_;
  mutable QTV_SpinLock lock_;
};

class QTV_CornerPoolTable {
 public:
  static constexpr int32_t kPoolCount = 1000;

  // The process-wide table (built on first use, never destroyed).
  static QTV_CornerPoolTable& Get();
  // Pool n, for 0 <= n < kPoolCount.
  QTV_CornerPool& GetPool(int32_t n) {
    QTV_DCHECK_INDEX(n, kPoolCount);
    return pools_[n];
  }
  // Arrays per block of the pool for n corners.
  static int32_t ArraysPerBlock(int32_t n);
  // Compact on every pool in order.
  static void Compact();

 private:
  QTV_CornerPoolTable();
  QTV_CornerPool pools_[kPoolCount];
};
