/*
 * Keeps a group's member list, walks it with a stored cursor and gathers map sources from a whole
 * tree of groups. The cursor belongs to the group, so two walks over the same group at once
 * disturb each other.
 */
#include "QTV_TreeGroup.h"

#include "QTV_MaterialMapSource.h"
#include "QTV_UITextTable.h"

namespace {
constexpr int kNewFolderText = 1325;  // "New Folder"
}  // namespace

QTV_TreeGroup::QTV_TreeGroup() : members_(new QTV_List<QTV_BaseClass*>()) {
  SetName("%s", QTV_UITextTable::GetText(kNewFolderText));
}

QTV_TreeGroup::~QTV_TreeGroup() {
  for (QTV_BaseClass* member : *members_)
    if (member && member->IsIntact()) delete member;
  delete members_;
}

void QTV_TreeGroup::AddMember(QTV_BaseClass* member) { members_->push_back(member); }

QTV_BaseClass* QTV_TreeGroup::FirstMember() {
  memberCursor_ = 0;
  return members_->empty() ? nullptr : (*members_)[0];
}

QTV_BaseClass* QTV_TreeGroup::NextMember() {
  // The cursor stops at the list size, so further calls past the end keep answering null.
  if (memberCursor_ < members_->size()) ++memberCursor_;
  return memberCursor_ < members_->size() ? (*members_)[memberCursor_] : nullptr;
}

void QTV_TreeGroup::CollectMapSources(QTV_TreeNode* start, QTV_RootClassQueue<QTV_MaterialMapSource*>& queue,
                                      bool highlightedOnly) {
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    // A node that is not a group adds nothing itself, but its children are still visited below.
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      auto sources = group->GetMembers().GetParsingQueue<QTV_MaterialMapSource>();
      for (; !sources.empty(); sources.pop_front()) {
        QTV_MaterialMapSource* source = sources;
        if (!highlightedOnly || source->IsHighlighted()) queue.push_back(source);
      }
    }
    // Recursion goes down and the loop goes sideways, so the depth of calls follows the tree
    // depth, not the sibling count.
    if (node->GetFirstChild()) CollectMapSources(node->GetFirstChild(), queue, highlightedOnly);
  }
}
