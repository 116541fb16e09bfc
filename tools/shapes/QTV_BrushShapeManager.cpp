#include "shapes/QTV_BrushShapeManager.h"
#include "shapes/QTV_BrushShapeHull.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Random.h"
#include "base/QTV_String.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "files/QTV_PathResolver.h"
#include "framework/QTV_Tools.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"

// The engine's end after a critical error: the process ends with the error
// code, unless a test installed a process-end handler that returns.
namespace qtv_engine_detail {
void EndAfterError();
}

namespace {

// The brush tile manager as its interface reaches it: the brush image and the overlay aspect.
using BrushTiles = QTV_BrushTileManagerInterface;

constexpr int32_t kShapeSide = 4096;       // the longer side of a loaded shape picture
// A shape picture larger than this is refused from its header: it would be
// decoded at full size only to be scaled down to kShapeSide.
constexpr int32_t kMaxShapePictureSide = 4 * kShapeSide;
constexpr int32_t kMaxOverlaySide = 16384;  // bounds an overlay side whatever the tool's size
constexpr int32_t kPreviewSide = 512;      // the previews' largest texture side
constexpr int32_t kCrossPairs = 13;
const int32_t kCentreCross[kCrossPairs][2] = {{0, 0},  {2, 0},  {-2, 0}, {0, 2},  {0, -2}, {4, 0}, {-4, 0},
                                              {0, 4},  {0, -4}, {6, 0},  {-6, 0}, {0, 6},  {0, -6}};

// The largest power of two not above n (n itself for 1 and 2, 0 for 0), at most the limit.
int32_t PowerOfTwoBelow(int32_t n, int32_t limit) {
  if (n <= 0) return 0;
  int32_t p = 1;
  while (p * 2 <= n && p * 2 <= limit) p *= 2;
  return p;
}

// Bilinear mix of a grey picture at (sx, sy), which lies inside it; the next
// column and row are the same ones at the last column and row. Truncated.
uint8_t SampleGrey(const uint8_t* pixels, int32_t width, int32_t height, float sx, float sy) {
  const int32_t x0 = static_cast<int32_t>(sx);
  const int32_t y0 = static_cast<int32_t>(sy);
  const int32_t x1 = x0 < width - 1 ? x0 + 1 : x0;
  const int32_t y1 = y0 < height - 1 ? y0 + 1 : y0;
  const float fx = sx - static_cast<float>(x0);
  const float fy = sy - static_cast<float>(y0);
  const uint8_t* row0 = pixels + static_cast<size_t>(y0) * width;
  const uint8_t* row1 = pixels + static_cast<size_t>(y1) * width;
  const float bottom = static_cast<float>(row0[x0]) * (1.0f - fx) + static_cast<float>(row0[x1]) * fx;
  const float top = static_cast<float>(row1[x0]) * (1.0f - fx) + static_cast<float>(row1[x1]) * fx;
  return static_cast<uint8_t>(bottom * (1.0f - fy) + top * fy);
}

// The same for one byte of a picture of `depth` bytes per pixel, the position
// clamped to the last column and row.
uint8_t SampleClamped(const uint8_t* pixels, int32_t width, int32_t height, int32_t depth, int32_t channel, float sx,
                      float sy) {
  sx = std::min(std::max(sx, 0.0f), static_cast<float>(width - 1));
  sy = std::min(std::max(sy, 0.0f), static_cast<float>(height - 1));
  const int32_t x0 = static_cast<int32_t>(sx);
  const int32_t y0 = static_cast<int32_t>(sy);
  const int32_t x1 = x0 < width - 1 ? x0 + 1 : x0;
  const int32_t y1 = y0 < height - 1 ? y0 + 1 : y0;
  const float fx = sx - static_cast<float>(x0);
  const float fy = sy - static_cast<float>(y0);
  auto at = [&](int32_t x, int32_t y) {
    return static_cast<float>(pixels[(static_cast<size_t>(y) * width + x) * depth + channel]);
  };
  const float bottom = at(x0, y0) * (1.0f - fx) + at(x1, y0) * fx;
  const float top = at(x0, y1) * (1.0f - fx) + at(x1, y1) * fx;
  return static_cast<uint8_t>(bottom * (1.0f - fy) + top * fy);
}

// Gives the map that size at one byte per pixel (the contents are not cleared).
void Size(QTV_ImageMap& map, int32_t width, int32_t height) {
  if (map.GetWidth() != width || map.GetHeight() != height || map.GetBytesPerPixel() != 1)
    map.SetDimensions(width, height, 1);
}

void FillIfAny(QTV_ImageMap& map, uint8_t value) {
  if (map.GetByteCount() > 0) map.Fill(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

QTV_BrushShapeManager::QTV_BrushShapeManager() = default;

QTV_BrushShapeManager::~QTV_BrushShapeManager() {
  if (BrushImagePreviewTexture && QTV_GL_IsCurrentEpoch(BrushImagePreviewTextureEpoch))
    QTV_GL_DeleteTextureDeferred(BrushImagePreviewTexture);
  QTV_Free(OutlinePoints);
}

void QTV_RegisterBrushShapeManager() {
  QTV_Managers::SetFactory(QTV_Managers::eBrushShape, [](QTV_Managers& registry) -> QTV_Manager* {
    QTV_BrushShapeManager* manager = new QTV_BrushShapeManager;
    registry.brushShapeManager = manager;
    return manager;
  });
}

uint8_t QTV_BrushShapeManager::HardnessFactor(float hardness) {
  const double h = hardness;
  const double k = h * h * h * h * h * h * 255.0;
  return static_cast<uint8_t>(static_cast<int32_t>(k));
}

// ---------------------------------------------------------------------------
// Validity and sizes

bool QTV_BrushShapeManager::ValidateOverlay() {
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Viewport* viewport = viewports.GetCurrentViewport();
  if (!viewport) return false;
  QTV_ViewportInfo info;
  if (!viewports.GetViewportInfo(viewport, info) || info.width != StrokeOverlay.GetWidth() ||
      info.height != StrokeOverlay.GetHeight())
    OverlayValid = false;
  if (QTV_Tool* tool = QTV_ToolManagerInterface::Get().GetCurrentTool()) {
    if (std::fabs(SetupSize - tool->GetSize()) > 1e-4f)
      OverlayValid = false;
    else if (std::fabs(SetupHardness - tool->GetHardness()) > 1e-4f)
      OverlayValid = false;
  }
  return OverlayValid;
}

void QTV_BrushShapeManager::ComputeOverlaySize(int32_t& width, int32_t& height, int32_t areaWidth,
                                               int32_t areaHeight, QTV_Tool* tool) {
  width = 0;
  height = 0;
  if (!tool || areaWidth <= 0 || areaHeight <= 0) return;
  const float S = tool->GetOverlayScale();
  const float s = tool->GetSize();
  float a = 1.0f;
  if (ShapeImage.GetWidth() > 0 && ShapeImage.GetHeight() > 0)
    a = static_cast<float>(ShapeImage.GetWidth()) / static_cast<float>(ShapeImage.GetHeight());
  const float t = std::max(BrushTiles::Get().GetOverlayAspect(), 0.001f);
  const float A = static_cast<float>(areaWidth);
  const float B = static_cast<float>(areaHeight);
  float w = A * s * S;
  float h = (s / (B / A)) / t * B * S;
  if (a > 1.0f)
    h = h / a;
  else
    w = w * a;
  // Halves go up; a negative or absurd tool size gives an empty or bounded overlay.
  auto round = [](float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(kMaxOverlaySide)) return kMaxOverlaySide;
    return static_cast<int32_t>(v + 0.5f);
  };
  width = round(w);
  height = round(h);
}

void QTV_GetStencilBufferSize(const QTV_ViewportInfo& viewport, QTV_Tool* currentTool, int32_t& width,
                              int32_t& height) {
  if (currentTool && currentTool->IsPaintBrush() && currentTool->UsesViewportSizedOverlay()) {
    width = viewport.width;
    height = viewport.height;
    return;
  }
  float s = currentTool ? currentTool->GetSize() : 1.0f;
  s = std::min(std::max(s, 0.0f), 1.0f);
  width = static_cast<int32_t>(std::lround((1.0f - s) * 8192.0f + s * 1920.0f));
  width -= width % 8;
  height = static_cast<int32_t>(std::lround(static_cast<float>(width) * viewport.aspect));
  height = std::min(std::max(height, 0), kMaxOverlaySide);
}

// ---------------------------------------------------------------------------
// The rebuild

void QTV_BrushShapeManager::SetupOverlayAndBrushShape(QTV_Viewport* viewport, QTV_Tool* tool) {
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  if (!viewport) viewport = viewports.GetCurrentViewport();
  if (!tool) tool = QTV_ToolManagerInterface::Get().GetCurrentTool();
  QTV_ViewportInfo info;
  if (!viewport || !tool || !viewports.GetViewportInfo(viewport, info)) return;
  info.width = std::max(info.width, 0);
  info.height = std::max(info.height, 0);

  // 1. The tool's values.
  const float size = tool->GetSize();
  const float hardness = tool->GetHardness();
  const float angle = tool->GetAngle() * 3.14159265358979f / 180.0f;
  const float S = tool->GetOverlayScale();
  const uint8_t factor = HardnessFactor(hardness);

  // 2. The stroke overlay follows the viewport.
  Size(StrokeOverlay, info.width, info.height);

  // 3. The shape at the stroke-stencil scale.
  int32_t stencilWidth = 0, stencilHeight = 0;
  QTV_GetStencilBufferSize(info, QTV_ToolManagerInterface::Get().GetCurrentTool(), stencilWidth, stencilHeight);
  int32_t W = 0, H = 0;
  ComputeOverlaySize(W, H, stencilWidth, stencilHeight, tool);
  Size(BrushShapeImage, W, H);
  Size(BrushShapeOutlineImage, W, H);

  // 4. Everything starts empty.
  FillIfAny(StrokeOverlay, 0);
  FillIfAny(BrushShapeImage, 0);
  FillIfAny(BrushShapeOutlineImage, 0);
  QTV_Free(OutlinePoints);
  OutlinePoints = nullptr;
  OutlinePointCount = 0;

  // 5. The picture with the hardness boost.
  const int32_t g = ShapeImage.GetWidth();
  const int32_t gh = ShapeImage.GetHeight();
  Size(HardShapeImage, g, gh);
  const uint8_t* shape = ShapeImage.GetPixels();
  const uint8_t* outline = ShapeOutlineImage.GetWidth() == g && ShapeOutlineImage.GetHeight() == gh
                               ? ShapeOutlineImage.GetPixels()
                               : nullptr;
  if (uint8_t* hard = HardShapeImage.GetPixels()) {
    const size_t count = static_cast<size_t>(g) * gh;
    if (shape)
      for (size_t k = 0; k < count; ++k) hard[k] = Boost(shape[k], factor);
    else
      std::fill(hard, hard + count, 0);
    HardShapeImage.OnWholeMapChanged();
  }

  uint8_t* brush = BrushShapeImage.GetPixels();
  uint8_t* brushMask = BrushShapeOutlineImage.GetPixels();
  if (W == 1) {
    // 6. Too small to sample: one full pixel.
    if (brush) brush[0] = 255;
    if (brushMask) brushMask[0] = 255;
  } else if (brush && brushMask && shape && g > 0 && gh > 0) {
    // 7. Each pixel takes the turned position in the picture. The horizontal
    // position spans the picture's width and the vertical one its height, so
    // that a picture that is not square keeps its proportions in the overlay
    // (whose size follows them); a square picture spans its side on both.
    const float c = std::cos(angle);
    const float n = std::sin(angle);
    const float lastX = static_cast<float>(g - 1);
    const float lastY = static_cast<float>(gh - 1);
    for (int32_t i = 0; i < H; ++i) {
      const float y = 2.0f * static_cast<float>(i) / static_cast<float>(H) - 1.0f;
      uint8_t* row = brush + static_cast<size_t>(i) * W;
      uint8_t* maskRow = brushMask + static_cast<size_t>(i) * W;
      for (int32_t j = 0; j < W; ++j) {
        const float x = 2.0f * static_cast<float>(j) / static_cast<float>(W) - 1.0f;
        const float sx = ((c * x - n * y) * S + 1.0f) * 0.5f * static_cast<float>(g) - 0.5f;
        const float sy = ((n * x + c * y) * S + 1.0f) * 0.5f * static_cast<float>(gh) - 0.5f;
        if (sx < 0.0f || sx > lastX || sy < 0.0f || sy > lastY) continue;  // stays 0
        row[j] = SampleGrey(shape, g, gh, sx, sy);
        if (outline) maskRow[j] = SampleGrey(outline, g, gh, sx, sy);
      }
    }
  }
  BrushShapeImage.OnWholeMapChanged();
  BrushShapeOutlineImage.OnWholeMapChanged();

  // 8. The cursor copy at the viewport's own scale.
  int32_t W2 = 0, H2 = 0;
  ComputeOverlaySize(W2, H2, info.width, info.height, tool);
  Size(CursorResampleImage, W2, H2);
  if (BrushShapeImage.GetByteCount() > 0)
    CursorResampleImage.ResizeFrom(BrushShapeImage, false);
  else
    FillIfAny(CursorResampleImage, 0);
  CursorShapeImage.Copy(CursorResampleImage);

  // 9. The boost, and the outline pixels: inside (2 or more) with a neighbour
  // outside the image or below 2.
  std::vector<int32_t> outlinePixels;
  const uint8_t* resampled = CursorResampleImage.GetPixels();
  uint8_t* cursor = CursorShapeImage.GetPixels();
  if (resampled && cursor) {
    for (int32_t i = 0; i < H2; ++i) {
      const uint8_t* row = resampled + static_cast<size_t>(i) * W2;
      uint8_t* out = cursor + static_cast<size_t>(i) * W2;
      for (int32_t j = 0; j < W2; ++j) {
        const uint8_t v = row[j];
        out[j] = Boost(v, factor);
        if (v < 2) continue;
        const bool edge = j == 0 || j == W2 - 1 || i == 0 || i == H2 - 1 || row[j - 1] < 2 || row[j + 1] < 2 ||
                          row[j - W2] < 2 || row[j + W2] < 2;
        if (edge) {
          outlinePixels.push_back(j - W2 / 2);
          outlinePixels.push_back(i - H2 / 2);
        }
      }
    }
    CursorShapeImage.OnWholeMapChanged();
  }

  // 10. The centre cross, then the outline.
  const size_t pairs = kCrossPairs + outlinePixels.size() / 2;
  OutlinePoints = static_cast<int32_t*>(QTV_Malloc(pairs * 2 * sizeof(int32_t)));
  if (OutlinePoints) {
    OutlinePointCount = static_cast<int32_t>(pairs);
    std::copy(&kCentreCross[0][0], &kCentreCross[0][0] + kCrossPairs * 2, OutlinePoints);
    std::copy(outlinePixels.begin(), outlinePixels.end(), OutlinePoints + kCrossPairs * 2);
  }

  // 11. The brush-image preview.
  BuildBrushImagePreviewTexture();

  // 12. Valid for these values.
  OverlayValid = true;
  SetupSize = size;
  SetupHardness = hardness;

  // 13. The adjustment preview starts as the cursor copy; its texture is made again when drawn.
  CursorPreviewImage.Copy(CursorShapeImage);
  CursorPreviewImage.DeleteOverlayTexture();

  // 14. Stippled by the current tool's density and scaled by its strength.
  if (QTV_Tool* current = QTV_ToolManagerInterface::Get().GetCurrentTool()) {
    const int32_t D = static_cast<int32_t>(current->GetDensity() * 1000.0f);
    const uint32_t s8 = static_cast<uint8_t>(static_cast<int32_t>(current->GetStrength() * 255.0f));
    QTV_RandomSeed(static_cast<int32_t>(time(nullptr)));
    if (uint8_t* preview = CursorPreviewImage.GetPixels()) {
      const size_t count = static_cast<size_t>(CursorPreviewImage.GetWidth()) * CursorPreviewImage.GetHeight();
      for (size_t k = 0; k < count; ++k) {
        const int32_t r = QTV_RandomInt(1000);
        preview[k] = r < D ? static_cast<uint8_t>(s8 * preview[k] / 255u) : 0;
      }
      CursorPreviewImage.OnWholeMapChanged();
    }
  }
}

// ---------------------------------------------------------------------------
// Previews

void QTV_BrushShapeManager::BuildBrushImagePreviewTexture() {
  QTV_ImageMap* image = BrushTiles::Get().GetBrushImage();
  if (!image || image->GetBytesPerPixel() != 4) return;
  const int32_t bw = image->GetWidth();
  const int32_t bh = image->GetHeight();
  const uint8_t* pixels = image->GetPixels();
  const int32_t tw = PowerOfTwoBelow(bw, kPreviewSide);
  const int32_t th = PowerOfTwoBelow(bh, kPreviewSide);
  if (!pixels || tw == 0 || th == 0) return;

  const int32_t ow = BrushShapeImage.GetWidth();
  const int32_t oh = BrushShapeImage.GetHeight();
  const uint8_t* shape = BrushShapeImage.GetPixels();
  std::vector<uint8_t> texels(static_cast<size_t>(tw) * th * 4);
  for (int32_t i = 0; i < th; ++i) {
    for (int32_t j = 0; j < tw; ++j) {
      uint8_t* texel = &texels[(static_cast<size_t>(i) * tw + j) * 4];
      const float sx = static_cast<float>(bw) * static_cast<float>(j) / static_cast<float>(tw);
      const float sy = static_cast<float>(bh) * static_cast<float>(i) / static_cast<float>(th);
      for (int32_t k = 0; k < 4; ++k) texel[k] = SampleClamped(pixels, bw, bh, 4, k, sx, sy);
      uint8_t cut = 0;
      if (shape && ow > 0 && oh > 0) {
        const float ox = static_cast<float>(ow) * static_cast<float>(j) / static_cast<float>(tw);
        const float oy = static_cast<float>(oh) * static_cast<float>(i) / static_cast<float>(th);
        cut = SampleClamped(shape, ow, oh, 1, 0, ox, oy);
      }
      texel[3] = cut != 0 ? 127 : 0;
    }
  }

  // A name of an ended GL context names nothing (or another object) now.
  if (BrushImagePreviewTexture && !QTV_GL_IsCurrentEpoch(BrushImagePreviewTextureEpoch)) BrushImagePreviewTexture = 0;
  if (!BrushImagePreviewTexture) {
    GLuint name = 0;
    glGenTextures(1, &name);
    BrushImagePreviewTexture = name;
    BrushImagePreviewTextureEpoch = QTV_GL_ContextEpoch();
  }
  glBindTexture(GL_TEXTURE_2D, BrushImagePreviewTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

bool QTV_BrushShapeManager::GetCursorPreview(QTV_CursorPreview& preview) {
  if (CursorPreviewImage.GetByteCount() == 0) return false;
  if (CursorPreviewImage.GetOverlayTextureName() == 0)
    CursorPreviewImage.CreateAlphaOverlayTexture(kPreviewSide, kPreviewSide);
  if (CursorPreviewImage.GetOverlayTextureName() == 0) return false;
  preview.texture = CursorPreviewImage.GetOverlayTextureName();
  preview.width = CursorPreviewImage.GetWidth();
  preview.height = CursorPreviewImage.GetHeight();
  return true;
}

const int32_t* QTV_BrushShapeManager::GetOutlinePoints(int32_t& pairCount) {
  pairCount = OutlinePoints ? OutlinePointCount : 0;
  return OutlinePoints;
}

bool QTV_BrushShapeManager::GetBrushShapeStencil(QTV_BrushShapeStencil& stencil) {
  if (BrushShapeImage.GetByteCount() == 0 || BrushShapeOutlineImage.GetWidth() != BrushShapeImage.GetWidth() ||
      BrushShapeOutlineImage.GetHeight() != BrushShapeImage.GetHeight())
    return false;
  stencil.shape = BrushShapeImage.GetPixels();
  stencil.mask = BrushShapeOutlineImage.GetPixels();
  stencil.width = BrushShapeImage.GetWidth();
  stencil.height = BrushShapeImage.GetHeight();
  return stencil.shape && stencil.mask;
}

// ---------------------------------------------------------------------------
// The stroke overlay

void QTV_BrushShapeManager::MirrorOverlay() {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  const bool horizontal = tools.IsMirrorHorizontal();
  const bool vertical = tools.IsMirrorVertical();
  if (!horizontal && !vertical) return;
  uint8_t* pixels = StrokeOverlay.GetPixels();
  if (!pixels) return;
  const int32_t w = StrokeOverlay.GetWidth();
  const int32_t h = StrokeOverlay.GetHeight();
  if (horizontal) {
    for (int32_t i = 0; i < h; ++i) {
      uint8_t* row = pixels + static_cast<size_t>(i) * w;
      for (int32_t j = 0, k = w - 1; j < k; ++j, --k) row[j] = row[k] = std::max(row[j], row[k]);
    }
  }
  if (vertical) {
    for (int32_t i = 0, m = h - 1; i < m; ++i, --m) {
      uint8_t* a = pixels + static_cast<size_t>(i) * w;
      uint8_t* b = pixels + static_cast<size_t>(m) * w;
      for (int32_t j = 0; j < w; ++j) a[j] = b[j] = std::max(a[j], b[j]);
    }
  }
}

void QTV_BrushShapeManager::DilateOverlay(int32_t radius) {
  uint8_t* pixels = StrokeOverlay.GetPixels();
  const int32_t w = StrokeOverlay.GetWidth();
  const int32_t h = StrokeOverlay.GetHeight();
  if (!pixels || radius <= 0 || w <= 0 || h <= 0) return;
  // The square window's maximum is the maximum over its rows' maxima: a pass
  // along the rows into a scratch buffer, then one along the columns back.
  std::vector<uint8_t> scratch(static_cast<size_t>(w) * h);
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* row = pixels + static_cast<size_t>(i) * w;
    uint8_t* out = scratch.data() + static_cast<size_t>(i) * w;
    for (int32_t j = 0; j < w; ++j) {
      const int32_t from = std::max(0, j - radius), to = std::min(w - 1, j + radius);
      out[j] = *std::max_element(row + from, row + to + 1);
    }
  }
  std::vector<uint8_t> column(static_cast<size_t>(h));
  for (int32_t j = 0; j < w; ++j) {
    for (int32_t i = 0; i < h; ++i) column[i] = scratch[static_cast<size_t>(i) * w + j];
    for (int32_t i = 0; i < h; ++i) {
      const int32_t from = std::max(0, i - radius), to = std::min(h - 1, i + radius);
      pixels[static_cast<size_t>(i) * w + j] = *std::max_element(column.begin() + from, column.begin() + to + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Loading

void QTV_BrushShapeManager::LoadShapeImage(bool force) {
  if (ShapeImage.GetByteCount() > 0 && !force) return;
  QTV_String path;
  path.Printf("%sBrushShapes%c01-Simple%cSimple-0001.png", QTV_OS::GetDataFolder().c_str(), '/', '/');
  const std::string stored = QTV_ResolvePathOrKeep(path.c_str());
  if (!QTV_OS::FileExists(stored.c_str())) {
    QTV_OS::ShowError("The file %s cannot be found.\n\nPlease re-install the software or manually replace it.",
                      path.c_str());
    // Without any shape the brushes cannot work: the start-up ends here. A
    // running session (a reset of the shape) keeps the shape it has, and the
    // user's unsaved work.
    if (ShapeImage.GetByteCount() == 0) qtv_engine_detail::EndAfterError();
    return;
  }
  if (!QTV_Managers::Find(QTV_Managers::eIO)) QTV_ThrowError("Please revisit build order");
  QTV_IOManagerInterface::Get().LoadBrushShape(stored.c_str());
}

bool QTV_BrushShapeManager::ReadShapePicture(const char* path) {
  if (!path || !QTV_OS::FileExists(path)) return false;
  QTV_ImageMap picture;
  if (!picture.LoadFromFileAsGrey(path, kMaxShapePictureSide)) return false;
  const int32_t w = picture.GetWidth();
  const int32_t h = picture.GetHeight();
  if (w <= 0 || h <= 0 || !picture.GetPixels()) return false;
  const int32_t longer = std::max(w, h);
  if (longer != kShapeSide) {
    const double scale = static_cast<double>(kShapeSide) / longer;
    const int32_t nw = std::max(1, static_cast<int32_t>(std::lround(w * scale)));
    const int32_t nh = std::max(1, static_cast<int32_t>(std::lround(h * scale)));
    picture.Rescale(nw, nh, 0);
  }
  SetShapePicture(picture);
  return true;
}

void QTV_BrushShapeManager::SetShapePicture(QTV_ImageMap& grey) {
  if (grey.GetBytesPerPixel() != 1) grey.SetColorDepth(1);
  ShapeImage.AssumeOwnershipOfPixelData(grey);
  ShapeImage.OnWholeMapChanged();
  QTV_BuildBrushShapeHull(ShapeImage, ShapeOutlineImage);
  ShapeImage.ClearResizedCopies();
  InvalidateOverlay();
  QTV_PostEvent(eEventUpdateInterface);
}

