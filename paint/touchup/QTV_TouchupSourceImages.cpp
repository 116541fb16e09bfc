// The stroke's source pictures: what each touch-up effect paints from, built
// at the press (brush colour, brush picture, stamp pictures, a re-render of
// the view), refined when the touch-up render ends (blur, highlight offsets)
// and dabbed by the overlay worker while the stroke is drawn.
#include "touchup/QTV_TouchupSourceImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffects.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_LayerGroup.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupBrush.h"
#include "viewports/QTV_Viewport.h"

namespace {

// Builds and updates the pictures a touch-up stroke paints from. GenerateOverlayImage is the entry
// at the press and branches by effect: an eraser fill, a colour or brush picture, stamp images, or
// a separate unlit render of the view. That render may still be running afterwards, so
// GetTouchupRenderedPixels waits for it and runs its pending end notice before handing out pixels.
// The dab callbacks then change the touch-up image in place, and GetBrushTileImage tells the
// painting which picture to read. Code here that writes pixels directly into a brush image calls
// OnWholeMapChanged afterwards, except the dab callbacks.
inline int32_t Div255(int32_t v) { return static_cast<int8_t>(QTV_DivideBy255Table[v + kDivideBy255TableOffset]); }
// c + trunc((s - c) x a / 255) as a byte.
inline uint8_t Toward(int32_t c, int32_t s, int32_t a) { return static_cast<uint8_t>(c + Div255((s - c) * a)); }
// The value is cut, not rounded: 0.5 gives 127. Values of 1 and above give 255, and negative or
// NaN input falls through both tests to 0.
inline uint8_t ColourByte(float c) {
  const float v = c * 255.0f;
  return static_cast<uint8_t>(v >= 255.0f ? 255 : (v > 0.0f ? static_cast<int32_t>(v) : 0));
}

QTV_BrushShapeManager* ShapeManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? dynamic_cast<QTV_BrushShapeManager*>(engine->managers->brushShapeManager)
                                    : nullptr;
}
QTV_BrushTileManager* TileManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? dynamic_cast<QTV_BrushTileManager*>(engine->managers->brushTileManager)
                                    : nullptr;
}

// Sizes an image; a freshly sized one starts at zero rather than with
// whatever the allocator left.
void SizeZeroed(QTV_ImageMap& image, int32_t width, int32_t height, int32_t depth) {
  // An image that already fits keeps its old pixels, so a caller that needs fresh content must
  // overwrite all of it. An empty image counts as fitting even without a buffer.
  if (image.GetWidth() == width && image.GetHeight() == height && image.GetBytesPerPixel() == depth &&
      (image.GetPixels() || int64_t{width} * height == 0))
    return;
  image.SetDimensions(width, height, depth);
  // The allocation can fail and leave no pixels, which is why callers fetch the pointer again and
  // test it.
  if (uint8_t* p = image.GetPixels()) std::memset(p, 0, static_cast<size_t>(image.GetByteCount()));
}

// The viewport's last software render: its size and the buffers of that
// size (null where the render left none, as a view drawn by OpenGL does).
struct RenderedView {
  // The pointers are borrowed from the viewport's render data and hold only until that data is
  // resized or rendered again. Use a view within one step and do not store it.
  int32_t width = 0, height = 0;
  const uint8_t* unlit = nullptr;  // 3 bytes
  const float* depth = nullptr;
};
RenderedView ViewOf(QTV_Viewport* viewport) {
  RenderedView view;
  QTV_ViewportRenderData* data = viewport ? viewport->r4s : nullptr;
  // A missing viewport or missing render data gives size 0 x 0 and null buffers, so loops over the
  // view run zero times.
  if (!data) return view;
  view.width = data->RenderedPixels.GetWidth();
  view.height = data->RenderedPixels.GetHeight();
  QTV_ImageMap& unlit = data->UnlitRenderedPixels;
  // A buffer left from a render of another size is treated as absent, because it is indexed with
  // the width of RenderedPixels.
  if (unlit.GetWidth() == view.width && unlit.GetHeight() == view.height && unlit.GetBytesPerPixel() == 3)
    view.unlit = unlit.GetPixels();
  const QTV_DepthBuffer& depth = data->DepthBuffer;
  if (depth.type == QTV_DEPTH_FLOAT && depth.width == view.width && depth.height == view.height)
    view.depth = static_cast<const float*>(depth.samples);
  return view;
}

