// The brush tile manager: the four tiling styles and the direct mapping, the
// set-up for a viewport, the brush image preparation and its companions, the
// checkerboard, the picture loaders, and brush image changes held back while
// a stroke runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "framework/QTV_ToolManager.h"
#include "maps/QTV_ImageMap.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_ObjectManager.h"
#include "presets/QTV_PresetManager.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "rasterizer/QTV_BrushTileMapping.h"
#include "tiles/QTV_BrushTileManager.h"
#include "QTV_ToolsLibrary.h"

namespace {

constexpr float kPi = 3.14159265f;

// A viewport manager that knows one viewport: its aspect and its matrices.
class TileViewportManager : public QTV_ViewportManagerInterface {
 public:
  // Only viewport 0 is known. For another one, null included, the call fails and leaves the output
  // as it was, which is how tests get a viewport that cannot be set up or rendered.
  bool GetViewportInfo(const QTV_Viewport* viewport, QTV_ViewportInfo& out) override {
    if (viewport != TestViewport(0)) return false;
    out = info;
    return true;
  }
  // Hands out both matrices in storage order, so a test that edits them through At and one that
  // compares the raw elements see the same layout.
  bool GetBrushTileView(QTV_Viewport* viewport, float viewProjection[16], float cameraRotation[16]) override {
    if (viewport != TestViewport(0)) return false;
    for (int i = 0; i < 16; ++i) {
      viewProjection[i] = view.m[i];
      cameraRotation[i] = rotation.m[i];
    }
    return true;
  }
  QTV_Viewport* GetCurrentViewport() override { return current; }
  QTV_ViewportInfo info;
  QTV_TileMatrix view;
  QTV_TileMatrix rotation;
  // Independent of the viewport the other calls accept: a test can make viewport 1 current, which
  // those calls then refuse.
  QTV_Viewport* current = nullptr;
};

// A picture of w x h RGBA pixels all of one colour.
std::vector<uint8_t> Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b, a});
  return pixels;
}

// Members are built in this order and destroyed in reverse. The slot takes the address of the
// viewport manager, so it must follow it, and the tile manager comes last so that it goes while
// the slot is still filled.
class BrushTiles : public testing::Test {
 protected:
  // The outputs start at -7, a value no tested mapping gives, so a style that writes nothing can
  // be told from one that writes zeros. The reference is the point whose side of the seam the
  // curved styles follow.
  std::vector<float> Map(const std::vector<float>& point, const std::vector<float>& reference) {
    std::vector<float> out = {-7.0f, -7.0f, -7.0f};
    tiles.MapPoint(nullptr, out.data(), point.data(), reference.data());
    return out;
  }
  // With the point as its own reference the two angles are equal, so no seam correction can enter
  // the result.
  std::vector<float> Map(const std::vector<float>& point) { return Map(point, point); }
  // The style goes in before the set-up because the set-up depends on it: the viewport plane
  // scales, for one, are worked out for style 0 and go back to 1 for style 1.
  void SetUpStyle(int32_t style) {
    tiles.SetStyle(style);
    tiles.SetupForViewport(nullptr);
  }

  QTV_ProcessStateScope processState_;
  TileViewportManager viewports;
  StandaloneManager viewportSlot{QTV_Managers::eViewport, &viewports};
  QTV_BrushTileManager tiles;
};

// The coordinate is ((x - centre) / width + 0.5) * repeat. With width 2, x = 1 gives 0.5 + 0.5 =
// 1; with centre 1 and repeat 2, x = 2 gives (0.5 + 0.5) * 2 = 2. The depth is dropped, so z = 5
// comes out as 0.
TEST_F(BrushTiles, FixedPlaneCentresTheTileOnTheImage) {
  tiles.SetTileWidth(2.0f);
  tiles.SetTileHeight(2.0f);
  SetUpStyle(1);
  EXPECT_EQ(Map({1, 1, 5}), (std::vector<float>{1, 1, 0}));
  EXPECT_EQ(Map({0, 0, 0}), (std::vector<float>{0.5f, 0.5f, 0}));

  // The centre and the repeat move and multiply the coordinates.
  tiles.TileCentre[0] = 1.0f;
  tiles.TileRepeat = 2.0f;
  tiles.SetupForViewport(nullptr);
  EXPECT_EQ(Map({1, 0, 0}), (std::vector<float>{1, 1, 0}));
  EXPECT_EQ(Map({2, 1, 0}), (std::vector<float>{2, 2, 0}));

  // A zero size collapses onto the image's centre line instead of dividing by zero.
  tiles.SetTileWidth(0.0f);
  tiles.SetupForViewport(nullptr);
  // The stored reciprocal is 0 here, so x = 5 no longer counts and only the half remains: 0.5
  // times the repeat of 2 is 1.
  EXPECT_EQ(Map({5, 1, 0})[0], 1.0f);
}

