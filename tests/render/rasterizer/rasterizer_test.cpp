#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "maps/QTV_BlendRules.h"
#include "model/mesh/mesh_fixture.h"
#include "rasterizer/QTV_RasterizerTemplateC.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "render/render_support.h"
#include "renderer/QTV_RendererRasterizers.h"

namespace {

using CountRasterizer = QTV_RasterizerTemplateF<CountingShader, MapFilter_Closest_ClampB<1>, MapFilter_DoNothingB, float, 0x81>;
using StrictCountRasterizer =
    QTV_RasterizerTemplateF<CountingShader, MapFilter_DoNothingB, MapFilter_DoNothingB, float, 0x200081>;
using PaintCountRasterizer = QTV_PaintRasterizer<CountingShader, 0x52A3D9>;
using PaintCoverageRasterizer = QTV_PaintRasterizer<CoverageShader, 0x52A3D9>;
using RawCoverageRasterizer = QTV_PaintRasterizer<CoverageShader, 0x52A3DD>;
using WideCountRasterizer =
    QTV_RasterizerTemplateF<WideCountingShader, MapFilter_DoNothingB, MapFilter_DoNothingB, float, 0x81>;

template <class Rasterizer>
bool Draw(const QTV_RasterizeOptions& options) {
  Rasterizer rasterizer;
  return rasterizer.RasterizeTriangle(options);
}

class RasterizerTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureMathTables(); }
};

TEST_F(RasterizerTest, OptionAndShaderDefaults) {
  QTV_RasterizeOptions options;
  for (float intensity : options.vertexIntensity) EXPECT_EQ(intensity, 1.0f);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(options.channelSwitch[i], i == 13 ? 1 : 0) << i;
  EXPECT_EQ(options.texelIntensity, 255);
  for (uint8_t c : options.texelColour) EXPECT_EQ(c, 255);
  EXPECT_EQ(options.texelAlpha, 255);
  EXPECT_EQ(options.depthMap.biasMix, 1.0f);
  EXPECT_EQ(options.depthMap.depthStrength, 0.0f);
  EXPECT_EQ(options.lockTable, nullptr);

  QTV_OverdrawRasterizer rasterizer;
  EXPECT_EQ(rasterizer.opacityByte, 255);
  EXPECT_EQ(rasterizer.opacity, 1.0f);
  const struct {
    float opacity;
    uint8_t byte;
  } cases[] = {{0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {-1.0f, 0}, {0.0f, 0}};
  for (const auto& c : cases) {
    rasterizer.SetOpacity(c.opacity);
    EXPECT_EQ(rasterizer.opacity, c.opacity);
    EXPECT_EQ(rasterizer.opacityByte, c.byte) << c.opacity;
  }
}

// Triangles whose boxes, margin included, lie wholly off each side of a 16 x 16 buffer.
TEST_F(RasterizerTest, TriangleOffAnySideDrawsNothing) {
  const float offSide[][3][2] = {
      {{-10, 2}, {-4, 2}, {-7, 12}},   // left
      {{20, 2}, {30, 2}, {24, 12}},    // right
      {{2, 20}, {12, 20}, {6, 30}},    // above
      {{2, -12}, {12, -12}, {6, -4}},  // below
  };
  for (const auto& corners : offSide) {
    GuardedBuffer flagged(16, 16), paint(16, 16), grey(16, 16);
    EXPECT_FALSE(Draw<CountRasterizer>(TriangleOptions(corners, 16, 16, flagged.Pixels())));
    QTV_RasterizeOptions expanded = TriangleOptions(corners, 16, 16, paint.Pixels());
    expanded.expandEdges = 1;
    EXPECT_FALSE(Draw<PaintCountRasterizer>(expanded));
    const float c0[3] = {corners[0][0], corners[0][1], 0}, c1[3] = {corners[1][0], corners[1][1], 0},
                c2[3] = {corners[2][0], corners[2][1], 0};
    QTV_RasterizeGreyTriangle(c0, c1, c2, 16, 16, 16, grey.Pixels(), 1);
    for (GuardedBuffer* buffer : {&flagged, &paint, &grey}) {
      for (int i = 0; i < 256; ++i) ASSERT_EQ(buffer->Pixels()[i], 0);
      EXPECT_TRUE(buffer->GuardsIntact());
    }
  }
}

// Triangles that reach past every border, thin slivers with steep edges
// (wide span widening) and expanded edges: nothing lands outside the buffer.
TEST_F(RasterizerTest, NoInstanceWritesOutsideTheBuffer) {
  const float triangles[][3][2] = {
      {{-5, -5}, {25, -3}, {8, 30}},   {{-0.4f, 3}, {16.6f, 3.2f}, {8, 16.9f}}, {{0, 0}, {16, 0.01f}, {0, 0.02f}},
      {{15.99f, 0}, {15.99f, 16}, {15.5f, 8}}, {{0.2f, -40}, {0.3f, 60}, {0.25f, 8}},  {{-3, 15.7f}, {20, 15.9f}, {8, 15.95f}},
  };
  for (const auto& corners : triangles) {
    for (int expand = 0; expand < 2; ++expand) {
      GuardedBuffer a(16, 16), b(16, 16), c(16, 16), grey(16, 16);
      QTV_RasterizeOptions options = TriangleOptions(corners, 16, 16, a.Pixels());
      options.expandEdges = static_cast<uint8_t>(expand);
      Draw<CountRasterizer>(options);
      options.destPixels = options.sourcePixels = b.Pixels();
      std::vector<uint8_t> coverage(256, 0), mask(256, 255), alpha(256, 200), out(256 * 3), intensity(256);
      options.coverage = coverage.data();
      options.texelMask = mask.data();
      options.destAlpha = options.sourceAlpha = alpha.data();
      options.colourOut = out.data();
      options.colourOutStride = 3;
      options.coverageOut = intensity.data();
      Draw<PaintCountRasterizer>(options);
      options.destPixels = options.sourcePixels = c.Pixels();
      Draw<StrictCountRasterizer>(options);
      const float c0[3] = {corners[0][0], corners[0][1], 0}, c1[3] = {corners[1][0], corners[1][1], 0},
                  c2[3] = {corners[2][0], corners[2][1], 0};
      QTV_RasterizeGreyTriangle(c0, c1, c2, 16, 16, 16, grey.Pixels(), 1);
      for (GuardedBuffer* buffer : {&a, &b, &c, &grey}) EXPECT_TRUE(buffer->GuardsIntact());
    }
  }
}

// How far point (x, y) lies inside the triangle: the least distance to the
// three edge lines, negative outside (either winding).
double InsideBy(const float (&corners)[3][2], double x, double y) {
  double area = 0.0;
  for (int i = 0; i < 3; ++i) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % 3];
    area += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  if (area == 0.0) return -1.0;
  double least = 1e300;
  for (int i = 0; i < 3; ++i) {
    const double ax = corners[i][0], ay = corners[i][1];
    const double bx = corners[(i + 1) % 3][0], by = corners[(i + 1) % 3][1];
    const double length = std::hypot(bx - ax, by - ay);
    if (length == 0.0) return -1.0;
    const double d = ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / length * (area > 0 ? 1.0 : -1.0);
    least = std::min(least, d);
  }
  return least;
}

