// The object manager: walks by flag word and tree order, the current object,
// creating and removing objects, the delete command, scene bounds,
// display-group flags, loading the object tree and a scene round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <typeinfo>
#include <string>
#include <utility>
#include <vector>

#include "texts/QTV_UITextTable.h"
#include "model/objects/object_fixture.h"

#include "formats/QTV_ObjReader.h"
#include "qtv_test_data.h"

namespace {

// Drains the queue it is given from the front, so the names come out in the order of the walk. The
// callers pass the manager's result directly and don't use that queue again.
std::vector<std::string> Names(QTV_RootClassQueue<QTV_Object*> queue) {
  std::vector<std::string> names;
  for (; !queue.empty(); queue.pop_front()) names.push_back(queue->GetName());
  return names;
}

// Copies three floats, so the pointer must lead to at least that many. As vectors, the bounds are
// compared by value with EXPECT_EQ, where bare arrays would compare as addresses.
std::vector<float> Vec(const float* v) { return std::vector<float>(v, v + 3); }

using ObjectManagerTest = ObjectSceneTest;

// ---- Construction and walks ----

TEST_F(ObjectManagerTest, RootFolderIsSetUp) {
  // Nothing has been added yet, so these are the values the root folder has from the manager's own
  // set-up. A current object ID of 0 stands for no current object.
  QTV_ObjectTreeGroup* root = manager_->GetObjectTree();
  EXPECT_EQ(root->GetName(), "Objects");
  EXPECT_TRUE(root->GetCustomPropertyBool("manager/noRename"));
  EXPECT_STREQ(root->blockKeyword.c_str(), "objects");
  EXPECT_FALSE(root->IsCollapsed());
  EXPECT_EQ(root->GetManager(), manager_);
  EXPECT_EQ(manager_->GetCurrentObjectID(), 0u);
}

TEST_F(ObjectManagerTest, EmptyTreeHasNothingToWalk) {
  // The three single bits, none of them and all of them together: on an empty tree each of these
  // walks must end at once, for objects and for meshes.
  for (int32_t flags : {0, 1, 2, 4, 7}) {
    EXPECT_TRUE(manager_->GetObjectQueue(flags).empty()) << flags;
    EXPECT_TRUE(manager_->GetMeshQueue(flags).empty()) << flags;
  }
  EXPECT_EQ(manager_->GetObjectCount(), 0);
  // With false the check just counts and stays silent; with true it also warns when the count is
  // 0.
  EXPECT_EQ(manager_->CheckApplicableObjects(false), 0);
  EXPECT_TRUE(log_.warnings.empty());
  EXPECT_EQ(manager_->CheckApplicableObjects(true), 0);
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There are no applicable objects to perform this action on."}));
  // The same warning a second time is recorded under repeats, so the warnings list keeps its
  // single entry.
  EXPECT_EQ(manager_->CheckApplicableObjects(true), 0);
  EXPECT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.repeats.size(), 1u);
}

// The objects are added out of order on purpose. A folder's own members come before its
// subfolders, and a subfolder is finished before the next sibling: root, first, inner, second.
// Within one folder the order of adding holds, so f2 follows f1 although three other objects were
// added between them.
TEST_F(ObjectManagerTest, WalkIsFolderPreOrder) {
  QTV_TreeGroup* root = manager_->GetObjectTree();
  QTV_TreeGroup* first = AddFolder(root, "first");
  QTV_TreeGroup* inner = AddFolder(first, "inner");
  QTV_TreeGroup* second = AddFolder(root, "second");
  AddObject("f1", Quad(), first);
  AddObject("s1", Quad(), second);
  AddObject("i1", Quad(), inner);
  AddObject("r1", Quad());
  AddObject("f2", Quad(), first);
  // An object that was given no name is listed as "New Object". It has no mesh, which separates
  // the counts below: six objects, but five meshes and five applicable objects.
  manager_->GetObjectTree()->AddMember(new QTV_Object());  // no mesh
  EXPECT_EQ(Names(manager_->GetObjectQueue(0)),
            (std::vector<std::string>{"r1", "New Object", "f1", "f2", "i1", "s1"}));
  EXPECT_EQ(manager_->GetMeshQueue(0).size(), 5u);
  EXPECT_EQ(manager_->GetObjectCount(), 6);
  EXPECT_EQ(manager_->CheckApplicableObjects(true), 5);
}

