// Starts the toolkit once for the interface tests: a plain application object
// on the X display the test runner provides (Xvfb), GTK through its X11 backend.
// Windows made by a test are real toplevel windows; pump them with
// gui_test_support.h.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/debug.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    setenv("GDK_BACKEND", "x11", 1);
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    // A toolkit assertion is printed and the run goes on: its box would
    // wait for a click nobody gives (the program itself ignores them).
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
      fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
              static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
              static_cast<const char*>(msg.utf8_str()));
    });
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
