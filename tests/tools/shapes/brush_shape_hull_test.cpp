// The brush shape's hull map: the small polygon of an empty picture, a notch
// filled, every shape pixel kept, tiny pictures, and the manager's rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "maps/QTV_ImageMap.h"
#include "qtv_test_managers.h"
#include "shapes/QTV_BrushShapeHull.h"
#include "shapes/QTV_BrushShapeManager.h"

namespace {

struct Picture {
  int32_t width, height;
  std::vector<uint8_t> pixels;
  Picture(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  uint8_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The picture is handed over inside blank rows and columns on every side, so
// that a probe beyond its edge would read blank shape (the sanitizer build
// reports such a read as well).
std::vector<uint8_t> Hull(const Picture& shape) {
  const size_t margin = 2 * static_cast<size_t>(shape.width) + 2;
  std::vector<uint8_t> framed(shape.pixels.size() + 2 * margin, 0);
  std::copy(shape.pixels.begin(), shape.pixels.end(), framed.begin() + static_cast<std::ptrdiff_t>(margin));
  std::vector<uint8_t> hull(shape.pixels.size(), 7);
  QTV_BuildBrushShapeHull(framed.data() + margin, shape.width, shape.height, hull.data());
  return hull;
}

TEST(BrushShapeHull, AnEmptyPictureGivesAPolygonOfRadiusTwoAroundTheCentre) {
  const Picture empty(64, 64);
  const std::vector<uint8_t> hull = Hull(empty);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const double d = std::hypot(x - 32.0, y - 32.0);
      const uint8_t value = hull[static_cast<size_t>(y) * 64 + x];
      if (d <= 1.5) {
        EXPECT_EQ(value, 255) << x << "," << y;
      }
      if (d >= 2.5) {
        EXPECT_EQ(value, 0) << x << "," << y;
      }
      EXPECT_TRUE(value == 0 || value == 255) << x << "," << y;
    }
  // A single pixel at the centre gives the same hull.
  Picture dot(64, 64);
  dot.at(32, 32) = 1;
  EXPECT_EQ(Hull(dot), hull);
}

TEST(BrushShapeHull, CoversANotchAndKeepsEveryShapePixel) {
  // A thick C around the centre, open towards +x, and a stray pixel behind
  // it (seen from the centre) that no ray reaches.
  const int32_t n = 101, c = 50;
  Picture shape(n, n);
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const double d = std::hypot(x - c, y - c);
      const double angle = std::atan2(y - c, x - c);
      if (d >= 20 && d <= 30 && std::fabs(angle) > 0.6) shape.at(x, y) = 90;
    }
  shape.at(c - 45, c) = 3;
  const std::vector<uint8_t> hull = Hull(shape);
  auto at = [&](int32_t x, int32_t y) { return hull[static_cast<size_t>(y) * n + x]; };
  EXPECT_EQ(at(c, c), 255);           // the hole
  EXPECT_EQ(at(c + 25, c), 255);      // the notch
  EXPECT_EQ(at(c + 22, c + 5), 255);  // the notch
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(c + 40, c), 0);  // beyond the outline
  EXPECT_EQ(at(c - 40, c), 0);  // between the C and the stray pixel
  for (size_t i = 0; i < shape.pixels.size(); ++i)
    if (shape.pixels[i]) {
      ASSERT_EQ(hull[i], 255) << i;
    }
}

TEST(BrushShapeHull, TinyPicturesEndAndGiveTheirShape) {
  struct Case {
    int32_t width, height;
    uint8_t fill;
  };
  const Case cases[] = {{1, 1, 0}, {1, 1, 9}, {2, 2, 0}, {2, 2, 9}, {2, 1, 0}, {1, 7, 0},
                        {7, 2, 0}, {3, 3, 0}, {2, 3, 0}, {5, 1, 0}, {2, 9, 0}, {64, 2, 0}};
  for (const Case& test : cases) {
    Picture shape(test.width, test.height);
    for (uint8_t& p : shape.pixels) p = test.fill;
    const std::vector<uint8_t> hull = Hull(shape);
    // The centre pixel is always inside the hull; a full picture is all 255.
    EXPECT_EQ(hull[static_cast<size_t>(test.height / 2) * test.width + test.width / 2], 255)
        << test.width << "x" << test.height;
    for (size_t i = 0; i < hull.size(); ++i) {
      EXPECT_TRUE(hull[i] == 0 || hull[i] == 255) << test.width << "x" << test.height << " at " << i;
      if (test.fill) {
        EXPECT_EQ(hull[i], 255) << test.width << "x" << test.height << " at " << i;
      }
    }
  }
  // No pixels: nothing written, nothing read.
  QTV_BuildBrushShapeHull(nullptr, 0, 0, nullptr);
  uint8_t untouched = 7;
  QTV_BuildBrushShapeHull(nullptr, 0, 5, &untouched);
  EXPECT_EQ(untouched, 7);
}

TEST(BrushShapeHull, TheMapTakesTheShapesSizeAndTheManagerRebuildsIt) {
  QTV_ImageMap shape, hull;
  shape.SetDimensions(40, 20, 1);
  shape.Fill(0);
  hull.SetDimensions(5, 5, 3);
  QTV_BuildBrushShapeHull(shape, hull);
  EXPECT_EQ(hull.GetWidth(), 40);
  EXPECT_EQ(hull.GetHeight(), 20);
  EXPECT_EQ(hull.GetBytesPerPixel(), 1);
  EXPECT_EQ(hull.GetPixels()[10 * 40 + 20], 255);
  EXPECT_EQ(hull.GetPixels()[0], 0);

  QTV_BrushShapeManager manager;
  StandaloneManager slot(QTV_Managers::eBrushShape, &manager);
  manager.ShapeImage.SetDimensions(9, 9, 1);
  manager.ShapeImage.Fill(255);
  manager.OverlayValid = true;
  QTV_BuildBrushShapeHull();
  EXPECT_FALSE(manager.OverlayValid);
  ASSERT_EQ(manager.ShapeOutlineImage.GetByteCount(), 81);
  for (int32_t i = 0; i < 81; ++i) EXPECT_EQ(manager.ShapeOutlineImage.GetPixels()[i], 255) << i;
}

}  // namespace
