/*
 * Turns mouse strokes into selection weights on the vertices of the scene's meshes, either under a
 * round brush or inside a closed screen path. A press sets the mode, records undo and clears the
 * old selection; then each object's mesh is prepared, the octree leaves under the selection box
 * are gathered, and the virtual ApplyToVertex decides vertex by vertex. Path tools run that walk
 * twice, first to measure the peak weight and then to write scaled weights, passing state between
 * the passes through Measuring, PeakWeight and WeightFactor. The box therefore has to be up to
 * date before an apply, because it limits which vertices are visited.
 */
#include "selections/QTV_SelectionBrush.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionVertexFunctions.h"
#include "base/QTV_Math.h"
#include "texts/QTV_UITextTable.h"

bool QTV_SelectionBrush::firstPressWarned = false;
std::vector<float> QTV_PathSelectionBrush::path;
float QTV_PathSelectionBrush::pathHardness = 1.0f;

namespace {

constexpr uint32_t kFlag0x20 = 0x20;
constexpr uint32_t kFlag0x10000 = 0x10000;

void SetSelecting(bool on) {
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetSelecting(on);
}

void FullSurfaceChanged() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
}

// Plots the segment between two normalised points as alternating black and
// white pixels, in a pixel projection of the viewport.
void DottedSegment(const QTV_ViewportInfo& info, float ax, float ay, float bx, float by) {
  const float w = static_cast<float>(info.width), h = static_cast<float>(info.height);
  // Maps -1..1 to pixels: in a viewport 800 wide, -1 gives 0, 0 gives 400 and 1 gives 800.
  const float x0 = (ax + 1.0f) * 0.5f * w, y0 = (ay + 1.0f) * 0.5f * h;
  const float x1 = (bx + 1.0f) * 0.5f * w, y1 = (by + 1.0f) * 0.5f * h;
  // One step per pixel along the longer axis leaves no gaps in the line. Two equal points give
  // zero steps, which plots a single pixel; the test on steps below avoids dividing by zero.
  const int steps = static_cast<int>(std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0)));
  glBegin(GL_POINTS);
  for (int i = 0; i <= steps; ++i) {
    const float t = steps > 0 ? static_cast<float>(i) / static_cast<float>(steps) : 0.0f;
    const float x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
    // Skipped pixels still advance i, so the black and white pattern does not shift where the line
    // enters the viewport.
    if (x < 0.0f || y < 0.0f || x >= w || y >= h) continue;
    const float c = (i & 1) ? 1.0f : 0.0f;
    glColor3f(c, c, c);
    glVertex2f(x, y);
  }
  glEnd();
}

// Draws the segments between consecutive points (closed: back to the first).
void DrawDottedPath(QTV_Viewport* viewport, const std::vector<float>& points, bool closed) {
  QTV_ViewportInfo info;
  if (!QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) || info.width <= 0 || info.height <= 0)
    return;
  const size_t n = points.size() / 2;
  if (n < 2) return;
  // The pixel projection is set up inside pushed matrices, and both are popped at the end, so the
  // caller's matrices survive. The matrix mode is left at GL_MODELVIEW.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, info.width, 0, info.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // With four points a closed path draws segments 0 to 3, the last wrapping to point 0 through the
  // modulo; an open one stops after segment 2.
  for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
    const size_t j = (i + 1) % n;
    DottedSegment(info, points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1]);
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

// ---------------------------------------------------------------------------
// QTV_SelectionBrush

QTV_SelectionBrush::QTV_SelectionBrush() {
  iconTexture = QTV_GL_FindTexture("AdditionalSelectionBrushes");
  SetFlag(kFlag0x20, false);
  SetFlag(kSymmetry, true);
  SetFlag(kFlag0x10000, true);
}

float QTV_SelectionBrush::AspectOf(QTV_Viewport* viewport) {
  QTV_ViewportInfo info;
  if (QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) && info.aspect > 0.0f) return info.aspect;
  return 1.0f;
}

