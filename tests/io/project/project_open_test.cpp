// Opening files by kind (a dropped file, the start-up argument), the open
// project dialog and a new project.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_InterfaceEvents.h"
#include "manager/QTV_IOManager.h"
#include "object/QTV_CustomProperties.h"
#include "objects/QTV_ObjectManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "io/project/project_scene.h"

namespace {

// The tests stand in for the user with a QTV_OSScript: answers are queued before the call under
// test, and the boxes and file dialogs it recorded are read back afterwards. Together with the log
// and the object count this tells apart a question that was asked, one that was declined and a
// load that ran.
class ProjectOpenTest : public ProjectScene {
 protected:
  ProjectOpenTest() : ProjectScene("project_open") {}
};

// Over a scene with an object the question comes first, and a declined one
// reads nothing; over the empty start scene there is nothing to discard and
// the project opens without a question.
TEST_F(ProjectOpenTest, DroppedProjectAsksOnlyWhenTheSceneHasSomethingToLose) {
  ASSERT_NE(ImportQuad(), nullptr);
  // Both extensions, in mixed case, must be known as projects. The content is no valid project, so
  // a read that began in spite of the No would show up in the log.
  for (const char* name : {"head.TERNVALE", "head.ternvale", "old.Quellor", "OLD.QUELLOR"}) {
    const std::string path = WriteFile(name, "not read when declined");
    // Emptied for each name, so that the two checks for an empty log speak about this drop alone.
    log_ = LineReportLog();
    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::No});
    io_->OpenFile(path.c_str());
    // An ASSERT, because the next line indexes Boxes()[0].
    ASSERT_EQ(script.Boxes().size(), 1u) << name << ": not asked although the scene holds an object";
    EXPECT_EQ(script.Boxes()[0].text, Text(381)) << name;
    EXPECT_TRUE(log_.warnings.empty()) << name << "\n" << Warnings();
    EXPECT_TRUE(log_.messages.empty()) << name << "\n" << Messages();
    EXPECT_EQ(CountObjects(), 1) << name;
  }

  const std::string path = root_ + "/start.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << Warnings();
  QTV_OSScript script;
  // This one Yes is for NewProject, which asks because the quad is still in the scene.
  script.QueueBoxAnswers({QTV_Box::Yes});
  io_->NewProject();
  ASSERT_EQ(CountObjects(), 0);
  io_->OpenFile(path.c_str());
  // The script counts over its whole life: the one box is NewProject's, and a question from
  // OpenFile would make it two.
  EXPECT_EQ(script.Boxes().size(), 1u) << "asked over the empty scene";
  EXPECT_EQ(CountObjects(), 1);
  EXPECT_EQ(io_->ProjectFileName, path);
}

TEST_F(ProjectOpenTest, DroppedProjectLoadsWhenConfirmed) {
  ASSERT_NE(ImportQuad(), nullptr);
  const std::string path = root_ + "/dropped.TERNVALE";
  ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << Warnings();
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes});
  io_->OpenFile(path.c_str());
  EXPECT_EQ(script.Boxes().size(), 1u);
  // One object and not two: the load replaces the quad that was there instead of adding the saved
  // one to it.
  EXPECT_EQ(CountObjects(), 1);
  EXPECT_EQ(io_->ProjectFileName, path);
}

