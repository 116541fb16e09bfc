// Stroke preparation on a scene of objects: mirror partners, current morphs
// and undo steps before a deform, transform undo, the special views, brush
// tiles, the paint-channel warning and the undo worker's pause around a paint
// stroke. The managers beyond the object manager are recording stand-ins.
#include <map>
#include <string>
#include <vector>

#include "engine/QTV_DepthBuffer.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "strokes/QTV_StrokePreparation.h"
#include "tools/framework/tool_manager_scene.h"

namespace {

QTV_Viewport* AViewport() { return TestViewport(1); }

using Step = TestUndoManager::Step;

class StrokePreparation : public ToolManagerScene {
 protected:
  void SetUp() override {
    ToolManagerScene::SetUp();
    viewports_.current = AViewport();
    viewports_.shownChannel = "Color";
    QTV_ResetPaintChannelWarning();
  }
  void TearDown() override {
    QTV_ResetPaintChannelWarning();
    ToolManagerScene::TearDown();
  }
};

TEST_F(StrokePreparation, OnlyMeshesUsingSymmetryGetTheirPartners) {
  AddQuadObject("A", true);
  QTV_Object* b = AddQuadObject("B", false);
  symmetry_.symmetricMesh = b->GetMesh();
  tools_->BeforeDeform("Move Hammer", false);
  EXPECT_EQ(symmetry_.ensured, std::vector<QTV_Mesh*>{b->GetMesh()});
  tools_->BeforePaint();
  EXPECT_EQ(symmetry_.ensured, (std::vector<QTV_Mesh*>{b->GetMesh(), b->GetMesh()}));
  // A completely locked object is left out of the paint stroke's walk.
  b->SetCustomPropertyBool("COMPLETELY_LOCKED", true);
  tools_->BeforePaint();
  EXPECT_EQ(symmetry_.ensured.size(), 2u);
  tools_->BeforeDeform("Move Hammer", false);
  EXPECT_EQ(symmetry_.ensured.size(), 3u);
}

TEST_F(StrokePreparation, ADeformRecordsOneUndoStepPerObjectWithSelectedVertices) {
  AddQuadObject("A", true);
  AddQuadObject("B", false);
  QTV_Object* c = AddQuadObject("C", true);
  tools_->BeforeDeform("Move Hammer", false);
  EXPECT_EQ(undo_.steps, (std::vector<Step>{{"A", 1002, "Move Hammer"}, {"C", 1002, "Move Hammer"}}));
  EXPECT_EQ(navigation_.cameraMotionClears, 1);
  EXPECT_FALSE(tools_->IsStrokeInProgress());  // deform preparation leaves the stroke flags alone
  EXPECT_FALSE(tools_->IsDeforming());

  // Only the current object's mesh when asked.
  undo_.steps.clear();
  objects_->SetCurrentObject(c);
  tools_->BeforeDeform("Symmetric", true);
  EXPECT_EQ(undo_.steps, (std::vector<Step>{{"C", 1002, "Symmetric"}}));
}

TEST_F(StrokePreparation, TheCurrentUnionsMembersBecomeCurrentAndSelectedMeshesGetOne) {
  QTV_Object* a = AddQuadObject("A", false);
  QTV_Object* b = AddQuadObject("B", false);
  QTV_Object* c = AddQuadObject("C", true);  // selected, with no member yet
  QTV_MeshMorphContainer& morphsA = a->GetMesh()->GetMorphContainer();
  QTV_MeshMorphContainer& morphsB = b->GetMesh()->GetMorphContainer();
  QTV_Morph* onA = morphsA.CreateMorph(morphsA.GetMorphGroup());
  QTV_Morph* onB = morphsB.CreateMorph(morphsB.GetMorphGroup());
  ASSERT_NE(onA, nullptr);
  ASSERT_NE(onB, nullptr);
  onA->owningMeshID = static_cast<int32_t>(a->GetMesh()->GetID());
  onB->owningMeshID = static_cast<int32_t>(b->GetMesh()->GetID());
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  ASSERT_NE(morphs, nullptr);
  auto* morphUnion = new QTV_MorphUnion;
  morphUnion->SetName("%s", "Smile");
  morphUnion->Strength = 0.5f;
  morphUnion->members = {onA->GetID(), onB->GetID()};
  morphs->GetUnionTree()->AddMember(morphUnion);
  morphs->ActivateMorphUnion(morphUnion);
  ASSERT_EQ(morphs->GetCurrentMorphUnionID(), morphUnion->GetID());
  morphsA.SetCurrentMorph(nullptr);
  morphsB.SetCurrentMorph(nullptr);
  // A member deleted since: its id is dropped, the others still become current.
  auto* doomed = new QTV_Morph(4, static_cast<int32_t>(a->GetMesh()->GetID()));
  morphUnion->members.push_back(doomed->GetID());
  delete doomed;

  tools_->BeforeDeform("Move Hammer", false);
  EXPECT_EQ(morphsA.GetCurrentMorph(), onA);
  EXPECT_EQ(morphsB.GetCurrentMorph(), onB);
  EXPECT_FLOAT_EQ(onA->Strength, 0.5f);  // the union's strengths pushed into its members
  QTV_Morph* onC = c->GetMesh()->GetMorphContainer().GetCurrentMorph();
  ASSERT_NE(onC, nullptr);  // the selected mesh's member was created and made current
  EXPECT_EQ(morphUnion->members.size(), 3u);
  EXPECT_EQ(morphUnion->members.back(), onC->GetID());
  EXPECT_EQ(undo_.steps, (std::vector<Step>{{"C", 1002, "Move Hammer"}}));
}

TEST_F(StrokePreparation, ATransformRecordsEveryObjectsTransform) {
  AddQuadObject("A", false);
  AddQuadObject("B", true);
  tools_->BeforeTransform();
  EXPECT_EQ(undo_.steps, (std::vector<Step>{{"A", 1004, "(none)"}, {"B", 1004, "(none)"}}));
  EXPECT_EQ(navigation_.cameraMotionClears, 1);
}

TEST_F(StrokePreparation, PaintLeavesTheViewsThatWouldHideIt) {
  struct Case {
    int32_t mode;
    bool leaves;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}};
  for (const Case& c : cases) {
    viewports_.specialModesSet.clear();
    viewports_.specialMode = c.mode;
    tools_->BeforePaint();
    tools_->AfterPaint();
    EXPECT_EQ(viewports_.specialModesSet, c.leaves ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << c.mode;
  }
}

TEST_F(StrokePreparation, PaintSetsTheBrushTilesUpForTheCurrentViewport) {
  tools_->BeforePaint();
  viewports_.current = nullptr;
  tools_->BeforePaint();
  EXPECT_EQ(brushTiles_.setups, (std::vector<QTV_Viewport*>{AViewport(), nullptr}));
  EXPECT_EQ(navigation_.cameraMotionClears, 2);
}

TEST_F(StrokePreparation, TheChannelWarningComesOncePerRun) {
  tools_->PaintChannelCurrent = false;
  tools_->PaintChannelBump = true;
  tools_->BeforePaint();
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], std::string("The current viewport is set to display \"") +
                                  QTV_Engine::GetChannelDisplayName("Color") +
                                  "\" maps, but the paint will not be applied to them. Please see the \"Paint "
                                  "Channels\" panel in the tool window for more options.");
  EXPECT_TRUE(QTV_WasPaintChannelWarningShown());
  tools_->AfterPaint();
  tools_->BeforePaint();
  EXPECT_EQ(log_.warnings.size(), 1u);
  EXPECT_TRUE(log_.repeats.empty());
}

