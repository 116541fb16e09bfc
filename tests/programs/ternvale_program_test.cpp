// End-to-end runs of the built ternvale executable: the start-up, the main
// frame, the exit sequence and the refusals of a bad installation or a second
// copy. Each run gets its own home, settings, documents and temporary folder.
// Runs that open a window need a display (the test runner starts Xvfb).
#include <gtest/gtest.h>
#include <pwd.h>

#include "engine/QTV_GraphicsData.h"
#include "graphics/QTV_GL_Textures.h"
#include "program_runner.h"

namespace {

using namespace ternvale_program;

TEST_F(ProgramTest, StartsShowsTheMainFrameAndEndsNormally) {
  REQUIRE_DISPLAY();
  const Result r = Run(kBinDir + "/ternvale", {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Ternvale ready: Ternvale - v8.0.0.0\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_regular_file(SettingsFile()));
  ASSERT_TRUE(fs::is_regular_file(LogFile()));
  std::string log = DecodeLog(ReadFile(LogFile()));
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
  const std::string ending = "Program ending normally";
  ASSERT_GE(log.size(), ending.size());
  EXPECT_EQ(log.substr(log.size() - ending.size()), ending);
}

// A driver made to give indirect contexts only, which the test server refuses
// (it serves none): the toolkit's throwaway context draws an X error, which
// ends a program that does not trap it. The program starts, runs its script
// and ends normally, its canvas without drawing.
TEST_F(ProgramTest, AGraphicsContextTheServerRefusesDoesNotEndTheProgram) {
  REQUIRE_DISPLAY();
  const Result r = RunScript("options\n", {{"LIBGL_ALWAYS_INDIRECT", "1"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("X Window System error"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Ternvale ready: Ternvale - v8.0.0.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Options 1 1 1 1 1 1\n"), std::string::npos) << r.out;
}

TEST_F(ProgramTest, SecondCopyRefusesWhileTheFirstKeepsRunning) {
  REQUIRE_DISPLAY();
  const fs::path trigger = root_ / "close-first";
  const Process first = Start(kBinDir + "/ternvale", {}, {{"TERNVALE_TEST_AUTOCLOSE", trigger.string()}});
  ASSERT_TRUE(WaitUntilReady(first)) << ReadFile(first.err);
  const std::string logBefore = ReadFile(LogFile());
  const std::string settingsBefore = ReadFile(SettingsFile());
  ASSERT_FALSE(logBefore.empty());

  // The per-user check answers first and the start ends before the engine exists.
  const Result second = Run(kBinDir + "/ternvale", {});
  EXPECT_NE(second.exitCode, 0);
  EXPECT_NE(second.err.find("Box [Message...]: Only one instance of \"Ternvale\" can run at a time\n"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out.find("Start-up: modules"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("Ternvale ready"), std::string::npos);
  EXPECT_EQ(kill(first.pid, 0), 0) << "the first copy ended";
  // The refused copy touched none of the first copy's files: its log only grew on.
  const std::string logAfter = ReadFile(LogFile());
  ASSERT_GE(logAfter.size(), logBefore.size());
  EXPECT_EQ(logAfter.substr(0, logBefore.size()), logBefore) << "the first copy's log was rewritten";
  EXPECT_EQ(ReadFile(SettingsFile()), settingsBefore);

  std::ofstream(trigger) << "";
  const Result firstResult = Wait(first);
  EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err;
  const std::string log = ReadFile(LogFile());
  EXPECT_EQ(log.find('\0'), std::string::npos) << "holes in the first copy's log";
  EXPECT_NE(DecodeLog(log).find("Program ending normally"), std::string::npos);

  // With the first copy gone the guard is free again.
  const Result third = Run(kBinDir + "/ternvale", {});
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_NE(third.out.find("Ternvale ready"), std::string::npos);
}

// The guard does not depend on writing the settings folder: where no lock file can be
// made there, both copies meet at the lock in the private runtime folder.
TEST_F(ProgramTest, SecondCopyIsRefusedWhenTheSettingsFolderCannotBeWritten) {
  REQUIRE_DISPLAY();
  // A file where the settings folder belongs: nothing can be made in it, also for root.
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "Ternvale") << "";
  fs::create_directories(root_ / "runtime");
  fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  env_["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();

  const fs::path trigger = root_ / "close-first";
  const Process first = Start(kBinDir + "/ternvale", {}, {{"TERNVALE_TEST_AUTOCLOSE", trigger.string()}});
  ASSERT_TRUE(WaitUntilReady(first)) << ReadFile(first.err);
  const Result second = Run(kBinDir + "/ternvale", {});
  EXPECT_NE(second.exitCode, 0);
  EXPECT_NE(second.err.find("Box [Message...]: Only one instance of \"Ternvale\" can run at a time\n"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out.find("Ternvale ready"), std::string::npos) << "two copies ran at once";
  std::ofstream(trigger) << "";
  EXPECT_EQ(Wait(first).exitCode, 0);
}

// The single-instance guard's lock files anywhere under the folder: "*_RUNNING", and
// the toolkit's "Ternvale-<user>" lock of earlier versions.
std::vector<std::string> LockFilesUnder(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("Ternvale-", 0) == 0 ||
        (name.size() > 8 && name.compare(name.size() - 8, 8, "_RUNNING") == 0))
      found.push_back(it->path().string());
  }
  return found;
}

std::string UserName() {
  const passwd* user = getpwuid(geteuid());
  return user ? user->pw_name : std::to_string(geteuid());
}

// A normal exit removes the guard's lock file, wherever the guard had to put it.
TEST_F(ProgramTest, ANormalExitLeavesNoLockFile) {
  REQUIRE_DISPLAY();
  fs::create_directories(root_ / "runtime");
  fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  env_["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();
  for (const bool settingsWritable : {true, false}) {
    SCOPED_TRACE(settingsWritable ? "lock in the settings folder" : "lock in the runtime folder");
    fs::remove_all(root_ / "config");
    fs::create_directories(root_ / "config");
    if (!settingsWritable) std::ofstream(root_ / "config" / "Ternvale") << "";
    const Result r = Run(kBinDir + "/ternvale", {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Ternvale ready"), std::string::npos) << r.out;
    for (const char* folder : {"home", "config", "runtime"})
      EXPECT_EQ(LockFilesUnder(root_ / folder), std::vector<std::string>{}) << folder;
  }
}

// Only a lock some process holds refuses a start: files left behind by a copy that
// did not end normally do not, whatever process id they hold.
TEST_F(ProgramTest, StaleLockFilesDoNotBlockTheStart) {
  REQUIRE_DISPLAY();
  const fs::path settingsLock = root_ / "config" / "Ternvale" / "Ternvale_RUNNING";
  const fs::path toolkitLock = root_ / "home" / ("Ternvale-" + UserName());
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const struct {
    const char* what;
    std::string contents;
  } cases[] = {
      {"empty lock files", ""},
      {"the process id of a process that ended", std::to_string(ended) + "\n"},
      {"the process id of a live process that is not the program", std::to_string(getpid()) + "\n"},
      {"the process id of the system's first process", "1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(settingsLock.parent_path());
    for (const fs::path& lock : {settingsLock, toolkitLock}) {
      std::ofstream(lock) << c.contents;
      fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }
    const Result r = Run(kBinDir + "/ternvale", {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Ternvale ready"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Only one instance"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(settingsLock)) << "the taken-over lock stays after the exit";
  }
}

// A home folder that cannot be written: the start goes on and the exit asks only its
// confirmation; nothing is left in the home folder.
TEST_F(ProgramTest, AHomeFolderThatCannotBeWrittenNeitherBlocksTheStartNorAddsABox) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* what;
    fs::path home;
  };
  // File modes do not stop root; a home below a plain file cannot be written by anyone.
  std::ofstream(root_ / "plain-file") << "";
  const Case cases[] = {
      {"read-only home folder", root_ / "home"},
      {"home folder below a plain file", root_ / "plain-file" / "home"},
  };
  fs::permissions(root_ / "home", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Run(kBinDir + "/ternvale", {}, {{"HOME", c.home.string()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Ternvale ready"), std::string::npos) << r.out;
    size_t boxes = 0;
    for (size_t at = r.err.find("Box ["); at != std::string::npos; at = r.err.find("Box [", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << r.err;
    // The one box is the exit's question (the driver may have said something before it).
    EXPECT_NE(r.err.find("Box [Confirm...]: Are you sure that you want to exit the program?"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Box ["), r.err.find("Box [Confirm...]: Are you sure that you want to exit the program?")) << r.err;
  }
  fs::permissions(root_ / "home", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_TRUE(fs::is_empty(root_ / "home"));
}

TEST_F(ProgramTest, BadInstallationsEndTheStartWithTheirBox) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* what;
    const char* dataFolder;
    bool marker, pack;
    const char* packName;
    std::string box;
  };
  const std::vector<Case> cases = {
      {"no data folder", "", false, false, "", "Box [Error...]: " + kProperFolderText},
      {"no marker", "Data", false, true, "Graphics.dat", "Box [Error...]: " + kProperFolderText},
      {"no graphics pack", "Data", true, false, "", "Box [Error...]: Cannot open the file "},
      {"graphics pack under another name", "Data", true, true, "Other.dat", "Box [Error...]: Cannot open the file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "program");
    const std::string program = InstallCopy(c.dataFolder, c.marker, c.pack, c.packName);
    const Result r = Run(program, {});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Ternvale ready"), std::string::npos);
    EXPECT_FALSE(fs::exists(SettingsFile()));  // no engine was made
  }
}

TEST_F(ProgramTest, AMissingDefaultBrushShapeEndsTheStartWithTheErrorCode) {
  REQUIRE_DISPLAY();
  const std::string program = InstallCopy("Data", true, true);
  fs::remove_all(root_ / "program" / "Data" / "BrushShapes");
  const Result r = Run(program, {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Box [Error...]: The file " + (root_ / "program").string() +
                       "/Data/BrushShapes/01-Simple/Simple-0001.png cannot be found.\n\nPlease re-install the "
                       "software or manually replace it."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Ternvale ready"), std::string::npos);
}

TEST_F(ProgramTest, ObsoleteGraphicsPackEndsTheStart) {
  REQUIRE_DISPLAY();
  const std::string program = InstallCopy("Data", true, false);
  std::ofstream(root_ / "program" / "Data" / "Graphics.dat");  // empty: no "BrushTileTool"
  const Result r = Run(program, {});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Box [Message...]: The file...\n\n" + (root_ / "program").string() +
                       "/Data/Graphics.dat\n\nis obsolete."),
            std::string::npos)
      << r.err;
}

TEST_F(ProgramTest, DataFolderAndPackAreFoundWithoutRegardToCase) {
  REQUIRE_DISPLAY();
  const std::string program = InstallCopy("data", true, true, "graphics.DAT");
  const Result r = Run(program, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Ternvale ready"), std::string::npos);
}

TEST_F(ProgramTest, TabletDriverTestRunsOnlyForTheFirstArgument) {
  // Without a display the toolkit cannot start: a run that ends with 0 ran only the tablet test.
  struct Case {
    std::vector<std::string> args;
    bool tabletTest;
  };
  const std::vector<Case> cases = {
      {{"TEST_TABLET_DRIVERS"}, true},
      {{"xTEST_TABLET_DRIVERSx"}, true},
      {{"TEST_TABLET_DRIVERS", "more"}, true},
      {{"test_tablet_drivers"}, false},
      {{"scene.ternvale", "TEST_TABLET_DRIVERS"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args[0]);
    const Result r = Run(kBinDir + "/ternvale", c.args, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
    if (c.tabletTest) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_FALSE(fs::exists(LogFile()));  // nothing else started
      // The outcome, one line on stderr.
      EXPECT_EQ(r.err.rfind("Tablet driver test: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
      EXPECT_NE(r.exitCode, 0);
    }
    EXPECT_EQ(r.out.find("Ternvale ready"), std::string::npos);
  }
}

TEST(InstalledGraphicsPackTest, HoldsTheImagesTheProgramLooksUp) {
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale-pack-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  QTV_GL_InitTextures();
  EXPECT_EQ(QTV_LoadGraphicsData((kBinDir + "/Data/Graphics.dat").c_str(), (folder + "/").c_str()),
            QTV_GraphicsLoadResult::Loaded);
  for (const char* name : {"BrushTileTool", "Lock", "MapDisabled", "NoMapApplied", "NoUVMap", "NoTexture-64"}) {
    SCOPED_TRACE(name);
    const QTV_GL_Texture* texture = QTV_GL_FindTexture(name);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 64);
    EXPECT_EQ(texture->height, 64);
  }
  QTV_GL_DeleteAllTextures();
  EXPECT_TRUE(fs::is_empty(folder));  // every unpacked file deleted
  fs::remove_all(folder);
}

}  // namespace
