// Saving the project: a save that cannot finish keeps the previous file
// byte for byte and leaves no temporary file; the plain save, the save with
// confirmation and save-as choose their file; map sources saved as images.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "object/QTV_BinaryDataBlock.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_TreeGroup.h"
#include "io/project/project_scene.h"

namespace fs = std::filesystem;

namespace {

// Put in the target before a save. A file that still equals it was not replaced.
constexpr const char* kPrevious = "the previous project's bytes\n";

// Each test saves into a folder of its own below the root, so that a listing of that folder shows
// whatever a save left behind.
class ProjectSaveTest : public ProjectScene {
 protected:
  ProjectSaveTest() : ProjectScene("project_save") {}
  void SetUp() override {
    ProjectScene::SetUp();
    // A fatal failure in the base set-up only returns from the base method. Stopping here leaves
    // folder_ empty, which TearDown takes as nothing to make writable.
    if (HasFatalFailure()) return;
    folder_ = root_ + "/projects";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // A folder a case made read-only is writable again for the clean-up.
    if (!folder_.empty() && fs::exists(folder_)) fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    ProjectScene::TearDown();
  }
  std::string Target(const char* name = "head.ternvale") const { return folder_ + "/" + name; }
  // The only file beside the target is the target: no temporary file is left.
  void ExpectOnlyTarget(const std::string& what) {
    // The exact list also requires that the target itself still exists, and under the default name
    // of Target().
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"head.ternvale"}) << what;
  }
  bool NoObjectCarriesSaveMarks() {
    std::vector<QTV_BaseClass*> all;
    QTV_BaseClassA::CollectAllObjects(all);
    for (QTV_BaseClass* item : all)
      if (item->HasCustomProperty("excludeFromSaving")) return false;
    return true;
  }

  std::string folder_;
};

// What the child process of a failing save reports through its exit code.
enum SaveReport { kAnsweredTrue = 1, kWarned1100 = 2, kPrinted1099 = 4, kTimedOut = 64 };

// ---- Saves that cannot finish ----

TEST_F(ProjectSaveTest, FailedSaveKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  ASSERT_NE(ImportQuad(), nullptr);
  ASSERT_NE(AddMap("face.png", 16, 16), nullptr);

  // The size of this scene's project.
  const std::string probe = root_ + "/probe.ternvale";
  // The probe lies in the root and not in the projects folder, so it can never show up in the
  // listing that ExpectOnlyTarget checks.
  ASSERT_TRUE(io_->SaveProject_v2(probe.c_str(), false)) << io_->GetLastSaveError();
  const uintmax_t projectSize = fs::file_size(probe);
  ASSERT_GT(projectSize, 1u);
  fs::remove(probe);

  // As root every folder is writable: the unwritable-folder case then drops to
  // an ordinary user in its child, for whom the folder's mode counts.
  const bool root = geteuid() == 0;
  enum class Failure { FileSizeLimit, ReadOnlyFolder };
  for (Failure failure : {Failure::FileSizeLimit, Failure::ReadOnlyFolder}) {
    const char* what = failure == Failure::FileSizeLimit ? "file size limit" : "folder without write permission";
    // The warning ends with the system's reason.
    const std::string reason = failure == Failure::FileSizeLimit
                                   ? " (a write failed: File too large)"
                                   : " (cannot create a temporary file beside it: Permission denied)";
    std::ofstream(Target(), std::ios::binary) << kPrevious;
    chmod(Target().c_str(), 0644);
    // Mode 0555 still lets the old file be found and read but forbids new entries, which is what
    // stops the temporary file. It has to follow the writing of the old file.
    if (failure == Failure::ReadOnlyFolder) chmod(folder_.c_str(), 0555);

    // The size limit, the ignored signal and the dropped user cannot all be undone in a process,
    // so they are confined to a child. It inherits a copy of the scene and answers only through
    // its exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A save that hangs is ended by SIGALRM, which the parent then sees as an end by signal.
      alarm(30);
      if (failure == Failure::FileSizeLimit) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with "File too
        // large", so the save gets the chance to report it.
        signal(SIGXFSZ, SIG_IGN);
        // Half the measured size makes the save fail midway: a project of 10000 bytes may write
        // 5000 before a write is refused.
        const rlim_t limit = static_cast<rlim_t>(projectSize / 2);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
      } else if (root && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(kTimedOut);
      }
      // Drops the lines inherited from the parent, so that only what this save reports is counted.
      log_ = LineReportLog();
      const bool saved = io_->SaveProjectToFile(Target().c_str());
      int report = saved ? kAnsweredTrue : 0;
      // The warning must begin with text 1100, name the target and end with the reason. The size
      // test comes before the subtraction, which would wrap around for a warning shorter than the
      // reason.
      for (const std::string& w : log_.warnings)
        if (w.rfind(Text(1100), 0) == 0 && w.find(Target()) != std::string::npos &&
            w.size() > reason.size() && w.compare(w.size() - reason.size(), reason.size(), reason) == 0)
          report |= kWarned1100;
      if (Messaged("Saved the project")) report |= kPrinted1099;
      // Leaves without exit handlers or static destructors, so the child does not run the clean-up
      // that belongs to the parent's test process.
      _exit(report);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << what << ": the child ended by signal " << WTERMSIG(status);
    // Compared as a whole, not bit by bit: the expected code is 2, while a save that claimed
    // success and said so would give 1 + 4 = 5.
    EXPECT_EQ(WEXITSTATUS(status), kWarned1100) << what << ": false, warning 1100 naming the file and the reason, no 1099";
    chmod(folder_.c_str(), 0755);
    EXPECT_EQ(ReadFile(Target()), kPrevious) << what;
    ExpectOnlyTarget(what);
  }
}

