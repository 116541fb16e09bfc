// The deformer kinds: bulge, move in plane, rotate, scale, the geometric
// shaper and the touch-up deformer (their motion steps, per-vertex work,
// rows and row callbacks).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <GL/gl.h>

#include "base/QTV_Math.h"
#include "deformers/QTV_Deformers.h"
#include "deformers/QTV_DeformerDetail.h"
#include "events/QTV_EventIds.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "stencil/QTV_StrokeStencil.h"
#include "texts/QTV_UITextTable.h"

using QTV_DeformerDetail::CarryPoint;
using QTV_DeformerDetail::ChoiceOwner;

namespace {

// Single-precision machine epsilon, used below as the limit under which a clip distance, an extent
// or a weight counts as zero.
constexpr float kEpsilon = 1.1920929e-7f;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }


const float kZero[3] = {0.0f, 0.0f, 0.0f};

// Points straight into the mesh's displayed positions, three floats per vertex. The index is not
// range-checked, so callers must pass a valid vertex; anyone who wants to alter the point must
// copy it first, as DeformVertex_Flatten does.
const float* Position(QTV_Mesh* mesh, int32_t vertex) {
  return mesh->GetDisplayedPositions().GetData() + 3 * static_cast<size_t>(vertex);
}


// The requests of a choice row over `count` labels bound to `current`.
bool AnswerChoice(QTVEvent& event, const char* const* labels, const char* const* descriptions, int32_t count,
                  int32_t& current) {
  const int32_t i = event.GetIntValue();
  switch (event.GetID()) {
    case QTV_CHOICE_LABEL: event.AddStringParameter(i >= 0 && i < count ? labels[i] : "ERROR", 0); return true;
    case QTV_CHOICE_DESCRIPTION:
      // A row without descriptions reports this request as unhandled; ShapeTypeCallback relies on
      // that by passing null.
      if (!descriptions) return false;
      event.AddStringParameter(i >= 0 && i < count ? descriptions[i] : "", 0);
      return true;
    case QTV_CHOICE_CURRENT: event.SetIntValue(current); return true;
    case QTV_CHOICE_SET:
      // The index goes straight into the bound variable, so the label order must equal the order
      // of the values it stands for. The page is rebuilt because other rows may depend on the
      // choice: the touch-up deformer works out which smoothing rows are enabled while adding
      // them.
      current = i;
      QTV_PostEvent(eEventRebuildToolPage);
      return true;
    case QTV_CHOICE_COUNT: event.SetIntValue(count); return true;
    default: return false;
  }
}

// Normalises the vector with the fast reciprocal square root; zero stays zero.
void NormalizeOrZero(float v[3]) {
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // The negated comparison is also true for NaN, so a vector with an undefined length becomes zero
  // instead of spreading NaN into the targets.
  if (!(squared > 0.0f)) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  const float r = QTV_ApproxReciprocalSqrt(squared);
  for (int i = 0; i < 3; ++i) v[i] *= r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bulge

QTV_Bulge::QTV_Bulge() {
  QTV_InitCatalogueTool(this, 71, "Bulge");
  keepsInitNormals = true;
}

bool QTV_Bulge::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  // The size of one screen pixel in the scene decides the hint's decimals.
  const float digits = QTV_HintDigitsForPixel(PixelLength());
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    // TempInitNormals belongs to the tool, not to a mesh, so it is fetched again for each object.
    // This must come before DeformSelectedVertices, because DeformVertex indexes the array with
    // the current mesh's vertex numbers.
    FetchInitNormals(object);
    mesh->GetCalculateNormalsContainer().CalculateHotVertexNormals();
    const float a = GetStrength() * ComputeDragAmount(viewport, pressX, pressY, x, y, true, true);
    float shown = a;
    ShowDeformHint(mesh, Text(460), 1.0f, &shown, 1, digits, digits);
    // Without press-time normals the mesh has no direction to bulge along.
    if (!TempInitNormals) continue;
    // The amount travels in the first component; DeformVertex reads no other one.
    const float drag[3] = {a, 0.0f, 0.0f};
    DeformSelectedVertices(mesh, viewport, drag, kZero, kZero, false, true);
  }
  return true;
}

void QTV_Bulge::DeformVertex(QTV_Mesh*, QTV_Viewport*, int32_t vertex, const float drag[3], float weight,
                             const float*, const float*, float out[3]) {
  if (!TempInitNormals) return;
  QTV_BulgeDisplacement(TempInitNormals + 3 * static_cast<size_t>(vertex), weight, drag[0], out);
}

// ---------------------------------------------------------------------------
// Move in plane

QTV_MoveInPlane::QTV_MoveInPlane() { QTV_InitCatalogueTool(this, 73, "MoveInPlane"); }

