// Morph unions: the rebuild that ties equally named morphs of two meshes into
// one union, strengths pushed into the members, renaming and read-only
// through the members, the union's "morph" block written and read back, and
// names that differ only in case kept apart.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/String_Functions.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "model/objects/object_fixture.h"

namespace {

class MorphUnionTest : public ObjectSceneTest {
 protected:
  void SetUp() override {
    QTV_RegisterMorphManager();
    ObjectSceneTest::SetUp();
    morphs_ = QTV_GetMorphManager();
    ASSERT_NE(morphs_, nullptr);
  }
  void TearDown() override {
    ObjectSceneTest::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eMorph, nullptr);
  }

  static QTV_MeshMorphContainer& Morphs(QTV_Object* o) { return o->GetMesh()->GetMorphContainer(); }
  // A morph on the object's mesh with delta (0, 0, z) on every vertex.
  static QTV_Morph* AddMorph(QTV_Object* o, const char* name, float z, float strength, float minimum = 0.0f,
                             float maximum = 1.0f) {
    QTV_MeshMorphContainer& c = Morphs(o);
    QTV_Morph* m = c.CreateMorph(c.GetMorphGroup());
    c.BeginUsingMorph(m);
    m->SetName("%s", name);
    m->Strength = strength;
    m->MinStrength = minimum;
    m->MaxStrength = maximum;
    for (int i = 0; i < m->GetVertexCount(); ++i) m->GetVertex(i)[2] = z;
    c.EndUsingMorph(m);
    return m;
  }
  // Every union of the manager's tree whose name equals `name` exactly.
  std::vector<QTV_MorphUnion*> UnionsNamed(const char* name) {
    QTV_List<QTV_MorphUnion*> all;
    QTV_CollectMorphUnions(morphs_->GetUnionTree(), false, all);
    std::vector<QTV_MorphUnion*> out;
    for (QTV_MorphUnion* u : all)
      if (std::strcmp(u->GetName().c_str(), name) == 0) out.push_back(u);
    return out;
  }
  size_t UnionCount() {
    QTV_List<QTV_MorphUnion*> all;
    QTV_CollectMorphUnions(morphs_->GetUnionTree(), false, all);
    return all.size();
  }
  // A union's block read back into a fresh union (its keyword line skipped).
  static void ReadBack(QTV_MorphUnion& into, const std::string& text) {
    FILE* file = Readable(text);
    char line[1000];
    QTV_ReadTextBlockLine(file, line);
    into.LoadFromStream_Text(file, false);
    fclose(file);
  }
  static std::string WithoutIDs(std::string text) {
    for (size_t at; (at = text.find("\tID\t")) != std::string::npos;) text.erase(at, text.find('\n', at) - at);
    return text;
  }

  QTV_MorphManager* morphs_ = nullptr;
};

