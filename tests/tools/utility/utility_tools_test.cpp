// The utility tools on a scene of objects: subdividing the selected objects,
// the Varnock tool's round trip through the tool switch, and the grid of
// tileable quads. The subdivision manager, viewport and map binding are
// recording stand-ins.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "framework/QTV_Parameter.h"
#include "base/QTV_Random.h"
#include "objects/QTV_TreeGroup.h"
#include "utility/QTV_UtilityTools.h"
#include "tools/framework/tool_manager_scene.h"

namespace {

// The tool's row with that label, pressed: the event carries the row's id.
bool Press(QTV_Tool* tool, const char* label) {
  // The rows are cleared and built anew on every press, so a test can press the same tool
  // repeatedly, as the offset test does nine times, without preparing the interface itself.
  tool->ClearParameters();
  tool->BuildInterface();
  QTV_Parameter* row = tool->FindParameterByName(label);
  EXPECT_NE(row, nullptr) << label;
  // EXPECT_NE records the failure but does not stop the function, so this return keeps the missing
  // row from being dereferenced below.
  if (!row) return false;
  // The button handlers are static and receive nothing but the event, so the row's id is how they
  // tell which tool was pressed. An id from another tool's row is turned down, as
  // ButtonsOfOtherToolsAreIgnored shows.
  QTVEvent event(static_cast<int32_t>(row->GetID()), row->userValue);
  return row->callback(event);
}

// Fixture for the three tools, which are looked up in the scene's tool manager and not deleted
// here. Tests set a tool's public fields, queue answers for the message boxes, press a button by
// its label, and then read what the recorders noted. The map tree is the one object this class
// owns itself.
class UtilityTools : public ToolManagerScene {
 protected:
  void SetUp() override {
    ToolManagerScene::SetUp();
    undo_.undoAndRedoClears = 0;  // after the engine's own scene reset
    // The registration updates the shape, as the input/output manager's does.
    io_.registerObject = [](QTV_Object* object) {
      object->UpdateShape(true);
      return true;
    };
    // The cast gives null both when no tool has that name and when the tool is of another type.
    // The assertions below catch either case, and a fatal failure in SetUp keeps the test body
    // from running with a null tool.
    subdivide = dynamic_cast<QTV_SubdivideObject*>(tools_->FindTool("Subdivide Object"));
    varnock = dynamic_cast<QTV_Varnock*>(tools_->FindTool("Varnock"));
    tileable = dynamic_cast<QTV_TileableTextureMaker*>(tools_->FindTool("Tileable Texture Maker"));
    ASSERT_NE(subdivide, nullptr);
    ASSERT_NE(varnock, nullptr);
    ASSERT_NE(tileable, nullptr);
  }
  void TearDown() override {
    // The manager's pointer is dropped before the tree is deleted and before the base class tears
    // down, so nothing there can follow it to freed memory. Tests that never called HighlightMap
    // leave the manager's pointer untouched.
    if (mapTree) maps_.mapTree = nullptr;
    delete mapTree;
    ToolManagerScene::TearDown();
  }

  // A map tree holding one highlighted map of width x height.
  void HighlightMap(int32_t width, int32_t height) {
    // Call this at most once per test: a second call would overwrite mapTree, and TearDown would
    // then delete just the newer tree.
    mapTree = new QTV_TopTreeGroup;
    auto* map = new QTV_MaterialMapSource;
    map->SetDimensions(width, height, 3);
    map->SetHighlighted(true);
    mapTree->AddMember(map);
    maps_.mapTree = mapTree;
  }
  // The channels maps were assigned to, in order.
  std::vector<std::string> AssignedChannels() const {
    std::vector<std::string> channels;
    for (const auto& assignment : maps_.assigned) channels.push_back(assignment.second);
    return channels;
  }
  std::vector<QTV_Object*> Tiles() {
    std::vector<QTV_Object*> tiles;
    // The queue converts to the object at its front, so the loop collects objects in queue order.
    // It takes every object in the queue, not just tiles, which is why the tileable tests add no
    // objects of their own.
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) tiles.push_back(queue);
    return tiles;
  }

  QTV_SubdivideObject* subdivide = nullptr;
  QTV_Varnock* varnock = nullptr;
  QTV_TileableTextureMaker* tileable = nullptr;
  // Null until HighlightMap runs; TearDown uses that to know whether there is anything to detach.
  QTV_TopTreeGroup* mapTree = nullptr;
};

// ---- Subdivide Object ----

