// Dialogs (answered by a script), the wildcard, the file search and the small
// file operations of the service object.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Lists.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "qtv_os_script.h"

namespace fs = std::filesystem;

namespace {

// ofstream does not create folders, so the parents are made first. The temporary stream closes at
// the end of its statement, so the text is on disk when the helper returns.
void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as "", the same as an empty one, so tests that care about the
// difference check existence separately.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under TMPDIR for each test, removed afterwards.
class FileUtilities : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/file_utilities_test-XXXXXX";
    // The X's are replaced in place, so pattern holds the real folder name from here on. root_
    // adds the separator, and tests append names to it directly.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  void TearDown() override {
    // With an error_code remove_all reports failure without throwing, so a leftover folder does
    // not fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string root_;
};

// ---- Wildcard ----

TEST(MatchWildcard, Cases) {
  struct Case {
    const char* pattern;
    const char* text;
    bool caseSensitive;
    bool expected;
  };
  // The pattern has to cover the whole text, '?' needs exactly one character, and "*.*" needs a
  // real dot, so "noext" fails. The last rows cannot match: a matcher that tries each way of
  // sharing the text among the stars would do far more work with each added star.
  const Case cases[] = {
      {"*.PNG", "a.png", false, true},   {"*.PNG", "a.png", true, false},   {"a?c", "abc", true, true},
      {"a?c", "ac", true, false},        {"*", "", true, true},             {"a*", "a", true, true},
      {"", "", true, true},              {"", "a", true, false},            {"a", "", true, false},
      {"a*b*c", "aXbYc", true, true},    {"a*b*c", "aXbY", true, false},    {"*a*", "bab", true, true},
      {"*ab", "aab", true, true},        {"a**", "abc", true, true},        {"?", "", true, false},
      {"*?", "", true, false},           {"*.*", "noext", true, false},     {"*.*", "a.b", true, true},
      {"settings.ini", "SETTINGS.INI", false, true}, {"*x", "xxxxxxxxxxxxxxxxxxxxxxxxxxy", true, false},
      {"a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QTV_OS::MatchWildcard(c.pattern, c.text, c.caseSensitive), c.expected)
        << "pattern '" << c.pattern << "' text '" << c.text << "' caseSensitive " << c.caseSensitive;
  EXPECT_TRUE(QTV_OS::MatchWildcard(nullptr, nullptr, true));
}

// ---- Dialogs ----

TEST(FileDialogs, DefaultSaveName) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // Only what follows the last dot of the file name counts as extension. "scene.obj" keeps its
  // lower case when "OBJ" is asked for, the dot in the folder "a.b" is ignored, and an empty name
  // stays empty instead of becoming ".obj".
  const Case cases[] = {
      {"scene.obj", "OBJ", "scene.obj"}, {"scene.txt", "OBJ", "scene.OBJ"},   {"scene", "OBJ", "scene.OBJ"},
      {"/w/a.b/scene", "obj", "/w/a.b/scene.obj"}, {"scene.tar.gz", "gz", "scene.tar.gz"}, {"", "obj", ""},
  };
  for (const Case& c : cases) {
    // Left uninitialised, so the function must write a terminated string in each case, including
    // the one with an empty name.
    char out[1000];
    QTV_OS::MakeDefaultSaveName(out, c.name, c.extension);
    EXPECT_STREQ(out, c.expected) << c.name << " / " << c.extension;
  }
}

TEST(FileDialogs, SaveForExtensionOffersAndEnforcesTheExtension) {
  QTV_OSScript script;
  // Answers are queued before the call that uses them. Here the user picks a name with the wrong
  // extension, and out.txt has to come back as out.OBJ.
  script.QueueFileAnswer(std::string("/w/out.txt"));
  // folder works both ways: it gives the start folder and, as the last argument is true, receives
  // the folder of the chosen file.
  char out[1000] = "old", folder[1000] = "/start/";
  ASSERT_TRUE(QTV_OS::SaveFileDialogForExtension(out, folder, "OBJ Files", "OBJ", "scene.txt", true));
  EXPECT_STREQ(out, "/w/out.OBJ");
  EXPECT_STREQ(folder, "/w/");
  const auto dialogs = script.FileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, "Save");
  // The record keeps the folder as it was when the dialog opened, although the buffer now holds
  // "/w/".
  EXPECT_EQ(dialogs[0].folder, "/start/");
  EXPECT_EQ(dialogs[0].defaultFileName, "scene.OBJ");
  EXPECT_EQ(dialogs[0].defaultExtension, "OBJ");
  EXPECT_EQ(dialogs[0].wildcard, "*.OBJ");
  EXPECT_EQ(dialogs[0].style, QTV_FileDialogStyle::Save | QTV_FileDialogStyle::OverwritePrompt);

  // The extension typed in another letter case is kept: the file is the one named.
  script.QueueFileAnswer(std::string("/w/box.fbx"));
  ASSERT_TRUE(QTV_OS::SaveFileDialogForExtension(out, folder, "FBX Files", "FBX", "", true));
  EXPECT_STREQ(out, "/w/box.fbx");

  // A chosen name without an extension gets it too; no name given offers an empty one.
  script.QueueFileAnswer(std::string("/w/plain"));
  ASSERT_TRUE(QTV_OS::SaveFileDialogForExtension(out, folder, "", "obj", nullptr, false));
  EXPECT_STREQ(out, "/w/plain.obj");
  EXPECT_EQ(script.FileDialogs().back().defaultFileName, "");
}

