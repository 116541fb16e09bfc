// A rich project (two objects with morphs, two maps, a display group) damaged
// the ways a file is damaged outside its data blocks: cut at every 16th of its
// length, without one of its mesh count lines, with a compressed size that runs
// over the next block. Every one is refused by name, and the open scene, its
// undo list, its file name and the damaged file stay byte for byte as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "layers/QTV_LayerManager.h"
#include "manager/QTV_IOManager.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_TreeGroup.h"
#include "io/project/project_text_scene.h"
#include "qtv_os_script.h"
#include "qtv_project_text.h"

namespace {

class ProjectCutTest : public ProjectTextScene {
 protected:
  // A side x side map source of a pattern of its own.
  QTV_MaterialMapSource* AddPatternMap(const char* name, int32_t side, uint8_t seed) {
    QTV_MaterialMapSource* source = AddMap(name, side, side);
    if (!source || !source->GetPixels()) return nullptr;
    for (int i = 0; i < side * side * 3; ++i) source->GetPixels()[i] = static_cast<uint8_t>(i * seed + 3);
    return source;
  }
  // An object of the quad with the morph `morph` and the map `map` on its Color channel.
  bool AddObject(const char* name, const char* morph, const char* map, uint8_t seed) {
    QTV_Object* object = ImportQuad(name);
    if (!object || !object->GetMesh()) return false;
    object->SetName(name);
    QTV_Mesh* mesh = object->GetMesh();
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* lift = morphs.CreateMorph(morphs.GetMorphGroup());
    if (!lift) return false;
    lift->SetName("%s", morph);
    for (int32_t v = 0; v < 4; ++v) lift->GetVertex(v)[2] = 0.25f * static_cast<float>(v) + 0.125f;
    QTV_MaterialMapSource* source = AddPatternMap(map, 8, seed);
    if (!source) return false;
    QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, source, mesh->GetMaterialAt(0), "Color");
    return true;
  }
  void BuildRichScene() {
    ASSERT_TRUE(AddObject("cube", "Lift", "skin.png", 5));
    ASSERT_TRUE(AddObject("plate", "Bend", "rust.png", 11));
    QTV_LayerManager* layers = QTV_LayerManager::GetActive();
    ASSERT_NE(layers, nullptr);
    QTV_DisplayGroup* group = layers->AddNewDisplayGroup();
    ASSERT_NE(group, nullptr);
    group->SetName("%s", "Arm");
    layers->RebuildLayerLists();
    layers->ResizeDisplayGroupFlags();
  }
};

// The damaged copies of the saved project: cut at every 16th of its length,
// each count line of a mesh (its block is four tabs deep) and of a morph
// (six tabs deep) and each size line of a map (two tabs deep) left out or
// spoilt in turn, each compressed size stretched over the data block after it.
struct Damaged {
  std::string what;
  std::string bytes;
};
std::vector<Damaged> DamagedCopies(const std::string& saved) {
  std::vector<Damaged> copies;
  for (size_t part = 1; part < 16; ++part)
    copies.push_back({"cut at " + std::to_string(part) + "/16", saved.substr(0, saved.size() * part / 16)});
  for (const char* count : {"\n\t\t\t\tvcount\t", "\n\t\t\t\tvtcount\t", "\n\t\t\t\tpcount\t",
                            "\n\t\t\t\t\t\tvcount\t", "\n\t\tWidth\t", "\n\t\tHeight\t"}) {
    int nth = 0;
    for (size_t at = saved.find(count); at != std::string::npos; at = saved.find(count, at + 1), ++nth) {
      const size_t start = at + 1;
      const size_t end = saved.find('\n', start) + 1;
      const size_t tabs = std::strspn(count + 1, "\t");
      const std::string key(count + 1 + tabs, std::strlen(count) - 2 - tabs);
      const std::string name = key + " line " + std::to_string(nth);
      copies.push_back({"without the " + name, std::string(saved).erase(start, end - start)});
      const size_t value = at + std::strlen(count);
      copies.push_back({"with a spoilt " + name, std::string(saved).replace(value, end - 1 - value, "x4")});
    }
  }
  // A block whose "{" line is spoilt: its reader would look for the next "{"
  // over the lines of the block it is in.
  const std::string property = "\t\t\t\tproperty\timport/wasPromptedForWrappingUVs\n";
  const size_t brace = saved.find(property) + property.size();
  const size_t braceEnd = saved.find('\n', brace);
  copies.push_back({"a property's spoilt \"{\"", std::string(saved).replace(brace, braceEnd - brace, "\t\t\t\x10{")});
  // Each run but the last stretched to the end of the run after it.
  const std::string sizeKey = "compressedDataSize\t";
  std::vector<size_t> sizeLines, runStarts, runEnds;
  for (size_t at = saved.find(sizeKey); at != std::string::npos; at = saved.find(sizeKey, at + 1)) {
    const size_t begin = saved.find("DATA_BEGIN\n", at) + std::strlen("DATA_BEGIN\n");
    sizeLines.push_back(at);
    runStarts.push_back(begin);
    runEnds.push_back(begin + std::stoul(saved.substr(at + sizeKey.size())));
  }
  for (size_t i = 0; i + 1 < sizeLines.size(); ++i) {
    const size_t stretched = runEnds[i + 1] - runStarts[i];
    std::string bytes = saved;
    const size_t valueAt = sizeLines[i] + sizeKey.size();
    bytes.replace(valueAt, bytes.find('\n', valueAt) - valueAt, std::to_string(stretched));
    copies.push_back({"run " + std::to_string(i) + " stretched over the next block", bytes});
  }
  return copies;
}

