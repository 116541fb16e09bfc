/*
 * Checks two separate things: the reset of a chart record, and the reading of one colour from an
 * RGB image by bilinear interpolation. The sampling tests build a small image from a formula,
 * sample it at a position and compare the three bytes with hand-computed values or with the
 * image's own pixels. Positions are in pixels with centres at half values, so the first pixel's
 * centre is at 0.5.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "object/QTV_ChartAndSampling.h"

namespace {

// A width x height RGB image whose pixel (x, y) is (r, g, b) from `fill`.
template <class F>
std::vector<uint8_t> MakeImage(int width, int height, F fill) {
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) fill(x, y, &image[(static_cast<size_t>(y) * width + x) * 3]);
  return image;
}

struct Sample {
  uint8_t c[3];
};

Sample SampleAt(const std::vector<uint8_t>& image, int width, int height, float x, float y) {
  // Nonzero start values show whether the sampler wrote its result: a call that returned early
  // would leave 1, 2, 3 and fail the checks for black.
  Sample s{{1, 2, 3}};
  QTV_SampleImageBilinear(s.c, image.data(), width, height, x, y);
  return s;
}

}  // namespace

TEST(ChartReset, EveryMemberGetsItsResetValue) {
  QTV_AutoMapChart chart;
  // The fill pattern makes a member that the reset skips differ from its expected value.
  // moreWorking then gets a known 77, because the reset must leave that array alone.
  std::memset(&chart, 0x5A, sizeof chart);
  for (int32_t& w : chart.moreWorking) w = 77;
  QTV_ResetAutoMapChart(&chart);

  EXPECT_EQ(chart.sourceChart, nullptr);
  for (int i = 0; i < 3; ++i) {
    // Empty boxes: the minimum lies above the maximum on every axis.
    EXPECT_EQ(chart.firstBoxMin[i], 1e30f);
    EXPECT_EQ(chart.firstBoxMax[i], -1e30f);
    EXPECT_EQ(chart.secondBoxMin[i], 1e30f);
    EXPECT_EQ(chart.secondBoxMax[i], -1e30f);
    EXPECT_EQ(chart.scale[i], 1.0f);
    EXPECT_EQ(chart.moreWorking[i], 77) << "left as it was, index " << i;
  }
  EXPECT_FALSE(chart.flag);
  EXPECT_EQ(chart.firstWorkingIndex, -1);
  EXPECT_EQ(chart.workingPointer, nullptr);
  EXPECT_EQ(chart.chartIndex, -1);
  EXPECT_EQ(chart.area, 0.0f);
  for (int32_t w : chart.working) EXPECT_EQ(w, 0);
  EXPECT_EQ(chart.elementCount, 0);
}

TEST(ImageSampling, TexelCentreGivesThePixelExactly) {
  auto image = MakeImage(3, 2, [](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(10 + x + 10 * y);
    p[1] = static_cast<uint8_t>(100 + x);
    p[2] = static_cast<uint8_t>(200 + y);
  });
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      Sample s = SampleAt(image, 3, 2, x + 0.5f, y + 0.5f);
      const uint8_t* p = &image[(y * 3 + x) * 3];
      EXPECT_EQ(s.c[0], p[0]) << "pixel " << x << "," << y;
      EXPECT_EQ(s.c[1], p[1]);
      EXPECT_EQ(s.c[2], p[2]);
    }
}

TEST(ImageSampling, InterpolatesAndTruncates) {
  auto image = MakeImage(2, 2, [](int x, int y, uint8_t* p) {
    // The odd sum 10 + 21 separates truncation from rounding: 15.5 must give 15, not 16.
    p[0] = x == 0 ? 10 : 21;   // across x
    p[1] = y == 0 ? 0 : 200;   // across y
    p[2] = static_cast<uint8_t>(x == 0 && y == 0 ? 0 : 100);
  });
  struct Case {
    float x, y;
    uint8_t r, g, b;
  } cases[] = {
      {1.0f, 0.5f, 15, 0, 50},    // halfway in x: (10 + 21) / 2 = 15.5, truncated
      {0.5f, 1.0f, 10, 100, 50},  // halfway in y
      {1.0f, 1.0f, 15, 100, 75},  // centre of all four
      {0.75f, 0.5f, 12, 0, 25},   // a quarter of the way: 10 * 0.75 + 21 * 0.25 = 12.75
  };
  for (const Case& c : cases) {
    Sample s = SampleAt(image, 2, 2, c.x, c.y);
    EXPECT_EQ(s.c[0], c.r) << "at " << c.x << "," << c.y;
    EXPECT_EQ(s.c[1], c.g) << "at " << c.x << "," << c.y;
    EXPECT_EQ(s.c[2], c.b) << "at " << c.x << "," << c.y;
  }
}

// Outside the image both neighbours clamp to the same edge pixel, which comes
// back unchanged for every value, however far out the position lies.
TEST(ImageSampling, PositionsOutsideGiveTheEdgePixels) {
  const int w = 4, h = 3;
  auto image = MakeImage(w, h, [](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(1 + x * 60 + y);
    p[1] = static_cast<uint8_t>(255 - x - 7 * y);
    p[2] = static_cast<uint8_t>(x == 0 ? 255 : 1);
  });
  auto pixel = [&](int x, int y) { return &image[(y * w + x) * 3]; };
  // At x = 0.2 the position is 0.3 left of the first centre, so the neighbours are columns -1 and
  // 0, and both clamp to 0. The entries at 1e30 exceed the int range, so they must be limited
  // before a conversion to int.
  struct Case {
    float x, y;
    int px, py;
  } cases[] = {
      {0.2f, 0.5f, 0, 0},    {-0.3f, 1.5f, 0, 1},  {-7.9f, 2.5f, 0, 2},   {0.5f, 0.01f, 0, 0},
      {3.9f, 0.5f, 3, 0},    {55.0f, 1.5f, 3, 1},  {2.5f, 2.99f, 2, 2},   {1.5f, 300.0f, 1, 2},
      {-1e30f, -1e30f, 0, 0}, {1e30f, 1e30f, 3, 2}, {0.1f, 2.7f, 0, 2},
  };
  for (const Case& c : cases) {
    Sample s = SampleAt(image, w, h, c.x, c.y);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(s.c[ch], pixel(c.px, c.py)[ch]) << "at " << c.x << "," << c.y << " channel " << ch;
  }
  // Every byte value survives the edge weighting of a far-out position.
  for (int v = 0; v < 256; ++v) {
    // In a 1 x 1 image the four neighbours are one pixel, so v is split by the weights and summed
    // again. A sum slightly below v would truncate to v - 1.
    auto flat = MakeImage(1, 1, [v](int, int, uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>(v); });
    for (float x : {-0.9975f, -0.3f, 0.2f, 1.7f}) EXPECT_EQ(SampleAt(flat, 1, 1, x, x).c[0], v) << "at " << x;
  }
}

TEST(ImageSampling, NoImageOrEmptySizeGivesBlack) {
  auto image = MakeImage(2, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 9; });
  // The pixels hold 9, so black here can come only from the handling of the zero width and the
  // negative height.
  for (Sample s : {SampleAt(image, 0, 2, 0.5f, 0.5f), SampleAt(image, 2, -1, 0.5f, 0.5f)})
    EXPECT_EQ(s.c[0] + s.c[1] + s.c[2], 0);
  Sample s{{1, 1, 1}};
  QTV_SampleImageBilinear(s.c, nullptr, 2, 2, 0.5f, 0.5f);
  EXPECT_EQ(s.c[0] + s.c[1] + s.c[2], 0);
  // NaN positions stay inside the image.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN fails ordered comparisons, so a clamp built on them can let it through. The image is 9
  // throughout, so the test leaves open which pixel is chosen.
  EXPECT_EQ(SampleAt(image, 2, 2, nan, nan).c[0], 9);
}