// Mapping multiplies by the reciprocal, so it must follow each change of size. Sizes too close to
// zero, such as 1e-8, get a reciprocal of 0 rather than a huge one, while the size itself reads
// back exactly as given. Negative sizes are kept and mirror the image.
TEST_F(BrushTiles, TileSizeSettersKeepTheReciprocal) {
  const struct {
    float size, inverse;
  } cases[] = {{0.0f, 0.0f}, {-2.0f, -0.5f}, {4.0f, 0.25f}, {1e-8f, 0.0f}};
  for (const auto& c : cases) {
    tiles.SetTileWidth(c.size);
    tiles.SetTileHeight(c.size);
    EXPECT_EQ(tiles.GetInverseTileWidth(), c.inverse) << c.size;
    EXPECT_EQ(tiles.GetInverseTileHeight(), c.inverse) << c.size;
    EXPECT_EQ(tiles.GetTileWidth(), c.size);
  }
}

TEST_F(BrushTiles, CylinderAnglesRunAroundTheAxis) {
  SetUpStyle(2);
  // The angle is 0 towards -z and grows through -x, +z and +x. The first coordinate is the angle
  // over a full turn, so -x, a quarter turn round, gives 0.25.
  const struct {
    std::vector<float> point;
    float angle;
  } cases[] = {{{0, 0, -1}, 0.0f}, {{-1, 0, 0}, kPi / 2}, {{0, 0, 1}, kPi}, {{1, 0, 0}, 3 * kPi / 2}};
  for (const auto& c : cases) EXPECT_NEAR(Map(c.point)[0], c.angle / (2 * kPi), 1e-6f) << c.angle;
  // The height runs along the axis, from half the tile height.
  tiles.SetTileHeight(2.0f);
  tiles.SetupForViewport(nullptr);
  // (3 - 1) / 2 = 1, where 1 is half the tile height of 2.
  EXPECT_FLOAT_EQ(Map({0, 3, -1})[1], 1.0f);
  // A point on the axis has angle 0.
  EXPECT_EQ(Map({0, 5, 0})[0], 0.0f);
}

// Where the angle jumps from a full turn back to 0, a polygon with corners on both sides would
// stretch across the whole image. A point more than half a turn from the reference is therefore
// moved by a full turn towards it, which lets coordinates fall below 0 or rise above 1.
TEST_F(BrushTiles, CurvedStylesKeepAPolygonOnOneSideOfTheSeam) {
  // Points of the unit circle at angle a (0 towards -z, rising through -x).
  auto at = [](float a) { return std::vector<float>{-std::sin(a), 0.0f, -std::cos(a)}; };
  for (int32_t style : {2, 3}) {
    SetUpStyle(style);
    // 0.1 and 6.2 lie 6.1 apart, more than pi, so 0.1 becomes 0.1 + 2 pi, about 6.38, next to the
    // reference. The line after it is the same case the other way: 6.2 becomes about -0.08.
    EXPECT_NEAR(Map(at(0.1f), at(6.2f))[0] * 2 * kPi, 0.1f + 2 * kPi, 1e-4f) << style;
    EXPECT_NEAR(Map(at(6.2f), at(0.1f))[0] * 2 * kPi, 6.2f - 2 * kPi, 1e-4f) << style;
    // Both on one side: no correction; a reference at the centre: none either.
    EXPECT_NEAR(Map(at(0.1f), at(3.0f))[0] * 2 * kPi, 0.1f, 1e-4f) << style;
    // A centre reference has no direction and must not be taken as angle 0: that would be 6.2 away
    // from the point and would wrongly pull it back by a full turn.
    EXPECT_NEAR(Map(at(6.2f), {0, 0, 0})[0] * 2 * kPi, 6.2f, 1e-4f) << style;
  }
}

// The second coordinate depends on direction only: points at distance 2 below and above give 0 and
// 1, and the equator gives 0.5. The first coordinate is the same angle as on the cylinder.
TEST_F(BrushTiles, SphereLatitudeRunsFromBelowToAbove) {
  SetUpStyle(3);
  EXPECT_NEAR(Map({0, -2, 0})[1], 0.0f, 1e-6f);
  EXPECT_NEAR(Map({0, 2, 0})[1], 1.0f, 1e-6f);
  EXPECT_NEAR(Map({-1, 0, 0})[1], 0.5f, 1e-6f);
  EXPECT_NEAR(Map({-1, 0, 0})[0], 0.25f, 1e-6f);
  EXPECT_EQ(Map({0, 0, 0}), (std::vector<float>{0, 0, 0}));  // the centre has no angle
}

TEST_F(BrushTiles, UnknownStyleLeavesTheOutputsAndDirectMappingOverridesEveryStyle) {
  for (int32_t style : {4, -1, 7}) {
    SetUpStyle(style);
    EXPECT_EQ(Map({1, 2, 3}), (std::vector<float>{-7, -7, -7})) << style;
  }
  // The shape brushes' matrix: column by column, its translation in the last column.
  tiles.DirectMappingMatrix.At(0, 3) = 10.0f;
  tiles.DirectMappingMatrix.At(1, 1) = 2.0f;
  tiles.DirectMapping = true;
  // 1 + 10 = 11 from the translation, 2 * 2 = 4 from the scale, and z passes through. The style is
  // still the unknown 7 from the loop, so the values can come only from the matrix.
  EXPECT_EQ(Map({1, 2, 3}), (std::vector<float>{11, 4, 3}));
  // A set-up ends the direct mapping.
  SetUpStyle(1);
  EXPECT_FALSE(tiles.DirectMapping);
  EXPECT_EQ(Map({0, 0, 0}), (std::vector<float>{0.5f, 0.5f, 0}));
}

