// The named interface textures under a headless OSMesa context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/image.h>

#include "graphics/QTV_GL_Textures.h"
#include "graphics/QTV_ImageSaver.h"
#include "base/QTV_Memory.h"
#include "qtv_gl_test_context.h"
#include "qtv_os_script.h"

namespace {

// A QTV_Malloc buffer of width x height pixels with a distinct value per byte.
unsigned char* MakePixels(int width, int height, int channels, int seed = 0) {
  // Widened before multiplying, so the product is computed as size_t and not as int.
  const size_t bytes = static_cast<size_t>(width) * height * channels;
  auto* pixels = static_cast<unsigned char*>(QTV_Malloc(bytes));
  // 13 is odd, so the low byte runs through all 256 values before the pattern repeats; swapped
  // rows or channels therefore show in a comparison.
  for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<unsigned char>(i * 13 + seed);
  return pixels;
}

// The bound texture's level 0 read back as tight rows.
std::vector<unsigned char> ReadBoundTexture(GLenum format, int width, int height, int channels) {
  std::vector<unsigned char> texels(static_cast<size_t>(width) * height * channels);
  // With GL's default of 4, the 39-byte rows of a 13-pixel RGB image would be written 40 bytes
  // apart. Seven rows would end at byte 6 * 40 + 39 = 279, beyond the 273 the vector holds.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

// Reads from whatever texture is bound, so callers run Set() on theirs first.
int BoundLevelParameter(GLenum name) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
  return value;
}

// Wraps each test in the life of the texture list: created once a context is current, deleted in
// TearDown while that context still exists. A test creates a texture from a QTV_Malloc buffer,
// which the list's texture then owns, and Set() turns it into a GL texture on first use. Checks go
// both to the object's fields and to what GL reports for the bound texture.
class GLTexturesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.IsCurrent());
    QTV_GL_InitTextures();
  }
  void TearDown() override { QTV_GL_DeleteAllTextures(); }

  QTV_GLTestContext gl_{32, 32};
};

// Runs without the fixture, because the fixture would create the list. Before QTV_GL_InitTextures
// and after QTV_GL_DeleteAllTextures, creation returns null and the pixel buffer stays with the
// caller, who must free it. After a successful creation the caller must not.
TEST(GLTexturesListTest, NoListMeansNoTextures) {
  EXPECT_EQ(QTV_GL_FindTexture("BrushTileTool"), nullptr);
  unsigned char* pixels = MakePixels(2, 2, 4);
  EXPECT_EQ(QTV_GL_CreateTexture("BrushTileTool", pixels, 2, 2, true), nullptr);
  EXPECT_EQ(QTV_GL_TextureCount(), 0);
  QTV_Free(pixels);  // not taken over
  QTV_GL_DeleteAllTextures();  // nothing to delete

  QTV_GL_InitTextures();
  ASSERT_NE(QTV_GL_CreateTexture("BrushTileTool", MakePixels(2, 2, 4), 2, 2, true), nullptr);
  EXPECT_NE(QTV_GL_FindTexture("BrushTileTool"), nullptr);
  QTV_GL_DeleteAllTextures();
  // Deleting everything also ends the list itself, so creating "Late" below is refused just as it
  // was before the first init.
  EXPECT_EQ(QTV_GL_FindTexture("BrushTileTool"), nullptr);
  unsigned char* late = MakePixels(2, 2, 4);
  EXPECT_EQ(QTV_GL_CreateTexture("Late", late, 2, 2, true) == nullptr, true);
  QTV_Free(late);  // not taken over
}

