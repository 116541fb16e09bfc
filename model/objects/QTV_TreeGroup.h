// Group trees: the nestable named folders behind every list a manager shows.
// A group holds an ordered member list and child groups (linked as tree
// nodes); the root of a tree is a QTV_TopTreeGroup, which also remembers the
// anchor of range highlighting. A group owns its member list, its child
// groups and, by default, its members.
//
// Threads: the interface thread builds and changes the trees. Every change
// of a member list or of the child links made through the group takes the
// trees' lock (GetTreeLock), and so do the searches, counts and collections
// below, so a worker may collect a tree (CollectNodes, CollectMapSources,
// GetMemberSnapshot) while the interface thread adds members. VisitTree
// takes no lock: its callback may do anything, so it stays on the interface
// thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"
#include "base/QTV_String.h"
#include "base/QTV_TreeNode.h"

class QTV_MaterialMapSource;

class QTV_TreeGroup : public QTV_TreeNode, public virtual QTV_BaseClass {
 public:
  // Named "New Folder", block keyword "Unlabeled_group", not hidden, no owner, no members.
  QTV_TreeGroup();
  // Deletes every live member, then (through the node) every child group.
  ~QTV_TreeGroup() override;
  // Deletes the child groups, then every live member; the member list is left empty.
  void DeleteChildren() override;
  // Creates the child for a nested "group" block while loading and reads its
  // block; derived trees override it to create their own items. False: the
  // line was not used. The key handler calls it under the nesting bound: a
  // file whose blocks nest deeper than kMaxLoadNesting raises an error.
  virtual bool LoadChildGroup(FILE* file, const QTV_String& key, const QTV_String& value);

  // Saves this group and its later siblings (see the .cpp); false when this
  // group was left out ("excludeFromSaving"). A hidden group is written with
  // its "Hidden" flag and everything it holds.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // "property" blocks, "Hidden" and "group"; other keys are not consumed.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // ---- Members ----
  // Appends to this group's list; no test for duplicates.
  void AddMember(QTV_BaseClass* member);
  // Removes the first entry equal to member from this group's list and from
  // every descendant's list; nothing is deleted.
  void RemoveMember(QTV_BaseClass* member);
  // At the first group (pre-order over the tree and its later siblings) that
  // lists the member: removes that entry and deletes the member. Null: nothing.
  static void RemoveAndDeleteMember(QTV_TreeNode* tree, QTV_BaseClass* member);
  // Empties the member lists of the group and of all its descendants; deletes nothing.
  static void ClearMembersRecursive(QTV_TreeNode* group);
  // The list itself, for the interface thread.
  QTV_List<QTV_BaseClass*>& GetMembers() { return *members_; }
  // A copy of the list taken under the trees' lock, for walks from any thread.
  QTV_List<QTV_BaseClass*> GetMemberSnapshot() const;

  // The list's iteration cursor: FirstMember resets it to the first entry and
  // answers that entry, NextMember moves on; null past the end.
  QTV_BaseClass* FirstMember();
  QTV_BaseClass* NextMember();

  // ---- Child links, under the trees' lock (hide the node's unlocked versions) ----
  void AddChild(QTV_TreeNode* node);
  void InsertAfter(QTV_TreeNode* node);
  void InsertBefore(QTV_TreeNode* node);
  void Detach();

  // ---- Searches, counts and collections ----
  // "tree" arguments walk the start node, its descendants and its later
  // siblings with theirs; "group" arguments leave the siblings out.
  // First match: the group (inGroups), its members (inMembers), then each child's subtree.
  static QTV_BaseClass* FindItemByID(QTV_TreeNode* group, uint32_t id, bool inMembers, bool inGroups);
  // The group that is the item or lists it.
  static QTV_TreeGroup* FindGroupByID(QTV_TreeNode* tree, uint32_t id);
  // A member by name. An exact match anywhere in the tree wins; otherwise the
  // first member whose name is equal ignoring case. Group names are not compared.
  static QTV_BaseClass* FindMemberByName(QTV_TreeNode* tree, const char* name);
  // A member of class T by name, ignoring case, for the readers that look
  // for an existing item before they read one: depth first, a group's own
  // members, then its child subtrees, then its next sibling. The first
  // member of a group bearing the name decides: when it is not a T, that
  // group's chain of siblings answers null (an enclosing group goes on with
  // its own next sibling).
  template <class T>
  static T* FindMemberByName(QTV_TreeNode* tree, const char* name) {
    if (!name) return nullptr;
    ThreadLockerGuard guard(&GetTreeLock());
    for (QTV_TreeNode* node = tree; node; node = node->GetNextSibling()) {
      if (QTV_BaseClass* member = FindOwnMemberByName(node, name)) return dynamic_cast<T*>(member);
      if (T* found = FindMemberByName<T>(node->GetFirstChild(), name)) return found;
    }
    return nullptr;
  }
  // The first live member of the node's own list (a group's) whose name
  // equals `name` ignoring case, or null.
  static QTV_BaseClass* FindOwnMemberByName(QTV_TreeNode* node, const char* name);
  // The first group's first entry when it is live (the cursor is set to it),
  // else that group's child subtree, then the next sibling.
  static QTV_BaseClass* FindFirstMember(QTV_TreeNode* tree);
  // Counts highlighted groups (groups) and highlighted members (members).
  static uint32_t CountNodes(QTV_TreeNode* tree, bool members, bool groups);
  // A new list, owned by the caller, in the order group, its members, its
  // child subtree, next sibling.
  static QTV_List<QTV_BaseClass*>* CollectNodes(QTV_TreeNode* tree, bool groups, bool members, bool onlyHighlighted);
  // True when some group of the tree has a non-empty list (null entries count).
  static bool HasAnyMembers(QTV_TreeNode* tree);
  // The live map sources, highlighted only when asked: members, child groups, next sibling.
  static void CollectMapSources(QTV_TreeNode* start, QTV_RootClassQueue<QTV_MaterialMapSource*>& queue,
                                bool highlightedOnly);

