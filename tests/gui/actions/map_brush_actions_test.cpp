// The map, paint-channel, material and brush actions on the assembled engine:
// a channel row's map choice over a map tree with a folder, the channel
// strength, the paint-channel switches, the brush image and shape with Alt,
// the deformer locks, the smoothing angle, the brush colours and a reset of
// the brush shape without its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_EventIds.h"
#include "gui/actions/action_scene.h"
#include "gui/actions/command_events.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "qtv_test_data.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "tiles/QTV_BrushTileManager.h"
#include "utilities/QTV_UtilityManager.h"

using QTV::GUI::EventDispatch;

namespace {

// A scene with one imported model. The tests work on the "Color" and "Transparency" channels of
// its first material; all the pointers kept here are borrowed from the engine and looked up anew
// for each test.
class MapBrushActions : public ActionScene {
 protected:
  void SetUp() override {
    ActionScene::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the import would run on a scene that is not ready.
    if (HasFatalFailure()) return;
    script_.QueueFileAnswer(QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
    // The model comes in through the Import action itself, so one file dialog is already on record
    // when a test begins.
    ASSERT_TRUE(actions_.RunActionByName("Import", -1));
    spot_ = objects_->GetCurrentObject().Raw();
    ASSERT_NE(spot_, nullptr);
    const std::vector<QTV_Material*> materials = QTV_MaterialManager::GetMeshMaterials(spot_->GetMesh());
    ASSERT_FALSE(materials.empty());
    material_ = materials.front();
    colour_ = material_->FindChannelByName("Color");
    transparency_ = material_->FindChannelByName("Transparency");
    ASSERT_TRUE(colour_ && transparency_);
    // Drops the events posted by the import, so that a test which pumps events sees just its own.
    QTV_ClearEventQueues();
    importBoxes_ = script_.Boxes().size();  // the import asks about the UV range
  }
  void TearDown() override {
    // The Alt state belongs to QTV_OS and not to the scene. It is reset here so that a test that
    // stops early does not leave the key down for the next one.
    QTV_OS::SetAltPressed(false);
    ActionScene::TearDown();
  }
  static int32_t Id(QTV_BaseClassA* item) { return static_cast<int32_t>(item->GetID()); }
  // The map source the channel shows through its mesh's binding, or null.
  QTV_MaterialMapSource* BoundMap(QTV_MaterialChannel* channel) {
    // A channel stores the id of a binding, not the map. So the maps of the tree are tried one
    // after another until one has a binding in this mesh with that id. A map without a binding
    // gives null and is passed over.
    QTV_MeshMaterialContainer& container = spot_->GetMesh()->GetMaterialContainer();
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
    // The queue serves as its own cursor: where a map source is expected, `sources` converts to
    // its front element, and pop_front moves on to the next.
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapBinding* binding = container.FindMapBinding(sources, false);
      if (binding && static_cast<int32_t>(binding->GetID()) == channel->bindingID) return sources;
    }
    return nullptr;
  }

  // The boxes shown since the scene was set up.
  std::vector<QTV_OSScript::Box> Boxes() {
    std::vector<QTV_OSScript::Box> boxes = script_.Boxes();
    // The script keeps its boxes from the import on; the first importBoxes_ of them are cut from
    // this copy, so a test counts from zero.
    boxes.erase(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(importBoxes_));
    return boxes;
  }

