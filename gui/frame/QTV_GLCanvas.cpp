// The OpenGL canvas: painting of the four viewports and the mouse road to the
// current tool.
#include "frame/QTV_GLCanvas.h"

#include <GL/gl.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app/QTV_App.h"
#include "base/QTV_Timer.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "frame/QTV_MainWindow.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "graphics/QTV_GL_Draw.h"
#include "graphics/QTV_GL_Textures.h"
#include "graphics/QTV_ViewportImageCache.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "navigation/QTV_NavigationTools.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_CanvasPointer.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportHoverManager.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

namespace {

constexpr int kLockedViewportText = 1461;
constexpr int kWheelZoomText = 983;

bool g_frameDrawn = false;
bool g_viewportDrawing = true;
GLCanvas* g_canvas = nullptr;  // the one canvas
// Whether the pointer is over the canvas: -1 before the first enter or leave
// event, else 0 or 1. Finding the window under the pointer costs a display
// round trip per window, too much for the repaint tick.
int g_pointerInside = -1;
// The cursor the canvas shows: an image cursor's name, "BLANK" or the arrow's
// key; empty before the first.
constexpr const char* kArrowCursorKey = "\x01arrow";
std::string g_shownCursor;

// The canvas's client height turns window rows into GL rows for the viewport pictures.
int CanvasClientHeight() { return g_canvas ? g_canvas->GetClientSize().GetHeight() : 0; }

// The wheel settings in the order they are tried, with the events of a
// step forward and back.
struct WheelSetting {
  uint8_t QTV_Engine::*on;
  int32_t forward, back;
};
constexpr WheelSetting kWheelSettings[] = {
    {&QTV_Engine::wheelVariesStrength, eEventStrengthUp, eEventStrengthUp + 1},
    {&QTV_Engine::wheelVariesSize, eEventStrengthUp + 2, eEventStrengthUp + 3},
    {&QTV_Engine::wheelVariesDensity, eEventStrengthUp + 4, eEventStrengthUp + 5},
    {&QTV_Engine::wheelVariesHardness, eEventStrengthUp + 6, eEventStrengthUp + 7},
};

QTV_Engine* Engine() { return QTV_Engine::GetInstance(); }

QTV_ToolManager* Tools() { return QTV_ToolManager::GetActive(); }

QTV_Tool* CurrentTool() {
  QTV_ToolManager* tools = Tools();
  return tools ? tools->GetCurrentTool() : nullptr;
}

void RequestRedraw() {
  if (QTV_Engine* engine = Engine()) engine->RequestRedraw();
}

// Whether a press or drag may act in the viewport: it is not locked, or the
// current tool works in locked viewports.
bool MayActIn(QTV_Viewport* viewport, QTV_Tool* tool) {
  return (tool && tool->IgnoresViewLock()) || !viewport->IsViewLocked();
}

// The tool takes mouse input now: bit 0x200, and a current mesh when it needs one.
bool ToolTakesMouse(QTV_Tool* tool) {
  if (!tool || !tool->HasFlag(QTV_Tool::kMouseInput)) return false;
  if (!tool->HasFlag(QTV_Tool::kNeedsCurrentObject)) return true;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects && objects->GetCurrentMesh();
}

// The normalized point (nx, ny) of canvas pixel (x, y) in the viewport; the
// viewport manager's mouse position becomes it, constrained by the tool when one is given.
void StoreMousePosition(QTV_ViewportManager* viewports, QTV_Viewport* viewport, QTV_Tool* constrainingTool, int x,
                        int y, float& nx, float& ny) {
  viewport->ScreenToNormalized(x - viewport->ScreenX, y - viewport->ScreenY, nx, ny);
  float mouseX = nx, mouseY = ny;
  if (constrainingTool) constrainingTool->ConstrainMouseToDirections(mouseX, mouseY);
  viewports->mouseX = mouseX;
  viewports->mouseY = mouseY;
}

// The quad (x0, y0)-(x1, y1) in the current colour.
void FillRect(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

// Pixel drawing in the viewport's rectangle of a canvas CH pixels high, y downward.
void SetViewportPixelSpace(int x, int y, int w, int h, int canvasHeight) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(x, canvasHeight - h - y, w, h);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, w, 0, h, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glScalef(1.0f, -1.0f, 1.0f);
  glTranslatef(0.0f, static_cast<float>(-h), 0.0f);
}

// Flat drawing for the background and the bevel, whatever the viewport left.
void SetFlatState() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glShadeModel(GL_FLAT);
}

