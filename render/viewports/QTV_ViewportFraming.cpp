// Framing: the camera looks at the centre of a set of vertices and zooms so
// that the sphere around them fills the view's height. The rotation stays.
#include <cmath>

#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"

namespace {

constexpr uint32_t kVertexHidden = 1;
constexpr uint32_t kVertexSelected = 32;
constexpr int kNoPointsText = 811;
// The largest framing radius: a tenth of the float range, so that the zoom
// and the clip planes worked out from it stay finite.
constexpr double kLargestRadius = 3.0e37;

// The box of the points taken; empty until the first.
struct PointBox {
  bool any = false;
  float minimum[3] = {0.0f, 0.0f, 0.0f};
  float maximum[3] = {0.0f, 0.0f, 0.0f};

  void Add(const float* p) {
    for (int k = 0; k < 3; ++k) {
      minimum[k] = any ? std::fmin(minimum[k], p[k]) : p[k];
      maximum[k] = any ? std::fmax(maximum[k], p[k]) : p[k];
    }
    any = true;
  }
};

// Every vertex of the mesh that is not hidden.
void AddVisibleVertices(QTV_Mesh* mesh, PointBox& box) {
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  for (int32_t j = 0; j < mesh->GetVertexCount(); ++j)
    if (!flags.IsVertexFlagSet(j, kVertexHidden)) box.Add(positions[j]);
}

// The selected vertices, through the symmetry partner of each visible vertex.
void AddSelectedVertices(QTV_Mesh* mesh, PointBox& box) {
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const int32_t count = mesh->GetVertexCount();
  for (int32_t j = 0; j < count; ++j) {
    if (flags.IsVertexFlagSet(j, kVertexHidden)) continue;
    const int32_t o = symmetry.GetPartnerVertex(j);
    if (o >= 0 && o < count && flags.IsVertexFlagSet(o, kVertexSelected)) box.Add(positions[o]);
  }
}

void WarnNoPoints() { QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kNoPointsText)); }

}  // namespace

void QTV_Viewport::FrameObjects(QTV_Object* object, int32_t type) {
  PointBox box;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (type == 1 || type == 2) {
    if (objects)
      for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(type == 1 ? 1 : 0); !queue.empty();
           queue.pop_front()) {
        QTV_Object* each = queue;
        if (QTV_Mesh* mesh = each->GetMesh()) type == 1 ? AddSelectedVertices(mesh, box) : AddVisibleVertices(mesh, box);
      }
    if (type == 1 && !box.any) {
      WarnNoPoints();
      return;
    }
  } else {
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || mesh->GetVertexCount() <= 0) return;
    AddVisibleVertices(mesh, box);
    if (!box.any) {
      WarnNoPoints();
      return;
    }
  }

  // In double: the squares of coordinates near 1e30 leave the float range,
  // and an infinite radius would zoom the view to nothing.
  float centre[3];
  double squares = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double lo = box.minimum[k], hi = box.maximum[k];
    centre[k] = static_cast<float>((lo + hi) / 2.0);
    squares += (hi - lo) * (hi - lo) / 4.0;
  }
  const double root = std::sqrt(squares);
  float radius = std::isfinite(root) ? static_cast<float>(std::fmin(root, kLargestRadius)) : 1.0f;
  MoveLookAt(centre);
  if (radius < 1e-10f) radius = 1.0f;
  if (!IsCameraHeld()) Zoom = Aspect > kZoomFloor ? radius / Aspect : 1.0f;
  FramingZoom = std::fabs(Zoom) > kZoomFloor ? Zoom : kZoomFloor;

  auto* event = new QTVEvent();
  event->InitWithCallback(nullptr, static_cast<int32_t>(GetID()), eEventViewportChanged);
  event->intValue = static_cast<int32_t>(GetID());
  QTV_PostEventObject(event);
}
