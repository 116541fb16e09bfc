// A software render that keeps its picture redraws, after mesh vertices
// moved, only where the polygons they change were and are: its buffers
// (colour, depth, unlit colour, light) stay exactly those of a full render
// of the moved mesh, and it redraws less than the whole view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/QTV_Math.h"
#include "mesh/QTV_Mesh.h"
#include "qtv_gl_test_context.h"
#include "render/renderer/renderer_scene.h"
#include "renderer/QTV_RendererShared.h"

namespace {

// A gently waved grid of side x side quads over -1..1 with texture vertices.
MeshData WavedGrid(int side) {
  MeshData out;
  const int row = side + 1;
  for (int y = 0; y < row; ++y)
    for (int x = 0; x < row; ++x) {
      const float u = static_cast<float>(x) / side, v = static_cast<float>(y) / side;
      const float px = u * 2.0f - 1.0f, py = v * 2.0f - 1.0f;
      out.positions.push_back({px, py, 0.1f * std::cos(3.0f * px) * std::cos(2.0f * py)});
      out.uvs.push_back({u, v});
    }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int a = y * row + x;
      out.polygons.push_back({a, a + 1, a + row + 1, a + row});
      out.polygonUVs.push_back({a, a + 1, a + row + 1, a + row});
    }
  return out;
}

struct PartialCase {
  const char* name;
  const char* model;  // under tests/data; null: the grid
  int32_t mode;       // 11 textured, 4 shaded
  int32_t threads;
  bool nearEdge;      // the view's right edge runs through the moved patch
};

const PartialCase kCases[] = {
    {"spot textured", "models/spot/spot_triangulated.obj", 11, 8, false},
    {"spot shaded", "models/spot/spot_triangulated.obj", 4, 8, false},
    {"spot textured one thread", "models/spot/spot_triangulated.obj", 11, 1, false},
    {"spot textured at the edge", "models/spot/spot_triangulated.obj", 11, 8, true},
    {"grid textured", nullptr, 11, 8, false},
    {"grid shaded", nullptr, 4, 8, false},
    {"grid shaded at the edge", nullptr, 4, 8, true},
    {"spot quads textured", "models/spot/spot_quadrangulated.obj", 11, 8, false},
};

class PartialRedrawTest : public RendererScene {
 protected:
  void TearDown() override {
    // A case that stops early leaves no canvas size behind for the next one.
    QTV_Renderer4::SetCanvasClientHeight(0);
    RendererScene::TearDown();
  }
  static size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  }
  // A lit software view of the x-y plane of the size, in render mode `mode`
  // on `threads` threads with the render flags, `zoom` and its centre at (cx, cy).
  struct View {
    int32_t width, height;
    float zoom, cx, cy;
  };
  static void SoftwareView(QTV_ViewportRenderData& data, int mode, int threads, uint32_t flags, const View& view) {
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, mode, view.width, view.height, view.zoom, view.cx, view.cy);
    data.UseLighting = true;
    data.KeepUnlitAndShade = mode == 11;
    data.ThreadCount = threads;
    data.Flags = flags;
  }
  // The vertices within `radius` of `at` (x, y) moved by `drift` and by
  // random offsets of up to `reach` along each axis; then the normals and
  // the octree's boxes, as after a stroke's motion.
  static void MovePatch(QTV_Mesh* mesh, const float at[2], float radius, const float drift[3], float reach,
                        std::mt19937& random) {
    QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    std::uniform_real_distribution<float> offset(-reach, reach);
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
      float* p = positions[v];
      const float dx = p[0] - at[0], dy = p[1] - at[1];
      if (dx * dx + dy * dy > radius * radius) continue;
      for (int k = 0; k < 3; ++k) p[k] += drift[k] + offset(random);
    }
    mesh->CalculateNormals(true);
    mesh->GetOctreeContainer().RefitBounds();
  }
};

