// The scene after a load: the after-load step (warnings, display-group
// repairs asked of the layer manager, viewport names, current object and
// morphs from their marks, owner ids, channels bound through the map numbers
// read, the largest object radius, the question about image layers) and the
// reset after a load or a new project (map paths, zooms, cameras).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "io/manager/io_manager_scene.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_test_managers.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

// The layer manager as the after-load step sees it: it records the calls
// and offers image layers when told to.
class RecordingLayerManager : public TestLayerManager {
 public:
  // Each of these five overrides logs its own name and does nothing else, so the order of the
  // entries in `calls` is the order in which the step made the calls.
  void RemoveDuplicateDisplayGroups() override { calls.push_back("RemoveDuplicateDisplayGroups"); }
  void RebuildLayerLists() override { calls.push_back("RebuildLayerLists"); }
  void ResizeDisplayGroupFlags() override { calls.push_back("ResizeDisplayGroupFlags"); }
  void SelectAllPolygonsGroup() override { calls.push_back("SelectAllPolygonsGroup"); }
  void RepairFixedDisplayGroups() override { calls.push_back("RepairFixedDisplayGroups"); }
  bool CanCreateImageLayers() override { return canCreateImageLayers; }
  bool CreateImageLayer(const char* name) override {
    // A null name is stored as an empty string, because building a std::string from a null pointer
    // is undefined.
    created.push_back(name ? name : "");
    return true;
  }

  // Off by default, so a test that doesn't set it gets no image layer and no question about one.
  bool canCreateImageLayers = false;
  // Nothing in this class empties these lists. A test that runs the step more than once has to
  // clear the list it compares.
  std::vector<std::string> calls, created;
};

// Matches the factory signature: the new manager is put in the registry's own slot and the same
// pointer is returned.
QTV_Manager* CreateRecordingLayerManager(QTV_Managers& registry) {
  auto* manager = new RecordingLayerManager;
  registry.layerManager = manager;
  return manager;
}

// Runs the IO manager scene with the recording layer manager in place. The tests set up objects,
// maps and marks by hand, call one of the two entry points of `io_`, then read the state back.
class AfterLoadScene : public IOManagerScene {
 protected:
  AfterLoadScene() : IOManagerScene("after_load") {}
  void RegisterManagers() override {
    IOManagerScene::RegisterManagers();
    // Set after the base class has registered its managers, so this factory is the one left
    // standing for the layer slot.
    QTV_Managers::SetFactory(QTV_Managers::eLayer, &CreateRecordingLayerManager);
  }
  void SetUp() override {
    IOManagerScene::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // lines below would run on a half-built scene.
    if (HasFatalFailure()) return;
    // The cast gives null when another layer manager sits in the slot, and the assertion below
    // then stops the test before `layers_` is used.
    layers_ = dynamic_cast<RecordingLayerManager*>(QTV_Managers::Find(QTV_Managers::eLayer));
    ASSERT_NE(layers_, nullptr) << "the recording layer manager is not in place";
  }
  void TearDown() override {
    // The list is reached through the class and not through `io_`, so entries left in it could
    // reach the next test. It is emptied while the scene still stands.
    QTV_IOManager::LoadOrderMapSources().clear();
    IOManagerScene::TearDown();
  }

  // A unit quad object named `name` in `folder` (the tree's root when null),
  // not current.
  QTV_Object* AddObject(const char* name, QTV_TreeGroup* folder = nullptr) {
    auto* object = new QTV_Object();
    object->SetName(name);
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    // The mesh is given its geometry before the object joins the tree, so the tree receives a
    // complete object.
    BuildMesh(mesh, UnitQuad());
    (folder ? folder : objects_->GetObjectTree())->AddMember(object);
    return object;
  }
  // No object current and no object marked, as a freshly read file leaves them.
  void ClearCurrentMarks() { objects_->SetCurrentObject(nullptr); }
  // A 4 x 4 map source in the map tree.
  QTV_MaterialMapSource* AddMapSource(const char* name) {
    auto* source = new QTV_MaterialMapSource();
    // The name is passed as an argument to "%s", so a percent sign in it is not read as a format.
    source->SetName("%s", name);
    source->SetDimensions(4, 4, 3);
    QTV_GetMapManager()->GetMapTree()->AddMember(source);
    return source;
  }

