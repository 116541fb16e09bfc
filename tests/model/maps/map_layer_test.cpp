/*
 * Tests map layers, the groups that hold them and the normal blend. A lookup may start at any node
 * of a tree but reads the top group's members, and the current layer is kept both as an id on that
 * group and as a flag on the layer, so the tests check the two together. Blending is held first to
 * hand-worked pixels, then to the plain form's output on the same pseudo-random bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/QTV_Errors.h"
#include "maps/QTV_LayerBlendModes.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"

namespace {

class MapLayerTest : public testing::Test {
 protected:
  // The setter returns the mode it replaces, which TearDown puts back so that the change does not
  // reach later tests. An exception that escapes a test fails it, even from a call with no
  // expectation.
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

// A layer group with a child group; the group owns and deletes both.
struct LayerTree {
  LayerTree() : top(new QTV_LayerGroup()), child(new QTV_TreeGroup()) { top->AddChild(child); }
  // Deleting top deletes child in turn. A LayerTree must not be copied, or two destructors would
  // delete the same group.
  ~LayerTree() { delete top; }
  QTV_MapLayer* AddLayer() {
    auto* layer = new QTV_MapLayer();
    top->AddMember(layer);
    return layer;
  }
  QTV_LayerGroup* top;
  QTV_TreeGroup* child;
};

}  // namespace

TEST_F(MapLayerTest, FromIdFindsOnlyLiveMapLayers) {
  auto* layer = new QTV_MapLayer();
  auto otherOwner = std::make_unique<QTV_TreeGroup>();
  QTV_TreeGroup* other = otherOwner.get();
  EXPECT_EQ(QTV_MapLayer_FromId(layer->GetID()), layer);
  EXPECT_EQ(QTV_MapLayer_FromId(other->GetID()), nullptr);
  EXPECT_EQ(QTV_MapLayer_FromId(0), nullptr);
  EXPECT_EQ(QTV_MapLayer_FromId(1), nullptr);
  const uint32_t id = layer->GetID();
  delete layer;
  EXPECT_EQ(QTV_MapLayer_FromId(id), nullptr);
}

TEST_F(MapLayerTest, FirstMapLayerFromAnyNode) {
  LayerTree tree;
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(tree.child), nullptr);  // no members
  QTV_MapLayer* first = tree.AddLayer();
  tree.AddLayer();
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(tree.child), first);
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(tree.top), first);
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(nullptr), nullptr);

  // A tree whose top is a plain group.
  QTV_TreeGroup* plain = new QTV_TreeGroup();
  // The search from below leads to plain, which does hold a map layer, but as the top is not a
  // QTV_LayerGroup both lookups return null.
  QTV_TreeGroup* below = new QTV_TreeGroup();
  plain->AddChild(below);
  plain->AddMember(new QTV_MapLayer());
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(below), nullptr);
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(below), nullptr);
  delete plain;

  // A first member of another class.
  LayerTree mixed;
  // Only the first member counts: the map layer added after this source is not taken instead, and
  // the failed lookup leaves no current layer recorded.
  mixed.top->AddMember(new QTV_MaterialMapSource());
  mixed.AddLayer();
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(mixed.top), nullptr);
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(mixed.top), nullptr);
  EXPECT_EQ(mixed.top->CurrentLayerID, 0);
}

TEST_F(MapLayerTest, CurrentMapLayerFallsBackToTheFirst) {
  LayerTree tree;
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(tree.child), nullptr);
  QTV_MapLayer* first = tree.AddLayer();
  QTV_MapLayer* second = tree.AddLayer();

  // Nothing recorded: the first layer becomes current.
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(tree.child), first);
  // The getter also writes: it stores the fallback's id on the top group and sets the layer's
  // flag, so calling it can change the tree.
  EXPECT_EQ(tree.top->CurrentLayerID, static_cast<int32_t>(first->GetID()));
  EXPECT_TRUE(first->Current);

  QTV_LayerGroup::SetCurrentLayer(tree.child, second);
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(tree.top), second);
  EXPECT_FALSE(first->Current);
  EXPECT_TRUE(second->Current);

  // The recorded layer is deleted (after leaving the list): the first takes over.
  tree.top->GetMembers().pop_back();
  // The list must have dropped second by now, or it would keep a dangling pointer; pop_back does
  // that because second was added last. The group's recorded id may go stale, since it no longer
  // finds a live layer.
  delete second;
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(tree.child), first);
  EXPECT_EQ(tree.top->CurrentLayerID, static_cast<int32_t>(first->GetID()));
  EXPECT_TRUE(first->Current);

  QTV_LayerGroup::SetCurrentLayer(tree.top, nullptr);
  EXPECT_EQ(tree.top->CurrentLayerID, 0);
  EXPECT_FALSE(first->Current);
}

TEST_F(MapLayerTest, CollectMapSourcesInTreeOrder) {
  auto rootOwner = std::make_unique<QTV_TreeGroup>();
  QTV_TreeGroup* root = rootOwner.get();
  QTV_TreeGroup* a = new QTV_TreeGroup();
  QTV_TreeGroup* b = new QTV_TreeGroup();
  root->AddChild(a);
  root->AddChild(b);
  auto* s1 = new QTV_MaterialMapSource();
  auto* s2 = new QTV_MaterialMapSource();
  auto* s3 = new QTV_MaterialMapSource();
  // Members are added as s3, s1, s2, so the expected s1, s2, s3 comes from the walk and not from
  // insertion: a group's own members first, then its children in the order they were added. The
  // null member and the map layer are skipped.
  b->AddMember(s3);
  root->AddMember(s1);
  root->AddMember(nullptr);
  root->AddMember(new QTV_MapLayer());
  a->AddMember(s2);
  s2->SetHighlighted(true);

  EXPECT_EQ(root->GetName(), "New Folder");
  QTV_RootClassQueue<QTV_MaterialMapSource*> all;
  QTV_TreeGroup::CollectMapSources(root, all, false);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(static_cast<QTV_MaterialMapSource*>(all), s1);
  all.pop_front();
  EXPECT_EQ(static_cast<QTV_MaterialMapSource*>(all), s2);
  all.pop_front();
  EXPECT_EQ(static_cast<QTV_MaterialMapSource*>(all), s3);

  QTV_RootClassQueue<QTV_MaterialMapSource*> highlighted;
  QTV_TreeGroup::CollectMapSources(root, highlighted, true);
  ASSERT_EQ(highlighted.size(), 1u);
  EXPECT_EQ(static_cast<QTV_MaterialMapSource*>(highlighted), s2);
}

TEST_F(MapLayerTest, NormalBlendWeighsTheCopyByMaskAndStrength) {
  QTV_MapLayer layer;
  EXPECT_EQ(layer.GetBlendFunction(), &BlendMapLayer_Normal);
  // Three pixels in a row; the rectangle takes the middle one and the last.
  uint8_t colour[9] = {5, 5, 5, 100, 0, 50, 0, 0, 0};
  uint8_t alpha[3] = {5, 255, 0};
  const uint8_t copy[9] = {9, 9, 9, 200, 100, 0, 10, 20, 30};
  const uint8_t mask[3] = {255, 255, 128};
  layer.Strength = 0.5f;  // 127
  // The rectangle is given as first x and y, then end x and y, exclusive, then the map's size: 1,
  // 0, 3, 1 covers pixels 1 and 2 of the row.
  layer.GetBlendFunction()(&layer, colour, alpha, copy, mask, 1, 0, 3, 1, 3, 1);
  // Outside the rectangle: unchanged.
  EXPECT_EQ(colour[0], 5);
  EXPECT_EQ(alpha[0], 5);
  // m = 255 x 127 / 255 = 127: 100 + 100 x 127 / 255, 0 + 100 x 127 / 255,
  // 50 - 50 x 127 / 255 (the quotient truncated toward zero); alpha stays 255.
  EXPECT_EQ(colour[3], 149);
  EXPECT_EQ(colour[4], 49);
  // 50 x 127 / 255 is 24.9; cut to 24 it leaves 26, where rounding the negative quotient down
  // would give 25.
  EXPECT_EQ(colour[5], 26);
  EXPECT_EQ(alpha[1], 255);
  // m = 128 x 127 / 255 = 63 over black and alpha 0.
  EXPECT_EQ(colour[6], 10 * 63 / 255);
  EXPECT_EQ(colour[7], 20 * 63 / 255);
  EXPECT_EQ(colour[8], 30 * 63 / 255);
  EXPECT_EQ(alpha[2], 63);

  // Strength 0 changes nothing; the clearing run zeroes colour and alpha.
  layer.Strength = 0.0f;
  uint8_t before[9];
  std::memcpy(before, colour, 9);
  QTV_NormalLayerBlendRun(&layer, colour, alpha, copy, mask, 0, 0, 3, 1, 3, 1);
  EXPECT_EQ(std::memcmp(before, colour, 9), 0);
  ClearLayerBlendRun(colour, alpha, 1, 0, 3, 1, 3);
  const uint8_t cleared[9] = {5, 5, 5, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(colour, cleared, 9), 0);
  EXPECT_EQ(alpha[0], 5);
  EXPECT_EQ(alpha[1], 0);
  EXPECT_EQ(alpha[2], 0);
}

TEST_F(MapLayerTest, LayerStatesAndRegisteredData) {
  QTV_MapLayer layer;
  EXPECT_FALSE(layer.IsHidden());
  layer.State = eLayerState_Locked;
  EXPECT_TRUE(layer.IsLocked());
  EXPECT_FALSE(layer.IsHidden());
  layer.State = eLayerState_Hidden;
  EXPECT_TRUE(layer.IsHidden());
  EXPECT_EQ(QTV_LayerDefinition::FromID(layer.GetID()), &layer);

  // Registering ties three objects together: the owner finds the data by the layer's id, and the
  // data records the ids of both. Locals are destroyed in reverse order, so owner goes while layer
  // still exists.
  QTV_MaterialMapSource owner;
  auto* data = new QTV_MaterialMapSource(true);
  layer.RegisterLayerData(&owner, data);
  EXPECT_EQ(owner.FindLayerDataID(layer.GetID()), data->GetID());
  EXPECT_EQ(data->GetLayerID(), layer.GetID());
  EXPECT_EQ(data->GetOwnerID(), owner.GetID());
  EXPECT_EQ(data->GetLayerDefinition(), &layer);
  EXPECT_EQ(data->GetMapLayer(), &layer);
  owner.RegisterLayerData(&layer, data);  // again, through the set: kept, not deleted
  EXPECT_EQ(QTV_BaseClassA::GetByID(data->GetID()), data);
  // A null owner or null data must be accepted: these two calls pass by returning without an
  // exception.
  layer.RegisterLayerData(nullptr, data);
  layer.RegisterLayerData(&owner, nullptr);
}

TEST_F(MapLayerTest, NormalBlendGivesThePlainFormsBytes) {
  // Every mask, colour and strength pairing over rows whose lengths leave tails.
  constexpr int kWidth = 301, kHeight = 7;
  std::vector<uint8_t> colour(kWidth * kHeight * 3), alpha(kWidth * kHeight), copy(colour.size()), mask(alpha.size());
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint8_t>(seed >> 24);
  };
  // The smallest strength comes to 2 of 255, so the weight m is 0, 1 or 2: mask 127 gives 254 /
  // 255 = 0, mask 128 gives 1 and mask 255 gives 2.
  for (float strength : {1.0f, 0.7f, 0.01f}) {
    for (auto& b : colour) b = next();
    for (auto& b : alpha) b = next();
    for (auto& b : copy) b = next();
    for (auto& b : mask) b = next();
    mask[0] = 0, mask[1] = 255;
    std::vector<uint8_t> plainColour = colour, plainAlpha = alpha;
    QTV_MapLayer layer;
    layer.Strength = strength;
    QTV_NormalLayerBlendRun(&layer, colour.data(), alpha.data(), copy.data(), mask.data(), 3, 1, kWidth, kHeight, kWidth,
                            kHeight);
    QTV_NormalLayerBlendRunPlain(&layer, plainColour.data(), plainAlpha.data(), copy.data(), mask.data(), 3, 1, kWidth,
                                 kHeight, kWidth);
    // The whole arrays are compared, so a write left of x = 3 or into row 0, outside the
    // rectangle, would show as well if only one form made it.
    EXPECT_EQ(colour, plainColour) << strength;
    EXPECT_EQ(alpha, plainAlpha) << strength;
  }
}

TEST(MapLayerTypeNames, ImageLayersNameTheirBlendTypes) {
  QTV_MapLayer layer;
  std::string name;
  layer.GetTypeName(15, name);
  EXPECT_EQ(name, "Hue Up");
  layer.GetTypeShortName(27, name);
  EXPECT_EQ(name, "Nt.Con.Down");
  layer.GetTypeName(30, name);
  EXPECT_EQ(name, "undef");
  layer.BlendType = 1;
  layer.GetCurrentTypeName(name);
  EXPECT_NE(name, "undef");
}
