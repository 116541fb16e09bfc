// Group trees: members, child links, searches, highlighting, deletion, group
// paths and the "group" text blocks.
#include "objects/QTV_TreeGroup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/QTV_Errors.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_UniqueNames.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {

constexpr int kNewFolderText = 1325;  // "New Folder"

// Nesting of "group" blocks being read on this thread.
thread_local int g_loadNesting = 0;

// Out of line, so that formatting the error adds nothing to the frames that stay live at every
// nesting level.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowNestedTooDeep() {
  QTV_ThrowError("Group blocks are nested more than %d levels deep", QTV_TreeGroup::kMaxLoadNesting);
}

// Counts one level of "group" nesting for as long as it lives. The destructor also runs when a
// read throws, so an aborted load leaves the thread's count where it was and the next load starts
// with the full depth.
class LoadNestingScope {
 public:
  LoadNestingScope() {
    // Tested before the increment: a constructor that throws gets no destructor call, so the count
    // must not have moved yet. Exactly kMaxLoadNesting levels are accepted and the next one
    // throws.
    if (g_loadNesting >= QTV_TreeGroup::kMaxLoadNesting) ThrowNestedTooDeep();
    ++g_loadNesting;
  }
  ~LoadNestingScope() { --g_loadNesting; }
  LoadNestingScope(const LoadNestingScope&) = delete;
  LoadNestingScope& operator=(const LoadNestingScope&) = delete;
};

// Kept out of line: the formatter's argument records are large, and the
// caller's frame stays on the stack for every nested block being read.
[[gnu::noinline]] QTV_TreeGroup* NewNamedGroup(const char* name) {
  auto* group = new QTV_TreeGroup();
  // The name comes from the file: it is an argument, never a format.
  if (group) group->SetName("%s", name);
  return group;
}

// Null for a null node and for a node that is not a group; the walks below skip such a node's own
// data but still go through its children.
QTV_TreeGroup* AsGroup(QTV_TreeNode* node) { return dynamic_cast<QTV_TreeGroup*>(node); }

// The live members of a group, validated (a deleted entry is a fatal error).
QTV_RootClassQueue<QTV_BaseClass*> LiveMembers(QTV_TreeGroup* group) {
  // Callers drain the returned queue with pop_front, while the group's own list keeps its entries.
  return group->GetMembers().GetParsingQueue<QTV_BaseClass>();
}

// ---- Walks over one group's subtree (no siblings of the start) ----

// Calls visit(item) for the group, its members and its child subtrees, until it answers false.
template <class Visit>
bool ForEachItem(QTV_TreeNode* node, Visit& visit) {
  // Order: the group, its own members, then each child's subtree. A false answer travels up
  // through every level and ends the whole walk, not just the current group.
  if (QTV_TreeGroup* group = AsGroup(node)) {
    if (!visit(static_cast<QTV_BaseClass*>(group))) return false;
    for (auto members = LiveMembers(group); !members.empty(); members.pop_front())
      if (!visit(static_cast<QTV_BaseClass*>(members))) return false;
  }
  for (QTV_TreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    if (!ForEachItem(child, visit)) return false;
  return true;
}

// The numbering order of range highlighting: a group, its child groups with
// their subtrees, the group's own members. visit(item, position) answers false to stop.
template <class Visit>
bool NumberItems(QTV_TreeNode* node, int64_t& position, Visit& visit) {
  // The position is shared by reference through the recursion, so numbers run on without gaps.
  // Take group G with own member g and child H holding h: G is 0, H is 1, h is 2 and g is 3.
  // ForEachItem would visit g before H, so the two walks must not be mixed when positions are
  // compared.
  QTV_TreeGroup* group = AsGroup(node);
  if (group && !visit(static_cast<QTV_BaseClass*>(group), position++)) return false;
  for (QTV_TreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    if (!NumberItems(child, position, visit)) return false;
  if (group)
    for (auto members = LiveMembers(group); !members.empty(); members.pop_front())
      if (!visit(static_cast<QTV_BaseClass*>(members), position++)) return false;
  return true;
}

// The position of the first item with the id in the numbering order, -1 when none.
int64_t PositionOf(QTV_TreeNode* top, uint32_t id) {
  // Stays -1 when the walk ends without a match. An item listed twice gets its first position,
  // because the visit stops there.
  int64_t found = -1;
  int64_t position = 0;
  auto visit = [&](QTV_BaseClass* item, int64_t at) {
    if (item->GetID() != id) return true;
    found = at;
    return false;
  };
  NumberItems(top, position, visit);
  return found;
}

void SetSubtreeHighlight(QTV_TreeNode* node, bool highlighted) {
  auto visit = [highlighted](QTV_BaseClass* item) {
    item->SetHighlighted(highlighted);
    return true;
  };
  ForEachItem(node, visit);
}

// ---- Walks over a tree (the start, its later siblings, all descendants) ----

QTV_BaseClass* FindNamed(QTV_TreeNode* start, const char* name, bool exact) {
  // Goes depth first: a node's members, then its descendants, then its next sibling. The first
  // match in that order is returned.
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (QTV_TreeGroup* group = AsGroup(node)) {
      for (auto members = LiveMembers(group); !members.empty(); members.pop_front()) {
        const char* memberName = members->GetName().c_str();
        if (exact ? strcmp(memberName, name) == 0 : StrCmpNoCase(memberName, name) == 0) return members;
      }
    }
    if (QTV_BaseClass* found = FindNamed(node->GetFirstChild(), name, exact)) return found;
  }
  return nullptr;
}

void CountInto(QTV_TreeNode* start, bool members, bool groups, uint32_t& count) {
  // Only highlighted items add to the count; the two switches choose which kinds are looked at.
  // The count is added to, so the caller must start it at 0.
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (QTV_TreeGroup* group = AsGroup(node)) {
      if (groups && group->IsHighlighted()) ++count;
      if (members)
        for (auto queue = LiveMembers(group); !queue.empty(); queue.pop_front())
          if (queue->IsHighlighted()) ++count;
    }
    CountInto(node->GetFirstChild(), members, groups, count);
  }
}

