// Group trees: a named folder holding an ordered member list and child groups
// (linked as tree nodes). The root of a tree is a QTV_TopTreeGroup. A group
// owns its members and its child groups.
#pragma once

#include <cstdint>

#include "QTV_BaseClass.h"
#include "QTV_Lists.h"
#include "QTV_TreeNode.h"

class QTV_MaterialMapSource;

class QTV_TreeGroup : public QTV_TreeNode, public virtual QTV_BaseClass {
 public:
  QTV_TreeGroup();
  // Deletes every live member, then (through the node) every child group.
  ~QTV_TreeGroup() override;

  // Appends to this group's list; no test for duplicates.
  void AddMember(QTV_BaseClass* member);
  QTV_List<QTV_BaseClass*>& GetMembers() { return *members_; }

  // The list's iteration cursor: FirstMember resets it to the first entry and
  // answers that entry, NextMember moves on; null past the end.
  QTV_BaseClass* FirstMember();
  QTV_BaseClass* NextMember();

  // Appends to the queue the live map sources listed on the start group, its
  // later siblings and all their descendants: for each group its members in
  // list order, then its child groups, then the next sibling. With
  // highlightedOnly, only highlighted sources.
  static void CollectMapSources(QTV_TreeNode* start, QTV_RootClassQueue<QTV_MaterialMapSource*>& queue,
                                bool highlightedOnly);

 private:
  QTV_List<QTV_BaseClass*>* members_;
  size_t memberCursor_ = 0;
};

class QTV_TopTreeGroup : public QTV_TreeGroup {
 public:
  uint32_t lastHighlightedID = 0;  // the item last highlighted by a click; 0 none
};

// A top group whose members are unions of T.
template <class T>
class QTV_UnionGroup : public QTV_TopTreeGroup {};
