// Small meshes built from polygon lists, a reader for the test-data OBJ files,
// and error capture for the model tests.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "mesh/QTV_Mesh.h"
#include "qtv_error_text.h"
#include "qtv_test_data.h"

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

// Geometry for a mesh: positions, texture vertices and polygons with corner
// vertices and (optionally) corner texture vertices.
struct MeshData {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::vector<int>> polygons;
  std::vector<std::vector<int>> polygonUVs;  // empty, or one list per polygon
};

// Fills `mesh` through the count protocol and the builder interface; with
// `rebuild`, ends with AfterRawBuild.
inline void BuildMesh(QTV_Mesh* mesh, const MeshData& data, bool rebuild = true) {
  mesh->SetCounts(static_cast<int>(data.positions.size()), static_cast<int>(data.uvs.size()),
                  static_cast<int>(data.polygons.size()));
  for (size_t v = 0; v < data.positions.size(); ++v)
    for (int k = 0; k < 3; ++k) mesh->GetBasePositions()[static_cast<int>(v)][k] = data.positions[v][k];
  for (size_t t = 0; t < data.uvs.size(); ++t)
    for (int k = 0; k < 2; ++k) mesh->GetTextureVertices()[static_cast<int>(t)][k] = data.uvs[t][k];
  for (size_t p = 0; p < data.polygons.size(); ++p) {
    const std::vector<int>& corners = data.polygons[p];
    const int pi = static_cast<int>(p);
    mesh->SetPolygonCornerCount(pi, static_cast<int>(corners.size()));
    for (size_t c = 0; c < corners.size(); ++c) {
      mesh->SetPolygonCornerVertex(pi, static_cast<int>(c), corners[c]);
      if (p < data.polygonUVs.size()) mesh->SetPolygonCornerTextureVertex(pi, static_cast<int>(c), data.polygonUVs[p][c]);
    }
  }
  if (rebuild) mesh->AfterRawBuild();
}

// A unit quad at height z with a texture vertex under each corner.
inline MeshData UnitQuad(float z = 0.0f) {
  MeshData data;
  data.positions = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  data.polygons = {{0, 1, 2, 3}};
  data.polygonUVs = {{0, 1, 2, 3}};
  return data;
}

// A flat grid of side × side vertices at whole coordinates, with a quad
// between each four neighbours.
inline MeshData QuadGrid(int side) {
  MeshData data;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) data.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int v = y * side + x;
      data.polygons.push_back({v, v + 1, v + side + 1, v + side});
    }
  return data;
}

// QuadGrid(side) with its quads cut into two triangles on every third row
// (the rows `cutRow` modulo 3) and left out (holes, with open edges around
// them) at the places `holeAt` modulo `holeEvery`.
inline MeshData MixedQuadGrid(int side, int cutRow, int holeEvery, int holeAt) {
  MeshData data = QuadGrid(side);
  std::vector<std::vector<int>> polygons;
  for (size_t i = 0; i < data.polygons.size(); ++i) {
    const std::vector<int>& q = data.polygons[i];
    if (static_cast<int>(i % static_cast<size_t>(holeEvery)) == holeAt) continue;
    if (static_cast<int>((i / static_cast<size_t>(side - 1)) % 3) == cutRow) {
      polygons.push_back({q[0], q[1], q[2]});
      polygons.push_back({q[0], q[2], q[3]});
    } else {
      polygons.push_back(q);
    }
  }
  data.polygons = std::move(polygons);
  return data;
}

// Reads the v, vt and f lines of a test-data OBJ file (f corners "v", "v/t",
// "v/t/n" or "v//n", 1-based); an empty result when the file cannot be read.
inline MeshData ReadObj(const std::string& path) {
  MeshData data;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return data;
  char line[4096];
  while (std::fgets(line, sizeof(line), file)) {
    if (line[0] == 'v' && line[1] == ' ') {
      std::array<float, 3> p{};
      if (std::sscanf(line + 2, "%f %f %f", &p[0], &p[1], &p[2]) == 3) data.positions.push_back(p);
    } else if (line[0] == 'v' && line[1] == 't' && line[2] == ' ') {
      std::array<float, 2> t{};
      if (std::sscanf(line + 3, "%f %f", &t[0], &t[1]) == 2) data.uvs.push_back(t);
    } else if (line[0] == 'f' && line[1] == ' ') {
      std::vector<int> corners, uvs;
      const char* s = line + 2;
      while (*s) {
        while (*s == ' ' || *s == '\t') ++s;
        if (*s == '\n' || *s == '\r' || !*s) break;
        int v = 0, t = 0, read = 0;
        if (std::sscanf(s, "%d/%d%n", &v, &t, &read) == 2 || std::sscanf(s, "%d%n", &v, &read) == 1) {
          corners.push_back(v - 1);
          uvs.push_back(t - 1);
        }
        while (*s && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') ++s;
      }
      data.polygons.push_back(corners);
      data.polygonUVs.push_back(uvs);
    }
  }
  std::fclose(file);
  if (data.uvs.empty()) data.polygonUVs.clear();
  return data;
}

inline std::string TestDataPath(const char* relative) { return QTV_TestDataFile(relative); }

// The items of one bucket-table row.
inline std::vector<int> Row(const QTV_BucketTable& table, int row) {
  const int32_t* r = table.GetRow(row);
  return std::vector<int>(r + 1, r + 1 + r[0]);
}

// A stand-in for the owning object: the mesh only keeps the pointer.
inline QTV_Object* FakeOwner() {
  static int token;
  return reinterpret_cast<QTV_Object*>(&token);
}
