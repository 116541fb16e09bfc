// The touch-up effects in the engine as the program assembles it: the
// saturation filler rewrites the touch-up render's own picture.
#include <gtest/gtest.h>

#include <memory>

#include "effects/QTV_TouchupEffects.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_Material.h"
#include "programs/assembled_program.h"
#include "render/renderer/software_view.h"
#include "strokes/QTV_TouchupRenderManager.h"

namespace {

// A software touch-up render of a quad textured in one grey (80): after the
// filler every surface pixel's offset is 127 (no highlight) and the pixels
// where nothing was drawn are left to their alpha.
TEST_F(AssembledProgram, SaturationFillerTurnsAGreyTouchupRenderInto127) {
  QTV_Object* quad = AddSelectedQuad("quad");
  auto* grey = new QTV_MaterialMapSource();
  grey->SetDimensions(4, 4, 3);
  for (int32_t i = 0; i < 4 * 4 * 3; ++i) grey->GetPixels()[i] = 80;
  QTV_Mesh* mesh = quad->GetMesh();
  auto* material = new QTV_Material();
  material->SetName("%s", "skin");
  mesh->AppendMaterial(material);
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonMaterial(p, mesh->GetMaterialCount() - 1);
  material->Color->bindingID = static_cast<int32_t>(mesh->CreateMapBinding(grey)->GetID());

  QTV_Renderer4* renderer = GetTouchupRenderer();
  QTV_ViewportRenderData* data = TouchupRendererSetup();
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(data, nullptr);
  FaceXY(*data, 64, 64, 0.5f, 0.0f, 0.5f);
  data->RenderPath = QTV_ViewportRenderData::kSoftwarePath;
  data->RenderMode = 11;
  data->UsePlaceholderTextures = false;
  data->UseLighting = false;
  RenderSoftware(*renderer, *data);
  ASSERT_EQ(data->RenderedPixels.GetWidth(), 64);
  const float* depth = data->DepthBuffer.GetDataFloat();
  ASSERT_NE(depth, nullptr);
  int32_t surface = 0;
  for (int32_t i = 0; i < 64 * 64; ++i)
    if (depth[i] != 0.0f) {
      ++surface;
      ASSERT_EQ(data->RenderedPixels.GetPixels()[i * 4], 80) << i;
    }
  ASSERT_GT(surface, 64 * 64 / 4);

  QTV_ResetTouchupEffectSettings();
  TouchupBrush_GenerateSaturationFiller_CallBack(1.0f);
  for (int32_t i = 0; i < 64 * 64; ++i) {
    if (depth[i] == 0.0f) continue;
    const uint8_t* p = data->RenderedPixels.GetPixels() + i * 4;
    ASSERT_EQ(p[0], 127) << i;
    ASSERT_EQ(p[1], 127) << i;
    ASSERT_EQ(p[2], 127) << i;
    ASSERT_EQ(p[3], 255) << i;
  }
  objects_->RemoveAllObjects();
  delete grey;
}

}  // namespace