// Phase 0 is the press and phase 1 the release; other phases only move the box. Derived tools call
// this first and apply afterwards, relying on the mode, the clearing and the box being settled by
// then.
bool QTV_SelectionBrush::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  if (buttonCode == 2) return false;
  if (buttonCode != 0) return true;
  if (newPhase == 1) {
    SetSelecting(false);
    UpdateSelectionBox(viewport, x, y);
    FullSurfaceChanged();
    return true;
  }
  if (newPhase != 0) {
    UpdateSelectionBox(viewport, x, y);
    return true;
  }
  if (!firstPressWarned) {
    firstPressWarned = true;
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(1672));
  }
  const bool shift = QTV_OS::IsShiftPressed(), alt = QTV_OS::IsAltPressed();
  SetSelectionMode(shift ? kAdd : (alt ? kSubtract : kReplace));
  // The undo step holds the weights as they were before the press, those a
  // plain press clears included, so it is recorded before the clearing.
  if (RecordsUndo && !QTV_IsMirroredRepeat()) QTV_SelectionManagerInterface::Get().RecordSelectionUndo(GetName().c_str());
  // Runs only in replace mode. The path brushes add weights in that mode too, so this clearing is
  // what makes their result a replacement.
  if (!shift && !alt && ClearsOnPlainPress) QTV_ClearEveryHotSelection();
  UpdateSelectionBox(viewport, x, y);
  // Mode 1 is polygon selection. A tool limited to vertices switches the engine to mode 0 here,
  // before the derived class applies anything.
  if (VertexSelectionsOnly && QTV_GetEngineSelectionMode() == 1) {
    QTV_SetEngineSelectionMode(0);
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(661));
  }
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    objects->PickObjectForPainting(viewport, x, y, false, false, HasFlag(kSymmetry));
  if (!IsPathTool()) SetSelecting(true);
  return true;
}

bool QTV_SelectionBrush::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Tool::OnMotion(viewport, x, y)) return false;
  if (button == 0) UpdateSelectionBox(viewport, x, y);
  return true;
}

// Answers what this tool works with, while ApplyToObjects asks the culling manager for its
// effective method instead. Any value not listed also falls back to per vertex.
int32_t QTV_SelectionBrush::GetHiddenSurfaceRemovalMethod() {
  const int32_t chosen = QTV_CullingManager::Get().GetChosenMethod();
  switch (chosen) {
    case QTV_CULL_NONE:
    case QTV_CULL_BACKFACE:
    case QTV_CULL_PER_VERTEX:
    case QTV_CULL_PER_POLYGON:
      return chosen;
    default:
      return QTV_CULL_PER_VERTEX;  // Smart and Per Pixel
  }
}

void QTV_SelectionBrush::AfterMouseUp() {
  QTV_Tool::AfterMouseUp();
  QTV_SelectionManagerInterface::Get().RecountSelectedVertices();
}

void QTV_SelectionBrush::PrepareMeshForSelection(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_PrepareMeshForSelection(this, mesh, viewport);
}

void QTV_SelectionBrush::UpdateSelectionBox(QTV_Viewport* viewport, float x, float y) {
  // Dividing by the aspect (height / width) makes the box square in pixels. With size 0.1 in an
  // 800 by 400 viewport the aspect is 0.5, so y extends 0.2: 0.1 of the half width 400 and 0.2 of
  // the half height 200 are both 40 pixels.
  const float size = GetSize();
  const float aspect = AspectOf(viewport);
  BoxMinX = x - size;
  BoxMaxX = x + size;
  BoxMinY = y - size / aspect;
  BoxMaxY = y + size / aspect;
}

void QTV_SelectionBrush::DrawBoxOutline(QTV_Viewport* viewport) {
  // A box whose minimum exceeds its maximum counts as empty and draws nothing.
  if (BoxMinX > BoxMaxX || BoxMinY > BoxMaxY) return;
  DrawDottedPath(viewport, {BoxMinX, BoxMinY, BoxMaxX, BoxMinY, BoxMaxX, BoxMaxY, BoxMinX, BoxMaxY}, true);
}

// ---------------------------------------------------------------------------
// QTV_DefaultBrush

QTV_DefaultBrush::QTV_DefaultBrush() { iconTexture = QTV_GL_FindTexture("Selection"); }

bool QTV_DefaultBrush::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  const bool result = QTV_SelectionBrush::OnMouse(viewport, buttonCode, newPhase, x, y);
  // The base also answers true for other buttons and phases it merely accepts, so both are checked
  // again before applying.
  if (result && buttonCode == 0 && (newPhase == 0 || (newPhase == 1 && HasFlag(kApplyOnRelease))))
    ApplyToObjects(viewport, x, y, true);
  return result;
}

