// Layer groups: the group tree that holds layers. Its top group records the
// current layer by id. Every operation takes any node of a layer tree and
// works on the tree's top group; when the top is no layer group it does
// nothing and answers null.
#pragma once

#include <cstdint>

#include "maps/QTV_MapLayer.h"
#include "objects/QTV_TreeGroup.h"

class QTV_LayerGroup : public QTV_UnionGroup<QTV_MapLayer> {
 public:
  int32_t CurrentLayerID = 0;  // meaningful in the top group; 0 none

  // The root reached through the parent links, when it is a layer group.
  static QTV_LayerGroup* GetTopGroup(QTV_TreeNode* node);
  // Clears the Current flag of every member of the tree, then makes the layer
  // (or none) current: its Current flag set and its id recorded.
  static void SetCurrentLayer(QTV_TreeNode* node, QTV_BaseClass* layer);
  // The top group's first member when it is a map layer (the member cursor is
  // reset to it); null otherwise.
  static QTV_MapLayer* GetFirstMapLayer(QTV_TreeNode* node);
  // The recorded current layer while it is a live map layer; otherwise the
  // first map layer, which becomes current; null when there is none.
  static QTV_MapLayer* GetCurrentMapLayer(QTV_TreeNode* node);
};

// The group of the image layers ("Image Map Layers"): its member list holds the
// QTV_MapLayer items in layer order.
class QTV_MapLayerGroup : public QTV_LayerGroup {};
