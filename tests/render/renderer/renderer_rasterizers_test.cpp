#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qtv_engine_scene.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "qtv_gl_test_context.h"
#include "render/render_support.h"
#include "render/renderer/render_target.h"
#include "renderer/QTV_RendererNodes.h"
#include "renderer/QTV_RendererRasterizers.h"
#include "renderer/QTV_RendererShared.h"
#include "renderer/QTV_ViewportLineClipping.h"

namespace {

class RendererRasterizerTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureMathTables(); }
};

// The corners' positions, colour coordinates and intensities of `from` given
// to a triangle run's options.
void CopyCorners(const QTV_RasterizeOptions& from, QTV_RasterizeOptions& to) {
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      to.vertexPosition[i][k] = from.vertexPosition[i][k];
      to.vertexColourCoord[i][k] = from.vertexColourCoord[i][k];
    }
    to.vertexIntensity[i] = from.vertexIntensity[i];
  }
}

// Two triangles covering x 0..32 of a 64 x 64 target at depth 0.75.
void DrawHalf(RenderTarget& target, void (*routine)(const QTV_RasterizeOptions&, int32_t),
              void (*setup)(QTV_RasterizeOptions&) = nullptr) {
  const float a[3][3] = {{0, 0, 0.75f}, {32, 0, 0.75f}, {32, 64, 0.75f}};
  const float b[3][3] = {{0, 0, 0.75f}, {32, 64, 0.75f}, {0, 64, 0.75f}};
  for (const auto* corners : {&a, &b}) {
    QTV_RasterizeOptions o = target.Triangle(*corners);
    if (setup) setup(o);
    routine(o, 3);
  }
}

TEST_F(RendererRasterizerTest, FlatColourFillsCoveredPixelsWithDepthAndKeepsTheRest) {
  RenderTarget target(64, 64);
  DrawHalf(target, &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap, [](QTV_RasterizeOptions& o) {
    for (auto& c : o.vertexColour) {
      c[0] = 200 / 255.0f + 1e-4f;
      c[1] = 100 / 255.0f + 1e-4f;
      c[2] = 50 / 255.0f + 1e-4f;
    }
  });
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint8_t* p = target.Pixel(x, y);
      if (x < 32) {
        ASSERT_EQ(p[0], 200) << x << "," << y;
        ASSERT_EQ(p[1], 100);
        ASSERT_EQ(p[2], 50);
        ASSERT_GE(p[3], 254);
        ASSERT_FLOAT_EQ(target.Depth(x, y), 0.75f);
        ASSERT_EQ(target.light[y * 64 + x], 255);
      } else {
        ASSERT_EQ(p[3], 0) << x << "," << y;
        ASSERT_EQ(target.Depth(x, y), 0.0f);
      }
    }
}

// Two triangles over the same texels at the same depth, drawn in either
// order: with draw orders the texels (colour, light, unlit colour and the
// order itself) go to the larger order whichever is drawn last, as node
// threads need; without them to the one drawn last.
TEST_F(RendererRasterizerTest, EqualDepthsGoToTheLargerDrawOrderInEitherSequence) {
  struct Case {
    bool orders;
    bool redFirst;
    uint8_t expectedRed;  // the red byte of the texels both cover
  };
  const Case cases[] = {
      {true, true, 250}, {true, false, 250},  // red has the larger order
      {false, true, 10}, {false, false, 250},  // the last drawn
  };
  const float corners[3][3] = {{2, 2, 0.5f}, {30, 4, 0.5f}, {6, 29, 0.5f}};
  for (const Case& c : cases) {
    RenderTarget target(32, 32);
    std::vector<int32_t> orders(32 * 32, 0);
    auto draw = [&](bool red) {
      QTV_RasterizeOptions o = target.Triangle(corners);
      for (auto& colour : o.vertexColour) colour[0] = (red ? 250 : 10) / 255.0f + 1e-4f;
      for (float& light : o.vertexIntensity) light = red ? 1.0f : 0.5f;
      if (c.orders) {
        o.priorityOrder = orders.data();
        o.drawOrder = red ? 7 : 3;
      }
      QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(o, 3);
    };
    draw(c.redFirst);
    draw(!c.redFirst);
    int32_t covered = 0;
    for (int32_t i = 0; i < 32 * 32; ++i) {
      if (target.depth[i] == 0.0f) continue;
      ++covered;
      const bool redWins = c.expectedRed == 250;
      ASSERT_EQ(target.rgba[i * 4] == 250, redWins) << "orders " << c.orders << ", red first " << c.redFirst << ", texel " << i;
      ASSERT_EQ(target.unlit[i * 3], c.expectedRed) << i;
      ASSERT_EQ(target.light[i], redWins ? 255 : 127) << i;
      if (c.orders) { ASSERT_EQ(orders[i], 7) << i; }
    }
    EXPECT_GT(covered, 200);
  }
}

// The renderer hands a screen triangle to the rasterizers only when it may
// shade a texel: every triangle it leaves out (tens of thousands of small
// ones, near and across texel centres, at many scales, thin ones among them,
// near the origin and a thousand pixels from it, where the corners' floats
// are coarser) indeed shades nothing.
TEST_F(RendererRasterizerTest, TrianglesLeftOutForHoldingNoTexelCentreShadeNothing) {
  for (const float offset : {0.0f, 1000.0f}) {
    RenderTarget target(static_cast<int32_t>(offset) + 24, 24);
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> place(2.0f, 22.0f), unit(-1.0f, 1.0f);
    int leftOut = 0, handed = 0;
    for (int i = 0; i < 40000; ++i) {
      const float size = std::pow(10.0f, -3.0f + 3.5f * (unit(random) + 1.0f) / 2.0f);  // 0.001 .. 3 pixels
      // Every other triangle sits right at a texel centre's coordinates.
      float cx = place(random), cy = place(random);
      if (i % 2) cx = std::floor(cx) + 0.5f + size * unit(random), cy = std::floor(cy) + 0.5f + size * unit(random);
      float corners[3][3];
      for (auto& c : corners) c[0] = offset + cx + size * unit(random), c[1] = cy + size * unit(random), c[2] = 0.5f;
      // Every fourth one is a sliver: its third corner near the line of the other two.
      if (i % 4 == 3) {
        const float t = (unit(random) + 1.0f) / 2.0f, lift = size * 0.02f * unit(random);
        corners[2][0] = corners[0][0] + t * (corners[1][0] - corners[0][0]) + lift;
        corners[2][1] = corners[0][1] + t * (corners[1][1] - corners[0][1]) - lift;
      }
      // A triangle of no area the rasterizer draws as a line along its box;
      // the views cull those with the back faces, before this test.
      if (std::fabs(QTV_SignedScreenArea(corners[0], corners[1], corners[2])) < 1.1920929e-7f) continue;
      if (QTV_MayCoverTexelCentre(corners)) {
        ++handed;
        continue;
      }
      ++leftOut;
      QTV_RasterizeOptions o = target.Triangle(corners);
      QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(o, 3);
      for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = static_cast<int32_t>(offset); x < target.width; ++x)
          ASSERT_EQ(target.Depth(x, y), 0.0f) << "triangle " << i << " at (" << cx << ", " << cy << ") + " << offset
                                              << " of size " << size;
    }
    EXPECT_GT(leftOut, 4000) << offset;
    EXPECT_GT(handed, 4000) << offset;
  }
}

