// Overlay windows: fades with transparency (injected, as bare Xvfb has no
// compositor) and without it, the hover alpha; the viewport overlays' placement
// over the viewports and their choices, which act by item index.
#include "frame/QTV_OverlayWindow.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <string>
#include <vector>

#include "QTV_TernvaleLibraries.h"
#include "events/QTV_Events.h"
#include "gui/gui_test_support.h"
#include "qtv_engine_scene.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "widgets/QTV_ComboBox.h"

using namespace QTV::GUI;

namespace {

// An overlay on a display that can make windows transparent: records the alphas it is given.
class TransparentOverlay : public OverlayWindow {
 public:
  using OverlayWindow::OverlayWindow;
  // Answering true makes the fades go through their alpha steps whatever the display can do.
  bool CanSetTransparent() override { return true; }
  // Records the alpha and reports success without calling the base class, so the window itself
  // stays opaque.
  bool SetTransparent(wxByte alpha) override {
    given.push_back(alpha);
    return true;
  }
  std::vector<int> given;
};

// The overlays are children of parent_, which destroys them, so the tests can create them with a
// bare new.
class OverlayFadeTest : public testing::Test {
 protected:
  void SetUp() override {
    parent_ = new wxFrame(nullptr, wxID_ANY, "overlay parent", wxPoint(0, 0), wxSize(600, 400));
    parent_->Show();
    // A window is mapped some time after Show returns, so events are pumped until it is really on
    // screen.
    ASSERT_TRUE(PumpUntil([&] { return parent_->IsShownOnScreen(); }));
  }
  void TearDown() override {
    // The test's overlays go with their parent and leave the list.
    const int32_t before = GetOverlayWindowCount();
    // Destroying a frame is put off until events are handled, so the count is taken beforehand and
    // the queue pumped until it drops. With no overlays there is nothing to wait for; otherwise
    // the wait ends after 2000 ms at the latest.
    parent_->Destroy();
    PumpUntil([&] { return GetOverlayWindowCount() < before || before == 0; }, 2000);
  }
  // Drives a fade by hand and returns the alphas given on the way. The limit of 20 steps ends the
  // loop if the target is not reached; a full fade in takes 7 and a full fade out 4.
  std::vector<int> StepAll(TransparentOverlay* overlay) {
    overlay->given.clear();
    for (int i = 0; i < 20 && overlay->GetCurrentAlpha() != overlay->GetTargetAlpha(); ++i) overlay->FadeStep();
    return overlay->given;
  }
  wxFrame* parent_ = nullptr;
};

TEST_F(OverlayFadeTest, FadesInFromTheHoverFloorAndOutToHidden) {
  auto* overlay = new TransparentOverlay(parent_);
  overlay->SetSize(100, 30);
  overlay->Hide();
  overlay->FadeIn();
  EXPECT_TRUE(overlay->IsShown());
  // The rise begins at the hover alpha, 64, and goes up by 32; 224 + 32 = 256 is cut to 255.
  EXPECT_EQ(StepAll(overlay), (std::vector<int>{64, 96, 128, 160, 192, 224, 255}));

  overlay->FadeOut();
  EXPECT_FALSE(overlay->IsEnabled());
  EXPECT_TRUE(overlay->IsShown()) << "the fade hides it, not the call";
  // The way out goes down by 64: 255, 191, 127, 63, and then 0, since 63 - 64 would be negative.
  // Reaching 0 is what hides the window.
  EXPECT_EQ(StepAll(overlay), (std::vector<int>{191, 127, 63, 0}));
  EXPECT_FALSE(overlay->IsShown());

  overlay->FadeIn();  // from hidden again: starts at 0
  EXPECT_TRUE(overlay->IsEnabled());
  EXPECT_EQ(StepAll(overlay).front(), 64);
}

TEST_F(OverlayFadeTest, PointerOverTheWindowFadesToTheHoverAlphaOnly) {
  auto* overlay = new TransparentOverlay(parent_);
  overlay->SetSize(100, 30);
  overlay->Move(200, 150);
  overlay->FadeIn();
  StepAll(overlay);
  // The move may be carried out later than the call, and the pointer positions below are worked
  // out from the window's real place.
  ASSERT_TRUE(PumpUntil([&] { return overlay->GetPosition() == wxPoint(200, 150); }));

  // A screen position 10 pixels into the client area. Adding 300 to x further down leaves the
  // window, which is 100 wide.
  const wxPoint inside = overlay->GetPosition() + overlay->GetClientAreaOrigin() + wxPoint(10, 10);
  overlay->UpdateHoverAlpha(inside.x, inside.y);
  EXPECT_EQ(overlay->GetTargetAlpha(), 64);
  EXPECT_EQ(StepAll(overlay).back(), 64) << "the fade stops at the hover alpha, not at 0";
  EXPECT_TRUE(overlay->IsShown());

  overlay->UpdateHoverAlpha(inside.x + 300, inside.y);
  EXPECT_EQ(overlay->GetTargetAlpha(), 255);

  // The target is the asked alpha raised to the hover alpha and held to at most 255. In the last
  // row the hover alpha itself is cut from 300 to 255, which then lifts the asked 100 to 255.
  const struct {
    int hover, asked, target;
  } clamps[] = {{64, 10, 64}, {64, 300, 255}, {64, 100, 100}, {128, 64, 128}, {300, 100, 255}};
  for (const auto& c : clamps) {
    overlay->SetHoverAlpha(c.hover);
    overlay->SetTargetAlpha(c.asked);
    EXPECT_EQ(overlay->GetTargetAlpha(), c.target) << c.hover << " " << c.asked;
  }
}

TEST_F(OverlayFadeTest, RestingAlphaIsAppliedAtOnceAndCapsTheFades) {
  auto* overlay = new TransparentOverlay(parent_);
  overlay->SetSize(100, 30);
  overlay->Move(200, 150);
  overlay->SetHoverAlpha(128);
  overlay->FadeIn();
  StepAll(overlay);
  ASSERT_TRUE(PumpUntil([&] { return overlay->GetPosition() == wxPoint(200, 150); }));

  overlay->given.clear();
  overlay->SetRestingAlpha(160);
  // A single alpha is given: the change from 255 to 160 is a jump, not a fade.
  EXPECT_EQ(overlay->given, std::vector<int>{160});
  EXPECT_EQ(overlay->GetRestingAlpha(), 160);
  EXPECT_EQ(overlay->GetCurrentAlpha(), 160);

  // The pointer away keeps it at rest; over it, the hover alpha; away again, back to 160.
  const wxPoint inside = overlay->GetPosition() + overlay->GetClientAreaOrigin() + wxPoint(10, 10);
  overlay->UpdateHoverAlpha(inside.x + 300, inside.y);
  EXPECT_EQ(overlay->GetTargetAlpha(), 160);
  overlay->UpdateHoverAlpha(inside.x, inside.y);
  // One step is enough: 160 - 64 = 96 would pass the hover alpha, so the fade stops at 128.
  EXPECT_EQ(StepAll(overlay), std::vector<int>{128});
  overlay->UpdateHoverAlpha(inside.x + 300, inside.y);
  // One step of 32 goes from 128 to exactly the resting 160.
  EXPECT_EQ(StepAll(overlay), std::vector<int>{160});

  // A fade-in from hidden stops at the resting alpha.
  overlay->FadeOut();
  StepAll(overlay);
  ASSERT_FALSE(overlay->IsShown());
  overlay->FadeIn();
  EXPECT_EQ(StepAll(overlay).back(), 160);

  // Opaque again at once; a window fading out keeps fading to hidden.
  overlay->given.clear();
  overlay->SetRestingAlpha(255);
  EXPECT_EQ(overlay->given, std::vector<int>{255});
  // The order matters here: the fade out has already set the target to 0, and the new resting
  // alpha must not raise it.
  overlay->FadeOut();
  overlay->SetRestingAlpha(160);
  EXPECT_EQ(overlay->GetTargetAlpha(), 0);
  StepAll(overlay);
  EXPECT_FALSE(overlay->IsShown());
}

TEST_F(OverlayFadeTest, WithoutTransparencyShowsAndHidesAtOnce) {
  auto* overlay = new OverlayWindow(parent_);
  // The plain class asks the real display. Where that can do transparency the fades take steps,
  // and the checks right after the calls would not hold.
  if (overlay->CanSetTransparent()) GTEST_SKIP() << "this display composites windows";
  overlay->Hide();
  overlay->FadeIn();
  EXPECT_TRUE(overlay->IsShown());
  overlay->FadeOut();
  EXPECT_FALSE(overlay->IsShown());
  // A step with no fade under way changes nothing. The window was hidden with its alpha still at
  // 255, so it does not come back half transparent.
  overlay->FadeStep();
  EXPECT_EQ(overlay->GetCurrentAlpha(), 255);
}

TEST_F(OverlayFadeTest, EveryLiveOverlayIsListedInCreationOrder) {
  // Overlays that are already alive come first in the list, so the positions below are counted
  // from here. Positions outside the list give null.
  const int32_t before = GetOverlayWindowCount();
  auto* first = new OverlayWindow(parent_);
  auto* second = new ToggleFrameOverlay(parent_);
  ASSERT_EQ(GetOverlayWindowCount(), before + 2);
  EXPECT_EQ(GetOverlayWindowAt(before), first);
  EXPECT_EQ(GetOverlayWindowAt(before + 1), second);
  EXPECT_EQ(GetOverlayWindowAt(before + 2), nullptr);
  EXPECT_EQ(GetOverlayWindowAt(-1), nullptr);
  EXPECT_EQ(ViewportOverlays::GetOverlayCount(), before + 2);

  delete first;  // a destroyed overlay leaves the list, so no walk meets it
  ASSERT_EQ(GetOverlayWindowCount(), before + 1);
  // The later overlay moves down one place, from before + 1 to before.
  EXPECT_EQ(GetOverlayWindowAt(before), second);
}

// ---- The viewport overlays over a real engine ----

class ViewportOverlaysTest : public EngineScene {
 protected:
  ViewportOverlaysTest() : EngineScene("viewport_overlays") {}
  void RegisterManagers() override {
    // TearDown sets both handlers to null again, so none outlasts this fixture.
    QTV_SetGeneralOperationsHandler(nullptr);
    QTV_SetMapEventsHandler(nullptr);
    QTV_RegisterTernvaleLibraries();
    QTV_InitializeEvents();
  }

  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    // The cast gives null if no manager is registered or it is of another type, and the assert
    // below then ends the set-up.
    viewports_ = dynamic_cast<QTV_ViewportManager*>(QTV_Managers::Find(QTV_Managers::eViewport));
    ASSERT_NE(viewports_, nullptr);
    main_ = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(1300, 900));
    canvas_ = new wxPanel(main_, wxID_ANY, wxPoint(0, 0), wxSize(1200, 800));
    // The two holders cover the canvas's left 70 and top 26 pixels. They have no border, so their
    // client sizes are these same numbers.
    left_ = new wxFrame(main_, wxID_ANY, "left", wxPoint(0, 0), wxSize(70, 800), wxBORDER_NONE);
    top_ = new wxFrame(main_, wxID_ANY, "top", wxPoint(0, 0), wxSize(700, 26), wxBORDER_NONE);
    main_->Show();
    ASSERT_TRUE(PumpUntil([&] { return main_->IsShownOnScreen(); }));
    overlays_ = std::make_unique<ViewportOverlays>(main_, canvas_);
    // The third entry is null: there is no holder in that place.
    overlays_->SetSideHolders({left_, top_, nullptr});
    // The same size as the panel, so viewport rectangles can be added directly to the panel's
    // screen position.
    viewports_->SetCanvasSize(1200, 800);
    viewports_->SetViewportSetup(5);
    // Comes last, so that events posted during set-up are not counted among those a test's choice
    // causes.
    QTV_ClearEventQueues();
  }

  void TearDown() override {
    for (int i = 0; i < ViewportOverlays::kViewportCount; ++i) overlays_->GetViewportOverlay(i)->Hide();
    overlays_->GetMaximizeOverlay()->Hide();
    // The overlays object was built on main_ and canvas_, so it goes before they do. The pump
    // after Destroy lets the put-off deletion happen while the engine still exists.
    overlays_.reset();
    main_->Destroy();
    PumpPending();
    EngineScene::TearDown();
    QTV_SetGeneralOperationsHandler(nullptr);
    QTV_SetMapEventsHandler(nullptr);
  }

  std::vector<std::string> Items(ComboBox* box) {
    std::vector<std::string> out;
    for (const wxString& item : box->GetItems()) out.push_back(item.utf8_string());
    return out;
  }
  // The item's position among the items that are not separators (what a choice sends); -1 when absent.
  int ChoiceIndex(ComboBox* box, const char* text) {
    int index = 0;
    for (const wxString& item : box->GetItems()) {
      if (item == "-") continue;
      if (item.utf8_string() == text) return index;
      ++index;
    }
    return -1;
  }
  // Chooses the item as the box's menu does.
  void Choose(ComboBox* box, const char* text) {
    const int index = ChoiceIndex(box, text);
    ASSERT_GE(index, 0) << text;
    // The text is set before the event is sent, so a handler finds the box already showing the
    // choice. ProcessEvent runs the handlers before it returns.
    box->SetValue(wxString::FromUTF8(text));
    wxCommandEvent event(wxEVT_COMBOBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(index);
    box->GetEventHandler()->ProcessEvent(event);
  }

  QTV_ViewportManager* viewports_ = nullptr;
  // Owns the canvas and both holder frames as its children, so destroying it is enough for all of
  // them.
  wxFrame* main_ = nullptr;
  wxPanel* canvas_ = nullptr;
  wxFrame* left_ = nullptr;
  wxFrame* top_ = nullptr;
  std::unique_ptr<ViewportOverlays> overlays_;
};

