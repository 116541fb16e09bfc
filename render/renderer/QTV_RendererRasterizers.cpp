// The renderer's instances of the flagged rasterizer template: the shaders
// that write the render buffers' RGBA pixels, the clamped bilinear sampler and
// the adaptor that reads a texture by its own depth.
#include "renderer/QTV_RendererRasterizers.h"

#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/QTV_Math.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "rasterizer/QTV_MapFilters.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "renderer/QTV_RendererShared.h"

namespace {

// The flag sets of the renderer's instances: lit (0x115C9) and unlit (0x105C9).
constexpr uint32_t kLitFlags = 0x115C9;
constexpr uint32_t kUnlitFlags = 0x105C9;

inline const uint8_t* ByteProducts() { return QTV_DivideBy255Table + kDivideBy255TableOffset; }

// Writes the lit colour and the alpha byte over the target pixel.
class QTV_Shader_RGBA_Replace : public virtual QTV_Shader {
 public:
  static constexpr bool kReadsTexelPlace = false;
  void ShadeTexel(uint8_t alpha, uint8_t* dest, uint8_t* /*source*/) {
    const uint8_t* product = ByteProducts();
    // The light and the colour are read before any byte is written: a byte
    // written through dest could be any of them, so that each read after a
    // write would go through the block's place again.
    const int32_t light = texelIntensity;
    const int32_t red = texelColour[0], green = texelColour[1], blue = texelColour[2];
    const uint8_t r = product[light * red], g = product[light * green], b = product[light * blue];
    dest[0] = r;
    dest[1] = g;
    dest[2] = b;
    dest[3] = alpha;
  }
};

// As the replace shader, over a lit checker of 4 x 4 texels of the picture in
// the two background colours: the picture's alpha blends it over the checker.
class QTV_Shader_RGBA_BakeInGrid : public virtual QTV_Shader {
 public:
  QTV_Shader_RGBA_BakeInGrid() {
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->GetCheckerColorsRGB8(checker1_, checker2_);
  }
  void ShadeTexel(uint8_t alpha, uint8_t* dest, uint8_t* /*source*/) {
    const uint8_t* product = ByteProducts();
    const int32_t light = texelIntensity;
    const int32_t qx = qtv_raster::Trunc(colourTexelX) >> 2;
    const int32_t qy = qtv_raster::Trunc(colourTexelY) >> 2;
    const uint8_t* checker = ((qx + qy) & 1) ? checker1_ : checker2_;
    for (int i = 0; i < 3; ++i) {
      const int32_t c = product[light * texelColour[i]];
      const int32_t k = product[light * checker[i]];
      dest[i] = static_cast<uint8_t>(k + product[alpha * (c - k)]);
    }
    dest[3] = alpha;
  }

 private:
  uint8_t checker1_[3] = {0, 0, 0};
  uint8_t checker2_[3] = {0, 0, 0};
};

// Bilinear, the sample position half a texel down and left, kept within the map.
template <int N>
struct MapFilter_Linear_ClampB : QTV_MapFilterSetup {
  static constexpr int kChannels = N;
  void Sample(float u, float v, float out[N]) const {
    float x = (u - halfTexelU) * widthF;
    float y = (v - halfTexelV) * heightF;
    const float maxX = static_cast<float>(lastX), maxY = static_cast<float>(lastY);
    x = x > maxX ? maxX : x;
    x = x >= 0.0f ? x : 0.0f;
    y = y > maxY ? maxY : y;
    y = y >= 0.0f ? y : 0.0f;
    const int32_t i = static_cast<int32_t>(x), j = static_cast<int32_t>(y);
    const float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
    const int32_t i1 = i == lastX ? i : i + 1;
    const int32_t j1 = j == lastY ? j : j + 1;
    const uint8_t* r0 = pixels + static_cast<int64_t>(j) * width * N;
    const uint8_t* r1 = pixels + static_cast<int64_t>(j1) * width * N;
    for (int c = 0; c < N; ++c)
      out[c] = (r1[i * N + c] * (1.0f - fx) + r1[i1 * N + c] * fx) * fy +
               (r0[i * N + c] * (1.0f - fx) + r0[i1 * N + c] * fx) * (1.0f - fy);
  }
  void SampleColour(float u, float v, uint8_t* colour, uint8_t* alpha) const {
    float s[N];
    Sample(u, v, s);
    for (int c = 0; c < (N < 3 ? N : 3); ++c) colour[c] = static_cast<uint8_t>(static_cast<int32_t>(s[c]));
    if constexpr (N == 4) *alpha = static_cast<uint8_t>(static_cast<int32_t>(s[3]));
  }
  uint8_t SampleAlpha(float u, float v) const {
    float s[N];
    Sample(u, v, s);
    return static_cast<uint8_t>(static_cast<int32_t>(s[0]));
  }
};

// A colour filter reading N bytes a texel and answering R, G, B: grey is
// spread over the three, a fourth byte is not read as alpha.
template <template <int> class Filter, int N>
struct TextureSampler : Filter<N> {
  static constexpr int kChannels = 3;
  void SampleColour(float u, float v, uint8_t* colour, uint8_t* /*alpha*/) const {
    uint8_t sample[3] = {0, 0, 0};
    uint8_t ignored = 0;
    Filter<N>::SampleColour(u, v, sample, &ignored);
    Spread(sample, colour);
  }
  // SampleColour for coordinates that land on the pixel at p (a nearest-pixel filter).
  void ColourOfPixel(const uint8_t* p, uint8_t* colour, uint8_t* /*alpha*/) const {
    uint8_t sample[3] = {0, 0, 0};
    uint8_t ignored = 0;
    Filter<N>::ColourOfPixel(p, sample, &ignored);
    Spread(sample, colour);
  }

