// A map-manager scene with the render library's overdraw worker: the worker
// is stopped after each test, and a map's coverage is read once the worker
// has finished it.
#pragma once

#include <cstdint>
#include <vector>

#include "managers/QTV_RenderManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_OverdrawBuffer.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "model/maps/map_manager_scene.h"
#include "QTV_RenderLibrary.h"
#include "overdraw/QTV_RenderLibraryManager.h"
#include "render/render_support.h"

class OverdrawScene : public MapManagerScene {
 protected:
  void RegisterManagers() override {
    MapManagerScene::RegisterManagers();
    QTV_RegisterRenderLibrary();
  }
  void SetUp() override {
    MapManagerScene::SetUp();
    if (HasFatalFailure()) return;
    EnsureMathTables();
    render_ = dynamic_cast<QTV_RenderLibraryManager*>(&QTV_RenderManagerInterface::Get());
    ASSERT_NE(render_, nullptr);
  }
  void TearDown() override {
    QTV_RenderManagerInterface::Get().StopOverdrawWorker();
    MapManagerScene::TearDown();
  }
  static constexpr int32_t kMapSize = 16;
  // A map source of the manager's tree, kMapSize pixels a side.
  QTV_MaterialMapSource* NewSource() {
    QTV_MaterialMapSource* source = maps_->CreateMapSource();
    source->SetDimensions(kMapSize, kMapSize, 3);
    return source;
  }
  // Binds the source to the Color channel of a material every polygon uses;
  // answers the channel.
  static QTV_MaterialChannel* BindToEveryPolygon(QTV_Object* object, QTV_MaterialMapSource* source) {
    QTV_Mesh* mesh = object->GetMesh();
    QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
    auto* material = new QTV_Material();
    const int32_t index = materials.AppendMaterial(material);
    QTV_MaterialMapBinding* binding = materials.CreateMapBinding(source);
    QTV_MaterialChannel* channel = material->FindChannelByName("Color");
    channel->bindingID = static_cast<int32_t>(binding->GetID());
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p)->material = index;
    return channel;
  }
  // The buffer once the worker has finished it (GetPixels waits); empty when
  // it has no pixels.
  static std::vector<uint8_t> Coverage(QTV_MaterialMapSource* source) {
    QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
    const uint8_t* pixels = buffer.GetPixels();
    return pixels ? std::vector<uint8_t>(pixels, pixels + buffer.GetByteCount()) : std::vector<uint8_t>();
  }

  QTV_RenderLibraryManager* render_ = nullptr;
};
