// The mirror-symmetric box that the symmetry tests and the picking test share.
#pragma once

#include "model/mesh/mesh_fixture.h"

// Vertex (xi, y, z) of the box: x = xi - 1.
inline int BoxVertex(int xi, int y, int z) { return xi * 4 + y * 2 + z; }

// A closed box over x = -1..1, y and z 0..1, cut at x = 0: a ring of four
// vertices on the plane. Quads 0-3 lie on the -x side, 4-7 are their mirrors
// on the +x side, 8 closes -x and 9 closes +x.
inline MeshData BoxOnPlane() {
  MeshData data;
  for (int xi = 0; xi < 3; ++xi)
    for (int y = 0; y < 2; ++y)
      for (int z = 0; z < 2; ++z)
        data.positions.push_back({static_cast<float>(xi - 1), static_cast<float>(y), static_cast<float>(z)});
  for (int s = 0; s < 2; ++s) {
    data.polygons.push_back({BoxVertex(s, 0, 0), BoxVertex(s + 1, 0, 0), BoxVertex(s + 1, 0, 1), BoxVertex(s, 0, 1)});
    data.polygons.push_back({BoxVertex(s, 1, 0), BoxVertex(s, 1, 1), BoxVertex(s + 1, 1, 1), BoxVertex(s + 1, 1, 0)});
    data.polygons.push_back({BoxVertex(s, 0, 0), BoxVertex(s, 1, 0), BoxVertex(s + 1, 1, 0), BoxVertex(s + 1, 0, 0)});
    data.polygons.push_back({BoxVertex(s, 0, 1), BoxVertex(s + 1, 0, 1), BoxVertex(s + 1, 1, 1), BoxVertex(s, 1, 1)});
  }
  data.polygons.push_back({BoxVertex(0, 0, 0), BoxVertex(0, 0, 1), BoxVertex(0, 1, 1), BoxVertex(0, 1, 0)});
  data.polygons.push_back({BoxVertex(2, 0, 0), BoxVertex(2, 1, 0), BoxVertex(2, 1, 1), BoxVertex(2, 0, 1)});
  return data;
}
