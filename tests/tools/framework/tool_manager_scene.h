// A scene for the tests of the tool manager's work on objects: the engine with
// the object manager and the tools library's managers registered (so the tool
// manager has built its catalogue), recording stand-ins in the viewport,
// navigation, symmetry, undo, brush tile and subdivision slots, a fresh
// settings folder, scripted boxes, recorded line reports, and helpers that add
// objects with meshes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <optional>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "morphs/QTV_MorphManager.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "framework/QTV_ToolManager.h"
#include "qtv_engine_scene.h"
#include "tools/framework/test_tool_manager.h"

// A recording subdivision manager that offers subdivision while `available`.
class AvailableSubDManager : public TestSubDManager {
 public:
  bool IsSubdivisionAvailable() override { return available; }
  bool available = true;
};

class ToolManagerScene : public EngineScene {
 protected:
  ToolManagerScene() : EngineScene("tool_scene") {}

  void RegisterManagers() override {
    QTV_RegisterObjectManager();
    QTV_RegisterMorphManager();
    QTV_RegisterToolManagers();
  }

  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    objects_ = QTV_GetObjectManager();
    tools_ = engine_->managers->toolManager;
    ASSERT_NE(objects_, nullptr);
    ASSERT_NE(tools_, nullptr);
  }

  void TearDown() override {
    if (objects_) objects_->RemoveAllObjects();
    EngineScene::TearDown();
  }

  // An object in the tree's root with a unit quad mesh at height z; `selected`
  // selects its first vertex.
  QTV_Object* AddQuadObject(const char* name, bool selected, float z = 0.0f) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, UnitQuad(z));
    mesh->CalculateBounds();
    if (selected) {
      mesh->GetHotSelectionContainer().SetVertexSelection(0, 1.0f);
    }
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }

  // The stand-ins and the guards that hand them to the engine's registry:
  // members, so they outlive the engine, which TearDown deletes.
  TestViewportManager viewports_;
  TestNavigationManager navigation_;
  TestSymmetryManager symmetry_;
  TestUndoManager undo_;
  TestBrushTileManager brushTiles_;
  AvailableSubDManager subD_;
  TestMapManager maps_;
  TestIOManager io_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  EngineManager<QTV_NavigationManagerInterface, &QTV_Managers::navigationManager> navigationSlot_{QTV_Managers::eNavigation,
                                                                                        &navigation_};
  EngineManager<QTV_SymmetryManagerInterface, &QTV_Managers::symmetryManager> symmetrySlot_{QTV_Managers::eSymmetry,
                                                                                  &symmetry_};
  EngineManager<QTV_UndoManagerInterface, &QTV_Managers::undoManager> undoSlot_{QTV_Managers::eUndo, &undo_};
  EngineManager<QTV_BrushTileManagerInterface, &QTV_Managers::brushTileManager> brushTileSlot_{QTV_Managers::eBrushTile,
                                                                                     &brushTiles_};
  EngineManager<QTV_SubDManagerInterface, &QTV_Managers::subDManager> subDSlot_{QTV_Managers::eSubD, &subD_};
  EngineManager<QTV_MapManagerInterface, &QTV_Managers::mapManager> mapSlot_{QTV_Managers::eMap, &maps_};
  EngineManager<QTV_IOManagerInterface, &QTV_Managers::ioManager> ioSlot_{QTV_Managers::eIO, &io_};

  QTV_ObjectManager* objects_ = nullptr;
  QTV_ToolManager* tools_ = nullptr;

 private:
};
