#include <gtest/gtest.h>

#include <cmath>

#include "managers/QTV_RenderManagerInterface.h"
#include "platform/QTV_OS.h"
#include "render/renderer/renderer_scene.h"

namespace {

class SoftwareRenderTest : public RendererScene {};

TEST_F(SoftwareRenderTest, Calibrate) {
  QTV_Object* quad = AddObject("quad", Quad());
  GiveMaterial(quad, SolidSource(4, 4, 200, 100, 50));
  QTV_ViewportRenderData data;
  FaceXY(data, 64, 64, 0.5f, 0.0f, 0.5f);
  data.RenderPath = 0;
  data.RenderMode = 11;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  for (int y = 63; y >= 0; y -= 4) {
    for (int x = 0; x < 64; x += 2) printf("%c", Pixel(data, x, y)[3] ? '#' : '.');
    printf("\n");
  }
  printf("%d %d %d %d depth %f\n", Pixel(data, 40, 30)[0], Pixel(data, 40, 30)[1], Pixel(data, 40, 30)[2],
         Pixel(data, 40, 30)[3], data.DepthBuffer.GetDataFloat()[30 * 64 + 40]);
}

}  // namespace
