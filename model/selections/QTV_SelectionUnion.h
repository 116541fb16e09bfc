// Selection presets and the two kinds of selection trees.
//
// A QTV_SelectionUnion is one preset spanning several meshes: the ids of its
// member selections (normally one per mesh), which all bear the union's name.
// Membership lives only in memory; saved unions come back by name and the
// selection manager ties them to their selections again.
//
// QTV_SelectionTreeGroup is the tree of a mesh's stored selections
// ("Selections"), QTV_SelectionUnionGroup the selection manager's preset tree
// ("Selection Presets"); child folders are of the same class. Both read
// "selection" lines: the mesh tree reads the block into the selection of
// exactly that name anywhere in the tree (a second block of one name reads
// over the first) or into a new one appended to the group being read; the
// preset tree makes a union of a name it does not hold yet and skips the
// block. Names are told apart by their letter case when read, so that a
// saved tree comes back with every item it held.
//
// Folder paths are the group names from the top down, each followed by ':'
// (QTV_TreeGroup::UpdateGroupPaths); the top group's name is not compared.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/QTV_Lists.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_TreeGroup.h"
#include "selections/QTV_Selection.h"

class QTV_SelectionUnion : public QTV_Union<QTV_Selection>, public QTV_UserAsset {
 public:
  QTV_SelectionUnion() = default;
  ~QTV_SelectionUnion() override = default;

  bool IsReadOnly() const override { return false; }
  void SetReadOnly(bool readOnly) override { QTV_Union<QTV_Selection>::SetReadOnly(readOnly); }
  // Names the union and every live member (dead ids dropped first).
  void SetName(const char* format, QTV_PRINTF_PARAMS) override;
  // "selection\tname" with the common keys only: the members are not written.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // Property blocks only; the common keys reach the loader's common reader.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // The type of the first live member, 0 without one.
  int32_t GetSelectionType();
};

class QTV_SelectionUnionGroup : public QTV_UnionGroup<QTV_SelectionUnion> {
 public:
  QTV_SelectionUnionGroup() = default;
  bool LoadChildGroup(FILE* file, const QTV_String& key, const QTV_String& value) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // Depth first from `start` (members, children, later siblings): the first
  // member named `name` ignoring case, when it is a union.
  static QTV_SelectionUnion* FindUnionByName(QTV_TreeNode* start, const char* name);
  // The folder the path names below `start`; missing folders are created
  // with `create`, else null. Null or empty path: `start`.
  static QTV_SelectionUnionGroup* FindGroupByPath(QTV_SelectionUnionGroup* start, const char* path, bool create);
  // A group's unions, then its descendants', then the next sibling's.
  static void CollectUnions(QTV_TreeNode* start, QTV_List<QTV_SelectionUnion*>& out, bool onlyHighlighted);
  // The live unions of this one group's member list, in order.
  void GetUnionQueue(QTV_RootClassQueue<QTV_SelectionUnion*>& out);
};

class QTV_SelectionTreeGroup : public QTV_TopTreeGroup {
 public:
  QTV_SelectionTreeGroup() = default;
  bool LoadChildGroup(FILE* file, const QTV_String& key, const QTV_String& value) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // As FindUnionByName, for selections.
  static QTV_Selection* FindSelectionByName(QTV_TreeNode* start, const char* name);
  static QTV_SelectionTreeGroup* FindGroupByPath(QTV_SelectionTreeGroup* start, const char* path, bool create);
};

// Tree visitor: appends the visited folder's unions to the
// QTV_List<QTV_SafePtr<QTV_SelectionUnion>> in `user`; always true.
bool GetSelectionUnionList_OnVisit(QTV_TreeNode* folder, uint32_t depth, void* user);
