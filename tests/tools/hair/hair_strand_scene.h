// The scene of the strand tool tests: the tool manager's scene with a scalp
// object (a grid in the xz plane facing +y whose one material is a growth
// material) and a viewport stand-in whose growth-surface pick answers a
// chosen mesh point and normal.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "maps/QTV_Material.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "tools/framework/tool_manager_scene.h"

// The stand-in's pick also reports the mesh point and normal of the hit.
class HairPickViewports : public TestViewportManager {
 public:
  void GetLastPickedPoint(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = point[k];
  }
  void GetLastPickedNormal(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = normal[k];
  }
  std::array<float, 3> point{0.0f, 0.0f, 0.0f};
  std::array<float, 3> normal{0.0f, 1.0f, 0.0f};
};

// A grid of (2 n + 1) x (n + 1) vertices over x in -n..n, z in 0..n at
// y = 0, one unit apart, with quads wound to face +y and a UV per vertex.
inline MeshData ScalpGrid(int n) {
  MeshData data;
  const int columns = 2 * n + 1;
  for (int z = 0; z <= n; ++z)
    for (int x = -n; x <= n; ++x) {
      data.positions.push_back({static_cast<float>(x), 0.0f, static_cast<float>(z)});
      data.uvs.push_back({static_cast<float>(x + n) / (2.0f * n), static_cast<float>(z) / n});
    }
  for (int z = 0; z < n; ++z)
    for (int x = 0; x + 1 < columns; ++x) {
      const int v = z * columns + x;
      data.polygons.push_back({v, v + columns, v + columns + 1, v + 1});
      data.polygonUVs.push_back({v, v + columns, v + columns + 1, v + 1});
    }
  return data;
}

class HairStrandScene : public ToolManagerScene {
 protected:
  // The scalp object: every polygon of material 0, "Scalp", with
  // "hair/isGrowth" set when `growth`.
  QTV_Object* AddScalp(const char* name, int n = 2, bool growth = true) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, ScalpGrid(n));
    auto* scalp = new QTV_Material;
    scalp->SetName("%s", "Scalp");
    if (growth) scalp->SetCustomPropertyBool("hair/isGrowth", true, 2);
    mesh->GetMaterialContainer().ReplaceMaterials({scalp});
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonMaterial(p, 0);
    mesh->AfterRawBuild();
    mesh->CalculateBounds();
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  // The next pick hits `mesh` (polygon 0) at the mesh point with the normal;
  // a null mesh hits nothing.
  void AimAt(QTV_Mesh* mesh, std::array<float, 3> point, std::array<float, 3> normal = {0.0f, 1.0f, 0.0f},
             int32_t polygon = 0) {
    picks_.pickedMesh = mesh;
    picks_.pickedPolygon = mesh ? polygon : -1;
    picks_.point = point;
    picks_.normal = normal;
  }
  static std::vector<std::string>& Warnings() { return log_.warnings; }

  HairPickViewports picks_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> picksSlot_{QTV_Managers::eViewport,
                                                                                         &picks_};
};