TEST(FileDialogs, OpenForExtensionFilters) {
  QTV_OSScript script;
  char out[1000], folder[1000] = "";
  // Nothing is queued, so each dialog ends as cancelled. It is still recorded, and the records are
  // what this test is about.
  EXPECT_FALSE(QTV_OS::OpenFileDialogForExtension(out, folder, "", "", "a", false));
  EXPECT_FALSE(QTV_OS::OpenFileDialogForExtension(out, folder, "", nullptr, "a", false));
  EXPECT_FALSE(QTV_OS::OpenFileDialogForExtension(out, folder, "FBX Files", "fbx", "a", false));
  const auto dialogs = script.FileDialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].wildcard, "*.*");
  EXPECT_EQ(dialogs[1].wildcard, "*.*");
  EXPECT_EQ(dialogs[2].wildcard, "*.fbx");
  EXPECT_EQ(dialogs[2].message, "Open");
  EXPECT_EQ(dialogs[2].style, QTV_FileDialogStyle::Open | QTV_FileDialogStyle::FileMustExist);
}

TEST(FileDialogs, CancelClearsTheAnswerAndKeepsTheFolder) {
  QTV_OSScript script;
  // Filled beforehand so that clearing can be seen. The call asks to remember the folder, yet a
  // cancelled dialog must leave it alone.
  char out[1000] = "previous", folder[1000] = "/keep/";
  EXPECT_FALSE(QTV_OS::OpenFileDialog(out, folder, "Images|*.png", "x.png", true));
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(folder, "/keep/");
  EXPECT_EQ(script.FileDialogs().at(0).wildcard, "Images|*.png");

  // Chosen, but the folder is only remembered when asked.
  script.QueueFileAnswer(std::string("/a/b/c.png"));
  EXPECT_TRUE(QTV_OS::SaveFileDialog(out, folder, "*.png", "", false));
  EXPECT_STREQ(out, "/a/b/c.png");
  EXPECT_STREQ(folder, "/keep/");
}

