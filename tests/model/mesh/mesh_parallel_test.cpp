#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "mesh/QTV_MeshParallel.h"

namespace {

// The box as one walk in order makes it: the first point sets it, each later
// one widens it by the same comparisons.
void WalkedBox(const std::vector<float>& points, float lo[3], float hi[3]) {
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = points[k];
  for (size_t i = 3; i < points.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      if (points[i + k] < lo[k]) lo[k] = points[i + k];
      if (points[i + k] > hi[k]) hi[k] = points[i + k];
    }
}

}  // namespace

// The box worked out in ranges on the workers equals the walk's bit for bit:
// long runs of NaN (which the walk's box never takes, wherever a range
// happens to start in them) followed by the extremes, equal minima of 0 and
// -0 (the first one met stays), a NaN at the very first point (the walk's box
// keeps it), and counts below and above the size that goes to the workers.
TEST(MeshParallelBox, RangesGiveTheBoxOfOneWalkInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t count;
    bool nanFirst;
  } cases[] = {{"small", 1000, false}, {"large", 300000, false}, {"large, NaN first", 300000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> points(3 * static_cast<size_t>(c.count));
    for (int32_t i = 0; i < c.count; ++i)
      for (int k = 0; k < 3; ++k) points[3 * i + k] = std::sin(0.001f * i + k) * (k + 1);
    auto set = [&](int32_t i, int k, float v) {
      if (i < c.count) points[3 * static_cast<size_t>(i) + k] = v;
    };
    // Runs of NaN, the lowest and highest values right behind them.
    for (int32_t first : {c.count / 6, c.count / 2}) {
      const int32_t length = c.count / 10;
      for (int32_t i = first; i < first + length; ++i)
        for (int k = 0; k < 3; ++k) set(i, k, nan);
      set(first + length, 0, -50.0f);
      set(first + length + 1, 1, 60.0f);
    }
    // Equal minima in z: -0 met first, then 0 (below every other z).
    for (int32_t i = 0; i < c.count; ++i)
      if (points[3 * static_cast<size_t>(i) + 2] == points[3 * static_cast<size_t>(i) + 2])
        points[3 * static_cast<size_t>(i) + 2] = std::fabs(points[3 * static_cast<size_t>(i) + 2]) + 1.0f;
    set(c.count / 3, 2, -0.0f);
    set(c.count / 3 + 7, 2, 0.0f);
    if (c.nanFirst) set(0, 1, nan);

    float walkedLo[3], walkedHi[3], lo[3] = {}, hi[3] = {};
    WalkedBox(points, walkedLo, walkedHi);
    QTV_MeshParallelBox(
        c.count, "MeshParallelBoxTest", [&](int32_t i) { return points.data() + 3 * static_cast<size_t>(i); }, lo, hi);
    EXPECT_EQ(std::memcmp(lo, walkedLo, sizeof lo), 0)
        << lo[0] << " " << lo[1] << " " << lo[2] << " / " << walkedLo[0] << " " << walkedLo[1] << " " << walkedLo[2];
    EXPECT_EQ(std::memcmp(hi, walkedHi, sizeof hi), 0)
        << hi[0] << " " << hi[1] << " " << hi[2] << " / " << walkedHi[0] << " " << walkedHi[1] << " " << walkedHi[2];
    EXPECT_TRUE(std::signbit(lo[2]));  // the -0 met first
    if (c.count > 100000) {
      EXPECT_EQ(lo[0], -50.0f);
      if (!c.nanFirst) { EXPECT_EQ(hi[1], 60.0f); }
    }
    if (c.nanFirst) { EXPECT_TRUE(std::isnan(lo[1]) && std::isnan(hi[1])); }
  }
}