// The instances that share the flagged set-up, each drawing one triangle into
// a W x H buffer: the answer is whether texel (x, y) was shaded.
struct ShadedTexels {
  const char* name;
  std::vector<bool> (*draw)(const float (&corners)[3][2], int32_t w, int32_t h);
};
template <class Rasterizer>
std::vector<bool> DrawCounted(const float (&corners)[3][2], int32_t w, int32_t h) {
  GuardedBuffer buffer(w, h);
  Draw<Rasterizer>(TriangleOptions(corners, w, h, buffer.Pixels()));
  EXPECT_TRUE(buffer.GuardsIntact());
  std::vector<bool> shaded(static_cast<size_t>(w) * h);
  for (int32_t i = 0; i < w * h; ++i) shaded[i] = buffer.Pixels()[i] != 0;
  return shaded;
}
std::vector<bool> DrawOverdraw(const float (&corners)[3][2], int32_t w, int32_t h) {
  GuardedBuffer buffer(w, h);
  QTV_RasterizeOverdrawTriangle(TriangleOptions(corners, w, h, buffer.Pixels()));
  EXPECT_TRUE(buffer.GuardsIntact());
  std::vector<bool> shaded(static_cast<size_t>(w) * h);
  for (int32_t i = 0; i < w * h; ++i) shaded[i] = buffer.Pixels()[i] == 255;
  return shaded;
}
// The software renderer's plain routine: RGBA, the alpha byte is the coverage.
std::vector<bool> DrawRendered(const float (&corners)[3][2], int32_t w, int32_t h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  QTV_RasterizeOptions options = TriangleOptions(corners, w, h, rgba.data(), 4);
  QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(options);
  std::vector<bool> shaded(static_cast<size_t>(w) * h);
  for (int32_t i = 0; i < w * h; ++i) shaded[i] = rgba[i * 4 + 3] != 0;
  return shaded;
}
const ShadedTexels kFlaggedInstances[] = {
    {"0x81", &DrawCounted<CountRasterizer>},
    {"overdraw", &DrawOverdraw},
    {"paint 0x52A3D9", &DrawCounted<PaintCountRasterizer>},
    {"renderer", &DrawRendered},
};

// A triangle whose middle corner lies in a texel before the 0 border: the
// first line is walked with the edges after that corner. Each named texel's
// centre lies inside the triangle.
TEST_F(RasterizerTest, AMiddleCornerJustOutsideTheBufferLeavesNoTexelOfLineZeroOut) {
  const struct {
    const char* name;
    float corners[3][2];
    int32_t x, y;
  } cases[] = {
      {"software render", {{-8.5865f, -0.6808f}, {29.4907f, 37.5815f}, {5.4932f, -0.3020f}}, 5, 0},
      {"overdraw UV triangle", {{0.2265f, 5.4776f}, {0.1505f, 2.6998f}, {14.0117f, 14.9982f}}, 0, 5},
  };
  for (const auto& c : cases) {
    ASSERT_GT(InsideBy(c.corners, c.x + 0.5, c.y + 0.5), 0.1) << c.name;
    for (const ShadedTexels& instance : kFlaggedInstances) {
      const std::vector<bool> shaded = instance.draw(c.corners, 64, 64);
      EXPECT_TRUE(shaded[c.y * 64 + c.x]) << c.name << " through " << instance.name;
    }
  }
}

// Random triangles partly off a 16 x 16 buffer: every texel whose centre lies
// more than 1e-3 inside is shaded by each instance; the grey rasterizer,
// sampling at the integer corners, fills each point so far inside a
// counter-clockwise triangle.
TEST_F(RasterizerTest, EveryTexelWellInsideARandomTriangleIsShaded) {
  std::mt19937 random(20261217);
  std::uniform_real_distribution<float> coordinate(-12.0f, 28.0f);
  constexpr int32_t kSize = 16;
  int checked = 0;
  for (int t = 0; t < 3000; ++t) {
    float corners[3][2];
    for (auto& corner : corners) corner[0] = coordinate(random), corner[1] = coordinate(random);
    for (const ShadedTexels& instance : kFlaggedInstances) {
      const std::vector<bool> shaded = instance.draw(corners, kSize, kSize);
      for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
          if (InsideBy(corners, x + 0.5, y + 0.5) <= 1e-3) continue;
          ++checked;
          ASSERT_TRUE(shaded[y * kSize + x])
              << instance.name << " texel " << x << "," << y << " of (" << corners[0][0] << ", " << corners[0][1]
              << "), (" << corners[1][0] << ", " << corners[1][1] << "), (" << corners[2][0] << ", "
              << corners[2][1] << ")";
        }
    }
    // The grey rasterizer: counter-clockwise corners, points at integer coordinates.
    const double turn = (corners[1][0] - corners[0][0]) * (corners[2][1] - corners[0][1]) -
                        (corners[1][1] - corners[0][1]) * (corners[2][0] - corners[0][0]);
    if (turn < 0) std::swap(corners[1], corners[2]);
    GuardedBuffer grey(kSize, kSize);
    const float c0[3] = {corners[0][0], corners[0][1], 0}, c1[3] = {corners[1][0], corners[1][1], 0},
                c2[3] = {corners[2][0], corners[2][1], 0};
    QTV_RasterizeGreyTriangle(c0, c1, c2, kSize, kSize, kSize, grey.Pixels(), 1);
    ASSERT_TRUE(grey.GuardsIntact());
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x)
        if (InsideBy(corners, x, y) > 1e-3) {
          ASSERT_EQ(grey.At(x, y), 255) << "grey texel " << x << "," << y << " of triangle " << t; }
  }
  EXPECT_GT(checked, 10000);
}

