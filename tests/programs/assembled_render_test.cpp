// The software renderer inside the engine as the program assembles it: the
// pixel loops read the shared byte tables that the start-up builds, and a
// mesh without a map draws in the lit corner colour.
#include <gtest/gtest.h>

#include "programs/assembled_program.h"
#include "render/renderer/software_view.h"

namespace {

TEST_F(AssembledProgram, SoftwareTexturedViewDrawsAQuadWithoutAMapGreyBlue) {
  objects_->SetCurrentObject(AddSelectedQuad("quad"));
  QTV_ViewportRenderData data;
  FaceXY(data, 64, 64, 0.5f, 0.0f, 0.5f);  // the quad covers the right half
  data.RenderPath = QTV_ViewportRenderData::kSoftwarePath;
  data.RenderMode = 11;
  data.UsePlaceholderTextures = false;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, data);
  ASSERT_EQ(data.RenderedPixels.GetWidth(), 64);
  for (int32_t y = 2; y < 62; ++y)
    for (int32_t x = 2; x < 62; ++x) {
      const uint8_t* p = Pixel(data, x, y);
      if (x > 33) {
        ASSERT_EQ(p[0], 190) << x << "," << y;
        ASSERT_EQ(p[1], 190);
        ASSERT_EQ(p[2], 243);
        ASSERT_EQ(p[3], 255);
      } else if (x < 30) {
        ASSERT_EQ(p[3], 0) << x << "," << y;
      }
    }
}

}  // namespace