TEST_F(UtilityTools, SubdivideRowsAndFlags) {
  EXPECT_EQ(subdivide->GetName(), "Subdivide Object");
  EXPECT_FALSE(subdivide->HasFlag(0x001) || subdivide->HasFlag(0x010) || subdivide->HasFlag(0x200));
  // 0x001, 0x010 and 0x200 together make 0x211. Comparing the whole word also proves that all the
  // other default flags are still set, which the line above cannot show.
  EXPECT_EQ(subdivide->flags, QTV_Tool::kDefaultFlags & ~0x211u);
  subdivide->BuildInterface();
  std::vector<std::string> labels;
  for (QTV_Parameter* row : subdivide->GetParameters()) labels.push_back(row->GetName());
  EXPECT_EQ(labels, (std::vector<std::string>{"Maximum Polygons", "Smooth Vertices", "Replace Original Object(s)",
                                              "Offset subD in viewport", "", "Subdivide"}));
  QTV_Parameter* maximum = subdivide->GetParameters()[0];
  EXPECT_FLOAT_EQ(maximum->minimum, 1.0f);
  EXPECT_FLOAT_EQ(maximum->maximum, 10000000.0f);
  EXPECT_FLOAT_EQ(*maximum->GetFloatValue(), 30000.0f);
  EXPECT_EQ(subdivide->GetParameters()[4]->kind, QTV_PARAMETER_SEPARATOR);
}

TEST_F(UtilityTools, SubdivideWithoutASelectionWarnsAndChangesNothing) {
  // The scene holds an object that is not selected, so the refusal comes from the empty selection
  // and not from an empty scene.
  AddQuadObject("A", false);
  EXPECT_FALSE(Press(subdivide, "Subdivide"));
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "Please select at least one object in the viewport");
  // The selection is checked before the confirmation is asked, so the user sees the warning alone
  // and no box.
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_TRUE(subD_.subdivided.empty());
}

TEST_F(UtilityTools, SubdivideWithoutSubdivisionRefusesBeforeAnythingChanges) {
  QTV_Object* a = AddQuadObject("A", true);
  subD_.available = false;
  subdivide->OffsetInViewport = true;
  // Two answers are queued although one box is expected. A run that went on past the refusal would
  // get its Yes and be caught by the checks below.
  script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
  EXPECT_FALSE(Press(subdivide, "Subdivide"));
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text,
            "Subdividing objects is not available in this version of the program. No object was changed.");
  EXPECT_EQ(undo_.undoAndRedoClears, 0);
  EXPECT_TRUE(subD_.started.empty());
  EXPECT_TRUE(subD_.subdivided.empty());
  EXPECT_EQ(a->GetMesh()->GetTransformContainer().translation[0], 0.0f);
  // A run that proceeds writes this property on the source mesh, so its absence shows that the
  // refusal comes before the object is prepared.
  EXPECT_FALSE(a->GetMesh()->HasCustomProperty("TargetMaxSubDPolygonCount"));
}

TEST_F(UtilityTools, AnsweringNoKeepsTheUndoLists) {
  AddQuadObject("A", true);
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_FALSE(Press(subdivide, "Subdivide"));
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text,
            "This action cannot be undone. Also, problems may arise if the polygon count is too high, as you may run "
            "out of RAM.\n\n( Hint... save the project first, just in case )\n\nAre you sure that you want to "
            "proceed?");
  // The undo lists are cleared after a Yes and not when the question is asked; the next test
  // counts exactly one clear for the whole run.
  EXPECT_EQ(undo_.undoAndRedoClears, 0);
  EXPECT_TRUE(subD_.subdivided.empty());
}

