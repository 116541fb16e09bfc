// The image map's GL textures under a headless OSMesa context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "engine/QTV_Engine.h"
#include "maps/QTV_ImageMap.h"
#include "qtv_gl_test_context.h"
#include "qtv_process_scope.h"

#ifndef GL_CLAMP_TO_EDGE
// OpenGL 1.2 added this enum, so a gl.h that stops at 1.1 lacks it.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// Gives each test its own current context, so texture names, bindings and pixel-store state don't
// carry over from one test to the next.
class ImageMapTexture : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no GL call is made without a
    // context.
    ASSERT_TRUE(gl_.IsCurrent());
    // 4 is GL's default. Under it a 3-byte row is read with a stride of 4, so an upload of tight
    // rows has to set its own alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  // The bound texture's level 0 as tight RGB or RGBA rows, bottom first.
  static std::vector<uint8_t> ReadTexture(uint32_t name, bool rgba = false) {
    // The texture stays bound on return, so Level0 and Parameter then describe it.
    glBindTexture(GL_TEXTURE_2D, name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> texels(static_cast<size_t>(w) * h * (rgba ? 4 : 3));
    // With the default of 4, GL would pad each row and write past the tight vector: a 1 x 8 RGB
    // texture needs 24 bytes here, but its padded rows would take 4 bytes each.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, rgba ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return texels;
  }
  // Reads whichever texture is bound. UpdateGLTexture leaves its texture bound, but
  // CreateOverlayTexture ends with 0 bound, so overlay checks must bind the name first.
  static GLint Level0(GLenum what) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
    return value;
  }
  static GLint Parameter(GLenum what) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
    return value;
  }

  // Declared before gl_, so it is built first and destroyed last. Maps local to a test body are
  // gone before either, while the context still exists.
  QTV_ProcessStateScope processState_;
  QTV_GLTestContext gl_{16, 16};
};

}  // namespace

TEST(ImageMapTextureSize, SidesRoundToPowersOfTwoUpTo1024) {
  // Above 256 a side may shrink: 300 goes to 256 and 700 to 512, while 384, halfway between 256
  // and 512, goes up. Zero stays zero, and 1024 is the ceiling.
  const int32_t sides[][2] = {{0, 0},     {1, 1},     {3, 4},     {100, 128},  {200, 256}, {255, 256},
                              {256, 256}, {300, 256}, {384, 512}, {700, 512},  {1500, 1024},
                              {4096, 1024}, {5000, 1024}};
  for (const auto& side : sides) EXPECT_EQ(QTV_ImageMap::TextureSideFor(side[0]), side[1]) << side[0];
}