TEST_F(GLTexturesTest, LookupIgnoresCaseAndFindsTheFirstOfASameName) {
  QTV_GL_Texture* unnamed = QTV_GL_CreateTexture("", MakePixels(2, 2, 4), 2, 2, true);
  QTV_GL_Texture* first = QTV_GL_CreateTexture("BrushTileTool", MakePixels(2, 2, 4), 2, 2, true);
  QTV_GL_Texture* second = QTV_GL_CreateTexture("brushtiletool", MakePixels(2, 2, 4), 2, 2, true);
  QTV_GL_Texture* lock = QTV_GL_CreateTexture("Lock", MakePixels(2, 2, 4), 2, 2, true);
  ASSERT_TRUE(unnamed && first && second && lock);
  // Unnamed textures and repeated names are counted like others; creation does not reject or merge
  // them.
  EXPECT_EQ(QTV_GL_TextureCount(), 4);

  // Of two names that differ only in case, the one created earlier is found whichever spelling is
  // asked for. An empty name finds nothing even though an unnamed texture exists, null is accepted
  // and finds nothing, and neither a shorter nor a longer name matches.
  struct Case {
    const char* name;
    QTV_GL_Texture* found;
  } cases[] = {{"brushtiletool", first}, {"BRUSHTILETOOL", first}, {"BrushTileTool", first},
               {"lock", lock},           {"", nullptr},            {"BrushTile", nullptr},
               {"BrushTileTools", nullptr}, {nullptr, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(QTV_GL_FindTexture(c.name), c.found) << (c.name ? c.name : "(null)");
}

TEST_F(GLTexturesTest, NamesFollowTheObjectNameRules) {
  QTV_GL_Texture* texture = QTV_GL_CreateTexture("Tools:Brush/Tile\\A", MakePixels(2, 2, 4), 2, 2, true);
  ASSERT_NE(texture, nullptr);
  // Colon, slash and backslash each become an underscore when the name is stored, so a lookup has
  // to use the stored form.
  EXPECT_EQ(texture->GetName(), "Tools_Brush_Tile_A");
  EXPECT_EQ(QTV_GL_FindTexture("tools_brush_tile_a"), texture);
}

TEST_F(GLTexturesTest, NewTextureState) {
  unsigned char* pixels = MakePixels(3, 2, 4);
  QTV_GL_Texture* texture = QTV_GL_CreateTexture("Icon", pixels, 3, 2, true);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 3);
  EXPECT_EQ(texture->height, 2);
  // The very same buffer is kept and not a copy, which is why the caller gives up ownership.
  EXPECT_EQ(texture->pixels, pixels);
  // Creating a texture makes no GL object; the name stays 0 until the first Set().
  EXPECT_EQ(texture->textureId, 0u);
  EXPECT_TRUE(texture->hasAlpha);
  EXPECT_TRUE(texture->blendWhenAlpha);
  EXPECT_EQ(texture->filter, GL_NEAREST);
  EXPECT_EQ(texture->GetChannelCount(), 4);
}

// Both kinds are uploaded at their own odd size, with the rows read exactly
// even when the unpack alignment was left at 8 by earlier drawing.
TEST_F(GLTexturesTest, FirstSetUploadsAtItsOwnSize) {
  struct Case {
    bool hasAlpha;
    int channels;
    GLenum format;
  } cases[] = {{true, 4, GL_RGBA}, {false, 3, GL_RGB}};
  for (const Case& c : cases) {
    const int width = 13, height = 7;
    // Both rounds use the same name, so the returned pointer is used and not a lookup, which would
    // find the first one again.
    QTV_GL_Texture* texture = QTV_GL_CreateTexture("Odd", MakePixels(width, height, c.channels), width, height,
                                                   c.hasAlpha);
    ASSERT_NE(texture, nullptr);
    // At this alignment GL would step 40 bytes for the 39-byte RGB rows and 56 for the 52-byte
    // RGBA rows, skewing the image unless Set() changes it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    texture->Set();
    ASSERT_NE(texture->textureId, 0u);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Set() leaves the texture bound, and the size, filter and texel queries below depend on that.
    EXPECT_EQ(QTV_GLTestContext::GetInt(GL_TEXTURE_BINDING_2D), static_cast<int>(texture->textureId));
    EXPECT_EQ(BoundLevelParameter(GL_TEXTURE_WIDTH), width);
    EXPECT_EQ(BoundLevelParameter(GL_TEXTURE_HEIGHT), height);
    GLint magFilter = 0, minFilter = 0, wrapS = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(magFilter, GL_NEAREST);
    // GL's default minifying filter uses mipmaps. With only level 0 uploaded, such a texture would
    // be incomplete and would not be applied.
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(wrapS, GL_REPEAT);
    const std::vector<unsigned char> texels = ReadBoundTexture(c.format, width, height, c.channels);
    EXPECT_EQ(0, std::memcmp(texels.data(), texture->pixels, texels.size())) << "channels " << c.channels;
  }
}

TEST_F(GLTexturesTest, SecondSetOnlyBinds) {
  QTV_GL_Texture* texture = QTV_GL_CreateTexture("Icon", MakePixels(4, 4, 4), 4, 4, true);
  ASSERT_NE(texture, nullptr);
  texture->Set();
  const GLuint id = texture->textureId;
  const std::vector<unsigned char> uploaded = ReadBoundTexture(GL_RGBA, 4, 4, 4);

  std::memset(texture->pixels, 0, 4 * 4 * 4);  // a new upload would show this
  // Binding and enable are both undone, so the second Set() has to restore them even though it
  // uploads nothing.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  texture->Set();
  EXPECT_EQ(texture->textureId, id);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(QTV_GLTestContext::GetInt(GL_TEXTURE_BINDING_2D), static_cast<int>(id));
  // The texels still match the first upload although the pixel copy is now zero. Code that edits
  // the pixels after the first Set() therefore can't count on the next one to show the change.
  EXPECT_EQ(ReadBoundTexture(GL_RGBA, 4, 4, 4), uploaded);
}

TEST_F(GLTexturesTest, BlendingFollowsAlphaAndTheBlendFlag) {
  struct Case {
    // Blending needs both the alpha channel and the flag; the third case has the flag but no alpha
    // and must stay opaque.
    bool hasAlpha, blendWhenAlpha, blends;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    QTV_GL_Texture* texture =
        QTV_GL_CreateTexture("T", MakePixels(2, 2, c.hasAlpha ? 4 : 3), 2, 2, c.hasAlpha);
    ASSERT_NE(texture, nullptr);
    texture->blendWhenAlpha = c.blendWhenAlpha;
    // Blending is turned off and given a different function before each case, so the expected
    // state can't be left over from the previous one.
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    texture->Set();
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blends) << c.hasAlpha << c.blendWhenAlpha;
    if (c.blends) {
      EXPECT_EQ(QTV_GLTestContext::GetInt(GL_BLEND_SRC), GL_SRC_ALPHA);
      EXPECT_EQ(QTV_GLTestContext::GetInt(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    }
  }
}

TEST_F(GLTexturesTest, ConvertToRGBDropsAlphaAndUploadsAgain) {
  const int width = 5, height = 3;
  unsigned char* rgba = MakePixels(width, height, 4);
  std::vector<unsigned char> expected;
  // Built before the texture takes over the buffer and converts it: the first three of each
  // pixel's four bytes, 15 * 3 = 45 in all.
  for (int p = 0; p < width * height; ++p) expected.insert(expected.end(), rgba + p * 4, rgba + p * 4 + 3);
  QTV_GL_Texture* texture = QTV_GL_CreateTexture("NoUVMap", rgba, width, height, true);
  ASSERT_NE(texture, nullptr);
  texture->Set();
  // Saved because the conversion resets textureId to 0, and the old GL texture must be seen to be
  // gone.
  const GLuint oldId = texture->textureId;
  ASSERT_TRUE(glIsTexture(oldId));

  ASSERT_TRUE(texture->ConvertToRGB());
  // The uploaded RGBA image no longer matches the pixels, so the conversion deletes it and leaves
  // the next Set() to upload again.
  EXPECT_FALSE(glIsTexture(oldId));
  EXPECT_EQ(texture->textureId, 0u);
  EXPECT_FALSE(texture->hasAlpha);
  EXPECT_FALSE(texture->blendWhenAlpha);
  EXPECT_EQ(texture->GetChannelCount(), 3);
  ASSERT_EQ(0, std::memcmp(texture->pixels, expected.data(), expected.size()));

  // Rows shrink from 20 to 15 bytes. An alignment of 8 would make GL step 16, so the upload has to
  // follow the new channel count.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  texture->Set();
  ASSERT_NE(texture->textureId, 0u);
  EXPECT_EQ(BoundLevelParameter(GL_TEXTURE_WIDTH), width);
  // GL's own copy must have no alpha either, not merely the pixel buffer.
  EXPECT_EQ(BoundLevelParameter(GL_TEXTURE_ALPHA_SIZE), 0);
  EXPECT_EQ(ReadBoundTexture(GL_RGB, width, height, 3), expected);

  // A second conversion changes nothing.
  const unsigned char* rgb = texture->pixels;
  const GLuint id = texture->textureId;
  // Already being RGB counts as success. The buffer and the GL name are kept, so no needless
  // upload follows.
  EXPECT_TRUE(texture->ConvertToRGB());
  EXPECT_EQ(texture->pixels, rgb);
  EXPECT_EQ(texture->textureId, id);
}

TEST_F(GLTexturesTest, DeleteAllDeletesTheGLTextures) {
  QTV_GL_Texture* a = QTV_GL_CreateTexture("A", MakePixels(2, 2, 4), 2, 2, true);
  QTV_GL_Texture* b = QTV_GL_CreateTexture("B", MakePixels(2, 2, 3), 2, 2, false);
  ASSERT_TRUE(a && b);
  a->Set();
  b->Set();
  // Copied out first, because both texture objects go away with the list.
  const GLuint ids[] = {a->textureId, b->textureId};
  QTV_GL_DeleteAllTextures();
  for (GLuint id : ids) EXPECT_FALSE(glIsTexture(id));
  EXPECT_EQ(QTV_GL_TextureCount(), 0);
  EXPECT_EQ(QTV_GL_FindTexture("A"), nullptr);
}

TEST_F(GLTexturesTest, LoadsAnImageFileBottomUp) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/gl_texture_icon.png";
  wxImage image(3, 2);
  image.SetRGB(0, 0, 10, 20, 30);  // top left
  image.SetRGB(0, 1, 40, 50, 60);  // bottom left
  // wxImage has no alpha channel until it is initialised, and SetAlpha needs one.
  image.InitAlpha();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.SetAlpha(x, y, 200);
  // The PNG handler must be registered before the image can be saved.
  QTV_InitImageHandlers();
  ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));

  ASSERT_TRUE(QTV_GL_LoadTexture("Icon", path.c_str()));
  QTV_GL_Texture* texture = QTV_GL_FindTexture("icon");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 3);
  EXPECT_EQ(texture->height, 2);
  EXPECT_TRUE(texture->hasAlpha);
  // wxImage counts rows from the top, whereas the texture stores the bottom row first, as GL
  // expects. The pixel set at (0, 1) thus lands at offset 0, and the one at (0, 0) a row later, at
  // 3 * 4 = 12.
  const unsigned char bottomLeft[] = {40, 50, 60, 200}, topLeft[] = {10, 20, 30, 200};
  EXPECT_EQ(0, std::memcmp(texture->pixels, bottomLeft, 4));
  EXPECT_EQ(0, std::memcmp(texture->pixels + 3 * 4, topLeft, 4));
  std::remove(path.c_str());

  QTV_OSScript script;  // answers the loader's error box
  // A failed load returns false and leaves no entry behind under that name.
  EXPECT_FALSE(QTV_GL_LoadTexture("Missing", (path + ".missing").c_str()));
  EXPECT_EQ(QTV_GL_FindTexture("Missing"), nullptr);
}

