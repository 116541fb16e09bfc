#include "mesh/QTV_CornerPool.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/QTV_Memory.h"
#include "mesh/QTV_Polygon.h"

namespace {

// Heap order: fewer free slots, then a higher address, sink below.
bool Below(int32_t countA, const void* a, int32_t countB, const void* b) {
  if (countA != countB) return countA < countB;
  return reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b);
}

class PoolLock {
 public:
  explicit PoolLock(QTV_SpinLock& lock) : lock_(lock) { lock_.Lock(); }
  ~PoolLock() { lock_.Unlock(); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

 private:
  QTV_SpinLock& lock_;
};

}  // namespace

QTV_CornerPool::~QTV_CornerPool() {
  for (auto& entry : blocks_) FreeBlock(entry.second);
}

void QTV_CornerPool::FreeBlock(QTV_CornerPoolBlock* block) {
  QTV_Free(block->data);
  QTV_Free(block->freeSlots);
  delete block;
}

QTV_CornerPoolBlock* QTV_CornerPool::AddBlock() {
  const uint64_t bytes = static_cast<uint64_t>(arraysPerBlock_) * static_cast<uint64_t>(arraySize_);
  if (bytes == 0) return nullptr;
  auto* block = new (std::nothrow) QTV_CornerPoolBlock;
  if (!block) return nullptr;
  block->capacity = arraysPerBlock_;
  block->arraySize = arraySize_;
  block->data = static_cast<char*>(QTV_Malloc(bytes));
  if (!block->data) {
    FreeBlock(block);
    return nullptr;
  }
  // Every slot is fresh, slot 0 on top: a new block hands out slots 0, 1, 2, ...
  block->fresh = 0;
  block->freeCount = arraysPerBlock_;
  blocks_.emplace(BlockKey(reinterpret_cast<uintptr_t>(block->data), bytes), block);
  return block;
}

void QTV_CornerPool::PushFreeEntry(QTV_CornerPoolBlock* block) {
  auto below = [](const FreeEntry& a, const FreeEntry& b) {
    return Below(a.freeCount, a.block->data, b.freeCount, b.block->data);
  };
  freeEntries_.push_back(FreeEntry{block->freeCount, block});
  std::push_heap(freeEntries_.begin(), freeEntries_.end(), below);
  if (freeEntries_.size() > 2 * blocks_.size() + 64) RebuildFreeEntries();
}

void QTV_CornerPool::RebuildFreeEntries() {
  freeEntries_.clear();
  for (auto& entry : blocks_)
    if (entry.second != current_) freeEntries_.push_back(FreeEntry{entry.second->freeCount, entry.second});
  std::make_heap(freeEntries_.begin(), freeEntries_.end(), [](const FreeEntry& a, const FreeEntry& b) {
    return Below(a.freeCount, a.block->data, b.freeCount, b.block->data);
  });
}

// The block with the most free slots, the first in address order among
// equals (so the first block when all are full); none without blocks. The
// old current block competes as well.
void QTV_CornerPool::ChooseCurrentBlock() {
  auto below = [](const FreeEntry& a, const FreeEntry& b) {
    return Below(a.freeCount, a.block->data, b.freeCount, b.block->data);
  };
  QTV_CornerPoolBlock* old = current_;
  current_ = nullptr;
  if (old) PushFreeEntry(old);
  while (!freeEntries_.empty()) {
    const FreeEntry top = freeEntries_.front();
    std::pop_heap(freeEntries_.begin(), freeEntries_.end(), below);
    freeEntries_.pop_back();
    if (top.block->freeCount == top.freeCount) {
      current_ = top.block;
      return;
    }
  }
}

void* QTV_CornerPool::Allocate() {
  PoolLock guard(lock_);
  return AllocateLocked();
}

int32_t QTV_CornerPool::AllocateMany(int32_t count, void** arrays) {
  PoolLock guard(lock_);
  int32_t taken = 0;
  while (taken < count) {
    // The current block's free slots but its last straight off its stack;
    // the last, and each array of a full block, one at a time (the choice
    // of the next current block comes with those).
    if (current_ && current_->freeCount > 1) {
      const int32_t run = std::min(count - taken, current_->freeCount - 1);
      char* const data = current_->data;
      const int64_t size = arraySize_;
      // The slots given back first (the top of the stack), then fresh ones in order.
      const int32_t givenBack = std::min(run, current_->GivenBackCount());
      const int32_t* top = current_->freeSlots + current_->GivenBackCount();
      for (int32_t i = 0; i < givenBack; ++i) arrays[taken + i] = data + static_cast<int64_t>(top[-1 - i]) * size;
      const int64_t fresh = current_->fresh;
      for (int32_t i = givenBack; i < run; ++i) arrays[taken + i] = data + (fresh + (i - givenBack)) * size;
      current_->fresh += run - givenBack;
      current_->freeCount -= run;
      taken += run;
      continue;
    }
    void* array = AllocateLocked();
    if (!array) break;
    arrays[taken++] = array;
  }
  return taken;
}

void* QTV_CornerPool::AllocateLocked() {
  if (!current_) {
    current_ = AddBlock();
    if (!current_) return nullptr;
  }
  while (current_->freeCount == 0) {
    // The current block is full (chosen while every block was): a new block.
    QTV_CornerPoolBlock* block = AddBlock();
    if (!block) return nullptr;
    QTV_CornerPoolBlock* full = current_;
    current_ = block;
    PushFreeEntry(full);
  }
  QTV_DCHECK_INDEX(current_->freeCount - 1, current_->capacity);
  const int32_t slot = PopSlot(current_);
  QTV_DCHECK_INDEX(slot, current_->capacity);
  void* result = current_->data + static_cast<int64_t>(slot) * arraySize_;
  if (current_->freeCount == 0) ChooseCurrentBlock();
  return result;
}

