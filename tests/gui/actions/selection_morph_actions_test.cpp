// The selection and morph actions on Spot with the assembled engine: the
// selection edits with their messages and undo steps, the presets, and the
// strength spinners of a morph row with the bake run by name.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cmath>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "gui/actions/action_scene.h"
#include "gui/actions/command_events.h"
#include "manager/QTV_UndoManager.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "qtv_test_data.h"
#include "selections/QTV_SelectionManager.h"
#include "selections/QTV_SelectionUnion.h"
#include "widgets/QTV_BaseWindowCommon.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using QTV::GUI::EventDispatch;
using QTV::GUI::FloatSpinCtrl;

namespace {

// Runs the selection and morph actions on one imported mesh and checks them through vertex
// weights, morph strengths, the message log, the boxes shown and the undo list. SpotActions
// imports the model with the Import action itself and then empties the undo lists and the log, so
// a test sees just what its own steps left there. MorphActions builds on that set-up with two
// morphs and one highlighted union. Actions with a name run through RunActionByName, while the
// strength and bounds handlers receive their number through events_. Box answers have to be queued
// before the action that asks.
class SpotActions : public ActionScene {
 protected:
  void SetUp() override {
    ActionScene::SetUp();
    // A failed ASSERT in the base set-up only returns from that function, so the failure has to be
    // tested here before the scene is used.
    if (HasFatalFailure()) return;
    undo_ = QTV_UndoManager::GetInstance();
    ASSERT_NE(undo_, nullptr);
    script_.QueueFileAnswer(QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
    ASSERT_TRUE(actions_.RunActionByName("Import", -1));
    ASSERT_EQ(CountObjects(), 1);
    spot_ = objects_->GetCurrentObject().Raw();
    ASSERT_NE(spot_, nullptr);
    mesh_ = spot_->GetMesh();
    // PolygonModeWithoutASelectionRecordsNothing expects HasUndo to be false, which can only speak
    // for the action when the lists start empty.
    undo_->ClearUndoList();
    undo_->ClearRedoList();
    log_.messages.clear();
    log_.repeats.clear();
    log_.warnings.clear();
    // The script keeps the import's boxes in its list; their number is remembered so that Boxes()
    // can leave them out.
    importBoxes_ = script_.Boxes().size();  // the import asks about the UV range
  }
  QTV_MeshHotSelectionContainer& Hot(QTV_Object* object) { return object->GetMesh()->GetHotSelectionContainer(); }
  // The vertex weights of the object's mesh.
  std::vector<float> Weights(QTV_Object* object) {
    // One weight per vertex in index order, so two results can be compared element by element: 1
    // is fully selected, 0 not selected.
    std::vector<float> weights;
    for (int32_t v = 0; v < object->GetMesh()->GetVertexCount(); ++v)
      weights.push_back(Hot(object).GetVertexSelection(v));
    return weights;
  }
  int CountLines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }
  // Moves the repaint counter by hand instead of painting. Undo entries recorded with no step of
  // the counter between them are taken back together, so a test calls this once its edits are
  // recorded.
  void Repaint() { ++engine_->repaintCounter; }

  // The boxes shown since the scene was set up.
  std::vector<QTV_OSScript::Box> Boxes() {
    // Works on a copy, so the erase leaves the script's own list whole. The count to drop was
    // taken at the end of SetUp, hence the list is never shorter than it.
    std::vector<QTV_OSScript::Box> boxes = script_.Boxes();
    boxes.erase(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(importBoxes_));
    return boxes;
  }

