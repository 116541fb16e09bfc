// The tool base: mouse bookkeeping, direction locks, fine control, the drag
// routines and the accelerated pixel-to-degree curve, cursor and activation.
#include "framework/QTV_Tools.h"

#include <algorithm>
#include <cmath>

#include "graphics/QTV_GL_Textures.h"
#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "platform/QTV_Tablet.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

// Follows a mouse gesture from press to release and turns drags into amounts, offsets and
// rotations for derived tools. OnMouse records the press point, keys, time and fine-control
// factor; OnMotion updates the current point and the longest drag; the drag routines take their
// distances from the caller and apply the factor left by the press. Brush adjustment can use up an
// event, which OnMouse and OnMotion report as false. The statics are shared by all tools, so
// OnActivate compares its symmetry bit with the one OnDeactivate stored, and the old tool must be
// deactivated before the new one is activated.
bool QTV_Tool::adjustStart = false;
float QTV_Tool::adjustStartValue = 0.0f;
float QTV_Tool::largestDragDistance = 0.0f;
// Starts false, so the first tool activated with the symmetry bit set causes a redraw; the default
// flags leave that bit clear.
bool QTV_Tool::previousSymmetryBit = false;

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
constexpr double kPi = 3.1415926535898;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float CurrentPressure() { return Clamp01(QTV_GetTabletPressure()); }

// Degrees to radians in double precision, stored as float.
float ToRadians(float degrees) { return static_cast<float>(static_cast<double>(degrees) / 180.0 * kPi); }

QTV_ViewportInfo ViewportInfo(QTV_Viewport* viewport) {
  QTV_ViewportInfo info;
  QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info);
  return info;
}

// The engine stopwatch's seconds; 0 without an engine.
float EngineSeconds() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->readyTimer.GetSeconds() : 0.0f;
}

// Rotation about the vertical axis, row by row (row vectors).
void RotationY(float angle, float* m) {
  const float c = std::cos(angle), s = std::sin(angle);
  SetIdentityMatrix(m);
  // With row vectors the first row is the image of the x axis: a quarter turn takes (1, 0, 0) to
  // (0, 0, -1).
  m[0] = c;
  m[2] = -s;
  m[8] = s;
  m[10] = c;
}

// Rotation about the horizontal axis, row by row.
void RotationX(float angle, float* m) {
  const float c = std::cos(angle), s = std::sin(angle);
  SetIdentityMatrix(m);
  m[5] = c;
  m[6] = -s;
  m[9] = s;
  m[10] = c;
}
}  // namespace

// ---------------------------------------------------------------------------
// The pixel-to-degree curve: slow for the first pixels, faster further out.
// Each stage takes what it can of the remaining distance.

float QTV_MapPixelsToDegrees(float pixels) {
  // Distances under half a pixel become 0 and give no rotation; -2.5 becomes -3. The sign is split
  // off and restored at the end, so both drag directions follow the same curve.
  const double q = std::round(static_cast<double>(pixels));  // halves away from zero
  const double sign = q < 0.0 ? -1.0 : 1.0;
  double remaining = std::fabs(q);
  double degrees = 0.0;
  struct Stage {
    double pixels;  // the stage's length; 0 for the open last stage
    double perPixel;
  };
  // Read on each call, so pressing Alt during a drag changes the curve for the whole distance
  // passed in: 60 pixels map to 26 degrees on the coarse curve but to 0.6 on the fine one.
  const bool fine = QTV_OS::IsAltPressed();
  // The coarse stages end at 158 pixels and 100 degrees (1 + 49 + 50), the fine ones at 290 pixels
  // and 20 degrees (1 + 19). For 60 coarse pixels, 10 give 1 degree and the other 50 give 25.
  const Stage coarseStages[] = {{10.0, 0.1}, {98.0, 0.5}, {50.0, 1.0}};
  const Stage fineStages[] = {{100.0, 0.01}, {190.0, 0.1}};
  const Stage* stages = fine ? fineStages : coarseStages;
  const int stageCount = fine ? 2 : 3;
  // The remainder is a whole number here, so the epsilon test simply asks whether any pixel is
  // left.
  for (int i = 0; i < stageCount && remaining >= kEpsilon; ++i) {
    const double taken = std::min(remaining, stages[i].pixels);
    degrees += taken * stages[i].perPixel;
    remaining -= taken;
  }
  // Past the stages the coarse curve moves in steps of 5 degrees: 160 pixels leave 2, which round
  // to no step and give 100, while 161 leave 3 and give 105. The fine curve goes on evenly at 0.2
  // per pixel, so 300 pixels give 22.
  if (remaining >= kEpsilon) {
    if (fine)
      degrees += std::round(remaining) * 0.2;
    else
      degrees += std::round(remaining / 5.0) * 5.0;
  }
  return static_cast<float>(sign * degrees);
}

