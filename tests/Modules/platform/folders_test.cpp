// Program folder and installation marker, user folders, the argument list,
// the case-insensitive path resolver and the single-instance guard.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/QTV_OS.h"
#include "files/QTV_PathResolver.h"
#include "qtv_os_script.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test with HOME, XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR and TMPDIR inside it;
// the environment is restored afterwards.
class OSFolders : public testing::Test {
 protected:
  // Every path the tests expect is built from root_, so the variables must point inside it before
  // any QTV_OS call. XDG_RUNTIME_DIR is saved but not set here; the tests that depend on it set or
  // unset it themselves.
  void SetUp() override {
    for (const char* name : kVars) {
      const char* v = getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty text, so TearDown can
      // put back either state.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/qtv_folders_XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ + "/home");
    fs::create_directories(root_ + "/config");
    fs::create_directories(root_ + "/docs");
    fs::create_directories(root_ + "/tmp");
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root_ + "/docs").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
  }
  void TearDown() override {
    // saved_ was filled in the order of kVars, so the same index names the variable and its old
    // value.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(kVars[i], saved_[i]->c_str(), 1); else unsetenv(kVars[i]);
    }
    fs::remove_all(root_);
  }
  // Creates the missing parent folders too. A name without an extension still becomes a regular
  // file, which later tests use to block a folder of that name.
  void Touch(const std::string& relative) {
    fs::path p = fs::path(root_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR", "XDG_RUNTIME_DIR"};
  std::vector<std::optional<std::string>> saved_;
  std::string root_;
};

// ---- Program folder and installation marker ----

TEST_F(OSFolders, ProgramFolderIsTheExecutablesFolderWithItsMarker) {
  QTV_String folder;
  QTV_OS::FindDataFolder(folder);
  // On Linux this link names the running executable, giving the expected folder without going
  // through the code under test.
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(std::string(folder.GetData()), exe.substr(0, exe.rfind('/') + 1));
  EXPECT_TRUE(QTV_OS::WasDataFolderFound()) << "the build copies Data/ beside every executable";
}

TEST_F(OSFolders, MarkerDecidesOnlyTheFlagAndIsFoundWithoutCase) {
  const struct { const char* marker; bool asFolder; bool found; } cases[] = {
      {nullptr, false, false},
      {"app/Data/anchor.dat", false, true},
      {"app/data/ANCHOR.DAT", false, true},
      {"app/Data/anchor.dat", true, false},  // a folder of that name is no marker
      {"app/Data/other.dat", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker ? c.marker : "(none)");
    // Starts from an empty folder, otherwise the marker of the previous case would still be found.
    fs::remove_all(root_ + "/app");
    fs::create_directories(root_ + "/app");
    if (c.marker && c.asFolder) fs::create_directories(root_ + "/" + c.marker);
    else if (c.marker) Touch(c.marker);
    QTV_String folder;
    // The program file itself is never created; just the folder part of the path matters.
    QTV_OS::FindDataFolderFrom((root_ + "/app/prog").c_str(), folder);
    // The folder is the same whether or not a marker exists; only the flag depends on it.
    EXPECT_EQ(std::string(folder.GetData()), root_ + "/app/");
    EXPECT_EQ(QTV_OS::WasDataFolderFound(), c.found);
  }
  // The found flag is shared by the whole process, so it is set again from the real executable
  // before other tests rely on it.
  QTV_String folder;
  QTV_OS::FindDataFolder(folder);  // back to the real state
}

TEST_F(OSFolders, MissingMarkerShowsTheInstallationError) {
  QTV_OSScript script;
  QTV_String folder;
  QTV_OS::FindDataFolderFrom((root_ + "/nowhere/prog").c_str(), folder);
  EXPECT_FALSE(QTV_OS::CheckInstallation());
  auto boxes = script.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error...");
  EXPECT_EQ(boxes[0].text,
            "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
            "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that "
            "you did not create a shortcut by accident )");
  QTV_OS::FindDataFolder(folder);
  // With the real folder found again the check passes, and the count below, still 1, shows that
  // success adds no box.
  EXPECT_TRUE(QTV_OS::CheckInstallation());
  EXPECT_EQ(script.Boxes().size(), 1u);
}

TEST_F(OSFolders, InitializeFoldersFillsProgramFolderAndArguments) {
  const char* argv[] = {"prog", "-x"};
  QTV_OS::InitializeFolders(2, argv);
  EXPECT_TRUE(QTV_OS::WasDataFolderFound());
  std::string folder = QTV_OS::GetProgramFolder().GetData();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_regular_file(std::string(QTV_OS::GetDataFolder().GetData()) + "anchor.dat"));
  EXPECT_EQ(QTV_OS::GetArgumentCount(), 2);
  EXPECT_STREQ(QTV_OS::GetArgument(1), "-x");
  // The argument list is global, so it is released rather than left for the next test.
  QTV_OS::ReleaseArgumentList();
}

