// Small meshes built from polygon lists for the model tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "QTV_Mesh.h"

// A mesh of `vertices` vertices whose polygons list their corner vertices;
// rebuilt so that its adjacency rows are valid. Deleted through the deferred
// deletion by its owner.
inline QTV_Mesh* MakeMesh(int vertices, std::initializer_list<std::vector<int>> polygons) {
  auto* mesh = new QTV_Mesh();
  mesh->SetCounts(vertices, 0, static_cast<int>(polygons.size()));
  int p = 0;
  for (const std::vector<int>& corners : polygons) {
    mesh->SetPolygonCornerCount(p, static_cast<int>(corners.size()));
    for (size_t c = 0; c < corners.size(); ++c) mesh->SetPolygonCornerVertex(p, static_cast<int>(c), corners[c]);
    ++p;
  }
  mesh->AfterRawBuild();
  return mesh;
}

// The items of one bucket-table row.
inline std::vector<int> Row(const QTV_BucketTable& table, int row) {
  const int32_t* r = table.GetRow(row);
  return std::vector<int>(r + 1, r + 1 + r[0]);
}