// ---------------------------------------------------------------------------
// Construction

QTV_Tool::QTV_Tool() : rows(new QTV_List<QTV_Parameter*>) { SetName("New Tool"); }

QTV_Tool::~QTV_Tool() {
  ClearParameters();
  delete rows;
  rows = nullptr;
}

const char* QTV_Tool::DepthLabel() { return QTV_UITextTable::GetText(99); }

const char* QTV_Tool::DepthHelp() { return QTV_UITextTable::GetText(100); }

// The factor is fixed at the press, so Alt pressed or released later does not change it, unlike
// the curve in QTV_MapPixelsToDegrees. With Alt held at the press, 0.5 becomes 0.05.
float QTV_Tool::ApplyFineControl(float x) { return AllowsFineControl() && fineControlActive ? x * fineFactor : x; }

// ---------------------------------------------------------------------------
// Directions

void QTV_Tool::ConstrainMouseToDirections(float& x, float& y) {
  // Changes the caller's x and y in place. A held axis takes the press coordinate, so its drag
  // distance from the press is 0.
  if (UsesDirectionLocks() && ConstrainsPointerToDirections()) {
    // Depth uses a single drag axis and takes precedence over the two planar switches, which are
    // not consulted while it is on.
    if (SupportsDepthDirection() && IsDepthOn()) {
      if (DepthFollowsHorizontalDrag())
        y = pressY;
      else
        x = pressX;
    } else {
      if (!IsHorizontalOn()) x = pressX;
      if (!IsVerticalOn()) y = pressY;
    }
  }
  currentX = x;
  currentY = y;
}

bool QTV_Tool::IsDirectionAddress(const void* address) {
  // Rows without a value pass null here through OnParameterChanged; the first test stops null from
  // matching a flag getter that returns null.
  return address && (address == HorizontalFlag() || address == VerticalFlag() || address == DepthFlag());
}

void QTV_Tool::OnDirectionChanged(void* address) {
  if (!IsDirectionAddress(address)) return;
  // Runs after the flag has changed. If the switch just cleared was the last one on, it is set
  // again: with only Horizontal on, clearing it turns it straight back on.
  if (address == HorizontalFlag()) {
    if (!IsVerticalOn() && !IsDepthOn()) SetHorizontalOn(true);
  } else if (address == VerticalFlag()) {
    if (!IsHorizontalOn() && !IsDepthOn()) SetVerticalOn(true);
  } else if (!IsHorizontalOn() && !IsVerticalOn()) {
    SetDepthOn(true);
  }
  // Posted even when no flag had to be restored, because a change of Depth also alters the greying
  // of the other two rows.
  QTV_PostEvent(eEventRebuildToolPage);
}

void QTV_Tool::OnParameterChanged(QTV_Parameter* row) {
  if (row) OnDirectionChanged(row->value);
}

// ---------------------------------------------------------------------------
// Mouse

bool QTV_Tool::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  QTV_TRACE("QTV_Tool::OnMouse", 2);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  currentX = x;
  currentY = y;
  penPressure = 1.0f;
  // Motion records restart on a release as well as on a press, so an override that needs the count
  // of the finished drag must read it before calling this.
  motionSeen = false;
  firstMotion = false;
  motionCount = 0;
  button = buttonCode;
  phase = newPhase;
  movedSinceDraw = false;

  bool result = true;
  if (newPhase == 1) {
    // The release that ends a brush adjustment switches the mode off and is reported as used up.
    if (tools.GetBrushAdjustmentMode() != 0) {
      tools.SetBrushAdjustmentMode(0);
      result = false;
    }
  } else if (newPhase == 0 && tools.GetBrushAdjustmentMode() != 0) {
    // An adjust-mode press: only the start of the adjustment; the pressure stays 1.
    pressX = x;
    pressY = y;
    // Raised before the call so that UpdateBrushAdjustment can tell the start from later motions;
    // OnMotion lowers it before its own call.
    adjustStart = true;
    UpdateBrushAdjustment();
    // Returning here leaves the key record, press time, fine control and longest drag of the last
    // ordinary press as they were.
    return false;
  } else if (newPhase == 0) {
    largestDragDistance = 0.0f;
    RecordPressKeys();
    pressTime = EngineSeconds();
    // Reset on each ordinary press, otherwise the 0.1 from an earlier Alt press would slow this
    // drag too. The test below relies on altAtPress, which RecordPressKeys has just sampled.
    fineControlActive = false;
    fineFactor = 1.0f;
    if (AllowsFineControl() && altAtPress) {
      fineControlActive = true;
      fineFactor = 0.1f;
    }
    pressX = x;
    pressY = y;
  }
  penPressure = CurrentPressure();
  return result;
}

