/*
 * Moves brushed vertices either towards a reference made from selected vertices or by an offset
 * between two picked points, as variant decides. SetupReference fills a point tree, which
 * GetReferencePoint searches for each vertex; until a setup succeeds, that method returns the
 * vertex's own position. Shift and Alt clicks set the source and destination points, and their
 * difference, delta, moves the vertices in variant 1. Reference and picked points are kept in the
 * untransformed space of their meshes. The destination is read again from its vertex when a mesh
 * is prepared for gathering.
 */
#include "chisels/QTV_Chisel_TransMorph.h"

#include <cfloat>
#include <cmath>

#include "framework/QTV_ToolCatalogue.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BaseClassA.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_PointKdTree.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_SurfacePointPicking.h"
#include "viewports/QTV_Viewport.h"

namespace {

// The input is copied first, so p and out may be the same array, as several callers here rely on.
// Elements 12 to 14 hold the translation.
inline void CarryPoint(const float* m, const float p[3], float out[3]) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Leaves out the translation, as a direction has no position. The result is not normalised again.
inline void CarryDirection(const float* m, const float d[3], float out[3]) {
  const float x = d[0], y = d[1], z = d[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z;
  out[1] = m[1] * x + m[5] * y + m[9] * z;
  out[2] = m[2] * x + m[6] * y + m[10] * z;
}

// A vertex's current position in the untransformed space of its mesh.
void UntransformedPosition(const QTV_Mesh* mesh, int32_t v, float out[3]) {
  CarryPoint(mesh->GetTransformContainer().inverse, mesh->GetDisplayedPositions()[v], out);
}

// Calls `visit(mesh, vertex)` for every reference candidate: the selected
// vertices of the unlocked objects, without those that symmetry leaves to a
// partner.
template <class Visit>
void ForEachCandidate(Visit&& visit) {
  // SetupReference runs this walk three times, to measure, count and add. Selection, locks and
  // symmetry have to stay the same in between, so that the points added match the points counted.
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  for (auto queue = objects->GetObjectQueue(OBJECT_QUEUE_SKIP_LOCKED); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    const int32_t count = mesh->GetSelectedVertexCount();
    if (count <= 0) continue;
    const bool mirrored = symmetry.IsSymmetryActiveFor(mesh);
    const int32_t vertexCount = mesh->GetVertexCount();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = mesh->GetSelectedVertex(i);
      if (v < 0 || v >= vertexCount) continue;
      // Under symmetry only a vertex that is its own partner is visited: if 7 maps to 3 and 3 maps
      // to 3, vertex 3 is visited and 7 is skipped.
      if (mirrored && mesh->GetSymmetryContainer().GetPartnerVertex(v) != v) continue;
      visit(mesh, v);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The reference

QTV_Deformer_TransMorph_Base::QTV_Deformer_TransMorph_Base() : referencePoints(new QTV_PointKdTree()) {}
QTV_Deformer_TransMorph_Base::~QTV_Deformer_TransMorph_Base() = default;

// Projects the vertex onto the tangent plane of the nearest reference point, instead of moving it
// to that point, so vertices do not bunch up on the reference vertices. Without a reference, or
// with none in range, target is the vertex's own position.
void QTV_Deformer_TransMorph_Base::GetReferencePoint(float target[3], QTV_Mesh* mesh, int32_t v) const {
  float w[3];
  QTV_Mesh* owner = mesh->GetMesh();
  if (owner)
    UntransformedPosition(owner, v, w);
  else
    std::copy(mesh->GetDisplayedPositions()[v], mesh->GetDisplayedPositions()[v] + 3, w);
  std::copy(w, w + 3, target);
  if (!ready) return;
  QTV_KdResultList result(1);
  referencePoints->FindNearest(result, w, searchRadiusSquared, 0, 1, false);
  if (result.Filled() < 1) return;
  const QTV_KdPoint* r = result.Point(0);
  const float* n = r->words;
  // Signed distance to the plane along the reference normal, plus Min Distance as a percentage of
  // the reference's diagonal. For a vertex at the origin, a reference at (1, 0, 2) with normal (0,
  // 0, 1), minDistance 0.5 and diagonal 100, s is 2 + 0.5 and the target is (0, 0, 2.5); x does
  // not move.
  const float s = n[0] * (r->position[0] - w[0]) + n[1] * (r->position[1] - w[1]) + n[2] * (r->position[2] - w[2]) +
                  minDistance * 0.01f * referenceDiagonal;
  for (int k = 0; k < 3; ++k) target[k] = w[k] + s * n[k];
}

// Rebuilds the reference from the current selection: bounds first, then a count, the allocation,
// the points and the build. The old reference is dropped at the start, so a failed setup leaves
// none.
void QTV_Deformer_TransMorph_Base::SetupReference() {
  // Cleared first and set again only after Build, so each early return leaves GetReferencePoint in
  // its no-reference case.
  ready = false;
  referencePoints->Clear();
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  int64_t candidates = 0;
  ForEachCandidate([&](QTV_Mesh* mesh, int32_t v) {
    float p[3];
    UntransformedPosition(mesh, v, p);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], p[k]);
      hi[k] = std::fmax(hi[k], p[k]);
    }
    ++candidates;
  });
  if (candidates == 0) {
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1538));
    return;
  }
  const float extent[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const float d = std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]);
  referenceDiagonal = d;
  // The nearest-point search takes a squared radius; it reaches one diagonal of the reference's
  // bounding box from the vertex.
  searchRadiusSquared = d * d;
  int cells[3];
  for (int k = 0; k < 3; ++k) {
    // A single candidate gives a diagonal of 0; the test avoids 0 / 0 and the grid falls back to
    // one cell.
    const float n = d > 0.0f ? std::trunc(extent[k] / d) : 0.0f;
    cells[k] = n < 1.0f ? 1 : (n > 100.0f ? 100 : static_cast<int>(n));
  }
  referencePoints->SetGridSize(cells[0], cells[1], cells[2]);
  referencePoints->SetBounds(lo, hi);
  referencePoints->SetMargin(d);
  referencePoints->SetUseMargin(true);
  ForEachCandidate([&](QTV_Mesh* mesh, int32_t v) {
    float p[3];
    UntransformedPosition(mesh, v, p);
    // This pass only counts, using the bounds set above; storage for the points is allocated after
    // it.
    referencePoints->CountPoint(p);
  });
  if (!referencePoints->AllocatePoints()) {
    QTV_OS::PrintWarning("Error setting up the reference points");
    return;
  }
  ForEachCandidate([&](QTV_Mesh* mesh, int32_t v) {
    QTV_KdPoint point;
    UntransformedPosition(mesh, v, point.position);
    const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
    // The normal travels in the point's words, turned into the same untransformed space as its
    // position; GetReferencePoint reads it from there as the plane normal.
    if (v < normals.GetCount()) CarryDirection(mesh->GetTransformContainer().inverseRotation, normals[v], point.words);
    point.index = -1;
    referencePoints->AddPoint(point);
  });
  referencePoints->Build();
  ready = true;
  QTV_OS::PrintMessage("TransMorph Reference Setup");
}

