// The engine scenes' shared default brush shape (shared_brush_shape.h) gives
// every start the shape and hull the engine's own start-up load gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "tools/shapes/shared_brush_shape.h"

namespace {

bool SameMap(QTV_ImageMap& a, QTV_ImageMap& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         a.GetBytesPerPixel() == b.GetBytesPerPixel() && a.GetByteCount() == b.GetByteCount() &&
         a.GetByteCount() > 0 && std::memcmp(a.GetPixels(), b.GetPixels(), a.GetByteCount()) == 0;
}

class SharedBrushShapeScene : public EngineScene {
 protected:
  SharedBrushShapeScene() : EngineScene("shared_brush_shape") {}
  void RegisterManagers() override { QTV_RegisterBrushShapeManager(); }
  QTV_BrushShapeManager* Started() {
    return dynamic_cast<QTV_BrushShapeManager*>(QTV_Managers::Find(QTV_Managers::eBrushShape));
  }
};

// Two starts (the first may be the process's first read, the second takes
// copies) against the load of the engine's start on a manager of its own,
// made while no engine runs.
TEST_F(SharedBrushShapeScene, EveryStartHasTheShapeAndHullOfTheStartUpLoad) {
  ASSERT_EQ(EngineScene::afterRegisterManagers, &shared_brush_shape::WrapFactory);
  TearDown();
  QTV_BrushShapeManager own;
  {
    QTV_IOManagerInterface io;
    StandaloneManager ioSlot{QTV_Managers::eIO, &io};
    StandaloneManager shapeSlot{QTV_Managers::eBrushShape, &own};
    own.LoadShapeImage(false);
  }
  ASSERT_EQ(own.ShapeImage.GetWidth(), 4096);
  for (int start = 0; start < 2; ++start) {
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    QTV_BrushShapeManager* started = Started();
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(SameMap(started->ShapeImage, own.ShapeImage)) << "start " << start;
    EXPECT_TRUE(SameMap(started->ShapeOutlineImage, own.ShapeOutlineImage)) << "start " << start;
    if (start == 0) TearDown();
  }
  EXPECT_FALSE(shared_brush_shape::State().shape.bytes.empty());
}

}  // namespace
