// The files a DUF scene or preset names, found only inside the content
// library: geometry, UV set and morph URLs and image files that climb, name
// an absolute or drive path, hide ".." behind percent escapes or go out
// through a link are not read, and each is a warning naming the file looked
// for and the file that asked. A URL without a file part ("#id") is the scene
// itself: self-contained scenes with their own geometry, UV sets, morph and
// materials import, plain or compressed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "daz/QTV_DazImport.h"
#include "io/daz/daz_scene.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "qtv_test_deflate.h"
#include "qtv_test_data.h"

namespace {

std::string SceneWith(const std::string& geometryUrl, const std::string& uvSet = "", const std::string& morphUrl = "",
                      const std::string& image = "") {
  std::string text = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"nodes\" : [\n\t\t\t{\n"
                     "\t\t\t\t\"id\" : \"Figure-1\",\n\t\t\t\t\"url\" : \"#Figure\",\n\t\t\t\t\"label\" : \"Quad\",\n"
                     "\t\t\t\t\"geometries\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"geo\",\n\t\t\t\t\t\t\"url\" : \"" +
                     geometryUrl + "\"\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}\n\t\t]";
  if (!uvSet.empty() || !image.empty()) {
    text += ",\n\t\t\"materials\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"m\",\n\t\t\t\t\"url\" : \"#m\",\n"
            "\t\t\t\t\"geometry\" : \"#geo\",\n";
    if (!uvSet.empty()) text += "\t\t\t\t\"uv_set\" : \"" + uvSet + "\",\n";
    text += "\t\t\t\t\"diffuse\" : {\n\t\t\t\t\t\"channel\" : {\n\t\t\t\t\t\t\"id\" : \"diffuse\",\n";
    if (!image.empty()) text += "\t\t\t\t\t\t\"image_file\" : \"" + image + "\",\n";
    text += "\t\t\t\t\t\t\"type\" : \"color\",\n\t\t\t\t\t\t\"current_value\" : [ 0.5, 0.5, 0.5 ]\n"
            "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t]";
  }
  if (!morphUrl.empty())
    text += ",\n\t\t\"modifiers\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"smile\",\n\t\t\t\t\"url\" : \"" + morphUrl +
            "\"\n\t\t\t}\n\t\t]";
  return text + "\n\t}\n}\n";
}

class DazReferencesTest : public DazScene {
 protected:
  DazReferencesTest() : DazScene("daz_references") {}
  void SetUp() override {
    DazScene::SetUp();
    if (HasFatalFailure()) return;
    io_->ImportMorphs = true;
    io_->ImportMaps = false;
    WriteLibraryFile("data/quad/quad.dsf", QuadDsf());
    // The same files outside the library, and links to them from inside it.
    outside_ = root_ + "/outside";
    std::filesystem::create_directories(outside_);
    std::ofstream(outside_ + "/far.dsf", std::ios::binary) << QuadDsf();
    std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), outside_ + "/far.png");
    std::filesystem::create_directories(library_ + "/Runtime/Textures");
    EXPECT_EQ(symlink((outside_ + "/far.dsf").c_str(), (library_ + "/data/quad/link.dsf").c_str()), 0);
    EXPECT_EQ(symlink((outside_ + "/far.png").c_str(), (library_ + "/Runtime/Textures/link.png").c_str()), 0);
  }
  // Every form of a reference to the outside file `name` (a DSF or a picture).
  std::vector<std::string> Escapes(const std::string& name, const std::string& link) const {
    // Named so that no file of the library answers to the name alone.
    return {
        "C:/../../outside/" + name,
        "/C:/../../outside/" + name,
        ":Runtime:..:..:outside:" + name,
        "/../../outside/" + name,
        "../../outside/" + name,
        "/%2e%2e/%2E%2e/outside/" + name,
        outside_ + "/" + name,
        "file:" + outside_ + "/" + name,
        link,
    };
  }
  bool ImportScene(const std::string& duf) {
    log_.warnings.clear();
    scene_ = WriteLibraryFile("People/scene.duf", duf);
    return QTV_ImportDazContent(*io_, 8, scene_);
  }
  std::vector<QTV_Object*> Objects() {
    std::vector<QTV_Object*> out;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) out.push_back(queue);
    return out;
  }
  size_t Unions() {
    QTV_List<QTV_MorphUnion*> unions;
    QTV_CollectMorphUnions(QTV_GetMorphManager()->GetUnionTree(), false, unions);
    return unions.size();
  }
  // A warning that names the file looked for (by the reference's file name) and the file that asked.
  void ExpectLocateWarning(const std::string& reference, const std::string& asking) {
    const std::string name = reference.substr(reference.find_last_of("/:") + 1);
    bool named = false;
    for (const std::string& w : log_.warnings)
      named = named || (w.find("Cannot locate the") != std::string::npos && w.find(name) != std::string::npos &&
                        w.find("named in " + asking) != std::string::npos);
    EXPECT_TRUE(named) << Warnings();
  }

  std::string outside_, scene_;
};

