// The process-wide pool of 1020-byte text blocks behind QTV_String.
//
// Free blocks sit on a stack; taking the last-but-one free block grows the
// pool by one step (100 blocks). Blocks given back are reused last-in,
// first-out. The stack changes, and the pool grows, only under the pool's
// critical section.
//
// The process pool also keeps a small cache of free blocks for every thread
// that uses strings, so that most takes and gives touch no lock. A thread's
// cache leases some of the pool's free blocks and some empty slots of its
// capacity; the cached blocks still count as free. The pool grows when its
// stack is down to the last free block, whatever the caches hold (blocks in
// another thread's cache cannot serve this one; the growth owes them back,
// so the counts stay exact). When a take finds the stack running low, the
// pool also takes back the caches of threads that took and gave nothing
// since the last such take (an idle thread would otherwise keep its blocks
// for good). The cache goes back to the pool when its thread ends. A block
// may be given back on any thread.
#pragma once

#include <cstdint>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Locks.h"

class QTV_String_Pool : public ThreadLocker, public virtual QTV_GarbageCollectionItem {
 public:
  static constexpr int32_t kInitialCapacity = 100;
  static constexpr int32_t kGrowthStep = 100;

  // The one pool of the process, created on first use and never destroyed.
  static QTV_String_Pool* GetInstance();

  // A pool of its own without thread caches (tests build fresh pools to
  // watch the growth rule).
  QTV_String_Pool();
  ~QTV_String_Pool() override;
  QTV_String_Pool(const QTV_String_Pool&) = delete;
  QTV_String_Pool& operator=(const QTV_String_Pool&) = delete;

  // A block of QTV_String::kBlockSize bytes (contents undefined). Never null:
  // when no memory can be had the process ends with an error message.
  unsigned char* TakeBlock();
  // Puts the block back among the free ones, or frees it when the pool holds
  // as many free blocks as its capacity.
  void GiveBack(unsigned char* block);

  int32_t Capacity() const;
  // Index of the topmost free block (-1 when none), counting the blocks in
  // the threads' caches; exact while no other thread takes or gives blocks.
  int32_t Top() const;
  int32_t FreeBlocks() const { return Top() + 1; }
  // The threads that hold a cache of this pool's blocks.
  int32_t CachingThreads() const;
  // The free blocks that sit in the threads' caches (counted in Top()).
  int32_t CachedFreeBlocks() const;

  // One thread's cache of free blocks.
  struct ThreadCache;

 private:
  explicit QTV_String_Pool(bool threadCaches);

  unsigned char* TakeBlockLocked();
  void GiveBackLocked(unsigned char* block);
  ThreadCache* AttachCache();
  void DetachCache(ThreadCache& cache);
  void ReturnCache(ThreadCache& cache);
  void LeaseCache(ThreadCache& cache);
  void Shelve(unsigned char* block);
  void ReclaimIdle(const ThreadCache* own);
  int32_t CachedBlocks() const;
  void PublishTakesFromCaches();
  void Grow();

  unsigned char** freeStack_ = nullptr;
  int32_t capacity_ = 0;
  int32_t growthStep_ = kGrowthStep;
  int32_t top_ = -1;

  // Thread caches (process pool only); all under the lock.
  bool threadCaches_ = false;
  ThreadCache* caches_ = nullptr;  // the caches of live threads
  int32_t leased_ = 0;             // slots of the capacity leased to caches
  // Blocks counted as free that are not: blocks in other threads' caches
  // that a growth released, and blocks made when every free block sat in
  // another thread's cache. So many blocks are freed, not kept, when they
  // next come back; the free count leaves them out.
  int32_t owed_ = 0;

  friend struct QTV_StringPoolCacheRetirer;
};
