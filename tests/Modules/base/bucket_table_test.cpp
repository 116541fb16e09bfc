#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/QTV_BucketTable.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "qtv_counted_allocations.h"

namespace {

// Items as (row, value); fills the table in the two passes its users run.
void Fill(QTV_BucketTable& table, int rows, const std::vector<std::pair<int, int>>& items) {
  table.BeginCount(rows);
  for (auto [row, value] : items) table.Count(row);
  table.Allocate();
  for (auto [row, value] : items) table.Add(row, value);
  table.FreeCounts();
}

std::vector<int> Row(const QTV_BucketTable& table, int row) {
  const int32_t* entry = table.GetRow(row);
  return std::vector<int>(entry + 1, entry + 1 + entry[0]);
}

class BucketTableTest : public ::testing::Test {
 protected:
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

TEST_F(BucketTableTest, TwoPassFillLaysRowsOutInOneBlock) {
  QTV_BucketTable table;
  Fill(table, 3, {{0, 10}, {2, 30}, {0, 11}});
  EXPECT_EQ(table.GetRowCount(), 3);
  EXPECT_EQ(table.GetStorageSize(), 6);  // (2 + 1) + (0 + 1) + (1 + 1)
  EXPECT_EQ(Row(table, 0), (std::vector<int>{10, 11}));
  EXPECT_EQ(table.GetRow(1)[0], 0);
  EXPECT_EQ(Row(table, 2), (std::vector<int>{30}));
  // Rows follow each other in the block.
  EXPECT_EQ(table.GetRow(1), table.GetRow(0) + 3);
  EXPECT_EQ(table[2], table.GetRow(1) + 1);
}

TEST_F(BucketTableTest, RebuildWithSameSizesReusesTheArrays) {
  QTV_BucketTable table;
  Fill(table, 3, {{0, 1}, {1, 2}, {2, 3}});
  const int32_t* first = table.GetRow(0);
  Fill(table, 3, {{2, 7}, {2, 8}, {0, 9}});
  EXPECT_EQ(table.GetRow(0), first);
  EXPECT_EQ(Row(table, 0), (std::vector<int>{9}));
  EXPECT_EQ(Row(table, 1), (std::vector<int>{}));
  EXPECT_EQ(Row(table, 2), (std::vector<int>{7, 8}));
  // Different sizes relayout correctly.
  Fill(table, 5, {{4, 1}, {4, 2}, {4, 3}, {0, 4}});
  EXPECT_EQ(table.GetStorageSize(), 9);
  EXPECT_EQ(Row(table, 4), (std::vector<int>{1, 2, 3}));
  Fill(table, 0, {});
  EXPECT_EQ(table.GetStorageSize(), 0);
}

// A table of a million rows (laid out by several threads) and one just
// below and above the part boundaries: every row starts right after the
// previous one, with a count of 0, in row order.
TEST_F(BucketTableTest, LargeTablesAreLaidOutInRowOrder) {
  for (const int rows : {1000003, 262143, 262145}) {
    SCOPED_TRACE(rows);
    QTV_BucketTable table;
    table.BeginCount(rows);
    for (int row = 0; row < rows; ++row)
      for (int k = 0; k < (row * 7) % 5; ++k) table.Count(row);
    table.Allocate();
    int64_t expected = 0;
    for (int row = 0; row < rows; ++row) {
      ASSERT_EQ(table.GetRow(row) - table.GetRow(0), expected) << row;
      ASSERT_EQ(table.GetRow(row)[0], 0) << row;
      expected += (row * 7) % 5 + 1;
    }
    EXPECT_EQ(table.GetStorageSize(), expected);
    for (int row = 0; row < rows; ++row)
      for (int k = 0; k < (row * 7) % 5; ++k) table.Add(row, row + k);
    EXPECT_EQ(Row(table, 3), (std::vector<int>{3}));
    EXPECT_EQ(Row(table, 4), (std::vector<int>{4, 5, 6}));
  }
}

TEST_F(BucketTableTest, AddBeyondTheCountThrowsAndKeepsTheRow) {
  QTV_BucketTable table;
  table.BeginCount(3);
  table.Count(1);
  table.Count(1);
  table.Allocate();
  table.Add(1, 5);
  table.Add(1, 6);
  try {
    table.Add(1, 99);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "(Table[i][0] > Histogram[i]) 3, 2, i = 1 of 3, value = 99");
  }
  EXPECT_EQ(Row(table, 1), (std::vector<int>{5, 6}));
  EXPECT_EQ(table.GetRow(2)[0], 0);  // the next row is untouched
  EXPECT_THROW(table.Add(0, 1), std::exception);  // a row counted empty
}

TEST_F(BucketTableTest, RowsOutsideTheTableAreErrors) {
  QTV_BucketTable table;
  table.BeginCount(2);
  EXPECT_THROW(table.Count(2), std::exception);
  EXPECT_THROW(table.Count(-1), std::exception);
  table.Count(0);
  table.Allocate();
  EXPECT_THROW(table.Add(5, 1), std::exception);
  table.Add(0, 1);
  table.FreeCounts();
  EXPECT_THROW(table.Add(0, 2), std::exception);  // nothing left to check against
  EXPECT_EQ(Row(table, 0), (std::vector<int>{1}));
#ifndef NDEBUG
  // Asking ahead for a row outside is a check failure where checks run.
  EXPECT_THROW(table.PrefetchRowOffset(2), std::exception);
  EXPECT_THROW(table.PrefetchRowOffset(-1), std::exception);
#endif
}


// Rows found by their offsets answer as rows found by pointers did: a table
// of cases, each checked against the items as a plain list of lists, with
// the extreme values an int can hold, empty tables and rows, one long row,
// and rows placed by the caller up to the storage's last int.
TEST_F(BucketTableTest, RowsAnswerTheirItemsExactlyInEveryLayout) {
  struct Case {
    const char* name;
    int rows;
    std::vector<std::pair<int, int>> items;
  };
  std::vector<Case> cases = {
      {"no rows", 0, {}},
      {"one empty row", 1, {}},
      {"extreme values", 3, {{0, INT_MIN}, {0, INT_MAX}, {2, -1}, {2, 0}, {0, INT_MIN + 1}}},
      {"empty rows around a full one", 5, {{2, 7}, {2, 7}, {2, 8}}},
  };
  Case longRow{"one long row among many", 70000, {}};
  for (int k = 0; k < 200000; ++k) longRow.items.push_back({k % 3 == 0 ? 69999 : (k * 7919) % 70000, k - 100000});
  cases.push_back(longRow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int>> expected(static_cast<size_t>(c.rows));
    for (auto [row, value] : c.items) expected[static_cast<size_t>(row)].push_back(value);
    QTV_BucketTable table;
    Fill(table, c.rows, c.items);
    ASSERT_EQ(table.GetRowCount(), c.rows);
    EXPECT_EQ(table.GetStorageSize(), static_cast<int>(c.items.size()) + c.rows);
    for (int row = 0; row < c.rows; ++row) ASSERT_EQ(Row(table, row), expected[static_cast<size_t>(row)]) << row;
    // Asking ahead for every row's offset, as a reader does, changes no row.
    for (int row = 0; row < c.rows; ++row) table.PrefetchRowOffset(row);
    for (int row = c.rows - 1; row >= 0; --row) {
      table.PrefetchRowOffset(row);
      ASSERT_EQ(Row(table, row), expected[static_cast<size_t>(row)]) << row;
    }
  }
  // Placed by the caller in reverse order, the last row on the storage's last int.
  QTV_BucketTable placed;
  const int rows = 4, size = 9;
  int32_t* storage = placed.AllocateRows(rows, size);
  const int offsets[rows] = {8, 5, 2, 0};
  const std::vector<std::vector<int>> items = {{}, {INT_MAX, INT_MIN}, {1, 2}, {-5}};
  for (int row = 0; row < rows; ++row) {
    placed.PlaceRow(row, offsets[row]);
    int32_t* entry = placed.RowToFill(row);
    EXPECT_EQ(entry, storage + offsets[row]);
    entry[0] = static_cast<int32_t>(items[static_cast<size_t>(row)].size());
    for (size_t k = 0; k < items[static_cast<size_t>(row)].size(); ++k) entry[k + 1] = items[static_cast<size_t>(row)][k];
  }
  for (int row = 0; row < rows; ++row) placed.PrefetchRowOffset(row);
  for (int row = 0; row < rows; ++row) {
    EXPECT_EQ(placed.GetRow(row), storage + offsets[row]);
    EXPECT_EQ(Row(placed, row), items[static_cast<size_t>(row)]) << row;
  }
}

// The bytes the table asks the allocator for: its counts, one 32-bit offset
// per row and the storage, nothing more.
TEST_F(BucketTableTest, EachRowCostsOneIntOfLookupBesidesItsItems) {
  constexpr int kRows = 50000;
  {
    QTV_CountedAllocations allocations;
    QTV_BucketTable table;
    table.BeginCount(kRows);
    const uint64_t counts = allocations.Take();
    for (int row = 0; row < kRows; ++row)
      for (int k = 0; k < row % 4; ++k) table.Count(row);
    table.Allocate();
    const uint64_t laidOut = allocations.Take();
    EXPECT_EQ(counts, sizeof(int32_t) * kRows);
    EXPECT_EQ(laidOut, sizeof(uint32_t) * kRows + sizeof(int32_t) * static_cast<uint64_t>(table.GetStorageSize()));
    QTV_BucketTable placed;
    placed.AllocateRows(kRows, 2 * kRows);
    EXPECT_EQ(allocations.Take(), sizeof(uint32_t) * kRows + sizeof(int32_t) * 2 * kRows);
  }
}

}  // namespace
