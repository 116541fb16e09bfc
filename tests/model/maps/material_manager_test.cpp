// The material manager: assigning, creating, deleting, copying and pasting
// materials and editing the highlighted channels, in an engine scene with
// recording undo, map, viewport and utility managers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/objects/object_fixture.h"
#include "texts/QTV_UITextTable.h"

namespace {

using M = QTV_Managers;

// One call to the undo manager. The defaulted comparison lets a test check a whole log, order
// included, in one EXPECT_EQ. The kinds are 1014 for a material state and 1013 for polygon
// materials.
struct UndoRecord {
  std::string object;
  int kind;
  std::string label;  // "(none)" for none
  bool operator==(const UndoRecord&) const = default;
};
// Static, so it outlives the undo manager that each scene creates and can be read at any time;
// SetUp has to empty it for that reason.
std::vector<UndoRecord>& UndoLog() {
  static std::vector<UndoRecord> log;
  return log;
}

// Notes each request and saves no state, so nothing can be undone in these tests. They check which
// object was recorded, in which order and under which label.
class RecordingUndo : public QTV_UndoManagerInterface {
 public:
  void AddMaterialStateUndo(QTV_Object* object, const char* label) override { Record(object, 1014, label); }
  void AddPolygonMaterialUndo(QTV_Object* object, const char* label) override { Record(object, 1013, label); }

 private:
  static void Record(QTV_Object* object, int kind, const char* label) {
    // A missing label becomes "(none)", which lets a test tell the unlabelled second record of an
    // operation from the labelled first one.
    UndoLog().push_back({object ? object->GetName() : "(null)", kind, label ? label : "(none)"});
  }
};

// The selection as the managers will see it. A test assigns to the returned reference, and
// SelectedItems hands out a copy when asked.
std::vector<uint32_t>& SelectedIDs() {
  static std::vector<uint32_t> ids;
  return ids;
}

class SelectedItems : public QTV_UtilityManagerInterface {
 public:
  std::vector<uint32_t> GetSelectedItemIDs() override { return SelectedIDs(); }
};

// Expected messages are looked up by number, so the tests hold no copy of the wording.
const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Channels keep their binding as a signed number while GetID() is unsigned; the cast lets
// EXPECT_EQ compare them without a sign mismatch.
int32_t IdOf(const QTV_BaseClass* object) { return static_cast<int32_t>(object->GetID()); }

// The events these tests watch. The results of PumpEvents are compared in the order of posting,
// not of this list: some tests expect the inspector event before the viewport event, others after
// it.
const std::initializer_list<int32_t> kEvents = {eEventAllViewportsChanged, eEventShowManagerPage,
                                                 eEventRebuildItemInspector, eEventUpdateInterfaceNow};

class MaterialManagerTest : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    // The base class registers its managers first, so the factories set below take the place of
    // any it chose for undo and utility.
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterMaterialManager();
    // The factory both stores the new object in the typed member and returns it; code that goes
    // through undoManager depends on the first.
    M::SetFactory(M::eUndo, [](M& r) -> QTV_Manager* { return r.undoManager = new RecordingUndo; });
    M::SetFactory(M::eUtility, [](M& r) -> QTV_Manager* { return r.utilityManager = new SelectedItems; });
  }
  void SetUp() override {
    // Both lists are static and still hold the previous test's entries. They are emptied before
    // the scene starts, so that whatever start-up records is kept.
    UndoLog().clear();
    SelectedIDs().clear();
    ObjectSceneTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so this one has to
    // stop by itself before it uses the engine.
    if (HasFatalFailure()) return;
    materials_ = QTV_GetMaterialManager();
    ASSERT_NE(materials_, nullptr);
    mapTree_ = std::make_unique<QTV_TopTreeGroup>();
    // The map manager gets a plain pointer; the fixture keeps the ownership.
    Maps().mapTree = mapTree_.get();
  }
  void TearDown() override {
    // The scene goes first, because its map manager still points to the tree. Freeing the tree
    // before that would leave the pointer dangling during the shutdown.
    ObjectSceneTest::TearDown();
    mapTree_.reset();
  }

  // An object with a 3 x 3 grid of quads whose materials are named `names`.
  QTV_Object* AddFigure(const char* name, const std::vector<std::string>& names) {
    // 4 vertices a side give 3 x 3 = 9 quads, the length of the polygon lists the tests compare.
    QTV_Object* object = AddObject(name, QuadGrid(4));
    SetMaterials(object->GetMesh(), names);
    return object;
  }
  // Swaps the whole material list. The old pointers are collected first and deleted last, so the
  // container does not hold a freed material at any moment. An empty name list leaves a mesh
  // without materials, which the delete test needs.
  static void SetMaterials(QTV_Mesh* mesh, const std::vector<std::string>& names) {
    QTV_MeshMaterialContainer& container = mesh->GetMaterialContainer();
    std::vector<QTV_Material*> old;
    for (int32_t m = 0; m < container.GetMaterialListCount(); ++m) old.push_back(container.GetMaterialAt(m));
    std::vector<QTV_Material*> fresh;
    for (const std::string& n : names) {
      auto* material = new QTV_Material();
      // SetName takes a format string; passing the name as an argument keeps a percent sign in it
      // literal.
      material->SetName("%s", n.c_str());
      fresh.push_back(material);
    }
    container.ReplaceMaterials(fresh);
    for (QTV_Material* material : old) delete material;
  }
  // Looks up by present position. Positions move when a material is deleted, so a test that
  // follows one material across a delete must fetch the pointer beforehand.
  static QTV_Material* MaterialOf(QTV_Object* object, int32_t position) {
    return object->GetMesh()->GetMaterialContainer().GetMaterialAt(position);
  }
  static std::vector<std::string> Names(QTV_Object* object) {
    std::vector<std::string> names;
    QTV_MeshMaterialContainer& container = object->GetMesh()->GetMaterialContainer();
    for (int32_t m = 0; m < container.GetMaterialListCount(); ++m) names.push_back(container.GetMaterialAt(m)->GetName());
    return names;
  }
  static std::vector<int> PolygonMaterials(QTV_Object* object) {
    std::vector<int> materials;
    QTV_Mesh* mesh = object->GetMesh();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) materials.push_back(mesh->GetPolygonMaterial(p));
    return materials;
  }
  // Fills polygons from 0 on and leaves those beyond the list as they are. The list must not be
  // longer than the polygon count.
  static void SetPolygonMaterials(QTV_Object* object, const std::vector<int>& materials) {
    for (size_t p = 0; p < materials.size(); ++p) object->GetMesh()->SetPolygonMaterial(static_cast<int>(p), materials[p]);
  }
  // Vertex weights, lists rebuilt on the next use.
  static void SelectVertices(QTV_Object* object, const std::vector<float>& weights) {
    QTV_MeshHotSelectionContainer& selection = object->GetMesh()->GetHotSelectionContainer();
    for (size_t v = 0; v < weights.size(); ++v) selection.SetVertexSelection(static_cast<int32_t>(v), weights[v]);
    selection.InvalidateSelectionArrays();
  }
  // Adds the map as a member of the top group, in call order, which is the order the map choice
  // test counts in.
  QTV_MaterialMapSource* AddMap(const char* name) {
    auto* source = new QTV_MaterialMapSource();
    source->SetName("%s", name);
    mapTree_->AddMember(source);
    return source;
  }
  // Null if the engine has no clipboard or holds something there that is not a material.
  static QTV_Material* Clipboard(QTV_Engine* engine) { return dynamic_cast<QTV_Material*>(engine->materialClipboard); }

  QTV_MaterialManager* materials_ = nullptr;  // the engine's
  std::unique_ptr<QTV_TopTreeGroup> mapTree_;
};

}  // namespace