 private:
  static void Spread(const uint8_t sample[3], uint8_t* colour) {
    if constexpr (N == 1) {
      colour[0] = colour[1] = colour[2] = sample[0];
    } else {
      colour[0] = sample[0];
      colour[1] = sample[1];
      colour[2] = sample[2];
    }
  }
};

// The visualizer's colour filter over the map's size.
struct ResolutionSampler : QTV_MapFilterSetup {
  static constexpr int kChannels = 3;
  void SampleColour(float u, float v, uint8_t* colour, uint8_t* /*alpha*/) const {
    MapFilter_ResolutionVisualizer::Sample(colour, pixels, width, height, u, v);
  }
  uint8_t SampleAlpha(float, float) const { return 255; }
};

template <class Rasterizer>
void Draw(const QTV_RasterizeOptions& options) {
  Rasterizer rasterizer;
  rasterizer.RasterizeTriangle(options);
}

// The routine of a colour filter for the texture's depth; a depth other than
// 1, 3 or 4 draws the corner colour.
template <template <int> class Colour, class Alpha, class Shader, uint32_t Flags>
void DrawByDepth(const QTV_RasterizeOptions& options, int32_t depth) {
  switch (depth) {
    case 1:
      Draw<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 1>, Alpha, float, Flags>>(options);
      return;
    case 3:
      Draw<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 3>, Alpha, float, Flags>>(options);
      return;
    case 4:
      Draw<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 4>, Alpha, float, Flags>>(options);
      return;
    default: {
      QTV_RasterizeOptions plain = options;
      plain.colourImage = {};
      Draw<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 3>, Alpha, float, Flags>>(plain);
    }
  }
}

template <class Rasterizer>
class RunOf final : public QTV_TriangleRun {
 public:
  explicit RunOf(const QTV_RasterizeOptions& block) { static_cast<QTV_RasterizeOptions&>(rasterizer_) = block; }
  // A block the caller may change: prepared again before the next DrawCorners.
  QTV_RasterizeOptions& Options() override {
    prepared_ = false;
    return rasterizer_;
  }
  // The plain route first; any other triangle the whole walk.
  void Draw() override {
    prepared_ = false;
    if (rasterizer_.RasterizePlainOwnTriangle() < 0) rasterizer_.RasterizeOwnTriangle();
  }
  void DrawCorners(const QTV_PlainCorners& corners) override {
    if (!prepared_) {
      rasterizer_.PreparePlainCorners();
      prepared_ = true;
    }
    if (rasterizer_.RasterizePlainCorners(corners) >= 0) return;
    DrawThroughBlock(corners);
  }
  void DrawCornersBatch(const QTV_PlainCorners* const* corners, int32_t count) override {
    int32_t done = 0;
    while (done < count) {
      if (!prepared_) {
        rasterizer_.PreparePlainCorners();
        prepared_ = true;
      }
      done += rasterizer_.RasterizePlainCornersBatch(corners + done, count - done);
      if (done < count) DrawThroughBlock(*corners[done++]);
    }
  }