// Clears the canvas in the clear colour outside the rectangles of the
// viewports the paint shows: each of those gets its own opaque fill or
// picture over all of it. The parts left are cleared band by band (the rows
// between two rectangle edges), each gap of a band in one scissored clear.
void ClearOutsideViewports(QTV_ViewportManager* viewports, int canvasHeight) {
  if (!viewports || glIsEnabled(GL_SCISSOR_TEST)) {
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  // Past any framebuffer: the clear reaches the canvas's far edges whatever
  // its pixel size.
  constexpr int kFar = 1 << 16;
  struct Box {
    int x0, y0, x1, y1;  // GL window pixels, y upward
  };
  std::vector<Box> boxes;
  std::vector<int> rows = {0, kFar};
  for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    const QTV_Viewport* v = viewports->GetViewport(i);
    if (!v || !v->Shown || v->ScreenWidth <= 0 || v->ScreenHeight <= 0) continue;
    const int y0 = canvasHeight - v->ScreenY - v->ScreenHeight;
    const Box box{std::clamp(v->ScreenX, 0, kFar), std::clamp(y0, 0, kFar),
                  std::clamp(v->ScreenX + v->ScreenWidth, 0, kFar), std::clamp(y0 + v->ScreenHeight, 0, kFar)};
    if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
    boxes.push_back(box);
    rows.push_back(box.y0);
    rows.push_back(box.y1);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  glEnable(GL_SCISSOR_TEST);
  std::vector<std::pair<int, int>> spans;
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    const int bottom = rows[r], top = rows[r + 1];
    spans.clear();
    for (const Box& box : boxes)
      if (box.y0 <= bottom && top <= box.y1) spans.emplace_back(box.x0, box.x1);
    std::sort(spans.begin(), spans.end());
    int x = 0;
    for (const auto& [from, to] : spans) {
      if (from > x) {
        glScissor(x, bottom, from - x, top - bottom);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      x = std::max(x, to);
    }
    if (x < kFar) {
      glScissor(x, bottom, kFar - x, top - bottom);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

bool GLCanvas::IsFrameDrawn() { return g_frameDrawn; }

void GLCanvas::SetViewportDrawingEnabled(bool on) { g_viewportDrawing = on; }

wxBEGIN_EVENT_TABLE(GLCanvas, wxGLCanvas)
  EVT_PAINT(GLCanvas::OnPaint)
  EVT_IDLE(GLCanvas::OnIdle)
  EVT_MOTION(GLCanvas::OnMotion)
  EVT_SIZE(GLCanvas::OnSize)
  EVT_ERASE_BACKGROUND(GLCanvas::OnEraseBackground)
  EVT_CHAR(GLCanvas::OnChar)
  EVT_KEY_DOWN(GLCanvas::OnKeyDown)
  EVT_KEY_UP(GLCanvas::OnKeyUp)
  EVT_ENTER_WINDOW(GLCanvas::OnEnter)
  EVT_LEAVE_WINDOW(GLCanvas::OnLeave)
  EVT_LEFT_DOWN(GLCanvas::OnLeftDown)
  EVT_LEFT_UP(GLCanvas::OnLeftUp)
  EVT_MIDDLE_DOWN(GLCanvas::OnMiddleDown)
  EVT_MIDDLE_UP(GLCanvas::OnMiddleUp)
  // A middle press soon after the last one at the same place comes as a
  // double click in place of the press: it navigates as any press does.
  EVT_MIDDLE_DCLICK(GLCanvas::OnMiddleDown)
  EVT_RIGHT_DOWN(GLCanvas::OnRightDown)
  EVT_RIGHT_UP(GLCanvas::OnRightUp)
  EVT_MOUSE_CAPTURE_LOST(GLCanvas::OnCaptureLost)
  EVT_LEFT_DCLICK(GLCanvas::OnDoubleClick)
wxEND_EVENT_TABLE()

namespace {

// True colour, double-buffered, a 16-bit depth buffer.
wxGLAttributes CanvasAttributes() {
  wxGLAttributes attributes;
  attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
  return attributes;
}

// The toolkit first makes a throwaway context to find the driver's context
// entry point. A driver that cannot make it direct at that moment makes it
// indirect, which an X server may refuse with an error that would end the
// program. The X errors of each attempt are trapped: the context it answers
// stands on its own. Some drivers refuse the context asked for by profile
// now and then (the software rasteriser on a busy machine answers every
// such request of the process with an error), so after two such attempts
// the canvas asks for a context the classic way, which is a compatibility
// context by nature. A round that makes none (or a context the window does
// not take) is tried again by a later paint, `kContextRounds` rounds in all:
// the first again soon, each next one twice as late as the one before, up to
// `kContextRetryLastMs` apart, so that a driver that refuses for a while on a
// busy machine is still asked once it makes contexts again.
constexpr int kContextRounds = 40;
constexpr int kContextRetryFirstMs = 50;
constexpr int kContextRetryLastMs = 2000;

std::unique_ptr<wxGLContext> CreateContext(wxGLCanvas* canvas, bool lastRound) {
  constexpr int kProfileAttempts = 2, kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    wxGLContextAttrs contextAttributes;
    contextAttributes.CompatibilityProfile().EndList();
    const bool byProfile = attempt < kProfileAttempts;
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    const bool x11 = display && GDK_IS_X11_DISPLAY(display);
    if (x11) gdk_x11_display_error_trap_push(display);
#endif
    auto context = std::make_unique<wxGLContext>(canvas, nullptr, byProfile ? &contextAttributes : nullptr);
#ifdef GDK_WINDOWING_X11
    if (x11) {
      // Waits for the server's answers; what counts is whether the context was made.
      [[maybe_unused]] const int trapped = gdk_x11_display_error_trap_pop(display);
    }
#endif
    if (context->IsOK()) {
      if (!byProfile)
        fprintf(stderr, "The OpenGL driver refused a compatibility-profile context; the canvas draws with a classic one.\n");
      return context;
    }
  }
  if (lastRound) fprintf(stderr, "The OpenGL driver made no context: the viewports cannot be drawn.\n");
  return nullptr;
}

}  // namespace

GLCanvas::GLCanvas(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                   const wxString& name)
    : wxGLCanvas(parent, CanvasAttributes(), id, position, size, style | wxFULL_REPAINT_ON_RESIZE, name) {
  AttachToWindow(this);
  g_canvas = this;
  g_pointerInside = -1;
  g_shownCursor.clear();
  QTV_GL_SetCanvasHeightQuery(&CanvasClientHeight);
  g_frameDrawn = false;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  contextRetry_.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Refresh(false); }, contextRetry_.GetId());
}

GLCanvas::~GLCanvas() {
  contextRetry_.Stop();
  if (HasCapture()) wxWindow::ReleaseMouse();
  // The GL names the drawing code keeps belong to this context: they are
  // deleted or forgotten with it, never used in the next canvas's context.
  if (context_) {
    if (IsShownOnScreen()) SetCurrent(*context_);
    QTV_GL_ContextEnding();
  }
  if (g_canvas == this) {
    g_canvas = nullptr;
    QTV_GL_SetCanvasHeightQuery(nullptr);
  }
}

bool GLCanvas::MakeContextCurrent() {
  if (!IsShownOnScreen()) return false;
  // The context is made once the window is realized (the toolkit's rule for
  // GLX), in the compatibility profile the fixed-function drawing needs.
  // A driver that makes no context at one moment may at a later one: later
  // paints try again (see kContextRounds), each round once its time came.
  if (!context_) {
    if (contextRounds_ >= kContextRounds || contextRetry_.IsRunning()) return false;
    ++contextRounds_;
    context_ = CreateContext(this, contextRounds_ == kContextRounds);
    if (!context_) return false;
  }
  if (SetCurrent(*context_)) return true;
  if (contextRounds_ < kContextRounds && ++contextRounds_ == kContextRounds)
    fprintf(stderr, "The OpenGL driver does not make the canvas's context current: the viewports cannot be drawn.\n");
  return false;
}

void GLCanvas::AskAgainForContext() {
  if (contextRounds_ >= kContextRounds || contextRetry_.IsRunning()) return;
  const int rounds = std::max(contextRounds_ - 1, 0);
  contextRetry_.StartOnce(std::min(kContextRetryFirstMs << std::min(rounds, 6), kContextRetryLastMs));
}

bool GLCanvas::CanShowPicture() {
  if (!IsShownOnScreen() || !MainWindow::IsFrameUsable()) return false;
  GtkWidget* widget = GetHandle();
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  return window && gdk_window_is_viewable(window);
}

void GLCanvas::Refresh(bool eraseBackground, const wxRect* rect) {
  pictureOwed_ = true;
  // The toolkit drops the paint of a window that is not on the screen: the
  // idle pass after the canvas can show a picture asks for it again. The
  // request still goes to the toolkit, as whether the canvas can show a
  // picture may change before the toolkit's next pass, and a request left out
  // would then wait for an idle pass that need not come.
  if (CanShowPicture()) paintAsked_ = true;
  wxGLCanvas::Refresh(eraseBackground, rect);
}

void GLCanvas::StorePosition(const wxMouseEvent& event) {
  lastX_ = event.GetX();
  lastY_ = event.GetY();
  // The stroke's mouse-point worker samples it on its own thread.
  QTV_SetCanvasPointerPosition(lastX_, lastY_);
}

void GLCanvas::ReleaseCapture() {
  if (HasCapture()) ReleaseMouse();
}

// ---------------------------------------------------------------------------
// Buttons

void GLCanvas::OnLeftDown(wxMouseEvent& event) {
  StorePosition(event);
  if (!MainWindow::IsFrameUsable() || mode_ != kIdle) return;
  UpdateModifierKeys();
  // Ctrl+left is a right-button press for the tool; its left release is ignored.
  mode_ = wxGetMouseState().ControlDown() ? kRightMode : kLeftDrag;
  CaptureMouse();
  DispatchMouseButton(mode_, true, lastX_, lastY_);
  RequestRedraw();
}

void GLCanvas::OnLeftUp(wxMouseEvent& event) {
  StorePosition(event);
  if (!MainWindow::IsFrameUsable()) return;
  if (auto* frame = dynamic_cast<MainWindow*>(GetParent())) frame->RestoreOverlayTransparency();
  if (mode_ != kLeftDrag) return;
  ReleaseCapture();
  DispatchMouseButton(kLeftDrag, false, lastX_, lastY_);
  mode_ = kIdle;
}

void GLCanvas::OnRightDown(wxMouseEvent& event) {
  StorePosition(event);
  if (!MainWindow::IsFrameUsable() || mode_ != kIdle) return;
  UpdateModifierKeys();
  mode_ = kRightMode;
  DispatchMouseButton(kRightMode, true, lastX_, lastY_);
}

void GLCanvas::OnRightUp(wxMouseEvent& event) {
  StorePosition(event);
  if (!MainWindow::IsFrameUsable() || mode_ != kRightMode) return;
  DispatchMouseButton(kRightMode, false, lastX_, lastY_);
  mode_ = kIdle;
}

void GLCanvas::OnMiddleDown(wxMouseEvent& event) {
  StorePosition(event);
  if (!MainWindow::IsEngineReady() || mode_ != kIdle) return;
  CaptureMouse();
  UpdateModifierKeys();
  QTV_ToolManager* tools = Tools();
  if (!tools) return;
  const bool shift = QTV_OS::IsShiftPressed(), ctrl = QTV_OS::IsControlPressed(), alt = QTV_OS::IsAltPressed();
  QTV_Tool* navigator = nullptr;
  if (!shift && !ctrl && !alt) {
    navigator = tools->RotateViewTool;
  } else if (shift && !ctrl && !alt) {
    navigator = tools->MoveViewTool;
  } else if (ctrl && !shift && !alt) {
    navigator = tools->ZoomViewTool;
  }
  if (!navigator) return;
  navigationTool_ = navigator;
  if (QTV_Engine* engine = Engine()) {
    savedContinuousZoom_ = engine->continuousZoom;
    engine->continuousZoom = 1;
  }
  savedHorizontal_ = navigator->IsHorizontalOn();
  savedVertical_ = navigator->IsVerticalOn();
  savedDepth_ = navigator->IsDepthOn();
  navigator->SetHorizontalOn(true);
  navigator->SetVerticalOn(true);
  navigator->SetDepthOn(false);
  previousTool_ = tools->GetCurrentTool();
  tools->SetCurrentTool(navigator->toolList, navigator);
  mode_ = kLeftDrag;
  DispatchMouseButton(kLeftDrag, true, lastX_, lastY_);
}

void GLCanvas::OnMiddleUp(wxMouseEvent& event) {
  StorePosition(event);
  if (!MainWindow::IsEngineReady()) return;
  if (QTV_Tool* navigator = navigationTool_) {
    DispatchMouseButton(mode_, false, lastX_, lastY_);
    navigator->SetHorizontalOn(savedHorizontal_);
    navigator->SetVerticalOn(savedVertical_);
    navigator->SetDepthOn(savedDepth_);
    QTV_ToolManager* tools = Tools();
    if (tools && previousTool_) tools->SetCurrentTool(previousTool_->toolList, previousTool_);
    mode_ = kIdle;
    previousTool_ = nullptr;
    navigationTool_ = nullptr;
    if (QTV_Engine* engine = Engine()) engine->continuousZoom = savedContinuousZoom_;
  }
  ReleaseCapture();
}

void GLCanvas::OnDoubleClick(wxMouseEvent& event) {
  if (MainWindow::IsFrameUsable()) StorePosition(event);
}

void GLCanvas::OnCaptureLost(wxMouseCaptureLostEvent&) {
  if (MainWindow::IsEngineReady()) ReleaseStuckButton();
}

void GLCanvas::ReleaseStuckButton() {
  if (mode_ != kLeftDrag && mode_ != kRightMode) return;
  ReleaseCapture();
  wxMouseEvent release(mode_ == kLeftDrag ? wxEVT_LEFT_UP : wxEVT_RIGHT_UP);
  release.m_x = lastX_;
  release.m_y = lastY_;
  release.SetEventObject(this);
  if (mode_ == kLeftDrag) {
    OnLeftUp(release);
  } else {
    OnRightUp(release);
  }
}

// ---------------------------------------------------------------------------
// The tool's presses and drags

void GLCanvas::DispatchMouseButton(int mode, bool press, int x, int y) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  QTV_Viewport* viewport = press ? viewports->GetViewportAtPoint(x, y) : viewports->GetPressedViewport();
  if (!viewport) return;
  QTV_ToolManager* tools = Tools();
  QTV_Tool* tool = tools ? tools->GetCurrentTool() : nullptr;
  if (!MayActIn(viewport, tool)) {
    if (press)
      QTV_OS::PrintWarning(QTV_UITextTable::GetText(kLockedViewportText), viewport->GetName().c_str());
    else
      viewports->pressedIndex = -1;
    return;
  }
  const int32_t index = viewports->IndexOf(viewport);
  if (mode == kLeftDrag) {
    // The first click into another viewport only makes it current (a press
    // that comes before the event doing it was handled is another such
    // click). Its button is held in the viewport from the press all the
    // same: the keys typed meanwhile are no hotkeys.
    if (press && viewport != viewports->GetCurrentViewport()) {
      QTV_PostEventObject(new QTVEvent(static_cast<int32_t>(viewport->GetID()), eEventSetCurrentViewport));
      viewportSwitchPress_ = true;
      viewports->hoverIndex = index;
      viewports->pressedIndex = index;
      return;
    }
    if (!press && viewportSwitchPress_) {
      viewportSwitchPress_ = false;
      viewports->pressedIndex = -1;
      return;
    }
  }
  viewportSwitchPress_ = false;

  float nx = 0.0f, ny = 0.0f;
  StoreMousePosition(viewports, viewport, press ? nullptr : tool, x, y, nx, ny);
  if (mode == kLeftDrag && press)
    QTV_DispatchEventNow(nullptr, static_cast<int32_t>(viewport->GetID()), eEventSetCurrentViewport);

  if (tools && ToolTakesMouse(tool)) {
    if (press) dragViewport_ = index;
    // A release in another viewport only marks the tool (the tool manager
    // sees that the viewport is not the pressed one).
    const bool elsewhere = !press && index != dragViewport_;
    tools->DeliverMouse(viewport, mode, press ? 0 : 1, nx, ny);
    if (elsewhere) return;
  }
  viewports->hoverIndex = index;
  viewports->pressedIndex = press ? index : -1;
}

