// The selection manager on a scene of quad grids: the change protocol (undo
// steps, clearing, applying stored selections, the selected-vertex total)
// and the whole-selection commands. The undo manager is a recording one.
#include <cmath>
#include <string>
#include <vector>

#include "managers/QTV_UndoManagerInterface.h"
#include "model/selections/selection_scene.h"

namespace {

// Fixture that adds key handling and weight helpers to the selection scene. The ALT and SHIFT
// states are set through static calls and outlive a test, and hardening and softening depend on
// them, so both keys are released before and after each test.
class SelectionManagerTest : public SelectionSceneTest {
 protected:
  void SetUp() override {
    SelectionSceneTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be checked
    // for here.
    if (HasFatalFailure()) return;
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
  }
  void TearDown() override {
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
    SelectionSceneTest::TearDown();
  }

  static QTV_Mesh* Mesh(QTV_Object* o) { return o->GetMesh(); }
  // Mode 0 selects by vertices and mode 1 by polygons.
  void SetMode(int32_t mode) { engine_->SetSelectionMode(mode); }
  // The object's vertex (or polygon) weights.
  static std::vector<float> VertexWeights(QTV_Object* o) {
    std::vector<float> out;
    for (int i = 0; i < Mesh(o)->GetVertexCount(); ++i) out.push_back(Hot(o).GetVertexSelection(i));
    return out;
  }
  static std::vector<float> PolygonWeights(QTV_Object* o) {
    std::vector<float> out;
    for (int i = 0; i < Mesh(o)->GetPolygonCount(); ++i) out.push_back(Hot(o).GetPolygonSelection(i));
    return out;
  }
  // Writes only as many weights as are given; the vertices after them keep their old weight. A
  // test that needs them at zero has to clear the selection first.
  static void SetVertexWeights(QTV_Object* o, const std::vector<float>& w) {
    for (size_t i = 0; i < w.size(); ++i) Hot(o).SetVertexSelection(static_cast<int32_t>(i), w[i]);
    // Called once, after the last weight has been written.
    Hot(o).OnSelectionChanged();
  }
  static void SetPolygonWeights(QTV_Object* o, const std::vector<float>& w) {
    for (size_t i = 0; i < w.size(); ++i) Hot(o).SetPolygonSelection(static_cast<int32_t>(i), w[i]);
    Hot(o).OnSelectionChanged();
  }
  // Builds the expected undo record, one step for each object name with the same message. The
  // vectors are compared in order, so the names must be listed in the order in which the objects
  // are recorded.
  std::vector<TestUndoManager::Step> Steps(const char* message, std::initializer_list<const char*> objects) {
    std::vector<TestUndoManager::Step> out;
    for (const char* o : objects) out.push_back({o, 1001, message});
    return out;
  }

};

// ---------------------------------------------------------------------------
// The change protocol

TEST_F(SelectionManagerTest, TheManagerTakesItsSlotWithItsPresetTree) {
  // The global accessor must hand out the very manager that the scene holds, or code going through
  // Get() would work on another one.
  EXPECT_EQ(&QTV_SelectionManagerInterface::Get(), selections_);
  QTV_SelectionUnionGroup* tree = selections_->GetPresetTree();
  EXPECT_EQ(tree->GetName(), "Selection Presets");
  EXPECT_EQ(tree->GetHint(), "Selection Presets\n- This section is for organizing multiple preset selections.");
  EXPECT_TRUE(tree->GetCustomPropertyBool("manager/noRename"));
  EXPECT_EQ(std::string(tree->blockKeyword.c_str()), "selections");
}

TEST_F(SelectionManagerTest, UndoIsRecordedForEveryObjectWithOrWithoutSelection) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  AddObject("B", QuadGrid(3));
  // Only A gets weights, yet B must have its step too.
  SetVertexWeights(a, {1, 1});
  Symmetry().symmetricMesh = Mesh(a);
  selections_->RecordSelectionUndo("Step");
  EXPECT_EQ(Undo().steps, Steps("Step", {"A", "B"}));
  // The symmetry data is requested once, for the symmetric mesh A, and not for B.
  EXPECT_EQ(Symmetry().ensured, std::vector<QTV_Mesh*>{Mesh(a)});
}

TEST_F(SelectionManagerTest, ClearAllRecordsClearAllFirstOnlyWhenAsked) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  SetVertexWeights(a, {1, 0.5f});
  selections_->ClearAllHotSelections(false);
  EXPECT_TRUE(Undo().steps.empty());
  EXPECT_EQ(VertexWeights(a), std::vector<float>(9, 0.0f));
  // The first clear wiped the weights, so they are set again to give the recorded clear something
  // to remove.
  SetVertexWeights(a, {1, 0.5f});
  selections_->ClearAllHotSelections(true);
  EXPECT_EQ(Undo().steps, Steps("Clear All", {"A"}));
  EXPECT_EQ(VertexWeights(a), std::vector<float>(9, 0.0f));
  EXPECT_EQ(selections_->GetSelectedVertexCount(), 0);
}

