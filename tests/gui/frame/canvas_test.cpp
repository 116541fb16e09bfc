// The OpenGL canvas in the main window on the test display: mouse input
// through the toolkit's input simulator reaching the current tool, temporary
// navigation with the middle button, the wheel, and the painted viewports as
// the screen shows them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/QTV_ColorThemes.h"
#include "framework/QTV_ToolManager.h"
#include "renderer/QTV_Renderer4.h"
#include "framework/QTV_Tools.h"
#include "gui/frame/main_window_scene.h"

namespace {

using QTV::GUI::GLCanvas;

// A tool that takes viewport mouse input and allows screen mirroring, and
// records what reaches it.
class RecordingTool : public QTV_Tool {
 public:
  struct Call {
    int32_t button, phase;
    float x, y;
    bool mirrored;
  };
  RecordingTool() { flags = kMouseInput | kScreenMirroring; }
  bool OnMouse(QTV_Viewport*, int32_t button, int32_t phase, float x, float y) override {
    calls.push_back({button, phase, x, y, QTV_ToolManager::GetActive()->IsMirroredRepeat()});
    return true;
  }
  bool OnMotion(QTV_Viewport*, float x, float y) override {
    motions.push_back({0, 2, x, y, QTV_ToolManager::GetActive()->IsMirroredRepeat()});
    return true;
  }
  QTV_String GetCursorName() override { return QTV_String(cursor.c_str()); }
  std::vector<Call> calls, motions;
  std::string cursor;
};

class CanvasTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    ShowFourViewports();
    HideOverlays();
    savedTool_ = tools_->CurrentTool;
    tools_->CurrentTool = &tool_;
    PumpPending();
  }
  void TearDown() override {
    tools_->MirrorX = tools_->MirrorY = false;
    if (tools_) tools_->CurrentTool = savedTool_;
    input_.MouseMove(wxPoint(5, 5));
    RestoreOverlays();
    PumpPending();
    MainWindowScene::TearDown();
  }

  // A click at pixel (x, y) of viewport n, with the queue held so that the
  // posted events stay to be looked at.
  void ClickIn(int n, int x, int y) {
    const wxPoint at = ScreenPointIn(n, x, y);
    ASSERT_TRUE(CanvasIsUnder(at));
    OutOfDoubleClickReach(at);
    input_.MouseMove(at);
    PumpPending();
    input_.MouseDown();
    lastPress_ = at;
    lastPressAt_ = std::chrono::steady_clock::now();
    PumpPending();
    input_.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }, 20000));
    PumpPending();
  }
  // A left press near the last one, within the toolkit's double-click time
  // of it, would come as a double click: such a press waits until that time
  // has passed (the one wait here whose point is time passing).
  static void OutOfDoubleClickReach(const wxPoint& at) {
    gint time = 400, distance = 5;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time, "gtk-double-click-distance", &distance,
                 nullptr);
    if (std::abs(at.x - lastPress_.x) > distance || std::abs(at.y - lastPress_.y) > distance) return;
    const auto until = lastPressAt_ + std::chrono::milliseconds(2 * time + 100);
    const auto now = std::chrono::steady_clock::now();
    if (now < until) PumpFor(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
  }
  // Waits until the canvas painted since its last drag motion, as a user's
  // hand meets the frames: the canvas takes one drag motion a frame.
  void AwaitPaintedFrame() {
    if (!GLCanvas::IsFrameDrawn()) canvas()->Refresh(false);
    EXPECT_TRUE(PumpUntil([] { return GLCanvas::IsFrameDrawn(); }, 20000)) << "the canvas painted no frame";
  }
  // Whether the canvas itself is the window at the screen point, once any
  // overlay that showed again late is hidden: a press on an overlay's list
  // would open its menu and wait there for a click that never comes.
  testing::AssertionResult CanvasIsUnder(const wxPoint& at) {
    HideOverlays();
    if (PumpUntil([&] { return wxFindWindowAtPoint(at) == static_cast<wxWindow*>(canvas()); }, 20000))
      return testing::AssertionSuccess();
    wxWindow* under = wxFindWindowAtPoint(at);
    return testing::AssertionFailure() << "a window covers the canvas at the press: "
                                       << (under ? under->GetClassInfo()->GetClassName() : L"nothing");
  }
  // A drag with the middle button from the middle of viewport 0, 60 pixels right and down.
  void MiddleDrag(std::initializer_list<int> keys, QTV_Tool** during) {
    const QTV_Viewport* v = viewports_->GetViewport(0);
    const int x = v->ScreenWidth / 2, y = v->ScreenHeight / 2;
    ASSERT_TRUE(CanvasIsUnder(ScreenPointIn(0, x, y)));
    for (int key : keys) input_.KeyDown(key);
    input_.MouseMove(ScreenPointIn(0, x, y));
    PumpPending();
    input_.MouseDown(wxMOUSE_BTN_MIDDLE);
    PumpPending();
    for (int step = 1; step <= 6; ++step) {
      if (!canvas()->IsIdle()) AwaitPaintedFrame();
      input_.MouseMove(ScreenPointIn(0, x + 10 * step, y + 10 * step));
      PumpPending();
    }
    *during = tools_->GetCurrentTool();
    input_.MouseUp(wxMOUSE_BTN_MIDDLE);
    PumpPending();
    for (int key : keys) input_.KeyUp(key);
    PumpPending();
  }

  RecordingTool tool_;
  QTV_Tool* savedTool_ = nullptr;
  // The last left press of the test run, on the screen.
  static inline wxPoint lastPress_{-100, -100};
  static inline std::chrono::steady_clock::time_point lastPressAt_;
};