// Turns the pointer offset since the press into an offset along the camera axes, scales it by the
// strength, and carries it into the scene as one drag vector for the whole selection; DeformVertex
// then only weights that vector.
bool QTV_MoveInPlane::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  float viewDirection[3];
  ViewAxis(2, viewDirection);
  QTV_ViewportInfo info;
  QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info);
  // This ratio scales the displayed numbers only, not the movement. A far clip distance near zero
  // falls back to 1 and so avoids the division.
  const float k = farClip > kEpsilon ? info.zoomScale / farClip : 1.0f;
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    float offset2[2];
    ComputeDragOffset(viewport, offset2, pressX, pressY, x, y);
    const float s = GetStrength();
    float offset[3] = {0.0f, 0.0f, 0.0f};
    // Depth takes over from the other two switches: the vertical drag then moves along the
    // camera's z axis. With strength 0.5 and a drag offset of (4, 2), depth gives (0, 0, 1);
    // without it, and with both other switches on, the result is (2, 1, 0).
    if (IsDepthOn()) {
      offset[2] = s * offset2[1];
    } else {
      offset[0] = IsHorizontalOn() ? s * offset2[0] : 0.0f;
      offset[1] = IsVerticalOn() ? s * offset2[1] : 0.0f;
    }
    float drag[3];
    // CarryPoint also adds the matrix's translation column, so the result is a pure displacement
    // only as long as that column is zero.
    CarryPoint(inverseCameraRotation, offset, drag);
    ShowDeformHint(mesh, Text(656), s * k, offset, 3, 2.0f, 4.0f);
    DeformSelectedVertices(mesh, viewport, drag, kZero, viewDirection, false, true);
  }
  return true;
}

void QTV_MoveInPlane::DeformVertex(QTV_Mesh*, QTV_Viewport*, int32_t, const float drag[3], float weight,
                                   const float*, const float*, float out[3]) {
  QTV_MoveDisplacement(drag, weight, out);
}

void QTV_MoveInPlane::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Deformer::OnDraw(viewport, x, y);
  if (phase != 0) return;
  if (IsDepthOn())
    DrawAdjustRings(viewport, x, y);
  else
    DrawDirectionGuides(viewport, x, y);
}

// ---------------------------------------------------------------------------
// Rotate

float QTV_Rotate::tableA[100][16];
// Both tables are static and therefore shared by all Rotate instances. OnMotion must fill the two
// of them before DeformSelectedVertices runs, since DeformVertex takes its rotation from them and
// not from the drag vector.
float QTV_Rotate::tableB[100][16];

QTV_Rotate::QTV_Rotate() {
  QTV_InitCatalogueTool(this, 104, "Rotate");
  horizontalOn = verticalOn = depthOn = true;
}

const char* QTV_Rotate::DepthLabel() { return Text(148); }
const char* QTV_Rotate::DepthHelp() { return Text(149); }

void QTV_Rotate::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddDepthParameters();
}

bool QTV_Rotate::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Deformer::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  // The pivot is copied at the press, after the base class has handled it, so that later motions
  // turn about this copy and do not depend on referencePoint staying unchanged.
  if (newPhase == 0) std::memcpy(rotationCentre, referencePoint, sizeof(rotationCentre));
  return true;
}

// Converts the offset from the press point into two angles, builds one table of matrices per
// angle, and lets each vertex combine them by weight. The angles are measured from the press each
// time, not added to those of the previous motion.
bool QTV_Rotate::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  float angleX = 0.0f, angleY = 0.0f;
  ComputeDragRotation(viewport, x - pressX, y - pressY, angleX, angleY, nullptr);
  // ComputeDragRotation's results are multiplied by 180/pi, so an angle of 0.5 becomes about 28.65
  // degrees.
  const float p = angleX * 57.29577951308232f;  // the horizontal drag, in degrees
  const float q = angleY * 57.29577951308232f;  // the vertical drag
  float viewDirection[3], cameraX[3], cameraY[3];
  ViewAxis(2, viewDirection);
  ViewAxis(0, cameraX);
  ViewAxis(1, cameraY);
  float shown[3];
  if (IsDepthOn()) {
    // With depth on, the horizontal drag alone turns the selection, about the view direction. The
    // other table is still rebuilt with angle zero, because DeformVertex passes both; otherwise it
    // would keep the rotation of an earlier motion.
    BuildRotationMatrixSteps(tableB, -p, rotationCentre, viewDirection);
    BuildRotationMatrixSteps(tableA, 0.0f, rotationCentre, cameraY);
    shown[0] = p, shown[1] = 0.0f, shown[2] = 0.0f;
  } else {
    // A vertical drag turns about the camera's x axis and a horizontal one about its y axis, which
    // is why the angles look swapped against the axes.
    BuildRotationMatrixSteps(tableA, -q, rotationCentre, cameraX);
    BuildRotationMatrixSteps(tableB, p, rotationCentre, cameraY);
    shown[0] = 0.0f, shown[1] = q, shown[2] = p;
  }
  // DeformVertex ignores this vector; the rotation itself is in the tables.
  const float drag[3] = {q, p, 0.0f};
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    PrintToolHint(mesh, "%s = {%.2f, %.2f,%.2f}", Text(671), shown[0], shown[1], shown[2]);
    DeformSelectedVertices(mesh, viewport, drag, rotationCentre, viewDirection, false, true);
  }
  return true;
}

void QTV_Rotate::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float*, float weight,
                              const float*, const float*, float out[3]) {
  QTV_RotateDisplacement(tableA, tableB, Position(mesh, vertex), weight, out);
}

void QTV_Rotate::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Deformer::OnDraw(viewport, x, y);
  if (phase != 0) return;
  if (IsDepthOn())
    DrawHorizontalGuide(viewport, x, y);
  else
    DrawDirectionGuides(viewport, x, y);
}

// ---------------------------------------------------------------------------
// Scale

QTV_Scale::QTV_Scale() {
  QTV_InitCatalogueTool(this, 81, "Scale3D");
  horizontalOn = verticalOn = depthOn = true;
}

void QTV_Scale::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddDepthParameters();
}

