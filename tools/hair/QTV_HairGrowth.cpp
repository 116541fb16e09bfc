/*
 * Finds the growth polygon under the cursor and builds a point locator over the vertices of a
 * mesh's growth polygons. Both go by the material flag kHairIsGrowth: the pick hands it to the
 * viewport manager, the builder tests it polygon by polygon. The locator is filled in a fixed
 * order: grid, bounds and margin, a counting pass, allocation, an adding pass, then Build.
 */
#include "hair/QTV_HairGrowth.h"

#include <cmath>

#include "hair/QTV_HairElements.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_PointKdTree.h"

bool PickGrowthSurface(QTV_Viewport* viewport, float x, float y, QTV_Mesh*& mesh, float point[3], float normal[3],
                       uint32_t& polygon) {
  // The outputs get their miss values before the pick, so a false return never leaves them unset.
  mesh = nullptr;
  point[0] = point[1] = point[2] = 0.0f;
  normal[0] = normal[2] = 0.0f;
  normal[1] = 1.0f;
  polygon = 0xFFFFFFFFu;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Mesh* hit = nullptr;
  int32_t hitPolygon = -1;
  if (!viewports.PickSurfacePoint(viewport, x, y, false, kHairIsGrowth, &hit, &hitPolygon, nullptr) || !hit)
    return false;
  // The pick keeps the hit's unmorphed point and its interpolated vertex
  // normal, both in the mesh's own coordinates: what new vertices are written in.
  viewports.GetLastPickedPoint(point);
  viewports.GetLastPickedNormal(normal);
  mesh = hit;
  polygon = static_cast<uint32_t>(hitPolygon);
  return true;
}

QTV_PointKdTree* BuildGrowthSurfaceLocator(QTV_Mesh& mesh) {
  const QTV_MeshBounds& bounds = mesh.GetBounds();
  const float half = 0.5f * bounds.diagonal;
  // The negated comparison also refuses a NaN diagonal, which a plain "half < kHairEpsilon" would
  // let through.
  if (!(half >= kHairEpsilon)) {
    QTV_OS::PrintWarning("The current growth surface is too small");
    return nullptr;
  }
  auto* locator = new QTV_PointKdTree();
  locator->SetGridSize(20, 20, 20);
  locator->SetBounds(bounds.minimum, bounds.maximum);
  locator->SetMargin(half);

  const QTV_VertexMap3D& positions = mesh.GetBasePositions();
  const QTV_VertexMap3D& normals = mesh.GetVertexNormals();
  const int32_t vertexCount = mesh.GetVertexCount();
  const int32_t polygonCount = mesh.GetPolygonCount();
  // Pass 0 counts the points and pass 1 adds them, with the allocation in between. Both must apply
  // the same tests, or the allocated count no longer matches what is added.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && !locator->AllocatePoints()) {
      QTV_OS::PrintWarning("Error setting up the reference points");
      delete locator;
      return nullptr;
    }
    // Each pass needs fresh marks: with those of the counting pass still set, the adding pass
    // would skip every vertex.
    mesh.NewMarkPass(eCFlag_Channel_User01);
    QTV_HairMaterialFlag growth(kHairIsGrowth);
    for (int32_t p = 0; p < polygonCount; ++p) {
      if (!growth.OfPolygon(mesh, p)) continue;
      const int32_t corners = mesh.GetPolygonCornerCount(p);
      for (int32_t c = 0; c < corners; ++c) {
        const int32_t v = mesh.GetPolygonCornerVertex(p, c);
        // The mark makes a vertex shared by, say, four growth polygons enter once.
        if (v < 0 || v >= vertexCount || mesh.IsVertexMarked(eCFlag_Channel_User01, v)) continue;
        mesh.MarkVertex(eCFlag_Channel_User01, v);
        if (pass == 0) {
          locator->CountPoint(positions[v]);
          continue;
        }
        QTV_KdPoint item;
        for (int k = 0; k < 3; ++k) {
          item.position[k] = positions[v][k];
          item.words[k] = normals.GetCount() > v ? normals[v][k] : 0.0f;
        }
        item.index = -1;
        locator->AddPoint(item);
      }
    }
  }
  if (!locator->Build()) {
    QTV_OS::PrintWarning("Error setting up the reference points");
    delete locator;
    return nullptr;
  }
  return locator;
}
