#include <gtest/gtest.h>

#include <memory>

#include "base/QTV_Errors.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"

namespace {

class MapLayerTest : public testing::Test {
 protected:
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

// A layer group with a child group; the group owns and deletes both.
struct LayerTree {
  LayerTree() : top(new QTV_LayerGroup()), child(new QTV_TreeGroup()) { top->AddChild(child); }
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
  QTV_TreeGroup* below = new QTV_TreeGroup();
  plain->AddChild(below);
  plain->AddMember(new QTV_MapLayer());
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(below), nullptr);
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(below), nullptr);
  delete plain;

  // A first member of another class.
  LayerTree mixed;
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
  EXPECT_EQ(tree.top->CurrentLayerID, static_cast<int32_t>(first->GetID()));
  EXPECT_TRUE(first->Current);

  QTV_LayerGroup::SetCurrentLayer(tree.child, second);
  EXPECT_EQ(QTV_LayerGroup::GetCurrentMapLayer(tree.top), second);
  EXPECT_FALSE(first->Current);
  EXPECT_TRUE(second->Current);

  // The recorded layer is deleted (after leaving the list): the first takes over.
  tree.top->GetMembers().pop_back();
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