// The colour effects: they paint the brush colour or picture.
bool IsColourEffect(int32_t e) {
  // This is the set with a preview drawer, less 3, 44 and 45. Adding a colour effect means
  // changing both lists, or it gets a preview without a source picture.
  return e == 0 || (e >= 7 && e <= 16) || (e >= 18 && e <= 20) || (e >= 22 && e <= 28) || (e >= 32 && e <= 37);
}

// The tiled brush picture applies: tiling on and an effect that maps it.
bool TiledPictureApplies(int32_t e) {
  // For the effects excluded here, GenerateColorImage takes the plain brush image instead of the
  // rendered tile image.
  QTV_BrushTileManager* tiles = TileManager();
  if (!tiles || !tiles->TileBrushTexture) return false;
  return e != 2 && e != 3 && e != 29 && e != 30 && e != 41 && e != 42 && e != 44;
}

// One picture is kept for a single size, so asking for two view sizes in turn rebuilds it each
// time.
QTV_ImageMap g_checker;

}  // namespace

// ---- Free steps -------------------------------------------------------------------

uint8_t* QTV_GetCheckerBackgroundPixels(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  // The result belongs to this cache. A pointer from an earlier call may become invalid once
  // another size is requested.
  if (g_checker.GetWidth() == width && g_checker.GetHeight() == height && g_checker.GetBytesPerPixel() == 4 &&
      g_checker.GetPixels())
    return g_checker.GetPixels();
  g_checker.SetDimensions(width, height, 4);
  uint8_t* p = g_checker.GetPixels();
  if (!p) return nullptr;
  // These two colours stand in when there is no engine to ask.
  uint8_t first[3] = {255, 255, 255}, second[3] = {204, 204, 204};
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->GetCheckerColorsRGB8(first, second);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x, p += 4) {
      // The squares are 4 x 4 pixels. Pixel (0, 0) has an even sum and gets the second colour;
      // pixel (5, 2) has 1 + 0 = 1 and gets the first.
      const uint8_t* c = ((x / 4 + y / 4) & 1) ? first : second;
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  // The fill has moved p past the end of the picture, so the start is fetched again.
  return g_checker.GetPixels();
}

uint8_t* GetCheckerBackgroundPixels(QTV_Viewport* viewport) {
  QTV_ViewportInfo info;
  if (!viewport || !QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info)) return nullptr;
  return QTV_GetCheckerBackgroundPixels(info.width, info.height);
}

void SampleRGBABilinearClamp(uint8_t out[4], const uint8_t* pixels, int32_t width, int32_t height, float x, float y) {
  // Pixel centres lie at +0.5: x = 2.5 reads column 2 exactly, and x = 3.0 mixes columns 2 and 3
  // half and half. Positions outside are pulled to the edge pixel. Width and height must be at
  // least 1, or the clamp has its bounds reversed.
  const float s = std::clamp(x - 0.5f, 0.0f, static_cast<float>(width - 1));
  const float r = std::clamp(y - 0.5f, 0.0f, static_cast<float>(height - 1));
  const int32_t i0 = static_cast<int32_t>(s), j0 = static_cast<int32_t>(r);
  // On the last column or row the second sample repeats the first instead of reading past the
  // picture.
  const int32_t i1 = i0 >= width - 1 ? i0 : i0 + 1, j1 = j0 >= height - 1 ? j0 : j0 + 1;
  const float f = s - static_cast<float>(i0), g = r - static_cast<float>(j0);
  const uint8_t* p00 = pixels + (int64_t{j0} * width + i0) * 4;
  const uint8_t* p10 = pixels + (int64_t{j0} * width + i1) * 4;
  const uint8_t* p01 = pixels + (int64_t{j1} * width + i0) * 4;
  const uint8_t* p11 = pixels + (int64_t{j1} * width + i1) * 4;
  for (int c = 0; c < 4; ++c)
    out[c] = static_cast<uint8_t>((p01[c] * (1.0f - f) + p11[c] * f) * g + (p00[c] * (1.0f - f) + p10[c] * f) * (1.0f - g));
}