  // Takes the actions of the base class, which are constructed before any member of this class.
  CommandEvents events_{actions_};
  size_t importBoxes_ = 0;
  QTV_UndoManager* undo_ = nullptr;
  QTV_Object* spot_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
};

// ---- Selections ----

TEST_F(SpotActions, SelectAllPrintsEvenARepeatAndUndoTakesItBack) {
  // The action runs twice and only log_.messages is counted, so a second line that was held back
  // would give 1 instead of 2.
  EXPECT_TRUE(actions_.RunActionByName("SelectAll", -1));
  EXPECT_TRUE(actions_.RunActionByName("SelectAll", -1));
  EXPECT_EQ(CountLines(log_.messages, "Select All"), 2) << "the repeat was held back";
  for (float weight : Weights(spot_)) ASSERT_FLOAT_EQ(weight, 1.0f);
  ASSERT_TRUE(undo_->HasUndo());

  // Both were recorded before one repaint: one step.
  Repaint();
  // A single Undo has to bring the weights to 0. With two separate steps it would only return to
  // the state after the first SelectAll, where they are already 1.
  EXPECT_TRUE(actions_.RunActionByName("Undo", -1));
  for (float weight : Weights(spot_)) ASSERT_FLOAT_EQ(weight, 0.0f);
}

TEST_F(SpotActions, PolygonModeWithoutASelectionRecordsNothing) {
  // Starting from vertex mode, 0, makes the change to 1 visible; the mesh has no selection here.
  engine_->selectionMode = 0;
  EXPECT_TRUE(actions_.RunActionByName("SetSelectionModeToPolygon", -1));
  EXPECT_EQ(engine_->selectionMode, 1);
  EXPECT_TRUE(Messaged("Select By Polygons"));
  EXPECT_FALSE(undo_->HasUndo());
  EXPECT_TRUE(actions_.RunActionByName("SetSelectionModeToVertex", -1));
  EXPECT_EQ(engine_->selectionMode, 0);
}

TEST_F(SpotActions, ReplacingTwoHighlightedPresetsNamesThemMultiple) {
  QTV_SelectionManager* selections = QTV_GetSelectionManager();
  ASSERT_NE(selections, nullptr);
  Hot(spot_).SetVertexSelection(0, 1.0f);
  EXPECT_TRUE(actions_.RunActionByName("CreateSelectionPreset", -1));
  EXPECT_TRUE(actions_.RunActionByName("CreateSelectionPreset", -1));
  QTV_List<QTV_SelectionUnion*> presets;
  QTV_SelectionUnionGroup::CollectUnions(selections->GetPresetTree(), presets, false);
  ASSERT_EQ(presets.size(), 2u);
  for (QTV_SelectionUnion* preset : presets) preset->SetHighlighted(true);
  EXPECT_TRUE(actions_.RunActionByName("ReplaceSelectionPreset", -1));  // the cautious answer: No
  // No answer was queued, so the question was answered No and both presets are still there for the
  // second half of the test.
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("\"(multiple)\""), std::string::npos) << boxes[0].text;

  // One highlighted: its own name; deleting it asks the one-item question.
  presets.back()->SetHighlighted(false);
  // Only the first preset is still highlighted, so Yes removes one of two and the count falls to
  // 1.
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(actions_.RunActionByName("DeleteSelectionPreset", -1));
  // The list holds plain pointers from before the deletion, so it is emptied before the tree is
  // collected again.
  presets.clear();
  QTV_SelectionUnionGroup::CollectUnions(selections->GetPresetTree(), presets, false);
  EXPECT_EQ(presets.size(), 1u);
}

TEST_F(SpotActions, SofteningLeavesObjectsWithoutASelectionAlone) {
  QTV_Object* quad = AddSelectedQuad("quad");
  Hot(quad).SetVertexSelection(0, 0.0f);  // no selection left
  const std::vector<float> quadBefore = Weights(quad);
  Hot(spot_).SetVertexSelection(0, 1.0f);
  // Both snapshots are taken after the weights are set and before the action. Whole vectors are
  // compared: one changed vertex is enough to show that Spot was softened, and one changed vertex
  // on the quad fails the test.
  const std::vector<float> spotBefore = Weights(spot_);
  EXPECT_TRUE(actions_.RunActionByName("SoftenSelection", -1));
  EXPECT_TRUE(Messaged("Softening the current selection. Hold ALT to soften inwards or SHIFT to soften outwards."));
  EXPECT_NE(Weights(spot_), spotBefore);
  EXPECT_EQ(Weights(quad), quadBefore);
}

// ---- Morphs ----

