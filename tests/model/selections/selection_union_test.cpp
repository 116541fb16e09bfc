// Selection presets (unions) and the two selection trees: renaming, dead
// members, the type of a preset, the readers of both trees, path lookups,
// name searches and the collection order of presets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "object/QTV_TextBlock.h"
#include "selections/QTV_SelectionManager.h"
#include "selections/QTV_SelectionUnion.h"

namespace {

// Builds preset and selection trees in memory or from short text blocks, then checks their
// structure, names and order. A preset stores its members as selection IDs, so a member can be
// deleted while its ID stays in the list until a rename or an explicit cleanup drops it. Folders
// nest as tree groups and hold their presets or selections as members. Text goes through temporary
// files: Written saves with the opening line, and ReadInto expects a body that starts at the
// brace. Name comparison differs by operation: the readers tell "Arm" from "arm", while path
// lookup, name search and pruning ignore case.
void ReadInto(QTV_BaseClassA& item, const std::string& text) {
  FILE* file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  item.LoadFromStream_Text(file, false);
  fclose(file);
}

// The result begins with the opening line of the block, so it has to be cut at the first brace
// before ReadInto can take it.
std::string Written(QTV_BaseClassA& item) {
  FILE* file = tmpfile();
  item.SaveToStream_Text(file, true);
  std::string text;
  rewind(file);
  for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  fclose(file);
  return text;
}

// Keeps the list's order, so comparing the result also checks the order of collection.
std::vector<std::string> Names(const QTV_List<QTV_SelectionUnion*>& unions) {
  std::vector<std::string> out;
  for (QTV_SelectionUnion* u : unions) out.push_back(u->GetName());
  return out;
}

// G selects the folder type, as presets and selections use different group classes. SetName takes
// a format string, hence the "%s". The new folder is handed to the parent and is not deleted by
// the tests.
template <class G>
G* AddFolder(QTV_TreeGroup* parent, const char* name) {
  auto* folder = new G();
  folder->SetName("%s", name);
  parent->AddChild(folder);
  return folder;
}

TEST(SelectionUnion, RenamingRenamesEveryLiveMember) {
  QTV_SelectionUnion u;
  QTV_Selection a(1), b(1), c(1);
  for (QTV_Selection* s : {&a, &b, &c}) u.AddMember(s);
  u.SetName("%s", "Arm:Left");
  // The colon separates names in group paths, so a name cannot keep it and gets an underscore
  // instead. The members receive the cleaned name, not the text passed in.
  EXPECT_EQ(u.GetName(), "Arm_Left");
  for (QTV_Selection* s : {&a, &b, &c}) EXPECT_EQ(s->GetName(), "Arm_Left");

  QTV_SelectionUnion orphan;
  orphan.AddMember(new QTV_Selection(1));
  // Deletes the selection through its stored ID, which leaves that ID behind in the list. The
  // rename that follows finds no live selection for it and removes the entry.
  delete QTV_Selection::FindByID(orphan.members.front());
  orphan.SetName("%s", "Leg");
  EXPECT_TRUE(orphan.members.empty());
}

TEST(SelectionUnion, DeadMembersAreDroppedAndALiveListIsLeftAlone) {
  QTV_Selection live(1), other(1);
  auto* dead = new QTV_Selection(1);
  // The ID has to be taken before the delete, as it cannot be read from the object afterwards.
  const uint32_t deadID = dead->GetID();
  delete dead;
  QTV_SelectionUnion u;
  // Filled directly to get a list that mixes a live ID, the null ID 0 and the ID of a deleted
  // selection. One entry remains.
  u.members = {live.GetID(), 0, deadID};
  u.RemoveDeadMembers();
  EXPECT_EQ(u.members, (QTV_List<uint32_t>{live.GetID()}));

  u.members = {live.GetID(), other.GetID()};
  // An unchanged data pointer shows that a list without dead entries is not rebuilt in new
  // storage.
  const uint32_t* data = u.members.data();
  u.RemoveDeadMembers();
  EXPECT_EQ(u.members.data(), data);
  EXPECT_EQ(u.members.size(), 2u);
}

TEST(SelectionUnion, TypeIsTheFirstLiveMembersType) {
  QTV_SelectionUnion u;
  EXPECT_EQ(u.GetSelectionType(), 0);
  QTV_Selection polygons(2), vertices(2);
  // The second member keeps the default type 0, which is also the answer for an empty union.
  // Getting 1 therefore shows that the first member decides.
  polygons.SetSelectionType(1);
  u.AddMember(&polygons);
  u.AddMember(&vertices);
  EXPECT_EQ(u.GetSelectionType(), 1);
  EXPECT_FALSE(u.IsReadOnly());
}

TEST(SelectionUnion, SavedUnionComesBackWithItsNameOnly) {
  QTV_SelectionUnionGroup tree;
  tree.SetName("%s", "Selection Presets");
  // Sets the keyword for the root's opening line. That line is cut off again before reading, so
  // the new tree is filled from the body alone.
  tree.blockKeyword = "selections";
  auto* arms = AddFolder<QTV_SelectionUnionGroup>(&tree, "Arms");
  auto* u = new QTV_SelectionUnion();
  u->SetName("%s", "Left");
  // Flagged as saved and still absent after reading: for a preset, neither custom properties nor
  // the member list come back.
  u->SetCustomPropertyBool("note", true, CustomPropertyFlag_Saved);
  QTV_Selection member(1);
  u->AddMember(&member);
  arms->AddMember(u);
  auto* skipped = new QTV_SelectionUnion();
  skipped->SetName("%s", "Skipped");
  skipped->SetCustomPropertyBool("excludeFromSaving", true);
  tree.AddMember(skipped);
  const std::string text = Written(tree);
  EXPECT_EQ(text.find("Skipped"), std::string::npos);
  // A selection's block would contain a vcount line, so its absence shows that member weights are
  // not written inside the preset.
  EXPECT_EQ(text.find("vcount"), std::string::npos);

  QTV_SelectionUnionGroup back;
  ReadInto(back, text.substr(text.find('{')));
  // The root's one direct preset was excluded from saving, and "Left" belongs to the Arms folder.
  EXPECT_TRUE(back.GetMembers().empty());
  auto* folder = dynamic_cast<QTV_SelectionUnionGroup*>(back.GetFirstChild());
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->GetName(), "Arms");
  ASSERT_EQ(folder->GetMembers().size(), 1u);
  auto* read = dynamic_cast<QTV_SelectionUnion*>(folder->GetMembers().front());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetName(), "Left");
  EXPECT_TRUE(read->members.empty());
  EXPECT_FALSE(read->GetCustomPropertyBool("note"));
}