// Goes to QTV_Tool directly and answers false unless button 0 is held, unlike the base brush,
// which accepts the motion of other buttons. Each motion prepares the meshes again and applies at
// the new position.
bool QTV_DefaultBrush::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Tool::OnMotion(viewport, x, y) || button != 0) return false;
  UpdateSelectionBox(viewport, x, y);
  ApplyToObjects(viewport, x, y, true);
  FullSurfaceChanged();
  return true;
}

bool QTV_DefaultBrush::IsInsideBrush(QTV_Viewport* viewport, float cx, float cy, float px, float py) {
  // Scaling dy by the aspect brings it to the units of dx, so the circle is round on screen. With
  // aspect 0.5 and size 0.1, a point 0.16 above the centre measures 0.08 and is inside. The
  // comparison is strict, so a brush of size 0 contains nothing.
  const float dx = px - cx, dy = (py - cy) * AspectOf(viewport);
  return std::sqrt(dx * dx + dy * dy) < GetSize();
}

// True means the vertex lies inside the brush, not that its weight changed. This version writes a
// weight only through the extra soft smoothing; callers that need to know about a change compare
// the weight before and after.
bool QTV_DefaultBrush::ApplyToVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, float x, float y) {
  if (!QTV_IsVertexSelectable(mesh, vertex)) return false;
  float p[2];
  QTV_ProjectPartnerVertex(mesh, vertex, p);
  if (!IsInsideBrush(viewport, x, y, p[0], p[1])) return false;
  const float dx = p[0] - x, dy = (p[1] - y) * AspectOf(viewport);
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (tools && tools->ExtraSoftBrushStrokes) SmoothVertexSelection(mesh, vertex, std::sqrt(dx * dx + dy * dy));
  return true;
}

void QTV_DefaultBrush::SmoothVertexSelection(QTV_Mesh* mesh, int32_t vertex, float distance) {
  const float s = GetSize(), h = GetHardness();
  // Guards the two divisions below: by the size, and by 1 - h, which vanishes at full hardness.
  if (s < kSelectionEpsilon || h > 0.9999999f) return;
  // Position within the soft rim: 0 at the edge of the hard core, 1 at the brush edge. Distance
  // 0.15, size 0.2 and hardness 0.5 give (0.75 - 0.5) / 0.5 = 0.5. Only its sign matters: vertices
  // in the core keep their weight, those in the rim take the average of their neighbours.
  const float t = (distance / s - h) / (1.0f - h);
  if (t > kSelectionEpsilon) SetVertexWeight(mesh, vertex, QTV_AverageNeighbourVertexSelection(mesh, vertex, 0));
}

// Walks the object queue and hands candidate vertices to ApplyToVertex. With an octree only the
// leaves touching the selection box are visited; without one, all visible vertices are. It answers
// true even when there is no object manager or nothing was hit, so the result does not report a
// selection.
bool QTV_DefaultBrush::ApplyToObjects(QTV_Viewport* viewport, float x, float y, bool prepare) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return true;
  QTV_VertexWeightManagerInterface& weights = QTV_VertexWeightManagerInterface::Get();
  const int32_t method = QTV_CullingManager::Get().GetEffectiveMethod();
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    // A full preparation is needed once per apply. The second pass of ApplyNormalised passes
    // false, since the first has just prepared the same meshes.
    if (prepare)
      PrepareMeshForSelection(mesh, viewport);
    else
      weights.PrepareForMesh(mesh);
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
    QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
    const int32_t visible = lookups.GetVisibleVertexCount();
    if (octree.IsBuilt()) {
      // Double-sided objects keep their back-facing leaves, as those surfaces can be seen.
      const bool cull = !object->RenderDoubleSided && method != QTV_CULL_NONE;
      std::vector<QTV_OctreeNode<int>*> leaves;
      const float minCorner[2] = {BoxMinX, BoxMinY}, maxCorner[2] = {BoxMaxX, BoxMaxY};
      QTV_ViewportManagerInterface::Get().CollectPolygonsInScreenRegion(viewport, mesh, octree.GetRootNode(),
                                                                        minCorner, maxCorner, cull, leaves);
      for (QTV_OctreeNode<int>* leaf : leaves) {
        bool changed = false;
        // Leaf ranges index the list of visible vertices, not vertex numbers, hence the lookup
        // below. Clamping keeps the range inside that list: with 100 visible vertices, a leaf of
        // 90 to 120 is walked from 90 to 99.
        for (int32_t i = std::max(0, leaf->vertexBegin); i < std::min(leaf->vertexEnd, visible); ++i) {
          const int32_t v = lookups.GetVisibleVertex(i);
          if (!QTV_IsVertexSelectable(mesh, v)) continue;
          const float before = hot.GetVertexSelection(v);
          if (!ApplyToVertex(mesh, viewport, v, x, y)) continue;
          const float after = hot.GetVertexSelection(v);
          // The measuring pass of a path brush accepts vertices without writing, so comparing
          // weights, rather than trusting the return value, keeps untouched leaves from being
          // marked as painted.
          if (after != before || std::isnan(after) || std::isnan(before)) {
            QTV_InvalidatePolygonsAroundVertex(mesh, v);
            changed = true;
          }
        }
        if (changed) leaf->flags |= QTV_OctreeNode<int>::kPainted;
      }
    } else {
      for (int32_t i = 0; i < visible; ++i) {
        const int32_t v = lookups.GetVisibleVertex(i);
        if (ApplyToVertex(mesh, viewport, v, x, y)) QTV_InvalidatePolygonsAroundVertex(mesh, v);
      }
    }
    // Runs after every pass, a measuring one included, so overrides must tolerate a mesh whose
    // weights did not change.
    FinishMeshSelection(mesh, viewport);
  }
  return true;
}

