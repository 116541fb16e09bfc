#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qtv_gl_test_context.h"
#include "render/renderer/renderer_scene.h"
#include "renderer/QTV_PictureBlit.h"

namespace {

// The rows the blitted texture takes, written plainly: picture row y (of
// red, green, blue, alpha bytes) as row h - 1 - y of blue, green, red,
// alpha bytes.
void PackPlainly(const std::vector<uint8_t>& rgba, std::vector<uint8_t>& bgra, int32_t w, int32_t h, int32_t x0,
                 int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint8_t* from = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      uint8_t* to = &bgra[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
}

TEST(PictureBlitRows, PackedRowsAreThePlainlyWrittenOnes) {
  const struct {
    int32_t w, h, x0, y0, x1, y1;
  } cases[] = {
      {1, 1, 0, 0, 1, 1},     {7, 3, 0, 0, 7, 3},       {13, 5, 0, 0, 13, 5},    {64, 31, 0, 0, 64, 31},
      {61, 47, 3, 5, 58, 46}, {61, 47, 0, 46, 61, 47},  {61, 47, 60, 0, 61, 47}, {33, 18, 1, 1, 2, 17},
      {1280, 7, 0, 0, 1280, 7}, {101, 20, 17, 3, 99, 19},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " from " + std::to_string(c.x0) + "," +
                 std::to_string(c.y0) + " to " + std::to_string(c.x1) + "," + std::to_string(c.y1));
    const size_t bytes = static_cast<size_t>(c.w) * c.h * 4;
    std::vector<uint8_t> picture(bytes), packed(bytes), plain(bytes);
    for (uint8_t& b : picture) b = static_cast<uint8_t>(random());
    // Bytes outside the rectangle stay as they were.
    for (size_t i = 0; i < bytes; ++i) packed[i] = plain[i] = static_cast<uint8_t>(i * 31 + 7);
    QTV_PackPictureRows(picture.data(), packed.data(), c.w, c.h, c.y0, c.y1, c.x0, c.x1);
    PackPlainly(picture, plain, c.w, c.h, c.x0, c.y0, c.x1, c.y1);
    size_t differing = 0;
    for (size_t i = 0; i < bytes; ++i) differing += packed[i] != plain[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes that differ";
  }
}

// The blit copies exactly its rectangles of the picture, each to its place
// under the picture's origin on the canvas (parts off the canvas left out),
// and leaves every other canvas pixel as it was.
TEST(PictureBlitRects, CopiesItsRectanglesOnly) {
  constexpr int32_t kW = 75, kH = 53;
  QTV_GLTestContext gl(kW, kH);
  ASSERT_TRUE(gl.IsCurrent());
  ASSERT_TRUE(QTV_CanBlitPictures());
  ASSERT_TRUE(QTV_BlitWritesAsQuad());
  const struct {
    int32_t w, h, x, y;  // the picture's size and its origin on the canvas
    std::vector<QTV_PictureBlitRect> rects;
    const char* what;
  } cases[] = {
      {kW, kH, 0, 0, {{0, 0, kW, kH}}, "the whole canvas"},
      {61, 47, 3, 5, {{0, 0, 61, 47}}, "a whole picture inside"},
      {61, 47, 3, 5, {{2, 0, 17, 9}, {0, 9, 61, 13}, {40, 13, 59, 47}}, "bands of a picture"},
      {40, 30, -7, -3, {{0, 0, 40, 30}}, "past the left and bottom edges"},
      {41, 35, kW - 30, kH - 21, {{0, 0, 41, 35}}, "past the right and top edges"},
      {13, 5, kW - 13, kH - 5, {{12, 4, 13, 5}, {0, 0, 1, 1}}, "single pixels in the corners"},
      {33, 18, 5, 2, {{4, 4, 4, 9}, {7, 3, 2, 9}}, "empty rectangles"},
  };
  std::mt19937 random(9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t bytes = static_cast<size_t>(c.w) * c.h * 4;
    std::vector<uint8_t> picture(bytes), rows(bytes);
    for (uint8_t& b : picture) b = static_cast<uint8_t>(random());
    PackPlainly(picture, rows, c.w, c.h, 0, 0, c.w, c.h);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, c.w, c.h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glClearColor(0.0f, 0.25f, 1.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<unsigned char> before = gl.ReadRGBA(0, 0, kW, kH);
    ASSERT_TRUE(QTV_BlitPictureRects(texture, c.w, c.h, c.x, c.y, c.rects.data(), static_cast<int32_t>(c.rects.size())));
    GLint bound = -1;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "the read framebuffer put back";
    const std::vector<unsigned char> shown = gl.ReadRGBA(0, 0, kW, kH);
    size_t differing = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const int32_t px = x - c.x, py = y - c.y;
        bool inside = false;
        for (const QTV_PictureBlitRect& r : c.rects) inside |= px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1;
        const size_t at = (static_cast<size_t>(y) * kW + x) * 4;
        const uint8_t* expected = inside ? &picture[(static_cast<size_t>(py) * c.w + px) * 4] : &before[at];
        differing += std::memcmp(&shown[at], expected, 4) != 0 ? 1 : 0;
      }
    EXPECT_EQ(differing, 0u) << "canvas pixels that differ";
    glDeleteTextures(1, &texture);
  }
}

class PictureBlitTest : public RendererScene {
 protected:
  void SetUp() override {
    RendererScene::SetUp();
    QTV_Renderer4::ReleaseBackgroundTexture();
    for (int i = 0; i < 3; ++i) {
      engine_->backgroundColours[0][i] = 0.9f - 0.2f * static_cast<float>(i);
      engine_->backgroundColours[1][i] = 0.1f * static_cast<float>(i + 1);
      engine_->defaultBackgroundColours[0][i] = 0.2f * static_cast<float>(i + 1);
    }
  }
  void TearDown() override {
    QTV_Renderer4::SetPictureBlits(true);
    QTV_Renderer4::SetCanvasClientHeight(0);
    QTV_Renderer4::ReleaseBackgroundTexture();
    RendererScene::TearDown();
  }

  enum Background { kChecker, kPlain, kHidden };
  struct Case {
    int32_t x, y, w, h;  // the viewport's rectangle on the canvas (y downward)
    Background background;
    const char* what;
  };
  // The canvas cases: odd widths, heights not a multiple of 4, rectangles
  // reaching past each edge of the canvas, each background.
  static std::vector<Case> Cases(int32_t canvasW, int32_t canvasH) {
    return {{0, 0, canvasW, canvasH, kChecker, "the whole canvas, checker"},
            {3, 5, 61, 47, kChecker, "inside, checker"},
            {0, 0, canvasW, canvasH, kPlain, "the whole canvas, plain"},
            {5, 2, 33, 18, kHidden, "inside, no background"},
            {-7, -3, 40, 30, kChecker, "past the left and top edges"},
            {canvasW - 30, canvasH - 21, 41, 35, kChecker, "past the right and bottom edges"},
            {canvasW - 13, 1, 13, 5, kPlain, "a strip at the right edge"}};
  }
  static void SetUpView(QTV_ViewportRenderData& data, const Case& c) {
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, c.w, c.h, c.background == kPlain ? 17.0f : 1.2f, 0.0f,
           0.3f);
    data.Camera.SetScreenRect(c.x, c.y, c.w, c.h);
    data.Camera.BackgroundOffset[0] = 0.37f;
    data.Camera.BackgroundOffset[1] = -0.21f;
    data.UseLighting = true;
    data.ShowBackground = c.background != kHidden;
  }
  // The canvas after a render of the case presented, and after the picture
  // kept in the present texture drawn again on a cleared canvas; the present
  // drawn as a texture quad or copied by blits.
  template <class Read>
  void PresentBothWays(const Case& c, int32_t canvasHeight, Read&& read) {
    std::vector<unsigned char> shown[2], redrawn[2];
    for (int blits = 0; blits < 2; ++blits) {
      SCOPED_TRACE(blits ? "copied by blits" : "drawn as a quad");
      QTV_Renderer4::SetPictureBlits(blits != 0);
      glClearColor(0.0f, 0.25f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // The viewport's rectangle, as the canvas's drawing sets it before a render.
      glViewport(c.x, canvasHeight - c.y - c.h, c.w, c.h);
      QTV_ViewportRenderData data;
      SetUpView(data, c);
      QTV_Renderer4 renderer;
      RenderSoftware(renderer, data);
      renderer.PresentImage();
      EXPECT_EQ(data.PresentTextureTopDown, blits != 0);
      shown[blits] = read();
      glClear(GL_COLOR_BUFFER_BIT);
      EXPECT_TRUE(QTV_Renderer4::DrawPresentedPicture(&data));
      redrawn[blits] = read();
    }
    ASSERT_EQ(shown[0].size(), shown[1].size());
    size_t differing = 0, differingRedrawn = 0;
    for (size_t i = 0; i < shown[0].size(); ++i) {
      differing += shown[0][i] != shown[1][i] ? 1 : 0;
      differingRedrawn += redrawn[0][i] != redrawn[1][i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "canvas bytes that differ after the present";
    EXPECT_EQ(differingRedrawn, 0u) << "canvas bytes that differ after the kept picture was drawn";
  }
};

// The picture copied by blits shows on the canvas exactly as the texture
// quad draws it, over every rectangle and background (the canvas keeps
// alpha: the whole picture is drawn each time).
TEST_F(PictureBlitTest, BlittedPictureIsTheDrawnOneOnACanvasWithAlpha) {
  constexpr int32_t kW = 97, kH = 83;
  QTV_GLTestContext gl(kW, kH);
  ASSERT_TRUE(gl.IsCurrent());
  ASSERT_TRUE(AddTexturedSpot());
  for (const bool sizeKnown : {true, false}) {
    if (sizeKnown)
      QTV_Renderer4::SetCanvasClientSize(kW, kH);
    else
      QTV_Renderer4::SetCanvasClientHeight(kH);
    for (const Case& c : Cases(kW, kH)) {
      SCOPED_TRACE(std::string(c.what) + (sizeKnown ? ", canvas size known" : ", canvas height known"));
      PresentBothWays(c, kH, [&] { return gl.ReadRGBA(0, 0, kW, kH); });
    }
  }
}

// The present texture's layout follows the route, back and forth: rows
// top-down where blits copy it, bottom-up where the quad draws it.
TEST_F(PictureBlitTest, PresentTextureLayoutFollowsTheRoute) {
  QTV_GLTestContext gl(64, 48);
  ASSERT_TRUE(gl.IsCurrent());
  ASSERT_TRUE(AddTexturedSpot());
  QTV_Renderer4::SetCanvasClientSize(64, 48);
  QTV_ViewportRenderData data;
  SetUpView(data, {2, 3, 41, 29, kChecker, "inside"});
  QTV_Renderer4 renderer;
  for (const bool blits : {true, false, true}) {
    SCOPED_TRACE(blits);
    QTV_Renderer4::SetPictureBlits(blits);
    RenderSoftware(renderer, data);
    renderer.PresentImage();
    EXPECT_EQ(data.PresentTextureTopDown, blits);
    EXPECT_EQ(data.PresentRows.size(), blits ? static_cast<size_t>(41 * 29 * 4) : 0u);
    const std::vector<unsigned char> shown = gl.ReadRGBA(2, 48 - 3 - 29, 41, 29);
    const uint8_t* rendered = data.RenderedPixels.GetPixels();
    for (size_t i = 0; i < static_cast<size_t>(41 * 29); ++i)
      ASSERT_EQ(0, std::memcmp(&shown[i * 4], rendered + i * 4, 3)) << i;
  }
}

// A picture kept in a texture of rows top-down, drawn again where blits
// cannot copy it (sRGB writes on, or the camera's rectangle of another size
// than the picture, which the quad scales to it), is drawn as the quad of
// the picture kept bottom-up draws it: the texture goes back to rows
// bottom-up.
TEST_F(PictureBlitTest, KeptPictureBlitsCannotCopyIsDrawnAsTheQuadDrawsIt) {
  constexpr int32_t kW = 97, kH = 83;
  QTV_GLTestContext gl(kW, kH);
  ASSERT_TRUE(gl.IsCurrent());
  ASSERT_TRUE(AddTexturedSpot());
  QTV_Renderer4::SetCanvasClientSize(kW, kH);
  const struct {
    bool srgb;
    int32_t w, h;  // the camera's rectangle when the picture is drawn again
    const char* what;
  } cases[] = {{true, 41, 29, "sRGB writes on"},
               {false, 60, 45, "a larger rectangle"},
               {false, 23, 17, "a smaller rectangle"},
               {false, 41, 30, "one row more"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> redrawn[2];
    for (int blits = 0; blits < 2; ++blits) {
      SCOPED_TRACE(blits ? "kept top-down" : "kept bottom-up");
      QTV_Renderer4::SetPictureBlits(blits != 0);
      glClearColor(0.0f, 0.25f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glViewport(2, kH - 3 - 29, 41, 29);
      QTV_ViewportRenderData data;
      SetUpView(data, {2, 3, 41, 29, kChecker, "inside"});
      QTV_Renderer4 renderer;
      RenderSoftware(renderer, data);
      renderer.PresentImage();
      ASSERT_EQ(data.PresentTextureTopDown, blits != 0);
      glClear(GL_COLOR_BUFFER_BIT);
      data.Camera.SetScreenRect(2, 3, c.w, c.h);
      if (c.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
      EXPECT_TRUE(QTV_Renderer4::DrawPresentedPicture(&data));
      glDisable(GL_FRAMEBUFFER_SRGB);
      EXPECT_FALSE(data.PresentTextureTopDown);
      redrawn[blits] = gl.ReadRGBA(0, 0, kW, kH);
    }
    size_t differing = 0;
    for (size_t i = 0; i < redrawn[0].size(); ++i) differing += redrawn[0][i] != redrawn[1][i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "canvas bytes that differ";
  }
}

}  // namespace