// The event carries only the row's id, so the row's owner leads back to the object to set up.
// Casting to the base lets any tool derived from it use this handler.
bool QTV_Deformer_TransMorph_Base::OnSetupReferenceButton(QTVEvent& event) {
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  if (!row) return false;
  auto* base = dynamic_cast<QTV_Deformer_TransMorph_Base*>(row->owner);
  if (!base) return false;
  base->SetupReference();
  return true;
}

// ---------------------------------------------------------------------------
// Picking

bool GetClickedOnPointForTransMorph(float point[3], QTV_Mesh** meshOut, int32_t* vertexOut, QTV_Viewport* viewport,
                                    float x, float y, bool snapToVertex, bool toUntransformed) {
  if (!viewport) return false;
  QTV_Mesh* hit = nullptr;
  int32_t polygon = -1;
  float surface[3];
  if (!QTV_ViewportManagerInterface::Get().PickSurfacePoint(viewport, x, y, false, nullptr, &hit, &polygon, surface) ||
      !hit)
    return false;
  QTV_Mesh* mesh = hit->GetMesh();
  if (!mesh) return false;
  if (!snapToVertex) {
    // The hit point is in normalised viewport coordinates with its depth.
    CarryPoint(viewport->InverseViewProjectionMatrix, surface, point);
    if (toUntransformed) CarryPoint(mesh->GetTransformContainer().inverse, point, point);
    *meshOut = mesh;
    *vertexOut = -1;
    return true;
  }
  int32_t vertex = -1, other = -1;
  float screenA[3], screenB[3];
  GetClosestEdgeOrVertexFromViewport(mesh, viewport, polygon, x, y, &vertex, &other, screenA, screenB, true, false);
  if (vertex < 0 || vertex >= mesh->GetVertexCount()) return false;
  if (toUntransformed)
    UntransformedPosition(mesh, vertex, point);
  else
    std::copy(mesh->GetDisplayedPositions()[vertex], mesh->GetDisplayedPositions()[vertex] + 3, point);
  *meshOut = mesh;
  *vertexOut = vertex;
  return true;
}

// ---------------------------------------------------------------------------
// The chisel

QTV_Chisel_TransMorph::QTV_Chisel_TransMorph() {
  QTV_InitCatalogueTool(this, 1853, "TransMorph");
  retainShape = 0.0f;
  DeclarePlainAnswers(this);
}

// A variant other than 0 or 1 writes nothing to out.
void QTV_Chisel_TransMorph::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t v, const float*, float s, float* out,
                                         const float* p, const float*, float) {
  if (variant == 0)
    DeformVertex_ClosestPoint(mesh, v, s, out, p);
  else if (variant == 1)
    DeformVertex_PointToPoint(mesh, v, s, out, p);
}

// Every vertex gets the same offset, scaled by its weight. With the source at (2, 0, 0) and the
// destination at (0.5, 0, 0), delta is 1.5 along x and a weight of 0.4 moves a vertex by 0.6.
void QTV_Chisel_TransMorph::DeformVertex_PointToPoint(QTV_Mesh*, int32_t, float weight, float* out, const float*) {
  for (int k = 0; k < 3; ++k) out[k] = delta[k] * weight;
}

