// The object transform tools: press (lock refusal, start values, undo steps,
// click selection), the start gate, move, rotate and scale drags, the release,
// the box drawing, the reset buttons and the manual rotation.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/QTV_Math.h"
#include "base/QTV_Random.h"
#include "base/QTV_Timer.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "navigation/QTV_NavigationShared.h"
#include "navigation/QTV_NavigationTools.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

using namespace QTV_Navigation;

namespace {

constexpr double kPi = 3.1415926535898;
constexpr float kMinimumScale = 0.01f;
constexpr uint32_t kDisabledPolygonOrVertex = 5;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Text beyond 511 characters is cut off. The result is copied into the string, so the local buffer
// does not outlive its use.
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// One stopwatch for the three tools, restarted at each accepted mouse event.
QTV_Timer& Stopwatch() {
  static QTV_Timer timer;
  return timer;
}

// The objects a drag works on: not completely locked, with selected vertices.
template <class F>
int32_t ForAffectedObjects(F&& f) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return 0;
  int32_t n = 0;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    // Objects without a mesh are neither passed on nor counted, so f may use GetMesh(),
    // TransformOf and BoxCentre without a test of its own.
    if (!object->GetMesh()) continue;
    f(object);
    ++n;
  }
  // Callers divide by this count and take 0 to mean that there is nothing to work on, so it has to
  // match the number of calls to f.
  return n;
}

QTV_TransformMeshContainer& TransformOf(QTV_Object* object) { return object->GetMesh()->GetTransformContainer(); }

// The centre is in the mesh's own space, since OnDraw puts the same bounds through the forward
// matrix. Callers therefore add the object's position. A box from -1 to 3 has its centre at 1.
void BoxCentre(QTV_Object* object, float centre[3]) {
  const QTV_MeshBounds& bounds = object->GetMesh()->GetBounds();
  for (int k = 0; k < 3; ++k) centre[k] = (bounds.minimum[k] + bounds.maximum[k]) * 0.5f;
}

void NotifyShape(QTV_Object* object, bool normals) {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(object, true, true, normals);
}

// Null when the registered tool manager is of another class, which is why callers test the result.
QTV_ToolManager* ToolManager() { return dynamic_cast<QTV_ToolManager*>(&QTV_ToolManagerInterface::Get()); }

// Called from inside the object loop, so BeforeTransform runs once for the whole batch, ahead of
// the first change, and not at all when no object is affected. Three objects give one call.
void BeforeTransformOnce(bool& started) {
  if (started) return;
  started = true;
  if (QTV_ToolManager* tools = ToolManager()) tools->BeforeTransform();
}

void RedrawAllViewports() {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->OnAllViewportsChanged();
}

float ToDegrees(float radians) { return static_cast<float>(radians * 180.0 / kPi); }

// The click selection of a press on an object's polygon.
void SelectClickedObject(QTV_Object* object, int32_t polygon, bool shift, bool alt) {
  QTV_SelectionManagerInterface& selection = QTV_SelectionManagerInterface::Get();
  // A plain click replaces the selection, while Shift or Alt keeps what is there. This happens
  // before the polygon is checked, so a click on a disabled polygon still clears the old
  // selection.
  if (!shift && !alt) selection.ClearAllHotSelections(false);
  QTV_Mesh* mesh = object->GetMesh();
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  if (flags.IsPolygonFlagSet(polygon, kDisabledPolygonOrVertex)) return;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  float v = 1.0f;
  // Alt works as a toggle on the whole object: with 8 visible vertices and 8 selected it
  // deselects, with 7 selected it completes the selection.
  if (alt && hot.GetSelectedVertexCount() >= mesh->GetLookupsContainer().GetVisibleVertexCount()) v = 0.0f;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  const int32_t mode = engine ? engine->selectionMode : 0;
  // Both loops run over the whole mesh, as the clicked polygon merely names the object. Another
  // selection mode writes nothing, but the notifications below are still sent.
  if (mode == 0) {
    for (int32_t i = 0; i < mesh->GetVertexCount(); ++i)
      if (!flags.IsVertexFlagSet(i, kDisabledPolygonOrVertex)) hot.SetVertexSelectionWelded(i, v);
  } else if (mode == 1) {
    for (int32_t i = 0; i < mesh->GetPolygonCount(); ++i)
      if (!flags.IsPolygonFlagSet(i, kDisabledPolygonOrVertex)) hot.SetPolygonSelection(i, v);
  }
  selection.OnSelectionsChanged(false, true);
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->EndTemporaryHotSelection();
}

}  // namespace

// ---------------------------------------------------------------------------
// Transform base