// The longer image side keeps scale 1 and the shorter one is multiplied by the ratio of the sides;
// the vertical scale then also takes the viewport's aspect. For 256 x 128 that is 1 across and 2 *
// 0.75 = 1.5 up; for 128 x 256 it is 2 across and 0.75 up.
TEST_F(BrushTiles, ViewportPlaneKeepsSquarePixels) {
  viewports.info.aspect = 0.75f;
  const struct {
    int w, h;
    float scaleX, scaleY;
  } cases[] = {{256, 128, 1.0f, 2.0f * 0.75f}, {128, 256, 2.0f, 0.75f}, {64, 64, 1.0f, 0.75f}};
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels = Picture(c.w, c.h, 0, 0, 0, 255);
    ASSERT_TRUE(tiles.SetBrushImagePixels(pixels.data(), c.w, c.h, 4));
    tiles.SetStyle(0);
    tiles.SetupForViewport(TestViewport(0));
    EXPECT_EQ(tiles.GetViewportPlaneScaleX(), c.scaleX) << c.w << "x" << c.h;
    EXPECT_EQ(tiles.GetViewportPlaneScaleY(), c.scaleY) << c.w << "x" << c.h;
    // Another style keeps the scales at 1.
    tiles.SetStyle(1);
    tiles.SetupForViewport(TestViewport(0));
    EXPECT_EQ(tiles.GetViewportPlaneScaleY(), 1.0f);
  }
}

TEST_F(BrushTiles, ViewportPlaneMapsThroughTheViewProjection) {
  viewports.info.aspect = 1.0f;
  viewports.view.At(0, 0) = 0.5f;  // x halved, y moved by 0.25: column by column
  viewports.view.At(1, 3) = 0.25f;
  tiles.SetStyle(0);
  tiles.SetupForViewport(TestViewport(0));
  tiles.TileRepeat = 1.0f;
  std::vector<float> out = {0, 0, 0};
  const float point[3] = {1, 0, 0};
  tiles.MapPoint(TestViewport(0), out.data(), point, point);
  // The view gives (0.5, 0.25, 0), and each value v then goes from the range -1 to 1 into 0 to 1
  // as (v + 1) / 2: 0.75, 0.625 and 0.5. The aspect of 1 and the absence of a brush image keep
  // both plane scales at 1.
  EXPECT_EQ(out, (std::vector<float>{0.75f, 0.625f, 0.5f}));
}

TEST_F(BrushTiles, AutoAlignTakesTheCameraRotation) {
  viewports.rotation.At(0, 0) = 0.0f;  // a quarter turn about z
  viewports.rotation.At(0, 1) = -1.0f;
  viewports.rotation.At(1, 0) = 1.0f;
  viewports.rotation.At(1, 1) = 0.0f;
  tiles.AutoAlignTilingWithViewport = true;
  tiles.SetStyle(1);
  tiles.SetupForViewport(TestViewport(0));
  // The set-up copies the camera's rotation over the tile rotation, so with this option on a
  // rotation set by hand does not survive it.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(tiles.TileRotationMatrix.m[i], viewports.rotation.m[i]);
  std::vector<float> out = {0, 0, 0};
  const float point[3] = {0, 1, 0};
  tiles.MapPoint(TestViewport(0), out.data(), point, point);
  // The half-tile shift comes after the turn: -1 + 0.5 = -0.5 across and 0 + 0.5 up.
  EXPECT_EQ(out, (std::vector<float>{-0.5f, 0.5f, 0}));  // (0, 1) turned to (-1, 0)
}

TEST_F(BrushTiles, WorkersKeepTheMappingOfTheStrokeStart) {
  tiles.SetTileWidth(2.0f);
  tiles.SetTileHeight(2.0f);
  SetUpStyle(1);
  // The map is held by value. Later changes of size and style reach the manager but not this copy,
  // so a worker that took it at the start goes on mapping the same way until the stroke ends.
  const QTV_BrushTileMap strokeMap = tiles.GetTileMap();
  tiles.SetTileWidth(4.0f);
  SetUpStyle(2);
  float out[3];
  const float point[3] = {1, 1, 5};
  strokeMap.MapPoint(out, point, point);
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 1, 0}));
}