 private:
  // Another kind of triangle: through the block, its corners put back after.
  void DrawThroughBlock(const QTV_PlainCorners& corners) {
    QTV_RasterizeOptions& o = rasterizer_;
    float position[3][3], uv[3][2], light[3];
    for (int i = 0; i < 3; ++i) {
      for (int c = 0; c < 3; ++c) position[i][c] = o.vertexPosition[i][c], o.vertexPosition[i][c] = corners.position[i][c];
      for (int c = 0; c < 2; ++c) uv[i][c] = o.vertexColourCoord[i][c], o.vertexColourCoord[i][c] = corners.uv[i][c];
      light[i] = o.vertexIntensity[i], o.vertexIntensity[i] = corners.light[i];
    }
    Draw();
    for (int i = 0; i < 3; ++i) {
      for (int c = 0; c < 3; ++c) o.vertexPosition[i][c] = position[i][c];
      for (int c = 0; c < 2; ++c) o.vertexColourCoord[i][c] = uv[i][c];
      o.vertexIntensity[i] = light[i];
    }
  }

  Rasterizer rasterizer_;
  bool prepared_ = false;  // PreparePlainCorners taken on the block as it stands
};

// The run DrawByDepth's routine for the depth would draw with.
template <template <int> class Colour, class Alpha, class Shader, uint32_t Flags>
std::unique_ptr<QTV_TriangleRun> RunByDepth(const QTV_RasterizeOptions& options, int32_t depth) {
  switch (depth) {
    case 1:
      return std::make_unique<RunOf<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 1>, Alpha, float, Flags>>>(options);
    case 3:
      return std::make_unique<RunOf<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 3>, Alpha, float, Flags>>>(options);
    case 4:
      return std::make_unique<RunOf<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 4>, Alpha, float, Flags>>>(options);
    default: {
      QTV_RasterizeOptions plain = options;
      plain.colourImage = {};
      return std::make_unique<RunOf<QTV_RasterizerTemplateF<Shader, TextureSampler<Colour, 3>, Alpha, float, Flags>>>(plain);
    }
  }
}

}  // namespace

std::unique_ptr<QTV_TriangleRun> QTV_MakeTriangleRun(QTV_FlatTextureRoutine routine, const QTV_RasterizeOptions& options,
                                                     int32_t textureBytesPerPixel) {
  if (routine == &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map)
    return RunByDepth<MapFilter_Linear_ClampB, MapFilter_Linear_ClampB<1>, QTV_Shader_RGBA_Replace, kLitFlags>(
        options, textureBytesPerPixel);
  if (routine == &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter)
    return RunByDepth<MapFilter_Closest_ClampB, MapFilter_Closest_ClampB<1>, QTV_Shader_RGBA_Replace, kLitFlags>(
        options, textureBytesPerPixel);
  if (routine == &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap) {
    QTV_RasterizeOptions plain = options;
    plain.colourImage = {};
    plain.alphaImage = {};
    return std::make_unique<RunOf<QTV_RasterizerTemplateF<QTV_Shader_RGBA_Replace, MapFilter_DoNothingB,
                                                          MapFilter_DoNothingB, float, kLitFlags>>>(plain);
  }
  if (routine == &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic) {
    QTV_RasterizeOptions screenMapped = options;
    screenMapped.alphaImage = {};
    return RunByDepth<MapFilter_Linear_RepeatB, MapFilter_DoNothingB, QTV_Shader_RGBA_Replace, kLitFlags>(
        screenMapped, textureBytesPerPixel);
  }
  return nullptr;
}

void MapFilter_ResolutionVisualizer::Sample(uint8_t out[3], const uint8_t* /*pixels*/, int32_t width, int32_t height,
                                            float u, float v) {
  if (width < 1 || height < 1) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  int32_t x = qtv_raster::Trunc(u * w), y = qtv_raster::Trunc(v * h);
  x = x < 0 ? 0 : (x > width - 1 ? width - 1 : x);
  y = y < 0 ? 0 : (y > height - 1 ? height - 1 : y);
  float r = static_cast<float>(width - x - 1) / w;
  float g = static_cast<float>(x) / w;
  float b = static_cast<float>(y) / h;
  float factor = 1.0f;
  if (x % 64 == 0 || y % 64 == 0) factor = 0.5f;
  const int32_t cell = (x / 8 + y / 8) % 2;
  const int32_t texel = (x + y) % 2;
  // Texels darken where their parity matches the cell's; odd cells darken once more.
  if (texel == cell) factor *= 0.8f;
  if (cell == 1) factor *= 0.8f;
  r *= factor;
  g *= factor;
  b *= factor;
  out[0] = static_cast<uint8_t>(static_cast<int32_t>(r * 255.0f));
  out[1] = static_cast<uint8_t>(static_cast<int32_t>(g * 255.0f));
  out[2] = static_cast<uint8_t>(static_cast<int32_t>(b * 255.0f));
}

void QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map(const QTV_RasterizeOptions& options,
                                                       int32_t textureBytesPerPixel) {
  QTV_TRACE("QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map", 5);
  DrawByDepth<MapFilter_Linear_ClampB, MapFilter_Linear_ClampB<1>, QTV_Shader_RGBA_Replace, kLitFlags>(
      options, textureBytesPerPixel);
}

void QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(const QTV_RasterizeOptions& options,
                                                         int32_t /*textureBytesPerPixel*/) {
  QTV_TRACE("QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap", 5);
  QTV_RasterizeOptions plain = options;
  plain.colourImage = {};
  plain.alphaImage = {};
  Draw<QTV_RasterizerTemplateF<QTV_Shader_RGBA_Replace, MapFilter_DoNothingB, MapFilter_DoNothingB, float,
                               kLitFlags>>(plain);
}

void QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter(const QTV_RasterizeOptions& options,
                                                                int32_t textureBytesPerPixel) {
  QTV_TRACE("QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter", 5);
  DrawByDepth<MapFilter_Closest_ClampB, MapFilter_Closest_ClampB<1>, QTV_Shader_RGBA_Replace, kLitFlags>(
      options, textureBytesPerPixel);
}

void QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic(const QTV_RasterizeOptions& options,
                                                          int32_t textureBytesPerPixel) {
  QTV_TRACE("QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic", 5);
  QTV_RasterizeOptions screenMapped = options;
  screenMapped.alphaImage = {};
  DrawByDepth<MapFilter_Linear_RepeatB, MapFilter_DoNothingB, QTV_Shader_RGBA_Replace, kLitFlags>(
      screenMapped, textureBytesPerPixel);
}

void QTV_RenderBrushTileTexture_RasterizeTriangle(const QTV_RasterizeOptions& options) {
  QTV_TRACE("QTV_RenderBrushTileTexture_RasterizeTriangle", 5);
  Draw<QTV_RasterizerTemplateF<QTV_Shader_RGBA_Replace, TextureSampler<MapFilter_Linear_RepeatB, 3>,
                               MapFilter_Linear_RepeatB<1>, float, kUnlitFlags>>(options);
}

void QTV_RenderBrushTileTexture_RasterizeTriangle_BakeInGrid(const QTV_RasterizeOptions& options) {
  QTV_TRACE("QTV_Renderer4_BrushTileView_B", 5);
  Draw<QTV_RasterizerTemplateF<QTV_Shader_RGBA_BakeInGrid, TextureSampler<MapFilter_Linear_RepeatB, 3>,
                               MapFilter_Linear_RepeatB<1>, float, kLitFlags>>(options);
}

void QTV_Renderer4_RasterizeTriangle_ResolutionVisualizer(const QTV_RasterizeOptions& options) {
  QTV_TRACE("QTV_ResolutionVisualizer_RasterizeTriangle", 5);
  QTV_RasterizeOptions coded = options;
  coded.alphaImage = {};
  Draw<QTV_RasterizerTemplateF<QTV_Shader_RGBA_Replace, ResolutionSampler, MapFilter_DoNothingB, float, kLitFlags>>(
      coded);
}