void QTV_DefaultBrush::FinishMeshSelection(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  if (QTV_GetEngineSelectionMode() != 1) return;
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  if (!octree.IsBuilt()) return;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visible = lookups.GetVisiblePolygonCount();
  // Sized for all polygons because it is indexed by polygon number, not by position in the visible
  // list. All weights are read before the first is written back, so no write can alter a value
  // still to be read.
  std::vector<float> copied(static_cast<size_t>(mesh->GetPolygonCount()), 0.0f);
  for (int32_t i = 0; i < visible; ++i) {
    const int32_t p = lookups.GetVisiblePolygon(i);
    copied[static_cast<size_t>(p)] = hot.GetPolygonSelection(p);
  }
  std::vector<QTV_OctreeNode<int>*> leaves;
  const float minCorner[2] = {BoxMinX, BoxMinY}, maxCorner[2] = {BoxMaxX, BoxMaxY};
  // Culling is off here, so leaves facing away from the view are included as well.
  QTV_ViewportManagerInterface::Get().CollectPolygonsInScreenRegion(viewport, mesh, octree.GetRootNode(), minCorner,
                                                                    maxCorner, false, leaves);
  for (QTV_OctreeNode<int>* leaf : leaves)
    for (int32_t i = std::max(0, leaf->polygonBegin); i < std::min(leaf->polygonEnd, visible); ++i) {
      const int32_t p = lookups.GetVisiblePolygon(i);
      if (!QTV_IsPolygonSelectable(mesh, p)) continue;
      const float w = copied[static_cast<size_t>(p)];
      hot.SetPolygonSelection(p, w);
      // The flag is only ever raised here; a leaf whose weights dropped to zero keeps whatever
      // flag it had.
      if (w > kSelectionEpsilon) leaf->flags |= QTV_OctreeNode<int>::kSelected;
    }
}

// ApplyToVertex reads Measuring to tell the passes apart, so it must be false again on both ways
// out. PeakWeight keeps its value after the measurement, because the applying pass refuses to
// write without a peak.
bool QTV_DefaultBrush::ApplyNormalised(QTV_Viewport* viewport, float x, float y) {
  Measuring = true;
  PeakWeight = 0.0f;
  ApplyToObjects(viewport, x, y, true);
  if (!(PeakWeight > kSelectionEpsilon)) {
    Measuring = false;
    return false;
  }
  Measuring = false;
  // The strongest vertex ends up at exactly the Strength and the rest in proportion: Strength 0.8
  // with a peak of 0.4 gives a factor of 2, so a raw weight of 0.1 becomes 0.2.
  WeightFactor = GetStrength() / PeakWeight;
  ApplyToObjects(viewport, x, y, false);
  return true;
}

