// End-to-end runs of the built ternvale executable: the start-up, the main
// frame, the exit sequence and the refusals of a bad installation or a second
// copy. Each run gets its own home, settings, documents and temporary folder.
// Runs that open a window need a display (the test runner starts Xvfb).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/QTV_GL_Textures.h"
#include "engine/QTV_GraphicsData.h"
#include "base/QTV_Logger.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kBinDir = TERNVALE_BIN_DIR;
const std::string kProperFolderText =
    "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
    "sub-folders, including one called 'Data'.";
// A run that hangs is ended after this long; it is a guard against a stuck test, not a measure.
constexpr auto kRunLimit = std::chrono::seconds(120);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The log as written (every byte passes the logger's substitution).
std::string DecodeLog(const std::string& stored) {
  unsigned char inverse[256];
  for (int c = 0; c < 256; ++c) inverse[QTV_Logger_EncodeChar(static_cast<unsigned char>(c))] = static_cast<unsigned char>(c);
  std::string out(stored);
  for (char& c : out) c = static_cast<char>(inverse[static_cast<unsigned char>(c)]);
  return out;
}

bool HasDisplay() {
  const char* display = getenv("DISPLAY");
  return display && *display;
}

struct Process {
  pid_t pid = -1;
  fs::path out, err;
};

struct Result {
  int exitCode = -1000;  // the exit status, or -signal
  std::string out, err;
};

// A fresh sandbox of folders and the environment that points the program at them.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* sub : {"home", "config", "documents", "tmp"}) fs::create_directories(root_ / sub);
    env_["HOME"] = (root_ / "home").string();
    env_["XDG_CONFIG_HOME"] = (root_ / "config").string();
    env_["XDG_DOCUMENTS_DIR"] = (root_ / "documents").string();
    env_["TMPDIR"] = (root_ / "tmp").string();
    env_["TERNVALE_TEST_AUTOCLOSE"] = "1";
  }
  void TearDown() override {
    for (const Process& p : running_) {
      if (p.pid > 0 && kill(p.pid, 0) == 0) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
      }
    }
    fs::remove_all(root_);
  }

  fs::path SettingsFile() const { return root_ / "config" / "Ternvale" / "Ternvale_v8.ini"; }
  fs::path LogFile() const { return root_ / "documents" / "Ternvale-Log.txt"; }

  // A copy of the program in its own folder; `dataFolder` names the copied data folder
  // (empty: none), which gets the marker and the pack as asked.
  std::string InstallCopy(const std::string& dataFolder, bool marker, bool pack, const std::string& packName = "Graphics.dat") {
    const fs::path folder = root_ / "program";
    fs::create_directories(folder);
    fs::copy_file(kBinDir + "/ternvale", folder / "ternvale", fs::copy_options::overwrite_existing);
    if (!dataFolder.empty()) {
      fs::create_directories(folder / dataFolder);
      if (marker) fs::copy_file(kBinDir + "/Data/anchor.dat", folder / dataFolder / "anchor.dat");
      if (pack) fs::copy_file(kBinDir + "/Data/Graphics.dat", folder / dataFolder / packName);
      if (marker) fs::copy(kBinDir + "/Data/BrushShapes", folder / dataFolder / "BrushShapes", fs::copy_options::recursive);
    }
    return (folder / "ternvale").string();
  }

  Process Start(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extraEnv = {}, const std::vector<std::string>& unset = {}) {
    static int serial = 0;
    Process p;
    p.out = root_ / ("run" + std::to_string(serial) + ".out");
    p.err = root_ / ("run" + std::to_string(serial++) + ".err");
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const char* eq = strchr(*e, '=');
      if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : env_) env[k] = v;
    for (const auto& [k, v] : extraEnv) env[k] = v;
    for (const std::string& k : unset) env.erase(k);
    std::vector<std::string> envStrings, argStrings = {program};
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> envp, argv;
    for (std::string& s : envStrings) envp.push_back(s.data());
    for (std::string& s : argStrings) argv.push_back(s.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const std::string outPath = p.out.string(), errPath = p.err.string(), workDir = root_.string();

    p.pid = fork();
    if (p.pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0) _exit(127);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    running_.push_back(p);
    return p;
  }

  static Result Wait(const Process& p) {
    Result r;
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    while (waitpid(p.pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, &status, 0);
        ADD_FAILURE() << "the program did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.out = ReadFile(p.out);
    r.err = ReadFile(p.err);
    return r;
  }

  Result Run(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& extraEnv = {}, const std::vector<std::string>& unset = {}) {
    return Wait(Start(program, args, extraEnv, unset));
  }

  // Waits until the process printed its ready line; false when it ended first.
  static bool WaitUntilReady(const Process& p) {
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < limit) {
      if (ReadFile(p.out).find("Ternvale ready") != std::string::npos) return true;
      int status;
      if (waitpid(p.pid, &status, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  fs::path root_;
  std::map<std::string, std::string> env_;
  std::vector<Process> running_;
};

#define REQUIRE_DISPLAY() \
  if (!HasDisplay()) GTEST_SKIP() << "needs a display (the test runner provides one with xvfb-run)"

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

TEST_F(ProgramTest, SecondCopyRefusesWhileTheFirstKeepsRunning) {
  REQUIRE_DISPLAY();
  const fs::path trigger = root_ / "close-first";
  const Process first = Start(kBinDir + "/ternvale", {}, {{"TERNVALE_TEST_AUTOCLOSE", trigger.string()}});
  ASSERT_TRUE(WaitUntilReady(first)) << ReadFile(first.err);
  const std::string logBefore = ReadFile(LogFile());
  const std::string settingsBefore = ReadFile(SettingsFile());
  ASSERT_FALSE(logBefore.empty());

  const Result second = Run(kBinDir + "/ternvale", {});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_NE(second.err.find("Box [Error...]: An instance of Ternvale is already running.\n"), std::string::npos)
      << second.err;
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
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_NE(second.err.find("Box [Error...]: An instance of Ternvale is already running.\n"), std::string::npos)
      << second.err;
  EXPECT_EQ(second.out.find("Ternvale ready"), std::string::npos) << "two copies ran at once";
  std::ofstream(trigger) << "";
  EXPECT_EQ(Wait(first).exitCode, 0);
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
  for (const char* name : {"BrushTileTool", "Lock", "MapDisabled", "NoMapApplied", "NoUVMap"}) {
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
