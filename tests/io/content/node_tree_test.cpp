// The node tree of figure-host files: accessors and the three searches.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/QTV_CR2TreeNode.h"

namespace {

// The parent takes the node over; the returned pointer is for comparing and for adding below it,
// not for deleting.
QTV_CR2TreeNode* Add(QTV_CR2TreeNode* parent, const char* name, const char* value) {
  auto* node = new QTV_CR2TreeNode(name, value, 0);
  parent->AddChild(node);
  return node;
}

TEST(CR2TreeNode, FindChildComparesWithoutCaseUpToTheCut) {
  std::unique_ptr<QTV_CR2TreeNode> root(new QTV_CR2TreeNode("", "", 0));
  QTV_CR2TreeNode* first = Add(root.get(), "figure", "");
  QTV_CR2TreeNode* hip2 = Add(root.get(), "actor", "hip2:1");
  QTV_CR2TreeNode* hip = Add(root.get(), "Actor", "HIP:7");
  QTV_CR2TreeNode* plain = Add(root.get(), "actor", "hip");
  struct Case {
    const char* name;
    const char* value;
    char cut;
    QTV_CR2TreeNode* expected;
  };
  // With the cut ':' the search for "hip:1" compares "hip": it passes "hip2:1" and stops at
  // "HIP:7". Cut 0 compares whole values, so "hip" finds only the last node and "hip:1" none. A
  // cut character that does not occur, '#', also leaves the whole value. A null name or value
  // accepts anything, while an empty name matches no node.
  const Case cases[] = {
      {"actor", "hip:1", ':', hip},  {"ACTOR", nullptr, 0, hip2}, {nullptr, nullptr, 0, first},
      {"actor", "hip", 0, plain},    {"actor", "hip:1", 0, nullptr}, {"actor", "hip:7", '#', hip},
      {"", nullptr, 0, nullptr},     {"prop", nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " " + (c.value ? c.value : "(null)"));
    EXPECT_EQ(QTV_CR2TreeNode::FindChild(root.get(), c.name, c.value, c.cut), c.expected);
  }
  // The search starts behind the given node, so hip does not find itself.
  EXPECT_EQ(QTV_CR2TreeNode::FindNextSibling(hip, "actor", "hip:2", ':'), plain);
  EXPECT_EQ(QTV_CR2TreeNode::FindNextSibling(plain, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(QTV_CR2TreeNode::FindChild(plain, nullptr, nullptr, 0), nullptr);
}

TEST(CR2TreeNode, CutComparisonsTakeValuesOfAnyLength) {
  std::string longA(300, 'a'), longB(300, 'A'), longC(299, 'a');
  longA.append(":1");
  longB.append(":9");
  // Brings longC to 300 characters before the colon, the same length as longA, with a difference
  // only in the last one. A comparison that gave up early would call them equal.
  longC.append("b:1");
  EXPECT_TRUE(QTV_CR2TreeNode::ValuesMatch(longA.c_str(), longB.c_str(), ':'));
  EXPECT_FALSE(QTV_CR2TreeNode::ValuesMatch(longA.c_str(), longC.c_str(), ':'));
  // Both sides are empty before the cut, and two empty texts match.
  EXPECT_TRUE(QTV_CR2TreeNode::ValuesMatch(":x", "", ':'));
}

TEST(CR2TreeNode, FindInSubtreeReachesStartItsLaterSiblingsAndTheirDescendants) {
  std::unique_ptr<QTV_CR2TreeNode> root(new QTV_CR2TreeNode("", "", 0));
  QTV_CR2TreeNode* before = Add(root.get(), "name", "BODY");
  QTV_CR2TreeNode* start = Add(root.get(), "actor", "a");
  QTV_CR2TreeNode* inner = Add(start, "group", "");
  QTV_CR2TreeNode* deep = Add(inner, "name", "body:9");
  QTV_CR2TreeNode* later = Add(root.get(), "actor", "b");
  QTV_CR2TreeNode* laterName = Add(later, "name", "Body");
  QTV_CR2TreeNode* other = Add(later, "name", "BOD");
  // Descendants come before later siblings: the match two levels below start wins over the one
  // below the second actor.
  EXPECT_EQ(QTV_CR2TreeNode::FindInSubtree(start, "name", "BODY:1", ':'), deep);
  EXPECT_EQ(QTV_CR2TreeNode::FindInSubtree(later, "name", "BODY:1", ':'), laterName);
  // "BOD" is only the beginning of "BODY" and must not match.
  EXPECT_EQ(QTV_CR2TreeNode::FindInSubtree(other, "name", "BODY:1", ':'), nullptr);
  EXPECT_EQ(QTV_CR2TreeNode::FindInSubtree(inner, "actor", nullptr, 0), nullptr);  // not the parent's siblings
  // An empty value places no condition here, so the first "name" below start is found although its
  // value is "body:9".
  EXPECT_EQ(QTV_CR2TreeNode::FindInSubtree(start, "name", "", 0), deep);
  EXPECT_NE(QTV_CR2TreeNode::FindInSubtree(start, "name", "BODY", 0), before);
}

TEST(CR2TreeNode, TextsAreCopiesAndLongOnesAreStoredAsError) {
  std::string name = "actor";
  QTV_CR2TreeNode node(name.c_str(), "hip:1", 42);
  // Changes the caller's string after construction; a node that had kept the pointer would show
  // "Xctor".
  name[0] = 'X';
  EXPECT_STREQ(node.GetName(), "actor");
  EXPECT_EQ(node.GetOffset(), 42);
  EXPECT_FALSE(node.HasBlock());
  EXPECT_EQ(node.GetLinkedObject(), nullptr);
  // 1000 characters are one too many and the whole value is replaced, not shortened; 999 are kept
  // in full.
  node.SetValue(std::string(1000, 'v').c_str());
  EXPECT_STREQ(node.GetValue(), "ERROR");
  node.SetValue(std::string(999, 'v').c_str());
  EXPECT_EQ(std::string(node.GetValue()), std::string(999, 'v'));
  node.SetName(nullptr);
  EXPECT_STREQ(node.GetName(), "");
}

TEST(CR2TreeNode, ADetachedNodeGoesWithItsSubtree) {
  std::unique_ptr<QTV_CR2TreeNode> root(new QTV_CR2TreeNode("", "", 0));
  QTV_CR2TreeNode* a = Add(root.get(), "a", "");
  Add(a, "a1", "");
  QTV_CR2TreeNode* b = Add(root.get(), "b", "");
  // Unlinking comes before the delete, so the root no longer lists the node when it goes.
  // Afterwards b has to be both first and last child.
  a->Detach();
  delete a;
  EXPECT_EQ(root->FirstChild(), b);
  EXPECT_EQ(root->LastChild(), b);
}

}  // namespace
