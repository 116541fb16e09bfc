// The effects that paint from the rendered view: Neutralize, the highlight
// remover, and the saturation filler that turns the rendered view into the
// highlight offset image the remover reads.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"
#include "effects/QTV_TouchupEffects.h"
#include "engine/QTV_DepthBuffer.h"
#include "maps/QTV_ImageMap.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "strokes/QTV_TouchupRenderManager.h"

namespace {

// NaN fails both comparisons and becomes 0, so the integer casts fed from here stay in range.
float Clamp01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

// The weight of a grey level 0..255 between the thresholds.
float LevelWeight(int32_t level, float lower, float upper) {
  const float g = static_cast<float>(level) / 255.0f;
  // Without this branch equal thresholds would divide by zero. Otherwise the weight is linear:
  // level 153 is 0.6, which between 0.54 and 0.66 gives 0.5.
  if (!(upper > lower)) return g > lower ? 1.0f : 0.0f;
  return Clamp01((g - lower) / (upper - lower));
}

}  // namespace

float GetHighlightWeight(const uint8_t* rgb, float lower, float upper) {
  return LevelWeight((rgb[0] + rgb[1] + rgb[2]) / 3, lower, upper);
}

// A lightness of 0.6 gives 0.54 and 0.66. From about 1.12 upward both clamp to 1, and the step in
// LevelWeight then weighs every level 0.
void QTV_HighlightRemoverThresholds(float lightness, float& lower, float& upper) {
  lower = Clamp01(0.9f * lightness);
  upper = Clamp01(static_cast<float>(1.1 * static_cast<double>(lightness)));
}

namespace {
// The stroke's "Sample Radius" as the window radius and its "Lightness" as the target level.
auto SetUpNeutralize(const QTV_TouchupStrokeSnapshot& stroke) {
  return [s = &stroke](QTV_Shader_Neutralize& shader) {
    shader.radius = QTV_TouchupWindowRadius(s->settings.sampleRadius);
    // Clamped before scaling, so the target level stays within 0..255; 0.6 becomes 153.
    const float level = Clamp01(s->settings.lightness) * 255.0f;
    shader.targetLevel = static_cast<int32_t>(level);
  };
}
// The thresholds of the stroke's "Lightness".
auto SetUpHighlightRemover(const QTV_TouchupStrokeSnapshot& stroke) {
  return [s = &stroke](QTV_Shader_HighlightRemover& shader) {
    QTV_HighlightRemoverThresholds(s->settings.lightness, shader.lower, shader.upper);
  };
}
}  // namespace

