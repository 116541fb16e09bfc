// Growth surfaces under the cursor and the growth-surface locator: the
// polygons whose material carries "hair/isGrowth" are where strands are
// created and pasted. Interface thread only.
#pragma once

#include <cstdint>

class QTV_Mesh;
class QTV_PointKdTree;
class QTV_Viewport;

// The growth polygon under (x, y) of the viewport: the mesh, the point and
// the unit surface normal in the mesh's own (unmorphed) coordinates, and the
// polygon. False when no growth polygon lies there: mesh null, point
// (0, 0, 0), normal (0, 1, 0), polygon all bits set.
bool PickGrowthSurface(QTV_Viewport* viewport, float x, float y, QTV_Mesh*& mesh, float point[3], float normal[3],
                       uint32_t& polygon);

// A locator over the distinct vertices of the mesh's growth polygons: a grid
// of 20 × 20 × 20 cells over the mesh's box, margin half its diagonal; each
// point holds the vertex position, its vertex normal in the words and the
// vertex index. Null after the warning "The current growth surface is too
// small" (a box diagonal of at most 2 · 1.1920929e-7) or "Error setting up
// the reference points". The caller deletes it.
QTV_PointKdTree* BuildGrowthSurfaceLocator(QTV_Mesh& mesh);
