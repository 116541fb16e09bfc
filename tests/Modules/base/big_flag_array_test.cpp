#include <gtest/gtest.h>

#include <string>

#include "base/QTV_BigFlagArray.h"

namespace {

// Row r as a text of '0'/'1', bit 0 first.
std::string RowText(const BigFlagArray& a, int row) {
  std::string s;
  for (int b = 0; b < a.GetWidth(); ++b) s += a.GetBit(row, b) ? '1' : '0';
  return s;
}

void SetRow(BigFlagArray& a, int row, const std::string& bits) {
  for (int b = 0; b < static_cast<int>(bits.size()); ++b) {
    if (bits[b] == '1')
      a.SetBit(row, b);
    else
      a.ClearBit(row, b);
  }
}

TEST(BigFlagArray, AllocateSizesAndBitPositions) {
  BigFlagArray a;
  char* data = nullptr;
  int bytes = -1;
  EXPECT_FALSE(a.GetData(&data, &bytes));  // nothing yet
  a.Allocate(9, 2);
  EXPECT_EQ(a.GetWidth(), 9);
  ASSERT_TRUE(a.GetData(&data, &bytes));
  EXPECT_EQ(bytes, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i], 0);
  a.SetBit(1, 8);  // row 1 starts at byte 2; bit 8 is bit 0 of its second byte
  a.SetBit(0, 3);
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 0x08);
  EXPECT_EQ(static_cast<unsigned char>(data[3]), 0x01);
  EXPECT_TRUE(a.GetBit(1, 8));
  a.ClearBit(1, 8);
  EXPECT_FALSE(a.GetBit(1, 8));
  a.Clear();
  EXPECT_EQ(data[0], 0);

  a.Allocate(-3, 5);  // negative sizes count as 0
  EXPECT_FALSE(a.GetData(&data, &bytes));
  EXPECT_EQ(bytes, 0);
}

TEST(BigFlagArray, ResizeKeepsTheBitsThatFit) {
  BigFlagArray a;
  a.Allocate(9, 2);
  SetRow(a, 0, "110110111");
  SetRow(a, 1, "011111101");
  a.Resize(4, 2);
  EXPECT_EQ(RowText(a, 0), "1101");
  EXPECT_EQ(RowText(a, 1), "0111");
  char* data;
  int bytes;
  ASSERT_TRUE(a.GetData(&data, &bytes));
  EXPECT_EQ(bytes, 2);
  EXPECT_EQ(data[0] & 0xF0, 0);  // nothing past the end of a row

  a.Resize(12, 3);  // grows: new bits and rows are clear
  EXPECT_EQ(RowText(a, 0), "110100000000");
  EXPECT_EQ(RowText(a, 1), "011100000000");
  EXPECT_EQ(RowText(a, 2), "000000000000");
  a.Resize(12, 1);
  EXPECT_EQ(a.GetRowCount(), 1);
  EXPECT_EQ(RowText(a, 0), "110100000000");
}

TEST(BigFlagArray, RemoveBitMovesLaterBitsDown) {
  BigFlagArray a;
  a.Allocate(3, 2);
  SetRow(a, 0, "101");
  SetRow(a, 1, "011");
  a.RemoveBit(0);
  EXPECT_EQ(a.GetWidth(), 2);
  EXPECT_EQ(RowText(a, 0), "01");
  EXPECT_EQ(RowText(a, 1), "11");

  a.Allocate(10, 1);
  SetRow(a, 0, "1010101011");
  a.RemoveBit(4);
  EXPECT_EQ(RowText(a, 0), "101001011");
  a.RemoveBit(9);  // outside the row: nothing changes
  a.RemoveBit(-1);
  EXPECT_EQ(RowText(a, 0), "101001011");
}

TEST(BigFlagArray, CopyMergeAndSetData) {
  BigFlagArray a, b, c;
  a.Allocate(5, 2);
  SetRow(a, 0, "10001");
  SetRow(a, 1, "01000");
  b.CopyFrom(a);
  EXPECT_EQ(b.GetWidth(), 5);
  EXPECT_EQ(RowText(b, 0), "10001");
  EXPECT_EQ(RowText(b, 1), "01000");

  c.Allocate(5, 2);
  SetRow(c, 1, "00110");
  EXPECT_TRUE(b.MergeFrom(c));
  EXPECT_EQ(RowText(b, 1), "01110");

  BigFlagArray other;
  other.Allocate(17, 2);  // 6 bytes against 2
  SetRow(other, 0, "11111111111111111");
  EXPECT_FALSE(b.MergeFrom(other));
  EXPECT_EQ(RowText(b, 0), "10001");

  const unsigned char bytes[2] = {0x03, 0x10};
  EXPECT_FALSE(b.SetData(bytes, 3));
  EXPECT_FALSE(b.SetData(nullptr, 2));
  EXPECT_EQ(RowText(b, 0), "10001");
  EXPECT_TRUE(b.SetData(bytes, 2));
  EXPECT_EQ(RowText(b, 0), "11000");
  EXPECT_EQ(RowText(b, 1), "00001");

  BigFlagArray empty;
  b.CopyFrom(empty);
  EXPECT_EQ(b.GetByteCount(), 0);
  b.Free();
  b.Free();  // safe twice
}

}  // namespace
