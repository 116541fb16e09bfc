// The hover manager's requests, thread and result, and the hover text.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "layers/QTV_LayerManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "render/viewports/viewport_scene.h"
#include "viewports/QTV_ViewportHoverManager.h"

namespace {

class ViewportHoverTest : public ViewportScene {
 protected:
  void RegisterManagers() override {
    ViewportScene::RegisterManagers();
    QTV_RegisterViewportHoverManager();
  }

  void SetUp() override {
    ViewportScene::SetUp();
    // A fatal assertion leaves just the function it is in, so a failed base set-up still returns
    // here and has to be checked before the manager is used.
    if (HasFatalFailure()) return;
    hover_ = QTV_GetViewportHoverManager();
    ASSERT_NE(hover_, nullptr);
  }

  // Polls for about two seconds at least (2000 sleeps of 1 ms) before failing, so a stuck pick
  // cannot hang the run. The fatal assertion ends this helper, not the calling test.
  void WaitIdle() {
    for (int i = 0; i < 2000 && hover_->IsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(hover_->IsBusy());
  }

  struct Result {
    bool available;
    int32_t id, polygon, x, y;
    QTV_Viewport* viewport;
  };
  Result Read() {
    // Zeroed first, so a polygon of -1 in a test must have been written by GetHoverResult and
    // cannot be left over from the initialiser.
    Result r{};
    r.available = hover_->GetHoverResult(r.id, r.polygon, r.x, r.y, r.viewport);
    return r;
  }

  // A front-facing triangle covering the lower left of a 200 x 200 front view.
  QTV_Object* Triangle() {
    MeshData data;
    data.positions = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    data.polygons = {{0, 1, 2}};
    return AddObject("Tri", data);
  }

  QTV_ViewportHoverManager* hover_ = nullptr;
};

// "Nothing hit" is object id 0 with polygon -1, because 0 is a valid polygon index. Having no pick
// yet still counts as an available result.
TEST_F(ViewportHoverTest, ResultBeforeAnyMotionIsEmptyButAvailable) {
  const Result r = Read();
  EXPECT_TRUE(r.available);
  EXPECT_EQ(r.id, 0);
  EXPECT_EQ(r.polygon, -1);
  EXPECT_EQ(r.viewport, nullptr);
}

TEST_F(ViewportHoverTest, PicksThePolygonUnderTheMouseAndIgnoresTheSamePixel) {
  QTV_Object* object = Triangle();
  QTV_Viewport* v = FrontView(200, 200);
  // With the view spanning -1 to 1 over 200 pixels and y running down, (50, 150) is (-0.5, -0.5),
  // inside the slanted edge x + y = 0. The later (190, 10) is (0.9, 0.9), outside it.
  hover_->SetHoverPosition(v, 50, 150);  // lower left: inside
  WaitIdle();
  Result r = Read();
  ASSERT_TRUE(r.available);
  EXPECT_EQ(r.id, static_cast<int32_t>(object->GetID()));
  EXPECT_EQ(r.polygon, 0);
  EXPECT_EQ(r.viewport, v);
  EXPECT_EQ(r.x, 50);

  // The same pixel again starts nothing, even with a request waiting.
  const uint32_t thread = hover_->threadId;
  hover_->SetHoverPosition(v, 50, 150);
  // The thread id is compared as well as the busy state, since a quick pick could already have
  // ended by the time IsBusy is asked.
  EXPECT_EQ(hover_->threadId, thread);
  EXPECT_FALSE(hover_->IsBusy());

  // Upper right: outside the triangle.
  hover_->SetHoverPosition(v, 190, 10);
  WaitIdle();
  r = Read();
  EXPECT_TRUE(r.available);
  EXPECT_EQ(r.id, 0);
  EXPECT_EQ(r.polygon, -1);
}

TEST_F(ViewportHoverTest, OnlyTheNewestPositionWaitsWhileBusy) {
  Triangle();
  QTV_Viewport* v = FrontView(200, 200);
  {
    // Faking the flag keeps the manager busy for as long as the test needs, with no real pick to
    // finish in between. The block releases the guard before the manager is called.
    ThreadLockerGuard guard(&hover_->lock);
    hover_->busy = true;  // as while a thread runs
  }
  hover_->SetHoverPosition(v, 10, 190);
  hover_->SetHoverPosition(v, 20, 180);
  hover_->SetHoverPosition(v, 30, 170);
  EXPECT_TRUE(hover_->pendingRequest);
  EXPECT_EQ(hover_->pendingX, 30);
  EXPECT_EQ(hover_->pendingY, 170);
  EXPECT_FALSE(Read().available);
  {
    ThreadLockerGuard guard(&hover_->lock);
    hover_->busy = false;
  }
  // Moves the waiting request to the current one and starts its pick. All three positions lie
  // inside the triangle, so the polygon alone could not tell which was taken; currentX of 30 shows
  // it was the last.
  hover_->UpdateHoverInfo();
  EXPECT_FALSE(hover_->pendingRequest);
  EXPECT_EQ(hover_->currentX, 30);
  WaitIdle();
  const Result r = Read();
  EXPECT_TRUE(r.available);
  EXPECT_EQ(r.polygon, 0);
}

TEST_F(ViewportHoverTest, NothingUnderTheMouseWhileViewsMoveAndNoResultAfterAStop) {
  Triangle();
  QTV_Viewport* v = FrontView(200, 200);
  // The pixel is inside the triangle, so the empty result comes from the navigating flag. The pick
  // still completes and its result is available.
  viewports_->navigating = true;
  hover_->SetHoverPosition(v, 50, 150);
  WaitIdle();
  Result r = Read();
  EXPECT_TRUE(r.available);
  EXPECT_EQ(r.polygon, -1);
  viewports_->navigating = false;

  // One pixel further on, because repeating (50, 150) would be ignored as the same position and
  // leave the empty result in place.
  hover_->SetHoverPosition(v, 51, 150);
  WaitIdle();
  EXPECT_EQ(Read().polygon, 0);
  hover_->StopBackgroundWork();
  r = Read();
  EXPECT_FALSE(r.available);
  EXPECT_EQ(r.viewport, nullptr);
  // The engine's view-dependent stop reaches the manager too.
  EXPECT_TRUE(hover_->IsViewDependent());
}

// In the cases with precision 4, larger values get fewer decimals: 1.5 gives three, 12.3456 two
// and 12345.6 none, rounded to 12346. Zero is written as a bare "0".
TEST(HoverTextNumbers, DecimalsFollowTheMagnitude) {
  struct Case {
    float value;
    int precision;
    const char* text;
  } cases[] = {{12.3456f, 4, "12.35"}, {1.5f, 4, "1.500"}, {0.03f, 4, "0.0"}, {12345.6f, 4, "12346"},
               {50.0f, 1, "50"},      {7.0f, 1, "7"},      {0.0f, 4, "0"},    {3.7f, 0, "4"}};
  for (const Case& c : cases) {
    // The leading "x" shows that the number is appended and the text already there is kept.
    std::string text = "x";
    QTV_AppendNumber(text, c.value, c.precision);
    EXPECT_EQ(text, std::string("x") + c.text) << c.value;
  }
}

TEST_F(ViewportHoverTest, TextOfEmptySpaceIsTheViewportLine) {
  QTV_Viewport* v = FrontView(200, 200);
  v->SetName("%s", "Main");
  v->MaterialChannelName = "Color";
  v->DisplayMode = 3;
  hover_->SetHoverPosition(v, 100, 100);
  WaitIdle();
  std::string text;
  // Starts as true so that the later check proves BuildHoverText clears it.
  bool warning = true;
  ASSERT_TRUE(hover_->BuildHoverText(text, warning));
  EXPECT_EQ(text, "[b]Viewport:[/b] Main [b]Display Mode:[/b] Color Maps\n");
  EXPECT_FALSE(warning);
  v->DisplayMode = 0;
  // No new hover is requested: the display mode is read when the text is built. The exact match
  // also shows that the previous text is replaced, not extended.
  ASSERT_TRUE(hover_->BuildHoverText(text, warning));
  EXPECT_EQ(text, "[b]Viewport:[/b] Main [b]Display Mode:[/b] \n");

  // While the thread is busy nothing is built.
  {
    ThreadLockerGuard guard(&hover_->lock);
    hover_->busy = true;
  }
  EXPECT_FALSE(hover_->BuildHoverText(text, warning));
  // No thread is running that would clear the faked flag, so it is reset before tear-down.
  ThreadLockerGuard guard(&hover_->lock);
  hover_->busy = false;
}

TEST_F(ViewportHoverTest, TextOfAPolygonListsTenCornersAndWarnsWhenLocked) {
  // A twelve-sided fan polygon around the origin, facing the front view.
  MeshData data;
  // Vertex 0 is the centre and belongs to no polygon. The ring uses vertices 1 to 12,
  // counterclockwise from (0.9, 0), so ten listed corners end at {10} and the dots stand for 11
  // and 12.
  data.positions.push_back({0.0f, 0.0f, 0.0f});
  std::vector<int> polygon;
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / 12.0f;
    data.positions.push_back({0.9f * std::cos(a), 0.9f * std::sin(a), 0.0f});
    polygon.push_back(i + 1);
  }
  data.polygons = {polygon};
  QTV_Object* object = AddObject("Disc", data);
  QTV_Viewport* v = FrontView(200, 200);
  v->SetName("%s", "Main");
  hover_->SetHoverPosition(v, 100, 100);
  WaitIdle();
  hover_->UpdatePolyInfoNode();
  std::string text;
  bool warning = false;
  ASSERT_TRUE(hover_->BuildHoverText(text, warning));
  EXPECT_FALSE(warning);
  EXPECT_NE(text.find("[b]Object:[/b] Disc\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[b]Point Count:[/b]: 12"), std::string::npos) << text;
  EXPECT_NE(text.find(" {1},  {2}"), std::string::npos) << text;
  EXPECT_NE(text.find(" {10}...\n"), std::string::npos) << text;
  // The vertex line comes before the polygon part.
  EXPECT_LT(text.find("[b]Vertex:[/b]"), text.find("[b]Polygon:[/b] 0"));

