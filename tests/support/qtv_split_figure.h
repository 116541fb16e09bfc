// A big figure for the tests and benchmarks that draw many triangles: a
// triangle mesh split into four by its edge midpoints, a number of times, then
// made the one object of the object manager with a texture on its material.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

// Triangles over positions, and over texture coordinates corner for corner.
struct QTV_SplitFigure {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::array<int32_t, 3>> triangles, triangleUVs;
};

// Splits every triangle into four by its edge midpoints, `levels` times
// (positions and texture coordinates alike; shared midpoints are not merged).
inline void QTV_SplitFigureTriangles(QTV_SplitFigure& f, int levels) {
  for (int level = 0; level < levels; ++level) {
    QTV_SplitFigure next;
    next.positions = f.positions;
    next.uvs = f.uvs;
    next.triangles.reserve(f.triangles.size() * 4);
    next.triangleUVs.reserve(f.triangles.size() * 4);
    auto midpoint = [](auto& list, int32_t a, int32_t b) {
      auto m = list[a];
      for (size_t k = 0; k < m.size(); ++k) m[k] = (list[a][k] + list[b][k]) * 0.5f;
      list.push_back(m);
      return static_cast<int32_t>(list.size() - 1);
    };
    for (size_t i = 0; i < f.triangles.size(); ++i) {
      const auto& v = f.triangles[i];
      const auto& t = f.triangleUVs[i];
      const int32_t a = midpoint(next.positions, v[0], v[1]), b = midpoint(next.positions, v[1], v[2]),
                    c = midpoint(next.positions, v[2], v[0]);
      const int32_t ta = midpoint(next.uvs, t[0], t[1]), tb = midpoint(next.uvs, t[1], t[2]),
                    tc = midpoint(next.uvs, t[2], t[0]);
      next.triangles.insert(next.triangles.end(), {{v[0], a, c}, {a, v[1], b}, {c, b, v[2]}, {a, b, c}});
      next.triangleUVs.insert(next.triangleUVs.end(), {{t[0], ta, tc}, {ta, t[1], tb}, {tc, tb, t[2]}, {ta, tb, tc}});
    }
    f = std::move(next);
  }
}

// The figure as a new object named "spot" in the object manager's tree, with
// one material whose Color channel shows `texture` (the caller keeps it);
// answers the object.
inline QTV_Object* QTV_AddSplitFigureObject(const QTV_SplitFigure& f, QTV_MaterialMapSource* texture) {
  auto* object = new QTV_Object();
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  mesh->SetCounts(static_cast<int32_t>(f.positions.size()), static_cast<int32_t>(f.uvs.size()),
                  static_cast<int32_t>(f.triangles.size()));
  for (size_t v = 0; v < f.positions.size(); ++v)
    for (int k = 0; k < 3; ++k) mesh->GetBasePositions()[static_cast<int32_t>(v)][k] = f.positions[v][k];
  for (size_t t = 0; t < f.uvs.size(); ++t)
    for (int k = 0; k < 2; ++k) mesh->GetTextureVertices()[static_cast<int32_t>(t)][k] = f.uvs[t][k];
  for (size_t p = 0; p < f.triangles.size(); ++p) {
    const auto pi = static_cast<int32_t>(p);
    mesh->SetPolygonCornerCount(pi, 3);
    for (int c = 0; c < 3; ++c) {
      mesh->SetPolygonCornerVertex(pi, c, f.triangles[p][c]);
      mesh->SetPolygonCornerTextureVertex(pi, c, f.triangleUVs[p][c]);
    }
  }
  mesh->AfterRawBuild();
  object->SetName("spot");
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  objects->GetObjectTree()->AddMember(object);
  auto* material = new QTV_Material();
  mesh->AppendMaterial(material);
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonMaterial(p, mesh->GetMaterialCount() - 1);
  material->Color->bindingID = static_cast<int32_t>(mesh->CreateMapBinding(texture)->GetID());
  objects->CalculateBounds();
  return object;
}