void QTV_DefaultBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (!SuppressRings) {
    const float size = GetSize(), aspect = AspectOf(viewport), strength = GetStrength(), hardness = GetHardness();
    // With identity matrices the rings can be given directly in the normalised coordinates of the
    // cursor.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int ring = 0; ring < 3; ++ring) {
      // Three bands of equal width: size 0.3 gives 0 to 0.1, 0.1 to 0.2 and 0.2 to 0.3. The
      // falloff is evaluated at the band edges only, and GL blends colour and alpha between them.
      const float r0 = size * static_cast<float>(ring) / 3.0f, r1 = size * static_cast<float>(ring + 1) / 3.0f;
      const float a0 = strength * QTV_BrushFalloff(r0, size, hardness);
      const float a1 = strength * QTV_BrushFalloff(r1, size, hardness);
      float c0[3] = {1.0f, 1.0f, 1.0f}, c1[3] = {1.0f, 1.0f, 1.0f};
      if (!PlainColour) {
        QTV_Engine::HeatColor(a0, c0);
        QTV_Engine::HeatColor(a1, c1);
      }
      glBegin(GL_QUADS);
      // 36 quads of 10 degrees close the circle; y is divided by the aspect to keep it round.
      for (int step = 0; step < 36; ++step) {
        const float t0 = static_cast<float>(step) * 10.0f * 3.14159265f / 180.0f;
        const float t1 = static_cast<float>(step + 1) * 10.0f * 3.14159265f / 180.0f;
        glColor4f(c0[0], c0[1], c0[2], a0);
        glVertex2f(x + r0 * std::cos(t0), y + r0 / aspect * std::sin(t0));
        glColor4f(c1[0], c1[1], c1[2], a1);
        glVertex2f(x + r1 * std::cos(t0), y + r1 / aspect * std::sin(t0));
        glVertex2f(x + r1 * std::cos(t1), y + r1 / aspect * std::sin(t1));
        glColor4f(c0[0], c0[1], c0[2], a0);
        glVertex2f(x + r0 * std::cos(t1), y + r0 / aspect * std::sin(t1));
      }
      glEnd();
    }
    glDisable(GL_BLEND);
  }
  // Switched off even when the rings are suppressed, so the outline is not hidden by the scene's
  // depth; it stays off on return.
  glDisable(GL_DEPTH_TEST);
  if (DrawsBoxOutline) DrawBoxOutline(viewport);
}

// ---------------------------------------------------------------------------
// QTV_PathSelectionBrush

void QTV_PathSelectionBrush::AddToolParameters() {
  auto text = [](int number) { return QTV_UITextTable::GetText(number); };
  // The range starts at 0.01 because a Strength of 0 would make every raw weight 0, and the
  // measuring pass would then find no peak to scale by.
  AddSliderParameter(text(112), text(113), StrengthValue(), 0.01f, 1.0f)->refreshBrushOutline = true;
  AddSliderParameter(text(134), text(135), HardnessValue(), 0.0f, 1.0f)->refreshBrushOutline = true;
}

// Ignores x and y; the shape comes from the static path and the selection box. Both passes of
// ApplyNormalised run the same tests and raw weight, differing only in whether the result feeds
// the peak or is written.
bool QTV_PathSelectionBrush::ApplyToVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, float x, float y) {
  float p[2];
  QTV_ProjectPartnerVertex(mesh, vertex, p);
  // A cheap rejection before the polygon test. The box must enclose the whole path, or vertices
  // inside the path would be lost here.
  if (p[0] > BoxMaxX || p[0] < BoxMinX || p[1] > BoxMaxY || p[1] < BoxMinY) return false;
  if (mesh->GetFlagsContainer().IsVertexFlagSet(vertex, eVertexFlag_Locked)) return false;
  // The raw weight is worked out at the partner's position and with the partner's weight factor,
  // but is written to the vertex itself.
  const int32_t partner = mesh->GetSymmetryContainer().GetPartnerVertex(vertex);
  float q[2];
  QTV_ProjectPartnerVertex(mesh, partner, q);
  float distanceSq = 1e30f;
  float w = 0.0f;
  if (QTV_PointInPolygon(path.data(), static_cast<int32_t>(path.size() / 2), q, distanceSq)) {
    const float d = std::sqrt(distanceSq);
    w = GetStrength();
    const float dx = BoxMaxX - BoxMinX, dy = BoxMaxY - BoxMinY;
    const float m = 0.5f * std::sqrt(dx * dx + dy * dy);
    if (d < m) {
      const float sine = static_cast<float>(std::sin(static_cast<double>(d / m) * 3.141592653589793));
      // At Hardness 1 the exponent is 0 and the power is 1, so the weight stays full right up to
      // the edge of the path.
      w *= std::pow(sine, 1.0f - GetHardness());
    }
    w = std::clamp(w, 0.0f, 1.0f);
  }
  w *= QTV_VertexWeightManagerInterface::Get().GetVertexFactor(mesh, partner);
  if (w < kSelectionEpsilon) return false;
  // The measuring pass ends here, before any weight is written.
  if (Measuring) {
    PeakWeight = std::max(PeakWeight, w);
    return true;
  }
  if (!(PeakWeight > kSelectionEpsilon)) return false;
  w *= WeightFactor;
  // Replace and add share one branch. With factor 2, raw weight 0.3 and Strength 0.8, w is 0.6: a
  // vertex at 0.7 goes to 1.3, clamped to 1, while subtracting leaves it at 0.1.
  w = SelectionMode == kSubtract ? -w : std::min(GetStrength(), w);
  const float weight = std::clamp(mesh->GetHotSelectionContainer().GetVertexSelection(vertex) + w, 0.0f, 1.0f);
  SetVertexWeight(mesh, vertex, weight);
  return true;
}

