// An engine bound to a loose configuration folder of the test's own, and a
// destination object whose mesh carries named materials.
#pragma once

#include <string>
#include <vector>

#include "engine/QTV_VarnockTransferEngine.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/mesh/mesh_fixture.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "varnock/varnock_fixture.h"

namespace varnock_fixture {

class EngineTest : public VarnockTest {
 protected:
  void SetUp() override {
    VarnockTest::SetUp();
    configuration_.folder = root_ + "Config/";
    std::filesystem::create_directories(configuration_.folder);
    engine_.configuration = &configuration_;
  }
  void TearDown() override {
    engine_.mapGroups.clear();
    engine_.destMaps.clear();
    for (QTV_Object* object : objects_) delete object;
    for (QTV_MaterialMapSource* map : maps_) delete map;
    VarnockTest::TearDown();
  }
  void WriteConfigFile(const std::string& name, const std::string& text) { WriteFile(configuration_.folder + name, text); }
  // An object named `name` whose mesh holds one material per name, no polygons.
  QTV_Mesh* MeshWithMaterials(const char* name, const std::vector<std::string>& materials) {
    auto* object = new QTV_Object();
    object->SetName(name);
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    for (const std::string& m : materials) {
      auto* material = new QTV_Material();
      material->SetName("%s", m.c_str());
      mesh->AppendMaterial(material);
    }
    objects_.push_back(object);
    return mesh;
  }

  // An object whose mesh is built from `data`, then given the materials; the
  // polygons take the materials given per polygon (none: the first).
  QTV_Mesh* MeshFromData(const char* name, const MeshData& data, const std::vector<std::string>& materials,
                         const std::vector<int>& polygonMaterials = {}) {
    QTV_Mesh* mesh = MeshWithMaterials(name, {});
    BuildMesh(mesh, data);
    std::vector<QTV_Material*> old, list;
    for (int i = 0; i < mesh->GetMaterialListCount(); ++i) old.push_back(mesh->GetMaterialAt(i));
    for (const std::string& m : materials) {
      auto* material = new QTV_Material();
      material->SetName("%s", m.c_str());
      list.push_back(material);
    }
    mesh->ReplaceMaterials(list);
    for (QTV_Material* material : old) delete material;
    for (size_t p = 0; p < data.polygons.size(); ++p)
      mesh->SetPolygonMaterial(static_cast<int>(p), p < polygonMaterials.size() ? polygonMaterials[p] : 0);
    return mesh;
  }
  // A map of the size whose texels follow a pattern, bound to the channel of the material.
  QTV_MaterialMapSource* BindPatternMap(QTV_Mesh* mesh, const char* material, const char* channel, int w, int h,
                                        int bytesPerPixel = 3) {
    auto* map = new QTV_MaterialMapSource();
    map->SetDimensions(w, h, bytesPerPixel);
    uint8_t* pixels = map->GetPixels();
    for (int i = 0; i < w * h * bytesPerPixel; ++i) pixels[i] = static_cast<uint8_t>((i * 37 + i / 7) & 0xFF);
    maps_.push_back(map);
    QTV_MaterialMapBinding* binding = mesh->CreateMapBinding(map);
    mesh->FindMaterial(material)->FindChannelByName(channel)->bindingID = static_cast<int32_t>(binding->GetID());
    mesh->RefreshMapBindings();
    return map;
  }
  QTV_MaterialMapSource* NewMap(int w, int h, float grey) {
    auto* map = new QTV_MaterialMapSource();
    const float colour[3] = {grey, grey, grey};
    map->Initialize(w, h, colour);
    maps_.push_back(map);
    return map;
  }

  VarnockConfiguration configuration_;
  std::vector<QTV_MaterialMapSource*> maps_;
  QTV_VarnockTransferEngine engine_;
  std::vector<QTV_Object*> objects_;
};

}  // namespace varnock_fixture
