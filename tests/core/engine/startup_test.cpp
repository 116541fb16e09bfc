// The start-up modules: the data-folder check, the single-instance guard and
// the program entry's exception catch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "platform/QTV_OS.h"
#include "engine/QTV_Startup.h"
#include "qtv_os_script.h"

namespace {

// Box texts are compared in full, so even a changed line break in this constant makes the
// comparison fail.
const char* const kProperFolderText =
    "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
    "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that you "
    "did not create a shortcut by accident )";
// Expected for a folder path that contains "AppTranslocation" in either spelling used in the table
// below.
const char* const kQuarantineText =
    "It seems that OS X has quarantined this application via a process called 'App Translocation' or 'Path "
    "Randomization'\n\nYou may be able to fix this problem with the following terminal command...\n\nxattr -r -d "
    "com.apple.quarantine /[FULL_PATH_TO_QTV]/Ternvale.app";

TEST(StartupTest, MissingDataFolderShowsTheTextForTheFolder) {
  struct Case {
    const char* folder;
    const char* text;
  };
  // The second and third rows differ only in letter case, so the match has to ignore case. The
  // fourth holds just "Translocation" and must not count as quarantined, and an empty path gets
  // the general text too.
  const std::vector<Case> cases = {
      {"/opt/ternvale/", kProperFolderText},
      {"/private/var/folders/x/AppTranslocation/1234/d/", kQuarantineText},
      {"/private/var/folders/x/apptranslocation/1234/d/", kQuarantineText},
      {"/home/user/Translocation/", kProperFolderText},
      {"", kProperFolderText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    QTV_OSScript script;
    QTV_ShowDataFolderNotFound(c.folder);
    // An assertion, because reading entry 0 of an empty list below would be undefined.
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].caption, "Error...");
    EXPECT_EQ(script.Boxes()[0].text, c.text);
  }
}

TEST(StartupTest, CoreModulesFindTheInstalledDataFolder) {
  // The test executables run beside the Data folder the build copies there.
  QTV_OSScript script;
  const char* argv[] = {"test_core", "project.ternvale"};
  EXPECT_TRUE(QTV_InitializeCoreModules(2, argv));
  EXPECT_TRUE(QTV_OS::WasDataFolderFound());
  EXPECT_TRUE(script.Boxes().empty());
  EXPECT_EQ(QTV_OS::GetArgumentCount(), 2);
  EXPECT_STREQ(QTV_OS::GetArgument(1), "project.ternvale");
}

TEST(StartupTest, SecondInstanceIsRefusedWhileTheGuardIsHeldElsewhere) {
  // The process id keeps test processes that run side by side from sharing one guard file.
  const std::string name = "StartupTest" + std::to_string(getpid());
  QTV_String folder;
  QTV_OS::GetProgramSettingsFolder(folder);
  // This has to be the very path the guard builds for the same name. With any other path the lock
  // taken below would not make the guard refuse.
  const std::string guardPath = std::string(folder.GetData()) + name + "_RUNNING";

  // Another instance: a second open file description locked first.
  int other = open(guardPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  // A flock lock belongs to the open file description, not to the process, so a separate open in
  // this same process can play the other instance. LOCK_NB makes a lock that is already held fail
  // at once instead of blocking the test.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  {
    QTV_OSScript script;
    EXPECT_TRUE(QTV_RefuseSecondInstance(name.c_str()));
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].caption, "Error...");
    EXPECT_EQ(script.Boxes()[0].text, "An instance of Ternvale is already running.");
  }
  // This was the only descriptor for that description, so closing it also drops the lock and the
  // guard becomes free.
  close(other);  // the other instance ended

  QTV_OSScript script;
  EXPECT_FALSE(QTV_RefuseSecondInstance(name.c_str()));
  // Opening the file again and locking that new description would fail even within one process, so
  // a repeated call must not treat such a conflict as another instance.
  EXPECT_FALSE(QTV_RefuseSecondInstance(name.c_str()));  // our own guard does not refuse us
  EXPECT_TRUE(script.Boxes().empty());
  // Now this process holds the guard against everyone else.
  int later = open(guardPath.c_str(), O_RDWR | O_CLOEXEC);
  // Opened without O_CREAT, so this also shows that the guard file still exists after the calls
  // returned.
  ASSERT_GE(later, 0);
  EXPECT_NE(flock(later, LOCK_EX | LOCK_NB), 0);
  close(later);
}

int g_receivedArgc = 0;
std::string g_receivedFirst;

// The 7 differs both from 0 and from the -1 expected after a caught exception, so a result that
// was not passed through shows up.
int ReturnsSeven(int argc, char** argv) {
  g_receivedArgc = argc;
  g_receivedFirst = argc > 1 ? argv[1] : "";
  return 7;
}
int ThrowsStandard(int, char**) { throw std::runtime_error("toolkit failed"); }
// An int is not derived from std::exception and carries no text, so it needs a catch for any type
// and is reported with fixed words.
int ThrowsOther(int, char**) { throw 42; }

// The report handler is a plain function pointer and cannot carry state, so the texts live in a
// static that both it and the test can reach.
std::vector<std::string>& Reported() {
  static std::vector<std::string> texts;
  return texts;
}
void RecordReport(const char* text) { Reported().push_back(text); }

TEST(StartupTest, EntryPassesTheToolkitResultOrCatchesEscapingExceptions) {
  char program[] = "ternvale", argument[] = "scene.ternvale";
  char* argv[] = {program, argument, nullptr};
  EXPECT_EQ(QTV_CallCatchingExceptions(&ReturnsSeven, 2, argv), 7);
  EXPECT_EQ(g_receivedArgc, 2);
  EXPECT_EQ(g_receivedFirst, "scene.ternvale");

  struct Case {
    int (*entry)(int, char**);
    const char* reported;
  };
  for (const Case& c : {Case{&ThrowsStandard, "toolkit failed"}, Case{&ThrowsOther, "unknown exception"}}) {
    SCOPED_TRACE(c.reported);
    // Resetting before and after each case keeps an exception logged in one case from satisfying
    // the check in the next.
    QTV_ResetExceptionHandling();
    QTV_OSScript script;
    QTV_InitializeExceptionHandling();
    QTV_SetFirstErrorHandler(&RecordReport);
    Reported().clear();
    // The exception must end inside this call: the caller sees only -1, and the handler receives
    // the text exactly once.
    EXPECT_EQ(QTV_CallCatchingExceptions(c.entry, 2, argv), -1);
    EXPECT_TRUE(QTV_ExceptionWasLogged());
    ASSERT_EQ(Reported().size(), 1u);
    EXPECT_EQ(Reported()[0], c.reported);
    QTV_ResetExceptionHandling();
  }
}

}  // namespace
