// The morph manager on a scene of quads: the union rebuild across meshes, a
// new morph and its first stroke, activation marks, bake, duplicate, spawn
// and delete with their questions and messages, and the union tree written
// and read back. The undo manager is a recording one.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "managers/QTV_UndoManagerInterface.h"
#include "morphs/QTV_MorphManager.h"
#include "texts/QTV_UITextTable.h"
#include "model/objects/object_fixture.h"

namespace {

// The undo manager's calls: "clear undo", "clear redo", "strength <message>",
// "morph <object> <morph> <message>".
std::vector<std::string>& UndoCalls() {
  // A function-local static is built on first use and shared by the recorder and the tests. It
  // lives on between tests, which is why SetUp empties it.
  static std::vector<std::string> calls;
  return calls;
}

// Performs no undo work; each call just becomes a line of text that a test can compare.
class RecordingUndo : public QTV_UndoManagerInterface {
 public:
  void ClearUndoList() override { UndoCalls().push_back("clear undo"); }
  void ClearRedoList() override { UndoCalls().push_back("clear redo"); }
  void AddMorphStrengthUndo(const char* message) override {
    UndoCalls().push_back(std::string("strength ") + message);
  }
  void AddMorphUndo(QTV_Object* object, QTV_Morph* morph, const char* message) override {
    UndoCalls().push_back("morph " + object->GetName() + " " + morph->GetName() + " " + message);
  }
};

class MorphManagerTest : public ObjectSceneTest {
 protected:
  void SetUp() override {
    UndoCalls().clear();
    // Both factories are in place before the base SetUp runs, and the morph manager is fetched
    // after it. The lambda stores the new undo manager in the registry's own field as well as
    // returning it.
    QTV_Managers::SetFactory(QTV_Managers::eUndo,
                             [](QTV_Managers& r) -> QTV_Manager* { return r.undoManager = new RecordingUndo; });
    QTV_RegisterMorphManager();
    ObjectSceneTest::SetUp();
    morphs_ = QTV_GetMorphManager();
    ASSERT_NE(morphs_, nullptr);
  }
  void TearDown() override {
    ObjectSceneTest::TearDown();
    // The factories are static state, so they are reset once the base class has torn the scene
    // down; otherwise a later test in the same program would find this recorder.
    QTV_Managers::SetFactory(QTV_Managers::eMorph, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eUndo, nullptr);
  }

  static QTV_MeshMorphContainer& Morphs(QTV_Object* o) { return o->GetMesh()->GetMorphContainer(); }
  // A morph named `name` on the object's mesh with delta (x, y, z) on every vertex.
  static QTV_Morph* AddMorph(QTV_Object* o, const char* name, float x, float y, float z, float strength = 1.0f) {
    QTV_MeshMorphContainer& c = Morphs(o);
    QTV_Morph* m = c.CreateMorph(c.GetMorphGroup());
    // The deltas are written between BeginUsingMorph and EndUsingMorph, which mark the morph as in
    // use while pointers into its deltas are held.
    c.BeginUsingMorph(m);
    // SetName takes a format string, so the name is passed as an argument and a percent sign in it
    // stays plain text.
    m->SetName("%s", name);
    m->Strength = strength;
    for (int i = 0; i < m->GetVertexCount(); ++i) {
      m->GetVertex(i)[0] = x;
      m->GetVertex(i)[1] = y;
      m->GetVertex(i)[2] = z;
    }
    c.EndUsingMorph(m);
    return m;
  }
  // Gives null when no union bears the name, which the delete test relies on.
  QTV_MorphUnion* UnionNamed(const char* name) {
    return QTV_MorphUnionGroup::FindMorphUnionByName(morphs_->GetUnionTree(), name);
  }
  void HighlightOnly(std::initializer_list<QTV_BaseClassA*> items) {
    // The old highlights go first, so an empty list leaves nothing highlighted; the spawn test
    // uses that to provoke its warning.
    morphs_->GetUnionTree()->ClearHighlight();
    for (QTV_BaseClassA* item : items) item->SetHighlighted(true);
  }

