// The voxel grid of one tile and the voxels of the source maps: every texel of
// a source map feeding the tile's channel, on a source polygon near the
// tile's destination surface, becomes one point of the grid (its surface
// position, the bleed group of its material, its source UV and polygon).
#include <algorithm>
#include <cmath>

#include "engine/QTV_VarnockDetail.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "spatial/QTV_PointKdTree.h"
#include "voxels/QTV_VoxelRasterizer.h"

namespace {

// One separated axis is enough to rule out a meeting. Touching counts as meeting, so the box of a
// flat polygon, which has no thickness on one axis, still meets a tile it lies in.
bool BoxesMeet(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3]) {
  for (int a = 0; a < 3; ++a)
    if (aMin[a] > bMax[a] || bMin[a] > aMax[a]) return false;
  return true;
}

// Keeps the low byte of the property: 256 becomes group 0 and -1 becomes 255. The destination side
// reduces its groups the same way, which the match by group relies on.
uint8_t BleedGroupOf(QTV_Material* material) {
  return static_cast<uint8_t>(static_cast<uint32_t>(material->GetCustomPropertyInt("bleedGroup")) & 0xFF);
}

}  // namespace

// A null mesh or a polygon out of range gives the zero box at the origin, not an empty one. So
// does a polygon whose corners all name vertices out of range, since such corners are skipped.
void QTV_VarnockTransferEngine::GetPolygonBounds(QTV_Mesh* mesh, int32_t polygon, float minimum[3],
                                                 float maximum[3]) {
  for (int a = 0; a < 3; ++a) minimum[a] = maximum[a] = 0.0f;
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;
  const float* positions = mesh->GetDisplayedPositions().GetData();
  const int32_t vertices = mesh->GetVertexCount();
  // The first usable corner replaces the zeros set above; without this flag the origin would be
  // part of each box.
  bool first = true;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  for (int32_t k = 0; k < corners; ++k) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, k);
    if (v < 0 || v >= vertices) continue;
    for (int a = 0; a < 3; ++a) {
      const float value = positions[3 * v + a];
      if (first || value < minimum[a]) minimum[a] = value;
      if (first || value > maximum[a]) maximum[a] = value;
    }
    first = false;
  }
}

// Compares map sources by pointer, so two materials sharing one source both count, and a single
// match among the mesh's materials is enough.
bool QTV_VarnockTransferEngine::IsMapOnChannel(QTV_Mesh* mesh, QTV_MaterialMapSource* mapSource,
                                               const char* channelName) {
  for (QTV_Material* material : QTV_VarnockMaterials(mesh)) {
    QTV_MaterialChannel* channel = material->FindChannelByName(channelName);
    if (channel && channel->GetMapSource() == mapSource) return true;
  }
  return false;
}

// The margin g is the tile's diagonal times errorRadius. The box grows by g on each side and is
// cut into cells no narrower than g. A 3 x 4 x 0 box with errorRadius 0.05 has diagonal 5 and g =
// 0.25; the grown sides 3.5, 4.5 and 0.5 give 14, 18 and 2 cells.
void QTV_VarnockTransferEngine::InitVoxelGrid(QTV_DestMapInfo* tile) {
  float extent[3], g2 = 0.0f;
  for (int a = 0; a < 3; ++a) {
    extent[a] = tile->boundsMax[a] - tile->boundsMin[a];
    g2 += extent[a] * extent[a];
  }
  const float g = std::sqrt(g2) * errorRadius;
  float lo[3], hi[3];
  int cells[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = tile->boundsMin[a] - g;
    hi[a] = tile->boundsMax[a] + g;
    const float n = g > 0.0f ? (hi[a] - lo[a]) / g : 0.0f;
    // The value is checked and capped at 100 while still a float, because converting a NaN or a
    // huge float to int is undefined. A tile without extent has g = 0 and gets one cell per axis.
    cells[a] = std::isfinite(n) && n >= 1.0f ? static_cast<int>(std::min(n, 100.0f)) : 1;
  }
  gridCellsX = cells[0];
  gridCellsY = cells[1];
  gridCellsZ = cells[2];
  voxelGrid->SetGridSize(gridCellsX, gridCellsY, gridCellsZ);
  voxelGrid->SetBounds(lo, hi);
  voxelGrid->SetMargin(g);
  voxelGrid->SetUseMargin(false);
}

