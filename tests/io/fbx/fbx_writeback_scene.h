// The engine scene of the FBX write-back tests: the objects with meshes, a
// morph of an object by name, and a clean slate between cases (the objects
// and the maps their materials loaded).
#pragma once

#include <string>
#include <vector>

#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"

class FbxWriteBackScene : public IOManagerScene {
 protected:
  explicit FbxWriteBackScene(const char* name) : IOManagerScene(name) {}
  void TearDown() override {
    Clear();
    IOManagerScene::TearDown();
  }
  void Clear() {
    if (objects_) objects_->RemoveAllObjects();
    if (QTV_MapManager* maps = QTV_GetMapManager()) maps->DeleteAllMapSources();
  }
  std::vector<QTV_Object*> Meshes() {
    std::vector<QTV_Object*> all;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (object->GetMesh()) all.push_back(object);
    }
    return all;
  }
  static QTV_Morph* MorphOf(QTV_Object* object, const char* name) {
    for (auto queue = object->GetMesh()->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* morph = queue;
      if (std::string(morph->GetName().c_str()) == name) return morph;
    }
    return nullptr;
  }
};