  QTV_MorphManager* morphs_ = nullptr;
};

TEST_F(MorphManagerTest, RebuildTiesEquallyNamedMorphsOfTwoMeshes) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad(1));
  // The two Smile morphs differ in strength, 0.75 here and the default 1.0 on the other mesh, to
  // show that the union takes the value of its first member.
  QTV_Morph* sa = AddMorph(a, "Smile", 1, 0, 0, 0.75f);
  QTV_Morph* sb = AddMorph(b, "Smile", 0, 1, 0);
  // The colon separates folders in a path, so the rebuild replaces it in the morph's own name as
  // well as in the union's.
  QTV_Morph* grin = AddMorph(b, "a:b", 0, 0, 1);
  // This text holds the folder path, and the rebuild files the union accordingly.
  sa->SetOwnedText("Morph Targets:Face:");
  morphs_->RebuildMorphUnions();
  QTV_MorphUnion* smile = UnionNamed("Smile");
  ASSERT_NE(smile, nullptr);
  EXPECT_EQ(smile->members, (QTV_List<uint32_t>{sa->GetID(), sb->GetID()}));
  EXPECT_EQ(smile->Strength, 0.75f);
  // The first part of a path stands for the root whatever it says, and folder names ignore case,
  // so "x:face:" finds the folder Face. Passing false looks it up without creating it.
  auto* face = QTV_MorphUnionGroup::FindOrCreateFolder(morphs_->GetUnionTree(), "x:face:", false);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetMembers().size(), 1u);
  EXPECT_EQ(grin->GetName(), "a_b");
  ASSERT_NE(UnionNamed("a_b"), nullptr);
  // The test adds no morph of this name; each of the two meshes already has one, hence two
  // members.
  EXPECT_EQ(UnionNamed("Default Morph")->members.size(), 2u);

  // A renamed member leaves its union for a new one; a second rebuild changes nothing.
  sb->SetName("%s", "Grin");
  morphs_->RebuildMorphUnions();
  EXPECT_EQ(smile->members, (QTV_List<uint32_t>{sa->GetID()}));
  ASSERT_NE(UnionNamed("Grin"), nullptr);
  auto unionCount = [&] {
    // The collected list belongs to the caller, so the unique_ptr frees it after counting.
    std::unique_ptr<QTV_List<QTV_BaseClass*>> nodes(
        QTV_TreeGroup::CollectNodes(morphs_->GetUnionTree(), false, true, false));
    return nodes->size();
  };
  const size_t unions = unionCount();
  morphs_->RebuildMorphUnions();
  EXPECT_EQ(unionCount(), unions);
}

