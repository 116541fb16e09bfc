// The map manager's commands on the highlighted image maps: clear, greyscale,
// invert, normalise and delete. They run on the interface thread; the pixel
// passes run after GetPixels has returned, without holding the map's lock.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "graphics/QTV_GL_Draw.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Random.h"
#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kConvertedToGreyscaleText = 230;
constexpr int kDeleteOneText = 304;
constexpr int kTransparencyResetText = 636;
constexpr int kInvertedText = 773;
constexpr int kChooseChannelText = 1075;
constexpr int kNoMaterialText = 1250;
constexpr int kWholeObjectText = 1252;
constexpr int kDeleteManyText = 1062;
constexpr int kClearedOneText = 1106;
constexpr int kClearedManyText = 1107;
constexpr int kHighlightMapText = 1541;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

void WarnNothingHighlighted() { QTV_OS::PrintWarningNoRepeat("%s", Text(kHighlightMapText)); }

// The highlighted live map sources of the tree, in tree order (a highlighted
// folder does not make its members highlighted).
std::vector<QTV_MaterialMapSource*> HighlightedMaps(QTV_TreeGroup* tree) {
  std::vector<QTV_MaterialMapSource*> maps;
  if (!tree) return maps;
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  QTV_TreeGroup::CollectMapSources(tree, queue, true);
  for (; !queue.empty(); queue.pop_front()) maps.push_back(queue);
  return maps;
}

// The map source a pixel command changes for a highlighted map: its copy for
// the layer (created with create); without a layer the map itself when
// selfWithoutLayer, else its data without a layer. Null: skip the map.
QTV_MaterialMapSource* CommandTarget(QTV_MaterialMapSource* map, QTV_MapLayer* layer, bool create,
                                     bool selfWithoutLayer) {
  if (!layer && selfWithoutLayer) return map;
  QTV_MaterialMapSource* target = nullptr;
  if (!map->GetLayerData(target, layer, create)) return nullptr;
  return target;
}

// The target's mask pixels when the mask is one byte per pixel at the
// target's size; otherwise null (every pixel counts as inside).
uint8_t* MatchingMaskPixels(QTV_MaterialMapSource* target) {
  QTV_ImageMap& mask = target->GetMask();
  if (mask.GetWidth() != target->GetWidth() || mask.GetHeight() != target->GetHeight() ||
      mask.GetBytesPerPixel() != 1)
    return nullptr;
  return mask.GetPixels();
}

// The change notices of a pixel command: the highlighted map hears that its
// whole map changed; a layer copy that was the target also loses its work
// buffers (it is what a paint stroke reads while that layer is current).
void NotifyMapChanged(QTV_MapManager& manager, QTV_MaterialMapSource* map, QTV_MaterialMapSource* target) {
  if (target != map) {
    manager.InvalidateMapBuffer(target);
    manager.InvalidateMapBuffer(&target->GetMask());
  }
  map->OnWholeMapChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

// ---- Pixel passes: one linear pass over contiguous bytes, in place ----

// Red, green and blue of each pixel become their mean (fraction dropped);
// a fourth byte is left as it is.
template <int kStride>
void GreyscalePass(uint8_t* pixels, uint64_t pixelCount) {
  for (uint64_t i = 0; i < pixelCount; ++i, pixels += kStride) {
    const uint32_t sum = static_cast<uint32_t>(pixels[0]) + pixels[1] + pixels[2];
    const uint8_t grey = static_cast<uint8_t>(sum / 3u);
    pixels[0] = grey;
    pixels[1] = grey;
    pixels[2] = grey;
  }
}

// The colour bytes of each pixel inside the mask (all without one): their
// smallest and largest value.
template <int kStride, int kChannels>
void ColourRange(const uint8_t* pixels, const uint8_t* mask, uint64_t pixelCount, int32_t& low, int32_t& high) {
  uint8_t lo = 255, hi = 0;
  if (mask) {
    for (uint64_t i = 0; i < pixelCount; ++i, pixels += kStride) {
      if (!mask[i]) continue;
      for (int c = 0; c < kChannels; ++c) {
        lo = pixels[c] < lo ? pixels[c] : lo;
        hi = pixels[c] > hi ? pixels[c] : hi;
      }
    }
  } else if (kStride == kChannels) {
    // Every byte counts: one pass over contiguous bytes, in blocks of a fixed
    // length kept apart per lane, so that the compiler can use vector minima.
    constexpr int kBlock = 64;
    uint8_t blockLo[kBlock], blockHi[kBlock];
    for (int k = 0; k < kBlock; ++k) {
      blockLo[k] = 255;
      blockHi[k] = 0;
    }
    const uint64_t n = pixelCount * kStride;
    uint64_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      const uint8_t* block = pixels + i;
      for (int k = 0; k < kBlock; ++k) {
        blockLo[k] = block[k] < blockLo[k] ? block[k] : blockLo[k];
        blockHi[k] = block[k] > blockHi[k] ? block[k] : blockHi[k];
      }
    }
    for (int k = 0; k < kBlock; ++k) {
      lo = blockLo[k] < lo ? blockLo[k] : lo;
      hi = blockHi[k] > hi ? blockHi[k] : hi;
    }
    for (; i < n; ++i) {
      lo = pixels[i] < lo ? pixels[i] : lo;
      hi = pixels[i] > hi ? pixels[i] : hi;
    }
  } else {
    for (uint64_t i = 0; i < pixelCount; ++i, pixels += kStride) {
      for (int c = 0; c < kChannels; ++c) {
        lo = pixels[c] < lo ? pixels[c] : lo;
        hi = pixels[c] > hi ? pixels[c] : hi;
      }
    }
  }
  low = lo;
  high = hi;
}