// A default folder for the user's files (below the documents folder) is made
// when a dialog first starts in it, so that the dialog opens there; a missing
// start folder anywhere else is left alone.
TEST_F(FileUtilities, DialogsMakeAMissingStartFolderOnlyBelowTheDocumentsFolder) {
  const char* before = getenv("XDG_DOCUMENTS_DIR");
  // The value is copied because setenv may invalidate the pointer. Afterwards before serves only
  // to tell whether the variable was set at all.
  const std::string saved = before ? before : "";
  const std::string documents = root_ + "docs/";
  fs::create_directories(documents);
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  struct Case {
    std::string folder;
    bool made;
  };
  // The last row starts with the documents path as text but resolves to root_ + "escape", so
  // comparing prefixes without resolving ".." would accept it.
  const Case cases[] = {
      {documents + "Ternvale/Projects/", true},
      {documents + "Ternvale/Exports/", true},
      {root_ + "elsewhere/Projects/", false},
      {documents + "../escape/", false},
  };
  QTV_OSScript script;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    char out[1000] = "", folder[1000];
    std::strcpy(folder, c.folder.c_str());
    EXPECT_FALSE(QTV_OS::SaveFileDialog(out, folder, "*.*", "", false));  // cancelled: still made
    EXPECT_EQ(fs::is_directory(c.folder), c.made);
    // The folder chooser follows the same rule. For the rows marked true the folder already exists
    // by now, so this call mainly shows that the other rows stay unmade.
    EXPECT_FALSE(QTV_OS::ChooseFolder(out, folder, "Pick", false));
    EXPECT_EQ(fs::is_directory(c.folder), c.made);
  }
  EXPECT_FALSE(fs::exists(root_ + "escape"));
  if (before)
    setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_DOCUMENTS_DIR");
}

namespace frame {
// The hooks are plain function pointers without a context argument, so the order of calls is
// collected in a variable they can all reach.
std::vector<std::string> g_calls;
void Pause() { g_calls.push_back("pause"); }
void Resume() { g_calls.push_back("resume"); }
void Before() { g_calls.push_back("before"); }
void After() { g_calls.push_back("after"); }
// Records the start colour as bytes and answers with 255, 0, 51, which the caller turns into 1.0,
// 0.0 and 51 / 255 = 0.2.
bool Colour(const unsigned char start[3], unsigned char out[3]) {
  g_calls.push_back("colour " + std::to_string(start[0]) + "," + std::to_string(start[1]) + "," +
                    std::to_string(start[2]));
  out[0] = 255;
  out[1] = 0;
  out[2] = 51;
  return true;
}
}  // namespace frame

TEST(FileDialogs, ColourDialogRunsInTheBoxFrame) {
  frame::g_calls.clear();
  QTV_OS::SetProgressPauseHandlers(&frame::Pause, &frame::Resume);
  QTV_OS::SetBeforeBoxHook(&frame::Before);
  QTV_OS::SetAfterBoxHook(&frame::After);
  QTV_OS::ColourDialogHandler previous = QTV_OS::GetColourDialogHandler();
  QTV_OS::SetColourDialogHandler(&frame::Colour);
  // One value in range and one beyond each end: 0.5 * 255 = 127.5 is cut to 127, 1.2 is limited to
  // 255 and -0.1 to 0.
  float rgb[3] = {0.5f, 1.2f, -0.1f};
  // The same array is start colour and result, so the start values must be read before the answer
  // is stored.
  const bool chosen = QTV_OS::ChooseColour(rgb, rgb);
  // The handlers are put back before the first ASSERT, because a failing ASSERT leaves the test at
  // once and would carry them into later tests.
  QTV_OS::SetColourDialogHandler(previous);
  QTV_OS::SetProgressPauseHandlers(nullptr, nullptr);
  QTV_OS::SetBeforeBoxHook(nullptr);
  QTV_OS::SetAfterBoxHook(nullptr);

  ASSERT_TRUE(chosen);
  // The calls nest: the progress display is paused first and resumed last, with the box hooks
  // directly around the dialog.
  EXPECT_EQ(frame::g_calls, (std::vector<std::string>{"pause", "before", "colour 127,255,0", "after", "resume"}));
  EXPECT_FLOAT_EQ(rgb[0], 1.0f);
  EXPECT_FLOAT_EQ(rgb[1], 0.0f);
  EXPECT_FLOAT_EQ(rgb[2], 0.2f);

  // Cancelled: out unchanged.
  QTV_OSScript script;
  // No colour is queued, so the dialog counts as cancelled and the array keeps its values. The
  // call count shows that the dialog was still reached.
  float keep[3] = {0.1f, 0.2f, 0.3f};
  EXPECT_FALSE(QTV_OS::ChooseColour(keep, keep));
  EXPECT_EQ(script.ColourDialogCount(), 1);
  EXPECT_FLOAT_EQ(keep[2], 0.3f);
}