void QTV_Tool::RecordPressKeys() {
  altAtPress = QTV_OS::IsAltPressed();
  shiftAtPress = QTV_OS::IsShiftPressed();
  ctrlAtPress = QTV_OS::IsControlPressed();
}

bool QTV_Tool::OnMotion(QTV_Viewport* viewport, float x, float y) {
  penPressure = CurrentPressure();
  currentX = x;
  currentY = y;
  movedSinceDraw = true;
  // Must be worked out before motionSeen is set; it is then true for just the first motion after a
  // button event.
  firstMotion = !motionSeen;
  motionSeen = true;
  ++motionCount;
  const float dx = x - pressX, dy = y - pressY;
  // Keeps the peak rather than the current distance: a drag out to (0.3, 0.4) and back to the
  // press point leaves 0.5.
  largestDragDistance = std::max(largestDragDistance, std::sqrt(dx * dx + dy * dy));
  adjustStart = false;
  // UpdateBrushAdjustment answers true when it used the motion, the reverse of what this method
  // reports.
  return !UpdateBrushAdjustment();
}

void QTV_Tool::BeforeMouseDown() {
  // AfterMouseUp tests the flag again to release the hold, so the flag must stay unchanged from
  // press to release or the viewports remain held.
  if (HasFlag(kHoldCameras)) QTV_ViewportManagerInterface::Get().SetViewportsHoldStill(true);
}

void QTV_Tool::AfterMouseUp() {
  if (HasFlag(kHoldCameras)) QTV_ViewportManagerInterface::Get().SetViewportsHoldStill(false);
}

// ---------------------------------------------------------------------------
// Drag routines

float QTV_Tool::ComputeDragAmount(QTV_Viewport* viewport, float fromX, float fromY, float toX, float toY, bool scaled,
                                  bool allowNegative) {
  float d = toY - fromY;  // only the vertical part of the drag counts
  if (!allowNegative) d = std::max(0.0f, d);
  // Saturates early: at strength 1 a drag of 0.05 already gives 1, and at strength 0.5 a drag of
  // 0.04 gives 0.4. Neither zoom nor fine control enters.
  dragAmount = Clamp01(GetStrength() * std::fabs(d) * 20.0f);
  // Cleared so that no vertical offset remains from an earlier ComputeDragOffset; the vertical
  // drag itself goes into dragOffsetX.
  dragOffsetY = 0.0f;
  dragOffsetX = ApplyFineControl(scaled ? ViewportInfo(viewport).zoomScale * d : d);
  return dragOffsetX;
}

void QTV_Tool::ComputeDragOffset(QTV_Viewport* viewport, float out[2], float fromX, float fromY, float toX,
                                 float toY) {
  const QTV_ViewportInfo info = ViewportInfo(viewport);
  const float dx = toX - fromX, dy = toY - fromY;
  out[0] = dragOffsetX = ApplyFineControl(info.zoomScale * dx);
  out[1] = dragOffsetY = ApplyFineControl(info.zoomScale * dy * info.aspect);
  // Taken from the raw drag, before zoom, aspect and fine control.
  dragAmount = Clamp01(GetStrength() * std::sqrt(dx * dx + dy * dy) * 20.0f);
}

