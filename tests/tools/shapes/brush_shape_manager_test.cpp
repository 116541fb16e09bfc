// The brush shape manager: the derived images of a rebuild, the outline
// points, validity, the stroke overlay's mirroring and dilation, the previews
// under a headless GL context, and loading the default shape.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_Tools.h"
#include "QTV_ToolsLibrary.h"
#include "maps/QTV_ImageMap.h"
#include "platform/QTV_OS.h"
#include "qtv_gl_test_context.h"
#include "qtv_os_script.h"
#include "qtv_test_managers.h"
#include "shapes/QTV_BrushShapeManager.h"

namespace {

// A tool whose brush values are its own fields.
class ShapeTool : public QTV_Tool {
 public:
  float GetSize() override { return size; }
  float GetHardness() override { return hardness; }
  float GetAngle() override { return angle; }
  float GetStrength() override { return strength; }
  float GetDensity() override { return density; }
  float GetOverlayScale() override { return overlayScale; }

  float size = 0.1f;
  float hardness = 0.0f;
  float angle = 0.0f;
  float strength = 1.0f;
  float density = 1.0f;
  float overlayScale = 1.42f;
};

// Stands in for the tool manager. The tool is borrowed and null until the fixture's SetUp points
// it at its own ShapeTool; both mirror switches start off.
class ShapeToolManager : public QTV_ToolManagerInterface {
 public:
  QTV_Tool* GetCurrentTool() override { return tool; }
  bool IsMirrorHorizontal() override { return mirrorHorizontal; }
  bool IsMirrorVertical() override { return mirrorVertical; }
  QTV_Tool* tool = nullptr;
  bool mirrorHorizontal = false;
  bool mirrorVertical = false;
};

using BrushTileInterface = QTV_BrushTileManagerInterface;  // core's interface of the brush tile manager

// Stands in for the brush tile manager. The image is borrowed and null by default, which makes a
// rebuild skip the brush image preview texture; an aspect of 1 leaves the overlay's proportions to
// the shape picture.
class ShapeTileManager : public BrushTileInterface {
 public:
  QTV_ImageMap* GetBrushImage() override { return image; }
  float GetOverlayAspect() override { return aspect; }
  QTV_ImageMap* image = nullptr;
  float aspect = 1.0f;
};

// A grey picture of w x h pixels, each value(x, y).
template <class F>
void MakePicture(QTV_ImageMap& map, int32_t w, int32_t h, F value) {
  // The size has to be set before the pixel pointer is taken. Values are narrowed to a byte, so a
  // function that can exceed 255 wraps unless it limits itself.
  map.SetDimensions(w, h, 1);
  uint8_t* p = map.GetPixels();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[y * w + x] = static_cast<uint8_t>(value(x, y));
}

// Returns a copy, so the bytes stay comparable after a later rebuild; a map without pixels gives
// an empty vector, not a null pointer.
std::vector<uint8_t> Bytes(QTV_ImageMap& map) {
  const uint8_t* p = map.GetPixels();
  return p ? std::vector<uint8_t>(p, p + map.GetByteCount()) : std::vector<uint8_t>();
}

class BrushShapeManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Many expected numbers rest on this 200 x 100 area: the stroke overlay has exactly that size,
    // and the cursor images are 200 x size x overlay scale pixels wide. The 0.5 is the aspect, 100
    // / 200.
    viewports.info = QTV_ViewportInfo{200, 100, 0.5f, 1.0f};
    viewports.current = TestViewport(0);
    tools.tool = &tool;
  }

  // Gives the manager a picture of that size and values.
  template <class F>
  void SetShape(int32_t w, int32_t h, F value) {
    // The picture lives only for this call; afterwards the tests compare against the manager's own
    // ShapeImage.
    QTV_ImageMap picture;
    MakePicture(picture, w, h, value);
    manager.SetShapePicture(picture);
  }
  // The tool and viewport are passed in here, whereas ValidateOverlay takes no arguments and finds
  // the current ones through the manager slots. SetUp makes both ways lead to the same objects.
  void Rebuild() { manager.SetupOverlayAndBrushShape(TestViewport(0), &tool); }

  ShapeTool tool;
  ShapeToolManager tools;
  TestViewportManager viewports;
  ShapeTileManager tiles;
  QTV_BrushShapeManager manager;
  StandaloneManager toolSlot{QTV_Managers::eTool, &tools};
  StandaloneManager viewportSlot{QTV_Managers::eViewport, &viewports};
  StandaloneManager tileSlot{QTV_Managers::eBrushTile, &tiles};
  StandaloneManager shapeSlot{QTV_Managers::eBrushShape, &manager};
};

// ---- Rebuild ----