TEST(FileDialogs, ChooseFolderAddsTheSeparator) {
  QTV_OSScript script;
  // Given without a trailing separator; both the answer and the remembered folder must come back
  // with one.
  script.QueueFolderAnswer(std::string("/x/y"));
  char out[1000] = "", folder[1000] = "/start/";
  ASSERT_TRUE(QTV_OS::ChooseFolder(out, folder, "Pick", true));
  EXPECT_STREQ(out, "/x/y/");
  EXPECT_STREQ(folder, "/x/y/");
  EXPECT_EQ(script.FolderDialogs(), std::vector<std::string>{"/start/"});
  // The single queued answer is used up, so this second call is a cancel and the folder from the
  // first one stays.
  EXPECT_FALSE(QTV_OS::ChooseFolder(out, folder, "Pick", true));  // cancelled
  EXPECT_STREQ(folder, "/x/y/");
}

TEST(FileDialogs, NothingIsShownOffTheInterfaceThread) {
  QTV_OSScript script;
  // One answer waits for each kind of dialog, so a false result cannot come from an empty queue.
  script.QueueFileAnswer(std::string("/a.png"));
  script.QueueFolderAnswer(std::string("/f/"));
  script.QueueColourAnswer(1, 2, 3);
  std::thread other([] {});
  // The id has to be read before join, since a joined thread object reports the default id.
  const std::thread::id otherId = other.get_id();
  other.join();
  // Declares another thread to be the interface thread, which makes the running one the wrong one
  // for dialogs.
  QTV_OS::SetInterfaceThread(otherId);
  char out[1000] = "untouched", folder[1000] = "/f0/";
  float rgb[3] = {0, 0, 0};
  const bool file = QTV_OS::OpenFileDialog(out, folder, "*.*", "", true);
  const bool folderChosen = QTV_OS::ChooseFolder(out, folder, "", true);
  const bool colour = QTV_OS::ChooseColour(rgb, rgb);
  // The default id is put back before the checks so that later tests can show dialogs again.
  QTV_OS::SetInterfaceThread(std::thread::id());
  EXPECT_FALSE(file);
  EXPECT_FALSE(folderChosen);
  EXPECT_FALSE(colour);
  // Unlike a cancelled dialog, which clears the answer, a refused one leaves the buffer alone.
  EXPECT_STREQ(out, "untouched");
  EXPECT_TRUE(script.FileDialogs().empty());
  EXPECT_TRUE(script.FolderDialogs().empty());
  EXPECT_EQ(script.ColourDialogCount(), 0);
}

// ---- Locating a moved file ----

TEST_F(FileUtilities, LocateMissingFileInTheGivenFolder) {
  QTV_OSScript script;
  WriteText(root_ + "new/tex.png", "x");
  char path[1000] = "/old/place/tex.png";
  const std::string folder = root_ + "new";  // no trailing separator
  // The file name is taken from the old path and looked up in the given folder: "tex.png" is found
  // as new/tex.png. The buffer is rewritten and no question is asked.
  EXPECT_TRUE(QTV_OS::LocateMissingFile(path, folder.c_str(), nullptr));
  EXPECT_EQ(std::string(path), root_ + "new/tex.png");
  EXPECT_TRUE(script.Boxes().empty());

  // An existing path is kept as it is; an empty one is not found.
  EXPECT_TRUE(QTV_OS::LocateMissingFile(path, "", nullptr));
  // An empty path carries no file name to search for, so the result is false even though the
  // folder exists.
  char empty[1000] = "";
  EXPECT_FALSE(QTV_OS::LocateMissingFile(empty, folder.c_str(), nullptr));
}