void CollectInto(QTV_TreeNode* start, bool groups, bool members, bool onlyHighlighted, QTV_List<QTV_BaseClass*>& out) {
  // A group comes before its members, and those before its child groups. A member listed in two
  // groups is appended twice.
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (QTV_TreeGroup* group = AsGroup(node)) {
      if (groups && (!onlyHighlighted || group->IsHighlighted())) out.push_back(group);
      if (members)
        for (auto queue = LiveMembers(group); !queue.empty(); queue.pop_front())
          if (!onlyHighlighted || queue->IsHighlighted()) out.push_back(queue);
    }
    CollectInto(node->GetFirstChild(), groups, members, onlyHighlighted, out);
  }
}

// Unlinks the highlighted groups below the top and takes the highlighted
// members out of the lists; what is to be deleted goes to the two lists.
void TakeOutHighlighted(QTV_TreeNode* start, const QTV_TreeNode* keep, std::vector<QTV_TreeGroup*>& groups, std::vector<QTV_BaseClass*>& members,
                        std::unordered_set<QTV_BaseClass*>& seen) {
  for (QTV_TreeNode* node = start; node;) {
    // Read before the node can be detached, since detaching takes it out of the sibling chain.
    QTV_TreeNode* next = node->GetNextSibling();
    QTV_TreeGroup* group = AsGroup(node);
    // The group passed as `keep` and groups without a parent stay even when highlighted, so a tree
    // never loses its root here.
    if (group && node != keep && group->GetParent() && group->IsHighlighted()) {
      // The qualified call does the plain unlinking; QTV_TreeGroup::Detach would take the tree
      // lock again, which the caller already holds. The subtree leaves with the group and is not
      // searched, as its members are deleted along with it.
      group->QTV_TreeNode::Detach();
      groups.push_back(group);
      node = next;
      continue;
    }
    if (group) {
      QTV_List<QTV_BaseClass*>& list = group->GetMembers();
      QTV_List<QTV_BaseClass*> kept;
      kept.reserve(list.size());
      for (QTV_BaseClass* member : list) {
        // An entry whose object died elsewhere (it was listed twice) is dropped.
        if (!member || !member->IsIntact()) continue;
        // Members that are not highlighted keep their order. A highlighted one leaves every list
        // it is found in, but goes to the delete list only the first time, so it is not deleted
        // twice.
        if (!member->IsHighlighted()) {
          kept.push_back(member);
        } else if (seen.insert(member).second) {
          members.push_back(member);
        }
      }
      // The list is replaced as a whole after the loop, so nothing is erased while it is being
      // walked.
      list.swap(kept);
    }
    TakeOutHighlighted(node->GetFirstChild(), keep, groups, members, seen);
    node = next;
  }
}