// The caller must have filled path and set the box to enclose it. Each mirrored copy is a separate
// normalised apply with its own peak, so where copies overlap their weights add up, or are
// subtracted more than once.
void QTV_PathSelectionBrush::ApplyPathWithMirrors(QTV_Viewport* viewport, float x, float y) {
  ApplyNormalised(viewport, x, y);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  const bool mirrorX = tools.IsMirrorHorizontal(), mirrorY = tools.IsMirrorVertical();
  if (!(mirrorX || mirrorY) || !HasFlag(kScreenMirroring) || !HasFlag(kMirrorsOwnShapes)) return;
  // The box has to cover the mirrored shapes too, since it limits both the leaves gathered and the
  // vertices accepted. A box from 0.2 to 0.6 becomes -0.6 to 0.6. It is not narrowed again
  // afterwards.
  if (mirrorX) {
    const float r = std::max(BoxMaxX, -BoxMinX);
    BoxMaxX = r;
    BoxMinX = std::min(-r, BoxMinX);
  }
  if (mirrorY) {
    const float r = std::max(BoxMaxY, -BoxMinY);
    BoxMaxY = r;
    BoxMinY = std::min(-r, BoxMinY);
  }
  auto negate = [](bool xs, bool ys) {
    for (size_t i = 0; i + 1 < path.size(); i += 2) {
      if (xs) path[i] = -path[i];
      if (ys) path[i + 1] = -path[i + 1];
    }
  };
  // With both switches on, three copies follow the drawn path: flipped in x, flipped in y, and
  // flipped in both. With one switch on, there is a single copy.
  const bool passes[3][2] = {{true, false}, {false, true}, {true, true}};
  const bool wanted[3] = {mirrorX, mirrorY, mirrorX && mirrorY};
  for (int pass = 0; pass < 3; ++pass) {
    if (!wanted[pass]) continue;
    negate(passes[pass][0], passes[pass][1]);
    ApplyNormalised(viewport, x, y);
    // Negating twice restores the drawn path, so each pass starts from the original and not from
    // the previous mirror.
    negate(passes[pass][0], passes[pass][1]);
  }
}

// ---------------------------------------------------------------------------
// Box

QTV_BoxSelectionBrush::QTV_BoxSelectionBrush() {
  QTV_InitCatalogueTool(this, 865, "SelectMarquee");
  SetFlag(kHiddenSurfaceRemoval, true);
  // Without this flag ApplyPathWithMirrors stops after the path as drawn.
  SetFlag(kMirrorsOwnShapes, true);
}

void QTV_BoxSelectionBrush::UpdateSelectionBox(QTV_Viewport* viewport, float x, float y) {
  // Taking the minimum and maximum lets the drag go in any direction: pressing at 0.5 and dragging
  // to -0.1 gives -0.1 to 0.5.
  BoxMinX = std::min(pressX, x);
  BoxMaxX = std::max(pressX, x);
  BoxMinY = std::min(pressY, y);
  BoxMaxY = std::max(pressY, y);
}

bool QTV_BoxSelectionBrush::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  // Calls the handler of QTV_SelectionBrush and bypasses that of QTV_DefaultBrush, which would
  // apply at the press, before any path exists. At the release this call also brings the box to
  // its final corners, which the path is built from.
  if (!QTV_SelectionBrush::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  if (buttonCode != 0 || newPhase != 1) return true;
  path = {BoxMinX, BoxMinY, BoxMaxX, BoxMinY, BoxMaxX, BoxMaxY, BoxMinX, BoxMaxY};
  ApplyPathWithMirrors(viewport, x, y);
  // The path is static and shared with the lasso, so it is emptied as soon as the apply is over.
  path.clear();
  path.shrink_to_fit();
  return true;
}