  RecordingLayerManager* layers_ = nullptr;
};

TEST_F(AfterLoadScene, ViewportsTakeTheirNamesWhateverTheFileHeld) {
  // Indexed by viewport number below, so it needs at least kViewportCount entries.
  const char* const expected[] = {"Main", "Aux 1", "Aux 2", "Aux 3"};
  // All viewports first get the same wrong name, so a name that was right before the step can't
  // make the test pass.
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i)
    viewports_->GetViewport(i)->SetName("%s", "Read From File");
  io_->ProcessAfterLoad();
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i)
    EXPECT_EQ(viewports_->GetViewport(i)->GetName(), expected[i]) << "viewport " << i;
}

TEST_F(AfterLoadScene, LayerManagerRepairsInOrderAndTheInterfaceIsUpdated) {
  io_->ProcessAfterLoad();
  // The whole list is compared: an extra, missing or swapped call fails, and so would a call
  // already recorded during SetUp.
  const std::vector<std::string> expected = {"RemoveDuplicateDisplayGroups", "RebuildLayerLists",
                                             "ResizeDisplayGroupFlags", "SelectAllPolygonsGroup",
                                             "RepairFixedDisplayGroups"};
  EXPECT_EQ(layers_->calls, expected);
  // The row rebuild is asked for too, so that its absence can be checked. It isn't expected here
  // because no image layer is made, which is the case that raises it in
  // MasksWithoutAnImageLayerAskForOne.
  const std::vector<int32_t> events = PumpEvents({eEventUpdateInterface, eEventRebuildLayerRows});
  EXPECT_NE(std::find(events.begin(), events.end(), eEventUpdateInterface), events.end());
  EXPECT_EQ(std::find(events.begin(), events.end(), eEventRebuildLayerRows), events.end());
}

TEST_F(AfterLoadScene, TemplateWarningsComeInTheirOrder) {
  io_->SetCustomPropertyBool("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED", true, 4);
  io_->SetCustomPropertyBool("INPUT_WARN_UV_MISMATCH", true, 4);
  io_->ProcessAfterLoad();
  const std::vector<std::string> expected = {
      "Some data from this template was omitted because the vertex and/or polygon count did not match",
      "Image maps loaded from this template may ( or may not ) appear correctly on the object since the UV's do "
      "not match"};
  EXPECT_EQ(log_.warnings, expected);
  // The step reads the flags and leaves them as they are.
  EXPECT_TRUE(io_->GetCustomPropertyBool("INPUT_WARN_UV_MISMATCH"));

  // The log keeps adding up, so the two warnings of the first run must go before the second run
  // can be seen to give none.
  log_.warnings.clear();
  io_->SetCustomPropertyBool("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED", false, 4);
  io_->SetCustomPropertyBool("INPUT_WARN_UV_MISMATCH", false, 4);
  io_->ProcessAfterLoad();
  // front() is evaluated only when the check fails, that is when the list has an entry, so an
  // empty list is no problem here.
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
}

TEST_F(AfterLoadScene, CurrentObjectFromTheFirstMarkElseTheFirstObject) {
  struct Case {
    const char* label;
    std::vector<bool> marked;  // objects "A", "B", "C" in the root, in this order
    const char* current;
  };
  const Case cases[] = {
      {"two marked: the first in tree order", {false, true, true}, "B"},
      {"one marked", {false, false, true}, "C"},
      {"none marked: the first object", {false, false, false}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts each case from an empty tree, so that "A" is the first object again and no mark is
    // left from the case before.
    objects_->RemoveAllObjects();
    // A braced list is evaluated from left to right, so the objects enter the tree as A, B, C, the
    // order that `marked` counts on.
    QTV_Object* added[] = {AddObject("A"), AddObject("B"), AddObject("C")};
    ClearCurrentMarks();
    // The marks are written straight to the field, without making an object current. For {false,
    // true, true} B and C are marked, and B must win.
    for (size_t i = 0; i < c.marked.size(); ++i) added[i]->Current = c.marked[i];
    io_->ProcessAfterLoad();
    QTV_Object* current = objects_->GetCurrentObject().Raw();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetName(), c.current);
  }
}