  object->GetMesh()->GetFlagsContainer().SetPolygonFlags(0, 4);
  // The flag changed after the pick, so the polygon information is refreshed before the text is
  // built again; the mouse position stays the same.
  hover_->UpdatePolyInfoNode();
  ASSERT_TRUE(hover_->BuildHoverText(text, warning));
  EXPECT_TRUE(warning);
  // Searching backwards from position 0 can match only at the start, so this requires the text to
  // begin with the lock line.
  EXPECT_EQ(text.rfind("LOCKED\n", 0), 0u) << text;
}

// A tool manager that reports a stroke in progress while `editing` is set.
// The display groups holding the hovered polygon close the text, in list order.
class ViewportHoverGroupsTest : public ViewportHoverTest {
 protected:
  void RegisterManagers() override {
    ViewportHoverTest::RegisterManagers();
    QTV_RegisterLayerManager();
  }
};

TEST_F(ViewportHoverGroupsTest, TextOfAPolygonEndsWithItsDisplayGroups) {
  QTV_Object* object = Triangle();
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  for (const char* name : {"Arm", "Leg", "Head"}) layers->CreateNewDisplayGroup(name, false, false);
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Viewport* v = FrontView(200, 200);
  v->SetName("%s", "Main");
  hover_->SetHoverPosition(v, 50, 150);
  WaitIdle();
  std::string text;
  bool warning = false;
  ASSERT_TRUE(hover_->BuildHoverText(text, warning));
  EXPECT_EQ(text.find("In Layers"), std::string::npos) << text;

  // Head is set before Arm, yet Arm must be listed first, so the order is that of the group list
  // and not of the calls. Leg is left unset and must not appear.
  mesh->GetDisplayGroupFlags().SetFlag(0, 5, true);  // Head
  mesh->GetDisplayGroupFlags().SetFlag(0, 3, true);  // Arm
  ASSERT_TRUE(hover_->BuildHoverText(text, warning));
  const std::string part = "[b]In Layers...[/b]\n    Arm\n    Head\n";
  // Checked first because the subtraction below is unsigned: a shorter text would wrap to a huge
  // offset and make substr throw.
  ASSERT_GE(text.size(), part.size()) << text;
  EXPECT_EQ(text.substr(text.size() - part.size()), part) << text;
}

class EditingToolManager : public QTV_ToolManagerInterface {
 public:
  bool IsEditInProgress() override { return editing; }
  // Static because the factory creates the manager and the test holds no pointer to it. The value
  // outlives a test, so the fixture's TearDown resets it.
  static inline bool editing = false;
};

class ViewportHoverDuringStrokeTest : public ViewportHoverTest {
 protected:
  void RegisterManagers() override {
    ViewportHoverTest::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return new EditingToolManager; });
  }
  void TearDown() override {
    EditingToolManager::editing = false;
    ViewportHoverTest::TearDown();
  }
};

