// Detail header of the mesh model: the pages of an array taken into use
// ahead of a parallel pass that writes all of it.
#pragma once

#include <cstddef>
#include <cstdint>

// The system gives a fresh page on its first write under the lock of the
// page table that maps it, one table for every 2 MiB of addresses: when the
// threads of a pass write their shares of a fresh array (shares smaller
// than 2 MiB once there are many threads), they queue on those locks, and
// the more threads the longer. QTV_MeshTakePages asks the system for the
// pages of [data, data + bytes) at once instead, each 2 MiB stretch of
// addresses on one thread, as many threads as there are stretches; the
// values are kept (pages in memory already stay as they are). Below
// QTV_kMeshTakePagesMinimum bytes, or where the system cannot be asked so,
// nothing is done and the pass takes its pages itself. For arrays a pass is
// about to write whole: the pages asked for are in memory afterwards, used
// or not. Called where a pass is started, not from inside one (it runs its
// stretches on the cruncher).
constexpr size_t QTV_kMeshTakePagesMinimum = size_t(1) << 18;
void QTV_MeshTakePages(void* data, size_t bytes);

// The stretches of `bytes` bytes from `data` that QTV_MeshTakePages gives
// one thread each: the pages that begin in [data, data + bytes), cut at
// every 2 MiB boundary of the addresses. Stretch k (0 <= k < Count()) spans
// the addresses [First(k), End(k)).
struct QTV_MeshPageStretches {
  QTV_MeshPageStretches(const void* data, size_t bytes);
  int32_t Count() const { return count_; }
  uintptr_t First(int32_t k) const;
  uintptr_t End(int32_t k) const;

 private:
  uintptr_t begin_ = 0, end_ = 0, firstStretch_ = 0;
  int32_t count_ = 0;
};
