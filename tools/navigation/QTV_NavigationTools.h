// The view tools (pan, zoom, rotate the view) and the object transform tools
// (move, rotate, scale objects).
//
// The view tools change one viewport's camera while the user drags in it.
// Their base, QTV_Navigator, refuses a locked viewport, records each drag as
// one camera-undo step of the navigation manager, offers Auto-Center (the
// press picks the surface point under the pointer and the look-at point
// glides to it during the drag) and raises the viewport manager's
// camera-motion flag while views change.
//
// The transform tools change the object transform (rotation, scale,
// position) of every object that holds a selection; a click on an object
// selects it whole first. Every drag is absolute from its press: the values
// of the press are kept and each motion recomputes from them.
//
// Positions are normalised viewport coordinates. Interface thread only.
#pragma once

#include <cstdint>
#include <map>

#include "framework/QTV_Tools.h"

class QTV_Object;
struct QTVEvent;

// Rotations as the view and transform tools build them, row by row for row
// vectors: about the vertical axis (0), the horizontal axis (1) and the
// depth axis (2); any other axis leaves the identity. Degrees are taken to
// radians in double precision.
void QTV_NavigationRotation(int32_t axis, float radians, float out[16]);
float QTV_DegreesToRadians(float degrees);

// The base of the three view tools; the tool manager keeps navigators out of
// the recent tools and of the last real tool.
class QTV_Navigator : public QTV_Tool {
 public:
  QTV_Navigator();
  bool IsNavigator() override { return true; }
  bool AllowsFineControl() override { return true; }

  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void OnDeactivate() override;

  // The Auto-Center glide is not applied during this tool's drag.
  virtual bool BlocksAutoCenter() { return false; }
  // The drag itself changes the view (raises the camera-motion flag).
  virtual bool ChangesViewWhileDragging() { return true; }
  // SupportsAutoCenter and the engine's Auto-Center setting.
  bool IsAutoCenterOn();
  bool SupportsAutoCenter() override { return true; }

  // The Auto-Center state shared by every navigator: the clicked point in
  // world space, the look-at point after the press, and whether this drag set them.
  struct AutoCenterState {
    float target[3] = {0.0f, 0.0f, 0.0f};
    float glideStart[3] = {0.0f, 0.0f, 0.0f};
    bool valid = false;
  };
  static AutoCenterState autoCenterState;
};

class QTV_MoveView : public QTV_Navigator {
 public:
  QTV_MoveView();  // "Pan View", icon and cursor "PanButton"
  bool HasDirectionParameter() override { return true; }
  bool UsesDirectionLocks() override { return true; }
  bool SupportsDepthDirection() override { return false; }
  bool BlocksAutoCenter() override { return true; }
  bool SupportsAutoCenter() override { return false; }
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;

  float lastPoint[2] = {0.0f, 0.0f};
};

class QTV_ZoomView : public QTV_Navigator {
 public:
  QTV_ZoomView();  // "Zoom View", icon "ZoomButton", cursors "ZoomButtonPlus" / "ZoomButtonMinus"
  bool BlocksAutoCenter() override { return !IsContinuousZoom(); }
  bool ChangesViewWhileDragging() override { return IsContinuousZoom(); }
  bool SupportsAutoCenter() override { return IsContinuousZoom(); }
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void AddToolParameters() override;
  bool IsAlternateCursorActive() override;

  // The engine's Continuous Zoom setting (off without an engine).
  static bool IsContinuousZoom();
  // 1, or 2 x the scene radius / the aspect when the aspect is above 2^-23.
  static float MaximumZoom(const QTV_Viewport* viewport);

  float zoomAtPress = 1.0f;
};

// The canvas's wheel zoom: Zoom x factor (no maximum) about the pointer,
// whose scene point keeps its place on the screen; posts event 1025.
void ZoomViewportWithWheel(QTV_ZoomView* tool, QTV_Viewport* viewport, float factor, float x, float y);

class QTV_RotateView : public QTV_Navigator {
 public:
  QTV_RotateView();  // "Rotate View", icon and cursor "Rotate_XY_Button"
  bool HasDirectionParameter() override { return true; }
  bool UsesDirectionLocks() override { return true; }
  const char* DepthLabel() override;  // "Tilt"
  const char* DepthHelp() override;
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void AddToolParameters() override;

  // Turns the current viewport by Angle about a view axis (0 horizontal turn,
  // 1 vertical turn, 2 tilt) as one camera-undo step; false without a current
  // viewport, for a held camera or another axis.
  bool RotateCurrentViewport(int32_t axis);
  static bool OnManualRotateEvent(QTVEvent& event);

  float rotationAtPress[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float Angle = 45.0f;
};

// The base of the three object transform tools.
class QTV_Transform : public QTV_Tool {
 public:
  QTV_Transform();
  bool HasDirectionParameter() override { return true; }
  bool UsesDirectionLocks() override { return true; }

  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  // The start gate: a motion counts once the pointer went 10 pixels from the
  // press, or half a second passed.
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void AddToolParameters() override;
  virtual bool NeedsNormalsRecalculated() { return false; }

  // The "Reset" buttons: 1 position, 2 rotation, 3 scale of the affected objects.
  static bool OnResetEvent(QTVEvent& event);
  bool ResetTransforms(int32_t which);

  // The transform values of one object at the press.
  struct StartValues {
    float rotation[16];
    float scale[3];
    float position[3];
  };

 protected:
  // The start values of the object (its present values when the press did not record it).
  const StartValues& StartOf(QTV_Object* object);
  // After a motion changed objects: the camera-motion flag and a redraw.
  void AfterObjectsChanged();

  std::map<uint32_t, StartValues> startValues_;  // by object id, from the press
};

class QTV_MoveTransform : public QTV_Transform {
 public:
  QTV_MoveTransform();  // "Move Object", "Transform-Move"
  bool DepthFollowsHorizontalDrag() override { return false; }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
};

class QTV_RotateTransform : public QTV_Transform {
 public:
  QTV_RotateTransform();  // "Rotate Object", "Transform-Rotate"
  bool NeedsNormalsRecalculated() override { return true; }
  const char* DepthLabel() override;  // "Tilt"
  const char* DepthHelp() override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void AddToolParameters() override;

  // Turns the affected objects by Angle about a view axis of the current
  // viewport, each about its own centre; false without a current viewport or for another axis.
  bool RotateSelectedObjects(int32_t axis);
  static bool OnManualRotateEvent(QTVEvent& event);

  float Angle = 45.0f;
};

class QTV_ScaleTransform : public QTV_Transform {
 public:
  QTV_ScaleTransform();  // "Scale Object", "Transform-Scale"
  bool DepthExcludesPlanarDirections() override { return false; }
  bool DepthFollowsHorizontalDrag() override { return false; }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
};