  // Sends through actions_, a member of the base class and therefore already constructed when this
  // initialiser runs.
  CommandEvents events_{actions_};
  size_t importBoxes_ = 0;
  QTV_Object* spot_ = nullptr;
  QTV_Material* material_ = nullptr;
  QTV_MaterialChannel* colour_ = nullptr;
  QTV_MaterialChannel* transparency_ = nullptr;
};

// The row lists the maps of the whole tree: index k binds the k-th of them,
// a map in a folder too; 0 and any index past the list clear the map, and a
// transparency channel that loses its map asks whether to reset its strength.
TEST_F(MapBrushActions, AChannelsMapIndexNamesAMapOfTheWholeTree) {
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_UtilityManager* utility = QTV_GetUtilityManager();
  ASSERT_TRUE(maps && utility);
  auto* tree = dynamic_cast<QTV_TopTreeGroup*>(maps->GetMapTree());
  ASSERT_NE(tree, nullptr);
  QTV_MaterialMapSource* a = maps->CreateMapSource();
  QTV_MaterialMapSource* c = maps->CreateMapSource();
  QTV_TreeGroup* folder = utility->CreateNewFolder(tree);
  ASSERT_NE(folder, nullptr);
  // c is taken out of the top group before it goes into the folder, so that it has one place in
  // the tree and one index in the list.
  tree->RemoveMember(c);
  folder->AddMember(c);
  std::vector<QTV_MaterialMapSource*> listed;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  // The same walk over the tree as in BoundMap; its order is the order the indices follow.
  QTV_TreeGroup::CollectMapSources(tree, sources, false);
  for (; !sources.empty(); sources.pop_front()) listed.push_back(sources);
  ASSERT_GE(listed.size(), 2u);
  ASSERT_EQ(listed.back(), c) << "the folder's map comes after the top group's";
  // Indices count from 1 because 0 means no map, so the index of the last map equals the length of
  // the list. With just a and c in the tree, a would be 1, c 2, and 3 would already lie past the
  // end.
  const int32_t indexOfC = static_cast<int32_t>(listed.size());

  colour_->SetHighlighted(true);
  events_.SendInt("MaterialChannelMapSelected", indexOfC, Id(colour_));
  EXPECT_EQ(BoundMap(colour_), c);
  events_.SendInt("MaterialChannelMapSelected", 1, Id(colour_));
  EXPECT_EQ(BoundMap(colour_), listed.front());
  EXPECT_NE(listed.front(), c);
  (void)a;
  // The strength test below shows that a value sent from one row reaches all highlighted channels,
  // so the colour channel is released before the transparency channel takes its turn.
  colour_->SetHighlighted(false);

  transparency_->SetHighlighted(true);
  // The two ways to clear a map: the explicit 0 and the first index past the list.
  for (int32_t index : {0, indexOfC + 1}) {
    SCOPED_TRACE(index);
    // c is bound again in each round, because the question is about a channel that loses a map it
    // had.
    events_.SendInt("MaterialChannelMapSelected", indexOfC, Id(transparency_));
    ASSERT_EQ(BoundMap(transparency_), c);
    // Starts away from 0, so that the 0 at the end can come from the answer Yes alone.
    transparency_->Strength = 1.0f;
    const size_t asked = Boxes().size();
    script_.QueueBoxAnswers({QTV_Box::Yes});
    events_.SendInt("MaterialChannelMapSelected", index, Id(transparency_));
    EXPECT_EQ(BoundMap(transparency_), nullptr);
    ASSERT_EQ(Boxes().size(), asked + 1);
    EXPECT_EQ(Boxes().back().text.rfind("Would you like to reset the transparency strength back to 0?", 0), 0u);
    EXPECT_FLOAT_EQ(transparency_->Strength, 0.0f);
  }
}

TEST_F(MapBrushActions, ChannelStrengthAndOffsetGoToEveryHighlightedChannelUnclamped) {
  colour_->SetHighlighted(true);
  transparency_->SetHighlighted(true);
  // The value is a percentage, stored divided by 100: 250 becomes 2.5 and is not cut at 1. The id
  // names the row it was sent from, while the highlighting decides which channels take it.
  events_.SendFloat(&EventDispatch::MaterialChannelStrengthChanged, 250.0f, Id(colour_));
  EXPECT_FLOAT_EQ(colour_->Strength, 2.5f);
  EXPECT_FLOAT_EQ(transparency_->Strength, 2.5f);
  // Sent from the transparency row but read from the colour channel: -30 becomes -0.3, so negative
  // offsets pass too.
  events_.SendFloat(&EventDispatch::MaterialChannelOffsetChanged, -30.0f, Id(transparency_));
  EXPECT_FLOAT_EQ(colour_->Offset, -0.3f);
  // A row that is gone changes nothing.
  events_.SendFloat(&EventDispatch::MaterialChannelStrengthChanged, 10.0f, 0);
  // Both channels are still highlighted, so 10 would have given 0.1. The id 0 finds no channel,
  // and the value goes nowhere.
  EXPECT_FLOAT_EQ(colour_->Strength, 2.5f);
}

TEST_F(MapBrushActions, PaintChannelsToggleFromAHotkeyIndependently) {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  // The starting states are read rather than assumed; the toggle is judged against them.
  const bool current = tools.IsPaintChannelOn(QTV_PaintChannel::Current);
  const bool bump = tools.IsPaintChannelOn(QTV_PaintChannel::Bump);
  EXPECT_TRUE(actions_.RunActionByName("SetPaintChannelBump", -1));
  EXPECT_EQ(tools.IsPaintChannelOn(QTV_PaintChannel::Bump), !bump);
  EXPECT_EQ(tools.IsPaintChannelOn(QTV_PaintChannel::Current), current);
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  // A click carries the state of the box, so the channel ends up on whichever way the toggle above
  // left it.
  events_.Click("SetPaintChannelBump", true);
  EXPECT_TRUE(tools.IsPaintChannelOn(QTV_PaintChannel::Bump));
  events_.Click("SetPaintChannelSpecular", true);
  EXPECT_TRUE(tools.IsPaintChannelOn(QTV_PaintChannel::Specular));
  EXPECT_TRUE(tools.IsPaintChannelOn(QTV_PaintChannel::Bump)) << "several channels may be on";
}

TEST_F(MapBrushActions, WithAltTheBrushImageIsClearedAndTheDefaultShapeLoaded) {
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  // An image is loaded first, since clearing proves nothing when there is none.
  ASSERT_TRUE(io.SetBrushImageFromFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
  ASSERT_TRUE(QTV_BrushTileManagerInterface::Get().IsBrushImageLoaded());
  auto* shapes = dynamic_cast<QTV_BrushShapeManager*>(&QTV_BrushShapeManagerInterface::Get());
  ASSERT_NE(shapes, nullptr);
  // Any image can serve as a shape. This one has a corner that is not black, so the black corner
  // found later must come from the default shape.
  ASSERT_TRUE(io.LoadBrushShape(QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
  ASSERT_NE(shapes->ShapeImage.GetPixels()[0], 0) << "the texture's corner is not black";

  QTV_OS::SetAltPressed(true);
  // No file answer is queued: with Alt down the action clears the image without opening a dialog.
  EXPECT_TRUE(actions_.RunActionByName("LoadBrushImage", -1));
  EXPECT_FALSE(QTV_BrushTileManagerInterface::Get().IsBrushImageLoaded());
  EXPECT_TRUE(actions_.RunActionByName("LoadBrushShape", -1));
  EXPECT_TRUE(script_.FileDialogs().size() == 1u) << "only the import's dialog";
  // The soft round default: black corners, white middle.
  const int32_t w = shapes->ShapeImage.GetWidth(), h = shapes->ShapeImage.GetHeight();
  ASSERT_GT(w, 0);
  EXPECT_EQ(shapes->ShapeImage.GetPixels()[0], 0);
  // One byte per pixel, row after row: h / 2 full rows and then half a row lead to the middle.
  EXPECT_EQ(shapes->ShapeImage.GetPixels()[static_cast<size_t>(h / 2) * w + w / 2], 255);

  // Without Alt a dialog opens in the brush shape folder; cancelled, nothing changes.
  QTV_OS::SetAltPressed(false);
  // Nothing is queued for this dialog, which the script treats as cancelled.
  EXPECT_TRUE(actions_.RunActionByName("LoadBrushShape", -1));
  ASSERT_EQ(script_.FileDialogs().size(), 2u);
  const std::string folder = script_.FileDialogs().back().folder;
  // Compares the end of the path alone, so the test does not depend on where the data folder lies.
  EXPECT_EQ(folder.substr(folder.size() - std::string("BrushShapes/").size()), "BrushShapes/");
}

// The end handler in the next test has no capture, so its counter has to live outside the test
// body.
int gEndRequests = 0;

// Without the default shape file a reset reports it and keeps the shape; the
// program goes on.
TEST_F(MapBrushActions, AResetWithoutTheDefaultShapeKeepsTheShapeAndRuns) {
  auto* shapes = dynamic_cast<QTV_BrushShapeManager*>(&QTV_BrushShapeManagerInterface::Get());
  ASSERT_NE(shapes, nullptr);
  // A reset while the data folder can still be found; it gives the shape that the failed reset
  // must keep.
  EXPECT_TRUE(actions_.RunActionByName("ResetBrushShape", -1));
  ASSERT_GT(shapes->ShapeImage.GetByteCount(), 0u);
  const size_t bytes = shapes->ShapeImage.GetByteCount();

  // A program folder without the data folder beside it.
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "reset_brush_shape_no_data";
  std::filesystem::create_directories(empty);
  // The getter returns a const reference to the stored folder itself. Writing through it redirects
  // the engine's own lookups, so the folder must be put back before the test ends.
  auto& programFolder = const_cast<QTV_String&>(QTV_OS::GetProgramFolder());
  QTV_OS::FindDataFolderFrom((empty / "ternvale").c_str(), programFolder);
  gEndRequests = 0;
  // A request to end the program is counted here instead of ending the test run.
  QTV_Engine::SetProcessEndHandler([](int) { ++gEndRequests; });
  // Not a fatal check: an early return here would leave the handler, the redirected folder and the
  // temporary directory behind for the tests that follow.
  EXPECT_TRUE(actions_.RunActionByName("ResetBrushShape", -1));
  QTV_Engine::SetProcessEndHandler(nullptr);
  QTV_OS::FindDataFolder(programFolder);
  std::filesystem::remove_all(empty);

  EXPECT_EQ(gEndRequests, 0) << "the program was ended";
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("cannot be found"), std::string::npos) << Boxes()[0].text;
  EXPECT_EQ(shapes->ShapeImage.GetByteCount(), bytes);
}

// At most two axes stay locked; the axis just switched keeps its state.
TEST_F(MapBrushActions, DeformerLocksKeepAtMostTwoAxes) {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  struct Case {
    bool x, y, z;
    const char* action;
    bool ex, ey, ez;
  };
  // Each row gives the locks before, the axis switched on, and the locks after. In the first three
  // a third lock would be one too many: switching Z releases X, while switching Y or X releases Z.
  // In the last row there are just two, so nothing is released.
  const Case cases[] = {{true, true, false, "SetDeformerLockZ", false, true, true},
                        {true, false, true, "SetDeformerLockY", true, true, false},
                        {false, true, true, "SetDeformerLockX", true, true, false},
                        {true, false, false, "SetDeformerLockY", true, true, false}};
  // LockSwitch hands out a pointer to the live flag, so each row sets its start directly, without
  // running an action that could release an axis.
  for (const Case& c : cases) {
    *tools.LockSwitch(0) = c.x;
    *tools.LockSwitch(1) = c.y;
    *tools.LockSwitch(2) = c.z;
    events_.Click(c.action, true);
    EXPECT_EQ(*tools.LockSwitch(0), c.ex) << c.action;
    EXPECT_EQ(*tools.LockSwitch(1), c.ey) << c.action;
    EXPECT_EQ(*tools.LockSwitch(2), c.ez) << c.action;
  }
  // Leaves no axis locked behind.
  for (int axis = 0; axis < 3; ++axis) *tools.LockSwitch(axis) = false;
}

TEST_F(MapBrushActions, SmoothingAngleIsDegreesClampedOnHighlightedObjects) {
  spot_->SetHighlighted(true);
  QTV_MeshDiscontinuousNormalsContainer& normals = spot_->GetMesh()->GetDiscontinuousNormalsContainer();
  // The angle is held between 0 and 180: 200 becomes 180 and -5 becomes 0. 45 has to come last,
  // because the checks after the loop rely on it.
  for (auto [sent, expected] : {std::pair{200.0f, 180.0f}, std::pair{-5.0f, 0.0f}, std::pair{45.0f, 45.0f}}) {
    events_.SendFloat(&EventDispatch::SetMaxSmoothingAngle, sent);
    EXPECT_FLOAT_EQ(normals.GetMaxSmoothingAngle(), expected) << sent;
  }
  EXPECT_FALSE(normals.IsShared()) << "45 degrees: corners of their own";
  spot_->SetHighlighted(false);
  // 90 lies within the range, so if the 45 stays it is due to the missing highlight and not to the
  // clamping.
  events_.SendFloat(&EventDispatch::SetMaxSmoothingAngle, 90.0f);
  EXPECT_FLOAT_EQ(normals.GetMaxSmoothingAngle(), 45.0f) << "an object that is not highlighted";
}

TEST_F(MapBrushActions, AConfirmedColourIsStoredOpaqueAndACancelledOneChangesNothing) {
  // The alpha of 0.5 matters: a confirmed colour must come out with 1, a cancelled one must keep
  // the 0.5.
  const float start[4] = {0.2f, 0.4f, 0.6f, 0.5f};
  std::copy(start, start + 4, engine_->primaryPaintColour);
  std::copy(start, start + 4, engine_->secondaryPaintColour);
  EXPECT_TRUE(actions_.RunActionByName("SecondaryBrushColorChanged", -1));  // cancelled
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(engine_->secondaryPaintColour[i], start[i]) << i;
  // The dialog answers in bytes and the engine stores floats: 255, 0, 0 becomes 1, 0, 0, with the
  // alpha set to 1.
  script_.QueueColourAnswer(255, 0, 0);
  EXPECT_TRUE(actions_.RunActionByName("PrimaryBrushColorChanged", -1));
  const float red[4] = {1, 0, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(engine_->primaryPaintColour[i], red[i]) << i;
  // The cancelled dialog counts as well.
  EXPECT_EQ(script_.ColourDialogCount(), 2);
}

TEST_F(MapBrushActions, BrushImageSymmetryReportsItsState) {
  engine_->brushImageSymmetry = 0;
  EXPECT_TRUE(actions_.RunActionByName("SetBrushImageSymmetry", -1));
  EXPECT_EQ(engine_->brushImageSymmetry, 1);
  EXPECT_TRUE(Messaged("Brush Image Symmetry - ON"));
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  // The click brings its own state, false, and is reported by the same message as the toggle.
  events_.Click("SetBrushImageSymmetry", false);
  EXPECT_TRUE(Messaged("Brush Image Symmetry - OFF"));
}

// The stroke and brush image switches: the box's state, or toggled (with the
// interface update queued) from a menu item or hotkey.
TEST_F(MapBrushActions, StrokeAndBrushImageSwitchesFollowTheBoxOrToggle) {
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  ASSERT_NE(tiles, nullptr);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  struct Case {
    const char* action;
    // Points at the flag the engine itself uses, so a row sees the stored value and not a copy.
    bool* flag;
    size_t updates;  // the tiling switch asks for an interface update of its own besides the toggle's
  };
  const Case cases[] = {{"SetLockAlphaMask", tools.LockAlphaMask(), 1},
                        {"SetUseBrushImageAsStencil", &tools_->UseBrushImageAsStencil, 1},
                        {"SetFlipBrushTextureX", &tiles->FlipBrushTextureX, 1},
                        {"SetFlipBrushTextureY", &tiles->FlipBrushTextureY, 1},
                        {"SetTileBrushTexture", &tiles->TileBrushTexture, 2},
                        {"SetMixColorAndTexture", &tiles->MixColorAndTexture, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const bool start = *c.flag;
    // Clicks of the previous row may have left updates in the queue; without this they would be
    // counted for this row.
    QTV_ClearEventQueues();
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_EQ(*c.flag, !start);
    // The parentheses build a vector of c.updates copies of the event, so the tiling row expects
    // two equal entries.
    EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>(c.updates, eEventUpdateInterface));
    events_.Click(c.action, start);
    EXPECT_EQ(*c.flag, start);
    // The same state a second time: an action that merely toggled would pass the first click and
    // fail here.
    events_.Click(c.action, start);
    EXPECT_EQ(*c.flag, start) << "a click equal to the stored value toggled it";
  }
  // Kept apart from the table because this switch is not a bool the rows could point to; it is
  // compared with 0 and 1.
  engine_->snapToClosestVertex = 0;
  EXPECT_TRUE(actions_.RunActionByName("SetSnapToClosestVertex", -1));
  EXPECT_EQ(engine_->snapToClosestVertex, 1);
}

// An input/output manager that reads and writes image maps and morphs and
// records what it is asked.
class MapFileIO : public QTV_IOManagerInterface {
 public:
  // Declares every operation possible, which is what makes the file actions below available.
  bool IsOperationAvailable(QTV_IOOperation) override { return true; }
  QTV_MaterialMapSource* ImportImageMap(const char* path) override {
    // A null path is how the action leaves the choice of the file to the manager; it is logged as
    // "(dialog)".
    calls.push_back(std::string("ImportImageMap:") + (path ? path : "(dialog)"));
    return nullptr;
  }
  void ExportImageMaps(QTV_MaterialMapSource* source) override {
    calls.push_back("ExportImageMaps:" + source->GetName());
  }
  void ExportMorph() override { calls.push_back("ExportMorph"); }
  std::vector<std::string> calls;
};
// Set by the factory below, which has no capture and so cannot hand the object to the fixture
// directly.
MapFileIO* gMapFileIO = nullptr;

class MapFileActions : public ActionScene {
 protected:
  void RegisterManagers() override {
    // The base registers its managers first, so that the factory set afterwards is the one in
    // force for eIO.
    ActionScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eIO, [](QTV_Managers& registry) -> QTV_Manager* {
      gMapFileIO = new MapFileIO;
      // The registry's typed pointer is filled in here as well; the return value carries just the
      // base type.
      registry.ioManager = gMapFileIO;
      return gMapFileIO;
    });
  }
};

// With the input/output manager's image and morph files the actions are
// available: an export without a highlighted map warns, one with a map
// writes it, and the import and the morph export reach the manager.
TEST_F(MapFileActions, ImageAndMorphFilesGoThroughTheInputOutputManager) {
  ASSERT_NE(gMapFileIO, nullptr);
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  for (const char* name : {"ExportImageMap", "ExportMapFromCurrentLayer", "ImportImageMap",
                           "ImportMapIntoCurrentLayer", "ExportMorph"})
    EXPECT_TRUE(actions_.IsActionAvailable(name)) << name;
  EXPECT_TRUE(actions_.RunActionByName("ExportImageMap", -1));
  EXPECT_TRUE(Messaged("Please highlight at least one map in the map manager."));
  // The warning comes before the manager is asked, so nothing has been logged yet.
  EXPECT_TRUE(gMapFileIO->calls.empty());

  QTV_MaterialMapSource* map = maps->CreateMapSource();
  map->SetHighlighted(true);
  EXPECT_TRUE(actions_.RunActionByName("ExportImageMap", -1));
  EXPECT_TRUE(actions_.RunActionByName("ImportImageMap", -1));
  EXPECT_TRUE(actions_.RunActionByName("ExportMorph", -1));
  // Compares the whole log: three calls in the order they were run, and no entry from the refused
  // export.
  EXPECT_EQ(gMapFileIO->calls, (std::vector<std::string>{"ExportImageMaps:" + map->GetName(),
                                                          "ImportImageMap:(dialog)", "ExportMorph"}));
}

}  // namespace
