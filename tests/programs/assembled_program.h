// The engine as the program assembles it: every library registered through
// the same call as the program's entry (QTV_RegisterTernvaleLibraries), no
// stand-ins, with the tool and object managers at hand.
#pragma once

#include <gtest/gtest.h>

#include "QTV_TernvaleLibraries.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "qtv_engine_scene.h"
#include "render/render_support.h"
#include "utility/QTV_UtilityTools.h"

class AssembledEngine : public EngineScene {
 protected:
  AssembledEngine() : EngineScene("assembled_program") {}
  // What the program does before its engine exists: the entry registers the
  // libraries, the start-up's first module binds the event ranges.
  // The handlers a library installs for the ranges above core start empty,
  // so that only this registration can fill them.
  void RegisterManagers() override {
    QTV_SetGeneralOperationsHandler(nullptr);
    QTV_SetMapEventsHandler(nullptr);
    QTV_RegisterTernvaleLibraries();
    QTV_InitializeEvents();
    // The shared byte tables of the pixel loops, which the start-up builds
    // before the engine (again after a returning process end freed them).
    EnsureMathTables();
    // The program's folders: the executable's, with the data folder (the
    // default brush shape) beside it.
    const char* argv[] = {"test_programs"};
    QTV_OS::InitializeFolders(1, argv);
    QTV_OS::ReleaseArgumentList();
  }
  void TearDown() override {
    EngineScene::TearDown();
    QTV_SetGeneralOperationsHandler(nullptr);
    QTV_SetMapEventsHandler(nullptr);
  }
};

// The same with the tool and object managers at hand.
class AssembledProgram : public AssembledEngine {
 protected:
  void SetUp() override {
    AssembledEngine::SetUp();
    if (HasFatalFailure()) return;
    tools_ = QTV_ToolManager::GetActive();
    objects_ = QTV_GetObjectManager();
    ASSERT_NE(tools_, nullptr);
    ASSERT_NE(objects_, nullptr);
  }
  void TearDown() override {
    if (objects_) objects_->RemoveAllObjects();
    AssembledEngine::TearDown();
  }

  QTV_Tool* Tool(const char* name) {
    QTV_Tool* tool = tools_->FindTool(name);
    EXPECT_NE(tool, nullptr) << name;
    return tool;
  }
  void Use(QTV_Tool* tool) {
    tools_->SetCurrentTool(tool->toolList, tool);
    ASSERT_EQ(tools_->GetCurrentTool(), tool);
  }
  // Posts the event and runs one pass of the queue with the program's handlers.
  void Pump(int32_t id) {
    QTV_PostEvent(id);
    QTV_ProcessEvents();
  }

  // An object in the tree's root with a unit quad mesh whose first vertex is selected.
  QTV_Object* AddSelectedQuad(const char* name, const MeshData& data = UnitQuad(0.0f)) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, data);
    mesh->CalculateBounds();
    mesh->GetHotSelectionContainer().SetVertexSelection(0, 1.0f);
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  // Presses Subdivide Object's button with "Offset subD in viewport" on and
  // the confirmation answered Yes; the button's answer.
  bool PressSubdivideWithOffset(float maximumPolygons) {
    auto* subdivide = dynamic_cast<QTV_SubdivideObject*>(Tool("Subdivide Object"));
    if (!subdivide) return false;
    subdivide->MaximumPolygons = maximumPolygons;
    subdivide->OffsetInViewport = true;
    subdivide->BuildInterface();
    QTV_Parameter* button = subdivide->FindParameterByName("Subdivide");
    if (!button) return false;
    script_.QueueBoxAnswers({QTV_Box::Yes});
    QTVEvent press(static_cast<int32_t>(button->GetID()), button->userValue);
    return button->callback(press);
  }
  int CountObjects() {
    int count = 0;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) ++count;
    return count;
  }

  QTV_ToolManager* tools_ = nullptr;
  QTV_ObjectManager* objects_ = nullptr;
};
