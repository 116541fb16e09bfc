// Brush pictures keeping their aspect until cleared; brush shapes from
// pictures (the longer side made 4096, the other at least one pixel) and
// from map sources faded by their masks; a damaged brush set named in its
// warning.
#include <gtest/gtest.h>

#include <string>

#include "QTV_ToolsLibrary.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MaterialMapSource.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "tiles/QTV_BrushTileManager.h"

namespace {

class BrushImportScene : public IOManagerScene {
 protected:
  BrushImportScene() : IOManagerScene("brush_import") {}
  // The tools library is registered after the base's managers and within the same step, so the
  // brush managers are there before a test asks for them.
  void RegisterManagers() override {
    IOManagerScene::RegisterManagers();
    QTV_RegisterToolsLibrary();
  }
  // The cast gives null when the registered manager is of another class, which is why tests check
  // the pointer first.
  QTV_BrushTileManager* Tiles() { return dynamic_cast<QTV_BrushTileManager*>(&QTV_BrushTileManagerInterface::Get()); }
  QTV_BrushShapeManager* Shapes() {
    return dynamic_cast<QTV_BrushShapeManager*>(&QTV_BrushShapeManagerInterface::Get());
  }
  // The size is part of the file name, so the pictures of one test do not overwrite each other. A
  // failed save is reported with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::string Picture(int width, int height) {
    const std::string path = root_ + "/shape_" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    QTV_ImageMap image;
    image.SetDimensions(width, height, 3);
    image.Fill(200);
    EXPECT_TRUE(image.SaveToFile(path.c_str()));
    return path;
  }
};

TEST_F(BrushImportScene, ShapePicturesTakeTheLongerSide4096) {
  ASSERT_NE(Shapes(), nullptr);
  struct Case {
    int width, height, shapeWidth, shapeHeight;
  };
  // The longer side sets the scale for both. 1000x250 grows by 4.096, giving 1024; 300x900 gives
  // 300 * 4096 / 900 = 1365.3, cut to 1365; 10000x1 shrinks, and its 0.41 is held at 1.
  for (const Case& c : {Case{1000, 250, 4096, 1024}, Case{300, 900, 1365, 4096}, Case{10000, 1, 4096, 1}}) {
    ASSERT_TRUE(io_->LoadBrushShape(Picture(c.width, c.height).c_str())) << c.width << "x" << c.height << Warnings();
    EXPECT_EQ(Shapes()->ShapeImage.GetWidth(), c.shapeWidth) << c.width << "x" << c.height;
    EXPECT_EQ(Shapes()->ShapeImage.GetHeight(), c.shapeHeight) << c.width << "x" << c.height;
  }
}

TEST_F(BrushImportScene, ABrushPictureKeepsItsAspectUntilCleared) {
  ASSERT_NE(Tiles(), nullptr);
  const std::string picture = Picture(100, 50);
  ASSERT_TRUE(io_->LoadBrushImage(picture.c_str())) << Warnings();
  EXPECT_TRUE(Tiles()->IsBrushImageLoaded());
  EXPECT_FLOAT_EQ(Tiles()->GetImageAspect(), 2.0f);
  EXPECT_EQ(io_->GetBrushImageName(), picture);
  // An empty name clears the picture, and the aspect goes from 100 / 50 = 2 back to 1.
  io_->SetBrushImageFromFile("");
  EXPECT_FALSE(Tiles()->IsBrushImageLoaded());
  EXPECT_FLOAT_EQ(Tiles()->GetImageAspect(), 1.0f);
  EXPECT_EQ(io_->GetBrushImageName(), "");

  // A missing file says nothing; one that is there but no picture is named.
  EXPECT_FALSE(io_->LoadBrushImage((root_ + "/missing.png").c_str()));
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  const std::string text = WriteFile("words.png", "not a picture");
  EXPECT_FALSE(io_->LoadBrushImage(text.c_str()));
  EXPECT_TRUE(WarnedWith("Cannot open the file " + text)) << Warnings();
  EXPECT_FLOAT_EQ(Tiles()->GetImageAspect(), 1.0f);
}

// Each grey is multiplied by the mask over 255: 255 * 128 / 255 = 128, and 100 * 128 / 255 = 50.2,
// stored as 50. A map source also keeps its own size; the width stays 2 and is not brought to 4096
// as a picture's would be.
TEST_F(BrushImportScene, AMapsMaskFadesTheShape) {
  ASSERT_NE(Shapes(), nullptr);
  QTV_MaterialMapSource source(false);
  source.SetDimensions(2, 1, 3);
  uint8_t* pixels = source.GetPixels();
  for (int i = 0; i < 3; ++i) {
    pixels[i] = 255;
    pixels[3 + i] = 100;
  }
  source.GetMask().SetDimensions(2, 1, 1);
  source.GetMask().Fill(128);
  ASSERT_TRUE(io_->SetBrushShapeFromMapSource(&source));
  ASSERT_EQ(Shapes()->ShapeImage.GetWidth(), 2);
  const uint8_t* shape = Shapes()->ShapeImage.GetPixels();
  EXPECT_EQ(shape[0], 128);
  EXPECT_EQ(shape[1], 50);
}

TEST_F(BrushImportScene, ADamagedBrushSetIsNamed) {
  // Version 6, sub-version 2, the section, then a sample cut short.
  const std::string bytes("\x00\x06\x00\x02" "8BIMsamp" "\x00\x00\x01\x00" "\x00\x00\x00\x40" "\x05", 21);
  const std::string path = WriteFile("cut.abr", bytes);
  EXPECT_FALSE(io_->LoadBrushShape(path.c_str()));
  ASSERT_FALSE(log_.warnings.empty());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(log_.warnings[0].rfind("Error in ABR import : ", 0), 0u) << log_.warnings[0];
  EXPECT_NE(log_.warnings[0].find(path), std::string::npos) << log_.warnings[0];
}

}  // namespace
