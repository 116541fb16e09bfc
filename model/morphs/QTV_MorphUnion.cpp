/*
 * Reads, writes and searches morph unions and their folders, and copies the three strengths
 * between a union and its member morphs. A union refers to its morphs by id and resolves them on
 * use, so a morph may be deleted without telling it. Reading a "morph" block starts in the folder,
 * which finds or creates the union, and then passes to the union itself for the block's lines.
 * Reading changes the union's own strengths; the morphs receive them when ApplyStrengthToMorphs is
 * called.
 */
#include "morphs/QTV_MorphUnion.h"

#include "base/QTV_Errors.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"

void QTV_MorphUnion::SetName(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  // The call goes to the QTV_Union version, which renames the live member morphs along with the
  // union.
  QTV_Union<QTV_Morph>::SetName(format, QTV_PRINTF_ARGS);
}

bool QTV_MorphUnion::SaveToStream_Text(FILE* file, bool writeBlockLines) {
  QTV_TRACE("QTV_MorphUnion::SaveToStream_Text", 1);
  // Tested before the block is opened, so that an excluded union leaves no empty block in the
  // file.
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("morph", GetName().c_str(), file, writeBlockLines);
  // The block lines belong to `block` above, hence false: the base writes its keys into the block
  // that is already open.
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  QTV_WriteKeyFloat8(file, "Strength", Strength);
  QTV_WriteKeyFloat8(file, "MinStrength", MinStrength);
  QTV_WriteKeyFloat8(file, "MaxStrength", MaxStrength);
  QTV_WriteKeyInt(file, "Current", Current ? 1 : 0);
  return true;
}

bool QTV_MorphUnion::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("Strength")) {
    line.GetFloat(Strength);
  } else if (line.IsKey("MinStrength")) {
    line.GetFloat(MinStrength);
  } else if (line.IsKey("MaxStrength")) {
    line.GetFloat(MaxStrength);
  } else if (line.IsKey("Current")) {
    line.GetBool(Current);
  }
  return line.WasHandled();
}

void QTV_MorphUnion::ApplyStrengthToMorphs() {
  // Shortens the stored list as well: ids {5, 9, 12} with 9 deleted become {5, 12}, and two morphs
  // are written.
  RemoveDeadMembers();
  for (uint32_t id : members)
    if (QTV_Morph* morph = Resolve(id)) ApplyStrengthToMorph(morph);
}

// Copies the values as they are, without clamping: Strength 1.5 arrives as 1.5 even with
// MaxStrength 1.
void QTV_MorphUnion::ApplyStrengthToMorph(QTV_Morph* morph) const {
  if (!morph) return;
  morph->Strength = Strength;
  morph->MinStrength = MinStrength;
  morph->MaxStrength = MaxStrength;
}

// The reverse copy. A null morph leaves the union as it was, and the other members do not get the
// new values here.
void QTV_MorphUnion::TakeStrengthsFromMorph(const QTV_Morph* morph) {
  if (!morph) return;
  Strength = morph->Strength;
  MinStrength = morph->MinStrength;
  MaxStrength = morph->MaxStrength;
}

// ---------------------------------------------------------------------------
// Union folders

namespace {
// Passed to the folder search as its maker, so that folders it adds survive the cast in
// FindOrCreateFolder.
QTV_TreeGroup* MakeUnionFolder() { return new QTV_MorphUnionGroup(); }
}  // namespace

bool QTV_MorphUnionGroup::LoadChildGroup(FILE* file, const QTV_String&, const QTV_String& value) {
  auto* child = new QTV_MorphUnionGroup();
  if (!child) return false;
  child->SetName("%s", value.c_str());
  // Attached before its contents are read: a "morph" block inside climbs the parents to search the
  // whole tree, and from a detached folder it would find only the unions below that folder.
  AddChild(child);
  child->LoadFromStream_Text(file, false);
  return true;
}

bool QTV_MorphUnionGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                             const QTV_String& value) {
  if (QTV_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (!line.IsKey("morph")) return false;
  // The search starts at the root, since the union may already sit in another folder; it then
  // stays there and is only updated by this block.
  QTV_TreeNode* root = this;
  while (root->GetParent()) root = root->GetParent();
  QTV_MorphUnion* target = FindMorphUnionByExactName(root, value.c_str());
  if (!target) {
    target = new QTV_MorphUnion();
    if (!target) QTV_ThrowError("Cannot create a morph union");
    // A block without a "Name" line keeps its title as the name.
    target->SetName("%s", value.c_str());
    AddMember(target);
  }
  target->LoadFromStream_Text(file, false);
  // A "Name" line may give the name of another union of the tree: the two
  // would be read back as one.
  QTV_TreeGroup::KeepMemberNameApart(root, target, false);
  return true;
}

QTV_MorphUnionGroup* QTV_MorphUnionGroup::FindOrCreateFolder(QTV_MorphUnionGroup* start, const char* path,
                                                             bool create) {
  return dynamic_cast<QTV_MorphUnionGroup*>(QTV_FindOrCreateGroupFolder(start, path, create, &MakeUnionFolder));
}

QTV_MorphUnion* QTV_MorphUnionGroup::FindMorphUnionByName(QTV_TreeNode* folder, const char* name) {
  return dynamic_cast<QTV_MorphUnion*>(QTV_FindTreeMemberByNameNoCase(folder, name));
}

QTV_MorphUnion* QTV_MorphUnionGroup::FindMorphUnionByExactName(QTV_TreeNode* folder, const char* name) {
  // Names that differ only in letter case are different unions, as their morphs are.
  return dynamic_cast<QTV_MorphUnion*>(QTV_FindTreeMemberByName(folder, name, false));
}

// Returns true in every case, so a node without members does not end the visit.
bool GetMorphUnionList_OnVisit(QTV_TreeNode* folder, uint32_t, void* user) {
  auto* list = static_cast<QTV_List<QTV_SafePtr<QTV_MorphUnion>>*>(user);
  auto* group = dynamic_cast<QTV_TreeGroup*>(folder);
  if (!group || !list) return true;
  for (QTV_BaseClass* member : group->GetMemberSnapshot())
    if (auto* u = member && member->IsIntact() ? dynamic_cast<QTV_MorphUnion*>(member) : nullptr)
      list->push_back(QTV_SafePtr<QTV_MorphUnion>(u));
  return true;
}

namespace {
// `siblings` is false only for the starting node, which keeps the walk inside the given tree. For
// A with children B and C, and D below B, the order is A, B, D, C.
void CollectUnions(QTV_TreeNode* node, bool onlyHighlighted, QTV_List<QTV_MorphUnion*>& out, bool siblings) {
  for (; node; node = siblings ? node->GetNextSibling() : nullptr) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node))
      for (QTV_BaseClass* member : group->GetMemberSnapshot())
        if (auto* u = member && member->IsIntact() ? dynamic_cast<QTV_MorphUnion*>(member) : nullptr)
          if (!onlyHighlighted || u->IsHighlighted()) out.push_back(u);
    CollectUnions(node->GetFirstChild(), onlyHighlighted, out, true);
    if (!siblings) break;
  }
}
}  // namespace

// Appends to `out` without clearing it. The pointers are plain ones and do not keep the unions
// alive.
void QTV_CollectMorphUnions(QTV_TreeNode* tree, bool onlyHighlighted, QTV_List<QTV_MorphUnion*>& out) {
  CollectUnions(tree, onlyHighlighted, out, false);
}