// QTV_MayCoverTexelCentre for a batch of triangles: the bounding boxes in
// four float lanes and the exact test's set-up in double lanes (four with
// AVX2, two without), each lane's arithmetic the scalar function's,
// operation for operation (IEEE addition, subtraction, multiplication and
// division give the same bits in a lane as in a scalar register, and the
// build contracts nothing into fused multiply-adds). The walk of the few
// centres of each small triangle stays scalar; a triangle outside the exact
// test's shapes takes the scalar function whole.
namespace {

// The exact test's walk of the centres from the first (firstX, firstY) to
// the last, the weights of corners 0 and 1 taken at the first and stepped:
// QTV_SmallTriangleHoldsTexelCentre's loop.
__attribute__((always_inline)) inline bool SmallTriangleWalkHoldsCentre(double firstX, double firstY, double lastX,
                                                                        double lastY, double rowW0, double rowW1,
                                                                        double stepX0, double stepY0, double stepX1,
                                                                        double stepY1) {
  constexpr double kLowestWeight = -0.02;
  for (double y = firstY; y <= lastY; y += 1.0, rowW0 += stepY0, rowW1 += stepY1) {
    double w0 = rowW0, w1 = rowW1;
    for (double x = firstX; x <= lastX; x += 1.0, w0 += stepX0, w1 += stepX1)
      if (w0 >= kLowestWeight && w1 >= kLowestWeight && 1.0 - w0 - w1 >= kLowestWeight) return true;
  }
  return false;
}

#if defined(__SSE2__)
// Four triangles' corners and boxes in float lanes: QTV_MayCoverTexelCentre's
// lo, hi, extent and margin, and which lanes are of the exact test's size.
struct CentreBoxes {
  __m128 x0, y0, x1, y1, x2, y2;
  __m128 loX, loY, hiX, hiY, extent, margin;
  int small;
  int kept;  // lanes whose signed area is not below the least area asked for
};

__attribute__((always_inline)) inline void CentreBoxesOf(const QTV_PlainCorners* const* lane, float leastArea,
                                                         CentreBoxes& b) {
  auto gather = [&](int corner, int axis) __attribute__((always_inline)) {
    return _mm_setr_ps(lane[0]->position[corner][axis], lane[1]->position[corner][axis],
                       lane[2]->position[corner][axis], lane[3]->position[corner][axis]);
  };
  b.x0 = gather(0, 0), b.y0 = gather(0, 1), b.x1 = gather(1, 0), b.y1 = gather(1, 1);
  b.x2 = gather(2, 0), b.y2 = gather(2, 1);
  // std::min and std::max of the three, as the scalar test takes them:
  // minps and maxps answer their second operand where the comparison fails.
  b.loX = _mm_min_ps(b.x2, _mm_min_ps(b.x1, b.x0)), b.hiX = _mm_max_ps(b.x2, _mm_max_ps(b.x1, b.x0));
  b.loY = _mm_min_ps(b.y2, _mm_min_ps(b.y1, b.y0)), b.hiY = _mm_max_ps(b.y2, _mm_max_ps(b.y1, b.y0));
  b.extent = _mm_max_ps(_mm_sub_ps(b.hiY, b.loY), _mm_sub_ps(b.hiX, b.loX));
  b.margin = _mm_add_ps(_mm_set1_ps(0.01f), _mm_mul_ps(_mm_set1_ps(0.001f), b.extent));
  b.small = _mm_movemask_ps(
      _mm_and_ps(_mm_cmpge_ps(b.extent, _mm_set1_ps(0.1f)), _mm_cmple_ps(b.extent, _mm_set1_ps(4.0f))));
  // QTV_SignedScreenArea, and the lanes where it is not below leastArea.
  const __m128 area = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(b.x1, b.x0), _mm_sub_ps(b.y2, b.y0)),
                                 _mm_mul_ps(_mm_sub_ps(b.y1, b.y0), _mm_sub_ps(b.x2, b.x0)));
  b.kept = _mm_movemask_ps(_mm_cmpnlt_ps(area, _mm_set1_ps(leastArea)));
}

// The exact test's starting values of up to eight triangles, lane k in entry k.
struct alignas(32) CentreWalks {
  double firstX[8], firstY[8], lastX[8], lastY[8], rowW0[8], rowW1[8];
  double stepX0[8], stepY0[8], stepX1[8], stepY1[8];
};

// The answers of the lanes (count of them) into held from bit `base` on:
// where `exact` has the lane, the walk's answer (`walkHeld` where the lane
// is in `walkKnown`, else the walk taken here), else the scalar test whole.
// The lanes the masks answer are answered at once, the others one by one.
__attribute__((always_inline)) inline void CentreAnswers(const QTV_PlainCorners* const* lane, int32_t count,
                                                         int kept, int exact, int walkKnown, int walkHeld,
                                                         const CentreWalks& w, int32_t base, uint32_t& held) {
  const int lanes = kept & ((1 << count) - 1);
  const int known = exact & walkKnown;
  uint32_t answers = static_cast<uint32_t>(lanes & known & walkHeld);
  for (int rest = lanes & ~known; rest != 0; rest &= rest - 1) {
    const int k = __builtin_ctz(static_cast<unsigned>(rest));
    const bool covers =
        (exact >> k) & 1
            ? SmallTriangleWalkHoldsCentre(w.firstX[k], w.firstY[k], w.lastX[k], w.lastY[k], w.rowW0[k], w.rowW1[k],
                                           w.stepX0[k], w.stepY0[k], w.stepX1[k], w.stepY1[k])
            : QTV_MayCoverTexelCentre(lane[k]->position);
    if (covers) answers |= 1u << k;
  }
  held |= answers << base;
}

}  // namespace