namespace {
// The stretched picture's wrap of one coordinate (pixel units, centre at +0.5).
float WrapCoordinate(float v, int32_t size) {
  const float n = static_cast<float>(size);
  // Positions left of the first pixel centre wrap to the far side. For a size of 4, v = 0.125
  // gives s = -0.375, wraps to 3.625 and is then held at 3, so the last column is read without
  // mixing.
  float s = v - 0.5f;
  auto mod = [n](float a) { return a - static_cast<float>(static_cast<int64_t>(a / n)) * n; };
  if (s < 0.0f) s = n - mod(-s);
  if (s > n - 1.0f) {
    s = mod(s);
    if (s > n - 1.0f) s = n - 1.0f;
  }
  return std::max(0.0f, s);
}
}  // namespace

void QTV_StretchPictureOverView(const uint8_t* picture, int32_t tw, int32_t th, uint8_t* out, int32_t width,
                                int32_t height) {
  // The whole picture is stretched over the whole view with separate scales per axis, so its
  // proportions are not kept.
  if (!picture || !out || tw <= 0 || th <= 0 || width <= 0 || height <= 0) return;
  for (int32_t j = 0; j < height; ++j) {
    const float r = WrapCoordinate((static_cast<float>(j) + 0.5f) * static_cast<float>(th) / static_cast<float>(height), th);
    // The neighbouring row stops at the last one and does not wrap. Wrapping happens only in
    // WrapCoordinate, whose result is at most th - 1, so j0 stays inside the picture.
    const int32_t j0 = static_cast<int32_t>(r), j1 = j0 >= th - 1 ? j0 : j0 + 1;
    const float g = r - static_cast<float>(j0);
    for (int32_t i = 0; i < width; ++i, out += 4) {
      const float s = WrapCoordinate((static_cast<float>(i) + 0.5f) * static_cast<float>(tw) / static_cast<float>(width), tw);
      const int32_t i0 = static_cast<int32_t>(s), i1 = i0 >= tw - 1 ? i0 : i0 + 1;
      const float f = s - static_cast<float>(i0);
      const uint8_t* p00 = picture + (int64_t{j0} * tw + i0) * 4;
      const uint8_t* p10 = picture + (int64_t{j0} * tw + i1) * 4;
      const uint8_t* p01 = picture + (int64_t{j1} * tw + i0) * 4;
      const uint8_t* p11 = picture + (int64_t{j1} * tw + i1) * 4;
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<uint8_t>((p01[c] * (1.0f - f) + p11[c] * f) * g +
                                      (p00[c] * (1.0f - f) + p10[c] * f) * (1.0f - g));
    }
  }
}

void QTV_FillDepthHoles(uint8_t* pixels, const float* depth, int32_t width, int32_t height) {
  if (!pixels || !depth) return;
  // Only background pixels are written and only surface pixels read, so one
  // pass in place gives the same result in any order.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (depth[int64_t{y} * width + x] != 0.0f) continue;
      int32_t sum[3] = {0, 0, 0}, n = 0;
      // The 3 x 3 neighbourhood is cut off at the picture's edges, and only surface pixels in it
      // count. The fill therefore reaches one pixel beyond the silhouette, and background farther
      // out keeps its colour.
      for (int32_t v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v)
        for (int32_t u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u) {
          const int64_t k = int64_t{v} * width + u;
          if (!(depth[k] > 0.0f)) continue;
          sum[0] += pixels[k * 4], sum[1] += pixels[k * 4 + 1], sum[2] += pixels[k * 4 + 2];
          ++n;
        }
      if (n == 0) continue;
      uint8_t* p = pixels + (int64_t{y} * width + x) * 4;
      // A plain integer average: neighbours of 10, 20 and 31 give 61 / 3 = 20. The alpha byte is
      // left alone.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / n);
    }
}

// Strength acts by its square: 0 gives 1 pass, 0.5 gives 4.75 + 1 cut to 5, and 1 gives 20. There
// is thus at least one pass for strengths from 0 to 1.
int32_t QTV_TouchupBlurPassCount(float strength) { return static_cast<int32_t>(strength * strength * 19.0f + 1.0f); }

int32_t QTV_TouchupBlurWeight(float t, float d) {
  // Depth differences up to 0.01 keep full weight, and from 0.015 on the weight is 0. Halfway, at
  // 0.0125, it is about 127. This keeps colours from bleeding between surfaces at different
  // depths.
  const float gap = std::clamp((std::fabs(t - d) - 0.01f) / 0.005f, 0.0f, 1.0f);
  return static_cast<int32_t>((1.0f - gap) * 255.0f);
}

