// The geometry brushes' fills over plain buffers: half-open rectangles,
// ellipses, even-odd polygons (row spans equal to the per-pixel crossing
// rule) and the flood fill over a rendered view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/QTV_GeometryFills.h"

namespace {

// A row-major buffer of one byte per pixel that starts at zero, so a nonzero byte after a fill can
// only have come from that fill.
struct Overlay {
  Overlay(int32_t w, int32_t h) : W(w), H(h), bytes(static_cast<size_t>(w) * h, 0) {}
  // There is no bounds check, so callers keep x within 0..W-1 and y within 0..H-1. In a 10-wide
  // overlay, At(2, 3) reads byte 3 * 10 + 2 = 32.
  uint8_t At(int32_t x, int32_t y) const { return bytes[static_cast<size_t>(y) * W + x]; }
  // Counts nonzero bytes rather than bytes of 255, so the count does not depend on the value a
  // fill writes.
  int64_t Count() const {
    int64_t n = 0;
    for (uint8_t b : bytes) n += b != 0;
    return n;
  }
  int32_t W, H;
  std::vector<uint8_t> bytes;
};

TEST(GeometryFills, RectangleIsHalfOpenAndNeedsNineTenthsOfAPixel) {
  const struct {
    float a[2], b[2];
    int64_t count;
  } cases[] = {
      {{2, 3}, {6, 5}, 4 * 2},       // columns 2..5, rows 3..4
      {{6, 5}, {2, 3}, 4 * 2},       // the drag direction does not matter
      {{2, 3}, {2.85f, 9}, 0},       // under 0.9 pixels wide
      {{2, 3}, {7, 3.5f}, 0},        // under 0.9 pixels tall
      {{2.5f, 3}, {3.4f, 4}, 1},     // 0.9 pixels: one column
      {{-3, -3}, {2, 2}, 2 * 2},     // clipped to the overlay
  };
  for (const auto& c : cases) {
    // Each case gets its own overlay; with a shared one the marks of earlier cases would add to
    // the count.
    Overlay o(10, 10);
    QTV_FillRectangleOverlay(o.bytes.data(), o.W, o.H, c.a, c.b, nullptr);
    EXPECT_EQ(o.Count(), c.count) << c.a[0] << "," << c.a[1] << " " << c.b[0] << "," << c.b[1];
  }
  // A count cannot tell where the pixels lie, so the first case is filled again and both its inner
  // corners and their neighbours are read.
  Overlay o(10, 10);
  const float a[2] = {2, 3}, b[2] = {6, 5};
  QTV_FillRectangleOverlay(o.bytes.data(), o.W, o.H, a, b, nullptr);
  EXPECT_EQ(o.At(2, 3), 255);
  EXPECT_EQ(o.At(5, 4), 255);
  EXPECT_EQ(o.At(6, 4), 0);  // right column clear
  EXPECT_EQ(o.At(5, 5), 0);  // top row clear
}

TEST(GeometryFills, EllipseNeedsRadiiOfOnePixel) {
  Overlay o(20, 20);
  // The second point sets the radii by its distance from the centre: `thin` gives 0.9 by 4 and is
  // refused, `e` gives 4 by 2.
  const float c[2] = {10, 10}, thin[2] = {10.9f, 14}, e[2] = {14, 12};
  EXPECT_FALSE(QTV_FillEllipseOverlay(o.bytes.data(), o.W, o.H, c, thin, nullptr));
  EXPECT_EQ(o.Count(), 0);
  EXPECT_TRUE(QTV_FillEllipseOverlay(o.bytes.data(), o.W, o.H, c, e, nullptr));
  for (int32_t y = 0; y < o.H; ++y)
    for (int32_t x = 0; x < o.W; ++x) {
      // 16 and 4 are the squared radii. Pixel (14, 10) gives exactly 1 and must stay clear, while
      // (13, 10) gives 9/16 and must be marked.
      const float t = (x - 10.0f) * (x - 10.0f) / 16.0f + (y - 10.0f) * (y - 10.0f) / 4.0f;
      EXPECT_EQ(o.At(x, y) != 0, t < 1.0f) << x << "," << y;
    }
}

// The per-pixel crossing rule the row spans must reproduce.
bool InsideByCrossings(const std::vector<int32_t>& vx, const std::vector<int32_t>& vy, int32_t px, int32_t py) {
  const size_t n = vx.size();
  int crossings = 0;
  // k runs up to n inclusive and b wraps to 0 there, which adds the closing edge from the last
  // vertex to the first.
  for (size_t k = 1; k <= n; ++k) {
    const size_t a = k - 1, b = k % n;
    const int32_t x0 = vx[a], y0 = vy[a], x1 = vx[b], y1 = vy[b];
    // An edge covers the rows above its lower end up to and including its upper end, so a vertex
    // shared by two rising edges counts once: at row 5, the edge 2 to 5 counts and the edge 5 to 8
    // does not. Horizontal edges never pass, which also keeps the division below from having a
    // zero divisor.
    if (!(py > std::min(y0, y1) && py <= std::max(y0, y1) && px <= std::max(x0, x1) && y0 != y1)) continue;
    // Counts edges at or to the right of the pixel. For the edge (0, 0) to (10, 5), row 2 crosses
    // at 2 * 10 / 5 = 4, so column 4 counts and column 5 does not.
    if (x0 == x1 || static_cast<float>(px) <= static_cast<float>(py - y0) * static_cast<float>(x1 - x0) /
                                                       static_cast<float>(y1 - y0) +
                                                   static_cast<float>(x0))
      ++crossings;
  }
  return (crossings & 1) != 0;
}

TEST(GeometryFills, PolygonSpansFollowTheEvenOddCrossingRule) {
  // The fixed seed repeats the same engine sequence in each run, so the trial number in a failure
  // message is enough to find the polygon again.
  std::mt19937 random(7);
  // The range reaches past -1..1 so that some vertices can fall outside the overlay.
  std::uniform_real_distribution<float> coordinate(-1.1f, 1.1f);
  const int32_t W = 64, H = 48;
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t n = 3 + trial % 9;
    std::vector<float> points;
    for (int32_t k = 0; k < 2 * n; ++k) points.push_back(coordinate(random));
    Overlay o(W, H);
    ASSERT_TRUE(QTV_FillPolygonOverlay(o.bytes.data(), W, H, points.data(), n, nullptr));
    std::vector<int32_t> vx, vy;
    float minX = 1, minY = 1, maxX = -1, maxY = -1;
    for (int32_t k = 0; k < n; ++k) {
      // Maps -1..1 to 0..W and truncates towards zero: 0.25 becomes 1.25 * 0.5 * 64 = 40. Vertices
      // are not clamped, unlike the box below, so the edges keep their slopes.
      vx.push_back(static_cast<int32_t>((points[2 * k] + 1.0f) * 0.5f * W));
      vy.push_back(static_cast<int32_t>((points[2 * k + 1] + 1.0f) * 0.5f * H));
      minX = std::min(minX, points[2 * k]), maxX = std::max(maxX, points[2 * k]);
      minY = std::min(minY, points[2 * k + 1]), maxY = std::max(maxY, points[2 * k + 1]);
    }
    // Clamps to the last pixel: 1.1 maps to 67 and becomes 63. As the upper bound is exclusive in
    // the comparison, column 63 is expected clear even then.
    auto box = [](float v, int32_t size) {
      return std::clamp(static_cast<int32_t>((v + 1.0f) * 0.5f * size), 0, size - 1);
    };
    const int32_t x0 = box(minX, W), x1 = box(maxX, W), y0 = box(minY, H), y1 = box(maxY, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const bool expected = x >= x0 && x < x1 && y >= y0 && y < y1 && InsideByCrossings(vx, vy, x, y);
        ASSERT_EQ(o.At(x, y) != 0, expected) << trial << ": " << x << "," << y;
      }
  }
}

