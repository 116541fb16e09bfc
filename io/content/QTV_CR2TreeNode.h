// One node per line of a brace-nested figure-host or DAZ Studio file: the
// line's first word and the rest, the file position of the line, whether a
// brace block was opened below it, and an object a loader tied to it. Nodes
// nest as the file's braces nest; names and values are searched without case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QTV_TreeNode.h"

class QTV_CR2TreeNode : public QTV_TreeNode {
 public:
  // Copies both texts (a text of 1000 or more characters is stored as "ERROR").
  QTV_CR2TreeNode(const char* name, const char* value, int64_t offset);
  ~QTV_CR2TreeNode() override;

  const char* GetName() const { return name_ ? name_ : ""; }
  const char* GetValue() const { return value_ ? value_ : ""; }
  // The lengths of the two texts as stored.
  size_t GetNameLength() const { return nameLength_; }
  size_t GetValueLength() const { return valueLength_; }
  void SetName(const char* name);
  void SetValue(const char* value);
  void SetNameAndValue(const char* name, const char* value);
  int64_t GetOffset() const { return offset_; }
  void* GetLinkedObject() const { return linkedObject_; }
  void SetLinkedObject(void* object) { linkedObject_ = object; }
  bool HasBlock() const { return hasBlock_ != 0; }
  void SetHasBlock(bool hasBlock) { hasBlock_ = hasBlock ? 1 : 0; }

  QTV_CR2TreeNode* FirstChild() const { return static_cast<QTV_CR2TreeNode*>(GetFirstChild()); }
  QTV_CR2TreeNode* NextSibling() const { return static_cast<QTV_CR2TreeNode*>(GetNextSibling()); }
  QTV_CR2TreeNode* Parent() const { return static_cast<QTV_CR2TreeNode*>(GetParent()); }
  QTV_CR2TreeNode* LastChild() const;

  // The first child of `parent` whose name equals `name` and whose value equals
  // `value`, both without case; a null name or value passes every node. With
  // a `cut` character both values are compared only up to their first cut
  // character ("hip:1" with ':' matches "hip" and "HIP:7", not "hip2:1").
  static QTV_CR2TreeNode* FindChild(const QTV_CR2TreeNode* parent, const char* name, const char* value, char cut);
  // The same over the siblings after `node`.
  static QTV_CR2TreeNode* FindNextSibling(const QTV_CR2TreeNode* node, const char* name, const char* value, char cut);
  // Pre-order from `start` through its later siblings and all their
  // descendants: the first node named `name` whose value begins with
  // `valuePrefix` up to its first cut character, without case.
  static QTV_CR2TreeNode* FindInSubtree(const QTV_CR2TreeNode* start, const char* name, const char* valuePrefix,
                                        char cut);

  // Whether `a` and `b` are equal without case up to the first `cut` in each
  // (whole texts when cut is 0); texts of any length.
  static bool ValuesMatch(const char* a, const char* b, char cut);

 private:
  void FreeTexts();

  char* name_ = nullptr;  // both texts, in inline_ or in one allocation
  char* value_ = nullptr;
  void* linkedObject_ = nullptr;
  int64_t offset_ = 0;
  uint16_t nameLength_ = 0;
  uint16_t valueLength_ = 0;
  uint8_t hasBlock_ = 0;
  char inline_[40];  // keeps the node within the allocator's small sizes
};

// Limits of the tree readers: deeper nesting or more nodes than this is a
// crafted file, refused with an error naming it.
struct QTV_CR2TreeLimits {
  static inline int maxDepth = 256;
  static inline int64_t maxNodes = int64_t(40) << 20;
};
