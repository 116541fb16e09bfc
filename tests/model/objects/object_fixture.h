// A scene for the object tests: the engine with the model's object manager
// and the recording test managers registered (qtv_test_managers.h), a
// fresh settings folder, scripted boxes, recorded line reports and events,
// and helpers that build objects with meshes and write blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <optional>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_IOManager.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "object/QTV_TextBlock.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_test_managers.h"
#include "qtv_os_script.h"
#include "qtv_test_config_home.h"

// Line reports and events seen while a test runs.
struct ObjectSceneLog {
  std::vector<std::string> messages, warnings, repeats;
  std::vector<int32_t> events;
};

class ObjectSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    configHome_.emplace("object_test");
    root_ = configHome_->Root();
    ASSERT_FALSE(root_.empty());

    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_ClearEventQueues();
    QTV_RegisterObjectManager();
    log_ = ObjectSceneLog();
    QTV_OS::SetMessageHandler([](const QTV_String& t) { log_.messages.push_back(t.c_str()); });
    QTV_OS::SetWarningHandler([](const QTV_String& t) { log_.warnings.push_back(t.c_str()); });
    QTV_OS::SetRepeatHandler([](const QTV_String& t) { log_.repeats.push_back(t.c_str()); });
    QTV_OS::SetRepeatMessageHandler([](const QTV_String& t) { log_.repeats.push_back(t.c_str()); });
    // A fresh "last text", so that no-repeat reports start over.
    QTV_OS::PrintHint("%s", "");
    QTV_OS::PrintMessage("%s", "-- test start --");
    log_.messages.clear();

    engine_ = QTV_Engine::CreateInstance("Ternvale");
    ASSERT_NE(engine_, nullptr);
    manager_ = QTV_GetObjectManager();
    ASSERT_NE(manager_, nullptr);
    QTV_ClearEventQueues();
  }

  void TearDown() override {
    if (manager_) manager_->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
    QTV_Managers::SetFactory(QTV_Managers::eObject, nullptr);
    QTV_Engine::SetProcessEndHandler(nullptr);
    QTV_ClearEventQueues();
    QTV_OS::SetMessageHandler(nullptr);
    QTV_OS::SetWarningHandler(nullptr);
    QTV_OS::SetRepeatHandler(nullptr);
    QTV_OS::SetRepeatMessageHandler(nullptr);
    configHome_.reset();
  }

  // The ids of the events posted since the last call (the queue is run once).
  std::vector<int32_t> PumpEvents(std::initializer_list<int32_t> ids) {
    log_.events.clear();
    std::map<int32_t, QTV_EventHandler> previous;
    for (int32_t id : ids) {
      previous[id] = QTV_GetEventHandler(id);
      QTV_RegisterEventHandler(id, id + 1, [](QTVEvent& event) {
        log_.events.push_back(event.id);
        return true;
      });
    }
    QTV_ProcessEvents();
    for (auto& [id, handler] : previous) QTV_RegisterEventHandler(id, id + 1, handler);
    return log_.events;
  }

  // An object in `folder` (the root when null) with a mesh built from `data`.
  QTV_Object* AddObject(const char* name, const MeshData& data, QTV_TreeGroup* folder = nullptr) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, data);
    object->SetName(name);
    (folder ? folder : manager_->GetObjectTree())->AddMember(object);
    return object;
  }
  QTV_TreeGroup* AddFolder(QTV_TreeGroup* parent, const char* name) {
    auto* folder = new QTV_ObjectTreeGroup();
    folder->SetName("%s", name);
    parent->AddChild(folder);
    return folder;
  }
  static MeshData Quad(float z = 0.0f) {
    MeshData data;
    data.positions = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
    data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    data.polygons = {{0, 1, 2, 3}};
    data.polygonUVs = {{0, 1, 2, 3}};
    return data;
  }

  // What the writer leaves in a temporary file.
  template <class Write>
  static std::string Written(Write&& write) {
    FILE* file = tmpfile();
    const int32_t depth = QTV_TextBlockDepth;
    write(file);
    EXPECT_EQ(QTV_TextBlockDepth, depth);
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    fclose(file);
    return text;
  }
  // A temporary file holding `text`, at its start (closed by the caller).
  static FILE* Readable(const std::string& text) {
    FILE* file = tmpfile();
    fputs(text.c_str(), file);
    rewind(file);
    return file;
  }
  QTV_IOManager* IO() { return engine_->managers->ioManager; }
  // The running engine's test managers.
  static TestViewportManager& Viewports() { return ObjectTestManagers::Of<TestViewportManager>(); }
  static TestSymmetryManager& Symmetry() { return ObjectTestManagers::Of<TestSymmetryManager>(); }
  static TestLayerManager& Layers() { return ObjectTestManagers::Of<TestLayerManager>(); }
  static TestMapManager& Maps() { return ObjectTestManagers::Of<TestMapManager>(); }
  static TestIOManager& ImportExport() { return ObjectTestManagers::Of<TestIOManager>(); }

  static inline ObjectSceneLog log_;
  ObjectTestManagers managers_;  // registered before SetUp creates the engine
  QTV_OSScript script_;
  QTV_Engine* engine_ = nullptr;
  QTV_ObjectManager* manager_ = nullptr;
  std::optional<QTV_TestConfigHome> configHome_;
  std::string root_;

 private:
};
