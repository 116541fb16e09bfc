// From voxels to destination texels: the lookup entries of a tile from the
// nearest voxel of each texel's bleed group (building lookups), and the
// destination map filled through a lookup (both modes).
//
// A lookup from a pack may not match the source figure the user chose: an
// entry is used only when its polygon exists in the source and its UV is
// finite. Source maps are sampled by their own bytes per pixel.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "engine/QTV_VarnockDetail.h"
#include "engine/QTV_VarnockLookupKernels.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_OverdrawBuffer.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_PointKdTree.h"
#include "threads/QTV_ThreadCruncher.h"
#include "voxels/QTV_VoxelRasterizer.h"

// Set by the fill's workers once one of them has sampled a source map.
extern std::atomic<bool> gVarnockTouchedSourcePixels;

namespace {

// What the lookup workers share. They read the three texel arrays, which belong to the calling
// function and must outlive the run.
struct VectorMapWork {
  QTV_VarnockTransferEngine* engine;
  QTV_DestMapInfo* tile;
  const float* texelPositions;
  const uint8_t* texelGroups;
  const uint8_t* coverage;
  int32_t width, height;
};

int TransferVoxelsToDestViaVectorMap_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<VectorMapWork*>(chunk->data);
  work->engine->TransferVectorMapRows(chunk->slotIndex, chunk->slotCount, work);
  return 0;
}

// One source map per material index of the source mesh, for the channel.
struct SourceMapOfMaterial {
  QTV_VarnockSourceImage image;
  bool tagged = false;
};

// What the fill's workers share. Apart from the pixels, the overdraw bytes and the `tagged` flag
// they only read it, so the tables must be complete before the run starts.
struct FillWork {
  const QTV_LookupEntry* lookup;
  int32_t width, height;
  int32_t polygonCount;
  const int16_t* polygonMaterials;  // material index of each source polygon
  const std::vector<SourceMapOfMaterial>* sources;
  uint8_t* pixels;
  int32_t bytesPerPixel;
  uint8_t* overdraw;
  std::atomic<bool>* tagged;
};

// Fills the rows from `first` up to, not including, `end`. The two flags are gathered locally and
// published once at the end, which spares an atomic store for each texel.
int TransferVoxelsToDestViaSourceToDestMap_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<FillWork*>(chunk->data);
  const auto& sources = *work->sources;
  bool touched = false, tagged = false;
  for (int32_t y = chunk->first; y < chunk->end; ++y) {
    for (int32_t x = 0; x < work->width; ++x) {
      const int64_t t = static_cast<int64_t>(y) * work->width + x;
      const QTV_LookupEntry& e = work->lookup[t];
      // An entry that cannot be used leaves the destination pixel and its overdraw byte as they
      // were. The polygon test must precede the table access below.
      if (e.polygon < 0 || e.polygon >= work->polygonCount || !std::isfinite(e.u) || !std::isfinite(e.v)) continue;
      const int32_t m = work->polygonMaterials[e.polygon];
      if (m < 0 || m >= static_cast<int32_t>(sources.size())) continue;
      const SourceMapOfMaterial& source = sources[static_cast<size_t>(m)];
      if (!source.image.pixels) continue;
      tagged = tagged || source.tagged;
      touched = true;
      uint8_t rgb[3];
      // UVs are scaled by the source's own size, so source and destination may differ: u = 0.25
      // reads at 512 on a source 2048 wide.
      QTV_SampleVarnockSource(rgb, source.image, static_cast<float>(source.image.width) * e.u,
                              static_cast<float>(source.image.height) * e.v);
      uint8_t* p = work->pixels + t * work->bytesPerPixel;
      // A fourth byte, where there is one, is left alone. A map with fewer than three bytes a
      // texel gets the average in its first byte: 10, 20 and 60 give 30.
      if (work->bytesPerPixel >= 3) {
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2];
      } else {
        p[0] = static_cast<uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
      }
      if (work->overdraw) work->overdraw[t] = 255;
    }
  }
  if (touched) gVarnockTouchedSourcePixels.store(true, std::memory_order_relaxed);
  if (tagged) work->tagged->store(true, std::memory_order_relaxed);
  return 0;
}

}  // namespace

