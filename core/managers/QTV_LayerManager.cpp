/*
 * Implements the layer manager's defaults as if no display groups existed: queries give nothing
 * back and the text block calls leave the file alone.
 */
#include "managers/QTV_LayerManager.h"

void QTV_LayerManager::ResetToDefaults() {}

// ---- Display groups of the objects ----
void QTV_LayerManager::GetDisplayGroups(std::vector<QTV_DisplayGroupState>&) {}
void QTV_LayerManager::GetDisplayGroupNames(std::vector<QTV_DisplayGroupName>& names) { names.clear(); }
std::unique_ptr<QTV_DisplayGroupCopies> QTV_LayerManager::CopyDisplayGroups() { return nullptr; }
// The parameter owns the copies, so they are destroyed when the call ends.
void QTV_LayerManager::TakeDisplayGroups(std::unique_ptr<QTV_DisplayGroupCopies>) {}

// ---- The mesh's text block ----
void QTV_LayerManager::WriteLayerFlags(QTV_Mesh*, FILE*) {}
bool QTV_LayerManager::ReadLayerFlags(QTV_Mesh*, FILE*, bool) { return false; }