TEST_F(BrushTiles, MeshTrianglesMapTheDisplayedPositions) {
  QTV_Mesh mesh;
  BuildMesh(&mesh, MeshData{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {}, {{0, 1, 2}}, {}});
  tiles.SetTileWidth(2.0f);
  tiles.SetTileHeight(2.0f);
  SetUpStyle(1);
  float a[3], b[3], c[3];
  const int32_t corners[3] = {0, 1, 2};
  const float reference[3] = {0, 0, 0};
  tiles.MapMeshTriangle(&mesh, nullptr, corners, a, b, c, reference);
  // The corner at x = 2 with tile width 2 gives 2 / 2 + 0.5 = 1.5. Coordinates are not wrapped
  // into 0 to 1 here.
  EXPECT_EQ(std::vector<float>(b, b + 3), (std::vector<float>{1.5f, 0.5f, 0}));
  EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{0.5f, 1.5f, 0}));
  // A vertex the mesh does not have maps nothing.
  float untouched[3] = {-1, -1, -1};
  // The mesh has vertices 0 to 2. The valid corner 0 is not written either, so all three indices
  // are checked before any output changes.
  const int32_t wrong[3] = {0, 1, 3};
  tiles.MapMeshTriangle(&mesh, nullptr, wrong, untouched, b, c, reference);
  EXPECT_EQ(untouched[0], -1.0f);
}

// The reset covers the tiling settings, including the reciprocals that go with the sizes. The tint
// option and the picture belong to the brush image and stay, so its aspect is still 4 / 2 = 2.
TEST_F(BrushTiles, ResetKeepsTheBrushImage) {
  std::vector<uint8_t> pixels = Picture(4, 2, 1, 2, 3, 4);
  ASSERT_TRUE(tiles.SetBrushImagePixels(pixels.data(), 4, 2, 4));
  tiles.SetStyle(3);
  tiles.SetTileWidth(5.0f);
  tiles.TileRepeat = 3.0f;
  tiles.TileBrushTexture = false;
  tiles.FlipBrushTextureX = true;
  tiles.TileCentre[1] = 2.0f;
  tiles.MixColorAndTexture = true;
  tiles.ResetToDefaults();
  EXPECT_EQ(tiles.GetStyle(), 0);
  EXPECT_EQ(tiles.GetTileWidth(), 1.0f);
  EXPECT_EQ(tiles.GetInverseTileWidth(), 1.0f);
  EXPECT_EQ(tiles.TileRepeat, 1.0f);
  EXPECT_TRUE(tiles.TileBrushTexture);
  EXPECT_FALSE(tiles.FlipBrushTextureX);
  EXPECT_EQ(tiles.TileCentre[1], 0.0f);
  EXPECT_TRUE(tiles.MixColorAndTexture);
  EXPECT_TRUE(tiles.IsBrushImageLoaded());
  EXPECT_EQ(tiles.GetImageAspect(), 2.0f);
}

// Squares are 16 pixels wide, and a pixel is black when x / 16 + y / 16, in whole numbers, is
// even. At 40 pixels the third row and column are cut to 8, which checks that the pattern carries
// on there: (32, 0) gives 2 + 0, so black.
TEST_F(BrushTiles, CheckerboardHasBlackAtTheBottomLeft) {
  EXPECT_EQ(tiles.GetRenderedTileImage(), nullptr);
  EXPECT_EQ(tiles.GetBrushImage(), nullptr);
  std::vector<uint8_t> pixels = Picture(40, 40, 9, 9, 9, 255);
  ASSERT_TRUE(tiles.SetBrushImagePixels(pixels.data(), 40, 40, 4));
  QTV_ImageMap* preview = tiles.GetRenderedTileImage();
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->GetWidth(), 40);
  const uint8_t* p = preview->GetPixels();
  auto grey = [&](int x, int y) { return p[(y * 40 + x) * 4]; };
  const struct {
    int x0, y0, x1, y1;
    uint8_t value;
  } squares[] = {{0, 0, 15, 15, 0},    {16, 16, 31, 31, 0},  {16, 0, 31, 15, 255},
                 {0, 16, 15, 31, 255}, {32, 32, 39, 39, 0}, {32, 0, 39, 15, 0}};
  for (const auto& s : squares)
    for (int y = s.y0; y <= s.y1; ++y)
      for (int x = s.x0; x <= s.x1; ++x) ASSERT_EQ(grey(x, y), s.value) << x << "," << y;
  for (int i = 0; i < 40 * 40; ++i) ASSERT_EQ(p[i * 4 + 3], 255);
  EXPECT_FALSE(tiles.IsRenderedTileValid());
}

// A render manager whose brush tile preview is a plain colour of the
// viewport's size, counted.
class PreviewRenderManager : public QTV_RenderManagerInterface {
 public:
  bool RenderBrushTilePreview(QTV_Viewport* viewport, QTV_ImageMap& image) override {
    // Counted before the viewport is looked at, so a refused request would show in the count as
    // well.
    ++renders;
    if (viewport != TestViewport(0)) return false;
    image.SetDimensions(width, height, 4);
    std::fill(image.GetPixels(), image.GetPixels() + image.GetByteCount(), shade);
    return true;
  }
  int renders = 0;
  int32_t width = 0, height = 0;
  uint8_t shade = 77;
};