// A run of triangles through one built rasterizer draws what the routine
// draws with a fresh copy of the block per triangle: for each routine of the
// family and texture depth, hundreds of overlapping triangles of varying
// size, depth, texture coordinates, lights and colours, with an alpha map,
// give the same colour, depth, light and unlit bytes. A routine outside the
// family has no run.
TEST_F(RendererRasterizerTest, ATriangleRunDrawsExactlyAsItsRoutine) {
  const QTV_FlatTextureRoutine routines[] = {
      &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map, &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter,
      &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap, &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic};
  std::vector<uint8_t> texture(16 * 16 * 4), mask(16 * 16);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i * 53 + 7);
  for (QTV_FlatTextureRoutine routine : routines)
    for (int32_t depth : {1, 3, 4, 2}) {
      RenderTarget each(40, 40), batched(40, 40);
      const float none[3][3] = {};
      QTV_RasterizeOptions block = batched.Triangle(none);
      block.colourImage = {texture.data(), 16, 16};
      block.alphaImage = {mask.data(), 16, 16};
      std::unique_ptr<QTV_TriangleRun> run = QTV_MakeTriangleRun(routine, block, depth);
      ASSERT_TRUE(run) << depth;
      std::mt19937 random(static_cast<uint32_t>(depth * 7919 + (routine == routines[1]) * 31));
      std::uniform_real_distribution<float> place(-4.0f, 44.0f), unit(0.0f, 1.0f);
      for (int t = 0; t < 400; ++t) {
        const float size = 0.3f + 12.0f * unit(random) * unit(random);
        const float cx = place(random), cy = place(random);
        float corners[3][3];
        for (auto& c : corners) c[0] = cx + size * (unit(random) - 0.5f), c[1] = cy + size * (unit(random) - 0.5f), c[2] = unit(random);
        QTV_RasterizeOptions o = each.Triangle(corners);
        o.colourImage = block.colourImage;
        o.alphaImage = block.alphaImage;
        for (int i = 0; i < 3; ++i) {
          o.vertexColourCoord[i][0] = unit(random) * 1.2f - 0.1f;
          o.vertexColourCoord[i][1] = unit(random) * 1.2f - 0.1f;
          o.vertexIntensity[i] = unit(random);
        }
        o.polygonIndex = t;
        routine(o, depth);
        QTV_RasterizeOptions& r = run->Options();
        CopyCorners(o, r);
        r.polygonIndex = t;
        run->Draw();
      }
      EXPECT_EQ(batched.rgba, each.rgba) << depth;
      EXPECT_EQ(batched.depth, each.depth) << depth;
      EXPECT_EQ(batched.light, each.light) << depth;
      EXPECT_EQ(batched.unlit, each.unlit) << depth;
      EXPECT_GT(std::count_if(each.depth.begin(), each.depth.end(), [](float d) { return d > 0.0f; }), 200) << depth;
    }
  EXPECT_FALSE(QTV_MakeTriangleRun([](const QTV_RasterizeOptions&, int32_t) {}, QTV_RasterizeOptions(), 3));
}

// A run's triangles of a view's picture (no alpha map, corner colours alike)
// take the run's plain route, through the run's block (Draw) or with the
// corners handed over (DrawCorners, a few of them drawn through the block in
// between): for every routine of the family and texture depth, with and
// without the light and unlit maps and the draw orders, thousands of
// triangles of about a texel and some larger ones, their corners anywhere or
// on quarter texels (so that texel centres fall on their edges and corners),
// near the origin and far from it, at depths that often tie, a few with a
// corner that is not finite or lies far beyond the target and a few of no
// area (two corners the same, or three on a line) among them, give the same
// colour, depth, order, light and unlit bytes as the routine. So do the same
// corners handed over in batches (DrawCornersBatch) of every size from 1 to
// 32, a batch ending where the draw order changes; the last cases mix into
// every batch, often, corners that are not finite or far away, corners on
// texel centres, triangles of no area and thin ones, and triangles past the
// target's edges.
TEST_F(RendererRasterizerTest, ATriangleRunOfPlainTrianglesDrawsExactlyAsItsRoutine) {
  const QTV_FlatTextureRoutine routines[] = {
      &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map, &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter,
      &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap, &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic};
  struct Case {
    bool keepUnlit;
    bool orders;
    bool snapped;     // corners on quarter texels
    float origin;     // where the triangles lie
    float largest;    // the largest triangle's size in texels
    bool mixed = false;  // unusual triangles often, and more of them past the edges
  };
  const Case cases[] = {
      {true, true, false, 0.0f, 3.0f},   {true, true, true, 0.0f, 2.0f},    {false, false, false, 0.0f, 3.0f},
      {true, false, true, 0.0f, 14.0f},  {true, true, false, 900.0f, 3.0f}, {false, true, true, 900.0f, 2.5f},
      {true, false, false, 0.0f, 3.0f, true}, {false, false, true, 900.0f, 6.0f, true},
      {true, true, false, 0.0f, 2.0f, true},
  };
  std::vector<uint8_t> texture(16 * 16 * 4);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 37 + 11);
  // Corners that are not finite, and one far beyond any target (3e9 texels).
  const float unusual[4] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3e9f};
  constexpr int32_t kSide = 48;
  int32_t caseNumber = 0;
  for (const Case& c : cases) {
    ++caseNumber;
    for (QTV_FlatTextureRoutine routine : routines)
      for (int32_t depth : {1, 3, 4}) {
        // The targets cover origin .. origin + kSide on both axes.
        const int32_t w = static_cast<int32_t>(c.origin) + kSide;
        RenderTarget each(w, w), batched(w, w), handed(w, w), lanes(w, w);
        std::vector<int32_t> eachOrders(static_cast<size_t>(w) * w, 0), batchedOrders = eachOrders,
                                                                         handedOrders = eachOrders,
                                                                         lanesOrders = eachOrders;
        const float none[3][3] = {};
        QTV_RasterizeOptions block = batched.Triangle(none, c.keepUnlit);
        block.colourImage = {texture.data(), 16, 16};
        if (c.orders) block.priorityOrder = batchedOrders.data();
        std::unique_ptr<QTV_TriangleRun> run = QTV_MakeTriangleRun(routine, block, depth);
        ASSERT_TRUE(run);
        QTV_RasterizeOptions handedBlock = handed.Triangle(none, c.keepUnlit);
        handedBlock.colourImage = block.colourImage;
        if (c.orders) handedBlock.priorityOrder = handedOrders.data();
        std::unique_ptr<QTV_TriangleRun> handedRun = QTV_MakeTriangleRun(routine, handedBlock, depth);
        ASSERT_TRUE(handedRun);
        QTV_RasterizeOptions lanesBlock = lanes.Triangle(none, c.keepUnlit);
        lanesBlock.colourImage = block.colourImage;
        if (c.orders) lanesBlock.priorityOrder = lanesOrders.data();
        std::unique_ptr<QTV_TriangleRun> lanesRun = QTV_MakeTriangleRun(routine, lanesBlock, depth);
        ASSERT_TRUE(lanesRun);
        QTV_PlainCorners pending[32];
        const QTV_PlainCorners* pendingAt[32];
        int32_t pendingCount = 0, batchSize = 1, lanesOrder = 0;
        auto drawPending = [&]() {
          for (int32_t k = 0; k < pendingCount; ++k) pendingAt[k] = &pending[k];
          lanesRun->DrawCornersBatch(pendingAt, pendingCount);
          pendingCount = 0;
          batchSize = batchSize % 32 + 1;
        };
        int32_t handedOrder = 0;  // the handed run's block's draw order
        std::mt19937 random(static_cast<uint32_t>(caseNumber * 7919 + depth * 31));
        const float beyond = c.mixed ? 6.0f : 2.0f;
        std::uniform_real_distribution<float> place(c.origin - beyond, c.origin + kSide + beyond), unit(0.0f, 1.0f);
        auto snap = [&](float v) { return c.snapped ? std::round(v * 4.0f) / 4.0f : v; };
        for (int t = 0; t < 3000; ++t) {
          const float size = 0.2f + (c.largest - 0.2f) * unit(random) * unit(random);
          const float cx = place(random), cy = place(random);
          float corners[3][3];
          for (auto& corner : corners) {
            corner[0] = snap(cx + size * (unit(random) - 0.5f));
            corner[1] = snap(cy + size * (unit(random) - 0.5f));
            corner[2] = (1.0f + std::round(unit(random) * 6.0f)) / 8.0f;
          }
          // Now and then a corner that is not finite or lies far away.
          if (t % 250 == 249) corners[t % 3][(t / 250) % 2] = unusual[(t / 250) % 4];
          // Now and then a triangle of no area.
          if (t % 90 == 45) {
            for (int k = 0; k < 2; ++k) corners[2][k] = corners[0][k];
          } else if (t % 90 == 89) {
            for (int k = 0; k < 2; ++k) corners[2][k] = corners[0][k] + 2.0f * (corners[1][k] - corners[0][k]);
          }
          if (c.mixed) {
            if (t % 7 == 3) corners[t % 3][(t / 7) % 2] = unusual[(t / 7) % 4];
            if (t % 11 == 5)
              for (auto& corner : corners)
                for (int k = 0; k < 2; ++k) corner[k] = std::floor(corner[k]) + 0.5f;
            if (t % 13 == 6)  // thin: the third corner just off the line of the others
              for (int k = 0; k < 2; ++k)
                corners[2][k] = corners[0][k] + 0.5f * (corners[1][k] - corners[0][k]) + (k ? 0.003f : -0.002f);
            if (t % 17 == 8)
              for (int k = 0; k < 2; ++k) corners[1][k] = corners[0][k];
          }
          QTV_RasterizeOptions o = each.Triangle(corners, c.keepUnlit);
          o.colourImage = block.colourImage;
          if (c.orders) {
            o.priorityOrder = eachOrders.data();
            o.drawOrder = (t / 5) % 7;
          }
          for (int i = 0; i < 3; ++i) {
            o.vertexColourCoord[i][0] = unit(random) * 1.2f - 0.1f;
            o.vertexColourCoord[i][1] = unit(random) * 1.2f - 0.1f;
            o.vertexIntensity[i] = unit(random) * 1.1f;
          }
          routine(o, depth);
          QTV_RasterizeOptions& r = run->Options();
          CopyCorners(o, r);
          r.drawOrder = o.drawOrder;
          run->Draw();
          QTV_PlainCorners handedCorners;
          for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) handedCorners.position[i][k] = o.vertexPosition[i][k];
            for (int k = 0; k < 2; ++k) handedCorners.uv[i][k] = o.vertexColourCoord[i][k];
            handedCorners.light[i] = o.vertexIntensity[i];
          }
          if (t % 40 == 7) {
            QTV_RasterizeOptions& h = handedRun->Options();
            CopyCorners(o, h);
            h.drawOrder = handedOrder = o.drawOrder;
            handedRun->Draw();
          } else {
            // The block changed only where the order does, every few triangles.
            if (handedOrder != o.drawOrder) handedRun->Options().drawOrder = handedOrder = o.drawOrder;
            handedRun->DrawCorners(handedCorners);
          }
          if (pendingCount > 0 && lanesOrder != o.drawOrder) drawPending();
          if (lanesOrder != o.drawOrder) lanesRun->Options().drawOrder = lanesOrder = o.drawOrder;
          pending[pendingCount++] = handedCorners;
          if (pendingCount == batchSize) drawPending();
        }
        drawPending();
        const std::string where = "case " + std::to_string(caseNumber) + ", depth " + std::to_string(depth);
        EXPECT_EQ(batched.rgba, each.rgba) << where;
        EXPECT_EQ(batched.depth, each.depth) << where;
        EXPECT_EQ(batchedOrders, eachOrders) << where;
        EXPECT_EQ(batched.light, each.light) << where;
        EXPECT_EQ(batched.unlit, each.unlit) << where;
        EXPECT_EQ(handed.rgba, each.rgba) << where << ", corners handed";
        EXPECT_EQ(handed.depth, each.depth) << where << ", corners handed";
        EXPECT_EQ(handedOrders, eachOrders) << where << ", corners handed";
        EXPECT_EQ(handed.light, each.light) << where << ", corners handed";
        EXPECT_EQ(handed.unlit, each.unlit) << where << ", corners handed";
        EXPECT_EQ(lanes.rgba, each.rgba) << where << ", in batches";
        EXPECT_EQ(lanes.depth, each.depth) << where << ", in batches";
        EXPECT_EQ(lanesOrders, eachOrders) << where << ", in batches";
        EXPECT_EQ(lanes.light, each.light) << where << ", in batches";
        EXPECT_EQ(lanes.unlit, each.unlit) << where << ", in batches";
        EXPECT_GT(std::count_if(each.depth.begin(), each.depth.end(), [](float d) { return d > 0.0f; }), 150) << where;
      }
  }
}