// Works in two stages: the destination polygons are rasterized into a surface point, a group and a
// coverage byte for each texel, then workers search the nearest voxel for the tile's texels. The
// voxel grid must already hold the source voxels.
void QTV_VarnockTransferEngine::TransferVoxelsToDestViaVectorMap(QTV_DestMapInfo* tile) {
  if (!tile || !tile->mapSource || !tile->mapGroup || !tile->mapGroup->lookup || !destMesh) return;
  QTV_MaterialMapBinding* binding = destMesh->FindMapBinding(tile->mapSource, false);
  const std::string mapName =
      tile->mapSource->GetMapFileName().empty() ? tile->mapSource->GetName() : tile->mapSource->GetMapFileName();
  if (!binding) {
    SetError(7, "The map " + mapName +
                    " cannot receive the lookup data: it is bound to no material of the destination object.");
    return;
  }
  const int32_t W = tile->mapSource->GetWidth(), H = tile->mapSource->GetHeight();
  // The lookup is indexed by y * W + x of the map group, so a map of another size would write to
  // the wrong entries or past its end.
  if (W != tile->mapGroup->width || H != tile->mapGroup->height) {
    char reason[200];
    snprintf(reason, sizeof reason, ": it has %d x %d texels where the map group \"%s\" has %d x %d.", W, H,
             tile->mapGroup->name.c_str(), tile->mapGroup->width, tile->mapGroup->height);
    SetError(7, "The map " + mapName + " cannot receive the lookup data" + reason);
    return;
  }
  const uint64_t count = static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
  VoxelRasterizer rasterizer(W, H, voxelGrid.get());
  auto* positions = static_cast<float*>(QTV_Calloc(count * 3 * sizeof(float)));
  auto* groups = static_cast<uint8_t*>(QTV_Calloc(count));
  // The zeroed bytes matter: coverage 0 means that no triangle reached the texel, and the workers
  // then skip it.
  auto* coverage = static_cast<uint8_t*>(QTV_Calloc(count));
  std::vector<QTV_TexelLock> locks(kTexelLockCount);
  if (!rasterizer.Ready() || !positions || !groups || !coverage) {
    QTV_Free(positions);
    QTV_Free(groups);
    QTV_Free(coverage);
    SetError(4);  // the lookup stays as it was
    return;
  }
  rasterizer.mode = CaptureDestTexels;
  // The fringe captures points for texels just outside the UV edges too, so they receive lookup
  // entries of their own.
  rasterizer.fringe = true;
  rasterizer.coverageSwitch = true;
  rasterizer.coverage = coverage;
  rasterizer.lockTable = locks.data();
  rasterizer.texelPositions = positions;
  rasterizer.texelGroups = groups;
  rasterizer.stamp = 1;

  const float* vertexPositions = destMesh->GetDisplayedPositions().GetData();
  const float* uvs = destMesh->GetTextureVertices().GetData();
  const int32_t vertices = destMesh->GetVertexCount(), textureVertices = destMesh->GetTextureVertexCount();
  int32_t previousMaterial = -2;
  uint8_t group = 0;
  const int32_t* polygons = binding->GetPolygons();
  for (int32_t n = 0; n < binding->GetPolygonCount(); ++n) {
    const int32_t p = polygons[n];
    if (p < 0 || p >= destMesh->GetPolygonCount()) continue;
    // With the restriction on, polygons that are not selected capture nothing, and texels reached
    // by no other polygon keep their old lookup entries.
    if (restrictToDestSelection && destMesh->GetPolygonSelection(p) < 1.1920929e-7f) continue;
    const int32_t corners = destMesh->GetPolygonCornerCount(p);
    if (corners < 3) continue;
    float uvMin[2], uvMax[2];
    GetPolygonUVBounds(destMesh, p, uvMin, uvMax);
    // The test is made in UV space, since the tile is a rectangle of the destination map here; a
    // polygon that merely touches its border is kept.
    if (uvMax[0] < tile->uvLeft || uvMin[0] > tile->uvRight || uvMax[1] < tile->uvTop || uvMin[1] > tile->uvBottom)
      continue;
    const int32_t materialIndex = destMesh->GetPolygonMaterial(p);
    if (materialIndex != previousMaterial) {
      previousMaterial = materialIndex;
      if (QTV_Material* material = destMesh->GetMaterialAt(materialIndex))
        group = static_cast<uint8_t>(static_cast<uint32_t>(material->GetCustomPropertyInt("bleedGroup")) & 0xFF);
    }
    for (int32_t k = 2; k < corners; ++k) {
      const int32_t cornerOf[3] = {0, k - 1, k};
      bool valid = true;
      // Stopping at a bad corner leaves older values in the rasterizer. That does no harm, as the
      // triangle is skipped and the next one writes its three corners again.
      for (int j = 0; j < 3 && valid; ++j) {
        const int32_t v = destMesh->GetPolygonCornerVertex(p, cornerOf[j]);
        const int32_t t = destMesh->GetPolygonCornerTextureVertex(p, cornerOf[j]);
        valid = v >= 0 && v < vertices && t >= 0 && t < textureVertices;
        if (!valid) break;
        const float u = uvs[2 * t], vv = uvs[2 * t + 1];
        // Texel (x, y) is sampled at its centre, where the fill's sampling
        // (centres at .5) reads exactly the texel a voxel came from.
        rasterizer.vertexPosition[j][0] = u * static_cast<float>(W) - 0.5f;
        rasterizer.vertexPosition[j][1] = vv * static_cast<float>(H) - 0.5f;
        rasterizer.vertexPosition[j][2] = 1.0f;
        rasterizer.cornerUVs[j][0] = u;
        rasterizer.cornerUVs[j][1] = vv;
        for (int a = 0; a < 3; ++a) rasterizer.cornerPositions[j][a] = vertexPositions[3 * v + a];
      }
      if (!valid) continue;
      rasterizer.polygonIndex = p;
      rasterizer.bleedGroup = group;
      rasterizer.RasterizeTriangle();
    }
  }

  VectorMapWork work{this, tile, positions, groups, coverage, W, H};
  // The arrays are freed right after this call, so it must not return before the workers have
  // finished.
  QTV_ThreadCrunchWide(0, &TransferVoxelsToDestViaVectorMap_ThreadFunc, &work,
                       "TransferVoxelsToDestViaVectorMap_ThreadFunc");
  QTV_Free(positions);
  QTV_Free(groups);
  QTV_Free(coverage);
}