// ---- User folders ----

TEST_F(OSFolders, SettingsFolderWithAndWithoutSubFolder) {
  QTV_String out;
  // An empty sub-folder name gives the configuration folder itself, and nothing is created in it.
  EXPECT_TRUE(QTV_OS::GetSettingsFolder(out, QTV_String("")));
  EXPECT_EQ(std::string(out.GetData()), root_ + "/config/");
  EXPECT_TRUE(fs::is_empty(root_ + "/config"));

  // A named sub-folder is created on request, and the path returned ends with a slash.
  EXPECT_TRUE(QTV_OS::GetSettingsFolder(out, QTV_String("Ternvale")));
  EXPECT_EQ(std::string(out.GetData()), root_ + "/config/Ternvale/");
  EXPECT_TRUE(fs::is_directory(root_ + "/config/Ternvale"));
}

TEST_F(OSFolders, SettingsFolderFallsBackToDotConfigAndCreatesParents) {
  // The cast gives both list entries the type const char*; a bare nullptr would stop the list's
  // type from being deduced. A relative value is treated like an unset variable.
  for (const char* value : {(const char*)nullptr, "relative/config"}) {
    if (value) setenv("XDG_CONFIG_HOME", value, 1); else unsetenv("XDG_CONFIG_HOME");
    QTV_String out;
    QTV_OS::GetSettingsFolder(out, QTV_String("Ternvale"));
    EXPECT_EQ(std::string(out.GetData()), root_ + "/home/.config/Ternvale/");
    EXPECT_TRUE(fs::is_directory(root_ + "/home/.config/Ternvale"));
  }
}

TEST_F(OSFolders, ProgramNameChoosesTheSettingsFolder) {
  QTV_String out;
  QTV_OS::GetProgramSettingsFolder(out);
  EXPECT_EQ(std::string(out.GetData()), root_ + "/config/Ternvale/");
  QTV_OS::SetProgramName("Varnock");
  QTV_OS::GetProgramSettingsFolder(out);
  EXPECT_EQ(std::string(out.GetData()), root_ + "/config/Varnock/");
  // A refused name leaves the previous one in force, as the next line shows.
  QTV_OS::SetProgramName("../escape");  // no folder separators in a program name
  EXPECT_STREQ(QTV_OS::GetProgramName().GetData(), "Varnock");
  // The program name lasts for the whole process, and other tests expect paths containing
  // Ternvale.
  QTV_OS::SetProgramName("Ternvale");
}