// A writer whose data block cannot be stored (over 2^31 - 1 bytes) fails
// the save after it has written part of the file.
class OversizedBlockWriter : public QTV_IOManager {
 public:
  // Claims 2147483648 bytes but passes the address of a single one, so the block has to be refused
  // by its size before its data is read. It returns true all the same: the save must notice the
  // failed block by itself, not through this result.
  bool SaveToStream_Text(FILE* file, bool) override {
    fputs("Ternvale-8.0 Project File\n{\n", file);
    static const unsigned char byte = 0;
    QTV_WriteBinaryDataBlock(file, &byte, static_cast<uint64_t>(INT32_MAX) + 1, "verticesBinary");
    return true;
  }
};

TEST_F(ProjectSaveTest, DataBlockTooLargeFailsTheSaveAndClearsItsMarks) {
  ASSERT_NE(ImportQuad(), nullptr);
  std::ofstream(Target(), std::ios::binary) << kPrevious;
  OversizedBlockWriter writer;
  EXPECT_FALSE(writer.SaveProject_v2(Target().c_str(), true));
  EXPECT_NE(writer.GetLastSaveError().find("too large"), std::string::npos) << writer.GetLastSaveError();
  EXPECT_EQ(ReadFile(Target()), kPrevious);
  ExpectOnlyTarget("data block too large");
  EXPECT_TRUE(writer.ProjectFileName.empty()) << "a failed save does not become the project's file";
  // The flag is read through a static call and so outlives this writer; left on, it would carry
  // over into later saves.
  EXPECT_FALSE(QTV_IOManager::GetUseBinaryData());
  EXPECT_TRUE(NoObjectCarriesSaveMarks());
}

TEST_F(ProjectSaveTest, TargetThatCannotBeOpenedClearsTheMarksToo) {
  ASSERT_NE(ImportQuad(), nullptr);
  // A path under a file: the temporary file cannot be created.
  std::ofstream(Target(), std::ios::binary) << kPrevious;
  const std::string underFile = Target() + "/inside.ternvale";
  // Here the save fails before any project text is written, unlike the oversized block, which
  // fails in the middle. Both ways out must clear the marks and the binary flag.
  EXPECT_FALSE(io_->SaveProjectToFile(underFile.c_str()));
  EXPECT_TRUE(WarnedWith(Text(1100) + ": " + underFile)) << Warnings();
  EXPECT_FALSE(Messaged("Saved the project")) << Messages();
  EXPECT_TRUE(NoObjectCarriesSaveMarks());
  EXPECT_FALSE(QTV_IOManager::GetUseBinaryData());
  ExpectOnlyTarget("a path under a file");
}

