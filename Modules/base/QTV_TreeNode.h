// The general tree link: parent, first child and the previous and next
// sibling, so that the children of a node form an ordered doubly linked list.
// A node owns its children: destroying it destroys its whole subtree.
// No locking: a tree is changed only by the thread that owns it.
#pragma once

class QTV_TreeNode {
 public:
  QTV_TreeNode() = default;
  // Deletes every child (each deletes its own subtree); the node's own parent
  // and siblings are not touched, so detach a node that still sits in a tree.
  virtual ~QTV_TreeNode();
  // Deletes every child and clears the first-child link.
  virtual void DeleteChildren();

  QTV_TreeNode(const QTV_TreeNode&) = delete;
  QTV_TreeNode& operator=(const QTV_TreeNode&) = delete;

  // Appends node as the last child; node must be detached.
  void AddChild(QTV_TreeNode* node);
  // Links node as this node's next sibling, under this node's parent; node must be detached.
  void InsertAfter(QTV_TreeNode* node);
  // Links node as this node's previous sibling (the parent's new first child
  // when this node was the first); node must be detached.
  void InsertBefore(QTV_TreeNode* node);
  // Unlinks this node from its parent and siblings; its children stay with it.
  void Detach();
  // True when other lies anywhere below node; false for a null node.
  static bool IsDescendant(const QTV_TreeNode* node, const QTV_TreeNode* other);

  QTV_TreeNode* GetParent() const { return parent_; }
  QTV_TreeNode* GetFirstChild() const { return firstChild_; }
  QTV_TreeNode* GetNextSibling() const { return next_; }
  QTV_TreeNode* GetPreviousSibling() const { return previous_; }

 private:
  QTV_TreeNode* next_ = nullptr;
  QTV_TreeNode* previous_ = nullptr;
  QTV_TreeNode* firstChild_ = nullptr;
  QTV_TreeNode* parent_ = nullptr;
};