TEST_F(MorphUnionTest, RebuildTiesTwoMeshesIntoOneUnionAndPushesItsStrengths) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad(2));
  QTV_Morph* browA = AddMorph(a, "Brow", 1.0f, 0.25f, -1.0f, 2.0f);
  QTV_Morph* browB = AddMorph(b, "Brow", 3.0f, 1.0f);
  morphs_->RebuildMorphUnions();

  const std::vector<QTV_MorphUnion*> brows = UnionsNamed("Brow");
  ASSERT_EQ(brows.size(), 1u);
  QTV_MorphUnion* brow = brows[0];
  EXPECT_EQ(brow->members, (QTV_List<uint32_t>{browA->GetID(), browB->GetID()}));
  // The union takes the strengths of its first morph (the lower id) and
  // pushes nothing into the others on its own.
  EXPECT_EQ(brow->Strength, 0.25f);
  EXPECT_EQ(brow->MinStrength, -1.0f);
  EXPECT_EQ(brow->MaxStrength, 2.0f);
  EXPECT_EQ(browB->Strength, 1.0f);
  EXPECT_FALSE(brow->Current);
  // The two default morphs become one union as well.
  ASSERT_EQ(UnionsNamed("Default Morph").size(), 1u);
  EXPECT_EQ(UnionsNamed("Default Morph")[0]->members.size(), 2u);

  // Strengths go to every member; deltas and paging stay as they were.
  const bool pagedA = browA->IsPagedOut(), pagedB = browB->IsPagedOut();
  brow->Strength = 0.5f;
  brow->MinStrength = -1.0f;
  brow->MaxStrength = 2.0f;
  brow->ApplyStrengthToMorphs();
  for (QTV_Morph* m : {browA, browB}) {
    EXPECT_EQ(m->Strength, 0.5f);
    EXPECT_EQ(m->MinStrength, -1.0f);
    EXPECT_EQ(m->MaxStrength, 2.0f);
  }
  EXPECT_EQ(browA->IsPagedOut(), pagedA);
  EXPECT_EQ(browB->IsPagedOut(), pagedB);
  EXPECT_EQ(browA->GetVertex(3)[2], 1.0f);
  EXPECT_EQ(browB->GetVertex(3)[2], 3.0f);

  // A second rebuild adds nothing and keeps the union's own strengths.
  const size_t unions = UnionCount();
  morphs_->RebuildMorphUnions();
  EXPECT_EQ(UnionCount(), unions);
  EXPECT_EQ(brow->members, (QTV_List<uint32_t>{browA->GetID(), browB->GetID()}));
  EXPECT_EQ(brow->Strength, 0.5f);

  // A third mesh with the name joins the existing union.
  QTV_Object* c = AddObject("C", Quad(4));
  QTV_Morph* browC = AddMorph(c, "Brow", 5.0f, 0.0f);
  morphs_->RebuildMorphUnions();
  EXPECT_EQ(brow->members, (QTV_List<uint32_t>{browA->GetID(), browB->GetID(), browC->GetID()}));
  brow->ApplyStrengthToMorphs();
  EXPECT_EQ(browC->Strength, 0.5f);
}

TEST_F(MorphUnionTest, NamesDifferingOnlyInCaseStayDistinct) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad(1));
  QTV_Morph* upper = AddMorph(a, "Smile", 1.0f, 0.75f);
  QTV_Morph* lower = AddMorph(b, "smile", 2.0f, 0.25f);
  morphs_->RebuildMorphUnions();

  const std::vector<QTV_MorphUnion*> uppers = UnionsNamed("Smile");
  const std::vector<QTV_MorphUnion*> lowers = UnionsNamed("smile");
  ASSERT_EQ(uppers.size(), 1u);
  ASSERT_EQ(lowers.size(), 1u);
  EXPECT_NE(uppers[0], lowers[0]);
  EXPECT_EQ(uppers[0]->members, (QTV_List<uint32_t>{upper->GetID()}));
  EXPECT_EQ(lowers[0]->members, (QTV_List<uint32_t>{lower->GetID()}));
  EXPECT_EQ(uppers[0]->Strength, 0.75f);
  EXPECT_EQ(lowers[0]->Strength, 0.25f);
  // The morphs keep their own spelling.
  EXPECT_EQ(upper->GetName(), "Smile");
  EXPECT_EQ(lower->GetName(), "smile");

  // Pushing one union's strength leaves the other's member alone.
  uppers[0]->Strength = 0.1f;
  uppers[0]->ApplyStrengthToMorphs();
  EXPECT_EQ(upper->Strength, 0.1f);
  EXPECT_EQ(lower->Strength, 0.25f);

  // A rebuild again keeps them apart.
  const size_t unions = UnionCount();
  morphs_->RebuildMorphUnions();
  EXPECT_EQ(UnionCount(), unions);
  EXPECT_EQ(UnionsNamed("Smile")[0]->members, (QTV_List<uint32_t>{upper->GetID()}));
  EXPECT_EQ(UnionsNamed("smile")[0]->members, (QTV_List<uint32_t>{lower->GetID()}));
}

