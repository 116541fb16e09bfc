/*
 * Builds small trees of heap nodes and checks their links after adding, inserting, detaching and
 * deleting. A node owns what is linked below it, so deleting the top frees the whole tree, while a
 * detached node has to be deleted by the test itself. The link tests compare complete child lists
 * through one helper; the lifetime tests count destructor calls in a map shared by all nodes of a
 * tree.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/QTV_TreeNode.h"

namespace {

// A node that records its destruction.
struct CountedNode : QTV_TreeNode {
  // A null map means that the destruction is not recorded.
  explicit CountedNode(std::map<const void*, int>* deaths = nullptr) : deaths_(deaths) {}
  ~CountedNode() override {
    // Counted by address: a node destroyed twice would show 2, and one never destroyed would have
    // no entry.
    if (deaths_) ++(*deaths_)[this];
  }
  // Not owned. The map must outlive the node, so tests declare it before a node that lives on the
  // stack.
  std::map<const void*, int>* deaths_;
};

std::vector<QTV_TreeNode*> Children(const QTV_TreeNode& parent) {
  std::vector<QTV_TreeNode*> out;
  for (QTV_TreeNode* c = parent.GetFirstChild(); c; c = c->GetNextSibling()) out.push_back(c);
  return out;
}

// Checks the invariants of parent's children: parent links and both sibling directions.
void ExpectChildren(QTV_TreeNode& parent, std::vector<QTV_TreeNode*> expected) {
  // A failed assertion leaves this helper, not the calling test. The forward chain is compared
  // first, so the loop below runs over nodes known to be the linked ones.
  ASSERT_EQ(Children(parent), expected);
  QTV_TreeNode* previous = nullptr;
  for (QTV_TreeNode* c : expected) {
    EXPECT_EQ(c->GetParent(), &parent);
    EXPECT_EQ(c->GetPreviousSibling(), previous);
    previous = c;
  }
}

class TreeNodeTest : public ::testing::Test {
 protected:
  // Destroyed with the fixture after each test, along with the nodes still linked below it. A test
  // that leaves a, b or c unlinked has to delete them.
  QTV_TreeNode root;
  // Owned by root once linked.
  QTV_TreeNode* a = new QTV_TreeNode;
  QTV_TreeNode* b = new QTV_TreeNode;
  QTV_TreeNode* c = new QTV_TreeNode;
};

TEST_F(TreeNodeTest, AddChildLinksInOrder) {
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->GetFirstChild(), nullptr);
  root.AddChild(a);
  ExpectChildren(root, {a});
  EXPECT_EQ(a->GetNextSibling(), nullptr);
  root.AddChild(b);
  root.AddChild(c);
  ExpectChildren(root, {a, b, c});
}

TEST_F(TreeNodeTest, InsertBeforeAndAfter) {
  root.AddChild(b);
  // The receiver stays in place and the argument goes in beside it. Here the parent's link to its
  // first child has to move to a as well.
  b->InsertBefore(a);  // b was the first child
  ExpectChildren(root, {a, b});
  a->InsertAfter(c);
  ExpectChildren(root, {a, c, b});
  QTV_TreeNode* d = new QTV_TreeNode;
  // b is the last child at this point, so d has no following sibling to be joined to.
  b->InsertAfter(d);
  ExpectChildren(root, {a, c, b, d});
  QTV_TreeNode* e = new QTV_TreeNode;
  b->InsertBefore(e);
  ExpectChildren(root, {a, c, e, b, d});
}

TEST_F(TreeNodeTest, DetachFirstMiddleLastAndRoot) {
  root.AddChild(a);
  root.AddChild(b);
  root.AddChild(c);
  QTV_TreeNode* grandchild = new QTV_TreeNode;
  b->AddChild(grandchild);

  b->Detach();  // middle: the neighbours join
  ExpectChildren(root, {a, c});
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(b->GetNextSibling(), nullptr);
  EXPECT_EQ(b->GetPreviousSibling(), nullptr);
  EXPECT_EQ(b->GetFirstChild(), grandchild);  // children stay with it
  EXPECT_EQ(grandchild->GetParent(), b);

  a->Detach();  // first: the second becomes the first child
  ExpectChildren(root, {c});
  c->Detach();  // the only child
  ExpectChildren(root, {});

  root.Detach();  // a root: nothing but its own links change
  EXPECT_EQ(root.GetFirstChild(), nullptr);
  // Detached nodes no longer go with root. Deleting b takes its grandchild along.
  delete a;
  delete b;
  delete c;
}

TEST_F(TreeNodeTest, IsDescendant) {
  root.AddChild(a);
  QTV_TreeNode* x = new QTV_TreeNode;
  QTV_TreeNode* second = new QTV_TreeNode;
  a->AddChild(b);
  a->AddChild(second);
  // A search that followed first children alone would go from a to b and miss x.
  second->AddChild(x);  // grandchild of a under its second child
  EXPECT_TRUE(QTV_TreeNode::IsDescendant(a, x));
  EXPECT_TRUE(QTV_TreeNode::IsDescendant(a, b));
  EXPECT_TRUE(QTV_TreeNode::IsDescendant(&root, x));
  EXPECT_FALSE(QTV_TreeNode::IsDescendant(a, &root));
  // A node does not count as its own descendant.
  EXPECT_FALSE(QTV_TreeNode::IsDescendant(a, a));
  EXPECT_FALSE(QTV_TreeNode::IsDescendant(x, a));
  EXPECT_FALSE(QTV_TreeNode::IsDescendant(nullptr, a));
  delete c;
}

TEST(TreeNodeLifetime, DestroyingDeletesEverySubtreeNodeOnce) {
  std::map<const void*, int> deaths;
  auto* top = new CountedNode(&deaths);
  std::vector<QTV_TreeNode*> below;
  // Three children with two grandchildren each, and one leaf under every grandchild: 3 * (1 + 2 *
  // 2) = 15 nodes below top, 16 with it.
  for (int i = 0; i < 3; ++i) {
    auto* child = new CountedNode(&deaths);
    top->AddChild(child);
    below.push_back(child);
    for (int j = 0; j < 2; ++j) {
      auto* grandchild = new CountedNode(&deaths);
      child->AddChild(grandchild);
      below.push_back(grandchild);
      auto* leaf = new CountedNode(&deaths);
      grandchild->AddChild(leaf);
      below.push_back(leaf);
    }
  }
  delete top;
  // below serves for its size alone, since its pointers are dangling after the delete. The right
  // number of entries, each with count 1, means that no node was missed or deleted twice.
  EXPECT_EQ(deaths.size(), below.size() + 1);
  for (const auto& [node, count] : deaths) EXPECT_EQ(count, 1);
}

TEST(TreeNodeLifetime, DeleteChildrenKeepsTheNode) {
  std::map<const void*, int> deaths;
  CountedNode top(&deaths);
  top.AddChild(new CountedNode(&deaths));
  top.AddChild(new CountedNode(&deaths));
  top.DeleteChildren();
  EXPECT_EQ(top.GetFirstChild(), nullptr);
  EXPECT_EQ(deaths.size(), 2u);
  // This third child dies with top at the end of the test, while deaths still exists.
  top.AddChild(new CountedNode(&deaths));  // usable again
  EXPECT_NE(top.GetFirstChild(), nullptr);
}

}  // namespace