// Rows are dealt out in turn: worker 1 of 4 takes rows 1, 5, 9 and so on, counted from pixelTop.
// No two workers share a row, so the lookup is written without locks. The right and bottom limits
// are exclusive.
void QTV_VarnockTransferEngine::TransferVectorMapRows(int worker, int workers, void* record) {
  auto* work = static_cast<VectorMapWork*>(record);
  QTV_DestMapInfo* tile = work->tile;
  QTV_LookupEntry* lookup = tile->mapGroup->lookup;
  // Progress is reported from the interface thread alone; the other workers learn of a
  // cancellation through `cancelled`.
  const bool reports = !QTV_OS::IsOffInterfaceThread();
  // A callback after each tenth of the map's texels, counted over this worker's share: 1000 x 500
  // texels give 50000. Maps below 10 texels give 0, and the `every > 0` test keeps that out of the
  // modulo.
  const int64_t every = static_cast<int64_t>(work->width) * work->height / 10;
  int64_t counted = 0;
  QTV_KdResultList result(1);
  // The square of the margin g that InitVoxelGrid set, passed on as the search bound so that
  // texels far from the source take no voxel.
  const float bound = voxelGrid->GetMarginSquared();
  if (workers < 1) workers = 1;
  for (int32_t y = tile->pixelTop + worker; y < tile->pixelBottom; y += workers) {
    for (int32_t x = tile->pixelLeft; x < tile->pixelRight; ++x) {
      // Checked at each texel, so a cancelled run stops early and leaves the lookup partly
      // written.
      if (cancelled) return;
      if (reports && every > 0 && ++counted % every == 0 && progressCallback &&
          !progressCallback->OnProgress(progress))
        cancelled = true;
      const int64_t t = static_cast<int64_t>(y) * work->width + x;
      if (!work->coverage[t]) continue;
      // The texel's own bleed group goes into the search, which keeps neighbouring surfaces of
      // different groups from lending each other their texels.
      voxelGrid->FindNearest(result, work->texelPositions + t * 3, bound, work->texelGroups[t], 1, false);
      const QTV_KdPoint* voxel = result.Filled() > 0 ? result.Point(0) : nullptr;
      // Without a match the entry keeps what it held before; it is not cleared here.
      if (!voxel) continue;
      // The voxel's two words are the source UV that Shade stored, and its index is the source
      // polygon, which the fill later uses to find the material.
      lookup[t].u = voxel->words[0];
      lookup[t].v = voxel->words[1];
      lookup[t].polygon = voxel->index;
    }
  }
}

