/*
 * Fills sorters with points whose distances from an origin are known, then reads back row numbers
 * through GetIndex to check their order. The usual path is constructor, SetPoint for each row,
 * Sort, then GetIndex by sorted place. Other tests skip Sort to probe the closeness queries, or
 * pass bad indices and counts. Expected orders are written out by hand or recomputed from the same
 * coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "base/QTV_PointSorter.h"

namespace {

const float kOrigin[3] = {0.0f, 0.0f, 0.0f};

TEST(PointSorter, SortsByDistanceFromTheOrigin) {
  // Rows placed at distances 5, 1, 3, 4, 2, 0 along mixed axes.
  const std::vector<std::vector<float>> points = {{5, 0, 0}, {0, 1, 0}, {0, 0, 3}, {0, -4, 0}, {2, 0, 0}, {0, 0, 0}};
  QTV_PointSorter sorter(static_cast<int>(points.size()), kOrigin, 0.001f, 3.0f);
  for (int row = 0; row < static_cast<int>(points.size()); ++row) sorter.SetPoint(row, points[row].data());
  sorter.Sort();
  std::vector<int> order;
  for (int i = 0; i < sorter.Count(); ++i) order.push_back(sorter.GetIndex(i));
  EXPECT_EQ(order, (std::vector<int>{5, 1, 4, 2, 3, 0}));
}

TEST(PointSorter, ManyPointsComeOutAscending) {
  std::vector<float> coords;
  uint32_t x = 7;
  for (int i = 0; i < 3 * 500; ++i) {
    x = x * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so coordinates run from -128 up to
    // just under 128.
    coords.push_back(static_cast<float>(x >> 8) / 65536.0f - 128.0f);
  }
  const float origin[3] = {1.0f, -2.0f, 0.5f};
  QTV_PointSorter sorter(500, origin, 0.0f, 3.9f);  // the dimension is truncated to 3
  for (int row = 0; row < 500; ++row) sorter.SetPoint(row, &coords[3 * row]);
  sorter.Sort();
  auto key = [&](int row) {
    const float* p = &coords[3 * row];
    return std::sqrt((p[0] - 1.0f) * (p[0] - 1.0f) + (p[1] + 2.0f) * (p[1] + 2.0f) + (p[2] - 0.5f) * (p[2] - 0.5f));
  };
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    seen.insert(sorter.GetIndex(i));
    if (i > 0) {
      // The slack absorbs rounding differences between this key and the sorter's own.
      EXPECT_LE(key(sorter.GetIndex(i - 1)), key(sorter.GetIndex(i)) + 1e-5f) << i;
    }
  }
  // 500 distinct indices in 500 places mean that no row was lost or repeated.
  EXPECT_EQ(seen.size(), 500u);
}

TEST(PointSorter, ClosenessOfKeysAndPoints) {
  const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {1.0005f, 0, 0};
  // Rows 0 and 2 are 0.0005 apart, inside the 0.001 tolerance; index 3 is one past the end.
  QTV_PointSorter sorter(3, kOrigin, 0.001f, 3.0f);
  sorter.SetPoint(0, a);
  sorter.SetPoint(1, b);
  sorter.SetPoint(2, c);
  // Same distance from the origin but far apart: keys close, points not.
  EXPECT_TRUE(sorter.KeysClose(0, 1));
  EXPECT_FALSE(sorter.AreClose(0, 1));
  EXPECT_TRUE(sorter.KeysClose(0, 2));
  EXPECT_TRUE(sorter.AreClose(0, 2));
  EXPECT_FALSE(sorter.KeysClose(0, 3));
  EXPECT_FALSE(sorter.AreClose(-1, 0));
}

TEST(PointSorter, IndicesOutsideTheRange) {
  QTV_PointSorter sorter(2, kOrigin, 0.1f, 3.0f);
  const float p[3] = {1, 2, 3};
  sorter.SetPoint(-1, p);
  sorter.SetPoint(2, p);
  EXPECT_EQ(sorter.GetIndex(-1), -1);
  EXPECT_EQ(sorter.GetIndex(2), -1);
  // The two rejected SetPoint calls must not have landed in a valid row.
  EXPECT_EQ(sorter.GetIndex(0), -1);  // never set
  EXPECT_FALSE(sorter.AreClose(0, 1));  // no points yet

  QTV_PointSorter none(0, kOrigin, 0.1f, 3.0f);
  none.Sort();
  EXPECT_EQ(none.GetIndex(0), -1);
  QTV_PointSorter negative(-5, nullptr, 0.1f, 3.0f);
  negative.Sort();
  EXPECT_EQ(negative.Count(), 0);
}

TEST(PointSorter, TwoDimensionsIgnoreTheThird) {
  // Both keys are 5 in two dimensions. AreClose is the telling check: with the third coordinate
  // the points would be 200 apart.
  const float a[3] = {3, 4, 100}, b[3] = {3, 4, -100};
  QTV_PointSorter sorter(2, kOrigin, 0.01f, 2.0f);
  sorter.SetPoint(0, a);
  sorter.SetPoint(1, b);
  EXPECT_TRUE(sorter.AreClose(0, 1));
  sorter.Sort();
  EXPECT_TRUE(sorter.KeysClose(0, 1));
}

}  // namespace