uint32_t QTV_MayCoverTexelCentresTwoLanes(const QTV_PlainCorners* const* corners, int32_t count, float leastArea) {
  uint32_t held = 0;
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d one = _mm_set1_pd(1.0);
  // Below 2^31 in size a double truncates to a 32-bit integer as it is.
  const __m128d convertible = _mm_set1_pd(2147483648.0);
  for (int32_t base = 0; base < count; base += 4) {
    const int32_t lanes = count - base < 4 ? count - base : 4;
    // A last group of fewer than four repeats its last triangle.
    const QTV_PlainCorners* padded[4];
    if (lanes < 4)
      for (int k = 0; k < 4; ++k) padded[k] = corners[base + (k < lanes ? k : lanes - 1)];
    const QTV_PlainCorners* const* const lane = lanes < 4 ? padded : corners + base;
    CentreBoxes b;
    CentreBoxesOf(lane, leastArea, b);
    // The lanes as doubles, two at a time.
    auto low = [](__m128 v) __attribute__((always_inline)) { return _mm_cvtps_pd(v); };
    auto high = [](__m128 v) __attribute__((always_inline)) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); };
    int exact = 0;  // lanes whose walk answers
    CentreWalks w;
    for (int part = 0; part < 2; ++part) {
      auto wide = [&](__m128 v) __attribute__((always_inline)) { return part ? high(v) : low(v); };
      const __m128d dx0 = wide(b.x0), dy0 = wide(b.y0), dx1 = wide(b.x1), dy1 = wide(b.y1);
      const __m128d dx2 = wide(b.x2), dy2 = wide(b.y2);
      const __m128d det = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(dx1, dx0), _mm_sub_pd(dy2, dy0)),
                                     _mm_mul_pd(_mm_sub_pd(dy1, dy0), _mm_sub_pd(dx2, dx0)));
      const __m128d e = wide(b.extent);
      const __m128d sound = _mm_cmpge_pd(_mm_and_pd(det, absMask), _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(0.01), e), e));
      const __m128d inverse = _mm_div_pd(one, det);
      const __m128d m = wide(b.margin);
      // The first centres: the ceiling of lo - margin - 0.5, plus 0.5.
      const __m128d startX = _mm_sub_pd(_mm_sub_pd(wide(b.loX), m), half);
      const __m128d startY = _mm_sub_pd(_mm_sub_pd(wide(b.loY), m), half);
      const __m128d inRange = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(startX, absMask), convertible),
                                         _mm_cmplt_pd(_mm_and_pd(startY, absMask), convertible));
      auto ceiling = [&](__m128d v) __attribute__((always_inline)) {
        const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
        const __m128d up = _mm_cmplt_pd(t, v);
        return _mm_or_pd(_mm_and_pd(up, _mm_add_pd(t, one)), _mm_andnot_pd(up, t));
      };
      const __m128d fx = _mm_add_pd(ceiling(startX), half), fy = _mm_add_pd(ceiling(startY), half);
      const int at = 2 * part;
      _mm_store_pd(w.firstX + at, fx);
      _mm_store_pd(w.firstY + at, fy);
      _mm_store_pd(w.lastX + at, _mm_add_pd(wide(b.hiX), m));
      _mm_store_pd(w.lastY + at, _mm_add_pd(wide(b.hiY), m));
      _mm_store_pd(w.stepX0 + at, _mm_mul_pd(_mm_sub_pd(dy1, dy2), inverse));
      _mm_store_pd(w.stepY0 + at, _mm_mul_pd(_mm_sub_pd(dx2, dx1), inverse));
      _mm_store_pd(w.stepX1 + at, _mm_mul_pd(_mm_sub_pd(dy2, dy0), inverse));
      _mm_store_pd(w.stepY1 + at, _mm_mul_pd(_mm_sub_pd(dx0, dx2), inverse));
      _mm_store_pd(w.rowW0 + at, _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_sub_pd(dx1, fx), _mm_sub_pd(dy2, fy)),
                                                       _mm_mul_pd(_mm_sub_pd(dy1, fy), _mm_sub_pd(dx2, fx))),
                                            inverse));
      _mm_store_pd(w.rowW1 + at, _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_sub_pd(dx2, fx), _mm_sub_pd(dy0, fy)),
                                                       _mm_mul_pd(_mm_sub_pd(dy2, fy), _mm_sub_pd(dx0, fx))),
                                            inverse));
      exact |= _mm_movemask_pd(_mm_and_pd(sound, inRange)) << at;
    }
    CentreAnswers(lane, lanes, b.kept, exact & b.small, 0, 0, w, base, held);
  }
  return held;
}