TEST_F(CanvasTest, FirstClickIntoAnotherViewportOnlyMakesItCurrent) {
  viewports_->GetViewport(2)->ClearViewLocked();
  app_->SetReady(false);  // the pump rests: the posted event stays queued
  ClickIn(2, 20, 20);
  EXPECT_TRUE(tool_.calls.empty()) << "the tool sees neither the press nor its release";
  EXPECT_TRUE(QTV_IsEventPending(eEventSetCurrentViewport));
  const std::vector<int32_t> ran = PumpEvents({eEventSetCurrentViewport});
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(recorder_.Events()[0].objectId, static_cast<int32_t>(viewports_->GetViewport(2)->GetID()));
  app_->SetReady(true);

  // Once current, a click reaches the tool: a press and a release with button 0.
  viewports_->SetCurrentViewportIndex(2);
  ClickIn(2, 60, 60);
  ASSERT_EQ(tool_.calls.size(), 2u);
  EXPECT_EQ(std::make_tuple(tool_.calls[0].button, tool_.calls[0].phase), std::make_tuple(0, 0));
  EXPECT_EQ(std::make_tuple(tool_.calls[1].button, tool_.calls[1].phase), std::make_tuple(0, 1));
  EXPECT_EQ(viewports_->pressedIndex, -1);
}

TEST_F(CanvasTest, PressIntoALockedViewportWarnsWithItsNameAndReachesNoTool) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->SetViewLocked();
  log_.warnings.clear();
  ClickIn(0, 30, 30);
  v->ClearViewLocked();
  EXPECT_TRUE(tool_.calls.empty());
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "The viewport \"" + v->GetName() + "\" is locked.");
}