// Appends the live members of the group's subtree: its own, then each child's subtree.
void AppendSubtreeMembers(QTV_TreeNode* node, QTV_List<QTV_BaseClass*>& list) {
  // Takes every live member, highlighted or not.
  if (QTV_TreeGroup* group = AsGroup(node))
    for (auto queue = LiveMembers(group); !queue.empty(); queue.pop_front()) list.push_back(queue);
  for (QTV_TreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    AppendSubtreeMembers(child, list);
}

void StorePaths(QTV_TreeNode* start, std::string& path) {
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    // The length is remembered so that the path can be cut back for the next sibling. With A
    // holding B, members of A get "A:" and members of B get "A:B:"; a sibling C of A then starts
    // again from the empty path and gets "C:".
    const size_t saved = path.size();
    if (QTV_TreeGroup* group = AsGroup(node)) {
      path += group->GetName();
      path += ':';
      // Owned texts are read into the program's 1000-character strings: longer paths are cut.
      const std::string text = path.substr(0, QTV_String::kMaxLength);
      // Only the stored text is cut; `path` stays whole, so the cut-back by length below remains
      // right for long paths.
      group->SetOwnedText(text.c_str());
      for (auto members = LiveMembers(group); !members.empty(); members.pop_front())
        members->SetOwnedText(text.c_str());
    }
    if (node->GetFirstChild()) StorePaths(node->GetFirstChild(), path);
    path.resize(saved);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, ownership

QTV_TreeGroup::QTV_TreeGroup() : members_(new QTV_List<QTV_BaseClass*>()) {
  // The member list is allocated with the group and belongs to it until the destructor deletes it.
  QTV_TRACE("QTV_TreeGroup::QTV_TreeGroup", 1);
  SetName("%s", QTV_UITextTable::GetText(kNewFolderText));
}

// A group owns its members: deleting it deletes those that are still intact. Code that wants to
// keep them must empty the list first, as ExtractHighlighted does. The tree lock is not taken
// here.
QTV_TreeGroup::~QTV_TreeGroup() {
  for (QTV_BaseClass* member : *members_)
    if (member && member->IsIntact()) delete member;
  delete members_;
  members_ = nullptr;
}

void QTV_TreeGroup::DeleteChildren() {
  // Child groups go first, then this group's own members. The group itself stays usable, with an
  // empty list.
  QTV_TreeNode::DeleteChildren();
  QTV_List<QTV_BaseClass*> doomed;
  {
    ThreadLockerGuard guard(&GetTreeLock());
    // The list is emptied under the lock and its items are deleted after the lock is released, so
    // other threads see an empty list, not one with items being destroyed.
    doomed.swap(*members_);
    memberCursor_ = 0;
  }
  for (QTV_BaseClass* member : doomed)
    if (member && member->IsIntact()) delete member;
}

// One lock for all trees. The thread that holds it must be able to take it again, because
// FindItemByID, HasAnyMembers and others lock once more at each level of their recursion.
ThreadLocker& QTV_TreeGroup::GetTreeLock() {
  // Never destroyed: trees may be walked by threads still running at exit.
  static ThreadLocker* lock = new ThreadLocker;
  return *lock;
}

// ---------------------------------------------------------------------------
// Members

void QTV_TreeGroup::AddMember(QTV_BaseClass* member) {
  // The group becomes responsible for deleting the member. Nothing checks for duplicates: adding
  // the same item twice lists it twice.
  ThreadLockerGuard guard(&GetTreeLock());
  members_->push_back(member);
}

void QTV_TreeGroup::RemoveMember(QTV_BaseClass* member) {
  ThreadLockerGuard guard(&GetTreeLock());
  // Each group visited has its cursor set back to the start, since erasing shifts the entries
  // behind it. At most one entry per group is erased, and the member itself is not deleted: it
  // passes to the caller.
  memberCursor_ = 0;
  for (auto it = members_->begin(); it != members_->end(); ++it) {
    if (*it != member) continue;
    members_->erase(it);
    break;
  }
  for (QTV_TreeNode* child = GetFirstChild(); child; child = child->GetNextSibling())
    if (QTV_TreeGroup* group = AsGroup(child)) group->RemoveMember(member);
}

void QTV_TreeGroup::RemoveAndDeleteMember(QTV_TreeNode* tree, QTV_BaseClass* member) {
  if (!tree || !member) return;
  // Carries the input and the result through the `void*` argument of VisitTree, whose callback
  // captures nothing.
  struct Search {
    QTV_BaseClass* member;
    bool removed = false;
  } search{member};
  {
    ThreadLockerGuard guard(&GetTreeLock());
    VisitTree(
        tree, 0,
        [](QTV_TreeNode* node, uint32_t, void* user) {
          auto* s = static_cast<Search*>(user);
          QTV_TreeGroup* group = AsGroup(node);
          if (!group) return true;
          QTV_List<QTV_BaseClass*>& list = group->GetMembers();
          for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it != s->member) continue;
            list.erase(it);
            s->removed = true;
            // Stops the walk at the first listing found. The iterator is invalid after the erase,
            // so the loop must not go on.
            return false;
          }
          return true;
        },
        &search, false);
  }
  // Deleted only if it was found in the tree, and after the lock is released. A member that is not
  // listed there is left alone and stays the caller's.
  if (search.removed && member->IsIntact()) delete member;
}

