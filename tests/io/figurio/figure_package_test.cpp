// Content packages and character files: the package's folders below the
// content folder's runtime folder, the maps saved once each and pointed at
// their new files only once written, one overwrite question per run, the
// settings refused when they lead outside the content folder; the character
// file's questions, source and target, and a failed write answered false.
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/figurio/figure_export_scene.h"
#include "platform/QTV_OS.h"

namespace fs = std::filesystem;

namespace {

// The map pointers let a test read back each map's recorded file after a run, which is how the
// tests tell whether the export pointed a map at its new file. The class frees neither of them,
// and a test that clears the scene must call SetUpPackage again before it uses them.
class PackageExport : public FigureExportScene {
 protected:
  // A quad whose Color and Bump show the maps "skin.png" and "bump.png"
  // (recorded in "old/"), with the material pose's settings.
  void SetUpPackage(const std::string& content, const char* textureSubPath = "/Acme/Skin",
                    const char* librarySubPath = "/Acme/Skin/", const char* fileName = "Tanned") {
    // A further call adds another quad beside the first, so the tests that loop over cases remove
    // the old objects before calling this again.
    QTV_Object* object = AddQuad();
    QTV_Mesh* mesh = object->GetMesh();
    QTV_Material* material = mesh->GetMaterialAt(0);
    skin_ = BindMap(mesh, material->Color, "skin.png", dir_ + "/old/skin.png");
    bump_ = BindMap(mesh, material->Bump, "bump.png", dir_ + "/old/bump.png");
    // The prefix "export/Mat/" belongs to the material pose run, the one the tests start with a
    // last argument of 1. The character run reads "export/CR2/" instead.
    io_->SetCustomPropertyString("export/Mat/contentPath", content.c_str(), 0);
    io_->SetCustomPropertyString("export/Mat/textureSubPath", textureSubPath, 0);
    // The default library path ends in a slash and the default texture path does not. Both forms
    // must lead to the same "Acme/Skin/" below their own parent folders.
    io_->SetCustomPropertyString("export/Mat/matSubPath", librarySubPath, 0);
    io_->SetCustomPropertyString("export/Mat/matFileName", fileName, 0);
  }
  static std::string FileName(QTV_MaterialMapSource* source) { return source->GetMapFileName(); }
  // Every file and folder below the test's folder, "old" aside.
  std::vector<std::string> Tree() const {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string relative = fs::relative(entry.path(), dir_).string();
      // A search backwards from position 0 can match at the very start alone, so this drops paths
      // that begin with "old" and keeps one such as "Content/old".
      if (relative.rfind("old", 0) != 0) entries.push_back(relative);
    }
    // Directory iteration has no fixed order, so the entries are sorted to make the result
    // comparable with a written list.
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  QTV_MaterialMapSource* skin_ = nullptr;
  QTV_MaterialMapSource* bump_ = nullptr;
};

// The first case starts inside a runtime folder, and the package goes back up to it instead of
// making a second one below "Pose". The third case finds folders in lower case and keeps their
// spelling. The fourth shows that the whole folder name must match: "runtimes" is an ordinary
// folder and gets a "Runtime" of its own.
TEST_F(PackageExport, ThePackageLiesBelowTheContentFoldersRuntimeFolder) {
  struct Case {
    const char* content;     // below the test's folder; made before the run
    const char* existing;    // a folder made before the run, or null
    const char* runtime;     // the runtime folder the package uses
    const char* reference;   // the pose's texture line
  };
  const Case cases[] = {
      {"Lib/RUNTIME/Libraries/Pose/", nullptr, "Lib/RUNTIME/", ":RUNTIME:Textures:Acme:Skin:skin.png"},
      {"Lib", nullptr, "Lib/Runtime/", ":Runtime:Textures:Acme:Skin:skin.png"},
      {"Lib/", "Lib/runtime/textures", "Lib/runtime/", ":runtime:textures:Acme:Skin:skin.png"},
      {"Lib/runtimes/", nullptr, "Lib/runtimes/Runtime/", ":Runtime:Textures:Acme:Skin:skin.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // A package folder left by the previous case would be found and reused with its old spelling,
    // so both the scene and "Lib" start empty.
    objects_->RemoveAllObjects();
    fs::remove_all(dir_ + "/Lib");
    fs::create_directories(dir_ + "/" + c.content);
    if (c.existing) fs::create_directories(dir_ + "/" + c.existing);
    log_.messages.clear();
    SetUpPackage(dir_ + "/" + c.content);
    ASSERT_TRUE(io_->ExportFigurioMaterials("", "", 1)) << Warnings();
    const std::string runtime = dir_ + "/" + c.runtime;
    // An existing "textures" keeps its lower case, while a folder that the export creates is
    // spelled "Textures". The expected path has to follow whichever is on disk.
    const std::string textures = runtime + (c.existing ? "textures" : "Textures") + "/Acme/Skin/";
    const std::string pose = runtime + "Libraries/Pose/Acme/Skin/Tanned.pz2";
    EXPECT_TRUE(fs::is_regular_file(textures + "skin.png"));
    EXPECT_TRUE(fs::is_regular_file(textures + "bump.png"));
    EXPECT_EQ(FileName(skin_), textures + "skin.png");
    EXPECT_EQ(FileName(bump_), textures + "bump.png");
    const std::string text = ReadAll(pose);
    // The reference starts at the runtime folder, with colons for slashes and the spelling found
    // on disk. In the first case ".../Lib/RUNTIME/Textures/Acme/Skin/skin.png" becomes
    // ":RUNTIME:Textures:Acme:Skin:skin.png".
    EXPECT_TRUE(HasLine(text, std::string("\t\ttextureMap \"") + c.reference + "\"")) << text;
    EXPECT_EQ(log_.messages, std::vector<std::string>{"Exported the MAT file " + pose});
    // One runtime folder, never a second spelling beside it; nothing beside the content folder.
    int runtimes = 0;
    // The runtime path ends in a slash, so the first parent_path removes just that slash and the
    // second reaches the folder above: ".../Lib/Runtime/" gives ".../Lib/Runtime" and then
    // ".../Lib".
    for (const auto& entry : fs::directory_iterator(fs::path(runtime).parent_path().parent_path()))
      runtimes += entry.path().filename().string().size() == 7 &&
                  strcasecmp(entry.path().filename().c_str(), "runtime") == 0;
    EXPECT_EQ(runtimes, 1);
    // This is the name that "Lib" and "Runtime" would form if they were joined without a slash,
    // which the second case, with no slash at its end, would bring out.
    EXPECT_FALSE(fs::exists(dir_ + "/LibRuntime"));
    EXPECT_TRUE(script_.Boxes().empty());
  }
}

// Three runs share one package. The first meets no files, the second meets the files of the first
// and gets one Yes for the lot, and the third gets a No at its first question.
TEST_F(PackageExport, OneQuestionARunAndNoEndsItWithoutTheLibraryFile) {
  fs::create_directories(dir_ + "/Lib");
  SetUpPackage(dir_ + "/Lib/");
  ASSERT_TRUE(io_->ExportFigurioMaterials("", "", 1)) << Warnings();
  EXPECT_TRUE(script_.Boxes().empty()) << "nothing to overwrite on the first run";
  const std::string textures = dir_ + "/Lib/Runtime/Textures/Acme/Skin/";
  const std::string pose = dir_ + "/Lib/Runtime/Libraries/Pose/Acme/Skin/Tanned.pz2";

  // Yes once: every file of the run is replaced without a further question.
  script_.QueueBoxAnswers({QTV_Box::Yes});
  log_.messages.clear();
  ASSERT_TRUE(io_->ExportFigurioMaterials("", "", 1)) << Warnings();
  // The box list keeps growing through the test, so it holds one text after the second run and two
  // after the third.
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find(textures + "skin.png"), std::string::npos) << BoxTexts()[0];
  EXPECT_NE(BoxTexts()[0].find("Would you like to overwrite it, and ALL other files?"), std::string::npos);
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Exported the MAT file " + pose});

  // No: the run ends there.
  fs::remove(pose);
  // The library file was removed just before this run. If it exists afterwards, the run went on
  // past the No.
  script_.QueueBoxAnswers({QTV_Box::No});
  log_.messages.clear();
  EXPECT_FALSE(io_->ExportFigurioMaterials("", "", 1));
  EXPECT_EQ(BoxTexts().size(), 2u);
  // A No is reported as a warning and makes the export return false, the same result as a failed
  // write, so the text is what tells the two apart.
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Export has been aborted by the user"});
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_FALSE(fs::exists(pose));
}

TEST_F(PackageExport, AMapBoundTwiceIsWrittenOnceWithoutAQuestion) {
  fs::create_directories(dir_ + "/Lib");
  SetUpPackage(dir_ + "/Lib/");
  // The skin map also shows in Specular, through a second binding.
  QTV_Mesh* mesh = objects_->GetCurrentMesh();
  // Passing skin_ binds the existing map again instead of making a new one. The run therefore
  // meets the same map twice, the second time with its file already on disk, where a plain test
  // for an existing file would raise the overwrite question.
  BindMap(mesh, mesh->GetMaterialAt(0)->Specular, "skin.png", "", skin_);
  ASSERT_TRUE(io_->ExportFigurioMaterials("", "", 1)) << Warnings();
  EXPECT_TRUE(script_.Boxes().empty()) << "a map written in this run is not asked about";
  EXPECT_EQ(FileName(skin_), dir_ + "/Lib/Runtime/Textures/Acme/Skin/skin.png");
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
}

// The maps are written before the library file, and one map that fails is enough to keep that file
// from being written.
TEST_F(PackageExport, AMapThatCannotBeWrittenKeepsItsFileAndNoLibraryFileFollows) {
  fs::create_directories(dir_ + "/Lib");
  SetUpPackage(dir_ + "/Lib/");
  const std::string textures = dir_ + "/Lib/Runtime/Textures/Acme/Skin/";
  // A folder with the map's name blocks the write. The folder inside it shows afterwards that the
  // export did not clear the obstacle away to make room.
  fs::create_directories(textures + "bump.png/taken");
  EXPECT_FALSE(io_->ExportFigurioMaterials("", "", 1));
  EXPECT_EQ(log_.warnings,
            std::vector<std::string>{"Cannot create the file " + textures + "bump.png: it is not a file: Is a directory"});
  EXPECT_EQ(FileName(bump_), dir_ + "/old/bump.png") << "pointed only at a file that was written";
  // There is no rollback: the skin map was written before the other one failed, so it stays
  // pointed at its new file.
  EXPECT_EQ(FileName(skin_), textures + "skin.png");
  EXPECT_TRUE(fs::is_directory(textures + "bump.png/taken"));
  EXPECT_FALSE(fs::exists(dir_ + "/Lib/Runtime/Libraries/Pose/Acme/Skin/Tanned.pz2"));
  EXPECT_TRUE(log_.messages.empty());
}

// The first two cases climb out with "..", the third names a drive, the fourth climbs in the file
// name, and the last two use map names that cannot serve as file names. The refusal must come
// before the first folder is made, because even an empty "Runtime" would show up in Tree.
TEST_F(PackageExport, SettingsAndNamesThatLeadOutsideAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* textureSubPath;
    const char* librarySubPath;
    const char* fileName;
    const char* mapName;  // the skin map's name, or null
    // For a setting this is its full property name. For the map "evil\n.png" the warning shows a
    // blank in place of the line break, and the name ".." is looked for with its quotes, since
    // bare dots could match other text.
    const char* named;    // what the warning names
  };
  const Case cases[] = {
      {"/../../x", "/Acme/", "Tanned", nullptr, "export/Mat/textureSubPath"},
      {"/Acme/", "Skin/../../../x", "Tanned", nullptr, "export/Mat/matSubPath"},
      {"/Acme/", "C:/Lib", "Tanned", nullptr, "export/Mat/matSubPath"},
      {"/Acme/", "/Acme/", "../Tanned", nullptr, "export/Mat/matFileName"},
      {"/Acme/", "/Acme/", "Tanned", "evil\n.png", "evil .png"},
      {"/Acme/", "/Acme/", "Tanned", "..", "\"..\""},
  };
  // The climbs would end inside the test's folder, where Tree can see them. Counted from
  // "Runtime/Textures", "/../../x" would give "Content/Lib/x", and from "Runtime/Libraries/Pose",
  // "Skin/../../../x" would give "Runtime/x".
  fs::create_directories(dir_ + "/Content/Lib");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    SetUpPackage(dir_ + "/Content/Lib/", c.textureSubPath, c.librarySubPath, c.fileName);
    // SetName takes a format string, so the name is passed as an argument and a percent sign in it
    // would not be interpreted.
    if (c.mapName) skin_->SetName("%s", c.mapName);
    EXPECT_FALSE(io_->ExportFigurioMaterials("", "", 1));
    // This has to be a fatal check, because the next line reads the first warning and would index
    // an empty list.
    ASSERT_EQ(log_.warnings.size(), 1u) << Warnings();
    EXPECT_NE(log_.warnings[0].find(c.named), std::string::npos) << log_.warnings[0];
    EXPECT_EQ(Tree(), (std::vector<std::string>{"Content", "Content/Lib"})) << "nothing written";
    EXPECT_EQ(FileName(skin_), dir_ + "/old/skin.png");
  }
}