TEST_F(MorphManagerTest, NewMorphBecomesCurrentAndTheFirstStrokeCreatesItsMember) {
  // With no object in the scene the call warns and leaves the union tree empty.
  morphs_->CreateNewMorph(nullptr);
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There are no applicable objects to perform this action on."}));
  EXPECT_TRUE(morphs_->GetUnionTree()->GetMembers().empty());

  QTV_Object* a = AddObject("A", Quad());
  morphs_->CreateNewMorph(nullptr);
  morphs_->CreateNewMorph(nullptr);
  // The second request finds "New Morph" taken and numbers its own name.
  EXPECT_EQ(log_.messages,
            (std::vector<std::string>{"Created the morph \"New Morph\"", "Created the morph \"New Morph (1)\""}));
  QTV_MorphUnion* second = UnionNamed("New Morph (1)");
  ASSERT_NE(second, nullptr);
  // The manager remembers the current union by ID while the union carries its own Current mark;
  // the two have to move together, and the earlier union has to lose its mark.
  EXPECT_EQ(morphs_->GetCurrentMorphUnionID(), second->GetID());
  EXPECT_TRUE(second->Current);
  EXPECT_FALSE(UnionNamed("New Morph")->Current);
  EXPECT_TRUE(second->IsHighlighted());
  EXPECT_FALSE(morphs_->GetUnionTree()->IsCollapsed());

  // CreateNewMorph made a union; the mesh gets its morph here, named after the current union and
  // entered as its member.
  morphs_->SelectCurrentMorphOnMesh(a->GetMesh());
  QTV_Morph* member = Morphs(a).GetCurrentMorph();
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->GetName(), "New Morph (1)");
  EXPECT_EQ(second->members, (QTV_List<uint32_t>{member->GetID()}));
  EXPECT_TRUE(member->Current);

  // Activating the union again keeps its member's Current mark, so the
  // member stays in use (and in memory) under the next stroke.
  morphs_->ActivateMorphUnion(second);
  EXPECT_TRUE(member->Current);
  EXPECT_TRUE(Morphs(a).IsMorphInUse(member));

  // A read-only member refuses activation; null clears every mark.
  QTV_MorphUnion* first = UnionNamed("New Morph");
  QTV_Morph* locked = AddMorph(a, "New Morph", 0, 0, 0);
  first->AddMember(locked);
  locked->ReadOnly = true;
  morphs_->ActivateMorphUnion(first);
  // The refusal leaves the previously current union in place instead of ending with none.
  EXPECT_EQ(morphs_->GetCurrentMorphUnionID(), second->GetID());
  morphs_->ActivateMorphUnion(nullptr);
  // ID 0 stands for no current union.
  EXPECT_EQ(morphs_->GetCurrentMorphUnionID(), 0u);
  EXPECT_FALSE(member->Current);
  // Clearing the marks does not touch the container's own choice: it still names the same morph as
  // current although that morph's Current mark is gone.
  EXPECT_EQ(Morphs(a).GetCurrentMorph(), member);
}

TEST_F(MorphManagerTest, PrepareActivatesTheRootsFirstUnion) {
  AddObject("A", Quad());
  auto* smile = new QTV_MorphUnion();
  smile->SetName("%s", "Smile");
  morphs_->GetUnionTree()->AddMember(smile);
  // No union has been made current yet, so the first one in the root is activated and the user is
  // told which morph is about to be deformed.
  morphs_->PrepareMorphForDeforming();
  EXPECT_EQ(morphs_->GetCurrentMorphUnionID(), smile->GetID());
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Deforming the morph 'Smile'"}));
}

