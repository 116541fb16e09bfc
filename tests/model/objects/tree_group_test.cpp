/*
 * Checks QTV_TreeGroup on small hand-built trees: click selection, counting, searching, removal,
 * saving and loading, sorting and unfolding. Many tests start from ExampleTree, whose top group
 * takes the heap-made items and folders with it when deleted, so a test that takes an item out of
 * the tree must delete it itself. The load and save tests go through TextFile, a temporary stream
 * that is rewound so the loader starts at its first byte. The TreeGroupTest fixture switches
 * errors to exceptions, which the nesting test catches; the sorting tests at the end run without
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"

namespace {

// A member that writes a small block of its own.
class Item : public virtual QTV_BaseClass {
 public:
  // SetName takes a format string, so the name goes in as an argument; a percent sign in it would
  // otherwise be read as a conversion.
  explicit Item(const char* name) { SetName("%s", name); }
  bool SaveToStream_Text(FILE* file, bool openBlock) override {
    // The block object writes the header and opening brace when built and the closing brace when
    // it goes out of scope. An item "m" one level down comes out as the line "item m" followed by
    // an empty pair of braces, which SavesTheGroupBlocks compares exactly.
    TStartTextFileBlock block("item", GetName().c_str(), file, openBlock);
    return true;
  }
};

Item* NewItem(const char* name) { return new Item(name); }

// The new group belongs to nobody until AddChild puts it in a tree; from then on deleting the
// tree's top deletes it.
QTV_TreeGroup* NewGroup(const char* name) {
  auto* group = new QTV_TreeGroup();
  group->SetName("%s", name);
  return group;
}

// The tree of the numbering example: T { A { a1 a2 } B { b1 } t1 t2 }.
struct ExampleTree {
  // The pointers below have default initialisers, which run before this body, so every node exists
  // by the time it is linked.
  ExampleTree() {
    top->SetName("T");
    top->AddChild(A);
    top->AddChild(B);
    A->AddMember(a1);
    A->AddMember(a2);
    B->AddMember(b1);
    top->AddMember(t1);
    top->AddMember(t2);
  }
  // Deleting the top group deletes the folders and members still listed in it. An item removed
  // from the lists beforehand is not reached, and one listed after its deletion would be deleted
  // twice.
  ~ExampleTree() { delete top; }
  // This is the order range selection counts in: a group, then its child groups with their
  // contents, then its own members. CollectNodes walks differently and gives a group's own members
  // before its child groups.
  std::vector<QTV_BaseClass*> All() const { return {top, A, a1, a2, B, b1, t1, t2}; }
  // Names come out in the order of All(), whatever the order of the clicks. Every pointer in the
  // tree struct is read here, so a test that deletes an item must put a live one in its place
  // before calling this.
  std::string Highlighted() const {
    std::string out;
    for (QTV_BaseClass* item : All())
      if (item->IsHighlighted()) out += (out.empty() ? "" : " ") + item->GetName();
    return out;
  }

  QTV_TopTreeGroup* top = new QTV_TopTreeGroup();
  QTV_TreeGroup* A = NewGroup("A");
  QTV_TreeGroup* B = NewGroup("B");
  Item* a1 = NewItem("a1");
  Item* a2 = NewItem("a2");
  Item* b1 = NewItem("b1");
  Item* t1 = NewItem("t1");
  Item* t2 = NewItem("t2");
};

// A temporary file holding a text, read from its start.
struct TextFile {
  // The rewind after writing lets a loader given this stream read the text from its first line.
  explicit TextFile(const std::string& text = "") : file(tmpfile()) {
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
  }
  ~TextFile() { fclose(file); }
  // A stream open for both reading and writing needs a flush or a reposition between the two,
  // hence the flush and rewind before reading. The second rewind leaves the stream at its start,
  // so a load may follow directly.
  std::string Content() {
    fflush(file);
    rewind(file);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) out.append(buffer, n);
    rewind(file);
    return out;
  }
  FILE* file;
};

class TreeGroupTest : public testing::Test {
 protected:
  // The setter answers the earlier mode, which TearDown puts back so that later tests do not
  // inherit the throwing mode.
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

}  // namespace

TEST_F(TreeGroupTest, NewGroupDefaults) {
  QTV_TopTreeGroup top;
  EXPECT_EQ(top.GetName(), "New Folder");
  EXPECT_STREQ(top.blockKeyword.c_str(), "Unlabeled_group");
  EXPECT_FALSE(top.hidden);
  EXPECT_EQ(top.GetOwner(), nullptr);
  EXPECT_TRUE(top.GetMembers().empty());
  // Zero stands for "no anchor"; the click tests below rely on it as the starting state.
  EXPECT_EQ(top.lastHighlightedID, 0u);
}

// Replays click sequences and checks both the highlighted set and the anchor, the item from which
// a range is measured. A plain click moves the anchor, a range keeps it, and a toggle sets it when
// there is none yet.
TEST_F(TreeGroupTest, ClickRules) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, bool, bool>> clicks;  // item name, extendRange, toggle
    const char* highlighted;
    const char* anchor;
  };
  // Ranges follow the order T A a1 a2 B b1 t1 t2, so a2 to t1 covers a2 B b1 t1, folders included,
  // and the same set results backwards with t1 as the anchor. Toggling a1 off leaves it as the
  // anchor although nothing is highlighted, and a range click without an anchor acts as a plain
  // click.
  const Case cases[] = {
      {"plain click", {{"a1", false, false}, {"b1", false, false}}, "b1", "b1"},
      {"range a2 to t1", {{"a2", false, false}, {"t1", true, false}}, "a2 B b1 t1", "a2"},
      {"range backwards t1 to a2", {{"t1", false, false}, {"a2", true, false}}, "a2 B b1 t1", "t1"},
      {"range over groups", {{"A", false, false}, {"B", true, false}}, "A a1 a2 B", "A"},
      {"toggle without anchor", {{"a1", false, true}}, "a1", "a1"},
      {"second toggle", {{"a1", false, true}, {"t2", false, true}}, "a1 t2", "a1"},
      {"toggle off", {{"a1", false, false}, {"a1", false, true}}, "", "a1"},
      {"range without anchor", {{"b1", true, false}}, "b1", "b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree per case keeps highlights and anchor from leaking into the next one.
    ExampleTree tree;
    auto idOf = [&](const char* name) {
      for (QTV_BaseClass* item : tree.All())
        if (item->GetName() == name) return item->GetID();
      // The suffix matters: a lambda with a deduced return type needs both returns to have the
      // same type, that of GetID.
      return 0u;
    };
    for (const auto& [name, extend, toggle] : c.clicks) tree.top->SelectItem(idOf(name), extend, toggle);
    EXPECT_EQ(tree.Highlighted(), c.highlighted);
    EXPECT_EQ(tree.top->lastHighlightedID, idOf(c.anchor));
  }
}

TEST_F(TreeGroupTest, PlainClickOnUnknownIdClearsEverything) {
  ExampleTree tree;
  tree.top->SelectItem(tree.a1->GetID(), false, false);
  tree.top->SelectItem(tree.t2->GetID(), false, true);
  // The ID 1 is taken to belong to nothing in this tree. The old highlights and the anchor are
  // cleared even though no item is found to take their place.
  tree.top->SelectItem(1, false, false);
  EXPECT_EQ(tree.Highlighted(), "");
  EXPECT_EQ(tree.top->lastHighlightedID, 0u);
}

TEST_F(TreeGroupTest, RangeFromADeletedAnchorChangesNothing) {
  ExampleTree tree;
  tree.top->SelectItem(tree.a1->GetID(), false, false);
  // The item is taken off the list before it is deleted, so the tree keeps no pointer to it. The
  // anchor still holds its ID, which is the state under test.
  tree.A->RemoveMember(tree.a1);
  delete tree.a1;
  tree.a1 = NewItem("a1");  // keeps All() valid; not in the tree
  tree.top->SelectItem(tree.b1->GetID(), false, true);  // toggle: anchor still set
  const std::string before = tree.Highlighted();
  // The anchor's ID no longer turns up in the walk, so the range has no start. The click is then
  // ignored as a whole: b1 stays highlighted and t1 does not become so.
  tree.top->SelectItem(tree.t1->GetID(), true, false);
  EXPECT_EQ(tree.Highlighted(), before);
  // The replacement was never added to the tree, so the tree's destructor does not free it.
  delete tree.a1;
}

// GetLastHighlighted does more than return the stored ID: it answers zero when the item is no
// longer highlighted or when no such item exists. Readers of the raw lastHighlightedID field do
// not get that check.
TEST_F(TreeGroupTest, LastHighlightedIsForgottenWhenItsItemIsNot) {
  ExampleTree tree;
  EXPECT_EQ(tree.top->GetLastHighlighted(), 0u);
  tree.top->SelectItem(tree.b1->GetID(), false, false);
  EXPECT_EQ(tree.top->GetLastHighlighted(), tree.b1->GetID());
  tree.b1->SetHighlighted(false);
  EXPECT_EQ(tree.top->GetLastHighlighted(), 0u);
  tree.top->SetLastHighlighted(12345);  // no such object
  EXPECT_EQ(tree.top->GetLastHighlighted(), 0u);
  tree.top->SelectItem(tree.t1->GetID(), false, false);
  tree.top->ClearHighlight();
  EXPECT_EQ(tree.top->lastHighlightedID, 0u);
  EXPECT_EQ(tree.Highlighted(), "");
}

TEST_F(TreeGroupTest, CountsAndCollections) {
  ExampleTree tree;
  // CountNodes counts highlighted nodes, so a tree of eight nodes with no highlight gives zero.
  EXPECT_EQ(QTV_TreeGroup::CountNodes(tree.top, true, true), 0u);
  for (QTV_BaseClass* item : {static_cast<QTV_BaseClass*>(tree.B), static_cast<QTV_BaseClass*>(tree.a2),
                              static_cast<QTV_BaseClass*>(tree.t1)})
    item->SetHighlighted(true);
  // A null entry in a member list must be skipped by the walks: it adds nothing to the counts
  // below, and the names helper would dereference it if CollectNodes passed it on.
  tree.A->AddMember(nullptr);
  EXPECT_EQ(QTV_TreeGroup::CountNodes(tree.top, true, true), 3u);
  // The flags are members first, then groups: a2 and t1 make two members, B one group.
  // CollectNodes below takes them the other way round, groups first, so arguments cannot be copied
  // from one call to the other.
  EXPECT_EQ(QTV_TreeGroup::CountNodes(tree.top, true, false), 2u);
  EXPECT_EQ(QTV_TreeGroup::CountNodes(tree.top, false, true), 1u);

  // CollectNodes hands over a list made with new, which the caller must delete; the helper does so
  // after joining the names.
  auto names = [](QTV_List<QTV_BaseClass*>* list) {
    std::string out;
    for (QTV_BaseClass* item : *list) out += (out.empty() ? "" : " ") + item->GetName();
    delete list;
    return out;
  };
  EXPECT_EQ(names(QTV_TreeGroup::CollectNodes(tree.top, true, true, false)), "T t1 t2 A a1 a2 B b1");
  EXPECT_EQ(names(QTV_TreeGroup::CollectNodes(tree.top, false, true, false)), "t1 t2 a1 a2 b1");
  // The last flag keeps highlighted nodes only. The order is still the walk's, so t1, a member of
  // the top, precedes a2 in a child folder.
  EXPECT_EQ(names(QTV_TreeGroup::CollectNodes(tree.top, true, true, true)), "t1 a2 B");
  // A start below the top walks its later siblings too.
  EXPECT_EQ(names(QTV_TreeGroup::CollectNodes(tree.A, true, false, false)), "A B");
}

// The searches differ in scope. FindItemByID stays within the start group's subtree, while
// FindGroupByID also goes on to the start's later siblings, so from A it finds the folder that
// holds b1. FindItemByID takes the members flag before the groups flag.
TEST_F(TreeGroupTest, Searches) {
  ExampleTree tree;
  EXPECT_EQ(QTV_TreeGroup::FindItemByID(tree.top, tree.b1->GetID(), true, true), tree.b1);
  EXPECT_EQ(QTV_TreeGroup::FindItemByID(tree.top, tree.b1->GetID(), false, true), nullptr);
  EXPECT_EQ(QTV_TreeGroup::FindItemByID(tree.top, tree.B->GetID(), true, false), nullptr);
  EXPECT_EQ(QTV_TreeGroup::FindItemByID(tree.top, tree.B->GetID(), false, true), tree.B);
  // The start group's siblings are not searched.
  EXPECT_EQ(QTV_TreeGroup::FindItemByID(tree.A, tree.b1->GetID(), true, true), nullptr);

  EXPECT_EQ(QTV_TreeGroup::FindGroupByID(tree.top, tree.a2->GetID()), tree.A);
  EXPECT_EQ(QTV_TreeGroup::FindGroupByID(tree.top, tree.t1->GetID()), tree.top);
  EXPECT_EQ(QTV_TreeGroup::FindGroupByID(tree.A, tree.b1->GetID()), tree.B);  // later sibling
  EXPECT_EQ(QTV_TreeGroup::FindGroupByID(tree.top, 1), nullptr);

  // The name matches regardless of case when there is no exact match, so "B1" finds b1.
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName(tree.top, "B1"), tree.b1);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName(tree.top, "A"), nullptr);  // group names are not compared
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName(tree.top, "zz"), nullptr);

  // A group's own members come before those of its child folders: the top gives t1, not a1.
  EXPECT_EQ(QTV_TreeGroup::FindFirstMember(tree.top), tree.t1);
  EXPECT_EQ(QTV_TreeGroup::FindFirstMember(tree.A), tree.a1);
  EXPECT_TRUE(QTV_TreeGroup::HasAnyMembers(tree.top));
  // This empties the member lists without deleting the items. They therefore belong to the test
  // afterwards and are deleted one by one at its end.
  QTV_TreeGroup::ClearMembersRecursive(tree.top);
  EXPECT_FALSE(QTV_TreeGroup::HasAnyMembers(tree.top));
  EXPECT_EQ(QTV_TreeGroup::FindFirstMember(tree.top), nullptr);
  tree.B->AddMember(nullptr);
  EXPECT_TRUE(QTV_TreeGroup::HasAnyMembers(tree.top));  // null entries count
  for (QTV_BaseClass* item : {tree.a1, tree.a2, tree.b1, tree.t1, tree.t2}) delete item;
}

// Names that differ only in case stay two items: the exact one is found.
TEST_F(TreeGroupTest, FindMemberByNamePrefersTheExactName) {
  auto topOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* top = topOwner.get();
  QTV_TreeGroup* folder = NewGroup("F");
  top->AddChild(folder);
  Item* lower = NewItem("head");
  Item* upper = NewItem("Head");
  top->AddMember(lower);
  folder->AddMember(upper);
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName(top, "head"), lower);
  // The exact match in the folder wins although the walk meets "head" in the top group first.
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName(top, "Head"), upper);
  // With no exact match, the first name equal but for case is taken, and the top's own member
  // precedes the folder's.
  EXPECT_EQ(QTV_TreeGroup::FindMemberByName(top, "HEAD"), lower);
}

TEST_F(TreeGroupTest, VisitTreeOrdersAndStops) {
  ExampleTree tree;
  Item* extra = NewItem("x");
  QTV_TreeGroup* C = NewGroup("C");
  tree.A->AddChild(C);
  C->AddMember(extra);
  struct Log {
    std::string text;
    std::string stopAt;
  };
  // The lambda captures nothing and gets its state through the user pointer. It logs the group
  // before deciding, so the group that stops the walk still appears in the log. Members are not
  // visited, only groups.
  auto callback = [](QTV_TreeNode* node, uint32_t depth, void* user) {
    auto* log = static_cast<Log*>(user);
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    log->text += group->GetName() + std::to_string(depth) + " ";
    return group->GetName() != log->stopAt;
  };
  Log pre;
  EXPECT_TRUE(QTV_TreeGroup::VisitTree(tree.top, 0, callback, &pre, false));
  // The depth starts at the number passed in and grows by one per level: T is 0, A and B are 1, C
  // is 2.
  EXPECT_EQ(pre.text, "T0 A1 C2 B1 ");
  Log post;
  EXPECT_TRUE(QTV_TreeGroup::VisitTree(tree.top, 0, callback, &post, true));
  EXPECT_EQ(post.text, "C2 A1 B1 T0 ");
  Log stopped{"", "C"};
  // Returning false at C ends the whole walk, not just its branch: B is never logged, and
  // VisitTree itself answers false.
  EXPECT_FALSE(QTV_TreeGroup::VisitTree(tree.top, 0, callback, &stopped, false));
  EXPECT_EQ(stopped.text, "T0 A1 C2 ");
}

TEST_F(TreeGroupTest, RemoveMemberAndRemoveAndDeleteMember) {
  ExampleTree tree;
  Item* shared = NewItem("shared");
  tree.A->AddMember(shared);
  tree.B->AddMember(shared);
  // Called on the top group, this removes the item from every list below it: A falls from three
  // entries to two, B from two to one. The item itself is not deleted.
  tree.top->RemoveMember(shared);
  EXPECT_EQ(tree.A->GetMembers().size(), 2u);
  EXPECT_EQ(tree.B->GetMembers().size(), 1u);

  tree.A->AddMember(shared);
  tree.B->AddMember(shared);
  // Unlike RemoveMember, this takes out the first listing it finds, in A, and then deletes the
  // item.
  QTV_TreeGroup::RemoveAndDeleteMember(tree.top, shared);
  EXPECT_FALSE(shared->IsIntact());
  EXPECT_EQ(tree.A->GetMembers().size(), 2u);
  ASSERT_EQ(tree.B->GetMembers().size(), 2u);  // the second occurrence stays listed
  // B still lists the deleted item as its last entry. It has to go before the tree is destroyed,
  // or the destructor would delete it a second time.
  tree.B->GetMembers().pop_back();

  QTV_TreeGroup::RemoveAndDeleteMember(tree.top, nullptr);
  std::unique_ptr<Item> strangerOwner(NewItem("stranger"));
  Item* stranger = strangerOwner.get();
  QTV_TreeGroup::RemoveAndDeleteMember(tree.top, stranger);
  EXPECT_TRUE(stranger->IsIntact());  // not listed: not deleted
}

TEST_F(TreeGroupTest, DeleteHighlightedKeepsTheTopGroup) {
  ExampleTree tree;
  Item* shared = NewItem("shared");
  tree.A->AddMember(shared);
  tree.top->AddMember(shared);  // listed twice
  for (QTV_BaseClass* item : {static_cast<QTV_BaseClass*>(tree.top), static_cast<QTV_BaseClass*>(tree.B),
                              static_cast<QTV_BaseClass*>(tree.a1), static_cast<QTV_BaseClass*>(shared)})
    item->SetHighlighted(true);
  tree.top->SetLastHighlighted(tree.a1->GetID());
  QTV_BaseClass* B = tree.B;  // checked through its object base once deleted
  Item* b1 = tree.b1;
  Item* a1 = tree.a1;
  // A highlighted folder goes with its contents, so b1 is deleted though not highlighted itself.
  // The item listed in both A and the top is deleted once and dropped from both lists, leaving a2
  // in A, and t1 and t2 in the top. The top group survives its own highlight, and the anchor is
  // reset.
  tree.top->DeleteHighlighted();

  EXPECT_EQ(tree.top->lastHighlightedID, 0u);
  EXPECT_FALSE(B->IsIntact());
  EXPECT_FALSE(b1->IsIntact());
  EXPECT_FALSE(a1->IsIntact());
  EXPECT_FALSE(shared->IsIntact());
  EXPECT_EQ(tree.top->GetFirstChild(), tree.A);
  EXPECT_EQ(tree.A->GetNextSibling(), nullptr);
  ASSERT_EQ(tree.A->GetMembers().size(), 1u);
  EXPECT_EQ(tree.A->GetMembers()[0], tree.a2);
  ASSERT_EQ(tree.top->GetMembers().size(), 2u);
  EXPECT_EQ(tree.top->GetMembers()[0], tree.t1);
  EXPECT_TRUE(tree.top->IsIntact());
}

TEST_F(TreeGroupTest, ExtractHighlightedKeepsTheMembers) {
  ExampleTree tree;
  QTV_TreeGroup* inner = NewGroup("inner");
  Item* deep = NewItem("deep");
  tree.B->AddChild(inner);
  inner->AddMember(deep);
  tree.B->SetHighlighted(true);
  tree.a2->SetHighlighted(true);
  QTV_List<QTV_BaseClass*> list;
  QTV_BaseClass* B = tree.B;  // checked through its object base once deleted
  // A highlighted folder is deleted, but the members of its whole subtree are handed over alive:
  // b1 from B, then deep from the nested folder. A highlighted member such as a2 is added to the
  // list and also stays in its group.
  QTV_TreeGroup::ExtractHighlighted(tree.top, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], tree.a2);
  EXPECT_EQ(list[1], tree.b1);
  EXPECT_EQ(list[2], deep);
  EXPECT_FALSE(B->IsIntact());
  EXPECT_TRUE(tree.b1->IsIntact());
  EXPECT_TRUE(deep->IsIntact());
  EXPECT_EQ(tree.A->GetMembers().size(), 2u);  // a highlighted member stays listed
  EXPECT_EQ(tree.A->GetNextSibling(), nullptr);
  // These two lost their folders and now belong to the caller. The first list entry, a2, is still
  // owned by the tree and must not be deleted here.
  delete tree.b1;
  delete deep;

  // The top group itself is never extracted.
  tree.top->SetHighlighted(true);
  QTV_List<QTV_BaseClass*> none;
  QTV_TreeGroup::ExtractHighlighted(tree.top, none);
  EXPECT_TRUE(tree.top->IsIntact());
}

TEST_F(TreeGroupTest, GroupPaths) {
  auto topOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* top = topOwner.get();
  top->SetName("Morph Targets");
  QTV_TreeGroup* hair = NewGroup("Hair");
  QTV_TreeGroup* tips = NewGroup("Tips");
  QTV_TreeGroup* other = NewGroup("Other");
  top->AddChild(hair);
  top->AddChild(other);
  hair->AddChild(tips);
  Item* inHair = NewItem("m1");
  Item* inTop = NewItem("m2");
  Item* inOther = NewItem("m3");
  hair->AddMember(inHair);
  top->AddMember(inTop);
  other->AddMember(inOther);
  // Each group's owned text becomes the names from the top down, each followed by a colon. A
  // member receives its group's path without its own name, so m1 in Hair gets "Morph
  // Targets:Hair:".
  QTV_TreeGroup::UpdateGroupPaths(top);
  EXPECT_STREQ(top->GetOwnedText(), "Morph Targets:");
  EXPECT_STREQ(inTop->GetOwnedText(), "Morph Targets:");
  EXPECT_STREQ(hair->GetOwnedText(), "Morph Targets:Hair:");
  EXPECT_STREQ(inHair->GetOwnedText(), "Morph Targets:Hair:");
  EXPECT_STREQ(tips->GetOwnedText(), "Morph Targets:Hair:Tips:");
  EXPECT_STREQ(other->GetOwnedText(), "Morph Targets:Other:");
  EXPECT_STREQ(inOther->GetOwnedText(), "Morph Targets:Other:");
}

TEST_F(TreeGroupTest, SavesTheGroupBlocks) {
  auto topOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* top = topOwner.get();
  top->blockKeyword = "selections";
  top->AddMember(NewItem("m"));
  QTV_TreeGroup* left = NewGroup("Left");
  top->AddChild(left);
  TextFile out;
  EXPECT_TRUE(top->SaveToStream_Text(out.file, true));
  const std::string id = std::to_string(left->GetID());
  // The block holds its Hidden flag, then the members, then the child folders. The top writes its
  // keyword and no name, ID or collapsed state, whereas a child folder writes all of these. The ID
  // differs from run to run, so it is spliced into the expected text.
  EXPECT_EQ(out.Content(),
            "selections\t\n{\n\tHidden\t0\n\n"
            "\titem\tm\n\t{\n\t}\n"
            "\tgroup\tLeft\n\t{\n\t\tName\tLeft\n\t\tReadOnly\t0\n\t\tCollapsed\t1\n\t\tID\t" +
                id + "\n\t\tHidden\t0\n\n\t}\n}\n");
}

TEST_F(TreeGroupTest, ExcludedFoldersAreLeftOutAndHiddenOnesWrittenWhole) {
  auto topOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* top = topOwner.get();
  QTV_TreeGroup* first = NewGroup("First");
  QTV_TreeGroup* second = NewGroup("Second");
  QTV_TreeGroup* third = NewGroup("Third");
  QTV_TreeGroup* fourth = NewGroup("Fourth");
  for (QTV_TreeGroup* g : {first, second, third, fourth}) top->AddChild(g);
  // This property drops a folder along with everything under it, which is why "Below" must be
  // absent too, while its sibling Third is still written.
  second->SetCustomPropertyBool("excludeFromSaving", true);
  second->AddChild(NewGroup("Below"));
  fourth->hidden = true;
  fourth->AddMember(NewItem("kept"));
  fourth->AddChild(NewGroup("Inside"));
  TextFile out;
  top->SaveToStream_Text(out.file, true);
  const std::string text = out.Content();
  EXPECT_NE(text.find("group\tFirst"), std::string::npos);
  EXPECT_EQ(text.find("Second"), std::string::npos);
  EXPECT_EQ(text.find("Below"), std::string::npos);
  EXPECT_NE(text.find("group\tThird"), std::string::npos);
  const size_t hidden = text.find("group\tFourth");
  ASSERT_NE(hidden, std::string::npos) << text;
  EXPECT_NE(text.find("\t\tHidden\t1\n", hidden), std::string::npos) << text;
  EXPECT_NE(text.find("\t\titem\tkept\n", hidden), std::string::npos) << text;
  EXPECT_NE(text.find("\t\tgroup\tInside\n", hidden), std::string::npos) << text;
  EXPECT_FALSE(second->SaveToStream_Text(out.file, true));  // the siblings after it are still written

  // A hidden top group writes its block too, and reads back hidden with its folders.
  top->hidden = true;
  TextFile whole;
  EXPECT_TRUE(top->SaveToStream_Text(whole.file, true));
  // Searching backwards from position zero can match at the very start alone, which makes this a
  // prefix test.
  EXPECT_EQ(whole.Content().rfind("Unlabeled_group\t\n{\n\tHidden\t1\n", 0), 0u) << whole.Content();
  auto back = std::make_unique<QTV_TopTreeGroup>();
  char line[1000];
  // The header line is consumed here before the load. Other tests start the load on the header
  // itself, and the loader accepts both.
  QTV_ReadTextBlockLine(whole.file, line);
  back->LoadFromStream_Text(whole.file, false);
  EXPECT_TRUE(back->hidden);
  std::unique_ptr<QTV_List<QTV_BaseClass*>> folders(QTV_TreeGroup::CollectNodes(back.get(), true, false, false));
  std::vector<std::string> names;
  // A star marks a hidden folder. The top reads back as "New Folder" because its block carries no
  // name and the new group keeps its default.
  for (QTV_BaseClass* folder : *folders) names.push_back(folder->GetName() + (dynamic_cast<QTV_TreeGroup*>(folder)->hidden ? "*" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"New Folder*", "First", "Third", "Fourth*", "Inside"}));
}

TEST_F(TreeGroupTest, SaveAndLoadRoundTrip) {
  QTV_TopTreeGroup* top = new QTV_TopTreeGroup();
  QTV_TreeGroup* a = NewGroup("Head");
  QTV_TreeGroup* b = NewGroup("head");
  QTV_TreeGroup* inner = NewGroup("Inner");
  top->AddChild(a);
  top->AddChild(b);
  a->AddChild(inner);
  // The flag marks the property for saving. It sits on a nested folder, so the check also shows
  // that it returns to the right level.
  inner->SetCustomPropertyInt("count", 7, CustomPropertyFlag_Saved);
  TextFile file;
  top->SaveToStream_Text(file.file, true);
  // The source tree is gone before loading, so the result can come from the file alone.
  delete top;

  ASSERT_NE(file.Content(), "");  // leaves the file at its start
  auto loadedOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* loaded = loadedOwner.get();
  loaded->LoadFromStream_Text(file.file, false);
  auto* la = dynamic_cast<QTV_TreeGroup*>(loaded->GetFirstChild());
  ASSERT_NE(la, nullptr);
  auto* lb = dynamic_cast<QTV_TreeGroup*>(la->GetNextSibling());
  ASSERT_NE(lb, nullptr);
  auto* linner = dynamic_cast<QTV_TreeGroup*>(la->GetFirstChild());
  ASSERT_NE(linner, nullptr);
  // Names that differ only in case come back as two folders.
  EXPECT_EQ(la->GetName(), "Head");
  EXPECT_EQ(lb->GetName(), "head");
  EXPECT_EQ(linner->GetName(), "Inner");
  EXPECT_EQ(linner->GetCustomPropertyInt("count"), 7);
  EXPECT_EQ(lb->GetNextSibling(), nullptr);
  EXPECT_EQ(lb->GetFirstChild(), nullptr);
}

// Colons, percent signs and both slashes in a loaded name become underscores: "Left:Arm" gives
// "Left_Arm". The colon separates the parts of a group path, and SetName reads percent signs as
// conversions. The last case shows that a Name key inside the block replaces the header's name and
// is cleaned in the same way.
TEST_F(TreeGroupTest, LoadedNamesAreTextNotFormats) {
  struct Case {
    const char* line;
    const char* inside;  // more key lines of the folder's block
    const char* name;
  };
  const Case cases[] = {
      {"group\tLeft:Arm", "", "Left_Arm"},
      {"group\t100%d %s %n", "", "100_d _s _n"},
      {"group\ta/b\\c", "", "a_b_c"},
      {"group\tx", "\t\tName\t100%d %s %n\n", "100_d _s _n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The top is written as shown and the child as hidden, so a flag applied to the wrong level
    // would fail one of the two checks.
    TextFile file(std::string("top\t\n{\n\tHidden\t0\n\t") + c.line + "\n\t{\n\t\tHidden\t1\n" + c.inside + "\t}\n}\n");
    auto topOwner = std::make_unique<QTV_TopTreeGroup>();
    QTV_TopTreeGroup* top = topOwner.get();
    top->LoadFromStream_Text(file.file, false);
    auto* child = dynamic_cast<QTV_TreeGroup*>(top->GetFirstChild());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetName(), c.name);
    EXPECT_TRUE(child->hidden);
    EXPECT_FALSE(top->hidden);
    topOwner.reset();
  }
}

TEST_F(TreeGroupTest, UnknownKeysAndBlocksArePassedOver) {
  // An unknown key without a block is skipped as a line, and one with a block is skipped up to its
  // matching brace. The "group Not" inside it must not become a folder, so "Yes" is the sole
  // child.
  TextFile file("top\t\n{\n\tmystery\t1\n\tthing\tx\n\t{\n\t\tgroup\tNot\n\t\t{\n\t\t}\n\t}\n"
                "\tgroup\tYes\n\t{\n\t}\n}\n");
  auto topOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* top = topOwner.get();
  top->LoadFromStream_Text(file.file, false);
  auto* child = dynamic_cast<QTV_TreeGroup*>(top->GetFirstChild());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetName(), "Yes");
  EXPECT_EQ(child->GetNextSibling(), nullptr);
}

// Nested "group" blocks come from outside: too deep a file is an error, not a stack overflow.
TEST_F(TreeGroupTest, NestingIsBounded) {
  auto nested = [](int depth) {
    std::string text = "top\t\n{\n";
    for (int i = 0; i < depth; ++i) text += "group\tg\n{\n";
    for (int i = 0; i < depth; ++i) text += "}\n";
    return text + "}\n";
  };
  {
    TextFile file(nested(QTV_TreeGroup::kMaxLoadNesting));
    QTV_TopTreeGroup* top = new QTV_TopTreeGroup();
    EXPECT_NO_THROW(top->LoadFromStream_Text(file.file, false));
    int depth = 0;
    // Each folder holds a single nested one, so following first children counts the levels;
    // exactly the limit must still load.
    for (QTV_TreeNode* node = top->GetFirstChild(); node; node = node->GetFirstChild()) ++depth;
    EXPECT_EQ(depth, QTV_TreeGroup::kMaxLoadNesting);
    delete top;
  }
  // One level too many checks the boundary, and the very deep file checks that the error comes
  // before recursion can exhaust the stack.
  for (int depth : {QTV_TreeGroup::kMaxLoadNesting + 1, 100000}) {
    TextFile file(nested(depth));
    QTV_TopTreeGroup* top = new QTV_TopTreeGroup();
    std::string message;
    try {
      top->LoadFromStream_Text(file.file, false);
    } catch (const std::exception& e) {
      message = e.what();
    }
    // If nothing is thrown the message stays empty and this fails. The limit is spelled out in the
    // text, so changing kMaxLoadNesting means changing this line too.
    EXPECT_EQ(message, "Group blocks are nested more than 200 levels deep");
    delete top;
  }
  // The bound is per read: a later load starts from zero again.
  TextFile file(nested(3));
  auto topOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* top = topOwner.get();
  EXPECT_NO_THROW(top->LoadFromStream_Text(file.file, false));
}

TEST_F(TreeGroupTest, DeleteChildrenEmptiesTheGroup) {
  ExampleTree tree;
  Item* t1 = tree.t1;
  QTV_BaseClass* A = tree.A;
  // The members and child folders are deleted, but the group itself stays usable, and the tree's
  // destructor still deletes it.
  tree.top->DeleteChildren();
  EXPECT_TRUE(tree.top->GetMembers().empty());
  EXPECT_EQ(tree.top->GetFirstChild(), nullptr);
  EXPECT_FALSE(t1->IsIntact());
  EXPECT_FALSE(A->IsIntact());
}

// A worker collects the tree while this thread adds members and folders.
TEST_F(TreeGroupTest, WorkersMayCollectWhileMembersAreAdded) {
  auto topOwner = std::make_unique<QTV_TopTreeGroup>();
  QTV_TopTreeGroup* top = topOwner.get();
  std::atomic<bool> done{false};
  std::atomic<size_t> largest{0};
  std::thread worker([&] {
    while (!done) {
      std::unique_ptr<QTV_List<QTV_BaseClass*>> list(QTV_TreeGroup::CollectNodes(top, true, true, false));
      // The worker is the sole writer of this maximum, so a separate compare and store lose no
      // update.
      if (list->size() > largest) largest = list->size();
      (void)top->GetMemberSnapshot();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    if (i % 100 == 0) top->AddChild(NewGroup("f"));
    top->AddMember(NewItem("m"));
  }
  // The flag must be set before the join, since the worker loops until it sees it.
  done = true;
  worker.join();
  // The most a walk can see is 2000 members, 20 folders (one per hundred steps) and the top
  // itself, 2021 nodes. It is an upper bound because the worker may stop before seeing the full
  // tree.
  EXPECT_LE(largest.load(), 2000u + 20u + 1u);
}

namespace {

std::vector<std::string> ChildNames(QTV_TreeNode* group) {
  std::vector<std::string> names;
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    names.push_back(dynamic_cast<QTV_TreeGroup*>(child)->GetName());
  return names;
}

std::vector<std::string> MemberNames(QTV_TreeGroup* group) {
  std::vector<std::string> names;
  for (QTV_BaseClass* member : group->GetMembers()) names.push_back(member->GetName());
  return names;
}

TEST(TreeGroupSorting, SortsChildrenStablyAndMembersByNameIgnoringCase) {
  auto top = std::make_unique<QTV_TopTreeGroup>();
  QTV_TreeGroup* b = NewGroup("b");
  QTV_TreeGroup* upper = NewGroup("A");
  top->AddChild(b);
  top->AddChild(upper);
  top->AddChild(NewGroup("a"));
  b->AddChild(NewGroup("z"));
  b->AddChild(NewGroup("Y"));
  for (const char* name : {"pear", "Apple", "fig"}) top->AddMember(NewItem(name));
  for (const char* name : {"y2", "X1"}) b->AddMember(NewItem(name));

  // The flags choose child groups, then members. Folders added as b, A, a become A, a, b: the two
  // equal names keep their order of adding, and the members are left as they were.
  QTV_TreeGroup::SortByName(top.get(), true, false);
  EXPECT_EQ(ChildNames(top.get()), (std::vector<std::string>{"A", "a", "b"}));  // A and a compare equal
  EXPECT_EQ(ChildNames(b), (std::vector<std::string>{"Y", "z"}));               // descendants too
  EXPECT_EQ(MemberNames(top.get()), (std::vector<std::string>{"pear", "Apple", "fig"}));

  // Sorting members also descends into the folders, so b's own list is ordered by the same call.
  QTV_TreeGroup::SortByName(top.get(), false, true);
  EXPECT_EQ(MemberNames(top.get()), (std::vector<std::string>{"Apple", "fig", "pear"}));
  EXPECT_EQ(MemberNames(b), (std::vector<std::string>{"X1", "y2"}));
}

TEST(TreeGroupSorting, ExpandPathToUnfoldsTheWayToAnItem) {
  auto top = std::make_unique<QTV_TopTreeGroup>();
  QTV_TreeGroup* outer = NewGroup("outer");
  QTV_TreeGroup* inner = NewGroup("inner");
  QTV_TreeGroup* other = NewGroup("other");
  top->AddChild(outer);
  top->AddChild(other);
  outer->AddChild(inner);
  Item* item = NewItem("item");
  inner->AddMember(item);
  for (QTV_TreeGroup* group : {static_cast<QTV_TreeGroup*>(top.get()), outer, inner, other}) group->SetCollapsed(true);

  Item stranger("stranger");
  // The result reads the other way round from a usual search: true means the item was not found,
  // and then no folder is unfolded.
  EXPECT_TRUE(QTV_TreeGroup::ExpandPathTo(top.get(), &stranger));
  EXPECT_TRUE(inner->IsCollapsed() && outer->IsCollapsed() && top->IsCollapsed());

  // False means found. The folders from the holder up to the top are unfolded, while the sibling
  // off the path stays collapsed.
  EXPECT_FALSE(QTV_TreeGroup::ExpandPathTo(top.get(), item));
  EXPECT_FALSE(inner->IsCollapsed());
  EXPECT_FALSE(outer->IsCollapsed());
  EXPECT_FALSE(top->IsCollapsed());
  EXPECT_TRUE(other->IsCollapsed());

  EXPECT_FALSE(QTV_TreeGroup::ExpandPathTo(top.get(), other));  // a group finds itself
  EXPECT_FALSE(other->IsCollapsed());
}

}  // namespace