bool QTV_BlurRenderedPixels(uint8_t* pixels, const float* depth, int32_t width, int32_t height, int32_t passes) {
  // Nothing to do counts as success. False means that the scratch buffer could not be allocated,
  // and the pixels are then unchanged.
  if (!pixels || !depth || width <= 0 || height <= 0 || passes <= 0) return true;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
  auto* scratch = static_cast<uint8_t*>(QTV_Malloc(bytes));
  if (!scratch) return false;
  uint8_t* from = pixels;
  uint8_t* to = scratch;
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int64_t i = int64_t{y} * width + x;
        // The pixel is copied before the tests below, because the two buffers change roles after a
        // pass. A skipped pixel would otherwise bring unset scratch bytes into the next pass.
        std::memcpy(to + i * 4, from + i * 4, 4);
        const float t = depth[i];
        if (t == 0.0f) continue;
        int64_t colour[3] = {0, 0, 0}, colourWeight = 0, alpha = 0, weight = 0;
        for (int32_t v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v)
          for (int32_t u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u) {
            const int64_t k = int64_t{v} * width + u;
            if (depth[k] == 0.0f) continue;
            const int32_t w = QTV_TouchupBlurWeight(t, depth[k]);
            const uint8_t* p = from + k * 4;
            alpha += int64_t{w} * p[3];
            weight += w;
            // A fully transparent neighbour lowers the average alpha but gives no colour. With
            // equal weights, a pixel of colour 100 and alpha 255 beside a transparent one gives
            // colour 100 and alpha 127, with no dark fringe.
            if (p[3] == 0) continue;
            colour[0] += int64_t{w} * p[0], colour[1] += int64_t{w} * p[1], colour[2] += int64_t{w} * p[2];
            colourWeight += w;
          }
        // With no visible neighbour the copied pixel stands. Past this test weight is at least
        // colourWeight, so neither division below can be by zero.
        if (colourWeight <= 0) continue;
        uint8_t* out = to + i * 4;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(colour[c] / colourWeight);
        out[3] = static_cast<uint8_t>(alpha / weight);
      }
    std::swap(from, to);
  }
  // After the last swap, `from` holds the newest result. An odd number of passes leaves it in the
  // scratch buffer, which must be copied back before it is freed.
  if (from != pixels) std::memcpy(pixels, from, static_cast<size_t>(bytes));
  QTV_Free(scratch);
  return true;
}

namespace {
// The stamp rectangle of a dab: origin in touch-up pixels.
void DabOrigin(const QTV_OverlayDab& dab, float x, float y, int32_t& x0, int32_t& y0) {
  // Dab positions run from -1 to 1 across the overlay. With x = 0, an overlay 800 wide and a shape
  // 100 wide, the origin is 400 - 50 = 350. It can be negative near the edge, and the callbacks
  // clip for that.
  x0 = static_cast<int32_t>((x + 1.0f) * 0.5f * static_cast<float>(dab.overlayWidth) - static_cast<float>(dab.shapeWidth / 2));
  y0 = static_cast<int32_t>((y + 1.0f) * 0.5f * static_cast<float>(dab.overlayHeight) -
                            static_cast<float>(dab.shapeHeight / 2));
}
bool DabFits(const QTV_OverlayDab& dab) {
  // The brush image is not part of this test, since the smudge works without one; the stamp
  // callback checks it separately.
  QTV_ImageMap* image = dab.touchupImage;
  return image && image->GetPixels() && image->GetBytesPerPixel() == 4 && image->GetWidth() == dab.overlayWidth &&
         image->GetHeight() == dab.overlayHeight && dab.dabWeights && dab.shapeWidth > 0 && dab.shapeHeight > 0;
}
// The smudge's scratch of 5 bytes per shape pixel; only the one overlay worker uses it.
std::vector<uint8_t> g_smudgeScratch;
}  // namespace