TEST_F(DazReferencesTest, GeometryUrlsThatLeaveTheLibraryMakeNoObject) {
  for (const std::string& url : Escapes("far.dsf", "/data/quad/link.dsf")) {
    SCOPED_TRACE(url);
    objects_->RemoveAllObjects();
    EXPECT_FALSE(ImportScene(SceneWith(url + "#geo")));
    EXPECT_TRUE(Objects().empty());
    ExpectLocateWarning(url, scene_);
  }
  // Inside the library, escaped and in another case, it still resolves.
  for (const std::string url : {"/data/quad/quad.dsf#geo", "/DATA/Quad/qu%61d.dsf#geo"}) {
    SCOPED_TRACE(url);
    objects_->RemoveAllObjects();
    EXPECT_TRUE(ImportScene(SceneWith(url))) << Warnings();
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Objects()[0]->GetMesh()->GetVertexCount(), 4);
  }
}

TEST_F(DazReferencesTest, UVSetAndMorphUrlsThatLeaveTheLibraryAreNotRead) {
  for (const std::string& url : Escapes("far.dsf", "/data/quad/link.dsf")) {
    SCOPED_TRACE(url);
    objects_->RemoveAllObjects();
    // A UV set is part of the object: the scene fails whole.
    EXPECT_FALSE(ImportScene(SceneWith("/data/quad/quad.dsf#geo", url + "#uvs")));
    EXPECT_TRUE(Objects().empty());
    ExpectLocateWarning(url, library_ + "/data/quad/quad.dsf");
    // A morph is not: the object comes without it.
    const size_t unions = Unions();
    EXPECT_TRUE(ImportScene(SceneWith("/data/quad/quad.dsf#geo", "", url + "#smile"))) << Warnings();
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Unions(), unions);
    ExpectLocateWarning(url, scene_);
  }
  const size_t unions = Unions();
  objects_->RemoveAllObjects();
  EXPECT_TRUE(ImportScene(SceneWith("/data/quad/quad.dsf#geo", "/data/quad/quad.dsf#uvs", "/data/quad/quad.dsf#smile")))
      << Warnings();
  EXPECT_EQ(Unions(), unions + 1);
}

