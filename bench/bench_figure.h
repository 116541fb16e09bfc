// The benchmarks' million-triangle figure (Spot's triangles split into four
// by their edge midpoints, four times, with Spot's texture) as the one object
// of an engine with the object and render managers; made once per run.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "QTV_RenderLibrary.h"
#include "base/QTV_Math.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_test_config_home.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"

// The size of the figure's view.
inline constexpr int32_t kFigureWidth = 1280, kFigureHeight = 1024;

struct Figure {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::array<int32_t, 3>> triangles, triangleUVs;
};

// Spot, each triangle split into four, four times (positions and UVs alike).
inline Figure LoadFigure() {
  Figure f;
  FILE* file = std::fopen(bench::DataFile("/models/spot/spot_triangulated.obj").c_str(), "rb");
  if (!file) return f;
  char line[1024];
  while (std::fgets(line, sizeof(line), file)) {
    if (line[0] == 'v' && line[1] == ' ') {
      std::array<float, 3> p{};
      if (std::sscanf(line + 2, "%f %f %f", &p[0], &p[1], &p[2]) == 3) f.positions.push_back(p);
    } else if (line[0] == 'v' && line[1] == 't') {
      std::array<float, 2> t{};
      if (std::sscanf(line + 3, "%f %f", &t[0], &t[1]) == 2) f.uvs.push_back(t);
    } else if (line[0] == 'f' && line[1] == ' ') {
      int v[3], t[3];
      if (std::sscanf(line + 2, "%d/%d %d/%d %d/%d", &v[0], &t[0], &v[1], &t[1], &v[2], &t[2]) != 6 &&
          std::sscanf(line + 2, "%d/%d/%*d %d/%d/%*d %d/%d/%*d", &v[0], &t[0], &v[1], &t[1], &v[2], &t[2]) != 6)
        continue;
      f.triangles.push_back({v[0] - 1, v[1] - 1, v[2] - 1});
      f.triangleUVs.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
    }
  }
  std::fclose(file);
  for (int level = 0; level < 4; ++level) {
    Figure next;
    next.positions = f.positions;
    next.uvs = f.uvs;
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
  return f;
}

// The engine with the object and render managers and the figure as its one object.
struct Scene {
  Scene() : home("renderer_bench") {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterObjectManager();
    QTV_RegisterRenderLibrary();
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!QTV_ByteToUnitTable) QTV_InitializeMathLookupTables();
    figure = LoadFigure();
    if (!engine || figure.triangles.empty()) return;
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    mesh->SetCounts(static_cast<int32_t>(figure.positions.size()), static_cast<int32_t>(figure.uvs.size()),
                    static_cast<int32_t>(figure.triangles.size()));
    for (size_t v = 0; v < figure.positions.size(); ++v)
      for (int k = 0; k < 3; ++k) mesh->GetBasePositions()[static_cast<int32_t>(v)][k] = figure.positions[v][k];
    for (size_t t = 0; t < figure.uvs.size(); ++t)
      for (int k = 0; k < 2; ++k) mesh->GetTextureVertices()[static_cast<int32_t>(t)][k] = figure.uvs[t][k];
    for (size_t p = 0; p < figure.triangles.size(); ++p) {
      const auto pi = static_cast<int32_t>(p);
      mesh->SetPolygonCornerCount(pi, 3);
      for (int c = 0; c < 3; ++c) {
        mesh->SetPolygonCornerVertex(pi, c, figure.triangles[p][c]);
        mesh->SetPolygonCornerTextureVertex(pi, c, figure.triangleUVs[p][c]);
      }
    }
    mesh->AfterRawBuild();
    object->SetName("spot");
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    objects->GetObjectTree()->AddMember(object);
    texture = new QTV_MaterialMapSource();
    texture->LoadFromFile(bench::DataFile("/models/spot/spot_texture.png").c_str());
    auto* material = new QTV_Material();
    mesh->AppendMaterial(material);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonMaterial(p, mesh->GetMaterialCount() - 1);
    material->Color->bindingID = static_cast<int32_t>(mesh->CreateMapBinding(texture)->GetID());
    objects->CalculateBounds();
    this->mesh = mesh;
  }
  ~Scene() {
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
    delete texture;
  }
  void Camera(QTV_ViewportRenderData& data) const {
    data.Camera.SetScreenRect(0, 0, kFigureWidth, kFigureHeight);
    data.Camera.SetFrontView(false);
    data.Camera.ForceZoom(0.9f);
    const float centre[3] = {0.0f, 0.35f, 0.0f};
    data.Camera.MoveLookAt(centre);
  }
  bool Ready() const { return mesh != nullptr; }

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  Figure figure;
  QTV_Mesh* mesh = nullptr;
  QTV_MaterialMapSource* texture = nullptr;
};

inline Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

