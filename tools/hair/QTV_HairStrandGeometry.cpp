/*
 * Gives the strand tools a growth-surface pick, a polygon normal and a display-group update. The
 * viewport manager holds the result of the last pick, so the point and normal are read from it
 * right after the pick succeeds. The polygon normal uses base positions only, so morphs do not
 * change it.
 */
#include "hair/QTV_HairStrandGeometry.h"

#include <algorithm>

#include "hair/QTV_HairRootDistances.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"

bool QTV_PickHairGrowthSurface(QTV_Viewport* viewport, float x, float y, QTV_Mesh*& mesh, float point[3],
                               float normal[3], int32_t& polygon) {
  // The outputs take their miss values first, so the early return below needs no cleanup.
  mesh = nullptr;
  polygon = -1;
  point[0] = point[1] = point[2] = 0.0f;
  normal[0] = normal[2] = 0.0f;
  normal[1] = 1.0f;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Mesh* hit = nullptr;
  int32_t hitPolygon = -1;
  float screen[3];
  if (!viewports.PickSurfacePoint(viewport, x, y, false, "hair/isGrowth", &hit, &hitPolygon, screen) || !hit)
    return false;
  // The pick keeps the unmorphed hit point and the interpolated vertex
  // normal, both in the mesh's own coordinates.
  viewports.GetLastPickedPoint(point);
  viewports.GetLastPickedNormal(normal);
  mesh = hit;
  polygon = hitPolygon;
  return true;
}

void QTV_HairPolygonNormal(const QTV_Mesh& mesh, int32_t polygon, float normal[3]) {
  float n[3] = {0.0f, 0.0f, 0.0f};
  const int32_t corners = mesh.GetPolygonCornerCount(polygon);
  const int32_t vertices = mesh.GetVertexCount();
  const QTV_VertexMap3D& positions = mesh.GetBasePositions();
  auto valid = [vertices](int32_t v) { return v >= 0 && v < vertices; };
  if (corners >= 3) {
    const int32_t v0 = mesh.GetPolygonCornerVertex(polygon, 0);
    int32_t va = mesh.GetPolygonCornerVertex(polygon, 1);
    for (int32_t i = 2; i < corners; ++i) {
      const int32_t vb = mesh.GetPolygonCornerVertex(polygon, i);
      // A triangle with an out-of-range vertex adds nothing, but va still advances, so the rest of
      // the fan counts.
      if (valid(v0) && valid(va) && valid(vb)) {
        const float* p0 = positions[v0];
        const float* pa = positions[va];
        const float* pb = positions[vb];
        const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float e2[3] = {p0[0] - pa[0], p0[1] - pa[1], p0[2] - pa[2]};
        // Each cross product is twice its triangle's area long, so larger triangles weigh more.
        // The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0,0,2), which normalises to
        // about (0,0,1).
        n[0] += e1[1] * e2[2] - e1[2] * e2[1];
        n[1] += e1[2] * e2[0] - e1[0] * e2[2];
        n[2] += e1[0] * e2[1] - e1[1] * e2[0];
      }
      va = vb;
    }
  }
  QTV_NormalizeApprox(n);
  normal[0] = n[0];
  normal[1] = n[1];
  normal[2] = n[2];
}

void QTV_HairAfterStrandCountChange(QTV_Mesh& mesh) { UpdateHairDisplayGroups(mesh, false); }
