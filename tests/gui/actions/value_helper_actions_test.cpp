// The value helpers of the handlers and their check-box actions, run by name
// (as a menu item or hotkey runs them) or as their check boxes send them, on
// the engine as the program assembles it.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_EventIds.h"
#include "gui/actions/action_scene.h"
#include "managers/QTV_CullingManager.h"
#include "maps/QTV_Material.h"
#include "utilities/QTV_UtilityManager.h"
#include "morphs/QTV_MorphManager.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using QTV::GUI::EventCommand;
using QTV::GUI::RunEventCommand;

namespace {

class ValueHelperActions : public ActionScene {
 protected:
  // Runs the action as a check box sends it: the box as source, its new state as payload.
  void Check(const char* name, bool state, int32_t id = -1) {
    const EventCommand* record = actions_.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    wxCommandEvent event(wxEVT_CHECKBOX, 0);
    event.SetEventObject(&box_);
    event.SetInt(state ? 1 : 0);
    RunEventCommand(*record, event, id);
  }
  static bool Flag(QTV_BaseClass* item, const char* name) {
    return item->HasCustomProperty(name) && item->GetCustomPropertyBool(name);
  }
  static int32_t Id(QTV_BaseClass* item) { return static_cast<int32_t>(item->GetID()); }

  wxEvtHandler box_;
};

// From a hotkey the first highlighted object decides (its flag toggled) and
// every other highlighted object takes that value; 3006 lets the boxes catch
// up and 1013 redraws.
TEST_F(ValueHelperActions, DoubleSidedFollowsTheFirstHighlightedObject) {
  struct Case {
    bool start[3];
    bool end;
  };
  const Case cases[] = {{{false, true, true}, true}, {{true, false, false}, false}};
  for (const Case& c : cases) {
    objects_->RemoveAllObjects();
    std::vector<QTV_Object*> quads;
    for (int i = 0; i < 3; ++i) {
      quads.push_back(AddSelectedQuad(("quad" + std::to_string(i)).c_str()));
      quads.back()->SetHighlighted(true);
      quads.back()->RenderDoubleSided = c.start[i];
    }
    QTV_Object* other = AddSelectedQuad("not highlighted");
    other->RenderDoubleSided = !c.end;
    QTV_ClearEventQueues();
    EXPECT_TRUE(actions_.RunActionByName("DrawDoubleSidedChecked", -1));
    for (QTV_Object* quad : quads) EXPECT_EQ(quad->RenderDoubleSided, c.end) << quad->GetName();
    EXPECT_EQ(other->RenderDoubleSided, !c.end) << "only the highlighted objects";
    EXPECT_EQ(PumpEvents({eEventUpdateInterface, eEventAllViewportsChanged}),
              (std::vector<int32_t>{eEventUpdateInterface, eEventAllViewportsChanged}));
  }
}

// A box that sends the value already stored changes nothing and posts no
// interface update; the reference flag of the meshes works the same way.
TEST_F(ValueHelperActions, ACheckBoxSendingTheStoredValueChangesNothing) {
  QTV_Object* quad = AddSelectedQuad("quad");
  quad->SetHighlighted(true);
  quad->RenderDoubleSided = true;
  QTV_ClearEventQueues();
  Check("DrawDoubleSidedChecked", true);
  EXPECT_TRUE(quad->RenderDoubleSided);
  Check("ReferenceObjectChecked", false);
  EXPECT_FALSE(quad->GetMesh()->ReferenceObject);
  EXPECT_EQ(PumpEvents({eEventUpdateInterface, eEventAllViewportsChanged}),
            (std::vector<int32_t>{eEventAllViewportsChanged, eEventAllViewportsChanged}));
  Check("ReferenceObjectChecked", true);
  EXPECT_TRUE(quad->GetMesh()->ReferenceObject);
}

// The clicked item (not highlighted) and every highlighted member of its
// tree take the value; a highlighted item of another tree does not.
TEST_F(ValueHelperActions, ItemPropertyReachesTheHighlightedItemsOfItsTreeOnly) {
  QTV_UtilityManager* utility = QTV_GetUtilityManager();
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  ASSERT_NE(utility, nullptr);
  ASSERT_NE(morphs, nullptr);
  QTV_TreeGroup* morphFolder = utility->CreateNewFolder(morphs->GetUnionTree());
  ASSERT_NE(morphFolder, nullptr);
  ASSERT_TRUE(morphFolder->IsHighlighted());
  QTV_Object* clicked = AddSelectedQuad("clicked");
  QTV_Object* second = AddSelectedQuad("second");
  QTV_Object* third = AddSelectedQuad("third");
  QTV_Object* plain = AddSelectedQuad("plain");
  second->SetHighlighted(true);
  third->SetHighlighted(true);
  // New items are written into templates by default.
  for (QTV_BaseClass* item : std::initializer_list<QTV_BaseClass*>{clicked, second, third, plain, morphFolder})
    item->SetCustomPropertyBool("export/Template/doExport", false, 2);
  EXPECT_TRUE(actions_.RunActionByName("ExportableToTemplateChecked", Id(clicked)));
  for (QTV_Object* object : {clicked, second, third}) EXPECT_TRUE(Flag(object, "export/Template/doExport")) << object->GetName();
  EXPECT_FALSE(Flag(plain, "export/Template/doExport"));
  EXPECT_FALSE(Flag(morphFolder, "export/Template/doExport")) << "another tree";
  // Again from a hotkey: toggled off from the clicked item's value.
  EXPECT_TRUE(actions_.RunActionByName("ExportableToTemplateChecked", Id(clicked)));
  for (QTV_Object* object : {clicked, second, third}) EXPECT_FALSE(Flag(object, "export/Template/doExport"));
  // An id that names nothing changes nothing.
  EXPECT_TRUE(actions_.RunActionByName("ExportableToTemplateChecked", 0));
  EXPECT_FALSE(Flag(clicked, "export/Template/doExport"));
}

// Turning the fixed-asset property on asks first; No keeps everything.
TEST_F(ValueHelperActions, FixedAssetAsksBeforeTurningOn) {
  QTV_Object* quad = AddSelectedQuad("asset");
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_TRUE(actions_.RunActionByName("IsFixedAssetChecked", Id(quad)));
  EXPECT_FALSE(Flag(quad, "isFixedAsset"));
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(actions_.RunActionByName("IsFixedAssetChecked", Id(quad)));
  EXPECT_TRUE(Flag(quad, "isFixedAsset"));
  EXPECT_EQ(script_.Boxes().size(), 2u);
  // Turning it off asks nothing.
  EXPECT_TRUE(actions_.RunActionByName("IsFixedAssetChecked", Id(quad)));
  EXPECT_FALSE(Flag(quad, "isFixedAsset"));
  EXPECT_EQ(script_.Boxes().size(), 2u);
}

// A growth material made a strand: no longer growth, strand as decided; the
// materials that are no strands lose the current-strand mark; every mesh's
// root-distance map is stale.
TEST_F(ValueHelperActions, HairStrandClearsGrowthAndStalesTheRootDistanceMaps) {
  QTV_Object* quad = AddSelectedQuad("hair");
  QTV_Object* other = AddSelectedQuad("other");
  auto* growth = new QTV_Material();
  auto* bystander = new QTV_Material();
  quad->GetMesh()->AppendMaterial(growth);
  quad->GetMesh()->AppendMaterial(bystander);
  growth->SetCustomPropertyBool("hair/isGrowth", true, 2);
  bystander->SetCustomPropertyBool("hair/isCurrentHairStrand", true, 2);
  for (QTV_Object* object : {quad, other}) object->GetMesh()->SetCustomPropertyBool("hair/rootDistanceMapValid", true, 0);

  EXPECT_TRUE(actions_.RunActionByName("IsHairStrandChecked", Id(growth)));
  EXPECT_FALSE(Flag(growth, "hair/isGrowth"));
  EXPECT_TRUE(Flag(growth, "hair/isStrand"));
  EXPECT_FALSE(bystander->HasCustomProperty("hair/isCurrentHairStrand"));
  for (QTV_Object* object : {quad, other}) {
    EXPECT_TRUE(object->GetMesh()->HasCustomProperty("hair/rootDistanceMapValid"));
    EXPECT_FALSE(Flag(object->GetMesh(), "hair/rootDistanceMapValid")) << object->GetName();
  }

  // Choosing the current strand material: it alone of its mesh is current.
  EXPECT_TRUE(actions_.RunActionByName("IsCurrentHairStrandChecked", Id(bystander)));
  EXPECT_TRUE(Flag(bystander, "hair/isCurrentHairStrand"));
  EXPECT_TRUE(Flag(bystander, "hair/isStrand"));
  EXPECT_FALSE(Flag(growth, "hair/isCurrentHairStrand"));
}

// The precision spin control shows percent.
TEST_F(ValueHelperActions, CullingPrecisionFromPercent) {
  QTVwxFloatEvent spin(QTVwxEVT_FLOAT, 0, 50.0f);
  actions_.SetCullingPrecision(spin);
  EXPECT_FLOAT_EQ(QTV_CullingManager::Get().GetPrecision(), 0.5f);
  wxCommandEvent menu(wxEVT_NULL, 0);
  actions_.SetCullingPrecision(menu);  // no value: unchanged
  EXPECT_FLOAT_EQ(QTV_CullingManager::Get().GetPrecision(), 0.5f);
}

// The morph strength spinner beside a control: the first marked float spin
// control among the parent's children.
TEST(StrengthSpinner, FirstMarkedSpinControlOfTheSameParent) {
  wxFrame frame(nullptr, wxID_ANY, "spinners");
  auto* panel = new wxPanel(&frame);
  auto* control = new wxPanel(panel);
  using QTV::GUI::FloatSpinCtrl;
  auto* plain = new FloatSpinCtrl(panel, -1, 1.0f, 0.0f, 2.0f, wxPoint(0, 0), wxSize(120, 22));
  auto* first = new FloatSpinCtrl(panel, -1, 1.0f, 0.0f, 2.0f, wxPoint(0, 30), wxSize(120, 22));
  auto* second = new FloatSpinCtrl(panel, -1, 1.0f, 0.0f, 2.0f, wxPoint(0, 60), wxSize(120, 22));
  EXPECT_EQ(QTV::GUI::GetStrengthSpinnerFromSamePanel(control), nullptr) << "none marked";
  first->SetWindowFlag(QTV::GUI::kFlagMorphStrengthSpinner, true);
  second->SetWindowFlag(QTV::GUI::kFlagMorphStrengthSpinner, true);
  EXPECT_EQ(QTV::GUI::GetStrengthSpinnerFromSamePanel(control), first);
  EXPECT_EQ(QTV::GUI::GetStrengthSpinnerFromSamePanel(nullptr), nullptr);
  EXPECT_EQ(QTV::GUI::GetStrengthSpinnerFromSamePanel(&frame), nullptr) << "no parent";
  EXPECT_NE(plain, nullptr);
}

}  // namespace
