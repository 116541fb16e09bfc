// Damaged projects: a project with a mesh, its texture coordinates, a morph
// with deltas and a map with pixels, spoilt in each of its data blocks, is
// refused by name; the open scene, its file name and the damaged file stay
// as they were, also after the next plain save. And the map numbers of a
// project with a map that is not saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_BinaryDataBlock.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_TreeGroup.h"
#include "io/project/project_text_scene.h"
#include "manager/QTV_UndoManager.h"

namespace {

class ProjectDamageTest : public ProjectTextScene {
 protected:
  static std::string ReadFile(const std::string& path) { return Content(path); }

  // The quad "cube" with its texture coordinates, the morph "Lift" and the
  // mapSide x mapSide map "skin.png" of its own pixels on the Color channel.
  QTV_Object* BuildRichScene(int32_t mapSide = 4) {
    QTV_Object* cube = ImportQuad("cube");
    if (!cube || !cube->GetMesh()) return nullptr;
    cube->SetName("cube");
    QTV_Mesh* mesh = cube->GetMesh();
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* lift = morphs.CreateMorph(morphs.GetMorphGroup());
    if (!lift) return nullptr;
    lift->SetName("%s", "Lift");
    for (int32_t v = 0; v < 4; ++v) lift->GetVertex(v)[2] = 0.25f * static_cast<float>(v) + 0.125f;
    QTV_MaterialMapSource* skin = AddMap("skin.png", mapSide, mapSide);
    if (!skin || !skin->GetPixels()) return nullptr;
    for (int i = 0; i < mapSide * mapSide * 3; ++i) skin->GetPixels()[i] = static_cast<uint8_t>(i * 5 + 3 + i / 4096);
    QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, skin, mesh->GetMaterialAt(0), "Color");
    return cube;
  }

