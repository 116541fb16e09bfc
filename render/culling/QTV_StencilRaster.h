// The per-texel visibility pass of the culling stencils: a triangle in a
// map's texel space, carrying each corner's viewport pixel position, depth
// and facing weight, written into a one-byte stencil after a soft depth test
// over a 5 x 5 pixel block of the viewport's depth buffer.
#pragma once

#include <cstdint>

struct QTV_StencilTarget {
  uint8_t* pixels = nullptr;  // width x height bytes, rows in the map's order
  int32_t width = 0;
  int32_t height = 0;
};

// The depth buffer of the current camera: (1 - z) / 2 per pixel, larger nearer, 0 where nothing was drawn.
struct QTV_StencilDepth {
  const float* depth = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  float blend = 0.70710678f;  // square root of the culling precision
  float strength = 0.9999f;   // 1 / (1.0001 - hardness^2)
};

struct QTV_StencilCorner {
  float u, v;      // texture coordinates 0..1
  double sx, sy;   // viewport pixel position
  float depth;     // (1 - z) / 2
  float weight;    // facing weight 0..1
};

// 1 / (1.0001 - h^2), h clamped to 0..1.
float QTV_StencilDepthStrength(float hardness);
// The soft occlusion factor of n passing samples out of 25.
float QTV_StencilSoftFactor(int32_t passing, float strength);
// Writes every texel whose centre lies inside the triangle (barycentric
// weights within -0.0001 .. 1.0001) and whose viewport pixel is at least 2
// pixels inside the depth buffer; other texels keep their value.
void QTV_RasterizeStencilTriangle(const QTV_StencilCorner corners[3], QTV_StencilTarget& target,
                                  const QTV_StencilDepth& depth);
// Every texel whose coverage byte is not 255 takes the value of the first
// covered (255) texel among its 8 neighbours in row order; a texel without
// one keeps its value.
void QTV_BleedStencil(QTV_StencilTarget& target, const uint8_t* coverage);