TEST_F(BrushTiles, RenderedTileImageIsTheRendererPreviewKeptUntilOutOfDate) {
  PreviewRenderManager renders;
  StandaloneManager renderSlot{QTV_Managers::eRender, &renders};
  std::vector<uint8_t> pixels = Picture(40, 40, 9, 9, 9, 255);
  ASSERT_TRUE(tiles.SetBrushImagePixels(pixels.data(), 40, 40, 4));
  // Without a current viewport the checkerboard stays.
  EXPECT_EQ(tiles.GetRenderedTileImage()->GetWidth(), 40);
  EXPECT_EQ(renders.renders, 0);

  viewports.current = TestViewport(0);
  viewports.info.width = renders.width = 30;
  viewports.info.height = renders.height = 20;
  QTV_ImageMap* preview = tiles.GetRenderedTileImage();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(renders.renders, 1);
  EXPECT_TRUE(tiles.IsRenderedTileValid());
  ASSERT_EQ(preview->GetWidth(), 30);
  ASSERT_EQ(preview->GetHeight(), 20);
  EXPECT_EQ(preview->GetPixels()[0], 77);
  // Up to date: no second render.
  tiles.GetRenderedTileImage();
  EXPECT_EQ(renders.renders, 1);
  // Invalidated, and a viewport of another size, render again.
  renders.shade = 88;
  tiles.Invalidate();
  EXPECT_EQ(tiles.GetRenderedTileImage()->GetPixels()[0], 88);
  EXPECT_EQ(renders.renders, 2);
  // No Invalidate call here: the change from 30 to 31 alone must make the kept preview out of
  // date.
  viewports.info.width = renders.width = 31;
  EXPECT_EQ(tiles.GetRenderedTileImage()->GetWidth(), 31);
  EXPECT_EQ(renders.renders, 3);
  // A failed render leaves the last picture and stays out of date.
  tiles.Invalidate();
  viewports.current = TestViewport(1);
  viewports.info.width = 31;
  EXPECT_EQ(tiles.GetRenderedTileImage()->GetPixels()[0], 88);
  EXPECT_FALSE(tiles.IsRenderedTileValid());

  // The renderer's brush tile view reads the colour and alpha companions.
  QTV_BrushTileMapping& mapping = tiles;
  // The same image objects are expected through the base class, not copies, so the renderer reads
  // what the last preparation made.
  EXPECT_EQ(mapping.GetBrushColorImage(), tiles.GetBrushImageRGB());
  EXPECT_EQ(mapping.GetBrushAlphaImage(), tiles.GetBrushImageAlpha());
  ASSERT_NE(mapping.GetBrushColorImage(), nullptr);
  EXPECT_EQ(mapping.GetBrushColorImage()->GetBytesPerPixel(), 3);
}

// Grey is repeated into the three colour bytes, and a picture without alpha becomes opaque, so 10
// turns into 10, 10, 10, 255.
TEST_F(BrushTiles, PicturesOfEveryDepthBecomeRGBAAndBadOnesChangeNothing) {
  const uint8_t grey[2] = {10, 20};
  ASSERT_TRUE(tiles.SetBrushImagePixels(grey, 2, 1, 1));
  const uint8_t* p = tiles.GetBrushPicture().GetPixels();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{10, 10, 10, 255, 20, 20, 20, 255}));
  const uint8_t rgb[3] = {1, 2, 3};
  ASSERT_TRUE(tiles.SetBrushImagePixels(rgb, 1, 1, 3));
  p = tiles.GetBrushImageRGB()->GetPixels();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(tiles.GetBrushImageAlpha()->GetPixels()[0], 255);

  EXPECT_FALSE(tiles.SetBrushImagePixels(rgb, 0, 1, 3));
  EXPECT_FALSE(tiles.SetBrushImagePixels(rgb, 1, 1, 2));
  EXPECT_FALSE(tiles.SetBrushImagePixels(nullptr, 1, 1, 4));
  // The buffer holds a single pixel, so the side limit has to be checked before any pixel is read.
  EXPECT_FALSE(tiles.SetBrushImagePixels(rgb, QTV_BrushTileManager::kMaxPictureSide + 1, 1, 3));
  EXPECT_TRUE(tiles.IsBrushImageLoaded());
  EXPECT_EQ(tiles.GetBrushPicture().GetWidth(), 1);
}

