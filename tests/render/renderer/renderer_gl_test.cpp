/*
 * Draws small scenes through the renderer into a GL test context and reads pixels back to check
 * shading modes, display lists, backgrounds, the software picture and the quick renderer. A GL
 * case makes its context first, then builds a scene and a view, renders, and compares the pixels
 * with values worked out by hand. The fixture drops the shared background texture and the canvas
 * size between cases, because both are static in the renderer and would otherwise carry over. The
 * software cases follow the picture through two buffers: the background captured from the canvas,
 * and the rendered pixels laid over it. The quick render cases either fill the shared polygon
 * buckets by hand and run the chunks themselves, or go through the ordinary viewport call.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "base/QTV_Math.h"
#include "events/QTV_EventIds.h"
#include "graphics/QTV_GL_Draw.h"
#include "graphics/QTV_GL_Textures.h"
#include "qtv_gl_test_context.h"
#include "render/renderer/renderer_scene.h"
#include "renderer/QTV_QuickRender.h"
#include "renderer/QTV_RendererNodes.h"
#include "renderer/QTV_RendererShared.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// Derived fixtures and cases reach the scene, the engine, the viewport manager and the log through
// the base class; this one adds only what has to be reset around GL drawing. The context is left
// to the test body, so it is already gone when TearDown runs.
class GLRenderTest : public RendererScene {
 protected:
  void RegisterManagers() override {
    RendererScene::RegisterManagers();
    RegisterCountingSelection();
  }
  // The background texture is held statically, while a texture name means something only in the
  // context that made it. Dropping it here makes a case build its own in its own context.
  void SetUp() override {
    RendererScene::SetUp();
    QTV_Renderer4::ReleaseBackgroundTexture();
  }
  void TearDown() override {
    // A case that stops early leaves no canvas size behind for the next one.
    QTV_Renderer4::SetCanvasClientHeight(0);
    QTV_Renderer4::ReleaseBackgroundTexture();
    RendererScene::TearDown();
  }

  // The GL path over the right half of a 64 x 64 view, no lists, no lighting.
  static void GLView(QTV_ViewportRenderData& data, int32_t mode) { QuadView(data, mode, QTV_ViewportRenderData::kOpenGLPath); }
  // Clears to black with zero alpha, so a later test for a non-zero colour proves that something
  // was drawn at that pixel.
  static void Clear() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

// Drops the alpha byte, which is the lowest: 0x0A0000FF becomes 0x0A0000.
uint32_t Rgb(uint32_t pixel) { return pixel >> 8; }
// Channel 0 is red in the top byte (shift 24) and channel 3 is alpha in the lowest (shift 0).
int Channel(uint32_t pixel, int c) { return static_cast<int>((pixel >> (24 - 8 * c)) & 0xFF); }

TEST_F(GLRenderTest, SimpleGreyWithSelectionTintAndWhiteAfterwards) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  AddObject("quad", Quad());
  // Nothing is selected for the first picture, so it shows the plain grey that the tinted one is
  // measured against.
  Selection().selected = 0;
  QTV_ViewportRenderData data;
  GLView(data, 4);
  QTV_Renderer4 renderer;
  Clear();
  renderer.RenderViewport(&data);
  // Column 48 lies in the half the quad fills and column 10 in the empty half. The expected grey
  // is about (0.7, 0.7, 0.8) of 255: 178.5 and 204.
  const uint32_t grey = gl.Pixel(48, 32);
  EXPECT_NEAR(Channel(grey, 0), 179, 1);
  EXPECT_NEAR(Channel(grey, 1), 179, 1);
  EXPECT_NEAR(Channel(grey, 2), 204, 1);
  EXPECT_EQ(Rgb(gl.Pixel(10, 32)), 0u);
  // The current colour is GL state that outlives the draw; were the grey left in it, it would tint
  // whatever is drawn next without a colour of its own.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  for (float c : colour) EXPECT_EQ(c, 1.0f);

  // Something selected in vertex mode, this mesh's vertices unselected: half.
  Selection().selected = 1;
  engine_->SetSelectionMode(0);
  data.ShowSelectionTint = true;
  Clear();
  renderer.RenderViewport(&data);
  // Half of the untinted values: 179 becomes about 89 and 204 becomes 102.
  const uint32_t tinted = gl.Pixel(48, 32);
  EXPECT_NEAR(Channel(tinted, 0), 89, 1);
  EXPECT_NEAR(Channel(tinted, 2), 102, 1);
}

TEST_F(GLRenderTest, ResolutionViewColoursCornersByTheirTextureCoordinates) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  MeshData quad = Quad();
  // One texture coordinate serves all four corners, so the quad has a single flat colour and the
  // pixel chosen inside it does not matter.
  quad.uvs = {{0.5f, 1.0f}};
  quad.polygonUVs = {{0, 0, 0, 0}};
  GiveMaterial(AddObject("quad", quad), SolidSource(8, 8, 1, 2, 3));
  QTV_ViewportRenderData data;
  GLView(data, 8);
  QTV_Renderer4 renderer;
  Clear();
  renderer.RenderViewport(&data);
  // (clamp((1 - u) 0.6), clamp(u 0.6), clamp(v 0.6)) = (0.3, 0.3, 0.6).
  const uint32_t pixel = gl.Pixel(48, 32);
  // 0.3 of 255 is 76.5, hence 77 with a tolerance of 1, and 0.6 of 255 is 153.
  EXPECT_NEAR(Channel(pixel, 0), 77, 1);
  EXPECT_NEAR(Channel(pixel, 1), 77, 1);
  EXPECT_NEAR(Channel(pixel, 2), 153, 1);
}

TEST_F(GLRenderTest, TexturedViewWithoutAMapShowsTheNoUVTexelAtTheOrigin) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  auto* pixels = static_cast<unsigned char*>(QTV_Malloc(12));
  // Four texels in RGB order, told apart by their red alone, so the value read back says which
  // texel was sampled.
  const unsigned char colours[12] = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
  std::memcpy(pixels, colours, 12);
  QTV_GL_Texture picture(pixels, 2, 2, false);
  engine_->noUVMapTexture = &picture;
  GiveMaterial(AddObject("quad", Quad()), nullptr);
  QTV_ViewportRenderData data;
  GLView(data, 11);
  QTV_Renderer4 renderer;
  Clear();
  renderer.RenderViewport(&data);
  // The picture lives on this test's stack, so the engine's pointer to it is cleared before the
  // test returns.
  engine_->noUVMapTexture = nullptr;
  // Three columns across the quad show the same first texel, red 10 with full alpha. A quad with
  // varying coordinates would show 20, 30 or 40 somewhere.
  for (int x : {36, 48, 60}) EXPECT_EQ(gl.Pixel(x, 32), 0x0A0000FFu) << x;
  // Starts as true so that a query which wrote nothing would fail the check instead of passing it.
  GLboolean textured = GL_TRUE;
  glGetBooleanv(GL_TEXTURE_2D, &textured);
  EXPECT_FALSE(textured);
}

TEST_F(GLRenderTest, ChangedModeRedrawsEveryNodeInsteadOfItsList) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  AddObject("quad", Quad());
  QTV_ViewportRenderData data;
  GLView(data, 4);
  data.UseDisplayLists = true;
  QTV_Renderer4 renderer;
  renderer.RenderViewport(&data);
  ASSERT_FALSE(data.Nodes.empty());
  QTV_OctreeNode<int>* node = data.Nodes.front();
  ASSERT_NE(node->displayList, nullptr);
  EXPECT_TRUE(node->displayList->IsValid());
  // The generation number is the evidence here: it stays the same when a list is replayed and
  // changes when the list is recorded again.
  const int32_t recorded = node->displayList->generation;
  renderer.RenderViewport(&data);  // same mode: the list is called
  EXPECT_EQ(node->displayList->generation, recorded);
  // The recorded list holds the drawing of mode 4, so calling it in mode 5 would show the old
  // shading. The node must be recorded anew and end up with a valid list again.
  data.RenderMode = 5;
  renderer.RenderViewport(&data);
  EXPECT_TRUE(node->displayList->IsValid());
  EXPECT_NE(node->displayList->generation, recorded);
}

// A camera step replays the recorded lists: a map painted since they were
// recorded reaches its texture before they are replayed.
TEST_F(GLRenderTest, ReplayedTexturedListsShowTheMapPaintedSinceTheyWereRecorded) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  QTV_Object* quad = AddObject("quad", Quad());
  QTV_MaterialMapSource* map = SolidSource(4, 4, 200, 100, 50);
  GiveMaterial(quad, map);
  QTV_ViewportRenderData data;
  GLView(data, 11);
  data.UseDisplayLists = true;
  QTV_Renderer4 renderer;
  Clear();
  renderer.RenderViewport(&data);
  ASSERT_FALSE(data.Nodes.empty());
  QTV_OctreeNode<int>* node = data.Nodes.front();
  ASSERT_NE(node->displayList, nullptr);
  const int32_t recorded = node->displayList->generation;
  // The first picture shows the map's red of 200, so the later change can only come from the
  // paint.
  EXPECT_NEAR(Channel(gl.Pixel(48, 32), 0), 200, 2);

  // The paint: every texel green, the map marked changed.
  uint8_t* pixels = map->GetPixels();
  // The map is 4 x 4 with three bytes a texel, so 16 steps of 3 cover it all.
  for (int32_t i = 0; i < 16; ++i) pixels[i * 3] = 0, pixels[i * 3 + 1] = 180, pixels[i * 3 + 2] = 0;
  map->ResetTileGrid();
  Clear();
  renderer.RenderViewport(&data);
  // An unchanged generation together with a changed pixel means that the texture was updated
  // beneath the list. Recording again would also give the right colour, but at a cost the replay
  // is meant to avoid.
  EXPECT_EQ(node->displayList->generation, recorded) << "the list was replayed, not recorded again";
  const uint32_t painted = gl.Pixel(48, 32);
  EXPECT_NEAR(Channel(painted, 0), 0, 2);
  EXPECT_NEAR(Channel(painted, 1), 180, 2);
}

TEST_F(GLRenderTest, PolygonsOfAnyCornerCountAreFilled) {
  EXPECT_EQ(QTV_PolygonPrimitive(3), static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(QTV_PolygonPrimitive(4), static_cast<uint32_t>(GL_QUADS));
  EXPECT_EQ(QTV_PolygonPrimitive(5), static_cast<uint32_t>(GL_POLYGON));
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  // A triangle, a quad and a pentagon side by side in x 0..3.
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},                                        // triangle
                    {1.1f, 0, 0}, {1.9f, 0, 0}, {1.9f, 1, 0}, {1.1f, 1, 0},                 // quad
                    {2.2f, 0, 0}, {2.8f, 0, 0}, {3.0f, 0.6f, 0}, {2.5f, 1, 0}, {2.0f, 0.6f, 0}};  // pentagon
  // The shapes share no vertices, and their corner counts of 3, 4 and 5 call for the three
  // primitives checked above. All are drawn in one view, so a change of primitive between polygons
  // is exercised too.
  data.polygons = {{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10, 11}};
  AddObject("shapes", data);
  // The bounds are brought up to date after the object is added and before the view is set up and
  // drawn.
  manager_->CalculateBounds();
  QTV_ViewportRenderData view;
  ViewXY(view, QTV_ViewportRenderData::kOpenGLPath, 4, 64, 64, 1.6f, 1.5f, 0.5f);
  QTV_Renderer4 renderer;
  Clear();
  renderer.RenderViewport(&view);
  // Centres of the three shapes: (0.3, 0.3), (1.5, 0.5), (2.5, 0.5).
  const float centres[3][3] = {{0.3f, 0.3f, 0}, {1.5f, 0.5f, 0}, {2.5f, 0.5f, 0}};
  for (const auto& c : centres) {
    float screen[3];
    // The probe points go through the view's own matrix, so the pixels stay right if the view's
    // numbers are changed.
    QTV_ProjectToScreen(view.Camera.ViewProjectionMatrix, c, 64, 64, screen);
    EXPECT_NE(Rgb(gl.Pixel(static_cast<int>(screen[0]), static_cast<int>(screen[1]))), 0u) << c[0];
  }
}

TEST_F(GLRenderTest, BackgroundPlainBeyondEightCheckerOtherwise) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  for (int i = 0; i < 3; ++i) {
    // The plain background is (0.2, 0.4, 0.6), read back below as 51, 102 and 153. The checker
    // colours are pure white and black, so the two kinds of background cannot be confused.
    engine_->defaultBackgroundColours[0][i] = 0.2f * static_cast<float>(i + 1);
    engine_->backgroundColours[0][i] = 1.0f;
    engine_->backgroundColours[1][i] = 0.0f;
  }
  // Texel (0, 0) is colour 2, its neighbours colour 1.
  const uint8_t* checker = QTV_Renderer4::GetBackgroundChecker();
  // The checker has three bytes a texel and eight texels a row: byte 3 is the neighbour to the
  // right, and byte 8 * 3 the first texel of the next row.
  EXPECT_EQ(checker[0], 0);
  EXPECT_EQ(checker[3], 255);
  EXPECT_EQ(checker[8 * 3], 255);

  QTV_ViewportRenderData data;
  GLView(data, 4);
  data.ShowBackground = true;
  QTV_Renderer4 renderer;
  // k = zoom scale / scene size (2): 17 / 2 is plain, 16 / 2 the checker.
  data.Camera.ForceZoom(17.0f);
  renderer.RenderViewport(&data);
  float s[4], t[4];
  bool plain = false;
  renderer.GetBackgroundMapping(s, t, plain);
  EXPECT_TRUE(plain);
  const uint32_t pixel = gl.Pixel(5, 5);
  EXPECT_NEAR(Channel(pixel, 0), 51, 1);
  EXPECT_NEAR(Channel(pixel, 1), 102, 1);
  EXPECT_NEAR(Channel(pixel, 2), 153, 1);

  data.Camera.ForceZoom(16.0f);
  renderer.RenderViewport(&data);
  renderer.GetBackgroundMapping(s, t, plain);
  EXPECT_FALSE(plain);
  std::vector<unsigned char> rgba = gl.ReadRGBA(0, 0, 64, 64);
  int white = 0, black = 0;
  // Steps from one red byte to the next. Both colours must turn up, since a stretched or wrongly
  // mapped texture could show just one of them.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    white += rgba[i] == 255 ? 1 : 0;
    black += rgba[i] == 0 ? 1 : 0;
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 0);

  // Another viewport is current: the checker at 0.9.
  QTV_Viewport other;
  other.ViewportIndex = 3;
  data.Camera.ViewportIndex = 0;
  Viewports().current = &other;
  for (int i = 0; i < 3; ++i) engine_->backgroundColours[1][i] = 1.0f;  // both white: plain checker
  // Drops the texture made with the white and black colours, so the next draw builds it from the
  // new ones. With both squares white, the pixel read does not depend on where the squares fall:
  // 255 * 0.9 is 229.5.
  QTV_Renderer4::ReleaseBackgroundTexture();
  renderer.RenderViewport(&data);
  EXPECT_NEAR(Channel(gl.Pixel(20, 20), 0), 229, 1);
  // The other viewport is a local object, so the manager must not keep pointing at it.
  Viewports().current = nullptr;
}

// The software path's background comes from a capture of the GL quad. Each
// viewport draw resets the settings (the capture flag among them); a camera
// that only turned keeps the captured picture, a zoom that moves the checker
// takes it afresh.
TEST_F(GLRenderTest, SoftwareBackgroundCaptureIsKeptThroughATurnAndTakenAfreshAfterAZoom) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  AddObject("quad", Quad());
  QTV_ViewportRenderData data;
  ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, 64, 64, 16.0f, 0.0f, 0.0f);
  data.ShowBackground = true;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  ASSERT_TRUE(data.BackgroundCaptured);
  ASSERT_EQ(data.BackgroundPixels.GetWidth(), 64);
  // A mark in the capture, which a new capture would overwrite.
  uint8_t* background = data.BackgroundPixels.GetPixels();
  const uint8_t mark[3] = {1, 2, 3};
  std::memcpy(background, mark, 3);

  data.BackgroundCaptured = false;  // as every viewport draw's settings reset leaves it
  // A turn about the y axis by 0.035 radians, about two degrees. The zoom and the screen rectangle
  // stay as they were, so nothing that places the checker has changed.
  float turn[16], rotation[16];
  SetIdentityMatrix(turn);
  turn[0] = turn[10] = std::cos(0.035f);
  turn[2] = std::sin(0.035f);
  turn[8] = -turn[2];
  MultiplyMatrices(data.Camera.RotationMatrix, turn, rotation);
  data.Camera.SetRotationMatrix(rotation);
  RenderSoftware(renderer, data);
  EXPECT_TRUE(data.BackgroundCaptured);
  EXPECT_EQ(0, std::memcmp(data.BackgroundPixels.GetPixels(), mark, 3)) << "the capture was kept";
  // The mark must also reach the rendered picture, which shows that the kept capture is used as
  // the starting point and not merely left in its buffer.
  EXPECT_EQ(0, std::memcmp(Pixel(data, 0, 0), mark, 3)) << "the picture starts from the kept capture";

  data.BackgroundCaptured = false;
  // The view was set up with 16, so this zoom changes the mapping of the checker, and the mark has
  // to disappear with the old capture.
  data.Camera.ForceZoom(12.0f);
  RenderSoftware(renderer, data);
  EXPECT_NE(0, std::memcmp(data.BackgroundPixels.GetPixels(), mark, 3)) << "taken afresh";
}

// The software picture reaches the canvas pixel for pixel, over the part of
// the canvas that the viewport's rectangle covers (the texture it goes through
// follows a change of the rectangle's size).
TEST_F(GLRenderTest, PresentedSoftwarePictureIsTheRenderedPixelsExactly) {
  QTV_GLTestContext gl(96, 80);
  ASSERT_TRUE(gl.IsCurrent());
  ASSERT_TRUE(AddTexturedSpot());
  // The viewport rectangle counts rows from the top and GL counts them from the bottom, so the
  // canvas height is needed to convert one into the other.
  QTV_Renderer4::SetCanvasClientHeight(80);
  // The second size is smaller and odd in both directions, so a texture still laid out for 90 x 70
  // would show up as a shifted or stretched picture.
  for (const auto& [w, h] : {std::pair{90, 70}, std::pair{61, 47}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    QTV_ViewportRenderData data;
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, w, h, 1.2f, 0.0f, 0.3f);
    data.Camera.SetScreenRect(3, 5, w, h);
    data.UseLighting = true;
    data.ShowBackground = true;
    QTV_Renderer4 renderer;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderSoftware(renderer, data);
    // Read after the software render and before presenting, so the comparison below sees only what
    // PresentImage changed. Column 1 lies left of the rectangle, which starts at column 3.
    const uint32_t outside = gl.Pixel(1, 1);
    renderer.PresentImage();
    glFinish();
    const uint8_t* rendered = data.RenderedPixels.GetPixels();
    ASSERT_NE(rendered, nullptr);
    // The rectangle's rows from the canvas top: GL row 80 - 5 - h upward.
    const std::vector<unsigned char> shown = gl.ReadRGBA(3, 80 - 5 - h, w, h);
    int covered = 0;
    for (int32_t i = 0; i < w * h; ++i) {
      // Only the three colour bytes are compared. The picture's alpha marks the pixels covered by
      // geometry, and the next line counts those.
      ASSERT_EQ(0, std::memcmp(&shown[static_cast<size_t>(i) * 4], rendered + static_cast<size_t>(i) * 4, 3)) << i;
      covered += rendered[i * 4 + 3] ? 1 : 0;
    }
    // At least a twentieth of the picture must be geometry, over 315 pixels of the 90 x 70 one;
    // otherwise an empty scene would pass on its background alone.
    EXPECT_GT(covered, w * h / 20);
    // Outside the rectangle the canvas stays as it was.
    EXPECT_EQ(gl.Pixel(1, 1), outside);
  }
  QTV_Renderer4::SetCanvasClientHeight(0);
}

TEST_F(GLRenderTest, SoftwareBackgroundOfOddWidthIsNotSkewed) {
  QTV_GLTestContext gl(128, 64);
  ASSERT_TRUE(gl.IsCurrent());
  for (int i = 0; i < 3; ++i) engine_->defaultBackgroundColours[0][i] = 0.2f * static_cast<float>(i + 1);
  QTV_ViewportRenderData data;
  // A row of 101 RGB pixels is 303 bytes, which GL's default pack alignment of 4 would pad to 304.
  // Read that way, each row would slip by a further byte and the channels would change places.
  ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 1, 101, 20, 17.0f, 0.0f, 0.0f);
  data.ShowBackground = true;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  ASSERT_EQ(data.BackgroundPixels.GetWidth(), 101);
  const uint8_t* background = data.BackgroundPixels.GetPixels();
  for (int32_t i = 0; i < 101 * 20; ++i) {
    ASSERT_NEAR(background[i * 3], 51, 1) << i;
    ASSERT_NEAR(background[i * 3 + 1], 102, 1) << i;
    ASSERT_NEAR(background[i * 3 + 2], 153, 1) << i;
    // No geometry was added, so the coverage in alpha stays 0 over the background.
    ASSERT_EQ(Pixel(data, i % 101, i / 101)[3], 0);
  }
  // The alignment is GL state shared with other reads, so the capture must not leave its own
  // setting behind.
  GLint pack = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  EXPECT_EQ(pack, 4);  // put back
}

TEST_F(GLRenderTest, CaptureBeyondTheCanvasReadsOnlyItsPartOnTheCanvas) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  for (int i = 0; i < 3; ++i) engine_->defaultBackgroundColours[0][i] = 0.2f * static_cast<float>(i + 1);
  // The canvas is cleared to the same colour as the default background, so a pixel read from it
  // has green 102 either way, and 0 marks a pixel that was not read.
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  QTV_Renderer4::SetCanvasClientHeight(64);
  // A 40 x 30 rectangle 10 pixels left of the canvas and 5 above it.
  QTV_ViewportRenderData data;
  ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 1, 40, 30, 17.0f, 0.0f, 0.0f);
  data.Camera.SetScreenRect(-10, -5, 40, 30);
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  QTV_Renderer4::SetCanvasClientHeight(0);
  const uint8_t* background = data.BackgroundPixels.GetPixels();
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // The rectangle's bottom row is GL row 64 + 5 - 30 = 39. Capture row 24 is then row 63, the
      // last on the canvas, and rows 25 to 29 lie above it. The left 10 columns fall off the side.
      const bool onCanvas = x >= 10 && y < 25;  // rows bottom-up: the top 5 lie above the canvas
      ASSERT_EQ(background[(y * 40 + x) * 3 + 1], onCanvas ? 102 : 0) << x << "," << y;
    }
}

// A capture taken again into the buffer of an earlier one: every byte of it
// is the canvas pixel under it, or 0 where the rectangle lies off the canvas,
// whatever the buffer held before.
TEST_F(GLRenderTest, CaptureTakenAgainWritesEveryByteOfItsBuffer) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  // Neither checker colour is black, so a pixel of the canvas cannot pass for the 0 written off
  // it. The second differs in each channel, which makes a shift by single bytes visible.
  for (int i = 0; i < 3; ++i) {
    engine_->backgroundColours[0][i] = 0.9f;
    engine_->backgroundColours[1][i] = 0.1f * static_cast<float>(i + 1);
  }
  QTV_Renderer4::ReleaseBackgroundTexture();
  const struct {
    int32_t x, y;  // the rectangle's top left on the canvas (y downward)
    const char* where;
  } cases[] = {{0, 0, "the whole canvas"},  {-16, 0, "16 columns left of it"}, {0, -8, "8 rows above it"},
               {0, 8, "8 rows below it"},   {8, 0, "8 columns right of it"},  {-64, 0, "wholly left of it"},
               {-5, -7, "left and above"}};
  // The canvas's size known, or only its height (its right edge then found
  // by the read itself).
  for (const bool widthKnown : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.where) + (widthKnown ? "" : ", the canvas width not known"));
      if (widthKnown)
        QTV_Renderer4::SetCanvasClientSize(64, 64);
      else
        QTV_Renderer4::SetCanvasClientHeight(64);
      QTV_ViewportRenderData data;
      ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 1, 64, 64, 2.0f, 0.0f, 0.0f);
      data.Camera.SetScreenRect(c.x, c.y, 64, 64);
      data.ShowBackground = true;
      QTV_Renderer4 renderer;
      // The first render gives the buffer its size; the second, after the fill, is the one that is
      // checked.
      RenderSoftware(renderer, data);
      ASSERT_EQ(data.BackgroundPixels.GetWidth(), 64);
      ASSERT_EQ(data.BackgroundPixels.GetHeight(), 64);
      // Bytes no capture writes, then the capture taken afresh into them.
      std::memset(data.BackgroundPixels.GetPixels(), 0xAB, static_cast<size_t>(64) * 64 * 3);
      // The key must go as well as the flag. With a key that still matched, the capture would be
      // kept, as it is after a turn, and the fill would remain.
      data.BackgroundKeyValid = false;
      data.BackgroundCaptured = false;
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      RenderSoftware(renderer, data);
      ASSERT_TRUE(data.BackgroundCaptured);
      const std::vector<unsigned char> canvas = gl.ReadRGBA(0, 0, 64, 64);
      const uint8_t* background = data.BackgroundPixels.GetPixels();
      // Row 0 of the capture is the rectangle's bottom row, GL row 64 - y - 64.
      const int32_t bottom = 64 - c.y - 64;
      int32_t onCanvas = 0;
      for (int32_t row = 0; row < 64; ++row) {
        for (int32_t column = 0; column < 64; ++column) {
          const int32_t x = c.x + column, y = bottom + row;
          const uint8_t* got = background + (static_cast<size_t>(row) * 64 + column) * 3;
          const bool inside = x >= 0 && x < 64 && y >= 0 && y < 64;
          const uint8_t zero[3] = {0, 0, 0};
          // The canvas was read with four bytes a pixel and the capture holds three, so the two
          // offsets are worked out separately.
          const uint8_t* want = inside ? &canvas[(static_cast<size_t>(y) * 64 + x) * 4] : zero;
          onCanvas += inside ? 1 : 0;
          ASSERT_EQ(0, std::memcmp(got, want, 3)) << column << "," << row;
        }
      }
      // Guards the comparison itself: with no shift all 4096 pixels must count as inside, so the
      // loop cannot have compared only zeros.
      if (c.x == 0 && c.y == 0) {
        EXPECT_EQ(onCanvas, 64 * 64);
      }
    }
  }
  QTV_Renderer4::SetCanvasClientHeight(0);
}

// ---- Quick render ----

TEST(QuickRender, FansBucketsAndThresholds) {
  // A polygon is split into quads that share corner 0. An odd corner left over makes a triangle,
  // written as a quad with its last corner repeated: five corners give 0 1 2 3 and 0 3 4 4. Fewer
  // than three corners give nothing.
  const struct {
    int32_t corners;
    std::vector<std::vector<int32_t>> quads;
  } fans[] = {{2, {}},
              {3, {{0, 1, 2, 2}}},
              {4, {{0, 1, 2, 3}}},
              {5, {{0, 1, 2, 3}, {0, 3, 4, 4}}},
              {6, {{0, 1, 2, 3}, {0, 3, 4, 5}}}};
  for (const auto& fan : fans) {
    int32_t quads[8][4];
    const int32_t count = QuickRenderFan(fan.corners, quads, 8);
    ASSERT_EQ(count, static_cast<int32_t>(fan.quads.size())) << fan.corners;
    for (int32_t f = 0; f < count; ++f)
      EXPECT_EQ(std::vector<int32_t>(quads[f], quads[f] + 4), fan.quads[f]) << fan.corners;
  }
  EXPECT_EQ(QuickRenderBucket(1.0f), 0);
  // Values above 1 fall into the same bucket as 1, so an input slightly out of range cannot index
  // before the first bucket.
  EXPECT_EQ(QuickRenderBucket(2.0f), 0);
  EXPECT_EQ(QuickRenderBucket(-1.0f), 9999);
  EXPECT_EQ(QuickRenderBucket(0.0f), 5000);
  // The threshold is a squared length: four pixels over the longer side, here 1024. It is capped
  // at 0.04 squared, or 0.0016. For 50 x 40 the four pixels would give 0.08 squared, 0.0064, so
  // the cap applies.
  EXPECT_FLOAT_EQ(QuickRenderEdgeThreshold(1.0f, 1024, 600), (4.0f / 1024.0f) * (4.0f / 1024.0f));
  EXPECT_FLOAT_EQ(QuickRenderEdgeThreshold(0.0f, 1600, 1200), 0.0016f);
  EXPECT_FLOAT_EQ(QuickRenderEdgeThreshold(1.0f, 50, 40), 0.0016f);
  // The table is read as 256 rows of 256. Row 0 turns 200 into 0, while row 255 leaves 128 and 255
  // as they are.
  const uint8_t* specular = SpecularPowerTable();
  EXPECT_EQ(specular[0 * 256 + 200], 0);
  EXPECT_EQ(specular[255 * 256 + 255], 255);
  EXPECT_EQ(specular[255 * 256 + 128], 128);
}

class QuickRenderTest : public GLRenderTest {
 protected:
  // The frame's set-up as the renderer does it, for a grid in view.
  QTV_Mesh* PrepareGrid(QTV_Renderer4& renderer, QTV_ViewportRenderData& data, int side) {
    QTV_Object* grid = AddObject("grid", QuadGrid(side));
    manager_->CalculateBounds();
    ViewXY(data, QTV_ViewportRenderData::kOpenGLPath, 4, 64, 64, static_cast<float>(side) * 0.6f,
           static_cast<float>(side - 1) * 0.5f, static_cast<float>(side - 1) * 0.5f);
    renderer.RenderViewport(&data);  // attaches the data, leaves the camera's GL matrices
    // Wipes the ordinary render's picture, so any colour found afterwards comes from the quick
    // renderer.
    Clear();
    QTV_Mesh* mesh = grid->GetMesh();
    // The order matters: the shared data is prepared first, the mesh is begun, its polygons are
    // appended, and only then is the pass started over what was listed.
    PrepareQuickRenderData();
    BeginQuickRenderMesh(&renderer, mesh);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) QTV_AppendQuickRenderPolygon(p);
    StartQuickRenderPass(mesh);
    return mesh;
  }
};

TEST_F(QuickRenderTest, OneChunkShadesThenDraws) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  QTV_Renderer4 renderer;
  QTV_ViewportRenderData data;
  QTV_Mesh* mesh = PrepareGrid(renderer, data, 4);
  QuickRenderJob job{&renderer, mesh};
  // With a single chunk in the whole job, this one call has to do both the shading and the
  // drawing.
  TThreadCruncherChunk chunk{0, 1, 0, 1, &job};
  DrawOctreeNode_QuickRender_GL_ThreadFunc(&chunk);
  // The opaque count is back at zero once the shaded polygons have been drawn.
  EXPECT_EQ(QuickRenderOpaqueCount(0), 0);
  EXPECT_NE(Rgb(gl.Pixel(32, 32)), 0u);
}

TEST_F(QuickRenderTest, HeldF1InterruptsOnceAndAsksForARedraw) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  QTV_Renderer4 renderer;
  QTV_ViewportRenderData data;
  QTV_Mesh* mesh = PrepareGrid(renderer, data, 20);
  // The key is down before either chunk starts, so the interruption does not depend on timing.
  script_.SetKeyDown(QTV_Key::F1, true);
  QuickRenderJob job{&renderer, mesh};
  TThreadCruncherChunk draw{0, 1, 0, 2, &job}, shade{1, 2, 1, 2, &job};
  // The shading chunk starts once the drawing chunk has seen the key.
  std::thread worker([&] {
    while (!QuickRenderInputSeen()) std::this_thread::yield();
    DrawOctreeNode_QuickRender_GL_ThreadFunc(&shade);
  });
  // The drawing chunk stays on this thread because the GL context is current here; the worker only
  // shades.
  DrawOctreeNode_QuickRender_GL_ThreadFunc(&draw);
  // Joined before the flush and the checks, since the worker uses the job and the chunk on this
  // stack and may still be adding shaded polygons.
  worker.join();
  FlushQuickRenderTranslucency();
  EXPECT_TRUE(QuickRenderInterrupted());
  // The key stays down throughout, yet the warning must be logged once and not at each look at the
  // keyboard.
  EXPECT_EQ(std::count(log_.warnings.begin(), log_.warnings.end(), std::string("Render Interupted due to user input")),
            1);
  const std::vector<int32_t> events = PumpEvents({eEventAllViewportsChanged});
  EXPECT_NE(std::find(events.begin(), events.end(), eEventAllViewportsChanged), events.end());
  // An interrupted render still leaves a picture in the middle of the view.
  EXPECT_NE(Rgb(gl.Pixel(32, 32)), 0u);
}

TEST_F(QuickRenderTest, QuickRenderModeDrawsThroughTheRenderer) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent());
  AddObject("grid", QuadGrid(4));
  manager_->CalculateBounds();
  Viewports().specialMode = 3;
  QTV_ViewportRenderData data;
  ViewXY(data, QTV_ViewportRenderData::kOpenGLPath, 9, 64, 64, 2.4f, 1.5f, 1.5f);
  QTV_Renderer4 renderer;
  Clear();
  // Nothing is prepared by hand here: the viewport call has to do the set-up and run the chunks
  // that the cases above drive themselves.
  renderer.RenderViewport(&data);
  EXPECT_NE(Rgb(gl.Pixel(32, 32)), 0u);
  Viewports().specialMode = 0;
  // The quick render buffers are shared outside the renderer object, so its destructor is not
  // relied on to free them.
  ReleaseQuickRenderData();
}

}  // namespace