class MorphActions : public SpotActions {
 protected:
  void SetUp() override {
    SpotActions::SetUp();
    // Without this return AddMorph would go through mesh_, which is still null when the import
    // failed.
    if (HasFatalFailure()) return;
    morphs_ = QTV_GetMorphManager();
    ASSERT_NE(morphs_, nullptr);
    smile_ = AddMorph("Smile", 1);
    blink_ = AddMorph("Blink", 2);
    // The unions are built from the morphs, so both must exist before the search by name. Smile
    // alone is highlighted afterwards, which makes it the target of the strength handlers, and the
    // last call brings the sums and the displayed shape up to date.
    morphs_->RebuildMorphUnions();
    smileUnion_ = QTV_MorphUnionGroup::FindMorphUnionByName(morphs_->GetUnionTree(), "Smile");
    ASSERT_NE(smileUnion_, nullptr);
    morphs_->GetUnionTree()->ClearHighlight();
    smileUnion_->SetHighlighted(true);
    objects_->OnShapeChanged(true, true, true);
  }
  QTV_Morph* AddMorph(const char* name, int seed) {
    QTV_MeshMorphContainer& c = mesh_->GetMorphContainer();
    QTV_Morph* m = c.CreateMorph(c.GetMorphGroup());
    c.BeginUsingMorph(m);
    // The name is passed as an argument of "%s", so a percent sign in it would stay plain text.
    m->SetName("%s", name);
    m->Strength = 0.5f;
    // Each offset lies within 0.01 of zero and varies with vertex and axis, and the seed shifts
    // the wave so that the two morphs differ. For vertex 0, axis 0, Smile gets sin(1) * 0.01,
    // about 0.0084, and Blink sin(2) * 0.01, about 0.0091.
    for (int32_t i = 0; i < m->GetVertexCount(); ++i)
      for (int a = 0; a < 3; ++a) m->GetVertex(i)[a] = static_cast<float>(std::sin(0.37 * i + seed + a) * 0.01);
    c.EndUsingMorph(m);
    return m;
  }
  std::vector<float> Sums() {
    // Copied out as three floats per vertex, because the map behind the reference changes when
    // shapes are recomputed and a snapshot must not.
    const QTV_VertexMap3D& sums = mesh_->GetMorphContainer().AllDeformationsMinusCurrent();
    return std::vector<float>(sums.GetData(), sums.GetData() + size_t(sums.GetCount()) * 3);
  }
  std::vector<float> Displayed() {
    const QTV_VertexMap3D& shown = mesh_->GetDisplayedPositions();
    return std::vector<float>(shown.GetData(), shown.GetData() + size_t(shown.GetCount()) * 3);
  }

  QTV_MorphManager* morphs_ = nullptr;
  QTV_Morph* smile_ = nullptr;
  QTV_Morph* blink_ = nullptr;
  QTV_MorphUnion* smileUnion_ = nullptr;
};

// The union's strength is kept in its bounds, the maximum tested first, and
// its member morph follows.
TEST_F(MorphActions, StrengthIsLimitedByTheUnionsBounds) {
  struct Case {
    float minimum, maximum, sent, expected;
  };
  // The sent number is a percentage: 150 becomes 1.5 and is cut to 1. In the last two rows the
  // minimum lies above the maximum. 0.1 is not over 0.3 but is under 0.8, so it becomes 0.8; 0.9
  // is over 0.3 and becomes 0.3, with no later test against the minimum, which would raise it to
  // 0.8.
  const Case cases[] = {{0.0f, 1.0f, 150.0f, 1.0f}, {0.0f, 1.0f, -20.0f, 0.0f}, {0.0f, 1.0f, 40.0f, 0.4f},
                        {0.8f, 0.3f, 10.0f, 0.8f},  {0.8f, 0.3f, 90.0f, 0.3f}};
  for (const Case& c : cases) {
    smileUnion_->MinStrength = c.minimum;
    smileUnion_->MaxStrength = c.maximum;
    events_.SendFloat(&EventDispatch::MorphStrengthChanged, c.sent);
    EXPECT_FLOAT_EQ(smileUnion_->Strength, c.expected) << c.sent;
    EXPECT_FLOAT_EQ(smile_->Strength, c.expected) << c.sent;
  }
  EXPECT_FLOAT_EQ(blink_->Strength, 0.5f) << "a union that is not highlighted";
}