// With a target of 153 and a window mean of 100 the shader adds 53 to the rendered colour before
// mixing it in.
bool TouchupBrush_RasterizeTriangle_Neutralize(const QTV_RasterizeOptions& options,
                                               const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_Neutralize", 2);
  return QTV_RunTouchupEffect<QTV_Shader_Neutralize, 0x52A3DD>(options, stroke, SetUpNeutralize(stroke));
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Neutralize(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_Neutralize, 0x52A3DD>(options, stroke, SetUpNeutralize(stroke));
}

// The brush image must already hold the offsets from QTV_GenerateHighlightOffsets: the shader
// computes base - offset + 127, so an offset of 177 takes 50 off and 127 takes nothing.
bool TouchupBrush_RasterizeTriangle_HighlightRemover(const QTV_RasterizeOptions& options,
                                                     const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_HighlightRemover", 2);
  return QTV_RunTouchupEffect<QTV_Shader_HighlightRemover, 0x52A3DD>(options, stroke, SetUpHighlightRemover(stroke));
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_HighlightRemover(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  return QTV_MakeTouchupEffectRun<QTV_Shader_HighlightRemover, 0x52A3DD>(options, stroke,
                                                                         SetUpHighlightRemover(stroke));
}

// Replaces each pixel by its difference from a smoothed picture in which bright pixels count
// little, plus 127. A depth of 0 marks a pixel where nothing was drawn. With no passes every
// colour byte becomes 127.
void QTV_GenerateHighlightOffsets(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                                  const float* depth, int32_t passes, float lower, const uint8_t fill[3]) {
  if (!pixels || !depth || width <= 0 || height <= 0 || bytesPerPixel < 3) return;
  const int64_t count = static_cast<int64_t>(width) * height;
  const int32_t bpp = bytesPerPixel;
  // A neighbour weighs 1 - h^4, h its highlight weight: one table by grey level.
  float levelWeight[256];
  // With lower at 0.54, a level of 0.77 has h = 0.5 and weighs 0.9375, while pure white weighs 0
  // and is replaced from its neighbours.
  for (int32_t level = 0; level < 256; ++level)
    levelWeight[level] = 1.0f - powf(LevelWeight(level, lower, 1.0f), 4.0f);

  // The passes work on copies because the final subtraction still needs the original pixels.
  std::vector<uint8_t> first(pixels, pixels + count * bpp), second(static_cast<size_t>(count * bpp));
  // Per pass: each source pixel's weight and weighted colour (zero where
  // nothing was drawn, which adds nothing), summed over the 3 x 3
  // neighbourhood as column sums of three rows, then three columns.
  struct Weighted {
    float w, r, g, b;
  };
  const size_t rowLength = static_cast<size_t>(width);
  std::vector<Weighted> weighted(static_cast<size_t>(count));
  std::vector<Weighted> columns(rowLength);
  uint8_t* source = first.data();
  uint8_t* target = second.data();
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* p = source + i * bpp;
      const float w = depth[i] != 0.0f ? levelWeight[(p[0] + p[1] + p[2]) / 3] : 0.0f;
      weighted[i] = {w, w * static_cast<float>(p[0]), w * static_cast<float>(p[1]), w * static_cast<float>(p[2])};
    }
    for (int32_t y = 0; y < height; ++y) {
      // At the top and bottom edge the pointer falls back to the own row to stay in range;
      // hasAbove and hasBelow keep that row from being summed twice.
      const Weighted* above = &weighted[static_cast<size_t>(y > 0 ? y - 1 : y) * rowLength];
      const Weighted* row = &weighted[static_cast<size_t>(y) * rowLength];
      const Weighted* below = &weighted[static_cast<size_t>(y < height - 1 ? y + 1 : y) * rowLength];
      const bool hasAbove = y > 0, hasBelow = y < height - 1;
      for (int32_t x = 0; x < width; ++x) {
        Weighted c = row[x];
        if (hasAbove) c.w += above[x].w, c.r += above[x].r, c.g += above[x].g, c.b += above[x].b;
        if (hasBelow) c.w += below[x].w, c.r += below[x].r, c.g += below[x].g, c.b += below[x].b;
        columns[x] = c;
      }
      for (int32_t x = 0; x < width; ++x) {
        const int64_t i = static_cast<int64_t>(y) * width + x;
        uint8_t* out = target + i * bpp;
        const uint8_t* own = source + i * bpp;
        // The fill colour never spreads into drawn pixels, since undrawn ones weigh 0 in every
        // pass.
        if (depth[i] == 0.0f) {
          out[0] = fill[0], out[1] = fill[1], out[2] = fill[2];
          if (bpp > 3) out[3] = 0;
          continue;
        }
        Weighted sum = columns[x];
        if (x > 0) sum.w += columns[x - 1].w, sum.r += columns[x - 1].r, sum.g += columns[x - 1].g, sum.b += columns[x - 1].b;
        if (x < width - 1)
          sum.w += columns[x + 1].w, sum.r += columns[x + 1].r, sum.g += columns[x + 1].g, sum.b += columns[x + 1].b;
        // The sum is 0 when the whole neighbourhood is white or undrawn. Such a pixel keeps its
        // colour until a later pass brings in a weighted neighbour, so a white area fills inward
        // by one pixel per pass.
        if (sum.w > 1.1920929e-7f) {
          const float channel[3] = {sum.r / sum.w, sum.g / sum.w, sum.b / sum.w};
          for (int c = 0; c < 3; ++c) {
            const int32_t t = static_cast<int32_t>(channel[c]);
            // Rounds half up: 99.5 becomes 100.
            const int32_t v = channel[c] - static_cast<float>(t) >= 0.5f ? t + 1 : t;
            out[c] = static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
          }
        } else {
          out[0] = own[0], out[1] = own[1], out[2] = own[2];
        }
        if (bpp > 3) out[3] = own[3];
      }
    }
    uint8_t* swap = source;
    source = target;
    target = swap;
  }
  // `source` holds the last pass's result.
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * bpp;
    const uint8_t* filled = source + i * bpp;
    // An original of 200 over a filled 150 stores 177. Differences outside -127..128 are clamped,
    // and a fourth byte is left as it was.
    for (int c = 0; c < 3; ++c) p[c] = QTV_BlendClampByte(p[c] - filled[c] + 127);
  }
}

// Rewrites the touch-up render's pixels in place, so a second call on the same render would take
// offsets of offsets.
void TouchupBrush_GenerateSaturationFiller_CallBack(float overlayScale) {
  QTV_TRACE("TouchupBrush_GenerateSaturationFiller_CallBack", 1);
  if (!GetTouchupRenderer()) return;
  QTV_ViewportRenderData* data = TouchupRendererSetup();
  if (!data) return;
  QTV_ImageMap& image = data->RenderedPixels;
  const QTV_DepthBuffer& depth = data->DepthBuffer;
  const int32_t width = image.GetWidth(), height = image.GetHeight();
  // The generator indexes depth with the pixel index, so type and size must match or it would read
  // wrong or out-of-range samples.
  if (depth.type != QTV_DEPTH_FLOAT || depth.width != width || depth.height != height || !depth.samples) return;
  uint8_t* pixels = image.GetPixels();
  if (!pixels) return;
  const QTV_TouchupStrokeSnapshot now = QTV_TakeTouchupStrokeSnapshot(1.0f);
  const float passesF = now.settings.sampleRadius * 100.0f * overlayScale;
  // Limited before the cast, as an out-of-range float has no defined integer value. A radius of
  // 0.25 at scale 2 gives 50 passes, each reaching one pixel further.
  const int32_t passes = passesF >= 1.0f ? (passesF > 1000.0f ? 1000 : static_cast<int32_t>(passesF)) : 1;
  // Must equal the lower threshold of QTV_HighlightRemoverThresholds, so that pixels start losing
  // weight at the level where the remover starts to act.
  const float lower = Clamp01(0.9f * now.settings.lightness);
  uint8_t fill[3];
  for (int c = 0; c < 3; ++c) {
    const float v = now.secondaryColour[c] * 255.0f;
    // Truncates, so 0.5 becomes 127; negative values and NaN become 0.
    fill[c] = static_cast<uint8_t>(v >= 255.0f ? 255 : (v > 0.0f ? static_cast<int32_t>(v) : 0));
  }
  QTV_GenerateHighlightOffsets(pixels, width, height, image.GetBytesPerPixel(), depth.GetDataFloat(), passes, lower,
                               fill);
  // The bytes were changed through the raw pointer, so the map is notified only once they are
  // final.
  image.OnWholeMapChanged();
}
