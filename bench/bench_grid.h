// A flat grid of quads for the benches of whole-mesh operations.
#pragma once

#include "mesh/QTV_Mesh.h"

namespace bench {

// A new mesh owned by `owner`: side × side vertices one unit apart at height
// z, joined by (side − 1)² quads.
inline QTV_Mesh* MakeQuadGrid(QTV_Object* owner, int side, float z = 0.0f) {
  auto* mesh = new QTV_Mesh(owner);
  mesh->SetCounts(side * side, 0, (side - 1) * (side - 1));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float* p = mesh->GetBasePositions()[y * side + x];
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = z;
    }
  int p = 0;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x, ++p) {
      const int corners[4] = {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x};
      mesh->SetPolygonCornerCount(p, 4);
      for (int c = 0; c < 4; ++c) mesh->SetPolygonCornerVertex(p, c, corners[c]);
    }
  mesh->AfterRawBuild();
  return mesh;
}

}  // namespace bench