// Namesakes spread over five meshes, created out of mesh order: a union
// already in the tree keeps its place, its own strength and its member order
// (a renamed member pruned); new unions follow in the order of their first
// morph's id, each with its members in id order and its first morph's
// strengths. A rebuild again changes nothing; later morphs are appended.
TEST_F(MorphUnionTest, RebuildGroupsNamesakesOfManyMeshesInIdOrder) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad(1));
  QTV_Object* c = AddObject("C", Quad(2));
  QTV_Object* d = AddObject("D", Quad(3));
  QTV_Object* e = AddObject("E", Quad(4));
  QTV_Morph* browC = AddMorph(c, "Brow", 1.0f, 0.1f);
  QTV_Morph* browA = AddMorph(a, "Brow", 1.0f, 0.2f);
  QTV_Morph* smileE = AddMorph(e, "Smile", 1.0f, 0.3f);
  QTV_Morph* lowerB = AddMorph(b, "brow", 1.0f, 0.4f);
  QTV_Morph* grinD = AddMorph(d, "Smile", 1.0f, 0.5f, -0.5f);
  QTV_Morph* browD = AddMorph(d, "Brow", 1.0f, 0.6f);
  QTV_Morph* smileA = AddMorph(a, "Smile", 1.0f, 0.7f);
  QTV_Morph* jawB = AddMorph(b, "Jaw", 1.0f, 0.8f);
  QTV_Morph* grinE = AddMorph(e, "Grin", 1.0f, 0.9f);
  auto* smile = new QTV_MorphUnion();
  smile->SetName("%s", "Smile");
  smile->Strength = 0.05f;
  smile->AddMember(grinD);
  smile->AddMember(smileE);
  morphs_->GetUnionTree()->AddMember(smile);
  grinD->SetName("%s", "Grin");  // leaves "Smile" for a union of its own

  auto defaultOf = [](QTV_Object* o) -> QTV_Morph* {
    for (auto queue = Morphs(o).GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* m = queue;
      if (m->GetName() == "Default Morph") return m;
    }
    return nullptr;
  };
  std::vector<uint32_t> defaults;
  for (QTV_Object* o : {a, b, c, d, e}) {
    ASSERT_NE(defaultOf(o), nullptr);
    defaults.push_back(defaultOf(o)->GetID());
  }
  QTV_Morph* defaultA = defaultOf(a);
  std::sort(defaults.begin(), defaults.end());

  struct Expected {
    const char* name;
    std::vector<uint32_t> members;
    float strength, minimum;
  };
  std::vector<Expected> expected = {
      {"Smile", {smileE->GetID(), smileA->GetID()}, 0.05f, 0.0f},
      {"Default Morph", defaults, defaultA->Strength, defaultA->MinStrength},
      {"Brow", {browC->GetID(), browA->GetID(), browD->GetID()}, 0.1f, 0.0f},
      {"brow", {lowerB->GetID()}, 0.4f, 0.0f},
      {"Grin", {grinD->GetID(), grinE->GetID()}, 0.5f, -0.5f},
      {"Jaw", {jawB->GetID()}, 0.8f, 0.0f},
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    QTV_List<QTV_MorphUnion*> unions;
    QTV_CollectMorphUnions(morphs_->GetUnionTree(), false, unions);
    ASSERT_EQ(unions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Expected& x = expected[i];
      EXPECT_EQ(unions[i]->GetName(), x.name) << i;
      EXPECT_EQ(std::vector<uint32_t>(unions[i]->members.begin(), unions[i]->members.end()), x.members) << x.name;
      EXPECT_EQ(unions[i]->Strength, x.strength) << x.name;
      EXPECT_EQ(unions[i]->MinStrength, x.minimum) << x.name;
    }
  };
  morphs_->RebuildMorphUnions();
  check("first rebuild");
  morphs_->RebuildMorphUnions();
  check("second rebuild");

  QTV_Object* f = AddObject("F", Quad(5));
  QTV_Morph* browF = AddMorph(f, "Brow", 1.0f, 0.0f);
  QTV_Morph* lowerF = AddMorph(f, "brow", 1.0f, 0.0f);
  ASSERT_NE(defaultOf(f), nullptr);
  expected[1].members.push_back(defaultOf(f)->GetID());
  expected[2].members.push_back(browF->GetID());
  expected[3].members.push_back(lowerF->GetID());
  morphs_->RebuildMorphUnions();
  check("a sixth mesh");
}