  // Where the compressed run of the data block `key` starts (after the
  // block header `owner`, when given) and how long it is.
  struct Run {
    size_t sizeLine = std::string::npos;  // the "compressedDataSize" line
    size_t rawLine = std::string::npos;   // the "rawDataSize" line
    size_t start = std::string::npos;
    size_t length = 0;
  };
  static Run FindRun(const std::string& bytes, const char* key, const char* owner = nullptr) {
    Run run;
    const size_t from = owner ? bytes.find(owner) : 0;
    if (from == std::string::npos) return run;
    const size_t block = bytes.find(std::string("\t") + key + "\t", from);
    if (block == std::string::npos) return run;
    run.rawLine = bytes.find("rawDataSize\t", block);
    run.sizeLine = bytes.find("compressedDataSize\t", block);
    const size_t begin = bytes.find("DATA_BEGIN\n", block);
    if (run.sizeLine == std::string::npos || begin == std::string::npos) return run;
    run.length = std::stoul(bytes.substr(run.sizeLine + std::strlen("compressedDataSize\t")));
    run.start = begin + std::strlen("DATA_BEGIN\n");
    return run;
  }
  // The line that starts at `at` replaced by `line`.
  static std::string ReplaceLine(std::string bytes, size_t at, const std::string& line) {
    return bytes.replace(at, bytes.find('\n', at) - at, line);
  }
  // `lines` put after the line that `at` lies in.
  static std::string InsertAfterLine(std::string bytes, size_t at, const std::string& lines) {
    return bytes.insert(bytes.find('\n', at) + 1, lines);
  }
  // The whole data block `key` (from the start of its line to its "}" line) left out.
  static std::string WithoutBlock(std::string bytes, const char* key) {
    const size_t at = bytes.find(std::string("\t") + key + "\t");
    if (at == std::string::npos) return bytes;
    const size_t start = bytes.rfind('\n', at) + 1;
    const size_t end = bytes.find("}\n", bytes.find("DATA_END\n", at)) + 2;
    return bytes.erase(start, end - start);
  }
  // Four bytes in the middle of the run turned over.
  static std::string Spoil(std::string bytes, const Run& run) {
    const size_t at = run.start + (run.length > 8 ? run.length / 2 - 2 : 2);
    for (size_t i = at; i < at + 4; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
  }
  // Opening the damaged file is refused with one warning naming it and the
  // block, and the open scene (its file name, its one object, the current
  // one) stays as it was.
  void ExpectRefused(const std::string& damaged, const std::string& block, const std::string& project,
                     QTV_Object* current) {
    log_.warnings.clear();
    EXPECT_FALSE(io_->LoadProjectFromFile(damaged.c_str()));
    const std::string expected = "The project " + damaged + " is damaged: " + block + " cannot be read.";
    EXPECT_EQ(log_.warnings, std::vector<std::string>{expected});
    EXPECT_EQ(io_->ProjectFileName, project);
    EXPECT_EQ(CountObjects(), 1);
    EXPECT_EQ(objects_->GetCurrentObject(), current);
  }
};

TEST_F(ProjectDamageTest, DamagedBlocksAreRefusedByNameAndTheOpenSceneStays) {
  QTV_Object* cube = BuildRichScene();
  ASSERT_NE(cube, nullptr);
  const std::string project = root_ + "/open.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  ASSERT_EQ(io_->ProjectFileName, project);
  const std::string saved = ReadFile(project);
  // One step on the undo list, which a refused project keeps.
  auto* undo = dynamic_cast<QTV_UndoManager*>(&QTV_UndoManagerInterface::Get());
  ASSERT_NE(undo, nullptr);
  undo->AddMaterialStateUndo(cube, "materials");
  const int32_t undoNodes = undo->GetNodeCount(QTV_UndoManager::eUndoList);
  ASSERT_GT(undoNodes, 0);

  const Run vertices = FindRun(saved, "verticesBinary");
  const Run polygons = FindRun(saved, "polygonsBinary");
  const Run morph = FindRun(saved, "dataCompressed", "morph\tLift");
  const Run pixels = FindRun(saved, "binaryData", "\tmap\t");
  for (const Run* run : {&vertices, &polygons, &morph, &pixels}) {
    ASSERT_NE(run->start, std::string::npos) << "a data block of the rich project is missing";
    ASSERT_GE(run->length, 8u);
  }

  const size_t mapName = saved.find("\tName\tskin.png");
  const size_t meshCounts = saved.find("pcount\t");
  ASSERT_NE(mapName, std::string::npos);
  ASSERT_NE(meshCounts, std::string::npos);

  struct Case {
    const char* what;
    std::string bytes;
    const char* block;
  };
  const char* kVertexData = "the vertex data of the object 'cube'";
  const Case cases[] = {
      {"cut inside the vertex data", saved.substr(0, vertices.start + vertices.length / 2), kVertexData},
      {"a raw size of 2^31 - 1", ReplaceLine(saved, vertices.rawLine, "rawDataSize\t2147483647"), kVertexData},
      {"a compressed size of -5", ReplaceLine(saved, vertices.sizeLine, "compressedDataSize\t-5"), kVertexData},
      {"spoilt vertex data", Spoil(saved, vertices), kVertexData},
      {"spoilt polygon data", Spoil(saved, polygons), "the polygon data of the object 'cube'"},
      {"spoilt morph deltas", Spoil(saved, morph), "the deltas of the morph 'Lift' of the object 'cube'"},
      {"spoilt map pixels", Spoil(saved, pixels), "the pixels of the map 'skin.png'"},
      {"the vertex data left out", WithoutBlock(saved, "verticesBinary"), kVertexData},
      // Blocks that their owners hand to the text data reader whatever their
      // first line, without the size line that reader needs.
      {"a map picture without its size", InsertAfterLine(saved, mapName, "\t\tdata\t\n\t\t{\n\t\t\tColor\t1\n\t\t}\n"),
       "the pixels of the map 'skin.png'"},
      {"a map mask without its size", InsertAfterLine(saved, mapName, "\t\tmask\t\n\t\t{\n\t\t}\n"),
       "the mask of the map 'skin.png'"},
      {"weld data without its size", InsertAfterLine(saved, meshCounts, "\t\t\t\tweldmap\t\n\t\t\t\t{\n\t\t\t\t}\n"),
       "the weld data of the object 'cube'"},
      // Counts that no reader takes.
      {"a negative morph vertex count", ReplaceLine(saved, saved.find("vcount", saved.find("morph\tLift")), "vcount\t-5"),
       "the vertex count of the morph 'Lift' of the object 'cube'"},
      {"a polygon count out of range", ReplaceLine(saved, saved.find("pcount\t"), "pcount\t999999999"),
       "the counts of the object 'cube'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = WriteFile("damaged.ternvale", c.bytes);
    ExpectRefused(damaged, c.block, project, cube);
    EXPECT_EQ(undo->GetNodeCount(QTV_UndoManager::eUndoList), undoNodes);

    // The next plain save writes the open scene, unchanged, to its own file
    // and leaves the damaged one alone.
    io_->SaveProjectWithDialog(false);
    EXPECT_TRUE(ReadFile(project) == saved) << "the open scene changed";
    EXPECT_TRUE(ReadFile(damaged) == c.bytes) << "the damaged file was written";
  }

  // The undamaged file still opens.
  log_.warnings.clear();
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
  EXPECT_TRUE(io_->LoadProjectFromFile(project.c_str())) << Warnings();
  EXPECT_EQ(CountObjects(), 1);
}

// The same with pixels large enough to be inflated beside the other large
// blocks once the check's walk is done: a damaged large block is named as
// one read on the spot would be, also before a damaged block after it.
TEST_F(ProjectDamageTest, DamagedLargeBlocksAreRefusedByNameAndTheOpenSceneStays) {
  constexpr int32_t kSide = 512;  // 768 KiB of pixels
  static_assert(kSide * kSide * 3 >= QTV_DataBlockBatch::kSmallestBlock);
  QTV_Object* cube = BuildRichScene(kSide);
  ASSERT_NE(cube, nullptr);
  const std::string project = root_ + "/open.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  const std::string saved = ReadFile(project);
  const Run pixels = FindRun(saved, "binaryData", "\tmap\t");
  const Run vertices = FindRun(saved, "verticesBinary");
  ASSERT_NE(pixels.start, std::string::npos);
  ASSERT_NE(vertices.start, std::string::npos);
  ASSERT_LT(pixels.start, vertices.start) << "the maps come before the objects";
  const size_t width = saved.find("Width\t", saved.find("\tmap\t"));
  ASSERT_NE(width, std::string::npos);

  const char* kPixels = "the pixels of the map 'skin.png'";
  const struct {
    const char* what;
    std::string bytes;
    const char* block;
  } kCases[] = {
      {"spoilt pixels", Spoil(saved, pixels), kPixels},
      {"spoilt pixels and spoilt vertex data after them", Spoil(Spoil(saved, pixels), vertices), kPixels},
      {"spoilt vertex data after whole pixels", Spoil(saved, vertices), "the vertex data of the object 'cube'"},
      {"pixels of another size than the map's", ReplaceLine(saved, width, "Width\t511"), kPixels},
      {"cut inside the pixels", saved.substr(0, pixels.start + pixels.length / 2), kPixels},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = WriteFile("damaged.ternvale", c.bytes);
    ExpectRefused(damaged, c.block, project, cube);
    EXPECT_TRUE(ReadFile(damaged) == c.bytes) << "the damaged file was written";
  }

  // The whole file opens with the pixels it holds.
  log_.warnings.clear();
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
  ASSERT_TRUE(io_->LoadProjectFromFile(project.c_str())) << Warnings();
  QTV_MaterialMapSource* skin = nullptr;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
  for (; !sources.empty(); sources.pop_front())
    if (static_cast<QTV_MaterialMapSource*>(sources)->GetName() == "skin.png") skin = sources;
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->GetWidth(), kSide);
  ASSERT_NE(skin->GetPixels(), nullptr);
  int wrong = 0;
  for (int i = 0; i < kSide * kSide * 3; ++i) wrong += skin->GetPixels()[i] != static_cast<uint8_t>(i * 5 + 3 + i / 4096);
  EXPECT_EQ(wrong, 0);
}

// A map block whose pixels cannot be read, read on its own as the project
// reader reads it: the pixels stay as they were and the reader of the whole
// file hears of the block.
TEST_F(ProjectDamageTest, UnreadablePixelsAreNotedForTheFileReader) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  QTV_SetUseBinaryData(true);
  {
    TStartTextFileBlock map("map", "skin.png", file, true);
    QTV_WriteKeyInt(file, "Width", 2);
    QTV_WriteKeyInt(file, "Height", 2);
    const uint8_t bytes[15] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTV_WriteBinaryDataBlock(file, bytes, sizeof(bytes), "binaryData");
  }
  QTV_SetUseBinaryData(false);
  std::rewind(file);
  QTV_MaterialMapSource source;
  source.SetName("%s", "skin.png");
  QTV_DataDamageScope damage;
  source.LoadFromStream_Text(file, false);
  std::fclose(file);
  EXPECT_EQ(damage.First(), "the pixels of the map 'skin.png' cannot be read");
}

