// Without a render manager the quick renderer shades with settings of its
// own, made by whichever worker asks first. In a process where nothing has
// asked yet, several workers asking at once must find one set of settings:
// the thread check sees any unguarded making of them as a race, and the
// child process then ends with the checker's status instead of 0.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "renderer/QTV_QuickRender.h"
#include "renderer/QTV_RenderManager.h"
#include "renderer/QTV_ViewportRenderData.h"

namespace {

TEST(QuickRenderSettingsDeathTest, WorkersOfAFreshProcessShareTheFallbackSettings) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing has made the settings yet
  EXPECT_EXIT(
      {
        if (QTV_RenderManager::GetRenderManager()) std::exit(2);
        QTV_Mesh mesh;
        QTV_ViewportRenderData data;
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int slot = 1; slot <= 4; ++slot)
          workers.emplace_back([&, slot] {
            while (!go.load(std::memory_order_relaxed)) std::this_thread::yield();
            QuickRenderPolygons(&data, &mesh, slot);  // no polygons listed: the set-up alone
          });
        go.store(true, std::memory_order_relaxed);
        for (std::thread& worker : workers) worker.join();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