void QTV_Chisel_TransMorph::DeformVertex_ClosestPoint(QTV_Mesh* mesh, int32_t v, float weight, float* out,
                                                      const float* position) {
  float target[3];
  GetReferencePoint(target, mesh, v);
  float p[3] = {position[0], position[1], position[2]};
  // The target is in the owner's untransformed space, so the position is carried there too before
  // subtracting. Without an owner both stay in displayed space.
  if (QTV_Mesh* owner = mesh->GetMesh()) CarryPoint(owner->GetTransformContainer().inverse, p, p);
  for (int k = 0; k < 3; ++k) out[k] = (target[k] - p[k]) * weight;
}

// Without modifiers the event goes to the chisel and sculpts. With Shift or Alt, a press (phase 0)
// picks a point instead, and other phases go to the plain tool.
bool QTV_Chisel_TransMorph::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  // Decided anew on every mouse event; OnMotion follows it, so dragging after a point was picked
  // does not start sculpting.
  pressWentToChisel = false;
  const bool shift = QTV_OS::IsShiftPressed();
  const bool alt = QTV_OS::IsAltPressed();
  if (!shift && !alt) {
    pressWentToChisel = true;
    return QTV_Chisel::OnMouse(viewport, buttonCode, newPhase, x, y);
  }
  if (newPhase != 0) return QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y);
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  float point[3];
  QTV_Mesh* mesh = nullptr;
  int32_t vertex = -1;
  // Alt also asks for snapping, because the destination has to be a vertex that can be read again
  // later. With both keys held, Alt decides.
  if (!GetClickedOnPointForTransMorph(point, &mesh, &vertex, viewport, x, y, alt, true)) {
    QTV_OS::PrintWarning("Please click on the surface of an object");
    return false;
  }
  if (alt) {
    std::copy(point, point + 3, destinationPoint);
    destinationVertex = vertex;
    // The id is kept instead of the pointer, so a mesh that is gone by the next stroke is found
    // missing by lookup.
    destinationMesh = mesh->GetID();
    QTV_OS::PrintMessage("Destination point is {%.4f, %.4f, %.4f }", point[0], point[1], point[2]);
  } else {
    std::copy(point, point + 3, sourcePoint);
    QTV_OS::PrintMessage("Souce point is {%.4f, %.4f, %.4f }", point[0], point[1], point[2]);
  }
  // Updated after either pick, so the two points can be chosen in any order.
  for (int k = 0; k < 3; ++k) delta[k] = sourcePoint[k] - destinationPoint[k];
  return true;
}

bool QTV_Chisel_TransMorph::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (pressWentToChisel) return QTV_Chisel::OnMotion(viewport, x, y);
  return QTV_Tool::OnMotion(viewport, x, y);
}

void QTV_Chisel_TransMorph::OnDraw(QTV_Viewport* viewport, float x, float y) {
  // While a point is being picked in variant 1, the plain tool's drawing replaces the chisel's.
  if (variant == 1 && (QTV_OS::IsShiftPressed() || QTV_OS::IsAltPressed())) {
    QTV_Tool::OnDraw(viewport, x, y);
    return;
  }
  QTV_Chisel::OnDraw(viewport, x, y);
}

bool QTV_Chisel_TransMorph::IsHoveringCurrentViewport() {
  return variant == 1 ? false : QTV_Chisel::IsHoveringCurrentViewport();
}

void QTV_Chisel_TransMorph::AddToolParameters() {
  QTV_Chisel::AddToolParameters();
  AddSliderParameter("Min Distance", "Min Distance", &minDistance, -1.0f, 1.0f);
  AddSeparator();
  AddButtonParameter("Setup Reference", "Setup Reference", &QTV_Deformer_TransMorph_Base::OnSetupReferenceButton, 0);
}

// Earlier strokes may have moved the destination vertex, so its position and delta are refreshed
// here. With the source at x = 2 and the vertex moved from 0.5 to 1.5, delta drops from 1.5 to
// 0.5. The source point stays as picked.
void QTV_Chisel_TransMorph::PrepareMeshForGathering(QTV_Mesh* mesh) {
  QTV_Chisel::PrepareMeshForGathering(mesh);
  // No destination vertex has been picked yet, so delta stays as it is.
  if (destinationMesh == 0 || destinationVertex < 0) return;
  QTV_Mesh* target = QTV_GetMeshByID(destinationMesh);
  if (!target || destinationVertex >= target->GetVertexCount()) return;
  UntransformedPosition(target, destinationVertex, destinationPoint);
  for (int k = 0; k < 3; ++k) delta[k] = sourcePoint[k] - destinationPoint[k];
  QTV_OS::PrintMessageNoRepeat("Updated Destination point is {%.4f, %.4f, %.4f }", destinationPoint[0],
                               destinationPoint[1], destinationPoint[2]);
  QTV_OS::PrintMessageNoRepeat("Updated delta point is {%.4f, %.4f, %.4f }", delta[0], delta[1], delta[2]);
}
