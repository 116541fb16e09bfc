// The template: the project save with only what the top groups' export
// marks tick, into a "qtvTemplate" file; normal saves afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "io/export/export_scene.h"
#include "manager/QTV_IOManager.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"

namespace fs = std::filesystem;

namespace {

// Builds a small scene, exports it as a template with the object tree's mark on or off, and judges
// the result by the set of keywords that begin the file's lines. SetUp gives every test the same
// quad, morph and map, so a keyword missing from a template can be blamed on the export and not on
// an empty scene. The other tests drive the file dialog through scripted answers, export onto a
// path that cannot be written, and read a template back after emptying the scene.
constexpr const char* kTick = "export/Template/doExport";

class TemplateExportTest : public ExportScene {
 protected:
  TemplateExportTest() : ExportScene("template_export") {}
  void SetUp() override {
    ExportScene::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the code below would run on a half-built scene.
    if (HasFatalFailure()) return;
    QTV_Object* quad = ImportText("quad", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                          "usemtl Skin\ng Body\nf 1/1 2/2 3/3 4/4\n");
    ASSERT_NE(quad, nullptr);
    QTV_MeshMorphContainer& morphs = quad->GetMesh()->GetMorphContainer();
    QTV_Morph* lift = morphs.CreateMorph(morphs.GetMorphGroup());
    ASSERT_NE(lift, nullptr);
    lift->SetName("%s", "Lift");
    ASSERT_NE(AddMap("face.png", 4, 4), nullptr);
  }
  void TickObjects(bool ticked) { objects_->GetObjectTree()->SetCustomPropertyBool(kTick, ticked, 0); }
  // The first word of every line of the file.
  std::set<std::string> Keywords(const std::string& path) {
    // A set drops order and repeats: two files compare equal when they use the same kinds of line,
    // whatever their values or counts.
    std::set<std::string> words;
    for (const std::string& line : Lines(ReadFile(path))) {
      const size_t start = line.find_first_not_of('\t');
      // Empty lines and lines of tabs alone have no word.
      if (start == std::string::npos) continue;
      // For "\t\tmap x" start is 2 and the blank is at 5, giving "map". With no blank after the
      // word, the huge count is cut at the line's end by substr.
      words.insert(line.substr(start, line.find_first_of("\t ", start) - start));
    }
    return words;
  }
  static std::string Joined(const std::set<std::string>& words) {
    std::string all;
    for (const std::string& w : words) all += w + " ";
    return all;
  }
};

TEST_F(TemplateExportTest, OnlyTheTickedPartsAreWrittenAndTheNextSaveIsWhole) {
  const std::string whole = root_ + "/whole.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(whole.c_str()));
  const std::set<std::string> all = Keywords(whole);
  for (const char* word : {"object", "polygroup", "morphs", "map", "IO_Properties"})
    ASSERT_TRUE(all.count(word)) << word << " in a whole project: " << Joined(all);

  TickObjects(true);
  const std::string objectsOnly = root_ + "/objects.qtvTemplate";
  ASSERT_TRUE(io_->ExportTemplate(objectsOnly.c_str())) << Warnings();
  const std::set<std::string> ticked = Keywords(objectsOnly);
  EXPECT_TRUE(ticked.count("object")) << Joined(ticked);
  // Words are matched whole, so "objectReference" is looked up apart from "object".
  for (const char* word : {"objectReference", "polygroup", "morphs", "selections", "map", "mapLayers", "material",
                           "IO_Properties", "ViewportConfiguration", "viewport", "layer"})
    EXPECT_FALSE(ticked.count(word)) << word << ": " << Joined(ticked);
  EXPECT_NE(ReadFile(objectsOnly).find("Ternvale-8.0 Project File"), std::string::npos);

  TickObjects(false);
  const std::string references = root_ + "/references.qtvTemplate";
  ASSERT_TRUE(io_->ExportTemplate(references.c_str()));
  const std::set<std::string> unticked = Keywords(references);
  EXPECT_TRUE(unticked.count("objectReference")) << Joined(unticked);
  EXPECT_FALSE(unticked.count("object")) << Joined(unticked);

  // The switches are those of a normal save again.
  for (const char* flag : {"OUTPUT_OBJECTS", "OUTPUT_GROUPS", "OUTPUT_MATERIALS", "OUTPUT_GENERAL_PROJECT"})
    EXPECT_TRUE(io_->GetCustomPropertyBool(flag)) << flag;
  EXPECT_FALSE(io_->GetCustomPropertyBool("OUTPUTTING_TEMPLATE"));
  EXPECT_FALSE(io_->GetCustomPropertyBool("OUTPUT_OBJECTS_REFERENCE"));
  const std::string again = root_ + "/again.ternvale";
  ASSERT_TRUE(io_->SaveProject_v2(again.c_str(), false));
  // Compared with the save made before either template export, so a switch left over from them
  // would show as a missing or extra keyword.
  EXPECT_EQ(Keywords(again), all);
}

TEST_F(TemplateExportTest, DialogGivesTheExtensionAndRemembersItsFolder) {
  // The folder is static and outlives a test; it is cleared here and at the end so that no test
  // starts from another's folder.
  QTV_IOManager::TemplateFolder().clear();
  fs::create_directories(root_ + "/templates");
  QTV_OSScript script;
  // One answer for two dialogs: the second call finds the queue empty, which counts as cancelling.
  script.QueueFileAnswer(root_ + "/templates/scene.txt");
  EXPECT_TRUE(io_->ExportTemplateDialog());
  EXPECT_TRUE(fs::exists(root_ + "/templates/scene.qtvTemplate"));
  EXPECT_FALSE(fs::exists(root_ + "/templates/scene.txt"));
  EXPECT_FALSE(io_->ExportTemplateDialog()) << "cancelled";
  const auto dialogs = script.FileDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].wildcard, "*.qtvTemplate");
  // rfind from position 0 is a prefix test, so a trailing separator is accepted.
  EXPECT_EQ(dialogs[1].folder.rfind(root_ + "/templates", 0), 0u) << dialogs[1].folder;
  QTV_IOManager::TemplateFolder().clear();
}