TEST_F(ViewportOverlaysTest, OverlaysSitInsideTheirViewportsClearOfTheSideHolders) {
  overlays_->LayoutOverlays();
  // Overlay positions are compared in screen coordinates, so the canvas corner is converted once
  // and the rectangles are added to it.
  const wxPoint origin = canvas_->ClientToScreen(wxPoint(0, 0));
  int32_t rect[4];
  for (int i = 0; i < ViewportOverlays::kViewportCount; ++i) {
    ASSERT_NE(viewports_->GetShownViewport(i, rect), nullptr) << i;
    OverlayWindow* overlay = overlays_->GetViewportOverlay(i);
    EXPECT_TRUE(overlay->IsShown()) << i;
    // Two pixels in from the viewport's corner, and past a holder just where the viewport touches
    // that edge of the canvas. A viewport at (0, 0) has its overlay at origin + (72, 28).
    wxPoint place(origin.x + rect[0] + 2, origin.y + rect[1] + 2);
    if (rect[0] == 0) place.x += left_->GetClientSize().x;
    if (rect[1] == 0) place.y += top_->GetClientSize().y;
    EXPECT_TRUE(PumpUntil([&] { return overlay->GetPosition() == place; }, 2000)) << i;
    EXPECT_LE(overlays_->GetDisplayModeBox(i)->GetSize().x, 150);
    const wxRect display = overlays_->GetDisplayModeBox(i)->GetRect();
    // GetRight is the last pixel inside the box, so the overlay ends one pixel beyond it: a box at
    // x 100 and 50 wide has its right at 149 and needs a width of 151.
    EXPECT_EQ(overlay->GetSize(), wxSize(display.GetRight() + 2, display.height + 1));
  }
  // The maximise overlay: top right corner of the current (main) viewport.
  viewports_->GetShownViewport(0, rect);
  OverlayWindow* maximize = overlays_->GetMaximizeOverlay();
  EXPECT_TRUE(maximize->IsShown());
  // The left edge is 22 pixels short of the viewport's right edge: a viewport from 0 to 1200 gives
  // x 1178. The top holder pushes it down by its height.
  const wxPoint corner(origin.x + rect[0] + rect[2] - 20 - 2, origin.y + 2 + top_->GetClientSize().y);
  EXPECT_TRUE(PumpUntil([&] { return maximize->GetPosition() == corner; }, 2000));
}