TEST_F(BrushShapeManagerTest, AnAllBlackShapeGivesOnlyTheCentreCross) {
  // With no lit pixel there is no outline to trace, so the cross is all that remains in the point
  // list.
  SetShape(64, 64, [](int, int) { return 0; });
  Rebuild();
  // The centre plus four arms with points at distances 2, 4 and 6: 1 + 4 x 3 = 13. The order
  // counts, because the points are compared index by index.
  const int32_t cross[13][2] = {{0, 0}, {2, 0},  {-2, 0}, {0, 2},  {0, -2}, {4, 0}, {-4, 0},
                                {0, 4}, {0, -4}, {6, 0},  {-6, 0}, {0, 6},  {0, -6}};
  int32_t pairs = 0;
  const int32_t* points = manager.GetOutlinePoints(pairs);
  ASSERT_EQ(pairs, 13);
  ASSERT_NE(points, nullptr);
  for (int k = 0; k < 13; ++k) {
    // Points are stored as interleaved x, y values, so pair k sits at 2k and 2k + 1 and the count
    // is in pairs, not integers.
    EXPECT_EQ(points[2 * k], cross[k][0]) << k;
    EXPECT_EQ(points[2 * k + 1], cross[k][1]) << k;
  }
}

TEST_F(BrushShapeManagerTest, HardnessBoostsEveryImageThatCarriesIt) {
  // The ramp contains zeros as well as non-zero values: (0, 0) gives 0, and (63, 63) gives 315,
  // which wraps to 59. Both matter, since a zero must stay zero at full hardness.
  SetShape(64, 64, [](int x, int y) { return (x * 4 + y) % 256; });
  struct Case {
    float hardness;
    bool full;  // every non-zero value 255; otherwise the values unchanged
  };
  // Full hardness comes first, so the second rebuild also shows that the boost is worked out
  // afresh from ShapeImage and does not pile up in it.
  for (const Case c : {Case{1.0f, true}, Case{0.0f, false}}) {
    tool.hardness = c.hardness;
    Rebuild();
    const std::vector<uint8_t> shape = Bytes(manager.ShapeImage);
    const std::vector<uint8_t> hard = Bytes(manager.HardShapeImage);
    ASSERT_EQ(shape.size(), hard.size());
    for (size_t k = 0; k < shape.size(); ++k)
      ASSERT_EQ(hard[k], c.full && shape[k] ? 255 : shape[k]) << c.hardness << " " << k;
    const std::vector<uint8_t> resampled = Bytes(manager.CursorResampleImage);
    const std::vector<uint8_t> cursor = Bytes(manager.CursorShapeImage);
    ASSERT_EQ(resampled.size(), cursor.size());
    // An empty image would let the loop below pass without comparing anything.
    ASSERT_FALSE(cursor.empty());
    for (size_t k = 0; k < cursor.size(); ++k)
      ASSERT_EQ(cursor[k], c.full && resampled[k] ? 255 : resampled[k]) << c.hardness << " " << k;
  }
  // The product is truncated, not rounded, so 3.98 gives a factor of 3.
  EXPECT_EQ(QTV_BrushShapeManager::HardnessFactor(0.5f), 3);  // 0.5^6 x 255 = 3.98
  // The results fit value x (factor + 1), capped at 255: 100 x 4 = 400 becomes 255, while 50 x 4 =
  // 200 stays. A factor of 0 therefore leaves a value unchanged.
  EXPECT_EQ(QTV_BrushShapeManager::Boost(100, 3), 255);
  EXPECT_EQ(QTV_BrushShapeManager::Boost(50, 3), 200);
}

TEST_F(BrushShapeManagerTest, ARebuildSizesEveryImage) {
  SetShape(64, 64, [](int, int) { return 255; });
  Rebuild();
  // The stencil: (1 - 0.1) x 8192 + 0.1 x 1920 = 7564.8, rounded 7565, cut to 7560.
  const int32_t W = static_cast<int32_t>(7560 * 0.1f * 1.42f + 0.5f);
  // 7560 x 0.1 x 1.42 = 1073.52; adding a half and truncating gives 1074.
  EXPECT_EQ(manager.BrushShapeImage.GetWidth(), W);
  EXPECT_EQ(manager.BrushShapeImage.GetHeight(), W);  // a square shape, a square overlay
  EXPECT_EQ(manager.BrushShapeOutlineImage.GetWidth(), W);
  EXPECT_EQ(manager.BrushShapeOutlineImage.GetHeight(), W);
  // The stroke overlay follows the viewport and not the brush, because strokes are collected over
  // the whole view.
  EXPECT_EQ(manager.StrokeOverlay.GetWidth(), 200);
  EXPECT_EQ(manager.StrokeOverlay.GetHeight(), 100);
  EXPECT_EQ(manager.CursorShapeImage.GetWidth(), 28);  // 200 x 0.1 x 1.42 = 28.4
  EXPECT_EQ(manager.CursorShapeImage.GetHeight(), 28);
  EXPECT_EQ(manager.CursorResampleImage.GetWidth(), 28);
  EXPECT_EQ(manager.CursorPreviewImage.GetWidth(), 28);
  // The hardened copy keeps the 64 pixels of the source picture; only the brush and cursor images
  // are resampled to another size.
  EXPECT_EQ(manager.HardShapeImage.GetWidth(), 64);
  EXPECT_TRUE(manager.OverlayValid);
  // The rebuild records the size and hardness it was made for; later validity checks compare the
  // tool against them.
  EXPECT_FLOAT_EQ(manager.SetupSize, 0.1f);
  EXPECT_FLOAT_EQ(manager.SetupHardness, 0.0f);
  QTV_BrushShapeStencil stencil;
  ASSERT_TRUE(manager.GetBrushShapeStencil(stencil));
  EXPECT_EQ(stencil.width, W);
  EXPECT_EQ(stencil.height, W);
}