void TouchupBrush_StampBrushImage_CallBack(const QTV_OverlayDab& dab, float, float, float x, float y) {
  if (!DabFits(dab) || !dab.brushImage) return;
  int32_t x0, y0;
  DabOrigin(dab, x, y, x0, y0);
  uint8_t* pixels = dab.touchupImage->GetPixels();
  const int32_t W = dab.overlayWidth, H = dab.overlayHeight;
  // The part of the shape outside the image is skipped on both sides: with y0 = -30 the loop
  // starts at shape row 30, which lands on image row 0.
  for (int32_t v = std::max(0, -y0); v < dab.shapeHeight && y0 + v < H; ++v)
    for (int32_t u = std::max(0, -x0); u < dab.shapeWidth && x0 + u < W; ++u) {
      const int64_t s = int64_t{v} * dab.shapeWidth + u;
      const uint8_t* b = dab.brushImage + s * 4;
      const int32_t a = static_cast<int32_t>(static_cast<float>(b[3]) * dab.dabWeights[s]);
      if (a <= 0) continue;
      uint8_t* p = pixels + (int64_t{y0 + v} * W + x0 + u) * 4;
      // A weight above 1 could push the amount past 255, hence the limit. Toward relies on byte
      // wrap-around: from 200 to 0 at 255 the step of -200 becomes 56 as a signed byte, and 200 +
      // 56 wraps to 0. Its result must therefore stay a byte.
      for (int c = 0; c < 3; ++c) p[c] = Toward(p[c], b[c], std::min(a, 255));
    }
}

void TouchupBrush_Smudge_CallBack(const QTV_OverlayDab& dab, float previousX, float previousY, float x, float y) {
  if (dab.shapeWidth <= 0 || dab.shapeHeight <= 0 || !DabFits(dab)) return;
  int32_t x0, y0;
  DabOrigin(dab, x, y, x0, y0);
  const int32_t W = dab.overlayWidth, H = dab.overlayHeight;
  // The offset points back to the previous dab. Moving from x = -0.1 to 0 on an 800 pixel wide
  // image gives dx = -40, so each pixel takes colour from 40 pixels to its left.
  const float dx = (previousX - x) * 0.5f * static_cast<float>(W);
  const float dy = (previousY - y) * 0.5f * static_cast<float>(H);
  // The first four bytes of an entry hold the sampled colour and the fifth the dab weight. The
  // buffer keeps its capacity between dabs.
  g_smudgeScratch.resize(static_cast<size_t>(dab.shapeWidth) * dab.shapeHeight * 5);
  uint8_t* pixels = dab.touchupImage->GetPixels();
  const int32_t u0 = std::max(0, -x0), v0 = std::max(0, -y0);
  // Every sample of the dab is taken before any pixel changes.
  for (int32_t v = v0; v < dab.shapeHeight && y0 + v < H; ++v)
    for (int32_t u = u0; u < dab.shapeWidth && x0 + u < W; ++u) {
      const int64_t s = int64_t{v} * dab.shapeWidth + u;
      uint8_t* scratch = g_smudgeScratch.data() + s * 5;
      const int32_t w = static_cast<int32_t>(dab.dabWeights[s] * 255.0f);
      scratch[4] = static_cast<uint8_t>(std::clamp(w, 0, 255));
      // The colour bytes of this entry may be left over from an earlier dab. The second loop tests
      // the same weight and must use the same bounds, so it does not read them.
      if (scratch[4] == 0) continue;
      SampleRGBABilinearClamp(scratch, pixels, W, H, static_cast<float>(x0 + u) + dx + 0.5f,
                              static_cast<float>(y0 + v) + dy + 0.5f);
    }
  for (int32_t v = v0; v < dab.shapeHeight && y0 + v < H; ++v)
    for (int32_t u = u0; u < dab.shapeWidth && x0 + u < W; ++u) {
      const uint8_t* scratch = g_smudgeScratch.data() + (int64_t{v} * dab.shapeWidth + u) * 5;
      if (scratch[4] == 0) continue;
      uint8_t* p = pixels + (int64_t{y0 + v} * W + x0 + u) * 4;
      // Unlike the stamp, the smudge moves alpha along with the colour.
      for (int c = 0; c < 4; ++c) p[c] = Toward(p[c], scratch[c], scratch[4]);
    }
}

