// The GL drawing utilities under a headless OSMesa context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Memory.h"
#include "graphics/QTV_GL_Draw.h"
#include "graphics/QTV_GL_Textures.h"
#include "platform/QTV_OS.h"
#include "qtv_gl_test_context.h"

namespace {

// Size of the fixture's context in pixels. The raster position test derives its expected centre,
// (32, 16), from it.
constexpr int kW = 64, kH = 32;

// The warning handler is a plain function without a user pointer, so it finds the running test's
// list through this global. It is null between tests, and warnings are then dropped.
std::vector<std::string>* g_warnings = nullptr;
void CollectWarning(const QTV_String& text) {
  if (g_warnings) g_warnings->push_back(text.c_str());
}

// Gives each test a current context cleared to opaque black and a list that collects warnings.
// Tests put GL into a known state, call a drawing utility, and then check either the state GL
// reports or the pixels that came out. A pixel still reading 0x000000FF means that nothing was
// drawn there.
class GLDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.IsCurrent());
    // The target is set before the handler is installed, so a warning has somewhere to go from the
    // start.
    g_warnings = &warnings_;
    QTV_OS::SetWarningHandler(&CollectWarning);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp. The list dies with the fixture, so neither the handler
    // nor the pointer may outlast it.
    QTV_OS::SetWarningHandler(nullptr);
    g_warnings = nullptr;
  }
  // Raster position at window (x, y): pixel units over the whole context.
  void PixelProjection() {
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel: x = 2 becomes 2 * 2 / 64 - 1 = -0.9375 in clip space, which the
    // viewport maps back to window x = 2.
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // GL transforms a raster position by the matrices current at the call, so the projection has to
  // be set first; changing it later would not move the position.
  void RasterAt(int x, int y) {
    PixelProjection();
    glRasterPos2i(x, y);
  }

  // Declared ahead of the warning list and so destroyed after it; the context stays in place
  // through TearDown.
  QTV_GLTestContext gl_{kW, kH};
  std::vector<std::string> warnings_;
};

// An 8-byte-aligned buffer of `bytes` bytes, offset by `shift` from the alignment.
struct PixelBuffer {
  // The division rounds down, so one extra word covers the remainder and the other leaves room for
  // a shift of up to 8. For 86 bytes that is 10 + 2 words, or 96 bytes.
  PixelBuffer(size_t bytes, size_t shift = 0) : storage(bytes / 8 + 2) {
    data = reinterpret_cast<unsigned char*>(storage.data()) + shift;
  }
  std::vector<uint64_t> storage;
  // Points into storage, so a copied PixelBuffer would still refer to the storage of the one it
  // was copied from.
  unsigned char* data;
};

