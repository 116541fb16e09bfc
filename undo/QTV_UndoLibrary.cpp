#include "QTV_UndoLibrary.h"

#include "manager/QTV_UndoManager.h"

void QTV_RegisterUndoLibrary() { QTV_RegisterUndoManager(); }
