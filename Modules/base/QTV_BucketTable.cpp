// Lists of integers per row in one block, filled in two passes.
#include "base/QTV_BucketTable.h"

#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"

namespace {

// The mesh core relies on the arrays: a failed allocation is reported, never followed.
template <typename T>
T* AllocateArray(int64_t entries, const char* what, bool zeroed = false) {
  if (entries <= 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(entries) * sizeof(T);
  T* block = static_cast<T*>(zeroed ? QTV_Calloc(bytes) : QTV_Malloc(bytes));
  if (!block) QTV_ThrowError("QTV_BucketTable: out of memory for %s (%d entries)", what, static_cast<long long>(entries));
  return block;
}

// Tables of fewer rows are laid out on the calling thread alone.
constexpr int kRowsPerLayoutPart = 1 << 17;
constexpr int kMaxLayoutParts = 8;

int LayoutParts(int rows) {
  const int wanted = rows / kRowsPerLayoutPart;
  if (wanted <= 1) return 1;
  const unsigned processors = std::thread::hardware_concurrency();
  int parts = wanted < kMaxLayoutParts ? wanted : kMaxLayoutParts;
  if (processors > 0 && static_cast<unsigned>(parts) > processors) parts = static_cast<int>(processors);
  return parts < 1 ? 1 : parts;
}

// Runs work(part) for every part, parts 1.. on threads of their own and part
// 0 on the calling thread; a thread that cannot be started leaves its part
// to the calling thread.
template <typename Work>
void RunParts(int parts, const Work& work) {
  std::vector<std::thread> threads;
  std::vector<int> leftOver;
  for (int part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(work, part);
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  work(0);
  for (int part : leftOver) work(part);
  for (std::thread& thread : threads) thread.join();
}

template <typename T>
void FreeArray(T*& block) {
  if (block) QTV_Free(block);
  block = nullptr;
}

}  // namespace

QTV_BucketTable::~QTV_BucketTable() {
  FreeArray(rowOffsets_);
  FreeArray(counts_);
  FreeArray(storage_);
  rowCount_ = storageSize_ = countsCapacity_ = 0;
  rowsCapacity_ = storageCapacity_ = 0;
}

void QTV_BucketTable::BeginCount(int rows) {
  if (rows < 0) QTV_ThrowError("QTV_BucketTable::BeginCount: negative row count %d", rows);
  if (rows != countsCapacity_ || (!counts_ && rows > 0)) {
    // A new array comes zeroed from the allocator (a large one untouched).
    FreeArray(counts_);
    counts_ = AllocateArray<int32_t>(rows, "the counts", true);
    countsCapacity_ = rows;
  } else if (counts_) {
    memset(counts_, 0, sizeof(int32_t) * rows);
  }
  rowCount_ = rows;
  storageSize_ = 0;
}

void QTV_BucketTable::CountOutside(int row) const {
  QTV_ThrowError("QTV_BucketTable::Count: row %d outside 0..%d", row, rowCount_ - 1);
}

void QTV_BucketTable::Allocate() {
  if (rowCount_ > 0 && !counts_) QTV_ThrowError("QTV_BucketTable::Allocate: the rows were not counted");
  if (static_cast<uint32_t>(rowCount_) != rowsCapacity_) {
    FreeArray(rowOffsets_);
    rowOffsets_ = AllocateArray<uint32_t>(rowCount_, "the row offsets");
    rowsCapacity_ = static_cast<uint32_t>(rowCount_);
  }
  // Large tables are laid out by several threads, each over a range of
  // rows: the sums of the ranges first, then each range's row offsets and
  // zero counts from its offset. The layout is that of one pass in row
  // order; the storage's pages are first touched here, by all threads.
  const int parts = LayoutParts(rowCount_);
  std::vector<int64_t> offsets(static_cast<size_t>(parts) + 1, 0);
  auto range = [this, parts](int part, int& first, int& end) {
    first = static_cast<int>(static_cast<int64_t>(rowCount_) * part / parts);
    end = static_cast<int>(static_cast<int64_t>(rowCount_) * (part + 1) / parts);
  };
  RunParts(parts, [&](int part) {
    int first = 0, end = 0;
    range(part, first, end);
    int64_t sum = 0;
    for (int i = first; i < end; ++i) sum += static_cast<int64_t>(counts_[i]) + 1;
    offsets[static_cast<size_t>(part) + 1] = sum;
  });
  for (int part = 0; part < parts; ++part) offsets[static_cast<size_t>(part) + 1] += offsets[static_cast<size_t>(part)];
  const int64_t total = offsets[static_cast<size_t>(parts)];
  if (total > 0x7fffffff) QTV_ThrowError("QTV_BucketTable::Allocate: %d entries are too many", static_cast<long long>(total));
  storageSize_ = static_cast<int32_t>(total);
  if (static_cast<uint32_t>(storageSize_) != storageCapacity_) {
    FreeArray(storage_);
    storage_ = AllocateArray<int32_t>(storageSize_, "the storage");
    storageCapacity_ = static_cast<uint32_t>(storageSize_);
  }
  RunParts(parts, [&](int part) {
    int first = 0, end = 0;
    range(part, first, end);
    uint32_t next = static_cast<uint32_t>(offsets[static_cast<size_t>(part)]);
    for (int i = first; i < end; ++i) {
      rowOffsets_[i] = next;
      storage_[next] = 0;
      next += static_cast<uint32_t>(counts_[i]) + 1;
    }
  });
}

void QTV_BucketTable::AddOutside(int row, int value) const {
  QTV_ThrowError("QTV_BucketTable::Add: row %d outside 0..%d, value = %d", row, rowCount_ - 1, value);
}

void QTV_BucketTable::AddOverflow(int row, int value) const {
  QTV_ThrowError("(Table[i][0] > Histogram[i]) %d, %d, i = %d of %d, value = %d", storage_[rowOffsets_[row]] + 1, counts_[row], row,
                 rowCount_, value);
}

void QTV_BucketTable::FreeCounts() {
  FreeArray(counts_);
  countsCapacity_ = 0;
}

int32_t* QTV_BucketTable::AllocateRows(int rows, int storageSize) {
  if (rows < 0 || storageSize < rows)
    QTV_ThrowError("QTV_BucketTable::AllocateRows: %d rows cannot take %d ints", rows, storageSize);
  FreeCounts();
  rowCount_ = rows;
  if (static_cast<uint32_t>(rows) != rowsCapacity_) {
    FreeArray(rowOffsets_);
    rowOffsets_ = AllocateArray<uint32_t>(rows, "the row offsets");
    rowsCapacity_ = static_cast<uint32_t>(rows);
  }
  storageSize_ = storageSize;
  if (static_cast<uint32_t>(storageSize) != storageCapacity_) {
    FreeArray(storage_);
    storage_ = AllocateArray<int32_t>(storageSize, "the storage");
    storageCapacity_ = static_cast<uint32_t>(storageSize);
  }
  return storage_;
}
