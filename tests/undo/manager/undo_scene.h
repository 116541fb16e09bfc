// A scene for the undo tests: the engine with the object, morph and undo
// managers, a utility manager that records the assets reported modified,
// and helpers that build objects and step the canvas's repaint count.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "manager/QTV_UndoManager.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"

class RecordingUtilityManager : public QTV_UtilityManagerInterface {
 public:
  void OnFixedAssetModified(QTV_BaseClass* asset) override { modified.push_back(asset); }
  std::vector<QTV_BaseClass*> modified;
};

class UndoScene : public EngineScene {
 protected:
  // With `backgroundCompaction` the compaction worker the engine started
  // keeps running; otherwise it is stopped so that node data changes only
  // when a test asks.
  explicit UndoScene(bool backgroundCompaction = false)
      : EngineScene("undo_test"), backgroundCompaction_(backgroundCompaction) {}

  void RegisterManagers() override {
    QTV_RegisterObjectManager();
    QTV_RegisterMorphManager();
    QTV_RegisterUndoManager();
  }

  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    undo_ = QTV_UndoManager::GetInstance();
    ASSERT_NE(undo_, nullptr);
    if (!backgroundCompaction_) undo_->StopOptimizeWorker();
    engine_->undoLimit = 1024;
  }

  void TearDown() override {
    if (undo_) {
      undo_->ClearUndoList();
      undo_->ClearRedoList();
    }
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->RemoveAllObjects();
    EngineScene::TearDown();
  }

  // An object whose mesh has `vertices` vertices (positions 0, 1, 2, ... on x)
  // and one triangle; its mesh has a current "Default Morph".
  QTV_Object* AddObject(const char* name, int vertices) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    MeshData data;
    data.positions.resize(size_t(vertices));
    for (int v = 0; v < vertices; ++v) data.positions[size_t(v)] = {float(v), float(v % 7), 0.0f};
    data.polygons = {{0, 1, 2}};
    BuildMesh(mesh, data);
    object->SetName(name);
    QTV_GetObjectManager()->GetObjectTree()->AddMember(object);
    return object;
  }

  // The canvas paints: the next recording starts a new step.
  void Repaint() { ++engine_->repaintCounter; }

  int32_t Count(QTV_UndoManager::List list) { return undo_->GetNodeCount(list); }

  RecordingUtilityManager utility_;
  EngineManager<QTV_UtilityManagerInterface, &QTV_Managers::utilityManager> utilitySlot_{QTV_Managers::eUtility, &utility_};
  QTV_UndoManager* undo_ = nullptr;

 private:
  bool backgroundCompaction_;
};