void GLCanvas::ViewportOnMotion(int x, int y) {
  QTV_TRACE("QTV::GUI::GLCanvas::ViewportOnMotion", 2);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports || dragViewport_ < 0 || dragViewport_ > 3) return;
  QTV_Viewport* viewport = viewports->GetViewport(dragViewport_);
  if (auto* frame = dynamic_cast<MainWindow*>(GetParent()))
    frame->OnPointerMoved(ClientToScreen(wxPoint(x, y)));
  viewports->hoverIndex = dragViewport_;
  QTV_ToolManager* tools = Tools();
  QTV_Tool* tool = tools ? tools->GetCurrentTool() : nullptr;
  if (viewportSwitchPress_ || !MayActIn(viewport, tool)) return;

  float nx = 0.0f, ny = 0.0f;
  StoreMousePosition(viewports, viewport, tool, x, y, nx, ny);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects || !objects->GetCurrentMesh() || !tool || !tool->HasFlag(QTV_Tool::kMouseInput)) return;
  if (mode_ == kLeftDrag) tools->DeliverMotion(viewport, nx, ny);
  viewports->hoverIndex = dragViewport_;
}

void GLCanvas::OnMotion(wxMouseEvent& event) {
  if (!MainWindow::IsFrameUsable()) return;
  UpdateModifierKeys();
  StorePosition(event);
  const wxPoint origin = wxGetMousePosition() - event.GetPosition();
  SetCanvasScreenOrigin(origin.x, origin.y);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  QTV_Viewport* viewport = viewports->GetViewportAtPoint(lastX_, lastY_);

  if (event.LeftIsDown() || event.RightIsDown() || (event.MiddleIsDown() && navigationTool_)) {
    // At most one tool motion per painted frame.
    if (g_frameDrawn) {
      RequestRedraw();
      ViewportOnMotion(lastX_, lastY_);
      g_frameDrawn = false;
    }
  } else if (mode_ != kIdle) {
    // The button was released outside the canvas.
    ReleaseStuckButton();
    return;
  } else if (viewport) {
    viewports->hoverIndex = viewports->IndexOf(viewport);
    viewports->pressedIndex = -1;
    if (QTV_Engine* engine = Engine()) engine->OnIdleOrPassive();
    const int vx = lastX_ - viewport->ScreenX, vy = lastY_ - viewport->ScreenY;
    viewports->SetMousePosition(viewport, vx, vy);
    if (QTV_ToolManager* tools = Tools()) tools->DeliverPassiveMotion(viewport, viewports->mouseX, viewports->mouseY);
    if (QTV_ViewportHoverManager* hover = QTV_GetViewportHoverManager()) hover->SetHoverPosition(viewport, vx, vy);
  }
  if (viewport) UpdateCursor(viewport, true);
}