// Can block the caller until the render has finished. The returned image belongs to the touch-up
// render data, so the next touch-up render replaces its content.
QTV_ImageMap* GetTouchupRenderedPixels() {
  QTV_Renderer4* renderer = GetTouchupRenderer();
  QTV_ViewportRenderData* data = TouchupRendererSetup();
  if (!renderer || !data) return nullptr;
  if (renderer->IsRenderInProgress()) renderer->WaitForRenderThread();
  // The render's end notice waits for the idle pass; the effect images it
  // builds must exist before anyone reads the render.
  QTV_RenderManagerInterface::Get().RunPendingTouchupRenderNotice();
  return &data->RenderedPixels;
}

// ---- The brush's steps ------------------------------------------------------------

QTV_OverlayDabAction QTV_TouchupBrush::GetOverlayDabAction() {
  // Smudge is tested first and so wins even if the brush also uses the worker's touch-up images.
  if (GetEffectiveBlendMode() == kBlendSmudge) return QTV_OverlayDabAction::kSmudge;
  if (UsesWorkhorseTouchupImages()) return QTV_OverlayDabAction::kStamp;
  return QTV_OverlayDabAction::kNone;
}

void QTV_TouchupBrush::GenerateOverlayImage(QTV_Viewport* viewport) {
  QTV_TRACE("QTV_TouchupBrush::GenerateOverlayImage", 1);
  const int32_t e = GetEffectiveBlendMode();
  const RenderedView view = ViewOf(viewport);
  if (e == kBlendErase) {
    SizeZeroed(TouchupImage, view.width, view.height, 4);
    uint8_t* out = TouchupImage.GetPixels();
    if (!out) return;
    const int64_t count = int64_t{view.width} * view.height;
    QTV_MapManager* maps = QTV_GetMapManager();
    // With image layers present the eraser shows the checker as its source. Without them, or if
    // the checker cannot be made, it paints the secondary colour.
    const bool layers = maps && QTV_TreeGroup::HasAnyMembers(maps->GetImageLayerGroup());
    const uint8_t* checker = layers ? QTV_GetCheckerBackgroundPixels(view.width, view.height) : nullptr;
    if (checker) {
      std::memcpy(out, checker, static_cast<size_t>(count * 4));
    } else {
      uint8_t colour[4] = {255, 255, 255, 255};
      if (QTV_Engine* engine = QTV_Engine::GetInstance())
        for (int c = 0; c < 3; ++c) colour[c] = ColourByte(engine->secondaryPaintColour[c]);
      for (int64_t i = 0; i < count; ++i) std::memcpy(out + i * 4, colour, 4);
    }
    TouchupImage.OnWholeMapChanged();
    return;
  }
  // The render is started before the branches below because an effect may need it in addition to
  // its own picture.
  if (NeedsRenderedImage()) PrepareViewportImages(viewport);
  // These two effects get no colour or stamp picture at the press. The blur is applied later, in
  // RefreshEffectImages.
  if (e == kBlendBlur || e == kBlendSmudge) return;
  if (UsesWorkhorseTouchupImages()) {
    GenerateStampImages(viewport);
    return;
  }
  if (!view.unlit) QTV_OS::PrintWarning("%s", "UnlitRenderedPixels == NULL, using R4 normal pixels instead...");
  // An effect outside the colour set leaves with an image of the right size that is zero only if
  // it was newly sized.
  SizeZeroed(TouchupImage, view.width, view.height, 4);
  if (IsColourEffect(e)) GenerateColorImage(viewport);
}

void QTV_TouchupBrush::GenerateColorImage(QTV_Viewport* viewport) {
  const RenderedView view = ViewOf(viewport);
  QTV_BrushShapeManager* shapes = ShapeManager();
  // The source picture is read pixel for pixel with the stroke overlay, so nothing is built while
  // their sizes differ.
  if (!shapes || shapes->StrokeOverlay.GetWidth() != view.width || shapes->StrokeOverlay.GetHeight() != view.height)
    return;
  SizeZeroed(TouchupImage, view.width, view.height, 4);
  uint8_t* out = TouchupImage.GetPixels();
  if (!out) return;
  QTV_BrushTileManager* tiles = TileManager();
  QTV_ImageMap* picture = nullptr;
  if (tiles) picture = TiledPictureApplies(GetEffectiveBlendMode()) ? tiles->GetRenderedTileImage() : tiles->GetBrushImage();
  if (picture && picture->GetBytesPerPixel() == 4 && picture->GetPixels() && picture->GetWidth() > 0 &&
      picture->GetHeight() > 0) {
    QTV_StretchPictureOverView(picture->GetPixels(), picture->GetWidth(), picture->GetHeight(), out, view.width,
                               view.height);
  } else {
    float colour[4];
    PrepareRasterizeOptions(colour);
    // The alpha is a fixed 255 and not colour[3]. The preview multiplies by the brush opacity
    // itself, and storing it here as well would apply it twice.
    const uint8_t bytes[4] = {ColourByte(colour[0]), ColourByte(colour[1]), ColourByte(colour[2]), 255};
    for (int64_t i = 0, n = int64_t{view.width} * view.height; i < n; ++i) std::memcpy(out + i * 4, bytes, 4);
  }
  TouchupImage.OnWholeMapChanged();
}