namespace {

// The same eight triangles at a time: their corners' first eight floats
// (x0 y0 z0 x1 y1 z1 x2 y2) read as rows and turned into columns, the boxes
// in eight float lanes, and the exact test's set-up of each four of them
// with their doubles in one AVX register. The ceiling is the rounding
// upward: for every value it is the scalar ceiling but for the sign of a
// zero result, which the 0.5 added after it takes away.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Four of eight float lanes (the low ones for part 0) as doubles.
__attribute__((target("avx2"), always_inline)) inline __m256d WideHalf(__m256 v, int part) {
  return _mm256_cvtps_pd(part ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v));
}
__attribute__((target("avx2"))) uint32_t TexelCentresAvx2(const QTV_PlainCorners* const* corners, int32_t count,
                                                          float leastArea) {
  using Lanes = qtv_raster::PlainLanes<8>;
  uint32_t held = 0;
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d lowest = _mm256_set1_pd(-0.02);
  for (int32_t base = 0; base < count; base += 8) {
    const int32_t lanes = count - base < 8 ? count - base : 8;
    // A last group of fewer than eight repeats its last triangle.
    const unsigned char* rows[8];
    if (lanes == 8) {
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) rows[k] = reinterpret_cast<const unsigned char*>(corners[base + k]->position);
    } else {
      for (int k = 0; k < 8; ++k)
        rows[k] = reinterpret_cast<const unsigned char*>(corners[base + (k < lanes ? k : lanes - 1)]->position);
    }
    Lanes::F column[8];
    Lanes::Columns(rows, 0, column);
    const __m256 x0 = reinterpret_cast<__m256>(column[0]), y0 = reinterpret_cast<__m256>(column[1]);
    const __m256 x1 = reinterpret_cast<__m256>(column[3]), y1 = reinterpret_cast<__m256>(column[4]);
    const __m256 x2 = reinterpret_cast<__m256>(column[6]), y2 = reinterpret_cast<__m256>(column[7]);
    // CentreBoxesOf's values, eight at a time.
    const __m256 loX = _mm256_min_ps(x2, _mm256_min_ps(x1, x0)), hiX = _mm256_max_ps(x2, _mm256_max_ps(x1, x0));
    const __m256 loY = _mm256_min_ps(y2, _mm256_min_ps(y1, y0)), hiY = _mm256_max_ps(y2, _mm256_max_ps(y1, y0));
    const __m256 extent = _mm256_max_ps(_mm256_sub_ps(hiY, loY), _mm256_sub_ps(hiX, loX));
    const __m256 margin = _mm256_add_ps(_mm256_set1_ps(0.01f), _mm256_mul_ps(_mm256_set1_ps(0.001f), extent));
    const int small = _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(extent, _mm256_set1_ps(0.1f), _CMP_GE_OQ),
                                                       _mm256_cmp_ps(extent, _mm256_set1_ps(4.0f), _CMP_LE_OQ)));
    const __m256 area = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(x1, x0), _mm256_sub_ps(y2, y0)),
                                      _mm256_mul_ps(_mm256_sub_ps(y1, y0), _mm256_sub_ps(x2, x0)));
    const int kept = _mm256_movemask_ps(_mm256_cmp_ps(area, _mm256_set1_ps(leastArea), _CMP_NLT_UQ));
    int exact = 0, walkKnown = 0, walkHeld = 0;
    // The walk's starting values only where some lane walks (most groups
    // of tiny triangles have none).
    const int walkable = kept & ((1 << lanes) - 1) & small;
    CentreWalks w;
