/*
 * Stores selection presets and reads the two folder trees that hold them and a mesh's selections.
 * While a file loads, each tree's reader hands a key to the base group first and then tries
 * "selection", looking the name up from the top of the tree before it makes a new item. Child
 * folders call the same readers, so one load recurses through the whole tree. The searches by name
 * or path and the walks that gather unions work on the trees that this loading builds.
 */
#include "selections/QTV_SelectionUnion.h"

#include "base/QTV_Errors.h"
#include "base/QTV_Trace.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_TextBlock.h"

// ---------------------------------------------------------------------------
// Unions

void QTV_SelectionUnion::SetName(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_Union<QTV_Selection>::SetName(format, QTV_PRINTF_ARGS);
}

bool QTV_SelectionUnion::SaveToStream_Text(FILE* file, bool openBlock) {
  QTV_TRACE("QTV_SelectionUnion::SaveToStream_Text", 1);
  // Tested before the block starts, so an excluded union leaves nothing in the file, not even an
  // empty block.
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("selection", GetName().c_str(), file, openBlock);
  // The block titled with the union's name is started above, hence false here: the base must not
  // open another.
  return QTV_BaseClass::SaveToStream_Text(file, false);
}

bool QTV_SelectionUnion::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                            const QTV_String& value) {
  return QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value);
}

int32_t QTV_SelectionUnion::GetSelectionType() {
  // Changes the member list although this is a getter. Without it the front id could belong to a
  // dead selection and hide the type of a live one behind it.
  RemoveDeadMembers();
  if (members.empty()) return 0;
  QTV_Selection* first = QTV_Selection::FindByID(members.front());
  return first ? first->SelectionType : 0;
}

// ---------------------------------------------------------------------------
// Shared walks

namespace {

// The node must not be null; a node without a parent is its own top. The readers start here so
// that a name held in any folder is found, not just in the one being read.
QTV_TreeNode* TopOf(QTV_TreeNode* node) {
  while (node->GetParent()) node = node->GetParent();
  return node;
}

// The folder class matters: FindGroupByPath casts its result, so a created folder of another class
// would come back as null.
QTV_TreeGroup* MakeUnionFolder() { return new QTV_SelectionUnionGroup(); }
QTV_TreeGroup* MakeSelectionFolder() { return new QTV_SelectionTreeGroup(); }

// The first member (members before children, then later siblings) whose name
// equals `name`: ignoring case for the searches, exactly for the readers.
template <class T>
T* FindByName(QTV_TreeNode* start, const char* name, bool ignoreCase) {
  // The cast follows the search: if the first match is of another type the answer is null, and
  // later matches are not tried.
  return dynamic_cast<T*>(QTV_FindTreeMemberByName(start, name, ignoreCase));
}

}  // namespace

// ---------------------------------------------------------------------------
// The preset tree

bool QTV_SelectionUnionGroup::LoadChildGroup(FILE* file, const QTV_String&, const QTV_String& value) {
  auto* child = new QTV_SelectionUnionGroup();
  if (!child) return false;
  // Names come from the file, so they go through "%s"; a '%' in one would otherwise be read as a
  // format.
  child->SetName("%s", value.c_str());
  // Attached before its content is read: TopOf climbs through the parents, and a loose child would
  // see only itself and duplicate names held elsewhere.
  AddChild(child);
  child->LoadFromStream_Text(file, false);
  return true;
}