// Forgets the members of the whole subtree without deleting them, so whoever calls it must already
// hold the pointers elsewhere.
void QTV_TreeGroup::ClearMembersRecursive(QTV_TreeNode* group) {
  if (!group) return;
  ThreadLockerGuard guard(&GetTreeLock());
  if (QTV_TreeGroup* g = AsGroup(group)) {
    g->members_->clear();
    g->memberCursor_ = 0;
  }
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    ClearMembersRecursive(child);
}

QTV_List<QTV_BaseClass*> QTV_TreeGroup::GetMemberSnapshot() const {
  ThreadLockerGuard guard(&GetTreeLock());
  // Returns a copy, so the caller can walk it without the lock while the list changes. It holds
  // pointers only: an item may be deleted meanwhile, which is why ExpandPathTo tests IsIntact.
  return *members_;
}

QTV_BaseClass* QTV_TreeGroup::FirstMember() {
  ThreadLockerGuard guard(&GetTreeLock());
  // Starts a walk that NextMember continues. The cursor belongs to the group, not to the caller,
  // so two walks over the same group disturb each other.
  memberCursor_ = 0;
  return members_->empty() ? nullptr : (*members_)[0];
}

QTV_BaseClass* QTV_TreeGroup::NextMember() {
  ThreadLockerGuard guard(&GetTreeLock());
  // Steps first, then reads. With three members, FirstMember gives entry 0 and NextMember gives
  // entries 1 and 2, then null. The cursor stops at the size, so further calls keep giving null.
  if (memberCursor_ < members_->size()) ++memberCursor_;
  return memberCursor_ < members_->size() ? (*members_)[memberCursor_] : nullptr;
}

// ---------------------------------------------------------------------------
// Child links

void QTV_TreeGroup::AddChild(QTV_TreeNode* node) {
  // This and the three methods below only add the tree lock to the base operation, so that links
  // do not change under a walk that holds it.
  ThreadLockerGuard guard(&GetTreeLock());
  QTV_TreeNode::AddChild(node);
}

void QTV_TreeGroup::InsertAfter(QTV_TreeNode* node) {
  ThreadLockerGuard guard(&GetTreeLock());
  QTV_TreeNode::InsertAfter(node);
}

void QTV_TreeGroup::InsertBefore(QTV_TreeNode* node) {
  ThreadLockerGuard guard(&GetTreeLock());
  QTV_TreeNode::InsertBefore(node);
}

void QTV_TreeGroup::Detach() {
  ThreadLockerGuard guard(&GetTreeLock());
  QTV_TreeNode::Detach();
}

// ---------------------------------------------------------------------------
// Searches, counts, collections, visits

QTV_BaseClass* QTV_TreeGroup::FindItemByID(QTV_TreeNode* group, uint32_t id, bool inMembers, bool inGroups) {
  // Searches the given group and its subtree but not its siblings, unlike FindGroupByID.
  if (!group) return nullptr;
  ThreadLockerGuard guard(&GetTreeLock());
  if (QTV_TreeGroup* g = AsGroup(group)) {
    if (inGroups && g->GetID() == id) return g;
    if (inMembers)
      for (auto members = LiveMembers(g); !members.empty(); members.pop_front())
        if (members->GetID() == id) return members;
  }
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    if (QTV_BaseClass* found = FindItemByID(child, id, inMembers, inGroups)) return found;
  return nullptr;
}

QTV_TreeGroup* QTV_TreeGroup::FindGroupByID(QTV_TreeNode* tree, uint32_t id) {
  // An id that belongs to a member gives the group holding it, and a group's own id gives that
  // group. Siblings of the start are searched too.
  ThreadLockerGuard guard(&GetTreeLock());
  for (QTV_TreeNode* node = tree; node; node = node->GetNextSibling()) {
    if (QTV_TreeGroup* group = AsGroup(node)) {
      if (group->GetID() == id) return group;
      for (auto members = LiveMembers(group); !members.empty(); members.pop_front())
        if (members->GetID() == id) return group;
    }
    if (QTV_TreeGroup* found = FindGroupByID(node->GetFirstChild(), id)) return found;
  }
  return nullptr;
}

