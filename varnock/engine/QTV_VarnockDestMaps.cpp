// The tiles of a run, the channel a binding serves, and the maps dropped
// after a client-mode transfer that reached nothing of them.
#include <algorithm>

#include "engine/QTV_VarnockDetail.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "objects/QTV_TreeGroup.h"

namespace {

constexpr int32_t kTileSize = 1024;

// Cuts the map row by row, and the last tile of a row or column is cut to the map: a width of 2500
// with tiles of 1024 gives 0-1024, 1024-2048 and 2048-2500. A map without area adds no tile.
void AppendTiles(std::vector<std::unique_ptr<QTV_DestMapInfo>>& tiles, int32_t width, int32_t height,
                 int32_t tileSize, MapGroupInfo* group, const std::string& channel, QTV_MaterialMapSource* map) {
  if (width <= 0 || height <= 0 || tileSize <= 0) return;
  for (int32_t y = 0; y < height; y += tileSize)
    for (int32_t x = 0; x < width; x += tileSize) {
      auto tile = std::make_unique<QTV_DestMapInfo>();
      tile->mapGroup = group;
      tile->channel = channel;
      tile->mapSource = map;
      tile->pixelLeft = x;
      tile->pixelTop = y;
      tile->pixelRight = std::min(x + tileSize, width);
      tile->pixelBottom = std::min(y + tileSize, height);
      // Neighbouring tiles get the same value for their common edge: in a map 2048 wide, pixel
      // 1024 gives 0.5 as the right of one tile and the left of the next.
      tile->uvLeft = static_cast<float>(tile->pixelLeft) / static_cast<float>(width);
      tile->uvRight = static_cast<float>(tile->pixelRight) / static_cast<float>(width);
      tile->uvTop = static_cast<float>(tile->pixelTop) / static_cast<float>(height);
      tile->uvBottom = static_cast<float>(tile->pixelBottom) / static_cast<float>(height);
      tiles.push_back(std::move(tile));
    }
}

}  // namespace

// The tiles keep plain pointers to groups and maps, so the list must be rebuilt when either is
// replaced.
void QTV_VarnockTransferEngine::BuildDestMapList() {
  destMaps.clear();
  if (hasMapGroups) {
    for (auto& groupPointer : mapGroups) {
      MapGroupInfo* group = groupPointer.get();
      // In client mode the longer side is the tile size, so each channel gets one tile: 4096 x
      // 2048 is cut with 4096.
      const int32_t tileSize = clientMode ? std::max(group->width, group->height) : kTileSize;
      for (const auto& material : group->materials) {
        if (!material.Raw() || !material.Raw()->IsIntact()) continue;
        for (QTV_MaterialChannel* channel : QTV_VarnockLiveItems<QTV_MaterialChannel>(material->GetChannels())) {
          if (group->ignoredChannels.count(channel->GetName())) continue;
          AppendTiles(destMaps, group->width, group->height, tileSize, group, channel->GetName(), nullptr);
        }
      }
    }
  } else if (destMesh) {
    // Without map groups the tiles come from the maps bound to the destination mesh, and each
    // map's own size decides the cutting.
    for (QTV_MaterialMapBinding* binding : QTV_VarnockLiveItems<QTV_MaterialMapBinding>(destMesh->GetMapList())) {
      QTV_MaterialMapSource* map = binding->ResolveMapSource();
      if (!map) continue;
      AppendTiles(destMaps, map->GetWidth(), map->GetHeight(), kTileSize, nullptr, FindChannelOfBinding(binding), map);
    }
  }
  if (destMaps.empty()) SetError(2);
}

// The first channel in material order wins when several share the binding. A bindingID of 0 means
// unbound, and no match gives an empty name.
std::string QTV_VarnockTransferEngine::FindChannelOfBinding(const QTV_MaterialMapBinding* binding) {
  if (!destMesh || !binding) return std::string();
  for (QTV_Material* material : QTV_VarnockMaterials(destMesh))
    for (QTV_MaterialChannel* channel : QTV_VarnockLiveItems<QTV_MaterialChannel>(material->GetChannels()))
      if (channel->bindingID != 0 && static_cast<uint32_t>(channel->bindingID) == binding->GetID())
        return channel->GetName();
  return std::string();
}

void QTV_VarnockTransferEngine::RemoveUntouchedMaps() {
  QTV_MapManager* maps = QTV_GetMapManager();
  if (maps && maps->GetMapTree()) {
    // The old highlights are cleared first, so that when DeleteImageMaps is called the highlighted
    // maps among those collected are the ones dropped below.
    QTV_RootClassQueue<QTV_MaterialMapSource*> all;
    QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), all, false);
    for (; !all.empty(); all.pop_front()) static_cast<QTV_MaterialMapSource*>(all)->SetHighlighted(false);
  }
  const bool taggedOnly = QTV_IOManagerInterface::Get().GetCustomPropertyBool("export/VK/exportTaggedMapsOnly");
  bool dropped = false;
  for (auto& groupPointer : mapGroups) {
    MapGroupInfo* group = groupPointer.get();
    for (auto it = group->channelMaps.begin(); it != group->channelMaps.end();) {
      // Taken before the erase below, which makes `it` unusable.
      auto next = std::next(it);
      QTV_MaterialMapSource* map = it->second;
      if (map) {
        // A map stays only if the transfer marked it as touched and, with the tagged-only option
        // on, its group has a tagItem.
        const bool drop = !map->GetCustomPropertyBool("touchedSourcePixels") || (taggedOnly && !group->tagItem);
        if (drop) {
          if (destMesh) {
            QTV_MaterialMapBinding* binding = destMesh->FindMapBinding(map, false);
            for (QTV_Material* material : QTV_VarnockMaterials(destMesh))
              for (QTV_MaterialChannel* channel : QTV_VarnockLiveItems<QTV_MaterialChannel>(material->GetChannels())) {
                // A channel can reach the map directly or through the mesh's binding. The binding
                // may be null, and then only the direct test counts.
                if (channel->GetMapSource() != map && !(binding && channel->GetBinding() == binding)) continue;
                channel->bindingID = 0;
                if (channel->GetName() == "Transparency") channel->Strength = 0.0f;
              }
          }
          // Tiles must let go of the map before it is deleted at the end, or they would point to
          // freed memory.
          for (auto& tile : destMaps)
            if (tile->mapSource == map) tile->mapSource = nullptr;
          group->channelMaps.erase(it);
          map->SetHighlighted(true);
          dropped = true;
        }
      }
      it = next;
    }
  }
  if (dropped && maps) maps->DeleteImageMaps(false);
}