TEST_F(MaterialManagerTest, ManagerOwnsTheMaterialsGroupAndMakesTheClipboard) {
  EXPECT_EQ(materials_->GetMaterialsGroup().GetName(), "Materials");
  EXPECT_TRUE(materials_->GetMaterialsGroup().GetCustomPropertyBool("manager/noRename"));
  QTV_Material* clipboard = Clipboard(engine_);
  ASSERT_NE(clipboard, nullptr);
  // This name marks the clipboard as empty; pasting is refused as long as it is there.
  EXPECT_EQ(clipboard->GetName(), "__QTV_EMPTY__");
  EXPECT_EQ(clipboard->GetChildCount(), 7);
}

// ---------------------------------------------------------------------------
// Assign

TEST_F(MaterialManagerTest, AssignNeedsExactlyOneHighlightedMaterial) {
  QTV_Object* first = AddFigure("First", {"Skin", "Eyes"});
  QTV_Object* second = AddFigure("Second", {"Cloth"});
  // None and two are both refused. The two highlights sit in different objects, so the count runs
  // over the whole scene and not per object.
  for (int highlighted : {0, 2}) {
    SCOPED_TRACE(highlighted);
    MaterialOf(first, 0)->SetHighlighted(highlighted == 2);
    MaterialOf(second, 0)->SetHighlighted(highlighted == 2);
    // With a polygon selected, the number of highlighted materials is the only reason left to
    // refuse.
    first->GetMesh()->GetHotSelectionContainer().SetPolygonSelection(0, 1.0f);
    log_ = LineReportLog();
    materials_->AssignMaterialToSelection();
    // Both rounds give the same warning, and the log may file a repeated line under repeats
    // instead of warnings. Either place is accepted.
    const std::vector<std::string> seen = log_.warnings.empty() ? log_.repeats : log_.warnings;
    EXPECT_EQ(seen, std::vector<std::string>{Text(162)});
    EXPECT_EQ(PumpEvents(kEvents), std::vector<int32_t>{eEventShowManagerPage});
    EXPECT_EQ(PolygonMaterials(first), std::vector<int>(9, 0));
    EXPECT_TRUE(UndoLog().empty());
  }
}

