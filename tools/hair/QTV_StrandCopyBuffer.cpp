// The strand copy buffer, the copy, and Strand Paste: its placement, drag
// rotation, preview outline, rows and the paste itself.
#include "hair/QTV_StrandCopyBuffer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "hair/QTV_HairElements.h"
#include "hair/QTV_HairGrowth.h"
#include "hair/QTV_HairRootDistances.h"
#include "hair/QTV_HairStrandGeometry.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_PointKdTree.h"
#include "stencil/QTV_StrokeStencil.h"
#include "viewports/QTV_Viewport.h"

namespace {

// CopyStrand takes a vertex for a root when its root distance is below this; an exact test against
// zero would depend on rounding.
constexpr float kRootBelow = 0.001f;
constexpr int32_t kUndoHairStrandCreation = 1017;
constexpr int32_t kEventInterfaceRefresh = 3010;
constexpr double kDegreesPerRadian = 180.0 / 3.1415926535898;
constexpr const char* kStaleBuffer = "The copied hair strand no longer matches its object. Please copy it again.";

// The buffer keeps an id and looks the mesh up at each use instead of holding a pointer. Id 0, an
// id that finds nothing and an object that is not a mesh all give null, so callers need just one
// null test.
QTV_Mesh* MeshOfId(uint32_t id) { return id ? dynamic_cast<QTV_Mesh*>(QTV_BaseClassA::GetByID(id)) : nullptr; }

void SetVector(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// The column-major M applied to the point (w = 1).
void Transform(const float M[16], const float p[3], float out[3]) {
  // The input is read into locals before the first write, so out may be the same array as p.
  const float x = p[0], y = p[1], z = p[2];
  for (int r = 0; r < 3; ++r) out[r] = M[r] * x + M[4 + r] * y + M[8 + r] * z + M[12 + r];
}

// The buffer still fits its mesh: the mesh has not lost vertices or
// polygons since the copy (pastes and new strands only add at the end, and
// their undo takes only those away), every copied index names an element of
// the mesh with the base position it had at the copy (deformers change the
// morphs, not the base), and every copied polygon's corners name copied
// vertices.
bool BufferMatches(QTV_Mesh& mesh, const std::vector<int32_t>& newIndex) {
  using B = QTV_StrandCopyBuffer;
  if (mesh.GetVertexCount() < B::sourceVertexCount || mesh.GetPolygonCount() < B::sourcePolygonCount) return false;
  // CopyStrand leaves out the position of a vertex index it found out of range, so such a copy has
  // fewer than three floats per vertex and is refused here, before the loop below reads the array
  // by k.
  if (B::copiedPositions.size() != 3 * B::vertices.size()) return false;
  for (size_t k = 0; k < B::vertices.size(); ++k) {
    const int32_t v = B::vertices[k];
    if (v < 0 || v >= mesh.GetVertexCount()) return false;
    // The comparison is bit for bit, with no tolerance: a base position that was merely recomputed
    // to a nearby value already makes the buffer stale.
    if (std::memcmp(mesh.GetBasePositions()[v], B::copiedPositions.data() + 3 * k, 3 * sizeof(float)) != 0)
      return false;
  }
  for (int32_t q : B::polygons) {
    if (q < 0 || q >= mesh.GetPolygonCount()) return false;
    for (int32_t c = 0; c < mesh.GetPolygonCornerCount(q); ++c) {
      const int32_t v = mesh.GetPolygonCornerVertex(q, c);
      // Only the sign of newIndex matters here: any value from 0 up marks a copied vertex. That
      // lets the preview pass plain marks while the paste passes the real target indices.
      if (v < 0 || v >= static_cast<int32_t>(newIndex.size()) || newIndex[v] < 0) return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The buffer

uint32_t QTV_StrandCopyBuffer::sourceMeshId = 0;
std::vector<int32_t> QTV_StrandCopyBuffer::vertices;
std::vector<int32_t> QTV_StrandCopyBuffer::polygons;
QTV_List<QTV_SafePtr<QTV_CopyPasteElement>> QTV_StrandCopyBuffer::elements;
QTV_PointKdTree* QTV_StrandCopyBuffer::growthLocator = nullptr;
float QTV_StrandCopyBuffer::locatorBound = 0.0f;
int32_t QTV_StrandCopyBuffer::sourceVertexCount = 0;
int32_t QTV_StrandCopyBuffer::sourcePolygonCount = 0;
std::vector<float> QTV_StrandCopyBuffer::copiedPositions;
float QTV_StrandCopyBuffer::firstRoot[3] = {0.0f, 0.0f, 0.0f};
float QTV_StrandCopyBuffer::lastRoot[3] = {0.0f, 0.0f, 0.0f};
float QTV_StrandCopyBuffer::rootAverage[3] = {0.0f, 0.0f, 0.0f};
float QTV_StrandCopyBuffer::rootDepth = 0.0f;
uint32_t QTV_StrandCopyBuffer::pickedMeshId = 0;
float QTV_StrandCopyBuffer::pickedPoint[3] = {0.0f, 0.0f, 0.0f};
float QTV_StrandCopyBuffer::pickedNormal[3] = {0.0f, 0.0f, 0.0f};
float QTV_StrandCopyBuffer::offset[3] = {0.0f, 0.0f, 0.0f};
float QTV_StrandCopyBuffer::committedAngle = 0.0f;
float QTV_StrandCopyBuffer::currentAngle = 0.0f;
float QTV_StrandCopyBuffer::rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float QTV_StrandCopyBuffer::deltaRotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float QTV_StrandCopyBuffer::rotationBlending = 0.2f;
bool QTV_StrandCopyBuffer::pasteUsingCorners = false;
bool QTV_StrandCopyBuffer::swapCornerPoint = false;

// Frees the two owned items, the elements and the locator, and then resets the plain values. The
// locator pointer must go back to null after the delete, because CopyStrand deletes it again and
// the paste tests it.
void QTV_StrandCopyBuffer::Clear() {
  QTV_ReleaseElements(elements);
  delete growthLocator;
  growthLocator = nullptr;
  locatorBound = 0.0f;
  sourceMeshId = pickedMeshId = 0;
  sourceVertexCount = sourcePolygonCount = 0;
  vertices.clear();
  polygons.clear();
  copiedPositions.clear();
  for (float* v : {firstRoot, lastRoot, rootAverage, pickedPoint, pickedNormal, offset}) SetVector(v, 0, 0, 0);
  rootDepth = committedAngle = currentAngle = 0.0f;
  SetIdentityMatrix(rotation);
  SetIdentityMatrix(deltaRotation);
  // The defaults here repeat the initialisers of the static members above; change both together.
  rotationBlending = 0.2f;
  pasteUsingCorners = swapCornerPoint = false;
}

bool QTV_StrandCopyBuffer::HasCopiedStrand() { return MeshOfId(sourceMeshId) != nullptr; }

// Returns a pointer into the static arrays, so the caller sees later changes to them. The swap
// option has no effect unless corners are in use.
const float* QTV_StrandCopyBuffer::RootAnchor() {
  if (!pasteUsingCorners) return rootAverage;
  return swapCornerPoint ? lastRoot : firstRoot;
}

void QTV_StrandCopyBuffer::ApplyBlendedRotation(float p[3], int32_t i, const float* distances, const float M[16]) {
  const float c = rotationBlending;
  const float d = distances[i];
  // With c = 0.2 the turn reaches out to root distance 0.4: a vertex at 0.1 has t = 0.25 and w =
  // 0.5625, and from 0.4 on w is 0. From c = 0.5 up, reach stays at 1.
  const float reach = std::min(1.0f, std::max(0.0f, 2.0f * c));
  // A reach of zero would divide by zero; t = 1 then stands for no turn at all.
  const float t = reach > 0.0f ? std::min(1.0f, std::max(0.0f, d / reach)) : 1.0f;
  float w = (1.0f - t) * (1.0f - t);
  const float tipShare = std::min(1.0f, std::max(0.0f, 2.0f * (c - 0.5f)));
  // Above c = 0.5 the weight is lifted toward 1 over the whole strand. With c = 0.75 tipShare is
  // 0.5, so a vertex at distance 1 still gets half the turn, and with c = 1 the strand turns
  // rigidly.
  w = w + tipShare * (1.0f - w);
  float q[3];
  Transform(M, p, q);
  // The point moves on the straight line between its old and its turned position, not along an
  // arc, so partly weighted vertices come slightly closer to the axis.
  for (int e = 0; e < 3; ++e) p[e] = p[e] + (q[e] - p[e]) * w;
}

// Fills the buffer in stages: source mesh, selected indices with their base positions, elements
// and growth locator, then the root anchors and the root depth. Each stage uses the results of
// those before it, and a failed one returns early. The angles and matrices are reset first, so a
// new copy does not inherit the turn of the last paste.
void QTV_StrandCopyBuffer::CopyStrand(QTV_HairStrandPicker& picker) {
  QTV_TRACE("QTV_StrandCopyBuffer::CopyStrand", 1);
  committedAngle = currentAngle = 0.0f;
  SetIdentityMatrix(rotation);
  SetIdentityMatrix(deltaRotation);
  // Cleared before the search, so that with no source mesh HasCopiedStrand answers false and the
  // paste asks for a copy.
  sourceMeshId = 0;
  vertices.clear();
  SetVector(rootAverage, 0, 0, 0);

  QTV_Mesh* source = nullptr;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (QTV_Mesh* mesh = object->GetMesh()) source = mesh;
    }
  if (!source) {
    QTV_OS::PrintWarning("Please select a hair strand to copy");
    return;
  }
  sourceMeshId = source->GetID();
  // The counts are taken together with the indices, because BufferMatches later compares them with
  // the mesh to notice lost items.
  sourceVertexCount = source->GetVertexCount();
  sourcePolygonCount = source->GetPolygonCount();
  copiedPositions.clear();
  if (!picker.GetSelectedStrandItems(source, vertices, polygons)) {
    QTV_OS::PrintWarning("Please select a hair strand to copy");
    return;
  }
  for (int32_t v : vertices) {
    if (v < 0 || v >= source->GetVertexCount()) continue;  // the paste refuses such a copy
    const float* p = source->GetBasePositions()[v];
    copiedPositions.insert(copiedPositions.end(), p, p + 3);
  }
  QTV_SimpleArray<float> distances;
  if (!GetRootDistanceMap(distances, *source, true)) return;
  // The elements of the previous copy are released before the list is filled again, since the
  // buffer owns them.
  QTV_ReleaseElements(elements);
  source->CreateCopyPasteElements(polygons, elements);
  delete growthLocator;
  growthLocator = BuildGrowthSurfaceLocator(*source);
  if (!growthLocator) return;
  // The locator's reach: half the diagonal of the mesh's box.
  const QTV_MeshBounds& bounds = source->GetBounds();
  float diagonal = 0.0f;
  // This sums squares and takes no root, so diagonal holds the squared length. A box of 6 x 8 x 0
  // gives 100, and a quarter of that is 25, the square of the half diagonal 5, which suits the
  // locator's squared bound.
  for (int e = 0; e < 3; ++e) diagonal += (bounds.maximum[e] - bounds.minimum[e]) * (bounds.maximum[e] - bounds.minimum[e]);
  locatorBound = diagonal * 0.25f;

  SetVector(firstRoot, 0, 0, 0);
  SetVector(lastRoot, 0, 0, 0);
  SetVector(rootAverage, 0, 0, 0);
  int32_t roots = 0, found = 0;
  double surfaceSum[3] = {0, 0, 0}, normalSum[3] = {0, 0, 0};
  QTV_KdResultList nearest(1);
  for (QTV_SafePtr<QTV_CopyPasteElement>& handle : elements) {
    QTV_CopyPasteElement* element = handle.Raw();
    if (!element || !element->IsIntact()) continue;
    for (int32_t k = 0; k < element->vertices.Count(); ++k) {
      const int32_t v = element->vertices[k];
      // Written as a negated less-than so that a NaN distance is skipped too. The index test comes
      // first because it guards the read of distances.
      if (v < 0 || v >= distances.Count() || !(distances[v] < kRootBelow)) continue;
      const float* p = source->GetBasePositions()[v];
      // First and last follow the order of the elements and of the vertices inside each, not the
      // position in space. With a single root both are the same point.
      if (roots == 0) SetVector(firstRoot, p[0], p[1], p[2]);
      SetVector(lastRoot, p[0], p[1], p[2]);
      for (int e = 0; e < 3; ++e) rootAverage[e] += p[e];
      ++roots;
      // The search starts at the root's base position and asks for one neighbour. A root with no
      // growth point in reach still counts for the anchors but adds nothing to the surface sums.
      growthLocator->FindNearest(nearest, p, locatorBound, 0, 0, false);
      if (nearest.Count() > 0 && nearest.Point(0)) {
        const QTV_KdPoint* point = nearest.Point(0);
        for (int e = 0; e < 3; ++e) {
          surfaceSum[e] += point->position[e];
          normalSum[e] += point->words[e];
        }
        ++found;
      }
    }
  }
  // Returning here also keeps the division below from dividing by zero.
  if (roots == 0) {
    QTV_OS::PrintWarning("Unable to determine the root position of this strand");
    return;
  }
  for (float& e : rootAverage) e /= static_cast<float>(roots);
  // Without a growth point within reach of any root the roots' height over
  // the surface is unknown: the paste puts them on the surface.
  if (found == 0) {
    rootDepth = 0.0f;
    return;
  }
  float n[3] = {static_cast<float>(normalSum[0]), static_cast<float>(normalSum[1]), static_cast<float>(normalSum[2])};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // If the summed normals cancel out, n stays zero and the depth below comes out as 0.
  if (length > 0.0f)
    for (float& e : n) e /= length;
  float d[3];
  for (int e = 0; e < 3; ++e) d[e] = rootAverage[e] - static_cast<float>(surfaceSum[e] / found);
  // The height along the mean normal: on a coarse surface the nearest growth
  // vertices lie well to the side of the roots, and that part of the
  // distance is no height at all.
  rootDepth = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
}

// ---------------------------------------------------------------------------
// Strand Paste

QTV_HairStrandPaster::QTV_HairStrandPaster() {
  QTV_InitCatalogueToolFixed(this, "Strand Paste", "Strand Paste", "hairPaste");
  SetFlag(kSymmetry, true);
}

// Turns the picked point, normal and current angle into the two matrices and the offset that the
// preview and the paste both read. On a missed pick it returns before touching those, but
// pickedMeshId is then 0, so neither will use them.
bool QTV_HairStrandPaster::UpdatePlacement(QTV_Viewport* viewport, float x, float y, bool reusePick) {
  using B = QTV_StrandCopyBuffer;
  if (!reusePick) {
    QTV_Mesh* mesh = nullptr;
    int32_t polygon = -1;
    const bool hit = QTV_PickHairGrowthSurface(viewport, x, y, mesh, B::pickedPoint, B::pickedNormal, polygon);
    B::pickedMeshId = mesh ? mesh->GetID() : 0;
    if (!hit) return false;
  }
  // Both matrices share angle and axis. This one has its centre at the picked point and is for
  // positions; deltaRotation is centred on the origin, so it turns displacements without shifting
  // them.
  QTV_MakeRotationAboutPoint(B::rotation, B::currentAngle, B::pickedNormal, B::pickedPoint);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  QTV_MakeRotationAboutPoint(B::deltaRotation, B::currentAngle, B::pickedNormal, origin);
  const float* anchor = B::RootAnchor();
  // The anchor lands on the picked point, raised along the normal by the root depth. With point
  // (1,2,0), anchor (4,2,0), normal (0,1,0) and depth 0.02 the offset is (-3,0.02,0). The moved
  // anchor lies on the rotation axis, so turning leaves it in place.
  for (int e = 0; e < 3; ++e) B::offset[e] = B::pickedPoint[e] - anchor[e] + B::pickedNormal[e] * B::rootDepth;
  return true;
}

// Phase 0 is the press and phase 1 the release. Buttons other than 0 are passed over after the
// base class has seen them.
bool QTV_HairStrandPaster::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  using B = QTV_StrandCopyBuffer;
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  if (buttonCode != 0) return true;
  if (newPhase == 0) {
    // Starts from the last committed angle, which drops a turn left over from a drag whose paste
    // was refused.
    B::currentAngle = B::committedAngle;
    QTV_Mesh* mesh = nullptr;
    int32_t polygon = -1;
    QTV_PickHairGrowthSurface(viewport, x, y, mesh, B::pickedPoint, B::pickedNormal, polygon);
    B::pickedMeshId = mesh ? mesh->GetID() : 0;
    // A miss only warns and the press still counts as handled; the release is then refused because
    // pickedMeshId is 0.
    if (!mesh) QTV_OS::PrintWarning("Could not find a hair growth material here");
    return true;
  }
  if (newPhase == 1) return PasteOntoGrowthSurface();
  return true;
}

bool QTV_HairStrandPaster::OnMotion(QTV_Viewport* viewport, float x, float y) {
  using B = QTV_StrandCopyBuffer;
  if (!QTV_SelectionBrush::OnMotion(viewport, x, y)) return false;
  float angleX = 0.0f, angleY = 0.0f;
  ComputeDragRotation(viewport, x - pressX, y - pressY, angleX, angleY, nullptr);
  // The angle is worked out from the whole drag since the press, not added up per event, so
  // committedAngle must not change while dragging. From a committed 30 degrees, angleX = 0.5236
  // rad gives about 0 degrees.
  B::currentAngle = B::committedAngle - static_cast<float>(angleX * kDegreesPerRadian);
  // The press's pick is reused, so the strand turns on the spot where the button went down instead
  // of following the pointer.
  UpdatePlacement(viewport, x, y, true);
  return true;
}

bool QTV_HairStrandPaster::OnPassiveMotion(QTV_Viewport* viewport, float x, float y) {
  // Picks anew on each move, so the outline follows the pointer. The redraw is requested after a
  // miss as well, which takes the old outline off the screen.
  UpdatePlacement(viewport, x, y, false);
  if (QTV_StrandCopyBuffer::HasCopiedStrand()) QTV_Engine::RequestRedrawIfRunning();
  return true;
}

int32_t QTV_HairStrandPaster::BuildPreviewOutline(std::vector<float>& ends) {
  using B = QTV_StrandCopyBuffer;
  ends.clear();
  QTV_Mesh* mesh = MeshOfId(B::sourceMeshId);
  if (!mesh || B::pickedMeshId != B::sourceMeshId) return 0;
  QTV_SimpleArray<float> distances;
  if (!GetRootDistanceMap(distances, *mesh, true)) return 0;
  std::vector<int32_t> newIndex(static_cast<size_t>(mesh->GetVertexCount()), -1);
  // Only marks the copied vertices; the value 0 is not a target index here.
  for (int32_t v : B::vertices)
    if (v >= 0 && v < mesh->GetVertexCount()) newIndex[v] = 0;
  if (!BufferMatches(*mesh, newIndex)) return 0;
  const int32_t passes = QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh) ? 2 : 1;
  const int32_t axis = std::clamp(mesh->GetSymmetryContainer().symmetryAxis, 0, 2);
  const float plane = mesh->GetSymmetryContainer().symmetryOffset;
  auto place = [&](int32_t v, int32_t pass) {
    float p[3];
    // Offset first, then turn, as in the paste. The rotation is centred on the picked point, so it
    // fits only a strand already moved there. Keep this in step with PasteOntoGrowthSurface, or
    // the preview will differ from the result.
    for (int e = 0; e < 3; ++e) p[e] = mesh->GetBasePositions()[v][e] + B::offset[e];
    B::ApplyBlendedRotation(p, v, distances.Data(), B::rotation);
    if (pass == 1) p[axis] = 2.0f * plane - p[axis];
    ends.insert(ends.end(), p, p + 3);
  };
  for (int32_t pass = 0; pass < passes; ++pass)
    for (int32_t q : B::polygons) {
      const int32_t corners = mesh->GetPolygonCornerCount(q);
      for (int32_t k = 0; k < corners; ++k) {
        place(mesh->GetPolygonCornerVertex(q, k), pass);
        // The modulo joins the last corner to the first. A quad gives 4 segments, that is 8 ends
        // or 24 floats; an edge shared by two polygons appears twice.
        place(mesh->GetPolygonCornerVertex(q, (k + 1) % corners), pass);
      }
    }
  return passes;
}

void QTV_HairStrandPaster::OnDraw(QTV_Viewport* viewport, float x, float y) {
  using B = QTV_StrandCopyBuffer;
  QTV_Tool::OnDraw(viewport, x, y);
  if (!viewport) return;
  std::vector<float> ends;
  if (BuildPreviewOutline(ends) == 0) return;
  // Not tested for null: a nonzero outline count already means that this id gave a mesh.
  QTV_Mesh* mesh = MeshOfId(B::sourceMeshId);
  DrawCrosshair(viewport, x, y);
  const float* forward = mesh->GetTransformContainer().forward;
  const float* view = viewport->ViewProjectionMatrix;
  auto screen = [&](const float* p, float out[2]) {
    float scene[3];
    // The ends are in mesh space, so they go through the object's transform before the view
    // projection.
    Transform(forward, p, scene);
    for (int r = 0; r < 2; ++r) out[r] = view[r] * scene[0] + view[4 + r] * scene[1] + view[8 + r] * scene[2] + view[12 + r];
  };
  QTV_GL_BeginOverlay2D();
  for (int stroke = 0; stroke < 2; ++stroke) {
    QTV_GL_SetOverlayLineStyle(stroke);
    // Six floats make one segment, two ends of three.
    for (size_t i = 0; i + 6 <= ends.size(); i += 6) {
      float a[2], b[2];
      screen(ends.data() + i, a);
      screen(ends.data() + i + 3, b);
      QTV_GL_LineVertices(a, b);
    }
    glEnd();
  }
  QTV_GL_EndOverlay2D();
}

void QTV_HairStrandPaster::AddToolParameters() {
  using B = QTV_StrandCopyBuffer;
  QTV_HairStrandPicker::AddToolParameters();
  // The rows are given the addresses of the static buffer members, so the option values live in
  // the shared buffer and not in the tool.
  if (QTV_Parameter* row =
          AddSliderParameter("Rotation Blending", "Rotation Blending", &B::rotationBlending, 0.01f, 1.0f))
    row->refreshBrushOutline = true;
  AddCheckBoxParameter("Paste Using Corners", "Paste Using Corners", &B::pasteUsingCorners);
  if (QTV_Parameter* row = AddCheckBoxParameter("Swap Corner Point", "Swap Corner Point", &B::swapCornerPoint)) {
    row->SetCustomPropertyInt("tool/parameter/indent", 1);
    // The swap row follows the corner option because RootAnchor ignores the swap without it.
    row->enabled = B::pasteUsingCorners;
  }
  AddButtonParameter("Reset Rotation", "Reset Rotation", &QTV_HairStrandPaster::ResetRotation, 0);
}

bool QTV_HairStrandPaster::ResetRotation(QTVEvent& event) {
  using B = QTV_StrandCopyBuffer;
  // The handler is static, so it finds its tool through the row that sent the event and refuses a
  // row whose owner is not a paster.
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  if (!row || !dynamic_cast<QTV_HairStrandPaster*>(row->owner)) return false;
  B::committedAngle = B::currentAngle = 0.0f;
  SetIdentityMatrix(B::rotation);
  SetIdentityMatrix(B::deltaRotation);
  return true;
}

// Runs all the checks first, then grows the mesh and fills the new items in the order vertices,
// twin vertices, polygons, morph deltas. The source items are only read. Placement comes from the
// offset and matrices last set by UpdatePlacement.
bool QTV_HairStrandPaster::PasteOntoGrowthSurface() {
  QTV_TRACE("QTV_HairStrandPaster::PasteOntoGrowthSurface", 1);
  using B = QTV_StrandCopyBuffer;
  QTV_Mesh* mesh = MeshOfId(B::sourceMeshId);
  if (!mesh) {
    QTV_OS::PrintWarning("Please copy a hair strand first");
    return false;
  }
  if (B::pickedMeshId != B::sourceMeshId) {
    QTV_OS::PrintWarning("Source and destination hair strands must be on the same object");
    return false;
  }
  // The distances are taken before the mesh grows and are read only at source indices, so they
  // stay valid through the paste.
  QTV_SimpleArray<float> distances;
  if (!GetRootDistanceMap(distances, *mesh, true)) {
    QTV_OS::PrintWarning("Could not calculate root distances");
    return false;
  }
  const bool symmetric = QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh);
  const int32_t passes = symmetric ? 2 : 1;
  const int32_t axis = std::clamp(mesh->GetSymmetryContainer().symmetryAxis, 0, 2);
  const float plane = mesh->GetSymmetryContainer().symmetryOffset;
  const int32_t v0 = mesh->GetVertexCount(), p0 = mesh->GetPolygonCount();
  const int32_t n = static_cast<int32_t>(B::vertices.size()), m = static_cast<int32_t>(B::polygons.size());
  // New items go at the end, the twin's after the copy's. With v0 = 1000, n = 20 and symmetry on,
  // the copy takes 1000 to 1019, the twin 1020 to 1039, and newV is 1040.
  const int32_t newV = v0 + passes * n, newP = p0 + passes * m;
  std::vector<int32_t> newIndex(static_cast<size_t>(v0), -1);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t v = B::vertices[k];
    if (v >= 0 && v < v0) newIndex[v] = v0 + k;
  }
  // The buffer names the source by index: after strands were deleted or a
  // change undone those indices may name other items, or none.
  if (!BufferMatches(*mesh, newIndex)) {
    QTV_OS::PrintWarning("%s", kStaleBuffer);
    return false;
  }
  if (!B::growthLocator) return false;