TEST_F(BrushTiles, OnlyARegularPictureFileIsLoaded) {
  std::vector<std::string> warnings;
  // The handler lambda captures nothing, so it can reach this test's list only through a static
  // pointer, which is set afresh on each run.
  static std::vector<std::string>* seen = nullptr;
  seen = &warnings;
  QTV_OS::SetWarningHandler([](const QTV_String& t) { seen->push_back(t.c_str()); });
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "brush_tile_files";
  std::filesystem::create_directories(folder / "folder.png");
  std::vector<uint8_t> pixels = Picture(6, 3, 200, 100, 50, 255);
  ASSERT_TRUE(tiles.SetBrushImagePixels(pixels.data(), 6, 3, 4));

  // A folder is never opened; the failed load leaves no brush image.
  EXPECT_FALSE(tiles.LoadBrushImageFile((folder / "folder.png").c_str()));
  // Unlike refused pixels, which leave the old picture in place, a failed file load drops it, and
  // the aspect falls back to 1.
  EXPECT_FALSE(tiles.IsBrushImageLoaded());
  EXPECT_EQ(tiles.GetImageAspect(), 1.0f);
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_FALSE(tiles.LoadBrushImageFile((folder / "missing.png").c_str()));
  EXPECT_FALSE(tiles.LoadBrushImageFile(""));

  // Not a picture.
  const std::filesystem::path text = folder / "text.png";
  if (FILE* f = std::fopen(text.c_str(), "wb")) {
    std::fputs("not a picture", f);
    std::fclose(f);
  }
  // The name ends in .png, so it is the content that has to be refused.
  EXPECT_FALSE(tiles.LoadBrushImageFile(text.c_str()));

  QTV_ImageMap picture;
  picture.CreateWithPixelData(pixels.data(), 6, 3, 4, false);
  const std::filesystem::path png = folder / "brush.png";
  ASSERT_TRUE(picture.SaveToFile(png.c_str()));
  EXPECT_TRUE(tiles.LoadBrushImageFile(png.c_str()));
  EXPECT_TRUE(tiles.IsBrushImageLoaded());
  EXPECT_EQ(tiles.GetBrushPicture().GetWidth(), 6);
  EXPECT_EQ(tiles.GetBrushPicture().GetBytesPerPixel(), 4);
  EXPECT_EQ(tiles.GetImageAspect(), 2.0f);
  // PNG loses nothing, so the red byte of 200 comes back exactly.
  EXPECT_EQ(tiles.GetBrushImage()->GetPixels()[0], 200);
  std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------
// With the engine: the primary colour, the tool manager's options and strokes.

class BrushTileEngine : public EngineScene {
 protected:
  BrushTileEngine() : EngineScene("brush_tiles") {}
  void RegisterManagers() override {
    QTV_RegisterObjectManager();
    QTV_RegisterMorphManager();
    QTV_RegisterToolsLibrary();
  }
  void SetUp() override {
    EngineScene::SetUp();
    // A fatal assertion in the base set-up ends only that function, so without this check the code
    // below could go on with an engine that was not built.
    if (HasFatalFailure()) return;
    tiles = QTV_BrushTileManager::GetActive();
    tools = dynamic_cast<QTV_ToolManager*>(engine_->managers->toolManager);
    ASSERT_NE(tiles, nullptr);
    ASSERT_NE(tools, nullptr);
  }
  void SetColour(float r, float g, float b) {
    engine_->primaryPaintColour[0] = r;
    engine_->primaryPaintColour[1] = g;
    engine_->primaryPaintColour[2] = b;
  }
  // Copies the prepared image's bytes, so the result stays valid when a later preparation replaces
  // them. A brush image must be loaded first, as the pointer is used without a check.
  std::vector<uint8_t> Image() {
    const QTV_ImageMap* image = tiles->GetBrushImage();
    const uint8_t* p = const_cast<QTV_ImageMap*>(image)->GetPixels();
    return std::vector<uint8_t>(p, p + image->GetByteCount());
  }

  QTV_BrushTileManager* tiles = nullptr;
  QTV_ToolManager* tools = nullptr;
  TestSymmetryManager symmetry_;
  EngineManager<QTV_SymmetryManagerInterface, &QTV_Managers::symmetryManager> symmetrySlot_{QTV_Managers::eSymmetry,
                                                                                  &symmetry_};
};

TEST_F(BrushTileEngine, TheToolsLibraryRegistersTheManagerTheMappingAndThePresetKind) {
  EXPECT_EQ(QTV_BrushTileMapping::Get(), static_cast<QTV_BrushTileMapping*>(tiles));
  EXPECT_NE(QTV_PresetManager::GetPresetMaker(QTV_PresetManager::eBrushTile), nullptr);
  EXPECT_EQ(tiles->GetStyle(), 0);
  EXPECT_TRUE(tiles->TileBrushTexture);
}

TEST_F(BrushTileEngine, StencilTakesTheGreyAsAlphaAndThePrimaryColour) {
  SetColour(1.0f, 0.0f, 0.0f);
  tools->UseBrushImageAsStencil = true;
  const uint8_t pixel[4] = {30, 60, 90, 255};
  ASSERT_TRUE(tiles->SetBrushImagePixels(pixel, 1, 1, 4));
  // The colour bytes become the primary colour, and the alpha of 60 comes from the picture's
  // colour; its own alpha of 255 is not used.
  EXPECT_EQ(Image(), (std::vector<uint8_t>{255, 0, 0, 60}));
  EXPECT_EQ(tiles->GetBrushImageAlpha()->GetPixels()[0], 60);
  const uint8_t* rgb = tiles->GetBrushImageRGB()->GetPixels();
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{255, 0, 0}));
  // The picture itself stays as loaded.
  EXPECT_EQ(tiles->GetBrushPicture().GetPixels()[0], 30);
}

