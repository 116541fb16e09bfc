// The map event handler (4000-4001): binding a map to material channels of a
// mesh, the subset question, the transparency question, and the refusals
// checked before the undo step is recorded; the undo and map managers are
// recording managers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/QTV_MapEvents.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/objects/object_fixture.h"

namespace {

using M = QTV_Managers;

// What the recording managers received.
struct ManagerLog {
  std::vector<std::string> undo;  // descriptions of the map-assignment steps
  std::vector<QTV_Object*> undoObjects;
  std::vector<std::string> maps;  // "changed <source>", "bindings"
};
// The log is shared by both recorders and outlives a test, so SetUp replaces it with an empty one
// before the managers exist.
ManagerLog& Log() {
  static ManagerLog log;
  return log;
}

class RecordingUndo : public QTV_UndoManagerInterface {
 public:
  void AddMapAssignmentsUndo(QTV_Object* object, const char* description, bool keepRedo) override {
    Log().undo.push_back(description);
    Log().undoObjects.push_back(object);
    // Checked on every step recorded in any test here: assigning a map must not ask to keep the
    // redo steps.
    EXPECT_FALSE(keepRedo);
  }
};

class RecordingMaps : public QTV_MapManagerInterface {
 public:
  bool OnMapChanged(QTV_MaterialMapSource* source) override {
    // A null source is written down as "null", so a wrong call shows up as a failed comparison and
    // not as a crash.
    Log().maps.push_back("changed " + (source ? source->GetName() : std::string("null")));
    return true;
  }
  void OnMapBindingsChanged() override { Log().maps.push_back("bindings"); }
};

// Sets up one object whose mesh has the materials Skin, Eyes and Lips, plus one map source that
// belongs to the fixture and not to the mesh.
class MapEventsTest : public ObjectSceneTest {
 protected:
  void SetUp() override {
    Log() = ManagerLog();
    // As the factory does, the recorder is stored in the registry's typed field and returned for
    // the slot. This happens before the base SetUp, which needs the factories in place.
    M::SetFactory(M::eUndo, [](M& r) -> QTV_Manager* { return r.undoManager = new RecordingUndo; });
    M::SetFactory(M::eMap, [](M& r) -> QTV_Manager* { return r.mapManager = new RecordingMaps; });
    ObjectSceneTest::SetUp();
    object_ = AddObject("Figure", Quad());
    mesh_ = object_->mesh;
    for (const char* name : {"Skin", "Eyes", "Lips"}) {
      auto* material = new QTV_Material();
      material->SetName("%s", name);
      mesh_->GetMaterialContainer().AppendMaterial(material);
      materials_.push_back(material);
    }
    source_ = new QTV_MaterialMapSource();
    source_->SetName("%s", "skin.png");
  }
  void TearDown() override {
    delete source_;
    ObjectSceneTest::TearDown();
    M::SetFactory(M::eUndo, nullptr);
    M::SetFactory(M::eMap, nullptr);
  }
  static int32_t Id(QTV_BaseClass* object) { return object ? static_cast<int32_t>(object->GetID()) : 0; }
  // Fills event 4001: C[0] is the channel, C[1] the mesh, C[2] the material and C[3] the map
  // source, where 0 asks to clear. A[0] of 1 extends the change to every material. The default
  // meshId of -1 means the fixture's mesh, which leaves 0 free for a test that wants an id naming
  // no mesh.
  bool Run(QTV_Material* material, const char* channel, int32_t sourceId, int32_t a0 = 0, int32_t meshId = -1) {
    QTVEvent event(4001);
    event.C[0] = Id(material->FindChannelByName(channel));
    event.C[1] = meshId < 0 ? Id(mesh_) : meshId;
    event.C[2] = Id(material);
    event.C[3] = sourceId;
    event.A[0] = a0;
    return QTV_HandleMapEvent(event);
  }
  // A binding id of 0 means that the channel shows no map.
  static int32_t Binding(QTV_Material* material, const char* channel) {
    return material->FindChannelByName(channel)->bindingID;
  }

