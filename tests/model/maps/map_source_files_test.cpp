/*
 * Loads generated pictures from temporary files into map sources and checks the size, rows, mask
 * and aspect ratio that come out, then uploads a composite to OpenGL and reads its texels back.
 * Pixel values follow a coordinate formula, so an expected byte can be worked out from its
 * position. The shared fixture deletes the sources it made, while the tests unlink the picture
 * files themselves. The texture test needs its GL context current before the first upload.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/QTV_ImageSaver.h"
#include "model/maps/map_source_support.h"
#include "qtv_gl_test_context.h"

namespace {

// The process id keeps test processes that run side by side out of each other's files. An unset
// and an empty TMPDIR both fall back to /tmp.
std::string TempPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/map-source-" + std::to_string(getpid()) + "-" + name;
}

// A picture whose pixel (x, y) of the map (rows bottom-up) is (x, y, x + y)
// with alpha x x 10 when withAlpha.
std::string WritePicture(const char* name, int width, int height, bool withAlpha) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3), alpha(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y);
      // Bytes wrap at 256: alpha is x * 10 up to x = 25 (250), and x = 26 gives 4.
      alpha[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 10);
    }
  const std::string path = TempPath(name);
  EXPECT_TRUE(QTV_WriteImageFile(path.c_str(), rgb.data(), withAlpha ? alpha.data() : nullptr, width, height));
  return path;
}

}  // namespace

using MapSourceFiles = MapSourceTest;

TEST_F(MapSourceFiles, PictureAlphaBecomesTheMask) {
  const std::string path = WritePicture("alpha.png", 5, 3, true);
  QTV_MaterialMapSource* source = MakeSource(1, 1, false);
  // A marker: loading pixels must leave the map file name alone, so this one has to survive the
  // load.
  source->SetMapFileName("kept.png");
  ASSERT_TRUE(source->LoadFromImageFile(path.c_str()));
  EXPECT_EQ(source->GetWidth(), 5);
  EXPECT_EQ(source->GetHeight(), 3);
  EXPECT_EQ(source->GetBytesPerPixel(), 3);
  EXPECT_FLOAT_EQ(source->GetAspectRatio(), 5.0f / 3.0f);
  EXPECT_EQ(source->GetMapFileName(), "kept.png");
  // Column 4 of the top row y = 2 holds (4, 2, 4 + 2). A vertical flip in only the writer or only
  // the loader would show y = 0 here.
  const uint8_t* p = Pixel(source, 4, 2);
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 6);
  ASSERT_NE(source->GetMaskPixels(), nullptr);
  EXPECT_EQ(source->GetMaskPixels()[2 * 5 + 4], 40);

  // Saved with its mask and read again: the same colours and mask.
  const std::string again = TempPath("again.png");
  ASSERT_TRUE(source->SaveToFile(again.c_str()));
  EXPECT_EQ(source->GetPendingTileCount(), 4096);
  QTV_MaterialMapSource* read = MakeSource(1, 1, false);
  ASSERT_TRUE(read->LoadFromImageFile(again.c_str()));
  // PNG is lossless, so the bytes compare exactly: 5 * 3 * 3 = 45 of colour, 5 * 3 = 15 of mask.
  EXPECT_EQ(std::memcmp(read->GetPixels(), source->GetPixels(), 45), 0);
  EXPECT_EQ(std::memcmp(read->GetMaskPixels(), source->GetMaskPixels(), 15), 0);
  unlink(path.c_str());
  unlink(again.c_str());
}

TEST_F(MapSourceFiles, PictureWithoutAlphaKeepsAnExistingMaskOpaque) {
  // JPEG has no alpha channel and is lossy, so sizes and masks are checked here but no colours.
  const std::string path = WritePicture("plain.jpg", 6, 4, false);
  QTV_MaterialMapSource* without = MakeSource(2, 2, false);
  ASSERT_TRUE(without->LoadFromImageFile(path.c_str()));
  EXPECT_EQ(without->GetWidth(), 6);
  EXPECT_EQ(without->GetMaskPixels(), nullptr);

  QTV_MaterialMapSource* with = MakeSource(2, 2, false);
  with->GetMask().SetDimensions(2, 2, 1);
  // Zeros prove that the 255s found below were written by the load, which also grows the mask from
  // 4 bytes to 6 * 4 = 24.
  std::memset(with->GetMaskPixels(), 0, 4);
  ASSERT_TRUE(with->LoadFromImageFile(path.c_str()));
  ASSERT_EQ(with->GetMask().GetWidth(), 6);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(with->GetMaskPixels()[i], 255);
  unlink(path.c_str());

  // An unreadable file changes nothing.
  EXPECT_FALSE(with->LoadFromImageFile(TempPath("missing.png").c_str()));
  EXPECT_EQ(with->GetWidth(), 6);
}

TEST_F(MapSourceFiles, MaskColourGivesZeroExactlyOnItsPixels) {
  const std::string path = TempPath("keyed.xpm");
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // Three columns, two rows, three colours, one character per pixel. Magenta is a real colour of
  // this picture, so its pixels must stay opaque; only the blank, whose colour is None, may give
  // mask 0.
  std::fputs("/* XPM */\nstatic const char *keyed[] = {\n\"3 2 3 1\",\n\"a c #FF00FF\",\n\"b c #102030\",\n"
             "\"  c None\",\n\"ab \",\n\"b a\"};\n",
             file);
  std::fclose(file);
  QTV_MaterialMapSource* source = MakeSource(1, 1, false);
  ASSERT_TRUE(source->LoadFromImageFile(path.c_str()));
  ASSERT_NE(source->GetMaskPixels(), nullptr);
  // Map row 0 is the picture's last row "b a"; row 1 is "ab ".
  const uint8_t expected[6] = {255, 0, 255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(source->GetMaskPixels(), expected, 6), 0);
  unlink(path.c_str());
}