TEST_F(BrushTileEngine, MixTintsAndFlipsMirror) {
  SetColour(0.5f, 1.0f, 0.0f);
  tiles->MixColorAndTexture = true;
  // Two rows of three pixels; rows stored bottom first.
  const std::vector<uint8_t> picture = {100, 200, 50, 1,  10, 20, 30, 2,  40, 50, 60, 3,
                                        70,  80,  90, 4,  11, 21, 31, 5,  41, 51, 61, 6};
  ASSERT_TRUE(tiles->SetBrushImagePixels(picture.data(), 3, 2, 4));
  const std::vector<uint8_t> tinted = Image();
  // Each colour byte is multiplied by the primary colour: 100 * 0.5 = 50, 200 * 1 = 200, 50 * 0 =
  // 0. The alpha of 1 is left alone.
  EXPECT_EQ(std::vector<uint8_t>(tinted.begin(), tinted.begin() + 4), (std::vector<uint8_t>{50, 200, 0, 1}));

  tiles->MixColorAndTexture = false;
  tiles->FlipBrushTextureX = true;
  tiles->FlipBrushTextureY = true;
  // The options are plain fields, so a change shows only after this call. It starts again from the
  // loaded picture: the tint is gone, and mirroring both ways simply reverses the pixel order,
  // alphas 1 to 6 becoming 6 to 1.
  tiles->PrepareBrushImage();
  const std::vector<uint8_t> flipped = {41, 51, 61, 6,   11, 21, 31, 5,  70, 80, 90, 4,
                                        40, 50, 60, 3,   10, 20, 30, 2,  100, 200, 50, 1};
  EXPECT_EQ(Image(), flipped);
  const uint8_t* alpha = tiles->GetBrushImageAlpha()->GetPixels();
  EXPECT_EQ(std::vector<uint8_t>(alpha, alpha + 6), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
}

TEST_F(BrushTileEngine, BrushImageChangesWaitForTheStrokeEnd) {
  SetColour(1.0f, 1.0f, 1.0f);
  const uint8_t first[4] = {10, 20, 30, 40};
  ASSERT_TRUE(tiles->SetBrushImagePixels(first, 1, 1, 4));
  tools->SetStrokeInProgress(true);
  tools->UseBrushImageAsStencil = true;
  tiles->PrepareBrushImage();
  EXPECT_EQ(Image(), (std::vector<uint8_t>{10, 20, 30, 40}));
  const uint8_t second[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // True means that the picture was accepted, not that it is in use: the prepared image keeps its
  // old width until the stroke is over.
  EXPECT_TRUE(tiles->SetBrushImagePixels(second, 2, 1, 4));
  EXPECT_EQ(tiles->GetBrushImage()->GetWidth(), 1);
  tiles->OnIdle();
  EXPECT_TRUE(tiles->IsBrushImageChangePending());
  EXPECT_EQ(tiles->GetBrushImage()->GetWidth(), 1);

  tools->SetStrokeInProgress(false);
  // One idle pass applies both held changes: the new picture of two pixels and the stencil option,
  // which gives white with alphas 2 and 6.
  tiles->OnIdle();
  EXPECT_FALSE(tiles->IsBrushImageChangePending());
  EXPECT_EQ(Image(), (std::vector<uint8_t>{255, 255, 255, 2, 255, 255, 255, 6}));
  EXPECT_EQ(tiles->GetImageAspect(), 2.0f);
}

TEST_F(BrushTileEngine, BrushImageSymmetryMapsTheMirrorPartners) {
  QTV_Mesh mesh;
  BuildMesh(&mesh, MeshData{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0}}, {}, {{0, 1, 2}}, {}});
  mesh.SetSymmetryMode(true, false);
  // Vertex 3 mirrors vertex 1 and belongs to no triangle, so its position can show up only through
  // the partner link.
  mesh.SetPartnerVertex(1, 3);
  tiles->SetTileWidth(2.0f);
  tiles->SetTileHeight(2.0f);
  tiles->SetStyle(1);
  tiles->SetupForViewport(nullptr);
  const int32_t corners[3] = {0, 1, 2};
  const float reference[3] = {0, 0, 0};
  const struct {
    uint8_t option;
    QTV_Mesh* symmetric;
    float u;
  } cases[] = {{0, &mesh, 1.5f}, {1, nullptr, 1.5f}, {1, &mesh, -0.5f}};
  // Mirroring needs both the option and this mesh as the symmetric one. Then corner 1 is mapped
  // from its partner at x = -2: -2 / 2 + 0.5 = -0.5 instead of 1.5. Corner 0 lies at x = 0 and
  // gives 0.5 in each case.
  for (const auto& c : cases) {
    engine_->brushImageSymmetry = c.option;
    symmetry_.symmetricMesh = c.symmetric;
    float a[3], b[3], d[3];
    tiles->MapMeshTriangle(&mesh, nullptr, corners, a, b, d, reference);
    EXPECT_EQ(b[0], c.u) << int(c.option);
    EXPECT_EQ(a[0], 0.5f);
  }
}

