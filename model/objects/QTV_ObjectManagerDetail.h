// Detail header of the object manager: the walk and the manager-wide steps
// its source files share. Not for other modules.
#pragma once

#include <cstdint>
#include <vector>

class QTV_BaseClass;
class QTV_Object;
class QTV_TreeNode;

// The live members of every folder, pre-order, each folder's list in order;
// taken under the trees' lock.
void QTV_CollectTreeMembers(QTV_TreeNode* tree, std::vector<QTV_BaseClass*>& out);
// The objects among them that pass the object-queue flag word.
std::vector<QTV_Object*> QTV_CollectTreeObjects(QTV_TreeNode* tree, int32_t flags);
// The registry's broadcasts (nothing before the engine exists).
void QTV_StopAllManagersBackgroundWork();
void QTV_StopViewDependentManagerWork();
// Empties the member lists of the material and utility managers' group trees.
void QTV_EmptyObjectGroupTrees();