// The rebuild passes over its work when nothing it reads changed: after a
// change of each kind every mesh morph is in the union of its exact name and
// every union lists only live morphs of its name.
TEST_F(MorphUnionTest, EveryKindOfChangeShowsAfterTheNextRebuild) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad(1));
  QTV_Morph* brow = AddMorph(a, "Brow", 1.0f, 0.5f);
  AddMorph(b, "Brow", 1.0f, 0.5f);
  QTV_Object* c = nullptr;
  QTV_Morph* jaw = nullptr;
  auto unionOf = [&](const char* name) -> QTV_MorphUnion* {
    const std::vector<QTV_MorphUnion*> found = UnionsNamed(name);
    return found.empty() ? nullptr : found.front();
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const std::vector<Change> changes = {
      {"a morph added", [&] { jaw = AddMorph(b, "Jaw", 1.0f, 0.5f); }},
      {"a mesh added with a namesake", [&] {
         c = AddObject("C", Quad(2));
         AddMorph(c, "Jaw", 1.0f, 0.5f);
       }},
      {"a morph renamed", [&] { brow->SetName("%s", "Smile"); }},
      {"a morph renamed in letter case only", [&] { brow->SetName("%s", "smile"); }},
      {"a morph deleted", [&] { QTV_TreeGroup::RemoveAndDeleteMember(Morphs(b).GetMorphGroup(), jaw); }},
      {"a member taken out of its union", [&] { unionOf("Brow")->members.clear(); }},
      {"a union deleted", [&] {
         QTV_TreeGroup::RemoveAndDeleteMember(morphs_->GetUnionTree(), unionOf("Default Morph"));
       }},
      {"a union renamed", [&] { unionOf("Jaw")->QTV_BaseClassA::SetName("%s", "Chin"); }},
      {"another name's morph put into a union",
       [&] { unionOf("Brow")->members.push_back(unionOf("Default Morph")->members.front()); }},
      {"a mesh deleted", [&] { delete c; c = nullptr; }},
  };
  auto check = [&] {
    std::vector<QTV_Morph*> meshMorphs;
    for (QTV_Object* o : {a, b, c})
      if (o)
        for (auto queue = Morphs(o).GetMorphQueue(); !queue.empty(); queue.pop_front()) meshMorphs.push_back(queue);
    for (QTV_Morph* morph : meshMorphs) {
      const std::vector<QTV_MorphUnion*> unions = UnionsNamed(morph->GetName().c_str());
      ASSERT_FALSE(unions.empty()) << morph->GetName();
      const QTV_List<uint32_t>& members = unions.back()->members;
      EXPECT_NE(std::find(members.begin(), members.end(), morph->GetID()), members.end()) << morph->GetName();
    }
    QTV_List<QTV_MorphUnion*> all;
    QTV_CollectMorphUnions(morphs_->GetUnionTree(), false, all);
    for (QTV_MorphUnion* u : all)
      for (uint32_t id : u->members) {
        QTV_Morph* member = QTV_Union<QTV_Morph>::Resolve(id);
        ASSERT_NE(member, nullptr) << u->GetName() << " lists a dead id";
        EXPECT_TRUE(std::find(meshMorphs.begin(), meshMorphs.end(), member) != meshMorphs.end()) << u->GetName();
        EXPECT_EQ(StrCmpNoCase(member->GetName().c_str(), u->GetName().c_str()), 0) << u->GetName();
      }
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    morphs_->RebuildMorphUnions();
    morphs_->RebuildMorphUnions();  // settled: the next rebuild may pass over its work
    change.apply();
    morphs_->RebuildMorphUnions();
    check();
  }
  ASSERT_NE(unionOf("smile"), nullptr);
  EXPECT_EQ(unionOf("smile")->members, (QTV_List<uint32_t>{brow->GetID()}));
  ASSERT_NE(unionOf("Chin"), nullptr);
  EXPECT_TRUE(unionOf("Chin")->members.empty()) << "no morph is named Chin";
}

// The morphs of every mesh in id order; the highlighted ones; the highlighted
// ones with every morph whose name equals one of theirs, case ignored.
TEST_F(MorphUnionTest, CollectMorphsTakesNamesakesOfTheHighlightedIgnoringCase) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad(1));
  QTV_Object* c = AddObject("C", Quad(2));
  QTV_Morph* browB = AddMorph(b, "Brow", 1.0f, 0.0f);
  QTV_Morph* lowerA = AddMorph(a, "brow", 1.0f, 0.0f);
  AddMorph(c, "Smile", 1.0f, 0.0f);
  AddMorph(c, "Brows", 1.0f, 0.0f);  // a longer name is no namesake
  QTV_Morph* jawA = AddMorph(a, "Jaw", 1.0f, 0.0f);

  std::vector<uint32_t> all;
  for (QTV_Object* o : {a, b, c})
    for (auto queue = Morphs(o).GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* m = queue;
      m->SetHighlighted(false);
      all.push_back(m->GetID());
    }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 8u);
  lowerA->SetHighlighted(true);
  jawA->SetHighlighted(true);

  struct Case {
    bool onlyHighlighted, withNamesakes;
    std::vector<uint32_t> ids;
  };
  const Case cases[] = {
      {false, false, all},
      {false, true, all},
      {true, false, {lowerA->GetID(), jawA->GetID()}},
      {true, true, {browB->GetID(), lowerA->GetID(), jawA->GetID()}},
  };
  for (const Case& x : cases) {
    std::unique_ptr<QTV_List<QTV_Morph*>> list(morphs_->CollectMorphs(x.onlyHighlighted, x.withNamesakes));
    std::vector<uint32_t> ids;
    for (QTV_Morph* m : *list) ids.push_back(m->GetID());
    EXPECT_EQ(ids, x.ids) << x.onlyHighlighted << x.withNamesakes;
  }
}