TEST_F(BrushTileEngine, TilingIsActiveInTheSetupToolOrWithATiledImage) {
  // The tiling option is on by default, but without a picture there is nothing to tile.
  EXPECT_FALSE(tiles->IsTilingActive());  // no brush image
  const uint8_t pixel[4] = {1, 2, 3, 4};
  ASSERT_TRUE(tiles->SetBrushImagePixels(pixel, 1, 1, 4));
  EXPECT_TRUE(tiles->IsTilingActive());
  tiles->SetBrushTiling(false);
  EXPECT_FALSE(tiles->IsTilingActive());
  EXPECT_EQ(tiles->GetOverlayAspect(), 1.0f);
}

}  // namespace

namespace {

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
  // A size mismatch ends this helper before the loop can read past the shorter list; the calling
  // test still goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
}

TEST_F(BrushTiles, FitStretchesTheImageOverTheShapeUntilTheNextSetUp) {
  SetUpStyle(1);
  // The view carries scene x and y unchanged: the bounds' corners land on the image's.
  ASSERT_TRUE(tiles.FitBrushImageToShape(TestViewport(0), -0.5f, -0.25f, 0.5f, 0.75f));
  EXPECT_TRUE(tiles.IsBrushImageFittedToShape());
  // The bounds are 1 wide and 1 high, so u = x + 0.5 and v = y + 0.25. Map passes no viewport, so
  // the view must already be part of the matrix made by the fit. The depth of 0 becomes 0.5, as in
  // the viewport plane style.
  ExpectNear(Map({-0.5f, -0.25f, 0.0f}), {0.0f, 0.0f, 0.5f});
  ExpectNear(Map({0.5f, 0.75f, 0.0f}), {1.0f, 1.0f, 0.5f});
  ExpectNear(Map({0.0f, 0.25f, 0.0f}), {0.5f, 0.5f, 0.5f});
  EXPECT_EQ(tiles.GetTileMap().directMapping, true);
  EXPECT_EQ(tiles.GetViewportPlaneScaleX(), 1.0f);
  EXPECT_EQ(tiles.GetViewportPlaneScaleY(), 1.0f);
  // Corners given in reverse turn the image over.
  ASSERT_TRUE(tiles.FitBrushImageToShape(TestViewport(0), 0.5f, -0.25f, -0.5f, 0.75f));
  ExpectNear(Map({0.5f, -0.25f, 0.0f}), {0.0f, 0.0f, 0.5f});
  // The next set-up for a viewport ends the fit.
  SetUpStyle(1);
  EXPECT_FALSE(tiles.IsBrushImageFittedToShape());
}

TEST_F(BrushTiles, BoundsWithoutExtentFitNothing) {
  tiles.SetTileWidth(2.0f);
  tiles.SetTileHeight(2.0f);
  SetUpStyle(1);
  // No width, no height, and neither: each would mean dividing by zero when stretching the image
  // over the bounds.
  const struct {
    float minX, minY, maxX, maxY;
  } cases[] = {{0.2f, -0.5f, 0.2f, 0.5f}, {-0.5f, 0.3f, 0.5f, 0.3f}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    // Armed again for each case, so that each failed fit starts from the same state.
    tiles.ArmBrushImageFit(true);
    EXPECT_FALSE(tiles.FitBrushImageToShape(TestViewport(0), c.minX, c.minY, c.maxX, c.maxY));
    EXPECT_FALSE(tiles.IsBrushImageFittedToShape());
    // The image maps as unfitted, through the style.
    EXPECT_EQ(Map({0, 0, 0}), (std::vector<float>{0.5f, 0.5f, 0}));
  }
}

}  // namespace

namespace {

TEST_F(BrushTiles, TheTilingStateGoesOutAndComesBackWhole) {
  tiles.SetStyle(2);
  tiles.TileRotationMatrix.m[2] = 0.5f;
  tiles.TileCentre[1] = 3.0f;
  tiles.SetTileWidth(4.0f);
  tiles.SetTileHeight(0.5f);
  QTV_TilingState saved;
  ASSERT_TRUE(tiles.GetTilingState(saved));
  // Every saved value is overwritten before the restore, so the checks below cannot pass on
  // leftovers.
  tiles.SetStyle(0);
  tiles.TileRotationMatrix = QTV_TileMatrix::Identity();
  tiles.TileCentre[1] = 0.0f;
  tiles.SetTileWidth(1.0f);
  tiles.SetTileHeight(1.0f);
  tiles.SetTilingState(saved);
  EXPECT_EQ(tiles.GetStyle(), 2);
  EXPECT_EQ(tiles.TileRotationMatrix.m[2], 0.5f);
  EXPECT_EQ(tiles.TileCentre[1], 3.0f);
  EXPECT_EQ(tiles.GetTileWidth(), 4.0f);
  // The reciprocals must match the restored sizes, 1 / 4 and 1 / 0.5, or the mapping would still
  // use the sizes of 1 set in between.
  EXPECT_EQ(tiles.GetInverseTileWidth(), 0.25f);
  EXPECT_EQ(tiles.GetInverseTileHeight(), 2.0f);
}

}  // namespace
