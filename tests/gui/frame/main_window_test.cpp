// The main window in a real frame on the test display: its layout, the panel
// toggles, hiding with the frame, the close question, the engine pump and
// dropped files.
#include <gtest/gtest.h>
#include <wx/display.h>

#include <functional>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_EventIds.h"
#include "frame/QTV_BottomPanel.h"
#include "frame/QTV_MessageList.h"
#include "frame/QTV_OverlayWindow.h"
#include "frame/QTV_SidePanels.h"
#include "frame/QTV_UTF8.h"
#include "gui/frame/main_window_scene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "panels/QTV_MapPanels.h"
#include "widgets/QTV_DialogPanels.h"
#include "widgets/QTV_PanelBase.h"

using QTV::GUI::MainWindow;
using QTV::GUI::OverlayWindow;

namespace {

// This is a plain test without the scene's fixture, so no engine is set up for it and nothing is
// shown or laid out. It reads only what the window has once it is built, and it accepts a window
// that an earlier test already made.
TEST(MainWindowFrame, BuildsHiddenWithItsTimersCanvasAndMenuBar) {
  // The scene's window is made hidden as the application makes it.
  MainWindow* frame = MainWindow::Get();
  // The window is not deleted here. MainWindow::Get() finds it from now on, so the scene's
  // Window() takes this one over instead of making a second.
  if (!frame) frame = new MainWindow;
  EXPECT_EQ(frame->GetMinSize(), wxSize(1200, 720));
  EXPECT_TRUE(frame->GetPumpTimer().IsRunning());
  EXPECT_EQ(frame->GetPumpTimer().GetInterval(), 200);
  EXPECT_EQ(frame->GetPumpTimer().GetId(), 67152637);
  // A repaint tick without work stops its own timer, so a stopped timer is right as long as the
  // tick says it rests. The pump timer has to be running in any case.
  EXPECT_TRUE(frame->GetRepaintTimer().IsRunning() || frame->IsRepaintTickResting());
  EXPECT_EQ(frame->GetRepaintTimer().GetInterval(), 16);
  EXPECT_EQ(frame->GetRepaintTimer().GetId(), 90210);
  ASSERT_NE(frame->GetCanvas(), nullptr);
  EXPECT_EQ(frame->GetCanvas()->GetName(), "GLCanvas");
  EXPECT_EQ(frame->GetName(), "frame");
  // Only the addresses are compared: the frame's menu bar has to be the very object that
  // GetMainMenu() returns.
  EXPECT_EQ(frame->GetMenuBar(), reinterpret_cast<wxMenuBar*>(frame->GetMainMenu()));
  EXPECT_NE(frame->GetCanvas()->GetDropTarget(), nullptr);
  EXPECT_EQ(frame->GetBottomHolder()->GetHoverAlpha(), 128);
}

class MainWindowTest : public MainWindowScene {
 protected:
  // The toggles are settled before the scene's own teardown, while the engine still counts as
  // ready. frame_ is null only when the setup never got as far as fetching the window.
  void TearDown() override {
    if (frame_) SettleToggles();
    MainWindowScene::TearDown();
  }
  // A toggle shown and hidden again within one pump can come back when the
  // display's map notice arrives late (the test display has no window
  // manager): each toggle ends shown only for a collapsed panel, so that none
  // is left over an open panel for the tests after this one.
  void SettleToggles() {
    // It reads the windows afresh at each call, so the same check serves inside the loop and for
    // the final verdict. The bottom panel has no part in it, since it is never hidden behind a
    // toggle.
    const auto settled = [&] {
      return frame_->GetLeftToggle()->IsShown() == frame_->IsLeftPanelCollapsed() &&
             frame_->GetRightToggle()->IsShown() == frame_->IsRightPanelCollapsed() &&
             frame_->GetTopToggle()->IsShown() == frame_->IsTopPanelCollapsed();
    };
    // Each round pumps before it checks, so that a map notice arriving late is already applied
    // when the states are compared. Only then are the toggles corrected, and the next round's pump
    // shows whether the correction lasted. Five rounds bound the wait.
    for (int round = 0; round < 5; ++round) {
      PumpPending();
      if (settled()) break;
      frame_->GetLeftToggle()->Show(frame_->IsLeftPanelCollapsed());
      frame_->GetRightToggle()->Show(frame_->IsRightPanelCollapsed());
      frame_->GetTopToggle()->Show(frame_->IsTopPanelCollapsed());
    }
    EXPECT_TRUE(settled()) << "the panel toggles end as their panels are";
  }
};

TEST_F(MainWindowTest, FinalLayoutTakesEightTenthsOfTheDisplayWithACentredCanvasInStepsOf16) {
  // Display 0 is the one the frame is measured against, and the sizes below use the same integer
  // arithmetic: a display 1600 wide gives 1600 * 8 / 10 = 1280.
  const wxRect display = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
  EXPECT_EQ(frame_->GetSize(), wxSize(display.GetWidth() * 8 / 10, display.GetHeight() * 8 / 10));
  const wxSize client = frame_->GetClientSize();
  const int W = client.GetWidth(), H = client.GetHeight();
  const wxRect area = canvas()->GetRect();
  // The division drops the remainder, so the canvas is the largest multiple of 16 that fits. A
  // client width of 1270 gives 79 * 16 = 1264, and the 6 pixels left over put the canvas at x = 3.
  EXPECT_EQ(area.GetWidth(), W / 16 * 16);
  EXPECT_EQ(area.GetHeight(), H / 16 * 16);
  EXPECT_EQ(area.GetX(), (W - area.GetWidth()) / 2);
  EXPECT_EQ(area.GetY(), (H - area.GetHeight()) / 2);
  EXPECT_EQ(viewports_->canvasWidth, area.GetWidth());
  EXPECT_EQ(viewports_->canvasHeight, area.GetHeight());
  // The margins fill the rest of the client area.
  const int dx = area.GetX(), dy = area.GetY();
  EXPECT_EQ(frame_->GetMarginPanel(0)->GetRect(), wxRect(0, dy, dx, area.GetHeight()));
  // wxRect::GetRight() is the last column inside the rectangle, hence the + 1. With x = 3 and a
  // width of 1264 it is 1266, so the right margin starts at 1267 and is 1270 - 1266 - 1 = 3 wide.
  // GetBottom() works the same way for the lower margin.
  EXPECT_EQ(frame_->GetMarginPanel(1)->GetRect(), wxRect(area.GetRight() + 1, dy, W - area.GetRight() - 1, area.GetHeight()));
  EXPECT_EQ(frame_->GetMarginPanel(2)->GetRect(), wxRect(0, 0, W, dy));
  EXPECT_EQ(frame_->GetMarginPanel(3)->GetRect(), wxRect(0, area.GetBottom() + 1, W, H - area.GetBottom() - 1));

  // The 420 is the width of both side panels together, 70 on the left and 350 on the right. The
  // top and bottom panels fill what lies between them.
  EXPECT_EQ(frame_->GetTopPanel()->GetSize(), wxSize(W - 420, 26));
  EXPECT_EQ(frame_->GetLeftPanel()->GetSize(), wxSize(70, H));
  EXPECT_EQ(frame_->GetRightPanel()->GetSize(), wxSize(350, H));
  EXPECT_EQ(frame_->GetBottomPanel()->GetSize().GetWidth(), W - 420);

  // The holders float over the client area: left at its origin, right against
  // the canvas's right edge, the bottom one above the client area's bottom.
  const wxPoint origin = frame_->ClientToScreen(wxPoint(0, 0));
  EXPECT_EQ(frame_->GetLeftHolder()->GetPosition(), origin);
  // The right holder is 350 wide and ends flush with the canvas, not with the client area. In the
  // example above it starts at 3 + 1264 - 350 = 917 from the client origin.
  EXPECT_EQ(frame_->GetRightHolder()->GetPosition(), wxPoint(origin.x + area.GetRight() + 1 - 350, origin.y));
  EXPECT_EQ(frame_->GetTopHolder()->GetPosition(), wxPoint(origin.x + 70, origin.y));
  const int bottomHeight = frame_->GetBottomPanel()->GetSize().GetHeight();
  EXPECT_EQ(frame_->GetBottomHolder()->GetPosition(), wxPoint(origin.x + 70, origin.y + H - bottomHeight));
  EXPECT_TRUE(frame_->GetRightHolder()->IsShown());
  EXPECT_FALSE(frame_->GetRightToggle()->IsShown());
}

TEST_F(MainWindowTest, NeverSmallerThanTheMinimumSize) {
  // Both dimensions are below the minimum of 1200 by 720, so neither check can pass by the size
  // asked for.
  frame_->SetSize(600, 400);
  PumpPending();
  EXPECT_GE(frame_->GetSize().GetWidth(), 1200);
  EXPECT_GE(frame_->GetSize().GetHeight(), 720);
  // The later tests use the same window, so the size changed here is laid out anew before the test
  // ends.
  frame_->FinalizeLayout();
}

TEST_F(MainWindowTest, CentresOnTheDisplay) {
  const wxRect display = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
  // The setup has already centred the frame. Moving it to the corner first makes sure that the
  // position checked below comes from this call.
  frame_->Move(0, 0);
  frame_->CentreOnDisplay();
  PumpPending();
  EXPECT_EQ(frame_->GetPosition(), wxPoint((display.GetWidth() - frame_->GetSize().GetWidth()) / 2,
                                           (display.GetHeight() - frame_->GetSize().GetHeight()) / 2));
}

// Each toggle hides its holder and shows its toggle window, and back.
TEST_F(MainWindowTest, TogglesCollapseAndExpandOnePanel) {
  struct Case {
    const char* name;
    // Pointers to member functions let one loop body drive three panels. The call needs the
    // parentheses in (frame_->*c.toggle)(), because the call operator binds tighter than ->*.
    void (MainWindow::*toggle)();
    bool (MainWindow::*collapsed)() const;
    OverlayWindow* (MainWindow::*holder)() const;
  };
  const Case cases[] = {
      {"left", &MainWindow::ToggleLeftPanel, &MainWindow::IsLeftPanelCollapsed, &MainWindow::GetLeftHolder},
      {"right", &MainWindow::ToggleRightPanel, &MainWindow::IsRightPanelCollapsed, &MainWindow::GetRightHolder},
      {"top", &MainWindow::ToggleTopPanel, &MainWindow::IsTopPanelCollapsed, &MainWindow::GetTopHolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayWindow* holder = (frame_->*c.holder)();
    // The panel has to start expanded. Were it left collapsed by an earlier test, the first toggle
    // would open it and each check below would be reversed, so the test stops here instead.
    ASSERT_FALSE((frame_->*c.collapsed)());
    (frame_->*c.toggle)();
    PumpPending();
    EXPECT_TRUE((frame_->*c.collapsed)());
    EXPECT_FALSE(holder->IsShown());
    (frame_->*c.toggle)();
    PumpPending();
    EXPECT_FALSE((frame_->*c.collapsed)());
    EXPECT_TRUE(holder->IsShown());
  }
  // The top panel's collapse is copied to the viewport overlays and shrinks the side toggles.
  frame_->ToggleTopPanel();
  // No pump comes between the toggle and these checks: the property and the toggle sizes have to
  // be up to date when ToggleTopPanel() returns.
  EXPECT_TRUE(frame_->GetViewportOverlays()->GetCustomPropertyBool("QTV_COLLAPSED"));
  EXPECT_EQ(frame_->GetLeftToggle()->GetSize(), wxSize(16, 16));
  EXPECT_EQ(frame_->GetRightToggle()->GetSize(), wxSize(16, 16));
  frame_->ToggleTopPanel();
  EXPECT_FALSE(frame_->GetViewportOverlays()->GetCustomPropertyBool("QTV_COLLAPSED"));
  // With the top panel open, the side toggles are as wide as the panels they stand for, 70 and
  // 350, and as high as the top panel, 26.
  EXPECT_EQ(frame_->GetLeftToggle()->GetSize(), wxSize(70, 26));
  EXPECT_EQ(frame_->GetRightToggle()->GetSize(), wxSize(350, 26));
}

TEST_F(MainWindowTest, ToggleAllCollapsesUnlessAllAreCollapsedAndLeavesDisabledPanelsAlone) {
  // All four panels are expanded at this point, so the call collapses them. The next call finds
  // all of them collapsed and expands them again.
  frame_->ToggleAllPanels();
  EXPECT_TRUE(frame_->IsLeftPanelCollapsed());
  EXPECT_TRUE(frame_->IsRightPanelCollapsed());
  EXPECT_TRUE(frame_->IsTopPanelCollapsed());
  EXPECT_TRUE(frame_->IsBottomPanelCollapsed());
  // The bottom panel shows its collapse through its resting alpha, 160 when collapsed and 255,
  // fully opaque, when expanded, while its holder stays on screen.
  EXPECT_EQ(frame_->GetBottomHolder()->GetRestingAlpha(), 160) << "a collapsed bottom panel rests see-through";
  EXPECT_TRUE(frame_->GetBottomHolder()->IsShown()) << "the bottom panel is never hidden";
  EXPECT_FALSE(frame_->GetLeftHolder()->IsShown());
  EXPECT_TRUE(frame_->GetLeftToggle()->IsShown());
  frame_->ToggleAllPanels();
  EXPECT_FALSE(frame_->IsLeftPanelCollapsed());
  EXPECT_FALSE(frame_->IsTopPanelCollapsed());
  EXPECT_EQ(frame_->GetBottomHolder()->GetRestingAlpha(), 255);
  EXPECT_TRUE(frame_->GetLeftHolder()->IsShown());

  // One expanded panel is enough for the next toggle to collapse them all.
  frame_->ToggleAllPanels();
  // From the all-collapsed state this opens the right panel alone. The following ToggleAllPanels()
  // therefore meets a mixed state and must close the right panel, not open the other three.
  frame_->ToggleRightPanel();
  frame_->ToggleAllPanels();
  EXPECT_TRUE(frame_->IsRightPanelCollapsed());
  EXPECT_TRUE(frame_->IsLeftPanelCollapsed());
  frame_->ToggleAllPanels();

  // A panel the options do not let Spacebar toggle stays as it is.
  engine_->appOptions.canToggleLeftPanel = false;
  frame_->ToggleAllPanels();
  EXPECT_FALSE(frame_->IsLeftPanelCollapsed());
  EXPECT_TRUE(frame_->IsRightPanelCollapsed());
  // The left panel is still expanded here, yet the call has to expand the others. A panel that may
  // not be toggled therefore does not count as an expanded one; if it did, the others would be
  // collapsed again at each call and never come back.
  frame_->ToggleAllPanels();
  engine_->appOptions.canToggleLeftPanel = true;
  EXPECT_FALSE(frame_->IsRightPanelCollapsed());
  PumpPending();
}

TEST_F(MainWindowTest, HidingTheFrameHidesTheShownOverlaysAndShowingBringsBackExactlyThose) {
  frame_->ToggleLeftPanel();  // the left toggle shows, the left holder not
  PumpPending();
  // The snapshot holds a shown toggle beside a hidden holder, so showing every overlay on return
  // would fail as surely as showing none. It is compared by index, which needs the overlay list to
  // keep its order while the frame is hidden.
  std::vector<bool> before;
  for (int32_t i = 0; i < QTV::GUI::GetOverlayWindowCount(); ++i)
    before.push_back(QTV::GUI::GetOverlayWindowAt(i)->IsShown());
  frame_->Hide();
  PumpPending();
  for (int32_t i = 0; i < QTV::GUI::GetOverlayWindowCount(); ++i)
    EXPECT_FALSE(QTV::GUI::GetOverlayWindowAt(i)->IsShown()) << i;
  frame_->Show();
  PumpPending();
  for (int32_t i = 0; i < QTV::GUI::GetOverlayWindowCount(); ++i)
    EXPECT_EQ(QTV::GUI::GetOverlayWindowAt(i)->IsShown(), before[static_cast<size_t>(i)]) << i;
  // This expands the left panel again, the state that the other tests start from.
  frame_->ToggleLeftPanel();
}

TEST_F(MainWindowTest, CloseDoesNothingWhileTheEngineRestsAndStaysWhenTheExitIsDeclined) {
  // Switching off the timer work puts the application in the state it has while a progress dialog
  // runs. Close() must then be ignored without a question.
  app_->SetTimerWorkEnabled(false);
  frame_->Close();
  PumpPending();
  EXPECT_TRUE(frame_->IsShown());
  EXPECT_TRUE(script_.Boxes().empty()) << "no exit question while the progress dialog runs";
  app_->SetTimerWorkEnabled(true);
  // The answer is queued before Close(), so that the scripted box has it at hand when the question
  // comes.
  script_.QueueBoxAnswers({QTV_Box::No});
  frame_->Close();
  PumpPending();
  // The list of boxes covers the whole test. A count of one thus also confirms that the first
  // Close() asked nothing.
  EXPECT_EQ(script_.Boxes().size(), 1u);
  EXPECT_TRUE(frame_->IsShown());
  // A declined exit has to leave the same window registered, not merely some window visible.
  EXPECT_EQ(MainWindow::Get(), frame_);
}

TEST_F(MainWindowTest, PumpRunsTheEventQueueOnlyWhileTheEngineWorksAndNoButtonIsHeld) {
  const int32_t id = eEventAllViewportsChanged;
  struct Case {
    const char* name;
    bool timerWork, applicationReady, buttonHeld, runs;
  };
  // The first row meets all three conditions and each other row breaks just one of them, so a
  // failing row names the condition that was not respected.
  const Case cases[] = {
      {"working", true, true, false, true},
      {"progress dialog up", false, true, false, false},
      {"application busy", true, false, false, false},
      {"button held", true, true, true, false},
  };
  // With the timer stopped, RunPumpTick() is the only tick that these rows measure.
  frame_->GetPumpTimer().Stop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows that must not run leave their event in the queue. Without clearing it, the next row
    // would start with an event it did not post.
    QTV_ClearEventQueues();
    app_->SetTimerWorkEnabled(c.timerWork);
    app_->SetReady(c.applicationReady);
    script_.SetMouseButtons(c.buttonHeld ? 1 : 0);
    QTV_PostEvent(id);
    frame_->RunPumpTick();
    // An event that is no longer pending has been run, so the negated state is what the row
    // expects.
    EXPECT_EQ(!QTV_IsEventPending(id), c.runs);
  }
  // The buttons and both flags go back to the working state before the timer starts again;
  // otherwise its ticks would go on skipping the queue.
  script_.SetMouseButtons(0);
  app_->SetTimerWorkEnabled(true);
  app_->SetReady(true);
  frame_->GetPumpTimer().Start(MainWindow::kPumpIntervalMs);
}

TEST_F(MainWindowTest, ResizeRelaysOutAQuarterSecondAfterTheLastSizeEvent) {
  // The repaint timer is stopped so that no tick of its own takes the relayout before the test's
  // explicit ticks do.
  frame_->StopRepaintTimer();
  QTV_ClearEventQueues();
  // Starting the stopwatch stands for a size event that has just come in. The tick right after it
  // reads almost no elapsed time, well short of the quarter second, and must not post event 3011.
  frame_->GetResizeStopwatch().Start();
  frame_->RunRepaintTick();
  EXPECT_FALSE(QTV_IsEventPending(3011)) << "too early";
  // An explicit request makes the relayout due at once, so the test need not wait for the quarter
  // second to pass.
  frame_->RequestRelayout();
  frame_->RunRepaintTick();
  EXPECT_TRUE(QTV_IsEventPending(3011));
  // A running stopwatch means that a relayout is still owed. The tick has to stop it along with
  // posting the event, or the following ticks would post it again.
  EXPECT_FALSE(frame_->GetResizeStopwatch().IsRunning());
  frame_->GetRepaintTimer().Start(MainWindow::kRepaintIntervalMs);
}

// An overlay window that can fade (the test display composites no windows).
class FadingOverlay : public OverlayWindow {
 public:
  using OverlayWindow::OverlayWindow;
  // Claiming support for transparency lets the fade run on a display that could not show it.
  bool CanSetTransparent() override { return true; }
  // The alpha is accepted and dropped. The test follows the fade through GetCurrentAlpha(), not
  // through the window's look.
  bool SetTransparent(wxByte) override { return true; }
};

// With nothing to do the repaint tick rests, its timer stopped; whatever gives
// it work wakes it at the next idle pass, it does that work and rests again.
// A timer stopped from outside stays stopped.
TEST_F(MainWindowTest, RepaintTickRestsWithoutWorkAndWakesForIt) {
  auto* overlay = new FadingOverlay(frame_);
  // The fade row below is finished when the current alpha reaches 0, the hover alpha set here.
  overlay->SetHoverAlpha(0);
  struct Case {
    const char* name;
    // Each row pairs the action that creates the work with the test for its completion. The
    // lambdas capture by reference, so overlay and paints have to outlive the loop.
    std::function<void()> give;
    std::function<bool()> done;
  };
  // The redraw row stores the repaint count here at the moment of its request, not when the table
  // is built, so that earlier paints are not taken for the answer to it.
  int paints = 0;
  const Case cases[] = {
      {"redraw request",
       [&] {
         paints = engine_->repaintCounter;
         engine_->RequestRedraw();
       },
       [&] { return engine_->repaintCounter > paints && !engine_->IsRedrawRequested(); }},
      {"relayout", [&] { frame_->RequestRelayout(); }, [&] { return !frame_->GetResizeStopwatch().IsRunning(); }},
      {"fade", [&] { overlay->FadeOut(); }, [&] { return overlay->GetCurrentAlpha() == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tick has to be at rest before work is given. If the timer were still running from the
    // row before, the check for waking would pass without any waking.
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsRepaintTickResting(); })) << "the tick does not rest";
    EXPECT_FALSE(frame_->GetRepaintTimer().IsRunning());
    c.give();
    // The wake-up happens in an idle pass, so the timer is not expected to run right after the
    // request; the events have to be pumped first.
    EXPECT_TRUE(PumpUntil([&] { return frame_->GetRepaintTimer().IsRunning(); }, 1000)) << "not woken";
    EXPECT_TRUE(PumpUntil(c.done, 2000)) << "the work was not done";
  }
  ASSERT_TRUE(PumpUntil([&] { return frame_->IsRepaintTickResting(); }));
  // Stopping from outside differs from resting: the redraw request that follows stays pending and
  // the pump must not restart the timer. Only the explicit Start() below does.
  frame_->StopRepaintTimer();
  engine_->RequestRedraw();
  PumpPending();
  EXPECT_FALSE(frame_->GetRepaintTimer().IsRunning());
  EXPECT_TRUE(engine_->IsRedrawRequested());
  frame_->GetRepaintTimer().Start(MainWindow::kRepaintIntervalMs);
  overlay->Destroy();
}