TEST_F(ProjectCutTest, DamagedRichProjectsAreRefusedByNameAndTheOpenSceneStaysByteForByte) {
  BuildRichScene();
  const std::string project = root_ + "/rich.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  const std::string saved = Content(project);
  auto* undo = dynamic_cast<QTV_UndoManager*>(&QTV_UndoManagerInterface::Get());
  ASSERT_NE(undo, nullptr);
  undo->AddMaterialStateUndo(objects_->GetCurrentObject().Raw(), "materials");
  const int32_t undoSteps = undo->GetNodeCount(QTV_UndoManager::eUndoList);
  ASSERT_GT(undoSteps, 0);
  const std::string before = Content(Save("before.ternvale"));
  ASSERT_EQ(CountObjects(), 2);

  const std::vector<Damaged> copies = DamagedCopies(saved);
  ASSERT_EQ(copies.size(), 15u + 2 * 14 + 1 + 13) << "the rich project's count lines and runs";
  for (const Damaged& c : copies) {
    SCOPED_TRACE(c.what);
    const std::string damaged = WriteFile("damaged.ternvale", c.bytes);
    log_.warnings.clear();
    EXPECT_FALSE(io_->LoadProjectFromFile(damaged.c_str()));
    EXPECT_EQ(log_.warnings.size(), 1u) << Warnings();
    if (!log_.warnings.empty()) {
      EXPECT_EQ(log_.warnings[0].rfind("The project " + damaged + " is damaged: ", 0), 0u) << log_.warnings[0]; }
    EXPECT_EQ(io_->ProjectFileName, project);
    EXPECT_EQ(undo->GetNodeCount(QTV_UndoManager::eUndoList), undoSteps);
    EXPECT_TRUE(Content(Save("after.ternvale")) == before) << "the open scene changed";
    EXPECT_TRUE(Content(damaged) == c.bytes) << "the damaged file changed";
  }
  // The whole project still opens.
  log_.warnings.clear();
  EXPECT_TRUE(io_->LoadProjectFromFile(project.c_str())) << Warnings();
  EXPECT_EQ(CountObjects(), 2);
}

// The rich project with the deltas of the morph 'Lift' given as sparse
// records whose vertex lies beyond the morph's four: the blocks are whole,
// their sizes and counts agree, only the morph's reader knows the record
// names no vertex of its mesh. Before the morph, the file sets the engine's
// background colour and the viewport configuration. It is refused by name,
// opened and read as a template alike, and the open scene (its objects,
// maps, undo list, settings and file name) and the file stay as they were.
TEST_F(ProjectCutTest, AFileOnlyAReaderRefusesLeavesTheOpenSceneAsItWas) {
  BuildRichScene();
  const std::string project = root_ + "/rich.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  const std::string saved = Content(project);
  auto* undo = dynamic_cast<QTV_UndoManager*>(&QTV_UndoManagerInterface::Get());
  ASSERT_NE(undo, nullptr);
  undo->AddMaterialStateUndo(objects_->GetCurrentObject().Raw(), "materials");
  const int32_t undoSteps = undo->GetNodeCount(QTV_UndoManager::eUndoList);
  const std::string before = Content(Save("before.ternvale"));
  QTV_Engine* engine = QTV_Engine::GetInstance();
  ASSERT_NE(engine, nullptr);
  float background[2][3];
  std::memcpy(background, engine->backgroundColours, sizeof(background));
  const int32_t configuration = viewports_->GetViewportConfiguration();
  std::string bytes = WithSparseLift(saved, 99);
  ASSERT_FALSE(bytes.empty());
  const size_t objectsKey = bytes.find("\tobjects\t");
  ASSERT_NE(objectsKey, std::string::npos);
  bytes.insert(objectsKey + 1, "BackgroundColor1b\t0.125 0.25 0.5\n\tViewportConfiguration\t" +
                                   std::to_string(configuration == 2 ? 3 : 2) + "\n\t");
  const std::string damaged = WriteFile("sparse.ternvale", bytes);
  // What is in memory before: counted after one refused open, as the first
  // open of the process builds the managers of the checking read's scene,
  // which stay until the process ends.
  EXPECT_FALSE(io_->LoadProjectFromFile(damaged.c_str()));
  std::vector<QTV_BaseClass*> assets;
  QTV_UserAsset::GetAllUserAssets(assets);
  const size_t assetCount = assets.size();
  for (const bool asTemplate : {false, true}) {
    SCOPED_TRACE(asTemplate ? "read as a template" : "opened");
    log_.warnings.clear();
    EXPECT_FALSE(asTemplate ? io_->LoadProject_v2(damaged.c_str()) : io_->LoadProjectFromFile(damaged.c_str()));
    EXPECT_EQ(log_.warnings.size(), 1u) << Warnings();
    if (!log_.warnings.empty()) {
      EXPECT_EQ(log_.warnings.back(),
                "The project " + damaged + " is damaged: the deltas of the morph 'Lift' cannot be read.");
    }
    EXPECT_EQ(io_->ProjectFileName, project);
    EXPECT_EQ(CountObjects(), 2);
    EXPECT_EQ(undo->GetNodeCount(QTV_UndoManager::eUndoList), undoSteps);
    EXPECT_EQ(std::memcmp(background, engine->backgroundColours, sizeof(background)), 0);
    EXPECT_EQ(viewports_->GetViewportConfiguration(), configuration);
    EXPECT_TRUE(Content(Save("after.ternvale")) == before) << "the open scene changed";
    EXPECT_TRUE(Content(damaged) == bytes) << "the damaged file changed";
    // Nothing of the file is left in memory.
    QTV_UserAsset::GetAllUserAssets(assets);
    EXPECT_EQ(assets.size(), assetCount);
  }

  // The same file with the record on a vertex of the morph opens.
  const std::string mended = WriteFile("mended.ternvale", WithSparseLift(saved, 3));
  log_.warnings.clear();
  EXPECT_TRUE(io_->LoadProjectFromFile(mended.c_str())) << Warnings();
  EXPECT_EQ(io_->ProjectFileName, mended);
  EXPECT_EQ(CountObjects(), 2);
}