TEST_F(PartialRedrawTest, RedrawAfterVerticesMovedLeavesTheBuffersOfAFullRender) {
  QTV_MaterialMapSource* texture = SpotTexture();
  ASSERT_NE(texture, nullptr);
  constexpr int32_t kWidth = 320, kHeight = 240;
  for (const PartialCase& c : kCases) {
    SCOPED_TRACE(c.name);
    MeshData mesh = c.model ? ReadObj(TestDataPath(c.model)) : WavedGrid(120);
    ASSERT_FALSE(mesh.polygons.empty());
    std::array<float, 3> lo = mesh.positions[0], hi = lo;
    for (const auto& p : mesh.positions)
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    const float extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    ASSERT_GT(extent, 0.0f);
    QTV_Object* object = AddObject(c.name, mesh);
    GiveMaterial(object, texture);
    QTV_Mesh* m = object->GetMesh();
    manager_->CalculateBounds();
    // Near the edge the view's centre lies on the mesh's right side, so
    // that the right edge of the view cuts through the moved patch.
    const float cx = c.nearEdge ? hi[0] - 0.75f * extent : (lo[0] + hi[0]) * 0.5f;
    const float cy = (lo[1] + hi[1]) * 0.5f;
    auto setUp = [&](QTV_ViewportRenderData& data, uint32_t flags) {
      SoftwareView(data, c.mode, c.threads, flags, {kWidth, kHeight, 1.6f / extent, cx, cy});
    };
    QTV_ViewportRenderData kept;
    QTV_Renderer4 renderer;
    setUp(kept, QTV_ViewportRenderData::kKeepPicture);
    RenderSoftware(renderer, kept);
    EXPECT_FALSE(kept.LastRenderPartial);
    ASSERT_TRUE(kept.KeptPicture.valid);
    // The patch: around the mesh's middle, or around the vertex nearest to
    // the view's middle of those the right edge's column of pixels shows.
    float at[2] = {(lo[0] + hi[0]) * 0.5f, cy + 0.1f * extent};
    if (c.nearEdge) {
      ASSERT_EQ(kept.KeptPicture.meshes.size(), 1u);
      const std::vector<float>& points = kept.KeptPicture.meshes[0].points;
      int32_t best = -1;
      float bestGap = 1e30f;
      for (int32_t v = 0; v < m->GetVertexCount(); ++v) {
        const float* p = points.data() + static_cast<size_t>(v) * 3;
        if (p[0] < kWidth - 4.0f || p[0] > kWidth - 1.0f) continue;
        const float gap = std::fabs(p[1] - kHeight * 0.5f);
        if (gap < bestGap) bestGap = gap, best = v;
      }
      ASSERT_GE(best, 0);
      at[0] = m->GetDisplayedPositions()[best][0];
      at[1] = m->GetDisplayedPositions()[best][1];
    }
    std::mt19937 random(7);
    for (int motion = 0; motion < 3; ++motion) {
      SCOPED_TRACE(motion);
      // Pushed up and towards the viewer, as a pull of the surface would.
      const float drift[3] = {0.0f, 0.05f * extent, 0.02f * extent};
      MovePatch(m, at, 0.08f * extent, drift, 0.01f * extent, random);
      setUp(kept, QTV_ViewportRenderData::kKeepPicture | QTV_ViewportRenderData::kOnlyVerticesMoved);
      RenderSoftware(renderer, kept);
      ASSERT_TRUE(kept.LastRenderPartial);
      const int32_t* r = kept.LastRedrawnRect;
      EXPECT_LT(r[0], r[2]);
      EXPECT_LT(r[1], r[3]);
      EXPECT_LT(static_cast<int64_t>(r[2] - r[0]) * (r[3] - r[1]), static_cast<int64_t>(kWidth) * kHeight / 2)
          << "redrawn " << r[0] << "," << r[1] << " .. " << r[2] << "," << r[3];
      if (c.nearEdge) {
        EXPECT_EQ(r[2], kWidth) << "the patch reaches past the right edge";
      }
      const Buffers partial = ReadBuffers(kept);
      QTV_ViewportRenderData fresh;
      QTV_Renderer4 full;
      setUp(fresh, 0);
      RenderSoftware(full, fresh);
      const Buffers whole = ReadBuffers(fresh);
      int32_t covered = 0;
      for (size_t i = 3; i < whole.colour.size(); i += 4) covered += whole.colour[i] ? 1 : 0;
      EXPECT_GT(covered, kWidth * kHeight / 10);
      EXPECT_EQ(Differing(partial.colour, whole.colour), 0u) << "colour bytes that differ";
      EXPECT_TRUE(partial.depth == whole.depth) << "depth";
      EXPECT_EQ(Differing(partial.unlit, whole.unlit), 0u) << "unlit colour bytes that differ";
      EXPECT_EQ(Differing(partial.light, whole.light), 0u) << "light bytes that differ";
    }
    // A camera that moved makes it a full render, again what a full render draws.
    setUp(kept, QTV_ViewportRenderData::kKeepPicture | QTV_ViewportRenderData::kOnlyVerticesMoved);
    kept.Camera.ForceZoom(1.5f / extent);
    RenderSoftware(renderer, kept);
    EXPECT_FALSE(kept.LastRenderPartial);
    manager_->RemoveAllObjects();
  }
}