TEST_F(MainWindowTest, DragBarsSitOnTheBottomAndRightPanelsWithTheirLimits) {
  const wxSize client = frame_->GetClientSize();
  const QTV::GUI::DragBar* bottom = frame_->GetBottomDragBar();
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->GetParent(), frame_->GetBottomPanel());
  EXPECT_EQ(bottom->GetPosition(), wxPoint(0, 0));
  // The bar spans the whole bottom panel, which is the client width less the 420 of the side
  // panels.
  EXPECT_EQ(bottom->GetSize().GetWidth(), client.GetWidth() - 420);
  EXPECT_GT(bottom->GetSize().GetHeight(), 0);
  EXPECT_LE(bottom->GetSize().GetHeight(), 20) << "the bar stays in the strip above the message lists";
  // moveFrame sets the two bars apart. The bottom one carries it and moves its holder's edge, as
  // the next test shows with the mouse; the right one does not.
  EXPECT_TRUE(bottom->moveFrame);
  EXPECT_EQ(bottom->topLimit, 300);
  EXPECT_EQ(bottom->bottomLimit, 34);

  const QTV::GUI::DragBar* right = frame_->GetRightDragBar();
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->GetParent(), frame_->GetRightPanel());
  // The position is relative to the right panel, which is as high as the client area. With a
  // client height of 800 the bar sits at y = 650.
  EXPECT_EQ(right->GetPosition(), wxPoint(0, client.GetHeight() - 150));
  EXPECT_EQ(right->GetSize().GetWidth(), 350);
  EXPECT_FALSE(right->moveFrame);
  EXPECT_EQ(right->topLimit, 200);
  EXPECT_EQ(right->bottomLimit, 34);
}

