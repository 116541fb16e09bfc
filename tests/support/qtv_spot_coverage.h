// Spot's UV layout as coverage at `side` x `side` texels: 255 for every texel
// whose centre lies in a UV triangle, 0 elsewhere (all 0 when the model file
// cannot be opened). The caller names the file: tests through
// QTV_TestDataFile, benchmarks through bench::DataFile, which report a
// missing one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Reads the file once, line by line, collecting texture coordinates as they come and rasterising
// each face at once against those read so far. Faces are cut into triangles, and each triangle
// tests the texel centres in its clipped bounding box. Row 0 holds v = 0, so the result is not
// flipped vertically.
inline std::vector<uint8_t> SpotCoverage(int32_t side, const std::string& path) {
  std::vector<uint8_t> coverage(static_cast<size_t>(side) * side, 0);
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return coverage;
  std::vector<std::pair<float, float>> uvs;
  char line[512];
  while (std::fgets(line, sizeof line, file)) {
    float u, v;
    if (std::sscanf(line, "vt %f %f", &u, &v) == 2) {
      // Stored in texel units: with side 256, u = 0.5 becomes 128.
      uvs.emplace_back(u * side, v * side);
      continue;
    }
    if (line[0] != 'f' || line[1] != ' ') continue;
    std::vector<int> corners;
    for (char* token = std::strtok(line + 2, " \t\r\n"); token; token = std::strtok(nullptr, " \t\r\n")) {
      const char* slash = std::strchr(token, '/');
      // The second field is the 1-based texture index, so "5/7/2" gives 6; "5//2" has none and
      // adds no corner.
      if (slash && slash[1] != '/') corners.push_back(std::atoi(slash + 1) - 1);
    }
    // Fans out from corner 0: a quad gives 0,1,2 and 0,2,3.
    for (size_t k = 2; k < corners.size(); ++k) {
      const int idx[3] = {corners[0], corners[k - 1], corners[k]};
      bool ok = true;
      for (int i : idx) ok = ok && i >= 0 && i < static_cast<int>(uvs.size());
      if (!ok) continue;
      const auto [ax, ay] = uvs[idx[0]];
      const auto [bx, by] = uvs[idx[1]];
      const auto [cx, cy] = uvs[idx[2]];
      const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
      if (area == 0.0f) continue;
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
      // Clamping keeps writes inside the buffer; parts outside 0..1 are cut off, not wrapped.
      const int x1 = std::min(side - 1, static_cast<int>(std::ceil(std::max({ax, bx, cx}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({ay, by, cy}))));
      const int y1 = std::min(side - 1, static_cast<int>(std::ceil(std::max({ay, by, cy}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const float px = x + 0.5f, py = y + 0.5f;
          // Multiplying by the signed area makes inside non-negative for either winding. For
          // (0,0), (4,0), (0,4) the area is 16 and centre (0.5, 0.5) gives e0 = 2 * 16 = 32.
          const float e0 = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) * area;
          const float e1 = ((cx - bx) * (py - by) - (cy - by) * (px - bx)) * area;
          const float e2 = ((ax - cx) * (py - cy) - (ay - cy) * (px - cx)) * area;
          if (e0 >= 0 && e1 >= 0 && e2 >= 0) coverage[static_cast<size_t>(y) * side + x] = 255;
        }
    }
  }
  std::fclose(file);
  return coverage;
}
