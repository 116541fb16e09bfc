/*
 * Links undo nodes into doubly linked chains and manages the data each node owns, whose reported
 * size becomes the node's share of the budget.
 */
#include "nodes/QTV_UndoNode.h"

#include <strings.h>

QTV_Undo_Node::QTV_Undo_Node(int32_t kind, int32_t step) : kind(kind), step(step) {}

QTV_Undo_Node::~QTV_Undo_Node() { delete data; }

void QTV_Undo_Node::SetData(QTV_BaseClass* newData) {
  // Passing the current data again only refreshes the size; deleting it here would leave a
  // dangling pointer.
  if (data != newData) delete data;
  data = newData;
  RefreshSize();
}

QTV_BaseClass* QTV_Undo_Node::ReleaseData() {
  QTV_BaseClass* released = data;
  data = nullptr;
  size = 0;
  return released;
}

int64_t QTV_Undo_Node::RefreshSize() {
  if (data) size = data->GetMemorySize();
  return size;
}

bool QTV_Undo_Node::IsSilent() const { return strcasecmp(message.c_str(), kNoUndoMessage) == 0; }

void QTV_Undo_Node::AppendToChain(QTV_Undo_Node* first, QTV_Undo_Node* node) {
  if (!node) return;
  QTV_Undo_Node* last = GetLastInChain(first);
  // With a null first the node stands alone, and the caller must set the list head.
  node->previous = last;
  node->next = nullptr;
  if (last) last->next = node;
}

QTV_Undo_Node* QTV_Undo_Node::GetLastInChain(QTV_Undo_Node* node) {
  if (!node) return nullptr;
  while (node->next) node = node->next;
  return node;
}