// The same failure is provoked in one of two ways, depending on whether missing write permission
// really stops this process. Only the reason at the end of the warning differs.
TEST_F(PackageExport, AContentFolderThatCannotBeWrittenIsReportedAsAFailure) {
  fs::create_directories(dir_ + "/Lib");
  SetUpPackage(dir_ + "/Lib/");
  const std::string textures = dir_ + "/Lib/Runtime/Textures/Acme/Skin/";
  const std::string poses = dir_ + "/Lib/Runtime/Libraries/Pose/Acme/Skin/";
  fs::create_directories(textures);
  fs::create_directories(poses);
  // Without write permission in the package's folders; where that does not
  // stop the writing (a run as root), folders where the files would go.
  fs::permissions(textures, fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(poses, fs::perms::owner_read | fs::perms::owner_exec);
  std::string why = ": cannot create a temporary file beside it: Permission denied";
  // Asking for the access itself covers root and any other setup in which the permission bits do
  // not bind, without testing the user id.
  if (access(textures.c_str(), W_OK) == 0) {
    fs::permissions(textures, fs::perms::owner_all);
    fs::permissions(poses, fs::perms::owner_all);
    // A folder that bears the file's name cannot be replaced by a file, and this holds for root as
    // well. The inner "x" keeps it from being an empty folder.
    for (const char* name : {"skin.png", "bump.png"}) fs::create_directories(textures + name + "/x");
    fs::create_directories(poses + "Tanned.pz2/x");
    why = ": it is not a file: Is a directory";
  }
  EXPECT_FALSE(io_->ExportFigurioMaterials("", "", 1));
  // Both maps are reported, so the first failure does not stop the second map from being tried.
  // The library file has no warning of its own, because it is not attempted after a map has
  // failed.
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Cannot create the file " + textures + "skin.png" + why,
                                                     "Cannot create the file " + textures + "bump.png" + why}));
  // The streamed text is evaluated only when the check fails, which means the list has a first
  // entry by then.
  EXPECT_TRUE(log_.messages.empty()) << log_.messages.front();
  EXPECT_EQ(FileName(skin_), dir_ + "/old/skin.png");
  EXPECT_EQ(FileName(bump_), dir_ + "/old/bump.png");
  // Removing what lies in a folder needs write permission on it, so the permission is given back
  // before the test ends. The checks above are not fatal, so these lines are reached even after
  // one has failed.
  fs::permissions(textures, fs::perms::owner_all);
  fs::permissions(poses, fs::perms::owner_all);
}