QTV_BaseClass* QTV_TreeGroup::FindMemberByName(QTV_TreeNode* tree, const char* name) {
  if (!tree || !name) return nullptr;
  ThreadLockerGuard guard(&GetTreeLock());
  // Names are compared without case, but a project may hold names that differ
  // only in case (from files written elsewhere): the exact one must win so that
  // they never resolve to one item.
  if (QTV_BaseClass* exact = FindNamed(tree, name, true)) return exact;
  // Reached only when no name in the whole tree matches exactly, so a "wood" found earlier does
  // not win over a later "Wood" when "Wood" is asked for.
  return FindNamed(tree, name, false);
}

QTV_BaseClass* QTV_TreeGroup::FindOwnMemberByName(QTV_TreeNode* node, const char* name) {
  // Looks at this one group's list and does not go down into child groups. The first match without
  // regard to case wins.
  QTV_TreeGroup* group = node && name ? AsGroup(node) : nullptr;
  if (!group) return nullptr;
  ThreadLockerGuard guard(&GetTreeLock());
  for (auto members = LiveMembers(group); !members.empty(); members.pop_front())
    if (StrCmpNoCase(members->GetName().c_str(), name) == 0) return members;
  return nullptr;
}

QTV_BaseClass* QTV_TreeGroup::FindFirstMember(QTV_TreeNode* tree) {
  ThreadLockerGuard guard(&GetTreeLock());
  for (QTV_TreeNode* node = tree; node; node = node->GetNextSibling()) {
    if (QTV_TreeGroup* group = AsGroup(node)) {
      // FirstMember also resets the group's cursor, so this search interrupts a FirstMember and
      // NextMember walk in progress on any group it passes.
      QTV_BaseClass* first = group->FirstMember();
      // A dead first entry counts as none.
      if (first && first->IsIntact()) return first;
    }
    if (QTV_BaseClass* found = FindFirstMember(node->GetFirstChild())) return found;
  }
  return nullptr;
}

uint32_t QTV_TreeGroup::CountNodes(QTV_TreeNode* tree, bool members, bool groups) {
  ThreadLockerGuard guard(&GetTreeLock());
  // Only highlighted items are counted, whatever the two switches are. Their order here is
  // members, then groups; CollectNodes takes groups first.
  uint32_t count = 0;
  CountInto(tree, members, groups, count);
  return count;
}

QTV_List<QTV_BaseClass*>* QTV_TreeGroup::CollectNodes(QTV_TreeNode* tree, bool groups, bool members,
                                                      bool onlyHighlighted) {
  // The caller owns the returned list and must delete it; the items in it still belong to the
  // tree.
  auto* list = new QTV_List<QTV_BaseClass*>();
  ThreadLockerGuard guard(&GetTreeLock());
  CollectInto(tree, groups, members, onlyHighlighted, *list);
  return list;
}

bool QTV_TreeGroup::HasAnyMembers(QTV_TreeNode* tree) {
  ThreadLockerGuard guard(&GetTreeLock());
  for (QTV_TreeNode* node = tree; node; node = node->GetNextSibling()) {
    QTV_TreeGroup* group = AsGroup(node);
    // Tests the length of the list only, so an entry that is null or no longer intact also counts.
    if (group && !group->members_->empty()) return true;
    if (HasAnyMembers(node->GetFirstChild())) return true;
  }
  return false;
}

void QTV_TreeGroup::CollectMapSources(QTV_TreeNode* start, QTV_RootClassQueue<QTV_MaterialMapSource*>& queue,
                                      bool highlightedOnly) {
  ThreadLockerGuard guard(&GetTreeLock());
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (QTV_TreeGroup* group = AsGroup(node)) {
      auto sources = group->GetMembers().GetParsingQueue<QTV_MaterialMapSource>();
      for (; !sources.empty(); sources.pop_front()) {
        QTV_MaterialMapSource* source = sources;
        // Appended behind whatever the queue already holds.
        if (!highlightedOnly || source->IsHighlighted()) queue.push_back(source);
      }
    }
    if (node->GetFirstChild()) CollectMapSources(node->GetFirstChild(), queue, highlightedOnly);
  }
}

