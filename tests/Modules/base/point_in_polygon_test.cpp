#include <gtest/gtest.h>

#include "base/QTV_Math.h"

namespace {

const float kSquare[] = {0, 0, 1, 0, 1, 1, 0, 1};
const float kClockwise[] = {0, 0, 0, 1, 1, 1, 1, 0};

TEST(PointInPolygonTest, InsideOutsideAndEdgeDistance) {
  struct Case {
    const float* points;
    float x, y;
    bool inside;
    float distance;  // from a start of 100
  };
  const Case cases[] = {
      {kSquare, 0.5f, 0.5f, true, 0.25f},
      {kSquare, 2.0f, 0.5f, false, 1.0f},
      {kSquare, 0.9f, 0.5f, true, 0.01f},
      {kClockwise, 0.5f, 0.5f, true, 0.25f},  // the winding sense does not matter
      {kSquare, -1.0f, -1.0f, false, 2.0f},  // nearest a corner
  };
  for (const Case& c : cases) {
    float d = 100.0f;
    const float p[2] = {c.x, c.y};
    EXPECT_EQ(QTV_PointInPolygon(c.points, 4, p, d), c.inside) << c.x << "," << c.y;
    EXPECT_NEAR(d, c.distance, 1e-6f) << c.x << "," << c.y;
  }
}

TEST(PointInPolygonTest, DistanceIsOnlyLoweredAndEmptyPolygonsAreOutside) {
  const float p[2] = {0.5f, 0.5f};
  float d = 0.01f;
  EXPECT_TRUE(QTV_PointInPolygon(kSquare, 4, p, d));
  EXPECT_EQ(d, 0.01f);
  d = 7.0f;
  EXPECT_FALSE(QTV_PointInPolygon(kSquare, 0, p, d));
  EXPECT_EQ(d, 7.0f);
  // A degenerate edge (two equal points) counts as its point, with no angle.
  const float degenerate[] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1};
  d = 100.0f;
  EXPECT_TRUE(QTV_PointInPolygon(degenerate, 5, p, d));
  EXPECT_NEAR(d, 0.25f, 1e-6f);
  // A box whose four corners coincide has nothing inside.
  const float point[] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
  d = 100.0f;
  EXPECT_FALSE(QTV_PointInPolygon(point, 4, p, d));
}

}  // namespace