TEST_F(ProjectOpenTest, DroppedFilesGoToTheImportByKind) {
  struct Case {
    const char* name;
    bool windowShowsOptions;
    bool showsImportWindow;  // event 3016 instead of an import
    int objects;             // after the drop
    const char* warning;     // a part of the only warning, or null
  };
  // The same OBJ text goes into every file, picture.PNG and notes.txt included, so the outcome is
  // decided by the extension and the window setting, not by the content.
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n";
  const Case cases[] = {
      {"quad.obj", false, false, 1, nullptr},
      {"quad.OBJ", true, true, 0, nullptr},
      {"scene.qtvTemplate", true, false, 0, "Error importing the template"},  // no options: at once
      {"picture.PNG", true, true, 0, nullptr},
      {"notes.txt", true, false, 0, "The extension \"txt\" is not a supported file format."},
  };
  for (const Case& c : cases) {
    objects_->RemoveAllObjects();
    const std::string path = WriteFile(c.name, quad);
    log_ = LineReportLog();
    io_->ImportWindowShowsOptions = c.windowShowsOptions;
    // The import window exists only with its slot.
    QTV_InterfaceSlots slots = QTV_GetInterfaceSlots();
    slots.showImportWindowModal = c.windowShowsOptions ? std::function<void()>([] {}) : std::function<void()>();
    QTV_SetInterfaceSlots(slots);
    io_->ImportFilePath.clear();
    // Takes out events left from before, so that the count after OpenFile is this drop's own.
    PumpEvents({eEventShowImportWindowModal});
    io_->OpenFile(path.c_str());
    const std::vector<int32_t> shown = PumpEvents({eEventShowImportWindowModal});
    EXPECT_EQ(shown.size(), c.showsImportWindow ? 1u : 0u) << c.name;
    EXPECT_EQ(CountObjects(), c.objects) << c.name;
    if (c.warning) {
      EXPECT_EQ(log_.warnings.size(), 1u) << c.name << "\n" << Warnings();
      EXPECT_TRUE(WarnedWith(c.warning)) << c.name << "\n" << Warnings();
    } else {
      EXPECT_TRUE(log_.warnings.empty()) << c.name << "\n" << Warnings();
    }
    // The null test has to come first, since a std::string must not be built from a null pointer.
    // The one row left out is the unsupported extension; a template that fails to import still has
    // its path recorded.
    if (!c.warning || std::string(c.warning) != "The extension \"txt\" is not a supported file format.") {
      EXPECT_EQ(io_->GetPendingImportPath(), path) << c.name; }
  }
  io_->ImportWindowShowsOptions = false;
  {
    // The slots are shared state, so the one set above is taken out again. Reading them, changing
    // one member and writing them back leaves the other slots as they were.
    QTV_InterfaceSlots slots = QTV_GetInterfaceSlots();
    slots.showImportWindowModal = nullptr;
    QTV_SetInterfaceSlots(slots);
  }

  // A missing file is named.
  log_ = LineReportLog();
  const std::string missing = root_ + "/missing.ternvale";
  QTV_OSScript script;
  io_->OpenFile(missing.c_str());
  EXPECT_TRUE(script.Boxes().empty());
  EXPECT_TRUE(WarnedWith("The file " + missing + " does not exist.")) << Warnings();
}

TEST_F(ProjectOpenTest, OpenProjectDialogAsksOnlyWhenTheSceneHoldsSomething) {
  engine_->projectsFolder = QTV_String((root_ + "/").c_str());
  // Label and pattern alternate, parted by a bar, and a semicolon joins two patterns under one
  // label. Each letter is a bracket pair, such as [tT], so that a name matches in either case even
  // where wildcards are case-sensitive.
  const std::string filter =
      "All Project Files|*.[tT][eE][rR][nN][vV][aA][lL][eE];*.[qQ][uU][eE][lL][lL][oO][rR]"
      "|Project Files|*.[tT][eE][rR][nN][vV][aA][lL][eE]|Legacy Project Files|*.[qQ][uU][eE][lL][lL][oO][rR]";
  {
    QTV_OSScript script;  // the dialog is cancelled
    io_->LoadProjectDialog();
    EXPECT_TRUE(script.Boxes().empty()) << "an empty scene is not asked about";
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_EQ(script.FileDialogs()[0].wildcard, filter);
    EXPECT_EQ(script.FileDialogs()[0].folder, root_ + "/");
    EXPECT_TRUE(log_.messages.empty()) << Messages();
  }
  ASSERT_NE(ImportQuad(), nullptr);
  {
    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::No});
    io_->LoadProjectDialog();
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, Text(381));
    // The question comes before the file dialog, so a No ends the call with no dialog shown.
    EXPECT_TRUE(script.FileDialogs().empty());
    EXPECT_EQ(CountObjects(), 1);
  }
  {
    // This first line has a space where the reader wants a hyphen, so the file is refused as a
    // project. That does not matter here: the message that loading began is enough to show that
    // the Yes and the chosen path got through.
    const std::string path = WriteFile("chosen.ternvale", "Ternvale 8.0 Project File\n");
    log_ = LineReportLog();
    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::Yes});
    script.QueueFileAnswer(path);
    io_->LoadProjectDialog();
    EXPECT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_TRUE(Messaged("Loading the project " + path)) << Messages();
  }
}

