// A software render target for the renderer tests: RGBA colour, float depth,
// one-byte light and three-byte unlit maps, and the option block that points
// a renderer rasterizer at them.
#pragma once

#include <cstdint>
#include <vector>

#include "rasterizer/QTV_RasterizeOptions.h"

struct RenderTarget {
  RenderTarget(int32_t w, int32_t h)
      : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0), depth(static_cast<size_t>(w) * h, 0.0f),
        light(static_cast<size_t>(w) * h, 0), unlit(static_cast<size_t>(w) * h * 3, 0) {}

  // Corners in target pixels with depth z; white corners; locks shared.
  QTV_RasterizeOptions Triangle(const float (&corners)[3][3], bool keepUnlit = true) {
    QTV_RasterizeOptions o;
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) o.vertexPosition[i][k] = corners[i][k];
      for (int k = 0; k < 4; ++k) o.vertexColour[i][k] = 1.0f;
      o.vertexColourCoord[i][0] = corners[i][0] / static_cast<float>(width);
      o.vertexColourCoord[i][1] = corners[i][1] / static_cast<float>(height);
    }
    o.width = o.stride = width;
    o.height = height;
    o.destPixels = o.sourcePixels = rgba.data();
    o.bytesPerPixel = 4;
    o.priorityBuffer = depth.data();
    o.lockTable = QTV_GetTexelLockTable();
    if (keepUnlit) {
      o.coverageOut = light.data();
      o.colourOut = unlit.data();
      o.colourOutStride = 3;
    }
    return o;
  }
  const uint8_t* Pixel(int32_t x, int32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  float Depth(int32_t x, int32_t y) const { return depth[static_cast<size_t>(y) * width + x]; }

  int32_t width, height;
  std::vector<uint8_t> rgba;
  std::vector<float> depth;
  std::vector<uint8_t> light;
  std::vector<uint8_t> unlit;
};
