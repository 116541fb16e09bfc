// Which of the set, brush-set and rigging operations can run, sets and
// templates imported by their kind, and the brush shape loader's hand-over
// of brush sets.
#include "brushes/QTV_AbrBrushSet.h"
#include "base/String_Functions.h"
#include "manager/QTV_IOManager.h"

int32_t QTV_IOManager::SetsOperationAvailability(QTV_IOOperation operation) {
  switch (operation) {
    case QTV_IOOperation::ImportMorphSet:
    case QTV_IOOperation::ImportSelectionSet:
    case QTV_IOOperation::ImportTemplate:
    case QTV_IOOperation::ExportMorphSet:
    case QTV_IOOperation::ExportSelectionSet:
    case QTV_IOOperation::ImportDisplayGroupSet:
    case QTV_IOOperation::ExportDisplayGroupSet:
      return 1;
    default:
      return -1;
  }
}

bool QTV_IOManager::ImportSetFileByKind(const char* path) {
  switch (GetFileKindForExtension(path)) {
    case eFileKind_Template: ImportTemplate(path); return true;
    case eFileKind_SelSet: ImportSelectionSet(path, MergeSelectionSet); return true;
    case eFileKind_MorSet: ImportMorphSet(path, MergeMorphSet); return true;
    case eFileKind_DisplayGroupSet: ImportDisplayGroupSet(path); return true;
    default: return false;
  }
}

bool QTV_IOManager::LoadBrushShape(const char* path) {
  if (path && StrCmpNoCase(GetFileExtension(path).c_str(), "abr") == 0) return QTV_ImportAbrBrushSet(path);
  return QTV_IOManagerInterface::LoadBrushShape(path);
}