// One object is highlighted, one is locked and has a selection, and one has just a selection, so
// each of the three bits removes something different from the walk.
TEST_F(ObjectManagerTest, FlagWordsFilterTheWalk) {
  QTV_Object* plain = AddObject("highlighted", Quad());
  plain->SetHighlighted(true);
  QTV_Object* locked = AddObject("locked", Quad());
  locked->SetCustomPropertyBool("COMPLETELY_LOCKED", true);
  QTV_Object* selected = AddObject("selected", Quad());
  for (QTV_Object* object : {locked, selected}) {
    // The selection functions are reached through the mesh's container base. The cached arrays
    // must be invalidated after the weight is written, so that the selected count asked for below
    // is taken from the new weights.
    QTV_MeshHotSelectionContainer& selection = *object->GetMesh();
    selection.SetVertexSelection(0, 1.0f);
    selection.InvalidateSelectionArrays();
  }
  // Without a counted selection the walks with bit 1 would be empty for the wrong reason.
  ASSERT_GT(selected->GetMesh()->GetSelectedVertexCount(), 0);
  struct Case {
    int32_t flags;
    std::vector<std::string> names;
  };
  // Bit 1 asks for a selection, 2 leaves out locked objects and 4 asks for the highlight; combined
  // bits must all hold. Flag word 1 already leaves out "locked" although it has a selection, so 3
  // gives the same result as 1. With 5 nothing remains, because the highlighted object has no
  // selection.
  const Case cases[] = {
      {0, {"highlighted", "locked", "selected"}},
      {1, {"selected"}},
      {2, {"highlighted", "selected"}},
      {3, {"selected"}},
      {4, {"highlighted"}},
      {5, {}},
      {6, {"highlighted"}},
      {7, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(manager_->GetObjectQueue(c.flags)), c.names) << c.flags;
}

// ---- The current object ----

TEST_F(ObjectManagerTest, CurrentObjectMovesTheCurrentFlag) {
  // A reference to the live record, not a copy: the expectations below see the entries that later
  // calls append.
  const std::vector<QTV_Mesh*>& symmetryUpdates = Symmetry().updated;
  QTV_Object* a = AddObject("a", Quad());
  QTV_Object* b = AddObject("b", Quad());
  manager_->SetCurrentObject(a);
  EXPECT_TRUE(a->Current);
  EXPECT_EQ(manager_->GetCurrentObjectID(), a->GetID());
  EXPECT_EQ(manager_->GetCurrentMesh(), a->GetMesh());
  // Making another object current tells the symmetry manager about its mesh, once for each change.
  EXPECT_EQ(symmetryUpdates, std::vector<QTV_Mesh*>{a->GetMesh()});
  manager_->SetCurrentObject(b);
  EXPECT_FALSE(a->Current);
  EXPECT_TRUE(b->Current);
  EXPECT_EQ(symmetryUpdates, (std::vector<QTV_Mesh*>{a->GetMesh(), b->GetMesh()}));
  // The same object again, and none: the flags are set again, no refresh.
  manager_->SetCurrentObject(b);
  EXPECT_TRUE(b->Current);
  manager_->SetCurrentObject(nullptr);
  EXPECT_FALSE(b->Current);
  EXPECT_EQ(manager_->GetCurrentObjectID(), 0u);
  // Four calls, two updates: setting the same object again and setting none add nothing to the
  // record.
  EXPECT_EQ(symmetryUpdates.size(), 2u);
}

// The normals, polygon normals and corner normals a mesh holds, as bits.
std::vector<float> HeldNormals(QTV_Mesh* mesh) {
  std::vector<float> all;
  // The three maps are appended one after the other, each as three floats per entry followed by
  // its entry count. The count keeps the boundaries between maps visible, so two meshes that split
  // the same numbers differently don't compare equal.
  const QTV_VertexMap3D* maps[] = {&mesh->GetVertexNormals(), &mesh->GetPolygonNormals(),
                                   &mesh->GetDiscontinuousNormalsContainer().GetCornerNormals()};
  for (const QTV_VertexMap3D* map : maps) {
    // A map without data adds no normals, but its count is still recorded on the next line.
    if (const float* p = map->GetData()) all.insert(all.end(), p, p + 3 * static_cast<size_t>(map->GetCount()));
    all.push_back(static_cast<float>(map->GetCount()));
  }
  return all;
}

// An object made current just after its mesh's rebuild keeps the rebuild's
// normals only when they still are those of its positions: whatever moved
// a position or hid a polygon between the rebuild and the call, its normals
// are those a plain pass gives it afterwards.
TEST_F(ObjectManagerTest, ObjectMadeCurrentAfterItsRebuildHasTheNormalsOfAPlainPass) {
  MeshData bumps = QuadGrid(6);
  // Makes the grid uneven, so that normals differ across it and a stale one shows. The heights
  // follow the vertex index: 0, 0.5, 1, 0.25 and 0.75 for the first five vertices, then the same
  // again.
  for (size_t v = 0; v < bumps.positions.size(); ++v) bumps.positions[v][2] = 0.25f * static_cast<float>((v * 7) % 5);
  struct Case {
    const char* what;
    // Runs between building the mesh and making its object current, the window in which the
    // normals can become outdated.
    std::function<void(QTV_Mesh*)> between;
  } const cases[] = {
      {"nothing", [](QTV_Mesh*) {}},
      {"a base position moved", [](QTV_Mesh* mesh) { mesh->GetBasePositions()[14][2] += 1.5f; }},
      {"the base positions shifted", [](QTV_Mesh* mesh) {
         for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->GetBasePositions()[v][0] *= 2.0f;
       }},
      {"a polygon hidden", [](QTV_Mesh* mesh) {
         // Setting the flag alone isn't enough: the lists of visible polygons are held separately
         // and must be invalidated to take the hidden polygon into account.
         mesh->GetFlagsContainer().SetPolygonFlags(7, ePolygonFlag_Hidden);
         mesh->GetLookupsContainer().InvalidateVisibleLists();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_->RemoveAllObjects();
    QTV_Object* other = AddObject("other", Quad());
    // Another object is current first, so the call under test really changes the current object.
    manager_->SetCurrentObject(other);
    QTV_Object* object = AddObject("grid", bumps);
    QTV_Mesh* mesh = object->GetMesh();
    c.between(mesh);
    manager_->SetCurrentObjectAfterRebuild(object);
    EXPECT_TRUE(object->Current);
    // The held normals must be copied before the plain pass, which writes its results into the
    // same mesh.
    const std::vector<float> kept = HeldNormals(mesh);
    mesh->CalculateNormals(false);
    const std::vector<float> plain = HeldNormals(mesh);
    // The sizes must agree before the memory comparison, which reads as many floats from both
    // vectors. That comparison is bit for bit: it allows no tolerance and tells 0 from -0.
    ASSERT_EQ(kept.size(), plain.size());
    EXPECT_EQ(std::memcmp(kept.data(), plain.data(), plain.size() * sizeof(float)), 0);
  }
}

TEST_F(ObjectManagerTest, StaleCurrentObjectIsRepairedOnRead) {
  QTV_Object* a = AddObject("a", Quad());
  manager_->SetCurrentObject(a);
  const uint32_t id = a->GetID();
  a->SetHighlighted(true);
  manager_->DeleteHighlightedObjects();
  // The deletion leaves the old ID in place. The next read of the current object finds no object
  // for it, returns null and sets the ID to 0, so the order of these three checks matters.
  EXPECT_EQ(manager_->GetCurrentObjectID(), id);
  EXPECT_EQ(static_cast<QTV_Object*>(manager_->GetCurrentObject()), nullptr);
  EXPECT_EQ(manager_->GetCurrentObjectID(), 0u);
}

// ---- Creating and removing ----

TEST_F(ObjectManagerTest, RemoveAllObjectsLeavesAnEmptyRoot) {
  QTV_TreeGroup* root = manager_->GetObjectTree();
  QTV_TreeGroup* folder = AddFolder(root, "folder");
  // An object two folders deep and one in the root, so the removal has to reach nested folders as
  // well as direct members.
  AddObject("a", Quad(), AddFolder(folder, "inner"));
  AddObject("b", Quad());
  QTV_Object* c = manager_->CreateObject();
  manager_->RemoveAllObjects();
  EXPECT_EQ(root->GetFirstChild(), nullptr);
  EXPECT_TRUE(root->GetMembers().empty());
  EXPECT_FALSE(c->IsIntact());
  // Removing from a tree that is already empty must also work; the fixture does so at tear-down
  // after tests that leave nothing behind.
  manager_->RemoveAllObjects();
  EXPECT_EQ(manager_->GetObjectCount(), 0);
}

TEST_F(ObjectManagerTest, DeleteHighlightedObjectsTakesFoldersWithTheirContents) {
  QTV_TreeGroup* root = manager_->GetObjectTree();
  QTV_TreeGroup* doomed = AddFolder(root, "doomed");
  QTV_TreeGroup* doomedInner = AddFolder(doomed, "doomed inner");
  QTV_TreeGroup* kept = AddFolder(root, "kept");
  QTV_TreeGroup* empty = AddFolder(root, "empty");
  // Neither this object nor its folder is highlighted; both go because the folder above them is.
  QTV_Object* inDoomed = AddObject("in doomed", Quad(), doomedInner);
  QTV_Object* highlightedInKept = AddObject("highlighted in kept", Quad(), kept);
  QTV_Object* stays = AddObject("stays", Quad(), kept);
  doomed->SetHighlighted(true);
  empty->SetHighlighted(true);
  highlightedInKept->SetHighlighted(true);
  manager_->DeleteHighlightedObjects();
  EXPECT_FALSE(inDoomed->IsIntact());
  EXPECT_FALSE(highlightedInKept->IsIntact());
  EXPECT_TRUE(stays->IsIntact());
  // "kept" is the first child and has no next sibling, so the highlighted folders on both sides
  // are gone, the empty one included. It loses its highlighted member but not the other.
  EXPECT_EQ(root->GetFirstChild(), kept);
  EXPECT_EQ(kept->GetNextSibling(), nullptr);
  EXPECT_EQ(Names(manager_->GetObjectQueue(0)), (std::vector<std::string>{"stays"}));
}

TEST_F(ObjectManagerTest, DeleteCommandRefusesTheRootFolder) {
  // The object is highlighted together with the root. The refusal covers the whole command, so
  // this object stays too, with or without the question, and no box is opened.
  AddObject("a", Quad())->SetHighlighted(true);
  manager_->GetObjectTree()->SetHighlighted(true);
  manager_->DeleteHighlighted(true);
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"The main folder cannot be deleted."}));
  manager_->DeleteHighlighted(false);
  EXPECT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(manager_->GetObjectCount(), 1);
  EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(ObjectManagerTest, DeleteCommandAsksWithTheWidenedCount) {
  QTV_TreeGroup* root = manager_->GetObjectTree();
  QTV_TreeGroup* folder = AddFolder(root, "folder");
  QTV_TreeGroup* sub = AddFolder(folder, "sub");
  for (const char* name : {"a", "b", "c"}) AddObject(name, Quad(), folder);
  for (const char* name : {"d", "e"}) AddObject(name, Quad(), sub);
  QTV_Object* survivor = AddObject("survivor", Quad());
  // The current object is "a", which lies in the folder about to be deleted, so the command has to
  // find a new current object.
  manager_->SetCurrentObject(dynamic_cast<QTV_Object*>(folder->GetMembers()[0]));
  folder->SetHighlighted(true);

  TestSelectionManager& selections = ObjectTestManagers::Of<TestSelectionManager>();
  script_.QueueBoxAnswers({QTV_Box::No});
  manager_->DeleteHighlighted(true);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  // The highlight is on one folder, but the question counts what goes with it: the folder, its
  // subfolder and the five objects in them, 7 items.
  EXPECT_EQ(script_.Boxes()[0].text, "Are you sure you want to delete the 7 selected items?");
  EXPECT_EQ(manager_->GetObjectCount(), 6);
  // Declined: nothing to bring up to date.
  EXPECT_TRUE(selections.selectionsChanged.empty());
  EXPECT_EQ(Maps().bindingsChanged, 0);

  script_.QueueBoxAnswers({QTV_Box::Yes});
  // The counter is set back to 0 here so that the check after the deletion sees just what this
  // command caused.
  Viewports().allViewportsChanged = 0;
  manager_->DeleteHighlighted(true);
  EXPECT_EQ(manager_->GetObjectCount(), 1);
  // The hot selections are rebuilt, the bindings and the viewports refreshed.
  EXPECT_EQ(selections.selectionsChanged, (std::vector<std::pair<bool, bool>>{{true, false}}));
  EXPECT_EQ(Maps().bindingsChanged, 1);
  EXPECT_GT(Viewports().allViewportsChanged, 0);
  EXPECT_EQ(root->GetFirstChild(), nullptr);
  // The current object went: the first remaining object becomes current.
  EXPECT_EQ(static_cast<QTV_Object*>(manager_->GetCurrentObject()), survivor);
  // Both event numbers are pumped for and 3006 alone arrives. The command posts 3002 instead when
  // nothing is highlighted, as the test for that case shows.
  EXPECT_EQ(PumpEvents({3002, 3006}), (std::vector<int32_t>{3006}));
}

TEST_F(ObjectManagerTest, DeleteCommandOnOneItemAsksTheSingleQuestion) {
  // An empty folder counts as one item, so the singular text is used instead of the one with a
  // number.
  AddFolder(manager_->GetObjectTree(), "empty")->SetHighlighted(true);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  manager_->DeleteHighlighted(true);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, QTV_UITextTable::GetText(304));
  EXPECT_EQ(manager_->GetObjectTree()->GetFirstChild(), nullptr);
  // No object remains to take over, so there is no current object after the deletion.
  EXPECT_EQ(static_cast<QTV_Object*>(manager_->GetCurrentObject()), nullptr);
}