void QTV_BoxSelectionBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (phase != 0) return;
  DrawDottedPath(viewport, {pressX, pressY, x, pressY, x, y, pressX, y}, true);
}

// ---------------------------------------------------------------------------
// Lasso

QTV_LassoSelectionBrush::QTV_LassoSelectionBrush() {
  QTV_InitCatalogueTool(this, 867, "SelectionFreehand");
  SetFlag(kHiddenSurfaceRemoval, true);
  SetFlag(kMirrorsOwnShapes, true);
}

void QTV_LassoSelectionBrush::ResetStroke() { QTV_Brush::ResetStroke(); }

void QTV_LassoSelectionBrush::UpdateSelectionBox(QTV_Viewport* viewport, float x, float y) { GrowBox(x, y); }

void QTV_LassoSelectionBrush::AddToolParameters() {
  QTV_PathSelectionBrush::AddToolParameters();
  AddCheckBoxParameter(QTV_UITextTable::GetText(1468), QTV_UITextTable::GetText(1470), &Freehand);
}

// Point list and box grow together, so that the box encloses every point by the time the path is
// applied.
void QTV_LassoSelectionBrush::AddPathPoint(float x, float y) {
  AddStrokePoint(new QTV_Brush_Point(x, y));
  GrowBox(x, y);
}

// Freehand starts a path at the press, extends it by motion and applies it at the release. In
// click mode the path spans several clicks and is applied by a key.
bool QTV_LassoSelectionBrush::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (Freehand) {
    if (!QTV_SelectionBrush::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
    if (buttonCode != 0) return true;
    if (newPhase == 0) {
      // The base press has just grown the box left over from the previous path, so the reset must
      // come after it.
      ResetBox();
      ResetStroke();
      AddPathPoint(x, y);
    } else if (newPhase == 1) {
      FinishPath();
    }
    return true;
  }
  // Only the first click of a path goes through the full press handling. Later clicks go to
  // QTV_Tool alone; otherwise each would record another undo step and clear the selection again.
  if (GetStrokePoints().empty()) {
    if (!QTV_SelectionBrush::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
    ResetBox();
  } else {
    if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
    QTV_OS::PrintWarningNoRepeat("Single click to add a point to the path. Press ENTER when finished");
  }
  // Press and release each add a point, so a drag lays down one edge from where it began to where
  // it ended.
  if (buttonCode == 0 && (newPhase == 0 || newPhase == 1)) AddPathPoint(x, y);
  return true;
}

bool QTV_LassoSelectionBrush::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!Freehand) return true;
  AddPathPoint(x, y);
  return true;
}

void QTV_LassoSelectionBrush::OnKeyPressed(int32_t key) {
  if (Freehand) return;
  if (key == 13) {
    FinishPath();
    QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, true);
  } else if (key == 27) {
    // Discards only the points. A selection cleared by the first click of the path stays cleared.
    ResetStroke();
  }
}

void QTV_LassoSelectionBrush::FinishPath() {
  QTV_List<QTV_Brush_Point*>& points = GetStrokePoints();
  // With fewer than two points nothing is applied, and the points are left in the list.
  if (points.size() < 2) return;
  path.clear();
  for (QTV_Brush_Point* point : points) {
    path.push_back(point->x);
    path.push_back(point->y);
  }
  // The position is a placeholder, as the path brushes do not read it. The mode is still the one
  // set by the press that began the path.
  ApplyPathWithMirrors(QTV_ViewportManagerInterface::Get().GetCurrentViewport(), 0.0f, 0.0f);
  path.clear();
  path.shrink_to_fit();
  // Emptying the list also makes the next click in click mode count as the first of a new path.
  ResetStroke();
  FullSurfaceChanged();
}

void QTV_LassoSelectionBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  // Freehand shows the path only while it is being drawn; in click mode it stays visible between
  // clicks. It is drawn open, although the apply treats it as closed.
  if (Freehand && phase != 0) return;
  std::vector<float> points;
  for (QTV_Brush_Point* point : GetStrokePoints()) {
    points.push_back(point->x);
    points.push_back(point->y);
  }
  DrawDottedPath(viewport, points, false);
}
