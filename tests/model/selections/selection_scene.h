// A scene for the selection tests: the object scene with the model's
// selection manager and a recording undo manager registered.
#pragma once

#include "model/objects/object_fixture.h"
#include "selections/QTV_SelectionManager.h"

// Registers the managers before the scene is built and hands the selection manager to derived
// tests, which read undo steps from a recording manager.
class SelectionSceneTest : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterSelectionManager();
    // Set after the base registration, so that the recording manager is the one created.
    QTV_Managers::SetFactory(QTV_Managers::eUndo,
                             [](QTV_Managers& r) -> QTV_Manager* { return r.undoManager = new TestUndoManager; });
  }
  void SetUp() override {
    ObjectSceneTest::SetUp();
    if (HasFatalFailure()) return;
    selections_ = QTV_GetSelectionManager();
    ASSERT_NE(selections_, nullptr);
  }
  void TearDown() override {
    ObjectSceneTest::TearDown();
    // Cleared so that later tests do not get the recording manager.
    QTV_Managers::SetFactory(QTV_Managers::eUndo, nullptr);
  }

  TestUndoManager& Undo() { return *dynamic_cast<TestUndoManager*>(engine_->managers->undoManager); }
  static QTV_MeshHotSelectionContainer& Hot(QTV_Object* o) { return o->GetMesh()->GetHotSelectionContainer(); }

  QTV_SelectionManager* selections_ = nullptr;
};
