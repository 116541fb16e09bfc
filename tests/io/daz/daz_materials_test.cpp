// DAZ materials: material-library entries by instance, and DUF material
// presets applied to the current object (values, colours, image files, the
// closing transparency pass on every exit, one warning per failure); the
// preset entries the writers make read back by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazWriters.h"
#include "io/daz/daz_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "qtv_test_data.h"

namespace {

// This text stands in for the @GROUPS@ marker of the quad's DSF. Its trailing comma has to stay,
// because another member follows it there. The single group makes "Skin" the name that the preset
// URLs below must use.
const char* kSkinGroups = R"(			"polygon_material_groups" : {
				"count" : 1,
				"values" : [
					"Skin"
				]
			},)";

std::string Preset(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"animations\" : [\n";
  for (const auto& [url, value] : keys)
    text += "\t\t\t{\n\t\t\t\t\"url\" : \"name://@selection#materials/" + url + "\",\n\t\t\t\t\"keys\" : " + value +
            "\n\t\t\t},\n";
  // Every entry above ends in a comma, so an empty object closes the list and keeps the JSON
  // valid, even when no keys are given.
  return text + "\t\t\t{\n\t\t\t}\n\t\t]\n\t}\n}\n";
}

class DazMaterialsTest : public DazScene {
 protected:
  DazMaterialsTest() : DazScene("daz_materials") {}
  void SetUp() override {
    DazScene::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so this stops the quad from
    // being built on a half-made scene.
    if (HasFatalFailure()) return;
    mesh_ = AddQuadObject(QuadDsf({{"@GROUPS@", kSkinGroups}}));
    ASSERT_NE(mesh_, nullptr);
    skin_ = mesh_->GetMaterialContainer().GetMaterialAt(0);
    ASSERT_NE(skin_, nullptr);
    // The tests reach channels through members such as skin_->Color and skin_->Transparency, so
    // this has to run before the first such use, which is the next line.
    skin_->CacheChannels();
    // A known start of 1 lets a test tell an applied preset (0.3 gives 0.7) from one that left the
    // channel alone.
    skin_->Transparency->Strength = 1.0f;
  }
  // The warnings are cleared first, so a test sees only those of this run. The result is the
  // importer's own and can be true although a key was refused with a warning.
  bool Apply(const std::string& preset) {
    log_.warnings.clear();
    return io_->ImportDufMaterials(WriteLibraryFile("People/preset.duf", preset).c_str());
  }

  QTV_Mesh* mesh_ = nullptr;
  QTV_Material* skin_ = nullptr;
};

TEST_F(DazMaterialsTest, PresetKeysSetTheirChannels) {
  ASSERT_TRUE(Apply(Preset({
      {"Skin:?transparency/value", "[ [ 0, 0.3 ] ]"},
      {"Skin:?diffuse/value", "[ [ 0, [ 0.5, 0.4, 0.3 ] ] ]"},
      {"Skin:?glossiness/value", "[ [ 0, 0.25 ] ]"},
      {"Skin:?bump/value", "[ [ 0, 0.9 ] ]"},
  })));
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  // DAZ transparency runs the other way from Strength, so 0.3 arrives as 1 - 0.3 = 0.7. The
  // colour, glossiness and bump values arrive unchanged.
  EXPECT_FLOAT_EQ(skin_->Transparency->Strength, 0.7f);
  // The flag must not outlive the import, or the channel would still be marked for an adjustment
  // that has already been made.
  EXPECT_FALSE(skin_->Transparency->GetCustomPropertyBool("import/PostAdjustTransparencyForDAZImport"));
  EXPECT_FLOAT_EQ(skin_->Color->color[0], 0.5f);
  EXPECT_FLOAT_EQ(skin_->Color->color[1], 0.4f);
  EXPECT_FLOAT_EQ(skin_->Color->color[2], 0.3f);
  EXPECT_FLOAT_EQ(skin_->Glossy->Strength, 0.25f);
  EXPECT_FLOAT_EQ(skin_->Bump->Strength, 0.9f);
}