TEST_F(UtilityTools, SubdivideRunsOverEverySelectedObject) {
  QTV_Object* a = AddQuadObject("A", true);
  AddQuadObject("B", false);
  QTV_Object* c = AddQuadObject("C", true);
  // C is selected but locked, and B is not selected, so A alone may appear in the recorded calls.
  c->SetCustomPropertyBool("COMPLETELY_LOCKED", true);
  subD_.made = AddQuadObject("made", false);
  // The fraction tells truncation from rounding: 12345.9 must be stored as 12345, where rounding
  // would give 12346.
  subdivide->MaximumPolygons = 12345.9f;
  subdivide->SmoothVertices = true;
  subdivide->ReplaceObjects = true;
  script_.QueueBoxAnswers({QTV_Box::Yes});
  // Seeding, drawing once and seeding again reveals the number that comes next. If the press draws
  // nothing, the draw at the end of the test returns this same value; a single draw inside the
  // tool would shift the sequence.
  QTV_RandomSeed(7);
  const int32_t firstDraw = QTV_RandomInt(1000);
  QTV_RandomSeed(7);
  EXPECT_TRUE(Press(subdivide, "Subdivide"));
  EXPECT_EQ(undo_.undoAndRedoClears, 1);
  EXPECT_EQ(subD_.started, (std::vector<std::pair<std::string, bool>>{{"A", true}}));
  EXPECT_EQ(subD_.subdivided, (std::vector<std::pair<std::string, bool>>{{"A", true}}));
  EXPECT_EQ(a->GetMesh()->GetCustomPropertyInt("TargetMaxSubDPolygonCount"), 12345);
  EXPECT_EQ(subD_.made->GetMesh()->GetTransformContainer().translation[0], 0.0f);  // replaced: no offset
  EXPECT_EQ(QTV_RandomInt(1000), firstDraw);                                       // and no random number drawn
}

TEST_F(UtilityTools, TheOffsetMovesTheNewObjectAWidthAndUpToHalfAWidthAway) {
  QTV_Object* a = AddQuadObject("A", true);
  QTV_Object* made = AddQuadObject("made", false);
  subD_.made = made;
  // Offset off: the side is drawn (one number), nothing moves.
  QTV_RandomSeed(3);
  // This steps past the number spent on choosing the side. secondDraw is therefore what follows if
  // the press consumes exactly one number; none or two would leave the sequence at another place.
  QTV_RandomInt(2);
  const int32_t secondDraw = QTV_RandomInt(1000);
  QTV_RandomSeed(3);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(Press(subdivide, "Subdivide"));
  EXPECT_EQ(made->GetMesh()->GetTransformContainer().translation[0], 0.0f);
  EXPECT_EQ(QTV_RandomInt(1000), secondDraw);

  // Offset on: a width (the quad is 1 wide) plus up to half a width, to
  // either side; the user's source never moves.
  subdivide->OffsetInViewport = true;
  // Side and distance are random, so eight presses sample the range. The moves add up on the same
  // object, which is why its position is read again before each press.
  for (int i = 0; i < 8; ++i) {
    const float before = made->GetMesh()->GetTransformContainer().translation[0];
    script_.QueueBoxAnswers({QTV_Box::Yes});
    EXPECT_TRUE(Press(subdivide, "Subdivide"));
    // The absolute value accepts either side. With a width of 1 the distance is 1 plus 0 to 0.5,
    // hence the limits 1.0 and 1.5.
    const float moved = std::fabs(made->GetMesh()->GetTransformContainer().translation[0] - before);
    EXPECT_GE(moved, 1.0f);
    EXPECT_LE(moved, 1.5f);
    EXPECT_EQ(made->GetMesh()->GetTransformContainer().translation[1], 0.0f);
    EXPECT_EQ(a->GetMesh()->GetTransformContainer().translation[0], 0.0f);
  }
}

TEST_F(UtilityTools, SubdivideThatMakesNoObjectMovesNothingAndAnswersFalse) {
  QTV_Object* a = AddQuadObject("A", true);
  subdivide->OffsetInViewport = true;
  script_.QueueBoxAnswers({QTV_Box::Yes});
  QTV_RandomSeed(5);
  const int32_t firstDraw = QTV_RandomInt(1000);
  QTV_RandomSeed(5);
  EXPECT_FALSE(Press(subdivide, "Subdivide"));
  EXPECT_EQ(subD_.subdivided, (std::vector<std::pair<std::string, bool>>{{"A", false}}));
  EXPECT_EQ(a->GetMesh()->GetTransformContainer().translation[0], 0.0f);
  // Even with the offset switched on, the side is not drawn when there is no new object to move.
  EXPECT_EQ(QTV_RandomInt(1000), firstDraw);
}

TEST_F(UtilityTools, ButtonsOfOtherToolsAreIgnored) {
  AddQuadObject("A", true);
  QTV_Tool* picker = tools_->FindTool("Picker");
  picker->BuildInterface();
  ASSERT_FALSE(picker->GetParameters().empty());
  // The id is a real one, but it belongs to a row of the Picker, so both handlers have to check
  // whose row it is and not merely whether the row exists.
  QTVEvent event(static_cast<int32_t>(picker->GetParameters()[0]->GetID()), 0);
  EXPECT_FALSE(QTV_SubdivideObject::OnSubdivideButton(event));
  EXPECT_FALSE(QTV_TileableTextureMaker::OnCreateButton(event));
  QTVEvent nothing(0, 0);
  EXPECT_FALSE(QTV_SubdivideObject::OnSubdivideButton(nothing));
  // A is selected, so a handler that had accepted one of these events would have reached the
  // confirmation box.
  EXPECT_TRUE(script_.Boxes().empty());
}

