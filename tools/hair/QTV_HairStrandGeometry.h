// Small mesh helpers the strand creator, the strand paster and the strand
// deformers share: the growth-surface pick in mesh coordinates, a polygon's
// normal from the base positions and the
// bookkeeping after the strand tools changed a mesh's counts.
#pragma once

#include <cstdint>

class QTV_Mesh;
class QTV_Viewport;

// The growth-material polygon under (x, y) of the viewport: its mesh, the hit
// point (unmorphed) and the surface normal there, both in the mesh's own
// coordinates, and the polygon. False (mesh null, point (0, 0, 0), normal
// (0, 1, 0), polygon -1) when no polygon whose material has "hair/isGrowth"
// is under the position.
bool QTV_PickHairGrowthSurface(QTV_Viewport* viewport, float x, float y, QTV_Mesh*& mesh, float point[3],
                               float normal[3], int32_t& polygon);

// The polygon's normal over its base positions (fan from corner 0),
// normalised with the estimate; (0, 0, 0) for fewer than three corners.
void QTV_HairPolygonNormal(const QTV_Mesh& mesh, int32_t polygon, float normal[3]);

// After strands were added to or removed from the mesh: the four hair
// display groups exist (their memberships follow the next root-distance map).
void QTV_HairAfterStrandCountChange(QTV_Mesh& mesh);