  // The returns that refuse the paste all lie above this point, so a refused paste adds no undo
  // step and no vertices. The undo step must stay ahead of the two count changes.
  if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->StopAllBackgroundWork();
  QTV_UndoManagerInterface::Get().AddUndoStep(mesh->GetUtilitiesContainer().GetObject(), kUndoHairStrandCreation,
                                              "Hair Strand Creation");
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->RebuildMorphUnions();
  mesh->SetVertexCount(newV);
  mesh->SetPolygonCount(newP);

  // The vertices: moved by the offset, then turned; the twin mirrored about
  // the plane at the symmetry offset.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t v = B::vertices[k];
    // Indexing with v is in range because BufferMatches has checked each copied vertex against the
    // mesh.
    const int32_t t = newIndex[v];
    if (t < 0 || t >= newV) QTV_ThrowError("d_iv is out of range");
    float p[3];
    for (int e = 0; e < 3; ++e) p[e] = mesh->GetBasePositions()[v][e] + B::offset[e];
    B::ApplyBlendedRotation(p, v, distances.Data(), B::rotation);
    std::memcpy(mesh->GetBasePositions()[t], p, sizeof(p));
  }
  if (symmetric)
    for (int32_t k = 0; k < n; ++k) {
      float* twin = mesh->GetBasePositions()[v0 + n + k];
      // The twin starts from the copy's finished position, so this loop has to come after the one
      // above. With the plane at 0.5, a coordinate of 2 becomes -1.
      std::memcpy(twin, mesh->GetBasePositions()[v0 + k], 3 * sizeof(float));
      twin[axis] = 2.0f * plane - twin[axis];
    }

  // The polygons: copies of the source's, on the new vertices; the twin's turned.
  int32_t counter = p0;
  for (int32_t pass = 0; pass < passes; ++pass)
    for (int32_t q : B::polygons) {
      QTV_Polygon* copy = mesh->GetPolygon(counter);
      copy->CopyFrom(*mesh->GetPolygon(q));
      for (int32_t c = 0; c < copy->cornerCount && copy->corners; ++c) {
        // CopyFrom brings the source's corners along, so each must be pointed at its new vertex.
        // The twin's vertices lie n further on: for n = 20, target 1003 becomes 1023.
        const int32_t t = newIndex[mesh->GetPolygon(q)->corners[c].vertex] + (pass == 1 ? n : 0);
        if (t < 0 || t >= newV) QTV_ThrowError("d_iv is out of range");
        copy->corners[c].vertex = t;
      }
      // Mirroring turns a polygon's orientation around; reversing the corner order makes the twin
      // face outward as its source does.
      if (pass == 1) QTV_ReversePolygonWinding(*mesh, counter);
      ++counter;
    }
  if (counter != newP) QTV_ThrowError("d_ip is out of sync");

  // The morph deltas follow, turned with the strand; the twin's reflected.
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  for (QTV_RootClassQueue<QTV_Morph*> queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    morphs.BeginUsingMorph(morph);
    for (int32_t pass = 0; pass < passes; ++pass)
      for (int32_t k = 0; k < n; ++k) {
        const int32_t v = B::vertices[k];
        float* delta = morph->GetVertex(newIndex[v] + (pass == 1 ? n : 0));
        std::memcpy(delta, morph->GetVertex(v), 3 * sizeof(float));
        // Uses the same weight per vertex as the base position. The blend is linear, so base plus
        // delta ends up where the morphed source vertex would have gone.
        B::ApplyBlendedRotation(delta, v, distances.Data(), B::deltaRotation);
        // A delta is a displacement: its part on the axis only changes sign.
        if (pass == 1) delta[axis] = -delta[axis];
      }
    morphs.EndUsingMorph(morph);
  }

  mesh->ClearFixedAssetMark();
  QTV_HairAfterStrandCountChange(*mesh);
  QTV_IOManagerInterface::Get().ProcessAfterLoad();
  QTV_PostEvent(kEventInterfaceRefresh);
  // Only a finished paste commits the angle; the next drag then turns on from here.
  B::committedAngle = B::currentAngle;
  return true;
}