// ---------------------------------------------------------------------------
// Wheel

void GLCanvas::OnMouseWheel(wxMouseEvent& event) {
  if (!MainWindow::IsFrameUsable()) return;
  UpdateModifierKeys();
  QTV_Engine* engine = Engine();
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!engine || !viewports) return;
  const int rotation = event.GetWheelRotation();
  const int direction = rotation > 0 ? 1 : (rotation < 0 ? -1 : 0);
  QTV_Viewport* viewport = viewports->GetViewportUnderMouse();
  if (!viewport) return;
  for (const WheelSetting& setting : kWheelSettings) {
    if (!(engine->*setting.on)) continue;
    if (direction != 0) {
      auto* step = new QTVEvent(direction > 0 ? setting.forward : setting.back);
      step->A[0] = 1;  // from the wheel: the step follows the wheel sensitivity
      QTV_PostEventObject(step);
    }
    return;
  }
  if (!engine->wheelZoomsView || direction == 0) return;
  const int px = lastX_ - viewport->ScreenX, py = lastY_ - viewport->ScreenY;
  float nx = 0.0f, ny = 0.0f;
  viewport->ScreenToNormalized(px, py, nx, ny);
  QTV_OS::PrintMessage("%.3f, %.3f, %d %d", nx, ny, px, py);
  const float s = engine->mouseWheelSensitivity;
  const float f = (1.0f - s) * 2.0f + s * 1.05f;
  const float factor = direction < 0 ? f : 1.0f / f;
  QTV_ToolManager* tools = Tools();
  auto* zoom = tools ? dynamic_cast<QTV_ZoomView*>(tools->ZoomViewTool) : nullptr;
  if (!zoom) return;
  QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(kWheelZoomText));
  ZoomViewportWithWheel(zoom, viewport, factor, nx, ny);
}