// ---- Character files -----------------------------------------------------------------

// Actors BODY:1 and hip:1; the geometry is the triangle of the object.
const char* kCharacter =
    "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile figure.obj\n"
    "actor BODY:1\n\t{\n\tname BODY\n\t}\nactor hip:1\n\t{\n\tname hip\n\t}\n"
    "figure\n\t{\n\tname GetStringRes(1024,1)\n\troot hip:1\n\t}\n"
    "actor BODY:1\n\t{\n\tchannels\n\t\t{\n\t\txTran xtran\n\t\t\t{\n\t\t\t}\n\t\t}\n\t}\n"
    "actor hip:1\n\t{\n\tchannels\n\t\t{\n\t\tyrot yrot\n\t\t\t{\n\t\t\t}\n\t\t}\n\t}\n}\n";

// The imported triangle has one group, "hip", which matches the actor hip:1 of kCharacter. Most
// tests then differ in what the object's FileName records and in which options are set.
class CharacterFileExport : public FigureExportScene {
 protected:
  void SetUp() override {
    FigureExportScene::SetUp();
    // A fatal check in the base SetUp returns from that function alone, so without this test the
    // code below would run on a scene that was not set up.
    if (HasFatalFailure()) return;
    io_->ExportMorphs = true;
    io_->CR2AutoRig = false;
    io_->CR2SaveNewOBJ = false;
    object_ = ImportObj("v 0 0 0\nv 1 0 0\nv 0 1 0\ng hip\nf 1 2 3\n");
    ASSERT_NE(object_, nullptr);
    // The dot in the name matters: what follows it is taken for an extension when the save
    // dialog's default name is formed.
    object_->SetName("Figure 1.5");
    source_ = Put("figure.cr2", kCharacter);
  }
  void SetAllStrengths(float strength) {
    for (auto queue = object_->GetMesh()->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front())
      static_cast<QTV_Morph*>(queue)->Strength = strength;
  }