TEST_F(SelectionManagerTest, SelectedVertexTotalSumsEveryObjectInEitherMode) {
  selections_->OnSelectionsChanged(true);
  EXPECT_EQ(selections_->GetSelectedVertexCount(), 0);
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_Object* b = AddObject("B", QuadGrid(3));
  SetVertexWeights(a, {1, 1, 1});
  SetVertexWeights(b, {0, 0, 0, 0, 0.5f});
  selections_->OnSelectionsChanged(true);
  // A partly selected vertex counts as a whole one: three in A and the one at 0.5 in B make 4.
  EXPECT_EQ(selections_->GetSelectedVertexCount(), 4);
  // Polygon mode: the vertex weights are derived from the polygons first.
  SetMode(1);
  Hot(a).ClearSelection();
  Hot(a).SetPolygonSelection(0, 1.0f);
  // With B empty, the total comes from A alone: the four corners of its polygon 0.
  Hot(b).ClearSelection();
  selections_->OnSelectionsChanged(false);
  EXPECT_EQ(selections_->GetSelectedVertexCount(), 4);
}

TEST_F(SelectionManagerTest, ApplyingReplacesOrAddsClampedAndSparesHiddenAndLocked) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  SetVertexWeights(a, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
  Mesh(a)->SetVertexFlag(1, eVertexFlag_Hidden);
  Mesh(a)->SetVertexFlag(2, eVertexFlag_Locked);
  // A stored selection for a mesh of 7 vertices: extended with zeros.
  QTV_Selection stored(7);
  // The weights cover each case: 0.8 overflows when added to 0.5, -1 falls below zero, and 0.25
  // stays in range.
  for (int i = 0; i < 7; ++i) stored.SetVSelect(i, i == 0 ? 0.8f : i == 3 ? -1.0f : 0.25f);

  selections_->ApplySelectionToMesh(Mesh(a), &stored, true);
  // The stored selection itself is resized to the 9 vertices of the mesh, so applying it changes
  // the object passed in.
  EXPECT_EQ(stored.GetVCount(), 9);
  // Adding clamps to the range 0 to 1: 0.5 + 0.8 gives 1, 0.5 - 1 gives 0 and 0.5 + 0.25 gives
  // 0.75. Vertices 1 and 2 are hidden and locked and keep 0.5; vertices 7 and 8 have only the
  // added zeros.
  EXPECT_EQ(VertexWeights(a), (std::vector<float>{1.0f, 0.5f, 0.5f, 0.0f, 0.75f, 0.75f, 0.75f, 0.5f, 0.5f}));

  selections_->ApplySelectionToMesh(Mesh(a), &stored, false);
  // Replacing writes the stored vertex weights as they are, even the -1. Vertices 7 and 8 now drop
  // to the zeros of the extension, while the hidden and the locked vertex still keep 0.5.
  EXPECT_EQ(VertexWeights(a), (std::vector<float>{0.8f, 0.5f, 0.5f, -1.0f, 0.25f, 0.25f, 0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(engine_->selectionMode, 0);
}

TEST_F(SelectionManagerTest, ApplyingAPolygonSelectionSwitchesToPolygonMode) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  // A grid of 3 x 3 vertices has 4 quads, so the size already fits the polygons.
  QTV_Selection stored(4);
  stored.SetSelectionType(1);
  stored.SetVSelect(2, 2.0f);
  selections_->ApplySelectionToMesh(Mesh(a), &stored, false);
  EXPECT_EQ(engine_->selectionMode, 1);
  // The stored 2.0 arrives as 1.0.
  EXPECT_EQ(PolygonWeights(a), (std::vector<float>{0, 0, 1.0f, 0}));
  // A type that is neither writes nothing but still sets the mode.
  QTV_Selection odd(4);
  odd.SetSelectionType(3);
  odd.SetVSelect(0, 1.0f);
  selections_->ApplySelectionToMesh(Mesh(a), &odd, false);
  EXPECT_EQ(engine_->selectionMode, 3);
  // The polygon weights are still those of the selection applied before.
  EXPECT_EQ(PolygonWeights(a), (std::vector<float>{0, 0, 1.0f, 0}));
}

TEST_F(SelectionManagerTest, OwnerIDsReachEveryStoredSelectionOfTheMesh) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_TopTreeGroup* tree = Hot(a).GetSelectionGroup();
  auto* folder = new QTV_SelectionTreeGroup();
  tree->AddChild(folder);
  auto* top = new QTV_Selection(9);
  auto* nested = new QTV_Selection(9);
  tree->AddMember(top);
  folder->AddMember(nested);
  // The update runs after the tree is complete, and has to reach the selection in the nested
  // folder as well as the one at the top.
  manager_->UpdateOwnerIDs();
  const int32_t id = static_cast<int32_t>(static_cast<QTV_MeshRoot*>(Mesh(a))->GetID());
  EXPECT_EQ(top->MeshID, id);
  EXPECT_EQ(nested->MeshID, id);
}

// ---------------------------------------------------------------------------
// Whole-selection commands

TEST_F(SelectionManagerTest, HardenInVertexModeUsesTheFixedThreshold) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  // This object has no selection, but hardening must record a step for it all the same.
  AddObject("Empty", QuadGrid(3));
  struct Case {
    bool alt;
    std::vector<float> before, after;
  };
  // Without ALT the weights become 0 or 1, with the threshold above 0.2989 and no higher than
  // 0.299. With ALT they move only part of the way: 0.5 rises to 0.55 and 0.2 falls to 0.18, while
  // 0 and 1 stay.
  const std::vector<Case> cases = {
      {false, {0.299f, 0.2989f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.0f}},
      {true, {0.5f, 0.2f, 1.0f, 0.0f}, {0.55f, 0.18f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Undo().steps.clear();
    // Each case writes only four of the nine weights, so the rest is cleared to keep the cases
    // independent.
    Hot(a).ClearSelection();
    SetVertexWeights(a, c.before);
    QTV_OS::SetAltPressed(c.alt);
    selections_->HardenSelection();
    const std::vector<float> w = VertexWeights(a);
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_NEAR(w[i], c.after[i], 1e-6) << c.alt << " " << i;
    EXPECT_EQ(Undo().steps, Steps("Harden", {"A", "Empty"}));
  }
  EXPECT_EQ(log_.messages.back(), "Hardening the current selection. Hold ALT for partial hardening.");
}

TEST_F(SelectionManagerTest, HardenInPolygonModeUsesItsOwnRule) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  SetMode(1);
  SetPolygonWeights(a, {0.0499f, 0.04f, 0.5f, 1.0f});
  selections_->HardenSelection();
  // The threshold for polygons is far lower than for vertices: 0.0499 is enough for full weight,
  // 0.04 is not.
  EXPECT_EQ(PolygonWeights(a), (std::vector<float>{1, 0, 1, 1}));
  SetPolygonWeights(a, {0.0499f, 0.04f, 0.5f, 1.0f});
  QTV_OS::SetAltPressed(true);
  selections_->HardenSelection();
  const std::vector<float> w = PolygonWeights(a);
  // With ALT the same 0.0499 goes to exactly 0, so small weights are dropped here and not moved
  // part of the way.
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_EQ(w[1], 0.0f);
  EXPECT_NEAR(w[2], 0.5501f, 1e-4);
  EXPECT_NEAR(w[3], 1.0f, 1e-6);
}

TEST_F(SelectionManagerTest, NormalizeScalesByTheLargestWeightOfAllObjects) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_Object* b = AddObject("B", QuadGrid(3));
  // The largest weight of both objects is 0.5, so each weight is doubled. Scaling every object by
  // its own largest weight would wrongly lift B's 0.125 to 1 instead of 0.25.
  SetVertexWeights(a, {0.5f, 0.25f});
  SetVertexWeights(b, {0, 0.125f});
  selections_->NormalizeSelection();
  EXPECT_EQ(VertexWeights(a)[0], 1.0f);
  EXPECT_EQ(VertexWeights(a)[1], 0.5f);
  EXPECT_EQ(VertexWeights(b)[1], 0.25f);
  EXPECT_EQ(Undo().steps, Steps("Normalize", {"A", "B"}));

  // Nothing selected: the message and the step, no change.
  Hot(a).ClearSelection();
  Hot(b).ClearSelection();
  Undo().steps.clear();
  selections_->NormalizeSelection();
  EXPECT_EQ(Undo().steps, Steps("Normalize", {"A", "B"}));
  EXPECT_EQ(log_.messages.back(), "Normalizing the current selection.");
}