// A template (read into the open scene) that is damaged adds nothing.
TEST_F(ProjectDamageTest, DamagedTemplateAddsNothing) {
  ASSERT_NE(BuildRichScene(), nullptr);
  const std::string project = root_ + "/open.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  const std::string saved = ReadFile(project);
  const Run vertices = FindRun(saved, "verticesBinary");
  ASSERT_NE(vertices.start, std::string::npos);
  const std::string damaged = WriteFile("damaged.ternvale", Spoil(saved, vertices));
  log_.warnings.clear();
  EXPECT_FALSE(io_->LoadProject_v2(damaged.c_str()));
  EXPECT_TRUE(WarnedWith("is damaged: the vertex data of the object 'cube' cannot be read.")) << Warnings();
  EXPECT_EQ(CountObjects(), 1);
}

// A map that is not saved, standing before two bound ones: the written maps
// are numbered 0 and 1, the channels' numbers follow them, and the project
// opens with each channel on its own map.
TEST_F(ProjectDamageTest, MapThatIsNotSavedShiftsNoNumbers) {
  QTV_Object* quad = ImportQuad("quad");
  ASSERT_NE(quad, nullptr);
  QTV_Mesh* mesh = quad->GetMesh();
  QTV_Material* material = mesh->GetMaterialAt(0);
  ASSERT_NE(material, nullptr);
  QTV_MaterialMapSource* unsaved = AddMap("unsaved.png");
  QTV_MaterialMapSource* first = AddMap("first.png");
  QTV_MaterialMapSource* second = AddMap("second.png");
  ASSERT_TRUE(unsaved && first && second);
  unsaved->SetCustomPropertyBool("excludeFromSaving", true);
  QTV_MapManager* maps = QTV_GetMapManager();
  maps->AssignMapToMaterialChannel(mesh, second, material, "Color");
  maps->AssignMapToMaterialChannel(mesh, first, material, "Bump");

  // The save leaves out the first map, as a template leaves out a map the
  // user did not tick.
  const std::string path =
      Save("numbers.ternvale", [&] { unsaved->SetCustomPropertyBool("excludeFromSaving", true, CustomPropertyFlag_Temporary); });
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("unsaved.png"), std::string::npos);
  const size_t firstBlock = text.find("\tmap\t0\n\t{\n\t\tName\tfirst.png\n");
  const size_t secondBlock = text.find("\tmap\t1\n\t{\n\t\tName\tsecond.png\n");
  EXPECT_NE(firstBlock, std::string::npos) << "the first written map is not numbered 0";
  EXPECT_NE(secondBlock, std::string::npos) << "the second written map is not numbered 1";
  auto indexOf = [&](const char* channel) {
    const size_t at = text.find(std::string("channel\t") + channel + "\n");
    const size_t index = at == std::string::npos ? at : text.find("TextureIndex\t", at);
    return index == std::string::npos ? -2 : std::stoi(text.substr(index + std::strlen("TextureIndex\t")));
  };
  EXPECT_EQ(indexOf("Color"), 1);
  EXPECT_EQ(indexOf("Bump"), 0);

  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
  io_->NewProject();
  ASSERT_EQ(CountObjects(), 0);
  ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
  QTV_Object* loaded = objects_->GetCurrentObject();
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetMesh(), nullptr);
  QTV_Material* back = loaded->GetMesh()->GetMaterialAt(0);
  ASSERT_NE(back, nullptr);
  auto boundName = [&](const char* channel) -> std::string {
    QTV_MaterialChannel* found = back->FindChannelByName(channel);
    QTV_MaterialMapSource* source = found ? found->GetBoundMapSource() : nullptr;
    return source ? source->GetName() : "(none)";
  };
  EXPECT_EQ(boundName("Color"), "second.png");
  EXPECT_EQ(boundName("Bump"), "first.png");
}

}  // namespace
