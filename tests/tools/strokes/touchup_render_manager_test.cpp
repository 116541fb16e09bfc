// The touch-up render manager with a stand-in renderer whose software render
// runs on its own thread until it is aborted, as the renderer library's does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/QTV_EngineHooks.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "framework/QTV_ToolHost.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "strokes/QTV_TouchupRenderManager.h"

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

int g_renderersMade = 0, g_dataMade = 0, g_renderersDestroyed = 0, g_dataDestroyed = 0, g_aborts = 0;

FakeRenderer* Fake(QTV_Renderer4* renderer) { return reinterpret_cast<FakeRenderer*>(renderer); }

class EffectTool : public QTV_Tool {
 public:
  void RefreshEffectImages() override { ++refreshes; }
  std::atomic<int> refreshes{0};
};

class TouchupRenderManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    g_renderersMade = g_dataMade = g_renderersDestroyed = g_dataDestroyed = g_aborts = 0;
    QTV_TouchupRenderLinks& links = QTV_GetTouchupRenderLinks();
    links.createRenderer = [] {
      ++g_renderersMade;
      return reinterpret_cast<QTV_Renderer4*>(new FakeRenderer);
    };
    links.createRenderData = [] {
      ++g_dataMade;
      return reinterpret_cast<QTV_ViewportRenderData*>(new FakeData);
    };
    links.destroyRenderer = [](QTV_Renderer4* r) {
      ++g_renderersDestroyed;
      Fake(r)->Abort();
      delete Fake(r);
    };
    links.destroyRenderData = [](QTV_ViewportRenderData* d) {
      ++g_dataDestroyed;
      delete reinterpret_cast<FakeData*>(d);
    };
    links.abortRender = [](QTV_Renderer4* r) {
      ++g_aborts;
      Fake(r)->Abort();
    };
    QTV_ToolHost::Install(&host);
    host.SetCurrentTool(nullptr, &tool);
    QTV_ClearEventQueues();
  }
  void TearDown() override {
    QTV_GetTouchupRenderLinks() = QTV_TouchupRenderLinks();
    QTV_ToolHost::Install(nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eTouchupRender, nullptr);
    QTV_GetEngineHooks().endSelectionStroke = nullptr;
    QTV_GetEngineHooks().endStaleStroke = nullptr;
  }

  QTV_ToolHost host;
  EffectTool tool;
};

TEST_F(TouchupRenderManagerTest, InitializeMakesTheRendererAndItsBuffersAndDestructionFreesThem) {
  auto* manager = new QTV_TouchupRenderManager;
  EXPECT_EQ(manager->renderer, nullptr);
  EXPECT_EQ(manager->renderData, nullptr);
  EXPECT_TRUE(manager->IsViewDependent());
  manager->Initialize();
  EXPECT_NE(manager->renderer, nullptr);
  EXPECT_NE(manager->renderData, nullptr);
  delete manager;
  EXPECT_EQ(g_renderersDestroyed, 1);
  EXPECT_EQ(g_dataDestroyed, 1);
}

TEST_F(TouchupRenderManagerTest, MembersThatCannotBeMadeStayNull) {
  QTV_GetTouchupRenderLinks().createRenderer = [] { return static_cast<QTV_Renderer4*>(nullptr); };
  QTV_TouchupRenderManager manager;
  manager.Initialize();
  EXPECT_EQ(manager.renderer, nullptr);
  EXPECT_NE(manager.renderData, nullptr);
  manager.StopBackgroundWork();  // nothing to abort
  EXPECT_EQ(g_aborts, 0);

  // Nothing can be made any more; the freeing links stay for the first manager's data.
  QTV_GetTouchupRenderLinks().createRenderer = nullptr;
  QTV_GetTouchupRenderLinks().createRenderData = nullptr;
  QTV_TouchupRenderManager bare;
  bare.Initialize();
  EXPECT_EQ(bare.renderer, nullptr);
  EXPECT_EQ(bare.renderData, nullptr);
}

TEST_F(TouchupRenderManagerTest, StoppingWithoutARenderReturnsAtOnce) {
  QTV_TouchupRenderManager manager;
  manager.Initialize();
  manager.StopBackgroundWork();
  EXPECT_EQ(g_aborts, 1);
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
  QTV_ToolHost::Install(nullptr);  // no current tool: nothing to refresh
  QTV_TouchupRenderManager::OnRenderFinished();
  EXPECT_EQ(tool.refreshes, 1);
  EXPECT_EQ(GetTouchupRenderer(), nullptr);  // no engine
  EXPECT_EQ(TouchupRendererSetup(), nullptr);
}

}  // namespace