// A member that is not current moves in the sum of the other morphs; the
// current morph is not in that sum, which stays as it was. Either way the
// shape follows.
TEST_F(MorphActions, TheCurrentMorphLeavesTheSumOfTheOthersAlone) {
  QTV_MeshMorphContainer& container = mesh_->GetMorphContainer();
  container.SetCurrentMorph(blink_);
  // Changing the current morph changes which morphs belong to the sum, so the shapes are refreshed
  // before the snapshot; otherwise the comparison would mix two effects.
  objects_->OnShapeChanged(true, true, true);
  std::vector<float> sums = Sums(), shown = Displayed();
  events_.SendFloat(&EventDispatch::MorphStrengthChanged, 100.0f);
  EXPECT_NE(Sums(), sums) << "the smile is summed with its new strength";
  EXPECT_NE(Displayed(), shown);

  container.SetCurrentMorph(smile_);
  objects_->OnShapeChanged(true, true, true);
  sums = Sums();
  shown = Displayed();
  // Smile stands at 1.0 from the first half, so 20 is a real change, to 0.2, and the displayed
  // shape has to move although the sum, now holding Blink alone, does not.
  events_.SendFloat(&EventDispatch::MorphStrengthChanged, 20.0f);
  EXPECT_FLOAT_EQ(smile_->Strength, 0.2f);
  EXPECT_EQ(Sums(), sums);
  EXPECT_NE(Displayed(), shown) << "the shapes were not recomputed";
}

// The bounds spinners set the unions' bounds and the range of the strength
// spinner beside them; the strength stays.
TEST_F(MorphActions, BoundsSpinnersSetTheStrengthSpinnersRange) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Morph row");
  auto* row = new wxPanel(frame);
  auto* strength = new FloatSpinCtrl(row, -1, 50.0f, 0.0f, 100.0f, wxPoint(0, 0), wxSize(120, 22));
  // The flag tells the strength spinner apart from the two bounds spinners on the same panel,
  // which are passed as the senders below.
  strength->SetWindowFlag(QTV::GUI::kFlagMorphStrengthSpinner, true);
  auto* minimum = new FloatSpinCtrl(row, -1, 0.0f, 0.0f, 100.0f, wxPoint(0, 30), wxSize(120, 22));
  auto* maximum = new FloatSpinCtrl(row, -1, 100.0f, 0.0f, 100.0f, wxPoint(0, 60), wxSize(120, 22));
  smileUnion_->Strength = 0.8f;

  // The union stores the fraction 0.5 while the spinner's range stays in percent, 50. The strength
  // of 0.8 is now above the maximum and is still not pulled down.
  events_.SendFloat(&EventDispatch::MaxMorphStrengthChanged, 50.0f, -1, maximum);
  EXPECT_FLOAT_EQ(smileUnion_->MaxStrength, 0.5f);
  EXPECT_FLOAT_EQ(strength->GetMin(), 0.0f);
  EXPECT_FLOAT_EQ(strength->GetMax(), 50.0f);
  EXPECT_FLOAT_EQ(smileUnion_->Strength, 0.8f);

  events_.SendFloat(&EventDispatch::MinMorphStrengthChanged, 10.0f, -1, minimum);
  EXPECT_FLOAT_EQ(smileUnion_->MinStrength, 0.1f);
  EXPECT_FLOAT_EQ(strength->GetMin(), 10.0f);
  EXPECT_FLOAT_EQ(strength->GetMax(), 50.0f);
  // The panel and its spinners are children of the frame and go with it.
  frame->Destroy();
}

TEST_F(MorphActions, BakeByNameBakesAndLeavesNothingToUndo) {
  // A reference, read again after the bake, whereas the vector below it is a copy of the old
  // positions.
  const QTV_VertexMap3D& base = mesh_->GetBasePositions();
  const std::vector<float> before(base.GetData(), base.GetData() + size_t(base.GetCount()) * 3);
  // Puts a step in the list first, so that finding it empty after the bake proves it was cleared.
  undo_->AddMorphStrengthUndo("before");
  Repaint();
  ASSERT_TRUE(undo_->HasUndo());
  script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
  EXPECT_TRUE(actions_.RunActionByName("BakeMorphs", -1));
  const std::vector<float> after(base.GetData(), base.GetData() + size_t(base.GetCount()) * 3);
  EXPECT_NE(after, before);
  EXPECT_FALSE(undo_->HasUndo());
  EXPECT_FALSE(undo_->HasRedo());
}

}  // namespace