TEST_F(RasterizerTest, TexelsOnASharedDiagonalBelongToBothOrWithStrictInteriorToNeither) {
  const float lower[3][2] = {{0, 0}, {8, 0}, {8, 8}};
  const float upper[3][2] = {{0, 0}, {8, 8}, {0, 8}};
  struct Case {
    const char* name;
    bool strict;
    int diagonal;
  } cases[] = {{"0x81", false, 2}, {"0x200081", true, 0}};
  for (const Case& c : cases) {
    GuardedBuffer buffer(8, 8);
    for (const auto* corners : {&lower, &upper}) {
      const QTV_RasterizeOptions options = TriangleOptions(*corners, 8, 8, buffer.Pixels());
      c.strict ? Draw<StrictCountRasterizer>(options) : Draw<CountRasterizer>(options);
    }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(buffer.At(x, y), x == y ? c.diagonal : 1) << c.name << " " << x << "," << y;
  }
  // The grey rasterizer samples texels at their integer corners; both
  // counter-clockwise halves fill the diagonal, a clockwise one draws nothing.
  GuardedBuffer grey(8, 8);
  const float a0[3] = {0, 0, 0}, a1[3] = {7, 0, 0}, a2[3] = {7, 7, 0}, b2[3] = {0, 7, 0};
  QTV_RasterizeGreyTriangle(a0, a1, a2, 8, 8, 8, grey.Pixels(), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(grey.At(x, y), x >= y ? 255 : 0) << x << "," << y;
  QTV_RasterizeGreyTriangle(a0, a2, b2, 8, 8, 8, grey.Pixels(), 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(grey.Pixels()[i], 255);
  GuardedBuffer clockwise(8, 8);
  QTV_RasterizeGreyTriangle(a0, a2, a1, 8, 8, 8, clockwise.Pixels(), 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(clockwise.Pixels()[i], 0);
}

// Records whether every weight it saw was finite.
class FiniteWeightShader : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t, uint8_t* dest, uint8_t*) {
    ++dest[0];
    for (float w : texelWeight)
      if (!std::isfinite(w)) ++nonFinite;
  }
  int nonFinite = 0;
};

TEST_F(RasterizerTest, DegenerateTrianglesUseBracketingWeights) {
  using Rasterizer =
      QTV_RasterizerTemplateF<FiniteWeightShader, MapFilter_DoNothingB, MapFilter_DoNothingB, float, 0x81>;
  struct Case {
    const char* name;
    float corners[3][2];
    int minimumShaded;
  } cases[] = {
      {"zero area", {{1, 1}, {5, 5}, {9, 9}}, 1},
      {"one point", {{4, 4}, {4, 4}, {4, 4}}, 1},
      {"huge", {{-1e6f, -1e6f}, {1e6f, -1e6f}, {0, 1e6f}}, 256},
  };
  for (const Case& c : cases) {
    GuardedBuffer buffer(16, 16);
    Rasterizer rasterizer;
    rasterizer.RasterizeTriangle(TriangleOptions(c.corners, 16, 16, buffer.Pixels()));
    EXPECT_EQ(rasterizer.nonFinite, 0) << c.name;
    int shaded = 0;
    for (int i = 0; i < 256; ++i) shaded += buffer.Pixels()[i];
    EXPECT_GE(shaded, c.minimumShaded) << c.name;
    EXPECT_TRUE(buffer.GuardsIntact()) << c.name;
  }
}

// The lock of texel (x, y) is slot (x + y) & 0x3FF of the shared table.
TEST_F(RasterizerTest, ATexelWaitsForItsHeldSlotAndEverySlotIsReleased) {
  // Texel (5, 3) is the last texel this triangle walks and the only one on slot 8.
  const float corners[3][2] = {{0, 0}, {6, 0}, {6, 4}};
  GuardedBuffer reference(16, 16);
  Draw<CountRasterizer>(TriangleOptions(corners, 16, 16, reference.Pixels()));
  ASSERT_EQ(reference.At(5, 3), 1);
  int total = 0;
  for (int i = 0; i < 256; ++i) total += reference.Pixels()[i];

  static QTV_TexelLock table[kTexelLockCount];
  for (auto& slot : table) slot.store(0);
  table[8].store(1);
  std::atomic<int> shaded{0};
  struct SignallingShader : public virtual QTV_Shader {
    void ShadeTexel(uint8_t, uint8_t* dest, uint8_t*) {
      ++dest[0];
      counter->fetch_add(1);
    }
    std::atomic<int>* counter = nullptr;
  };
  using Rasterizer =
      QTV_RasterizerTemplateF<SignallingShader, MapFilter_DoNothingB, MapFilter_DoNothingB, float, 0x81>;
  GuardedBuffer buffer(16, 16);
  QTV_RasterizeOptions options = TriangleOptions(corners, 16, 16, buffer.Pixels());
  options.lockTable = table;
  std::thread painter([&] {
    Rasterizer rasterizer;
    rasterizer.counter = &shaded;
    rasterizer.RasterizeTriangle(options);
  });
  while (shaded.load() < total - 1) std::this_thread::yield();
  std::this_thread::yield();
  EXPECT_EQ(buffer.At(5, 3), 0);
  EXPECT_EQ(shaded.load(), total - 1);
  table[8].store(0);
  painter.join();
  EXPECT_EQ(buffer.At(5, 3), 1);
  for (int i = 0; i < kTexelLockCount; ++i) ASSERT_EQ(table[i].load(), 0) << i;

  // Every call leaves every slot of a shared table free.
  QTV_RasterizeOptions paint = TriangleOptions(corners, 16, 16, buffer.Pixels());
  paint.lockTable = table;
  paint.expandEdges = 1;
  Draw<PaintCountRasterizer>(paint);
  for (int i = 0; i < kTexelLockCount; ++i) ASSERT_EQ(table[i].load(), 0) << i;
}

// Texels the walk passes over outside the triangle touch nothing and take no
// lock: with every slot held but those of the covered texels, the triangle
// still completes and draws what it draws alone.
TEST_F(RasterizerTest, TexelsLeftOutsideTakeNoLock) {
  const float corners[3][2] = {{0.3f, 0.2f}, {9.6f, 2.7f}, {2.2f, 7.4f}};
  GuardedBuffer reference(16, 16);
  Draw<CountRasterizer>(TriangleOptions(corners, 16, 16, reference.Pixels()));
  static QTV_TexelLock table[kTexelLockCount];
  for (auto& slot : table) slot.store(1);
  int covered = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (reference.At(x, y)) {
        table[(x + y) & (kTexelLockCount - 1)].store(0);
        ++covered;
      }
  ASSERT_GT(covered, 20);

  GuardedBuffer buffer(16, 16);
  QTV_RasterizeOptions options = TriangleOptions(corners, 16, 16, buffer.Pixels());
  options.lockTable = table;
  std::atomic<bool> done{false};
  std::thread painter([&] {
    Draw<CountRasterizer>(options);
    done.store(true);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done.load()) << "the walk waited for the slot of a texel it does not draw";
  for (auto& slot : table) slot.store(0);  // frees a painter that waits
  painter.join();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(buffer.Pixels()[i], reference.Pixels()[i]) << i;
}

// Spot's UV triangles counted into one map, by one thread and by eight that
// share a lock table, give the same count on every texel.
TEST_F(RasterizerTest, ThreadsSharingALockTableCountLikeOneThread) {
  const MeshData spot = ReadObj(TestDataPath("models/spot/spot_triangulated.obj"));
  ASSERT_FALSE(spot.uvs.empty());
  ASSERT_EQ(spot.polygonUVs.size(), spot.polygons.size());
  constexpr int32_t kSize = 256;
  std::vector<QTV_RasterizeOptions> triangles;
  for (const std::vector<int>& uvs : spot.polygonUVs) {
    for (size_t i = 2; i < uvs.size(); ++i) {
      const int corners[3] = {uvs[0], uvs[i - 1], uvs[i]};
      float positions[3][2];
      for (int k = 0; k < 3; ++k) {
        positions[k][0] = spot.uvs[corners[k]][0] * kSize;
        positions[k][1] = spot.uvs[corners[k]][1] * kSize;
      }
      triangles.push_back(TriangleOptions(positions, kSize, kSize, nullptr, 4));
    }
  }
  auto run = [&](int threads, QTV_TexelLock* locks) {
    std::vector<uint32_t> counts(kSize * kSize, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (size_t i = t; i < triangles.size(); i += threads) {
          QTV_RasterizeOptions options = triangles[i];
          options.destPixels = options.sourcePixels = reinterpret_cast<uint8_t*>(counts.data());
          options.lockTable = locks;
          Draw<WideCountRasterizer>(options);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    return counts;
  };
  static QTV_TexelLock table[kTexelLockCount];
  const std::vector<uint32_t> one = run(1, nullptr);
  const std::vector<uint32_t> eight = run(8, table);
  uint64_t sum = 0;
  for (uint32_t c : one) sum += c;
  EXPECT_GT(sum, static_cast<uint64_t>(kSize) * kSize / 4);
  EXPECT_TRUE(one == eight);
  for (int i = 0; i < kTexelLockCount; ++i) ASSERT_EQ(table[i].load(), 0) << i;
}

TEST_F(RasterizerTest, RepeatFilterWrapsNegativeCoordinates) {
  const struct {
    float t, wrapped;
  } wraps[] = {{-0.25f, 0.75f}, {0.25f, 0.25f}, {1.25f, 0.25f}, {-1.75f, 0.25f}, {0.0f, 0.0f}};
  for (const auto& w : wraps) EXPECT_FLOAT_EQ(MapFilter_Linear_RepeatB<1>::Wrap(w.t), w.wrapped) << w.t;

  // A 4 x 1 image sampled with its half-texel shift at -0.25: pixel 3 exactly.
  uint8_t pixels[4] = {10, 20, 30, 40};
  MapFilter_Linear_RepeatB<1> filter;
  filter.Setup({pixels, 4, 1});
  EXPECT_EQ(filter.SampleAlpha(-0.25f + 0.125f, 0.5f), 40);
  EXPECT_EQ(filter.SampleAlpha(0.125f, 0.5f), 10);
  // Halfway between pixel 3 and (wrapped) pixel 0.
  EXPECT_EQ(filter.SampleAlpha(1.0f, 0.5f), 25);
}

// An image of 4 x 2 texels of N bytes inside guard bytes; byte c of texel
// (x, y) is 10 * (y * 4 + x + 1) + c.
template <int N>
struct GuardedImage {
  GuardedImage() : bytes(4 * 2 * N + 2 * kGuard, 0xA5) {
    for (int t = 0; t < 8; ++t)
      for (int c = 0; c < N; ++c) bytes[kGuard + t * N + c] = static_cast<uint8_t>(10 * (t + 1) + c);
  }
  QTV_RasterImage Image() { return {bytes.data() + kGuard, 4, 2}; }
  static constexpr size_t kGuard = 64;
  std::vector<uint8_t> bytes;
};

// The first byte a filter answers at (u, v), and whether its other colour
// bytes (and the alpha of four channels) belong to the same texel.
template <class Filter, int N>
uint8_t SampleFirstByte(float u, float v, bool& sameTexel) {
  GuardedImage<N> image;
  Filter filter;
  filter.Setup(image.Image());
  sameTexel = true;
  if constexpr (Filter::kChannels >= 3) {
    uint8_t colour[3] = {0, 0, 0}, alpha = 0;
    filter.SampleColour(u, v, colour, &alpha);
    for (int c = 1; c < 3; ++c) sameTexel &= colour[c] == colour[0] + c;
    if constexpr (Filter::kChannels == 4) sameTexel &= alpha == colour[0] + 3;
    return colour[0];
  } else {
    return filter.SampleAlpha(u, v);
  }
}

// Every filter keeps any coordinate in its image: NaN counts as 0, the
// infinities and huge values wrap (to 0: from 2^23 on every float is whole)
// or clamp to the nearer border.
TEST_F(RasterizerTest, FiltersSampleTheirImageAtAnyCoordinate) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float t;
    bool high;  // a clamping filter reads the last texel, else the first
  } coordinates[] = {{nan, false}, {inf, true}, {-inf, false}, {1e20f, true}, {-1e20f, false}, {3e38f, true},
                     {-3e38f, false}, {8388608.0f, true}, {-8388609.0f, false}};
  for (const auto& c : coordinates) {
    // Both coordinates bad, and only u with v on row 1 (v = 0.75 reads row 1 in every filter).
    for (const bool onlyU : {false, true}) {
      const float v = onlyU ? 0.75f : c.t;
      const int row = onlyU ? 1 : (c.high ? 1 : 0);
      const uint8_t first = static_cast<uint8_t>(10 * (row * 4 + 1));
      const uint8_t last = static_cast<uint8_t>(10 * (row * 4 + 4));
      const uint8_t clamped = c.high ? last : first;
      const uint8_t wrapped = static_cast<uint8_t>(onlyU ? 50 : 10);  // texel (0, 1) or (0, 0)
      const struct {
        const char* name;
        uint8_t (*sample)(float, float, bool&);
        uint8_t expected;
      } filters[] = {
          {"Closest_ClampB<1>", &SampleFirstByte<MapFilter_Closest_ClampB<1>, 1>, clamped},
          {"Closest_ClampB<3>", &SampleFirstByte<MapFilter_Closest_ClampB<3>, 3>, clamped},
          {"Closest_ClampB<4>", &SampleFirstByte<MapFilter_Closest_ClampB<4>, 4>, clamped},
          {"Linear_RepeatB<1>", &SampleFirstByte<MapFilter_Linear_RepeatB<1>, 1>, wrapped},
          {"Linear_RepeatB<3>", &SampleFirstByte<MapFilter_Linear_RepeatB<3>, 3>, wrapped},
          {"Linear_RepeatB<4>", &SampleFirstByte<MapFilter_Linear_RepeatB<4>, 4>, wrapped},
          {"Alpha_Linear_Clamp", &SampleFirstByte<MapFilter_Alpha_Linear_Clamp_ZeroOutOfRangeB, 1>, clamped},
          {"DoNothingB", &SampleFirstByte<MapFilter_DoNothingB, 1>, 0},
      };
      for (const auto& f : filters) {
        bool sameTexel = false;
        EXPECT_EQ(f.sample(c.t, v, sameTexel), f.expected) << f.name << " at " << c.t << (onlyU ? ", 0.75" : "");
        EXPECT_TRUE(sameTexel) << f.name << " at " << c.t;
      }
    }
  }
  // A huge coordinate wraps exactly as its fractional part (0) does.
  for (const float t : {nan, inf, -inf, 1e20f, -1e20f, 3e38f, 16777216.0f, -8388608.0f})
    EXPECT_EQ(MapFilter_Linear_RepeatB<1>::Wrap(t), 0.0f) << t;
  EXPECT_FLOAT_EQ(MapFilter_Linear_RepeatB<1>::Wrap(8388607.5f), 0.5f);
  EXPECT_FLOAT_EQ(MapFilter_Linear_RepeatB<1>::Wrap(-8388607.5f), 0.5f);
}

// A corner that is not finite: no instance draws the triangle, and a paint
// instance skips one whose image coordinates are not finite either.
TEST_F(RasterizerTest, TrianglesWithACornerThatIsNotFiniteDrawNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float good[3][2] = {{1, 1}, {14, 2}, {3, 13}};
  const struct {
    const char* name;
    int corner, axis;  // the position coordinate made bad; -1: none
    float value;
    bool badColourCoord, badAlphaCoord;
    bool paintDraws, otherDraws;
  } cases[] = {
      {"x NaN", 0, 0, nan, false, false, false, false},     {"y +inf", 1, 1, inf, false, false, false, false},
      {"x -inf", 2, 0, -inf, false, false, false, false},   {"colour u NaN", -1, 0, 0, true, false, false, true},
      {"alpha v inf", -1, 0, 0, false, true, false, true},  {"all finite", -1, 0, 0, false, false, true, true},
  };
  uint8_t image[16 * 4];
  for (int i = 0; i < 64; ++i) image[i] = 200;
  for (const auto& c : cases) {
    float corners[3][2];
    std::copy(&good[0][0], &good[0][0] + 6, &corners[0][0]);
    if (c.corner >= 0) corners[c.corner][c.axis] = c.value;
    auto options = [&](uint8_t* pixels) {
      QTV_RasterizeOptions o = TriangleOptions(corners, 16, 16, pixels);
      o.colourImage = {image, 4, 4};
      o.alphaImage = {image, 4, 4};
      for (int i = 0; i < 3; ++i) {
        o.vertexColourCoord[i][0] = o.vertexColourCoord[i][1] = 0.25f * static_cast<float>(i);
        o.vertexAlphaCoord[i][0] = o.vertexAlphaCoord[i][1] = static_cast<float>(i);
      }
      if (c.badColourCoord) o.vertexColourCoord[1][0] = nan;
      if (c.badAlphaCoord) o.vertexAlphaCoord[2][1] = inf;
      return o;
    };
    auto drawn = [](GuardedBuffer& buffer) {
      EXPECT_TRUE(buffer.GuardsIntact());
      int n = 0;
      for (int i = 0; i < 256; ++i) n += buffer.Pixels()[i] != 0;
      return n > 0;
    };
    GuardedBuffer paint(16, 16), flagged(16, 16), grey(16, 16);
    EXPECT_EQ(Draw<PaintCountRasterizer>(options(paint.Pixels())), c.paintDraws) << c.name;
    EXPECT_EQ(drawn(paint), c.paintDraws) << c.name;
    Draw<CountRasterizer>(options(flagged.Pixels()));
    EXPECT_EQ(drawn(flagged), c.otherDraws) << c.name;
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(options(rgba.data()));
    EXPECT_EQ(std::count(rgba.begin(), rgba.end(), 0) != static_cast<long>(rgba.size()), c.otherDraws) << c.name;
    const float c0[3] = {corners[0][0], corners[0][1], 0}, c1[3] = {corners[1][0], corners[1][1], 0},
                c2[3] = {corners[2][0], corners[2][1], 0};
    QTV_RasterizeGreyTriangle(c0, c1, c2, 16, 16, 16, grey.Pixels(), 1);
    EXPECT_EQ(drawn(grey), c.otherDraws) << c.name;
  }
}

// The touch-up rules over an RGB map, as the effect shaders apply them:
// the rule's target mixed into the base by the texel's opacity byte.
template <void (*Rule)(const uint8_t*, const uint8_t*, uint8_t*)>
class BlendRuleShader : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t opacity, uint8_t* dest, uint8_t* source) {
    const uint8_t* base = source ? source : dest;
    uint8_t target[3];
    Rule(base, texelColour, target);
    QTV_BlendMix(base, target, opacity, dest);
  }
};
using MultiplyShader = BlendRuleShader<&QTV_BlendRule_Multiply>;
using ColourShader = BlendRuleShader<&QTV_BlendRule_Color>;
using NormalShader = BlendRuleShader<&QTV_BlendRule_Normal>;

