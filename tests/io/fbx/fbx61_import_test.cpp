// FBX files as older exporters write them: the 6.1 form (geometry inside
// the model records, objects connected by name, shapes inline), 7.1 (shapes
// inline in the geometry), meshes without polygons, ASCII values this reader
// cannot read: imported as the program imports them, and written back into
// files other readers open.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "io/fbx/fbx_box_checks.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "qtv_test_data.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The cube of 6.1 as Maya writes it, its picture named by its full path.
std::string Cube61() {
  return ReplacedAll(ReadText(QTV_TestDataFile("/models/fbx/cube61.fbx")), "\"skin.png\"",
                     "\"" + QTV_TestDataFile("/models/spot/spot_texture.png") + "\"");
}

// The records' lists of numbers as the binary form of 6.1 holds them: one
// array each (doubles for coordinates, 32-bit integers for indexes).
void ListsToArrays(QTV_FbxNode& node) {
  static const char* const kDoubles[] = {"Vertices", "Normals", "UV"};
  static const char* const kInts[] = {"PolygonVertexIndex", "Edges", "UVIndex", "Materials", "TextureId", "Indexes"};
  for (QTV_FbxNode& child : node.children) {
    bool doubles = false, ints = false;
    for (const char* name : kDoubles) doubles = doubles || child.name == name;
    for (const char* name : kInts) ints = ints || child.name == name;
    if (doubles) {
      std::vector<double> values;
      for (const QTV_FbxProperty& p : child.properties) values.push_back(p.AsDouble());
      child.properties = {QTV_FbxProperty::Doubles(values, true)};
    } else if (ints) {
      std::vector<int32_t> values;
      for (const QTV_FbxProperty& p : child.properties) values.push_back(static_cast<int32_t>(p.AsInt()));
      child.properties = {QTV_FbxProperty::Int32s(values, true)};
    } else {
      ListsToArrays(child);
    }
  }
}

// The binary twin of a 6.1 ASCII file, as the 6.1 writers lay it out: the
// same records (read here as the form of 7.x would be, the header's version
// changed for that) written by the project's writer, and the version in the
// binary header and the header record set back to 6100.
std::string BinaryTwin61(const std::string& ascii) {
  std::string disguised = ReplacedAll(ascii, "; FBX 6.1.0 project file", "; FBX 7.4.0 project file");
  disguised = ReplacedAll(disguised, "FBXVersion: 6100", "FBXVersion: 7400");
  QTV_FbxDocument doc;
  std::string error;
  const bool read = doc.Parse(disguised.data(), disguised.size(), "twin.fbx", error);
  EXPECT_TRUE(read) << error;
  QTV_FbxNode* header = doc.Root().Find("FBXHeaderExtension");
  if (!read || !header || !header->Find("FBXVersion")) return std::string();
  EXPECT_NE(doc.Root().Find("Relations"), nullptr) << "read as written, not turned";
  ListsToArrays(doc.Root());
  header->Find("FBXVersion")->properties = {QTV_FbxProperty::Int32(6100)};
  std::string bytes = doc.ToBinary();
  const uint32_t version = 6100;
  std::memcpy(&bytes[23], &version, 4);
  return bytes;
}

class Fbx61Import : public FbxFileScene {
 protected:
  Fbx61Import() : FbxFileScene("fbx61_import") {}

  // The morphs a file gave (every mesh has its default one besides).
  static int MorphCount(QTV_Mesh* mesh) {
    int count = 0;
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* morph = queue;
      count += std::string(morph->GetName().c_str()) != "Default Morph" ? 1 : 0;
    }
    return count;
  }
  // The delta a morph gives a vertex (zeros when it has none).
  static std::vector<float> Delta(QTV_Mesh* mesh, QTV_Morph* morph, int vertex) {
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    const float* d = morph->GetVertex(vertex);
    std::vector<float> out(d, d + 3);
    mesh->GetMorphContainer().EndUsingMorph(morph);
    return out;
  }

};

