// Starts the toolkit once for the interface tests: a plain application object
// on the X display the test runner provides (Xvfb), GTK through its X11 backend.
// Windows made by a test are real toplevel windows; pump them with
// gui_test_support.h.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

namespace {

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    setenv("GDK_BACKEND", "x11", 1);
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start: is there a display?";
    ASSERT_TRUE(wxTheApp->CallOnInit());
  }
  void TearDown() override {
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
  }
};

[[maybe_unused]] testing::Environment* const kToolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
