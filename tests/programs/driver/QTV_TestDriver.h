// The driver of the program's test build (bin/ternvale_driven, bin/varnock_driven).
#pragma once

namespace QTV::GUI {

// Installs the test driver when TERNVALE_TEST_AUTOCLOSE is set (a test run):
// TERNVALE_TEST_AUTOCLOSE closes the program once the steps are done (an
// absolute path: once a file exists there), TERNVALE_TEST_ANSWERS answers the
// boxes (comma-separated: Ok, Cancel, Yes, No, Throw, taken in order),
// TERNVALE_TEST_FILE_ANSWERS the file dialogs, TERNVALE_TEST_SCRIPT names a
// file of steps run once the program is ready and TERNVALE_TEST_STARTUP_MESSAGE
// adds a start-up message. False (nothing installed) otherwise.
bool InstallTestDriver();

}  // namespace QTV::GUI