void QTV_TouchupBrush::GenerateStampImages(QTV_Viewport* viewport) {
  QTV_BrushShapeManager* shapes = ShapeManager();
  if (!shapes) return;
  // The brush shape's size is read on the next line, so an overlay that is not valid must be set
  // up together with its shape first.
  if (!shapes->ValidateOverlay()) shapes->SetupOverlayAndBrushShape(viewport, this);
  const int32_t sw = shapes->BrushShapeImage.GetWidth(), sh = shapes->BrushShapeImage.GetHeight();
  SizeZeroed(BrushImage, sw, sh, 4);
  SizeZeroed(AlphaMaskBrushImage, sw, sh, 1);
  const RenderedView view = ViewOf(viewport);
  if (!view.unlit) {
    QTV_OS::ShowMessage("%s", "Viewport->r4s->UnlitRenderedPixels.GetPixels() == NULL");
    return;
  }
  QTV_BrushTileManager* tiles = TileManager();
  QTV_ImageMap* picture = tiles ? tiles->GetBrushImage() : nullptr;
  if (uint8_t* out = BrushImage.GetPixels()) {
    if (picture && picture->GetPixels() && picture->GetBytesPerPixel() == 4) {
      // The rescaling works on a temporary image, so the tile manager's brush picture keeps its
      // own size for other users.
      QTV_ImageMap scaled;
      scaled.Copy(*picture);
      scaled.Rescale(sw, sh, 0);
      // If the rescale did not give the expected size, the copy is skipped, since it takes the
      // byte count of BrushImage and could read too far.
      if (scaled.GetPixels() && scaled.GetWidth() == sw && scaled.GetHeight() == sh)
        std::memcpy(out, scaled.GetPixels(), static_cast<size_t>(BrushImage.GetByteCount()));
    } else {
      uint8_t colour[4] = {0, 0, 0, 255};
      if (QTV_Engine* engine = QTV_Engine::GetInstance())
        for (int c = 0; c < 3; ++c) colour[c] = ColourByte(engine->primaryPaintColour[c]);
      for (int64_t i = 0, n = int64_t{sw} * sh; i < n; ++i) std::memcpy(out + i * 4, colour, 4);
    }
    BrushImage.OnWholeMapChanged();
  }
  SizeZeroed(TouchupImage, view.width, view.height, 4);
  SizeZeroed(TouchupAlphaMaskImage, view.width, view.height, 1);
  uint8_t* out = TouchupImage.GetPixels();
  uint8_t* mask = TouchupAlphaMaskImage.GetPixels();
  if (!out || !mask) return;
  const int64_t count = int64_t{view.width} * view.height;
  for (int64_t i = 0; i < count; ++i) {
    // The canvas the worker dabs into starts as the view's unlit colours, widened from 3 to 4
    // bytes per pixel with full alpha.
    out[i * 4] = view.unlit[i * 3], out[i * 4 + 1] = view.unlit[i * 3 + 1], out[i * 4 + 2] = view.unlit[i * 3 + 2];
    out[i * 4 + 3] = 255;
  }
  // The mask starts fully covered. DrawOverlayPreview uses it as the surface coverage as soon as
  // it exists, in place of the render's alpha.
  std::memset(mask, 255, static_cast<size_t>(count));
  // This must follow the copy, because it averages the surface colours just written. Without a
  // depth buffer it does nothing.
  QTV_FillDepthHoles(out, view.depth, view.width, view.height);
  TouchupImage.OnWholeMapChanged();
  TouchupAlphaMaskImage.OnWholeMapChanged();
}

