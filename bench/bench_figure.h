// The benchmarks' million-triangle figure (Spot's triangles split into four
// by their edge midpoints, four times, with Spot's texture) as the one object
// of an engine with the object and render managers; made once per run.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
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
#include "qtv_split_figure.h"
#include "qtv_test_config_home.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"

// The size of the figure's view.
inline constexpr int32_t kFigureWidth = 1280, kFigureHeight = 1024;

using Figure = QTV_SplitFigure;

// The plain loops' fill of one screen triangle (x, y, depth of each corner)
// over a kFigureWidth x kFigureHeight picture: edge functions over its
// bounding box, depth tested and written, one colour. The buffers are shared
// by the threads, read and written through relaxed atomic references (plain
// moves on this machine), without locks.
inline void FillScreenTriangle(const float* t, std::vector<uint32_t>& colour, std::vector<float>& depth) {
  const float ax = t[0] - 0.5f, ay = t[1] - 0.5f, bx = t[3] - 0.5f, by = t[4] - 0.5f, cx = t[6] - 0.5f,
              cy = t[7] - 0.5f;
  const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  if (std::fabs(area) < 1e-12f) return;
  const int32_t minX = std::max(0, static_cast<int32_t>(std::min({ax, bx, cx}))),
                maxX = std::min(kFigureWidth - 1, static_cast<int32_t>(std::max({ax, bx, cx})) + 1);
  const int32_t minY = std::max(0, static_cast<int32_t>(std::min({ay, by, cy}))),
                maxY = std::min(kFigureHeight - 1, static_cast<int32_t>(std::max({ay, by, cy})) + 1);
  const float inv = 1.0f / area;
  for (int32_t y = minY; y <= maxY; ++y)
    for (int32_t x = minX; x <= maxX; ++x) {
      const float px = static_cast<float>(x), py = static_cast<float>(y);
      const float w0 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) * inv;
      const float w1 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) * inv;
      const float w2 = 1.0f - w0 - w1;
      if (w0 < -0.0001f || w1 < -0.0001f || w2 < -0.0001f) continue;
      const float z = w0 * t[2] + w1 * t[5] + w2 * t[8];
      const size_t i = static_cast<size_t>(y) * kFigureWidth + x;
      std::atomic_ref<float> stored(depth[i]);
      if (stored.load(std::memory_order_relaxed) > z) continue;
      stored.store(z, std::memory_order_relaxed);
      std::atomic_ref<uint32_t>(colour[i]).store(0xFF80C0FFu, std::memory_order_relaxed);
    }
}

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
  QTV_SplitFigureTriangles(f, 4);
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
    texture = new QTV_MaterialMapSource();
    texture->LoadFromFile(bench::DataFile("/models/spot/spot_texture.png").c_str());
    mesh = QTV_AddSplitFigureObject(figure, texture)->GetMesh();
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

