// Ternvale's program entry: the pen-tablet driver test, or the toolkit's run
// of the application inside the outermost catch.
#include "app/QTV_App.h"
#include "app/QTV_TabletGtk.h"
#include "QTV_TernvaleLibraries.h"

// The application factory: the toolkit calls it once for the application object.
wxIMPLEMENT_APP_NO_MAIN(QTV::GUI::App);

int main(int argc, char** argv) {
  // "TEST_TABLET_DRIVERS" in the first argument: probe the tablet and end; nothing else starts.
  if (QTV_RunGtkTabletDriverTest(argc, argv)) return 0;
  // Each library hands its managers to the registry before the engine builds them.
  QTV_RegisterTernvaleLibraries();
  return QTV_Entry_CatchExceptions(argc, argv);
}
