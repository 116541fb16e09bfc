// Carrying points by a matrix on the thread cruncher: the identity test, all
// points and listed points, short and long passes.
#include <gtest/gtest.h>

#include <vector>

#include "threads/QTV_PointMatrix.h"

namespace {

// Column-major identity with the entries given by index replaced.
std::vector<float> Matrix(std::initializer_list<std::pair<int, float>> entries) {
  std::vector<float> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const auto& [index, value] : entries) m[static_cast<size_t>(index)] = value;
  return m;
}

std::vector<float> Points(int count) {
  std::vector<float> points;
  for (int i = 0; i < count; ++i) {
    points.push_back(static_cast<float>(i));
    points.push_back(static_cast<float>(2 * i));
    points.push_back(-1.0f);
  }
  return points;
}

TEST(PointMatrix, WithinTheIdentityToleranceNothingMoves) {
  std::vector<float> points = {0, 0, 0};
  MultiplyPointsByMatrix(points.data(), 1, Matrix({{12, 1e-8f}}).data());
  EXPECT_EQ(points[0], 0.0f);  // the translation would have shown
  MultiplyPointsByMatrix(points.data(), 1, Matrix({{12, 2e-8f}}).data());
  EXPECT_EQ(points[0], 2e-8f);
  const int32_t indices[] = {0};
  MultiplyIndexedPointsByMatrix(points.data(), Matrix({{13, 1e-8f}}).data(), indices, 1);
  EXPECT_EQ(points[1], 0.0f);
}

TEST(PointMatrix, CarriesEveryPointOnShortAndLongPasses) {
  // x' = 2x + z + 5, y' = y - 3, z' = z; the fourth row is not used.
  const std::vector<float> m = Matrix({{0, 2}, {8, 1}, {12, 5}, {13, -3}, {3, 9}, {15, 4}});
  for (int count : {3, 100000}) {
    std::vector<float> points = Points(count);
    MultiplyPointsByMatrix(points.data(), count, m.data());
    for (int i = 0; i < count; i += count / 3) {
      EXPECT_EQ(points[3 * i], 2.0f * i - 1.0f + 5.0f) << i;
      EXPECT_EQ(points[3 * i + 1], 2.0f * i - 3.0f) << i;
      EXPECT_EQ(points[3 * i + 2], -1.0f) << i;
    }
  }
}

TEST(PointMatrix, CarriesOnlyTheListedPoints) {
  const std::vector<float> m = Matrix({{12, 1}});
  for (int count : {10, 50000}) {
    std::vector<float> points = Points(count);
    QTV_SimpleArray<int> list;
    for (int i = 1; i < count; i += 2) list.add(i);
    MultiplyIndexedPointsByMatrix(points.data(), m.data(), list);
    for (int i = 0; i < count; ++i) EXPECT_EQ(points[3 * i], static_cast<float>(i + (i % 2))) << i;
  }
}

}  // namespace
