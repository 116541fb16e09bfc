// Morph unions: the one morph the user sees, tying the equally named morph
// targets of several meshes together. A union lists its members by object id
// (at most one per mesh, kept so by the morph manager) and carries the
// strengths that are pushed into them. Ids of deleted morphs stay listed
// until the next walk drops them.
//
// The union tree is a tree of QTV_MorphUnionGroup folders; its "morph"
// blocks read into the union of exactly that name or a new one, and no two
// unions of the tree come out of the reader with one name.
#pragma once

#include <cstdint>
#include <cstdio>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_TreeGroup.h"

// Members of type T listed by id.
template <class T>
class QTV_Union : public virtual QTV_BaseClass {
 public:
  // True when a live member is read-only; dead ids are passed over.
  bool IsReadOnly() const override {
    for (uint32_t id : members)
      if (T* member = Resolve(id); member && member->IsReadOnly()) return true;
    return false;
  }
  // Passes the flag to every live member; the union stores nothing.
  void SetReadOnly(bool readOnly) override {
    for (uint32_t id : members)
      if (T* member = Resolve(id)) member->SetReadOnly(readOnly);
  }
  // Names the union (':', '\', '/', '%' become '_'), drops dead ids, then
  // gives every member the union's resulting name.
  void SetName(const char* format, QTV_PRINTF_PARAMS) override;
  // Keeps, in order, only the ids that still resolve to a T.
  void RemoveDeadMembers() {
    QTV_List<uint32_t> live;
    for (uint32_t id : members)
      if (Resolve(id)) live.push_back(id);
    if (live.size() != members.size()) members = live;
  }
  // Drops dead ids, then appends the member's id unless it is listed.
  void AddMember(T* member) {
    RemoveDeadMembers();
    if (!member) return;
    const uint32_t id = member->GetID();
    for (uint32_t listed : members)
      if (listed == id) return;
    members.push_back(id);
  }
  static T* Resolve(uint32_t id) { return id ? dynamic_cast<T*>(QTV_BaseClassA::GetByID(id)) : nullptr; }

  QTV_List<uint32_t> members;  // member object ids, insertion order
};

template <class T>
void QTV_Union<T>::SetName(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_BaseClassA::SetName(format, QTV_PRINTF_ARGS);
  RemoveDeadMembers();
  for (uint32_t id : members)
    if (T* member = Resolve(id)) member->SetName("%s", this->GetName().c_str());
}

class QTV_MorphUnion : public QTV_Union<QTV_Morph>, public QTV_UserAsset {
 public:
  QTV_MorphUnion() = default;
  ~QTV_MorphUnion() override = default;

  // A union never reports itself read-only (its members decide activation).
  bool IsReadOnly() const override { return false; }
  void SetReadOnly(bool readOnly) override { QTV_Union<QTV_Morph>::SetReadOnly(readOnly); }
  void SetName(const char* format, QTV_PRINTF_PARAMS) override;
  // "morph\tname": common keys, properties, the strengths and "Current" (always).
  bool SaveToStream_Text(FILE* file, bool writeBlockLines) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // The three strengths into every live member (dead ids dropped first); deltas untouched.
  void ApplyStrengthToMorphs();
  void ApplyStrengthToMorph(QTV_Morph* morph) const;
  void TakeStrengthsFromMorph(const QTV_Morph* morph);

  float Strength = 1.0f;
  float MinStrength = 0.0f;
  float MaxStrength = 1.0f;
};

// A folder of the union tree.
class QTV_MorphUnionGroup : public QTV_UnionGroup<QTV_MorphUnion> {
 public:
  QTV_MorphUnionGroup() = default;
  bool LoadChildGroup(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // The group's keys, then "morph": into the tree's union of exactly that name
  // (names differing only in case stay apart) or a new union appended here,
  // named after the block's title until a "Name" line names it; a name
  // another union of the tree bears is numbered (QTV_TreeGroup::KeepMemberNameApart).
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // As QTV_MorphTreeGroup::FindOrCreateFolder, creating union folders.
  static QTV_MorphUnionGroup* FindOrCreateFolder(QTV_MorphUnionGroup* start, const char* path, bool create);
  // Depth first from `folder` (its members, its children, its later siblings):
  // the first member named `name` ignoring case, when it is a union.
  static QTV_MorphUnion* FindMorphUnionByName(QTV_TreeNode* folder, const char* name);
  // The same search with the letter case compared: the reader's, which keeps
  // unions whose names differ only in case apart.
  static QTV_MorphUnion* FindMorphUnionByExactName(QTV_TreeNode* folder, const char* name);
};

// Tree visitor: appends the visited folder's unions (a QTV_List<QTV_SafePtr<QTV_MorphUnion>>* in user).
bool GetMorphUnionList_OnVisit(QTV_TreeNode* folder, uint32_t depth, void* user);
// The unions of a tree: a folder's own in member order, then its child folders'.
void QTV_CollectMorphUnions(QTV_TreeNode* tree, bool onlyHighlighted, QTV_List<QTV_MorphUnion*>& out);