void QTV_Tool::ComputeDragRotation(QTV_Viewport* viewport, float dx, float dy, float& angleX, float& angleY,
                                   float* matrix) {
  const QTV_ViewportInfo info = ViewportInfo(viewport);
  const float s = GetStrength();
  // Strength scales the distance before the curve, so its effect is not proportional: a drag worth
  // 60 coarse pixels gives 26 degrees at full strength, but 11 rather than 13 at half.
  dx *= s;
  dy *= s;
  // The strength enters twice here: dx and dy are already scaled.
  dragAmount = Clamp01(s * std::sqrt(dx * dx + dy * dy) * 20.0f);
  // Coordinates run from -1 to 1, two units across the viewport, hence the half: with width 1000,
  // dx 0.12 is 60 pixels. For a tool with fine control, Alt held from the press counts twice,
  // through the finer curve and the 0.1 factor, giving 0.06 degrees.
  angleX = ToRadians(ApplyFineControl(QTV_MapPixelsToDegrees(static_cast<float>(info.width) * dx * 0.5f)));
  angleY = ToRadians(ApplyFineControl(QTV_MapPixelsToDegrees(static_cast<float>(info.height) * dy * 0.5f)));
  if (matrix) {
    float ry[16], rx[16];
    RotationY(angleX, ry);
    RotationX(angleY, rx);
    MultiplyMatrices(ry, rx, matrix);
  }
}

void QTV_Tool::ComputeDragRollRotation(QTV_Viewport* viewport, float dx, float& angle, float* matrix) {
  const QTV_ViewportInfo info = ViewportInfo(viewport);
  // Unlike ComputeDragRotation, the roll ignores the strength and leaves dragAmount untouched.
  angle = ToRadians(ApplyFineControl(QTV_MapPixelsToDegrees(static_cast<float>(info.width) * dx * 0.5f)));
  if (matrix) {
    const float c = std::cos(angle), s = std::sin(angle);
    SetIdentityMatrix(matrix);
    matrix[0] = c;
    matrix[1] = -s;
    matrix[4] = s;
    matrix[5] = c;
  }
}

// ---------------------------------------------------------------------------
// Activation, cursor, viewports, hints

void QTV_Tool::OnActivate() {
  // Only a culling manager that runs (the engine's, or one put in place for
  // code without an engine): a stale result is computed anew.
  if (NeedsFinishedCulling()) {
    if (auto* culling = dynamic_cast<QTV_CullingManager*>(QTV_Managers::Find(QTV_Managers::eCulling)))
      culling->StartCullingIfNeeded(false);
  }
  // A redraw is needed only when the bit differs, for instance when a tool with symmetry gives way
  // to one without.
  if (HasFlag(kSymmetry) != previousSymmetryBit) QTV_ViewportManagerInterface::Get().RedrawShownViewports();
}

void QTV_Tool::OnDeactivate() { previousSymmetryBit = HasFlag(kSymmetry); }

bool QTV_Tool::IsAlternateCursorActive() {
  if (!alternateCursorTexture) return false;
  // While a button is down the state remembered for the event counts; otherwise ask the toolkit now.
  return phase == 0 ? QTV_OS::IsAltPressed() : QTV_OS::IsAltKeyDown();
}

QTV_String QTV_Tool::GetCursorName() {
  // The texture needs no null test here, because IsAlternateCursorActive answers false without
  // one.
  if (IsAlternateCursorActive()) return QTV_String(alternateCursorTexture->GetName());
  if (cursorTexture) return QTV_String(cursorTexture->GetName());
  return QTV_String("DEFAULT_ARROW");
}

bool QTV_Tool::IsActiveViewport(QTV_Viewport* viewport) {
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  // During a press only the pressed viewport counts, even if the pointer has moved over another.
  // Otherwise the viewport must be both hovered and current.
  if (QTV_Viewport* pressed = viewports.GetPressedViewport()) return viewport == pressed;
  return viewport == viewports.GetHoveredViewport() && viewport == viewports.GetCurrentViewport();
}

void QTV_Tool::PrintToolHint(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_OS::PrintHint(format, QTV_PRINTF_ARGS);
}

// True is also the answer for an index outside the mesh, so it does not prove that the vertex
// exists.
bool QTV_Tool::IsVertexEnabled(QTV_Mesh* mesh, int32_t vertex) {
  // A vertex the mesh does not have has no flags to test.
  if (!mesh || vertex < 0 || vertex >= mesh->GetVertexCount()) return true;
  return !mesh->GetFlagsContainer().IsVertexFlagSet(vertex, eVertexFlag_Hidden | eVertexFlag_Locked);
}
