// Searches and collections over group trees for the project readers and the
// after-load: a member of one class by name, and every map source or morph
// union of a tree in walk order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_TreeGroup.h"

namespace {

class Item : public virtual QTV_BaseClass {
 public:
  explicit Item(const char* name) { SetName("%s", name); }
};

class Preset : public virtual QTV_BaseClass {
 public:
  explicit Preset(const char* name) { SetName("%s", name); }
};

QTV_TreeGroup* NewGroup(QTV_TreeGroup* parent, const char* name) {
  auto* group = new QTV_TreeGroup();
  group->SetName("%s", name);
  parent->AddChild(group);
  return group;
}

template <class T>
T* Add(QTV_TreeGroup* group, const char* name) {
  auto* member = new T(name);
  group->AddMember(member);
  return member;
}

TEST(TreeGroupFindByClass, FirstMemberOfTheNameDecidesItsChain) {
  // T { t1 } with children G { children A { Item "Fine" }, A2 { Preset "Fine" } }, H { Preset "fine" }.
  QTV_TopTreeGroup top;
  Add<Item>(&top, "t1");
  QTV_TreeGroup* g = NewGroup(&top, "G");
  QTV_TreeGroup* a = NewGroup(g, "A");
  QTV_TreeGroup* a2 = NewGroup(g, "A2");
  QTV_TreeGroup* h = NewGroup(&top, "H");
  Add<Item>(a, "Fine");
  Preset* inA2 = Add<Preset>(a2, "Fine");
  Preset* inH = Add<Preset>(h, "fine");
  Preset* deep = Add<Preset>(a2, "Deep");
  Item* plain = Add<Item>(h, "Plain");

  // The Item in A ends the search of A's siblings (A2 is passed over); G's
  // level goes on with its next sibling H.
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, "FINE"), inH);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(g, "Fine"), inH) << "a start walks its later siblings";
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(a, "Fine"), nullptr) << "A's Item ends A's chain";
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(a2, "fine"), inA2);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Item>(&top, "fine"), dynamic_cast<Item*>(a->GetMembers()[0]));
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, "deep"), deep);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, "Plain"), nullptr) << "a member of another class";
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Item>(&top, "Plain"), plain);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, "G"), nullptr) << "group names are not compared";
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, "none"), nullptr);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, nullptr), nullptr);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(nullptr, "Fine"), nullptr);
  QTV_TopTreeGroup empty;
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&empty, "Fine"), nullptr);
}

TEST(TreeGroupFindByClass, OwnMembersThenChildrenThenNextSibling) {
  // T { own "y" } beats a child's; a child's subtree comes before the child's next sibling.
  QTV_TopTreeGroup top;
  QTV_TreeGroup* c1 = NewGroup(&top, "C1");
  QTV_TreeGroup* d = NewGroup(c1, "D");
  QTV_TreeGroup* c2 = NewGroup(&top, "C2");
  Preset* inC2 = Add<Preset>(c2, "y");
  Preset* inD = Add<Preset>(d, "Y");
  Add<Preset>(c2, "z");
  Preset* own = Add<Preset>(&top, "z");
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, "y"), inD);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(c2, "y"), inC2);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName<Preset>(&top, "Z"), own);
}

TEST(TreeGroupCollectors, EveryMapSourceAndUnionInWalkOrder) {
  // T { u1 m1 } with children F { u2 m2 { child N { u3 } } }, E { u4 }.
  QTV_TopTreeGroup top;
  QTV_TreeGroup* f = NewGroup(&top, "F");
  QTV_TreeGroup* n = NewGroup(f, "N");
  QTV_TreeGroup* e = NewGroup(&top, "E");
  std::vector<QTV_MorphUnion*> unions;
  std::vector<QTV_MaterialMapSource*> maps;
  for (QTV_TreeGroup* group : {static_cast<QTV_TreeGroup*>(&top), f, n, e}) {
    auto* u = new QTV_MorphUnion();
    u->SetName("u%zu", unions.size() + 1);
    group->AddMember(u);
    unions.push_back(u);
    if (group == n || group == e) continue;
    auto* m = new QTV_MaterialMapSource(false);
    group->AddMember(m);
    maps.push_back(m);
  }
  Add<Item>(f, "not a union");
  unions[1]->SetHighlighted(true);
  unions[3]->SetHighlighted(true);
  maps[1]->SetHighlighted(true);

  QTV_List<QTV_MorphUnion*> all, highlighted;
  QTV_CollectMorphUnions(&top, false, all);
  QTV_CollectMorphUnions(&top, true, highlighted);
  EXPECT_EQ(std::vector<QTV_MorphUnion*>(all.begin(), all.end()), unions);
  EXPECT_EQ(std::vector<QTV_MorphUnion*>(highlighted.begin(), highlighted.end()),
            (std::vector<QTV_MorphUnion*>{unions[1], unions[3]}));

  QTV_RootClassQueue<QTV_MaterialMapSource*> sources, chosen;
  QTV_TreeGroup::CollectMapSources(&top, sources, false);
  QTV_TreeGroup::CollectMapSources(&top, chosen, true);
  std::vector<QTV_MaterialMapSource*> walked;
  for (; !sources.empty(); sources.pop_front()) walked.push_back(sources);
  EXPECT_EQ(walked, maps);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(static_cast<QTV_MaterialMapSource*>(chosen), maps[1]);

  QTV_TopTreeGroup empty;
  QTV_List<QTV_MorphUnion*> none;
  QTV_CollectMorphUnions(&empty, false, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
