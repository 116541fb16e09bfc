/*
 * Gives the layer interface its empty answers, so callers can run without display groups. The
 * name, shown and user lists are cleared before returning, so a reused vector keeps no stale
 * entries.
 */
#include "managers/QTV_LayerManagerInterface.h"

void QTV_LayerManagerInterface::ResetToDefaults() {}

// ---- Display groups of the objects ----
void QTV_LayerManagerInterface::GetDisplayGroups(std::vector<QTV_DisplayGroupState>&) {}
void QTV_LayerManagerInterface::GetDisplayGroupNames(std::vector<QTV_DisplayGroupName>& names) { names.clear(); }
std::unique_ptr<QTV_DisplayGroupCopies> QTV_LayerManagerInterface::CopyDisplayGroups() { return nullptr; }
void QTV_LayerManagerInterface::TakeDisplayGroups(std::unique_ptr<QTV_DisplayGroupCopies>) {}

// ---- The mesh's text block ----
void QTV_LayerManagerInterface::WriteLayerFlags(QTV_Mesh*, FILE*) {}
// Nothing is read, so the file position stays just after the key line for the caller's skip.
bool QTV_LayerManagerInterface::ReadLayerFlags(QTV_Mesh*, FILE*, bool) { return false; }
void QTV_LayerManagerInterface::GetShownDisplayGroups(std::vector<QTV_DisplayGroup*>& groups) { groups.clear(); }
void QTV_LayerManagerInterface::GetUserDisplayGroups(std::vector<QTV_DisplayGroup*>& groups) { groups.clear(); }