// Recolouring the pixel copy: no GL context needed, nothing is uploaded.
TEST(GLTextureColours, TintMovesOnlyTheDarkPixelsTowardsTheColour) {
  // Dark pixels take the tint fully, bright ones not at all, and those between move part of the
  // way. Grey 75 goes halfway to 255: 75 + 180 / 2 = 165. The pixel {0, 100, 100} moves by a third
  // in each channel, 0 + 255 / 3 = 85 and 100 + 155 / 3 = 151 rounded down, although grey 100 does
  // not move. The fraction is thus chosen per pixel and not per channel.
  struct Case {
    unsigned char in[3];
    unsigned char out[3];
  } cases[] = {
      {{0, 0, 0}, {255, 255, 255}},        {{50, 50, 50}, {255, 255, 255}},
      {{75, 75, 75}, {165, 165, 165}},     {{100, 100, 100}, {100, 100, 100}},
      {{200, 200, 200}, {200, 200, 200}},  {{0, 100, 100}, {85, 151, 151}},
  };
  // Both layouts are run, since a wrong step between pixels would go unnoticed with just one of
  // them.
  for (int channels : {3, 4}) {
    const int count = static_cast<int>(std::size(cases));
    auto* pixels = static_cast<unsigned char*>(QTV_Malloc(static_cast<size_t>(count) * channels));
    for (int i = 0; i < count; ++i) {
      std::memcpy(pixels + i * channels, cases[i].in, 3);
      // A different alpha per pixel, 7 to 12, shows both that alpha is kept and that it stays with
      // its own pixel.
      if (channels == 4) pixels[i * channels + 3] = static_cast<unsigned char>(7 + i);
    }
    // The cases form an image one row high, so pixel i is case i.
    QTV_GL_Texture texture(pixels, count, 1, channels == 4);
    texture.TintDarkPixels(255, 255, 255);
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(texture.pixels[i * channels + k], cases[i].out[k]) << i << " " << k;
      if (channels == 4) { EXPECT_EQ(texture.pixels[i * channels + 3], 7 + i); }  // alpha kept
    }
    // Unlike the tint, the fill replaces the colour whatever the pixel held before; alpha is again
    // left as it was.
    texture.FillColour(1, 2, 3);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(texture.pixels[i * channels + 2], 3);
      if (channels == 4) { EXPECT_EQ(texture.pixels[i * channels + 3], 7 + i); }
    }
  }
}

}  // namespace