// ---- Varnock ----

TEST_F(UtilityTools, ChoosingVarnockOpensTheConversionAndKeepsThePreviousTool) {
  QTV_Tool* picker = tools_->CurrentTool;
  ASSERT_EQ(picker->GetName(), "Picker");
  // Events left over from the setup are removed, so a pending 5002 can come from nothing but this
  // switch.
  QTV_ClearEventQueues();
  tools_->SetCurrentTool(varnock->toolList, varnock);
  EXPECT_EQ(tools_->CurrentTool, picker);
  // The switch to Varnock is completed first and then taken back, so Varnock ends up as the
  // previous tool and in second place among the recent ones.
  EXPECT_EQ(tools_->PreviousTool, varnock);
  EXPECT_EQ(tools_->RecentTools[1], varnock);
  EXPECT_TRUE(QTV_IsEventPending(5002));
}

TEST_F(UtilityTools, VarnockStaysWhenThereIsNoToolToGoBackTo) {
  tools_->SetCurrentTool(nullptr, nullptr);
  // Both places are emptied by hand, because Varnock would otherwise find a tool to return to in
  // PreviousTool. The event 5002 must be posted all the same.
  tools_->PreviousTool = nullptr;
  QTV_ClearEventQueues();
  tools_->SetCurrentTool(varnock->toolList, varnock);
  EXPECT_EQ(tools_->CurrentTool, varnock);
  EXPECT_TRUE(QTV_IsEventPending(5002));
}

// ---- Tileable Texture Maker ----

TEST_F(UtilityTools, TileableMakerNeedsAHighlightedMap) {
  EXPECT_FALSE(Press(tileable, "Create Tileable Objects"));
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "Please highlight at least one map in the map manager.");
  EXPECT_TRUE(Tiles().empty());
}

TEST_F(UtilityTools, NineTilesShareTheMapAndKeepItsProportions) {
  HighlightMap(200, 100);  // aspect 2
  QTV_ClearEventQueues();
  EXPECT_TRUE(Press(tileable, "Create Tileable Objects"));
  std::vector<QTV_Object*> tiles = Tiles();
  ASSERT_EQ(tiles.size(), 9u);
  float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
  for (int i = 0; i < 9; ++i) {
    QTV_Object* tile = tiles[i];
    EXPECT_EQ(tile->GetName(), ".tileable-" + std::to_string(i));
    EXPECT_TRUE(tile->RenderDoubleSided);
    EXPECT_FALSE(tile->SymmetryEnabled);
    QTV_Mesh* mesh = tile->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), 4);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    ASSERT_NE(mesh->GetMaterialAt(0), nullptr);
    EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "Material");
    // The base positions are read without the object's transform, which shows that the grid's
    // layout lives in the vertices. A tile is 1 wide and 1 / 2 = 0.5 high, so three columns span
    // -1.5 to 1.5 and three rows span -0.75 to 0.75.
    for (int v = 0; v < 4; ++v) {
      minX = std::fmin(minX, mesh->GetBasePositions()[v][0]);
      maxX = std::fmax(maxX, mesh->GetBasePositions()[v][0]);
      minY = std::fmin(minY, mesh->GetBasePositions()[v][1]);
      maxY = std::fmax(maxY, mesh->GetBasePositions()[v][1]);
    }
    EXPECT_FLOAT_EQ(mesh->GetBounds().maximum[1] - mesh->GetBounds().minimum[1], 0.5f);
  }
  // Row by row from the bottom, column by column from the left.
  EXPECT_FLOAT_EQ(tiles[0]->GetMesh()->GetBasePositions()[0][0], -1.5f);
  EXPECT_FLOAT_EQ(tiles[0]->GetMesh()->GetBasePositions()[0][1], -0.75f);
  // Tile 5 is in row 5 / 3 = 1 and column 5 % 3 = 2, the rightmost one. Its corner 2 lies on the
  // right side, while corner 0 of tile 0 above is the lower left of the whole grid.
  EXPECT_FLOAT_EQ(tiles[5]->GetMesh()->GetBasePositions()[2][0], 1.5f);
  EXPECT_FLOAT_EQ(minX, -1.5f);
  EXPECT_FLOAT_EQ(maxX, 1.5f);
  EXPECT_FLOAT_EQ(minY, -0.75f);
  EXPECT_FLOAT_EQ(maxY, 0.75f);
  EXPECT_EQ(AssignedChannels(), std::vector<std::string>(9, "Color"));
  // Pointers are compared, so all nine tiles must use the highlighted map itself and not copies of
  // it.
  for (const auto& assignment : maps_.assigned) EXPECT_EQ(assignment.first, mapTree->GetMembers()[0]);
  EXPECT_EQ(io_.registered, tiles);
  // The change of bindings and the step after loading are each announced once for the whole grid,
  // not once per tile.
  EXPECT_EQ(maps_.bindingsChanged, 1);
  EXPECT_EQ(io_.afterLoads, 1);
  EXPECT_TRUE(QTV_IsEventPending(3006));
}

