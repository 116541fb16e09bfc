#include "QTV_IOLibrary.h"

#include "manager/QTV_IOManager.h"

void QTV_RegisterIOLibrary() { QTV_RegisterIOManager(); }