#pragma GCC unroll 2
    for (int part = 0; part < 2; ++part) {
      const __m256d dx0 = WideHalf(x0, part), dy0 = WideHalf(y0, part), dx1 = WideHalf(x1, part), dy1 = WideHalf(y1, part), dx2 = WideHalf(x2, part), dy2 = WideHalf(y2, part);
      const __m256d det = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(dx1, dx0), _mm256_sub_pd(dy2, dy0)),
                                        _mm256_mul_pd(_mm256_sub_pd(dy1, dy0), _mm256_sub_pd(dx2, dx0)));
      const __m256d e = WideHalf(extent, part);
      const __m256d sound = _mm256_cmp_pd(_mm256_and_pd(det, absMask),
                                          _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.01), e), e), _CMP_GE_OQ);
      const __m256d inverse = _mm256_div_pd(one, det);
      const __m256d m = WideHalf(margin, part);
      const __m256d startX = _mm256_sub_pd(_mm256_sub_pd(WideHalf(loX, part), m), half);
      const __m256d startY = _mm256_sub_pd(_mm256_sub_pd(WideHalf(loY, part), m), half);
      const __m256d fx = _mm256_add_pd(_mm256_round_pd(startX, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), half);
      const __m256d fy = _mm256_add_pd(_mm256_round_pd(startY, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), half);
      const __m256d lastX = _mm256_add_pd(WideHalf(hiX, part), m);
      const __m256d lastY = _mm256_add_pd(WideHalf(hiY, part), m);
      const __m256d w0 = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(dx1, fx), _mm256_sub_pd(dy2, fy)),
                                                     _mm256_mul_pd(_mm256_sub_pd(dy1, fy), _mm256_sub_pd(dx2, fx))),
                                       inverse);
      const __m256d w1 = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(dx2, fx), _mm256_sub_pd(dy0, fy)),
                                                     _mm256_mul_pd(_mm256_sub_pd(dy2, fy), _mm256_sub_pd(dx0, fx))),
                                       inverse);
      // The walk's first steps in the lanes: no centre at all (false), the
      // first centre inside (true), or the first centre outside and no
      // other (false); only the other lanes walk.
      const __m256d any =
          _mm256_and_pd(_mm256_cmp_pd(fx, lastX, _CMP_LE_OQ), _mm256_cmp_pd(fy, lastY, _CMP_LE_OQ));
      const __m256d inside = _mm256_and_pd(
          _mm256_and_pd(_mm256_cmp_pd(w0, lowest, _CMP_GE_OQ), _mm256_cmp_pd(w1, lowest, _CMP_GE_OQ)),
          _mm256_cmp_pd(_mm256_sub_pd(_mm256_sub_pd(one, w0), w1), lowest, _CMP_GE_OQ));
      const __m256d more = _mm256_or_pd(_mm256_cmp_pd(_mm256_add_pd(fx, one), lastX, _CMP_LE_OQ),
                                        _mm256_cmp_pd(_mm256_add_pd(fy, one), lastY, _CMP_LE_OQ));
      const int anyMask = _mm256_movemask_pd(any), insideMask = _mm256_movemask_pd(inside);
      const int moreMask = _mm256_movemask_pd(more);
      const int at = 4 * part;
      const int known = (~anyMask | insideMask | ~moreMask) & 0xF;
      const int soundMask = _mm256_movemask_pd(sound);
      walkHeld |= (anyMask & insideMask) << at;
      walkKnown |= known << at;
      exact |= soundMask << at;
      if ((walkable >> at) & soundMask & ~known) {
        _mm256_store_pd(w.firstX + at, fx);
        _mm256_store_pd(w.firstY + at, fy);
        _mm256_store_pd(w.lastX + at, lastX);
        _mm256_store_pd(w.lastY + at, lastY);
        _mm256_store_pd(w.stepX0 + at, _mm256_mul_pd(_mm256_sub_pd(dy1, dy2), inverse));
        _mm256_store_pd(w.stepY0 + at, _mm256_mul_pd(_mm256_sub_pd(dx2, dx1), inverse));
        _mm256_store_pd(w.stepX1 + at, _mm256_mul_pd(_mm256_sub_pd(dy2, dy0), inverse));
        _mm256_store_pd(w.stepY1 + at, _mm256_mul_pd(_mm256_sub_pd(dx0, dx2), inverse));
        _mm256_store_pd(w.rowW0 + at, w0);
        _mm256_store_pd(w.rowW1 + at, w1);
      }
    }
    exact &= small;
    CentreAnswers(corners + base, lanes, kept, exact, walkKnown, walkHeld, w, base, held);
  }
  return held;
}
#pragma GCC diagnostic pop

using TexelCentresFunction = uint32_t (*)(const QTV_PlainCorners* const*, int32_t, float);
TexelCentresFunction ChosenTexelCentres() {
  return QTV_MachineHasAvx2() ? TexelCentresAvx2 : QTV_MayCoverTexelCentresTwoLanes;
}
#endif

}  // namespace

#if !defined(__SSE2__)
uint32_t QTV_MayCoverTexelCentresTwoLanes(const QTV_PlainCorners* const* corners, int32_t count, float leastArea) {
  uint32_t held = 0;
  for (int32_t k = 0; k < count; ++k) {
    const float (&p)[3][3] = corners[k]->position;
    if (!(QTV_SignedScreenArea(p[0], p[1], p[2]) < leastArea) && QTV_MayCoverTexelCentre(p)) held |= 1u << k;
  }
  return held;
}
#endif

uint32_t QTV_MayCoverTexelCentres(const QTV_PlainCorners* const* corners, int32_t count, float leastArea) {
#if defined(__SSE2__)
  static const TexelCentresFunction chosen = ChosenTexelCentres();
  return chosen(corners, count, leastArea);
#else
  return QTV_MayCoverTexelCentresTwoLanes(corners, count, leastArea);
#endif
}