TEST_F(ViewportOverlaysTest, OrientationChoicesFollowTheViewportAndItsLock) {
  // A locked viewport offers a much shorter menu, as viewport 2 shows below, so this one is
  // unlocked before the menus are filled.
  viewports_->GetViewport(1)->ClearViewLocked();
  overlays_->RefreshMenus();
  const std::vector<std::string> main = Items(overlays_->GetOrientationBox(0));
  EXPECT_EQ(main, (std::vector<std::string>{"Orientation", "Lock", "-", "Front", "Back", "Left", "Right", "Top",
                                            "Bottom", "-", "User"}));
  const std::vector<std::string> second = Items(overlays_->GetOrientationBox(1));
  // The main viewport's 11 entries, separators included, become 20 here; the "(Auto)" choices are
  // among the additions.
  EXPECT_EQ(second.size(), main.size() + 9);
  EXPECT_GE(ChoiceIndex(overlays_->GetOrientationBox(1), "Copy Main (Auto)"), 0);
  EXPECT_EQ(overlays_->GetOrientationBox(1)->GetValue(), "Top (Auto)");

  viewports_->GetViewport(2)->SetViewLocked();
  overlays_->RefreshMenus();
  EXPECT_EQ(Items(overlays_->GetOrientationBox(2)), (std::vector<std::string>{"Orientation", "Unlock", "Left (Auto)"}));
  // The lock also disables the display mode box, but just for the locked viewport.
  EXPECT_FALSE(overlays_->GetDisplayModeBox(2)->IsEnabled());
  EXPECT_TRUE(overlays_->GetDisplayModeBox(1)->IsEnabled());
}

