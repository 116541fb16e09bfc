// A mesh for the utilities container's tests (deleted with the fixture) and
// two unit quads side by side whose texture layout covers the unit square once.
#pragma once

#include <array>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"

struct UtilityMesh {
  explicit UtilityMesh(const MeshData& data) : mesh(new QTV_Mesh()) { BuildMesh(mesh, data); }
  ~UtilityMesh() { delete mesh; }
  QTV_MeshUtilitiesContainer& Utilities() { return mesh->GetUtilitiesContainer(); }
  std::array<float, 2> CornerUV(int p, int c) {
    const int t = mesh->GetPolygonCornerTextureVertex(p, c);
    if (t < 0) return {-1.0f, -1.0f};
    return {mesh->GetTextureVertices()[t][0], mesh->GetTextureVertices()[t][1]};
  }
  uint32_t PolygonFlags(int p) { return mesh->GetFlagsContainer().GetPolygonFlags(p); }
  QTV_Mesh* mesh;
};

// Two unit quads side by side sharing the texture vertices 1 and 4 of their
// common edge: six texture vertices.
inline MeshData TwoQuads() {
  return MeshData{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                  {{0, 0}, {0.5f, 0}, {1, 0}, {0, 1}, {0.5f, 1}, {1, 1}},
                  {{0, 1, 4, 3}, {1, 2, 5, 4}},
                  {{0, 1, 4, 3}, {1, 2, 5, 4}}};
}