TEST(SelectionUnion, PresetNameInTwoFoldersGivesOneUnionInTheFirst) {
  QTV_SelectionUnionGroup tree;
  // The reader looks for an existing preset in the whole tree, not just in the current folder. The
  // "Arm" line under B finds the one in A and adds nothing, so B receives "arm" alone.
  ReadInto(tree,
           "{\n\tgroup\tA\n\t{\n\t\tselection\tArm\n\t\t{\n\t\t}\n\t}\n\tgroup\tB\n\t{\n\t\tselection\tArm\n\t\t{\n\t\t}\n"
           "\t\tselection\tarm\n\t\t{\n\t\t}\n\t}\n}\n");
  auto* a = dynamic_cast<QTV_TreeGroup*>(tree.GetFirstChild());
  ASSERT_NE(a, nullptr);
  auto* b = dynamic_cast<QTV_TreeGroup*>(a->GetNextSibling());
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->GetMembers().size(), 1u);
  EXPECT_EQ(a->GetMembers().front()->GetName(), "Arm");
  // A name differing only in case is another preset.
  ASSERT_EQ(b->GetMembers().size(), 1u);
  EXPECT_EQ(b->GetMembers().front()->GetName(), "arm");
}

TEST(SelectionTree, ReaderFilesNewSelectionsWhereTheirLineIs) {
  QTV_SelectionTreeGroup tree;
  const std::string empty = "\t{\n\t\tvcount\t0\n\t}\n";
  // "Arm" at the top and "arm" under Legs differ in case, so they become two selections. The one
  // below the group line goes into that group, after "Leg".
  ReadInto(tree, "{\n\tselection\tArm\n" + empty + "\tgroup\tLegs\n\t{\n\t\tselection\tLeg\n" + empty +
                     "\t\tselection\tarm\n" + empty + "\t}\n}\n");
  ASSERT_EQ(tree.GetMembers().size(), 1u);
  auto* legs = dynamic_cast<QTV_SelectionTreeGroup*>(tree.GetFirstChild());
  ASSERT_NE(legs, nullptr);
  ASSERT_EQ(legs->GetMembers().size(), 2u);
  EXPECT_EQ(legs->GetMembers()[0]->GetName(), "Leg");
  EXPECT_EQ(legs->GetMembers()[1]->GetName(), "arm");
  EXPECT_NE(dynamic_cast<QTV_Selection*>(legs->GetMembers()[0]), nullptr);
}

