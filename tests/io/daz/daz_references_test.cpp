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

constexpr int kSide = 16;  // a grid of 16 x 16 vertices, 15 x 15 quads

std::string Join(const std::vector<std::string>& lines, const char* indent) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += indent + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  return text;
}

std::string UVSet(const std::string& id, float scale, int extra) {
  std::vector<std::string> uvs;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      uvs.push_back("[ " + std::to_string(scale * x / (kSide - 1)) + ", " + std::to_string(scale * y / (kSide - 1)) + " ]");
  for (int i = 0; i < extra; ++i) uvs.push_back("[ 0.99, 0.01 ]");
  std::string text = "\t\t{\n\t\t\t\"id\" : \"" + id + "\",\n\t\t\t\"uvs\" : {\n\t\t\t\t\"count\" : " +
                     std::to_string(uvs.size()) + ",\n\t\t\t\t\"values\" : [\n" + Join(uvs, "\t\t\t\t\t") +
                     "\t\t\t\t]\n\t\t\t},\n\t\t\t\"polygon_vertex_indices\" : [\n";
  // The extra UV on the first quad's first corner (vertex 0).
  if (extra) text += "\t\t\t\t[ 0, 0, " + std::to_string(kSide * kSide) + " ]\n";
  return text + "\t\t\t]\n\t\t}";
}

// A prop exported as one file: its grid geometry, two UV sets (the scene's
// material picks the second), a morph that lifts the middle row, and its
// material's colour in the file's material library.
std::string SelfContainedScene() {
  std::vector<std::string> vertices, polygons, deltas;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) vertices.push_back("[ " + std::to_string(x) + ", " + std::to_string(y) + ", 0 ]");
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) {
      const int v = y * kSide + x;
      polygons.push_back("[ 0, 0, " + std::to_string(v) + ", " + std::to_string(v + 1) + ", " +
                         std::to_string(v + kSide + 1) + ", " + std::to_string(v + kSide) + " ]");
    }
  for (int x = 0; x < kSide; ++x) deltas.push_back("[ " + std::to_string(8 * kSide + x) + ", 0, 0, 0.5 ]");
  std::string text = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"asset_info\" : {\n\t\t\"id\" : \"/Props/grid.duf\",\n"
                     "\t\t\"type\" : \"prop\"\n\t},\n\t\"geometry_library\" : [\n\t\t{\n\t\t\t\"id\" : \"grid\",\n"
                     "\t\t\t\"name\" : \"grid\",\n\t\t\t\"vertices\" : {\n\t\t\t\t\"count\" : " +
                     std::to_string(vertices.size()) + ",\n\t\t\t\t\"values\" : [\n" + Join(vertices, "\t\t\t\t\t") +
                     "\t\t\t\t]\n\t\t\t},\n\t\t\t\"polygon_groups\" : {\n\t\t\t\t\"count\" : 1,\n\t\t\t\t\"values\" : [\n\t\t\t\t\t\"Plate\"\n\t\t\t\t]\n"
                     "\t\t\t},\n\t\t\t\"polygon_material_groups\" : {\n\t\t\t\t\"count\" : 1,\n\t\t\t\t\"values\" : [\n\t\t\t\t\t\"Metal\"\n\t\t\t\t]\n"
                     "\t\t\t},\n\t\t\t\"polylist\" : {\n\t\t\t\t\"count\" : " +
                     std::to_string(polygons.size()) + ",\n\t\t\t\t\"values\" : [\n" + Join(polygons, "\t\t\t\t\t") +
                     "\t\t\t\t]\n\t\t\t},\n\t\t\t\"default_uv_set\" : \"#uv_plain\"\n\t\t}\n\t],\n";
  text += "\t\"uv_set_library\" : [\n" + UVSet("uv_plain", 1.0f, 0) + ",\n" + UVSet("uv_half", 0.5f, 1) + "\n\t],\n";
  text += "\t\"modifier_library\" : [\n\t\t{\n\t\t\t\"id\" : \"lift\",\n\t\t\t\"name\" : \"Lift\",\n\t\t\t\"morph\" : {\n"
          "\t\t\t\t\"vertex_count\" : " + std::to_string(vertices.size()) +
          ",\n\t\t\t\t\"deltas\" : {\n\t\t\t\t\t\"count\" : " + std::to_string(deltas.size()) +
          ",\n\t\t\t\t\t\"values\" : [\n" + Join(deltas, "\t\t\t\t\t\t") + "\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t],\n";
  text += "\t\"material_library\" : [\n\t\t{\n\t\t\t\"id\" : \"Metal-1\",\n\t\t\t\"diffuse\" : {\n\t\t\t\t\"channel\" : {\n"
          "\t\t\t\t\t\"id\" : \"diffuse\",\n\t\t\t\t\t\"type\" : \"color\",\n\t\t\t\t\t\"current_value\" : [ 0.1, 0.2, 0.3 ]\n"
          "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t],\n";
  text += "\t\"scene\" : {\n\t\t\"nodes\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"grid-1\",\n\t\t\t\t\"url\" : \"#grid\",\n"
          "\t\t\t\t\"label\" : \"Grid\",\n\t\t\t\t\"geometries\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"grid-1\",\n"
          "\t\t\t\t\t\t\"url\" : \"#grid\"\n\t\t\t\t\t}\n\t\t\t\t],\n\t\t\t\t\"translation\" : [\n\t\t\t\t\t{\n"
          "\t\t\t\t\t\t\"id\" : \"y\",\n\t\t\t\t\t\t\"current_value\" : 2\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}\n\t\t],\n"
          "\t\t\"materials\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"Metal-1\",\n\t\t\t\t\"url\" : \"#Metal\",\n"
          "\t\t\t\t\"geometry\" : \"#grid-1\",\n\t\t\t\t\"uv_set\" : \"#uv_half\"\n\t\t\t}\n\t\t],\n"
          "\t\t\"modifiers\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"lift-1\",\n\t\t\t\t\"url\" : \"#lift\",\n"
          "\t\t\t\t\"channel\" : {\n\t\t\t\t\t\"id\" : \"value\",\n\t\t\t\t\t\"current_value\" : 0.75\n\t\t\t\t}\n"
          "\t\t\t}\n\t\t]\n\t}\n}\n";
  return text;
}

TEST_F(DazReferencesTest, ASelfContainedSceneImportsItsOwnGeometryUVSetsMorphAndMaterial) {
  const std::string text = SelfContainedScene();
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