TEST_F(BrushShapeManagerTest, OverlaySizeFollowsTheAreaWidthThePictureAndTheBrushImage) {
  tool.size = 0.5f;
  tool.overlayScale = 1.0f;
  struct Case {
    int32_t pictureWidth, pictureHeight;
    float aspect;  // the brush tile manager's overlay aspect
    int32_t width, height;
  };
  // The base width is 200 x 0.5 x 1.0 = 100. The longer side of the picture keeps the 100 and the
  // shorter one shrinks in proportion, so 64 x 128 gives 50 x 100. The tile aspect then divides
  // the height: 100 / 2 = 50. An aspect of 0 ends at a height of 16384 instead of an unbounded
  // one.
  for (const Case c : {Case{64, 64, 1.0f, 100, 100}, Case{128, 64, 1.0f, 100, 50}, Case{64, 128, 1.0f, 50, 100},
                       Case{64, 64, 2.0f, 100, 50}, Case{64, 64, 0.0f, 100, 16384}}) {
    SetShape(c.pictureWidth, c.pictureHeight, [](int, int) { return 0; });
    tiles.aspect = c.aspect;
    int32_t w = -1, h = -1;
    // The area height of 50 has no influence: a square picture still gives 100 x 100. Starting
    // both results at -1 shows that they are really written.
    manager.ComputeOverlaySize(w, h, 200, 50, &tool);
    EXPECT_EQ(w, c.width) << c.pictureWidth << "x" << c.pictureHeight << " " << c.aspect;
    EXPECT_EQ(h, c.height) << c.pictureWidth << "x" << c.pictureHeight << " " << c.aspect;
  }
  int32_t w = -1, h = -1;
  // An area without width gives an overlay of 0 x 0, and the height becomes 0 too although the
  // area is 50 high.
  manager.ComputeOverlaySize(w, h, 0, 50, &tool);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(BrushShapeManagerTest, TheShapeTurnsWithTheToolsAngle) {
  // The left half of the picture is white.
  SetShape(64, 64, [](int x, int) { return x < 32 ? 255 : 0; });
  // At scale 1 the picture spans the overlay exactly, so the seam between white and black lies in
  // the middle. Size 0.5 gives a stencil of 5056 and an overlay 2528 pixels wide.
  tool.overlayScale = 1.0f;
  tool.size = 0.5f;
  struct Case {
    float angle;
    bool leftWhite;
  };
  for (const Case c : {Case{0.0f, true}, Case{180.0f, false}}) {
    tool.angle = c.angle;
    Rebuild();
    const int32_t W = manager.BrushShapeImage.GetWidth();
    const int32_t H = manager.BrushShapeImage.GetHeight();
    const uint8_t* p = manager.BrushShapeImage.GetPixels();
    const uint8_t* m = manager.BrushShapeOutlineImage.GetPixels();
    ASSERT_GT(W, 8);
    const int32_t y = H / 2;
    // The samples at one and three quarters of the middle row are far from both the seam and the
    // border, so blending there cannot affect them. Half a turn has to swap the two answers.
    EXPECT_EQ(p[y * W + W / 4] == 255, c.leftWhite) << c.angle;
    EXPECT_EQ(p[y * W + 3 * W / 4] == 255, !c.leftWhite) << c.angle;
    const int32_t white = c.leftWhite ? W / 4 : 3 * W / 4;
    EXPECT_EQ(m[y * W + white], 255) << c.angle;  // the hull holds the white part
  }
}

TEST_F(BrushShapeManagerTest, AOnePixelOverlayIsASingleFullPixel) {
  // The picture is all black, so the 255s expected below cannot come from sampling it: a one-pixel
  // overlay is filled whatever the shape holds.
  SetShape(64, 64, [](int, int) { return 0; });
  tool.size = 0.0001f;  // 8184 x 0.0001 x 1.42 = 1.16: one pixel
  Rebuild();
  ASSERT_EQ(manager.BrushShapeImage.GetWidth(), 1);
  ASSERT_EQ(manager.BrushShapeImage.GetHeight(), 1);
  EXPECT_EQ(Bytes(manager.BrushShapeImage), std::vector<uint8_t>{255});
  EXPECT_EQ(Bytes(manager.BrushShapeOutlineImage), std::vector<uint8_t>{255});
}

TEST_F(BrushShapeManagerTest, PixelsTouchingTheBorderAreOutlinePixels) {
  // A white picture filling the whole cursor image (a scale below 1 samples
  // only inside the picture): its outline is the image's rim.
  SetShape(64, 64, [](int, int) { return 255; });
  // 200 x 0.2 x 0.9 gives a cursor image of 36 x 36.
  tool.overlayScale = 0.9f;
  tool.size = 0.2f;
  Rebuild();
  const int32_t W2 = manager.CursorResampleImage.GetWidth();
  const int32_t H2 = manager.CursorResampleImage.GetHeight();
  ASSERT_EQ(W2, 36);
  ASSERT_EQ(H2, 36);
  int32_t pairs = 0;
  const int32_t* points = manager.GetOutlinePoints(pairs);
  // The rim has 2 x 36 + 2 x 36 - 4 = 140 pixels, the corners being counted once; with the 13
  // points of the cross that makes 153 pairs.
  ASSERT_EQ(pairs, 13 + 2 * W2 + 2 * H2 - 4);
  // In row order from the bottom row: the first outline pixel is the bottom-left corner.
  EXPECT_EQ(points[26], -W2 / 2);
  // The cross fills indices 0 to 25, so the outline starts at 26. Coordinates are relative to the
  // centre pixel 18, which makes the range lopsided: the first corner is (-18, -18) and the last
  // is (17, 17).
  EXPECT_EQ(points[27], -H2 / 2);
  EXPECT_EQ(points[2 * pairs - 2], W2 - 1 - W2 / 2);
  EXPECT_EQ(points[2 * pairs - 1], H2 - 1 - H2 / 2);
}

TEST_F(BrushShapeManagerTest, ThePreviewIsStippledByDensityAndScaledByStrength) {
  SetShape(64, 64, [](int, int) { return 255; });
  tool.overlayScale = 0.9f;
  tool.size = 0.2f;
  // Half strength caps the preview at 0.5 x 255 = 127.5, truncated to 127.
  tool.strength = 0.5f;
  tool.density = 1.0f;
  Rebuild();
  for (uint8_t v : Bytes(manager.CursorPreviewImage)) ASSERT_EQ(v, 127);  // 127 x 255 / 255
  tool.density = 0.0f;
  Rebuild();
  for (uint8_t v : Bytes(manager.CursorPreviewImage)) ASSERT_EQ(v, 0);
  tool.density = 0.5f;
  Rebuild();
  const std::vector<uint8_t> half = Bytes(manager.CursorPreviewImage);
  const size_t kept = std::count(half.begin(), half.end(), 127);
  // Density sets the share of pixels kept, but only roughly, hence the wide bounds: of 36 x 36 =
  // 1296 pixels, more than 324 and fewer than 972 must remain.
  EXPECT_GT(kept, half.size() / 4);
  EXPECT_LT(kept, half.size() * 3 / 4);
}

// ---- Validity ----

TEST_F(BrushShapeManagerTest, OnlyViewportSizeToolSizeAndHardnessInvalidate) {
  SetShape(64, 64, [](int x, int y) { return x + y; });
  struct Case {
    const char* change;
    // A plain function pointer, so the changes cannot capture the fixture and are handed the tool
    // and viewports instead.
    void (*apply)(ShapeTool&, TestViewportManager&);
    bool valid;
  };
  // The paired steps bracket the tolerance: a drift of 0.00005 is accepted and one of 0.0002 is
  // not. Angle, strength and density do not invalidate although a rebuild uses them, so a change
  // to one of these reaches the images only through a rebuild that something else calls for.
  const Case cases[] = {
      {"nothing", [](ShapeTool&, TestViewportManager&) {}, true},
      {"size +0.00005", [](ShapeTool& t, TestViewportManager&) { t.size += 0.00005f; }, true},
      {"size +0.0002", [](ShapeTool& t, TestViewportManager&) { t.size += 0.0002f; }, false},
      {"hardness +0.00005", [](ShapeTool& t, TestViewportManager&) { t.hardness += 0.00005f; }, true},
      {"hardness +0.0002", [](ShapeTool& t, TestViewportManager&) { t.hardness += 0.0002f; }, false},
      {"angle", [](ShapeTool& t, TestViewportManager&) { t.angle = 45.0f; }, true},
      {"strength", [](ShapeTool& t, TestViewportManager&) { t.strength = 0.2f; }, true},
      {"density", [](ShapeTool& t, TestViewportManager&) { t.density = 0.2f; }, true},
      {"viewport width", [](ShapeTool&, TestViewportManager& v) { v.info.width = 201; }, false},
      {"viewport height", [](ShapeTool&, TestViewportManager& v) { v.info.height = 99; }, false},
      {"no viewport", [](ShapeTool&, TestViewportManager& v) { v.current = nullptr; }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from the same values and a new rebuild; otherwise an earlier change would
    // still be in force and hide what this one does.
    tool.size = 0.1f;
    tool.hardness = tool.angle = 0.0f;
    tool.strength = tool.density = 1.0f;
    viewports.info = QTV_ViewportInfo{200, 100, 0.5f, 1.0f};
    viewports.current = TestViewport(0);
    Rebuild();
    ASSERT_TRUE(manager.ValidateOverlay());
    c.apply(tool, viewports);
    EXPECT_EQ(manager.ValidateOverlay(), c.valid) << c.change;
    EXPECT_EQ(manager.ValidateBrushOverlay(), c.valid) << c.change;
  }
  Rebuild();
  manager.InvalidateBrushOverlay();
  EXPECT_FALSE(manager.ValidateOverlay());
}

TEST_F(BrushShapeManagerTest, ANewManagerIsInvalidAndHasNothingToShow) {
  // This manager is in no slot and has never been given a shape or a rebuild.
  QTV_BrushShapeManager fresh;
  EXPECT_FALSE(fresh.ValidateOverlay());
  // -1 lies outside the range of real sizes and hardnesses, so it marks that no setup has taken
  // place.
  EXPECT_FLOAT_EQ(fresh.SetupSize, -1.0f);
  EXPECT_FLOAT_EQ(fresh.SetupHardness, -1.0f);
  // Starts at -1 so that the 0 expected below has to be written by the call, even though it
  // returns null.
  int32_t pairs = -1;
  EXPECT_EQ(fresh.GetOutlinePoints(pairs), nullptr);
  EXPECT_EQ(pairs, 0);
  QTV_CursorPreview preview;
  EXPECT_FALSE(fresh.GetCursorPreview(preview));
  QTV_BrushShapeStencil stencil;
  EXPECT_FALSE(fresh.GetBrushShapeStencil(stencil));
}

// ---- The stroke overlay ----

TEST_F(BrushShapeManagerTest, DilationSpreadsAPixelOverItsSquareWindowClippedAtTheBorder) {
  // The shape is irrelevant here; the rebuild is needed because it gives StrokeOverlay its 200 x
  // 100 pixels.
  SetShape(8, 8, [](int, int) { return 0; });
  Rebuild();
  struct Case {
    int32_t x, y;
  };
  // One inner pixel and two opposite corners. A radius of 1 spreads the inner pixel over 3 x 3,
  // but a corner only over the 2 x 2 that lie inside the image. Nothing may wrap round to the
  // neighbouring row.
  for (const Case c : {Case{50, 40}, Case{0, 0}, Case{199, 99}}) {
    manager.StrokeOverlay.Fill(0);
    // The pointer is taken before the dilation and read after it, so the result has to end up in
    // the same pixel buffer.
    uint8_t* p = manager.StrokeOverlay.GetPixels();
    p[c.y * 200 + c.x] = 200;
    manager.DilateOverlay(1);
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 200; ++x) {
        const bool inside = std::abs(x - c.x) <= 1 && std::abs(y - c.y) <= 1;
        ASSERT_EQ(p[y * 200 + x], inside ? 200 : 0) << c.x << "," << c.y << " at " << x << "," << y;
      }
  }
  manager.StrokeOverlay.Fill(0);
  manager.StrokeOverlay.GetPixels()[0] = 9;
  // A radius of 0 must leave the overlay as it was: one 9 among its 200 x 100 = 20000 pixels.
  manager.DilateOverlay(0);
  EXPECT_EQ(std::count(manager.StrokeOverlay.GetPixels(), manager.StrokeOverlay.GetPixels() + 20000, 9), 1);
}

TEST_F(BrushShapeManagerTest, MirroringCopiesTheLargerValueToThePartners) {
  SetShape(8, 8, [](int, int) { return 0; });
  struct Case {
    int32_t width;
    bool horizontal, vertical;
    std::vector<std::pair<int, int>> stamped;  // (x, y) with value 90 after mirroring
  };
  // With both switches on, the corner must also reach the diagonally opposite one, so one pixel
  // becomes four. At width 201, column 0 pairs with column 200 and column 100 is its own partner.
  const Case cases[] = {
      {200, true, true, {{0, 0}, {199, 0}, {0, 99}, {199, 99}}},
      {200, true, false, {{0, 0}, {199, 0}}},
      {200, false, true, {{0, 0}, {0, 99}}},
      {200, false, false, {{0, 0}}},
      {201, true, false, {{0, 0}, {200, 0}}},
  };
  for (const Case& c : cases) {
    viewports.info.width = c.width;
    // The overlay takes the new width only in a rebuild, so the pixel pointer is fetched
    // afterwards. The rebuild also has to clear the 90s of the previous case, which would
    // otherwise be found again.
    Rebuild();
    tools.mirrorHorizontal = c.horizontal;
    tools.mirrorVertical = c.vertical;
    uint8_t* p = manager.StrokeOverlay.GetPixels();
    p[0] = 90;
    p[c.width / 2] = 7;  // the middle column of an odd width stays as it is
    manager.MirrorOverlay();
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < c.width; ++x)
        if (p[y * c.width + x] == 90) found.emplace_back(x, y);
    // The scan collects row by row while pairs sort by x first, so both lists are sorted to make
    // the comparison independent of order.
    std::sort(found.begin(), found.end());
    std::vector<std::pair<int, int>> expected = c.stamped;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.width << " " << c.horizontal << c.vertical;
    if (c.width % 2 == 1) {
      EXPECT_EQ(p[c.width / 2], 7);
    }
  }
  tools.mirrorHorizontal = tools.mirrorVertical = false;
}