TEST(SelectionTree, PathLookupSkipsTheTopNameAndCreatesOnRequest) {
  QTV_SelectionTreeGroup tree;
  tree.SetName("%s", "Root");
  // Without the create flag a missing path gives null and leaves the tree without new groups,
  // which the next check confirms.
  EXPECT_EQ(QTV_SelectionTreeGroup::FindGroupByPath(&tree, "Root:A:B:", false), nullptr);
  EXPECT_EQ(tree.GetFirstChild(), nullptr);
  // Creates both missing levels, A under the root and B under A, and returns the last one.
  QTV_SelectionTreeGroup* b = QTV_SelectionTreeGroup::FindGroupByPath(&tree, "Root:A:B:", true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetName(), "B");
  ASSERT_NE(b->GetParent(), nullptr);
  EXPECT_EQ(static_cast<QTV_TreeGroup*>(b->GetParent())->GetName(), "A");
  EXPECT_EQ(b->GetParent()->GetParent(), &tree);
  // The first name is skipped without being compared, so "Other" works as well as "Root". The
  // empty name between the two colons is passed over, and "a" and "b" match whatever their case.
  EXPECT_EQ(QTV_SelectionTreeGroup::FindGroupByPath(&tree, "Other:a::b:", false), b);
  EXPECT_EQ(QTV_SelectionTreeGroup::FindGroupByPath(&tree, "Root:", false), &tree);
  EXPECT_EQ(QTV_SelectionTreeGroup::FindGroupByPath(&tree, "", false), &tree);
  // A null path means the starting group, as does an empty one, so even with the create flag
  // nothing is added.
  EXPECT_EQ(QTV_SelectionTreeGroup::FindGroupByPath(&tree, nullptr, true), &tree);

  QTV_SelectionUnionGroup presets;
  QTV_SelectionUnionGroup* created = QTV_SelectionUnionGroup::FindGroupByPath(&presets, "P:X:", true);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetParent(), &presets);
}

TEST(SelectionTree, NameSearchIgnoresCaseAndLooksAtMembersFirst) {
  QTV_SelectionTreeGroup tree;
  auto* child = AddFolder<QTV_SelectionTreeGroup>(&tree, "Folder");
  auto* deep = new QTV_Selection(1);
  deep->SetName("%s", "Arm");
  child->AddMember(deep);
  auto* top = new QTV_Selection(1);
  top->SetName("%s", "ARM");
  tree.AddMember(top);
  // Both selections match "arm". The folder and its selection were added first, yet the group's
  // own member wins because members are searched before child groups.
  EXPECT_EQ(QTV_SelectionTreeGroup::FindSelectionByName(&tree, "arm"), top);
  EXPECT_EQ(QTV_SelectionTreeGroup::FindSelectionByName(child, "arm"), deep);
  EXPECT_EQ(QTV_SelectionTreeGroup::FindSelectionByName(&tree, "leg"), nullptr);
}

