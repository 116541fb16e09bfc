// The renderer's instances of the flagged rasterizer template: the shaders
// that write the render buffers' RGBA pixels, the clamped bilinear sampler and
// the adaptor that reads a texture by its own depth.
#include "renderer/QTV_RendererRasterizers.h"

#include "base/QTV_Math.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "rasterizer/QTV_MapFilters.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"

namespace {

// The flag sets of the renderer's instances: lit (0x115C9) and unlit (0x105C9).
constexpr uint32_t kLitFlags = 0x115C9;
constexpr uint32_t kUnlitFlags = 0x105C9;

inline const uint8_t* ByteProducts() { return QTV_DivideBy255Table + kDivideBy255TableOffset; }

// Writes the lit colour and the alpha byte over the target pixel.
class QTV_Shader_RGBA_Replace : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t alpha, uint8_t* dest, uint8_t* /*source*/) {
    const uint8_t* product = ByteProducts();
    const int32_t light = texelIntensity;
    dest[0] = product[light * texelColour[0]];
    dest[1] = product[light * texelColour[1]];
    dest[2] = product[light * texelColour[2]];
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
