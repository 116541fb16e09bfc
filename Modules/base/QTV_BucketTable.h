// Lists of integers per row kept in one contiguous block, built in two passes:
//   BeginCount(rows); Count(row) per item; Allocate(); Add(row, value) per item; FreeCounts(),
// or laid out by a caller that knows the rows' lengths (AllocateRows, PlaceRow).
// Row i is the item count at GetRow(i) followed by that many values. The
// arrays are reused while the row count and the total stay the same. Rows
// are found by their 32-bit offsets into the storage (the storage holds at
// most 2^31 - 1 ints), half the size of a pointer per row.
#pragma once

#include <cstdint>

#include "base/QTV_Check.h"

class QTV_BucketTable {
 public:
  QTV_BucketTable() = default;
  ~QTV_BucketTable();
  QTV_BucketTable(const QTV_BucketTable&) = delete;
  QTV_BucketTable& operator=(const QTV_BucketTable&) = delete;

  // Sets the row count and clears every count.
  void BeginCount(int rows);
  // One more item for the row.
  void Count(int row) {
    if (row < 0 || row >= rowCount_ || !counts_) CountOutside(row);
    ++counts_[row];
  }
  // Lays out the rows in the storage, each with an item count of 0.
  void Allocate();
  // Appends value to the row; more items than counted is an error (QTV_ThrowError)
  // that leaves the row as it was.
  void Add(int row, int value) {
    if (row < 0 || row >= rowCount_ || !counts_ || !rowOffsets_) AddOutside(row, value);
    int32_t* entry = storage_ + rowOffsets_[row];
    const int32_t held = entry[0];
    if (held >= counts_[row]) AddOverflow(row, value);
    entry[held + 1] = value;
    entry[0] = held + 1;
  }
  // Frees the counts once the rows are filled; the rows stay readable.
  void FreeCounts();

  // The direct form, for a caller that knows every row's length: sets the
  // row count, drops the counts and answers storage for `storageSize` ints,
  // laid out by the caller. Every row is then placed with PlaceRow (at its
  // item count, followed by its items) and written through RowToFill; rows
  // may be placed and written by several threads at once, each row by one.
  int32_t* AllocateRows(int rows, int storageSize);
  void PlaceRow(int row, int offset) {
    QTV_DCHECK_INDEX(row, rowCount_);
    QTV_DCHECK_INDEX(offset, storageSize_);
    rowOffsets_[row] = static_cast<uint32_t>(offset);
  }
  int32_t* RowToFill(int row) {
    QTV_DCHECK_INDEX(row, rowOffsets_ ? rowCount_ : 0);
    return storage_ + rowOffsets_[row];
  }

  int GetRowCount() const { return rowCount_; }
  int GetStorageSize() const { return storageSize_; }
  // The row's item count followed by its items; only after Allocate.
  const int32_t* GetRow(int row) const {
    QTV_DCHECK_INDEX(row, rowOffsets_ ? rowCount_ : 0);
    return storage_ + rowOffsets_[row];
  }
  const int32_t* operator[](int row) const { return GetRow(row); }
  // Asks the processor ahead for the row's offset (GetRow reads it before
  // the row): a caller that reads rows in a known order prefetches the
  // offsets of rows further ahead than the rows themselves, whose addresses
  // need the offsets. Reads nothing and changes nothing; only after Allocate.
  void PrefetchRowOffset(int row) const {
    QTV_DCHECK_INDEX(row, rowOffsets_ ? rowCount_ : 0);
    __builtin_prefetch(rowOffsets_ + row);
  }

 private:
  // The errors of Count and Add (QTV_ThrowError), kept out of the inline paths.
  [[noreturn]] void CountOutside(int row) const;
  [[noreturn]] void AddOutside(int row, int value) const;
  [[noreturn]] void AddOverflow(int row, int value) const;

  int32_t* counts_ = nullptr;
  int32_t rowCount_ = 0;
  int32_t* storage_ = nullptr;
  int32_t storageSize_ = 0;
  int32_t countsCapacity_ = 0;
  uint32_t rowsCapacity_ = 0;
  uint32_t storageCapacity_ = 0;
  uint32_t* rowOffsets_ = nullptr;  // row i starts at storage_ + rowOffsets_[i]
};
