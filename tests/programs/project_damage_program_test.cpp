// A damaged project opened in the built program over an open one: the
// program refuses it by name, keeps the open project, and the next plain
// save writes the open project to its own file, leaving the damaged file as
// it was. The project named on the command line opens over the empty start
// scene without a question.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_TextBlock.h"
#include "qtv_project_text.h"
#include "objects/QTV_Object.h"
// Last: it includes Xlib, whose macros would clash with the engine's names.
#include "project_scene_program.h"

namespace {

using namespace ternvale_program;

// The quad "cube" with texture coordinates, the morph "Lift" and the map
// "skin.png" of its own pixels on the Color channel, saved to `path`.
class AssembledCubeSave : public AssembledSave {
 public:
  void Save(const std::string& obj, const std::string& path) {
    QTV_Object* cube = Import(obj);
    ASSERT_NE(cube, nullptr);
    cube->SetName("cube");
    QTV_Mesh* mesh = cube->GetMesh();
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* lift = morphs.CreateMorph(morphs.GetMorphGroup());
    ASSERT_NE(lift, nullptr);
    lift->SetName("%s", "Lift");
    lift->GetVertex(2)[2] = 0.5f;
    QTV_MaterialMapSource* skin = QTV_GetMapManager()->CreateMapSource();
    ASSERT_NE(skin, nullptr);
    skin->Initialize(4, 4, nullptr);
    skin->SetName("%s", "skin.png");
    for (int i = 0; i < 48; ++i) skin->GetPixels()[i] = static_cast<uint8_t>(i * 5 + 3);
    ASSERT_NE(mesh->GetMaterialAt(0), nullptr);
    QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, skin, mesh->GetMaterialAt(0), "Color");
    SaveProject(path);
  }
};

// The bytes of the data block `key`: its sizes and its compressed run.
std::string DataBlock(const std::string& bytes, const char* key) {
  const size_t at = bytes.find(std::string("\t") + key + "\t");
  if (at == std::string::npos) return "";
  const size_t end = bytes.find("DATA_END", at);
  return end == std::string::npos ? "" : bytes.substr(at, end - at);
}

// How often the text is in `text`.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

constexpr const char* kDiscardQuestion = "The current project will be discarded.";

class ProjectDamageProgramTest : public ProgramTest {
 protected:
  // The project of the cube, saved by the assembled engine; answers its path.
  std::string SaveCubeProject() {
    const fs::path obj = root_ / "cube.obj";
    std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl skin\n"
                          "f 1/1 2/2 3/3 4/4\n";
    const std::string project = (root_ / "open.ternvale").string();
    SaveInAssembledEngine<AssembledCubeSave>(obj.string(), project);
    return project;
  }
};

TEST_F(ProjectDamageProgramTest, DamagedProjectIsRefusedAndTheNextSaveKeepsBothFiles) {
  REQUIRE_DISPLAY();
  const std::string project = SaveCubeProject();
  ASSERT_FALSE(HasFatalFailure());
  const std::string saved = ReadFile(project);
  const std::string vertices = DataBlock(saved, "verticesBinary");
  ASSERT_FALSE(vertices.empty()) << "the project holds no vertex data";

  // Four bytes in the middle of the compressed vertex data turned over.
  std::string damagedBytes = saved;
  const size_t run = saved.find("DATA_BEGIN\n", saved.find("\tverticesBinary\t")) + std::strlen("DATA_BEGIN\n");
  for (size_t i = run + 4; i < run + 8; ++i) damagedBytes[i] = static_cast<char>(damagedBytes[i] ^ 0x5A);
  const std::string damaged = (root_ / "damaged.ternvale").string();
  std::ofstream(damaged, std::ios::binary) << damagedBytes;

  // Opened at start-up (over the empty start scene: not asked), then the
  // damaged project chosen in the open dialog (asked, as the scene holds the
  // cube), then a plain save.
  const std::string script =
      "waitsettled\n"
      "menu File Open Project\nwaitsettled\n"
      "menu File Save Project\nwaitsettled\n";
  const Result r = RunScript(script, {{"TERNVALE_TEST_ANSWERS", "Yes,Yes,Yes"}, {"TERNVALE_TEST_FILE_ANSWERS", damaged}},
                             {project});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("not found among"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The project " + damaged + " is damaged: the vertex data of the object 'cube' cannot be read."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Saved the project"), std::string::npos) << r.out;

  // The damaged file as it was; the open project saved again with its own vertex data.
  EXPECT_TRUE(ReadFile(damaged) == damagedBytes) << "the damaged file was written";
  const std::string resaved = ReadFile(project);
  EXPECT_TRUE(DataBlock(resaved, "verticesBinary") == vertices) << "the open project's vertex data changed";
  EXPECT_NE(resaved.find("\tmorph\tLift\n"), std::string::npos);
  EXPECT_NE(resaved.find("\t\tName\tskin.png\n"), std::string::npos);
}

