// Layer groups: the group tree that holds layers. Its top group records the
// current layer by id. Every operation takes any node of a layer tree and
// works on the tree's top group; when the top is no layer group it does
// nothing and answers null.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/QTV_MapLayer.h"
#include "objects/QTV_TreeGroup.h"

class QTV_LayerGroup : public QTV_UnionGroup<QTV_MapLayer> {
 public:
  int32_t CurrentLayerID = 0;  // meaningful in the top group; 0 none

  // A new layer of the group's kind, or null (the plain group makes none).
  virtual QTV_LayerDefinition* CreateLayerObject() { return nullptr; }
  // A layer was just appended to this group by CreateLayer. Nothing here.
  virtual void OnLayerCreated(QTV_LayerDefinition* layer) {}
  // The strengths of the group's layers changed. Nothing here.
  virtual void OnLayersChanged() {}
  // The tile grid of every map source that keeps data for one of the group's
  // layers is reset, so that the next composite is made whole. Nothing here.
  virtual void ResetLayerTileGrids() {}

  // A new layer of the group's kind appended to this group's members, its
  // group the tree's top group; the group is told. Null when the group makes
  // no layers.
  QTV_LayerDefinition* CreateLayer();
  // The top group's recorded current layer while it lives; otherwise its
  // first member when that is a layer, which becomes current; else null.
  static QTV_LayerDefinition* GetCurrentLayer(QTV_TreeNode* node);
  // Every layer of the node, its later siblings and their subtrees, depth
  // first, each group's own members before its child groups'.
  static void CollectLayers(QTV_TreeNode* node, std::vector<QTV_LayerDefinition*>& layers);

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
class QTV_MapLayerGroup : public QTV_LayerGroup {
 public:
  // A Normal layer, not the base.
  QTV_LayerDefinition* CreateLayerObject() override;
  // The group's first layer starts as a copy of every map (pixels and mask).
  void OnLayerCreated(QTV_LayerDefinition* layer) override;
  // Every map layer of this group's own list is told it changed.
  void OnLayersChanged() override;
  // Through each map layer of the group's own list.
  void ResetLayerTileGrids() override;
  // A nested "group" block: a child image-layer group.
  bool LoadChildGroup(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // The tree-group keys, then "mapLayer": the block goes to the layer of that
  // name (without case), else to a new layer.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
};
