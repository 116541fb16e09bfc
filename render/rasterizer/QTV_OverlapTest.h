// The drawing instrument of the UV-overlap check: a shader that counts
// instead of painting and the rasterizer instance (0x200081) that draws one
// UV triangle with it into an 8-bit counting map, answering how many texels
// the triangle covered and how many of them had been covered at least twice
// before. A texel's byte stops at 255.
//
// Threads drawing into one counting map at the same time share one lock
// table through the options; without one, each call locks nothing that
// another thread could see.
#pragma once

#include <cstdint>

#include "rasterizer/QTV_RasterizeOptions.h"
#include "rasterizer/QTV_Shader.h"

class QTV_Shader_OverlapTest : public virtual QTV_Shader {
 public:
  // Counts the texel into the triangle's totals and raises its byte.
  void ShadeTexel(uint8_t /*coverage*/, uint8_t* dest, uint8_t* /*source*/) {
    if (dest[0] < 255) ++dest[0];
    ++drawn;
    if (dest[0] > 2) ++overlapping;
  }

  int32_t drawn = 0;
  int32_t overlapping = 0;
};

// The options of one overlap-test triangle and its two counts.
struct QTV_OverlapTestOptions {
  QTV_RasterizeOptions options;  // the corners in texel coordinates, the counting map, an optional lock table
  int32_t drawn = 0;             // texels drawn by the last triangle
  int32_t overlapping = 0;       // texels of the last triangle drawn at least twice before
};

// The options' defaults and both counts 0.
void QTV_OverlapTest_PrepareOptions(QTV_OverlapTestOptions& options);
// Draws the triangle and writes its own two counts into the record.
void QTV_OverlapTest_RasterizeTriangle(QTV_OverlapTestOptions& options);

// The UV-overlap check's triangle counter (QTV_UVOverlapCounter): one
// triangle, corners in texel coordinates, into a width x height counting map.
void QTV_CountOverlapTriangle(uint8_t* map, int32_t width, int32_t height, const float corners[3][2], int32_t& drawn,
                              int32_t& overlapping);
