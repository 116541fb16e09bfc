// The undo manager's paint-undo data and compaction worker operations.
// Until the paint undo data lands these keep their neutral forms: a paint
// node carries no data, and there is no background compaction.
#include "manager/QTV_UndoManager.h"

QTV_BaseClass* QTV_UndoManager::CreatePaintData() { return nullptr; }
void QTV_UndoManager::ReplayPaintData(QTV_BaseClass*, QTV_BaseClass*) {}
bool QTV_UndoManager::IsStillValid(QTV_Undo_Node*) { return true; }
QTV_Undo_Node_Paint* QTV_UndoManager::GetLastPaintUndoData() { return nullptr; }

void QTV_UndoManager::CreateOptimizeWorker() {}
void QTV_UndoManager::DeleteOptimizeWorker() {}
void QTV_UndoManager::StartOptimizeWorker() {}
void QTV_UndoManager::StopOptimizeWorker() {}
void QTV_UndoManager::PauseOptimizeWorker() {}
void QTV_UndoManager::ResumeOptimizeWorker() {}
void QTV_UndoManager::OptimizeUndoList(double slice) { OptimizeUndoNodes(eUndoList, slice); }
void QTV_UndoManager::OptimizeRedoList(double slice) { OptimizeUndoNodes(eRedoList, slice); }
void QTV_UndoManager::OptimizeUndoNodes(List, double) {}
