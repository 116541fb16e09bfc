// Display groups: named, coloured sets of polygons that are hidden, locked
// and selected as a whole. Membership is not kept here: every mesh holds one
// bit per polygon and group in its display-group flags, in the column of the
// group's Number (its position among the layer manager's groups).
#pragma once

#include <cstdint>
#include <cstdio>

#include "maps/QTV_LayerData.h"
#include "maps/QTV_LayerGroup.h"

class QTV_Mesh;

class QTV_DisplayGroup : public virtual QTV_LayerDefinition,
                         public virtual QTV_LayerDataSet,
                         public virtual QTV_UserAsset {
 public:
  // The defaults of ResetToDefaults.
  QTV_DisplayGroup();
  ~QTV_DisplayGroup() override = default;

  // The live display group of that id, or null.
  static QTV_DisplayGroup* FromID(uint32_t id);

  // The layer defaults, number 0, colour 0.7 0.7 0.8, not fixed and
  // "displayGroups/rigidEdges" on; the name and flags stay.
  void ResetToDefaults() override;
  // Settings, colour, name, collapsed flag, number and fixed mark of the
  // other group; custom properties, highlight and Current are not copied.
  void CopyFrom(const QTV_DisplayGroup& other);
  // The bit of the polygon in the group's column of the mesh's flags.
  bool ContainsPolygon(QTV_Mesh* mesh, uint32_t polygon) const;

  // The "layer" block: the layer keys and "Color" with eight decimals;
  // nothing, not even a header, when excluded from saving.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // The layer keys and "Color" (channels that read no number keep theirs).
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  using QTV_LayerDefinition::GetLayerGroup;
  using QTV_LayerDefinition::SetLayerGroup;
  using QTV_LayerDefinition::RegisterLayerData;

  int32_t Number = 0;  // position in the group list; the flag column
  float Color[3] = {0.7f, 0.7f, 0.8f};
  bool IsFixed = false;  // "All Polygons", "Hidden Layer", "Locked Layer"
};

// The group holding every display group; it makes no layers itself.
class QTV_DisplayGroupGroup : public QTV_LayerGroup {
 public:
  // The tree's current layer while it is a live display group; otherwise its
  // first member when that is one, which becomes current; else null.
  static QTV_DisplayGroup* GetCurrentDisplayGroup(QTV_TreeNode* node);
};