// ---------------------------------------------------------------------------
// Cursor

wxCursor* GLCanvas::FindImageCursor(const std::string& name, QTV_Tool* tool) {
  auto found = cursorCache_.find(name);
  if (found != cursorCache_.end()) return found->second.get();
  QTV_GL_Texture* texture = QTV_GL_FindTexture(name.c_str());
  if (!texture || !texture->pixels || texture->width <= 0 || texture->height <= 0) return nullptr;
  const int w = texture->width, h = texture->height, channels = texture->GetChannelCount();
  wxImage image(w, h, false);
  unsigned char* rgb = image.GetData();
  std::vector<unsigned char> alpha(static_cast<size_t>(w) * h, 255);
  for (int i = 0; i < w * h; ++i) {
    std::memcpy(rgb + 3 * i, texture->pixels + channels * i, 3);
    if (channels == 4) alpha[static_cast<size_t>(i)] = texture->pixels[4 * i + 3];
  }
  if (channels == 4) image.SetAlpha(alpha.data(), true);
  // The texture's rows run bottom-up.
  image = image.Mirror(false);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, tool ? tool->cursorHotSpotX : 0);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, tool ? tool->cursorHotSpotY : 0);
  auto cursor = std::make_unique<wxCursor>(image);
  wxCursor* result = cursor.get();
  cursorCache_[name] = std::move(cursor);
  return result;
}

