// The renderer tests' scene: the object scene (object manager and recording
// test managers) with the render library registered, a camera facing the
// xy plane and helpers that give objects a solid-coloured map.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "QTV_RenderLibrary.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/objects/object_fixture.h"
#include "render/render_support.h"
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
    QTV_RegisterRenderLibrary();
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

  // A camera of w x h pixels looking down -z at the scene: a world unit is
  // `zoom` normalised units... whose view centre is `centre`.
  static void FaceXY(QTV_ViewportRenderData& data, int32_t w, int32_t h, float zoom, float cx, float cy) {
    data.Camera.SetScreenRect(0, 0, w, h);
    data.Camera.SetFrontView(false);
    data.Camera.ForceZoom(zoom);
    const float centre[3] = {cx, cy, 0.0f};
    data.Camera.MoveLookAt(centre);
    data.Camera.BackgroundOffset[0] = data.Camera.BackgroundOffset[1] = 0.0f;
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
  // A software render of the data, waited for.
  static void RenderSoftware(QTV_Renderer4& renderer, QTV_ViewportRenderData& data) {
    renderer.RenderViewport(&data);
    renderer.WaitForRenderThread();
  }
  static const uint8_t* Pixel(QTV_ViewportRenderData& data, int32_t x, int32_t y) {
    return data.RenderedPixels.GetPixels() + (static_cast<size_t>(y) * data.RenderedPixels.GetWidth() + x) * 4;
  }
  static std::vector<uint8_t> Image(QTV_ViewportRenderData& data) {
    const uint8_t* p = data.RenderedPixels.GetPixels();
    return std::vector<uint8_t>(p, p + data.RenderedPixels.GetByteCount());
  }

  std::vector<QTV_MaterialMapSource*> sources_;
};
