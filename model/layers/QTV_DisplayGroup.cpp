/*
 * Keeps a display group's own settings, moves them to and from text files, and finds which group
 * is current. Loading offers each key to the base layer class first and handles only the colour
 * itself. The current group is kept as an ID on the tree's top group and looked up afresh at each
 * request, so an ID that no longer names a live display group falls through to the first member.
 */
#include "layers/QTV_DisplayGroup.h"

#include "mesh/QTV_Mesh.h"
#include "object/QTV_TextBlock.h"

namespace {

constexpr const char* kRigidEdges = "displayGroups/rigidEdges";

}  // namespace

QTV_DisplayGroup::QTV_DisplayGroup() { ResetToDefaults(); }

QTV_DisplayGroup* QTV_DisplayGroup::FromID(uint32_t id) {
  return dynamic_cast<QTV_DisplayGroup*>(QTV_BaseClassA::GetByID(id));
}

void QTV_DisplayGroup::ResetToDefaults() {
  QTV_LayerDefinition::ResetToDefaults();
  Number = 0;
  Color[0] = 0.7f;
  Color[1] = 0.7f;
  Color[2] = 0.8f;
  IsFixed = false;
  SetCustomPropertyBool(kRigidEdges, true, CustomPropertyFlag_Saved);
}

void QTV_DisplayGroup::CopyFrom(const QTV_DisplayGroup& other) {
  CopySettingsFrom(other);
  for (int c = 0; c < 3; ++c) Color[c] = other.Color[c];
  SetName("%s", other.GetName().c_str());
  SetCollapsed(other.IsCollapsed());
  Number = other.Number;
  IsFixed = other.IsFixed;
}

bool QTV_DisplayGroup::ContainsPolygon(QTV_Mesh* mesh, uint32_t polygon) const {
  // The bound keeps the cast below from going negative: 0x80000000 would otherwise become a
  // negative polygon index.
  if (!mesh || polygon > 0x7FFFFFFFu) return false;
  return mesh->GetDisplayGroupFlags().GetFlag(static_cast<int>(polygon), Number);
}

bool QTV_DisplayGroup::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("layer", GetName().c_str(), file, openBlock);
  if (!SaveLayerKeys(file)) return false;
  QTV_WriteKeyVector3(file, "Color", Color);
  return true;
}

bool QTV_DisplayGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                           const QTV_String& value) {
  if (QTV_LayerDefinition::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (!line.IsKey("Color")) return false;
  line.GetFloat3(Color);
  return true;
}

QTV_DisplayGroup* QTV_DisplayGroupGroup::GetCurrentDisplayGroup(QTV_TreeNode* node) {
  QTV_LayerGroup* top = GetTopGroup(node);
  if (!top) return nullptr;
  if (top->CurrentLayerID != 0)
    if (QTV_DisplayGroup* current = QTV_DisplayGroup::FromID(static_cast<uint32_t>(top->CurrentLayerID)))
      return current;
  QTV_BaseClass* first = top->FirstMember();
  if (!first || !first->IsIntact()) return nullptr;
  auto* group = dynamic_cast<QTV_DisplayGroup*>(first);
  // Storing the fallback lets the next call find the same group by its ID, even if the order of
  // the members changes in between.
  if (group) SetCurrentLayer(top, group);
  return group;
}