// The corners' texture places and lights as the routine reads them.
void TakeTextureAndLight(QTV_RasterizeOptions& o, const QTV_PlainCorners& c) {
  for (int i = 0; i < 3; ++i) {
    o.vertexColourCoord[i][0] = c.uv[i][0];
    o.vertexColourCoord[i][1] = c.uv[i][1];
    o.vertexColourCoord[i][2] = 0.0f;
    o.vertexIntensity[i] = c.light[i];
  }
}

// The batches of a run draw the small triangles of a view's picture as the
// routine draws each: over a table of cases, each a few thousand triangles
// of one kind, handed over as the view does it (in batches of up to 32, the
// triangles the texel-centre test leaves out, and with the back faces culled
// those that do not face the viewer, dropped first), and for every routine of
// the family and texture depth the colour, depth, order, light and unlit
// bytes are those of the routine drawing, with a fresh copy of the block,
// every triangle the view hands over (one by one through the texel-centre
// test of a single triangle). The cases: dense grids of triangles
// smaller than a pixel and of about one and two pixels, at several angles;
// texel centres exactly on an edge, on a corner, two and three in a row or
// a column, a corner's row or column at a centre's; triangles of one or two
// rows and columns; corners that are not finite or lie far away, triangles
// of no area and back faces among them. Each case is drawn with the set-up
// in the eight lanes of a machine with AVX2 (where this one has it) and in
// the four lanes of any x86-64, and with the shared lock table's slots by
// texel or by tile (a batch's straight triangles holding one slot for the
// run of their texels within a tile): every batch leaves every slot free.
TEST_F(RendererRasterizerTest, TheBatchesOfARunDrawSmallTrianglesExactlyAsItsRoutine) {
  const QTV_FlatTextureRoutine routines[] = {
      &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map, &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter,
      &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap, &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic};
  enum class Kind {
    kGrid,          // a grid of quads split in two, `size` apart, turned by `angle`
    kCentreOnEdge,  // an edge through a texel centre
    kCentreOnCorner,
    kCentresInARow,  // two or three centres along a row or a column, the corners near them
    kCornerOnCentreLine,  // a corner's row or column exactly at a centre's
    kOneOrTwoLines,  // triangles of one or two rows or columns of texels, corners anywhere
    kUnusual,        // corners not finite or far away, no area, thin, on texel centres
  };
  struct Case {
    Kind kind;
    float size;   // grid step or triangle size in texels
    float angle;  // radians, for grids
    bool cull;    // the back faces culled
    bool orders;  // draw orders kept
  };
  const Case cases[] = {
      {Kind::kGrid, 0.55f, 0.3f, true, false},     {Kind::kGrid, 0.8f, 0.05f, true, true},
      {Kind::kGrid, 1.1f, 0.7f, false, false},     {Kind::kGrid, 1.9f, 0.0f, true, false},
      {Kind::kGrid, 0.5f, 0.0f, false, true},      {Kind::kCentreOnEdge, 1.2f, 0.0f, false, false},
      {Kind::kCentreOnEdge, 2.5f, 0.0f, true, true}, {Kind::kCentreOnCorner, 1.0f, 0.0f, false, true},
      {Kind::kCentreOnCorner, 2.0f, 0.0f, true, false}, {Kind::kCentresInARow, 1.0f, 0.0f, false, false},
      {Kind::kCentresInARow, 1.6f, 0.0f, true, true}, {Kind::kCornerOnCentreLine, 1.3f, 0.0f, false, false},
      {Kind::kCornerOnCentreLine, 2.2f, 0.0f, true, false}, {Kind::kOneOrTwoLines, 1.5f, 0.0f, false, true},
      {Kind::kOneOrTwoLines, 3.0f, 0.0f, true, false}, {Kind::kUnusual, 1.5f, 0.0f, false, false},
      {Kind::kUnusual, 2.5f, 0.0f, true, true},
  };
  std::vector<uint8_t> texture(16 * 16 * 4);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 37 + 11);
  const float unusual[5] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3e9f, -2e7f};
  constexpr int32_t kSide = 40;
  constexpr float kTiny = 1.1920929e-7f;
  int32_t caseNumber = 0;
  for (const Case& c : cases) {
    ++caseNumber;
    std::mt19937 random(static_cast<uint32_t>(caseNumber * 104729));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto place = [&]() { return -3.0f + (kSide + 6.0f) * unit(random); };
    // The triangles of the case, their corners in texels.
    std::vector<std::array<std::array<float, 3>, 3>> triangles;
    auto add = [&](float x0, float y0, float x1, float y1, float x2, float y2) {
      std::array<std::array<float, 3>, 3> t{};
      const float xy[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
      for (int i = 0; i < 3; ++i) {
        t[i][0] = xy[i][0];
        t[i][1] = xy[i][1];
        t[i][2] = (1.0f + std::round(unit(random) * 6.0f)) / 8.0f;
      }
      // Now and then the other winding, a back face.
      if (triangles.size() % 5 == 2) std::swap(t[1], t[2]);
      triangles.push_back(t);
    };
    // A corner within `size` of the centre (cx, cy), snapped to 1/8 texel now and then.
    auto near = [&](float cx, float cy, float size, float xy[2]) {
      xy[0] = cx + size * (unit(random) - 0.5f);
      xy[1] = cy + size * (unit(random) - 0.5f);
      if (unit(random) < 0.3f)
        for (int k = 0; k < 2; ++k) xy[k] = std::round(xy[k] * 8.0f) / 8.0f;
    };
    switch (c.kind) {
      case Kind::kGrid: {
        const float ca = std::cos(c.angle) * c.size, sa = std::sin(c.angle) * c.size;
        const int32_t n = static_cast<int32_t>(kSide / c.size) + 4;
        const float ox = 1.3f + unit(random), oy = -2.0f + unit(random);
        auto at = [&](int32_t i, int32_t j, float xy[2]) {
          xy[0] = ox + static_cast<float>(i) * ca - static_cast<float>(j) * sa;
          xy[1] = oy + static_cast<float>(i) * sa + static_cast<float>(j) * ca;
        };
        for (int32_t j = 0; j < n; ++j)
          for (int32_t i = 0; i < n; ++i) {
            float p00[2], p10[2], p01[2], p11[2];
            at(i, j, p00), at(i + 1, j, p10), at(i, j + 1, p01), at(i + 1, j + 1, p11);
            add(p00[0], p00[1], p10[0], p10[1], p11[0], p11[1]);
            add(p00[0], p00[1], p11[0], p11[1], p01[0], p01[1]);
          }
        break;
      }
      case Kind::kCentreOnEdge:
        for (int t = 0; t < 3000; ++t) {
          // An edge through the centre (cx, cy): its ends on either side, on eighths.
          const float cx = std::floor(place()) + 0.5f, cy = std::floor(place()) + 0.5f;
          const float dx = std::round((unit(random) - 0.5f) * c.size * 8.0f) / 8.0f;
          const float dy = std::round((unit(random) - 0.5f) * c.size * 8.0f) / 8.0f;
          const float f = t % 3 == 0 ? 0.5f : (t % 3 == 1 ? 0.25f : 0.75f);
          float third[2];
          near(cx, cy, c.size, third);
          add(cx - f * 2.0f * dx, cy - f * 2.0f * dy, cx + (1.0f - f) * 2.0f * dx, cy + (1.0f - f) * 2.0f * dy,
              third[0], third[1]);
        }
        break;
      case Kind::kCentreOnCorner:
        for (int t = 0; t < 3000; ++t) {
          const float cx = std::floor(place()) + 0.5f, cy = std::floor(place()) + 0.5f;
          float b[2], d[2];
          near(cx, cy, 2.0f * c.size, b);
          near(cx, cy, 2.0f * c.size, d);
          if (t % 4 == 1) b[0] = cx;  // an edge from the corner along the centre's column
          if (t % 4 == 2) d[1] = cy;  // or row
          add(cx, cy, b[0], b[1], d[0], d[1]);
        }
        break;
      case Kind::kCentresInARow:
        for (int t = 0; t < 3000; ++t) {
          const float cx = std::floor(place()) + 0.5f, cy = std::floor(place()) + 0.5f;
          const float length = t % 2 ? 1.0f : 2.0f;  // two or three centres
          const float lift = (0.05f + 0.4f * unit(random)) * c.size;
          const float spare = 0.02f + 0.3f * unit(random);
          float p[3][2] = {{cx - spare, cy - lift}, {cx + length + spare, cy - lift * unit(random)},
                           {cx + length * unit(random), cy + lift}};
          if (t % 3 == 0) p[1][1] = cy;  // the centres on an edge
          if (t % 4 < 2)
            for (auto& q : p) std::swap(q[0], q[1]), q[0] += cx - cy, q[1] += cy - cx;  // along a column
          add(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        }
        break;
      case Kind::kCornerOnCentreLine:
        for (int t = 0; t < 3000; ++t) {
          const float cx = place(), cy = std::floor(place()) + 0.5f;
          float p[3][2];
          for (auto& q : p) near(cx, cy, c.size, q);
          p[t % 3][1] = cy;  // a corner on the centres' row
          if (t % 5 == 0) p[(t + 1) % 3][1] = cy + (t % 2 ? 1.0f : -1.0f);  // and another on the next
          if (t % 2)
            for (auto& q : p) std::swap(q[0], q[1]);
          add(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        }
        break;
      case Kind::kOneOrTwoLines:
        for (int t = 0; t < 3000; ++t) {
          const float cx = place(), cy = place();
          float p[3][2];
          for (auto& q : p) near(cx, cy, c.size, q);
          // Squeezed across: within one or two texel lines.
          const int axis = t % 2;
          const float base = std::floor(p[0][axis]);
          const float span = t % 4 < 2 ? 0.999f : 1.999f;
          for (auto& q : p) q[axis] = base + span * unit(random);
          add(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        }
        break;
      case Kind::kUnusual:
        for (int t = 0; t < 3000; ++t) {
          const float cx = place(), cy = place();
          float p[3][2];
          for (auto& q : p) near(cx, cy, c.size, q);
          switch (t % 6) {
            case 0: p[t % 3][(t / 6) % 2] = unusual[(t / 6) % 5]; break;
            case 1: p[2][0] = p[0][0], p[2][1] = p[0][1]; break;  // no area
            case 2:  // three on a line
              for (int k = 0; k < 2; ++k) p[2][k] = p[0][k] + 2.0f * (p[1][k] - p[0][k]);
              break;
            case 3:  // thin
              for (int k = 0; k < 2; ++k) p[2][k] = p[0][k] + 0.5f * (p[1][k] - p[0][k]) + (k ? 0.002f : -0.001f);
              break;
            case 4:  // every corner on a texel centre
              for (auto& q : p)
                for (int k = 0; k < 2; ++k) q[k] = std::floor(q[k]) + 0.5f;
              break;
            default: break;
          }
          add(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        }
        break;
    }
    const float leastArea = c.cull ? kTiny : -HUGE_VALF;
    for (bool eightLanes : {true, false}) {
      for (QTV_FlatTextureRoutine routine : routines)
        for (int32_t depth : {1, 3, 4})
          for (bool tiles : {false, true}) {
            // The lanes chosen for this drawing only, put back however it ends.
            struct Lanes {
              explicit Lanes(bool eight) { QTV_AllowEightPlainLanes(eight); }
              ~Lanes() { QTV_AllowEightPlainLanes(true); }
            } chosen(eightLanes);
            RenderTarget each(kSide, kSide), lanes(kSide, kSide);
            std::vector<int32_t> eachOrders(static_cast<size_t>(kSide) * kSide, 0), lanesOrders = eachOrders;
            const float none[3][3] = {};
            QTV_RasterizeOptions lanesBlock = lanes.Triangle(none, true);
            lanesBlock.lockTiles = tiles;
            lanesBlock.colourImage = {texture.data(), 16, 16};
            if (c.orders) lanesBlock.priorityOrder = lanesOrders.data();
            std::unique_ptr<QTV_TriangleRun> run = QTV_MakeTriangleRun(routine, lanesBlock, depth);
            ASSERT_TRUE(run);
            std::vector<QTV_PlainCorners> corners(triangles.size());
            for (size_t t = 0; t < triangles.size(); ++t)
              for (int i = 0; i < 3; ++i) {
                for (int k = 0; k < 3; ++k) corners[t].position[i][k] = triangles[t][i][k];
                corners[t].uv[i][0] = triangles[t][i][0] / static_cast<float>(kSide) * 1.1f - 0.05f;
                corners[t].uv[i][1] = triangles[t][i][1] / static_cast<float>(kSide) * 1.1f - 0.05f;
                corners[t].light[i] = 0.2f + 0.9f * unit(random);
              }
            size_t next = 0;
            int32_t batchSize = 1, order = 0, drawn = 0;
            while (next < corners.size()) {
              // A batch ends where the draw order changes.
              const int32_t batchOrder = c.orders ? static_cast<int32_t>(next / 37) % 5 : 0;
              if (batchOrder != order) run->Options().drawOrder = order = batchOrder;
              const QTV_PlainCorners* at[32];
              int32_t count = 0;
              while (count < batchSize && next < corners.size() &&
                     (!c.orders || static_cast<int32_t>(next / 37) % 5 == order))
                at[count++] = &corners[next++];
              const uint32_t covering = QTV_MayCoverTexelCentres(at, count, leastArea);
              int32_t kept = 0;
              for (int32_t k = 0; k < count; ++k)
                if ((covering >> k) & 1u) at[kept++] = at[k];
              run->DrawCornersBatch(at, kept);
              drawn += kept;
              batchSize = batchSize % 32 + 1;
              const QTV_TexelLock* locks = QTV_GetTexelLockTable();
              const int32_t heldSlot = static_cast<int32_t>(
                  std::find_if(locks, locks + kTexelLockCount, [](const QTV_TexelLock& l) { return l.load() != 0; }) -
                  locks);
              ASSERT_EQ(heldSlot, kTexelLockCount) << "case " << caseNumber << (tiles ? ", by tiles" : "");
            }
            for (size_t t = 0; t < corners.size(); ++t) {
              const float (&p)[3][3] = corners[t].position;
              // The triangles the view hands over: a triangle of no area, left
              // out by the centre test, the routine would draw along its box.
              if (QTV_SignedScreenArea(p[0], p[1], p[2]) < leastArea || !QTV_MayCoverTexelCentre(p)) continue;
              QTV_RasterizeOptions o = each.Triangle(p, true);
              o.colourImage = lanesBlock.colourImage;
              if (c.orders) {
                o.priorityOrder = eachOrders.data();
                o.drawOrder = static_cast<int32_t>(t / 37) % 5;
              }
              TakeTextureAndLight(o, corners[t]);
              routine(o, depth);
            }
            const std::string where = "case " + std::to_string(caseNumber) + ", depth " + std::to_string(depth) +
                                      (eightLanes ? "" : ", four lanes") + (tiles ? ", slots by tile" : "");
            EXPECT_EQ(lanes.rgba, each.rgba) << where;
            EXPECT_EQ(lanes.depth, each.depth) << where;
            EXPECT_EQ(lanesOrders, eachOrders) << where;
            EXPECT_EQ(lanes.light, each.light) << where;
            EXPECT_EQ(lanes.unlit, each.unlit) << where;
            EXPECT_GT(drawn, 300) << where;
            EXPECT_GT(std::count_if(each.depth.begin(), each.depth.end(), [](float d) { return d > 0.0f; }), 150)
                << where;
          }
    }
  }
}

// The two triangles of each cell of an n × n grid whose corner points `at`
// places, appended to `corners`; `finish(c, k, i, j)` sets the texture place
// and light of corner k of a triangle of cell (i, j), its position set.
template <typename At, typename Finish>
void GridTriangles(int32_t n, const At& at, std::vector<QTV_PlainCorners>& corners, const Finish& finish) {
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      float q[4][3];
      at(i, j, q[0]), at(i + 1, j, q[1]), at(i + 1, j + 1, q[2]), at(i, j + 1, q[3]);
      const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& t : triangles) {
        QTV_PlainCorners c{};
        for (int k = 0; k < 3; ++k) {
          for (int a = 0; a < 3; ++a) c.position[k][a] = q[t[k]][a];
          finish(c, k, i, j);
        }
        corners.push_back(c);
      }
    }
}

// The batches of a run with the lock table's slots by tile take the slots of
// the tiles of the texels they draw and no other: with every other slot
// held (among them the slot by texel of most texels drawn), a grid of
// triangles smaller than a pixel, at a slant and at one depth, still
// completes, draws what the routine draws of each and leaves the slots as
// they were. Drawn with the set-up in eight lanes and in four.
TEST_F(RendererRasterizerTest, BatchesWithSlotsByTileTakeOnlyTheSlotsOfTheTilesTheyDraw) {
  constexpr int32_t kSide = 48;
  constexpr float kTiny = 1.1920929e-7f;  // the view's least area of a facing triangle
  std::vector<uint8_t> texture(16 * 16 * 4);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<QTV_PlainCorners> corners;
  auto at = [](int32_t i, int32_t j, float (&p)[3]) {
    p[0] = 2.3f + 0.61f * static_cast<float>(i) + 0.17f * static_cast<float>(j);
    p[1] = 1.9f + 0.63f * static_cast<float>(j) - 0.11f * static_cast<float>(i);
    p[2] = 0.5f;
  };
  GridTriangles(60, at, corners, [](QTV_PlainCorners& c, int k, int32_t, int32_t) {
    c.uv[k][0] = c.position[k][0] / kSide;
    c.uv[k][1] = c.position[k][1] / kSide;
    c.light[k] = 0.9f;
  });
  const QTV_FlatTextureRoutine routine = &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter;
  for (bool eightLanes : {true, false}) {
    struct Lanes {
      explicit Lanes(bool eight) { QTV_AllowEightPlainLanes(eight); }
      ~Lanes() { QTV_AllowEightPlainLanes(true); }
    } chosen(eightLanes);
    const char* where = eightLanes ? "eight lanes" : "four lanes";
    // The routine's drawing of each triangle the view hands over.
    RenderTarget each(kSide, kSide);
    for (const QTV_PlainCorners& c : corners) {
      if (QTV_SignedScreenArea(c.position[0], c.position[1], c.position[2]) < kTiny ||
          !QTV_MayCoverTexelCentre(c.position))
        continue;
      QTV_RasterizeOptions o = each.Triangle(c.position, true);
      o.colourImage = {texture.data(), 16, 16};
      TakeTextureAndLight(o, c);
      routine(o, 3);
    }
    // Every slot held but those of the tiles of the texels drawn.
    static QTV_TexelLock table[kTexelLockCount];
    for (QTV_TexelLock& slot : table) slot.store(1);
    int32_t drawnTexels = 0, heldByTexel = 0;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        if (each.Depth(x, y) > 0.0f) {
          table[qtv_raster::TexelLockSlot(x, y, true)].store(0);
          ++drawnTexels;
        }
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        if (each.Depth(x, y) > 0.0f && table[qtv_raster::TexelLockSlot(x, y, false)].load() != 0) ++heldByTexel;
    ASSERT_GT(drawnTexels, 1000) << where;
    ASSERT_GT(heldByTexel, drawnTexels / 2) << where;
    std::vector<int32_t> freeSlots;
    for (int32_t i = 0; i < kTexelLockCount; ++i)
      if (table[i].load() == 0) freeSlots.push_back(i);

    RenderTarget lanes(kSide, kSide);
    const float none[3][3] = {};
    QTV_RasterizeOptions block = lanes.Triangle(none, true);
    block.colourImage = {texture.data(), 16, 16};
    block.lockTable = table;
    block.lockTiles = true;
    std::unique_ptr<QTV_TriangleRun> run = QTV_MakeTriangleRun(routine, block, 3);
    ASSERT_TRUE(run);
    std::atomic<bool> done{false};
    std::thread painter([&] {
      for (size_t next = 0; next < corners.size();) {
        const QTV_PlainCorners* batch[32];
        int32_t count = 0;
        while (count < 32 && next < corners.size()) batch[count++] = &corners[next++];
        const uint32_t covering = QTV_MayCoverTexelCentres(batch, count, kTiny);
        int32_t kept = 0;
        for (int32_t k = 0; k < count; ++k)
          if ((covering >> k) & 1u) batch[kept++] = batch[k];
        run->DrawCornersBatch(batch, kept);
      }
      done.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done.load()) << where << ": a batch waited for a slot of a tile it does not draw";
    std::vector<int32_t> freeAfter;
    for (int32_t i = 0; i < kTexelLockCount; ++i)
      if (table[i].load() == 0) freeAfter.push_back(i);
    for (QTV_TexelLock& slot : table) slot.store(0);  // frees a painter that waits
    painter.join();
    if (done.load()) {
      EXPECT_EQ(freeAfter, freeSlots) << where;
    }
    EXPECT_EQ(lanes.rgba, each.rgba) << where;
    EXPECT_EQ(lanes.depth, each.depth) << where;
    EXPECT_EQ(lanes.light, each.light) << where;
    EXPECT_EQ(lanes.unlit, each.unlit) << where;
  }
}

// The batches of a run draw what the routine draws of each triangle into
// targets with everything a texel may write and into targets without one
// or more of them (the colour and coverage outputs, the draw orders, the
// slots by tile, the lock table, the depths), with the pixels of the
// texture sampled by the nearest pixel (by offsets in the lanes) and by
// the blend of four: a slanted grid of triangles below a texel and a few
// texels large, at three depths, the draw order changing between batches.
TEST_F(RendererRasterizerTest, BatchesIntoTargetsOfAnyLayoutDrawAsTheRoutine) {
  constexpr int32_t kSide = 44;
  constexpr float kTiny = 1.1920929e-7f;  // the view's least area of a facing triangle
  struct Layout {
    const char* name;
    bool outputs;  // the colour and coverage outputs
    bool colourOut, coverageOut;  // each output kept (with outputs)
    bool orders, tiles, locks, depths;
  };
  const Layout targets[] = {
      {"everything", true, true, true, true, true, true, true},
      {"no outputs", false, false, false, true, true, true, true},
      {"no colour output", true, false, true, true, true, true, true},
      {"no coverage output", true, true, false, true, true, true, true},
      {"no draw orders", true, true, true, false, true, true, true},
      {"slots by texel", true, true, true, true, false, true, true},
      {"no lock table", true, true, true, true, false, false, true},
      {"no depths", true, true, true, false, true, true, false},
  };
  const QTV_FlatTextureRoutine routines[] = {&QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter,
                                             &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map};
  std::vector<uint8_t> texture(16 * 16 * 4);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 53 + 7);
  for (float size : {0.6f, 1.4f, 3.1f}) {
    std::vector<QTV_PlainCorners> corners;
    auto at = [size](int32_t i, int32_t j, float (&p)[3]) {
      p[0] = 1.7f + size * (0.97f * static_cast<float>(i) + 0.21f * static_cast<float>(j));
      p[1] = 0.6f + size * (0.95f * static_cast<float>(j) - 0.13f * static_cast<float>(i));
      p[2] = 0.25f + 0.125f * static_cast<float>((i + 2 * j) % 5);
    };
    const int32_t n = static_cast<int32_t>(kSide / size) + 2;
    GridTriangles(n, at, corners, [](QTV_PlainCorners& c, int k, int32_t i, int32_t j) {
      c.uv[k][0] = c.position[k][0] / kSide * 1.05f - 0.02f;
      c.uv[k][1] = c.position[k][1] / kSide * 1.05f - 0.02f;
      c.light[k] = 0.3f + 0.05f * static_cast<float>((i * 7 + j * 3 + k) % 13);
    });
    for (QTV_FlatTextureRoutine routine : routines)
      for (const Layout& layout : targets) {
        const std::string where = std::string(layout.name) + ", size " + std::to_string(size) +
                                  (routine == routines[0] ? ", nearest pixel" : ", four pixels");
        auto shape = [&](QTV_RasterizeOptions& o, std::vector<int32_t>& orders) {
          o.colourImage = {texture.data(), 16, 16};
          if (layout.outputs && !layout.colourOut) o.colourOut = nullptr;
          if (layout.outputs && !layout.coverageOut) o.coverageOut = nullptr;
          if (layout.orders) o.priorityOrder = orders.data();
          o.lockTiles = layout.tiles;
          if (!layout.locks) o.lockTable = nullptr;
          if (!layout.depths) o.priorityBuffer = nullptr;
        };
        auto orderOf = [](size_t t) { return static_cast<int32_t>(t / 29) % 4; };
        RenderTarget each(kSide, kSide), lanes(kSide, kSide);
        std::vector<int32_t> eachOrders(static_cast<size_t>(kSide) * kSide, 0), lanesOrders = eachOrders;
        for (size_t t = 0; t < corners.size(); ++t) {
          const QTV_PlainCorners& c = corners[t];
          if (QTV_SignedScreenArea(c.position[0], c.position[1], c.position[2]) < kTiny ||
              !QTV_MayCoverTexelCentre(c.position))
            continue;
          QTV_RasterizeOptions o = each.Triangle(c.position, layout.outputs);
          shape(o, eachOrders);
          o.drawOrder = orderOf(t);
          TakeTextureAndLight(o, c);
          routine(o, 3);
        }
        const float none[3][3] = {};
        QTV_RasterizeOptions block = lanes.Triangle(none, layout.outputs);
        shape(block, lanesOrders);
        std::unique_ptr<QTV_TriangleRun> run = QTV_MakeTriangleRun(routine, block, 3);
        ASSERT_TRUE(run) << where;
        int32_t drawn = 0;
        for (size_t next = 0; next < corners.size();) {
          const int32_t order = orderOf(next);
          run->Options().drawOrder = order;
          const QTV_PlainCorners* batch[32];
          int32_t count = 0;
          while (count < 32 && next < corners.size() && orderOf(next) == order) batch[count++] = &corners[next++];
          const uint32_t covering = QTV_MayCoverTexelCentres(batch, count, kTiny);
          int32_t kept = 0;
          for (int32_t k = 0; k < count; ++k)
            if ((covering >> k) & 1u) batch[kept++] = batch[k];
          run->DrawCornersBatch(batch, kept);
          drawn += kept;
        }
        EXPECT_GT(drawn, 200) << where;
        EXPECT_GT(std::count_if(each.rgba.begin(), each.rgba.end(), [](uint8_t b) { return b != 0; }), 2000) << where;
        EXPECT_EQ(lanes.rgba, each.rgba) << where;
        EXPECT_EQ(lanes.depth, each.depth) << where;
        EXPECT_EQ(lanesOrders, eachOrders) << where;
        EXPECT_EQ(lanes.light, each.light) << where;
        EXPECT_EQ(lanes.unlit, each.unlit) << where;
      }
  }
  const QTV_TexelLock* locks = QTV_GetTexelLockTable();
  EXPECT_TRUE(std::all_of(locks, locks + kTexelLockCount, [](const QTV_TexelLock& l) { return l.load() == 0; }));
}

// The texel-centre test of a batch answers for each triangle what the test
// of that triangle alone does (with or without the test of its facing), in four double lanes where the machine has
// them and in two: batches of every size from 1 to 32 of small
// triangles anywhere or with corners on texel centres and their edges or
// just short of them, with a centre just past their box's margin, of
// no area, thin, larger than the exact test takes, with corners that are
// not finite or lie far away, and both answers occur often.
TEST_F(RendererRasterizerTest, TheTexelCentreTestOfABatchAnswersAsEachTriangles) {
  std::mt19937 random(4099);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float unusual[5] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3e9f, -5e9f};
  int32_t answers[2] = {0, 0};
  for (int32_t round = 0; round < 400; ++round) {
    const int32_t count = round % 32 + 1;
    QTV_PlainCorners corners[32] = {};
    const QTV_PlainCorners* at[32];
    for (int32_t k = 0; k < count; ++k) {
      const int32_t t = round * 32 + k;
      const float size = (t % 9 == 4 ? 6.0f : 1.5f) * unit(random) + 0.02f;
      const float cx = (t % 5 == 0 ? 3000.0f : 0.0f) + 40.0f * unit(random) - 20.0f;
      const float cy = 40.0f * unit(random) - 20.0f;
      for (auto& c : corners[k].position) {
        c[0] = cx + size * (unit(random) - 0.5f);
        c[1] = cy + size * (unit(random) - 0.5f);
        c[2] = unit(random);
        if (t % 6 == 1 || t % 6 == 3) {  // on quarter texels: centres on corners and edges
          c[0] = std::round(c[0] * 4.0f) / 4.0f;
          c[1] = std::round(c[1] * 4.0f) / 4.0f;
        }
        if (t % 6 == 3) {  // or just short of them, within the box's margin
          c[0] += (t % 4 < 2 ? 0.006f : -0.006f);
          c[1] += (t % 4 % 2 ? 0.006f : -0.006f);
        }
      }
      float (&p)[3][3] = corners[k].position;
      if (t % 6 == 5) {
        // Moved so that a centre lies just past the box grown by its margin.
        const int axis = (t / 6) % 2;
        const float lo = std::min({p[0][axis], p[1][axis], p[2][axis]});
        const float hi = std::max({p[0][axis], p[1][axis], p[2][axis]});
        const float extent = std::max(std::max({p[0][0], p[1][0], p[2][0]}) - std::min({p[0][0], p[1][0], p[2][0]}),
                                      std::max({p[0][1], p[1][1], p[2][1]}) - std::min({p[0][1], p[1][1], p[2][1]}));
        const float margin = 0.01f + 0.001f * extent;
        const float shift = (t / 12) % 2 ? std::ceil(hi + margin - 0.5f) + 0.5f - 0.0005f - margin - hi
                                         : std::floor(lo - margin - 0.5f) + 0.5f + 0.0005f + margin - lo;
        for (auto& c : p) c[axis] += shift;
      }
      if (t % 11 == 3)
        for (int i = 0; i < 2; ++i) p[2][i] = p[0][i];
      if (t % 13 == 7)
        for (int i = 0; i < 2; ++i) p[2][i] = p[0][i] + 0.5f * (p[1][i] - p[0][i]) + (i ? 0.001f : 0.0f);
      if (t % 17 == 9) p[t % 3][(t / 17) % 2] = unusual[(t / 17) % 5];
      at[k] = &corners[k];
    }
    // Every other round only the triangles that face the viewer.
    const float leastArea = round % 2 ? 1.1920929e-7f : -HUGE_VALF;
    const uint32_t held = QTV_MayCoverTexelCentres(at, count, leastArea);
    const uint32_t twoLanes = QTV_MayCoverTexelCentresTwoLanes(at, count, leastArea);
    for (int32_t k = 0; k < count; ++k) {
      const float (&p)[3][3] = corners[k].position;
      const bool alone = !(QTV_SignedScreenArea(p[0], p[1], p[2]) < leastArea) && QTV_MayCoverTexelCentre(p);
      ASSERT_EQ(((held >> k) & 1u) != 0, alone) << "batch " << round << ", triangle " << k;
      ASSERT_EQ(((twoLanes >> k) & 1u) != 0, alone) << "batch " << round << ", triangle " << k << ", two lanes";
      ++answers[alone ? 1 : 0];
    }
    if (count < 32) {
      EXPECT_EQ(held >> count, 0u) << "batch " << round;
      EXPECT_EQ(twoLanes >> count, 0u) << "batch " << round << ", two lanes";
    }
  }
  EXPECT_GT(answers[0], 1000);
  EXPECT_GT(answers[1], 600);
}

TEST_F(RendererRasterizerTest, DepthTestKeepsNearerAndPassesEqual) {
  const float corners[3][3] = {{0, 0, 0.5f}, {16, 0, 0.5f}, {0, 16, 0.5f}};
  const struct {
    float stored;
    bool drawn;
  } cases[] = {{0.6f, false}, {0.5f, true}, {0.4f, true}};
  for (const auto& c : cases) {
    RenderTarget target(16, 16);
    std::fill(target.depth.begin(), target.depth.end(), c.stored);
    std::fill(target.light.begin(), target.light.end(), 7);
    QTV_RasterizeOptions o = target.Triangle(corners);
    QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(o);
    EXPECT_EQ(target.Pixel(2, 2)[0], c.drawn ? 255 : 0) << c.stored;
    EXPECT_EQ(target.light[2 * 16 + 2], c.drawn ? 255 : 7) << c.stored;
    EXPECT_EQ(target.unlit[(2 * 16 + 2) * 3], c.drawn ? 255 : 0) << c.stored;
    EXPECT_FLOAT_EQ(target.Depth(2, 2), c.drawn ? 0.5f : c.stored);
  }
}

TEST_F(RendererRasterizerTest, LightModulatesColourButNotUnlitMapOrAlpha) {
  RenderTarget target(16, 16);
  const float corners[3][3] = {{0, 0, 0.5f}, {16, 0, 0.5f}, {0, 16, 0.5f}};
  QTV_RasterizeOptions o = target.Triangle(corners);
  for (float& l : o.vertexIntensity) l = 0.5f;
  for (auto& c : o.vertexColour) c[0] = c[1] = c[2] = 1.0f;
  QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(o);
  const uint8_t* p = target.Pixel(3, 3);
  EXPECT_EQ(target.light[3 * 16 + 3], 127);
  EXPECT_EQ(p[0], 127);
  EXPECT_GE(p[3], 254);
  EXPECT_EQ(target.unlit[(3 * 16 + 3) * 3], 255);
}

TEST_F(RendererRasterizerTest, SamplersReadTheTextureByItsOwnDepth) {
  // A 2 x 1 texture: left texel (10, 20, 30), right (110, 120, 130), in each depth.
  const std::vector<uint8_t> rgb = {10, 20, 30, 110, 120, 130};
  const std::vector<uint8_t> rgba = {10, 20, 30, 0, 110, 120, 130, 0};
  const std::vector<uint8_t> grey = {10, 110};
  const struct {
    const std::vector<uint8_t>* pixels;
    int32_t depth;
    uint8_t left[3], right[3];
  } maps[] = {{&rgb, 3, {10, 20, 30}, {110, 120, 130}},
              {&rgba, 4, {10, 20, 30}, {110, 120, 130}},
              {&grey, 1, {10, 10, 10}, {110, 110, 110}}};
  using Routine = void (*)(const QTV_RasterizeOptions&, int32_t);
  const Routine routines[] = {&QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map,
                              &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter,
                              &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic};
  for (const auto& map : maps)
    for (Routine routine : routines) {
      RenderTarget target(8, 8);
      const float a[3][3] = {{0, 0, 0.5f}, {8, 0, 0.5f}, {8, 8, 0.5f}};
      const float b[3][3] = {{0, 0, 0.5f}, {8, 8, 0.5f}, {0, 8, 0.5f}};
      for (const auto* corners : {&a, &b}) {
        QTV_RasterizeOptions o = target.Triangle(*corners);
        o.colourImage = {const_cast<uint8_t*>(map.pixels->data()), 2, 1};
        routine(o, map.depth);
      }
      // Pixel centres 0.5/8 and 7.5/8 lie within the first and last quarter:
      // clamped samplers give the edge texels; the wrapped one blends across.
      const uint8_t* left = target.Pixel(0, 4);
      const uint8_t* right = target.Pixel(7, 4);
      const bool wrapped = routine == routines[2];
      for (int c = 0; c < 3; ++c) {
        if (wrapped) {
          EXPECT_GT(left[c], map.left[c]) << map.depth;
          EXPECT_LT(right[c], map.right[c]) << map.depth;
        } else {
          EXPECT_EQ(left[c], map.left[c]) << map.depth;
          EXPECT_EQ(right[c], map.right[c]) << map.depth;
        }
      }
      // The middle pixels: the nearest sampler picks a texel, bilinear blends.
      const uint8_t* middle = target.Pixel(3, 4);
      if (routine == routines[1]) {
        EXPECT_EQ(middle[0], map.left[0]);
      }
      if (routine == routines[0]) {
        EXPECT_EQ(middle[0], 10 + 100 * 3 / 8);
      }
    }
}

TEST_F(RendererRasterizerTest, NoMapIgnoresAHandedTextureAndAlphaMapScalesAlpha) {
  const uint8_t texel[3] = {9, 9, 9};
  const uint8_t halfAlpha[1] = {128};
  const float corners[3][3] = {{0, 0, 0.5f}, {8, 0, 0.5f}, {0, 8, 0.5f}};
  RenderTarget noMap(8, 8), mapped(8, 8);
  QTV_RasterizeOptions o = noMap.Triangle(corners);
  o.colourImage = {const_cast<uint8_t*>(texel), 1, 1};
  o.alphaImage = {const_cast<uint8_t*>(halfAlpha), 1, 1};
  QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(o);
  EXPECT_EQ(noMap.Pixel(1, 1)[0], 255);
  EXPECT_GE(noMap.Pixel(1, 1)[3], 254);

  o = mapped.Triangle(corners);
  o.colourImage = {const_cast<uint8_t*>(texel), 1, 1};
  o.alphaImage = {const_cast<uint8_t*>(halfAlpha), 1, 1};
  QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map(o);
  EXPECT_EQ(mapped.Pixel(1, 1)[0], 9);
  EXPECT_NEAR(mapped.Pixel(1, 1)[3], 128, 1);
}

TEST_F(RendererRasterizerTest, TrianglesOutsideTheTargetTouchNothingBeyondIt) {
  RenderTarget target(16, 16);
  const float outside[3][3] = {{-40, -40, 0.5f}, {-20, -40, 0.5f}, {-20, -10, 0.5f}};
  QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(target.Triangle(outside));
  for (uint8_t b : target.rgba) ASSERT_EQ(b, 0);
  // Corners far beyond every side: the whole target, nothing more.
  std::vector<uint8_t> guarded(16 * 16 * 4 + 64, 0xA5);
  const float huge[3][3] = {{-100, -100, 0.5f}, {300, -100, 0.5f}, {-100, 300, 0.5f}};
  QTV_RasterizeOptions o = target.Triangle(huge);
  o.destPixels = o.sourcePixels = guarded.data() + 32;
  QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(o);
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(guarded[i], 0xA5);
    ASSERT_EQ(guarded[guarded.size() - 1 - i], 0xA5);
  }
  EXPECT_EQ(guarded[32 + (15 * 16 + 15) * 4], 255);
}