bool GLCanvas::IsPointerInside() {
  if (g_pointerInside < 0) {
    wxPoint pointer;
    g_pointerInside = wxFindWindowAtPointer(pointer) == this ? 1 : 0;
  }
  return g_pointerInside == 1;
}

void GLCanvas::UpdateCursor(QTV_Viewport* viewport, bool moved) {
  if (!IsPointerInside()) return;
  // The cursor goes to the display only when it changes: the repaint tick
  // asks for it sixty times a second.
  const auto show = [this](const std::string& key, const wxCursor& cursor) {
    if (key == g_shownCursor) return;
    g_shownCursor = key;
    SetCursor(cursor);
  };
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports || viewport != viewports->GetCurrentViewport()) {
    show(kArrowCursorKey, wxCursor(wxCURSOR_ARROW));
    return;
  }
  QTV_Tool* tool = CurrentTool();
  if (!tool) return;
  if (moved && tool->IsHoveringCurrentViewport()) RequestRedraw();
  const std::string name = tool->GetCursorName().c_str();
  if (name.empty()) return;
  if (name == "BLANK") {
    show(name, wxCursor(wxCURSOR_BLANK));
  } else if (name == "DEFAULT_ARROW") {
    show(kArrowCursorKey, wxCursor(wxCURSOR_ARROW));
  } else if (wxCursor* cursor = FindImageCursor(name, tool)) {
    show(name, *cursor);
  } else {
    show(kArrowCursorKey, wxCursor(wxCURSOR_ARROW));
  }
}