TEST_F(ProjectSaveTest, SuccessfulSaveReplacesTheFileAndReportsAfterwards) {
  ASSERT_NE(ImportQuad(), nullptr);
  std::ofstream(Target(), std::ios::binary) << kPrevious;
  // 0640 is neither the usual mode of a new file (0644) nor the private one of a temporary file
  // (0600), so finding it afterwards shows that it was taken from the old file.
  chmod(Target().c_str(), 0640);
  ASSERT_TRUE(io_->SaveProjectToFile(Target().c_str())) << Warnings();
  const std::string saved = ReadFile(Target());
  EXPECT_NE(saved, kPrevious);
  // Guards the substr below, whose start would wrap around for a shorter text. The closing brace
  // as the last line shows that the project was written to its end.
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved.substr(saved.size() - 2), "}\n");
  EXPECT_EQ(fs::status(Target()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the new file keeps the old one's permissions";
  EXPECT_TRUE(Messaged("Saved the project " + Target())) << Messages();
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  EXPECT_EQ(io_->ProjectFileName, Target());
  ExpectOnlyTarget("a successful save");
  EXPECT_TRUE(NoObjectCarriesSaveMarks());
  EXPECT_FALSE(QTV_IOManager::GetUseBinaryData());
}

// ---- Choosing the file ----

TEST_F(ProjectSaveTest, PlainSaveAndSaveWithConfirmationChooseTheirFile) {
  const std::string autoSaveFolder = folder_ + "/AutoSave";
  fs::create_directories(autoSaveFolder);
  struct Case {
    const char* what;
    std::string projectPath;
    bool confirm;
    long answer;      // to question 1919, when it is asked
    bool asksName;    // the save dialog opens (and is cancelled)
    bool asksSave;    // question 1919
    bool saves;
  };
  // A path that holds "autosave" in any letter case, as a folder or within the file name, is not
  // saved over: the user is asked for a name instead, as with no path at all.
  const Case cases[] = {
      {"plain save of a project file", Target(), false, 0, false, false, true},
      {"auto-save file", autoSaveFolder + "/head.ternvale", false, 0, true, false, false},
      {"auto-save folder in other letters", folder_ + "/autosave_head.ternvale", false, 0, true, false, false},
      {"no project path", "", false, 0, true, false, false},
      {"confirmed", Target(), true, QTV_Box::Yes, false, true, true},
      {"declined", Target(), true, QTV_Box::No, false, true, false},
  };
  for (const Case& c : cases) {
    // All three files are reset for every row, so a save made in an earlier row cannot pass for
    // one in this row.
    for (const std::string& p : {Target(), autoSaveFolder + "/head.ternvale", folder_ + "/autosave_head.ternvale"})
      std::ofstream(p, std::ios::binary) << kPrevious;
    log_ = LineReportLog();
    QTV_OSScript script;
    if (c.asksSave) script.QueueBoxAnswers({c.answer});
    io_->ProjectFileName = c.projectPath;
    io_->SaveProjectWithDialog(c.confirm);

    EXPECT_EQ(script.FileDialogs().size(), c.asksName ? 1u : 0u) << c.what;
    // Fatal, because the text of the first box is read right after it.
    ASSERT_EQ(script.Boxes().size(), c.asksSave ? 1u : 0u) << c.what;
    if (c.asksSave) { EXPECT_EQ(script.Boxes()[0].text, "Save the following project?\n\n" + Target() + "\n") << c.what; }
    const bool declined = c.asksSave && c.answer == QTV_Box::No;
    EXPECT_EQ(WarnedWith(Text(1920)), declined) << c.what << "\n" << Warnings();
    // The target is checked in the rows with another path too: a cancelled name dialog must not
    // fall back to writing there.
    EXPECT_EQ(ReadFile(Target()) != kPrevious, c.saves) << c.what;
    if (!c.projectPath.empty()) { EXPECT_EQ(ReadFile(c.projectPath) != kPrevious, c.saves) << c.what; }
  }
}

TEST_F(ProjectSaveTest, SaveAsAddsTheExtensionTheDialogLeftOff) {
  engine_->projectsFolder = QTV_String((folder_ + "/").c_str());
  struct Case {
    std::string typed, written;
    bool existing;   // a file of the written name is there before
    long answer;     // to the overwrite question when it is asked
    bool asked, saves;
  };
  // An extension that is not the project's is kept and added to: "dotted.v2" becomes
  // "dotted.v2.ternvale". The project's own extension counts in any letter case and stays as
  // typed. Only when the extension was added does the save ask about overwriting, since the dialog
  // saw a different name.
  const Case cases[] = {
      {Target("named"), Target("named.ternvale"), false, 0, false, true},
      {Target("KEEP.TERNVALE"), Target("KEEP.TERNVALE"), true, 0, false, true},  // the dialog asked
      {Target("dotted.v2"), Target("dotted.v2.ternvale"), false, 0, false, true},
      {Target("there"), Target("there.ternvale"), true, QTV_Box::No, true, false},
      {Target("there"), Target("there.ternvale"), true, QTV_Box::Yes, true, true},
  };
  for (const Case& c : cases) {
    if (c.existing) std::ofstream(c.written, std::ios::binary) << kPrevious;
    QTV_OSScript script;
    script.QueueFileAnswer(c.typed);
    if (c.asked) script.QueueBoxAnswers({c.answer});
    // Cleared for each row, so that after a declined overwrite an empty name shows that the save
    // did not set it.
    io_->ProjectFileName.clear();
    io_->SaveProjectAs();
    ASSERT_EQ(script.FileDialogs().size(), 1u) << c.typed;
    const auto dialog = script.FileDialogs()[0];
    EXPECT_EQ(dialog.folder, folder_ + "/");
    EXPECT_EQ(dialog.wildcard, "Project Files (*.ternvale)|*.[tT][eE][rR][nN][vV][aA][lL][eE]");
    EXPECT_EQ(script.Boxes().size(), c.asked ? 1u : 0u) << c.typed;
    // For a name that was not there before, existence is the proof of the save; for an existing
    // file it is the changed content.
    EXPECT_EQ(fs::exists(c.written) && ReadFile(c.written) != kPrevious, c.saves) << c.typed;
    EXPECT_EQ(io_->ProjectFileName, c.saves ? c.written : std::string()) << c.typed;
  }
  EXPECT_FALSE(fs::exists(Target("named"))) << "nothing is written under the typed name";
}

TEST_F(ProjectSaveTest, RecycleBinOptionTrashesTheReplacedFile) {
  engine_->recycleReplacedFiles = 1;
  std::ofstream(Target(), std::ios::binary) << kPrevious;
  ASSERT_TRUE(io_->SaveProjectToFile(Target().c_str())) << Warnings();
  EXPECT_NE(ReadFile(Target()), kPrevious);
  ExpectOnlyTarget("the replaced file went to the trash");
  // The user's trash (the test's home) holds the previous file.
  const char* dataHome = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  // The trash of the desktop standard: below XDG_DATA_HOME when that is set and not empty, else
  // below .local/share in the home folder.
  const fs::path trash = dataHome && *dataHome ? fs::path(dataHome) / "Trash/files"
                                               : fs::path(home ? home : "") / ".local/share/Trash/files";
  bool kept = false;
  std::error_code error;
  // With the error code a missing trash folder gives an empty loop, so the test fails with its
  // message instead of an exception. Only the start of the name is compared, as the trash may
  // rename a file whose name is taken; the bytes decide.
  for (const auto& entry : fs::directory_iterator(trash, error))
    kept = kept || (entry.path().filename().string().rfind("head", 0) == 0 && ReadFile(entry.path()) == kPrevious);
  EXPECT_TRUE(kept) << "nothing with the previous bytes in " << trash;
}

// ---- Map sources as image files ----

TEST_F(ProjectSaveTest, MapSavedWithoutAKnownExtensionBecomesAPng) {
  QTV_MaterialMapSource* face = AddMap("face.jpg");
  ASSERT_NE(face, nullptr);
  engine_->exportFolder = QTV_String((folder_ + "/").c_str());
  const std::string typed = folder_ + "/face";
  const std::string png = folder_ + "/face.PNG";

  struct Case {
    bool pngExists;
    long answer;  // to the overwrite question
    bool saved;
  };
  // The typed name has no extension, so the file becomes a PNG although the map is called face.jpg
  // and the dialog shows the JPG entry. The overwrite question is about that final name.
  for (const Case& c : {Case{true, QTV_Box::No, false}, Case{false, 0, true}, Case{true, QTV_Box::Yes, true}}) {
    fs::remove(png);
    if (c.pngExists) std::ofstream(png, std::ios::binary) << kPrevious;
    // A successful row renames the map to face.PNG and sets its file name, so both are put back
    // before each row.
    face->SetName("%s", "face.jpg");
    face->SetMapFileName("");
    QTV_OSScript script;
    script.QueueFileAnswer(typed);
    if (c.pngExists) script.QueueBoxAnswers({c.answer});
    EXPECT_EQ(io_->SaveMapSourceWithDialog(face, false), c.saved);

    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const auto dialog = script.FileDialogs()[0];
    EXPECT_EQ(dialog.folder, folder_ + "/");
    EXPECT_EQ(dialog.defaultFileName, "face.jpg");
    // Counted from 0: PNG is entry 0, BMP entry 1 and JPG entry 2.
    EXPECT_EQ(dialog.filterIndex, 2) << "the JPG entry is shown first: " << dialog.wildcard;
    EXPECT_EQ(dialog.wildcard.rfind("PNG Files|*.[pP][nN][gG]|BMP Files|", 0), 0u) << dialog.wildcard;
    ASSERT_EQ(script.Boxes().size(), c.pngExists ? 1u : 0u);
    if (c.pngExists) {
      EXPECT_EQ(script.Boxes()[0].text, "The file " + png + " exists.\n\nDo you want to overwrite it?"); }
    EXPECT_EQ(ReadFile(png) != kPrevious, c.saved);
    EXPECT_EQ(face->GetName(), c.saved ? "face.PNG" : "face.jpg");
    EXPECT_EQ(face->GetMapFileName(), c.saved ? png : std::string());
    EXPECT_FALSE(fs::exists(typed));
  }
}

TEST_F(ProjectSaveTest, SaveProjectMapsCountsWhatItWrote) {
  ASSERT_NE(AddMap("one.png"), nullptr);
  ASSERT_NE(AddMap("two.png"), nullptr);
  {
    // Nothing highlighted: no dialog, a count of 0, the interface updated.
    QTV_MapManager* maps = QTV_GetMapManager();
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, false);
    for (; !sources.empty(); sources.pop_front()) static_cast<QTV_MaterialMapSource*>(sources)->SetHighlighted(false);
    QTV_OSScript script;
    // Takes out update events that are already waiting, so that the one found after the save comes
    // from the save itself.
    PumpEvents({eEventUpdateInterface});
    io_->SaveProjectMaps(true);
    EXPECT_TRUE(script.FileDialogs().empty());
    EXPECT_TRUE(Messaged("Exported 0 image maps")) << Messages();
    EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  }
  {
    // All maps: the first is written, the second dialog is cancelled.
    log_ = LineReportLog();
    QTV_OSScript script;
    script.QueueFileAnswer(folder_ + "/one.png");
    // An empty answer cancels the dialog. The message counts files written and not dialogs shown:
    // two dialogs, one file.
    script.QueueFileAnswer(std::nullopt);
    io_->SaveProjectMaps(false);
    EXPECT_EQ(script.FileDialogs().size(), 2u);
    EXPECT_TRUE(Messaged("Exported 1 image maps")) << Messages();
    EXPECT_TRUE(fs::exists(folder_ + "/one.png"));
  }
}

}  // namespace