TEST_F(UtilityTools, ASecondGridGetsUniqueNames) {
  HighlightMap(64, 64);
  EXPECT_TRUE(Press(tileable, "Create Tileable Objects"));
  EXPECT_TRUE(Press(tileable, "Create Tileable Objects"));
  std::vector<QTV_Object*> tiles = Tiles();
  ASSERT_EQ(tiles.size(), 18u);
  // Index 9 is the first tile of the second grid. The number in the name starts again at 0, and
  // the suffix that makes it unique follows the whole name.
  EXPECT_EQ(tiles[9]->GetName(), ".tileable-0 (1)");
  EXPECT_EQ(tiles[17]->GetName(), ".tileable-8 (1)");
}

TEST_F(UtilityTools, TilesFaceTheCameraAtTheViewCentreWithinTheScene) {
  HighlightMap(64, 64);
  viewports_.current = TestViewport(1);
  viewports_.frame.width = 200;
  viewports_.frame.height = 100;
  viewports_.frame.nearClip = 0.25f;
  float toScene[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 1, 2, 1000, 1};  // the centre maps to row 3
  std::memcpy(viewports_.frame.toScene, toScene, sizeof(toScene));
  // A quarter turn is not symmetric, so a tile that received the transposed matrix would fail the
  // comparison below.
  const float rotation[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(viewports_.frame.rotation, rotation, sizeof(rotation));
  // With the centre at 0 and a radius of 2 the depth limit is 0 + 8 * 2 = 16, far below the 1000
  // that toScene yields.
  objects_->sceneCentre[2] = 0.0f;
  objects_->sceneRadius = 2.0f;
  EXPECT_TRUE(Press(tileable, "Create Tileable Objects"));
  for (QTV_Object* tile : Tiles()) {
    const QTV_TransformMeshContainer& t = tile->GetMesh()->GetTransformContainer();
    // The scale is the same on all three axes, although toScene stretches x by 2 and y by 3. All
    // nine tiles share one transform, so the grid moves and turns as a unit.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(t.scale[k], 0.25f);
    EXPECT_FLOAT_EQ(t.translation[0], 1.0f);
    EXPECT_FLOAT_EQ(t.translation[1], 2.0f);
    EXPECT_FLOAT_EQ(t.translation[2], 16.0f);  // clamped to the centre + 8 scene radii
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(t.rotation[i], rotation[i]) << i;
  }
  EXPECT_EQ(viewports_.framesAsked, std::vector<QTV_Viewport*>(9, TestViewport(1)));  // the current viewport's
}

TEST_F(UtilityTools, WithoutAViewportFrameTheTilesKeepTheirGridPlaces) {
  HighlightMap(64, 64);
  viewports_.haveFrame = false;
  EXPECT_TRUE(Press(tileable, "Create Tileable Objects"));
  std::vector<QTV_Object*> tiles = Tiles();
  ASSERT_EQ(tiles.size(), 9u);
  for (QTV_Object* tile : tiles) {
    const QTV_TransformMeshContainer& t = tile->GetMesh()->GetTransformContainer();
    for (int k = 0; k < 3; ++k) {
      // Scale 1 and translation 0 mean that the transform has no effect; the tiles stay apart
      // because their vertices already hold the grid places.
      EXPECT_FLOAT_EQ(t.scale[k], 1.0f);
      EXPECT_FLOAT_EQ(t.translation[k], 0.0f);
    }
  }
  EXPECT_FLOAT_EQ(tiles[0]->GetMesh()->GetBasePositions()[0][0], -1.5f);
}

}  // namespace
