// The view tools: the navigator base with its locked-viewport refusal,
// camera-undo step and Auto-Center, the pan tool and the rotate tool.
#include "navigation/QTV_NavigationTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolCatalogue.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "navigation/QTV_NavigationShared.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_SurfacePointPicking.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

// The two points mean something only while valid is true. A press that finds a surface point fills
// them, and OnMotion reads them on the following motions.
QTV_Navigator::AutoCenterState QTV_Navigator::autoCenterState;

namespace {
constexpr double kPi = 3.1415926535898;
constexpr int kLockedText = 1461;
}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

float QTV_DegreesToRadians(float degrees) {
  // The division is done in float and the product with pi in double: 45 / 180 = 0.25, which gives
  // 0.7853982.
  return static_cast<float>(static_cast<double>(degrees / 180.0f) * kPi);
}

void QTV_NavigationRotation(int32_t axis, float radians, float out[16]) {
  SetIdentityMatrix(out);
  const float c = std::cos(radians), s = std::sin(radians);
  int a = 0, b = 0;
  switch (axis) {
    case 0: a = 0, b = 2; break;  // (c, 0, -s), (s, 0, c)
    case 1: a = 1, b = 2; break;  // (c, -s) in rows 1 and 2
    case 2: a = 0, b = 1; break;
    default: return;
  }
  // a and b are the two rows and columns that turn; the rest stays identity. For axis 2 and 90
  // degrees the first row becomes (0, -1, 0), so the row vector (1, 0, 0) turns into (0, -1, 0).
  out[4 * a + a] = c;
  out[4 * a + b] = -s;
  out[4 * b + a] = s;
  out[4 * b + b] = c;
}

namespace QTV_Navigation {

// Null also answers false, so a false result does not prove that there is a viewport; the presses
// test for null before they call this.
bool RefuseLockedViewport(QTV_Viewport* viewport) {
  if (!viewport || !viewport->IsViewLocked()) return false;
  auto* notice = new QTVEvent();
  notice->InitWithCallback(nullptr, static_cast<int32_t>(viewport->GetID()), eEventViewportNotice);
  notice->intValue = static_cast<int32_t>(viewport->GetID());
  QTV_PostEventObject(notice);
  // The table text is itself the format, so it has to keep its single string placeholder for the
  // viewport's name.
  QTV_OS::PrintWarning(QTV_UITextTable::GetText(kLockedText), viewport->GetName().c_str());
  return true;
}

// There is no division by w, so the result holds for matrices whose last column is (0, 0, 0, 1).
// out must not be the same array as p, because out[0] is written before p[0] is read for the next
// component.
void ProjectPoint(const float m[16], const float p[3], float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

void RowTimesMatrix3(const float v[3], const float m[16], float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
}

void SetCameraMotion(bool on) {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->navigating = on;
}

void UnlinkAndStopAutoView(QTV_Viewport* viewport) {
  viewport->SetAutoView(false);
  viewport->CopyViewportIndex = -1;
}

// Projects the look-at point, swaps its screen x and y for the wanted ones and projects back. A
// point at (0.5, 0.5, 0.3) sent to (0.7, 0.5) goes through (0.7, 0.5, 0.3), so the camera shifts
// sideways without changing depth.
void LookAtScreenPoint(QTV_Viewport* viewport, float sx, float sy) {
  float look[3], screen[3], point[3];
  viewport->CopyLookAt(look);
  ProjectPoint(viewport->ViewProjectionMatrix, look, screen);
  const float target[3] = {sx, sy, screen[2]};
  ProjectPoint(viewport->InverseViewProjectionMatrix, target, point);
  viewport->MoveLookAt(point);
}

float EngineSeconds() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->readyTimer.GetSeconds() : 0.0f;
}

}  // namespace QTV_Navigation

using namespace QTV_Navigation;

// ---------------------------------------------------------------------------
// Navigator

QTV_Navigator::QTV_Navigator() {
  SetFlag(kHoldCameras, false);
  SetFlag(kSymmetry, true);
  SetFlag(kDragsAnyViewport, true);
}

// SupportsAutoCenter is virtual: the pan tool answers false, so its presses skip the surface pick
// and go straight to FocusOnSelectionDepth.
bool QTV_Navigator::IsAutoCenterOn() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return SupportsAutoCenter() && engine && engine->autoCenter != 0;
}

