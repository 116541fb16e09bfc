// The viewport image cache: power-of-two tiling, and capture and redraw under
// a headless OSMesa context.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/QTV_GL_Draw.h"
#include "graphics/QTV_ViewportImageCache.h"
#include "qtv_gl_test_context.h"

namespace {

// Checks how a rectangle is cut into power-of-two tiles, and that a cache built from such tiles
// can capture part of the framebuffer and draw it back unchanged. The tiling tests need no GL
// context: Tile turns the tile list into plain Rect values that can be compared and printed. The
// capture tests share a fixture that owns the context and paints a repeatable noise picture. They
// read the viewport, capture it, clear the canvas, draw the cache and read again, so a match can
// only come from the cached textures. Viewports count y from the top, while GL reads from the
// bottom.
struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};
// Lets a failed comparison print the rectangle's numbers; it is found because it sits in the same
// namespace as Rect.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

std::vector<Rect> Tile(int w, int h, int maxW, int maxH) {
  QTV_GL_TileList list;
  list.SubdivideRectToPowerOfTwo(0, 0, w, h, maxW, maxH);
  std::vector<Rect> tiles;
  for (auto* tile : list) {
    tiles.push_back({tile->x, tile->y, tile->width, tile->height});
    // Subdividing only plans the tiles; no texture exists yet, so this works without a GL context.
    EXPECT_EQ(tile->textureId, 0u);
    delete tile;
  }
  return tiles;
}

// Each side is split into falling powers of two, and the rest is rounded up to 32: 100 becomes 64
// + 32 + 32, the last tile reaching 28 pixels past the edge. Three columns by three rows give nine
// tiles. The order is the large tile, the strip beside it, the strip below it, then the corner.
TEST(ViewportTilingTest, HundredSquareGivesNineTilesInDepthFirstOrder) {
  const std::vector<Rect> expected = {{0, 0, 64, 64},   {64, 0, 32, 64},  {96, 0, 32, 64},
                                      {0, 64, 64, 32},  {0, 96, 64, 32},  {64, 64, 32, 32},
                                      {96, 64, 32, 32}, {64, 96, 32, 32}, {96, 96, 32, 32}};
  EXPECT_EQ(Tile(100, 100, 16384, 16384), expected);
}

// 1000 splits into 512, 256, 128, 64, 32 and 32, and 600 into 512, 64 and 32, so six columns by
// three rows make 18 tiles. The seven compared are the whole top row and the first tile beneath
// it.
TEST(ViewportTilingTest, ThousandBySixHundredGivesEighteenTiles) {
  const std::vector<Rect> tiles = Tile(1000, 600, 16384, 16384);
  ASSERT_EQ(tiles.size(), 18u);
  const std::vector<Rect> first = {{0, 0, 512, 512},   {512, 0, 256, 512}, {768, 0, 128, 512}, {896, 0, 64, 512},
                                   {960, 0, 32, 512},  {992, 0, 32, 512},  {0, 512, 512, 64}};
  EXPECT_EQ(std::vector<Rect>(tiles.begin(), tiles.begin() + 7), first);
}

// A zero or negative size still yields one 32 x 32 tile rather than an empty list, and limits of 0
// do not shrink it.
TEST(ViewportTilingTest, SmallAndEmptyRectanglesGetOneSmallestTile) {
  const std::vector<Rect> one = {{0, 0, 32, 32}};
  EXPECT_EQ(Tile(0, 0, 16384, 16384), one);
  EXPECT_EQ(Tile(20, 10, 16384, 16384), one);
  EXPECT_EQ(Tile(-5, 7, 0, 0), one);
}

// Every pixel of the rectangle lies in exactly one tile; tiles are powers of
// two of at least 32 and no larger than the limit (when that is at least 32).
TEST(ViewportTilingTest, TilesCoverTheRectangleOnce) {
  struct Case {
    int w, h, maxW, maxH;
  } cases[] = {{100, 100, 16384, 16384}, {1000, 600, 16384, 16384}, {1000, 600, 256, 128}, {777, 333, 0, 0},
               {33, 1, 64, 64},          {1920, 1080, 1024, 1024},  {31, 95, 16, 16}};
  for (const Case& c : cases) {
    // Counts only pixels inside the rectangle. Tiles may overhang its right and bottom edges, so
    // the loops below clip them: a width of 33 needs two tiles of 32, and 31 columns of the second
    // are ignored.
    std::vector<int> covered(static_cast<size_t>(c.w) * c.h, 0);
    for (const Rect& t : Tile(c.w, c.h, c.maxW, c.maxH)) {
      EXPECT_GE(t.w, 32);
      EXPECT_GE(t.h, 32);
      // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
      EXPECT_EQ(t.w & (t.w - 1), 0) << t;
      EXPECT_EQ(t.h & (t.h - 1), 0) << t;
      // A limit below 32 cannot be met, because no tile is smaller than that; the 31 x 95 case
      // with limits of 16 relies on this.
      if (c.maxW >= 32) {
        EXPECT_LE(t.w, c.maxW);
      }
      if (c.maxH >= 32) {
        EXPECT_LE(t.h, c.maxH);
      }
      for (int y = t.y; y < t.y + t.h && y < c.h; ++y)
        for (int x = t.x; x < t.x + t.w && x < c.w; ++x) ++covered[static_cast<size_t>(y) * c.w + x];
    }
    // The assertion ends the test at the first bad pixel instead of reporting thousands of them.
    for (size_t i = 0; i < covered.size(); ++i)
      ASSERT_EQ(covered[i], 1) << c.w << "x" << c.h << " pixel " << i % c.w << "," << i / c.w;
  }
}