QTV_Transform::QTV_Transform() { SetFlag(kDragsAnyViewport, true); }

// The first call for an object since the press fixes its values, so drags must call this before
// they write to the transform. The returned reference stays valid while further objects are added,
// because std::map does not move its entries.
const QTV_Transform::StartValues& QTV_Transform::StartOf(QTV_Object* object) {
  auto found = startValues_.find(object->GetID());
  if (found != startValues_.end()) return found->second;
  StartValues& values = startValues_[object->GetID()];
  const QTV_TransformMeshContainer& t = TransformOf(object);
  std::memcpy(values.rotation, t.rotation, sizeof(values.rotation));
  std::memcpy(values.scale, t.scale, sizeof(values.scale));
  std::memcpy(values.position, t.translation, sizeof(values.position));
  return values;
}

bool QTV_Transform::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  // The start gate in OnMotion measures its half second from here.
  Stopwatch().Start();
  if (newPhase == 1) {
    ForAffectedObjects([&](QTV_Object* object) {
      // Brings the matrices up to date before the shape is reported; the overall bounds follow
      // once the last object is done.
      TransformOf(object).UpdateMatrices();
      NotifyShape(object, NeedsNormalsRecalculated());
    });
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->UpdateBoundsAfterEdit();
    RedrawAllViewports();
    // Ends what AfterObjectsChanged raised during the drag.
    SetCameraMotion(false);
    return true;
  }
  if (newPhase != 0) return true;
  if (!viewport || RefuseLockedViewport(viewport)) return false;

  // Without this, StartOf would keep returning the entries of the previous drag. After a move from
  // 0 to 5, a new drag of 1 would put the object at 1 instead of 6.
  startValues_.clear();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      // Recorded before the click below can change which objects are affected. An object that is
      // missing here gets its entry from StartOf at its first motion.
      if (object->GetMesh()) StartOf(object);
    }
  if (QTV_ToolManager* tools = ToolManager()) tools->BeforeTransform();
  // Must come before SelectClickedObject, so that the undo step holds the selection as it was
  // before the click.
  QTV_SelectionManagerInterface::Get().RecordSelectionUndo("NO_UNDO_MESSAGE");

  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return true;
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  // A press beside the objects is still accepted: the drag then works on the existing selection.
  if (!viewports->PickSurfacePoint(viewport, x, y, &mesh, &polygon)) return true;
  if (!mesh) return false;
  QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
  if (!object) return true;
  SelectClickedObject(object, polygon, shiftAtPress, altAtPress);
  return true;
}

bool QTV_Transform::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Tool::OnMotion(viewport, x, y) || !viewport) return false;
  // At least 1, so that a viewport without a width does not cause a division by zero.
  const float width = static_cast<float>(std::max(viewport->ScreenWidth, 1));
  // Distances are fractions of the viewport, so at a width of 1000 the 10 pixels are 0.01. The
  // largest distance counts, so the gate stays open when the pointer comes back. Since drags are
  // measured from the press, the first accepted motion applies the full distance at once.
  return largestDragDistance >= 10.0f / width || Stopwatch().GetSeconds() >= 0.5f;
}

void QTV_Transform::AfterObjectsChanged() {
  SetCameraMotion(true);
  RedrawAllViewports();
}