TEST_F(MaterialManagerTest, AssignTakesPolygonsAboveTheThresholdOfTheOwningObjectOnly) {
  QTV_Object* first = AddFigure("First", {"Skin", "Eyes"});
  QTV_Object* second = AddFigure("Second", {"Cloth", "Buttons"});
  MaterialOf(first, 1)->SetHighlighted(true);
  QTV_MeshHotSelectionContainer& selection = first->GetMesh()->GetHotSelectionContainer();
  // The limit is 0.3 and includes it: 0.299 stays out, 0.3 and 1.0 are taken. Polygons 1 and 2
  // therefore get material 1, and polygon 0 keeps material 0.
  const float weights[] = {0.299f, 0.3f, 1.0f, 0.0f};
  for (int p = 0; p < 4; ++p) selection.SetPolygonSelection(p, weights[p]);
  // Second has a selected polygon too, but the highlighted material belongs to First. Second must
  // keep its materials and get no undo record.
  second->GetMesh()->GetHotSelectionContainer().SetPolygonSelection(0, 1.0f);

  materials_->AssignMaterialToSelection();
  EXPECT_EQ(PolygonMaterials(first), (std::vector<int>{0, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(PolygonMaterials(second), std::vector<int>(9, 0));
  EXPECT_EQ(UndoLog(), (std::vector<UndoRecord>{{"First", 1013, Text(1367)}}));
  EXPECT_EQ(Maps().bindingsChanged, 1);
  EXPECT_EQ(log_.messages, std::vector<std::string>{Text(1367)});
  EXPECT_EQ(PumpEvents(kEvents), std::vector<int32_t>{eEventAllViewportsChanged});
}

TEST_F(MaterialManagerTest, AssignWithoutSelectedPolygonsWarnsAfterRecordingTheUndoStep) {
  QTV_Object* first = AddFigure("First", {"Skin", "Eyes"});
  MaterialOf(first, 1)->SetHighlighted(true);
  materials_->AssignMaterialToSelection();
  // The undo step is recorded before the polygons are looked at, so it exists even though nothing
  // was assigned. The viewports are still told to redraw, while the map bindings are not reported
  // as changed.
  EXPECT_EQ(UndoLog().size(), 1u);
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(1539)});
  EXPECT_EQ(Maps().bindingsChanged, 0);
  EXPECT_EQ(PumpEvents(kEvents), std::vector<int32_t>{eEventAllViewportsChanged});
}

// ---------------------------------------------------------------------------
// Create

TEST_F(MaterialManagerTest, CreateWithoutSelectionWarnsAndChangesNothing) {
  QTV_Object* first = AddFigure("First", {"Skin"});
  materials_->CreateNewMaterial();
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(170)});
  EXPECT_EQ(Names(first), std::vector<std::string>{"Skin"});
  // The check comes before any change: no event, no undo step and no new material.
  EXPECT_TRUE(PumpEvents(kEvents).empty());
  EXPECT_TRUE(UndoLog().empty());
}