TEST_F(DazReferencesTest, SceneAndPresetImagesThatLeaveTheLibraryMakeNoMap) {
  io_->ImportMaps = true;  // the scene's image files are read
  std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), library_ + "/Runtime/Textures/skin.png");
  const std::string preset = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"animations\" : [\n"
                             "\t\t\t{\n\t\t\t\t\"url\" : \"name://@selection#materials/m:?diffuse/image_file\",\n"
                             "\t\t\t\t\"keys\" : [ [ 0, \"@IMAGE@\" ] ]\n\t\t\t}\n\t\t]\n\t}\n}\n";
  std::vector<std::string> images = Escapes("far.png", "/Runtime/Textures/link.png");
  images.push_back("/Runtime/Textures/skin.png");  // the one inside
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    const bool inside = image == images.back();
    objects_->RemoveAllObjects();
    ASSERT_TRUE(ImportScene(SceneWith("/data/quad/quad.dsf#geo", "", "", image))) << Warnings();
    ASSERT_EQ(Objects().size(), 1u);
    QTV_Material* material = Objects()[0]->GetMesh()->GetMaterialContainer().GetMaterialAt(0);
    material->CacheChannels();
    const std::string map = material->Color->GetImportMapFileName();
    if (inside) {
      EXPECT_EQ(map, library_ + "/Runtime/Textures/skin.png");
    } else {
      EXPECT_EQ(map, "");
      ExpectLocateWarning(image, scene_);
    }
    // The same picture named by a material preset applied to the object.
    objects_->SetCurrentObject(Objects()[0]);
    log_.warnings.clear();
    const std::string presetPath = WriteLibraryFile("People/preset.duf", Replaced(preset, {{"@IMAGE@", image}}));
    EXPECT_EQ(io_->ImportDufMaterials(presetPath.c_str()), inside) << Warnings();
    EXPECT_EQ(material->Color->bindingID != 0, inside);
    if (!inside) ExpectLocateWarning(image, presetPath);
  }
}

// ---------------------------------------------------------------------------
// Self-contained scenes

constexpr int kSide = kGridSide;

TEST_F(DazReferencesTest, ASelfContainedSceneImportsItsOwnGeometryUVSetsMorphAndMaterial) {
  const std::string text = SelfContainedGridScene();
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    const size_t unions = Unions();
    const std::string path = WriteLibraryFile(compressed ? "Props/grid_gz.duf" : "Props/grid.duf",
                                              compressed ? QTV_TestDeflate(text, 31) : text);
    ASSERT_TRUE(QTV_ImportDazContent(*io_, 8, path)) << Warnings();
    ASSERT_EQ(Objects().size(), 1u) << Warnings();
    QTV_Object* object = Objects()[0];
    EXPECT_STREQ(object->GetName().c_str(), "Grid");
    QTV_Mesh* mesh = object->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), kSide * kSide);
    EXPECT_EQ(mesh->GetPolygonCount(), (kSide - 1) * (kSide - 1));
    EXPECT_EQ(mesh->GetTransformContainer().translation[1], 2.0f);
    // The material's UV set, the second of the file's two, with its override.
    EXPECT_EQ(mesh->GetTextureVertexCount(), kSide * kSide + 1);
    EXPECT_EQ(object->GetCustomPropertyString("fixedAsset/uvset/path"), "#uv_half");
    EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(0, 0), kSide * kSide);
    const int32_t last = mesh->GetPolygonCount() - 1;
    const int32_t corner = mesh->GetPolygonCornerTextureVertex(last, 2);
    EXPECT_EQ(corner, kSide * kSide - 1);
    const float* uv = mesh->GetTextureVertices().GetData();
    EXPECT_FLOAT_EQ(uv[2 * corner], 0.5f);
    EXPECT_FLOAT_EQ(uv[2 * corner + 1], 0.5f);
    // The colour of the file's material library.
    QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(0);
    ASSERT_NE(material, nullptr);
    material->CacheChannels();
    EXPECT_FLOAT_EQ(material->Color->color[2], 0.3f);
    // The morph of the file's modifier library at the scene's strength.
    ASSERT_EQ(Unions(), unions + 1);
    // (named "Lift", or made unique beside the union of the run before)
    QTV_Morph* lift = nullptr;
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* morph = queue;
      if (std::string(morph->GetName().c_str()).rfind("Lift", 0) == 0) lift = morph;
    }
    ASSERT_NE(lift, nullptr);
    EXPECT_FLOAT_EQ(lift->Strength, 0.75f);
    EXPECT_FLOAT_EQ(lift->GetVertex(8 * kSide + 3)[2], 0.5f);
    EXPECT_FLOAT_EQ(lift->GetVertex(3)[2], 0.0f);
    EXPECT_EQ(Warnings().find("Cannot locate"), std::string::npos) << Warnings();
  }
}

}  // namespace
