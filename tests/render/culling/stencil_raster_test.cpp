/*
 * Runs the stencil rasteriser and its bleed on small hand-filled buffers and compares single
 * bytes. StencilPass holds the map and a depth buffer of one constant value; a test may overwrite
 * depth samples, then calls Run and reads texels back through At. The bleed test works on bare
 * arrays instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "culling/QTV_CornerFacingWeight.h"
#include "culling/QTV_StencilRaster.h"

namespace {

// A map of size x size texels whose two triangles cover it whole; texel
// (x, y) looks at viewport pixel (4 + x, 4 + y) of a 24 x 24 depth buffer.
struct StencilPass {
  // The initialisers read the parameter `size`, not the member, which is declared last and is
  // still unset while the vectors are built.
  explicit StencilPass(int32_t size, float fill) : pixels(size * size, 0), depth(24 * 24, fill), size(size) {}

  void Run(float texelDepth, float weight, float hardness) {
    QTV_StencilTarget target{pixels.data(), size, size};
    QTV_StencilDepth buffer{depth.data(), 24, 24, std::sqrt(0.5f), QTV_StencilDepthStrength(hardness)};
    // With size 8, the centre of texel 3 has u = 3.5 / 8 and lands at viewport x 7.5, inside pixel
    // 7.
    auto corner = [&](float u, float v) {
      return QTV_StencilCorner{u, v, 4.0 + u * size, 4.0 + v * size, texelDepth, weight};
    };
    const QTV_StencilCorner first[3] = {corner(0, 0), corner(1, 0), corner(1, 1)};
    const QTV_StencilCorner second[3] = {corner(0, 0), corner(1, 1), corner(0, 1)};
    QTV_RasterizeStencilTriangle(first, target, buffer);
    QTV_RasterizeStencilTriangle(second, target, buffer);
  }
  uint8_t At(int32_t x, int32_t y) const { return pixels[y * size + x]; }

  std::vector<uint8_t> pixels;
  std::vector<float> depth;
  int32_t size;
};

}  // namespace

TEST(StencilRaster, FacingAndHiddenSurfaces) {
  const struct {
    float bufferDepth;  // what the depth buffer holds (larger nearer)
    uint8_t expected;
  } cases[] = {{0.4f, 255}, {0.0f, 255}, {0.9f, 0}};
  for (const auto& c : cases) {
    StencilPass pass(8, c.bufferDepth);
    pass.Run(0.5f, 1.0f, 0.0f);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(pass.At(x, y), c.expected) << x << "," << y << " " << c.bufferDepth;
  }
}

TEST(StencilRaster, SoftDepthCountsPassingSamples) {
  const struct {
    int32_t passing;
    float hardness;
    uint8_t expected;
  } cases[] = {{4, 0.0f, 122}, {4, 1.0f, 0}, {5, 1.0f, 255}, {0, 0.0f, 0}, {9, 0.0f, 255}};
  for (const auto& c : cases) {
    // At 0.9 every sample hides the texel at 0.5; the loop then clears samples row by row, so nine
    // of them take row 2 and columns 2..5 of row 3.
    StencilPass pass(1, 0.9f);
    // The one texel looks at pixel (4 + 0.5, 4 + 0.5): its block is columns and rows 2..6.
    for (int32_t i = 0; i < c.passing; ++i) pass.depth[(2 + i / 5) * 24 + 2 + i % 5] = 0.0f;
    pass.Run(0.5f, 1.0f, c.hardness);
    EXPECT_EQ(pass.At(0, 0), c.expected) << c.passing << " at hardness " << c.hardness;
  }
}

TEST(StencilRaster, GrazingSurfaceGetsAboutHalf) {
  StencilPass pass(4, 0.0f);
  const double degree = std::acos(-1.0) / 180.0;
  // The empty depth buffer hides nothing, so the reduction below 255 comes from the facing weight
  // alone.
  pass.Run(0.5f, QTV_CornerFacingWeightFromDot(std::cos(89.5 * degree)), 0.0f);
  EXPECT_EQ(pass.At(1, 1), 113);
}

TEST(StencilRaster, PixelsNearTheDepthBufferEdgeAreNotWritten) {
  StencilPass pass(20, 0.0f);  // texels 0..19 look at pixels 4..23
  pass.Run(0.5f, 1.0f, 0.0f);
  EXPECT_EQ(pass.At(0, 0), 255);
  EXPECT_EQ(pass.At(17, 17), 255);  // pixel 21 is the last testable one of 24
  // Texel 18 looks at pixel 22, whose block would need column 24 of 0..23, so the byte keeps its
  // initial 0.
  EXPECT_EQ(pass.At(18, 5), 0);
  EXPECT_EQ(pass.At(5, 19), 0);
}

TEST(StencilRaster, BleedFillsOnlyNeighboursOfCoveredTexels) {
  std::vector<uint8_t> pixels(5 * 5, 0), coverage(5 * 5, 0);
  pixels[2 * 5 + 2] = 200;
  coverage[2 * 5 + 2] = 255;
  QTV_StencilTarget target{pixels.data(), 5, 5};
  QTV_BleedStencil(target, coverage.data());
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      // Diagonal neighbours count too, and a texel filled by the bleed does not pass its value on.
      const bool near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
      EXPECT_EQ(pixels[y * 5 + x], near ? 200 : 0) << x << "," << y;
    }
}
