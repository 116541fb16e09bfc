// The symmetry-setting actions of the highlighted objects and the group and
// folder actions, run by name (or as their controls send them) on the engine
// as the program assembles it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "gui/actions/action_scene.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "morphs/QTV_MorphManager.h"
#include "selections/QTV_SelectionManager.h"
#include "symmetry/QTV_SymmetryManager.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using QTV::GUI::EventCommand;
using QTV::GUI::RunEventCommand;

namespace {

// The interface events these actions may post, in the order they are asked for.
const std::initializer_list<int32_t> kPanelEvents = {eEventAllViewportsChanged, eEventRebuildToolPage,
                                                     eEventUpdateInterface, eEventUpdateInterfaceNow};

class GroupSymmetryActions : public ActionScene {
 protected:
  void SetUp() override {
    ActionScene::SetUp();
    if (HasFatalFailure()) return;
    symmetry_ = dynamic_cast<QTV_SymmetryManager*>(&QTV_SymmetryManagerInterface::Get());
    ASSERT_NE(symmetry_, nullptr);
    symmetry_->UseSymmetry = false;
  }

  // Three quads; the first two highlighted, each mesh's partners calculated.
  void AddThreeQuads() {
    for (const char* name : {"first", "second", "third"}) objects.push_back(AddSelectedQuad(name));
    objects[0]->SetHighlighted(true);
    objects[1]->SetHighlighted(true);
    CalculateAll();
  }
  void CalculateAll() {
    for (QTV_Object* object : objects)
      symmetry_->CalculateSymmetry(object->GetMesh(), object->GetMesh()->GetSymmetryContainer().symmetryAxis);
  }
  bool Stale(QTV_Object* object) {
    QTV_SymmetryCalculator* calculator = symmetry_->FindCalculator(object->GetMesh());
    return !calculator || !calculator->IsFinished();
  }
  static QTV_MeshSymmetryContainer& Settings(QTV_Object* object) {
    return object->GetMesh()->GetSymmetryContainer();
  }

  // Runs the action as its control does: a check box or an option list with
  // the integer payload, a float spin control with its value.
  void SendInt(const char* name, int32_t payload) {
    const EventCommand* record = actions_.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    wxCommandEvent event(wxEVT_CHECKBOX, 0);
    event.SetEventObject(&control_);
    event.SetInt(payload);
    RunEventCommand(*record, event, -1);
  }
  void SendFloat(const char* name, float value) {
    const EventCommand* record = actions_.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    QTVwxFloatEvent event(QTVwxEVT_FLOAT, 0, value);
    event.SetEventObject(&control_);
    RunEventCommand(*record, event, -1);
  }

  QTV_SymmetryManager* symmetry_ = nullptr;
  std::vector<QTV_Object*> objects;
  wxEvtHandler control_;
};

TEST_F(GroupSymmetryActions, EveryActionIsInTheTable) {
  for (const char* name : {"SymmetryAxisSelected", "SymmetryOffsetChanged", "SymmetryPrecisionChanged",
                           "SymmetryPreSmoothChecked", "SymmetryEnabledChecked",
                           "GetSymmetryOffsetFromSelectionPressed", "CreateNewGroup", "AssignGroupToSelection",
                           "DeleteGroups", "CreateNewObjectFolder", "CreateNewMorphFolder",
                           "CreateNewSelectionFolder"}) {
    const EventCommand* record = actions_.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->handlerObject, &actions_) << name;
  }
}