TEST(SelectionUnion, CollectionOrderIsGroupThenDescendantsThenSiblings) {
  QTV_SelectionUnionGroup tree;
  auto add = [](QTV_TreeGroup* group, const char* name, bool highlighted) {
    auto* u = new QTV_SelectionUnion();
    u->SetName("%s", name);
    u->SetHighlighted(highlighted);
    group->AddMember(u);
  };
  auto* a = AddFolder<QTV_SelectionUnionGroup>(&tree, "A");
  auto* a1 = AddFolder<QTV_SelectionUnionGroup>(a, "A1");
  auto* b = AddFolder<QTV_SelectionUnionGroup>(&tree, "B");
  // Presets are added in roughly the reverse of the expected order, so a collection that followed
  // creation order would fail.
  add(b, "b", true);
  add(a1, "a1", false);
  add(a, "a", true);
  add(&tree, "top", false);
  QTV_List<QTV_SelectionUnion*> all, highlighted;
  QTV_SelectionUnionGroup::CollectUnions(&tree, all, false);
  // The last argument keeps highlighted presets only. Leaving out "a1" does not stop the walk from
  // going on to "b" in the next sibling.
  QTV_SelectionUnionGroup::CollectUnions(&tree, highlighted, true);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"top", "a", "a1", "b"}));
  EXPECT_EQ(Names(highlighted), (std::vector<std::string>{"a", "b"}));

  QTV_List<QTV_SafePtr<QTV_SelectionUnion>> visited;
  // The visitor route must reach the same four presets, here gathered as safe pointers.
  QTV_TreeGroup::VisitTree(&tree, 0, &GetSelectionUnionList_OnVisit, &visited, false);
  EXPECT_EQ(visited.size(), 4u);
}

TEST(SelectionUnion, PruningDropsRenamedMembersOnly) {
  QTV_SelectionUnion u;
  u.SetName("%s", "Arm");
  QTV_Selection a(1), b(1), c(1);
  for (QTV_Selection* s : {&a, &b, &c}) u.AddMember(s);
  // The first SetName ran while the union had no members. Repeating it passes the name on, so all
  // three match and the first pruning removes none.
  u.SetName("%s", "Arm");
  QTV_PruneSelectionUnionMembers(&u);
  EXPECT_EQ(u.members.size(), 3u);
  b.SetName("%s", "Leg");
  c.SetName("%s", "ARM");
  QTV_PruneSelectionUnionMembers(&u);
  // "Leg" no longer matches the union's name and goes, while "ARM" differs only in case and stays.
  // The remaining IDs keep their order.
  EXPECT_EQ(u.members, (QTV_List<uint32_t>{a.GetID(), c.GetID()}));
}

TEST(SelectionUnion, TreeHighlightReachesEverythingBelow) {
  QTV_SelectionUnionGroup tree;
  auto* a = AddFolder<QTV_SelectionUnionGroup>(&tree, "A");
  auto* a1 = AddFolder<QTV_SelectionUnionGroup>(a, "A1");
  auto* u = new QTV_SelectionUnion();
  a1->AddMember(u);
  auto* top = new QTV_SelectionUnion();
  tree.AddMember(top);
  // Starts at folder A, so A, its subfolder and the preset inside that are marked. The root and
  // its direct preset lie outside this branch and stay unmarked.
  QTV_SetTreeHighlighted(tree.GetFirstChild(), true);
  EXPECT_TRUE(a->IsHighlighted());
  EXPECT_TRUE(a1->IsHighlighted());
  EXPECT_TRUE(u->IsHighlighted());
  EXPECT_FALSE(top->IsHighlighted());
  EXPECT_FALSE(tree.IsHighlighted());
}

}  // namespace