// Runs one rasterizer per source map over the triangles near the tile. The choice of triangles
// does not depend on `mode`, so a counting and an adding call on unchanged meshes visit the same
// texels. True means that a triangle was handed to a rasterizer, not that a texel was covered.
bool QTV_VarnockTransferEngine::RasterizeSourceMaps(QTV_DestMapInfo* tile, int mode) {
  if (!sourceMesh || !tile) return false;
  int triangles = 0;
  const float* positions = sourceMesh->GetDisplayedPositions().GetData();
  const float* uvs = sourceMesh->GetTextureVertices().GetData();
  const int32_t vertices = sourceMesh->GetVertexCount();
  const int32_t textureVertices = sourceMesh->GetTextureVertexCount();
  for (QTV_MaterialMapBinding* binding : QTV_VarnockLiveItems<QTV_MaterialMapBinding>(sourceMesh->GetMapList())) {
    QTV_MaterialMapSource* map = binding->ResolveMapSource();
    if (!map || !IsMapOnChannel(sourceMesh, map, tile->channel.c_str())) continue;
    VoxelRasterizer rasterizer(map, voxelGrid.get());
    if (!rasterizer.Ready()) continue;
    rasterizer.mode = static_cast<VoxelRasterizerMode>(mode);
    rasterizer.stamp = 1;
    const float W = static_cast<float>(map->GetWidth()), H = static_cast<float>(map->GetHeight());
    // No valid material index is -2, so the first polygon looks its material up; after that the
    // lookup is repeated only when the index changes.
    int32_t previousMaterial = -2;
    uint8_t group = 0;
    const int32_t* polygons = binding->GetPolygons();
    for (int32_t n = 0; n < binding->GetPolygonCount(); ++n) {
      const int32_t p = polygons[n];
      if (p < 0 || p >= sourceMesh->GetPolygonCount()) continue;
      const int32_t corners = sourceMesh->GetPolygonCornerCount(p);
      if (corners < 3) continue;
      float pMin[3], pMax[3];
      // A cheap test on the whole polygon, before its corners are split into triangles.
      GetPolygonBounds(sourceMesh, p, pMin, pMax);
      if (!BoxesMeet(pMin, pMax, tile->boundsMin, tile->boundsMax)) continue;
      const int32_t materialIndex = sourceMesh->GetPolygonMaterial(p);
      if (materialIndex != previousMaterial) {
        previousMaterial = materialIndex;
        if (QTV_Material* material = sourceMesh->GetMaterialAt(materialIndex)) group = BleedGroupOf(material);
      }
      int32_t vertex[3], texture[3];
      vertex[0] = sourceMesh->GetPolygonCornerVertex(p, 0);
      texture[0] = sourceMesh->GetPolygonCornerTextureVertex(p, 0);
      // A fan around corner 0: five corners give the triangles (0,1,2), (0,2,3) and (0,3,4).
      for (int32_t k = 1; k + 1 < corners; ++k) {
        vertex[1] = sourceMesh->GetPolygonCornerVertex(p, k);
        vertex[2] = sourceMesh->GetPolygonCornerVertex(p, k + 1);
        texture[1] = sourceMesh->GetPolygonCornerTextureVertex(p, k);
        texture[2] = sourceMesh->GetPolygonCornerTextureVertex(p, k + 1);
        bool valid = true;
        for (int j = 0; j < 3; ++j)
          valid = valid && vertex[j] >= 0 && vertex[j] < vertices && texture[j] >= 0 && texture[j] < textureVertices;
        if (!valid) continue;
        float tMin[3], tMax[3];
        for (int a = 0; a < 3; ++a) {
          tMin[a] = std::min({positions[3 * vertex[0] + a], positions[3 * vertex[1] + a], positions[3 * vertex[2] + a]});
          tMax[a] = std::max({positions[3 * vertex[0] + a], positions[3 * vertex[1] + a], positions[3 * vertex[2] + a]});
        }
        // A large polygon can meet the tile while some of its triangles stay clear of it, so each
        // triangle is tested again.
        if (!BoxesMeet(tMin, tMax, tile->boundsMin, tile->boundsMax)) continue;
        for (int j = 0; j < 3; ++j) {
          const float u = uvs[2 * texture[j]], v = uvs[2 * texture[j] + 1];
          // UVs are scaled to this map's texels without a half-texel shift: u = 0.25 on a map 1024
          // wide is x = 256, and the voxel made at that texel carries u = 0.25 again.
          rasterizer.vertexPosition[j][0] = u * W;
          rasterizer.vertexPosition[j][1] = v * H;
          rasterizer.vertexPosition[j][2] = 1.0f;
          rasterizer.cornerUVs[j][0] = u;
          rasterizer.cornerUVs[j][1] = v;
          for (int a = 0; a < 3; ++a) rasterizer.cornerPositions[j][a] = positions[3 * vertex[j] + a];
        }
        rasterizer.polygonIndex = p;
        rasterizer.bleedGroup = group;
        rasterizer.RasterizeTriangle();
        ++triangles;
      }
    }
  }
  return triangles > 0;
}

// Answers from materials and boxes alone, without rasterizing. The material test is remembered
// over runs of polygons with the same index, so meshes sorted by material need few channel
// lookups.
bool QTV_VarnockTransferEngine::SourceHasPolygonsForTile(QTV_DestMapInfo* tile) {
  if (!sourceMesh || !tile) return false;
  int32_t previousMaterial = -2;
  bool candidate = false;
  const int32_t polygons = sourceMesh->GetPolygonCount();
  for (int32_t p = 0; p < polygons; ++p) {
    const int32_t materialIndex = sourceMesh->GetPolygonMaterial(p);
    if (materialIndex != previousMaterial) {
      previousMaterial = materialIndex;
      QTV_Material* material = sourceMesh->GetMaterialAt(materialIndex);
      QTV_MaterialChannel* channel = material ? material->FindChannelByName(tile->channel.c_str()) : nullptr;
      candidate = channel && channel->GetMapSource();
    }
    if (!candidate) continue;
    // In client mode the tile's bounds play no part: one polygon whose material has a map on the
    // channel is enough.
    if (clientMode) return true;
    float pMin[3], pMax[3];
    GetPolygonBounds(sourceMesh, p, pMin, pMax);
    if (BoxesMeet(pMin, pMax, tile->boundsMin, tile->boundsMax)) return true;
  }
  return false;
}