// The name search ignores case; the reader matches names exactly, so a
// tree read back keeps unions whose names differ only in case apart.
TEST_F(MorphUnionTest, NameSearchIgnoresCaseAndTheReaderMatchesExactly) {
  QTV_MorphUnionGroup tree;
  tree.SetName("%s", "Morphs");
  auto* smile = new QTV_MorphUnion();
  smile->SetName("%s", "Smile");
  QTV_MorphUnionGroup* face = QTV_MorphUnionGroup::FindOrCreateFolder(&tree, "Morphs:Face:", true);
  ASSERT_NE(face, nullptr);
  face->AddMember(smile);
  struct Case {
    const char* name;
    QTV_MorphUnion* ignoringCase;
    QTV_MorphUnion* exactly;
  };
  const Case cases[] = {
      {"Smile", smile, smile},
      {"SMILE", smile, nullptr},
      {"smile", smile, nullptr},
      {"Smile ", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QTV_MorphUnionGroup::FindMorphUnionByName(&tree, c.name), c.ignoringCase) << c.name;
    EXPECT_EQ(QTV_MorphUnionGroup::FindMorphUnionByExactName(&tree, c.name), c.exactly) << c.name;
  }

  // A block named "smile" read into the tree is a union of its own; one
  // named "Smile" reads into the existing union.
  const std::string blocks = "\tmorph\tsmile\n\t{\n\t\tName\tsmile\n\t\tStrength\t0.25000000\n\t}\n"
                             "\tmorph\tSmile\n\t{\n\t\tName\tSmile\n\t\tStrength\t0.75000000\n\t}\n";
  FILE* file = Readable("group\tMorphs\n{\n" + blocks + "}\n");
  char line[1000];
  QTV_ReadTextBlockLine(file, line);
  tree.LoadFromStream_Text(file, false);
  fclose(file);
  QTV_MorphUnion* lower = QTV_MorphUnionGroup::FindMorphUnionByExactName(&tree, "smile");
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(lower, smile);
  EXPECT_EQ(lower->Strength, 0.25f);
  EXPECT_EQ(smile->Strength, 0.75f);
  EXPECT_EQ(QTV_MorphUnionGroup::FindMorphUnionByExactName(&tree, "Smile"), smile);
}

TEST_F(MorphUnionTest, RenamingAndReadOnlyGoThroughTheLiveMembers) {
  QTV_Object* a = AddObject("A", Quad());
  QTV_Object* b = AddObject("B", Quad(1));
  QTV_Morph* ma = AddMorph(a, "Wide", 0.0f, 1.0f);
  QTV_Morph* mb = AddMorph(b, "Wide", 0.0f, 1.0f);
  auto looseOwner = std::make_unique<QTV_Morph>(4, 0);
  QTV_Morph* loose = looseOwner.get();
  QTV_MorphUnion u;
  u.AddMember(ma);
  u.AddMember(mb);
  u.AddMember(loose);
  u.AddMember(ma);  // listed once
  ASSERT_EQ(u.members.size(), 3u);
  looseOwner.reset();  // its id is dead now and stays listed until a walk

  // Read-only: the template answers from the members; the morph union never is.
  EXPECT_FALSE(u.QTV_Union<QTV_Morph>::IsReadOnly());
  u.SetReadOnly(true);
  EXPECT_TRUE(ma->IsReadOnly());
  EXPECT_TRUE(mb->IsReadOnly());
  EXPECT_TRUE(u.QTV_Union<QTV_Morph>::IsReadOnly());
  EXPECT_FALSE(u.IsReadOnly());
  EXPECT_EQ(u.members.size(), 3u);
  u.SetReadOnly(false);
  EXPECT_FALSE(ma->IsReadOnly());

  u.SetName("%s", "Smile/Wide");
  EXPECT_EQ(u.GetName(), "Smile_Wide");
  EXPECT_EQ(ma->GetName(), "Smile_Wide");
  EXPECT_EQ(mb->GetName(), "Smile_Wide");
  EXPECT_EQ(u.members, (QTV_List<uint32_t>{ma->GetID(), mb->GetID()}));
}

