// Per-vertex helpers of the selection tools: the weight setter with polygon
// propagation, the neighbourhood averages, the normal comparison of the
// Artifacts touch-up, the per-mesh preparation of a selection pass, the
// drawing invalidation around a changed vertex, and the shared state the
// selection tools read (selection mode, modifier keys, mirrored repeats).
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>

class QTV_Mesh;
class QTV_Object;
class QTV_Tool;
class QTV_Viewport;

// The single-precision machine epsilon the selection tools compare with.
constexpr float kSelectionEpsilon = 1.1920929e-7f;

// Stores the vertex weight; in polygon selection mode the unhidden, unlocked
// polygons around it are lowered (lowering) or raised to it.
void QTV_SetVertexSelectionAndPolygons(QTV_Mesh* mesh, int32_t vertex, float weight, bool lowering);
// The average weight of the unflagged corners of the polygons around the
// vertex (the vertex itself once per polygon); mode 1 max with the current
// weight, mode 2 min, else the average.
float QTV_AverageNeighbourVertexSelection(QTV_Mesh* mesh, int32_t vertex, int32_t mode);
// The polygon's weight moved by `amount` toward the average of the unflagged
// polygons around its corners; mode 1 max with the current weight, mode 2 min.
float QTV_BlendPolygonSelectionWithNeighbours(QTV_Mesh* mesh, int32_t polygon, float amount, int32_t mode);
// The vertex and polygon normals of the mesh's base shape, 3 floats each, in
// arrays from new[] (the previous ones are deleted); the current positions
// and normals are back afterwards.
void QTV_ComputeBaseNormals(QTV_Mesh* mesh, float*& vertexNormals, float*& polygonNormals);
// How much the largest angle between the vertex normal and the normals of its
// polygons changed from the base normals to the current ones, 0..1.
float QTV_GetNormalDeviationChange(QTV_Mesh* mesh, int32_t vertex, const float* baseVertexNormals,
                                   const float* basePolygonNormals);
// The culling wait (for tools that remove hidden surfaces), the vertex
// weights without the weight map, and the affected list begun for the mesh.
void QTV_PrepareMeshForSelection(QTV_Tool* tool, QTV_Mesh* mesh, QTV_Viewport* viewport);
// Every unhidden polygon around the vertex is drawn anew: its octree leaf and
// the nodes above it get the redraw flag and lose their display lists.
void QTV_InvalidatePolygonsAroundVertex(QTV_Mesh* mesh, int32_t vertex);
void QTV_InvalidatePolygonDrawing(QTV_Mesh* mesh, int32_t polygon);

// The engine's selection mode (0 vertices, 1 polygons; 0 without an engine) and its change.
int32_t QTV_GetEngineSelectionMode();
void QTV_SetEngineSelectionMode(int32_t mode);
// Whether the vertex (polygon) has neither flag bit 1 (hidden) nor 4 (display groups).
bool QTV_IsVertexSelectable(QTV_Mesh* mesh, int32_t vertex);
bool QTV_IsPolygonSelectable(QTV_Mesh* mesh, int32_t polygon);
// The process-wide flag raised while a mouse action repeats mirrored.
bool QTV_IsMirroredRepeat();
void QTV_SetMirroredRepeat(bool on);
// The vertex's current-direction partner projected by the current viewport's
// view into normalised viewport coordinates (the position itself without a view).
void QTV_ProjectPartnerVertex(QTV_Mesh* mesh, int32_t vertex, float out[2]);
// Clears the hot selection of every object's mesh.
void QTV_ClearEveryHotSelection();

struct QTVEvent;
// Serves the requests of a tool's option list such as its Type list (label,
// description, current index, set with event 3005 posted, count) for a list
// of `count` entries; false for any other request.
bool QTV_ServeTypeListRequest(QTVEvent& event, int32_t& type, int32_t count,
                              const std::function<const char*(int32_t)>& label,
                              const std::function<const char*(int32_t)>& help);