TEST_F(RendererRasterizerTest, ResolutionVisualizerColours) {
  const struct {
    int32_t x, y;
    uint8_t rgb[3];
  } cases[] = {{0, 0, {101, 0, 0}}, {65, 1, {151, 51, 0}}, {1, 0, {126, 0, 0}}, {9, 0, {78, 2, 0}}};
  for (const auto& c : cases) {
    uint8_t out[3];
    MapFilter_ResolutionVisualizer::Sample(out, nullptr, 256, 256, (c.x + 0.5f) / 256.0f, (c.y + 0.5f) / 256.0f);
    EXPECT_EQ(out[0], c.rgb[0]) << c.x << "," << c.y;
    EXPECT_EQ(out[1], c.rgb[1]) << c.x << "," << c.y;
    EXPECT_EQ(out[2], c.rgb[2]) << c.x << "," << c.y;
  }
  // Beyond the map: the edge texel.
  uint8_t edge[3], beyond[3];
  MapFilter_ResolutionVisualizer::Sample(edge, nullptr, 256, 256, 255.5f / 256.0f, 0.3f);
  MapFilter_ResolutionVisualizer::Sample(beyond, nullptr, 256, 256, 1.5f, 0.3f);
  EXPECT_EQ(0, memcmp(edge, beyond, 3));

  // Through the rasterizer: the code of the texel under each pixel.
  RenderTarget target(4, 4);
  const uint8_t unused = 0;
  const float a[3][3] = {{0, 0, 0.5f}, {4, 0, 0.5f}, {4, 4, 0.5f}};
  QTV_RasterizeOptions o = target.Triangle(a);
  o.colourImage = {const_cast<uint8_t*>(&unused), 256, 256};
  QTV_Renderer4_RasterizeTriangle_ResolutionVisualizer(o);
  uint8_t expected[3];
  MapFilter_ResolutionVisualizer::Sample(expected, nullptr, 256, 256, 3.5f / 4.0f, 0.5f / 4.0f);
  EXPECT_EQ(0, memcmp(target.Pixel(3, 0), expected, 3));
}

