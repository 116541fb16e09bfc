// The renderer tests' scene: the object scene (object manager and recording
// test managers) with the render manager registered and helpers that give
// objects a solid-coloured map (the camera and render helpers are in
// software_view.h).
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/objects/object_fixture.h"
#include "render/render_support.h"
#include "render/renderer/software_view.h"
#include "renderer/QTV_RenderManager.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "spatial/QTV_OctreeMeshContainer.h"

// A selection manager whose count of selected vertices the test sets.
class CountingSelectionManager : public TestSelectionManager {
 public:
  int32_t GetSelectedVertexCount() override { return selected; }
  int32_t selected = 1;
};

class RendererScene : public ObjectSceneTest {
 protected:
  // Puts the counting selection manager in the selection slot (from RegisterManagers).
  static void RegisterCountingSelection() {
    QTV_Managers::SetFactory(QTV_Managers::eSelection, [](QTV_Managers& registry) -> QTV_Manager* {
      auto* manager = new CountingSelectionManager;
      registry.selectionManager = manager;
      return manager;
    });
  }
  static CountingSelectionManager& Selection() { return ObjectTestManagers::Of<CountingSelectionManager>(); }

  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    // The render manager alone: the viewports stay the test's stand-in.
    QTV_RegisterRenderManager();
  }
  void SetUp() override {
    ObjectSceneTest::SetUp();
    EnsureMathTables();
  }
  void TearDown() override {
    for (QTV_MaterialMapSource* source : sources_) delete source;
    sources_.clear();
    ObjectSceneTest::TearDown();
  }

  // Spot's texture, a map source the scene deletes; null when its file
  // cannot be read.
  QTV_MaterialMapSource* SpotTexture() {
    auto* texture = new QTV_MaterialMapSource();
    sources_.push_back(texture);
    return texture->LoadFromFile(TestDataPath("models/spot/spot_texture.png").c_str()) ? texture : nullptr;
  }
  // Spot with its texture, the scene's bounds made; false when the texture
  // cannot be read.
  bool AddTexturedSpot() {
    QTV_Object* spot = AddObject("spot", ReadObj(TestDataPath("models/spot/spot_triangulated.obj")));
    QTV_MaterialMapSource* texture = SpotTexture();
    if (!texture) return false;
    GiveMaterial(spot, texture);
    manager_->CalculateBounds();
    return true;
  }

  // A map source of w x h texels of one colour (depth 3) or the given bytes.
  QTV_MaterialMapSource* SolidSource(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    auto* source = new QTV_MaterialMapSource();
    source->SetDimensions(w, h, 3);
    uint8_t* pixels = source->GetPixels();
    for (int32_t i = 0; i < w * h; ++i) pixels[i * 3] = r, pixels[i * 3 + 1] = g, pixels[i * 3 + 2] = b;
    sources_.push_back(source);
    return source;
  }
  // Gives every polygon of the object a material whose Color channel shows `source` (none: no map).
  static QTV_Material* GiveMaterial(QTV_Object* object, QTV_MaterialMapSource* source) {
    QTV_Mesh* mesh = object->GetMesh();
    auto* material = new QTV_Material();
    material->SetName("%s", "skin");
    mesh->AppendMaterial(material);
    const int32_t index = mesh->GetMaterialCount() - 1;
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonMaterial(p, index);
    if (source) material->Color->bindingID = static_cast<int32_t>(mesh->CreateMapBinding(source)->GetID());
    return material;
  }
  static std::vector<uint8_t> Image(QTV_ViewportRenderData& data) {
    const uint8_t* p = data.RenderedPixels.GetPixels();
    return std::vector<uint8_t>(p, p + data.RenderedPixels.GetByteCount());
  }
  // The buffers a software render leaves: colour, depth, unlit colour, light.
  struct Buffers {
    std::vector<uint8_t> colour, unlit, light;
    std::vector<float> depth;
  };
  static Buffers ReadBuffers(QTV_ViewportRenderData& data) {
    Buffers b;
    b.colour = Image(data);
    const float* depth = data.DepthBuffer.GetDataFloat();
    b.depth.assign(depth, depth + static_cast<size_t>(data.DepthBuffer.width) * data.DepthBuffer.height);
    const uint8_t* unlit = data.UnlitRenderedPixels.GetPixels();
    b.unlit.assign(unlit, unlit + data.UnlitRenderedPixels.GetByteCount());
    const uint8_t* light = data.RenderedShadePixels.GetPixels();
    b.light.assign(light, light + data.RenderedShadePixels.GetByteCount());
    return b;
  }

  std::vector<QTV_MaterialMapSource*> sources_;
};