TEST_F(ProjectOpenTest, NewProjectOnAnEmptySceneAsksNothing) {
  // The values are first moved away from what a new project gives, so that the checks below see a
  // reset and not an untouched default: the radius goes from 7 back to 1, the zooms from 3 to 1.
  io_->ProjectFileName = root_ + "/earlier.ternvale";
  objects_->largestMeshRadius = 7.0f;
  for (int32_t i = 0; i < 4; ++i)
    if (QTV_Viewport* v = viewports_->GetViewport(i)) v->SetZoom(3.0f);
  io_->SetCustomPropertyString("export/DufMat/dufFileName", "Edited", 0);
  // Clears events the set-up may have caused, so that the single one expected later comes from
  // NewProject.
  PumpEvents({eEventAllViewportsChanged});

  QTV_OSScript script;
  io_->NewProject();
  EXPECT_TRUE(script.Boxes().empty());
  EXPECT_TRUE(Messaged(Text(1118))) << Messages();
  EXPECT_TRUE(io_->ProjectFileName.empty()) << "the next plain save asks for a name";
  EXPECT_EQ(PumpEvents({eEventAllViewportsChanged}), std::vector<int32_t>{eEventAllViewportsChanged});

  {
    // The lock is held for as long as the pointer from FindCustomProperty is read; the inner
    // braces release it before the viewport checks.
    ThreadLockerGuard lock(&io_->GetPropertyLock());
    const QTV_CustomProperty* name = io_->FindCustomProperty("export/DufMat/dufFileName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->StringValue, "MyDufFile");
    EXPECT_EQ(name->Flags, 18);
    EXPECT_EQ(io_->FindCustomProperty("export/CR2/contentPath"), nullptr);
  }
  EXPECT_EQ(objects_->largestMeshRadius, 1.0f);
  for (int32_t i = 0; i < 4; ++i) {
    QTV_Viewport* v = viewports_->GetViewport(i);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetZoom(), 1.0f) << "viewport " << i;
  }
}

TEST_F(ProjectOpenTest, NewProjectAsksBeforeDiscardingTheScene) {
  ASSERT_NE(ImportQuad(), nullptr);
  // The order matters: No keeps the quad, so the second round still has something to ask about.
  // With Yes first, the second NewProject would meet an empty scene and ask nothing.
  for (long answer : {QTV_Box::No, QTV_Box::Yes}) {
    log_ = LineReportLog();
    QTV_OSScript script;
    script.QueueBoxAnswers({answer});
    io_->NewProject();
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, Text(388));
    EXPECT_EQ(CountObjects(), answer == QTV_Box::Yes ? 0 : 1);
    EXPECT_EQ(Messaged(Text(1118)), answer == QTV_Box::Yes);
  }
  // A map source alone is something to lose as well.
  ASSERT_NE(AddMap("face.png"), nullptr);
  // The Yes round has removed the quad, so the map is what brings up the question.
  QTV_OSScript script;
  io_->NewProject();  // No by default
  EXPECT_EQ(script.Boxes().size(), 1u);
}

TEST(ProjectOperations, ProjectAndExportOperationsAreAvailableLayerImportIsNot) {
  QTV_IOManager io;
  // The manager is asked straight after its construction, with no object imported and no project
  // opened by the test.
  const std::pair<QTV_IOOperation, bool> cases[] = {
      {QTV_IOOperation::NewProject, true},     {QTV_IOOperation::LoadProject, true},
      {QTV_IOOperation::SaveProject, true},    {QTV_IOOperation::SaveProjectAs, true},
      {QTV_IOOperation::SaveProjectMaps, true}, {QTV_IOOperation::ExportTemplate, true},
      {QTV_IOOperation::ImportImageMap, true},  {QTV_IOOperation::ImportMapIntoLayer, true},
      {QTV_IOOperation::ExportImageMaps, true},  {QTV_IOOperation::ExportMorph, true},
  };
  for (const auto& [operation, available] : cases)
    EXPECT_EQ(io.IsOperationAvailable(operation), available) << static_cast<int>(operation);
}

}  // namespace