TEST_F(MainWindowTest, DraggingTheBottomBarMovesTheHoldersTopEdgeAndTheReleaseRelaysOut) {
  QTV::GUI::DragBar* bar = frame_->GetBottomDragBar();
  OverlayWindow* holder = frame_->GetBottomHolder();
  // Overlay windows can cover one another. Raising the holder lets the simulated press land on its
  // bar.
  holder->Raise();
  PumpPending();
  const wxRect before = holder->GetRect();
  frame_->StopRepaintTimer();  // the test runs the tick that relays out

  wxUIActionSimulator simulator;
  // The button is still held when this returns. The release is a separate step below, because the
  // relayout must wait for it.
  PressAndMove(simulator, bar, 0, -50);
  // The top edge went up 50 pixels, the bottom edge stayed.
  const wxRect dragged(before.x, before.y - 50, before.width, before.height + 50);
  EXPECT_TRUE(PumpUntil([&] { return holder->GetRect() == dragged; }, 2000)) << holder->GetRect().y;
  EXPECT_FALSE(frame_->GetResizeStopwatch().IsRunning()) << "no relayout while the button is held";
  simulator.MouseUp();
  // The release travels through the window system as an event, so the test pumps until the
  // stopwatch shows the request instead of checking at once.
  ASSERT_TRUE(PumpUntil([&] { return frame_->GetResizeStopwatch().IsRunning(); }, 2000)) << "the release asks for a relayout";
  // The tick below is run a single time, so the toolkit must report the button as released before
  // it.
  ASSERT_TRUE(PumpUntil([&] { return !wxGetMouseState().LeftIsDown(); }));

  // Emptying the queues makes sure that the event 3011 found afterwards was posted by this tick.
  QTV_ClearEventQueues();
  frame_->RunRepaintTick();
  EXPECT_TRUE(QTV_IsEventPending(3011));
  EXPECT_FALSE(frame_->GetResizeStopwatch().IsRunning());
  frame_->GetRepaintTimer().Start(MainWindow::kRepaintIntervalMs);
  // The panel took the holder's new height and laid its lists out below the bar.
  EXPECT_TRUE(PumpUntil([&] { return frame_->GetBottomPanel()->GetSize().GetHeight() == dragged.height; }, 2000));
  EXPECT_EQ(holder->GetRect(), dragged);
  // The message list leaves 24 pixels at the top of the panel. A holder dragged from 200 to 250
  // high gives a list of 226.
  EXPECT_EQ(frame_->GetBottomPanel()->GetMessageBox()->GetSize().GetHeight(), dragged.height - 24);
}