TEST_F(CanvasTest, MirroringRepeatsAPressThreeTimesFlaggedMirrored) {
  tools_->MirrorX = tools_->MirrorY = true;
  const QTV_Viewport* v = viewports_->GetViewport(0);
  // Normalized (0.5, 0.25): three quarters across, three eighths down.
  ClickIn(0, v->ScreenWidth * 3 / 4, v->ScreenHeight * 3 / 8);
  ASSERT_GE(tool_.calls.size(), 4u);
  const struct {
    float x, y;
    bool mirrored;
  } expected[] = {{0.5f, 0.25f, false}, {-0.5f, 0.25f, true}, {0.5f, -0.25f, true}, {-0.5f, -0.25f, true}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tool_.calls[i].phase, 0);
    EXPECT_NEAR(tool_.calls[i].x, expected[i].x, 1e-5f);
    EXPECT_NEAR(tool_.calls[i].y, expected[i].y, 1e-5f);
    EXPECT_EQ(tool_.calls[i].mirrored, expected[i].mirrored);
  }
  EXPECT_FALSE(QTV_ToolManager::GetActive()->IsMirroredRepeat());

  // A tool that forbids mirroring gets the press once.
  tool_.calls.clear();
  tool_.SetFlag(QTV_Tool::kMirrorsOwnShapes, true);
  ClickIn(0, v->ScreenWidth / 4, v->ScreenHeight / 4);
  EXPECT_EQ(tool_.calls.size(), 2u);
}

TEST_F(CanvasTest, MiddleDragNavigatesWithTheNavigatorOfTheModifiersAndTheToolReturns) {
  // The navigators act only with a current mesh, which the viewports draw
  // meanwhile (the quad has no map: in its lit corner colour).
  objects_->SetCurrentObject(AddSelectedQuad("quad"));
  QTV_Viewport* v = viewports_->GetViewport(0);
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    QTV_Tool* navigator;
  };
  const Case cases[] = {
      {"alone: rotate", {}, tools_->RotateViewTool},
      {"Shift: pan", {WXK_SHIFT}, tools_->MoveViewTool},
      {"Ctrl: zoom", {WXK_CONTROL}, tools_->ZoomViewTool},
      {"Alt: nothing", {WXK_ALT}, nullptr},
  };
  // The drags follow one another at once from the same place: from the
  // second on, the toolkit may hand the press over as a double click.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float rotation[16], lookAt[3];
    std::copy(v->RotationMatrix, v->RotationMatrix + 16, rotation);
    std::copy(v->LookAt, v->LookAt + 3, lookAt);
    const float zoom = v->Zoom;
    const bool horizontal = c.navigator ? c.navigator->IsHorizontalOn() : false;
    QTV_Tool* during = nullptr;
    MiddleDrag(c.keys, &during);
    EXPECT_EQ(during, c.navigator ? c.navigator : static_cast<QTV_Tool*>(&tool_));
    EXPECT_EQ(tools_->GetCurrentTool(), &tool_) << "the previous tool is current again";
    EXPECT_TRUE(canvas()->IsIdle());
    const bool rotated = !std::equal(rotation, rotation + 16, v->RotationMatrix);
    const bool panned = !std::equal(lookAt, lookAt + 3, v->LookAt);
    const bool zoomed = zoom != v->Zoom;
    EXPECT_EQ(rotated, c.navigator == tools_->RotateViewTool);
    if (c.navigator == tools_->MoveViewTool) {
      EXPECT_TRUE(panned);
    }
    EXPECT_EQ(zoomed, c.navigator == tools_->ZoomViewTool);
    if (c.navigator) {
      EXPECT_EQ(c.navigator->IsHorizontalOn(), horizontal) << "its direction flags restored";
    }
    EXPECT_TRUE(tool_.calls.empty());
  }
}

// A middle press soon after the last one at the same place comes from the
// toolkit as a double click, in place of the press: it starts the
// navigation as a press does, and its release ends it.
TEST_F(CanvasTest, AMiddleDoubleClickNavigatesAsAPress) {
  objects_->SetCurrentObject(AddSelectedQuad("quad"));
  const QTV_Viewport* v = viewports_->GetViewport(0);
  const auto send = [&](wxEventType type) {
    wxMouseEvent event(type);
    event.m_x = v->ScreenX + v->ScreenWidth / 2;
    event.m_y = v->ScreenY + v->ScreenHeight / 2;
    event.m_middleDown = type != wxEVT_MIDDLE_UP;
    event.SetEventObject(canvas());
    canvas()->GetEventHandler()->ProcessEvent(event);
  };
  send(wxEVT_MIDDLE_DCLICK);
  EXPECT_EQ(tools_->GetCurrentTool(), tools_->RotateViewTool);
  EXPECT_FALSE(canvas()->IsIdle());
  send(wxEVT_MIDDLE_UP);
  EXPECT_EQ(tools_->GetCurrentTool(), &tool_);
  EXPECT_TRUE(canvas()->IsIdle());
  EXPECT_FALSE(canvas()->HasCapture());
}

