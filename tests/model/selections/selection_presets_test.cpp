// Selection presets on a scene of quad grids: create, replace, delete and
// apply with their messages and questions, the reconciliation of presets with
// renamed stored selections, the filing of the meshes' selections after the
// preset folders, and a scene of two real meshes with preset folders and
// stored selections of both kinds saved and read back bit for bit.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "formats/QTV_ObjReader.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "morphs/QTV_MorphManager.h"
#include "object/QTV_BinaryDataBlock.h"
#include "model/selections/selection_scene.h"
#include "qtv_test_data.h"

namespace {

// Sets live weights on quad grids, lets the selection manager turn them into presets, then reads
// two kinds of tree back by name: the one preset tree, and the selection tree of a mesh. A preset
// holds the IDs of stored selections and the weights lie in the meshes' trees, so the tests check
// both sides after a call. Helpers that write into a tree directly bypass the manager;
// ReconcileUnions or MirrorPresetFoldersInMeshes then brings the two sides together.
class SelectionPresetsTest : public SelectionSceneTest {
 protected:
  void SetUp() override {
    SelectionSceneTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check
    // selections_ could still be null in the next line.
    if (HasFatalFailure()) return;
    tree_ = selections_->GetPresetTree();
  }
  static QTV_SelectionTreeGroup* Tree(QTV_Object* o) {
    return dynamic_cast<QTV_SelectionTreeGroup*>(Hot(o).GetSelectionGroup());
  }
  // Writes weights from vertex 0 upwards and leaves the vertices after the list as they were. To
  // drop an earlier weight a test must pass an explicit 0 or clear the selection first.
  static void Select(QTV_Object* o, std::initializer_list<float> weights) {
    int32_t i = 0;
    for (float w : weights) Hot(o).SetVertexSelection(i++, w);
    Hot(o).OnSelectionChanged();
  }
  // Lists selections as folder path plus name. The path of the root is empty, so a selection there
  // reads "/Left" and one in a folder "/Arms/Left"; the root's own members come before those of
  // its folders.
  static std::vector<std::string> SelectionNames(QTV_Object* o) {
    std::vector<std::string> names, folders;
    WalkTree(Tree(o), "", folders, [&](const std::string& f, QTV_BaseClass* m) { names.push_back(f + "/" + m->GetName()); });
    return names;
  }
  std::vector<std::string> PresetNames() {
    std::vector<std::string> names, folders;
    WalkTree(tree_, "", folders, [&](const std::string& f, QTV_BaseClass* m) { names.push_back(f + "/" + m->GetName()); });
    return names;
  }
  QTV_SelectionUnion* Preset(const char* name) { return QTV_SelectionUnionGroup::FindUnionByName(tree_, name); }
  static QTV_Selection* Stored(QTV_Object* o, const char* name) {
    return QTV_SelectionTreeGroup::FindSelectionByName(Tree(o), name);
  }
  // A stored selection of the object's mesh with the given vertex weights.
  static QTV_Selection* Store(QTV_Object* o, const char* name, std::initializer_list<float> weights,
                              QTV_TreeGroup* folder = nullptr) {
    // The selection is tied to the mesh by ID, not by the tree it is put in. No preset is made for
    // it here.
    QTV_Mesh* mesh = o->GetMesh();
    auto* s = new QTV_Selection(mesh->GetVertexCount(), static_cast<int32_t>(static_cast<QTV_MeshRoot*>(mesh)->GetID()));
    // The name goes in through "%s", so a percent sign in it is not read as a format.
    s->SetName("%s", name);
    int32_t i = 0;
    for (float w : weights) s->SetVSelect(i++, w);
    (folder ? folder : Tree(o))->AddMember(s);
    return s;
  }
  // Reads the live selection of the mesh, not a stored one.
  std::vector<float> Weights(QTV_Object* o) {
    std::vector<float> out;
    for (int i = 0; i < o->GetMesh()->GetVertexCount(); ++i) out.push_back(Hot(o).GetVertexSelection(i));
    return out;
  }