bool QTV_TreeGroup::VisitTree(QTV_TreeNode* node, uint32_t depth, VisitCallback callback, void* user, bool postOrder) {
  // Takes no lock: a caller that needs a stable tree must hold it, as RemoveAndDeleteMember does.
  // The node's links are read after the callback, so a callback must not detach or delete the node
  // it is given. The depth grows by one per level and siblings share it.
  for (; node; node = node->GetNextSibling()) {
    if (!postOrder && !callback(node, depth, user)) return false;
    if (node->GetFirstChild() && !VisitTree(node->GetFirstChild(), depth + 1, callback, user, postOrder)) return false;
    if (postOrder && !callback(node, depth, user)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Highlighting

void QTV_TreeGroup::SelectItem(uint32_t id, bool extendRange, bool toggle) {
  QTV_TRACE("QTV_TreeGroup::SelectItem", 1);
  auto* top = dynamic_cast<QTV_TopTreeGroup*>(this);
  // The anchor for ranges is kept on the top group only. Called on any other group, the anchor is
  // 0, and extending or toggling just adds a highlight.
  uint32_t anchor = top ? top->lastHighlightedID : 0;
  // A plain selection clears everything before the id is looked up, so an unknown id leaves the
  // tree with no highlight and no anchor.
  if (!extendRange && !toggle) {
    if (top) top->lastHighlightedID = 0;
    anchor = 0;
    SetSubtreeHighlight(this, false);
  }
  QTV_BaseClass* item = FindItemByID(this, id, true, true);
  if (!item) return;

  if ((extendRange || toggle) && anchor != 0) {
    if (extendRange) {
      const int64_t a = PositionOf(this, anchor);
      const int64_t b = PositionOf(this, id);
      // The anchor may have left the tree since it was set; the existing highlights then stay as
      // they are.
      if (a < 0 || b < 0) return;
      // The range works in both directions: with the anchor at 5 and the new item at 2, items 2 to
      // 5 are highlighted, four in all.
      const int64_t low = a < b ? a : b;
      const int64_t high = a < b ? b : a;
      // The new range replaces all earlier highlights. The anchor does not move, so the next range
      // starts from the same item.
      SetSubtreeHighlight(this, false);
      int64_t position = 0;
      auto visit = [low, high](QTV_BaseClass* entry, int64_t at) {
        if (at > high) return false;
        if (at >= low) entry->SetHighlighted(true);
        return true;
      };
      NumberItems(this, position, visit);
    } else {
      // A toggle leaves the other items and the anchor unchanged.
      item->SetHighlighted(!item->IsHighlighted());
    }
    return;
  }
  // Reached by a plain selection, or by extending or toggling without an anchor; the item becomes
  // the anchor for the next range.
  if (top) top->lastHighlightedID = id;
  item->SetHighlighted(true);
}

void QTV_TreeGroup::ClearHighlight() {
  if (auto* top = dynamic_cast<QTV_TopTreeGroup*>(this)) top->lastHighlightedID = 0;
  SetSubtreeHighlight(this, false);
}

uint32_t QTV_TreeGroup::GetLastHighlighted() {
  auto* top = dynamic_cast<QTV_TopTreeGroup*>(this);
  if (!top || top->lastHighlightedID == 0) return 0;
  QTV_BaseClass* item = QTV_BaseClassA::GetByID(top->lastHighlightedID);
  // The getter also writes: an anchor that no longer exists or is no longer highlighted is
  // forgotten, so the id returned refers to a highlighted item or is 0.
  if (!item || !item->IsHighlighted()) top->lastHighlightedID = 0;
  return top->lastHighlightedID;
}

void QTV_TreeGroup::SetLastHighlighted(uint32_t id) {
  if (auto* top = dynamic_cast<QTV_TopTreeGroup*>(this)) top->lastHighlightedID = id;
}

void QTV_TreeGroup::DeleteHighlighted() {
  QTV_TRACE("QTV_TreeGroup::DeleteHighlighted", 1);
  std::vector<QTV_TreeGroup*> groups;
  std::vector<QTV_BaseClass*> members;
  std::unordered_set<QTV_BaseClass*> seen;
  {
    ThreadLockerGuard guard(&GetTreeLock());
    memberCursor_ = 0;
    // The group itself is passed as `keep`, so a highlight on it does not delete it, though its
    // highlighted members go.
    TakeOutHighlighted(this, this, groups, members, seen);
  }
  // Deleted outside the lock: destructors may wait for workers that walk trees.
  for (QTV_TreeGroup* group : groups) delete group;
  // The groups went first and took their members with them. A member collected here may also have
  // been listed in one of those groups, hence the test before deleting.
  for (QTV_BaseClass* member : members)
    if (member->IsIntact()) delete member;
  // The anchor may have been among the deleted items.
  if (auto* top = dynamic_cast<QTV_TopTreeGroup*>(this)) top->lastHighlightedID = 0;
}

void QTV_TreeGroup::ExtractHighlighted(QTV_TreeGroup* group, QTV_List<QTV_BaseClass*>& list) {
  if (!group) return;
  ThreadLockerGuard guard(&GetTreeLock());
  // A highlighted group gives up all members of its subtree, highlighted or not, and is deleted. A
  // root is treated as not highlighted.
  if (group->IsHighlighted() && group->GetParent()) {
    AppendSubtreeMembers(group, list);
    group->QTV_TreeNode::Detach();
    // Must come between collecting the members and deleting the group: the destructor would
    // otherwise delete the very members just put in `list`.
    ClearMembersRecursive(group);
    delete group;
    return;
  }
  // Highlighted members of a group that stays are only listed; they also remain in the group's own
  // list.
  for (auto members = LiveMembers(group); !members.empty(); members.pop_front())
    if (members->IsHighlighted()) list.push_back(members);
  for (QTV_TreeNode* child = group->GetFirstChild(); child;) {
    // Read first, because the call below may delete the child.
    QTV_TreeNode* next = child->GetNextSibling();
    if (QTV_TreeGroup* childGroup = AsGroup(child)) ExtractHighlighted(childGroup, list);
    child = next;
  }
}

void QTV_TreeGroup::UpdateGroupPaths(QTV_TreeNode* tree) {
  ThreadLockerGuard guard(&GetTreeLock());
  std::string path;
  StorePaths(tree, path);
}

bool QTV_TreeGroup::KeepMemberNameApart(QTV_TreeNode* group, QTV_BaseClass* member, bool ignoreCase) {
  if (!group || !member) return false;
  const QTV_String name = member->GetName();
  // The rule starts from the wanted name and is fed the other names only if a clash is found.
  QTV_UniqueNameRule rule(name.c_str());
  {
    ThreadLockerGuard guard(&GetTreeLock());
    // Readers call this for every block: the common case, a free name, costs one comparison per item.
    bool shared = false;
    auto compare = [&](QTV_BaseClass* item) {
      // Answering true continues the walk. The member does not clash with itself, and folder names
      // do not count.
      if (item == member || dynamic_cast<QTV_TreeGroup*>(item)) return true;
      const char* other = item->GetName().c_str();
      shared = (ignoreCase ? StrCmpNoCase(other, name.c_str()) : strcmp(other, name.c_str())) == 0;
      return !shared;
    };
    ForEachItem(group, compare);
    if (!shared) return false;
    // The first walk stopped at the first clash; this one runs over the whole subtree, so the rule
    // learns every name in use and not just the clashing one.
    auto consider = [&](QTV_BaseClass* item) {
      if (item != member && !dynamic_cast<QTV_TreeGroup*>(item)) rule.Consider(item->GetName().c_str());
      return true;
    };
    ForEachItem(group, consider);
  }
  // Renamed outside the lock: a union passes its name on to its members.
  const QTV_String unique = rule.Result();
  // The name is passed as an argument, so a percent sign in it is not read as a format. The true
  // result tells the caller that the member was renamed.
  member->SetName("%s", unique.c_str());
  return true;
}

// ---------------------------------------------------------------------------
// Text blocks

bool QTV_TreeGroup::SaveToStream_Text(FILE* file, bool) {
  QTV_TRACE("QTV_TreeGroup::SaveToStream_Text", 1);
  // One call saves this group and its later siblings; the parent starts it
  // at its first child.
  const bool result = SaveGroupBlock(file);
  for (QTV_TreeNode* node = GetNextSibling(); node; node = node->GetNextSibling())
    if (QTV_TreeGroup* sibling = AsGroup(node)) sibling->SaveGroupBlock(file);
  return result;
}

bool QTV_TreeGroup::SaveGroupBlock(FILE* file) {
  // Only "excludeFromSaving" leaves a group out; a hidden one keeps its
  // members and child groups in the file like any other.
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  // The group without a parent is the tree itself: it writes its own keyword, an empty name and no
  // base properties. Every other group is a "group" block with its name.
  const bool isTop = GetParent() == nullptr;
  TStartTextFileBlock block(isTop ? blockKeyword.c_str() : "group", isTop ? "" : GetName().c_str(), file, true);
  if (!isTop) QTV_BaseClass::SaveToStream_Text(file, false);
  QTV_WriteKeyInt(file, "Hidden", hidden ? 1 : 0);
  fputc('\n', file);
  // Members are written before the child groups, each group's items inside its own block.
  for (auto members = LiveMembers(this); !members.empty(); members.pop_front())
    members->SaveToStream_Text(file, true);
  // SaveGroupBlock is called for each child, not SaveToStream_Text, which would also write the
  // later siblings: of three children, the last would land in the file three times.
  for (QTV_TreeNode* child = GetFirstChild(); child; child = child->GetNextSibling())
    if (QTV_TreeGroup* group = AsGroup(child)) group->SaveGroupBlock(file);
  return true;
}

bool QTV_TreeGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  // The base class gets each line first; only what it does not recognise is compared with the keys
  // below.
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("Hidden")) {
    // Starts at 0, so the group counts as shown unless a nonzero number is read.
    int32_t flag = 0;
    line.GetInt(flag);
    hidden = flag != 0;
    return true;
  }
  if (line.IsKey("group")) {
    // Every child hook, also a derived tree's, reads its block under the nesting bound.
    LoadNestingScope nesting;
    return LoadChildGroup(file, key, value);
  }
  return false;
}

bool QTV_TreeGroup::LoadChildGroup(FILE* file, const QTV_String&, const QTV_String& value) {
  QTV_TRACE("QTV_TreeGroup::LoadChildGroup", 1);
  QTV_TreeGroup* child = NewNamedGroup(value.c_str());
  if (!child) return false;
  // Linked before its block is read, so the child can reach the root through its parents while
  // reading, and is already in the tree if the read throws.
  AddChild(child);
  child->LoadFromStream_Text(file, false);
  return true;
}

// ---------------------------------------------------------------------------
// Sorting and unfolding

namespace {

// A null or dead entry sorts as an empty name, which puts it ahead of named ones instead of
// failing the sort.
const char* SortName(QTV_BaseClass* item) { return item && item->IsIntact() ? item->GetName().c_str() : ""; }

// A strict comparison, as std::stable_sort requires: names that differ only in case are equal and
// keep their order.
bool NameBefore(QTV_BaseClass* a, QTV_BaseClass* b) { return StrCmpNoCase(SortName(a), SortName(b)) < 0; }

}  // namespace

void QTV_TreeGroup::SortByName(QTV_TreeNode* tree, bool sortChildren, bool sortMembers) {
  ThreadLockerGuard guard(&GetTreeLock());
  for (QTV_TreeNode* node = tree; node; node = node->GetNextSibling()) {
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    // A node that is not a group is passed over together with its subtree.
    if (!group) continue;
    if (sortChildren && group->GetFirstChild()) {
      // A stable order: children with equal names keep theirs.
      std::vector<QTV_TreeNode*> children;
      for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
        children.push_back(child);
      std::stable_sort(children.begin(), children.end(), [](QTV_TreeNode* a, QTV_TreeNode* b) {
        // A child that is not a group casts to null and so sorts as an empty name.
        return NameBefore(dynamic_cast<QTV_TreeGroup*>(a), dynamic_cast<QTV_TreeGroup*>(b));
      });
      // All children are unlinked before any is added back, so the new order is simply the order
      // of the AddChild calls.
      for (QTV_TreeNode* child : children) child->Detach();
      for (QTV_TreeNode* child : children) group->QTV_TreeNode::AddChild(child);
    }
    if (sortMembers) std::stable_sort(group->members_->begin(), group->members_->end(), NameBefore);
    SortByName(group->GetFirstChild(), sortChildren, sortMembers);
  }
}

bool QTV_TreeGroup::ExpandPathTo(QTV_TreeNode* tree, QTV_BaseClass* item) {
  // The result reads in reverse: true means "not found, go on", false means the item was found and
  // the walk must stop. A null item gives true and unfolds nothing.
  if (!item) return true;
  for (QTV_TreeNode* node = tree; node; node = node->GetNextSibling()) {
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    if (!group) continue;
    bool here = static_cast<QTV_BaseClass*>(group) == item;
    // Works on a copy of the list, so the tree lock is held only while copying and not while
    // comparing.
    for (QTV_BaseClass* member : group->GetMemberSnapshot())
      if (!here && member == item && member->IsIntact()) here = true;
    if (here) {
      // Unfolds the group itself and every group above it, since one collapsed ancestor would
      // still hide the item.
      for (QTV_TreeNode* up = group; up; up = up->GetParent())
        if (auto* folder = dynamic_cast<QTV_TreeGroup*>(up)) folder->SetCollapsed(false);
      return false;
    }
    if (!ExpandPathTo(group->GetFirstChild(), item)) return false;
  }
  return true;
}