// The lane route's box equals the walk's bit for bit (and so the plain
// ranges' box): runs of NaN wherever the ranges start, infinities as the
// first values after them, 0 and -0 in either order, a NaN at the first
// point, points that are all NaN, one point, and counts below and above the
// size that goes to the workers. The points lie in a vector of their exact
// size, so a read past the last one is a read past the block.
TEST(MeshParallelBox, LaneRouteGivesTheBoxOfOneWalkInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int32_t count;
    bool nanFirst;
    bool infinitiesAfterNaN;
    bool minusZeroFirst;
    bool allNaN;
  } cases[] = {
      {"one point", 1, false, false, true, false},
      {"small", 1000, false, false, true, false},
      {"small, NaN first", 1000, true, false, false, false},
      {"large", 300000, false, false, true, false},
      {"large, 0 before -0", 300000, false, false, false, false},
      {"large, NaN first", 300000, true, false, true, false},
      {"large, infinities after NaN", 300000, false, true, true, false},
      {"large, all NaN", 300000, false, false, true, true},
      {"small, all NaN", 100, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> points(3 * static_cast<size_t>(c.count));
    for (int32_t i = 0; i < c.count; ++i)
      for (int k = 0; k < 3; ++k) points[3 * static_cast<size_t>(i) + k] = std::sin(0.001f * i + k) * (k + 1);
    auto set = [&](int32_t i, int k, float v) {
      if (i >= 0 && i < c.count) points[3 * static_cast<size_t>(i) + k] = v;
    };
    for (int32_t first : {c.count / 6, c.count / 2}) {
      const int32_t length = c.count / 10;
      for (int32_t i = first; i < first + length; ++i)
        for (int k = 0; k < 3; ++k) set(i, k, nan);
      set(first + length, 0, c.infinitiesAfterNaN ? inf : -50.0f);
      set(first + length + 1, 1, c.infinitiesAfterNaN ? -inf : 60.0f);
    }
    for (int32_t i = 0; i < c.count; ++i) {
      float& z = points[3 * static_cast<size_t>(i) + 2];
      if (z == z) z = std::fabs(z) + 1.0f;
    }
    set(c.count / 3, 2, c.minusZeroFirst ? -0.0f : 0.0f);
    set(c.count / 3 + c.count / 4 + 7, 2, c.minusZeroFirst ? 0.0f : -0.0f);  // mostly in a later range
    set(c.count - 1, 0, 70.0f);  // the extreme at the very last point
    if (c.nanFirst) set(0, 1, nan);
    if (c.allNaN) std::fill(points.begin(), points.end(), nan);

    float walkedLo[3], walkedHi[3];
    WalkedBox(points, walkedLo, walkedHi);
    float lo[3] = {1, 2, 3}, hi[3] = {4, 5, 6};
    QTV_MeshParallelPointBox(
        c.count, "MeshParallelPointBoxTest", [&](int32_t i) { return points.data() + 3 * static_cast<size_t>(i); }, lo,
        hi);
    EXPECT_EQ(std::memcmp(lo, walkedLo, sizeof lo), 0)
        << lo[0] << " " << lo[1] << " " << lo[2] << " / " << walkedLo[0] << " " << walkedLo[1] << " " << walkedLo[2];
    EXPECT_EQ(std::memcmp(hi, walkedHi, sizeof hi), 0)
        << hi[0] << " " << hi[1] << " " << hi[2] << " / " << walkedHi[0] << " " << walkedHi[1] << " " << walkedHi[2];
  }
  // The extremes at each place a range may start (below 32768 points the
  // ranges are runs of 4096) and just before it.
  constexpr int32_t kCount = 32768, kRun = 4096;
  for (int32_t at = kRun; at < kCount; at += kRun)
    for (const int32_t place : {at, at - 1}) {
      SCOPED_TRACE(::testing::Message() << "extremes at " << place);
      std::vector<float> points(3 * static_cast<size_t>(kCount));
      for (size_t i = 0; i < points.size(); ++i) points[i] = std::cos(0.01f * static_cast<float>(i));
      points[3 * static_cast<size_t>(place)] = -100.0f;
      points[3 * static_cast<size_t>(place) + 1] = 100.0f;
      points[3 * static_cast<size_t>(place) + 2] = -0.0f;
      float walkedLo[3], walkedHi[3], lo[3], hi[3];
      WalkedBox(points, walkedLo, walkedHi);
      QTV_MeshParallelPointBox(
          kCount, "MeshParallelPointBoxTest", [&](int32_t i) { return points.data() + 3 * static_cast<size_t>(i); }, lo,
          hi);
      EXPECT_EQ(std::memcmp(lo, walkedLo, sizeof lo), 0) << lo[0] << " " << lo[1] << " " << lo[2];
      EXPECT_EQ(std::memcmp(hi, walkedHi, sizeof hi), 0) << hi[0] << " " << hi[1] << " " << hi[2];
    }
  // No points: the box is left as it was.
  float lo[3] = {1, 2, 3}, hi[3] = {4, 5, 6};
  QTV_MeshParallelPointBox(0, "MeshParallelPointBoxTest", [](int32_t) { return static_cast<const float*>(nullptr); }, lo,
                           hi);
  EXPECT_EQ(lo[2], 3.0f);
  EXPECT_EQ(hi[0], 4.0f);
}