class BrushTileRasterizerTest : public EngineScene {
 protected:
  BrushTileRasterizerTest() : EngineScene("brush_tile_rasterizer") {}
  void SetUp() override {
    EngineScene::SetUp();
    EnsureMathTables();
  }
};

TEST_F(BrushTileRasterizerTest, TransparentBrushShowsTheCheckerInTheViewAndBrushColoursOffScreen) {
  engine_->backgroundColours[0][0] = 1.0f;  // colour 1: red
  engine_->backgroundColours[1][2] = 1.0f;  // colour 2: blue
  // An 8 x 8 brush of (10, 20, 30), alpha 0, covering a 16 x 16 target once.
  std::vector<uint8_t> colour(8 * 8 * 3), alpha(8 * 8, 0);
  for (size_t i = 0; i < colour.size(); i += 3) colour[i] = 10, colour[i + 1] = 20, colour[i + 2] = 30;
  auto draw = [&](RenderTarget& target, void (*routine)(const QTV_RasterizeOptions&)) {
    const float a[3][3] = {{0, 0, 0.5f}, {16, 0, 0.5f}, {16, 16, 0.5f}};
    const float b[3][3] = {{0, 0, 0.5f}, {16, 16, 0.5f}, {0, 16, 0.5f}};
    for (const auto* corners : {&a, &b}) {
      QTV_RasterizeOptions o = target.Triangle(*corners, false);
      o.colourImage = {colour.data(), 8, 8};
      o.alphaImage = {alpha.data(), 8, 8};
      routine(o);
    }
  };
  RenderTarget view(16, 16), offScreen(16, 16);
  draw(view, &QTV_RenderBrushTileTexture_RasterizeTriangle_BakeInGrid);
  draw(offScreen, &QTV_RenderBrushTileTexture_RasterizeTriangle);
  // Squares of 4 x 4 brush texels = 8 x 8 pixels: (0, 0) even -> colour 2.
  EXPECT_EQ(view.Pixel(1, 1)[2], 255);
  EXPECT_EQ(view.Pixel(1, 1)[0], 0);
  EXPECT_EQ(view.Pixel(9, 1)[0], 255);
  EXPECT_EQ(view.Pixel(9, 9)[2], 255);
  EXPECT_EQ(view.Pixel(1, 1)[3], 0);
  const uint8_t* p = offScreen.Pixel(5, 5);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);
  EXPECT_EQ(p[3], 0);

  // Opaque brush: the brush colour in both.
  std::fill(alpha.begin(), alpha.end(), 255);
  RenderTarget opaque(16, 16);
  draw(opaque, &QTV_RenderBrushTileTexture_RasterizeTriangle_BakeInGrid);
  EXPECT_EQ(opaque.Pixel(9, 1)[0], 10);
  EXPECT_EQ(opaque.Pixel(9, 1)[3], 255);
}

