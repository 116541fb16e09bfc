// Meshes for the hair tests: a scalp (a growth-surface quad) and strands
// laid out as the strand creator lays them out (rows of vertices from the
// root row, V = 1, to the tip row, V = 0), with the materials "Skin" (0,
// plain), "Scalp" (1, growth) and "HairStrands-1" (2, strand).
#pragma once

#include <vector>

#include "hair/QTV_HairElements.h"
#include "maps/QTV_Material.h"
#include "model/mesh/mesh_fixture.h"

enum HairMaterial { kSkinMaterial = 0, kScalpMaterial = 1, kStrandMaterial = 2 };

// Geometry with a material per polygon.
struct HairMeshData {
  MeshData data;
  std::vector<int> materials;  // one per polygon

  // A strand of `columns` × `rows` vertices: row i lies at height
  // base[1] + i * step, column j at base[0] + j * step; UV (j / (columns - 1),
  // 1 - i / (rows - 1)), so the root row (i = 0) has V = 1. Quads between
  // neighbouring rows, material `material`. Answers the first vertex index.
  int AddStrand(float x, float y = 0.0f, float z = 0.0f, int columns = 5, int rows = 21, float step = 0.1f,
                int material = kStrandMaterial) {
    const int first = static_cast<int>(data.positions.size());
    const int firstUV = static_cast<int>(data.uvs.size());
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) {
        data.positions.push_back({x + j * step, y + i * step, z});
        data.uvs.push_back({columns > 1 ? static_cast<float>(j) / (columns - 1) : 0.0f,
                            rows > 1 ? 1.0f - static_cast<float>(i) / (rows - 1) : 0.0f});
      }
    for (int i = 0; i + 1 < rows; ++i)
      for (int j = 0; j + 1 < columns; ++j) {
        const int a = i * columns + j;
        const std::vector<int> corners = {a, a + 1, a + columns + 1, a + columns};
        std::vector<int> v, t;
        for (int c : corners) {
          v.push_back(first + c);
          t.push_back(firstUV + c);
        }
        AddPolygon(v, t, material);
      }
    return first;
  }
  // A flat growth quad of side `size` in the xz plane at height y, facing +y.
  int AddScalp(float x, float y, float z, float size, int material = kScalpMaterial) {
    const int first = static_cast<int>(data.positions.size());
    const int firstUV = static_cast<int>(data.uvs.size());
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& c : corners) {
      data.positions.push_back({x + c[0] * size, y, z + c[1] * size});
      data.uvs.push_back({c[0], c[1]});
    }
    AddPolygon({first, first + 1, first + 2, first + 3}, {firstUV, firstUV + 1, firstUV + 2, firstUV + 3}, material);
    return first;
  }
  void AddPolygon(const std::vector<int>& vertices, const std::vector<int>& uvs, int material) {
    data.polygons.push_back(vertices);
    data.polygonUVs.push_back(uvs);
    materials.push_back(material);
  }
};

// The three materials, then the geometry and the materials of the polygons,
// then the rebuild.
inline void BuildHairMesh(QTV_Mesh* mesh, const HairMeshData& hair) {
  const char* names[] = {"Skin", "Scalp", "HairStrands-1"};
  for (const char* name : names) {
    auto* material = new QTV_Material();
    material->SetName("%s", name);
    mesh->GetMaterialContainer().AppendMaterial(material);
  }
  mesh->GetMaterialContainer().GetMaterialAt(kScalpMaterial)->SetCustomPropertyBool(kHairIsGrowth, true, 2);
  mesh->GetMaterialContainer().GetMaterialAt(kStrandMaterial)->SetCustomPropertyBool(kHairIsStrand, true, 2);
  BuildMesh(mesh, hair.data, false);
  for (size_t p = 0; p < hair.materials.size(); ++p) mesh->SetPolygonMaterial(static_cast<int>(p), hair.materials[p]);
  mesh->AfterRawBuild();
}

