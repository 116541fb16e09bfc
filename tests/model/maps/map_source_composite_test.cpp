/*
 * Tests how a map source is composited from its layer copies: stacked by strength and alpha,
 * straightened, and laid over a checkerboard unless that is switched off. Each test paints the
 * copies with known colours and resolves the map, then compares pixels with hand-computed values.
 * A resolve works on the pending tiles of a 64 x 64 grid and leaves none pending, so a test that
 * resolves again must first reset the grid or invalidate tiles. Other tests check how pending
 * tiles are joined into runs and that the thread count does not change the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/maps/map_source_support.h"

namespace {

// The engine's default checker colours (no engine runs in these tests).
constexpr uint8_t kFirstChecker[3] = {255, 0, 0};
constexpr uint8_t kSecondChecker[3] = {0, 255, 0};

void ExpectPixel(const uint8_t* p, int r, int g, int b, const char* what) {
  EXPECT_EQ(p[0], r) << what;
  EXPECT_EQ(p[1], g) << what;
  EXPECT_EQ(p[2], b) << what;
}

// Compares order as well as content. A run is half open: {50, 20, 70, 30} covers x 50 to 69 and y
// 20 to 29.
bool RunsEqual(const std::vector<QTV_TileRun>& runs, const std::vector<std::vector<int32_t>>& expected) {
  if (runs.size() != expected.size()) return false;
  for (size_t i = 0; i < runs.size(); ++i)
    if (std::vector<int32_t>{runs[i].x0, runs[i].y0, runs[i].x1, runs[i].y1} != expected[i]) return false;
  return true;
}

}  // namespace

using MapSourceComposite = MapSourceTest;

TEST_F(MapSourceComposite, OneOpaqueNormalLayerGivesItsColour) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(16, 8);
  // The map's own pixels get another colour and a zero mask, so the expected values can only come
  // from the layer copy.
  Paint(source, 200, 200, 200, 0);
  QTV_MaterialMapSource* copy = source->GetLayerData(base, true);
  Paint(copy, 10, 20, 30, 255);
  // Asking for the resolved pixels runs the compositing by itself; no explicit resolve is needed
  // before it.
  const uint8_t* pixels = source->GetResolvedPixels();
  ASSERT_NE(pixels, nullptr);
  for (int i = 0; i < 16 * 8; ++i) ExpectPixel(pixels + i * 3, 10, 20, 30, "opaque layer");
  const uint8_t* mask = source->GetResolvedMaskPixels();
  ASSERT_NE(mask, nullptr);
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(mask[i], 255);
  EXPECT_EQ(source->GetPendingTileCount(), 0);
}

TEST_F(MapSourceComposite, TransparentPartsShowTheCheckerboardUnlessSwitchedOff) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(16, 16);
  // Alpha 0 with a colour that is not black, so a colour leaking through a fully transparent pixel
  // would show.
  Paint(source->GetLayerData(base, true), 10, 20, 30, 0);
  source->ResolveMapLayers(false);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Squares of 4 x 4 pixels: at (0, 0) the sum is 0, which gives the second colour, and at (4,
      // 0) it is 1, which gives the first.
      const uint8_t* k = ((x / 4 + y / 4) % 2 == 1) ? kFirstChecker : kSecondChecker;
      ExpectPixel(Pixel(source, x, y), k[0], k[1], k[2], "checker");
      ASSERT_EQ(source->GetMaskPixels()[y * 16 + x], 0);
    }
  }
  // The first resolve left no tile pending. Without the reset the second would change nothing and
  // the checker would still be there.
  source->ResetTileGrid();
  source->ResolveMapLayers(true);
  for (int i = 0; i < 256; ++i) ExpectPixel(source->GetPixels() + i * 3, 0, 0, 0, "no checkerboard");
}

TEST_F(MapSourceComposite, HalfStrengthAndStackedLayers) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  QTV_MaterialMapSource* source = MakeSource(8, 8);
  Paint(source->GetLayerData(base, true), 100, 0, 50, 255);
  Paint(source->GetLayerData(top, true), 200, 100, 0, 255);
  // 0.5 x 255 = 127.5 is cut to 127, which is why the results below lie just off the exact middle.
  top->Strength = 0.5f;  // 127
  source->ResolveMapLayers(true);
  // colour 100 + (200 - 100) x 127 / 255 = 149; 0 + 100 x 127 / 255 = 49; 50 - 50 x 127 / 255 = 26 (truncated toward 0: 50 - 24).
  ExpectPixel(Pixel(source, 3, 3), 149, 49, 26, "half strength");
  // Index 27 is pixel (3, 3) of the 8 pixel wide mask: 3 x 8 + 3. A half-strength layer over an
  // opaque one leaves the result opaque.
  EXPECT_EQ(source->GetMaskPixels()[27], 255);

  // A hidden layer adds nothing; a locked one takes part as usual.
  top->State = eLayerState_Hidden;
  source->ResetTileGrid();
  source->ResolveMapLayers(true);
  ExpectPixel(Pixel(source, 3, 3), 100, 0, 50, "top hidden");
  top->State = eLayerState_Locked;
  source->ResetTileGrid();
  source->ResolveMapLayers(true);
  ExpectPixel(Pixel(source, 3, 3), 149, 49, 26, "top locked");

  // Hiding every layer leaves the map transparent.
  base->State = top->State = eLayerState_Hidden;
  source->ResetTileGrid();
  source->ResolveMapLayers(true);
  ExpectPixel(Pixel(source, 3, 3), 0, 0, 0, "all hidden");
  EXPECT_EQ(source->GetMaskPixels()[27], 0);
}

TEST_F(MapSourceComposite, RunsFollowTheListedOrder) {
  AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(640, 640);
  // A new map has its whole grid pending. This empties it, so the runs below come from the two
  // invalidated tiles alone.
  source->ResolveMapLayers(true);
  const float tile = 1.0f / 64.0f;
  // Tiles 5 and 6 of row 2, widened by two texels: each rectangle keeps inside its tile.
  auto invalidate = [&](int column) {
    // Aims at the tile's centre. With 640 / 64 = 10 pixels to a tile, column 5 gives x = 55, and
    // two texels to each side stay within 50 to 60.
    const float u = (column + 0.5f) * tile, v = 2.5f * tile;
    source->InvalidateTiles(u, v, u, v);
  };
  invalidate(5);
  invalidate(6);
  std::vector<QTV_TileRun> runs;
  source->CollectPendingRuns(runs);
  // Tile 6 begins at x = 60, where tile 5 ends, so the two are joined into one run.
  EXPECT_TRUE(RunsEqual(runs, {{50, 20, 70, 30}}));

  source->ResolveMapLayers(true);
  invalidate(6);
  invalidate(5);
  runs.clear();
  source->CollectPendingRuns(runs);
  // The same tiles in the other order stay two runs: a tile is joined to the run before it only
  // when it continues it to the right.
  EXPECT_TRUE(RunsEqual(runs, {{60, 20, 70, 30}, {50, 20, 60, 30}}));
}

TEST_F(MapSourceComposite, OnlyPendingTilesAreComposited) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(1280, 1280);  // tiles of 20 x 20 pixels
  QTV_MaterialMapSource* copy = source->GetLayerData(base, true);
  Paint(copy, 10, 20, 30, 255);
  source->ResolveMapLayers(true);

  // Nothing pending: nothing changes.
  Paint(source, 1, 1, 1, 255);
  source->ResolveMapLayers(true);
  ExpectPixel(Pixel(source, 50, 50), 1, 1, 1, "no pending tile");

  // One tile: column 1, row 2.
  source->InvalidateTiles(1.5f / 64.0f, 2.5f / 64.0f, 1.5f / 64.0f, 2.5f / 64.0f);
  ASSERT_EQ(source->GetPendingTileCount(), 1);
  source->ResolveMapLayers(true);
  // Samples an area of 4 x 4 tiles, which includes the neighbours on each side of the invalidated
  // one.
  for (int y = 0; y < 80; y += 3)
    for (int x = 0; x < 80; x += 3) {
      const bool inTile = x >= 20 && x < 40 && y >= 40 && y < 60;
      if (inTile) ExpectPixel(Pixel(source, x, y), 10, 20, 30, "in the tile");
      else ExpectPixel(Pixel(source, x, y), 1, 1, 1, "outside the tile");
    }
}

TEST_F(MapSourceComposite, TilesOfASmallMapSpanOneOrTwoPixels) {
  AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(100, 100);
  source->ResolveMapLayers(true);
  source->InvalidateTiles(0.0f, 0.0f, 0.0f, 0.0f);  // widened to columns and rows 0 and 1
  std::vector<QTV_TileRun> runs;
  source->CollectPendingRuns(runs);
  // Column 0 spans x = 0 only, column 1 x = 1 and 2; the same for rows.
  EXPECT_TRUE(RunsEqual(runs, {{0, 0, 3, 1}, {0, 1, 3, 3}}));
}

TEST_F(MapSourceComposite, CopiesOfAnotherSizeAreResampledFirst) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(64, 64);
  QTV_MaterialMapSource* copy = source->GetLayerData(base, true);
  copy->SetDimensions(32, 32, 3);
  // The mask is an image with its own size, so it is shrunk separately, and the resolve has to
  // bring both back to 64 x 64.
  copy->GetMask().SetDimensions(32, 32, 1);
  Paint(copy, 7, 8, 9, 255);
  source->ResolveMapLayers(true);
  EXPECT_EQ(copy->GetWidth(), 64);
  EXPECT_EQ(copy->GetMask().GetWidth(), 64);
  // The last pixel lies outside the 32 x 32 the copy had, so it is right only if the copy was
  // resampled before use.
  ExpectPixel(Pixel(source, 63, 63), 7, 8, 9, "resampled copy");
}

TEST_F(MapSourceComposite, WithoutCopiesOrLayersOrGroup) {
  // Layers but no copies: transparent everywhere.
  AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(8, 8);
  Paint(source, 50, 50, 50, 255);
  source->ResolveMapLayers(true);
  ExpectPixel(Pixel(source, 0, 0), 0, 0, 0, "no copies");
  EXPECT_EQ(source->GetMaskPixels()[0], 0);

  // No layer group, or a group without layers: nothing happens, the tiles stay pending.
  QTV_MaterialMapSource* plain = MakeSource(8, 8, false);
  Paint(plain, 50, 50, 50, 255);
  plain->ResolveMapLayers(false);
  ExpectPixel(Pixel(plain, 0, 0), 50, 50, 50, "no group");
  EXPECT_EQ(plain->GetPendingTileCount(), 4096);
  // The early return comes before a mask is made for the map.
  EXPECT_EQ(plain->GetMaskPixels(), nullptr);
}

TEST_F(MapSourceComposite, ManyThreadsGiveTheBytesOfOne) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  top->Strength = 0.7f;
  QTV_MaterialMapSource* source = MakeSource(300, 200);
  for (QTV_MapLayer* layer : {base, top}) {
    QTV_MaterialMapSource* copy = source->GetLayerData(layer, true);
    uint8_t* p = copy->GetPixels();
    uint8_t* m = copy->GetMaskPixels();
    // The products wrap at 256, giving bytes that change from pixel to pixel; the layer's ID
    // shifts the pattern so that the two copies differ. Mixed up rows or layers would therefore
    // change the result.
    for (uint64_t i = 0; i < copy->GetByteCount(); ++i) p[i] = static_cast<uint8_t>(i * 31 + layer->GetID());
    for (uint64_t i = 0; i < copy->GetMask().GetByteCount(); ++i) m[i] = static_cast<uint8_t>(i * 17);
  }
  source->ResolveMapLayers(false, 1);
  std::vector<uint8_t> one(source->GetPixels(), source->GetPixels() + source->GetByteCount());
  source->ResetTileGrid();
  // Wipes the first result, so the second resolve has to produce the bytes itself instead of
  // finding them already there.
  Paint(source, 0, 0, 0, 0);
  source->ResolveMapLayers(false, 100);
  EXPECT_EQ(std::memcmp(one.data(), source->GetPixels(), one.size()), 0);
}

TEST_F(MapSourceComposite, PartlyTransparentPixelsAreStraightenedThenLaidOverTheChecker) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(8, 8);
  Paint(source->GetLayerData(base, true), 200, 100, 50, 128);
  // Accumulated over black: 100, 50, 25 at alpha 128; straight: x 255 / 128.
  source->ResolveMapLayers(true);
  // 200 x 128 / 255 is cut to 100, and 100 x 255 / 128 = 199.2 to 199. Both cuts lose a little, so
  // the painted 200, 100, 50 comes back as 199, 99, 49.
  ExpectPixel(Pixel(source, 0, 0), 199, 99, 49, "straight colour");
  EXPECT_EQ(source->GetMaskPixels()[0], 128);
  // Over the second checker colour (0, 255, 0) at (0, 0): k + (c - k) x 128 / 255.
  source->ResetTileGrid();
  source->ResolveMapLayers(false);
  // Red is 199 x 128 / 255 = 99.9, cut to 99. Green is 255 - 156 x 128 / 255 = 255 - 78 = 177,
  // with the difference cut toward zero.
  ExpectPixel(Pixel(source, 0, 0), 99, 177, 24, "over the checker");
}

TEST_F(MapSourceComposite, OpaqueRunsOfEveryLengthEndWhereTheTranslucentPixelsBegin) {
  // Row y holds opaque runs of y / 2 + 1 pixels, each followed by a
  // translucent pixel (even rows) or a translucent and a transparent one (odd
  // rows), so that the finishing step's pass over opaque pixels meets a lone
  // pixel that is not opaque at every place of sixteen; the pixels after
  // each run are straightened and laid over the checker of their own place.
  QTV_MapLayer* base = AddLayer("Base");
  constexpr int32_t kWidth = 100, kHeight = 40;
  QTV_MaterialMapSource* source = MakeSource(kWidth, kHeight);
  QTV_MaterialMapSource* copy = source->GetLayerData(base, true);
  Paint(copy, 200, 100, 50, 255);
  uint8_t* mask = copy->GetMaskPixels();
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // For y = 3 the run is 2 and the period 4, so the alphas repeat as 255, 255, 128, 0. For y =
      // 2 the period is 3 and there is no 0. Over the 40 rows the run grows from 1 to 20, past
      // sixteen.
      const int32_t run = y / 2 + 1, at = x % (run + 1 + y % 2);
      mask[y * kWidth + x] = at < run ? 255 : at == run ? 128 : 0;
    }
  // Straight colour of 200, 100, 50 at alpha 128, and over each checker colour.
  const uint8_t translucent[3] = {199, 99, 49}, overFirst[3] = {227, 49, 24}, overSecond[3] = {99, 177, 24};
  for (const bool noCheckerboard : {true, false}) {
    source->ResetTileGrid();
    source->ResolveMapLayers(noCheckerboard);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t alpha = mask[y * kWidth + x];
        // The checker follows the pixel's place in the map, not its place in the run, so an offset
        // lost after an opaque run would show here.
        const bool first = ((x / 4 + y / 4) & 1) != 0;
        const uint8_t opaque[3] = {200, 100, 50}, black[3] = {0, 0, 0};
        const uint8_t* expected = alpha == 255         ? opaque
                                  : alpha == 128       ? (noCheckerboard ? translucent : first ? overFirst : overSecond)
                                  : noCheckerboard     ? black
                                  : first              ? kFirstChecker
                                                       : kSecondChecker;
        const uint8_t* got = Pixel(source, x, y);
        // Stops at the first wrong pixel, whose place and alpha tell which run length failed.
        ASSERT_TRUE(std::memcmp(got, expected, 3) == 0)
            << "pixel (" << x << ", " << y << ") alpha " << int(alpha) << (noCheckerboard ? "" : " over the checker")
            << ": got " << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2]);
      }
  }
}