void QTV_TouchupBrush::PrepareViewportImages(QTV_Viewport* viewport) {
  QTV_TRACE("QTV_TouchupBrush::PrepareViewportImages", 1);
  QTV_Renderer4* renderer = GetTouchupRenderer();
  QTV_ViewportRenderData* data = TouchupRendererSetup();
  if (!renderer || !data || !viewport) return;
  // The settings below belong to the render in progress until it ends.
  renderer->WaitForRenderThread();
  // The reset takes over the viewport's settings, so the overrides below have to come after it.
  data->ResetSettings(viewport);
  int32_t width = 0, height = 0;
  GetOverlayBufferSize(viewport, width, height);
  if (width <= 0 || height <= 0) return;
  // The render takes the overlay buffer's size while keeping the screen position, so that its
  // pixels line up with the overlay's.
  data->Camera.SetScreenRect(data->Camera.ScreenX, data->Camera.ScreenY, width, height);
  // Lighting is off so that the effect works on the surface's own colours; otherwise the shading
  // of the view would be painted into the result.
  data->UseLighting = false;
  data->RenderPath = QTV_ViewportRenderData::kSoftwarePath;
  data->RenderMode = 10;
  data->Filter = false;
  // The pixels may not be ready on return. Read them through GetTouchupRenderedPixels, which waits
  // for the render.
  renderer->RenderViewport(data);
}

void QTV_TouchupBrush::GenerateBlurredImage() {
  QTV_TRACE("QTV_TouchupBrush::GenerateBlurredImage", 1);
  QTV_ViewportRenderData* data = GetTouchupRenderer() ? TouchupRendererSetup() : nullptr;
  if (!data) return;
  // The blur overwrites the render itself, so running this twice on one render would blur it
  // twice.
  QTV_ImageMap& image = data->RenderedPixels;
  const QTV_DepthBuffer& depth = data->DepthBuffer;
  const int32_t width = image.GetWidth(), height = image.GetHeight();
  // The blur reads depth and colour with the same index, so both buffers must have the same size
  // and the expected formats.
  if (image.GetBytesPerPixel() != 4 || depth.type != QTV_DEPTH_FLOAT || depth.width != width ||
      depth.height != height || !depth.samples || !image.GetPixels())
    return;
  // If memory runs out, the image stays unblurred and no change is announced.
  if (QTV_BlurRenderedPixels(image.GetPixels(), static_cast<const float*>(depth.samples), width, height,
                             QTV_TouchupBlurPassCount(GetStrength())))
    image.OnWholeMapChanged();
}

// Needs a finished render: both branches refine its result, and other effects have nothing to
// refresh.
void QTV_TouchupBrush::RefreshEffectImages() {
  const int32_t e = GetEffectiveBlendMode();
  if (e == kBlendHighlightRemover) TouchupBrush_GenerateSaturationFiller_CallBack(GetOverlayResolutionScale());
  else if (e == kBlendBlur) GenerateBlurredImage();
}

QTV_ImageMap* QTV_TouchupBrush::GetBrushTileImage() {
  // This test precedes the effect switch, so an effect dabbed by the worker paints from its own
  // canvas even if it is listed below.
  if (UsesWorkhorseTouchupImages()) return &TouchupImage;
  const int32_t e = GetEffectiveBlendMode();
  if (IsColourEffect(e) || e == kBlendErase) {
    // A kind that never applies the brush picture (the eraser) paints plainly.
    QTV_BrushTileManager* tiles = TileManager();
    // Null means there is no picture and the stroke paints its plain colour. The returned images
    // are borrowed, so the caller must not free them.
    return tiles && IsBrushTileEnabled() ? tiles->GetBrushImage() : nullptr;
  }
  switch (e) {
    // Blur paints from the blurred render whichever kind offers it.
    case kBlendBlur:
    case kBlendNeutralize:
    case kBlendHighlightRemover:
    case kBlendEdgeEnhance:
    case kBlendEmboss:
      // This call can wait for the touch-up render, so asking for the picture of one of these
      // effects is not necessarily cheap.
      return GetTouchupRenderedPixels();
    case 39:
    case 40:
      return nullptr;
    default:
      return &TouchupImage;
  }
}