// ---- Previews under a headless GL context ----

TEST_F(BrushShapeManagerTest, PreviewTexturesAreBuiltAtMost512Square) {
  // The context must be current before any rebuild that has a brush image, because building the
  // preview texture makes GL calls.
  QTV_GLTestContext gl(16, 16);
  ASSERT_TRUE(gl.IsCurrent());
  SetShape(64, 64, [](int x, int) { return x < 32 ? 255 : 0; });
  tool.overlayScale = 1.0f;
  tool.size = 0.5f;

  // Without a brush image the images are built and no preview texture is made.
  Rebuild();
  EXPECT_EQ(manager.BrushImagePreviewTexture, 0u);
  EXPECT_GT(manager.BrushShapeImage.GetWidth(), 0);

  struct Case {
    int32_t width, height, textureWidth, textureHeight;
  };
  // Each side is brought down to a power of two, at most 512: 300 becomes 256, 200 becomes 128,
  // and 1500 and 600 both become 512. Sides that are already small powers of two, such as 2 and 1,
  // stay.
  for (const Case c : {Case{300, 200, 256, 128}, Case{1500, 600, 512, 512}, Case{2, 1, 2, 1}}) {
    QTV_ImageMap image;
    image.SetDimensions(c.width, c.height, 4);
    // A single colour survives any rescaling unchanged, so the texels can be compared exactly.
    image.ClearToColorBytes(10, 20, 30, 255);
    tiles.image = &image;
    manager.InvalidateOverlay();
    Rebuild();
    // The image ends with this turn of the loop, so the borrowed pointer is cleared first. The
    // texture already built stays and can still be read back.
    tiles.image = nullptr;
    ASSERT_NE(manager.BrushImagePreviewTexture, 0u);
    glBindTexture(GL_TEXTURE_2D, manager.BrushImagePreviewTexture);
    GLint tw = 0, th = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    EXPECT_EQ(tw, c.textureWidth) << c.width;
    EXPECT_EQ(th, c.textureHeight) << c.height;
    std::vector<uint8_t> texels(static_cast<size_t>(tw) * th * 4);
    // Rows are read back without padding, matching the tw x th x 4 bytes of the buffer and the
    // index arithmetic below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(texels[0], 10);
    EXPECT_EQ(texels[1], 20);
    EXPECT_EQ(texels[2], 30);
    // A texture 2 pixels wide has no room for samples clear of the seam. At 256 the two columns
    // are 32 and 223, well inside the white and the black half.
    if (tw >= 4) {
      const size_t row = static_cast<size_t>(th / 2) * tw;
      EXPECT_EQ(texels[(row + tw / 8) * 4 + 3], 127) << c.width;          // the shape's white left half
      EXPECT_EQ(texels[(row + tw - 1 - tw / 8) * 4 + 3], 0) << c.width;  // its black right half
    }
  }

  // Keeping the last contents without a brush image.
  const uint32_t name = manager.BrushImagePreviewTexture;
  manager.BuildBrushImagePreviewTexture();
  EXPECT_EQ(manager.BrushImagePreviewTexture, name);

  // The adjustment preview: the alpha texture of CursorPreviewImage.
  QTV_CursorPreview preview;
  ASSERT_TRUE(manager.GetCursorPreview(preview));
  EXPECT_NE(preview.texture, 0u);
  EXPECT_EQ(preview.width, manager.CursorPreviewImage.GetWidth());
  EXPECT_LE(manager.CursorPreviewImage.GetOverlayTextureWidth(), 512);
  EXPECT_LE(manager.CursorPreviewImage.GetOverlayTextureHeight(), 512);
  Rebuild();  // drops the texture; the next drawing makes it again
  EXPECT_EQ(manager.CursorPreviewImage.GetOverlayTextureName(), 0u);
}