TEST_F(FileUtilities, LocateMissingFileAsks) {
  const std::string missing = root_ + "gone/tex.png";
  const std::string chosen = root_ + "found.png";
  WriteText(chosen, "x");
  struct Case {
    const char* name;
    bool withCancelled;
    long answer;
    std::optional<std::string> dialogAnswer;
    bool expected;
    bool expectCancelled;
    std::string expectedPath;
  };
  // Cancel and No keep the old path. After Yes the buffer takes what the dialog gives, so a
  // cancelled dialog leaves "" and a chosen file that does not exist is stored although the result
  // is false.
  const Case cases[] = {
      {"cancel", true, QTV_Box::Cancel, std::nullopt, false, true, missing},
      {"no with pointer", true, QTV_Box::No, std::nullopt, false, false, missing},
      {"no", false, QTV_Box::No, std::nullopt, false, false, missing},
      {"yes then cancel", true, QTV_Box::Yes, std::nullopt, false, false, ""},
      {"yes then chosen", false, QTV_Box::Yes, chosen, true, false, chosen},
      {"yes then a missing file", false, QTV_Box::Yes, root_ + "nothing.png", false, false, root_ + "nothing.png"},
  };
  for (const Case& c : cases) {
    // A new script for each case, so the box and dialog counts below belong to this case alone.
    QTV_OSScript script;
    script.QueueBoxAnswers({c.answer});
    script.QueueFileAnswer(c.dialogAnswer);
    char path[1000];
    strcpy(path, missing.c_str());
    bool cancelled = false;
    // This folder is never created, so the lookup there fails and the question has to be asked. It
    // still becomes the start folder of the dialog.
    const std::string folder = root_ + "elsewhere/";
    EXPECT_EQ(QTV_OS::LocateMissingFile(path, folder.c_str(), c.withCancelled ? &cancelled : nullptr), c.expected)
        << c.name;
    // Set by the Cancel button of the question alone; cancelling the file dialog after Yes leaves
    // it false.
    EXPECT_EQ(cancelled, c.expectCancelled) << c.name;
    EXPECT_EQ(std::string(path), c.expectedPath) << c.name;
    const auto boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, "The file 'tex.png' cannot be found. Do you want to find it now?");
    if (c.answer == QTV_Box::Yes) {
      const auto dialogs = script.FileDialogs();
      ASSERT_EQ(dialogs.size(), 1u) << c.name;
      EXPECT_EQ(dialogs[0].folder, folder);
      EXPECT_EQ(dialogs[0].defaultFileName, "tex.png");
      EXPECT_EQ(dialogs[0].wildcard, "*.*");
    }
  }
}

// ---- File search ----

class FileSearch : public FileUtilities {
 protected:
  void SetUp() override {
    // The base class makes root_, which the paths below are built on, so it has to run first.
    FileUtilities::SetUp();
    for (const char* name : {"settings.ini", "b/SETTINGS.INI", "a/sub/Settings.Ini", ".hidden/settings.ini",
                             "a/other.txt", "b/settings.ini.bak"})
      WriteText(root_ + name, name);
    fs::create_directory_symlink(root_, root_ + "a/loop");  // must not be walked forever
  }
  std::vector<std::string> Find(const char* pattern, bool recursive, bool* answer) {
    QTV_List<char*> list;
    *answer = QTV_OS::FindFiles(pattern, root_.c_str(), list, recursive);
    std::vector<std::string> found;
    // The list holds strings that the caller owns. Each is copied before QTV_Free, and root_ is
    // cut off, which relies on the paths starting with it.
    for (char* p : list) {
      found.push_back(std::string(p).substr(root_.size()));
      QTV_Free(p);
    }
    return found;
  }
};