TEST_F(MapSourceFiles, OversizedPictureIsResizedAndKeepsItsAspect) {
  const std::string path = WritePicture("wide.png", 25000, 1000, false);
  QTV_MaterialMapSource* source = MakeSource(1, 1, false);
  ASSERT_TRUE(source->LoadFromImageFile(path.c_str()));
  EXPECT_EQ(source->GetWidth(), 20000);
  EXPECT_EQ(source->GetHeight(), 1000);
  // The ratio is that of the picture as stored, 25000 / 1000 = 25, not the 20 that the limited
  // width would give.
  EXPECT_FLOAT_EQ(source->GetAspectRatio(), 25.0f);
  unlink(path.c_str());
}

TEST_F(MapSourceFiles, TextureShowsTheCompositeOverTheCheckerboard) {
  QTV_GLTestContext gl(16, 16);
  ASSERT_TRUE(gl.IsCurrent());
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(300, 384);
  QTV_MaterialMapSource* copy = source->GetLayerData(base, true);
  Paint(copy, 10, 20, 30, 255);
  // The rest of the mask stays 255, so just this one pixel lets the checkerboard through.
  copy->GetMaskPixels()[0] = 0;  // pixel (0, 0) transparent
  source->UpdateGLTexture();
  EXPECT_FALSE(source->IsChanged());
  // Texture sides are powers of two: 300 goes down to 256, while 384, midway between 256 and 512,
  // goes up.
  EXPECT_EQ(source->GetTextureWidth(), 256);
  EXPECT_EQ(source->GetTextureHeight(), 512);
  ASSERT_NE(source->GetTextureName(), 0u);
  std::vector<uint8_t> texels(256 * 512 * 3);
  glBindTexture(GL_TEXTURE_2D, source->GetTextureName());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  // Texel (0, 0) shows map pixel (0, 0): the second checker colour (0 / 4 + 0 / 4 is even).
  EXPECT_EQ(texels[0], 0);
  EXPECT_EQ(texels[1], 255);
  EXPECT_EQ(texels[2], 0);
  // The opposite corner, texel (255, 511), lies far from the transparent pixel and must show the
  // plain layer colour.
  const size_t last = (static_cast<size_t>(511) * 256 + 255) * 3;
  EXPECT_EQ(texels[last], 10);
  EXPECT_EQ(texels[last + 1], 20);
  EXPECT_EQ(texels[last + 2], 30);

  // A tile-grid reset asks for a new upload without counting a change.
  const int32_t counter = source->GetChangeCounter();
  // The counter records content changes, so it must stand still while the changed flag alone
  // triggers the next upload.
  source->ResetTileGrid();
  EXPECT_TRUE(source->IsChanged());
  EXPECT_EQ(source->GetChangeCounter(), counter);
  source->UpdateGLTexture();
  EXPECT_FALSE(source->IsChanged());

  // An empty source stays changed.
  QTV_MaterialMapSource empty;
  empty.UpdateGLTexture();
  EXPECT_TRUE(empty.IsChanged());
  EXPECT_EQ(empty.GetTextureName(), 0u);
}