TEST(GeometryFills, PolygonFillsEvenOddAndNeedsThreePoints) {
  // A five-pointed star drawn in one stroke: its centre is enclosed twice.
  std::vector<float> star;
  for (int k = 0; k < 5; ++k) {
    // Each step turns by two fifths of a circle from the top, so every second point of the
    // pentagon is joined and the edges cross.
    const float a = 1.5707963f + static_cast<float>(k) * 2.0f * 2.0f * 3.1415927f / 5.0f;
    star.push_back(0.9f * std::cos(a));
    star.push_back(0.9f * std::sin(a));
  }
  Overlay o(100, 100);
  ASSERT_TRUE(QTV_FillPolygonOverlay(o.bytes.data(), 100, 100, star.data(), 5, nullptr));
  EXPECT_EQ(o.At(50, 50), 0);   // doubly enclosed: clear
  EXPECT_EQ(o.At(50, 88), 255);  // the top point
  Overlay two(100, 100);
  EXPECT_FALSE(QTV_FillPolygonOverlay(two.bytes.data(), 100, 100, star.data(), 2, nullptr));
  EXPECT_EQ(two.Count(), 0);
}

// A rendered view: depth 0 outside the rectangle of the object, colours given by `colour`.
struct View {
  // The size of `colours` is read from `depth`, which works because `depth` is declared, and so
  // initialised, first.
  View(int32_t w, int32_t h) : W(w), H(h), depth(static_cast<size_t>(w) * h, 0.0f), colours(3 * depth.size(), 0) {}
  void Object(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t grey) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) Set(x, y, 0.5f, grey, grey, grey);
  }
  void Set(int32_t x, int32_t y, float d, uint8_t r, uint8_t g, uint8_t b) {
    const size_t i = static_cast<size_t>(y) * W + x;
    depth[i] = d;
    colours[3 * i] = r, colours[3 * i + 1] = g, colours[3 * i + 2] = b;
  }
  int32_t W, H;
  std::vector<float> depth;
  std::vector<uint8_t> colours;
};

