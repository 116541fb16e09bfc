/*
 * Checks how material libraries are read alongside an OBJ file and written back from a mesh. Most
 * tests write a small library and a one-triangle OBJ into a scratch folder, load the OBJ and
 * inspect the channels of the materials that its usemtl lines created. The library only fills in
 * materials that the mesh already has. The writing tests go through SaveObj and compare the whole
 * text, and two of them load the result again to show that both directions agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "formats/QTV_MtlReader.h"
#include "formats/QTV_ObjReader.h"
#include "model/mesh/mesh_fixture.h"
#include "model/formats/obj_files.h"

namespace {

// Three vertices, just enough for the line "f 1 2 3" that each OBJ text adds.
const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

class Mtl : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder();
    ASSERT_FALSE(folder_.empty());
    // The import-maps switch is a global setting, so it is put back both here and in TearDown. A
    // test that turns it off cannot affect the next one.
    SetMtlImportMaps(true);
  }
  void TearDown() override {
    SetMtlImportMaps(true);
    for (QTV_Mesh* mesh : meshes_) delete mesh;
  }

  // Writes the OBJ (and, when given, the MTL file beside it) and reads the OBJ.
  QTV_Mesh* Read(const std::string& obj, const std::string& mtlName = "", const std::string& mtl = "") {
    // Without a library name only the OBJ is written, which lets a test load a library that
    // SaveObj has already put in the folder.
    if (!mtlName.empty()) {
      EXPECT_TRUE(WriteTextFile(folder_ + mtlName, mtl));
    }
    // The fixed name matters: a mesh whose OBJ has no usemtl line gets a material named after the
    // file, "model".
    EXPECT_TRUE(WriteTextFile(folder_ + "model.obj", obj));
    // The mesh is stored before loading, so TearDown deletes it even when the load fails.
    meshes_.push_back(new QTV_Mesh());
    ClearObjLoadWarnings();
    EXPECT_TRUE(LoadObjFile((folder_ + "model.obj").c_str(), meshes_.back(), false)) << GetObjLoadError();
    return meshes_.back();
  }

  std::string folder_;
  std::vector<QTV_Mesh*> meshes_;
};

QTV_MaterialChannel* Channel(QTV_Mesh* mesh, int material, const char* name) {
  return mesh->GetMaterialAt(material)->FindChannelByName(name);
}

}  // namespace

// Names and keywords match without regard to case: "newmtl skin" fills the material Skin, and KD
// is read as Kd. Ns is divided by 100, so 250 gives a strength of 2.5. d is opacity, so 0.25 gives
// a transparency of 0.75, and 1.5 ends at 0 and not at -0.5.
TEST_F(Mtl, ValuesColoursAndMaps) {
  QTV_Mesh* mesh = Read(std::string(kTriangle) + "mtllib skin.mtl\nusemtl Skin\nf 1 2 3\nusemtl eyes\nf 1 2 3\n",
                        "skin.mtl",
                        "# library\r\n"
                        "newmtl skin\r\n"
                        "Ns 250\r\n"
                        "d 0.25\r\n"
                        "Ka 0.1 0.2 0.3\r\n"
                        "KD 0.5 0.6 0.7\r\n"
                        "Ks 1 1\r\n"  // fewer than three numbers: unchanged
                        "illum 2\r\n"
                        "map_Kd -bm 0.5 textures\\skin.png\r\n"
                        "map_bump bump map.png\r\n"
                        "disp -s 1 1 1 height.png\r\n"
                        "map_d alpha-mask.png\r\n"
                        "newmtl unknown\r\n"
                        "Kd 0 0 0\r\n"
                        "newmtl eyes\r\n"
                        "d 1.5\r\n"
                        "Ns nan\r\n");
  QTV_MaterialChannel* glossy = Channel(mesh, 0, "Glossy");
  EXPECT_FLOAT_EQ(glossy->Strength, 2.5f);
  EXPECT_FLOAT_EQ(Channel(mesh, 0, "Transparency")->Strength, 0.75f);
  EXPECT_FLOAT_EQ(Channel(mesh, 0, "Ambient")->color[2], 0.3f);
  EXPECT_FLOAT_EQ(Channel(mesh, 0, "Color")->color[0], 0.5f);
  EXPECT_FLOAT_EQ(Channel(mesh, 0, "Specular")->color[0], 0.0f);  // the default colour
  // Only the option word itself is dropped: from "-bm 0.5 textures\\skin.png" the value 0.5 stays
  // part of the file name. Blanks inside a name are kept, and backslashes become slashes.
  EXPECT_EQ(Channel(mesh, 0, "Color")->GetImportMapFileName(), folder_ + "0.5 textures/skin.png");
  EXPECT_EQ(Channel(mesh, 0, "Bump")->GetImportMapFileName(), folder_ + "bump map.png");
  EXPECT_EQ(Channel(mesh, 0, "Displacement")->GetImportMapFileName(), folder_ + "1 1 1 height.png");
  EXPECT_EQ(Channel(mesh, 0, "Transparency")->GetImportMapFileName(), folder_ + "alpha-mask.png");
  // The entry "unknown" matches no material of the mesh. Its lines are skipped and do not spill
  // over into skin, the entry before it.
  EXPECT_EQ(mesh->GetMaterialListCount(), 2);  // the reader creates no material
  EXPECT_FLOAT_EQ(Channel(mesh, 1, "Transparency")->Strength, 0.0f);
  EXPECT_FLOAT_EQ(Channel(mesh, 1, "Glossy")->Strength, 0.1f);  // not a number: unchanged
}

// The switch affects the map lines alone: the colour from the same entry is still read.
TEST_F(Mtl, MapLinesNeedImportMaps) {
  SetMtlImportMaps(false);
  QTV_Mesh* mesh = Read(std::string(kTriangle) + "mtllib m.mtl\nusemtl a\nf 1 2 3\n", "m.mtl",
                        "newmtl a\nKd 0.5 0.5 0.5\nmap_Kd skin.png\n");
  EXPECT_FLOAT_EQ(Channel(mesh, 0, "Color")->color[1], 0.5f);
  EXPECT_EQ(Channel(mesh, 0, "Color")->GetImportMapFileName(), "");
}

TEST_F(Mtl, MapFilesAreTakenFromTheLibrarysFolder) {
  // The expected names are built by appending to the folder, which needs its closing slash.
  ASSERT_EQ(folder_.back(), '/');
  struct Case {
    const char* mtllib;  // the library as the OBJ names it
    const char* map;     // the map_Kd line's name
    std::string stored;  // the Color channel's import map file name
  };
  // Relative names start from the folder of the library, not of the OBJ, as materials/lib.mtl
  // shows. A ".." is kept as written and not resolved. Names starting with a slash or a drive
  // letter are stored without a folder in front, with only their backslashes turned.
  const Case cases[] = {
      {"lib.mtl", "skin.png", folder_ + "skin.png"},
      {"lib.mtl", "textures/skin.png", folder_ + "textures/skin.png"},
      {"lib.mtl", "..\\shared\\skin.png", folder_ + "../shared/skin.png"},
      {"materials/lib.mtl", "skin.png", folder_ + "materials/skin.png"},
      {"lib.mtl", "/maps/skin.png", "/maps/skin.png"},
      {"lib.mtl", "C:\\Maps\\skin.png", "C:/Maps/skin.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mtllib) + " naming " + c.map);
    // The folder must exist before Read writes the library into it. Creating it again in later
    // rounds does no harm.
    std::filesystem::create_directories(folder_ + "materials");
    QTV_Mesh* mesh = Read(std::string(kTriangle) + "mtllib " + c.mtllib + "\nusemtl a\nf 1 2 3\n", c.mtllib,
                          std::string("newmtl a\nmap_Kd ") + c.map + "\n");
    EXPECT_EQ(Channel(mesh, 0, "Color")->GetImportMapFileName(), c.stored);
  }
}

// With no usemtl line the material is named after model.obj, and the entry MODEL still matches it
// because case is ignored.
TEST_F(Mtl, DefaultMaterialTakesTheLibraryEntryOfTheFileName) {
  QTV_Mesh* mesh = Read(std::string(kTriangle) + "mtllib lib.mtl\nf 1 2 3\n", "lib.mtl", "newmtl MODEL\nKd 0.25 0 0\n");
  ASSERT_EQ(mesh->GetMaterialAt(0)->GetName(), "model");
  EXPECT_FLOAT_EQ(Channel(mesh, 0, "Color")->color[0], 0.25f);
}

TEST_F(Mtl, WhereTheLibraryIsLookedFor) {
  const std::string library = "newmtl a\nKd 0.5 0 0\n";
  struct Case {
    const char* label;
    const char* line;
    const char* file;
    bool found;
  };
  // A leading blank keeps the mtllib line from being recognised, and the rest of the line is taken
  // as a single name. For a path with backslashes, the library is found beside the OBJ under its
  // last part, so C:\\Models\\back.mtl finds back.mtl.
  const Case cases[] = {
      {"beside the file", "mtllib lib.mtl\n", "lib.mtl", true},
      {"a line starting with a blank", " mtllib lib.mtl\n", "lib.mtl", false},
      {"two names are one name", "mtllib a.mtl b.mtl\n", "a.mtl b.mtl", true},
      {"a folder written with backslashes", "mtllib C:\\Models\\back.mtl\n", "back.mtl", true},
      {"the last mtllib line wins", "mtllib none.mtl\nmtllib last.mtl\n", "last.mtl", true},
      {"missing library", "mtllib gone.mtl\n", "other.mtl", false},
      {"a folder is no library", "mtllib .\n", "unused.mtl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTV_Mesh* mesh = Read(std::string(kTriangle) + c.line + "usemtl a\nf 1 2 3\n", c.file, library);
    // The library sets red to 0.5, while an untouched Color channel has 1.0, so this one value
    // tells whether the library was read.
    EXPECT_FLOAT_EQ(Channel(mesh, 0, "Color")->color[0], c.found ? 0.5f : 1.0f);
    // The library is removed so that the next case cannot find one left over from this round.
    std::remove((folder_ + c.file).c_str());
  }
}

// Calls the reader directly with an empty name, a null name and a file that does not exist. Each
// returns without adding a material to the mesh.
TEST_F(Mtl, MissingOrEmptyNamesDoNothing) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  LoadMtlFile("", mesh, "/x/y.obj");
  LoadMtlFile(nullptr, mesh, "/x/y.obj");
  LoadMtlFile("nothing.mtl", mesh, (folder_ + "y.obj").c_str());
  EXPECT_EQ(mesh->GetMaterialListCount(), 0);
}

TEST_F(Mtl, WritesEveryMaterialInListOrder) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(3, {{0, 1, 2}}));  // the default material
  QTV_Mesh* mesh = meshOwner.get();
  auto* skin = new QTV_Material();
  skin->SetName("%s", "skin");
  mesh->AppendMaterial(skin);
  skin->Transparency->Strength = 0.25f;
  skin->Color->color[0] = 0.5f;
  auto mapOwner = std::make_unique<QTV_MaterialMapSource>();
  QTV_MaterialMapSource* map = mapOwner.get();
  map->SetName("%s", "skin");
  // This source is a plain pointer because it is deleted before the mesh is written. Its binding
  // then names a source that is gone, and the expected text has no map line for it.
  QTV_MaterialMapSource* gone = new QTV_MaterialMapSource();
  gone->SetName("%s", "gone");
  skin->Color->bindingID = static_cast<int32_t>(mesh->CreateMapBinding(map)->GetID());
  skin->Bump->bindingID = static_cast<int32_t>(mesh->CreateMapBinding(gone)->GetID());
  delete gone;

  const std::string path = folder_ + "out.mtl";
  ASSERT_TRUE(mesh->SaveObj(path.c_str()));
  // The text follows the order of the material list, starting with the default material. The
  // transparency of 0.25 comes out as the opacity 0.7500, and the map is written by its source
  // name.
  EXPECT_EQ(ReadTextFile(path),
            "newmtl default\n"
            "Ka 0.000000 0.000000 0.000000\n"
            "Kd 1.000000 1.000000 1.000000\n"
            "Ks 0.000000 0.000000 0.000000\n"
            "d 1.0000\n"
            "newmtl skin\n"
            "Ka 0.000000 0.000000 0.000000\n"
            "Kd 0.500000 1.000000 1.000000\n"
            "Ks 0.000000 0.000000 0.000000\n"
            "d 0.7500\n"
            "map_kd skin\n");
  // A path in a folder that does not exist cannot be opened for writing, and this is reported as
  // false.
  EXPECT_FALSE(mesh->SaveObj((folder_ + "no/such/folder.mtl").c_str()));
  // The mesh goes before the map it is bound to. Left to the end of the scope, the order would be
  // the reverse, as mapOwner was declared later.
  meshOwner.reset();
  mapOwner.reset();
}

TEST_F(Mtl, EmptyMeshWritesAnEmptyFile) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  const std::string path = folder_ + "empty.mtl";
  // The earlier contents show that saving replaces the file even when there is no material to
  // write.
  WriteTextFile(path, "old contents");
  EXPECT_TRUE(mesh->SaveObj(path.c_str()));
  EXPECT_EQ(ReadTextFile(path), "");
}

TEST_F(Mtl, WrittenLibraryReadsBack) {
  std::unique_ptr<QTV_Mesh> sourceOwner(MakeMesh(3, {{0, 1, 2}}));
  QTV_Mesh* source = sourceOwner.get();
  QTV_Material* material = source->GetMaterialAt(0);
  material->Transparency->Strength = 0.3f;
  material->FindChannelByName("Ambient")->color[1] = 0.125f;
  ASSERT_TRUE(source->SaveObj((folder_ + "round.mtl").c_str()));
  QTV_Mesh* mesh = Read(std::string(kTriangle) + "mtllib round.mtl\nusemtl default\nf 1 2 3\n");
  // The strength travels as opacity with four decimals, 0.3 to 0.7000 and back to 1 - 0.7, hence
  // the tolerance. The 0.125 below fits in the six decimals of a colour and returns exactly.
  EXPECT_NEAR(Channel(mesh, 0, "Transparency")->Strength, 0.3f, 1e-4f);
  EXPECT_FLOAT_EQ(Channel(mesh, 0, "Ambient")->color[1], 0.125f);
}

// A material or map name with a line break, a tab or another control
// character is written with it blanked: the library keeps its lines, and an
// OBJ file naming the blanked material reads its colour and map back.
TEST_F(Mtl, WrittenNamesStayOnTheirLines) {
  struct Case {
    const char* label;
    const char* breaker;
  };
  const Case cases[] = {{"line feed", "\n"}, {"carriage return", "\r"}, {"tab", "\t"}, {"control", "\x01"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<QTV_Mesh> sourceOwner(MakeMesh(3, {{0, 1, 2}}));
    QTV_Mesh* source = sourceOwner.get();
    QTV_Material* material = source->GetMaterialAt(0);
    // If the break were written as it is, "Kd 0 0 0" would become a line of its own and read as a
    // colour. Blanked, it stays part of the material name.
    material->SetName("%s", (std::string("skin") + c.breaker + "Kd 0 0 0").c_str());
    material->Color->color[0] = 0.5f;
    auto mapOwner = std::make_unique<QTV_MaterialMapSource>();
    mapOwner->SetName("%s", (std::string("face") + c.breaker + "map_d evil.png").c_str());
    material->Color->bindingID = static_cast<int32_t>(source->CreateMapBinding(mapOwner.get())->GetID());
    // Each round gets its own file, named0.mtl to named3.mtl, so no round can read the library of
    // another.
    const std::string library = "named" + std::to_string(n++) + ".mtl";
    ASSERT_TRUE(source->SaveObj((folder_ + library).c_str()));
    EXPECT_EQ(ReadTextFile(folder_ + library),
              "newmtl skin Kd 0 0 0\n"
              "Ka 0.000000 0.000000 0.000000\n"
              "Kd 0.500000 1.000000 1.000000\n"
              "Ks 0.000000 0.000000 0.000000\n"
              "d 1.0000\n"
              "map_kd face map_d evil.png\n");

    QTV_Mesh* mesh = Read(std::string(kTriangle) + "mtllib " + library + "\nusemtl skin Kd 0 0 0\nf 1 2 3\n");
    EXPECT_FLOAT_EQ(Channel(mesh, 0, "Color")->color[0], 0.5f);
    EXPECT_EQ(Channel(mesh, 0, "Color")->GetImportMapFileName(), folder_ + "face map_d evil.png");
    // The text "map_d evil.png" belongs to the name of the Color map, so it must not reach the
    // Transparency channel as a map line.
    EXPECT_EQ(Channel(mesh, 0, "Transparency")->GetImportMapFileName(), "");
    sourceOwner.reset();
    mapOwner.reset();
  }
}
