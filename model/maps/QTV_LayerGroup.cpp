#include "maps/QTV_LayerGroup.h"

namespace {

// Clears the Current flag of the members of the node, its subtree and its later siblings.
void ClearCurrentFlags(QTV_TreeNode* start) {
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      auto members = group->GetMembers().GetParsingQueue<QTV_BaseClass>();
      for (; !members.empty(); members.pop_front()) members->Current = false;
    }
    if (node->GetFirstChild()) ClearCurrentFlags(node->GetFirstChild());
  }
}

}  // namespace

QTV_LayerGroup* QTV_LayerGroup::GetTopGroup(QTV_TreeNode* node) {
  if (!node) return nullptr;
  while (node->GetParent()) node = node->GetParent();
  return dynamic_cast<QTV_LayerGroup*>(node);
}

void QTV_LayerGroup::SetCurrentLayer(QTV_TreeNode* node, QTV_BaseClass* layer) {
  QTV_LayerGroup* top = GetTopGroup(node);
  if (!top) return;
  ClearCurrentFlags(top);
  if (layer) {
    layer->Current = true;
    top->CurrentLayerID = static_cast<int32_t>(layer->GetID());
  } else {
    top->CurrentLayerID = 0;
  }
}

QTV_MapLayer* QTV_LayerGroup::GetFirstMapLayer(QTV_TreeNode* node) {
  QTV_LayerGroup* top = GetTopGroup(node);
  if (!top) return nullptr;
  QTV_BaseClass* first = top->FirstMember();
  // A member deleted while still listed is no layer.
  if (!first || !first->IsIntact()) return nullptr;
  return dynamic_cast<QTV_MapLayer*>(first);
}

QTV_MapLayer* QTV_LayerGroup::GetCurrentMapLayer(QTV_TreeNode* node) {
  QTV_LayerGroup* top = GetTopGroup(node);
  if (!top) return nullptr;
  if (top->CurrentLayerID != 0)
    if (QTV_MapLayer* current = QTV_MapLayer_FromId(static_cast<uint32_t>(top->CurrentLayerID))) return current;
  QTV_MapLayer* first = GetFirstMapLayer(top);
  if (first) SetCurrentLayer(top, first);
  return first;
}
