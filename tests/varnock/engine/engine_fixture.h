// An engine bound to a loose configuration folder of the test's own, and a
// destination object whose mesh carries named materials.
#pragma once

#include <string>
#include <vector>

#include "engine/QTV_VarnockTransferEngine.h"
#include "maps/QTV_Material.h"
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
    for (QTV_Object* object : objects_) delete object;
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

  VarnockConfiguration configuration_;
  QTV_VarnockTransferEngine engine_;
  std::vector<QTV_Object*> objects_;
};

}  // namespace varnock_fixture