bool QTV_SelectionUnionGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                                 const QTV_String& value) {
  if (QTV_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (!line.IsKey("selection")) return false;
  // Only the name of a saved union comes back; its block is skipped by the
  // loader, and its members are tied to it again by name.
  if (FindByName<QTV_SelectionUnion>(TopOf(this), value.c_str(), false)) return true;
  auto* selectionUnion = new QTV_SelectionUnion();
  if (!selectionUnion) QTV_ThrowError("Cannot create a selection preset");
  selectionUnion->SetName("%s", value.c_str());
  AddMember(selectionUnion);
  return true;
}

QTV_SelectionUnion* QTV_SelectionUnionGroup::FindUnionByName(QTV_TreeNode* start, const char* name) {
  return FindByName<QTV_SelectionUnion>(start, name, true);
}

QTV_SelectionUnionGroup* QTV_SelectionUnionGroup::FindGroupByPath(QTV_SelectionUnionGroup* start, const char* path,
                                                                  bool create) {
  return dynamic_cast<QTV_SelectionUnionGroup*>(QTV_FindOrCreateGroupFolder(start, path, create, &MakeUnionFolder));
}

void QTV_SelectionUnionGroup::GetUnionQueue(QTV_RootClassQueue<QTV_SelectionUnion*>& out) {
  for (QTV_BaseClass* member : GetMemberSnapshot())
    if (auto* u = member && member->IsIntact() ? dynamic_cast<QTV_SelectionUnion*>(member) : nullptr)
      out.push_back(u);
}

void QTV_SelectionUnionGroup::CollectUnions(QTV_TreeNode* start, QTV_List<QTV_SelectionUnion*>& out,
                                            bool onlyHighlighted) {
  // Later siblings of `start` are included, and `out` is added to, not cleared. With group A
  // holding u1 and a child folder holding u2, then sibling B holding u3, the order is u1, u2, u3.
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_SelectionUnionGroup*>(node)) {
      QTV_RootClassQueue<QTV_SelectionUnion*> queue;
      group->GetUnionQueue(queue);
      for (; !queue.empty(); queue.pop_front()) {
        QTV_SelectionUnion* u = queue;
        if (!onlyHighlighted || u->IsHighlighted()) out.push_back(u);
      }
    }
    CollectUnions(node->GetFirstChild(), out, onlyHighlighted);
  }
}

bool GetSelectionUnionList_OnVisit(QTV_TreeNode* folder, uint32_t, void* user) {
  auto* list = static_cast<QTV_List<QTV_SafePtr<QTV_SelectionUnion>>*>(user);
  auto* group = dynamic_cast<QTV_TreeGroup*>(folder);
  // True here too, so a folder that is no group is merely passed over.
  if (!group || !list) return true;
  for (QTV_BaseClass* member : group->GetMemberSnapshot())
    if (auto* u = member && member->IsIntact() ? dynamic_cast<QTV_SelectionUnion*>(member) : nullptr)
      list->push_back(QTV_SafePtr<QTV_SelectionUnion>(u));
  return true;
}

// ---------------------------------------------------------------------------
// A mesh's tree of stored selections

bool QTV_SelectionTreeGroup::LoadChildGroup(FILE* file, const QTV_String&, const QTV_String& value) {
  auto* child = new QTV_SelectionTreeGroup();
  if (!child) return false;
  child->SetName("%s", value.c_str());
  // Must come before the load, as in the preset tree, for the name lookup to reach the whole tree.
  AddChild(child);
  child->LoadFromStream_Text(file, false);
  return true;
}

bool QTV_SelectionTreeGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                                const QTV_String& value) {
  if (QTV_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (!line.IsKey("selection")) return false;
  // A selection found in another folder stays there; only its data is read again.
  QTV_Selection* selection = FindByName<QTV_Selection>(TopOf(this), value.c_str(), false);
  if (!selection) {
    selection = new QTV_Selection(0, 0);
    if (!selection) QTV_ThrowError("Cannot create a selection");
    // The block's title names it until a "Name" line does.
    selection->SetName("%s", value.c_str());
    AddMember(selection);
  }
  selection->LoadFromStream_Text(file, false);
  return true;
}

QTV_Selection* QTV_SelectionTreeGroup::FindSelectionByName(QTV_TreeNode* start, const char* name) {
  // Case is ignored here but not by the readers, so of "Smile" and "smile" the first in tree order
  // is returned for either name.
  return FindByName<QTV_Selection>(start, name, true);
}

QTV_SelectionTreeGroup* QTV_SelectionTreeGroup::FindGroupByPath(QTV_SelectionTreeGroup* start, const char* path,
                                                                bool create) {
  return dynamic_cast<QTV_SelectionTreeGroup*>(QTV_FindOrCreateGroupFolder(start, path, create, &MakeSelectionFolder));
}
