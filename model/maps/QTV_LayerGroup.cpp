/*
 * Walks layer trees to create and collect layers and to track the current one. The static calls
 * climb from the given node to the root, whose CurrentLayerID is the record, while the members'
 * Current flags mirror it. Asking for the current layer can therefore change state, as a fallback
 * to the first member is recorded. Creation goes through CreateLayer, which calls the virtual
 * hooks that the image-layer group fills in.
 */
#include "maps/QTV_LayerGroup.h"

#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"

namespace {

// Clears the Current flag of the members of the node, its subtree and its later siblings.
void ClearCurrentFlags(QTV_TreeNode* start) {
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      auto members = group->GetMembers().GetParsingQueue<QTV_BaseClass>();
      for (; !members.empty(); members.pop_front()) members->Current = false;
    }
    // Siblings are handled by the loop and only children by recursion, so the call depth follows
    // the depth of the tree.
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
  // Clearing comes first; done after the new flag is set, it would wipe that flag too.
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
  // Tested against 0 rather than for a positive value, since ids from 2147483648 up are held as
  // negative numbers and turn back into the same id in the cast.
  if (top->CurrentLayerID != 0)
    if (QTV_MapLayer* current = QTV_MapLayer_FromId(static_cast<uint32_t>(top->CurrentLayerID))) return current;
  QTV_MapLayer* first = GetFirstMapLayer(top);
  if (first) SetCurrentLayer(top, first);
  return first;
}

QTV_LayerDefinition* QTV_LayerGroup::CreateLayer() {
  QTV_LayerDefinition* layer = CreateLayerObject();
  if (!layer) return nullptr;
  // The order matters: the layer knows its top group before it is listed, and it is listed before
  // OnLayerCreated, which counts the members. Without a layer group at the root the layer's group
  // id stays 0.
  if (QTV_LayerGroup* top = GetTopGroup(this)) layer->SetLayerGroup(top);
  AddMember(layer);
  OnLayerCreated(layer);
  return layer;
}

QTV_LayerDefinition* QTV_LayerGroup::GetCurrentLayer(QTV_TreeNode* node) {
  QTV_LayerGroup* top = GetTopGroup(node);
  if (!top) return nullptr;
  if (top->CurrentLayerID != 0)
    if (QTV_LayerDefinition* current = QTV_LayerDefinition::FromID(static_cast<uint32_t>(top->CurrentLayerID)))
      return current;
  QTV_BaseClass* first = top->FirstMember();
  if (!first || !first->IsIntact()) return nullptr;
  auto* layer = dynamic_cast<QTV_LayerDefinition*>(first);
  if (layer) SetCurrentLayer(top, layer);
  return layer;
}

// Appends without clearing the vector first. A group with layers 1 and 2, a child group with 3 and
// a later sibling with 4 give 1, 2, 3, 4.
void QTV_LayerGroup::CollectLayers(QTV_TreeNode* start, std::vector<QTV_LayerDefinition*>& layers) {
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      auto members = group->GetMembers().GetParsingQueue<QTV_LayerDefinition>();
      for (; !members.empty(); members.pop_front()) layers.push_back(members);
    }
    if (node->GetFirstChild()) CollectLayers(node->GetFirstChild(), layers);
  }
}

// ---------------------------------------------------------------------------
// The image-layer group

QTV_LayerDefinition* QTV_MapLayerGroup::CreateLayerObject() { return new QTV_MapLayer; }

void QTV_MapLayerGroup::OnLayerCreated(QTV_LayerDefinition* layer) {
  // The new layer is already in the list, so a size of 1 means it is the first. Only this group's
  // own members count, not those of its parent or child groups.
  if (GetMembers().size() != 1) return;
  QTV_TreeGroup* tree = QTV_MapManagerInterface::Get().GetMapTree();
  if (!tree) return;
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  QTV_TreeGroup::CollectMapSources(tree, queue, false);
  for (; !queue.empty(); queue.pop_front()) {
    QTV_MaterialMapSource* source = queue;
    if (!source) continue;
    QTV_MaterialMapSource* copy = source->GetLayerData(layer, true);
    if (!copy) continue;
    copy->CopyFrom(*source);
    QTV_ImageMap& mask = source->GetMask();
    // A mask without pixels is not copied, which leaves the copy's mask as CopyFrom left it.
    if (mask.GetPixels()) copy->GetMask().Copy(mask);
    source->ResetTileGrid();
  }
}

void QTV_MapLayerGroup::OnLayersChanged() { ResetLayerTileGrids(); }

// The work is done in each layer's own OnLayerChanged, not in the group's OnLayersChanged, which
// leads here. Layers in child groups are not reached.
void QTV_MapLayerGroup::ResetLayerTileGrids() {
  auto members = GetMembers().GetParsingQueue<QTV_MapLayer>();
  for (; !members.empty(); members.pop_front()) members->OnLayerChanged();
}
