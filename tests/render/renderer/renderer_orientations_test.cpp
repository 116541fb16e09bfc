// The six standard views against a cube whose faces carry six colours: each
// view shows the face its camera stands before (front the +z face, back the
// -z face, left -x, right +x, top +y, bottom -y), on the software path and on
// the GL path, with the other faces behind it in the depth buffer.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <string>

#include "qtv_gl_test_context.h"
#include "render/renderer/renderer_scene.h"

namespace {

// The faces in the order of the map's colour blocks.
enum Face { kPlusZ, kMinusZ, kMinusX, kPlusX, kPlusY, kMinusY, kFaces };
constexpr uint8_t kColours[kFaces][3] = {{220, 30, 30}, {30, 30, 220}, {30, 200, 30},
                                         {220, 220, 30}, {30, 210, 210}, {210, 30, 210}};
constexpr int32_t kBlock = 4;  // texels a colour is wide and high

// The cube of side 1 about the origin, faces wound outward, each face's
// corners on the middle of its colour block.
MeshData MarkedCube() {
  MeshData cube;
  for (int v = 0; v < 8; ++v)
    cube.positions.push_back({(v & 1) ? 0.5f : -0.5f, (v & 2) ? 0.5f : -0.5f, (v & 4) ? 0.5f : -0.5f});
  cube.polygons = {{4, 5, 7, 6}, {0, 2, 3, 1}, {0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 1, 5, 4}};
  for (int f = 0; f < kFaces; ++f) {
    cube.uvs.push_back({(static_cast<float>(f) + 0.5f) / static_cast<float>(kFaces), 0.5f});
    cube.polygonUVs.push_back({f, f, f, f});
  }
  return cube;
}

class RendererOrientationsTest : public RendererScene {
 protected:
  void SetUp() override {
    RendererScene::SetUp();
    QTV_MaterialMapSource* map = SolidSource(kBlock * kFaces, kBlock, 0, 0, 0);
    uint8_t* pixels = map->GetPixels();
    for (int32_t y = 0; y < kBlock; ++y)
      for (int32_t x = 0; x < kBlock * kFaces; ++x)
        for (int c = 0; c < 3; ++c) pixels[(y * kBlock * kFaces + x) * 3 + c] = kColours[x / kBlock][c];
    GiveMaterial(AddObject("cube", MarkedCube()), map);
    manager_->CalculateBounds();
  }
};

struct View {
  const char* name;
  void (QTV_Viewport::*set)(bool);
  Face seen;
};
const View kViews[] = {
    {"front", &QTV_Viewport::SetFrontView, kPlusZ},   {"back", &QTV_Viewport::SetBackView, kMinusZ},
    {"left", &QTV_Viewport::SetLeftView, kMinusX},    {"right", &QTV_Viewport::SetRightView, kPlusX},
    {"top", &QTV_Viewport::SetTopView, kPlusY},       {"bottom", &QTV_Viewport::SetBottomView, kMinusY},
};

// 64 x 64, the origin in the middle, the cube over half the width.
void Camera(QTV_ViewportRenderData& data, int32_t path, const View& view) {
  ViewXY(data, path, 11, 64, 64, 1.0f, 0.0f, 0.0f);
  (data.Camera.*view.set)(false);
}

TEST_F(RendererOrientationsTest, EachViewShowsTheFaceItsCameraStandsBefore) {
  QTV_GLTestContext gl(64, 64);
  ASSERT_TRUE(gl.IsCurrent()) << "no OSMesa context";
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    {
      QTV_ViewportRenderData data;
      Camera(data, QTV_ViewportRenderData::kSoftwarePath, view);
      QTV_Renderer4 renderer;
      RenderSoftware(renderer, data);
      const uint8_t* p = Pixel(data, 32, 32);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], kColours[view.seen][c], 2) << "software, channel " << c;
    }
    {
      QTV_ViewportRenderData data;
      Camera(data, QTV_ViewportRenderData::kOpenGLPath, view);
      QTV_Renderer4 renderer;
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      renderer.RenderViewport(&data);
      const uint32_t p = gl.Pixel(32, 32);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(static_cast<int>((p >> (24 - 8 * c)) & 0xFF), kColours[view.seen][c], 2) << "GL, channel " << c;
    }
  }
}

}  // namespace
