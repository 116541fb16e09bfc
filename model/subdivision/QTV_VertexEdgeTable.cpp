/*
 * Keeps each row as its own heap array, searched linearly and grown on demand; SetRowCount must
 * create the rows before FindOrAdd indexes them.
 */
#include "subdivision/QTV_VertexEdgeTable.h"

#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"

QTV_VertexEdgeTable::~QTV_VertexEdgeTable() { Clear(); }

void QTV_VertexEdgeTable::SetRowCount(int32_t rows) {
  Clear();
  if (rows <= 0) return;
  // The zero fill makes every row valid and empty: null entries, count and capacity 0, external
  // false.
  rows_ = static_cast<Row*>(QTV_Calloc(static_cast<uint64_t>(rows) * sizeof(Row)));
  if (!rows_) QTV_ThrowError("Cannot allocate %d rows of the edge table", rows);
  rowCount_ = rows;
}

bool QTV_VertexEdgeTable::FindOrAdd(QTV_VertexEdgeValue& value, int32_t row, int32_t key, bool lookFirst) {
  Row& r = rows_[row];
  if (lookFirst) {
    for (int32_t i = 0; i < r.count; ++i) {
      if (r.entries[i].key == key) {
        value = r.entries[i].value;
        return false;
      }
    }
  }
  // Tested after the search, so a hit in a wrapped row still succeeds.
  if (r.external) QTV_ThrowError("ExternalDataNotAllowed");
  if (r.count == r.capacity) {
    // Capacities run 1, 2, 4, 8: a fifth entry moves a full row of four into space for eight.
    const int32_t capacity = r.count > 0 ? 2 * r.count : 1;
    auto* grown = static_cast<Entry*>(QTV_Malloc(static_cast<uint64_t>(capacity) * sizeof(Entry)));
    if (!grown) QTV_ThrowError("Cannot grow a row of the edge table to %d entries", capacity);
    if (r.count > 0) std::memcpy(grown, r.entries, static_cast<size_t>(r.count) * sizeof(Entry));
    QTV_Free(r.entries);
    r.entries = grown;
    r.capacity = capacity;
  }
  r.entries[r.count].key = key;
  r.entries[r.count].value = value;
  ++r.count;
  return true;
}

void QTV_VertexEdgeTable::Clear() {
  for (int32_t i = 0; i < rowCount_; ++i) {
    if (rows_[i].external) QTV_ThrowError("ExternalDataNotAllowed");
    QTV_Free(rows_[i].entries);
  }
  QTV_Free(rows_);
  rows_ = nullptr;
  // With no rows left, a repeated Clear, such as the destructor's, skips the loop.
  rowCount_ = 0;
}