TEST_F(ObjectManagerTest, DeleteCommandWithNothingHighlightedPostsThePageEvent) {
  AddObject("a", Quad());
  for (bool ask : {true, false}) {
    manager_->DeleteHighlighted(ask);
    // The event is posted in both modes, whether or not the user would be asked.
    EXPECT_EQ(PumpEvents({3002, 3006}), (std::vector<int32_t>{3002})) << ask;
  }
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Please highlight at least one object or folder."}));
}

// ---- Bounds ----

TEST_F(ObjectManagerTest, ResetGivesTheDefaultSceneBox) {
  // Values other than the defaults, so the reset has something to undo.
  manager_->sceneRadius = 9.0f;
  manager_->largestMeshRadius = 5.0f;
  manager_->ResetToDefaults();
  EXPECT_EQ(Vec(manager_->sceneMinimum), (std::vector<float>{-1, -1, -1}));
  EXPECT_EQ(Vec(manager_->sceneMaximum), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(Vec(manager_->sceneCentre), (std::vector<float>{0, 0, 0}));
  // The reset sets the radius to 2, not to the half diagonal of the box, about 1.73, which the
  // full pass gives for a box of the same size.
  EXPECT_EQ(manager_->sceneRadius, 2.0f);
  EXPECT_EQ(manager_->largestMeshRadius, 1.0f);
}

TEST_F(ObjectManagerTest, CalculateBoundsFallsBackWhenNothingIsVisible) {
  Layers().groups = {QTV_DisplayGroupState()};  // "All Polygons", shown
  auto expectFallback = [&](const char* what) {
    EXPECT_EQ(Vec(manager_->sceneMinimum), (std::vector<float>{-1, -1, -1})) << what;
    EXPECT_EQ(Vec(manager_->sceneMaximum), (std::vector<float>{1, 1, 1})) << what;
    EXPECT_EQ(Vec(manager_->sceneCentre), (std::vector<float>{0, 0, 0})) << what;
    // Half the diagonal of the box from -1 to 1: 0.5 * sqrt(4 + 4 + 4), the square root of 3.
    EXPECT_FLOAT_EQ(manager_->sceneRadius, 1.7320508f) << what;
  };
  manager_->CalculateBounds();
  EXPECT_FALSE(manager_->boundsFound);
  expectFallback("empty scene");

  // One visible point: a polygon whose corners all lie there.
  MeshData point = Quad();
  // All four corners coincide, so the box has no extent. The vertices count as found, yet the box
  // falls back to the one around the origin, not around (5, 6, 7).
  point.positions.assign(4, {5, 6, 7});
  AddObject("point", point);
  manager_->CalculateBounds();
  EXPECT_TRUE(manager_->boundsFound);
  expectFallback("single vertex");

  manager_->RemoveAllObjects();
  AddObject("quad", Quad(3.0f));
  // Hiding the first group hides the whole quad, so the result is that of an empty scene although
  // the object exists.
  Layers().groups[0].hidden = true;
  manager_->CalculateBounds();
  EXPECT_FALSE(manager_->boundsFound);
  expectFallback("hidden scene");
}

TEST_F(ObjectManagerTest, CalculateBoundsBoxesTheVisibleVertices) {
  MeshData data = Quad();
  // No single vertex holds all the extremes, so the box has to be gathered over the four. Its
  // sides are 4, 2 and 4, and 16 + 4 + 16 = 36 gives a radius of 3.
  data.positions = {{-1, 0, 0}, {3, 0, 0}, {3, 2, 0}, {-1, 2, 4}};
  AddObject("quad", data);
  manager_->CalculateBounds();
  EXPECT_TRUE(manager_->boundsFound);
  EXPECT_EQ(Vec(manager_->sceneMinimum), (std::vector<float>{-1, 0, 0}));
  EXPECT_EQ(Vec(manager_->sceneMaximum), (std::vector<float>{3, 2, 4}));
  EXPECT_EQ(Vec(manager_->sceneCentre), (std::vector<float>{1, 1, 2}));
  EXPECT_FLOAT_EQ(manager_->sceneRadius, 0.5f * std::sqrt(36.0f));
}

TEST_F(ObjectManagerTest, BoundsAfterEditAroundASinglePoint) {
  manager_->UpdateBoundsAfterEdit();
  EXPECT_EQ(Vec(manager_->sceneMinimum), (std::vector<float>{-1, -1, -1}));
  EXPECT_EQ(Vec(manager_->sceneMaximum), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(Vec(manager_->sceneCentre), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(manager_->sceneRadius, 2.0f);

  MeshData point = Quad();
  // Unlike the full pass, the pass after an edit builds its box around the point: one unit to each
  // side of (2, 3, 4). The radius of 2 is the side of that box.
  point.positions.assign(4, {2, 3, 4});
  AddObject("point", point);
  manager_->UpdateBoundsAfterEdit();
  EXPECT_EQ(Vec(manager_->sceneMinimum), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(Vec(manager_->sceneMaximum), (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(Vec(manager_->sceneCentre), (std::vector<float>{2, 3, 4}));
  EXPECT_EQ(manager_->sceneRadius, 2.0f);
}

TEST_F(ObjectManagerTest, BoundsAfterEditKeepsTheCentreOfTheLastFullPass) {
  MeshData data = Quad();
  QTV_Object* object = AddObject("quad", data);
  manager_->CalculateBounds();
  const std::vector<float> centre = Vec(manager_->sceneCentre);
  // The displayed positions are moved, after the full pass has set the centre. The box follows
  // them by 10 along x while the centre stays where it was, so an edit doesn't shift it.
  for (int v = 0; v < 4; ++v) object->GetMesh()->GetDisplayedPositions()[v][0] += 10.0f;
  manager_->UpdateBoundsAfterEdit();
  EXPECT_EQ(Vec(manager_->sceneCentre), centre);
  EXPECT_EQ(Vec(manager_->sceneMinimum), (std::vector<float>{10, 0, 0}));
  EXPECT_EQ(manager_->sceneRadius, 1.0f);  // the largest side
}

// ---- Display-group flags ----

class DisplayGroupFlagsTest : public ObjectSceneTest {
 protected:
  void SetUp() override {
    ObjectSceneTest::SetUp();
    // Two quads side by side: vertices 0-5, polygon 0 = {0,1,4,3}, polygon 1 = {1,2,5,4}.
    MeshData data;
    data.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    data.polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    object_ = AddObject("strip", data);
    mesh_ = object_->GetMesh();
    // The flags need room for two groups over the mesh's polygons before a bit can be set in them.
    mesh_->GetDisplayGroupFlags().Resize(2, mesh_->GetPolygonCount());
    mesh_->GetDisplayGroupFlags().SetFlag(1, 1, true);  // group bit 1 holds polygon 1
  }
  // Describes one display group for the layer manager. The tests give "All Polygons" bit 0 and the
  // group that holds polygon 1 bit 1.
  static QTV_DisplayGroupState Group(int bit, bool locked, bool rigid = false) {
    QTV_DisplayGroupState group;
    group.bit = bit;
    group.locked = locked;
    group.rigidEdges = rigid;
    return group;
  }
  uint32_t V(int v) { return mesh_->GetVertexFlags(v); }
  uint32_t P(int p) { return mesh_->GetPolygonFlags(p); }
  // The layer manager's display groups, "All Polygons" first.
  void SetGroups(std::vector<QTV_DisplayGroupState> groups) { Layers().groups = std::move(groups); }

  QTV_Object* object_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
};

TEST_F(DisplayGroupFlagsTest, UnlockedGroupInsideALockedScene) {
  SetGroups({Group(0, true), Group(1, false)});
  manager_->UpdateDisplayGroupFlags();
  EXPECT_EQ(P(0) & 4, 4u);
  // The unlocked group frees its polygon, but the six vertices keep bit 4, even 2 and 5, which
  // belong to polygon 1 alone. One free polygon is enough for the object not to count as
  // completely locked.
  EXPECT_EQ(P(1) & 4, 0u);
  for (int v = 0; v < 6; ++v) EXPECT_EQ(V(v) & 4, 4u) << v;
  EXPECT_FALSE(object_->GetCustomPropertyBool("COMPLETELY_LOCKED"));
  // Without the unlocked group both polygons are locked, and the object gets the property that the
  // walks check.
  SetGroups({Group(0, true)});
  manager_->UpdateDisplayGroupFlags();
  EXPECT_TRUE(object_->GetCustomPropertyBool("COMPLETELY_LOCKED"));
}

TEST_F(DisplayGroupFlagsTest, BorderOfALockedGroupStaysMovableUnlessRigid) {
  // The mask 12 used below reads bits 4 and 8 together: 0 is free, 4 is locked, and 12 is what the
  // vertices of a rigid locked group get.
  SetGroups({Group(0, false), Group(1, true)});
  manager_->UpdateDisplayGroupFlags();
  EXPECT_EQ(P(0) & 4, 0u);
  EXPECT_EQ(P(1) & 4, 4u);
  // Vertices 1 and 4 border the unlocked polygon; 2 and 5 lie inside the locked one.
  EXPECT_EQ(std::vector<uint32_t>({V(0) & 12, V(1) & 12, V(2) & 12, V(4) & 12, V(5) & 12}),
            std::vector<uint32_t>({0u, 0u, 4u, 0u, 4u}));
  EXPECT_FALSE(object_->GetCustomPropertyBool("COMPLETELY_LOCKED"));

  // With rigid edges the border vertices 1 and 4 are locked along with the inner ones. Vertex 0
  // touches just the unlocked polygon and stays at 0.
  SetGroups({Group(0, false), Group(1, true, true)});
  manager_->UpdateDisplayGroupFlags();
  EXPECT_EQ(std::vector<uint32_t>({V(0) & 12, V(1) & 12, V(2) & 12, V(4) & 12, V(5) & 12}),
            std::vector<uint32_t>({0u, 12u, 12u, 12u, 12u}));

  // Unlocking everything clears bits 4 and 8 again.
  SetGroups({Group(0, false), Group(1, false)});
  manager_->UpdateDisplayGroupFlags();
  for (int v = 0; v < 6; ++v) EXPECT_EQ(V(v) & 12, 0u) << v;
}

TEST_F(DisplayGroupFlagsTest, CompletelyLockedObjectsLeaveTheSelectionAndPaintWalks) {
  SetGroups({Group(0, true)});
  manager_->UpdateDisplayGroupFlags();
  EXPECT_TRUE(manager_->GetObjectQueue(OBJECT_QUEUE_SKIP_LOCKED).empty());
  EXPECT_TRUE(manager_->GetObjectQueue(OBJECT_QUEUE_WITH_SELECTION).empty());
  // Flag word 0 doesn't filter, so the locked object is still part of the scene.
  EXPECT_EQ(manager_->GetObjectQueue(0).size(), 1u);
}

// ---- Loading the object tree ----

TEST_F(ObjectManagerTest, NestedGroupsBecomeObjectFolders) {
  // Three nested groups, with two objects in the innermost. An empty mesh block is enough for
  // "deep" to be kept; the object without a mesh block is left out after loading.
  const std::string text =
      "objects\t\n{\n\tHidden\t0\n"
      "\tgroup\tone\n\t{\n\t\tgroup\ttwo\n\t\t{\n\t\t\tgroup\tthree\n\t\t\t{\n"
      "\t\t\t\tobject\tdeep\n\t\t\t\t{\n\t\t\t\t\tName\tdeep\n\t\t\t\t\tmesh\tdeep\n\t\t\t\t\t{\n\t\t\t\t\t}\n\t\t\t\t}\n"
      "\t\t\t\tobject\tno mesh\n\t\t\t\t{\n\t\t\t\t\tName\tno mesh\n\t\t\t\t}\n"
      "\t\t\t}\n\t\t}\n\t}\n}\n";
  FILE* file = Readable(text);
  manager_->GetObjectTree()->LoadFromStream_Text(file, false);
  fclose(file);
  QTV_TreeNode* node = manager_->GetObjectTree()->GetFirstChild();
  for (const char* name : {"one", "two", "three"}) {
    // The cast asks for the object manager's own folder type, so a plain tree group would fail
    // here. The walk goes one level down for each name and stops at "three".
    auto* folder = dynamic_cast<QTV_ObjectTreeGroup*>(node);
    ASSERT_NE(folder, nullptr) << name;
    EXPECT_EQ(folder->GetName(), name);
    if (std::string(name) != "three") node = folder->GetFirstChild();
  }
  EXPECT_EQ(Names(manager_->GetObjectQueue(0)), (std::vector<std::string>{"deep"}));
}

TEST_F(ObjectManagerTest, ObjectReferenceMatchesTheFirstObjectFromTheSameFile) {
  QTV_Object* first = AddObject("first", Quad());
  QTV_Object* second = AddObject("second", Quad());
  // The two paths differ only in case. The reference below is spelled exactly like the second, yet
  // the first object is matched, so case is ignored and tree order decides.
  first->SetCustomPropertyString("fixedAsset/path", "/Content/Figure.DSF");
  second->SetCustomPropertyString("fixedAsset/path", "/content/figure.dsf");
  // Writes a reference block with the counts of the saved mesh and the path to match by. Symmetry
  // is off in it, which shows on the object that receives the block.
  auto reference = [](int vcount, int vtcount, int pcount) {
    std::string text = "objectReference\tref\n{\n\tSymmetryEnabled\t0\n";
    auto prop = [&](const char* name, const char* type, const std::string& value) {
      text += std::string("\tproperty\t") + name + "\n\t{\n\t\tpropertyType\t" + type + "\n\t\tvalue\t" + value +
              "\n\t}\n";
    };
    prop("vcount", "int", std::to_string(vcount));
    prop("vtcount", "int", std::to_string(vtcount));
    prop("pcount", "int", std::to_string(pcount));
    prop("fixedAsset/path", "string", "/content/figure.dsf");
    return text + "}\n";
  };
  struct Case {
    int vcount, vtcount, pcount;
    bool disableGeometry, mismatchingUVs;
  };
  // The quad has 4 vertices and 1 polygon. Another vertex or polygon count, 5 or 2, disables the
  // geometry data; 9 for vtcount with the other counts right just marks the UVs as mismatching.
  const Case cases[] = {{4, 4, 1, false, false}, {4, 9, 1, false, true}, {4, 4, 2, true, false}, {5, 4, 1, true, false}};
  for (const Case& c : cases) {
    // The cases share one object, so the marks and the count left by the previous reading are
    // removed first; otherwise they would carry over into the next case.
    for (const char* key : {"INPUT_DISABLE_IMPORT_GEOMETRY_DATA", "INPUT_MISMATCHING_UVS", "vcount"}) {
      first->GetMesh()->RemoveCustomProperty(key);
      first->RemoveCustomProperty(key);
    }
    // Switched on again, so that the 0 in the block is seen to arrive in each case.
    first->SymmetryEnabled = true;
    FILE* file = Readable("objects\t\n{\n" + reference(c.vcount, c.vtcount, c.pcount) + "}\n");
    manager_->GetObjectTree()->LoadFromStream_Text(file, false);
    fclose(file);
    EXPECT_FALSE(first->SymmetryEnabled) << c.vcount << c.vtcount << c.pcount;
    EXPECT_TRUE(second->SymmetryEnabled);
    EXPECT_EQ(first->GetMesh()->GetCustomPropertyBool("INPUT_DISABLE_IMPORT_GEOMETRY_DATA"), c.disableGeometry);
    EXPECT_EQ(first->GetMesh()->GetCustomPropertyBool("INPUT_MISMATCHING_UVS"), c.mismatchingUVs);
  }
  // Four readings of a matched reference have added no object.
  EXPECT_EQ(manager_->GetObjectCount(), 2);
}

TEST_F(ObjectManagerTest, UnmatchedReferenceGoesToTheCurrentObjectOrTheRoot) {
  // The path belongs to no object, and the reference stands inside a group, so the test can tell
  // the root folder from the folder being read.
  const std::string text =
      "objects\t\n{\n\tgroup\tsub\n\t{\n\t\tobjectReference\tref\n\t\t{\n\t\t\tRenderDoubleSided\t1\n"
      "\t\t\tproperty\tfixedAsset/path\n\t\t\t{\n\t\t\t\tpropertyType\tstring\n\t\t\t\tvalue\t/no/such.dsf\n\t\t\t}\n"
      "\t\t\tmesh\tref\n\t\t\t{\n\t\t\t}\n\t\t}\n\t}\n}\n";
  FILE* file = Readable(text);
  manager_->GetObjectTree()->LoadFromStream_Text(file, false);
  fclose(file);
  // No current object: a new object in the root folder, not in "sub".
  ASSERT_EQ(manager_->GetObjectTree()->GetMembers().size(), 1u);
  auto* made = dynamic_cast<QTV_Object*>(manager_->GetObjectTree()->GetMembers()[0]);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->RenderDoubleSided);
  // It now carries the block's path, so a second reading would find it.
  manager_->RemoveAllObjects();

  QTV_Object* current = AddObject("current", Quad());
  manager_->SetCurrentObject(current);
  file = Readable(text);
  manager_->GetObjectTree()->LoadFromStream_Text(file, false);
  fclose(file);
  EXPECT_TRUE(current->RenderDoubleSided);
  // The current object has taken the block's values, so no new object was made for it.
  EXPECT_EQ(manager_->GetObjectCount(), 1);
}

// ---- A scene written and read back ----

QTV_Object* LoadTestObject(QTV_ObjectManager* manager, const std::string& path, const char* name,
                           QTV_TreeGroup* folder) {
  auto* object = new QTV_Object();
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  // When the reader can't load the file, the mesh is built from the fixture's own reading of it,
  // so the test still has geometry.
  if (!LoadObjFile(path.c_str(), mesh, false)) BuildMesh(mesh, ReadObj(path));
  object->SetName(name);
  // The path is kept on the object because the comparison of the two trees checks it.
  object->FileName = path.c_str();
  (folder ? folder : manager->GetObjectTree())->AddMember(object);
  return object;
}

void ExpectSameTrees(QTV_TreeNode* a, QTV_TreeNode* b) {
  // Both sibling lists advance together, and the loop goes on while either has a node, so a list
  // that is longer on one side fails at the first assertion instead of being cut short. Each level
  // then compares its subfolders by calling itself.
  for (; a || b; a = a->GetNextSibling(), b = b->GetNextSibling()) {
    ASSERT_TRUE(a && b);
    auto* ga = dynamic_cast<QTV_TreeGroup*>(a);
    auto* gb = dynamic_cast<QTV_TreeGroup*>(b);
    ASSERT_TRUE(ga && gb);
    // Compares the exact types, so a folder read back as its base type is found even when its name
    // and members agree.
    EXPECT_EQ(typeid(*ga), typeid(*gb));
    if (a->GetParent()) {
      EXPECT_EQ(ga->GetName(), gb->GetName());
    }
    // The sizes must match before the members are compared by index.
    ASSERT_EQ(ga->GetMembers().size(), gb->GetMembers().size()) << ga->GetName();
    for (size_t i = 0; i < ga->GetMembers().size(); ++i) {
      auto* oa = dynamic_cast<QTV_Object*>(ga->GetMembers()[i]);
      auto* ob = dynamic_cast<QTV_Object*>(gb->GetMembers()[i]);
      ASSERT_TRUE(oa && ob);
      EXPECT_EQ(oa->GetName(), ob->GetName());
      EXPECT_STREQ(oa->FileName.c_str(), ob->FileName.c_str());
      EXPECT_STREQ(oa->OBJFileName.c_str(), ob->OBJFileName.c_str());
      EXPECT_EQ(oa->RenderDoubleSided, ob->RenderDoubleSided);
      EXPECT_EQ(oa->SymmetryEnabled, ob->SymmetryEnabled);
      EXPECT_EQ(oa->Current, ob->Current);
      EXPECT_EQ(oa->GetCustomPropertyBool("export/Template/doExport"),
                ob->GetCustomPropertyBool("export/Template/doExport"));
      EXPECT_EQ(oa->GetCustomPropertyString("ORIGINAL_FBX_FILE"), ob->GetCustomPropertyString("ORIGINAL_FBX_FILE"));
      ASSERT_NE(ob->GetMesh(), nullptr);
      EXPECT_EQ(oa->GetMesh()->GetName(), ob->GetMesh()->GetName());
    }
    ExpectSameTrees(a->GetFirstChild(), b->GetFirstChild());
  }
}

TEST_F(ObjectManagerTest, SceneOfTwoObjectsReadsBackTheSame) {
  const std::string models = QTV_TestDataFile("/models/spot/");
  QTV_TreeGroup* folder = AddFolder(manager_->GetObjectTree(), "Cows");
  AddFolder(folder, "Empty inside");
  QTV_Object* a = LoadTestObject(manager_, models + "spot_control_mesh.obj", "spot:control", nullptr);
  QTV_Object* b = LoadTestObject(manager_, models + "spot_quadrangulated.obj", "spot quads", folder);
  // Two empty meshes would make the comparison pass without proving much, so both files must have
  // given vertices.
  ASSERT_GT(a->GetMesh()->GetVertexCount(), 0);
  ASSERT_GT(b->GetMesh()->GetVertexCount(), 0);
  // Settings are spread over both objects, so that a value lost or given to the wrong object shows
  // in the comparison.
  a->RenderDoubleSided = true;
  a->OBJFileName = "/content/spot.obj";
  b->SymmetryEnabled = false;
  b->SetCustomPropertyBool("export/Template/doExport", false);
  b->SetCustomPropertyString("ORIGINAL_FBX_FILE", "/content/spot.fbx");
  manager_->SetCurrentObject(b);

  const std::string text = Written([&](FILE* f) { manager_->GetObjectTree()->SaveToStream_Text(f, true); });
  // A second manager holds the tree that is read back, so both trees exist side by side for the
  // comparison. The test owns it and deletes it at the end.
  auto* copy = new QTV_ObjectManager();
  FILE* file = Readable(text);
  copy->GetObjectTree()->LoadFromStream_Text(file, false);
  fclose(file);
  ExpectSameTrees(manager_->GetObjectTree(), copy->GetObjectTree());
  // Written again, the copy gives the same text but for the objects' ids.
  std::string again = Written([&](FILE* f) { copy->GetObjectTree()->SaveToStream_Text(f, true); });
  // Drops the lines that hold an ID field, since the objects read back are new ones with IDs of
  // their own. The other lines must match exactly, which also covers data the tree comparison
  // doesn't look at, such as the mesh contents written to the block.
  auto withoutIds = [](std::string t) {
    std::string out;
    std::istringstream in(t);
    for (std::string line; std::getline(in, line);)
      if (line.find("\tID\t") == std::string::npos) out += line + "\n";
    return out;
  };
  EXPECT_EQ(withoutIds(again), withoutIds(text));
  delete copy;
}

}  // namespace
