// One conversion: tiles, their maps, the transfer in client or authoring
// mode, channel strengths, and the export (or the blur post-pass alone).
#include <atomic>

#include "base/String_Functions.h"
#include "engine/QTV_VarnockDetail.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "events/QTV_Events.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_PointKdTree.h"

// Set by the map fill's workers whenever they sample a source texel.
std::atomic<bool> gVarnockTouchedSourcePixels{false};

namespace {

constexpr int32_t kInterfaceUpdateEvent = 3006;

void RefreshMesh(QTV_Mesh* mesh) {
  if (!mesh) return;
  mesh->BuildVisiblePolygons(true);
  if (QTV_Object* owner = mesh->GetOwnerObject()) owner->UpdateShape(true);
}

}  // namespace

void QTV_VarnockTransferEngine::Run() {
  RefreshMesh(sourceMesh);
  RefreshMesh(destMesh);

  // Authoring mode works from the Color maps of the source alone, so its other bound channels are
  // unbound before the tiles are listed. The message appears once, at the first such channel,
  // however many follow.
  if (!clientMode && sourceMesh) {
    bool removed = false;
    for (QTV_Material* material : QTV_VarnockMaterials(sourceMesh))
      for (QTV_MaterialChannel* channel : QTV_VarnockLiveItems<QTV_MaterialChannel>(material->GetChannels())) {
        if (StrCmpNoCase(channel->GetName().c_str(), "Color") == 0 || channel->bindingID == 0) continue;
        if (!removed)
          QTV_OS::ShowError(
              "When creating lookup files, Only color maps should be in source object. All bump, transparency maps, "
              "etc. are being removed now.\n\nPlease remove all references to these maps in the source object.");
        channel->bindingID = 0;
        removed = true;
      }
    if (removed)
      if (QTV_MapManager* maps = QTV_GetMapManager()) maps->OnMapBindingsChanged();
  }

  // Set before any work, so that a run stopped by an error in the tile list or the map preparation
  // still reports that nothing was converted.
  nothingConverted = true;
  transferredTiles = 0;
  writtenFiles.clear();
  unwrittenFiles.clear();
  cancelledWhileWriting = false;
  BuildDestMapList();
  bool ran = false;
  if (errorCode == 0) {
    PrepareDestMaps();
    if (errorCode == 0) {
      ran = true;
      if (clientMode) {
        TransferWithLookupFiles();
        RemoveUntouchedMaps();
      } else {
        BuildLookupsAndTransfer();
      }
    }
  }
  if (ran) {
    ApplyChannelStrengths();
    // Both tests are needed: tiles may have been filled while the map entries of the groups are
    // null, and a null entry is no converted map.
    nothingConverted = transferredTiles == 0 || !HasConvertedMap();
    // A run that converted no map writes nothing: a material file of such a
    // run would only take every map off the figure it is applied to.
    if (!cancelled && !nothingConverted) {
      if (exportMaps) {
        ExportResults();
      } else {
        // ExportResults applies the blur itself to each map before saving it, so this loop serves
        // only runs without export; doing both would blur the maps twice.
        for (auto& group : mapGroups)
          for (auto& [channel, map] : group->channelMaps)
            if (map) ApplyBlurMap(group.get(), map);
      }
    }
  }
  RefreshScene();
}

bool QTV_VarnockTransferEngine::HasConvertedMap() const {
  for (const auto& group : mapGroups)
    for (const auto& [channel, map] : group->channelMaps)
      if (map) return true;
  return false;
}

void QTV_VarnockTransferEngine::RefreshScene() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    objects->UpdateDisplayGroupFlags();
    objects->CalculateBounds();
    objects->OnShapeChanged(true, true, true);
  }
  QTV_PostEvent(kInterfaceUpdateEvent);
}

void QTV_VarnockTransferEngine::PrepareDestMaps() {
  for (auto& tilePointer : destMaps) {
    QTV_DestMapInfo* tile = tilePointer.get();
    // A tile becomes active only after passing the tests below, ending with a map from
    // CreateDestMap; the transfer loops skip the others. Tiles of the same group and channel share
    // one map.
    tile->active = false;
    if (!tile->mapGroup) continue;
    if (!CalculateMinMaxFromDest(tile)) continue;
    if (errorCode != 0) {
      RefreshScene();
      return;
    }
    if (!SourceHasPolygonsForTile(tile)) continue;
    CreateDestMap(tile);
    if (errorCode != 0) {
      RefreshScene();
      return;
    }
    tile->active = true;
  }
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->OnMapBindingsChanged();
}

bool QTV_VarnockTransferEngine::NextActiveDestMapSharesGroup(const QTV_DestMapInfo* tile, size_t position) {
  // Only the next active tile counts. With active tiles of groups A, B and A, the first gets
  // false, so A's lookup is freed after it and has to be fetched again for the third. Keeping the
  // tiles of a group together avoids that.
  for (size_t i = position; i < destMaps.size(); ++i)
    if (destMaps[i]->active) return destMaps[i]->mapGroup == tile->mapGroup;
  return false;
}

