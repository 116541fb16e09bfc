// The undo recorders report what they record to the utility manager: edits
// of a fixed asset clear its flag and are reported once at the next idle pass.
#include <gtest/gtest.h>

#include <string>

#include "undo_scene.h"
#include "utilities/QTV_UtilityManager.h"

namespace {

class FixedAssetEditsTest : public UndoScene {
 protected:
  void RegisterManagers() override {
    UndoScene::RegisterManagers();
    QTV_RegisterUtilityManager();  // the model's manager in place of the recording one
  }
};

TEST_F(FixedAssetEditsTest, ThreeEditsOfOneFixedAssetGiveOneWarning) {
  ASSERT_NE(QTV_GetUtilityManager(), nullptr);
  QTV_Object* object = AddObject("Figure", 3);
  object->SetCustomPropertyBool("isFixedAsset", true);
  for (int i = 0; i < 3; ++i) {
    undo_->AddPolygonMaterialUndo(object, "Assign Material");
    Repaint();
  }
  EXPECT_FALSE(object->GetCustomPropertyBool("isFixedAsset"));
  EXPECT_TRUE(log_.warnings.empty());
  engine_->managers->OnIdleAll();
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0].rfind("The item 'Figure' was flagged as a fixed asset.", 0), 0u) << log_.warnings[0];
  engine_->managers->OnIdleAll();
  EXPECT_EQ(log_.warnings.size(), 1u);
}

}  // namespace
