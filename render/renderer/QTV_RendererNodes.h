// The renderer's per-node drawing functions: each draws the visible polygons
// of one octree node of the render data's current object, f(renderer, node).
// The OpenGL functions run on the thread that owns the GL context; the
// software functions on the render's node threads, writing through the
// software rasterizers (QTV_RendererRasterizers.h) under the renderer's texel
// locks.
#pragma once

#include <cstdint>

#include "rasterizer/QTV_RasterizeOptions.h"

class QTV_Mesh;
class QTV_Renderer4;
class QTV_ViewportRenderData;
template <class T>
class QTV_OctreeNode;

// ---- Software path ----
// Textured view: the map sources' images (mode 11) or their data for the
// current image layer (mode 10).
void DrawOctreeNode_TexturedView_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node, bool useLayerData);
// Whether the textured view's software function takes its direct route for
// the plain triangles (those of an unwelded, unmarked mesh with texture
// vertices), as it does unless told otherwise, or draws them through the
// general polygon fan. Both routes draw the same pixels; the tests that
// compare them switch it, between renders.
void QTV_SetTexturedViewDirectTriangles(bool direct);
// The number of corner normals whose light factors the textured view's
// direct route reads from the render data's CornerLights when it draws the
// mesh with this node function (smooth normals), else 0.
int32_t QTV_TexturedViewCornerLightCount(void (*function)(QTV_Renderer4*, QTV_OctreeNode<int>*), QTV_Mesh* mesh,
                                         const QTV_ViewportRenderData* data);
// Those light factors of corner normals first .. end - 1 into out[first ..].
void QTV_FillTexturedViewCornerLights(const QTV_Mesh* mesh, const QTV_ViewportRenderData* data, int32_t first,
                                      int32_t end, float* out);
void DrawOctreeNode_TexturedView_Software_MapSources(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_TexturedView_Software_LayerData(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_BrushTile_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_ResolutionVisualizer_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
// The shaded views, lit per corner as the OpenGL path's fixed-function light
// lights them (one directional light along the view, a white ambient, the
// shiny grey's specular), the corner colours interpolated over each triangle.
void DrawOctreeNode_SimpleGrey_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_ConcaveShading_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_LayerColors_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_MaterialColors_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
// Image-plane objects in every mode.
void DrawOctreeNode_Textured_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_WireFrameOverlay_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_VertexOverlay_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
// One line from a to b (x, y in pixels, z depth) clipped to 1..width-2 x
// 1..height-2, written as (R, G, B, 255) where depth >= the stored depth
// (the depth is not written); each pixel under its slot of `locks` when given
// (a table of tiles with lockTiles).
void DrawDepthTestedLine(const float a[3], const float b[3], const float colour[3], int32_t width, int32_t rowStride,
                         int32_t height, uint8_t* pixels, int32_t bytesPerPixel, const float* depth,
                         QTV_TexelLock* locks = nullptr, bool lockTiles = false);

// ---- OpenGL path ----
void DrawOctreeNode_SimpleGrey_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_ConcaveShading_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_BrushTile_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_ResolutionVisualizer_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_Textured_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_TexturedView_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_LayerColors_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_MaterialColors_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_HotSelection_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_WireFrameOverlay_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
void DrawOctreeNode_VertexOverlay_GL(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);
// Quick render: appends the node's visible polygons to the polygon list.
void CollectOctreeNode_QuickRender(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);

// The colour of the Color channel of the mesh's material `index`, into `out`;
// false (and `out` untouched) where that material or channel is missing.
bool QTV_MaterialColorOf(QTV_Mesh* mesh, int32_t index, float out[3]);
// The hot-selection colour of index 0..255 (blue to red).
const float* QTV_HeatColor(int32_t index);
// The GL primitive of a polygon of n corners.
uint32_t QTV_PolygonPrimitive(int32_t corners);