TEST_F(SelectionManagerTest, SelectAllAndInvertSpareHiddenAndLockedElements) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  Mesh(a)->SetVertexFlag(4, eVertexFlag_Hidden);
  Mesh(a)->SetVertexFlag(5, eVertexFlag_Locked);
  selections_->SelectAll();
  std::vector<float> w = VertexWeights(a);
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[4], 0.0f);
  EXPECT_EQ(w[5], 0.0f);
  EXPECT_EQ(Undo().steps, Steps("Select All", {"A"}));
  Undo().steps.clear();
  selections_->InvertSelection();
  w = VertexWeights(a);
  // The vertices selected before fall to 0. The hidden and the locked one were at 0 and must stay
  // there, where a plain inversion would have set them to 1.
  EXPECT_EQ(w, std::vector<float>(9, 0.0f));
  EXPECT_EQ(Undo().steps, Steps("Invert Selection", {"A"}));
}

TEST_F(SelectionManagerTest, InvertViaPolygonsKeepsWholePolygons) {
  // A 4 x 4 grid of vertices, the centre quad's corners selected.
  QTV_Object* a = AddObject("A", QuadGrid(4));
  std::vector<float> w(16, 0.0f);
  // These four vertices are the corners of quad 4, the middle one of the nine quads. Each of them
  // also belongs to neighbouring quads, which is why it is still selected after the inversion.
  for (int v : {5, 6, 9, 10}) w[static_cast<size_t>(v)] = 1.0f;
  SetVertexWeights(a, w);
  selections_->InvertSelectionViaPolygons();
  // Every quad but the centre one is selected, so every vertex is.
  EXPECT_EQ(VertexWeights(a), std::vector<float>(16, 1.0f));
  // The polygon weights are derived from the vertices before they are read. All corners of the
  // centre quad are at 1, so it counts as selected again.
  Hot(a).UpdateDerivedSelection();
  EXPECT_EQ(PolygonWeights(a)[4], 1.0f);
}