// A stroke at full strength through a brush image of alpha 128: the plain
// paint routines (0x52A3D9) weigh the texel by that alpha; the adjustment
// effects (0x52A3DD, Multiply and Color among them) and the blur (0xD2A3D9)
// paint at the full weight and leave the alpha to their own rule.
TEST_F(RasterizerTest, OnlyThePlainPaintRoutinesWeighTheTexelByTheBrushImagesAlpha) {
  const uint8_t base[3] = {200, 100, 50};
  const uint8_t brush[4] = {100, 150, 220, 128};
  std::vector<uint8_t> image(4 * 4 * 4);
  for (size_t i = 0; i < image.size(); ++i) image[i] = brush[i % 4];
  const uint8_t halfWeight = QTV_PowerCurveTable[255 * 256 + qtv_raster::UnitToByte(QTV_ByteToUnitTable[128])];
  using Rule = void (*)(const uint8_t*, const uint8_t*, uint8_t*);
  const struct {
    const char* name;
    std::function<bool(const QTV_RasterizeOptions&)> draw;
    Rule rule;
    uint8_t opacity;
  } cases[] = {
      {"Multiply 0x52A3DD", Draw<QTV_PaintRasterizer<MultiplyShader, 0x52A3DD>>, &QTV_BlendRule_Multiply, 255},
      {"Color 0x52A3DD", Draw<QTV_PaintRasterizer<ColourShader, 0x52A3DD>>, &QTV_BlendRule_Color, 255},
      {"Multiply 0xD2A3D9", Draw<QTV_PaintRasterizer<MultiplyShader, 0xD2A3D9>>, &QTV_BlendRule_Multiply, 255},
      {"Normal 0x52A3D9", Draw<QTV_PaintRasterizer<NormalShader, 0x52A3D9>>, &QTV_BlendRule_Normal, halfWeight},
      {"Multiply 0x52A3D9", Draw<QTV_PaintRasterizer<MultiplyShader, 0x52A3D9>>, &QTV_BlendRule_Multiply,
       halfWeight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> map(16 * 16 * 3);
    for (size_t i = 0; i < map.size(); ++i) map[i] = base[i % 3];
    const float corners[3][2] = {{-16, -16}, {48, -16}, {-16, 48}};
    QTV_RasterizeOptions options = TriangleOptions(corners, 16, 16, map.data(), 3);
    options.colourImage = {image.data(), 4, 4};
    for (int i = 0; i < 3; ++i) {
      options.vertexColourCoord[i][0] = corners[i][0] / 16.0f;
      options.vertexColourCoord[i][1] = corners[i][1] / 16.0f;
    }
    EXPECT_TRUE(c.draw(options));
    uint8_t target[3], expected[3];
    c.rule(base, brush, target);
    QTV_BlendMix(base, target, c.opacity, expected);
    for (int texel : {0, 7 * 16 + 9, 255})
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(map[texel * 3 + ch], expected[ch]) << "texel " << texel << " channel " << ch;
  }
  EXPECT_LT(halfWeight, 130);
  EXPECT_GT(halfWeight, 125);
}

TEST_F(RasterizerTest, AlphaFilterClampsAtTheLastTexel) {
  uint8_t pixels[4 * 2] = {0, 50, 100, 200, 0, 50, 100, 200};
  MapFilter_Alpha_Linear_Clamp_ZeroOutOfRangeB filter;
  filter.Setup({pixels, 4, 2});
  const struct {
    float u;
    uint8_t value;
  } cases[] = {{2.0f, 200}, {0.99f, 200}, {-1.0f, 0}, {0.125f, 0}, {0.5f, 75}};
  for (const auto& c : cases) EXPECT_EQ(filter.SampleAlpha(c.u, 0.25f), c.value) << c.u;
}

// One triangle covering a 16 x 16 map with corner alpha `alpha`.
QTV_RasterizeOptions CoveringOptions(uint8_t* pixels, float alpha) {
  const float corners[3][2] = {{-16, -16}, {48, -16}, {-16, 48}};
  QTV_RasterizeOptions options = TriangleOptions(corners, 16, 16, pixels);
  for (int i = 0; i < 3; ++i) {
    options.vertexColour[i][3] = alpha;
    options.vertexAlphaCoord[i][0] = corners[i][0] / 16.0f;
    options.vertexAlphaCoord[i][1] = corners[i][1] / 16.0f;
    options.vertexAlphaCoord[i][2] = 0.5f;
  }
  return options;
}

TEST_F(RasterizerTest, CoverageCurveFollowsTheSourceAlpha) {
  const uint8_t half = 127;  // trunc(0.5 * 255)
  struct Case {
    const char* name;
    int sourceAlpha;  // -1: no destination alpha
    uint8_t expected;
  } cases[] = {
      {"source alpha 100", 100, QTV_PowerCurveTable[100 * 256 + half]},
      {"source alpha 0", 0, QTV_PowerCurveTable[0 * 256 + half]},
      {"no destination alpha", -1, half},
  };
  for (const Case& c : cases) {
    GuardedBuffer buffer(16, 16);
    QTV_RasterizeOptions options = CoveringOptions(buffer.Pixels(), 0.5f);
    std::vector<uint8_t> alpha(256, static_cast<uint8_t>(c.sourceAlpha < 0 ? 0 : c.sourceAlpha));
    if (c.sourceAlpha >= 0) options.destAlpha = alpha.data();
    Draw<PaintCoverageRasterizer>(options);
    EXPECT_EQ(buffer.At(7, 9), c.expected) << c.name;
    // Bit 0x4 set: the raw coverage byte.
    Draw<RawCoverageRasterizer>(options);
    EXPECT_EQ(buffer.At(7, 9), half) << c.name;
  }
  EXPECT_NE(QTV_PowerCurveTable[100 * 256 + half], half);
}

TEST_F(RasterizerTest, DepthMapWeighsTheTexelsAwayFromItsBorder) {
  std::vector<float> depth(16 * 16, 1.0f);
  // Four of the 25 samples around (8, 8) lie behind the texel's depth 0.5.
  for (int y : {6, 7})
    for (int x : {6, 7}) depth[y * 16 + x] = 0.0f;
  struct Case {
    float strength;
    int x, y;
    uint8_t expected;
  } cases[] = {
      {1.0f, 8, 8, 122},   // (4 x 0.12 - 0.5) x 1 + 0.5 = 0.48
      {0.0f, 8, 8, 127},   // strength 0: one half
      {0.0f, 2, 2, 127},   {0.0f, 13, 13, 127},
      {0.0f, 1, 8, 0},     {0.0f, 8, 1, 0},   {0.0f, 14, 8, 0}, {0.0f, 8, 15, 0}, {0.0f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GuardedBuffer buffer(16, 16);
    QTV_RasterizeOptions options = CoveringOptions(buffer.Pixels(), 1.0f);
    options.depthMap = {depth.data(), 16, 16, 1.0f, c.strength};
    Draw<RawCoverageRasterizer>(options);
    EXPECT_EQ(buffer.At(c.x, c.y), c.expected) << c.strength << " at " << c.x << "," << c.y;
  }
}

}  // namespace

namespace {

// A run of triangles on one rasterizer's own block draws what fresh copies of
// the block draw, and leaves the inputs as the caller set them (alpha-image
// coordinates not rescaled, corner alphas not clamped).
TEST_F(RasterizerTest, OwnBlockRunDrawsLikeCopiesAndKeepsTheInputs) {
  uint8_t alpha[16];
  for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(i * 17);
  const float corners[][3][2] = {{{1, 1}, {14, 2}, {3, 13}}, {{14, 2}, {15, 15}, {3, 13}}, {{0, 0}, {8, 0}, {0, 8}}};
  const float alphaCoord[3][3] = {{0, 0, 0.5f}, {4, 0, 0.5f}, {0, 4, 0.5f}};  // in alpha-image pixels
  const float cornerAlpha[3] = {1.5f, 0.5f, 0.8f};
  auto setTriangle = [&](QTV_RasterizeOptions& options, int t) {
    for (int i = 0; i < 3; ++i) {
      options.vertexPosition[i][0] = corners[t][i][0];
      options.vertexPosition[i][1] = corners[t][i][1];
      for (int k = 0; k < 3; ++k) options.vertexAlphaCoord[i][k] = alphaCoord[i][k];
      options.vertexColour[i][3] = cornerAlpha[i];
    }
  };
  GuardedBuffer copies(16, 16), own(16, 16);
  QTV_RasterizeOptions shared = TriangleOptions(corners[0], 16, 16, copies.Pixels());
  shared.alphaImage = {alpha, 4, 4};
  for (int t = 0; t < 3; ++t) {
    QTV_RasterizeOptions options = shared;
    setTriangle(options, t);
    Draw<PaintCoverageRasterizer>(options);
  }
  PaintCoverageRasterizer rasterizer;
  static_cast<QTV_RasterizeOptions&>(rasterizer) = shared;
  rasterizer.destPixels = rasterizer.sourcePixels = own.Pixels();
  for (int t = 0; t < 3; ++t) {
    setTriangle(rasterizer, t);
    rasterizer.RasterizeOwnTriangle();
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(rasterizer.vertexAlphaCoord[i][k], alphaCoord[i][k]) << t;
      EXPECT_EQ(rasterizer.vertexColour[i][3], cornerAlpha[i]) << t;
    }
  }
  int32_t shaded = 0;
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(own.Pixels()[i], copies.Pixels()[i]) << i;
    shaded += copies.Pixels()[i] != 0;
  }
  EXPECT_GT(shaded, 100);
  EXPECT_TRUE(own.GuardsIntact());
}

}  // namespace

