// The OBJ export driver and the export of one file per group.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/export/export_scene.h"
#include "manager/QTV_IOManager.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_ObjectManager.h"

namespace fs = std::filesystem;

namespace {

// Exports objects to OBJ files and compares the folder listing and the text lines with what was
// imported. The group tests call ExportGroupsAsSeparateObjects directly with a chosen file name,
// from which the names of the group files and the material library are formed. The driver test
// goes through scripted file dialogs instead. Switches on io_ decide whether unchanged groups are
// written and whether faces are left out, so they must be set before each export. The last test
// limits the file size to make a write fail.
constexpr const char* kTwoGroups =
    "v 0 1 0\nv 1 1 0\nv 0 2 0\nv 0 0 0\nv 1 0 0\nv 0 -1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
    "g Head:1\nf 1/1 2/2 3/3\ng Chest\nf 4/1 5/2 6/3\n";

class GroupExportTest : public ExportScene {
 protected:
  GroupExportTest() : ExportScene("group_export") {}
  void SetUp() override {
    ExportScene::SetUp();
    if (HasFatalFailure()) return;
    folder_ = root_ + "/out";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // io_ is null if the base SetUp failed early. The switches are put back before the base
    // TearDown, while io_ can still be reached.
    if (io_) {
      io_->ExportChangedGroups = true;
      io_->ExportGroupsAsSeparateFiles = false;
      io_->ExportVerticesOnly = false;
    }
    ExportScene::TearDown();
  }
  // The head's first vertex lifted by a morph at full strength.
  void LiftHead(QTV_Object* object) {
    QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
    QTV_Morph* lift = morphs.CreateMorph(morphs.GetMorphGroup());
    ASSERT_NE(lift, nullptr);
    lift->SetName("%s", "Lift");
    // The value is an offset from the base position: the vertex at y = 1 is displayed at 1 + 0.5 =
    // 1.5.
    lift->GetVertex(0)[1] = 0.5f;
    // Must follow the edit of the morph, because the displayed positions compared below are
    // brought up to date by this call.
    objects_->OnShapeChanged(object, false, true, true);
    // Guards the premise of the export test: if the vertex had not moved, Head would not count as
    // a changed group.
    ASSERT_NE(object->GetMesh()->GetDisplayedPositions()[0][1], object->GetMesh()->GetBasePositions()[0][1]);
  }
  std::string folder_;
};

TEST_F(GroupExportTest, ChangedGroupsOnlyWriteTheirOwnFilesWithRenumberedFaces) {
  QTV_Object* object = ImportText("model", kTwoGroups);
  ASSERT_NE(object, nullptr);
  LiftHead(object);
  // An ASSERT inside LiftHead leaves only LiftHead, so the test has to stop itself here.
  ASSERT_FALSE(HasFatalFailure());
  // The name supplies the folder, the prefix MyModel and the extension with its capitals. No
  // MyModel.OBJ itself is written, as the folder listings show.
  const std::string chosen = folder_ + "/MyModel.OBJ";
  ASSERT_TRUE(io_->ExportGroupsAsSeparateObjects(object, chosen.c_str())) << Warnings();

  // The name setter stores "Head:1" as "Head_1".
  EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"MyModel.mtl", "MyModel_Head_1.OBJ"}));
  const std::string text = ReadFile(folder_ + "/MyModel_Head_1.OBJ");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "mtllib MyModel.mtl");
  EXPECT_EQ(lines[1], "# Vertex Count 3");
  EXPECT_EQ(LinesStartingWith(text, "v ").size(), 3u);
  // The file holds the morphed shape, 1.5, not the imported height of 1.
  EXPECT_EQ(LinesStartingWith(text, "v ")[0], "v " + Fixed8(0.0f) + " " + Fixed8(1.5f) + " " + Fixed8(0.0f));
  EXPECT_EQ(LinesStartingWith(text, "vt ").size(), 3u);
  EXPECT_EQ(LinesStartingWith(text, "f"), std::vector<std::string>{"f  1/1 2/2 3/3"});
  EXPECT_TRUE(LinesStartingWith(text, "vn").empty());
  EXPECT_TRUE(LinesStartingWith(text, "g ").empty());

  // Every group when changed groups are not asked for; the working mark is
  // the mesh's again afterwards.
  io_->ExportChangedGroups = false;
  ASSERT_TRUE(io_->ExportGroupsAsSeparateObjects(object, chosen.c_str()));
  EXPECT_EQ(ListFolder(folder_),
            (std::vector<std::string>{"MyModel.mtl", "MyModel_Chest.OBJ", "MyModel_Head_1.OBJ"}));
  // Chest was imported as 4/1 5/2 6/3. Its file holds just its own three vertices, so 4, 5 and 6
  // become 1, 2 and 3, while the texture indices already began at 1.
  EXPECT_EQ(LinesStartingWith(ReadFile(folder_ + "/MyModel_Chest.OBJ"), "f"),
            std::vector<std::string>{"f  1/1 2/2 3/3"});
  QTV_Mesh* mesh = object->GetMesh();
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
    EXPECT_FALSE(mesh->GetFlagsContainer().IsPolygonFlagSet(p, ePolygonFlag_WorkingMark)) << p;

  // ExportChangedGroups is still off, so the unchanged Chest file is written again, this time
  // without texture vertices or faces.
  io_->ExportVerticesOnly = true;
  ASSERT_TRUE(io_->ExportGroupsAsSeparateObjects(object, chosen.c_str()));
  for (const std::string& line : Lines(ReadFile(folder_ + "/MyModel_Chest.OBJ")))
    EXPECT_TRUE(line.rfind("mtllib ", 0) == 0 || line.rfind("# Vertex Count", 0) == 0 || line.rfind("v ", 0) == 0)
        << line;
  EXPECT_FALSE(io_->ExportGroupsAsSeparateObjects(nullptr, chosen.c_str()));
}