void QTV_Transform::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  // The box and the guides belong to a running drag and are not drawn outside it.
  if (phase != 0 || !viewport) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(viewport->ProjectionMatrix);
  // For a move in depth, some draws shift the box slightly at random: i = 0 at a width of 1000
  // gives -0.5 / 1000 = -0.0005. The shift sits on the pushed projection matrix, so it is gone
  // after the pop.
  if (dynamic_cast<QTV_MoveTransform*>(this) && IsDepthOn() && QTV_RandomInt(2) != 0) {
    const float i = static_cast<float>(QTV_RandomInt(3)), j = static_cast<float>(QTV_RandomInt(3));
    glTranslatef((i - 1.0f) * 0.5f / static_cast<float>(std::max(viewport->ScreenWidth, 1)),
                 (j - 1.0f) * 0.5f / static_cast<float>(std::max(viewport->ScreenHeight, 1)), 0.0f);
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(viewport->ModelViewMatrix);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ForAffectedObjects([&](QTV_Object* object) {
    const QTV_MeshBounds& b = object->GetMesh()->GetBounds();
    glPushMatrix();
    // The bounds are in the mesh's own space, and this matrix places the box where the object is
    // now, including the current drag.
    glMultMatrixf(TransformOf(object).forward);
    // A black line of width 3 goes first and a white one of width 1 on top, so the box shows
    // against light and dark surfaces alike. The order matters: reversed, the black would cover
    // the white.
    for (int pass = 0; pass < 2; ++pass) {
      const float shade = pass == 0 ? 0.0f : 1.0f;
      glColor4f(shade, shade, shade, 0.5f);
      glLineWidth(pass == 0 ? 3.0f : 1.0f);
      for (int level = 0; level < 2; ++level) {
        const float z = level == 0 ? b.minimum[2] : b.maximum[2];
        glBegin(GL_LINE_LOOP);
        glVertex3f(b.minimum[0], b.minimum[1], z);
        glVertex3f(b.maximum[0], b.minimum[1], z);
        glVertex3f(b.maximum[0], b.maximum[1], z);
        glVertex3f(b.minimum[0], b.maximum[1], z);
        glEnd();
      }
      glBegin(GL_LINES);
      for (int c = 0; c < 4; ++c) {
        // Corners run round the box in the order of the loops above: c = 0 to 3 gives (min, min),
        // (max, min), (max, max), (min, max). With both loops this makes the 12 edges.
        const float cx = (c == 1 || c == 2) ? b.maximum[0] : b.minimum[0];
        const float cy = c >= 2 ? b.maximum[1] : b.minimum[1];
        glVertex3f(cx, cy, b.minimum[2]);
        glVertex3f(cx, cy, b.maximum[2]);
      }
      glEnd();
    }
    glPopMatrix();
  });
  glDisable(GL_BLEND);
  // Each pop acts on the stack of the current matrix mode, so the model-view matrix is popped
  // first, then the mode is switched for the projection. Leaving out a switch would unbalance both
  // stacks.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  if (IsDepthOn())
    DrawAdjustRings(viewport, x, y);
  else
    DrawDirectionGuides(viewport, x, y);
}

void QTV_Transform::AddToolParameters() {
  // The numbers 1 to 3 come back through event.GetID() and choose the value in ResetTransforms, so
  // they have to agree with the tests there.
  AddVectorParameter(Text(623), Text(624), Text(620), Text(624), &OnResetEvent, 1, Text(621), Text(624),
                     &OnResetEvent, 2, Text(622), Text(624), &OnResetEvent, 3);
}

bool QTV_Transform::OnResetEvent(QTVEvent& event) {
  // Asks for the base type, so the one handler serves the move, rotate and scale tools.
  auto* tool = RowOwner<QTV_Transform>(event);
  return tool && tool->ResetTransforms(event.GetID());
}