  // Tests that clear the scene import the triangle again and must assign the new object here,
  // since the helper above and the later checks go through this pointer.
  QTV_Object* object_ = nullptr;
  std::string source_;
};

// The limit lies between 1e-8, which counts as zero, and 1e-6, which does not. Strengths and
// deltas are judged apart from each other, and -1e-6 counts as a deformation, so it is the
// magnitude that is compared.
TEST_F(CharacterFileExport, DeformationSummaryCountsTinyValuesAsZero) {
  struct Case {
    float strength;
    float delta;
    bool strengthsZero, deltasZero;
  };
  const Case cases[] = {{1.0f, 0.0f, false, true}, {1e-8f, 0.0f, true, true}, {1e-6f, 0.0f, false, true},
                        {1.0f, 1e-8f, false, true}, {1.0f, 1e-6f, false, false}, {0.0f, -1e-6f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strength << " " << c.delta);
    objects_->RemoveAllObjects();
    object_ = ImportObj("v 0 0 0\nv 1 0 0\nv 0 1 0\ng hip\nf 1 2 3\n");
    ASSERT_NE(object_, nullptr);
    // The first delta is zero in all the cases, so the summary has to look past it to find the one
    // under test.
    AddMorph(object_->GetMesh(), "Lift", {{0, 0, 0}, {0, c.delta, 0}}, false);
    SetAllStrengths(c.strength);
    bool strengthsZero = false, deltasZero = false;
    QTV_IOManager::SummarizeMorphDeformations(object_->GetMesh(), strengthsZero, deltasZero);
    EXPECT_EQ(strengthsZero, c.strengthsZero);
    EXPECT_EQ(deltasZero, c.deltasZero);
  }
  bool strengthsZero = false, deltasZero = false;
  // Without a mesh there is nothing deformed, so both answers are true. The variables start as
  // false to show that the call sets them.
  QTV_IOManager::SummarizeMorphDeformations(nullptr, strengthsZero, deltasZero);
  EXPECT_TRUE(strengthsZero && deltasZero);
}

