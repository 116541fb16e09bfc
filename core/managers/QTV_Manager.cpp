/*
 * Supplies neutral bodies, so a derived manager overrides only the operations it needs.
 */
#include "managers/QTV_Manager.h"

void QTV_Manager::Initialize() {}
void QTV_Manager::OnIdle() {}
void QTV_Manager::StopBackgroundWork() {}
bool QTV_Manager::IsViewDependent() { return false; }
void QTV_Manager::ResetToDefaults() {}
void QTV_Manager::ClearHighlightsExcept(QTV_BaseClassA*) {}