// Gathers what the workers need into flat tables, fills the map through the group's lookup and
// then passes on the tag. Missing data or a size that differs from the map group ends it without
// an error message.
void QTV_VarnockTransferEngine::TransferVoxelsToDestViaSourceToDestMap(QTV_DestMapInfo* tile) {
  if (!tile || !tile->mapSource || !tile->mapGroup || !tile->mapGroup->lookup || !sourceMesh) return;
  MapGroupInfo* group = tile->mapGroup;
  QTV_MaterialMapSource* map = tile->mapSource;
  // The pixels go to the current layer where there is one, while overdraw, tag and change notice
  // belong to the map itself.
  QTV_MaterialMapSource* image = map->GetCurrentLayerData(true);
  if (!image) image = map;
  if (image->GetWidth() != group->width || image->GetHeight() != group->height) return;
  uint8_t* pixels = image->GetPixels();
  if (!pixels) return;
  QTV_OverdrawBuffer& overdraw = map->GetOverdrawBuffer();
  // A buffer of the right size is kept with its contents, so marks from tiles filled earlier on
  // the same map survive.
  if (overdraw.GetWidth() != image->GetWidth() || overdraw.GetHeight() != image->GetHeight())
    overdraw.Reset(image->GetWidth(), image->GetHeight(), 0);

  // The source map of the channel for each material, looked up once here on
  // the calling thread; the workers only read the table.
  std::vector<SourceMapOfMaterial> sources(static_cast<size_t>(std::max(0, sourceMesh->GetMaterialListCount())));
  for (size_t m = 0; m < sources.size(); ++m) {
    QTV_Material* material = sourceMesh->GetMaterialAt(static_cast<int32_t>(m));
    QTV_MaterialChannel* channel = material ? material->FindChannelByName(tile->channel.c_str()) : nullptr;
    QTV_MaterialMapSource* source = channel ? channel->GetMapSource() : nullptr;
    // Materials without a map on this channel keep null pixels in the table, which the workers
    // take as a sign to skip the texel.
    if (!source) continue;
    sources[m].image.pixels = source->GetPixels();
    sources[m].image.width = source->GetWidth();
    sources[m].image.height = source->GetHeight();
    sources[m].image.bytesPerPixel = source->GetBytesPerPixel();
    sources[m].tagged = source->GetCustomPropertyBool("utility/tagItem");
  }
  const int32_t polygonCount = sourceMesh->GetPolygonCount();
  std::vector<int16_t> polygonMaterials(static_cast<size_t>(std::max(0, polygonCount)));
  // Copied into an array so that the workers need no mesh call for each texel.
  for (int32_t p = 0; p < polygonCount; ++p) polygonMaterials[static_cast<size_t>(p)] = sourceMesh->GetPolygon(p)->material;

  std::atomic<bool> tagged{false};
  FillWork work{group->lookup,  group->width, group->height,           polygonCount,
                polygonMaterials.data(), &sources, pixels, image->GetBytesPerPixel(), overdraw.GetPixelsNoWait(),
                &tagged};
  QTV_ThreadCrunch(group->height, &TransferVoxelsToDestViaSourceToDestMap_ThreadFunc, &work,
                   "TransferVoxelsToDestViaSourceToDestMap_ThreadFunc", 90);
  // One texel taken from a tagged source is enough to tag both the map group and the destination
  // map. The flag is read after the run, when the workers have merged their results.
  if (tagged.load()) {
    group->tagItem = true;
    map->SetCustomPropertyBool("utility/tagItem", true);
  }
  // Comes last, so that the map announces the change with its new pixels already in place.
  map->OnWholeMapChanged();
}