  // Taken from the manager in SetUp; the fixture does not delete it.
  QTV_SelectionUnionGroup* tree_ = nullptr;
};

// ---------------------------------------------------------------------------
// Create

TEST_F(SelectionPresetsTest, CreateStoresEveryObjectsSelectionUnderOneName) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_Object* b = AddObject("B", QuadGrid(3));
  // Has no weights, so the message and the member count must both say 2, not 3.
  AddObject("Unselected", QuadGrid(3));
  Select(a, {1, 0.5f});
  Select(b, {0, 0, 0.25f});
  selections_->CreateSelectionPreset(nullptr);
  EXPECT_EQ(log_.messages.back(), "Created the selection \"New Selection\" for 2 objects");
  QTV_SelectionUnion* preset = Preset("New Selection");
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->members.size(), 2u);
  EXPECT_TRUE(preset->IsHighlighted());
  EXPECT_FALSE(tree_->IsCollapsed());
  QTV_Selection* stored = Stored(a, "New Selection");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetVSelect(0), 1.0f);
  EXPECT_EQ(stored->GetVSelect(1), 0.5f);
  // QuadGrid(3) has 3 x 3 = 9 vertices, and all of them are stored, not just the two with a
  // weight.
  EXPECT_EQ(stored->GetVCount(), 9);
  // Creating a preset leaves the live selection alone and records no undo step.
  EXPECT_TRUE(Undo().steps.empty());
  EXPECT_EQ(PumpEvents({3002, 3010}), (std::vector<int32_t>{3002, 3010}));

  // The name is taken now, so the same call has to come out with a suffix, in the preset tree and
  // in the mesh alike.
  selections_->CreateSelectionPreset(nullptr);
  EXPECT_NE(Preset("New Selection (1)"), nullptr);
  EXPECT_EQ(SelectionNames(a), (std::vector<std::string>{"/New Selection", "/New Selection (1)"}));
  // An empty preset of a name does not hold the name.
  tree_->DeleteChildren();
  auto* empty = new QTV_SelectionUnion();
  empty->SetName("%s", "Fresh");
  tree_->AddMember(empty);
  selections_->CreateSelectionPreset(nullptr);
  // The number goes on to 2 because the meshes still store "New Selection" and "New Selection
  // (1)"; stored names count even where no preset has them.
  EXPECT_NE(Preset("New Selection (2)"), nullptr);
}

TEST_F(SelectionPresetsTest, UniqueNamesCountOnFromTheFirstSelectionOfTheName) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_Object* b = AddObject("B", QuadGrid(3));
  QTV_UtilityManagerInterface& utility = QTV_UtilityManagerInterface::Get();
  // With nothing stored under the name it comes back without a suffix.
  EXPECT_EQ(std::string(utility.MakeUniqueSelectionName("Arm").c_str()), "Arm");
  Store(a, "Arm (9)", {});  // before the first "Arm": not read
  // Matches "Arm" in spite of its case, and the numbers are read from here on. "Arm (9)" lies
  // before it, or the result would be 10.
  Store(a, "ARM", {});
  Store(b, "Arm (3)", {});
  // The space before the bracket is optional: this 5 is read too, and 5 + 1 gives "Arm (6)".
  Store(b, "Arm(5)", {});
  Store(b, "Leg (12)", {});
  EXPECT_EQ(std::string(utility.MakeUniqueSelectionName("Arm").c_str()), "Arm (6)");
  // "Leg (12)" does not take the plain name, so "Leg" is still free.
  EXPECT_EQ(std::string(utility.MakeUniqueSelectionName("Leg").c_str()), "Leg");
}

TEST_F(SelectionPresetsTest, CreateWithoutObjectsOrSelectionChangesNothing) {
  // An empty scene and a scene without a selection give different warnings; the second case
  // follows once A is added.
  selections_->CreateSelectionPreset(nullptr);
  EXPECT_EQ(log_.warnings.back(), "There are no applicable objects to perform this action on.");
  QTV_Object* a = AddObject("A", QuadGrid(3));
  selections_->CreateSelectionPreset(nullptr);
  EXPECT_EQ(log_.warnings.back(), "There is no selection to store as a preset");
  EXPECT_TRUE(tree_->GetMembers().empty());
  EXPECT_TRUE(SelectionNames(a).empty());
  // A completely locked object counts as without selection.
  Select(a, {1});
  // The weight on vertex 0 would be enough for a preset, so the lock alone must be what prevents
  // it.
  a->SetCustomPropertyBool("COMPLETELY_LOCKED", true);
  selections_->CreateSelectionPreset("Locked");
  EXPECT_EQ(Preset("Locked"), nullptr);
}