TEST(DepthTestedLine, WritesWhereNotHiddenAndStaysInside) {
  std::vector<uint8_t> rgba(16 * 16 * 4, 0);
  std::vector<float> depth(16 * 16, 0.0f);
  depth[5 * 16 + 6] = 0.9f;  // a nearer surface hides one pixel
  const float colour[3] = {1.0f, 0.5f, 0.0f};
  const float a[3] = {2, 5, 0.5f}, b[3] = {10, 5, 0.5f};
  DrawDepthTestedLine(a, b, colour, 16, 16, 16, rgba.data(), 4, depth.data());
  for (int32_t x = 0; x < 16; ++x) {
    const uint8_t* p = &rgba[(5 * 16 + x) * 4];
    const bool drawn = x >= 2 && x < 10 && x != 6;  // the end is excluded
    EXPECT_EQ(p[3], drawn ? 255 : 0) << x;
    if (drawn) {
      EXPECT_EQ(p[1], 127);
    }
  }
  for (float d : depth) EXPECT_TRUE(d == 0.0f || d == 0.9f);  // depth is never written
  // Past the edges: only columns and rows 1..14.
  std::fill(rgba.begin(), rgba.end(), 0);
  const float l[3] = {-20, 0, 0.5f}, r[3] = {40, 0, 0.5f};
  DrawDepthTestedLine(l, r, colour, 16, 16, 16, rgba.data(), 4, depth.data());
  for (int32_t x = 0; x < 16; ++x)
    for (int32_t y = 0; y < 16; ++y)
      if (rgba[(y * 16 + x) * 4 + 3]) {
        EXPECT_TRUE(x >= 1 && x <= 14 && y == 1) << x << "," << y;
      }
}

