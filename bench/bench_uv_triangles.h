// Spot's UV layout as texel triangles, and the plain coverage blend shader,
// shared by the benchmarks that draw into a map over it (the rasterizer frame,
// the touch-up effects).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"

namespace bench {

using UvTriangle = std::array<float, 6>;  // x0 y0 x1 y1 x2 y2 in texels

// Spot's UV triangles scaled to a mapSize x mapSize map, each split into four
// by its edge midpoints, four times (about a million and a half triangles).
inline std::vector<UvTriangle> SpotUvTriangles(int32_t mapSize) {
  std::vector<UvTriangle> out;
  FILE* file = std::fopen(DataFile("/models/spot/spot_triangulated.obj").c_str(), "rb");
  if (!file) return out;
  std::vector<std::array<float, 2>> uvs;
  char line[1024];
  while (std::fgets(line, sizeof(line), file)) {
    if (line[0] == 'v' && line[1] == 't') {
      std::array<float, 2> t{};
      if (std::sscanf(line + 3, "%f %f", &t[0], &t[1]) == 2) uvs.push_back(t);
    } else if (line[0] == 'f' && line[1] == ' ') {
      int v[3], t[3];
      if (std::sscanf(line + 2, "%d/%d %d/%d %d/%d", &v[0], &t[0], &v[1], &t[1], &v[2], &t[2]) != 6 &&
          std::sscanf(line + 2, "%d/%d/%*d %d/%d/%*d %d/%d/%*d", &v[0], &t[0], &v[1], &t[1], &v[2], &t[2]) != 6)
        continue;
      UvTriangle tri;
      for (int k = 0; k < 3; ++k) {
        tri[2 * k] = uvs[t[k] - 1][0] * mapSize;
        tri[2 * k + 1] = uvs[t[k] - 1][1] * mapSize;
      }
      out.push_back(tri);
    }
  }
  std::fclose(file);
  for (int level = 0; level < 4; ++level) {
    std::vector<UvTriangle> next;
    next.reserve(out.size() * 4);
    for (const UvTriangle& t : out) {
      const float m01x = (t[0] + t[2]) / 2, m01y = (t[1] + t[3]) / 2, m12x = (t[2] + t[4]) / 2,
                  m12y = (t[3] + t[5]) / 2, m20x = (t[4] + t[0]) / 2, m20y = (t[5] + t[1]) / 2;
      next.push_back({t[0], t[1], m01x, m01y, m20x, m20y});
      next.push_back({m01x, m01y, t[2], t[3], m12x, m12y});
      next.push_back({m20x, m20y, m12x, m12y, t[4], t[5]});
      next.push_back({m01x, m01y, m12x, m12y, m20x, m20y});
    }
    out.swap(next);
  }
  return out;
}

// SpotUvTriangles over a 4096 x 4096 map, made once.
inline const std::vector<UvTriangle>& SpotUvTriangles4096() {
  static const std::vector<UvTriangle> triangles = SpotUvTriangles(4096);
  return triangles;
}

// Blends the brush colour over the stroke-start copy by the coverage: the
// landed frame's plain replace.
class CoverageBlendShader : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t coverage, uint8_t* dest, uint8_t* source) {
    const uint8_t* t = QTV_DivideBy255Table + kDivideBy255TableOffset;
    for (int c = 0; c < 3; ++c) dest[c] = static_cast<uint8_t>(source[c] + t[(texelColour[c] - source[c]) * coverage]);
  }
};

}  // namespace bench
