// Deformer drags on a scene of objects: the press refusals and warnings, the
// motion that recomputes the whole displacement, the release that commits the
// scratch map into the current morph (through the object transform), the
// rigidness list, symmetry, locks, the hint and the rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "strokes/QTV_AffectedList.h"
#include "texts/QTV_UITextTable.h"
#include "tools/deformers/deformer_scene.h"

namespace {

QTV_Viewport* Viewport() { return DeformViewport(); }

class DeformerDrag : public DeformerScene {
 protected:
  static bool ScratchMapIsZero(QTV_Object* object) {
    QTV_VertexMap3D& map = object->GetMesh()->GetMorphContainer().GetDeformationBuffer();
    for (int32_t i = 0; i < 3 * map.GetCount(); ++i)
      if (map.GetData()[i] != 0.0f) return false;
    return true;
  }
  bool Warned(int text) const {
    const std::string wanted = QTV_UITextTable::GetText(text);
    for (const std::string& w : log_.warnings)
      if (w.find(wanted.substr(0, 18)) != std::string::npos) return true;
    for (const std::string& w : log_.repeats)
      if (w.find(wanted.substr(0, 18)) != std::string::npos) return true;
    return false;
  }
  void ListsOfEachStep(int side);
};

TEST_F(DeformerDrag, PressesAreRefusedWithoutAUnionASelectionOrFullStrength) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  QTV_Object* box = AddGridObject("Box", {{4, 1.0f}});

  // No morph union at all: text 1019 and the manager page.
  EXPECT_FALSE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  EXPECT_TRUE(Warned(1019));
  EXPECT_EQ(PumpEvents({eEventShowManagerPage}), std::vector<int32_t>{eEventShowManagerPage});
  EXPECT_FALSE(move->OnMotion(Viewport(), 0.1f, 0.1f));
  EXPECT_FALSE(tools_->IsDeforming());

  // A union at 99.8 % is refused, at 99.9 % accepted.
  QTV_MorphUnion* morphUnion = MakeUnion({{box, "M1"}}, 0.998f);
  log_.warnings.clear();
  log_.repeats.clear();
  EXPECT_FALSE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  EXPECT_TRUE(Warned(1993));
  EXPECT_TRUE(undo_.steps.empty());
  morphUnion->Strength = 0.999f;
  EXPECT_TRUE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  EXPECT_TRUE(tools_->IsDeforming());
  EXPECT_TRUE(move->OnMouse(Viewport(), 0, 1, 0.0f, 0.0f));
  EXPECT_FALSE(tools_->IsDeforming());

  // Nothing selected: text 1538.
  box->GetMesh()->GetHotSelectionContainer().ClearSelection();
  box->GetMesh()->GetHotSelectionContainer().OnSelectionChanged();
  log_.warnings.clear();
  log_.repeats.clear();
  EXPECT_FALSE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  EXPECT_TRUE(Warned(1538));
}

TEST_F(DeformerDrag, WarningsAtThePressDoNotStopTheDrag) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  QTV_Object* box = AddGridObject("Box", {{4, 1.0f}});
  MakeUnion({{box, "M1"}});
  // (Text 1080, a current morph below 0.1, cannot meet a press: the press
  // pushes the union's full strength into its members.)
  struct Case {
    int text;
    float strength;
    bool locks;
  } cases[] = {{1081, 0.0f, false}, {796, 1.0f, true}};
  for (const Case& c : cases) {
    log_.warnings.clear();
    log_.repeats.clear();
    move->SetStrength(c.strength);
    for (int axis = 0; axis < 3; ++axis) *tools_->LockSwitch(axis) = c.locks;
    EXPECT_TRUE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f)) << c.text;
    EXPECT_TRUE(Warned(c.text)) << c.text;
    EXPECT_TRUE(move->OnMotion(Viewport(), 0.1f, 0.2f)) << c.text;
    EXPECT_TRUE(move->OnMouse(Viewport(), 0, 1, 0.1f, 0.2f)) << c.text;
  }
  move->SetStrength(1.0f);
}