// Maps the colour bytes of each pixel inside the mask through the table.
template <int kStride, int kChannels>
void ApplyTable(uint8_t* pixels, const uint8_t* mask, uint64_t pixelCount, const uint8_t table[256]) {
  if (mask) {
    for (uint64_t i = 0; i < pixelCount; ++i, pixels += kStride) {
      if (!mask[i]) continue;
      for (int c = 0; c < kChannels; ++c) pixels[c] = table[pixels[c]];
    }
  } else if (kStride == kChannels) {
    const uint64_t n = pixelCount * kStride;
    for (uint64_t i = 0; i < n; ++i) pixels[i] = table[pixels[i]];
  } else {
    for (uint64_t i = 0; i < pixelCount; ++i, pixels += kStride)
      for (int c = 0; c < kChannels; ++c) pixels[c] = table[pixels[c]];
  }
}

template <int kStride, int kChannels>
void NormalizePass(uint8_t* pixels, const uint8_t* mask, uint64_t pixelCount) {
  int32_t low = 255, high = 0;
  ColourRange<kStride, kChannels>(pixels, mask, pixelCount, low, high);
  if (high == low || high < low) return;  // one value throughout, or nothing inside the mask
  // (value - low) * 255 / (high - low), truncated toward zero, limited to 0..255.
  uint8_t table[256];
  for (int32_t v = 0; v < 256; ++v) {
    int32_t out = (v - low) * 255 / (high - low);
    table[v] = static_cast<uint8_t>(out < 0 ? 0 : (out > 255 ? 255 : out));
  }
  ApplyTable<kStride, kChannels>(pixels, mask, pixelCount, table);
}

// Stretches a target's colour range; 1-byte maps have one channel, 3- and
// 4-byte maps three (a fourth byte is left as it is).
void Normalize(QTV_MaterialMapSource* target) {
  uint8_t* pixels = target->GetPixels();
  if (!pixels) return;
  const uint8_t* mask = MatchingMaskPixels(target);
  const uint64_t count = static_cast<uint64_t>(target->GetWidth()) * static_cast<uint64_t>(target->GetHeight());
  switch (target->GetBytesPerPixel()) {
    case 1: NormalizePass<1, 1>(pixels, mask, count); break;
    case 3: NormalizePass<3, 3>(pixels, mask, count); break;
    case 4: NormalizePass<4, 3>(pixels, mask, count); break;
    default: break;
  }
}