TEST_F(ImageMapTexture, UploadsNearestSamplesAsRGB) {
  QTV_ImageMap map;
  map.SetDimensions(300, 384, 3);
  map.Fill(9);
  map.UpdateGLTexture();
  EXPECT_NE(map.GetTextureName(), 0u);
  EXPECT_FALSE(map.IsChanged());
  EXPECT_EQ(map.GetTextureWidth(), 256);
  EXPECT_EQ(map.GetTextureHeight(), 512);
  EXPECT_EQ(QTV_GLTestContext::GetInt(GL_TEXTURE_BINDING_2D), static_cast<int>(map.GetTextureName()));
  EXPECT_EQ(Level0(GL_TEXTURE_WIDTH), 256);
  EXPECT_EQ(Level0(GL_TEXTURE_HEIGHT), 512);

  QTV_ImageMap big;
  big.SetDimensions(2048, 2048, 3);
  uint8_t* p = big.GetPixels();
  // 6144 is the byte length of a row (2048 x 3). Since 6144 x 13 is a multiple of 256, i * 13
  // alone would make all rows alike; adding the row number lets the check below notice a wrong
  // row.
  for (uint64_t i = 0; i < big.GetByteCount(); ++i) p[i] = static_cast<uint8_t>(i * 13 + i / 6144);
  big.UpdateGLTexture();
  EXPECT_EQ(big.GetTextureWidth(), 1024);
  EXPECT_EQ(big.GetTextureHeight(), 1024);
  EXPECT_EQ(Level0(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
  EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  const std::vector<uint8_t> texels = ReadTexture(big.GetTextureName());
  // Every second map texel: texture (1, 0) is map (2, 0), texture (3, 5) is map (6, 10).
  EXPECT_EQ(std::memcmp(&texels[3], p + 2 * 3, 3), 0);
  EXPECT_EQ(std::memcmp(&texels[(5 * 1024 + 3) * 3], p + (10 * 2048 + 6) * 3, 3), 0);

  // Only a change uploads again; the name stays.
  const uint32_t name = big.GetTextureName();
  big.OnWholeMapChanged();
  big.UpdateGLTexture();
  EXPECT_EQ(big.GetTextureName(), name);
  EXPECT_FALSE(big.IsChanged());
}

TEST_F(ImageMapTexture, NarrowAndOddRowsUploadWhole) {
  // Rows of 3, 6 and 9 bytes: the unpack alignment must follow them.
  for (int32_t width : {1, 2, 3}) {
    QTV_ImageMap map;
    map.SetDimensions(width, 5, 3);
    uint8_t* p = map.GetPixels();
    // The largest map has 3 x 5 x 3 = 45 bytes, so the values don't wrap, and each byte differs
    // from the others and from zero.
    for (uint64_t i = 0; i < map.GetByteCount(); ++i) p[i] = static_cast<uint8_t>(i + 1);
    map.UpdateGLTexture();
    const int32_t tw = map.GetTextureWidth(), th = map.GetTextureHeight();
    // Small sides round up even where the lower power is nearer: 5 becomes 8, not 4.
    EXPECT_EQ(th, 8);
    const std::vector<uint8_t> texels = ReadTexture(map.GetTextureName());
    for (int32_t i = 0; i < th; ++i)
      for (int32_t j = 0; j < tw; ++j) {
        // Nearest sampling by integer division: texture rows 0 to 7 take map rows 0, 0, 1, 1, 2,
        // 3, 3, 4, and for a width of 3 the four columns take 0, 0, 1, 2.
        const uint8_t* want = p + ((i * 5 / th) * width + j * width / tw) * 3;
        EXPECT_EQ(std::memcmp(&texels[(i * tw + j) * 3], want, 3), 0) << width << " wide, texel " << j << "," << i;
      }
  }
}

TEST_F(ImageMapTexture, TransparencyShowsTheChecker) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine, nullptr);
  uint8_t first[3], second[3];
  engine->GetCheckerColorsRGB8(first, second);
  // With equal colours the checks below could not tell one square from the other.
  ASSERT_NE(std::memcmp(first, second, 3), 0);

  QTV_ImageMap map;
  map.SetDimensions(8, 8, 4);
  // Alpha 0 everywhere, so this colour may show only where the next two lines raise the alpha.
  map.ClearToColorBytes(200, 100, 50, 0);
  map.GetPixels()[(0 * 8 + 7) * 4 + 3] = 255;  // (7, 0) opaque
  map.GetPixels()[(7 * 8 + 7) * 4 + 3] = 128;  // (7, 7) half
  map.UpdateGLTexture();
  EXPECT_EQ(map.GetTextureWidth(), 8);
  const std::vector<uint8_t> t = ReadTexture(map.GetTextureName());
  auto at = [&](int x, int y) { return std::vector<uint8_t>(&t[(y * 8 + x) * 3], &t[(y * 8 + x) * 3 + 3]); };
  const std::vector<uint8_t> a(first, first + 3), b(second, second + 3);
  // These four samples fit squares of 4 texels: the first colour where just one of x / 4 and y / 4
  // is odd, the second elsewhere.
  EXPECT_EQ(at(4, 0), a);
  EXPECT_EQ(at(0, 4), a);
  EXPECT_EQ(at(0, 0), b);
  EXPECT_EQ(at(4, 4), b);
  EXPECT_EQ(at(7, 0), (std::vector<uint8_t>{200, 100, 50}));
  // (7, 7) lies on the second colour: k + (c - k) * 128 / 255, truncated toward zero.
  std::vector<uint8_t> half(3);
  const int colour[3] = {200, 100, 50};
  // Signed int division does the truncation: for k = 150 and c = 50, -100 * 128 / 255 is -50,
  // giving 100, where rounding down would give 99.
  for (int c = 0; c < 3; ++c) half[c] = static_cast<uint8_t>(second[c] + (colour[c] - second[c]) * 128 / 255);
  EXPECT_EQ(at(7, 7), half);
}

