// The touch-up render manager with a stand-in renderer whose software render
// runs on its own thread until it is aborted, as the renderer library's does.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "tools/framework/test_tool_manager.h"

namespace {

// A render that draws until its abort flag is set, then finishes like the
// touch-up renderer: the manager's finishing step on the render thread.
struct FakeRenderer {
  std::thread thread;
  std::atomic<bool> abort{false};
  std::atomic<bool> inProgress{false};
  std::atomic<bool> ended{false};
  void Render() {
    abort = false;
    inProgress = true;
    thread = std::thread([this] {
      while (!abort) std::this_thread::yield();
      QTV_TouchupRenderManager::OnRenderFinished();
      inProgress = false;
      ended = true;
    });
  }
  void Abort() {
    if (!thread.joinable()) return;
    abort = true;
    if (std::this_thread::get_id() != thread.get_id()) thread.join();
  }
};
struct FakeData {};

FakeRenderer* Fake(QTV_Renderer4* renderer) { return reinterpret_cast<FakeRenderer*>(renderer); }

// The renderer library's side: makes, deletes and aborts the stand-in renderers and buffers.
class TestRenderManager : public QTV_RenderManagerInterface {
 public:
  QTV_Renderer4* CreateTouchupRenderer() override {
    ++renderersMade;
    return canMakeRenderer ? reinterpret_cast<QTV_Renderer4*>(new FakeRenderer) : nullptr;
  }
  QTV_ViewportRenderData* CreateTouchupRenderData() override {
    ++dataMade;
    return reinterpret_cast<QTV_ViewportRenderData*>(new FakeData);
  }
  void DestroyTouchupRenderer(QTV_Renderer4* r) override {
    ++renderersDestroyed;
    Fake(r)->Abort();
    delete Fake(r);
  }
  void DestroyTouchupRenderData(QTV_ViewportRenderData* d) override {
    ++dataDestroyed;
    delete reinterpret_cast<FakeData*>(d);
  }
  void AbortRender(QTV_Renderer4* r) override {
    ++aborts;
    Fake(r)->Abort();
  }

  bool canMakeRenderer = true;
  int renderersMade = 0, dataMade = 0, renderersDestroyed = 0, dataDestroyed = 0, aborts = 0;
};

class EffectTool : public QTV_Tool {
 public:
  void RefreshEffectImages() override { ++refreshes; }
  std::atomic<int> refreshes{0};
};

// The render and tool managers are stand-ins in their slots; the tool is current.
class TouchupRenderManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    toolManager.SetCurrentTool(nullptr, &tool);
    QTV_ClearEventQueues();
  }
  void TearDown() override {
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eTouchupRender, nullptr);
  }

  EffectTool tool;
  TestRenderManager render;
  TestToolManager toolManager;
  StandaloneManager renderSlot{QTV_Managers::eRender, &render};
  StandaloneManager toolSlot{QTV_Managers::eTool, &toolManager};
};

TEST_F(TouchupRenderManagerTest, InitializeMakesTheRendererAndItsBuffersAndDestructionFreesThem) {
  auto manager = std::make_unique<QTV_TouchupRenderManager>();
  EXPECT_EQ(manager->renderer, nullptr);
  EXPECT_EQ(manager->renderData, nullptr);
  EXPECT_TRUE(manager->IsViewDependent());
  manager->Initialize();
  EXPECT_NE(manager->renderer, nullptr);
  EXPECT_NE(manager->renderData, nullptr);
  EXPECT_EQ(render.renderersMade, 1);
  EXPECT_EQ(render.dataMade, 1);
  manager->Initialize();  // a second set-up keeps what it has
  EXPECT_EQ(render.renderersMade, 1);
  manager.reset();
  EXPECT_EQ(render.renderersDestroyed, 1);
  EXPECT_EQ(render.dataDestroyed, 1);
}

TEST_F(TouchupRenderManagerTest, MembersThatCannotBeMadeStayNull) {
  render.canMakeRenderer = false;
  QTV_TouchupRenderManager manager;
  manager.Initialize();
  EXPECT_EQ(manager.renderer, nullptr);
  EXPECT_NE(manager.renderData, nullptr);
  manager.StopBackgroundWork();  // nothing to abort
  EXPECT_EQ(render.aborts, 0);

  StandaloneManager noRenderManager(QTV_Managers::eRender, nullptr);
  QTV_TouchupRenderManager bare;
  bare.Initialize();
  EXPECT_EQ(bare.renderer, nullptr);
  EXPECT_EQ(bare.renderData, nullptr);
}

TEST_F(TouchupRenderManagerTest, StoppingWithoutARenderReturnsAtOnce) {
  QTV_TouchupRenderManager manager;
  manager.Initialize();
  manager.StopBackgroundWork();
  EXPECT_EQ(render.aborts, 1);
  EXPECT_EQ(tool.refreshes, 0);
}

TEST_F(TouchupRenderManagerTest, AViewChangeAbortsTheRenderAndWaitsForItsThread) {
  QTV_RegisterToolManagers();
  QTV_Managers registry;
  QTV_TouchupRenderManager* manager = registry.touchupRenderManager;
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(registry.GetManagers()[QTV_Managers::eTouchupRender], manager);
  ASSERT_NE(registry.toolManager, nullptr);
  manager->Initialize();
  FakeRenderer* render = Fake(manager->renderer);
  render->Render();
  registry.StopViewDependentWork();
  EXPECT_TRUE(render->ended);  // returned only after the render thread ended
  EXPECT_FALSE(render->inProgress);
  EXPECT_EQ(tool.refreshes, 1);  // the aborted render still refreshes the effect images once
}

TEST_F(TouchupRenderManagerTest, EveryFinishedRenderRefreshesTheCurrentToolsImages) {
  QTV_TouchupRenderManager::OnRenderFinished();
  EXPECT_EQ(tool.refreshes, 1);
  // The render manager's hand-over on the interface thread reaches the tool too.
  QTV_TouchupRenderManager manager;
  static_cast<QTV_TouchupRenderManagerInterface&>(manager).OnTouchupRenderFinished();
  EXPECT_EQ(tool.refreshes, 2);
  tool.refreshes = 1;
  TestToolManager noCurrentTool;
  StandaloneManager slot(QTV_Managers::eTool, &noCurrentTool);
  QTV_TouchupRenderManager::OnRenderFinished();
  EXPECT_EQ(tool.refreshes, 1);
  EXPECT_EQ(GetTouchupRenderer(), nullptr);  // no engine
  EXPECT_EQ(TouchupRendererSetup(), nullptr);
}

}  // namespace