TEST_F(CanvasTest, WheelZoomsByTheSensitivityFactorAboutThePointer) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  input_.MouseMove(ScreenPointIn(0, v->ScreenWidth / 2, v->ScreenHeight / 2));
  ASSERT_TRUE(PumpUntil([&] { return viewports_->hoverIndex == 0; }));
  engine_->wheelZoomsView = 1;
  const struct {
    float sensitivity;
    int rotation;
    float factor;
  } cases[] = {{0.0f, -120, 2.0f}, {0.0f, 120, 0.5f}, {1.0f, -120, 1.05f}, {1.0f, 120, 1.0f / 1.05f}, {0.0f, 0, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    engine_->mouseWheelSensitivity = c.sensitivity;
    const float before = v->Zoom;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = c.rotation;
    wheel.m_wheelDelta = 120;
    canvas()->OnMouseWheel(wheel);
    EXPECT_NEAR(v->Zoom / before, c.factor, 1e-5f);
  }
}

TEST_F(CanvasTest, WheelStepsTheFirstBrushSettingThatIsOnInsteadOfZooming) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  input_.MouseMove(ScreenPointIn(0, 40, 40));
  ASSERT_TRUE(PumpUntil([&] { return viewports_->hoverIndex == 0; }));
  app_->SetReady(false);
  engine_->wheelZoomsView = 1;
  engine_->wheelVariesSize = 1;
  engine_->wheelVariesStrength = 1;
  const float zoom = v->Zoom;
  for (int rotation : {120, -120}) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = rotation;
    canvas()->OnMouseWheel(wheel);
  }
  const std::vector<int32_t> ran = PumpEvents({eEventStrengthUp, eEventStrengthUp + 1, eEventStrengthUp + 2,
                                               eEventStrengthUp + 3});
  EXPECT_EQ(ran, (std::vector<int32_t>{eEventStrengthUp, eEventStrengthUp + 1}));
  for (const QTVEvent& e : recorder_.Events()) EXPECT_EQ(e.A[0], 1) << "marked as coming from the wheel";
  EXPECT_EQ(v->Zoom, zoom);
  app_->SetReady(true);
}

// The repaint tick runs sixty times a second: it knows from the canvas's
// crossing events whether the pointer is over it, and gives the display a
// cursor only when the tool's cursor changed.
TEST_F(CanvasTest, RepaintTickFollowsThePointerAndSendsACursorOnlyWhenItChanges) {
  tool_.cursor = "BLANK";
  input_.MouseMove(ScreenPointIn(0, 20, 20));
  EXPECT_TRUE(PumpUntil([&] { return canvas()->IsPointerInside(); }));
  // Ticks run here as the timer runs them.
  const auto ticks = [&] {
    PumpPending();
    for (int i = 0; i < 3; ++i) frame_->RunRepaintTick();
    PumpPending();
  };
  ticks();  // the tick has shown the tool's cursor
  // A cursor put in place behind the tick's back stays while the tool's does not change.
  const wxCursor hand(wxCURSOR_HAND);
  canvas()->SetCursor(hand);
  ticks();
  EXPECT_TRUE(canvas()->GetCursor().IsSameAs(hand)) << "the tick sent the unchanged cursor again";
  tool_.cursor = "DEFAULT_ARROW";
  EXPECT_TRUE(PumpUntil([&] { return !canvas()->GetCursor().IsSameAs(hand); })) << "a changed cursor is shown";

  input_.MouseMove(wxPoint(5, 5));
  EXPECT_TRUE(PumpUntil([&] { return !canvas()->IsPointerInside(); }));
  tool_.cursor = "BLANK";
  canvas()->SetCursor(hand);
  ticks();
  EXPECT_TRUE(canvas()->GetCursor().IsSameAs(hand)) << "no cursor while the pointer is elsewhere";
}

}  // namespace