// A drag over one mesh whose brush comes back, after as many steps as the
// comparison's marks count before they start afresh, to where it started;
// and one over two meshes of different sizes moved at every step: every
// partial redraw leaves the buffers of a full render.
// The screen points a kept picture records are projected four at a time:
// each is, bit for bit, the single projection of its vertex, for vertex
// counts that leave one, two, three or no vertices over after the fours.
TEST_F(PartialRedrawTest, KeptScreenPointsAreEachVertexsOwnProjection) {
  struct Mesh {
    const char* name;
    MeshData mesh;
  };
  std::vector<Mesh> meshes;
  meshes.push_back({"spot", ReadObj(TestDataPath("models/spot/spot_triangulated.obj"))});
  // 22 x 22 grid vertices and up to three loose ones (projected as well).
  for (int loose = 0; loose < 4; ++loose) {
    MeshData grid = WavedGrid(21);
    for (int k = 0; k < loose; ++k) {
      grid.positions.push_back({0.3f * k - 0.2f, 0.1f * k, 0.05f});
      grid.uvs.push_back({0.5f, 0.5f});
    }
    meshes.push_back({"grid", grid});
  }
  std::set<int32_t> leftOver;
  for (Mesh& entry : meshes) {
    SCOPED_TRACE(entry.name);
    ASSERT_FALSE(entry.mesh.polygons.empty());
    QTV_Object* object = AddObject(entry.name, entry.mesh);
    QTV_Mesh* m = object->GetMesh();
    manager_->CalculateBounds();
    QTV_ViewportRenderData data;
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, 160, 120, 0.9f, 0.1f, 0.2f);
    // Turned about all three axes, so that every entry of the matrix counts.
    float yaw[16], pitch[16], roll[16], turn[16], rotation[16];
    SetIdentityMatrix(yaw);
    SetIdentityMatrix(pitch);
    SetIdentityMatrix(roll);
    yaw[0] = yaw[10] = std::cos(0.5f);
    yaw[2] = std::sin(0.5f);
    yaw[8] = -yaw[2];
    pitch[5] = pitch[10] = std::cos(0.4f);
    pitch[6] = std::sin(0.4f);
    pitch[9] = -pitch[6];
    roll[0] = roll[5] = std::cos(0.3f);
    roll[1] = std::sin(0.3f);
    roll[4] = -roll[1];
    MultiplyMatrices(yaw, pitch, turn);
    MultiplyMatrices(turn, roll, rotation);
    data.Camera.SetRotationMatrix(rotation);
    data.UseLighting = true;
    data.ThreadCount = 8;
    data.Flags = QTV_ViewportRenderData::kKeepPicture;
    {
      QTV_Renderer4 renderer;
      RenderSoftware(renderer, data);
    }
    ASSERT_TRUE(data.KeptPicture.valid);
    ASSERT_EQ(data.KeptPicture.meshes.size(), 1u);
    const std::vector<float>& points = data.KeptPicture.meshes[0].points;
    const int32_t vertices = m->GetVertexCount();
    ASSERT_EQ(points.size(), static_cast<size_t>(vertices) * 3);
    leftOver.insert(vertices % 4);
    const int32_t width = data.RenderedPixels.GetWidth(), height = data.RenderedPixels.GetHeight();
    int32_t differing = 0;
    for (int32_t v = 0; v < vertices; ++v) {
      float expected[3];
      QTV_ProjectToScreen(data.Camera.ViewProjectionMatrix, m->GetDisplayedPositions()[v], width, height, expected);
      if (std::memcmp(expected, points.data() + static_cast<size_t>(v) * 3, sizeof expected) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0) << "of " << vertices << " points";
    const float* turned = data.Camera.ViewProjectionMatrix;
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NE(turned[k], 0.0f) << "entry " << k << " of the turned view";
    manager_->RemoveAllObjects();
  }
  EXPECT_EQ(leftOver.size(), 4u) << "vertex counts leaving each remainder";
}