// Viewports > Configuration through the program's actions: once the events the
// change posts have run (the current viewport's refresh, then the layout event
// with the application's slots), each shown viewport has its overlay at its
// top left corner, clear of the side holders, the maximise button sits in the
// current viewport, and the overlays of hidden viewports are gone.
TEST_F(MainWindowTest, LayoutChangesPlaceTheOverlaysOverTheShownViewportsOnly) {
  // The layout event reaches the overlays through the application's slots, so these have to be
  // connected before the first action runs.
  app_->ConnectInterfaceSlots();
  QTV::GUI::ViewportOverlays* overlays = frame_->GetViewportOverlays();
  // The single viewport comes twice, each time after a layout with more viewports, so overlays
  // have to disappear from two different starting points.
  const char* const layouts[] = {"ChangeViewportSetup_FourViewports", "ChangeViewportSetup_OneViewport",
                                 "ChangeViewportSetup_ThreeViewports", "ChangeViewportSetup_TwoViewportsWide",
                                 "ChangeViewportSetup_FourViewportsB", "ChangeViewportSetup_OneViewport"};
  for (const char* action : layouts) {
    SCOPED_TRACE(action);
    QTV_ClearEventQueues();
    ASSERT_TRUE(app_->GetEventDispatch()->RunActionByName(action, -1));
    // The refresh and the layout update are separate events. Waiting for both avoids measuring
    // overlays that are still placed for the previous layout.
    ASSERT_TRUE(PumpUntil([] {
      return !QTV_IsEventPending(eEventRefreshCurrentViewport) && !QTV_IsEventPending(eEventUpdateViewportLayout);
    }));
    const wxPoint origin = canvas()->ClientToScreen(wxPoint(0, 0));
    const wxSize left = frame_->GetLeftHolder()->GetClientSize(), top = frame_->GetTopHolder()->GetClientSize();
    int shownViewports = 0;
    for (int i = 0; i < QTV::GUI::ViewportOverlays::kViewportCount; ++i) {
      SCOPED_TRACE(i);
      OverlayWindow* overlay = overlays->GetViewportOverlay(i);
      int32_t rect[4];
      // GetShownViewport() returns null for a hidden viewport, and rect is read only after that
      // check. For a shown one it holds x, y, width and height relative to the canvas.
      if (!viewports_->GetShownViewport(i, rect)) {
        EXPECT_FALSE(overlay->IsShown()) << "the overlay of a hidden viewport stays on screen";
        continue;
      }
      ++shownViewports;
      EXPECT_TRUE(overlay->IsShown());
      // The overlay sits 2 pixels inside its viewport, and past a side holder where the viewport
      // touches the canvas edge. With a left holder 70 wide, a viewport at x = 0 has its overlay
      // at 72 from the canvas origin, while one at x = 640 has it at 642. The top holder's height
      // shifts y in the same way.
      const wxPoint place(origin.x + rect[0] + 2 + (rect[0] == 0 ? left.x : 0),
                          origin.y + rect[1] + 2 + (rect[1] == 0 ? top.y : 0));
      EXPECT_TRUE(PumpUntil([&] { return overlay->GetPosition() == place; }, 2000))
          << "at " << overlay->GetPosition().x << "," << overlay->GetPosition().y << ", not " << place.x << ","
          << place.y;
      const wxRect viewport(origin + wxPoint(rect[0], rect[1]), wxSize(rect[2], rect[3]));
      EXPECT_TRUE(viewport.Contains(place)) << "outside its viewport";
    }
    // Without this check a layout that shows no viewport would skip every iteration and pass.
    EXPECT_GE(shownViewports, 1);
    OverlayWindow* maximize = overlays->GetMaximizeOverlay();
    int32_t rect[4];
    // Besides checking that the current viewport is shown, this call fills rect for the comparison
    // below.
    ASSERT_NE(viewports_->GetShownViewport(viewports_->GetCurrentViewport()->ViewportIndex, rect), nullptr);
    EXPECT_TRUE(maximize->IsShown());
    const wxRect current(origin + wxPoint(rect[0], rect[1]), wxSize(rect[2], rect[3]));
    // The whole button has to lie inside the viewport, not just its corner. It is polled because
    // the move may take effect later.
    EXPECT_TRUE(PumpUntil([&] { return current.Contains(maximize->GetRect()); }, 2000))
        << "the maximise button is outside the current viewport";
  }
}

