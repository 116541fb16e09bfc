/*
 * Tests the map manager's commands on highlighted image maps: greyscale, invert, normalize, clear,
 * delete, export, import and dropping a map onto a viewport. CommandMapManager hands the commands
 * a tree and a layer group that the fixture owns, and recorders stand in for the undo and
 * input/output managers. A test adds maps, runs a command, and then compares pixels, undo targets,
 * log lines, message boxes and posted events. With a layer group present the pixel commands work
 * on the current layer's copy of a map instead of the map itself. Events stay queued until Pump or
 * Posted is called, so each expectation covers what was posted since the last pump.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "model/objects/object_fixture.h"
#include "objects/QTV_TreeGroup.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Records the map-source undo steps (kind 1005), one entry per target.
class MapUndoRecorder : public QTV_UndoManagerInterface {
 public:
  void AddMapSourceUndo(QTV_MaterialMapSource* source, bool keepRedo) override {
    // The pointers are kept for comparison and are not owned, so they must not be followed after a
    // map is deleted.
    targets.push_back(source);
    keepRedos.push_back(keepRedo);
  }
  std::vector<QTV_MaterialMapSource*> targets;
  std::vector<bool> keepRedos;
};

// Records the export and import requests.
class MapIORecorder : public QTV_IOManagerInterface {
 public:
  void ExportImageMaps(QTV_MaterialMapSource* source) override { exported.push_back(source); }
  void ExportImageMapLayer(QTV_MaterialMapSource* source) override { exportedLayers.push_back(source); }
  void ImportMapIntoLayer(QTV_MaterialMapSource* source, const char* path) override {
    // A null path is stored as an empty string, since a std::string cannot be built from null.
    imported.push_back({source, path ? path : ""});
  }
  // The import test expects this text to reach the file dialog unchanged as its wildcard.
  std::string GetImageFileDialogDescription() override { return "PNG files|*.png"; }
  std::vector<QTV_MaterialMapSource*> exported, exportedLayers;
  std::vector<std::pair<QTV_MaterialMapSource*, std::string>> imported;
};

// The map manager over a tree and an image-layer group that the test owns.
class CommandMapManager : public QTV_MapManager {
 public:
  QTV_TreeGroup* GetMapTree() override { return tree; }
  QTV_LayerGroup* GetImageLayerGroup() override { return layers; }
  QTV_TreeGroup* tree = nullptr;
  // Stays null until AddLayer is called; without a group the commands change the maps themselves.
  QTV_LayerGroup* layers = nullptr;
};

// Three bytes without padding, so a vector of these can be copied straight to and from a map with
// 3 bytes per pixel.
struct Rgb {
  uint8_t r, g, b;
};

class ImageMapCommandsTest : public ObjectSceneTest {
 protected:
  void SetUp() override {
    ObjectSceneTest::SetUp();
    maps_.tree = tree_.get();
  }
  void TearDown() override {
    // The tree goes first because its maps may point to the layer group through SetLayerGroup.
    tree_.reset();
    layers_.reset();
    ObjectSceneTest::TearDown();
  }

  // A highlighted 3-byte map of the given pixels (one row).
  QTV_MaterialMapSource* AddMap(const char* name, const std::vector<Rgb>& pixels, bool highlighted = true) {
    auto* map = new QTV_MaterialMapSource();
    // SetName takes a format, so the name goes through "%s"; a percent sign in it would otherwise
    // be read as a conversion.
    map->SetName("%s", name);
    map->SetDimensions(static_cast<int32_t>(pixels.size()), 1, 3);
    std::memcpy(map->GetPixels(), pixels.data(), pixels.size() * 3);
    map->SetHighlighted(highlighted);
    // The tree takes over the map; nothing here deletes it.
    tree_->AddMember(map);
    return map;
  }
  static std::vector<Rgb> PixelsOf(QTV_ImageMap* map) {
    // Assumes 3 bytes per pixel. For a map with an alpha byte it would mix up the channels, so the
    // alpha test compares the raw bytes instead.
    std::vector<Rgb> out(static_cast<size_t>(map->GetWidth()) * map->GetHeight());
    std::memcpy(out.data(), map->GetPixels(), out.size() * 3);
    return out;
  }
  // A layer group with one current layer.
  QTV_MapLayer* AddLayer() {
    layers_ = std::make_unique<QTV_LayerGroup>();
    auto* layer = new QTV_MapLayer();
    layers_->AddMember(layer);
    // The commands look for the copy that belongs to the current layer. Maps do not join the group
    // by themselves: a test also has to call SetLayerGroup on each of them.
    QTV_LayerGroup::SetCurrentLayer(layers_.get(), layer);
    maps_.layers = layers_.get();
    return layer;
  }
  // Joins the log's two lists, so a test need not know which kind of warning a command uses. The
  // plain ones come first, whatever the order in time.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> all = log_.warnings;
    all.insert(all.end(), log_.repeats.begin(), log_.repeats.end());
    return all;
  }
  std::vector<int32_t> Pump() {
    // Other event types are left out, so an empty result says nothing about them.
    return PumpEvents({eEventAllViewportsChanged, eEventShowMapsPage, eEventUpdateInterface,
                       eEventRebuildItemInspector});
  }

  MapIORecorder io_;
  // Members are built in the order of declaration and destroyed in reverse, so the recorder exists
  // before its slot and outlives it. The same holds for the undo pair below.
  EngineManager<QTV_IOManagerInterface, &QTV_Managers::ioManager> ioSlot_{QTV_Managers::eIO, &io_};
  MapUndoRecorder undo_;
  EngineManager<QTV_UndoManagerInterface, &QTV_Managers::undoManager> undoSlot_{QTV_Managers::eUndo, &undo_};
  std::unique_ptr<QTV_TreeGroup> tree_ = std::make_unique<QTV_TreeGroup>();
  std::unique_ptr<QTV_LayerGroup> layers_;
  CommandMapManager maps_;
};

// Has to be in the namespace of Rgb, where the comparison of two vectors finds it by the argument
// type.
bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

constexpr const char* kHighlightWarning = "Please highlight at least one map in the map manager.";

}  // namespace

TEST_F(ImageMapCommandsTest, GreyscaleTakesTheTruncatedMean) {
  QTV_MaterialMapSource* a = AddMap("A", {{10, 20, 31}, {255, 255, 254}, {1, 1, 2}});
  QTV_MaterialMapSource* b = AddMap("B", {{0, 0, 3}});
  AddMap("C", {{9, 9, 0}}, false);
  const int32_t counter = a->GetChangeCounter();
  maps_.ConvertImageMapsToGreyscale();
  // The mean is cut, not rounded: (10 + 20 + 31) / 3 = 20.3 gives 20 and (255 + 255 + 254) / 3 =
  // 254.7 gives 254.
  EXPECT_EQ(PixelsOf(a), (std::vector<Rgb>{{20, 20, 20}, {254, 254, 254}, {1, 1, 1}}));
  EXPECT_EQ(PixelsOf(b), (std::vector<Rgb>{{1, 1, 1}}));
  EXPECT_GT(a->GetChangeCounter(), counter);
  // The targets come in tree order, and C is missing because it is not highlighted.
  EXPECT_EQ(undo_.targets, (std::vector<QTV_MaterialMapSource*>{a, b}));
  EXPECT_EQ(undo_.keepRedos, (std::vector<bool>{false, false}));
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Converted the map A to greyscale.",
                                                      "Converted the map B to greyscale."}));
  // One event for two converted maps: it is posted once per command, not once per map.
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventRebuildItemInspector}));
}

TEST_F(ImageMapCommandsTest, InvertTwiceIsTheIdentity) {
  const std::vector<Rgb> original = {{0, 1, 2}, {128, 200, 255}};
  QTV_MaterialMapSource* a = AddMap("A", original);
  maps_.InvertImageMaps();
  // Each byte becomes 255 - value, so 200 turns into 55, and a second run restores it exactly.
  EXPECT_EQ(PixelsOf(a), (std::vector<Rgb>{{255, 254, 253}, {127, 55, 0}}));
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Inverted the colors in the map A"}));
  maps_.InvertImageMaps();
  EXPECT_EQ(PixelsOf(a), original);
  EXPECT_EQ(undo_.targets.size(), 2u);
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventRebuildItemInspector, eEventRebuildItemInspector}));
}

TEST_F(ImageMapCommandsTest, NormalizeStretchesTheMaskedRange) {
  // Inside the mask: 50, 100, 150; outside: 10 and 250, which neither change nor widen the range.
  QTV_MaterialMapSource* a = AddMap("A", {{50, 100, 150}, {10, 250, 10}, {100, 100, 100}});
  QTV_ImageMap& mask = a->GetMask();
  mask.SetDimensions(3, 1, 1);
  // Any value other than 0 counts as inside. The pixel with mask 1 is stretched in full, not
  // blended by 1 / 255.
  const uint8_t maskBytes[3] = {255, 0, 1};
  std::memcpy(mask.GetPixels(), maskBytes, 3);
  // Without a mask the whole map counts. The smallest and largest value are shared by the three
  // channels, so (10, 20, 30) becomes (0, 127, 255) instead of each channel being found constant.
  QTV_MaterialMapSource* uniform = AddMap("Uniform", {{10, 20, 30}, {10, 20, 30}});
  QTV_MaterialMapSource* grey = AddMap("Grey", {{128, 128, 128}});
  maps_.NormalizeImageMaps();
  // (100 - 50) * 255 / (150 - 50) = 127.5, cut to 127.
  EXPECT_EQ(PixelsOf(a), (std::vector<Rgb>{{0, 127, 255}, {10, 250, 10}, {127, 127, 127}}));
  EXPECT_EQ(PixelsOf(uniform), (std::vector<Rgb>{{0, 127, 255}, {0, 127, 255}}));
  // One value throughout: unchanged, but the undo step is still recorded.
  EXPECT_EQ(PixelsOf(grey), (std::vector<Rgb>{{128, 128, 128}}));
  EXPECT_EQ(undo_.targets, (std::vector<QTV_MaterialMapSource*>{a, uniform, grey}));
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventAllViewportsChanged, eEventRebuildItemInspector}));
}

// Without a highlighted map every command warns; only the clear posts nothing.
TEST_F(ImageMapCommandsTest, NothingHighlighted) {
  AddMap("A", {{1, 2, 3}}, false);
  struct Case {
    const char* name;
    void (QTV_MapManager::*command)();
    // Listed in the order of posting: normalize asks for the maps page before it reports the
    // changed viewports.
    std::vector<int32_t> events;
  };
  const Case cases[] = {
      {"clear", &QTV_MapManager::ClearImageMaps, {}},
      {"greyscale", &QTV_MapManager::ConvertImageMapsToGreyscale, {eEventShowMapsPage, eEventRebuildItemInspector}},
      {"invert", &QTV_MapManager::InvertImageMaps, {eEventShowMapsPage, eEventRebuildItemInspector}},
      {"normalize",
       &QTV_MapManager::NormalizeImageMaps,
       {eEventShowMapsPage, eEventAllViewportsChanged, eEventRebuildItemInspector}},
  };
  for (const Case& c : cases) {
    // A fresh log for each case, so that exactly one warning is expected every time.
    log_ = LineReportLog();
    QTV_OS::PrintHint("%s", "");  // so that the no-repeat warning shows again
    (maps_.*c.command)();
    EXPECT_EQ(Warnings(), (std::vector<std::string>{kHighlightWarning})) << c.name;
    EXPECT_EQ(Pump(), c.events) << c.name;
  }
  EXPECT_TRUE(undo_.targets.empty());
}

TEST_F(ImageMapCommandsTest, LayerCopiesAreTheTargets) {
  QTV_MapLayer* layer = AddLayer();
  QTV_MaterialMapSource* a = AddMap("A", {{10, 20, 30}});
  QTV_MaterialMapSource* b = AddMap("B", {{10, 20, 30}});
  a->SetLayerGroup(layers_.get());
  b->SetLayerGroup(layers_.get());

  // No copies for the current layer: nothing to convert.
  maps_.ConvertImageMapsToGreyscale();
  EXPECT_EQ(Warnings(), (std::vector<std::string>{kHighlightWarning}));
  EXPECT_TRUE(undo_.targets.empty());
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventShowMapsPage, eEventRebuildItemInspector}));

  // A's copy is changed; the map itself keeps its pixels but hears of the change.
  QTV_MaterialMapSource* copy = nullptr;
  // With true as the last argument a missing copy is made; with false it is only looked up.
  ASSERT_TRUE(a->GetLayerData(copy, layer, true));
  std::memcpy(copy->GetPixels(), "\x01\x02\x03", 3);
  const int32_t counter = a->GetChangeCounter();
  maps_.InvertImageMaps();
  EXPECT_EQ(undo_.targets, (std::vector<QTV_MaterialMapSource*>{copy}));
  EXPECT_EQ(PixelsOf(copy)[0], (Rgb{254, 253, 252}));
  EXPECT_EQ(PixelsOf(a)[0], (Rgb{10, 20, 30}));
  // The counter of the owning map has to rise even though its own pixels stay, since what it shows
  // depends on its layers.
  EXPECT_GT(a->GetChangeCounter(), counter);
}

TEST_F(ImageMapCommandsTest, ClearReportsTheCountAndFillsMasks) {
  // The clear colour is the secondary paint colour, scaled by 255 and cut: 0.5 gives 127.
  engine_->secondaryPaintColour[0] = 1.0f;
  engine_->secondaryPaintColour[1] = 0.5f;
  engine_->secondaryPaintColour[2] = 0.0f;
  QTV_MaterialMapSource* a = AddMap("A", {{1, 2, 3}, {4, 5, 6}});
  a->GetMask().SetDimensions(2, 1, 1);
  // A value other than 0 and 255, so that both ways of clearing the mask show as a change.
  std::memset(a->GetMask().GetPixels(), 200, 2);
  QTV_MaterialMapSource* b = AddMap("B", {{7, 8, 9}});
  QTV_MaterialMapSource* c = AddMap("C", {{7, 8, 9}});
  maps_.ClearImageMaps();
  for (QTV_MaterialMapSource* map : {a, b, c})
    for (const Rgb& p : PixelsOf(map)) EXPECT_EQ(p, (Rgb{255, 127, 0})) << map->GetName();
  EXPECT_EQ(a->GetMask().GetPixels()[0], 0);
  EXPECT_EQ(a->GetMask().GetPixels()[1], 0);
  EXPECT_EQ(undo_.targets.size(), 3u);
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Cleared 3 maps"}));
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventRebuildItemInspector}));

  // One map: its name; Alt fills the mask with 255.
  b->SetHighlighted(false);
  c->SetHighlighted(false);
  log_ = LineReportLog();
  QTV_OS::SetAltPressed(true);
  maps_.ClearImageMaps();
  // The key state is global and is released right after the command, so that it does not affect
  // later code.
  QTV_OS::SetAltPressed(false);
  EXPECT_EQ(a->GetMask().GetPixels()[1], 255);
  // A single cleared map is reported by name instead of by count.
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Cleared the map \"A\""}));
}

TEST_F(ImageMapCommandsTest, ClearWithLayersSkipsMissingCopiesUnlessAlt) {
  QTV_MapLayer* layer = AddLayer();
  QTV_MaterialMapSource* maps[3];
  for (int i = 0; i < 3; ++i) {
    maps[i] = AddMap(i == 0 ? "A" : (i == 1 ? "B" : "C"), {{1, 2, 3}});
    maps[i]->SetLayerGroup(layers_.get());
  }
  QTV_MaterialMapSource* copy = nullptr;
  // Only A gets a copy for the current layer; B and C have the group but nothing in it yet.
  ASSERT_TRUE(maps[0]->GetLayerData(copy, layer, true));
  maps_.ClearImageMaps();
  // Only A's copy is cleared, yet all three count.
  EXPECT_EQ(undo_.targets, (std::vector<QTV_MaterialMapSource*>{copy}));
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Cleared 3 maps"}));
  EXPECT_EQ(PixelsOf(maps[1])[0], (Rgb{1, 2, 3}));

  // With Alt the missing copies are made, white, with a mask of 255.
  QTV_OS::SetAltPressed(true);
  maps_.ClearImageMaps();
  QTV_OS::SetAltPressed(false);
  QTV_MaterialMapSource* bCopy = nullptr;
  // The false matters: this lookup makes no copy of its own, so finding one proves that the
  // command made it.
  ASSERT_TRUE(maps[1]->GetLayerData(bCopy, layer, false));
  EXPECT_EQ(PixelsOf(bCopy)[0], (Rgb{255, 255, 255}));
  EXPECT_EQ(bCopy->GetMask().GetPixels()[0], 255);
  // One step from the first clear and three from the second.
  EXPECT_EQ(undo_.targets.size(), 4u);
}

TEST_F(ImageMapCommandsTest, DeleteAsksAndNoChangesNothing) {
  AddMap("A", {{1, 2, 3}});
  AddMap("B", {{1, 2, 3}});
  AddMap("C", {{1, 2, 3}}, false);
  // Answers are used up in order, so they have to be queued before the command opens its box.
  script_.QueueBoxAnswers({QTV_Box::No});
  maps_.DeleteImageMaps(true);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  // The count covers the highlighted maps A and B, not C.
  EXPECT_EQ(script_.Boxes()[0].text, "Are you sure you want to delete the 2 selected items?");
  EXPECT_EQ(tree_->GetMembers().size(), 3u);
  EXPECT_TRUE(Pump().empty());

  script_.QueueBoxAnswers({QTV_Box::Yes});
  maps_.DeleteImageMaps(true);
  ASSERT_EQ(tree_->GetMembers().size(), 1u);
  EXPECT_EQ(tree_->GetMembers()[0]->GetName(), "C");
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventAllViewportsChanged, eEventUpdateInterface}));

  // One map: the question that says it cannot be undone.
  tree_->GetMembers()[0]->SetHighlighted(true);
  // No answer is queued for this box, and that does not count as Yes: the map stays.
  maps_.DeleteImageMaps(true);
  ASSERT_EQ(script_.Boxes().size(), 3u);
  EXPECT_EQ(script_.Boxes()[2].text,
            "Are you sure that you would like to delete this item?\n\n(Please note that this cannot be undone)");
  EXPECT_EQ(tree_->GetMembers().size(), 1u);
}

TEST_F(ImageMapCommandsTest, DeleteWithOnlyAFolderHighlightedWarns) {
  AddMap("A", {{1, 2, 3}}, false);
  auto* folder = new QTV_TreeGroup();
  folder->SetHighlighted(true);
  tree_->AddChild(folder);
  maps_.DeleteImageMaps(true);
  // Deleting needs a highlighted map, and a folder does not count as one. Exporting is less
  // strict, as its own test shows.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{kHighlightWarning}));
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventShowMapsPage}));
  EXPECT_EQ(tree_->GetMembers().size(), 1u);
}

TEST_F(ImageMapCommandsTest, DeleteOffersToResetTransparency) {
  struct Case {
    bool ask;
    long answer;
    float strength;  // afterwards
  };
  for (const Case& c : {Case{true, QTV_Box::Yes, 0.0f}, Case{true, QTV_Box::No, 0.75f}, Case{false, 0, 0.0f}}) {
    QTV_Object* object = AddObject("Body", Quad());
    QTV_Mesh* mesh = object->GetMesh();
    auto* material = new QTV_Material();
    material->SetName("%s", "Skin");
    mesh->AppendMaterial(material);
    QTV_MaterialMapSource* map = AddMap("Alpha", {{1, 2, 3}});
    QTV_MaterialMapBinding* binding = mesh->CreateMapBinding(map);
    material->Transparency->bindingID = static_cast<int32_t>(binding->GetID());
    material->Transparency->Strength = 0.75f;
    // The colour channel uses the same map, to show that the offer concerns transparency alone:
    // its strength stays 0.5 in every case.
    material->Color->bindingID = static_cast<int32_t>(binding->GetID());
    material->Color->Strength = 0.5f;

    // The script keeps the boxes of earlier rounds, so the count is taken relative to this one.
    const size_t boxes = script_.Boxes().size();
    // Yes to the deletion, then the answer to the transparency question.
    if (c.ask) script_.QueueBoxAnswers({QTV_Box::Yes, c.answer});
    maps_.DeleteImageMaps(c.ask);
    const std::vector<QTV_OSScript::Box> asked = script_.Boxes();
    if (c.ask) {
      ASSERT_EQ(asked.size(), boxes + 2) << c.answer;
      EXPECT_EQ(asked.back().text, QTV_UITextTable::GetText(636));
    } else {
      EXPECT_EQ(asked.size(), boxes) << "without ask nothing is asked";
    }
    // Without asking, the strength is reset as if the answer had been Yes; with No it keeps 0.75
    // although the map is gone.
    EXPECT_EQ(material->Transparency->Strength, c.strength) << c.ask << " " << c.answer;
    EXPECT_EQ(material->Color->Strength, 0.5f);
    EXPECT_TRUE(tree_->GetMembers().empty()) << "deleted whatever the answer";
    // The binding of the deleted map is gone from the mesh.
    EXPECT_TRUE(mesh->GetMapList().empty());
    EXPECT_EQ(material->Transparency->bindingID, 0);
    // Each round starts with an empty scene and adds its own object, so no earlier material is
    // left to be found.
    manager_->RemoveAllObjects();
  }
}

// Rows longer than the range pass's blocks, and maps with an alpha byte.
TEST_F(ImageMapCommandsTest, NormalizeLongRowsAndAlpha) {
  // 70 pixels make 210 bytes. The smallest value sits at byte 9 and the largest at byte 208, so a
  // pass that skipped either end of the row would get the wrong range.
  std::vector<Rgb> row(70, Rgb{100, 100, 100});
  row[3] = {60, 100, 100};    // the smallest value inside the first block
  row[69] = {100, 160, 100};  // the largest in the bytes after the last whole block
  QTV_MaterialMapSource* a = AddMap("A", row);
  auto* b = new QTV_MaterialMapSource();
  b->SetName("%s", "B");
  b->SetDimensions(2, 1, 4);
  // The alpha of 7 lies below the smallest colour value, 10. If alpha counted toward the range,
  // the results below would shift.
  const uint8_t rgba[8] = {10, 20, 30, 7, 40, 50, 60, 9};
  std::memcpy(b->GetPixels(), rgba, 8);
  b->SetHighlighted(true);
  tree_->AddMember(b);
  maps_.NormalizeImageMaps();
  const std::vector<Rgb> out = PixelsOf(a);
  EXPECT_EQ(out[3], (Rgb{0, 102, 102}));  // (100 - 60) * 255 / 100
  EXPECT_EQ(out[69], (Rgb{102, 255, 102}));
  EXPECT_EQ(out[0], (Rgb{102, 102, 102}));
  // The range is 10 to 60: (20 - 10) * 255 / 50 = 51 and (50 - 10) * 255 / 50 = 204.
  const uint8_t expected[8] = {0, 51, 102, 7, 153, 204, 255, 9};  // alpha kept
  EXPECT_EQ(std::memcmp(b->GetPixels(), expected, 8), 0);

  // Greyscale leaves the alpha byte too.
  maps_.ConvertImageMapsToGreyscale();
  // The means of the stretched values are (0 + 51 + 102) / 3 = 51 and (153 + 204 + 255) / 3 = 204.
  const uint8_t grey[8] = {51, 51, 51, 7, 204, 204, 204, 9};
  EXPECT_EQ(std::memcmp(b->GetPixels(), grey, 8), 0);
}

TEST_F(ImageMapCommandsTest, ExportHighlightedMaps) {
  AddMap("A", {{1, 2, 3}}, false);
  QTV_MaterialMapSource* b = AddMap("B", {{1, 2, 3}});
  maps_.ExportImageMap();
  EXPECT_EQ(io_.exported, (std::vector<QTV_MaterialMapSource*>{b}));
  maps_.ExportMapFromCurrentLayer();
  EXPECT_EQ(io_.exportedLayers, (std::vector<QTV_MaterialMapSource*>{b}));
  // One event for each of the two commands.
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventUpdateInterface, eEventUpdateInterface}));

  // A highlighted folder alone passes the check and exports nothing.
  b->SetHighlighted(false);
  auto* folder = new QTV_TreeGroup();
  folder->SetHighlighted(true);
  tree_->AddChild(folder);
  maps_.ExportImageMap();
  // Still the one export from before.
  EXPECT_EQ(io_.exported.size(), 1u);
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventUpdateInterface}));

  folder->SetHighlighted(false);
  maps_.ExportMapFromCurrentLayer();
  EXPECT_EQ(Warnings(), (std::vector<std::string>{kHighlightWarning}));
  EXPECT_EQ(Pump(), (std::vector<int32_t>{eEventShowMapsPage}));
  EXPECT_EQ(io_.exportedLayers.size(), 1u);
}

TEST_F(ImageMapCommandsTest, ImportOneFileIntoEveryHighlightedMap) {
  maps_.ImportMapIntoCurrentLayer();
  EXPECT_EQ(Warnings(), (std::vector<std::string>{kHighlightWarning}));
  // The check for highlighted maps comes before the dialog, so the user is not asked for a file
  // that nothing could take.
  EXPECT_TRUE(script_.FileDialogs().empty());

  QTV_MaterialMapSource* a = AddMap("A", {{1, 2, 3}});
  QTV_MaterialMapSource* b = AddMap("B", {{1, 2, 3}});
  engine_->importFolder = "/pictures/";
  // With no answer queued the file dialog counts as cancelled, yet it is recorded and can be
  // inspected.
  maps_.ImportMapIntoCurrentLayer();  // cancelled
  EXPECT_TRUE(io_.imported.empty());
  ASSERT_EQ(script_.FileDialogs().size(), 1u);
  EXPECT_EQ(script_.FileDialogs()[0].folder, "/pictures/");
  EXPECT_EQ(script_.FileDialogs()[0].wildcard, "PNG files|*.png");
  EXPECT_EQ(script_.FileDialogs()[0].defaultFileName, "");

  script_.QueueFileAnswer("/pictures/wood.png");
  maps_.ImportMapIntoCurrentLayer();
  using Import = std::pair<QTV_MaterialMapSource*, std::string>;
  // The file is asked for once and its path is passed on for each highlighted map in tree order.
  EXPECT_EQ(io_.imported, (std::vector<Import>{{a, "/pictures/wood.png"}, {b, "/pictures/wood.png"}}));
  // Nothing was pumped before, so this covers all three calls: even the one that warned did not
  // ask for the maps page, unlike the export commands.
  EXPECT_TRUE(Pump().empty());
}

// Without an input/output manager, exporting and importing refuse with a warning.
TEST_F(ImageMapCommandsTest, NeutralExportAndImportRefuse) {
  // The plain interface itself is used here, not the recorder. The null arguments do no harm, as
  // its methods just warn.
  QTV_IOManagerInterface neutral;
  neutral.ExportImageMaps(nullptr);
  neutral.ExportImageMapLayer(nullptr);
  neutral.ImportMapIntoLayer(nullptr, "x.png");
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Exporting image maps is not available.",
                                                     "Exporting image maps is not available.",
                                                     "Importing into an image layer is not available."}));
}

namespace {

// Viewport 0 at (10, 20) of 100 x 50 pixels, viewport 1 at (110, 20), the
// others hidden; normalised coordinates are the pixel position / 100.
class DropViewports : public TestViewportManager {
 public:
  QTV_Viewport* GetShownViewport(int32_t index, int32_t rect[4]) override {
    // A null answer stands for a hidden viewport. The rectangle is left untouched then, so the
    // caller must check the pointer first.
    if (index >= shownCount) return nullptr;
    // Position first, then width and height. Viewport 1 starts where viewport 0 ends, at x = 110.
    const int32_t r[4] = {10 + 100 * index, 20, 100, 50};
    for (int k = 0; k < 4; ++k) rect[k] = r[k];
    return TestViewport(index);
  }
  bool ScreenToNormalized(QTV_Viewport* viewport, int32_t x, int32_t y, float* nx, float* ny) override {
    // Keeps the pixel position as the caller gave it, which lets a test check that the viewport's
    // origin was taken off.
    converted.push_back({viewport, x, y});
    *nx = x / 100.0f;
    *ny = y / 100.0f;
    return true;
  }
  struct Conversion {
    QTV_Viewport* viewport;
    int32_t x, y;
  };
  int32_t shownCount = 2;
  std::vector<Conversion> converted;
};

class DroppedMapTest : public ImageMapCommandsTest {
 protected:
  void SetUp() override {
    ImageMapCommandsTest::SetUp();
    // A fatal failure in the base setup returns only from there, so it has to be checked before
    // the scene is used.
    if (HasFatalFailure()) return;
    object_ = AddObject("Body", Quad());
    mesh_ = object_->GetMesh();
    // The quad's own single material.
    ASSERT_EQ(mesh_->GetMaterialContainer().GetMaterialListCount(), 1);
    skin_ = mesh_->GetMaterialContainer().GetMaterialAt(0);
    skin_->SetName("%s", "Skin");
    map_ = AddMap("Map", {{1, 2, 3}});
    // From here on the viewport manager reports polygon 0 of this mesh as hit. Tests change these
    // fields to make other drops.
    viewports_.pickedMesh = mesh_;
    viewports_.pickedPolygon = 0;
    viewports_.shownChannel = "bump";
  }
  QTV_Material* AddMaterial(const char* name) {
    auto* material = new QTV_Material();
    material->SetName("%s", name);
    mesh_->AppendMaterial(material);
    return material;
  }
  // The 4001 events posted since the last pump.
  std::vector<QTVEvent> Posted() {
    PumpEvents({eEventAssignMapToChannel});
    return recorder_.Events();
  }

  DropViewports viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                    &viewports_};
  QTV_Object* object_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
  QTV_Material* skin_ = nullptr;
  QTV_MaterialMapSource* map_ = nullptr;
};

}  // namespace

TEST_F(DroppedMapTest, PostsTheBindingRequest) {
  // On the far edge of viewport 1: its own pixels (100, 50).
  EXPECT_TRUE(maps_.ApplyDroppedMap(map_, 210, 70));
  // Viewport 1 starts at (110, 20), so the drop at (210, 70) becomes (100, 50). The far edge still
  // counts as inside.
  ASSERT_EQ(viewports_.converted.size(), 1u);
  EXPECT_EQ(viewports_.converted[0].viewport, TestViewport(1));
  EXPECT_EQ(viewports_.converted[0].x, 100);
  EXPECT_EQ(viewports_.converted[0].y, 50);
  EXPECT_TRUE(script_.Boxes().empty()) << "a single material: no question";
  const std::vector<QTVEvent> posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  // A[0] is 0 when the map goes to the hit material alone and 1 for the whole object. C holds the
  // IDs of channel, mesh, material and map, in that order.
  EXPECT_EQ(posted[0].A[0], 0);
  // The viewport names the channel "bump", yet it is found as "Bump": the lookup ignores case.
  EXPECT_EQ(posted[0].C[0], static_cast<int32_t>(skin_->FindChannelByName("Bump")->GetID()));
  EXPECT_EQ(posted[0].C[1], static_cast<int32_t>(mesh_->GetID()));
  EXPECT_EQ(posted[0].C[2], static_cast<int32_t>(skin_->GetID()));
  EXPECT_EQ(posted[0].C[3], static_cast<int32_t>(map_->GetID()));
}

TEST_F(DroppedMapTest, AsksForTheWholeObjectWithoutAMaterialSet) {
  // The second material is what brings up the question, since with one material both answers would
  // mean the same.
  AddMaterial("Eyes");
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(maps_.ApplyDroppedMap(map_, 50, 40));
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text,
            "Would you like to apply the map to the whole object \"Body\"? Click \"No\" to apply it only to the "
            "material \"Skin\"?");
  std::vector<QTVEvent> posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].A[0], 1);

  // A mesh whose materials come from a material set is never asked.
  mesh_->SetCustomPropertyBool("MATERIAL_SET_LOADED", true);
  EXPECT_TRUE(maps_.ApplyDroppedMap(map_, 50, 40));
  EXPECT_EQ(script_.Boxes().size(), 1u);
  posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].A[0], 0);
}

// Drops that request nothing: the answer, the warning, no event.
TEST_F(DroppedMapTest, RefusedDrops) {
  struct Case {
    const char* name;
    int32_t x, y;
    int32_t shownCount;
    bool background;
    int32_t polygonMaterial;
    const char* channel;
    // What ApplyDroppedMap returns. True does not mean that a map was assigned: a drop on the
    // empty background gives true and posts nothing.
    bool answer;
    // Null where the drop is refused silently.
    const char* warning;
  };
  const Case cases[] = {
      {"outside the shown viewports", 250, 40, 2, false, 0, "bump", false, nullptr},
      {"viewport 0 hidden ends the search", 50, 40, 0, false, 0, "bump", false, nullptr},
      {"empty background", 50, 40, 2, true, 0, "bump", true, nullptr},
      {"material outside the list", 50, 40, 2, false, 3, "bump", false, "No material was found at this location"},
      {"channel the material lacks", 50, 40, 2, false, 0, "Sheen", false,
       "Please choose a texture channel (color, bump, etc.) from the \"Viewports - Display Mode...\" menu."},
      {"no channel shown", 50, 40, 2, false, 0, nullptr, false,
       "Please choose a texture channel (color, bump, etc.) from the \"Viewports - Display Mode...\" menu."},
  };
  for (const Case& c : cases) {
    log_ = LineReportLog();
    QTV_OS::PrintHint("%s", "");
    // Every field that a case varies is set again in each round, because the viewport manager and
    // the mesh are shared by all of them.
    viewports_.shownCount = c.shownCount;
    viewports_.pickedMesh = c.background ? nullptr : mesh_;
    viewports_.shownChannel = c.channel;
    // The mesh has one material, index 0, so the case with index 3 points outside its list.
    mesh_->SetPolygonMaterial(0, c.polygonMaterial);
    EXPECT_EQ(maps_.ApplyDroppedMap(map_, c.x, c.y), c.answer) << c.name;
    EXPECT_EQ(Warnings(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.name;
    EXPECT_TRUE(Posted().empty()) << c.name;
  }
  // A null map is turned down even at a position that would otherwise hit the mesh.
  EXPECT_FALSE(maps_.ApplyDroppedMap(nullptr, 50, 40));
}