// Phase 0 is the press and 1 the release; other phases just drop the glide. Derived tools call
// this first and stop when it answers false, so their own press values are stored only for an
// accepted event.
bool QTV_Navigator::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  AutoCenterState& state = autoCenterState;
  if (newPhase == 1) {
    // The silent test is used here, so a locked viewport is warned about at the press and not
    // again at the release.
    if (viewport && viewport->IsViewLocked()) return false;
    QTV_PostEvent(eEventRefreshAndRecentreCurrentViewport);
    state.valid = false;
    return true;
  }
  if (newPhase != 0) {
    state.valid = false;
    return true;
  }
  if (!viewport || RefuseLockedViewport(viewport)) return false;
  if (viewport->MayRecentre()) viewport->ReleaseCamera();
  if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->StopViewDependentWork();
  if (QTV_NavigationManager* navigation = QTV_GetNavigationManager()) navigation->BeginNavigation(viewport);
  // Cleared before the pick, so a press that finds no usable surface point ends in the
  // FocusOnSelectionDepth fallback instead of gliding to the previous target.
  state.valid = false;
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (IsAutoCenterOn() && viewports) {
    SetCameraMotion(false);
    QTV_Mesh* mesh = nullptr;
    int32_t polygon = -1;
    float hit[3] = {0.0f, 0.0f, 0.0f};
    if (viewports->PickSurfacePoint(viewport, x, y, false, nullptr, &mesh, &polygon, hit)) {
      if (!mesh) return false;
      int32_t vertexA = -1, vertexB = -1;
      float pointA[3], pointB[3];
      GetClosestEdgeOrVertexFromViewport(mesh, viewport, polygon, x, y, &vertexA, &vertexB, pointA, pointB, true,
                                         false);
      // The nearest vertex only decides whether the glide may start; the target comes from hit,
      // the picked point itself.
      if (vertexA >= 0 && vertexA < mesh->GetVertexCount()) {
        float look[3], screen[3], pivot[3];
        viewport->CopyLookAt(look);
        ProjectPoint(viewport->ViewProjectionMatrix, look, screen);
        // Keeps the look-at point's screen x and y but takes the depth of the hit: (0.5, 0.5, 0.2)
        // with a hit at depth 0.6 becomes (0.5, 0.5, 0.6) before it goes back to world space.
        screen[2] = hit[2];
        ProjectPoint(viewport->InverseViewProjectionMatrix, screen, pivot);
        viewport->MoveLookAt(pivot);
        ProjectPoint(viewport->InverseViewProjectionMatrix, hit, state.target);
        // Read back after the move, so the glide starts from where the camera now looks and the
        // first motion causes no jump.
        viewport->CopyLookAt(state.glideStart);
        state.valid = true;
      }
    }
  }
  if (!state.valid && viewports) viewports->FocusOnSelectionDepth();
  return true;
}

bool QTV_Navigator::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Tool::OnMotion(viewport, x, y) || !viewport || viewport->IsViewLocked()) return false;
  if (ChangesViewWhileDragging()) SetCameraMotion(true);
  // Added on top of the real distance so that the glide advances even when the pointer hardly
  // moves: forty motions add 1.0.
  largestDragDistance += 0.025f;
  AutoCenterState& state = autoCenterState;
  if (IsAutoCenterOn() && state.valid) {
    const float f = std::clamp(ApplyFineControl(largestDragDistance), 0.0f, 1.0f);
    if (!BlocksAutoCenter()) {
      float look[3];
      // Interpolates between two fixed ends, so the result depends on f alone. From 2 to 6 with f
      // = 0.25 it gives 3, and the clamp above keeps it from passing the target.
      for (int k = 0; k < 3; ++k) look[k] = state.glideStart[k] * (1.0f - f) + state.target[k] * f;
      viewport->MoveLookAt(look);
    }
  }
  return true;
}

void QTV_Navigator::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (phase != 0) return;
  if (IsDepthOn())
    DrawHorizontalGuide(viewport, x, y);
  else
    DrawDirectionGuides(viewport, x, y);
}

void QTV_Navigator::OnDeactivate() {
  QTV_Tool::OnDeactivate();
  // OnMotion raises this flag; lowering it here keeps it from outlasting the tool's turn.
  SetCameraMotion(false);
}

// ---------------------------------------------------------------------------
// Pan

QTV_MoveView::QTV_MoveView() {
  QTV_InitCatalogueTool(this, 857, "PanButton");
  QTV_SetCatalogueToolCursor(this, "PanButton");
}

bool QTV_MoveView::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Navigator::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  if (buttonCode == 0) {
    lastPoint[0] = x;
    lastPoint[1] = y;
  }
  return true;
}

