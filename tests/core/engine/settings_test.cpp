/*
 * Runs the settings file through whole lives of the engine: a test writes a text, creates the
 * engine, and compares its members or the file it wrote. Creating the engine reads the file,
 * counts the start and saves at once; deleting it saves again. A text for the next start therefore
 * has to be written after the previous engine is gone. Several tests delete and create the engine
 * a second time to show that a value survives the trip through the file. The settings folder, the
 * engine instance and the recorded boxes come from the shared fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "files/QTV_FileHandling.h"
#include "platform/QTV_OS.h"
#include "engine/QTV_SearchPaths.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "core/engine/engine_test_support.h"

namespace {

using Settings = EngineTest;

// Asked of the platform at run time, so the expected defaults hold on whatever machine runs the
// tests. The folder has to end with a separator, since names are appended to it directly.
std::string DocumentsFolder() {
  QTV_String folder;
  QTV_OS::GetDocumentsFolder(folder);
  return folder.c_str();
}

// The program's own folders for the user's files, below the documents folder.
std::string UserFolder(const char* name) { return DocumentsFolder() + "Ternvale/" + name + "/"; }

// The file the first save writes with every value at its default and run count 1.
std::string DefaultFile(int runCount) {
  // The text is compared as a whole, so the order of keys, the tab and the six decimals all count.
  // Only the run count varies: a start that read 7 has to leave DefaultFile(8).
  return "ImportPath\t" + DocumentsFolder() + "\n" + "ExportPath\t" + UserFolder("Exports") + "\n" +
         "ImagesPath\t" + UserFolder("Images") + "\n" + "ProjectsPath\t" + UserFolder("Projects") + "\n" + "RunCount\t" + std::to_string(runCount) + "\n" +
         "doPromptforHotkeyAssignment\t1\n"
         "showHoverHints\t1\n"
         "colorTheme\t3\n"
         "canToggleLeftPanel\t1\n"
         "canToggleRightPanel\t1\n"
         "canToggleTopPanel\t1\n"
         "canToggleBottomPanel\t1\n"
         "ContinuousZoom\t0\n"
         "TabletPressureVariesStrength\t1\n"
         "TabletPressureVariesPseudoSize\t1\n"
         "TabletPressureVariesDensity\t0\n"
         "TabletPressureVariesHardness\t0\n"
         "TabletSensitivity\t0.500000\n"
         "MouseWheelSensitivity\t0.500000\n"
         "TabletCutoff\t0.010000\n"
         "Hints\t1\n"
         "UndoLimit\t1024\n"
         "LoadDefaultProject\t1\n"
         "GlobalDisplacementStrength\t1.000000\n"
         "GlobalBumpStrength\t1.000000\n"
         "RenderQuality\t0.800000\n"
         "RenderMixColors\t0\n"
         "RenderColorMaps\t1\n"
         "RenderBumpMaps\t1\n"
         "RenderSpecularMaps\t1\n"
         "RenderTransparencyMaps\t1\n"
         "RenderDisplacementMaps\t1\n"
         "RenderAmbientMaps\t1\n"
         "RenderDoubleSided\t0\n"
         "vkSourcePath\t\n"
         "vkContentFolder\t\n"
         "vkPresetFiles\t/MyConversion/VK-%SOURCE%\n"
         "vkOutputTextures\t/MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%\n";
}

TEST_F(Settings, FirstStartWritesEveryKeyInOrderWithRunCountOne) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->settingsFolder.c_str(), settingsFolder_);
  EXPECT_EQ(engine->GetSettingsFileName().c_str(), SettingsFile());
  EXPECT_EQ(engine->runCount, 1);
  // No save was asked for here; creating the engine wrote the file.
  EXPECT_EQ(ReadWholeFile(SettingsFile()), DefaultFile(1));
  EXPECT_EQ(DriverMessages(script_), 0u) << "no first-run message without a file";
}

TEST_F(Settings, KeysAreReadWithoutCaseAndTheStartIsCounted) {
  // The file holds one key, in lower case. The start makes 8 of the 7, and the save writes the key
  // in its usual spelling together with all the others at their defaults.
  WriteSettings("runcount\t7\n");
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(engine->runCount, 8);
  EXPECT_NE(ReadWholeFile(SettingsFile()).find("\nRunCount\t8\n"), std::string::npos);
  // A save in the same run does not count again: the number stays 8.
  engine->SaveSettings();
  EXPECT_EQ(ReadWholeFile(SettingsFile()), DefaultFile(8));
  EXPECT_EQ(DriverMessages(script_), 0u);
}

TEST_F(Settings, QuickRenderSettingsReachTheRenderManagerAndAreSavedFromIt) {
  WriteSettings("RenderQuality\t0.25\nrenderdoublesided\t1\nRenderColorMaps\t0\nGlobalBumpStrength\tnan\n");
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine, nullptr);
  // These values live in the render manager, not in the engine, so they are checked there.
  QTV_RenderManagerInterface& render = QTV_RenderManagerInterface::Get();
  EXPECT_FLOAT_EQ(render.RenderQuality, 0.25f);
  EXPECT_TRUE(render.RenderDoubleSided);
  EXPECT_FALSE(render.RenderColorMaps);
  EXPECT_FLOAT_EQ(render.GlobalBumpStrength, 1.0f) << "a value that is not a number keeps the default";
  // Changed in the manager alone. That the next save writes 1 shows that it reads the manager's
  // values and keeps no copy from the start.
  render.RenderMixColors = true;
  engine->SaveSettings();
  const std::string file = ReadWholeFile(SettingsFile());
  for (const char* line : {"\nRenderQuality\t0.250000\n", "\nRenderDoubleSided\t1\n", "\nRenderColorMaps\t0\n",
                           "\nRenderMixColors\t1\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line;
}

TEST_F(Settings, RunCountZeroShowsTheDriverMessageOnce) {
  // The message depends on a stored 0. Neither a missing file nor a count of 7 brings it up, as
  // the tests above check.
  WriteSettings("RunCount\t0\n");
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(DriverMessages(script_), 1u);
  EXPECT_EQ(engine->runCount, 1);
}

TEST_F(Settings, EarlierProductsFileIsCopiedAndItsUnknownKeysDropped) {
  const std::string earlierFolder = root_ + "/config/Quellor/";
  ASSERT_EQ(system(("mkdir -p '" + earlierFolder + "'").c_str()), 0);
  // One line is counted on (4 becomes 5), one is unknown, and one differs from its default of 0,
  // which shows that the values are really taken over.
  const std::string earlier = "RunCount\t4\nOldProductKey\tsomething\nContinuousZoom\t1\n";
  WriteWholeFile(earlierFolder + "Quellor_v1.ini", earlier);

  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(engine->runCount, 5);
  EXPECT_EQ(engine->continuousZoom, 1);
  // A save writes the keys it knows from memory, so the unknown line does not survive the first
  // start.
  const std::string saved = ReadWholeFile(SettingsFile());
  EXPECT_EQ(saved.find("OldProductKey"), std::string::npos);
  EXPECT_NE(saved.find("ContinuousZoom\t1\n"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(earlierFolder + "Quellor_v1.ini"), earlier) << "the earlier file is left alone";
}

TEST_F(Settings, UnreadableSettingsFileIsNotReplacedByTheEarlierOne) {
  const std::string earlierFolder = root_ + "/config/Quellor/";
  ASSERT_EQ(system(("mkdir -p '" + earlierFolder + "'").c_str()), 0);
  WriteWholeFile(earlierFolder + "Quellor_v1.ini", "RunCount\t40\n");

  // A folder where the file should be: opening it for reading gives no lines,
  // writing it fails; nothing is copied over it and nothing hangs.
  ASSERT_EQ(system(("mkdir -p '" + SettingsFile() + "'").c_str()), 0);
  // Had the earlier file been read, its 40 would have been counted on to 41.
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(engine->runCount, 1);
  EXPECT_TRUE(QTV_DirectoryExists(SettingsFile().c_str()));
  // The instance has to go before the folder is removed, because deleting the engine saves once
  // more.
  QTV_Engine::DeleteInstance();

  // The part above has run by now; only the check that rests on file modes is left out for root.
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop root from reading";
  // rmdir removes only an empty folder, so this also shows that nothing was written inside it.
  ASSERT_EQ(system(("rmdir '" + SettingsFile() + "'").c_str()), 0);
  WriteSettings("RunCount\t2\n");
  ASSERT_EQ(chmod(SettingsFile().c_str(), 0), 0);
  engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(engine->runCount, 1) << "defaults, not the earlier product's 40";
  QTV_Engine::DeleteInstance();
  // Reading is allowed again only after the engine is gone, so both the save at the start and the
  // one on deletion met the unreadable file. The unchanged line below shows that neither replaced
  // it.
  ASSERT_EQ(chmod(SettingsFile().c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(SettingsFile()), "RunCount\t2\n");
}

TEST_F(Settings, BadValuesAreIgnoredOrReadAsTheNumberRulesSay) {
  struct Case {
    std::string line;
    std::function<void(QTV_Engine&)> check;
  };
  // Whole numbers are read up to the first character that does not fit: "12abc" is 12, and the
  // start makes it 13. A count too large ends at INT32_MAX and is not pushed over it by counting
  // the start. For fractions, "nan" and "inf" keep the default, while a word such as "garbage"
  // reads as 0 and replaces it. A theme outside the range falls back to 3, ContinuousZoom turns 5
  // into 1, and Hints stays 1 even when the file says 0.
  const std::vector<Case> cases = {
      {"RunCount\tabc", [](QTV_Engine& e) { EXPECT_EQ(e.runCount, 1); }},
      {"RunCount\t12abc", [](QTV_Engine& e) { EXPECT_EQ(e.runCount, 13); }},
      {"RunCount\t99999999999999", [](QTV_Engine& e) { EXPECT_EQ(e.runCount, INT32_MAX); }},
      {"TabletSensitivity\tnan", [](QTV_Engine& e) { EXPECT_EQ(e.tabletSensitivity, 0.5f); }},
      {"TabletSensitivity\tinf", [](QTV_Engine& e) { EXPECT_EQ(e.tabletSensitivity, 0.5f); }},
      {"TabletSensitivity\t0.25", [](QTV_Engine& e) { EXPECT_EQ(e.tabletSensitivity, 0.25f); }},
      {"TabletCutoff\tgarbage", [](QTV_Engine& e) { EXPECT_EQ(e.tabletCutoff, 0.0f); }},
      {"colorTheme\t9", [](QTV_Engine& e) { EXPECT_EQ(e.appOptions.colorTheme, 3); }},
      {"colorTheme\t-1", [](QTV_Engine& e) { EXPECT_EQ(e.appOptions.colorTheme, 3); }},
      {"colorTheme\t2",
       [](QTV_Engine& e) {
         // Both the chosen and the applied theme have to follow the file, or the two would differ
         // right after the start.
         EXPECT_EQ(e.appOptions.colorTheme, 2);
         EXPECT_EQ(e.appOptions.appliedColorTheme, 2);
       }},
      {"showHoverHints\t0", [](QTV_Engine& e) { EXPECT_FALSE(e.appOptions.showHoverHints); }},
      {"ContinuousZoom\t5", [](QTV_Engine& e) { EXPECT_EQ(e.continuousZoom, 1); }},
      {"UndoLimit\t50", [](QTV_Engine& e) { EXPECT_EQ(e.undoLimit, 50); }},
      {"UndoLimit\t0", [](QTV_Engine& e) { EXPECT_EQ(e.undoLimit, 0); }},
      {"Hints\t0", [](QTV_Engine& e) { EXPECT_EQ(e.hints, 1); }},
      {"ImportPath\t/no/such/folder/", [](QTV_Engine& e) {
         // A folder that does not exist is not taken, so the default stays in force.
         EXPECT_EQ(std::string(e.importFolder.c_str()), DocumentsFolder());
       }},
      {"NoSuchKey\t1", [](QTV_Engine& e) { EXPECT_EQ(e.runCount, 1); }},
      {"", [](QTV_Engine& e) { EXPECT_EQ(e.runCount, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Replaces the file the previous engine saved, so each row starts from its single line and the
    // defaults.
    WriteSettings(c.line + "\n");
    QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
    c.check(*engine);
    // Deleted before the next row is written; a save after that would overwrite the new line.
    QTV_Engine::DeleteInstance();
  }
}

// The user's files never default to the program's folder: projects, exports
// and images go to folders of the program's name in the documents folder,
// imports start in the documents folder itself.
TEST_F(Settings, TheUserFoldersDefaultToTheDocumentsFolder) {
  // Two names show that the folders follow the program's name and that none of them is fixed.
  for (const char* program : {"Ternvale", "Varnock"}) {
    SCOPED_TRACE(program);
    // Set before the engine is created, because the default folders are worked out during its
    // start.
    QTV_OS::SetProgramName(program);
    QTV_Engine* engine = QTV_Engine::CreateInstance(program);
    const std::string own = DocumentsFolder() + program + "/";
    EXPECT_EQ(std::string(engine->importFolder.c_str()), DocumentsFolder());
    EXPECT_EQ(std::string(engine->exportFolder.c_str()), own + "Exports/");
    EXPECT_EQ(std::string(engine->imagesFolder.c_str()), own + "Images/");
    EXPECT_EQ(std::string(engine->projectsFolder.c_str()), own + "Projects/");
    const std::string programFolder = QTV_OS::GetProgramFolder().c_str();
    // An empty text is the beginning of any path, so the test below would fail for every folder if
    // the program folder were unknown.
    if (!programFolder.empty()) {
      for (const QTV_String* folder : {&engine->importFolder, &engine->exportFolder, &engine->imagesFolder,
                                       &engine->projectsFolder})
        EXPECT_NE(std::string(folder->c_str()).rfind(programFolder, 0), 0u) << folder->c_str(); }
    QTV_Engine::DeleteInstance();
  }
  // The loop ends with Varnock, so the name the other tests use is put back.
  QTV_OS::SetProgramName("Ternvale");
}

TEST_F(Settings, ExistingFoldersAreTakenWithTheirSeparator) {
  const std::string images = root_ + "/My Images";
  ASSERT_EQ(system(("mkdir -p '" + images + "'").c_str()), 0);
  // Lines end in CR and LF here, with blanks after the key and after the value. Both are stripped,
  // the blank inside "My Images" is kept, and the missing separator is added.
  WriteSettings("ImagesPath   \t" + images + "  \r\nvkSourcePath\t" + root_ + "\r\nvkPresetFiles\t/X-%SOURCE%\r\n");
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(std::string(engine->imagesFolder.c_str()), images + "/");
  EXPECT_EQ(std::string(engine->conversionSourceFolder.c_str()), root_ + "/");
  EXPECT_EQ(std::string(engine->conversionPresetPattern.c_str()), "/X-%SOURCE%");
  EXPECT_NE(ReadWholeFile(SettingsFile()).find("ImagesPath\t" + images + "/\n"), std::string::npos);
}

TEST_F(Settings, SearchPathLinesFillTheSavedList) {
  WriteSettings(
      "SearchPath\t/content/a/\nSearchPath\t/content/a/\n"  // with separator: one entry
      "SearchPath\t/content/b\nSEARCHPATH\t/content/b\n"    // without: two entries
      "RecursiveSearchPath\t/content/c/\nSearchPath\t\n");
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine->savedSearchPaths, nullptr);
  std::vector<std::string> folders;
  for (QTV_SearchPath* entry : *engine->savedSearchPaths) folders.push_back(entry->folder.c_str());
  EXPECT_EQ(folders, (std::vector<std::string>{"/content/a/", "/content/b/", "/content/b/", "/content/c/"}));
  const std::string saved = ReadWholeFile(SettingsFile());
  // The saved list stands between the folders and the run count. Lines read as RecursiveSearchPath
  // are written back as plain SearchPath, and the empty SearchPath line left no entry.
  EXPECT_NE(saved.find("ProjectsPath\t" + UserFolder("Projects") +
                       "\nSearchPath\t/content/a/\nSearchPath\t/content/b/\nSearchPath\t/content/b/\n"
                       "SearchPath\t/content/c/\nRunCount\t1\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("RecursiveSearchPath"), std::string::npos);
}

TEST_F(Settings, OverlongLinesAreCutAndReadOnWithoutHarm) {
  const std::string longFolder(600, 'x');
  // The first line is far longer than the reader takes, and the cut path names no existing folder,
  // so the default stays. The 0.75 behind it shows that the rest of an overlong line does not
  // spoil the next one.
  WriteSettings("ImportPath\t/" + longFolder + "\nMouseWheelSensitivity\t0.75\n" + std::string(4000, 'y') + "\n");
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(std::string(engine->importFolder.c_str()), DocumentsFolder());
  EXPECT_EQ(engine->mouseWheelSensitivity, 0.75f);
  EXPECT_EQ(engine->runCount, 1);
}

TEST_F(Settings, EverySaveRewritesTheWholeFileFromMemory) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  engine->undoLimit = 50;
  engine->appOptions.canToggleTopPanel = false;
  // 0.125 is exact in binary and in six decimals, so the text in the file is certain.
  engine->tabletCutoff = 0.125f;
  engine->SaveSettings();
  const std::string saved = ReadWholeFile(SettingsFile());
  EXPECT_NE(saved.find("\nUndoLimit\t50\n"), std::string::npos);
  EXPECT_NE(saved.find("\ncanToggleTopPanel\t0\n"), std::string::npos);
  EXPECT_NE(saved.find("\nTabletCutoff\t0.125000\n"), std::string::npos);
  // Nothing changed since the last save, so the text has to be the same, run count included.
  QTV_Engine::DeleteInstance();  // the destructor saves too
  EXPECT_EQ(ReadWholeFile(SettingsFile()), saved);
}

TEST_F(Settings, EngineThatWasNeverSetUpWritesNoFile) {
  {
    // Made with new and not with CreateInstance, so it has no settings folder. Saving, loading and
    // the destructor must all cope with that; with an empty folder the file name alone would point
    // into the working directory, which the second check below looks at.
    QTV_Engine* engine = new QTV_Engine("Ternvale");
    engine->SaveSettings();
    engine->LoadSettings();
    delete engine;
  }
  EXPECT_FALSE(PathExists(SettingsFile()));
  EXPECT_FALSE(PathExists("Ternvale_v8.ini"));
}

// The longest line the reader takes whole.
constexpr size_t kLongestLine = 254;

// A folder under `base` whose path, with its trailing separator, is `length` characters long.
std::string FolderOfLength(const std::string& base, size_t length) {
  std::string folder = base + "/";
  // One character is kept back for the separator added at the end. With a base of 30 characters
  // and a length of 243, 211 times 'f' are added: 31 + 211 + 1 = 243. The length has to be at
  // least two more than the base, or the unsigned subtraction wraps.
  folder += std::string(length - folder.size() - 1, 'f');
  EXPECT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  return folder + "/";
}

// What is saved is what the next start reads: a text is taken only when its line reads
// back whole; otherwise it is refused with a box and the value in force stays.
TEST_F(Settings, TextsAreTakenOnlyWhenTheirLineReadsBackWhole) {
  // The pointer to member lets a row name the engine field its key sets, so one loop can check
  // them all.
  struct Case {
    std::string what, key, value;
    QTV_String QTV_Engine::*member;
    bool taken;
  };
  const std::string pattern = "/MyConversion/VK-%SOURCE%-";
  // The key and its tab use up part of the line: 254 - 17 leaves 237 characters for this pattern,
  // and 254 - 11 leaves 243 for the import folder. One character more has to be refused.
  const size_t patternRoom = kLongestLine - std::strlen("vkOutputTextures\t");
  const size_t folderRoom = kLongestLine - std::strlen("ImportPath\t");
  const auto output = &QTV_Engine::conversionOutputPattern, preset = &QTV_Engine::conversionPresetPattern;
  // A line break would split the value over two lines, and blanks or tabs at its ends are stripped
  // on reading, so neither would come back as given. The folders are really created, so that the
  // long one is refused for its length and not because it is missing.
  const std::vector<Case> cases = {
      {"pattern filling the line", "vkOutputTextures", pattern + std::string(patternRoom - pattern.size(), 'p'),
       output, true},
      {"pattern one too long", "vkOutputTextures", pattern + std::string(patternRoom + 1 - pattern.size(), 'p'),
       output, false},
      {"pattern far too long", "vkPresetFiles", std::string(3000, 'p'), preset, false},
      {"pattern with a line break", "vkPresetFiles", "/A-%SOURCE%\nB", preset, false},
      {"pattern ending with a blank", "vkPresetFiles", "/A-%SOURCE% ", preset, false},
      {"pattern beginning with a tab", "vkPresetFiles", "\t/A-%SOURCE%", preset, false},
      {"folder filling the line", "ImportPath", FolderOfLength(root_, folderRoom), &QTV_Engine::importFolder, true},
      {"folder one too long", "importpath", FolderOfLength(root_, folderRoom + 1), &QTV_Engine::importFolder, false},
      {"folder given without its separator", "ProjectsPath", root_, &QTV_Engine::projectsFolder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A script of its own for each row lets the boxes be counted from zero.
    QTV_OSScript script;
    QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
    const auto valueOf = [&c](QTV_Engine& e) { return std::string((e.*c.member).c_str()); };
    const std::string before = valueOf(*engine);
    EXPECT_EQ(engine->SetTextSetting(c.key.c_str(), c.value.c_str()), c.taken);
    // Folders are kept with their separator.
    const std::string expected = !c.taken ? before : c.key == "ProjectsPath" ? c.value + "/" : c.value;
    EXPECT_EQ(valueOf(*engine), expected);
    ASSERT_EQ(script.Boxes().size(), c.taken ? 0u : 1u);
    if (!c.taken) {
      EXPECT_EQ(script.Boxes()[0].caption, "Error...");
    }
    engine->SaveSettings();

    // Only a new engine reads the file; asking the old one would merely show what is in memory.
    QTV_Engine::DeleteInstance();
    engine = QTV_Engine::CreateInstance("Ternvale");
    EXPECT_EQ(valueOf(*engine), expected) << "the next start reads another value";
    QTV_Engine::DeleteInstance();
    // Unlinked after the deletion, which writes the file once more, so that the next row starts
    // with defaults. A missing file fails the test here.
    ASSERT_EQ(unlink(SettingsFile().c_str()), 0);
  }
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  // RunCount is a key of the file, yet it is refused as a number, just like a key that does not
  // exist.
  EXPECT_FALSE(engine->SetTextSetting("RunCount", "5"));  // not a text setting
  EXPECT_FALSE(engine->SetTextSetting("NoSuchKey", "x"));
}

TEST_F(Settings, SearchPathsAreListedOnlyWhenTheirLineReadsBackWhole) {
  // 254 less the 11 characters of the key and tab is 243. The first path has 1 + 241 + 1 = 243
  // characters and fits; the second has 244.
  const size_t room = kLongestLine - std::strlen("SearchPath\t");
  const std::string fits = "/" + std::string(room - 2, 's') + "/";
  const std::string tooLong = "/" + std::string(room - 1, 't') + "/";
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_TRUE(engine->AddSavedSearchPath(fits.c_str()));
  EXPECT_FALSE(engine->AddSavedSearchPath(tooLong.c_str()));
  // The leading blank would be stripped on reading and another folder would come back.
  EXPECT_FALSE(engine->AddSavedSearchPath(" /content/begins with a blank/"));
  EXPECT_TRUE(engine->AddSavedSearchPath("/content/ends with a blank "));  // kept as ".../ends with a blank /"
  EXPECT_EQ(script_.Boxes().size(), 2u);
  QTV_Engine::DeleteInstance();  // saves

  engine = QTV_Engine::CreateInstance("Ternvale");
  std::vector<std::string> folders;
  for (QTV_SearchPath* entry : *engine->savedSearchPaths) folders.push_back(entry->folder.c_str());
  // Read from the file by a new engine: the accepted paths are there in their order, the refused
  // ones are not.
  EXPECT_EQ(folders, (std::vector<std::string>{fits, "/content/ends with a blank /"}));
}

// Members set directly with texts that would not read back are left out of the file:
// the next start keeps the default instead of a cut value.
TEST_F(Settings, TextsThatWouldNotReadBackAreNotWritten) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  const std::string defaultImport = engine->importFolder.c_str();
  // Setting the members directly passes by the checks of SetTextSetting and AddSavedSearchPath, so
  // the save has to judge the texts itself.
  engine->importFolder = ("/" + std::string(400, 'i') + "/").c_str();
  engine->conversionPresetPattern = ("/" + std::string(600, 'p')).c_str();
  // Written as it stands, this value would put a line of its own into the file, and the next start
  // would take 99 as the run count.
  engine->conversionOutputPattern = "/Out-%SOURCE%\r\nRunCount\t99";
  engine->savedSearchPaths->AddSearchPath(("/" + std::string(300, 's')).c_str());
  engine->SaveSettings();
  const std::string saved = ReadWholeFile(SettingsFile());
  std::istringstream lines(saved);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), kLongestLine) << line.substr(0, 40);
  // The key goes together with its value; a line with the key alone could be read as an empty text
  // in place of the default.
  for (const char* key : {"ImportPath\t", "vkPresetFiles\t", "vkOutputTextures\t", "SearchPath\t"})
    EXPECT_EQ(saved.find(key), std::string::npos) << key;
  EXPECT_EQ(saved.find("RunCount\t99"), std::string::npos);
  // Leaving out a bad text does not end the save: ExportPath follows ImportPath in the file and is
  // still written.
  EXPECT_NE(saved.find("ExportPath\t"), std::string::npos);
  QTV_Engine::DeleteInstance();

  engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(std::string(engine->importFolder.c_str()), defaultImport);
  EXPECT_EQ(std::string(engine->conversionPresetPattern.c_str()), "/MyConversion/VK-%SOURCE%");
  // Two counted starts, and no trace of the 99 from the broken pattern.
  EXPECT_EQ(engine->runCount, 2);
}

}  // namespace