  // Callback of VisitTree: false stops the walk.
  using VisitCallback = bool (*)(QTV_TreeNode* node, uint32_t depth, void* user);
  // Visits the node, its later siblings and all their descendants (children
  // at depth + 1), before (pre-order) or after (postOrder) their children.
  // False when the callback stopped the walk.
  static bool VisitTree(QTV_TreeNode* node, uint32_t depth, VisitCallback callback, void* user, bool postOrder);

  // ---- Highlighting, on the top group of a tree (a plain group keeps no anchor) ----
  // The manager panel's click rules: plain, extendRange (Shift) and toggle (Ctrl).
  void SelectItem(uint32_t id, bool extendRange, bool toggle);
  // Forgets the anchor and clears every highlight of the tree.
  void ClearHighlight();
  // The anchor while its item lives and is highlighted; otherwise it is forgotten: 0.
  uint32_t GetLastHighlighted();
  void SetLastHighlighted(uint32_t id);
  // Deletes the highlighted child groups (with their subtrees) and the
  // highlighted members; the top group stays. The anchor is forgotten.
  void DeleteHighlighted();
  // Removes the highlighted groups from the tree without deleting their
  // members and appends to list every member that is to leave the tree (the
  // highlighted members stay listed in their groups). A start group without
  // parent is never removed.
  static void ExtractHighlighted(QTV_TreeGroup* group, QTV_List<QTV_BaseClass*>& list);

  // Orders by name, ignoring case, the child groups (sortChildren; equal
  // names keep their order) and the member lists (sortMembers) of the start
  // group, its later siblings and all their descendants.
  static void SortByName(QTV_TreeNode* tree, bool sortChildren, bool sortMembers);
  // Unfolds the path to the item: when the item is a group of the tree (the
  // start group, its later siblings and their descendants) or one of its
  // live members, that group and its ancestors get their collapsed flag
  // cleared and the answer is false; true when the item is not found.
  static bool ExpandPathTo(QTV_TreeNode* tree, QTV_BaseClass* item);

  // Stores "Top:Folder:" paths as the owned text of every group and member.
  static void UpdateGroupPaths(QTV_TreeNode* tree);

  // For the readers of member blocks, once `member` has read its block: when
  // another live member of the group's subtree bears the same name (compared
  // exactly, or ignoring case with ignoreCase, as the reader finds its blocks'
  // items), the member is renamed by the shared numbering rule ("name (n)",
  // free of every name in the subtree), so that no two items are read back
  // into one. True when it was renamed.
  static bool KeepMemberNameApart(QTV_TreeNode* group, QTV_BaseClass* member, bool ignoreCase);

  void SetOwner(void* pointer) { owner_ = pointer; }
  void* GetOwner() const { return owner_; }

  // The process-wide lock of all group trees (re-entrant).
  static ThreadLocker& GetTreeLock();

  // The deepest nesting of "group" blocks a file may have.
  static constexpr int kMaxLoadNesting = 200;

  bool hidden = false;                          // "Hidden": saved and read, the contents saved alike
  QTV_String blockKeyword{"Unlabeled_group"};   // keyword of a top group's block

 private:
  bool SaveGroupBlock(FILE* file);

  void* owner_ = nullptr;  // never read by the group
  QTV_List<QTV_BaseClass*>* members_;
  size_t memberCursor_ = 0;
};

class QTV_TopTreeGroup : public QTV_TreeGroup {
 public:
  uint32_t lastHighlightedID = 0;  // the item last highlighted by a plain click; 0 none
};

// A top group whose members are unions of T.
template <class T>
class QTV_UnionGroup : public QTV_TopTreeGroup {};