// The files' paths as the input/output manager was asked to open or import them.
class RecordingIOManager : public QTV_IOManagerInterface {
 public:
  // An ending of .png gives 0, .obj gives 1 and anything else -1, so "/tmp/x.zzz" is of no known
  // kind. The length check keeps the subtraction of 4 from going below zero on short names.
  int32_t GetFileKindForExtension(const char* path) override {
    const std::string name = path;
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? 0 : (name.ends_with(".obj") ? 1 : -1);
  }
  // The path is only noted down and no file is touched, so the tests can drop names that do not
  // exist.
  void OpenFile(const char* path) override { opened.push_back(path); }
  QTV_MaterialMapSource* ImportImageMap(const char* path) override {
    imported.push_back(path);
    // Null tells the caller that no map came of the path; the tests look at the recorded names
    // alone.
    return nullptr;
  }
  QTV_MaterialMapSource* ImportImageMaps(const std::vector<std::string>& paths) override {
    // The batch is noted first, then the inherited import runs and hands the paths one by one to
    // ImportImageMap() above. One drop thus leaves its trace in both lists.
    batches.push_back(paths);
    return QTV_IOManagerInterface::ImportImageMaps(paths);
  }
  std::vector<std::string> opened, imported;
  std::vector<std::vector<std::string>> batches;  // the imports of several maps at once
};