// A project cut short between two blocks of its mesh and one whose mesh has
// no vertex count line, each opened over the open project: both refused by
// name, the open project still there for the plain save that follows. Only
// the two opens over the cube ask whether to discard it.
TEST_F(ProjectDamageProgramTest, CutAndCountlessProjectsAreRefusedAndTheOpenSceneStays) {
  REQUIRE_DISPLAY();
  const std::string project = SaveCubeProject();
  ASSERT_FALSE(HasFatalFailure());
  const std::string saved = ReadFile(project);
  const std::string vertices = DataBlock(saved, "verticesBinary");
  const size_t mesh = saved.find("\t\t\tmesh\t");
  const size_t material = saved.find("\t\t\t\tmaterial\t", mesh);
  const size_t vcount = saved.find("\n\t\t\t\tvcount\t", mesh);
  ASSERT_NE(material, std::string::npos);
  ASSERT_NE(vcount, std::string::npos);
  const std::string cutBytes = saved.substr(0, material);
  const std::string countlessBytes = std::string(saved).erase(vcount + 1, saved.find('\n', vcount + 1) - vcount);
  const std::string cut = (root_ / "cut.ternvale").string();
  const std::string countless = (root_ / "countless.ternvale").string();
  std::ofstream(cut, std::ios::binary) << cutBytes;
  std::ofstream(countless, std::ios::binary) << countlessBytes;

  const std::string script =
      "waitsettled\n"
      "menu File Open Project\nwaitsettled\n"
      "menu File Open Project\nwaitsettled\n"
      "menu File Save Project\nwaitsettled\n";
  const Result r = RunScript(script, {{"TERNVALE_TEST_ANSWERS", "Yes,Yes,Yes"},
                                      {"TERNVALE_TEST_FILE_ANSWERS", cut + "," + countless}},
                             {project});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string cutShort = "the file ends inside the mesh 'cube' of the object 'cube'.";
  EXPECT_NE(r.out.find("The project " + cut + " is damaged: " + cutShort), std::string::npos)
      << r.out;
  const std::string noCount = "the vertex data of the object 'cube' cannot be read.";
  EXPECT_NE(r.out.find("The project " + countless + " is damaged: " + noCount), std::string::npos)
      << r.out;
  EXPECT_EQ(Occurrences(r.err, kDiscardQuestion), 2u) << r.err;
  EXPECT_NE(r.out.find("Saved the project"), std::string::npos) << r.out;

  EXPECT_TRUE(ReadFile(cut) == cutBytes) << "the cut file was written";
  EXPECT_TRUE(ReadFile(countless) == countlessBytes) << "the count-less file was written";
  const std::string resaved = ReadFile(project);
  EXPECT_TRUE(DataBlock(resaved, "verticesBinary") == vertices) << "the open project's vertex data changed";
  EXPECT_NE(resaved.find("\tmorph\tLift\n"), std::string::npos);
  EXPECT_NE(resaved.find("\t\tName\tskin.png\n"), std::string::npos);
}

// A project whose blocks are all whole but whose morph 'Lift' holds a delta
// for a vertex its mesh does not have, which only the morph's reader knows,
// opened over the open project: refused by name, the open project still
// there (with its own morph) for the plain save that follows, which writes it
// to its own file without asking for one.
TEST_F(ProjectDamageProgramTest, AProjectOnlyItsMorphsReaderRefusesLeavesTheOpenProject) {
  REQUIRE_DISPLAY();
  const std::string project = SaveCubeProject();
  ASSERT_FALSE(HasFatalFailure());
  const std::string saved = ReadFile(project);
  const std::string deltas = DataBlock(saved, "dataCompressed");
  ASSERT_FALSE(deltas.empty()) << "the project holds no morph deltas";
  const std::string sparseBytes = WithSparseLift(saved, 99);
  ASSERT_FALSE(sparseBytes.empty());
  const std::string sparse = (root_ / "sparse.ternvale").string();
  std::ofstream(sparse, std::ios::binary) << sparseBytes;

  const std::string script =
      "waitsettled\n"
      "menu File Open Project\nwaitsettled\n"
      "menu File Save Project\nwaitsettled\n";
  const Result r = RunScript(script, {{"TERNVALE_TEST_ANSWERS", "Yes,Yes,Yes"}, {"TERNVALE_TEST_FILE_ANSWERS", sparse}},
                             {project});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("The project " + sparse + " is damaged: the deltas of the morph 'Lift' cannot be read."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Occurrences(r.err, kDiscardQuestion), 1u) << r.err;
  EXPECT_NE(r.out.find("Saved the project"), std::string::npos) << r.out;

  EXPECT_TRUE(ReadFile(sparse) == sparseBytes) << "the damaged file was written";
  const std::string resaved = ReadFile(project);
  EXPECT_TRUE(DataBlock(resaved, "dataCompressed") == deltas) << "the open project's morph changed";
  EXPECT_NE(resaved.find("\t\tName\tskin.png\n"), std::string::npos);
}

}  // namespace