int32_t QTV_CornerPool::PopSlot(QTV_CornerPoolBlock* block) {
  const int32_t givenBack = block->GivenBackCount();
  --block->freeCount;
  if (givenBack > 0) return block->freeSlots[givenBack - 1];
  return block->fresh++;
}

QTV_CornerPoolBlock* QTV_CornerPool::FindBlock(const void* array) const {
  const auto address = reinterpret_cast<uintptr_t>(array);
  auto it = blocks_.upper_bound(BlockKey(address, UINT64_MAX));
  if (it == blocks_.begin()) return nullptr;
  --it;
  if (address - it->first.first >= it->first.second) return nullptr;
  return it->second;
}

bool QTV_CornerPool::ReleaseLocked(void* array, QTV_CornerPoolBlock*& block) {
  // Arrays given back together mostly lie in one block: the last one is
  // tried before the lookup.
  const auto address = reinterpret_cast<uintptr_t>(array);
  if (!block || address - reinterpret_cast<uintptr_t>(block->data) >=
                    static_cast<uint64_t>(block->capacity) * static_cast<uint64_t>(block->arraySize))
    block = FindBlock(array);
  if (!block) return false;
  const int64_t offset = static_cast<const char*>(array) - block->data;
  const int64_t slot = SlotOf(offset);
  if (slot < 0 || slot >= block->capacity || block->freeCount >= block->capacity) return false;
  if (!block->freeSlots) {
    // The first slot given back: the stack of given-back slots, room for all.
    block->freeSlots = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(block->capacity) * sizeof(int32_t)));
    if (!block->freeSlots) return false;  // no memory: the array stays in use, nothing changed
  }
  block->freeSlots[block->GivenBackCount()] = static_cast<int32_t>(slot);
  ++block->freeCount;
  return true;
}

bool QTV_CornerPool::Release(void* array) {
  if (!array) return false;
  PoolLock guard(lock_);
  QTV_CornerPoolBlock* block = nullptr;
  if (!ReleaseLocked(array, block)) return false;
  if (block != current_) PushFreeEntry(block);
  return true;
}

int32_t QTV_CornerPool::ReleaseMany(int32_t count, void** arrays) {
  PoolLock guard(lock_);
  int32_t given = 0;
  // A block's free entry is pushed once the arrays leave it: the entry of
  // its last count is the one the next choice reads (older ones are
  // skipped), as after a Release per array.
  QTV_CornerPoolBlock* block = nullptr;
  QTV_CornerPoolBlock* pending = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (!arrays[i]) continue;
    if (!ReleaseLocked(arrays[i], block)) continue;
    if (pending && pending != block && pending != current_) PushFreeEntry(pending);
    pending = block;
    arrays[i] = nullptr;
    ++given;
  }
  if (pending && pending != current_) PushFreeEntry(pending);
  return given;
}

void QTV_CornerPool::Compact() {
  PoolLock guard(lock_);
  std::vector<QTV_CornerPoolBlock*> kept;
  for (auto& entry : blocks_) {
    if (entry.second->freeCount == entry.second->capacity)
      FreeBlock(entry.second);
    else
      kept.push_back(entry.second);
  }
  blocks_.clear();
  current_ = nullptr;
  for (QTV_CornerPoolBlock* block : kept) {
    const uint64_t bytes = static_cast<uint64_t>(block->capacity) * static_cast<uint64_t>(block->arraySize);
    blocks_.emplace(BlockKey(reinterpret_cast<uintptr_t>(block->data), bytes), block);
  }
  RebuildFreeEntries();
  ChooseCurrentBlock();
}

int32_t QTV_CornerPool::GetBlockCount() const {
  PoolLock guard(lock_);
  return static_cast<int32_t>(blocks_.size());
}

int64_t QTV_CornerPool::GetArraysInUse() const {
  PoolLock guard(lock_);
  int64_t used = 0;
  for (const auto& entry : blocks_) used += entry.second->capacity - entry.second->freeCount;
  return used;
}

int32_t QTV_CornerPool::GetSlotIndex(const void* array) const {
  PoolLock guard(lock_);
  const QTV_CornerPoolBlock* block = FindBlock(array);
  if (!block || arraySize_ <= 0) return -1;
  return static_cast<int32_t>(SlotOf(static_cast<const char*>(array) - block->data));
}

const void* QTV_CornerPool::GetCurrentBlockData() const {
  PoolLock guard(lock_);
  return current_ ? current_->data : nullptr;
}

int32_t QTV_CornerPool::GetBlocksWithGivenBackSlots() const {
  PoolLock guard(lock_);
  int32_t blocks = 0;
  for (const auto& entry : blocks_) blocks += entry.second->freeSlots != nullptr;
  return blocks;
}

int32_t QTV_CornerPoolTable::ArraysPerBlock(int32_t n) {
  if (n == 3 || n == 4) return 10000;
  if (n >= 5 && n <= 8) return 1000;
  return 10;
}

QTV_CornerPoolTable::QTV_CornerPoolTable() {
  for (int32_t n = 0; n < kPoolCount; ++n)
    pools_[n].Setup(ArraysPerBlock(n), n * static_cast<int32_t>(sizeof(QTV_PolygonCorner)));
}

QTV_CornerPoolTable& QTV_CornerPoolTable::Get() {
  // Built on first use and kept to the end of the process: polygons of meshes
  // that outlive static destruction still give their corners back safely.
  static QTV_CornerPoolTable* table = new QTV_CornerPoolTable;
  return *table;
}

void QTV_CornerPoolTable::Compact() {
  QTV_CornerPoolTable& table = Get();
  for (int32_t n = 0; n < kPoolCount; ++n) table.pools_[n].Compact();
}