TEST_F(MorphManagerTest, BakeAddsHalfTheDeltasAndClearsOrZeroes) {
  // Runs once for each answer to the second question. The objects are removed at the start of a
  // pass, so the second bake begins with fresh base positions and morphs.
  for (bool clear : {true, false}) {
    manager_->RemoveAllObjects();
    QTV_Object* a = AddObject("A", Quad());
    QTV_Object* b = AddObject("B", Quad());
    QTV_Object* c = AddObject("C", Quad());
    QTV_Morph* ma = AddMorph(a, "Smile", 2, 0, 0, 0.5f);
    QTV_Morph* mb = AddMorph(b, "Smile", 0, 4, 0, 0.5f);
    morphs_->RebuildMorphUnions();
    QTV_MorphUnion* smile = UnionNamed("Smile");
    HighlightOnly({smile});
    // Building the scene may have logged already; emptying both lists here leaves just what the
    // bake itself produces.
    log_.messages.clear();
    UndoCalls().clear();
    QTV_OSScript script;
    // The first answer confirms the bake. The second chooses between clearing the deltas (Yes) and
    // setting the strengths to 0 (No).
    script.QueueBoxAnswers({QTV_Box::Yes, clear ? QTV_Box::Yes : QTV_Box::No});
    morphs_->BakeMorphs();
    // The lists are emptied and nothing of the bake is recorded.
    EXPECT_EQ(UndoCalls(), (std::vector<std::string>{"clear undo", "clear redo"})) << clear;
    ASSERT_EQ(script.Boxes().size(), 2u);
    EXPECT_EQ(script.Boxes()[0].text, QTV_UITextTable::GetText(950));
    const float* pa = static_cast<QTV_MeshRoot*>(a->GetMesh())->GetBasePositions()[1];
    const float* pb = static_cast<QTV_MeshRoot*>(b->GetMesh())->GetBasePositions()[1];
    EXPECT_EQ(pa[0], 2.0f);  // 1 + 0.5 * 2
    EXPECT_EQ(pb[1], 2.0f);  // 0 + 0.5 * 4
    if (clear) {
      // Either way the baked shape must not be added a second time. Here the strength stays 0.5
      // but the delta is 0, so the product is 0; in the other branch the delta stays 2 and the
      // strength becomes 0.
      EXPECT_EQ(ma->GetVertex(1)[0], 0.0f);
      EXPECT_EQ(ma->Strength, 0.5f);
      EXPECT_EQ(log_.messages.back(),
                "The selected morphs were transfered to the base vertices, and they have been cleared.");
    } else {
      EXPECT_EQ(ma->GetVertex(1)[0], 2.0f);
      EXPECT_EQ(mb->Strength, 0.0f);
      EXPECT_EQ(smile->Strength, 0.0f);
      EXPECT_EQ(log_.messages.back(),
                "The highlighted morphs were transfered to the base vertices and their strengths were set to 0 "
                "percent.");
    }
    EXPECT_TRUE(a->GetCustomPropertyBool("BAKE_MORPHS_MESH_UNDO"));
    EXPECT_TRUE(b->GetCustomPropertyBool("BAKE_MORPHS_MESH_UNDO"));
    // C has no Smile morph, so the bake leaves it unmarked; the property singles out the objects
    // whose base vertices were changed.
    EXPECT_FALSE(c->GetCustomPropertyBool("BAKE_MORPHS_MESH_UNDO"));
  }
}

TEST_F(MorphManagerTest, DuplicateCopiesEveryMemberAtStrengthZero) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad());
  AddMorph(a, "Smile", 1, 2, 3);
  AddMorph(b, "Smile", 4, 5, 6);
  morphs_->RebuildMorphUnions();
  HighlightOnly({UnionNamed("Smile")});
  morphs_->DuplicateHighlighted();
  EXPECT_EQ(log_.messages.back(), "Duplicated the morph target 'Smile'");
  QTV_MorphUnion* copy = UnionNamed("Smile Copy");
  ASSERT_NE(copy, nullptr);
  // The highlight moves from the source to the copy, so a following command acts on the new morph.
  EXPECT_TRUE(copy->IsHighlighted());
  EXPECT_FALSE(UnionNamed("Smile")->IsHighlighted());
  ASSERT_EQ(copy->members.size(), 2u);
  QTV_Morph* first = QTV_Union<QTV_Morph>::Resolve(copy->members[0]);
  EXPECT_EQ(first->GetName(), "Smile Copy");
  // The source has strength 1, yet the copy starts at 0 and therefore does not alter the visible
  // shape.
  EXPECT_EQ(first->Strength, 0.0f);
  // The first member comes from object A, whose deltas are (1, 2, 3), so z is 3.
  EXPECT_EQ(first->GetVertex(3)[2], 3.0f);

  // Duplicating Smile again meets the existing "Smile Copy", so a numbered name is needed. With
  // two items highlighted the message gives a count instead of a name.
  HighlightOnly({UnionNamed("Smile"), copy});
  morphs_->DuplicateHighlighted();
  EXPECT_EQ(log_.messages.back(), "Duplicated 2 morphs");
  EXPECT_NE(UnionNamed("Smile Copy (1)"), nullptr);
}