// A group's name never leads out of the chosen folder, and members outside
// the mesh give one warning naming the group and are passed over.
TEST_F(GroupExportTest, GroupFilesStayInTheFolderAndBadMembersWarnOnce) {
  // The slash in the group name is stored as an underscore, which turns ../x into .._x, an
  // ordinary part of a file name.
  QTV_Object* object = ImportText("model", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng ../x\nf 1 2 3\n");
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Group2* group = mesh->GetGroup(mesh->GetPolygonGroup(0));
  ASSERT_NE(group, nullptr);
  const int32_t members = group->GetVertexCount();
  ASSERT_EQ(members, 3);
  // The mesh has three vertices, so the valid indices are 0 to 2. The list adds one far too large,
  // one negative, and 3, the first index past the end.
  std::vector<int32_t> list = {0, 1, 2, 1000, -7, 3};
  group->SetVertexList(std::move(list));

  io_->ExportChangedGroups = false;
  const std::string chosen = folder_ + "/MyModel.OBJ";
  ASSERT_TRUE(io_->ExportGroupsAsSeparateObjects(object, chosen.c_str()));
  EXPECT_EQ(ListFolder(folder_), (std::vector<std::string>{"MyModel.mtl", "MyModel_.._x.OBJ"}));
  // This is where ../x would lead from the out folder.
  EXPECT_FALSE(fs::exists(root_ + "/x.OBJ"));
  const std::string text = ReadFile(folder_ + "/MyModel_.._x.OBJ");
  EXPECT_NE(text.find("# Vertex Count 3\n"), std::string::npos) << text;
  EXPECT_EQ(LinesStartingWith(text, "v ").size(), 3u);
  EXPECT_EQ(LinesStartingWith(text, "f"), std::vector<std::string>{"f  1 2 3"});
  int warnings = 0;
  for (const std::string& w : log_.warnings)
    if (w == "The group \"" + group->GetName() + "\" contains an invalid vertex index") ++warnings;
  // Three members are bad, yet the group is reported once, and the vertex count above stays at 3.
  EXPECT_EQ(warnings, 1) << Warnings();
}

// The driver: the highlighted objects each get a dialog in tree order; without
// a highlight the current object alone; an empty project only warns.
TEST_F(GroupExportTest, DriverAsksForEachHighlightedObjectOrTheCurrentOne) {
  QTV_OSScript script;
  // Runs before any import, while the project is empty: the driver warns and opens no dialog.
  EXPECT_FALSE(io_->ExportObjectsDialog());
  EXPECT_TRUE(WarnedWith(Text(1753))) << Warnings();
  EXPECT_TRUE(script.FileDialogs().empty());

  QTV_Object* a = ImportText("alpha", kTwoGroups);
  QTV_Object* b = ImportText("beta", kTwoGroups);
  QTV_Object* c = ImportText("gamma", kTwoGroups);
  ASSERT_TRUE(a && b && c);
  a->SetHighlighted(true);
  c->SetHighlighted(true);
  // The current object is deliberately not highlighted, so the two dialogs below show that a
  // highlight takes precedence over it.
  objects_->SetCurrentObject(b);
  // Answers are used up in the order they are queued: the first goes to alpha, the second to
  // gamma.
  script.QueueFileAnswer(folder_ + "/first.OBJ");
  script.QueueFileAnswer(folder_ + "/second.OBJ");
  EXPECT_TRUE(io_->ExportObjectsDialog());
  const auto dialogs = script.FileDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].defaultFileName, a->GetName()) << "the object's name, which has an OBJ extension already";
  EXPECT_EQ(dialogs[1].defaultFileName, c->GetName()) << "the object's name, which has an OBJ extension already";
  EXPECT_TRUE(fs::exists(folder_ + "/first.OBJ"));
  EXPECT_TRUE(fs::exists(folder_ + "/second.OBJ"));
  EXPECT_TRUE(Messaged("Exporting the OBJ file")) << Messages();

  a->SetHighlighted(false);
  c->SetHighlighted(false);
  // No answer is left in the queue, which counts as a cancelled dialog, and the driver answers
  // false.
  EXPECT_FALSE(io_->ExportObjectsDialog()) << "the current object's dialog was cancelled";
  // The script keeps counting across calls: two dialogs from before plus this one, so beta's is at
  // index 2.
  ASSERT_EQ(script.FileDialogs().size(), 3u);
  EXPECT_EQ(script.FileDialogs()[2].defaultFileName, b->GetName()) << "the object's name, which has an OBJ extension already";
}

}  // namespace

