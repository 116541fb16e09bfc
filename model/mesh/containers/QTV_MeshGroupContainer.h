// Polygon groups of a mesh. Every polygon record carries a 16-bit group
// number, the position of a named QTV_Group2 in the mesh's group list. For
// every group the container can work out the ascending list of the vertices
// its polygons use, marking the entries whose vertex an earlier group already
// holds, so that a vertex shared by several groups is written or read once.
//
// A group whose name contains a blank or a tab is compound: its name lists
// other groups, and its polygons belong to every simple group whose name
// occurs in it as a whole word (compared without case).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "mesh/containers/QTV_GroupListWrapper.h"
#include "mesh/QTV_MeshContainer.h"

class QTV_Group2 : public virtual QTV_UserAsset {
 public:
  QTV_Group2() = default;  // empty name, no vertices
  ~QTV_Group2() override = default;

  int32_t GetVertexCount() const {
    return identityCount_ >= 0 ? identityCount_ : static_cast<int32_t>(vertices_.size());
  }
  int32_t GetVertex(int32_t entry) const {
    return identityCount_ >= 0 ? entry : vertices_[static_cast<size_t>(entry)];
  }
  // The vertex of this entry belongs to a group earlier in the list.
  bool IsSharedVertex(int32_t entry) const { return shared_[static_cast<size_t>(entry)]; }

  // Sizes the list and the shared bits to `count` (entries 0, bits clear).
  void ResizeVertexList(int32_t count);
  void SetVertex(int32_t entry, int32_t vertex) {
    if (identityCount_ >= 0) {
      if (vertex == entry) return;
      MakeVertexArray();
    }
    vertices_[static_cast<size_t>(entry)] = vertex;
  }
  void SetShared(int32_t entry, bool shared) { shared_[static_cast<size_t>(entry)] = shared; }
  // The list becomes `vertices`, the shared bits clear. A list of entry i
  // naming vertex i throughout (a lone group, or the first of a mesh laid
  // out group by group) is kept as its count alone.
  void SetVertexList(std::vector<int32_t>&& vertices);
  void ClearVertexList();
  // Whether the list is held in an array (false for an empty list and for
  // one kept as its count).
  bool HoldsVertexArray() const { return identityCount_ < 0 && !vertices_.empty(); }

  // The "polygroup" block ("polygroup\t<name>", the shared keys inside);
  // nothing and false when "excludeFromSaving" is set.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // Property blocks and the common keys, then "Name".
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

 private:
  // Writes the list kept as its count out into the array.
  void MakeVertexArray();

  std::vector<int32_t> vertices_;  // empty while identityCount_ >= 0
  std::vector<bool> shared_;
  int32_t identityCount_ = -1;  // >= 0: the list is 0, 1, ..., identityCount_ - 1, with no array
};

class QTV_Group2List : public QTV_Group_List_Wrapper<QTV_Group2> {};

class QTV_MeshGroupContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshGroupContainer();
  // Deletes the group list with its groups.
  virtual ~QTV_MeshGroupContainer();
  QTV_MeshGroupContainer(const QTV_MeshGroupContainer&) = delete;
  QTV_MeshGroupContainer& operator=(const QTV_MeshGroupContainer&) = delete;

  QTV_Group2List& GetGroupList() { return *groups_; }
  int32_t GetGroupCount() { return groups_->GetCount(); }
  // Null outside the list.
  QTV_Group2* GetGroup(int32_t index) { return groups_->GetItem(index); }

  // Null for an empty text; else the first group whose name equals the text exactly.
  QTV_Group2* FindGroupByName(const char* name);
  // Recomputes every simple group's vertex list and every group's shared
  // bits from the stored corner vertices (not weld representatives). Compound
  // groups keep their lists. The scratch marks are the call's own: the
  // vertex flags (and so the selection) are left as they are.
  void ResolveGroupVertexMaps();

 private:
  QTV_Group2List* groups_;
};