bool QTV_Transform::ResetTransforms(int32_t which) {
  bool started = false;
  const int32_t n = ForAffectedObjects([&](QTV_Object* object) {
    BeforeTransformOnce(started);
    QTV_TransformMeshContainer& t = TransformOf(object);
    if (which == 1) std::fill(t.translation, t.translation + 3, 0.0f);
    if (which == 2) SetIdentityMatrix(t.rotation);
    if (which == 3) std::fill(t.scale, t.scale + 3, 1.0f);
    // The forward matrix that OnDraw uses is derived from these values, so it is rebuilt after
    // they change and before the shape is reported.
    t.UpdateMatrices();
    // Normals are requested outright instead of through NeedsNormalsRecalculated, because the move
    // and scale tools answer false there and yet offer the rotation reset.
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(object, true, true, true);
  });
  if (n > 0) {
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->UpdateBoundsAfterEdit();
    SetCameraMotion(true);
  } else {
    // With nothing affected the user gets a warning, but the event still counts as handled.
    QTV_OS::PrintWarningNoRepeat("%s", Text(1540));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Move

QTV_MoveTransform::QTV_MoveTransform() {
  QTV_InitCatalogueTool(this, 625, "Transform-Move");
  QTV_SetCatalogueToolCursor(this, "Transform-Move");
}

bool QTV_MoveTransform::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Transform::OnMotion(viewport, x, y)) return false;
  float drag[2];
  ComputeDragOffset(viewport, drag, pressX, pressY, x, y);
  const float strength = GetStrength();
  float offset[3] = {0.0f, 0.0f, 0.0f};
  // In depth mode the vertical drag becomes the depth offset and the planar directions stay at
  // zero.
  if (IsDepthOn()) {
    offset[2] = drag[1] * strength;
  } else {
    if (IsHorizontalOn()) offset[0] = drag[0] * strength;
    if (IsVerticalOn()) offset[1] = drag[1] * strength;
  }
  float world[3];
  // Turns the offset from view axes to world axes. The translation is left out because this is a
  // direction, not a point.
  RowTimesMatrix3(offset, viewport->InverseRotationMatrix, world);
  QTV_Object* only = nullptr;
  const int32_t n = ForAffectedObjects([&](QTV_Object* object) {
    const StartValues& start = StartOf(object);
    QTV_TransformMeshContainer& t = TransformOf(object);
    // Start value plus the whole drag: from 2.0 with an offset of 0.3 the result is 2.3, however
    // many motions led there.
    for (int k = 0; k < 3; ++k) t.translation[k] = start.position[k] + world[k];
    t.UpdateMatrices();
    NotifyShape(object, NeedsNormalsRecalculated());
    only = object;
  });
  if (n > 0) {
    std::string hint = Format("[b]%s[/b] = {%.4f, %.4f, %.4f}", Text(656), world[0], world[1], world[2]);
    if (n == 1) {
      // only is set on each pass, so with n == 1 it is the one affected object.
      const float* p = TransformOf(only).translation;
      hint += Format("\n[b]%s[/b] - {%.4f, %.4f, %.4f}", Text(1566), p[0], p[1], p[2]);
    }
    // Passed through "%s" so that a percent sign in the texts is not read as a format.
    QTV_OS::PrintHint("%s", hint.c_str());
    AfterObjectsChanged();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Rotate

QTV_RotateTransform::QTV_RotateTransform() {
  QTV_InitCatalogueTool(this, 652, "Transform-Rotate");
  QTV_SetCatalogueToolCursor(this, "Transform-Rotate");
}

const char* QTV_RotateTransform::DepthLabel() { return Text(148); }

const char* QTV_RotateTransform::DepthHelp() { return Text(149); }

bool QTV_RotateTransform::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Transform::OnMotion(viewport, x, y)) return false;
  if (button != 0) return true;
  // angles feeds the hint alone; the turn itself is in m.
  float m[16], angles[3] = {0.0f, 0.0f, 0.0f};
  if (IsDepthOn()) {
    ComputeDragTilt(viewport, x - pressX, angles[2], m);
  } else {
    float a = 0.0f, b = 0.0f;
    ComputeDragRotation(viewport, x - pressX, y - pressY, a, b, m);
    angles[0] = IsHorizontalOn() ? a : 0.0f;
    angles[1] = IsVerticalOn() ? b : 0.0f;
  }
  // The pivot: the mean of the affected objects' centres at their start positions.
  float pivot[3] = {0.0f, 0.0f, 0.0f};
  const int32_t n = ForAffectedObjects([&](QTV_Object* object) {
    float c[3];
    BoxCentre(object, c);
    const StartValues& start = StartOf(object);
    // Taken from the start positions, because the loop below rewrites the translations and a pivot
    // built from those would drift during the drag.
    for (int k = 0; k < 3; ++k) pivot[k] += c[k] + start.position[k];
  });
  // Leaves before the division by n.
  if (n == 0) return true;
  for (float& p : pivot) p /= static_cast<float>(n);
  float vm[16], vmvt[16];
  // The turn m is about the view's axes. The product goes from world to view, turns there and goes
  // back, so that it can be applied to a world rotation.
  MultiplyMatrices(viewport->RotationMatrix, m, vm);
  MultiplyMatrices(vm, viewport->InverseRotationMatrix, vmvt);
  ForAffectedObjects([&](QTV_Object* object) {
    const StartValues& start = StartOf(object);
    QTV_TransformMeshContainer& t = TransformOf(object);
    MultiplyMatrices(start.rotation, vmvt, t.rotation);
    // For a single object the pivot is its own centre, so its position needs no change.
    if (n > 1) {
      float c[3], p[3], turned[3];
      BoxCentre(object, c);
      for (int k = 0; k < 3; ++k) p[k] = start.position[k] - pivot[k] + c[k];
      ProjectPoint(m, p, turned);
      for (int k = 0; k < 3; ++k) t.translation[k] = turned[k] - c[k] + pivot[k];
    }
    t.UpdateMatrices();
    NotifyShape(object, NeedsNormalsRecalculated());
  });
  QTV_OS::PrintHint("[b]%s[/b] = {%.2f, %.2f, %.2f}", Text(671), ToDegrees(angles[0]), ToDegrees(angles[1]),
                    ToDegrees(angles[2]));
  AfterObjectsChanged();
  return true;
}

void QTV_RotateTransform::AddToolParameters() {
  // Puts the reset buttons of the base ahead of the manual rotation rows.
  QTV_Transform::AddToolParameters();
  AddSeparator("Manual Rotate");
  AddFloatParameter("Angle", "Angle", &Angle, -360.0f, 360.0f);
  AddVectorParameter("", "", Text(91), Text(92), &OnManualRotateEvent, 0, Text(97), Text(98), &OnManualRotateEvent, 1,
                     Text(148), Text(149), &OnManualRotateEvent, 2);
}