TEST_F(MaterialManagerTest, CreateGivesEveryObjectWithASelectionItsOwnHighlightedMaterial) {
  QTV_Object* first = AddFigure("First", {"Skin"});
  QTV_Object* second = AddFigure("Second", {"Cloth"});
  QTV_Object* untouched = AddFigure("Untouched", {"Hair"});
  // Old highlights on a material and on a channel, one of them in an object without a selection.
  // Creating must clear both, so that only the new materials are highlighted afterwards.
  MaterialOf(untouched, 0)->SetHighlighted(true);
  MaterialOf(first, 0)->Color->SetHighlighted(true);
  // Grids of 4 x 4 vertices. First: polygon 0 (vertices 0, 1, 5, 4) fully
  // selected; polygon 1 (1, 2, 6, 5) has corners at 0.2 and is not taken.
  SelectVertices(first, {1, 1, 0.2f, 0, 1, 1, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Second: a corner at 0.2 in every polygon: the material comes, no polygon takes it.
  SelectVertices(second, {1, 1, 0.2f, 1, 1, 0.2f, 1, 1, 0.2f, 1, 0.2f, 1, 1, 1, 1, 1});

  materials_->CreateNewMaterial();
  EXPECT_EQ(Names(first), (std::vector<std::string>{"Skin", "New Material"}));
  EXPECT_EQ(Names(second), (std::vector<std::string>{"Cloth", "New Material"}));
  EXPECT_EQ(Names(untouched), std::vector<std::string>{"Hair"});
  // A polygon is taken only if its corners are all selected strongly enough. Polygon 0 has four
  // corners at 1, while polygon 1 has two at 0.2 and stays with material 0.
  EXPECT_EQ(PolygonMaterials(first), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(PolygonMaterials(second), std::vector<int>(9, 0));
  EXPECT_TRUE(MaterialOf(first, 1)->IsHighlighted());
  EXPECT_TRUE(MaterialOf(second, 1)->IsHighlighted());
  EXPECT_FALSE(MaterialOf(untouched, 0)->IsHighlighted());
  EXPECT_FALSE(MaterialOf(first, 0)->Color->IsHighlighted());
  // The index stored in the material must agree with its position in the list.
  EXPECT_EQ(MaterialOf(first, 1)->index, 1);
  // For each object the material state is recorded before the polygon materials, and only the
  // first record carries the label. Untouched has no record, although its highlight was cleared.
  EXPECT_EQ(UndoLog(), (std::vector<UndoRecord>{{"First", 1014, Text(220)},
                                                {"First", 1013, "(none)"},
                                                {"Second", 1014, Text(220)},
                                                {"Second", 1013, "(none)"}}));
  EXPECT_EQ(PumpEvents(kEvents),
            (std::vector<int32_t>{eEventAllViewportsChanged, eEventShowManagerPage, eEventUpdateInterfaceNow}));

  // The selection is still there, so both objects get another material. The name is taken by now
  // and receives a number.
  materials_->CreateNewMaterial();
  EXPECT_EQ(Names(first), (std::vector<std::string>{"Skin", "New Material", "New Material (1)"}));
  materials_->CreateNewMaterial("Lips/Teeth");
  // The slash in the requested name is replaced by an underscore.
  EXPECT_EQ(Names(second).back(), "Lips_Teeth");
}

// ---------------------------------------------------------------------------
// Delete

TEST_F(MaterialManagerTest, DeleteWithoutHighlightWarns) {
  AddFigure("First", {"Skin"});
  materials_->DeleteMaterials();
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(1060)});
  // Only the manager page is brought up; there is no redraw, as nothing was removed.
  EXPECT_EQ(PumpEvents(kEvents), std::vector<int32_t>{eEventShowManagerPage});
  EXPECT_EQ(Maps().bindingsChanged, 0);
}

TEST_F(MaterialManagerTest, DeleteMovesPolygonsToTheMaterialsThatRemain) {
  QTV_Object* first = AddFigure("First", {"Skin", "Eyes", "Lips"});
  QTV_Object* bare = AddFigure("Bare", {});
  // Fetched now, since Eyes moves from position 1 to 0 when Skin goes.
  QTV_Material* eyes = MaterialOf(first, 1);
  // Covers each kind of value. Skin at 0 is deleted and its polygons end at 0, which is now Eyes.
  // Polygons of Eyes go from 1 to 0, those of Lips from 2 to 1. The values -1 and 7 name no
  // material of the old list.
  SetPolygonMaterials(first, {0, 1, 2, 2, -1, 7, 0, 1, 2});
  MaterialOf(first, 0)->SetHighlighted(true);

  materials_->DeleteMaterials();
  EXPECT_EQ(Names(first), (std::vector<std::string>{"Eyes", "Lips"}));
  EXPECT_EQ(eyes->index, 0);
  // Positions outside the old list stay as they were.
  EXPECT_EQ(PolygonMaterials(first), (std::vector<int>{0, 0, 1, 1, -1, 7, 0, 0, 1}));
  // A mesh without material gets the default one.
  EXPECT_EQ(Names(bare), std::vector<std::string>{"default"});
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Deleted 1 material(s)"});
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(150)});
  // Bare has no record, although it was given a default material.
  EXPECT_EQ(UndoLog(), (std::vector<UndoRecord>{{"First", 1014, Text(299)}, {"First", 1013, "(none)"}}));
  EXPECT_EQ(Maps().bindingsChanged, 1);
  EXPECT_EQ(PumpEvents(kEvents), (std::vector<int32_t>{eEventAllViewportsChanged, eEventUpdateInterfaceNow}));
}

TEST_F(MaterialManagerTest, DeletingTheOnlyMaterialLeavesADefaultOne) {
  QTV_Object* first = AddFigure("First", {"Skin"});
  SetPolygonMaterials(first, std::vector<int>(9, 0));
  QTV_Material* skin = MaterialOf(first, 0);
  skin->SetHighlighted(true);
  // The group refers to the material as well. Deleting must also take it out of there, or the
  // group would keep a pointer to freed memory.
  materials_->GetMaterialsGroup().AddMember(skin);
  materials_->DeleteMaterials();
  EXPECT_EQ(Names(first), std::vector<std::string>{"default"});
  // Position 0 now means the default material, so the polygons still point at an entry that
  // exists.
  EXPECT_EQ(PolygonMaterials(first), std::vector<int>(9, 0));
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(150)});
  // The pointer is used only for this question; after the delete it must not be followed.
  EXPECT_FALSE(QTV_IsLive(skin));
  EXPECT_TRUE(materials_->GetMaterialsGroup().GetMembers().empty());
}