TEST(ViewportLineClipping, ClipSegmentToBound) {
  const struct {
    float a[3], b[3];
    int axis;
    float bound;
    bool keepGreater, kept;
    float a2[3], b2[3];
  } cases[] = {
      {{0, 5, 0}, {10, 5, 1}, 0, 2, true, true, {2, 5, 0.2f}, {10, 5, 1}},
      {{0, 5, 0}, {10, 5, 1}, 0, 2, false, true, {0, 5, 0}, {2, 5, 0.2f}},
      {{-5, 5, 0}, {-1, 5, 0}, 0, 1, true, false, {-5, 5, 0}, {-1, 5, 0}},
      {{1, 0, 0}, {1, 9, 0}, 0, 1, true, true, {1, 0, 0}, {1, 9, 0}},     // along the bound
      {{3, 3, 0}, {3, 3, 0}, 0, 1, true, false, {3, 3, 0}, {3, 3, 0}},    // no length
      {{5, 10, 0}, {5, 0, 0}, 1, 4, true, true, {5, 10, 0}, {5, 4, 0}},
  };
  for (const auto& c : cases) {
    float a[3] = {c.a[0], c.a[1], c.a[2]}, b[3] = {c.b[0], c.b[1], c.b[2]};
    EXPECT_EQ(ClipSegmentToBound(c.axis, a, b, c.bound, c.keepGreater), c.kept);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(a[i], c.a2[i], 1e-5f);
      EXPECT_NEAR(b[i], c.b2[i], 1e-5f);
    }
  }
}

