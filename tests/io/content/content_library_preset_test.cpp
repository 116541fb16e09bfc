// A DUF material preset applied to the current object finds its pictures
// only inside a content library the user has: a preset downloaded into a
// home folder that also holds "data" and "Pictures" folders of the user's own
// binds none of their pictures and answers failure, naming the picture and
// the preset; the same preset inside a library, or with the home folder
// listed by the user, binds its picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/QTV_SearchPaths.h"
#include "io/daz/daz_scene.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "qtv_test_data.h"

namespace fs = std::filesystem;

namespace {

// A preset whose one key names `image` as the diffuse picture of material "m".
std::string ImagePreset(const std::string& image) {
  return "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"animations\" : [\n"
         "\t\t\t{\n\t\t\t\t\"url\" : \"name://@selection#materials/m:?diffuse/image_file\",\n"
         "\t\t\t\t\"keys\" : [ [ 0, \"" +
         image + "\" ] ]\n\t\t\t}\n\t\t]\n\t}\n}\n";
}

class ContentLibraryPresetTest : public DazScene {
 protected:
  ContentLibraryPresetTest() : DazScene("content_library_preset") {}
  // A copy of a real picture at `relative` below the test's folder; its path.
  std::string Picture(const std::string& relative) const {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), path);
    return path;
  }
  // The preset written at `relative` below the test's folder; its path.
  std::string WritePreset(const std::string& relative, const std::string& image) const {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << ImagePreset(image);
    return path;
  }
};

TEST_F(ContentLibraryPresetTest, APresetFindsItsPictureOnlyInsideALibraryTheUserHas) {
  QTV_Mesh* mesh = AddQuadObject(QuadDsf());
  ASSERT_NE(mesh, nullptr);
  QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(0);
  ASSERT_NE(material, nullptr);
  material->CacheChannels();
  // The home folder: pictures of the user's own in "data" and "Pictures".
  const std::string homeData = Picture("home/data/x.png");
  Picture("home/Pictures/private.png");
  // A library the user has not listed: its pictures in "data".
  const std::string libraryData = Picture("lib/data/x.png");

  const struct {
    const char* preset;  // below the test's folder
    const char* image;
    bool listsHome;        // the user listed the home folder as a search path
    std::string expected;  // the picture bound; empty: none, and failure
  } cases[] = {
      {"home/Downloads/preset.duf", "/data/x.png", false, ""},
      {"home/Downloads/preset.duf", "/Pictures/private.png", false, ""},
      {"home/Downloads/preset.duf", "C:\\Users\\me\\Pictures\\private.png", false, ""},
      {"home/Downloads/People/preset.duf", "/data/x.png", false, ""},
      {"lib/People/Genesis/preset.duf", "/data/x.png", false, libraryData},
      {"lib/data/Vendor/Materials/preset.duf", "/data/x.png", false, libraryData},
      {"lib/People/Genesis/preset.duf", "/Pictures/private.png", false, ""},
      {"home/Downloads/preset.duf", "/data/x.png", true, homeData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + c.image + (c.listsHome ? " (home listed)" : ""));
    engine_->savedSearchPaths->DeleteAll();
    if (c.listsHome) engine_->savedSearchPaths->AddSearchPath((root_ + "/home/").c_str());
    material->Color->bindingID = 0;
    log_.warnings.clear();
    const std::string preset = WritePreset(c.preset, c.image);
    const bool found = !c.expected.empty();
    EXPECT_EQ(io_->ImportDufMaterials(preset.c_str()), found) << Warnings();
    EXPECT_EQ(material->Color->bindingID != 0, found);
    if (found) {
      EXPECT_EQ(material->Color->GetMapFileName(), c.expected);
    } else {
      ASSERT_EQ(log_.warnings.size(), 1u) << Warnings();
      const std::string name = std::string(c.image).substr(std::string(c.image).find_last_of("/\\") + 1);
      EXPECT_NE(log_.warnings[0].find("Cannot locate the image file"), std::string::npos) << Warnings();
      EXPECT_NE(log_.warnings[0].find(name), std::string::npos) << Warnings();
      EXPECT_NE(log_.warnings[0].find("named in " + preset), std::string::npos) << Warnings();
    }
  }
}

}  // namespace
