// A scene for the utility manager's tests: the object scene with the model's
// utility, material and selection managers and a recording undo manager,
// and helpers that select vertices and add morphs and stored selections.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "maps/QTV_MaterialManager.h"
#include "model/objects/object_fixture.h"
#include "morphs/QTV_Morph.h"
#include "selections/QTV_Selection.h"
#include "selections/QTV_SelectionManager.h"
#include "utilities/QTV_UtilityManager.h"

class UtilitySceneTest : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterUtilityManager();
    QTV_RegisterMaterialManager();
    QTV_RegisterSelectionManager();
  }

  void SetUp() override {
    ObjectSceneTest::SetUp();
    if (HasFatalFailure()) return;
    utility_ = QTV_GetUtilityManager();
    ASSERT_NE(utility_, nullptr);
  }

  // Vertex weights by index (the rest 0), then the derived polygon weights and lists.
  static void SelectVertices(QTV_Mesh* mesh, const std::vector<float>& weights) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
      hot.SetVertexSelection(v, v < static_cast<int32_t>(weights.size()) ? weights[static_cast<size_t>(v)] : 0.0f);
    hot.OnSelectionChanged();
  }
  static void SelectAll(QTV_Mesh* mesh) { SelectVertices(mesh, std::vector<float>(mesh->GetVertexCount(), 1.0f)); }

  // A morph of `count` deltas in the mesh's morph group.
  static QTV_Morph* AddMorph(QTV_Mesh* mesh, int32_t count) {
    auto* morph = new QTV_Morph(count, static_cast<int32_t>(mesh->GetID()));
    mesh->GetMorphContainer().GetMorphGroup()->AddMember(morph);
    return morph;
  }
  // A stored selection of the type with `count` weights in the mesh's selection group.
  static QTV_Selection* AddSelection(QTV_Mesh* mesh, int32_t type, int32_t count) {
    auto* selection = new QTV_Selection(count, static_cast<int32_t>(mesh->GetID()));
    selection->SetSelectionType(type);
    mesh->GetHotSelectionContainer().GetSelectionGroup()->AddMember(selection);
    return selection;
  }

  TestUndoManager undo_;
  EngineManager<QTV_UndoManagerInterface, &QTV_Managers::undoManager> undoSlot_{QTV_Managers::eUndo, &undo_};
  QTV_UtilityManager* utility_ = nullptr;
};