TEST_F(DeformerDrag, EachMotionRecomputesTheWholeDragAndTheReleaseCommitsIt) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  QTV_Object* a = AddGridObject("A", {{4, 1.0f}, {5, 0.5f}});
  QTV_Object* b = AddGridObject("B", {});
  MakeUnion({{a, "M1"}, {b, "M1"}});
  const std::vector<float> before = Positions(a);

  ASSERT_TRUE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  // One undo step of kind 1002 per object with selected vertices, labelled with the tool.
  EXPECT_EQ(undo_.steps, (std::vector<TestUndoManager::Step>{{"A", 1002, "Move Hammer"}}));
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.1f, 0.2f));
  const std::vector<float> first = Positions(a);
  ASSERT_TRUE(move->OnMotion(Viewport(), -0.3f, 0.05f));
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.1f, 0.2f));
  const std::vector<float> again = Positions(a);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(again[i], first[i], 1e-6f) << i;

  // The drag offset is the zoom-scaled drag (zoom 2, aspect 0.5), weighted per vertex.
  EXPECT_NEAR(Position(a, 4)[0] - before[12], 0.2f, 1e-5f);
  EXPECT_NEAR(Position(a, 4)[1] - before[13], 0.2f, 1e-5f);
  EXPECT_NEAR(Position(a, 5)[0] - before[15], 0.1f, 1e-5f);
  EXPECT_FLOAT_EQ(Position(a, 0)[0], before[0]);

  ASSERT_TRUE(move->OnMouse(Viewport(), 0, 1, 0.1f, 0.2f));
  EXPECT_TRUE(ScratchMapIsZero(a));
  EXPECT_NEAR(Delta(a, 4)[0], 0.2f, 1e-5f);
  EXPECT_NEAR(Delta(a, 5)[1], 0.1f, 1e-5f);
  EXPECT_EQ(Delta(a, 0)[0], 0.0f);
  EXPECT_EQ(undo_.steps.size(), 1u);  // none at the motions or the release
}

TEST_F(DeformerDrag, CommittedDeltasReproduceTheShownPositionsOnATransformedObject) {
  QTV_Object* box = AddGridObject("Box", {{4, 1.0f}, {1, 0.7f}, {8, 0.3f}});
  QTV_TransformMeshContainer& transform = box->GetMesh()->GetTransformContainer();
  const float quarterTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(transform.rotation, quarterTurn, sizeof(quarterTurn));
  transform.scale[0] = 2.0f;
  transform.translation[2] = 0.5f;
  box->GetMesh()->CalculateBounds();
  MakeUnion({{box, "M1"}});

  struct Drag {
    const char* tool;
    float x, y;
  } drags[] = {{"Move Hammer", 0.15f, -0.1f}, {"Scale Hammer", 0.0f, 0.3f}, {"Rotate Hammer", 0.2f, 0.1f}};
  for (const Drag& d : drags) {
    QTV_Deformer* deformer = Tool<QTV_Deformer>(d.tool);
    ASSERT_TRUE(deformer->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f)) << d.tool;
    ASSERT_TRUE(deformer->OnMotion(Viewport(), d.x, d.y)) << d.tool;
    ASSERT_TRUE(deformer->OnMouse(Viewport(), 0, 1, d.x, d.y)) << d.tool;
    const std::vector<float> shown = Positions(box);
    box->GetMesh()->GetMorphContainer().InvalidateResolvedMorphs();
    box->GetMesh()->GetMorphContainer().ResolveMorphs(true);
    const std::vector<float> resolved = Positions(box);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(resolved[i], shown[i], 1e-5f) << d.tool << " " << i;
  }

  // Touch-up Unmorph at full amount then takes the whole morph away.
  QTV_TouchupDeformer* touchup = Tool<QTV_TouchupDeformer>("Touch-up Hammer");
  touchup->touchupType = QTV_TouchupDeformer::kUnmorph;
  ASSERT_NE(Delta(box, 4)[0], 0.0f);
  ASSERT_TRUE(touchup->OnMouse(Viewport(), 0, 0, 0.0f, -0.9f));
  ASSERT_TRUE(touchup->OnMotion(Viewport(), 0.0f, 0.9f));
  ASSERT_TRUE(touchup->OnMouse(Viewport(), 0, 1, 0.0f, 0.9f));
  for (int v : {1, 4})
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Delta(box, v)[k], 0.0f, 1e-6f) << v << " " << k;
  touchup->touchupType = QTV_TouchupDeformer::kSmooth;
}