TEST_F(ImageMapTexture, GreyMapsShowWhiteAndEmptyMapsWait) {
  QTV_ImageMap grey;
  grey.SetDimensions(4, 4, 1);
  grey.Fill(0);
  grey.UpdateGLTexture();
  // The map holds 0, so grey values reaching the texture would read back black instead of 255.
  EXPECT_EQ(ReadTexture(grey.GetTextureName()), std::vector<uint8_t>(4 * 4 * 3, 255));

  QTV_ImageMap empty;
  // Without dimensions there is nothing to upload: no name is generated, and the map stays marked
  // as changed.
  empty.UpdateGLTexture();
  EXPECT_EQ(empty.GetTextureName(), 0u);
  EXPECT_TRUE(empty.IsChanged());
}

TEST_F(ImageMapTexture, OverlayTexturesRoundUpUnderTheCaps) {
  QTV_ImageMap map;
  map.SetDimensions(100, 60, 4);
  map.ClearToColorBytes(10, 20, 30, 40);
  // 100 would round up to 128, but the cap holds it at 64; 60 rounds up to 64.
  map.CreateOverlayTexture(64, 64);
  EXPECT_EQ(map.GetOverlayTextureWidth(), 64);
  EXPECT_EQ(map.GetOverlayTextureHeight(), 64);
  EXPECT_EQ(QTV_GLTestContext::GetInt(GL_TEXTURE_BINDING_2D), 0);  // unbound after the upload
  const uint32_t small = map.GetOverlayTextureName();
  ASSERT_NE(small, 0u);
  glBindTexture(GL_TEXTURE_2D, small);
  EXPECT_EQ(Level0(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);

  map.CreateOverlayTexture(512, 512);  // a rebuild deletes the previous texture
  // This also needs the new texture to have a different name, as a live texture under the old one
  // would answer GL_TRUE.
  EXPECT_EQ(glIsTexture(small), GL_FALSE);
  map.DeleteOverlayTexture();
  EXPECT_EQ(map.GetOverlayTextureName(), 0u);
  map.CreateOverlayTexture(512, 512);
  EXPECT_EQ(map.GetOverlayTextureWidth(), 128);
  EXPECT_EQ(map.GetOverlayTextureHeight(), 64);
  const std::vector<uint8_t> texels = ReadTexture(map.GetOverlayTextureName(), true);
  // The stored bytes arrive unchanged, alpha included; the overlay is not mixed with the checker
  // as the map's own texture is.
  EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 40}));

  QTV_ImageMap shape;
  shape.SetDimensions(3, 3, 1);
  shape.Fill(90);
  shape.CreateOverlayTexture(512, 512);  // grey spread to RGB
  EXPECT_EQ(shape.GetOverlayTextureWidth(), 4);
  glBindTexture(GL_TEXTURE_2D, shape.GetOverlayTextureName());
  EXPECT_EQ(Level0(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
  EXPECT_EQ(std::vector<uint8_t>(shape.GetOverlayPixels(), shape.GetOverlayPixels() + 3),
            (std::vector<uint8_t>{90, 90, 90}));
  shape.DeleteOverlayTexture();
  // The cap of 2 wins over the 4 that a side of 3 rounds up to, leaving four RGBA texels to
  // compare.
  shape.CreateAlphaOverlayTexture(2, 2);  // white with the grey as alpha
  EXPECT_EQ(shape.GetOverlayTextureWidth(), 2);
  EXPECT_EQ(ReadTexture(shape.GetOverlayTextureName(), true),
            (std::vector<uint8_t>{255, 255, 255, 90, 255, 255, 255, 90, 255, 255, 255, 90, 255, 255, 255, 90}));
  shape.DeleteOverlayTexture();

  QTV_ImageMap rgb;
  rgb.SetDimensions(2, 2, 3);
  // For a three-channel map the call creates nothing, so the name stays 0.
  rgb.CreateAlphaOverlayTexture(8, 8);  // grey maps only
  EXPECT_EQ(rgb.GetOverlayTextureName(), 0u);
}