bool QTV_MoveView::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Navigator::OnMotion(viewport, x, y)) return false;
  if (button != 0) return true;
  UnlinkAndStopAutoView(viewport);
  float drag[2];
  // Pan works in steps from the last motion, unlike the rotate tool, which measures from the
  // press.
  ComputeDragOffset(viewport, drag, lastPoint[0], lastPoint[1], x, y);
  const float offset[3] = {IsHorizontalOn() ? drag[0] : 0.0f, IsVerticalOn() ? drag[1] : 0.0f, 0.0f};
  float world[3], look[3];
  RowTimesMatrix3(offset, viewport->InverseRotationMatrix, world);
  viewport->CopyLookAt(look);
  // Subtracted because the look-at point must go against the drag for the scene to follow the
  // pointer: a world step of 0.1 takes it from 2.0 to 1.9.
  for (int k = 0; k < 3; ++k) look[k] -= world[k];
  viewport->MoveLookAt(look);
  // Must follow each applied step. With the pointer at 0.50, 0.52 and 0.55 the steps are 0.02 and
  // 0.03; left at the press point, the second would be 0.05 and the scene would run ahead.
  lastPoint[0] = x;
  lastPoint[1] = y;
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    viewports->UpdateLinkedViewports();
    viewports->OnViewportCameraChanged(viewport);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Rotate

QTV_RotateView::QTV_RotateView() {
  QTV_InitCatalogueTool(this, 859, "Rotate_XY_Button");
  QTV_SetCatalogueToolCursor(this, "Rotate_XY_Button");
}

const char* QTV_RotateView::DepthLabel() { return QTV_UITextTable::GetText(148); }

const char* QTV_RotateView::DepthHelp() { return QTV_UITextTable::GetText(149); }

bool QTV_RotateView::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Navigator::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  // The viewport is tested because the base also accepts a release without one.
  if (buttonCode == 0 && viewport) std::memcpy(rotationAtPress, viewport->RotationMatrix, sizeof(rotationAtPress));
  return true;
}

bool QTV_RotateView::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Navigator::OnMotion(viewport, x, y)) return false;
  if (button != 0) return true;
  UnlinkAndStopAutoView(viewport);
  float m[16], rotation[16];
  if (IsDepthOn()) {
    float angle = 0.0f;
    ComputeDragTilt(viewport, x - pressX, angle, m);
  } else {
    float a = 0.0f, b = 0.0f;
    ComputeDragRotation(viewport, x - pressX, y - pressY, a, b, m);
  }
  // The drag is applied to the rotation of the press because x - pressX is already the whole
  // distance. Offsets of 0.1 and then 0.3 turn by 0.3, not by 0.4, and rounding does not build up.
  MultiplyMatrices(rotationAtPress, m, rotation);
  viewport->SetRotationMatrix(rotation);
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    viewports->UpdateLinkedViewports();
    viewports->OnViewportCameraChanged(viewport);
  }
  return true;
}

void QTV_RotateView::AddToolParameters() {
  AddSeparator("Manual Rotate");
  AddFloatParameter("Angle", "Angle", &Angle, -360.0f, 360.0f);
  // The number after each handler is the axis; OnManualRotateEvent reads it back with
  // event.GetID().
  AddVectorParameter("", "", QTV_UITextTable::GetText(91), QTV_UITextTable::GetText(92), &OnManualRotateEvent, 0,
                     QTV_UITextTable::GetText(97), QTV_UITextTable::GetText(98), &OnManualRotateEvent, 1,
                     QTV_UITextTable::GetText(148), QTV_UITextTable::GetText(149), &OnManualRotateEvent, 2);
}

bool QTV_RotateView::RotateCurrentViewport(int32_t axis) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = viewports ? viewports->GetCurrentViewport() : nullptr;
  if (!viewport || viewport->MayRecentre() || axis < 0 || axis > 2) return false;
  float r[16], rotation[16];
  QTV_NavigationRotation(axis, QTV_DegreesToRadians(Angle), r);
  // Saved after the checks and before the rotation is written, so a refused call leaves no undo
  // step and an accepted one can return to the old view.
  if (QTV_NavigationManager* navigation = QTV_GetNavigationManager()) navigation->SaveCameraForUndo(viewport);
  // Builds on the present rotation, so two calls with 45 degrees turn by 90.
  MultiplyMatrices(viewport->RotationMatrix, r, rotation);
  viewport->SetRotationMatrix(rotation);
  QTV_PostEvent(eEventRefreshAndRecentreCurrentViewport);
  viewports->OnViewportCameraChanged(viewport);
  return true;
}

bool QTV_RotateView::OnManualRotateEvent(QTVEvent& event) {
  auto* tool = QTV_Navigation::RowOwner<QTV_RotateView>(event);
  // RowOwner gives null when the row belongs to another type of tool, and the event is then
  // answered with false.
  return tool && tool->RotateCurrentViewport(event.GetID());
}