bool QTV_Scale::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  float viewDirection[3];
  ViewAxis(2, viewDirection);
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    const float s = GetStrength();
    // A drag far enough down flattens the selection; the factor never turns it inside out.
    const float f = std::max(s * ComputeDragAmount(viewport, pressX, pressY, x, y, false, true) + 1.0f, 0.0f);
    // An axis that is switched off keeps the neutral factor 1. With strength 0.5, a drag amount of
    // 1 gives f = 1.5, so horizontal alone yields (1.5, 1, 1); a drag amount of -3 gives -0.5,
    // which is raised to 0.
    const float factors[3] = {IsHorizontalOn() ? f : 1.0f, IsVerticalOn() ? f : 1.0f, IsDepthOn() ? f : 1.0f};
    float shown[3] = {factors[0], factors[1], factors[2]};
    ShowDeformHint(mesh, "Scale", s, shown, 3, 2.0f, 4.0f);
    DeformSelectedVertices(mesh, viewport, factors, referencePoint, viewDirection, false, true);
  }
  return true;
}

// Here drag carries OnMotion's three factors, so 1, not 0, means no change, and reference is the
// point the scaling is measured from.
void QTV_Scale::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3], float weight,
                             const float reference[3], const float*, float out[3]) {
  QTV_ScaleDisplacement(cameraRotation, inverseCameraRotation, drag, reference, Position(mesh, vertex), weight, out);
}

void QTV_Scale::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Deformer::OnDraw(viewport, x, y);
  if (phase == 0) DrawAdjustRings(viewport, x, y);
}

// ---------------------------------------------------------------------------
// Geometric shaper

QTV_GeometricShaper::QTV_GeometricShaper() { QTV_InitCatalogueTool(this, 122, "GeometricShaper"); }

// Tells whether the current shape and axis offer the depth option. A cylinder does while its axis
// lies across the view, a plane only while it faces the viewer, and a box does not.
bool QTV_GeometricShaper::UsesDepthOption() {
  switch (shape) {
    case kSphere:
    case kParaboloid: return true;
    case kCylinder: return shaperHorizontal || shaperVertical;
    case kPlane: return shaperDepth;
    default: return false;
  }
}

// Makes the three axis switches behave like radio buttons. The switch just touched ends up on
// whatever its new value was, so clicking the active one cannot leave all three off.
void QTV_GeometricShaper::OnParameterChanged(QTV_Parameter* row) {
  QTV_Deformer::OnParameterChanged(row);
  if (!row) return;
  bool* const changed = static_cast<bool*>(row->value);
  // Rows are recognised by the address of the variable they edit; a change to an unrelated row
  // must leave the axis alone.
  if (changed != &shaperHorizontal && changed != &shaperVertical && changed != &shaperDepth) return;
  shaperHorizontal = changed == &shaperHorizontal;
  shaperVertical = changed == &shaperVertical;
  shaperDepth = changed == &shaperDepth;
  QTV_PostEvent(eEventRebuildToolPage);
}

void QTV_GeometricShaper::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddChoiceParameter(Text(669), Text(670), &QTV_GeometricShaper::ShapeTypeCallback, false);
  AddDepthParameters();
}

bool QTV_GeometricShaper::ShapeTypeCallback(QTVEvent& event) {
  // The position of a label is stored as the shape, so this order has to match the enumerators
  // that FitShape and ShapeTarget switch on.
  static const char* const kLabels[] = {"Sphere", "Box", "Cylinder", "Plane", "Paraboloid"};
  QTV_GeometricShaper* shaper = ChoiceOwner<QTV_GeometricShaper>(event);
  return shaper && AnswerChoice(event, kLabels, nullptr, 5, shaper->shape);
}

bool QTV_GeometricShaper::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Deformer::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  if (newPhase != 0) return true;
  // From the press on, referencePoint is held in view space, like viewSelectionBox. The conversion
  // has to follow the base class's handling and precede FitShape; the motion step, ShapeTarget and
  // the guides all read the point in that space.
  float inView[3];
  CarryPoint(viewMatrix, referencePoint, inView);
  std::memcpy(referencePoint, inView, sizeof(inView));
  FitShape();
  return true;
}

// Derives the shape from the view-space selection box, whose first three floats are the low corner
// and the last three the high one. It runs once per press, so the shape stays fixed while the drag
// only changes how far vertices move towards it.
void QTV_GeometricShaper::FitShape() {
  const float* a = viewSelectionBox;
  const float* b = viewSelectionBox + 3;
  switch (shape) {
    case kSphere: {
      const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      // Half the box diagonal divided by the square root of 3, which is the root mean square of
      // the half extents. A cube of side 2 gives radius 1, touching its faces; a 2 x 4 x 4 box has
      // diagonal 6 and gives about 1.73.
      const float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * 0.5f / 1.7320508f;
      // Entries 1 to 3 serve ShapeTarget as the radii along x, y and z, and the guide draws with
      // entry 1, so they are all set alike.
      std::fill(shapeParameters, shapeParameters + 4, r);
      break;
    }
    case kBox: {
      // Each row holds a unit normal and an offset, with n.p + d = 0 on the face. Which way a
      // normal points does not matter, because ShapeTarget multiplies the signed distance by the
      // same normal. For a high x of 3 the row is (1, 0, 0, -3).
      const float fitted[6][4] = {{-1, 0, 0, a[0]}, {1, 0, 0, -b[0]}, {0, -1, 0, a[1]},
                                  {0, 1, 0, -b[1]}, {0, 0, 1, -a[2]}, {0, 0, -1, b[2]}};
      std::memcpy(planes, fitted, sizeof(planes));
      break;
    }
    case kCylinder:
    case kParaboloid: FitRadialShape(); break;
    case kPlane: {
      const float* c = referencePoint;
      // Each plane passes through the reference point. Horizontal means a plane seen edge-on as a
      // horizontal line, so its normal is the view's y axis; vertical uses x, and depth uses z,
      // which faces the viewer.
      if (shaperHorizontal) {
        const float plane[4] = {0, 1, 0, -c[1]};
        std::memcpy(planes[0], plane, sizeof(plane));
      } else if (shaperVertical) {
        const float plane[4] = {1, 0, 0, -c[0]};
        std::memcpy(planes[0], plane, sizeof(plane));
      } else if (shaperDepth) {
        const float plane[4] = {0, 0, 1, -c[2]};
        std::memcpy(planes[0], plane, sizeof(plane));
      }
      break;
    }
    default: break;
  }
}