void ConvertToGreyscale(QTV_MaterialMapSource* target) {
  uint8_t* pixels = target->GetPixels();
  if (!pixels) return;
  const uint64_t count = static_cast<uint64_t>(target->GetWidth()) * static_cast<uint64_t>(target->GetHeight());
  switch (target->GetBytesPerPixel()) {
    case 3: GreyscalePass<3>(pixels, count); break;
    case 4: GreyscalePass<4>(pixels, count); break;
    default: break;  // one byte per pixel is grey already
  }
}

// The secondary paint colour (white without an engine).
void SecondaryColour(float colour[4]) {
  const QTV_Engine* engine = QTV_Engine::GetInstance();
  for (int i = 0; i < 4; ++i) colour[i] = engine ? engine->secondaryPaintColour[i] : 1.0f;
}

// Calls visit(channel) for the "Transparency" channel of every material of
// every object's mesh that is bound to a highlighted map source.
template <class Visit>
void ForEachHighlightedTransparency(Visit visit) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = queue->GetMesh();
    if (!mesh) continue;
    QTV_MeshMaterialContainer& container = mesh->GetMaterialContainer();
    for (int32_t i = 0, n = container.GetMaterialListCount(); i < n; ++i) {
      QTV_Material* material = container.GetMaterialAt(i);
      if (!material) continue;
      QTV_MaterialChannel* channel = material->FindChannelByName("Transparency");
      if (!channel) continue;
      QTV_MaterialMapSource* source = channel->GetBoundMapSource();
      if (source && source->IsHighlighted()) visit(channel);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Pixel commands

void QTV_MapManager::ClearImageMaps() {
  QTV_TRACE("QTV_MapManager::ClearImageMaps", 1);
  QTV_TreeGroup* tree = GetMapTree();
  if (!tree || QTV_TreeGroup::CountNodes(tree, true, false) == 0) {
    WarnNothingHighlighted();
    return;
  }
  const std::vector<QTV_MaterialMapSource*> maps = HighlightedMaps(tree);
  float colour[4];
  SecondaryColour(colour);
  const bool alt = QTV_OS::IsAltPressed();
  QTV_OS::UpdateBusy();
  QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(GetImageLayerGroup());
  for (QTV_MaterialMapSource* map : maps) {
    QTV_MaterialMapSource* target = CommandTarget(map, layer, alt, true);
    if (target) {
      QTV_UndoManagerInterface::Get().AddMapSourceUndo(target, false);
      target->ClearToColorRGBA(colour[0], colour[1], colour[2], colour[3]);
      QTV_ImageMap& mask = target->GetMask();
      if (mask.GetWidth() == target->GetWidth() && mask.GetHeight() == target->GetHeight())
        mask.Fill(alt ? 255 : 0);
      NotifyMapChanged(*this, map, target);
      if (maps.size() == 1) QTV_OS::PrintMessageNoRepeat(Text(kClearedOneText), map->GetName().c_str());
    }
  }
  if (maps.size() >= 2) QTV_OS::PrintMessage(Text(kClearedManyText), static_cast<int32_t>(maps.size()));
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildItemInspector);
}

void QTV_MapManager::ConvertImageMapsToGreyscale() {
  QTV_TRACE("QTV_MapManager::ConvertImageMapsToGreyscale", 1);
  int32_t converted = 0;
  for (QTV_MaterialMapSource* map : HighlightedMaps(GetMapTree())) {
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(GetImageLayerGroup());
    QTV_MaterialMapSource* target = CommandTarget(map, layer, false, false);
    if (!target) continue;
    QTV_UndoManagerInterface::Get().AddMapSourceUndo(target, false);
    ConvertToGreyscale(target);
    QTV_OS::PrintMessage(Text(kConvertedToGreyscaleText), map->GetName().c_str());
    NotifyMapChanged(*this, map, target);
    ++converted;
  }
  if (converted == 0) {
    WarnNothingHighlighted();
    QTV_PostEvent(eEventShowMapsPage);
  }
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildItemInspector);
}