void GLCanvas::UpdateCurrentViewportCursor() {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
    UpdateCursor(viewports->GetCurrentViewport(), false);
}

// ---------------------------------------------------------------------------
// Painting

void GLCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  paintAsked_ = false;
  // Every paint owes the screen a picture, the toolkit's own exposures too;
  // one that cannot draw now leaves it owed, to be asked for again.
  pictureOwed_ = true;
  if (!MainWindow::IsFrameUsable()) return;
  if (!MakeContextCurrent()) {
    AskAgainForContext();
    return;
  }
  g_frameDrawn = true;
  DrawViewports();
  QTV_CanvasPaintTimer.Start();
}

void GLCanvas::OnIdle(wxIdleEvent& event) {
  event.Skip();
  // A picture owed since a paint came, or was asked for, while the canvas
  // could not show one is asked for once it can. Paints that found no
  // context come again through the retry timer instead.
  if (pictureOwed_ && !paintAsked_ && !contextRetry_.IsRunning() && CanShowPicture() &&
      (context_ || contextRounds_ < kContextRounds))
    Refresh(false);
}

void GLCanvas::DrawViewports() {
  QTV_TRACE("QTV::GUI::GLCanvas::DrawViewports", 2);
  if (QTV_Engine* engine = Engine()) {
    ++engine->repaintCounter;
    ++engine->secondRepaintCounter;
  }
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  // The layout places the viewports before the clear that goes around them.
  if (viewports) viewports->UpdateLayout();
  ClearOutsideViewports(viewports, GetClientSize().GetHeight());
  if (viewports) {
    QTV_GL_SetDefaultState();
    glDrawBuffer(GL_BACK);
    const int canvasHeight = GetClientSize().GetHeight();
    for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
      QTV_Viewport* viewport = viewports->GetViewport(i);
      if (!viewport || !viewport->Shown) continue;
      const int x = viewport->ScreenX, y = viewport->ScreenY;
      const int w = viewport->ScreenWidth, h = viewport->ScreenHeight;
      SetViewportPixelSpace(x, y, w, h, canvasHeight);
      SetFlatState();
      const GLubyte grey = static_cast<GLubyte>(128 + (127 * i) / 4);
      glColor3ub(grey, grey, grey);
      // The grey fill goes under the viewport's picture, where the picture
      // does not cover it all (the viewport drawing leaves it out otherwise).
      const auto fill = [&] {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        SetViewportPixelSpace(x, y, w, h, canvasHeight);
        FillRect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
        PopViewportMatrices();
      };
      if (!g_viewportDrawing) {
        fill();
      } else {
        viewports->DrawViewport(viewport, fill);
        viewports->DrawViewportOverlays(viewport);
        // The viewport's drawing may leave its own matrices, port and state.
        SetViewportPixelSpace(x, y, w, h, canvasHeight);
        SetFlatState();
      }
      // One-pixel bevel: light on the left and top, dark on the right and bottom.
      const float fw = static_cast<float>(w), fh = static_cast<float>(h);
      glColor3f(0.8f, 0.8f, 0.8f);
      FillRect(0.0f, 0.0f, 1.0f, fh);
      FillRect(0.0f, 0.0f, fw, 1.0f);
      glColor3f(0.2f, 0.2f, 0.2f);
      FillRect(fw - 1.0f, 0.0f, fw, fh);
      FillRect(0.0f, fh - 1.0f, fw - 1.0f, fh);
    }
  }
  SwapBuffers();
  pictureOwed_ = false;
  if (viewports) viewports->AfterCanvasPaint();
}

