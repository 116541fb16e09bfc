/*
 * Gives two undo operations empty bodies, so calling them records and pauses nothing.
 */
#include "managers/QTV_UndoManager.h"

void QTV_UndoManager::AddUndoStep(QTV_Object*, int32_t, const char*) {}
void QTV_UndoManager::PauseUndoWorker(bool) {}
