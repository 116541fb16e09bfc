// The quick render: a preview of the scene with its materials in the first
// viewport. The cruncher's workers tessellate each polygon into small shaded
// quads (QuickRenderPolygons); the interface thread, which owns the GL
// context, draws the opaque quads as they stream in and the translucent ones
// back to front at the end of the viewport draw. Input (left or middle mouse
// button, F1-F3) interrupts a slow render, Escape stops it.
#pragma once

#include <cstdint>

class QTV_Mesh;
class QTV_Renderer4;
class QTV_ViewportRenderData;
struct TThreadCruncherChunk;

// One shaded micro-quad: corners in world coordinates (displacement applied),
// colour R, G, B, alpha; `next` links the quads of a translucent bucket.
struct QuickRenderQuad {
  float corners[4][3];
  QuickRenderQuad* next;
  uint8_t colour[4];
};

constexpr int32_t kQuickRenderSlots = 32;
constexpr int32_t kQuickRenderBuckets = 10000;

// ---- The frame, as the renderer drives it ----
// Clears the flags, the slots and the buckets; builds SpecularPowerTable once.
void PrepareQuickRenderData();
// Empties the polygon list and reserves room for the mesh's polygons.
void BeginQuickRenderMesh(QTV_Renderer4* renderer, QTV_Mesh* mesh);
// Appends one polygon to the list (CollectOctreeNode_QuickRender).
void QTV_AppendQuickRenderPolygon(int32_t polygon);
// A new claim pass over the mesh's polygons, the finished flags cleared (the
// first step of QuickRenderMesh).
void StartQuickRenderPass(QTV_Mesh* mesh);
// Shades the listed polygons on the cruncher and draws them (interface thread).
void QuickRenderMesh(QTV_Renderer4* renderer, QTV_Mesh* mesh);
// Draws the translucent quads back to front and recycles their blocks.
void FlushQuickRenderTranslucency();
// Frees all quad blocks.
void ReleaseQuickRenderData();

// ---- Pieces ----
// The data of the cruncher function: the renderer (its render data's camera)
// and the mesh of the listed polygons.
struct QuickRenderJob {
  QTV_Renderer4* renderer;
  QTV_Mesh* mesh;
};
// The cruncher function of QuickRenderMesh: chunk 0 draws (interface thread
// only), chunks 1 and up shade into their slots; a single chunk shades into
// slot 0 and then draws it.
int DrawOctreeNode_QuickRender_GL_ThreadFunc(TThreadCruncherChunk* chunk);
// The worker body: shades the listed polygons it claims into `slot`.
void QuickRenderPolygons(QTV_ViewportRenderData* data, QTV_Mesh* mesh, int32_t slot);
// The fan of a polygon of n corners: (n - 1) / 2 quads of corner numbers
// (0, 2f + 1, 2f + 2, 2f + 3), a closing 2f + 3 = n repeating 2f + 2.
// Writes at most `capacity` quads and answers their number.
int32_t QuickRenderFan(int32_t cornerCount, int32_t (*quads)[4], int32_t capacity);
// The translucent bucket of a quad whose largest transformed depth is z:
// trunc((1 - z) / 2 * 10000) clamped to 0..9999 (0 the farthest).
int32_t QuickRenderBucket(float z);
// Row g, column l: trunc(min(1, (l / 255) ^ (255 / g)) * 255); row 0 zeros.
const uint8_t* SpecularPowerTable();
// The edge threshold of a quality q and a viewport of width x height pixels:
// (4 / trunc((s - 100) q + 100))^2 with s = max(width, height) in 100..1024.
float QuickRenderEdgeThreshold(float quality, int32_t width, int32_t height);

// The quads in slot `slot`'s opaque queue and the translucent quads in its
// buckets (for tests and the flush).
int32_t QuickRenderOpaqueCount(int32_t slot);
int32_t QuickRenderTranslucentCount(int32_t slot);
// Whether this frame was interrupted by input, and whether input was seen.
bool QuickRenderInterrupted();
bool QuickRenderInputSeen();
