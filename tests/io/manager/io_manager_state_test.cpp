// The input/output manager's own state: its members and properties after
// construction, the preparation of every load, the import option guard, the
// export path defaults with the conversion reset, and the guards of the
// exports into content folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QTV_IOLibrary.h"
#include "io/manager/io_manager_scene.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_CustomProperties.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "qtv_test_data.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"

namespace {

// The flags of a property of the container, or -1 when it has none of that name.
int32_t FlagsOf(QTV_CustomPropertyContainer& owner, const char* name) {
  // The pointer found points into the container, so the lock stays held from the lookup until
  // Flags has been copied into the return value. A property that exists with flags 0 stays apart
  // from a missing one, which gives -1.
  ThreadLockerGuard guard(&owner.GetPropertyLock());
  const QTV_CustomProperty* property = owner.FindCustomProperty(name);
  return property ? property->Flags : -1;
}

// ---- Construction ----

TEST(IOManagerConstruction, MembersAndPropertiesOfAFreshManager) {
  // No fixture and no registered library stand behind this manager, so the values below come from
  // construction alone.
  QTV_IOManager io;
  EXPECT_EQ(io.DisplayGroupLoadIndex, 0);
  EXPECT_TRUE(io.ImportFilePath.empty());
  EXPECT_TRUE(io.ProjectFileName.empty());
  EXPECT_TRUE(io.ImageImportFileNames.empty());
  EXPECT_FALSE(io.ExportVerticesOnly);
  EXPECT_TRUE(io.ExportGroups);
  EXPECT_FALSE(io.ExportGroupsAsSeparateFiles);
  EXPECT_TRUE(io.ExportChangedGroups);
  EXPECT_TRUE(io.ExportMorphs);
  EXPECT_TRUE(io.ExportTextures);
  EXPECT_FALSE(io.ImportImageAsReferenceObject);
  EXPECT_FALSE(io.ScaleOnImport);
  EXPECT_EQ(io.ScaleFactor, 1.0f);
  EXPECT_TRUE(io.ImportMaps);
  EXPECT_FALSE(io.ImportMorphs);
  EXPECT_TRUE(io.InjectIntoOriginalFile);
  EXPECT_TRUE(io.MergeSelectionSet);
  EXPECT_TRUE(io.MergeMorphSet);
  EXPECT_TRUE(io.CR2SetupFullBodyMorphs);
  EXPECT_TRUE(io.SculptedPrimDoubleSize);

  // Flags of 0 also prove that the property exists, since FlagsOf would give -1 otherwise; the
  // bool check after it then shows that it starts out false.
  for (const char* fixed : {"INPUT_MESH_FIXED_ASSET", "INPUT_MORPHS_FIXED_ASSET", "INPUT_TEXTURES_FIXED_ASSET"}) {
    EXPECT_EQ(FlagsOf(io, fixed), 0) << fixed;
    EXPECT_FALSE(io.GetCustomPropertyBool(fixed)) << fixed;
  }
  for (const char* flag : {"INPUT_IMPORTING_TEMPLATE", "INPUT_WARN_UV_MISMATCH", "OUTPUT_OBJECTS", "OUTPUTTING_TEMPLATE"})
    EXPECT_FALSE(io.GetCustomPropertyBool(flag)) << flag;
  // No export path exists before the first reset.
  for (const char* path : {"export/DufMat/dufFileName", "export/DSF/fileSubPath", "export/CR2/fileName"})
    EXPECT_FALSE(io.HasCustomProperty(path)) << path;
}

// ---- The import option guard ----

TEST(IOManagerImportOptionGuard, PutsBothOptionsBackHoweverTheScopeEnds) {
  // Both options change inside each guarded scope to the opposite of what they held, so a guard
  // that restored just one of them, or none, fails a check.
  QTV_IOManager io;
  io.ImportMaps = true;
  io.ImportMorphs = false;
  try {
    // The guard stands inside the try block, so its destructor runs while the stack unwinds,
    // before the catch is entered. The checks after the catch therefore see the restored values.
    QTV_IOManager::ImportOptionGuard guard(&io);
    io.ImportMaps = false;
    io.ImportMorphs = true;
    throw std::runtime_error("the file broke off");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(io.ImportMaps);
  EXPECT_FALSE(io.ImportMorphs);

  {
    // The same change again, this time leaving the scope in the normal way.
    QTV_IOManager::ImportOptionGuard guard(&io);
    io.ImportMaps = false;
    io.ImportMorphs = true;
  }
  EXPECT_TRUE(io.ImportMaps);
  EXPECT_FALSE(io.ImportMorphs);

  {
    // A null manager gives a guard with nothing to restore. ImportMorphs was false before this
    // scope, so the true written here survives only if the guard's end leaves it alone.
    QTV_IOManager::ImportOptionGuard unarmed(nullptr);
    io.ImportMorphs = true;
  }
  EXPECT_TRUE(io.ImportMorphs) << "an unarmed guard writes nothing back";
}

// ---- Load preparation ----

// A layer manager that holds three user display groups after the fixed ones.
class ThreeDisplayGroups : public QTV_LayerManagerInterface {
 public:
  // Six groups in all, of which three are the user's, leaves 6 - 3 = 3 fixed ones. PrepareForLoad
  // is expected to store an offset of 3 from this.
  int32_t GetDisplayGroupCount() override { return 6; }
  int32_t GetUserDisplayGroupCount() override { return 3; }
};

// Factory for the layer slot: it enters the new manager in the registry under its own type and
// returns the same object as the general manager type. Nothing in this file deletes it.
QTV_Manager* CreateThreeDisplayGroups(QTV_Managers& registry) {
  auto* layers = new ThreeDisplayGroups;
  registry.layerManager = layers;
  return layers;
}

// The scene with a layer manager put in, so that a load finds user display groups already there
// and has to number its own after them.
class IOManagerLoadScene : public IOManagerScene {
 protected:
  void RegisterManagers() override {
    IOManagerScene::RegisterManagers();
    // Set after the base class has registered the libraries, so this factory is the last one given
    // for the layer slot.
    QTV_Managers::SetFactory(QTV_Managers::eLayer, &CreateThreeDisplayGroups);
  }
};

// Fills the scene with maps and a mesh, leaves stale values of an earlier load on the manager, its
// load order list and the mesh, then checks that one PrepareForLoad call clears or rebuilds them.
TEST_F(IOManagerLoadScene, PrepareForLoadStartsEveryLoadAfresh) {
  // Maps: one in a folder, two at the top (the walk takes a group's own
  // maps before its folders').
  QTV_TreeGroup* mapTree = QTV_GetMapManager()->GetMapTree();
  ASSERT_NE(mapTree, nullptr);
  auto* folder = new QTV_TreeGroup();
  mapTree->AddChild(folder);
  auto* inFolder = new QTV_MaterialMapSource(false);
  inFolder->SetName("%s", "inFolder.png");
  // This map joins the tree before the two at the top, yet it is expected last in the load order.
  // The order thus shows the walk through the tree and not the order in which the maps were added.
  folder->AddMember(inFolder);
  const std::string texture = QTV_TestDataFile("/models/spot/spot_texture.png");
  // The same picture is imported twice on purpose: the result is two separate sources, so first
  // and second can be told apart by pointer.
  QTV_MaterialMapSource* first = io_->ImportImageMap(texture.c_str());
  QTV_MaterialMapSource* second = io_->ImportImageMap(texture.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  io_->ImportFileByKind(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
  ASSERT_EQ(CountObjects(), 1);
  QTV_Mesh* mesh = objects_->GetCurrentObject().Raw()->GetMesh();
  ASSERT_NE(mesh, nullptr);

  // What the previous load left behind.
  io_->DisplayGroupLoadIndex = 5;
  // Four empty entries, one more than the three maps in the tree: a list that was appended to, or
  // overwritten in place without being cut, would miss the size of 3 expected below.
  QTV_IOManager::LoadOrderMapSources().assign(4, QTV_SafePtr<QTV_MaterialMapSource>());
  // The stale values differ from what PrepareForLoad must leave: version 8 has to become 4, the
  // group count 7 has to become 0, and the true flags have to become false.
  io_->SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", 8, 4);
  io_->SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", 7, 0);
  io_->SetCustomPropertyBool("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED", true, 0);
  io_->SetCustomPropertyBool("INPUT_WARN_UV_MISMATCH", true, 0);
  io_->SetCustomPropertyBool("import/viewportsRead", true, 4);
  // These two flags sit on the mesh and not on the manager, so the preparation has to reach the
  // meshes of objects already in the scene as well.
  mesh->SetCustomPropertyBool("INPUT_DISABLE_IMPORT_GEOMETRY_DATA", true, 0);
  mesh->SetCustomPropertyBool("INPUT_MISMATCHING_UVS", true, 0);

  io_->PrepareForLoad();

  EXPECT_EQ(io_->DisplayGroupLoadIndex, 0);
  const auto& loadOrder = QTV_IOManager::LoadOrderMapSources();
  // An ASSERT, because the three index accesses below would run past the end of a shorter list.
  ASSERT_EQ(loadOrder.size(), 3u);
  EXPECT_EQ(loadOrder[0].Raw(), first);
  EXPECT_EQ(loadOrder[1].Raw(), second);
  EXPECT_EQ(loadOrder[2].Raw(), inFolder);
  EXPECT_EQ(io_->GetCustomPropertyInt("INPUT_DISPLAY_GROUP_OFFSET"), 3);
  EXPECT_EQ(io_->GetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT"), 0);
  EXPECT_EQ(io_->GetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION"), 4) << "no version inherited from the last load";
  EXPECT_FALSE(io_->GetCustomPropertyBool("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED"));
  EXPECT_FALSE(io_->GetCustomPropertyBool("INPUT_WARN_UV_MISMATCH"));
  EXPECT_FALSE(io_->GetCustomPropertyBool("import/viewportsRead"));
  // The property is still there after the reset with flags 4; its value alone has changed from
  // true to false.
  EXPECT_EQ(FlagsOf(*io_, "import/viewportsRead"), 4);
  EXPECT_FALSE(mesh->GetCustomPropertyBool("INPUT_DISABLE_IMPORT_GEOMETRY_DATA"));
  EXPECT_FALSE(mesh->GetCustomPropertyBool("INPUT_MISMATCHING_UVS"));
  // The list is reached through the class and not through one manager, so it is emptied here to
  // leave no entries for the tests that follow.
  QTV_IOManager::LoadOrderMapSources().clear();
}

// With no maps the two stale entries must go and nothing replaces them. This scene does not put in
// the manager with three user groups, so the display group offset is 0, while the version default
// of 4 is set all the same.
TEST_F(IOManagerScene, PrepareForLoadOnAnEmptyScene) {
  QTV_IOManager::LoadOrderMapSources().assign(2, QTV_SafePtr<QTV_MaterialMapSource>());
  io_->PrepareForLoad();
  EXPECT_TRUE(QTV_IOManager::LoadOrderMapSources().empty());
  EXPECT_EQ(io_->GetCustomPropertyInt("INPUT_DISPLAY_GROUP_OFFSET"), 0);
  EXPECT_EQ(io_->GetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION"), 4);
}

// ---- Export path defaults ----

struct ExportDefault {
  // One expected property of the manager after a reset; text decides whether ExpectDefaults
  // compares a string or a bool.
  const char* name;
  const char* text;  // null: the bool true
};

// The CR2 group has no contentPath here, unlike the other three. The reset does not create that
// property, and the test below relies on this when it checks that a value set by hand survives.
constexpr ExportDefault kExportDefaults[] = {
    {"export/DSF/contentPath", ""},
    {"export/DSF/morphGroupPath", "/MyVendorName/MyProduct"},
    {"export/DSF/fileSubPath", "/MyVendorName/MyProduct/"},
    {"export/DufMat/contentPath", ""},
    {"export/DufMat/dufFileName", "MyDufFile"},
    {"export/DufMat/dufSubPath", "/People/MyVendorName/MyProduct/"},
    {"export/DufMat/textureSubPath", "/Runtime/Textures/MyVendorName/MyProduct/"},
    {"export/DufMat/exportToContentFolder", nullptr},
    {"export/Mat/contentPath", ""},
    {"export/Mat/matFileName", "MyMaterialFile_MAT"},
    {"export/Mat/matSubPath", "/MyVendorName/MyProduct/"},
    {"export/Mat/textureSubPath", "/MyVendorName/MyProduct/"},
    {"export/Mat/exportToContentFolder", nullptr},
    {"export/CR2/fileName", "MyCR2File"},
    {"export/CR2/subPath", "/MyVendorName/MyProduct/"},
    {"export/CR2/textureSubPath", "/MyVendorName/MyProduct/"},
    {"export/CR2/exportToContentFolder", nullptr},
};
// These three are kept out of the table above because they live in the global container with flags
// 0, not on the manager with flags 18.
constexpr const char* kDoExport[] = {"export/DufMat/doExport", "export/DSF/doExport", "export/Mat/doExport"};

// Shares the check of all defaults between the plain reset and the conversion reset, and removes
// the global properties after the test, whether it passed or not.
class IOManagerExportDefaultsScene : public IOManagerScene {
 protected:
  void TearDown() override {
    // The program-wide defaults outlive the engine: leave them as found.
    for (const char* name : kDoExport) QTV_GetGlobalCustomProperties().RemoveCustomProperty(name);
    IOManagerScene::TearDown();
  }
  void ExpectDefaults() {
    for (const ExportDefault& d : kExportDefaults) {
      SCOPED_TRACE(d.name);
      // A missing property would give -1, so this line checks existence and flags together before
      // the value is compared.
      EXPECT_EQ(FlagsOf(*io_, d.name), 18);
      if (d.text)
        EXPECT_EQ(io_->GetCustomPropertyString(d.name), d.text);
      else
        EXPECT_TRUE(io_->GetCustomPropertyBool(d.name));
    }
    // The name must be missing on the manager and present in the global container; a copy on the
    // manager would fail the first check even if its value were right.
    for (const char* name : kDoExport) {
      EXPECT_FALSE(io_->HasCustomProperty(name)) << name << " is the program-wide default, not the manager's";
      EXPECT_EQ(FlagsOf(QTV_GetGlobalCustomProperties(), name), 0) << name;
      EXPECT_TRUE(QTV_GetGlobalCustomProperties().GetCustomPropertyBool(name)) << name;
    }
  }
};

// Goes through three resets in a row: from nothing, over changed values, and as part of
// ResetForConversion. After each one the table must hold again, while properties outside the table
// keep what was set.
TEST_F(IOManagerExportDefaultsScene, ResetBringsBackTheDefaultsAndKeepsTheRest) {
  // The global container may still hold these names from earlier use in the same process; with
  // them removed, the checks prove that the reset creates them.
  for (const char* name : kDoExport) QTV_GetGlobalCustomProperties().RemoveCustomProperty(name);
  io_->SetDefaultExportProperties();
  ExpectDefaults();
  EXPECT_FALSE(io_->HasCustomProperty("export/CR2/contentPath"));

  // A panel's changes: an existing path keeps its flags; a new one has none of the reset's.
  io_->SetCustomPropertyString("export/DufMat/dufFileName", "Mine", 0);
  // The call above passed flags 0, but the property existed with 18 and keeps them.
  EXPECT_EQ(FlagsOf(*io_, "export/DufMat/dufFileName"), 18);
  io_->SetCustomPropertyBool("export/Mat/exportToContentFolder", false, 0);
  // This path and INPUT_MESH_FIXED_ASSET are not among the reset's defaults, so both must come
  // through the next reset unchanged.
  io_->SetCustomPropertyString("export/CR2/contentPath", "/content", 2);
  io_->SetCustomPropertyBool("INPUT_MESH_FIXED_ASSET", true, 0);
  // An item's own flag outlives the reset of the program-wide default.
  io_->ImportFileByKind(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
  ASSERT_EQ(CountObjects(), 1);
  QTV_Object* object = objects_->GetCurrentObject().Raw();
  // The object gets its own false, while the global default of the same name is true. After the
  // reset the object must still answer false, so the reset may not write to or clear the items.
  object->SetCustomPropertyBool("export/Mat/doExport", false, 2);
  io_->SetDefaultExportProperties();
  ExpectDefaults();
  EXPECT_FALSE(object->GetCustomPropertyBool("export/Mat/doExport"));
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/contentPath"), "/content");
  EXPECT_TRUE(io_->GetCustomPropertyBool("INPUT_MESH_FIXED_ASSET"));

  // The conversion reset: the defaults, an empty scene and the default views.
  QTV_Viewport* aux = viewports_->GetViewport(2);
  ASSERT_NE(aux, nullptr);
  // The default name is read before the renaming, so the test does not need to know what it is.
  const std::string auxName = aux->GetName();
  aux->SetName("%s", "Renamed");
  io_->SetCustomPropertyString("export/DufMat/dufFileName", "Again", 0);
  // The changed file name, the imported object and the renamed viewport are all put back by this
  // one call. The viewport itself stays, as aux is used again below.
  io_->ResetForConversion();
  ExpectDefaults();
  EXPECT_EQ(CountObjects(), 0);
  EXPECT_EQ(aux->GetName(), auxName);
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/contentPath"), "/content");
}

// ---- Export file guards ----

struct OverwriteCase {
  // One export run of three target files in a row, with the answer scripted for the question it
  // may raise.
  const char* label;
  bool exists[3];     // which of the three targets are there
  long answer;        // to the one question
  bool withMessage;   // the exports' no-message
  bool results[3];
  int askedAt;        // the file asked about, -1 none
};

// Runs ConfirmOverwriteOnce over three paths with one shared ask flag. The first path that exists
// raises the question and clears the flag.
TEST_F(IOManagerScene, OverwriteIsAskedOnceAtTheFirstExistingFile) {
  const char* aborted = QTV_UITextTable::GetText(1814);
  const OverwriteCase cases[] = {
      {"nothing there", {false, false, false}, QTV_Box::No, true, {true, true, true}, -1},
      {"only the third, No", {false, false, true}, QTV_Box::No, true, {true, true, false}, 2},
      {"only the third, No without message", {false, false, true}, QTV_Box::No, false, {true, true, false}, 2},
      {"first and third, Yes", {true, false, true}, QTV_Box::Yes, true, {true, true, true}, 0},
  };
  // Gives every case a folder of its own, so files written for one case do not exist for the next.
  int n = 0;
  for (const OverwriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = root_ + "/export" + std::to_string(n++) + "/";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
      paths.push_back(folder + "file" + std::to_string(i) + ".png");
      // The temporary stream closes at the end of the statement, so the file is on disk before the
      // first question can arise.
      if (c.exists[i]) std::ofstream(paths.back()) << "old";
    }
    // The script keeps the boxes of earlier cases, so the count is compared with the one before
    // this run.
    const size_t boxesBefore = script_.Boxes().size();
    log_.warnings.clear();
    // An answer is queued only where a question is expected, so none is left over for the next
    // case.
    if (c.askedAt >= 0) script_.QueueBoxAnswers({c.answer});
    // Passed by reference through the whole run. For "first and third, Yes", file 0 asks and sets
    // it to false, file 1 does not exist, and file 2 exists but passes without a second question.
    bool ask = true;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(io_->ConfirmOverwriteOnce(paths[i].c_str(), ask, c.withMessage ? aborted : nullptr), c.results[i])
          << paths[i];
    const std::vector<QTV_OSScript::Box> boxes = script_.Boxes();
    // No target existed, so no box was shown and ask is still true.
    if (c.askedAt < 0) {
      EXPECT_EQ(boxes.size(), boxesBefore);
      EXPECT_TRUE(ask);
      continue;
    }
    ASSERT_EQ(boxes.size(), boxesBefore + 1) << "one question per run";
    EXPECT_FALSE(ask);
    EXPECT_NE(boxes.back().text.find(paths[c.askedAt]), std::string::npos) << boxes.back().text;
    EXPECT_NE(boxes.back().text.find("Would you like to overwrite it, and ALL other files?"), std::string::npos);
    // A No with a message logs exactly that one warning. With a null message the refusal is
    // silent, and a Yes logs nothing either.
    if (c.answer == QTV_Box::No && c.withMessage)
      EXPECT_EQ(log_.warnings, std::vector<std::string>{"Export has been aborted by the user"});
    else
      EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  }
}

// EnsureSubFolder writes the full path, ending in a separator, into its first argument, so the
// result of one step can be the parent of the next.
TEST_F(IOManagerScene, SubFoldersAreMadeStepByStep) {
  std::string runtime, textures;
  ASSERT_TRUE(io_->EnsureSubFolder(runtime, (root_ + "/").c_str(), "Runtime"));
  EXPECT_EQ(runtime, root_ + "/Runtime/");
  ASSERT_TRUE(io_->EnsureSubFolder(textures, runtime.c_str(), "Textures"));
  EXPECT_EQ(textures, root_ + "/Runtime/Textures/");
  EXPECT_TRUE(std::filesystem::is_directory(textures));

  // An existing folder is left as it is.
  std::ofstream(textures + "kept.png") << "kept";
  std::string again;
  EXPECT_TRUE(io_->EnsureSubFolder(again, runtime.c_str(), "Textures"));
  EXPECT_TRUE(std::filesystem::exists(textures + "kept.png"));
  // A parent typed without its separator gets one: the folder is made
  // inside it, not beside it.
  std::filesystem::create_directories(root_ + "/Out");
  // Plain joining of "/Out" and "Runtime" would name "/OutRuntime" next to the folder; the check
  // below makes sure that nothing of that name came up.
  std::string joined;
  EXPECT_TRUE(io_->EnsureSubFolder(joined, (root_ + "/Out").c_str(), "Runtime"));
  EXPECT_EQ(joined, root_ + "/Out/Runtime/");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/OutRuntime"));
  // A folder of the name in another case is reused as it is spelled.
  std::filesystem::create_directories(root_ + "/Lib/runtime");
  // The caller asks for "Runtime" but the disk has "runtime", and the returned path takes the
  // spelling on disk. The last check here needs a file system that tells upper and lower case
  // apart.
  std::string reused;
  EXPECT_TRUE(io_->EnsureSubFolder(reused, (root_ + "/Lib/").c_str(), "Runtime"));
  EXPECT_EQ(reused, root_ + "/Lib/runtime/");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Lib/Runtime"));
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();

  // A plain file used as a parent, so that creating a folder below it must fail.
  const std::string file = WriteFile("plain.txt", "not a folder");
  struct Refused {
    std::string parent;
    const char* name;
  };
  // The other three fail by their name: a step upwards, a name with a separator in it, and no name
  // at all. The parents of those three do exist.
  const Refused refused[] = {{file + "/", "Runtime"}, {root_ + "/", ".."}, {root_ + "/", "a/b"}, {root_ + "/", ""}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    log_.warnings.clear();
    std::string result;
    EXPECT_FALSE(io_->EnsureSubFolder(result, r.parent.c_str(), r.name));
    // The result is filled in on failure too. For "a/b" it is the root folder followed by "/a/b/",
    // and the warning quotes the same path.
    EXPECT_EQ(result, r.parent + r.name + "/") << "the path that failed";
    EXPECT_EQ(log_.warnings, std::vector<std::string>{"Error creating the folder\n\n" + result});
  }
  // The refusal of "a/b" must come before anything is created, so not even its first level may
  // exist.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/a"));
}

}  // namespace