TEST_F(ViewportOverlaysTest, ChoosingAnOrientationPostsItsEventForThatViewport) {
  QTV_Viewport* viewport = viewports_->GetViewport(1);
  viewport->ClearViewLocked();
  overlays_->RefreshMenus();
  ComboBox* box = overlays_->GetOrientationBox(1);
  // A choice with an event of its own runs that first and the layout update after it. "User" and
  // the heading "Orientation" cause the layout update alone.
  const struct {
    const char* item;
    std::vector<int32_t> events;
    int autoFlag;
  } cases[] = {
      {"Front", {eEventFrontView, eEventUpdateViewportLayout}, 0},
      {"Bottom (Auto)", {eEventBottomView, eEventUpdateViewportLayout}, 1},
      {"Copy Main (Auto)", {eEventCopyMainViewport, eEventUpdateViewportLayout}, 1},
      {"Lock", {eEventToggleViewLocked, eEventUpdateViewportLayout}, 0},
      {"User", {eEventUpdateViewportLayout}, 0},
      {"Orientation", {eEventUpdateViewportLayout}, 0},
  };
  for (const auto& c : cases) {
    Choose(box, c.item);
    const std::vector<int32_t> ran = PumpEvents({eEventFrontView, eEventBottomView, eEventCopyMainViewport,
                                                 eEventToggleViewLocked, eEventUpdateViewportLayout});
    EXPECT_EQ(ran, c.events) << c.item;
    // The first event carries the viewport's ID and the auto flag. Choices with one event have no
    // flag to check, and testing ran's size as well keeps a failed comparison from indexing events
    // that did not run.
    if (c.events.size() == 2 && ran.size() == 2) {
      EXPECT_EQ(recorder_.Events()[0].objectId, static_cast<int32_t>(viewport->GetID())) << c.item;
      EXPECT_EQ(recorder_.Events()[0].A[0], c.autoFlag) << c.item;
    }
  }
}

