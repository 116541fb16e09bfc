#include "QTV_TernvaleLibraries.h"

#include "QTV_ModelLibrary.h"
#include "QTV_ToolsLibrary.h"

void QTV_RegisterTernvaleLibraries() {
  QTV_RegisterModelLibrary();
  QTV_RegisterToolsLibrary();
}
