// Compiled only by the layer checks (tests/CMakeLists.txt): a toolkit window
// header must not be reachable from engine libraries, only from gui.
#include <wx/frame.h>

wxFrame* LayerCheckFrame() { return nullptr; }
