// The node tree of figure-host files and its searches.
#include "content/QTV_CR2TreeNode.h"

#include <cstring>
#include <string>

#include "base/QTV_Memory.h"
#include "base/QTV_String.h"
#include "base/String_Functions.h"

namespace {

bool NameMatches(const QTV_CR2TreeNode* node, const char* name) {
  return !name || StrCmpNoCase(node->GetName(), name) == 0;
}

size_t LengthBeforeCut(const char* text, char cut) {
  if (cut) {
    const char* at = std::strchr(text, cut);
    if (at) return static_cast<size_t>(at - text);
  }
  return std::strlen(text);
}

bool SameNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (ToLowerChar(static_cast<unsigned char>(a[i])) != ToLowerChar(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A text as stored: a text of 1000 or more characters is stored as "ERROR",
// as every pooled text stores it.
const char* StoredText(const char* text, size_t& length) {
  if (!text) text = "";
  length = strnlen(text, QTV_String::kCapacity);
  if (length >= static_cast<size_t>(QTV_String::kCapacity)) {
    length = 5;
    return "ERROR";
  }
  return text;
}

}  // namespace

QTV_CR2TreeNode::QTV_CR2TreeNode(const char* name, const char* value, int64_t offset) : offset_(offset) {
  SetNameAndValue(name, value);
}

QTV_CR2TreeNode::~QTV_CR2TreeNode() { FreeTexts(); }

void QTV_CR2TreeNode::FreeTexts() {
  if (name_ != inline_) QTV_FreeAndNull(&name_);
  name_ = value_ = nullptr;
}

// Both texts side by side, the name first: inside the node when they fit,
// else in one allocation. Either text may be one of the node's own.
void QTV_CR2TreeNode::SetNameAndValue(const char* name, const char* value) {
  size_t nameLength = 0, valueLength = 0;
  name = StoredText(name, nameLength);
  value = StoredText(value, valueLength);
  const size_t total = nameLength + valueLength + 2;
  char both[2 * QTV_String::kCapacity + 2];
  std::memcpy(both, name, nameLength);
  both[nameLength] = 0;
  std::memcpy(both + nameLength + 1, value, valueLength);
  both[nameLength + 1 + valueLength] = 0;
  FreeTexts();
  char* texts = total <= sizeof inline_ ? inline_ : static_cast<char*>(QTV_Malloc(total));
  if (texts) std::memcpy(texts, both, total);
  name_ = texts;
  value_ = texts ? texts + nameLength + 1 : nullptr;
  nameLength_ = texts ? static_cast<uint16_t>(nameLength) : 0;
  valueLength_ = texts ? static_cast<uint16_t>(valueLength) : 0;
}

void QTV_CR2TreeNode::SetName(const char* name) {
  const std::string value(GetValue(), GetValueLength());
  SetNameAndValue(name, value.c_str());
}

void QTV_CR2TreeNode::SetValue(const char* value) {
  const std::string name(GetName(), GetNameLength());
  SetNameAndValue(name.c_str(), value);
}

QTV_CR2TreeNode* QTV_CR2TreeNode::LastChild() const {
  QTV_CR2TreeNode* child = FirstChild();
  while (child && child->NextSibling()) child = child->NextSibling();
  return child;
}

bool QTV_CR2TreeNode::ValuesMatch(const char* a, const char* b, char cut) {
  if (!a || !b) return false;
  const size_t na = LengthBeforeCut(a, cut);
  const size_t nb = LengthBeforeCut(b, cut);
  return na == nb && SameNoCase(a, b, na);
}

QTV_CR2TreeNode* QTV_CR2TreeNode::FindChild(const QTV_CR2TreeNode* parent, const char* name, const char* value,
                                            char cut) {
  if (!parent) return nullptr;
  for (QTV_CR2TreeNode* child = parent->FirstChild(); child; child = child->NextSibling())
    if (NameMatches(child, name) && (!value || ValuesMatch(child->GetValue(), value, cut))) return child;
  return nullptr;
}

QTV_CR2TreeNode* QTV_CR2TreeNode::FindNextSibling(const QTV_CR2TreeNode* node, const char* name, const char* value,
                                                  char cut) {
  if (!node) return nullptr;
  for (QTV_CR2TreeNode* next = node->NextSibling(); next; next = next->NextSibling())
    if (NameMatches(next, name) && (!value || ValuesMatch(next->GetValue(), value, cut))) return next;
  return nullptr;
}

QTV_CR2TreeNode* QTV_CR2TreeNode::FindInSubtree(const QTV_CR2TreeNode* start, const char* name,
                                                const char* valuePrefix, char cut) {
  if (!start) return nullptr;
  const size_t n = valuePrefix ? LengthBeforeCut(valuePrefix, cut) : 0;
  auto passes = [&](const QTV_CR2TreeNode* node) {
    if (!NameMatches(node, name)) return false;
    if (!valuePrefix) return true;
    const char* value = node->GetValue();
    return strnlen(value, n) == n && SameNoCase(value, valuePrefix, n);
  };
  // Iterative pre-order: no recursion, whatever the depth.
  const QTV_CR2TreeNode* node = start;
  const QTV_TreeNode* top = start->GetParent();
  while (node) {
    if (passes(node)) return const_cast<QTV_CR2TreeNode*>(node);
    if (node->FirstChild()) {
      node = node->FirstChild();
      continue;
    }
    while (node && !node->NextSibling()) {
      const QTV_CR2TreeNode* up = node->Parent();
      node = up == top ? nullptr : up;
    }
    if (node) node = node->NextSibling();
  }
  return nullptr;
}