// The root holds no object of its own, only the folder, so the search has to go down into it. Of
// the two objects inside, the one added first is expected.
TEST_F(AfterLoadScene, FirstObjectIsSearchedDepthFirst) {
  auto* folder = new QTV_ObjectTreeGroup();
  folder->SetName("%s", "Props");
  objects_->GetObjectTree()->AddChild(folder);
  AddObject("In Folder", folder);
  AddObject("Later In Folder", folder);
  ClearCurrentMarks();
  io_->ProcessAfterLoad();
  ASSERT_NE(objects_->GetCurrentObject().Raw(), nullptr);
  EXPECT_EQ(objects_->GetCurrentObject().Raw()->GetName(), "In Folder");
}

TEST_F(AfterLoadScene, EmptySceneHasNoCurrentObjectAndRadiusOne) {
  // A value other than 1 beforehand shows that the step wrote the radius itself.
  objects_->largestMeshRadius = 7.0f;
  io_->ProcessAfterLoad();
  EXPECT_EQ(objects_->GetCurrentObject().Raw(), nullptr);
  EXPECT_FLOAT_EQ(objects_->largestMeshRadius, 1.0f);
}

// The quad's sides grow from 1 to 6, so its diagonal is sqrt(36 + 36) = sqrt(72), about 8.49, and
// the expected radius about 4.24. The small quad would give about 0.71.
TEST_F(AfterLoadScene, RadiusIsHalfTheLargestDiagonal) {
  QTV_Object* small = AddObject("Small");
  QTV_Object* large = AddObject("Large");
  // Scales x and y and leaves the third coordinate alone.
  for (int32_t v = 0; v < large->GetMesh()->GetVertexCount(); ++v)
    for (int k = 0; k < 2; ++k) large->GetMesh()->GetBasePositions()[v][k] *= 6.0f;
  // The positions were changed directly in the array, so the bounds have to be worked out again
  // before the step runs.
  large->GetMesh()->CalculateBounds();
  ASSERT_NE(small, nullptr);
  io_->ProcessAfterLoad();
  EXPECT_NEAR(objects_->largestMeshRadius, 0.5f * std::sqrt(72.0f), 1e-5f);
}

// Smile and Frown are both marked and Frown, the later one, wins. Objects and morph unions go the
// other way: there the first mark decides.
TEST_F(AfterLoadScene, LastMarkedMorphOfEachMeshBecomesCurrent) {
  QTV_Object* object = AddObject("Head");
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* smile = morphs.CreateMorph(morphs.GetMorphGroup());
  smile->SetName("%s", "Smile");
  QTV_Morph* frown = morphs.CreateMorph(morphs.GetMorphGroup());
  frown->SetName("%s", "Frown");
  QTV_Morph* plain = morphs.CreateMorph(morphs.GetMorphGroup());
  plain->SetName("%s", "Plain");
  smile->Current = true;
  frown->Current = true;
  // Owner ids are stamped again.
  plain->owningMeshID = 0;
  io_->ProcessAfterLoad();
  ASSERT_NE(morphs.GetCurrentMorph(), nullptr);
  EXPECT_EQ(morphs.GetCurrentMorph()->GetName(), "Frown");
  EXPECT_EQ(plain->owningMeshID, static_cast<int32_t>(mesh->GetID()));
}

TEST_F(AfterLoadScene, MorphUnionsTheFileMarkedAndTheFirstOtherwise) {
  QTV_Mesh* mesh = AddObject("Head")->GetMesh();
  QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
  for (const char* name : {"Smile", "Frown"})
    container.CreateMorph(container.GetMorphGroup())->SetName("%s", name);
  io_->ProcessAfterLoad();  // the unions are built from the morphs, in id order
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
  // Three unions for two morphs: "Default Morph" comes in front, so Smile is at index 1 and Frown
  // at 2. The assertion also guards those two indexes.
  ASSERT_EQ(unions.size(), 3u);
  ASSERT_EQ(unions[1]->GetName(), "Smile");

  // Two marked: the first in the list of unions is activated.
  morphs->ActivateMorphUnion(nullptr);
  unions[1]->Current = true;
  unions[2]->Current = true;
  io_->ProcessAfterLoad();
  ASSERT_NE(morphs->GetCurrentMorphUnion().Raw(), nullptr);
  EXPECT_EQ(morphs->GetCurrentMorphUnion().Raw()->GetName(), "Smile");
  // Activating a union reaches the meshes as well: the mesh's current morph is now the one with
  // the union's name.
  ASSERT_NE(container.GetCurrentMorph(), nullptr);
  EXPECT_EQ(container.GetCurrentMorph()->GetName(), "Smile");

  // None current after a load or a new project: the first of the tree.
  morphs->ActivateMorphUnion(nullptr);
  io_->AfterLoadOrNewProject();
  ASSERT_NE(morphs->GetCurrentMorphUnion().Raw(), nullptr);
  EXPECT_EQ(morphs->GetCurrentMorphUnion().Raw()->GetName(), "Default Morph");
}