TEST_F(PartialRedrawTest, EveryStepOfALongDragLeavesTheBuffersOfAFullRender) {
  constexpr int32_t kWidth = 120, kHeight = 90;
  struct LongCase {
    const char* name;
    bool twoMeshes;
    int32_t mode;
    int32_t threads;
    int motions;
  } cases[] = {{"one mesh textured on node threads, the brush back after 255 steps", false, 11, 4, 256},
               {"two meshes shaded on one thread", true, 4, 1, 24}};
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_Object* back = AddObject("back", WavedGrid(24));
    GiveMaterial(back, SolidSource(8, 8, 200, 120, 40));
    QTV_Object* near = nullptr;
    if (c.twoMeshes) {
      // Smaller, nearer the viewer, over the back one's right half.
      MeshData front = WavedGrid(36);
      for (auto& p : front.positions) p = {0.5f * p[0] + 0.4f, 0.5f * p[1], p[2] + 0.15f};
      near = AddObject("front", front);
      GiveMaterial(near, SolidSource(8, 8, 60, 140, 220));
    }
    manager_->CalculateBounds();
    auto setUp = [&](QTV_ViewportRenderData& data, uint32_t flags) {
      SoftwareView(data, c.mode, c.threads, flags, {kWidth, kHeight, 0.8f, 0.0f, 0.0f});
    };
    QTV_ViewportRenderData kept;
    QTV_Renderer4 renderer;
    setUp(kept, QTV_ViewportRenderData::kKeepPicture);
    RenderSoftware(renderer, kept);
    ASSERT_TRUE(kept.KeptPicture.valid);
    std::mt19937 random(5);
    for (int motion = 0; motion < c.motions; ++motion) {
      SCOPED_TRACE(motion);
      // Up and down in turn, so that the surfaces stay where they were; on
      // the back mesh on the left at the first and the 256th step, else on
      // the right.
      const float sign = motion % 2 ? -1.0f : 1.0f;
      const bool left = motion % 255 == 0;
      const float backAt[2] = {left ? -0.5f : 0.5f, 0.1f}, frontAt[2] = {0.45f, -0.1f};
      const float backDrift[3] = {0.0f, 0.02f * sign, 0.01f * sign};
      const float frontDrift[3] = {0.01f * sign, 0.0f, -0.01f * sign};
      MovePatch(back->GetMesh(), backAt, 0.3f, backDrift, 0.002f, random);
      if (near) MovePatch(near->GetMesh(), frontAt, 0.15f, frontDrift, 0.002f, random);
      setUp(kept, QTV_ViewportRenderData::kKeepPicture | QTV_ViewportRenderData::kOnlyVerticesMoved);
      RenderSoftware(renderer, kept);
      ASSERT_TRUE(kept.LastRenderPartial);
      QTV_ViewportRenderData fresh;
      QTV_Renderer4 full;
      setUp(fresh, 0);
      RenderSoftware(full, fresh);
      const Buffers partial = ReadBuffers(kept), whole = ReadBuffers(fresh);
      ASSERT_EQ(Differing(partial.colour, whole.colour), 0u) << "colour bytes that differ";
      ASSERT_TRUE(partial.depth == whole.depth) << "depth";
      ASSERT_EQ(Differing(partial.unlit, whole.unlit), 0u) << "unlit colour bytes that differ";
      ASSERT_EQ(Differing(partial.light, whole.light), 0u) << "light bytes that differ";
    }
    manager_->RemoveAllObjects();
  }
}

