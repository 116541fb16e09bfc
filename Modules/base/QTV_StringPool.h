// The process-wide pool of 1020-byte text blocks behind QTV_String.
//
// Free blocks sit on a stack; taking the last-but-one block grows the pool
// by one step (100 blocks). Blocks given back are reused last-in, first-out.
// Taking, giving back and growing happen under the pool's critical section.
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

  // A pool of its own (tests build fresh pools to watch the growth rule).
  QTV_String_Pool();
  ~QTV_String_Pool() override;
  QTV_String_Pool(const QTV_String_Pool&) = delete;
  QTV_String_Pool& operator=(const QTV_String_Pool&) = delete;

  // A block of QTV_String::kBlockSize bytes (contents undefined). Never null:
  // when no memory can be had the process ends with an error message.
  unsigned char* TakeBlock();
  // Puts the block back on the free stack, or frees it when the stack is full.
  void GiveBack(unsigned char* block);

  int32_t Capacity() const;
  int32_t Top() const;        // index of the topmost free block; -1 when empty
  int32_t FreeBlocks() const { return Top() + 1; }

 private:
  void Grow();

  unsigned char** freeStack_ = nullptr;
  int32_t capacity_ = 0;
  int32_t growthStep_ = kGrowthStep;
  int32_t top_ = -1;
};