namespace {

// A group file that cannot be written whole keeps the previous file, warns
// 1020 naming it with the system's reason, and the export answers false.
TEST_F(GroupExportTest, GroupFileThatCannotBeWrittenIsReported) {
  QTV_Object* object = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_GE(mesh->GetGroupCount(), 1);
  // Nothing in this mesh is morphed, so with the switch on its groups would be passed over and no
  // write would fail.
  io_->ExportChangedGroups = false;
  const std::string chosen = folder_ + "/Spot.OBJ";
  const std::string groupFile = folder_ + "/Spot_" + mesh->GetGroup(0)->GetName() + ".OBJ";
  const std::string previous = "the previous group file\n";
  // The temporary stream closes at the end of the statement, so the old contents are on disk
  // before the export starts.
  std::ofstream(groupFile, std::ios::binary) << previous;
  // The body runs in a child process and can hand back just a number, so the log is examined
  // inside it and the findings are packed into bits: 1 if the export succeeded, 2 if the expected
  // warning appeared. The wanted result is 2 alone; 3 would mean a warning together with a claimed
  // success.
  const int report = RunWithFileSizeLimit(4096, [&] {
    const bool done = io_->ExportGroupsAsSeparateObjects(object, chosen.c_str());
    return (done ? 1 : 0) | (WarnedCannotCreateBecause(groupFile, "a write failed: File too large") ? 2 : 0);
  });
  EXPECT_EQ(report, 2) << "false, warning 1020 naming the group's file and the reason\n" << Warnings();
  EXPECT_EQ(ReadFile(groupFile), previous);
  // The failed attempt must not leave its working file behind in the folder either.
  for (const std::string& name : ListFolder(folder_)) EXPECT_EQ(name.find(".~ternvale-"), std::string::npos) << name;
}

}  // namespace
