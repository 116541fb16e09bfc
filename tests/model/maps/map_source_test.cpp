/*
 * Exercises map sources in memory: which tiles wait for compositing, how contents and masks follow
 * size changes and copies, how layer copies are created and dropped, and how a source is paged out
 * with its relatives. The tile tests first call ResolveMapLayers to empty the pending list, then
 * make one change and look at what it put back. Each suite name is an alias of the shared fixture,
 * so each test starts with a new manager, an empty layer group and no sources. Sources from
 * MakeSource belong to the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "model/maps/map_source_support.h"

namespace {

// Order is dropped so that tests can compare tile numbers alone. A set also swallows duplicates,
// so a size below the reported count means that a tile was listed twice.
std::set<int32_t> PendingTiles(QTV_MaterialMapSource* source) {
  std::set<int32_t> tiles(source->GetPendingTiles(), source->GetPendingTiles() + source->GetPendingTileCount());
  EXPECT_EQ(tiles.size(), static_cast<size_t>(source->GetPendingTileCount())) << "a tile is listed twice";
  return tiles;
}

}  // namespace

using MapSourceTiles = MapSourceTest;

// The grid is 64 x 64 tiles whatever the map's size, so even a source without pixels starts with
// 4096 pending tiles, listed in index order.
TEST_F(MapSourceTiles, NewSourceHasEveryTilePendingAndItsDefaults) {
  QTV_MaterialMapSource source;
  EXPECT_EQ(source.GetName(), "Map.PNG");
  EXPECT_EQ(source.GetMapFileName(), "");
  EXPECT_EQ(source.GetFileFormat(), "PNG");
  EXPECT_EQ(source.GetDefaultColor()[0], 1.0f);
  EXPECT_EQ(source.GetDefaultColor()[2], 1.0f);
  EXPECT_EQ(source.GetAspectRatio(), 1.0f);
  EXPECT_EQ(source.GetCopiedFromID(), 0u);
  EXPECT_TRUE(source.IsCollapsed());
  EXPECT_FALSE(source.IsLayerData());
  EXPECT_EQ(source.GetWidth(), 0);
  EXPECT_EQ(source.GetMaskPixels(), nullptr);
  EXPECT_EQ(source.GetOverdrawBuffer().GetWidth(), 0);
  EXPECT_EQ(source.GetChangeCounter(), 0);
  ASSERT_EQ(source.GetPendingTileCount(), 4096);
  for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(source.GetPendingTiles()[i], i);
  QTV_MaterialMapSource copy(true);
  EXPECT_TRUE(copy.IsLayerData());
}

TEST_F(MapSourceTiles, InvalidateTilesWidensByTwoTexelsAndClampsToTheGrid) {
  AddLayer("Base");
  // With 1024 texels over 64 tiles, a tile is 16 texels wide, which the tile numbers below rely
  // on.
  QTV_MaterialMapSource* source = MakeSource(1024, 1024);
  // A new source has its whole grid pending; without this step a single invalidated tile could not
  // be told from the rest.
  source->ResolveMapLayers(true);
  ASSERT_EQ(source->GetPendingTileCount(), 0);

  const int32_t counter = source->GetChangeCounter();
  source->InvalidateTiles(0.5f, 0.5f, 0.5f, 0.5f);
  // The point lies at texel 512, the first of tile 32. Widened by two texels it spans 510 to 514,
  // and 510 / 16 = 31 while 514 / 16 = 32, so two columns and two rows are hit. Tile numbers are
  // column + row * 64.
  EXPECT_EQ(PendingTiles(source), (std::set<int32_t>{31 + 31 * 64, 32 + 31 * 64, 31 + 32 * 64, 32 + 32 * 64}));
  // One call counts as one change, however many tiles it marks.
  EXPECT_EQ(source->GetChangeCounter(), counter + 1);
  EXPECT_TRUE(source->IsChanged());
  // Already pending: listed once.
  source->InvalidateTiles(0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(source->GetPendingTileCount(), 4);

  source->ResolveMapLayers(true);
  // A rectangle wholly outside the map is not ignored: both ends clamp to the nearest tile, here
  // the first one and in the next case column 63, row 63, which is 63 + 63 * 64 = 4095.
  source->InvalidateTiles(-1.0f, -1.0f, -0.5f, -0.5f);
  EXPECT_EQ(PendingTiles(source), (std::set<int32_t>{0}));
  source->ResolveMapLayers(true);
  source->InvalidateTiles(1.5f, 2.0f, 7.0f, 9.0f);
  EXPECT_EQ(PendingTiles(source), (std::set<int32_t>{4095}));

  // The partial change notice takes the same way.
  source->ResolveMapLayers(true);
  // A single point in the corner: widening reaches texel 2 on one side and is clamped at 0 on the
  // other, so only tile 0 is marked.
  const float lower[2] = {0.0f, 0.0f}, upper[2] = {0.0f, 0.0f};
  source->OnPartialMapChanged(lower, upper);
  EXPECT_EQ(PendingTiles(source), (std::set<int32_t>{0}));
}

// A 0 x 0 map has no texels to turn into tiles, so the call must return before it touches the
// counter or the list.
TEST_F(MapSourceTiles, InvalidateTilesOnAnEmptyMapChangesNothing) {
  AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(0, 0);
  const int32_t counter = source->GetChangeCounter();
  const int32_t pending = source->GetPendingTileCount();
  source->InvalidateTiles(0.1f, 0.1f, 0.9f, 0.9f);
  EXPECT_EQ(source->GetChangeCounter(), counter);
  EXPECT_EQ(source->GetPendingTileCount(), pending);
}

TEST_F(MapSourceTiles, WholeMapChangeTellsTheManagerAndResetsTheGrid) {
  AddLayer("Base");
  QTV_MaterialMapSource* source = MakeSource(64, 64);
  source->ResolveMapLayers(true);
  // Setting up the source may already have recorded notices; only those of the call below should
  // be compared.
  maps_.invalidated.clear();
  const int32_t counter = source->GetChangeCounter();
  source->OnWholeMapChanged();
  EXPECT_EQ(source->GetChangeCounter(), counter + 1);
  EXPECT_EQ(source->GetPendingTileCount(), 4096);
  // The mask is announced as a map of its own, after the source, even though this source has no
  // mask pixels.
  EXPECT_EQ(maps_.invalidated, (std::vector<QTV_ImageMap*>{source, &source->GetMask()}));
}

TEST_F(MapSourceTiles, LayerChangeResetsTheGridOfTheSourcesWithItsData) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* other = AddLayer("Other");
  QTV_TreeGroup tree;
  // The changed layer knows no sources by itself; the manager's map tree is where they are found,
  // so both sources have to be in it.
  maps_.mapTree = &tree;
  QTV_MaterialMapSource* withData = MakeSource(16, 16);
  QTV_MaterialMapSource* without = MakeSource(16, 16);
  tree.AddMember(withData);
  tree.AddMember(without);
  ASSERT_NE(withData->GetLayerData(base, true), nullptr);
  withData->ResolveMapLayers(true);
  without->ResolveMapLayers(true);
  // Neither source holds data of this layer, so its change must leave the resolved grid alone.
  other->OnLayerChanged();
  EXPECT_EQ(withData->GetPendingTileCount(), 0);
  base->OnLayerChanged();
  EXPECT_EQ(withData->GetPendingTileCount(), 4096);
  EXPECT_EQ(without->GetPendingTileCount(), 0);
  // The fixture deletes the sources, so they are taken out before the local tree goes out of
  // scope.
  tree.ClearMembersRecursive(&tree);
}

// The image-layer group's reset (Escape's, a background colour's) reaches
// every source with data of any of its layers, and no other.
TEST_F(MapSourceTiles, LayerGroupResetResetsTheGridOfEverySourceWithDataOfItsLayers) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* other = AddLayer("Other");
  QTV_TreeGroup tree;
  maps_.mapTree = &tree;
  QTV_MaterialMapSource* withBase = MakeSource(16, 16);
  QTV_MaterialMapSource* withOther = MakeSource(16, 16);
  QTV_MaterialMapSource* without = MakeSource(16, 16);
  for (QTV_MaterialMapSource* source : {withBase, withOther, without}) tree.AddMember(source);
  // The two sources hold data of different layers, so a reset that looked at just one layer of the
  // group would miss one of them.
  ASSERT_NE(withBase->GetLayerData(base, true), nullptr);
  ASSERT_NE(withOther->GetLayerData(other, true), nullptr);
  for (QTV_MaterialMapSource* source : {withBase, withOther, without}) source->ResolveMapLayers(true);
  // Called through the base type, the one the map manager hands out, so the test takes the same
  // virtual route as a caller that got the group from the manager.
  QTV_LayerGroup* group = layers_;
  group->ResetLayerTileGrids();
  EXPECT_EQ(withBase->GetPendingTileCount(), 4096);
  EXPECT_EQ(withOther->GetPendingTileCount(), 4096);
  EXPECT_EQ(without->GetPendingTileCount(), 0);
  tree.ClearMembersRecursive(&tree);
}

using MapSourceContents = MapSourceTest;

TEST_F(MapSourceContents, InitializeFillsWithTheColourBytes) {
  QTV_MaterialMapSource* source = MakeSource(1, 1, false);
  // Backslashes are stored as forward slashes. The name is set here so that Initialize has
  // something to clear.
  source->SetMapFileName("C:\\maps\\skin.png");
  EXPECT_EQ(source->GetMapFileName(), "C:/maps/skin.png");
  const float colour[3] = {1.0f, 0.5f, 0.0f};
  source->Initialize(4, 2, colour);
  EXPECT_EQ(source->GetMapFileName(), "");
  ASSERT_EQ(source->GetByteCount(), 24u);
  for (int i = 0; i < 8; ++i) {
    const uint8_t* p = source->GetPixels() + i * 3;
    EXPECT_EQ(p[0], 255);
    // Colours are scaled by 255 and cut off, not rounded: 0.5 * 255 = 127.5 gives 127, and 0.999 *
    // 255 = 254.7 gives 254 further down.
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 0);
  }
  // Out of range and NaN clamp.
  const float wild[3] = {2.0f, -1.0f, 0.999f};
  source->Initialize(3, 1, wild);
  EXPECT_EQ(source->GetPixels()[0], 255);
  EXPECT_EQ(source->GetPixels()[1], 0);
  EXPECT_EQ(source->GetPixels()[2], 254);
  EXPECT_EQ(source->GetPendingTileCount(), 4096);

  source->InitializeNewMap(colour);
  EXPECT_EQ(source->GetWidth(), 2048);
  EXPECT_EQ(source->GetHeight(), 2048);
}

TEST_F(MapSourceContents, SetDimensionsMakesAnExistingMaskOpaque) {
  QTV_MaterialMapSource* source = MakeSource(4, 4, false);
  source->SetDimensions(4, 4, 3);
  EXPECT_EQ(source->GetMaskPixels(), nullptr);  // no mask stays without

  source->GetMask().SetDimensions(4, 4, 1);
  // A value that is neither 0 nor 255 shows whether the mask was really rewritten.
  std::memset(source->GetMaskPixels(), 7, 16);
  source->GetPixels()[5] = 99;
  // Asking for the size the map already has keeps its pixels but still resets the mask to opaque,
  // so callers cannot use it as a call without effect.
  source->SetDimensions(4, 4, 3);  // same size
  EXPECT_EQ(source->GetPixels()[5], 99);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(source->GetMaskPixels()[i], 255);
  source->SetDimensions(6, 2, 3);
  EXPECT_EQ(source->GetMask().GetWidth(), 6);
  EXPECT_EQ(source->GetMask().GetHeight(), 2);
  // The last of the 6 * 2 = 12 mask bytes, so the fill covers the new size and not just part of
  // it.
  EXPECT_EQ(source->GetMaskPixels()[11], 255);
}

// The source of the copy has no mask, so the alpha given to Paint goes nowhere. The target starts
// with a transparent 8 x 8 mask, which has to end up 3 x 2 and opaque.
TEST_F(MapSourceContents, CopyFromTakesTheImageAndSettingsButNotTheMask) {
  QTV_MaterialMapSource* other = MakeSource(3, 2, false);
  Paint(other, 1, 2, 3, 0);
  other->SetName("skin.png");
  other->SetMapFileName("maps/skin.png");
  other->SetCustomPropertyBool(kMapSourceIsFixedAsset, true);
  other->SetCollapsed(false);
  other->SetDefaultColor(0.5f, 0.5f, 0.5f);

  QTV_MaterialMapSource* target = MakeSource(8, 8, false);
  target->GetMask().SetDimensions(8, 8, 1);
  std::memset(target->GetMaskPixels(), 0, 64);
  target->CopyFrom(*other);
  EXPECT_EQ(target->GetWidth(), 3);
  EXPECT_EQ(target->GetHeight(), 2);
  EXPECT_EQ(std::memcmp(target->GetPixels(), other->GetPixels(), 18), 0);
  EXPECT_EQ(target->GetCopiedFromID(), other->GetID());
  EXPECT_EQ(target->GetName(), "skin.png");
  EXPECT_EQ(target->GetMapFileName(), "maps/skin.png");
  EXPECT_TRUE(target->GetCustomPropertyBool(kMapSourceIsFixedAsset));
  EXPECT_FALSE(target->IsCollapsed());
  // The default colour is the setting that does not travel: the other map's is 0.5, the target
  // keeps its own 1.0.
  EXPECT_EQ(target->GetDefaultColor()[0], 1.0f);
  ASSERT_EQ(target->GetMask().GetWidth(), 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(target->GetMaskPixels()[i], 255);

  // A source without pixels leaves the target as it was.
  QTV_MaterialMapSource empty;
  target->CopyFrom(empty);
  EXPECT_EQ(target->GetWidth(), 3);
  EXPECT_EQ(target->GetCopiedFromID(), other->GetID());
}

TEST_F(MapSourceContents, ResizeMapLimitsTheSidesAndResizesMaskAndCopies) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  QTV_MaterialMapSource* source = MakeSource(10, 10);
  source->GetMask().SetDimensions(10, 10, 1);
  QTV_MaterialMapSource* first = source->GetLayerData(base, true);
  QTV_MaterialMapSource* second = source->GetLayerData(top, true);
  ASSERT_TRUE(first && second);
  // Each side is limited by itself to 20000, so the proportions are not kept. The low height keeps
  // each image at 20000 * 100 * 3 bytes, 6 MB.
  source->ResizeMap(30000, 100);
  EXPECT_EQ(source->GetWidth(), 20000);
  EXPECT_EQ(source->GetHeight(), 100);
  EXPECT_EQ(source->GetMask().GetWidth(), 20000);
  // The pointers were taken before the resize: copies are resized in place, not replaced by new
  // objects.
  for (QTV_MaterialMapSource* copy : {first, second}) {
    EXPECT_EQ(copy->GetWidth(), 20000);
    EXPECT_EQ(copy->GetHeight(), 100);
    EXPECT_EQ(copy->GetMask().GetWidth(), 20000);
  }
}

using MapSourceLayerCopies = MapSourceTest;

TEST_F(MapSourceLayerCopies, GetLayerDataCreatesOneTransparentCopyPerLayer) {
  QTV_MaterialMapSource* source = MakeSource(5, 3, false);
  source->SetName("skin.png");
  // No layer group: the source itself.
  EXPECT_EQ(source->GetLayerData(static_cast<QTV_LayerDefinition*>(nullptr), false), source);
  // Without a layer group there is nowhere to register a copy, so asking for one to be created
  // still yields null.
  EXPECT_EQ(source->GetCurrentLayerData(true), nullptr);
  EXPECT_EQ(source->GetFirstLayerData(true), nullptr);
  EXPECT_EQ(source->GetRawPixels(true), nullptr);

  // A group without layers: still the source itself.
  source->SetLayerGroup(layers_);
  // With a group but no layers the source stands in for its own data, and no copy is made.
  EXPECT_EQ(source->GetCurrentLayerData(true), source);
  EXPECT_EQ(source->GetFirstLayerData(false), source);

  QTV_MapLayer* base = AddLayer("Base");
  // Once the group has a layer, the source no longer stands in for missing data: callers get null
  // until a copy is created.
  EXPECT_EQ(source->GetLayerData(static_cast<QTV_LayerDefinition*>(nullptr), false), nullptr);
  EXPECT_EQ(source->GetLayerData(base, false), nullptr);
  QTV_MaterialMapSource* copy = source->GetLayerData(base, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsLayerData());
  EXPECT_EQ(copy->GetName(), "skin.png");
  EXPECT_EQ(copy->GetWidth(), 5);
  EXPECT_EQ(copy->GetHeight(), 3);
  EXPECT_EQ(copy->GetBytesPerPixel(), 3);
  ASSERT_NE(copy->GetMaskPixels(), nullptr);
  // A new copy starts transparent, so it covers nothing in the composite until something is
  // painted on it.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(copy->GetMaskPixels()[i], 0);
  EXPECT_EQ(copy->GetLayerID(), base->GetID());
  EXPECT_EQ(copy->GetOwnerID(), source->GetID());
  // Asking to create again returns the existing copy; a second one would lose what was painted on
  // the first.
  EXPECT_EQ(source->GetLayerData(base, true), copy);
  EXPECT_EQ(source->GetCurrentLayerData(false), copy);
  EXPECT_EQ(source->GetFirstLayerData(false), copy);
  EXPECT_EQ(source->GetRawPixels(false), copy->GetPixels());

  // The source itself as a layer's data yields null.
  QTV_MapLayer* self = AddLayer("Self");
  source->SetSelfAsLayerData(self);
  // Even with creation asked for, the result is null: a caller never gets the source back as
  // though it were a separate copy.
  EXPECT_EQ(source->GetLayerData(self, true), nullptr);

  // The copy goes with its source.
  const uint32_t copyId = copy->GetID();
  // The test deletes the source itself; left in the list, it would be deleted a second time by the
  // fixture.
  sources_.clear();
  delete source;
  EXPECT_EQ(QTV_BaseClassA::GetByID(copyId), nullptr);
}

TEST_F(MapSourceLayerCopies, OrderedWalkDropsCopiesOfDeletedLayers) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  QTV_MaterialMapSource* source = MakeSource(2, 2);
  // The upper layer's copy is made first on purpose: the walk must follow the order of the layers
  // in the group, not that of creation.
  QTV_MaterialMapSource* upper = source->GetLayerData(top, true);
  QTV_MaterialMapSource* lower = source->GetLayerData(base, true);
  const auto& ordered = source->GetOrderedLayerData();
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].dataID, lower->GetID());
  EXPECT_EQ(ordered[1].dataID, upper->GetID());

  // Taken while the copy still exists, since the walk after the layer's removal leaves no object
  // to ask.
  const uint32_t upperId = upper->GetID();
  // The layer leaves the group before it is deleted, so the group never holds a pointer to a dead
  // layer.
  layers_->RemoveMember(top);
  delete top;
  const auto& remaining = source->GetOrderedLayerData();
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0].dataID, lower->GetID());
  EXPECT_EQ(QTV_BaseClassA::GetByID(upperId), nullptr);

  // A registered replacement deletes the data it replaces.
  auto* replacement = new QTV_MaterialMapSource(true);
  const uint32_t lowerId = lower->GetID();
  base->RegisterLayerData(source, replacement);
  EXPECT_EQ(QTV_BaseClassA::GetByID(lowerId), nullptr);
  EXPECT_EQ(source->GetLayerData(base, false), replacement);
  source->RemoveLayerData(base->GetID());
  EXPECT_EQ(source->GetLayerData(base, false), nullptr);
  source->RemoveLayerData(base->GetID());  // no entry: nothing
}

using MapSourcePaging = MapSourceTest;

TEST_F(MapSourcePaging, PageOutTakesTheWholeFamily) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top");
  QTV_MaterialMapSource* source = MakeSource(8, 8);
  // Every member needs pixels, or it would have nothing to page out. Layer copies come with a
  // mask, so they lack only the overdraw buffer.
  source->GetMask().SetDimensions(8, 8, 1);
  source->GetOverdrawBuffer().Reset(8, 8, 0);
  QTV_MaterialMapSource* first = source->GetLayerData(base, true);
  QTV_MaterialMapSource* second = source->GetLayerData(top, true);
  for (QTV_MaterialMapSource* copy : {first, second}) copy->GetOverdrawBuffer().Reset(8, 8, 0);
  Paint(source, 9, 8, 7, 255);

  QTV_List<QTV_ImageMap*> family;
  source->AppendToList(family);
  // Three maps (the source and two copies) with three images each: the map itself, its mask and
  // its overdraw buffer. Each group of three starts with its map, hence indices 0, 3 and 6.
  ASSERT_EQ(family.size(), 9u);
  EXPECT_EQ(family[0], source);
  EXPECT_EQ(family[3], first);
  EXPECT_EQ(family[6], second);

  // Paint has just handed out the source's pixels, yet this call pages the family out regardless;
  // holding back for touched members is left to PageOutUnlessTouched.
  source->PageOut();
  for (QTV_ImageMap* map : family) EXPECT_NE(map->GetPagingID(), 0u);
  // Reading a pixel brings back this one image, with its contents intact. Its paging id returns to
  // 0, while the mask and the copies stay paged out.
  EXPECT_EQ(Pixel(source, 7, 7)[0], 9);
  EXPECT_EQ(source->GetPagingID(), 0u);
  EXPECT_NE(source->GetMask().GetPagingID(), 0u);
  EXPECT_NE(first->GetPagingID(), 0u);
}

TEST_F(MapSourcePaging, MemoryReliefLeavesAFamilyWithATouchedMember) {
  QTV_MapLayer* base = AddLayer("Base");
  // Built by hand because MakeSource clears the pixels through GetPixels, which would mark the
  // source as touched too. Here the copy alone must hold the family back.
  QTV_MaterialMapSource* source = new QTV_MaterialMapSource(false);
  sources_.push_back(source);
  source->SetLayerGroup(layers_);
  source->SetDimensions(4, 4, 3);  // pixels never handed out
  QTV_MaterialMapSource* copy = source->GetLayerData(base, true);
  ASSERT_TRUE(copy->IsTouched());  // a stroke holds its pixels
  EXPECT_TRUE(source->IsFamilyTouched());
  // One touched member is enough: the refusal covers the whole family, so no member is paged out
  // before the touched one is noticed.
  EXPECT_FALSE(source->PageOutUnlessTouched());
  EXPECT_EQ(source->GetPagingID(), 0u);
  EXPECT_EQ(copy->GetPagingID(), 0u);

  // The qualified call runs the base class version for this image alone. The mask carries its own
  // mark and has to be cleared separately before the family counts as untouched.
  copy->QTV_ImageMap::ClearTouched();
  copy->GetMask().ClearTouched();
  EXPECT_FALSE(source->IsFamilyTouched());
  EXPECT_TRUE(source->PageOutUnlessTouched());
  EXPECT_NE(source->GetPagingID(), 0u);
  EXPECT_NE(copy->GetPagingID(), 0u);
}