// ---------------------------------------------------------------------------
// Capture and redraw

constexpr int kCanvasW = 1100, kCanvasH = 700;
int CanvasHeight() { return kCanvasH; }

// The context is a member, so it is created before SetUp runs and outlives every cache a test
// declares; the caches need it to delete their textures.
class ViewportImageCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.IsCurrent());
    // The drawing code asks for the canvas height through this function pointer, and there is no
    // window here to supply it.
    QTV_GL_SetCanvasHeightQuery(&CanvasHeight);
  }
  // Taken back so that code run after this fixture does not keep the test's height.
  void TearDown() override { QTV_GL_SetCanvasHeightQuery(nullptr); }

  // Fills the whole canvas with a pattern that differs at every pixel.
  void PaintPattern(int seed) {
    // A row is 1100 * 3 = 3300 bytes, a multiple of 4, so GL's default row alignment adds no
    // padding to the tightly packed buffer.
    std::vector<unsigned char> pixels(static_cast<size_t>(kCanvasW) * kCanvasH * 3);
    uint32_t state = 2463534242u + seed;
    for (unsigned char& p : pixels) {
      // A xorshift generator: the same seed always gives the same picture, which lets a test paint
      // it again. The state must never be 0, or it would stay 0.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      p = static_cast<unsigned char>(state);
    }
    glViewport(0, 0, kCanvasW, kCanvasH);
    QTV_GL_SetDefaultState();
    QTV_GL_SetRasterPos(kCanvasW / 2, kCanvasH / 2);  // the lower left corner
    QTV_glDrawPixels(kCanvasW, kCanvasH, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  }
  void Clear() {
    glViewport(0, 0, kCanvasW, kCanvasH);
    // Opaque black, which Pixel reports as 0x000000FF; the tests take that value to mean nothing
    // was drawn.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The viewport (window rectangle, y from the top) as GL reads it.
  std::vector<unsigned char> ReadViewport(int x, int y, int w, int h) {
    // Turns the top-based rectangle into GL's bottom-based one: y = 23 with a height of 600 starts
    // at GL row 700 - 23 - 600 = 77.
    return gl_.ReadRGBA(x, kCanvasH - y - h, w, h);
  }
  std::vector<GLuint> TextureIds(const QTV_GL_ImageCache& cache) {
    std::vector<GLuint> ids;
    for (auto* tile : *cache.tiles) ids.push_back(tile->textureId);
    return ids;
  }

  QTV_GLTestContext gl_{kCanvasW, kCanvasH};
};

TEST_F(ViewportImageCacheTest, NewCacheHoldsNothing) {
  QTV_GL_ImageCache cache;
  EXPECT_FALSE(cache.valid);
  EXPECT_EQ(cache.width, 0);
  EXPECT_EQ(cache.height, 0);
  ASSERT_NE(cache.tiles, nullptr);
  EXPECT_TRUE(cache.tiles->empty());
  Clear();
  // Drawing a cache that was never captured must leave the canvas untouched.
  cache.Draw();
  EXPECT_EQ(gl_.Pixel(5, 5), 0x000000FFu);
}

// The viewports cover a corner of the canvas, an off-centre area, one smaller than a tile, and one
// touching the right edge over the full height, where the tiles reach past the canvas. A tile
// count of 0 means the count is not checked.
TEST_F(ViewportImageCacheTest, RedrawReproducesTheCapturedFramebuffer) {
  struct Case {
    int x, y, w, h;
    size_t tiles;
  } cases[] = {{0, 0, 100, 100, 9}, {37, 23, 1000, 600, 18}, {5, 650, 20, 10, 1}, {1050, 0, 50, 700, 0}};
  for (const Case& c : cases) {
    QTV_GL_ImageCache cache;
    // The x positions all differ and serve as seeds, so each case has its own picture and a
    // leftover from an earlier one cannot pass.
    PaintPattern(c.x);
    const std::vector<unsigned char> before = ReadViewport(c.x, c.y, c.w, c.h);
    QTV_GL_SetDefaultState();
    cache.CaptureFramebuffer(c.x, c.y, c.w, c.h);
    EXPECT_TRUE(cache.valid);
    if (c.tiles) {
      EXPECT_EQ(cache.tiles->size(), c.tiles);
    }

    // Wipes the painted picture, so whatever is read afterwards was drawn by the cache.
    Clear();
    QTV_GL_SetDefaultState();
    cache.Draw();
    const std::vector<unsigned char> after = ReadViewport(c.x, c.y, c.w, c.h);
    ASSERT_EQ(before.size(), after.size());
    // Differences are counted first, so a mismatch gives one message rather than one per byte.
    size_t wrong = 0;
    for (size_t i = 0; i < before.size(); ++i) wrong += before[i] != after[i];
    EXPECT_EQ(wrong, 0u) << "viewport " << c.x << "," << c.y << " " << c.w << "x" << c.h;
    // Nothing is drawn outside the viewport.
    if (c.x > 0) {
      EXPECT_EQ(gl_.Pixel(c.x - 1, kCanvasH - c.y - 1), 0x000000FFu);
    }
    if (c.x + c.w < kCanvasW) {
      // A viewport 1000 wide is tiled to 1024, so drawing whole tiles would spill 24 columns to
      // the right; this pixel catches that.
      EXPECT_EQ(gl_.Pixel(c.x + c.w, kCanvasH - c.y - 1), 0x000000FFu);
    }
  }
}

TEST_F(ViewportImageCacheTest, SameSizeReusesTexturesAndNewSizeReplacesThem) {
  QTV_GL_ImageCache cache;
  PaintPattern(1);
  QTV_GL_SetDefaultState();
  cache.CaptureFramebuffer(10, 10, 100, 100);
  const std::vector<GLuint> first = TextureIds(cache);
  ASSERT_EQ(first.size(), 9u);

  // Same size elsewhere on a changed canvas: the same textures, the new picture.
  PaintPattern(2);
  const std::vector<unsigned char> before = ReadViewport(40, 30, 100, 100);
  QTV_GL_SetDefaultState();
  cache.CaptureFramebuffer(40, 30, 100, 100);
  // The position may change freely; only a new size calls for new textures.
  EXPECT_EQ(TextureIds(cache), first);
  Clear();
  cache.Draw();
  EXPECT_EQ(ReadViewport(40, 30, 100, 100), before);

  // Resized: the old textures are deleted and the picture tiled again.
  cache.CaptureFramebuffer(40, 30, 200, 100);
  for (GLuint id : first) EXPECT_FALSE(glIsTexture(id));
  EXPECT_EQ(cache.width, 200);
  // glIsTexture is true only for names that have been bound, so this shows the new tiles hold real
  // textures and not just reserved names.
  for (GLuint id : TextureIds(cache)) EXPECT_TRUE(glIsTexture(id));
}

TEST_F(ViewportImageCacheTest, InvalidateStopsDrawingUntilTheNextCapture) {
  QTV_GL_ImageCache cache;
  PaintPattern(3);
  QTV_GL_SetDefaultState();
  cache.CaptureFramebuffer(0, 0, 64, 64);
  const std::vector<GLuint> ids = TextureIds(cache);
  cache.Invalidate();
  EXPECT_FALSE(cache.valid);
  EXPECT_EQ(TextureIds(cache), ids);  // kept for reuse
  Clear();
  cache.Draw();
  // Ten rows below the top edge, so inside the captured square, where a cache that still drew
  // would show.
  EXPECT_EQ(gl_.Pixel(10, kCanvasH - 10), 0x000000FFu);

  PaintPattern(3);
  const std::vector<unsigned char> before = ReadViewport(0, 0, 64, 64);
  cache.CaptureFramebuffer(0, 0, 64, 64);
  Clear();
  cache.Draw();
  EXPECT_EQ(ReadViewport(0, 0, 64, 64), before);
}

TEST_F(ViewportImageCacheTest, ReleaseDeletesTilesAndTextures) {
  // Declared outside the block so the texture can still be looked up after the cache is gone.
  GLuint id = 0;
  {
    QTV_GL_ImageCache cache;
    PaintPattern(4);
    cache.CaptureFramebuffer(0, 0, 20, 10);
    ASSERT_EQ(cache.tiles->size(), 1u);
    id = (*cache.tiles)[0]->textureId;
    EXPECT_TRUE(glIsTexture(id));
    cache.Release();
    EXPECT_TRUE(cache.tiles->empty());
    EXPECT_FALSE(glIsTexture(id));

    // A capture of the same size after a release tiles again.
    PaintPattern(5);
    const std::vector<unsigned char> before = ReadViewport(0, 0, 20, 10);
    // The size equals the one captured before the release, so matching sizes alone must not skip
    // the tiling when no tiles are left.
    cache.CaptureFramebuffer(0, 0, 20, 10);
    ASSERT_EQ(cache.tiles->size(), 1u);
    // The first texture is already gone; the check after the block needs the new one.
    id = (*cache.tiles)[0]->textureId;
    Clear();
    cache.Draw();
    EXPECT_EQ(ReadViewport(0, 0, 20, 10), before);
  }
  EXPECT_FALSE(glIsTexture(id)) << "the destructor releases the textures";
}

}  // namespace