// ---- Registration ----

TEST(BrushShapeManagerRegistration, TheToolsLibraryFillsTheSlot) {
  // Factories are shared by the whole process, so all of them are saved and put back; later tests
  // would otherwise run with the library's managers.
  QTV_Managers::Factory saved[QTV_Managers::eSlotCount];
  for (int i = 0; i < QTV_Managers::eSlotCount; ++i) saved[i] = QTV_Managers::GetFactory(QTV_Managers::Slot(i));
  QTV_RegisterToolsLibrary();
  {
    // The inner block destroys the registry, and the managers it made, before the old factories
    // return.
    QTV_Managers registry;
    QTV_Manager* manager = registry.GetManagers()[QTV_Managers::eBrushShape];
    EXPECT_NE(dynamic_cast<QTV_BrushShapeManager*>(manager), nullptr);
    // The slot array, the named field and the typed lookup must all lead to the same object.
    EXPECT_EQ(registry.brushShapeManager, manager);
    EXPECT_EQ(&QTV_Managers::Get<QTV_BrushShapeManagerInterface>(&registry, QTV_Managers::eBrushShape), manager);
  }
  for (int i = 0; i < QTV_Managers::eSlotCount; ++i) QTV_Managers::SetFactory(QTV_Managers::Slot(i), saved[i]);
}