TEST_F(DeformerDrag, RigidnessReshapesTheSelectionIntoTheAffectedList) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  QTV_Object* box = AddGridObject("Box", {{0, 0.6f}, {1, 0.595f}, {2, 0.5f}});
  MakeUnion({{box, "M1"}});
  const float saved = move->GetRigidness();
  move->SetRigidness(0.0f);
  ASSERT_TRUE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(move->rigidness.maximum, 0.6f);
  ASSERT_TRUE(move->PrepareRigidness(box->GetMesh(), false));
  std::vector<std::pair<int32_t, float>> listed;
  for (int32_t i = 0; i < QTV_AffectedList::Vertices().Count(); ++i)
    listed.emplace_back(QTV_AffectedList::Vertices()[i].index, QTV_AffectedList::Vertices()[i].weight);
  EXPECT_EQ(listed, (std::vector<std::pair<int32_t, float>>{{0, 0.6f}, {1, 0.6f}, {2, 0.0f}}));
  move->OnMouse(Viewport(), 0, 1, 0.0f, 0.0f);
  move->SetRigidness(saved);
}

// Each step lists what its own selection and flags hold, whatever the step
// before listed or reached: a selected vertex locked after the selection's
// lists were built is reached but not listed, and the step after its
// unlocking lists it; a vertex no longer selected is no longer listed, a
// newly selected one is. On a grid of 25 vertices and on one of 9 (a step
// clears the bytes it set one by one, or all when they are many).
TEST_F(DeformerDrag, EachStepListsWhatItsOwnSelectionHolds) { ListsOfEachStep(5); }
TEST_F(DeformerDrag, EachStepListsWhatItsOwnSelectionHoldsWhenMostIsListed) { ListsOfEachStep(3); }

void DeformerDrag::ListsOfEachStep(int side) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  QTV_Object* box = AddGridObject("Box", {{4, 1.0f}, {5, 1.0f}}, side);
  QTV_Mesh* mesh = box->GetMesh();
  MakeUnion({{box, "M1"}});
  auto listed = [] {
    std::vector<int32_t> vertices;
    for (int32_t i = 0; i < QTV_AffectedList::Vertices().Count(); ++i)
      vertices.push_back(QTV_AffectedList::Vertices()[i].index);
    std::sort(vertices.begin(), vertices.end());
    return vertices;
  };
  // The lists first (a rebuild drops the weight of a locked vertex).
  ASSERT_EQ(mesh->GetHotSelectionContainer().GetSelectedVertexCount(), 2);
  mesh->GetFlagsContainer().SetVertexFlag(5, eVertexFlag_Locked);
  ASSERT_TRUE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.1f, 0.1f));
  EXPECT_EQ(listed(), std::vector<int32_t>({4}));

  mesh->GetFlagsContainer().ClearVertexFlag(5, eVertexFlag_Locked);
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.2f, 0.1f));
  EXPECT_EQ(listed(), std::vector<int32_t>({4, 5}));

  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  hot.SetVertexSelection(4, 0.0f);
  hot.SetVertexSelection(8, 1.0f);
  hot.OnSelectionChanged();
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.3f, 0.1f));
  EXPECT_EQ(listed(), std::vector<int32_t>({5, 8}));
  move->OnMouse(Viewport(), 0, 1, 0.3f, 0.1f);
}