// ---------------------------------------------------------------------------
// Copy and paste

TEST_F(MaterialManagerTest, CopyWithoutHighlightUnfoldsTheGroup) {
  AddFigure("First", {"Skin"});
  // Folded beforehand, so that an unfolded group afterwards is the work of the refused copy.
  materials_->GetMaterialsGroup().SetCollapsed(true);
  materials_->CopyMaterial();
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(325)});
  EXPECT_FALSE(materials_->GetMaterialsGroup().IsCollapsed());
  EXPECT_EQ(PumpEvents(kEvents), std::vector<int32_t>{eEventShowManagerPage});
  EXPECT_EQ(Clipboard(engine_)->GetName(), "__QTV_EMPTY__");
}

TEST_F(MaterialManagerTest, PasteOfAnEmptyClipboardIsRefused) {
  // The second name differs from the marker in case only, which prepares the second half of the
  // test.
  QTV_Object* first = AddFigure("First", {"Skin", "__qtv_empty__"});
  MaterialOf(first, 0)->SetHighlighted(true);
  materials_->PasteMaterial();
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(326)});
  EXPECT_TRUE(PumpEvents(kEvents).empty());

  // A copied material of that name still means "empty".
  MaterialOf(first, 0)->SetHighlighted(false);
  MaterialOf(first, 1)->SetHighlighted(true);
  // The clipboard now holds a real copied material, yet its name matches the marker without regard
  // to case, so the paste below is refused as well.
  materials_->CopyMaterial();
  MaterialOf(first, 1)->SetHighlighted(false);
  MaterialOf(first, 0)->SetHighlighted(true);
  // A fresh log, so the same warning counts as a first one and lands in warnings, not in repeats.
  log_ = LineReportLog();
  materials_->PasteMaterial();
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(326)});
  EXPECT_EQ(Maps().bindingsChanged, 0);
}

TEST_F(MaterialManagerTest, PasteBindsEveryChannelThroughTheTargetMeshsOwnBinding) {
  QTV_Object* first = AddFigure("First", {"Skin"});
  QTV_Object* second = AddFigure("Second", {"Cloth", "Boots"});
  QTV_MaterialMapSource* skinMap = AddMap("skin.png");
  QTV_MaterialMapSource* bumpMap = AddMap("bump.png");
  QTV_Material* skin = MaterialOf(first, 0);
  QTV_MeshMaterialContainer& firstMaps = first->GetMesh()->GetMaterialContainer();
  // A channel holds the ID of a binding in its own mesh, not the map itself. Passing true adds the
  // binding if the mesh has none for this map; the later calls with false only look it up.
  skin->Color->bindingID = IdOf(firstMaps.FindMapBinding(skinMap, true));
  skin->Bump->bindingID = IdOf(firstMaps.FindMapBinding(bumpMap, true));
  // A plain value without a map, to show that a paste carries more than the bindings.
  skin->Glossy->Strength = 0.75f;
  skin->SetHighlighted(true);
  materials_->CopyMaterial();
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Copied the material \"Skin\""});
  EXPECT_EQ(Clipboard(engine_)->GetName(), "Skin");
  // The clipboard keeps its maps even when the copied material's bindings go.
  skin->Bump->bindingID = 0;
  // With the ID at 0 no channel uses the bump binding any more, and the refresh lets the mesh drop
  // it. The paste must then get the map from the clipboard and not from First.
  firstMaps.RefreshMapBindings();
  skin->SetHighlighted(false);

  QTV_Material* boots = MaterialOf(second, 1);
  QTV_Material* cloth = MaterialOf(second, 0);
  boots->SetHighlighted(true);
  cloth->SetHighlighted(true);
  log_ = LineReportLog();
  materials_->PasteMaterial();
  // A paste fills the targets but leaves their names alone.
  EXPECT_EQ(Names(second), (std::vector<std::string>{"Cloth", "Boots"}));
  QTV_MeshMaterialContainer& secondMaps = second->GetMesh()->GetMaterialContainer();
  for (QTV_Material* target : {cloth, boots}) {
    SCOPED_TRACE(target->GetName());
    EXPECT_FLOAT_EQ(target->Glossy->Strength, 0.75f);
    EXPECT_EQ(target->Color->GetMapSource(), skinMap);
    EXPECT_EQ(target->Bump->GetMapSource(), bumpMap);
    // Compared with Second's own binding: an ID copied over from First would mean nothing in this
    // mesh.
    EXPECT_EQ(target->Color->bindingID, IdOf(secondMaps.FindMapBinding(skinMap, false)));
    EXPECT_EQ(target->Bump->bindingID, IdOf(secondMaps.FindMapBinding(bumpMap, false)));
    // A channel without a map in the copied material ends with binding 0 in the target.
    EXPECT_EQ(target->Transparency->bindingID, 0);
  }
  // Two targets with two maps each share the bindings of their mesh, so the list has 2 entries and
  // not 4.
  EXPECT_EQ(secondMaps.GetMapList().size(), 2u);
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Pasted the clipboard material into 2 material(s)"});
  EXPECT_EQ(Maps().bindingsChanged, 1);
  EXPECT_EQ(PumpEvents(kEvents), (std::vector<int32_t>{eEventRebuildItemInspector, eEventAllViewportsChanged}));

  // Nothing highlighted: 0 materials, still refreshed and announced.
  boots->SetHighlighted(false);
  cloth->SetHighlighted(false);
  log_ = LineReportLog();
  materials_->PasteMaterial();
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Pasted the clipboard material into 0 material(s)"});
  // The counter is not reset between the two pastes: the second one raised it from 1 to 2 although
  // no material changed.
  EXPECT_EQ(Maps().bindingsChanged, 2);
}

