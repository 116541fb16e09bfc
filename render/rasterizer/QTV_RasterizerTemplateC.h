// The flagless triangle rasterizer: fills the texels of counter-clockwise
// triangles (y upwards) row by row between the row's crossings of the edges.
// Texel (X, Y) is sampled at its integer coordinates; rows, edges and spans
// take the texels the values lie in (rounded toward negative infinity), as
// the flagged template's corners do. It takes no texel lock and samples no
// image; the filter arguments name the samplers of its instances. The shader
// sees texelColour as the options carry it (255 by default). A triangle with
// a corner that is not finite draws nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "rasterizer/QTV_MapFilters.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "rasterizer/QTV_Shader.h"

template <class Shader, class AlphaFilter, class SecondFilter, class Value>
class QTV_RasterizerTemplateC final : public Shader {
 public:
  QTV_RasterizerTemplateC() = default;
  // Copies the options and fills the triangle; false when nothing was drawn.
  bool RasterizeTriangle(const QTV_RasterizeOptions& given);
};

template <class Shader, class AlphaFilter, class SecondFilter, class Value>
bool QTV_RasterizerTemplateC<Shader, AlphaFilter, SecondFilter, Value>::RasterizeTriangle(
    const QTV_RasterizeOptions& given) {
  using namespace qtv_raster;
  QTV_RasterizeOptions& o = *this;
  o = given;
  const int32_t width = o.width, height = o.height, stride = o.stride;
  if (!o.destPixels || width <= 0 || height <= 0 || stride < width) return false;
  const float x0 = o.vertexPosition[0][0], y0 = o.vertexPosition[0][1];
  const float x1 = o.vertexPosition[1][0], y1 = o.vertexPosition[1][1];
  const float x2 = o.vertexPosition[2][0], y2 = o.vertexPosition[2][1];

  if (!(CornersProbe(o.vertexPosition) == 0.0f)) return false;
  const float area2 = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  if (!(area2 >= kTinyStep)) return false;

  int32_t minX = Floor(x0), maxX = minX, minY = Floor(y0), maxY = minY;
  for (const float* p : {o.vertexPosition[1], o.vertexPosition[2]}) {
    const int32_t x = Floor(p[0]), y = Floor(p[1]);
    minX = x < minX ? x : minX;
    maxX = x > maxX ? x : maxX;
    minY = y < minY ? y : minY;
    maxY = y > maxY ? y : maxY;
  }
  maxX += 1;
  maxY += 1;
  if (maxX < 0 || minX > width - 1 || maxY < 0 || minY > height - 1) return false;

  const float D = (x0 - x2) * (y1 - y2) - (x1 - x2) * (y0 - y2);
  const float invD = std::fabs(D) > 1e-30f ? 1.0f / D : D;
  const bool everyTexel = std::fabs(D) * 0.5f < kTinyStep;
  const float dw0 = (y1 - y2) * invD;
  const float dw1 = (y2 - y0) * invD;

  // Corners sorted by y.
  float cx[3] = {x0, x1, x2}, cy[3] = {y0, y1, y2};
  auto order = [&](int i, int j) {
    if (cy[j] < cy[i]) {
      std::swap(cx[i], cx[j]);
      std::swap(cy[i], cy[j]);
    }
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);

  bool drawn = false;
  const int32_t rowLo = minY < 0 ? 0 : minY;
  const int32_t rowHi = maxY > height - 1 ? height - 1 : maxY;
  for (int32_t row = rowLo; row <= rowHi; ++row) {
    const float Y = static_cast<float>(row);
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    auto takeIn = [&](float v) {
      if (!any) {
        lo = hi = v;
        any = true;
      } else {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      }
    };
    const int edges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& e : edges) {
      const float xa = cx[e[0]], ya = cy[e[0]], xb = cx[e[1]], yb = cy[e[1]];
      if (Floor(ya) == Floor(yb)) {
        if (Floor(ya) == row) {
          takeIn(xa);
          takeIn(xb);
        }
      } else if (ya <= Y && Y <= yb) {
        takeIn(xa + (Y - ya) * (xb - xa) / (yb - ya));
      }
    }
    if (!any) continue;
    int32_t start = Floor(lo), end = Floor(hi);
    if (end < 0 || start > width - 1) continue;
    if (start < 0) start = 0;
    if (end > width - 1) end = width - 1;

    const float X = static_cast<float>(start);
    float w0 = ((y1 - y2) * (X - x2) + (x2 - x1) * (Y - y2)) * invD;
    float w1 = ((y2 - y0) * (X - x2) + (x0 - x2) * (Y - y2)) * invD;
    bool insideSeen = false;
    int32_t index = row * stride + start;
    for (int32_t x = start; x <= end; ++x, ++index) {
      const float w2 = 1.0f - w0 - w1;
      const bool inside = everyTexel || !(w0 < -0.0001f || w0 > 1.0001f || w1 < -0.0001f || w1 > 1.0001f ||
                                          w2 < -0.0001f || w2 > 1.0001f);
      if (!inside) {
        if (insideSeen) break;
      } else {
        insideSeen = true;
        o.texelX = x;
        o.texelY = row;
        o.texelIndex = index;
        o.texelByteOffset = index * o.bytesPerPixel;
        o.texelWeight[0] = w0;
        o.texelWeight[1] = w1;
        o.texelWeight[2] = w2;
        this->ShadeTexel(255, o.destPixels + static_cast<int64_t>(index) * o.bytesPerPixel, nullptr);
        drawn = true;
      }
      w0 += dw0;
      w1 += dw1;
    }
  }
  return drawn;
}

using QTV_GreyTriangleRasterizer = QTV_RasterizerTemplateC<QTV_Shader_GreyScale_Replace,
                                                           MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, MapFilter, float>;

// Sets the first byte of every texel the counter-clockwise triangle covers to
// 255 in a buffer of `width` x `height` texels of `bytesPerTexel` bytes, rows
// `rowLength` texels apart. Corners in texel units (x, y, z; z unused).
void QTV_RasterizeGreyTriangle(const float corner0[3], const float corner1[3], const float corner2[3], int32_t width,
                               int32_t rowLength, int32_t height, uint8_t* pixels, int32_t bytesPerTexel);