// A preset as the program's own export writes it ("bump" and "specular"
// beside the other names) reads back with every map and value.
TEST_F(DazMaterialsTest, APresetThisProgramWroteReadsBackWithEveryMap) {
  // The pointer to member lets one table drive both the setup before the export and the checks
  // after the import.
  struct Row {
    QTV_SafePtr<QTV_MaterialChannel> QTV_Material::*channel;
    const char* file;
  };
  const Row rows[] = {
      {&QTV_Material::Color, "color.png"},    {&QTV_Material::Bump, "bump.png"},
      {&QTV_Material::Displacement, "displacement.png"}, {&QTV_Material::Specular, "specular.png"},
      {&QTV_Material::Glossy, "glossy.png"},  {&QTV_Material::Ambient, "ambient.png"},
      {&QTV_Material::Transparency, "transparency.png"},
  };
  const std::string textures = library_ + "/Runtime/Textures/";
  std::filesystem::create_directories(textures);
  // The export flag is set on the material here and on each channel in the loop, all before the
  // preset is written.
  skin_->SetCustomPropertyBool("export/DufMat/doExport", true);
  for (const Row& row : rows) {
    // One picture is copied under a different name for each channel, so a map that lands on the
    // wrong channel shows up by its file name.
    std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), textures + row.file);
    QTV_MaterialChannel* channel = (skin_->*row.channel).Raw();
    channel->SetCustomPropertyBool("export/DufMat/doExport", true);
    QTV_MaterialMapSource* source = io_->ImportImageMap((textures + row.file).c_str());
    ASSERT_NE(source, nullptr) << row.file;
    // The channel stores the ID of a binding made on the mesh, not the map source itself; 0 stands
    // for no map.
    channel->bindingID = static_cast<int32_t>(mesh_->CreateMapBinding(source)->GetID());
  }
  // The two strengths differ, so swapped channels would be noticed, and both are exact in binary
  // (5/8 and 3/8), so the text form loses nothing.
  skin_->Bump->Strength = 0.625f;
  skin_->Glossy->Strength = 0.375f;
  const std::string preset = library_ + "/People/written.duf";
  std::filesystem::create_directories(library_ + "/People");
  ASSERT_TRUE(io_->ExportDufMaterialPreset(preset.c_str())) << Warnings();

  // Bindings and strengths are wiped after the export, so whatever the checks find must have come
  // from the preset.
  for (const Row& row : rows) (skin_->*row.channel)->bindingID = 0;
  skin_->Bump->Strength = 0.0f;
  skin_->Glossy->Strength = 0.0f;
  log_.warnings.clear();
  ASSERT_TRUE(io_->ImportDufMaterials(preset.c_str())) << Warnings();
  // (The maps come in as new maps of the project beside the first ones.)
  for (const std::string& warning : log_.warnings) EXPECT_NE(warning.find("was renamed"), std::string::npos) << warning;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const QTV_MaterialMapSource* source = QTV_MaterialMapBinding::ResolveMapSource((skin_->*row.channel).Raw());
    ASSERT_NE(source, nullptr);
    // Only the last path component is compared, which leaves the form of the folder part open.
    EXPECT_EQ(std::filesystem::path(source->GetMapFileName()).filename(), row.file);
  }
  EXPECT_FLOAT_EQ(skin_->Bump->Strength, 0.625f);
  EXPECT_FLOAT_EQ(skin_->Glossy->Strength, 0.375f);
}

TEST_F(DazMaterialsTest, BadKeysWarnAndLeaveTheirChannels) {
  struct Case {
    const char* url;
    const char* keys;
    const char* warning;
  };
  // The cases are a name that differs only in case, a number where a path is needed, a single
  // number where a colour is needed, and a key with a time but no value.
  const Case cases[] = {
      {"skin:?diffuse/value", "[ [ 0, [ 0.5, 0.4, 0.3 ] ] ]", "Cannot find a match for the material \"skin\""},
      {"Skin:?diffuse/image_file", "[ [ 0, 5 ] ]", "Bad formatting detected for Skin, diffuse/image_file (c)"},
      {"Skin:?diffuse/value", "[ [ 0, 0.5 ] ]", "Bad formatting detected for Skin, diffuse/value (a)"},
      {"Skin:?transparency/value", "[ [ 0 ] ]", "Bad formatting detected for Skin, transparency/value (b-2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A key that cannot be used costs a warning, but the import as a whole still succeeds, unlike
    // an image that cannot be found.
    EXPECT_TRUE(Apply(Preset({{c.url, c.keys}})));
    ASSERT_EQ(log_.warnings.size(), 1u) << Warnings();
    EXPECT_EQ(log_.warnings[0], c.warning);
    EXPECT_FLOAT_EQ(skin_->Color->color[0], 1.0f);
    // The closing pass must leave a channel alone when no value was read for it; inverting it
    // anyway would give 1 - 1 = 0.
    EXPECT_FLOAT_EQ(skin_->Transparency->Strength, 1.0f);
  }
}

TEST_F(DazMaterialsTest, PresetImagesLoadWithImportTexturesOff) {
  // This switch covers the textures of scene imports; a preset's images must load regardless of
  // it.
  io_->ImportMaps = false;
  std::filesystem::create_directories(library_ + "/Runtime/Textures");
  std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), library_ + "/Runtime/Textures/spot.png");
  ASSERT_TRUE(Apply(Preset({{"Skin:?diffuse/image_file", "[ [ 0, \"/Runtime/Textures/spot.png\" ] ]"}}))) << Warnings();
  ASSERT_NE(skin_->Color->bindingID, 0);
  EXPECT_NE(QTV_MaterialMapBinding::ResolveMapSource(skin_->Color), nullptr);
}