TEST_F(ViewportOverlaysTest, ChoosingADisplayModeSetsItOnThatViewport) {
  overlays_->RefreshMenus();
  QTV_Viewport* viewport = viewports_->GetViewport(3);
  ComboBox* box = overlays_->GetDisplayModeBox(3);
  EXPECT_EQ(box->GetValue(), "Color Maps") << "the scene's default: the colour channel";

  Choose(box, "Shiny Grey");
  EXPECT_EQ(viewport->DisplayMode, 4);
  // Pumping here also takes the layout event off the queue before the next choice.
  EXPECT_EQ(PumpEvents({eEventUpdateViewportLayout}), std::vector<int32_t>{eEventUpdateViewportLayout});

  Choose(box, "Bump Maps");
  // The map choices share mode 3, which "Color Maps" uses too, so the channel name has to be
  // checked to tell them apart.
  EXPECT_EQ(viewport->DisplayMode, 3);
  EXPECT_STREQ(viewport->MaterialChannelName.GetData(), "Bump");

  overlays_->RefreshMenus();
  EXPECT_EQ(box->GetValue(), "Bump Maps");
  EXPECT_EQ(viewports_->GetViewport(0)->DisplayMode, 3) << "the other viewports keep theirs";
}

TEST_F(ViewportOverlaysTest, CollapsedOrHiddenMainWindowFadesTheOverlaysOut) {
  overlays_->LayoutOverlays();
  ASSERT_TRUE(overlays_->GetViewportOverlay(0)->IsShown());
  // With transparency the overlays would still be shown straight after the call, part of the way
  // through their fade.
  if (overlays_->GetViewportOverlay(0)->CanSetTransparent()) GTEST_SKIP() << "this display composites windows";

  overlays_->SetCustomPropertyBool(kFlagCollapsed, true);
  overlays_->UpdateVisibility();
  for (int i = 0; i < ViewportOverlays::kViewportCount; ++i) EXPECT_FALSE(overlays_->GetViewportOverlay(i)->IsShown());
  EXPECT_FALSE(overlays_->GetMaximizeOverlay()->IsShown());
  // Placing the overlays normally shows them, so this call would bring them back if it ignored the
  // collapsed flag.
  overlays_->LayoutOverlays();
  EXPECT_FALSE(overlays_->GetViewportOverlay(0)->IsShown()) << "placement leaves collapsed overlays hidden";

  overlays_->SetCustomPropertyBool(kFlagCollapsed, false);
  // Clearing the flag and updating is enough to bring all the overlays back, with no new layout
  // call.
  overlays_->UpdateVisibility();
  for (int i = 0; i < ViewportOverlays::kViewportCount; ++i) EXPECT_TRUE(overlays_->GetViewportOverlay(i)->IsShown());
  EXPECT_TRUE(overlays_->GetMaximizeOverlay()->IsShown());
}

}  // namespace
