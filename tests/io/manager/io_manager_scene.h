// The engine with the model, render and io libraries registered as the program
// registers them, for tests of the input/output manager: the managers, the
// scene's objects and the files a test writes into its own folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "events/QTV_Events.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_engine_scene.h"
#include "viewports/QTV_ViewportManager.h"

class IOManagerScene : public EngineScene {
 protected:
  explicit IOManagerScene(const char* name = "io_manager") : EngineScene(name) {}
  void RegisterManagers() override {
    QTV_RegisterModelLibrary();
    QTV_RegisterRenderLibrary();
    QTV_RegisterIOLibrary();
  }
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    io_ = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    objects_ = QTV_GetObjectManager();
    viewports_ = QTV_GetViewportManager();
    ASSERT_NE(io_, nullptr) << "the io library did not register its manager";
    ASSERT_NE(objects_, nullptr);
    ASSERT_NE(viewports_, nullptr);
  }
  void TearDown() override {
    if (objects_) objects_->RemoveAllObjects();
    QTV_ClearEventQueues();
    EngineScene::TearDown();
  }

  // The scene's objects, in the object tree's order.
  std::vector<QTV_Object*> Objects() {
    std::vector<QTV_Object*> all;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) all.push_back(queue);
    return all;
  }
  // The names of the mesh's morphs, in its list's order.
  static std::vector<std::string> MorphNames(QTV_Mesh* mesh) {
    std::vector<std::string> names;
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* morph = queue;
      names.push_back(morph->GetName().c_str());
    }
    return names;
  }
  // A map source of the map manager's tree, named `name`, of the size.
  QTV_MaterialMapSource* AddMap(const char* name, int32_t width = 4, int32_t height = 4) {
    QTV_MapManager* maps = QTV_GetMapManager();
    QTV_MaterialMapSource* source = maps ? maps->CreateMapSource() : nullptr;
    if (!source) return nullptr;
    source->Initialize(width, height, nullptr);
    source->SetName("%s", name);
    return source;
  }
  int CountObjects() {
    int count = 0;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) ++count;
    return count;
  }
  // A file in the test's settings folder with `bytes`.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Every warning so far, one a line.
  std::string Warnings() const {
    std::string all;
    for (const std::string& w : log_.warnings) all += w + "\n";
    return all;
  }
  bool WarnedWith(const std::string& text) {
    for (const std::string& w : log_.warnings)
      if (w.find(text) != std::string::npos) return true;
    return false;
  }

  QTV_IOManager* io_ = nullptr;
  QTV_ObjectManager* objects_ = nullptr;
  QTV_ViewportManager* viewports_ = nullptr;
};
