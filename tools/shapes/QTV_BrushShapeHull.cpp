// The hull map of the brush shape: shrinking rays, a convexity smoothing of
// their ends, and a triangle fan drawn with the grey triangle rasterizer.
#include "shapes/QTV_BrushShapeHull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "rasterizer/QTV_RasterizerTemplateC.h"
#include "shapes/QTV_BrushShapeManager.h"

namespace {

constexpr int32_t kRays = 256;
constexpr int32_t kMaxSmoothingPasses = 10000;

struct RayTable {
  float cosine[kRays];
  float sine[kRays];
  float radius[kRays];
  uint8_t finished[kRays];
};

// The pixel of a ray point, both coordinates truncated toward zero; false
// when it lies outside the picture.
inline bool PixelAt(float x, float y, int32_t width, int32_t height, int32_t& px, int32_t& py) {
  px = static_cast<int32_t>(x);
  py = static_cast<int32_t>(y);
  return px >= 0 && py >= 0 && px < width && py < height;
}

}  // namespace

void QTV_BuildBrushShapeHull(const uint8_t* shape, int32_t width, int32_t height, uint8_t* hull) {
  if (!hull || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::memset(hull, 0, count);
  if (!shape) return;

  const float cx = static_cast<float>(width / 2);
  const float cy = static_cast<float>(height / 2);
  RayTable rays;
  const float start = static_cast<float>(std::max(width, height)) * std::sqrt(2.0f);
  for (int32_t j = 0; j < kRays; ++j) {
    const float angle = static_cast<float>(static_cast<double>(static_cast<float>(j) / kRays) * 6.2831853071796);
    rays.cosine[j] = std::cos(angle);
    rays.sine[j] = std::sin(angle);
    rays.radius[j] = start;
    rays.finished[j] = 0;
  }

  // Shrinking: every unfinished ray moves half a pixel inwards per pass until
  // it meets the shape. A ray whose inner probe would leave the picture (a
  // side below three pixels puts the radius-1 point outside) is finished
  // there: nothing inside it can be met any more, and the probe is not read.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t j = 0; j < kRays; ++j) {
      if (rays.finished[j]) continue;
      const float r = rays.radius[j];
      int32_t px, py;
      if (!PixelAt(rays.cosine[j] * r + cx, rays.sine[j] * r + cy, width, height, px, py)) {
        rays.radius[j] = std::max(0.0f, r - 0.5f);
        changed = true;
        continue;
      }
      const float inner = std::max(1.0f, r - 0.5f);
      rays.radius[j] = inner;
      if (!PixelAt(rays.cosine[j] * inner + cx, rays.sine[j] * inner + cy, width, height, px, py) ||
          shape[static_cast<size_t>(py) * width + px] != 0)
        rays.finished[j] = 1;
      if (std::fabs(r - inner) > 0.25f) changed = true;
    }
  }

  // Smoothing: a ray end that is not a convex corner of the outline takes
  // the mean radius of its neighbours, in place, pass after pass.
  for (int32_t pass = 0; pass < kMaxSmoothingPasses; ++pass) {
    bool changed = false;
    for (int32_t j = 0; j < kRays; ++j) {
      const int32_t p = (j + kRays - 1) % kRays;
      const int32_t n = (j + 1) % kRays;
      const float jx = rays.cosine[j] * rays.radius[j], jy = rays.sine[j] * rays.radius[j];
      const float pxv = rays.cosine[p] * rays.radius[p], pyv = rays.sine[p] * rays.radius[p];
      const float nxv = rays.cosine[n] * rays.radius[n], nyv = rays.sine[n] * rays.radius[n];
      // Relative to the centre, so (Pj - C) is (jx, jy).
      const float sx = (jx - pxv) + (jx - nxv);
      const float sy = (jy - pyv) + (jy - nyv);
      if (sx * jx + sy * jy > 0.0f) continue;  // a NaN also lands below
      rays.radius[j] = (rays.radius[p] + rays.radius[n]) * 0.5f;
      changed = true;
    }
    if (!changed) break;
  }

  for (int32_t j = 0; j < kRays; ++j) rays.radius[j] = std::max(0.0f, rays.radius[j] + 1.0f);

  // The fan. The landed rasterizer fills counter-clockwise triangles, so each
  // triangle runs from ray m to ray m + 1.
  QTV_GreyTriangleRasterizer rasterizer;
  QTV_RasterizeOptions options;
  options.width = width;
  options.stride = width;
  options.height = height;
  options.destPixels = hull;
  options.sourcePixels = hull;
  options.bytesPerPixel = 1;
  for (int32_t m = 0; m < kRays; ++m) {
    const int32_t n = (m + 1) % kRays;
    const float corners[3][2] = {{cx, cy},
                                 {rays.cosine[m] * rays.radius[m] + cx, rays.sine[m] * rays.radius[m] + cy},
                                 {rays.cosine[n] * rays.radius[n] + cx, rays.sine[n] * rays.radius[n] + cy}};
    for (int32_t c = 0; c < 3; ++c) {
      options.vertexPosition[c][0] = corners[c][0];
      options.vertexPosition[c][1] = corners[c][1];
      options.vertexPosition[c][2] = 0.0f;
    }
    rasterizer.RasterizeTriangle(options);
  }

  // The shape itself, also where no ray reached it.
  for (size_t i = 0; i < count; ++i)
    if (shape[i] != 0) hull[i] = 255;
}

void QTV_BuildBrushShapeHull(const QTV_ImageMap& shape, QTV_ImageMap& hull) {
  auto& source = const_cast<QTV_ImageMap&>(shape);  // GetPixels is not const; nothing is written
  const int32_t width = std::max(0, source.GetWidth());
  const int32_t height = std::max(0, source.GetHeight());
  hull.SetDimensions(width, height, 1);
  if (width == 0 || height == 0) return;
  uint8_t* pixels = hull.GetPixels();
  const uint8_t* shapePixels = source.GetBytesPerPixel() == 1 ? source.GetPixels() : nullptr;
  if (pixels) QTV_BuildBrushShapeHull(shapePixels, width, height, pixels);
  hull.OnWholeMapChanged();
}

void QTV_BuildBrushShapeHull() {
  auto* manager = dynamic_cast<QTV_BrushShapeManager*>(&QTV_BrushShapeManagerInterface::Get());
  if (!manager) return;
  manager->InvalidateOverlay();
  QTV_PostEvent(eEventUpdateInterface);
  QTV_BuildBrushShapeHull(manager->ShapeImage, manager->ShapeOutlineImage);
}