// Adjusting joints without a new OBJ file brings the first question. Both options with no
// deformation bring the second, and a delta of 1e-8 still counts as none. A new OBJ file alone
// asks about baking only when there is a deformation to bake. The other combinations go straight
// to the save dialog.
TEST_F(CharacterFileExport, TheOptionQuestionsComeBeforeAnyDialog) {
  const std::string q1162 =
      "The 'Auto-adjust joint parameters' option works best in conjunction with the 'Create New OBJ file' option. "
      "Are you sure that you want to proceed without 'Create New OBJ file'?";
  const std::string q1163 = "The 'Auto-adjust joint parameters' is set, yet there are currently no deformations";
  const std::string q1164 = "The current state of the object (including morph deformations) will be permanently baked";
  struct Case {
    bool autoRig, newObj;
    float delta;
    const char* question;  // the one question asked (answered No), or null
  };
  const Case cases[] = {
      {true, false, 1e-6f, q1162.c_str()}, {false, false, 1e-6f, nullptr}, {false, true, 0.0f, nullptr},
      {false, true, 1e-6f, q1164.c_str()}, {true, true, 0.0f, q1163.c_str()}, {true, true, 1e-8f, q1163.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoRig << c.newObj << " " << c.delta);
    objects_->RemoveAllObjects();
    object_ = ImportObj("v 0 0 0\nv 1 0 0\nv 0 1 0\ng hip\nf 1 2 3\n");
    ASSERT_NE(object_, nullptr);
    object_->SetName("Figure 1.5");
    AddMorph(object_->GetMesh(), "Lift", {{0, c.delta, 0}});
    io_->CR2AutoRig = c.autoRig;
    io_->CR2SaveNewOBJ = c.newObj;
    // A script of its own gives each case box and dialog lists that start empty, so the counts
    // below belong to this one export.
    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::No});
    // With no target path the export has to open the save dialog. No file answer is queued, so it
    // is cancelled, and the result is false whether the run ended at a question or at the dialog.
    EXPECT_FALSE(io_->ExportCR2File(nullptr));
    if (c.question) {
      ASSERT_EQ(script.Boxes().size(), 1u);
      // Only the beginning is compared, so the expected strings may be shorter than the full
      // question.
      EXPECT_EQ(script.Boxes()[0].text.rfind(c.question, 0), 0u) << script.Boxes()[0].text;
      EXPECT_TRUE(script.FileDialogs().empty());
    } else {
      EXPECT_TRUE(script.Boxes().empty()) << script.Boxes()[0].text;
      ASSERT_EQ(script.FileDialogs().size(), 1u) << "the save dialog, cancelled";
      // In "Figure 1.5" the ".5" is replaced like an extension, which leaves "Figure 1" before the
      // new one.
      EXPECT_EQ(script.FileDialogs()[0].defaultFileName, "Figure 1.CR2");
      EXPECT_EQ(script.FileDialogs()[0].defaultExtension, "CR2");
    }
  }
}