void QTV_VarnockTransferEngine::TransferWithLookupFiles() {
  ReportProgress(30);
  // The workers of the fill only set this flag, so a value left by an earlier run would be counted
  // for the first map of this one.
  gVarnockTouchedSourcePixels.store(false);
  const size_t n = destMaps.size();
  std::string previousChannel;
  for (size_t k = 0; k < n; ++k) {
    QTV_DestMapInfo* tile = destMaps[k].get();
    const size_t i = k + 1;
    if (!tile->active) continue;
    if (cancelled) return;
    MapGroupInfo* group = tile->mapGroup;
    // Loaded for the first tile of a group and kept for those that follow. When there is still no
    // lookup and no error, the tile is skipped and not counted as transferred.
    if (!group->lookup) LoadLookupForTransfer(group);
    if (errorCode != 0) {
      RefreshScene();
      return;
    }
    if (!group->lookup) continue;
    ReportProgress(static_cast<int>(30 + (70 * i) / n));
    TransferVoxelsToDestViaSourceToDestMap(tile);
    ++transferredTiles;
    const bool sharesNext = NextActiveDestMapSharesGroup(tile, i);
    if (!(sharesNext && tile->channel == previousChannel) && tile->mapSource) {
      tile->mapSource->SetCustomPropertyBool("touchedSourcePixels", gVarnockTouchedSourcePixels.load());
      gVarnockTouchedSourcePixels.store(false);
    }
    previousChannel = tile->channel;
    if (!sharesNext) {
      group->FreeLookup();
      if (tile->mapSource) tile->mapSource->ClearTouched();
    }
  }
}

void QTV_VarnockTransferEngine::BuildLookupsAndTransfer() {
  ReportProgress(30);
  const size_t n = destMaps.size();
  for (size_t k = 0; k < n; ++k) {
    QTV_DestMapInfo* tile = destMaps[k].get();
    const size_t i = k + 1;
    if (!tile->active) continue;
    if (cancelled) return;
    ReportProgress(static_cast<int>(30 + (70 * i) / n));
    if (destMesh) {
      std::vector<QTV_MaterialMapSource*> bound;
      destMesh->CollectBoundMapSources(false, bound);
      for (QTV_MaterialMapSource* map : bound)
        if (map != tile->mapSource) map->PageOut();
    }
    if (!tile->mapGroup) {
      SetError(6);
      return;
    }
    InitVoxelGrid(tile);
    if (errorCode != 0) {
      RefreshScene();
      return;
    }
    // False without an error means that the source maps gave nothing for this tile, so only this
    // tile is skipped.
    if (!CreateVoxels(tile)) {
      if (errorCode != 0) {
        RefreshScene();
        return;
      }
      continue;
    }
    // Sends the same value again: as in ExportResults, the call is there to learn of a cancel
    // before the next long step starts.
    ReportProgress(progress);
    if (cancelled) return;
    MapGroupInfo* group = tile->mapGroup;
    if (!group->lookup) LoadOrCreateLookup(group);
    if (!group->lookup) return;
    TransferVoxelsToDestViaVectorMap(tile);
    if (errorCode != 0) {
      RefreshScene();
      return;
    }
    ++transferredTiles;
    if (cancelled) return;
    // The lookup stays in memory while the group's tiles go through the vector map transfer. Only
    // after the last of them is it used to fill the map and then saved; it is freed at the end
    // because both steps need it.
    if (!NextActiveDestMapSharesGroup(tile, i)) {
      TransferVoxelsToDestViaSourceToDestMap(tile);
      SaveLookup(group);
      group->FreeLookup();
      if (tile->mapSource) tile->mapSource->ClearTouched();
    }
  }
}

bool QTV_VarnockTransferEngine::CreateVoxels(QTV_DestMapInfo* tile) {
  // Stage 0 runs before the grid has storage for points and stage 1 after AllocatePoints, so the
  // order is fixed; Build comes once stage 1 is through. InitVoxelGrid must have run first, as
  // voxelGrid is used without a test. The caller tells an empty tile from a failure by errorCode.
  for (int stage = 0; stage < 2; ++stage) {
    if (stage == 1 && !voxelGrid->AllocatePoints()) SetError(4);
    if (errorCode != 0) {
      RefreshScene();
      return false;
    }
    const bool any = RasterizeSourceMaps(tile, stage);
    if (errorCode != 0) {
      RefreshScene();
      return false;
    }
    if (!any) return false;
    if (stage == 1 && !voxelGrid->Build()) {
      SetError(4);
      RefreshScene();
      return false;
    }
  }
  return true;
}

void QTV_VarnockTransferEngine::ApplyChannelStrengths() {
  if (!destMesh) return;
  const auto& forced = QTV_VarnockForcedChannelStrengths();
  for (QTV_Material* material : QTV_VarnockMaterials(destMesh)) {
    // Set before the channel loop so that a forced entry wins: with Face_Bump in the rules, the
    // bump of Face goes to 0.018 and then to 1.
    if (QTV_MaterialChannel* bump = material->FindChannelByName("Bump")) bump->Strength = 0.018f;
    for (QTV_MaterialChannel* channel : QTV_VarnockLiveItems<QTV_MaterialChannel>(material->GetChannels())) {
      auto it = forced.find(material->GetName() + "_" + channel->GetName());
      if (it != forced.end()) channel->Strength = it->second;
    }
  }
}
