/*
 * Checks that a change of map bindings leads to overdraw buffers that match the UV layouts of the
 * meshes using each map. The tests bind maps to materials of strip-shaped objects, call
 * OnMapBindingsChanged and compare the coverage byte by byte with columns built by hand. The first
 * test then feeds that coverage to the colour bleed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/overdraw/overdraw_scene.h"

namespace {

constexpr int32_t kSide = 16;

// The map manager's bindings refresh with the render library's overdraw worker.
class MapRefreshOverdrawTest : public OverdrawScene {
 protected:
  // Both ends of a span are inclusive, and every row is alike. On a side of 16, a strip from u 0.0
  // to 0.25 ends at 0.25 * 16 = 4 and so fills columns 0..3, written {0, 3}.
  static std::vector<uint8_t> Columns(std::initializer_list<std::pair<int32_t, int32_t>> spans) {
    std::vector<uint8_t> expected(kSide * kSide, 0);
    for (auto [first, last] : spans)
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = first; x <= last; ++x) expected[y * kSide + x] = 255;
    return expected;
  }
};

TEST_F(MapRefreshOverdrawTest, ASharedMapGetsTheUnionOfItsMeshesLayouts) {
  QTV_MaterialMapSource* shared = NewMap("Shared.png", kSide);
  QTV_MaterialMapSource* own = NewMap("Own.png", kSide);
  QTV_Object* left = AddObject("left", UVStrip(0.0f, 0.25f));
  QTV_Object* right = AddObject("right", UVStrip(0.75f, 1.0f));
  Bind(left, AddMaterial(left, "skin"), shared, "Color");
  QTV_Material* rightSkin = AddMaterial(right, "skin");
  Bind(right, rightSkin, shared, "Color");
  Bind(right, rightSkin, own, "Bump");
  own->SetCustomPropertyBool(kOverdrawCannotBePainted, true);  // cleared by the refresh
  maps_->OnMapBindingsChanged();
  // Right after the refresh no map is flagged, whatever the worker finds later.
  EXPECT_FALSE(shared->GetCustomPropertyBool(kOverdrawCannotBePainted));

  // Only the right mesh uses `own`, so the left strip must show up in `shared` alone.
  EXPECT_EQ(Coverage(shared), Columns({{0, 3}, {12, 15}}));
  EXPECT_EQ(Coverage(own), Columns({{12, 15}}));
  for (QTV_MaterialMapSource* source : {shared, own}) {
    QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
    EXPECT_EQ(buffer.GetWidth(), source->GetWidth());
    EXPECT_TRUE(buffer.GetCustomPropertyBool(kOverdrawFullyProcessed)) << source->GetName();
    EXPECT_FALSE(buffer.GetCustomPropertyBool(kOverdrawRequested)) << source->GetName();
  }

  // The bleed then fills only what neither layout covers.
  std::vector<uint8_t> colour(kSide * kSide * 3, 0);
  // Only the inner edge columns of the two strips get a colour, in the first of three bytes per
  // texel. Columns 4 and 11 touch them and take 10 and 20, while column 7 lies too far from either
  // and stays 0.
  for (int32_t y = 0; y < kSide; ++y) {
    colour[(y * kSide + 3) * 3] = 10;
    colour[(y * kSide + 12) * 3] = 20;
  }
  const std::vector<uint8_t> coverage = Coverage(shared);
  EXPECT_TRUE(QTV_MapManager::BleedRGBMapBasedOnOverdrawBuffer(coverage.data(), colour.data(), nullptr, kSide, kSide,
                                                                0.0f, 1.0f, false, nullptr));
  EXPECT_EQ(colour[(5 * kSide + 4) * 3], 10);
  EXPECT_EQ(colour[(5 * kSide + 11) * 3], 20);
  EXPECT_EQ(colour[(5 * kSide + 7) * 3], 0);
}

TEST_F(MapRefreshOverdrawTest, WithTheOverlapTestOffEveryBoundMapIsCoveredThroughout) {
  QTV_MaterialMapSource* source = NewMap("A.png", kSide);
  QTV_Object* object = AddObject("strip", UVStrip(0.0f, 0.25f));
  Bind(object, AddMaterial(object, "skin"), source, "Color");
  maps_->SetOverlapTestEnabled(false);
  maps_->OnMapBindingsChanged();
  // The strip's layout reaches only columns 0..3, so full coverage shows that the layout was not
  // consulted.
  EXPECT_EQ(Coverage(source), std::vector<uint8_t>(kSide * kSide, 255));
  EXPECT_TRUE(source->GetOverdrawBuffer().GetCustomPropertyBool(kOverdrawFullyProcessed));
  // The checks above are EXPECTs, which do not leave the test on failure, so the setting is
  // restored either way.
  maps_->SetOverlapTestEnabled(true);
}

}  // namespace