// ---- Loading ----

class BrushShapeLoadTest : public BrushShapeManagerTest {
 protected:
  void SetUp() override {
    BrushShapeManagerTest::SetUp();
    const char* argv[] = {"test_tools"};
    QTV_OS::InitializeFolders(1, argv);  // the executable's folder, with the data folder beside it
    QTV_OS::ReleaseArgumentList();
  }
  QTV_IOManagerInterface io;
  StandaloneManager ioSlot{QTV_Managers::eIO, &io};
  QTV_OSScript script;
};

TEST_F(BrushShapeLoadTest, TheDefaultShapeIsASoftRoundBrushLoadedOnceUnlessForced) {
  manager.LoadShapeImage(false);
  ASSERT_EQ(manager.ShapeImage.GetWidth(), 4096);
  ASSERT_EQ(manager.ShapeImage.GetHeight(), 4096);
  ASSERT_EQ(manager.ShapeOutlineImage.GetWidth(), 4096);
  const uint8_t* shape = manager.ShapeImage.GetPixels();
  const uint8_t* mask = manager.ShapeOutlineImage.GetPixels();
  EXPECT_EQ(shape[2048 * 4096 + 2048], 255);  // white in the middle
  EXPECT_EQ(shape[0], 0);                     // black in the corners
  EXPECT_EQ(mask[2048 * 4096 + 2048], 255);
  EXPECT_EQ(mask[0], 0);
  // New shape pixels make the derived images stale, so loading leaves the overlay invalid until
  // the next rebuild.
  EXPECT_FALSE(manager.OverlayValid);

  // Loaded: not again unless forced.
  SetShape(16, 16, [](int, int) { return 1; });
  // An unforced load returns early when a shape is present, even one that is not the default
  // picture.
  manager.LoadShapeImage(false);
  EXPECT_EQ(manager.ShapeImage.GetWidth(), 16);
  manager.LoadShapeImage(true);
  EXPECT_EQ(manager.ShapeImage.GetWidth(), 4096);
  EXPECT_TRUE(script.Boxes().empty());
}