TEST_F(OSFolders, DocumentsFolderFromEnvironmentUserDirsOrHome) {
  char buffer[1000];
  EXPECT_TRUE(QTV_OS::GetDocumentsFolder(buffer));
  EXPECT_EQ(std::string(buffer), root_ + "/docs/");

  unsetenv("XDG_DOCUMENTS_DIR");
  QTV_String out;
  QTV_OS::GetDocumentsFolder(out);
  // No user-dirs.dirs file has been written yet, so only the home folder is left.
  EXPECT_EQ(std::string(out.GetData()), root_ + "/home/");

  fs::create_directories(root_ + "/home/My Papers");
  // The reader must skip the comment and the desktop entry, expand $HOME, and keep the space in
  // the folder's name.
  std::ofstream(root_ + "/config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      << "XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n";
  QTV_OS::GetDocumentsFolder(out);
  EXPECT_EQ(std::string(out.GetData()), root_ + "/home/My Papers/");

  fs::remove_all(root_ + "/home/My Papers");  // a stale entry: back to the home folder
  QTV_OS::GetDocumentsFolder(out);
  EXPECT_EQ(std::string(out.GetData()), root_ + "/home/");

  setenv("XDG_DOCUMENTS_DIR", (root_ + "/missing").c_str(), 1);  // an explicit choice is kept
  QTV_OS::GetDocumentsFolder(out);
  EXPECT_EQ(std::string(out.GetData()), root_ + "/missing/");
  setenv("XDG_DOCUMENTS_DIR", "relative/docs", 1);  // not a path: ignored
  // The file still holds the stale entry, so ignoring the relative value leads all the way back to
  // the home folder.
  QTV_OS::GetDocumentsFolder(out);
  EXPECT_EQ(std::string(out.GetData()), root_ + "/home/");
}

// Checks the path itself rather than what it might link to: a real folder, open to its owner alone
// and owned by the current user.
void ExpectPrivateFolder(const std::string& folder) {
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  struct stat st;
  // The trailing slash is cut off because with it lstat would follow a symbolic link and describe
  // the target.
  ASSERT_EQ(lstat(folder.substr(0, folder.size() - 1).c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(OSFolders, TempFolderIsPrivateAndStable) {
  char buffer[1000];
  ASSERT_TRUE(QTV_OS::GetTempFolder(buffer));
  // The user id in the name keeps the folders of different users apart in a shared temporary
  // folder.
  std::string expected = root_ + "/tmp/Ternvale-" + std::to_string(geteuid()) + "/";
  EXPECT_EQ(std::string(buffer), expected);
  ExpectPrivateFolder(buffer);
  QTV_String again;
  QTV_OS::GetTempFolder(again);
  EXPECT_EQ(std::string(again.GetData()), expected);

  // The folder is still ours, so the next call is expected to tighten its mode and keep the same
  // path.
  chmod(expected.c_str(), 0777);  // opened up by someone: closed again
  QTV_OS::GetTempFolder(again);
  ExpectPrivateFolder(again.GetData());
}

TEST_F(OSFolders, TempFolderNameTakenByALinkIsNotUsed) {
  std::string name = root_ + "/tmp/Ternvale-" + std::to_string(geteuid());
  fs::create_directories(root_ + "/elsewhere");
  // The link leads to a folder this user owns, so a check that followed links would accept it.
  fs::create_directory_symlink(root_ + "/elsewhere", name);
  QTV_String out;
  ASSERT_TRUE(QTV_OS::GetTempFolder(out));
  std::string folder = out.GetData();
  EXPECT_NE(folder, name + "/");
  // rfind with position 0 can match only at the start, so this asks whether the replacement still
  // lies in the temporary folder.
  EXPECT_EQ(folder.rfind(root_ + "/tmp/", 0), 0u) << folder;
  ExpectPrivateFolder(folder);
  QTV_String again;
  QTV_OS::GetTempFolder(again);
  // The replacement is remembered; a second call must not make another folder.
  EXPECT_EQ(std::string(again.GetData()), folder);
}

TEST_F(OSFolders, LargeTempFolderIsPrivate) {
  QTV_String out;
  ASSERT_TRUE(QTV_OS::GetLargeTempFolder(out));
  ExpectPrivateFolder(out.GetData());
}

// ---- Arguments ----

TEST_F(OSFolders, ArgumentsNamingFilesTakeTheStoredCase) {
  Touch("work/Scene.OBJ");
  std::string given = root_ + "/WORK/scene.obj";
  // The same text as the next argument, so the different results for entries 0 and 1 come from
  // their position alone.
  std::string exeGiven = root_ + "/WORK/scene.obj";  // the program path is never corrected
  const char* argv[] = {exeGiven.c_str(), given.c_str(), "-x", "missing.obj", ""};
  // Starts at a value no list can have, so the check proves the call wrote it.
  int count = -1;
  char** list = QTV_OS::BuildArgumentList(5, argv, count);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(QTV_OS::GetArgumentCount(), 5);
  EXPECT_EQ(std::string(QTV_OS::GetArgument(0)), exeGiven);
  // Both the folder and the file name take the spelling on disk.
  EXPECT_EQ(std::string(QTV_OS::GetArgument(1)), root_ + "/work/Scene.OBJ");
  EXPECT_STREQ(QTV_OS::GetArgument(2), "-x");
  EXPECT_STREQ(QTV_OS::GetArgument(3), "missing.obj");
  EXPECT_STREQ(QTV_OS::GetArgument(4), "");
  // Indexes past the end or below zero give null instead of reading outside the list.
  EXPECT_EQ(QTV_OS::GetArgument(5), nullptr);
  EXPECT_EQ(QTV_OS::GetArgument(-1), nullptr);
  QTV_OS::ReleaseArgumentList();
  EXPECT_EQ(QTV_OS::GetArgumentCount(), 0);
  EXPECT_EQ(QTV_OS::GetArgument(0), nullptr);
  QTV_OS::ReleaseArgumentList();  // twice is safe
}

// Only arguments that name files are corrected; this one matches a folder apart from its case and
// stays as typed.
TEST_F(OSFolders, ArgumentNamingAFolderIsKept) {
  fs::create_directories(root_ + "/Projects");
  std::string given = root_ + "/projects";
  const char* argv[] = {"prog", given.c_str()};
  int count = 0;
  QTV_OS::BuildArgumentList(2, argv, count);
  EXPECT_EQ(std::string(QTV_OS::GetArgument(1)), given);
  QTV_OS::ReleaseArgumentList();
}

TEST_F(OSFolders, EmptyArgumentListHasNoEntries) {
  int count = -1;
  // With no arguments the null argv must not be read; the result is null and the count is set to
  // 0.
  EXPECT_EQ(QTV_OS::BuildArgumentList(0, nullptr, count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(QTV_OS::GetArgumentCount(), 0);
  QTV_OS::ReleaseArgumentList();
  EXPECT_EQ(QTV_OS::GetArgumentCount(), 0);
}

TEST_F(OSFolders, CorrectFileNameCase) {
  Touch("Textures/Skin_Diffuse.PNG");
  char out[1000] = "unchanged";
  EXPECT_TRUE(QTV_OS::CorrectFileNameCase(out, (root_ + "/textures/skin_diffuse.png").c_str()));
  EXPECT_EQ(std::string(out), root_ + "/Textures/Skin_Diffuse.PNG");
  // A name already spelled as stored also counts as found and is copied out.
  EXPECT_TRUE(QTV_OS::CorrectFileNameCase(out, (root_ + "/Textures/Skin_Diffuse.PNG").c_str()));
  EXPECT_EQ(std::string(out), root_ + "/Textures/Skin_Diffuse.PNG");
  // Puts a known text back, so the last line can show that none of the three failing calls wrote
  // to the buffer.
  strcpy(out, "unchanged");
  EXPECT_FALSE(QTV_OS::CorrectFileNameCase(out, (root_ + "/textures/none.png").c_str()));
  EXPECT_FALSE(QTV_OS::CorrectFileNameCase(out, ""));
  EXPECT_FALSE(QTV_OS::CorrectFileNameCase(out, nullptr));
  EXPECT_STREQ(out, "unchanged");
}

// ---- Resolver ----

TEST_F(OSFolders, ResolverFindsStoredNames) {
  Touch("Data/Brushes/Round.png");
  Touch("Data/Brushes/round.PNG");
  Touch("Data/Brushes/ROUND.png");
  // Without an exact match the smallest name in byte order is taken: capitals sort before small
  // letters, so ROUND.png comes before Round.png and round.PNG. Doubled slashes, '.' and '..' pass
  // through unchanged, and only the names are corrected.
  const struct { std::string given; std::optional<std::string> resolved; } cases[] = {
      {root_ + "/data/brushes/round.png", root_ + "/Data/Brushes/ROUND.png"},  // smallest of three spellings
      {root_ + "/data/brushes/round.PNG", root_ + "/Data/Brushes/round.PNG"},  // exact spelling wins
      {root_ + "/DATA/BRUSHES/", root_ + "/Data/Brushes/"},                    // trailing '/' kept
      {root_ + "//data/./brushes/../Brushes/Round.png", root_ + "//Data/./Brushes/../Brushes/Round.png"},
      {root_ + "/data/missing/round.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // A failed lookup must leave the output alone, so it is given a text that can be recognised.
    std::string resolved = "before";
    bool ok = QTV_ResolvePath(c.given, resolved);
    EXPECT_EQ(ok, c.resolved.has_value());
    EXPECT_EQ(resolved, c.resolved.value_or("before"));
    // This form returns the given path itself when nothing matches, so callers can use the result
    // either way.
    EXPECT_EQ(QTV_ResolvePathOrKeep(c.given), c.resolved.value_or(c.given));
  }
  std::string stored;
  EXPECT_TRUE(QTV_FindStoredName(root_ + "/Data", "BRUSHES", stored));
  EXPECT_EQ(stored, "Brushes");
  // The lookup takes a single entry name, so one with a slash is refused; a folder that does not
  // exist also gives false.
  EXPECT_FALSE(QTV_FindStoredName(root_ + "/Data", "a/b", stored));
  EXPECT_FALSE(QTV_FindStoredName(root_ + "/nowhere", "x", stored));
}

TEST_F(OSFolders, ResolverTakesRelativePaths) {
  Touch("Rel/File.txt");
  std::string cwd = fs::current_path().string();
  // The working folder belongs to the whole process, so it is put back right after the call and
  // before TearDown deletes root_.
  fs::current_path(root_);
  std::string resolved;
  bool ok = QTV_ResolvePath("rel/file.TXT", resolved);
  fs::current_path(cwd);
  EXPECT_TRUE(ok);
  // A relative path stays relative; the working folder is not put in front.
  EXPECT_EQ(resolved, "Rel/File.txt");
}

// ---- Single instance ----

TEST_F(OSFolders, SingleInstanceGuardHoldsItsLockFile) {
  ASSERT_TRUE(QTV_OS::AcquireSingleInstanceGuard("GuardTest"));
  // Asking again for a guard this process already holds succeeds without a second lock.
  EXPECT_TRUE(QTV_OS::AcquireSingleInstanceGuard("GuardTest"));  // ours already
  std::string path = root_ + "/config/Ternvale/GuardTest_RUNNING";
  ASSERT_TRUE(fs::exists(path));
  // flock ties a lock to the opened file, not to the process, so a second open in this same
  // process stands in for another program.
  int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);  // another holder is refused
  EXPECT_EQ(errno, EWOULDBLOCK);
  // Closing this descriptor leaves the guard's lock in place, since the guard has its own open
  // file.
  close(fd);

  // A lock held elsewhere refuses this process.
  std::string other = root_ + "/config/Ternvale/Other_RUNNING";
  int held = open(other.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(QTV_OS::AcquireSingleInstanceGuard("Other"));
  // Closing the only descriptor for this open file drops its lock, so the next attempt succeeds.
  close(held);
  EXPECT_TRUE(QTV_OS::AcquireSingleInstanceGuard("Other"));
  // The name becomes part of a file name, so one with a folder separator is refused.
  EXPECT_FALSE(QTV_OS::AcquireSingleInstanceGuard("../x"));
}

// A lock file left behind (by a copy that was killed, or holding the process id of
// some other live process) blocks nothing: only a held lock refuses. A release
// removes the files of the guards this process holds, in the settings folder
// and in the fallback, and leaves another holder's alone.
TEST_F(OSFolders, SingleInstanceGuardTakesOverStaleLockFilesAndRemovesItsOwnOnRelease) {
  const std::string settings = root_ + "/config/Ternvale/";
  const struct {
    const char* what;
    // Null stands for this process's own id, which is known only at run time.
    const char* contents;
  } stale[] = {
      {"empty", ""},
      {"process id of a live process that is not the program", "1\n"},
      {"process id of this very process", nullptr},
  };
  int serial = 0;
  for (const auto& c : stale) {
    SCOPED_TRACE(c.what);
    // Each case needs a new name, because a guard already held would succeed whatever its file
    // contains.
    const std::string name = "Stale" + std::to_string(serial++);
    const std::string path = settings + name + "_RUNNING";
    fs::create_directories(settings);
    // The file is written and closed without a lock, as a killed program would leave it.
    std::ofstream(path) << (c.contents ? std::string(c.contents) : std::to_string(getpid()) + "\n");
    ASSERT_TRUE(QTV_OS::AcquireSingleInstanceGuard(name.c_str()));
    // flock needs no write access, so opening for reading is enough to test the lock.
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is not held";
    close(fd);
    QTV_OS::ReleaseSingleInstanceGuards();
    EXPECT_FALSE(fs::exists(path));
  }

  // A guard in the fallback folder goes as well.
  fs::remove_all(settings);
  // A regular file now has the settings folder's name, so the folder cannot be created and the
  // guard has to go elsewhere.
  Touch("config/Ternvale");
  const std::string runtime = root_ + "/runtime";
  fs::create_directories(runtime);
  // The mode is set explicitly because create_directories leaves it to the process's umask, and
  // only a private runtime folder is accepted.
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ASSERT_TRUE(QTV_OS::AcquireSingleInstanceGuard("Fallen"));
  EXPECT_FALSE(fs::is_empty(runtime));
  QTV_OS::ReleaseSingleInstanceGuards();
  EXPECT_TRUE(fs::is_empty(runtime));

  // Another holder's lock file stays; the guard is free to take again afterwards.
  fs::remove(root_ + "/config/Ternvale");
  fs::create_directories(settings);
  const std::string path = settings + "Held_RUNNING";
  const int held = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(QTV_OS::AcquireSingleInstanceGuard("Held"));
  // This process never got the Held guard, so the release must not remove its file, which belongs
  // to the descriptor opened above.
  QTV_OS::ReleaseSingleInstanceGuards();
  EXPECT_TRUE(fs::exists(path));
  close(held);
  EXPECT_TRUE(QTV_OS::AcquireSingleInstanceGuard("Held"));
  QTV_OS::ReleaseSingleInstanceGuards();
  EXPECT_FALSE(fs::exists(path));
}

// The guard's lock files in a folder whose names begin with `prefix`.
std::vector<std::string> GuardFilesIn(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  // With an error_code a missing folder gives an empty range instead of an exception, so the
  // result is simply an empty list.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The ending has 8 characters; asking for a longer name first keeps the substr position from
    // wrapping below zero.
    if (name.rfind(prefix, 0) == 0 && name.size() > 8 && name.substr(name.size() - 8) == "_RUNNING")
      found.push_back(entry.path().string());
  }
  return found;
}

// Where the settings folder cannot hold the lock file, the guard holds all the same: its
// lock goes to the private runtime folder, else to the private temporary folder.
TEST_F(OSFolders, SingleInstanceGuardFallsBackWhenTheSettingsFolderCannotHoldIt) {
  const std::string settings = root_ + "/config/Ternvale";
  const std::string runtime = root_ + "/runtime";
  const std::string temp = root_ + "/tmp/Ternvale-" + std::to_string(geteuid());
  struct Runtime {
    const char* what;
    int mode;  // of the runtime folder; 0: XDG_RUNTIME_DIR not set
    std::string lockFolder;
  };
  const std::vector<Runtime> runtimes = {
      {"private runtime folder", 0700, runtime},
      {"runtime folder open to others", 0755, temp},
      {"no runtime folder", 0, temp},
  };
  // Counts on through both outer passes, so all the guards have different names and an earlier one
  // still held cannot answer for a later one.
  int serial = 0;
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only settings folder" : "a file in place of the settings folder");
    if (readOnly && geteuid() == 0) continue;  // file modes do not stop root
    fs::remove_all(settings);
    if (readOnly) {
      fs::create_directories(settings);
      // Without write permission no file can be created inside, although the folder exists and can
      // be read.
      ASSERT_EQ(chmod(settings.c_str(), 0500), 0);
    } else {
      Touch("config/Ternvale");
    }
    for (const Runtime& r : runtimes) {
      SCOPED_TRACE(r.what);
      // Clears the mode and the lock files of the previous case, so each case sets up its runtime
      // folder from nothing.
      fs::remove_all(runtime);
      if (r.mode) {
        fs::create_directories(runtime);
        ASSERT_EQ(chmod(runtime.c_str(), r.mode), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      } else {
        unsetenv("XDG_RUNTIME_DIR");
      }
      const std::string name = "Fallback" + std::to_string(serial++);
      ASSERT_TRUE(QTV_OS::AcquireSingleInstanceGuard(name.c_str()));
      // In the fallback the user id follows the guard name. The closing dash is part of the
      // prefix, so user 100 does not match a file of user 1000.
      const auto files = GuardFilesIn(r.lockFolder, name + "-" + std::to_string(geteuid()) + "-");
      ASSERT_EQ(files.size(), 1u);
      struct stat st;
      ASSERT_EQ(stat(files[0].c_str(), &st), 0);
      // The lock file can be read and written by its owner only.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      const int fd = open(files[0].c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is not held";
      close(fd);
    }
    // Gives write permission back so that TearDown can delete the tree; after the first pass this
    // acts on the regular file and does no harm.
    chmod(settings.c_str(), 0700);
  }
}

// Two processes whose settings folder cannot hold the lock file: the second is refused
// while the first runs, and passes once it has ended.
TEST_F(OSFolders, SingleInstanceGuardInTheFallbackRefusesAnotherProcess) {
  Touch("config/Ternvale");
  const std::string runtime = root_ + "/runtime";
  fs::create_directories(runtime);
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  // ready carries the child's answer to the parent, and finish tells the child when it may end;
  // they fix the order of events without any waiting times.
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  // The guard is taken after the fork. A lock taken before it would be shared by both processes
  // through the same open file, and neither would be refused.
  const pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    const char answer = QTV_OS::AcquireSingleInstanceGuard("Shared") ? 'y' : 'n';
    char done;
    // The read blocks until the parent writes, which keeps the child alive and its lock held while
    // the parent tries.
    if (write(ready[1], &answer, 1) != 1 || read(finish[0], &done, 1) < 0) _exit(2);
    // _exit skips the test framework's own ending, so the child never runs TearDown and does not
    // delete the folders the parent still uses.
    _exit(0);
  }
  char answer = 0;
  // Waiting for the answer makes sure the child has its lock before the parent tries for the same
  // one.
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_FALSE(QTV_OS::AcquireSingleInstanceGuard("Shared")) << "two copies would run at once";
  ASSERT_EQ(write(finish[1], "x", 1), 1);
  int status = 0;
  // Once the child has been waited for, its descriptors are closed and its lock is gone, so the
  // attempt below cannot come too early.
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(QTV_OS::AcquireSingleInstanceGuard("Shared"));
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
}

}  // namespace