TEST_F(ViewportHoverDuringStrokeTest, AStrokeLeavesNothingUnderTheMouseAndStartsNothingPending) {
  Triangle();
  QTV_Viewport* v = FrontView(200, 200);
  EditingToolManager::editing = true;
  hover_->SetHoverPosition(v, 50, 150);
  WaitIdle();
  Result r = Read();
  EXPECT_TRUE(r.available);
  EXPECT_EQ(r.id, 0);
  EXPECT_EQ(r.polygon, -1);

  // A waiting request is not started while the stroke goes on.
  {
    ThreadLockerGuard guard(&hover_->lock);
    hover_->busy = true;
  }
  hover_->SetHoverPosition(v, 60, 150);
  {
    ThreadLockerGuard guard(&hover_->lock);
    hover_->busy = false;
  }
  // The manager is idle again here, so the stroke alone keeps the request waiting. The same call
  // after the stroke starts it, and (60, 150) hits polygon 0.
  hover_->UpdateHoverInfo();
  EXPECT_TRUE(hover_->pendingRequest);
  EditingToolManager::editing = false;
  hover_->UpdateHoverInfo();
  EXPECT_FALSE(hover_->pendingRequest);
  WaitIdle();
  EXPECT_EQ(Read().polygon, 0);
}

}  // namespace
