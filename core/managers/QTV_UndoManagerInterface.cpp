/*
 * Default bodies for recording a step and pausing the worker; both ignore their arguments.
 */
#include "managers/QTV_UndoManagerInterface.h"

void QTV_UndoManagerInterface::AddUndoStep(QTV_Object*, int32_t, const char*) {}
void QTV_UndoManagerInterface::PauseUndoWorker(bool) {}