TEST_F(DeformerDrag, SymmetryMirrorsTheDrivingSideAndLocksZeroAxes) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  // Mirror in x about the grid's middle column: 0 <-> 2, 3 <-> 5, 6 <-> 8; 1, 4, 7 on the plane.
  QTV_Object* box = AddGridObject("Box", {{4, 1.0f}, {5, 1.0f}});
  QTV_Mesh* mesh = box->GetMesh();
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const int mirror[9] = {2, 1, 0, 5, 4, 3, 8, 7, 6};
  for (int v = 0; v < 9; ++v) {
    const bool driving = v % 3 == 2 || v % 3 == 1;
    symmetry.SetPartnerVertex(v, driving ? v : mirror[v]);       // current: the driving partner
    symmetry.SetFirstPartnerVertex(v, driving ? mirror[v] : v);  // reverse: the mirrored vertex
    if (v % 3 == 1) mesh->GetFlagsContainer().SetVertexFlag(v, eVertexFlag_OnSymmetryPlane);
  }
  symmetry.symmetryAxis = 0;
  symmetry.SetSymmetryMode(true, false);
  symmetry_.symmetricMesh = mesh;
  MakeUnion({{box, "M1"}});
  const std::vector<float> before = Positions(box);

  ASSERT_TRUE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.1f, 0.2f));
  auto moved = [&](int v, int k) { return Position(box, v)[k] - before[3 * v + k]; };
  EXPECT_NEAR(moved(5, 0), 0.2f, 1e-5f);   // driving side
  EXPECT_NEAR(moved(3, 0), -0.2f, 1e-5f);  // its mirror, the axis component negated
  EXPECT_NEAR(moved(3, 1), 0.2f, 1e-5f);
  EXPECT_NEAR(moved(4, 0), 0.0f, 1e-6f);   // on the plane: nothing across it
  EXPECT_NEAR(moved(4, 1), 0.2f, 1e-5f);

  // Lock Y: only x moves; all three locked: nothing moves, the undo step is still taken.
  *tools_->LockSwitch(1) = true;
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.1f, 0.2f));
  EXPECT_NEAR(moved(5, 0), 0.2f, 1e-5f);
  EXPECT_NEAR(moved(5, 1), 0.0f, 1e-6f);
  move->OnMouse(Viewport(), 0, 1, 0.1f, 0.2f);
  undo_.steps.clear();
  *tools_->LockSwitch(0) = *tools_->LockSwitch(2) = true;
  const std::vector<float> locked = Positions(box);
  ASSERT_TRUE(move->OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(move->OnMotion(Viewport(), 0.3f, 0.3f));
  EXPECT_EQ(Positions(box), locked);
  EXPECT_EQ(undo_.steps.size(), 1u);
  move->OnMouse(Viewport(), 0, 1, 0.3f, 0.3f);
  for (int axis = 0; axis < 3; ++axis) *tools_->LockSwitch(axis) = false;
}

TEST_F(DeformerDrag, TheHintNamesTheMorphAndTheObjects) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  QTV_Object* box = AddGridObject("Box", {{4, 1.0f}});
  MakeUnion({{box, "M1"}});
  float value = 0.4567f;
  move->ShowDeformHint(box->GetMesh(), "Amount", 1.0f, &value, 1, 2.0f, 4.0f);
  EXPECT_FLOAT_EQ(value, 0.46f);
  ASSERT_FALSE(Hints().empty());
  EXPECT_EQ(Hints().back(), "Deforming \"M1\" in the object \"Box\"\n\nAmount = {46}");

  // Rounding halves away from zero, fewer decimals shown than kept; a label is never a format.
  float values[3] = {0.12345f, -0.4567f, 1.0f};
  move->ShowDeformHint(box->GetMesh(), "50%s", 1.0f, values, 3, 4.0f, 4.0f);
  EXPECT_FLOAT_EQ(values[0], 0.1235f);
  EXPECT_EQ(Hints().back(), "Deforming \"M1\" in the object \"Box\"\n\n50%s = {12.35, -45.67, 100.00}");
  const size_t shown = Hints().size();
  float four[4] = {};
  move->ShowDeformHint(box->GetMesh(), "Amount", 1.0f, four, 4, 2.0f, 4.0f);
  EXPECT_EQ(Hints().size(), shown);
}

TEST_F(DeformerDrag, TheHintCountsObjectsWhoseMorphNamesDifferOnlyInCase) {
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  QTV_Object* a = AddGridObject("A", {{4, 1.0f}});
  QTV_Object* b = AddGridObject("B", {{4, 1.0f}});
  MakeUnion({{a, "a"}, {b, "A"}});
  move->PrintToolHint(a->GetMesh(), "%s", "x");
  EXPECT_EQ(Hints().back(), "Deforming \"a\" in 2 objects\n\nx");
  b->GetMesh()->GetMorphContainer().GetCurrentMorph()->SetName("%s", "other");
  move->PrintToolHint(a->GetMesh(), "%s", "x");
  EXPECT_EQ(Hints().back(), "Deforming \"multiple morphs\" in 2 objects\n\nx");
}