// Fits the radius to the two half extents across the chosen axis and records that axis for
// ShapeTarget. The root mean square is used again: vertical with half extents 3 and 4 gives 5 /
// 1.414, about 3.54, and a square cross-section gives exactly its half side.
void QTV_GeometricShaper::FitRadialShape() {
  const float* a = viewSelectionBox;
  const float* b = viewSelectionBox + 3;
  const float hx = (b[0] - a[0]) / 2, hy = (b[1] - a[1]) / 2, hz = (b[2] - a[2]) / 2;
  constexpr float kRoot2 = 1.41421356f;
  if (shaperVertical) {
    shapeParameters[1] = std::sqrt(hz * hz + hx * hx) / kRoot2;
    shapeAxis = 1;
  } else if (shaperHorizontal) {
    shapeParameters[1] = std::sqrt(hz * hz + hy * hy) / kRoot2;
    shapeAxis = 0;
  } else if (shaperDepth) {
    shapeParameters[1] = std::sqrt(hx * hx + hy * hy) / kRoot2;
    shapeAxis = 2;
  }
}

bool QTV_GeometricShaper::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  const float s = GetStrength();
  float a;
  if (shape == kParaboloid) {
    // The absolute value lets a drag in either direction pull towards a paraboloid. The other
    // shapes keep the sign, and DeformVertex clamps a negative amount to zero movement.
    a = std::fabs(s * ComputeDragAmount(viewport, pressX, pressY, x, y, false, true));
    // The exponent for ShapeTarget: a radius growing with the square root of the distance along
    // the axis is the profile of a paraboloid.
    shapeParameters[2] = 0.5f;
  } else {
    a = s * ComputeDragAmount(viewport, pressX, pressY, x, y, false, false);
  }
  shaperAmount = a;
  const float savedRadius = shapeParameters[1];
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    mesh->GetCalculateNormalsContainer().CalculateHotVertexNormals();
    float shown = a;
    ShowDeformHint(mesh, Text(460), s, &shown, 1, 2.0f, 4.0f);
    const float drag[3] = {a, 0.0f, 0.0f};
    DeformSelectedVertices(mesh, viewport, drag, referencePoint, kZero, false, true);
  }
  // The radius fitted at the press is put back, so the next motion starts from the same shape.
  shapeParameters[1] = savedRadius;
  return true;
}

