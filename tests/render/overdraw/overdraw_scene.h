// A map-manager scene with the render library's overdraw worker: the worker
// is stopped after each test, and a map's coverage is read once the worker
// has finished it.
#pragma once

#include <cstdint>
#include <vector>

#include "managers/QTV_RenderManagerInterface.h"
#include "maps/QTV_OverdrawBuffer.h"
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
  }
  void TearDown() override {
    QTV_RenderManagerInterface::Get().StopOverdrawWorker();
    MapManagerScene::TearDown();
  }
  // The buffer once the worker has finished it (GetPixels waits); empty when
  // it has no pixels.
  static std::vector<uint8_t> Coverage(QTV_MaterialMapSource* source) {
    QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
    const uint8_t* pixels = buffer.GetPixels();
    return pixels ? std::vector<uint8_t>(pixels, pixels + buffer.GetByteCount()) : std::vector<uint8_t>();
  }
};