TEST_F(SelectionPresetsTest, CreateFilesIntoTheHighlightedFolders) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  Select(a, {1});
  // A path starts with P: in the preset tree and S: in a mesh's tree and ends with a colon. The
  // last argument creates the folders that are not there yet.
  QTV_SelectionUnionGroup* arms = QTV_SelectionUnionGroup::FindGroupByPath(tree_, "P:Arms:", true);
  QTV_SelectionTreeGroup* meshArms = QTV_SelectionTreeGroup::FindGroupByPath(Tree(a), "S:Arms:", true);
  // The two trees have highlights of their own, and the target folder is chosen in each
  // separately.
  tree_->SelectItem(arms->GetID(), false, false);
  Tree(a)->SelectItem(meshArms->GetID(), false, false);
  selections_->CreateSelectionPreset("Left");
  EXPECT_EQ(PresetNames(), std::vector<std::string>{"/Arms/Left"});
  EXPECT_EQ(SelectionNames(a), std::vector<std::string>{"/Arms/Left"});
  // A preset highlighted inside a folder: its folder. A highlighted selection: the root.
  Tree(a)->SelectItem(Stored(a, "Left")->GetID(), false, false);
  selections_->CreateSelectionPreset("Right");
  EXPECT_EQ(PresetNames(), (std::vector<std::string>{"/Arms/Left", "/Arms/Right"}));
  EXPECT_EQ(SelectionNames(a), (std::vector<std::string>{"/Right", "/Arms/Left"}));
}

TEST_F(SelectionPresetsTest, PolygonModeStoresOneWeightPerPolygon) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  // In mode 1 the manager stores polygon weights, and the stored selection and its preset both
  // take type 1.
  engine_->SetSelectionMode(1);
  Hot(a).SetPolygonSelection(2, 0.75f);
  Hot(a).OnSelectionChanged();
  selections_->CreateSelectionPreset("P");
  QTV_Selection* stored = Stored(a, "P");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->SelectionType, 1);
  // A grid of 3 x 3 vertices has 2 x 2 = 4 polygons. The vertex accessors of the selection hold
  // polygon values here, with the polygon number as index.
  EXPECT_EQ(stored->GetVCount(), 4);
  EXPECT_EQ(stored->GetVSelect(2), 0.75f);
  EXPECT_EQ(Preset("P")->GetSelectionType(), 1);
}

// ---------------------------------------------------------------------------
// Replace, delete, apply

TEST_F(SelectionPresetsTest, ReplaceAsksOnceAndRefillsEveryHighlightedPreset) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  Select(a, {1});
  selections_->CreateSelectionPreset("One");
  selections_->CreateSelectionPreset("Two");
  // Both are highlighted explicitly, so that the replacement has two targets.
  Preset("One")->SetHighlighted(true);
  Preset("Two")->SetHighlighted(true);
  // The leading 0 overwrites the old weight of vertex 0, which Select would otherwise keep.
  Select(a, {0, 1});
  script_.QueueBoxAnswers({QTV_Box::Yes});
  selections_->ReplaceSelectionPreset();
  // One answer must do for both presets. The text cannot name a single preset, so it says
  // "(multiple)".
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_NE(script_.Boxes()[0].text.find("\"(multiple)\""), std::string::npos) << script_.Boxes()[0].text;
  for (const char* name : {"One", "Two"}) {
    QTV_Selection* s = Stored(a, name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetVSelect(0), 0.0f);
    EXPECT_EQ(s->GetVSelect(1), 1.0f);
    EXPECT_EQ(Preset(name)->members.size(), 1u);
  }
  // Still two: the old stored selections were replaced, not joined by new ones.
  EXPECT_EQ(SelectionNames(a).size(), 2u);
  EXPECT_EQ(log_.messages.back(), "Replaced the selection \"Two\" for the object \"A\"");

  // Nothing selected: the old members go, the presets stay empty.
  Hot(a).ClearSelection();
  Hot(a).OnSelectionChanged();
  script_.QueueBoxAnswers({QTV_Box::Yes});
  selections_->ReplaceSelectionPreset();
  EXPECT_TRUE(SelectionNames(a).empty());
  // Members are IDs, and those of deleted selections may still be in the list; this drops them
  // before the list is checked.
  Preset("One")->RemoveDeadMembers();
  EXPECT_TRUE(Preset("One")->members.empty());
  EXPECT_EQ(log_.messages.back(), "There are no applicable objects to perform this action on.");

  // Nothing highlighted: a warning.
  tree_->ClearHighlight();
  selections_->ReplaceSelectionPreset();
  EXPECT_EQ(log_.warnings.back(), "Please choose a selection from the manager.");
}