// Finds the point t of the fitted shape that a view-space point p should move to, with c as the
// shape's centre. On false, t is not set, so the caller must not use it; DeformVertex then leaves
// the vertex without a displacement.
bool QTV_GeometricShaper::ShapeTarget(const float p[3], const float c[3], float t[3]) const {
  switch (shape) {
    case kSphere: {
      float u[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
      // A point exactly at the centre has no direction; the zero vector makes its target the
      // centre itself, so it does not move.
      NormalizeOrZero(u);
      for (int i = 0; i < 3; ++i) t[i] = c[i] + u[i] * shapeParameters[i + 1];
      return true;
    }
    case kBox: {
      float best = 1e30f, dist = 0.0f;
      int32_t chosen = 0;
      for (int32_t k = 0; k < 6; ++k) {
        const float d = planes[k][0] * p[0] + planes[k][1] * p[1] + planes[k][2] * p[2] + planes[k][3];
        // Picks the nearest of the six planes and projects onto it; on a tie the earlier plane
        // wins. In a box from -1 to 1, the point (0.2, 0.7, 0) is 0.3 from the upper y plane and
        // goes to (0.2, 1, 0).
        if (std::fabs(d) < best) {
          best = std::fabs(d);
          dist = d;
          chosen = k;
        }
      }
      for (int i = 0; i < 3; ++i) t[i] = p[i] - dist * planes[chosen][i];
      return true;
    }
    case kPlane: {
      const float* n = planes[0];
      // The normal has unit length, so this is the true signed distance, and subtracting it along
      // the normal gives the perpendicular projection.
      const float dist = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + n[3];
      for (int i = 0; i < 3; ++i) t[i] = p[i] - dist * n[i];
      return true;
    }
    case kCylinder:
    case kParaboloid: {
      // The clamp keeps the axis usable as an index into the three-component points below.
      const int32_t j = std::clamp(shapeAxis, 0, 2);
      float radius = shapeParameters[1];
      if (shape == kParaboloid) {
        const float* a = viewSelectionBox;
        const float* b = viewSelectionBox + 3;
        // Distance along the axis from the centre to the farther end of the selection box. It
        // scales the profile so that the full radius is reached there; a selection with no extent
        // along the axis has no profile, and the test avoids dividing by zero.
        const float reach = std::max(std::fabs(c[j] - b[j]), std::fabs(c[j] - a[j]));
        if (reach < kEpsilon) return false;
        // With radius 2 and reach 4, a point 1 away from the centre along the axis gets 2 *
        // sqrt(0.25) = 1, and a point level with the centre gets radius 0.
        radius *= std::pow(std::fabs(p[j] - c[j]) / reach, shapeParameters[2]);
      }
      float e[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
      // Dropping the axis component leaves the direction away from the axis, and restoring the
      // coordinate below keeps each vertex at its own height. With axis y, centre 0 and radius 2,
      // the point (3, 7, 4) goes to about (1.2, 7, 1.6).
      e[j] = 0.0f;
      NormalizeOrZero(e);
      for (int i = 0; i < 3; ++i) t[i] = c[i] + radius * e[i];
      t[j] = p[j];
      return true;
    }
    default: return false;
  }
}

// Carries the vertex into view space, where the shape was fitted, asks ShapeTarget for its goal,
// and carries that back. The displacement is taken between scene positions, so it needs no
// conversion of its own.
void QTV_GeometricShaper::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                       float weight, const float reference[3], const float*, float out[3]) {
  if (shape < kSphere || shape > kParaboloid) return;
  const float* p = Position(mesh, vertex);
  float inView[3], target[3], back[3];
  CarryPoint(viewMatrix, p, inView);
  if (!ShapeTarget(inView, reference, target)) return;
  CarryPoint(inverseViewMatrix, target, back);
  // The clamp stops a vertex on the shape however far the drag goes. An amount of 1.5 with weight
  // 0.5 covers 0.75 of the way, with weight 1 the whole way, and a negative amount none.
  const float k = std::clamp(drag[0] * weight, 0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) out[i] = (back[i] - p[i]) * k;
}

// ---------------------------------------------------------------------------
// Touch-up deformer

QTV_TouchupDeformer::QTV_TouchupDeformer() { QTV_InitCatalogueTool(this, 132, "Touchup_Deformer"); }

// Switching one option on switches the other off, yet both may be off, unlike the shaper's axis
// switches.
void QTV_TouchupDeformer::OnParameterChanged(QTV_Parameter* row) {
  if (!row) return;
  if (row->value == &preventSpreading && preventSpreading) preventShrinking = false;
  if (row->value == &preventShrinking && preventShrinking) preventSpreading = false;
}

void QTV_TouchupDeformer::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddChoiceParameter(Text(249), Text(250), &QTV_TouchupDeformer::TouchupTypeCallback, false);
  AddDepthParameters();
  // These two rows concern smoothing only, so they are greyed out for the other types. The state
  // is read while the page is built, which is why a change of type must trigger a rebuild.
  const bool smooth = touchupType == kSmooth;
  QTV_Parameter* reduce = AddCheckBoxGroupParameter(Text(1912), "", Text(1913), Text(663), &preventShrinking,
                                                    Text(1914), Text(370), &preventSpreading, nullptr, nullptr,
                                                    nullptr);
  if (reduce) reduce->enabled = smooth;
  QTV_Parameter* openEdges = AddCheckBoxParameter(Text(1910), Text(1911), &reduceOpenEdgeShrinking);
  if (openEdges) openEdges->enabled = smooth;
}

bool QTV_TouchupDeformer::TouchupTypeCallback(QTVEvent& event) {
  // The texts are looked up on each request, and their order must match the touch-up types, since
  // the chosen index is stored as touchupType.
  const char* const labels[] = {Text(102), Text(673), Text(427)};
  const char* const descriptions[] = {Text(103), Text(674), Text(428)};
  QTV_TouchupDeformer* deformer = ChoiceOwner<QTV_TouchupDeformer>(event);
  return deformer && AnswerChoice(event, labels, descriptions, 3, deformer->touchupType);
}

// Flatten and unmorph go through DeformSelectedVertices, which works vertex by vertex. Smoothing
// takes its own route through SmoothStep, because it needs neighbours' positions and several
// passes.
bool QTV_TouchupDeformer::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  float viewDirection[3];
  ViewAxis(2, viewDirection);
  const float s = GetStrength();
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    const float amount = s * ComputeDragAmount(viewport, pressX, pressY, x, y, false, false);
    switch (touchupType) {
      case kFlatten: {
        mesh->GetCalculateNormalsContainer().CalculateHotVertexNormals();
        // Flattening is limited to the range from none to full: 1.7 becomes 1 and -0.4 becomes 0.
        // Unmorph below passes its amount on unclamped, sign included.
        const float a = std::min(1.0f, std::max(0.0f, amount));
        float shown = a;
        ShowDeformHint(mesh, Text(460), s, &shown, 1, 2.0f, 4.0f);
        const float drag[3] = {a, 0.0f, 0.0f};
        DeformSelectedVertices(mesh, viewport, drag, referencePoint, averageNormal, true, true);
        break;
      }
      case kUnmorph: {
        float shown = amount;
        ShowDeformHint(mesh, Text(460), s, &shown, 1, 2.0f, 4.0f);
        const float drag[3] = {amount, 0.0f, 0.0f};
        DeformSelectedVertices(mesh, viewport, drag, kZero, viewDirection, true, false);
        break;
      }
      // A backward drag gives amount 0 here, not a negative smoothing.
      default: SmoothStep(mesh, std::max(0.0f, amount)); break;
    }
  }
  return true;
}

