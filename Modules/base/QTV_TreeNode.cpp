// The general tree link.
#include "base/QTV_TreeNode.h"

// During destruction this virtual call runs this class's version, so a derived class's override of
// DeleteChildren is not reached from here.
QTV_TreeNode::~QTV_TreeNode() { DeleteChildren(); }

void QTV_TreeNode::DeleteChildren() {
  QTV_TreeNode* child = firstChild_;
  firstChild_ = nullptr;
  while (child) {
    QTV_TreeNode* next = child->next_;  // read before the child goes
    delete child;
    child = next;
  }
}

void QTV_TreeNode::AddChild(QTV_TreeNode* node) {
  node->parent_ = this;
  node->next_ = nullptr;
  if (!firstChild_) {
    firstChild_ = node;
    node->previous_ = nullptr;
    return;
  }
  // No last-child link is kept, so each append walks all the siblings.
  QTV_TreeNode* last = firstChild_;
  while (last->next_) last = last->next_;
  last->next_ = node;
  node->previous_ = last;
}

void QTV_TreeNode::InsertAfter(QTV_TreeNode* node) {
  // Copy next_ before it is overwritten below: with A, C and node B, B must take C first, giving
  // A, B, C.
  node->next_ = next_;
  if (next_) next_->previous_ = node;
  node->previous_ = this;
  next_ = node;
  node->parent_ = parent_;
}

void QTV_TreeNode::InsertBefore(QTV_TreeNode* node) {
  node->previous_ = previous_;
  if (previous_) previous_->next_ = node;
  node->next_ = this;
  previous_ = node;
  node->parent_ = parent_;
  if (parent_ && parent_->firstChild_ == this) parent_->firstChild_ = node;
}

void QTV_TreeNode::Detach() {
  if (previous_) {
    previous_->next_ = next_;
    if (next_) next_->previous_ = previous_;
  } else {
    // Without a previous sibling, the parent's first-child link may point here and must move on to
    // the next sibling, or to null for an only child.
    if (parent_ && parent_->firstChild_ == this) parent_->firstChild_ = next_;
    if (next_) next_->previous_ = nullptr;
  }
  parent_ = nullptr;
  next_ = nullptr;
  previous_ = nullptr;
}

// A node is not its own descendant; recursion goes as deep as the subtree.
bool QTV_TreeNode::IsDescendant(const QTV_TreeNode* node, const QTV_TreeNode* other) {
  if (!node) return false;
  for (const QTV_TreeNode* child = node->firstChild_; child; child = child->next_)
    if (child == other || IsDescendant(child, other)) return true;
  return false;
}
