// The edges met by a subdivision step, one row per vertex (or texture vertex)
// of the previous level: an edge lives in the row of its smaller end, keyed by
// its larger end, so a lookup scans only the few edges of one vertex. Each
// entry holds the key and a value record of seven 32-bit words.
#pragma once

#include <cstdint>

struct QTV_VertexEdgeValue {
  int32_t words[7] = {};
};

class QTV_VertexEdgeTable {
 public:
  QTV_VertexEdgeTable() = default;
  ~QTV_VertexEdgeTable();
  QTV_VertexEdgeTable(const QTV_VertexEdgeTable&) = delete;
  QTV_VertexEdgeTable& operator=(const QTV_VertexEdgeTable&) = delete;

  // `rows` empty rows (the old rows are cleared first).
  void SetRowCount(int32_t rows);
  int32_t GetRowCount() const { return rowCount_; }
  // With `lookFirst`, a hit on `key` in the row copies the stored record into
  // `value` and answers false. Otherwise (key, value) is appended, the row
  // doubling when full, and the answer is true. Appending to a row that wraps
  // memory it does not own is the fatal error "ExternalDataNotAllowed".
  bool FindOrAdd(QTV_VertexEdgeValue& value, int32_t row, int32_t key, bool lookFirst);
  // Frees every row; a row that wraps memory it does not own is the fatal
  // error "ExternalDataNotAllowed".
  void Clear();
  // The number of entries of a row.
  int32_t GetEntryCount(int32_t row) const { return rows_[row].count; }

 private:
  struct Entry {
    int32_t key;
    QTV_VertexEdgeValue value;
  };
  struct Row {
    Entry* entries;
    int32_t count;
    int32_t capacity;
    bool external;
  };
  Row* rows_ = nullptr;
  int32_t rowCount_ = 0;
};
