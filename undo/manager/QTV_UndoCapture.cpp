// Captures of the kinds whose data comes from outside the mesh's own arrays.
#include "manager/QTV_UndoManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "nodes/QTV_UndoData.h"

QTV_BaseClass* QTV_UndoManager::CaptureMorphStrengths() {
  QTV_MorphStrengthUndoNodeList* data = new QTV_MorphStrengthUndoNodeList;
  QTV_MorphManager* morphManager = QTV_GetMorphManager();
  if (!morphManager) return data;
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(morphManager->GetUnionTree(), false, unions);
  for (QTV_MorphUnion* morphUnion : unions)
    if (morphUnion) data->strengths.push_back({morphUnion->Strength, int32_t(morphUnion->GetID())});
  return data;
}

QTV_BaseClass* QTV_UndoManager::CaptureDisplayGroupFlags(QTV_Mesh* mesh) {
  QTV_DisplayGroupAssignment_UndoNode* data = new QTV_DisplayGroupAssignment_UndoNode;
  data->flags.CopyFrom(mesh->GetDisplayGroupFlags());
  return data;
}

QTV_BaseClass* QTV_UndoManager::CaptureGroupNames(QTV_Mesh* mesh) {
  QTV_GroupStateUndoNode* data = new QTV_GroupStateUndoNode;
  for (int32_t i = 0; i < mesh->GetGroupCount(); ++i) {
    QTV_Group2* group = mesh->GetGroup(i);
    data->names.push_back(QTV_String(group ? group->GetName().c_str() : ""));
  }
  return data;
}