TEST_F(MorphManagerTest, SpawnSumsTheWeightedMembers) {
  QTV_Object* a = AddObject("A", Quad());
  AddObject("B", Quad());
  // Both morphs sit on object A, despite the second one's name. Weighted, they give 0.5 * 2 = 1 in
  // x and 1.0 * 1 = 1 in y, so the spawned delta is (1, 1, 0).
  AddMorph(a, "A", 2, 0, 0, 0.5f);
  AddMorph(a, "B", 0, 1, 0, 1.0f);
  morphs_->RebuildMorphUnions();
  HighlightOnly({});
  morphs_->SpawnMorph();
  EXPECT_EQ(log_.warnings.back(), "Please highlight at least one morph target in the Manager.");

  HighlightOnly({UnionNamed("A"), UnionNamed("B")});
  morphs_->SpawnMorph();
  QTV_MorphUnion* spawned = UnionNamed("Spawned Morph");
  ASSERT_NE(spawned, nullptr);
  // The members summed into it keep acting on the mesh, so a spawned morph with a strength above 0
  // would apply their shape twice.
  EXPECT_EQ(spawned->Strength, 0.0f);
  ASSERT_EQ(spawned->members.size(), 1u);  // B's mesh holds no member
  QTV_Morph* m = QTV_Union<QTV_Morph>::Resolve(spawned->members[0]);
  EXPECT_EQ(m->GetVertex(2)[0], 1.0f);
  EXPECT_EQ(m->GetVertex(2)[1], 1.0f);
  EXPECT_EQ(log_.messages.back(), "Spawned the morph");
  EXPECT_TRUE(spawned->IsHighlighted());
  EXPECT_FALSE(UnionNamed("A")->IsHighlighted());

  HighlightOnly({UnionNamed("A")});
  morphs_->SpawnMorph();
  EXPECT_NE(UnionNamed("Spawned Morph (1)"), nullptr);
}

TEST_F(MorphManagerTest, DeleteAsksAndRemovesTheMorphsOnEveryMesh) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad());
  QTV_Morph* ma = AddMorph(a, "Smile", 1, 0, 0);
  AddMorph(b, "Smile", 1, 0, 0);
  AddMorph(a, "Grin", 1, 0, 0);
  morphs_->RebuildMorphUnions();
  EXPECT_FALSE(morphs_->DeleteHighlighted(true));  // nothing highlighted
  HighlightOnly({UnionNamed("Smile")});
  {
    // This script ends with its block, so the refusal's question and answer do not mix with those
    // of the script below, whose first box is again number 0.
    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::No});
    EXPECT_FALSE(morphs_->DeleteHighlighted(true));
    EXPECT_EQ(script.Boxes().at(0).text,
              "Are you sure that you would like to delete this item?\n\n(Please note that this cannot be undone)");
  }
  // The ID is taken while the morph still exists. Afterwards the pointer may dangle, and resolving
  // the ID to null is how its removal can be checked.
  const uint32_t id = ma->GetID();
  // The Smile union is used again here, so the No answer above must have left it standing. Two
  // highlighted items also change the wording of the question.
  HighlightOnly({UnionNamed("Smile"), UnionNamed("Grin")});
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(morphs_->DeleteHighlighted(true));
  EXPECT_EQ(script.Boxes().at(0).text, "Are you sure you want to delete the 2 selected items?");
  EXPECT_EQ(UnionNamed("Smile"), nullptr);
  EXPECT_EQ(QTV_Union<QTV_Morph>::Resolve(id), nullptr);
  EXPECT_EQ(Morphs(a).GetMorphQueue().size(), 1u);  // Default Morph
  EXPECT_EQ(Morphs(b).GetMorphQueue().size(), 1u);
}

