// The place on a mesh under a pointer position of a viewport: the surface
// point (or the nearest visible corner when snapping), and the corner or edge
// of one polygon nearest to the pointer on screen. Positions are normalised
// viewport coordinates (x from -1 left to 1 right, y from 1 top to -1 bottom).
#pragma once

#include <cstdint>

class QTV_Mesh;
class QTV_Viewport;

// True with the point under (x, y) in mesh space: the surface point, or with
// `snap` the position of the nearest visible corner of the polygon hit. False
// (point untouched) over empty space, or when snapping finds no corner.
bool GetClickedOnPoint(float point[3], QTV_Viewport* viewport, float x, float y, bool snap);

// Within the polygon, the corner (vertexA, vertexB = -1, pointA its screen x,
// y and depth) or the edge (its two vertices and their screen points with
// depth 0) nearest to (x, y); corners and edges touching a hidden vertex are
// passed over. The corner wins unless forceEdge, when preferVertex or when it
// lies within max(a quarter of the edge's screen length, two pixels).
// Outputs not written keep -1 and (-2, -2, -2).
void GetClosestEdgeOrVertexFromViewport(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t polygon, float x, float y,
                                        int32_t* vertexA, int32_t* vertexB, float pointA[3], float pointB[3],
                                        bool preferVertex, bool forceEdge);