// ---------------------------------------------------------------------------
// The current object's node

TEST_F(MaterialManagerTest, CurrentObjectNodeIsTheChildGroupNamedAfterIt) {
  QTV_Object* first = AddFigure("First", {"Skin"});
  QTV_TopTreeGroup& group = materials_->GetMaterialsGroup();
  EXPECT_EQ(materials_->GetCurrentObjectMaterialGroup(), &group);
  auto* child = new QTV_TreeGroup();
  // The object is called "First"; the node is found without regard to case.
  child->SetName("%s", "FIRST");
  group.AddChild(child);
  // The child exists, but adding a figure does not make it the current object. Without a current
  // object the answer is the whole group, with a warning.
  EXPECT_EQ(materials_->GetCurrentObjectMaterialGroup(), &group);
  EXPECT_EQ(log_.warnings, std::vector<std::string>{Text(1943)});
  QTV_GetObjectManager()->SetCurrentObject(first);
  EXPECT_EQ(materials_->GetCurrentObjectMaterialGroup(), child);
  materials_->EmptyGroupTree();
  EXPECT_EQ(group.GetFirstChild(), nullptr);
}

// ---------------------------------------------------------------------------
// Channel editing

TEST_F(MaterialManagerTest, StrengthAndOffsetGoToEveryHighlightedChannelUnclamped) {
  QTV_Object* first = AddFigure("First", {"Skin", "Eyes", "Lips"});
  QTV_Object* second = AddFigure("Second", {"Cloth"});
  // Four highlighted channels of two kinds in two objects. The highlight alone decides what is
  // changed, not the kind or the owner.
  for (int m = 0; m < 3; ++m) MaterialOf(first, m)->Bump->SetHighlighted(true);
  MaterialOf(second, 0)->Displacement->SetHighlighted(true);
  // The channel passed in is just one of the highlighted ones, and the others change too. The
  // calls below pass null and work the same way.
  materials_->OnMaterialChannelStrengthChanged(MaterialOf(first, 0)->Bump, 0.55f);
  for (int m = 0; m < 3; ++m) EXPECT_FLOAT_EQ(MaterialOf(first, m)->Bump->Strength, 0.55f);
  EXPECT_FLOAT_EQ(MaterialOf(second, 0)->Displacement->Strength, 0.55f);
  EXPECT_FLOAT_EQ(MaterialOf(second, 0)->Transparency->Strength, 0.0f);
  EXPECT_EQ(PumpEvents(kEvents), std::vector<int32_t>{eEventAllViewportsChanged});

  // The largest displacement follows a bound displacement channel's strength.
  QTV_MaterialMapSource* height = AddMap("height.png");
  QTV_Mesh* mesh = second->GetMesh();
  // The channel needs a map before its strength counts towards the largest displacement, which is
  // the diagonal of the mesh bounds times the strength, here 7.5.
  MaterialOf(second, 0)->Displacement->bindingID = IdOf(mesh->GetMaterialContainer().FindMapBinding(height, true));
  materials_->OnMaterialChannelStrengthChanged(nullptr, 7.5f);
  EXPECT_FLOAT_EQ(MaterialOf(first, 0)->Bump->Strength, 7.5f);
  EXPECT_FLOAT_EQ(mesh->GetMaterialContainer().GetMaxDisplacement(), mesh->GetBounds().diagonal * 7.5f);

  // 7.5 and -3 are stored as given: neither the strength nor the offset is limited to a range such
  // as 0 to 1.
  materials_->OnMaterialChannelOffsetChanged(nullptr, -3.0f);
  EXPECT_FLOAT_EQ(MaterialOf(second, 0)->Displacement->Offset, -3.0f);
  EXPECT_FLOAT_EQ(MaterialOf(first, 2)->Bump->Offset, -3.0f);
  EXPECT_FLOAT_EQ(MaterialOf(first, 2)->Color->Offset, 0.0f);

  // No highlighted channel: nothing changes, the event is still posted.
  PumpEvents(kEvents);
  for (int m = 0; m < 3; ++m) MaterialOf(first, m)->Bump->SetHighlighted(false);
  MaterialOf(second, 0)->Displacement->SetHighlighted(false);
  materials_->OnMaterialChannelStrengthChanged(nullptr, 0.0f);
  EXPECT_FLOAT_EQ(MaterialOf(first, 0)->Bump->Strength, 7.5f);
  EXPECT_EQ(PumpEvents(kEvents), std::vector<int32_t>{eEventAllViewportsChanged});
}

