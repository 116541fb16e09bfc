// Deleting and merging image layers: the questions, the undo history, the
// maps left behind and the merged layer's pixels; and the change report that
// every other change of a layer gives its maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "layer_scene.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "qtv_os_script.h"
#include "texts/QTV_UITextTable.h"

namespace {

class CountingUndo : public QTV_UndoManagerInterface {
 public:
  void ClearUndoList() override { ++undoCleared; }
  void ClearRedoList() override { ++redoCleared; }
  int undoCleared = 0;
  int redoCleared = 0;
};

using Rgb = std::array<int, 3>;

class ImageLayerStackScene : public LayerScene {
 protected:
  void RegisterManagers() override {
    LayerScene::RegisterManagers();
    QTV_RegisterMapManager();
    QTV_Managers::SetFactory(QTV_Managers::eUndo, [](QTV_Managers& registry) -> QTV_Manager* {
      auto* undo = new CountingUndo;
      registry.undoManager = undo;
      return undo;
    });
  }
  void SetUp() override {
    LayerScene::SetUp();
    if (HasFatalFailure()) return;
    undo_ = dynamic_cast<CountingUndo*>(QTV_Managers::Find(QTV_Managers::eUndo));
    ASSERT_NE(undo_, nullptr);
    group_ = QTV_MapManagerInterface::Get().GetImageLayerGroup();
    ASSERT_NE(group_, nullptr);
    map_ = QTV_GetMapManager()->CreateMapSource();
    map_->SetDimensions(kSide, kSide, 3);
    map_->ClearToColorRGBA(1, 0, 0, 1);
  }
  void TearDown() override {
    LayerScene::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eUndo, nullptr);
  }

  std::vector<QTV_LayerDefinition*> Layers() {
    std::vector<QTV_LayerDefinition*> all;
    QTV_LayerGroup::CollectLayers(group_, all);
    return all;
  }
  std::vector<std::string> LayerNames() {
    std::vector<std::string> names;
    for (QTV_LayerDefinition* layer : Layers()) names.push_back(layer->GetName());
    return names;
  }
  // "Background", "New Layer" and "New Layer (1)", the last current and highlighted.
  void MakeThreeLayers() {
    layers_->CreateNewImageLayer();
    layers_->CreateNewImageLayer();
    ASSERT_EQ(LayerNames(), (std::vector<std::string>{"Background", "New Layer", "New Layer (1)"}));
    undo_->undoCleared = undo_->redoCleared = 0;
  }
  QTV_MaterialMapSource* Copy(QTV_LayerDefinition* layer, bool create = false) {
    return map_->GetLayerData(layer, create);
  }
  // Fills the layer's copy with a colour at the given coverage.
  void Paint(QTV_LayerDefinition* layer, Rgb colour, int coverage) {
    QTV_MaterialMapSource* copy = Copy(layer, true);
    ASSERT_NE(copy, nullptr);
    uint8_t* pixels = copy->GetPixels();
    for (int i = 0; i < kSide * kSide; ++i)
      for (int c = 0; c < 3; ++c) pixels[i * 3 + c] = static_cast<uint8_t>(colour[c]);
    QTV_ImageMap& mask = copy->GetMask();
    mask.SetDimensions(kSide, kSide, 1);
    std::fill(mask.GetPixels(), mask.GetPixels() + kSide * kSide, static_cast<uint8_t>(coverage));
    copy->ResetTileGrid();
    map_->ResetTileGrid();
  }
  static Rgb Texel(QTV_ImageMap& map, int x, int y) {
    const uint8_t* p = map.GetPixels() + (y * kSide + x) * 3;
    return {p[0], p[1], p[2]};
  }
  static int Coverage(QTV_ImageMap& mask, int x, int y) { return mask.GetPixels()[y * kSide + x]; }

  static constexpr int kSide = 8;
  CountingUndo* undo_ = nullptr;
  QTV_LayerGroup* group_ = nullptr;
  QTV_MaterialMapSource* map_ = nullptr;
};

}  // namespace

// Nothing highlighted asks nothing; the answer No changes nothing and keeps
// the history; Yes deletes and empties it.
TEST_F(ImageLayerStackScene, DeletingAsksFirstAndEmptiesTheHistory) {
  MakeThreeLayers();
  QTV_OSScript script;
  for (QTV_LayerDefinition* layer : Layers()) layer->SetHighlighted(false);
  layers_->DeleteImageMapLayers();
  EXPECT_TRUE(script.Boxes().empty());

  Layers()[1]->SetHighlighted(true);
  script.QueueBoxAnswers({QTV_Box::No});
  layers_->DeleteImageMapLayers();
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text, "Are you sure that you want to delete the layer(s)? This cannot be undone.");
  EXPECT_EQ(LayerNames().size(), 3u);
  EXPECT_EQ(undo_->undoCleared, 0);

  script.QueueBoxAnswers({QTV_Box::Yes});
  layers_->DeleteImageMapLayers();
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Background", "New Layer (1)"}));
  EXPECT_EQ(undo_->undoCleared, 1);
  EXPECT_EQ(undo_->redoCleared, 1);
}

// Deleting every layer leaves each map the secondary colour without a mask.
TEST_F(ImageLayerStackScene, DeletingEveryLayerFillsTheMapsWithTheSecondaryColour) {
  MakeThreeLayers();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  ASSERT_NE(engine, nullptr);
  const float secondary[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  std::copy(secondary, secondary + 4, engine->secondaryPaintColour);
  for (QTV_LayerDefinition* layer : Layers()) layer->SetHighlighted(true);
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes});
  layers_->DeleteImageMapLayers();
  EXPECT_TRUE(Layers().empty());
  EXPECT_EQ(Texel(*map_, 3, 5), (Rgb{0, 255, 0}));
  EXPECT_EQ(map_->GetMask().GetWidth(), 0);
  EXPECT_EQ(map_->GetMask().GetHeight(), 0);
  EXPECT_EQ(undo_->undoCleared, 1);
  EXPECT_EQ(undo_->redoCleared, 1);
}