TEST(GeometryFills, FloodFillJoinsMatchesWithinToleranceAndStopsAtTheSilhouette) {
  View view(20, 10);
  view.Object(2, 2, 12, 8, 100);
  view.Set(5, 5, 0.5f, 101, 100, 100);  // one byte off
  // The background has the seed's colour but no surface.
  for (int32_t y = 0; y < 10; ++y) view.Set(15, y, 0.0f, 100, 100, 100);
  // The object has 10 * 6 = 60 pixels. Limit 0 loses the one that differs by a byte; at 255 no
  // colour difference can stop the fill, so only the depth holds it to 60.
  const struct {
    int32_t limit;
    int64_t count;
  } cases[] = {{0, 10 * 6 - 1}, {1, 10 * 6}, {255, 10 * 6}};
  for (const auto& c : cases) {
    Overlay o(20, 10);
    EXPECT_EQ(QTV_FloodFillOverlay(o.bytes.data(), 20, 10, view.depth.data(), view.colours.data(), 3, 3, c.limit),
              c.count)
        << c.limit;
    // Equal to the returned value only if the fill counts each pixel once.
    EXPECT_EQ(o.Count(), c.count);
    EXPECT_EQ(o.At(15, 3), 0);
    EXPECT_EQ(o.At(5, 5) != 0, c.limit >= 1);
  }
  // A seed on the background marks itself only; outside the overlay nothing.
  Overlay o(20, 10);
  EXPECT_EQ(QTV_FloodFillOverlay(o.bytes.data(), 20, 10, view.depth.data(), view.colours.data(), 0, 0, 255), 1);
  EXPECT_EQ(o.Count(), 1);
  EXPECT_EQ(QTV_FloodFillOverlay(o.bytes.data(), 20, 10, view.depth.data(), view.colours.data(), 20, 0, 255), 0);
}

TEST(GeometryFills, FloodFillCompletesAWholeFullHdRegion) {
  const int32_t W = 1920, H = 1080;
  View view(W, H);
  view.Object(0, 0, W, H, 90);
  // A few holes of another colour, so that the region winds around them.
  for (int32_t y = 100; y < H; y += 200)
    for (int32_t x = 50; x < W - 50; ++x) view.Set(x, y, 0.5f, 10, 10, 10);
  // The rows 100, 300, 500, 700 and 900 each lose 1820 pixels, 9100 in all. The 50 columns left at
  // either end are the only way for the fill to get from the seed in row 0 to the bands beyond.
  int64_t holes = 0;
  for (int32_t y = 100; y < H; y += 200) holes += W - 100;
  Overlay o(W, H);
  const int64_t marked =
      QTV_FloodFillOverlay(o.bytes.data(), W, H, view.depth.data(), view.colours.data(), W / 2, 0, 0);
  EXPECT_EQ(marked, int64_t{W} * H - holes);
  EXPECT_EQ(o.Count(), marked);
}

}  // namespace
