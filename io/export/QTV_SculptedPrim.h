// Sculpted-prim images: a UV-mapped 32 x 32 grid object written as a small
// RGB picture whose pixels hold the grid's points inside the object's box.
#pragma once

#include <cstdint>

// The export of the chosen objects (the current one, or the highlighted
// ones among several), one save dialog each. `request` 0 is the export.
// True after the last object; false when declined, nothing chosen or a
// dialog was cancelled.
bool QTV_SculptedPrimCB(int32_t request);

// Fills the unwritten pixels (depth below FLT_EPSILON) of a 3-byte image in
// place, ring by ring from the written ones (each the rounded-down average of
// its written 3 x 3 neighbours); `depthBuffer` becomes 1.0 for written or
// filled pixels and 0.0 for those left.
void QTV_FillSculptedPrimHoles(uint8_t* pixels, int32_t width, int32_t height, float* depthBuffer);

// One object's 32 x 32 picture (3 bytes a pixel, row 0 at the bottom) and
// its depth buffer, holes filled; false when all its points lie in one place
// or it has no UVs. For the export and its tests.
class QTV_Object;
bool QTV_RenderSculptedPrim(QTV_Object* object, uint8_t* pixels, float* depthBuffer);