// The merged layer holds what the visible layers show together, straight:
// not the checker colours the map holds in its transparent texels, and not
// the hidden layer, which stays where it was.
TEST_F(ImageLayerStackScene, MergingCopiesABareCompositeOfTheVisibleLayers) {
  MakeThreeLayers();
  std::vector<QTV_LayerDefinition*> all = Layers();
  // Background: red, transparent in the left half.
  Paint(all[0], {255, 0, 0}, 255);
  uint8_t* background = Copy(all[0])->GetMask().GetPixels();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide / 2; ++x) background[y * kSide + x] = 0;
  // "New Layer": one green texel.
  Paint(all[1], {0, 255, 0}, 0);
  Copy(all[1])->GetMask().GetPixels()[5 * kSide + 5] = 255;
  // "New Layer (1)": blue, hidden.
  Paint(all[2], {0, 0, 255}, 255);
  all[2]->SetState(2);
  ASSERT_TRUE(all[2]->IsHidden());
  // The map as shown: the checkerboard in the transparent half.
  map_->GetResolvedPixels();
  ASSERT_NE(Texel(*map_, 0, 0), (Rgb{0, 0, 0}));

  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes});
  layers_->MergeVisibleImageLayers();
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text, QTV_UITextTable::GetText(1708));
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"New Layer (1)", "Merged Layers"}));
  all = Layers();
  EXPECT_EQ(QTV_LayerGroup::GetCurrentLayer(group_), all[1]);
  EXPECT_FALSE(all[0]->IsHighlighted());
  EXPECT_TRUE(all[1]->IsHighlighted());
  EXPECT_EQ(undo_->undoCleared, 1);
  EXPECT_EQ(undo_->redoCleared, 1);

  QTV_MaterialMapSource* merged = Copy(all[1]);
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->GetMask().GetWidth(), kSide);
  struct Case {
    int x, y;
    Rgb colour;
    int coverage;
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0}, 0},        // transparent: no checker colour
      {1, 6, {0, 0, 0}, 0},        //
      {6, 2, {255, 0, 0}, 255},    // the background alone
      {5, 5, {0, 255, 0}, 255},    // the green texel over it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texel(*merged, c.x, c.y), c.colour) << c.x << "," << c.y;
    EXPECT_EQ(Coverage(merged->GetMask(), c.x, c.y), c.coverage) << c.x << "," << c.y;
  }
  // The hidden layer keeps its own pixels.
  EXPECT_EQ(Texel(*Copy(all[0]), 0, 0), (Rgb{0, 0, 255}));
}

// Nothing visible asks nothing; No keeps the stack and the history.
TEST_F(ImageLayerStackScene, MergingNothingVisibleOrAnsweringNoChangesNothing) {
  MakeThreeLayers();
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::No});
  layers_->MergeVisibleImageLayers();
  EXPECT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(LayerNames().size(), 3u);
  for (QTV_LayerDefinition* layer : Layers()) layer->SetState(2);
  layers_->MergeVisibleImageLayers();
  EXPECT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(LayerNames().size(), 3u);
  EXPECT_EQ(undo_->undoCleared, 0);
}

// The interface offers both commands once the layer manager carries them out.
TEST_F(ImageLayerStackScene, DeletingAndMergingAreOffered) {
  for (const char* action : {"DeleteImageMapLayers", "MergeVisibleImageLayers", "CreateNewImageLayer"})
    EXPECT_TRUE(layers_->IsCommandAvailable(action)) << action;
}

// A change of a layer's blend type, strength, state or place changes the
// whole composite of every map holding a copy of it: each such change is
// counted on the map and leaves every tile to be composited again.
TEST_F(ImageLayerStackScene, EveryChangeOfALayerReportsItsMapsChangedWhole) {
  MakeThreeLayers();
  std::vector<QTV_LayerDefinition*> all = Layers();
  Paint(all[1], {0, 0, 255}, 128);
  auto* middle = dynamic_cast<QTV_MapLayer*>(all[1]);
  ASSERT_NE(middle, nullptr);
  struct Change {
    const char* label;
    std::function<void()> run;
  };
  const std::vector<Change> changes = {
      {"blend type", [&] { layers_->OnImageMapLayerBlendTypeSelected(middle, 5); }},
      {"strength", [&] { layers_->OnImageMapLayerStrengthChanged(middle, 0.3f); }},
      {"state from the menu", [&] { layers_->SetLayerState(middle, eLayerState_Hidden); }},
      {"state from its button", [&] { layers_->CycleLayerState(middle, false); }},
      {"place",
       [&] {
         QTV_List<QTV_BaseClass*>& members = group_->GetMembers();
         members.erase(std::find(members.begin(), members.end(), static_cast<QTV_BaseClass*>(middle)));
         members.push_back(middle);
         QTV_MapManagerInterface::Get().OnImageLayersChanged();
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    map_->ResolveMapLayers(false);
    ASSERT_EQ(map_->GetPendingTileCount(), 0);
    const int32_t counted = map_->GetChangeCounter();
    change.run();
    EXPECT_GT(map_->GetChangeCounter(), counted);
    EXPECT_EQ(map_->GetPendingTileCount(), QTV_MaterialMapSource::kTileCount);
    EXPECT_TRUE(map_->IsChanged());
  }
}
