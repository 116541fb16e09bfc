// Display groups and image layers in the engine as the program assembles it:
// Spot's user groups go through a project file into a fresh scene and are
// drawn in their colours, and a Multiply layer over Spot's texture
// composites to the rule's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/QTV_Math.h"
#include "layers/QTV_LayerManager.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_BlendRules.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/layers/display_group_rows.h"
#include "programs/assembled_program.h"
#include "qtv_gl_test_context.h"
#include "qtv_test_data.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

class LayersProgramTest : public AssembledProgram {
 protected:
  void SetUp() override {
    AssembledProgram::SetUp();
    if (HasFatalFailure()) return;
    layers_ = QTV_LayerManager::GetActive();
    io_ = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(layers_, nullptr);
    ASSERT_NE(io_, nullptr);
  }
  QTV_Mesh* CurrentMesh() {
    QTV_Object* object = objects_->GetCurrentObject().Raw();
    return object ? object->GetMesh() : nullptr;
  }
  static std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
      std::fclose(file);
    }
    return text;
  }

  QTV_LayerManager* layers_ = nullptr;
  QTV_IOManager* io_ = nullptr;
};

// The pixels of the main viewport drawn in the display-group colours on
// Mesa's software rasteriser: how many are lit red and how many lit blue.
struct ColourCount {
  int red = 0, blue = 0;
};
ColourCount DrawGroupColours(QTV_Engine* engine) {
  constexpr int kSide = 96;
  QTV_GLTestContext gl(kSide, kSide);
  EXPECT_TRUE(gl.IsCurrent());
  ColourCount count;
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports || !gl.IsCurrent()) return count;
  viewports->SetCanvasSize(kSide, kSide);
  viewports->SetViewportConfiguration(1);
  viewports->RestoreViewportLayout(false);
  viewports->OnAllViewportsChanged();
  ++engine->repaintCounter;
  QTV_Viewport* v = viewports->GetViewport(0);
  v->DisplayMode = 1;
  v->RaiseRedrawLevel(2);
  glViewport(v->ScreenX, kSide - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight);
  EXPECT_EQ(viewports->DrawViewport(v), QTV_ViewportManager::kRendered);
  glFinish();
  const std::vector<unsigned char> rgba = gl.ReadRGBA(0, 0, kSide, kSide);
  // The surface is lit over an ambient floor that lifts every channel alike;
  // the view's background is a checkerboard of pure colours.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    if (g > 0 && g == b && r > g + 60) ++count.red;
    if (r > 0 && r == g && b > r + 60) ++count.blue;
  }
  QTV_SetCurrentViewportView(nullptr);
  CurrentViewportMatrix = nullptr;
  return count;
}

TEST_F(LayersProgramTest, SpotsGroupsComeBackFromAProjectAndDrawInTheirColours) {
  io_->ImportFileByKind(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
  QTV_Mesh* mesh = CurrentMesh();
  ASSERT_NE(mesh, nullptr);
  // "Arm" red, "Leg" blue, "All Polygons" black; colours that need all eight decimals.
  const float colours[2][3] = {{0.9f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.70000005f}};
  const char* names[2] = {"Arm", "Leg"};
  for (int g = 0; g < 2; ++g) {
    auto* group = dynamic_cast<QTV_DisplayGroup*>(layers_->CreateNewDisplayGroup(names[g], false, false));
    ASSERT_NE(group, nullptr);
    std::copy(colours[g], colours[g] + 3, group->Color);
  }
  for (float& c : layers_->GetAllPolygonsGroup()->Color) c = 0.0f;
  layers_->SelectAllPolygonsGroup();
  const int polygons = mesh->GetPolygonCount();
  ASSERT_GT(polygons, 1000);
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  for (int p = 0; p < polygons; ++p) {
    flags.SetFlag(p, 3, p % 2 == 0);
    flags.SetFlag(p, 4, p % 2 == 1);
  }
  const std::vector<std::vector<int>> before = DisplayGroupRows(mesh);

  const std::string path = root_ + "/groups.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(path.c_str()));
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("Color\t0.89999998 0.00000000 0.00000000"), std::string::npos);
  EXPECT_NE(text.find("Color\t0.00000000 0.00000000 0.70000005"), std::string::npos);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  io_->NewProject();
  ASSERT_EQ(layers_->GetDisplayGroupCount(), 3);
  ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str()));

  ASSERT_EQ(layers_->GetDisplayGroupCount(), 5);
  for (int g = 0; g < 2; ++g) {
    QTV_DisplayGroup* group = layers_->FindDisplayGroupByName(names[g]);
    ASSERT_NE(group, nullptr) << names[g];
    EXPECT_EQ(group->Number, 3 + g);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(group->Color[c], colours[g][c]) << names[g];
  }
  mesh = CurrentMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(DisplayGroupRows(mesh), before);

  // Drawn: "Arm"'s polygons red, "Leg"'s blue; with "Arm" emptied no red is left.
  for (float& c : layers_->GetAllPolygonsGroup()->Color) c = 0.0f;
  const ColourCount both = DrawGroupColours(engine_);
  EXPECT_GT(both.red, 50);
  EXPECT_GT(both.blue, 50);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetDisplayGroupFlags().SetFlag(p, 3, false);
  const ColourCount legOnly = DrawGroupColours(engine_);
  EXPECT_EQ(legOnly.red, 0);
  EXPECT_GT(legOnly.blue, 50);
}

// A Multiply layer over Spot's texture: every texel of the composite is the
// rule's product of the texture and the layer's colour.
TEST_F(LayersProgramTest, AMultiplyLayerOverSpotsTextureCompositesToTheRulesBytes) {
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  QTV_MaterialMapSource* map = maps->CreateMapSource();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->LoadFromImageFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
  const int width = map->GetWidth(), height = map->GetHeight();
  ASSERT_GT(width, 0);
  const std::vector<uint8_t> texture(map->GetPixels(), map->GetPixels() + static_cast<size_t>(width) * height * 3);

  layers_->CreateNewImageLayer();  // "Background" (the texture), "New Layer"
  QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  std::vector<QTV_LayerDefinition*> all;
  QTV_LayerGroup::CollectLayers(group, all);
  ASSERT_EQ(all.size(), 2u);
  auto* top = dynamic_cast<QTV_MapLayer*>(all[1]);
  ASSERT_NE(top, nullptr);
  layers_->OnImageMapLayerBlendTypeSelected(top, 5);
  EXPECT_EQ(layers_->GetLayerTypeName(top, top->BlendType), "Multiply");

  QTV_MaterialMapSource* copy = map->GetLayerData(top, true);
  ASSERT_NE(copy, nullptr);
  const uint8_t colour[3] = {200, 120, 35};
  uint8_t* pixels = copy->GetPixels();
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) std::copy(colour, colour + 3, pixels + i * 3);
  QTV_ImageMap& mask = copy->GetMask();
  std::fill(mask.GetPixels(), mask.GetPixels() + static_cast<size_t>(width) * height, uint8_t{255});
  copy->ResetTileGrid();
  map->ResetTileGrid();

  const uint8_t* composite = map->GetResolvedPixels();
  ASSERT_NE(composite, nullptr);
  int wrong = 0;
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    uint8_t expected[3];
    QTV_BlendRule_Multiply(&texture[i * 3], colour, expected);
    for (int c = 0; c < 3; ++c)
      if (composite[i * 3 + c] != expected[c] && ++wrong < 5)
        ADD_FAILURE() << "texel " << i << " channel " << c << ": " << int(composite[i * 3 + c]) << " not "
                      << int(expected[c]);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