// The number read for a channel is a zero-based index into the load-order list. The step turns it
// into a binding and then resets it to -1, whether or not a map was found.
TEST_F(AfterLoadScene, ChannelsBindThroughTheMapNumbersRead) {
  QTV_Object* object = AddObject("Body");
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_GE(mesh->GetMaterialListCount(), 1);
  QTV_Material* material = mesh->GetMaterialAt(0);
  std::vector<QTV_MaterialMapSource*> sources;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) sources.push_back(AddMapSource(name));
  // A reference to the shared list, not a copy: what is pushed here is what the step looks up.
  std::vector<QTV_SafePtr<QTV_MaterialMapSource>>& order = QTV_IOManager::LoadOrderMapSources();
  order.clear();
  for (QTV_MaterialMapSource* source : sources) order.push_back(source);
  order[3] = nullptr;  // a number the file did not read

  struct Case {
    const char* channel;
    int32_t index;
    QTV_MaterialMapSource* bound;
  };
  // The list has five entries, so 5 is the first index past the end, while 3 is in range but holds
  // null. Both must leave the channel unbound instead of failing.
  const Case cases[] = {
      {"Color", 2, sources[2]},  // the third map read
      {"Bump", 5, nullptr},      // past the five entries
      {"Specular", 3, nullptr},  // an empty entry
      {"Glossy", -1, nullptr},   // never numbered
  };
  for (const Case& c : cases) material->FindChannelByName(c.channel)->textureIndex = c.index;
  io_->ProcessAfterLoad();
  for (const Case& c : cases) {
    QTV_MaterialChannel* channel = material->FindChannelByName(c.channel);
    EXPECT_EQ(channel->GetBoundMapSource(), c.bound) << c.channel;
    EXPECT_EQ(channel->textureIndex, -1) << c.channel;
    if (!c.bound) { EXPECT_EQ(channel->bindingID, 0) << c.channel; }
  }
  // Used once: a second run binds nothing new.
  const int32_t binding = material->Color->bindingID;
  io_->ProcessAfterLoad();
  EXPECT_EQ(material->Color->bindingID, binding);
  EXPECT_EQ(mesh->GetMaterialContainer().GetMapList().size(), 1u);
}

TEST_F(AfterLoadScene, MasksWithoutAnImageLayerAskForOne) {
  struct Case {
    const char* label;
    bool canCreate;  // the layer manager can make image layers
    bool mask;       // the map has a mask
    long answer;     // to question 1643
    bool asked;
    bool layerMade;
    bool maskKept;
  };
  // The question needs both a map with a mask and a layer manager able to make image layers. The
  // last two rows each take one of these away; in the last the mask survives, since nobody
  // answered No.
  const Case cases[] = {
      {"Yes makes a layer", true, true, QTV_Box::Yes, true, true, true},
      {"No drops the masks", true, true, QTV_Box::No, true, false, false},
      {"no mask: no question", true, false, QTV_Box::Yes, false, false, false},
      {"no image layers to make: no question", false, true, QTV_Box::Yes, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Leaves the case's own map as the only one, so a mask from an earlier case can't raise the
    // question.
    QTV_GetMapManager()->DeleteAllMapSources();
    layers_->canCreateImageLayers = c.canCreate;
    layers_->created.clear();
    QTV_MaterialMapSource* source = AddMapSource("skin.png");
    // A map without this call has a mask of width 0, which is how the check further down tells a
    // kept mask from a dropped one.
    if (c.mask) source->GetMask().SetDimensions(4, 4, 1);
    // Handles events still waiting from before, so that a row rebuild found after the step belongs
    // to this case.
    PumpEvents({});
    QTV_OSScript script;
    // An answer is queued even where no question is expected; the number of boxes recorded then
    // shows whether it was asked.
    script.QueueBoxAnswers({c.answer});
    io_->ProcessAfterLoad();
    const std::vector<QTV_OSScript::Box> boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) { EXPECT_NE(boxes[0].text.find("At least one layer is required"), std::string::npos) << boxes[0].text; }
    EXPECT_EQ(layers_->created, c.layerMade ? std::vector<std::string>{"Background"} : std::vector<std::string>{});
    EXPECT_EQ(source->GetMask().GetWidth() > 0, c.maskKept);
    const std::vector<int32_t> events = PumpEvents({eEventRebuildLayerRows});
    EXPECT_EQ(!events.empty(), c.layerMade);
  }
}