TEST_F(CharacterFileExport, TheSourceIsCopiedIntoTheTargetWithTheMorphs) {
  AddMorph(object_->GetMesh(), "Lift", {{0, 0, 1}});
  // With a character file recorded here the export finds its source by itself, which is why no
  // dialog may appear below.
  object_->FileName = source_.c_str();
  const std::string target = dir_ + "/Out.CR2";
  log_.messages.clear();
  ASSERT_TRUE(io_->ExportCR2File(target.c_str())) << Warnings();
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Exporting the CR2 file " + target,
                                                     "- Original CR2 file " + source_}));
  EXPECT_NE(ReadAll(target).find("targetGeom Lift"), std::string::npos);
  EXPECT_TRUE(script_.FileDialogs().empty());

  // A failed write of the target is a failed export.
  const std::string blocked = Put("plain", "a file") + "/Out.CR2";
  // The target's parent is "plain", a regular file, so the path cannot be created whatever the
  // permissions are.
  log_.warnings.clear();
  EXPECT_FALSE(io_->ExportCR2File(blocked.c_str()));
  EXPECT_FALSE(log_.warnings.empty());
  EXPECT_NE(log_.warnings.back().find(blocked), std::string::npos) << Warnings();
}

TEST_F(CharacterFileExport, WithoutARecordedSourceTheUserIsAskedToLocateIt) {
  // An OBJ file is recorded, and that is not a character file, so the export cannot take it as the
  // source.
  object_->FileName = (dir_ + "/figure.obj").c_str();
  const std::string target = dir_ + "/Out.CR2";
  QTV_OSScript script;
  // One answer is queued for two exports: the first uses it up, and the second finds none and
  // counts as cancelled.
  script.QueueFileAnswer(source_);
  ASSERT_TRUE(io_->ExportCR2File(target.c_str())) << Warnings();
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text, "Please locate the original CR2 file for this character");
  ASSERT_EQ(script.FileDialogs().size(), 1u);
  EXPECT_EQ(script.FileDialogs()[0].defaultExtension, "CR2");
  EXPECT_TRUE(fs::is_regular_file(target));

  // Cancelled: nothing written.
  fs::remove(target);
  EXPECT_FALSE(io_->ExportCR2File(target.c_str()));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(CharacterFileExport, OnlyACharacterFileTheObjectCameFromIsItsSource) {
  // The content is plain text under the packed extension. That is enough here, since the test
  // looks at whether the user is asked and not at the exported file.
  const std::string compressed = Put("figure.CRZ", ReadAll(source_));
  struct Case {
    std::string fileName;
    bool recorded;
  };
  const Case cases[] = {{source_, true},          {compressed, true},           {dir_ + "/FIGURE.Cr2", true},
                        {".CR2", false},          {dir_ + "/figure.obj", false}, {dir_ + "/figure.pp2", false}};
  // The copy exists under exactly this spelling, so the mixed-case extension is tested with a file
  // that can be opened on a file system that tells case apart.
  fs::copy_file(source_, dir_ + "/FIGURE.Cr2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    object_->FileName = c.fileName.c_str();
    QTV_OSScript script;
    // The result is left unchecked on purpose of the cases, which differ only in the question: the
    // name ".CR2" is an extension with nothing before it and does not count as a recorded source.
    io_->ExportCR2File((dir_ + "/Out.CR2").c_str());
    const bool asked = !script.Boxes().empty() &&
                       script.Boxes()[0].text == "Please locate the original CR2 file for this character";
    EXPECT_EQ(asked, !c.recorded);
  }
}

