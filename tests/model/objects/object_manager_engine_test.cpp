// The engine's calls that the object manager answers: the scene reset removes
// every object, and an object reading its "mesh" block gets its mesh from the
// manager.
#include <gtest/gtest.h>

#include "managers/QTV_ObjectManagerInterface.h"
#include "model/objects/object_fixture.h"

namespace {

using ObjectManagerInTheEngine = ObjectSceneTest;

TEST_F(ObjectManagerInTheEngine, TheSceneResetRemovesEveryObject) {
  QTV_TreeGroup* folder = AddFolder(manager_->GetObjectTree(), "folder");
  AddObject("first", Quad());
  AddObject("second", Quad(1.0f), folder);
  ASSERT_EQ(manager_->GetObjectCount(), 2);
  engine_->ResetScene();
  EXPECT_EQ(manager_->GetObjectCount(), 0);
}

TEST_F(ObjectManagerInTheEngine, ObjectsBelowTheModelReachItThroughItsInterface) {
  EXPECT_EQ(&QTV_ObjectManagerInterface::Get(), static_cast<QTV_ObjectManagerInterface*>(manager_));
  QTV_Object* object = AddObject("owner", Quad());
  QTV_Mesh* mesh = QTV_ObjectManagerInterface::Get().CreateMesh(object);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetOwnerObject(), object);
  object->SetMesh(mesh);  // the object owns it from now on
}

}  // namespace