void QTV_TouchupDeformer::DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3],
                                       float weight, const float reference[3], const float direction[3],
                                       float out[3]) {
  switch (touchupType) {
    case kSmooth: DeformVertex_Smooth(mesh, viewport, vertex, drag, weight, reference, direction, out); break;
    case kFlatten: DeformVertex_Flatten(mesh, viewport, vertex, drag, weight, reference, direction, out); break;
    case kUnmorph: DeformVertex_Unmorph(mesh, viewport, vertex, drag, weight, reference, direction, out); break;
    default: break;
  }
}

// Flattens towards the plane given by reference and direction. A vertex with a different symmetry
// partner is first folded to the side the symmetry mode names, so that one plane serves both
// halves, and its displacement is then mirrored back.
void QTV_TouchupDeformer::DeformVertex_Flatten(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                               float weight, const float reference[3], const float direction[3],
                                               float out[3]) {
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  float p[3];
  // A copy is needed because folding changes the point in place, and Position returns the mesh's
  // own data.
  std::memcpy(p, Position(mesh, vertex), sizeof(p));
  const bool mirrored = symmetry.GetPartnerVertex(vertex) != vertex;
  if (mirrored) {
    if (symmetry.GetSymmetryMode() == 1)
      symmetry.FoldToPositiveSide(p);
    else if (symmetry.GetSymmetryMode() == 2)
      symmetry.FoldToNegativeSide(p);
  }
  QTV_FlattenDisplacement(reference, direction, p, drag[0], weight, out);
  // Mirroring a displacement flips only its component across the symmetry plane: with axis 0,
  // (0.2, 0.1, 0) becomes (-0.2, 0.1, 0).
  if (mirrored) out[std::clamp(symmetry.symmetryAxis, 0, 2)] *= -1.0f;
}

void QTV_TouchupDeformer::DeformVertex_Unmorph(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                               float weight, const float*, const float*, float out[3]) {
  QTV_Morph* morph = mesh->GetMorphContainer().GetCurrentMorph();
  // A morph may be absent, cover fewer vertices than the mesh, or hold no delta for this one; in
  // each case there is nothing to take away and out stays as it was.
  if (!morph || vertex >= morph->GetVertexCount()) return;
  const float* delta = morph->GetVertex(vertex);
  if (!delta) return;
  float removed[3];
  QTV_UnmorphDisplacement(delta, drag[0], weight, removed);
  const QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  if (transform.forwardIsIdentity) {
    std::memcpy(out, removed, sizeof(removed));
  } else {
    // Deltas live in the mesh's untransformed space, the scratch map in the scene.
    CarryPoint(transform.scaleRotation, removed, out);
  }
}

// Fills the mesh's deformation buffer with the smoothing offsets of the whole selection and then
// applies it in one go, so the mesh does not change while the passes are being computed.
void QTV_TouchupDeformer::SmoothStep(QTV_Mesh* mesh, float amount) {
  mesh->GetCalculateNormalsContainer().CalculateHotVertexNormals();
  float shown = amount;
  ShowDeformHint(mesh, Text(460), GetStrength(), &shown, 1, 2.0f, 4.0f);
  if (!PrepareRigidness(mesh, true)) return;
  float* map = mesh->GetMorphContainer().GetDeformationBuffer().GetData();
  // SmoothSelection clears and writes three floats for each mesh vertex, so a buffer of another
  // size would be overrun or only partly used.
  if (!map || mesh->GetMorphContainer().GetDeformationBuffer().GetCount() != mesh->GetVertexCount()) return;
  SmoothSelection(mesh, map, amount);
  ApplyScratchMap(mesh);
}

