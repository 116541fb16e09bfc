// The OpenGL canvas that fills the main window's client area: it paints the
// four viewports through the viewport manager and turns mouse input over a
// viewport into calls of the current tool (presses, releases, drags once per
// painted frame, mirrored repeats through the tool manager), runs temporary
// navigation with the middle button, applies the wheel, keeps the cursor in
// step with the current tool and tracks the viewport under the pointer.
//
// One canvas exists. Interface thread only.
#pragma once

#include <wx/glcanvas.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <string>

#include "widgets/QTV_BaseWindowCommon.h"

class QTV_Tool;
class QTV_Viewport;
class wxCursor;

namespace QTV::GUI {

class GLCanvas : public wxGLCanvas, public BaseWindowCommon {
 public:
  // Canvas modes: a left drag, the right-button mode (right press or Ctrl+left), idle.
  enum Mode : int { kLeftDrag = 0, kRightMode = 2, kIdle = 3 };

  GLCanvas(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
           const wxString& name);
  ~GLCanvas() override;
  QTV_GUI_TOOLKIT_NAMES(wxGLCanvas);

  // A press or release of the button mode at canvas pixel (x, y): the viewport
  // switch, the lock check and the current tool's OnMouse.
  void DispatchMouseButton(int mode, bool press, int x, int y);
  // A drag motion at canvas pixel (x, y): the current tool's OnMotion.
  void ViewportOnMotion(int x, int y);
  // The wheel, passed on by the application's event filter.
  void OnMouseWheel(wxMouseEvent& event);
  // The cursor over the viewport for the current tool; `moved` asks the tool
  // whether pointer movement needs a redraw.
  void UpdateCursor(QTV_Viewport* viewport, bool moved);
  void UpdateCurrentViewportCursor();
  // Paints the four viewports with the canvas's context current, and swaps.
  void DrawViewports();
  // The size steps without the guards and without making the context current.
  void OnResized();
  // A button released outside the canvas: its release handled now.
  void ReleaseStuckButton();

  int GetMode() const { return mode_; }
  bool IsIdle() const { return mode_ == kIdle; }
  // Set by every paint, cleared when a drag motion reached the tool.
  static bool IsFrameDrawn();
  // Makes the canvas's own context current; false when it has none yet.
  bool MakeContextCurrent();
  // Asks the toolkit for a paint. A paint asked for while the canvas cannot
  // show one (its window not on the screen yet, the main window not usable)
  // is not lost: the picture stays owed and is asked for again once it can.
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
  // Whether the screen still waits for a picture of the viewports: from the
  // canvas's making, each paint asked for and each paint that could not
  // draw, until a frame is swapped.
  bool IsPictureOwed() const { return pictureOwed_; }
  // Whether a paint now can put a picture on the screen: the canvas's
  // window is viewable and the main window usable.
  bool CanShowPicture();
  // Whether the pointer is over the canvas (no other window in front), kept
  // from the canvas's enter and leave events; asked of the display once,
  // before the first of them arrives.
  bool IsPointerInside();

  // Test seam: with the viewports' own drawing off a paint shows only the
  // canvas's grey backgrounds and bevels.
  static void SetViewportDrawingEnabled(bool on);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnIdle(wxIdleEvent& event);
  // A paint that found no context to draw with: a later one tries again.
  void AskAgainForContext();
  void OnMotion(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnEraseBackground(wxEraseEvent& event) {}
  void OnChar(wxKeyEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMiddleDown(wxMouseEvent& event);
  void OnMiddleUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnDoubleClick(wxMouseEvent& event);
  void StorePosition(const wxMouseEvent& event);
  void ReleaseCapture();
  // The cursor built from the interface graphic of that name, cached; null when there is none.
  wxCursor* FindImageCursor(const std::string& name, QTV_Tool* tool);

  bool viewportSwitchPress_ = false;
  int dragViewport_ = -1;
  int lastX_ = -1;
  int lastY_ = -1;
  std::map<std::string, std::unique_ptr<wxCursor>> cursorCache_;
  std::unique_ptr<wxGLContext> context_;  // made at the first size or paint once shown
  int contextRounds_ = 0;  // rounds of context attempts made, one a paint at most
  // Brings the paint that tries the context again, each time a little later.
  wxTimer contextRetry_;
  bool pictureOwed_ = true;
  // A paint was asked of the toolkit while the canvas could show it, and has not come yet.
  bool paintAsked_ = false;
  int mode_ = kIdle;
  // Temporary navigation with the middle button.
  QTV_Tool* previousTool_ = nullptr;
  QTV_Tool* navigationTool_ = nullptr;
  bool savedHorizontal_ = false;
  bool savedVertical_ = false;
  bool savedDepth_ = false;
  uint8_t savedContinuousZoom_ = 0;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace QTV::GUI