TEST_F(DazMaterialsTest, AnImageThatCannotBeFoundStillEndsWithTheClosingPass) {
  // The transparency key comes first, so its value is already stored when the image fails. Reading
  // 0.7 afterwards shows that the inversion also happens on the failing exit.
  EXPECT_FALSE(Apply(Preset({
      {"Skin:?transparency/value", "[ [ 0, 0.3 ] ]"},
      {"Skin:?diffuse/image_file", "[ [ 0, \"/Runtime/Textures/missing.png\" ] ]"},
  })));
  EXPECT_FLOAT_EQ(skin_->Transparency->Strength, 0.7f);
  EXPECT_FALSE(skin_->Transparency->GetCustomPropertyBool("import/PostAdjustTransparencyForDAZImport"));
  ASSERT_EQ(log_.warnings.size(), 1u) << Warnings();
  EXPECT_NE(log_.warnings[0].find("Cannot locate the image file /Runtime/Textures/missing.png"), std::string::npos);
}

TEST_F(DazMaterialsTest, LibraryEntriesApplyToTheirInstanceOnly) {
  const std::string duf = R"({
	"material_library" : [
		{
			"id" : "#Skin-2",
			"diffuse" : {
				"channel" : {
					"id" : "diffuse",
					"type" : "color",
					"current_value" : [ 0.2, 0.3, 0.4 ]
				}
			}
		}
	],
	"scene" : {
	}
}
)";
  const std::string path = WriteLibraryFile("People/library.duf", duf);
  // The library entry is "#Skin-2", so instance 0 must leave red at 1.0 and instance 2 must set it
  // to 0.2.
  for (int instance : {0, 2}) {
    skin_->Color->color[0] = 1.0f;
    DufFileImporter importer;
    const QTV_CR2TreeNode* root = importer.ImportTree(path.c_str());
    ASSERT_NE(root, nullptr);
    // The importer is driven directly here, so the library node and the instance number have to be
    // set by hand before ImportMaterialLibrary.
    importer.materialLibraryNode = QTV_CR2TreeNode::FindChild(root, "material_library", nullptr, 0);
    importer.geometryInstanceNumber = instance;
    importer.ImportMaterialLibrary(mesh_);
    EXPECT_FLOAT_EQ(skin_->Color->color[0], instance == 2 ? 0.2f : 1.0f) << instance;
  }
}

TEST_F(DazMaterialsTest, WrittenEntriesReadBackByTheirEscapedName) {
  // The quote in the name would end the JSON string early unless the writer escapes it, and the
  // import must undo the escape to find the material.
  skin_->SetName("%s", "A\"B");
  skin_->Transparency->Strength = 0.4f;
  const std::string path = library_ + "/People/written.duf";
  std::filesystem::create_directories(library_ + "/People");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("{\n\t\"scene\" : {\n\t\t\"animations\" : [\n", file);
  WriteDufValueEntry(file, skin_, skin_->Transparency, "transparency");
  // This is the same tail that Preset writes, with the empty object as last entry.
  std::fputs("\t\t\t{\n\t\t\t}\n\t\t]\n\t}\n}\n", file);
  std::fclose(file);
  // The strength moves away from 0.4 so that a match is visible: an entry whose name is not found
  // would leave 1.
  skin_->Transparency->Strength = 1.0f;
  log_.warnings.clear();
  ASSERT_TRUE(io_->ImportDufMaterials(path.c_str()));
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  // The entry carries 0.4, and the import inverts it to 1 - 0.4 = 0.6.
  EXPECT_FLOAT_EQ(skin_->Transparency->Strength, 0.6f);
}

}  // namespace