// Splits the amount into passes and smooths repeatedly. Each pass reads positions from source and
// writes to destination, so the result does not depend on vertex order, while map adds up the
// offsets of all passes.
void QTV_TouchupDeformer::SmoothSelection(QTV_Mesh* mesh, float* map, float amount) {
  const int32_t vertices = mesh->GetVertexCount();
  std::memset(map, 0, sizeof(float) * 3 * static_cast<size_t>(vertices));
  const bool sym = QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh);
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const int32_t axis = std::clamp(symmetry.symmetryAxis, 0, 2);
  const QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_Tool* current = tools.GetCurrentTool();
  // The current tool decides whether the axis locks apply; this deformer's own flag counts only
  // when there is no current tool.
  const bool locks = (current ? current : this)->HasFlag(kAxisLocks);
  const bool locked[3] = {locks && *tools.LockSwitch(0), locks && *tools.LockSwitch(1), locks && *tools.LockSwitch(2)};

  const bool concavityCached = mesh->GetConcaveContainer().IsEnabled();
  const int32_t passes = QTV_PassCount(amount);
  std::vector<float> source(3 * static_cast<size_t>(vertices)), destination(source.size());
  // The map is already zeroed at this point, so a failed copy leaves the caller with no movement
  // to apply.
  if (!mesh->CopyVertexPositions(source.data(), vertices)) return;
  // Starting from a full copy means that vertices skipped by the first pass still have their
  // positions after the swap.
  destination = source;
  for (int32_t pass = 0; pass < passes; ++pass) {
    const float h = QTV_PassFraction(amount, pass, passes);
    for (int32_t j = 0; j < vertices; ++j) {
      if (flags.IsVertexFlagSet(j, eVertexFlag_Hidden | eVertexFlag_Locked)) continue;
      // With symmetry active, the weight comes from the partner vertex, so a selection on one side
      // smooths the other. A selection of 0.8 with a pass fraction of 0.5 gives weight 0.4.
      float w = selection.GetVertexSelection(sym ? symmetry.GetPartnerVertex(j) : j) * h;
      if (!(w > 0.0f)) continue;
      // The weight is capped at 1 for a single pass, and weights too small to matter are skipped
      // to save the neighbour work.
      if (w >= 1.0f)
        w = 1.0f;
      else if (w <= kEpsilon)
        continue;
      float o[3];
      // Despite the function's name, o receives an offset, not a position: it is added to the
      // source position below.
      ComputeSmoothedPosition(o, mesh, j, w, source.data());
      // A vertex on the symmetry plane must not move across it, or the two halves would come apart
      // at the seam.
      if (sym && flags.IsVertexFlagSet(j, eVertexFlag_OnSymmetryPlane)) o[axis] = 0.0f;
      for (int k = 0; k < 3; ++k) {
        if (locked[k]) o[k] = 0.0f;
        map[3 * j + k] += o[k];
        destination[3 * static_cast<size_t>(j) + k] = source[3 * static_cast<size_t>(j) + k] + o[k];
      }
      // The vertex has moved, so its cached concavity no longer fits.
      if (concavityCached) mesh->GetConcaveContainer().InvalidateVertex(j);
    }
    // This pass's result becomes the next pass's input without copying.
    source.swap(destination);
  }
}

// ---------------------------------------------------------------------------
// Unwarp hammer

QTV_Deformer_Unwarper::QTV_Deformer_Unwarper() {
  QTV_InitCatalogueTool(this, 1855, "UnwarpHammer");
  SetFlag(kDragsAnyViewport, true);
  // Mode 0 is the one in which DeformVertex writes displacements itself; in mode 1 it returns
  // without writing any.
  SetUnwarpMode(0);
}

void QTV_Deformer_Unwarper::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddChoiceParameter(Text(249), "", &QTV_Deformer_Unwarper_Base::UnwarpTypeCallback, false);
  if (HasRetainShapeRow()) AddSliderParameter(Text(1976), Text(1977), &retainShape, 0.0f, 1.0f);
}

bool QTV_Deformer_Unwarper::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  float viewDirection[3];
  ViewAxis(2, viewDirection);
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    const float d = ComputeDragAmount(viewport, pressX, pressY, x, y, false, false);
    const float s = GetStrength();
    // The sign is kept, so dragging the other way passes a negative amount on to UnwarpVertex.
    const float amount = s * d;
    float shown = amount;
    ShowDeformHint(mesh, Text(460), s, &shown, 1, 2.0f, 4.0f);
    const float drag[3] = {amount, 0.0f, 0.0f};
    DeformSelectedVertices(mesh, viewport, drag, kZero, viewDirection, true, false);
  }
  return true;
}

void QTV_Deformer_Unwarper::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                         float weight, const float*, const float*, float out[3]) {
  if (unwarpMode == 1) return;
  const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  // The normals may cover fewer vertices than the mesh; a vertex beyond their end gets a zero
  // normal and the array is not read past its end.
  const float* n = vertex < normals.GetCount() ? normals.GetData() + 3 * static_cast<size_t>(vertex) : zero;
  UnwarpVertex(mesh, vertex, drag[0] * weight, out, n);
}

// ---------------------------------------------------------------------------
// Geometric shaper guides (normalized viewport coordinates: the x and y of
// the snapshot's projection of a view-space point, without division)

namespace {

// One guide line with its two end points; -1 and 1 are the viewport's borders.
struct Segment {
  float a[2];
  float b[2];
};

// Draws the lines twice, once per overlay style. QTV_GL_SetOverlayLineStyle leaves a primitive
// open, which the glEnd in the loop closes, so no state change may be put between them.
void DrawSolid(const std::vector<Segment>& segments) {
  QTV_GL_BeginOverlay2D();
  for (int pass = 0; pass < 2; ++pass) {
    QTV_GL_SetOverlayLineStyle(pass);
    for (const Segment& s : segments) QTV_GL_LineVertices(s.a, s.b);
    glEnd();
  }
  QTV_GL_EndOverlay2D();
}

void DrawStippled(const std::vector<Segment>& segments) {
  QTV_GL_BeginOverlay2D();
  glEnable(GL_LINE_STIPPLE);
  glLineWidth(1.0f);
  for (int pass = 0; pass < 2; ++pass) {
    // The two patterns are complementary: white fills every other pixel and black the ones
    // between, so the line stays visible on light and dark backgrounds. The pattern must be set
    // before glBegin, since OpenGL rejects it inside a primitive.
    glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
    const float shade = pass == 0 ? 1.0f : 0.0f;
    glColor3f(shade, shade, shade);
    glBegin(GL_LINES);
    for (const Segment& s : segments) QTV_GL_LineVertices(s.a, s.b);
    glEnd();
  }
  QTV_GL_EndOverlay2D();
}

}  // namespace

void QTV_GeometricShaper::ProjectToViewport(const float p[3], float out[2]) const {
  float q[3];
  CarryPoint(projectionMatrix, p, q);
  out[0] = q[0];
  out[1] = q[1];
}

