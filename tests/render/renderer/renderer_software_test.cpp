/*
 * Small scenes are drawn by QTV_Renderer4 on its software path, and the finished buffers are
 * compared with exact values or with an earlier render of the same view. A fixture adds the
 * objects and sets the view, a render fills the QTV_ViewportRenderData, and the test then reads
 * colour, depth and light out of it. Copies are taken before a second render, because the same
 * data object is drawn into again. Subclasses of the renderer hook the end of a render to see
 * which thread it ran on and whether waiting there returns. Further fixtures swap in placeholder
 * pictures, a settable selection count or the real viewport manager before the scene is used.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "render/renderer/renderer_scene.h"
#include "renderer/QTV_RendererShared.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

class SoftwareRenderTest : public RendererScene {
 protected:
  // The unit quad with a solid (200, 100, 50) map over the right half of a
  // 64 x 64 view, textured software render.
  void SetUpQuadView(QTV_ViewportRenderData& data) {
    QTV_Object* quad = AddObject("quad", Quad());
    // The texels are all alike, so the expected pixel does not depend on which texel a pixel falls
    // on. The scene keeps the source in its list and deletes it at tear-down.
    GiveMaterial(quad, SolidSource(4, 4, 200, 100, 50));
    QuadView(data, 11);
  }
};

// Marks every node of the object's octree unchanged.
void ClearChangeBits(QTV_OctreeNode<int>* node) {
  // A null child slot ends the recursion here, so the loop below can pass children on unchecked.
  if (!node) return;
  // The mask takes away the changed bit alone; the node's other flags stay as they are.
  node->flags &= ~QTV_Renderer4::kChangedBit;
  for (QTV_OctreeNode<int>* child : node->children) ClearChangeBits(child);
}

// Checks the whole 64 x 64 picture pixel by pixel: the right half must hold the map's colour, full
// alpha and the plane's depth, the left half the background with alpha and depth zero.
TEST_F(SoftwareRenderTest, TexturedQuadCoversHalfWithItsMapAndDepth) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  data.ShowBackground = true;
  data.KeepUnlitAndShade = true;
  data.SplitOutput = true;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  ASSERT_EQ(data.RenderedPixels.GetWidth(), 64);
  ASSERT_EQ(data.DepthBuffer.width, 64);
  const float* m = data.Camera.ViewProjectionMatrix;
  // The third row of the column-major matrix applied to the quad's centre (0.5, 0.5, 0). The m[10]
  // term drops out because the quad lies at z = 0, and there is no division by w, so this holds
  // for a projection that leaves w at 1.
  const float z = m[2] * 0.5f + m[6] * 0.5f + m[14];
  // Depth runs backwards: z = -1 gives 1 and z = 1 gives 0, the value the uncovered half keeps. A
  // larger stored depth is therefore nearer.
  const float expectedDepth = (1.0f - z) / 2.0f;
  const uint8_t* background = data.BackgroundPixels.GetPixels();
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint8_t* p = Pixel(data, x, y);
      const float depth = data.DepthBuffer.GetDataFloat()[y * 64 + x];
      // The quad's left edge falls on column 32, so columns 32 to 63 are covered and 0 to 31 are
      // not.
      if (x >= 32) {
        ASSERT_EQ(p[0], 200) << x << "," << y;
        ASSERT_EQ(p[1], 100);
        ASSERT_EQ(p[2], 50);
        ASSERT_EQ(p[3], 255);
        ASSERT_NEAR(depth, expectedDepth, 1e-5f);
        ASSERT_EQ(data.RenderedAlphaPixels.GetPixels()[y * 64 + x], 255);
      } else {
        // The background has three bytes a pixel and the rendered image four, hence the separate
        // offset and a comparison of three bytes.
        ASSERT_EQ(0, memcmp(p, background + (y * 64 + x) * 3, 3)) << x << "," << y;
        // The background colour is copied in, but alpha stays 0, which is how covered pixels can
        // be told from background ones.
        ASSERT_EQ(p[3], 0);
        ASSERT_EQ(depth, 0.0f);
      }
    }
  EXPECT_FALSE(data.RenderInProgress);
  // A completed render records its path and mode here; the cancel test below relies on these
  // values not appearing.
  EXPECT_EQ(data.PreviousRenderPath, 0);
  EXPECT_EQ(data.PreviousRenderMode, 11);
}

TEST_F(SoftwareRenderTest, ThreadCountsGiveIdenticalImages) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  QTV_Renderer4 renderer;
  data.ThreadCount = 1;
  RenderSoftware(renderer, data);
  // A copy is needed, since the second render draws into the same data object.
  const std::vector<uint8_t> single = Image(data);
  data.ThreadCount = 8;
  RenderSoftware(renderer, data);
  EXPECT_EQ(single, Image(data));
}

TEST_F(SoftwareRenderTest, SpotTexturedIsTheSameForAnyThreadCount) {
  ASSERT_TRUE(AddTexturedSpot());
  QTV_ViewportRenderData data;
  ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, 160, 120, 1.2f, 0.0f, 0.3f);
  // Lighting is on, so the comparison takes in shaded values as well as texture lookups.
  data.UseLighting = true;
  QTV_Renderer4 renderer;
  std::vector<uint8_t> images[2];
  const int32_t counts[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    data.ThreadCount = counts[i];
    RenderSoftware(renderer, data);
    images[i] = Image(data);
  }
  EXPECT_EQ(images[0], images[1]);
  int32_t covered = 0;
  // Alpha is the fourth byte of a pixel, so the walk starts at 3 and steps by 4.
  for (size_t i = 3; i < images[0].size(); i += 4) covered += images[0][i] ? 1 : 0;
  // Two blank pictures would also be equal; at least 1921 of the 19200 pixels must be covered for
  // the comparison to mean something.
  EXPECT_GT(covered, 160 * 120 / 10);
}

// Thirty-six overlapping squares in one plane, each in a colour of its own
// (one texel of a 6 x 6 map), spread over several nodes: every covered pixel
// is a tie of equal depths between nodes that the node threads draw at once. The
// picture, the depth and the light map are those of one thread every time.
TEST_F(SoftwareRenderTest, CoplanarNodesOverlappingEverywhereDrawAsOneThreadDoes) {
  constexpr int kSide = 6;
  MeshData squares;
  for (int k = 0; k < kSide * kSide; ++k) {
    // Centres lie 0.8 / 5 = 0.16 apart while a square is 0.9 wide, so neighbours overlap heavily.
    // For k = 7, column 1 and row 1, the centre is (-0.24, 0.26).
    const float cx = -0.4f + 0.8f * static_cast<float>(k % kSide) / (kSide - 1);
    // The row is k / kSide in integers, before the cast; a float division here would slant the
    // rows.
    const float cy = 0.1f + 0.8f * static_cast<float>(k / kSide) / (kSide - 1);
    const int first = static_cast<int>(squares.positions.size());
    for (const auto& corner : {std::array<float, 2>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      squares.positions.push_back({cx + 0.45f * corner[0], cy + 0.45f * corner[1], 0.0f});
    // One UV for the whole square, at the centre of its texel: k = 7 gives 1.5 / 6 = 0.25 both
    // ways. All four corners refer to it, so the square has a single colour.
    squares.uvs.push_back({(static_cast<float>(k % kSide) + 0.5f) / kSide, (static_cast<float>(k / kSide) + 0.5f) / kSide});
    squares.polygons.push_back({first, first + 1, first + 2, first + 3});
    squares.polygonUVs.push_back({k, k, k, k});
  }
  QTV_Object* object = AddObject("squares", squares);
  QTV_MaterialMapSource* map = SolidSource(kSide, kSide, 0, 0, 0);
  for (int k = 0; k < kSide * kSide; ++k) {
    uint8_t* texel = map->GetPixels() + k * 3;
    // The steps keep each channel within a byte: k = 35 gives (215, 40, 245). Red rises by 5 for
    // each square, so no two squares share a colour and a tie settled differently shows up.
    texel[0] = static_cast<uint8_t>(40 + 5 * k), texel[1] = static_cast<uint8_t>(250 - 6 * k), texel[2] = static_cast<uint8_t>(k * 7);
  }
  GiveMaterial(object, map);
  manager_->CalculateBounds();
  QTV_ViewportRenderData data;
  ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, 160, 160, 0.5f, 0.0f, 0.5f);
  data.UseLighting = true;
  data.KeepUnlitAndShade = true;
  QTV_Renderer4 renderer;
  data.ThreadCount = 1;
  RenderSoftware(renderer, data);
  // With fewer nodes there would be little for the node threads to contend over, and the
  // comparison would prove nothing about ties.
  ASSERT_GE(data.Nodes.size(), 4u);
  const std::vector<uint8_t> single = Image(data);
  // Depth and light are copied as well as colour, because a tie could leave the right colour
  // beside another square's light.
  const std::vector<float> singleDepth(data.DepthBuffer.GetDataFloat(), data.DepthBuffer.GetDataFloat() + 160 * 160);
  const uint8_t* shade = data.RenderedShadePixels.GetPixels();
  const std::vector<uint8_t> singleShade(shade, shade + 160 * 160);
  for (int round = 0; round < 12; ++round) {
    // Runs through 2 to 8 threads, then 2 to 6 again; the repeats give different thread timings a
    // chance to show.
    data.ThreadCount = 2 + round % 7;
    RenderSoftware(renderer, data);
    const std::vector<uint8_t> image = Image(data);
    int32_t differing = 0;
    // Counts whole pixels rather than stopping at the first, so a failure tells how widespread the
    // difference is.
    for (size_t i = 0; i < image.size(); i += 4) differing += std::memcmp(&image[i], &single[i], 4) != 0 ? 1 : 0;
    ASSERT_EQ(differing, 0) << "pixels differing on " << data.ThreadCount << " threads, round " << round;
    // Bytes are compared, not values within a tolerance: the depths must be bit for bit those of
    // one thread.
    ASSERT_EQ(0, std::memcmp(singleDepth.data(), data.DepthBuffer.GetDataFloat(), singleDepth.size() * sizeof(float)));
    ASSERT_EQ(0, std::memcmp(singleShade.data(), data.RenderedShadePixels.GetPixels(), singleShade.size()));
  }
}

TEST_F(SoftwareRenderTest, FreshSettingsAndModesWithoutSoftwareDrawing) {
  QTV_ViewportRenderData fresh;
  EXPECT_EQ(fresh.ThreadCount, QTV_OS::GetProcessorCount());
  EXPECT_EQ(fresh.RenderPath, 1);
  EXPECT_EQ(fresh.RenderMode, 4);
  EXPECT_TRUE(fresh.UseDisplayLists);
  EXPECT_FALSE(fresh.ShowBackground);
  EXPECT_FALSE(fresh.UseLighting);
  QTV_Renderer4 idle;
  EXPECT_FALSE(idle.IsRenderInProgress());

  // The hot selection on the software path: the background only.
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  data.ShowBackground = true;
  // Replaces the textured mode that the quad view set, so the quad is in the scene yet must leave
  // no pixel.
  data.RenderMode = 6;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  const uint8_t* background = data.BackgroundPixels.GetPixels();
  for (int32_t i = 0; i < 64 * 64; ++i) {
    ASSERT_EQ(0, memcmp(data.RenderedPixels.GetPixels() + i * 4, background + i * 3, 3)) << i;
    ASSERT_EQ(data.RenderedPixels.GetPixels()[i * 4 + 3], 0) << i;
  }
}

TEST_F(SoftwareRenderTest, ChangedNodesOnlyWithoutChangesLeavesImageAndDepth) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  // The nodes are taken from the data after a first render. Their whole trees are cleared, since a
  // mark left on a child could count as a change.
  for (QTV_OctreeNode<int>* node : data.Nodes) ClearChangeBits(node);
  // Marks in both buffers that a redraw would overwrite.
  std::memset(data.RenderedPixels.GetPixels(), 7, data.RenderedPixels.GetByteCount());
  // Pixel (40, 40) is index 2600 and lies inside the quad, so a redraw would replace this value
  // with the plane's depth.
  data.DepthBuffer.GetDataFloat()[40 * 64 + 40] = 0.25f;
  data.Flags = QTV_ViewportRenderData::kChangedNodesOnly;
  RenderSoftware(renderer, data);
  for (size_t i = 0; i < data.RenderedPixels.GetByteCount(); ++i) ASSERT_EQ(data.RenderedPixels.GetPixels()[i], 7);
  EXPECT_EQ(data.DepthBuffer.GetDataFloat()[40 * 64 + 40], 0.25f);

  // A changed node is drawn again (and its mark cleared when asked).
  for (QTV_OctreeNode<int>* node : data.Nodes) node->flags |= QTV_Renderer4::kChangedBit;
  data.Flags = QTV_ViewportRenderData::kChangedNodesOnly | QTV_ViewportRenderData::kClearChangeMarks;
  RenderSoftware(renderer, data);
  // The buffer was filled with 7, so 200 here can come only from the node being drawn again.
  EXPECT_EQ(Pixel(data, 40, 40)[0], 200);
  for (QTV_OctreeNode<int>* node : data.Nodes) EXPECT_FALSE(node->flags & QTV_Renderer4::kChangedBit);
}

TEST_F(SoftwareRenderTest, OverlaysAndEmptyViewsDrawSafely) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  data.WireFrameOverlay = true;
  data.VertexOverlay = true;
  data.KeepUnlitAndShade = true;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  // The quad's left edge (x = 32) in the wireframe colour, opaque, over the surface.
  const uint8_t* edge = Pixel(data, 32, 30);
  EXPECT_EQ(edge[3], 255);
  EXPECT_EQ(edge[0], 0);
  // A pixel well inside the quad keeps the map's red, so the overlay marks the edges without
  // filling the face.
  EXPECT_EQ(Pixel(data, 48, 30)[0], 200);

  // A view without area renders nothing and still finishes.
  data.Camera.SetScreenRect(0, 0, 0, 0);
  // The same data and renderer go from a 64-pixel-wide view to an empty one, so the width of 0
  // below also shows that the old image size is not kept.
  RenderSoftware(renderer, data);
  EXPECT_FALSE(data.RenderInProgress);
  EXPECT_EQ(data.RenderedPixels.GetWidth(), 0);
}

// Records that its end-of-render ran and that waiting there returned.
class WaitingRenderer : public QTV_Renderer4 {
 public:
  // The flag is set after the wait returns and before the base class ends the render. If waiting
  // on the render thread blocked, the thread would wait for itself and the flag would stay false.
  void OnRenderFinished() override {
    WaitForRenderThread();  // on the render thread itself: returns at once
    finished = true;
    QTV_Renderer4::OnRenderFinished();
  }
  // Atomic because the render's thread sets it and the test's thread reads it.
  std::atomic<bool> finished{false};
};

// Holds a render in mid-draw, cancels it and lets it go. The end-of-render hook still runs, but
// the mode and path are not recorded as those of a completed render.
TEST_F(SoftwareRenderTest, CancelEndsPromptlyWithoutFinishing) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  data.ThreadCount = 4;
  WaitingRenderer renderer;
  // Every texel lock held: the node threads stop at their first pixel.
  QTV_TexelLock* locks = renderer.GetTexelLocks();
  // Taken before the render starts; otherwise it could be over before the in-progress check and
  // the cancel request.
  for (int32_t i = 0; i < kTexelLockCount; ++i) locks[i] = 1;
  renderer.RenderViewport(&data);
  EXPECT_TRUE(renderer.IsRenderInProgress());
  // Set while the locks are still held, so the node threads find the request once they can move
  // on. Releasing first would let the render complete.
  data.CancelRequested = true;
  for (int32_t i = 0; i < kTexelLockCount; ++i) locks[i] = 0;
  const auto start = std::chrono::steady_clock::now();
  renderer.WaitForRenderThread();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(renderer.finished);
  EXPECT_FALSE(data.RenderInProgress);
  // A completed render of this view would leave 11 here and 0 as the path.
  EXPECT_EQ(data.PreviousRenderMode, 4);
  EXPECT_EQ(data.PreviousRenderPath, 1);
}

TEST_F(SoftwareRenderTest, WaitForRenderThreadOnTheRenderThreadReturns) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  WaitingRenderer renderer;
  RenderSoftware(renderer, data);
  EXPECT_TRUE(renderer.finished);
  // Unlike the cancelled render, this one ran to its end, so its mode is recorded.
  EXPECT_EQ(data.PreviousRenderMode, 11);
}

// Records the thread each render ended on.
class ThreadRecordingRenderer : public QTV_Renderer4 {
 public:
  // The inner block releases the mutex before the base class ends the render, so that call runs
  // without it held. The id goes in first, so it is there once the render counts as ended.
  void OnRenderFinished() override {
    {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(QTV_CurrentThreadId());
    }
    QTV_Renderer4::OnRenderFinished();
  }
  std::size_t ThreadCount() {
    std::lock_guard<std::mutex> hold(lock);
    return threads.size();
  }
  std::mutex lock;
  // A set, so a thread that ends several renders is counted once.
  std::set<uint32_t> threads;
};

// Renders one after another, each waited for as a viewport's draw waits for
// it, run on the caller or on the kept render threads: no thread is started
// for each of them, and every one draws the whole picture.
TEST_F(SoftwareRenderTest, RendersWaitedForRunOnKeptThreads) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  ThreadRecordingRenderer renderer;
  constexpr int kRenders = 24;
  for (int i = 0; i < kRenders; ++i) {
    // There is no buffer before the first render, hence the null test. Later rounds wipe the 64 x
    // 64 x 4 bytes, so a render that drew nothing could not pass on the last picture.
    if (uint8_t* pixels = data.RenderedPixels.GetPixels()) std::memset(pixels, 0, 64 * 64 * 4);
    RenderSoftware(renderer, data);
    ASSERT_FALSE(data.RenderInProgress) << i;
    EXPECT_EQ(Pixel(data, 48, 32)[0], 200) << i;
    EXPECT_EQ(Pixel(data, 48, 32)[2], 50) << i;
  }
  // A thread started for each render could bring up to 24 ids; a small kept set stays within four.
  EXPECT_LE(renderer.ThreadCount(), 4u) << "threads the renders ended on";
}

// A render handed over and not waited for ends on its own, on a render
// thread; so do renders of several renderers at a time.
TEST_F(SoftwareRenderTest, RendersNotWaitedForEndOnTheirOwn) {
  constexpr int kRenderers = 3;
  std::array<QTV_ViewportRenderData, kRenderers> data;
  // Declared after the data, so the renderers are destroyed first and the data they draw into
  // outlives them.
  std::array<ThreadRecordingRenderer, kRenderers> renderers;
  // Adds the quad once to the scene that all three renderers share; the loop then sets a view on
  // each data object without adding more objects.
  SetUpQuadView(data[0]);
  for (int k = 0; k < kRenderers; ++k) {
    QuadView(data[k], 11);
    renderers[k].RenderViewport(&data[k]);
  }
  const auto start = std::chrono::steady_clock::now();
  auto ended = [&] {
    for (int k = 0; k < kRenderers; ++k)
      if (data[k].RenderInProgress) return false;
    return true;
  };
  // Polls instead of calling the renderer's wait, which may run the render on the caller. The
  // 60-second limit turns a render that never ends into a failed assertion below.
  while (!ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(ended());
  for (int k = 0; k < kRenderers; ++k) {
    EXPECT_EQ(Pixel(data[k], 48, 32)[0], 200) << k;
    std::lock_guard<std::mutex> hold(renderers[k].lock);
    // The test's own thread must not be among those recorded: nobody waited, so the render had to
    // end elsewhere.
    EXPECT_EQ(renderers[k].threads.count(QTV_CurrentThreadId()), 0u) << k;
  }
}

class PlaceholderTest : public SoftwareRenderTest {
 protected:
  void SetUp() override {
    SoftwareRenderTest::SetUp();
    // A 2 x 2 picture of four colours, to see it tiled at one texel per pixel.
    auto* pixels = static_cast<unsigned char*>(QTV_Malloc(12));
    // Three bytes a texel, told apart by red alone: 10 and 20 in the first row, 30 and 40 in the
    // second.
    const unsigned char colours[12] = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
    std::memcpy(pixels, colours, 12);
    picture_ = new QTV_GL_Texture(pixels, 2, 2, false);
    // One picture fills both slots, so the same tile check serves a missing map and missing UVs.
    engine_->noMapAppliedTexture = picture_;
    engine_->noUVMapTexture = picture_;
  }
  void TearDown() override {
    // The engine's two pointers are cleared before the picture is deleted, so neither is left
    // dangling while the base fixture tears down. The picture is deleted once, though two slots
    // pointed to it.
    engine_->noMapAppliedTexture = nullptr;
    engine_->noUVMapTexture = nullptr;
    delete picture_;
    SoftwareRenderTest::TearDown();
  }
  // A textured render of the quad view with placeholders shown: the picture
  // tiled over the quad at one texel per pixel.
  void RenderExpectingTiles(QTV_Renderer4& renderer, QTV_ViewportRenderData& data) {
    // The caller must have added its object already; this sets the view and draws, nothing more.
    QuadView(data, 11);
    data.UsePlaceholderTextures = true;
    RenderSoftware(renderer, data);
    // The window stays clear of the quad's border pixels. Red follows the parity of the pixel:
    // (35, 2) gives 10 + 10 * 1 = 20 and (34, 3) gives 10 + 10 * 2 = 30.
    for (int32_t y = 2; y < 60; ++y)
      for (int32_t x = 34; x < 62; ++x) ASSERT_EQ(Pixel(data, x, y)[0], 10 + 10 * ((x & 1) + 2 * (y & 1))) << x << "," << y;
  }
  QTV_GL_Texture* picture_ = nullptr;
};

TEST_F(PlaceholderTest, NoMapShowsThePlaceholderOrGreyBlue) {
  QTV_Object* quad = AddObject("quad", Quad());
  GiveMaterial(quad, nullptr);
  QTV_ViewportRenderData data;
  QTV_Renderer4 renderer;
  RenderExpectingTiles(renderer, data);

  // The same view drawn again without placeholders falls back to a fixed colour, so the tiles of
  // the first render must be fully replaced.
  data.UsePlaceholderTextures = false;
  RenderSoftware(renderer, data);
  const uint8_t* p = Pixel(data, 40, 40);
  EXPECT_EQ(p[0], 190);
  EXPECT_EQ(p[1], 190);
  EXPECT_EQ(p[2], 243);
}

TEST_F(PlaceholderTest, MeshWithoutUVsShowsTheNoUVPicture) {
  MeshData plain = Quad();
  // Both the UV list and the polygons' indices into it go; indices left behind would refer to
  // entries that no longer exist.
  plain.uvs.clear();
  plain.polygonUVs.clear();
  AddObject("plain", plain);
  QTV_ViewportRenderData data;
  QTV_Renderer4 renderer;
  RenderExpectingTiles(renderer, data);
}

// The quad as two triangles (the textured view's direct route), each with a
// map or without one: a triangle without a map shows the placeholder tiled
// at one texel per pixel, whichever material the triangle before it took,
// and one with a map its colour.
TEST_F(PlaceholderTest, TrianglesWithoutAMapShowThePlaceholderAfterAnyMaterial) {
  struct Case {
    bool mapped[2];  // each triangle's material has a map
  };
  const Case cases[] = {{{false, false}}, {{true, false}}, {{false, true}}};
  for (const Case& c : cases) {
    const std::string where = std::string(c.mapped[0] ? "mapped" : "no map") + ", " + (c.mapped[1] ? "mapped" : "no map");
    MeshData split = Quad();
    // Copied, because the next two lines overwrite the lists these come from.
    const std::vector<int> corners = split.polygons[0], uvs = split.polygonUVs[0];
    // Cut along the diagonal from corner 0 to corner 2; the UVs are cut the same way, so each
    // corner keeps its own.
    split.polygons = {{corners[0], corners[1], corners[2]}, {corners[0], corners[2], corners[3]}};
    split.polygonUVs = {{uvs[0], uvs[1], uvs[2]}, {uvs[0], uvs[2], uvs[3]}};
    QTV_Object* quad = AddObject("quad", split);
    QTV_Mesh* mesh = quad->GetMesh();
    GiveMaterial(quad, SolidSource(4, 4, 200, 100, 50));
    // A new material is appended at the end, so its index has to be read before the next one is
    // added.
    const int32_t withMap = mesh->GetMaterialCount() - 1;
    GiveMaterial(quad, nullptr);
    const int32_t withoutMap = mesh->GetMaterialCount() - 1;
    // Done after both materials exist, since each GiveMaterial call assigns its own material to
    // all polygons.
    for (int32_t p = 0; p < 2; ++p) mesh->SetPolygonMaterial(p, c.mapped[p] ? withMap : withoutMap);
    manager_->CalculateBounds();
    QTV_ViewportRenderData data;
    QTV_Renderer4 renderer;
    QuadView(data, 11);
    data.UsePlaceholderTextures = true;
    RenderSoftware(renderer, data);
    int32_t tiles = 0, solid = 0, other = 0;
    for (int32_t y = 2; y < 60; ++y)
      for (int32_t x = 34; x < 62; ++x) {
        const int32_t red = Pixel(data, x, y)[0];
        // The tile reds run from 10 to 40 and the map's red is 200, so a pixel cannot fit both
        // classes.
        if (red == 10 + 10 * ((x & 1) + 2 * (y & 1)))
          ++tiles;
        else if (red == 200)
          ++solid;
        else
          ++other;
      }
    EXPECT_EQ(other, 0) << where;
    // The window holds 58 x 28 = 1624 pixels; 300 asks for a clear share without depending on
    // where the diagonal runs.
    EXPECT_GT(tiles, 300) << where;
    if (c.mapped[0] || c.mapped[1]) {
      EXPECT_GT(solid, 300) << where;
    } else {
      EXPECT_EQ(solid, 0) << where;
    }
    // The next case adds its own quad at the same place, so this one has to be gone first.
    manager_->RemoveAllObjects();
  }
}

class MarkingTest : public SoftwareRenderTest {
 protected:
  // The counting manager goes in after the base registration, so that its factory takes the place
  // of the one set there. Its count starts at 1, so there is a selection without the tests setting
  // one.
  void RegisterManagers() override {
    SoftwareRenderTest::RegisterManagers();
    RegisterCountingSelection();
  }
};

TEST_F(MarkingTest, UnselectedPolygonWithoutLightingHasLightSevenTenths) {
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  data.KeepUnlitAndShade = true;
  engine_->SetSelectionMode(1);
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  // min(1, 0.5 + 0.2) = 0.7: the light byte trunc(0.7 * 255 * 1.0001).
  EXPECT_EQ(data.RenderedShadePixels.GetPixels()[40 * 64 + 40], 178);
  // Integer arithmetic: 200 * 178 / 255 = 139. The unlit buffer checked next still holds the full
  // 200.
  EXPECT_EQ(Pixel(data, 40, 40)[0], 200 * 178 / 255);
  EXPECT_EQ(data.UnlitRenderedPixels.GetPixels()[(40 * 64 + 40) * 3], 200);
}

TEST_F(MarkingTest, MirroredPolygonIsDarkenedFurther) {
  MeshData two = Quad();
  // The partner lies at x = 5 to 6, outside the view, so the pixel read below belongs to the first
  // quad.
  two.positions.insert(two.positions.end(), {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}});
  two.polygons.push_back({4, 5, 6, 7});
  two.polygonUVs.push_back({0, 1, 2, 3});
  QTV_Object* object = AddObject("two", two);
  GiveMaterial(object, SolidSource(4, 4, 200, 100, 50));
  QTV_Mesh* mesh = object->GetMesh();
  // The pairing is entered in both directions, so each polygon finds the other as its partner.
  mesh->GetSymmetryContainer().SetPartnerPolygon(0, 1);
  mesh->GetSymmetryContainer().SetPartnerPolygon(1, 0);
  mesh->GetSymmetryContainer().SetSymmetryMode(false, false);
  Symmetry().symmetricMesh = mesh;
  engine_->SetSelectionMode(1);
  QTV_ViewportRenderData data;
  QuadView(data, 11);
  data.KeepUnlitAndShade = true;
  QTV_Renderer4 renderer;
  // The light of 0.6 becomes trunc(0.6 * 255 * 1.0001) = 153, against 178 for an unselected
  // polygon without a mirror partner.
  RenderSoftware(renderer, data);
  // min(1, 0.5 * 0.8 + 0.2) = 0.6.
  EXPECT_EQ(data.RenderedShadePixels.GetPixels()[40 * 64 + 40], 153);
  // The mesh belongs to this test's scene, so the symmetry manager's pointer is cleared before the
  // scene is torn down.
  Symmetry().symmetricMesh = nullptr;
}

}  // namespace

namespace {

// The renderer with the real viewport manager beside it.
class ViewportManagerRenderTest : public SoftwareRenderTest {
 protected:
  void RegisterManagers() override {
    SoftwareRenderTest::RegisterManagers();
    RegisterCountingSelection();
    QTV_RegisterViewportManager();
  }
};

TEST_F(ViewportManagerRenderTest, SceneBoxComesFromTheViewportManager) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  ASSERT_NE(viewports, nullptr);
  QTV_ViewportRenderData data;
  SetUpQuadView(data);
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  float minimum[3], maximum[3];
  viewports->GetSceneBounds(minimum, maximum);
  for (int k = 0; k < 3; ++k) {
    // Compared exactly: the render must take over the manager's box as it is, not work out a close
    // one.
    EXPECT_EQ(data.SceneBoundsMin[k], minimum[k]) << k;
    EXPECT_EQ(data.SceneBoundsMax[k], maximum[k]) << k;
  }
  // The quad's own box, not the -1..1 of an empty scene.
  EXPECT_EQ(maximum[0], 1.0f);
  // An empty scene also has a maximum of 1, so it is this minimum of 0 that tells the quad's box
  // apart.
  EXPECT_EQ(minimum[0], 0.0f);
}

}  // namespace

namespace {

TEST_F(ViewportManagerRenderTest, TemporaryHotSelectionSwitchesTheSelectionMarkingOn) {
  QTV_Object* quad = AddObject("quad", Quad());
  // With no vertex selected the count gives no reason to mark, so a change below comes from the
  // temporary display alone.
  Selection().selected = 0;
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  EXPECT_FALSE(QTV_SelectionMarking(quad->GetMesh(), true).Active());
  viewports->ShowSelectionTemporarily();
  // A new marking object is built for each check, so each one sees the viewport manager's state at
  // that moment.
  EXPECT_TRUE(QTV_SelectionMarking(quad->GetMesh(), true).Active());
  EXPECT_FALSE(QTV_SelectionMarking(quad->GetMesh(), false).Active()) << "an unmarked draw stays unmarked";
  viewports->EndTemporaryHotSelection();
  EXPECT_FALSE(QTV_SelectionMarking(quad->GetMesh(), true).Active());
}

}  // namespace
