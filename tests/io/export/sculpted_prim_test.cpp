// Sculpted-prim images: a 32 x 32 grid's points written by their UVs as
// colours inside the object's box, the holes filled from their neighbours,
// and the export's file at the single or double size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/QTV_SculptedPrim.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_ImageMap.h"
#include "objects/QTV_Object.h"

namespace {

// A flat grid of 33 x 33 vertices at (i/32, j/32, 0) with the same UVs.
std::string Grid() {
  std::string text;
  for (int j = 0; j <= 32; ++j)
    for (int i = 0; i <= 32; ++i) {
      const std::string u = std::to_string(i / 32.0), v = std::to_string(j / 32.0);
      text += "v " + u + " " + v + " 0\nvt " + u + " " + v + "\n";
    }
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i) {
      const int a = j * 33 + i + 1, b = a + 1, c = a + 34, d = a + 33;
      text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" + std::to_string(b) +
              " " + std::to_string(c) + "/" + std::to_string(c) + " " + std::to_string(d) + "/" + std::to_string(d) +
              "\n";
    }
  return text;
}

using SculptedPrimScene = IOManagerScene;

TEST(SculptedPrimHoles, HolesFillRingByRingFromWrittenPixels) {
  // One written pixel in the middle of a 5 x 5 image fills it all.
  std::vector<uint8_t> pixels(25 * 3, 0);
  std::vector<float> depth(25, 0.0f);
  pixels[12 * 3] = 90;
  depth[12] = 0.5f;
  QTV_FillSculptedPrimHoles(pixels.data(), 5, 5, depth.data());
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(pixels[i * 3], 90) << i;
    EXPECT_EQ(depth[i], 1.0f) << i;
  }
  // Nothing written: everything stays black and unwritten.
  std::vector<uint8_t> black(4 * 3, 0);
  std::vector<float> none(4, 0.0f);
  QTV_FillSculptedPrimHoles(black.data(), 2, 2, none.data());
  for (float d : none) EXPECT_EQ(d, 0.0f);
}

TEST_F(SculptedPrimScene, AGridWritesEveryPixelAndTheExportDoublesIt) {
  QTV_Object* grid = io_->ImportObjFile(WriteFile("grid.obj", Grid()).c_str());
  ASSERT_NE(grid, nullptr);
  std::vector<uint8_t> pixels(32 * 32 * 3);
  std::vector<float> depth(32 * 32);
  ASSERT_TRUE(QTV_RenderSculptedPrim(grid, pixels.data(), depth.data()));
  // Vertex columns 16 and 17 share pixel column 16, where the farther one
  // stays; every pixel but the corner at the box's minimum holds its vertex.
  for (int row = 1; row < 32; ++row)
    for (int column = 1; column < 32; ++column) {
      const int i = column < 16 ? column : column + 1;
      const int j = row < 16 ? row : row + 1;
      const uint8_t* p = &pixels[(row * 32 + column) * 3];
      EXPECT_EQ(p[0], static_cast<int>(static_cast<float>(i / 32.0) * 255.0f)) << column << "," << row;
      EXPECT_EQ(p[1], static_cast<int>(static_cast<float>(j / 32.0) * 255.0f)) << column << "," << row;
      EXPECT_EQ(p[2], 0);
    }

  // The export: asked, one save dialog, the file at double size.
  for (const bool doubled : {true, false}) {
    io_->SculptedPrimDoubleSize = doubled;
    const std::string path = root_ + (doubled ? "/double.png" : "/single.png");
    script_.QueueBoxAnswers({QTV_Box::Yes});
    script_.QueueFileAnswer(path);
    ASSERT_TRUE(io_->ExportSculptedPrim()) << Warnings();
    QTV_ImageMap written;
    ASSERT_TRUE(written.LoadFromFile(path.c_str()));
    EXPECT_EQ(written.GetWidth(), doubled ? 64 : 32);
    EXPECT_EQ(written.GetHeight(), doubled ? 64 : 32);
  }
  // Declined: nothing.
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_FALSE(io_->ExportSculptedPrim());
}

}  // namespace