void QTV_MapManager::InvertImageMaps() {
  QTV_TRACE("QTV_MapManager::InvertImageMaps", 1);
  int32_t inverted = 0;
  for (QTV_MaterialMapSource* map : HighlightedMaps(GetMapTree())) {
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(GetImageLayerGroup());
    QTV_MaterialMapSource* target = CommandTarget(map, layer, false, false);
    if (!target) continue;
    QTV_UndoManagerInterface::Get().AddMapSourceUndo(target, false);
    target->Invert();
    QTV_OS::PrintMessage(Text(kInvertedText), map->GetName().c_str());
    NotifyMapChanged(*this, map, target);
    ++inverted;
  }
  if (inverted == 0) {
    WarnNothingHighlighted();
    QTV_PostEvent(eEventShowMapsPage);
  }
  QTV_PostEvent(eEventRebuildItemInspector);
}

void QTV_MapManager::NormalizeImageMaps() {
  QTV_TRACE("QTV_MapManager::NormalizeImageMaps", 1);
  int32_t processed = 0;
  for (QTV_MaterialMapSource* map : HighlightedMaps(GetMapTree())) {
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(GetImageLayerGroup());
    QTV_MaterialMapSource* target = CommandTarget(map, layer, false, false);
    if (!target) continue;
    QTV_OS::UpdateBusy();
    QTV_UndoManagerInterface::Get().AddMapSourceUndo(target, false);
    QTV_OS::UpdateBusy();
    Normalize(target);
    QTV_OS::UpdateBusy();
    NotifyMapChanged(*this, map, target);
    ++processed;
  }
  if (processed == 0) {
    WarnNothingHighlighted();
    QTV_PostEvent(eEventShowMapsPage);
  }
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventRebuildItemInspector);
}

// ---------------------------------------------------------------------------
// Deletion

void QTV_MapManager::DeleteImageMaps(bool ask) {
  QTV_TRACE("QTV_MapManager::DeleteImageMaps", 1);
  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->StopAllBackgroundWork();
  QTV_TreeGroup* tree = GetMapTree();
  const uint32_t count = tree ? QTV_TreeGroup::CountNodes(tree, true, false) : 0;
  if (count == 0) {
    if (ask) WarnNothingHighlighted();
    QTV_PostEvent(eEventShowMapsPage);
    return;
  }
  if (ask) {
    const bool yes = count == 1 ? QTV_OS::Confirm("%s", Text(kDeleteOneText))
                                : QTV_OS::Confirm(Text(kDeleteManyText), static_cast<int32_t>(count));
    if (!yes) return;
  }

  bool transparencyBound = false;
  ForEachHighlightedTransparency([&](QTV_MaterialChannel*) { transparencyBound = true; });
  if (transparencyBound && (!ask || QTV_OS::Confirm("%s", Text(kTransparencyResetText))))
    ForEachHighlightedTransparency([](QTV_MaterialChannel* channel) { channel->Strength = 0.0f; });

  QTV_InvalidateDisplayLists();
  tree->DeleteHighlighted();
  CleanUpAllMapBindings();
  OnMapBindingsChanged();
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventUpdateInterface);
}

void QTV_MapManager::CleanUpAllMapBindings() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Mesh*> queue = objects->GetMeshQueue(0); !queue.empty(); queue.pop_front())
    queue->GetMaterialContainer().CleanUpMapBindings();
}

// ---------------------------------------------------------------------------
// Export and import

namespace {


// The export commands: nothing highlighted (folders count) warns; otherwise
// each highlighted map goes to export(map).
template <class Export>
void ExportHighlighted(QTV_TreeGroup* tree, Export exportMap) {
  if (!tree || QTV_TreeGroup::CountNodes(tree, true, true) == 0) {
    WarnNothingHighlighted();
    QTV_PostEvent(eEventShowMapsPage);
    return;
  }
  for (QTV_MaterialMapSource* map : HighlightedMaps(tree)) exportMap(map);
  QTV_PostEvent(eEventUpdateInterface);
}

}  // namespace

void QTV_MapManager::ExportImageMap() {
  QTV_TRACE("QTV_MapManager::ExportImageMap", 1);
  QTV_WaitCursor wait;
  ExportHighlighted(GetMapTree(), [](QTV_MaterialMapSource* map) { QTV_IOManagerInterface::Get().ExportImageMaps(map); });
}