// Each setting reaches the meshes of the highlighted objects only, whose
// partners become stale; the others keep theirs.
TEST_F(GroupSymmetryActions, SettingsReachOnlyTheHighlightedMeshes) {
  AddThreeQuads();
  struct Case {
    const char* action;
    std::function<void()> send;
    std::function<bool(const QTV_MeshSymmetryContainer&)> holds;
    std::vector<int32_t> posted;
  };
  const Case cases[] = {
      {"SymmetryAxisSelected", [&] { SendInt("SymmetryAxisSelected", 2); },
       [](const QTV_MeshSymmetryContainer& s) { return s.symmetryAxis == 2; },
       {eEventAllViewportsChanged}},
      {"SymmetryOffsetChanged", [&] { SendFloat("SymmetryOffsetChanged", 0.25f); },
       [](const QTV_MeshSymmetryContainer& s) { return s.symmetryOffset == 0.25f; },
       {}},
      {"SymmetryPrecisionChanged", [&] { SendFloat("SymmetryPrecisionChanged", 4.0f); },
       [](const QTV_MeshSymmetryContainer& s) { return s.symmetryPrecision == 4.0f; },
       {}},
      {"SymmetryPreSmoothChecked", [&] { SendInt("SymmetryPreSmoothChecked", 1); },
       [](const QTV_MeshSymmetryContainer& s) { return s.symmetryPreSmooth; },
       {eEventAllViewportsChanged, eEventRebuildToolPage, eEventUpdateInterfaceNow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    CalculateAll();
    PumpEvents(kPanelEvents);
    c.send();
    EXPECT_TRUE(c.holds(Settings(objects[0])));
    EXPECT_TRUE(c.holds(Settings(objects[1])));
    EXPECT_FALSE(c.holds(Settings(objects[2])));
    EXPECT_TRUE(Stale(objects[0]));
    EXPECT_TRUE(Stale(objects[1]));
    EXPECT_FALSE(Stale(objects[2]));
    EXPECT_EQ(PumpEvents(kPanelEvents), c.posted);
  }
}

TEST_F(GroupSymmetryActions, AxisInvalidatesOnlyTheMeshesWhoseAxisChanges) {
  AddThreeQuads();
  Settings(objects[0]).symmetryAxis = 1;
  CalculateAll();
  SendInt("SymmetryAxisSelected", 1);
  EXPECT_FALSE(Stale(objects[0])) << "the axis it already had";
  EXPECT_TRUE(Stale(objects[1]));
  EXPECT_EQ(Settings(objects[1]).symmetryAxis, 1);
  EXPECT_EQ(Settings(objects[2]).symmetryAxis, 0);

  // No axis behind the index (an option list without a choice): nothing changes or is posted.
  CalculateAll();
  PumpEvents(kPanelEvents);
  for (int32_t index : {-1, 3}) SendInt("SymmetryAxisSelected", index);
  EXPECT_EQ(Settings(objects[0]).symmetryAxis, 1);
  EXPECT_FALSE(Stale(objects[1]));
  EXPECT_TRUE(PumpEvents(kPanelEvents).empty());

  // By name the payload is 0: the x axis.
  EXPECT_TRUE(actions_.RunActionByName("SymmetryAxisSelected", -1));
  EXPECT_EQ(Settings(objects[0]).symmetryAxis, 0);
  EXPECT_TRUE(Stale(objects[0]));
}

// With symmetry active the meshes follow at once: the changed partners are
// calculated again before the action returns.
TEST_F(GroupSymmetryActions, ActiveSymmetryIsRecalculatedAtOnce) {
  AddThreeQuads();
  QTV_Tool* mirrored = nullptr;
  for (QTV_Tool* tool : tools_->AllTools)
    if (tool && tool->HasFlag(QTV_Tool::kSymmetry)) mirrored = tool;
  ASSERT_NE(mirrored, nullptr);
  Use(mirrored);
  symmetry_->UseSymmetry = true;
  SendFloat("SymmetryOffsetChanged", 0.5f);
  for (QTV_Object* object : objects) {
    EXPECT_FALSE(Stale(object)) << object->GetName();
    EXPECT_NE(Settings(object).GetSymmetryMode(), 0) << object->GetName();
  }
  symmetry_->UseSymmetry = false;
}

// The float rows need their value: a hotkey or a menu item changes nothing.
TEST_F(GroupSymmetryActions, FloatSettingsWithoutAValueChangeNothing) {
  AddThreeQuads();
  for (const char* action : {"SymmetryOffsetChanged", "SymmetryPrecisionChanged"}) {
    EXPECT_TRUE(actions_.RunActionByName(action, 5));
    EXPECT_FLOAT_EQ(Settings(objects[0]).symmetryOffset, 0.0f) << action;
    EXPECT_FLOAT_EQ(Settings(objects[0]).symmetryPrecision, 6.0f) << action;
    EXPECT_FALSE(Stale(objects[0])) << action;
  }
}

// The first highlighted object decides; the others take its new state.
TEST_F(GroupSymmetryActions, EnabledFollowsTheFirstHighlightedObject) {
  AddThreeQuads();
  objects[0]->SymmetryEnabled = true;
  objects[1]->SymmetryEnabled = false;
  objects[2]->SymmetryEnabled = true;
  PumpEvents(kPanelEvents);
  EXPECT_TRUE(actions_.RunActionByName("SymmetryEnabledChecked", -1));
  EXPECT_FALSE(objects[0]->SymmetryEnabled);
  EXPECT_FALSE(objects[1]->SymmetryEnabled);
  EXPECT_TRUE(objects[2]->SymmetryEnabled);
  EXPECT_TRUE(Stale(objects[0]));
  EXPECT_TRUE(Stale(objects[1]));
  EXPECT_FALSE(Stale(objects[2]));
  EXPECT_EQ(PumpEvents(kPanelEvents), (std::vector<int32_t>{eEventUpdateInterface, eEventAllViewportsChanged,
                                                            eEventRebuildToolPage, eEventUpdateInterfaceNow}));

  // From the box: its state for every highlighted object, no queued update.
  SendInt("SymmetryEnabledChecked", 1);
  EXPECT_TRUE(objects[0]->SymmetryEnabled);
  EXPECT_TRUE(objects[1]->SymmetryEnabled);
  EXPECT_EQ(PumpEvents(kPanelEvents),
            (std::vector<int32_t>{eEventAllViewportsChanged, eEventRebuildToolPage, eEventUpdateInterfaceNow}));
}

TEST_F(GroupSymmetryActions, PreSmoothByNameSwitchesOff) {
  AddThreeQuads();
  Settings(objects[0]).symmetryPreSmooth = true;
  EXPECT_TRUE(actions_.RunActionByName("SymmetryPreSmoothChecked", -1));
  EXPECT_FALSE(Settings(objects[0]).symmetryPreSmooth);
}

// Without a highlighted object nothing changes, but the interface still follows.
TEST_F(GroupSymmetryActions, NothingHighlightedStillRefreshes) {
  AddThreeQuads();
  objects[0]->SetHighlighted(false);
  objects[1]->SetHighlighted(false);
  PumpEvents(kPanelEvents);
  SendInt("SymmetryPreSmoothChecked", 1);
  for (QTV_Object* object : objects) {
    EXPECT_FALSE(Settings(object).symmetryPreSmooth);
    EXPECT_FALSE(Stale(object));
  }
  EXPECT_EQ(PumpEvents(kPanelEvents),
            (std::vector<int32_t>{eEventAllViewportsChanged, eEventRebuildToolPage, eEventUpdateInterfaceNow}));
}

// The offset is the mean of the selected vertices on the mirror plane (here,
// without partners, every vertex is its own); a weight of 0.0499 is not
// selected. An object without such vertices is named in a warning.
TEST_F(GroupSymmetryActions, OffsetFromTheSelectionOnTheMirrorPlane) {
  MeshData data;
  data.positions = {{0.1f, 0, 0}, {0.2f, 1, 0}, {0.3f, 0, 1}, {5, 5, 5}};
  data.polygons = {{0, 1, 2}, {1, 3, 2}};
  QTV_Object* measured = AddSelectedQuad("measured", data);
  QTV_Object* empty = AddSelectedQuad("empty");
  objects = {measured, empty};
  QTV_MeshHotSelectionContainer& hot = measured->GetMesh()->GetHotSelectionContainer();
  for (int32_t v = 0; v < 3; ++v) hot.SetVertexSelection(v, 1.0f);
  hot.SetVertexSelection(3, 0.0499f);
  empty->GetMesh()->GetHotSelectionContainer().SetVertexSelection(0, 0.0f);
  Settings(empty).symmetryOffset = 0.5f;
  measured->SetHighlighted(true);
  empty->SetHighlighted(true);
  CalculateAll();
  PumpEvents(kPanelEvents);

  EXPECT_TRUE(actions_.RunActionByName("GetSymmetryOffsetFromSelectionPressed", -1));
  EXPECT_FLOAT_EQ(Settings(measured).symmetryOffset, 0.2f);
  EXPECT_TRUE(Messaged("measured - Symmetry Offset - 0.20000000"));
  EXPECT_TRUE(Stale(measured));
  EXPECT_FLOAT_EQ(Settings(empty).symmetryOffset, 0.5f);
  EXPECT_FALSE(Stale(empty));
  EXPECT_TRUE(Messaged("Please select at least one vertex on the center line of the object 'empty'"));
  EXPECT_EQ(PumpEvents(kPanelEvents), (std::vector<int32_t>{eEventAllViewportsChanged, eEventUpdateInterface}));

  // The mean is taken along the mesh's own axis.
  Settings(measured).symmetryAxis = 1;
  EXPECT_TRUE(actions_.RunActionByName("GetSymmetryOffsetFromSelectionPressed", -1));
  EXPECT_FLOAT_EQ(Settings(measured).symmetryOffset, 1.0f / 3.0f);
}

// ---- Groups and folders ----

TEST_F(GroupSymmetryActions, NewGroupFromTheSelectionThenDeleted) {
  QTV_UndoManager* undo = QTV_UndoManager::GetInstance();
  ASSERT_NE(undo, nullptr);
  undo->ClearUndoList();
  QTV_Mesh* mesh = AddSelectedQuad("quad")->GetMesh();
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  for (int32_t v = 0; v < 4; ++v) hot.SetVertexSelection(v, 1.0f);
  hot.OnSelectionChanged();
  const int32_t groups = mesh->GetGroupCount();
  ASSERT_GE(groups, 1);

  EXPECT_TRUE(actions_.RunActionByName("CreateNewGroup", -1));
  ASSERT_EQ(mesh->GetGroupCount(), groups + 1);
  EXPECT_EQ(mesh->GetGroup(groups)->GetName(), "New Group");
  EXPECT_TRUE(mesh->GetGroup(groups)->IsHighlighted());
  EXPECT_EQ(mesh->GetPolygonGroup(0), groups);
  EXPECT_TRUE(undo->HasUndo());

  ++engine_->repaintCounter;  // a pass of the engine: the next action is a step of its own
  EXPECT_TRUE(actions_.RunActionByName("DeleteGroups", -1));
  EXPECT_EQ(mesh->GetGroupCount(), groups);
  EXPECT_EQ(mesh->GetPolygonGroup(0), 0);
  EXPECT_TRUE(Messaged("Deleted 1 group(s)"));

  // Nothing highlighted any more: only the warning.
  EXPECT_TRUE(actions_.RunActionByName("DeleteGroups", -1));
  EXPECT_EQ(mesh->GetGroupCount(), groups);
  EXPECT_TRUE(Messaged("Please highlight at least one group in the Manager."));

  // Undo takes the deletion back (one step: nothing recorded twice), then the new group.
  EXPECT_TRUE(actions_.RunActionByName("Undo", -1));
  EXPECT_EQ(mesh->GetGroupCount(), groups + 1);
  EXPECT_EQ(mesh->GetPolygonGroup(0), groups);
  EXPECT_TRUE(actions_.RunActionByName("Undo", -1));
  EXPECT_EQ(mesh->GetGroupCount(), groups);
}

TEST_F(GroupSymmetryActions, SelectionGoesToTheOneHighlightedGroup) {
  QTV_Mesh* mesh = AddSelectedQuad("quad")->GetMesh();
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  for (int32_t v = 0; v < 4; ++v) hot.SetVertexSelection(v, 1.0f);
  hot.OnSelectionChanged();
  EXPECT_TRUE(actions_.RunActionByName("CreateNewGroup", -1));
  const int32_t created = mesh->GetGroupCount() - 1;
  ASSERT_GE(created, 1);
  mesh->SetPolygonGroup(0, 0);
  EXPECT_TRUE(actions_.RunActionByName("AssignGroupToSelection", -1));
  EXPECT_EQ(mesh->GetPolygonGroup(0), created);
  EXPECT_TRUE(Messaged("Assign Selected Polygons To Group"));

  mesh->GetGroup(created)->SetHighlighted(false);
  EXPECT_TRUE(actions_.RunActionByName("AssignGroupToSelection", -1));
  EXPECT_TRUE(Messaged("Please highlight one group in the manager."));
}

// Without the utility manager the actions are refused with a warning.
TEST_F(GroupSymmetryActions, RefusedWithoutTheUtilityManager) {
  ASSERT_NE(engine_->managers, nullptr);
  QTV_UtilityManagerInterface* utility = engine_->managers->utilityManager;
  engine_->managers->utilityManager = nullptr;
  QTV_TopTreeGroup* tree = objects_->GetObjectTree();
  for (const char* action : {"CreateNewGroup", "AssignGroupToSelection", "DeleteGroups", "CreateNewObjectFolder",
                             "CreateNewMorphFolder", "CreateNewSelectionFolder"}) {
    log_.warnings.clear();
    log_.repeats.clear();
    EXPECT_TRUE(actions_.RunActionByName(action, -1));
    EXPECT_TRUE(Messaged("Groups and folders are not available.")) << action;
  }
  engine_->managers->utilityManager = utility;
  EXPECT_EQ(tree->GetFirstChild(), nullptr);
}

TEST_F(GroupSymmetryActions, NewFolderInEachTree) {
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_SelectionManager* selections = QTV_GetSelectionManager();
  ASSERT_NE(morphs, nullptr);
  ASSERT_NE(selections, nullptr);
  struct Case {
    const char* action;
    QTV_TopTreeGroup* tree;
  };
  const Case cases[] = {{"CreateNewObjectFolder", objects_->GetObjectTree()},
                        {"CreateNewMorphFolder", morphs->GetUnionTree()},
                        {"CreateNewSelectionFolder", selections->GetPresetTree()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    QTV_TreeGroup* last = nullptr;
    int32_t folders = 0;
    for (QTV_TreeNode* node = c.tree->GetFirstChild(); node; node = node->GetNextSibling())
      if (auto* folder = dynamic_cast<QTV_TreeGroup*>(node)) {
        last = folder;
        ++folders;
      }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(last->GetName(), "New Folder");
    EXPECT_TRUE(last->IsHighlighted());
  }
}

}  // namespace