namespace {

// Writes what a paint shader can see of a texel: the weight, the opacity
// byte A, the coverage buffer's byte and, into the alpha plane, a mix of the
// source alpha and the weight.
class TexelStateShader : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t coverage, uint8_t* dest, uint8_t*) {
    dest[0] = coverage;
    dest[1] = texelOpacity;
    dest[2] = coverageAt ? static_cast<uint8_t>(*coverageAt + 1) : 0;
    *destAlphaAt = static_cast<uint8_t>(*sourceAlphaAt ^ coverage);
  }
};

// Paints `triangles` with the options `base` (alpha planes, coverage buffer
// and alpha image as the case sets them) into a fresh 3-byte map and its
// alpha plane; `everyStep` adds inputs that change no texel (a texel mask of
// 255 everywhere, a colour output) but make the rasterizer take each
// optional step. Answers the map's bytes followed by the plane's.
template <class Rasterizer>
std::vector<uint8_t> PaintWithState(const std::vector<std::array<float, 6>>& triangles, bool alphaPlanes,
                                    bool coverageBuffer, bool alphaImage, bool everyStep) {
  constexpr int32_t kSide = 48;
  std::vector<uint8_t> map(kSide * kSide * 3, 0), plane(kSide * kSide), sourcePlane(kSide * kSide);
  std::vector<uint8_t> coverage(kSide * kSide), image(16 * 16), mask(kSide * kSide, 255), colourOut(kSide * kSide * 3);
  for (int32_t i = 0; i < kSide * kSide; ++i) {
    sourcePlane[i] = static_cast<uint8_t>(i * 37);
    plane[i] = static_cast<uint8_t>(i * 11);
    coverage[i] = i % 7 == 0 ? 0xFF : static_cast<uint8_t>(i * 5);
  }
  for (int32_t i = 0; i < 16 * 16; ++i) image[i] = static_cast<uint8_t>(i * 29 + 3);
  for (const auto& t : triangles) {
    QTV_RasterizeOptions o;
    for (int c = 0; c < 3; ++c) {
      o.vertexPosition[c][0] = t[2 * c];
      o.vertexPosition[c][1] = t[2 * c + 1];
      o.vertexPosition[c][2] = 1.0f;
      o.vertexAlphaCoord[c][0] = t[2 * c] / 3.0f;
      o.vertexAlphaCoord[c][1] = t[2 * c + 1] / 3.0f;
      o.vertexAlphaCoord[c][2] = 0.25f * static_cast<float>(c);
      o.vertexColourCoord[c][0] = t[2 * c] / kSide;
      o.vertexColourCoord[c][1] = t[2 * c + 1] / kSide;
      o.vertexColour[c][0] = 0.25f, o.vertexColour[c][1] = 0.5f, o.vertexColour[c][2] = 0.75f;
      o.vertexColour[c][3] = 0.3f + 0.35f * static_cast<float>(c);
    }
    o.width = o.stride = o.height = kSide;
    o.bytesPerPixel = 3;
    o.destPixels = o.sourcePixels = map.data();
    if (alphaPlanes) {
      o.destAlpha = plane.data();
      o.sourceAlpha = sourcePlane.data();
    }
    if (coverageBuffer) o.coverage = coverage.data();
    if (alphaImage) o.alphaImage = {image.data(), 16, 16};
    if (everyStep) {
      o.texelMask = mask.data();
      o.colourOut = colourOut.data();
      o.colourOutStride = 3;
    }
    Rasterizer rasterizer;
    rasterizer.RasterizeTriangle(o);
  }
  map.insert(map.end(), plane.begin(), plane.end());
  return map;
}

