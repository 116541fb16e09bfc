/*
 * Turns a pointer position into a place on a mesh by working on screen: the pick supplies the
 * polygon and the hit in normalised coordinates, and the viewport's matrices carry points between
 * that space and the mesh. Without snapping the hit is simply carried back; with it, the polygon's
 * corners are projected and compared with the pointer, and the winner's own mesh position is
 * returned.
 */
#include "viewports/QTV_SurfacePointPicking.h"

#include <cmath>
#include <cstring>

#include "base/QTV_Random.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "viewports/QTV_Viewport.h"
#include "managers/QTV_ViewportManagerInterface.h"

namespace {

// Hidden (1) or hidden by a display group (4).
constexpr uint32_t kVertexOutOfSight = 5;
// Larger than distances on screen, so the first usable candidate replaces it; if it is still there
// after a loop, none was usable.
constexpr float kFar = 1e30f;

// p (row vector) carried by m without division.
void TransformPoint(const float m[16], const float* p, float out[3]) {
  // The fourth coordinate is left out because the view is orthographic and it would stay 1; m[12]
  // to m[14] add the translation.
  for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}

}  // namespace

bool GetClickedOnPoint(float point[3], QTV_Viewport* viewport, float x, float y, bool snap) {
  if (!viewport) return false;
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  float hit[3];
  if (!QTV_ViewportManagerInterface::Get().PickSurfacePoint(viewport, x, y, false, nullptr, &mesh, &polygon, hit) ||
      !mesh)
    return false;
  if (!snap) {
    TransformPoint(viewport->InverseViewProjectionMatrix, hit, point);
    return true;
  }
  QTV_Object* owner = mesh->GetUtilitiesContainer().GetObject();
  QTV_Mesh* ownerMesh = owner && owner->GetMesh() ? owner->GetMesh() : mesh;
  int32_t vertexA = -1, vertexB = -1;
  float pointA[3], pointB[3];
  GetClosestEdgeOrVertexFromViewport(ownerMesh, viewport, polygon, x, y, &vertexA, &vertexB, pointA, pointB, true,
                                     false);
  // The vertex stays -1 when the polygon has no usable corner, so this test also covers a failed
  // snap.
  if (vertexA < 0 || vertexA >= ownerMesh->GetVertexCount()) return false;
  std::memcpy(point, ownerMesh->GetDisplayedPositions()[vertexA], 3 * sizeof(float));
  return true;
}

void GetClosestEdgeOrVertexFromViewport(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t polygon, float x, float y,
                                        int32_t* vertexA, int32_t* vertexB, float pointA[3], float pointB[3],
                                        bool preferVertex, bool forceEdge) {
  *vertexA = -1;
  *vertexB = -1;
  // Values of -2 lie outside the -1 to 1 range and can't be mistaken for a point on the viewport.
  for (int k = 0; k < 3; ++k) pointA[k] = pointB[k] = -2.0f;
  if (!mesh || !viewport || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;
  const float pointer[3] = {x, y, 0.0f};
  const float* m = viewport->ViewProjectionMatrix;
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const int32_t vertexCount = mesh->GetVertexCount();
  // The range test comes first so that a bad index never reaches the flag lookup.
  const auto usable = [&](int32_t v) { return v >= 0 && v < vertexCount && !flags.IsVertexFlagSet(v, kVertexOutOfSight); };
  const int32_t n = mesh->GetPolygonCornerCount(polygon);

  // Nearest corner.
  float cornerDistance = kFar;
  int32_t corner = -1;
  float cornerScreen[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, i);
    if (!usable(v)) continue;
    float s[3];
    TransformPoint(m, positions[v], s);
    const float d = std::sqrt((s[0] - x) * (s[0] - x) + (s[1] - y) * (s[1] - y));
    // On a tie the earlier corner stays.
    if (d < cornerDistance) {
      cornerDistance = d;
      corner = v;
      std::memcpy(cornerScreen, s, sizeof(s));
    }
  }

  // Nearest edge, the closing edge included.
  float edgeDistance = kFar, edgeLength = 0.0f;
  int32_t edge[2] = {-1, -1};
  float edgeScreen[2][3] = {};
  for (int32_t i = 0; i < n; ++i) {
    // The modulo closes the outline: with four corners, i = 3 pairs corner 3 with corner 0.
    const int32_t a = mesh->GetPolygonCornerVertex(polygon, i), b = mesh->GetPolygonCornerVertex(polygon, (i + 1) % n);
    if (!usable(a) || !usable(b)) continue;
    float sa[3], sb[3];
    TransformPoint(m, positions[a], sa);
    TransformPoint(m, positions[b], sb);
    // The pointer has depth 0, so flattening both ends makes the distance one measured on screen.
    sa[2] = sb[2] = 0.0f;
    const float d = QTV_PointSegmentDistance(pointer, sa, sb, nullptr);
    if (d < edgeDistance) {
      edgeDistance = d;
      edge[0] = a;
      edge[1] = b;
      std::memcpy(edgeScreen[0], sa, sizeof(sa));
      std::memcpy(edgeScreen[1], sb, sizeof(sb));
      edgeLength = std::sqrt((sb[0] - sa[0]) * (sb[0] - sa[0]) + (sb[1] - sa[1]) * (sb[1] - sa[1]));
    }
  }

  // The width spans 2 normalised units, so a pixel is 2 / width; at 800 pixels this gives 0.005.
  const float twoPixels = viewport->ScreenWidth > 0 ? 4.0f / static_cast<float>(viewport->ScreenWidth) : 0.0f;
  // An edge 0.4 long lets a corner win below 0.1. For an edge 0.01 long the quarter is only
  // 0.0025, so at 800 pixels wide the two-pixel limit of 0.005 applies and corners of tiny
  // polygons stay within reach.
  const bool cornerWins = !forceEdge && (preferVertex || cornerDistance < std::fmax(0.25f * edgeLength, twoPixels));
  if (cornerWins) {
    *vertexA = corner;
    *vertexB = -1;
    std::memcpy(pointA, cornerScreen, sizeof(cornerScreen));
    return;
  }
  *vertexA = edge[0];
  *vertexB = edge[1];
  std::memcpy(pointA, edgeScreen[0], sizeof(edgeScreen[0]));
  std::memcpy(pointB, edgeScreen[1], sizeof(edgeScreen[1]));
}