class MainWindowDropTest : public MainWindowScene {
 protected:
  // The scene registers its managers first, and the factory set afterwards replaces the one for
  // input and output. In the reverse order the scene's registration could put its own back.
  void RegisterManagers() override {
    MainWindowScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eIO, [](QTV_Managers& registry) -> QTV_Manager* {
      auto* manager = new RecordingIOManager;
      registry.ioManager = manager;
      return manager;
    });
  }
  // The cast to a reference throws std::bad_cast when another manager is installed, so a test
  // cannot read empty lists from the wrong object by mistake.
  RecordingIOManager& IO() { return dynamic_cast<RecordingIOManager&>(QTV_IOManagerInterface::Get()); }
};

TEST_F(MainWindowDropTest, DroppedFilesOpenTheFirstOrImportAllImages) {
  struct Case {
    std::vector<std::string> names;
    bool accepted;
    std::vector<std::string> opened, imported;
  };
  // Several images are imported together, but a single image is opened like any other file. When
  // the first name is no image, only that one is opened and the rest are left out; an empty drop
  // is refused.
  const Case cases[] = {
      {{}, false, {}, {}},
      {{"/tmp/a.obj"}, true, {"/tmp/a.obj"}, {}},
      {{"/tmp/a.png"}, true, {"/tmp/a.png"}, {}},
      {{"/tmp/a.png", "/tmp/b.png"}, true, {}, {"/tmp/a.png", "/tmp/b.png"}},
      {{"/tmp/a.obj", "/tmp/b.png"}, true, {"/tmp/a.obj"}, {}},
      {{"/tmp/x.zzz", "/tmp/b.png"}, true, {"/tmp/x.zzz"}, {}},
      // A file that happens to carry the name of the program's drag marker is a file.
      {{"managerTreeCtrl"}, true, {"managerTreeCtrl"}, {}},
      {{"/tmp/caf\xC3\xA9.obj"}, true, {"/tmp/caf\xC3\xA9.obj"}, {}},
  };
  auto* target = dynamic_cast<QTV::GUI::ViewportDropTarget*>(canvas()->GetDropTarget());
  ASSERT_NE(target, nullptr);
  for (const Case& c : cases) {
    // The manager lives through the whole table, so its records are emptied for each row.
    IO().opened.clear();
    IO().imported.clear();
    wxArrayString names;
    // The names are UTF-8 bytes, C3 A9 being the é in the last row. Converting them explicitly
    // keeps them independent of the locale, and the recorded path must come back with the same
    // bytes.
    for (const std::string& name : c.names) names.Add(wxString::FromUTF8(name.c_str()));
    EXPECT_EQ(target->OnDropFiles(10, 10, names), c.accepted);
    EXPECT_EQ(IO().opened, c.opened);
    EXPECT_EQ(IO().imported, c.imported);
  }
  // The program's own drag opens nothing.
  IO().opened.clear();
  EXPECT_TRUE(target->OnDropManagerItems(10, 10));
  EXPECT_TRUE(IO().opened.empty());
}