TEST_F(GLDrawTest, DefaultStateDisablesTheFixedFunctionState) {
  const GLenum capabilities[] = {GL_TEXTURE_2D,    GL_COLOR_MATERIAL, GL_LINE_SMOOTH,   GL_POLYGON_SMOOTH,
                                 GL_LINE_STIPPLE,  GL_CULL_FACE,      GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL,
                                 GL_ALPHA_TEST,    GL_BLEND,          GL_DEPTH_TEST,    GL_DITHER,
                                 GL_FOG,           GL_LIGHTING,       GL_LOGIC_OP,      GL_STENCIL_TEST,
                                 GL_TEXTURE_1D};
  // Everything is switched on first, so that a capability found off afterwards must have been
  // turned off by the call under test.
  for (GLenum c : capabilities) glEnable(c);
  glPixelTransferi(GL_MAP_COLOR, 1);
  glPixelTransferf(GL_RED_SCALE, 0.5f);
  glPixelTransferf(GL_ALPHA_BIAS, 0.25f);
  glMatrixMode(GL_TEXTURE);
  glTranslatef(1, 2, 3);
  glMatrixMode(GL_MODELVIEW);
  glScalef(2, 2, 2);
  // Projection is left as the current matrix mode, which lets the later check show that the call
  // itself returns to GL_MODELVIEW.
  glMatrixMode(GL_PROJECTION);
  glRotatef(30, 0, 0, 1);
  glLineWidth(3);
  glPointSize(4);
  glColor3f(0.2f, 0.3f, 0.4f);

  QTV_GL_SetDefaultState();

  for (GLenum c : capabilities) EXPECT_FALSE(glIsEnabled(c)) << "capability 0x" << std::hex << c;
  EXPECT_EQ(QTV_GLTestContext::GetInt(GL_MAP_COLOR), 0);
  GLfloat value = 0;
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) {
    glGetFloatv(scale, &value);
    EXPECT_EQ(value, 1.0f);
  }
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) {
    glGetFloatv(bias, &value);
    EXPECT_EQ(value, 0.0f);
  }
  for (GLenum matrix : {GL_TEXTURE_MATRIX, GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
    GLfloat m[16];
    glGetFloatv(matrix, m);
    // In a 4x4 matrix stored as 16 values the diagonal sits at 0, 5, 10 and 15, the multiples of
    // 5; those are 1 and the rest 0 in an identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "matrix 0x" << std::hex << matrix;
  }
  EXPECT_EQ(QTV_GLTestContext::GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
  glGetFloatv(GL_LINE_WIDTH, &value);
  EXPECT_EQ(value, 1.0f);
  glGetFloatv(GL_POINT_SIZE, &value);
  EXPECT_EQ(value, 1.0f);
  GLfloat colour[4], ambient[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f);
  // GL starts with an ambient of 0.2 per colour channel, so zeros here come from the call and not
  // from GL's defaults.
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_EQ(ambient[0] + ambient[1] + ambient[2], 0.0f);
  EXPECT_EQ(ambient[3], 1.0f);
  // Colour material was on while the colour was set: the tracked material is white.
  GLfloat diffuse[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_EQ(diffuse[0] + diffuse[1] + diffuse[2], 3.0f);
}

TEST_F(GLDrawTest, RasterPosMovesByTheNegatedOffset) {
  // The viewport must cover the context because the default state leaves identity matrices, under
  // which the origin falls on the viewport's centre.
  glViewport(0, 0, kW, kH);
  QTV_GL_SetDefaultState();
  struct Case {
    int x, y;
  } cases[] = {{0, 0}, {5, 0}, {0, -3}, {-7, 9}, {100, 200}};
  for (const Case& c : cases) {
    QTV_GL_SetRasterPos(c.x, c.y);
    GLfloat position[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    // With the centre at (32, 16), an offset of (5, 0) gives (27, 16) and (100, 200) gives (-68,
    // -184). Passing such an outside point to glRasterPos would clip it and make the position
    // invalid, and drawing would then be ignored.
    EXPECT_EQ(position[0], kW / 2 - c.x) << c.x << "," << c.y;
    EXPECT_EQ(position[1], kH / 2 - c.y) << c.x << "," << c.y;
    // Even far outside the viewport the position stays valid.
    EXPECT_EQ(QTV_GLTestContext::GetInt(GL_CURRENT_RASTER_POSITION_VALID), GL_TRUE);
  }
}

TEST_F(GLDrawTest, DrawPixelsSetsTheAlignmentTheRowsHave) {
  // The expected alignment is the largest power of two up to 8 that divides both the row length
  // and the buffer address. Rows of 1926 bytes divide by 2 but not 4, giving 2. Rows of 6 * 4 = 24
  // bytes would allow 8, but a buffer shifted by 4 brings it down to 4. The 1920-byte rows of the
  // last case drop to 1 because of the odd address.
  struct Case {
    int width;
    GLenum format;
    int bytesPerPixel;
    size_t shift;
    int alignment;
  } cases[] = {
      {640, GL_RGBA, 4, 0, 8},  // aligned rows: the widest alignment
      {642, GL_RGBA, 4, 0, 8},  // 2568-byte rows
      {642, GL_RGB, 3, 0, 2},   // 1926-byte rows
      {13, GL_RGB, 3, 0, 1},    // 39-byte rows
      {6, GL_RGBA, 4, 4, 4},    // buffer only 4-byte aligned
      {641, GL_LUMINANCE, 1, 0, 1},
      {640, GL_RGB, 3, 1, 1},   // unaligned buffer
  };
  for (const Case& c : cases) {
    PixelBuffer buffer(static_cast<size_t>(c.width) * 2 * c.bytesPerPixel + 8, c.shift);
    // Each case starts from the same alignment, so none inherits the value set for the one before.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    RasterAt(0, 0);
    QTV_glDrawPixels(c.width, 2, c.format, GL_UNSIGNED_BYTE, buffer.data);
    EXPECT_EQ(QTV_GLTestContext::GetInt(GL_UNPACK_ALIGNMENT), c.alignment) << "width " << c.width;
  }
  // The luminance case must pass without a warning as well: its 641-byte rows are not aligned, and
  // only aligned rows of that format are refused.
  EXPECT_TRUE(warnings_.empty());
}

// Rows of an odd width of 3-byte pixels are not padded: with the alignment
// left at 8, GL would take every row 40 bytes on and read past the buffer.
TEST_F(GLDrawTest, OddWidthRGBRowsAreReadExactly) {
  const int width = 13, height = 7;
  auto pixelsOwner = std::make_unique<unsigned char[]>(width * height * 3);  // exact size: no slack to read into
  unsigned char* pixels = pixelsOwner.get();
  // Neighbouring bytes differ by 7 modulo 256, so rows read even one byte off show up as wrong
  // colours.
  for (int i = 0; i < width * height * 3; ++i) pixels[i] = static_cast<unsigned char>(i * 7 + 3);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  RasterAt(2, 3);
  QTV_glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  // The region starts where the raster position was set and fits inside the 64 x 32 context, so no
  // pixel is clipped. The copy has four bytes per pixel against three in the source, hence the two
  // strides below.
  const std::vector<unsigned char> drawn = gl_.ReadRGBA(2, 3, width, height);
  for (int p = 0; p < width * height; ++p) {
    ASSERT_EQ(drawn[p * 4 + 0], pixels[p * 3 + 0]) << "pixel " << p;
    ASSERT_EQ(drawn[p * 4 + 1], pixels[p * 3 + 1]) << "pixel " << p;
    ASSERT_EQ(drawn[p * 4 + 2], pixels[p * 3 + 2]) << "pixel " << p;
  }
}

TEST_F(GLDrawTest, AlignedRowsOfOtherFormatsAreRefusedWithAWarning) {
  // Sized for the wider of the two draws, so both read from the same buffer.
  PixelBuffer grey(641 * 2 + 8);
  std::memset(grey.data, 200, 641 * 2);
  RasterAt(0, 0);
  QTV_glDrawPixels(640, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey.data);
  // Rows of 640 bytes are a multiple of 8, which leads to the refusal; the pixel keeps its clear
  // colour.
  EXPECT_EQ(gl_.Pixel(0, 0), 0x000000FFu);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "Only RGB and RGBA are supported by QTV_glDrawPixels");

  RasterAt(0, 0);
  QTV_glDrawPixels(641, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey.data);
  // One more pixel per row makes the rows unaligned, and the same format is drawn. Grey 200 is
  // 0xC8 in each colour channel. The warning count staying at one shows that this draw added none.
  EXPECT_EQ(gl_.Pixel(0, 0), 0xC8C8C8FFu);
  EXPECT_EQ(warnings_.size(), 1u);
}

TEST_F(GLDrawTest, DrawPixelsClearsTheErrorFlagInTheAlignedCase) {
  // Two rows of 8 * 4 = 32 bytes in an aligned buffer, which takes the aligned path.
  PixelBuffer buffer(8 * 4 * 2);
  RasterAt(0, 0);
  QTV_glDrawPixels(8, 2, GL_RGBA, GL_BYTE + 100, buffer.data);  // an invalid type
  // GL records an error for the invalid type and keeps it until someone reads it. Finding none
  // here means the draw call has already taken it, so a later check elsewhere would not be blamed
  // for it.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A red quad over the whole context.
void DrawRedQuad() {
  // The corners are in clip coordinates, so the quad fills the context only under identity
  // matrices; tests that look at pixels call QTV_GL_SetDefaultState first.
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
}

TEST_F(GLDrawTest, DisplayListRecordsReplaysAndGoesStale) {
  QTV_GL_SetDefaultState();
  QTV_DisplayList list;
  EXPECT_FALSE(list.IsValid());
  // A list that was not recorded yet returns false, which tells the caller to draw or record for
  // itself.
  EXPECT_FALSE(list.CallIfValid());

  list.BeginRecord();
  DrawRedQuad();
  list.EndRecord();
  EXPECT_EQ(gl_.Pixel(5, 5), 0x000000FFu) << "recording draws nothing";
  // Kept separately because listId is reset to 0 on deletion, and the test still has to ask GL
  // about the old name.
  const GLuint id = list.listId;
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(glIsList(id));
  EXPECT_TRUE(list.IsValid());
  EXPECT_TRUE(list.CallIfValid());
  EXPECT_EQ(gl_.Pixel(5, 5), 0xFF0000FFu);

  QTV_InvalidateDisplayLists();
  // After the invalidation and this query, the object has dropped its name and the GL list is gone
  // as well, so stale lists don't pile up.
  EXPECT_FALSE(list.IsValid());
  EXPECT_EQ(list.listId, 0u);
  EXPECT_FALSE(glIsList(id));

  // Recording again replaces the list; CallIfValid deletes a stale one.
  list.BeginRecord();
  DrawRedQuad();
  list.EndRecord();
  const GLuint second = list.listId;
  QTV_InvalidateDisplayLists();
  EXPECT_FALSE(list.CallIfValid());
  EXPECT_EQ(list.listId, 0u);
  EXPECT_FALSE(glIsList(second));
}

TEST_F(GLDrawTest, NewDisplayListTakesTheCurrentGeneration) {
  QTV_InvalidateDisplayLists();
  QTV_DisplayList list;
  // Holding the current generation does not make it valid by itself: there is still no GL list
  // behind it.
  EXPECT_EQ(list.generation, QTV_GetDisplayListGeneration());
  EXPECT_EQ(list.listId, 0u);
  list.Delete();  // nothing to delete
  EXPECT_EQ(list.listId, 0u);
}

TEST_F(GLDrawTest, DeletionOffTheInterfaceThreadWaitsForTheFlush) {
  QTV_DisplayList list;
  list.BeginRecord();
  DrawRedQuad();
  list.EndRecord();
  const GLuint listId = list.listId;
  GLuint textureId = 0;
  glGenTextures(1, &textureId);
  // glGenTextures only reserves a name. It becomes a texture at its first bind, and glIsTexture
  // would return false without this.
  glBindTexture(GL_TEXTURE_2D, textureId);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(glIsTexture(textureId));

  // A short-lived thread supplies an id that can't equal this thread's, as this one is still
  // running.
  std::thread::id other;
  std::thread([&] { other = std::this_thread::get_id(); }).join();
  QTV_OS::SetInterfaceThread(other);  // this thread now counts as a worker
  list.Delete();
  QTV_GL_DeleteTextureDeferred(textureId);
  EXPECT_EQ(QTV_GL_FlushDeferredDeletions(), 0) << "a worker does not flush";
  // Ends the override, so this thread may flush again. It has to come before the second flush, and
  // later tests depend on it too.
  QTV_OS::SetInterfaceThread(std::thread::id());

  // The object gives up its name at once, while the GL objects live on in the queue until the
  // flush.
  EXPECT_EQ(list.listId, 0u);
  EXPECT_TRUE(glIsList(listId));
  EXPECT_TRUE(glIsTexture(textureId));
  // The count returned covers both kinds of object: one list and one texture.
  EXPECT_EQ(QTV_GL_FlushDeferredDeletions(), 2);
  EXPECT_FALSE(glIsList(listId));
  EXPECT_FALSE(glIsTexture(textureId));
}

TEST_F(GLDrawTest, DeletionWithoutACurrentContextWaitsForTheFlush) {
  QTV_DisplayList list;
  list.BeginRecord();
  DrawRedQuad();
  list.EndRecord();
  const GLuint listId = list.listId;

  gl_.Release();  // the interface thread, but no context
  list.Delete();
  // The flush must also leave the queue intact when it can't work; the next one, with the context
  // back, still finds the list and returns 1.
  EXPECT_EQ(QTV_GL_FlushDeferredDeletions(), 0) << "nothing can be deleted without a context";
  gl_.MakeCurrent();

  EXPECT_TRUE(glIsList(listId));
  EXPECT_EQ(QTV_GL_FlushDeferredDeletions(), 1);
  EXPECT_FALSE(glIsList(listId));
}

}  // namespace

namespace {

// Names kept from a context that ended mean nothing in the next one, where the
// same numbers name that context's own objects: a texture, a display list and
// a viewport picture of the ended context are forgotten, never deleted or
// drawn there, and are made again on their next use.
TEST(GLContextEpoch, NamesOfAnEndedContextAreForgottenNotDeletedInTheNext) {
  // Held by pointer so that the first context can be destroyed in the middle of the test, while
  // the texture and the list live on into the second.
  auto first = std::make_unique<QTV_GLTestContext>(16, 16);
  ASSERT_TRUE(first->IsCurrent());
  auto* pixels = static_cast<unsigned char*>(QTV_Malloc(4 * 4 * 3));
  std::memset(pixels, 200, 4 * 4 * 3);
  // Without alpha the buffer holds three bytes per pixel, 4 * 4 * 3 = 48. The test does not free
  // it after handing it to the texture.
  auto texture = std::make_unique<QTV_GL_Texture>(pixels, 4, 4, false);
  texture->Set();
  const GLuint oldTexture = texture->textureId;
  ASSERT_NE(oldTexture, 0u);
  QTV_DisplayList list;
  list.BeginRecord();
  glBegin(GL_POINTS);
  glEnd();
  list.EndRecord();
  const GLuint oldList = list.listId;
  ASSERT_TRUE(list.IsValid());
  // Announced before the context is destroyed; from here on the names recorded in it no longer
  // count.
  QTV_GL_ContextEnding();
  first.reset();

  QTV_GLTestContext second(16, 16);
  ASSERT_TRUE(second.IsCurrent());
  // The next context hands out the same numbers for its own objects.
  GLuint own = 0;
  glGenTextures(1, &own);
  glBindTexture(GL_TEXTURE_2D, own);
  const GLuint ownList = glGenLists(1);
  glNewList(ownList, GL_COMPILE);
  glEndList();
  // The test proves something only if the numbers really collide, so equal names are a
  // precondition and a mismatch stops it here.
  ASSERT_EQ(own, oldTexture);
  ASSERT_EQ(ownList, oldList);

  EXPECT_FALSE(list.IsValid());
  list.Delete();
  EXPECT_TRUE(glIsList(ownList)) << "the stale list deleted this context's own";
  texture->Set();
  EXPECT_NE(texture->textureId, own) << "the stale name was bound as if it were the texture";
  // Copied before the texture object is destroyed, to ask GL about the name afterwards.
  const GLuint fresh = texture->textureId;
  // Destroyed here while the second context is current. Left to the end of the scope, it would go
  // after that context, which is declared later and so destroyed first.
  texture.reset();
  EXPECT_TRUE(glIsTexture(own)) << "the stale name deleted this context's own texture";
  EXPECT_FALSE(glIsTexture(fresh)) << "the texture made in this context is deleted with it";
  glDeleteTextures(1, &own);
  glDeleteLists(ownList, 1);
}

}  // namespace
