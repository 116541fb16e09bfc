// A top group of a tree whose member list is an ordered list of T; a
// member's position in the list is its index (polygon groups, materials).
#pragma once

#include "objects/QTV_TreeGroup.h"

template <class T>
class QTV_Group_List_Wrapper : public QTV_TopTreeGroup {
 public:
  int32_t GetCount() { return static_cast<int32_t>(GetMembers().size()); }
  // The live T at that position, or null (outside the list, gone, another class).
  T* GetItem(int32_t index) {
    QTV_List<QTV_BaseClass*>& members = GetMembers();
    if (index < 0 || static_cast<size_t>(index) >= members.size()) return nullptr;
    QTV_BaseClass* item = members[static_cast<size_t>(index)];
    if (!item || !item->IsIntact()) return nullptr;
    return dynamic_cast<T*>(item);
  }
};
