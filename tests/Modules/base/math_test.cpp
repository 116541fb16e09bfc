/*
 * Checks the lookup tables, 4x4 matrix helpers, power-of-two functions and bounding box transform
 * against values worked out by hand. The tables are globals, so the fixture builds them once
 * before its tests and frees them after the last; a test that changes the shared ramp leaves it
 * changed for the next. The lifetime test stands outside the fixture and does its own building and
 * freeing. The matrix and box tests need no tables and share one helper that compares floats
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "base/QTV_Math.h"

namespace {

class MathTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QTV_InitializeMathLookupTables(); }
  static void TearDownTestSuite() { QTV_FreeMathLookupTables(); }
  // The offset moves negative products to valid indices, so x may be below zero. The result is a
  // byte: x = -510 gives -2, stored as 254.
  static int Divide(int x) { return QTV_DivideBy255Table[x + kDivideBy255TableOffset]; }
};

TEST_F(MathTablesTest, DivideBy255TableHoldsLowByteOfTruncatedQuotient) {
  const std::pair<int, int> cases[] = {{-65025, 1},  {-255, 255}, {-254, 0}, {0, 0},
                                       {254, 0},     {255, 1},    {509, 1},  {510, 2},
                                       {65025, 255}, {-510, 254}};
  for (auto [x, expected] : cases) EXPECT_EQ(Divide(x), expected) << "x = " << x;
  EXPECT_EQ(QTV_DivideBy255Table[0], 1);
  EXPECT_EQ(QTV_DivideBy255Table[kDivideBy255TableSize - 1], 255);
}

TEST_F(MathTablesTest, DivideBy255TableBlendsAChannelWithWrapAround) {
  // c + (t - c) * w / 255 computed as a byte sum, for every channel pair at a few weights.
  for (int w : {0, 1, 77, 128, 254, 255})
    for (int c = 0; c < 256; c += 5)
      for (int t = 0; t < 256; t += 3) {
        // The cast drops the carry of the byte sum. For c = 10, t = 0, w = 128 the product -1280
        // gives -5, stored as 251, and 10 + 251 = 261 wraps to 5.
        const uint8_t blended = static_cast<uint8_t>(c + Divide((t - c) * w));
        EXPECT_EQ(blended, c + (t - c) * w / 255) << c << " " << t << " " << w;
      }
}

TEST_F(MathTablesTest, ByteToUnitTable) {
  EXPECT_EQ(QTV_ByteToUnitTable[0], 0.0f);
  EXPECT_EQ(QTV_ByteToUnitTable[255], 1.0f);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(QTV_ByteToUnitTable[i], static_cast<float>(i) / 255.0f);
}

TEST_F(MathTablesTest, PowerCurveTableRows) {
  for (int i = 0; i < 256; ++i) {
    // Entry 0 is 255 here too, while in row 64 it is 0.
    EXPECT_EQ(QTV_PowerCurveTable[i], 255) << "row 0, entry " << i;
    EXPECT_EQ(QTV_PowerCurveTable[255 * 256 + i], i) << "row 255, entry " << i;
  }
  // These bytes equal 255 * sqrt(i / 255) with the fraction dropped: for i = 64 that is 127.7, so
  // 127.
  const std::pair<int, int> row64[] = {{0, 0}, {1, 15}, {64, 127}, {128, 180}, {192, 221}, {255, 255}};
  for (auto [i, expected] : row64) EXPECT_EQ(QTV_PowerCurveTable[64 * 256 + i], expected) << "i = " << i;
  // Every row rises with its base value.
  for (int j = 0; j < 256; ++j)
    for (int i = 1; i < 256; ++i) ASSERT_GE(QTV_PowerCurveTable[j * 256 + i], QTV_PowerCurveTable[j * 256 + i - 1]);
}

TEST_F(MathTablesTest, MidtoneWeightTable) {
  const std::pair<int, int> cases[] = {{0, 0},     {1, 5},     {2, 10},    {49, 248}, {100, 253},
                                       {200, 251}, {227, 128}, {254, 4},   {255, 0}};
  for (auto [i, expected] : cases) EXPECT_EQ(QTV_MidtoneWeightTable[i], expected) << "entry " << i;
  // The plateau; entries 49 (248) and 200 (251) above lie just outside it.
  for (int i = 51; i <= 199; ++i) EXPECT_EQ(QTV_MidtoneWeightTable[i], 253) << "entry " << i;
}

TEST_F(MathTablesTest, RampTable) {
  // Needs the ramp as initialization left it. The other fixture test that builds the shared ramp
  // sets it to 255s, so either order of the two works.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(QTV_RampTable[i], 255);

  QTV_BuildRampTable(0.5f);
  EXPECT_EQ(QTV_RampTable[0], 0);
  // 0.5 * 255 is cut to 127, the divisor. Entry 0 is checked apart because the formula would give
  // -2 for it; entry 127 gives 252, and 255 starts at 128.
  for (int i = 1; i < 128; ++i) EXPECT_EQ(QTV_RampTable[i], 255 * (i - 1) / 127) << i;
  for (int i = 128; i < 256; ++i) EXPECT_EQ(QTV_RampTable[i], 255) << i;

  QTV_BuildRampTable(1.0f);
  EXPECT_EQ(QTV_RampTable[0], 0);
  EXPECT_EQ(QTV_RampTable[1], 0);
  // The divisor is now 255, so 255 * 253 / 255 = 253. The last entry is 255, not the 254 of the
  // same formula.
  EXPECT_EQ(QTV_RampTable[254], 253);
  EXPECT_EQ(QTV_RampTable[255], 255);

  // Factors that leave no ramp: 0.0001 * 255 is cut to 0, and NAN has no defined conversion to an
  // int. Entry 0 is then 255 as well.
  for (float factor : {0.0f, 0.0001f, -3.0f, NAN}) {
    QTV_BuildRampTable(factor);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(QTV_RampTable[i], 255) << "factor " << factor << " entry " << i;
  }
  QTV_BuildRampTable(7.0f);  // end clamps to 255
  EXPECT_EQ(QTV_RampTable[0], 0);
  EXPECT_EQ(QTV_RampTable[255], 255);
}

TEST_F(MathTablesTest, ClampTable) {
  const std::pair<int, int> cases[] = {{-0x100000, 0}, {-1, 0}, {0, 0}, {17, 17}, {255, 255}, {256, 255}, {0x1000FF, 255}};
  for (auto [v, expected] : cases) EXPECT_EQ(ByteClampTable[v + kByteClampTableOffset], expected) << v;
}

TEST_F(MathTablesTest, ContrastTableRows) {
  const uint8_t* t = QTV_ContrastTable;
  // Stops the test before the reads below go through a null pointer.
  ASSERT_NE(t, nullptr);
  // Row 254: 0..123 to 0, 132 up to 255, a steep ramp between.
  const int row254[] = {21, 51, 82, 112, 142, 172, 203, 233};
  // The steps are 30 or 31 per entry, so the whole byte range is crossed in about eight entries.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t[254 * 256 + 124 + i], row254[i]) << "entry " << 124 + i;
  for (int i = 0; i <= 123; ++i) ASSERT_EQ(t[254 * 256 + i], 0) << i;
  for (int i = 132; i < 256; ++i) ASSERT_EQ(t[254 * 256 + i], 255) << i;
  EXPECT_EQ(t[255 * 256 + 128], 143);
  EXPECT_EQ(t[0 * 256 + 0], 123);
  EXPECT_EQ(t[0 * 256 + 255], 131);
  // Row 0 is the other extreme: every input lands within 123 to 131.
  for (int i = 0; i < 256; ++i) {
    ASSERT_GE(t[i], 123);
    ASSERT_LE(t[i], 131);
  }
  // Row 127 is the identity: a zero contrast amount changes no byte.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[127 * 256 + i], i) << "entry " << i;
  // Rows 190 and 64 (half strength either way).
  EXPECT_EQ(t[190 * 256 + 100], 63);
  EXPECT_EQ(t[190 * 256 + 200], 255);
  // Row 64 pulls values towards the middle: 100, 27 below 127, ends 12 below it, and 200, 73
  // above, ends 31 above.
  EXPECT_EQ(t[64 * 256 + 100], 115);
  EXPECT_EQ(t[64 * 256 + 200], 158);
}

TEST_F(MathTablesTest, FillRampTableLeavesTheSharedRampAlone) {
  uint8_t ramp[256];
  // Sets the shared ramp to a known 255 throughout, so that a stray write by the fill below would
  // show in the last loop.
  QTV_BuildRampTable(0.0f);
  QTV_FillRampTable(ramp, 0.1f);
  EXPECT_EQ(ramp[0], 0);
  // 0.1 * 255 = 25.5 is cut to 25; entry 25 is 255 * 24 / 25 = 244.
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(ramp[i], 255 * (i - 1) / 25) << i;
  for (int i = 26; i < 256; ++i) EXPECT_EQ(ramp[i], 255) << i;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(QTV_RampTable[i], 255);
}

TEST(MathTableLifetime, RebuildAndFree) {
  QTV_InitializeMathLookupTables();
  uint8_t* clamp = ByteClampTable;
  // Makes entry 0 zero, so the 255 found after the second initialization proves a rebuild.
  QTV_BuildRampTable(0.5f);
  QTV_InitializeMathLookupTables();  // rebuilds: the ramp is back to 255s, the clamp table is kept
  EXPECT_EQ(QTV_RampTable[0], 255);
  EXPECT_EQ(ByteClampTable, clamp);
  QTV_FreeMathLookupTables();
  EXPECT_EQ(QTV_DivideBy255Table, nullptr);
  EXPECT_EQ(QTV_ByteToUnitTable, nullptr);
  EXPECT_EQ(QTV_PowerCurveTable, nullptr);
  EXPECT_EQ(QTV_MidtoneWeightTable, nullptr);
  EXPECT_EQ(QTV_RampTable, nullptr);
  EXPECT_EQ(QTV_ContrastTable, nullptr);
  EXPECT_EQ(ByteClampTable, nullptr);
  QTV_FreeMathLookupTables();  // a second release does nothing
  QTV_BuildRampTable(0.0f);    // allocates on demand
  ASSERT_NE(QTV_RampTable, nullptr);
  EXPECT_EQ(QTV_RampTable[0], 255);
  // Releases the ramp that was allocated on demand.
  QTV_FreeMathLookupTables();
}

// --- Matrices --------------------------------------------------------------------------

void ExpectMatrix(const float* m, std::initializer_list<float> expected) {
  // Compares only as many entries as are listed, so it serves three-float box corners as well as
  // matrices; m must hold at least that many.
  int i = 0;
  for (float e : expected) {
    EXPECT_EQ(m[i], e) << "entry " << i;
    ++i;
  }
}

TEST(Matrix, BuildersAndProduct) {
  float m[16];
  SetIdentityMatrix(m);
  EXPECT_TRUE(IsIdentityMatrix(m, 0.0f));
  SetScaleMatrix(m, 2, 3, 4);
  ExpectMatrix(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  const float point[3] = {5, 6, 7};
  SetTranslationMatrixFromPoint(m, point);
  ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});

  // Scale then translate: the row vector (1, 1, 1, 1) goes to (2+1, 3+2, 4+3).
  SetScaleMatrix(m, 2, 3, 4);
  // The translation is applied after the scale and stays 1, 2, 3; the opposite order would give 2,
  // 6, 12.
  TranslateMatrix(m, 1, 2, 3);
  ExpectMatrix(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});

  float a[16], b[16], out[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = static_cast<float>(i + 1);
    b[i] = static_cast<float>(16 - i);
  }
  MultiplyMatrices(a, b, out);
  // Row 0 of a (1 2 3 4) times column 0 of b (16 12 8 4) = 80; row 3 (13..16) times column 3 (13 9 5 1) = 386.
  EXPECT_EQ(out[0], 80.0f);
  // Swapped operands would exchange these two results: b times a starts with 386 and ends with 80.
  EXPECT_EQ(out[15], 386.0f);
  float identity[16];
  SetIdentityMatrix(identity);
  MultiplyMatrices(a, identity, out);
  EXPECT_TRUE(MatricesEqual(a, out, 0.0f));
}

TEST(Matrix, TransposeAndComparisons) {
  float a[16], t[16];
  for (int i = 0; i < 16; ++i) a[i] = static_cast<float>(i);
  TransposeMatrix(t, a);
  ExpectMatrix(t, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15});
  TransposeMatrixInPlace(t);
  EXPECT_TRUE(MatricesEqual(a, t, 0.0f));

  float m[16];
  SetIdentityMatrix(m);
  m[7] = 0.01f;
  EXPECT_FALSE(IsIdentityMatrix(m, 0.001f));
  EXPECT_TRUE(IsIdentityMatrix(m, 0.02f));
  // 15 and 15.5 are exact floats, so the difference is exactly 0.5 and shows that the tolerance
  // itself still counts as equal.
  t[15] += 0.5f;
  EXPECT_FALSE(MatricesEqual(a, t, 0.25f));
  EXPECT_TRUE(MatricesEqual(a, t, 0.5f));
}

// Ties go up: 3 is nearest to 4, 6 to 8 and 12 to 16. Inputs of zero or less give 0, and so does a
// result that would be 2^31, which an int cannot hold.
TEST(PowerOfTwo, Table) {
  // n, next, nearest, largest at most
  const std::tuple<int, int, int, int> cases[] = {
      {-5, 0, 0, 0},  {0, 0, 0, 0},   {1, 1, 1, 1},    {2, 2, 2, 2},    {3, 4, 4, 2},
      {4, 4, 4, 4},   {5, 8, 4, 4},   {6, 8, 8, 4},    {7, 8, 8, 4},    {8, 8, 8, 8},
      {12, 16, 16, 8}, {1000, 1024, 1024, 512}, {1 << 30, 1 << 30, 1 << 30, 1 << 30},
      {(1 << 30) + 1, 0, 1 << 30, 1 << 30}, {0x7fffffff, 0, 0, 1 << 30}};
  for (auto [n, next, nearest, largest] : cases) {
    EXPECT_EQ(NextPowerOfTwo(n), next) << "n = " << n;
    EXPECT_EQ(NearestPowerOfTwo(n), nearest) << "n = " << n;
    EXPECT_EQ(LargestPowerOfTwoAtMost(n), largest) << "n = " << n;
  }
}

// --- Box transform ----------------------------------------------------------------------

TEST(BoundingBox, IdentityTranslationScale) {
  float m[16];
  SetIdentityMatrix(m);
  float lo[3] = {-1, -2, -3}, hi[3] = {4, 5, 6};
  // Without source corners, lo and hi are both input and output, so the translation below starts
  // from this result.
  ComputeBoundingBox(lo, hi, m, false);
  ExpectMatrix(lo, {-1, -2, -3});
  ExpectMatrix(hi, {4, 5, 6});

  SetTranslationMatrix(m, 10, 20, 30);
  ComputeBoundingBox(lo, hi, m, false);
  ExpectMatrix(lo, {9, 18, 27});
  ExpectMatrix(hi, {14, 25, 36});

  // Source corners given separately; a negative scale swaps min and max.
  const float srcLo[3] = {1, 1, 1}, srcHi[3] = {2, 3, 4};
  SetScaleMatrix(m, -1, 2, 1);
  // The matrix leaves w at 1, so the division asked for by true changes nothing here.
  ComputeBoundingBox(lo, hi, m, true, srcLo, srcHi);
  ExpectMatrix(lo, {-2, 2, 1});
  ExpectMatrix(hi, {-1, 6, 4});
}

TEST(BoundingBox, PerspectiveDivisionAndPlaneOfZeroW) {
  float m[16];
  SetIdentityMatrix(m);
  m[15] = 0.0f;
  m[11] = 1.0f;  // w = z
  const float lo[3] = {2, 4, 0}, hi[3] = {4, 8, 2};
  float outLo[3], outHi[3];
  ComputeBoundingBox(outLo, outHi, m, true, lo, hi);
  // Corners on z = 2 divide to x in 1..2, y in 2..4, z = 1; corners on z = 0 become the origin.
  ExpectMatrix(outLo, {0, 0, 0});
  // From the corners on z = 2: 4 / 2, 8 / 2, 2 / 2. Without the origin from z = 0, the lower
  // corner would be (1, 2, 1).
  ExpectMatrix(outHi, {2, 4, 1});

  ComputeBoundingBox(outLo, outHi, m, false, lo, hi);  // without division
  ExpectMatrix(outLo, {2, 4, 0});
  ExpectMatrix(outHi, {4, 8, 2});
}

}  // namespace
