// Searching a node tree by name, for the readers of content files.
#pragma once

class QTV_TreeNode;

// Depth first from `first` through its later siblings (a node before its
// children, all of a node's descendants before its next sibling): the first
// node whose name equals `name` without regard to case, or null. A node's
// name is its object name, or a content file node's name.
QTV_TreeNode* FindTreeNodeByName(QTV_TreeNode* first, const char* name);