// A render that may be partial runs on the calling thread: when
// RenderViewport returns, the picture is drawn (a full render of the kept
// picture starts a render thread and is drawn once it has been waited for).
TEST_F(PartialRedrawTest, APartialRedrawIsDrawnWhenRenderViewportReturns) {
  constexpr int32_t kWidth = 120, kHeight = 90;
  QTV_Object* object = AddObject("grid", WavedGrid(40));
  GiveMaterial(object, SolidSource(8, 8, 200, 120, 40));
  manager_->CalculateBounds();
  auto setUp = [&](QTV_ViewportRenderData& data, uint32_t flags) {
    SoftwareView(data, 4, 4, flags, {kWidth, kHeight, 0.8f, 0.0f, 0.0f});
  };
  QTV_ViewportRenderData kept;
  QTV_Renderer4 renderer;
  setUp(kept, QTV_ViewportRenderData::kKeepPicture);
  RenderSoftware(renderer, kept);
  std::mt19937 random(3);
  const float at[2] = {0.1f, 0.2f}, drift[3] = {0.0f, 0.03f, 0.02f};
  MovePatch(object->GetMesh(), at, 0.3f, drift, 0.005f, random);
  setUp(kept, QTV_ViewportRenderData::kKeepPicture | QTV_ViewportRenderData::kOnlyVerticesMoved);
  renderer.RenderViewport(&kept);
  EXPECT_FALSE(kept.RenderInProgress);
  EXPECT_FALSE(renderer.IsRenderInProgress());
  ASSERT_TRUE(kept.LastRenderPartial);
  const Buffers partial = ReadBuffers(kept);
  renderer.WaitForRenderThread();
  QTV_ViewportRenderData fresh;
  QTV_Renderer4 full;
  setUp(fresh, 0);
  RenderSoftware(full, fresh);
  const Buffers whole = ReadBuffers(fresh);
  EXPECT_EQ(Differing(partial.colour, whole.colour), 0u) << "colour bytes that differ";
  EXPECT_TRUE(partial.depth == whole.depth) << "depth";
  manager_->RemoveAllObjects();
}

// Under a GL context (the background captured from the canvas, the picture
// shown through the present texture) the partial redraw's picture is a full
// render's, and the canvas shows it whole after only its rectangle was
// uploaded.
TEST_F(PartialRedrawTest, PartialPictureUnderGLIsShownWhole) {
  constexpr int32_t kWidth = 160, kHeight = 120;
  QTV_GLTestContext gl(kWidth, kHeight);
  ASSERT_TRUE(gl.IsCurrent());
  QTV_Renderer4::SetCanvasClientHeight(kHeight);
  QTV_Object* object = AddObject("grid", WavedGrid(60));
  GiveMaterial(object, SolidSource(8, 8, 200, 120, 40));
  QTV_Mesh* m = object->GetMesh();
  manager_->CalculateBounds();
  auto setUp = [&](QTV_ViewportRenderData& data, uint32_t flags) {
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, kWidth, kHeight, 0.8f, 0.0f, 0.0f);
    data.UseLighting = true;
    data.ShowBackground = true;
    data.ThreadCount = 8;
    data.Flags = flags;
  };
  QTV_ViewportRenderData kept;
  QTV_Renderer4 renderer;
  setUp(kept, QTV_ViewportRenderData::kKeepPicture);
  RenderSoftware(renderer, kept);
  renderer.PresentImage();
  std::mt19937 random(11);
  const float at[2] = {0.3f, -0.2f};
  for (int motion = 0; motion < 3; ++motion) {
    SCOPED_TRACE(motion);
    const float drift[3] = {0.02f, 0.03f, 0.05f};
    MovePatch(m, at, 0.3f, drift, 0.01f, random);
    setUp(kept, QTV_ViewportRenderData::kKeepPicture | QTV_ViewportRenderData::kOnlyVerticesMoved);
    RenderSoftware(renderer, kept);
    ASSERT_TRUE(kept.LastRenderPartial);
    renderer.PresentImage();
    const std::vector<unsigned char> shown = gl.ReadRGBA(0, 0, kWidth, kHeight);
    const uint8_t* rendered = kept.RenderedPixels.GetPixels();
    size_t differing = 0;
    for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i)
      differing += std::memcmp(&shown[i * 4], rendered + i * 4, 3) != 0 ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "pixels the canvas shows otherwise";
    QTV_ViewportRenderData fresh;
    QTV_Renderer4 full;
    setUp(fresh, 0);
    RenderSoftware(full, fresh);
    EXPECT_EQ(Differing(ReadBuffers(kept).colour, ReadBuffers(fresh).colour), 0u) << "colour bytes that differ";
    EXPECT_TRUE(ReadBuffers(kept).depth == ReadBuffers(fresh).depth) << "depth";
  }
  QTV_Renderer4::SetCanvasClientHeight(0);
  manager_->RemoveAllObjects();
}

}  // namespace