TEST_F(BrushShapeLoadTest, AnUnreadablePictureLeavesTheShapeAndShowsTheError) {
  // A shape of a recognisable size, to show that a failed load does not replace or empty it.
  SetShape(16, 16, [](int, int) { return 1; });
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "brush_shape_load_test";
  std::filesystem::create_directories(folder);
  const std::string garbage = (folder / "garbage.png").string();
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // load below.
  std::ofstream(garbage) << "not a picture";
  for (const std::string& path : {garbage, (folder / "missing.png").string()}) {
    EXPECT_FALSE(io.LoadBrushShape(path.c_str())) << path;
    EXPECT_EQ(manager.ShapeImage.GetWidth(), 16) << path;
  }
  const auto boxes = script.Boxes();
  // The picture reader names the damaged file first; then the loader's own error for each.
  ASSERT_EQ(boxes.size(), 3u);
  // The damaged file yields two messages and the missing one only one, so the loader's own errors
  // are at 1 and 2.
  EXPECT_EQ(boxes[1].text, "Error loading the image " + garbage);
  EXPECT_EQ(boxes[2].text, "Error loading the image " + (folder / "missing.png").string());
  std::filesystem::remove_all(folder);
}

TEST_F(BrushShapeManagerTest, LoadingBeforeTheInputOutputManagerExistsIsAnError) {
  const char* argv[] = {"test_tools"};
  QTV_OS::InitializeFolders(1, argv);  // the default shape is there
  QTV_OS::ReleaseArgumentList();
  // The slot is explicitly empty while the picture itself can be found, so the error comes from
  // the missing manager and not from the file.
  StandaloneManager noIO{QTV_Managers::eIO, nullptr};
  // In this mode an error is thrown as an exception, which the test can catch; the previous mode
  // is put back afterwards because it is shared state.
  const bool previous = QTV_SetErrorThrowMode(true);
  try {
    manager.LoadShapeImage(false);
    ADD_FAILURE() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Please revisit build order"), std::string::npos) << e.what();
  }
  QTV_SetErrorThrowMode(previous);
  EXPECT_EQ(manager.ShapeImage.GetByteCount(), 0u);
}

