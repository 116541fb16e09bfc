// The map manager's commands on the highlighted image maps: clear, greyscale,
// invert, normalise and delete. They run on the interface thread; the pixel
// passes run after GetPixels has returned, without holding the map's lock.
#include <cstdint>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "graphics/QTV_GL_Draw.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManager.h"
#include "managers/QTV_ViewportManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kConvertedToGreyscaleText = 230;
constexpr int kDeleteOneText = 304;
constexpr int kTransparencyResetText = 636;
constexpr int kInvertedText = 773;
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
  QTV_ViewportManager::Get().OnAllViewportsChanged();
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
      QTV_UndoManager::Get().AddMapSourceUndo(target, false);
      target->ClearToColorRGBA(colour[0], colour[1], colour[2], colour[3]);
      QTV_ImageMap& mask = target->GetMask();
      if (mask.GetWidth() == target->GetWidth() && mask.GetHeight() == target->GetHeight())
        mask.Fill(alt ? 255 : 0);
      NotifyMapChanged(*this, map, target);
      if (maps.size() == 1) QTV_OS::PrintMessageNoRepeat(Text(kClearedOneText), map->GetName().c_str());
    }
  }
  if (maps.size() >= 2) QTV_OS::PrintMessage(Text(kClearedManyText), static_cast<int32_t>(maps.size()));
  QTV_ViewportManager::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildItemInspector);
}

void QTV_MapManager::ConvertImageMapsToGreyscale() {
  QTV_TRACE("QTV_MapManager::ConvertImageMapsToGreyscale", 1);
  int32_t converted = 0;
  for (QTV_MaterialMapSource* map : HighlightedMaps(GetMapTree())) {
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(GetImageLayerGroup());
    QTV_MaterialMapSource* target = CommandTarget(map, layer, false, false);
    if (!target) continue;
    QTV_UndoManager::Get().AddMapSourceUndo(target, false);
    ConvertToGreyscale(target);
    QTV_OS::PrintMessage(Text(kConvertedToGreyscaleText), map->GetName().c_str());
    NotifyMapChanged(*this, map, target);
    ++converted;
  }
  if (converted == 0) {
    WarnNothingHighlighted();
    QTV_PostEvent(eEventShowMapsPage);
  }
  QTV_ViewportManager::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildItemInspector);
}

void QTV_MapManager::InvertImageMaps() {
  QTV_TRACE("QTV_MapManager::InvertImageMaps", 1);
  int32_t inverted = 0;
  for (QTV_MaterialMapSource* map : HighlightedMaps(GetMapTree())) {
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(GetImageLayerGroup());
    QTV_MaterialMapSource* target = CommandTarget(map, layer, false, false);
    if (!target) continue;
    QTV_UndoManager::Get().AddMapSourceUndo(target, false);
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
    QTV_UndoManager::Get().AddMapSourceUndo(target, false);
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
