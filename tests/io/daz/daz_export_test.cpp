// DAZ Studio files written from the scene: the JSON scopes, the file header
// with its UTC time stamp, DSF morph assets below the figure's Morphs folder
// and DUF material presets, alone and as the content-folder export with its
// maps. Files read back as JSON through RapidJSON; names from projects that
// would lead out of the content folder are refused before anything is
// written; a file that cannot be written is named, keeps its previous
// contents and the export answers false.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "daz/QTV_DazWriters.h"
#include "daz/QTV_JsonScope.h"
#include "io/export/export_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "qtv_os_script.h"

namespace fs = std::filesystem;

namespace {

// What a writer puts into a memory stream.
template <class Body>
std::string Written(Body&& body) {
  // open_memstream allocates the buffer itself and sets pointer and size reliably only after a
  // flush or close. The stream is therefore closed before the text is copied, and the buffer is
  // released with free.
  char* buffer = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  body(file);
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// 2009-02-03T04:05:06Z
constexpr int64_t kFixedTime = 1233633906;

// ---- JSON scopes -------------------------------------------------------------------------------

TEST(JsonScopeTest, BlocksOpenAndCloseAtTheirDepth) {
  struct Case {
    const char* what;
    int32_t startDepth;
    std::vector<std::pair<int32_t, bool>> blocks;  // bracket type and comma, outermost first
    const char* expected;
  };
  // Type 1 stands for braces and 0 for square brackets. The opening line is indented by the depth
  // before the block and the closing line by the same depth, with the comma behind the closing
  // bracket: the middle block of the nested row opens and closes at one tab and ends in "],".
  const Case cases[] = {
      {"scene at depth 0 with a comma", 0, {{1, true}}, "\"scene\" : {\n},\n"},
      {"empty array at depth 1", 1, {{0, false}}, "\t\"scene\" : [\n\t]\n"},
      {"three nested blocks",
       0,
       {{1, false}, {0, true}, {1, false}},
       "\"scene\" : {\n\t\"scene\" : [\n\t\t\"scene\" : {\n\t\t}\n\t],\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t depth = c.startDepth;
    const std::string text = Written([&](FILE* file) {
      // The scopes are held by pointer so that they can be closed one at a time from the innermost
      // outwards. The closing order decides the text, and a vector's own destruction promises no
      // such order.
      std::vector<std::unique_ptr<QTV_JsonScope>> open;
      for (const auto& [type, comma] : c.blocks)
        open.push_back(std::make_unique<QTV_JsonScope>(file, QTV_String("scene"), type, depth, comma));
      // Each open scope raises the shared depth by one: three blocks from depth 0 give 3, and
      // closing them brings it back to 0.
      EXPECT_EQ(depth, c.startDepth + static_cast<int32_t>(c.blocks.size()));
      while (!open.empty()) open.pop_back();
    });
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(depth, c.startDepth);
  }
}

TEST(JsonScopeTest, AnErrorInsideStillClosesTheBlock) {
  int32_t depth = 1;
  const std::string text = Written([&](FILE* file) {
    try {
      // The scope raises depth from 1 to 2, so the value is written with two tabs. When the
      // exception leaves the block, the scope's destructor writes the closing bracket and lowers
      // depth again, before the handler runs.
      QTV_JsonScope values(file, QTV_String("values"), QTV_JsonScope::kArray, depth, false);
      WriteDazJsonIndent(file, depth);
      std::fputs("1\n", file);
      throw std::runtime_error("write failed");
    } catch (const std::runtime_error&) {
    }
  });
  EXPECT_EQ(text, "\t\"values\" : [\n\t\t1\n\t]\n");
  EXPECT_EQ(depth, 1);
}

TEST(JsonScopeTest, AnUnknownBracketTypeWritesNothing) {
  // Turns reported errors into exceptions so that the test can catch the message. The setting is
  // global, so the old value is put back before the checks.
  const bool previous = QTV_SetErrorThrowMode(true);
  int32_t depth = 0;
  std::string error;
  const std::string text = Written([&](FILE* file) {
    // Caught inside the body, because an exception passing through Written would skip closing its
    // stream and freeing its buffer.
    try {
      QTV_JsonScope block(file, QTV_String("scene"), 2, depth, true);
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  QTV_SetErrorThrowMode(previous);
  EXPECT_NE(error.find("Invalid bracket type"), std::string::npos) << error;
  EXPECT_EQ(text, "");
  // No destructor runs for an object whose constructor throws, so the constructor must not have
  // raised the depth by then.
  EXPECT_EQ(depth, 0);
}

// ---- Header ------------------------------------------------------------------------------------

TEST(DazHeaderTest, HeaderNamesTheFileAndTheTimeInUtc) {
  // Whatever the local zone, the time stamp is UTC.
  const char* zone = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned. From here on the
  // pointer only tells whether the variable was set at all.
  const std::string savedZone = zone ? zone : "";
  // New York is five hours behind UTC in February, so a local stamp would read 2009-02-02T23:05:06
  // and fail the comparison. The tzset call makes the change take effect.
  setenv("TZ", "America/New_York", 1);
  tzset();
  // The writer receives the address of the time, so it has to outlive the test's use of it; a
  // constant at namespace scope does. Passing null at the end brings the real clock back.
  QTV_IOManager::SetDazClockForTests(&kFixedTime);
  struct Case {
    const char* path;
    const char* id;
  };
  // The id is the last part of the path with a slash in front, which a bare file name gets too. A
  // quote in the name has to be escaped, or the string in the file would end early.
  for (const Case& c : {Case{"/tmp/People/Skin.DUF", "/Skin.DUF"}, Case{"Skin.DUF", "/Skin.DUF"},
                        Case{"/x/a\"b.dsf", "/a\\\"b.dsf"}}) {
    SCOPED_TRACE(c.path);
    int32_t depth = 0;
    const std::string text = Written([&](FILE* file) {
      QTV_IOManager::WriteDazFileHeader(file, QTV_String(c.path), QTV_String("preset_material"), depth);
    });
    // The header leaves the outermost brace open, hence depth 1 and the trailing comma in the
    // text: the caller writes the body and closes it.
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(text, std::string("{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"asset_info\" : {\n\t\t\"id\" : \"") + c.id +
                        "\",\n\t\t\"type\" : \"preset_material\",\n\t\t\"contributor\" : {\n"
                        "\t\t\t\"author\" : \"\",\n\t\t\t\"email\" : \"\",\n\t\t\t\"website\" : \"\"\n\t\t},\n"
                        "\t\t\"revision\" : \"1.0\",\n\t\t\"modified\" : \"2009-02-03T04:05:06Z\"\n\t},\n");
  }
  QTV_IOManager::SetDazClockForTests(nullptr);
  if (zone)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// ---- Scene -------------------------------------------------------------------------------------

// A quad imported from an OBJ file as the current object, recorded as a
// figure of a DAZ Studio library; the content folder "<t>/Content".
class DazExportTest : public ExportScene {
 protected:
  DazExportTest() : ExportScene("daz_export") {}
  void SetUp() override {
    ExportScene::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the code below would go on with a half-built scene.
    if (HasFatalFailure()) return;
    QTV_IOManager::SetDazClockForTests(&kFixedTime);
    // The defaults come first and the content paths after them, because setting the defaults again
    // later drops the paths (the test of refused settings has to set its path anew for the same
    // reason).
    io_->SetDefaultExportProperties();
    content_ = root_ + "/Content";
    fs::create_directories(content_);
    object_ = ImportQuad();
    ASSERT_NE(object_, nullptr);
    mesh_ = object_->GetMesh();
    ASSERT_NE(mesh_, nullptr);
    objects_->SetCurrentObject(object_);
    // The folder part of this path decides where morph files go, and the whole text including
    // "#geometry" becomes the "parent" of each modifier.
    object_->SetCustomPropertyString("fixedAsset/path", "/data/People/Figure/Figure.dsf#geometry");
    io_->SetCustomPropertyString("export/DSF/contentPath", content_.c_str());
    io_->SetCustomPropertyString("export/DufMat/contentPath", content_.c_str());
    morphs_ = QTV_GetMorphManager();
    ASSERT_NE(morphs_, nullptr);
    morphs_->ClearMorphs();  // the import's "Default Morph"
    ASSERT_GE(mesh_->GetMaterialContainer().GetMaterialListCount(), 1);
    material_ = mesh_->GetMaterialContainer().GetMaterialAt(0);
    material_->CacheChannels();
    // Reset last, so that messages from importing the quad do not count in the tests.
    log_ = LineReportLog();
  }
  void TearDown() override {
    // The clock is global; left set, it would stamp the files of later tests too.
    QTV_IOManager::SetDazClockForTests(nullptr);
    ExportScene::TearDown();
  }

  // A union of the tree whose member on the quad has the given deltas.
  QTV_MorphUnion* AddUnion(const char* name, const std::vector<std::array<float, 4>>& deltas, float min = 0.0f,
                           float max = 1.0f) {
    // Each entry of deltas is vertex index, x, y, z. The index travels as a float and is cast back
    // below, which is exact for the few vertices of a quad.
    auto* morphUnion = new QTV_MorphUnion();
    // The name is passed as an argument and not as the format, so a percent sign in it would be
    // harmless.
    morphUnion->SetName("%s", name);
    morphUnion->MinStrength = min;
    morphUnion->MaxStrength = max;
    morphs_->GetUnionTree()->AddMember(morphUnion);
    QTV_Morph* morph = morphs_->GetUnionMorphOnMesh(mesh_, morphUnion, true).Raw();
    EXPECT_NE(morph, nullptr);
    // A fatal assertion cannot be used in a function that returns a value, so the null case is
    // reported above and left by hand here.
    if (!morph) return morphUnion;
    QTV_MeshMorphContainer& container = mesh_->GetMorphContainer();
    // The deltas are written directly into the morph's memory, so the writes stay between the
    // calls that begin and end its use.
    container.BeginUsingMorph(morph);
    for (const auto& d : deltas) {
      float* delta = morph->GetVertex(static_cast<int32_t>(d[0]));
      delta[0] = d[1];
      delta[1] = d[2];
      delta[2] = d[3];
    }
    container.EndUsingMorph(morph);
    return morphUnion;
  }
  // Made of the content folder, the directory of "fixedAsset/path", "Morphs" and the default
  // sub-path of the export. A test that changes either setting cannot use it.
  std::string MorphFolder() const { return content_ + "/data/People/Figure/Morphs/MyVendorName/MyProduct"; }
  // Every file below the folder, relative to it.
  static std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    // The directory iterator throws for a folder that does not exist; an export that created
    // nothing should simply give an empty list.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    // Directory order is unspecified, and the callers compare against fixed lists.
    std::sort(files.begin(), files.end());
    return files;
  }
  // A parse error is reported but does not stop the caller, who still receives the document. Tests
  // that index into it check that it is an object first, since RapidJSON treats indexing anything
  // else as a programming error.
  static rapidjson::Document ParseJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << rapidjson::GetParseError_En(document.GetParseError()) << " at "
                                           << document.GetErrorOffset() << "\n" << text;
    return document;
  }
  // A map source bound to the material's channel (its first binding on the mesh).
  QTV_MaterialMapSource* BindMap(QTV_MaterialMapSource* source, QTV_MaterialChannel* channel) {
    // A channel refers to its map by the ID of a binding on the mesh. A binding that already leads
    // to this source is reused, and a new one is created only when there is none.
    QTV_MaterialMapBinding* binding = nullptr;
    for (QTV_MaterialMapBinding* b : mesh_->GetMaterialContainer().GetMapList())
      if (b && b->ResolveMapSource() == source) binding = b;
    if (!binding) binding = mesh_->CreateMapBinding(source);
    channel->bindingID = static_cast<int32_t>(binding->GetID());
    return source;
  }
  bool Boxed(const QTV_OSScript& script, int text) const {
    // Compares the first 30 characters of the resource text, so anything filled in further behind
    // does not have to be known here.
    for (const auto& box : script.Boxes())
      if (box.text.find(Text(text).substr(0, 30)) != std::string::npos) return true;
    return false;
  }

  std::string content_;
  QTV_Object* object_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
  QTV_MorphManager* morphs_ = nullptr;
  QTV_Material* material_ = nullptr;
};

// ---- DSF ---------------------------------------------------------------------------------------

TEST_F(DazExportTest, DsfMorphAssetLayout) {
  // Three deltas go in and two come out. Vertex 2 moves by no more than the epsilon and is
  // dropped. Vertex 3 is kept for its z of -0.25, and its y of 2e-7 prints as 0.000000 with six
  // decimals.
  AddUnion("Smile", {{1, 0.5f, 0, 0}, {2, FLT_EPSILON, 0, 0}, {3, 0, 2e-7f, -0.25f}}, -1.0f, 0.5f);
  ASSERT_TRUE(io_->ExportDsfMorphs()) << Warnings();
  const std::string path = MorphFolder() + "/Smile.dsf";
  // Comparing the whole list also proves that there was exactly one message, and that it names the
  // full path.
  EXPECT_EQ(log_.messages, (std::vector<std::string>{QTV_String::Format(Text(1958).c_str(), path.c_str()).c_str()}));
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  const std::string text = ReadFile(path);
  // The delta of exactly the single-precision epsilon is left out.
  EXPECT_EQ(text,
            "{\n"
            "\t\"file_version\" : \"0.6.0.0\",\n"
            "\t\"asset_info\" : {\n"
            "\t\t\"id\" : \"/Smile.dsf\",\n"
            "\t\t\"type\" : \"modifier\",\n"
            "\t\t\"contributor\" : {\n"
            "\t\t\t\"author\" : \"\",\n"
            "\t\t\t\"email\" : \"\",\n"
            "\t\t\t\"website\" : \"\"\n"
            "\t\t},\n"
            "\t\t\"revision\" : \"1.0\",\n"
            "\t\t\"modified\" : \"2009-02-03T04:05:06Z\"\n"
            "\t},\n"
            "\t\"modifier_library\" : [\n"
            "\t\t{\n"
            "\t\t\t\"id\" : \"Smile\",\n"
            "\t\t\t\"name\" : \"Smile\",\n"
            "\t\t\t\"parent\" : \"/data/People/Figure/Figure.dsf#geometry\",\n"
            "\t\t\t\"presentation\" : {\n"
            "\t\t\t\t\"type\" : \"Modifier/Shape\",\n"
            "\t\t\t\t\"label\" : \"\",\n"
            "\t\t\t\t\"description\" : \"\",\n"
            "\t\t\t\t\"icon_large\" : \"\",\n"
            "\t\t\t\t\"colors\" : [ [ 0.3529412, 0.3529412, 0.3529412 ], [ 1, 1, 1 ] ]\n"
            "\t\t\t},\n"
            "\t\t\t\"channel\" : {\n"
            "\t\t\t\t\"id\" : \"value\",\n"
            "\t\t\t\t\"type\" : \"float\",\n"
            "\t\t\t\t\"name\" : \"Value\",\n"
            "\t\t\t\t\"label\" : \"Smile\",\n"
            "\t\t\t\t\"auto_follow\" : false,\n"
            "\t\t\t\t\"value\" : 0,\n"
            "\t\t\t\t\"min\" : -1,\n"
            "\t\t\t\t\"max\" : 0.5,\n"
            "\t\t\t\t\"clamped\" : true,\n"
            "\t\t\t\t\"display_as_percent\" : true,\n"
            "\t\t\t\t\"step_size\" : 0.01\n"
            "\t\t\t},\n"
            "\t\t\t\"group\" : \"/MyVendorName/MyProduct\",\n"
            "\t\t\t\"morph\" : {\n"
            "\t\t\t\t\"vertex_count\" : 4,\n"
            "\t\t\t\t\"deltas\" : {\n"
            "\t\t\t\t\t\"count\" : 2,\n"
            "\t\t\t\t\t\"values\" : [\n"
            "\t\t\t\t\t\t[ 1, 0.500000, 0.000000, 0.000000 ],\n"
            "\t\t\t\t\t\t[ 3, 0.000000, 0.000000, -0.250000 ]\n"
            "\t\t\t\t\t]\n"
            "\t\t\t\t}\n"
            "\t\t\t}\n"
            "\t\t}\n"
            "\t],\n"
            "\t\"scene\" : {\n"
            "\t\t\"modifiers\" : [\n"
            "\t\t\t{\n"
            "\t\t\t\t\"id\" : \"Smile-1\",\n"
            "\t\t\t\t\"url\" : \"#Smile\"\n"
            "\t\t\t}\n"
            "\t\t]\n"
            "\t}\n"
            "}\n");
  // The text comparison fixes the layout; parsing it checks separately that the expected text is
  // valid JSON.
  ParseJson(text);
}

TEST_F(DazExportTest, DsfUnionsWithoutAFileToWrite) {
  struct Case {
    const char* what;
    bool flagged;
    bool onThisObject;
    const char* warning;
  };
  const Case cases[] = {
      {"no union flagged", false, true, "No items were exported"},
      {"a union without a morph on the object", true, false, "The morph 'Frown' contains no data for the object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morphs_->ClearMorphs();
    log_ = LineReportLog();
    // Built by hand because AddUnion would always create the morph on the quad, which one of the
    // rows must not have.
    auto* frown = new QTV_MorphUnion();
    frown->SetName("%s", "Frown");
    frown->SetCustomPropertyBool("export/DSF/doExport", c.flagged);
    morphs_->GetUnionTree()->AddMember(frown);
    if (c.onThisObject) morphs_->GetUnionMorphOnMesh(mesh_, frown, true);
    EXPECT_FALSE(io_->ExportDsfMorphs());
    EXPECT_TRUE(WarnedWith(c.warning)) << Warnings();
    EXPECT_TRUE(log_.messages.empty());
    // A refused export must not leave a file behind, not even one with only the header.
    EXPECT_TRUE(FilesBelow(content_).empty());
  }
}

TEST_F(DazExportTest, DsfOfAnUnmovedMorphCountsNothing) {
  // A union whose morph exists but moves nothing is still exported, with an empty list. Compare
  // the union without a morph on the object, which is refused with a warning.
  AddUnion("Rest", {});
  ASSERT_TRUE(io_->ExportDsfMorphs()) << Warnings();
  const std::string text = ReadFile(MorphFolder() + "/Rest.dsf");
  EXPECT_NE(text.find("\t\t\t\t\t\"count\" : 0,\n\t\t\t\t\t\"values\" : [\n\t\t\t\t\t]\n"), std::string::npos) << text;
  ParseJson(text);
}

// Names that come from an imported figure or a project never lead out of the
// content folder; a union's name is escaped in the file.
TEST_F(DazExportTest, DsfNamesFromTheSceneStayInsideAndAreEscaped) {
  struct Case {
    const char* what;
    const char* fixedAsset;
    const char* subPath;
    const char* unionName;
    const char* warning;
  };
  const Case cases[] = {
      {"figure path with ..", "/data/../../../x.dsf", "/MyVendorName/MyProduct/", "Smile",
       "The content path \"/data/../../../x.dsf\" of the object"},
      {"sub-path with ..", "/data/People/Figure/Figure.dsf", "/../../x", "Smile", "export/DSF/fileSubPath"},
      {"drive in the figure path", "C:/data/Figure.dsf", "/MyVendorName/MyProduct/", "Smile", "C:/data/Figure.dsf"},
      {"union named ..", "/data/People/Figure/Figure.dsf", "/MyVendorName/MyProduct/", "..",
       "The morph '..' was not exported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts without unions and with a fresh log; a union left from the row before would
    // be exported as well and blur the result.
    morphs_->ClearMorphs();
    log_ = LineReportLog();
    object_->SetCustomPropertyString("fixedAsset/path", c.fixedAsset);
    io_->SetCustomPropertyString("export/DSF/fileSubPath", c.subPath);
    AddUnion(c.unionName, {{0, 1, 0, 0}});
    EXPECT_FALSE(io_->ExportDsfMorphs());
    EXPECT_TRUE(WarnedWith(c.warning)) << Warnings();
    EXPECT_TRUE(log_.messages.empty()) << Messages();
    // Searches from the scene's root and not from the content folder, since a name that led
    // upwards would put its file there. Other files of the scene may exist, so only .dsf counts.
    for (const std::string& file : FilesBelow(root_)) EXPECT_EQ(file.find(".dsf"), std::string::npos) << file;
  }

  morphs_->ClearMorphs();
  log_ = LineReportLog();
  object_->SetCustomPropertyString("fixedAsset/path", "/data/People/Figure/Figure.dsf#geometry");
  // With an empty sub-path the file lies directly in the Morphs folder.
  io_->SetCustomPropertyString("export/DSF/fileSubPath", "");
  io_->SetCustomPropertyString("export/DSF/morphGroupPath", "/My \"Group\"");
  // A quote is allowed in a file name here, so it stays as it is in the path and is escaped only
  // inside the JSON. Reading it back through the parser has to give the original name in the label
  // and in the url.
  AddUnion("A\"B", {{0, 1, 0, 0}});
  ASSERT_TRUE(io_->ExportDsfMorphs()) << Warnings();
  const rapidjson::Document document = ParseJson(ReadFile(content_ + "/data/People/Figure/Morphs/A\"B.dsf"));
  ASSERT_TRUE(document.IsObject());
  const auto& modifier = document["modifier_library"][0];
  EXPECT_STREQ(modifier["channel"]["label"].GetString(), "A\"B");
  EXPECT_STREQ(modifier["group"].GetString(), "/My \"Group\"");
  EXPECT_STREQ(document["scene"]["modifiers"][0]["url"].GetString(), "#A\"B");
  EXPECT_EQ(modifier["morph"]["deltas"]["count"].GetInt(), 1);
}

// A DSF file that cannot be written whole keeps the previous one: warning
// 1020 naming it with the write's reason, no success message, false.
TEST_F(DazExportTest, DsfThatCannotBeWrittenKeepsThePreviousFile) {
  AddUnion("Smile", {{1, 0.5f, 0, 0}});
  const std::string path = MorphFolder() + "/Smile.dsf";
  fs::create_directories(MorphFolder());
  const std::string previous = "the previous morph\n";
  // The temporary stream is closed at the end of this statement, so the old contents are on disk
  // before the export begins.
  std::ofstream(path, std::ios::binary) << previous;
  // 64 bytes are far too few even for the header, so the write fails partway. The result comes
  // back as bits: 1 for an export that answered true, 2 for the expected warning, 4 for any
  // message. Only 2 on its own is right.
  const int report = RunWithFileSizeLimit(64, [&] {
    const bool done = io_->ExportDsfMorphs();
    return (done ? 1 : 0) | (WarnedCannotCreateBecause(path, "a write failed: File too large") ? 2 : 0) |
           (log_.messages.empty() ? 0 : 4);
  });
  EXPECT_EQ(report, 2) << "false, warning 1020 naming the file and the reason, no message";
  EXPECT_EQ(ReadFile(path), previous);
  // The folder must hold nothing but the old file, so a partly written one may not remain beside
  // it.
  EXPECT_EQ(FilesBelow(MorphFolder()), (std::vector<std::string>{"Smile.dsf"}));
}

// ---- DUF ---------------------------------------------------------------------------------------

TEST_F(DazExportTest, DufPresetEntries) {
  material_->SetName("%s", "Skin");
  material_->Bump->Strength = 1.0f;
  // The scene stores transparency and the preset stores opacity, so 0.25 has to come out as 1 -
  // 0.25 = 0.75.
  material_->Transparency->Strength = 0.25f;
  material_->Glossy->Strength = 0.5f;
  QTV_MaterialMapSource* spec = AddMap("spec.png");
  // The colon in the folder name has to appear as %3A in the preset's path, as the list below
  // expects; the slashes stay.
  spec->SetMapFileName("/maps/a:b/spec.png");
  BindMap(spec, material_->Specular);
  const std::string path = content_ + "/Skin.DUF";
  ASSERT_TRUE(io_->ExportDufMaterialPreset(path.c_str())) << Warnings();
  EXPECT_EQ(log_.messages, (std::vector<std::string>{QTV_String::Format(Text(1959).c_str(), path.c_str()).c_str()}));
  // The preset comes with an image of the same base name next to it.
  EXPECT_TRUE(fs::exists(content_ + "/Skin.png"));
  // The conversion to opacity must not be left behind in the material after the export.
  EXPECT_FLOAT_EQ(material_->Transparency->Strength, 0.25f);
  const std::string text = ReadFile(path);
  const rapidjson::Document document = ParseJson(text);
  ASSERT_TRUE(document.IsObject());
  EXPECT_STREQ(document["asset_info"]["type"].GetString(), "preset_material");

  // url tail and keys of every entry, in order.
  std::vector<std::pair<std::string, std::string>> entries;
  const auto& animations = document["scene"]["animations"];
  ASSERT_TRUE(animations.IsArray());
  // Stops before the last element, which is an empty object without url or keys. Writing the bound
  // as i + 1 also avoids the wrap-around that Size() - 1 would give for an empty array, the size
  // being unsigned.
  for (rapidjson::SizeType i = 0; i + 1 < animations.Size(); ++i) {
    const std::string url = animations[i]["url"].GetString();
    // "keys" holds pairs of time and value; this takes the value of the first pair. A channel
    // without a map has null there and a strength has a number.
    const auto& key = animations[i]["keys"][0][1];
    entries.emplace_back(url.substr(url.find('#')), key.IsNull() ? "null" : key.IsString() ? key.GetString() : "number");
  }
  EXPECT_TRUE(animations[animations.Size() - 1].ObjectEmpty()) << "the empty last element";
  // The order is part of the check, and so are the gaps: diffuse, specular and ambient have an
  // image entry but no value entry.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"#materials/Skin:?diffuse/image_file", "null"},       {"#materials/Skin:?bump/value", "number"},
      {"#materials/Skin:?bump/image_file", "null"},          {"#materials/Skin:?displacement/value", "number"},
      {"#materials/Skin:?displacement/image_file", "null"},  {"#materials/Skin:?specular/image_file", "/maps/a%3Ab/spec.png"},
      {"#materials/Skin:?glossiness/value", "number"},       {"#materials/Skin:?glossiness/image_file", "null"},
      {"#materials/Skin:?ambient/image_file", "null"},       {"#materials/Skin:?transparency/value", "number"},
      {"#materials/Skin:?transparency/image_file", "null"},
  };
  EXPECT_EQ(entries, expected);
  // Strengths are written with four decimals, and the tabs belong to the text searched for.
  EXPECT_NE(text.find("bump/value\",\n\t\t\t\t\"keys\" : [ [ 0, 1.0000 ] ]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("transparency/value\",\n\t\t\t\t\"keys\" : [ [ 0, 0.7500 ] ]\n"), std::string::npos);
  EXPECT_NE(text.find("\"keys\" : [ [ 0, null ] ]\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t\t},\n\t\t\t{\n\t\t\t}\n\t\t]\n\t}\n}\n"), std::string::npos);

  // A transparency map makes the opacity full; the object keeps its 0.25.
  BindMap(spec, material_->Transparency);
  // The strength is still 0.25, yet the value becomes 1.0000 instead of 0.7500: with a map bound,
  // the map alone decides the opacity.
  ASSERT_TRUE(io_->ExportDufMaterialPreset(path.c_str())) << Warnings();
  EXPECT_NE(ReadFile(path).find("transparency/value\",\n\t\t\t\t\"keys\" : [ [ 0, 1.0000 ] ]\n"), std::string::npos);
  EXPECT_FLOAT_EQ(material_->Transparency->Strength, 0.25f);

  // Tagged-only: channels without a tagged map are left out, value entries too.
  io_->SetCustomPropertyBool("export/VK/exportTaggedMapsOnly", true);
  // The one tagged source is bound to both specular and transparency, so just these two channels
  // remain. That gives the specular image, the transparency value and image, and the empty end
  // element: 4.
  spec->SetCustomPropertyBool("utility/tagItem", true);
  ASSERT_TRUE(io_->ExportDufMaterialPreset(path.c_str()));
  io_->SetCustomPropertyBool("export/VK/exportTaggedMapsOnly", false);
  const rapidjson::Document tagged = ParseJson(ReadFile(path));
  EXPECT_EQ(tagged["scene"]["animations"].Size(), 4u) << "specular image, transparency value and image, the end";
}

// The content-folder export with the default settings: the maps below
// Runtime/Textures, each written once and then named after its copy, the
// preset below People naming them from "/Runtime" on; a library's own
// "runtime" folder is reused.
TEST_F(DazExportTest, DufContentFolderExport) {
  struct Case {
    const char* what;
    const char* existingRuntime;  // made before the run
    const char* contentSetting;   // below <t>/Content
    const char* runtime;
  };
  // A folder that exists keeps its spelling: "runtime" and "RUNTIME" are used as found, and
  // "Runtime" is made only when there is none. In the last row the setting itself ends in the
  // texture folder, and the export has to find the content folder above it instead of nesting a
  // second Runtime/Textures.
  const Case cases[] = {
      {"new content folder", nullptr, "", "Runtime"},
      {"a library's own runtime folder", "runtime", "", "runtime"},
      {"content given as its Runtime/Textures folder", "RUNTIME/Textures", "/RUNTIME/Textures/", "RUNTIME"},
  };
  QTV_MaterialMapSource* skin = AddMap("skin.png");
  BindMap(skin, material_->Color);
  // The same map for a second channel, through a binding of its own.
  material_->Bump->bindingID = static_cast<int32_t>(mesh_->CreateMapBinding(skin)->GetID());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row begins with an empty content folder, or the files of the row before would bring up
    // the question about overwriting.
    fs::remove_all(content_);
    fs::create_directories(content_);
    if (c.existingRuntime) fs::create_directories(content_ + "/" + c.existingRuntime);
    io_->SetCustomPropertyString("export/DufMat/contentPath", (content_ + c.contentSetting).c_str());
    log_ = LineReportLog();
    // The export points the source at the copy it wrote, so the name is set back to a place
    // outside the content folder for each row.
    skin->SetMapFileName((root_ + "/elsewhere/skin.png").c_str());
    BindMap(skin, material_->Color);
    // Records the message boxes, so that a question nobody expected shows up in the check below.
    QTV_OSScript script;
    ASSERT_TRUE(io_->ExportDufMaterials(0, "", 1)) << Warnings();
    EXPECT_TRUE(script.Boxes().empty()) << "a map written twice asked about its own copy";
    const std::string textures = std::string(c.runtime) + "/Textures/MyVendorName/MyProduct/";
    // The list is sorted, and "People" comes before every spelling of the runtime folder, as 'P'
    // sorts before both 'R' and 'r'.
    EXPECT_EQ(FilesBelow(content_), (std::vector<std::string>{"People/MyVendorName/MyProduct/MyDufFile.DUF",
                                                              "People/MyVendorName/MyProduct/MyDufFile.png",
                                                              textures + "skin.png"}));
    EXPECT_EQ(skin->GetMapFileName(), content_ + "/" + textures + "skin.png");
    const std::string preset = content_ + "/People/MyVendorName/MyProduct/MyDufFile.DUF";
    EXPECT_TRUE(Messaged(QTV_String::Format(Text(1959).c_str(), preset.c_str()).c_str())) << Messages();
    const std::string text = ReadFile(preset);
    // The preset names the map relative to the content folder with a slash in front, while the
    // scene's own source holds the full path.
    EXPECT_NE(text.find("diffuse/image_file\",\n\t\t\t\t\"keys\" : [ [ 0, \"/" + textures + "skin.png\" ] ]"),
              std::string::npos)
        << text;
  }
  // The last preset reads back with the same map paths.
  material_->Color->bindingID = 0;
  ASSERT_TRUE(io_->ImportDufMaterials((content_ + "/People/MyVendorName/MyProduct/MyDufFile.DUF").c_str()))
      << Warnings();
  // Expects "RUNTIME" because the last row of the table left the files that are read here.
  EXPECT_EQ(material_->Color->GetMapFileName(), content_ + "/RUNTIME/Textures/MyVendorName/MyProduct/skin.png");
}

TEST_F(DazExportTest, DufOverwriteIsAskedOncePerRun) {
  QTV_MaterialMapSource* skin = AddMap("skin.png");
  BindMap(skin, material_->Color);
  BindMap(AddMap("bump.png"), material_->Bump);
  // The first run finds an empty folder and asks nothing; it leaves the files that the two runs
  // below collide with.
  ASSERT_TRUE(io_->ExportDufMaterials(0, "", 1)) << Warnings();
  // With two maps and a preset already there, one box must cover them all. Yes replaces them and
  // answers true, and the files are then in place again for No, which answers false with warning
  // 1814.
  for (long answer : {QTV_Box::Yes, QTV_Box::No}) {
    SCOPED_TRACE(answer == QTV_Box::Yes ? "Yes" : "No");
    log_ = LineReportLog();
    QTV_OSScript script;
    script.QueueBoxAnswers({answer});
    EXPECT_EQ(io_->ExportDufMaterials(0, "", 1), answer == QTV_Box::Yes);
    EXPECT_EQ(script.Boxes().size(), 1u);
    EXPECT_TRUE(Boxed(script, 1791));
    EXPECT_EQ(WarnedWith(Text(1814)), answer == QTV_Box::No) << Warnings();
  }
}

// Settings and names that would write outside the content folder are refused
// before anything is written.
TEST_F(DazExportTest, DufSettingsThatLeaveTheContentFolderAreRefused) {
  BindMap(AddMap("skin.png"), material_->Color);
  struct Case {
    const char* key;
    const char* value;
    const char* warning;
  };
  const Case cases[] = {
      {"export/DufMat/dufSubPath", "/../../x", "export/DufMat/dufSubPath"},
      {"export/DufMat/textureSubPath", "/Runtime/../../../x", "export/DufMat/textureSubPath"},
      {"export/DufMat/textureSubPath", "C:/Textures", "export/DufMat/textureSubPath"},
      {"export/DufMat/dufFileName", "../MyDufFile", "export/DufMat/dufFileName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Takes back the bad value of the row before, so each row has a single wrong setting. This
    // also resets the content path, which is therefore set again right after.
    io_->SetDefaultExportProperties();
    io_->SetCustomPropertyString("export/DufMat/contentPath", content_.c_str());
    io_->SetCustomPropertyString(c.key, c.value);
    log_ = LineReportLog();
    EXPECT_FALSE(io_->ExportDufMaterials(0, "", 1));
    EXPECT_TRUE(WarnedWith(c.warning)) << Warnings();
    EXPECT_TRUE(log_.messages.empty()) << Messages();
    // The checks have to come before any output: not even a texture may have been copied when a
    // later setting turns out to be bad.
    EXPECT_TRUE(FilesBelow(content_).empty());
    EXPECT_FALSE(fs::exists(root_ + "/x"));
  }
}

// A content folder where nothing can be written: every file is named, no
// success message, no map pointed at a copy that does not exist, false.
TEST_F(DazExportTest, DufContentFolderThatCannotBeWritten) {
  QTV_MaterialMapSource* skin = AddMap("skin.png");
  // Gives the source a name that can be recognised later, to see whether a failed copy changed it.
  skin->SetMapFileName((root_ + "/elsewhere/skin.png").c_str());
  BindMap(skin, material_->Color);
  const std::string textures = content_ + "/Runtime/Textures/MyVendorName/MyProduct";
  const std::string presets = content_ + "/People/MyVendorName/MyProduct";
  // Both folders exist beforehand, so it is writing the files that fails and not creating the
  // folders.
  fs::create_directories(textures);
  fs::create_directories(presets);
  // Mode 0555 lets the folders be listed and entered, but no file can be created in them.
  for (const std::string& folder : {textures, presets}) chmod(folder.c_str(), 0555);
  // File modes do not stop root: the run's files may not grow either.
  const int report = RunWithFileSizeLimit(0, [&] {
    // The outcome is packed into bits: 1 for true, 2 and 4 for the warnings naming the texture and
    // the preset, 8 for any message, 16 for a changed map name. 2 + 4 = 6 is the one right result.
    // That the preset is named too shows that the export goes on after the failed texture.
    const bool done = io_->ExportDufMaterials(0, "", 1);
    // The reason is the folder's mode, or for root the limit.
    return (done ? 1 : 0) | (WarnedCannotCreateWithAReason(textures + "/skin.png") ? 2 : 0) |
           (WarnedCannotCreateWithAReason(presets + "/MyDufFile.DUF") ? 4 : 0) | (log_.messages.empty() ? 0 : 8) |
           (skin->GetMapFileName() == root_ + "/elsewhere/skin.png" ? 0 : 16);
  });
  // Writing is allowed again before the checks, so that the folders can be emptied and removed
  // afterwards whatever the result.
  for (const std::string& folder : {textures, presets}) chmod(folder.c_str(), 0755);
  EXPECT_EQ(report, 6) << "false, both files named, no message, the map's file name kept";
  EXPECT_TRUE(FilesBelow(content_).empty());

  // The preset alone, at a path that cannot be a file.
  log_ = LineReportLog();
  // A directory takes the preset's own name, so the path can never be opened as a file, whatever
  // the user's rights.
  fs::create_directories(content_ + "/Folder.DUF");
  EXPECT_FALSE(io_->ExportDufMaterialPreset((content_ + "/Folder.DUF").c_str()));
  EXPECT_TRUE(WarnedCannotCreateBecause(content_ + "/Folder.DUF", "it is not a file: Is a directory")) << Warnings();
  EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