// Points drawn by ClipLineToViewport into a cleared grey 100 x 40 view.
std::vector<unsigned char> DrawDotted(QTV_GLTestContext& gl, const float a[3], const float b[3]) {
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, gl.Width(), 0, gl.Height(), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.375f, 0.375f, 0.0f);
  glBegin(GL_POINTS);
  ClipLineToViewport(a, b, gl.Width(), gl.Height(), 255);
  glEnd();
  return gl.ReadRGBA(0, 0, gl.Width(), gl.Height());
}

TEST(ViewportLineClipping, DottedLinesAlternateAndStayInside) {
  QTV_GLTestContext gl(100, 40);
  ASSERT_TRUE(gl.IsCurrent());
  const float a[3] = {5, 10, 0}, b[3] = {5, 20, 0};
  std::vector<unsigned char> px = DrawDotted(gl, a, b);
  auto at = [&](int x, int y) { return px[(static_cast<size_t>(y) * 100 + x) * 4]; };
  int drawn = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (at(x, y) != 127 && at(x, y) != 128) {
        ++drawn;
        EXPECT_EQ(x, 5);
        EXPECT_TRUE(y >= 10 && y <= 20);
        EXPECT_TRUE(at(x, y) == 0 || at(x, y) == 255);
      }
  EXPECT_EQ(drawn, 11);
  for (int y = 10; y < 20; ++y) EXPECT_NE(at(5, y), at(5, y + 1)) << y;

  const float p[3] = {30, 30, 0};
  px = DrawDotted(gl, p, p);
  for (size_t i = 0; i < px.size(); i += 4) ASSERT_TRUE(px[i] == 127 || px[i] == 128);

  // Across the whole width: columns 1..98 only.
  const float l[3] = {-50, 5, 0}, r[3] = {200, 5, 0};
  px = DrawDotted(gl, l, r);
  EXPECT_TRUE(at(0, 5) == 127 || at(0, 5) == 128);
  EXPECT_TRUE(at(99, 5) == 127 || at(99, 5) == 128);
  EXPECT_TRUE(at(1, 5) == 0 || at(1, 5) == 255);
  EXPECT_TRUE(at(98, 5) == 0 || at(98, 5) == 255);
}

}  // namespace
