#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/QTV_BucketTable.h"
#include "base/QTV_Errors.h"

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
}

}  // namespace