  QTV_Object* object_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
  std::vector<QTV_Material*> materials_;
  QTV_MaterialMapSource* source_ = nullptr;
};

TEST_F(MapEventsTest, OneMaterialBindsAndClears) {
  EXPECT_TRUE(Run(materials_[0], "Color", Id(source_)));
  const int32_t binding = Binding(materials_[0], "Color");
  ASSERT_NE(binding, 0);
  // The channel does not hold the map itself: its bindingID leads to a binding, and that binding's
  // mapSourceID leads to the source.
  EXPECT_EQ(QTV_MaterialMapBinding::FromID(binding)->mapSourceID, Id(source_));
  // With A[0] of 0 and no subset in play, the other materials keep their channels as they were.
  EXPECT_EQ(Binding(materials_[1], "Color"), 0);
  EXPECT_EQ(Log().undo, std::vector<std::string>{"Assigning map to channel"});
  EXPECT_EQ(Log().undoObjects, std::vector<QTV_Object*>{object_});
  EXPECT_EQ(Log().maps, (std::vector<std::string>{"changed skin.png", "bindings"}));
  EXPECT_EQ(log_.messages.back(),
            "Applied the map \"skin.png\" to the \"Color\" channel of the material \"Skin\" in the object \"Figure\".");
  EXPECT_TRUE(QTV_IsEventPending(1013));
  EXPECT_TRUE(QTV_IsEventPending(3007));
  // The same map again changes nothing.
  EXPECT_FALSE(Run(materials_[0], "Color", Id(source_)));
  EXPECT_TRUE(Run(materials_[0], "Color", 0));
  EXPECT_EQ(Binding(materials_[0], "Color"), 0);
  // Clearing records a step and changes the bindings, but no map.
  EXPECT_EQ(Log().undo.size(), 2u);
  EXPECT_EQ(Log().maps, (std::vector<std::string>{"changed skin.png", "bindings", "bindings"}));
  EXPECT_EQ(log_.messages.back(), "Cleared the map in the \"Color\" channel of the material \"Skin\" in the object \"Figure\".");
}

TEST_F(MapEventsTest, WholeObjectChangesTheChannelInEveryMaterial) {
  EXPECT_TRUE(Run(materials_[1], "Bump", Id(source_), 1));
  for (QTV_Material* material : materials_) EXPECT_NE(Binding(material, "Bump"), 0) << material->GetName();
  // Asking for the whole object settles the scope, so no question is put to the user.
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_EQ(log_.messages.back(),
            "Applied the map \"skin.png\" to the \"Bump\" channel of all of the materials in the object \"Figure\".");
}

TEST_F(MapEventsTest, RefusalsComeBeforeTheUndoStep) {
  QTV_Object* other = AddObject("Other", Quad());
  auto* stranger = new QTV_Material();
  other->mesh->GetMaterialContainer().AppendMaterial(stranger);
  // A mesh id that names no mesh, an object of another class, a material of
  // another mesh, an unknown map id, clearing a channel that shows no map.
  EXPECT_FALSE(Run(materials_[0], "Color", Id(source_), 0, 0));
  EXPECT_FALSE(Run(materials_[0], "Color", Id(source_), 0, Id(object_)));
  // The material is a valid one with a Color channel, but it belongs to another mesh than the one
  // named in the event.
  EXPECT_FALSE(Run(stranger, "Color", Id(source_)));
  EXPECT_FALSE(Run(materials_[0], "Color", Id(object_)));
  EXPECT_FALSE(Run(materials_[0], "Color", 0));
  // Both lists are still empty after all five refusals, so each was decided before anything was
  // recorded or announced. A refusal after the undo step would leave a step that undoes nothing.
  EXPECT_TRUE(Log().undo.empty());
  EXPECT_TRUE(Log().maps.empty());
  EXPECT_FALSE(QTV_IsEventPending(1013));
  for (QTV_Material* material : materials_) EXPECT_EQ(Binding(material, "Color"), 0);
  // Id 4000 and any other id: nothing.
  QTVEvent event(4000);
  // An id the handler does nothing for still answers true, so false is kept for refused requests.
  EXPECT_TRUE(QTV_HandleMapEvent(event));
}

// The question appears when the mesh is marked as having a loaded material set and the materials
// carry subset names. Materials 0 and 2 share "Skin", while material 1 has "skin" and stays out
// whatever the answer.
TEST_F(MapEventsTest, SubsetQuestion) {
  mesh_->SetCustomPropertyBool("MATERIAL_SET_LOADED", true);
  materials_[0]->SetCustomPropertyString("MATERIAL_SUBSET_NAME", "Skin");
  materials_[1]->SetCustomPropertyString("MATERIAL_SUBSET_NAME", "skin");
  materials_[2]->SetCustomPropertyString("MATERIAL_SUBSET_NAME", "Skin");
  for (long answer : {QTV_Box::No, QTV_Box::Yes}) {
    // The bindings are reset for each round, because assigning a map that is already shown is
    // refused and the second round would then fail.
    for (QTV_Material* material : materials_) material->FindChannelByName("Color")->bindingID = 0;
    script_.QueueBoxAnswers({answer});
    EXPECT_TRUE(Run(materials_[0], "Color", Id(source_)));
    EXPECT_NE(Binding(materials_[0], "Color"), 0);
    EXPECT_EQ(Binding(materials_[1], "Color"), 0);  // case counts
    // The chosen material changes with either answer. Only Yes carries the change over to the
    // other member of its subset.
    EXPECT_EQ(Binding(materials_[2], "Color") != 0, answer == QTV_Box::Yes);
  }
  ASSERT_EQ(script_.Boxes().size(), 2u);
  EXPECT_EQ(script_.Boxes()[0].text, "Apply this change to all materials in the subset 'Skin'");
}

TEST_F(MapEventsTest, TransparencyResetQuestion) {
  struct Case {
    const char* channel;
    float strength;
    bool asked;
  } cases[] = {{"Transparency", 0.95f, true}, {"Transparency", 0.9f, false}, {"Color", 0.95f, false}};
  for (const Case& c : cases) {
    QTV_MaterialChannel* channel = materials_[0]->FindChannelByName(c.channel);
    channel->Strength = c.strength;
    // A map has to be bound first, since clearing a channel that shows none is refused.
    ASSERT_TRUE(Run(materials_[0], c.channel, Id(source_)));
    const size_t before = script_.Boxes().size();
    script_.QueueBoxAnswers({QTV_Box::Yes});
    ASSERT_TRUE(Run(materials_[0], c.channel, 0));
    // The difference counts only boxes shown by the clearing, so one raised by the binding step
    // could not be mistaken for it.
    EXPECT_EQ(script_.Boxes().size() - before, c.asked ? 1u : 0u) << c.channel << " " << c.strength;
    // Answering Yes sets the strength to 0. Where nothing was asked, it keeps the value set above.
    EXPECT_EQ(channel->Strength, c.asked ? 0.0f : c.strength);
  }
}

}  // namespace