TEST_F(SelectionPresetsTest, DeletingAFolderTakesItsPresetsAndTheirSelections) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_Object* b = AddObject("B", QuadGrid(3));
  Select(a, {1});
  Select(b, {1});
  // Two nested folders: "Hand" goes into Left, and the deletion below starts from Arms, so it has
  // to reach down a level.
  QTV_SelectionUnionGroup* arms = QTV_SelectionUnionGroup::FindGroupByPath(tree_, "P:Arms:Left:", true);
  tree_->SelectItem(arms->GetID(), false, false);
  selections_->CreateSelectionPreset("Hand");
  // Without this "Keep" would be filed in the folder as well and be deleted with it.
  tree_->ClearHighlight();
  selections_->CreateSelectionPreset("Keep");
  EXPECT_FALSE(selections_->DeleteSelectionPreset());  // nothing highlighted
  tree_->ClearHighlight();
  arms->GetParent() ? static_cast<QTV_TreeGroup*>(arms->GetParent())->SetHighlighted(true) : void();
  // Answering No makes the call return false and leaves the presets in place.
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_FALSE(selections_->DeleteSelectionPreset());
  EXPECT_NE(Preset("Hand"), nullptr);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(selections_->DeleteSelectionPreset());
  EXPECT_EQ(PresetNames(), std::vector<std::string>{"/Keep"});
  // No folder is left under the root: Arms went together with the Left inside it.
  EXPECT_EQ(tree_->GetFirstChild(), nullptr);
  // The stored selections of the deleted preset are gone from both meshes, those of "Keep" remain.
  EXPECT_EQ(SelectionNames(a), std::vector<std::string>{"/Keep"});
  EXPECT_EQ(SelectionNames(b), std::vector<std::string>{"/Keep"});

  // The root highlighted: everything goes, the root stays.
  tree_->SetHighlighted(true);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(selections_->DeleteSelectionPreset());
  EXPECT_TRUE(PresetNames().empty());
  EXPECT_TRUE(SelectionNames(a).empty());
  EXPECT_EQ(tree_->GetName(), "Selection Presets");
}

TEST_F(SelectionPresetsTest, ApplyingAddsEveryHighlightedPresetClamped) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  Select(a, {0.75f, 0.5f});
  selections_->CreateSelectionPreset("One");
  // The explicit 0 for vertex 1 removes the 0.5 left by "One"; otherwise the sum there would be
  // 1.0 and not 0.5.
  Select(a, {0.5f, 0.0f, 0.25f});
  selections_->CreateSelectionPreset("Two");
  // Starts from an empty live selection, so the result comes from the presets alone.
  Hot(a).ClearSelection();
  Preset("One")->SetHighlighted(true);
  Preset("Two")->SetHighlighted(true);
  selections_->ApplySelectionPresets();
  const std::vector<float> w = Weights(a);
  // 0.75 + 0.5 = 1.25 is clamped to 1. The other two vertices get a weight from one preset each
  // and keep it unchanged.
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[1], 0.5f);
  EXPECT_EQ(w[2], 0.25f);
  // One undo step covers both presets on the object.
  EXPECT_EQ(Undo().steps, (std::vector<TestUndoManager::Step>{{"A", 1001, "Apply Selection(s)"}}));

  tree_->ClearHighlight();
  EXPECT_FALSE(selections_->ApplyHighlightedPresets());
}

