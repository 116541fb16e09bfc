/*
 * Forwards to each engine library's own registration function, from the model library up to
 * Varnock, and ends with the pack-authoring registration, which the Varnock program's entry leaves
 * out.
 */
#include "QTV_TernvaleLibraries.h"

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_PaintLibrary.h"
#include "QTV_RenderLibrary.h"
#include "QTV_ToolsLibrary.h"
#include "QTV_UndoLibrary.h"
#include "QTV_VarnockLibrary.h"
#include "authoring/QTV_VarnockDev.h"

void QTV_RegisterTernvaleLibraries() {
  QTV_RegisterModelLibrary();
  QTV_RegisterRenderLibrary();
  QTV_RegisterUndoLibrary();
  QTV_RegisterToolsLibrary();
  QTV_RegisterPaintLibrary();
  QTV_RegisterIOLibrary();
  QTV_RegisterVarnockLibrary();
  // The pack-authoring tool is Ternvale's alone.
  QTV_RegisterVarnockAuthoring();
}