void QTV_MapManager::ExportMapFromCurrentLayer() {
  QTV_TRACE("QTV_MapManager::ExportMapFromCurrentLayer", 1);
  ExportHighlighted(GetMapTree(), [](QTV_MaterialMapSource* map) { QTV_IOManagerInterface::Get().ExportImageMapLayer(map); });
}

void QTV_MapManager::ImportMapIntoCurrentLayer() {
  QTV_TRACE("QTV_MapManager::ImportMapIntoCurrentLayer", 1);
  if (HighlightedMaps(GetMapTree()).empty()) {
    WarnNothingHighlighted();
    return;
  }
  constexpr size_t kPathSize = 1000;
  char path[kPathSize] = {};
  char folder[kPathSize] = {};
  if (const QTV_Engine* engine = QTV_Engine::GetInstance()) {
    std::strncpy(folder, engine->importFolder.c_str(), kPathSize - 1);
  }
  const std::string filter = QTV_IOManagerInterface::Get().GetImageFileDialogDescription();
  if (!QTV_OS::OpenFileDialog(path, folder, filter.c_str(), "", false)) return;
  // The tree may have changed while the dialog was open: collect again.
  for (QTV_MaterialMapSource* map : HighlightedMaps(GetMapTree())) QTV_IOManagerInterface::Get().ImportMapIntoLayer(map, path);
}

// ---------------------------------------------------------------------------
// A map dropped on a viewport

bool QTV_MapManager::ApplyDroppedMap(QTV_MaterialMapSource* source, int32_t x, int32_t y) {
  QTV_TRACE("QTV_MapManager::ApplyDroppedMap", 1);
  if (!source) return false;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Viewport* viewport = nullptr;
  int32_t rect[4] = {};
  for (int32_t index = 0; index < 4 && !viewport; ++index) {
    int32_t r[4] = {};
    QTV_Viewport* shown = viewports.GetShownViewport(index, r);
    if (!shown) return false;
    if (QTV_PointInRectangle(x, y, r[0], r[1], r[0] + r[2], r[1] + r[3])) {
      viewport = shown;
      for (int k = 0; k < 4; ++k) rect[k] = r[k];
    }
  }
  if (!viewport) return false;

  float nx = 0.0f, ny = 0.0f;
  if (!viewports.ScreenToNormalized(viewport, x - rect[0], y - rect[1], &nx, &ny)) return false;
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  if (!viewports.PickSurfacePoint(viewport, nx, ny, &mesh, &polygon)) return true;  // empty background
  if (!mesh) return false;

  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  const int32_t materialCount = materials.GetMaterialListCount();
  const int32_t index =
      polygon >= 0 && polygon < static_cast<int32_t>(mesh->GetPolygonCount()) ? mesh->GetPolygonMaterial(polygon) : -1;
  QTV_Material* material = index >= 0 && index < materialCount ? materials.GetMaterialAt(index) : nullptr;
  if (!material) {
    QTV_OS::PrintWarning("%s", Text(kNoMaterialText));
    return false;
  }

  const char* channelName = viewports.GetViewportChannelName(viewport);
  // The first channel of that name, compared without case.
  QTV_MaterialChannel* channel = channelName ? material->FindChannelByName(channelName) : nullptr;
  if (!channel) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kChooseChannelText));
    return false;
  }

  bool wholeObject = false;
  if (!mesh->GetCustomPropertyBool("MATERIAL_SET_LOADED") && materialCount >= 2) {
    QTV_Object* object = mesh->GetObject();
    wholeObject = QTV_OS::Confirm(Text(kWholeObjectText), object ? object->GetName().c_str() : "",
                                  material->GetName().c_str());
  }

  auto* event = new QTVEvent(eEventAssignMapToChannel);
  if (!event) return false;
  event->A[0] = wholeObject ? 1 : 0;
  event->C[0] = static_cast<int32_t>(channel->GetID());
  event->C[1] = static_cast<int32_t>(mesh->GetID());
  event->C[2] = static_cast<int32_t>(material->GetID());
  event->C[3] = static_cast<int32_t>(source->GetID());
  QTV_PostEventObject(event);
  return true;
}
