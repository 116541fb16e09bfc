// Meshes for the automatic UV layout tests: a cube of six quads and a
// tessellated sphere, and a chart run over every visible polygon.
#pragma once

#include <cmath>
#include <memory>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "uvlayout/QTV_AutoMapLayout.h"

struct MeshDeleter {
  void operator()(QTV_Mesh* mesh) const { delete mesh; }
};
using MeshPtr = std::unique_ptr<QTV_Mesh, MeshDeleter>;

inline MeshPtr NewMesh(const MeshData& data) {
  MeshPtr mesh(new QTV_Mesh());
  BuildMesh(mesh.get(), data);
  return mesh;
}

// Unit cube, faces in the order -z, +z, -y, +y, -x, +x, wound outwards.
inline MeshData Cube() {
  MeshData d;
  d.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  d.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  return d;
}

// A closed sphere of `rings` latitude bands and `segments` longitudes: quads
// between rings, triangles at the poles.
inline MeshData Sphere(int rings, int segments) {
  MeshData d;
  const float pi = 3.14159265f;
  d.positions.push_back({0, 0, -1});
  for (int r = 1; r < rings; ++r) {
    const float t = pi * static_cast<float>(r) / rings - pi / 2;
    for (int s = 0; s < segments; ++s) {
      const float a = 2 * pi * static_cast<float>(s) / segments;
      d.positions.push_back({std::cos(t) * std::cos(a), std::cos(t) * std::sin(a), std::sin(t)});
    }
  }
  d.positions.push_back({0, 0, 1});
  const int top = static_cast<int>(d.positions.size()) - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments; ++s) d.polygons.push_back({0, at(1, s + 1), at(1, s)});
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) d.polygons.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
  for (int s = 0; s < segments; ++s) d.polygons.push_back({at(rings - 1, s), at(rings - 1, s + 1), top});
  return d;
}

// Marks every visible, unlocked polygon for the layout and builds the charts.
inline void BuildChartsOver(QTV_AutoMapLayout& layout, QTV_Mesh* mesh, float quality, float magnifier = 1.0f) {
  layout.Reset();
  layout.SetMesh(mesh);
  QTV_AutoMapLayout::SetQuality(quality);
  layout.SetSelectionMagnifier(magnifier);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    const bool takesPart = !mesh->IsPolygonFlagSet(p, kAutoMapPolygonHidden | kAutoMapPolygonLocked);
    mesh->UpdatePolygonFlags(p, kAutoMapPolygonInChart | kAutoMapPolygonToLayOut,
                             takesPart ? kAutoMapPolygonToLayOut : 0u);
  }
  layout.Build();
}