void GLCanvas::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (!MainWindow::IsFrameUsable()) return;
  // The first sizes come before the first paint, several at a time: the
  // first of them makes the context (the drawing done outside paints needs
  // it), and one that makes none leaves the next round to the retry, not to
  // the next size.
  if (!MakeContextCurrent()) AskAgainForContext();
  OnResized();
}

void GLCanvas::OnResized() {
  const wxSize size = GetClientSize();
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    viewports->SetCanvasSize(size.GetWidth(), size.GetHeight());
    QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay();
    viewports->OnAllViewportsChanged();
  }
  if (QTV_Engine* engine = Engine()) {
    engine->viewChangeTimer.Start();
    engine->RequestRedraw();
  }
}

// ---------------------------------------------------------------------------
// Keys and pointer presence

void GLCanvas::OnChar(wxKeyEvent&) {}

void GLCanvas::OnKeyDown(wxKeyEvent& event) {
  if (!MainWindow::IsFrameUsable()) return;
  event.Skip();
  SetModifierKeysFromFlags(event.GetModifiers());
}

void GLCanvas::OnKeyUp(wxKeyEvent& event) {
  if (MainWindow::IsFrameUsable()) event.Skip();
}

void GLCanvas::OnEnter(wxMouseEvent&) {
  g_pointerInside = 1;
  if (!MainWindow::IsEngineReady()) return;
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
    if (QTV_Viewport* viewport = viewports->GetViewportAtPoint(lastX_, lastY_)) UpdateCursor(viewport, false);
}

void GLCanvas::OnLeave(wxMouseEvent&) {
  g_pointerInside = 0;
  if (!MainWindow::IsEngineReady()) return;
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  if (QTV_Viewport* viewport = viewports->GetViewportAtPoint(lastX_, lastY_)) UpdateCursor(viewport, true);
  viewports->hoverIndex = -1;
}

}  // namespace QTV::GUI