TEST_F(MaterialManagerTest, ChosenMapIsBoundThroughEachObjectsOwnMesh) {
  QTV_Object* first = AddFigure("First", {"Skin"});
  QTV_Object* second = AddFigure("Second", {"Cloth"});
  QTV_MaterialMapSource* map = AddMap("skin.png");
  MaterialOf(first, 0)->Color->SetHighlighted(true);
  MaterialOf(second, 0)->Color->SetHighlighted(true);
  MaterialOf(second, 0)->Transparency->Strength = 1.0f;
  MaterialOf(second, 0)->Transparency->SetHighlighted(true);
  // Kept to show that choosing the map also marks the map itself as changed.
  const int changes = map->GetChangeCounter();

  materials_->OnMaterialChannelMapSelected(nullptr, map, false);
  QTV_MeshMaterialContainer& firstMaps = first->GetMesh()->GetMaterialContainer();
  QTV_MeshMaterialContainer& secondMaps = second->GetMesh()->GetMaterialContainer();
  EXPECT_EQ(MaterialOf(first, 0)->Color->bindingID, IdOf(firstMaps.FindMapBinding(map, false)));
  EXPECT_EQ(MaterialOf(second, 0)->Color->bindingID, IdOf(secondMaps.FindMapBinding(map, false)));
  // Both channels belong to one mesh and use the same map, so they share one binding and the list
  // has a single entry.
  EXPECT_EQ(MaterialOf(second, 0)->Transparency->bindingID, MaterialOf(second, 0)->Color->bindingID);
  EXPECT_EQ(secondMaps.GetMapList().size(), 1u);
  EXPECT_EQ(log_.messages.front(),
            "Applied the map \"skin.png\" to the \"Color\" channel of the material \"Skin\" in the object \"First\".");
  // One message for each channel, three in all, while the binding change just below is reported
  // once for the whole operation.
  EXPECT_EQ(log_.messages.size(), 3u);
  EXPECT_GT(map->GetChangeCounter(), changes);
  EXPECT_EQ(Maps().bindingsChanged, 1);
  EXPECT_TRUE(script_.Boxes().empty());  // a map was chosen: no question
  EXPECT_EQ(PumpEvents(kEvents), (std::vector<int32_t>{eEventAllViewportsChanged, eEventRebuildItemInspector}));

  // The quiet form binds and reports, and nothing else.
  MaterialOf(first, 0)->Color->SetHighlighted(false);
  MaterialOf(second, 0)->Color->SetHighlighted(false);
  MaterialOf(second, 0)->Transparency->SetHighlighted(false);
  MaterialOf(first, 0)->Bump->SetHighlighted(true);
  log_ = LineReportLog();
  materials_->OnMaterialChannelMapSelected(nullptr, map, true);
  EXPECT_EQ(MaterialOf(first, 0)->Bump->GetMapSource(), map);
  EXPECT_EQ(log_.messages.size(), 1u);
  // Still 1 from the first call: the quiet form does not report the change, and the caller has to
  // do so if it is needed.
  EXPECT_EQ(Maps().bindingsChanged, 1);
  EXPECT_TRUE(PumpEvents(kEvents).empty());
}