// Files dropped on the map list: all of them are imported as maps, together
// (one transparency question), whatever their kind; nothing is opened.
TEST_F(MainWindowDropTest, FilesDroppedOnTheMapListAreImportedTogether) {
  using Paths = std::vector<std::string>;
  const struct {
    Paths names;
    bool accepted;
  } cases[] = {
      {{}, false},
      {{"/tmp/a.png"}, true},
      {{"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}, true},
      {{"/tmp/a.png", "/tmp/caf\xC3\xA9.obj"}, true},
  };
  // The drop target is used on its own, without a map list window around it.
  QTV::GUI::ImageMapDropTarget target;
  for (const auto& c : cases) {
    IO().imported.clear();
    IO().batches.clear();
    wxArrayString names;
    for (const std::string& name : c.names) names.Add(wxString::FromUTF8(name.c_str()));
    EXPECT_EQ(target.OnDropFiles(0, 0, names), c.accepted);
    // Even the .obj name has to appear here, which shows that the map list does not sort files by
    // kind as the canvas does.
    EXPECT_EQ(IO().imported, c.names);
    // All names form a single batch, in their order. An empty drop must leave no batch at all,
    // which is different from one batch without names.
    EXPECT_EQ(IO().batches, c.names.empty() ? std::vector<Paths>{} : std::vector<Paths>{c.names});
    EXPECT_TRUE(IO().opened.empty());
  }
}

}  // namespace