// The character file the object records (a project brings the record with
// it) is read only from inside the content roots: one elsewhere, named
// outright or by a climb, is refused by name and nothing is written.
TEST_F(CharacterFileExport, ARecordedSourceOutsideTheContentRootsIsNeverRead) {
  AddMorph(object_->GetMesh(), "Lift", {{0, 0, 1}});
  fs::create_directories(root_ + "/elsewhere");
  const std::string outside = root_ + "/elsewhere/secret.cr2";
  std::ofstream(outside, std::ios::binary) << kCharacter;
  const std::string target = dir_ + "/Out.CR2";
  // The second spelling begins with the content folder and then climbs out, so a comparison of the
  // leading text alone would accept it.
  for (const std::string& recorded : {outside, dir_ + "/../.." + outside}) {
    SCOPED_TRACE(recorded);
    fs::remove(target);
    object_->FileName = recorded.c_str();
    log_.warnings.clear();
    QTV_OSScript script;  // asked to find the file, the user declines
    EXPECT_FALSE(io_->ExportCR2File(target.c_str()));
    EXPECT_FALSE(fs::exists(target)) << "the file outside the roots was read";
    ASSERT_EQ(log_.warnings.size(), 1u) << Warnings();
    EXPECT_NE(log_.warnings[0].find("Cannot locate the file"), std::string::npos) << Warnings();
    EXPECT_NE(log_.warnings[0].find("secret.cr2"), std::string::npos) << Warnings();
  }
  // The source inside the roots is still found.
  object_->FileName = source_.c_str();
  // Both files hold the same text, so the success here shows that the refusals above came from the
  // place of the file and not from its content.
  EXPECT_TRUE(io_->ExportCR2File(target.c_str())) << Warnings();
  EXPECT_NE(ReadAll(target).find("targetGeom Lift"), std::string::npos);
}

TEST_F(CharacterFileExport, ACharacterPackageHandsItsPathToTheCharacterFile) {
  AddMorph(object_->GetMesh(), "Lift", {{0, 0, 1}});
  object_->FileName = source_.c_str();
  fs::create_directories(dir_ + "/Content");
  // Only the content path is set. The vendor, product and file names in the expected target are
  // the ones used when the other settings are absent.
  io_->SetCustomPropertyString("export/CR2/contentPath", (dir_ + "/Content").c_str(), 0);
  log_.messages.clear();
  ASSERT_TRUE(io_->ExportFigurioMaterials("", "", 0)) << Warnings();
  const std::string target = dir_ + "/Content/Runtime/Libraries/Character/MyVendorName/MyProduct/MyCR2File.CR2";
  EXPECT_NE(ReadAll(target).find("targetGeom Lift"), std::string::npos);
  EXPECT_EQ(log_.messages.front(), "Exporting the CR2 file " + target);
  // The last argument selects the kind of package: 0 is the character file, 1 the material pose,
  // and 2 is answered false.
  EXPECT_FALSE(io_->ExportFigurioMaterials("", "", 2));
}

}  // namespace
