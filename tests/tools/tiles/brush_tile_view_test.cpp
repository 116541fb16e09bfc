// The brush tile view (software render mode 7) of the real brush tile manager
// after a brush tile preset was read from its text block: numbers that are
// not finite are refused with a warning naming the key, and a huge but finite
// repeat still shows the brush.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qtv_test_text_file.h"
#include "render/renderer/renderer_scene.h"
#include "tiles/QTV_BrushTileManager.h"
#include "tiles/QTV_BrushTilePreset.h"

namespace {

class BrushTileViewTest : public RendererScene {
 protected:
  void RegisterManagers() override {
    RendererScene::RegisterManagers();
    QTV_RegisterBrushTileManager();
  }
  void SetUp() override {
    RendererScene::SetUp();
    if (HasFatalFailure()) return;
    tiles_ = QTV_BrushTileManager::GetActive();
    ASSERT_NE(tiles_, nullptr);
    // One colour throughout: every texel the view samples shows it.
    std::vector<uint8_t> picture(8 * 8 * 3);
    for (size_t i = 0; i < picture.size(); i += 3) picture[i] = 10, picture[i + 1] = 20, picture[i + 2] = 30;
    ASSERT_TRUE(tiles_->SetBrushImagePixels(picture.data(), 8, 8, 3));
    AddObject("quad", Quad());
  }
  // Pixel (40, 20) of the view, on the quad, as r, g, b, a.
  std::vector<uint8_t> ShowTileView() {
    QTV_ViewportRenderData data;
    FaceXY(data, 64, 64, 0.5f, 0.0f, 0.5f);
    data.RenderPath = QTV_ViewportRenderData::kSoftwarePath;
    data.RenderMode = 7;
    QTV_Renderer4 renderer;
    RenderSoftware(renderer, data);
    const uint8_t* p = Pixel(data, 40, 20);
    return {p[0], p[1], p[2], p[3]};
  }

  QTV_BrushTileManager* tiles_ = nullptr;
};

TEST_F(BrushTileViewTest, APresetIsReadWithoutItsNonFiniteNumbersAndShownInTheTileView) {
  const std::vector<uint8_t> reference = ShowTileView();
  ASSERT_EQ(reference[3], 255);
  const struct {
    const char* line;
    const char* refusedKey;  // null: the value is taken
    float repeat;            // TileRepeat afterwards
  } cases[] = {
      {"TileRepeat\tnan", "TileRepeat", 1.0f},
      {"TileRepeat\t-inf", "TileRepeat", 1.0f},
      {"TileRepeat\t1e39", "TileRepeat", 1.0f},  // beyond the float range
      {"TileRepeat\t1e30", nullptr, 1e30f},
      {"TileRepeat\t-3e38", nullptr, -3e38f},
      {"TileCentre\tnan 0 0", "TileCentre", 1.0f},
      {"TileCentre\t0 inf 0", "TileCentre", 1.0f},
      {"TileWidth\tnan", "TileWidth", 1.0f},
      {"TileHeight\tinf", "TileHeight", 1.0f},
      {"TileRotationMatrix\t1 0 0 0 0 1 0 0 0 0 1 0 0 0 nan 1", "TileRotationMatrix", 1.0f},
  };
  for (const auto& c : cases) {
    log_.warnings.clear();
    QTV_TestTextFile file(std::string("BrushTilePreset\tOdd\n{\n\tName\tOdd\n\t") + c.line + "\n}\n");
    QTV_BrushTilePreset preset;
    ASSERT_TRUE(preset.LoadFromStream_Text(file.get(), false)) << c.line;
    if (c.refusedKey) {
      ASSERT_EQ(log_.warnings.size(), 1u) << c.line;
      EXPECT_NE(log_.warnings[0].find(c.refusedKey), std::string::npos) << log_.warnings[0];
      EXPECT_NE(log_.warnings[0].find("'Odd'"), std::string::npos) << log_.warnings[0];
    } else {
      EXPECT_TRUE(log_.warnings.empty()) << c.line;
    }
    for (float v : preset.TileCentre) EXPECT_TRUE(std::isfinite(v)) << c.line;
    for (float v : preset.TileRotationMatrix.m) EXPECT_TRUE(std::isfinite(v)) << c.line;
    EXPECT_TRUE(std::isfinite(preset.TileWidth) && std::isfinite(preset.TileHeight)) << c.line;
    EXPECT_EQ(preset.TileRepeat, c.repeat) << c.line;

    tiles_->ResetToDefaults();
    preset.Apply();
    EXPECT_EQ(ShowTileView(), reference) << c.line;
  }
}

// A tiling value that is not finite by the time the view is drawn (set by
// code, not read) maps every corner to NaN or a huge coordinate; the view
// still samples the brush picture.
TEST_F(BrushTileViewTest, TheTileViewSamplesTheBrushWhateverTheTilingGives) {
  const std::vector<uint8_t> reference = ShowTileView();
  ASSERT_EQ(reference[3], 255);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float repeat : {nan, inf, -inf, 1e20f, -1e20f, 3e38f}) {
    tiles_->ResetToDefaults();
    tiles_->TileRepeat = repeat;
    EXPECT_EQ(ShowTileView(), reference) << repeat;
  }
  tiles_->ResetToDefaults();
  tiles_->TileCentre[1] = nan;
  tiles_->SetStyle(1);
  EXPECT_EQ(ShowTileView(), reference);
}

}  // namespace