// ---------------------------------------------------------------------------
// Reconciliation and folders

TEST_F(SelectionPresetsTest, ReconcileFilesRenamedSelectionsUnderPresetsOfTheirName) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_Object* b = AddObject("B", QuadGrid(3));
  Select(a, {1});
  Select(b, {1});
  selections_->CreateSelectionPreset("New Selection");
  QTV_SelectionTreeGroup* limbs = QTV_SelectionTreeGroup::FindGroupByPath(Tree(a), "S:Limbs:", true);
  QTV_Selection* moved = Stored(a, "New Selection");
  // Taken out first and then added, so the same selection with the same ID ends up in the new
  // folder.
  Tree(a)->RemoveMember(moved);
  limbs->AddMember(moved);
  moved->SetName("%s", "Arm");
  selections_->ReconcileUnions();
  QTV_SelectionUnion* arm = Preset("Arm");
  ASSERT_NE(arm, nullptr);
  // The renamed selection moved to a new preset by its ID, and the old preset keeps just the
  // selection of B.
  EXPECT_EQ(arm->members, QTV_List<uint32_t>{moved->GetID()});
  EXPECT_EQ(Preset("New Selection")->members, QTV_List<uint32_t>{Stored(b, "New Selection")->GetID()});
  // The new preset sits in a Limbs folder, copied from where the selection lies in the mesh's
  // tree.
  EXPECT_EQ(PresetNames(), (std::vector<std::string>{"/New Selection", "/Limbs/Arm"}));

  // Names differing only in case: a preset each; pruning keeps the other case.
  Stored(b, "New Selection")->SetName("%s", "ARM");
  selections_->ReconcileUnions();
  ASSERT_NE(QTV_TreeGroup::FindMemberByName(tree_, "ARM"), nullptr);
  // The exact name is compared because a search that ignores case could also be satisfied by
  // "Arm".
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName(tree_, "ARM")->GetName(), "ARM");
  // The preset lost its last member but stays in the tree.
  EXPECT_TRUE(Preset("New Selection")->members.empty());
  // A stored selection of no live mesh is left alone.
  auto* stray = new QTV_Selection(3, 0);
  stray->SetName("%s", "Stray");
  Tree(a)->AddMember(stray);
  selections_->ReconcileUnions();
  EXPECT_EQ(Preset("Stray"), nullptr);
}

TEST_F(SelectionPresetsTest, MirroringFilesSelectionsAfterThePresetFolders) {
  QTV_Object* a = AddObject("A", QuadGrid(3));
  QTV_SelectionTreeGroup* old = QTV_SelectionTreeGroup::FindGroupByPath(Tree(a), "S:Old:", true);
  Store(a, "Left", {1}, old);
  Store(a, "Loose", {1}, old);
  // This preset has no members, so "Left" can be matched by name alone, and in another case.
  auto* left = new QTV_SelectionUnion();
  left->SetName("%s", "LEFT");
  QTV_SelectionUnionGroup::FindGroupByPath(tree_, "P:Arms:", true)->AddMember(left);
  selections_->MirrorPresetFoldersInMeshes();
  // "Left" follows its preset into Arms. "Loose" has no preset and goes to the root, and the
  // folder Old, now empty, disappears.
  EXPECT_EQ(SelectionNames(a), (std::vector<std::string>{"/Loose", "/Arms/Left"}));
  std::vector<std::string> folders;
  WalkTree(Tree(a), "", folders, [](const std::string&, QTV_BaseClass*) {});
  EXPECT_EQ(folders, std::vector<std::string>{"/Arms"});
}

TEST_F(SelectionPresetsTest, SceneResetEmptiesThePresetTree) {
  // One preset in a folder and one in the root, so the reset has to clear both levels and remove
  // the folder.
  QTV_SelectionUnionGroup::FindGroupByPath(tree_, "P:Arms:", true)->AddMember(new QTV_SelectionUnion());
  tree_->AddMember(new QTV_SelectionUnion());
  selections_->ClearSoftSelections();
  EXPECT_TRUE(tree_->GetMembers().empty());
  EXPECT_EQ(tree_->GetFirstChild(), nullptr);
}

