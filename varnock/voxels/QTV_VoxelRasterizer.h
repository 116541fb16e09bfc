// The triangle rasterizer of the transfer. It walks one triangle laid out in
// a map's texel space (texel (x, y) is the integer point (x, y), no half-texel
// offset) and runs the voxel shader on every texel it covers: counting or
// adding one voxel per covered source texel, or capturing the surface point
// and bleed group of each destination texel, with a fringe of 2 texels and a
// coverage byte. A texel belongs to the first triangle that reaches it; when
// capturing, a texel that an earlier triangle reached only with its fringe
// goes to a later one that reaches it with a higher coverage value.
//
// A class of its own on the shared option block: the shared triangle
// templates have neither the fringe, the coverage values nor the span mode.
#pragma once

#include <cstdint>

#include "rasterizer/QTV_RasterizeOptions.h"
#include "rasterizer/QTV_Shader.h"

class QTV_MaterialMapSource;
class QTV_Mesh;
class QTV_PointKdTree;

enum VoxelRasterizerMode : int32_t { CountVoxels = 0, AddVoxels = 1, CaptureDestTexels = 4 };

class QTV_Shader_CreateVoxel : public virtual QTV_Shader {
 public:
  QTV_Shader_CreateVoxel() = default;
  ~QTV_Shader_CreateVoxel() override;
  QTV_Shader_CreateVoxel(const QTV_Shader_CreateVoxel&) = delete;
  QTV_Shader_CreateVoxel& operator=(const QTV_Shader_CreateVoxel&) = delete;

  // Binds the map (W x H texels) and the grid; the stamp map zeroed, stamp 1.
  // False when the stamp map could not be had.
  bool Init(int32_t width, int32_t height, QTV_PointKdTree* grid);
  // The shader at the current texel with weights w (corners 0, 1, 2).
  void Shade(const float w[3]);

  QTV_PointKdTree* voxelGrid = nullptr;
  VoxelRasterizerMode mode = CountVoxels;
  int32_t stamp = 1;
  int32_t* stampMap = nullptr;  // W x H, owned
  float cornerPositions[3][3] = {};
  float cornerUVs[3][2] = {};
  uint8_t bleedGroup = 0;
  float* texelPositions = nullptr;  // 3 floats a texel, the caller's (CaptureDestTexels)
  uint8_t* texelGroups = nullptr;   // 1 byte a texel, the caller's (CaptureDestTexels)
  bool fringe = false;              // also the texels within 2 of the triangle's edges
  bool coverageSwitch = false;      // coverage values into `coverage` (one byte a texel)
};

class VoxelRasterizer : public QTV_Shader_CreateVoxel {
 public:
  // A rasterizer for a width x height texel grid (the map's size; pixels are
  // not needed) and the voxel grid. Ready() tells whether its stamp map exists.
  VoxelRasterizer(int32_t width, int32_t height, QTV_PointKdTree* grid);
  // The same for a map source's size.
  VoxelRasterizer(QTV_MaterialMapSource* map, QTV_PointKdTree* grid);
  bool Ready() const { return stampMap != nullptr; }

  // Rasterizes the triangle of vertexPosition (texel space, z = 1), with
  // cornerPositions, cornerUVs, polygonIndex and bleedGroup set. Answers
  // whether any texel passed the coverage tests; the stamp advances.
  bool RasterizeTriangle();
};
