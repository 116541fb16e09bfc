// How much of a corner the viewer sees when painting with per-pixel culling:
// corners whose normal turns away from the viewer fade out between 89 and
// 89.9 degrees.
#pragma once

#include <cstdint>

class QTV_Mesh;

// clamp((d - 0.0017453283) x 63.66557, 0, 1) for d = normal . viewer direction.
float QTV_CornerFacingWeightFromDot(double d);

// The current viewport's direction toward the viewer in scene space; (0, 0, 1)
// without a current viewport.
void QTV_GetCurrentViewerDirection(float direction[3]);

// 1 unless the effective culling method is Per Pixel and the current tool's
// hardness is below 0.995; else the facing weight of the mirror partner's
// corner normal (absolute for double-sided objects).
float QTV_GetCornerFacingWeight(QTV_Mesh* mesh, int32_t polygon, int32_t vertex);

// Whether the triangle of the three corner vertices (their mirror partners'
// positions) faces more than 89 degrees away from `direction` (toward the
// viewer); its normal is turned round for a polygon mirrored onto another.
// False for a vertex outside the mesh.
bool QTV_IsTriangleFacingAway(QTV_Mesh* mesh, int32_t polygon, const int32_t vertex[3], const float direction[3]);
