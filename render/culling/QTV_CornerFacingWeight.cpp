/*
 * Turns the angle between a surface normal and the viewer into a paint weight for a corner or a
 * yes-or-no answer for a triangle. The corner path reads a stored normal, takes the viewer
 * direction from the current viewport and ramps their dot product; the triangle path computes its
 * normal from displayed positions and takes the direction from its caller. Both look up the mirror
 * partner first and fall back to the element itself when the partner's index is out of range.
 */
#include "culling/QTV_CornerFacingWeight.h"

#include <algorithm>
#include <cmath>

#include "managers/QTV_CullingManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

float QTV_CornerFacingWeightFromDot(double d) {
  // The offset is the cosine of 89.9 degrees and the factor stretches the span up to the cosine of
  // 89 degrees over 0..1: d = 0.01 gives about 0.53, d = 0.0175 gives 1.
  return static_cast<float>(std::clamp((d - 0.0017453283) * 63.66557, 0.0, 1.0));
}

void QTV_GetCurrentViewerDirection(float direction[3]) {
  direction[0] = 0.0f, direction[1] = 0.0f, direction[2] = 1.0f;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  float viewProjection[16], rotation[16];
  // Toward the viewer: the view's z axis in scene space (row 2 of the camera rotation).
  if (viewports.GetBrushTileView(viewports.GetCurrentViewport(), viewProjection, rotation))
    direction[0] = rotation[2], direction[1] = rotation[6], direction[2] = rotation[10];
}

float QTV_GetCornerFacingWeight(QTV_Mesh* mesh, int32_t polygon, int32_t vertex) {
  if (QTV_CullingManager::Get().GetEffectiveMethod() != QTV_CULL_PER_PIXEL) return 1.0f;
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  const float hardness = tools.HasBrushSetting(QTV_BrushSetting::Hardness)
                             ? tools.GetBrushSettingValue(QTV_BrushSetting::Hardness)
                             : 0.0f;
  // A tool without the setting counts as hardness 0 and is weighted; the negated test also sends a
  // NaN hardness to full weight.
  if (!(static_cast<double>(hardness) < 0.995)) return 1.0f;
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount() || vertex < 0 || vertex >= mesh->GetVertexCount())
    return 1.0f;
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  int32_t partnerPolygon = symmetry.GetPartnerPolygon(polygon);
  int32_t partnerVertex = symmetry.GetPartnerVertex(vertex);
  if (partnerPolygon < 0 || partnerPolygon >= mesh->GetPolygonCount()) partnerPolygon = polygon;
  // The last corner of the partner polygon on the partner vertex; else the
  // last corner of the polygon itself on the vertex.
  int32_t corner = -1;
  for (int32_t c = 0; c < mesh->GetPolygonCornerCount(partnerPolygon); ++c)
    if (mesh->GetPolygonCornerVertex(partnerPolygon, c) == partnerVertex) corner = c;
  if (corner < 0)
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(polygon); ++c)
      if (mesh->GetPolygonCornerVertex(polygon, c) == vertex) corner = c;
  // The corner may have been found in the polygon itself, so it is checked against the partner's
  // corner count before it is used there.
  if (corner < 0 || corner >= mesh->GetPolygonCornerCount(partnerPolygon)) return 1.0f;
  const QTV_MeshDiscontinuousNormalsContainer& normals = mesh->GetDiscontinuousNormalsContainer();
  const int32_t index = normals.GetCornerNormalIndex(partnerPolygon, corner);
  if (index < 0 || index >= normals.GetCornerNormals().GetCount()) return 1.0f;
  const float* n = normals.GetCornerNormals()[index];
  float view[3];
  QTV_GetCurrentViewerDirection(view);
  double d = double(n[0]) * view[0] + double(n[1]) * view[1] + double(n[2]) * view[2];
  QTV_Object* object = mesh->GetOwnerObject();
  if (object && object->RenderDoubleSided) d = std::fabs(d);
  return QTV_CornerFacingWeightFromDot(d);
}

bool QTV_IsTriangleFacingAway(QTV_Mesh* mesh, int32_t polygon, const int32_t vertex[3], const float direction[3]) {
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  float p[3][3];
  for (int j = 0; j < 3; ++j) {
    if (vertex[j] < 0 || vertex[j] >= mesh->GetVertexCount()) return false;
    int32_t partner = symmetry.GetPartnerVertex(vertex[j]);
    if (partner < 0 || partner >= mesh->GetVertexCount()) partner = vertex[j];
    const float* q = positions[partner];
    p[j][0] = q[0], p[j][1] = q[1], p[j][2] = q[2];
  }
  const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area gets scale 0, so its facing is 0 and it counts as facing away.
  float scale = length > 0.0f ? 1.0f / length : 0.0f;
  const int32_t partnerPolygon = symmetry.GetPartnerPolygon(polygon);
  // Mirroring reverses the winding, and with it the cross product's direction.
  if (partnerPolygon >= 0 && partnerPolygon != polygon) scale = -scale;
  const float facing = (n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2]) * scale;
  // The angle is 89 degrees in radians, its cosine about 0.01745, so a triangle barely turned
  // toward the viewer, with facing 0.01, already counts as away.
  return facing < static_cast<float>(std::cos(1.5533429885018721));
}