TEST_F(FileSearch, FindFilesVisitsSubFoldersFirstInSortedOrder) {
  bool answer = false;
  // Sub-folders come in sorted order before the files of the folder itself, and '.' sorts before
  // letters, so .hidden leads. "settings.ini.bak" is absent because the pattern must match the
  // whole name.
  EXPECT_EQ(Find("settings.ini", true, &answer),
            (std::vector<std::string>{".hidden/settings.ini", "a/sub/Settings.Ini", "b/SETTINGS.INI", "settings.ini"}));
  EXPECT_TRUE(answer);
  EXPECT_EQ(Find("SETTINGS.INI", false, &answer), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(Find("*.txt", true, &answer), std::vector<std::string>{"a/other.txt"});
  EXPECT_TRUE(Find("*.none", true, &answer).empty());
  EXPECT_FALSE(answer);
  EXPECT_TRUE(Find(nullptr, true, &answer).empty());
  EXPECT_FALSE(answer);
}

TEST_F(FileSearch, FindFileAnswersTheFirstMatch) {
  char out[1000] = "x";
  // Follows the same order as FindFiles, so the match in .hidden comes back and not the one
  // directly in root_. Without recursion the next call gets the latter.
  ASSERT_TRUE(QTV_OS::FindFile("settings.ini", root_.c_str(), out, true));
  EXPECT_EQ(std::string(out), root_ + ".hidden/settings.ini");
  ASSERT_TRUE(QTV_OS::FindFile("settings.ini", root_.c_str(), out, false));
  EXPECT_EQ(std::string(out), root_ + "settings.ini");
  // The folder without its trailing separator works the same.
  const std::string bare = root_.substr(0, root_.size() - 1);
  ASSERT_TRUE(QTV_OS::FindFile("*.txt", bare.c_str(), out, true));
  EXPECT_EQ(std::string(out), root_ + "a/other.txt");
  // Without recursion a/other.txt is out of reach. The buffer still holds the previous match, so
  // the empty string below proves that a failed search clears it.
  EXPECT_FALSE(QTV_OS::FindFile("*.txt", bare.c_str(), out, false));
  EXPECT_STREQ(out, "");
}

TEST_F(FileSearch, MissingFolderFindsNothing) {
  char out[1000] = "x";
  const std::string missing = root_ + "missing/";
  EXPECT_FALSE(QTV_OS::FindFile("*", missing.c_str(), out, true));
  EXPECT_STREQ(out, "");
  // An empty folder name finds nothing; it does not stand for the working folder.
  EXPECT_FALSE(QTV_OS::FindFile("*", "", out, true));
  QTV_List<char*> list;
  EXPECT_FALSE(QTV_OS::FindFiles("*", missing.c_str(), list, true));
  EXPECT_TRUE(list.empty());
  const std::string file = root_ + "settings.ini";
  EXPECT_FALSE(QTV_OS::FindFiles("*", file.c_str(), list, true));  // a file is no folder
}

// ---- File utilities ----

TEST_F(FileUtilities, ExistsCopyAndDelete) {
  const std::string a = root_ + "a", b = root_ + "b";
  WriteText(a, "old");
  WriteText(b, "new contents");
  EXPECT_TRUE(QTV_OS::FileExists(a.c_str()));
  EXPECT_FALSE(QTV_OS::FileExists(root_.c_str()));  // a folder
  EXPECT_FALSE(QTV_OS::FileExists((root_ + "none").c_str()));
  EXPECT_FALSE(QTV_OS::FileExists(nullptr));

  // The destination comes first: b is copied over a.
  ASSERT_TRUE(QTV_OS::CopyFile(a.c_str(), b.c_str()));
  EXPECT_EQ(ReadText(a), "new contents");
  EXPECT_FALSE(QTV_OS::CopyFile(a.c_str(), (root_ + "none").c_str()));
  EXPECT_FALSE(QTV_OS::CopyFile((root_ + "no/such/folder").c_str(), b.c_str()));
  // Copying a file onto itself is refused. Opening the destination for writing would empty the
  // source before it is read, so the contents are checked once more below.
  EXPECT_FALSE(QTV_OS::CopyFile(b.c_str(), b.c_str()));
  EXPECT_EQ(ReadText(b), "new contents");

  ASSERT_TRUE(QTV_OS::DeleteFile(a.c_str(), false));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(QTV_OS::DeleteFile(a.c_str(), false));
  fs::create_directory(root_ + "folder");
  // Deleting is for files: an empty folder must be refused and still be there afterwards.
  EXPECT_FALSE(QTV_OS::DeleteFile((root_ + "folder").c_str(), false));
  EXPECT_TRUE(fs::exists(root_ + "folder"));
}

TEST_F(FileUtilities, DeleteToTheTrash) {
  // Only with HOME pointed away from the real user's home, so that the real trash is never touched.
  const char* home = getenv("HOME");
  const passwd* user = getpwuid(getuid());
  // Skips when HOME is unset, empty or equal to the home folder in the user database. getpwuid may
  // return null, so the entry is tested before it is used.
  if (!home || !*home || (user && user->pw_dir && std::string(user->pw_dir) == home))
    GTEST_SKIP() << "HOME is the real home folder";
  // The process id keeps test runs that share the same HOME from using one file name.
  const std::string file = std::string(home) + "/trash-me-" + std::to_string(getpid()) + ".txt";
  WriteText(file, "bye");
  ASSERT_TRUE(QTV_OS::DeleteFile(file.c_str(), true));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(QTV_OS::DeleteFile(file.c_str(), true));  // already gone
}

TEST_F(FileUtilities, UniqueAndTemporaryNames) {
  char out[1000];
  ASSERT_TRUE(QTV_OS::MakeUniqueFileName(out, root_.c_str(), "tmp"));
  const std::string name = out;
  // 14 is ten random capitals plus the four characters of ".tmp".
  ASSERT_EQ(name.size(), root_.size() + 14);
  EXPECT_EQ(name.substr(0, root_.size()), root_);
  for (size_t i = root_.size(); i < root_.size() + 10; ++i) EXPECT_TRUE(name[i] >= 'A' && name[i] <= 'Z') << name;
  EXPECT_EQ(name.substr(root_.size() + 10), ".tmp");
  // Just a name is produced here; no file is created for it.
  EXPECT_FALSE(fs::exists(name));

  // A folder without its separator gets one.
  const std::string bare = root_.substr(0, root_.size() - 1);
  ASSERT_TRUE(QTV_OS::MakeUniqueFileName(out, bare.c_str(), "dat"));
  EXPECT_EQ(std::string(out).substr(0, root_.size()), root_);

  // A name that cannot fit the buffer is refused instead of drawn forever.
  const std::string longFolder = "/" + std::string(990, 'f') + "/";
  // The folder takes 1 + 990 + 1 = 992 characters, and 14 more make 1006, which is over the 1000
  // bytes of out. No other draw of letters would be shorter, so trying again could not help.
  EXPECT_FALSE(QTV_OS::MakeUniqueFileName(out, longFolder.c_str(), "tmp"));

  char temp[1000];
  ASSERT_TRUE(QTV_OS::GetTempFolder(temp));
  ASSERT_TRUE(QTV_OS::MakeTempFileName(out, "tmp"));
  EXPECT_EQ(std::string(out).substr(0, strlen(temp)), temp);
  // The length leaves no room for an added separator, so the temporary folder must already end
  // with one.
  EXPECT_EQ(std::string(out).size(), strlen(temp) + 14);
}

}  // namespace