TEST_F(DeformerDrag, RowsAndChoiceListsOfTheKinds) {
  QTV_Rotate* rotate = Tool<QTV_Rotate>("Rotate Hammer");
  auto labels = [](QTV_Tool* tool) {
    std::vector<std::string> out;
    tool->ClearParameters();
    tool->AddToolParameters();
    for (QTV_Parameter* row : tool->GetParameters()) out.push_back(row->GetName());
    return out;
  };
  // Rigidness follows Strength; the depth rows only while the option applies.
  EXPECT_EQ(labels(rotate), (std::vector<std::string>{"Strength", "Rigidness", "Post Unwarp"}));
  rotate->SetDepthOn(false);
  EXPECT_EQ(labels(rotate).size(), 6u);
  QTV_Parameter* depthChoice = rotate->GetParameters()[4];
  int32_t value = 5;
  ASSERT_TRUE(depthChoice->AskChoice(QTV_CHOICE_COUNT, value));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(depthChoice->AskChoice(QTV_CHOICE_DESCRIPTION, value));
  EXPECT_FALSE(rotate->GetParameters()[5]->enabled);  // "Depth" only for Variable
  ASSERT_TRUE(depthChoice->SetChoiceIndex(4));
  EXPECT_EQ(rotate->depthMode, 4);
  EXPECT_EQ(PumpEvents({eEventRebuildToolPage}), std::vector<int32_t>{eEventRebuildToolPage});
  EXPECT_TRUE(labels(rotate).size() == 6u && rotate->GetParameters()[5]->enabled);
  rotate->depthMode = 0;
  rotate->SetDepthOn(true);

  QTV_GeometricShaper* shaper = Tool<QTV_GeometricShaper>("Geometric Hammer");
  labels(shaper);
  QTV_Parameter* type = shaper->GetParameters()[3];
  for (int32_t i : {4, 5}) {
    QTVEvent event;
    event.InitWithCallback(nullptr, static_cast<int32_t>(type->GetID()), QTV_CHOICE_LABEL);
    event.SetIntValue(i);
    ASSERT_TRUE(type->callback(event));
    EXPECT_STREQ(event.GetStringParameter(0), i == 4 ? "Paraboloid" : "ERROR");
  }

  // Touch-up: Shrinking and Spreading exclude each other; the smoothing rows only in Smooth.
  QTV_TouchupDeformer* touchup = Tool<QTV_TouchupDeformer>("Touch-up Hammer");
  EXPECT_EQ(labels(touchup), (std::vector<std::string>{"Strength", "Rigidness", "Post Unwarp", "Type", "Reduce...",
                                                       "Reduce Open Edge Shrinking"}));
  QTV_Parameter* reduce = touchup->GetParameters()[4];
  EXPECT_TRUE(reduce->enabled);
  touchup->preventSpreading = true;
  touchup->OnParameterChanged(reduce->children[1]);
  EXPECT_FALSE(touchup->preventShrinking);
  touchup->preventShrinking = true;
  touchup->OnParameterChanged(reduce->children[0]);
  EXPECT_FALSE(touchup->preventSpreading);
  touchup->touchupType = QTV_TouchupDeformer::kFlatten;
  EXPECT_EQ(labels(touchup).size(), 9u);  // with the depth rows
  EXPECT_FALSE(touchup->GetParameters()[7]->enabled);
  // Unmorph: no Post Unwarp, no depth rows.
  touchup->touchupType = QTV_TouchupDeformer::kUnmorph;
  EXPECT_EQ(labels(touchup)[2], "Type");
  // The unwarp hammer has no Post Unwarp row but Type and Retain Shape.
  QTV_Deformer_Unwarper* hammer = Tool<QTV_Deformer_Unwarper>("Unwarp Hammer");
  EXPECT_EQ(labels(hammer), (std::vector<std::string>{"Strength", "Rigidness", "Type", "Retain Shape"}));
  touchup->touchupType = QTV_TouchupDeformer::kSmooth;
  // Its Strength is its own.
  touchup->SetStrength(0.25f);
  EXPECT_FLOAT_EQ(rotate->GetStrength(), 1.0f);
  touchup->SetStrength(1.0f);
}

}  // namespace
