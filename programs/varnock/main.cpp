// Varnock's program entry: the texture conversion on its own. The same
// application class as Ternvale, chosen into its Varnock variant by the
// program name; every engine library but painting.
#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "QTV_ToolsLibrary.h"
#include "QTV_UndoLibrary.h"
#include "QTV_VarnockLibrary.h"
#include "app/QTV_App.h"
#include "app/QTV_ProgramVariant.h"

// The application factory: the toolkit calls it once for the application object.
wxIMPLEMENT_APP_NO_MAIN(QTV::GUI::App);

int main(int argc, char** argv) {
  // The name picks the variants, the settings folder and the instance guards.
  QTV_SetProgramName("Varnock");
  // Each library hands its managers to the registry before the engine builds them.
  QTV_RegisterModelLibrary();
  QTV_RegisterRenderLibrary();
  QTV_RegisterUndoLibrary();
  QTV_RegisterToolsLibrary();
  QTV_RegisterIOLibrary();
  QTV_RegisterVarnockLibrary();
  return QTV_Entry_CatchExceptions(argc, argv);
}