// ---------------------------------------------------------------------------
// A saved scene

struct StoredShot {
  std::string path;
  int32_t type = 0, count = 0;
  std::vector<uint32_t> weights;  // bit patterns
  bool operator==(const StoredShot&) const = default;
};

// Adds loading, saving and snapshots of whole scenes. Inside this unnamed namespace the name hides
// the global class of the header from here on, so TEST_F below uses this one.
class SelectionSceneTest : public SelectionPresetsTest {
 protected:
  void SetUp() override {
    SelectionPresetsTest::SetUp();
    if (HasFatalFailure()) return;
    // The former mode is kept for TearDown, so that the change does not reach later tests.
    previousMode_ = QTV_SetErrorThrowMode(true);
    QTV_SetUseBinaryData(false);
    IO()->SetCustomPropertyBool("OUTPUT_SELECTIONS", true);
  }
  void TearDown() override {
    QTV_SetErrorThrowMode(previousMode_);
    SelectionPresetsTest::TearDown();
  }
  QTV_Object* LoadObject(const char* relative, const char* name) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    const std::string path = QTV_TestDataFile(relative);
    // An ASSERT cannot be used in a function that returns a value. A failed load is therefore
    // recorded and the object still returned; the test checks the vertex counts itself.
    EXPECT_TRUE(LoadObjFile(path.c_str(), mesh, false)) << path;
    object->SetName(name);
    manager_->GetObjectTree()->AddMember(object);
    return object;
  }
  // Every object's stored selections, then the preset tree with the owners of each preset's members.
  std::vector<std::string> Layout() {
    std::vector<std::string> out;
    for (auto q = manager_->GetObjectQueue(0); !q.empty(); q.pop_front()) {
      QTV_Object* o = q;
      std::vector<std::string> folders;
      WalkTree(Tree(o), "", folders, [&](const std::string& f, QTV_BaseClass* m) { out.push_back(o->GetName() + f + "/" + m->GetName()); });
      for (const std::string& f : folders) out.push_back(o->GetName() + " folder " + f);
    }
    std::vector<std::string> folders;
    WalkTree(tree_, "", folders, [&](const std::string& f, QTV_BaseClass* m) {
      std::string line = "preset " + f + "/" + m->GetName() + ":";
      auto* u = dynamic_cast<QTV_SelectionUnion*>(m);
      for (uint32_t id : u->members)
        if (QTV_Mesh* mesh = QTV_MeshFromID(QTV_Selection::FindByID(id)->MeshID)) line += " " + mesh->GetOwnerObject()->GetName();
      out.push_back(line);
    });
    for (const std::string& f : folders) out.push_back("preset folder " + f);
    return out;
  }
  // Hides the base class's Weights, which reads live weights; this one reads the stored selections
  // of all objects.
  std::vector<StoredShot> Weights() {
    std::vector<StoredShot> out;
    for (auto q = manager_->GetObjectQueue(0); !q.empty(); q.pop_front()) {
      QTV_Object* o = q;
      std::vector<std::string> folders;
      WalkTree(Tree(o), "", folders, [&](const std::string& f, QTV_BaseClass* m) {
        auto* s = dynamic_cast<QTV_Selection*>(m);
        StoredShot shot{o->GetName() + f + "/" + s->GetName(), s->SelectionType, s->GetVCount(), {}};
        for (int32_t i = 0; i < s->GetVCount(); ++i) shot.weights.push_back(Bits(s->GetVSelect(i)));
        s->PageOut("test");
        out.push_back(shot);
      });
    }
    return out;
  }

  bool previousMode_ = false;
};

