// The tool manager's scene with the catalogue's paint setup wizard at hand,
// the undo stand-in's records cleared, and objects added from mesh data.
#pragma once

#include "tools/framework/tool_manager_scene.h"
#include "wizard/QTV_PaintWizard.h"

class PaintWizardScene : public ToolManagerScene {
 protected:
  void SetUp() override {
    ToolManagerScene::SetUp();
    if (HasFatalFailure()) return;
    undo_.undoAndRedoClears = 0;
    undo_.undoListCleared = false;
    wizard = dynamic_cast<QTV_PaintWizard*>(tools_->FindTool("Paint Setup Wizard"));
    ASSERT_NE(wizard, nullptr);
  }

  // An object in the tree's root with a mesh built from the data.
  QTV_Mesh* AddMeshObject(const char* name, const MeshData& data) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, data);
    mesh->CalculateBounds();
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return mesh;
  }

  QTV_PaintWizard* wizard = nullptr;
};
