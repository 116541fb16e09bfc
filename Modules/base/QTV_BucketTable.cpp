// Lists of integers per row in one block, filled in two passes.
#include "base/QTV_BucketTable.h"

#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"

namespace {

// The mesh core relies on the arrays: a failed allocation is reported, never followed.
template <typename T>
T* AllocateArray(int64_t entries, const char* what) {
  if (entries <= 0) return nullptr;
  T* block = static_cast<T*>(QTV_Malloc(static_cast<uint64_t>(entries) * sizeof(T)));
  if (!block) QTV_ThrowError("QTV_BucketTable: out of memory for %s (%d entries)", what, static_cast<long long>(entries));
  return block;
}

template <typename T>
void FreeArray(T*& block) {
  if (block) QTV_Free(block);
  block = nullptr;
}

}  // namespace

QTV_BucketTable::~QTV_BucketTable() {
  FreeArray(rows_);
  FreeArray(counts_);
  FreeArray(storage_);
  rowCount_ = storageSize_ = countsCapacity_ = 0;
  rowsCapacity_ = storageCapacity_ = 0;
}

void QTV_BucketTable::BeginCount(int rows) {
  if (rows < 0) QTV_ThrowError("QTV_BucketTable::BeginCount: negative row count %d", rows);
  if (rows != countsCapacity_ || (!counts_ && rows > 0)) {
    FreeArray(counts_);
    counts_ = AllocateArray<int32_t>(rows, "the counts");
    countsCapacity_ = rows;
  }
  rowCount_ = rows;
  if (counts_) memset(counts_, 0, sizeof(int32_t) * rows);
  storageSize_ = 0;
}

void QTV_BucketTable::CountOutside(int row) const {
  QTV_ThrowError("QTV_BucketTable::Count: row %d outside 0..%d", row, rowCount_ - 1);
}

void QTV_BucketTable::Allocate() {
  if (rowCount_ > 0 && !counts_) QTV_ThrowError("QTV_BucketTable::Allocate: the rows were not counted");
  if (static_cast<uint32_t>(rowCount_) != rowsCapacity_) {
    FreeArray(rows_);
    rows_ = AllocateArray<int32_t*>(rowCount_, "the row pointers");
    rowsCapacity_ = static_cast<uint32_t>(rowCount_);
  }
  int64_t total = 0;
  for (int i = 0; i < rowCount_; ++i) total += static_cast<int64_t>(counts_[i]) + 1;
  if (total > 0x7fffffff) QTV_ThrowError("QTV_BucketTable::Allocate: %d entries are too many", static_cast<long long>(total));
  storageSize_ = static_cast<int32_t>(total);
  if (static_cast<uint32_t>(storageSize_) != storageCapacity_) {
    FreeArray(storage_);
    storage_ = AllocateArray<int32_t>(storageSize_, "the storage");
    storageCapacity_ = static_cast<uint32_t>(storageSize_);
  }
  int32_t* next = storage_;
  for (int i = 0; i < rowCount_; ++i) {
    rows_[i] = next;
    next[0] = 0;
    next += counts_[i] + 1;
  }
}

void QTV_BucketTable::AddOutside(int row, int value) const {
  QTV_ThrowError("QTV_BucketTable::Add: row %d outside 0..%d, value = %d", row, rowCount_ - 1, value);
}

void QTV_BucketTable::AddOverflow(int row, int value) const {
  QTV_ThrowError("(Table[i][0] > Histogram[i]) %d, %d, i = %d of %d, value = %d", rows_[row][0] + 1, counts_[row], row,
                 rowCount_, value);
}

void QTV_BucketTable::FreeCounts() {
  FreeArray(counts_);
  countsCapacity_ = 0;
}