// The channel row lists the maps of the whole tree in its order (each
// group's maps, then its folders'), counted from 1; other items are not listed.
TEST_F(MaterialManagerTest, MapChoiceCountsTheMapsOfTheWholeTreeFromOne) {
  QTV_MaterialMapSource* skin = AddMap("skin.png");
  // A member that is not a map must not use up a number, or eyes.png would be 3 instead of 2.
  mapTree_->AddMember(new QTV_TreeGroup());  // not a map
  auto* folder = new QTV_TreeGroup();
  mapTree_->AddChild(folder);
  QTV_MaterialMapSource* teeth = AddMap("teeth.png");
  // Moves teeth.png from the top group into the folder. It was added before eyes.png but now comes
  // after it, because a group's own maps are counted before those in its folders.
  mapTree_->RemoveMember(teeth);
  folder->AddMember(teeth);
  QTV_MaterialMapSource* eyes = AddMap("eyes.png");
  // 0 stands for no map. Numbers below 1 or past the last map give null as well, so the caller
  // need not check the range first.
  EXPECT_EQ(QTV_MaterialManager::MapSourceFromChoice(0), nullptr);
  EXPECT_EQ(QTV_MaterialManager::MapSourceFromChoice(1), skin);
  EXPECT_EQ(QTV_MaterialManager::MapSourceFromChoice(2), eyes);
  EXPECT_EQ(QTV_MaterialManager::MapSourceFromChoice(3), teeth) << "the map in the folder";
  EXPECT_EQ(QTV_MaterialManager::MapSourceFromChoice(4), nullptr);
  EXPECT_EQ(QTV_MaterialManager::MapSourceFromChoice(-1), nullptr);
}

TEST_F(MaterialManagerTest, ClearingAStronglyTransparentChannelAsksToResetIt) {
  struct Case {
    float strength;
    long answer;
    bool asked;
    float after;
  };
  // At strength 1 the question comes, and the answer decides between 0 and the old value. At 0.9
  // it does not come, so the queued Yes has no effect and the strength stays.
  const Case cases[] = {{1.0f, QTV_Box::Yes, true, 0.0f}, {1.0f, QTV_Box::No, true, 1.0f}, {0.9f, QTV_Box::Yes, false, 0.9f}};
  QTV_Object* first = AddFigure("First", {"Skin", "Eyes"});
  QTV_MaterialMapSource* map = AddMap("alpha.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    // Two channels qualify, yet only one question is expected; its answer holds for both.
    for (int m = 0; m < 2; ++m) {
      QTV_MaterialChannel* transparency = MaterialOf(first, m)->Transparency;
      transparency->Strength = c.strength;
      transparency->bindingID = IdOf(first->GetMesh()->GetMaterialContainer().FindMapBinding(map, true));
      transparency->SetHighlighted(true);
    }
    // A new script for each case, so the boxes counted below belong to this case alone.
    QTV_OSScript script;
    script.QueueBoxAnswers({c.answer});
    log_ = LineReportLog();
    // A null map means clear. The binding goes to 0 whatever the answer is, since the question is
    // only about the strength.
    materials_->OnMaterialChannelMapSelected(nullptr, nullptr, false);
    EXPECT_EQ(script.Boxes().size(), c.asked ? 1u : 0u);
    if (c.asked) { EXPECT_EQ(script.Boxes()[0].text, Text(635)); }
    for (int m = 0; m < 2; ++m) {
      EXPECT_EQ(MaterialOf(first, m)->Transparency->bindingID, 0);
      EXPECT_FLOAT_EQ(MaterialOf(first, m)->Transparency->Strength, c.after);
    }
    ASSERT_FALSE(log_.messages.empty());
    EXPECT_EQ(log_.messages.front(),
              "Cleared the map in the \"Transparency\" channel of the material \"Skin\" in the object \"First\".");
  }
}

TEST_F(MaterialManagerTest, ColourStartsFromTheFirstSelectedChannelAndGoesToAllOfThem) {
  QTV_Object* first = AddFigure("First", {"Skin"});
  QTV_Object* second = AddFigure("Second", {"Cloth"});
  QTV_MaterialChannel* ambient = MaterialOf(first, 0)->Ambient;
  QTV_MaterialChannel* color = MaterialOf(second, 0)->Color;
  // The first ID belongs to an object and has to be passed over. The two channels sit in different
  // objects, and both take the chosen colour.
  SelectedIDs() = {first->GetID(), ambient->GetID(), color->GetID()};

  // Bytes become fractions of 255, so 51 gives 0.2.
  script_.QueueColourAnswer(255, 0, 51);
  materials_->OnMaterialChannelColorChanged();
  EXPECT_FLOAT_EQ(ambient->color[0], 1.0f);
  EXPECT_FLOAT_EQ(ambient->color[1], 0.0f);
  EXPECT_FLOAT_EQ(ambient->color[2], 0.2f);
  EXPECT_FLOAT_EQ(color->color[2], 0.2f);
  EXPECT_FLOAT_EQ(MaterialOf(first, 0)->Color->color[2], 1.0f);  // not selected
  EXPECT_EQ(Viewports().allViewportsChanged, 1);

  // Cancelled: nothing changes and nothing is redrawn.
  materials_->OnMaterialChannelColorChanged();
  EXPECT_FLOAT_EQ(color->color[2], 0.2f);
  EXPECT_EQ(Viewports().allViewportsChanged, 1);
}