TEST_F(StrokePreparation, TheChannelCheckPassesForAMatchingOrCurrentChannel) {
  struct Case {
    bool current;
    bool color, glossy;
    const char* shown;
    bool viewport;
    bool warns;
  } cases[] = {
      {true, false, false, "Bump", true, false},     // paint goes to the shown channel
      {false, true, false, "Color", true, false},    // an explicit channel matches
      {false, false, true, "Glossy", true, false},   // Glossy takes part although no action sets it
      {false, true, false, "color", true, true},     // case-sensitive
      {false, false, false, "Color", true, true},    // no explicit channel: nothing matches
      {false, false, false, "Color", false, false},  // no viewport: no check
  };
  for (const Case& c : cases) {
    QTV_ResetPaintChannelWarning();
    log_.warnings.clear();
    log_.repeats.clear();  // the same warning again goes to the repeat handler
    tools_->PaintChannelCurrent = c.current;
    tools_->PaintChannelColor = c.color;
    tools_->PaintChannelGlossy = c.glossy;
    viewports_.shownChannel = c.shown;
    viewports_.current = c.viewport ? AViewport() : nullptr;
    tools_->BeforePaint();
    tools_->AfterPaint();
    EXPECT_EQ(log_.warnings.size() + log_.repeats.size(), c.warns ? 1u : 0u) << c.shown << " current " << c.current;
  }
}

TEST_F(StrokePreparation, APaintStrokeHoldsTheUndoWorkerUntilItEnds) {
  tools_->BeforePaint();
  EXPECT_TRUE(tools_->IsStrokeInProgress());
  tools_->BeforePaint();  // completing the stroke prepares again; the flag stays
  EXPECT_TRUE(tools_->IsStrokeInProgress());
  log_.messages.clear();
  tools_->SwapBrushColors();  // refused during the stroke
  EXPECT_TRUE(log_.messages.empty());
  QTV_ClearEventQueues();
  tools_->AfterPaint();
  EXPECT_FALSE(tools_->IsStrokeInProgress());
  EXPECT_EQ(undo_.pauses, (std::vector<bool>{true, true, false}));
  EXPECT_TRUE(QTV_IsEventPending(3014));
  EXPECT_TRUE(tools_->IdleTimer.IsRunning());
}

TEST_F(StrokePreparation, TheIdlePassGivesTheDepthBuffersBackAfterPainting) {
  ASSERT_NE(engine_->byteDepthBuffer, nullptr);
  ASSERT_NE(engine_->floatDepthBuffer, nullptr);
  engine_->byteDepthBuffer->SetSize(8, 8);
  engine_->floatDepthBuffer->SetSize(8, 8);
  tools_->AfterPaint();
  tools_->OnIdle();  // too soon
  EXPECT_EQ(engine_->byteDepthBuffer->width, 8);
  tools_->IdleTimer.SetElapsed(20.5f);
  tools_->OnIdle();
  EXPECT_EQ(engine_->byteDepthBuffer->width, 0);
  EXPECT_EQ(engine_->floatDepthBuffer->width, 0);
  EXPECT_FALSE(tools_->IdleTimer.IsRunning());
  EXPECT_FLOAT_EQ(tools_->IdleTimer.GetSeconds(), 0.0f);
}

}  // namespace