// Colours print as their values in failures.
void PrintTo(const wxColour& colour, std::ostream* out) { *out << colour.GetAsString(wxC2S_CSS_SYNTAX); }

namespace {

// The pixels of viewport n's rectangle in a screenshot of the canvas.
struct ViewportPixels {
  const wxImage& image;
  const QTV_Viewport* v;
  wxColour At(int x, int y) const {
    const int px = v->ScreenX + x, py = v->ScreenY + y;
    return wxColour(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py));
  }
};

TEST_F(CanvasTest, WithoutTheViewportsOwnDrawingFourGreyRectanglesWithABevel) {
  GLCanvas::SetViewportDrawingEnabled(false);
  const wxImage image = CanvasScreenshot();
  const int greys[4] = {128, 159, 191, 223};
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const QTV_Viewport* v = viewports_->GetViewport(n);
    ASSERT_TRUE(v->Shown);
    const ViewportPixels pixels{image, v};
    const int w = v->ScreenWidth, h = v->ScreenHeight;
    const wxColour grey(greys[n], greys[n], greys[n]), light(204, 204, 204), dark(51, 51, 51);
    EXPECT_EQ(pixels.At(w / 2, h / 2), grey);
    EXPECT_EQ(pixels.At(1, 1), grey);
    EXPECT_EQ(pixels.At(w - 2, h - 2), grey);
    EXPECT_EQ(pixels.At(0, h / 2), light);
    EXPECT_EQ(pixels.At(w / 2, 0), light);
    EXPECT_EQ(pixels.At(0, 0), light);
    EXPECT_EQ(pixels.At(w - 1, h / 2), dark);
    EXPECT_EQ(pixels.At(w / 2, h - 1), dark);
    EXPECT_EQ(pixels.At(w - 1, 0), dark);
    EXPECT_EQ(pixels.At(0, h - 1), dark);
  }
}

TEST_F(CanvasTest, WithTheViewportsOwnDrawingTheThemeCheckerDimmedOutsideTheCurrentView) {
  // The viewport colours of theme 3, as the application's start-up gives them to the engine.
  QTV_ThemeColour first{}, second{};
  ASSERT_TRUE(QTV_GetFixedThemeColour(3, 6, first));
  ASSERT_TRUE(QTV_GetFixedThemeColour(3, 7, second));
  QTV_ApplyThemeViewportColours(*engine_, first, second);
  QTV_Renderer4::ReleaseBackgroundTexture();
  viewports_->OnBackgroundChanged();
  viewports_->OnAllViewportsChanged();
  const wxImage image = CanvasScreenshot();
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const QTV_Viewport* v = viewports_->GetViewport(n);
    const ViewportPixels pixels{image, v};
    const float b = n == 0 ? 1.0f : 0.9f;
    const auto scaled = [b](int r, int g, int bl) {
      return wxColour(static_cast<unsigned char>(std::lround(r * b)), static_cast<unsigned char>(std::lround(g * b)),
                      static_cast<unsigned char>(std::lround(bl * b)));
    };
    const wxColour first = scaled(180, 180, 190), second = scaled(140, 140, 160);
    std::set<std::string> seen, strays;
    int others = 0;
    for (int y = 2; y < v->ScreenHeight - 2; y += 3)
      for (int x = 2; x < v->ScreenWidth - 2; x += 3) {
        const wxColour c = pixels.At(x, y);
        if (c == first) {
          seen.insert("first");
        } else if (c == second) {
          seen.insert("second");
        } else {
          ++others;
          if (strays.size() < 4) strays.insert(c.GetAsString(wxC2S_CSS_SYNTAX).ToStdString());
        }
      }
    EXPECT_EQ(seen.size(), 2u) << "both checker colours";
    EXPECT_EQ(others, 0) << "for example " << (strays.empty() ? "" : *strays.begin()) << " "
                         << (strays.size() > 1 ? *strays.rbegin() : "");
  }
}

}  // namespace
