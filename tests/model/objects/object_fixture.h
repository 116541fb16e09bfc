// A scene for the object tests: the engine scene (qtv_engine_scene.h) with
// the model's object manager and the recording test managers registered
// (qtv_test_managers.h), and helpers that build objects with meshes and
// write blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <optional>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "object/QTV_TextBlock.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_test_managers.h"
#include "qtv_engine_scene.h"

// The bit pattern of a float, for comparisons bit for bit.
inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Calls `visit` for every member of the tree below `node` (and its later
// siblings) with the folder path ("" for the root, "/Face/Eyes" below it);
// folder paths are appended to `folders` in pre-order.
inline void WalkTree(QTV_TreeNode* node, const std::string& path, std::vector<std::string>& folders,
                     const std::function<void(const std::string&, QTV_BaseClass*)>& visit) {
  for (; node; node = node->GetNextSibling()) {
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    if (!group) continue;
    const std::string here = node->GetParent() ? path + "/" + group->GetName() : path;
    if (node->GetParent()) folders.push_back(here);
    for (QTV_BaseClass* member : group->GetMemberSnapshot())
      if (member && member->IsIntact()) visit(here, member);
    WalkTree(node->GetFirstChild(), here, folders, visit);
  }
}

class ObjectSceneTest : public EngineScene {
 protected:
  ObjectSceneTest() : EngineScene("object_test") {}

  void RegisterManagers() override { QTV_RegisterObjectManager(); }

  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    manager_ = QTV_GetObjectManager();
    ASSERT_NE(manager_, nullptr);
  }

  void TearDown() override {
    if (manager_) manager_->RemoveAllObjects();
    EngineScene::TearDown();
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
  static MeshData Quad(float z = 0.0f) { return UnitQuad(z); }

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
  QTV_IOManagerInterface* IO() { return engine_->managers->ioManager; }
  // The running engine's test managers.
  static TestViewportManager& Viewports() { return ObjectTestManagers::Of<TestViewportManager>(); }
  static TestSymmetryManager& Symmetry() { return ObjectTestManagers::Of<TestSymmetryManager>(); }
  static TestLayerManager& Layers() { return ObjectTestManagers::Of<TestLayerManager>(); }
  static TestMapManager& Maps() { return ObjectTestManagers::Of<TestMapManager>(); }
  static TestIOManager& ImportExport() { return ObjectTestManagers::Of<TestIOManager>(); }

  ObjectTestManagers managers_;  // registered before SetUp creates the engine
  QTV_ObjectManager* manager_ = nullptr;

 private:
};