TEST_F(SelectionManagerTest, GrowShrinkSoftenAndClearRecordOneStepEach) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  SetVertexWeights(a, {0, 0, 0, 0, 1});
  struct Case {
    void (QTV_SelectionManager::*command)();
    const char* undo;
  };
  const Case cases[] = {{&QTV_SelectionManager::GrowSelection, "Grow"},
                        {&QTV_SelectionManager::ShrinkSelection, "Shrink"},
                        {&QTV_SelectionManager::SoftenSelection, "Soften"},
                        {&QTV_SelectionManager::ClearSelection, "Clear All"}};
  for (const Case& c : cases) {
    Undo().steps.clear();
    // Each command changes the weights, so every case starts again from the single centre vertex.
    SetVertexWeights(a, {0, 0, 0, 0, 1});
    (selections_->*c.command)();
    EXPECT_EQ(Undo().steps, Steps(c.undo, {"A"})) << c.undo;
  }
  // This relies on the clearing command being the last case in the table.
  EXPECT_EQ(VertexWeights(a), std::vector<float>(9, 0.0f));
}

TEST_F(SelectionManagerTest, SoftenWithShiftAndAltSoftensOutward) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  SetVertexWeights(a, {0, 0, 0, 0, 1});
  QTV_OS::SetShiftPressed(true);
  QTV_OS::SetAltPressed(true);
  selections_->SoftenSelection();
  // Outward keeps the larger of old and average: the centre stays 1.
  EXPECT_EQ(VertexWeights(a)[4], 1.0f);
  // Vertex 0 shares a quad with the centre, so softening spreads some weight to it.
  EXPECT_GT(VertexWeights(a)[0], 0.0f);
}

TEST_F(SelectionManagerTest, ModeSwitchRecordsOnlyWhenSomethingIsSelected) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  selections_->SetSelectionModeToPolygon();
  // Nothing is selected yet, so no step is recorded, although the mode and the message do change.
  EXPECT_TRUE(Undo().steps.empty());
  EXPECT_EQ(engine_->selectionMode, 1);
  EXPECT_EQ(log_.messages.back(), "Select By Polygons");

  // Polygon 0 fully, polygon 3 half: back in vertex mode each vertex has the
  // largest weight of its polygons, each polygon then the smallest corner.
  SetPolygonWeights(a, {1, 0, 0, 0.5f});
  selections_->SetSelectionModeToVertex();
  EXPECT_EQ(Undo().steps, Steps("Converting to \"Vertex\" selection", {"A"}));
  EXPECT_EQ(engine_->selectionMode, 0);
  // Quad 0 has the corners 0, 1, 3 and 4, and quad 3 has 4, 5, 7 and 8. Vertex 4 belongs to both
  // and takes the larger weight, 1, while vertices 2 and 6 touch only quads of weight 0.
  EXPECT_EQ(VertexWeights(a), (std::vector<float>{1, 1, 0, 1, 1, 0.5f, 0, 0.5f, 0.5f}));
  // The smallest corner decides: quads 1 and 2 contain vertex 2 or 6 and stay at 0, and quad 3
  // gets 0.5 although its corner 4 is at 1. The polygon weights therefore survive the switch.
  EXPECT_EQ(PolygonWeights(a), (std::vector<float>{1, 0, 0, 0.5f}));
}

}  // namespace
