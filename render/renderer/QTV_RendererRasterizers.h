// The renderer's software triangle routines: the flat textured family that
// draws the textured view and image planes, the brush tile view's two
// instances and the resolution visualizer. Each draws one screen triangle
// into the buffers its option block names:
//   destPixels / sourcePixels   the RGBA colour map (bytesPerPixel 4)
//   priorityBuffer              the float depth buffer, (1 - z) / 2, larger is nearer
//   coverageOut                 the one-byte light map (null: not kept)
//   colourOut, colourOutStride  the unlit colour map (null: not kept)
//   lockTable                   the renderer's texel lock table (null: no locking)
//   colourImage, alphaImage     the texture and the one-byte alpha map
// vertexPosition holds the corners in target pixels with z the depth in 0..1,
// vertexColourCoord the texture coordinates, vertexIntensity the corner lights.
// textureBytesPerPixel is the texture's depth (1, 3 or 4); every sampler reads
// the texture by its own depth.
#pragma once

#include <cstdint>
#include <memory>

#include "rasterizer/QTV_RasterizeOptions.h"

// Bilinear, clamped to the edge (the Filter switch on).
void QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map(const QTV_RasterizeOptions& options,
                                                       int32_t textureBytesPerPixel = 3);
// The lit corner colour; a texture or alpha map handed to it is ignored.
void QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(const QTV_RasterizeOptions& options,
                                                         int32_t textureBytesPerPixel = 3);
// The nearest texel, clamped (the Filter switch off).
void QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter(const QTV_RasterizeOptions& options,
                                                                int32_t textureBytesPerPixel = 3);
// Bilinear and wrapped, for screen-mapped placeholder pictures; no alpha map.
void QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic(const QTV_RasterizeOptions& options,
                                                          int32_t textureBytesPerPixel = 3);

// A routine of the flat textured family (the four above).
using QTV_FlatTextureRoutine = void (*)(const QTV_RasterizeOptions& options, int32_t textureBytesPerPixel);

// Many triangles through one of those routines with one option block, built
// once: the run keeps its own rasterizer, so a triangle costs neither the
// copy of the block nor the rasterizer's construction. The caller sets the
// corner fields (positions, texture coordinates, colours, intensities,
// polygon and fan triangle) in Options() and calls Draw; each triangle draws
// exactly as the routine would with the block as it stands.
class QTV_TriangleRun {
 public:
  virtual ~QTV_TriangleRun() = default;
  virtual QTV_RasterizeOptions& Options() = 0;
  virtual void Draw() = 0;
  // Draws as Draw would with these corners (positions, texture coordinates,
  // intensities) set in Options(), the rest of the block as it stands; the
  // block's own corner fields are left as they were. A run of the plain
  // triangles of a view's picture takes the block's tests and settings once,
  // not once a triangle.
  virtual void DrawCorners(const QTV_PlainCorners& corners) = 0;
  // DrawCorners for *corners[0], *corners[1], ... in turn; a run of the
  // plain route works out several triangles' set-up at once.
  virtual void DrawCornersBatch(const QTV_PlainCorners* const* corners, int32_t count) {
    for (int32_t k = 0; k < count; ++k) DrawCorners(*corners[k]);
  }
};
// The run of `routine` over a copy of `options`; null for a routine outside the family.
std::unique_ptr<QTV_TriangleRun> QTV_MakeTriangleRun(QTV_FlatTextureRoutine routine, const QTV_RasterizeOptions& options,
                                                     int32_t textureBytesPerPixel);

// The brush tile view: the brush picture wrapped (period 1), alpha from the
// brush alpha map; the plain instance is unlit, the grid one lit and laid over
// a checker of 4 x 4 brush texels in the engine's two background colours.
void QTV_RenderBrushTileTexture_RasterizeTriangle(const QTV_RasterizeOptions& options);
void QTV_RenderBrushTileTexture_RasterizeTriangle_BakeInGrid(const QTV_RasterizeOptions& options);

// The resolution visualizer: a colour code of the texel coordinates of the
// map whose size colourImage gives (its pixels are never read, but must be set).
void QTV_Renderer4_RasterizeTriangle_ResolutionVisualizer(const QTV_RasterizeOptions& options);

// The visualizer's colour of texture coordinates (u, v) on a width x height map.
struct MapFilter_ResolutionVisualizer {
  static void Sample(uint8_t out[3], const uint8_t* pixels, int32_t width, int32_t height, float u, float v);
};