// The common painting case (at most the alpha planes, the coverage buffer
// and an alpha image) is walked without testing the other optional steps:
// every texel comes out as it does when each step is taken.
TEST_F(RasterizerTest, PlainPaintTrianglesPaintAsWithEveryStepTaken) {
  std::mt19937 random(45);
  std::uniform_real_distribution<float> corner(-6.0f, 54.0f);
  std::vector<std::array<float, 6>> triangles;
  for (int i = 0; i < 40; ++i) {
    std::array<float, 6> t;
    for (float& v : t) v = corner(random);
    triangles.push_back(t);
  }
  // A fan with shared edges and a sliver.
  triangles.push_back({4.2f, 4.7f, 40.1f, 6.3f, 22.5f, 41.9f});
  triangles.push_back({4.2f, 4.7f, 22.5f, 41.9f, 2.0f, 30.0f});
  triangles.push_back({1.0f, 1.0f, 47.0f, 2.0f, 24.0f, 1.5f});
  using Weighted = QTV_PaintRasterizer<TexelStateShader, 0x52A3D9>;
  using Raw = QTV_PaintRasterizer<TexelStateShader, 0x52A3DD>;
  using SquareRooted = QTV_PaintRasterizer<TexelStateShader, 0xD2A3D9>;
  for (int inputs = 0; inputs < 8; ++inputs) {
    const bool planes = inputs & 1, coverage = inputs & 2, image = inputs & 4;
    const std::string name = std::string(planes ? "planes " : "") + (coverage ? "coverage " : "") + (image ? "image" : "");
    std::vector<uint8_t> plain = PaintWithState<Weighted>(triangles, planes, coverage, image, false);
    EXPECT_EQ(plain, PaintWithState<Weighted>(triangles, planes, coverage, image, true)) << "curved: " << name;
    plain = PaintWithState<Raw>(triangles, planes, coverage, image, false);
    EXPECT_EQ(plain, PaintWithState<Raw>(triangles, planes, coverage, image, true)) << "raw: " << name;
    plain = PaintWithState<SquareRooted>(triangles, planes, coverage, image, false);
    EXPECT_EQ(plain, PaintWithState<SquareRooted>(triangles, planes, coverage, image, true)) << "rooted: " << name;
    // The triangles painted something that the inputs shaped.
    EXPECT_NE(std::count(plain.begin(), plain.end(), uint8_t{0}), static_cast<std::ptrdiff_t>(plain.size())) << name;
  }
}

}  // namespace