// A template that cannot be written answers false, warns 1020 naming the
// file and the reason and leaves the switches as a normal save wants them.
TEST_F(TemplateExportTest, UnwritableTemplateIsReported) {
  const std::string folder = root_ + "/not_a_file.qtvTemplate";
  // A directory standing at the target path makes opening it for writing fail.
  fs::create_directories(folder);
  EXPECT_FALSE(io_->ExportTemplate(folder.c_str()));
  EXPECT_TRUE(WarnedCannotCreateBecause(folder, "it is not a file: Is a directory")) << Warnings();
  EXPECT_FALSE(io_->GetCustomPropertyBool("OUTPUTTING_TEMPLATE"));
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace

// A template written and read into a new project gives the objects back.
TEST_F(TemplateExportTest, ATemplateReadIntoANewProjectGivesTheObjectBack) {
  TickObjects(true);
  const std::string path = root_ + "/quad.qtvTemplate";
  ASSERT_TRUE(io_->ExportTemplate(path.c_str())) << Warnings();
  // Without this the count of 1 below could be the quad from SetUp.
  objects_->RemoveAllObjects();  // the scene of a new project
  ASSERT_EQ(objects_->GetObjectCount(), 0);
  ASSERT_TRUE(io_->ImportTemplate(path.c_str())) << Warnings();
  ASSERT_EQ(objects_->GetObjectCount(), 1) << Warnings();
  QTV_Object* quad = objects_->GetCurrentObject();
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->GetMesh()->GetVertexCount(), 4);
  EXPECT_EQ(quad->GetMesh()->GetPolygonCount(), 1);
}