TEST_F(MorphUnionTest, UnionBlockReadsBackToTheSameStrengthsAndMark) {
  struct Case {
    const char* name;
    float strength, minimum, maximum;
    bool current;
  };
  const Case cases[] = {
      {"Smile", 0.5f, -1.0f, 2.0f, true},
      {"Brow Up", 0.0f, 0.0f, 1.0f, false},
      {"Tiny", 1e-7f, -0.25f, 0.125f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_Object* a = AddObject("A", Quad());
    QTV_MorphUnion u;
    u.SetName("%s", c.name);
    u.Strength = c.strength;
    u.MinStrength = c.minimum;
    u.MaxStrength = c.maximum;
    u.Current = c.current;
    u.AddMember(Morphs(a).GetCurrentMorph());
    const std::string text = Written([&](FILE* f) { EXPECT_TRUE(u.SaveToStream_Text(f, true)); });
    EXPECT_EQ(text.rfind(std::string("morph\t") + c.name + "\n", 0), 0u) << text;
    // "Current" at the end always; a current union also among the common keys.
    size_t marks = 0;
    for (size_t at = 0; (at = text.find("\tCurrent\t", at)) != std::string::npos; ++at) ++marks;
    EXPECT_EQ(marks, c.current ? 2u : 1u) << text;
    EXPECT_NE(text.find(std::string("\tCurrent\t") + (c.current ? "1" : "0") + "\n"), std::string::npos);

    QTV_MorphUnion back;
    ReadBack(back, text);
    EXPECT_EQ(back.GetName(), c.name);
    EXPECT_EQ(back.Strength, c.strength);
    EXPECT_EQ(back.MinStrength, c.minimum);
    EXPECT_EQ(back.MaxStrength, c.maximum);
    EXPECT_EQ(back.Current, c.current);
    // Members are not saved: the rebuild matches them by name after loading.
    EXPECT_TRUE(back.members.empty());
    EXPECT_EQ(WithoutIDs(Written([&](FILE* f) { back.SaveToStream_Text(f, true); })), WithoutIDs(text));
    manager_->RemoveAllObjects();
  }
}

TEST_F(MorphUnionTest, ExcludedUnionWritesNothing) {
  QTV_MorphUnion u;
  u.SetName("%s", "Hidden");
  u.SetCustomPropertyBool("excludeFromSaving", true);
  bool written = true;
  const std::string text = Written([&](FILE* f) { written = u.SaveToStream_Text(f, true); });
  EXPECT_FALSE(written);
  EXPECT_TRUE(text.empty()) << text;
}

TEST_F(MorphUnionTest, ApplyStrengthDropsDeadMembersAndToleratesNone) {
  QTV_MorphUnion u;
  auto* gone = new QTV_Morph(2, 0);
  u.AddMember(gone);
  delete gone;
  u.Strength = 0.3f;
  u.ApplyStrengthToMorphs();
  EXPECT_TRUE(u.members.empty());
  u.SetName("%s", "Still Named");
  EXPECT_EQ(u.GetName(), "Still Named");

  QTV_Morph single(2, 0);
  u.MinStrength = -2.0f;
  u.ApplyStrengthToMorph(&single);
  EXPECT_EQ(single.Strength, 0.3f);
  EXPECT_EQ(single.MinStrength, -2.0f);
  EXPECT_EQ(single.MaxStrength, 1.0f);
  single.Strength = 0.9f;
  single.MaxStrength = 3.0f;
  u.TakeStrengthsFromMorph(&single);
  EXPECT_EQ(u.Strength, 0.9f);
  EXPECT_EQ(u.MinStrength, -2.0f);
  EXPECT_EQ(u.MaxStrength, 3.0f);
}

}  // namespace