bool QTV_RotateTransform::RotateSelectedObjects(int32_t axis) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = viewports ? viewports->GetCurrentViewport() : nullptr;
  if (!viewport || axis < 0 || axis > 2) return false;
  float r[16], vtr[16], turn[16];
  QTV_NavigationRotation(axis, QTV_DegreesToRadians(Angle), r);
  MultiplyMatrices(viewport->InverseRotationMatrix, r, vtr);
  MultiplyMatrices(vtr, viewport->RotationMatrix, turn);
  bool started = false;
  const int32_t n = ForAffectedObjects([&](QTV_Object* object) {
    BeforeTransformOnce(started);
    QTV_TransformMeshContainer& t = TransformOf(object);
    float present[16];
    // A copy is needed because t.rotation is also the output of the multiplication. Starting from
    // the present rotation means that repeated calls add up, unlike the motions of a drag.
    std::memcpy(present, t.rotation, sizeof(present));
    MultiplyMatrices(present, turn, t.rotation);
    t.UpdateMatrices();
    NotifyShape(object, NeedsNormalsRecalculated());
  });
  if (n > 0)
    viewports->OnAllViewportsChanged();
  else
    QTV_OS::PrintWarningNoRepeat("%s", Text(1540));
  return true;
}

bool QTV_RotateTransform::OnManualRotateEvent(QTVEvent& event) {
  auto* tool = RowOwner<QTV_RotateTransform>(event);
  return tool && tool->RotateSelectedObjects(event.GetID());
}

// ---------------------------------------------------------------------------
// Scale

QTV_ScaleTransform::QTV_ScaleTransform() {
  QTV_InitCatalogueTool(this, 633, "Transform-Scale");
  QTV_SetCatalogueToolCursor(this, "Transform-Scale");
  // Depth does not exclude the planar directions in this tool, so with the others on as well the
  // object scales evenly along three axes.
  depthOn = true;
}

bool QTV_ScaleTransform::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Transform::OnMotion(viewport, x, y)) return false;
  const float strength = GetStrength();
  // The horizontal drag counts only when horizontal is the sole direction; otherwise the vertical
  // drag sets the factor for each direction that is on.
  const float d = (IsVerticalOn() || IsDepthOn()) ? strength * (y - pressY) : strength * (x - pressX);
  // No drag gives 1. Without fine control, 0.25 gives 1.25, while -1.5 would give -0.5 and is held
  // at 0.01, so an object can neither vanish nor turn inside out.
  const float f = std::max(ApplyFineControl(d) + 1.0f, kMinimumScale);
  const float s[3] = {IsHorizontalOn() ? f : 1.0f, IsVerticalOn() ? f : 1.0f, IsDepthOn() ? f : 1.0f};
  float mean[3] = {0.0f, 0.0f, 0.0f};
  const int32_t n = ForAffectedObjects([&](QTV_Object* object) {
    const StartValues& start = StartOf(object);
    for (int k = 0; k < 3; ++k) mean[k] += start.position[k];
  });
  if (n == 0) return true;
  for (float& m : mean) m /= static_cast<float>(n);
  QTV_Object* only = nullptr;
  ForAffectedObjects([&](QTV_Object* object) {
    const StartValues& start = StartOf(object);
    QTV_TransformMeshContainer& t = TransformOf(object);
    for (int k = 0; k < 3; ++k) {
      t.scale[k] = start.scale[k] * s[k];
      // Several objects spread or close up around the mean of their start positions: at 2 and 6
      // with factor 1.5 the mean is 4 and they go to 1 and 7. A direction with factor 1 keeps its
      // position.
      if (n > 1) t.translation[k] = (start.position[k] - mean[k]) * s[k] + mean[k];
    }
    t.UpdateMatrices();
    NotifyShape(object, NeedsNormalsRecalculated());
    only = object;
  });
  // The factors are shown as percentages, so 1.25 reads 125.00.
  std::string hint = Format("[b]%s[/b] = {%.2f, %.2f, %.2f}", Text(460), s[0] * 100.0f, s[1] * 100.0f,
                                      s[2] * 100.0f);
  if (n == 1) {
    const float* sc = TransformOf(only).scale;
    hint += Format("\n[b]%s[/b] - {%.4f, %.4f, %.4f}", Text(1567), sc[0], sc[1], sc[2]);
  }
  QTV_OS::PrintHint("%s", hint.c_str());
  AfterObjectsChanged();
  return true;
}