TEST(BrushShapeLoadDeathTest, AMissingDefaultShapeEndsTheProgramWithTheErrorCode) {
  // This style starts the test program anew for the child process, which runs this test from its
  // beginning. Creating the folder a second time there does no harm, as create_directories accepts
  // an existing one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "brush_shape_no_data";
  std::filesystem::create_directories(empty);
  // The child has its own exit codes, 3 when the folder cannot be entered and 0 when loading
  // returns, so only the error path can give the expected 1.
  EXPECT_EXIT(
      {
        // Without a program folder the data folder is "Data/" of the working folder, here empty.
        if (chdir(empty.c_str()) != 0) _exit(3);
        QTV_Engine::SetProcessEndHandler(nullptr);  // the engine's end after an error
        QTV_BrushShapeManager manager;
        manager.LoadShapeImage(false);
        _exit(0);
      },
      testing::ExitedWithCode(1),
      "Error... The file Data/BrushShapes/01-Simple/Simple-0001.png cannot be found.\n\nPlease re-install the "
      "software or manually replace it.");
  GTEST_FLAG_SET(death_test_style, "fast");
}

}  // namespace

namespace {

// A paint tool whose size and overlay answer the test sets.
class StencilSizeTool : public QTV_Tool {
 public:
  bool IsPaintBrush() override { return paint; }
  bool UsesViewportSizedOverlay() override { return viewportSized; }
  float GetSize() override { return size; }
  bool paint = true;
  bool viewportSized = false;
  float size = 0.0f;
};

TEST(BrushStencilSize, ViewportSizeOnlyForBrushesThatAskForIt) {
  QTV_ViewportInfo view;
  view.width = 1000;
  view.height = 500;
  view.aspect = 0.5f;
  // Without the viewport's own size, the width runs from 8192 at size 0 down to 1920 at size 1,
  // and the height is the width times the aspect: 8192 x 0.5 = 4096. Taking the view's 1000 x 500
  // needs both flags, as the last case shows by setting only the second.
  struct Case {
    bool paint, viewportSized;
    float size;
    int32_t width, height;
  } cases[] = {
      {true, false, 0.0f, 8192, 4096},  // a paint brush that stamps no picture follows its size
      {true, false, 1.0f, 1920, 960},
      {true, true, 0.0f, 1000, 500},    // a stamping paint brush takes the view's pixels
      {false, true, 1.0f, 1920, 960},   // only paint brushes may
  };
  for (const Case& c : cases) {
    StencilSizeTool tool;
    tool.paint = c.paint;
    tool.viewportSized = c.viewportSized;
    tool.size = c.size;
    int32_t w = 0, h = 0;
    QTV_GetStencilBufferSize(view, &tool, w, h);
    EXPECT_EQ(w, c.width) << c.paint << c.viewportSized << c.size;
    EXPECT_EQ(h, c.height) << c.paint << c.viewportSized << c.size;
  }
  int32_t w = 0, h = 0;
  // Without a tool the width is the same 1920 as for a tool of size 1.
  QTV_GetStencilBufferSize(view, nullptr, w, h);
  EXPECT_EQ(w, 1920);
  // The base class answers no, so a tool gets a viewport-sized overlay only by overriding this.
  EXPECT_FALSE(QTV_Tool().UsesViewportSizedOverlay());
}

}  // namespace