// A refused project asks the user nothing, and one that opens asks once:
// the rich project's map 'skin.png' comes from a picture that is not there
// any more, and its morph 'Lift' refuses the file as above.
TEST_F(ProjectCutTest, ARefusedFileAsksNothingAndAnOpenedOneAsksOnce) {
  BuildRichScene();
  QTV_MaterialMapSource* skin = nullptr;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
  for (; !sources.empty(); sources.pop_front()) {
    QTV_MaterialMapSource* source = sources;
    if (std::string(source->GetName().c_str()) == "skin.png") skin = source;
  }
  ASSERT_NE(skin, nullptr);
  skin->SetCustomPropertyBool("isFixedAsset", true, 2);
  skin->SetCustomPropertyString("fixedAsset/path", (root_ + "/gone/skin.png").c_str(), 2);
  const std::string project = root_ + "/rich.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  const std::string saved = Content(project);
  ASSERT_NE(saved.find(root_ + "/gone/skin.png"), std::string::npos);

  const std::string damaged = WriteFile("sparse.ternvale", WithSparseLift(saved, 99));
  {
    QTV_OSScript script;
    log_.warnings.clear();
    EXPECT_FALSE(io_->LoadProjectFromFile(damaged.c_str()));
    EXPECT_EQ(script.Boxes().size() + script.FileDialogs().size(), 0u);
    EXPECT_EQ(log_.warnings.size(), 1u) << Warnings();
  }
  const std::string mended = WriteFile("mended.ternvale", WithSparseLift(saved, 3));
  QTV_OSScript script;
  log_.warnings.clear();
  EXPECT_TRUE(io_->LoadProjectFromFile(mended.c_str())) << Warnings();
  const size_t asked = script.Boxes().size() + script.FileDialogs().size();
  EXPECT_GE(asked, 1u);
  int located = 0;
  for (const std::string& w : log_.warnings) located += w.find("Cannot locate the file") != std::string::npos;
  EXPECT_EQ(located, 1) << Warnings();
}

// Empty lines between a block's key line and its "{" are read past, as the
// readers of the blocks read past them.
TEST_F(ProjectCutTest, EmptyLinesBeforeABlocksBraceAreReadPast) {
  BuildRichScene();
  const std::string project = root_ + "/rich.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  std::string bytes = Content(project);
  for (const char* key : {"\tobject\tcube\n", "\tverticesBinary\t\n", "\tmorph\tLift\n", "\tbinaryData\t\n"}) {
    const size_t at = bytes.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    bytes.insert(at + std::strlen(key), "\n\n");
  }
  const std::string spaced = WriteFile("spaced.ternvale", bytes);
  log_.warnings.clear();
  EXPECT_TRUE(io_->LoadProjectFromFile(spaced.c_str())) << Warnings();
  EXPECT_EQ(CountObjects(), 2);
  EXPECT_EQ(io_->ProjectFileName, spaced);
}

// The copy of the log in a "DebugInfo" block holds anything, also in the
// manager's "IO_Properties" block: its lines are no blocks of the project.
TEST_F(ProjectCutTest, ALogCopyInTheManagersPropertiesIsPassedOver) {
  const std::string log = "property\tstray\nnot a brace\n}\n}\nmesh\t\n{\nEND_LOG\n";
  const std::string path =
      WriteProject("logged.ternvale", "\tIO_Properties\t\n\t{\n\t\tDebugInfo\t\n\t\t{\n" + log + "\t\t}\n\t}\n");
  log_.warnings.clear();
  EXPECT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
  EXPECT_EQ(io_->ProjectFileName, path);
}

}  // namespace
