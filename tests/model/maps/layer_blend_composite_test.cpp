// Blend types in the map source's layer composite.
#include <gtest/gtest.h>

#include "base/QTV_Math.h"
#include "model/maps/map_source_support.h"

namespace {

class LayerBlendComposite : public MapSourceTest {
 protected:
  LayerBlendComposite() {
    if (!QTV_DivideBy255Table || !QTV_ContrastTable || !QTV_MidtoneWeightTable) QTV_InitializeMathLookupTables();
  }
  ~LayerBlendComposite() override { QTV_BuildRampTable(0.0f); }
};

}  // namespace

TEST_F(LayerBlendComposite, LightenPastTheAlphaFinishesAtFullColour) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  top->BlendType = 1;  // Lighten
  QTV_MaterialMapSource* source = MakeSource(8, 8);
  // White at alpha 100: premultiplied 100 at alpha 100. The Lighten layer
  // (white, alpha 200) lifts every channel by 200 to 255 while the alpha only
  // reaches 100 + 155 x 200 / 255 = 221; 255 x 255 / 221 is more than a byte.
  Paint(source->GetLayerData(base, true), 255, 255, 255, 100);
  Paint(source->GetLayerData(top, true), 255, 255, 255, 200);
  source->ResolveMapLayers(true);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(source->GetMaskPixels()[i], 221) << i;
    const uint8_t* p = source->GetPixels() + i * 3;
    ASSERT_EQ(p[0], 255) << i;
    ASSERT_EQ(p[1], 255) << i;
    ASSERT_EQ(p[2], 255) << i;
  }
}

TEST_F(LayerBlendComposite, AMultiplyLayerGivesTheRulesBytes) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  top->BlendType = 5;  // Multiply
  top->Strength = 0.5f;
  QTV_MaterialMapSource* source = MakeSource(8, 8);
  Paint(source->GetLayerData(base, true), 200, 100, 50, 255);
  Paint(source->GetLayerData(top, true), 100, 255, 0, 255);
  source->ResolveMapLayers(true);
  // B = d x s / 255 = 78, 100, 0; mixed at 127: 200 - 122 x 127 / 255, 100, 50 - 50 x 127 / 255.
  const uint8_t* p = source->GetPixels() + 9 * 3;
  EXPECT_EQ(p[0], 140);
  EXPECT_EQ(p[1], 100);
  EXPECT_EQ(p[2], 26);
}

TEST_F(LayerBlendComposite, CompositingLeavesTheStrokesRampAlone) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  top->BlendType = 18;  // Saturation
  QTV_MaterialMapSource* source = MakeSource(8, 8);
  Paint(source->GetLayerData(base, true), 100, 101, 100, 255);
  Paint(source->GetLayerData(top, true), 200, 0, 0, 255);
  // A touch-up stroke has built its ramp (cutoff 1: saturations 0 and 1 weigh 0).
  QTV_BuildRampTable(1.0f);
  std::vector<uint8_t> ramp(QTV_RampTable, QTV_RampTable + 256);
  source->ResolveMapLayers(true);
  EXPECT_EQ(std::vector<uint8_t>(QTV_RampTable, QTV_RampTable + 256), ramp);
  // The layer's saturation is taken in full all the same.
  uint8_t hls[3];
  RGBToHSLBytes(hls, source->GetPixels());
  EXPECT_GT(hls[2], 200);
}