TEST_F(MorphManagerTest, RefilingFollowsTheUnionFolders) {
  QTV_Object* a = AddObject("A", Quad());
  AddMorph(a, "Smile", 1, 0, 0);
  auto* face = QTV_MorphUnionGroup::FindOrCreateFolder(morphs_->GetUnionTree(), "Morphs:Face:", true);
  // The union is placed by hand without a rebuild, so it has no members; refiling has to match it
  // to the mesh's morph by name.
  auto* smile = new QTV_MorphUnion();
  smile->SetName("%s", "Smile");
  face->AddMember(smile);
  QTV_MorphTreeGroup::FindOrCreateFolder(Morphs(a).GetMorphGroup(), "M:Old:", true);
  morphs_->RefileMeshMorphTrees();
  QTV_MorphTreeGroup* root = Morphs(a).GetMorphGroup();
  // The Old folder has no counterpart in the union tree, so refiling removes it from the mesh's
  // tree.
  EXPECT_EQ(QTV_MorphTreeGroup::FindOrCreateFolder(root, "M:Old:", false), nullptr);
  auto* meshFace = QTV_MorphTreeGroup::FindOrCreateFolder(root, "M:Face:", false);
  ASSERT_NE(meshFace, nullptr);
  ASSERT_EQ(meshFace->GetMembers().size(), 1u);
  EXPECT_EQ(meshFace->GetMembers()[0]->GetName(), "Smile");
  // Smile has moved into Face. The default morph has no union here and stays at the root.
  ASSERT_EQ(root->GetMembers().size(), 1u);  // Default Morph
}

TEST_F(MorphManagerTest, UnionTreeRoundTrip) {
  QTV_MorphUnionGroup* tree = morphs_->GetUnionTree();
  auto* eyes = QTV_MorphUnionGroup::FindOrCreateFolder(tree, "Morphs:Face:Eyes:", true);
  const char* names[] = {"Smile", "smile", "Blink"};
  // The strengths -1 and 2 lie outside the default limits of 0 and 1; the checks at the end show
  // that they are read back without being clamped.
  const float strengths[] = {0.5f, -1.0f, 2.0f};
  for (int k = 0; k < 3; ++k) {
    auto* u = new QTV_MorphUnion();
    u->SetName("%s", names[k]);
    u->Strength = strengths[k];
    (k == 2 ? static_cast<QTV_TreeGroup*>(eyes) : tree)->AddMember(u);
  }
  dynamic_cast<QTV_MorphUnion*>(tree->GetMembers()[0])->Current = true;
  const std::string text = Written([&](FILE* f) { tree->SaveToStream_Text(f, true); });
  // The current union carries "Current" twice: with the common keys and at the end.
  EXPECT_NE(text.find("\t\tStrength\t0.50000000\n\t\tMinStrength\t0.00000000\n\t\tMaxStrength\t1.00000000\n"
                      "\t\tCurrent\t1\n"),
            std::string::npos)
      << text;
  // The first and the last occurrence lie at different places, which proves that the line is there
  // at least twice.
  EXPECT_NE(text.find("\t\tCurrent\t1\n"), text.rfind("\t\tCurrent\t1\n"));

  QTV_MorphUnionGroup back;
  back.blockKeyword = "morphs";
  FILE* file = Readable(text);
  char line[1000];
  // Takes the block's keyword line first, because LoadFromStream_Text starts reading behind it.
  QTV_ReadTextBlockLine(file, line);
  back.LoadFromStream_Text(file, false);
  fclose(file);
  // "smile" and "Smile" stay two unions.
  ASSERT_EQ(back.GetMembers().size(), 2u);
  EXPECT_EQ(back.GetMembers()[0]->GetName(), "Smile");
  EXPECT_EQ(back.GetMembers()[1]->GetName(), "smile");
  EXPECT_EQ(dynamic_cast<QTV_MorphUnion*>(back.GetMembers()[1])->Strength, -1.0f);
  // Passing false matters here: creating the path would hide a folder lost in the round trip
  // behind a new, empty one.
  auto* backEyes = QTV_MorphUnionGroup::FindOrCreateFolder(&back, "Morphs:Face:Eyes:", false);
  ASSERT_NE(backEyes, nullptr);
  ASSERT_EQ(backEyes->GetMembers().size(), 1u);
  auto* blink = dynamic_cast<QTV_MorphUnion*>(backEyes->GetMembers()[0]);
  ASSERT_NE(blink, nullptr);
  EXPECT_EQ(blink->GetName(), "Blink");
  EXPECT_EQ(blink->Strength, 2.0f);
}

}  // namespace