TEST_F(SelectionSceneTest, TwoRealMeshesWithPresetFoldersComeBackUnchanged) {
  QTV_Object* spot = LoadObject("/models/spot/spot_quadrangulated.obj", "Spot");
  QTV_Object* control = LoadObject("/models/spot/spot_control_mesh.obj", "Control");
  ASSERT_GT(spot->GetMesh()->GetVertexCount(), 100);
  // Above 3, so that the three weights of "Odd" below fit.
  ASSERT_GT(control->GetMesh()->GetVertexCount(), 3);
  for (QTV_Object* o : {spot, control}) {
    QTV_MeshHotSelectionContainer& hot = Hot(o);
    const int32_t n = o->GetMesh()->GetVertexCount();
    // Vertex 14 gets 1 as a multiple of 7, vertex 13 gets 0 and vertex 15 gets 2/13. Thirteenths
    // have no exact float value, so rounding in the text file would show in the bits.
    for (int32_t i = 0; i < n; ++i) hot.SetVertexSelection(i, i % 7 == 0 ? 1.0f : static_cast<float>(i % 13) / 13.0f);
    hot.OnSelectionChanged();
  }
  QTV_SelectionUnionGroup* eyes = QTV_SelectionUnionGroup::FindGroupByPath(tree_, "P:Face:Eyes:", true);
  // Holds no preset, so it tests that an empty folder is saved and read back.
  QTV_SelectionUnionGroup::FindGroupByPath(tree_, "P:Empty:", true);
  tree_->SelectItem(eyes->GetID(), false, false);
  selections_->CreateSelectionPreset("Lids");
  tree_->ClearHighlight();
  engine_->SetSelectionMode(1);
  for (QTV_Object* o : {spot, control}) {
    // Takes one polygon in three, with weights from 0.5 to below 0.6: polygon 123 gets 0.5 + 0.001
    // * 23 = 0.523.
    for (int32_t p = 0; p < o->GetMesh()->GetPolygonCount(); p += 3) Hot(o).SetPolygonSelection(p, 0.5f + 0.001f * (p % 100));
    Hot(o).OnSelectionChanged();
  }
  selections_->CreateSelectionPreset("Body");
  engine_->SetSelectionMode(0);
  // One selection of its own, with weights outside 0..1, and an empty one.
  Store(control, "Odd", {-0.0f, 1e-45f, 2.5f});
  Store(spot, "odd", {});
  // Gives the two directly stored selections their presets and files everything. The same two
  // calls follow the load, so the snapshot has to be taken after them to be comparable.
  selections_->ReconcileUnions();
  selections_->MirrorPresetFoldersInMeshes();
  const std::vector<std::string> layout = Layout();
  const std::vector<StoredShot> weights = Weights();
  // "Lids" and "Body" on two objects make 4, "Odd" and "odd" make 6.
  ASSERT_EQ(weights.size(), 6u);

  const std::string path = root_ + "/selections_scene.txt";
  // Binary mode keeps line ends from being translated on writing and reading.
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  manager_->GetObjectTree()->SaveToStream_Text(file, true);
  tree_->SaveToStream_Text(file, true);
  ASSERT_EQ(fclose(file), 0);

  // Objects and presets are both emptied, so whatever is compared later came from the file.
  manager_->RemoveAllObjects();
  selections_->ClearSoftSelections();
  file = fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char line[1000], key[1000], value[1000];
  std::vector<std::string> keys;
  while (QTV_ReadTextBlockLine(file, line)) {
    if (!line[0]) continue;
    QTV_SplitTextBlockLine(line, key, value);
    keys.push_back(key);
    // The loader reads its own block from the same file, and the loop goes on with the line after
    // it. A loader that stopped early would leave inner keys in the list checked below.
    if (std::strcmp(key, "objects") == 0) manager_->GetObjectTree()->LoadFromStream_Text(file, false);
    if (std::strcmp(key, "selections") == 0) tree_->LoadFromStream_Text(file, false);
  }
  fclose(file);
  EXPECT_EQ(keys, (std::vector<std::string>{"objects", "selections"}));
  // What a project load does afterwards.
  manager_->UpdateOwnerIDs();
  selections_->ReconcileUnions();
  selections_->MirrorPresetFoldersInMeshes();
  EXPECT_EQ(Layout(), layout);
  const std::vector<StoredShot> back = Weights();
  // Must be fatal, because the loop indexes both lists.
  ASSERT_EQ(back.size(), weights.size());
  for (size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(back[i] == weights[i]) << weights[i].path;
}

}  // namespace