// ---- The reset after a load or a new project ----

TEST_F(AfterLoadScene, NewEmptySceneGetsRadiusOneAndZoomOne) {
  objects_->largestMeshRadius = 3.0f;
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* viewport = viewports_->GetViewport(i);
    // The zooms become 4, 5, 6 and so on, none of them 1, so the reset has to reach each viewport.
    viewport->ForceZoom(4.0f + static_cast<float>(i));
    viewport->TemporaryOverride = true;
  }
  io_->AfterLoadOrNewProject();
  EXPECT_FLOAT_EQ(objects_->largestMeshRadius, 1.0f);
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* viewport = viewports_->GetViewport(i);
    EXPECT_FLOAT_EQ(viewport->Zoom, 1.0f) << "viewport " << i;
    EXPECT_FALSE(viewport->TemporaryOverride) << "viewport " << i;
  }
}

// The quad's own radius would be about 0.71. That 3 is still there shows that this reset doesn't
// measure the objects, which ProcessAfterLoad does.
TEST_F(AfterLoadScene, SceneWithObjectsKeepsItsRadius) {
  AddObject("Cube");
  objects_->largestMeshRadius = 3.0f;
  io_->AfterLoadOrNewProject();
  EXPECT_FLOAT_EQ(objects_->largestMeshRadius, 3.0f);
}

TEST_F(AfterLoadScene, MapWithoutSourceFileIsNamedAfterItself) {
  QTV_MaterialMapSource* made = AddMapSource("Painted.PNG");
  QTV_MaterialMapSource* read = AddMapSource("skin.png");
  read->SetCustomPropertyString("fixedAsset/path", "/art/skin.png", 2);
  io_->AfterLoadOrNewProject();
  // The name is taken over letter for letter, capitals included, while a path that is already set
  // is not replaced.
  EXPECT_EQ(made->GetCustomPropertyString("fixedAsset/path"), "Painted.PNG");
  EXPECT_EQ(read->GetCustomPropertyString("fixedAsset/path"), "/art/skin.png");
  // Saved with the map.
  ThreadLockerGuard guard(&made->GetPropertyLock());
  QTV_CustomProperty* property = made->FindCustomProperty("fixedAsset/path");
  ASSERT_NE(property, nullptr);
  EXPECT_NE(property->Flags & 2, 0);
}

TEST_F(AfterLoadScene, CamerasReadFromTheFileStay) {
  AddObject("Cube");
  for (bool viewportsRead : {true, false}) {
    SCOPED_TRACE(viewportsRead ? "viewports read" : "no viewport read");
    QTV_Viewport* main = viewports_->GetViewport(0);
    const float away[3] = {40.0f, 50.0f, 60.0f};
    // Moved away again in each pass, so the second doesn't start from where the first left the
    // camera.
    main->MoveLookAt(away);
    io_->SetCustomPropertyBool("import/viewportsRead", viewportsRead, 4);
    io_->AfterLoadOrNewProject();
    float lookAt[3];
    main->CopyLookAt(lookAt);
    if (viewportsRead) {
      EXPECT_FLOAT_EQ(lookAt[0], 40.0f);
    } else {
      // The unit quad runs from 0 to 1 in x and y, so its centre is at 0.5 in both. With no
      // viewport read, the camera is aimed at the objects again.
      EXPECT_NEAR(lookAt[0], 0.5f, 1e-4f);  // the quad's centre
      EXPECT_NEAR(lookAt[1], 0.5f, 1e-4f);
    }
  }
}

}  // namespace