void QTV_GeometricShaper::DrawSphereGuide(QTV_Viewport* viewport) {
  const float* c = referencePoint;
  const float r = shapeParameters[1];
  std::vector<Segment> segments;
  float first[2], previous[2];
  // Draws the circle at the centre's depth from 36 points 10 degrees apart, starting at 1 degree.
  // The loop yields 35 segments, as the first point only starts the chain; the one added
  // afterwards joins 351 degrees back to 1.
  for (int i = 0; i < 36; ++i) {
    const float angle = (1.0f + 10.0f * static_cast<float>(i)) * 0.017453292f;
    const float p[3] = {c[0] + r * std::cos(angle), c[1] + r * std::sin(angle), c[2]};
    float q[2];
    ProjectToViewport(p, q);
    if (i == 0)
      std::memcpy(first, q, sizeof(q));
    else
      segments.push_back({{previous[0], previous[1]}, {q[0], q[1]}});
    std::memcpy(previous, q, sizeof(q));
  }
  segments.push_back({{previous[0], previous[1]}, {first[0], first[1]}});
  DrawSolid(segments);
  DrawCrosshairAtPress(viewport);
}

// Two opposite corners are enough, because the guide is a rectangle with sides parallel to the
// viewport's borders.
void QTV_GeometricShaper::DrawBoxGuide(QTV_Viewport*) {
  float a[2], b[2];
  ProjectToViewport(viewSelectionBox, a);
  ProjectToViewport(viewSelectionBox + 3, b);
  DrawSolid({{{a[0], a[1]}, {b[0], a[1]}},
             {{b[0], a[1]}, {b[0], b[1]}},
             {{b[0], b[1]}, {a[0], b[1]}},
             {{a[0], b[1]}, {a[0], a[1]}}});
}

// Runs the line across the entire viewport, through the projected reference point. With the depth
// axis neither branch applies and only the crosshair is drawn.
void QTV_GeometricShaper::DrawAxisLine(QTV_Viewport* viewport) {
  float c[2];
  ProjectToViewport(referencePoint, c);
  if (shaperVertical)
    DrawSolid({{{c[0], -1.0f}, {c[0], 1.0f}}});
  else if (shaperHorizontal)
    DrawSolid({{{-1.0f, c[1]}, {1.0f, c[1]}}});
  DrawCrosshairAtPress(viewport);
}

void QTV_GeometricShaper::DrawPlaneGuide(QTV_Viewport* viewport) {
  // A plane facing the viewer has no edge to show, so the selection's outline stands in for it;
  // the other two planes are seen edge-on as a line.
  if (shaperDepth)
    DrawBoxGuide(viewport);
  else
    DrawAxisLine(viewport);
}

void QTV_GeometricShaper::DrawCylinderGuide(QTV_Viewport* viewport) {
  // Seen along its axis, a cylinder is a circle.
  if (shaperDepth) {
    DrawSphereGuide(viewport);
    return;
  }
  if (!shaperVertical && !shaperHorizontal) return;
  const float* a = viewSelectionBox;
  const float* b = viewSelectionBox + 3;
  const float* centre = referencePoint;
  const float r = shapeParameters[1];
  float c[2], lower[2], upper[2];
  ProjectToViewport(centre, c);
  // The two edges of the cylinder and, towards the axis, lines crowding at the edges.
  const int axis = shaperVertical ? 0 : 1;
  float low[3] = {a[0], a[1], a[2]}, high[3] = {b[0], b[1], b[2]};
  // Only the coordinate across the axis is replaced by centre minus and plus radius; for a
  // vertical cylinder that is x, while y and z keep the box's values.
  low[axis] = centre[axis] - r;
  high[axis] = centre[axis] + r;
  ProjectToViewport(low, lower);
  ProjectToViewport(high, upper);
  std::vector<Segment> shading;
  for (const float edge : {lower[axis], upper[axis]})
    for (int i = 0; i <= 4; ++i) {
      // Squaring places the lines closer together near the edge, which suggests curvature. For i =
      // 0, 1, 2, 3 the factor is 0, 1/9, 4/9, 1, so with an edge at -0.9 and the axis at 0 the
      // lines fall at -0.9, -0.8, -0.5 and 0.
      const float f = (static_cast<float>(i) / 3.0f) * (static_cast<float>(i) / 3.0f);
      const float at = (1.0f - f) * edge + f * c[axis];
      if (shaperVertical)
        shading.push_back({{at, -1.0f}, {at, 1.0f}});
      else
        shading.push_back({{lower[0], at}, {upper[0], at}});
    }
  // The shading goes first so that the axis line and crosshair are drawn over it.
  DrawStippled(shading);
  DrawAxisLine(viewport);
}

void QTV_GeometricShaper::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Deformer::OnDraw(viewport, x, y);
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  // The guides read the shape and the view-space reference point that a press sets up, so they are
  // drawn only while a deformation is under way.
  if (!tools || !tools->IsDeforming()) return;
  switch (shape) {
    case kSphere: DrawSphereGuide(viewport); break;
    case kBox: DrawBoxGuide(viewport); break;
    case kCylinder: DrawCylinderGuide(viewport); break;
    case kPlane: DrawPlaneGuide(viewport); break;
    case kParaboloid:
      if (shaperDepth)
        DrawSphereGuide(viewport);
      else
        DrawAxisLine(viewport);
      break;
    default: break;
  }
}