// The cube's counts, taken from the file by hand: 8 control points (24
// numbers), 6 quads (24 corners, 6 negative ends), 14 texture coordinates
// (28 numbers) through 24 indexes, the material "Skin" with its picture,
// the shape "Lift" (vertex 6 up by 0.5 in z) at 50 percent.
TEST_F(Fbx61Import, TheCubeOfAnAsciiFileAndOfItsBinaryTwinComesInWhole) {
  const std::string ascii = Cube61();
  const std::string binary = BinaryTwin61(ascii);
  ASSERT_TRUE(QTV_IsBinaryFbx(binary.data(), binary.size()));
  struct Case {
    const char* form;
    const std::string& bytes;
  } const cases[] = {{"ascii", ascii}, {"binary", binary}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    io_->ImportMorphs = true;
    io_->ImportMaps = true;
    QTV_Object* cube = Import(c.bytes, "cube61.fbx");
    ASSERT_TRUE(imported_) << Warnings();
    ASSERT_NE(cube, nullptr) << "one object: the group node has no mesh";
    EXPECT_STREQ(cube->GetName().c_str(), "Cube");
    EXPECT_EQ(cube->GetCustomPropertyString("ORIGINAL_FBX_FILE"), path_);
    QTV_Mesh* mesh = cube->GetMesh();
    ASSERT_NO_FATAL_FAILURE(ExpectFbxBoxMesh(mesh));
    ASSERT_EQ(mesh->GetMaterialContainer().GetMaterialListCount(), 1);
    QTV_Material* skin = mesh->GetMaterialContainer().GetMaterialAt(0);
    EXPECT_STREQ(skin->GetName().c_str(), "Skin");
    EXPECT_FLOAT_EQ(skin->Color->color[0], 0.8f);
    EXPECT_FLOAT_EQ(skin->Color->color[1], 0.6f);
    EXPECT_FLOAT_EQ(skin->Color->color[2], 0.4f);
    EXPECT_NE(mesh->GetMaterialContainer().GetPolygonColorMapSource(0), nullptr)
        << "the texture connected to the model is the material's colour map";
    QTV_Morph* lift = MorphNamed(mesh, "Lift");
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(MorphCount(mesh), 1);
    EXPECT_FLOAT_EQ(lift->Strength, 0.5f);
    EXPECT_EQ(Delta(mesh, lift, 6), (std::vector<float>{0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(Delta(mesh, lift, 5), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(log_.warnings.empty()) << Warnings();

    // The import's options hold as for 7.x files.
    io_->ImportMorphs = false;
    io_->ImportMaps = false;
    cube = Import(c.bytes, "cube61.fbx");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(MorphCount(cube->GetMesh()), 0);
    EXPECT_EQ(cube->GetMesh()->GetMaterialContainer().GetPolygonColorMapSource(0), nullptr);
    objects_->RemoveAllObjects();
    QTV_GetMapManager()->DeleteAllMapSources();
  }
  io_->ImportMorphs = true;
  io_->ImportMaps = true;
}

// Versions before 6.1 stay refused, by name; the reader says which it reads.
TEST_F(Fbx61Import, VersionsBefore61AreRefusedByName) {
  for (const char* version : {"6.0.0", "5.0.0"}) {
    SCOPED_TRACE(version);
    std::string text = ReplacedAll(Cube61(), "; FBX 6.1.0 project file", std::string("; FBX ") + version + " project file");
    QTV_Object* object = Import(text, "old.fbx");
    EXPECT_FALSE(imported_);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CountObjects(), 0);
    QTV_FbxDocument doc;
    std::string error;
    EXPECT_FALSE(doc.Parse(text.data(), text.size(), "/tmp/old.fbx", error));
    EXPECT_NE(error.find("/tmp/old.fbx"), std::string::npos) << error;
    EXPECT_NE(error.find("only 6.1 and 7.x files can"), std::string::npos) << error;
  }
}

// Written back with "Inject changes back into original FBX file", a 6.1
// original gives a 7.4 file (and the export says so) that assimp reads with
// the cube, its material and its picture, and that reads back here the same.
TEST_F(Fbx61Import, AChangeWrittenBackIntoA61OriginalGivesA74FileOtherReadersOpen) {
  io_->ImportMorphs = true;
  io_->ImportMaps = true;
  for (const std::string& form : {std::string("ascii"), std::string("binary")}) {
    SCOPED_TRACE(form);
    const std::string ascii = Cube61();
    QTV_Object* cube = Import(form == "ascii" ? ascii : BinaryTwin61(ascii), "cube61.fbx");
    ASSERT_NE(cube, nullptr) << Warnings();
    QTV_Material* skin = cube->GetMesh()->GetMaterialContainer().GetMaterialAt(0);
    skin->Color->color[0] = 0.25f;
    const std::string written = root_ + "/written-" + form + ".fbx";
    log_.messages.clear();
    QTV_FbxExchange exchange;
    exchange.SetWriterFormat(form == "ascii" ? "FBX ascii (*.fbx)" : "FBX binary (*.fbx)");
    exchange.SetExportTextures(true);
    exchange.SetExportMorphs(true);
    exchange.SetInjectIntoOriginalFile(true);
    ASSERT_TRUE(exchange.ExportToOriginalFile(written)) << Warnings();
    bool said = false;
    for (const std::string& m : log_.messages) said = said || m.find("is written as an FBX 7.4 file") != std::string::npos;
    EXPECT_TRUE(said) << "the export says the file is written as 7.4";
    const std::string bytes = ReadText(written);
    if (form == "ascii") {
      EXPECT_EQ(bytes.rfind("; FBX 7.4.0 project file", 0), 0u);
    } else {
      ASSERT_TRUE(QTV_IsBinaryFbx(bytes.data(), bytes.size()));
      uint32_t version = 0;
      std::memcpy(&version, bytes.data() + 23, 4);
      EXPECT_EQ(version, 7400u);
    }
    EXPECT_EQ(ReadText(path_), form == "ascii" ? ascii : BinaryTwin61(ascii)) << "the original stays as it was";

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(written, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 6u);
    EXPECT_TRUE(scene->mMeshes[0]->HasTextureCoords(0));
    const aiMaterial* material = scene->mMaterials[scene->mMeshes[0]->mMaterialIndex];
    aiString name;
    material->Get(AI_MATKEY_NAME, name);
    EXPECT_STREQ(name.C_Str(), "Skin");
    aiColor3D diffuse;
    material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
    EXPECT_NEAR(diffuse.r, 0.25f * 0.8f, 1e-4f) << "the colour times the file's diffuse factor";
    EXPECT_EQ(material->GetTextureCount(aiTextureType_DIFFUSE), 1u) << "the picture goes with the material";

    // Read back here: the same cube, with the change.
    QTV_Object* again = Import(bytes, "again.fbx");
    ASSERT_NE(again, nullptr) << Warnings();
    EXPECT_EQ(again->GetMesh()->GetVertexCount(), 8);
    EXPECT_EQ(again->GetMesh()->GetPolygonCount(), 6);
    EXPECT_EQ(again->GetMesh()->GetTextureVertexCount(), 14);
    EXPECT_FLOAT_EQ(again->GetMesh()->GetMaterialContainer().GetMaterialAt(0)->Color->color[0], 0.25f);
    ASSERT_NE(MorphNamed(again->GetMesh(), "Lift"), nullptr);
    objects_->RemoveAllObjects();
    QTV_GetMapManager()->DeleteAllMapSources();
  }
}

// A 7.1 file holds a geometry's shapes inline: each is a morph, named by
// its shape, at the percentage of the model's property of that name.
TEST_F(Fbx61Import, InlineShapesOfA71GeometryBecomeMorphs) {
  const std::string text =
      "; FBX 7.1.0 project file\n"
      "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7100\n}\n"
      "Objects:  {\n"
      "\tGeometry: 10, \"Geometry::\", \"Mesh\" {\n"
      "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\t} \n"
      "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t} \n"
      "\t\tGeometryVersion: 124\n"
      "\t\tShape: \"Raise\" {\n"
      "\t\t\tIndexes: *2 {\n\t\t\t\ta: 2,3\n\t\t\t} \n"
      "\t\t\tVertices: *6 {\n\t\t\t\ta: 0,0,1,0,0,2\n\t\t\t} \n"
      "\t\t\tNormals: *6 {\n\t\t\t\ta: 0,0,0,0,0,0\n\t\t\t} \n"
      "\t\t}\n"
      "\t\tShape: \"Slide\" {\n"
      "\t\t\tIndexes: *1 {\n\t\t\t\ta: 0\n\t\t\t} \n"
      "\t\t\tVertices: *3 {\n\t\t\t\ta: 0.5,0,0\n\t\t\t} \n"
      "\t\t}\n"
      "\t}\n"
      "\tModel: 20, \"Model::Plane\", \"Mesh\" {\n"
      "\t\tVersion: 232\n"
      "\t\tProperties70:  {\n"
      "\t\t\tP: \"Raise\", \"Number\", \"\", \"A+\",25\n"
      "\t\t}\n"
      "\t}\n"
      "}\n"
      "Connections:  {\n\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n}\n";
  io_->ImportMorphs = true;
  QTV_Object* plane = Import(text, "shapes71.fbx");
  ASSERT_TRUE(imported_) << Warnings();
  ASSERT_NE(plane, nullptr);
  QTV_Mesh* mesh = plane->GetMesh();
  ASSERT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetPolygonCount(), 1);
  ASSERT_EQ(MorphCount(mesh), 2);
  QTV_Morph* raise = MorphNamed(mesh, "Raise");
  QTV_Morph* slide = MorphNamed(mesh, "Slide");
  ASSERT_NE(raise, nullptr);
  ASSERT_NE(slide, nullptr);
  EXPECT_FLOAT_EQ(raise->Strength, 0.25f);
  EXPECT_FLOAT_EQ(slide->Strength, 0.0f);
  EXPECT_EQ(Delta(mesh, raise, 2), (std::vector<float>{0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(Delta(mesh, raise, 3), (std::vector<float>{0.0f, 0.0f, 2.0f}));
  EXPECT_EQ(Delta(mesh, raise, 0), (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Delta(mesh, slide, 0), (std::vector<float>{0.5f, 0.0f, 0.0f}));
  objects_->RemoveAllObjects();
}

// An edge-only mesh (a circle: control points and edges) is written
// without "PolygonVertexIndex" in the ASCII form, or with an empty one:
// either reads as a mesh of no polygons, as its binary twin does.
TEST_F(Fbx61Import, AnAsciiMeshWithoutPolygonsReadsAsItsBinaryTwin) {
  const std::string head =
      "; FBX 7.4.0 project file\n"
      "Objects:  {\n"
      "\tGeometry: 10, \"Geometry::Circle\", \"Mesh\" {\n"
      "\t\tVertices: *12 {\n\t\t\ta: 1,0,0,0,1,0,-1,0,0,0,-1,0\n\t\t} \n";
  const std::string tail =
      "\t\tEdges: *0 {\n\t\t\ta: \n\t\t} \n"
      "\t\tGeometryVersion: 124\n"
      "\t}\n"
      "\tModel: 20, \"Model::Circle\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
      "}\n"
      "Connections:  {\n\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n}\n";
  const std::string withEmpty = head + "\t\tPolygonVertexIndex: *0 {\n\t\t\ta: \n\t\t} \n" + tail;
  QTV_FbxDocument twin;
  std::string error;
  ASSERT_TRUE(twin.Parse(withEmpty.data(), withEmpty.size(), "circle.fbx", error)) << error;
  struct Case {
    const char* what;
    std::string bytes;
  } const cases[] = {
      {"no PolygonVertexIndex", head + tail},
      {"an empty one without its a: line", head + "\t\tPolygonVertexIndex: *0 {\n\t\t} \n" + tail},
      {"an empty one", withEmpty},
      {"the binary twin", twin.ToBinary()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTV_Object* circle = Import(c.bytes, "circle.fbx");
    ASSERT_TRUE(imported_) << Warnings();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetMesh()->GetVertexCount(), 4);
    EXPECT_EQ(circle->GetMesh()->GetPolygonCount(), 0);
  }
  objects_->RemoveAllObjects();
}

// A value that cannot be read refuses the file only in a record the import
// needs: in an animation curve the mesh comes in; in the mesh's control
// points the file is refused, naming it and the record.
TEST_F(Fbx61Import, AnUnreadableValueRefusesTheFileOnlyWhereTheImportNeedsIt) {
  auto file = [](const std::string& vertices, const std::string& keys) {
    return "; FBX 7.7.0 project file\n"
           "Objects:  {\n"
           "\tGeometry: 10, \"Geometry::Quad\", \"Mesh\" {\n"
           "\t\tVertices: *12 {\n\t\t\ta: " + vertices + "\n\t\t} \n"
           "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t} \n"
           "\t}\n"
           "\tModel: 20, \"Model::Quad\", \"Mesh\" {\n\t\tVersion: 232\n\t\tShading: W\n\t}\n"
           "\tAnimationCurve: 30, \"AnimCurve::\", \"\" {\n"
           "\t\tKeyValueFloat: *2 {\n\t\t\ta: " + keys + "\n\t\t} \n"
           "\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n}\n";
  };
  const std::string points = "0,0,0,1,0,0,1,1,0,0,1,0";
  QTV_Object* quad = Import(file(points, "0,x"), "curve.fbx");
  ASSERT_TRUE(imported_) << Warnings();
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->GetMesh()->GetPolygonCount(), 1);
  quad = Import(file("0,0,0,1,0,0,1,1,0,0,1,x", "0,1"), "points.fbx");
  EXPECT_FALSE(imported_);
  EXPECT_EQ(quad, nullptr);
  EXPECT_EQ(CountObjects(), 0);
  const std::string warnings = Warnings();
  EXPECT_NE(warnings.find(path_), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("'Vertices'"), std::string::npos) << warnings;
  objects_->RemoveAllObjects();
}

// Every cut of a 6.1 file, ASCII and binary, and bytes changed along it,
// read cleanly or are refused naming the file; those that read import or
// are refused, never past their records.
TEST_F(Fbx61Import, CutAndChangedFilesOfThe61FormReadCleanlyOrAreRefused) {
  const std::string ascii = Cube61();
  const std::string binary = BinaryTwin61(ascii);
  ASSERT_FALSE(binary.empty());
  for (const std::string* whole : {&ascii, &binary}) {
    for (size_t cut = 0; cut < whole->size(); cut += whole == &ascii ? 3 : 1) {
      const std::string part = whole->substr(0, cut);
      QTV_FbxDocument doc;
      std::string error;
      if (!doc.Parse(part.data(), part.size(), "/tmp/cut.fbx", error)) {
        EXPECT_NE(error.find("/tmp/cut.fbx"), std::string::npos) << cut << ": " << error;
      }
    }
    uint32_t seed = 12345;
    for (int round = 0; round < 400; ++round) {
      std::string changed = *whole;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const size_t at = 27 + seed % (changed.size() - 27);
        seed = seed * 1664525u + 1013904223u;
        changed[at] = static_cast<char>(seed >> 24);
      }
      QTV_FbxDocument doc;
      std::string error;
      doc.Parse(changed.data(), changed.size(), "/tmp/changed.fbx", error);
      if (round % 20 == 0) Import(changed, "changed.fbx");
    }
  }
  objects_->RemoveAllObjects();
}

// The 6.1 records turned into the form of 7.x: objects with ids, the
// geometry split out of its model with its lists as arrays, connections by
// id, the inline shape as a blend shape deformer, the settings at the top,
// the header saying 7400; the 6.1 records that have no place there gone.
TEST(Fbx61Document, TheRecordsOfA61FileTakeTheFormOf7) {
  const std::string text = ReadText(QTV_TestDataFile("/models/fbx/cube61.fbx"));
  QTV_FbxScene scene;
  std::string error;
  ASSERT_TRUE(scene.document.Parse(text.data(), text.size(), "cube61.fbx", error)) << error;
  EXPECT_EQ(scene.document.Version(), 6100u);
  EXPECT_EQ(scene.document.WrittenVersion(), 7400u);
  scene.Index();
  const QTV_FbxNode& root = scene.document.Root();
  for (const char* gone : {"Relations", "Version5", "Takes", "Document"}) EXPECT_EQ(root.Find(gone), nullptr) << gone;
  ASSERT_NE(root.Find("FBXHeaderExtension"), nullptr);
  EXPECT_EQ(root.Find("FBXHeaderExtension")->Find("FBXVersion")->properties[0].AsInt(), 7400);
  const QTV_FbxNode* settings = root.Find("GlobalSettings");
  ASSERT_NE(settings, nullptr);
  std::vector<double> scale;
  EXPECT_TRUE(QTV_FbxScene::Property(*settings, "UnitScaleFactor", scale));
  EXPECT_EQ(scale, (std::vector<double>{1.0}));

  // The group below the root, the cube below the group.
  std::vector<std::string> top;
  for (int64_t id : scene.Children(0)) top.push_back(QTV_FbxScene::NameOf(*scene.Object(id)));
  ASSERT_EQ(top, (std::vector<std::string>{"group1"}));
  const auto cubes = scene.ChildrenOf(scene.Children(0)[0], "Model", "Mesh");
  ASSERT_EQ(cubes.size(), 1u);
  const int64_t cube = cubes[0].first;
  EXPECT_EQ(QTV_FbxScene::NameOf(*cubes[0].second), "Cube");
  EXPECT_EQ(cubes[0].second->Find("Vertices"), nullptr) << "the geometry is split out";
  std::vector<double> lift;
  EXPECT_TRUE(QTV_FbxScene::Property(*cubes[0].second, "Lift", lift));
  const auto geometries = scene.ChildrenOf(cube, "Geometry", "Mesh");
  ASSERT_EQ(geometries.size(), 1u);
  const QTV_FbxNode& geometry = *geometries[0].second;
  const QTV_FbxProperty& vertices = geometry.Find("Vertices")->properties[0];
  EXPECT_EQ(vertices.Type(), 'd');
  EXPECT_EQ(vertices.ArrayCount(), 24u);
  const QTV_FbxProperty& corners = geometry.Find("PolygonVertexIndex")->properties[0];
  EXPECT_EQ(corners.Type(), 'i');
  EXPECT_EQ(corners.ArrayCount(), 24u);
  const QTV_FbxNode* uv = geometry.Find("LayerElementUV");
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->Find("UV")->properties[0].ArrayCount(), 28u);
  EXPECT_EQ(uv->Find("UVIndex")->properties[0].ArrayCount(), 24u);
  EXPECT_EQ(geometry.Find("LayerElementNormal")->Find("Normals")->properties[0].ArrayCount(), 72u);
  EXPECT_EQ(geometry.Find("Shape"), nullptr) << "the inline shape is a deformer's now";

  const auto materials = scene.ChildrenOf(cube, "Material", "");
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_EQ(QTV_FbxScene::NameOf(*materials[0].second), "Skin");
  const auto& textures = scene.Linked(materials[0].first, "DiffuseColor");
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(scene.Object(textures[0])->name, "Texture");
  EXPECT_EQ(scene.ChildrenOf(textures[0], "Video", "").size(), 1u);

  const auto blends = scene.ChildrenOf(geometries[0].first, "Deformer", "BlendShape");
  ASSERT_EQ(blends.size(), 1u);
  const auto channels = scene.ChildrenOf(blends[0].first, "Deformer", "BlendShapeChannel");
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(QTV_FbxScene::NameOf(*channels[0].second), "Lift");
  EXPECT_EQ(channels[0].second->Find("DeformPercent")->properties[0].AsDouble(), 50.0);
  const auto shapes = scene.ChildrenOf(channels[0].first, "Geometry", "Shape");
  ASSERT_EQ(shapes.size(), 1u);
  std::vector<int64_t> indexes;
  std::vector<double> deltas;
  ASSERT_TRUE(QTV_FbxScene::Ints(*shapes[0].second, "Indexes", indexes));
  ASSERT_TRUE(QTV_FbxScene::Doubles(*shapes[0].second, "Vertices", deltas));
  EXPECT_EQ(indexes, (std::vector<int64_t>{6}));
  EXPECT_EQ(deltas, (std::vector<double>{0, 0, 0.5}));
}

// Inline shapes of a file that has no connections yet: the deformers,
// channels and shapes are objects of their own, connected in a record made
// for them, none left inline.
TEST(Fbx61Document, InlineShapesOfAFileWithoutConnectionsGetTheirOwn) {
  std::string text = "; FBX 7.1.0 project file\nObjects:  {\n";
  for (int g = 0; g < 20; ++g)
    text += "\tGeometry: " + std::to_string(100 + g) +
            ", \"Geometry::\", \"Mesh\" {\n\t\tShape: \"S\" {\n\t\t\tIndexes: *1 {\n\t\t\t\ta: 0\n\t\t\t} \n"
            "\t\t\tVertices: *3 {\n\t\t\t\ta: 1,2,3\n\t\t\t} \n\t\t}\n\t}\n";
  text += "}\n";
  QTV_FbxScene scene;
  std::string error;
  ASSERT_TRUE(scene.document.Parse(text.data(), text.size(), "shapes.fbx", error)) << error;
  scene.Index();
  const QTV_FbxNode* objects = scene.document.Root().Find("Objects");
  ASSERT_NE(objects, nullptr);
  int inline_ = 0, shapes = 0;
  for (const QTV_FbxNode& object : objects->children) {
    inline_ += object.Find("Shape") ? 1 : 0;
    shapes += object.name == "Geometry" && QTV_FbxScene::SubType(object) == "Shape" ? 1 : 0;
  }
  EXPECT_EQ(inline_, 0);
  EXPECT_EQ(shapes, 20);
  for (int g = 0; g < 20; ++g) {
    const auto blends = scene.ChildrenOf(100 + g, "Deformer", "BlendShape");
    ASSERT_EQ(blends.size(), 1u) << g;
    const auto channels = scene.ChildrenOf(blends[0].first, "Deformer", "BlendShapeChannel");
    ASSERT_EQ(channels.size(), 1u) << g;
    EXPECT_EQ(scene.ChildrenOf(channels[0].first, "Geometry", "Shape").size(), 1u) << g;
  }
}

// Files of 6.1 write their arrays as lists of numbers: a long list of
// numbers is one array; a list that holds other values (key frames with
// their letters) is read value by value, as a file of 7.x would be.
TEST(Fbx61Document, LongListsOfNumbersAreArraysAndMixedListsValuesEach) {
  std::string numbers, keys;
  for (int i = 0; i < 40; ++i) numbers += (i ? "," : "") + std::to_string(i);
  keys = numbers + ",L," + std::to_string(int64_t(46186158000)) + ",1.5,C";
  const std::string text = "; FBX 6.1.0 project file\n"
                           "Custom:  {\n\tNumbers: " + numbers + "\n\tKey: " + keys + "\n}\n"
                           "Objects:  {\n}\n";
  QTV_FbxDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Parse(text.data(), text.size(), "lists.fbx", error)) << error;
  const QTV_FbxNode* custom = doc.Root().Find("Custom");
  ASSERT_NE(custom, nullptr);
  const QTV_FbxNode* list = custom->Find("Numbers");
  ASSERT_EQ(list->properties.size(), 1u);
  EXPECT_EQ(list->properties[0].Type(), 'i');
  EXPECT_EQ(list->properties[0].ArrayCount(), 40u);
  const QTV_FbxNode* key = custom->Find("Key");
  ASSERT_EQ(key->properties.size(), 44u);
  EXPECT_EQ(key->properties[40].AsText(), "L");
  EXPECT_EQ(key->properties[41].AsInt(), int64_t(46186158000));
  EXPECT_EQ(key->properties[42].AsDouble(), 1.5);
  EXPECT_EQ(key->properties[43].AsText(), "C");
  // Written as 7.4 and read again, both are as they were.
  const std::string ascii = doc.ToAscii();
  QTV_FbxDocument again;
  ASSERT_TRUE(again.Parse(ascii.data(), ascii.size(), "again.fbx", error)) << error;
  EXPECT_EQ(again.Root().Find("Custom")->Find("Key")->properties.size(), 44u);
  EXPECT_EQ(again.Root().Find("Custom")->Find("Numbers")->properties[0].ArrayCount(), 40u);
}

}  // namespace
