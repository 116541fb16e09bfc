// What the map-source tests share: a map manager that hands out an image-layer
// group and records the work-buffer notices, a layer tree of Normal layers,
// and sources that follow it.
#pragma once

#include "qtv_test_paging_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "files/QTV_VirtualMemory.h"
#include "platform/QTV_OS.h"
#include "qtv_process_scope.h"
#include "qtv_test_managers.h"

class MapSourceTestManager : public QTV_MapManagerInterface {
 public:
  QTV_LayerGroup* GetImageLayerGroup() override { return layers; }
  QTV_TreeGroup* GetMapTree() override { return mapTree; }
  void InvalidateMapBuffer(QTV_ImageMap* map) override { invalidated.push_back(map); }

  QTV_LayerGroup* layers = nullptr;  // not owned
  QTV_TreeGroup* mapTree = nullptr;  // not owned
  std::vector<QTV_ImageMap*> invalidated;
};

// The warnings printed while the test runs.
inline std::vector<std::string>& MapSourceWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

using MapSourcePagingStore = QTV_TestPagingStore;

class MapSourceTest : public testing::Test {
 protected:
  MapSourceTest() : manager_(QTV_Managers::eMap, &maps_) {
    MapSourceWarnings().clear();
    QTV_OS::SetWarningHandler([](const QTV_String& text) { MapSourceWarnings().push_back(text.c_str()); });
    layers_ = new QTV_MapLayerGroup();
    maps_.layers = layers_;
  }
  ~MapSourceTest() override {
    for (QTV_MaterialMapSource* source : sources_) delete source;
    delete layers_;
  }

  // A Normal layer at the end of the group, numbered by its position.
  QTV_MapLayer* AddLayer(const char* name) {
    auto* layer = new QTV_MapLayer();
    layer->SetName("%s", name);
    layer->OrderNumber = static_cast<int32_t>(layers_->GetMembers().size());
    layers_->AddMember(layer);
    return layer;
  }
  // A source of that size (3 bytes per pixel, contents 0) that follows the
  // layer group when `layered`; deleted with the fixture.
  QTV_MaterialMapSource* MakeSource(int32_t width, int32_t height, bool layered = true) {
    auto* source = new QTV_MaterialMapSource(false);
    if (layered) source->SetLayerGroup(layers_);
    source->SetDimensions(width, height, 3);
    if (uint8_t* pixels = source->GetPixels()) std::memset(pixels, 0, static_cast<size_t>(source->GetByteCount()));
    sources_.push_back(source);
    return source;
  }
  // Every pixel of the map the colour, every mask byte `alpha`.
  static void Paint(QTV_MaterialMapSource* map, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
    uint8_t* p = map->GetPixels();
    for (uint64_t i = 0; i < map->GetByteCount(); i += 3) p[i] = r, p[i + 1] = g, p[i + 2] = b;
    if (uint8_t* mask = map->GetMaskPixels()) std::memset(mask, alpha, static_cast<size_t>(map->GetMask().GetByteCount()));
  }
  static const uint8_t* Pixel(QTV_MaterialMapSource* map, int32_t x, int32_t y) {
    return map->GetPixels() + (static_cast<size_t>(y) * map->GetWidth() + x) * 3;
  }

  QTV_ProcessStateScope processState_;
  MapSourcePagingStore paging_;
  MapSourceTestManager maps_;
  StandaloneManager manager_;
  QTV_MapLayerGroup* layers_ = nullptr;
  std::vector<QTV_MaterialMapSource*> sources_;
};
