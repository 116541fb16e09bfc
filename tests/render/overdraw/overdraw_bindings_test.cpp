// The overdraw worker walks every mesh's map list: a binding is created or
// dropped only after the worker has stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_OverdrawBuffer.h"
#include "managers/QTV_MapManagerInterface.h"
#include "model/mesh/mesh_fixture.h"
#include "overdraw/QTV_RenderLibraryManager.h"
#include "render/overdraw/overdraw_scene.h"

namespace {

using OverdrawBindingsTest = OverdrawScene;

// The pass is held inside the first map's drawing (the test holds that
// buffer's lock) while another thread changes the bindings: the change waits
// for the worker's stop, which it requests first.
TEST_F(OverdrawBindingsTest, ChangingTheBindingsStopsTheWorkerFirst) {
  struct Case {
    const char* name;
    std::function<void(QTV_MapManager* maps, QTV_Mesh* mesh, QTV_MaterialChannel* channel,
                       QTV_MaterialMapSource* other)>
        change;
  };
  const Case cases[] = {
      {"a binding created by the container",
       [](QTV_MapManager*, QTV_Mesh* mesh, QTV_MaterialChannel*, QTV_MaterialMapSource* other) {
         EXPECT_NE(mesh->GetMaterialContainer().CreateMapBinding(other), nullptr);
       }},
      {"a map chosen for a channel",
       [](QTV_MapManager*, QTV_Mesh* mesh, QTV_MaterialChannel* channel, QTV_MaterialMapSource* other) {
         QTV_MaterialMapBinding* binding = mesh->GetMaterialContainer().FindMapBinding(other, true);
         ASSERT_NE(binding, nullptr);
         channel->bindingID = static_cast<int32_t>(binding->GetID());
       }},
      {"a binding created by the map manager",
       [](QTV_MapManager* maps, QTV_Mesh* mesh, QTV_MaterialChannel*, QTV_MaterialMapSource* other) {
         EXPECT_NE(maps->CreateMapBinding(mesh, other), nullptr);
       }},
      {"a binding no channel names dropped",
       [](QTV_MapManager*, QTV_Mesh* mesh, QTV_MaterialChannel* channel, QTV_MaterialMapSource*) {
         channel->bindingID = 0;
         mesh->GetMaterialContainer().CleanUpMapBindings();
         EXPECT_EQ(mesh->GetMaterialContainer().GetMapList().size(), 0u);
       }},
  };
  QTV_OverdrawBufferWorkhorse& worker = render_->GetOverdrawWorker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager_->RemoveAllObjects();
    QTV_MaterialMapSource* held = NewSource();
    QTV_MaterialMapSource* other = NewSource();
    QTV_Object* object = AddObject(c.name, UVStrip(0.0f, 0.5f));
    QTV_MaterialChannel* channel = BindToEveryPolygon(object, held);
    ThreadLocker& lock = held->GetOverdrawBuffer().GetLock();
    lock.Lock();
    QTV_MapManagerInterface::Get().OnMapBindingsChanged();
    ASSERT_TRUE(worker.IsStarted());

    std::atomic<bool> changed{false}, workerRanAtChange{false};
    std::thread change([&] {
      c.change(maps_, object->GetMesh(), channel, other);
      workerRanAtChange = worker.IsStarted();
      changed = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!worker.IsStopRequested() && !changed && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_TRUE(worker.IsStopRequested());
    // A worker already held in the buffer keeps the change waiting until the
    // buffer is let go; one that had not got there yet (a busy machine) ended
    // its pass at the stop, before the change went on.
    EXPECT_FALSE(changed && workerRanAtChange) << "the bindings changed while the worker was walking them";
    lock.Unlock();
    change.join();
    EXPECT_TRUE(changed);
    EXPECT_FALSE(worker.IsStarted());
    render_->StopOverdrawWorker();
  }
}

}  // namespace
